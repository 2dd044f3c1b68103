// The printer models of slots 7-115: the Stylus models of the own ESC/P2
// driver and the models of the two outside printing programs, with the model
// each family selected last (its printerInfo call records it for the next
// job).
#pragma once

#include "internal.h"

namespace qprint {

constexpr int kFileWriterSlots = 7;    // slots 0-6
constexpr int kFirstStylusSlot = 7;    // slots 7-24
constexpr int kFirstOutsideSlot = 25;  // slots 25-115
constexpr int kSlotCount = 116;

struct StylusModel {
    int slot;
    const char *name;
    int group;       // 0, 1: four inks; 2, 3, 4: six inks
    int maxDotsX;    // at 720 dpi; half of it at 360 dpi
    int maxDotsY;
    int margins[3];  // A, B, C in millimetres
    const char *colorProfile;
};
extern const StylusModel kStylusModels[18];

enum OutsideFamily { kGimpPrint = 0, kGutenprint = 1 };

struct OutsideModel {
    int slot;
    const char *name;
    const char *driverId;
    OutsideFamily family;  // qspawngp or qgutenp
    int group;
    int maxDotsX;          // at the first dpi; each further entry halves it
    int dpiX[4];
    int nDpiX;
    int maxDotsY;
    int dpiY[4];
    int nDpiY;
    int margins[3];
    const char *ink;       // "" for none
    const char *paper;     // nullptr: the slot sets no paper
    const char *colorProfile;
};
extern const OutsideModel kOutsideModels[91];

// What the printerInfo calls recorded for the next job of each family.
struct StylusSelection {
    const StylusModel *model = nullptr;
};
struct OutsideSelection {
    const OutsideModel *model = nullptr;
    const char *paper = "";  // "" when the slot sets none
};
StylusSelection &stylusSelection();
OutsideSelection &outsideSelection(OutsideFamily family);

// printerInfo of slots 7-115 (fills the capabilities and records the model).
void stylusPrinterInfo(int slot, int *bandTypes, int *nBandTypes, PrinterResolution *resX,
                       int *nResX, PrinterResolution *resY, int *nResY, int *marginA, int *marginB,
                       int *marginC, int *isFileOutput, const char **name,
                       const char **colorProfileName);
void outsidePrinterInfo(int slot, int *bandTypes, int *nBandTypes, PrinterResolution *resX,
                        int *nResX, PrinterResolution *resY, int *nResY, int *marginA,
                        int *marginB, int *marginC, int *isFileOutput, const char **name,
                        const char **colorProfileName);

// The job callbacks of the own ESC/P2 driver and of the two outside-program
// families (initPrint, printBand, endPrint; printerInfo is per slot).
extern const SlotCallbacks kStylusDriver;
extern const SlotCallbacks kOutsideDriver[2];

}  // namespace qprint
