/*
 * Defines the shared loom-layout state and checks a weave's end count against hooks and weft
 * bytes.
 */
#include "jacquard/loom_layout.h"

#include <cstdint>

LoomLayoutSettings loomLayout;
std::string staubliFolder;

bool isLayoutBoundaryHook(int ends, int hooks, int weftBytes) {
    // Widened to 64 bits so the sums below cannot overflow int; 1344 hooks with 2 weft bytes need
    // 1360 ends.
    const int64_t e = ends, h = hooks;
    if (e == h + 8 * int64_t(weftBytes)) return true;
    return weftBytes == 0 && (e == h + 32 || e == h + 64);
}

LoomDialogEndField loomDialogEndField;
