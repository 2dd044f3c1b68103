// The commands of the jacquard image window without X: the numbered command
// switch (option flips, conversion types, weave sizes, whole repeats, closing
// the design, the design-editing commands), the design colour order with its
// seam tables, the size menus, the row shift of a converted design, the step
// to the next colour, and the tone curve of the shaded conversion. The X side
// (design_commands_x.cpp) binds the hooks below; headless they stay null.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weave_editor/xt_types.h"

struct WeaveEntry;

// ---- colour order and seams -----------------------------------------------------
// 1 for each palette index that touches both ends of some design row
// (across) or column (along); all 1 without an indexed design.
extern uint8_t seamColorsAcross[256];
extern uint8_t seamColorsAlong[256];
// How many percent the wrap-around seams differ from their neighbours.
extern int16_t seamDifferenceX, seamDifferenceY;
// The highest palette index that has pixels.
extern int lastDesignColor;
// Mode 0 sorts the colours by brightness, 1 by pixel count, 2 only compacts
// (the weaves following their colours).
void findDesignRepeat(int mode);

// ---- size menus -----------------------------------------------------------------
extern int weaveSizeFactorX, weaveSizeFactorY;
// The option-menu callback's work: `number` 11, 12, 13, 44 or 45 and the
// menu's current entry. Returns false for other numbers.
bool setJacquardWeaveMenu(int number, int entry);

// A converted indexed design follows a sideways shift of the fabric by s ends.
void shiftJacquardImageRows(int s);
// After a weave was loaded into the current colour: on to the next one when
// "JAC_SKIP_TO_NEXT=" is on.
void selectNextJacquardColor();
// A weave file just read for the current jacquard colour: on a multi-weft
// design split over the wefts' pages (the whole assignment backed up),
// otherwise into the current colour (that colour backed up) under `name`;
// then the panel and the conversion controls, and on to the next colour.
void takeWeaveForCurrentColour(const WeaveEntry *weave, const char *name);

// ---- command switch -------------------------------------------------------------
// Stripe settings (not saved): side 0 warp, 1 weft, 2 weft from a pick chart.
extern int stripeSide, stripeLength, stripeCopyColors;
// The variant of the random shift (driver commands 40 and 43): 0 or 1.
extern int randomShiftVariant;
// The data side of the controls' rule: an RGB design converts with type 4
// (or 7); an indexed design with a single weft gets the multi-weft defaults.
void settleConversionControls();
// Whether a number goes to the conversion driver (not in the window's table).
bool isDriverCommand(int n);
// The command text's number run: ends and picks read back from their fields
// first, then the command. An option command flips its setting, or with a
// toggleState of 0 or 1 (the state of the toggle pressed) takes that.
void convertImageCommand(const char *text, int toggleState = -1);
// Whether the point tie runs after a plain conversion.
bool pointTieOn();
// The controls brought in line with the design and the conversion type (the
// data first, then the window's controls); called after every change of
// either.
void setWeavesSelectionCB(Widget w, XtPointer client, XtPointer call);
// The window's Wc callback: the client data is the command number as text.
void convertImageCB(Widget w, XtPointer client, XtPointer call);
void pointTieTextCB(Widget w, XtPointer client, XtPointer call);
void blanketTitleCB(Widget w, XtPointer client, XtPointer call);

// What the commands need of the window; each may be null (headless).
struct DesignCommandHooks {
    void (*readSizeFields)() = nullptr;     // slots 70, 72 into the design's sizes (clamped, bell)
    void (*showSizeFields)() = nullptr;     // the sizes into slots 70, 72
    void (*showDivisionMenus)() = nullptr;  // slots 67, 68 from JAC_DIV_X=, JAC_DIV_Y=
    void (*refreshImage)() = nullptr;       // size, scroll bars and full redraw
    void (*applyControls)() = nullptr;      // the controls' visibility and sensitivity
    void (*updateSensitivity)() = nullptr;  // the design-dependent controls
    void (*updateTitle)() = nullptr;
    void (*afterCommand)(int n) = nullptr;  // the widgets a command shows, hides or sets
    void (*drawToneCurve)() = nullptr;
    void (*clearWindow)() = nullptr;        // the image and panel areas after closing
    void (*layoutPanel)() = nullptr;        // the panel's scroll bars
    void (*applyDisplaySize)() = nullptr;   // the panel's picture size
    void (*scrollToCurrent)() = nullptr;    // the panel scrolled to the current colour
    // The state of a pressed toggle (0 or 1); -1 for any other widget.
    int (*toggleState)(Widget w) = nullptr;
    // Runs the paint program on a path: 1 started and ended, 0 failed.
    // seam: the tests record the path; null runs the paint program beside
    // the running program (runProgramWithFile with paintProgramPath).
    int (*runPaintProgram)(const std::string &path) = nullptr;
};
extern DesignCommandHooks designCommandHooks;

// The paint program beside the running program (`argv0`'s folder): its path.
std::string paintProgramPath();
// Starts `program` with the one argument `path` (no shell) and waits for it:
// 1 when it ran and ended with status 0, 0 when it failed or could not start
// (the reason on standard output).
int runProgramWithFile(const std::string &program, const std::string &path);
// The folder the running program was started from (set at start).
extern std::string programFolder;

// ---- tone curve -----------------------------------------------------------------
struct ToneCurve {
    int x[4] = {0, 0, 255, 255};
    int y[4] = {0, 0, 255, 255};
    int currentPoint = 1;
    uint8_t table[256] = {};
    int boxSize = 128;  // pixels
};
extern ToneCurve toneCurve;
bool toneCurveChanged();
void resetJacquardColorSelection();
void buildToneTable();
void moveTonePoint(int dx, int dy);
// The curve's points as the box draws them: (x f, (255 - y) f), f = S / 256.
void toneCurvePointInBox(int k, int *px, int *py);

// ---- the design's size labels -----------------------------------------------------
struct JacquardInfoState {
    double warpDensity = -1, weftDensity = -1;
    int outputEnds = -1, outputPicks = -1, ends = -1, picks = -1, width = -1, height = -1;
};
// Notes the values; false when they are all as at the last call.
bool noteJacquardInfoValues(JacquardInfoState *last);
// Whether the output ends (axis 0) or picks (1) are a multiple of the image's
// width or height fewer than 31 times.
bool jacquardSizeIsWholeRepeat(int axis);
