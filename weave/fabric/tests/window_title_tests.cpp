// Window title texts by mode (message texts are empty without a message file).
#include <gtest/gtest.h>

#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "fabric/window_titles.h"
#include "shell/settings_logic.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/weave_state.h"

namespace {

// The cases share one global title state, so the blocks build on each other: a later block changes
// a few values and leaves the rest as they were. Moving a block or adding a case between them
// changes what the following texts must be.
TEST(WindowTitles, TextOfEveryMode) {
    initWeaveDraftState();
    WindowTitleState &t = windowTitleState;
    t = WindowTitleState();
    t.fabricPath = "/data/fabrics/stripe.fab";
    t.warpRepeat = 120;
    t.weftRepeat = 80;
    // The zoom counts tenths of a percent: 1500 has to show as 150%, and the 1000 of the later
    // tests as 100%.
    t.viewZoom = 1500;
    t.viewFileName = "view.png";
    t.loomLayoutPath = "/looms/dobby16.loo";
    t.htmlOptionsPath = "/html/options.html.cfg";
    t.palettePath = "/pal/autumn.pal";
    weaveState.weaveName = "twill";
    weaveState.ends = 8;
    weaveState.picks = 6;
    weaveState.shafts = 4;
    minShafts = 3;
    weaveState.warpLayers = 2;
    weaveState.weftLayers = 1;
    paletteColorCount = 12;
    // In mode 0 a null name takes fabricPath, while a given name replaces it, still with its
    // folder cut off. Mode 1 reads ends x picks ; shafts / minShafts, then warp / weft layers:
    // 8x6;4/3 and 2/1. In mode 2 the name only decides whether the palette's file name appears;
    // "p" itself is not shown. Modes 3 and 20 expect an empty text.
    struct Case {
        const char *name;
        int mode;
        const char *expected;
    } cases[] = {
        {nullptr, 0, "Quillmark: stripe.fab (120x80) 150% view.png"},
        {"/x/other.fab", 0, "Quillmark: other.fab (120x80) 150% view.png"},
        {nullptr, 1, ": twill (8x6;4/3) 2/1"},
        {"p", 2, "; autumn.pal 12"},
        {nullptr, 2, ";  12"},
        {nullptr, 20, ""},
        {nullptr, 23, ": dobby16.loo"},
        {nullptr, 54, ": options.h"},
        {nullptr, 3, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(windowTitleText(c.name, c.mode), c.expected) << c.mode;
    // 120 shafts: no shaft count; a long name fits whole.
    weaveState.shafts = 120;
    // With one layer each way the "2/1" group goes too, so only the size in brackets follows the
    // name.
    weaveState.warpLayers = 1;
    weaveState.weaveName = std::string(1500, 'n');
    EXPECT_EQ(windowTitleText(nullptr, 1), ": " + weaveState.weaveName + " (8x6)");
    // Path in the title, extension hidden, price and server mode.
    t.pathInTitle = 1;
    t.showPrice = 1;
    t.pricePerMetre = 12.5;
    t.currency = "EUR";
    // User mode 2 appends the XML count as the last group, after the price.
    userMode = 2;
    t.xmlFilesHandled = 4;
    EXPECT_EQ(windowTitleText(nullptr, 0), "Quillmark: /data/fabrics/stripe.fab (120x80) 150% view.png [12.50 EUR/m] [4 XML]");
    t.pathInTitle = 0;
    // Only the fabric's name loses its extension: stripe.fab becomes stripe while view.png stays
    // whole.
    t.hideExtension = 1;
    t.showPrice = 0;
    userMode = 0;
    EXPECT_EQ(windowTitleText(nullptr, 0), "Quillmark: stripe (120x80) 150% view.png");
}

// The server mode is the user mode of the setup (2), with the count of XML
// files handled; a denting pattern's warp repeat stops at the fabric's ends.
TEST(WindowTitles, ServerModeAndTechnicalRepeat) {
    initWeaveDraftState();
    WindowTitleState &t = windowTitleState;
    t = WindowTitleState();
    t.fabricPath = "/f/a.fab";
    t.warpRepeat = 40;
    t.weftRepeat = 10;
    t.viewZoom = 1000;
    weaveState.ends = 8;
    // The user mode and the fabric properties outlive this test, so both are kept and put back at
    // the end.
    const int oldMode = userMode;
    userMode = 2;
    // Without a view file name the blank after the percent sign stays, hence two blanks before the
    // bracket here and one at the end of the texts below.
    EXPECT_EQ(windowTitleText(nullptr, 0), "Quillmark: a.fab (40x10) 100%  [0 XML]");
    userMode = 0;
    // With densityTech set, the warp repeat shown is the smaller of the two numbers: min(40, 6000)
    // is 40 and min(40, 30) is 30. With densityTech 0 the 30 ends are ignored and 40 stays.
    struct Case {
        int tech, fabricEnds;
        const char *expected;
    } cases[] = {
        {1, 6000, "Quillmark: a.fab (40x10) 100% "},
        {1, 30, "Quillmark: a.fab (30x10) 100% "},
        {0, 30, "Quillmark: a.fab (40x10) 100% "},
    };
    const FabricProperties saved = fabricProperties;
    for (const auto &c : cases) {
        fabricProperties.densityTech = c.tech;
        fabricProperties.totalWarpThreads = c.fabricEnds;
        EXPECT_EQ(windowTitleText(nullptr, 0), c.expected) << c.tech << " " << c.fabricEnds;
    }
    fabricProperties = saved;
    userMode = oldMode;
    t = WindowTitleState();
}

// Collects what the program sends to the window. The tests share it, so each use clears it before
// a title is made.
std::vector<std::pair<int, std::string>> seen;
void sink(int mode, const std::string &title) { seen.emplace_back(mode, title); }

TEST(WindowTitles, UpdateSetsTitledModesOnly) {
    installWindowTitles();
    windowTitleSink = sink;
    seen.clear();
    updateWindowTitle(nullptr, 23);
    updateWindowTitle(nullptr, 3);
    // An assert and not an expect: it leaves the test when nothing was sent, before seen[0] is
    // read. Mode 3 has an empty text and must not reach the sink.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 23);
    // Both hooks are globals; cleared, they cannot send a later test's titles to this sink.
    windowTitleSink = nullptr;
    windowTitleBuilder = nullptr;
}

// The program's titles follow the settings as they are when a title is made:
// the whole path, the price with its currency, per yard in imperial units.
double twelveAndAHalf() { return 12.5; }

TEST(WindowTitles, ProgramTitlesReadTheSettings) {
    initWeaveDraftState();
    WindowTitleState &t = windowTitleState;
    t = WindowTitleState();
    t.fabricPath = "/data/fabrics/stripe.fab";
    t.warpRepeat = 120;
    t.weftRepeat = 80;
    t.viewZoom = 1000;
    installWindowTitles();
    // With no repeatSize the titles show the 120 x 80 set above.
    t.repeatSize = nullptr;
    t.currentPricePerMetre = twelveAndAHalf;
    windowTitleSink = sink;
    setSetupDefaults("/data/", 1);
    setSetupInt(SK_METRIC_SYSTEM, 1);
    // The unit flags are computed again after each change of the metric setting in this test,
    // before the next title is made.
    computeFieldUnitFlags();
    // Clearing the list first makes seen[0] the title of this very call. An empty string comes
    // back when the sink was not called.
    auto mainTitle = [] {
        seen.clear();
        updateWindowTitle(nullptr, 0);
        return seen.empty() ? std::string() : seen[0].second;
    };
    EXPECT_EQ(mainTitle(), "Quillmark: stripe.fab (120x80) 100% ");
    setSetupInt(SK_FILENAME_PATH_IN_WINDOW_TITLE, 1);
    setSetupInt(SK_SHOW_PRICE, 1);
    setSetupStr(SK_CURRENCY_UNIT, "EUR");
    EXPECT_EQ(mainTitle(), "Quillmark: /data/fabrics/stripe.fab (120x80) 100%  [12.50 EUR/m]");
    setSetupInt(SK_METRIC_SYSTEM, 0);
    computeFieldUnitFlags();
    // A yard is 0.9144 m, so 12.50 per metre becomes 12.5 * 0.9144 = 11.43 per yard.
    EXPECT_EQ(mainTitle(), "Quillmark: /data/fabrics/stripe.fab (120x80) 100%  [11.43 EUR/yd]");
    setSetupDefaults("/data/", 1);
    setSetupInt(SK_METRIC_SYSTEM, 1);
    computeFieldUnitFlags();
    windowTitleSink = nullptr;
    windowTitleBuilder = nullptr;
    t = WindowTitleState();
}

}  // namespace

#include "fabric/fabric_reset.h"
#include "fabric/weave_file.h"
#include "jacquard/design_commands.h"
#include "jacquard/loom_weaves.h"
#include "shell/spinentries.h"

#include <utility>
#include <vector>

namespace {

TEST(FabricReset, DefaultsAndDerivedValues) {
    initWeaveDraftState();
    FabricProperties &f = fabricProperties;
    f.lossWarp = 3;
    f.coupeLengthSim = 40;
    f.coupeSim = 1;
    f.dentingCode = "reed 2";
    // Two loom weaves are filled so that the reset can be seen to free one and keep the other.
    allocMatrix(&loomWeaves[0].matrix, 4, 4);
    allocMatrix(&loomWeaves[5].matrix, 4, 4);
    fabricReaderSettings.saveSelvedgeInFabric = 1;
    resetFabric(1);
    EXPECT_EQ(f.lossWarp, 8.0f);
    EXPECT_EQ(f.lossWeft, 8.0f);
    EXPECT_EQ(f.coupeLengthSim, 120);
    EXPECT_EQ(f.coupeSim, 0);
    EXPECT_TRUE(f.dentingCode.empty());
    EXPECT_EQ(loomWeaves[0].matrix.bits, nullptr);  // kept by SAVE_SELVEDGE_IN_FABRIC= 1 only
    EXPECT_NE(loomWeaves[5].matrix.bits, nullptr);
    // The reset left this matrix allocated, so the test frees it itself.
    freeWeaveEntry(&loomWeaves[5]);
    // A partial reset keeps the full-reset values.
    f.lossWarp = 3;
    resetFabric(0);
    EXPECT_EQ(f.lossWarp, 3.0f);
    fabricReaderSettings.saveSelvedgeInFabric = 0;
    // A positive level multiplies 1000 and a negative one divides it: 3 gives 3000, -4 gives 250.
    // Level 0 keeps the current zoom, here 700, and has no menu choice (-1).
    struct Zoom {
        int level, current, zoom, choice;
    } zooms[] = {{-2, 1000, 500, 19}, {3, 1000, 3000, 22}, {1, 500, 1000, 20}, {0, 700, 700, -1}, {-4, 0, 250, 17}};
    for (const auto &z : zooms) {
        EXPECT_EQ(zoomOfLevel(z.level, z.current), z.zoom) << z.level;
        EXPECT_EQ(zoomChoiceOfLevel(z.level), z.choice) << z.level;
    }
    // Dents are width times reed, held between 50 and 65533: 170 * 16 = 2720, 2 * 3 = 6 is raised
    // to 50, and 10000 * 10 is cut to 65533.
    struct Dents {
        double width, reed;
        int dents;
    } dents[] = {{170, 16, 2720}, {2, 3, 50}, {10000, 10, 65533}, {10.3, 1, 50}, {100.03, 1, 100}};
    for (const auto &d : dents) EXPECT_EQ(computeDents(d.width, d.reed), d.dents) << d.width;
    f.widthInReed = 170;
    f.reedNumber = 16;
    showFabricProperties();
    EXPECT_EQ(f.dents, 2720);
}

// A fabric opens in the default view at the default zoom when the setup asks
// for it: a full reset hands both to the view.
TEST(FabricReset, DefaultViewAndZoomOnAFullResetWhenSetSo) {
    initWeaveDraftState();
    static std::vector<std::pair<int, int>> shown;
    // The list is static so that the lambda can reach it without a capture.
    showDefaultFabricView = [](int level, int kind) { shown.emplace_back(level, kind); };
    setSetupInt(SK_DEFAULT_FABRIC_ZOOM, -2);
    setSetupInt(SK_DEFAULT_FABRIC_VIEW, 13);
    const struct {
        int open, full;
        std::vector<std::pair<int, int>> want;
    } cases[] = {{1, 1, {{-2, 13}}}, {1, 0, {}}, {0, 1, {}}};
    for (const auto &c : cases) {
        shown.clear();
        setSetupInt(SK_OPEN_FABRIC_DEFAULT_VIEW, c.open);
        resetFabric(c.full);
        EXPECT_EQ(shown, c.want) << c.open << c.full;
    }
    setSetupInt(SK_OPEN_FABRIC_DEFAULT_VIEW, 0);
    showDefaultFabricView = nullptr;
}

// What else a reset gives back: the jacquard tone curve (full reset), the
// colour editor's two counters (spin entries 237 and 238), and the denting
// texts a fabric file may leave out ("REGULATOR=" only on a full reset, as
// only a full read takes it).
TEST(FabricReset, ToneCurveCountersAndDentingTexts) {
    initWeaveDraftState();
    toneCurve.x[1] = 40;
    toneCurve.y[2] = 200;
    buildToneTable();
    // Without this the check after the full reset could pass on a curve that had never changed.
    ASSERT_TRUE(toneCurveChanged());
    resetFabric(0);
    EXPECT_TRUE(toneCurveChanged());
    resetFabric(1);
    EXPECT_FALSE(toneCurveChanged());
    EXPECT_EQ(toneCurve.table[128], 128);

    std::vector<SpinEntry> entries(284, SpinEntry{});
    // The program's table is swapped for a local one of 284 entries, which covers 237 and 238. The
    // old pointer must be back before the function ends, as the local table goes with it.
    SpinEntry *const kept = spinEntries;
    spinEntries = entries.data();
    int end = 5, pick = 7;
    spinEntries[237].value = &end;
    spinEntries[238].value = &pick;
    resetFabric(0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(pick, 0);
    spinEntries = kept;

    FabricProperties &f = fabricProperties;
    // What each text must be after a partial and after a full reset, starting from "x". Only the
    // regulator differs: it keeps "x" on a partial reset and is emptied on a full one.
    const struct {
        std::string *text;
        const char *partial, *full;
    } texts[] = {{&f.denting, "2", "2"}, {&f.regulator, "x", ""}, {&f.selvedgeDenting, "", ""}, {&f.warpDenting, "3", "3"}};
    for (int full : {0, 1}) {
        for (const auto &t : texts) *t.text = "x";
        resetFabric(full);
        for (const auto &t : texts) EXPECT_EQ(*t.text, full ? t.full : t.partial) << full << " " << t.partial;
    }
}

}  // namespace
