/*
 * Keeps a table of colourways, each with its own yarns, colours, texts and weft range, and moves
 * them to and from the fabric. The fabric's side is ThreadColorTable and the yarns behind
 * yarnOfColour; loading and saving go through the record at fabricColourways.current. Most
 * transfers touch just the colours that occur in the warp or weft pattern, so the thread counts in
 * patternRecords must be up to date first. The wanted number of colourways is
 * fabricColourways.count, and the table follows it when rebuildVariantTable is called.
 */
#include "colour/variants.h"

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/yarn_file.h"
#include "colour/colour_match.h"
#include "simulation/simulation_state.h"

#include <algorithm>
#include <cctype>

// Records are held by pointer, so their addresses stay the same when the vector grows. The index
// is 0-based, as is fabricColourways.current.
std::vector<std::unique_ptr<VariantRecord>> variantTable;
// Every hook is tested before it is called, so the table also works with no window attached.
VariantWindowHooks variantWindowHooks;
int variantRow = 0;

namespace {

// Size of a record's colour array. It is laid out step by step: step s of colour k sits at s *
// kVariantYarns + k.
constexpr int kVariantColours = kVariantColourSteps * kVariantYarns;

}  // namespace

VariantRecord::~VariantRecord() { freeVariant(this); }

// Serves new and used records alike: an existing colour array is released before a new one is
// made, so colors must be null or owned by the record.
void resetVariant(VariantRecord *r) {
    r->firstWeft = 1;
    r->weftCount = 0;
    r->selected = 0;
    if (r->colors) freeColorEntries(r->colors, kVariantColours);
    r->colors = newColorEntries(kVariantColours);
    for (YarnRecord &y : r->yarns) {
        freeYarn(&y, 1);
        resetYarnRecord(&y);
    }
    r->name.clear();
    r->note.clear();
}

// Leaves colors null, so a second call, such as the one from the destructor, does not release the
// array twice. Copying and swapping turn the record away until resetVariant gives it colours
// again.
void freeVariant(VariantRecord *r) {
    if (r->colors) freeColorEntries(r->colors, kVariantColours);
    r->colors = nullptr;
    for (YarnRecord &y : r->yarns) freeYarn(&y, 1);
    r->name.clear();
    r->note.clear();
    r->selected = 0;
}

// Brings the table to the wanted count, limited to 1..kMaxVariants, by dropping or adding records
// at the end. Going from 3 to 5 copies record 2 into 3 and then 3 into 4. When the size already
// fits, nothing happens, and the hook is not called either.
void rebuildVariantTable() {
    FabricColourways &c = fabricColourways;
    int count = c.count < 1 ? 1 : c.count > kMaxVariants ? kMaxVariants : c.count;
    if (int(variantTable.size()) == count) return;
    while (int(variantTable.size()) > count) variantTable.pop_back();
    while (int(variantTable.size()) < count) {
        auto r = std::make_unique<VariantRecord>();
        resetVariant(r.get());
        // A copy of the colourway before it: the thread colours that take
        // part, the texts and the weft range.
        if (!variantTable.empty()) copyVariant(variantTable.back().get(), 0, r.get(), 0, 1, 1);
        variantTable.push_back(std::move(r));
    }
    c.table = true;
    // Dropping records may have removed the current one; the last remaining record then takes its
    // place.
    if (c.current >= count) c.current = count - 1;
    if (variantWindowHooks.tableRebuilt) variantWindowHooks.tableRebuilt();
}

void selectVariant(int n) {
    if (n < 0 || n >= int(variantTable.size())) return;
    fabricColourways.current = n;
    if (variantWindowHooks.showFields) variantWindowHooks.showFields(variantTable[size_t(n)].get());
}

void switchVariant(int n, int keep) {
    if (n < 0 || n >= int(variantTable.size())) return;
    const int current = fabricColourways.current;
    // The window's fields are stored while current still names the old record. After selectVariant
    // they show the new one, and the edits would be gone.
    if (keep && current >= 0 && current < int(variantTable.size()) && variantWindowHooks.windowOpen &&
        variantWindowHooks.windowOpen() && variantWindowHooks.storeFields)
        variantWindowHooks.storeFields(variantTable[size_t(current)].get());
    selectVariant(n);
}

void initVariantValues() {
    FabricColourways &c = fabricColourways;
    c.count = 1;
    c.protect = 0;
    c.numberingFlag = 0;
    c.type = 1;
    variantTable.clear();
    auto r = std::make_unique<VariantRecord>();
    resetVariant(r.get());
    variantTable.push_back(std::move(r));
    c.table = true;
    c.current = 0;
    // Called with keep 0, since the fields of an open window still belong to the table just
    // cleared and must not be stored into the new record.
    switchVariant(0, 0);
}

void countYarnColors(VariantRecord *r, int y) {
    if (!r || y < 0 || y >= kVariantYarns) return;
    // The steps the yarn block gave ("Y_COLORS="), within 1..6.
    uint8_t &steps = r->yarns[y].colorSteps;
    if (steps < 1) steps = 1;
    if (steps > kVariantColourSteps) steps = kVariantColourSteps;
}

void clearVariantChanged() {
    if (!variantTable.empty()) variantTable[0]->changed = false;
}

// Colours 0..24 are looked up in the warp and 25..48 in the weft, so 30 asks for weft colour 5.
// Taking part means having at least one thread in that pattern.
bool variantColourTakesPart(int colour) {
    if (colour < 0 || colour > 48) return false;
    return patternRecords[colour < 25 ? 0 : 1].colorThreadCounts[colour % 25] > 0;
}

namespace {

// Null when there is no thread colour table, the current index is out of range or the record has
// no colours; loading and saving then do nothing.
VariantRecord *currentVariantRecord() {
    const int n = fabricColourways.current;
    if (!ThreadColorTable || n < 0 || n >= int(variantTable.size()) || !variantTable[size_t(n)]->colors) return nullptr;
    return variantTable[size_t(n)].get();
}

// Limits the result without changing the yarn, unlike countYarnColors, so the loops stay inside
// the colour array even for a yarn whose count was not put right.
int stepsOf(const YarnRecord &y) { return y.colorSteps < 1 ? 1 : y.colorSteps > 6 ? 6 : y.colorSteps; }

// The step count comes from the source yarn; further steps in the fabric's table keep their old
// colours. colourIntoVariant is the mirror image and counts by the fabric's yarn.
void colourIntoFabric(const VariantRecord *r, int k) {
    copyYarn(&r->yarns[k], &yarnOfColour(k));
    for (int s = 0; s < stepsOf(r->yarns[k]); ++s)
        copyColorEntry(&r->colors[s * kVariantYarns + k], &ThreadColorTable[threadColorSlot(0, s, 0, k)]);
}

void colourIntoVariant(VariantRecord *r, int k) {
    copyYarn(&yarnOfColour(k), &r->yarns[k]);
    for (int s = 0; s < stepsOf(yarnOfColour(k)); ++s)
        copyColorEntry(&ThreadColorTable[threadColorSlot(0, s, 0, k)], &r->colors[s * kVariantYarns + k]);
}

}  // namespace

void loadColorsFromVariant() {
    VariantRecord *r = currentVariantRecord();
    if (!r) return;
    for (int k = 0; k < 25; ++k) {
        if (!variantColourTakesPart(k)) continue;
        colourIntoFabric(r, k);
        // In type 3 the weft follows the warp: warp colour 2 is also written to weft colour 27 of
        // the record. This has to happen before the weft loop below, which then carries the new
        // values into the fabric.
        if (fabricColourways.type == 3) {
            copyYarn(&r->yarns[k], &r->yarns[k + 25]);
            for (int s = 0; s < stepsOf(r->yarns[k]); ++s)
                copyColorEntry(&r->colors[s * kVariantYarns + k], &r->colors[s * kVariantYarns + k + 25]);
        }
    }
    for (int k = 25; k < 49; ++k)
        if (variantColourTakesPart(k)) colourIntoFabric(r, k);
}

// Starts at index 1, so the first record is left as it is. Unlike saveColorsToVariant it copies
// all yarns and all steps, whether or not the colour takes part in a pattern.
void startColourwaysFromFabric() {
    if (!ThreadColorTable) return;
    for (size_t v = 1; v < variantTable.size(); ++v)
        if (VariantRecord *r = variantTable[v].get(); r && r->colors)
            for (int k = 0; k < kVariantYarns; ++k) {
                copyYarn(&yarnOfColour(k), &r->yarns[k]);
                for (int s = 0; s < kVariantColourSteps; ++s)
                    copyColorEntry(&ThreadColorTable[threadColorSlot(0, s, 0, k)], &r->colors[s * kVariantYarns + k]);
            }
}

void saveColorsToVariant() {
    VariantRecord *r = currentVariantRecord();
    if (!r) return;
    for (int k = 0; k < 49; ++k)
        if (variantColourTakesPart(k)) colourIntoVariant(r, k);
}

// Lists the colours behind the rows: the warp for types 0 and 3, the weft for type 1, both with
// the warp first for type 2. With warp colours 0 and 2 and weft colour 26, type 2 gives 0, 2, 26,
// and row 3 means colour 26.
std::vector<int> variantRowColours() {
    std::vector<int> rows;
    const int type = fabricColourways.type;
    if (type == 0 || type == 2 || type == 3)
        for (int k = 0; k < 25; ++k)
            if (variantColourTakesPart(k)) rows.push_back(k);
    if (type == 1 || type == 2)
        for (int k = 25; k < 49; ++k)
            if (variantColourTakesPart(k)) rows.push_back(k);
    return rows;
}

namespace {

void copyColour(const VariantRecord *from, int kFrom, VariantRecord *to, int kTo, int colors, int yarns) {
    if (colors)
        for (int s = 0; s < stepsOf(from->yarns[kFrom]); ++s)
            copyColorEntry(&from->colors[s * kVariantYarns + kFrom], &to->colors[s * kVariantYarns + kTo]);
    if (yarns) copyYarn(&from->yarns[kFrom], &to->yarns[kTo]);
}

void swapColour(VariantRecord *a, int kA, VariantRecord *b, int kB, int colors, int yarns) {
    if (colors) {
        // The larger step count is used so that no step of either colour stays behind: with 2 and
        // 4 steps, four are swapped.
        const int steps = std::max(stepsOf(a->yarns[kA]), stepsOf(b->yarns[kB]));
        for (int s = 0; s < steps; ++s)
            swapColorEntries(&a->colors[s * kVariantYarns + kA], &b->colors[s * kVariantYarns + kB]);
    }
    if (yarns) swapYarns(&a->yarns[kA], &b->yarns[kB]);
}

// The colour of 1-based row `row`, or -1.
int rowColour(const std::vector<int> &rows, int row) {
    return row >= 1 && row <= int(rows.size()) ? rows[size_t(row - 1)] : -1;
}

bool usable(const VariantRecord *r) { return r && r->colors; }

std::string lowered(const std::string &s) {
    std::string t = s;
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // above 127 may have.
    for (char &c : t) c = char(std::tolower((unsigned char)c));
    return t;
}

}  // namespace

// Row 0 stands for the whole colourway and must then be given on both sides; other rows are
// 1-based places in variantRowColours. A mixed pair, a row out of range or a copy onto itself
// changes nothing and asks for no redraw.
void copyVariant(VariantRecord *from, int fromRow, VariantRecord *to, int toRow, int copyColors, int copyYarns) {
    if (!usable(from) || !usable(to)) return;
    if (fromRow == 0) {
        if (toRow != 0 || from == to) return;
        for (int k = 0; k < 49; ++k)
            if (variantColourTakesPart(k)) copyColour(from, k, to, k, copyColors, copyYarns);
        // Name, note, weft range and selection travel with the yarns, so a copy of colours alone
        // leaves them untouched.
        if (copyYarns) {
            to->name = from->name;
            to->note = from->note;
            to->firstWeft = from->firstWeft;
            to->weftCount = from->weftCount;
            to->selected = from->selected;
        }
    } else {
        if (toRow == 0 || (fromRow == toRow && from == to)) return;
        const std::vector<int> rows = variantRowColours();
        const int kFrom = rowColour(rows, fromRow), kTo = rowColour(rows, toRow);
        if (kFrom < 0 || kTo < 0) return;
        copyColour(from, kFrom, to, kTo, copyColors, copyYarns);
    }
    simulationRedrawFlag = 1;
}

// Follows the row rules of copyVariant, but exchanges both sides; the texts and the weft range
// again go with the yarns.
void swapVariants(VariantRecord *a, int rowA, VariantRecord *b, int rowB, int swapColors, int swapYarns) {
    if (!usable(a) || !usable(b)) return;
    if (rowA == 0) {
        if (rowB != 0 || a == b) return;
        for (int k = 0; k < 49; ++k)
            if (variantColourTakesPart(k)) swapColour(a, k, b, k, swapColors, swapYarns);
        if (swapYarns) {
            std::swap(a->name, b->name);
            std::swap(a->note, b->note);
            std::swap(a->firstWeft, b->firstWeft);
            std::swap(a->weftCount, b->weftCount);
            std::swap(a->selected, b->selected);
        }
    } else {
        if (rowB == 0 || (rowA == rowB && a == b)) return;
        const std::vector<int> rows = variantRowColours();
        const int kA = rowColour(rows, rowA), kB = rowColour(rows, rowB);
        if (kA < 0 || kB < 0) return;
        swapColour(a, kA, b, kB, swapColors, swapYarns);
    }
    simulationRedrawFlag = 1;
}

// Takes colour numbers directly instead of rows, and does not ask whether they take part in a
// pattern.
void swapVariantColors(VariantRecord *r, int colour1, int colour2) {
    if (!usable(r) || colour1 == colour2 || colour1 < 0 || colour2 < 0 || colour1 >= kVariantYarns ||
        colour2 >= kVariantYarns)
        return;
    for (int s = 0; s < stepsOf(r->yarns[colour1]); ++s)
        swapColorEntries(&r->colors[s * kVariantYarns + colour1], &r->colors[s * kVariantYarns + colour2]);
    swapYarns(&r->yarns[colour1], &r->yarns[colour2]);
}

void rematchVariantYarnColors(VariantRecord *r, int colour) {
    if (!usable(r) || colour < 0 || colour >= kVariantYarns) return;
    for (int s = 0; s < stepsOf(r->yarns[colour]); ++s) {
        ColorEntry *e = &r->colors[s * kVariantYarns + colour];
        // Both errors go back to kNotMatched first because the earlier results belong to the
        // former colour. The pixel is set last, after the screen match.
        e->screenError = e->printError = kNotMatched;
        matchColorsToDevice(e, 1, 1);
        matchColorsToDevice(e, 1, 0);
        setColorPixel(e);
    }
}

void copyWarpColorsToAllVariants() {
    if (!ThreadColorTable) return;
    for (auto &r : variantTable) {
        if (!r->colors) continue;
        for (int k = 0; k < 25; ++k) {
            if (!variantColourTakesPart(k)) continue;
            colourIntoVariant(r.get(), k);
            rematchVariantYarnColors(r.get(), k);
        }
    }
}

// Moves the later colourways down one place and lets the rebuild drop the last: with 4 records and
// current 1, record 2 goes to 1 and 3 to 2. The index stays, so it now names the following
// colourway, or the new last one if the last was deleted. A single colourway is not deleted.
bool deleteCurrentVariant() {
    FabricColourways &c = fabricColourways;
    const int count = int(variantTable.size());
    if (count <= 1 || c.current < 0 || c.current >= count) return false;
    for (int i = c.current; i + 1 < count; ++i)
        copyVariant(variantTable[size_t(i + 1)].get(), 0, variantTable[size_t(i)].get(), 0, 1, 1);
    // Must be lowered before the rebuild, which takes the new table size from it.
    c.count = count - 1;
    rebuildVariantTable();
    return true;
}

int findVariant(const char *text, int direction) {
    const int count = int(variantTable.size());
    if (count < 2 || !text || !*text) return -1;
    const std::string want = lowered(text);
    const int current = std::clamp(fabricColourways.current, 0, count - 1);
    // Starts beside the current colourway, wraps round and tries the current one last. Adding
    // count keeps the backward index from going negative: with 5 records, current 1 and step 3 it
    // gives 3.
    for (int step = 1; step <= count; ++step) {
        const int i = direction ? (current + step) % count : (current - step + count) % count;
        const VariantRecord &r = *variantTable[size_t(i)];
        if (lowered(r.name).find(want) != std::string::npos || lowered(r.note).find(want) != std::string::npos)
            return i;
    }
    return -1;
}

std::string variantHeaderText(int i) {
    if (i < 0 || i >= int(variantTable.size())) return "";
    const VariantRecord &r = *variantTable[size_t(i)];
    std::string t = " " + std::to_string(variantNumbering() ? i : i + 1);
    if (r.selected) t += "*";
    // A name of 90 characters or more is left out altogether, not shortened. A selected third
    // colourway called "Red" reads " 3*: Red", or " 2*: Red" when numbering starts at 0.
    if (!r.name.empty() && r.name.size() < 90) t += ": " + r.name;
    return t;
}


// For 0 this is the wanted count, which can differ from the table size until rebuildVariantTable
// has run. Any other value gives the protected number, at least 1.
int variantCount(int which) { return which == 0 ? fabricColourways.count : std::max(1, protectedVariants()); }
