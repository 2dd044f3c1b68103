// The 116 printer slots: one register function per slot, exported under the
// slot's name, and the selection by slot number.
#include "models.h"

namespace qprint {
namespace {

// printerInfo of slot S (slots 7-115; the file writers bring their own).
template <int S>
void slotPrinterInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
                     PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
                     int *isFileOutput, const char **name, const char **colorProfileName) {
    // The callback type has no slot parameter, so S fixes the slot number at compile time: 24 is
    // the last one sent to stylusPrinterInfo, 25 the first sent to outsidePrinterInfo.
    if constexpr (S < kFirstOutsideSlot)
        stylusPrinterInfo(S, bandTypes, nBandTypes, resX, nResX, resY, nResY, marginA, marginB,
                          marginC, isFileOutput, name, colorProfileName);
    else
        outsidePrinterInfo(S, bandTypes, nBandTypes, resX, nResX, resY, nResY, marginA, marginB,
                           marginC, isFileOutput, name, colorProfileName);
}

template <int S>
PrintThreadState *registerSlot() {
    // A number outside 0-115 in the slot list stops the build here instead of indexing past a
    // table.
    static_assert(S >= 0 && S < kSlotCount);
    if constexpr (S < kFileWriterSlots) {
        // The position is the slot number, and getPrintFileSuffix lists its suffixes in the same
        // order, so a change here needs the same change there.
        static const SlotCallbacks *const writers[kFileWriterSlots] = {
            &kPngWriter, &kGifWriter, &kJpegWriter, &kPbmWriter,
            &kPostScriptWriter, &kTiffWriter, &kBmpWriter};
        const SlotCallbacks &c = *writers[S];
        return registerPrinter(c.printerInfo, c.initPrint, c.printBand, c.endPrint);
    } else if constexpr (S < kFirstOutsideSlot) {
        const SlotCallbacks &c = kStylusDriver;
        return registerPrinter(slotPrinterInfo<S>, c.initPrint, c.printBand, c.endPrint);
    } else {
        // Entry 0 of the model table serves slot 25 and entry 90 slot 115, so the table must stay
        // in slot order for the family to be right.
        const SlotCallbacks &c = kOutsideDriver[kOutsideModels[S - kFirstOutsideSlot].family];
        return registerPrinter(slotPrinterInfo<S>, c.initPrint, c.printBand, c.endPrint);
    }
}

}  // namespace
}  // namespace qprint

extern "C" {

#define QPRINT_DEFINE_REGISTER(slot, fn) \
    QPRINT_API PrintThreadState *fn(void) { return qprint::registerSlot<slot>(); }
QPRINT_SLOTS(QPRINT_DEFINE_REGISTER)
#undef QPRINT_DEFINE_REGISTER

QPRINT_API intptr_t setPrinterFunctions(int slot) {
    using RegisterFunc = PrintThreadState *(*)();
#define QPRINT_LIST_REGISTER(slot, fn) fn,
    // The macro drops the slot number and only the position counts, so the list must run upwards
    // from 0 without gaps.
    static const RegisterFunc table[qprint::kSlotCount] = {QPRINT_SLOTS(QPRINT_LIST_REGISTER)};
#undef QPRINT_LIST_REGISTER
    // An unknown slot registers nothing and comes back as its own number: 116 returns 116, not an
    // address.
    if (slot < 0 || slot >= qprint::kSlotCount) return slot;
    return reinterpret_cast<intptr_t>(table[slot]());
}

QPRINT_API const char *getPrintFileSuffix(int slot) {
    static const char *const suffixes[qprint::kFileWriterSlots] = {"png", "gif", "jpg", "pbm",
                                                                   "ps",  "tif", "bmp"};
    if (slot < 0 || slot >= qprint::kFileWriterSlots) return nullptr;
    return suffixes[slot];
}

}  // extern "C"
