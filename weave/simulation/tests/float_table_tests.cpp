// Float-position tables and cut-float masks.
#include "sim_test_support.h"

#include "fabric/fabric_state.h"
#include "qbase/random.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

namespace {

uint8_t at(int e, int p) { return FloatPositionTable[size_t(p) * size_t(weaveState.ends) + size_t(e)]; }

// n-end satin, end up on (5 - shift) picks of 5; "1" end up.
std::vector<std::string> satin(bool warpFaced) {
    std::vector<std::string> rows(5, std::string(5, warpFaced ? '1' : '.'));
    for (int p = 0; p < 5; ++p) rows[size_t(p)][size_t((p * 2) % 5)] = warpFaced ? '.' : '1';
    return rows;
}

TEST(FloatTable, PlainAndSatins) {
    resetSimulationWorld();
    setWeaveRows({"1.1.", ".1.1", "1.1.", ".1.1"});
    buildFloatTablesForked();
    for (uint8_t b : FloatPositionTable) EXPECT_EQ(b, 0x00);

    // Warp-faced satin: each end's float of 4 picks reads 0x30 0x21 0x12 0x03
    // from its first to its last pick.
    setWeaveRows(satin(true));
    buildFloatTablesForked();
    for (int e = 0; e < 5; ++e) {
        int down = 0;
        while (getMatrixBit(&weaveState.weave, e, down)) ++down;
        const uint8_t expect[] = {0x30, 0x21, 0x12, 0x03};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(at(e, (down + 1 + k) % 5), expect[k]) << "end " << e;
    }
    // Weft-faced satin: 0x03 0x12 0x21 0x30 from the first to the last end.
    setWeaveRows(satin(false));
    buildFloatTablesForked();
    for (int p = 0; p < 5; ++p) {
        int up = 0;
        while (!getMatrixBit(&weaveState.weave, up, p)) ++up;
        const uint8_t expect[] = {0x03, 0x12, 0x21, 0x30};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(at((up + 1 + k) % 5, p), expect[k]) << "pick " << p;
    }
}

// One pick of 22 ends with a weft float of 20 (ends 1..20), the rest plain-ish.
void longWeftFloat(int floatLength) {
    std::string row0(22, '1'), row1(22, '.');
    for (int e = 1; e <= floatLength; ++e) row0[size_t(e)] = '.';
    setWeaveRows({row0, row1});
}

TEST(FloatTable, CapsCutsAndEndlessLines) {
    resetSimulationWorld();
    longWeftFloat(20);
    buildFloatTablesForked();
    // Pick 0: cell of the float k = 0..19 at end 1 + k: min(k, 15) << 4 | min(19 - k, 15).
    EXPECT_EQ(at(1, 0), 0x0F);
    EXPECT_EQ(at(10, 0), 0x9A);  // k = 9: 9 from the first end, 10 to the last
    EXPECT_EQ(at(20, 0), 0xF0);
    // End 0 is up on pick 0 and down on pick 1; ends 1..20 are down on every pick:
    // their warp line never changes, then the weft pass writes its floats.
    EXPECT_EQ(at(21, 0), 0x00);  // warp float of 1 on pick 0
    // Cut weft floats, length 10 and pull 2: the float of 20 is capped at 2.
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeTypeSim = 2;
    fabricProperties.coupeLengthSim = 10;
    fabricProperties.coupePullSim = 2;
    resetFloatTables();
    buildFloatTablesForked();
    EXPECT_EQ(at(1, 0), 0x02);
    EXPECT_EQ(at(10, 0), 0x22);
    EXPECT_EQ(at(20, 0), 0x20);

    // An end up on every pick: 0xFF down its column.
    resetSimulationWorld();
    setWeaveRows({"11.", "1.1", "11."});
    buildFloatTablesForked();
    for (int p = 0; p < 3; ++p) EXPECT_EQ(at(0, p), 0xFF);
}

TEST(FloatTable, PickGroupingCountsFirstPicksOnly) {
    resetSimulationWorld();
    // End 0 up on picks 0..5, down on 6 and 7; picks grouped 2 2 2 2.
    setWeaveRows({"1.", "1.", "1.", "1.", "1.", "1.", ".1", ".1"});
    setSpacingText(1, "2");
    updateThreadSpacing(1);
    buildFloatTablesForked();
    // Warp float on picks 0..5: first picks 0, 2, 4. From the start: 0 0 1 1 2 2;
    // to the end: 2 2 1 1 0 0.
    const uint8_t expect[] = {0x20, 0x20, 0x11, 0x11, 0x02, 0x02};
    for (int p = 0; p < 6; ++p) EXPECT_EQ(at(0, p), expect[p]) << p;
}

TEST(FloatTable, SecondCallOnTheSameWeaveDoesNothing) {
    resetSimulationWorld();
    setWeaveRows(satin(true));
    buildFloatTablesForked();
    EXPECT_EQ(floatTableBuilds, 1);
    buildFloatTablesForked();
    EXPECT_EQ(floatTableBuilds, 1);
    setMatrixBit(&weaveState.weave, 0, 0, !getMatrixBit(&weaveState.weave, 0, 0));
    buildFloatTablesForked();
    EXPECT_EQ(floatTableBuilds, 2);
    setSpacingText(1, "2 1");
    updateThreadSpacing(1);
    buildFloatTablesForked();
    EXPECT_EQ(floatTableBuilds, 3);
}

// The table by a plain reading of the rules, for random weaves.
std::vector<uint8_t> referenceTable(int cap) {
    const int E = weaveState.ends, P = weaveState.picks;
    std::vector<uint8_t> t(size_t(E) * size_t(P), 0);
    auto up = [&](int e, int p) { return getMatrixBit(&weaveState.weave, e, p) != 0; };
    for (int e = 0; e < E; ++e) {  // warp pass
        bool uniform = true;
        for (int p = 1; p < P; ++p) uniform = uniform && up(e, p) == up(e, 0);
        for (int p = 0; p < P; ++p) {
            if (uniform) {
                t[size_t(p) * E + e] = 0xFF;
                continue;
            }
            if (!up(e, p)) continue;
            int a = 0, b = 0;
            while (up(e, (p - a - 1 + P) % P)) ++a;
            while (up(e, (p + b + 1) % P)) ++b;
            t[size_t(p) * E + e] = uint8_t(std::min(b, cap) << 4 | std::min(a, cap));
        }
    }
    for (int p = 0; p < P; ++p) {  // weft pass
        bool uniform = true;
        for (int e = 1; e < E; ++e) uniform = uniform && up(e, p) == up(0, p);
        for (int e = 0; e < E; ++e) {
            if (uniform) {
                t[size_t(p) * E + e] = 0xFF;
                continue;
            }
            if (up(e, p)) continue;
            int a = 0, b = 0;
            while (!up((e - a - 1 + E) % E, p)) ++a;
            while (!up((e + b + 1) % E, p)) ++b;
            t[size_t(p) * E + e] = uint8_t(std::min(a, cap) << 4 | std::min(b, cap));
        }
    }
    return t;
}

void randomWeave(int E, int P, int density, unsigned seed) {
    qbase::seedRandom(seed);
    std::vector<std::string> rows(size_t(P), std::string(size_t(E), '.'));
    for (auto &r : rows)
        for (char &c : r) c = qbase::qRandom() % 100 < density ? '1' : '.';
    setWeaveRows(rows);
}

TEST(FloatTable, RandomWeavesAgainstReferenceAndForkedBuild) {
    const struct {
        int ends, picks, density;
    } cases[] = {{7, 5, 50}, {40, 33, 85}, {300, 200, 10}, {64, 64, 97}};
    for (const auto &c : cases) {
        resetSimulationWorld();
        randomWeave(c.ends, c.picks, c.density, unsigned(c.ends * 31 + c.picks));
        buildFloatTablesForked();
        EXPECT_EQ(FloatPositionTable, referenceTable(15)) << c.ends << "x" << c.picks;
    }
    // Four processes over the headless segment give the same bytes.
    resetSimulationWorld();
    randomWeave(700, 500, 60, 7);
    buildFloatTablesForked();
    const std::vector<uint8_t> single = FloatPositionTable;
    ASSERT_TRUE(makeHeadlessSegment());
    resetFloatTables();
    ProcessCount = 4;
    forkedChildren = 0;
    buildFloatTablesForked();
    EXPECT_GT(forkedChildren, 0);
    EXPECT_EQ(FloatPositionTable, single);
    // Failed forks: the parent computes those slices itself.
    resetFloatTables();
    std::fill(bandSegment.data, bandSegment.data + bandSegment.bytesPerLine * size_t(bandSegment.lines), 0x5A);
    failForks = 1000;
    buildFloatTablesForked();
    EXPECT_EQ(FloatPositionTable, single);
    failForks = 0;
    // No child is left to reap.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    releaseHeadlessSegment();
}

TEST(CutMasks, PullKeepsStubsAndCountsCutCells) {
    resetSimulationWorld();
    longWeftFloat(12);  // pick 0: weft float over ends 1..12
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeTypeSim = 2;
    fabricProperties.coupeLengthSim = 10;
    fabricProperties.coupePullSim = 3;
    weaveChangedFlag = 1;
    updateFloatTables();
    const BitMatrix *m = cutMask(1);
    ASSERT_NE(m, nullptr);
    std::string cut;
    for (int e = 0; e < 22; ++e) cut += getMatrixBit(m, e, 0) ? '1' : '0';
    EXPECT_EQ(cut, "0000111111000000000000");
    EXPECT_EQ(cutCellsPerThread[1][0], 6);
    // Pick 1 never changes (all weft up): one endless float, cut whole, and a
    // line that is all set has no ends to pull.
    EXPECT_EQ(cutCellsPerThread[1][1], 22);
    EXPECT_TRUE(cutCellsPerThread[0].empty());
    EXPECT_EQ(weaveChangedFlag, 0);
    // Off again: masks freed.
    fabricProperties.coupeSim = 0;
    updateFloatTables();
    EXPECT_EQ(cutMask(1), nullptr);
}

// A thread that never interlaces (under the crossing threads all the way)
// is cut whole, like an endless float; threads that interlace keep theirs.
TEST(CutMasks, ThreadThatNeverInterlacesIsCutWhole) {
    resetSimulationWorld();
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeLengthSim = 5;
    fabricProperties.coupePullSim = 0;
    // Pick 1: every end up, the pick never shows.
    setWeaveRows({"1.1.1.", "111111", ".1.1.1", "1.1.1."});
    fabricProperties.coupeTypeSim = 2;
    updateFloatTables();
    ASSERT_NE(cutMask(1), nullptr);
    EXPECT_EQ(cutCellsPerThread[1][1], 6);
    EXPECT_EQ(cutCellsPerThread[1][0], 0);
    EXPECT_EQ(cutCellsPerThread[1][2], 0);
    // End 5: down on every pick.
    setWeaveRows({"1.1.1.", ".1.1..", "1.1.1.", ".1.1.."});
    fabricProperties.coupeTypeSim = 1;
    updateFloatTables();
    ASSERT_NE(cutMask(0), nullptr);
    EXPECT_EQ(cutCellsPerThread[0][5], 4);
    EXPECT_EQ(cutCellsPerThread[0][4], 0);
    EXPECT_EQ(cutCellsPerThread[0][0], 0);
}

TEST(CutMasks, BothSidesRefinedAgainstEachOther) {
    resetSimulationWorld();
    // End 2 floats over picks 0..11 (up); pick 12 is all weft, pick 13 plain.
    std::vector<std::string> rows;
    for (int p = 0; p < 12; ++p) rows.push_back(p % 2 ? ".1111" : "1.1..");
    rows.push_back(".....");
    rows.push_back("1.1.1");
    setWeaveRows(rows);
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeTypeSim = 3;
    fabricProperties.coupeLengthSim = 10;
    fabricProperties.coupePullSim = 1;
    updateFloatTables();
    ASSERT_NE(cutMask(0), nullptr);
    ASSERT_NE(cutMask(1), nullptr);
    // Pick 12 never changes: its weft is cut whole. End 2 is up on every other
    // pick, and at pick 12 the pick is on top but cut, so the end's line counts
    // as one endless float: cut whole, and with every cell set it keeps its ends.
    int warpCut = 0;
    for (int p = 0; p < 14; ++p) warpCut += getMatrixBit(cutMask(0), 2, p);
    EXPECT_EQ(warpCut, 14);
    EXPECT_EQ(cutCellsPerThread[0][2], 14);
    // End 0: up on even picks and 13, pick 12 cut: a run of 3 (12, 13, 0) is not cut.
    EXPECT_EQ(cutCellsPerThread[0][0], 0);
    EXPECT_EQ(cutCellsPerThread[1].size(), size_t(kThreadLimit32));
}

}  // namespace
