// The weave editor window: its set-up (initWeaveCB), the exposure and size
// callbacks, the size fields, and the small companions that keep its
// controls current. The picture itself is weave_view.h's painter.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xft/Xft.h>

#include <cstdint>

// Window-table entry that raises the editor (F2, raiseShellCB(0)) and the
// mapped flag that the rest of the program reads for it.
constexpr int kWeaveEditorWindow = 0;
constexpr int kWeaveEditorMappedFlag = 3;
// The double-weave layout window's mapped flag and its drawing area.
constexpr int kDoubleLayoutWindow = 6;
constexpr int kDoubleLayoutAreaSlot = 152;

void initWeaveCB(Widget w, XtPointer client, XtPointer call);
void exposeWeaveCB(Widget w, XtPointer client, XtPointer call);
void changeDimWeaveCB(Widget w, XtPointer client, XtPointer call);

void updateWeaveMenus(int initial);
void updateDobbyControls();
void showWeaveRulers();
void refreshWeaveNumberFields();
// The editor's scroll bars take the values x and y (each kept below its
// maximum less the slider).
void setWeaveEditorScroll(int x, int y);
XftDraw *weaveXftDrawFor(Drawable d);
// The advance of a text in the editor's font.
int weaveTextWidth(const char *text);
void endPendingWeaveMode();
extern int pendingRegionMode;  // set by the weave operations
extern int numericWeaveAlign;  // "NUMERIC_WEAVE_ALIGN=", spin entry 259

// Drawing primitives for direct fills (mouse edits): only while the editor
// is mapped; clipped to the window before X takes 16-bit coordinates.
void fillWeaveCell(int c, int r, int c0, int r0, int windowHeight, GC gc);
void crossWeaveCell(Drawable d, int c, int r, int c0, int r0, int windowHeight, GC gc);
void drawWeaveTriangle(GC gc, int x, int y, int orientation, int direction);

// Paints picture cell (c, r) alone, while the editor is shown.
void paintWeaveCell(int64_t c, int64_t r);
// Fills picture cell (c, r) red at once (a cell drawn into the mask).
void paintWeaveCellRed(int64_t c, int64_t r);
// The first visible column and row (the scroll bars' values).
int weaveFirstColumn();
int weaveFirstRow();
// The end and pick at the middle of the editor's view (also outside the
// weave); left as they are without the drawing area.
void weaveViewCentre(int *end, int *pick);

// The spin entries that the set-up binds, as data: entry, default (or
// kKeepValue) and the variable.
constexpr int kKeepValue = -0x7fffffff;
struct WeaveSpinBinding {
    int entry;
    int defaultValue;
    int *value;               // int variable, or null
    unsigned char *byteValue;  // byte variable
};
extern const WeaveSpinBinding *weaveSpinBindings(int *count);
