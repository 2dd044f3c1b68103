// The card format table, its lookups, the format and destination choice, the
// dialog's numbered commands and the controls each format shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "card_fixture.h"
#include "fabric/fabric_writer.h"
#include "jacquard/card_formats.h"
#include "jacquard/loom_card.h"
#include "weave_editor/shell_services.h"
#include "qtest.h"

using namespace cardtest;

TEST(CardFormats, TableHoldsTheFormatsInOrder) {
    struct Row {
        int n;
        const char *label, *maker, *full, *classes;
    };
    const Row rows[] = {
        {0, " Compu-Jacq .J1P", "avl", "AVL Compu-Jacq .J1P", "J"},
        {7, " JC5", "staubli", "Staubli JC5", "J"},
        {18, " 19.33", "staubli", "Staubli 19.33", "J"},
        {39, " .PID .PIW", "vamatex", "Vamatex", "D"},
        {40, "Weaving Information File .WIF", "", "Weaving Information File .WIF", ""},
        {42, " SuperVega .SVI", "", "SuperVega .SVI", "DV"},
        {47, "Suzuki .MZ", "suzuki", "Suzuki MZ", ""},
    };
    for (const Row &r : rows) {
        EXPECT_STREQ(getCardFormatName(r.n), r.label) << r.n;
        EXPECT_STREQ(getCardFormatMaker(r.n), r.maker) << r.n;
        EXPECT_STREQ(CardFormatTable[r.n].fullName, r.full) << r.n;
        EXPECT_STREQ(CardFormatTable[r.n].classes, r.classes) << r.n;
    }
    // Out of range: format 0's entry.
    for (int n : {48, -1, 1000}) EXPECT_STREQ(getCardFormatName(n), " Compu-Jacq .J1P") << n;
    // Every full name finds its own format first (no earlier name is a prefix of a later one's full name).
    for (int n = 0; n < kCardFormats; ++n) EXPECT_LE(findCardFormatByName(CardFormatTable[n].fullName), n);
}

TEST(CardFormats, FindByName) {
    const std::pair<std::string, int> cases[] = {
        {"Staubli JC5", 7}, {"St\xe4ubli JC5", 7}, {"Staubli", 4}, {"", 0}, {"Nothing like it", 0},
        {"Vamatex", 39},    {"Staubli Delta", 41},
    };
    for (const auto &[text, n] : cases) EXPECT_EQ(findCardFormatByName(text.c_str()), n) << text;
    EXPECT_EQ(findCardFormatByName(nullptr), 0);
}

// A loom layout saved with the fabric names the format now selected by its
// full name: one picked in the dialog after a layout was read replaces the
// name read, and the first format is named too.
TEST(CardFormats, SavedLayoutNamesTheSelectedFormat) {
    auto savedLayout = [] {
        char *buf = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&buf, &size);
        if (!out) return std::string("no stream");
        EXPECT_TRUE(writeLoomLayoutSection(out));
        std::fclose(out);
        const std::string text(buf, size);
        std::free(buf);
        return text;
    };
    struct Case {
        const char *readName;
        int selected;
        const char *saved;
    };
    const Case cases[] = {
        {"Bonas .EP", 7, "Staubli JC5"},
        {"", 1, "Bonas .EP"},
        {"Bonas .EP", 0, "AVL Compu-Jacq .J1P"},
        {"St\xe4ubli JC5", 7, "Staubli JC5"},
    };
    for (const Case &c : cases) {
        resetCardState();
        loomLayout.cardFormatName = c.readName;
        loomLayout.cardFormat = findCardFormatByName(c.readName);
        selectLoomFormat(c.selected);
        const std::string text = savedLayout();
        EXPECT_NE(text.find(std::string("\n#CAM_FORMAT=") + c.saved + "\n"), std::string::npos) << c.readName << "\n" << text;
    }
    resetCardState();
    selectLoomFormat(0);
    EXPECT_NE(savedLayout().find("\n#CAM_FORMAT=AVL Compu-Jacq .J1P\n"), std::string::npos);
}

TEST(CardFormats, SelectingSetsClassesAndDestination) {
    resetCardState();
    selectLoomFormat(42);
    EXPECT_EQ(loomLayout.cardFormat, 42);
    EXPECT_EQ(loomOutputState.classJ, 0);
    EXPECT_EQ(loomOutputState.classD, 1);
    EXPECT_EQ(loomOutputState.classV, 1);
    EXPECT_STREQ(getCurrentCardFormatFullName(), "SuperVega .SVI");
    loomOutputState.hooksFromWeave = 1;
    selectLoomFormat(42);
    EXPECT_EQ(loomOutputState.classD, 0);
    EXPECT_EQ(loomOutputState.classV, 0);
    // Destinations, and numbers that do nothing.
    selectLoomFormat(103);
    EXPECT_EQ(loomOutput.destination, 3);
    EXPECT_EQ(loomLayout.cardFormat, 42);
    selectLoomFormat(250);
    EXPECT_EQ(loomOutput.destination, 3);
    EXPECT_EQ(loomLayout.cardFormat, 42);
    // Format 22 brings the destination back to 0.
    selectLoomFormat(22);
    EXPECT_EQ(loomOutput.destination, 0);
    // The send list follows the formats, not the destinations.
    static std::vector<int> refills;
    refills.clear();
    loomDialogUi.refillSendList = [](int format) { refills.push_back(format); };
    selectLoomFormat(5);
    selectLoomFormat(104);
    selectLoomFormat(250);
    selectLoomFormat(41);
    loomDialogUi.refillSendList = nullptr;
    EXPECT_EQ(refills, (std::vector<int>{5, 41}));
}

namespace {
// The controls the current format shows, as "s123" (slot), "e33" (spin
// entry) and "r108" (row of a slot).
std::set<std::string> shownControls() {
    std::set<std::string> shown;
    for (int i = 0; i < loomControlCount; ++i) {
        const LoomControlRow &c = loomControlTable[i];
        if (loomControlShown(c.condition)) shown.insert(std::string(c.kind == 0 ? "s" : c.kind == 1 ? "e" : "r") +
                                                        std::to_string(c.number));
    }
    return shown;
}
}  // namespace

TEST(CardFormats, VisibilityTableRows) {
    resetCardState();
    userMode = 0;  // the user mode (the simplified one hides some rows)
    struct Case {
        int format;
        std::set<std::string> shown, hidden;
    };
    const Case cases[] = {
        {7, {"s581", "r108", "r113", "e33", "e34", "s958", "s127", "s133", "s119", "e92", "r112", "e66", "e100"},
         {"s123", "s981", "s773", "s1099", "e211", "s126", "e36", "s424"}},
        {18, {"s581", "e33"}, {"s117", "s132", "s133", "s1098", "s119", "e229", "s625", "r112"}},
        {35, {"s123", "s981", "s958", "s773", "e211", "e66", "e100"}, {"e33", "r108", "s127", "s119", "s1099"}},
        {41, {"s1099", "s1100", "s1101", "e278", "e279", "e36", "s130", "s131", "s773"},
         {"s581", "e100", "e164", "s123", "e33", "e66"}},
    };
    for (const Case &c : cases) {
        selectLoomFormat(c.format);
        const auto shown = shownControls();
        for (const auto &s : c.shown) EXPECT_TRUE(shown.count(s)) << c.format << " " << s;
        for (const auto &s : c.hidden) EXPECT_FALSE(shown.count(s)) << c.format << " " << s;
    }
    // Format 18 keeps entry 229 and slot 625 hidden at destination 6; format 7 shows them there.
    selectLoomFormat(18);
    selectLoomFormat(106);
    EXPECT_FALSE(shownControls().count("e229"));
    selectLoomFormat(7);
    EXPECT_TRUE(shownControls().count("e229"));
    EXPECT_TRUE(shownControls().count("s625"));
    selectLoomFormat(102);
    EXPECT_FALSE(shownControls().count("s625"));
    // Slot 126: Bonas always, JC5 only with weft bytes; never in the simplified mode.
    selectLoomFormat(1);
    EXPECT_TRUE(shownControls().count("s126"));
    userMode = -1;
    EXPECT_FALSE(shownControls().count("s126"));
    userMode = 0;
    selectLoomFormat(7);
    EXPECT_FALSE(shownControls().count("s126"));
    loomLayout.weftBytes = 2;
    EXPECT_TRUE(shownControls().count("s126"));
}

TEST(CardFormats, FormatOptionLabels) {
    const char *l[4] = {};
    ASSERT_TRUE(formatOptionLabels(34, l));
    EXPECT_STREQ(l[0], "Somet");
    EXPECT_STREQ(l[3], "COP");
    ASSERT_TRUE(formatOptionLabels(41, l));
    EXPECT_STREQ(l[2], "110");
    EXPECT_FALSE(formatOptionLabels(7, l));
}

TEST(LoomOutputCommands, TogglesAndLayoutRows) {
    resetCardState();
    const std::pair<int, int LoomLayoutSettings::*> toggles[] = {
        {400, &LoomLayoutSettings::repeatFirst},    {401, &LoomLayoutSettings::gzip},
        {402, &LoomLayoutSettings::raiseUnused},    {403, &LoomLayoutSettings::weftBytesFirst},
        {406, &LoomLayoutSettings::cutMark},        {407, &LoomLayoutSettings::mirrorDobby},
        {408, &LoomLayoutSettings::centerFringe},   {409, &LoomLayoutSettings::filCoupeSelvedge},
        {410, &LoomLayoutSettings::preSelect},      {411, &LoomLayoutSettings::invertRegulator},
        {412, &LoomLayoutSettings::selvedgeShaftsLast}, {413, &LoomLayoutSettings::plainWeaveOnSkippedHooks},
        {417, &LoomLayoutSettings::dosLineEnds},    {418, &LoomLayoutSettings::linePadding},
        {424, &LoomLayoutSettings::elongateIndivisibleSelvedge}, {425, &LoomLayoutSettings::invertWeave},
        {426, &LoomLayoutSettings::preSelectSpeed}, {427, &LoomLayoutSettings::multiFloppyIndependentFiles},
        {429, &LoomLayoutSettings::idleWeaveOnFringe}, {431, &LoomLayoutSettings::eightDensities},
    };
    for (const auto &[n, field] : toggles) {
        const int before = loomLayout.*field;
        loomOutputCommand(n);
        EXPECT_EQ(loomLayout.*field, before ? 0 : 1) << n;
        loomOutputCommand(n);
        EXPECT_EQ(loomLayout.*field, before) << n;
    }
    // Inserting at row 39 replaces it and moves nothing; at row 0 everything moves down.
    setLayout(loomLayout.hookLayout, "8B 4C 2D");
    loomLayout.hookLayout[39] = LayoutRow{5, 7};
    loomOutputState.hookRowCursor = 39;
    loomOutputCommand(420);
    EXPECT_EQ(loomLayout.hookLayout[39].letter, 0);
    EXPECT_EQ(loomLayout.hookLayout[39].count, 1);
    EXPECT_EQ(loomLayout.hookLayout[0].count, 8);
    loomOutputState.hookRowCursor = 0;
    loomOutputCommand(420);
    EXPECT_EQ(loomLayout.hookLayout[0].count, 1);
    EXPECT_EQ(loomLayout.hookLayout[1].count, 8);
    EXPECT_EQ(loomLayout.hookLayout[3].letter, 3);
    // Deleting row 0 moves the rows up; row 39 keeps its content.
    loomLayout.hookLayout[39] = LayoutRow{6, 9};
    loomOutputCommand(422);
    EXPECT_EQ(loomLayout.hookLayout[0].count, 8);
    EXPECT_EQ(loomLayout.hookLayout[39].count, 9);
    EXPECT_EQ(loomLayout.hookLayout[38].count, 9);
    // Edges and fringe off clears the three counts.
    loomOutputCommand(405);
    loomLayout.fringe = 4;
    loomLayout.topEdge = loomLayout.bottomEdge = 2;
    loomOutputCommand(405);
    EXPECT_EQ(loomLayout.fringe + loomLayout.topEdge + loomLayout.bottomEdge, 0);
}

TEST(LoomOutputCommands, HooksFromWeaveAndFloppy) {
    resetCardState();
    setWeave({"101100", "010011"});
    loomLayout.weftBytes = 3;
    loomOutputState.edgesAndFringe = 1;
    loomLayout.fringe = 4;
    loomLayout.topEdge = 2;
    loomLayout.bottomEdge = 3;
    selectLoomFormat(42);
    loomOutputCommand(430);
    // The edges and the fringe go off with their counts.
    EXPECT_EQ(loomLayout.fringe, 0);
    EXPECT_EQ(loomLayout.topEdge, 0);
    EXPECT_EQ(loomLayout.bottomEdge, 0);
    EXPECT_EQ(loomLayout.hooks, 6);
    EXPECT_EQ(loomLayout.weftBytes, 0);
    EXPECT_EQ(loomLayout.hookLayout[0].letter, 1);
    EXPECT_EQ(loomLayout.hookLayout[0].count, 6);
    EXPECT_EQ(loomOutputState.edgesAndFringe, 0);
    EXPECT_EQ(loomOutputState.classD, 0);  // format 42 chosen again with the mode on
    loomOutputCommand(430);
    EXPECT_EQ(loomOutputState.classD, 1);
    // The floppy preparation goes through the dispatcher for destination 0.
    static std::string command;
    static int shownSlot;
    command.clear();
    shownSlot = 0;
    loomDialogUi.dispatcherCommand = [](const char *c) { command = c; };
    loomDialogUi.showSlot = [](int slot, int) { shownSlot = slot; };
    selectLoomFormat(5);
    selectLoomFormat(100);
    loomOutputCommand(428);
    EXPECT_EQ(command, "96");
    selectLoomFormat(7);
    loomOutputCommand(428);
    EXPECT_EQ(command, "9");
    selectLoomFormat(102);
    loomOutputCommand(428);
    EXPECT_EQ(shownSlot, 809);
    loomDialogUi = LoomDialogUi();
}

TEST(LoomWeaveSlots, ListedByLayoutFormatAndPatterns) {
    resetCardState();
    loomLayout.hooks = 40;
    struct Case {
        int format;
        const char *layout;
        int idle, edges;
        std::vector<int> slots;
    };
    const Case cases[] = {
        {7, "4C 32B 4D", 0, 0, {0, 8}},
        {7, "4C 32B 4D", 1, 0, {0, 8, 9}},
        {7, "2T 2U 2F 2H 2I 2J 2N 2O 2P 2V 20B", 0, 1, {0, 5, 10, 6, 7, 8, 1, 2, 4, 3, 11, 12, 13, 9}},
        {35, "2T 2U 2F 34B", 0, 0, {0, 5, 10}},  // dobby: selvedges only
        {40, "2U 2F 36B", 0, 0, {0, 10}},
        {40, "2F 38B", 0, 0, {0}},
    };
    for (const Case &c : cases) {
        selectLoomFormat(c.format);
        setLayout(loomLayout.hookLayout, c.layout);
        loomLayout.idleWeaveOnFringe = c.idle;
        loomOutputState.edgesAndFringe = c.edges;
        selectedLoomWeave = 8;
        updateLoomWeaveSlotList();
        EXPECT_EQ(std::vector<int>(loomWeaveSlotList, loomWeaveSlotList + loomWeaveSlotCount), c.slots) << c.layout;
        const bool listed = std::find(c.slots.begin(), c.slots.end(), 8) != c.slots.end();
        EXPECT_EQ(selectedLoomWeave, listed ? 8 : 0) << c.layout;
    }
    // Control patterns in use list their slots without hooks of their type.
    selectLoomFormat(7);
    setLayout(loomLayout.hookLayout, "40B");
    patternKindEnabled[3] = patternKindEnabled[6] = 1;
    updateLoomWeaveSlotList();
    EXPECT_EQ(std::vector<int>(loomWeaveSlotList, loomWeaveSlotList + loomWeaveSlotCount),
              (std::vector<int>{0, 5, 10, 8, 2}));
}

// The loom layout menu shows each format's maker with its picture: every
// maker named has a drawing (rendered into common/icons with pictol's icons)
// or a picture in common/icons.
TEST(CardFormats, EveryMakerHasItsPicture) {
    const std::string root = qtest::sourceDir();
    for (int n = 0; n < kCardFormats; ++n) {
        const std::string maker = getCardFormatMaker(n);
        if (maker.empty()) continue;
        const bool drawn = access((root + "/paint/app/icons/" + maker + ".svg").c_str(), R_OK) == 0 ||
                           access((root + "/common/icons/" + maker + ".png").c_str(), R_OK) == 0;
        EXPECT_TRUE(drawn) << n << " " << maker;
    }
}
