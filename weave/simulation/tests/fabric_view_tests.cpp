// The fabric view's logic: zoom choices and fits, the thread under a pixel,
// the redraw masks, kind labels and colour switches, ruler scales, the
// cross-section layers and the yarn preview's save and restore.
#include "sim_test_support.h"

#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/geometry.h"
#include "simulation/render/support.h"
#include "simulation/render/surface_images.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_start.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"
#include "shell/setupkeys.h"
#include "shell/units.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void weaveViewAt(int zoom, int contentW, int contentH, int viewW, int viewH, int h = 0, int v = 0) {
    resetSimulationWorld();
    simulationShown = 0;
    viewZoom = zoom;
    viewZoomThousandths = thousandthsOfZoom(zoom);
    viewContentWidth = contentW, viewContentHeight = contentH;
    viewGeometry = ViewGeometry{viewW, viewH, h, v};
}

}  // namespace

TEST(FabricViewZoom, ChoicesAndThousandths) {
    struct Case {
        int choice, zoom, thousandths;
    } cases[] = {{0, -20, 50}, {1, -20, 50}, {17, -4, 250}, {19, -2, 500}, {20, 1, 1000}, {22, 3, 3000}, {35, 16, 16000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        EXPECT_EQ(zoomOfChoice(c.choice), c.zoom);
        EXPECT_EQ(thousandthsOfZoom(c.zoom), c.thousandths);
    }
}

TEST(FabricViewZoom, FitOfTheWeaveViewAndTheSimulation) {
    // 2000 x 2000 threads into 1000 x 800 pixels: max(2000 / 800 + 1, 2000 / 1000 + 1) = 3.
    EXPECT_EQ(weaveFitZoom(2000, 2000, 1000, 800), -3);
    EXPECT_EQ(weaveFitZoom(10, 10, 1000, 800), 16);   // 80 becomes 16
    EXPECT_EQ(weaveFitZoom(100, 50, 1000, 800), 10);
    EXPECT_EQ(weaveFitZoom(100000, 10, 1000, 800), -16);
    // The simulation stays within 0.05 and 20.
    EXPECT_EQ(simulationFitThousandths(4000, 4000, 500, 500, 96000, 96000, 1, 1), 20000);
    EXPECT_EQ(simulationFitThousandths(10, 10, 10, 10, 96000, 96000, 65000, 65000), 50);
    const int t = simulationFitThousandths(1000, 800, 200, 200, 96000, 96000, 400, 400);
    EXPECT_GE(t, 50);
    EXPECT_LE(t, 20000);
}

TEST(FabricViewZoom, LeavingTheSimulation) {
    struct Case {
        int thousandths, zoom, after;
    } cases[] = {{300, -3, 333}, {2600, 3, 3000}, {1000, 1, 1000}, {1499, 1, 1000}, {500, -2, 500}, {5, -100, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.thousandths);
        int zoom = 0, t = 0;
        weaveZoomFromThousandths(c.thousandths, &zoom, &t);
        EXPECT_EQ(zoom, c.zoom);
        EXPECT_EQ(t, c.after);
    }
}

TEST(FabricViewZoom, ZoomAboutThePointerKeepsItsThread) {
    // Content 1000 -> 2000 wide, pointer at x = 100 with scroll 0: the
    // picture column under the pointer was 100 of 1000, and is 200 of 2000.
    int h = 0, v = 0;
    zoomScrollValues(&h, &v, 1000, 500, 2000, 1000, 400, 100, 300);
    EXPECT_EQ(h + 100, 200);
    // Rows count from the bottom: the pointer is 100 rows above the bottom.
    EXPECT_EQ(v + 100, 200);
    // Without a pointer the scroll values scale with the content.
    h = 50, v = 20;
    zoomScrollValues(&h, &v, 1000, 500, 2000, 1000, 400, -1, -1);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(v, 40);
    // Without an old size the view returns to the origin.
    zoomScrollValues(&h, &v, 0, 0, 2000, 1000, 400, -1, -1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
}

TEST(ThreadAtViewPixel, PixelsBeyondASmallerFabric) {
    // 200 x 50 pixels of fabric in a view of 400 x 100: the picture takes the
    // left and the bottom.
    weaveViewAt(4, 200, 50, 400, 100);
    const struct {
        int x, y;
        bool inside;
    } cases[] = {{0, 99, true}, {199, 50, true}, {200, 99, false}, {10, 49, false}, {-1, 60, false}, {10, 100 - 1, true}};
    for (const auto &c : cases) EXPECT_EQ(viewPixelInFabric(c.x, c.y), c.inside) << c.x << "," << c.y;
    // Scrolled: the picture fills the view.
    weaveViewAt(4, 800, 400, 400, 100, 400, 300);
    EXPECT_TRUE(viewPixelInFabric(399, 0));
    EXPECT_FALSE(viewPixelInFabric(400, 0));
}

TEST(ThreadAtViewPixel, WeaveViewsAndSides) {
    weaveViewAt(4, 400, 400, 100, 100);
    EXPECT_EQ(threadAtViewPixel(10, 0), 2);
    EXPECT_EQ(lastThreadAtPixel[0], 2);
    EXPECT_EQ(threadAtViewPixel(-5, 0), 0);
    weaveViewAt(-3, 400, 400, 100, 100);
    EXPECT_EQ(threadAtViewPixel(10, 0), 30);
    // With an offset of 2 threads at zoom 4 the first 8 pixels are thread 0.
    weaveViewAt(4, 400, 400, 100, 100);
    viewThreadOffset = 2;
    EXPECT_EQ(threadAtViewPixel(7, 0), 0);
    EXPECT_EQ(threadAtViewPixel(12, 0), 1);
    // Side 1 counts from the bottom: pixel 0 is the highest visible pick.
    weaveViewAt(1, 400, 400, 100, 50, 0, 10);
    EXPECT_EQ(threadAtViewPixel(0, 1), 60);
    EXPECT_EQ(threadAtViewPixel(49, 1), 11);
    EXPECT_GT(threadAtViewPixel(0, 1), threadAtViewPixel(1, 1));
}

TEST(ThreadAtViewPixel, SimulationReadsTheThreadPixelTable) {
    weaveViewAt(1, 400, 400, 100, 100);
    simulationShown = 1;
    ThreadPixelTables &t = threadPixelTables[0];
    t.length = 64;
    t.threadEntry.assign(64, 0);
    for (int i = 0; i < 64; ++i) t.threadEntry[size_t(i)] = uint32_t(i / 8) | (5u << 24);
    const int k = screenStep(0);
    for (int p : {0, 3, 17}) {
        const int64_t q = int64_t(p) * k + k / 2;
        EXPECT_EQ(threadAtViewPixel(p, 0), int((q >> 6) & 63) / 8) << p;
    }
    // Raising across the warp shifts the renderer's samples by half of
    // length x direction steps: the lookup follows; without its probability
    // (raising off) nothing moves.
    struct Case {
        int size, amount, direction;
        bool shifted;
    } cases[] = {{40, 5, 2, true}, {40, 0, 2, false}, {40, 5, 0, false}};
    for (const Case &c : cases) {
        fabricProperties.raisedSize[0] = c.size;
        fabricProperties.raisedAmount[0] = c.amount;
        fabricProperties.raisedDirection[0] = c.direction;
        const int64_t phase =
            c.shifted ? int64_t(0.5 * c.size * c.direction * double(k) * (viewZoomThousandths / 1000.0) *
                                (screenResolution[0] / 254000.0))
                      : 0;
        for (int p : {0, 3, 17}) {
            const int64_t q = int64_t(p) * k + k / 2 + phase;
            EXPECT_EQ(threadAtViewPixel(p, 0), int((q >> 6) & 63) / 8) << p << " size " << c.size;
        }
    }
    fabricProperties.raisedSize[0] = 1, fabricProperties.raisedAmount[0] = 0, fabricProperties.raisedDirection[0] = 1;
}

TEST(RedrawThreadsInView, MasksAndRuns) {
    // First 0 and last 0 on a repeat of 8: threads 7, 0 and 1.
    std::vector<uint8_t> m = threadRedrawMask(8, 0, 0);
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m, (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 1}));
    // A repeat of 0 (the weft at start) has nothing to redraw.
    EXPECT_TRUE(threadRedrawMask(0, 0, 0).empty());
    // Runs along 20 pixels of threads p / 2 mod 8 with threads 3 and 4
    // marked: pixels 6..9, then (threads 11, 12 = 3, 4) pixels 22.. beyond.
    std::vector<uint8_t> marks(8, 0);
    marks[3] = marks[4] = 1;
    auto runs = markedRuns(20, marks, [](int p) { return p / 2; });
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::make_pair(6, 4));
    runs = markedRuns(26, marks, [](int p) { return p / 2; });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], std::make_pair(22, 4));
}

TEST(MeanWarpSpacing, MeanGroupSizeOrOne) {
    resetSimulationWorld();
    EXPECT_FLOAT_EQ(meanWarpSpacingValue(), 1.0f);
    ThreadPositionRecord &r = threadPositions[0];
    r.patternCount = 3;
    r.pattern[0] = 2, r.pattern[1] = 2, r.pattern[2] = 3;
    EXPECT_FLOAT_EQ(meanWarpSpacingValue(), 7.0f / 3.0f);
    r.pattern[2] = -3;  // an empty dent counts with its sign
    EXPECT_FLOAT_EQ(meanWarpSpacingValue(), 1.0f / 3.0f);
}

TEST(ViewKindLabel, MessagesAndQualityBits) {
    viewMessageText = [](int n) -> const char * {
        switch (n) {
        case 6: return "Weave";
        case 65: return "Weave view";
        case 445: return "Real view";
        case 591: return "View";
        default: return "?";
        }
    };
    struct Case {
        int kind, bits;
        const char *label;
    } cases[] = {{1, 0, "Weave view"}, {9, 3, "Real view"}, {4, 0, "Weave"}, {13, 0, "View 3"},
                 {13, 2, "View 3m"}, {13, 1, "View 3+"}, {13, 3, "View 3m+"}, {19, 0, "View 9"}};
    for (const Case &c : cases) {
        highQualitySimulationBits = c.bits;
        EXPECT_STREQ(viewKindLabel(c.kind), c.label) << c.kind << " " << c.bits;
    }
    highQualitySimulationBits = 0;
    viewMessageText = nullptr;
}

TEST(ColourSwitches, LettersSwitchColoursOff) {
    uint8_t t[50];
    colourSwitchesFromLetters(t, "aB", "");
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    for (int i = 2; i < 49; ++i) EXPECT_EQ(t[i], 1) << i;
    EXPECT_EQ(t[49], 0);
    // Weft letters count from 25; 'z', digits and blanks name nothing.
    colourSwitchesFromLetters(t, "z1 ", "cY");
    for (int i = 0; i < 25; ++i) EXPECT_EQ(t[i], 1) << i;
    EXPECT_EQ(t[27], 0);
    EXPECT_EQ(t[49], 0);  // 'y' is colour 49, which is off anyway
    EXPECT_EQ(t[26], 1);
}

TEST(Rulers, TicksLabelsAndScales) {
    EXPECT_EQ(rulerTickLength(20, 3), 9);
    EXPECT_EQ(rulerTickLength(15, 3), 6);
    EXPECT_EQ(rulerTickLength(7, 3), 3);
    EXPECT_STREQ(rulerLabel(7, 1, 1), "7 ");
    EXPECT_STREQ(rulerLabel(7, 10, 1), "70 ");
    EXPECT_STREQ(rulerLabel(15, 10, 0), "1.5 ");
    EXPECT_STREQ(rulerLabel(20, 10, 0), "2 ");
    struct Case {
        int zoom, scale, step;
    } cases[] = {{-4, 100, 5}, {-3, 100, 5}, {-2, 10, 10}, {3, 10, 10}, {4, 1, 10}, {6, 1, 5}, {9, 1, 10}};
    for (const Case &c : cases) {
        int scale = 0, step = 0;
        weaveRulerScale(c.zoom, &scale, &step);
        EXPECT_EQ(scale, c.scale) << c.zoom;
        EXPECT_EQ(step, c.step) << c.zoom;
    }
    // The weave view's value: thread x n at 1/n, (pixel - offset x z) / z.
    weaveViewAt(-4, 400, 400, 100, 100);
    EXPECT_EQ(weaveRulerValue(25, 100, 0), 1);
    EXPECT_EQ(weaveRulerValue(-1, 1, 0), -1000);
    weaveViewAt(6, 400, 400, 100, 100);
    viewThreadOffset = 1;
    EXPECT_EQ(weaveRulerValue(13, 1, 0), 1);
    EXPECT_EQ(weaveRulerValue(13, 1, 1), 2);  // no offset while dragging
}

// The rulers' lengths and the spacing labels' unit follow the unit system
// (1 metric, 0 imperial, 2 mixed: the width group 1 for the rulers, the
// density groups 2 and 3 for the warp and weft labels) and "DENSITY_UNIT=".
TEST(Units, ZoomTitleShowsTheRepeatInTheRulersUnit) {
    // A repeat of 254 ends and 127 picks at 100 threads per 10 cm: 25.4 x
    // 12.7 cm, shown at twice its size; 10 x 5 inches in the imperial system.
    // A denting of 3 ends per dent that does not divide the repeat changes
    // nothing: the title measures weave and colour pattern only.
    resetSimulationWorld();
    setWeaveRows(std::vector<std::string>(127, std::string(254, '.')));
    for (int side : {0, 1}) patternRecords[side].threadCount = 0, patternRecords[side].sequence.clear();
    fabricProperties.warpDensity = fabricProperties.weftDensity = 100;
    fabricProperties.densityTech = 1;
    setSpacingText(0, "3");
    updateThreadSpacing(0);
    viewZoom = 2, viewZoomThousandths = 2000;
    const struct {
        int system;
        const char *title;
    } cases[] = {{1, "Zoom 50.80x25.40 cm"}, {0, "Zoom 20.00x10.00 in"}};
    for (const auto &c : cases) {
        setupValues[SK_METRIC_SYSTEM].i[0] = c.system;
        computeFieldUnitFlags();
        EXPECT_EQ(viewStatusTitle("Zoom"), c.title);
    }
    viewZoom = 1, viewZoomThousandths = 1000;
    EXPECT_EQ(viewStatusTitle("Zoom"), "Zoom");
    setupValues[SK_METRIC_SYSTEM].i[0] = 1;
    computeFieldUnitFlags();
}

TEST(Units, RulerLengthsAndSpacingLabelsFollowTheUnitSystem) {
    struct Case {
        int system, widthGroup, warpGroup, weftGroup;
        double densityUnit;
        int rulerMetric;
        const char *warpUnit, *weftUnit;
        int atZoom1, atZoom2, atReduction2;  // 254 pixels at 100 threads per 10 cm
    } cases[] = {
        {1, 0, 0, 0, 1.0, 1, "/cm", "/cm", 25, 12, 50},
        {0, 0, 0, 0, 1.0, 0, "/in", "/in", 10, 5, 20},
        {1, 0, 0, 0, 10.0, 1, "/10 cm", "/10 cm", 25, 12, 50},
        {0, 0, 0, 0, 2.5, 0, "/2.5 in", "/2.5 in", 10, 5, 20},
        {2, 0, 1, 0, 1.0, 0, "/cm", "/in", 10, 5, 20},
        {2, 1, 0, 1, 1.0, 1, "/in", "/cm", 25, 12, 50},
    };
    resetSimulationWorld();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " " + c.warpUnit + " " + c.weftUnit);
        setupValues[SK_METRIC_SYSTEM].i[0] = c.system;
        setupValues[SK_DENSITY_UNIT].r[0] = c.densityUnit;
        mixedUnitGroups[1] = uint8_t(c.widthGroup);
        mixedUnitGroups[2] = uint8_t(c.warpGroup);
        mixedUnitGroups[3] = uint8_t(c.weftGroup);
        computeFieldUnitFlags();
        EXPECT_EQ(rulerUnitMetric(), c.rulerMetric);
        EXPECT_EQ(weaveRulerLength(254, 1, 100.0, 1, rulerUnitMetric()), c.atZoom1);
        EXPECT_EQ(weaveRulerLength(254, 1, 100.0, 2, rulerUnitMetric()), c.atZoom2);
        EXPECT_EQ(weaveRulerLength(254, 1, 100.0, -2, rulerUnitMetric()), c.atReduction2);
        EXPECT_EQ(weaveRulerLength(-1, 1, 100.0, 1, rulerUnitMetric()), -1);
        EXPECT_EQ(spacingUnitText(0), c.warpUnit);
        EXPECT_EQ(spacingUnitText(1), c.weftUnit);
    }
    // The label of a two-group warp spacing, then a change of the unit system
    // shows it again in the new unit.
    static std::vector<std::string> shown;
    shown.clear();
    showSpacingLabel = [](int side, const std::string &text) {
        if (side == 0) shown.push_back(text);
    };
    setupValues[SK_METRIC_SYSTEM].i[0] = 0;
    setupValues[SK_DENSITY_UNIT].r[0] = 1.0;
    computeFieldUnitFlags();
    setSpacingText(0, "2 3");
    updateThreadSpacing(0);
    EXPECT_EQ(spacingLabelText[0], "/in (2)\n5 /in");
    refreshSpacingLabels();  // no change of unit: not shown again
    EXPECT_EQ(shown.size(), 1u);
    setupValues[SK_METRIC_SYSTEM].i[0] = 1;
    computeFieldUnitFlags();
    refreshSpacingLabels();
    EXPECT_EQ(spacingLabelText[0], "/cm (2)\n5 /cm");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], spacingLabelText[0]);
    showSpacingLabel = nullptr;
}

TEST(CrossSection, PlainWeaveAndGroupedPicks) {
    resetSimulationWorld();
    // Plain weave: pick 0 goes over end 1, under end 0 (end 0 is up there).
    setWeaveRows({"1.", ".1"});
    CrossSectionLayers L;
    computeCrossSectionLayers(0, weaveState.weave, 0, 1, &L);
    ASSERT_EQ(L.n, 2);
    EXPECT_EQ(L.at(0, 0), 0);  // nothing over end 0
    EXPECT_EQ(L.at(1, 0), 1);  // the pick below
    EXPECT_EQ(L.at(0, 1), 1);
    EXPECT_EQ(L.at(1, 1), 0);
    // Two picks in one group over a 4-end weave: both over end 2; pick 0 has
    // more of its neighbourhood over ends (it floats), so it lies on top.
    setWeaveRows({"1...", "1.1."});
    computeCrossSectionLayers(0, weaveState.weave, 0, 2, &L);
    ASSERT_EQ(L.g, 2);
    EXPECT_EQ(L.at(0, 1), 2);  // both picks over end 1
    EXPECT_EQ(L.at(0, 2), 1);  // only pick 0 over end 2
    EXPECT_EQ(L.at(1, 2), 0);
    EXPECT_EQ(L.at(2, 2), 2);  // pick 1 below: n + 1
    EXPECT_EQ(L.at(1, 1), 0);  // pick 0 floats over more ends: on top
    EXPECT_EQ(L.at(2, 1), 1);
    // A change of the thread count reallocates the layers.
    setWeaveRows({"1.1.1.", ".1.1.1"});
    computeCrossSectionLayers(0, weaveState.weave, 0, 2, &L);
    EXPECT_EQ(L.n, 6);
    EXPECT_EQ(L.cells.size(), 3u * 6u);
}

// The start-up empties the layers that the cross-section window draws.
TEST(CrossSection, StartUpEmptiesTheLayers) {
    resetSimulationWorld();
    setWeaveRows({"1...", "1.1."});
    for (int s = 0; s < 2; ++s) computeCrossSectionLayers(s, weaveState.weave, 0, 2, &crossSectionLayerArrays[s]);
    ASSERT_FALSE(crossSectionLayerArrays[0].cells.empty());
    clearViewBuffers();
    for (const CrossSectionLayers &L : crossSectionLayerArrays) {
        EXPECT_TRUE(L.cells.empty());
        EXPECT_EQ(L.g, 0);
        EXPECT_EQ(L.n, 0);
    }
}

TEST(YarnPreview, PutsEverythingBackByteForByte) {
    for (int picks : {8, 20000}) {
        SCOPED_TRACE(picks);
        resetSimulationWorld();
        fabricProperties.warpDensity = 300;
        fabricProperties.weftDensity = 250;
        patternRecords[1].threadCount = picks;
        for (int t = 0; t < 65535; ++t) weaveState.weftThreadColors[size_t(t)] = uint8_t(25 + t % 7);
        for (int t = 0; t < 65535; ++t) weaveState.warpThreadColors[size_t(t)] = uint8_t(t % 5);
        viewThreadOffset = 3;
        viewZoomThousandths = 1500;
        setupThreadPixelTable(0);
        setupThreadPixelTable(1);
        const auto warp = weaveState.warpThreadColors, weft = weaveState.weftThreadColors;
        const ThreadPixelTables t0 = threadPixelTables[0], t1 = threadPixelTables[1];
        YarnPreviewState s = saveYarnPreviewState(1);
        prepareYarnPreviewFabric(27, 0);
        EXPECT_EQ(weaveState.weftThreadColors[size_t(picks - 1)], 27);
        EXPECT_EQ(weaveState.weftThreadColors[19999], 27);
        restoreYarnPreviewState(s);
        EXPECT_EQ(weaveState.weftThreadColors, weft);
        EXPECT_EQ(weaveState.warpThreadColors, warp);
        EXPECT_EQ(fabricProperties.warpDensity, 300);
        EXPECT_EQ(fabricProperties.weftDensity, 250);
        EXPECT_EQ(viewThreadOffset, 3);
        EXPECT_EQ(viewZoomThousandths, 1500);
        for (int side = 0; side < 2; ++side) {
            const ThreadPixelTables &a = side ? t1 : t0, &b = threadPixelTables[side];
            EXPECT_EQ(a.length, b.length);
            EXPECT_EQ(a.threadEntry, b.threadEntry);
            EXPECT_EQ(a.threadOverlap, b.threadOverlap);
            EXPECT_EQ(a.threadThicknessByte, b.threadThicknessByte);
        }
    }
}

// The preview's thread tables are kept for the next preview of the same
// colour from an expose, and made again for another colour or a preview
// that does not come from an expose.
TEST(YarnPreview, KeptTablesServeTheNextExposeOfTheSameColour) {
    resetSimulationWorld();
    fabricProperties.warpDensity = 300;
    fabricProperties.weftDensity = 250;
    for (int t = 0; t < 65535; ++t) weaveState.warpThreadColors[size_t(t)] = uint8_t(t % 5);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    auto preview = [](int colour, int fromExpose) {
        YarnPreviewState s = saveYarnPreviewState(colour < 25 ? 0 : 1);
        prepareYarnPreviewFabric(colour, fromExpose);
        const ThreadPixelTables shown[2] = {threadPixelTables[0], threadPixelTables[1]};
        keepYarnPreviewTables(colour);
        restoreYarnPreviewState(s);
        return std::vector<uint32_t>(shown[0].threadEntry);
    };
    struct Step {
        int colour, fromExpose;
        bool reused;
    } steps[] = {{2, 0, false}, {2, 1, true}, {2, 1, true}, {3, 1, false}, {3, 0, false}, {3, 1, true}};
    std::vector<uint32_t> first;
    for (const Step &s : steps) {
        const int before = yarnPreviewTableReuses;
        const std::vector<uint32_t> entries = preview(s.colour, s.fromExpose);
        EXPECT_EQ(yarnPreviewTableReuses - before, s.reused ? 1 : 0) << s.colour << " " << s.fromExpose;
        if (s.colour == 2 && first.empty()) first = entries;
        if (s.colour == 2) {
            EXPECT_EQ(entries, first);
        }
        // The effect steps are made again for the tables now in use.
        EXPECT_EQ(threadTablesRebuilt, 1);
    }
}

// Every redisplay decodes again the level kinds that are switched on, in the
// order 3..10, and leaves the others as they were.
std::vector<int> statusKinds;
TEST(Redisplay, DecodesTheLevelKindsThatAreSwitchedOn) {
    resetSimulationWorld();
    const char *texts[11] = {nullptr, nullptr, nullptr, "2a 1b", "1a", "3a", "1a 1b 1c", "1b", "2b", "4a 1c", "1a 2b"};
    for (int kind = 3; kind <= 10; ++kind) {
        patternFieldTexts[kind] = texts[kind];
        patternKindEnabled[kind] = kind == 3 || kind == 6 || kind == 9;
    }
    statusKinds.clear();
    patternFieldUi.levelStatus = [](int kind, int threads) { statusKinds.push_back(kind * 100 + threads); };
    refreshFabricModel();
    EXPECT_EQ(statusKinds, (std::vector<int>{303, 603, 905}));
    for (int kind = 3; kind <= 10; ++kind) {
        const bool on = kind == 3 || kind == 6 || kind == 9;
        EXPECT_EQ(patternRecords[kind].threadCount, on ? statusKinds[size_t(kind / 3 - 1)] % 100 : 0) << kind;
    }
    EXPECT_EQ(patternRecords[6].sequence[2], 2);
    EXPECT_TRUE(weaveShowsLevelKinds());
    patternKindEnabled[3] = patternKindEnabled[6] = 0;
    EXPECT_FALSE(weaveShowsLevelKinds());  // kinds 8..10 are not drawn beside the weave
    patternFieldUi.levelStatus = nullptr;
    for (int &k : patternKindEnabled) k = 0;
    for (int kind = 3; kind <= 10; ++kind) patternFieldTexts[kind].clear();
}

// What the metallic blink asks before it redraws: the noise texture, a used
// colour whose yarn's first step is metallic, and per colour any metallic
// step among those the yarn uses.
TEST(MetallicBlink, TextureUsedColoursAndFlaggedSteps) {
    resetSimulationWorld();
    const GreyImage savedTexture = noiseTexture;
    noiseTexture = GreyImage();
    EXPECT_EQ(metallicImagesLoaded(), 0);
    noiseTexture.pixels.assign(16, 128);
    noiseTexture.width = noiseTexture.height = noiseTexture.bytesPerRow = 4;
    EXPECT_EQ(metallicImagesLoaded(), 1);

    for (int k = 0; k < 50; ++k) {
        std::memset(yarnOfColour(k).stepMetallic, 0, 6);
        yarnOfColour(k).colorSteps = 1;
    }
    struct Case {
        int colour, steps, flaggedStep, flagged;
    } cases[] = {
        {0, 1, 0, 1},   // the first step
        {3, 3, 2, 1},   // a later step in use
        {4, 2, 3, 0},   // a flag on a step the yarn does not use
        {27, 6, 5, 1},  // a weft colour, the last step
        {49, 1, -1, 0}, // no flag
        {50, 1, 0, 0},  // not a thread colour
        {-1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        YarnRecord &y = yarnOfColour(c.colour);
        std::memset(y.stepMetallic, 0, 6);
        y.colorSteps = uint8_t(c.steps);
        if (c.flaggedStep >= 0) y.stepMetallic[c.flaggedStep] = 40;
        EXPECT_EQ(yarnHasFlaggedEffect(c.colour), c.flagged) << c.colour;
        std::memset(y.stepMetallic, 0, 6);
    }

    // In use: only colours of the warp or weft pattern count, and only by the
    // flag of their first step.
    patternRecords[0].colorThreadCounts[1] = 5;
    patternRecords[1].colorThreadCounts[2] = 7;
    yarnOfColour(0).stepMetallic[0] = 30;  // not in the warp
    yarnOfColour(26).stepMetallic[0] = 30; // weft colour 1: not in the weft
    yarnOfColour(1).colorSteps = 3;
    yarnOfColour(1).stepMetallic[2] = 30;  // in use, but not the first step
    EXPECT_EQ(flaggedYarnsInUse(), 0);
    yarnOfColour(27).stepMetallic[0] = 30; // weft colour 2, in use
    EXPECT_EQ(flaggedYarnsInUse(), 1);
    yarnOfColour(27).stepMetallic[0] = 0;
    yarnOfColour(1).stepMetallic[0] = 10;  // warp colour 1, in use
    EXPECT_EQ(flaggedYarnsInUse(), 1);

    for (int k = 0; k < 50; ++k) std::memset(yarnOfColour(k).stepMetallic, 0, 6);
    noiseTexture = savedTexture;
}
