// The variants window (window 22): the colourway table drawn in two drawing
// areas (slot 911 in the window, slot 917 beside the fabric view), its fields
// and buttons, the pointer rules of the table and the search by name.
#include "colour/variants_x.h"
#include "fabric/fabric_file.h"
#include "colour/colour_draw_x.h"

#include <X11/keysym.h>
#include <Xm/DrawingA.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <vector>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/length_units.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "motifc/textutil.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "simulation/simulation_state.h"

// Calls into other windows: the yarn library browser and the window raiser.
void browseYCB(Widget w, XtPointer client, XtPointer call);
void raiseShellCB(Widget w, XtPointer client, XtPointer call);
void setFabricModified(int flag);

// Width in pixels given to each colourway before the area is widened to its parent or held to the
// limit: at 100, seven colourways ask for 700 pixels.
int variantColumnWidthPercent = 100;
// Counts the table drawings that passed the visibility tests in drawList; a call that returns
// early leaves it alone.
int variantListRedraws = 0;

namespace {

constexpr int kVariantArea = 911, kSecondVariantArea = 917, kVariantsWindow = 22;

// The names start with "*", so the widget is found at any depth below topLevel. Null means the
// window or the widget does not exist, and callers test for it.
Widget namedVariants(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

// Splits a callback string into an action and an optional argument: "5 -1" returns 5 and puts -1
// in second, "5" puts 0 there. A null or empty string returns dflt and leaves second untouched, so
// the caller must initialise it.
int clientNumberVariants(XtPointer client, int dflt, int *second = nullptr) {
    const char *s = static_cast<const char *>(client);
    if (!s || !*s) return dflt;
    char *end = nullptr;
    const int n = int(std::strtol(s, &end, 10));
    if (second) *second = end && *end ? int(std::strtol(end, nullptr, 10)) : 0;
    return n;
}

bool windowOpenVariants() { return windowMapped[kVariantsWindow] != 0; }
// The window of a table's drawing area: the variants window for the first,
// the colour table (window 0) for the second.
constexpr int kColourTableWindow = 0;
bool areaWindowOpen(Widget w) {
    return w && w == slot(kSecondVariantArea) ? windowMapped[kColourTableWindow] != 0 : windowOpenVariants();
}

// The number of records that exist, not fabricColourways.count: the two can differ from the moment
// the count field is edited until rebuildVariantTable has run. Indexing must go by this one.
int count() { return int(variantTable.size()); }

VariantRecord *record(int n) { return n >= 0 && n < count() ? variantTable[size_t(n)].get() : nullptr; }

// Protection covers the lowest indexes: with 2 protected colourways, 0 and 1 are locked and 2 is
// the first that may be edited.
bool isProtected(int n) { return n < protectedVariants(); }

// ---- drawing helpers ----------------------------------------------------------

using colour_draw::drawGC;
using colour_draw::fill;
using colour_draw::fontHeight;
using colour_draw::frame;
using colour_draw::heightOf;
using colour_draw::widthOf;

// Returns the advance width (xOff) and not the inked width, so the leading space of a heading or
// label counts when the text is centred.
int textWidthVariants(const std::string &s) {
    if (!normalXftFont || s.empty()) return 0;
    XGlyphInfo g{};
    XftTextExtentsUtf8(XtDisplay(topLevel), normalXftFont, reinterpret_cast<const FcChar8 *>(s.data()), int(s.size()),
                       &g);
    return g.xOff;
}

// y is the top of the text line; Xft positions text by its baseline, hence the added ascent.
void textVariants(Widget w, bool whiteText, int x, int y, const std::string &s) {
    if (!normalXftFont || s.empty()) return;
    XftDraw *draw = useXftDrawable(XtWindow(w));
    XftDrawStringUtf8(draw, &xftColours[whiteText ? kXftWhite : kXftBlack], normalXftFont, x, y + normalXftFont->ascent,
                      reinterpret_cast<const FcChar8 *>(s.data()), int(s.size()));
}

unsigned long pixelOfVariants(const ColorEntry &e) {
    return showPrintColors == 1 ? colorPixelOfRGB(e.printR, e.printG, e.printB)
                                : colorPixelOfRGB(e.screenR, e.screenG, e.screenB);
}

bool drawableVariants(Widget w) { return w && XtIsRealized(w) && isWidgetViewable(w); }

// ---- the fields of the window ------------------------------------------------

int lengthUnitVariants() { return setupInt(SK_VAR_LENGTH_UNIT); }

// Writes the count in the length unit of the setup, together with the unit's label, so that number
// and unit change together. The record itself is not altered.
void showWeftCount(VariantRecord *r) {
    Widget w = namedVariants("*varWefts");
    if (!w || !r) return;
    const int unit = lengthUnitVariants();
    setTextFieldText(w, lengthFieldText(r->weftCount, unit).c_str());
    if (Widget label = namedVariants("*varWeftsUnit")) setLabelText(label, lengthUnitLabel(unit));
}

std::string fieldTextVariants(const char *name) {
    Widget w = namedVariants(name);
    if (!w) return "";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// Takes the typed length into the record. The comparison is made on text because converting a
// displayed, possibly rounded length back to wefts could alter a count that nobody edited.
void readWeftCount(VariantRecord *r) {
    Widget w = namedVariants("*varWefts");
    if (!w || !r) return;
    const int unit = lengthUnitVariants();
    // A field left as it was shown keeps the count; a typed length outside
    // 0..100000000 (in the length unit) is held to the bound, written back
    // and answered with the bell.
    std::string typed = fieldTextVariants("*varWefts");
    if (typed != lengthFieldText(r->weftCount, unit)) {
        static const float low = 0.0f, high = 100000000.0f;
        float value = 0.0f;
        getFloatField(w, &value, &low, &high);
        // Read again, since getFloatField may have replaced the text by the bound.
        typed = fieldTextVariants("*varWefts");
    }
    const int wefts = std::clamp(lengthFieldWefts(typed, r->weftCount, unit), 0, 10000000);
    if (wefts != r->weftCount) {
        r->weftCount = wefts;
        simulationRedrawFlag = 1;
        // Any change of the colourway's length is a change of the fabric.
        setFabricModified(1);
    }
}

// The first weft is not read here: showFields hands spin entry 246 the address of the record's own
// firstWeft.
void storeFields(VariantRecord *r) {
    r->name = fieldTextVariants("*varName");
    r->note = fieldTextVariants("*varNote");
    readWeftCount(r);
}

// Spin entry 246 keeps pointing into this record afterwards. A table rebuild can free the record,
// which is why the tableRebuilt hook sets that entry to null.
void showFields(VariantRecord *r) {
    if (!spinEntries) return;
    setSpinEntryInt(246, &r->firstWeft);
    setTextFieldText(namedVariants("*varName"), r->name.c_str());
    setTextFieldText(namedVariants("*varNote"), r->note.c_str());
    showWeftCount(r);
    updateVariantButtons();
}

void areaChanged();

// ---- the table ------------------------------------------------------------------

struct TableLayout {
    // f is both the height of the heading line and the width of the letter strip at the left;
    // cells start at (f, f).
    int f = 0, width = 0, height = 0;
    std::vector<int> rows;
    // Whole pixels only, the remainder stays empty at the right: width 723, f 20 and 7 colourways
    // give 703 / 7 = 100, with 3 pixels over. The lower bounds of 1 prevent a division by zero and
    // a column without width.
    int columnWidth() const { return std::max(1, (width - f) / std::max(1, count())); }
    // 0 when no thread colour is shown, so code dividing by the row height needs its own guard.
    int rowHeight() const { return rows.empty() ? 0 : std::max(1, (height - f) / int(rows.size())); }
};

// Worked out afresh for each drawing and each press, because the area's size, the number of
// colourways and the colours in use can all change in between.
TableLayout layoutOf(Widget w) {
    TableLayout l;
    l.f = fontHeight() + 4;
    l.width = widthOf(w);
    l.height = heightOf(w);
    l.rows = variantRowColours();
    return l;
}

// Paints one cell from back to front: the colour of step 0 as background, then the text lines,
// then a strip at the left with one band per colour step. k is the thread colour, not the row
// number.
void drawCell(Widget w, const VariantRecord &r, int k, int x, int y, int cw, int rh) {
    const ColorEntry &e0 = r.colors[k];
    fill(w, pixelOfVariants(e0), x, y, cw, rh);
    // The text colour follows the print triple, whichever triple is shown.
    const bool whiteText = greyValueOfRGB(e0.printR, e0.printG, e0.printB) <= 128;
    const YarnRecord &yarn = r.yarns[k];
    const int steps = std::clamp<int>(yarn.colorSteps, 1, kVariantColourSteps);
    const int lh = fontHeight();
    // The strip appears only for yarns of several steps; a column 100 wide gives it 12 pixels, a
    // narrow one at least 4. The text is moved right by the same amount.
    const int strip = steps > 1 ? std::max(4, cw / 8) : 0;
    std::vector<std::string> lines;
    for (int s = 0; s < steps; ++s) {
        const ColorEntry &e = r.colors[s * kVariantYarns + k];
        // A single step with neither name nor code adds no line, so the yarn line moves up to the
        // top. With several steps an unnamed one keeps its blank line, and the lines stay in step
        // order.
        if (steps == 1 && !e.name && !e.code) break;
        lines.push_back(std::string(" ") + (e.name ? e.name : "") + " " + (e.code ? e.code : ""));
    }
    std::string yarnLine = std::string(" ") + (yarn.code ? yarn.code : "") + " ";
    // The name is left out when it equals the code, so the same word is not shown twice.
    if (yarn.name && (!yarn.code || std::strcmp(yarn.name, yarn.code) != 0)) yarnLine += yarn.name;
    lines.push_back(yarnLine);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int ty = y + 1 + int(i) * lh;
        // Only lines that fit whole are drawn; the first that would cross the cell's lower edge
        // ends the text.
        if (ty + lh > y + rh) break;
        textVariants(w, whiteText, x + strip + 1, ty, lines[i]);
    }
    // Each band's height is the difference of two rounded borders, so the bands fill the cell
    // without gaps: 20 pixels and 3 steps give borders 0, 6, 13, 20 and heights 6, 7, 7.
    for (int s = 0; s < steps && strip; ++s)
        fill(w, pixelOfVariants(r.colors[s * kVariantYarns + k]), x + 1, y + s * rh / steps, strip - 1,
             (s + 1) * rh / steps - s * rh / steps);
}

void drawList(Widget w) {
    if (!areaWindowOpen(w) || !drawableVariants(w) || variantTable.empty()) return;
    ++variantListRedraws;
    XEvent e;
    // The whole table is painted below, so exposures still queued for this window are discarded;
    // each would otherwise repeat the full drawing.
    while (XCheckWindowEvent(XtDisplay(w), XtWindow(w), ExposureMask, &e)) {
    }
    const TableLayout l = layoutOf(w);
    const unsigned long labelPixel = colorPixelOfRGB(210, 210, 200);
    fill(w, colorPixelOfRGB(255, 255, 255), 0, 0, l.width, l.height);
    fill(w, labelPixel, 0, 0, l.width, l.f);
    fill(w, labelPixel, 0, 0, l.f, l.height);
    const int cw = l.columnWidth(), rh = l.rowHeight();
    for (int i = 0; i < count(); ++i) {
        const std::string head = variantHeaderText(i);
        const int x = l.f + i * cw;
        const int tw = textWidthVariants(head);
        // Headings under 5 bytes, such as " 12*", are centred. Longer ones start at the column's
        // left edge, so the number and the start of the name stay readable.
        textVariants(w, false, head.size() < 5 ? x + std::max(0, (cw - tw) / 2) : x, 2, head);
    }
    for (size_t j = 0; j < l.rows.size(); ++j) {
        const int k = l.rows[j];
        const int y = l.f + int(j) * rh;
        // Warp colours 0..24 are lettered A to Y and weft colours from 25 on start again at a:
        // colour 27 is c, colour 48 is x.
        const std::string label(1, k < 25 ? char('A' + k) : char('a' + k - 25));
        textVariants(w, false, std::max(0, (l.f - textWidthVariants(label)) / 2), y + std::max(0, (rh - fontHeight()) / 2), label);
        for (int i = 0; i < count(); ++i) drawCell(w, *variantTable[size_t(i)], k, l.f + i * cw, y, cw, rh);
    }
    // The selection is framed only while a colourway colour is the current colour. A row outside
    // the present rows, or row 0, frames the entire column below the heading.
    if (currentColorKind == kVariantColor) {
        const int i = currentVariant();
        const int x = l.f + i * cw;
        int y = l.f, h = l.height - l.f;
        if (variantRow >= 1 && variantRow <= int(l.rows.size())) y = l.f + (variantRow - 1) * rh, h = rh;
        frame(w, colorPixelOfRGB(255, 0, 0), x, y, cw, h);
        frame(w, colorPixelOfRGB(255, 255, 0), x + 1, y + 1, cw - 2, h - 2);
    }
}

void redrawBoth() {
    drawList(slot(kVariantArea));
    drawList(slot(kSecondVariantArea));
}

// The current colour's entry, the one the colour editor edits.
ColorEntry *currentColourEntry() {
    // The result points into the live table, so a swap or copy through it changes the palette or
    // the fabric's thread colour directly. A missing table or an index out of range falls through
    // to currentColorCopy, so the result is never null.
    if (currentColorKind == kPaletteColor && PaletteWindowColors && currentColorIndex >= 0 &&
        currentColorIndex < paletteColorCount)
        return &PaletteWindowColors[currentColorIndex];
    if (currentColorKind == kThreadColor && ThreadColorTable && currentColorIndex >= 0 && currentColorIndex < 50)
        return &ThreadColorTable[threadColorSlot(0, yarnOfColour(currentColorIndex).currentStep, 0, currentColorIndex)];
    return &currentColorCopy;
}

// To be called after the current colourway or its contents changed. The fabric takes the
// colourway's colours before anything is redrawn, so that lists and views show the same state.
void colourwaysChanged() {
    loadColorsFromVariant();
    redrawBoth();
    redisplayAll();
}

void scrollToCurrentVariants() {
    Widget w = slot(kVariantArea);
    if (!w || variantTable.empty() || !XtParent(w)) return;
    // Motif puts a clip window between a scrolled window and its work area, so the scrolled window
    // is the grandparent.
    Widget sw = XtParent(XtParent(w));
    if (!sw || !XmIsScrolledWindow(sw)) return;
    Widget bar = nullptr;
    XtVaGetValues(sw, XmNhorizontalScrollBar, &bar, nullptr);
    if (!bar || !XtIsManaged(bar)) return;
    const TableLayout l = layoutOf(w);
    int minimum = 0, maximum = 0, size = 0;
    XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNsliderSize, &size, nullptr);
    const int x = l.f + currentVariant() * l.columnWidth();
    // The upper bound is maximum - size because the slider's value marks its left end. Increments
    // of 0 leave the bar's own unchanged, and True runs its callbacks, which is what moves the
    // table.
    XmScrollBarSetValues(bar, std::clamp(x, minimum, std::max(minimum, maximum - size)), size, 0, 0, True);
}

double nowSeconds() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec / 1e6;
}

// The tests below are in order of precedence: choosing a step, exchange or copy with the colour
// being edited, exchange or copy with the current colourway, the heading's mark, the yarn browser,
// and last a plain change of colourway. Each case that acts returns, so the order decides what a
// press means.
void variantListEvent(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    const XButtonEvent &b = event->xbutton;
    // Buttons above 3, which X uses for the scroll wheel, are ignored.
    if (b.button > 3 || variantTable.empty()) return;
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    const TableLayout l = layoutOf(w);
    if (b.x < l.f) return;
    // With width 720, f 20 and 7 colourways, a press at x 250 gives 230 * 7 / 700 = 2. The clamp
    // keeps a press on the outer edge inside the table.
    const int n = std::clamp((b.x - l.f) * count() / std::max(1, l.width - l.f), 0, count() - 1);
    const int rows = int(l.rows.size());
    // 0 stands for the heading, rows count from 1: height 220, f 20, 4 rows and y 130 give 110 * 4
    // / 200 + 1 = 3.
    const int r = b.y < l.f || rows == 0 ? 0 : std::clamp((b.y - l.f) * rows / std::max(1, l.height - l.f) + 1, 1, rows);
    // Saved before it is overwritten; the test for a repeated press below needs the row selected
    // earlier.
    const int previousRow = variantRow;
    variantRow = r;
    const bool shift = b.state & ShiftMask, control = b.state & ControlMask;
    const bool second = w == slot(kSecondVariantArea);
    const int cw = l.columnWidth(), rh = l.rowHeight();
    VariantRecord *clicked = record(n);
    const int k = r ? l.rows[size_t(r - 1)] : -1;
    // The right quarter of a cell picks the colour step under the pointer.
    if (r && b.x >= l.f + n * cw + cw * 3 / 4) {
        YarnRecord &y = clicked->yarns[k];
        const int steps = std::clamp<int>(y.colorSteps, 1, kVariantColourSteps);
        // A row 40 high with 4 steps, pressed 25 pixels down, gives 25 * 4 / 40 = step 2. This
        // runs before the exchange and copy below, which act on the step just chosen.
        y.currentStep = uint8_t(std::clamp((b.y - (l.f + (r - 1) * rh)) * steps / std::max(1, rh), 0, steps - 1));
    }
    const bool exchange = b.button == 2 || (b.button == 1 && shift);
    // A palette or thread colour is current: button 3 copies it into the cell, button 2 or shift
    // with button 1 exchanges the two. Heading presses and protected colourways fall through to
    // the later cases.
    if (currentColorKind != kVariantColor && r && !isProtected(n) && (exchange || b.button == 3)) {
        ColorEntry *cell = &clicked->colors[clicked->yarns[k].currentStep * kVariantYarns + k];
        if (exchange)
            swapColorEntries(currentColourEntry(), cell);
        else
            copyColorEntry(currentColourEntry(), cell);
        setColorPixel(cell);
        simulationRedrawFlag = 1;
        // Only the current colourway is mirrored in the fabric; a change to another one needs no
        // more than the lists drawn again.
        if (n == currentVariant()) colourwaysChanged();
        else redrawBoth();
        return;
    }
    const int cur = currentVariant();
    // Both colourways must be unprotected, for a copy too. The same row r is used on both sides,
    // so a press in the heading (r 0) takes the whole colourway. Control leaves the colours out,
    // and the second area leaves the yarns out.
    if (currentColorKind == kVariantColor && !isProtected(cur) && !isProtected(n) && (exchange || b.button == 3)) {
        VariantRecord *from = record(cur);
        if (exchange)
            swapVariants(from, r, clicked, r, !control, !second);
        else
            copyVariant(from, r, clicked, r, !control, !second);
        // The texts may have moved: the fields show the current colourway's.
        selectVariant(cur);
        colourwaysChanged();
        return;
    }
    // Static, so the time and row of the last press carry over between calls and are shared by
    // both areas.
    static double lastPress = 0;
    static int lastRow = -1;
    if (b.button == 1 && !shift) {
        const double t = nowSeconds();
        // The same row again, in any colourway.
        const bool again = t - lastPress < 2.0 && lastRow == r && previousRow == r;
        lastPress = t, lastRow = r;
        // The heading of the colourway that is already current toggles its mark; on another
        // colourway the same press only makes that one current.
        if (n == cur && r == 0) {
            clicked->selected = !clicked->selected;
            redrawBoth();
            return;
        }
        if (again && r) {
            // The yarn library browser for the cell's yarn, loading into
            // the colourway.
            currentColorKind = kVariantColor;
            currentColorIndex = k;
            browseYCB(nullptr, const_cast<char *>("15"), nullptr);
            browseYCB(w, const_cast<char *>("1"), nullptr);
            raiseShellCB(w, const_cast<char *>("23"), nullptr);
            return;
        }
    }
    // Any other press (a refused swap or copy too) makes colourway n current.
    switchVariant(n, 1);
    currentColorKind = kVariantColor;
    // A heading press has no colour of its own (k is -1), so colour 0 becomes current.
    currentColorIndex = k >= 0 ? k : 0;
    colourwaysChanged();
}

// Called at every action, not just at start-up: an area whose slot is still empty is caught by a
// later call, and the flags keep a finished one from being handled again.
void installHandlersVariants() {
    static bool installed[2] = {};
    const int slots[2] = {kVariantArea, kSecondVariantArea};
    for (int i = 0; i < 2; ++i)
        if (!installed[i] && slot(slots[i])) {
            XtAddEventHandler(slot(slots[i]), ButtonPressMask, False, variantListEvent, nullptr);
            installed[i] = true;
        }
}

// Sizes come before drawing, because the column width is derived from the area's width.
void areaChanged() {
    for (int s : {kVariantArea, kSecondVariantArea})
        if (slot(s)) resizeVariantArea(slot(s));
    updateVariantButtons();
    redrawBoth();
}

void showCountFieldVariants() {
    if (spinEntries && spinEntries[245].text) setIntField(spinEntries[245].text, fabricColourways.count, 1, kMaxVariants);
}

}  // namespace

// Makes the area as wide as its columns need but never narrower than its parent: with a parent of
// 800, 3 colourways give 800 and 12 give 1200, which then scrolls. The height follows the parent,
// so the table does not scroll vertically.
void resizeVariantArea(Widget area) {
    if (!area) return;
    Widget parent = XtParent(area);
    const int parentWidth = parent ? widthOf(parent) : 0, parentHeight = parent ? heightOf(parent) : 0;
    int width = std::max(1, count()) * variantColumnWidthPercent;
    // X window sizes and coordinates are 16-bit, and 32500 stays under the signed limit of 32767.
    // 500 colourways would ask for 50000 pixels; layoutOf then simply yields narrower columns.
    width = std::min(std::max(width, parentWidth), 32500);
    int height = std::max(1, parentHeight);
    if (width > parentWidth && parentWidth > 0) height = std::max(1, height - 1);
    if (!XmIsScrolledWindow(XtParent(parent ? parent : area))) {
        // Not in a scrolled window (the second area): the form sizes it.
        return;
    }
    XtVaSetValues(area, XmNwidth, Dimension(std::max(1, width)), XmNheight, Dimension(height), nullptr);
}

void drawVariantList(Widget area) { drawList(area); }

// Moves the selection by rows (dy) and colourways (dx), stopping at the edges without wrapping.
// Row 0 is the heading; reaching it leaves the current colour as it was.
void moveInVariantList(int dx, int dy) {
    if (variantTable.empty()) return;
    if (dy) {
        const std::vector<int> rows = variantRowColours();
        variantRow = std::clamp(variantRow + dy, 0, int(rows.size()));
        if (variantRow > 0) {
            currentColorKind = kVariantColor;
            currentColorIndex = rows[size_t(variantRow - 1)];
        }
    }
    const int n = std::clamp(currentVariant() + dx, 0, count() - 1);
    // The fabric is loaded and the views redrawn only when the colourway really changes; a move of
    // the row alone, or one stopped at the edge, just redraws the lists.
    if (dx && n != currentVariant()) {
        switchVariant(n, 1);
        scrollToCurrentVariants();
        colourwaysChanged();
    } else {
        redrawBoth();
    }
}

// Follows the current index and the table size, so it has to run after either changes; showFields
// and areaChanged both do this.
void updateVariantButtonsNow() {
    const int cur = currentVariant();
    if (Widget w = namedVariants("*varPrev")) XtSetSensitive(w, cur > 0);
    if (Widget w = namedVariants("*varNext")) XtSetSensitive(w, cur + 1 < count());
    if (spinEntries && spinEntries[246].text) setSpinEntrySensitive(246, !isProtected(cur));
    if (Widget w = namedVariants("*varDelete")) XtSetSensitive(w, count() > 1);
}


void showColourwayValues() {
    if (spinEntries) {
        setSpinEntryInt(91, &fabricColourways.protect);
        setSpinEntryInt(245, &fabricColourways.count);
    }
    if (Widget menu = namedVariants("*varType")) setOptionMenuIndex(menu, std::clamp(variantType(), 0, 3));
    // The last argument False sets the toggle without running its callback; merely showing the
    // value must not count as the user turning it.
    if (Widget t = namedVariants("*varNumbering"); t && XmIsToggleButton(t))
        XmToggleButtonSetState(t, fabricColourways.numberingFlag ? True : False, False);
    // Choice: the control whose sensitivity follows a fabric flag of the
    // colourways is the current colourway's first-weft field (spin entry
    // 246), from the fabric's count of protected colourways ("VAR_PROTECT=").
    if (spinEntries && spinEntries[246].text) setSpinEntrySensitive(246, !isProtected(currentVariant()));
}

// The hooks are set before the first switchVariant, which relies on them to fill the fields. The
// start-up values come before the menus and spin entries that display them.
void initVariantsWindow() {
    variantWindowHooks.windowOpen = windowOpenVariants;
    variantWindowHooks.storeFields = storeFields;
    variantWindowHooks.showFields = showFields;
    variantWindowHooks.redrawLists = redrawBoth;
    variantWindowHooks.tableRebuilt = [] {
        if (spinEntries) setSpinEntryInt(246, nullptr);
        showCountFieldVariants();
        areaChanged();
    };
    initVariantValues();
    fabricReadUi.colourwayValues = showColourwayValues;
    if (Widget menu = namedVariants("*varUnit")) setOptionMenuIndex(menu, std::clamp(lengthUnitVariants(), 0, 4));
    if (Widget menu = namedVariants("*varType")) setOptionMenuIndex(menu, std::clamp(variantType(), 0, 3));
    if (spinEntries) {
        setSpinEntryInt(91, &fabricColourways.protect);
        setSpinEntryInt(245, &fabricColourways.count);
        // The labels of the window's own use of the three entries.
        const struct {
            int entry;
            const char *text;
        } labels[] = {{245, "Colourways"}, {91, "Protected"}, {246, "First weft"}};
        for (const auto &l : labels)
            if (spinEntries[l.entry].label) setLabelText(spinEntries[l.entry].label, l.text);
    }
    installHandlersVariants();
    // keep is 0 because the fields hold no colourway's text yet; storing them would overwrite the
    // record with whatever they contain.
    switchVariant(0, 0);
}

// Runs the action named by the number in client, with an optional second number as argument: "5
// -1" steps to the previous colourway, "3 2" sets type 2. Unknown numbers, and the -1 of an empty
// string, do nothing.
void variantsAction(Widget w, XtPointer client) {
    int arg = 0;
    const int action = clientNumberVariants(client, -1, &arg);
    installHandlersVariants();
    switch (action) {
    case 0: initVariantsWindow(); break;
    case 1:
        // Held to 1..500 before the rebuild, so the table never becomes empty. The colourway is
        // selected anew afterwards because the rebuild may have lowered the current index.
        fabricColourways.count = std::clamp(fabricColourways.count, 1, kMaxVariants);
        rebuildVariantTable();
        selectVariant(currentVariant());
        areaChanged();
        break;
    case 2: drawList(w); break;
    case 3:
        fabricColourways.type = std::clamp(arg, 0, 3);
        // The type decides which colours are rows, so an old row number could now mean another
        // colour; the selection returns to the heading.
        variantRow = 0;
        loadColorsFromVariant();
        redrawBoth();
        break;
    case 4:
        resizeVariantArea(w);
        drawList(w);
        break;
    case 5: {
        const int n = currentVariant() + arg;
        if (n < 0 || n >= count()) return;
        switchVariant(n, 1);
        scrollToCurrentVariants();
        colourwaysChanged();
        break;
    }
    case 6:
        // Only the display unit changes: the record keeps its count in wefts and the field is
        // rewritten from it.
        setSetupInt(SK_VAR_LENGTH_UNIT, std::clamp(arg, 0, 4));
        showWeftCount(record(currentVariant()));
        break;
    case 7:
        // Deleting needs the whole colourway selected; with a single row selected the bell answers
        // and nothing is removed.
        if (variantRow > 0) {
            beep();
            return;
        }
        if (!deleteCurrentVariant()) return;
        showCountFieldVariants();
        selectVariant(currentVariant());
        colourwaysChanged();
        break;
    case 8:
        // Stores the typed length first and then shows the stored count, so the field ends up in
        // its standard form.
        readWeftCount(record(currentVariant()));
        showWeftCount(record(currentVariant()));
        break;
    case 9:
        // The numbering toggle ("VAR_DUMMY0="): its state, or turned over
        // when called without it.
        if (w && XmIsToggleButton(w))
            fabricColourways.numberingFlag = XmToggleButtonGetState(w) ? 1 : 0;
        else
            fabricColourways.numberingFlag = !fabricColourways.numberingFlag;
        redrawBoth();
        updateWindowTitle(setupPath(SK_PATH_FABRIC), 0);
        break;
    default: break;
    }
}

// Searches from the current colourway, forwards unless client gives 0. The bell answers when there
// are fewer than 2 colourways or no match; a match that is already current changes nothing.
void findVarCB(Widget, XtPointer client, XtPointer) {
    const int direction = clientNumberVariants(client, 1);
    if (count() < 2) {
        beep();
        return;
    }
    const int n = findVariant(fieldTextVariants("*varFind").c_str(), direction);
    if (n < 0) {
        beep();
        return;
    }
    if (n == currentVariant()) return;
    switchVariant(n, 1);
    scrollToCurrentVariants();
    colourwaysChanged();
}
