// Which thread a sample shows: 3 x 3 neighbourhoods around cell (1, 1) of a
// 3 x 3 repeat (so the repeat's wrap makes the neighbours exactly the rows
// given), entry words made by hand, the codes they give.
#include "sim_test_support.h"

#include "fabric/fabric_state.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/sample_decision.h"
#include "weave_editor/weave_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Entry word: thread index, body position, lane position, no-yarn bit.
uint32_t entry(int thread, int body, int lane, bool noYarn = false) {
    return uint32_t(thread) | (noYarn ? 1u << 23 : 0) | uint32_t(body) << 24 | uint32_t(lane) << 28;
}
// Overlap word: previous thread's body nibble low, next thread's high.
uint32_t overlap(int prev, int next) { return uint32_t(next) << 4 | uint32_t(prev); }

DecisionSources sourcesFor(const std::vector<std::string> &rows, bool floatShading) {
    setWeaveRows(rows);
    prepareRenderTables();
    buildFloatTablesForked();
    updateFloatTables();
    return currentDecisionSources(floatShading);
}

struct Case {
    const char *what;
    std::vector<std::string> rows;  // pick r - 1, r, r + 1 (pick 0 first: the lowest)
    int wb, wl, fb, fl;             // bodies and lanes of end 1 and pick 1
    int qp, qn, pp, pn;             // overlap nibbles
    int code;
};

TEST(SampleDecision, CodesOfNeighbourhoods) {
    const std::vector<std::string> plainUp = {"1.1", ".1.", "1.1"}, plainDown = {".1.", "1.1", ".1."};
    const Case cases[] = {
        // Plain weave, end up: neither D nor U, so the lane along the pick
        // picks the end's bend: fl <= 3 upper part 10, fl >= 12 lower 9.
        {"plain up fl 0", plainUp, 5, 6, 3, 0, 0, 0, 0, 0, 10},
        {"plain up fl 6", plainUp, 5, 6, 3, 6, 0, 0, 0, 0, 8},
        {"plain up fl 13", plainUp, 5, 6, 3, 13, 0, 0, 0, 0, 9},
        // Plain weave, pick up: L and R both set: wl <= 3 41, >= 12 42.
        {"plain down wl 0", plainDown, 3, 0, 5, 6, 0, 0, 0, 0, 41},
        {"plain down wl 6", plainDown, 3, 6, 5, 6, 0, 0, 0, 0, 40},
        {"plain down wl 14", plainDown, 3, 14, 5, 6, 0, 0, 0, 0, 42},
        // Ends 0 and 2 up everywhere, end 1 down: both edge flags hold, the
        // lane splits the overlap between the two ends.
        {"both ends on top wl 2", {"1.1", "1.1", "1.1"}, 0, 2, 5, 6, 3, 4, 0, 0, 16},
        {"both ends on top wl 7", {"1.1", "1.1", "1.1"}, 0, 7, 5, 6, 3, 4, 0, 0, 16},
        {"both ends on top wl 8", {"1.1", "1.1", "1.1"}, 0, 8, 5, 6, 3, 4, 0, 0, 4},
        // Pick up between raised ends L, R; DL and UL down: end 0 is not on
        // top (not S, but no DL, UL and R set), the pick shows.
        {"weft up, L not on top", {"...", "1.1", "..."}, 0, 2, 5, 6, 3, 0, 0, 0, 41},
        // DL up too: end 0 lies on top at this edge.
        {"weft up, L on top", {"1..", "1.1", "..."}, 0, 2, 5, 6, 3, 0, 0, 0, 16},
        // End up with L up on three of DL, UL, not D, not U: on top.
        {"warp up, L on top", {"1..", "11.", "1.."}, 5, 2, 0, 6, 3, 0, 0, 0, 16},
        {"warp up, L on top (DL only)", {"1..", "11.", "..."}, 5, 2, 0, 6, 3, 0, 0, 0, 16},
        // Only two of the four: the cell's end keeps its body.
        {"warp up, L not on top", {"...", "11.", "..."}, 5, 2, 0, 6, 3, 0, 0, 0, 8},
        // ... but where the cell's end has no body there, the neighbour shows.
        {"warp up, L beside a gap", {"...", "11.", "..."}, 0, 2, 0, 6, 3, 0, 0, 0, 16},
        // The pick below on top of a raised end: not D, DL down.
        {"warp up, pick below on top", {"..1", ".1.", "..."}, 5, 6, 0, 6, 0, 0, 3, 0, 48},
        {"warp up, pick below under", {"1.1", ".1.", "..."}, 5, 6, 0, 6, 0, 0, 3, 0, 8},
        // The pick beside the raised end, with the pick below reaching in.
        {"pick beside end, pick below on top", {"...", ".1.", "1.1"}, 0, 4, 5, 6, 0, 0, 3, 0, 48},
        {"pick beside end, R up", {"1.1", ".11", "1.1"}, 0, 9, 5, 6, 0, 0, 0, 0, 42},
        // The end beside the pick: below the middle with D up.
        {"end beside pick, D up", {".1.", "1.1", ".1."}, 5, 6, 0, 6, 0, 0, 0, 0, 9},
        {"end beside pick, upper half", {".1.", "1.1", ".1."}, 5, 6, 0, 9, 0, 0, 0, 0, 10},
        // No body at all: neighbours by lane, else a gap.
        {"no body, next end", {"...", "...", "..."}, 0, 9, 0, 6, 0, 4, 0, 0, 4},
        {"no body, gap", {"...", "...", "..."}, 0, 9, 0, 6, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        resetSimulationWorld();
        SampleDecision d(sourcesFor(c.rows, false));
        const int code = d.decide(entry(1, c.wb, c.wl), overlap(c.qp, c.qn), entry(1, c.fb, c.fl), overlap(c.pp, c.pn));
        EXPECT_EQ(code, c.code) << c.what;
    }
}

TEST(SampleDecision, ThicknessAndEmptyThreads) {
    resetSimulationWorld();
    // Pick up between raised ends without diagonals: end 0 only covers the
    // pick when it is thicker; a tie keeps the pick.
    DecisionSources s = sourcesFor({"...", "1.1", "..."}, false);
    uint8_t warpThick[4] = {10, 10, 10, 10}, weftThick[4] = {10, 10, 10, 10};
    s.thickness[0] = warpThick;
    s.thickness[1] = weftThick;
    {
        SampleDecision d(s);
        EXPECT_EQ(d.decide(entry(1, 0, 5), overlap(3, 0), entry(1, 5, 6), 0), 40) << "tie";
    }
    warpThick[0] = 11;
    {
        SampleDecision d(s);
        EXPECT_EQ(d.decide(entry(1, 0, 5), overlap(3, 0), entry(1, 5, 6), 0), 16) << "thicker end";
    }
    // Plain weave, pick up: with the end beside it (fb 0) D is up: 9. An
    // empty pick with no neighbour reaching in makes the column warp-up: the
    // end lies on top with D and U: 8.
    s = sourcesFor({".1.", "1.1", ".1."}, false);
    {
        SampleDecision d(s);
        EXPECT_EQ(d.decide(entry(1, 5, 6), 0, entry(1, 0, 6), 0), 9);
        EXPECT_EQ(d.decide(entry(1, 5, 6), 0, entry(1, 0, 6, true), 0), 8);
        // The same empty pick with the pick below reaching in keeps the weave.
        EXPECT_EQ(d.decide(entry(1, 5, 6), 0, entry(1, 0, 6, true), overlap(2, 0)), 9);
        // An empty end: S, L and R count as down; the pick lies on top.
        EXPECT_EQ(d.decide(entry(1, 0, 6, true), 0, entry(1, 5, 6), 0), 40);
    }
}

TEST(SampleDecision, NeighbourhoodCachedOnEntriesWithoutTopByte) {
    resetSimulationWorld();
    SampleDecision d(sourcesFor({"1.1", ".1.", "1.1"}, false));
    d.decide(entry(1, 5, 6), 0, entry(1, 3, 6), 0);
    d.decide(entry(1, 7, 2), 0, entry(1, 2, 9), 0);  // other body and lane: same crossing
    EXPECT_EQ(d.neighbourhoodBuilds(), 1);
    d.decide(entry(2, 5, 6), 0, entry(1, 3, 6), 0);
    EXPECT_EQ(d.neighbourhoodBuilds(), 2);
}

// Float shading: the final variant over every cell of a float. A pick's
// float of n ends gets variant 1 on its first quarter and 2 on its last; a
// warp float gets 1 on its upper (last) quarter.
TEST(SampleDecision, FloatShadingVariants) {
    const struct {
        int length;
        const char *variants;  // per cell from the float's first thread
    } cases[] = {{1, "0"}, {2, "00"}, {3, "102"}, {8, "11000022"}};
    for (const auto &c : cases) {
        // Weft float: ends 0..n-1 of pick 0 down, the rest of the row up.
        resetSimulationWorld();
        std::string row(size_t(c.length), '.');
        row += "11";
        SampleDecision weft(sourcesFor({row, std::string(row.size(), '.')}, true));
        for (int e = 0; e < c.length; ++e) {
            const int code = weft.decide(entry(e, 0, 6), 0, entry(0, 5, 6), 0);
            EXPECT_EQ(code, 40) << "weft float " << c.length << " end " << e;
            EXPECT_EQ(weft.finalVariant(code), 40 + (c.variants[e] - '0')) << "weft float " << c.length << " end " << e;
        }
        // Warp float: picks 0..n-1 of end 0 up, two picks down above.
        resetSimulationWorld();
        std::vector<std::string> rows;
        for (int p = 0; p < c.length; ++p) rows.push_back("1.");
        rows.push_back("..");
        rows.push_back("..");
        SampleDecision warp(sourcesFor(rows, true));
        for (int p = 0; p < c.length; ++p) {
            const int code = warp.decide(entry(0, 5, 6), 0, entry(p, 0, 6), 0);
            EXPECT_EQ(code, 8) << "warp float " << c.length << " pick " << p;
            // Pick p counts p cells from the float's first pick: the upper
            // end is the float's last quarter.
            const char v = c.variants[size_t(c.length - 1 - p)];
            EXPECT_EQ(warp.finalVariant(code), 8 + (v - '0')) << "warp float " << c.length << " pick " << p;
        }
    }
}

TEST(SampleDecision, FloatShadingComparison) {
    resetSimulationWorld();
    // End 1 up with nothing of its own here (wb 0, fb 0) and the pick below
    // reaching in under it: step 4 finds a gap (prevPickOnTop fails, the lane
    // is in the upper half), and a gap is never covered by the comparison.
    SampleDecision gap(sourcesFor({"1.1", ".1.", "..."}, true));
    EXPECT_EQ(gap.decide(entry(1, 0, 5), 0, entry(1, 0, 9), overlap(3, 0)), 0);
    // A warp-up cell: the own end wins with its float unless a neighbouring
    // pick passes the nibble tests (it then wins whatever the lengths).
    resetSimulationWorld();
    SampleDecision d(sourcesFor({"...", ".1.", "..."}, true));
    EXPECT_EQ(d.decide(entry(1, 5, 6), 0, entry(1, 0, 6), 0), 8);
    EXPECT_EQ(d.decide(entry(1, 5, 6), 0, entry(1, 0, 6), overlap(3, 0)), 48);
    EXPECT_EQ(d.decide(entry(1, 5, 6), 0, entry(1, 0, 6), overlap(0, 3)), 36);
}

TEST(SampleDecision, CutPickShowsOnlyItsStubs) {
    resetSimulationWorld();
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeTypeSim = 2;
    fabricProperties.coupeLengthSim = 3;
    fabricProperties.coupePullSim = 0;
    // Pick 1 floats over ends 0..5 (cut whole, pull 0); picks 0 and 2 are
    // plain-ish rows that are never cut.
    SampleDecision d(sourcesFor({"1.1.1.1.", "......11", ".1.1.1.1"}, false));
    const int codes[] = {0, 1, 2, 3, 4, 5};
    for (int e : codes) {
        const int code = d.decide(entry(e, 0, 6), 0, entry(1, 5, 6), 0);
        const int8_t state = d.neighbourhood().cutPick[1];
        if (e == 0) EXPECT_EQ(state, -1) << "left stub";
        else if (e == 5) EXPECT_EQ(state, -2) << "right stub";
        else EXPECT_EQ(state, 1) << e;
        if (state == 1) EXPECT_EQ(code, 0) << "cut pick at end " << e;
        else EXPECT_EQ(code & ~3, 40) << "stub at end " << e;
    }
}

// A neighbour whose yarn is never present used to win the float-shading
// comparison after every drop: the loop never ended.
TEST(SampleDecision, DroppedCandidateCannotWinAgain) {
    resetSimulationWorld();
    // Weft-up cell beside raised end 2 (R); the end's nibble reaches in.
    SampleDecision d(sourcesFor({"..1", "..1", "..1"}, true));
    int code = d.decide(entry(1, 0, 10), overlap(0, 4), entry(1, 5, 6), 0);
    EXPECT_EQ(code, 4);
    code = d.drop(code);
    EXPECT_NE(code & ~3, 4);
    EXPECT_EQ(code & ~3, 40);
    // Nothing is ever present: the sample ends as a gap after at most five drops.
    code = d.decide(entry(1, 4, 10), overlap(3, 4), entry(1, 5, 6), overlap(2, 2));
    int drops = 0;
    while (code != 0 && drops < 10) {
        code = d.drop(code);
        ++drops;
    }
    EXPECT_EQ(code, 0);
    EXPECT_LE(drops, 5);
}

// Without float shading every absent candidate is dropped in turn: a sample
// in all six bodies whose first five yarns are absent shows the sixth.
TEST(SampleDecision, WithoutFloatShadingTheLastCandidateShows) {
    resetSimulationWorld();
    SampleDecision d(sourcesFor({"1.1", "1.1", "1.1"}, false));
    int code = d.decide(entry(1, 4, 10), overlap(3, 4), entry(1, 5, 6), overlap(2, 2));
    std::vector<int> shown;
    while (code != 0 && shown.size() < 10) {
        shown.push_back(code & ~3);
        code = d.drop(code);
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown.size(), 6u) << ::testing::PrintToString(shown);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(std::unique(shown.begin(), shown.end()), shown.end());
}

}  // namespace
