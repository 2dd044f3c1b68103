/*
 * Edits the weave together with what belongs to its threads: threading, colour sequences and
 * grouping. Colour edits expand the record to one entry per thread, change that copy, write it
 * back and rebuild the pattern text. Grouping edits change one bit per thread in threadPositions;
 * updateDentingText turns the bits into a spacing text, which is parsed back into the record and
 * then rewritten by shiftDenting with repeats folded. The caller passes the thread count from
 * before the edit to the delete and insert functions, since they work out the new count
 * themselves. Shifting and remapping act on the shared weaveState.
 */
#include "weave_editor/thread_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "iconio/qiconio.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

namespace {

// Group sizes are held as int8_t in the record's pattern, so this limit must stay below 128.
constexpr int kLargestGroup = 125;
constexpr int kDoubleLayoutWindow = 6;

// The C++ remainder takes the sign of the dividend, so a negative shift is brought back into
// 0..m-1: posMod(-1, 8) gives 7. m must be positive.
int posMod(int a, int m) {
    const int r = a % m;
    return r < 0 ? r + m : r;
}

// The grouping state of thread t: set when it continues the group before it.
int groupBit(const ThreadPositionRecord &r, int t) { return r.getGroupBit(t); }
// Bits are packed from the high end of each byte: thread 10 is bit 0x20 of byte 1. A thread
// outside the table is ignored, so the table never grows here.
void putGroupBit(ThreadPositionRecord &r, int t, int on) {
    if (t < 0 || size_t(t >> 3) >= r.groupStartBits.size()) return;
    const uint8_t mask = uint8_t(0x80 >> (t & 7));
    if (on)
        r.groupStartBits[size_t(t >> 3)] |= mask;
    else
        r.groupStartBits[size_t(t >> 3)] &= uint8_t(~mask);
}
// Unpacks the bits to one byte per thread, giving the range edits a stable copy to read while they
// overwrite the record.
std::vector<uint8_t> groupStates(const ThreadPositionRecord &r, int count) {
    std::vector<uint8_t> s(size_t(std::max(0, count)));
    for (int t = 0; t < count; ++t) s[size_t(t)] = uint8_t(groupBit(r, t));
    return s;
}

// The side's spacing text becomes `text` (in its field when the window has
// one) and is parsed into the side's record.
void setSideSpacing(int side, const std::string &text) {
    // The text has to be stored first, because updateThreadSpacing is handed only the side and not
    // the text.
    setSpacingText(side, text);
    if (weaveOpsUi.setSpacingField) weaveOpsUi.setSpacingField(side, text.c_str());
    updateThreadSpacing(side);
}

int sideCount(int side) { return side == 1 ? weaveState.picks : weaveState.ends; }
// The groups of the side: those that cover its threads when the record
// reaches exactly to the thread count (complete), else the pattern's entries.
int sideGroups(const ThreadPositionRecord &r, int side, bool *complete) {
    *complete = false;
    const int count = sideCount(side);
    if (r.patternCount <= 0) return 0;
    if (count > 0 && count < kGroupTableSize) {
        // The last thread's group plus one is the number of groups in use, and the next group must
        // start exactly at the count. With groups of 4, 12 threads give g = 3 and groupStart[3] =
        // 12, which is complete; 10 threads also give g = 3, but 12 is not 10, so the last group
        // is cut.
        const int g = r.groupOfThread[size_t(count - 1)] + 1;
        if (g > 0 && g < kGroupTableSize && r.groupStart[size_t(g)] == count) {
            *complete = true;
            return g;
        }
    }
    return r.patternCount;
}

}  // namespace

// ---- shifting -----------------------------------------------------------------
void rotateThreading(int *table, int a, int n) {
    // Rotates towards lower indexes: 0 1 2 3 becomes 1 2 3 0 for a = 1 and 3 0 1 2 for a = -1.
    if (!table || n <= 0) return;
    a = posMod(a, n);
    if (a == 0) return;
    std::rotate(table, table + a, table + n);
}

void shiftWeave(int dx, int dy) {
    WeaveDraftState &st = weaveState;
    // The snapshot comes before the first change, so that undo covers the threading and the
    // lifting plan as well as the weave.
    saveUndoSnapshot();
    if (dx != 0) rotateThreading(st.threading.data(), dx, std::min(st.weave.width, kThreadLimit));
    if (st.draftVisible && dy != 0)
        shiftMatrixRect(&st.liftingPlan, 0, dy, 0, 0, st.liftingPlan.width, st.liftingPlan.height, 0);
    // Whole-weave rolls handle a purely vertical shift, and a horizontal one of 1 or 8 ends on a
    // weave wider than 16. Other shifts, including diagonal ones, go through the general rectangle
    // shift.
    if (dx == 0)
        rollMatrixRows(&st.weave, dy, 1);
    else if (dy == 0 && (std::abs(dx) == 1 || std::abs(dx) == 8) && st.weave.width > 16)
        rollMatrixColumns(&st.weave, dx, 1);
    else
        shiftMatrixRect(&st.weave, dx, dy, 0, 0, st.weave.width, st.weave.height, 1);
    floatTablesStale = 1;
}

// ---- colour sequences -------------------------------------------------------------
namespace {
// A work copy of max(L, count) entries, the first L repeated up to count.
bool workCopy(int record, int count, std::vector<uint8_t> *copy) {
    // The copy has one entry per thread even when the record holds only a short repeat, so that an
    // edit touches single threads and not every repeat. Colours A B over 6 threads become A B A B
    // A B; deleting thread 1 then leaves A A B A B.
    if (record < 0 || record >= kPatternRecords || count < 0) return false;
    PatternRecord &p = patternRecords[record];
    const int L = std::min<int>(p.threadCount, int(p.sequence.size()));
    try {
        copy->assign(size_t(std::max(L, count)), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    std::copy_n(p.sequence.begin(), std::max(0, L), copy->begin());
    if (L < count) extendTableAvoidModulo(copy->data(), L, count, 1);
    return true;
}
void writeBack(int record, int newCount, const std::vector<uint8_t> &copy) {
    // If the resize is refused, nothing is copied and the text is not rebuilt.
    if (!resizeThreadColorSequence(record, newCount)) return;
    PatternRecord &p = patternRecords[record];
    const size_t n = std::min({size_t(newCount), copy.size(), p.sequence.size()});
    std::copy_n(copy.begin(), n, p.sequence.begin());
    rebuildPatternText(record);
}
}  // namespace

void deleteColorSequenceRange(int record, int oldCount, int position, int n) {
    std::vector<uint8_t> c;
    if (n <= 0 || position < 0 || position + n > oldCount || !workCopy(record, oldCount, &c)) return;
    // Runs upwards because each entry is read from n places higher, before that place is
    // overwritten.
    for (int i = position; i + n < oldCount; ++i) c[size_t(i)] = c[size_t(i + n)];
    writeBack(record, oldCount - n, c);
}

void insertColorSequenceRange(int record, int oldCount, int position, int n) {
    std::vector<uint8_t> c;
    if (n <= 0 || position < 0 || position > oldCount || !workCopy(record, oldCount, &c)) return;
    try {
        c.resize(size_t(oldCount + n));
    } catch (const std::bad_alloc &) {
        return;
    }
    // Runs downwards so that no entry is overwritten before it has moved. The gap keeps its former
    // values: inserting 2 at position 1 of 1 2 3 4 gives 1 2 3 2 3 4.
    for (int i = oldCount + n - 1; i >= position + n; --i) c[size_t(i)] = c[size_t(i - n)];
    writeBack(record, oldCount + n, c);
}

void copyColorSequenceRange(int record, int count, int srcStart, int srcLength, int dstStart, int dstLength,
                            int srcPhase) {
    if (record < 0 || record >= kPatternRecords) return;
    PatternRecord &p = patternRecords[record];
    // Unlike delete and insert, this works on the record in place, so it does nothing unless the
    // record already has one entry for each of the count threads.
    if (count != p.threadCount || srcLength <= 0 || srcStart < 0 || dstStart < 0 || srcStart + srcLength > count ||
        dstStart + dstLength > count || size_t(count) > p.sequence.size())
        return;
    // The source is copied out first because the two ranges may overlap.
    const std::vector<uint8_t> src(p.sequence.begin() + srcStart, p.sequence.begin() + srcStart + srcLength);
    // The source repeats to fill the destination, starting at the phase: a b c with phase 1 and a
    // destination of 5 gives b c a b c. A negative phase wraps round.
    const int phase = ((srcPhase % srcLength) + srcLength) % srcLength;
    for (int i = 0; i < dstLength; ++i) p.sequence[size_t(dstStart + i)] = src[size_t((phase + i) % srcLength)];
    rebuildPatternText(record);
}

// ---- grouping ----------------------------------------------------------------------
void deleteGroupingRange(int side, int oldCount, int position, int n) {
    ThreadPositionRecord &r = threadPositions[side];
    const int count = oldCount - n;
    if (count <= 0 || n <= 0 || position < 0) return;
    const std::vector<uint8_t> old = groupStates(r, oldCount);
    // Clearing first also removes the bits beyond the new, smaller count.
    std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), 0);
    for (int t = 0; t < count; ++t) putGroupBit(r, t, t < position ? old[size_t(t)] : old[size_t(t + n)]);
    updateDentingText(side, count);
}

void insertGroupingRange(int side, int oldCount, int position, int n) {
    ThreadPositionRecord &r = threadPositions[side];
    const int count = oldCount + n;
    if (n <= 0 || position < 0 || count >= kGroupTableSize) return;
    const std::vector<uint8_t> old = groupStates(r, count);
    // Only the threads after the gap are rewritten, and the new threads keep the bits already at
    // their places. With 8 threads in groups of 4, inserting 4 at position 4 gives three groups of
    // 4.
    for (int t = position + n; t < count; ++t) putGroupBit(r, t, old[size_t(t - n)]);
    updateDentingText(side, count);
}

void copyGroupingRange(int side, int count, int srcStart, int srcLength, int dstStart, int dstLength, int srcPhase) {
    ThreadPositionRecord &r = threadPositions[side];
    if (srcLength <= 0 || srcStart < 0 || dstStart < 0 || count >= kGroupTableSize) return;
    const std::vector<uint8_t> old = groupStates(r, count);
    const int phase = ((srcPhase % srcLength) + srcLength) % srcLength;
    // The destination is clipped at the thread count, and source places past the count are
    // skipped.
    for (int i = 0; i < dstLength && dstStart + i < count; ++i) {
        const int from = srcStart + (phase + i) % srcLength;
        if (from < count) putGroupBit(r, dstStart + i, old[size_t(from)]);
    }
    updateDentingText(side, count);
}

int updateDentingText(int side, int count) {
    ThreadPositionRecord &r = threadPositions[side];
    // Thread 0 must start a group. This refusal and the one for an oversized group beep and return
    // 0 before the spacing text is touched; otherwise the result is the number of groups.
    if (count <= 0 || groupBit(r, 0)) {
        beep();
        return 0;
    }
    std::vector<int> sizes;
    for (int t = 0; t < count; ++t) {
        if (t == 0 || !groupBit(r, t))
            sizes.push_back(1);
        else
            ++sizes.back();
        if (sizes.back() > kLargestGroup) {
            beep();
            return 0;
        }
    }
    std::string text;
    char buf[32];
    // Equal groups need just one number. Otherwise runs of four or more are folded and shorter
    // ones written out: sizes 4 4 4 4 2 2 become "4(4) 2 2 ".
    if (std::all_of(sizes.begin(), sizes.end(), [&](int s) { return s == sizes[0]; })) {
        snprintf(buf, sizeof buf, "%d", sizes[0]);
        text = buf;
    } else {
        for (size_t i = 0; i < sizes.size();) {
            size_t j = i;
            while (j < sizes.size() && sizes[j] == sizes[i]) ++j;
            if (j - i >= 4) {
                snprintf(buf, sizeof buf, "%d(%d) ", int(j - i), sizes[i]);
                text += buf;
            } else {
                snprintf(buf, sizeof buf, "%d ", sizes[i]);
                for (size_t k = i; k < j; ++k) text += buf;
            }
            i = j;
        }
    }
    setSideSpacing(side, text);
    // A shift of nothing rewrites the text with nested repeats. These zero arguments lead past the
    // branches of shiftDenting that call back here, so the mutual calls end after one round.
    shiftDenting(side, 0, 0, 0);
    return int(sizes.size());
}

// Looks for a block of sizes at start that repeats at once, returning the block's length, or 0
// when nothing repeats. The length output is the whole stretch that matches and may end in a
// partial repeat. For 2 3 2 3 2 3 the result is 2, with length 6.
int findGroupRepeat(int record, int start, int end, int *length) {
    const std::vector<int8_t> &size = threadPositions[record].pattern;
    const int span = end - start;
    const int h = std::max(2, span / 2 + 1);
    int best = 0, bestCount = 0, bestLength = 0;
    for (int a = 1; a < h;) {
        int m = a;
        while (m < span && size[size_t(start + m % a)] == size[size_t(start + m)]) ++m;
        if (m > span) m = span;
        const int repeats = m / a;
        // On a tie the longer block wins: in 1 1 2 1 1 2 both block lengths 1 and 3 repeat twice,
        // and 3 is kept because it covers all six sizes.
        if (repeats >= bestCount) {
            best = a;
            bestCount = repeats;
            bestLength = m;
        }
        a = m >= 2 * a ? m : a + 1;
    }
    if (bestCount <= 1) return 0;
    if (length) *length = bestLength;
    return best;
}

void writeGroupRepeatText(int record, int start, int end, std::string *text) {
    const std::vector<int8_t> &size = threadPositions[record].pattern;
    char buf[32];
    while (start < end) {
        int m = 0;
        // The block is written by a recursive call, which ends because a block is at most half of
        // the span. So 1 1 2 1 1 2 becomes "2(2(1) 2) ".
        const int p = findGroupRepeat(record, start, end, &m);
        if (p == 0) {
            snprintf(buf, sizeof buf, "%d ", size[size_t(start)]);
            *text += buf;
            ++start;
            continue;
        }
        snprintf(buf, sizeof buf, "%d(", m / p);
        *text += buf;
        writeGroupRepeatText(record, start, start + p, text);
        if (!text->empty() && text->back() == ' ') text->pop_back();
        *text += ") ";
        // Skips whole repeats only; a partial one at the end is handled by the next round.
        start += (m / p) * p;
    }
}

void shiftDenting(int side, int n, int mirror, int withinSelection) {
    WeaveDraftState &st = weaveState;
    ThreadPositionRecord &r = threadPositions[side];
    bool complete = false;
    const int groups = sideGroups(r, side, &complete);
    if (groups < 2 || groups >= kGroupTableSize) return;
    // The call from updateDentingText with no shift and no mirror only rewrites the text, so it is
    // not marked as a change.
    if (n != 0 || mirror) markChangeOutsideUndo();
    const int count = sideCount(side);
    if (withinSelection && st.weaveEditState && complete) {
        const int start = side == 0 ? st.selectionRect[0] : st.selectionRect[1];
        const int len = side == 0 ? st.selectionRect[2] : st.selectionRect[3];
        if (len <= 0 || start < 0 || start + len > count) return;
        // Inside a selection n counts threads, and the group bits move; on the main path below n
        // counts groups, and whole sizes move.
        n = posMod(n, len);
        const std::vector<uint8_t> old = groupStates(r, count);
        for (int i = 0; i < len; ++i)
            putGroupBit(r, start + i, old[size_t(mirror ? start + len - 1 - i : start + (i + n) % len)]);
        updateDentingText(side, count);
        return;
    }
    n = posMod(n, groups);
    if (mirror && side == 1 && complete) {
        // The mirrored grouping: thread t continues its group when, read
        // backwards, thread count - t did (thread 0 always starts one).
        const std::vector<uint8_t> old = groupStates(r, count);
        // Sizes 3 2 have the bits 0 1 1 0 1; this gives 0 1 0 1 1, which is sizes 2 3.
        for (int t = 0; t < count; ++t) putGroupBit(r, t, t == 0 ? 0 : old[size_t(count - t)]);
        updateDentingText(side, count);
        return;
    }
    std::vector<int8_t> sizes(r.pattern.begin(), r.pattern.begin() + groups);
    if (mirror)
        std::reverse(sizes.begin(), sizes.end());
    else
        std::rotate(sizes.begin(), sizes.begin() + n, sizes.end());
    // The sizes must be back in the record before the text is made, because writeGroupRepeatText
    // reads them from there. Sizes 4 2 6 shifted by 1 become 2 6 4.
    std::copy(sizes.begin(), sizes.end(), r.pattern.begin());
    std::string text;
    writeGroupRepeatText(side, 0, groups, &text);
    setSideSpacing(side, text);
    if (side == 0) updateThreadSpacing(2);
    if (weaveOpsUi.windowMapped && weaveOpsUi.windowMapped(kDoubleLayoutWindow))
        exposeDoubleCB(nullptr, const_cast<char *>("2"), nullptr);
}

int largestGroupSize(int side) {
    const ThreadPositionRecord &r = threadPositions[side];
    int largest = 0;
    // The sign of an entry is ignored, so -6 counts as 6. An empty pattern gives 0.
    for (int g = 0; g < r.patternCount && g < kGroupTableSize; ++g) largest = std::max(largest, std::abs(int(r.pattern[size_t(g)])));
    return largest;
}

// ---- remapping -----------------------------------------------------------------------
void remapWeaveThreads(int E, int P, const int *columnMap, const int *rowMap, int remapThreading) {
    WeaveDraftState &st = weaveState;
    // Sizes out of range are refused with a beep before anything changes.
    if (E <= 0 || P <= 0 || E >= kThreadLimit || P >= kThreadLimit) {
        beep();
        return;
    }
    std::vector<int32_t> threading;
    // The old threading is copied because its entries are moved within the same table. The copy is
    // made before the matrices are touched, so running out of memory leaves the weave as it was.
    const bool newThreading = st.shafts < kMaxShafts && E != st.ends && columnMap && remapThreading;
    if (newThreading) {
        try {
            threading.assign(st.threading.begin(), st.threading.end());
        } catch (const std::bad_alloc &) {
            beep();
            return;
        }
    }
    remapMatrix(&st.weave, E, P, columnMap, rowMap);
    if (E == st.ends && st.shafts < kMaxShafts)
        remapMatrix(&st.liftingPlan, st.liftingPlan.width, P, nullptr, rowMap);
    if (newThreading)
        for (int i = 0; i < E; ++i)
            if (columnMap[i] >= 0 && columnMap[i] < int(threading.size()))
                st.threading[size_t(i)] = threading[size_t(columnMap[i])];
    // The counts are set only now because the tests above compare E with the old number of ends.
    st.ends = E;
    st.weave.width = E;
    // The shaft count is kept from exceeding the number of ends.
    st.shafts = std::min(st.shafts, E);
    st.picks = P;
    st.weave.height = P;
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
}

// ---- colours from a matrix ----------------------------------------------------------------
void setThreadColorsFromMatrix(int target, const BitMatrix *m, int f, int k, int leftToRight, const BitMatrix *codes) {
    // Each row of the matrix gives one thread's colour, read from the k columns starting at column
    // f, counted from 1. Colours of target 1 start at 25, those of other targets at 0.
    if (!m || !m->bits || f < 1 || k < 1 || f + k - 1 > m->width || target < 0 || target >= kPatternRecords) return;
    const int base = target == 1 ? 25 : 0;
    const int H = m->height;
    if (!resizeThreadColorSequence(target, H)) return;
    std::vector<uint8_t> &seq = patternRecords[target].sequence;
    if (seq.size() < size_t(H)) return;
    auto bit = [&](int row, int j) { return getMatrixBit(m, f - 1 + j, row); };
    if (k == 1) {
        for (int r = 0; r < H; ++r) seq[size_t(r)] = uint8_t(base + bit(r, 0));
    } else if (codes && codes->bits) {
        // The first code row that agrees with the thread's columns gives the colour number. A row
        // that matches no code keeps what the resized sequence holds.
        const int cw = std::min(codes->width, k);
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < codes->height; ++c) {
                bool same = true;
                for (int j = 0; j < cw && same; ++j) same = getMatrixBit(codes, j, c) == bit(r, j);
                if (same) {
                    seq[size_t(r)] = uint8_t(base + c);
                    break;
                }
            }
    } else {
        // One row with two or more columns set makes the whole matrix read as binary numbers;
        // otherwise the place of the single set column is the colour.
        bool binary = false, anySet = false;
        for (int r = 0; r < H && !binary; ++r) {
            int set = 0;
            for (int j = 0; j < k; ++j) set += bit(r, j);
            anySet = anySet || set > 0;
            binary = set >= 2;
        }
        // With no column set anywhere, the sequence shrinks to a single colour.
        if (!anySet) {
            resizeThreadColorSequence(target, 1);
            if (!patternRecords[target].sequence.empty())
                patternRecords[target].sequence[0] = uint8_t(leftToRight ? base : base + k - 1);
        } else if (!binary) {
            for (int r = 0; r < H; ++r) {
                int g = -1;
                for (int j = 0; j < k && g < 0; ++j)
                    if (bit(r, j)) g = j;
                // With k = 4 and the second column set, g is 1, giving base + 1 from the left or
                // base + 2 from the right. A row with nothing set takes base + 24.
                seq[size_t(r)] = uint8_t(g < 0 ? base + 24 : leftToRight ? base + g : base + k - g - 1);
            }
        } else {
            for (int r = 0; r < H; ++r) {
                int number = 0;
                // Column j is worth 2 to the power j, and columns past the 31st are left out so
                // that the number fits an int. Columns 0 and 2 give 5, which is colour 5 for most
                // targets, but 4 above the base for target 1, where numbers count from 1 and an
                // empty row becomes 24.
                for (int j = 0; j < k && j < 31; ++j) number |= bit(r, j) << j;
                if (target == 1) number = number == 0 ? 24 : number - 1;
                // Numbers beyond the 25 colours of a side fall back to its first colour.
                if (number >= 25) number = 0;
                seq[size_t(r)] = uint8_t(base + number);
            }
        }
    }
    rebuildPatternText(target);
}

void clearThreadingRange(int first, int count) {
    // The part before thread 0 is cut off, not moved: first = -2 with count = 5 clears threads 0
    // to 2.
    if (first < 0) {
        count += first;
        first = 0;
    }
    for (int e = first; e < first + count && e < kThreadLimit; ++e) weaveState.threading[size_t(e)] = kUnthreaded;
}

bool isDesignImageWeaveSized() {
    // The answer depends on the current counts, so it can change once remapWeaveThreads has set
    // new ends or picks.
    const DesignImage &im = designImage;
    return !im.pixels.empty() && im.imageType == 1 && im.width == weaveState.ends && im.height == weaveState.picks;
}
