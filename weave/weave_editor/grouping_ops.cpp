#include "weave_editor/grouping_ops.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/loom_layout.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/insert_ops.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_size_ops.h"
#include "weave_editor/weave_state.h"

unsigned char weaveOpByteFields[4] = {1, 1, 0, 0};
GroupingOpsUi groupingOpsUi;

namespace {

constexpr int kExtraColour = 49;  // the last weft colour, for added picks
constexpr int kDoubleLayoutWindowGroupingOps = 6;

WeaveDraftState &SGroupingOps() { return weaveState; }
void showEntryGroupingOps(int entry) {
    if (weaveOpsUi.showSpinEntry) weaveOpsUi.showSpinEntry(entry);
}
void showInformationGroupingOps(const std::string &text) {
    lastWeaveSizeInformation = text;
    if (weaveSizeOpsUi.showInformationText) weaveSizeOpsUi.showInformationText(text.c_str());
}
std::string fieldTextGroupingOps(int slot) {
    if (insertOpsUi.text) return insertOpsUi.text(slot);
    const auto it = insertPanelTexts.find(slot);
    return it == insertPanelTexts.end() ? std::string() : it->second;
}
// The weft colour a one-letter field names (0..24), -1 for any other text.
int colourLetter(int slot) {
    const std::string t = fieldTextGroupingOps(slot);
    if (t.size() != 1) return -1;
    const int q = std::tolower(static_cast<unsigned char>(t[0])) - 'a';
    return q >= 0 && q < 25 ? q : -1;
}
// The weft colour sequence (its first threadCount entries).
std::vector<uint8_t> weftPattern() {
    const PatternRecord &r = patternRecords[1];
    const int L = std::min<int>(r.threadCount, int(r.sequence.size()));
    return {r.sequence.begin(), r.sequence.begin() + std::max(0, L)};
}
bool patternUses(const std::vector<uint8_t> &pattern, int code) {
    return std::find(pattern.begin(), pattern.end(), uint8_t(code)) != pattern.end();
}
std::vector<uint8_t> weftBits(int count) {
    std::vector<uint8_t> b(size_t(std::max(0, count)));
    for (int t = 0; t < count; ++t) b[size_t(t)] = uint8_t(threadPositions[1].getGroupBit(t));
    return b;
}
void putWeftBits(const std::vector<uint8_t> &bits) {
    ThreadPositionRecord &r = threadPositions[1];
    std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), uint8_t(0));
    for (size_t t = 0; t < bits.size(); ++t)
        if (bits[t]) r.setGroupBit(int(t));
}
// The box of operations 23 and 124: the weft spacing text and the groups.
void showGroupsMade(int n) {
    char tail[256];
    std::snprintf(tail, sizeof tail, "\n%d %s", n, weaveMessage(288));
    showInformationGroupingOps(getSpacingText(1) + tail);
}
void sideSpacing(int side, const std::string &text) {
    setSpacingText(side, text);
    if (weaveOpsUi.setSpacingField) weaveOpsUi.setSpacingField(side, text.c_str());
    updateThreadSpacing(side);
}
void redrawDoubleLayout() {
    if (weaveOpsUi.windowMapped && weaveOpsUi.windowMapped(kDoubleLayoutWindowGroupingOps))
        exposeDoubleCB(nullptr, const_cast<char *>("2"), nullptr);
}

// ---- 23: weft groups from an end --------------------------------------------------------------
WeaveOpExit groupsFromEnd() {
    WeaveDraftState &st = SGroupingOps();
    int &e = weaveOpFields[25];
    if (e > st.ends) {
        e = st.ends;
        showEntryGroupingOps(25);
        return WeaveOpExit::BT;
    }
    const int end = std::max(1, e) - 1;
    if (getMatrixBit(&st.weave, end, 0)) return WeaveOpExit::BT;
    const std::vector<uint8_t> old = weftBits(st.picks);
    std::vector<uint8_t> bits(size_t(st.picks));
    for (int p = 0; p < st.picks; ++p) bits[size_t(p)] = uint8_t(getMatrixBit(&st.weave, end, p));
    putWeftBits(bits);
    const int n = updateDentingText(1, st.picks);
    if (n == 0) {
        putWeftBits(old);
        return WeaveOpExit::BT;
    }
    showGroupsMade(n);
    return WeaveOpExit::T;
}

// ---- 124: weft groups from a weft colour -----------------------------------------------------
WeaveOpExit groupsFromColour() {
    WeaveDraftState &st = SGroupingOps();
    const int q = colourLetter(371);
    const std::vector<uint8_t> pattern = weftPattern();
    if (q < 0 || !patternUses(pattern, q + 25)) return WeaveOpExit::BT;
    const int after = weaveOpByteFields[2], before = weaveOpByteFields[3];
    const std::vector<uint8_t> old = weftBits(st.picks);
    std::vector<uint8_t> bits = old;
    // The colour's pick joins the picks before it, and the picks after it
    // join it: the `before` picks ahead of it start the group (counts 1 and
    // 1 make the pick and its two neighbours one group). Bit p is set in
    // every case, with a before count of 0 too.
    for (int p = 0; p < st.picks; ++p) {
        if (pattern[size_t(p) % pattern.size()] != q + 25) continue;
        const int first = before > 0 ? p - before + 1 : p;
        for (int t = std::max(1, first); t <= p + after && t < st.picks; ++t) bits[size_t(t)] = 1;
    }
    saveUndoSnapshot();
    putWeftBits(bits);
    const int n = updateDentingText(1, st.picks);
    if (n == 0) {
        putWeftBits(old);
        return WeaveOpExit::BT;
    }
    showGroupsMade(n);
    markWeaveChanged();
    return WeaveOpExit::T;
}

// ---- 127: extra picks around the picks of a weft colour ------------------------------------
WeaveOpExit extraPicksAroundColour() {
    WeaveDraftState &st = SGroupingOps();
    const int q = colourLetter(251);
    const std::vector<uint8_t> pattern = weftPattern();
    const int L = int(pattern.size()), picks = st.picks;
    const int after = weaveOpByteFields[0], before = weaveOpByteFields[1];
    if (q < 0 || !patternUses(pattern, q + 25) || (after == 0 && before == 0)) return WeaveOpExit::B;
    const int longer = std::max(L, picks), shorter = std::min(L, picks);
    if (shorter < 1 || longer % shorter != 0) return WeaveOpExit::B;
    // The new picks are built apart; nothing changes before they all fit.
    std::vector<int> map;
    std::vector<uint8_t> colours, bits;
    try {
        map.reserve(size_t(kThreadLimit));
        colours.reserve(size_t(kThreadLimit));
        bits.reserve(size_t(kThreadLimit));
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::B;
    }
    resetSelectionFields();
    saveUndoSnapshot();
    const ThreadPositionRecord &r = threadPositions[1];
    auto add = [&](int colour, int source, int bit) {
        if (int(map.size()) >= kThreadLimit) return;
        map.push_back(source);
        colours.push_back(uint8_t(colour));
        bits.push_back(uint8_t(bit));
    };
    for (int i = 0; i < longer; ++i) {
        const int k = pattern[size_t(i % L)], s = i % picks;
        const int joins = r.positionInGroup(i) > 0 ? 1 : 0;
        if (k == q + 25) {
            for (int j = 0; j < before; ++j) add(kExtraColour, s, 0);
            add(k, s, joins);
            for (int j = 0; j < after; ++j) add(kExtraColour, s, 0);
        } else {
            add(k, s, joins);
        }
    }
    const int count = int(map.size());
    if (count >= kThreadLimit || !resizeThreadColorSequence(1, count)) return WeaveOpExit::B;
    std::copy(colours.begin(), colours.end(), patternRecords[1].sequence.begin());
    rebuildPatternText(1);
    if (!bits.empty()) bits[0] = 0;
    remapWeaveThreads(st.ends, count, nullptr, map.data(), 1);
    putWeftBits(bits);
    updateDentingText(1, st.picks);
    markWeaveChanged();
    return WeaveOpExit::D;
}

// ---- 87: weft groups of equal size ------------------------------------------------------------
WeaveOpExit equalWeftGroups() {
    WeaveDraftState &st = SGroupingOps();
    const ThreadPositionRecord &r = threadPositions[1];
    const int picks = st.picks;
    const int length = r.repeatLength();
    if (st.shafts < 5 || length != picks || picks < 1) return WeaveOpExit::BT;
    const int groups = r.groupOfThread[size_t(picks - 1)] + 1;
    int size = 0;
    for (int g = 0; g < groups; ++g) size = std::max(size, r.groupStart[size_t(g + 1)] - r.groupStart[size_t(g)]);
    const long long total = (long long)groups * size;
    if (groups < 2 || total == picks || total >= kThreadLimit) return WeaveOpExit::BT;
    const int N = int(total);
    // The map first: a failure here leaves the colours as they were.
    std::vector<int> map;
    std::vector<uint8_t> colours;
    try {
        map.assign(size_t(N), -1);
        colours.assign(size_t(N), uint8_t(kExtraColour));
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::R;
    }
    const std::vector<uint8_t> pattern = weftPattern();
    for (int p = 0; p < picks; ++p) {
        const int g = r.groupOfThread[size_t(p)];
        const int to = g * size + (p - r.groupStart[size_t(g)]);
        map[size_t(to)] = p;
        if (!pattern.empty()) colours[size_t(to)] = pattern[size_t(p) % pattern.size()];
    }
    saveUndoSnapshot();
    if (!resizeThreadColorSequence(1, N)) return WeaveOpExit::R;
    std::copy(colours.begin(), colours.end(), patternRecords[1].sequence.begin());
    rebuildPatternText(1);
    char text[256];
    std::snprintf(text, sizeof text, "%s: +%d", weaveMessage(49), N - picks);
    remapWeaveThreads(st.ends, N, nullptr, map.data(), 1);
    for (int p = 0; p < N; ++p)
        if (map[size_t(p)] < 0)
            for (int e = 0; e < st.ends; ++e) setMatrixBit(&st.weave, e, p, 1);
    showInformationGroupingOps(text);
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
    sideSpacing(1, std::to_string(size));
    runWeaveOperation(nullptr, "18");
    resetSelectionFields();
    return WeaveOpExit::T;
}

// ---- 107 and 149: variable weft density from the weft groups ---------------------------------
WeaveOpExit densityFromGroups(int n) {
    const ThreadPositionRecord &r = threadPositions[1];
    if (!weftGroupingInForce()) return WeaveOpExit::BT;
    const int length = r.repeatLength();
    // The loom output's extra picks, on while its top edge, bottom edge or
    // fringe entry is not 0 (as they stand now, not as a fabric was read):
    // the fringe's picks.
    const LoomLayoutSettings &L = loomLayout;
    const bool extraPicks = L.fringe != 0 || L.topEdge != 0 || L.bottomEdge != 0;
    const int extra = extraPicks ? std::max(0, L.fringe) : 0;
    if (length < 1 || !resizeThreadColorSequence(3, length + (n == 149 ? extra : 0))) return WeaveOpExit::R;
    std::vector<uint8_t> &seq = patternRecords[3].sequence;
    const double density = fabricProperties.weftDensity;
    if (n == 107) {
        // Choice: "the level of the group" is read as the group's size less
        // one (the sign, which marks the group's kind, does not count), so
        // sizes 1..9 give the levels a..i; the thread-position record keeps
        // no level byte of its own, and nothing says what one would hold
        // beyond the size: level k stands for k times the weft density, the
        // density of a group of k picks at one position.
        for (int i = 0; i < length; ++i)
            seq[size_t(i)] = uint8_t(std::clamp(std::abs(int(r.sizeOfThreadGroup(i))) - 1, 0, 8));
        rebuildPatternText(3);
        double levels[9];
        for (int k = 1; k <= 9; ++k) levels[k - 1] = k * density;
        if (groupingOpsUi.setDensityLevels) groupingOpsUi.setDensityLevels(9, levels);
        if (groupingOpsUi.showLevelLabel) groupingOpsUi.showLevelLabel(length);
    } else {
        for (int i = 0; i < length; ++i) seq[size_t(i)] = r.positionInGroup(i) > 0 ? 1 : 0;
        for (int i = length; i < length + extra; ++i) seq[size_t(i)] = 2;
        rebuildPatternText(3);
        const double levels[3] = {density, 9999.0, density * 0.5};
        if (groupingOpsUi.setDensityLevels) groupingOpsUi.setDensityLevels(3, levels);
    }
    if (groupingOpsUi.showDensityRows) groupingOpsUi.showDensityRows();
    return WeaveOpExit::T;
}

}  // namespace

WeaveOpExit threadGroupingOperation(Widget, int n) {
    switch (n) {
    case 23: return groupsFromEnd();
    case 124: return groupsFromColour();
    case 127: return extraPicksAroundColour();
    case 87: return equalWeftGroups();
    case 107:
    case 149: return densityFromGroups(n);
    case 151:
        saveUndoSnapshot();
        sideSpacing(0, "2");
        updateThreadSpacing(2);
        redrawDoubleLayout();
        return WeaveOpExit::T;
    case 153:
        saveUndoSnapshot();
        sideSpacing(1, "");
        redrawDoubleLayout();
        return WeaveOpExit::T;
    default: return weaveOperationRefusal(n);
    }
}
