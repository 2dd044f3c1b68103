// The window's share of the weave operations: the hooks through which they
// show fields, toggles, labels, settings and the selection outline.
#include "weave_editor/weave_ops_x.h"

#include <Xm/DrawingA.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/setupkeys.h"
#include "shell/shell_names.h"
#include "shell/settings.h"
#include "shell/slots.h"
#include "shell/texthelpers.h"
#include "shell/unitfields.h"
#include "shell/spinentries.h"
#include "fabric_common/color_entry.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/range_list.h"
#include "fabric/fabric_state.h"
#include "jacquard/card_lists.h"
#include "jacquard/control_hooks.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "weave_editor/grouping_ops.h"
#include "weave_editor/insert_ops.h"
#include "weave_editor/thread_list_ops.h"
#include "weave_editor/weave_info_ops.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_size_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

namespace {

// Looks the drawing area up anew at each call. The result may be null, so the callers test it, or
// test the GC that depends on it, before they draw.
Widget areaWeaveOps() { return slot(kSlotWeaveArea); }

// The red GC for the selection outline, made on the first call that finds the area realized,
// because XCreateGC needs an existing window. Until then the result is null, and a later call
// tries again; afterwards the same GC is reused.
GC selectionGc() {
    static GC gc = nullptr;
    Widget a = areaWeaveOps();
    if (!gc && a && XtIsRealized(a)) {
        gc = XCreateGC(XtDisplay(a), XtWindow(a), 0, nullptr);
        XSetForeground(XtDisplay(a), gc, pixelOfRgb(255, 0, 0));
    }
    return gc;
}

void showSpinEntry(int entry) {
    // Entry 0 and numbers from kWeaveOpFieldCount up are ignored, so 1..283 are accepted. The
    // entry is given the address of its field in weaveOpFields, not a copy of the number.
    if (entry > 0 && entry < kWeaveOpFieldCount) setSpinEntryInt(entry, &weaveOpFields[entry]);
}
void setToggle(int s, int on) {
    // A slot without a widget is skipped silently, so an operation can switch toggles of windows
    // that do not exist. The sensitivity and label hooks below follow the same rule.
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
    // The rulers are drawn exactly while they are shown.
    rulersShown = on ? 1 : 0;
    for (int s : {1, 2, 3}) manageWidget(slot(s), on);
    // The drawing comes after the three ruler widgets are managed, and only when they are being
    // shown; hiding them needs no redraw.
    if (on) redrawRulers();
}
void drawLine(int x1, int y1, int x2, int y2) {
    Widget a = areaWeaveOps();
    GC gc = selectionGc();
    // A null GC also covers a missing or unrealized area on the first calls, so this one test
    // guards the drawing below.
    if (!gc) return;
    XDrawLine(XtDisplay(a), XtWindow(a), gc, x1, y1, x2, y2);
}
void screenSize(int *w, int *h) {
    // Without an open display both sizes are SHRT_MAX, the largest signed 16-bit coordinate, so a
    // caller always gets positive limits.
    Display *d = displayGlobals.display;
    *w = d ? DisplayWidth(d, DefaultScreen(d)) : SHRT_MAX;
    *h = d ? DisplayHeight(d, DefaultScreen(d)) : SHRT_MAX;
}
// The drag preview: cells gathered per colour and filled at the flush.
std::vector<XRectangle> previewCells[2];
// Only collects the cell: index 1 takes the set cells, index 0 the cleared ones. Nothing appears
// in the window until flushPreview runs.
void previewCell(int c, int r, int c0, int r0, int bottom, int set) {
    const CellRect q = weaveCellRect(c, r, c0, r0, bottom);
    // XRectangle keeps its position in 16-bit shorts. A cell at x = 40000 would wrap to -25536, so
    // cells starting beyond SHRT_MAX are dropped, as are those ending left of or above the area.
    if (q.x + q.width < 0 || q.y + q.height < 0 || q.x > SHRT_MAX || q.y > SHRT_MAX) return;
    previewCells[set ? 1 : 0].push_back({short(q.x), short(q.y), static_cast<unsigned short>(q.width),
                                         static_cast<unsigned short>(q.height)});
}
// Sends each colour's cells in one request instead of one per cell, then empties its list. The
// cleared cells go first, so where rectangles overlap the set ones stay on top. If the area is not
// realized, the lists are kept as they are.
void flushPreview() {
    Widget a = areaWeaveOps();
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
    // findSetupKey answers SK_COUNT for a keyword it does not know; such a setting is not stored.
    const SetupKey k = findSetupKey(keyword);
    if (k != SK_COUNT) setSetupInt(k, value);
}
// A window number outside 0..kWindowCount - 1 counts as not mapped, which keeps the array access
// in range.
int isMapped(int window) { return window >= 0 && window < kWindowCount ? windowMapped[window] : 0; }
void setSpacingField(int side, const char *text) {
    if (Widget w = slot(side == 0 ? 83 : 84)) setTextFieldText(w, text);
}
void (*laterFunction)() = nullptr;
void runLater(XtPointer, XtIntervalId *) {
    if (laterFunction) laterFunction();
}
// The time-out needs an application context, taken from the widget in slot 39. Without that widget
// f runs at once, before this function returns, so a caller must be ready for both orders.
void later(int ms, void (*f)()) {
    laterFunction = f;
    if (slot(39))
        XtAppAddTimeOut(XtWidgetToApplicationContext(slot(39)), unsigned(ms), runLater, nullptr);
    else
        f();
}

// The insert panel's texts, and the error box with a message.
std::string panelText(int s) {
    Widget w = slot(s);
    if (!w) return {};
    // XmTextFieldGetString hands over an allocated copy that the caller must release, so the text
    // is copied into the string before XtFree.
    char *t = XmTextFieldGetString(w);
    std::string text = t ? t : "";
    XtFree(t);
    return text;
}
void showErrorMessage(int n) {
    if (Widget box = slot(kSlotErrorDialog)) showMessageBox(box, message(n));
}
// 144 is a spin entry number here, while the info label below uses 144 as a widget slot; the two
// numberings are separate.
void showRepeatEntry(int on) { setSpinEntryVisible(144, on); }

// The weave info window: its label, the end-profile chart and the boxes.
void setInfoLabel(const char *text) {
    if (Widget w = slot(144)) setLabelText(w, text);
}
void showErrorText(const char *text) {
    if (Widget box = slot(kSlotErrorDialog)) showMessageBox(box, text);
}
void showInformationText(const char *text) {
    if (Widget box = slot(47)) showMessageBox(box, text);
}
void drawChart() {
    Widget a = slot(143);
    if (!a) return;
    // At least 1, because a widget of width 0 is not valid in Xt.
    const int width = std::max(1, endProfileChartWidth());
    Dimension w = 0, h = 0;
    XtVaGetValues(a, XmNwidth, &w, XmNheight, &h, nullptr);
    if (w != width) {
        XtVaSetValues(a, XmNwidth, Dimension(width), nullptr);
        // The parent may refuse or change the requested width, so the size is read back and the
        // loop below uses what was really granted.
        XtVaGetValues(a, XmNwidth, &w, XmNheight, &h, nullptr);
    }
    if (!XtIsRealized(a)) return;
    Display *d = XtDisplay(a);
    static GC gc = nullptr;
    if (!gc) gc = XCreateGC(d, XtWindow(a), 0, nullptr);
    Pixel background = 0;
    XtVaGetValues(a, XmNbackground, &background, nullptr);
    const WeaveDraftState &st = weaveState;
    const std::vector<uint8_t> &warp = patternRecords[0].sequence;
    const int warpCount = patternRecords[0].threadCount;
    // Paints one pixel column per step, background above and bar below. With h = 120 and b = 30
    // the background fills rows 0..89 and the bar rows 90..119. The whole column is covered, so no
    // clearing is needed beforehand and old bars vanish.
    for (int x = 0; x < int(w); ++x) {
        const int b = std::clamp(endProfileBarHeight(x, h), 0, int(h));
        XSetForeground(d, gc, background);
        if (h - b > 0) XFillRectangle(d, XtWindow(a), gc, x, 0, 1, unsigned(h - b));
        Pixel bar = BlackPixel(d, DefaultScreen(d));
        // The remainder keeps the end within the weave, and the divisor of at least 1 avoids a
        // division by zero when there are no ends.
        const int e = endProfileColumnEnd(x) % std::max(1, st.ends);
        // The warp colour sequence repeats across the ends: with 8 threads, end 19 takes entry 3.
        // Without thread colours, a colour table or a matching entry the bar stays black.
        if (colorByThreads && ThreadColorTable && warpCount > 0 && size_t(e % warpCount) < warp.size())
            bar = ThreadColorTable[warp[size_t(e % warpCount)] % 50].pixel;
        XSetForeground(d, gc, bar);
        if (b > 0) XFillRectangle(d, XtWindow(a), gc, x, h - b, 1, unsigned(b));
    }
    if (st.ends >= 100 && w > 100) {
        XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
        XSetBackground(d, gc, WhitePixel(d, DefaultScreen(d)));
        char text[16];
        // Labels every 100 pixel columns, starting at 100: a chart 250 wide gets 100 and 200. They
        // are drawn after the bars, and XDrawImageString fills its own background, so they stay
        // readable on top.
        for (int x = 100; x < int(w); x += 100) {
            const int n = std::snprintf(text, sizeof text, " %d ", x);
            XDrawImageString(d, XtWindow(a), gc, x, h - 20, text, n);
        }
    }
}
// The weft density levels that operations 107 and 149 set.
void setDensityLevels(int count, const double *values) {
    // Levels count from 1, array places from 0, and at most nine are taken. Level 3 reads
    // values[2], stores it in weftDensityLevels[2] and refreshes unit field 12.
    for (int k = 1; k <= count && k <= 9; ++k) {
        weftDensityLevels[k - 1].density = float(values[k - 1]);
        showUnitField(9 + k);
        setWeftDensityLevelValue(k - 1, k);
    }
}
void showLevelLabel(int n) {
    Widget w = slot(238);
    if (!w) return;
    char text[512];
    std::snprintf(text, sizeof text, "%s (%s / %s): %s %d ", message(597), message(184),
                  unitNameInCm(setupInt(SK_METRIC_SYSTEM) == 1 ? 1 : 0), message(50), n);
    setLabelText(w, text);
}

void chartExposed(Widget, XtPointer, XtPointer) {
    // An expose event draws only while window 26 is marked as mapped.
    if (windowMapped[26]) drawChart();
}

}  // namespace

void installRandomWeaveUi();

// Run this once the widget slots are filled: the expose callback is added only if the chart in
// slot 143 exists. Each call would add that callback again, so one call is enough.
void installWeaveOpsUi() {
    insertOpsUi.text = panelText;
    insertOpsUi.showError = showErrorMessage;
    insertOpsUi.showRepeatEntry = showRepeatEntry;
    groupingOpsUi.setDensityLevels = setDensityLevels;
    groupingOpsUi.showLevelLabel = showLevelLabel;
    groupingOpsUi.showDensityRows = showVariableWeftDensityRows;
    threadListOpsUi.setFieldText = [](int s, const char *text) {
        if (Widget w = slot(s)) setTextFieldText(w, text);
    };
    cardListError = [](int index, int number) {
        char text[512];
        std::snprintf(text, sizeof text, "%s\n%d: %d", message(340), index, number);
        showErrorText(text);
    };
    rangeListError = [](int n) { showErrorText(message(n)); };
    controlHookUi.setDensityLevels = setDensityLevels;
    controlHookUi.showWeftDensity = [] { showUnitField(30); };
    controlHookUi.showDensityRows = showVariableWeftDensityRows;
    threadListOpsUi.showError = showErrorMessage;
    // realViewCB reads its choice as text from the client data, so the operation passes "3" as a
    // string; the cast is needed because XtPointer is not const.
    threadListOpsUi.realView = [] { realViewCB(slot(kSlotMainWindow), const_cast<char *>("3"), nullptr); };
    weaveInfoUi.setInfoLabel = setInfoLabel;
    weaveInfoUi.drawChart = drawChart;
    weaveInfoUi.showError = showErrorText;
    weaveInfoUi.showInformation = showInformationText;
    // The size operations' information box (removed threads, long floats,
    // groupings) and the two header texts a transposition exchanges.
    weaveSizeOpsUi.showInformationText = showInformationText;
    weaveSizeOpsUi.headerFieldText = panelText;
    weaveSizeOpsUi.setHeaderFieldText = [](int s, const std::string &text) {
        if (Widget w = slot(s)) setTextFieldText(w, text.c_str());
    };
    // The draft commands' information box (the dent check).
    weaveEditorUi.showInformation = [](int n) { showInformationText(message(n)); };
    weaveInfoUi.setScrollValues = setWeaveEditorScroll;
    weaveInfoUi.raiseEditor = [] { raiseShellCB(slot(156), const_cast<char *>("0"), nullptr); };
    if (Widget chart = slot(143)) XtAddCallback(chart, XmNexposeCallback, chartExposed, nullptr);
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
    ui.busyCursor = setBusyCursor;
    ui.setSpacingField = setSpacingField;
    // The switches the operations toggle start from their settings.
    fabricRulersOn = setupInt(SK_RULER_ON);
    // The two selvedge settings are stored before the toggles below are set, since those show the
    // stored values.
    fabricProperties.selvedgeShaftPos = setupInt(SK_SELVEDGE_SHAFT_POS);
    fabricProperties.selvedgeShaftFromGround = setupInt(SK_SELVEDGE_SHAFT_FROM_GROUND);
    setToggle(93, fabricProperties.selvedgeShaftPos != 0);
    setToggle(94, fabricProperties.selvedgeShaftFromGround != 0);
    setToggle(623, fabricProperties.groundSelvedgeShaftPos != 0);
    // Toggle 623 can be used only while selvedgeShaftFromGround is on; its own state is shown
    // either way.
    setSensitive(623, fabricProperties.selvedgeShaftFromGround);
    weaveSettings.clearDraftingOnCopy = setupInt(SK_CLEAR_DRAFTING_ON_COPY);
    installRandomWeaveUi();
}
