/*
 * Runs the draft commands of the weave editor, which rebuild, spread, sort or check the threading
 * and lifting plan held in weaveState. checkWeaveCB reads the code, refreshes minShafts and the
 * range of wanted shafts, and passes control to one helper. The helpers that change the draft take
 * an undo snapshot first, code 10 excepted, then write threading values and use copyEndToShaft to
 * fill the plan columns to match. A refused command rings the bell; a completed one, apart from
 * marking similar shafts, ends in a title update and weaveChanged.
 */
#include "weave_editor/draft_commands.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "fabric/fabric_state.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

int shaftHighlight[2] = {-1, -1};

void clearShaftHighlight() { shaftHighlight[0] = shaftHighlight[1] = -1; }

void drawShaftHighlight() {
    if (!weaveState.draftVisible || shaftHighlight[0] < 0 || shaftHighlight[1] < 0) return;
    if (weaveEditorUi.drawShaftHighlight) weaveEditorUi.drawShaftHighlight();
}

void renumberShafts(const int *map) {
    WeaveDraftState &st = weaveState;
    if (!map) return;
    // Taken after the null check and before the first write, so a null map adds no undo step.
    saveUndoSnapshot();
    const int ends = std::min(st.ends, kThreadLimit);
    for (int e = 0; e < ends; ++e) {
        int32_t &t = st.threading[size_t(e)];
        // Values outside the shaft range, such as unthreaded ends, stay as they are and do not
        // index the map. With map {2, 0, 1}, shaft 0 becomes 2, 1 becomes 0 and 2 becomes 1.
        if (t >= 0 && t < st.shafts) t = map[t];
    }
    // The second pass reads the new numbers, so it has to follow the whole renumbering. The first
    // end met on a shaft supplies its column; later ends on it are skipped.
    std::vector<uint8_t> filled(size_t(kMaxShafts), 0);
    for (int e = 0; e < ends; ++e) {
        const int32_t t = st.threading[size_t(e)];
        if (t >= 0 && t < kMaxShafts && !filled[size_t(t)]) {
            filled[size_t(t)] = 1;
            copyEndToShaft(e, t);
        }
    }
}

namespace {

// Codes 11 and above: one shaft per end, spread with `step`.
void oneShaftPerEnd(int step) {
    WeaveDraftState &st = weaveState;
    saveUndoSnapshot();
    const int E = st.ends;
    st.shafts = E;
    if (!allocMatrix(&st.liftingPlan, E, st.picks)) return;
    std::vector<uint8_t> taken(size_t(E), 0);
    int64_t a = 0;
    for (int k = 0; k < E; ++k) {
        // A shaft already taken moves the end up to the next free one, wrapping at E. With 6 ends
        // and step 2 the starting points 0, 2, 4, 0, 2, 4 become shafts 0, 2, 4, 1, 3, 5. Fewer
        // than E shafts are taken at this point, so the search finds a free one.
        int s = int(a % E);
        for (int tries = 0; taken[size_t(s)] && tries < E; ++tries) s = (s + 1) % E;
        taken[size_t(s)] = 1;
        copyEndToShaft(k, s);
        st.threading[size_t(k)] = s;
        a += step;
    }
}

// Code 5: shafts sorted by their number of ends, most first.
bool sortShafts() {
    WeaveDraftState &st = weaveState;
    const int S = st.shafts;
    if (S < 3 || S >= kMaxShafts) return false;
    int counts[kMaxShafts] = {};
    for (int e = 0; e < st.ends; ++e) {
        const int32_t t = st.threading[size_t(e)];
        // Unthreaded ends refuse the sort. Mend: so does a threading value
        // at or above the shaft count (below the unthreaded 0xfffe), which
        // would index the counts out of range (unsafe input).
        if (t < 0 || t >= S) return false;
        ++counts[t];
    }
    int perm[kMaxShafts];
    for (int i = 0; i < S; ++i) perm[i] = i;
    // Selection sort that moves perm along with the counts, so perm[position] names the old shaft.
    // Counts {2, 5, 3} end as {5, 3, 2} with perm {1, 2, 0}.
    for (int l = 0; l + 1 < S; ++l) {
        int m = l;
        for (int k = l + 1; k < S; ++k)
            if (counts[k] > counts[m]) m = k;
        std::swap(counts[l], counts[m]);
        std::swap(perm[l], perm[m]);
    }
    int map[kMaxShafts];
    // renumberShafts wants old shaft to new, the inverse of perm: perm {1, 2, 0} gives map {2, 0,
    // 1}.
    for (int pos = 0; pos < S; ++pos) map[perm[pos]] = pos;
    renumberShafts(map);
    return true;
}

// Code 4: the two shafts whose lifting differs on the fewest picks.
void markMostSimilarShafts() {
    const BitMatrix &p = weaveState.liftingPlan;
    const int S = std::min(weaveState.shafts, p.width);
    const int rows = std::min(weaveState.picks, p.height);
    int best = kThreadLimit, bestA = -1, bestB = -1;
    for (int a = 0; a < S; ++a)
        for (int b = a + 1; b < S; ++b) {
            int differ = 0;
            for (int y = 0; y < rows; ++y)
                if (getMatrixBit(&p, a, y) != getMatrixBit(&p, b, y)) ++differ;
            // The strict comparison keeps the first pair found among equals. With fewer than two
            // shafts to compare both indices stay -1 and nothing is highlighted.
            if (differ < best) {
                best = differ;
                bestA = a;
                bestB = b;
            }
        }
    shaftHighlight[0] = bestA;
    shaftHighlight[1] = bestB;
    drawShaftHighlight();
}

// Codes 0, 2, 7, 8, 9 and 10: rebuild the draft from the weave.
int rebuildDraft(int code) {
    WeaveDraftState &st = weaveState;
    if (code != 10) saveUndoSnapshot();
    int reps[kMaxShafts];
    int n = deriveThreading(&st.weave, reps, st.threading.data(), code);
    // The draft gets at least two shafts: a weave that needs one has its representative end
    // repeated, so both plan columns lift alike.
    if (n < 2) {
        reps[1] = reps[0];
        n = 2;
    }
    BitMatrix &plan = st.liftingPlan;
    // Code 2 leaves the new columns unfilled here, because spreadShafts numbers the shafts afresh
    // and fills them itself.
    if (n < kMaxShafts && allocMatrix(&plan, n, st.picks) && code != 2)
        for (int s = 0; s < n; ++s) copyEndToShaft(reps[s], s);
    st.shafts = n;
    plan.width = std::min(std::min(plan.width, n), plan.capWidth);
    plan.height = std::min(st.weave.height, plan.capHeight);
    return n;
}

// Code 2 after the rebuild: spread S shafts over shaftsWanted. False (the
// bell rung) when a new array or matrix cannot be had.
bool spreadShafts(int S) {
    WeaveDraftState &st = weaveState;
    // The target lies between S and kMaxShafts and does not drop below S, since each derived shaft
    // needs at least one shaft of its own.
    const int T = std::max(std::min(shaftsWanted, kMaxShafts), S);
    std::vector<int32_t> fresh;
    try {
        fresh.assign(size_t(kThreadLimit), kUnthreaded);
    } catch (const std::bad_alloc &) {
        beep();
        return false;
    }
    {
        BitMatrix plan;
        if (!allocMatrix(&plan, T, st.picks)) {
            beep();
            return false;
        }
        copyMatrix(&st.liftingPlan, &plan);
        swapMatrices(&st.liftingPlan, &plan);
    }
    const int E = st.ends;
    if (E < T) {
        // Rounds up to whole repeats so that there are at least T ends to thread: 4 ends for 10
        // shafts give 4 * 3 = 12. The weave is repeated sideways to match.
        const int newE = E * ((T + E - 1) / E);
        BitMatrix wide;
        if (!allocMatrix(&wide, newE, st.weave.height)) {
            beep();
            return false;
        }
        for (int y = 0; y < st.weave.height; ++y)
            for (int x = 0; x < newE; ++x)
                if (getMatrixBit(&st.weave, x % E, y)) setMatrixBit(&wide, x, y, 1);
        swapMatrices(&st.weave, &wide);
        // Reads one repeat back, which this loop has already filled from the second added repeat
        // on.
        for (int e = E; e < newE; ++e) st.threading[size_t(e)] = st.threading[size_t(e - E)];
        st.ends = newE;
    }
    int64_t endsOn[kMaxShafts] = {};
    int64_t copies[kMaxShafts];
    for (int s = 0; s < S; ++s) copies[s] = 1;
    for (int e = 0; e < st.ends; ++e) {
        const int32_t t = st.threading[size_t(e)];
        if (t >= 0 && t < S) ++endsOn[t];
    }
    // Each spare shaft goes to the derived shaft with the most ends per copy, compared by
    // cross-multiplying instead of dividing. Ends {4, 2} with two spare shafts give copies {2, 1},
    // then {2, 2}, as the tie at 2 ends per copy goes to the later shaft.
    for (int i = 0; i < T - S; ++i) {
        int best = 0;
        for (int s = 1; s < S; ++s)  // ties go to the later shaft
            if (endsOn[s] * copies[best] >= endsOn[best] * copies[s]) best = s;
        ++copies[best];
    }
    std::vector<std::vector<int>> opened(static_cast<size_t>(S));
    int64_t met[kMaxShafts] = {};
    int next = 0;
    for (int e = 0; e < st.ends; ++e) {
        const int32_t s = st.threading[size_t(e)];
        if (s < 0 || s >= S) continue;
        // The first copies[s] ends of a derived shaft open new shafts, numbered in order of
        // appearance; later ends take those in turn. With two copies, the third end returns to the
        // first and the fourth to the second.
        if (met[s] < copies[s]) {
            const int shaft = next++;
            opened[size_t(s)].push_back(shaft);
            fresh[size_t(e)] = shaft;
            copyEndToShaft(e, shaft);
        } else {
            const auto &list = opened[size_t(s)];
            fresh[size_t(e)] = list[size_t(met[s] % copies[s])];
        }
        ++met[s];
    }
    st.shafts = T;
    // Swapped in last, because the loop above still reads the old threading.
    st.threading.swap(fresh);
    return true;
}

// Code 1: keep the draft when it matches the weave, else the straight draft.
void keepOrStraightDraft() {
    WeaveDraftState &st = weaveState;
    if (st.shafts >= kMaxShafts || draftMatchesWeave(false)) return;
    saveUndoSnapshot();
    const int E = st.ends;
    st.shafts = E;
    if (!allocMatrix(&st.liftingPlan, E, st.picks)) return;
    for (int k = 0; k < E; ++k) {
        st.threading[size_t(k)] = k;
        copyEndToShaft(k, k);
    }
}

// Code 3: neighbouring ends of one dent that interlace almost alike.
void checkDenting() {
    WeaveDraftState &st = weaveState;
    ThreadPositionRecord &warp = threadPositions[0];
    std::fill(warp.groupStartBits.begin(), warp.groupStartBits.end(), 0);
    const BitMatrix &w = st.weave;
    const int ends = std::min(st.ends, w.width), rows = std::min(st.picks, w.height);
    bool any = false;
    for (int j = 0; j + 1 < ends; ++j) {
        const int g = warp.groupOf(j);
        if (g < 0 || g != warp.groupOf(j + 1)) continue;
        int64_t differ = 0;
        for (int y = 0; y < rows; ++y)
            if (getMatrixBit(&w, j, y) != getMatrixBit(&w, j + 1, y)) ++differ;
        // Marks a pair that differs on at most a quarter of the picks: with 16 picks, 4
        // differences still count and 5 do not.
        if (4 * differ <= st.picks) {
            warp.setGroupBit(j);
            warp.setGroupBit(j + 1);
            any = true;
        }
    }
    if (any && weaveEditorUi.showInformation) weaveEditorUi.showInformation(101);
}

}  // namespace

void checkWeaveCB(Widget, XtPointer clientData, XtPointer) {
    const char *text = static_cast<const char *>(clientData);
    const int code = text ? std::atoi(text) : 0;
    WeaveDraftState &st = weaveState;
    int reps[kMaxShafts];
    // Passing no threading array asks for the shaft count alone, so the draft is untouched while
    // minShafts is brought up to date for the checks below.
    minShafts = deriveThreading(&st.weave, reps, nullptr, 0);
    updateShaftsWantedRange();
    bool refused = false;
    if (code >= 11) {
        if (st.shafts < kMaxShafts && st.ends < kMaxShafts)
            oneShaftPerEnd(code - 10);
        else
            refused = true;
    } else {
        switch (code) {
        case 5:
            refused = !sortShafts();
            break;
        case 4:
            if (st.shafts == minShafts && st.shafts >= 3 && st.shafts < kMaxShafts) {
                markMostSimilarShafts();
                // Marking changes no draft data, so this leaves before the title and change
                // notice.
                return;
            }
            refused = true;
            break;
        case 2:
            if (minShafts <= shaftsWanted) {
                const int n = rebuildDraft(2);
                // A spread that could not get its arrays has rung the bell
                // and stops the command.
                if (n < kMaxShafts && !spreadShafts(n)) return;
            } else {
                refused = true;
            }
            break;
        case 0:
        case 7:
        case 8:
        case 9:
        case 10:
            rebuildDraft(code);
            break;
        case 1:
            keepOrStraightDraft();
            break;
        case 3:
            checkDenting();
            break;
        // A code without a case changes no draft here but still reaches the title update and
        // weaveChanged.
        default:
            break;
        }
    }
    if (refused) {
        beep();
        return;
    }
    updateWindowTitle(nullptr, 1);
    weaveChanged(1);
}
