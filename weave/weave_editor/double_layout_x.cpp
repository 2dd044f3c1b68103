// The double-weave layout window: the weave separated by layers in a large
// drawing area (slot 152) with its own scroll bars, the overview of the
// layer cells (151), the two layout texts (148, 149), the pointer label (150)
// and the layout-mode choices. Drawing uses the weave editor's cell size,
// colours and group lines; the logic is double_layout.h and layer_cells.h.
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "motifc/wheel.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/services_calls.h"
#include "shell/quillo.h"
#include "shell/settings.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "simulation/render/renderer.h"
#include "simulation/view/fabric_view.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/layer_cells.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

namespace {

// Found by orientation in initDoubleLayoutWindow. Until then they are null and
// barValueDoubleLayout reads them as position 0.
Widget hbar = nullptr, vbar = nullptr;
// One graphics context serves both the area and the overview, so its foreground must be set before
// each drawing step.
GC cellGc = nullptr;
// Rectangles waiting to be filled in one call, all in batchPixel. Queuing is on during the cell
// pass of drawDoubleLayoutArea; at other times fillLayoutCell draws at once.
std::vector<XRectangle> batch;
bool batching = false;
unsigned long batchPixel = 0;
unsigned short areaWidth = 0, areaHeight = 0, overviewWidth = 0, overviewHeight = 0;
// Bounds the number of rectangles sent in one fill request.
constexpr size_t kBatchSize = 4000;

Widget areaDoubleLayout() { return slot(kSlotLayoutArea); }
Widget overview() { return slot(kSlotLayoutOverview); }
bool mapped() { return windowMapped[kDoubleLayoutWindow] != 0; }
// An unrealised widget has no window to draw into, so this comes before XtWindow is used for
// drawing.
bool drawable(Widget w) { return w && XtIsRealized(w) && mapped(); }

DoubleLayoutSide &warp() { return doubleLayout.side[0]; }
DoubleLayoutSide &weft() { return doubleLayout.side[1]; }

int barValueDoubleLayout(Widget bar) {
    int v = 0;
    if (bar) XtVaGetValues(bar, XmNvalue, &v, nullptr);
    return v;
}

// The sizes are cached because the drawing and pointer code computes from them; rows are measured
// from the bottom edge, so a stale height would shift every row. A missing widget gives size 0.
// Dimension is the type the toolkit writes through these pointers.
void readSizes() {
    Dimension w = 0, h = 0;
    if (areaDoubleLayout()) XtVaGetValues(areaDoubleLayout(), XmNwidth, &w, XmNheight, &h, nullptr);
    areaWidth = w;
    areaHeight = h;
    w = h = 0;
    if (overview()) XtVaGetValues(overview(), XmNwidth, &w, XmNheight, &h, nullptr);
    overviewWidth = w;
    overviewHeight = h;
}

// The bars hold the true scroll positions; the copies in the layout state are refreshed here
// before drawing.
void readScroll() {
    warp().scrollPosition = barValueDoubleLayout(hbar);
    weft().scrollPosition = barValueDoubleLayout(vbar);
}

// Created at the first use with a realised widget and then kept. Callers must handle null, which
// is returned until that has happened.
GC gcFor(Widget w) {
    if (!cellGc && w && XtIsRealized(w)) cellGc = XCreateGC(XtDisplay(w), XtWindow(w), 0, nullptr);
    return cellGc;
}

// ---- cells ------------------------------------------------------------------------

void flushLayoutCells() {
    // The batch is emptied even when it can't be drawn, so old rectangles don't turn up in a later
    // pass.
    Widget a = areaDoubleLayout();
    if (!batch.empty() && drawable(a) && gcFor(a)) {
        XSetForeground(XtDisplay(a), cellGc, batchPixel);
        XFillRectangles(XtDisplay(a), XtWindow(a), cellGc, batch.data(), int(batch.size()));
    }
    batch.clear();
}

// The painted rectangle of position pair (x, y): one pixel inside its grid
// lines, two beside a group line.
bool layoutCellRect(int x, int y, XRectangle *r) {
    // Rows count upwards from the bottom edge: with height 300, cells of 10 and no scrolling, row
    // 2 has its bottom at 280. With groups of 4 the wider cut falls on positions 1, 5 and 9, just
    // before the group starts at 2, 6 and 10, where the group line runs.
    const int cw = cellWidth, ch = cellHeight;
    const int64_t left = int64_t(x - warp().scrollPosition) * cw;
    const int64_t bottom = int64_t(areaHeight) - int64_t(y - weft().scrollPosition) * ch;
    int64_t rx = left, ry = bottom - ch, rw = cw, rh = ch;
    if (cw > 5) {
        const int g = std::max(1, groupEnds);
        rx += 1;
        rw -= (x + g - 1) % g == 0 ? 2 : 1;
    }
    if (ch > 5) {
        const int g = std::max(1, groupPicks);
        const int cut = (y + g - 1) % g == 0 ? 2 : 1;
        ry += cut;
        rh -= cut;
    }
    // The position is computed in 64 bits and cells far outside the area are rejected here, before
    // the values are narrowed to the 16-bit fields of XRectangle.
    if (rx < -cw || rx > areaWidth + cw || ry < -ch || ry > areaHeight + ch || rw <= 0 || rh <= 0) return false;
    *r = XRectangle{short(rx), short(ry), static_cast<unsigned short>(rw), static_cast<unsigned short>(rh)};
    return true;
}

void fillLayoutCell(int x, int y, unsigned long pixel) {
    XRectangle r;
    if (!layoutCellRect(x, y, &r)) return;
    if (!batching) {
        Widget a = areaDoubleLayout();
        if (!drawable(a) || !gcFor(a)) return;
        XSetForeground(XtDisplay(a), cellGc, pixel);
        XFillRectangles(XtDisplay(a), XtWindow(a), cellGc, &r, 1);
        return;
    }
    // The flush must come before batchPixel changes, because it paints the waiting cells in that
    // colour.
    if (pixel != batchPixel || batch.size() >= kBatchSize) {
        flushLayoutCells();
        batchPixel = pixel;
    }
    batch.push_back(r);
}

// The offset shifts the colour sequence against the ends, and the modulo repeats it when the sum
// passes the end.
int warpColourOf(int end) {
    return weaveState.warpThreadColors[size_t(end + warpColorOffset()) % weaveState.warpThreadColors.size()];
}

// Whether the weave editor shows the design image's colours on lowered cells.
bool imageColoursShown() { return designImageInWeave && designImageFitsWeave(); }

// The first rule that applies decides: the design image for lowered cells, then thread colours,
// then layer colours, then black and white. The image step is skipped when colours by thread are
// on or the cell lies outside the image.
unsigned long cellPixel(int end, int pick, bool imageColours) {
    const bool raised = getMatrixBit(&weaveState.weave, end, pick);
    if (!raised && imageColours && !colorByThreads && pick < designImage.height && end < designImage.width)
        return imageCellPixels[designImageCell(end, pick).value];  // as the editor shows it
    if (colorByThreads)
        return weavePixels.thread[std::clamp(raised ? warpColourOf(end) : int(weaveState.weftThreadColors[size_t(pick)]), 0, 49)];
    // Bit 0 of the mode colours raised cells by layer, bit 1 lowered ones, so mode 3 colours both.
    if (layerColorMode & (raised ? 1 : 2)) return layerComboPixels[layerComboIndex(raised, end, pick)];
    return raised ? weavePixels.black : weavePixels.white;
}

// Black text and marks over light thread colours (grey above 128), white
// over dark ones; the special weft colour 49 always takes black.
bool blackOverColour(int colour) {
    if (colour == 49 || !ThreadColorTable || colour < 0 || colour >= 50) return true;
    const ColorEntry &e = ThreadColorTable[colour];
    return greyValueOfRGB(e.screenR, e.screenG, e.screenB) > 128;
}

// The weave editor's mark of a hidden colour: the strip cell crossed.
void crossLayoutCell(Widget a, int x, int y, int colour) {
    // Relies on cellGc having been created, which drawDoubleLayoutArea makes sure of first. The
    // line ends are one less than the width and height so that they stay inside the cell.
    XRectangle r;
    if (!layoutCellRect(x, y, &r)) return;
    XSetForeground(XtDisplay(a), cellGc, blackOverColour(colour) ? weavePixels.black : weavePixels.white);
    XDrawLine(XtDisplay(a), XtWindow(a), cellGc, r.x, r.y, r.x + r.width - 1, r.y + r.height - 1);
    XDrawLine(XtDisplay(a), XtWindow(a), cellGc, r.x, r.y + r.height - 1, r.x + r.width - 1, r.y);
}

// The colour letters of the strips ("WEAVE_YARN_LETTERS="): 'A' + warp colour
// under each end, 'a' + weft colour - 25 beside each pick.
void drawLayoutLetters(Widget a, int c0, int c1, int r0, int r1) {
    // Nothing is drawn without the setting, the font or a row high enough for it, as letters would
    // run into the neighbouring rows.
    if (!weaveYarnLetters || !normalXftFont) return;
    const int ascent = normalXftFont->ascent, descent = normalXftFont->descent;
    if (cellHeight < ascent + descent) return;
    XftDraw *draw = weaveXftDrawFor(XtWindow(a));
    if (!draw) return;
    const int hs = warp().scrollPosition, vs = weft().scrollPosition;
    auto put = [&](int x, int y, char letter, int colour) {
        XRectangle r;
        if (!layoutCellRect(x, y, &r)) return;
        const char text[2] = {letter, 0};
        // The letter is centred: half its width to the left of the middle, and the baseline
        // lowered by half the difference of ascent and descent.
        const int cx = r.x + r.width / 2 - weaveTextWidth(text) / 2, baseline = r.y + r.height / 2 + (ascent - descent) / 2;
        XftDrawStringUtf8(draw, &xftColours[blackOverColour(colour) ? kXftBlack : kXftWhite], normalXftFont, cx, baseline,
                          reinterpret_cast<const FcChar8 *>(text), 1);
    };
    // Warp letters belong to the bottom visible row, so they are needed when the repainted part
    // reaches row 0. Column 0 is left out because it holds the weft strip.
    if (r0 == 0 && cellWidth > 5)
        for (int c = std::max(1, c0); c <= c1; ++c)
            if (warp().isThread(hs + c)) {
                const int colour = std::clamp(warpColourOf(warp().positionThread[size_t(hs + c)]), 0, 24);
                put(hs + c, vs, char('A' + colour), colour);
            }
    if (c0 == 0 && cellHeight > 5)
        for (int r = std::max(1, r0); r <= r1; ++r)
            if (weft().isThread(vs + r)) {
                const int colour = weaveState.weftThreadColors[size_t(weft().positionThread[size_t(vs + r)])];
                // Colours outside 25..49 have no weft letter and are skipped, whereas warp colours
                // are clamped into their range.
                if (colour >= 25 && colour <= 49) put(hs, vs + r, char('a' + colour - 25), colour);
            }
}

// ---- drawing ------------------------------------------------------------------------

void drawSegments(Widget a, unsigned long pixel, const std::vector<XSegment> &segs) {
    if (segs.empty()) return;
    XSetForeground(XtDisplay(a), cellGc, pixel);
    XDrawSegments(XtDisplay(a), XtWindow(a), cellGc, const_cast<XSegment *>(segs.data()), int(segs.size()));
}

// X coordinates have 16 bits. The edge of a large layer can lie far off the window, e.g. 5000
// positions of 10 pixels, and would wrap to a wrong place if it were not held at the limit.
short clampShort(int64_t v) { return short(std::clamp<int64_t>(v, SHRT_MIN, SHRT_MAX)); }

// Mode 1 collects the selected warp layer with every weft layer, mode 2 the reverse, mode 0 a
// single pair; the pairs are then outlined one by one.
void drawSelection(Widget a, int c0, int c1, int r0, int r1) {
    const DoubleLayoutState &st = doubleLayout;
    const int hs = warp().scrollPosition, vs = weft().scrollPosition;
    std::vector<std::pair<int, int>> cells;
    if (st.selectionMode == 1)
        for (int f = 0; f < weft().layers; ++f) cells.emplace_back(warp().selectedLayer, f);
    else if (st.selectionMode == 2)
        for (int k = 0; k < warp().layers; ++k) cells.emplace_back(k, weft().selectedLayer);
    else
        cells.emplace_back(warp().selectedLayer, weft().selectedLayer);
    std::vector<XSegment> segs;
    for (auto [la, lb] : cells) {
        const int x0 = warp().firstPosition[la], x1 = x0 + warp().threadCount[la];
        const int y0 = weft().firstPosition[lb], y1 = y0 + weft().threadCount[lb];
        // Cells outside the repainted range are skipped, with one position to spare so that an
        // outline on the border is still drawn.
        if (x1 <= hs + c0 - 1 || x0 > hs + c1 + 1 || y1 <= vs + r0 - 1 || y0 > vs + r1 + 1) continue;
        const int64_t left = int64_t(x0 - hs) * cellWidth, right = int64_t(x1 - hs) * cellWidth;
        const int64_t bottom = int64_t(areaHeight) - int64_t(y0 - vs) * cellHeight;
        const int64_t top = int64_t(areaHeight) - int64_t(y1 - vs) * cellHeight;
        // Small cells have no room for lines between them, so the block gets a double outline, the
        // second one pixel further out. Larger cells get red lines over the whole grid of the
        // block.
        if (cellHeight <= 5) {
            for (int o : {0, 1}) {
                const short l = clampShort(left - o), r = clampShort(right + o), t = clampShort(top - o),
                            b = clampShort(bottom + o);
                segs.push_back({l, t, r, t});
                segs.push_back({l, b, r, b});
                segs.push_back({l, t, l, b});
                segs.push_back({r, t, r, b});
            }
        } else {
            for (int x = x0; x <= x1; ++x) {
                const int64_t px = int64_t(x - hs) * cellWidth;
                // Lines outside the window are left out, which also bounds their number by the
                // visible columns.
                if (px < 0 || px > areaWidth) continue;
                segs.push_back({short(px), clampShort(top), short(px), clampShort(bottom)});
            }
            for (int y = y0; y <= y1; ++y) {
                const int64_t py = int64_t(areaHeight) - int64_t(y - vs) * cellHeight;
                if (py < 0 || py > areaHeight) continue;
                segs.push_back({clampShort(left), short(py), clampShort(right), short(py)});
            }
        }
    }
    drawSegments(a, weavePixels.red, segs);
}

}  // namespace

// The order is the stacking order: background, cells and strips, crosses, cell lines, group lines,
// letters, selection. The function uses the cached scroll positions and sizes, so readScroll and
// readSizes must have run before it.
void drawDoubleLayoutArea(int x, int y, int width, int height) {
    Widget a = areaDoubleLayout();
    if (!drawable(a) || !gcFor(a) || cellWidth <= 0 || cellHeight <= 0) return;
    Display *dpy = XtDisplay(a);
    const int hs = warp().scrollPosition, vs = weft().scrollPosition;
    const int cw = cellWidth, ch = cellHeight;
    // Turns the exposed rectangle into columns and rows counted from the visible corner. With
    // cells of 10, x = 25 and width 30 give columns 2 to 6. Rows are counted from the bottom, so
    // the rectangle's lower edge gives r0.
    const int c0 = std::max(0, x / cw), c1 = (x + width) / cw + 1;
    const int r0 = std::max(0, (int(areaHeight) - y - height) / ch), r1 = (int(areaHeight) - y) / ch + 1;
    XSetForeground(dpy, cellGc, weavePixels.background);
    XFillRectangle(dpy, XtWindow(a), cellGc, x, y, unsigned(std::max(0, width)), unsigned(std::max(0, height)));
    const BitMatrix &wv = weaveState.weave;
    batching = true;
    batchPixel = weavePixels.white;
    const bool imageColours = imageColoursShown();
    // Row 0 and column 0 are covered by the colour strips, so the weave cells begin at 1.
    for (int r = std::max(1, r0); r <= r1; ++r) {
        const int py = vs + r;
        if (!weft().isThread(py)) continue;
        const int pick = weft().positionThread[size_t(py)];
        // The position tables date from the last parse and may name picks the present matrix
        // doesn't have; those are skipped, as are such ends below.
        if (pick >= wv.height) continue;
        for (int c = std::max(1, c0); c <= c1; ++c) {
            const int px = hs + c;
            if (!warp().isThread(px)) continue;
            const int end = warp().positionThread[size_t(px)];
            if (end < wv.width) fillLayoutCell(px, py, cellPixel(end, pick, imageColours));
        }
    }
    // The colour strips: the bottom visible row under every end, the first
    // visible column beside every pick.
    if (r0 == 0)
        for (int c = std::max(1, c0); c <= c1; ++c)
            if (warp().isThread(hs + c))
                fillLayoutCell(hs + c, vs, weavePixels.thread[std::clamp(warpColourOf(warp().positionThread[size_t(hs + c)]), 0, 49)]);
    if (c0 == 0)
        for (int r = std::max(1, r0); r <= r1; ++r)
            if (weft().isThread(vs + r))
                fillLayoutCell(hs, vs + r,
                               weavePixels.thread[std::clamp(int(weaveState.weftThreadColors[size_t(weft().positionThread[size_t(vs + r)])]), 0, 49)]);
    // The queue has to be drawn before the crosses, which go straight to the window and would
    // otherwise be painted over. Switching batching off afterwards lets later single cells appear
    // at once.
    flushLayoutCells();
    batching = false;
    // Hidden colours: their strip cells crossed, as in the weave editor.
    if (r0 == 0)
        for (int c = std::max(1, c0); c <= c1; ++c)
            if (warp().isThread(hs + c)) {
                const int colour = std::clamp(warpColourOf(warp().positionThread[size_t(hs + c)]), 0, 49);
                if (weaveState.hiddenColorFlags[colour]) crossLayoutCell(a, hs + c, vs, colour);
            }
    if (c0 == 0)
        for (int r = std::max(1, r0); r <= r1; ++r)
            if (weft().isThread(vs + r)) {
                const int colour = weaveState.weftThreadColors[size_t(weft().positionThread[size_t(vs + r)])];
                if (colour < 50 && weaveState.hiddenColorFlags[colour]) crossLayoutCell(a, hs, vs + r, colour);
            }
    // Cell lines and group lines.
    std::vector<XSegment> lines, groups;
    // Group lines fall where the position less 2 is a multiple of the group, the same rule by
    // which parseDoubleLayout places the layer starts. Cells of 5 pixels or less get no lines, as
    // layoutCellRect leaves no room for them.
    const int gE = std::max(1, groupEnds), gP = std::max(1, groupPicks);
    for (int c = c0; c <= c1; ++c) {
        const int px = c * cw;
        if (cw > 5) lines.push_back({short(px), short(y), short(px), short(y + height)});
        const int p = hs + c;
        if (cw > 5 && (p - 2) % gE == 0) groups.push_back({short(px - 1), short(y), short(px - 1), short(y + height)});
        // The extra line halves a group, so it needs an even size above 3: with 8 it stands at
        // positions 6, 14 and so on.
        if (cw > 5 && weaveThirdGrid && gE % 2 == 0 && gE > 3 && (p - 2 - gE / 2) % gE == 0)
            groups.push_back({short(px), short(y), short(px), short(y + height)});
    }
    for (int r = r0; r <= r1; ++r) {
        const int py = int(areaHeight) - r * ch;
        if (ch > 5) lines.push_back({short(x), short(py), short(x + width), short(py)});
        const int p = vs + r;
        if (ch > 5 && (p - 2) % gP == 0) groups.push_back({short(x), short(py), short(x + width), short(py)});
        if (ch > 5 && weaveThirdGrid && gP % 2 == 0 && gP > 3 && (p - 2 - gP / 2) % gP == 0)
            groups.push_back({short(x), short(py + 1), short(x + width), short(py + 1)});
    }
    drawSegments(a, weavePixels.grid1, lines);
    drawSegments(a, weavePixels.grid2, groups);
    drawLayoutLetters(a, c0, c1, r0, r1);
    drawSelection(a, c0, c1, r0, r1);
}

// The scroll maxima are 0 until redraw request 2 or 4 has set them. Returning then also keeps the
// divisions below from dividing by zero.
void drawDoubleLayoutOverview() {
    Widget o = overview();
    if (!drawable(o) || !gcFor(o)) return;
    const int W = overviewWidth, H = overviewHeight, n = warp().layers, m = weft().layers;
    if (!warp().scrollMaximum || !weft().scrollMaximum || !n || !m || W <= 0 || H <= 0) return;
    Display *dpy = XtDisplay(o);
    Window win = XtWindow(o);
    XSetForeground(dpy, cellGc, weavePixels.lightGrey);
    XFillRectangle(dpy, win, cellGc, 0, 0, unsigned(W), unsigned(H));
    XSetForeground(dpy, cellGc, weavePixels.red);
    // Warp layers run from left to right, weft layers from bottom to top. For H = 100 and two weft
    // layers, layer 0 gives sy = 100 - 50 - 1 = 49.
    const int sx = W * warp().selectedLayer / n, sy = H - (weft().selectedLayer + 1) * H / m - 1;
    switch (doubleLayout.selectionMode) {
    case 1: XFillRectangle(dpy, win, cellGc, sx, 0, unsigned(W / n + 1), unsigned(H)); break;
    case 2: XFillRectangle(dpy, win, cellGc, 0, sy, unsigned(W), unsigned(H / m + 1)); break;
    default: XFillRectangle(dpy, win, cellGc, sx, sy, unsigned(W / n + 1), unsigned(H / m + 1)); break;
    }
    XSetForeground(dpy, cellGc, weavePixels.grey);
    for (int i = 1; i < n; ++i) XDrawLine(dpy, win, cellGc, i * W / n, 0, i * W / n, H);
    for (int i = 1; i < m; ++i) XDrawLine(dpy, win, cellGc, 0, i * H / m, W, i * H / m);
    XSetForeground(dpy, cellGc, weavePixels.black);
    const int hmax = warp().scrollMaximum, vmax = weft().scrollMaximum;
    // The black frame marks the visible part of the layout. With W = 200, a maximum of 400 and a
    // scroll position of 100 it starts at 50, and 50 visible columns make it 25 wide.
    const int fx = W * warp().scrollPosition / hmax;
    const int fw = (areaWidth / std::max(1, cellWidth)) * W / hmax;
    const int fh = (areaHeight / std::max(1, cellHeight)) * H / vmax;
    const int fy = H - H * weft().scrollPosition / vmax - fh - 1;
    XDrawRectangle(dpy, win, cellGc, fx, fy, unsigned(std::max(1, fw)), unsigned(std::max(1, fh)));
}

// With an event the pointer position is worked out and stored, which the press, drag and strip
// code then reads. Without one the stored position and the selected cell are shown again.
void showDoubleLayoutPointer(Widget, XtPointer, XEvent *event) {
    int column = warp().pointerPosition, row = weft().pointerPosition;
    if (event) {
        const int hs = barValueDoubleLayout(hbar), vs = barValueDoubleLayout(vbar);
        column = std::max(0, event->xbutton.x / std::max(1, cellWidth) + hs);
        row = std::max(0, (int(areaHeight) - event->xbutton.y) / std::max(1, cellHeight) + vs);
        // The first visible column and the bottom visible row are the colour strips. They are
        // stored as 0, which is never a thread position, and paintStripColourAtPointer recognises
        // a strip by that.
        if (column == hs) column = 0;
        if (row == vs) row = 0;
        // Motion within one cell ends here, so label and title aren't set again for every pixel.
        // Presses go on even when the position is unchanged.
        if (event->type == MotionNotify && column == warp().pointerPosition && row == weft().pointerPosition) return;
        warp().pointerPosition = column;
        weft().pointerPosition = row;
    }
    const bool threads = warp().isThread(column) && weft().isThread(row);
    char text[96] = "";
    if (threads)
        std::snprintf(text, sizeof text, "%u, %u", unsigned(warp().positionThread[size_t(column)] + 1),
                      unsigned(weft().positionThread[size_t(row)] + 1));
    if (Widget label = slot(kSlotLayoutPointer)) setLabelText(label, text);
    char title[512];
    int n = std::snprintf(title, sizeof title, "%s: %s ", message(403), weaveState.weaveName.c_str());
    // snprintf returns the length it would have needed, or a negative value on failure. The clamp
    // keeps the appended part inside the buffer after a long weave name.
    n = std::clamp(n, 0, int(sizeof title) - 1);
    if (event && threads) {
        // Both positions are threads here, so the values are layers and not gap codes and can
        // index threadCount and firstPosition. The title shows the cell's size, the place inside
        // it and the layer numbers, all counted from 1.
        const int a = warp().positionLayer[size_t(column)], b = weft().positionLayer[size_t(row)];
        std::snprintf(title + n, sizeof title - size_t(n), "%dx%d (%d, %d) %d/%d", warp().threadCount[a],
                      weft().threadCount[b], column - warp().firstPosition[a] + 1, row - weft().firstPosition[b] + 1,
                      a + 1, b + 1);
    } else {
        std::snprintf(title + n, sizeof title - size_t(n), "%dx%d %d/%d", warp().threadCount[warp().selectedLayer],
                      weft().threadCount[weft().selectedLayer], warp().selectedLayer + 1, weft().selectedLayer + 1);
    }
    Widget shell = areaDoubleLayout();
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (shell) XtVaSetValues(shell, XmNtitle, title, nullptr);
}

// Scroll positions and sizes are read first because the drawing functions work from the cached
// values. The null event makes the pointer text refresh from the stored position.
void redrawDoubleLayout() {
    readScroll();
    readSizes();
    drawDoubleLayoutArea(0, 0, areaWidth, areaHeight);
    drawDoubleLayoutOverview();
    showDoubleLayoutPointer(nullptr, nullptr, nullptr);
}

namespace {

// Writes the corrected value back through the pointer. With maximum 100 and 30 visible, a value of
// 90 becomes 70.
void setBarDoubleLayout(Widget bar, int maximum, int visible, int *value) {
    if (!bar) return;
    const int slider = std::max(1, std::min(visible, maximum));
    int v = *value;
    if (v + slider > maximum) v = std::max(0, maximum - slider);
    *value = v;
    // Value and slider are first reduced to the smallest, then the range is set, then the real
    // values. At no step do value and slider together exceed the maximum, which the scroll bar
    // would reject.
    XtVaSetValues(bar, XmNvalue, 0, XmNsliderSize, 1, nullptr);
    XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, maximum, nullptr);
    XtVaSetValues(bar, XmNvalue, v, XmNsliderSize, slider, XmNincrement, 1, XmNpageIncrement, std::max(1, slider - 1),
                  nullptr);
}

void layoutRedraw(const char *request) { exposeDoubleCB(areaDoubleLayout(), const_cast<char *>(request), nullptr); }
void showLayoutTexts();

}  // namespace

// Request 0 repaints the exposed part of the area and 3 the overview alone. 2 and 4 also parse the
// layout and reset the scroll bars, and 4 does so even while the window is unmapped. Other numbers
// redraw everything, and a missing request counts as 1.
void exposeDoubleCB(Widget, XtPointer client, XtPointer call) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 1;
    if (n != 4 && !mapped()) return;
    // The drawing needs position tables, so the first request of any kind builds them.
    if (!doubleLayout.parsedOnce) parseDoubleLayout();
    if (n == 3) {
        readSizes();
        drawDoubleLayoutOverview();
        return;
    }
    readScroll();
    readSizes();
    if (n == 0) {
        auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
        if (cb && cb->event && cb->event->type == Expose) {
            const XExposeEvent &e = cb->event->xexpose;
            drawDoubleLayoutArea(e.x, e.y, e.width, e.height);
        } else {
            drawDoubleLayoutArea(0, 0, areaWidth, areaHeight);
        }
        return;
    }
    if (n == 2 || n == 4) {
        // The fields are brought in line with the weave's texts before the parse, and the scroll
        // range is taken from the end positions the parse has just set.
        showLayoutTexts();
        parseDoubleLayout();
        const int columns = areaWidth / std::max(1, cellWidth) + 1, rows = areaHeight / std::max(1, cellHeight) + 1;
        // The wide margin after the last layer is taken off again, so scrolling ends a few
        // positions past it. The range is never smaller than the visible columns, which keeps the
        // slider within it.
        warp().scrollMaximum = std::max(columns, warp().endPosition() - doubleLayout.margin + 7);
        weft().scrollMaximum = std::max(rows, weft().endPosition() - doubleLayout.margin + 7);
        setBarDoubleLayout(hbar, warp().scrollMaximum, columns, &warp().scrollPosition);
        setBarDoubleLayout(vbar, weft().scrollMaximum, rows, &weft().scrollPosition);
    }
    redrawDoubleLayout();
}

void setDoubleLayoutCB(Widget w, XtPointer client, XtPointer) {
    if (!client) return;
    if (w && XmIsToggleButton(w) && !XmToggleButtonGetState(w)) return;  // the choice that was left
    setDoubleLayoutMode(std::atoi(static_cast<const char *>(client)));
}

// Each position is limited to the bar's maximum less its slider. Setting the value from code
// doesn't run the bar's callbacks, so the redraw is requested here.
void scrollDoubleLayout(int warpPosition, int weftPosition) {
    for (auto [bar, position] : {std::pair{hbar, warpPosition}, std::pair{vbar, weftPosition}}) {
        if (!bar) continue;
        int maximum = 0, slider = 0;
        XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
        XtVaSetValues(bar, XmNvalue, std::max(0, std::min(position, maximum - slider)), nullptr);
    }
    if (mapped()) {
        redrawWeaveEditor();
        // The layout is redrawn directly when the weave editor is not mapped.
        if (!windowMapped[kWeaveEditorMappedFlag]) layoutRedraw("1");
    }
}

void redrawIfLayerMarked() {
    if (layerCellMarked) redrawWeaveEditor();
}

// ---- the thread-setting rule and colour strips ----------------------------------

void setThreadCell(int end, int pick, int value) {
    // With the draft visible and the end on a valid shaft, the change goes to all ends of that
    // shaft and to the lifting plan, so weave and draft stay in step. If ends 0 and 4 share shaft
    // 2, setting end 0 at pick 3 also sets end 4 there and shaft 2 in the plan.
    WeaveDraftState &st = weaveState;
    const int shaft = st.threading[size_t(end)];
    if (st.shafts < kMaxShafts && shaft <= kThreadLimit && shaft >= 0 && shaft < st.liftingPlan.width && st.draftVisible) {
        for (int e = 0; e < st.ends; ++e)
            if (st.threading[size_t(e)] == shaft) setMatrixBit(&st.weave, e, pick, value);
        if (pick < st.liftingPlan.height) setMatrixBit(&st.liftingPlan, shaft, pick, value);
    } else {
        setMatrixBit(&st.weave, end, pick, value);
        // Here one end changes alone, so its column may no longer match its shaft; it is taken off
        // the threading instead of leaving a wrong entry.
        st.threading[size_t(end)] = kUnthreaded;
    }
    weaveChangedFlag = 1;
}

void paintStripColor() {
    const int side = paintStripColourAtPointer();
    if (side < 0) return;
    // The strip cell in its new colour.
    const int px = warp().pointerPosition, py = weft().pointerPosition;
    // A strip lies in the first visible column or row, so one coordinate of the repainted cell is
    // the scroll position and not the stored pointer value, which is 0 there.
    const int colour = currentColorIndex;
    fillLayoutCell(side == 1 ? warp().scrollPosition : px, side == 1 ? py : weft().scrollPosition,
                   weavePixels.thread[std::clamp(colour, 0, 49)]);
}

// The fabric view draws the simulation, not the weave plan (view_state.h,
// whose viewZoom clashes with the services' function of that name).
extern int simulationShown;

namespace {

// The selection mode is left as it is: in column or row mode this moves the marked band. The clamp
// keeps both values usable as indexes into the layer tables.
void setSingleCell(int a, int b) {
    warp().selectedLayer = std::clamp(a, 0, warp().layers - 1);
    weft().selectedLayer = std::clamp(b, 0, weft().layers - 1);
}

void focus(Widget w) { XmProcessTraversal(w, XmTRAVERSE_CURRENT); }

// Without a live simulation all views are refreshed. With one, the quick path runs if the pointer
// ended on a weave cell; otherwise, as after a strip or gap, the weave editor alone is redrawn.
void refreshAfterDrag() {
    const bool flag = weaveRefresh.redisplayFlag && weaveRefresh.redisplayFlag();
    if (!flag) {
        if (weaveRefresh.redisplayAll) weaveRefresh.redisplayAll();
    } else if (warp().isThread(warp().pointerPosition) && weft().isThread(weft().pointerPosition)) {
        if (weaveRefresh.redisplayAfterWeaveChange) weaveRefresh.redisplayAfterWeaveChange();
    } else {
        redrawWeaveEditor();
    }
}

void overviewPressHandler(Widget w, XtPointer, XEvent *event, Boolean *);

// Dragging from the pressed cell chooses the selection mode, while the selected cell itself stays.
// Moving mostly upwards or downwards selects the column, mostly sideways or diagonally the row,
// and back on the cell just that cell: from (0, 0) to (0, 2) gives mode 1.
void overviewDragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == ButtonRelease) {
        // The release exchanges the handlers again, so the next press is received.
        XtRemoveEventHandler(w, ButtonReleaseMask | PointerMotionMask, False, overviewDragHandler, nullptr);
        XtAddEventHandler(w, ButtonPressMask, False, overviewPressHandler, nullptr);
        return;
    }
    if (event->type != MotionNotify || overviewWidth == 0 || overviewHeight == 0) return;
    const int n = warp().layers, m = weft().layers;
    const int a = std::clamp(n * event->xmotion.x / overviewWidth, 0, n - 1);
    // The height is turned round because weft layer 0 lies at the bottom; the clamp covers a
    // pointer dragged outside the overview.
    const int b = std::clamp(m * (overviewHeight - event->xmotion.y) / overviewHeight, 0, m - 1);
    const int da = std::abs(a - warp().selectedLayer), db = std::abs(b - weft().selectedLayer);
    const int mode = da == 0 && db == 0 ? 0 : da < db ? 1 : 2;
    // Redrawing on a change of mode alone keeps motion events from repainting the whole layout.
    if (mode != doubleLayout.selectionMode) {
        doubleLayout.selectionMode = mode;
        layoutRedraw("1");
        redrawIfLayerMarked();
    }
}

// Button 1 scrolls to the clicked cell and selects it, or swaps the two cells when shift is held.
// Button 2 swaps as well, and button 3 copies the selected cell to the clicked one.
void overviewPressHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    focus(w);
    if (event->type != ButtonPress) return;
    readSizes();
    if (overviewWidth == 0 || overviewHeight == 0) return;
    const int n = warp().layers, m = weft().layers;
    const int a = std::clamp(n * event->xbutton.x / overviewWidth, 0, n - 1);
    const int b = std::clamp(m * (overviewHeight - event->xbutton.y) / overviewHeight, 0, m - 1);
    const bool shift = event->xbutton.state & ShiftMask;
    const int button = int(event->xbutton.button);
    if (button == 1) {
        scrollDoubleLayout(warp().firstPosition[a], weft().firstPosition[b]);
        if (!shift) {
            doubleLayout.selectionMode = 0;
            setSingleCell(a, b);
            layoutRedraw("1");
            // The press handler gives way to the drag handler until the release, so no second
            // press is handled during a drag.
            XtRemoveEventHandler(w, ButtonPressMask, False, overviewPressHandler, nullptr);
            XtAddEventHandler(w, ButtonReleaseMask | PointerMotionMask, False, overviewDragHandler, nullptr);
            redrawIfLayerMarked();
        }
    }
    // After a plain button 1 the clicked cell is already the selected one, so this block is
    // skipped and nothing is swapped or copied.
    if (a != warp().selectedLayer || b != weft().selectedLayer) {
        if (button == 3) copyLayerCells(warp().selectedLayer, weft().selectedLayer, a, b);
        // Choice: the selection goes with the selected weave to the clicked
        // cell, as a swap or a copy in the layout area's gaps does: the swap
        // of the overview and that of the layout area behave alike.
        if (button == 2 || (button == 1 && shift)) swapLayerCells(warp().selectedLayer, weft().selectedLayer, a, b);
        layoutRedraw("1");
    }
    showDoubleLayoutPointer(nullptr, nullptr, nullptr);
}

void layoutPressHandler(Widget w, XtPointer, XEvent *event, Boolean *);

void layoutDragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    DoubleLayoutState &st = doubleLayout;
    if (event->type == ButtonRelease) {
        XtRemoveEventHandler(w, ButtonReleaseMask | PointerMotionMask, False, layoutDragHandler, nullptr);
        XtAddEventHandler(w, ButtonPressMask, False, layoutPressHandler, nullptr);
        // Forgetting the last painted cell lets the next drag begin on that same cell.
        st.lastPainted[0] = st.lastPainted[1] = -1;
        refreshAfterDrag();
        return;
    }
    if (event->type != MotionNotify) return;
    // Stores the new pointer position, which the lines below read; this call must stay first.
    showDoubleLayoutPointer(w, nullptr, event);
    const int px = warp().pointerPosition, py = weft().pointerPosition;
    // The drag has already dealt with this cell, so small movements inside it do nothing.
    if (px == st.lastPainted[0] && py == st.lastPainted[1]) return;
    if (warp().isThread(px) && weft().isThread(py)) {
        // The selection follows the drag across layers, although the display marks it at the next
        // full redraw.
        setSingleCell(warp().positionLayer[size_t(px)], weft().positionLayer[size_t(py)]);
        const int end = warp().positionThread[size_t(px)], pick = weft().positionThread[size_t(py)];
        const int raised = getMatrixBit(&weaveState.weave, end, pick);
        // Just cells that differ from the value being painted are written and drawn: raised ones
        // stay when painting, lowered ones when erasing.
        if (st.dragPainting ? !raised : raised) {
            setThreadCell(end, pick, st.dragPainting ? 1 : 0);
            fillLayoutCell(px, py, cellPixel(end, pick, imageColoursShown()));
        }
        st.lastPainted[0] = px;
        st.lastPainted[1] = py;
    } else {
        paintStripColor();
    }
}

// Takes the press handler off for the length of the drag; layoutDragHandler puts it back at the
// release.
void startDrag(Widget w) {
    XtRemoveEventHandler(w, ButtonPressMask, False, layoutPressHandler, nullptr);
    XtAddEventHandler(w, ButtonReleaseMask | PointerMotionMask, False, layoutDragHandler, nullptr);
}

// A press in a gap or strip works on whole layer cells, a press in another layer cell selects it,
// and a press in the selected cell edits the weave. The order of the tests below follows this.
void layoutPressHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    focus(w);
    if (event->type != ButtonPress) return;
    readSizes();
    showDoubleLayoutPointer(w, nullptr, event);
    DoubleLayoutState &st = doubleLayout;
    const int px = warp().pointerPosition, py = weft().pointerPosition;
    // The pointer can lie beyond the tables, for example in a very wide window, so the bounds are
    // checked before the layers are read.
    if (size_t(px) >= warp().positionLayer.size() || size_t(py) >= weft().positionLayer.size()) return;
    // A gap is stored as 25 plus the layer before it, so the modulo gives that layer: 26 becomes
    // layer 1. Position 0, a strip, counts as layer 0.
    const int a = std::min(warp().positionLayer[size_t(px)] % 25, warp().layers - 1);
    const int b = std::min(weft().positionLayer[size_t(py)] % 25, weft().layers - 1);
    const int button = int(event->xbutton.button);
    const bool shift = event->xbutton.state & ShiftMask, control = event->xbutton.state & ControlMask;
    // Fixed at the press for the whole drag: button 1 raises cells, any other lowers them.
    st.dragPainting = button == 1;
    const bool threads = warp().isThread(px) && weft().isThread(py);
    const bool inSelected = a == warp().selectedLayer && b == weft().selectedLayer;
    // Button 2 swaps the selected layer cell with the clicked one and button 3 copies it there.
    // Button 1 selects and may recolour a strip entry, and it alone starts a drag.
    if (!threads) {
        if (button == 2) swapLayerCells(warp().selectedLayer, weft().selectedLayer, a, b);
        if (button == 3) copyLayerCells(warp().selectedLayer, weft().selectedLayer, a, b);
        if (button == 1) {
            setSingleCell(a, b);
            paintStripColor();
            redrawWeaveEditor();
            layoutRedraw("1");
            startDrag(w);
        }
        return;
    }
    // The press itself changes no weave cell here, which lets a layer be selected with one click.
    // Motion after it does paint, through layoutDragHandler.
    if (!inSelected) {
        setSingleCell(a, b);
        paintStripColor();
        redrawWeaveEditor();
        layoutRedraw("1");
        startDrag(w);
        return;
    }
    // Taken before the first change, so that undo restores the weave as it was before the press.
    saveUndoSnapshot();
    const int end = warp().positionThread[size_t(px)], pick = weft().positionThread[size_t(py)];
    if (!shift && !control) {
        const int raised = getMatrixBit(&weaveState.weave, end, pick);
        // Button 1 acts on lowered cells and button 3 on raised ones; a cell already in the wanted
        // state is left alone, and its end keeps its shaft.
        if ((button == 1 && !raised) || (button == 3 && raised)) {
            setThreadCell(end, pick, button == 1 ? 1 : 0);
            fillLayoutCell(px, py, cellPixel(end, pick, imageColoursShown()));
            if (showFloatMarks) computeFloatHistogram();
        }
    }
    if (button == 2 || (button == 1 && (shift || control))) {
        // Crop: the corner up to the pointer repeated over the whole cell.
        WeaveDraftState &ws = weaveState;
        BitMatrix cell;
        if (extractLayerCell(&ws.weave, &cell)) {
            // The pointer's own column and row are included: with a layer starting at position 6
            // and the pointer at 8 the corner is 3 ends wide, limited to the size of the cell.
            const int cw = std::min(cell.width, px - warp().firstPosition[a] + 1);
            const int ch = std::min(cell.height, py - weft().firstPosition[b] + 1);
            BitMatrix corner;
            // If the corner can't be allocated, the weave stays unchanged and the redraw below
            // still runs.
            if (cw > 0 && ch > 0 && allocMatrix(&corner, cw, ch)) {
                for (int j = 0; j < ch; ++j)
                    for (int k = 0; k < cw; ++k) setMatrixBit(&corner, k, j, getMatrixBit(&cell, k, j));
                storeLayerCell(&corner, &ws.weave);
                weaveChangedFlag = 1;
            }
        }
        if (showFloatMarks) computeFloatHistogram();
        paintStripColor();
        redrawWeaveEditor();
        layoutRedraw("1");
        // Returning without startDrag keeps pointer movement after a crop from painting over the
        // result.
        return;
    }
    startDrag(w);
}

// Stays installed all the time, also during a drag. The size is read first because the row is
// measured from the bottom edge.
void pointerMotion(Widget w, XtPointer, XEvent *event, Boolean *) {
    readSizes();
    showDoubleLayoutPointer(w, nullptr, event);
}

// The bars are read again by the redraw, so the callback needs none of its arguments.
void scrolled(Widget, XtPointer, XtPointer) { layoutRedraw("1"); }

// A radio box calls back for the button switched off as well, which is ignored, and a size already
// in force returns before any setting is written. Request 2 is needed because the scroll range
// depends on how many cells fit in the window.
void cellSizeChosenDoubleLayout(Widget w, XtPointer client, XtPointer) {
    if (!XmToggleButtonGetState(w)) return;
    const int size = int(reinterpret_cast<intptr_t>(client));
    if (cellWidth == size && cellHeight == size) return;
    cellWidth = cellHeight = size;
    setSetupInt(SK_MESH_PIX, size);
    setSpinEntryInt(4, &cellWidth);
    setSpinEntryInt(5, &cellHeight);
    // The weave editor's own size choice is kept the same. Its buttons start at 3 pixels, so size
    // 3 is button 0, the reverse of the i + 3 given to the callbacks below.
    if (Widget twin = slot(kSlotWeaveZoomRadioMember)) setRadioBoxChoice(XtParent(twin), size - 3);
    layoutRedraw("2");
    redrawWeaveEditor();
}

// The fields and the weave's layout texts stay one: typing copies the field
// into the weave, a weave read shows its texts at the next re-parse.
void textTyped(Widget w, XtPointer client, XtPointer) {
    // The field returns an allocated copy that must be freed with XtFree. The client data is null
    // for the warp and not null for the weft. The layout is not parsed here but at the next
    // request 2 or 4.
    char *t = XmTextFieldGetString(w);
    (client ? weaveState.weftLayout : weaveState.warpLayout) = t ? t : "";
    XtFree(t);
}

void showLayoutTexts() {
    for (int s = 0; s < 2; ++s) {
        Widget f = slot(s == 0 ? kSlotWarpLayoutText : kSlotWeftLayoutText);
        if (!f) continue;
        char *t = XmTextFieldGetString(f);
        const std::string &want = s == 0 ? weaveState.warpLayout : weaveState.weftLayout;
        // A field that already shows the weave's text is left untouched, so repeated redraws don't
        // rewrite what the user is typing.
        if (!t || want != t) setTextFieldText(f, want.c_str());
        XtFree(t);
    }
}

void writeText(int side, const std::string &text) {
    if (Widget f = slot(side == 0 ? kSlotWarpLayoutText : kSlotWeftLayoutText)) setTextFieldText(f, text.c_str());
}

void textSensitive(int side, bool on) {
    if (Widget f = slot(side == 0 ? kSlotWarpLayoutText : kSlotWeftLayoutText)) XtSetSensitive(f, on ? True : False);
}

// The spin entries receive the addresses of the weave's own numbers, which must therefore outlive
// them; weaveState is global.
void showLayerFields() {
    setSpinEntryInt(9, &weaveState.warpLayers);
    setSpinEntryInt(10, &weaveState.weftLayers);
}

// Serves two hooks: sizeChanged passes null, while the layer cell code passes its own request
// text.
void sizeChange(const char *client) { changeDimWeaveCB(slot(kSlotWeaveArea), const_cast<char *>(client), nullptr); }

}  // namespace

// The screen size is read before the first parse, which derives the margin from it, and the depth
// before the pixels are built. The hooks are installed before the return for a missing area, so
// the layout logic can use them even then.
void initDoubleLayoutWindow() {
    doubleLayout.selectionMode = 0;
    warp().selectedLayer = weft().selectedLayer = 0;
    Display *dpy = displayGlobals.display;
    if (dpy) {
        layoutScreenWidth = DisplayWidth(dpy, DefaultScreen(dpy));
        layoutScreenHeight = DisplayHeight(dpy, DefaultScreen(dpy));
        layerPixelDepth = DefaultDepth(dpy, DefaultScreen(dpy));
    }
    buildLayerComboPixels();
    doubleLayoutUi.writeLayoutText = writeText;
    doubleLayoutUi.setTextSensitive = textSensitive;
    doubleLayoutUi.redraw = layoutRedraw;
    doubleLayoutUi.windowMapped = mapped;
    doubleLayoutUi.setLayerFields = showLayerFields;
    doubleLayoutUi.sizeChanged = [] { sizeChange(nullptr); };
    layerSizeChange = sizeChange;
    weaveRefresh.messageText = message;
    // The quick path of redisplayAfterWeaveChange: a live simulation is shown.
    // Off (the weave plan, or a simulation too slow to follow each change),
    // the layer changes refresh every view.
    weaveRefresh.redisplayFlag = [] {
        // Both conditions must hold: a simulation is shown and its quality setting has reached the
        // limit for live redraws.
        return simulationShown != 0 && int(SimulationQuality) >= liveRedrawQualityLimit;
    };
    weaveRefresh.floatWindowMapped = [] { return windowMapped[8] != 0; };
    weaveRefresh.drawFloatHistogramView = drawFloatHistogramView;
    weaveRefresh.saveSelvedgeInFabric = [] { return setupInt(SK_SAVE_SELVEDGE_IN_FABRIC) != 0; };
    weaveRefresh.markFabricSizeChanged = [] { weaveSizeChangePending = true; };
    weaveRefresh.weaveEditorMapped = [] { return windowMapped[kWeaveEditorMappedFlag] != 0; };
    // The views are redrawn before the change is announced, here as in redisplayAll below.
    weaveRefresh.redisplayAfterWeaveChange = [] {
        redisplayAfterWeaveChange();
        weaveChanged(1);
    };
    weaveRefresh.redisplayAll = [] {
        redisplayAll();
        weaveChanged(1);
    };
    // The operation number travels as text, the form this callback takes. The buffer holds any
    // 32-bit number, but it lives just for the call.
    weaveRefresh.weaveOperation = [](int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", n);
        applyToWeaveCB(slot(0), text, nullptr);
    };
    Widget a = areaDoubleLayout();
    if (!a) return;
    // The two scroll bars beside the area in its form.
    WidgetList kids = nullptr;
    Cardinal n = 0;
    // The child list belongs to the form widget and must not be freed.
    XtVaGetValues(XtParent(a), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) {
        if (!XmIsScrollBar(kids[i])) continue;
        // XmNorientation is written as an unsigned char; a larger variable would be filled in just
        // partly.
        unsigned char o = XmHORIZONTAL;
        XtVaGetValues(kids[i], XmNorientation, &o, nullptr);
        (o == XmHORIZONTAL ? hbar : vbar) = kids[i];
        // The drag callback makes the display follow the slider while it is moved, not just when
        // it is let go.
        XtAddCallback(kids[i], XmNvalueChangedCallback, scrolled, nullptr);
        XtAddCallback(kids[i], XmNdragCallback, scrolled, nullptr);
    }
    // Choice: the set-up speaks of steps of 1 where the wheel helper's last
    // two arguments are reverse flags; 0 and 0 keep the directions as the
    // user expects them and scroll by the helper's own step.
    addWheelScrolling(a, vbar, hbar, 0, 0);
    // The press handler is exchanged during a drag, whereas the motion handler below stays for
    // good and keeps the pointer label current.
    XtAddEventHandler(a, ButtonPressMask, False, layoutPressHandler, nullptr);
    XtAddEventHandler(a, PointerMotionMask, False, pointerMotion, nullptr);
    if (Widget o = overview()) XtAddEventHandler(o, ButtonPressMask, False, overviewPressHandler, nullptr);
    if (Widget member = slot(kSlotDoubleZoomRadioMember)) {
        Widget radio = XtParent(member);
        WidgetList cells = nullptr;
        Cardinal count = 0;
        XtVaGetValues(radio, XmNchildren, &cells, XmNnumChildren, &count, nullptr);
        // The cell size comes from the button's place in the box: the first child stands for 3
        // pixels, the second for 4.
        for (Cardinal i = 0; i < count; ++i)
            XtAddCallback(cells[i], XmNvalueChangedCallback, cellSizeChosenDoubleLayout, reinterpret_cast<XtPointer>(intptr_t(i + 3)));
    }
    for (int s = 0; s < 2; ++s)
        if (Widget f = slot(s == 0 ? kSlotWarpLayoutText : kSlotWeftLayoutText))
            XtAddCallback(f, XmNvalueChangedCallback, textTyped, reinterpret_cast<XtPointer>(intptr_t(s)));
    // The fields start out with the weave's texts, so they agree before the first parse.
    showLayoutTexts();
}

// Before a weave is read: the layout fields empty, the weave's number fields
// bound again.
void resetDoubleLayoutFields() {
    // Writes straight to the fields instead of going through setLayoutText. It has to run before
    // the weave is read, so that texts from the new weave are not wiped afterwards.
    for (int side = 0; side < 2; ++side) writeText(side, "");
    refreshWeaveNumberFields();
}
