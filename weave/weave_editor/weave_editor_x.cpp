#include "weave_editor/weave_editor_x.h"
#include "weave_editor/grouping_ops.h"
#include "weave_editor/layer_cells.h"

#include <Xm/DrawingA.h>
#include <Xm/MessageB.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "jacquard/loom_layout.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/wheel.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/option_toggles.h"
#include "shell/quillo.h"
#include "shell/settings.h"
#include "shell/setupkeys.h"
#include "shell/services_calls.h"
#include "shell/shell_names.h"
#include "shell/spinentries.h"
#include "shell/spintable.h"
#include "shell/unitfields.h"
#include "fabric/fabric_state.h"
#include "simulation/view/fabric_view_x.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_mouse.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops_x.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

void installNumericTextUi();
void installFloatViewUi();
void installLevelSelectorUi();

int pendingRegionMode = 0;
int numericWeaveAlign = 0;

namespace {


// Values behind the editor's fields that the weave operations read.
static_assert(kWeaveOpFieldCount == kSpinEntryCount + 1);
int (&fieldValues)[kSpinEntryCount + 1] = weaveOpFields;
unsigned char (&byteFields)[4] = weaveOpByteFields;  // spin entries 142, 143, 173, 174

constexpr int kInsertWindow = 22;
constexpr int kLoomDialogMaxEnds = 0x1fffa;
// The cross-section strips: the horizontal one under the drawing area takes
// the depth along the picks, the one at its right the depth along the ends.
constexpr int kWeftSectionStripSlot = 81;
constexpr int kWarpSectionStripSlot = 82;  // the insert window: its band shows over the weave
constexpr int kSmallCell = 5;      // cells of this size or less have no grid, numbers or letters

Widget area() { return slot(kSlotWeaveArea); }
bool areaShown() {
    Widget a = area();
    return a && XtIsRealized(a) && windowMapped[kWeaveEditorMappedFlag];
}

// The drawing area's scroll bars: the two bars among its siblings.
void scrollBars(Widget *h, Widget *v) {
    *h = *v = nullptr;
    Widget a = area();
    if (!a) return;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(XtParent(a), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) {
        if (!XmIsScrollBar(kids[i])) continue;
        unsigned char o = XmHORIZONTAL;
        XtVaGetValues(kids[i], XmNorientation, &o, nullptr);
        (o == XmHORIZONTAL ? *h : *v) = kids[i];
    }
}

int barValue(Widget bar) {
    int v = 0;
    if (bar) XtVaGetValues(bar, XmNvalue, &v, nullptr);
    return v;
}

void areaSize(int *w, int *h) {
    Dimension dw = 0, dh = 0;
    if (area()) XtVaGetValues(area(), XmNwidth, &dw, XmNheight, &dh, nullptr);
    *w = dw;
    *h = dh;
}

void setBar(Widget bar, const ScrollBarSetting &s) {
    if (!bar) return;
    XtVaSetValues(bar, XmNvalue, 0, XmNsliderSize, 1, nullptr);
    XtVaSetValues(bar, XmNmaximum, s.maximum, XmNminimum, 0, nullptr);
    XtVaSetValues(bar, XmNsliderSize, s.slider, XmNvalue, s.value, XmNincrement, s.increment, XmNpageIncrement,
                  s.pageIncrement, nullptr);
}

void recomputeScrollBars() {
    Widget h, v;
    scrollBars(&h, &v);
    int w, ht;
    areaSize(&w, &ht);
    setBar(h, weaveScrollSetting(w, cellWidth, weaveHorizontalContent(), barValue(h)));
    setBar(v, weaveScrollSetting(ht, cellHeight, weaveVerticalContent(), barValue(v)));
}

// The view's colours from the colour tables.
void refreshPixels() {
    const int bytes = offscreenImage.image ? offscreenImage.image->bits_per_pixel / 8 : 4;
    setDefaultWeavePixels(&weavePixels, bytes);
    weavePixels.white = uint32_t(displayGlobals.whitePixel);
    weavePixels.black = uint32_t(displayGlobals.blackPixel);
    weavePixels.background = interfaceColors[kWeaveBackground].pixel;
    weavePixels.grid1 = interfaceColors[kWeaveGrid1].pixel;
    weavePixels.grid2 = interfaceColors[kWeaveGrid2].pixel;
    if (ThreadColorTable)
        for (int i = 0; i < 50; ++i) weavePixels.thread[i] = ThreadColorTable[i].pixel;
    for (int i = 0; i < 9; ++i) weavePixels.level[i] = levelColors[i].pixel;
    struct {
        uint32_t *pixel;
        int r, g, b;
    } fixed[] = {{&weavePixels.grey, 128, 128, 128},       {&weavePixels.lightGrey, 230, 230, 230},
                 {&weavePixels.red, 255, 0, 0},            {&weavePixels.floatOnSet, 192, 0, 0},
                 {&weavePixels.floatOnClear, 255, 64, 255}, {&weavePixels.blue, 0, 0, 255},
                 {&weavePixels.yellow, 255, 255, 0},       {&weavePixels.lightYellow, 255, 255, 128},
                 {&weavePixels.green, 0, 255, 0},          {&weavePixels.magenta, 255, 0, 255}};
    for (auto &f : fixed) *f.pixel = uint32_t(pixelOfRgb(f.r, f.g, f.b));
}

void drawWeaveNumbers(int c0, int r0, int W, int H);
void drawYarnLetters(int c0, int r0, int W, int H);
void drawEmptyDentMarks(int c0, int r0, int W, int H);
void drawRepeatTriangles(int c0, int r0, int W, int H);
void drawWeaveBand(int c0, int r0, int W, int H);
bool clipToWindow(const CellRect &q, XRectangle *out);
int xftTextWidth(const char *text);

// Paints a window rectangle: composed in the shared image strip by strip and
// shown with putSharedImage. Nothing is drawn without the image.
void paintRect(int x, int y, int w, int h) {
    Widget a = area();
    XImage *img = offscreenImage.image;
    if (!a || !XtIsRealized(a) || !img) return;
    const int bpp = img->bits_per_pixel;
    if (bpp != 16 && bpp != 32) return;
    int W, H;
    areaSize(&W, &H);
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(W, x + w), y1 = std::min(H, y + h);
    if (x0 >= x1 || y0 >= y1) return;
    refreshPixels();
    Widget hb, vb;
    scrollBars(&hb, &vb);
    const int c0 = barValue(hb), r0 = barValue(vb);
    const int stripH = std::min(kOffscreenHeight, img->height), stripW = img->width;
    // The cells as last painted, so that a selection drag can leave the
    // picture's background and decorations as they were; without one (a new
    // size) the drag starts from the background.
    static std::vector<uint8_t> frame;
    static int frameW = 0, frameH = 0, frameBpp = 0;
    const int pixelBytes = bpp / 8;
    if (frameW != W || frameH != H || frameBpp != pixelBytes) {
        frame.assign(size_t(W) * size_t(H) * size_t(pixelBytes), 0);
        frameW = W, frameH = H, frameBpp = pixelBytes;
        if (selectionDragActive) frameBpp = 0;  // nothing kept yet
    }
    const bool keepPicture = selectionDragActive && !autoScrolled;
    for (int sy = y0; sy < y1; sy += stripH)
        for (int sx = x0; sx < x1; sx += stripW) {
            const int cw = std::min(stripW, x1 - sx), ch = std::min(stripH, y1 - sy);
            WeaveCanvas cv{reinterpret_cast<uint8_t *>(img->data), img->bytes_per_line, pixelBytes, sx, sy, cw, ch};
            const size_t rowBytes = size_t(cw) * size_t(pixelBytes);
            auto frameRow = [&](int y) {
                return frame.data() + (size_t(y) * size_t(W) + size_t(sx)) * size_t(pixelBytes);
            };
            auto imageRow = [&](int y) {
                return reinterpret_cast<uint8_t *>(img->data) + size_t(y) * size_t(img->bytes_per_line);
            };
            if (selectionDragActive) {
                if (frameBpp == pixelBytes)
                    for (int y = 0; y < ch; ++y) std::memcpy(imageRow(y), frameRow(sy + y), rowBytes);
                else
                    cv.fill(sx, sy, cw, ch, weavePixels.background);
            }
            paintWeaveView(cv, c0, r0, W, H);
            if (frameBpp == pixelBytes)
                for (int y = 0; y < ch; ++y) std::memcpy(frameRow(sy + y), imageRow(y), rowBytes);
            putSharedImage(XtWindow(a), 0, 0, sx, sy, unsigned(cw), unsigned(ch));
        }
    // The repeat triangles wait for the end of a selection drag.
    if (!keepPicture) drawRepeatTriangles(c0, r0, W, H);
    drawEmptyDentMarks(c0, r0, W, H);
    // The selection frames first: the number boxes stay readable over them.
    drawWeaveSelection(c0, r0, H);
    drawWeaveNumbers(c0, r0, W, H);
    drawYarnLetters(c0, r0, W, H);
    // With the letters on, cells of 5 pixels or less end the picture there.
    if (!(weaveYarnLetters && cellWidth <= kSmallCell && cellHeight <= kSmallCell)) drawWeaveBand(c0, r0, W, H);
    // The shaft highlight last, over the marks, frames, numbers, letters and
    // the band.
    const std::vector<CellRect> highlight = weaveShaftHighlightRects(c0, r0, W, H);
    if (!highlight.empty()) {
        Display *dpy = XtDisplay(a);
        static GC gc = nullptr;
        if (!gc) gc = XCreateGC(dpy, XtWindow(a), 0, nullptr);
        XSetForeground(dpy, gc, weavePixels.red);
        std::vector<XRectangle> rects;
        for (const CellRect &q : highlight) {
            if (q.x + q.width <= 0 || q.y + q.height <= 0 || q.x >= W || q.y >= H) continue;
            const int64_t x = std::max<int64_t>(0, q.x), y = std::max<int64_t>(0, q.y);
            const int64_t w = std::min<int64_t>(W, q.x + q.width) - x, h = std::min<int64_t>(H, q.y + q.height) - y;
            rects.push_back({short(x), short(y), (unsigned short)w, (unsigned short)h});
        }
        if (!rects.empty()) XFillRectangles(dpy, XtWindow(a), gc, rects.data(), int(rects.size()));
    }
}

// The band of threads of the insert window while it is mapped: magenta, or
// green where its repeat joins its neighbours.
void drawWeaveBand(int c0, int r0, int W, int H) {
    Widget a = area();
    if (!a || !windowMapped[kInsertWindow]) return;
    const WeaveBand band = weaveBandMarks(c0, r0, W, H);
    // Modes 1 and 2: the band window's label beside the repeat factor tells
    // how many threads the band becomes.
    if (band.labelValue >= 0)
        if (Widget label = slot(381)) {
            char text[32];
            std::snprintf(text, sizeof text, " = %d", band.labelValue);
            setLabelText(label, text);
        }
    Display *dpy = XtDisplay(a);
    static GC gc = nullptr;
    if (!gc) gc = XCreateGC(dpy, XtWindow(a), 0, nullptr);
    XSetForeground(dpy, gc, band.green ? weavePixels.green : weavePixels.magenta);
    for (const WeaveBandLine &l : band.lines) {
        XRectangle r;
        if (clipToWindow({l.x, l.y, l.width, l.height}, &r))
            XFillRectangle(dpy, XtWindow(a), gc, r.x, r.y, r.width, r.height);
    }
}

// Red triangles at the ends of the repeats.
void drawRepeatTriangles(int c0, int r0, int W, int H) {
    Widget a = area();
    if (!a) return;
    Display *dpy = XtDisplay(a);
    static GC red = nullptr;
    if (!red) red = XCreateGC(dpy, XtWindow(a), 0, nullptr);
    XSetForeground(dpy, red, weavePixels.red);
    for (const WeaveTriangleMark &t : weaveRepeatTriangles(c0, r0, H)) {
        if (t.x < -cellWidth || t.x > W + cellWidth || t.y < -cellHeight || t.y > H + cellHeight) continue;
        int pts[6];
        weaveTrianglePoints(int(t.x), int(t.y), t.orientation, 0, pts);
        XPoint xp[3] = {{short(pts[0]), short(pts[1])}, {short(pts[2]), short(pts[3])}, {short(pts[4]), short(pts[5])}};
        XFillPolygon(dpy, XtWindow(a), red, xp, 3, Convex, CoordModeOrigin);
    }
}

// Empty dents: a green triangle on top of the weave at the dent's edge and
// the number of empty dents in a green box in the mark row.
void drawEmptyDentMarks(int c0, int r0, int W, int H) {
    Widget a = area();
    if (!a) return;
    const std::vector<WeaveEmptyDentMark> marks = weaveEmptyDentMarks(c0, r0, W, H);
    if (marks.empty()) return;
    Display *dpy = XtDisplay(a);
    static GC green = nullptr;
    if (!green) green = XCreateGC(dpy, XtWindow(a), 0, nullptr);
    XSetForeground(dpy, green, weavePixels.green);
    XftDraw *draw = normalXftFont ? weaveXftDrawFor(XtWindow(a)) : nullptr;
    for (const WeaveEmptyDentMark &m : marks) {
        if (m.edgeX < -cellWidth || m.edgeX > W + cellWidth) continue;
        int pts[6];
        weaveTrianglePoints(int(m.edgeX), int(std::clamp<int64_t>(m.weaveTop, -SHRT_MAX, SHRT_MAX)), 1, 1, pts);
        XPoint xp[3] = {{short(pts[0]), short(pts[1])}, {short(pts[2]), short(pts[3])}, {short(pts[4]), short(pts[5])}};
        XFillPolygon(dpy, XtWindow(a), green, xp, 3, Convex, CoordModeOrigin);
        if (!draw) continue;
        char text[16];
        snprintf(text, sizeof text, " %d ", m.count);
        const int w = xftTextWidth(text), ascent = normalXftFont->ascent, descent = normalXftFont->descent;
        const int64_t x = m.edgeX - w / 2, top = m.boxCentreY - (ascent + descent) / 2;
        if (top > H || top + ascent + descent < 0) continue;
        XFillRectangle(dpy, XtWindow(a), green, int(x), int(top), unsigned(w), unsigned(ascent + descent));
        XftDrawStringUtf8(draw, &xftColours[kXftBlack], normalXftFont, int(x), int(top + ascent),
                          reinterpret_cast<const FcChar8 *>(text), int(strlen(text)));
    }
}

// The colour letters over the strips, centred in their cells.
void drawYarnLetters(int c0, int r0, int W, int H) {
    Widget a = area();
    if (!weaveYarnLetters || !normalXftFont || !a) return;
    XftDraw *draw = weaveXftDrawFor(XtWindow(a));
    const int ascent = normalXftFont->ascent, descent = normalXftFont->descent;
    for (const WeaveYarnLetter &l : weaveYarnLetterCells(c0, r0, W, H, ascent + descent - 2)) {
        const char text[2] = {l.letter, 0};
        const int64_t x = l.centreX - xftTextWidth(text) / 2, baseline = l.centreY + (ascent - descent) / 2;
        if (x < -cellWidth || x > W || baseline < 0 || baseline - ascent > H) continue;
        XftDrawStringUtf8(draw, &xftColours[l.black ? kXftBlack : kXftWhite], normalXftFont, int(x), int(baseline),
                          reinterpret_cast<const FcChar8 *>(text), 1);
    }
}

int xftTextWidth(const char *text) {
    if (!normalXftFont) return 0;
    XGlyphInfo g;
    XftTextExtentsUtf8(displayGlobals.display, normalXftFont, reinterpret_cast<const FcChar8 *>(text), int(strlen(text)), &g);
    return g.xOff;
}

// End and pick numbers over the copied picture: " %d " on a white box, light
// yellow where pushed inside the window.
void drawWeaveNumbers(int c0, int r0, int W, int H) {
    Widget a = area();
    if (!weaveGridNumbers || !normalXftFont || !a) return;
    Display *dpy = XtDisplay(a);
    XftDraw *draw = weaveXftDrawFor(XtWindow(a));
    static GC box = nullptr;
    if (!box) box = XCreateGC(dpy, XtWindow(a), 0, nullptr);
    const int ascent = normalXftFont->ascent, descent = normalXftFont->descent;
    for (const WeaveNumberLabel &l : weaveNumberLabels(c0, r0, W, H, ascent, descent, xftTextWidth)) {
        char text[16];
        snprintf(text, sizeof text, " %d ", l.value);
        const int w = xftTextWidth(text);
        const int64_t x = l.end ? l.anchorX - w : l.anchorX;
        if (x + w < 0 || x > W || l.baseline + descent < 0 || l.baseline - ascent > H) continue;
        XSetForeground(dpy, box, l.pushed ? weavePixels.lightYellow : weavePixels.white);
        XFillRectangle(dpy, XtWindow(a), box, int(x), int(l.baseline - ascent), unsigned(w), unsigned(ascent + descent));
        XftDrawStringUtf8(draw, &xftColours[kXftBlack], normalXftFont, int(x), int(l.baseline),
                          reinterpret_cast<const FcChar8 *>(text), int(strlen(text)));
    }
}

void repaintWindow() {
    if (!areaShown()) return;
    int W, H;
    areaSize(&W, &H);
    paintRect(0, 0, W, H);
    if (windowMapped[kDoubleLayoutWindow])
        if (Widget d = slot(kDoubleLayoutAreaSlot)) exposeDoubleCB(d, const_cast<char *>("1"), nullptr);
    if (Widget t = slot(kSlotYarnLettersToggle)) XtSetSensitive(t, cellWidth > 5 && cellHeight > 5);
}

void showUndoButtons(bool undo, bool redo) {
    // The main window's Edit > Undo and Redo entries follow the buttons.
    if (topLevel) {
        if (Widget u = XtNameToWidget(topLevel, "*editUndo")) XtSetSensitive(u, undo ? True : False);
        if (Widget r = XtNameToWidget(topLevel, "*editRedo")) XtSetSensitive(r, redo ? True : False);
    }
    Widget a = area();
    if (!a) return;
    Widget shell = a;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (!shell) return;
    if (Widget u = XtNameToWidget(shell, "*weaveUndo")) XtSetSensitive(u, undo ? True : False);
    if (Widget r = XtNameToWidget(shell, "*weaveRedo")) XtSetSensitive(r, redo ? True : False);
}

// The weave comment field of the weave info window.
void showWeaveComment(const std::string &comment) {
    Widget f = topLevel ? XtNameToWidget(topLevel, "*weaveComment") : nullptr;
    if (!f) return;
    char *shown = XmTextFieldGetString(f);
    const bool same = shown && comment == shown;
    XtFree(shown);
    if (!same) XmTextFieldSetString(f, const_cast<char *>(comment.c_str()));
}

void showSelectionControl(int state) {
    if (Widget s = slot(kSlotSelectionControl)) XtSetSensitive(s, state ? True : False);
}

// The operations on a shown selection, sensitive while one is shown: crop to
// it, delete its ends, delete its picks, find its pattern, mark and replace
// the blocks similar to it (each needs a selection and only rings the bell
// without one). Repeating the block over the second rectangle only in state
// 1, the state the selection's number fields and Select all set: the block it
// repeats is the one those fields give. (Our choice of the editor's tools.)
const char *const kSelectionTools[] = {"*weaveOp82", "*weaveOp191", "*weaveOp192",
                                       "*weaveOp115", "*weaveOp182", "*weaveOp183"};
constexpr const char *kFieldSelectionTool = "*weaveOp76";

// The edit cursor of the drawing area, a thin cross over the cell (our
// choice of glyph): black on white while drawing, the marker colour on black
// while a selection is shown. Made from a bitmap, so that the colours hold
// under a cursor theme (a themed font cursor keeps its own). Defined on the
// area once it has a window.
Cursor editCursor = 0;
bool editCursorDefined = false;

Cursor makeEditCursor(Display *dpy) {
    unsigned char shape[32] = {}, mask[32] = {};
    auto set = [](unsigned char *b, int x, int y) {
        if (x >= 0 && x < 16 && y >= 0 && y < 16) b[2 * y + x / 8] |= uint8_t(1 << (x % 8));
    };
    for (int i = 0; i < 15; ++i) {
        if (i < 6 || i > 8) set(shape, i, 7), set(shape, 7, i);  // the arms, open over the cell
        for (int d = -1; d <= 1; ++d) set(mask, i, 7 + d), set(mask, 7 + d, i);
    }
    const Window root = DefaultRootWindow(dpy);
    Pixmap s = XCreateBitmapFromData(dpy, root, reinterpret_cast<char *>(shape), 16, 16);
    Pixmap m = XCreateBitmapFromData(dpy, root, reinterpret_cast<char *>(mask), 16, 16);
    XColor fg{}, bg{};
    bg.red = bg.green = bg.blue = 0xffff;
    const Cursor c = XCreatePixmapCursor(dpy, s, m, &fg, &bg, 7, 7);
    XFreePixmap(dpy, s);
    XFreePixmap(dpy, m);
    return c;
}

void colourEditCursor(int state) {
    Widget a = area();
    if (!a || !XtIsRealized(a)) return;
    Display *dpy = XtDisplay(a);
    if (!editCursor) editCursor = makeEditCursor(dpy);
    XColor fg{}, bg{};
    if (state == 0) {
        bg.red = bg.green = bg.blue = 0xffff;
    } else {
        // The marker colour; red, the colour its painters leave it at, while
        // nothing has given it one yet (black would vanish on black).
        const bool unset = !markerColor.screenR && !markerColor.screenG && !markerColor.screenB;
        fg.red = uint16_t((unset ? 255 : markerColor.screenR) * 257);
        fg.green = uint16_t(markerColor.screenG * 257);
        fg.blue = uint16_t(markerColor.screenB * 257);
    }
    XRecolorCursor(dpy, editCursor, &fg, &bg);
    if (windowMapped[kWeaveEditorMappedFlag] || !editCursorDefined) {
        XDefineCursor(dpy, XtWindow(a), editCursor);
        editCursorDefined = true;
    }
}

void showEditState(int state) {
    for (const char *name : kSelectionTools)
        if (Widget w = topLevel ? XtNameToWidget(topLevel, name) : nullptr) XtSetSensitive(w, state != 0);
    if (Widget w = topLevel ? XtNameToWidget(topLevel, kFieldSelectionTool) : nullptr) XtSetSensitive(w, state == 1);
    colourEditCursor(state);
}

void showDobbyToggle(int on) {
    if (Widget t = slot(kSlotDobbyToggle)) setToggleState(t, on);
}

void showShaftsWanted(int value, int minimum, int maximum) {
    setSpinEntryRange(32, minimum, maximum);
    shaftsWanted = value;
    setSpinEntryInt(32, &shaftsWanted);
}

// The window's share of the weave change step.
void showWeaveChange(int mode) {
    WeaveDraftState &st = weaveState;
    for (int n : {2, 3, 9, 10, 8}) setSpinEntryInt(n, n == 2 ? &st.ends : n == 3 ? &st.picks : n == 8 ? &st.shafts
                                                   : n == 9 ? &st.warpLayers : &st.weftLayers);
    // The double-weave layout follows while its area has a window.
    if (Widget d = slot(kDoubleLayoutAreaSlot); d && XtIsRealized(d)) exposeDoubleCB(d, const_cast<char *>("2"), nullptr);
    // The cross-section strips take the depth of their layers.
    if (showWeaveRulerStrips) {
        const WeaveCrossSectionExtents x = weaveCrossSectionExtents();
        if (Widget w = slot(kWeftSectionStripSlot)) XtVaSetValues(w, XmNheight, Dimension(x.weftHeight), nullptr);
        if (Widget w = slot(kWarpSectionStripSlot)) XtVaSetValues(w, XmNwidth, Dimension(x.warpWidth), nullptr);
    }
    recomputeScrollBars();
    redrawWeaveEditor();
    guessImageCB(nullptr, const_cast<char *>("3"), nullptr);
    // The selection's source and destination fields: "3" in draft view, else "4".
    char code[2] = {st.draftVisible ? '3' : '4', 0};
    selectSrcCB(nullptr, code, nullptr);
    copyDstCB(nullptr, code, nullptr);
    // The weave info window's width: 10 pixels an end below 100 ends, else one,
    // never more than X takes.
    if (Widget info = slot(143)) {
        const int width = st.ends < 100 ? st.ends * 10 : st.ends;
        XtVaSetValues(info, XmNwidth, Dimension(std::clamp(width, 1, SHRT_MAX)), nullptr);
    }
    if (Widget w = slot(445)) XtSetSensitive(w, st.dobbyWeave && st.draftVisible);
    for (int s : {467, 468})
        if (Widget w = slot(s)) XtSetSensitive(w, st.draftVisible ? True : False);
    const WeaveChangeSensitivity sens = weaveChangeSensitivity();
    const std::pair<int, bool> sensitivities[] = {{140, sens.designImage},       {583, sens.warpPatternMisfit},
                                                  {653, sens.warpPatternMisfit}, {584, sens.weftPatternMisfit},
                                                  {654, sens.weftPatternMisfit}};
    for (const auto &[s, on] : sensitivities)
        if (Widget w = slot(s)) XtSetSensitive(w, on ? True : False);
    // The loom-layout control while the ends fill the layout's hooks.
    if (Widget w = slot(531); w && mode == 0)
        XtSetSensitive(w, isLayoutBoundaryHook(st.ends, loomLayout.hooks, loomLayout.weftBytes) ? True : False);
    // The loom dialog's end count follows the ends while its field is active.
    if (loomDialogEndField.active) {
        loomDialogEndField.endCount = std::clamp(st.ends, 0, kLoomDialogMaxEnds);
        setSpinEntryInt(33, &loomDialogEndField.endCount);
    }
}

// The cross-section strips, the numeric weave text and the numeric weave
// editor follow a repaint of the editor.
void redrawCompanions() {
    if (showWeaveRulerStrips) redrawCrossSections(weaveFirstColumn(), weaveFirstRow());
    if (windowMapped[kNumericTextWindow]) writeNumericWeaveText();
    if (windowMapped[kNumericWeaveWindow]) runWeaveOperation(nullptr, "125");
}

void cellSizeChosen(Widget w, XtPointer client, XtPointer) {
    if (!XmToggleButtonGetState(w)) return;
    const int size = int(reinterpret_cast<intptr_t>(client));
    if (cellWidth == size && cellHeight == size) return;
    cellWidth = cellHeight = size;
    setSetupInt(SK_MESH_PIX, size);
    setSpinEntryInt(4, &cellWidth);
    setSpinEntryInt(5, &cellHeight);
    recomputeScrollBars();
    redrawWeaveEditor();
}

void takeFocus(Widget w, XtPointer, XEvent *, Boolean *) { XmProcessTraversal(w, XmTRAVERSE_CURRENT); }

void editorMapped(Widget, XtPointer, XtPointer) {
    if (Widget a = area()) {
        XmProcessTraversal(a, XmTRAVERSE_CURRENT);
        recomputeScrollBars();
    }
}

// The editor's display toggles: slot, setting, shown inverted.
const struct {
    int slotNumber;
    SetupKey key;
    bool inverted;
} kEditorToggles[] = {
    {kSlotLeftTieupToggle, SK_LEFT_TIEUP, true},          {kSlotMirrorCardToggle, SK_MIRROR_CARD, false},
    {kSlotRegulatorToggle, SK_WEAVE_REGULATOR_WEAVE, false}, {kSlotThirdGridToggle, SK_WEAVE_THIRD_GRID, false},
    {kSlotGridNumbersToggle, SK_WEAVE_GRID_NUMBERS, false}, {kSlotYarnLettersToggle, SK_WEAVE_YARN_LETTERS, false},
    {963, SK_DOUBLE_LAYOUT_INTERACTIVE, false},  // the double-weave layout's "Interactive"
};

// The slots whose key presses and releases go to the shortcut handler.
const int kShortcutSlots[] = {156, 1,   2,   3,   152, 151, 143, 39,  136, 62,  135, 283, 265, 275,
                              176, 284, 635, 173, 158, 159, 160, 941, 110, 781, 800, 940, 911, 917,
                              63,  784};

void addHandler(int s, EventMask mask, XtEventHandler h) {
    if (Widget w = slot(s)) XtAddEventHandler(w, mask, False, h, nullptr);
}

// Text fields keep their typing: only keys without a character (the function
// keys and the keypad's / and *) go on to the shortcuts.
void forwardFunctionKeys(Widget w, XtPointer client, XEvent *event, Boolean *cont) {
    const KeySym ks = XLookupKeysym(&event->xkey, 0);
    if ((ks >= XK_F1 && ks <= XK_F35) || ks == XK_KP_Divide || ks == XK_KP_Multiply)
        handleShortcutKey(w, client, event, cont);
}

// The shortcut handler on every widget of a window (the listed slots have it
// already), so that a key reaches it wherever the keyboard focus is.
void attachShortcutsBelow(Widget w, std::set<Widget> &done) {
    if (!w || !XtIsWidget(w)) return;
    if (done.insert(w).second) {
        const bool text = XmIsText(w) || XmIsTextField(w);
        XtAddEventHandler(w, KeyPressMask | KeyReleaseMask, False, text ? forwardFunctionKeys : handleShortcutKey,
                          nullptr);
    }
    if (!XtIsComposite(w)) return;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) attachShortcutsBelow(kids[i], done);
}

// A block of the data model that cannot be allocated stops the start: the
// error dialog shows message 41 and its OK ends the program.
void stopForMemory() {
    Widget err = slot(kSlotErrorDialog);
    if (!err) exit(1);
    if (Widget ok = XmMessageBoxGetChild(err, XmDIALOG_OK_BUTTON))
        XtAddCallback(ok, XmNactivateCallback, deleteWindowCB, const_cast<char *>("1"));
    showMessageBox(err, message(41));
}

}  // namespace

int weaveTextWidth(const char *text) { return xftTextWidth(text); }

// ---- scrolling ----------------------------------------------------------------------
void setWeaveEditorScroll(int x, int y) {
    Widget bars[2];
    scrollBars(&bars[0], &bars[1]);
    const int want[2] = {x, y};
    for (int i = 0; i < 2; ++i) {
        if (!bars[i]) continue;
        int maximum = 0, slider = 0;
        XtVaGetValues(bars[i], XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
        XtVaSetValues(bars[i], XmNvalue, std::clamp(want[i], 0, std::max(0, maximum - slider)), nullptr);
    }
}

// The arrow and page keys: half a page per step on the editor's drawing area,
// when it has the focus (another window's keys leave the editor where it is).
void scrollWeaveView(Widget focus, int dx, int dy) {
    if (!focus || focus != slot(156)) return;
    Widget bars[2];
    scrollBars(&bars[0], &bars[1]);
    const int d[2] = {dx, dy};
    int values[2] = {0, 0};
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        if (!bars[i]) continue;
        int value = 0, maximum = 0, slider = 0;
        XtVaGetValues(bars[i], XmNvalue, &value, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
        values[i] = std::clamp(value + d[i] * slider / 2, 0, std::max(0, maximum - slider));
        changed = changed || values[i] != value;
    }
    if (!changed) return;
    for (int i = 0; i < 2; ++i)
        if (bars[i]) XtVaSetValues(bars[i], XmNvalue, values[i], nullptr);
    if (windowMapped[kWeaveEditorMappedFlag]) redrawWeaveEditor();
}

// ---- the spin entries of the set-up, as data ----------------------------------
const WeaveSpinBinding *weaveSpinBindings(int *count) {
    WeaveDraftState &st = weaveState;
    int *f = fieldValues;
    static WeaveSpinBinding table[96];
    int n = 0;
    auto add = [&](int entry, int def, int *v, unsigned char *b = nullptr) { table[n++] = {entry, def, v, b}; };
    add(142, 1, nullptr, &byteFields[0]);
    add(143, 1, nullptr, &byteFields[1]);
    add(173, 0, nullptr, &byteFields[2]);
    add(174, 0, nullptr, &byteFields[3]);
    add(259, kKeepValue, &numericWeaveAlign);
    const int random[][2] = {{147, 80}, {148, 180}, {149, 8}, {150, 8}, {151, 0}, {122, 1}, {123, 10}, {124, 1},
                             {160, 1},  {161, 10},  {162, 1}, {175, 100}, {176, 1}, {183, 1}, {184, 0}, {188, 1},
                             {189, 1},  {177, 1},   {178, 1}, {112, 1}, {113, 1}, {114, 3}, {115, 4}, {201, 2},
                             {24, 14},  {23, 1},    {25, 1},  {192, 1}, {251, 1}, {252, 11}, {216, 4}, {205, 20},
                             {206, 20}, {207, 8},   {208, 2}, {209, 100}};
    for (const auto &r : random) add(r[0], r[1], &f[r[0]]);
    add(4, kKeepValue, &cellWidth);
    add(5, kKeepValue, &cellHeight);
    add(6, kKeepValue, &groupEnds);
    add(7, kKeepValue, &groupPicks);
    for (int e = 39; e <= 50; ++e) add(e, kKeepValue, &f[e]);
    add(110, kKeepValue, &st.pasteOrigin[0]);
    add(111, kKeepValue, &st.pasteOrigin[1]);
    add(32, kKeepValue, &shaftsWanted);
    for (int e : {37, 38, 144, 121, 101, 102, 202, 203}) add(e, kKeepValue, &f[e]);
    add(9, kKeepValue, &st.warpLayers);
    add(10, kKeepValue, &st.weftLayers);
    const struct {
        int entry;
        SetupKey key;
    } settings[] = {{223, SK_RESTART_SERVER_NUM_XML}, {248, SK_COMPRESS_LEVEL_PNG},  {260, SK_COMPRESS_LEVEL_ZLIB},
                    {157, SK_MULTI_PROCESSOR_SUPPORT}, {186, SK_NUM_RECENT_FILES},   {187, SK_DIVIDE_RECENT_FILES_ICON},
                    {116, SK_MULTI_FABRIC_X},          {117, SK_MULTI_FABRIC_Y},     {244, SK_SAVE_SELVEDGE_IN_FABRIC}};
    for (const auto &s : settings) add(s.entry, kKeepValue, &setupValues[s.key].i[0]);
    *count = n;
    return table;
}

// ---- the set-up ---------------------------------------------------------------------
void initWeaveCB(Widget, XtPointer, XtPointer) {
    // 1-2. The data model and the start weave (2 x 2 plain, 2 shafts).
    weaveSettings.undoLevels = std::max(1, setupInt(SK_WEAVE_UNDO_LEVELS));
    weaveSettings.leftTieup = setupInt(SK_LEFT_TIEUP);
    weaveSettings.mirrorCard = setupInt(SK_MIRROR_CARD);
    bool allocated = true;
    try {
        initWeaveDraftState();
    } catch (const std::bad_alloc &) {
        allocated = false;
    }
    if (!allocated || !weaveState.weave.bits || !weaveState.liftingPlan.bits) {
        stopForMemory();
        return;
    }
    buildWeaveCodeMatrices();
    weaveState.dobbyWeave = setupInt(SK_DOBBY_WEAVE) ? 1 : 0;
    cellWidth = cellHeight = std::clamp(setupInt(SK_MESH_PIX), 3, 32);
    setWeaveGroupSizes(setupInt(SK_MESH_THICK, 0), setupInt(SK_MESH_THICK, 1), setupInt(SK_MESH_THICK, 1) != 0);
    weaveThirdGrid = setupInt(SK_WEAVE_THIRD_GRID);
    weaveGridNumbers = setupInt(SK_WEAVE_GRID_NUMBERS);
    weaveYarnLetters = setupInt(SK_WEAVE_YARN_LETTERS);
    weaveRegulatorWeave = setupInt(SK_WEAVE_REGULATOR_WEAVE);
    doubleLayoutInteractive = setupInt(SK_DOUBLE_LAYOUT_INTERACTIVE) ? 1 : 0;
    firstWarpThreadRight = setupInt(SK_FIRST_WARP_THREAD_RIGHT);
    colorByThreads = layerColorMode = layerCellMarked = imageColorsShown = 0;
    selectionDragActive = autoScrolled = 0;
    weaveEditorUi.showUndoButtons = showUndoButtons;
    weaveEditorUi.setSelectionControlSensitive = showSelectionControl;
    weaveEditorUi.showEditState = showEditState;
    weaveEditorUi.showDobbyToggle = showDobbyToggle;
    weaveEditorUi.showShaftsWanted = showShaftsWanted;
    weaveEditorUi.repaint = repaintWindow;
    weaveEditorUi.drawShaftHighlight = repaintWindow;  // the painter draws the highlight
    weaveEditorUi.showWeaveChange = showWeaveChange;
    weaveEditorUi.refreshNumberFields = refreshWeaveNumberFields;
    weaveEditorUi.windowMapped = [](int window) { return window >= 0 && window < kWindowCount && windowMapped[window]; };
    weaveEditorUi.redrawCompanions = redrawCompanions;
    weaveEditorUi.showWeaveComment = showWeaveComment;
    installWeaveOpsUi();
    installNumericTextUi();
    installFloatViewUi();
    installLevelSelectorUi();
    // 3. Spin entries.
    numericWeaveAlign = setupInt(SK_NUMERIC_WEAVE_ALIGN);
    if (numericWeaveAlign < 5) numericWeaveAlign = normalXftFont ? normalXftFont->ascent + normalXftFont->descent : 12;
    if (setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC)) setSetupInt(SK_SAVE_SELVEDGE_IN_FABRIC, 0);
    int count = 0;
    const WeaveSpinBinding *table = weaveSpinBindings(&count);
    for (int i = 0; i < count; ++i) {
        const WeaveSpinBinding &b = table[i];
        if (b.defaultValue != kKeepValue) {
            if (b.value) *b.value = b.defaultValue;
            if (b.byteValue) *b.byteValue = static_cast<unsigned char>(b.defaultValue);
        }
        if (b.value)
            setSpinEntryInt(b.entry, b.value);
        else
            setSpinEntryByte(b.entry, b.byteValue);
    }
    setSpinEntrySensitive(148, 0);
    setSpinEntrySensitive(151, 0);
    setSpinEntrySensitive(244, setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC) ? 0 : 1);
    setSpinEntrySensitive(157, shmUsable ? 1 : 0);
    // 4. Labels and hidden controls.
    updateAlternateControls();
    updateFeatureControls();
    for (int s : {379, 380, 381}) manageWidget(slot(s), 0);
    setSpinEntryVisible(144, 0);
    if (Widget status = slot(kSlotWeaveStatus)) setLabelText(status, " ");
    // 5. Unit fields, buffers and the float limits.
    showUnitField(21);
    showUnitField(22);
    for (int &l : floatLimits) l = 255;
    refreshWeaveNumberFields();
    // 6. Event handlers.
    Widget a = area();
    if (a) {
        Widget h, v;
        scrollBars(&h, &v);
        addWheelScrolling(a, v, h, 0, 0);
        XtAddEventHandler(a, ButtonPressMask, False, takeFocus, nullptr);
    }
    if (slot(39)) addWheelScrolling(slot(39), slot(40), slot(41), 0, 0);
    // The fabric view's drawing area and the editor's.
    for (int s : {38, 156}) {
        addHandler(s, ButtonPressMask, weavePressHandler);
        addHandler(s, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask, trackWeavePointer);
    }
    addHandler(136, ButtonPressMask, floatHistogramPress);
    addHandler(kSlotWarpSection, ButtonPressMask, rulerStripPress);
    addHandler(kSlotWeftSection, ButtonPressMask, rulerStripPress);
    addHandler(528, ButtonPressMask, levelSelectorPress);
    std::set<Widget> keyed;
    for (int s : kShortcutSlots)
        if (Widget w = slot(s); w && keyed.insert(w).second)
            XtAddEventHandler(w, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
    attachShortcutsBelow(slot(39), keyed);
    if (a && XtParent(a)) attachShortcutsBelow(XtParent(XtParent(a)), keyed);
    // 7. The setting controls, without their callbacks.
    for (const auto &t : kEditorToggles)
        if (Widget w = slot(t.slotNumber)) setToggleState(w, (setupInt(t.key) != 0) != t.inverted);
    updateDobbyControls();
    showOptionToggles();
    updateWeaveMenus(1);
    relabelOptionMenus();
    updateFeatureControls();
    if (Widget w = slot(1097)) XtSetSensitive(w, setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC) ? True : False);
    // The controls that follow a setting's toggle: the compressed import
    // with the import, the shared-memory note with the shared memory; 918
    // stays insensitive.
    if (Widget w = slot(617)) XtSetSensitive(w, setupInt(SK_FTP_IMPORT_XML) ? True : False);
    if (Widget w = slot(815)) XtSetSensitive(w, setupInt(SK_USE_SHARED_MEMORY) ? True : False);
    if (Widget w = slot(918)) XtSetSensitive(w, False);
    for (int s = 685; s <= 690; ++s) manageWidget(slot(s), setupInt(SK_HIDE_LOAD_RECENT) ? 0 : 1);
    manageWidget(slot(936), setupInt(SK_HIDE_LOAD_RECENT) ? 0 : 1);
    setMultiFabricTitle1CB(slot(39), nullptr, nullptr);
    setMultiFabricTitle2CB(slot(39), nullptr, nullptr);
    // 8. The drawing area, rulers, companion windows, the change step, the cell size.
    if (a) XtVaSetValues(a, XmNbackground, Pixel(interfaceColors[kWeaveBackground].pixel), nullptr);
    showWeaveRulers();
    showPathSetupCB(slot(39), nullptr, nullptr);
    initDoubleLayoutWindow();
    weaveChanged(0);
    if (Widget member = slot(kSlotWeaveZoomRadioMember)) {
        Widget radio = XtParent(member);
        WidgetList kids = nullptr;
        Cardinal n = 0;
        XtVaGetValues(radio, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; ++i)
            XtAddCallback(kids[i], XmNvalueChangedCallback, cellSizeChosen, reinterpret_cast<XtPointer>(intptr_t(i + 3)));
        setRadioBoxChoice(radio, cellWidth - 3);
    }
    // The dialog's form (the drawing area's grandparent) gives the focus to
    // the drawing area whenever the window opens.
    if (a && XtParent(a) && XtParent(XtParent(a))) XtAddCallback(XtParent(XtParent(a)), XmNmapCallback, editorMapped, nullptr);
    if (Widget twin = slot(kSlotDoubleZoomRadioMember)) setRadioBoxChoice(XtParent(twin), cellWidth - 3);
    // 9. Every end unthreaded.
    std::fill(weaveState.threading.begin(), weaveState.threading.end(), kUnthreaded);
    unthreadedEndFlags.assign(unthreadedEndFlags.size(), 0);
    updateUndoButtons();
}

void updateWeaveMenus(int initial) {
    const int system = setupInt(SK_METRIC_SYSTEM);
    showOptionToggles();
    // Rounding the composition only with the composition; the weft density
    // column only while the variable weft density is on.
    if (Widget w = slot(1058)) XtSetSensitive(w, setupInt(SK_COMPOSITION_HTML) ? True : False);
    if (Widget w = slot(949)) XtSetSensitive(w, patternKindEnabled[3] ? True : False);
    // The report's numbers: the logo size and the two picture resolutions
    // are the settings themselves; the commercial repeat shown again.
    setSpinEntryInt(159, &setupValues[SK_LOGO_SIZE_HTML].i[0]);
    setSpinEntryInt(68, &setupValues[SK_SIMULATION_HTML_DPI].i[0]);
    setSpinEntryInt(156, &setupValues[SK_WEAVE_HTML_DPI].i[0]);
    if (spinEntries)
        for (int n : {276, 277})
            if (spinEntries[n].value) setSpinEntryInt(n, spinEntries[n].value);
    showUnitField(6);
    showUnitField(48);
    if (Widget w = slot(567)) setIntField(w, std::clamp(setupInt(SK_WEAVING_PRICE_UNIT), 1, 1000000000), 1, 1000000000);
    // Every refresh but the set-up's writes the two units, shows the unit
    // fields and applies the unit system.
    if (!initial) {
        for (auto [s, key] : {std::pair{369, SK_REED_UNIT}, {457, SK_DENSITY_UNIT}})
            if (Widget w = slot(s)) {
                const float v = float(setupReal(key));
                setFloatField(w, &v, 2);
            }
        for (int f : {20, 33, 2, 3, 4, 5, 30}) showUnitField(f);
        for (int f = 10; f <= 18; ++f) showUnitField(f);
        applyUnitSystem(system);
    }
    oddCB(slot(39), const_cast<char *>("27"), nullptr);
}

void updateDobbyControls() {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    const int on = weaveState.dobbyWeave != 0;
    if (Widget c = slot(kSlotDobbyControls)) {
        manageWidget(c, on);
        XtSetSensitive(c, on ? True : False);
    }
    for (int s = kSlotDraftCommand1; s <= kSlotDraftCommand4; ++s)
        if (Widget b = slot(s)) XtSetSensitive(b, on ? True : False);
    setSpinEntryVisible(8, on);
    showDobbyToggle(on);
    // The source and copy-destination choices only while the draft is shown.
    const bool draft = on && weaveState.shafts < kMaxShafts;
    selectSrcCB(nullptr, const_cast<char *>(draft ? "3" : "4"), nullptr);
    copyDstCB(nullptr, const_cast<char *>(draft ? "3" : "4"), nullptr);
}

void showWeaveRulers() {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    Widget warp = slot(kSlotWarpSection), weft = slot(kSlotWeftSection), a = area();
    if (!warp || !weft || !a) return;
    const int on = showWeaveRulerStrips != 0;
    manageWidget(warp, on);
    manageWidget(weft, on);
    Widget parent = XtParent(a);
    if (on)
        XtVaSetValues(parent, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, weft, XmNbottomAttachment,
                      XmATTACH_WIDGET, XmNbottomWidget, warp, nullptr);
    else
        XtVaSetValues(parent, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                      XmNbottomWidget, slot(kSlotWeaveStatus), nullptr);
}

// The comment typed into the weave info window becomes the weave's
// ("BCOMMENT=" of the next save).
void weaveCommentCB(Widget w, XtPointer, XtPointer) {
    if (!w) return;
    char *text = XmTextFieldGetString(w);
    if (text && weaveState.comment != text) {
        weaveState.comment = text;
        setFabricModified(1);
    }
    XtFree(text);
}

void refreshWeaveNumberFields() {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    setSpinEntryInt(179, &floatLimits[0]);
    setSpinEntryInt(181, &floatLimits[1]);
    setSpinEntryInt(180, &floatLimits[32]);
    setSpinEntryInt(182, &floatLimits[33]);
}

XftDraw *weaveXftDrawFor(Drawable d) {
    static XftDraw *draw = nullptr;
    static Drawable target = 0;
    if (!draw) {
        draw = XftDrawCreate(displayGlobals.display, d, displayGlobals.visual, displayGlobals.colormap);
        target = d;
    } else if (d != target) {
        XftDrawChange(draw, d);
        target = d;
    }
    return draw;
}

void endPendingWeaveMode() {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    if (!pendingRegionMode) return;
    pendingRegionMode = 0;
    applyToWeaveCB(slot(39), const_cast<char *>("36"), nullptr);
}

// One picture cell painted at once (mouse drawing), nothing else redrawn.
void paintWeaveCell(int64_t c, int64_t r) {
    if (!areaShown()) return;
    int W, H;
    areaSize(&W, &H);
    const CellRect q = weaveCellSquare(c, r, weaveFirstColumn(), weaveFirstRow(), H);
    if (q.x >= W || q.y >= H || q.x + q.width <= 0 || q.y + q.height <= 0) return;
    paintRect(int(q.x), int(q.y), int(q.width), int(q.height));
}

void paintWeaveCellRed(int64_t c, int64_t r) {
    if (!areaShown()) return;
    Widget a = area();
    int W, H;
    areaSize(&W, &H);
    refreshPixels();
    XRectangle q;
    if (!clipToWindow(weaveCellRect(c, r, weaveFirstColumn(), weaveFirstRow(), H), &q)) return;
    Display *dpy = XtDisplay(a);
    static GC gc = nullptr;
    if (!gc) gc = XCreateGC(dpy, XtWindow(a), 0, nullptr);
    XSetForeground(dpy, gc, weavePixels.red);
    XFillRectangle(dpy, XtWindow(a), gc, q.x, q.y, q.width, q.height);
}

int weaveFirstColumn() {
    Widget h, v;
    scrollBars(&h, &v);
    return barValue(h);
}

void weaveViewCentre(int *end, int *pick) {
    int w = 0, h = 0;
    areaSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    // The cell under the middle pixel, found as the pointer finds its cell:
    // ends and picks start two cells in, after the colour strips.
    const WeavePointerHit hit = weavePointerAreaAt(w / 2, h / 2, weaveFirstColumn(), weaveFirstRow(), h);
    *end = int(hit.column - 2);
    *pick = int(hit.row - 2);
}

int weaveFirstRow() {
    Widget h, v;
    scrollBars(&h, &v);
    return barValue(v);
}

// ---- callbacks ------------------------------------------------------------------------
void exposeWeaveCB(Widget w, XtPointer client, XtPointer call) {
    if (!w || !XtIsRealized(w)) return;
    const int n = client ? atoi(static_cast<const char *>(client)) : 0;
    switch (n) {
    case 0: {
        // The edit cursor goes on the area with its first expose.
        if (!editCursorDefined) colourEditCursor(weaveState.weaveEditState);
        auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call);
        if (cbs && cbs->event && cbs->event->type == Expose) {
            const XExposeEvent &e = cbs->event->xexpose;
            if (windowMapped[kWeaveEditorMappedFlag]) paintRect(e.x, e.y, e.width, e.height);
        } else {
            redrawWeaveEditor();
        }
        break;
    }
    case 1: redrawWeaveEditor(); break;
    case 2:
    case 3:
        recomputeScrollBars();
        redrawWeaveEditor();
        break;
    case 4:
    case 5: {
        // The strips show the sections at the scroll values of before.
        const int c0 = weaveFirstColumn(), r0 = weaveFirstRow();
        recomputeScrollBars();
        drawWeaveCrossSection(n - 4, -1, c0, r0);
        break;
    }
    default: break;
    }
}

void changeDimWeaveCB(Widget w, XtPointer client, XtPointer) {
    weaveChanged(0);
    applyDraftToWeave();
    updateWindowTitle(nullptr, 1);
    const int n = client ? atoi(static_cast<const char *>(client)) : 0;
    if (n && w) {
        Widget shell = w;
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        if (!shell || XmGetFocusWidget(shell) != w) return;  // set by the program: no redisplay
    }
    redisplayAfterWeaveChange();
}

// ---- drawing primitives -----------------------------------------------------------------
namespace {
GC fillGC() {
    static GC gc = nullptr;
    if (!gc && area() && XtIsRealized(area())) gc = XCreateGC(XtDisplay(area()), XtWindow(area()), 0, nullptr);
    return gc;
}
// A rectangle clipped to the window in 64 bits, so X's 16-bit fields never wrap.
bool clipToWindow(const CellRect &q, XRectangle *out) {
    int W, H;
    areaSize(&W, &H);
    const int64_t x0 = std::max<int64_t>(q.x, 0), y0 = std::max<int64_t>(q.y, 0);
    const int64_t x1 = std::min<int64_t>(q.x + q.width, W), y1 = std::min<int64_t>(q.y + q.height, H);
    if (x0 >= x1 || y0 >= y1) return false;
    *out = {short(x0), short(y0), static_cast<unsigned short>(x1 - x0), static_cast<unsigned short>(y1 - y0)};
    return true;
}
}  // namespace

void fillWeaveCell(int c, int r, int c0, int r0, int windowHeight, GC gc) {
    if (!areaShown()) return;
    const CellRect q = weaveCellRect(c, r, c0, r0, windowHeight);
    if (q.x < -cellWidth || q.y < -cellHeight) return;
    XRectangle rect;
    if (!clipToWindow(q, &rect)) return;
    XFillRectangles(XtDisplay(area()), XtWindow(area()), gc ? gc : fillGC(), &rect, 1);
}

void crossWeaveCell(Drawable d, int c, int r, int c0, int r0, int windowHeight, GC gc) {
    if (!areaShown()) return;
    const CellRect q = weaveCellRect(c, r, c0, r0, windowHeight);
    XRectangle rect;
    if (!clipToWindow(q, &rect) || rect.width != q.width || rect.height != q.height) return;
    Display *dpy = XtDisplay(area());
    XDrawLine(dpy, d, gc, rect.x, rect.y, rect.x + rect.width - 1, rect.y + rect.height - 1);
    XDrawLine(dpy, d, gc, rect.x + rect.width - 1, rect.y, rect.x, rect.y + rect.height - 1);
}

void drawWeaveTriangle(GC gc, int x, int y, int orientation, int direction) {
    if (!areaShown()) return;
    int p[6];
    weaveTrianglePoints(x, y, orientation, direction, p);
    int W, H;
    areaSize(&W, &H);
    for (int i = 0; i < 6; i += 2)
        if (p[i] < -cellWidth || p[i] > W + cellWidth || p[i + 1] < -cellHeight || p[i + 1] > H + cellHeight) return;
    XPoint pts[3] = {{short(p[0]), short(p[1])}, {short(p[2]), short(p[3])}, {short(p[4]), short(p[5])}};
    XFillPolygon(XtDisplay(area()), XtWindow(area()), gc, pts, 3, Convex, CoordModeOrigin);
}
