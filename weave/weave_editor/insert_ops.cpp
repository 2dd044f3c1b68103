/*
 * Inserts, repeats, multiplies and deletes warp ends or weft picks, and tiles a block of the weave
 * over a second rectangle. An insert runs in two stages: the mode builds a map from new thread
 * numbers to old ones, and colours, density and grouping are planned from that map against the
 * still unchanged weave; then the plan is applied in one go. Deleting by selection and tiling work
 * directly on the selection fields. Settings come from the shared insert variables and
 * weaveOpFields, so a caller that borrows them must put them back.
 */
#include "weave_editor/insert_ops.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <vector>

#include "colour/patterns.h"
#include "iconio/qiconio.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/selection_fields.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"


InsertOpsUi insertOpsUi;
// Panel texts by widget slot, read by panelText while no text hook is installed.
std::map<int, std::string> insertPanelTexts;
// Set before the showError hook is tried, so the message number of a refused deletion is kept even
// when no hook is installed.
int lastInsertError = 0;

// Runs the text through the pattern parser, which leaves its result in record 14, and copies that
// out, so a later call may overwrite the record. The modulo drops the weft offset: 27 and 2 both
// come back as 2, and callers add their own base. A text that gives no threads returns an empty
// vector, which planColours treats as a refusal.
std::vector<uint8_t> decodeColourText(const std::string &text) {
    setPendingPatternText(text.c_str());
    applyPatternAction(26, -1);
    const PatternRecord &p = patternRecords[14];
    const int L = std::min<int>(p.threadCount, int(p.sequence.size()));
    std::vector<uint8_t> codes;
    for (int i = 0; i < L; ++i) codes.push_back(uint8_t(p.sequence[size_t(i)] % 25));
    return codes;
}

void parseSpacingAsSource3(const std::string &text) {
    // Source 3 reads the level text while one is set: this text takes its
    // place for this parse.
    const char *saved = levelSpacingText;
    levelSpacingText = text.c_str();
    setSpacingText(3, text);
    updateThreadSpacing(3);
    // The pointer borrows the caller's string, often a temporary, so it must not stay in the
    // global after this call.
    levelSpacingText = saved;
}

namespace {

// The largest thread count a side may reach (the remap refuses 65533).
constexpr int kMostThreadsInsertOps = kThreadLimit - 1;
constexpr int kColourTextSlot = 153, kSideLabelSlot = 154, kSpacingTextSlot = 155;
constexpr int kDeleteLabelSlot = 379, kDeleteLetterSlot = 380, kRepeatLabelSlot = 381;
constexpr int kDensityLabelSlot = 979, kDensityTextSlot = 980;
constexpr int kDensityRecord = 3;

WeaveDraftState &SInsertOps() { return weaveState; }
// These three return references into weaveOpFields, so addWarpEndsBothSides can assign through
// them. The position counts from 1.
int &insertPosition() { return weaveOpFields[37]; }
int &insertCount() { return weaveOpFields[38]; }
int &insertRepeat() { return weaveOpFields[144]; }

std::string panelText(int slot) {
    if (insertOpsUi.text) return insertOpsUi.text(slot);
    const auto it = insertPanelTexts.find(slot);
    return it == insertPanelTexts.end() ? std::string() : it->second;
}
void showEntryInsertOps(int entry) {
    if (weaveOpsUi.showSpinEntry) weaveOpsUi.showSpinEntry(entry);
}
void setSensitiveInsertOps(int slot, bool on) {
    if (weaveOpsUi.setSensitive) weaveOpsUi.setSensitive(slot, on ? 1 : 0);
}
void manage(int slot, bool on) {
    if (weaveOpsUi.manage) weaveOpsUi.manage(slot, on ? 1 : 0);
}
void sideLabel() {
    if (weaveOpsUi.setLabelMessage) weaveOpsUi.setLabelMessage(kSideLabelSlot, insertSide ? 100 : 249);
}
bool densityInUse() { return patternKindEnabled[kDensityRecord] != 0; }

// A record's sequence over `count` threads: its entries repeated up to count
// (base fills a record without entries). Empty on a failed allocation.
std::vector<uint8_t> sequenceOver(int record, int count, uint8_t base) {
    // The result holds at least `count` entries, and more when the record is longer, so any old
    // thread number in a map can index it. Callers read an empty result as a failure.
    std::vector<uint8_t> c;
    const PatternRecord &p = patternRecords[record];
    const int L = std::min<int>(p.threadCount, int(p.sequence.size()));
    try {
        c.assign(size_t(std::max(L, count)), base);
    } catch (const std::bad_alloc &) {
        return {};
    }
    if (L <= 0) return c;
    std::copy_n(p.sequence.begin(), L, c.begin());
    if (L < count) extendTableAvoidModulo(c.data(), L, count, 1);
    return c;
}
// The record, already resized to n entries, takes the sequence (first n
// entries) and its text is rebuilt.
void storeSequence(int record, const std::vector<uint8_t> &c, int n) {
    PatternRecord &p = patternRecords[record];
    // The copy stops at the shortest of the three lengths, so a record that holds fewer than n
    // entries is not overrun.
    std::copy_n(c.begin(), std::min({size_t(n), c.size(), p.sequence.size()}), p.sequence.begin());
    rebuildPatternText(record);
}

// A new sequence of `newCount` entries: entry j takes old entry map[j]; an
// inserted entry (map -1) takes fill[k mod size] + base for the k-th one.
std::vector<uint8_t> mapSequence(const std::vector<uint8_t> &old, const std::vector<int> &map, int newCount,
                                 const std::vector<uint8_t> &fill, int base) {
    // For example, old {25, 26}, map {0, -1, -1, -1, 1}, fill {2, 3} and base 25 give {25, 27, 28,
    // 27, 26}. Only inserted entries advance k, so the fill runs on without a gap. With an empty
    // fill an inserted entry keeps the base.
    std::vector<uint8_t> c(static_cast<size_t>(newCount), static_cast<uint8_t>(base));
    int k = 0;
    for (int j = 0; j < newCount; ++j) {
        const int from = map[size_t(j)];
        if (from >= 0)
            c[size_t(j)] = old[size_t(from)];
        else if (!fill.empty())
            c[size_t(j)] = uint8_t(fill[size_t(k++) % fill.size()] + base);
    }
    return c;
}

// Whether thread t continues the group of the thread before it.
int continues(const ThreadPositionRecord &r, int t) { return r.positionInGroup(t) > 0 ? 1 : 0; }

// What operation 81 prepares before anything changes.
struct InsertPlan {
    // 1 is warp and 0 is weft. The pattern and thread position records are numbered the other way
    // round, warp 0 and weft 1, so each use has to convert.
    int side = 1;
    int count = 0;
    int newCount = 0;
    // Entry j is the old number of new thread j, or -1 for a thread without a source. Its length
    // is newCount.
    std::vector<int> map;
    // Each flag tells applyPlan that the matching vector below is filled and is to be written.
    bool colours = false, density = false, groups = false;
    std::vector<uint8_t> colourSeq, densitySeq, groupBits;
    int selectFirst = -1, selectCount = 0;  // mode 0: the new threads
};

// Works out the new colour and density sequences without storing them. Only mode 0 has -1 entries
// in its map, so the other modes need no fill text and go on with an empty one. False means that a
// text gave no colours or that a sequence could not be built.
bool planColours(InsertPlan &pl, int mode) {
    const bool weft = pl.side == 0;
    // Weft colour codes start at 25 in the sequences, warp codes at 0.
    const int base = weft ? 25 : 0;
    if (insertColorsFromText) {
        std::vector<uint8_t> fill;
        if (mode == 0) {
            fill = decodeColourText(panelText(kColourTextSlot));
            if (fill.empty()) return false;
        }
        const std::vector<uint8_t> old = sequenceOver(weft ? 1 : 0, pl.count, uint8_t(base));
        if (old.empty()) return false;
        pl.colourSeq = mapSequence(old, pl.map, pl.newCount, fill, base);
        pl.colours = true;
    }
    // Density levels belong to picks, so an insert of ends leaves record 3 alone.
    if (insertDensityFromText && weft && densityInUse()) {
        std::vector<uint8_t> fill;
        if (mode == 0) {
            // Record 3's levels are letters a..i as the colour text reads them.
            fill = decodeColourText(panelText(kDensityTextSlot));
            if (fill.empty()) return false;
        }
        const std::vector<uint8_t> old = sequenceOver(kDensityRecord, pl.count, 0);
        if (old.empty()) return false;
        pl.densitySeq = mapSequence(old, pl.map, pl.newCount, fill, 0);
        pl.density = true;
    }
    return true;
}

// The grouping bits of the new threads (mode 0 from the panel's spacing
// text, modes 1 and 3 from the mapped threads).
void planGroups(InsertPlan &pl, int mode) {
    if (!insertGroupsFromText || mode == 2) return;
    // Must be read before the remap, while the old thread numbers in the map still fit this
    // record.
    const ThreadPositionRecord &r = threadPositions[pl.side == 0 ? 1 : 0];
    pl.groupBits.assign(size_t(pl.newCount), 0);
    if (mode == 0) parseSpacingAsSource3(panelText(kSpacingTextSlot));
    const ThreadPositionRecord &src = threadPositions[3];
    int k = 0;
    for (int j = 0; j < pl.newCount; ++j) {
        const int from = pl.map[size_t(j)];
        // A kept or copied thread brings the bit of its old thread; the k-th new one takes the bit
        // of thread k in the parsed spacing text. A copied block that starts inside a group
        // therefore joins the thread before it.
        pl.groupBits[size_t(j)] = uint8_t(from >= 0 ? continues(r, from) : continues(src, k++));
    }
    // The first thread has none before it to join.
    if (!pl.groupBits.empty()) pl.groupBits[0] = 0;
    pl.groups = true;
}

// Applies a plan: the weave and threading through the remap, then colours,
// density and grouping. False, with nothing changed, when a sequence the
// plan rewrites cannot take the new count.
bool applyPlan(InsertPlan &pl) {
    WeaveDraftState &st = SInsertOps();
    const bool warp = pl.side == 1;
    const int record = warp ? 0 : 1;
    // The sequences are sized first: a refusal comes before the weave moves.
    if (pl.colours && !resizeThreadColorSequence(record, pl.newCount)) return false;
    if (pl.density && !resizeThreadColorSequence(kDensityRecord, pl.newCount)) return false;
    if (warp)
        remapWeaveThreads(pl.newCount, st.picks, pl.map.data(), nullptr, 1);
    else
        remapWeaveThreads(st.ends, pl.newCount, nullptr, pl.map.data(), 1);
    // Ends without a source get no shaft. Only mode 0 makes such ends; repeated ends keep what the
    // remap gave them.
    if (warp && st.shafts < kMaxShafts)
        for (int j = 0; j < pl.newCount; ++j)
            if (pl.map[size_t(j)] < 0) st.threading[size_t(j)] = kUnthreaded;
    if (pl.colours) storeSequence(record, pl.colourSeq, pl.newCount);
    if (pl.density) storeSequence(kDensityRecord, pl.densitySeq, pl.newCount);
    // The bits are numbered by the new threads, so they go in after the remap. setGroupBit is
    // called only for bits that are on, hence the clearing first.
    if (pl.groups) {
        ThreadPositionRecord &r = threadPositions[warp ? 0 : 1];
        std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), uint8_t(0));
        for (int j = 0; j < pl.newCount; ++j)
            if (pl.groupBits[size_t(j)]) r.setGroupBit(j);
        updateDentingText(warp ? 0 : 1, pl.newCount);
    }
    return true;
}

// The new threads p .. p + n - 1 become the selection, as a selection typed
// into the fields does.
void selectNewThreads(int side, int p, int n) {
    WeaveDraftState &st = SInsertOps();
    int *f = weaveOpFields;
    if (side == 1) {
        // Fields 39 to 42 hold the first end and pick, counted from 1, and the end and pick just
        // past the selection; 43 and 44 hold its width and height. With p = 4 and n = 3 on the
        // warp side, 39 becomes 5, 41 becomes 8 and 43 becomes 3. The other direction spans the
        // whole weave, using the counts after the remap.
        f[39] = p + 1, f[40] = 1, f[41] = p + 1 + n, f[42] = st.picks + 1, f[43] = n, f[44] = st.picks;
    } else {
        f[39] = 1, f[40] = p + 1, f[41] = st.ends + 1, f[42] = p + 1 + n, f[43] = st.ends, f[44] = n;
    }
    for (int e = 39; e <= 44; ++e) showEntryInsertOps(e);
    st.editingWeave = 1;
    selectionFieldChanged(39);
    normalizeWeaveSelection();
}

// ---- operation 81 ---------------------------------------------------------------------
WeaveOpExit insertThreads() {
    WeaveDraftState &st = SInsertOps();
    InsertPlan pl;
    pl.side = insertSide ? 1 : 0;
    pl.count = pl.side == 1 ? st.ends : st.picks;
    const int count = pl.count;
    try {
        // Room for the largest map is taken up front, so a lack of memory is met before the
        // selection is reset and the snapshot saved.
        pl.map.reserve(size_t(kThreadLimit));
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::R;
    }
    resetSelectionFields();
    saveUndoSnapshot();
    // Position 1 inserts before the first thread and count + 1 after the last. In the other modes
    // p = count leaves no threads to work on, and the n <= 0 tests refuse it.
    const int p = std::clamp(insertPosition() - 1, 0, count);
    const int mode = insertMode;
    if (mode == 0) {
        const int n = std::min(insertCount(), kMostThreadsInsertOps - count);
        if (n <= 0) return WeaveOpExit::R;
        pl.newCount = count + n;
        // With 10 threads, position 4 and n = 2, p is 3 and the map reads 0, 1, 2, -1, -1, 3 and
        // so on up to 9.
        for (int j = 0; j < pl.newCount; ++j) pl.map.push_back(j < p ? j : j < p + n ? -1 : j - n);
        pl.selectFirst = p;
        pl.selectCount = n;
    } else if (mode == 1 || mode == 2) {
        const int k = insertRepeat();
        // Mode 2 turns each thread into k threads, so k = 1 would change nothing. Mode 1 adds k
        // further copies of the block, so there 1 is valid.
        if (k < 1 || (mode == 2 && k <= 1)) return WeaveOpExit::R;
        const int n = std::min(insertCount(), count - p);
        if (n <= 0) return WeaveOpExit::R;
        // Computed in long long because both factors come from entry fields and their product
        // could overflow an int before the limit test.
        const long long added = mode == 1 ? (long long)n * k : (long long)n * k - n;
        if (count + added > kMostThreadsInsertOps) return WeaveOpExit::R;
        const int a = int(added);
        pl.newCount = count + a;
        for (int j = 0; j < pl.newCount; ++j) {
            if (j < p)
                pl.map.push_back(j);
            else if (j >= p + n + a)
                pl.map.push_back(j - a);
            else
                pl.map.push_back(mode == 1 ? p + (j - p) % n : p + (j - p) / k);
        }
    } else {
        // Mode 3: one letter names the colour of the threads that go.
        const std::string letter = panelText(kDeleteLetterSlot);
        // -1 means no filter, as with an empty field: every thread in the range goes. On the weft
        // side the letter c gives 2 + 25 = 27, to match the codes in the weft sequence.
        int filter = -1;
        if (letter.size() == 1) {
            filter = std::tolower(static_cast<unsigned char>(letter[0])) - 'a';
            if (filter >= 0 && pl.side == 0) filter += 25;
        }
        const int n = std::min(insertCount(), count - p);
        if (n <= 0) return WeaveOpExit::R;
        // Cutting from the first pick can make pick n the new first one. If it continues a group,
        // that group would lose its start, so the deletion is refused. The n < count test keeps
        // the lookup on an existing pick.
        if (pl.side == 0 && p == 0 && insertGroupsFromText && n < count &&
            threadPositions[1].positionInGroup(n) > 0) {
            lastInsertError = 807;
            if (insertOpsUi.showError) insertOpsUi.showError(807);
            return WeaveOpExit::R;
        }
        std::vector<uint8_t> colours;
        if (filter >= 0) {
            colours = sequenceOver(pl.side == 1 ? 0 : 1, count, uint8_t(pl.side == 1 ? 0 : 25));
            if (colours.empty()) return WeaveOpExit::R;
        }
        int deleted = 0;
        for (int t = 0; t < count; ++t) {
            const bool inRange = t >= p && t < p + n;
            const bool goes = inRange && (filter < 0 || colours[size_t(t)] == filter);
            if (goes)
                ++deleted;
            else
                pl.map.push_back(t);
        }
        if (deleted == 0) return WeaveOpExit::R;
        // A deletion of every thread is refused before anything changes.
        if (pl.map.empty()) {
            beep();
            return WeaveOpExit::R;
        }
        pl.newCount = int(pl.map.size());
    }
    // Both planning steps come before applyPlan because they read the old sequences and grouping.
    if (!planColours(pl, mode)) return WeaveOpExit::R;
    planGroups(pl, mode);
    if (!applyPlan(pl)) {
        beep();
        return WeaveOpExit::R;
    }
    // The selection is set after the remap, since it reads the new counts.
    if (pl.selectFirst >= 0) selectNewThreads(pl.side, pl.selectFirst, pl.selectCount);
    return WeaveOpExit::D;
}

// ---- operations 191 and 192: delete the selected ends or picks ----------------------------
WeaveOpExit deleteSelectedThreads(int n) {
    WeaveDraftState &st = SInsertOps();
    const bool ends = n == 191;
    const int x = st.selectionRect[0], y = st.selectionRect[1];
    const int w = st.selectionRect[2], h = st.selectionRect[3];
    const int count = ends ? st.ends : st.picks;
    const int at = ends ? x : y, len = ends ? w : h;
    // At least one thread must remain, so a selection covering the full count is refused.
    if (!st.weaveEditState || len <= 0 || len >= count) return WeaveOpExit::BT;
    std::vector<int> map;
    try {
        map.reserve(size_t(count - len));
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::T;
    }
    saveUndoSnapshot();
    // Grouping and colours are cut here only when the selection spans the weave in the other
    // direction. A shorter selection still removes whole threads through the remap below. The cuts
    // use the old count, so they come before it.
    const bool across = ends ? (y == 0 && h >= st.picks) : (x == 0 && w >= st.ends);
    if (across) {
        // Numbered as the records are, warp 0 and weft 1, unlike insertSide.
        const int side = ends ? 0 : 1;
        deleteGroupingRange(side, count, at, len);
        deleteColorSequenceRange(side, count, at, len);
        // Of records 3 to 10, those in use are cut along with the picks, so that their entries
        // stay in step.
        if (!ends)
            for (int k = 3; k <= 10; ++k)
                if (patternKindEnabled[k]) deleteColorSequenceRange(k, count, at, len);
    }
    for (int t = 0; t < count; ++t)
        if (t < at || t >= at + len) map.push_back(t);
    if (ends)
        remapWeaveThreads(count - len, st.picks, map.data(), nullptr, 1);
    else
        remapWeaveThreads(st.ends, count - len, nullptr, map.data(), 1);
    // The selection keeps its place and size: it now holds the threads that
    // followed the deleted ones (none when the last threads went).
    int *f = weaveOpFields;
    f[39] = x + 1, f[40] = y + 1, f[43] = w, f[44] = h;
    selectionFieldChanged(ends ? 43 : 44);
    return WeaveOpExit::T;
}

// ---- operation 76: repeat a block over a second rectangle ---------------------------------
WeaveOpExit repeatBlockOverRectangle() {
    WeaveDraftState &st = SInsertOps();
    const int *f = weaveOpFields;
    // The source corner and size are cut to the weave: with 16 ends, a corner at end 13 and a
    // width of 8 give x0 = 12 and w0 = 4. The target rectangle, from fields 45, 46, 49 and 50, is
    // cut the same way.
    const int x0 = std::min(f[39] - 1, st.ends - 1), y0 = std::min(f[40] - 1, st.picks - 1);
    const int w0 = std::min(f[43], st.ends - x0), h0 = std::min(f[44], st.picks - y0);
    const int x1 = std::min(f[45] - 1, st.ends - 1), y1 = std::min(f[46] - 1, st.picks - 1);
    const int w1 = std::min(f[49], st.ends - x1), h1 = std::min(f[50], st.picks - y1);
    if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0 || w0 <= 0 || h0 <= 0 || w1 <= 0 || h1 <= 0) return WeaveOpExit::R;
    const BitMatrix &source = st.editingWeave ? st.weave : st.liftingPlan;
    // The clamps above use the weave's size, while the source may be the lifting plan with its own
    // width and height, so the block is tested again.
    if (!source.bits || x0 + w0 > source.width || y0 + h0 > source.height) return WeaveOpExit::R;
    if (!allocMatrix(&dragBuffer, w0, h0)) return WeaveOpExit::R;
    // The block is copied out first, so the source and target rectangles may overlap.
    copyMatrixRect(&dragBuffer, &source, x0, y0, w0, h0);
    BitMatrix *target = dragInWeave ? &st.weave : &st.liftingPlan;
    dropDragBuffer(target, x1, y1, w1, h1, 0);
    if (simulationShown)
        redrawWeaveEditor();
    else
        redisplayAll();
    // Every path ends with R, success included; the redraw has already been done above.
    return WeaveOpExit::R;
}

}  // namespace

// Brings the insert panel in line with the current side, mode and switches. The text fields are
// read only in mode 0, so they are sensitive only there; the delete letter belongs to mode 3 and
// the repeat entry to modes 1 and 2.
void updateInsertControls() {
    const bool weft = insertSide == 0;
    setSensitiveInsertOps(kColourTextSlot, insertMode == 0 && insertColorsFromText);
    setSensitiveInsertOps(kSpacingTextSlot, insertMode == 0 && insertGroupsFromText);
    manage(kSideLabelSlot, insertMode != 2);
    manage(kSpacingTextSlot, insertMode != 2);
    manage(kDeleteLabelSlot, insertMode == 3);
    manage(kDeleteLetterSlot, insertMode == 3);
    manage(kDensityLabelSlot, densityInUse() && weft);
    manage(kDensityTextSlot, densityInUse() && weft);
    manage(kRepeatLabelSlot, insertMode == 1 || insertMode == 2);
    if (insertOpsUi.showRepeatEntry) insertOpsUi.showRepeatEntry(insertMode == 1 || insertMode == 2);
    if (weft) setSensitiveInsertOps(kDensityTextSlot, insertMode == 0 && insertDensityFromText);
    redrawWeaveEditor();
}

// Adds n ends after the last end and n before the first by running operation 81 twice with
// borrowed settings, which are put back afterwards. The result is the number really added: 8 for n
// = 4 when both inserts succeed in full, less when the thread limit cuts one or an insert is
// refused.
int addWarpEndsBothSides(int n) {
    WeaveDraftState &st = SInsertOps();
    const int before = st.ends;
    const int keep[4] = {insertSide, insertMode, insertCount(), insertPosition()};
    insertSide = 1;
    insertMode = 0;
    insertCount() = n;
    // Each insert is operation 81 whole, with the views' refresh of its tail.
    insertPosition() = st.ends + 1;
    runWeaveOperation(nullptr, "81");
    insertPosition() = 1;
    runWeaveOperation(nullptr, "81");
    insertSide = keep[0];
    insertMode = keep[1];
    insertCount() = keep[2];
    insertPosition() = keep[3];
    // Each insert selects its new ends; this drops that selection.
    resetSelectionFields();
    return st.ends - before;
}

WeaveOpExit insertThreadsOperation(Widget, int n) {
    switch (n) {
    case 81: return insertThreads();
    case 191:
    case 192: return deleteSelectedThreads(n);
    case 76: return repeatBlockOverRectangle();
    // Only refreshes the side label and the density field after a change of side; no thread is
    // touched.
    case 195:
        sideLabel();
        manage(kDensityLabelSlot, densityInUse() && insertSide == 0);
        manage(kDensityTextSlot, densityInUse() && insertSide == 0);
        return WeaveOpExit::R;
    default: return weaveOperationRefusal(n);
    }
}
