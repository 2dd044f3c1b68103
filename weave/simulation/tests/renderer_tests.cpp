// The fabric renderer: hand-worked pixels of the weave view and of the
// simulated cloth, the surface effects, fibres, overprint and the invariants
// of banded renders.
#include "sim_test_support.h"

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/yarn_file.h"
#include "qbase/random.h"
#include "qtest.h"
#include "shell/setupfile.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/cell_preview.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/render_parts.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/render/surface_images.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Rgb &c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

void setColour(int slot, Rgb c) {
    ColorEntry &e = ThreadColorTable[slot];
    e.screenR = e.printR = uint8_t(c.r);
    e.screenG = e.printG = uint8_t(c.g);
    e.screenB = e.printB = uint8_t(c.b);
    e.L = e.a = e.b = 0;
    e.separatePrint = 0;
    setColorPixel(&e);
}

const Rgb kWarp{200, 40, 30}, kWeft{20, 60, 210}, kBack{255, 255, 255};

// A fabric of the weave rows (pick 0 first), one warp colour A and one weft
// colour a unless texts are given, yarns at their start values.
void fabric(const std::vector<std::string> &rows, const char *warp = "1A", const char *weft = "1a") {
    resetSimulationWorld();
    static bool started = false;
    if (!started) {
        qbase::seedRandom(1);
        fillIrregularityTable();
        buildYarnShadeMaps();
        started = true;
    }
    if (!ThreadColorTable) {
        ASSERT_TRUE(makeThreadColourTables());
    }
    resetRenderSwitches();
    setRenderTestSeed(1, 7);
    forceJitter = 0;
    forgetJitterTables();
    secondMatrixOn = 0;
    overprintImages[0] = OverprintImage();
    overprintImages[1] = OverprintImage();
    wrinkleMap = GreyImage();
    noiseTexture = GreyImage();
    renderSampleProbe = nullptr;
    for (int k = 0; k < kYarnRecords; ++k) resetYarnRecord(&yarnTable[k]);
    for (int k = 0; k < kYarnRecords; ++k) yarnTable[k].hairProbability = 0;
    setWeaveRows(rows);
    ASSERT_TRUE(setPatternFromText(0, warp));
    rebuildThreadSequence(0);
    ASSERT_TRUE(setPatternFromText(1, weft));
    rebuildThreadSequence(1);
    for (int k = 0; k < 50; ++k) setColour(k, k < 25 ? kWarp : kWeft);
    setColour(kBackgroundSlot, kBack);
    fabricProperties.warpDensity = fabricProperties.weftDensity = 200;
    simulationShown = 1;
    colouredWeaveFlag = 1;
    SimulationQuality = 0;
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    // Every yarn prepared afresh (earlier tests may have changed its table),
    // from a fixed random sequence.
    for (int k = 0; k < kThreadColors; ++k) preparedYarns[k].count = -1;
    qbase::seedRandom(3);
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    prepareRenderTables();
}

struct Picture {
    int w = 0, h = 0, bpp = 3;
    std::vector<uint8_t> px;
    Rgb at(int x, int y) const {
        const uint8_t *p = px.data() + (size_t(y) * w + x) * bpp;
        if (bpp == 4) return {p[2], p[1], p[0]};
        return {p[0], p[1], p[2]};
    }
    uint32_t word(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, px.data() + (size_t(y) * w + x) * 4, 4);
        return v;
    }
    uint8_t byte(int x, int y) const { return px[size_t(y) * w * bpp + size_t(x) * bpp]; }
};

// Renders the rectangle (x, y, w, h) of a picture `height` rows high.
Picture render(int w, int h, int bpp = 3, int height = -1, int x = 0, int y = 0, int res = 96000, int alpha = 0,
               int lab = 0, int print = 0) {
    Picture p;
    p.w = w, p.h = h, p.bpp = bpp;
    p.px.assign(size_t(w) * h * bpp, 0xEE);
    seedRenderBand(0, 0);
    renderFabric(p.px.data(), w * bpp, bpp, x, y, w, h, height < 0 ? h : height, res, res, print, alpha, lab);
    return p;
}

Rgb slotRgb(int slot) {
    const ColorEntry &e = ThreadColorTable[slot];
    return {e.screenR, e.screenG, e.screenB};
}

// ---- Weave view --------------------------------------------------------------

TEST(WeaveView, ZoomOneIsOneCellPerPixel) {
    const std::vector<std::string> rows = {"1..", ".1.", "..1", "11."};
    fabric(rows, "1A", "1a");
    simulationShown = 0;
    viewZoom = 1;
    const Picture p = render(3, 4);
    // Row r from the top shows pick (height - r - 1).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(p.at(c, r), rows[size_t(3 - r)][size_t(c)] == '1' ? kWarp : kWeft) << c << "," << r;
}

TEST(WeaveView, ZoomFourShadesTheCellAcross) {
    fabric({"1."});
    simulationShown = 0;
    viewZoom = 4;
    const Rgb row0{100, 100, 100}, row1{200, 40, 0}, row2{0, 20, 240};
    setColour(threadColorSlot(0, 0, 0, 0), row0);
    setColour(threadColorSlot(0, 0, 1, 0), row1);
    setColour(threadColorSlot(0, 0, 2, 0), row2);
    const Picture p = render(4, 4);
    // Columns of the warp cell: row 1, (row 1 + 3 row 0) / 4, (3 row 0 + row 2) / 4, row 2.
    const Rgb expect[4] = {row1, {(200 + 300) >> 2, (40 + 300) >> 2, (0 + 300) >> 2},
                           {(300 + 0) >> 2, (300 + 20) >> 2, (300 + 240) >> 2}, row2};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_EQ(p.at(c, r), expect[c]) << c << "," << r;
}

TEST(WeaveView, ReductionAveragesCells) {
    fabric({"1.", ".1"});
    simulationShown = 0;
    viewZoom = -2;
    const Picture p = render(2, 2);
    // Two warp and two weft cells: the sum over four, truncated.
    const Rgb mean{(2 * kWarp.r + 2 * kWeft.r) / 4, (2 * kWarp.g + 2 * kWeft.g) / 4, (2 * kWarp.b + 2 * kWeft.b) / 4};
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r) EXPECT_EQ(p.at(c, r), mean);
    // 1-byte output fills the reduction with palette index 254.
    const Picture q = render(2, 2, 1);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(q.byte(c, 0), 254);
}

TEST(WeaveView, BlackAndWhiteReductionScalesTheWeftCount) {
    // 57 of the 169 cells of a 13 x 13 repeat are weft-up: one pixel at 1/13
    // covers the repeat and is 57 x (255 x 2^20 / 169) >> 20 = 86 grey.
    std::vector<std::string> rows(13, std::string(13, '1'));
    for (int r = 0; r < 4; ++r) rows[size_t(r)] = std::string(13, '.');
    rows[4] = ".....11111111";
    fabric(rows);
    simulationShown = 0;
    colouredWeaveFlag = 0;
    viewZoom = -13;
    EXPECT_EQ(render(1, 1).at(0, 0), (Rgb{86, 86, 86}));
}

TEST(WeaveView, EmptyPickIsAGreyLine) {
    fabric({"1.", ".1", "1.", ".1"}, "1A", "1a");
    simulationShown = 0;
    viewZoom = 1;
    weaveState.weftThreadColors[1] = 49;
    const Picture p = render(2, 4);
    // Pick 1 is picture row 2 of 4.
    EXPECT_EQ(p.at(0, 2), (Rgb{128, 128, 128}));
    EXPECT_EQ(p.at(1, 2), (Rgb{128, 128, 128}));
    EXPECT_EQ(p.at(0, 3), kWarp);
    // Black and white, 1-byte: palette index 253.
    colouredWeaveFlag = 0;
    const Picture q = render(2, 4, 1);
    EXPECT_EQ(q.byte(0, 2), 253);
    EXPECT_EQ(q.byte(1, 2), 253);
}

TEST(WeaveView, BlackAndWhite) {
    fabric({"1.", ".1"});
    simulationShown = 0;
    colouredWeaveFlag = 0;
    const struct {
        int zoom, plan;
        Rgb warpColumns[3];  // the first columns of the warp cell on pick 0
        Rgb weftRows[3];     // the rows of the weft cell from the bottom
    } cases[] = {
        {1, 0, {{0, 0, 0}}, {{235, 235, 235}}},
        {3, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}},
        // Shaded: 10 w1 + 5 w0 for the warp (400 040 004: 20, 40, 0), (215 w2 + 235 w1 + 255 w0) / 4 for the weft.
        {3, 1, {{20, 20, 20}, {40, 40, 40}, {0, 0, 0}}, {{255, 255, 255}, {235, 235, 235}, {215, 215, 215}}},
    };
    for (const auto &c : cases) {
        viewZoom = c.zoom;
        weavePlanViewFlag = c.plan;
        const int z = c.zoom, H = 2 * z;
        const Picture p = render(2 * z, H);
        for (int i = 0; i < z; ++i) {
            // Pick 0 is the bottom cell row; end 0 is up there.
            EXPECT_EQ(p.at(i, H - 1), c.warpColumns[i]) << "zoom " << z << " plan " << c.plan << " column " << i;
            // End 1 is down on pick 0: the weft rows from the bottom.
            EXPECT_EQ(p.at(z, H - 1 - i), c.weftRows[i]) << "zoom " << z << " plan " << c.plan << " row " << i;
        }
    }
}

TEST(WeaveView, CutFloatTypes) {
    const std::vector<std::string> rows = {"111...", "111...", "...111", "...111", "1.1.1.", ".1.1.1"};
    const Rgb back = kBack;
    for (int type = 1; type <= 3; ++type) {
        fabric(rows);
        simulationShown = 0;
        viewZoom = 1;
        fabricProperties.coupeSim = 1;
        fabricProperties.coupeTypeSim = type;
        fabricProperties.coupePullSim = 0;
        fabricProperties.coupeLengthSim = 2;
        updateFloatTables();
        const BitMatrix *cw = cutMask(0), *cf = cutMask(1);
        ASSERT_TRUE(cw && cf);
        const Picture p = render(6, 6);
        int cuts = 0;
        for (int pick = 0; pick < 6; ++pick)
            for (int end = 0; end < 6; ++end) {
                const bool up = rows[size_t(pick)][size_t(end)] == '1';
                const bool wc = getMatrixBit(cw, end, pick), fc = getMatrixBit(cf, end, pick);
                cuts += wc + fc;
                Rgb expect;
                if (type == 1) expect = up && !wc ? kWarp : kWeft;
                else if (type == 2) expect = up || fc ? kWarp : kWeft;
                else if (up) expect = !wc ? kWarp : fc ? back : kWeft;
                else expect = !fc ? kWeft : wc ? back : kWarp;
                EXPECT_EQ(p.at(end, 5 - pick), expect) << "type " << type << " end " << end << " pick " << pick;
            }
        EXPECT_GT(cuts, 0) << type;
    }
}

TEST(WeaveView, SecondMatrixMarksAndPaletteIndices) {
    fabric({"1.", ".1"});
    simulationShown = 0;
    viewZoom = 1;
    secondMatrixOn = 1;
    secondWeaveMatrix = BitMatrix();
    ASSERT_TRUE(allocMatrix(&secondWeaveMatrix, 2, 2));
    setMatrixBit(&secondWeaveMatrix, 0, 0, 1);  // warp up
    setMatrixBit(&secondWeaveMatrix, 1, 0, 1);  // weft up
    const Picture p = render(2, 2);
    EXPECT_EQ(p.at(0, 1), (Rgb{192, 0, 0}));    // the marker's dark level
    EXPECT_EQ(p.at(1, 1), (Rgb{255, 64, 255}));  // its negative level
    EXPECT_EQ(p.at(0, 0), kWeft);
    secondMatrixOn = 0;
    const Picture q = render(2, 2, 1);
    EXPECT_EQ(q.byte(0, 1), uint8_t(ThreadColorTable[0].pixel));
    EXPECT_EQ(q.byte(1, 1), uint8_t(ThreadColorTable[25].pixel));
}

// The previews of the pattern tools: the caller's threads in the weave view
// at one pixel per thread whatever the view shows, the fabric's colours,
// weave and view settings given back.
TEST(CellPreview, CallersThreadsWhateverTheViewShowsAndEverythingGivenBack) {
    fabric({"1.", ".1"}, "1A 1B", "1a");
    const Rgb b{10, 200, 10}, c{240, 240, 0};
    setColour(threadColorSlot(0, 0, 0, 1), b);
    setColour(threadColorSlot(0, 0, 0, 2), c);
    // The view: simulation shown, black and white, an offset and a zoom.
    simulationShown = 1;
    colouredWeaveFlag = 0;
    viewThreadOffset = 2;
    viewZoom = 3;
    const std::vector<uint8_t> warpBefore = weaveState.warpThreadColors;
    const int endsBefore = weaveState.ends;
    // Columns A, C, B, C; rows a, a, a from the top; a twill of 3 x 3.
    BitMatrix twill;
    ASSERT_TRUE(allocMatrix(&twill, 3, 3));
    for (int i = 0; i < 3; ++i) setMatrixBit(&twill, i, i, 1);
    PreviewThreads ends, picks;
    ends.colour = {0, 2, 1, 2};
    ends.weaveIndex = {0, 1, 2, 3};
    picks.colour = {25, 25, 25};
    picks.weaveIndex = {2, 1, 0};
    Picture p;
    p.w = 4, p.h = 3, p.bpp = 3;
    p.px.assign(size_t(4 * 3 * 3), 0xEE);
    ASSERT_TRUE(renderCellPreview(p.px.data(), 4 * 3, 3, 4, 3, 1, twill, ends, picks));
    const Rgb columns[4] = {kWarp, c, b, c};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const int row = 2 - y;  // the weave row of pick y from the top
            const bool up = getMatrixBit(&twill, x % 3, row);
            EXPECT_EQ(p.at(x, y), up ? columns[x] : kWeft) << x << "," << y;
        }
    // Given back: the view settings, the colour arrays and the weave.
    EXPECT_EQ(simulationShown, 1);
    EXPECT_EQ(colouredWeaveFlag, 0);
    EXPECT_EQ(viewThreadOffset, 2);
    EXPECT_EQ(viewZoom, 3);
    EXPECT_EQ(weaveState.ends, endsBefore);
    EXPECT_TRUE(weaveState.warpThreadColors == warpBefore);
    EXPECT_EQ(weaveState.weave.width, 2);
    EXPECT_EQ(getMatrixBit(&weaveState.weave, 0, 0), 1);
    EXPECT_EQ(previewExtent[0], 0);
    EXPECT_EQ(previewExtent[1], 0);
    // Nothing drawn without threads.
    EXPECT_FALSE(renderCellPreview(p.px.data(), 4 * 3, 3, 4, 3, 1, twill, PreviewThreads{}, picks));
}

TEST(WeaveView, MixWeightsAddUpToFour) {
    int w[3];
    for (int p = 2; p <= 20; ++p)
        for (int i = 0; i < p; ++i) {
            ASSERT_TRUE(mixWeights(p, i, w));
            EXPECT_EQ(w[0] + w[1] + w[2], 4) << p << " " << i;
        }
    EXPECT_FALSE(mixWeights(21, 0, w));
    EXPECT_FALSE(mixWeights(1, 0, w));
    ASSERT_TRUE(mixWeights(11, 2, w));
    EXPECT_EQ((std::vector<int>{w[0], w[1], w[2]}), (std::vector<int>{3, 1, 0}));
}

}  // namespace

namespace {

// ---- Simulated cloth -------------------------------------------------------

int bodyOf(uint32_t e) { return int(e >> 24) & 15; }
int laneOf(uint32_t e) { return int(e >> 28) & 15; }

// The first index of a side's pixel table whose entry is thread t with the
// given body and lane test.
int tableIndex(int side, bool (*want)(uint32_t entry, int thread)) {
    const ThreadPixelTables &t = threadPixelTables[side];
    for (int i = 0; i < t.length; ++i)
        if (want(t.threadEntry[size_t(i)], 0)) return i;
    return -1;
}

// One sample at quality 0 on picture column 0 of the bottom row, at table
// entries i (warp) and j (weft).
Picture oneSample(int i, int j, int bpp = 3, int lab = 0) {
    forceJitter = 1;
    const int yStep = simulationStep(1, 96000);
    forcedJitter[0] = i * 64 + 32;
    forcedJitter[1] = j * 64 + 32 - yStep;  // (height - row) = 1
    return render(1, 1, bpp, 1, 0, 0, 96000, 0, lab);
}

// Every entry of the yarn's effect table shows the colour's first value.
void plainYarn(int k) {
    YarnRecord &y = yarnTable[k];
    for (int e = 0; e < y.effectEntries; ++e)
        for (int p = 1; p < 16; ++p) y.effectTable[16 * e + p] = 1;
}

TEST(Simulation, OneSampleShowsTheThreadOnTop) {
    fabric({"1.", ".1"});
    plainYarn(0);
    plainYarn(25);
    SimulationQuality = 0;
    // Centre of end 0's body, centre of pick 0's lane: end 0 is up on pick 0.
    const int i = tableIndex(0, [](uint32_t e, int) { return (e & 0xFFFF) == 0 && bodyOf(e) == 8; });
    const int j = tableIndex(1, [](uint32_t e, int) { return (e & 0xFFFF) == 0 && bodyOf(e) == 8 && laneOf(e) >= 5 && laneOf(e) <= 9; });
    ASSERT_GE(i, 0);
    ASSERT_GE(j, 0);
    EXPECT_EQ(oneSample(i, j).at(0, 0), slotRgb(threadColorSlot(0, 0, 0, 0)));
    // Between ends 0 and 1 (no body) on pick 0, in the cell of end 1: weft up.
    const int gap = tableIndex(0, [](uint32_t e, int) { return (e & 0xFFFF) == 1 && bodyOf(e) == 0; });
    if (gap >= 0) {
        // The pick dips under end 0 there: one of its shades.
        const Rgb c = oneSample(gap, j).at(0, 0);
        EXPECT_GT(c.b, c.r) << c;
    }
    // Between two ends where the pick is up: weft colour.
    const int mid = tableIndex(0, [](uint32_t e, int) { return (e & 0xFFFF) == 1 && bodyOf(e) == 8; });
    ASSERT_GE(mid, 0);
    EXPECT_EQ(oneSample(mid, j).at(0, 0), slotRgb(threadColorSlot(0, 0, 0, 25)));
    // L*a*b* output of a known colour: L* 50, a* 20, b* -30.
    ColorEntry &e = ThreadColorTable[0];
    e.L = 5000, e.a = 2000, e.b = -3000;
    const Picture lab = oneSample(i, j, 3, 1);
    EXPECT_EQ(lab.at(0, 0), (Rgb{50, 20, 256 - 30}));
}

// Sub-pixel cells of every sample of one pixel.
// The jitter index decides the cell (cx, cy) = (s & 15, s >> 4) of s = index
// mod 256; the offset must lie in that cell's share of the pixel (the shift
// by 4 truncates, so the share's ends are taken with the same truncation).
std::vector<std::pair<int, int>> g_cells;
int g_xStep = 1, g_yStep = 1, g_height = 1, g_outside = 0;
void probeCell(int column, int row, uint32_t X, uint32_t Y) {
    const int64_t jx = int64_t(int32_t(X - uint32_t(column) * uint32_t(g_xStep)));
    const int64_t jy = int64_t(int32_t(Y - uint32_t(g_height - row) * uint32_t(g_yStep)));
    const int s = int(renderSampleIndex & 255), cx = s & 15, cy = s >> 4;
    g_cells.push_back({cx, cy});
    const bool inX = jx >= (int64_t(cx) * g_xStep) / 16 && jx <= (int64_t(cx + 1) * g_xStep - 1) / 16;
    const bool inY = jy >= (int64_t(cy) * g_yStep) / 16 && jy <= (int64_t(cy + 1) * g_yStep - 1) / 16;
    g_outside += !(inX && inY);
}

TEST(Simulation, QualityEightTakesOneSampleInEachOfSixteenBySixteenCells) {
    fabric({"1.", ".1"});
    SimulationQuality = 8;
    g_xStep = simulationStep(0, 96000), g_yStep = simulationStep(1, 96000), g_height = 1;
    g_cells.clear();
    g_outside = 0;
    renderSampleProbe = probeCell;
    render(1, 1, 3, 1);
    renderSampleProbe = nullptr;
    ASSERT_EQ(g_cells.size(), 256u);
    std::set<std::pair<int, int>> seen(g_cells.begin(), g_cells.end());
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(g_outside, 0);
}

TEST(Simulation, PrintResolutionLowersQualityForTheCallOnly) {
    fabric({"1.", ".1"});
    SimulationQuality = 1;
    std::vector<uint8_t> px(3 * 16);
    EXPECT_EQ(renderFabric(px.data(), 12, 3, 0, 0, 4, 4, 4, 360000, 360000, 1, 0, 0), 0);
    EXPECT_EQ(SimulationQuality, 1);
    EXPECT_EQ(renderFabric(px.data(), 12, 3, 0, 0, 4, 4, 4, 360000, 300000, 1, 0, 0), 1);
    // An early return (no weave) also gives the caller's value back.
    weaveState.weave = BitMatrix();
    EXPECT_EQ(renderFabric(px.data(), 12, 3, 0, 0, 4, 4, 4, 360000, 360000, 1, 0, 0), 0);
    EXPECT_EQ(SimulationQuality, 1);
}

TEST(Simulation, OneByteOutputNeverAverages) {
    fabric({"1.", ".1"});
    SimulationQuality = 3;
    renderSamplesTaken = 0;
    const Picture p = render(8, 8, 1);
    EXPECT_EQ(renderSamplesTaken, 64);
    std::set<uint8_t> pixels;
    for (int s = 0; s < kThreadColorSlots; ++s) pixels.insert(uint8_t(ThreadColorTable[s].pixel));
    for (uint8_t v : p.px) EXPECT_TRUE(pixels.count(v)) << int(v);
}

TEST(Simulation, AlphaModeAndTwoByteOutput) {
    fabric({"1.", ".1"});
    // Thin yarns far apart: many samples fall between threads.
    fabricProperties.warpDensity = fabricProperties.weftDensity = 40;
    for (int k = 0; k < 50; ++k) yarnTable[k].count = 400;
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    SimulationQuality = 2;
    const Picture p = render(48, 48, 4, -1, 0, 0, 96000, 1);
    std::set<int> alphas;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint32_t v = p.word(x, y);
            alphas.insert(int(v >> 24));
            if ((v >> 24) == 0) {
                EXPECT_EQ(v, 0u);
            }
        }
    for (int a : alphas) EXPECT_TRUE(a == 0 || a == 63 || a == 127 || a == 191 || a == 255) << a;
    EXPECT_TRUE(alphas.count(0) && alphas.count(255) && alphas.count(191));
    // 2-byte values are the 3-byte values packed 5-6-5.
    const Picture rgb = render(16, 16, 3);
    const Picture packed = render(16, 16, 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgb c = rgb.at(x, y);
            uint16_t v;
            std::memcpy(&v, packed.px.data() + (size_t(y) * 16 + x) * 2, 2);
            EXPECT_EQ(v, uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3));
        }
}

TEST(Simulation, EmptyThreadShowsWhatLiesBehind) {
    fabric({"1.", ".1"}, "1A1B", "1a");
    patternRecords[0].sequence[1] = 49;  // end 1 empty
    setColour(49, {0, 255, 0});
    setupThreadPixelTable(0);
    SimulationQuality = 2;
    const Picture p = render(40, 40);
    int weft = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            EXPECT_NE(p.at(x, y), (Rgb{0, 255, 0}));
            weft += p.at(x, y) == kWeft;
        }
    EXPECT_GT(weft, 0);
}

TEST(Simulation, TransparentYarnShowsTheThreadBelow) {
    // Every end up: where the warp yarn is absent the pick below shows.
    fabric({"1"});
    SimulationQuality = 0;
    const int W = 400, H = 250;
    const Picture opaque = render(W, H);
    yarnTable[0].transparency = 10;
    prepareAllYarns(0);
    const Picture seeThrough = render(W, H);
    // The warp's shades are red, the weft's blue.
    auto isWarp = [](Rgb c) { return c.r > c.b; };
    long warp = 0, below = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!isWarp(opaque.at(x, y))) continue;
            ++warp;
            below += !isWarp(seeThrough.at(x, y));
        }
    ASSERT_GT(warp, 20000);
    EXPECT_NEAR(double(below) / warp, 1000.0 / 1024, 0.01);
}

TEST(Simulation, EndlessDropIsBoundedWithFloatShading) {
    // Transparency 11 is never present; with float shading the render ends.
    fabric({"1...", ".1..", "..1.", "...1"});
    yarnTable[0].transparency = 11;
    yarnTable[25].transparency = 11;
    prepareAllYarns(0);
    buildFloatTablesForked();
    updateFloatTables();
    SimulationQuality = 1;
    const Picture p = render(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(p.at(x, y), kBack);
}

TEST(Simulation, SmallRectangleLimitsTheMargin) {
    fabric({"1.", ".1"});
    yarnTable[0].hairLength = 200;
    yarnTable[0].hairProbability = 20;
    prepareAllYarns(0);
    render(9, 9);
    EXPECT_EQ(renderMargin, 5);
    render(20, 20);
    EXPECT_GT(renderMargin, 6);
}

}  // namespace

namespace {

// ---- Surface effects -------------------------------------------------------

JitterInputs jitterInputs(int q, int length, int probability, int direction) {
    JitterInputs in;
    in.quality = q;
    in.xStep = 300;
    in.yStep = 200;
    in.raised[0][0] = length;
    in.raised[0][1] = probability;
    in.raised[0][2] = direction;
    in.raise[0] = length ? length * 40 : 0;
    return in;
}

std::vector<int32_t> jitterOf(const JitterInputs &in) {
    qbase::seedRandom(11);
    buildJitterTables(in);
    std::vector<int32_t> v(sampleJitterX, sampleJitterX + kJitterEntries);
    v.insert(v.end(), sampleJitterY, sampleJitterY + kJitterEntries);
    return v;
}

TEST(SurfaceEffects, RaisingNeedsProbabilityAndLength) {
    // RAISED_X= 10 0 1: no probability, the same tables as no raising.
    EXPECT_EQ(jitterOf(jitterInputs(2, 10, 0, 1)), jitterOf(jitterInputs(2, 0, 0, 1)));
    // Probability 10: every sample across the warp lies in its cell's share of the raising range.
    const JitterInputs in = jitterInputs(2, 10, 10, 1);
    jitterOf(in);
    const int raise = in.raise[0], sx = kQualitySplitX[2];
    for (int i = 0; i < kJitterEntries; ++i) {
        const int cx = (i & 3) & ((1 << sx) - 1);
        EXPECT_GE(sampleJitterX[i], (cx * raise) >> sx);
        EXPECT_LT(sampleJitterX[i], ((cx + 1) * raise) >> sx);
    }
    // The tables are rebuilt only when an input changes.
    forgetJitterTables();
    const int builds = jitterTableBuilds;
    ensureJitterTables(in);
    ensureJitterTables(in);
    EXPECT_EQ(jitterTableBuilds, builds + 1);
    ensureJitterTables(jitterInputs(3, 10, 10, 1));
    EXPECT_EQ(jitterTableBuilds, builds + 2);
}

TEST(SurfaceEffects, LuminanceStep) {
    const struct {
        Rgb in;
        int d;
        Rgb out;
    } cases[] = {
        // Grey 100 + 20: Y 100, Cr = Cb = 0.
        {{100, 100, 100}, 20, {120, 120, 120}},
        // White: the sum 261632 stays below 262144, Y 255.
        {{255, 255, 255}, 0, {255, 255, 255}},
        // (200, 0, 0): Y = 61712 >> 10 = 60, Cr = 102912 >> 10 = 100, Cb = -34088 >> 10 = -34;
        // R = 60 + (144112 >> 10) = 200, G = 820 >> 10 = 0, B = 242 >> 10 = 0.
        {{200, 0, 0}, 0, {200, 0, 0}},
        // (0, 0, 200): Y = 23912 >> 10 = 23, Cr = -16088 >> 10 = -16, Cb = 102912 >> 10 = 100;
        // R = 23 + (-22464 >> 10 = -22) = 1, G = (23552 - 35200 + 11696 + 512) >> 10 = 0,
        // B = (23552 + 181500 + 512) >> 10 = 200.
        {{0, 0, 200}, 0, {1, 0, 200}},
        // The same 100 darker: R = -40 + 140, G and B below 0.
        {{200, 0, 0}, -100, {100, 0, 0}},
        {{0, 0, 0}, 300, {255, 255, 255}},
    };
    for (const auto &c : cases) {
        int r = c.in.r, g = c.in.g, b = c.in.b;
        luminanceStep(r, g, b, c.d);
        EXPECT_EQ((Rgb{r, g, b}), c.out) << c.in << " " << c.d;
    }
}

GreyImage flatImage(int w, int h, uint8_t v) {
    GreyImage m;
    m.width = w, m.height = h, m.bytesPerRow = w;
    m.pixels.assign(size_t(w) * h, v);
    return m;
}

TEST(SurfaceEffects, MetallicValueZeroLeavesColours) {
    fabric({"1.", ".1"});
    SimulationQuality = 1;
    const Picture plain = render(24, 24);
    noiseTexture = flatImage(1024, 1024, 9);
    for (auto &row : shadeScaleTable)
        for (auto &v : row) v = 40;
    EXPECT_EQ(render(24, 24).px, plain.px);
    // A metallic value brightens.
    yarnTable[0].stepMetallic[0] = 50;
    yarnTable[25].stepMetallic[0] = 50;
    const Picture shiny = render(24, 24);
    EXPECT_NE(shiny.px, plain.px);
}

// The noise texture's steps scale with 100 dpi over the output resolution,
// a fraction above 100 dpi: at print resolutions the texture still moves.
TEST(SurfaceEffects, TextureStepsFollowTheResolutionRatio) {
    fabric({"1.", ".1"});
    viewZoomThousandths = 1000;
    yarnTable[25].metallicZoom = 100;
    yarnTable[3].metallicZoom = 50;
    setupTextureSteps(300000, 96000);
    // base 1024000 x 100 / 1000 / 100 = 1024, times 100000 / 300000 and 100000 / 96000.
    EXPECT_EQ(yarnTable[25].textureStepX, 341);
    EXPECT_EQ(yarnTable[25].textureStepY, 1066);
    EXPECT_EQ(yarnTable[3].textureStepX, 682);  // half the zoom, twice the step
    setupTextureSteps(100000, 50000);
    EXPECT_EQ(yarnTable[25].textureStepX, 1024);
    EXPECT_EQ(yarnTable[25].textureStepY, 2048);
}

// The warp end of the last sample of every pixel.
std::vector<int> g_lastEnd;
int g_width = 0;
void probeEnd(int column, int row, uint32_t X, uint32_t) {
    const ThreadPixelTables &t = threadPixelTables[0];
    g_lastEnd[size_t(row) * g_width + column] = int(t.threadEntry[(X >> 6) & uint32_t(t.length - 1)] & 0xFFFF);
}

TEST(SurfaceEffects, WrinkleBrighteningFollowsDentRegularity) {
    fabric({"1.", ".1"}, "1A", "1a");
    setSpacingText(0, "1 2");  // dents of one end and of two
    updateThreadSpacing(0);
    setupThreadPixelTable(0);
    prepareRenderTables();
    SimulationQuality = 0;
    const int W = 48, H = 48;
    const Picture plain = render(W, H);
    wrinkleMap = flatImage(16, 16, 100);
    fabricProperties.wrinkleFile = "wrinkle.png";
    shadeOffsetTable[100] = 30;
    fabricProperties.wrinkleDentRegularity[0] = 1;
    g_width = W;
    g_lastEnd.assign(size_t(W) * H, -1);
    renderSampleProbe = probeEnd;
    const Picture wrinkled = render(W, H);
    renderSampleProbe = nullptr;
    int alone = 0, paired = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int e = g_lastEnd[size_t(y) * W + x];
            const bool changed = wrinkled.at(x, y) != plain.at(x, y);
            if (threadPositions[0].sizeOfThreadGroup(e) == 1) {
                alone += changed;
            } else {
                EXPECT_FALSE(changed) << x << "," << y << " end " << e;
                paired += !changed;
            }
        }
    EXPECT_GT(alone, 0);
    EXPECT_GT(paired, 0);
}

// ---- Fibres ------------------------------------------------------------------

// A start column on row 0 whose fibre 0 takes direction d.
int columnFor(int d) {
    for (int x = 0; x < 512; ++x)
        if (((int64_t(IrregularityTable[x]) + IrregularityTable[0]) & 127) == d) return x;
    return -1;
}

int drawnPoints(int direction, int length, int kind, int angle, int bpp = 3) {
    // The shuffled order, where the fibre's place in the list is its number.
    const int rowSeeded = renderRowSeedOn;
    renderRowSeedOn = 0;
    FibreList f;
    EXPECT_TRUE(f.allocate(1));
    const int x = columnFor(direction);
    EXPECT_GE(x, 0);
    f.add(0x123456, length, kind, x, 0);
    // A canvas around the start: the rectangle begins 40 columns and rows before it.
    const int W = 80;
    std::vector<uint8_t> px(size_t(W) * W * bpp, 0);
    drawFibres(f, px.data(), W * bpp, bpp, x - 40, -40, W, W, 0, angle);
    renderRowSeedOn = rowSeeded;
    int n = 0;
    for (size_t i = 0; i < px.size(); i += size_t(bpp)) n += px[i] != 0 || px[i + 1] != 0;
    return n;
}

TEST(Fibres, LengthsDirectionsAndAngles) {
    fabric({"1.", ".1"});  // the irregularity table
    // Direction 0 is (16, 0), 112 is (16, 16): 20 x 45 / 64 = 14 points.
    EXPECT_EQ(kFibreDirections[0][0], 16);
    EXPECT_EQ(kFibreDirections[112][0], 16);
    EXPECT_EQ(kFibreDirections[112][1], 16);
    EXPECT_EQ(kFibreDirections[48][0], -16);
    EXPECT_EQ(kFibreDirections[48][1], -16);
    EXPECT_EQ(drawnPoints(0, 20, 0, 180), 20);
    EXPECT_EQ(drawnPoints(112, 20, 0, 180), 14);
    // Kind 1 with a limit of 30 degrees keeps only directions near the pick's
    // (increasing columns); kind 0 keeps every direction.
    for (int d = 0; d < 128; ++d) {
        if (columnFor(d) < 0) continue;
        const double a = std::abs(std::atan2(double(kFibreDirections[d][1]), double(kFibreDirections[d][0]))) * 180 / M_PI;
        const int n = drawnPoints(d, 10, 1, 30);
        if (a > 31) {
            EXPECT_EQ(n, 0) << d;
        } else if (a < 29) {
            EXPECT_GT(n, 0) << d;
        }
        EXPECT_GT(drawnPoints(d, 10, 0, 30), 0) << d;
    }
}

TEST(Fibres, FringeKindsFollowTheAngle) {
    // Cut weft floats: fringes of kind 1 or 2 under an angle limit, kind 0 at 180.
    fabric({"1.........", ".1........", "1.1.1.1.1.", ".1.1.1.1.1"});
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeTypeSim = 2;
    fabricProperties.coupeLengthSim = 4;
    fabricProperties.coupePullSim = 1;
    fabricProperties.coupeCutoffSim = 6;
    fabricProperties.coupeProbabilitySim = 20;
    viewZoomThousandths = 3000;
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    buildFloatTablesForked();
    updateFloatTables();
    SimulationQuality = 1;
    for (int angle : {60, 180}) {
        fabricProperties.coupeAngleSim = angle;
        render(64, 64);
        const int64_t *k = renderFibreKinds;
        if (angle >= 180) {
            EXPECT_GT(k[0], 0);
            EXPECT_EQ(k[1] + k[2] + k[3] + k[4], 0);
        } else {
            EXPECT_EQ(k[0] + k[3] + k[4], 0);
            EXPECT_GT(k[1] + k[2], 0);
        }
    }
}

// Warp and weft floats both cut, threads set apart: fringes start from the
// threads only, never from the gaps between them (whose sample is the
// background), so no pixel of the cloth turns to the background's colour
// where fringes are drawn. (Started from the gaps too, a few pixels did.)
TEST(Fibres, NoFringeStartsFromAGap) {
    fabric({"1.........", ".1........", "1.1.1.1.1.", ".1.1.1.1.1"});
    fabricProperties.warpDensity = fabricProperties.weftDensity = 90;
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeTypeSim = 3;
    fabricProperties.coupeLengthSim = 4;
    fabricProperties.coupePullSim = 1;
    fabricProperties.coupeCutoffSim = 6;
    fabricProperties.coupeAngleSim = 180;
    viewZoomThousandths = 3000;
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    SimulationQuality = 1;
    auto withFringes = [](int probability) {
        fabricProperties.coupeProbabilitySim = probability;
        buildFloatTablesForked();
        updateFloatTables();
        return render(64, 64);
    };
    const Picture fringed = withFringes(60);
    ASSERT_GT(renderFibreKinds[0], 0);  // fringes were drawn
    const Picture bare = withFringes(0);
    int gaps = 0, turned = 0;
    for (int y = 0; y < bare.h; ++y)
        for (int x = 0; x < bare.w; ++x) {
            gaps += bare.at(x, y) == kBack;
            turned += fringed.at(x, y) == kBack && !(bare.at(x, y) == kBack);
        }
    ASSERT_GT(gaps, 0);  // the gaps show the background
    EXPECT_EQ(turned, 0) << gaps;
}

TEST(Fibres, OneSideStartsOneFringeFromItsFirstCutThread) {
    // The weft side: pick r (code 40), r - 1 (48), r + 1 (36); crossing: ends e, e - 1, e + 1.
    const int codes[3] = {40, 48, 36};
    const struct {
        int state[3], crossing[3], shown, expect;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 40, -1},     // nothing cut
        {{-1, 0, 0}, {0, 0, 0}, 41, 0},     // the cut end of pick r shown (any variant)
        {{-1, 0, 0}, {0, 0, 0}, 8, -1},     // ... but the warp end shows
        {{1, 0, 0}, {0, 0, 0}, 40, -1},     // the middle of a cut run starts nothing
        {{0, -2, 0}, {0, 0, 0}, 50, 1},     // pick r - 1's cut end shown
        {{0, 0, -2}, {0, 0, 0}, 36, 2},     // pick r + 1's cut end shown
        {{0, 0, 0}, {0, 0, 1}, 8, 2},       // end e + 1 cut
        // Several threads qualify: the first alone starts the fringe, so its
        // state gives the kind and one number of fibres is drawn.
        {{0, -2, 0}, {1, 1, 1}, 48, 0},
        {{0, -1, -2}, {0, 0, 0}, 48, 1},
        {{0, 0, 0}, {0, -1, 1}, 40, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fringeTrigger(c.state, codes, c.crossing, c.shown), c.expect)
            << c.state[0] << c.state[1] << c.state[2] << " / " << c.crossing[0] << c.crossing[1] << c.crossing[2]
            << " shown " << c.shown;
}

TEST(Fibres, HairyYarnRepeatsWithTheSeed) {
    fabric({"1.", ".1"});
    yarnTable[0].hairLength = 60;
    yarnTable[0].hairProbability = 20;
    yarnTable[0].count = 2;  // a thick yarn: long hairs
    prepareAllYarns(0);
    SimulationQuality = 1;
    const Picture a = render(64, 64);
    EXPECT_GT(renderMargin, 5);
    EXPECT_EQ(render(64, 64).px, a.px);
    yarnTable[0].hairProbability = 0;
    EXPECT_NE(render(64, 64).px, a.px);
}

// ---- Overprint ---------------------------------------------------------------

OverprintImage rgbImage(int w, int h, Rgb c) {
    OverprintImage im;
    im.kind = 2;
    im.intensity = 100;
    im.image.width = w, im.image.height = h, im.image.bytesPerRow = 3 * w;
    for (int i = 0; i < w * h; ++i) {
        im.image.pixels.push_back(uint8_t(c.r));
        im.image.pixels.push_back(uint8_t(c.g));
        im.image.pixels.push_back(uint8_t(c.b));
    }
    return im;
}

const Rgb kPrint{10, 250, 20};

TEST(Overprint, WeftImageAloneReplacesEveryThread) {
    fabric({"1.", ".1"});
    SimulationQuality = 0;
    overprintImages[1] = rgbImage(8, 8, kPrint);
    const Picture p = render(32, 32);
    int printed = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const Rgb c = p.at(x, y);
            EXPECT_TRUE(c == kPrint || c == kBack) << c;
            printed += c == kPrint;
        }
    EXPECT_GT(printed, 32 * 32 / 2);
    // A colour the overprint does not reach keeps its shades.
    colourSwitchesA[0] = 0;
    const Picture q = render(32, 32);
    int warp = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) warp += q.at(x, y).r > q.at(x, y).b;
    EXPECT_GT(warp, 0);
}

TEST(Overprint, TransparentIndexAndHoles) {
    fabric({"1.", ".1"});
    fabricProperties.warpDensity = fabricProperties.weftDensity = 40;
    for (int k = 0; k < 50; ++k) yarnTable[k].count = 400;
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    SimulationQuality = 0;
    const Picture plain = render(32, 32);
    // An indexed image of index 0, transparent: the threads show through.
    OverprintImage im;
    im.kind = 1;
    im.intensity = 100;
    im.image.width = im.image.height = 4, im.image.bytesPerRow = 4;
    im.image.pixels.assign(16, 0);
    static uint8_t rgbMap[768], labMap[768];
    rgbMap[0] = 1, rgbMap[1] = 2, rgbMap[2] = 3;
    im.image.rgbMap = rgbMap;
    im.image.labMap = labMap;
    im.image.transparentIndex = 0;
    overprintImages[0] = im;
    EXPECT_EQ(render(32, 32).px, plain.px);
    // The same image with index 1 transparent prints (1, 2, 3) on the threads only.
    overprintImages[0].image.transparentIndex = 1;
    fabricProperties.overprintHole = 0;
    const Picture onThreads = render(32, 32);
    int back = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const Rgb c = onThreads.at(x, y);
            EXPECT_TRUE(c == kBack || c == (Rgb{1, 2, 3})) << c;
            back += c == kBack;
        }
    EXPECT_GT(back, 0);
    fabricProperties.overprintHole = 1;
    const Picture everywhere = render(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(everywhere.at(x, y), (Rgb{1, 2, 3}));
}

TEST(Overprint, IkatShiftsEachPickTheSameEveryCall) {
    fabric({"1.", ".1"});
    overprintImages[1] = rgbImage(64, 8, kPrint);
    fabricProperties.overprintIkat[0] = 20;
    ASSERT_TRUE(setupOverprint(0, 16, 0, 96000, 96000, 300, 300));
    std::vector<int32_t> first(overprintCall.ikatX, overprintCall.ikatX + 512);
    std::set<int> shifts;
    for (int i = 0; i < 512; ++i) {
        const int shift = first[size_t(i)] >= 32 ? first[size_t(i)] - 64 : first[size_t(i)];
        EXPECT_TRUE(shift >= -10 && shift <= 9) << shift;
        shifts.insert(shift);
    }
    EXPECT_EQ(shifts.size(), 20u);
    freeOverprint();
    ASSERT_TRUE(setupOverprint(100, 16, 0, 96000, 96000, 300, 300));
    EXPECT_EQ(std::vector<int32_t>(overprintCall.ikatX, overprintCall.ikatX + 512), first);
    freeOverprint();
}

// ---- Invariants ----------------------------------------------------------------

TEST(Invariants, BandsEqualTheirSeededRendersOneAfterTheOther) {
    fabric({"1.......", "...1....", "......1.", ".1......", "....1...", ".......1", "..1.....", ".....1.."});
    buildFloatTablesForked();
    updateFloatTables();
    yarnTable[0].hairLength = 40;
    yarnTable[0].hairProbability = 10;
    SimulationQuality = 2;
    const int W = 120, H = 80;
    ProcessCount = 4;
    std::vector<uint8_t> banded(size_t(W) * H * 4, 0);
    ASSERT_TRUE(renderFabricBands(banded.data(), W * 4, 4, 0, 0, W, H, H, 96000, 96000, 0, 0, 0, 4));
    EXPECT_EQ(forkedChildren, 3);
    // The same four bands one after the other, each seeded as its band.
    std::vector<uint8_t> sequential(banded.size(), 0);
    const int per = H / 4;
    for (int b = 0; b < 4; ++b) {
        const int first = b * per, rows = b == 3 ? H - first : per;
        seedRenderBand(b, 0);
        renderFabric(sequential.data() + size_t(first) * W * 4, W * 4, 4, 0, first, W, rows, H, 96000, 96000, 0, 0, 0);
    }
    EXPECT_EQ(banded, sequential);
    // The same arguments and seed give the same pixels.
    std::vector<uint8_t> again(banded.size(), 0);
    ASSERT_TRUE(renderFabricBands(again.data(), W * 4, 4, 0, 0, W, H, H, 96000, 96000, 0, 0, 0, 4));
    EXPECT_EQ(again, banded);
    releaseHeadlessSegment();
    ProcessCount = 1;
}

// A region's pieces: nearly equal heights within the shared segment, each
// child's band rows / n rows and the parent's the rest, or one piece of
// bands side by side.
TEST(Invariants, RegionPiecesAreBalanced) {
    resetSimulationWorld();
    simulationShown = 1;
    viewKind = 13;
    struct Case {
        int width, rows, workers;
        bool shared, sideBySide;
        int pieces, processes;
    };
    const Case cases[] = {
        {1920, 1080, 8, true, false, 3, 8},   // three rounds of 360 rows, 45 each
        {1920, 1000, 4, true, false, 2, 4},   // 500 + 500, not 512 + 488
        {192, 1080, 4, true, false, 3, 4},    // 100 columns or more: pieces, not side by side
        {99, 1080, 4, true, true, 1, 4},      // a scroll strip: four bands of 270 side by side
        {80, 1000, 4, true, true, 1, 4},
        {1920, 1080, 1, true, false, 11, 1},  // one process, kind 13: 11 pieces of 98 or 99 rows
        {1920, 1080, 8, false, false, 3, 1},  // no shared segment: the parent alone
        {50, 60, 4, true, false, 1, 1},       // too small to split
        {600, 7, 4, true, false, 1, 1},       // too few rows left
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.rows) + " / " + std::to_string(c.workers));
        bool sideBySide = false;
        const auto pieces = planRegionPieces(c.width, c.rows, 2560, 512, c.workers, c.shared, &sideBySide);
        EXPECT_EQ(sideBySide, c.sideBySide);
        ASSERT_EQ(int(pieces.size()), c.pieces);
        int next = 0, smallest = 1 << 30, largest = 0;
        for (const RegionPiece &p : pieces) {
            EXPECT_EQ(p.y, next);
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.processes, c.processes);
            // What lies in the segment at once fits in it.
            EXPECT_LE(sideBySide ? pieceBandRows(p, true, p.processes - 1).count : p.rows, 512);
            EXPECT_LE(sideBySide ? p.width * p.processes : p.width, 2560);
            next += p.rows;
            smallest = std::min(smallest, p.rows);
            largest = std::max(largest, p.rows);
            // Each child rows / n rows, the parent the rest; every row once,
            // side by side the children's first, else the parent's.
            std::vector<int> covered(size_t(p.rows), 0);
            for (int b = 0; b < p.processes; ++b) {
                const BandRows r = pieceBandRows(p, sideBySide, b);
                if (b + 1 < p.processes) EXPECT_EQ(r.count, p.rows / p.processes);
                for (int row = r.first; row < r.first + r.count; ++row) ++covered[size_t(row)];
            }
            EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), p.rows);
            EXPECT_EQ(pieceBandRows(p, sideBySide, p.processes - 1).first,
                      sideBySide ? (p.processes - 1) * (p.rows / p.processes) : 0);
        }
        EXPECT_EQ(next, c.rows);
        EXPECT_LE(largest - smallest, 1);
    }
}

// The region split at, below and above each of its limits: the segment's
// rows (exact multiples of them), the 50000 pixels beyond which a lone
// process renders the simulation kinds in strips of 100 rows, the 5000
// pixels a piece needs to be forked, the more than 8 rows left, and at least
// 3 rows for each process.
TEST(Invariants, RegionPiecesAtTheirLimits) {
    resetSimulationWorld();
    simulationShown = 1;
    viewKind = 13;
    struct Case {
        int width, rows, workers;
        int pieces, processes;  // of the first piece
    };
    const Case cases[] = {
        {1920, 511, 4, 1, 4},  {1920, 512, 4, 1, 4},  {1920, 513, 4, 2, 4},
        {1920, 1024, 4, 2, 4}, {1920, 1025, 4, 3, 4},
        {17, 2941, 1, 6, 1},   {20, 2500, 1, 5, 1},   {21, 2381, 1, 24, 1},  // 49997, 50000 and 50001 pixels
        {1000, 99, 4, 1, 4},   {50, 99, 4, 1, 1},     {50, 100, 4, 1, 1},    {50, 101, 4, 1, 4},
        {1000, 8, 4, 1, 1},    {1000, 9, 4, 1, 3},    {1000, 11, 4, 1, 3},   {1000, 12, 4, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.rows) + " / " + std::to_string(c.workers));
        bool sideBySide = true;
        const auto pieces = planRegionPieces(c.width, c.rows, 2560, 512, c.workers, true, &sideBySide);
        EXPECT_FALSE(sideBySide);
        ASSERT_EQ(int(pieces.size()), c.pieces);
        EXPECT_EQ(pieces[0].processes, c.processes);
        int next = 0;
        for (const RegionPiece &p : pieces) {
            EXPECT_EQ(p.y, next);
            next += p.rows;
        }
        EXPECT_EQ(next, c.rows);
    }
}

// Rounds on children forked once: each round complete before the parent's
// round step, a failed fork's or an ended child's part done by the parent,
// every child waited for.
TEST(Invariants, ForkedRoundsDoEveryPartOnce) {
    resetSimulationWorld();
    ASSERT_TRUE(makeHeadlessSegment());
    struct Case {
        int workers, failingForks, endingWorker;
    };
    for (const Case c : {Case{4, 0, -1}, Case{4, 2, -1}, Case{3, 0, 1}, Case{1, 0, -1}}) {
        SCOPED_TRACE(std::to_string(c.workers) + " " + std::to_string(c.failingForks) + " " +
                     std::to_string(c.endingWorker));
        constexpr int kRounds = 3;
        struct Job {
            int workers, endingWorker;
            pid_t parent;
            std::vector<std::string> seen;
        } job{c.workers, c.endingWorker, getpid(), {}};
        std::memset(bandSegment.data, 0, 64);
        forkedChildren = 0;
        failForks = c.failingForks;
        runForkedRounds(
            kRounds, c.workers,
            [](int round, int worker, void *ctx) {
                auto &j = *static_cast<Job *>(ctx);
                // The ending child stops in round 1 before doing its part.
                if (worker == j.endingWorker && round == 1 && getpid() != j.parent) _exit(0);
                bandSegment.data[round * 8 + worker] += 1;
            },
            [](int round, void *ctx) {
                auto &j = *static_cast<Job *>(ctx);
                std::string marks;
                for (int w = 0; w < j.workers; ++w) marks += char('0' + bandSegment.data[round * 8 + w]);
                j.seen.push_back(marks);
            },
            &job);
        EXPECT_EQ(forkedChildren, c.workers - 1 - c.failingForks);
        EXPECT_EQ(job.seen, std::vector<std::string>(kRounds, std::string(size_t(c.workers), '1')));
        EXPECT_TRUE(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
    }
    failForks = 0;
    releaseHeadlessSegment();
}

TEST(Invariants, SatinsShowTheirFace) {
    const std::vector<std::string> warpFaced = {"1111.111", "11.11111", "1111111.", "1.111111",
                                                "11111.11", ".1111111", "111.1111", "111111.1"};
    std::vector<std::string> weftFaced = warpFaced;
    for (auto &r : weftFaced)
        for (char &c : r) c = c == '1' ? '.' : '1';
    for (int face = 0; face < 2; ++face) {
        fabric(face == 0 ? warpFaced : weftFaced);
        // A close cloth: the threads cover the ground.
        fabricProperties.warpDensity = fabricProperties.weftDensity = 500;
        viewZoomThousandths = 4000;
        updateThreadSpacing(0);
        updateThreadSpacing(1);
        setupThreadPixelTable(0);
        setupThreadPixelTable(1);
        buildFloatTablesForked();
        updateFloatTables();
        SimulationQuality = 2;
        const Picture p = render(64, 64);
        int warp = 0, weft = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                warp += p.at(x, y).r > p.at(x, y).b;
                weft += p.at(x, y).r < p.at(x, y).b;
            }
        // Seven of eight cells show the face's side; the rest is shade and gaps.
        if (face == 0) {
            EXPECT_GT(warp, 3 * weft);
        } else {
            EXPECT_GT(weft, 3 * warp);
        }
    }
}

}  // namespace

// ---- Golden images ----------------------------------------------------------

namespace {

// A noise texture from a fixed sequence (the loaders are not involved).
GreyImage noise() {
    GreyImage m = flatImage(1024, 1024, 0);
    uint32_t s = 12345;
    for (auto &v : m.pixels) {
        s = s * 1103515245u + 12345u;
        v = uint8_t(s >> 23);
    }
    return m;
}

void goldenFixture(int n) {
    const std::vector<std::string> satin = {"1111.111", "11.11111", "1111111.", "1.111111",
                                            "11111.11", ".1111111", "111.1111", "111111.1"};
    switch (n) {
    case 0:  // plain weave, two colours each side
        fabric({"1.", ".1"}, "2A2B", "2a2b");
        setColour(1, {240, 200, 40});
        setColour(26, {30, 140, 60});
        break;
    case 1:  // 8-end satin with float shading
        fabric(satin);
        setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = 1;
        buildFloatTablesForked();
        updateFloatTables();
        break;
    case 2:  // hairy warp yarn
        fabric({"1.", ".1"});
        yarnTable[0].hairLength = 60;
        yarnTable[0].hairProbability = 30;
        yarnTable[0].count = 4;
        prepareAllYarns(0);
        break;
    case 3: {  // cut weft floats with fringes
        fabric({"1.........", ".1........", "1.1.1.1.1.", ".1.1.1.1.1"});
        fabricProperties.coupeSim = 1;
        fabricProperties.coupeTypeSim = 2;
        fabricProperties.coupeLengthSim = 4;
        fabricProperties.coupePullSim = 1;
        fabricProperties.coupeCutoffSim = 6;
        fabricProperties.coupeProbabilitySim = 20;
        fabricProperties.coupeAngleSim = 60;
        buildFloatTablesForked();
        updateFloatTables();
        break;
    }
    case 4: {  // overprint of an RGB gradient at 60 %
        fabric({"1.", ".1"});
        OverprintImage im = rgbImage(32, 32, {0, 0, 0});
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t *p = im.image.pixels.data() + y * 96 + x * 3;
                p[0] = uint8_t(8 * x), p[1] = uint8_t(8 * y), p[2] = 128;
            }
        im.intensity = 60;
        im.zoom = 50;
        overprintImages[0] = im;
        break;
    }
    default: {  // wrinkle map with a metallic weft
        fabric({"1.", ".1"});
        wrinkleMap = flatImage(64, 64, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) wrinkleMap.pixels[size_t(y * 64 + x)] = uint8_t(128 + 100 * std::sin((x + y) / 6.0));
        fabricProperties.wrinkleFile = "wrinkle.png";
        fabricProperties.wrinkleDisplacement[0] = fabricProperties.wrinkleDisplacement[1] = 300;
        for (int i = 0; i < 256; ++i) shadeOffsetTable[i] = int16_t((i - 128) / 4);
        noiseTexture = noise();
        for (int j = 0; j <= 100; ++j)
            for (int i = 0; i < 256; ++i) shadeScaleTable[j][i] = int16_t((i - 128) * j / 100);
        yarnTable[25].stepMetallic[0] = 80;
        break;
    }
    }
    viewZoomThousandths = 3000;
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    prepareRenderTables();
    SimulationQuality = 2;
}

TEST(Golden, SixFixtures) {
    if (!qtest::haveTool("compare") || !qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    const char *names[6] = {"plain", "satin_float_shading", "hairy", "cut_fringes", "overprint", "wrinkle_metallic"};
    const std::string dir = qtest::sourceDir() + "/weave/simulation/tests/golden/";
    const bool update = getenv("Q_UPDATE_GOLDEN") != nullptr;
    qtest::TempDir tmp;
    for (int n = 0; n < 6; ++n) {
        goldenFixture(n);
        const Picture p = render(96, 96);
        setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = 0;
        std::string ppm = "P6\n96 96\n255\n";
        ppm.append(p.px.begin(), p.px.end());
        const std::string out = tmp.file(std::string(names[n]) + ".ppm"), golden = dir + names[n] + ".png";
        ASSERT_TRUE(qtest::writeFile(out, ppm));
        if (update) {
            EXPECT_EQ(qtest::run({"convert", out, golden}), 0);
            continue;
        }
        EXPECT_EQ(qtest::run({"compare", "-metric", "AE", golden, out, tmp.file("diff.png")}), 0) << names[n];
    }
}

}  // namespace

// The 4-byte output (the view's, with its own sample loop when no surface
// effect, overprint, fibre or alpha is on) has the colours of the 3-byte
// output, sample for sample, on the fixtures without fibres (long fibres are
// drawn thicker in 4-byte output).
TEST(Invariants, FourByteOutputHasTheThreeByteColours) {
    for (int n : {0, 1, 4, 5}) {
        SCOPED_TRACE(n);
        goldenFixture(n);
        const Picture three = render(96, 96, 3), four = render(96, 96, 4);
        setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = 0;
        long differ = 0;
        for (size_t i = 0; i < size_t(96 * 96); ++i) {
            const uint8_t *a = &three.px[3 * i], *b = &four.px[4 * i];
            differ += a[0] != b[2] || a[1] != b[1] || a[2] != b[0];
        }
        EXPECT_EQ(differ, 0);
    }
}

// Gives every slot the print colours of its screen colours and other screen
// colours (channels turned round and shifted, so that no channel keeps its
// value); returns the table as it was.
static std::vector<ColorEntry> printColoursFromScreen() {
    std::vector<ColorEntry> kept(ThreadColorTable, ThreadColorTable + kThreadColorSlots);
    for (int s = 0; s < kThreadColorSlots; ++s) {
        ColorEntry &e = ThreadColorTable[s];
        e.printR = e.screenR, e.printG = e.screenG, e.printB = e.screenB;
        const uint8_t r = e.screenR, g = e.screenG, b = e.screenB;
        e.screenR = uint8_t(g + 101), e.screenG = uint8_t(b + 53), e.screenB = uint8_t(r + 29);
        e.separatePrint = 1;
    }
    return kept;
}

// The print colours reach the picture as the screen colours do: with the
// print colours of every slot set to the screen colours it had, and the
// screen colours changed to others, the print rendering equals the first
// screen rendering, channel for channel, in the simulation and in the weave
// view, in 3- and 4-byte output, rendered in the process and in forked bands.
TEST(Invariants, PrintColoursRenderAsTheScreenColoursDid) {
    for (int n : {0, 1, 4, 5, -1}) {
        SCOPED_TRACE(n);
        if (n >= 0) {
            goldenFixture(n);
        } else {
            fabric({"1..", ".1.", "..1", "11."}, "2A 1B", "1a 2b");
            simulationShown = 0;
            viewZoom = 3;
        }
        for (int bpp : {3, 4}) {
            const Picture screen = render(96, 96, bpp);
            const std::vector<ColorEntry> kept = printColoursFromScreen();
            const Picture print = render(96, 96, bpp, -1, 0, 0, 96000, 0, 0, 1);
            const Picture otherScreen = render(96, 96, bpp);
            std::copy(kept.begin(), kept.end(), ThreadColorTable);
            EXPECT_TRUE(print.px == screen.px) << "bpp " << bpp;
            EXPECT_FALSE(otherScreen.px == screen.px) << "bpp " << bpp;
        }
    }
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = 0;
    // Forked bands.
    goldenFixture(0);
    ProcessCount = 4;
    const int W = 120, H = 80;
    auto bands = [&](int print) {
        std::vector<uint8_t> px(size_t(W) * H * 4, 0);
        EXPECT_TRUE(renderFabricBands(px.data(), W * 4, 4, 0, 0, W, H, H, 96000, 96000, print, 0, 0, 4));
        return px;
    };
    const std::vector<uint8_t> screen = bands(0);
    const std::vector<ColorEntry> kept = printColoursFromScreen();
    const std::vector<uint8_t> print = bands(1);
    std::copy(kept.begin(), kept.end(), ThreadColorTable);
    EXPECT_TRUE(print == screen);
    releaseHeadlessSegment();
    ProcessCount = 1;
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = 0;
}

// Threads of one process render the pixels of as many forked processes:
// hairs and fringes drawn across band edges, float shading, an overprint with
// its bleed, a wrinkle map and metallic yarn. Without fibres (whose list,
// when full, drops what the bands' margins hold) every count gives the
// pixels of one process.
TEST(Invariants, ThreadsRenderThePixelsOfProcesses) {
    const int W = 150, H = 300;
    for (int n : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(n);
        goldenFixture(n == 6 ? 4 : n);
        if (n == 6) fabricProperties.overprintAbsorb[0] = fabricProperties.overprintAbsorb[1] = 40;
        const bool fibres = n == 2 || n == 3;
        setRenderTestSeed(1, 77);
        auto bands = [&](int processes) {
            std::vector<uint8_t> px(size_t(W) * H * 4, 0);
            ProcessCount = processes;
            EXPECT_TRUE(renderFabricBands(px.data(), W * 4, 4, 0, 0, W, H, H, 96000, 96000, 0, 0, 0, processes));
            return px;
        };
        const std::vector<uint8_t> one = bands(1);
        for (int workers : {1, 2, 4, 8}) {
            const std::vector<uint8_t> processes = bands(workers);
            std::vector<uint8_t> px(size_t(W) * H * 4, 0);
            renderFabricThreads(px.data(), W * 4, 4, 0, 0, W, H, H, 96000, 96000, 0, 0, 0, workers);
            EXPECT_TRUE(px == processes) << workers << " threads";
            if (!fibres) {
                EXPECT_TRUE(px == one) << workers << " threads";
            }
        }
        setRenderTestSeed(0, 0);
    }
    releaseHeadlessSegment();
    ProcessCount = 1;
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = 0;
}
