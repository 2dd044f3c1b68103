// Weave operations on thread colours, end reports and the threading: weft
// colours from ends (22), the last weft colour on the raised picks of an end
// (94), the ends that do not interlace (86) and the first raised pick of each
// end (141), deleting the threads of some colours (179), and the threading
// operations of the draft view: mirror (4), one shaft per pick (33), random
// threading (90), removing shafts (116) and threading by warp colour (154).
// Entered by number through threadListOperation (weave_op_calls.h).
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "colour/range_list.h"
#include "jacquard/card_lists.h"
#include "jacquard/control_hooks.h"
#include "fabric/fabric_state.h"
#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/insert_ops.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/thread_list_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

ThreadListOpsUi threadListOpsUi;
std::string endReportText;

namespace {

constexpr int kReportSlot = 108, kDeleteColoursSlot = 605, kThreadingTextSlot = 372, kEndListSlot = 387;
constexpr int kThreadListSlot = 812, kListColourSlot = 1040, kListSpacingSlot = 1042;
constexpr int kLastWeftColour = 49;

WeaveDraftState &SThreadListOps() { return weaveState; }
void showEntryThreadListOps(int entry) {
    if (weaveOpsUi.showSpinEntry) weaveOpsUi.showSpinEntry(entry);
}
std::string fieldTextThreadListOps(int slot) {
    if (insertOpsUi.text) return insertOpsUi.text(slot);
    const auto it = insertPanelTexts.find(slot);
    return it == insertPanelTexts.end() ? std::string() : it->second;
}
void writeReport(const std::string &text) {
    endReportText = text;
    if (threadListOpsUi.setFieldText) threadListOpsUi.setFieldText(kReportSlot, text.c_str());
}
// The first f and number n of spin entries a and b fitted to the ends;
// false (entries shown again) when they had to be cut.
bool endRange(int a, int b) {
    int &f = weaveOpFields[a], &n = weaveOpFields[b];
    const int ends = SThreadListOps().ends;
    if (f >= 1 && n >= 1 && f + n - 1 <= ends) return true;
    f = std::clamp(f, 1, std::max(1, ends));
    n = std::max(1, ends - f + 1);
    showEntryThreadListOps(a);
    showEntryThreadListOps(b);
    return false;
}
bool endRaised(int e, int p) { return getMatrixBit(&SThreadListOps().weave, e, p) != 0; }

// ---- 86 and 141: reports of the ends ----------------------------------------------------
// The report's text is built in a buffer of 393,198 bytes (six characters
// for each of 65533 ends) beside a list of one number per end.
constexpr size_t kEndReportBytes = 393198;

WeaveOpExit endReport(int n) {
    const WeaveDraftState &st = SThreadListOps();
    std::string text;
    std::vector<int> values;
    try {
        text.reserve(kEndReportBytes);
        values.reserve(size_t(std::max(0, st.ends)));
    } catch (const std::bad_alloc &) {
        // Out of memory: said in the error box, nothing else changes.
        if (threadListOpsUi.showError) threadListOpsUi.showError(41);
        return WeaveOpExit::R;
    }
    int counted = 0, next = 0;
    for (int e = 0; e < st.ends; ++e) {
        int value = 0;
        if (n == 86) {
            bool changes = false;
            for (int p = 1; p < st.picks && !changes; ++p) changes = endRaised(e, p) != endRaised(e, 0);
            value = changes ? ++next : 0;
            counted += changes ? 0 : 1;
        } else {
            for (int p = 0; p < st.picks && !value; ++p)
                if (endRaised(e, p)) value = p + 1;
        }
        values.push_back(value);
    }
    for (int value : values) text += std::to_string(value) + " ";
    if (n == 86 && counted == 0) {
        beep();
        return WeaveOpExit::T;
    }
    writeReport(text);
    return WeaveOpExit::T;
}

// ---- 22: weft colours from ends ------------------------------------------------------------
WeaveOpExit weftColoursFromEnds() {
    if (!endRange(23, 24)) return WeaveOpExit::BT;
    setThreadColorsFromMatrix(1, &SThreadListOps().weave, weaveOpFields[23], weaveOpFields[24], colorCodeOrder, nullptr);
    return WeaveOpExit::T;
}

// ---- 135: the control-hook patterns of ends 251 .. 252 ---------------------------------
WeaveOpExit controlHookPatterns() {
    if (!endRange(251, 252)) return WeaveOpExit::BT;
    if (collectControlHookPatterns(weaveOpFields[251] - 1, weaveOpFields[252]) == 0) return WeaveOpExit::BT;
    return WeaveOpExit::T;
}

// ---- 94: the last weft colour on the raised picks of an end -----------------------------
WeaveOpExit lastColourOnRaisedPicks() {
    WeaveDraftState &st = SThreadListOps();
    int &e = weaveOpFields[192];
    if (e > st.ends) {
        e = st.ends;
        showEntryThreadListOps(192);
        return WeaveOpExit::BT;
    }
    const int end = std::max(1, e) - 1;
    if (patternRecords[1].threadCount != st.picks) applyPatternAction(48, -1);
    PatternRecord &r = patternRecords[1];
    bool any = false;
    for (int p = 0; p < st.picks && size_t(p) < r.sequence.size(); ++p)
        if (endRaised(end, p)) {
            r.sequence[size_t(p)] = kLastWeftColour;
            any = true;
        }
    if (any) rebuildPatternText(1);
    return WeaveOpExit::T;
}

// ---- 179: delete the threads of some colours ---------------------------------------------
WeaveOpExit deleteColouredThreads() {
    WeaveDraftState &st = SThreadListOps();
    const bool warp = deleteSide == 1;
    const int side = warp ? 0 : 1, base = warp ? 0 : 25;
    const int count = warp ? st.ends : st.picks;
    const PatternRecord &r = patternRecords[side];
    const int L = std::min<int>(r.threadCount, int(r.sequence.size()));
    if (L < 1) return WeaveOpExit::B;
    const std::vector<uint8_t> pattern(r.sequence.begin(), r.sequence.begin() + L);
    bool marked[25] = {};
    bool any = false;
    for (char c : fieldTextThreadListOps(kDeleteColoursSlot)) {
        const int q = c - 'a';  // the letters a..y name the side's colours
        if (q < 0 || q >= 25) continue;
        if (std::find(pattern.begin(), pattern.end(), uint8_t(q + base)) == pattern.end()) continue;
        marked[q] = any = true;
    }
    if (!any) return WeaveOpExit::B;
    bool unmarkedLeft = false;
    for (uint8_t c : pattern) unmarkedLeft = unmarkedLeft || !marked[(c - base + 50) % 25];
    if (count < L || !unmarkedLeft) return WeaveOpExit::B;
    std::vector<uint8_t> colours, bits;
    std::vector<int> map;
    try {
        colours.reserve(size_t(count));
        map.reserve(size_t(count));
        // One grouping bit per thread, sized from the count (threads reach 65532).
        bits.assign(size_t(count), 0);
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::B;
    }
    resetSelectionFields();
    saveUndoSnapshot();
    const ThreadPositionRecord &g = threadPositions[side];
    for (int i = 0; i < count; ++i) {
        const uint8_t colour = pattern[size_t(i % L)];
        if (marked[(colour - base + 50) % 25]) continue;
        if (deleteKeepGroups && !map.empty() && g.positionInGroup(i) > 0) bits[map.size()] = 1;
        map.push_back(i);
        colours.push_back(colour);
    }
    const int k = int(map.size());
    if (!resizeThreadColorSequence(side, k)) return WeaveOpExit::B;
    std::copy(colours.begin(), colours.end(), patternRecords[side].sequence.begin());
    rebuildPatternText(side);
    if (warp)
        remapWeaveThreads(k, st.picks, map.data(), nullptr, 1);
    else
        remapWeaveThreads(st.ends, k, nullptr, map.data(), 1);
    ThreadPositionRecord &out = threadPositions[side];
    std::fill(out.groupStartBits.begin(), out.groupStartBits.end(), uint8_t(0));
    if (deleteKeepGroups) {
        for (int t = 0; t < k; ++t)
            if (bits[size_t(t)]) out.setGroupBit(t);
        updateDentingText(side, k);
    }
    markWeaveChanged();
    redisplayAll();
    return WeaveOpExit::R;
}

// ---- threading operations of the draft view ----------------------------------------------
WeaveOpExit mirrorThreading() {
    WeaveDraftState &st = SThreadListOps();
    saveUndoSnapshot();
    for (int e = 0; e < st.ends; ++e) {
        const int s = st.threading[size_t(e)];
        if (s < 0 || s >= kUnthreaded || s >= st.shafts) continue;
        st.threading[size_t(e)] = st.shafts - 1 - s;
        threadEndOnShaft(st.shafts - 1 - s, e);
    }
    return WeaveOpExit::T;
}

WeaveOpExit shaftPerPick() {
    WeaveDraftState &st = SThreadListOps();
    if (st.picks > 100) return WeaveOpExit::BT;
    saveUndoSnapshot();
    if (!resizeMatrix(&st.liftingPlan, st.picks, st.picks)) return WeaveOpExit::BT;
    clearMatrixRect(&st.liftingPlan, 0, 0, st.picks, st.picks);
    st.shafts = st.picks;
    showEntryThreadListOps(8);
    for (int e = 0; e < st.ends; ++e) {
        int first = -1;
        for (int p = 0; p < st.picks && first < 0; ++p)
            if (endRaised(e, p)) first = p;
        st.threading[size_t(e)] = first < 0 ? kUnthreaded : first;
        if (first >= 0) copyEndToShaft(e, first);
    }
    return WeaveOpExit::T;
}

WeaveOpExit randomThreading() {
    WeaveDraftState &st = SThreadListOps();
    const int shafts = st.shafts, ends = st.ends;
    if (shafts >= ends || shafts < 1) return WeaveOpExit::BT;
    saveUndoSnapshot();
    std::vector<int32_t> &t = st.threading;
    if (shafts >= 4) {
        for (int i = 0; i < ends; ++i) t[size_t(i)] = i % shafts;
        for (int b = shafts; b <= ends - 2; ++b) {
            const int j = std::min(ends - 1, b + 1 + int(unsigned(qbase::qRandom()) % unsigned(shafts - 1)));
            std::swap(t[size_t(b)], t[size_t(j)]);
            const bool clash = t[size_t(b)] == t[size_t(b - 1)] || t[size_t(b)] == t[size_t(b + 1)] ||
                               t[size_t(j)] == t[size_t(j - 1)] || t[size_t(j)] == t[size_t((j + 1) % ends)];
            if (clash) std::swap(t[size_t(b)], t[size_t(j)]);
        }
    } else {
        for (int i = 0; i < ends; ++i) t[size_t(i)] = int(unsigned(qbase::qRandom()) % unsigned(shafts));
    }
    for (int e = 0; e < ends; ++e) threadEndOnShaft(t[size_t(e)], e);
    return WeaveOpExit::T;
}

WeaveOpExit removeFirstShafts() {
    WeaveDraftState &st = SThreadListOps();
    const int k = weaveOpFields[121];
    if (st.shafts - k < 2 || k < 0) return WeaveOpExit::B;
    saveUndoSnapshot();
    setWeaveEditState(0);
    if (!keepLiftColumnsOnShaftRemoval)
        for (int i = 0; i < st.shafts - k; ++i) copyShaft(k + i, i);
    // Every threaded end takes the column of its shaft number as it stands.
    for (int e = 0; e < st.ends; ++e) {
        const int s = st.threading[size_t(e)];
        if (s >= 0 && s < st.shafts) threadEndOnShaft(s, e);
    }
    st.shafts -= k;
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
    return WeaveOpExit::T;
}

WeaveOpExit threadingByWarpColour() {
    WeaveDraftState &st = SThreadListOps();
    const PatternRecord &r = patternRecords[0];
    const int L = std::min<int>(r.threadCount, int(r.sequence.size()));
    if (L <= 1 || r.mirrorMode == 1 || L >= kThreadLimit) return WeaveOpExit::B;
    saveUndoSnapshot();
    int highest = 0;
    for (int i = 0; i < L; ++i) highest = std::max(highest, int(r.sequence[size_t(i)] % 25));
    st.shafts = std::max(2, highest + 1);
    if (L != st.ends) remapWeaveThreads(L, st.picks, nullptr, nullptr, 0);
    st.ends = L;
    weaveChanged(0);
    for (int e = 0; e < L; ++e) {
        st.threading[size_t(e)] = r.sequence[size_t(e)] % 25;
        threadEndOnShaft(r.sequence[size_t(e)] % 25, e);
    }
    updateWindowTitle(nullptr, 1);
    if (simulationShown)
        redrawWeaveEditor();
    else
        redisplayAll();
    return WeaveOpExit::T;
}

// 121 and 196: threads rebuilt from a number list: new thread j is old
// thread (entry j), or an empty (unthreaded) thread for 0. With 196's options
// the new threads take their colours from the colour text (slot 1040) and
// their grouping from the spacing text (slot 1042). Everything the new
// threads need is prepared before the weave changes: a refusal leaves weave,
// threading, colours and grouping as they were.
WeaveOpExit threadsFromList(int op) {
    WeaveDraftState &st = SThreadListOps();
    const bool warp = op == 121 || listSide == 1;
    const int side = warp ? 0 : 1;
    const int count = warp ? st.ends : st.picks;
    int *list = nullptr;
    int values = 0, entries = 0;
    const std::string text = fieldTextThreadListOps(op == 121 ? kEndListSlot : kThreadListSlot);
    const int ok = parseCardNumberList(text.c_str(), &list, kThreadLimit, weaveOpFields[216], &values, &entries);
    // The view follows every end but a refused list's; a list cut to
    // nothing is refused by the remap and still ends here (with the bell).
    const auto finish = [&](WeaveOpExit exit, bool view = true) {
        std::free(list);
        if (view) {
            if (threadListOpsUi.realView) threadListOpsUi.realView();
            redrawWeaveEditor();
        }
        return exit;
    };
    if (!ok || entries <= 0) return finish(WeaveOpExit::R);
    saveUndoSnapshot();
    if (entries > kThreadLimit - 1) return finish(WeaveOpExit::B, false);
    int n = entries;
    for (int j = 0; j < n; ++j)
        if (list[j] >= count) {
            n = j;
            break;
        }
    const int n0 = n;
    for (int i = 0; i < n0 && n > 0 && list[i] < 0 && list[n0 - 1 - i] < 0; ++i) --n;
    if (n < 1) return finish(WeaveOpExit::B);
    std::vector<int> map(size_t(n), -1);
    for (int j = 0; j < n; ++j) map[size_t(j)] = list[j] < 0 ? -1 : list[j] % count;

    const bool colours = op == 196 && listColorsFromText;
    const bool groups = op == 196 && listGroupsFromText;
    std::vector<uint8_t> colourSeq, groupBits;
    if (colours) {
        const std::vector<uint8_t> fill = decodeColourText(fieldTextThreadListOps(kListColourSlot));
        if (fill.empty()) return finish(WeaveOpExit::R);
        const PatternRecord &r = patternRecords[side];
        const int L = std::min<int>(r.threadCount, int(r.sequence.size()));
        const uint8_t base = warp ? 0 : 25;
        colourSeq.assign(size_t(n), base);
        size_t k = 0;
        for (int j = 0; j < n; ++j) {
            const int from = map[size_t(j)];
            if (from >= 0)
                colourSeq[size_t(j)] = L > 0 ? r.sequence[size_t(from % L)] : base;
            else
                colourSeq[size_t(j)] = uint8_t(fill[k++ % fill.size()] + base);
        }
    }
    if (groups) {
        parseSpacingAsSource3(fieldTextThreadListOps(kListSpacingSlot));
        const ThreadPositionRecord &old = threadPositions[side], &src = threadPositions[3];
        groupBits.assign(size_t(n), 0);
        int k = 0;
        for (int j = 0; j < n; ++j) {
            const int from = map[size_t(j)];
            groupBits[size_t(j)] = uint8_t(from >= 0 ? old.positionInGroup(from) > 0 : src.positionInGroup(k++) > 0);
        }
        groupBits[0] = 0;
    }
    // A failed resize frees the buffers and returns: no bell, no view.
    if (colours && !resizeThreadColorSequence(side, n)) return finish(WeaveOpExit::R, false);

    if (warp) {
        const std::vector<int32_t> saved(st.threading.begin(), st.threading.end());
        remapWeaveThreads(n, st.picks, map.data(), nullptr, 1);
        for (int j = 0; j < n; ++j)
            st.threading[size_t(j)] = map[size_t(j)] < 0 ? kUnthreaded : saved[size_t(map[size_t(j)])];
    } else {
        remapWeaveThreads(st.ends, n, nullptr, map.data(), 1);
    }
    if (colours) {
        std::copy(colourSeq.begin(), colourSeq.end(), patternRecords[side].sequence.begin());
        rebuildPatternText(side);
    }
    if (groups) {
        ThreadPositionRecord &out = threadPositions[side];
        std::fill(out.groupStartBits.begin(), out.groupStartBits.end(), uint8_t(0));
        for (int t = 0; t < n; ++t)
            if (groupBits[size_t(t)]) out.setGroupBit(t);
        updateDentingText(side, n);
    }
    // The grouping step ends with every view redisplayed; new colours alone
    // show through the real view and the editor's redraw below.
    if (groups) redisplayAll();
    return finish(WeaveOpExit::R);
}

// 125: the threading as a pattern text in the threading text field.
WeaveOpExit threadingAsText() {
    const char *text = patternMarkupText(0, 0, 0, SThreadListOps().ends);
    if (text && *text) {
        insertPanelTexts[kThreadingTextSlot] = text;
        if (threadListOpsUi.setFieldText) threadListOpsUi.setFieldText(kThreadingTextSlot, text);
    }
    return WeaveOpExit::R;
}

// 126: ends threaded on the shafts the threading text lists, each end taking
// its shaft's lifting column.
WeaveOpExit threadingFromText() {
    WeaveDraftState &st = SThreadListOps();
    std::vector<int> list;
    try {
        list.assign(kThreadLimit, 0);
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::BT;  // the bell, then the common tail
    }
    const std::string text = fieldTextThreadListOps(kThreadingTextSlot);
    const int n = parseRangeList(text.c_str(), list.data(), kThreadLimit, 1, st.shafts, 0, 1, 1);
    if (n >= 2 && n <= kThreadLimit - 1) {
        saveUndoSnapshot();
        setWeaveEditState(0);
        remapWeaveThreads(n, st.picks, nullptr, nullptr, 0);
        st.ends = n;
        for (int e = 0; e < n; ++e) {
            st.threading[size_t(e)] = list[size_t(e)] - 1;
            threadEndOnShaft(list[size_t(e)] - 1, e);
        }
        weaveChanged(0);
        updateWindowTitle(nullptr, 1);
    }
    // Fewer than 2 entries change nothing; the common tail follows all the
    // same, with no bell.
    return WeaveOpExit::T;
}

}  // namespace

WeaveOpExit threadListOperation(Widget, int n) {
    switch (n) {
    case 86:
    case 141: return endReport(n);
    case 22: return weftColoursFromEnds();
    case 135: return controlHookPatterns();
    case 94: return lastColourOnRaisedPicks();
    case 179: return deleteColouredThreads();
    case 4: return mirrorThreading();
    case 33: return shaftPerPick();
    case 90: return randomThreading();
    case 116: return removeFirstShafts();
    case 154: return threadingByWarpColour();
    case 121:
    case 196: return threadsFromList(n);
    case 125: return threadingAsText();
    case 126: return threadingFromText();
    default: return weaveOperationRefusal(n);
    }
}
