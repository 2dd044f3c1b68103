/*
 * Compares lifting columns to decide which selvedge shafts can share a ground shaft and which need
 * one of their own. assignShafts picks one representative end per shaft, matches the first
 * selvedge weave against the lifting plan, then fills the second weave's map from the first's. The
 * comparisons read selvedge rows through selvedgePickRow, so repeats and elongation count in the
 * same way for each. Results are left in the global tables, which are reset at each call.
 */
#include "weave_editor/selvedge_shafts.h"

#include <algorithm>

#include "fabric/fabric_state.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/weave_state.h"

int selvedgeShaftEnds[kSelvedgeShaftEntries];
int selvedgeShaftMap[kSelvedgeShaftEntries];
int extraSelvedgeShafts = 0;
int selvedgeShaftEnds2[kSelvedgeShaftEntries];
int selvedgeShaftMap2[kSelvedgeShaftEntries];

namespace {

// Indices into loomWeaves. They also go to selvedgePickRow, which takes the repeat height from
// that entry.
constexpr int kFirstSelvedge = 0;
constexpr int kSecondSelvedge = 5;

bool usable(const WeaveEntry &w) { return w.matrix.bits && w.matrix.width < kSelvedgeEnds; }

// Representatives: entry i = i, then every end of the weave in order becomes
// the entry of its shaft. Threading values from files are checked.
void makeRepresentatives(int *ends, int shafts, const WeaveEntry &w, const int32_t *threading) {
    // Later ends overwrite earlier ones: threading 0, 1, 0, 1 gives representatives 2 and 3. A
    // shaft that no end uses keeps its own number, which may lie past the last column;
    // selvedgeColumnOk catches that in the comparisons.
    for (int i = 0; i < shafts && i < kSelvedgeShaftEntries; ++i) ends[i] = i;
    for (int j = 0; j < w.matrix.width && j < kSelvedgeEnds; ++j) {
        const int32_t s = threading[j];
        if (s >= 0 && s < kSelvedgeShaftEntries) ends[s] = j;
    }
}

bool selvedgeColumnOk(const BitMatrix &m, int column) { return column >= 0 && column < m.width; }

}  // namespace

// Maps a fabric pick to a row of the loom weave, repeating by its height: pick 6 with height 4
// gives row 2. With elongation the thread's group is used instead of the pick, so all picks of a
// group read one row. An invalid weave number or an empty matrix gives 0, so the caller must check
// the matrix itself.
int selvedgePickRow(int pick, int loomWeave) {
    if (loomWeave < 0 || loomWeave >= kLoomWeaveCount) return 0;
    const int height = loomWeaves[loomWeave].matrix.height;
    if (height <= 0) return 0;
    int p = pick;
    if (loomLayout.elongateSelvedge) {
        p = threadPositions[1].groupOf(pick);
        if (p < 0) p = 0;
    }
    return p % height;
}

bool groundShaftMatchesSelvedge(int g, int e) {
    const BitMatrix &plan = weaveState.liftingPlan;
    const BitMatrix &sel = loomWeaves[kFirstSelvedge].matrix;
    if (!plan.bits || !sel.bits || g < 0 || g >= plan.width || plan.height <= 0 || !selvedgeColumnOk(sel, e))
        return false;
    const int n = std::max(plan.height, sel.height);
    for (int i = 0; i < n; ++i)
        if (getMatrixBit(&plan, g, i % plan.height) != getMatrixBit(&sel, e, selvedgePickRow(i, kFirstSelvedge)))
            return false;
    return true;
}

// wa and wb must be the loom weave numbers of a and b, because each row is wrapped at the height
// stored there and not at that of the matrix passed in.
bool equalSelvedgeColumns(const BitMatrix *a, int ca, int wa, const BitMatrix *b, int cb, int wb) {
    if (!a || !b || !a->bits || !b->bits || !selvedgeColumnOk(*a, ca) || !selvedgeColumnOk(*b, cb)) return false;
    const int n = std::max(a->height, b->height);
    for (int i = 0; i < n; ++i)
        if (getMatrixBit(a, ca, selvedgePickRow(i, wa)) != getMatrixBit(b, cb, selvedgePickRow(i, wb)))
            return false;
    return true;
}

void assignShafts() {
    WeaveDraftState &st = weaveState;
    extraSelvedgeShafts = 0;
    // Kept because st.shafts is put back to it after matching. The matching uses the count read
    // after markUnthreadedRuns, so a change made by that call does not outlast the assignment.
    const int groundShafts = st.shafts;
    const WeaveEntry &first = loomWeaves[kFirstSelvedge];
    // The maps are the identity first: without a first selvedge weave they
    // stay so, not what an earlier assignment left in them.
    for (int i = 0; i < kSelvedgeShaftEntries; ++i)
        selvedgeShaftEnds[i] = selvedgeShaftMap[i] = selvedgeShaftEnds2[i] = selvedgeShaftMap2[i] = i;
    if (!usable(first)) return;
    const int n = first.shafts;
    if (!(st.shafts < kMaxShafts && st.dobbyWeave) || n >= kMaxShafts || n < 0) return;
    // Starting point without sharing: the map is still the identity, so shaft j is extra shaft j
    // and all n are extra.
    extraSelvedgeShafts = n;
    makeRepresentatives(selvedgeShaftEnds, n, first, selvedgeThreading[0]);
    markUnthreadedRuns(1);
    const int S = st.shafts;
    if (fabricProperties.selvedgeShaftFromGround) {
        const bool fromLast = fabricProperties.groundSelvedgeShaftPos != 0;
        // First try to lay the whole weave on consecutive ground shafts from one edge. With 8
        // ground shafts and fromLast, selvedge shafts 0 and 1 are tested against 7 and 6. One
        // mismatch drops the attempt.
        bool allAtOnce = n <= S;
        for (int j = 0; j < n && allAtOnce; ++j)
            allAtOnce = groundShaftMatchesSelvedge(fromLast ? S - 1 - j : j, selvedgeShaftEnds[j]);
        if (allAtOnce) {
            // The complement makes every ground shaft negative, so ground shaft 0 is stored as -1
            // and cannot be confused with extra shaft 0.
            for (int j = 0; j < n; ++j) selvedgeShaftMap[j] = ~(fromLast ? S - 1 - j : j);
            extraSelvedgeShafts = 0;
        } else {
            int extra = 0;
            for (int j = 0; j < n; ++j) {
                int match = -1;
                if (fromLast) {
                    for (int g = S - 1; g >= 1 && match < 0; --g)
                        if (groundShaftMatchesSelvedge(g, selvedgeShaftEnds[j])) match = g;
                } else {
                    for (int g = 0; g < S && match < 0; ++g)
                        if (groundShaftMatchesSelvedge(g, selvedgeShaftEnds[j])) match = g;
                }
                if (match >= 0) {
                    selvedgeShaftMap[j] = ~match;
                } else {
                    // Unmatched shafts are numbered without gaps. If shaft 1 of three matches
                    // ground shaft 4, the map becomes 0, ~4, 1 and two extras remain. As extra
                    // never exceeds j, the write to selvedgeShaftEnds cannot destroy a
                    // representative still to be read.
                    selvedgeShaftMap[j] = extra;
                    selvedgeShaftEnds[extra] = selvedgeShaftEnds[j];
                    ++extra;
                }
            }
            extraSelvedgeShafts = extra;
        }
    }
    // Restored before the second weave is looked at, so the early returns below leave the ground
    // count intact.
    st.shafts = groundShafts;

    const WeaveEntry &second = loomWeaves[kSecondSelvedge];
    const int m = second.shafts;
    if (!usable(second) || m >= kMaxShafts || m < 0) return;
    makeRepresentatives(selvedgeShaftEnds2, m, second, selvedgeThreading[1]);
    // Both selvedge weaves must have the same width for the second to take entries from the first;
    // otherwise its map stays the identity.
    if (second.matrix.width != first.matrix.width || first.matrix.width >= kMaxShafts || m <= 0) return;
    for (int j = 0; j < m; ++j)
        for (int k = 0; k < n; ++k)
            if (equalSelvedgeColumns(&first.matrix, selvedgeShaftEnds[k], kFirstSelvedge, &second.matrix,
                                     selvedgeShaftEnds2[j], kSecondSelvedge))
                selvedgeShaftMap2[j] = selvedgeShaftMap[k];
}
