// The weft blanket window (window 24): the yarn bar (slot 940), the reference
// area (941) and the scrolled drawing of the entries (800), the window's fields
// and actions (weftBlanketCB), its keys and the titles' rasteriser.
#include "colour/weft_blanket_x.h"
#include "colour/colour_draw_x.h"

#include <X11/Shell.h>
#include <X11/keysym.h>
#include <Xm/Label.h>
#include <X11/Xft/Xft.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <vector>

#include "browse/fabric_icons.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/length_units.h"
#include "colour/patterns.h"
#include "colour/variants_x.h"
#include "colour/weft_blanket_build.h"
#include "colour/yarns.h"
#include "jacquard/colour_weave_ops.h"
#include "jacquard/design_image.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "fabric/snapshot_ops.h"
#include "fabric/weft_blanket.h"
#include "motifc/textutil.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

// Turns key, pointer and widget input into changes of the shared blanket entries and of the
// selection in blanketWindow, then repaints from both. weftBlanketCB dispatches on the number its
// client string begins with; a typical edit changes an entry, calls relayout() for icons,
// positions and drawing, then rebuildWhenCurrent(), which weaves the blanket again if it is the
// open fabric. Drawing, hit testing and scrolling read the screenTop that layoutEntries() stores,
// so a change of entry heights needs a layout first. A selected entry number of kBlanketFabrics or
// more means a reference weave, which the editing paths test for before they touch an entry.
void setBrowseLoadCB(Widget w, XtPointer client, XtPointer call);
void browseWCB(Widget w, XtPointer client, XtPointer call);
void raiseShellCB(Widget w, XtPointer client, XtPointer call);
void convertImageCB(Widget w, XtPointer client, XtPointer call);
void setFabricModified(int flag);
void drawFabricIconCell(Drawable d, const FabricBrowseItem *item, int x, int y, int cellWidth, int cellHeight,
                        int options);

// The selection: version 0 is the entry's fabric itself and versions count from 1; row is an index
// into weftLines(), with -1 for no line selected.
BlanketWindowState blanketWindow;

namespace {

constexpr int kBlanketArea = 800, kYarnBar = 940, kReferenceArea = 941, kBlanketWindow = 24;
// Pixel pitch of the columns, used both for drawing and for turning a pointer x into a version: x
// = 250 falls in column 2.
constexpr int kCellWeftBlanket = 120;

}  // namespace

bool windowOpenWeftBlanket() { return windowMapped[kBlanketWindow] != 0; }

namespace {

// The leading * in the names passed here is Xt's loose binding, which finds the widget at any
// depth below the main window. The result is null until both exist.
Widget namedWeftBlanket(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

// Reads one or two numbers from a callback's client string: "1 3" gives 1 and stores 3 in second.
// A null or empty string gives dflt and leaves second as it was.
int clientNumberWeftBlanket(XtPointer client, int dflt, int *second = nullptr) {
    const char *s = static_cast<const char *>(client);
    if (!s || !*s) return dflt;
    char *end = nullptr;
    const int n = int(std::strtol(s, &end, 10));
    // Parsing goes on where the first number ended. strtol skips white space but no other
    // separator, so "1,3" would store 0.
    if (second) *second = end && *end ? int(std::strtol(end, nullptr, 10)) : 0;
    return n;
}

BlanketWindowState &st() { return blanketWindow; }
// The index is clamped, so with a reference selected this returns the last entry slot, not the
// reference. Code that changes an entry therefore tests st().entry against kBlanketFabrics first.
FabricSnapshot &current() { return blanketEntry(std::clamp(st().entry, 0, kBlanketFabrics - 1)); }
// The count is clamped at each use because bindEntryFields() hands the spin entry the address of
// the raw field; the stored number itself may be out of range until action 22 writes it back.
int fabrics() { return std::clamp(weftBlanket.fabrics, 1, kBlanketFabrics); }
int yarns() { return std::clamp(weftBlanket.yarns, 1, kBlanketMaxYarns); }
int versionsOf(const FabricSnapshot &e) { return std::clamp(e.versions, 1, kSnapshotVersions); }

// ---- drawing helpers ----------------------------------------------------------

using colour_draw::drawGC;
using colour_draw::fill;
using colour_draw::fontHeight;
using colour_draw::frame;
using colour_draw::heightOf;
using colour_draw::widthOf;

// Here y is the top of the text. Xft places strings by their baseline, hence the added ascent.
void textWeftBlanket(Widget w, bool whiteText, int x, int y, const std::string &s) {
    if (!normalXftFont || s.empty()) return;
    XftDraw *draw = useXftDrawable(XtWindow(w));
    XftDrawStringUtf8(draw, &xftColours[whiteText ? kXftWhite : kXftBlack], normalXftFont, x, y + normalXftFont->ascent,
                      reinterpret_cast<const FcChar8 *>(s.data()), int(s.size()));
}
unsigned long rgbPixel(int r, int g, int b) { return colorPixelOfRGB(r, g, b); }
unsigned long entryPixel(const ColorEntry &e) { return colorPixelOfRGB(e.screenR, e.screenG, e.screenB); }
// Chooses the label colour over a swatch: white up to and including grey value 128, black above
// it.
bool whiteOnWeftBlanket(const ColorEntry &e) { return greyValueOfRGB(e.screenR, e.screenG, e.screenB) <= 128; }
// The realized test comes before the drawing code asks for XtWindow(), which is 0 for a widget
// that has no window yet.
bool drawableWeftBlanket(Widget w) { return w && XtIsRealized(w) && isWidgetViewable(w); }
// Drops the Expose events already queued for the widget. Callers are about to repaint all of it,
// so each of those events would repeat the same work. XCheckWindowEvent does not wait, so the loop
// ends when none is left.
void discardExposesWeftBlanket(Widget w) {
    XEvent e;
    while (XCheckWindowEvent(XtDisplay(w), XtWindow(w), ExposureMask, &e)) {
    }
}

// The colour of blanket yarn y: the current fabric's weft colour 'a' + y.
const ColorEntry &yarnColour(int y) {
    // Static because a reference to it is returned while no colour table exists.
    static ColorEntry none{};
    if (!ThreadColorTable) return none;
    // Weft colours start at index 25, after the 25 warp ones: yarn 2 ('c') is colour 27. The clamp
    // keeps the index within 25..48.
    const int k = 25 + std::clamp(y, 0, 23);
    return ThreadColorTable[threadColorSlot(0, 0, 0, k)];
}

// Seconds with a microsecond fraction; callers use differences between two readings, for repeated
// presses and for the pointer's rest.
double now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec / 1e6;
}

// Takes the base name without its last extension, from the path if the entry has no file name:
// "/a/b/twill.3.fab" gives "twill.3". A dot in first place is kept, so ".draft" stays whole.
std::string fileNameWithoutExtension(const FabricSnapshot &e) {
    std::string name = e.fileName.empty() ? e.path : e.fileName;
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

// ---- icons ------------------------------------------------------------------------
// Per fabric entry: the icon of its fabric (0) and of each version (1..32).
struct EntryIcons {
    FabricBrowseItem items[1 + kSnapshotVersions] = {};
    // Tells which items hold an icon to be released; freeIcon() passes just those to
    // freeFabricBrowseItem().
    bool made[1 + kSnapshotVersions] = {};
};
EntryIcons entryIcons[kBlanketFabrics];

// Releases one icon and resets its slot, so a second call for the same slot finds made false and
// releases nothing.
void freeIcon(int entry, int k) {
    EntryIcons &ic = entryIcons[entry];
    if (ic.made[k]) freeFabricBrowseItem(&ic.items[k]);
    ic.items[k] = FabricBrowseItem{};
    ic.made[k] = false;
}

// Null stands for both an index out of range and an icon not made; drawEntries() then paints a
// grey cell.
const FabricBrowseItem *iconOf(int entry, int k) {
    if (entry < 0 || entry >= kBlanketFabrics || k < 0 || k > kSnapshotVersions) return nullptr;
    return entryIcons[entry].made[k] ? &entryIcons[entry].items[k] : nullptr;
}

// The renderer reads colours by the highest colour in use on each side.
void noteColoursInUse(FabricSnapshot &e) {
    for (int side = 0; side < 2; ++side) {
        // A count already set is kept; only a zero is worked out from the sequence.
        if (e.usedColors[side]) continue;
        int top = 0;
        for (uint8_t v : e.patterns[side].sequence)
            if (v < 25) top = std::max(top, v + 1);
        // The value is the highest index plus one, not the number of different colours: the
        // sequence 0, 2, 0 gives 3, and an empty one gives 0.
        e.usedColors[side] = uint8_t(top);
    }
}

// ---- the fields ----------------------------------------------------------------

int lengthUnitWeftBlanket() { return setupInt(SK_WB_LENGTH_UNIT); }

// The wefts field is unit field 61: it shows and reads the current entry's
// weft count as a length in WB_LENGTH_UNIT= (a repeat is the entry's own).
double weftsOfField = 1;

// The unit field works on a double while an entry keeps its wefts as an int, so weftsOfField
// stands between them. Returns false while the field's widget does not exist, and callers then
// leave the value alone.
bool bindWeftsField() {
    Widget w = namedWeftBlanket("*wbWefts");
    if (!w) return false;
    registerUnitFieldWidget(61, w);
    bindUnitFieldValue(61, &weftsOfField);
    return true;
}

// Copies the entry's count into the variable between, at least 1, and lets the unit field show it.
// The entry itself is not changed.
void showWefts() {
    if (!bindWeftsField()) return;
    weftsOfField = std::max(1, current().wefts);
    showUnitField(61);
}

std::string fieldTextWeftBlanket(const char *name) {
    Widget w = namedWeftBlanket(name);
    if (!w) return "";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    // XmTextFieldGetString returns an allocated copy that the caller has to release; the text is
    // already in s by now.
    XtFree(t);
    return s;
}

// Hands the spin entries the addresses of the current entry's own numbers, and fills the title and
// the toggles from it. Moving to another blanket entry by key or by pointer calls this again, so
// that the fields belong to the entry now selected.
void bindEntryFields() {
    if (!spinEntries) return;
    FabricSnapshot &e = current();
    // The numbers are brought into range in the entry itself before their addresses go out.
    // Offsets count from 1.
    e.versions = versionsOf(e);
    e.offsetX = std::max(1, e.offsetX);
    e.offsetY = std::max(1, e.offsetY);
    setSpinEntryInt(90, &e.versions);
    setSpinEntryInt(152, &e.offsetX);
    setSpinEntryInt(103, &e.offsetY);
    setSpinEntryInt(89, &weftBlanket.fabrics);
    setSpinEntryInt(88, &weftBlanket.yarns);
    setSpinEntryInt(255, &weftBlanket.weaveWidth);
    showWefts();
    setTextFieldText(namedWeftBlanket("*wbTitle"), e.customText.c_str());
    const struct {
        const char *name;
        int on;
    } toggles[] = {{"*wbTitles", weftBlanket.titles},     {"*wbTitleAfter", weftBlanket.titlePosition},
                   {"*wbPatternMode", weftBlanket.ownPattern}, {"*wbCustom", e.customTextFlag},
                   {"*wbContinue", e.continueFlag},       {"*wbInvert", e.invert},
                   {"*wbMirrorX", e.mirrorX},             {"*wbMirrorY", e.mirrorY},
                   {"*wbAdvance", st().advance},          {"*wbDoubleWefts", weftBlanket.doubleWeftColours},
                   {"*wbQuarterTurn", weftBlanket.quarterTurn}};
    // The final False sets a toggle without calling its callbacks. With True, filling the window
    // would run the actions that flip these same flags.
    for (const auto &t : toggles)
        if (Widget w = namedWeftBlanket(t.name)) XmToggleButtonSetState(w, t.on != 0, False);
}

void showTexts() {
    if (slot(967)) setTextFieldText(slot(967), weftBlanket.separation.c_str());
    setTextFieldText(namedWeftBlanket("*wbPattern"), weftBlanket.pattern.c_str());
}

void showSize(int ends, int picks) {
    char label[64];
    std::snprintf(label, sizeof label, "%d x %d", ends, picks);
    if (Widget w = namedWeftBlanket("*wbSize")) setLabelText(w, label);
}

// ---- layout ------------------------------------------------------------------------

int rowHeight() { return fontHeight() + 5; }

// The weft colours an entry's lines show: its own weft values in use, in order.
std::vector<int> weftLines(const FabricSnapshot &e) {
    std::vector<bool> used(24, false);
    for (uint8_t v : e.patterns[1].sequence)
        if (v < 24) used[v] = true;
    std::vector<int> lines;
    for (int v = 0; v < 24; ++v)
        if (used[v]) lines.push_back(v);
    return lines;
}

// Two text heights, the icon cell, then one row per weft line. With a font height of 14 and two
// lines that is 28 + 120 + 2 * 19 = 186. drawEntries() and pressed() work out the start of the
// lines from the same parts, so the three have to change together.
int entryHeight(const FabricSnapshot &e) { return 2 * fontHeight() + kCellWeftBlanket + rowHeight() * int(weftLines(e).size()); }

void layoutEntries() {
    int top = 0;
    st().largestVersions = 1;
    // Runs from the last entry to the first, so entry 0 lies at the bottom, as picks go upwards.
    // Three entries of height 186 get the tops 372, 186 and 0 for entries 0, 1 and 2.
    for (int i = fabrics() - 1; i >= 0; --i) {
        FabricSnapshot &e = blanketEntry(i);
        e.screenTop = top;
        top += entryHeight(e);
        st().largestVersions = std::max(st().largestVersions, versionsOf(e));
    }
    st().height = std::max(1, top);
    // Brings blanketSizes up to date before its band decides the width below and the block sizes
    // in the labels.
    computeBlanketSize();
    // Without a band the 3 extra columns are the fabric's icon and the two joint drawings: with 4
    // versions, columns 0 to 4 and 5 to 6, so 7 * 120 = 840 pixels.
    st().width = (st().largestVersions + (blanketSizes.band > 0 ? 5 : 3)) * kCellWeftBlanket;
    // The limit of 32500 keeps the area within X's signed 16-bit coordinates, which end at 32767.
    // st().width and st().height keep the full size.
    if (Widget w = slot(kBlanketArea))
        XtVaSetValues(w, XmNwidth, Dimension(std::min(st().width, 32500)), XmNheight,
                      Dimension(std::min(st().height, 32500)), nullptr);
}

// The two numbers are versions by picks per block, where a block is the band plus the entry's
// wefts: 4 versions of 120 wefts without a band read "4x120".
std::string entryLabel(int i) {
    const FabricSnapshot &e = blanketEntry(i);
    char label[512];
    // An entry without a weave has no file name worth showing, so its label has just the number
    // and the size.
    const bool weave = e.weave.matrix.bits && e.weave.matrix.width > 0;
    if (!weave) {
        std::snprintf(label, sizeof label, "%s %d; %dx%d", message(152), i + 1, versionsOf(e),
                      blanketSizes.band + std::max(1, e.wefts));
    } else {
        std::snprintf(label, sizeof label, "%s %d: %s; %dx%d", message(e.labelKind ? 152 : 6), i + 1,
                      fileNameWithoutExtension(e).c_str(), versionsOf(e), blanketSizes.band + std::max(1, e.wefts));
    }
    std::string s = label;
    const struct {
        int on, text;
    } flags[] = {{e.invert, 607}, {e.mirrorX, 608}, {e.mirrorY, 609}, {e.continueFlag, 703},
                 {weave && e.dentingCount > 1, 249}};
    // Each option that is on adds its message, so an entry with none of them keeps the short
    // label.
    for (const auto &f : flags)
        if (f.on) s += std::string("; ") + message(f.text);
    return s;
}

// ---- drawing -----------------------------------------------------------------------

// Without a band the blocks touch: two small weaves after an entry's versions
// show where they meet, in the columns from `column` on: its version 1 on
// 2 (or on itself), and its last version on the next entry's first. Picks go
// upwards, a red line marks the joint.
void drawJoints(Widget w, int entry, int column, int iconTop) {
    // Both blocks together take 2 * 13 * 3 + 2 = 80 pixels in height and 36 * 3 = 108 in width,
    // which fits the 116 pixel tile.
    constexpr int kCell = 3, kRows = 13, kEnds = 36;
    const int f = fontHeight();
    const int versions = versionsOf(blanketEntry(entry));
    for (int which = 0; which < 2; ++which) {
        const int x0 = (column + which) * kCellWeftBlanket + 2;
        fill(w, rgbPixel(215, 215, 210), x0, iconTop, kCellWeftBlanket - 4, kCellWeftBlanket - 4);
        std::vector<uint8_t> bits;
        // Without bits for this joint the grey tile drawn above stays as the sign of it.
        if (!blanketJointBits(entry, which, kEnds, kRows, &bits)) continue;
        char label[160];
        // The first label is "1/2", or "1/1" when a single version meets itself. The second joins
        // this entry to the next and wraps round: for the third of three entries it ends in "3/1".
        if (which == 0)
            std::snprintf(label, sizeof label, "%d/%d", 1, versions > 1 ? 2 : 1);
        else
            std::snprintf(label, sizeof label, "%s %d/%d", message(152), entry + 1, (entry + 1) % fabrics() + 1);
        textWeftBlanket(w, false, x0 + 2, iconTop + 1, label);
        const int bottom = iconTop + kCellWeftBlanket - 6;
        const unsigned long black = rgbPixel(0, 0, 0), white = rgbPixel(255, 255, 255);
        // Row 0 is the lowest pick and rows are stacked upwards from bottom, the reverse of screen
        // order.
        for (int r = 0; r < 2 * kRows; ++r) {
            // The upper block sits 2 pixels higher: the joint line between.
            const int y = bottom - (r + 1) * kCell - (r >= kRows ? 2 : 0);
            // Rows rise towards the label, so once one would reach it all later ones would too.
            if (y < iconTop + f + 2) break;
            for (int x = 0; x < kEnds; ++x)
                fill(w, bits[size_t(r) * kEnds + size_t(x)] ? black : white, x0 + 2 + x * kCell, y, kCell - 1,
                     kCell - 1);
        }
        // Fills the gap left under the upper block: row 12, the top of the lower block, starts at
        // bottom - 39, and the line covers the 2 pixels above it.
        fill(w, rgbPixel(220, 0, 0), x0 + 1, bottom - kRows * kCell - 2, kEnds * kCell + 1, 2);
    }
}

// Paints every entry at the screenTop of the last layout, from icons made earlier; it computes
// neither. A changed entry therefore needs relayout(), while a mere change of selection can call
// this directly.
void drawEntries() {
    Widget w = slot(kBlanketArea);
    if (!windowOpenWeftBlanket() || !drawableWeftBlanket(w)) return;
    ++st().redraws;
    discardExposesWeftBlanket(w);
    const int f = fontHeight(), rh = rowHeight();
    const unsigned long white = rgbPixel(255, 255, 255), grey = rgbPixel(215, 215, 210), mark = rgbPixel(255, 140, 0);
    fill(w, white, 0, 0, widthOf(w), heightOf(w));
    // The order of drawing does not matter, since each entry paints its own strip.
    for (int i = 0; i < fabrics(); ++i) {
        const FabricSnapshot &e = blanketEntry(i);
        const int top = e.screenTop;
        const bool currentEntry = i == st().entry;
        fill(w, currentEntry ? rgbPixel(235, 235, 250) : white, 0, top, st().width, entryHeight(e));
        textWeftBlanket(w, false, 4, top + 2, entryLabel(i));
        const int iconTop = top + f + 4;
        // Column 0 is the fabric with its own colours; column c from 1 on is version c.
        for (int c = 0; c <= versionsOf(e); ++c) {
            // The icon (an empty cell while the entry is incomplete) with the
            // version's number.
            const int x = c * kCellWeftBlanket;
            if (const FabricBrowseItem *icon = iconOf(i, c))
                drawFabricIconCell(XtWindow(w), icon, x + 2, iconTop, kCellWeftBlanket - 4, kCellWeftBlanket - 4, 0);
            else
                fill(w, grey, x + 2, iconTop, kCellWeftBlanket - 4, kCellWeftBlanket - 4);
            // The white patch, 8 pixels a digit and 4 over, keeps the number legible on top of the
            // icon.
            if (c > 0) {
                const std::string number = std::to_string(c);
                fill(w, white, x + 4, iconTop + 2, 8 * int(number.size()) + 4, f + 2);
                textWeftBlanket(w, false, x + 6, iconTop + 3, number);
            }
            // The mark is two frames one pixel apart, which gives a border 2 pixels wide around
            // the selected cell.
            if (currentEntry && c == st().version) {
                frame(w, mark, x + 1, iconTop - 1, kCellWeftBlanket - 2, kCellWeftBlanket - 2);
                frame(w, mark, x + 2, iconTop, kCellWeftBlanket - 4, kCellWeftBlanket - 4);
            }
        }
        // The joints start in the column after this entry's own last version, so they stand
        // further left for an entry with fewer versions.
        if (blanketSizes.band == 0) drawJoints(w, i, versionsOf(e) + 1, iconTop);
        const std::vector<int> lines = weftLines(e);
        const int linesTop = top + 2 * f + kCellWeftBlanket;
        for (size_t l = 0; l < lines.size(); ++l) {
            const int v = lines[l];
            const int y = linesTop + int(l) * rh;
            // The swatch in column 0 is the colour saved in the entry, while the version columns
            // below use the blanket's yarns.
            const ColorEntry &own = e.colours[std::min(25 + v, kSnapshotColours - 1)];
            fill(w, entryPixel(own), 4, y + 1, kCellWeftBlanket / 4, rh - 2);
            textWeftBlanket(w, false, kCellWeftBlanket / 4 + 8, y + 2, std::string(1, char('a' + v)) + " " + yarnCountText(&e.yarns[25 + v]));
            for (int k = 1; k <= versionsOf(e); ++k) {
                // The map gives a yarn number for weft value v in version k. The modulo folds
                // numbers beyond the present yarn count back: 5 with 4 yarns shows yarn 1, 'b'.
                // The icons use the same rule, so cells and icons agree.
                const int yarn = e.weftLayout[k - 1][v] % yarns();
                const ColorEntry &c = yarnColour(yarn);
                const int x = k * kCellWeftBlanket;
                fill(w, entryPixel(c), x + 4, y + 1, kCellWeftBlanket - 8, rh - 2);
                textWeftBlanket(w, whiteOnWeftBlanket(c), x + 8, y + 2, std::string(1, char('a' + yarn)));
                // The row selected is compared with the line's position l, not with its weft value
                // v.
                if (currentEntry && k == st().version && int(l) == st().row) frame(w, mark, x + 2, y, kCellWeftBlanket - 4, rh);
            }
        }
    }
}

void drawYarnBar() {
    Widget w = slot(kYarnBar);
    if (!windowOpenWeftBlanket() || !drawableWeftBlanket(w)) return;
    discardExposesWeftBlanket(w);
    const int width = widthOf(w), height = heightOf(w), n = yarns();
    for (int y = 0; y < n; ++y) {
        // Both edges come from the same integer proportion, so cells meet without gaps even if the
        // width does not divide: 100 pixels for 3 yarns give 0-33, 33-66 and 66-100.
        const int x0 = y * width / n, x1 = (y + 1) * width / n;
        const ColorEntry &c = yarnColour(y);
        fill(w, entryPixel(c), x0, 0, x1 - x0, height);
        std::string label(1, char('a' + y));
        if (c.name) label += std::string(" ") + std::string(c.name).substr(0, 50);
        if (c.code) label += std::string(" ") + std::string(c.code).substr(0, 50);
        const YarnRecord &yarn = yarnOfColour(25 + y);
        label += std::string(" ") + yarnCountText(&yarn);
        textWeftBlanket(w, whiteOnWeftBlanket(c), x0 + 3, 2, label);
        // The yarn's other colour steps as small swatches at the cell's
        // lower right, framed so that they show on any colour.
        if (yarn.colorSteps > 1 && ThreadColorTable) {
            const int steps = std::min<int>(yarn.colorSteps, 6);
            // A third of the bar's height, within 4 to 12 pixels: a bar 30 high gives swatches of
            // 10.
            const int side = std::clamp(height / 3, 4, 12);
            int x = x1 - 4 - side;
            // Placed from the right edge leftwards, last step first, so that they read in
            // ascending order from left to right. At most the first six steps are considered.
            for (int k = steps - 1; k >= 0; --k) {
                // The current step is left out because it already fills the cell; a swatch that
                // would leave the cell on the left is left out too.
                if (k == yarn.currentStep || x < x0 + 2) continue;
                fill(w, entryPixel(ThreadColorTable[threadColorSlot(0, k, 0, 25 + y)]), x, height - side - 3, side,
                     side);
                frame(w, rgbPixel(0, 0, 0), x - 1, height - side - 4, side + 2, side + 2);
                x -= side + 4;
            }
        }
        // An orange frame with a black one inside it, so that the selection shows on a yarn of
        // either colour.
        if (y == st().yarn) {
            frame(w, rgbPixel(255, 140, 0), x0, 0, x1 - x0, height);
            frame(w, rgbPixel(0, 0, 0), x0 + 1, 1, x1 - x0 - 2, height - 2);
        }
    }
}

// Shows a weave as repeated black and white cells below one line of text with its size and name.
void drawWeaveIn(Widget w, const WeaveEntry &weave, int x, int y, int width, int height) {
    const BitMatrix &m = weave.matrix;
    fill(w, rgbPixel(255, 255, 255), x, y, width, height);
    // An empty weave leaves its part white, and the test also keeps zero out of the divisions
    // below.
    if (!m.bits || m.width <= 0 || m.height <= 0) return;
    // The largest cell that shows one full repeat, held between 2 and 8 pixels. For an 8x8 weave
    // in 200 by 114 pixels with a font height of 14, the smaller of 25 and 12 is cut to 8. The
    // weave then repeats by modulo over the remaining room, up to 64 cells each way.
    const int cell = std::max(2, std::min(8, std::min(width / m.width, (height - fontHeight()) / m.height)));
    const unsigned long black = rgbPixel(0, 0, 0);
    // Whole cells only: none runs into the other reference's half.
    for (int py = 0; (py + 1) * cell <= height - fontHeight() && py < 64; ++py)
        for (int px = 0; (px + 1) * cell <= width && px < 64; ++px)
            if (getMatrixBit(&m, px % m.width, py % m.height))
                fill(w, black, x + px * cell, y + fontHeight() + py * cell, cell - 1, cell - 1);
    char label[256];
    std::snprintf(label, sizeof label, "%ux%u %s", unsigned(m.width), unsigned(m.height), weave.name ? weave.name : "");
    textWeftBlanket(w, false, x + 2, y, label);
}

void drawReferences() {
    Widget w = slot(kReferenceArea);
    if (!windowOpenWeftBlanket() || !drawableWeftBlanket(w)) return;
    discardExposesWeftBlanket(w);
    const int width = widthOf(w), height = heightOf(w);
    const bool two = weftBlanket.titles != 0;
    // The area is split only while titles are on; pressed() divides it at the same height.
    const int h = two ? height / 2 : height;
    drawWeaveIn(w, blanketWeave(kBlanketSeparationEntry), 0, 0, width, h);
    // Taking height - h gives the lower half the odd pixel, so no line stays unpainted.
    if (two) drawWeaveIn(w, blanketWeave(kBlanketTitleEntry), 0, h, width, height - h);
    if (st().entry == kBlanketSeparationEntry) frame(w, rgbPixel(255, 0, 0), 0, 0, width, h);
    if (st().entry == kBlanketTitleEntry && two) frame(w, rgbPixel(255, 0, 0), 0, h, width, height - h);
}

void redrawAllWeftBlanket() {
    drawYarnBar();
    drawReferences();
    drawEntries();
}

void remakeIcons(int entry) {
    makeBlanketVersionIcons(entry, 1, kSnapshotVersions);
}

void remakeAllIcons() {
    for (int i = 0; i < fabrics(); ++i) remakeIcons(i);
}

// Layout has to come before the redraw, as the drawing places entries by the tops it stores. The
// icons are made first so that the one redraw already shows them.
void relayout() {
    remakeAllIcons();
    layoutEntries();
    redrawAllWeftBlanket();
}

void scrollToEntry() {
    Widget w = slot(kBlanketArea);
    if (!w || !XtParent(w) || st().entry >= kBlanketFabrics) return;
    // An automatic scrolled window puts a clip window between itself and the drawing, hence two
    // parents up. The class test covers any other nesting.
    Widget sw = XtParent(XtParent(w));
    if (!sw || !XmIsScrolledWindow(sw)) return;
    Widget bar = nullptr;
    XtVaGetValues(sw, XmNverticalScrollBar, &bar, nullptr);
    // An unmanaged bar means that everything is in view and there is nothing to scroll.
    if (!bar || !XtIsManaged(bar)) return;
    int minimum = 0, maximum = 0, size = 0;
    XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNsliderSize, &size, nullptr);
    // A bar's highest value is its maximum less the slider: with maximum 1200, slider 400 and an
    // entry at 1000 it goes to 800. The zeros leave the increments as they are, and the final True
    // notifies the scrolled window, which then moves the drawing.
    XmScrollBarSetValues(bar, std::clamp(current().screenTop, minimum, std::max(minimum, maximum - size)), size, 0, 0,
                         True);
}

// Does nothing while another fabric is open, so edits in this window change that fabric in no way.
// A build that fails is not followed by a redisplay.
void rebuildWhenCurrent() {
    if (isBlanketCurrent() && buildWeftBlanket()) redisplayAll();
}

// ---- actions ------------------------------------------------------------------------

// The current fabric into the current entry: weave, pattern texts and
// sequences, colours and yarns, file name.
void takeCurrentFabric() { snapshotCurrentFabric(&current()); }

// The current version into the fabric: the weave from the x offset, the weft
// through the version's map.
bool loadVersion() {
    // With a reference selected this fails before anything is loaded, and action 15 answers with a
    // beep.
    return st().entry < kBlanketFabrics && loadBlanketVersion(st().entry, st().version);
}

void clearEntry() {
    FabricSnapshot &e = current();
    // The slot is emptied first and given default values next; the one-thread patterns and colours
    // below then go on top of them.
    emptyBlanketEntry(&e, 1);
    resetBlanketEntryValues(st().entry);
    // Text and sequence describe the same pattern, a single thread of the first colour, and are
    // set together so that they agree.
    e.patterns[0].text = "1A";
    e.patterns[0].sequence = {0};
    e.patterns[1].text = "1a";
    e.patterns[1].sequence = {0};
    // The first warp colour becomes black and the first weft colour, index 25, white.
    setColorEntryFromRGB(std::array<int, 3>{0, 0, 0}.data(), &e.colours[0]);
    setColorEntryFromRGB(std::array<int, 3>{255, 255, 255}.data(), &e.colours[25]);
}

void toggleEntryFlag(int *flag) {
    *flag = !*flag;
    // The icons are made with the mirror and invert flags and the label lists them, so a flipped
    // flag needs more than a redraw.
    relayout();
    rebuildWhenCurrent();
}

void installHandlersWeftBlanket();

}  // namespace

// ---- the title rasteriser --------------------------------------------------------------

bool renderTitleWithPrintFont(const char *title, int width, int, int fontPixels, std::vector<uint8_t> *pixels) {
    // Refuses sizes that cannot give an image. On each failure pixels stays untouched. The
    // caller's height is ignored: the image is as high as the font, so the caller gets the number
    // of rows as pixels->size() / width.
    if (!topLevel || fontPixels < 1 || width < 1) return false;
    Display *dpy = XtDisplay(topLevel);
    const int screen = DefaultScreen(dpy);
    // The print font (family and style of the print settings).
    const char *family = setupStr(SK_FONT_PRINT_XFT) && *setupStr(SK_FONT_PRINT_XFT) ? setupStr(SK_FONT_PRINT_XFT) : "Serif";
    XftFont *font = XftFontOpenName(dpy, screen, xftFontPattern(family, fontPixels, printFontBold(), printFontItalic()));
    if (!font) return false;
    // Ascent plus descent is the room one line needs with its baseline at the ascent.
    const int height = std::max(1, font->ascent + font->descent);
    Pixmap pixmap = createPixmapChecked(width, height, DefaultDepth(dpy, screen));
    if (!pixmap) {
        XftFontClose(dpy, font);
        return false;
    }
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    // The ground is plain white, since the reading below takes every pixel that is not white for
    // ink.
    XSetForeground(dpy, gc, WhitePixel(dpy, screen));
    XFillRectangle(dpy, pixmap, gc, 0, 0, unsigned(width), unsigned(height));
    XftDraw *draw = XftDrawCreate(dpy, pixmap, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen));
    XftColor black{};
    XRenderColor rc{0, 0, 0, 0xffff};
    XftColorAllocValue(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), &rc, &black);
    // The text starts 2 pixels in; what runs past the width is cut off by the pixmap.
    XftDrawStringUtf8(draw, &black, font, 2, font->ascent, reinterpret_cast<const FcChar8 *>(title), int(std::strlen(title)));
    XImage *image = XGetImage(dpy, pixmap, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    bool ok = image != nullptr;
    if (ok) {
        // One byte per pixel, rows from the top: 1 for ink, 0 for ground. Pixels smoothed at the
        // edges of letters differ from white and count as ink, too.
        pixels->assign(size_t(width) * size_t(height), 0);
        const unsigned long white = WhitePixel(dpy, screen);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                (*pixels)[size_t(y) * size_t(width) + size_t(x)] = XGetPixel(image, x, y) != white;
        XDestroyImage(image);
    }
    // The X objects are released on the way out whether or not the image could be fetched; ok
    // carries the result.
    XftColorFree(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), &black);
    XftDrawDestroy(draw);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pixmap);
    XftFontClose(dpy, font);
    return ok;
}

// ---- icons ------------------------------------------------------------------------------

void makeBlanketVersionIcons(int entry, int first, int count) {
    // Makes the icons of versions first to first + count - 1, as far as the entry has them, and
    // with a count other than 0 also the fabric's own.
    if (entry < 0 || entry >= kBlanketFabrics) return;
    // An incomplete entry loses all its icons, so the window shows grey cells instead of icons of
    // an earlier state.
    if (!isBlanketEntryComplete(entry)) {
        for (int k = 0; k <= kSnapshotVersions; ++k) freeIcon(entry, k);
        return;
    }
    FabricSnapshot &e = blanketEntry(entry);
    noteColoursInUse(e);
    EntryIcons &ic = entryIcons[entry];
    // The old icon is released before its item is filled again. If the icon cannot be made,
    // freeIcon() puts the slot back to its empty state.
    auto make = [&](int k, const ColorEntry *colours) {
        freeIcon(entry, k);
        FabricBrowseItem &item = ic.items[k];
        fillFabricBrowseItem(&item, &e);
        ic.made[k] = makeFabricIcon(&item, &e, colours, 0, e.mirrorX, e.mirrorY, e.invert) != 0;
        if (!ic.made[k]) freeIcon(entry, k);
    };
    if (count != 0) make(0, nullptr);
    // Cut to the versions present: asking for 1 to 32 of an entry with 4 makes 4, and asking for
    // one from version 3 makes just that one.
    const int last = std::min(first + count - 1, versionsOf(e));
    for (int k = std::max(1, first); k <= last; ++k) {
        // The version's weft colours: the blanket yarns its map gives.
        ColorEntry colours[kSnapshotColours];
        // Starts from the entry's own colours and replaces only the 24 weft ones, so the warp
        // looks the same in each version.
        std::memcpy(colours, e.colours, sizeof colours);
        for (int v = 0; v < 24; ++v) colours[25 + v] = yarnColour(e.weftLayout[k - 1][v] % yarns());
        make(k, colours);
    }
    // Icons beyond the present count are released, for instance after a version has been deleted.
    for (int k = versionsOf(e) + 1; k <= kSnapshotVersions; ++k) freeIcon(entry, k);
}

// Counts the fabric's icon along with the versions', so an entry with 4 versions has 5 when all
// were made.
int blanketIconsMade(int entry) {
    int n = 0;
    for (int k = 0; k <= kSnapshotVersions; ++k) n += iconOf(entry, k) != nullptr;
    return n;
}

// ---- keys -----------------------------------------------------------------------------

void moveInBlanket(int area, int dx, int dy) {
    // These two areas belong to the variant list, which moves its own selection; the blanket's
    // stays.
    if (area == 911 || area == 917) {
        moveInVariantList(dx, dy);
        return;
    }
    // On the bar only dx counts, and the selection stops at both ends.
    if (area == kYarnBar) {
        st().yarn = std::clamp(st().yarn + dx, 0, yarns() - 1);
        drawYarnBar();
        return;
    }
    // A reference has neither versions nor rows to move through.
    if (st().entry >= kBlanketFabrics) return;
    const FabricSnapshot &e = current();
    const int lines = int(weftLines(e).size());
    if (dy) {
        if (st().row >= 0 && st().version > 0 && lines > 1) {
            // Wraps round in both directions. The second modulo is needed because C++ keeps the
            // sign: row 0 with dy = -1 and 3 lines gives (-1 + 3) % 3 = 2.
            st().row = ((st().row + dy) % lines + lines) % lines;
        } else {
            // Up moves to the entry drawn above (the next one).
            st().entry = std::clamp(st().entry - dy, 0, fabrics() - 1);
            // Another entry may have other weft lines, so the row selection does not carry over.
            st().row = -1;
            bindEntryFields();
        }
    }
    // Clamped to the entry current now, which the step in dy may just have changed.
    if (dx) st().version = std::clamp(st().version + dx, 0, versionsOf(current()));
    drawEntries();
    scrollToEntry();
}

void selectBlanketCell(int area, int n) {
    // The number comes from a typed letter or from the bar; one beyond the yarns in use is refused
    // and the selection stays.
    if (n < 0 || n >= yarns()) {
        beep();
        return;
    }
    st().yarn = n;
    // The bar only selects the yarn; a letter on the blanket also puts it
    // into the selected cell.
    if (area == kYarnBar) {
        drawYarnBar();
        return;
    }
    if (st().entry < kBlanketFabrics && st().row >= 0 && st().version > 0) {
        FabricSnapshot &e = current();
        const std::vector<int> lines = weftLines(e);
        if (st().row < int(lines.size())) {
            e.weftLayout[st().version - 1][lines[size_t(st().row)]] = uint8_t(n);
            // One cell affects this version alone, so the other versions' icons stay. The layout
            // is unaffected as well.
            makeBlanketVersionIcons(st().entry, st().version, 1);
            rebuildWhenCurrent();
        }
    }
    drawYarnBar();
    drawEntries();
}

void swapBlanketPosition(int remember) {
    BlanketWindowState &s = st();
    if (s.entry >= kBlanketFabrics) return;
    // Copying stores just the position. Pasting reads the source as it is then, so edits made in
    // between are pasted too.
    if (remember) {
        s.copyEntry = s.entry, s.copyVersion = s.version, s.copyRow = s.row;
        return;
    }
    FabricSnapshot &e = current();
    // With a cell selected, the paste ignores the remembered position and puts in the yarn
    // selected on the bar.
    if (s.row >= 0 && s.version > 0) {
        const std::vector<int> lines = weftLines(e);
        if (s.row < int(lines.size())) e.weftLayout[s.version - 1][lines[size_t(s.row)]] = uint8_t(s.yarn);
    } else if (s.copyEntry == s.entry) {
        // Within one entry a whole version's map goes onto another version. Nothing is copied if a
        // single cell was remembered, if either side is the fabric's column, or if the remembered
        // version is gone by now.
        if (s.copyRow < 0 && s.version > 0 && s.copyVersion > 0 && s.copyVersion != s.version &&
            s.copyVersion <= versionsOf(e))
            std::memcpy(e.weftLayout[s.version - 1], e.weftLayout[s.copyVersion - 1], 25);
    } else if (s.copyEntry >= 0 && s.copyEntry < kBlanketFabrics && s.copyRow < 0) {
        const FabricSnapshot &from = blanketEntry(s.copyEntry);
        // From fabric column to fabric column the whole entry is copied. Any other pair of columns
        // in two entries copies only the settings below; weave, colours and yarn maps stay.
        if (s.version == 0 && s.copyVersion == 0) {
            copyFabricSnapshot(&e, &from);
        } else {
            e.wefts = from.wefts, e.offsetX = from.offsetX, e.offsetY = from.offsetY;
            e.continueFlag = from.continueFlag, e.mirrorX = from.mirrorX, e.mirrorY = from.mirrorY;
            e.invert = from.invert, e.versions = from.versions;
            e.customText = from.customText, e.customTextFlag = from.customTextFlag;
        }
    }
    bindEntryFields();
    relayout();
    rebuildWhenCurrent();
}

// On a version column these act on versions (36, 37), on the fabric's column on whole entries (24,
// 25). The cast only fits the string to XtPointer; weftBlanketCB reads it and does not write to
// it.
void blanketInsertOrDelete(int insert) {
    if (st().version > 0) weftBlanketCB(nullptr, const_cast<char *>(insert ? "36" : "37"), nullptr);
    else weftBlanketCB(nullptr, const_cast<char *>(insert ? "24" : "25"), nullptr);
}

// The key handler's name for Insert, Delete and BackSpace on the blanket: the
// key being handled tells which.
void showBlanketHelp() {
    // Delete is the default, so any key but the two Insert keys, and a call with no key event
    // behind it, deletes.
    int insert = 0;
    if (topLevel) {
        XEvent *e = XtLastEventProcessed(XtDisplay(topLevel));
        if (e && (e->type == KeyPress || e->type == KeyRelease)) {
            const KeySym ks = XLookupKeysym(&e->xkey, 0);
            insert = ks == XK_Insert || ks == XK_KP_Insert;
        }
    }
    blanketInsertOrDelete(insert);
}

void selectBlanketPick(int pick, int show) {
    // The sizes are brought up to date before the pick is looked up among the entries.
    computeBlanketSize();
    int version = 0;
    const int entry = blanketEntryOfPick(pick, &version);
    // A pick that belongs to no entry leaves the selection as it was.
    if (entry < 0) return;
    st().entry = entry;
    st().version = version;
    st().row = -1;
    bindEntryFields();
    drawEntries();
    if (show) scrollToEntry();
}

void blanketWheel(int pick, int button) {
    // X reports wheel movement as buttons 4 to 7. The test for picks also keeps zero out of the
    // modulo below.
    if (button < 4 || button > 7 || weaveState.picks < 1 || !isBlanketCurrent()) return;
    // Brings picks outside the fabric back into its repeat: -1 with 400 picks becomes 399.
    pick = ((pick % weaveState.picks) + weaveState.picks) % weaveState.picks;
    selectBlanketPick(pick, 1);
    // Button 5 takes one weft away, the other wheel buttons add one.
    changeBlanketWefts(pick, button == 5 ? -1 : 1);
    bindEntryFields();
    relayout();
}

// ---- pointer ---------------------------------------------------------------------------

namespace {

// The last press on the references or the blanket. Row -2 matches no real selection, whose rows
// start at -1, so the first press cannot count as a repeat.
struct Click {
    double time = 0;
    int entry = -1, version = -1, row = -2;
} lastClick;

// True when the same cell was pressed less than 2 seconds before. Each press is stored, repeated
// or not, so a quick third one counts as a repeat of the second.
bool again(int entry, int version, int row) {
    const double t = now();
    const bool twice = t - lastClick.time < 2.0 && lastClick.entry == entry && lastClick.version == version &&
                       lastClick.row == row;
    lastClick = {t, entry, version, row};
    return twice;
}

void pressed(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || event->xbutton.button != 1) return;
    // Moves the keyboard focus to the area pressed, so that the keys that follow go to it.
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    const int x = event->xbutton.x, y = event->xbutton.y;
    if (w == slot(kYarnBar)) {
        const int width = std::max(1, int(widthOf(w)));
        // The pointer's share of the width gives the cell: x = 250 of 500 with 5 yarns is 2.5, so
        // yarn 2.
        selectBlanketCell(kYarnBar, std::clamp(x * yarns() / width, 0, yarns() - 1));
        return;
    }
    if (w == slot(kReferenceArea)) {
        const int ref = weftBlanket.titles && y >= int(heightOf(w)) / 2 ? kBlanketTitleEntry : kBlanketSeparationEntry;
        st().entry = ref;
        st().version = 0;
        st().row = -1;
        // One press just selects the reference; the browser callbacks run on the repeated one.
        if (again(ref, 0, -1)) {
            setBrowseLoadCB(w, const_cast<char *>("1"), nullptr);
            browseWCB(w, const_cast<char *>("33"), nullptr);
            raiseShellCB(w, const_cast<char *>("11"), nullptr);
        }
        redrawAllWeftBlanket();
        return;
    }
    // The blanket: the entry whose row holds the pointer.
    for (int i = 0; i < fabrics(); ++i) {
        const FabricSnapshot &e = blanketEntry(i);
        if (y < e.screenTop || y >= e.screenTop + entryHeight(e)) continue;
        st().entry = i;
        // Presses to the right of the last version, as on the joint drawings, select the last
        // version.
        st().version = std::clamp(x / kCellWeftBlanket, 0, versionsOf(e));
        // Has to match linesTop in drawEntries(), or presses would pick a neighbouring line.
        const int linesTop = e.screenTop + 2 * fontHeight() + kCellWeftBlanket;
        const int lines = int(weftLines(e).size());
        // Above the lines no row is selected. An entry with no lines gives -1 as well, because the
        // upper limit is then lines - 1 = -1.
        st().row = y < linesTop ? -1 : std::min((y - linesTop) / rowHeight(), lines - 1);
        bindEntryFields();
        if (again(i, st().version, st().row)) {
            if (st().version == 0) {
                setBrowseLoadCB(w, const_cast<char *>("34"), nullptr);
                raiseShellCB(w, const_cast<char *>("17"), nullptr);
            } else {
                // The sizes, and the version's block brought into the fabric
                // view when the blanket is the fabric. Mend: with another
                // fabric open the view shows that fabric, where the version's
                // pick means nothing; scrolling it there would move the user's
                // view to an unrelated place.
                computeBlanketSize();
                const int pick = blanketVersionFirstPick(i, st().version);
                if (pick >= 0 && isBlanketCurrent()) {
                    // A block is the band and the wefts. Scrolling aims at its middle: first pick
                    // 200 and a block of 120 give pick 260, cut to the fabric's last pick.
                    const int block = blanketSizes.band + std::max(1, e.wefts);
                    readViewGeometry();
                    // The end at the middle of the view is read after the geometry was refreshed
                    // and is passed on, so the view is asked to move to another pick at the same
                    // end.
                    const int end = threadAtViewPixel(viewGeometry.width / 2, 0);
                    scrollFabricViewTo(end, std::min(pick + block / 2, std::max(0, weaveState.picks - 1)), 1);
                }
            }
        }
        redrawAllWeftBlanket();
        return;
    }
}

// ---- the reference hint ----------------------------------------------------------
// Message 834 beside the pointer while it rests over the reference area
// (more than 1 and less than 20 seconds).
struct Hint {
    Widget shell = nullptr, label = nullptr;
    double restSince = 0;
    bool inside = false;
    int rootX = 0, rootY = 0;
} hint;

void hideHint() {
    if (hint.shell && XtIsRealized(hint.shell)) XtPopdown(hint.shell);
}

void showHint() {
    // The popup is created at the first showing and kept for later ones.
    if (!hint.shell) {
        hint.shell = XtVaCreatePopupShell("blanketHint", overrideShellWidgetClass, topLevel, nullptr);
        hint.label = XtVaCreateManagedWidget("blanketHintText", xmLabelWidgetClass, hint.shell, nullptr);
        setLabelText(hint.label, message(834) ? message(834) : "");
        // Realized at once, because the placing below needs its width and height.
        XtRealizeWidget(hint.shell);
    }
    Screen *screen = XtScreen(hint.shell);
    const int w = widthOf(hint.shell), h = heightOf(hint.shell);
    int x = hint.rootX + 20, y = hint.rootY;
    // A hint that would cross the right edge goes to the pointer's left: on a screen 1920 wide,
    // with the pointer at 1850 and a width of 200, x is 1850 - 40 - 200 = 1610.
    if (x + w > WidthOfScreen(screen)) x = hint.rootX - 40 - w;
    if (y + h > HeightOfScreen(screen) - 5) y = HeightOfScreen(screen) - 5 - h;
    XtVaSetValues(hint.shell, XmNx, Position(std::max(0, x)), XmNy, Position(std::max(0, y)), nullptr);
    XtPopup(hint.shell, XtGrabNone);
}

void hintTick(XtPointer, XtIntervalId *) {
    const double rest = now() - hint.restSince;
    if (hint.inside && windowOpenWeftBlanket() && rest > 1 && rest < 20) showHint();
    else hideHint();
    // An Xt timeout fires once, so each tick asks for the next. With one tick a second the hint
    // can come up to about a second after the rest has lasted long enough.
    XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 1000, hintTick, nullptr);
}

void hintPointer(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == MotionNotify || event->type == EnterNotify) {
        hint.inside = true;
        hint.restSince = now();
        hint.rootX = event->type == MotionNotify ? event->xmotion.x_root : event->xcrossing.x_root;
        hint.rootY = event->type == MotionNotify ? event->xmotion.y_root : event->xcrossing.y_root;
    } else if (event->type == LeaveNotify) {
        hint.inside = false;
    }
    // Any of these events hides the hint; movement or entering also restarts the rest time, so it
    // returns after a new pause.
    hideHint();
}

void viewWheel(Widget, XtPointer, XEvent *event, Boolean *) {
    // Acts on the button's release, and only with Mod1 held, which is commonly the Alt key.
    if (event->type != ButtonRelease || !(event->xbutton.state & Mod1Mask)) return;
    blanketWheel(threadAtViewPixel(event->xbutton.y, 1), int(event->xbutton.button));
}

// Alt and the wheel over the fabric view (while the blanket is current).
void installViewWheel() {
    // weftBlanketCB calls this each time; it tries until the view's widget exists and then
    // installs the handler once.
    static bool done = false;
    if (done || !slot(kSlotFabricView)) return;
    XtAddEventHandler(slot(kSlotFabricView), ButtonReleaseMask, False, viewWheel, nullptr);
    done = true;
}

// The labels of the window's spin entries (their table gives them none),
// set at every map (a change of units relabels the table's).
void labelSpinEntries() {
    if (!spinEntries) return;
    const struct {
        int entry;
        const char *text;
    } labels[] = {{89, "Fabrics"}, {88, "Yarns"}, {255, "Width"}, {90, "Versions"}, {152, "First end"},
                  {103, "First pick"}};
    for (const auto &l : labels)
        if (spinEntries[l.entry].label) setLabelText(spinEntries[l.entry].label, l.text);
}

void installHandlersWeftBlanket() {
    // Waits until all three areas exist, then runs once. The flag also guards the timer: a second
    // start would leave two chains of ticks running.
    static bool done = false;
    if (done || !slot(kBlanketArea) || !slot(kYarnBar) || !slot(kReferenceArea)) return;
    for (int s : {kBlanketArea, kYarnBar, kReferenceArea})
        XtAddEventHandler(slot(s), ButtonPressMask, False, pressed, nullptr);
    XtAddEventHandler(slot(kReferenceArea), PointerMotionMask | EnterWindowMask | LeaveWindowMask, False, hintPointer,
                      nullptr);
    XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 1000, hintTick, nullptr);
    done = true;
}

}  // namespace

// ---- the window's actions ----------------------------------------------------------------

void buildBlanketNow() {
    // A build that fails beeps and marks nothing as modified.
    if (buildWeftBlanket()) {
        // The blanket replaced the fabric's weave and wefts: a change, also
        // after "Close without saving" cleared the old one's.
        setFabricModified(1);
        redisplayAll();
        relayout();
    } else {
        beep();
    }
}

// The two options the fabric browser's blanket hook reads: double the weft
// colours, turn the fabric a quarter.
int getBlanketOption1() { return blanketWindow.option1; }
int getBlanketOption2() { return blanketWindow.option2; }

void weftBlanketCB(Widget, XtPointer client, XtPointer) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    int arg = 0;
    // A missing number gives -1, which matches no action, but the hooks below are still set.
    const int action = clientNumberWeftBlanket(client, -1, &arg);
    BlanketWindowState &s = st();
    // The build code reaches this window through these hooks. They are set before the switch, so
    // they are in place for any action that builds.
    renderBlanketTitle = renderTitleWithPrintFont;
    installViewWheel();
    blanketBuildHooks.sizeShown = showSize;
    blanketBuildHooks.redisplay = redisplayAll;
    // Command 26: the design image's conversion, when there is a design.
    blanketBuildHooks.convertDesign = [] {
        if (!designImage.pixels.empty()) convertImageCB(nullptr, const_cast<char *>("26"), nullptr);
    };
    switch (action) {
    case 0:
        // Setting up happens once; a later action 0 leaves the entries and the selection as they
        // are.
        if (s.setUp) break;
        s.setUp = true;
        initWeftBlanket();
        drawBlanketReferences = drawReferences;
        s.entry = 0, s.version = 0, s.row = -1, s.yarn = 0;
        for (int i = 0; i < kBlanketFabrics; ++i) {
            FabricSnapshot &e = blanketEntry(i);
            if (e.patterns[1].sequence.empty() && e.patterns[1].text.empty()) e.patterns[1].sequence.clear();
        }
        break;
    case 1:
        // The unit is the second number of the client string: "1 3" stores unit 3.
        setSetupInt(SK_WB_LENGTH_UNIT, std::clamp(arg, 0, 4));
        showWefts();
        break;
    case 2: drawYarnBar(); break;
    case 3:
    case 4:
        s.entry = std::min(s.entry, fabrics() - 1 + (s.entry >= kBlanketFabrics ? 2 : 0));
        // A blanket just read (4): the open window's fields and toggles show
        // it. Not at each redraw (3): the fields may hold text being typed.
        if (action == 4 && windowOpenWeftBlanket()) bindEntryFields();
        relayout();
        break;
    case 5:
        labelSpinEntries();
        if (Widget menu = namedWeftBlanket("*wbUnit")) setOptionMenuIndex(menu, std::clamp(lengthUnitWeftBlanket(), 0, 4));
        // The areas may not have existed at earlier actions, so the handlers are installed when
        // the window is filled.
        installHandlersWeftBlanket();
        bindEntryFields();
        showTexts();
        relayout();
        break;
    case 6:
        if (s.entry >= kBlanketFabrics) return;
        clearEntry();
        relayout();
        break;
    case 7: relayout(); break;
    case 9:
        // Only an entry with its own title on takes the field's text.
        if (s.entry < kBlanketFabrics && current().customTextFlag) current().customText = fieldTextWeftBlanket("*wbTitle");
        break;
    case 10:
        // The blanket replaces the fabric: unsaved work is asked about first,
        // as before another fabric opens (a blanket built before is made
        // again from its entries and asks nothing).
        if (isBlanketCurrent())
            buildBlanketNow();
        else
            afterSaveQuestion(buildBlanketNow);
        break;
    case 11:
        if (s.entry >= kBlanketFabrics) return;
        if (!bindWeftsField()) return;
        // Loaded with this entry's count first, since the variable is shared and may still hold
        // another entry's.
        weftsOfField = current().wefts;
        readUnitField(61);
        // Mend: at least 1, as an entry of no wefts would leave the blanket
        // an empty band (the field itself takes 0..65433).
        current().wefts = std::clamp(int(weftsOfField), 1, 65433);
        // Puts the number as stored back into the field, so a value outside the limits is seen
        // corrected.
        showWefts();
        relayout();
        rebuildWhenCurrent();
        break;
    case 12: drawReferences(); break;
    case 13:
        weftBlanket.titles = !weftBlanket.titles;
        relayout();
        rebuildWhenCurrent();
        break;
    case 14:
        // Goes through all slots, not just the fabrics in use, since slots beyond the present
        // count may still hold icons or data.
        for (int i = 0; i < kBlanketFabrics; ++i) {
            for (int k = 0; k <= kSnapshotVersions; ++k) freeIcon(i, k);
            emptyBlanketEntry(&blanketEntry(i), 1);
        }
        break;
    case 15:
        if (!loadVersion()) beep();
        else redisplayAll();
        break;
    // The guard is needed here and below because current() would give the last entry slot while a
    // reference is selected.
    case 17: if (s.entry < kBlanketFabrics) toggleEntryFlag(&current().continueFlag); break;
    case 20: if (s.entry < kBlanketFabrics) toggleEntryFlag(&current().mirrorX); break;
    case 21: if (s.entry < kBlanketFabrics) toggleEntryFlag(&current().mirrorY); break;
    case 32: if (s.entry < kBlanketFabrics) toggleEntryFlag(&current().invert); break;
    case 22:
        if (slot(967)) weftBlanket.separation = fieldTextWeftBlanket("*wbSeparation");
        weftBlanket.pattern = fieldTextWeftBlanket("*wbPattern");
        // Writes the clamped counts back, so the stored numbers match those the drawing uses.
        weftBlanket.fabrics = fabrics();
        weftBlanket.yarns = yarns();
        relayout();
        break;
    case 24:
        // With 80 entries (or a reference current) nothing happens.
        if (s.entry >= kBlanketFabrics || !insertBlanketEntry(s.entry)) return;
        // The selection goes to the entry after the one that was current, at its fabric column.
        s.entry += 1, s.version = 0, s.row = -1;
        bindEntryFields();
        relayout();
        rebuildWhenCurrent();
        break;
    case 25:
        // The only entry stays, silently.
        if (s.entry >= kBlanketFabrics || !deleteBlanketEntry(s.entry)) return;
        // After the last entry is deleted the selection falls to the new last one: entry 2 of 3
        // becomes entry 1.
        s.entry = std::min(s.entry, fabrics() - 1), s.version = 0, s.row = -1;
        bindEntryFields();
        relayout();
        rebuildWhenCurrent();
        break;
    case 26: s.option1 = !s.option1; break;
    case 28: s.option2 = !s.option2; break;
    case 35: s.advance = !s.advance; break;
    case 27: rebuildWhenCurrent(); break;
    case 29:
        weftBlanket.ownPattern = !weftBlanket.ownPattern;
        relayout();
        rebuildWhenCurrent();
        break;
    case 31:
        weftBlanket.titlePosition = !weftBlanket.titlePosition;
        // No new layout: neither the entries' labels nor their icons use the title's position.
        rebuildWhenCurrent();
        break;
    case 34:
        if (s.entry < kBlanketFabrics) current().customTextFlag = !current().customTextFlag;
        break;
    case 36:
        // On the fabric's column, version 0, the insertion works from version 1, and the selection
        // then goes to version 2.
        if (s.entry >= kBlanketFabrics || !insertBlanketVersion(s.entry, std::max(1, s.version))) {
            beep();
            return;
        }
        s.version = std::max(1, s.version) + 1;
        bindEntryFields();
        relayout();
        rebuildWhenCurrent();
        break;
    case 37:
        // The last version stays: nothing happens then.
        if (s.entry >= kBlanketFabrics || !deleteBlanketVersion(s.entry, std::max(1, s.version))) return;
        // The selected number stays unless it lies beyond the versions left, as when the last one
        // is deleted.
        s.version = std::min(s.version, versionsOf(current()));
        bindEntryFields();
        relayout();
        rebuildWhenCurrent();
        break;
    case 38:
        // With the advance toggle on, goes to the next entry and stops at the last one; version
        // and row stay.
        if (s.advance && s.entry + 1 < fabrics()) {
            s.entry += 1;
            bindEntryFields();
            scrollToEntry();
        }
        break;
    case 39:
        for (int i = 0; i < fabrics(); ++i)
            if (!blanketEntry(i).patterns[1].sequence.empty()) rebuildSnapshotPatternText(i);
        relayout();
        break;
    case 40:
        // While the blanket is the open fabric, taking it would put the blanket into one of its
        // own entries.
        if (s.entry >= kBlanketFabrics || isBlanketCurrent()) {
            beep();
            return;
        }
        takeCurrentFabric();
        // No rebuild follows, since the test above has made sure that the blanket is not the open
        // fabric.
        relayout();
        break;
    default: break;
    }
}
