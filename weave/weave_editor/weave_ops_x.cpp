// The window's share of the weave operations: the hooks through which they
// show fields, toggles, labels, settings and the selection outline.
#include "weave_editor/weave_ops_x.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <climits>

#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "pending/pending.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/setupkeys.h"
#include "shell/shell_names.h"
#include "shell/spinentries.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

namespace {

Widget area() { return slot(kSlotWeaveArea); }

GC selectionGc() {
    static GC gc = nullptr;
    Widget a = area();
    if (!gc && a && XtIsRealized(a)) {
        gc = XCreateGC(XtDisplay(a), XtWindow(a), 0, nullptr);
        XSetForeground(XtDisplay(a), gc, pixelOfRgb(255, 0, 0));
    }
    return gc;
}

void showSpinEntry(int entry) {
    if (entry > 0 && entry < kWeaveOpFieldCount) setSpinEntryInt(entry, &weaveOpFields[entry]);
}
void setToggle(int s, int on) {
    if (Widget w = slot(s)) setToggleState(w, on);
}
void setSensitive(int s, int on) {
    if (Widget w = slot(s)) XtSetSensitive(w, on ? True : False);
}
void setLabelMessage(int s, int n) {
    if (Widget w = slot(s)) setLabelText(w, message(n));
}
void manage(int s, int on) { manageWidget(slot(s), on); }
void showFabricRulers(int on) {
    for (int s : {1, 2, 3}) manageWidget(slot(s), on);
}
void drawLine(int x1, int y1, int x2, int y2) {
    Widget a = area();
    GC gc = selectionGc();
    if (!gc) return;
    XDrawLine(XtDisplay(a), XtWindow(a), gc, x1, y1, x2, y2);
}
void screenSize(int *w, int *h) {
    Display *d = displayGlobals.display;
    *w = d ? DisplayWidth(d, DefaultScreen(d)) : SHRT_MAX;
    *h = d ? DisplayHeight(d, DefaultScreen(d)) : SHRT_MAX;
}
// The drag preview: cells gathered per colour and filled at the flush.
std::vector<XRectangle> previewCells[2];
void previewCell(int c, int r, int c0, int r0, int bottom, int set) {
    const CellRect q = weaveCellRect(c, r, c0, r0, bottom);
    if (q.x + q.width < 0 || q.y + q.height < 0 || q.x > SHRT_MAX || q.y > SHRT_MAX) return;
    previewCells[set ? 1 : 0].push_back({short(q.x), short(q.y), static_cast<unsigned short>(q.width),
                                         static_cast<unsigned short>(q.height)});
}
void flushPreview() {
    Widget a = area();
    if (!a || !XtIsRealized(a)) return;
    static GC gc = nullptr;
    if (!gc) gc = XCreateGC(XtDisplay(a), XtWindow(a), 0, nullptr);
    for (int set = 0; set < 2; ++set) {
        std::vector<XRectangle> &cells = previewCells[set];
        if (cells.empty()) continue;
        XSetForeground(XtDisplay(a), gc, set ? weavePixels.black : weavePixels.white);
        XFillRectangles(XtDisplay(a), XtWindow(a), gc, cells.data(), int(cells.size()));
        cells.clear();
    }
}
void settingChanged(const char *keyword, int value) {
    const SetupKey k = findSetupKey(keyword);
    if (k != SK_COUNT) setSetupInt(k, value);
}
int isMapped(int window) { return window >= 0 && window < kWindowCount ? windowMapped[window] : 0; }
void setSpacingField(int side, const char *text) {
    if (Widget w = slot(side == 0 ? 83 : 84)) setTextFieldText(w, text);
}
void (*laterFunction)() = nullptr;
void runLater(XtPointer, XtIntervalId *) {
    if (laterFunction) laterFunction();
}
void later(int ms, void (*f)()) {
    laterFunction = f;
    if (slot(39))
        XtAppAddTimeOut(XtWidgetToApplicationContext(slot(39)), unsigned(ms), runLater, nullptr);
    else
        f();
}

}  // namespace

void installWeaveOpsUi() {
    WeaveOpsUi &ui = weaveOpsUi;
    ui.showSpinEntry = showSpinEntry;
    ui.setToggle = setToggle;
    ui.setSensitive = setSensitive;
    ui.setLabelMessage = setLabelMessage;
    ui.manage = manage;
    ui.showFabricRulers = showFabricRulers;
    ui.drawSelectionLine = drawLine;
    ui.previewCell = previewCell;
    ui.flushPreview = flushPreview;
    ui.screenSize = screenSize;
    ui.settingChanged = settingChanged;
    ui.windowMapped = isMapped;
    ui.setFabricZoom = setViewZoom;
    ui.later = later;
    ui.setSpacingField = setSpacingField;
    // The switches the operations toggle start from their settings.
    fabricRulersOn = setupInt(SK_RULER_ON);
    selvedgeShaftPos = setupInt(SK_SELVEDGE_SHAFT_POS);
    selvedgeShaftFromGround = setupInt(SK_SELVEDGE_SHAFT_FROM_GROUND);
    weaveSettings.clearDraftingOnCopy = setupInt(SK_CLEAR_DRAFTING_ON_COPY);
}
