/*
 * Supplies the values the program starts from: tables that tie spin numbers to start values, loom
 * layout fields or setup keys, a few small matrices and names, and a bit count table.
 * resetStartValues copies the tables into the live variables and reaches the prices through
 * unitFieldValue, so a price bound elsewhere is reset where it is bound. The matrices and the bit
 * count table are built by their own functions and must be made before use.
 */
#include "shell/startstate.h"

#include "jacquard/loom_layout.h"
#include "weave_editor/bit_matrix.h"

#include "shell/setupkeys.h"
#include "shell/units.h"
#include "motifc/textutil.h"

#include <cstdio>

unsigned char bitCountTable[256];
std::string paintButtonIcon;
std::string htmlOptionsPath;
int startSpinVariables[kStartSpinValueCount];
unsigned char startSpinBytes[2];
double furtherPriceValues[7];

// The position in this list is the index into startSpinVariables, so the first entry here starts
// variable 0 at 8. The first number of a pair plays no part in the reset.
const StartSpinValue kStartSpinValues[kStartSpinValueCount] = {
    // Yarns (the colour window's 96, 97 and 98 are bound to its palette).
    {99, 8}, {95, 1}, {145, 5}, {237, 0}, {238, 0},
    // (The conversion settings' entries are bound by the jacquard conversion.)
    // Fabric properties.
    {136, 0}, {137, 10}, {138, 0}, {139, 1}, {66, 0}, {92, 0}, {105, 120}, {106, 6}, {107, 3}, {257, 180},
    {236, 10}, {134, 0}, {135, 0}, {140, 0}, {141, 0}, {193, 0}, {194, 0}, {153, 0}, {154, 0}, {195, 0},
    {196, 0}, {83, 2}, {84, 1}, {185, 0},
    // Saving and export, floppy-emulator slots.
    {79, 150}, {80, 0}, {81, 0}, {231, 9}, {232, 1}, {233, 5}, {234, 1}, {235, 1}, {274, 10},
    {227, 0}, {228, 0}, {229, 0}, {239, 0}, {240, 0},
    // Jacquard conversion.
    {242, 2}, {243, 2},
};

// Each entry points into loomLayout itself, so a reset changes the layout directly: hooks goes
// back to 1344 with no copy in between.
const LoomLayoutSpinBinding kLoomLayoutSpinBindings[kLoomLayoutSpinBindingCount] = {
    {33, &loomLayout.hooks, 1344},
    {34, &loomLayout.weftBytes, 0},
    {36, &loomLayout.dropWireRows, 1},
    {100, &loomLayout.maxWeftSelectors, 16},
    {118, &loomLayout.designType, 0},
    {164, &loomLayout.elongateSelvedge, 1},
    {247, &loomLayout.plainWeaveSelvedge3, 0},
    {210, &loomLayout.fringeSpeedCam, 0},
    {211, &loomLayout.groundShaftsCam, 0},
    {215, &loomLayout.cutMarkSpeedCam, 0},
    {85, &loomLayout.topEdge, 0},
    {94, &loomLayout.bottomEdge, 0},
    {86, &loomLayout.fringe, 0},
};

// These pairs carry no start value, and resetStartValues leaves their settings alone.
const SetupSpinBinding kSetupSpinBindings[kSetupSpinBindingCount] = {
    {108, SK_PAPER_WHITE_CORRECTION_DE}, {109, SK_PAPER_WHITE_CORRECTION_PERCENT}, {131, SK_SCREEN_BLACK_CIE_L},
    {146, SK_MJ_HTML_ICON_SIZE},         {190, SK_EXPORT_ALL_DELAY},              {204, SK_INSTANT_SIMULATION},
    {249, SK_OPEN_WITH_PICTOLUME},       {250, SK_INTERFACE_ZOOM},                {253, SK_CLOSE_INFO_SECONDS},
    {254, SK_WEAVE_UNDO_LEVELS},         {256, SK_ICON_ZOOM},                     {261, SK_BROWSE_ICON_SIZE},
    {269, SK_METALLIC_BLINK},            {271, SK_AUTOSAVE_MINUTES},              {272, SK_PRINT_COLOR_LABEL_MM},
    {273, SK_INKJET_COMPENSATION},       {275, SK_PRINT_TITLE_MM},
};

BitMatrix startMatrices[kStartMatrixCount];

bool makeStartMatrices() {
    // Stops at the first failed allocation; matrices allocated before it stay allocated, and no
    // bits are set.
    for (BitMatrix &m : startMatrices)
        if (!allocMatrix(&m, 2, 2)) return false;
    // The plain weave is the diagonal of the 2 by 2 repeat: (0,0) and (1,1).
    setMatrixBit(&startMatrices[kStartMatrixPlain], 0, 0, 1);
    setMatrixBit(&startMatrices[kStartMatrixPlain], 1, 1, 1);
    // Bit by bit: the bits past the second column stay clear.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) setMatrixBit(&startMatrices[kStartMatrixFull], x, y, 1);
    return true;
}

void fillBitCountTable() {
    for (int i = 0; i < 256; ++i) bitCountTable[i] = static_cast<unsigned char>(__builtin_popcount(i));
}

std::string paintButtonIconName(int digit) {
    std::string name = "Pictolume4-22";
    // Character 9 is the digit before the hyphen. Adding 10 after the first remainder keeps
    // negative digits in range: -3 gives 7, and 13 gives 3.
    name[9] = static_cast<char>('0' + ((digit % 10 + 10) % 10));
    return name;
}

std::string htmlOptionsFileName(const char *loomPath, const char *message550) {
    return std::string(directoryOfPath(loomPath)) + "/" + (message550 ? message550 : "") + ".velmor";
}

// Choice: zoom 1 (which the start step leaves open) takes entry 20, the
// entry of 100 %, as digit 1 over the view does.
int viewZoomChoice(int zoom) { return zoom >= 1 ? zoom + 19 : zoom + 21; }

void resetStartValues() {
    for (int i = 0; i < kStartSpinValueCount; ++i) startSpinVariables[i] = kStartSpinValues[i].value;
    for (const LoomLayoutSpinBinding &b : kLoomLayoutSpinBindings) *b.field = b.value;
    startSpinBytes[0] = startSpinBytes[1] = 0;
    // Fields 40 to 47 take the eight start prices; a field without storage returns null and is
    // passed over.
    for (int i = 0; i < 8; ++i)
        if (double *v = unitFieldValue(40 + i)) *v = kStartPrices[i];
    for (int i = 0; i < 7; ++i) furtherPriceValues[i] = kStartFurtherPrices[i];
}
