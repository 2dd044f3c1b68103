// Job callbacks of the own ESC/P2 driver and of the outside-program families
// until those drivers are built: every job is refused cleanly (initPrint 4,
// printBand 4, endPrint returns its argument and touches no file).
#include "models.h"

#include <cstdio>

namespace qprint {
namespace {

int pendingInit(int, int, int, int, int, int, int, int) {
    printf("This printer driver is not available.\n");
    return PRINT_ERR_DATA;
}
int pendingBand(int, unsigned char *, int, int, int, int, unsigned char *) { return PRINT_ERR_DATA; }
int pendingEnd(int cancel) { return cancel; }

}  // namespace

const SlotCallbacks kStylusDriver = {nullptr, pendingInit, pendingBand, pendingEnd};
const SlotCallbacks kOutsideDriver[2] = {
    {nullptr, pendingInit, pendingBand, pendingEnd},
    {nullptr, pendingInit, pendingBand, pendingEnd},
};

}  // namespace qprint
