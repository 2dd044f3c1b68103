// The batches of the fabric browser and the weave browser's tools, run
// with recording stand-ins for the program's actions: the XML and HTML
// export, the save by type with its waits and texts, the card output, the
// stop rules, the weave re-save, the simulated-shift grid and the
// slideshow's next cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browse/fabric_browse_batches.h"
#include "browse/weave_browse.h"
#include "browse/weave_browse_tools.h"
#include "qbase/random.h"
#include "shell/messages.h"
#include "weave_editor/bit_matrix.h"

namespace {

// What the stand-ins saw, in order.
struct Record {
    std::vector<std::string> calls;
    std::vector<int> saves;
    std::vector<int> current;
    std::vector<std::string> cards;
    std::map<int, std::vector<int>> delays;  // batch -> scheduled delays
    std::vector<std::string> texts;          // information and progress
    int fabrics = 3;
    int viewable = 1;
    int loadChanged = 0, reloadCoded = 0;
    int readyAfter = 0;  // exportNameReady false this many times
    std::set<int> notOpening;  // fabrics whose open fails
};
Record rec;

long randomValue = 5;
long fixedRandom() { return randomValue; }

void installRecorders() {
    rec = Record{};
    FabricBatchHooks &h = fabricBatchHooks;
    h = FabricBatchHooks{};
    h.viewable = [] { return rec.viewable; };
    h.shownCount = [] { return rec.fabrics; };
    h.makeCurrent = [](int i) { rec.current.push_back(i); };
    h.open = [] {
        rec.calls.push_back("open");
        return rec.notOpening.count(rec.current.empty() ? -1 : rec.current.back()) ? 0 : 1;
    };
    h.loadChanged = [] { return rec.loadChanged; };
    h.save = [](int type) { rec.saves.push_back(type); };
    h.normalise = [] { rec.calls.push_back("normalise"); };
    h.exportNameReady = [] {
        rec.calls.push_back("ready?");
        return rec.readyAfter-- > 0 ? 0 : 1;
    };
    h.prepareExportName = [] { rec.calls.push_back("prepare"); };
    h.writeCard = [](const std::string &name) { rec.cards.push_back(name); };
    h.simulatedView = [] { rec.calls.push_back("simulated"); };
    h.openWindow = [] { rec.calls.push_back("openWindow"); };
    h.closeWindow = [] { rec.calls.push_back("closeWindow"); };
    h.information = [](const std::string &t) { rec.texts.push_back("info:" + t); };
    h.progress = [](const std::string &t) { rec.texts.push_back("progress:" + t); };
    h.schedule = [](int batch, int ms) { rec.delays[batch].push_back(ms); };
    h.cancel = [](int batch) { rec.calls.push_back("cancel" + std::to_string(batch)); };
    h.reloadCoded = [] { return rec.reloadCoded; };
    h.cardName = [](const std::string &n) { return n.substr(0, n.find('.')); };
    h.fabricName = [](int i) { return "fabric" + std::to_string(i) + ".tech"; };
    h.cardFileName = [] { return std::string("CARD.JC5"); };
    fabricBatches = FabricBatchState{};
}

// Runs the batch's scheduled steps until it stops (at most `limit`).
int runSteps(int batch, int limit = 100) {
    int steps = 0;
    while (fabricBatches.running[batch] && steps < limit) {
        fabricBatchStep(batch);
        ++steps;
    }
    return steps;
}

std::string msg(int n) { return message(n) ? message(n) : ""; }

class FabricBatches : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(readMessageFile(QUILLO_COMMON_DIR, "eng.txt")); }
    void SetUp() override {
        installRecorders();
        randomValue = 5;
        qbase::setRandomSource(fixedRandom);
    }
    void TearDown() override { qbase::setRandomSource(nullptr); }
};

}  // namespace

TEST_F(FabricBatches, ExportOverThreeFabricsSavesXmlAndHtmlOfEachAndCounts) {
    ASSERT_TRUE(startFabricExport(1));
    EXPECT_FALSE(startFabricExport(1)) << "not while it runs";
    runSteps(kFabricBatchExport);
    EXPECT_EQ(rec.current, (std::vector<int>{0, 1, 2})) << "advancing, never starting again at the first";
    EXPECT_EQ(rec.saves, (std::vector<int>{4, 15, 4, 15, 4, 15}));
    // A step after every fabric, the last one's closing the window.
    EXPECT_EQ(rec.delays[kFabricBatchExport], (std::vector<int>{5000, 5000, 5000}));
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_EQ(rec.texts.back(), "info:Exported 3 files");
    EXPECT_EQ(rec.calls.back(), "closeWindow");
    EXPECT_FALSE(fabricBatches.running[kFabricBatchExport]);
}

TEST_F(FabricBatches, ExportOpensTheWindowFirstAndSavesChangedFabricsWithReloadCoded) {
    rec.loadChanged = 1;
    rec.reloadCoded = 1;
    ASSERT_TRUE(startFabricExport(0));
    EXPECT_EQ(rec.calls.front(), "openWindow");
    EXPECT_EQ(rec.delays[kFabricBatchExport], (std::vector<int>{3000}));
    EXPECT_TRUE(rec.saves.empty());
    runSteps(kFabricBatchExport);
    EXPECT_EQ(rec.saves, (std::vector<int>{0, 4, 15, 0, 4, 15, 0, 4, 15}));

    // Changed but RELOAD_CODED= off: no type-0 save.
    installRecorders();
    rec.loadChanged = 1;
    rec.fabrics = 1;
    startFabricExport(1);
    EXPECT_EQ(rec.saves, (std::vector<int>{4, 15}));
    runSteps(kFabricBatchExport);
    EXPECT_EQ(rec.texts.back(), "info:Exported 1 files");
}

TEST_F(FabricBatches, AFabricThatDidNotOpenIsNotSavedAndTheBatchGoesOn) {
    // Fabric 1 does not open (a question about the fabric before it is
    // pending): saving would write the fabric open before.
    rec.notOpening = {1};
    startFabricExport(1);
    runSteps(kFabricBatchExport);
    EXPECT_EQ(rec.current, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rec.saves, (std::vector<int>{4, 15, 4, 15}));
    EXPECT_EQ(rec.texts.back(), "info:Exported 2 files");
    for (int type : {0, 29}) {
        installRecorders();
        rec.notOpening = {0, 2};
        startFabricSaveByType(type);
        runSteps(kFabricBatchSaveByType);
        EXPECT_EQ(rec.saves, (std::vector<int>{type})) << type;
        EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "normalise"), type == 0 ? 1 : 0);
        EXPECT_EQ(fabricBatches.skipped, 2);
    }
    installRecorders();
    rec.notOpening = {0};
    startFabricCardOutput();
    runSteps(kFabricBatchCards);
    EXPECT_EQ(rec.cards, (std::vector<std::string>{"fabric1", "fabric2"}));
}

TEST_F(FabricBatches, ExportStopsWhenTheWindowIsNoLongerViewable) {
    startFabricExport(1);
    rec.viewable = 0;
    fabricBatchStep(kFabricBatchExport);
    EXPECT_FALSE(fabricBatches.running[kFabricBatchExport]);
    EXPECT_EQ(rec.current, (std::vector<int>{0}));
    // Without fabrics nothing is opened.
    installRecorders();
    rec.fabrics = 0;
    startFabricExport(1);
    EXPECT_TRUE(rec.current.empty());
    EXPECT_FALSE(fabricBatches.running[kFabricBatchExport]);
}

TEST_F(FabricBatches, SaveByTypeTexturesWaitWhileTheExportNameIsNotReady) {
    ASSERT_TRUE(startFabricSaveByType(29));
    // The first fabric: named (old texture removed) and saved at once.
    EXPECT_EQ(rec.current, (std::vector<int>{0}));
    EXPECT_EQ(rec.saves, (std::vector<int>{29}));
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "prepare"), 1);
    // Type 29 keeps the view (no switch to the simulation).
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "simulated"), 0);
    rec.readyAfter = 2;
    fabricBatchStep(kFabricBatchSaveByType);
    fabricBatchStep(kFabricBatchSaveByType);
    EXPECT_EQ(rec.current, (std::vector<int>{0})) << "waits: no next fabric yet";
    EXPECT_EQ(rec.saves.size(), 1u);
    fabricBatchStep(kFabricBatchSaveByType);
    EXPECT_EQ(rec.current, (std::vector<int>{0, 1}));
    runSteps(kFabricBatchSaveByType);
    EXPECT_EQ(rec.saves, (std::vector<int>{29, 29, 29}));
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "prepare"), 3);
    EXPECT_EQ(rec.delays[kFabricBatchSaveByType], (std::vector<int>{500, 500, 500, 500, 500}));
    // Progress every time for textures; the end message; the last stays.
    const std::vector<std::string> expected = {
        "info:" + fabricBatchProgress(1140, 0, 3, msg(491)),
        "progress:" + fabricBatchProgress(1140, 1, 3, msg(491)),
        "progress:" + fabricBatchProgress(1140, 2, 3, msg(491)),
        "info:" + msg(1141),
    };
    EXPECT_EQ(rec.texts, expected);
    EXPECT_EQ(msg(1141), "Batch finished.");
    EXPECT_EQ(fabricBatches.index[kFabricBatchSaveByType], 2);
}

TEST_F(FabricBatches, SaveByTypeNormalisesBeforeTypeZeroAndShowsTheTextByChance) {
    // A table of the types: label, step delay, normalise, simulated view.
    struct Case {
        int type;
        std::string label;
        int delay, normalises, simulated;
    } cases[] = {{0, msg(551), 100, 3, 1}, {4, "XML", 100, 0, 1}, {15, "HTML", 2000, 0, 1}, {29, msg(491), 500, 0, 0}};
    for (const Case &c : cases) {
        installRecorders();
        rec.readyAfter = 0;
        ASSERT_TRUE(startFabricSaveByType(c.type)) << c.type;
        runSteps(kFabricBatchSaveByType);
        EXPECT_EQ(rec.saves, (std::vector<int>{c.type, c.type, c.type})) << c.type;
        EXPECT_EQ(fabricSaveTypeLabel(c.type), c.label);
        EXPECT_EQ(fabricSaveTypeDelay(c.type), c.delay);
        EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "normalise"), c.normalises) << c.type;
        EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "simulated"), c.simulated) << c.type;
    }
    // Types 0 and 4 show the progress only when the draw is divisible by 5.
    installRecorders();
    randomValue = 7;
    startFabricSaveByType(4);
    runSteps(kFabricBatchSaveByType);
    EXPECT_EQ(rec.texts.size(), 2u);
    installRecorders();
    randomValue = 10;
    startFabricSaveByType(4);
    runSteps(kFabricBatchSaveByType);
    EXPECT_EQ(rec.texts.size(), 4u);
    // Refused: an unknown type, no fabrics, a batch running.
    installRecorders();
    EXPECT_FALSE(startFabricSaveByType(7));
    rec.fabrics = 0;
    EXPECT_FALSE(startFabricSaveByType(4));
    rec.fabrics = 3;
    EXPECT_TRUE(startFabricSaveByType(4));
    EXPECT_FALSE(startFabricSaveByType(0));
}

TEST_F(FabricBatches, CardOutputWritesOneCardPerFabricUnderItsCutName) {
    ASSERT_TRUE(startFabricCardOutput());
    EXPECT_EQ(rec.texts.front(), "info:" + fabricBatchProgress(1184, 0, 3, "CARD.JC5"));
    runSteps(kFabricBatchCards);
    EXPECT_EQ(rec.cards, (std::vector<std::string>{"fabric0", "fabric1", "fabric2"}));
    EXPECT_EQ(rec.current, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rec.delays[kFabricBatchCards], (std::vector<int>{1000, 1000, 1000}));
    EXPECT_EQ(rec.texts.back(), "info:" + msg(1141));
    installRecorders();
    rec.fabrics = 0;
    EXPECT_FALSE(startFabricCardOutput());
}

TEST_F(FabricBatches, AKeyMoveOrPressStopsSaveByTypeAndCardsButNotTheExport) {
    rec.fabrics = 5;
    startFabricExport(1);
    startFabricSaveByType(4);
    startFabricCardOutput();
    ASSERT_TRUE(fabricBatches.running[kFabricBatchExport] && fabricBatches.running[kFabricBatchSaveByType] &&
                fabricBatches.running[kFabricBatchCards]);
    stopFabricBrowseBatches();
    EXPECT_TRUE(fabricBatches.running[kFabricBatchExport]);
    EXPECT_FALSE(fabricBatches.running[kFabricBatchSaveByType]);
    EXPECT_FALSE(fabricBatches.running[kFabricBatchCards]);
    EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "cancel1"), rec.calls.end());
    EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "cancel2"), rec.calls.end());
    EXPECT_EQ(std::find(rec.calls.begin(), rec.calls.end(), "cancel0"), rec.calls.end());
    // A stopped batch's late step does nothing.
    const size_t saves = rec.saves.size();
    fabricBatchStep(kFabricBatchSaveByType);
    fabricBatchStep(kFabricBatchCards);
    EXPECT_EQ(rec.saves.size(), saves);
    // The export goes on to its end.
    runSteps(kFabricBatchExport);
    EXPECT_EQ(rec.texts.back(), "info:Exported 5 files");
    // Closing the window stops all.
    startFabricExport(1);
    stopAllFabricBrowseBatches();
    EXPECT_FALSE(fabricBatches.running[kFabricBatchExport]);
}

// ---- the weave browser ----

namespace {

struct ResaveRecord {
    std::vector<int> selected;
    int opened = 0, saved = 0, slideshowStopped = 0;
    std::vector<int> delays;
    std::vector<std::string> texts;
    int viewable = 1;
};
ResaveRecord wrec;

void installResaveRecorders(int folders, int items) {
    wrec = ResaveRecord{};
    WeaveBrowseState &b = weaveBrowse;
    b.folderCount = folders;
    b.visibleCount = items;
    b.itemCount = items;
    b.cells = folders + items;
    b.position = 0;
    weaveResave = WeaveResaveState{};
    WeaveResaveHooks &h = weaveResaveHooks;
    h = WeaveResaveHooks{};
    h.viewable = [] { return wrec.viewable; };
    h.select = [](int cell) {
        wrec.selected.push_back(cell);
        weaveBrowse.position = cell;
    };
    h.open = [] { ++wrec.opened; };
    h.resetAndSave = [] { ++wrec.saved; };
    h.information = [](const std::string &t) { wrec.texts.push_back("info:" + t); };
    h.progress = [](const std::string &t) { wrec.texts.push_back("progress:" + t); };
    h.schedule = [](int ms) { wrec.delays.push_back(ms); };
    h.cancel = [] { wrec.delays.push_back(-1); };
    h.stopSlideshow = [] { ++wrec.slideshowStopped; };
}

}  // namespace

TEST_F(FabricBatches, WeaveResaveSavesEveryWeaveAndEndsWithTheFinishedMessage) {
    // Seven weaves after a folder cell; the draw never divisible by 5:
    // every weave is still saved, only the text is left out.
    randomValue = 7;
    installResaveRecorders(1, 7);
    ASSERT_TRUE(startWeaveResave());
    EXPECT_FALSE(startWeaveResave());
    EXPECT_EQ(wrec.slideshowStopped, 1);
    for (int i = 0; i < 20 && weaveResave.running; ++i) weaveResaveStep();
    EXPECT_EQ(wrec.saved, 7);
    EXPECT_EQ(wrec.opened, 7);
    EXPECT_EQ(weaveResave.saved, 7);
    EXPECT_EQ(wrec.selected, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(weaveBrowse.position, 7) << "the mark stays on the last cell";
    EXPECT_EQ(wrec.delays, std::vector<int>(7, 10));
    ASSERT_EQ(wrec.texts.size(), 2u);
    EXPECT_EQ(wrec.texts.front(), "info:" + msg(1140) + " 0 / 8\n" + msg(11) + "...");
    EXPECT_EQ(wrec.texts.back(), "info:" + msg(1141));

    // With every draw divisible by 5 the text follows each step.
    randomValue = 10;
    installResaveRecorders(0, 3);
    startWeaveResave();
    for (int i = 0; i < 20 && weaveResave.running; ++i) weaveResaveStep();
    EXPECT_EQ(wrec.saved, 3);
    EXPECT_EQ(wrec.texts.size(), 4u);
    EXPECT_EQ(wrec.texts[1], "progress:" + msg(1140) + " 1 / 3\n" + msg(11));

    // Refused without weaves; stopped by the window or a key.
    installResaveRecorders(2, 0);
    EXPECT_FALSE(startWeaveResave());
    installResaveRecorders(0, 4);
    startWeaveResave();
    wrec.viewable = 0;
    weaveResaveStep();
    EXPECT_FALSE(weaveResave.running);
    EXPECT_EQ(wrec.saved, 1);
    installResaveRecorders(0, 4);
    wrec.viewable = 1;
    startWeaveResave();
    stopWeaveResave();
    weaveResaveStep();
    EXPECT_EQ(wrec.saved, 1);
    EXPECT_EQ(wrec.delays.back(), -1);
}

TEST(WeaveSimulatedShifts, GridOfTilesBySidesAndColoursInUse) {
    struct Case {
        int width, height, warp, weft;
        int across, down, tileWidth, tileHeight;
    } cases[] = {
        {3, 4, 20, 20, 3, 4, 100, 100},   // a weave 3 ends wide: three 100-pixel tiles
        {6, 5, 20, 20, 6, 5, 83, 100},    // from 6 tiles on: 500 / b
        {8, 12, 20, 20, 8, 9, 62, 55},    // at most 9 down
        {16, 16, 4, 2, 4, 2, 100, 100},   // no more tiles than the colours in use
        {16, 16, 0, 0, 1, 1, 100, 100},   // no pattern: one colour, one tile
        {16, 16, 300, 7, 9, 7, 55, 71},   // the count is one byte
    };
    for (const Case &c : cases) {
        const SimulatedShiftGrid g = simulatedShiftGrid(c.width, c.height, c.warp, c.weft);
        EXPECT_EQ(g.across, c.across) << c.width;
        EXPECT_EQ(g.down, c.down) << c.height;
        EXPECT_EQ(g.tileWidth, c.tileWidth) << c.width;
        EXPECT_EQ(g.tileHeight, c.tileHeight) << c.height;
    }
}

TEST(WeaveSimulatedShifts, EachTileSeesItsShiftAndTheWeaveEndsUnchanged) {
    // A 5 x 3 weave without symmetry.
    const char *rows[] = {"10010", "01100", "00011"};
    BitMatrix weave;
    ASSERT_TRUE(allocMatrix(&weave, 5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) setMatrixBit(&weave, x, y, rows[y][x] == '1');
    auto snapshot = [&] {
        std::string s;
        for (int y = 0; y < weave.height; ++y)
            for (int x = 0; x < weave.width; ++x) s += char('0' + getMatrixBit(&weave, x, y));
        return s;
    };
    auto shifted = [&](int dx, int dy) {
        std::string s;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) s += rows[((y + dy) % 3 + 3) % 3][((x + dx) % 5 + 5) % 5];
        return s;
    };
    const std::string before = snapshot();
    const SimulatedShiftGrid g = simulatedShiftGrid(5, 3, 10, 10);
    std::map<std::pair<int, int>, std::string> tiles;
    forEachSimulatedShift(&weave, g, [&](int i, int j) { tiles[{i, j}] = snapshot(); });
    EXPECT_EQ(snapshot(), before);
    ASSERT_EQ(tiles.size(), 15u);
    EXPECT_EQ((tiles[{0, 0}]), before);
    // One direction per side for every tile: tile (i, j) is the weave
    // rotated by i ends and j picks.
    const int sx = tiles[std::make_pair(1, 0)] == shifted(1, 0) ? 1 : -1;
    const int sy = tiles[std::make_pair(0, 1)] == shifted(0, 1) ? 1 : -1;
    std::set<std::string> distinct;
    for (auto &[ij, s] : tiles) {
        EXPECT_EQ(s, shifted(sx * ij.first, sy * ij.second)) << ij.first << "," << ij.second;
        distinct.insert(s);
    }
    EXPECT_EQ(distinct.size(), 15u);

    // One end wide: nothing is rolled, the weave stays.
    BitMatrix narrow;
    ASSERT_TRUE(allocMatrix(&narrow, 1, 2));
    setMatrixBit(&narrow, 0, 1, 1);
    int calls = 0;
    forEachSimulatedShift(&narrow, simulatedShiftGrid(1, 2, 5, 5), [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(getMatrixBit(&narrow, 0, 1), 1);
    EXPECT_EQ(getMatrixBit(&narrow, 0, 0), 0);
}

TEST_F(FabricBatches, SlideshowStepsInOrderToTheEndOrRandomlyAwayFromTheCurrent) {
    WeaveBrowseState &b = weaveBrowse;
    b.folderCount = 1;
    b.itemCount = b.visibleCount = 4;
    b.cells = 5;
    b.position = 3;
    EXPECT_EQ(weaveSlideshowNext(0), 4);
    b.position = 4;
    EXPECT_EQ(weaveSlideshowNext(0), -1) << "the show ends at the last cell";
    // Random: the first draw hits the current cell, the second does not.
    static long draws[] = {3, 1};
    static int drawn = 0;
    drawn = 0;
    qbase::setRandomSource([] { return draws[drawn++ % 2]; });
    b.position = 4;  // folder + 3
    EXPECT_EQ(weaveSlideshowNext(1), 2);
    EXPECT_EQ(drawn, 2);
    // Two items or fewer: no show.
    b.itemCount = b.visibleCount = 2;
    b.cells = 3;
    b.position = 1;
    EXPECT_EQ(weaveSlideshowNext(0), -1);
    EXPECT_EQ(weaveSlideshowNext(1), -1);
    b = WeaveBrowseState{};
}
