// The weave blanket kernel, which another part of the jacquard conversion
// builds. Until it lands it converts nothing and returns 0, so the driver
// stops before its timing line.
#include "jacquard/conversion.h"

int makeWeaveBlanket() { return 0; }
