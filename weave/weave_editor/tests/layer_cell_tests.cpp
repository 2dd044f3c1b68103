// Layer cells: taking a cell out and putting it back, the double-weave
// operations against a plain reference, copying, swapping, satins in a
// cell and the repeat optimisation.
#include <gtest/gtest.h>

#include <random>

#include "weave_editor/basic_weaves.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/layer_cells.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "weave_test_support.h"

namespace {

// Each test sets up a small weave, shares its ends and picks out among layers with one layout
// string a side, runs an operation on the selected cell and compares the outcome with text or a
// reference. A cell is the crossing of one warp layer with one weft layer: under layouts "12" and
// "12", cell (0, 1) holds ends 0, 2, 4 and picks 1, 3, 5 and so on. Weave, layout, selection and
// bell count are globals, so tests that loop reset the world in every round. The order is kept
// throughout: set the weave, parse the layout, then choose a cell.
class LayerCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        weaveRefresh = WeaveRefreshHooks();
        groupEnds = groupPicks = 8;
        doubleLayoutUi.windowMapped = [] { return true; };
    }
    void layout(const char *warp, const char *weft) {
        weaveState.warpLayout = warp;
        weaveState.weftLayout = weft;
        parseDoubleLayout();
    }
    void select(int a, int b, int mode = 0) {
        doubleLayout.side[0].selectedLayer = a;
        doubleLayout.side[1].selectedLayer = b;
        doubleLayout.selectionMode = mode;
    }
    // Reading a cell moves the selection to (a, b) and leaves it there; only the selection mode is
    // kept. Checks on the selected layer therefore have to come before the first call, and an
    // operation that follows works on the cell last read.
    std::string cellText(int a, int b) {
        select(a, b, doubleLayout.selectionMode);
        BitMatrix m;
        EXPECT_TRUE(extractLayerCell(&weaveState.weave, &m));
        return matrixText(&m);
    }
};

// The threads of a layer by the sequence alone (no position tables).
std::vector<int> layerThreads(int side, int layer, int threads) {
    const DoubleLayoutSide &d = doubleLayout.side[side];
    std::vector<int> out;
    for (int t = 0; t < threads; ++t)
        if (d.layerOf(t) == layer) out.push_back(t);
    return out;
}

// Wraps negative values as well, which the shifts need at the edge: mod(-1, 5) is 4, where a plain
// % would give -1.
int mod(int a, int b) { return ((a % b) + b) % b; }

// Plain reference of the cell transforms.
bool referenceTransform(Grid &g, int n) {
    const Grid o = g;
    const int w = g.w, h = g.h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = o.at(x, y);
            switch (n) {
            case 1: v = !v; break;
            case 2: v = 0; break;
            case 3: v = o.at(mod(x + 1, w), y); break;  // to the left (the Left key)
            case 4: v = o.at(mod(x - 1, w), y); break;
            case 5: v = o.at(x, mod(y - 1, h)); break;
            case 6: v = o.at(x, mod(y + 1, h)); break;
            case 7: v = o.at(x, h - 1 - y); break;
            case 8: v = o.at(w - 1 - x, y); break;
            case 9: v = o.at(mod(x - y, w), y); break;
            case 10: v = o.at(mod(x + y, w), y); break;
            case 11: v = o.at(x, mod(y - x, h)); break;
            case 12: v = o.at(x, mod(y + x, h)); break;
            // Doubles each end and keeps only the left half of the cell: with w = 4 the columns
            // come from 0, 0, 1, 1.
            case 17: v = o.at(x / 2, y); break;
            case 18: v = o.at(x, y / 2); break;
            case 22:
                // Exchanging ends and picks only fits a cell with as many ends as picks.
                if (w != h) return false;
                v = o.at(y, x);
                break;
            default: break;
            }
            g.at(x, y) = uint8_t(v);
        }
    if (n == 21) {
        // Toggles a diagonal that wraps on the shorter side and runs the length of the longer one.
        // For 2 x 3 the cells are (0,0), (1,1) and (0,2).
        for (int i = 0; i < std::max(w, h); ++i) g.at(i % w, i % h) ^= 1;
    }
    return true;
}

// Applies each operation twice, once by referenceTransform() on cells gathered thread by thread
// and once by the real code, then compares whole weaves, so a stray change outside the chosen
// cells fails too. The generator has a fixed seed, and the trace names the round to look at.
TEST_F(LayerCellTest, OperationsMatchAPlainReference) {
    std::mt19937 rng(2027);
    const int ops[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 18, 21, 22};
    for (int round = 0; round < 300; ++round) {
        resetWeaveWorld();
        weaveRefresh = WeaveRefreshHooks();
        const int warpLayers = 1 + int(rng() % 5), weftLayers = 1 + int(rng() % 5);
        std::string wt, ft;
        // The first characters name each layer once, in order, and the random ones follow. The
        // loop runs past n if need be, so no layer is absent from the layout string.
        for (int i = 0, n = 1 + int(rng() % 8); i < n || wt.size() < size_t(warpLayers); ++i)
            wt.push_back(char('1' + (i < warpLayers ? i : int(rng() % warpLayers))));
        for (int i = 0, n = 1 + int(rng() % 8); i < n || ft.size() < size_t(weftLayers); ++i)
            ft.push_back(char('1' + (i < weftLayers ? i : int(rng() % weftLayers))));
        const int ends = 1 + int(rng() % 40), picks = 1 + int(rng() % 40);
        BitMatrix w;
        randomMatrix(&w, ends, picks, unsigned(round));
        setStateWeave(&w);
        layout(wt.c_str(), ft.c_str());
        const int mode = int(rng() % 3);
        const int a = int(rng() % unsigned(doubleLayout.side[0].layers));
        const int b = int(rng() % unsigned(doubleLayout.side[1].layers));
        select(a, b, mode);
        const int op = ops[rng() % std::size(ops)];
        SCOPED_TRACE("round " + std::to_string(round) + " op " + std::to_string(op) + " mode " +
                     std::to_string(mode) + " layouts " + wt + "/" + ft);

        Grid want = toGrid(&weaveState.weave);
        std::vector<std::pair<int, int>> cells;
        // Mode 0 works on the one cell, mode 1 on the warp layer with every weft layer, mode 2 on
        // the weft layer with every warp layer.
        if (mode == 0) cells = {{a, b}};
        if (mode == 1)
            for (int f = 0; f < doubleLayout.side[1].layers; ++f) cells.emplace_back(a, f);
        if (mode == 2)
            for (int k = 0; k < doubleLayout.side[0].layers; ++k) cells.emplace_back(k, b);
        int beeps = 0;
        for (auto [ca, cb] : cells) {
            const auto es = layerThreads(0, ca, ends), ps = layerThreads(1, cb, picks);
            // A layer may have no threads when the weave is shorter than the layout; such a cell
            // is passed over without a bell.
            if (es.empty() || ps.empty()) continue;
            Grid g;
            g.w = int(es.size());
            g.h = int(ps.size());
            g.v.resize(size_t(g.w * g.h));
            for (int j = 0; j < g.h; ++j)
                for (int k = 0; k < g.w; ++k) g.at(k, j) = uint8_t(want.at(es[size_t(k)], ps[size_t(j)]));
            if (!referenceTransform(g, op)) {
                // Only operation 22 gets here, and each cell that is not square counts for one
                // bell. The other cells of the row or column are still transformed.
                ++beeps;
                continue;
            }
            for (int j = 0; j < g.h; ++j)
                for (int k = 0; k < g.w; ++k) want.at(es[size_t(k)], ps[size_t(j)]) = uint8_t(g.at(k, j));
        }
        applyDoubleWeaveOperation(op);
        const Grid got = toGrid(&weaveState.weave);
        ASSERT_EQ(got.v, want.v);
        if (op == 22) {
            EXPECT_EQ(beepCount, beeps);
        }
        // The selection ends on the last cell visited.
        if (!cells.empty()) {
            EXPECT_EQ(doubleLayout.side[0].selectedLayer, cells.back().first);
            EXPECT_EQ(doubleLayout.side[1].selectedLayer, cells.back().second);
        }
    }
}

TEST_F(LayerCellTest, WideningAndUnknownNumbersKeepTheRestOfTheWeave) {
    setStateWeave({"1100", "0110", "0011", "1001"});
    layout("12", "1");
    select(1, 0);
    applyDoubleWeaveOperation(15);  // only the ends of warp layer 2 change
    EXPECT_EQ(cellText(0, 0), "10\n01\n01\n10\n");
    const std::string before = matrixText(&weaveState.weave);
    // The unknown number is run on cell (0, 0), which the read above has selected.
    applyDoubleWeaveOperation(40);
    EXPECT_EQ(matrixText(&weaveState.weave), before);
}

TEST_F(LayerCellTest, StoresRepeatOrCut) {
    BitMatrix w;
    allocMatrix(&w, 16, 12);
    setStateWeave(&w);
    layout("12", "12");  // cells of 8 x 6
    BitMatrix small;
    fillMatrix(&small, {"1000", "0100", "0010", "0001"});
    select(1, 1);
    storeLayerCell(&small, &weaveState.weave);
    EXPECT_EQ(beepCount, 0);
    // The 4 x 4 weave fills the cell from its first end and pick: twice across, then picks 4 and 5
    // start it again.
    EXPECT_EQ(cellText(1, 1), "10001000\n01000100\n00100010\n00010001\n10001000\n01000100\n");
    EXPECT_EQ(cellText(0, 0), "00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n");
    // 8 x 8 onto 4 x 4: the bell and the first 4 ends of the first 4 picks.
    resetWeaveWorld();
    allocMatrix(&w, 8, 8);
    setStateWeave(&w);
    layout("12", "12");
    BitMatrix big;
    makeBasicWeave(&big, 8);
    select(0, 1);
    storeLayerCell(&big, &weaveState.weave);
    EXPECT_EQ(beepCount, 1);
    // The rows fit a step of 3 ends in a repeat of 8: ends 0, 3, 6 and 1. End 6 lies beyond the
    // four that are kept, so the third row is empty.
    EXPECT_EQ(cellText(0, 1), "1000\n0001\n0000\n0100\n");
}

TEST_F(LayerCellTest, StoringKeepsAConsistentDraft) {
    std::mt19937 rng(5);
    for (int round = 0; round < 30; ++round) {
        resetWeaveWorld();
        BitMatrix w;
        randomColumnWeave(&w, 24, 12, 4, unsigned(round));
        setStateWeave(&w);
        checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
        weaveState.draftVisible = 1;
        weaveSettings.clearDraftingOnCopy = 0;  // else a store clears the threading
        ASSERT_TRUE(draftReproducesWeave());
        layout("12", "123");
        select(int(rng() % 2), int(rng() % 3));
        BitMatrix cell;
        // Each layer cell has 24 / 2 = 12 ends and 12 / 3 = 4 picks, so the random one is never
        // too large and is repeated, not cut.
        randomMatrix(&cell, 1 + int(rng() % 12), 1 + int(rng() % 4), unsigned(round + 100));
        storeLayerCell(&cell, &weaveState.weave);
        EXPECT_TRUE(draftReproducesWeave()) << "round " << round;
    }
}

TEST_F(LayerCellTest, CopyAndSwap) {
    setStateWeave({"1010", "0000", "0101", "0000"});
    layout("12", "12");  // cells 2 x 2: (0,0) = ends 0,2 picks 0,2
    copyLayerCells(0, 0, 1, 1);
    EXPECT_EQ(doubleLayout.side[0].selectedLayer, 1);
    EXPECT_EQ(cellText(1, 1), cellText(0, 0));
    EXPECT_EQ(undoRing.position, 0);  // one snapshot taken
    setStateWeave({"1010", "0000", "0000", "0000"});
    layout("12", "12");
    // The two cells differ, "11" over "00" against all zeros, so a swap that did nothing would
    // fail.
    const std::string a = cellText(0, 0), b = cellText(1, 0);
    swapLayerCells(0, 0, 1, 0);
    EXPECT_EQ(cellText(0, 0), b);
    EXPECT_EQ(cellText(1, 0), a);
    // Columns in mode 1: every weft layer of the warp layer.
    setStateWeave({"1000", "0000", "0010", "0000"});
    layout("12", "12");
    doubleLayout.selectionMode = 1;
    copyLayerCells(0, 0, 1, 0);
    EXPECT_EQ(cellText(1, 0), cellText(0, 0));
    EXPECT_EQ(cellText(1, 1), cellText(0, 1));
}

TEST_F(LayerCellTest, SatinInACell) {
    struct Case {
        int period, step;
    };
    for (const Case c : {Case{8, 11}, Case{5, 7}}) {
        resetWeaveWorld();
        weaveRefresh = WeaveRefreshHooks();
        doubleLayoutUi.windowMapped = [] { return true; };
        BitMatrix w;
        allocMatrix(&w, 2 * c.period * 2, 2 * c.period * 2);
        // x / 2 is the position inside a layer, so in every cell one end in each c.period is
        // raised on all picks. This gives the cell its repeat before the satin is made.
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x) setMatrixBit(&w, x, y, (x / 2) % c.period == 0);
        setStateWeave(&w);
        layout("12", "12");
        select(0, 0);
        makeLayerSatin(1, 1);
        BitMatrix m;
        extractLayerCell(&weaveState.weave, &m);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                EXPECT_EQ(getMatrixBit(&m, x, y), x % c.period == y * c.step % c.period ? 1 : 0);
    }
    // In column mode the satin is expected to ring the bell.
    doubleLayout.selectionMode = 1;
    makeLayerSatin(0, 1);
    EXPECT_EQ(beepCount, 1);
}

TEST_F(LayerCellTest, BasicWeaveInEveryCellOfAColumn) {
    BitMatrix w;
    allocMatrix(&w, 8, 8);
    setStateWeave(&w);
    layout("12", "12");
    select(1, 0, 1);
    setLayerBasicWeave(2);
    EXPECT_EQ(cellText(1, 0), "1010\n0101\n1010\n0101\n");
    EXPECT_EQ(cellText(1, 1), "1010\n0101\n1010\n0101\n");
    // The other warp layer must stay empty, as only the selected column is filled.
    EXPECT_EQ(cellText(0, 1), "0000\n0000\n0000\n0000\n");
}

TEST_F(LayerCellTest, OptimiseFindsTheSmallestSizeOfWholeRepeats) {
    BitMatrix w;
    allocMatrix(&w, 20, 4);
    setStateWeave(&w);
    layout("12", "1");
    select(0, 0);
    BitMatrix four, six;
    makeBasicWeave(&four, 104);
    makeBasicWeave(&six, 106);
    storeLayerCell(&four, &weaveState.weave);  // repeat width 4
    select(1, 0);
    storeLayerCell(&six, &weaveState.weave);  // repeat width 6 (cut to 4 picks)
    select(1, 0);
    optimiseLayerRepeats();
    // Each warp layer has 10 ends, which holds whole repeats of neither 4 nor 6. The smallest size
    // that suits both is 12, so two layers make 24.
    EXPECT_EQ(weaveState.ends, 24);
    EXPECT_EQ(doubleLayout.side[0].threadCount[0], 12);
    EXPECT_EQ(doubleLayout.side[0].selectedLayer, 1);
    // Refusals: a layout by colour, or one layer a side.
    const int bells = beepCount;
    doubleLayout.side[0].mode = 2;
    optimiseLayerRepeats();
    EXPECT_EQ(beepCount, bells + 1);
    // Put back first, so that the next refusal comes from the single layers and not from the mode.
    doubleLayout.side[0].mode = 0;
    layout("1", "1");
    optimiseLayerRepeats();
    EXPECT_EQ(beepCount, bells + 2);
}

TEST_F(LayerCellTest, ColumnModeEndsOnTheLastWeftLayer) {
    BitMatrix w;
    allocMatrix(&w, 6, 6);
    setStateWeave(&w);
    layout("12", "123");
    select(0, 0, 1);
    applyDoubleWeaveOperation(1);
    // Three weft layers are visited in turn, so the selection moves from 0 to 2.
    EXPECT_EQ(doubleLayout.side[1].selectedLayer, 2);
    EXPECT_EQ(doubleLayout.selectionMode, 1);
}

}  // namespace
