// mantel's shade curve editor and display colours without X.
#include "drape/shade_curve.h"

#include <algorithm>
#include <cmath>

#include "drape_engine/qdrape.h"

// Holds the shade curve's geometry and the display colour tables as plain calculations on arrays.
// A curve is four points stored as x, y pairs in eight numbers; here they become three screen
// lines, each starting where the previous one ends. curveHandleAt finds which of the two inner
// points a press hits, and dragCurveHandle then moves that point within its limits.
void curveSegments(const int32_t c[8], int out[3][4])
{
    for (int i = 0; i < 3; i++) {
        out[i][0] = curveScreenX(c[2 * i]);
        out[i][1] = curveScreenY(c[2 * i + 1]);
        out[i][2] = curveScreenX(c[2 * i + 2]);
        out[i][3] = curveScreenY(c[2 * i + 3]);
    }
}

ShadeCurveEditor &shadeCurveEditor()
{
    // One editor state for the whole program, created on the first call, so drawing and mouse
    // handlers see the same grabbed and selected handle.
    static ShadeCurveEditor e;
    return e;
}

int curveHandleAt(const int32_t c[8], int px, int py)
{
    for (int h = 1; h <= 2; h++) {
        int x = curveScreenX(c[2 * h]), y = curveScreenY(c[2 * h + 1]);
        // The squared distance must stay below 17: an offset of (4, 0) gives 16 and hits, (4, 1)
        // gives 17 and misses. Both the true and the drawn position count, and handle 1 wins where
        // the two overlap.
        auto near = [&](int cx, int cy) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) < 17; };
        if (near(x, y) || near(curveHandleDrawn(x), curveHandleDrawn(y))) return h;
    }
    return -1;
}

bool dragCurveHandle(int32_t c[8], int handle, double px, double py)
{
    if (handle != 1 && handle != 2) return false;
    // Screen to curve units: pixel (40, 100) becomes x 80 and y 255 - 200 = 55. The range is
    // tested on the doubles, before the casts, so huge values or NaN are refused.
    double fx = std::trunc(px * 2), fy = std::trunc(py * 2);
    if (!(fx >= 0 && fx <= 255 && 255 - fy >= 0 && 255 - fy <= 255)) return false;
    int x = static_cast<int>(fx), y = 255 - static_cast<int>(fy);
    if (handle == 1) {
        // Strict comparisons keep handle 1 left of and below handle 2. The end point beside a
        // handle takes its y, keeping the outer segment level.
        if (!(x < c[4] && y < c[5])) return false;
        if (c[2] == x && c[3] == y && c[1] == y) return false;
        c[2] = x, c[3] = y, c[1] = y;
    } else {
        if (!(x > c[2] && y > c[3])) return false;
        if (c[4] == x && c[5] == y && c[7] == y) return false;
        c[4] = x, c[5] = y, c[7] = y;
    }
    return true;
}

int colourLuminance(int r, int g, int b)
{
    // Adding 512 rounds to nearest. The weights sum to 1020, so white gives 260612 / 1024 = 254,
    // not 255.
    return std::clamp((305 * r + 510 * g + 205 * b + 512) / 1024, 0, 255);
}

int *displayColourOf(int n, int *custom)
{
    // Odd and even numbers of a pair share one array; only the even one gets a follow-up below.
    switch (n) {
    case 1: case 2: return getRegionCol();
    case 3: case 4: return getGridCol();
    case 5: case 6: return getHVectorCol();
    case 7: case 8: return getVVectorCol();
    case 9: case 10: return getSelectedCol();
    case 11: case 12: return custom;
    case 13: case 14: return getTransparentBackgroundCol();
    case 15: case 16: return getLabelTextCol();
    case 17: case 18: return getLabelBackgroundCol();
    default: return nullptr;
    }
}

int displayColourFollowUp(int n)
{
    if (n == 12) return 2;
    if (n == 14) return 3;
    if (n >= 2 && n <= 18 && n % 2 == 0) return 1;
    return 0;
}

const ColourButton kColourButtons[9] = {
    {kColourRegion, "regionColourButton"},         {kColourGrid, "gridColourButton"},
    {kColourHVector, "hVectorColourButton"},       {kColourVVector, "vVectorColourButton"},
    {kColourSelected, "selectedColourButton"},     {kColourCustom, "customColour"},
    {kColourTransparent, "transparentColourButton"}, {kColourLabelText, "labelTextColourButton"},
    {kColourLabelBackground, "labelBackgroundColourButton"},
};
