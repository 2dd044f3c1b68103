// The weave editor's picture without a display: geometry and layout, the
// scroll-bar maths, the painter composing into a pixel buffer, and the weave
// change step's share of the view (ends 16 -> 8 -> 16, shaft ranges, the
// image cell pixels, the reset of a new weave's fields).
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fabric_common/color_entry.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/weave_file.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_layout.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "weave_test_support.h"

namespace {

void resetView(int cell = 8, int gEnds = 8, int gPicks = 8) {
    resetWeaveWorld();
    cellWidth = cellHeight = cell;
    setWeaveGroupSizes(gEnds, gPicks, true);
    weaveThirdGrid = colorByThreads = weaveRegulatorWeave = designImageInWeave = 0;
    firstWarpThreadRight = 0;
    weaveSettings.leftTieup = weaveSettings.mirrorCard = 0;
    setDefaultWeavePixels(&weavePixels, 4);
}

// A buffer that covers the whole window.
struct Picture {
    int w, h;
    std::vector<uint32_t> px;
    Picture(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}
    WeaveCanvas canvas() { return {reinterpret_cast<uint8_t *>(px.data()), w * 4, 4, 0, 0, w, h}; }
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    // The centre pixel of cell (c, r).
    uint32_t cell(int c, int r, int c0 = 0, int r0 = 0) const {
        CellRect q = weaveCellRect(c, r, c0, r0, h);
        return at(int(q.x + q.width / 2), int(q.y + q.height / 2));
    }
};

Picture paint(int w, int h, int c0 = 0, int r0 = 0) {
    Picture p(w, h);
    paintWeaveView(p.canvas(), c0, r0, w, h);
    return p;
}

void setWeave(const std::vector<std::string> &rows, int shafts) {
    setStateWeave(rows);
    weaveState.shafts = shafts;
    weaveChanged(0);
}

}  // namespace

TEST(WeaveViewGeometry, LayoutOffsets) {
    struct Case {
        int ends, picks, g, gp, liftLeft, base;
    } cases[] = {{2, 2, 8, 8, 8, 8}, {7, 5, 8, 8, 8, 8}, {8, 6, 8, 8, 16, 16}, {16, 14, 8, 8, 24, 24},
                 {10, 10, 4, 6, 12, 18}, {5, 1, 1, 1, 6, 4}};
    for (const auto &c : cases) {
        EXPECT_EQ(computeLiftPlanLeft(c.ends, c.g), c.liftLeft) << c.ends << "/" << c.g;
        EXPECT_EQ(computeThreadingBase(c.picks, c.gp), c.base) << c.picks << "/" << c.gp;
    }
    EXPECT_EQ(computeContentWidth(16, 4, 10, true), 23);
    EXPECT_EQ(computeContentWidth(16, 4, 10, false), 13);
}

TEST(WeaveViewGeometry, GroupSizesFromSetup) {
    setWeaveGroupSizes(8, 0, false);
    EXPECT_EQ(groupPicks, 8);  // the second value defaults to the first
    setWeaveGroupSizes(6, 0, true);
    EXPECT_EQ(groupPicks, 1);  // never below 1
    setWeaveGroupSizes(0, 4, true);
    EXPECT_EQ(groupEnds, 1);
    EXPECT_EQ(groupPicks, 4);
}

TEST(WeaveViewGeometry, CellRectangles) {
    resetView(8, 8, 8);
    struct Case {
        int cell, c, r, c0, r0;
        int64_t x, y, w, h;
    } cases[] = {
        {8, 2, 2, 0, 0, 17, 100 - 24 + 1, 7, 7},  // an ordinary cell leaves its grid line
        {8, 9, 2, 0, 0, 73, 77, 6, 7},            // c mod 8 = 1: the last end of a group, narrowed
        {8, 2, 9, 0, 0, 17, 100 - 80 + 2, 7, 6},  // r mod 8 = 1: the last pick of a group
        {8, 5, 4, 3, 2, 17, 100 - 24 + 1, 7, 7},  // scrolled by 3 columns and 2 rows
        {5, 2, 2, 0, 0, 10, 85, 5, 5},            // 5 pixels: painted whole
        {3, 9, 9, 0, 0, 27, 70, 3, 3},
    };
    for (const auto &c : cases) {
        cellWidth = cellHeight = c.cell;
        CellRect q = weaveCellRect(c.c, c.r, c.c0, c.r0, 100);
        EXPECT_EQ(q.x, c.x) << c.cell << " " << c.c << "," << c.r;
        EXPECT_EQ(q.y, c.y) << c.cell << " " << c.c << "," << c.r;
        EXPECT_EQ(q.width, c.w) << c.cell << " " << c.c << "," << c.r;
        EXPECT_EQ(q.height, c.h) << c.cell << " " << c.c << "," << c.r;
    }
    // Far to the right: 64-bit, no wrap.
    cellWidth = 32;
    EXPECT_EQ(weaveCellRect(70000, 2, 0, 0, 100).x, 70000LL * 32 + 1);
}

TEST(WeaveViewGeometry, LiftPlanThreadingAndTieUpUnderTheFourOrientations) {
    // 4 ends, 3 shafts: liftPlanLeft 8, lifting plan columns 10..12, threading
    // rows threadingBase + 2 .. + 4.
    resetView();
    setWeave({"1001", "0100", "0010"}, 3);
    weaveState.liftingPlan.width = 3;
    updateWeaveLayout();
    ASSERT_EQ(liftPlanLeft, 8);
    ASSERT_EQ(threadingBase, 8);
    struct Case {
        int left, mirror;
        int firstPlanColumnAt10, shaftAtRow10, tieRowAt10, tieRowAt12;
    } cases[] = {
        {0, 0, 2, 2, 10, 12},  // neither: first lifting-plan column at the right
        {1, 1, 2, 0, 12, 10},  // both: also at the right
        {1, 0, 0, 0, 10, 12},
        {0, 1, 0, 2, 12, 10},
    };
    for (const auto &c : cases) {
        weaveSettings.leftTieup = c.left;
        weaveSettings.mirrorCard = c.mirror;
        updateLiftPlanOrientation();
        EXPECT_EQ(liftPlanColumnAt(10), c.firstPlanColumnAt10) << c.left << c.mirror;
        EXPECT_EQ(shaftAtThreadingRow(10), c.shaftAtRow10) << c.left << c.mirror;
        EXPECT_EQ(tieUpRowAt(10), c.tieRowAt10) << c.left << c.mirror;
        EXPECT_EQ(tieUpRowAt(12), c.tieRowAt12) << c.left << c.mirror;
        // The diagonal always joins lifting-plan column k to shaft k.
        for (int col = 10; col <= 12; ++col)
            EXPECT_EQ(liftPlanColumnAt(col), shaftAtThreadingRow(tieUpRowAt(col))) << c.left << c.mirror << col;
    }
}

TEST(WeaveViewGeometry, ScrollBars) {
    struct Case {
        int extent, cell, content, value;
        ScrollBarSetting want;
    } cases[] = {
        {400, 8, 30, 0, {51, 51, 0, 1, 50}},       // everything visible: the maximum is the visible count
        {400, 8, 200, 0, {200, 52, 0, 1, 51}},
        {400, 8, 200, 170, {200, 52, 148, 1, 51}},  // a value past the end is pulled back
        {400, 8, 200, 148, {200, 52, 148, 1, 51}},
        {10, 8, 1, 5, {2, 2, 0, 1, 1}},
    };
    for (const auto &c : cases) {
        ScrollBarSetting s = weaveScrollSetting(c.extent, c.cell, c.content, c.value);
        EXPECT_EQ(s.maximum, c.want.maximum) << c.extent << " " << c.content;
        EXPECT_EQ(s.slider, c.want.slider) << c.extent << " " << c.content;
        EXPECT_EQ(s.value, c.want.value) << c.extent << " " << c.content;
        EXPECT_EQ(s.increment, 1);
        EXPECT_EQ(s.pageIncrement, c.want.pageIncrement) << c.extent << " " << c.content;
    }
    resetView();
    setWeave({"10", "01"}, 2);
    EXPECT_EQ(weaveHorizontalContent(), contentWidth + 14);
    EXPECT_EQ(weaveVerticalContent(), threadingBase + 2 + 7);
    weaveState.dobbyWeave = 0;
    weaveChanged(1);
    EXPECT_EQ(weaveVerticalContent(), 2 + 9);
}

TEST(WeaveViewPainter, CellsPlanThreadingAndTieUp) {
    resetView();
    setWeave({"10", "01"}, 2);
    weaveState.threading[0] = 0;
    weaveState.threading[1] = 1;
    setMatrixBit(&weaveState.liftingPlan, 0, 0, 1);
    const WeavePixels &px = weavePixels;
    Picture p = paint(400, 200);
    EXPECT_EQ(p.cell(2, 2), px.black);  // end 0, pick 0
    EXPECT_EQ(p.cell(3, 2), px.white);
    EXPECT_EQ(p.cell(3, 3), px.black);
    EXPECT_EQ(p.cell(4, 2), px.background);  // gap before the lifting plan
    // Lifting plan: liftPlanLeft 8; first column drawn at the right.
    EXPECT_EQ(p.cell(11, 2), px.black);
    EXPECT_EQ(p.cell(10, 2), px.white);
    // Threading rows threadingBase + 2.. ; the shaft at row r is base + 3 - r.
    EXPECT_EQ(p.cell(2, 11), px.black);  // end 0 on shaft 0
    EXPECT_EQ(p.cell(2, 10), px.white);
    EXPECT_EQ(p.cell(3, 10), px.black);
    // Tie-up diagonal.
    EXPECT_EQ(p.cell(10, tieUpRowAt(10)), px.black);
    EXPECT_EQ(p.cell(11, tieUpRowAt(11)), px.black);
    EXPECT_EQ(p.cell(10, tieUpRowAt(11)), px.background);
    // Column and row 1 and the first visible row and column are background
    // except the strips and the "+" marks.
    EXPECT_EQ(p.cell(1, 5), px.background);
    // Grid lines: the boundary pixel of a cell in grid colour 1.
    CellRect q = weaveCellRect(2, 2, 0, 0, 200);
    EXPECT_EQ(p.at(int(q.x - 1), int(q.y + 2)), px.grid1);
}

TEST(WeaveViewPainter, WeftColour49RegulatorColumnAndColourModes) {
    resetView();
    setWeave({"10", "01", "11"}, 2);
    weaveState.weftThreadColors[1] = 49;
    weaveState.weftThreadColors[0] = 26;
    weaveState.warpThreadColors[1] = 3;
    setMatrixBit(&weaveState.liftingPlan, 0, 1, 1);
    const WeavePixels &px = weavePixels;
    Picture p = paint(400, 200);
    EXPECT_EQ(p.cell(2, 3), px.lightGrey);                // clear cell of a colour-49 pick
    EXPECT_EQ(p.cell(contentWidth + 1, 3), px.black);     // its mark
    EXPECT_EQ(p.cell(contentWidth + 1, 2), px.background);
    EXPECT_EQ(p.cell(contentWidth, 2), px.white);         // regulator column, ordinary pick
    EXPECT_EQ(p.cell(11, 3), px.grey);                     // lifting-plan cell of a colour-49 pick
    EXPECT_EQ(p.cell(10, 3), px.lightGrey);                // and a clear one, as in the weave
    EXPECT_EQ(p.cell(10, 2), px.white);                    // clear lifting-plan cell of an ordinary pick
    colorByThreads = 1;
    Picture q = paint(400, 200);
    EXPECT_EQ(q.cell(3, 4), px.thread[3]);  // set cell: the warp colour of its end
    EXPECT_EQ(q.cell(3, 2), px.thread[26]); // clear cell: the weft colour of its pick
    colorByThreads = 0;
    // Regulator picks marked: pick 1 (now colour 26) in the weft grouping
    // "2 1" is one; its clear cells are yellow in the lifting plan too.
    weaveState.weftThreadColors[1] = 26;
    setSpacingText(1, "2 1");
    updateThreadSpacing(1);
    weaveRegulatorWeave = 1;
    Picture r = paint(400, 200);
    EXPECT_EQ(r.cell(2, 3), px.yellow);
    EXPECT_EQ(r.cell(10, 3), px.yellow);
    EXPECT_EQ(r.cell(10, 2), px.white);
    weaveRegulatorWeave = 0;
}

TEST(WeaveViewPainter, FloatMarksStripsAndScrolling) {
    resetView();
    setWeave({"1000", "0100", "0010", "0001"}, 4);
    weaveState.dobbyWeave = 0;
    weaveChanged(1);
    allocMatrix(&floatMarks, 4, 4);
    setMatrixBit(&floatMarks, 0, 0, 1);
    setMatrixBit(&floatMarks, 1, 0, 1);
    showFloatMarks = 1;
    for (int e = 0; e < 4; ++e) weaveState.warpThreadColors[size_t(e)] = uint8_t(e);
    for (int q = 0; q < 4; ++q) weaveState.weftThreadColors[size_t(q)] = uint8_t(25 + q);
    const WeavePixels &px = weavePixels;
    Picture p = paint(200, 120);
    EXPECT_EQ(p.cell(2, 2), px.floatOnSet);
    EXPECT_EQ(p.cell(3, 2), px.floatOnClear);
    showFloatMarks = 0;
    // Scrolled by one column and one row: the bottom row still shows warp
    // colours and the left column weft colours.
    Picture s = paint(200, 120, 1, 1);
    EXPECT_EQ(s.cell(3, 1, 1, 1), px.thread[1]);  // bottom strip, end 1
    EXPECT_EQ(s.cell(1, 3, 1, 1), px.thread[26]); // left strip, pick 1
    EXPECT_EQ(s.cell(3, 3, 1, 1), px.black);      // the weave under the strips
}

// The warp numbered from the right: the strip reads the per-thread warp
// colours from W - ends on, W being the cloth's width in ends (its ground
// ends, or one warp side repeat while it shows one repeat), so that the
// weave's last end shows the colour of the cloth's last end.
TEST(WeaveViewPainter, WarpNumberedFromTheRightReadsColoursAtTheClothsRightEdge) {
    const struct {
        int right, oneRepeat, totalEnds, patternLength;
        int firstIndex;  // colour index of end 0
    } cases[] = {
        {0, 0, 10, 3, 0},
        {1, 0, 10, 3, 6},   // 10 - 4
        {1, 0, 50, 3, 46},
        {1, 1, 50, 3, 8},   // one repeat: lcm(3, 4) = 12, 12 - 4
        {1, 1, 50, 2, 0},   // lcm(2, 4) = 4
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstIndex);
        resetView();
        setWeave({"1000", "0100", "0010", "0001"}, 4);
        for (int i = 0; i < 64; ++i) weaveState.warpThreadColors[size_t(i)] = uint8_t(i % 25);
        firstWarpThreadRight = c.right;
        patternSettings.oneRepeatSim = c.oneRepeat;
        totalWarpEnds = c.totalEnds;
        patternRecords[0].threadCount = c.patternLength;
        Picture p = paint(200, 120);
        for (int e = 0; e < 4; ++e) EXPECT_EQ(p.cell(e + 2, 0), weavePixels.thread[(c.firstIndex + e) % 25]) << e;
        firstWarpThreadRight = 0;
        patternSettings.oneRepeatSim = 0;
        totalWarpEnds = 6000;
    }
}

// While a selection is dragged the painter leaves what the picture held:
// the background, the strips, the float marks and the clear cells under the
// dragged block; set cells and the grid are painted. Once the drag has
// scrolled the view the background and strips are painted again.
TEST(WeaveViewPainter, SelectionDragLeavesThePictureAsItWas) {
    resetView();
    setWeave({"1000", "0100", "0010", "0001"}, 4);
    weaveState.dobbyWeave = 0;
    weaveChanged(1);
    allocMatrix(&floatMarks, 4, 4);
    setMatrixBit(&floatMarks, 3, 0, 1);  // end 3, pick 0: clear
    showFloatMarks = 1;
    for (int e = 0; e < 4; ++e) weaveState.warpThreadColors[size_t(e)] = uint8_t(e);
    const WeavePixels &px = weavePixels;
    const uint32_t kOld = 0xabcdef;
    auto paintOver = [&](int w, int h) {
        Picture p(w, h);
        std::fill(p.px.begin(), p.px.end(), kOld);
        paintWeaveView(p.canvas(), 0, 0, w, h);
        return p;
    };
    // The block being dragged: ends 0..1, picks 0..1.
    dragInWeave = 1;
    dragRect[0] = 0, dragRect[1] = 0, dragRect[2] = 2, dragRect[3] = 2;
    const struct {
        int drag, scrolled;
        uint32_t background, strip, floatMark, clearInBlock;
    } cases[] = {
        {0, 0, px.background, px.thread[1], px.floatOnClear, px.white},
        {1, 0, kOld, kOld, kOld, kOld},
        {1, 1, px.background, px.thread[1], kOld, kOld},  // scrolled
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.drag * 2 + c.scrolled);
        selectionDragActive = c.drag;
        autoScrolled = c.scrolled;
        Picture p = paintOver(200, 120);
        EXPECT_EQ(p.cell(20, 3), c.background);
        EXPECT_EQ(p.cell(3, 0), c.strip);
        EXPECT_EQ(p.cell(5, 2), c.floatMark);
        EXPECT_EQ(p.cell(3, 2), c.clearInBlock);  // end 1, pick 0
        EXPECT_EQ(p.cell(2, 2), px.black);        // set cell in the block
        EXPECT_EQ(p.cell(4, 2), px.white);        // clear cell beside it
        EXPECT_EQ(p.at(8 * 4, 60), px.grid1);     // the grid stays
    }
    selectionDragActive = autoScrolled = 0;
    showFloatMarks = 0;
}

TEST(WeaveViewPainter, SmallCellsEdgeToEdgeAndGroupLines) {
    resetView(4);
    setWeave({"11", "11"}, 2);
    const WeavePixels &px = weavePixels;
    Picture p = paint(200, 100);
    CellRect a = weaveCellRect(2, 2, 0, 0, 100);
    EXPECT_EQ(a.width, 4);
    // Two neighbouring set cells touch: no grid pixel between them.
    EXPECT_EQ(p.at(int(a.x + 3), int(a.y + 1)), px.black);
    EXPECT_EQ(p.at(int(a.x + 4), int(a.y + 1)), px.black);
    // Larger cells: group lines one pixel left of the boundary before end 8
    // and one below the boundary under pick 8; the third grid in the middle.
    resetView(8);
    weaveThirdGrid = 1;
    BitMatrix big;
    allocMatrix(&big, 16, 16);
    setStateWeave({std::string(16, '0')});
    weaveState.ends = 16;
    weaveState.picks = 16;
    weaveChanged(0);
    Picture g = paint(400, 300);
    const int x8 = 10 * 8;  // column of end 8
    EXPECT_EQ(g.at(x8 - 1, 150), px.grid2);
    EXPECT_EQ(g.at(x8, 150), px.grid1);
    EXPECT_EQ(g.at(6 * 8, 150), px.grid2);  // end 4: the half-group line
    const int yTopOfRow9 = 300 - 10 * 8;    // row 9 lies under pick 8
    EXPECT_EQ(g.at(50, yTopOfRow9 + 1), px.grid2);
    weaveThirdGrid = 0;
}

TEST(WeaveViewPainter, PainterEqualsTheFillCellPrimitive) {
    resetView(8);
    setWeave({"1010", "0110", "1101"}, 3);
    Picture p = paint(320, 240, 0, 0);
    Picture cells(320, 240);
    WeaveCanvas cv = cells.canvas();
    cv.fill(0, 0, 320, 240, weavePixels.background);
    int compared = 0;
    for (int c = 1; c < 40; ++c)
        for (int r = 1; r < 30; ++r) {
            uint32_t pixel;
            if (!weaveCellPixel(c, r, 0, 0, &pixel)) continue;
            CellRect q = weaveCellRect(c, r, 0, 0, 240);
            cv.fill(q.x, q.y, q.width, q.height, pixel);
            for (int64_t y = q.y; y < q.y + q.height; ++y)
                for (int64_t x = q.x; x < q.x + q.width; ++x)
                    if (x >= 0 && y >= 0 && x < 320 && y < 240) {
                        ASSERT_EQ(p.at(int(x), int(y)), cells.at(int(x), int(y))) << c << "," << r;
                        ++compared;
                    }
        }
    EXPECT_GT(compared, 1000);
}

TEST(WeaveViewPainter, ExposedStripOnlyAndClipping) {
    resetView(8);
    setWeave({"10", "01"}, 2);
    // A strip of the window (rows 40..59) painted alone equals the same rows of
    // the whole picture.
    Picture whole = paint(200, 100);
    std::vector<uint32_t> strip(200 * 20, 0xdeadbeef);
    WeaveCanvas cv{reinterpret_cast<uint8_t *>(strip.data()), 200 * 4, 4, 0, 80, 200, 20};
    paintWeaveView(cv, 0, 0, 200, 100);
    for (int y = 80; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(strip[size_t(y - 80) * 200 + size_t(x)], whole.at(x, y)) << x << "," << y;
    // Fills far outside stay outside.
    cv.fill(int64_t(1) << 40, 85, 10, 10, 1);
    cv.fill(-(int64_t(1) << 40), 85, 10, 10, 1);
    for (uint32_t v : strip) ASSERT_NE(v, 1u);
}

TEST(WeaveChange, SizeWithinCapacityShowsOldColumnsAgain) {
    resetView();
    std::vector<std::string> rows(4, "1010101011110000");
    setWeave(rows, 2);
    weaveState.ends = 8;
    weaveChanged(0);
    EXPECT_EQ(weaveState.weave.width, 8);
    weaveState.ends = 16;
    weaveChanged(0);
    EXPECT_EQ(matrixText(&weaveState.weave).substr(0, 16), "1010101011110000");
    EXPECT_EQ(liftPlanLeft, 24);
}

TEST(WeaveChange, ShaftsWantedRangeAndHundredShafts) {
    resetView();
    int shown = 0, lo = 0, hi = 0;
    static int *sp, *lp, *hp;
    sp = &shown;
    lp = &lo;
    hp = &hi;
    weaveEditorUi.showShaftsWanted = [](int v, int a, int b) { *sp = v, *lp = a, *hp = b; };
    BitMatrix m;
    randomColumnWeave(&m, 200, 8, 120, 7);
    setStateWeave(&m);
    weaveChanged(0);
    EXPECT_EQ(lo, 0);  // 120 distinct columns: the range is left alone
    setStateWeave({"10", "01"});
    weaveChanged(0);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 100);
    // 100 shafts: no draft, the lifting plan keeps its size.
    const int planWidth = weaveState.liftingPlan.width;
    weaveState.shafts = 100;
    weaveChanged(0);
    EXPECT_EQ(weaveState.draftVisible, 0);
    EXPECT_EQ(weaveState.liftingPlan.width, planWidth);
    EXPECT_EQ(contentWidth, weaveState.weave.width + 3);
}

TEST(WeaveChange, ImageCellPixelsAndFieldReset) {
    struct Case {
        int r, g, b, depth;
        uint32_t want;
    } cases[] = {{0, 0, 0, 24, 0x7f7f7f}, {255, 0, 128, 24, 0xff7fbf}, {0, 0, 0, 16, 0x7bef},
                 {255, 255, 255, 16, 0xffff}};
    for (const auto &c : cases) EXPECT_EQ(imageCellPixel(c.r, c.g, c.b, c.depth), c.want) << c.depth;
    resetView();
    weaveState.weaveEditState = 2;
    weaveState.weaveName = "twill";
    weaveState.warpLayers = 3;
    floatLimits[5] = 7;
    static int refreshed;
    refreshed = 0;
    weaveEditorUi.refreshNumberFields = [] { ++refreshed; };
    resetWeaveFileFields();
    EXPECT_EQ(weaveState.weaveEditState, 0);
    EXPECT_TRUE(weaveState.weaveName.empty());
    EXPECT_EQ(weaveState.warpLayers, 1);
    EXPECT_EQ(floatLimits[5], 255);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(std::string(weaveState.year).size(), 4u);
}

TEST(WeaveChange, DraftAppliedToWeave) {
    resetView();
    setWeave({"10", "01"}, 2);
    weaveState.threading[0] = 1;
    weaveState.threading[1] = 0;
    setMatrixBit(&weaveState.liftingPlan, 0, 0, 1);
    setMatrixBit(&weaveState.liftingPlan, 1, 0, 0);
    setMatrixBit(&weaveState.liftingPlan, 0, 1, 0);
    setMatrixBit(&weaveState.liftingPlan, 1, 1, 1);
    applyDraftToWeave();
    EXPECT_EQ(matrixText(&weaveState.weave), "01\n10\n");
}

TEST(WeaveChange, CodeMatricesOfTheFabricReader) {
    buildWeaveCodeMatrices();
    EXPECT_EQ(matrixText(&weaveCodeMatrices[0]), "000\n100\n010\n110\n001\n101\n011\n111\n");
    EXPECT_EQ(matrixText(&weaveCodeMatrices[1]), "100\n010\n110\n001\n101\n011\n111\n000\n");
}

TEST(WeaveViewNumbers, EndAndPickNumbersAtTheGroupLines) {
    resetView(8);
    auto width = [](const char *t) { return int(strlen(t)) * 6; };
    setWeave({"1000", "0100"}, 2);  // 4 ends: no more than one group of 8
    EXPECT_TRUE(weaveNumberLabels(0, 0, 400, 300, 10, 3, width).empty());
    std::vector<std::string> rows(20, std::string(20, '0'));
    setWeave(rows, 2);
    auto labels = weaveNumberLabels(0, 0, 400, 300, 10, 3, width);
    std::vector<int> endsShown, picksShown;
    for (const auto &l : labels) (l.end ? endsShown : picksShown).push_back(l.value);
    EXPECT_EQ(endsShown, (std::vector<int>{8, 16, 24}));  // up to ends + groupEnds - 1
    EXPECT_EQ(picksShown, (std::vector<int>{8, 16, 24}));
    // End 8's label ends at the right edge of column 9; its baseline 2 pixels
    // above the threading's top.
    EXPECT_EQ(labels[0].anchorX, 10 * 8);
    EXPECT_EQ(labels[0].baseline, 300 - (threadingBase + 2 + 1 + 1) * 8 - 2);
    EXPECT_FALSE(labels[0].pushed);
    // A baseline inside the window stays, even where the text's top is cut.
    const int just = (threadingBase + 2 + 1 + 1) * 8 + 2 + 5;
    auto top = weaveNumberLabels(0, 0, 400, just, 10, 3, width);
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top[0].baseline, 5);
    EXPECT_FALSE(top[0].pushed);
    // A window too low for the baseline: moved down, on light yellow.
    auto low = weaveNumberLabels(0, 0, 400, 100, 10, 3, width);
    ASSERT_FALSE(low.empty());
    EXPECT_TRUE(low[0].pushed);
    EXPECT_EQ(low[0].baseline, 10 + 3 - 2);
    // Pick numbers past the right edge are pushed inside.
    auto narrow = weaveNumberLabels(0, 0, 100, 300, 10, 3, width);
    for (const auto &l : narrow)
        if (!l.end) {
            EXPECT_TRUE(l.pushed);
            EXPECT_EQ(l.anchorX, 100 - width(" 8 ") - 3 - (l.value >= 10 ? 6 : 0));
        }
    cellWidth = cellHeight = 5;  // small cells: no numbers
    EXPECT_TRUE(weaveNumberLabels(0, 0, 400, 300, 10, 3, width).empty());
}

TEST(WeaveViewPainter, RegulatorPicks) {
    // Weft grouping "2 1": pick 1 lies inside the group that pick 0 starts.
    const WeavePixels &px = weavePixels;
    struct Case {
        int regulatorWeave, byThreads, c, r;
        uint32_t WeavePixels::*want;
    } cases[] = {
        {0, 0, 2, 3, &WeavePixels::white},   {0, 0, 3, 3, &WeavePixels::black},
        {1, 0, 2, 3, &WeavePixels::yellow},  {1, 0, 3, 3, &WeavePixels::blue},
        {1, 0, 3, 2, &WeavePixels::white},   {1, 0, 2, 4, &WeavePixels::black},  // picks 0 and 2 ordinary
        {1, 1, 3, 3, nullptr},                                                     // thread colours win
        {0, 0, 11, 3, &WeavePixels::blue},                                        // lifting plan
    };
    for (const Case &c : cases) {
        resetView();
        setWeave({"10", "01", "11"}, 2);
        setSpacingText(1, "2 1");
        updateThreadSpacing(1);
        setMatrixBit(&weaveState.liftingPlan, 0, 1, 1);
        weaveState.warpThreadColors[1] = 3;
        weaveRegulatorWeave = c.regulatorWeave;
        colorByThreads = c.byThreads;
        ASSERT_TRUE(isRegulatorPick(1));
        EXPECT_FALSE(isRegulatorPick(0));
        Picture p = paint(400, 200);
        EXPECT_EQ(p.cell(c.c, c.r), c.want ? px.*c.want : px.thread[3]) << c.regulatorWeave << c.byThreads << " " << c.c
                                                                        << "," << c.r;
        // The regulator column marks the regulator pick whatever the mode.
        EXPECT_EQ(p.cell(contentWidth, 3), px.black);
        EXPECT_EQ(p.cell(contentWidth, 2), px.white);
        weaveRegulatorWeave = colorByThreads = 0;
    }
}

TEST(WeaveViewPainter, ReedRowAndEmptyDents) {
    const WeavePixels &px = weavePixels;
    resetView();
    setWeave({"1010", "0101", "1100"}, 2);
    // Dents: ends 0-1, end 2 (negative), an empty dent, end 3.
    setSpacingText(0, "2 -1 0 1");
    updateThreadSpacing(0);
    threadPositions[0].setGroupBit(0);
    ASSERT_EQ(threadPositions[0].patternCount, 4);
    const int H = 200;
    Picture p = paint(400, H);
    const int reedRow = 3 + 3;
    struct Case {
        int end;
        bool lowerHalf;
        uint32_t want;
    } cases[] = {
        {0, false, px.black}, {0, true, px.red},     // even dent: upper bar over the red group start
        {1, false, px.black}, {1, true, px.background},
        {2, true, px.grey},   {2, false, px.background},
        {3, true, px.black},  {3, false, px.background},
    };
    for (const Case &c : cases) {
        const CellRect s = weaveCellSquare(c.end + 2, reedRow, 0, 0, H);
        const int y = int(s.y) + (c.lowerHalf ? 6 : 2);
        EXPECT_EQ(p.at(int(s.x) + 4, y), c.want) << "end " << c.end << " lower " << c.lowerHalf;
    }
    // With cells of odd height both halves are (height + 1) / 2 high: the
    // bottom pixel row of an upper bar lies at its middle.
    {
        resetView(9);
        setWeave({"1010", "0101", "1100"}, 2);
        setSpacingText(0, "2 -1 0 1");
        updateThreadSpacing(0);
        const Picture odd = paint(400, H);
        const CellRect s1 = weaveCellSquare(1 + 2, reedRow, 0, 0, H);  // end 1, dent 0
        EXPECT_EQ(odd.at(int(s1.x) + 4, int(s1.y) + 4), px.black);
        const CellRect s3 = weaveCellSquare(3 + 2, reedRow, 0, 0, H);  // end 3, dent 3
        EXPECT_EQ(odd.at(int(s3.x) + 4, int(s3.y) + 5), px.black);
        EXPECT_EQ(odd.at(int(s3.x) + 4, int(s3.y) + 4), px.background);
        resetView();
        setWeave({"1010", "0101", "1100"}, 2);
        setSpacingText(0, "2 -1 0 1");
        updateThreadSpacing(0);
    }
    // The empty dent after end 2: a green line at its right edge, over the weave too.
    EXPECT_EQ(p.at((2 + 3) * cellWidth, 100), px.green);
    EXPECT_NE(p.at((1 + 3) * cellWidth, 100), px.green);
    EXPECT_NE(p.at((3 + 3) * cellWidth, 100), px.green);

    // Counting the empty dents: up to the end of the reed repeat, at least 1.
    struct Count {
        const char *denting;
        int end, want;
    } counts[] = {{"2 -1 0 1", 2, 1}, {"2 -1 0 1", 1, 0}, {"2 -1 0 1", 3, 0}, {"1 0 0 1", 0, 2},
                  {"1 0", 0, 1},      {"1 0", 1, 1},      {"2 2", 1, 0}};
    for (const Count &c : counts) {
        resetView();
        setWeave({"1010", "0101"}, 2);
        setSpacingText(0, c.denting);
        updateThreadSpacing(0);
        EXPECT_EQ(emptyDentsAfterEnd(c.end), c.want) << c.denting << " end " << c.end;
    }
    // The triangle and count marks: one after end 2, its edge, the weave's top,
    // the count's row; none once the reed row is scrolled below the window.
    resetView();
    setWeave({"1010", "0101", "1100"}, 2);
    setSpacingText(0, "2 -1 0 0 1");
    updateThreadSpacing(0);
    auto marks = weaveEmptyDentMarks(0, 0, 400, H);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].edgeX, 5 * cellWidth);
    EXPECT_EQ(marks[0].count, 2);
    EXPECT_EQ(marks[0].weaveTop, H - 5 * cellHeight);           // top of row picks + 1 = 4
    EXPECT_EQ(marks[0].boxCentreY, H - 8 * cellHeight + cellHeight / 2);  // row picks + 4 = 7
    EXPECT_EQ(weaveEmptyDentMarks(0, 6, 400, H).size(), 0u);
    // No reed row while the denting was never built.
    resetView();
    setWeave({"1010", "0101"}, 2);
    Picture q = paint(400, H);
    const CellRect s = weaveCellSquare(2, 2 + 3, 0, 0, H);
    EXPECT_EQ(q.at(int(s.x) + 4, int(s.y) + 2), px.background);
}

TEST(WeaveViewPainter, ImageColoursAndTheSensitivitiesThatFollowTheSize) {
    const WeavePixels &px = weavePixels;
    struct Case {
        int imageW, imageH, type, inWeave;
        bool shown;
    } cases[] = {{2, 3, 1, 1, true}, {2, 3, 1, 0, false}, {3, 3, 1, 1, false}, {2, 3, 0, 1, false}};
    for (const Case &c : cases) {
        resetView();
        setWeave({"10", "01", "11"}, 2);
        designImage.width = c.imageW;
        designImage.height = c.imageH;
        designImage.bytesPerRow = c.imageW;
        designImage.imageType = c.type;
        designImage.pixels.assign(size_t(c.imageW * c.imageH), 0);
        designImage.pixels[size_t(1 * c.imageW + 0)] = 7;  // pick 1, end 0: a clear cell
        designImage.pixels[size_t(1 * c.imageW + 1)] = 9;  // pick 1, end 1: a set cell
        designImageInWeave = c.inWeave;
        imageCellPixels[7] = 0x123456;
        imageCellPixels[9] = 0x654321;
        Picture p = paint(400, 200);
        EXPECT_EQ(imageColorsShown, c.shown ? 1 : 0);
        EXPECT_EQ(p.cell(2, 3), c.shown ? 0x123456u : px.white) << c.imageW << "x" << c.imageH << " " << c.inWeave;
        EXPECT_EQ(p.cell(3, 3), px.black);  // set cells keep their colour
        EXPECT_EQ(weaveChangeSensitivity().designImage, c.type == 1 && c.imageW == 2);
        designImageInWeave = 0;
    }
    // Through the conversion's maps: end 0 weaves image column 1, pick 1
    // image row 0; the status names the same pixel.
    resetView();
    setWeave({"10", "01", "11"}, 2);
    designImage.width = designImage.bytesPerRow = 2;
    designImage.height = 3;
    designImage.imageType = 1;
    designImage.pixels.assign(6, 0);
    designImage.pixels[1] = 7;
    designImageInWeave = 1;
    imageCellPixels[7] = 0x123456;
    xExpansionTable = static_cast<int32_t *>(std::calloc(3, sizeof(int32_t)));
    yExpansionTable = static_cast<int32_t *>(std::calloc(4, sizeof(int32_t)));
    xExpansionTable[0] = 1;
    yExpansionTable[0] = 2;
    yExpansionTable[2] = 1;
    xExpansionLength = 2;
    yExpansionLength = 3;
    EXPECT_EQ(paint(400, 200).cell(2, 3), 0x123456u);
    const DesignImageCell cell = designImageCell(0, 1);
    EXPECT_EQ(cell.x, 1);
    EXPECT_EQ(cell.y, 0);
    std::free(xExpansionTable);
    std::free(yExpansionTable);
    xExpansionTable = yExpansionTable = nullptr;
    xExpansionLength = yExpansionLength = 0;
    designImageInWeave = 0;
    // The pattern controls follow the pattern lengths against ends and picks.
    struct Lengths {
        int warp, weft;
        bool warpMisfit, weftMisfit;
    } lengths[] = {{2, 3, false, false}, {4, 3, true, false}, {2, 6, false, true}, {0, 0, true, true}};
    for (const Lengths &l : lengths) {
        resetView();
        setWeave({"10", "01", "11"}, 2);
        patternRecords[0].threadCount = l.warp;
        patternRecords[1].threadCount = l.weft;
        const WeaveChangeSensitivity s = weaveChangeSensitivity();
        EXPECT_EQ(s.warpPatternMisfit, l.warpMisfit) << l.warp;
        EXPECT_EQ(s.weftPatternMisfit, l.weftMisfit) << l.weft;
    }
}

TEST(WeaveViewPainter, PickPatternColumns) {
    const WeavePixels &px = weavePixels;
    resetView();
    setWeave({"10", "01", "11"}, 2);
    // Kind 3 levels 2, 5 repeated over the picks; kind 7 on, off; kind 9 level 8;
    // kind 4 has values but is off.
    const struct {
        int kind;
        std::vector<uint8_t> values;
        int on;
    } patterns[] = {{3, {2, 5}, 1}, {4, {1}, 0}, {7, {1, 0}, 1}, {9, {8}, 1}};
    for (const auto &k : patterns) {
        resizeThreadColorSequence(k.kind, int(k.values.size()));
        patternRecords[k.kind].sequence = k.values;
        patternKindEnabled[k.kind] = k.on;
    }
    Picture p = paint(600, 200);
    struct Case {
        int column, pick;
        uint32_t want;
    } cases[] = {
        {2, 0, px.level[2]}, {2, 1, px.level[5]}, {2, 2, px.level[2]},  // kind 3, modulo its length
        {3, 0, px.background},                                          // kind 4 off
        {6, 0, px.black},    {6, 1, px.white},    {6, 2, px.black},     // kind 7
        {8, 1, px.level[8]},                                            // kind 9
        {9, 0, px.background},                                          // kind 10 off
    };
    for (const Case &c : cases)
        EXPECT_EQ(p.cell(contentWidth + c.column, c.pick + 2), c.want) << "column +" << c.column << " pick " << c.pick;
    // Kind 7 widens the scroll range and moves the pick numbers to the right.
    EXPECT_EQ(weaveHorizontalContent(), contentWidth + 18);
    patternKindEnabled[7] = 0;
    EXPECT_EQ(weaveHorizontalContent(), contentWidth + 14);
    // Kinds 8 to 10 have their columns only while kind 7 is on: kind 9 stays
    // on, its column shows the background.
    Picture q = paint(600, 200);
    EXPECT_EQ(q.cell(contentWidth + 8, 3), px.background);
    EXPECT_EQ(q.cell(contentWidth + 2, 2), px.level[2]);  // kind 3 as before
    for (const auto &k : patterns) patternKindEnabled[k.kind] = 0;
}

TEST(WeaveViewPainter, SecondWeftStripBesideTheFirst) {
    const WeavePixels &px = weavePixels;
    struct Case {
        int c0, secondCount;
        int pick;
        uint32_t want;
    } cases[] = {
        {0, 2, 0, 0},           // pick 0: second weft colour 30 in column 1
        {0, 2, 1, 1},           // pick 1: none (49), the column stays as it was
        {0, 0, 0, 1},           // no second weft sequence
        {1, 2, 0, 0},           // scrolled one column: the strip stays at c0 + 1, over the weave
    };
    for (const Case &c : cases) {
        resetView();
        setWeave({"10", "01", "11"}, 2);
        weaveState.secondWeftThreadColors[0] = 30;
        patternRecords[11].threadCount = c.secondCount;
        Picture base = [&] {
            const int keep = patternRecords[11].threadCount;
            patternRecords[11].threadCount = 0;
            Picture b = paint(400, 200, c.c0, 0);
            patternRecords[11].threadCount = keep;
            return b;
        }();
        Picture p = paint(400, 200, c.c0, 0);
        const uint32_t want = c.want == 0 ? px.thread[30] : base.cell(c.c0 + 1, c.pick + 2, c.c0, 0);
        EXPECT_EQ(p.cell(c.c0 + 1, c.pick + 2, c.c0, 0), want) << c.c0 << " " << c.secondCount << " " << c.pick;
        // The first strip is untouched.
        EXPECT_EQ(p.cell(c.c0, c.pick + 2, c.c0, 0), base.cell(c.c0, c.pick + 2, c.c0, 0));
    }
}

TEST(WeaveViewPainter, YarnLetters) {
    // Warp colours 0 (light) and 3 (dark); weft colours 25, 49 and 26. The
    // grey value of 26, (0, 200, 100), is 120: dark, white letters (an
    // average of 30/59/11 weights would give 129 and black ones).
    std::vector<ColorEntry> table(50);
    for (auto &e : table) e.screenR = e.screenG = e.screenB = 255;
    table[3].screenR = table[3].screenG = table[3].screenB = 20;
    table[49].screenR = table[49].screenG = table[49].screenB = 100;
    table[26].screenR = 0, table[26].screenG = 200, table[26].screenB = 100;
    ColorEntry *saved = ThreadColorTable;
    ThreadColorTable = table.data();
    struct Case {
        int on, cell, font;
        size_t count;
    } cases[] = {{1, 8, 8, 2 + 3}, {0, 8, 8, 0}, {1, 5, 4, 0}, {1, 8, 9, 0}, {1, 6, 6, 5}};
    for (const Case &c : cases) {
        resetView(c.cell);
        setWeave({"10", "01", "11"}, 2);
        weaveState.warpThreadColors[0] = 0;
        weaveState.warpThreadColors[1] = 3;
        weaveState.weftThreadColors[0] = 25;
        weaveState.weftThreadColors[1] = 49;
        weaveState.weftThreadColors[2] = 26;
        weaveYarnLetters = c.on;
        const auto letters = weaveYarnLetterCells(0, 0, 400, 200, c.font);
        ASSERT_EQ(letters.size(), c.count) << c.on << " cell " << c.cell << " font " << c.font;
        if (c.count == 0) continue;
        const int H = 200;
        auto centreOf = [&](int col, int row) {
            const CellRect q = weaveCellSquare(col, row, 0, 0, H);
            return std::pair<int64_t, int64_t>{q.x + c.cell / 2, q.y + c.cell / 2};
        };
        struct Want {
            int col, row;
            char letter;
            bool black;
        } wants[] = {{2, 0, 'A', true}, {3, 0, 'D', false}, {0, 2, 'a', true}, {0, 3, 'y', false}, {0, 4, 'b', false}};
        for (const Want &w : wants) {
            bool found = false;
            for (const auto &l : letters)
                if (std::pair<int64_t, int64_t>{l.centreX, l.centreY} == centreOf(w.col, w.row)) {
                    found = true;
                    EXPECT_EQ(l.letter, w.letter);
                    EXPECT_EQ(l.black, w.black) << w.letter;
                }
            EXPECT_TRUE(found) << w.letter;
        }
    }
    weaveYarnLetters = 0;
    ThreadColorTable = saved;
}

// A hidden colour is crossed in the strips: black on a light colour, white
// on a dark one; the weave cells and the other colours stay as they are.
TEST(WeaveViewPainter, HiddenColoursAreCrossedInTheStrips) {
    std::vector<ColorEntry> table(50);
    for (auto &e : table) e.screenR = e.screenG = e.screenB = 255;
    table[1].screenR = 20, table[1].screenG = 30, table[1].screenB = 40;  // dark warp colour
    table[26].screenR = 250, table[26].screenG = 200, table[26].screenB = 240;  // light weft colour
    ColorEntry *saved = ThreadColorTable;
    ThreadColorTable = table.data();
    resetView();
    setWeave({"10", "01"}, 2);
    weaveState.warpThreadColors[0] = 0;
    weaveState.warpThreadColors[1] = 1;
    weaveState.weftThreadColors[0] = 25;
    weaveState.weftThreadColors[1] = 26;
    const WeavePixels &px = weavePixels;
    const Picture plain = paint(200, 120);
    weaveState.hiddenColorFlags[1] = weaveState.hiddenColorFlags[26] = 1;
    const Picture p = paint(200, 120);
    // The cell's centre and its corners lie on the cross.
    auto corner = [&](const Picture &pic, int c, int r) {
        const CellRect q = weaveCellRect(c, r, 0, 0, pic.h);
        return pic.at(int(q.x), int(q.y + q.height - 1));
    };
    EXPECT_EQ(p.cell(3, 0), px.white);  // end 1, dark
    EXPECT_EQ(corner(p, 3, 0), px.white);
    EXPECT_EQ(p.cell(0, 3), px.black);  // pick 1, light
    EXPECT_EQ(corner(p, 0, 3), px.black);
    // Beside the cross the cell keeps its colour; other cells are untouched.
    const CellRect q = weaveCellRect(3, 0, 0, 0, p.h);
    EXPECT_EQ(p.at(int(q.x + q.width / 2), int(q.y)), px.thread[1]);
    EXPECT_EQ(p.cell(2, 0), plain.cell(2, 0));
    EXPECT_EQ(p.cell(0, 2), plain.cell(0, 2));
    EXPECT_EQ(p.cell(3, 3), plain.cell(3, 3));
    weaveState.hiddenColorFlags[1] = weaveState.hiddenColorFlags[26] = 0;
    ThreadColorTable = saved;
}

TEST(WeaveViewPainter, ShaftHighlight) {
    const WeavePixels &px = weavePixels;
    struct Case {
        int a, b;
        bool smallLetters;  // cells of 5 pixels with the colour letters on: the picture stops before it
        bool shown;
    } cases[] = {{0, 1, false, true}, {-1, -1, false, false}, {0, 5, false, false}, {0, 1, true, false}};
    for (const Case &c : cases) {
        resetView();
        if (c.smallLetters) {
            cellWidth = cellHeight = 5;
            weaveYarnLetters = 1;
        }
        setWeave({"10", "01", "00"}, 2);
        weaveState.threading[0] = 0;
        weaveState.threading[1] = 1;
        setMatrixBit(&weaveState.liftingPlan, 0, 0, 1);
        setMatrixBit(&weaveState.liftingPlan, 1, 1, 1);
        shaftHighlight[0] = c.a;
        shaftHighlight[1] = c.b;
        const int H = 200;
        // The painter leaves the highlight to the editor, which draws it
        // last, over the marks, frames, numbers, letters and band.
        Picture p = paint(400, H);
        EXPECT_EQ(p.cell(2, 11), px.black);
        EXPECT_EQ(p.cell(3, 10), px.black);
        const std::vector<CellRect> rects = weaveShaftHighlightRects(0, 0, 400, H);
        EXPECT_EQ(!rects.empty(), c.shown);
        auto covered = [&](int64_t x, int64_t y) {
            for (const CellRect &q : rects)
                if (x >= q.x && x < q.x + q.width && y >= q.y && y < q.y + q.height) return true;
            return false;
        };
        auto edge = [&](int col, int row) {
            const CellRect s = weaveCellSquare(col, row, 0, 0, H);
            return covered(s.x, s.y + 3);
        };
        auto middle = [&](int col, int row) {
            const CellRect s = weaveCellSquare(col, row, 0, 0, H);
            return covered(s.x + s.width / 2, s.y + s.height / 2);
        };
        // The picks where the two shafts lift differently (0 and 1), not pick 2.
        EXPECT_EQ(edge(2, 2), c.shown) << c.a << "," << c.b;
        EXPECT_EQ(edge(3, 3), c.shown);
        EXPECT_FALSE(edge(2, 4));
        // Threading marks over the threading cells; marks under the plan columns.
        EXPECT_EQ(middle(2, 11), c.shown);
        EXPECT_EQ(middle(3, 10), c.shown);
        EXPECT_EQ(middle(11, 1), c.shown);
        EXPECT_EQ(edge(11, 3), c.shown);
        weaveYarnLetters = 0;
    }
    clearShaftHighlight();
}

TEST(WeaveViewPainter, RepeatTriangles) {
    resetView();
    setWeave({"1010", "0101", "1100", "0011", "1001"}, 2);
    const int H = 300;
    EXPECT_TRUE(weaveRepeatTriangles(0, 0, H).empty());  // no patterns, no denting
    patternRecords[0].threadCount = 3;   // warp pattern of 3 ends
    patternRecords[1].threadCount = 2;   // weft pattern of 2 picks
    setSpacingText(0, "2 1");            // reed repeat: 2 dents, 3 ends
    updateThreadSpacing(0);
    setSpacingText(1, "2 2");            // weft grouping of 4 picks
    updateThreadSpacing(1);
    resizeThreadColorSequence(3, 5);
    patternKindEnabled[3] = 1;
    const auto marks = weaveRepeatTriangles(0, 0, H);
    struct Want {
        int64_t x, y;
        int orientation;
    } wants[] = {
        {(3 + 2) * 8, H - 2 * 8, 1},                      // warp pattern end, top of row 1
        {(3 + 2) * 8, H - (5 + 4 + 1) * 8, 1},            // reed repeat end, top of row picks + 4
        {2 * 8, H - (2 + 1 + 1) * 8, 0},                  // weft pattern: above row 3
        // The weft spacing repeat of 4 picks: above pick 4, the first after
        // it, which is row 6.
        {int64_t(contentWidth + 2) * 8, H - (4 + 2 + 1) * 8, 0},
        {int64_t(contentWidth + 4) * 8, H - (5 + 1 + 1) * 8, 0},  // kind 3: above row 6
    };
    ASSERT_EQ(marks.size(), std::size(wants));
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].x, wants[i].x) << i;
        EXPECT_EQ(marks[i].y, wants[i].y) << i;
        EXPECT_EQ(marks[i].orientation, wants[i].orientation) << i;
    }
    // Scrolling moves them with the picture.
    EXPECT_EQ(weaveRepeatTriangles(1, 1, H)[0].x, (3 + 2 - 1) * 8);
    EXPECT_EQ(weaveRepeatTriangles(1, 1, H)[0].y, H - 1 * 8);
    patternKindEnabled[3] = 0;
}

// Set cells of colour-49 picks turn grey while the weft pattern flags its
// special picks, except in thread colours; regulator picks stay blue and
// layer colours give way.
TEST(WeaveViewPainter, SpecialPicksFlaggedByTheWeftPattern) {
    const WeavePixels &px = weavePixels;
    struct Case {
        int flag, byThreads, regulatorWeave, layerMode;
        uint32_t WeavePixels::*want;  // null: the warp colour of the end
    } cases[] = {{0, 0, 0, 0, &WeavePixels::black}, {1, 0, 0, 0, &WeavePixels::grey}, {1, 1, 0, 0, nullptr},
                 {1, 0, 1, 0, &WeavePixels::blue},  {1, 0, 0, 1, &WeavePixels::grey},
                 {1, 0, 0, 2, &WeavePixels::grey}};  // clear cells in layer colours, but light grey here
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.flag << c.byThreads << c.regulatorWeave << c.layerMode);
        resetView();
        setWeave({"10", "01", "11"}, 2);
        setSpacingText(1, "1 1 1");
        if (c.regulatorWeave) setSpacingText(1, "2 1");  // pick 1 a regulator pick
        updateThreadSpacing(1);
        weaveState.weftThreadColors[1] = 49;
        weaveState.warpThreadColors[1] = 3;
        patternRecords[1].specialPicks = uint8_t(c.flag);
        colorByThreads = c.byThreads;
        weaveRegulatorWeave = c.regulatorWeave;
        layerColorMode = c.layerMode;
        Picture p = paint(400, 200);
        EXPECT_EQ(p.cell(3, 3), c.want ? px.*c.want : px.thread[3]);  // end 1, pick 1: set
        if (!c.byThreads) {
            EXPECT_EQ(p.cell(2, 3), px.lightGrey);  // its clear cell
            if (!c.layerMode) {
                EXPECT_EQ(p.cell(2, 2), px.black);  // an ordinary pick's set cell
            }
        }
        colorByThreads = weaveRegulatorWeave = layerColorMode = 0;
    }
}

// The marked layer cell: the cells of the chosen warp and weft layers blue
// where set and yellow where clear, the others as ever; a column choice
// marks every pick of the warp layer.
TEST(WeaveViewPainter, MarkedLayerCell) {
    const WeavePixels &px = weavePixels;
    const std::vector<std::string> rows = {"1010", "0110", "1100", "0011"};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        resetView();
        setWeave(rows, 4);
        weaveState.warpLayout = weaveState.weftLayout = "12";
        parseDoubleLayout();
        doubleLayout.selectionMode = mode;
        doubleLayout.side[0].selectedLayer = 1;
        doubleLayout.side[1].selectedLayer = 0;
        layerCellMarked = 1;
        Picture p = paint(400, 200);
        for (int pick = 0; pick < 4; ++pick)
            for (int e = 0; e < 4; ++e) {
                const bool set = rows[size_t(pick)][size_t(e)] == '1';
                const bool marked = e % 2 == 1 && (mode == 1 || pick % 2 == 0);
                EXPECT_EQ(p.cell(e + 2, pick + 2),
                          marked ? (set ? px.blue : px.yellow) : (set ? px.black : px.white))
                    << "end " << e << " pick " << pick;
            }
        layerCellMarked = 0;
        doubleLayout.selectionMode = 0;
        doubleLayout.side[0].selectedLayer = 0;
        weaveState.warpLayout.clear();
        weaveState.weftLayout.clear();
    }
}

// The insert window's band over the weave: its lines by side and mode, the
// colour that tells a joining repeat, the clamped start and length, and the
// label value of modes 1 and 2.
TEST(WeaveViewPainter, BandOfTheInsertWindow) {
    const int H = 200, W = 400;
    const std::vector<std::string> plain = {"10101010", "01010101", "10101010", "01010101", "10101010", "01010101"};
    auto endLine = [&](int64_t x, int64_t w) { return WeaveBandLine{x, 0, w, H}; };
    auto pickLine = [&](int64_t y, int64_t h) { return WeaveBandLine{0, y, W, h}; };
    struct Case {
        const char *what;
        int side, mode, position, count, factor;
        bool green;
        int label;
        std::vector<WeaveBandLine> lines;
    } cases[] = {
        {"insert at end 3", 1, 0, 3, 2, 1, false, -1, {endLine(31, 2)}},
        {"repeat joining", 1, 1, 3, 2, 3, true, 6, {endLine(31, 2), endLine(47, 2)}},
        {"repeat not joining", 1, 1, 3, 3, 2, false, 6, {endLine(31, 2), endLine(55, 2)}},
        {"one thread", 1, 2, 3, 1, 4, false, 4, {endLine(31, 2), endLine(39, 2)}},
        {"delete", 1, 3, 2, 2, 1, true, -1, {endLine(28, 1), endLine(36, 1)}},
        {"picks multiplied", 0, 2, 1, 2, 2, true, 4, {pickLine(183, 2), pickLine(167, 2)}},
        {"picks deleted", 0, 3, 2, 1, 1, false, -1, {pickLine(172, 1)}},
        {"start past the ends", 1, 1, 100, 5, 2, false, 0, {endLine(79, 2), endLine(79, 2)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetView();
        setWeave(plain, 2);
        insertSide = c.side;
        insertMode = c.mode;
        weaveOpFields[37] = c.position;
        weaveOpFields[38] = c.count;
        weaveOpFields[144] = c.factor;
        const WeaveBand band = weaveBandMarks(0, 0, W, H);
        EXPECT_EQ(band.green, c.green);
        EXPECT_EQ(band.labelValue, c.label);
        ASSERT_EQ(band.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(band.lines[i].x, c.lines[i].x) << i;
            EXPECT_EQ(band.lines[i].y, c.lines[i].y) << i;
            EXPECT_EQ(band.lines[i].width, c.lines[i].width) << i;
            EXPECT_EQ(band.lines[i].height, c.lines[i].height) << i;
        }
    }
    insertSide = 1;
    insertMode = 0;
}

// The depth of the cross-section strips: one position and the layers, or
// the largest group of a grouping with a repeat.
TEST(WeaveChange, CrossSectionStripDepths) {
    struct Case {
        const char *warpSpacing, *weftSpacing;
        int warpLayers, weftLayers, cell, weftHeight, warpWidth;
    } cases[] = {{"", "", 1, 1, 8, 16, 16},     {"", "", 2, 3, 8, 32, 24},       {"3", "1", 1, 1, 8, 16, 32},
                 {"1", "2 1", 1, 2, 6, 24, 12}, {"4 2", "3", 2, 1, 10, 40, 60}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.warpSpacing << "/" << c.weftSpacing);
        resetView(c.cell);
        setWeave({"1010", "0101"}, 2);
        setSpacingText(0, c.warpSpacing);
        setSpacingText(1, c.weftSpacing);
        updateThreadSpacing(0);
        updateThreadSpacing(1);
        weaveState.warpLayers = c.warpLayers;
        weaveState.weftLayers = c.weftLayers;
        const WeaveCrossSectionExtents x = weaveCrossSectionExtents();
        EXPECT_EQ(x.weftHeight, c.weftHeight);
        EXPECT_EQ(x.warpWidth, c.warpWidth);
    }
}

TEST(WeaveChange, LoomLayoutBoundaryHooks) {
    const struct {
        int ends, hooks, weftBytes;
        bool fits;
    } cases[] = {{1344, 1344, 0, true},  {1376, 1344, 0, true},  {1408, 1344, 0, true}, {1360, 1344, 0, false},
                 {1360, 1344, 2, true},  {1376, 1344, 2, false}, {1344, 1344, 2, false}, {8, 8, 0, true}};
    for (const auto &c : cases)
        EXPECT_EQ(isLayoutBoundaryHook(c.ends, c.hooks, c.weftBytes), c.fits) << c.ends << " " << c.hooks << " " << c.weftBytes;
}

namespace {
std::vector<std::string> changeCalls;
void recordRepaint() { changeCalls.push_back("repaint"); }
void recordCompanions() { changeCalls.push_back("companions"); }
int mappedWindow = -1;
}  // namespace

// Showing the design image in the weave, each repaint makes the
// conversion's column map again for the current settings, without the bell of
// a ground expansion that does not fit; the multi-weft types keep theirs.
TEST(WeaveChange, RepaintMakesTheColumnMapOfTheDesignImageAgainQuietly) {
    for (const int type : {3, 7, 8}) {
        SCOPED_TRACE(type);
        resetView();
        setWeave({"10", "01", "11"}, 2);
        designImage.width = designImage.bytesPerRow = 2;
        designImage.height = 3;
        designImage.imageType = 1;
        designImage.pixels.assign(6, 1);
        designImage.jacquardWeaveWidth = 4;  // two repeats of the design
        designImage.jacquardWeaveHeight = 3;
        designImage.divisionX = designImage.divisionY = 1;
        conversionSettings.conversionType = type;
        conversionSettings.resizeOnlyOnGround = 1;  // 2 repeats against 1: no ground expansion
        designImageInWeave = 1;
        beepCount = 0;
        redrawWeaveEditor();
        if (type == 3) {
            ASSERT_NE(xExpansionTable, nullptr);
            EXPECT_EQ(std::vector<int>(xExpansionTable, xExpansionTable + xExpansionLength),
                      (std::vector<int>{0, 0, 1, 1}));
        } else {
            EXPECT_EQ(xExpansionTable, nullptr);
        }
        EXPECT_EQ(beepCount, 0);
        std::free(xExpansionTable);
        std::free(yExpansionTable);
        xExpansionTable = yExpansionTable = nullptr;
        xExpansionLength = yExpansionLength = 0;
        conversionSettings = ConversionSettings();
        designImageInWeave = 0;
    }
    // An image that does not fit the weave is not shown: the maps stay as the
    // conversion left them (a ground expansion would place its extra columns
    // at random again at every repaint).
    resetView();
    setWeave({"100", "010", "001"}, 3);
    designImage.width = designImage.bytesPerRow = 2;
    designImage.height = 3;
    designImage.imageType = 1;
    designImage.pixels.assign(6, 1);
    designImage.jacquardWeaveWidth = 4;
    designImage.jacquardWeaveHeight = 3;
    designImage.divisionX = designImage.divisionY = 1;
    conversionSettings.conversionType = 3;
    designImageInWeave = 1;
    redrawWeaveEditor();
    EXPECT_EQ(xExpansionTable, nullptr);
    EXPECT_EQ(yExpansionTable, nullptr);
    std::free(xExpansionTable);
    std::free(yExpansionTable);
    xExpansionTable = yExpansionTable = nullptr;
    xExpansionLength = yExpansionLength = 0;
    conversionSettings = ConversionSettings();
    designImageInWeave = 0;
}

// The redraw does nothing while redraws are suspended, refreshes the
// denting labels even while the editor is unmapped, parses the layout again
// in a layer colour mode, and then repaints and redraws the companions.
TEST(WeaveChange, RedrawStepsFollowTheWindows) {
    struct Case {
        const char *what;
        int suspended, editorMapped, layerMode;
        std::vector<std::string> calls;
        bool labelsShown, layoutParsed;
    } cases[] = {
        {"suspended", 1, 1, 0, {}, false, false},
        {"unmapped", 0, 0, 1, {}, true, false},
        {"mapped", 0, 1, 0, {"repaint", "companions"}, true, false},
        {"layer colours", 0, 1, 1, {"repaint", "companions"}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetView();
        setWeave({"1010", "0101"}, 2);
        changeCalls.clear();
        weaveEditorUi.repaint = recordRepaint;
        weaveEditorUi.redrawCompanions = recordCompanions;
        mappedWindow = c.editorMapped ? kEditorMappedFlag : -1;
        weaveEditorUi.windowMapped = [](int w) { return w == mappedWindow; };
        static std::vector<int> labels;
        labels.clear();
        showSpacingLabel = [](int side, const std::string &) { labels.push_back(side); };
        spacingLabelText[0] = "4(2) ";
        spacingLabelText[1] = "";  // no update made a text: the label keeps its own
        weaveState.warpLayout = "12";
        doubleLayout.side[0].sequenceLength = 0;
        layerColorMode = c.layerMode;
        setRedrawSuspended(c.suspended);
        redrawWeaveEditor();
        setRedrawSuspended(0);
        EXPECT_EQ(changeCalls, c.calls);
        EXPECT_EQ(labels, c.labelsShown ? std::vector<int>({0}) : std::vector<int>());
        EXPECT_EQ(doubleLayout.side[0].sequenceLength == 2, c.layoutParsed);
        showSpacingLabel = nullptr;
        spacingLabelText[0].clear();
        layerColorMode = 0;
    }
}
