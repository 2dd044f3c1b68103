#include "jacquard/jacquard_services.h"

JacquardServiceCalls jacquardServiceCalls;

void freeConversionBuffer() { ++jacquardServiceCalls.freeConversionBuffer; }
void findDesignRepeat(int) { ++jacquardServiceCalls.findDesignRepeat; }
void initDefaultJacquardPalette() { ++jacquardServiceCalls.initDefaultJacquardPalette; }
void redrawJacquardImage() { ++jacquardServiceCalls.redrawJacquardImage; }
