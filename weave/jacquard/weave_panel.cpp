/*
 * Holds the logic of the weave assignment panel: its layout and texts, its tooltip timing, and the
 * edits that keys, clicks and drags make to the weave slots. A slot number joins a colour position
 * and a weft-system page as position + kAssignmentPage * page, and nearly everything here converts
 * between the two. Weave edits such as basic weaves, exchanges and drops first copy the slots to
 * the backup and then change jacquardAssignment in place. Drawing and weave operations go out
 * through weavePanelHooks, while weavePanelView and designImage.currentColor hold the state that
 * the calls share.
 */
#include "jacquard/weave_panel.h"
#include "jacquard/shaded_rgb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/colour_weave_ops.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/jacquard_view.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weft_layout.h"
#include "simulation/view/view_state.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

// A hook may be left unset: each call made through it here tests for that first.
WeavePanelHooks weavePanelHooks;
int colorAcrossPages = 0;
// Together with the colour -1 below, this keeps the very first click from counting as the second
// of a double click.
int lastClickTime = -100;
int lastClickedColor = -1;
int stripeInverted = 0;

namespace {

long systemClock() { return long(std::time(nullptr)); }

JacquardAssignment &A() { return jacquardAssignment; }
WeaveEntry &slotEntry(int slot) { return jacquardAssignment.weaveEntries[slot]; }
// A slot counts as having a weave when its matrix has bits. Slot numbers out of range are answered
// with false, so callers may pass them unchecked.
bool hasWeave(int slot) {
    return slot >= 0 && slot < kAssignmentSlots && jacquardAssignment.weaveEntries[slot].matrix.bits != nullptr;
}
bool hasDesign() { return !designImage.pixels.empty() && designImage.width > 0 && designImage.height > 0; }
// Image type 2 is an RGB design, whose positions run on past one page. Any other type is indexed
// and splits its slots into pages.
bool indexedDesign() { return designImage.imageType != 2; }
int colorCount() { return std::clamp(designImage.designColorCount, 0, kMaxDesignColors); }
int firstPaletteColor() { return jacquardViewSettings.firstPaletteColor; }
// Never returns null, so the result can go straight into a string or a %s.
const char *msg(int n) {
    const char *t = jacquardLinks.messageText ? jacquardLinks.messageText(n) : "";
    return t ? t : "";
}

void drawColumn(int position, int compose) {
    if (weavePanelHooks.drawColumn) weavePanelHooks.drawColumn(position, compose);
}
void refreshPanel(int full) {
    if (weavePanelHooks.refresh) weavePanelHooks.refresh(full);
}

// The fabric is marked modified once (not again while it is).
void markModifiedOnce() {
    if (!fabricModified) setFabricModified(1);
}

// Percentage of the design's pixels in this colour: 500 pixels of a 100 x 50 design give 10. The
// area is taken in double, as the product of two large sides could overflow an int.
double colorShare(int palette) {
    const double area = double(designImage.width) * double(designImage.height);
    if (palette < 0 || palette >= 256 || area <= 0) return 0;
    return designImage.useCounts[palette] * 100.0 / area;
}

}  // namespace

// The double click and the tooltip read the time through this pointer, in whole seconds, so a
// replacement must count in seconds as well.
long (*weavePanelClock)() = systemClock;

void refreshWeaveAssignment(int full) { refreshPanel(full); }
void drawWeaveAssignmentRow(int position, int compose) { drawColumn(position, compose); }

void weaveDisplayCellSize(int display, int *columnWidth, int *rowHeight) {
    // Settings outside 0 to 4 take the nearest entry: 7 gives 240 x 160.
    static const int sizes[5][2] = {{60, 40}, {80, 60}, {120, 80}, {180, 120}, {240, 160}};
    const int d = std::clamp(display, 0, 4);
    *columnWidth = sizes[d][0];
    *rowHeight = sizes[d][1];
}

// One column for each design colour, and for an indexed design one more with type 8 or a selvedge.
// weaveHeaderText labels that last column with a message instead of a number.
int weavePanelColumns() {
    const int type = conversionSettings.conversionType;
    int n = colorCount();
    if (indexedDesign() && (type == 8 || conversionSettings.selvedgeWidth != 0)) ++n;
    return n;
}

int weavePanelPages() {
    if (!indexedDesign()) return 1;
    // The upper limit keeps the composed page out of the count; weavePanelHasComposedRow tells
    // whether its row is shown.
    return std::clamp(conversionSettings.extraWeftWishSystems, 1, kComposedPage);
}

bool weavePanelHasComposedRow() {
    const int type = conversionSettings.conversionType;
    return indexedDesign() && (type == 7 || type == 8);
}

// Slot 517 is position 5 on page 2 in an indexed design. In an RGB design it is simply position
// 517.
int panelPositionOf(int colour) { return designImage.imageType == 2 ? colour : colour % kAssignmentPage; }

int paletteIndexAtPosition(int position) {
    // Only the first 256 positions can be reordered through the palette lookup; others stand for
    // themselves.
    if (position < 0 || position >= 256) return position;
    return paletteAtPosition(position);
}

// Works out the panel's full size, which scroll bars it needs, and their values from the current
// ones. It only reads the view, so the caller has to apply the result.
WeavePanelLayout layoutWeavePanel(int containerWidth, int containerHeight, int hValue, int vValue) {
    const WeavePanelView &v = weavePanelView;
    WeavePanelLayout l;
    l.totalWidth = v.columnWidth * weavePanelColumns();
    const bool multi = weavePanelHasComposedRow();
    if (!indexedDesign())
        l.totalHeight = v.headerHeight + v.rowHeight;
    else
        l.totalHeight = v.headerHeight + weavePanelPages() * v.rowHeight + (multi ? v.rowHeight : 0);
    l.horizontalBar = containerWidth < l.totalWidth;
    // Only a panel with the composed row scrolls up and down.
    l.verticalBar = multi && containerHeight < l.totalHeight;
    const int extra = l.horizontalBar ? 13 : 0;
    // The smallest pane still shows the header, one weave row and half of the composed row: 45 +
    // 40 + 20, plus 13 with the horizontal bar, gives 118.
    l.minPaneHeight = v.headerHeight + v.rowHeight + (multi ? v.rowHeight / 2 : 0) + extra;
    l.maxPaneHeight = l.totalHeight + extra;
    // Keeps the numbers within what a scroll bar accepts: slider at least 1, value at most max -
    // slider. A total of 600 with 240 visible pulls a value of 500 back to 360 and pages by 239.
    // When everything fits, the value becomes 0.
    auto bar = [](int total, int visible, int value, int increment, int *max, int *slider, int *val, int *inc,
                  int *page) {
        *max = std::max(total, 1);
        *slider = std::max(1, std::min(visible, total));
        *val = std::max(0, std::min(value, *max - *slider));
        *inc = std::max(increment, 1);
        *page = std::max(*slider - 1, 1);
    };
    bar(l.totalWidth, containerWidth, hValue, v.columnWidth, &l.hMax, &l.hSlider, &l.hValue, &l.hIncrement, &l.hPage);
    bar(l.totalHeight, containerHeight, vValue, v.rowHeight, &l.vMax, &l.vSlider, &l.vValue, &l.vIncrement, &l.vPage);
    return l;
}

bool designColorOnSeam(int paletteIndex, int axis) {
    // The seams the design's repeat search recorded (an RGB design counts
    // every colour as crossing them).
    if (!hasDesign()) return false;
    if (!indexedDesign()) return true;
    if (paletteIndex < 0 || paletteIndex >= 256) return false;
    // Axis 0 asks about the seams across, which decide the X warnings, and any other axis about
    // those along, for the Y warnings.
    return (axis == 0 ? seamColorsAcross : seamColorsAlong)[paletteIndex] != 0;
}

namespace {

// The output size of the fit warnings.
int fitWeaveWidth() {
    // A field of 0 or less means that nothing was entered, and the design's own size is used.
    const int n = weavePanelView.fieldWeaveWidth;
    return n >= 1 ? n : designImage.jacquardWeaveWidth;
}
int fitWeaveHeight() {
    const int n = weavePanelView.fieldWeaveHeight;
    return n >= 1 ? n : designImage.jacquardWeaveHeight;
}

// xr and yr of a slot's weave (page given for the multi-weft pick counts).
void fitRemainders(const WeaveEntry &e, int page, int *xr, int *yr) {
    // An empty matrix would otherwise lead to a division by zero.
    const int w = std::max(e.matrix.width, 1), h = std::max(e.matrix.height, 1);
    // An output as wide as the whole warp or wider is given no X remainder. Below that, 100 ends
    // over a weave of 8 leave 4.
    const int jx = fitWeaveWidth();
    *xr = jx < fabricProperties.totalWarpThreads ? jx % w : 0;
    const ConversionSettings &cs = conversionSettings;
    // With several weft systems the output height counts the picks of all of them, so the ground
    // picks are compared instead.
    const int y = cs.extraWeftWishSystems > 1 ? requestedGroundPicks : fitWeaveHeight();
    *yr = y % h;
    const int type = cs.conversionType;
    // The multi-weft types use the pick count of the slot's own page where there is one, which
    // replaces the remainder just worked out.
    if ((type == 8 || (type == 7 && cs.extraWeftWishSystems > 1)) && page >= 0 && page < 17 &&
        weftPickCounts[page] > 0)
        *yr = weftPickCounts[page] % h;
}

std::string remainderText(char axis, int r, int size) {
    char b[32];
    // Shows the shorter way to a full repeat. For a weave of 8, a remainder of 3 gives X(+3), and
    // 6 gives X(-2), as two more threads would complete it.
    if (2 * r <= size)
        std::snprintf(b, sizeof b, "%c(+%d)", axis, r);
    else
        std::snprintf(b, sizeof b, "%c(-%d)", axis, size - r);
    return b;
}

}  // namespace

// The remainders are filled in for any slot that has a weave, even when no warning is shown. An
// empty text means that there is nothing to warn about.
WeaveFitWarning weaveCellFitWarning(int position, int page) {
    WeaveFitWarning f;
    const int slot = position + kAssignmentPage * page;
    if (!hasWeave(slot)) return f;
    const WeaveEntry &e = slotEntry(slot);
    fitRemainders(e, page, &f.xr, &f.yr);
    const int sim = patternSettings.oneRepeatSim;
    // Setting 0 checks both directions, 3 only X and 2 only Y; any other value turns the warnings
    // off.
    bool wantX = sim == 0 || sim == 3, wantY = sim == 0 || sim == 2;
    if (indexedDesign()) {
        const int palette = paletteIndexAtPosition(position % kAssignmentPage);
        // A colour that doesn't cross the seam can't show a break there, so its remainder is not
        // reported.
        wantX = wantX && designColorOnSeam(palette, 0);
        wantY = wantY && designColorOnSeam(palette, 1);
    }
    f.showX = wantX && f.xr != 0;
    f.showY = wantY && f.yr != 0;
    if (!f.showX && !f.showY) return f;
    // The finished text reads, for instance, " X(+3) Y(-2)!? ".
    f.text = " ";
    if (f.showX) f.text += remainderText('X', f.xr, e.matrix.width);
    if (f.showY) f.text += " " + remainderText('Y', f.yr, e.matrix.height);
    f.text += "!? ";
    return f;
}

std::string weaveHeaderFitWarning(int position) {
    // The header warns only while both directions are checked, and looks at page 0 alone. The
    // extra column past the colours has no palette colour and gets no warning.
    if (patternSettings.oneRepeatSim != 0 || position >= colorCount() || !hasWeave(position)) return "";
    int xr = 0, yr = 0;
    fitRemainders(slotEntry(position), 0, &xr, &yr);
    const int palette = paletteIndexAtPosition(position);
    std::string s;
    if (xr && designColorOnSeam(palette, 0)) s += "X";
    if (yr && designColorOnSeam(palette, 1)) s += "Y";
    return s.empty() ? s : s + "!?";
}

std::string weaveSizeReadout(const WeaveEntry &e) {
    char b[160];
    const unsigned w = unsigned(e.matrix.width), h = unsigned(e.matrix.height);
    // Small weaves show their size alone (5 x 5 still does, 6 x 5 adds the
    // floats), as the printed legend does.
    if (w + h <= 10) {
        // The leading space belongs to the result: weavePanelTooltipText cuts off the first
        // character.
        std::snprintf(b, sizeof b, " %ux%u", w, h);
        return b;
    }
    // A float of 0 never ends: shown as the reports show an endless one.
    auto count = [](int f, const char *endless) {
        // Float lengths from 65533 up count as endless as well.
        return f == 0 || f >= 65533 ? std::string(endless) : std::to_string(f);
    };
    std::snprintf(b, sizeof b, " %ux%u %s %s,%s", w, h, msg(198), count(e.rowFloat, "---").c_str(),
                  count(e.columnFloat, "|||").c_str());
    return b;
}

WeaveHeaderText weaveHeaderText(int position) {
    WeaveHeaderText t;
    char b[160];
    const int count = colorCount();
    if (position >= count) {
        t.line[0] = std::string(msg(conversionSettings.conversionType == 8 ? 213 : 575)) + " ";
    } else if (!indexedDesign()) {
        std::snprintf(b, sizeof b, " %d: ", position + 1);
        t.line[0] = b;
        if (hasWeave(position) && DesignPalette && position < kDesignPaletteSize) {
            const ColorEntry &c = DesignPalette[position];
            std::snprintf(b, sizeof b, "R%u G%u B%u ", unsigned(c.screenR), unsigned(c.screenG), unsigned(c.screenB));
            t.line[0] += b;
        }
    } else {
        const int palette = paletteIndexAtPosition(position);
        std::snprintf(b, sizeof b, " %d", position + firstPaletteColor());
        t.line[0] = b;
        // The palette number follows in brackets only when the colours were reordered: position 3
        // showing palette colour 7 reads " 4(8)" when numbering starts at 1.
        if (palette != position) {
            std::snprintf(b, sizeof b, "(%d)", palette + firstPaletteColor());
            t.line[0] += b;
        }
        std::snprintf(b, sizeof b, ": %.2f%% ", colorShare(palette));
        t.line[0] += b;
    }
    if (hasWeave(position)) {
        const WeaveEntry &e = slotEntry(position);
        // With several pages a colour can have a different weave on each, so the name is shown
        // only when there is one page.
        if (weavePanelPages() == 1) t.line[1] = std::string(" ") + (e.name ? e.name : "");
        t.line[2] = weaveSizeReadout(e);
        // The current colour selected whole over several weft systems shows
        // its composed weave's size and floats.
        const int composed = kComposedPage * kAssignmentPage + position;
        if (weavePanelPages() > 1 && weavePanelView.wholeColorSelected && position < kAssignmentPage &&
            designImage.currentColor % kAssignmentPage == position && hasWeave(composed)) {
            // The readout takes the floats stored in the entry, so they are measured and stored
            // first. Asking for the header text therefore changes the composed entry.
            WeaveEntry &c = slotEntry(composed);
            c.rowFloat = int(longestRowFloat(&c.matrix));
            c.columnFloat = int(longestColumnFloat(&c.matrix));
            t.line[2] = weaveSizeReadout(c);
        }
    }
    return t;
}

std::string weftLetterLabel(uint8_t code) {
    if (!code) return "";
    char b[8];
    // Codes from 25 are capitals and those from 125 small letters: 27 gives C, and 127 gives c.
    std::snprintf(b, sizeof b, " %c ", code < 100 ? char('A' + code - 25) : char('a' + code % 100 - 25));
    return b;
}

// Lists up to five other colours as "=number", or returns an empty text when there are none or the
// comparison doesn't apply.
std::string equalWeavesText(int position) {
    // RGB design: the other slots among the first 256 that have a weave and
    // the same screen colour.
    if (!indexedDesign()) {
        if (!DesignPalette || position < 0 || position >= kAssignmentPage || !hasWeave(position)) return "";
        const ColorEntry &c = DesignPalette[position];
        std::string s;
        char b[16];
        int found = 0;
        for (int k = 0; k < kAssignmentPage && k < kDesignPaletteSize && found < 5; ++k) {
            if (k == position || !hasWeave(k)) continue;
            const ColorEntry &o = DesignPalette[k];
            if (o.screenR != c.screenR || o.screenG != c.screenG || o.screenB != c.screenB) continue;
            std::snprintf(b, sizeof b, "=%d", k + 1);
            s += b;
            s += "  ";
            ++found;
        }
        return s;
    }
    // Indexed designs are compared only from 10 colours up and only for conversion types 3, 7 and
    // 8.
    if (position >= colorCount() || colorCount() < 10) return "";
    const int type = conversionSettings.conversionType;
    if (type != 3 && type != 7 && type != 8) return "";
    if (!hasWeave(position)) return "";
    const int pages = (type == 7 || type == 8) ? weavePanelPages() : 1;
    std::string s;
    int found = 0;
    char b[16];
    for (int k = 0; k < colorCount() && k < kAssignmentPage && found < 5; ++k) {
        if (k == position) continue;
        bool equal = true;
        // The weaves must match on every page. A slot without a weave on either side already
        // counts as a difference, so two colours that both lack a page's weave are not listed as
        // equal.
        for (int p = 0; p < pages && equal; ++p) {
            const int a = position + p * kAssignmentPage, c = k + p * kAssignmentPage;
            equal = hasWeave(a) && hasWeave(c) && equalWeaveEntries(&slotEntry(a), &slotEntry(c), 0);
        }
        if (!equal) continue;
        std::snprintf(b, sizeof b, "=%d", k + 1);
        s += b;
        s += "  ";
        ++found;
    }
    return s;
}

// ---- tooltip -------------------------------------------------------------------

int weavePanelCellAt(int x, int y, int scrollX, int scrollY) {
    const WeavePanelView &v = weavePanelView;
    const int k = (scrollX + x) / std::max(v.columnWidth, 1);
    // The sum is tested for itself because division rounds towards zero: -5 / 60 would give column
    // 0.
    if (scrollX + x < 0 || k >= colorCount()) return -1;
    // A pointer in the header counts as page 0. With columns of 60, a header of 45 and rows of 40,
    // the point (130, 100) is column 2 on page 1, which is cell 258.
    const int page = std::max(0, (scrollY + y - v.headerHeight) / std::max(v.rowHeight, 1));
    return k + kAssignmentPage * page;
}

// Returns true when a shown tooltip has to be taken down because the pointer reached another cell.
// Moving inside a cell doesn't restart the waiting time.
bool trackPanelPointerAt(int x, int y, int scrollX, int scrollY) {
    WeavePanelView &v = weavePanelView;
    if (!hasDesign()) return false;
    v.pointerInPanel = true;
    v.newHoverCell = weavePanelCellAt(x, y, scrollX, scrollY);
    if (v.newHoverCell == v.hoverCell) return false;
    v.hoverCell = v.newHoverCell;
    v.hoverTime = int(weavePanelClock());
    const bool hide = v.tooltipShown;
    v.tooltipShown = false;
    return hide;
}

void leavePanel() {
    weavePanelView.pointerInPanel = false;
    weavePanelView.tooltipShown = false;
}

// Meant to be called at regular intervals: 1 asks the caller to show the tooltip, -1 to hide it,
// and 0 to leave things as they are.
int weavePanelTooltipTick() {
    WeavePanelView &v = weavePanelView;
    if (!hasDesign() || !v.pointerInPanel) return 0;
    const long passed = weavePanelClock() - v.hoverTime;
    if (v.tooltipShown) {
        // The time runs from entering the cell, not from showing the tooltip. Once hidden after 20
        // seconds it stays away until another cell is entered, as the test below accepts only 2 to
        // 19.
        if (passed > 20) {
            v.tooltipShown = false;
            return -1;
        }
        return 0;
    }
    if (passed >= 2 && passed <= 19 && v.hoverCell >= 0 && panelPositionOf(v.hoverCell) < colorCount()) {
        v.tooltipShown = true;
        return 1;
    }
    return 0;
}

std::string weavePanelTooltipText(int cell) {
    if (cell < 0 || cell >= kAssignmentSlots) return "";
    const int position = panelPositionOf(cell);
    const int palette = paletteIndexAtPosition(position);
    char b[160];
    std::snprintf(b, sizeof b, "%d", position + firstPaletteColor());
    std::string s = b;
    if (indexedDesign() && palette != position) {
        std::snprintf(b, sizeof b, "(%d)", palette + firstPaletteColor());
        s += b;
    }
    std::snprintf(b, sizeof b, ": %.2f%% ", colorShare(palette));
    s += b;
    if (position < kAssignmentPage && A().lockedColors[position]) s += std::string(msg(213)) + " ";
    // A slot without a weave shows only the colour's number, share and lock.
    if (!hasWeave(cell)) return s;
    const WeaveEntry &e = slotEntry(cell);
    const int w = std::max(e.matrix.width, 1), h = std::max(e.matrix.height, 1);
    if (indexedDesign() && patternSettings.oneRepeatSim == 0) {
        const bool x = fitWeaveWidth() % w != 0, y = requestedGroundPicks % h != 0;
        if (x) s += "X ";
        if (y) s += "Y ";
        if (x || y) s += msg(530);
    }
    s += "\n";
    s += e.name ? e.name : "";
    std::string size = weaveSizeReadout(e);
    // Drops the space that the size readout starts with.
    s += "\n" + size.substr(1);
    return s;
}

void placeWeavePanelTooltip(int pointerX, int pointerY, int width, int height, int screenW, int screenH, int *x,
                            int *y) {
    *x = pointerX + 20;
    *y = pointerY;
    // Moves the tooltip to the left of the pointer. At pointer 1900 and width 100 on a screen of
    // 1920, x goes from 1920 to 1780, so the tooltip ends 20 pixels before the pointer.
    if (*x + width > screenW) *x -= width + 40;
    if (*y + height > screenH - 5) *y = screenH - 5 - height;
}

// ---- layer order ------------------------------------------------------------------

void layerOrder(int axis, int count, int *order) {
    // Writes `count` indices to `order`, which must have room for them, grouped by the layer value
    // of each thread.
    int length = 0;
    const uint8_t *seq = getDoubleLayoutSequence(axis ? 1 : 0, &length, 0);
    std::vector<int> positions(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) positions[size_t(i)] = i;
    bool layered = false;
    // A sequence with a single value has no layers, and the natural order stays. The sort may
    // divide by `length`, because finding two different values means that it is at least 2.
    for (int i = 1; seq && i < length; ++i) layered = layered || seq[i] != seq[0];
    if (layered)
        std::stable_sort(positions.begin(), positions.end(),
                         [&](int a, int b) { return seq[a % length] < seq[b % length]; });
    // For a sequence 0, 1 and six threads the result is 0 2 4 1 3 5: threads of one layer keep
    // their order.
    for (int i = 0; i < count; ++i) order[i] = positions[size_t(i)];
}

// ---- undo ---------------------------------------------------------------------------

int assignmentUndoCount() {
    const int type = conversionSettings.conversionType;
    // Types 7 and 8 keep 17 pages of 256 slots, which takes in the composed page. Other types keep
    // one slot per colour and one for a selvedge.
    if (type == 7 || type == 8) return 4352;
    return std::min(colorCount() + (conversionSettings.selvedgeWidth != 0 ? 1 : 0), kAssignmentSlots);
}

namespace {

void copyAssignmentToBackup(int index) {
    JacquardAssignment &a = A();
    const int n = assignmentUndoCount();
    if (index < 0) {
        for (int i = 0; i < n; ++i) copyWeaveEntry(&a.weaveEntries[i], &a.weaveEntriesBackup[i]);
    } else if (index < kAssignmentSlots) {
        copyWeaveEntry(&a.weaveEntries[index], &a.weaveEntriesBackup[index]);
    }
    // The weft letters are copied together even when only one slot's weave is.
    std::memcpy(a.slotWeftLetterBackup, a.slotWeftLetter, size_t(n));
}

}  // namespace

// The assignment's change is no step of the weave editor's undo: the
// fabric stays marked whatever the weave's undo brings back.
void backupWeaveAssignment(int index) {
    copyAssignmentToBackup(index);
    markChangeOutsideUndo();
}

// The loader's form: a backup taken while a file is read leaves the
// fabric's modified flag as it is.
void backupWeaveAssignment() { copyAssignmentToBackup(-1); }

// Exchanges the weaves and letters with their backup rather than copying them, so a second call
// brings the undone state back.
void swapWeaveAssignmentBackup() {
    JacquardAssignment &a = A();
    const int n = assignmentUndoCount();
    for (int i = 0; i < n; ++i) {
        swapWeaveEntries(&a.weaveEntries[i], &a.weaveEntriesBackup[i]);
        std::swap(a.slotWeftLetter[i], a.slotWeftLetterBackup[i]);
    }
    // A design that an RGB conversion set aside comes back with its weaves.
    if (hasKeptRgbDesign()) restoreRgbDesign();
    refreshPanel(1);
    // With live assignment on, the swapped weaves also have to reach the fabric, which the weave
    // operation is asked to do.
    if (isLiveWeaveAssignOn() && weavePanelHooks.weaveOperation) weavePanelHooks.weaveOperation(69, 0);
}

// ---- editing --------------------------------------------------------------------

int weaveMenuSlot() {
    const int slot = std::clamp(designImage.currentColor, 0, kAssignmentSlots - 1);
    // A whole colour is represented by its page 0 slot: 517 becomes 5.
    return weavePanelView.wholeColorSelected ? slot % kAssignmentPage : slot;
}

void setBasicWeaveOfColor(int n) {
    // Mended: a colour chosen by a click on its colour (the header) is a
    // whole-colour selection, and the basic weave was refused with the bell
    // while the menu took the entry's label: the colour seemed to have the
    // weave and had not. A colour of one weave page has one cell, the one
    // the click chose: it takes the weave. With several pages (extra weft
    // systems) the whole colour is still refused, as which page's weave the
    // choice meant cannot be told.
    if (weavePanelView.wholeColorSelected && weavePanelPages() > 1) {
        beep();
        return;
    }
    const int slot = weaveMenuSlot();
    if (slot < 0 || slot >= kAssignmentSlots) return;
    // Must come before the entry is overwritten, as undo takes the old weave from this copy.
    backupWeaveAssignment(slot);
    makeBasicWeaveEntry(&slotEntry(slot), n);
    drawColumn(slot, 1);
    updateConversionControls();
}

// Replaces the slot's weave with a square one of n = factor * width threads that has one set point
// on each pick. Width comes from the present weave, so an empty slot is refused.
void generateColorWeave(int satin, int factor) {
    const int slot = designImage.currentColor;
    if (weavePanelView.wholeColorSelected || !hasWeave(slot)) {
        beep();
        return;
    }
    WeaveEntry &e = slotEntry(slot);
    const int w = e.matrix.width;
    // Taken in long so that the product can't overflow before it is checked against the limit.
    const long n = long(factor) * w;
    if ((satin && w < 5) || n > 13106 || n < 1) {
        beep();
        return;
    }
    int step = 1;
    if (satin) {
        int k = 2;
        // Odd widths move by 2. Even widths take the first number from 3 up that doesn't divide
        // them: 3 for 8, 4 for 6.
        if (w % 2 == 0)
            for (k = 3; w % k == 0; ++k) {
            }
        // Adding the width keeps the points apart when the factor is above 1. For width 5 and
        // factor 2 the step is 7, and the ten picks fall on ends 0 7 4 1 8 5 2 9 6 3; a step of 2
        // would return to end 0 after five picks.
        step = w + k;
    }
    // The entry is freed next, so from here the old weave exists only in the backup. If the
    // allocation fails, the slot stays empty.
    backupWeaveAssignment(slot);
    freeWeaveEntry(&e);
    if (!allocMatrix(&e.matrix, int(n), int(n))) {
        beep();
        return;
    }
    for (long i = 0; i < n; ++i) setMatrixBit(&e.matrix, int((i * step) % n), int(i), 1);
    char name[128];
    std::snprintf(name, sizeof name, "%s %ld", msg(satin ? 1065 : 1071), n);
    e.name = strdup(name);
    e.threadsX = e.threadsY = 1;
    // Stored with the entry because the panel's size readout takes the floats from there.
    e.rowFloat = int(longestRowFloat(&e.matrix));
    e.columnFloat = int(longestColumnFloat(&e.matrix));
    drawColumn(slot, 1);
    updateConversionControls();
}

// Digits set weaves, letters set the slot's weft letter, and plus and minus zoom, or start a weave
// operation with Ctrl. Any other plain key clears the letter, so a key that must not do so has to
// be caught before that branch.
void weavePanelCharKey(int c, bool ctrl, bool alt, bool keypadPlus, bool keypadMinus) {
    JacquardAssignment &a = A();
    const int slot = std::clamp(designImage.currentColor, 0, kAssignmentSlots - 1);
    if (c >= '0' && c <= '9') {
        const int d = c - '0';
        // Ctrl makes the satin and Alt the other weave; with both held Ctrl decides. The digit is
        // the factor, with 0 standing for 10.
        if (ctrl || alt)
            generateColorWeave(ctrl ? 1 : 0, d == 0 ? 10 : d);
        else
            setBasicWeaveOfColor(d);
        return;
    }
    if (ctrl) {
        if (!weavePanelHooks.weaveOperation) return;
        if (c == '+' || keypadPlus) weavePanelHooks.weaveOperation(158, 1);
        else if (c == '-' || keypadMinus) weavePanelHooks.weaveOperation(159, 1);
        else if (c == '(') weavePanelHooks.weaveOperation(186, 0);
        else if (c == ')') weavePanelHooks.weaveOperation(187, 0);
        // Returns for every Ctrl key, so that none of them reaches the letter handling below.
        return;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        const int code = 25 + (c >= 'a' ? c - 'a' : c - 'A');
        uint8_t &letter = a.slotWeftLetter[slot];
        // The same letter pressed again switches between capital and small: C gives 27, then 127,
        // then 27. Another letter starts as a capital, whichever case was typed.
        if (letter && letter % 100 == code)
            letter = uint8_t(letter >= 100 ? letter - 100 : letter + 100);
        else
            letter = uint8_t(code);
        updateConversionControls();
    } else if (c == ' ') {
        if (weavePanelHooks.weaveOperation) weavePanelHooks.weaveOperation(67, 1);
    } else if (c == '.') {
        if (indexedDesign()) {
            // The slot's letter goes to all colours of the same page; the other weft systems keep
            // theirs.
            const int page = slot / kAssignmentPage;
            for (int k = 0; k < colorCount() && k < kAssignmentPage; ++k)
                a.slotWeftLetter[page * kAssignmentPage + k] = a.slotWeftLetter[slot];
        }
        refreshPanel(1);
        updateConversionControls();
    } else if (c != '+' && c != '-' && !keypadPlus && !keypadMinus) {
        // The zoom keys leave the weft letter alone: a zoom would otherwise
        // erase the slot's letter as a side effect.
        if (a.slotWeftLetter[slot]) a.slotWeftLetter[slot] = 0;
        updateConversionControls();
    }
    WeavePanelView &v = weavePanelView;
    if (c == '+' || keypadPlus || c == '-' || keypadMinus) {
        const int zoom = std::clamp(v.weaveZoom + ((c == '+' || keypadPlus) ? 1 : -1), 1, 16);
        // At either end of the range the zoom doesn't change, and the hook is not called.
        if (zoom != v.weaveZoom) {
            v.weaveZoom = zoom;
            if (weavePanelHooks.zoomChanged) weavePanelHooks.zoomChanged();
        }
    }
    drawColumn(slot, 0);
}

void weavePanelDeleteKey() {
    const int slot = std::clamp(designImage.currentColor, 0, kAssignmentSlots - 1);
    // Delete empties the slot: its weft letter goes with its weave.
    const bool hadLetter = A().slotWeftLetter[slot] != 0;
    A().slotWeftLetter[slot] = 0;
    freeWeaveEntry(&slotEntry(slot));
    // The controls need updating only when a letter went away or a partial conversion is on.
    if (hadLetter || partialConversionOn()) updateConversionControls();
    drawColumn(slot, 0);
}

void weavePanelArrowKey(int arrow) {
    if (arrow < 0 || arrow > 3 || !weavePanelHooks.weaveOperation) return;
    // Arrows 0 to 3 become the weave operations 60 to 63.
    weavePanelHooks.weaveOperation(60 + arrow, 1);
}

// Turns a press into a slot or a whole colour; false means that it missed the columns. The outputs
// are set only when it returns true.
bool weavePanelPressSelection(int x, int y, int scrollX, int scrollY, int *color, int *whole) {
    const WeavePanelView &v = weavePanelView;
    const int column = (scrollX + x) / std::max(v.columnWidth, 1);
    if (scrollX + x < 0 || column >= weavePanelColumns()) return false;
    const int yy = scrollY + y;
    const int page = (yy - v.headerHeight) / std::max(v.rowHeight, 1);
    // A press in the header or below the last weft-system page, as on the composed row, selects
    // the whole colour. The header is tested by itself, since a small negative offset would divide
    // to page 0.
    if (yy < v.headerHeight || page >= weavePanelPages()) {
        *color = column;
        *whole = 1;
    } else {
        *color = column + kAssignmentPage * page;
        *whole = 0;
    }
    return true;
}

// Copies or swaps the dragged selection, with the undo copy taken first. It updates the conversion
// controls but doesn't redraw the panel, so the caller must do that after a true return.
bool exchangeWeaveSelection(int previousColor, int previousWhole, int newColor, int newWhole, int copy) {
    (void)previousWhole;
    JacquardAssignment &a = A();
    if (newColor == previousColor) return false;
    if (newWhole) {
        const int p = panelPositionOf(previousColor), q = panelPositionOf(newColor);
        // Two pages of the same colour are no exchange when whole colours are dragged.
        if (p == q) return false;
        backupWeaveAssignment(-1);
        // An RGB design has one page of its own positions.
        const int pages = designImage.imageType == 2 ? 1 : std::clamp(conversionSettings.extraWeftWishSystems, 1, kComposedPage);
        for (int page = 0; page < pages; ++page) {
            const int s = p + page * kAssignmentPage, t = q + page * kAssignmentPage;
            if (copy) {
                copyWeaveEntry(&a.weaveEntries[s], &a.weaveEntries[t]);
                // An empty source empties the target as well, so that a copied colour looks the
                // same on all its pages.
                if (!a.weaveEntries[s].matrix.bits) freeWeaveEntry(&a.weaveEntries[t]);
                a.slotWeftLetter[t] = a.slotWeftLetter[s];
            } else {
                swapWeaveEntries(&a.weaveEntries[s], &a.weaveEntries[t]);
                std::swap(a.slotWeftLetter[s], a.slotWeftLetter[t]);
            }
        }
    } else {
        if (previousColor < 0 || previousColor >= kAssignmentSlots || newColor < 0 || newColor >= kAssignmentSlots)
            return false;
        if (copy) {
            backupWeaveAssignment(newColor);
            copyWeaveEntry(&a.weaveEntries[previousColor], &a.weaveEntries[newColor]);
            if (!a.weaveEntries[previousColor].matrix.bits) freeWeaveEntry(&a.weaveEntries[newColor]);
        } else {
            backupWeaveAssignment(previousColor);
            backupWeaveAssignment(newColor);
            // Exchanging single cells moves only the weaves. The weft letters stay with their
            // slots, unlike in a whole-colour exchange.
            swapWeaveEntries(&a.weaveEntries[previousColor], &a.weaveEntries[newColor]);
        }
    }
    updateConversionControls();
    return true;
}

// Moves a colour to another column by exchanging two positions. Weaves, letters and locks travel
// along, so each palette colour keeps its own.
void moveColorHeader(int q, int t) {
    JacquardAssignment &a = A();
    // An RGB design's positions run past 255 on its one page.
    const int limit = indexedDesign() ? kAssignmentPage : kMaxDesignColors;
    if (q == t || q < 0 || t < 0 || q >= limit || t >= limit) return;
    for (int page = 0; page < weavePanelPages(); ++page) {
        const int s = q + page * kAssignmentPage, d = t + page * kAssignmentPage;
        swapWeaveEntries(&a.weaveEntries[s], &a.weaveEntries[d]);
        std::swap(a.slotWeftLetter[s], a.slotWeftLetter[d]);
    }
    // Without an order the positions are the palette indices: written out
    // before the exchange.
    if (!designImage.colorOrderSet) {
        // The exchange below needs a filled table; this writes the order in which every position
        // is its own palette index.
        for (int k = 0; k < kMaxDesignColors; ++k) designImage.colorOrder[0][k] = uint16_t(k);
        designImage.colorOrderSet = 1;
    }
    uint16_t *order = designImage.colorOrder[0];
    std::swap(order[q], order[t]);
    // colorSlot is the inverse of colorOrder and must follow each change. Exchanging 2 and 5 in a
    // fresh order puts palette 5 at position 2, so colorSlot[5] becomes 2 and colorSlot[2] becomes
    // 5.
    a.colorSlot[order[q]] = uint16_t(q);
    a.colorSlot[order[t]] = uint16_t(t);
    // Both positions index the lock table (positions of RGB designs may not).
    if (q < kAssignmentPage && t < kAssignmentPage) std::swap(a.lockedColors[q], a.lockedColors[t]);
    designImage.currentColor = t;
    markModifiedOnce();
}

// Copies the current slot's weave to the cell it was dropped on and makes that cell current. It
// returns false, with nothing changed, for the same cell or one outside the columns and pages.
bool dropWeaveCell(int target) {
    const int current = designImage.currentColor;
    if (target < 0 || target >= kAssignmentSlots) return false;
    // An RGB design's one page holds positions past 255.
    const int position = indexedDesign() ? target % kAssignmentPage : target;
    const int page = indexedDesign() ? target / kAssignmentPage : 0;
    if (position >= weavePanelColumns() || target == current || page >= weavePanelPages()) return false;
    if (current < 0 || current >= kAssignmentSlots) return false;
    backupWeaveAssignment(target);
    copyWeaveEntry(&slotEntry(current), &slotEntry(target));
    if (!slotEntry(current).matrix.bits) freeWeaveEntry(&slotEntry(target));
    markModifiedOnce();
    // Set before the refresh, so that the panel is redrawn with the new cell as the current one.
    designImage.currentColor = target;
    refreshPanel(1);
    updateConversionControls();
    return true;
}

bool weavePanelClick(int color) {
    const int now = int(weavePanelClock());
    // The clock counts whole seconds, so the two clicks may differ by 0 or 1. Each click is
    // remembered, so a quick third one counts as double again.
    const bool twice = color == lastClickedColor && now - lastClickTime < 2;
    lastClickedColor = color;
    lastClickTime = now;
    return twice;
}

void flipColorLock(int position) {
    if (position < 0 || position >= kAssignmentPage) return;
    A().lockedColors[position] = A().lockedColors[position] ? 0 : 1;
    if (weavePanelHooks.lockChanged) weavePanelHooks.lockChanged();
}

// A double click on a cell opens the browser unless live assignment is on, and one on a colour's
// header flips its lock. Everything else starts a drag.
WeavePanelPress weavePanelPressAction(bool doubleClick, int whole, bool inHeader, int color, bool liveAssign) {
    if (doubleClick && !whole && !liveAssign) return WeavePanelPress::Browser;
    if (doubleClick && whole && inHeader && color >= 0 && color < kAssignmentPage) return WeavePanelPress::Lock;
    return WeavePanelPress::Drag;
}

bool weavePanelCommand(int n) {
    WeavePanelView &v = weavePanelView;
    switch (n) {
    case 1: v.weavePicturesInColour = !v.weavePicturesInColour; break;
    case 57: v.pictureHighlight = !v.pictureHighlight; break;
    case 86: v.pictureLayerOrder = !v.pictureLayerOrder; break;
    // Saving changes nothing in the pictures, so it returns without the refresh that the switches
    // need.
    case 62: saveAllColorWeaves(); return true;
    default: return false;
    }
    refreshPanel(0);
    return true;
}

// Rearranges the ends (side 0) or the picks (side 1) of the colour weaves by an order given for
// one repeat. `order` must have an entry for each thread of the pattern's repeat.
void expandWeaveRepeatTable(int side, const int *order) {
    const int r = patternRecords[side ? 1 : 0].repeatSize;
    if (r < 1 || !order) {
        beep();
        return;
    }
    std::vector<int> table;
    try {
        table.resize(kJacquardWeaveMax);
    } catch (const std::bad_alloc &) {
        beep();
        return;
    }
    // Continues the order repeat by repeat: with a repeat of 4 and the order 0 2 1 3, thread 6
    // goes to order[2] + 4 = 5.
    for (int i = 0; i < kJacquardWeaveMax; ++i) table[size_t(i)] = order[i % r] + (i / r) * r;
    // The backup is more than the undo step here: the loop reads the old weaves from it while it
    // rebuilds the current ones.
    backupWeaveAssignment(-1);
    JacquardAssignment &a = A();
    // The colours' weaves (all pages of the multi-weft types); the selvedge
    // weave that the undo keeps besides is not the design's and stays.
    const int type = conversionSettings.conversionType;
    const int n = type == 7 || type == 8 ? 4352 : std::min(colorCount(), kAssignmentSlots);
    for (int s = 0; s < n; ++s) {
        const BitMatrix &saved = a.weaveEntriesBackup[s].matrix;
        BitMatrix &m = a.weaveEntries[s].matrix;
        if (!m.bits || !saved.bits) continue;
        // Gives the slot a new matrix of the saved size to write into; when that fails, the slot
        // is passed over and not redrawn.
        if (!allocMatrix(&m, saved.width, saved.height)) continue;
        for (int y = 0; y < saved.height; ++y)
            for (int x = 0; x < saved.width; ++x) {
                if (!getMatrixBit(&saved, x, y)) continue;
                // A table entry past the weave wraps into it.
                if (side == 0)
                    setMatrixBit(&m, table[size_t(x)] % saved.width, y, 1);
                else
                    setMatrixBit(&m, x, table[size_t(y)] % saved.height, 1);
            }
        drawColumn(s, 0);
    }
}

// The weave browser asks whether the whole colour is selected when it gives
// the chosen weave to the panel.
int weaveAssignmentWholeColour() { return weavePanelView.wholeColorSelected ? 1 : 0; }
