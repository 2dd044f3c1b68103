/*
 * Defines the global records that the header declares, with their default values.
 */
#include "jacquard/design_image.h"

DesignImage designImage;
DesignImage secondDesignImage;
JacquardAssignment jacquardAssignment;
ConversionSettings conversionSettings;
