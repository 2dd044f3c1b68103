/*
 * Converts the loaded design image into the weave held by the editor. A run clamps the output
 * size, builds the column lists for it, fills tables that map output ends and picks to design
 * columns and rows, and then calls the converter for the conversion type. After a successful
 * conversion the threading, name, spacing and views are brought into line with the new weave. The
 * tables, the settings and the done and silent flags are shared globals, so the order of these
 * steps matters. Selvedges are a separate step that widens the current weave on both sides.
 */
#include "jacquard/conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/weft_layout.h"
#include "qbase/random.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"

void setFabricModified(int flag);

// Entry i is the design column shown by output end i. Each rebuild frees the table and allocates
// another, so a pointer to it must not be kept across a rebuild.
int32_t *xExpansionTable = nullptr;
int xExpansionLength = 0;
int32_t *yExpansionTable = nullptr;
int yExpansionLength = 0;
int conversionPicks = 0;
int conversionPending = 0;
// Goes to 0 when a conversion command starts and back to 1 near its end, so a command that gives
// up early leaves it at 0.
int conversionDone = 1;
int weaveFromDesign = 0;
// Holds the start time while a conversion runs and the duration once the converter has succeeded.
double lastConversionSeconds = 0;

WeaveEntry &defaultWeaveEntry() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Callers share this one entry, and a change to it reaches them all.
    static WeaveEntry *entry = [] {
        auto *e = new WeaveEntry;
        if (allocMatrix(&e->matrix, 1, 1)) setMatrixBit(&e->matrix, 0, 0, 1);
        e->shafts = 1;
        return e;
    }();
    return *entry;
}

// The lower bound of 1 also keeps the divisions by the output size in the expansion tables
// defined.
int conversionEnds() { return std::clamp(designImage.jacquardWeaveWidth, 1, kJacquardWeaveMax); }
int conversionPicksWanted() { return std::clamp(designImage.jacquardWeaveHeight, 1, kJacquardWeaveMax); }
int designRepeatsX() { return std::clamp(designImage.divisionX, 1, 20); }
int designRepeatsY() { return std::clamp(designImage.divisionY, 1, 20); }

namespace {

double processSeconds() {
    // This is processor time used by the process, so time spent waiting is not counted.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void bellUnlessSilent() {
    if (!jacquardAssignment.silentConversion) beep();
}

bool isMultiWeft(int type) { return type == 7 || type == 8; }

// The design pixel (palette index) at column x of row y.
inline int designPixel(int x, int y) {
    // Rows are bytesPerRow apart, which may exceed the width. Nothing is checked here: callers
    // must bring x and y into the image first.
    return designImage.pixels[size_t(y) * size_t(designImage.bytesPerRow) + size_t(x)];
}

// Ground expansion: R repeats of the design columns, then M duplicates of
// columns with the fewest colour changes, inserted at random places.
void fillGroundExpansion(int32_t *table, int E, int W, int H, int R) {
    std::vector<int64_t> changes(size_t(W), 0);
    // Neighbours wrap round the edges because the design repeats: column 0 is compared with column
    // W - 1. A pixel adds up to 3, one each for the next row, the right and the left neighbour.
    for (int x = 0; x < W; ++x) {
        const int left = (x + W - 1) % W, right = (x + 1) % W;
        int64_t n = 0;
        for (int y = 0; y < H; ++y) {
            const int p = designPixel(x, y);
            n += p != designPixel(x, (y + 1) % H);
            n += p != designPixel(right, y);
            n += p != designPixel(left, y);
        }
        changes[size_t(x)] = n;
    }
    const int64_t least = *std::min_element(changes.begin(), changes.end());
    int L = R * W;
    for (int r = 0; r < R; ++r)
        for (int x = 0; x < W; ++x) table[r * W + x] = x;
    // For W = 100, E = 250 and R = 2, the repeats fill 200 entries and 50 duplicates remain to be
    // placed.
    int M = E - L;
    int e = 0;
    // L + M stays equal to E, so while M is above 0 the last place is still unused and moving
    // entries up loses nothing. The search ends because every design column, including one with
    // the fewest changes, is already in the table.
    while (M > 0) {
        if (changes[size_t(table[e])] == least) {
            // Entries e .. E-2 move one place up: entry e is duplicated.
            std::memmove(table + e + 1, table + e, sizeof(int32_t) * size_t(E - 1 - e));
            ++L;
            --M;
            // Starting again at a random filled entry spreads the duplicates instead of repeating
            // one column over and over.
            e = int(qbase::qRandom() % L);
        } else {
            e = e + 1 >= L ? 0 : e + 1;
        }
    }
}

// Groups of g consecutive entries take the group's first entry.
void groupEntries(int32_t *table, int n, int g) {
    // This also keeps a group size of 0 away from the modulo below.
    if (g <= 1) return;
    // Working in place is possible because a group's first entry is rewritten with itself before
    // the others read it. With g = 3, entries 0 1 2 3 4 become 0 0 0 3 3.
    for (int i = 0; i < n; ++i) table[i] = table[i - i % g];
}

}  // namespace

void buildXExpansionTable() { buildXExpansionTable(false); }

// Fills the column table and, except for types 7 and 8, the row table as well. Without a loaded
// design both tables stay as they were. The quiet flag suppresses only the beep given when ground
// expansion was asked for but does not fit.
void buildXExpansionTable(bool quiet) {
    const DesignImage &im = designImage;
    if (im.pixels.empty() || im.width <= 0 || im.height <= 0) return;
    const ConversionSettings &cs = conversionSettings;
    const int64_t W = im.width, H = im.height;
    const int E = conversionEnds(), P = conversionPicksWanted();
    const int R = int(E / W);
    const int DX = designRepeatsX();
    std::free(xExpansionTable);
    // The length is cleared before allocating, so a failed allocation leaves a null table with
    // length 0.
    xExpansionLength = 0;
    xExpansionTable = static_cast<int32_t *>(std::calloc(size_t(E) + 1, sizeof(int32_t)));
    if (!xExpansionTable) return;
    xExpansionLength = E;
    const bool indexed = im.imageType == 1;
    // Ground expansion needs a design of image type 1 whose whole widths in the output equal the
    // wanted repeats: with W = 100 and E = 250 the repeat count must be 2. Other cases are scaled
    // evenly.
    if (cs.resizeOnlyOnGround && indexed && R == DX && R > 0) {
        fillGroundExpansion(xExpansionTable, E, int(W), int(H), R);
    } else {
        if (cs.resizeOnlyOnGround && indexed && !quiet) beep();
        // The product is formed in 64 bits, as ends times width times repeats can exceed an int.
        // With W = 100, two repeats and E = 400, end 3 reads column 1 and end 200 starts again at
        // column 0.
        for (int64_t i = 0; i < E; ++i) xExpansionTable[i] = int32_t((i * W * DX / E) % W);
    }
    xExpansionTable[E] = 0;
    const int type = cs.conversionType;
    if (type == 3) groupEntries(xExpansionTable, E, cs.jacquardSystem[0]);
    if (isMultiWeft(type)) {
        // These types leave the row table untouched and take the pick count as it stands, which is
        // why the pick sequence is built before this call.
        conversionPicks = pickCount;
        return;
    }
    std::free(yExpansionTable);
    yExpansionLength = 0;
    yExpansionTable = static_cast<int32_t *>(std::calloc(size_t(P) + 1, sizeof(int32_t)));
    if (!yExpansionTable) return;
    yExpansionLength = P;
    const int DY = designRepeatsY();
    // Rows are read from the bottom of the image upwards: with H = 100, P = 200 and one repeat,
    // pick 3 reads row 98.
    for (int64_t i = 0; i < P; ++i)
        yExpansionTable[i] = DY == 1 && P == H ? int32_t(H - 1 - i) : int32_t(H - 1 - (i * H * DY / P) % H);
    conversionPicks = P;
    if (type == 3) groupEntries(yExpansionTable, P, cs.jacquardSystem[1]);
}

// Moves the weave S ends to the right and fills S ends on each side from the assignment slot just
// after the last design colour. In multi-weft mode that slot is taken from the page of the pick's
// weft.
void addSelvedges(int multiWeft) {
    const ConversionSettings &cs = conversionSettings;
    const int S = cs.selvedgeWidth;
    if (S <= 0) return;
    WeaveDraftState &st = weaveState;
    const int E = st.ends, P = st.picks;
    // Checked before anything is changed, so a weave that would become too wide is left as it was.
    if (int64_t(E) + 2 * int64_t(S) > kJacquardWeaveMax) {
        beep();
        return;
    }
    // The weave is cleared and rewritten S ends further on, so its old bits have to be kept
    // elsewhere meanwhile.
    BitMatrix copy;
    if (!allocMatrix(&copy, E, P)) return;
    for (int y = 0; y < P; ++y)
        for (int x = 0; x < E; ++x) setMatrixBit(&copy, x, y, getMatrixBit(&st.weave, x, y));
    if (!resizeMatrix(&st.weave, E + 2 * S, P)) return;
    clearMatrixRect(&st.weave, 0, 0, E + 2 * S, P);
    for (int y = 0; y < P; ++y)
        for (int x = 0; x < E; ++x)
            if (getMatrixBit(&copy, x, y)) setMatrixBit(&st.weave, x + S, y, 1);
    const int count = designImage.designColorCount;
    // Each weft counts its own picks, so its selvedge weave advances only where that weft is
    // inserted. With the layout 0, 1 the picks 0 to 3 read rows 0, 0, 1, 1.
    int rowCounters[25] = {};
    for (int pick = 0; pick < P; ++pick) {
        const WeaveEntry *sel = nullptr;
        int r = pick;
        if (multiWeft) {
            const int w = weftLayoutLength > 0 ? weftLayout[pick % weftLayoutLength] : 0;
            const uint8_t colour = st.weftThreadColors[size_t(pick)];
            // Picks of this colour repeat the weave's first end, now at column S, across both
            // selvedges and do not advance the weft's row counter.
            if (colour == 49) {
                const int v = E > 0 ? getMatrixBit(&st.weave, S, pick) : 0;
                for (int k = 0; k < S; ++k) {
                    setMatrixBit(&st.weave, k, pick, v);
                    setMatrixBit(&st.weave, E + S + k, pick, v);
                }
                continue;
            }
            const int slot = w * kAssignmentPage + count;
            if (slot >= 0 && slot < kAssignmentSlots) sel = &jacquardAssignment.weaveEntries[slot];
            r = rowCounters[w % 25]++;
        } else if (count >= 0 && count < kAssignmentSlots) {
            sel = &jacquardAssignment.weaveEntries[count];
        }
        // Without a weave in the slot the selvedge stays clear on this pick.
        if (!sel || !sel->matrix.bits || sel->matrix.width <= 0 || sel->matrix.height <= 0) continue;
        const int w = sel->matrix.width, h = sel->matrix.height;
        const int offset = cs.rightSelvedgeOffset;
        for (int k = 0; k < S; ++k) {
            // The left selvedge starts at the weave's first column, the right one at the offset: a
            // weave 4 wide with offset 1 gives columns 1, 2, 3, 0 on the right.
            setMatrixBit(&st.weave, k, pick, getMatrixBit(&sel->matrix, k % w, r % h));
            setMatrixBit(&st.weave, E + S + k, pick, getMatrixBit(&sel->matrix, (k + offset) % w, r % h));
        }
    }
    // The end count is raised only now, since the loops above rely on the old width.
    st.ends = E + 2 * S;
    st.shafts = std::max(st.shafts, st.ends);
    weaveChangedFlag = 1;
    updateWindowTitle(nullptr, 1);
}

namespace {

void clearWeftSpacing() {
    setSpacingText(1, "");
    if (jacquardLinks.setWeftSpacingText) jacquardLinks.setWeftSpacingText("");
}

// True when the weft's spacing groups are not all of one size.
bool weftSpacingVariable() {
    // Every group is compared with the first; a pattern of one group or none counts as even.
    const ThreadPositionRecord &r = threadPositions[1];
    for (int g = 1; g < r.patternCount && g < int(r.pattern.size()); ++g)
        if (r.pattern[size_t(g)] != r.pattern[0]) return true;
    return false;
}

void runConversionCommand(int command) {
    ConversionSettings &cs = conversionSettings;
    DesignImage &im = designImage;
    jacquardAssignment.silentConversion = command == 49 ? 1 : 0;
    // Command 31 keeps the conversion buffer and later passes 1 to the RGB converter.
    if (command != 31) freeConversionBuffer();
    conversionDone = 0;
    if (im.pixels.empty()) return;
    const int E = conversionEnds(), P = conversionPicksWanted();
    parseExtraWeftLayout();
    buildWeftPickSequence(P, 1);
    buildXExpansionTable();
    // Output picks that do not fill whole repeats of the weft spacing drop it.
    const int weftRepeat = threadPositions[1].repeatLength();
    // With 100 picks a repeat of 8 leaves 4 over and is dropped, while a repeat of 5 stays. The
    // spacing is also kept while some colour lacks a weave.
    if (weftRepeat > 0 && P % weftRepeat != 0) {
        const int silent = jacquardAssignment.silentConversion;
        jacquardAssignment.silentConversion = 1;  // the kernel names missing weaves itself
        const bool complete = allColorsHaveWeaves(0) != 0;
        jacquardAssignment.silentConversion = silent;
        if (complete) clearWeftSpacing();
    }
    int type = cs.conversionType;
    if (im.imageType == 2) {
        im.currentColor = 0;
        const WeaveEntry &first = jacquardAssignment.weaveEntries[0];
        // The weave in the first slot must not be taller than the output; otherwise the command
        // ends before converting.
        if (first.matrix.bits && first.matrix.height > P) {
            bellUnlessSilent();
            return;
        }
        if (type == 7) {
            ditherRgbDesignToColors();
            return;
        }
        if (!convertRgbDesign(command == 31 ? 1 : 0)) {
            bellUnlessSilent();
            return;
        }
    } else {
        if (showFloatMarks && !(jacquardLinks.windowMapped && jacquardLinks.windowMapped(8)))
            runWeaveOperation(nullptr, "36");
        // The setting itself is overwritten, not just the local type, so later conversions also
        // start from type 3.
        if (cs.extraWeftWishSystems == 1 && isMultiWeft(type)) cs.conversionType = type = 3;
        showConversionModeMenu(type);
        // A type without a case below keeps this 1 and goes on with the weave as it stands.
        int done = 1;
        switch (type) {
        case 3: done = convertSingleWeft(); break;
        case 4: done = convertShaded(); break;
        case 7: done = convertMultiWeft(0); break;
        case 8: done = convertMultiWeft(1); break;
        case 9: done = makeWeaveBlanket(); break;
        default: break;
        }
        // A failed converter stops here, before the fabric is marked modified or the weave
        // renamed.
        if (!done) return;
        if (type == 3 || isMultiWeft(type)) floatTableEnds = floatTablePicks = 0;
    }
    (void)E;
    freeColumnLists();
    lastConversionSeconds = processSeconds() - lastConversionSeconds;
    WeaveDraftState &st = weaveState;
    std::printf("conversion %dx%d in %.2f seconds\n", st.ends, st.picks, lastConversionSeconds);
    std::fflush(stdout);
    weaveChanged(0);
    // The converted weave is a change of the fabric: closing or opening
    // another asks first.
    setFabricModified(1);
    // From 100 ends on, each end simply gets its own shaft number, a straight threading.
    if (st.ends >= 100) {
        for (int i = 0; i < st.ends && i < int(st.threading.size()); ++i) st.threading[size_t(i)] = i;
    } else {
        checkWeaveCB(nullptr, const_cast<char *>("11"), nullptr);
    }
    // Only the folder is removed; the extension stays part of the weave's name.
    const std::string &path = im.fileName;
    const size_t slash = path.find_last_of('/');
    st.weaveName = slash == std::string::npos ? path : path.substr(slash + 1);
    updateWindowTitle(st.weaveName.c_str(), 0);
    // The weave editor names the converted weave after its design too.
    updateWindowTitle(nullptr, 1);
    fabricProperties.jacquardWeaveRepeats = 0;
    if (jacquardLinks.showWeaveRepeats) jacquardLinks.showWeaveRepeats(0);
    const bool multi = isMultiWeft(type);
    if (multi) setRedrawSuspended(1);
    // Operation 13 redraws the views after operation 18: the views are
    // drawn once, by the second.
    const int suspendedBefore = isRedrawSuspended();
    setRedrawSuspended(1);
    runWeaveOperation(jacquardLinks.mainWindow, "18");
    // The earlier state is restored rather than switched off: for types 7 and 8 redrawing is
    // already suspended and stays so until after operation 13.
    setRedrawSuspended(suspendedBefore);
    runWeaveOperation(jacquardLinks.mainWindow, "13");
    conversionDone = 1;
    if (multi) {
        setRedrawSuspended(0);
        removeRedundantThreads(0, 1);
    }
    // The test for a variable spacing and operation 107 must come before the spacing is cleared,
    // or there would be nothing left to carry over.
    if (!cs.regulatorWeftWish) {
        // A variable weft spacing becomes the variable weft density.
        if (weftSpacingVariable()) {
            if (jacquardLinks.setVariableWeftToggle) jacquardLinks.setVariableWeftToggle();
            patternKindEnabled[3] = 1;
            runWeaveOperation(jacquardLinks.mainWindow, "107");
            if (jacquardLinks.reshowLevelControls) jacquardLinks.reshowLevelControls();
        }
        clearWeftSpacing();
        updateThreadSpacing(1);
        if (jacquardLinks.windowMapped && jacquardLinks.windowMapped(3)) redrawWeaveEditor();
        if (jacquardLinks.windowMapped && jacquardLinks.windowMapped(6) && jacquardLinks.redrawDoubleLayout)
            jacquardLinks.redrawDoubleLayout();
    }
    // Both faces bound, without a report: the long-float binding's own
    // reading, where the conversion's step list would show the face's
    // report in the information dialog.
    if (cs.fixFloats) bindLongFloatsBothFaces(1);
    if (jacquardLinks.redrawViews) jacquardLinks.redrawViews();
}

}  // namespace

// Entry point for a command number given as text. A null command becomes -1 and goes to the design
// driver, like other numbers not handled here.
void runConversion(const char *command) {
    lastConversionSeconds = processSeconds();
    // Operation 201 turns live assignment off, under which every edit would be stored as the
    // current colour's weave.
    runWeaveOperation(jacquardLinks.mainWindow, "201");
    conversionPending = 0;
    weaveState.draftingCode.clear();
    const int n = command ? std::atoi(command) : -1;
    if (jacquardLinks.readOutputSize) jacquardLinks.readOutputSize();
    // The clamped sizes are written back, so the settings show what the conversion really uses.
    designImage.jacquardWeaveWidth = conversionEnds();
    designImage.jacquardWeaveHeight = conversionPicksWanted();
    // The per-weave column lists hold one entry per output end: they are
    // built for the ends just read, which an edited field may have changed.
    buildColumnLists();
    // The busy cursor goes off before the dispatch; the weave, the title and
    // the views are brought up to date under the normal cursor.
    if (jacquardLinks.endBusy) jacquardLinks.endBusy();
    if (n == 0 || n == 31 || n == 49) runConversionCommand(n);
    else runDesignDriverCommand(n);  // other numbers do nothing
    // Command 49 sets the silent flag, and clearing it here covers every early return of the
    // command.
    jacquardAssignment.silentConversion = 0;
    // The command frees the lists itself on success; this call also covers the paths that returned
    // early.
    freeColumnLists();
}

// The client data is the command text itself, so the string must still exist when the timer fires.
void conversionTimeoutCB(XtPointer client, unsigned long *) {
    runConversion(static_cast<const char *>(client));
}
