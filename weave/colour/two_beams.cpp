// The division of the warp ends between two beams.
#include "colour/two_beams.h"

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/weave_state.h"

#include <algorithm>
#include <string>

TwoBeamCounts twoBeamCounts;

namespace {

// A threading value outside 0..65533 counts as unthreaded, and one such end rules out the division
// by shafts for the whole warp.
bool shaftRuleUsable() {
    if (weaveState.shafts > 99 || weaveState.ends <= 0) return false;
    for (int e = 0; e < weaveState.ends; ++e)
        if (weaveState.threading[size_t(e)] < 0 || weaveState.threading[size_t(e)] > 65533) return false;
    return true;
}

// The result is never empty, which beamOfWarpThread needs for its modulo. A lone "2" becomes "12";
// any other text below two characters becomes "1", which puts all ends on the first beam.
std::string customText() {
    const std::string &t = fabricProperties.twoWarpBeamsCustom;
    if (t.size() < 2) return t == "2" ? "12" : "1";
    return t;
}

}  // namespace

int beamOfWarpThread(int i) {
    const FabricProperties &p = fabricProperties;
    const PatternRecord &warp = patternRecords[0];
    switch (p.twoWarpBeams) {
    case 1: {
        // The threading repeats over the warp: with 8 ends, thread 10 reads end 2. At least 1
        // keeps the modulo valid.
        const int ends = std::max(weaveState.ends, 1);
        return weaveState.threading[size_t(i % ends)] < p.twoBeamsShaft ? 0 : 1;
    }
    case 2:
        return threadPositions[0].positionInGroup(i) < p.twoBeamsDent ? 0 : 1;
    case 3: {
        // The letter is the last colour on the first beam: "C" gives 2, so A to C go there. A text
        // that is not one character long gives 0, leaving just A.
        const int limit = p.twoBeamsYarn.size() == 1 ? std::max(p.twoBeamsYarn[0] - 'A', 0) : 0;
        const int colour = i < int(warp.sequence.size()) ? warp.sequence[size_t(i)] : 0;
        return colour <= limit ? 0 : 1;
    }
    case 4: {
        int first = p.twoBeamsThreadsWarp1;
        // A split outside 1..threadCount-1 falls back to half, so 41 threads divide at 20.
        if (first <= 0 || first >= warp.threadCount) first = warp.threadCount / 2;
        return i < first ? 0 : 1;
    }
    case 5: {
        const std::string t = customText();
        return t[size_t(i) % t.size()] < '2' ? 0 : 1;
    }
    default:
        return 0;
    }
}

void refreshTwoBeamFields(int withTexts) {
    TwoBeamCounts &c = twoBeamCounts;
    // Cleared before the early returns, so an undivided warp leaves split false and the counts at
    // zero.
    c = TwoBeamCounts();
    const FabricProperties &p = fabricProperties;
    const PatternRecord &warp = patternRecords[0];
    const int n = std::min<int>(warp.threadCount, int(warp.sequence.size()));
    if (p.twoWarpBeams == 0 || n <= 0) return;
    if (p.twoWarpBeams == 1 && !shaftRuleUsable()) return;
    std::vector<uint8_t> beam(static_cast<size_t>(n));
    std::vector<uint8_t> lists[2];
    for (int i = 0; i < n; ++i) {
        beam[size_t(i)] = uint8_t(beamOfWarpThread(i));
        lists[beam[size_t(i)]].push_back(warp.sequence[size_t(i)]);
    }
    if (withTexts) {
        for (int b = 0; b < 2; ++b) {
            PatternRecord &r = patternRecords[12 + b];
            // When one beam gets no end, both partial warps are emptied, not just the bare one.
            if (lists[0].empty() || lists[1].empty()) {
                r.sequence.clear();
                r.threadCount = 0;
                std::fill(std::begin(r.colorThreadCounts), std::end(r.colorThreadCounts), 0);
                setPatternFromText(12 + b, "");
                continue;
            }
            r.sequence = lists[b];
            r.threadCount = int(lists[b].size());
            rebuildPatternText(12 + b);
        }
    }
    // Repeats the pattern over the full warp: 4 threads over 10 ends count positions 0 and 1 three
    // times, 2 and 3 twice.
    for (int j = 0; j < totalWarpEnds; ++j) {
        const int k = warp.sequence[size_t(j % n)];
        if (k < 0 || k >= 25) continue;
        const int b = beam[size_t(j % n)];
        ++c.endsPerColour[b][k];
        ++c.total[b];
    }
    const PatternRecord &selvedge = patternRecords[2];
    // Doubled for the two selvedges. They enter the colour counts, not total.
    if (selvedge.threadCount > 0)
        for (int k = 0; k < 25; ++k) c.endsPerColour[0][k] += 2 * selvedge.colorThreadCounts[k];
    c.split = true;
}
