// Services of the jacquard conversion that the fabric readers call. Until the
// conversion window is built each does the least its callers rely on.
#pragma once

// Releases the buffer of the last conversion.
void freeConversionBuffer();
// Finds the repeat of the design image (mode 1 or 2).
void findDesignRepeat(int mode);
// Gives an RGB design image the default jacquard palette.
void initDefaultJacquardPalette();
// Redraws the jacquard image window when it is open.
void redrawJacquardImage();
// Counts of the calls, for the callers' tests.
struct JacquardServiceCalls {
    int freeConversionBuffer = 0, findDesignRepeat = 0, initDefaultJacquardPalette = 0, redrawJacquardImage = 0;
};
extern JacquardServiceCalls jacquardServiceCalls;

// Calls of the conversion-settings reader.
// Shows the conversion type in the conversion mode menu.
void showConversionModeMenu(int type);
// True when every design colour has a weave on the first weft-wish system
// (strict: on every system in use).
bool allColorsHaveWeaves(int strict);
// Redraws the extra-weft layout.
void refreshExtraWeftLayout();
// Rebuilds the conversion's pick sequence for the converted pick count.
void buildWeftPickSequence(int convertedPicks, int flag);
struct JacquardConversionCalls {
    int showConversionModeMenu = 0, lastMenuType = -1, refreshExtraWeftLayout = 0, buildWeftPickSequence = 0;
};
extern JacquardConversionCalls jacquardConversionCalls;
