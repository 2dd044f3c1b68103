// The weave-assignment panel of the jacquard image window (slot 63): drawing
// its columns, headers and frame, its scroll bars, the mouse and key handlers,
// the tooltip, and the basic-weave menus. The arithmetic and the edits are in
// weave_panel.cpp.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "colour/colour_match.h"
#include "colour/colour_table_x.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/weave_file.h"
#include "jacquard/colour_weave_ops.h"
#include "jacquard/design_commands.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/jacquard_view.h"
#include "jacquard/jacquard_view_x.h"
#include "jacquard/weave_icon.h"
#include "jacquard/loom_edit.h"
#include "jacquard/weave_panel.h"
#include "jacquard/weft_layout.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/slots.h"
#include "simulation/view/view_state.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/layer_cells.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

void drawWeaveAssignmentRow(int position, int compose);
void refreshWeaveAssignment(int full);
void drawPanelColumn(int position, int compose);
void refreshPanel(int full);
void layoutWeaveAssignmentPanel();
void redrawAroundColorChange(int oldPosition, int oldWhole);
void showSelectedBasicWeave();
void scrollToCurrentColor();
void drawCurrentColorFrame();
void applyWeaveDisplaySize();
void exposeJacWeavesCB(Widget w, XtPointer client, XtPointer call);
void loadDefaultWeaveCB(Widget w, XtPointer client, XtPointer call);
void weavePanelButtonPress(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void weavePanelKeyPress(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void dragColorHeader(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void dragWeaveCell(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void trackPanelPointer(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void showPanelTooltip(XtPointer client, XtIntervalId *id);

namespace {

Widget hBar = nullptr, vBar = nullptr;
bool barsFetched = false;
XftFont *panelFont = nullptr;
Widget panelTipShell = nullptr, panelTipLabel = nullptr;
int pointerRootX = 0, pointerRootY = 0;

Widget panel() { return slot(kSlotJacquardWeaveGrid); }
bool hasDesignWeavePanel() { return !designImage.pixels.empty() && designImage.width > 0 && designImage.height > 0; }
bool realizedWeavePanel(Widget w) { return w && XtIsRealized(w); }
int numberWeavePanel(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }

int barValue(Widget b) {
    int v = 0;
    if (b) XtVaGetValues(b, XmNvalue, &v, nullptr);
    return v;
}
int scrollX() { return hBar && XtIsManaged(hBar) ? barValue(hBar) : 0; }
int scrollY() { return vBar && XtIsManaged(vBar) ? barValue(vBar) : 0; }

void panelSize(int *w, int *h) {
    Dimension ww = 0, hh = 0;
    if (Widget p = panel()) XtVaGetValues(p, XmNwidth, &ww, XmNheight, &hh, nullptr);
    *w = ww;
    *h = hh;
}

void fetchBars() {
    if (barsFetched || !panel()) return;
    barsFetched = true;
    Widget parent = XtParent(panel());
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(parent, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i) {
        if (!XmIsScrollBar(children[i])) continue;
        unsigned char o = XmHORIZONTAL;
        XtVaGetValues(children[i], XmNorientation, &o, nullptr);
        (o == XmHORIZONTAL ? hBar : vBar) = children[i];
    }
}

// The interface font as it is now (a font picked in the setup closes the
// one before, so it is never kept here); without one, the panel's own.
XftFont *font() {
    if (normalXftFont) return normalXftFont;
    if (smallXftFont) return smallXftFont;
    if (!panelFont && displayGlobals.display)
        panelFont = XftFontOpenName(displayGlobals.display, displayGlobals.screen, "sans-8");
    return panelFont;
}
int lineHeight() {
    XftFont *f = font();
    return f ? f->ascent + f->descent : 12;
}

GC gc() {
    return displayGlobals.gc ? displayGlobals.gc : DefaultGC(displayGlobals.display, displayGlobals.screen);
}

XftColor xftColor(int r, int g, int b) {
    XftColor c;
    XRenderColor rc{static_cast<unsigned short>(r * 257), static_cast<unsigned short>(g * 257),
                    static_cast<unsigned short>(b * 257), 0xffff};
    XftColorAllocValue(displayGlobals.display, displayGlobals.visual, displayGlobals.colormap, &rc, &c);
    return c;
}

// Text on a box: align 0 left at x, 1 right-aligned so that it ends at x.
void drawText(Window win, const std::string &text, int x, int baseline, int align, const int *box, const int *fg,
              int clipX, int clipY, int clipW, int clipH) {
    XftFont *f = font();
    XftDraw *draw = xftDrawForDrawable(win);
    if (!f || !draw || text.empty()) return;
    XRectangle clip{short(clipX), short(clipY), static_cast<unsigned short>(std::max(clipW, 0)),
                    static_cast<unsigned short>(std::max(clipH, 0))};
    XftDrawSetClipRectangles(draw, 0, 0, &clip, 1);
    XGlyphInfo ext;
    XftTextExtentsUtf8(displayGlobals.display, f, reinterpret_cast<const FcChar8 *>(text.data()), int(text.size()), &ext);
    const int tx = align ? x - ext.xOff : x;
    if (box) {
        XftColor b = xftColor(box[0], box[1], box[2]);
        XftDrawRect(draw, &b, tx, baseline - f->ascent, unsigned(ext.xOff), unsigned(f->ascent + f->descent));
        XftColorFree(displayGlobals.display, displayGlobals.visual, displayGlobals.colormap, &b);
    }
    XftColor c = xftColor(fg[0], fg[1], fg[2]);
    XftDrawStringUtf8(draw, &c, f, tx, baseline, reinterpret_cast<const FcChar8 *>(text.data()), int(text.size()));
    XftColorFree(displayGlobals.display, displayGlobals.visual, displayGlobals.colormap, &c);
    XftDrawSetClip(draw, nullptr);
}

// The padlock picture (lock.png of the icons) on the colour's pixel, cached
// by Motif per background; drawn with lines where the picture is missing.
void drawLock(Window win, int x, int y, unsigned long background) {
    Display *dpy = displayGlobals.display;
    if (displayGlobals.depth % 8 == 0) {
        Screen *screen = ScreenOfDisplay(dpy, DefaultScreen(dpy));
        Pixmap p = XmGetPixmapByDepth(screen, const_cast<char *>(iconPathOfImage("lock")), pixelOfRgb(40, 40, 40),
                                      background, displayGlobals.depth);
        if (p != XmUNSPECIFIED_PIXMAP) {
            unsigned w = 0, h = 0, border = 0, depth = 0;
            int px = 0, py = 0;
            Window root;
            XGetGeometry(dpy, p, &root, &px, &py, &w, &h, &border, &depth);
            XSetForeground(dpy, gc(), background);
            XFillRectangle(dpy, win, gc(), x, y, 22, 22);
            // Centred in the 22 x 22 place.
            const int sx = w > 22 ? int(w - 22) / 2 : 0, sy = h > 22 ? int(h - 22) / 2 : 0;
            XCopyArea(dpy, p, win, gc(), sx, sy, std::min(w, 22u), std::min(h, 22u), x, y);
            return;
        }
    }
    XSetForeground(dpy, gc(), background);
    XFillRectangle(dpy, win, gc(), x, y, 22, 22);
    XSetForeground(dpy, gc(), pixelOfRgb(40, 40, 40));
    XSetLineAttributes(dpy, gc(), 2, LineSolid, CapButt, JoinMiter);
    XDrawArc(dpy, win, gc(), x + 6, y + 2, 10, 12, 0, 180 * 64);
    XDrawLine(dpy, win, gc(), x + 6, y + 8, x + 6, y + 11);
    XDrawLine(dpy, win, gc(), x + 16, y + 8, x + 16, y + 11);
    XSetLineAttributes(dpy, gc(), 0, LineSolid, CapButt, JoinMiter);
    XSetForeground(dpy, gc(), pixelOfRgb(230, 180, 40));
    XFillRectangle(dpy, win, gc(), x + 3, y + 10, 16, 11);
    XSetForeground(dpy, gc(), pixelOfRgb(40, 40, 40));
    XDrawRectangle(dpy, win, gc(), x + 3, y + 10, 15, 10);
}

int current() { return std::clamp(designImage.currentColor, 0, kAssignmentSlots - 1); }

void runOp(int n, int onPanel) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    applyToWeaveCB(onPanel ? panel() : slot(0), text, nullptr);
}

void zoomChanged() {
    setSpinEntryInt(199, &weavePanelView.weaveZoom);
    refreshWeaveAssignment(0);
}

// Return: the colour flips in the image, and after a 1-second pause, for
// which the program waits, flips back.
void blinkColor(int position) {
    if (!DesignPalette || !topLevel) return;
    const int palette = paletteIndexAtPosition(position);
    if (palette < 0 || palette >= kDesignPaletteSize) return;
    auto flip = [palette] {
        ColorEntry &e = DesignPalette[palette];
        e.screenR ^= 0x80, e.screenG ^= 0x80, e.screenB ^= 0x80;
        updateImageColorPixel(palette);
        redrawJacquardImage();
        XSync(XtDisplay(topLevel), False);
    };
    flip();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    flip();
}

// The browser opened for the cell takes the weaves' load action; an open one
// keeps the folder the user went to.
void openWeaveBrowser() {
    if (!windowMapped[11]) {
        setBrowseLoadCB(slot(0), const_cast<char *>("1"), nullptr);
        browseWCB(slot(0), const_cast<char *>("11"), nullptr);
    } else {
        browseWCB(slot(0), const_cast<char *>("70"), nullptr);
    }
    raiseShellCB(slot(0), const_cast<char *>("11"), nullptr);
}

// A lock counts only for the float check: without it nothing is recomputed.
void lockChanged() {
    if (showFloatMarks && designImage.width == weaveState.ends && designImage.height == weaveState.picks) {
        updateFloatHistogramView();
        // The simulation views (11 and up) do not show the marks: the weave
        // editor alone is redrawn then.
        if (viewKind >= 11)
            redrawWeaveEditor();
        else
            redisplayAll();
    }
}

void setToggle(int n, bool on) {
    Widget w = slot(n);
    if (w && XmIsToggleButton(w)) XmToggleButtonSetState(w, on ? True : False, False);
}

// The weave editor's controls that the live assignment makes insensitive.
void liveAssignChanged(int on) {
    for (int n : {975, 976})
        if (Widget w = slot(n)) XtSetSensitive(w, on ? False : True);
    for (int n = 984; n <= 1003; ++n)
        if (Widget w = slot(n)) XtSetSensitive(w, on ? False : True);
    setToggle(974, on);
    if (!on) return;
    setToggle(397, false);
    setToggle(1037, false);
    setToggle(877, false);
}

void allColoursChanged(int on) { setToggle(877, on); }

void raiseEditor() { raiseShellCB(slot(39), const_cast<char *>("0"), nullptr); }

const char *weftSpacingText() {
    static std::string text;
    text.clear();
    Widget w = slot(84);
    if (w && XmIsTextField(w)) {
        char *t = XmTextFieldGetString(w);
        text = t ? t : "";
        XtFree(t);
    }
    return text.c_str();
}

void setWeftSpacingText(const char *text) {
    Widget w = slot(84);
    if (w && XmIsTextField(w)) XmTextFieldSetString(w, const_cast<char *>(text ? text : ""));
}

// Types 7 and 8: the weft colour pattern that the colour's weave is woven
// with (the text of slot 474 below colour 255, else one weft colour).
void weftPatternOfColour(int colour) {
    std::string text;
    Widget w = slot(474);
    if (w && (XmIsTextField(w) || XmIsText(w))) {
        char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
        text = t ? t : "";
        XtFree(t);
    }
    if (text.empty() || colour % kAssignmentPage >= 255) text = "1a";
    setPatternFromText(1, text.c_str());
    applyPatternCB(slot(0), const_cast<char *>("0"), nullptr);
}

void bindHooks() {
    static bool bound = false;
    if (bound) return;
    bound = true;
    if (!jacquardLinks.messageText) jacquardLinks.messageText = message;
    colourWeaveUi.liveAssignChanged = liveAssignChanged;
    colourWeaveUi.redrawLoomWeaves = redrawLoomWeaves;
    colourWeaveUi.saveWeaveFile = [] { savePreviousCB(slot(0), const_cast<char *>("1"), nullptr); };
    colourWeaveUi.allColoursChanged = allColoursChanged;
    colourWeaveUi.raiseEditor = raiseEditor;
    colourWeaveUi.weftSpacingText = weftSpacingText;
    colourWeaveUi.setWeftSpacingText = setWeftSpacingText;
    weavePanelHooks.drawColumn = drawPanelColumn;
    weavePanelHooks.refresh = refreshPanel;
    weavePanelHooks.redrawAround = redrawAroundColorChange;
    weavePanelHooks.weaveOperation = runOp;
    weavePanelHooks.blinkColor = blinkColor;
    weavePanelHooks.zoomChanged = zoomChanged;
    weavePanelHooks.openWeaveBrowser = openWeaveBrowser;
    weavePanelHooks.lockChanged = lockChanged;
    colourWeaveUi.weftPatternOfColour = weftPatternOfColour;
    // Back to the fabric's weave is possible while it is held aside.
    loomWeaveHeldChanged = [](int held) {
        Widget back = slot(kSlotMainWindow) ? XtNameToWidget(slot(kSlotMainWindow), "*loomWeaveOp148") : nullptr;
        if (!back && topLevel) back = XtNameToWidget(topLevel, "*loomWeaveOp148");
        if (back) XtSetSensitive(back, held ? True : False);
    };
}
// The hooks are bound when the program links the panel.
struct HookBinder {
    HookBinder() { bindHooks(); }
} hookBinder;

const int kBlack[3] = {0, 0, 0}, kWhite[3] = {255, 255, 255};
const int kWarningBox[3] = {255, 200, 0}, kNameBox[3] = {255, 255, 255}, kSelectedBox[3] = {255, 255, 0};

}  // namespace

// ---- drawing --------------------------------------------------------------------------

void applyWeaveDisplaySize() {
    WeavePanelView &v = weavePanelView;
    const int oldWidth = v.columnWidth, oldHeight = v.rowHeight;
    weaveDisplayCellSize(setupInt(SK_JACQUARD_WEAVE_DISPLAY), &v.columnWidth, &v.rowHeight);
    if (v.columnWidth == oldWidth && v.rowHeight == oldHeight) return;
    // The panel drawn in the old size is laid out and drawn again.
    layoutWeaveAssignmentPanel();
    if (Widget p = panel(); realizedWeavePanel(p)) XClearArea(XtDisplay(p), XtWindow(p), 0, 0, 0, 0, False);
    refreshPanel(1);
}

// The pane of the panel keeps its limits: at least the header and one row
// (half a row more for the composed row), at most every row; the 13 pixels
// that the limits give the horizontal bar are its own. The panel's form is a
// pane of the jacquard window's paned window (the image above it keeps its
// own pane's minimum), so the sash holds the limits, the form around the
// panel counted in.
static void applyPanelPaneLimits(const WeavePanelLayout &l) {
    Widget p = panel();
    if (!realizedWeavePanel(p)) return;
    Widget container = XtParent(p);
    if (!XtParent(container) || !XmIsPanedWindow(XtParent(container))) return;
    Dimension panelHeight = 0, containerHeight = 0;
    XtVaGetValues(p, XmNheight, &panelHeight, nullptr);
    XtVaGetValues(container, XmNheight, &containerHeight, nullptr);
    const int extra = l.horizontalBar ? 13 : 0;
    const int low = l.minPaneHeight - extra, high = std::max(low, l.maxPaneHeight - extra);
    const int around = std::max(0, int(containerHeight) - int(panelHeight));
    XtVaSetValues(container, XmNpaneMinimum, Dimension(std::max(1, low + around)), XmNpaneMaximum,
                  Dimension(std::max(1, high + around)), nullptr);
}

void layoutWeaveAssignmentPanel() {
    if (!hasDesignWeavePanel() || !panel()) return;
    fetchBars();
    WeavePanelView &v = weavePanelView;
    if (v.headerHeight <= 0) v.headerHeight = 3 * lineHeight();
    Widget parent = XtParent(panel());
    Dimension cw = 0, ch = 0;
    XtVaGetValues(parent, XmNwidth, &cw, XmNheight, &ch, nullptr);
    const WeavePanelLayout l = layoutWeavePanel(cw, ch, barValue(hBar), barValue(vBar));
    v.horizontalBarShown = l.horizontalBar;
    v.verticalBarShown = l.verticalBar;
    // The panel gives room to a bar only while it is shown (a form
    // attachment to a hidden bar would leave the panel no width).
    Widget controls = slot(65);
    // Mended: a bar is managed before the panel is attached to it and the
    // panel leaves a bar before it goes. Attached to a bar not managed, the
    // form met contradictory constraints when the bar came ("Abandoned edge
    // synchronization" at the first opening with a wide design).
    if (vBar && l.verticalBar) manageWidget(vBar, 1);
    if (hBar && l.horizontalBar) manageWidget(hBar, 1);
    if (vBar && l.verticalBar)
        XtVaSetValues(panel(), XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, vBar, nullptr);
    else
        XtVaSetValues(panel(), XmNrightAttachment, XmATTACH_FORM, nullptr);
    if (hBar && l.horizontalBar)
        XtVaSetValues(panel(), XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, hBar, nullptr);
    else if (controls)
        XtVaSetValues(panel(), XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, controls, nullptr);
    if (hBar) {
        manageWidget(hBar, l.horizontalBar ? 1 : 0);
        XtVaSetValues(hBar, XmNvalue, 0, XmNsliderSize, 1, nullptr);
        XtVaSetValues(hBar, XmNminimum, 0, XmNmaximum, l.hMax, XmNsliderSize, l.hSlider, XmNvalue, l.hValue,
                      XmNincrement, l.hIncrement, XmNpageIncrement, l.hPage, nullptr);
    }
    if (vBar) {
        manageWidget(vBar, l.verticalBar ? 1 : 0);
        XtVaSetValues(vBar, XmNvalue, 0, XmNsliderSize, 1, nullptr);
        XtVaSetValues(vBar, XmNminimum, 0, XmNmaximum, l.vMax, XmNsliderSize, l.vSlider, XmNvalue, l.vValue,
                      XmNincrement, l.vIncrement, XmNpageIncrement, l.vPage, nullptr);
    }
    applyPanelPaneLimits(l);
}

void drawCurrentColorFrame() {
    Widget p = panel();
    if (!hasDesignWeavePanel() || !realizedWeavePanel(p)) return;
    const WeavePanelView &v = weavePanelView;
    Display *dpy = XtDisplay(p);
    Window win = XtWindow(p);
    const int cur = current();
    const int position = panelPositionOf(cur), page = designImage.imageType == 2 ? 0 : cur / kAssignmentPage;
    const int x = position * v.columnWidth - scrollX();
    int y = -scrollY(), h = v.headerHeight + weavePanelPages() * v.rowHeight;
    if (weavePanelPages() > 1 && !v.wholeColorSelected) {
        y = v.headerHeight + page * v.rowHeight - scrollY();
        h = v.rowHeight;
    }
    XSetForeground(dpy, gc(), pixelOfRgb(255, 0, 0));
    XDrawRectangle(dpy, win, gc(), x, y, unsigned(std::max(v.columnWidth - 1, 1)), unsigned(std::max(h - 1, 1)));
    XSetForeground(dpy, gc(), pixelOfRgb(255, 255, 0));
    XDrawRectangle(dpy, win, gc(), x + 1, y + 1, unsigned(std::max(v.columnWidth - 3, 1)), unsigned(std::max(h - 3, 1)));
    if (designImage.imageType == 1 && DesignPalette) {
        const int palette = paletteIndexAtPosition(position);
        const ColorEntry &e = DesignPalette[std::clamp(palette, 0, kDesignPaletteSize - 1)];
        const int values[4] = {position + jacquardViewSettings.firstPaletteColor, e.screenR, e.screenG, e.screenB};
        if (!std::equal(values, values + 4, weavePanelView.lastStatusColor)) {
            std::copy(values, values + 4, weavePanelView.lastStatusColor);
            char text[64];
            std::snprintf(text, sizeof text, "%03d = R%03u G%03u B%03u", values[0], unsigned(values[1]),
                          unsigned(values[2]), unsigned(values[3]));
            if (Widget label = slot(kSlotJacquardStatus)) setLabelText(label, text);
        }
    }
}

void drawPanelColumn(int position, int compose) {
    Widget p = panel();
    if (!hasDesignWeavePanel() || !realizedWeavePanel(p)) return;
    if (designImage.imageType != 2) position %= kAssignmentPage;
    if (position < 0 || position >= weavePanelColumns()) return;
    if (designImage.imageType == 2) updateReinforcedColor(position);
    WeavePanelView &v = weavePanelView;
    if (v.headerHeight <= 0) v.headerHeight = 3 * lineHeight();
    Display *dpy = XtDisplay(p);
    Window win = XtWindow(p);
    int viewW = 0, viewH = 0;
    panelSize(&viewW, &viewH);
    const int sx = scrollX(), sy = scrollY();
    const int x = position * v.columnWidth - sx;
    if (x + v.columnWidth <= 0 || x >= viewW) return;
    const int count = std::clamp(designImage.designColorCount, 0, kMaxDesignColors);
    const bool extra = position >= count;
    const ConversionSettings &cs = conversionSettings;
    const int type = cs.conversionType;
    const int zoom = std::clamp(v.weaveZoom, 1, 16);
    const int lh = lineHeight();
    XftFont *f = font();
    const int ascent = f ? f->ascent : 10;
    JacquardAssignment &a = jacquardAssignment;
    static uint8_t weftCodes[kIconMaxHeight + 2];
    static std::vector<int> columnOrder, rowOrder;
    for (int page = 0; page < weavePanelPages(); ++page) {
        const int slotIndex = position + kAssignmentPage * page;
        const int y = v.headerHeight + page * v.rowHeight - sy;
        if (y >= viewH || y + v.rowHeight <= 0) continue;
        WeaveEntry &e = a.weaveEntries[slotIndex];
        const bool selected = current() == slotIndex && !v.wholeColorSelected;
        if (extra && cs.coupeKeepGround && page < cs.alwaysWeftWish) {
            XSetForeground(dpy, gc(), pixelOfRgb(200, 230, 200));
            XFillRectangle(dpy, win, gc(), x, y, unsigned(v.columnWidth), unsigned(v.rowHeight));
        } else if (e.matrix.bits) {
            const uint8_t *wefts = weaveState.weftThreadColors.data();
            if (type == 7 || type == 8) {
                const uint8_t code = a.slotWeftLetter[slotIndex] ? uint8_t(a.slotWeftLetter[slotIndex] % 100)
                                                                 : uint8_t(25 + page);
                std::fill(std::begin(weftCodes), std::end(weftCodes), code);
                wefts = weftCodes;
            }
            const int columns = v.columnWidth / zoom + 1, rows = v.rowHeight / zoom + 1;
            // Layer order: ends (and on page 0 picks) grouped by their
            // double-weave layer across the picture.
            const int *columnMap = nullptr, *rowMap = nullptr;
            if (v.pictureLayerOrder) {
                columnOrder.resize(size_t(columns + 2));
                layerOrder(0, columns + 2, columnOrder.data());
                columnMap = columnOrder.data();
                if (page == 0) {
                    rowOrder.resize(size_t(rows + 2));
                    layerOrder(1, rows + 2, rowOrder.data());
                    rowMap = rowOrder.data();
                }
            }
            drawWeaveIcon(win, &e.matrix, x, y, columns, rows, v.columnWidth, v.rowHeight + 3 + (zoom == 1 ? 2 : 0), 0,
                          v.weavePicturesInColour, zoom, 1, v.pictureHighlight, weaveState.warpThreadColors.data(),
                          wefts, 1, 0, 0, 0, 0, 1, columnMap, rowMap);
            if (e.name && *e.name && cs.extraWeftWishSystems >= 2)
                drawText(win, e.name, x + 2, y + ascent + 1, 0, selected ? kSelectedBox : kNameBox, kBlack, x, y,
                         v.columnWidth, v.rowHeight);
            const WeaveFitWarning fit = weaveCellFitWarning(position, page);
            if (!fit.text.empty())
                drawText(win, fit.text, x + v.columnWidth - 2, y + v.rowHeight / 2 + ascent / 2, 1, kWarningBox,
                         kBlack, x, y, v.columnWidth, v.rowHeight);
            if (page == 0) {
                const std::string eq = equalWeavesText(position);
                // Indexed designs on the second text line, RGB designs on the first.
                const int line = designImage.imageType == 2 ? 0 : 1;
                if (!eq.empty())
                    drawText(win, eq, x + 2, y + line * lh + ascent + 1, 0, kNameBox, kBlack, x, y, v.columnWidth,
                             v.rowHeight);
            }
        } else {
            XSetForeground(dpy, gc(), pixelOfRgb(235, 235, 235));
            XFillRectangle(dpy, win, gc(), x, y, unsigned(v.columnWidth), unsigned(v.rowHeight));
            XSetForeground(dpy, gc(), pixelOfRgb(128, 128, 128));
            XDrawRectangle(dpy, win, gc(), x, y, unsigned(v.columnWidth - 1), unsigned(v.rowHeight - 1));
        }
        const uint8_t code = a.slotWeftLetter[slotIndex];
        if (code && !extra) {
            const int t = code < 100 ? code : code % 100;
            int box[3] = {255, 255, 255};
            if (ThreadColorTable) {
                const ColorEntry &c = ThreadColorTable[t % 50];
                box[0] = c.screenR, box[1] = c.screenG, box[2] = c.screenB;
            }
            const bool dark = greyValueOfRGB(box[0], box[1], box[2]) >= 128;
            drawText(win, weftLetterLabel(code), x + v.columnWidth - 2, y + v.rowHeight - 3, 1, box,
                     dark ? kBlack : kWhite, x, y, v.columnWidth, v.rowHeight);
        }
    }
    if (weavePanelHasComposedRow() && cs.extraWeftWishSystems > 1 && position < kAssignmentPage)
        drawExtraWeftLayoutRow(position, 1,
                               compose || (v.wholeColorSelected && panelPositionOf(current()) == position), sx, sy, 0);
    // The header.
    const int hy = -sy;
    if (hy + v.headerHeight > 0) {
        unsigned long swatch = pixelOfRgb(180, 180, 220);
        int rgb[3] = {180, 180, 220};
        if (!extra && DesignPalette) {
            const int palette = designImage.imageType == 2 ? position : paletteIndexAtPosition(position);
            const ColorEntry &c = DesignPalette[std::clamp(palette, 0, kDesignPaletteSize - 1)];
            swatch = c.pixel;
            rgb[0] = c.screenR, rgb[1] = c.screenG, rgb[2] = c.screenB;
        }
        XSetForeground(dpy, gc(), swatch);
        XFillRectangle(dpy, win, gc(), x, hy, unsigned(v.columnWidth), unsigned(v.headerHeight));
        const bool isCurrent = panelPositionOf(current()) == position;
        const int *fg = greyValueOfRGB(rgb[0], rgb[1], rgb[2]) >= 128 ? kBlack : kWhite;
        // The current colour's texts: blue on light swatches, yellow on dark ones.
        static const int kCurrentOnLight[3] = {0, 0, 170}, kCurrentOnDark[3] = {255, 255, 0};
        if (isCurrent) fg = fg == kBlack ? kCurrentOnLight : kCurrentOnDark;
        const WeaveHeaderText t = weaveHeaderText(position);
        for (int i = 0; i < 3; ++i)
            drawText(win, t.line[i], x, hy + i * lh + ascent, 0, nullptr, fg, x, hy, v.columnWidth, v.headerHeight);
        if (designImage.imageType == 1 && type != 4 && type != 5 && position < kAssignmentPage &&
            a.lockedColors[position])
            drawLock(win, x + v.columnWidth - 23, hy + 1, swatch);
        if (!extra) {
            const std::string warn = weaveHeaderFitWarning(position);
            if (!warn.empty())
                drawText(win, warn, x + v.columnWidth - 2, hy + lh + ascent, 1, kWarningBox, kBlack, x, hy,
                         v.columnWidth, v.headerHeight);
        }
    }
    if (panelPositionOf(current()) == position) drawCurrentColorFrame();
}

void refreshPanel(int full) {
    Widget p = panel();
    if (!hasDesignWeavePanel() || !realizedWeavePanel(p)) return;
    fetchBars();
    // The swatches take the design palette's pixels and the numbering its
    // first colour number as they are now.
    readJacquardViewSettings();
    if (full && DesignPalette) matchAndSetColorPixels(DesignPalette, 256);
    // The output size of the fit warnings, as the fields hold it now. Mend:
    // read only, JAC_WEAVE_X= and JAC_WEAVE_Y= are not written from here; a
    // redraw between a design's loading and its size reaching the fields
    // would put the previous design's size into the new one. The commands
    // read the fields into the design first (readSizeFields). An empty field
    // leaves the design's own size.
    weavePanelView.fieldWeaveWidth = weavePanelView.fieldWeaveHeight = 0;
    if (Widget w = slot(70))
        if (const int n = getIntField(w, 1, kJacquardWeaveMax); n >= 1) weavePanelView.fieldWeaveWidth = n;
    if (Widget w = slot(72))
        if (const int n = getIntField(w, 1, kJacquardWeaveMax); n >= 1) weavePanelView.fieldWeaveHeight = n;
    if (weavePanelView.pictureLayerOrder) parseDoubleLayout();
    if (full) updateJacquardInfoText();
    if (weavePanelHasComposedRow()) parseExtraWeftLayout();
    const WeavePanelView &v = weavePanelView;
    int viewW = 0, viewH = 0;
    panelSize(&viewW, &viewH);
    const int sx = scrollX();
    const int columns = weavePanelColumns();
    for (int k = std::max(sx / std::max(v.columnWidth, 1), 0); k < columns; ++k) {
        if (k * v.columnWidth - sx >= viewW) break;
        drawWeaveAssignmentRow(k, full);
    }
    drawCurrentColorFrame();
    const int right = columns * v.columnWidth - sx;
    if (!v.horizontalBarShown && right < viewW)
        XClearArea(XtDisplay(p), XtWindow(p), std::max(right, 0), 0, unsigned(viewW - std::max(right, 0)), 0, False);
}

void redrawAroundColorChange(int oldPosition, int oldWhole) {
    const int cur = current();
    if (oldPosition != cur || oldWhole != weavePanelView.wholeColorSelected) {
        // The old colour's column and its neighbours (whose frames it may cover).
        const int old = designImage.imageType == 2 ? oldPosition : oldPosition % kAssignmentPage;
        if (old - 1 >= 0) drawWeaveAssignmentRow(old - 1, 0);
        drawWeaveAssignmentRow(old + 1, 0);
        drawWeaveAssignmentRow(old, 0);
    }
    drawWeaveAssignmentRow(cur, 0);
    drawCurrentColorFrame();
    showSelectedBasicWeave();
}

void scrollToCurrentColor() {
    fetchBars();
    if (!hBar) return;
    const int x = panelPositionOf(current()) * weavePanelView.columnWidth;
    int value = 0, maximum = 0, slider = 1;
    XtVaGetValues(hBar, XmNvalue, &value, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    if (x >= value && x + weavePanelView.columnWidth <= value + slider) return;
    XtVaSetValues(hBar, XmNvalue, std::max(0, std::min(x, maximum - slider)), nullptr);
    refreshWeaveAssignment(1);
}

void exposeJacWeavesCB(Widget, XtPointer client, XtPointer call) {
    bindHooks();
    fetchBars();
    if (!hasDesignWeavePanel()) return;
    const WeavePanelView &v = weavePanelView;
    switch (numberWeavePanel(client)) {
    case 0: {
        // The columns the exposed strip meets, drawn as they are.
        auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
        int ex = 0, ew = 0, eh = 0;
        if (cb && cb->event && cb->event->type == Expose) {
            ex = cb->event->xexpose.x;
            ew = cb->event->xexpose.width;
        } else {
            panelSize(&ew, &eh);
        }
        if (v.pictureLayerOrder) parseDoubleLayout();
        if (weavePanelHasComposedRow()) parseExtraWeftLayout();
        const int cw = std::max(v.columnWidth, 1);
        for (int k = (scrollX() + ex) / cw; k <= (scrollX() + ex + ew) / cw; ++k) drawWeaveAssignmentRow(k, 0);
        drawCurrentColorFrame();
        break;
    }
    case 1: layoutWeaveAssignmentPanel(); [[fallthrough]];
    case 2: refreshWeaveAssignment(1); break;
    case 3:
        if (v.weavePicturesInColour && weaveViewSimulationOn() && viewKind > 12) break;
        refreshWeaveAssignment(0);
        break;
    }
}

// ---- mouse and keys ----------------------------------------------------------------

void weavePanelButtonPress(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || !hasDesignWeavePanel()) return;
    bindHooks();
    fetchBars();
    // A click gives the panel the keys.
    if (w == panel()) XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    const unsigned button = event->xbutton.button;
    const bool shift = (event->xbutton.state & ShiftMask) != 0;
    if (button == 2) lastMouseEditTime = time(nullptr);
    if (button > 3) return;
    int color = 0, whole = 0;
    if (!weavePanelPressSelection(event->xbutton.x, event->xbutton.y, scrollX(), scrollY(), &color, &whole)) return;
    WeavePanelView &v = weavePanelView;
    const int oldColor = current(), oldWhole = v.wholeColorSelected;
    const int type = conversionSettings.conversionType;
    if (button == 1 && !shift) {
        designImage.currentColor = color;
        v.wholeColorSelected = whole;
        const bool doubleClick = weavePanelClick(color);
        const bool inHeader = event->xbutton.y + scrollY() < v.headerHeight;
        switch (weavePanelPressAction(doubleClick, whole, inHeader, color, weaveState.liveWeaveAssign != 0)) {
        case WeavePanelPress::Browser: openWeaveBrowser(); return;
        case WeavePanelPress::Lock: flipColorLock(color); break;
        case WeavePanelPress::Drag:
            XtAddEventHandler(w, ButtonReleaseMask | PointerMotionMask, False, whole ? dragColorHeader : dragWeaveCell,
                              nullptr);
            if (whole && moveCursor) recolorWidgetCursor(w, moveCursor);
            break;
        }
        // With the live assignment the clicked colour's weave goes into the
        // weave editor, run on the main window.
        if (weaveState.liveWeaveAssign) applyToWeaveCB(slot(kSlotMainWindow), const_cast<char *>("69"), nullptr);
    } else {
        const int copy = button == 3 ? 1 : 0;
        if (whole && type == 3 && jacquardAssignment.weaveEntries[color % kAssignmentPage].matrix.bits &&
            event->xbutton.y + scrollY() < v.headerHeight) {
            designImage.currentColor = color;
            v.wholeColorSelected = 1;
            refreshWeaveAssignment(0);
            stripeInverted = copy ? 0 : 1;
            rayeCB(slot(0), const_cast<char *>("2"), nullptr);
            if (Widget menu = slot(64)) {
                XmMenuPosition(menu, &event->xbutton);
                XtManageChild(menu);
            }
            return;
        }
        if (!exchangeWeaveSelection(oldColor, oldWhole, color, whole, copy)) return;
        designImage.currentColor = color;
        v.wholeColorSelected = whole;
    }
    redrawAroundColorChange(oldColor, oldWhole);
    if (button != 1) refreshWeaveAssignment(0);
    for (const char *n : {"10", "11"})
        if (windowMapped[std::atoi(n)]) raiseShellCB(slot(0), const_cast<char *>(n), nullptr);
}

void dragColorHeader(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == ButtonRelease) {
        XUndefineCursor(XtDisplay(w), XtWindow(w));
        XtRemoveEventHandler(w, ButtonReleaseMask | PointerMotionMask, False, dragColorHeader, nullptr);
        return;
    }
    if (event->type != MotionNotify) return;
    const int cw = std::max(weavePanelView.columnWidth, 1);
    const int t = std::max(0, (scrollX() + event->xmotion.x) / cw);
    const int count = designImage.designColorCount;
    if (t >= count) return;
    // An RGB design's positions run past 255 on its one page.
    const int q = designImage.imageType == 2 ? current() : current() % kAssignmentPage;
    if (t != q) {
        // Choice: when a motion event jumps several columns, q and t are
        // exchanged one column at a time (3 and 4, then 4 and 5, ...): a
        // fast drag gives the same order as a slow one, the colours between
        // moving along.
        const int step = t > q ? 1 : -1;
        for (int s = q; s != t; s += step) moveColorHeader(s, s + step);
        refreshWeaveAssignment(0);
    }
    int viewW = 0, viewH = 0;
    panelSize(&viewW, &viewH);
    if (count > 2 && hBar && XtIsManaged(hBar) && designImage.imageType == 1 &&
        (event->xmotion.x < 0 || event->xmotion.x > viewW)) {
        int maximum = 0, slider = 1, value = 0;
        XtVaGetValues(hBar, XmNmaximum, &maximum, XmNsliderSize, &slider, XmNvalue, &value, nullptr);
        const int next = std::min(t * cw, maximum - slider);
        if (next != value) {
            XtVaSetValues(hBar, XmNvalue, std::max(next, 0), nullptr);
            refreshWeaveAssignment(0);
        }
    }
}

void dragWeaveCell(Widget w, XtPointer, XEvent *event, Boolean *) {
    const WeavePanelView &v = weavePanelView;
    auto target = [&](int x, int y) {
        const int page = (scrollY() + y - v.headerHeight) / std::max(v.rowHeight, 1);
        if (scrollY() + y < v.headerHeight) return -1;
        return (scrollX() + x) / std::max(v.columnWidth, 1) + kAssignmentPage * page;
    };
    if (event->type == MotionNotify) {
        const int t = target(event->xmotion.x, event->xmotion.y);
        if (t >= 0 && t != current() && dropCursor)
            XDefineCursor(XtDisplay(w), XtWindow(w), dropCursor);
        else
            XUndefineCursor(XtDisplay(w), XtWindow(w));
        return;
    }
    if (event->type != ButtonRelease) return;
    XUndefineCursor(XtDisplay(w), XtWindow(w));
    XtRemoveEventHandler(w, ButtonReleaseMask | PointerMotionMask, False, dragWeaveCell, nullptr);
    if (event->xbutton.x < 0 || event->xbutton.y < 0) return;
    dropWeaveCell(target(event->xbutton.x, event->xbutton.y));
}

// Whether the panel acts on a key; the keys it takes go no further (the
// program's shortcut handler on the same widget would act on them too).
static bool panelTakesKey(KeySym sym, int chars, bool ctrl) {
    const bool digit = (sym >= XK_0 && sym <= XK_9) || (sym >= XK_KP_0 && sym <= XK_KP_9);
    if (sym == XK_Left || sym == XK_Right || sym == XK_Up || sym == XK_Down) return true;
    if (chars <= 0 && !digit) return false;
    if (sym == XK_Tab || sym == XK_ISO_Left_Tab) return false;
    if (digit || !ctrl) return true;
    // With Ctrl the panel knows only its zoom and layer keys; Ctrl+Z and the
    // rest stay the program's.
    return sym == XK_plus || sym == XK_minus || sym == XK_KP_Add || sym == XK_KP_Subtract || sym == XK_parenleft ||
           sym == XK_parenright;
}

void weavePanelKeyPress(Widget w, XtPointer, XEvent *event, Boolean *cont) {
    // The release of a key the panel took is held back as well: the shortcut
    // handler acts on releases.
    static bool taken[256];
    const unsigned code = event->xkey.keycode & 0xff;
    if (event->type == KeyRelease) {
        if (taken[code] && cont) *cont = False;
        taken[code] = false;
        return;
    }
    if (event->type != KeyPress) return;
    bindHooks();
    char text[6] = {};
    KeySym sym = 0;
    const int n = XLookupString(&event->xkey, text, 5, &sym, nullptr);
    const unsigned state = event->xkey.state;
    const bool ctrl = state & ControlMask, alt = state & Mod1Mask;
    taken[code] = panelTakesKey(sym, n, ctrl);
    if (taken[code] && cont) *cont = False;
    // Digits by their key (Ctrl turns some into control characters).
    const bool digit = (sym >= XK_0 && sym <= XK_9) || (sym >= XK_KP_0 && sym <= XK_KP_9);
    if (sym >= XK_KP_0 && sym <= XK_KP_9) text[0] = char('0' + (sym - XK_KP_0));
    if (sym >= XK_0 && sym <= XK_9) text[0] = char('0' + (sym - XK_0));
    if (n > 0 || digit) {
        const int slotIndex = current();
        if (sym == XK_Delete || sym == XK_KP_Delete) {
            weavePanelDeleteKey();
            return;
        }
        // Return blinks the colour and keeps the slot's weft letter (as the
        // zoom keys do): showing a colour must not erase the letter.
        if (sym == XK_Return || sym == XK_KP_Enter) {
            if (designImage.imageType == 1) {
                if (slotIndex % kAssignmentPage == designImage.designColorCount)
                    beep();
                else
                    blinkColor(slotIndex % kAssignmentPage);
            }
            return;
        }
        // Mend: Tab and Shift-Tab move the keyboard focus and leave the
        // slot's weft letter; cleared as "any other character" they would
        // throw away the letter of every slot the user tabs out of.
        // BackSpace and Escape clear it like any other character.
        if (sym == XK_Tab || sym == XK_ISO_Left_Tab) return;
        weavePanelCharKey(static_cast<unsigned char>(text[0]), ctrl, alt, sym == XK_KP_Add, sym == XK_KP_Subtract);
        // A digit gives the cell a basic weave (or, with Ctrl or Alt, a
        // generated one): the Weave menu follows.
        if (digit) showSelectedBasicWeave();
        return;
    }
    const bool toneCurve = w && w != panel();
    int arrow = -1;
    switch (sym) {
    case XK_Left: arrow = 0; break;
    case XK_Right: arrow = 1; break;
    case XK_Up: arrow = 2; break;
    case XK_Down: arrow = 3; break;
    default: return;
    }
    if (toneCurve) {
        static const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        const int step = state & ShiftMask ? 10 : 1;
        moveTonePoint(dx[arrow] * step, dy[arrow] * step);
        return;
    }
    weavePanelArrowKey(arrow);
}

// ---- tooltip ----------------------------------------------------------------------------

void trackPanelPointer(Widget, XtPointer, XEvent *event, Boolean *) {
    auto hide = [] {
        if (panelTipShell) XtPopdown(panelTipShell);
    };
    if (event->type == LeaveNotify) {
        hide();
        leavePanel();
        return;
    }
    int x = 0, y = 0;
    if (event->type == MotionNotify) {
        x = event->xmotion.x, y = event->xmotion.y;
        pointerRootX = event->xmotion.x_root, pointerRootY = event->xmotion.y_root;
    } else if (event->type == ButtonPress) {
        x = event->xbutton.x, y = event->xbutton.y;
        pointerRootX = event->xbutton.x_root, pointerRootY = event->xbutton.y_root;
    } else {
        return;
    }
    if (trackPanelPointerAt(x, y, scrollX(), scrollY())) hide();
}

void showPanelTooltip(XtPointer, XtIntervalId *) {
    if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 1000, showPanelTooltip, nullptr);
    const int action = weavePanelTooltipTick();
    if (action < 0 && panelTipShell) XtPopdown(panelTipShell);
    if (action <= 0 || !topLevel) return;
    if (!panelTipShell) {
        panelTipShell = XtVaCreatePopupShell("weavePanelTip", overrideShellWidgetClass, topLevel, XmNborderWidth, 1, nullptr);
        panelTipLabel = XtVaCreateManagedWidget("weavePanelTipLabel", xmLabelWidgetClass, panelTipShell, XmNalignment,
                                           XmALIGNMENT_BEGINNING, XmNmarginWidth, 6, XmNmarginHeight, 6, nullptr);
    }
    const std::string text = weavePanelTooltipText(weavePanelView.hoverCell);
    XmString s = XmStringCreateLtoR(const_cast<char *>(text.c_str()), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
    XtVaSetValues(panelTipLabel, XmNlabelString, s, nullptr);
    XmStringFree(s);
    // The shell takes the size the label wants for the new text (its
    // margins give the 6 pixels each way).
    XtWidgetGeometry wanted{};
    XtQueryGeometry(panelTipLabel, nullptr, &wanted);
    Dimension tw = wanted.width, th = wanted.height;
    if (!tw || !th) XtVaGetValues(panelTipLabel, XmNwidth, &tw, XmNheight, &th, nullptr);
    int x = 0, y = 0;
    placeWeavePanelTooltip(pointerRootX, pointerRootY, tw, th, displayGlobals.screenWidth, displayGlobals.screenHeight,
                           &x, &y);
    XtVaSetValues(panelTipShell, XmNx, x, XmNy, y, XmNwidth, tw, XmNheight, th, nullptr);
    XtVaSetValues(panelTipLabel, XmNwidth, tw, XmNheight, th, nullptr);
    XtPopup(panelTipShell, XtGrabNone);
}

// The names the jacquard window installs.
void weavePanelKey(Widget w, XtPointer c, XEvent *e, Boolean *b) { weavePanelKeyPress(w, c, e, b); }
void weavePanelPress(Widget w, XtPointer c, XEvent *e, Boolean *b) { weavePanelButtonPress(w, c, e, b); }
void weavePanelTooltip(Widget w, XtPointer c, XEvent *e, Boolean *b) { trackPanelPointer(w, c, e, b); }
void weavePanelTooltipTimeout(XtPointer c, XtIntervalId *id) { showPanelTooltip(c, id); }

// ---- basic-weave menus ---------------------------------------------------------------

namespace {
// What the jacquard window's Weave menu reads for a colour without a weave,
// and for one whose weave is none of the menu's and has no name.
constexpr int kMessageNoWeave = 1345, kMessageOtherWeave = 1346;

struct BasicWeaveMenu {
    Widget entries[20] = {};
    int count = 0;
};
BasicWeaveMenu basicWeaveMenus[3];

void labelEntry(Widget w, int n) {
    setLabelText(w, basicWeaveName(n));
    if (n <= 9) {
        char digit[2] = {char('0' + n), 0};
        XmString s = XmStringCreateLocalized(digit);
        XtVaSetValues(w, XmNacceleratorText, s, nullptr);
        XmStringFree(s);
    }
}
int entryIndexWeavePanel(Widget w) {
    for (const BasicWeaveMenu &m : basicWeaveMenus)
        for (int i = 0; i < m.count; ++i)
            if (m.entries[i] == w) return i;
    return -1;
}
}  // namespace

// The Weave menu of the jacquard window shows the entry whose basic weave the
// selected colour holds. Mended: a colour with another weave, or none, left
// the last entry shown, as though the colour had that weave; the button now
// reads the weave's name, or that the colour has none. The option button
// keeps its width (that of the widest entry) whatever it reads.
void showSelectedBasicWeave() {
    const BasicWeaveMenu &m = basicWeaveMenus[0];
    if (m.count == 0 || !slot(kSlotJacquardWindow)) return;
    Widget option = XtNameToWidget(slot(kSlotJacquardWindow), "*jacquardBasicWeave");
    Widget button = option ? XmOptionButtonGadget(option) : nullptr;
    if (!option || !button) return;
    XtVaSetValues(button, XmNrecomputeSize, False, nullptr);
    const WeaveEntry &selected = jacquardAssignment.weaveEntries[weaveMenuSlot()];
    if (!selected.matrix.bits || (weavePanelView.wholeColorSelected && weavePanelPages() > 1)) {
        setLabelText(button, message(kMessageNoWeave));
        return;
    }
    for (int i = 0; i < m.count; ++i) {
        WeaveEntry basic;
        makeBasicWeave(&basic.matrix, i);
        if (!equalWeaveEntries(&selected, &basic, 0)) continue;
        Widget shown = nullptr;
        XtVaGetValues(option, XmNmenuHistory, &shown, nullptr);
        if (shown != m.entries[i]) XtVaSetValues(option, XmNmenuHistory, m.entries[i], nullptr);
        // The history may have named this entry while the button read
        // another text.
        setLabelText(button, basicWeaveName(i));
        return;
    }
    setLabelText(button, selected.name && *selected.name ? selected.name : message(kMessageOtherWeave));
}

void loadDefaultWeaveCB(Widget w, XtPointer client, XtPointer) {
    const int n = numberWeavePanel(client);
    switch (n) {
    case 0: case 2: case 4: {
        BasicWeaveMenu &m = basicWeaveMenus[n / 2];
        if (!w || m.count >= 20) return;
        m.entries[m.count] = w;
        labelEntry(w, m.count);
        ++m.count;
        return;
    }
    case 1: case 3: case 5: {
        const int index = entryIndexWeavePanel(w);
        if (index < 0) return;
        if (n == 1) {
            setBasicWeaveOfColor(index);
            // The menu shows what the colour now has (a refused choice
            // leaves the colour's own weave shown, not the entry chosen).
            showSelectedBasicWeave();
        }
        else if (n == 3) setBasicWeave(index);
        else setLayerBasicWeave(index);
        return;
    }
    case 10:
        for (BasicWeaveMenu &m : basicWeaveMenus)
            for (int i = 0; i < m.count && i < 20; ++i) labelEntry(m.entries[i], i);
        return;
    default: return;
    }
}
