// The conversion kernels that other parts of the jacquard conversion build
// (shaded, RGB designs, the weave blanket). Until each lands it
// converts nothing and returns 0, so the driver stops before its timing line.
#include "jacquard/conversion.h"

int convertShaded() { return 0; }
int convertRgbDesign(int) { return 0; }
int ditherRgbDesignToColors() { return 0; }
int makeWeaveBlanket() { return 0; }
