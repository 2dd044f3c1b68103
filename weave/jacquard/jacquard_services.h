// Services of the jacquard conversion that the fabric readers and the weave
// editor call: the completeness check of the colour-to-weave assignment, the
// update of the conversion controls, the default design palette, and the
// stand-ins of what later parts of the jacquard window build.
#pragma once

#include "weave_editor/xt_types.h"

// What the jacquard logic needs of the program around it. The X side binds
// these at start; headless (tests, tools) each may stay null.
struct JacquardLinks {
    Widget mainWindow = nullptr;                     // widget slot 39
    void (*showErrorMessage)(int number) = nullptr;  // error dialog, widget slot 45
    void (*setConvertSensitive)(int on) = nullptr;   // widget slot 397
    // Reads the output size fields (slots 70 and 72) into the settings,
    // clamping them (written back, bell) as every number field does.
    void (*readOutputSize)() = nullptr;
    void (*showOutputPicks)(int picks) = nullptr;  // slot 72 after a lowering
    // Writes the output size of the design (ends, picks) into the two fields,
    // so that a new design's size is what the next command reads back.
    void (*showOutputSize)() = nullptr;
    void (*setWeftSpacingText)(const char *text) = nullptr;  // slot 84
    // The variable weft density switched on after a conversion: toggle 238
    // set without its callbacks; then the level controls shown again
    // (dispatcher command 4).
    void (*setVariableWeftToggle)() = nullptr;
    void (*reshowLevelControls)() = nullptr;
    void (*redrawDoubleLayout)() = nullptr;  // the double-weave layout (window 6)
    void (*showWeaveRepeats)(int value) = nullptr;           // spin entry 92
    void (*endBusy)() = nullptr;  // busy cursor off, the image window's normal cursor
    void (*redrawViews)() = nullptr;  // after a conversion (window title, views)
    bool (*windowMapped)(int window) = nullptr;
    // The extra-weft layout text (slot 51), the picks-per-weft label (slot
    // 50) and the ground-weft pattern (slot 474); null when absent.
    const char *(*layoutText)() = nullptr;
    void (*showWeftPickLabel)(const char *text) = nullptr;
    const char *(*groundPatternText)() = nullptr;
    // The point tie's end list shown in its fields (operation 121 reads it
    // from there).
    void (*showPointTieText)() = nullptr;
    const char *(*messageText)(int number) = nullptr;  // the message table
    // Draws a colour's composed weave in its cell of the assignment panel
    // (slot 63), scrolled by the given offsets; nothing while the panel is absent.
    void (*drawComposedCell)(int color, int scrollX, int scrollY) = nullptr;
    // Fills that cell instead when the colour's weave could not be composed:
    // with the missing-weave colour, or the keep-ground colour (keepGround 1).
    void (*fillComposedCell)(int color, int scrollX, int scrollY, int keepGround) = nullptr;
    // Hands a driver command to the 50 ms time-out (busy cursor first).
    bool (*handOver)(const char *command) = nullptr;
    // Setup keys: "PARTIAL_CONVERSION=", "REDUCE_WINDOW_RESIZE=" (null: 0).
    const int *partialConversion = nullptr;
    // The image window's redraw (a new design gets its canvas first) and its
    // view commands (repeat 69, density 70, grid 74; false for others).
    void (*redrawImage)() = nullptr;
    bool (*viewCommand)(int number) = nullptr;
    const int *reduceWindowResize = nullptr;
    void (*showTypeMenuEntry)(int entry) = nullptr;  // the conversion-type menu, slot 66
    // The conversion settings just read shown in the window: their spin
    // entries, the shading direction and the toggles with what they show
    // or make sensitive.
    void (*showConversionValues)() = nullptr;
};
extern JacquardLinks jacquardLinks;
inline int partialConversionOn() { return jacquardLinks.partialConversion && *jacquardLinks.partialConversion; }

constexpr int kJacquardOutOfMemory = 41;
constexpr int kJacquardMissingWeaves = 565;
constexpr int kJacquardPicksPerWeft = 647;
// Shows a numbered message in the error dialog unless the conversion is
// silent; counts it either way for the tests.
void showJacquardMessage(int number);
extern int jacquardMessageCount;
extern int jacquardLastMessage;

// Releases the buffer of the last conversion.
void freeConversionBuffer();
// Finds the repeat of the design image (mode 1 or 2).
void findDesignRepeat(int mode);
// Gives a fresh design image the default palette and the identity order.
void initDefaultJacquardPalette();
// Redraws the jacquard image window when it is realised (nothing headless).
void redrawJacquardImage();
// The design's output size into the ends and picks fields (nothing headless).
void showJacquardOutputSize();
// Counts of the calls, for the callers' tests.
struct JacquardServiceCalls {
    int freeConversionBuffer = 0, findDesignRepeat = 0, initDefaultJacquardPalette = 0;
};
extern JacquardServiceCalls jacquardServiceCalls;

// Shows the conversion type in the conversion mode menu.
void showConversionModeMenu(int type);
// 1 when the assignment is complete enough to convert with the current
// conversion type; allowGrey 1 lets grey colours go without a weave. Shows
// message 565 when incomplete (unless silent).
int allColorsHaveWeaves(int allowGrey);
// After every change of the assignment, the conversion type or its options.
void updateConversionControls();
// Composes the weave of every colour for the multi-weft types.
void refreshExtraWeftLayout();
struct JacquardConversionCalls {
    int showConversionModeMenu = 0, lastMenuType = -1;
};
extern JacquardConversionCalls jacquardConversionCalls;

// The spin entries of the conversion settings with their start values.
struct ConversionSpinBinding {
    int entry;
    int *variable;
    int start;
};
constexpr int kConversionSpinCount = 11;
// The table, bound to conversionSettings.
const ConversionSpinBinding *conversionSpinBindings();
// Gives the bound settings their start values.
void resetConversionSpinValues();
