#include "jacquard/loom_layout.h"

LoomLayoutSettings loomLayout;

__attribute__((weak)) int findCardFormatByName(const char *) { return 0; }
__attribute__((weak)) void llibSetBonasLinePadding(int) {}
