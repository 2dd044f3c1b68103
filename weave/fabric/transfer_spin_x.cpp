// The emulator slots to format: spin entries 227 and 228. An object of its
// own, so that a program that keeps its own range links without it.
#include "fabric/floppy_transfer.h"
#include "shell/services_calls.h"
#include "shell/startstate.h"

namespace {

int startSpinValue(int entry) {
    for (int i = 0; i < kStartSpinValueCount; ++i)
        if (kStartSpinValues[i].entry == entry) return startSpinVariables[i];
    return 0;
}

}  // namespace

void floppyEmulatorSlotRange(int *first, int *last) {
    if (first) *first = startSpinValue(227);
    if (last) *last = startSpinValue(228);
}
