// The fabric state record (reset, clear, show), the fabric path bookkeeping,
// the answer to the unsaved-changes question, the title fragments, the second
// main title and the block selection in the weave editor's title, and the
// fabric snapshots of the weft blanket.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_sections.h"
#include "fabric/fabric_state.h"
#include "fabric/save_files.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "fabric/window_titles.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"
#include "fabric_common/text_tags.h"
#include "shell/units.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/weave_state.h"

// The tests use this flag in two ways: the title test clears it directly so that no mark enters
// the expected text, while the test of the unsaved-changes answers sets it through
// setFabricModified and reads it back after each answer.
extern uint8_t fabricModified;
void setFabricModified(int flag);

namespace {

// Walks one set of global setup values and loom output through three states: setting off, setting
// on with destination 3, and setting on with destination 2. The order matters, because each step
// starts from the paths the step before left behind.
TEST(FabricPaths, SinglePathFollowsTheFabric) {
    setSetupDefaults("/data/", 1);
    setSetupPath(SK_PATH_FABRIC, "/work/fabrics/shirt.fab");
    setSetupPath(SK_PATH_IMAGES, "/pics/logo.png");
    setSetupPath(SK_PATH_CARDS, "/cards/x.crd");
    loomOutput = LoomOutput();
    // Off: nothing moves.
    setSetupInt(SK_SINGLE_PATH, 0);
    // With the setting at 0 the call has to leave the card path as it was. This check comes first,
    // since the next call overwrites that path for good.
    applySinglePath();
    EXPECT_STREQ(setupPath(SK_PATH_CARDS), "/cards/x.crd");
    setSetupInt(SK_SINGLE_PATH, 1);
    loomOutput.destination = 3;
    applySinglePath();
    // These five paths take over the fabric's path whole, file name included, so the fabric's own
    // name stands in each of them.
    for (SetupKey k : {SK_PATH_WARP, SK_PATH_CARDS, SK_PATH_WEAVES, SK_PATH_XML, SK_PATH_TEXTURES})
        EXPECT_STREQ(setupPath(k), "/work/fabrics/shirt.fab") << k;
    // The image path is treated differently from the five above: only its folder follows the
    // fabric. "/pics/logo.png" keeps "logo.png" and gets "/work/fabrics/" in front, so the chosen
    // image name is not lost.
    EXPECT_STREQ(setupPath(SK_PATH_IMAGES), "/work/fabrics/logo.png");
    EXPECT_EQ(loomOutput.otherDestination, "/work/fabrics/shirt.fab");
    EXPECT_EQ(loomOutput.formatSelections, 1);
    // Another destination keeps its path and format.
    loomOutput = LoomOutput();
    // A fresh record is needed here: the call for destination 3 has already filled the other
    // destination and set the format to 1, and those leftovers would hide whether destination 2 is
    // left alone.
    loomOutput.destination = 2;
    applySinglePath();
    EXPECT_TRUE(loomOutput.otherDestination.empty());
    EXPECT_EQ(loomOutput.formatSelections, 0);
    // The setup values are global and outlive the test, so the setting goes back to 0; left on, it
    // could move paths in whatever runs later.
    setSetupInt(SK_SINGLE_PATH, 0);
}

// Collects the slot and text of each card name the program sends to its fields. It stands outside
// the test so that the lambda put into showCardNameText can reach it without a capture.
std::vector<std::pair<int, std::string>> cardFields;

TEST(FabricPaths, FabricPathAndCardNames) {
    showCardNameText = [](int slot, const char *text) { cardFields.emplace_back(slot, text); };
    // Only the last dot of the file name starts a suffix. "rose.2024.qlf" gives "rose.2024", the
    // dot in the folder "v1.2" does not count, and the leading dot of ".hidden" belongs to the
    // name. Stripe appears with the suffix setting both off and on and gives the same card name.
    struct Case {
        int cardName, hide;
        const char *path, *card;
    } cases[] = {
        {0, 0, "/a/b/stripe.fab", ""},
        // The card is named after the fabric, never after its file's
        // suffix: a WIF gives "shirt", not "shirt.wif" (and "shirt.wif.j1p").
        {1, 0, "/a/b/stripe.fab", "stripe"},
        {1, 0, "/a/b/shirt.wif", "shirt"},
        {1, 1, "/a/b/stripe.fab", "stripe"},
        {1, 1, "/a/b/README", "README"},
        {1, 0, "/a/v1.2/plain", "plain"},
        {1, 0, "/a/b/.hidden", ".hidden"},
        {1, 0, "/a/b/rose.2024.qlf", "rose.2024"},
    };
    for (const auto &c : cases) {
        cardFields.clear();
        // Both texts are emptied for each case, so a name found afterwards comes from this call.
        // The first case, with card naming off, expects them to stay empty.
        cardNameTexts[0] = cardNameTexts[1] = "";
        setSetupInt(SK_FABRIC_NAME_IS_CARD_NAME, c.cardName);
        setSetupInt(SK_USE_FILENAME_SUFFIX, c.hide);  // the setting hides the suffix
        setFabricPath(c.path);
        // The stored fabric path keeps its suffix in every case; only the card name derived from
        // it is shortened.
        EXPECT_STREQ(setupPath(SK_PATH_FABRIC), c.path);
        EXPECT_EQ(cardNameTexts[0], c.card);
        EXPECT_EQ(cardNameTexts[1], c.card);
        if (c.cardName) {
            // With card naming on, exactly two fields are told, slot 495 first and slot 133
            // second. The check has to be an ASSERT, because the lines below index both entries
            // and would read past the end of a shorter list.
            ASSERT_EQ(cardFields.size(), 2u);
            EXPECT_EQ(cardFields[0], std::make_pair(495, std::string(c.card)));
            EXPECT_EQ(cardFields[1].first, 133);
        } else {
            EXPECT_TRUE(cardFields.empty());
        }
    }
    showCardNameText = nullptr;
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    setSetupInt(SK_FABRIC_NAME_IS_CARD_NAME, 0);
}

TEST(FabricPaths, UnsavedChangesAnswers) {
    // The answers save the current fabric again and load the pending one,
    // for real: the saved file appears, the loaded one becomes the fabric.
    char dirTemplate[] = "/tmp/fabric-answer-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate, current = dir + "/current.fab", next = dir + "/next.fab";
    setSetupDefaults("/data/", 1);
    setSetupPath(SK_PATH_FABRIC, next.c_str());
    // This save creates next.fab, so that the answers which load the pending file find a real
    // fabric there. It relies on the fabric path having been pointed at next.fab just before.
    ASSERT_EQ(saveAgain(0), 1);
    int closed = 0;
    static int *closedCount = &closed;
    closeQuestionDialog = [] { ++*closedCount; };
    // Answer "2" saves and then loads, "1" loads without saving, and "3" does neither, so the
    // fabric stays modified. Both answers that load end with the modified flag at 0, whether or
    // not the old fabric was saved.
    struct Case {
        const char *answer;
        bool saved, loaded;
        int modifiedAfter;
    } cases[] = {
        {"2", true, true, 0},
        {"1", false, true, 0},
        {"3", false, false, 1},
    };
    for (const auto &c : cases) {
        // The file must be gone before each answer, as its presence is the proof of a save. Answer
        // "2" runs first and writes it; without this line answer "1" would seem to have saved too.
        std::remove(current.c_str());
        setSetupPath(SK_PATH_FABRIC, current.c_str());
        setFabricModified(1);
        // The pending load is a name together with a flag. Both are filled again for each case
        // because every answer clears them, even "3", which loads nothing.
        pendingLoadFileName = next;
        pendingLoadFileSet = true;
        closed = 0;
        // The callback receives the answer as text in its client data. That parameter is an
        // untyped pointer without const, hence the cast.
        saveChangesAnswerCB(nullptr, const_cast<char *>(c.answer), nullptr);
        EXPECT_EQ(access(current.c_str(), F_OK) == 0, c.saved) << c.answer;
        EXPECT_EQ(std::string(setupPath(SK_PATH_FABRIC)), c.loaded ? next : current) << c.answer;
        EXPECT_EQ(fabricModified, c.modifiedAfter) << c.answer;
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(pendingLoadFileSet);
        EXPECT_TRUE(pendingLoadFileName.empty());
    }
    closeQuestionDialog = nullptr;
    setFabricModified(0);
    // Both files go before the folder, since rmdir removes only an empty one.
    std::remove(current.c_str());
    std::remove(next.c_str());
    rmdir(dir.c_str());
}

// The number shown is the current index plus one, or the index itself when the numbering flag is
// set: index 2 gives "/3" or "/2". A fabric with a single colourway normally shows none; the cases
// with a table and a first-weft count do, and with the flag set that number is "/0".
TEST(TitleFragments, ColourwayNumber) {
    struct Case {
        int count, current, numbering, firstWefts;
        bool table;
        const char *text;
    } cases[] = {
        {1, 0, 0, 0, false, ""}, {1, 0, 0, 0, true, ""},   {1, 0, 0, 3, true, "/1"},
        {4, 2, 0, 0, false, "/3"}, {4, 2, 1, 0, true, "/2"}, {1, 0, 1, 5, true, "/0"},
    };
    for (const auto &c : cases) {
        // Starting each case from a default record keeps a table or first-weft count of the case
        // before from turning an empty title into a numbered one.
        fabricColourways = FabricColourways();
        fabricColourways.count = c.count;
        fabricColourways.current = c.current;
        fabricColourways.numberingFlag = c.numbering;
        fabricColourways.firstWefts = c.firstWefts;
        fabricColourways.table = c.table;
        EXPECT_EQ(colourwayTitleText(), c.text) << c.count << " " << c.current;
    }
    fabricColourways = FabricColourways();
}

TEST(TitleFragments, DividedWarpWeft) {
    // Mode 2 writes the sections as ranges, so 3 warp and 1 weft sections give "[1-3/1]", and one
    // of each gives no text at all. Mode 1 lists only the sections switched on, counted from 1:
    // warp indices 0 and 2 with weft index 1 give "[1,3/2]". Mode 0 gives nothing, whatever the
    // counts.
    struct Case {
        int mode, warp, weft;
        std::vector<int> warpOn, weftOn;
        const char *text;
    } cases[] = {
        {0, 3, 2, {0}, {0}, ""},
        {2, 1, 1, {}, {}, ""},
        {2, 3, 1, {}, {}, "[1-3/1]"},
        {2, 1, 4, {}, {}, "[1/1-4]"},
        {2, 2, 5, {}, {}, "[1-2/1-5]"},
        {1, 3, 2, {0, 2}, {1}, "[1,3/2]"},
        {1, 2, 2, {1}, {0, 1}, "[2/1,2]"},
    };
    for (const auto &c : cases) {
        blanketMode = c.mode;
        for (int s = 0; s < 2; ++s) {
            patternRecords[s].sectionCount = s ? c.weft : c.warp;
            // The flags of the case before must go first. Otherwise the last case would still have
            // warp index 0 on and read "[1,2/1,2]" instead of "[2/1,2]".
            std::memset(patternRecords[s].sectionActive, 0, sizeof patternRecords[s].sectionActive);
            for (int i : s ? c.weftOn : c.warpOn) patternRecords[s].sectionActive[i] = 1;
        }
        EXPECT_EQ(dividedPatternTitleText(), c.text) << c.mode << " " << c.warp << "/" << c.weft;
    }
    // The blanket mode and section counts are shared with the title tests, so they return to the
    // undivided state of mode 0 with one section each.
    blanketMode = 0;
    for (int s = 0; s < 2; ++s) patternRecords[s].sectionCount = 1;
}

TEST(WindowTitlesMore, MainTitleFragmentsSecondTitleAndBlockSelection) {
    initWeaveDraftState();
    fabricModified = 0;  // an unchanged fabric: no mark in its title
    WindowTitleState &t = windowTitleState;
    t = WindowTitleState();
    t.warpRepeat = 40;
    t.weftRepeat = 30;
    t.viewFileName = "v.png";
    fabricColourways = FabricColourways();
    fabricColourways.count = 3;
    fabricColourways.current = 1;
    blanketMode = 2;
    patternRecords[0].sectionCount = 3;
    patternRecords[1].sectionCount = 1;
    // The title joins the file name without its folder, the colourway (index 1 shown as 2), the
    // warp by weft repeat, the divided sections, the zoom and the view's file name. Below, 24
    // total warp threads cap the repeat of 40, and the weft's 30 stays.
    EXPECT_EQ(windowTitleText("/f/a.fab", 0), "Quillmark: a.fab/2 (40x30) [1-3/1]100% v.png");
    // Technical densities: the warp repeat is at most the fabric's ends.
    fabricProperties.densityTech = 1;
    fabricProperties.totalWarpThreads = 24;
    EXPECT_EQ(windowTitleText("/f/a.fab", 0), "Quillmark: a.fab/2 (24x30) [1-3/1]100% v.png");
    fabricProperties.densityTech = 0;
    blanketMode = 0;
    patternRecords[0].sectionCount = 1;
    fabricColourways = FabricColourways();
    // The second title: pattern threads and the size of one repeat.
    patternRecords[0].threadCount = 120;
    patternRecords[1].threadCount = 90;
    // Densities count threads per 10 cm, so 120 threads at 100 measure 12 cm, shown as 120 mm, or
    // 4.7 in after dividing by 25.4. The weft density of 0 covers the edge case: its size is shown
    // as 0 rather than divided by nothing.
    fabricProperties.warpDensity = 100;
    fabricProperties.weftDensity = 0;
    EXPECT_EQ(secondMainTitleText(), "; 120x90 ; 120x0 mm");
    t.metricLength = 0;
    EXPECT_EQ(secondMainTitleText(), "; 120x90 ; 4.7x0 in");
    t.metricLength = 1;
    patternRecords[0].threadCount = patternRecords[1].threadCount = 0;
    // The block selection of the weave editor.
    weaveState.weaveName = "w";
    weaveState.ends = 8;
    weaveState.picks = 4;
    weaveState.shafts = 4;
    minShafts = 0;
    // The first two numbers are the position and the last two the size, which the title prints the
    // other way round: {2, 1, 3, 2} reads "[3x2 @2x1]".
    const int rect[4] = {2, 1, 3, 2};
    std::copy_n(rect, 4, weaveState.selectionRect);
    weaveState.weaveEditState = 2;
    EXPECT_EQ(windowTitleText(nullptr, 1), ": w (8x4;4) [3x2 @2x1]");
    // Drawing again: the rectangle left behind is no selection.
    weaveState.weaveEditState = 0;
    EXPECT_EQ(windowTitleText(nullptr, 1), ": w (8x4;4)");
    weaveState.weaveEditState = 2;
    // Edit state 2 alone is not enough for a selection: with a width of 0 the rectangle is empty
    // and the title leaves the brackets out.
    weaveState.selectionRect[2] = 0;
    EXPECT_EQ(windowTitleText(nullptr, 1), ": w (8x4;4)");
    weaveState.weaveEditState = 0;
    // Mode 0 sends both titles to the sink.
    static std::vector<int> modes;
    modes.clear();
    installWindowTitles();
    windowTitleState.repeatSize = nullptr;
    windowTitleSink = [](int mode, const std::string &) { modes.push_back(mode); };
    // A single update in mode 0 has to reach the sink twice, the main title first and then the
    // second title under its own mode number.
    updateWindowTitle("/f/a.fab", 0);
    EXPECT_EQ(modes, (std::vector<int>{0, kSecondMainTitle}));
    windowTitleSink = nullptr;
    windowTitleBuilder = nullptr;
}

TEST(FabricRecord, FullResetGivesEveryValueItsDefault) {
    initWeaveDraftState();
    FabricProperties &f = fabricProperties;
    f = FabricProperties();
    // The values set from here on differ from the defaults expected further down, so one that the
    // reset passes over shows up as a failure. They reach beyond the fabric record to the pattern
    // kinds, hidden colours, pattern records, colourways and weft blanket, all of which a full
    // reset must cover.
    f.fabricName = "Oxford";
    f.notes = "n";
    f.typeBits = 5;
    f.finishingBits = 3;
    f.fabricCut = 2;
    f.inStock = 1;
    f.numberOfFabrics = 4;
    f.twoWarpBeams = 3;
    f.twoBeamsYarn = "C";
    f.dentingCode = "x";
    f.shades[1] = 7;
    f.shadeMap[0] = {1, 2};
    f.warpPatternCode = "p";
    f.warpPatternHash = 9;
    f.weftPatternCode = "q";
    f.numberOfWarpSections = 12;
    f.warpNotes = "w";
    f.overprintIntensity[1] = 40;
    f.wrinkleOffset[0] = 30;
    f.unprintable[0] = "AB";
    f.coupePullSim = 20;
    weftBlanket.ownPattern = 1;
    weftBlanket.titlePosition = 1;
    f.rawMarginPrice = 2.5;
    f.floatType[1] = 2;
    patternKindEnabled[3] = patternKindEnabled[10] = 1;
    weaveState.hiddenColorFlags[12] = 1;
    patternRecords[2].threadCount = 6;
    fabricColourways.count = 7;
    fabricColourways.protect = 3;
    weftBlanket.exists = true;
    weftBlanket.fabrics = 9;
    weftBlanket.entries[4].denting = "2";
    // The entry gets a real allocated matrix, because the reset has to release the weave and leave
    // its bits pointer null, not just blank the numbers around it.
    allocMatrix(&weftBlanket.entries[4].weave.matrix, 4, 4);
    resetFabric(1);
    EXPECT_TRUE(f.fabricName.empty());
    EXPECT_TRUE(f.notes.empty());
    EXPECT_EQ(f.typeBits + f.finishingBits + f.fabricCut + f.inStock, 0);
    // Not every default is zero or empty: one fabric, beam yarn "A", custom beam text "2", shade
    // count 1 and the coupe and loss values below. Merely zeroing the record would fail these
    // checks.
    EXPECT_EQ(f.numberOfFabrics, 1);
    EXPECT_EQ(f.twoWarpBeams, 0);
    EXPECT_EQ(f.twoBeamsYarn, "A");
    EXPECT_EQ(f.twoWarpBeamsCustom, "2");
    EXPECT_TRUE(f.dentingCode.empty());
    EXPECT_EQ(f.shades[1], 1);
    EXPECT_TRUE(f.shadeMap[0].empty());
    EXPECT_TRUE(f.warpPatternCode.empty());
    EXPECT_EQ(f.warpPatternHash, 0u);
    EXPECT_TRUE(f.weftPatternCode.empty());
    EXPECT_EQ(f.numberOfWarpSections, 0);
    EXPECT_TRUE(f.warpNotes.empty());
    EXPECT_EQ(f.overprintIntensity[1], 0);
    EXPECT_EQ(f.wrinkleOffset[0], 0);
    EXPECT_TRUE(f.unprintable[0].empty());
    EXPECT_EQ(f.coupePullSim, 6);
    EXPECT_EQ(f.coupeLengthSim, 120);
    EXPECT_EQ(f.coupeTypeSim, 2);
    EXPECT_EQ(f.lossWarp, 8.0f);
    EXPECT_EQ(weftBlanket.ownPattern, 0);
    EXPECT_EQ(weftBlanket.titlePosition, 0);
    EXPECT_EQ(f.rawMarginPrice, 0);
    EXPECT_EQ(f.floatType[1], 0);
    EXPECT_EQ(patternKindEnabled[3] + patternKindEnabled[10], 0);
    EXPECT_EQ(weaveState.hiddenColorFlags[12], 0);
    EXPECT_EQ(patternRecords[2].threadCount, 0);
    EXPECT_EQ(fabricColourways.count, 1);
    EXPECT_EQ(fabricColourways.protect, 0);
    EXPECT_EQ(fabricColourways.type, 1);
    EXPECT_EQ(weftBlanket.fabrics, 1);
    EXPECT_TRUE(weftBlanket.entries[4].denting.empty());
    EXPECT_EQ(weftBlanket.entries[4].weave.matrix.bits, nullptr);
    weftBlanket.exists = false;
    // A partial reset keeps the descriptive data and the full-reset values.
    f.fabricName = "Kept";
    f.coupePullSim = 20;
    f.twoWarpBeams = 2;
    f.rawMarginPrice = 1;
    // The partial reset still clears the warp beams and the margin price; only the name and the
    // coupe value survive it. A new field therefore has to be placed deliberately in the full or
    // the partial part.
    resetFabric(0);
    EXPECT_EQ(f.fabricName, "Kept");
    EXPECT_EQ(f.coupePullSim, 20);
    EXPECT_EQ(f.twoWarpBeams, 0);
    EXPECT_EQ(f.rawMarginPrice, 0);
    f = FabricProperties();
}

// The colourway records are read with the colour editor on the colourways'
// side (5): every colourway made current while reading is shown with the
// colour editor there, and the editor's own side comes back afterwards, also
// when a record fails.
std::vector<int> fabricRecordKindsShown;

TEST(FabricRecord, ColourwaysAreReadOnTheColourwaySide) {
    initTextTagLengths();
    const auto keptHooks = variantWindowHooks;
    // The hook notes which side the colour editor is on at the very moment a colourway is shown.
    // Checking after the read would miss it, since the side has been put back by then.
    variantWindowHooks.showFields = [](VariantRecord *) { fabricRecordKindsShown.push_back(currentColorKind); };
    for (const bool good : {true, false}) {
        SCOPED_TRACE(good);
        // The first record is valid in both rounds, so at least one colourway is shown before the
        // second record either succeeds or makes the read return 0.
        const std::string text = std::string("#VAR_NAME=One\n#END\n") +
                                 (good ? "#VAR_NAME=Two\n#END\n" : "#VAR_PROTECT=9\n#END\n");
        // The stream reads directly from the string's buffer, so the string must live until
        // fclose. Mode "r" never writes to it, which makes casting away const harmless.
        FILE *s = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        ASSERT_NE(s, nullptr);
        fabricColourways.count = 2;
        currentColorKind = kPaletteColor;
        currentColorIndex = 3;
        fabricRecordKindsShown.clear();
        EXPECT_EQ(readVariantsSection(s), good ? 1 : 0);
        std::fclose(s);
        ASSERT_FALSE(fabricRecordKindsShown.empty());
        for (int kind : fabricRecordKindsShown) EXPECT_EQ(kind, kVariantColor);
        EXPECT_EQ(currentColorKind, kPaletteColor);
        EXPECT_EQ(currentColorIndex, 3);
        EXPECT_EQ(fabricColourways.current, 0);
        if (good) EXPECT_EQ(variantTable[1]->name, "Two");
    }
    variantWindowHooks = keptHooks;
    initVariantValues();
}

TEST(FabricRecord, ClearAndShowReachTheirWidgets) {
    static int dataShown, propertiesShown;
    dataShown = propertiesShown = 0;
    // The sink adds 1 for an empty name and 100 for a filled one. A total of exactly 1 thus proves
    // two things: it was called once, and only after the data had been cleared.
    showFabricDataWidgets = [](const FabricProperties &p) { dataShown += p.fabricName.empty() ? 1 : 100; };
    showFabricPropertyWidgets = [](const FabricProperties &p) { propertiesShown = p.dents; };
    FabricProperties &f = fabricProperties;
    f.fabricName = "x";
    f.customer = "c";
    f.season = "s";
    f.numberOfFabrics = 3;
    clearFabricData();
    EXPECT_EQ(dataShown, 1);
    EXPECT_TRUE(f.customer.empty() && f.season.empty());
    EXPECT_EQ(f.numberOfFabrics, 1);
    // Only the width and the reed number are set, not the dents; these have to be worked out
    // before the record is handed to the sink.
    f.widthInReed = 2;
    f.reedNumber = 3;
    showFabricProperties();
    EXPECT_EQ(propertiesShown, 50);
    showFabricDataWidgets = nullptr;
    showFabricPropertyWidgets = nullptr;
    f = FabricProperties();
    // The fabric length from the warp length and the take-up.
    struct Length {
        double length, percent;
        int invert;
        double factor, expected;
    } lengths[] = {{100, 10, 0, 1, 90}, {110, 10, 1, 1, 100}, {100, 10, 0, 0.5, 180}, {100, 0, 0, 0, 100}};
    // Without the invert flag the percentage is taken off: 100 less 10 % is 90, and dividing by a
    // factor of 0.5 gives 180. With it the length is divided by 1.10, so 110 gives 100. A factor
    // of 0 is not divided by, and the length stays 100.
    for (const auto &l : lengths)
        EXPECT_NEAR(derivedLength(l.length, l.percent, l.invert, l.factor), l.expected, 1e-9) << l.length;
    // The fabric's take-up factor is that of the weaving shrinkage: 25 %
    // counted on the finished length (bit 0x10) is 100 / 75, on the loom
    // length 1.25; unit field 32 follows from field 31.
    struct Shrinkage {
        int invert;
        double expected;
    } shrinkages[] = {{0x10, 75}, {0, 80}};
    for (const auto &c : shrinkages) {
        f = FabricProperties();
        f.weavingShrinkage = 25;
        setupValues[SK_INVERT_PERCENTAGE].i[0] = c.invert;
        *unitFieldValue(31) = 100;
        // Field 32 is field 31 divided by the take-up factor: 100 / (100 / 75) is 75 with the bit
        // set, and 100 / 1.25 is 80 without it.
        deriveFabricProperties();
        EXPECT_NEAR(*unitFieldValue(32), c.expected, 1e-9) << c.invert;
    }
    setupValues[SK_INVERT_PERCENTAGE].i[0] = 0;
    f = FabricProperties();
}

TEST(FabricSnapshots, DeepCopyFreeAndNumericTexts) {
    static FabricSnapshot a, b;
    a.patterns[3].text = "2A 2B";
    a.patterns[3].sequence = {0, 0, 1, 1};
    a.versions = 3;
    a.weftLayout[2][24] = 7;
    a.denting = "2";
    a.colours[26].name = strdup("red");
    a.colours[27].name = strdup("unused");
    a.yarns[1].code = strdup("Y1");
    a.yarns[1].count = 34;
    a.yarns[1].countUnit = 3;
    a.yarns[1].plies = 2;
    a.usedColors[0] = 2;  // warp colours 0 and 1
    a.usedColors[1] = 2;  // weft colours 25 and 26
    allocMatrix(&a.weave.matrix, 3, 2);
    setMatrixBit(&a.weave.matrix, 1, 1, 1);
    copyFabricSnapshot(&b, &a);
    // The source is released before the copy is looked at. Had the copy shared a name, sequence or
    // matrix with it, the checks below would read freed memory instead of their own data.
    freeFabricSnapshot(&a, 1);
    EXPECT_EQ(a.versions, 1);
    EXPECT_EQ(a.colours[26].name, nullptr);
    EXPECT_EQ(b.patterns[3].text, "2A 2B");
    EXPECT_EQ(b.patterns[3].sequence.size(), 4u);
    EXPECT_EQ(b.versions, 3);
    EXPECT_EQ(b.weftLayout[2][24], 7);
    ASSERT_NE(b.colours[26].name, nullptr);
    EXPECT_STREQ(b.colours[26].name, "red");
    // Of unused colours nothing, of the yarns only count, unit and plies.
    EXPECT_EQ(b.colours[27].name, nullptr);
    EXPECT_EQ(b.yarns[1].code, nullptr);
    EXPECT_EQ(b.yarns[1].count, 34);
    EXPECT_EQ(b.yarns[1].countUnit, 3);
    EXPECT_EQ(b.yarns[1].plies, 2);
    ASSERT_NE(b.weave.matrix.bits, nullptr);
    EXPECT_TRUE(getMatrixBit(&b.weave.matrix, 1, 1));
    copyFabricSnapshot(&b, &b);  // the same record: nothing happens
    EXPECT_EQ(b.versions, 3);
    freeFabricSnapshot(&b, 1);
    // Digits, blanks, brackets and hyphens count as numeric, while a letter or a decimal point
    // does not. An empty text is numeric but a null pointer is not, so callers must not treat the
    // two as the same.
    struct Case {
        const char *text;
        int numeric;
    } cases[] = {{"12 (3-4)", 1}, {"", 1}, {"2A", 0}, {"1.5", 0}, {nullptr, 0}};
    for (const auto &c : cases) EXPECT_EQ(isNumericPatternText(c.text), c.numeric) << (c.text ? c.text : "null");
}


// Releasing a snapshot frees its texts and buffers and unsets its pattern
// types; its counts, densities, flags and the values of its colours and
// yarns stay.
TEST(FabricSnapshotRecord, ReleaseKeepsTheNumbers) {
    FabricSnapshot s;
    for (int slot : {0, 1, 3}) {
        s.patterns[slot].text = "2A";
        s.patterns[slot].type = int8_t(slot == 3 ? 2 : 1);
        s.patterns[slot].sequence = {0, 0};
        s.colorCount[slot] = 2;
        s.usedColors[slot] = 3;
    }
    s.colours[2].name = strdup("navy");
    s.colours[2].code = strdup("N2");
    s.colours[2].screenR = 10;
    s.colours[2].printG = 20;
    s.colours[27].L = 30;
    s.yarns[2].count = 42;
    s.yarns[2].name = strdup("wool");
    s.warpDensity = 300, s.weftDensity = 250;
    s.warpColourCount = 3, s.weftColourCount = 2;
    s.denting = "2";
    s.regulator = "1 2";
    s.dentingNumeric = s.regulatorNumeric = true;
    s.regulatorMask = {0x80};
    s.regulatorMaskBytes = 1;
    s.regulatorLength = 3;
    s.regulatorCount = 2;
    s.dentingCount = 1;
    s.techCount = 7;
    s.flags = 0x40;
    s.imageWidth = 8, s.imageHeight = 6;
    s.imageColorCount = 4;
    allocMatrix(&s.weave.matrix, 2, 2);
    freeFabricSnapshot(&s, 0);
    // The loop covers every slot, not just the three filled above, so slots that never held a
    // pattern must read as unset (-1) too.
    for (int slot = 0; slot < kSnapshotPatternSlots; ++slot) {
        EXPECT_TRUE(s.patterns[slot].text.empty()) << slot;
        EXPECT_TRUE(s.patterns[slot].sequence.empty()) << slot;
        EXPECT_EQ(s.patterns[slot].type, -1) << slot;
    }
    EXPECT_EQ(s.colorCount[3], 2);
    EXPECT_EQ(s.usedColors[1], 3);
    EXPECT_EQ(s.colours[2].name, nullptr);
    EXPECT_EQ(s.colours[2].code, nullptr);
    EXPECT_EQ(s.colours[2].screenR, 10);
    EXPECT_EQ(s.colours[2].printG, 20);
    EXPECT_EQ(s.colours[27].L, 30);
    EXPECT_EQ(s.yarns[2].name, nullptr);
    EXPECT_EQ(s.yarns[2].count, 42);
    EXPECT_EQ(s.warpDensity, 300);
    EXPECT_EQ(s.weftDensity, 250);
    EXPECT_EQ(s.warpColourCount, 3);
    EXPECT_EQ(s.weftColourCount, 2);
    EXPECT_TRUE(s.denting.empty());
    EXPECT_TRUE(s.regulator.empty());
    EXPECT_TRUE(s.regulatorMask.empty());
    // The byte count stays at 1 although the mask itself is now empty. After a release it must not
    // be taken as the size of the buffer.
    EXPECT_EQ(s.regulatorMaskBytes, 1);
    EXPECT_EQ(s.regulatorLength, 3);
    EXPECT_EQ(s.regulatorCount, 2);
    EXPECT_EQ(s.techCount, 7u);
    EXPECT_EQ(s.flags, 0x40);
    EXPECT_EQ(s.imageWidth, 8);
    EXPECT_EQ(s.imageColorCount, 4);
    // Without the weave flag the weave stays; with it, it goes.
    EXPECT_NE(s.weave.matrix.bits, nullptr);
    // This is the second release of the same record, so releasing must also cope with texts and
    // buffers that are already gone.
    freeFabricSnapshot(&s, 1);
    EXPECT_EQ(s.weave.matrix.bits, nullptr);
    // A weft-blanket entry emptied has no colours or densities of its own.
    s.warpDensity = 300;
    s.warpColourCount = 2;
    s.colours[1].screenB = 9;
    emptyBlanketEntry(&s, 1);
    EXPECT_EQ(s.warpDensity, 0);
    EXPECT_EQ(s.warpColourCount, 0);
    EXPECT_EQ(s.colours[1].screenB, 0);
    EXPECT_EQ(s.patterns[0].type, -1);
}

}  // namespace
