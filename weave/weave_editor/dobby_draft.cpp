/*
 * Keeps three tables in agreement: the weave (a bit per end and pick), the lifting plan (a bit per
 * shaft and pick) and the threading, which names a shaft for an end. A draft is consistent when an
 * end's weave column equals the plan column of its shaft, and most functions here test, produce or
 * preserve that equality. Derivation gives equal weave columns one shaft number and reports an end
 * that stands for each shaft. Splitting, merging and swapping shafts renumber the plan and the
 * threading together so that the weave stays the same. Nearly everything works in place on the
 * shared weaveState, and the flags of unthreaded runs must have been marked before a check can
 * skip those ends.
 */
#include "weave_editor/dobby_draft.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fabric/fabric_state.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

int minShafts = 2;
int shaftsWanted = 2;
// One bit per warp thread, lowest bit first, whereas the matrices hold their leftmost column in
// the highest bit. markUnthreadedRuns rebuilds it.
std::vector<uint8_t> unthreadedEndFlags;
int hasUnthreadedRuns = 0;

namespace {

// When off, derivation and checking use the column walk whatever the size of the weave.
bool g_fastPaths = true;
// Below this many cells the plain column walk is as quick as transposing.
constexpr int64_t kFastPathCells = 1 << 16;
constexpr int64_t kMaxDerivationCells = 1073610756;  // 32766 x 32766

int columnBit(const BitMatrix *m, int x, int y) { return getMatrixBit(m, x, y); }

// Shifting each byte left by the column's place in it brings the wanted bit to 0x80, so one XOR
// and mask compares a row. Column 10 lies in byte 1 and is shifted by 2. Nothing is range checked
// here: both matrices must have at least `rows` rows and contain the given column.
bool columnsEqual(const BitMatrix *A, int a, const BitMatrix *B, int b, int rows) {
    const int sa = a & 7, sb = b & 7;
    const size_t ba = size_t(a) >> 3, bb = size_t(b) >> 3;
    for (int y = 0; y < rows; ++y)
        if (((A->row(y)[ba] << sa) ^ (B->row(y)[bb] << sb)) & 0x80) return false;
    return true;
}

void copyColumn(const BitMatrix *src, int a, BitMatrix *dst, int b, int rows) {
    for (int y = 0; y < rows; ++y) setMatrixBit(dst, b, y, columnBit(src, a, y));
}

// The first `bits` bits of two packed rows are equal.
bool prefixEqual(const uint8_t *a, const uint8_t *b, int bits) {
    const size_t whole = size_t(bits) / 8;
    if (std::memcmp(a, b, whole) != 0) return false;
    // For 13 bits one whole byte is compared and rest is 5; 0xff00 >> 5 leaves 0xf8 in the low
    // byte, the top five bits of the next one. With no rest, the byte after the whole ones is not
    // read.
    const int rest = bits & 7;
    return rest == 0 || ((a[whole] ^ b[whole]) & uint8_t(0xff00 >> rest)) == 0;
}

bool haveWeave() { return weaveState.weave.bits != nullptr; }
bool havePlan() { return weaveState.liftingPlan.bits != nullptr; }

// Rows of the current weave that the primitives walk.
int weaveRows() { return std::min(weaveState.picks, weaveState.weave.height); }
// Can be smaller than weaveRows when the plan is shorter than the weave, so copies between the two
// take the smaller count.
int planRows() { return std::min(weaveState.picks, weaveState.liftingPlan.height); }

bool endIndexOk(int e) { return e >= 0 && e < weaveState.weave.width; }
// Tests against the width of the plan matrix, not against weaveState.shafts.
bool shaftIndexOk(int s) { return s >= 0 && s < weaveState.liftingPlan.width; }

// Equal rows give equal hashes, but different rows may collide, so a hit still has to be confirmed
// byte by byte. The words are loaded with memcpy because a row need not be aligned to eight bytes.
uint64_t hashRow(const uint8_t *p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdULL;
        h ^= h >> 29;
    }
    for (; i < n; ++i) {
        h = (h ^ p[i]) * 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 29;
    }
    return h;
}

// Copies column a into column b of a matrix, and the threading with it.
void copyEndIn(BitMatrix *weave, int a, int b, int rows) {
    if (a == b) return;
    copyColumn(weave, a, weave, b, rows);
    // The entry goes into weaveState.threading even when the matrix passed in is another one.
    if (a < kThreadLimit && b < kThreadLimit) weaveState.threading[size_t(b)] = weaveState.threading[size_t(a)];
}

// The visiting order of the ends for a derivation kind.
std::vector<int> visitOrder(int kind, int endCount, bool &plainOrder) {
    // The order matters because derivation numbers shafts by first encounter: the first end
    // visited gets shaft 0.
    std::vector<int> order;
    order.reserve(size_t(endCount) + 1);
    plainOrder = false;
    const ThreadPositionRecord &warp = threadPositions[0];
    if (kind == 7) {
        for (int e = endCount - 1; e >= 0; --e) order.push_back(e);
        return order;
    }
    // Ends are taken by their position in the group, 0 to 15, and in rising order within a
    // position. Ends with another position follow at the end, so that each end is visited once.
    if (kind == 8) {
        std::vector<uint8_t> taken(size_t(endCount), 0);
        for (int pos = 0; pos < 16; ++pos)
            for (int e = 0; e < endCount; ++e)
                if (warp.positionInGroup(e) == pos) {
                    order.push_back(e);
                    taken[size_t(e)] = 1;
                }
        for (int e = 0; e < endCount; ++e)
            if (!taken[size_t(e)]) order.push_back(e);
        return order;
    }
    // With a layer sequence the ends are gathered layer by layer. For the sequence 0, 1 and four
    // ends the order is 0, 2, 1, 3, which gives the layers separate runs of new shafts.
    int length = 0;
    const uint8_t *layers = getDoubleLayoutSequence(0, &length, 0);
    if (layers && length > 1) {
        int highest = 0;
        for (int i = 0; i < length; ++i) highest = std::max<int>(highest, layers[i]);
        for (int layer = 0; layer <= highest; ++layer)
            for (int e = 0; e < endCount; ++e)
                if (layers[e % length] == layer) order.push_back(e);
        return order;
    }
    for (int e = 0; e < endCount; ++e) order.push_back(e);
    // Tells the caller that order[k] is k, which the octet shortcut in deriveThreading depends on.
    plainOrder = true;
    return order;
}

}  // namespace

void setDraftFastPaths(bool on) { g_fastPaths = on; }

// An end outside the flag table counts as not flagged, so the call also works before any marking.
bool isEndFlaggedUnthreaded(int end) {
    return end >= 0 && size_t(end >> 3) < unthreadedEndFlags.size() &&
           (unthreadedEndFlags[size_t(end >> 3)] >> (end & 7) & 1);
}

// ---- Primitives ---------------------------------------------------------

bool endMatchesShaft(int shaft, int end) {
    if (!haveWeave() || !havePlan() || !endIndexOk(end) || !shaftIndexOk(shaft)) return false;
    const int rows = weaveRows();
    // columnsEqual would read past the plan here, so a plan with fewer rows than the weave is
    // reported as a mismatch.
    if (weaveState.liftingPlan.height < rows) return false;
    return columnsEqual(&weaveState.liftingPlan, shaft, &weaveState.weave, end, rows);
}

// The same index twice is equal even when it is out of range; the bounds are tested after that.
// Rows are compared over the whole plan width.
bool equalLiftRows(int a, int b) {
    if (a == b) return true;
    const BitMatrix &p = weaveState.liftingPlan;
    if (!p.bits || a < 0 || b < 0 || a >= p.height || b >= p.height) return false;
    for (int x = 0; x < p.width; ++x)
        if (getMatrixBit(&p, x, a) != getMatrixBit(&p, x, b)) return false;
    return true;
}

bool equalShafts(int a, int b) {
    if (a == b) return true;
    if (!havePlan() || !shaftIndexOk(a) || !shaftIndexOk(b)) return false;
    return columnsEqual(&weaveState.liftingPlan, a, &weaveState.liftingPlan, b, planRows());
}

bool equalEnds(int a, int b) {
    if (!haveWeave() || !endIndexOk(a) || !endIndexOk(b)) return false;
    return columnsEqual(&weaveState.weave, a, &weaveState.weave, b, weaveRows());
}

// Bits beyond the ends in use are ignored: whole bytes go through memcmp, and the last one to
// seven ends are compared singly because their byte may hold columns that are not in use.
bool equalPicks(int a, int b) {
    const BitMatrix &w = weaveState.weave;
    if (!w.bits || a < 0 || b < 0 || a >= w.height || b >= w.height) return false;
    const int ends = std::min(weaveState.ends, w.width);
    const size_t whole = size_t(ends) / 8;
    if (std::memcmp(w.row(a), w.row(b), whole) != 0) return false;
    for (int x = int(whole) * 8; x < ends; ++x)
        if (getRowBit(w.row(a), x) != getRowBit(w.row(b), x)) return false;
    return true;
}

void copyEndToShaft(int end, int shaft) {
    if (!haveWeave() || !havePlan() || !endIndexOk(end) || !shaftIndexOk(shaft)) return;
    copyColumn(&weaveState.weave, end, &weaveState.liftingPlan, shaft, std::min(weaveRows(), planRows()));
}

// The reverse of copyEndToShaft: the shaft's lifts are written into the end's weave column. The
// threading entry is left as it is.
void threadEndOnShaft(int shaft, int end) {
    if (!haveWeave() || !havePlan() || !endIndexOk(end) || !shaftIndexOk(shaft)) return;
    copyColumn(&weaveState.liftingPlan, shaft, &weaveState.weave, end, std::min(weaveRows(), planRows()));
}

// Takes the threading entry along with the column, so end b stays consistent if end a was.
void copyEnd(int a, int b) {
    if (!haveWeave() || !endIndexOk(a) || !endIndexOk(b)) return;
    copyEndIn(&weaveState.weave, a, b, weaveRows());
}

void copyShaft(int a, int b) {
    if (!havePlan() || !shaftIndexOk(a) || !shaftIndexOk(b)) return;
    copyColumn(&weaveState.liftingPlan, a, &weaveState.liftingPlan, b, planRows());
}

// Exchanges the two plan columns and then the two numbers in the threading, so each end keeps its
// lifts and the weave needs no change.
void swapShafts(int a, int b) {
    if (!havePlan() || !shaftIndexOk(a) || !shaftIndexOk(b) || a == b) return;
    BitMatrix &p = weaveState.liftingPlan;
    for (int y = 0; y < planRows(); ++y) {
        const int va = getMatrixBit(&p, a, y);
        setMatrixBit(&p, a, y, getMatrixBit(&p, b, y));
        setMatrixBit(&p, b, y, va);
    }
    const int ends = std::min(weaveState.ends, kThreadLimit);
    for (int e = 0; e < ends; ++e) {
        int32_t &t = weaveState.threading[size_t(e)];
        // The second test must be an else: two separate tests would turn a into b and straight
        // back into a.
        if (t == a)
            t = b;
        else if (t == b)
            t = a;
    }
}

bool equalMatrices(const BitMatrix *a, const BitMatrix *b) {
    if (!a || !b || !a->bits || !b->bits) return false;
    if (a->width != b->width || a->height != b->height) return false;
    const size_t whole = size_t(a->width) / 8;
    for (int y = 0; y < a->height; ++y) {
        if (std::memcmp(a->row(y), b->row(y), whole) != 0) return false;
        for (int x = int(whole) * 8; x < a->width; ++x)
            if (getRowBit(a->row(y), x) != getRowBit(b->row(y), x)) return false;
    }
    return true;
}

// Tells whether columns x to x + 7 equal the eight before them, with one byte comparison per row.
// It holds only for x on a byte boundary with a full octet on both sides: x = 16 compares byte 2
// with byte 1 and needs a width of at least 24.
bool byteColumnRepeats(const BitMatrix *m, int x) {
    if (!m || !m->bits || (x & 7) || x < 8 || int64_t(x) + 8 > m->width) return false;
    const size_t b = size_t(x) / 8;
    for (int y = 0; y < m->height; ++y)
        if (m->row(y)[b] != m->row(y)[b - 1]) return false;
    return true;
}

bool threadingOctetRepeats(const int32_t *threading, int i) {
    if (!threading || (i & 7) || i < 8 || i + 8 > kThreadLimit) return false;
    for (int k = 0; k < 8; ++k) {
        const int32_t v = threading[i + k];
        // An octet with an unthreaded entry does not count as a repeat, so its ends are tested one
        // by one.
        if (v != threading[i - 8 + k] || v >= kUnthreaded) return false;
    }
    return true;
}

// ---- Derivation ---------------------------------------------------------

int deriveThreading(BitMatrix *weave, int *representatives, int32_t *threadingOut, int kind) {
    if (!weave || !weave->bits) return 0;
    // The current weave may be stored wider than the ends in use, so its count comes from the
    // state. This count is also what is returned when derivation gives up, so a result equal to it
    // can mean either failure or one shaft per end.
    const int endCount = weave == &weaveState.weave ? weaveState.ends : weave->width;
    if (weave->cells() > kMaxDerivationCells) return endCount;
    int localReps[kMaxShafts];
    int *reps = representatives ? representatives : localReps;
    // A caller's representatives array must have room for kMaxShafts entries, as all of them are
    // written whatever the number of shafts found.
    std::fill(reps, reps + kMaxShafts, 0);
    const int W = std::clamp(std::min(endCount, weave->width), 0, kThreadLimit - 1);

    // Without a dobby weave nothing is grouped: end i goes on shaft i.
    if (!weaveState.dobbyWeave) {
        if (threadingOut)
            for (int i = 0; i < std::min(endCount, kThreadLimit); ++i) threadingOut[i] = i;
        for (int i = 0; i < kMaxShafts; ++i) reps[i] = i;
        return endCount;
    }

    const int rows = weave->height;
    std::vector<int> order;
    std::vector<int32_t> result;
    std::vector<int> negativeEnds;
    int firstPositive = -1;
    bool plainOrder = false;
    try {
        order.reserve(size_t(std::max(endCount, weave->width)) + 1);
        result.assign(size_t(W), kUnthreaded);
        if (kind == 9) {
            WeaveDraftState &st = weaveState;
            // A draft that is still consistent keeps its shaft numbers; only the representatives
            // and the shaft count are renewed. The flags are marked after the check, since marking
            // may itself change the shaft count that the check reads.
            if (st.shafts < kMaxShafts && checkDraftConsistency(0)) {
                markUnthreadedRuns(1);
                int highest = -1;
                for (int e = 0; e < W; ++e) {
                    if (isEndFlaggedUnthreaded(e)) {
                        if (threadingOut) threadingOut[e] = kUnthreaded;
                        continue;
                    }
                    const int32_t t = st.threading[size_t(e)];
                    if (threadingOut) threadingOut[e] = t;
                    if (t >= 0 && t < kMaxShafts) {
                        // Later ends overwrite earlier ones, so the last end on a shaft represents
                        // it, while the search further down keeps the first. Either serves,
                        // because ends on one shaft have equal columns in a consistent draft.
                        reps[t] = e;
                        highest = std::max(highest, int(t));
                    }
                }
                // Numbers that no end uses below the highest one stay counted, and the result is
                // at least 2: with shaft 0 alone in use, highest + 1 is 1 and the count becomes 2.
                const int count = std::max(highest + 1, 2);
                st.shafts = count;
                st.liftingPlan.width = std::min(count, st.liftingPlan.capWidth);
                return count;
            }
            const ThreadPositionRecord &warp = threadPositions[0];
            for (int e = 0; e < W; ++e) {
                if (warp.sizeOfThreadGroup(e) > 0) {
                    if (firstPositive < 0) firstPositive = e;
                    order.push_back(e);
                } else if (warp.sizeOfThreadGroup(e) < 0) {
                    negativeEnds.push_back(e);
                }
            }
            // The order is padded with the first end of a positive group; visiting it again finds
            // its shaft and changes nothing. The ends of negative groups get that end's column,
            // which alters the weave passed in. Ends of size 0 are in neither list and stay
            // unassigned.
            if (firstPositive >= 0) {
                while (int(order.size()) < W) order.push_back(firstPositive);
                for (int e : negativeEnds) copyEndIn(weave, firstPositive, e, rows);
            }
        } else {
            order = visitOrder(kind, W, plainOrder);
        }
    } catch (const std::bad_alloc &) {
        return endCount;
    }
    // Copying from the octet before is valid only when those ends have already been assigned,
    // which the plain order ensures.
    const bool shortcut = kind == 0 && plainOrder;

    int count = 0;
    bool tooMany = false;
    BitMatrix columns;  // the weave transposed: row e is column e
    // In the transposed matrix a column is a run of bytes, so it can be hashed and compared with
    // memcmp. If transposing fails, the column walk below does the work.
    const bool fast = g_fastPaths && weave->cells() >= kFastPathCells && transposeInto(weave, &columns);
    if (fast) {
        const size_t n = size_t(rows + 7) / 8;
        uint64_t shaftHash[kMaxShafts];
        for (size_t k = 0; k < order.size() && !tooMany; ++k) {
            const int e = order[k];
            const uint8_t *col = columns.row(e);
            const uint64_t h = hashRow(col, n);
            int found = -1;
            for (int s = 0; s < count; ++s)
                if (shaftHash[s] == h && std::memcmp(columns.row(reps[s]), col, n) == 0) {
                    found = s;
                    break;
                }
            if (found < 0) {
                found = count;
                reps[count] = e;
                shaftHash[count] = h;
                // Reaching kMaxShafts ends the search, so a successful result has at most
                // kMaxShafts - 1 shafts and reps and shaftHash are not overrun.
                if (++count >= kMaxShafts) tooMany = true;
            }
            result[size_t(e)] = found;
        }
    } else {
        for (size_t k = 0; k < order.size() && !tooMany; ++k) {
            int e = order[k];
            if (shortcut) {
                // An octet equal to the one before takes over its shafts without a search. In a
                // weave of 64 ends repeating every 8, ends 0 to 7 are searched; at end 8 this loop
                // then runs e up to 64. The loop counter moves along with e because order[k] is k
                // here.
                while (e + 8 <= W && byteColumnRepeats(weave, e)) {
                    for (int j = 0; j < 8; ++j) result[size_t(e + j)] = result[size_t(e - 8 + j)];
                    e += 8;
                    k += 8;
                }
                // The jump can land exactly on W, where no end is left to search.
                if (e >= W) break;
            }
            int found = -1;
            for (int s = 0; s < count; ++s)
                if (columnsEqual(weave, reps[s], weave, e, rows)) {
                    found = s;
                    break;
                }
            if (found < 0) {
                found = count;
                reps[count] = e;
                if (++count >= kMaxShafts) tooMany = true;
            }
            result[size_t(e)] = found;
        }
    }
    // The representatives are already partly overwritten at this point, but threadingOut has not
    // been touched.
    if (tooMany) return endCount;
    if (threadingOut) {
        // For kind 9, ends that were not visited keep whatever entry the caller's array held.
        for (int e = 0; e < W; ++e)
            if (result[size_t(e)] != kUnthreaded || kind != 9) threadingOut[e] = result[size_t(e)];
        // Ends of minus-signed groups carry the first end's column: they
        // take its new shaft as well.
        if (firstPositive >= 0)
            for (int e : negativeEnds) threadingOut[e] = result[size_t(firstPositive)];
    }
    return count;
}

// ---- Consistency --------------------------------------------------------

bool draftMatchesWeave(bool skipFlagged) {
    WeaveDraftState &st = weaveState;
    bool consistent = st.shafts < kMaxShafts && haveWeave() && havePlan();
    if (consistent) {
        const int W = std::min(std::min(st.ends, st.weave.width), kThreadLimit);
        const int rows = weaveRows();
        // Both comparisons below read `rows` rows of the plan without checking its height again.
        if (st.liftingPlan.height < rows) consistent = false;
        BitMatrix weaveColumns, planColumns;
        const bool fast = consistent && g_fastPaths && st.weave.cells() >= kFastPathCells &&
                          transposeInto(&st.weave, &weaveColumns) &&
                          transposeInto(&st.liftingPlan, &planColumns);
        const int32_t *thr = st.threading.data();
        for (int i = 0; i < W && consistent; ++i) {
            if (skipFlagged && isEndFlaggedUnthreaded(i)) continue;
            if (thr[i] >= st.shafts || thr[i] < 0) {
                consistent = false;
                break;
            }
            // Whole octets equal to the tested octet before them match too.
            if (!fast && threadingOctetRepeats(thr, i)) {
                // The octet before can vouch for this one only if all its ends were really
                // compared. A flagged end in it was skipped, so a mismatch there could be passed
                // on unseen.
                bool firstTested = true;
                if (skipFlagged)
                    for (int k = i - 8; k < i; ++k)
                        if (isEndFlaggedUnthreaded(k)) firstTested = false;
                if (firstTested) {
                    while (i + 8 <= W && byteColumnRepeats(&st.weave, i) && threadingOctetRepeats(thr, i)) i += 8;
                    if (i >= W) break;
                    // After the jump i is a new end that has passed neither the flag test nor the
                    // range test, so both are repeated before its shaft is used as an index.
                    if (skipFlagged && isEndFlaggedUnthreaded(i)) continue;
                    if (thr[i] >= st.shafts || thr[i] < 0) {
                        consistent = false;
                        break;
                    }
                }
            }
            if (fast) {
                // The shaft count may exceed the stored plan width, so the row index is tested
                // before the transposed plan is read.
                if (thr[i] >= st.liftingPlan.width ||
                    !prefixEqual(planColumns.row(thr[i]), weaveColumns.row(i), rows))
                    consistent = false;
            } else if (!endMatchesShaft(thr[i], i)) {
                consistent = false;
            }
        }
    }
    return consistent;
}

// Modes 0 and -1 only answer: 1 for a consistent draft, 0 otherwise, with flagged ends left out if
// there are unthreaded runs. Mode -1 first clears the threading and answers 0 when the settings
// ask for that or the weave is not a dobby weave. Other modes test all ends, and on a mismatch
// call checkWeaveCB and return 1 whatever that did.
int checkDraftConsistency(int mode) {
    WeaveDraftState &st = weaveState;
    if (mode == -1 && (weaveSettings.clearDraftingOnCopy || !st.dobbyWeave)) {
        clearThreadingRange(0, st.ends);
        return 0;
    }
    if (draftMatchesWeave((mode == 0 || mode == -1) && hasUnthreadedRuns)) return 1;
    if (mode == 0 || mode == -1) return 0;
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    return 1;
}

// ---- Splitting and merging shafts ----------------------------------------

int addOrRemoveShaft(int s, int add) {
    WeaveDraftState &st = weaveState;
    // Everything below relies on a consistent draft, since only then does renumbering leave the
    // weave unchanged. Adding must stay below kMaxShafts and removing must leave at least two
    // shafts.
    if (!checkDraftConsistency(0) || st.shafts >= kMaxShafts || (add && st.shafts + 1 >= kMaxShafts) ||
        (!add && st.shafts <= 2) || s < 0 || s >= st.shafts)
        return 0;
    const int E = std::min(st.ends, st.weave.width);
    int onShaft = 0;
    for (int e = 0; e < E; ++e)
        if (st.threading[size_t(e)] == s) ++onShaft;
    if (onShaft == 0) return 0;
    std::vector<int> identical;
    // The list includes s itself, so fewer than two entries means no other shaft lifts the same
    // way. Removing s would then leave its ends without a matching column.
    if (!add) {
        for (int k = 0; k < st.shafts; ++k)
            if (equalShafts(k, s)) identical.push_back(k);
        if (identical.size() < 2) return 0;
    }
    // Taken after the tests for refusal and before the first change to the weave, plan or
    // threading.
    saveUndoSnapshot();
    const int picks = st.picks;
    int carrier = s;
    if (add) {
        // A single end cannot be shared between two shafts. The weave is therefore repeated once
        // in width, threading included, which gives the shaft a second end.
        if (onShaft == 1) {
            if (2 * int64_t(E) >= kThreadLimit) return 0;
            BitMatrix wide;
            if (!allocMatrix(&wide, 2 * E, st.weave.height)) return 0;
            for (int y = 0; y < st.weave.height; ++y)
                for (int x = 0; x < E; ++x)
                    if (getMatrixBit(&st.weave, x, y)) {
                        setMatrixBit(&wide, x, y, 1);
                        setMatrixBit(&wide, x + E, y, 1);
                    }
            swapMatrices(&st.weave, &wide);
            std::copy_n(st.threading.begin(), E, st.threading.begin() + E);
            st.ends = 2 * E;
        }
        BitMatrix plan;
        if (!allocMatrix(&plan, st.shafts + 1, picks)) return 0;
        for (int y = 0; y < std::min(st.liftingPlan.height, picks); ++y)
            for (int k = 0; k <= st.shafts; ++k) {
                // Column s is duplicated and the later ones move up: splitting shaft 1 of four
                // fills the new plan from old columns 0, 1, 1, 2, 3.
                const int from = k <= s ? k : k - 1;
                if (from < st.liftingPlan.width) setMatrixBit(&plan, k, y, getMatrixBit(&st.liftingPlan, from, y));
            }
        swapMatrices(&st.liftingPlan, &plan);
        for (int e = 0; e < st.ends; ++e) {
            int32_t &t = st.threading[size_t(e)];
            // Follows the shifted plan columns. Unthreaded entries are excluded, since their value
            // is a marker and not a shaft number.
            if (t > s && t < kUnthreaded) ++t;
        }
        st.shafts += 1;
    } else {
        int target = identical[0] != s ? identical[0] : identical[1];
        // The target is stored as its number after the removal. With s = 1 and its twin at 3, the
        // twin becomes shaft 2.
        if (target > s) --target;
        BitMatrix &p = st.liftingPlan;
        // Columns move left in rising order, so each one is read before it is overwritten.
        for (int y = 0; y < p.height; ++y)
            for (int k = s; k + 1 < st.shafts; ++k) setMatrixBit(&p, k, y, getMatrixBit(&p, k + 1, y));
        st.shafts -= 1;
        p.width = std::min(st.shafts, p.width);
        for (int e = 0; e < st.ends; ++e) {
            int32_t &t = st.threading[size_t(e)];
            // The target already has its new number, so ends of the removed shaft must not also be
            // decremented; hence the else.
            if (t == s)
                t = target;
            else if (t > s && t < kUnthreaded)
                --t;
        }
        carrier = target;
    }
    // Deal the ends of the group of identical shafts round-robin.
    std::vector<int> group;
    // Collected anew because the numbers have changed. The carrier belongs to its own group, so
    // the group is not empty and the modulo below is valid.
    for (int k = 0; k < st.shafts; ++k)
        if (equalShafts(k, carrier)) group.push_back(k);
    std::vector<uint8_t> inGroup(size_t(kMaxShafts), 0);
    for (int k : group) inGroup[size_t(k)] = 1;
    size_t counter = 0;
    for (int e = 0; e < st.ends; ++e) {
        int32_t &t = st.threading[size_t(e)];
        // With the group 1, 2 the ends on either shaft get 1, 2, 1, 2 in turn. The weave stays as
        // it is because the lifts of these shafts are equal.
        if (t >= 0 && t < kMaxShafts && inGroup[size_t(t)]) t = group[counter++ % group.size()];
    }
    if (!add) {
        const int n = st.ends;
        // Can take back the doubling made when a shaft was added: if both halves of the threading
        // agree after the merge, the first half is kept. The matrix keeps its stored width, and
        // only the number of ends in use drops.
        if (n > 2 && n % 2 == 0 &&
            std::equal(st.threading.begin(), st.threading.begin() + n / 2, st.threading.begin() + n / 2))
            st.ends = n / 2;
    }
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
    return 1;
}

// ---- Unthreaded runs ----------------------------------------------------

void markUnthreadedRuns(int mode) {
    const int total = std::max(0, fabricProperties.totalWarpThreads);
    // The extra byte covers a remainder of threads and keeps the table from being empty when there
    // are no threads.
    unthreadedEndFlags.assign(size_t(total) / 8 + 1, 0);
    hasUnthreadedRuns = 0;
    // Any other mode just clears the flags and leaves the shaft count alone.
    if (mode != 1) return;
    const ThreadPositionRecord &warp = threadPositions[0];
    const int width = weaveState.weave.width;
    int maxShaft = -1;
    // Warp threads run over the whole fabric, so they are folded onto the weave by its width
    // before the threading is read; unthreaded entries do not count.
    auto countShaft = [&](int t) {
        if (width <= 0) return;
        const int32_t s = weaveState.threading[size_t(t % width)];
        if (s >= 0 && s < kUnthreaded) maxShaft = std::max(maxShaft, int(s));
    };
    int t = 0;
    while (t < total) {
        if (warp.sizeOfThreadGroup(t) >= 0) {
            countShaft(t++);
            continue;
        }
        int end = t;
        while (end < total && warp.sizeOfThreadGroup(end) < 0) ++end;
        // Only runs of more than ten threads in negative groups are flagged: a run of 10 still
        // counts towards the shafts, a run of 11 does not.
        if (end - t > 10) {
            for (int k = t; k < end; ++k) unthreadedEndFlags[size_t(k >> 3)] |= uint8_t(1u << (k & 7));
            hasUnthreadedRuns = 1;
        } else {
            for (int k = t; k < end; ++k) countShaft(k);
        }
        t = end;
    }
    // Shafts above the highest one used outside the flagged runs are dropped from the count.
    // Without such runs the count is left untouched.
    if (hasUnthreadedRuns) weaveState.shafts = maxShaft + 1;
}

// ---- Widening to the denting repeat ----------------------------------------

void extendWeaveToDenting() {
    WeaveDraftState &st = weaveState;
    const int E = st.ends;
    // The weave is repeated until it also fits the denting: 8 ends against a denting repeat of 12
    // give 24.
    int target = lcmCapped(E, threadPositions[0].repeatLength(), kThreadLimit);
    // A warp narrower than the common repeat cuts it off, so the last copy of the weave may be
    // incomplete.
    target = std::min(target, fabricProperties.totalWarpThreads);
    // Nothing changes if the weave already spans the target or the result would not fit the
    // threading.
    if (target <= E || target >= kThreadLimit || !st.weave.bits || E > st.weave.width) return;
    BitMatrix wide;
    if (!allocMatrix(&wide, target, st.picks)) {
        beep();
        return;
    }
    const int rows = std::min(st.picks, st.weave.height);
    for (int y = 0; y < rows; ++y) {
        const uint8_t *s = st.weave.row(y);
        uint8_t *d = wide.row(y);
        // Only set bits are written, so the new rows have to start out as zeros.
        for (int j = 0; j < target; ++j)
            if (getRowBit(s, j % E)) d[j >> 3] |= uint8_t(0x80 >> (j & 7));
    }
    swapMatrices(&st.weave, &wide);
    // Reads only the first E entries, which are not overwritten, and so repeats the threading in
    // step with the weave columns.
    for (int e = E; e < target; ++e) st.threading[size_t(e)] = st.threading[size_t(e % E)];
    st.ends = target;
}
