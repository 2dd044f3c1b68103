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
