// Colours, yarns and colour patterns (weave/colour). Weak stand-ins (see pending.h).
#include "pending/pending.h"

__attribute__((weak)) void reapplyActivePatterns() {}
__attribute__((weak)) int yarnHasFlaggedEffect(int) { return 0; }

