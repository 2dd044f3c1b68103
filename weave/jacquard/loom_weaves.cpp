#include "jacquard/loom_weaves.h"

WeaveEntry loomWeaves[kLoomWeaveCount];
int32_t selvedgeThreading[2][kSelvedgeEnds];
ConversionTables conversionTables;
