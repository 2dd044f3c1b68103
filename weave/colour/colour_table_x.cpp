/*
 * Draws and runs the colour table window: palette grid and overview, thread-colour strips, design
 * palette, blankets, sample, L*a*b* diagram and editor fields. The shared state is
 * currentColorKind with currentColorIndex: a press, key or callback changes it or the colour it
 * names, then refreshColorDialog copies that entry into currentColorCopy, fills the fields and
 * redraws. Through colourChanged, thread-colour changes also reach the colourway and mark the
 * fabric modified. A second path paints thread colours into the pattern from presses on the fabric
 * view. The mouse handlers are attached once, at the first drawing or opening.
 */
#include "colour/colour_table_x.h"

#include <X11/Shell.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <X11/keysym.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "colour/blanket.h"
#include "colour/colour_editor.h"
#include "colour/colour_links.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/colour_texts.h"
#include "colour/colour_windows.h"
#include "colour/colour_x.h"
#include "colour/palette_actions.h"
#include "colour/palette_edit.h"
#include "colour/pattern_x.h"
#include "colour/patterns.h"
#include "colour/thread_paint.h"
#include "colour/variants.h"
#include "colour/variants_x.h"
#include "colour/weft_blanket_x.h"
#include "colour/yarn_fields.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/palette_files.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"
#include "weave_editor/weave_state.h"

// Counts the drawings of the palette grid, the strips and the blankets that got past their
// visibility tests. The overview, the diagram, the design palette and the sample do not count.
int colourTableRedraws = 0;
// The colour-picking cursor now set on the fabric view, or 0 while the view has its normal one.
// cursorHook reads it to know whether there is a cursor to take off again.
Cursor fabricViewCursor = 0;

// The fabric view's thread lookup and modified flag.
int threadAtViewPixel(int p, int side);
void pickColorFromWeaveCell(int end, int pick);
void setFabricModified(int flag);
void redrawThreadsInView(int side, int first, int last);
void renderWholeView();
void setRulerCursor(int side, int thread);
extern int viewExtentMode;

namespace {

// Callback data arrives as a decimal string. A null or empty string gives the default, and text
// that is no number gives 0 because atoi does.
int number(XtPointer client, int dflt) {
    const char *s = static_cast<const char *>(client);
    return s && *s ? atoi(s) : dflt;
}

constexpr int kPaletteSlot = 284, kOverviewSlot = 635, kSampleSlot = 935;
constexpr int kNameFirstSlot = 642, kPaletteYarnSlot = 826;
// The six palette texts: name, comment, further text, name caption, screen
// and print code captions.
constexpr int kTextSlots[6] = {636, 637, 638, 639, 640, 641};
// A row holds 25 thread colours, warp 0 to 24 above weft 25 to 49; the 26th column is the
// background colour and spans both rows.
constexpr int kStripColumns = 26, kStripRows = 2;
// Window numbers whose thread-colour strip makes the picking cursor wanted.
constexpr int kStripWindows[4] = {0, 1, 2, 5};

// Looks the widget up by name at each call instead of keeping a pointer. The result is null
// without a main window or when no such widget exists, so callers have to test it.
Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
Widget tableDialog() { return named("*colourTable"); }
Widget stripWidget() { return named("*ctStrip"); }
// The thread-colour strips of windows 0, 1, 2 and 5.
constexpr const char *kStripNames[4] = {"*ctStrip", "*patternStrip", "*window02Strip", "*fdStrip"};
// The window number whose strip w is, or -1.
int stripWindowOf(Widget w) {
    // named() gives null for a strip that does not exist, and a null w would compare equal to it
    // and be taken for that strip.
    if (!w) return -1;
    for (int i = 0; i < 4; ++i)
        if (w == named(kStripNames[i])) return kStripWindows[i];
    return -1;
}
bool isStrip(Widget w) { return stripWindowOf(w) >= 0; }
// The colour blankets of window 5: side 0 warp, 1 weft; -1 for other widgets.
constexpr const char *kBlanketNames[2] = {"*blanketWarp", "*blanketWeft"};
int blanketSideOf(Widget w) {
    // As in stripWindowOf, a null w must not match the null of a missing blanket.
    if (!w) return -1;
    for (int i = 0; i < 2; ++i)
        if (w == named(kBlanketNames[i])) return i;
    return -1;
}
Widget designWidget() { return named("*ctDesignPalette"); }
Widget scrollWidget() { return named("*ctPaletteScroll"); }
Widget valueField(int i) {
    char name[16];
    snprintf(name, sizeof name, "*ctValue%d", i);
    return named(name);
}
Widget scaleWidget(bool lab, int i) {
    char name[16];
    snprintf(name, sizeof name, lab ? "*ctLab%d" : "*ctScale%d", i);
    return named(name);
}

bool tableOpen() { return windowMapped[0] != 0; }

// One GC serves all drawing here and is made at the first use. Since it is shared, a caller sets
// the foreground before it draws and must take off a clip it has set, or the next drawing is cut
// by it.
GC drawGCColourTable(Widget w) {
    static GC gc = nullptr;
    if (!gc) gc = XCreateGC(XtDisplay(w), RootWindowOfScreen(XtScreen(w)), 0, nullptr);
    return gc;
}

Dimension widthOfColourTable(Widget w) {
    Dimension width = 0;
    XtVaGetValues(w, XmNwidth, &width, nullptr);
    return width;
}
Dimension heightOfColourTable(Widget w) {
    Dimension height = 0;
    XtVaGetValues(w, XmNheight, &height, nullptr);
    return height;
}

// XtWindow gives a usable window only for a realized widget, so drawing functions ask this before
// their first Xlib call.
bool drawable(Widget w) { return w && XtIsRealized(w) && isWidgetViewable(w); }

// A drawing function repaints its whole widget, so the expose events still queued for that window
// would merely cause the same work again. They are taken out of the queue before the drawing
// starts.
void discardExposes(Widget w) {
    XEvent e;
    while (XCheckWindowEvent(XtDisplay(w), XtWindow(w), ExposureMask, &e)) {
    }
}

void fillColourTable(Widget w, unsigned long pixel, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    XSetForeground(XtDisplay(w), drawGCColourTable(w), pixel);
    XFillRectangle(XtDisplay(w), XtWindow(w), drawGCColourTable(w), x, y, unsigned(width), unsigned(height));
}

// XDrawRectangle covers one pixel more than the width and height it gets, hence the minus 1: a
// frame of width 40 at x 0 covers columns 0 to 39 and stays inside its cell. Sizes of 1 or less
// are skipped, as the unsigned size would become 0 or wrap round.
void frameColourTable(Widget w, unsigned long pixel, int x, int y, int width, int height) {
    if (width <= 1 || height <= 1) return;
    XSetForeground(XtDisplay(w), drawGCColourTable(w), pixel);
    XDrawRectangle(XtDisplay(w), XtWindow(w), drawGCColourTable(w), x, y, unsigned(width - 1), unsigned(height - 1));
}

void line(Widget w, unsigned long pixel, int x1, int y1, int x2, int y2) {
    XSetForeground(XtDisplay(w), drawGCColourTable(w), pixel);
    XDrawLine(XtDisplay(w), XtWindow(w), drawGCColourTable(w), x1, y1, x2, y2);
}

unsigned long black() { return colorPixelOfRGB(0, 0, 0); }
unsigned long white() { return colorPixelOfRGB(255, 255, 255); }

// Without a loaded font text() draws nothing, but the layouts still need a line height; 12 stands
// in for it and keeps the heights computed from it above zero.
int fontHeightColourTable() { return normalXftFont ? normalXftFont->ascent + normalXftFont->descent : 12; }

// The y given is the top of the line. Xft wants the baseline, so the font's ascent is added here
// and callers can place lines at multiples of fontHeightColourTable.
void text(Widget w, bool whiteText, int x, int y, const std::string &s) {
    if (!normalXftFont || s.empty()) return;
    XftDraw *draw = useXftDrawable(XtWindow(w));
    XftDrawStringUtf8(draw, &xftColours[whiteText ? kXftWhite : kXftBlack], normalXftFont, x, y + normalXftFont->ascent,
                      reinterpret_cast<const FcChar8 *>(s.data()), int(s.size()));
}

// The choice follows the triple on show, print or screen. A grey value of 128 still gets white
// text, 129 gets black.
bool whiteOn(const ColorEntry &e) {
    const bool print = showPrintColors == 1;
    return greyValueOfRGB(print ? e.printR : e.screenR, print ? e.printG : e.screenG, print ? e.printB : e.screenB) < 129;
}

// ---- the palette grid and the overview ----------------------------------

void cellSize(Widget w, int *cw, int *ch) {
    *cw = std::max(1, int(widthOfColourTable(w)) / std::max(1, paletteColumns));
    *ch = std::max(1, int(heightOfColourTable(w)) / std::max(1, paletteRows));
}

void drawPaletteOverview();
void drawLabRowDiagram();
void firstRedraw();

// Draws the visible page of the palette, beginning at paletteScrollRow, and after it the overview
// and the L*a*b* diagram, which depend on the same scroll row and current colour. Pixels are
// matched for the visible colours alone, so the cost does not grow with the palette.
void drawPaletteGrid() {
    Widget w = slot(kPaletteSlot);
    if (!drawable(w) || !PaletteWindowColors) return;
    firstRedraw();
    ++colourTableRedraws;
    discardExposes(w);
    const int first = paletteScrollRow * paletteColumns;
    // The last page may be short. With 95 colours, 10 columns, 5 rows and scroll row 5, first is
    // 50 and shown is min(50, 45) = 45; the remaining 5 cells are filled black below. A scroll row
    // past the end gives 0.
    const int shown = std::min(paletteColumns * paletteRows, std::max(0, paletteColorCount - first));
    if (shown > 0) matchAndSetColorPixels(PaletteWindowColors + first, shown);
    int cw, ch;
    cellSize(w, &cw, &ch);
    const int lh = fontHeightColourTable();
    const bool codeFirst = colourLinks.paletteHeader && !colourLinks.paletteHeader->nameFirst;
    for (int r = 0; r < paletteRows; ++r)
        for (int c = 0; c < paletteColumns; ++c) {
            const int i = first + r * paletteColumns + c;
            const int x = c * cw, y = r * ch;
            if (i >= paletteColorCount) {
                fillColourTable(w, black(), x, y, cw, ch);
                continue;
            }
            const ColorEntry &e = PaletteWindowColors[i];
            fillColourTable(w, e.pixel, x, y, cw, ch);
            const bool current = currentColorKind == kPaletteColor && currentColorIndex == i;
            // The current cell takes the opposite text colour, so it stands out even where the
            // cell is too small for its frame to be noticed.
            const bool whiteText = current ? !whiteOn(e) : whiteOn(e);
            std::string lines[2];
            if (e.name && *e.name) {
                lines[0] = e.name, lines[1] = e.code ? e.code : "";
                if (codeFirst) std::swap(lines[0], lines[1]);
            } else if (e.code && *e.code) {
                lines[0] = e.code;
            } else {
                // A colour with neither name nor code shows its number counted from 1, so entry 0
                // reads "1.".
                lines[0] = std::to_string(i + 1) + ".";
            }
            // A line is drawn only when it fits whole. With a line height of 14 the first needs a
            // cell of 16 pixels and both need 30; lower cells show the first line or none.
            for (int k = 0; k < 2; ++k)
                if ((k + 1) * lh + 2 <= ch) text(w, whiteText, x + 2, y + 1 + k * lh, lines[k]);
        }
    // The frame comes after the whole grid, because a neighbouring cell filled later could paint
    // over it. Black outside and white inside keep it visible on dark and light colours alike.
    if (currentColorKind == kPaletteColor && currentColorIndex >= first && currentColorIndex < first + shown) {
        const int k = currentColorIndex - first;
        const int x = (k % paletteColumns) * cw, y = (k / paletteColumns) * ch;
        frameColourTable(w, black(), x, y, cw, ch);
        frameColourTable(w, white(), x + 1, y + 1, cw - 2, ch - 2);
    }
    drawPaletteOverview();
    drawLabRowDiagram();
}

// The L*a*b* row diagram: one palette row (the current palette colour's, or
// the first visible one) in three projections side by side, a* against L*,
// b* against L* and a* against b*, over a grid of light lines. Each colour
// is a 5 x 5 square in its own pixel, consecutive colours joined by lines,
// the row before as single points. A hundredth of a unit is scale / 5000
// pixels, the scale an eighth of the screen height. Only while the editor
// shows L*a*b*; otherwise the area is cleared.
void drawLabRowDiagram() {
    Widget w = named("*ctLabDiagramArea");
    if (!drawable(w)) return;
    discardExposes(w);
    const int width = widthOfColourTable(w), height = heightOfColourTable(w);
    fillColourTable(w, white(), 0, 0, width, height);
    if (colorModel != 2 || !PaletteWindowColors || paletteColumns <= 0 || paletteColorCount <= 0) return;
    // Without a current palette colour the diagram follows the scroll position. The row before it
    // is shown too, for comparison; in row 0 there is none.
    const int row = currentColorKind == kPaletteColor ? currentColorIndex / paletteColumns : paletteScrollRow;
    // On a screen 1080 pixels high the scale is 135, so k is 0.027 and an L* of 100, stored as
    // 10000, lies 270 pixels above the bottom line.
    const double k = HeightOfScreen(XtScreen(w)) / 8.0 / 5000.0;
    const int pw = width / 3, bottom = height - 4;
    Display *dpy = XtDisplay(w);
    GC gc = drawGCColourTable(w);
    struct Lab {
        int L, a, b;
        unsigned long pixel;
    };
    // Collects the L*a*b* values and pixels of one palette row. Row -1 gives an empty list, and
    // the last row stops at the palette's end instead of running past it.
    auto rowColours = [&](int r) {
        std::vector<Lab> out;
        if (r < 0) return out;
        const int first = r * paletteColumns, last = std::min(first + paletteColumns, paletteColorCount);
        if (first < last) matchAndSetColorPixels(PaletteWindowColors + first, last - first);
        for (int i = first; i < last; ++i) {
            const ColorEntry &e = PaletteWindowColors[i];
            Lab c{e.L, e.a, e.b, e.pixel};
            // An entry without measured values would sit at the origin, so its position is worked
            // out from its print triple. The entry itself is not changed.
            if (!isMeasured(e)) rgbToLabValues(e.printR, e.printG, e.printB, &c.L, &c.a, &c.b);
            out.push_back(c);
        }
        return out;
    };
    const std::vector<Lab> now = rowColours(row), before = rowColours(row - 1);
    // Panel p's point of a colour: x from a* (panels 0, 2) or b* (panel 1),
    // y from L* (panels 0, 1) or b* (panel 2).
    auto point = [&](int p, const Lab &c, int *x, int *y) {
        *x = p * pw + pw / 2 + int((p == 1 ? c.b : c.a) * k);
        *y = p == 2 ? height / 2 - int(c.b * k) : bottom - int(c.L * k);
    };
    for (int p = 0; p < 3; ++p) {
        // Each panel is clipped to its third of the width, as strong a* or b* values would
        // otherwise draw into the panel beside it.
        XRectangle clip{short(p * pw), 0, static_cast<unsigned short>(pw), static_cast<unsigned short>(height)};
        XSetClipRectangles(dpy, gc, 0, 0, &clip, 1, Unsorted);
        // The grid: a* and b* every 20 units (the zero axes darker), L*
        // every 10.
        for (int v = -12000; v <= 12000; v += 2000) {
            const unsigned long grid = v == 0 ? interfaceColors[kGrey50].pixel : interfaceColors[kGrey80].pixel;
            const int x = p * pw + pw / 2 + int(v * k);
            line(w, grid, x, 0, x, height);
            if (p == 2) line(w, grid, p * pw, height / 2 - int(v * k), p * pw + pw, height / 2 - int(v * k));
        }
        for (int L = 0; p < 2 && L <= 10000; L += 1000)
            line(w, interfaceColors[kGrey80].pixel, p * pw, bottom - int(L * k), p * pw + pw, bottom - int(L * k));
        for (const Lab &c : before) {
            int x, y;
            point(p, c, &x, &y);
            XSetForeground(dpy, gc, c.pixel);
            XDrawPoint(dpy, XtWindow(w), gc, x, y);
        }
        // The joining lines are drawn in a loop of their own before the squares, so that the
        // squares lie on top and no line crosses a colour.
        for (size_t i = 0; i < now.size(); ++i) {
            int x, y;
            point(p, now[i], &x, &y);
            if (i > 0) {
                int px, py;
                point(p, now[i - 1], &px, &py);
                line(w, black(), px, py, x, y);
            }
        }
        for (const Lab &c : now) {
            int x, y;
            point(p, c, &x, &y);
            fillColourTable(w, c.pixel, x - 2, y - 2, 5, 5);
        }
        // The GC is shared with the other drawing functions; a clip left on it would cut their
        // output to this panel.
        XSetClipMask(dpy, gc, None);
        line(w, black(), p * pw + pw - 1, 0, p * pw + pw - 1, height);
        static const char *const kAxes[3][2] = {{"a", "L"}, {"b", "L"}, {"a", "b"}};
        text(w, false, p * pw + pw - 12, height / 2 + 2, kAxes[p][0]);
        text(w, false, p * pw + pw / 2 + 3, 2, kAxes[p][1]);
    }
}

// Paints the whole palette scaled to the widget, pixel by pixel into an image that is sent at
// once, with a frame round the rows the grid shows. It uses the screen triples directly, so
// entries that have not been matched to pixels yet can be shown too.
void drawPaletteOverview() {
    Widget w = slot(kOverviewSlot);
    if (!tableOpen() || !drawable(w) || !PaletteWindowColors) return;
    discardExposes(w);
    const int width = widthOfColourTable(w), height = heightOfColourTable(w);
    // Nothing to show: no division by an empty palette or a zero size.
    if (paletteColorCount <= 0 || width <= 0 || height <= 0 || paletteColumns <= 0) return;
    Display *dpy = XtDisplay(w);
    const int depth = DefaultDepthOfScreen(XtScreen(w));
    XImage *image = XCreateImage(dpy, DefaultVisualOfScreen(XtScreen(w)), unsigned(depth), ZPixmap, 0, nullptr,
                                 unsigned(width), unsigned(height), 32, 0);
    if (!image) return;
    // The buffer must come from malloc, because XDestroyImage frees it along with the image.
    image->data = static_cast<char *>(malloc(size_t(image->bytes_per_line) * size_t(height)));
    if (!image->data) {
        XDestroyImage(image);
        return;
    }
    for (int y = 0; y < height; ++y) {
        const long band = long(paletteColorCount) * y / (long(paletteColumns) * height);
        for (int x = 0; x < width; ++x) {
            // In a short last row the columns past its end would point beyond the palette, so they
            // repeat the last colour: of 95 colours, row 9 column 9 would be 99 and becomes 94.
            const long i = std::min<long>(band * paletteColumns + long(paletteColumns) * x / width, paletteColorCount - 1);
            const ColorEntry &e = PaletteWindowColors[i];
            XPutPixel(image, x, y, colorPixelOfRGB(e.screenR, e.screenG, e.screenB));
        }
    }
    XPutImage(dpy, XtWindow(w), drawGCColourTable(w), image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XDestroyImage(image);
    // The visible page.
    const int rows = paletteRowCount();
    if (rows > 0) {
        const int top = paletteScrollRow * height / rows;
        // The end is held to the row count because the page may reach past it. In a long palette
        // the page can shrink to almost nothing: 5 rows at row 100 of 400 on 100 pixels run from
        // 25 to 26, and the frame is then made 2 high.
        const int bottom = std::min(rows, paletteScrollRow + paletteRows) * height / rows;
        frameColourTable(w, white(), 0, top, width, std::max(2, bottom - top));
    }
}

// ---- the thread-colour strip ----------------------------------------------

// The pixel of an entry's shown triple (the table's pixels may not be set yet).
unsigned long pixelOf(const ColorEntry &e) {
    return showPrintColors == 1 ? colorPixelOfRGB(e.printR, e.printG, e.printB)
                                : colorPixelOfRGB(e.screenR, e.screenG, e.screenB);
}

// The pixel of the yarn's shown step. The step is held to 5, the last of the six steps a thread
// colour has in the table.
unsigned long threadPixel(int colour) {
    const YarnRecord &y = yarnOfColour(colour);
    return pixelOf(ThreadColorTable[threadColorSlot(0, std::min<int>(y.currentStep, 5), 0, colour)]);
}

void installHandlers();

// Draws one strip: 50 thread cells, the background column and the frame of the current colour. The
// strips of the four windows share this layout, and stripColourAt is given the same widget size to
// turn a press back into a colour, so a change of the geometry has to be made on both sides.
void drawStrip(Widget w) {
    if (!drawable(w) || !ThreadColorTable) return;
    installHandlers();
    ++colourTableRedraws;
    discardExposes(w);
    // The "+" and "-" labels read the blanket's section lists.
    buildSectionFlags(0);
    buildSectionFlags(1);
    const int width = widthOfColourTable(w), height = heightOfColourTable(w);
    const int cw = std::max(1, width / kStripColumns), ch = std::max(1, height / kStripRows);
    for (int row = 0; row < kStripRows; ++row)
        for (int k = 0; k < 25; ++k) {
            const int colour = k + 25 * row, x = k * cw, y = row * ch;
            const ColorEntry &e = ThreadColorTable[colour];
            const YarnRecord &yarn = yarnOfColour(colour);
            // Colour 49 has no plain fill; it is shown as a pattern of 4 x 2 squares, whose colour
            // is shifted by one between the rows through q / 4 so that they alternate both ways.
            if (colour == 49) {
                // Eight small squares in two interface colours.
                for (int q = 0; q < 8; ++q)
                    fillColourTable(w, (q + q / 4) % 2 ? interfaceColors[kGrey50].pixel : interfaceColors[kGrey80].pixel,
                         x + (q % 4) * cw / 4, y + (q / 4) * ch / 2, cw / 4 + 1, ch / 2 + 1);
            } else {
                fillColourTable(w, threadPixel(colour), x, y, cw, ch);
            }
            // The other steps of a yarn of several colours as bars at the right.
            if (yarn.colorSteps > 1)
                for (int s = 0; s < yarn.colorSteps && s < 6; ++s) {
                    // The shown step already fills the cell, so its bar is left out. With 3 steps
                    // in a cell 30 high the bars start at 0, 10 and 20; if step 1 is shown, the
                    // cell's own colour stays visible between the other two.
                    if (s == yarn.currentStep) continue;
                    fillColourTable(w, pixelOf(ThreadColorTable[threadColorSlot(0, s, 0, colour)]), x + cw * 3 / 4,
                         y + s * ch / yarn.colorSteps, cw / 4, std::max(1, ch / yarn.colorSteps));
                }
            const bool current = currentColorKind == kThreadColor && currentColorIndex == colour;
            bool whiteText = colour == 49 || whiteOn(e);
            if (current) whiteText = !whiteText;
            text(w, whiteText, x + 2, y + 1, threadStripLabel(colour));
            // A hidden colour is crossed out with double lines in the label's colour, which
            // contrasts with the cell.
            if (weaveState.hiddenColorFlags[colour]) {
                const unsigned long p = whiteText ? white() : black();
                line(w, p, x, y, x + cw - 1, y + ch - 1);
                line(w, p, x + 1, y, x + cw - 1, y + ch - 2);
                line(w, p, x + cw - 1, y, x, y + ch - 1);
                line(w, p, x + cw - 2, y, x, y + ch - 2);
            }
        }
    // The background column.
    const ColorEntry &bg = ThreadColorTable[kBackgroundSlot];
    // The background column takes what the division leaves over: a strip 270 wide has cells of 10
    // and a last column from 250 to the right edge, 20 wide.
    fillColourTable(w, pixelOf(bg), 25 * cw, 0, width - 25 * cw, height);
    text(w, whiteOn(bg), 25 * cw + 2, 1, "#");
    line(w, white(), 0, ch, 25 * cw, ch);
    frameColourTable(w, black(), 0, 0, width, height);
    // A negative fx means no frame: the current colour is then a palette or design colour, which
    // has no place in the strip.
    int fx = -1, fy = 0, fh = ch;
    if (currentColorKind == kThreadColor && currentColorIndex >= 0 && currentColorIndex < 50)
        fx = (currentColorIndex % 25) * cw, fy = (currentColorIndex / 25) * ch;
    else if (currentColorKind == kBackgroundColor)
        fx = 25 * cw, fh = height;
    if (fx >= 0) {
        frameColourTable(w, black(), fx, fy, cw, fh);
        frameColourTable(w, white(), fx + 1, fy + 1, cw - 2, fh - 2);
    }
}

// ---- the design-image palette ----------------------------------------------

constexpr int kDesignCellWidth = 48;

// Lists the design image's colours under a header line, in cells 48 wide and two text lines high.
// pressHandler repeats this geometry to find the clicked colour, so the two must be changed
// together.
void drawDesignPalette() {
    Widget w = designWidget();
    if (!drawable(w)) return;
    discardExposes(w);
    const int width = widthOfColourTable(w), height = heightOfColourTable(w);
    // The cells do not cover the whole widget, and the number of colours can shrink with another
    // image, so the old contents are cleared first.
    XClearWindow(XtDisplay(w), XtWindow(w));
    const DesignImage &image = designImage;
    const int count = designImageColourCount();
    if (!DesignPalette || count <= 0) return;
    char header[512];
    snprintf(header, sizeof header, "%s %ux%u; %d %s", image.fileName.c_str(), unsigned(image.width),
             unsigned(image.height), count, message(71));
    const int lh = fontHeightColourTable();
    text(w, false, 2, 1, header);
    const int columns = std::max(1, width / kDesignCellWidth);
    const int ch = 2 * lh + 4;
    for (int i = 0; i < count; ++i) {
        const int x = (i % columns) * kDesignCellWidth, y = lh + 2 + (i / columns) * ch;
        // Cells lie in rising order of y, so once one starts below the widget the rest do too.
        if (y > height) break;
        const ColorEntry &e = DesignPalette[i];
        std::string first = e.name && *e.name ? e.name : std::to_string(i + 1);
        // The transparent colour is drawn as a chequer of 8-pixel squares mixed with grey, and its
        // name gives way to message 660. The min() keeps the last squares inside the cell.
        if (i == image.transparentIndex) {
            for (int q = 0; q < kDesignCellWidth; q += 8)
                for (int r = 0; r < ch; r += 8)
                    fillColourTable(w, (q / 8 + r / 8) % 2 ? e.pixel : interfaceColors[kGrey80].pixel, x + q, y + r,
                         std::min(8, kDesignCellWidth - q), std::min(8, ch - r));
            first = message(660);
        } else {
            fillColourTable(w, e.pixel, x, y, kDesignCellWidth, ch);
        }
        text(w, whiteOn(e), x + 2, y + 1, first);
        if (e.code) text(w, whiteOn(e), x + 2, y + 1 + lh, e.code);
        if (currentColorKind == kDesignImageColor && currentColorIndex == i) {
            frameColourTable(w, black(), x, y, kDesignCellWidth, ch);
            frameColourTable(w, white(), x + 1, y + 1, kDesignCellWidth - 2, ch - 2);
        }
    }
}

// Shows currentColorCopy and not the table entry, so what appears is the colour as of the last
// refreshColorDialog or label drawing that renewed the copy.
void drawSample() {
    Widget w = slot(kSampleSlot);
    if (!drawable(w)) return;
    discardExposes(w);
    setColorPixel(&currentColorCopy);
    fillColourTable(w, currentColorCopy.pixel, 0, 0, widthOfColourTable(w), heightOfColourTable(w));
}

// ---- the colour blankets (window 5) ---------------------------------------------

int textWidth(const std::string &s) {
    // The advance xOff is returned rather than the inked width, so a trailing blank counts; the
    // header of an inactive section is centred with its blank included.
    if (!normalXftFont || s.empty()) return 0;
    XGlyphInfo info;
    XftTextExtentsUtf8(XtDisplay(topLevel), normalXftFont, reinterpret_cast<const FcChar8 *>(s.data()), int(s.size()),
                       &info);
    return info.xOff;
}

int blanketHeader() { return fontHeightColourTable() + 4; }

// The blankets share window 5 with the fabric data. Each drawing of a blanket
// titles the window with the sections, however the window was opened (the
// colour blanket entry or the fabric data window, Ctrl+I, both show the
// blankets); once closed from the colour blanket entry it takes its own title
// back until the next drawing.
bool blanketTitleShown = false;
std::string windowOwnTitle;

// The title belongs to the shell round the dialog, so the parent is asked. No parent or no title
// gives an empty string.
std::string dialogTitleOf(Widget dialog) {
    char *title = nullptr;
    if (XtParent(dialog)) XtVaGetValues(XtParent(dialog), XmNtitle, &title, nullptr);
    return title ? title : "";
}

// "Blanket (warp sections x length, weft sections x length)".
void setBlanketTitle() {
    // The numbers are threads per side: 4 warp sections of 20 and 3 weft sections of 10 give
    // "(80,30)" after the caption.
    Widget shell = named("*window05");
    if (!shell) return;
    const PatternRecord &w = patternRecords[0], &f = patternRecords[1];
    char title[256];
    snprintf(title, sizeof title, "%s (%d,%d)", message(302), w.sectionCount * w.sectionLength,
             f.sectionCount * f.sectionLength);
    setDialogTitle(shell, title);
}

void installHandlers();

// The section counts and lengths of both sides (spin entries 26..29).
void bindSectionEntries(int side) {
    if (!spinEntries) return;
    // The entries are given the addresses of the record's own fields: 26 and 27 the section counts
    // of warp and weft, 28 and 29 the section lengths.
    setSpinEntryInt(26 + side, &patternRecords[side].sectionCount);
    setSpinEntryInt(28 + side, &patternRecords[side].sectionLength);
}

// Title, spin entries and section flags are brought up to date before the visibility test, so a
// blanket that cannot be drawn at the moment still leaves them right. The drawing itself needs
// window 5 mapped and the widget viewable.
void drawBlanket(int side) {
    Widget w = named(kBlanketNames[side]);
    if (!w || !ThreadColorTable) return;
    installHandlers();
    setBlanketTitle();
    if (windowMapped[5]) bindSectionEntries(side);
    buildSectionFlags(side);
    if (!windowMapped[5] || !drawable(w)) return;
    ++colourTableRedraws;
    discardExposes(w);
    XClearWindow(XtDisplay(w), XtWindow(w));
    const int width = widthOfColourTable(w), height = heightOfColourTable(w);
    // The layout gives the cell sizes and the rows in use. pressHandler calls blanketLayout with
    // the same arguments, which is what makes presses hit the cells drawn here.
    const BlanketLayout l = blanketLayout(side, width, height, blanketHeader());
    const PatternRecord &r = patternRecords[side];
    const int lh = fontHeightColourTable();
    fillColourTable(w, white(), 0, 0, width, l.header);
    fillColourTable(w, white(), 0, 0, l.header, height);
    for (int s = 0; s < l.sections; ++s) {
        char head[16];
        // A star marks an active section. The test s < 25 comes first, so a flag is not read for a
        // section beyond the first 25.
        snprintf(head, sizeof head, "%d%c", s + 1, s < 25 && r.sectionActive[s] ? '*' : ' ');
        const int x = l.header + s * l.cellWidth;
        text(w, false, x + std::max(0, (l.cellWidth - textWidth(head)) / 2), 2, head);
    }
    const bool sideCurrent = currentColorKind == kThreadColor && currentColorIndex >= 25 * side &&
                             currentColorIndex < 25 * side + 25;
    for (int k = 0; k < l.rowCount; ++k) {
        const int y = l.header + k * l.cellHeight;
        // Row letters tell the sides apart: capitals for the warp, small letters for the weft. Row
        // number 2 is C or c.
        text(w, false, 2, y + 2, std::string(1, char((side ? 'a' : 'A') + l.rows[k])));
        for (int s = 0; s < l.sections; ++s) {
            const int colour = blanketThreadColour(side, s, l.rows[k]);
            const int x = l.header + s * l.cellWidth;
            fillColourTable(w, threadPixel(colour), x, y, l.cellWidth, l.cellHeight);
            const YarnRecord &yarn = yarnOfColour(colour);
            const int steps = std::clamp<int>(yarn.colorSteps, 1, 6);
            // With a single colour the cell's own fill shows it, so the small swatch in front of
            // the text is made only for two or more steps.
            const int swatch = steps >= 2 ? lh : 0;
            for (int st = 0; st < steps; ++st) {
                const ColorEntry &e = ThreadColorTable[threadColorSlot(0, st, 0, colour)];
                const int ty = y + 1 + st * lh;
                // Stops at the first step whose line would reach out of the cell; the steps after
                // it lie lower still.
                if (ty + lh > y + l.cellHeight) break;
                if (swatch) fillColourTable(w, pixelOf(e), x + 2, ty + 1, swatch - 2, lh - 2);
                std::string line = std::string(" ") + (e.name ? e.name : "") + " " + (e.code ? e.code : "");
                text(w, whiteOn(e), x + 2 + swatch, ty, line);
            }
            if (sideCurrent && colour == currentColorIndex) frameColourTable(w, white(), x + 1, y + 1, l.cellWidth - 2, l.cellHeight - 2);
        }
    }
}

// Windows that do not exist give null widgets, which drawStrip and drawBlanket pass over, so this
// may be called whatever is open.
void redrawStrips() {
    for (const char *n : kStripNames) drawStrip(named(n));
    drawBlanket(0);
    drawBlanket(1);
}

void redrawAll() {
    drawPaletteGrid();
    redrawStrips();
    drawDesignPalette();
    drawSample();
}

// ---- the scroll bar ----------------------------------------------------------

void setScrollBar() {
    // The bar counts rows. Motif wants the value to be at most maximum minus slider size: with 20
    // rows and a page of 5 the value ends at 15. The related resources go in one call, so that
    // they are checked as a set and not against old ones.
    Widget sb = scrollWidget();
    if (!sb) return;
    const int rows = std::max(1, paletteRowCount());
    const int page = std::max(1, std::min(rows, paletteRows));
    clampPaletteScrollRow();
    XtVaSetValues(sb, XmNminimum, 0, XmNmaximum, rows, XmNsliderSize, page, XmNpageIncrement, page, XmNincrement, 1,
                  XmNvalue, std::min(paletteScrollRow, rows - page), nullptr);
}

// The scroll row has to be settled first, as the bar and the grid both read it. The dialog comes
// last and shows the colour now current.
void scrollToCurrent(bool gentle) {
    scrollPaletteToCurrent(gentle);
    setScrollBar();
    drawPaletteGrid();
    refreshColorDialog();
}

// ---- the editor ------------------------------------------------------------

int shadeStepSetting() {
    // The shade step is read through the pointer of spin entry 145; until that entry is bound the
    // step is 5.
    if (spinEntries && spinEntries[145].value) return *spinEntries[145].value;
    return 5;
}

std::string fieldString(Widget w) {
    if (!w) return {};
    // The copyright warning is a text of several lines.
    char *t = XmIsText(w) ? XmTextGetString(w) : XmTextFieldGetString(w);
    std::string s = t ? t : "";
    // Both Motif calls return an allocated copy that the caller has to free; XtFree accepts null.
    XtFree(t);
    return s;
}

void setPaletteTextFields() {
    const PaletteHeader &h = paletteHeader;
    // The order of these texts is that of kTextSlots, and takePaletteTextFields lists its targets
    // in the same order. A text added or moved in one must follow in the other two.
    const char *texts[6] = {h.systemName, h.copyright, h.warning, h.codePrefix, h.screenSuffix, h.printSuffix};
    for (int i = 0; i < 6; ++i)
        if (Widget w = slot(kTextSlots[i])) setTextFieldText(w, texts[i] ? texts[i] : "");
    if (Widget w = slot(kNameFirstSlot)) setToggleState(w, h.nameFirst ? 1 : 0);
    if (Widget w = slot(kPaletteYarnSlot)) setToggleState(w, h.paletteYarn);
}

// Moves the six fields back into the header, which owns its strings: the old one is freed and a
// copy put in its place. An empty field is stored as null, not as an empty string, and
// updateColorCaptions relies on that when it tests the suffixes. A missing widget leaves its text
// alone.
void takePaletteTextFields() {
    char **targets[6] = {&paletteHeader.systemName, &paletteHeader.copyright, &paletteHeader.warning,
                         &paletteHeader.codePrefix, &paletteHeader.screenSuffix, &paletteHeader.printSuffix};
    for (int i = 0; i < 6; ++i) {
        Widget w = slot(kTextSlots[i]);
        if (!w) continue;
        const std::string s = fieldString(w);
        free(*targets[i]);
        *targets[i] = s.empty() ? nullptr : strdup(s.c_str());
    }
    if (Widget w = slot(kNameFirstSlot)) paletteHeader.nameFirst = XmToggleButtonGetState(w) ? 1 : 0;
}

void updateColorCaptions() {
    // The program's message file names them: 34 "Name", 40 "Code".
    const char *nameCaption = message(34), *codeCaption = message(40);
    const PaletteHeader &h = paletteHeader;
    // The palette's own captions are used just when it names both suffixes and a palette colour is
    // current; otherwise the general captions stay. The prefix may be missing on its own, and then
    // the name caption remains the general one.
    if (currentColorKind == kPaletteColor && h.screenSuffix && h.printSuffix) {
        if (h.codePrefix && *h.codePrefix) nameCaption = h.codePrefix;
        codeCaption = showPrintColors ? h.printSuffix : h.screenSuffix;
    }
    if (Widget w = named("*ctNameLabel")) setLabelText(w, nameCaption);
    if (Widget w = named("*ctCodeLabel")) setLabelText(w, codeCaption);
}

// Fits captions and scales to the colour model. Models 0 and 1 share one row of scales with
// another range, 0 to 255 or 0 to 1000; model 2 has a row of its own, and one of the two rows is
// managed at a time.
void modelLabels() {
    static const int kLabels[2][3] = {{185, 186, 187}, {939, 940, 941}};
    for (int i = 0; i < 3; ++i) {
        char name[16];
        snprintf(name, sizeof name, "*ctLabel%d", i);
        Widget w = named(name);
        if (!w) continue;
        if (colorModel == 2) setLabelText(w, i == 0 ? message(942) : i == 1 ? "a" : "b");
        else setLabelText(w, message(kLabels[colorModel == 1][i]));
    }
    if (Widget w = named("*ctScaleRow")) manageWidget(w, colorModel != 2);
    if (Widget w = named("*ctLabScaleRow")) manageWidget(w, colorModel == 2);
    // The value moves within the new range with it: a value above the new
    // maximum is refused by the scale with a warning.
    for (int i = 0; i < 3; ++i)
        if (Widget s = scaleWidget(false, i)) {
            const int hi = colorModel == 1 ? 1000 : 255;
            int value = 0;
            XtVaGetValues(s, XmNvalue, &value, nullptr);
            XtVaSetValues(s, XmNvalue, std::min(value, hi), XmNmaximum, hi, nullptr);
        }
}

// ---- mouse -------------------------------------------------------------------

int lastStripColour = -1;
// Server time of the last plain press on a thread colour, used with lastStripColour to recognise
// the second press.
long lastStripPress = 0;
// The colour that was current before the first press of a pair. Hiding a colour puts it back,
// since the first press had already made the clicked one current. -1 means there is none yet.
int colourBeforePress = -1, kindBeforePress = 0;
// The widget that holds dragHandler at the moment, or null. startDrag tests it so that the handler
// is not added a second time before the release.
Widget dragWidget = nullptr;

bool protectedColourway() { return currentVariantProtected(); }

// An exchanged or assigned blanket weft yarn (weft colours a onwards) shows
// in the open weft blanket window: its icons are made again in the yarns'
// new colours and the window redrawn.
void refreshBlanketYarns(std::initializer_list<int> colours) {
    // Action 7 remakes the icons as a whole, so one affected colour is enough and the loop ends
    // there. Callers pass -1 for a colour that is no thread; it fails the test for 25 and above.
    if (!windowOpenWeftBlanket()) return;
    for (int c : colours)
        if (c >= 25 && c < 25 + weftBlanket.yarns) {
            weftBlanketCB(nullptr, const_cast<char *>("7"), nullptr);
            return;
        }
}

// Called after the table entries have changed. The colours are stored into the colourway before
// its lists are drawn, or the lists would show the old ones. With false, for palette and design
// colours, nothing happens.
void colourChanged(bool threadColours) {
    if (threadColours) {
        setFabricModified(1);
        saveColorsToVariant();
        updateThreadColorPixels();
        // The colourway lists show the colours just stored.
        for (int n : {911, 917})
            if (Widget area = slot(n)) drawVariantList(area);
    }
}

// An exchange or assign between design colours carries the transparent
// index along with the transparent colour (the palette marks it). The
// transparent-colour spin entry stays the warp overprint's: showing the
// design's index there would overwrite the user's overprint setting.
void followTransparentColour(int kind, int index, bool exchange) {
    // Works with the current index, so it must run before the current colour moves to the clicked
    // one. With 3 current and 7 clicked, a transparent 3 becomes 7 in both cases; a transparent 7
    // becomes 3 on an exchange and stays 7 on an assignment.
    if (kind != kDesignImageColor || currentColorKind != kDesignImageColor || index == currentColorIndex) return;
    uint8_t &t = designImage.transparentIndex;
    if (t == currentColorIndex) t = uint8_t(index);
    else if (exchange && t == index) t = uint8_t(currentColorIndex);
}

// Exchanges two thread colours: their shown steps (steps 1), all six steps
// (2) or no colours (0), and their yarn records when `yarns` is set.
void exchangeThreadColours(int a, int b, int steps, bool yarns) {
    if (a == b || a < 0 || b < 0 || a >= 50 || b >= 50) return;
    const bool allSteps = steps == 2;
    for (int s = 0; s < 6 && steps > 0; ++s) {
        // The shown steps are read from the yarn records, which is why the colours are exchanged
        // before the yarns: afterwards each record, with its step, would belong to the other
        // colour. The two may show different steps, so a shown exchange can be step 0 against step
        // 2.
        const int sa = allSteps ? s : yarnOfColour(a).currentStep, sb = allSteps ? s : yarnOfColour(b).currentStep;
        swapColorEntries(&ThreadColorTable[threadColorSlot(0, sa, 0, a)], &ThreadColorTable[threadColorSlot(0, sb, 0, b)]);
        if (!allSteps) break;
    }
    if (yarns) exchangeColourYarns(a, b);
    // The shades derived from a colour have to follow it, so they are filled again for the six
    // steps of both colours; yarns of model 5 are left out.
    for (int c : {a, b})
        for (int s = 0; s < 6; ++s)
            if (yarnOfColour(c).model != 5) fillComponentShades(threadColorSlot(0, s, 0, c), 1);
}

// Copies the current colour onto the clicked one. Whether the yarn goes along depends on the
// widget: window 0's strip gives the colour alone, window 1's the yarn alone, the other strips and
// the blankets both. An unknown kind or a target equal to the source does nothing.
void assignColour(Widget w, int kind, int index) {
    ColorEntry *from = currentColorEntry();
    ColorEntry *to = nullptr;
    if (kind == kPaletteColor && index < paletteColorCount) to = &PaletteWindowColors[index];
    if (kind == kThreadColor) to = &ThreadColorTable[threadColorSlot(0, yarnOfColour(index).currentStep, 0, index)];
    if (kind == kBackgroundColor) to = &ThreadColorTable[kBackgroundSlot];
    if (kind == kDesignImageColor || kind == kSecondImageColor) to = imageOrColourwayEntry(kind, index);
    if (!from || !to || from == to) return;
    // The strip of window 1 carries yarns only.
    if (stripWindowOf(w) == 1) {
        if (kind == kThreadColor && currentColorKind == kThreadColor) copyColourYarn(currentColorIndex, index);
        return;
    }
    copyColorEntry(from, to);
    if (kind == kThreadColor && currentColorKind == kThreadColor && stripWindowOf(w) != 0)
        copyColourYarn(currentColorIndex, index);
    // A palette colour has no yarn of its own; with the toggle set, yarn record 51 is copied to
    // the thread colour.
    if (kind == kThreadColor && currentColorKind == kPaletteColor && slot(kPaletteYarnSlot) &&
        XmToggleButtonGetState(slot(kPaletteYarnSlot)))
        copyYarn(&yarnTable[51], &yarnOfColour(index));
    matchAndSetColorPixels(to, 1);
}

// Exists on a widget from startDrag to the release of the button. On the overview a drag moves the
// selection; on the grid it carries the colour along; on a strip it exchanges thread colours cell
// by cell as the pointer passes.
void dragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == ButtonRelease) {
        XtRemoveEventHandler(w, ButtonReleaseMask | Button1MotionMask, False, dragHandler, nullptr);
        dragWidget = nullptr;
        return;
    }
    if (event->type != MotionNotify) return;
    const int x = event->xmotion.x, y = event->xmotion.y;
    if (w == slot(kOverviewSlot)) {
        const int height = std::max(1, int(heightOfColourTable(w)));
        const int rows = paletteRowCount();
        // While the button is held, motion is also reported from outside the widget, with negative
        // or too large coordinates, hence the clamps. Inside, y 55 of 200 in a palette of 40 rows
        // gives row 11.
        const int row = std::clamp(y * rows / height, 0, std::max(0, rows - 1));
        const int col = std::clamp(x * paletteColumns / std::max(1, int(widthOfColourTable(w))), 0, paletteColumns - 1);
        const int i = std::min(row * paletteColumns + col, paletteColorCount - 1);
        if (i >= 0 && (currentColorKind != kPaletteColor || i != currentColorIndex)) {
            currentColorKind = kPaletteColor, currentColorIndex = i;
            scrollToCurrent(true);
        }
    } else if (w == slot(kPaletteSlot) && currentColorKind == kPaletteColor) {
        int cw, ch;
        cellSize(w, &cw, &ch);
        const int i = paletteEntryAt(x, y, cw, ch);
        if (i >= 0 && i != currentColorIndex) {
            carryPaletteColor(currentColorIndex, i);
            // The index moves with the carried colour, so the next motion starts from its new cell
            // and the same colour travels on.
            currentColorIndex = i;
            drawPaletteGrid();
            refreshColorDialog();
        }
    } else if (isStrip(w) && currentColorKind == kThreadColor) {
        const int c = stripColourAt(x, y, widthOfColourTable(w), heightOfColourTable(w));
        // Column 50, the background, is no target for a drag, and a protected colourway keeps its
        // colours; such motions are passed over without a beep.
        if (c >= 0 && c < 50 && c != currentColorIndex && !protectedColourway()) {
            // Drag: window 1 carries the yarns only, window 2 colours and
            // yarns, windows 0 and 5 all six colour steps.
            const int win = stripWindowOf(w);
            exchangeThreadColours(currentColorIndex, c, win == 1 ? 0 : 2, win == 1 || win == 2);
            currentColorIndex = c;
            colourChanged(true);
            redrawAll();
            refreshColorDialog();
        }
    }
}

// Attached at a press and taken off at the release, so motion costs nothing in between.
void startDrag(Widget w) {
    if (dragWidget) return;
    dragWidget = w;
    XtAddEventHandler(w, ButtonReleaseMask | Button1MotionMask, False, dragHandler, nullptr);
}

// Turns a press into a kind and index and then acts on them by button: 1 selects, 2 or Shift with
// 1 exchanges with the current colour, 3 assigns the current colour to the clicked one. The
// overview, the blanket headers and some presses on the sample are dealt with earlier and return.
void pressHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    const unsigned button = event->xbutton.button;
    const bool shift = event->xbutton.state & ShiftMask;
    const int x = event->xbutton.x, y = event->xbutton.y;
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    if (w == slot(kOverviewSlot)) {
        // The wheel moves the current colour by a whole page, 50 colours on a grid of 10 x 5, and
        // stops at the first and last.
        if (button == 4 || button == 5) {
            if (currentColorKind != kPaletteColor) return;
            const int page = paletteColumns * paletteRows;
            currentColorIndex = std::clamp(currentColorIndex + (button == 5 ? page : -page), 0, paletteColorCount - 1);
            scrollToCurrent(true);
            return;
        }
        if (button != 1 || paletteColorCount <= 0) return;
        // Mend: the editor's typed values are applied before a press on the
        // overview as before a press anywhere else; left unapplied, they were
        // lost when the press made another palette colour current.
        changeColorCB(w, const_cast<char *>("2"), nullptr);
        const int rows = std::max(1, paletteRowCount());
        const int row = std::clamp(y * rows / std::max(1, int(heightOfColourTable(w))), 0, rows - 1);
        const int col = std::clamp(x * paletteColumns / std::max(1, int(widthOfColourTable(w))), 0, paletteColumns - 1);
        currentColorKind = kPaletteColor;
        currentColorIndex = std::min(row * paletteColumns + col, paletteColorCount - 1);
        scrollToCurrent(true);
        startDrag(w);
        return;
    }
    // Wheel buttons mean something on the overview alone; elsewhere they must not reach the
    // selection at the end.
    if (button > 3) return;
    if (button == 1) changeColorCB(w, const_cast<char *>("2"), nullptr);
    // The clicked colour.
    int kind = -1, index = -1;
    if (w == slot(kPaletteSlot)) {
        int cw, ch;
        cellSize(w, &cw, &ch);
        index = paletteEntryAt(x, y, cw, ch);
        if (index >= 0) kind = kPaletteColor;
    } else if (blanketSideOf(w) >= 0) {
        const int side = blanketSideOf(w);
        const BlanketLayout l = blanketLayout(side, widthOfColourTable(w), heightOfColourTable(w), blanketHeader());
        const BlanketHit hit = blanketHitAt(l, x, y);
        if (hit.part == BlanketPart::Header) {
            if (toggleBlanketSection(side, hit.section)) {
                // Switching a section on or off alters the pattern at once in mode 1 only; mapping
                // a colour further down applies it in every mode but 0.
                if (blanketMode == 1) applyPatternAction(0, -1);
                redrawAll();
            }
            return;
        }
        if (hit.part != BlanketPart::Cell) return;
        if (button == 3 && !shift) {
            // Section 1 or later takes the current thread colour of this side.
            const bool sameSide = currentColorKind == kThreadColor && currentColorIndex >= 25 * side &&
                                  currentColorIndex < 25 * side + 25;
            if (sameSide && !protectedColourway() &&
                mapBlanketColour(side, hit.section, hit.patternColour, currentColorIndex)) {
                if (blanketMode != 0) applyPatternAction(0, -1);
                setFabricModified(1);
                redrawAll();
                refreshColorDialog();
            } else {
                beep();
            }
            return;
        }
        // From here a blanket cell is treated like the strip cell of the thread colour it shows,
        // exchange, assignment and double press included.
        kind = kThreadColor, index = blanketThreadColour(side, hit.section, hit.patternColour);
    } else if (isStrip(w)) {
        const int c = stripColourAt(x, y, widthOfColourTable(w), heightOfColourTable(w));
        if (c == 50) kind = kBackgroundColor, index = 0;
        else if (c >= 0) {
            kind = kThreadColor, index = c;
            YarnRecord &yarn = yarnOfColour(c);
            const int cw = std::max(1, int(widthOfColourTable(w)) / kStripColumns), ch = std::max(1, int(heightOfColourTable(w)) / kStripRows);
            // The right quarter of a cell holds the step bars, so a press there also chooses the
            // step: with 3 steps and a cell 30 high, y 17 gives 17 x 3 / 30 = step 1.
            if (yarn.colorSteps > 1 && x % cw >= cw * 3 / 4)
                yarn.currentStep = uint8_t(std::clamp((y % ch) * yarn.colorSteps / ch, 0, yarn.colorSteps - 1));
        }
    } else if (w == designWidget()) {
        const int lh = fontHeightColourTable(), ch = 2 * lh + 4;
        const int columns = std::max(1, int(widthOfColourTable(w)) / kDesignCellWidth);
        const int i = (y - lh - 2) / ch * columns + x / kDesignCellWidth;
        // The test on y is needed because integer division rounds towards zero: a press on the
        // header line would give row 0 and pick a colour under it.
        if (y > lh + 2 && i >= 0 && i < designImageColourCount()) kind = kDesignImageColor, index = i;
    } else if (w == slot(kSampleSlot)) {
        // Button 3 on the sample jumps to the nearest neighbour of the current colour, as action 4
        // does, and assigns nothing.
        if (button == 3) {
            doColorListCB(w, const_cast<char *>("4"), nullptr);
            return;
        }
        // The right quarter of the sample works like the step bars of a strip cell, here over the
        // full height.
        if (currentColorKind == kThreadColor && x >= int(widthOfColourTable(w)) * 3 / 4) {
            YarnRecord &yarn = yarnOfColour(currentColorIndex);
            if (yarn.colorSteps > 1)
                yarn.currentStep = uint8_t(std::clamp(y * yarn.colorSteps / std::max(1, int(heightOfColourTable(w))), 0,
                                                      yarn.colorSteps - 1));
        }
        // Elsewhere the sample stands for the current colour itself.
        kind = currentColorKind, index = currentColorIndex;
    }
    if (kind < 0) return;
    // A second press on the same thread colour within 2 seconds hides it.
    const long now = long(event->xbutton.time);
    if (button == 1 && !shift && kind == kThreadColor) {
        if (isDoubleClick(index, now, lastStripColour, lastStripPress)) {
            weaveState.hiddenColorFlags[index] = weaveState.hiddenColorFlags[index] ? 0 : 1;
            // Forgetting the colour makes a third press begin a new pair instead of switching the
            // flag straight back.
            lastStripColour = -1;
            if (colourBeforePress >= 0) currentColorKind = kindBeforePress, currentColorIndex = colourBeforePress;
            redrawAll();
            // The weave editor crosses out the threads of a hidden colour.
            if (patternRecords[index < 25 ? 0 : 1].colorThreadCounts[index % 25] > 0) redrawWeaveEditor();
            refreshColorDialog();
            return;
        }
        lastStripColour = index, lastStripPress = now;
        kindBeforePress = currentColorKind, colourBeforePress = currentColorIndex;
    }
    // An exchange alters both colours, so a protected colourway forbids it when either one is a
    // thread colour. The assignment further down alters just the clicked colour and tests that
    // one.
    const bool threadSide = kind == kThreadColor || currentColorKind == kThreadColor;
    if (button == 2 || (button == 1 && shift)) {
        if (threadSide && protectedColourway()) {
            beep();
            return;
        }
        if (kind == kThreadColor && currentColorKind == kThreadColor) {
            // Exchange: window 0 the shown steps, window 1 the yarns only,
            // windows 2 and 5 all steps and the yarns.
            const int win = stripWindowOf(w);
            exchangeThreadColours(currentColorIndex, index, win == 0 ? 1 : win == 1 ? 0 : 2, win != 0);
        }
        else if (ColorEntry *a = currentColorEntry()) {
            // currentColorEntry can name only the current colour, so the clicked one is made
            // current for a moment to get its entry. The old pair must be put back before
            // followTransparentColour, which reads it.
            const int keepKind = currentColorKind, keepIndex = currentColorIndex;
            currentColorKind = kind, currentColorIndex = index;
            ColorEntry *b = currentColorEntry();
            currentColorKind = keepKind, currentColorIndex = keepIndex;
            if (b) {
                swapColorEntries(a, b), matchAndSetColorPixels(a, 1), matchAndSetColorPixels(b, 1);
                followTransparentColour(kind, index, true);
            }
        }
        colourChanged(threadSide);
        refreshBlanketYarns({kind == kThreadColor ? index : -1, currentColorKind == kThreadColor ? currentColorIndex : -1});
    } else if (button == 3 && !shift) {
        if (kind == kThreadColor && protectedColourway()) {
            beep();
            return;
        }
        assignColour(w, kind, index);
        followTransparentColour(kind, index, false);
        colourChanged(kind == kThreadColor || kind == kBackgroundColor);
        if (kind == kThreadColor) refreshBlanketYarns({index});
    } else if (button == 1 && (kind != currentColorKind || index != currentColorIndex)) {
        // A drag begins only with a press that selects another colour. The current pair is set
        // before startDrag, because dragHandler works on the current colour.
        currentColorKind = kind, currentColorIndex = index;
        startDrag(w);
    }
    // Whatever the button did, the clicked colour is current afterwards; the refresh then fills
    // the editor from it.
    currentColorKind = kind, currentColorIndex = index;
    redrawAll();
    refreshColorDialog();
}

// ---- painting thread colours on the fabric view ------------------------------

enum PaintDrag { kNoDrag, kPaintDrag, kInsertDrag, kDeleteDrag };
// What the motion events of the running press do on the fabric view; kNoDrag while there is
// nothing to carry on.
PaintDrag paintDrag = kNoDrag;
// From a press of button 1 to the release the apply path records no undo
// step; the release records one for the whole drag.
bool paintHoldsUndo = false;
// Thread of the press and thread last dealt with. A painted span runs from the first to the
// pointer; the second keeps motion within one thread from painting again.
int paintStart = -1, paintLast = -1;

bool stripWindowOpen() {
    for (int n : kStripWindows)
        if (windowMapped[n]) return true;
    return false;
}

// After a change: the pattern text follows; the view redraws the painted
// stripes itself when the pattern is longer than 10 threads, with the thread
// positions made again first when a painted yarn's size differs (resized).
void afterPaint(int side, int first, int last, bool resized = false) {
    const PatternRecord &r = patternRecords[side];
    const int n = r.threadCount;
    const bool mirror = r.mirrorMode == 0;
    // While the sequence is stored the flag tells the apply path that a pattern above 10 threads
    // is redrawn here; afterwards it goes back to whether a drag is running.
    patternPaintActive = n > 10 ? 1 : 0;
    storePaintedSequence(side);
    patternPaintActive = paintDrag != kNoDrag ? 1 : 0;
    // Up to 10 threads the apply path redisplays by itself.
    if (n > 10 && first >= 0) {
        if (resized) {
            // Threads of another size move their neighbours: new positions
            // and the whole view.
            setupThreadPixelTable(side);
            renderWholeView();
        } else {
            redrawThreadsInView(side, first, last);
            // In a mirrored pattern the painted threads appear a second time, counted from the
            // other end: of 20 threads, 3 to 5 also change 14 to 16.
            if (mirror) redrawThreadsInView(side, n - 1 - last, n - 1 - first);
        }
        redrawWeaveEditor();
    } else if (n > 10) {
        // A negative first means that the changed stripes are not known, as after an insertion, a
        // deletion or a painted run, so the whole is shown again.
        redisplayAll();
    }
    setFabricModified(1);
    redrawAll();
    if (patternFieldUi.highlight) patternFieldUi.highlight(currentColorIndex);
}

// Some painted thread had a yarn whose size differs from colour k's by more
// than 0.1 (`before` the side's sequence before the paint).
bool paintedSizeDiffers(const std::vector<uint8_t> &before, const std::vector<int> &changed, int k) {
    // With no earlier sequence there is nothing to compare. Thread numbers may lie beyond one
    // repeat, so they are taken modulo the old length; colours of 50 and above have no yarn size
    // to compare and are skipped.
    if (before.empty()) return false;
    const float size = yarnSimThickness(k);
    for (int t : changed) {
        const int c = before[size_t(t) % before.size()];
        if (c < 50 && std::fabs(yarnSimThickness(c) - size) > 0.1f) return true;
    }
    return false;
}

// Paints on the fabric with the current thread colour. Button 1 paints and goes on as a drag; with
// Shift, button 1 inserts and button 3 deletes threads; with Control, button 1 paints a run, 2
// sets the ruler cursor and 3 selects the thread. A release ends the drag and closes the undo
// step.
void viewPaintHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (currentColorKind != kThreadColor || currentColorIndex < 0 || currentColorIndex >= 50 || !stripWindowOpen())
        return;
    // Choice: the fabric view paints with the current thread colour, whose
    // number k (weft above 24) picks the side, as the colour-picking cursor
    // shows it; a palette colour has no side to paint.
    const int k = currentColorIndex, side = k > 24 ? 1 : 0;
    if (event->type == ButtonRelease) {
        if (paintDrag != kNoDrag || paintHoldsUndo) {
            paintDrag = kNoDrag;
            patternPaintActive = 0;
            // The hold must be lifted before the record is made, otherwise the step for the drag
            // would be suppressed like those within it.
            if (paintHoldsUndo) patternInUndo = 0;
            paintHoldsUndo = false;
            recordPatternUndo(side);
        }
        return;
    }
    const int x = event->type == MotionNotify ? event->xmotion.x : event->xbutton.x;
    const int y = event->type == MotionNotify ? event->xmotion.y : event->xbutton.y;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    const bool outside = x < 0 || y < 0 || x >= int(width) || y >= int(height) || !viewPixelInFabric(x, y) ||
                         patternRecords[side].threadCount <= 0;
    // -1 stands for a position that is no thread: outside the widget or the fabric, or a side
    // without a pattern. For the warp the thread follows from x, for the weft from y.
    const int thread = outside ? -1 : threadAtViewPixel(side == 0 ? x : y, side);
    if (event->type == ButtonPress) {
        const unsigned button = event->xbutton.button;
        const unsigned state = event->xbutton.state;
        if (thread < 0) {
            if (button == 1 || button == 2) beep();
            return;
        }
        const int n = patternRecords[side].threadCount;
        // Set before the modifier keys are looked at, so that insertions and runs with button 1
        // are also gathered into one undo step by the release.
        if (button == 1 && !paintHoldsUndo) {
            paintHoldsUndo = true;
            patternInUndo = 1;
        }
        if (state & ControlMask) {
            if (button == 3) selectPatternThread(side, thread % n);
            if (button == 2) setRulerCursor(side, thread % n);
            if (button == 1 && paintThreadRun(side, thread, k)) afterPaint(side, -1, -1);
            return;
        }
        if (state & ShiftMask) {
            if (button != 1 && button != 3) return;
            const bool done = button == 1 ? paintInsertThread(side, thread, k) : paintDeleteThread(side, thread);
            // The drag begins even if the first insertion or deletion was refused; a later motion
            // may still succeed.
            paintDrag = button == 1 ? kInsertDrag : kDeleteDrag;
            patternPaintActive = 1;
            paintLast = thread;
            // A refused insertion or deletion (the length limits) does nothing.
            if (done) afterPaint(side, -1, -1);
            return;
        }
        if (button != 1) return;
        paintDrag = kPaintDrag;
        patternPaintActive = 1;
        paintStart = paintLast = thread;
        std::vector<int> changed;
        // A copy is taken because painting overwrites the sequence, and paintedSizeDiffers needs
        // the yarns that were there before.
        const std::vector<uint8_t> before = patternRecords[side].sequence;
        if (paintThreadSpan(side, thread, thread, k, false, &changed))
            afterPaint(side, thread % n, thread % n, paintedSizeDiffers(before, changed, k));
        return;
    }
    // Motion acts once per thread: small movements within the same thread, and positions off the
    // fabric, do nothing.
    if (event->type != MotionNotify || paintDrag == kNoDrag || thread < 0 || thread == paintLast) return;
    paintLast = thread;
    if (paintDrag == kInsertDrag || paintDrag == kDeleteDrag) {
        const bool done = paintDrag == kInsertDrag ? paintInsertThread(side, thread, k) : paintDeleteThread(side, thread);
        if (done) afterPaint(side, -1, -1);
        return;
    }
    std::vector<int> changed;
    const int n = patternRecords[side].threadCount;
    const std::vector<uint8_t> before = patternRecords[side].sequence;
    // The span is painted from the thread of the press to the present one, so a fast movement that
    // skips threads leaves no gaps.
    if (paintThreadSpan(side, paintStart, thread, k, viewExtentMode == 1, &changed)) {
        // The changed threads may come in any order, so their lowest and highest are looked up;
        // modulo n turns view threads into places in the pattern.
        const auto [lo, hi] = std::minmax_element(changed.begin(), changed.end());
        afterPaint(side, *lo % n, *hi % n, paintedSizeDiffers(before, changed, k));
    }
}

// Also tells firstRedraw whether the window has been set up yet.
bool handlersInstalled = false;

// ---- tool tips of the strip ------------------------------------------------

int tipColour = -1;  // -1: the background column
// Needed beside tipColour, where -1 is the background column and also the value left behind when
// the pointer goes.
bool tipInside = false;  // the pointer is over a strip
time_t tipSince = 0;
Widget tipShell = nullptr, tipLabel = nullptr;
int tipX = 0, tipY = 0;

void hideTip() {
    if (tipShell) XtPopdown(tipShell);
}

// The shell and label are made at the first tip and used again for later ones, with the text set
// anew.
void showTip() {
    if (!tipShell) {
        tipShell = XtVaCreatePopupShell("colourTip", overrideShellWidgetClass, topLevel, XmNborderWidth, 1, nullptr);
        tipLabel = XtVaCreateManagedWidget("colourTipText", xmLabelWidgetClass, tipShell, nullptr);
    }
    setLabelText(tipLabel, colorTipText(tipColour).c_str());
    // The shell must be realized before the size is asked, since the label's size for its text is
    // settled by then.
    XtRealizeWidget(tipShell);
    Dimension w = 0, h = 0;
    XtVaGetValues(tipLabel, XmNwidth, &w, XmNheight, &h, nullptr);
    const int sw = WidthOfScreen(XtScreen(tipShell)), sh = HeightOfScreen(XtScreen(tipShell));
    int x = tipX + 20;
    // A tip that would leave the screen goes to the left of the pointer. On a screen 1920 wide,
    // with the pointer at 1850 and a label of 100, x would be 1870 and end at 1976; it becomes
    // 1724.
    if (x + w + 6 > sw) x = tipX - 20 - w - 6;
    const int y = std::min(tipY, sh - 11 - h - 6);
    XtVaSetValues(tipShell, XmNx, std::max(0, x), XmNy, std::max(0, y), XmNwidth, w + 6, XmNheight, h + 6, nullptr);
    XtPopup(tipShell, XtGrabNone);
}

// An Xt timeout fires once, so the function orders itself again at the end and runs once a second.
// The tip is shown from 1 to 20 seconds of rest on the same colour and hidden after that.
void tipTimer(XtPointer client, XtIntervalId *) {
    Widget w = static_cast<Widget>(client);
    // The background column has its tip too (message 35).
    if (tipInside) {
        const long rest = long(time(nullptr) - tipSince);
        if (rest >= 1 && rest <= 20) showTip();
        else hideTip();
    }
    XtAppAddTimeOut(XtWidgetToApplicationContext(w), 1000, tipTimer, w);
}

void tipMotion(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == LeaveNotify) {
        tipColour = -1;
        tipInside = false;
        hideTip();
        return;
    }
    if (event->type != MotionNotify) return;
    int c = stripColourAt(event->xmotion.x, event->xmotion.y, widthOfColourTable(w), heightOfColourTable(w));
    if (c == 50) c = -1;
    tipX = event->xmotion.x_root, tipY = event->xmotion.y_root;
    // Movement within one colour neither hides the tip nor restarts its clock; a change of colour
    // or entering the strip does both.
    if (c != tipColour || !tipInside) {
        tipInside = true;
        tipColour = c;
        tipSince = time(nullptr);
        hideTip();
    }
}

// May be called from any drawing, as the flag lets it through once. A widget gets its handler only
// if it exists at that first call, so the windows have to be built before their first drawing.
void installHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    for (Widget w : {slot(kPaletteSlot), slot(kOverviewSlot), designWidget(), slot(kSampleSlot), named(kStripNames[0]),
                     named(kStripNames[1]), named(kStripNames[2]), named(kStripNames[3]), named(kBlanketNames[0]),
                     named(kBlanketNames[1])})
        if (w) XtAddEventHandler(w, ButtonPressMask, False, pressHandler, nullptr);
    // Motion with button 3 is wanted too, for deleting threads in a drag with Shift held.
    if (Widget view = slot(38))
        XtAddEventHandler(view, ButtonPressMask | ButtonReleaseMask | Button1MotionMask | Button3MotionMask, False,
                          viewPaintHandler, nullptr);
    // Tips on the strips of the colour table and of the blankets' window.
    for (const char *n : {kStripNames[0], kStripNames[3]})
        if (Widget s = named(n)) XtAddEventHandler(s, PointerMotionMask | LeaveWindowMask, False, tipMotion, nullptr);
    if (Widget s = stripWidget()) XtAppAddTimeOut(XtWidgetToApplicationContext(s), 1000, tipTimer, s);
}

// ---- the screen colour picker ---------------------------------------------

void takeColour(const int rgb[3]) {
    // The target stays null for design colours, which cannot take a picked colour; nothing is
    // changed then.
    ColorEntry *e = nullptr;
    if (currentColorKind == kPaletteColor || currentColorKind == kBackgroundColor) e = currentColorEntry();
    if (currentColorKind == kThreadColor && ThreadColorTable && currentColorIndex >= 0 && currentColorIndex < 50)
        e = &ThreadColorTable[currentColorIndex];
    if (!e) return;
    // A picked RGB value has no measurement behind it. The old L*a*b* values would contradict it,
    // so they are cleared, and the separate print triple with them.
    if (isMeasured(*e)) e->L = e->a = e->b = 0, e->separatePrint = 0;
    e->screenR = e->printR = uint8_t(rgb[0]);
    e->screenG = e->printG = uint8_t(rgb[1]);
    e->screenB = e->printB = uint8_t(rgb[2]);
    e->screenError = e->printError = kNotMatched;
    setColorPixel(e);
    if (currentColorKind == kThreadColor) colourChanged(true);
    refreshColorDialog();
}

// The grab lies on the window's form, whose press handler is this one; the
// toggle shows the picker is armed.
bool pickerArmed = false;

// Gives the pointer and keyboard back and resets the toggle; it serves a completed pick and a
// cancelled one alike.
void endPick(Widget w, Time time) {
    XtUngrabPointer(w, time);
    XtUngrabKeyboard(w, time);
    pickerArmed = false;
    if (Widget toggle = named("*ctPicker")) setToggleState(toggle, 0);
}

void pickerEvent(Widget w, XtPointer, XEvent *event, Boolean *) {
    // The handler stays on the dialog for good, so ordinary presses arrive here as well and must
    // be passed over while the picker is not armed.
    if (!pickerArmed) return;
    // This key ends the pick and leaves the current colour as it was.
    if (event->type == KeyPress && event->xkey.keycode == 9) {
        endPick(w, event->xkey.time);
        return;
    }
    if (event->type != ButtonPress) return;
    endPick(w, event->xbutton.time);
    Display *dpy = XtDisplay(w);
    Screen *screen = XtScreen(w);
    const int sw = WidthOfScreen(screen), sh = HeightOfScreen(screen);
    // With Shift the single pixel under the pointer is read, otherwise the mean of 3 x 3 pixels
    // round it, which evens out dithering and edges.
    const bool single = event->xbutton.state & ShiftMask;
    const int size = single ? 1 : std::min(3, std::min(sw, sh));
    // The block stays inside the screen at every edge: a read past the edge
    // is an X error, which would end the program (the corner clamped to 0
    // alone left the right and bottom edges open to it).
    const int x = std::clamp(event->xbutton.x_root - (single ? 0 : 1), 0, sw - size);
    const int y = std::clamp(event->xbutton.y_root - (single ? 0 : 1), 0, sh - size);
    XImage *image = XGetImage(dpy, RootWindowOfScreen(screen), x, y, unsigned(size), unsigned(size), AllPlanes, ZPixmap);
    if (!image) return;
    long sum[3] = {0, 0, 0};
    Colormap cmap = DefaultColormapOfScreen(screen);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            XColor c;
            c.pixel = XGetPixel(image, i, j);
            XQueryColor(dpy, cmap, &c);
            sum[0] += c.red, sum[1] += c.green, sum[2] += c.blue;
        }
    XDestroyImage(image);
    int rgb[3];
    // XQueryColor gives 16 bits per channel, so the sum is divided by 256 and then by the 9
    // pixels: nine white ones sum to 589815, giving 2303 and then 255.
    for (int k = 0; k < 3; ++k) rgb[k] = single ? int(sum[k] >> 8) : int(sum[k] / 256 / 9);
    takeColour(rgb);
}

void pickerToggled(Widget toggle, XtPointer, XtPointer) {
    Widget w = tableDialog();
    // The callback also comes when the toggle is switched off, and then there is nothing to arm.
    if (!w || !XmToggleButtonGetState(toggle)) return;
    static Cursor target = 0;
    if (!target) target = XCreateFontCursor(XtDisplay(w), 130 /* the target cross */);
    static bool installed = false;
    if (!installed) {
        XtAddEventHandler(w, ButtonPressMask | KeyPressMask, False, pickerEvent, nullptr);
        installed = true;
    }
    // The dialog receives button presses from the entire screen while it holds the pointer, since
    // owner_events is False. If another client has the pointer the grab fails, and the toggle must
    // not stay set.
    if (XtGrabPointer(w, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, target, CurrentTime) !=
        GrabSuccess) {
        setToggleState(toggle, 0);
        return;
    }
    XtGrabKeyboard(w, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    pickerArmed = true;
}

// ---- opening ----------------------------------------------------------------

bool openedOnce = false;

// The palette file of the setup (the last one loaded), 200 ms after the
// first opening.
void loadDefaultPalette(XtPointer, XtIntervalId *) {
    const char *path = setupPath(SK_PATH_COLORS);
    struct stat st;
    // A missing, unreadable or non-regular file is passed over without a message, since nobody
    // asked for this load; the palette already there stays.
    if (!path || !*path || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || access(path, R_OK) != 0) return;
    if (loadFileByType(path, 2)) doColorListCB(slot(kPaletteSlot), const_cast<char *>("6"), nullptr);
}

// The palette size fields show the palette's count, columns and rows.
void bindSpinEntries() {
    // The count field works on a copy. What the user types must not alter paletteColorCount, which
    // describes the memory in use, until action 6 resizes the palette.
    rememberedPaletteCount = paletteColorCount;
    if (!spinEntries) return;
    setSpinEntryInt(96, &rememberedPaletteCount);
    setSpinEntryInt(97, &paletteColumns);
    setSpinEntryInt(98, &paletteRows);
}

void showColourSettings();

// Brings the window up from the top of the palette. The fields, scroll bar and labels are set
// before refreshColorDialog, which reads the ranges of the scales that modelLabels has just
// fitted.
void openTable(Widget) {
    Widget dialog = tableDialog();
    if (!dialog) return;
    bindSpinEntries();
    if (Widget pick = named("*ctPicker")) {
        static bool added = false;
        if (!added) XtAddCallback(pick, XmNvalueChangedCallback, pickerToggled, nullptr), added = true;
    }
    XtManageChild(dialog);
    raiseShellOfWidget(dialog);
    if (currentColorKind == kPaletteColor) currentColorIndex = 0;
    paletteScrollRow = 0;
    setScrollBar();
    setPaletteTextFields();
    modelLabels();
    installHandlers();
    showColourSettings();
    // The palette of the setup is loaded after the first opening only; a later opening keeps the
    // palette being edited.
    if (!openedOnce) {
        openedOnce = true;
        XtAppAddTimeOut(XtWidgetToApplicationContext(dialog), 200, loadDefaultPalette, nullptr);
    }
    refreshColorDialog();
}

// The window may also come up as window 37 (its palette name field): the
// handlers and fields are set up on its first redraw.
void firstRedraw() {
    if (handlersInstalled) return;
    installHandlers();
    bindSpinEntries();
    setScrollBar();
    setPaletteTextFields();
    modelLabels();
}

// The scroll bar comes first because setScrollBar clamps the scroll row: after the palette has
// shrunk the grid would otherwise start past its end.
void afterPaletteChange() {
    setScrollBar();
    bindSpinEntries();
    drawPaletteGrid();
    refreshColorDialog();
}

// A missing field or text that is no number gives 0, which means no shift on that axis.
double shiftValue(const char *name) {
    Widget w = named(name);
    return w ? atof(fieldString(w).c_str()) : 0.0;
}

// The colour-picking cursors of the fabric view, made on first use: a warp
// thread (a vertical bar pointing up) and a weft thread (a bar pointing
// left), the tip being the hot spot.
Cursor colourPickCursor(Display *dpy, int side) {
    static Cursor made[2];
    if (made[side]) return made[side];
    unsigned char shape[32] = {}, mask[32] = {};
    auto set = [](unsigned char *b, int x, int y) {
        // Bitmap data for X has 2 bytes per line here, with the leftmost pixel in the lowest bit:
        // x 9, y 3 is bit 1 of byte 7. Positions outside the 16 x 16 square are dropped.
        if (x >= 0 && x < 16 && y >= 0 && y < 16) b[2 * y + x / 8] |= uint8_t(1 << (x % 8));
    };
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b) {
            // Along the thread a, across it b; the tip narrows over the first four.
            const int half = a < 4 ? a : 3;
            // At the tip, a = 0, the shape is the one pixel b = 7; from a = 3 on it is 7 wide, b
            // from 4 to 10. The mask reaches one pixel further on both sides and so gives the
            // outline in the second colour.
            const bool in = std::abs(b - 7) <= half, edge = std::abs(b - 7) <= half + 1;
            const int x = side ? a : b, y = side ? b : a;
            if (in) set(shape, x, y);
            if (edge) set(mask, x, y);
        }
    const Window root = DefaultRootWindow(dpy);
    Pixmap s = XCreateBitmapFromData(dpy, root, reinterpret_cast<char *>(shape), 16, 16);
    Pixmap m = XCreateBitmapFromData(dpy, root, reinterpret_cast<char *>(mask), 16, 16);
    XColor fg{}, bg{};
    fg.red = fg.green = fg.blue = 0xffff;
    // The hot spot is the tip, 7,0 for the warp and 0,7 for the weft. The cursor keeps what it
    // needs, so both pixmaps can be freed right after. The colours set here are replaced by
    // cursorHook.
    made[side] = XCreatePixmapCursor(dpy, s, m, &fg, &bg, side ? 0 : 7, side ? 7 : 0);
    XFreePixmap(dpy, s);
    XFreePixmap(dpy, m);
    return made[side];
}

void cursorHook() {
    if (Widget w = slot(kSlotMainWindow)) recolorWidgetCursor(w, arrowCursor);
    Widget view = slot(kSlotFabricView);
    if (!view || !XtIsRealized(view)) return;
    Display *dpy = XtDisplay(view);
    if (isColorPickCursorWanted()) {
        const int side = currentColorIndex < 25 ? 0 : 1;
        const Cursor c = colourPickCursor(dpy, side);
        // The current colour over black or white by its grey value.
        const ColorEntry &e = currentColorCopy;
        XColor fg{}, bg{};
        // The factor 257 spreads 8 bits over 16 exactly: 255 becomes 65535 and 0 stays 0.
        fg.red = uint16_t(e.screenR * 257), fg.green = uint16_t(e.screenG * 257), fg.blue = uint16_t(e.screenB * 257);
        bg.red = bg.green = bg.blue = greyValueOfRGB(e.screenR, e.screenG, e.screenB) >= 128 ? 0 : 0xffff;
        XRecolorCursor(dpy, c, &fg, &bg);
        XDefineCursor(dpy, XtWindow(view), c);
        fabricViewCursor = c;
    } else if (fabricViewCursor) {
        // The view takes the main window's normal cursor again.
        XUndefineCursor(dpy, XtWindow(view));
        fabricViewCursor = 0;
    }
}

void yarnLabelHook() {
    for (const char *n : {"*ctYarnLabel", "*yarnLabel"})
        if (Widget w = named(n)) drawYarnLabelCB(w, nullptr, nullptr);
}

// The single object below runs this constructor at program start and puts the functions of this
// window into the hook pointers, so that they can be called without being named there.
struct HookSetter {
    HookSetter() {
        mouseCursorHook = cursorHook;
        colorModelLabelHook = modelLabels;
        showPaletteHeader = setPaletteTextFields;
        clearPaletteTexts = freePaletteHeaderTexts;
        redrawYarnLabels = yarnLabelHook;
    }
} hookSetter;

}  // namespace

// ---- the editor ------------------------------------------------------------------

void refreshColorDialog() {
    // The fabric view's cursor follows the current colour.
    updateMouseCursorCB(nullptr, nullptr, nullptr);
    // Without the colour table window only the fabric view's cursor is brought up to date; the
    // fields and drawings below are left alone.
    if (!tableDialog()) return;
    const bool palette = currentColorKind == kPaletteColor;
    // Insert, Delete and the RGB cube (the one tool that replaces the palette
    // being edited) only while a palette colour is current.
    for (const char *n : {"*ctInsert", "*ctDelete", "*ctCube"})
        if (Widget w = named(n)) XtSetSensitive(w, palette);
    ColorEntry *e = currentColorEntry();
    if (!e) return;
    if (Widget w = named("*ctEstimate")) XtSetSensitive(w, !isMeasured(*e));
    copyColorEntry(e, &currentColorCopy);
    matchAndSetColorPixels(&currentColorCopy, 1);
    const bool measured = isMeasured(*e);
    int values[3];
    editorValuesOf(*e, colorModel, values);
    for (int i = 0; i < 3; ++i) {
        char t[32];
        editorFieldText(colorModel, values[i], t, sizeof t);
        if (Widget f = valueField(i)) {
            setTextFieldText(f, t);
            // The RGB values of a measured colour come from its measurement, so their fields are
            // locked; L*a*b* can be typed in both cases.
            XtSetSensitive(f, colorModel == 2 || !measured);
        }
        if (Widget s = scaleWidget(colorModel == 2, i)) {
            int lo = 0, hi = 0;
            XtVaGetValues(s, XmNminimum, &lo, XmNmaximum, &hi, nullptr);
            // A value outside the scale's range would be refused with a warning, so it is clamped
            // to the limits the scale has at this moment.
            XmScaleSetValue(s, std::clamp(values[i], lo, hi));
        }
        if (Widget s = scaleWidget(false, i)) XtSetSensitive(s, colorModel != 2 && !measured);
    }
    if (Widget w = named("*ctName")) setTextFieldText(w, e->name ? e->name : "");
    if (Widget w = named("*ctCode")) setTextFieldText(w, e->code ? e->code : "");
    if (Widget w = named("*ctLink")) {
        // Linking print to screen makes sense only for colours without a measurement and outside
        // the L*a*b* model; the toggle shows the opposite of separatePrint.
        manageWidget(w, colorModel != 2 && !measured);
        setToggleState(w, e->separatePrint ? 0 : 1);
    }
    const bool errorsShown = colorModel != 2 && e->separatePrint;
    for (const char *n : {"*ctScreenError", "*ctPrintError"})
        if (Widget w = named(n)) XtSetSensitive(w, errorsShown);
    buildYarnLabelText();
    if (Widget w = named("*ctScreenError")) setLabelText(w, screenErrorLabelText.c_str());
    if (Widget w = named("*ctPrintError")) setLabelText(w, printErrorLabelText.c_str());
    std::string caption = message(123);
    if (measured && colorModel != 2) caption += " (dE)";
    if (Widget w = named("*ctCaption")) setLabelText(w, caption.c_str());
    // Rows are counted from 1 for the user: colour 23 in a palette of 10 columns is in row 3.
    if (palette)
        if (Widget w = named("*ctRowLabel"))
            setLabelText(w, (std::to_string(currentColorIndex / std::max(1, paletteColumns) + 1)).c_str());
    updateColorCaptions();
    refreshYarnFields();
    redrawStrips();
    drawPaletteGrid();
    drawDesignPalette();
    drawSample();
}

// Applies the editor to the current colour. Actions 0 and 1 take the scales, 2 and 22 the typed
// fields, 3 just shows the colour again, and the others match it anew without new values. Entries
// that may not be edited are left alone.
void changeColorCB(Widget w, XtPointer client, XtPointer) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    const int action = number(client, 9);
    if (action == 3) {
        refreshColorDialog();
        return;
    }
    ColorEntry *e = currentColorEntry();
    if (!e || !currentColorEditable()) return;
    int values[3];
    // Starting from the entry's own values means that a missing scale or field leaves its
    // component as it is.
    editorValuesOf(*e, colorModel, values);
    const char *name = nullptr, *code = nullptr;
    std::string nameText, codeText;
    if (action == 0 || action == 1) {
        for (int i = 0; i < 3; ++i)
            if (Widget s = scaleWidget(colorModel == 2, i)) XmScaleGetValue(s, &values[i]);
    } else if (action == 2 || action == 22) {
        bool anyCorrected = false;
        for (int i = 0; i < 3; ++i) {
            Widget f = valueField(i);
            if (!f) continue;
            bool corrected = false;
            // Typed text that had to be corrected is written back at once, so the field shows what
            // will be applied. One beep covers the three fields.
            values[i] = editorFieldValue(colorModel, i, fieldString(f).c_str(), &corrected);
            if (corrected) {
                char t[32];
                editorFieldText(colorModel, values[i], t, sizeof t);
                setTextFieldText(f, t);
                anyCorrected = true;
            }
        }
        if (anyCorrected) beep();
        nameText = fieldString(named("*ctName"));
        codeText = fieldString(named("*ctCode"));
        // The pointers reach into nameText and codeText, which are declared outside this block so
        // that they live until applyEditorValues has run. For the scales both stay null.
        name = nameText.c_str(), code = codeText.c_str();
    }
    if (action == 0 || action == 1 || action == 2 || action == 22) {
        applyEditorValues(values, name, code);
    } else {
        // Without new values the entry is marked unmatched, so that the following call works out
        // its device colours afresh.
        e->screenError = e->printError = kNotMatched;
        matchAndSetColorPixels(e, 1);
        copyColorEntry(e, &currentColorCopy);
    }
    const bool thread = currentColorKind == kThreadColor;
    if (thread) {
        // The component shades are derived from the colour and must be made again before the
        // pixels and the colourway take them over.
        for (int s = 0; s < 6; ++s)
            if (yarnOfColour(currentColorIndex).model != 5) fillComponentShades(threadColorSlot(0, s, 0, currentColorIndex), 1);
        updateThreadColorPixels();
        saveColorsToVariant();
        // A committed change (slider let go, values typed) of a colour the
        // fabric uses shows in the fabric view at once.
        const PatternRecord &p = patternRecords[currentColorIndex < 25 ? 0 : 1];
        // The slider let go re-lays out the main window. Values typed into
        // the fields (2, 22) also mark the fabric changed and redraw every
        // view: this mends a lost edit (a fabric left unmarked after its
        // colour was typed closed without the save question) and a fabric
        // view that went on showing the old colour.
        if ((action == 0 || action == 2 || action == 22) && p.colorThreadCounts[currentColorIndex % 25] > 0) {
            setFabricModified(1);
            if (action == 0) relayoutFabricWindow();
            else redisplayAll();
        }
    }
    refreshColorDialog();
    // Enter in the code field on a palette colour other than the last: on to
    // the next colour.
    if (action == 2 && w && w == named("*ctCode") && currentColorKind == kPaletteColor &&
        currentColorIndex < paletteColorCount - 1) {
        XmProcessTraversal(w, XmTRAVERSE_PREV_TAB_GROUP);
        ++currentColorIndex;
        // This inner call has action 9 and no widget, so it shows the next colour and cannot step
        // on again.
        changeColorCB(nullptr, const_cast<char *>("9"), nullptr);
        scrollToCurrent(true);
    }
}

void toggleScrPrtLinkCB(Widget, XtPointer, XtPointer) {
    toggleScreenPrintLink();
    refreshColorDialog();
}

// One callback serves two choices: 10 and 11 switch between screen and print colours, numbers up
// to 9 choose the colour model, held to 0 to 2.
void setColorModelCB(Widget, XtPointer client, XtPointer) {
    const int n = number(client, 0);
    if (n > 9) {
        const int before = showPrintColors;
        showPrintColors = n - 10;
        // Stored pixels belong to the triple shown before, so on a change those of the threads,
        // the palette and the copy are made again.
        if (before != showPrintColors) {
            updateThreadColorPixels();
            matchAndSetColorPixels(PaletteWindowColors, paletteColorCount);
            matchAndSetColorPixels(&currentColorCopy, 1);
        }
        if (Widget w = named("*ctScreen")) setToggleState(w, showPrintColors == 0);
        if (Widget w = named("*ctPrintColours")) setToggleState(w, showPrintColors == 1);
    } else {
        colorModel = std::clamp(n, 0, 2);
    }
    setColorModelLabels();
    refreshColorDialog();
}

void sortColorsCB(Widget w, XtPointer, XtPointer) {
    int key = 0;
    if (Widget menu = w ? XtParent(w) : nullptr) {
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        // The sort key is the place of the pressed button among its menu's children, so the order
        // of the menu entries decides what is sorted by.
        for (Cardinal i = 0; i < count; ++i)
            if (children[i] == w) key = int(i);
    }
    // Key 7 needs the print side matched beforehand; the other keys sort on the entries as they
    // are.
    if (key == 7) matchColorsToDevice(PaletteWindowColors, paletteColorCount, 1);
    sortPaletteColors(PaletteWindowColors, paletteColorCount, key);
    setColorPixels(PaletteWindowColors, paletteColorCount);
    drawPaletteGrid();
    refreshColorDialog();
}

void findColorCB(Widget, XtPointer client, XtPointer) {
    const bool forward = number(client, 1) != 0;
    const std::string wanted = fieldString(named("*ctFind"));
    // -1 tells the search that there is no current palette colour to go on from.
    const int current = currentColorKind == kPaletteColor ? currentColorIndex : -1;
    const int i = findPaletteColor(PaletteWindowColors, paletteColorCount, wanted.c_str(), current, forward);
    if (i < 0) {
        beep();
        return;
    }
    currentColorKind = kPaletteColor, currentColorIndex = i;
    scrollToCurrent(true);
}

void randColorsCB(Widget, XtPointer client, XtPointer) {
    const int mode = number(client, 0);
    if (!PaletteWindowColors || paletteColorCount <= 0 || !ThreadColorTable) {
        beep();
        return;
    }
    // A current thread colour is given up for palette colour 0 before the thread colours are
    // redrawn at random.
    if (currentColorKind == kThreadColor) {
        currentColorKind = kPaletteColor, currentColorIndex = 0;
        refreshColorDialog();
    }
    const bool byVariant = variantCount(0) > 1;
    const int type = fabricColourways.type;
    // With a single colourway both flags are set. With several, the type decides: 0 and 3 set the
    // first flag only, 1 the second only, 2 both, so the side that does not vary keeps its
    // colours.
    randomThreadColours(mode, !byVariant || type == 0 || type == 2 || type == 3, !byVariant || type == 1 || type == 2);
    if (byVariant) saveColorsToVariant();
    setFabricModified(1);
    updateThreadColorPixels();
    redisplayAll();
    redrawAll();
}

// Action 0 mixes the steps of the yarn, other actions shade them by the step setting. Both need a
// thread colour whose yarn has at least two steps.
void fixYarnColorCB(Widget, XtPointer client, XtPointer) {
    const int action = number(client, 0);
    if (currentColorKind != kThreadColor || yarnOfColour(currentColorIndex).colorSteps < 2) {
        beep();
        return;
    }
    // Mixing steps whose quantities are all 0 does nothing.
    if (action == 0 && !mixYarnColors(currentColorIndex)) return;
    if (action != 0 && !shadeYarnColors(currentColorIndex, shadeStepSetting())) {
        beep();
        return;
    }
    updateThreadColorPixels();
    if (action == 0) refreshColorDialog();
    else changeColorCB(nullptr, const_cast<char *>("3"), nullptr);
}

// The label on the current colour: its eight lines, for a thread colour its
// fibres in a column from a third of the width, and for a yarn of several
// colours one bar per step at the right with the step's share.
void drawYarnLabelCB(Widget w, XtPointer, XtPointer) {
    if (!drawable(w)) return;
    discardExposes(w);
    // The yarn window's label shows only a thread colour or the background.
    if (w == named("*yarnLabel") && currentColorKind != kThreadColor && currentColorKind != kBackgroundColor) {
        XClearWindow(XtDisplay(w), XtWindow(w));
        return;
    }
    const bool thread = currentColorKind == kThreadColor && currentColorIndex >= 0 && currentColorIndex < kThreadColors;
    const YarnRecord *yarn = thread ? &yarnOfColour(currentColorIndex) : nullptr;
    // A yarn whose step count was lowered may still point at a step it no longer has; the label
    // then shows step 0.
    if (yarn && ThreadColorTable && yarn->currentStep >= yarn->colorSteps) {
        copyColorEntry(&ThreadColorTable[threadColorSlot(0, 0, 0, currentColorIndex)], &currentColorCopy);
        matchAndSetColorPixels(&currentColorCopy, 1);
    }
    setColorPixel(&currentColorCopy);
    const int width = widthOfColourTable(w), height = heightOfColourTable(w);
    fillColourTable(w, currentColorCopy.pixel, 0, 0, width, height);
    const ColorEntry *entry = currentLabelEntry();
    const bool whiteText = labelTextIsWhite(entry ? *entry : currentColorCopy);
    const int lh = fontHeightColourTable();
    for (int i = 0; i < kYarnLabelLines; ++i) text(w, whiteText, 4, 2 + i * lh, yarnLabelLines[i]);
    // What follows is about the yarn; for other colours the text lines are all there is.
    if (!yarn) return;
    // The yarn window's count-unit selector follows the yarn.
    followYarnCountUnit(yarn->countUnit);
    if (currentColorIndex != kThreadColors - 1) {
        int y = 2;
        for (const std::string &fibre : fibreCompositionTexts(*yarn)) {
            text(w, whiteText, width / 3, y, fibre);
            y += lh;
        }
    }
    const int steps = std::min<int>(yarn->colorSteps, 6);
    if (yarn->model == 5 || steps < 2 || !ThreadColorTable) return;
    // The bars are as wide as the longest share they may have to show, plus a margin of 4 pixels
    // on both sides.
    const int barWidth = textWidth("100.0%") + 8;
    const int x = std::max(0, width - barWidth);
    for (int s = 0; s < steps; ++s) {
        const ColorEntry &step = ThreadColorTable[threadColorSlot(0, s, 0, currentColorIndex)];
        // Taking both edges from the full height leaves no gap through rounding: three steps in
        // 100 pixels are 0 to 33, 33 to 66 and 66 to 100.
        const int top = height * s / steps, bottom = height * (s + 1) / steps;
        fillColourTable(w, pixelOf(step), x, top, width - x, bottom - top);
        text(w, labelTextIsWhite(step), x + 4, top + 2, stepShareText(*yarn, s));
    }
}

void doColorListCB(Widget w, XtPointer client, XtPointer) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    // Set by action 5 and kept between calls; the default case draws this widget as a strip even
    // if its name is not among the known ones.
    static Widget remembered = nullptr;
    const int action = number(client, 0);
    switch (action) {
    case 1:
        // The bar's value is taken only when the call comes from the bar itself; from other
        // widgets action 1 is a plain redraw.
        if (w && w == scrollWidget()) {
            int value = 0;
            XtVaGetValues(w, XmNvalue, &value, nullptr);
            paletteScrollRow = value;
            clampPaletteScrollRow();
        }
        drawPaletteGrid();
        if (isStrip(w)) drawStrip(w);
        break;
    case 3: openTable(w); break;
    case 4:
    case 7: {
        std::string text;
        const int v = nearestNeighbourOfCurrent(&text);
        if (v < 0) {
            beep();
            break;
        }
        if (action == 7) showMessageBox(slot(kSlotInformationDialog), text.c_str());
        // The neighbour is looked for in the other table, so the kind changes over: from a palette
        // colour to a thread colour, from anything else to a palette colour.
        if (currentColorKind == kPaletteColor) currentColorKind = kThreadColor;
        else currentColorKind = kPaletteColor;
        currentColorIndex = v;
        scrollToCurrent(false);
        break;
    }
    case 5: remembered = w; break;
    case 6: {
        // From the size fields: the palette takes the count typed; after a
        // palette was loaded: the fields follow the palette.
        const bool fromField = w && XtParent(w) == named("*spin96");
        const int wanted = rememberedPaletteCount;
        paletteColumns = std::max(1, paletteColumns);
        paletteRows = std::max(1, paletteRows);
        // After a load the palette already has its size and must not be resized; only a typed
        // count or a new palette asks for it. The values are held to at least 1, as the grid
        // divides by columns and rows.
        if (fromField || newPaletteMode) resizePalette(std::max(1, wanted));
        if (newPaletteMode) setPaletteTextFields();  // the cleared texts
        afterPaletteChange();
        break;
    }
    case 8:
        if (insertPaletteColor()) afterPaletteChange();
        break;
    case 10:
        if (deletePaletteColor()) afterPaletteChange();
        break;
    case 11:
        if (makeRgbCubePalette(paletteColumns)) afterPaletteChange();
        break;
    case 13: redrawStrips(); break;
    case 40:
        // The diagram's window comes and goes with its toggle.
        if (Widget d = named("*ctLabDiagram")) {
            if (w && XmToggleButtonGetState(w)) XtManageChild(d);
            else XtUnmanageChild(d);
        }
        break;
    case 41: drawLabRowDiagram(); break;
    case 42:
        if (Widget t = named("*ctLabRows")) setToggleState(t, 0);
        break;
    case 14:
        shiftPaletteColors(shiftValue("*ctShiftL"), shiftValue("*ctShiftA"), shiftValue("*ctShiftB"));
        drawPaletteGrid();
        refreshColorDialog();
        break;
    case 15: drawPaletteOverview(); break;
    case 16:
        takePaletteTextFields();
        drawPaletteGrid();
        updateColorCaptions();
        break;
    case 17: {
        const std::string report = paletteDuplicateReport(PaletteWindowColors, paletteColorCount, message(898));
        if (report.empty()) beep();
        else showMessageBox(slot(kSlotInformationDialog), report.c_str());
        break;
    }
    case 18:
    case 19:
        // Merely switches the mode and the window title; the colours stay until the size is
        // confirmed.
        newPaletteMode = action == 18;
        // The new palette itself is made by the next resize (action 6).
        if (Widget d = tableDialog()) setDialogTitle(d, message(newPaletteMode ? 1058 : 243));
        break;
    case 20: drawDesignPalette(); break;
    case 21: {
        ColorEntry *e = currentColorEntry();
        if (!e || !estimateLabFromScreen(e)) {
            beep();
            break;
        }
        refreshColorDialog();
        break;
    }
    default:
        // Expose callbacks without an action of their own end here, and the widget decides what is
        // drawn.
        if (w == slot(kPaletteSlot)) drawPaletteGrid();
        else if (isStrip(w)) drawStrip(w);
        else if (w == slot(kSampleSlot)) drawSample();
        else if (remembered && w == remembered) drawStrip(w);
        break;
    }
}

void doBlanketCB(Widget w, XtPointer client, XtPointer) {
    const int which = number(client, 0);
    if (which == 5 || which == 6) {
        // 5: the window is raised as the colour blanket window; 6: it closes.
        Widget shell = named("*window05");
        if (!shell) return;
        if (windowOwnTitle.empty()) windowOwnTitle = dialogTitleOf(shell);
        blanketTitleShown = which == 5;
        if (blanketTitleShown)
            setBlanketTitle();
        else
            setDialogTitle(shell, windowOwnTitle.c_str());
        return;
    }
    // Actions 1 and 2 name the side, warp or weft; other numbers draw the blanket the call came
    // from.
    if (which == 1 || which == 2) drawBlanket(which - 1);
    else if (blanketSideOf(w) >= 0) drawBlanket(blanketSideOf(w));
}

// ---- keys and cursors --------------------------------------------------------

void selectCurrentColor(Widget w, int dx, int dy) {
    // Moves the current colour by keys. In the grid one step down is a whole row, 12 to 22 with 10
    // columns. The ends are clamped, so a step down in the last row goes to the last colour.
    if (!w) return;
    if (w == slot(kPaletteSlot) || w == slot(kOverviewSlot)) {
        if (paletteColorCount <= 0) return;
        // The move starts from the current index whatever its kind.
        const int before = currentColorKind == kPaletteColor ? currentColorIndex : -1;
        currentColorKind = kPaletteColor;
        currentColorIndex = std::clamp(currentColorIndex + dx + dy * paletteColumns, 0, paletteColorCount - 1);
        if (currentColorIndex != before) scrollToCurrent(true);
    } else if (isStrip(w)) {
        const int before = currentColorKind == kThreadColor ? currentColorIndex : -1;
        currentColorKind = kThreadColor;
        // In a strip a step is one colour sideways whatever the size of dx, and 25 between warp
        // and weft: down from 3 gives 28, while down from 30 is held at 49.
        currentColorIndex = std::clamp(currentColorIndex + (dx > 0) - (dx < 0) + 25 * dy, 0, 49);
        if (currentColorIndex != before) refreshColorDialog();
    }
}

void showCurrentPaletteColour() { scrollToCurrent(true); }

// The cursor is wanted when a thread colour is current, the pattern of its side has at least 10
// threads and one of the strip windows is open. The number 25 divides the sides, as in the strip.
int isColorPickCursorWanted() {
    if (currentColorKind != kThreadColor || currentColorIndex < 0 || currentColorIndex >= 50) return 0;
    if (patternRecords[currentColorIndex < 25 ? 0 : 1].threadCount < 10) return 0;
    for (int n : kStripWindows)
        if (windowMapped[n]) return 1;
    return 0;
}

// The foreground is black or white, whichever contrasts with the current colour, and the
// background is the colour of the background slot. Without a thread table the current colour takes
// that place.
void recolorWidgetCursor(Widget w, Cursor cursor) {
    if (!w || !XtIsRealized(w) || !cursor) return;
    XColor fg{}, bg{};
    const ColorEntry &c = currentColorCopy;
    const bool whiteFg = greyValueOfRGB(c.screenR, c.screenG, c.screenB) < 129;
    fg.red = fg.green = fg.blue = whiteFg ? 0xffff : 0;
    const ColorEntry &b = ThreadColorTable ? ThreadColorTable[kBackgroundSlot] : c;
    bg.red = uint16_t(b.screenR * 257), bg.green = uint16_t(b.screenG * 257), bg.blue = uint16_t(b.screenB * 257);
    XRecolorCursor(XtDisplay(w), cursor, &fg, &bg);
}

void pickColourUnderPointer() {
    Widget view = slot(38);
    if (!view || !XtIsRealized(view) || !ThreadColorTable) return;
    Window root, child;
    int rx, ry, x, y;
    unsigned mask;
    // XQueryPointer answers False when the pointer is on another screen; x and y then say nothing
    // about the view.
    if (!XQueryPointer(XtDisplay(view), XtWindow(view), &root, &child, &rx, &ry, &x, &y, &mask)) return;
    // The colour of the weave cell there: the thread that lies on top.
    pickColorFromWeaveCell(threadAtViewPixel(x, 0), threadAtViewPixel(y, 1));
}

// ---- the colour-selection dialog -------------------------------------------------

namespace {

// The colour settings the dialog loads (odd action) and takes back (the
// action after it), their samples and the interface colours that follow.
struct ColourSetting {
    int load;
    SetupKey key;
    const char *sample;
    int interfaceColour;
};
// An entry uses two action numbers, load and load + 1. The last pair is 12 and 13 because
// customizeColSelCB gives 11 a meaning of its own. An interface colour of -1 means that no
// interface entry follows the setting.
const ColourSetting kColourSettings[] = {
    {1, SK_BACKGROUND_COLOR, "*ctSwatch0", -1},
    {3, SK_CURSOR_COLOR, "*ctSwatch1", -1},
    {5, SK_WEAVE_BACKGROUND_COLOR, "*ctSwatch2", kWeaveBackground},
    {7, SK_WEAVE_GRID1_COLOR, "*ctSwatch3", kWeaveGrid1},
    {9, SK_WEAVE_GRID2_COLOR, "*ctSwatch4", kWeaveGrid2},
    {12, SK_FOREGROUND_COLOR, "*ctSwatch5", kSetupForeground},
};

// The samples show their settings; the window background's and the text
// colour's samples show the text colour on the background.
void showColourSettings() {
    for (int i = 0; i < 6; ++i) {
        const ColourSetting &c = kColourSettings[i];
        Widget w = named(c.sample);
        if (i < kColourSwatches) colourSwatchWidgets[i] = w;
        if (!w) continue;
        if (c.key == SK_BACKGROUND_COLOR || c.key == SK_FOREGROUND_COLOR)
            setWidgetColorsFromRGBs(w, setupValues[SK_BACKGROUND_COLOR].i, setupValues[SK_FOREGROUND_COLOR].i);
        else
            setWidgetColorsFromRGB(w, setupValues[c.key].i);
    }
}

// The action colourDialogOk has to carry out, or 0 when OK just closes the dialog.
int pendingColourTake = 0;

void colourDialogOk(Widget box, XtPointer, XtPointer) {
    const int action = pendingColourTake;
    // Cleared before the call, so that a second OK without a new load does not write the setting
    // again.
    pendingColourTake = 0;
    if (action > 0) {
        char text[16];
        snprintf(text, sizeof text, "%d", action);
        customizeColSelCB(box, text, nullptr);
    }
    if (XtIsManaged(box)) XtUnmanageChild(box);
}

}  // namespace

// Runs the colour-selection dialog by number: 0 sets its captions, 11 gives its colour to the
// current colour, a setting's load number shows that setting in it, and the number after writes
// the dialog's colour back. Unknown numbers beep.
void customizeColSelCB(Widget w, XtPointer client, XtPointer) {
    const int action = number(client, 0);
    if (action == 0) {
        Widget dialog = w ? w : slot(56);
        if (!dialog) return;
        static const struct {
            const char *name;
            int messageNumber;
        } kLabels[] = {{"*LabelR", 185},   {"*LabelG", 186},   {"*LabelB", 187}, {"*LabelHue", 939},
                       {"*LabelSat", 940}, {"*LabelVal", 941}, {"*OK", 54},      {"*Cancel", 8},
                       {"*LabelPalette", 111}};
        for (const auto &l : kLabels)
            if (Widget label = XtNameToWidget(dialog, l.name)) setLabelText(label, message(l.messageNumber));
        return;
    }
    Widget box = slot(56);
    if (!box) {
        beep();
        return;
    }
    int rgb[3] = {0, 0, 0};
    if (action == 11) {
        XtVaGetValues(box, "redValue", &rgb[0], "greenValue", &rgb[1], "blueValue", &rgb[2], nullptr);
        // The values are clamped to 0 to 255 before takeColour stores them in single bytes, where
        // a larger value would wrap round.
        for (int &v : rgb) v = std::clamp(v, 0, 255);
        takeColour(rgb);
        return;
    }
    const ColourSetting *setting = nullptr;
    for (const ColourSetting &c : kColourSettings)
        if (action == c.load || action == c.load + 1) setting = &c;
    if (!setting) {
        beep();
        return;
    }
    // Points at the three numbers of the setting itself, so the write further down changes the
    // setup directly.
    int *value = setupValues[setting->key].i;
    if (action == setting->load) {
        XtVaSetValues(box, "redValue", value[0], "greenValue", value[1], "blueValue", value[2], nullptr);
        // The dialog's OK takes the colour back into this setting.
        pendingColourTake = action + 1;
        static bool okAdded = false;
        if (!okAdded) XtAddCallback(box, XmNokCallback, colourDialogOk, nullptr), okAdded = true;
        return;
    }
    XtVaGetValues(box, "redValue", &rgb[0], "greenValue", &rgb[1], "blueValue", &rgb[2], nullptr);
    for (int k = 0; k < 3; ++k) value[k] = std::clamp(rgb[k], 0, 255);
    showColourSettings();
    // Settings with an interface entry update it at once; the weave editor is redrawn for the
    // weave colours, but not for the foreground colour.
    if (setting->interfaceColour >= 0) {
        setColorEntryFromRGB(value, &interfaceColors[setting->interfaceColour]);
        if (setting->key != SK_FOREGROUND_COLOR) redrawWeaveEditor();
    }
}
