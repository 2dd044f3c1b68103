// mantel's shade curve editor and display colours without X: the curve's
// screen geometry, its grab and drag rules, the luminance rule of the colour
// buttons and the table of colours the colour dialog edits.
#pragma once

#include <cstdint>

// ---- the curve ----
// The editor is 128 x 128 pixels for curve coordinates 0..255.
constexpr int kCurveAreaSize = 128;
constexpr int kCurveHandleSize = 9;
inline int curveScreenX(int x) { return x / 2; }
inline int curveScreenY(int y) { return (255 - y) / 2; }
// The top-left corner of a handle's filled square.
inline int curveHandleCorner(int coordinate) { return coordinate / 2 - 4; }
// Where a handle is drawn: centred on its point, but moved in so that the
// whole square lies inside the editor (a point at 0 or 255 sits on the edge).
inline int curveHandleDrawn(int screen)
{
    const int half = kCurveHandleSize / 2;
    return screen < half ? half : screen > kCurveAreaSize - 1 - half ? kCurveAreaSize - 1 - half : screen;
}
// The curve's three segments on the screen: x0 y0 x1 y1 for each.
void curveSegments(const int32_t curve[8], int out[3][4]);

struct ShadeCurveEditor {
    int grabbed = -1;   // -1 none, 1 or 2
    int selected = -1;  // the handle shown as selected
};
ShadeCurveEditor &shadeCurveEditor();
// The handle (1, then 2) whose screen position, or the centre of its square
// as drawn, has a squared distance below 17 from the pointer; -1 when none.
int curveHandleAt(const int32_t curve[8], int pointerX, int pointerY);
// A button-1 motion to the pointer with the given handle grabbed: the
// curve point x = trunc(pointer x * 2), y = 255 - trunc(pointer y * 2);
// outside 0..255 nothing moves. Handle 1 moves only left of and below
// handle 2 (y0 follows), handle 2 only right of and above handle 1 (y3
// follows). True when the curve changed.
bool dragCurveHandle(int32_t curve[8], int handle, double pointerX, double pointerY);

// ---- display colours ----
// The luminance of a colour for the text on its button: (305 R + 510 G +
// 205 B + 512) / 1024, limited to 0..255. Below 129 the text is white.
int colourLuminance(int r, int g, int b);
inline bool whiteTextOn(int r, int g, int b) { return colourLuminance(r, g, b) < 129; }

// The colours of customizeColSelCB: odd N opens the dialog on colour N,
// N + 1 takes it back.
enum DisplayColour : int {
    kColourRegion = 1,
    kColourGrid = 3,
    kColourHVector = 5,
    kColourVVector = 7,
    kColourSelected = 9,
    kColourCustom = 11,
    kColourTransparent = 13,
    kColourLabelText = 15,
    kColourLabelBackground = 17,
};
// The colour (three ints) that N or N - 1 names, null for other N; the
// custom colour (11, 12) is the program's own, given as custom.
int *displayColourOf(int n, int *custom);
// What an even N does after the colour is taken back: 1 apply the display
// colours (both flags), 2 the custom colour's text, 3 apply and set the
// transparency colour; 0 for odd or unknown N.
int displayColourFollowUp(int n);
// The colour buttons of the display colours window and the side holder,
// by widget name, with the N each opens.
struct ColourButton {
    int n;
    const char *name;
};
extern const ColourButton kColourButtons[9];
