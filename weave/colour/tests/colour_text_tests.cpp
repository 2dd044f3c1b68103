// The yarn label lines, the match-error labels and the thread-colour tips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/colour_editor.h"
#include "colour/colour_links.h"
#include "colour/colour_tables.h"
#include "colour/colour_texts.h"
#include "colour/patterns.h"
#include "colour/yarn_fields.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "jacquard/design_image.h"
#include "fabric/small_imports.h"
#include "shell/messages.h"
#include "fabric/palette_files.h"

// The shell's message table: each message reads "mN".
const struct FillMessages {
    // Runs as the constructor of a static object, before main starts the tests, so each test finds
    // the table filled. The strings are heap copies that live until the process ends.
    FillMessages() {
        for (int n = 0; n < kMessageCount; ++n) messageTable[n] = strdup(("m" + std::to_string(n)).c_str());
    }
} fillMessages;

namespace {

// Null stays null, so a test can tell a missing text from an empty one. The copy comes from malloc
// and is released with free.
char *dup(const char *s) { return s ? strdup(s) : nullptr; }

// Frees the old texts before copying the new ones. The entry must therefore hold null or heap
// strings, and the arguments must not point into the entry itself.
void setNameCode(ColorEntry &e, const char *name, const char *code) {
    free(e.name);
    free(e.code);
    e.name = dup(name);
    e.code = dup(code);
}

// A fabric with 120 warp and 80 weft threads; warp A has 30, weft a 80.
class ColourTexts : public ::testing::Test {
protected:
    // Gives each test fresh colour tables and resets the shared globals that the label code reads,
    // so results don't depend on the order of the tests.
    void SetUp() override {
        ThreadColorTable = newColorEntries(kThreadColorSlots);
        PaletteWindowColors = newColorEntries(4);
        paletteColorCount = 4;
        patternRecords[0] = PatternRecord{};
        patternRecords[1] = PatternRecord{};
        patternRecords[0].threadCount = 120;
        // Warp A and B together make up the 120 threads: 30/120 is 25% and 90/120 is 75%, the
        // shares the tests below expect.
        patternRecords[0].colorThreadCounts[0] = 30;
        patternRecords[0].colorThreadCounts[1] = 90;
        patternRecords[1].threadCount = 80;
        patternRecords[1].colorThreadCounts[0] = 80;
        header = PaletteHeader{};
        // The link points at the fixture's own header, so a test changes the palette captions by
        // writing to that member.
        colourLinks.paletteHeader = &header;
        showPrintColors = 0;
        // Overwrites whole records without freeing their strings. A test that hangs heap texts on
        // a yarn has to release them before the next SetUp, or they are lost.
        for (int i = 0; i < kYarnRecords; ++i) yarnTable[i] = yarn();
    }
    void TearDown() override {
        // The slot counts here must equal those given to newColorEntries in SetUp.
        freeColorEntries(ThreadColorTable, kThreadColorSlots);
        freeColorEntries(PaletteWindowColors, 4);
        ThreadColorTable = PaletteWindowColors = nullptr;
        paletteColorCount = 0;
        // Captions a test left unset are null, which free accepts.
        for (char *t : {header.codePrefix, header.screenSuffix, header.printSuffix, header.copyright}) free(t);
        // Of the yarn strings, just the fibre names are released here. Code, colour code and
        // colour name stay with the test that set them.
        for (auto &y : yarnTable)
            for (auto &f : y.fibreNames) free(f), f = nullptr;
        // The redraw test installs a hook that writes through a pointer to one of its local
        // variables. Left in place, the next label build would write to a dead stack frame.
        redrawYarnLabels = nullptr;
        // Puts back the program's lookup after a test has replaced it; the test on the fibre code
        // list relies on it.
        colourLinks.fibreListText = fibreCodeName;
    }
    // A plain yarn with one colour step. Its model stays 0, which yields an empty model line in
    // the label and no model line in the tip.
    static YarnRecord yarn() {
        YarnRecord y{};
        y.count = 20;
        y.countUnit = 1;
        y.plies = 1;
        y.twist = 500;
        y.twistDirection = 'Z';
        y.colorSteps = 1;
        y.stepQuantities[0] = 1;
        return y;
    }
    // Starts again from fibre 0 without freeing earlier names, so call it on a record that has
    // none. Percentages are cut to a byte, and the list must fit the record's arrays.
    static void setFibres(YarnRecord &y, std::initializer_list<std::pair<const char *, int>> fibres) {
        y.fibreCount = 0;
        for (auto [name, pct] : fibres) {
            y.fibreNames[y.fibreCount] = dup(name);
            y.fibrePercent[y.fibreCount++] = uint8_t(pct);
        }
    }
    PaletteHeader header;
    static std::string line(int n) { return yarnLabelLines[n]; }
    // The label builder takes its subject from these two globals, so they are set first. Checks
    // that follow see the lines of the latest call.
    static void current(int kind, int index) {
        currentColorKind = kind;
        currentColorIndex = index;
        buildYarnLabelText();
    }
};

// Colours 0 to 24 count against the warp's threads and 25 to 49 against the weft's: colour 25 is
// weft a, 80/80, so 100. No threads, or an index outside 0 to 49, gives an empty text.
TEST_F(ColourTexts, ThreadShareOfTheSide) {
    struct Case {
        int colour;
        const char *share;
    } cases[] = {{0, "25"}, {1, "75"}, {2, ""}, {25, "100"}, {26, ""}, {-1, ""}, {50, ""}};
    for (const Case &c : cases) EXPECT_EQ(threadShareText(c.colour), c.share) << c.colour;
    // 1/3 shows two decimals, while the whole shares above show none.
    patternRecords[0].colorThreadCounts[0] = 1;
    patternRecords[0].threadCount = 3;
    EXPECT_EQ(threadShareText(0), "33.33");
    patternRecords[0].threadCount = 0;  // no sequence: no share, no division
    EXPECT_EQ(threadShareText(0), "");
}

TEST_F(ColourTexts, ThreadColourLabel) {
    setNameCode(ThreadColorTable[0], "Navy", "N12");
    YarnRecord &y = yarnTable[0];
    y.code = dup("Y7");
    y.colorCode = dup("C3");
    y.colorName = dup("deep navy");
    y.model = 4;
    current(kThreadColor, 0);
    EXPECT_EQ(line(0), "A 25%");
    EXPECT_EQ(line(1), "Navy");
    EXPECT_EQ(line(2), "N12");
    EXPECT_EQ(line(3), "Y7 C3");
    EXPECT_EQ(line(4), "deep navy");
    // The expected text comes from the same helper the yarn module offers, so this checks which
    // line carries the count, not its wording.
    EXPECT_EQ(line(5), yarnCountText(&y));
    EXPECT_EQ(line(6), std::string(yarnTwistText(&y)) + " /m");
    // Line 7 names the model as the model menu does.
    EXPECT_EQ(line(7), "Drawn effect");
    // TearDown does not release these three. Nulling them keeps dangling pointers out of the
    // shared table.
    free(y.code), free(y.colorCode), free(y.colorName);
    y.code = y.colorCode = y.colorName = nullptr;

    // A colour without threads has no share; missing texts are empty.
    current(kThreadColor, 27);
    // 27 - 25 = 2, the third weft letter.
    EXPECT_EQ(line(0), "c");
    // The space between yarn code and colour code remains even when both are missing.
    EXPECT_EQ(line(3), " ");
    EXPECT_EQ(line(7), "");

    // Colour 49 names itself and leaves the rest empty.
    current(kThreadColor, 49);
    EXPECT_EQ(line(0), "y");
    EXPECT_EQ(line(1), "m274");
    for (int i = 2; i < kYarnLabelLines; ++i) EXPECT_EQ(line(i), "") << i;
}

TEST_F(ColourTexts, PaletteLabelByCodeFirstSetting) {
    header.codePrefix = dup("SH ");
    header.screenSuffix = dup(" s");
    header.printSuffix = dup(" p");
    header.copyright = dup("Book 2");
    setNameCode(PaletteWindowColors[2], "Sky", "101");
    struct Case {
        int codeFirst, print;
        const char *l1, *l2;
    } cases[] = {{0, 0, "SH Sky s", "101"}, {0, 1, "SH Sky p", "101"}, {1, 0, "SH 101 Sky s", ""},
                 {1, 1, "SH 101 Sky p", ""}};
    for (const Case &c : cases) {
        // The palette's code-first setting is its name-first flag cleared
        // ("COLOR_NAME_FIRST=", the toggle of the colour table window).
        header.nameFirst = !c.codeFirst;
        showPrintColors = c.print;
        current(kPaletteColor, 2);
        // Palette colours are numbered from 1 in the label, so index 2 reads "3".
        EXPECT_EQ(line(0), "3");
        EXPECT_EQ(line(1), c.l1) << c.codeFirst << c.print;
        EXPECT_EQ(line(2), c.l2) << c.codeFirst << c.print;
        EXPECT_EQ(line(3), "Book 2");
    }
    // Neither name nor code: only the number.
    setNameCode(PaletteWindowColors[0], nullptr, nullptr);
    current(kPaletteColor, 0);
    EXPECT_EQ(line(0), "1");
    for (int i = 1; i < kYarnLabelLines; ++i) EXPECT_EQ(line(i), "") << i;
    // A name without a code still gives the captions.
    header.nameFirst = 1;
    showPrintColors = 0;
    setNameCode(PaletteWindowColors[1], "Rose", nullptr);
    current(kPaletteColor, 1);
    EXPECT_EQ(line(1), "SH Rose s");
    EXPECT_EQ(line(2), "");
}

TEST_F(ColourTexts, BackgroundAndImageColours) {
    setNameCode(ThreadColorTable[kBackgroundSlot], "Ground", "G1");
    // The index passed is 0, yet the text comes from the background slot: for this kind the slot
    // is fixed.
    current(kBackgroundColor, 0);
    EXPECT_EQ(line(0), "#: m35");
    EXPECT_EQ(line(1), "Ground");
    EXPECT_EQ(line(2), "G1");
    EXPECT_EQ(line(3), "");

    // Kinds 3, 4 and 5 name the loaded design's colour, the second image's
    // and the current colourway's cell (at its yarn's current step).
    DesignPalette = newColorEntries(kDesignPaletteSize);
    setNameCode(DesignPalette[9], "Ochre", nullptr);
    designImage.pixels.assign(4, 0);
    designImage.imageType = 1;
    // Twelve colours make 0 to 11 valid, so 9 names a colour and 12 is the first index outside.
    designImage.designColorCount = 12;
    secondDesignImage.colorTable = newColorEntries(256);
    secondDesignImage.colorCount = 256;
    setNameCode(secondDesignImage.colorTable[9], "Umber", nullptr);
    variantTable.clear();
    for (int n = 0; n < 2; ++n) {
        variantTable.push_back(std::make_unique<VariantRecord>());
        resetVariant(variantTable.back().get());
    }
    fabricColourways.current = 1;
    // Colours lie in blocks of kVariantYarns, one per step. With step 1 current, colour 9 is found
    // at kVariantYarns + 9, so a lookup that ignored the step would miss "Sienna".
    variantTable[1]->yarns[9].colorSteps = 2;
    variantTable[1]->yarns[9].currentStep = 1;
    setNameCode(variantTable[1]->colors[kVariantYarns + 9], "Sienna", nullptr);
    const struct {
        int kind;
        const char *name;
    } kinds[] = {{kDesignImageColor, "Ochre"}, {kSecondImageColor, "Umber"}, {kVariantColor, "Sienna"}};
    for (const auto &k : kinds) {
        current(k.kind, 9);
        EXPECT_EQ(line(0), "10") << k.kind;
        EXPECT_EQ(line(1), k.name) << k.kind;
        EXPECT_EQ(line(2), "") << k.kind;
        ASSERT_NE(currentColorEntry(), nullptr) << k.kind;
        EXPECT_STREQ(currentColorEntry()->name, k.name) << k.kind;
    }
    // An index beyond the image's colour count names no colour.
    current(kDesignImageColor, 12);
    EXPECT_EQ(currentColorEntry(), nullptr);
    // TearDown knows nothing of the design images, the variants or the design palette, so this
    // test undoes its own changes to them.
    designImage.pixels.clear();
    designImage.designColorCount = 0;
    designImage.imageType = 0;
    freeColorEntries(secondDesignImage.colorTable, 256);
    secondDesignImage.colorTable = nullptr;
    secondDesignImage.colorCount = 0;
    variantTable.clear();
    fabricColourways.current = 0;
    freeColorEntries(DesignPalette, kDesignPaletteSize);
    DesignPalette = nullptr;
    // Without its table the label is empty rather than reading nothing.
    current(kDesignImageColor, 9);
    EXPECT_EQ(line(0), "");
}

TEST_F(ColourTexts, MatchErrorLabelsAndRedraw) {
    int redraws = 0;
    // The hook's lambda captures nothing, so it reaches the local count through a static pointer.
    static int *counter;
    counter = &redraws;
    redrawYarnLabels = [] { ++*counter; };
    ColorEntry &e = PaletteWindowColors[1];
    // Errors are kept in hundredths: 250 reads 2.50 and 1234 reads 12.34. Zero is a real, perfect
    // match and differs from kNotMatched, which leaves the bare caption.
    struct Case {
        int16_t screen, print;
        const char *screenText, *printText;
    } cases[] = {{kNotMatched, kNotMatched, "m149", "m223"},
                 {0, 250, "m149: 0.00", "m223: 2.50"},
                 {1234, kNotMatched, "m149: 12.34", "m223"}};
    for (const Case &c : cases) {
        e.screenError = c.screen;
        e.printError = c.print;
        current(kPaletteColor, 1);
        EXPECT_EQ(screenErrorLabelText, c.screenText);
        EXPECT_EQ(printErrorLabelText, c.printText);
    }
    // One redraw for each of the three label builds.
    EXPECT_EQ(redraws, 3);
}

TEST_F(ColourTexts, FibreComposition) {
    // Knows one fibre. Null for the others leaves the code followed by a space.
    colourLinks.fibreListText = [](const char *name) -> const char * {
        return strcmp(name, "WO") == 0 ? "wool" : nullptr;
    };
    // Percentages are scaled to their sum: 1 and 2 become 33% and 67%, and 5 is padded to 05%.
    // They are left out for a single fibre, for a zero sum, and when a fibre has no name, which
    // then shows as "/".
    struct Case {
        std::initializer_list<std::pair<const char *, int>> fibres;
        std::vector<std::string> texts;
    } cases[] = {
        {{{"WO", 100}}, {"WO wool"}},
        {{{"CO", 60}, {"WO", 40}}, {"60% CO ", "40% WO wool"}},
        {{{"CO", 1}, {"PA", 2}}, {"33% CO ", "67% PA "}},
        {{{"CO", 70}, {"", 30}}, {"CO ", "/"}},
        {{{"CO", 0}, {"PA", 0}}, {"CO ", "PA "}},
        {{{"CO", 5}, {"PA", 95}}, {"05% CO ", "95% PA "}},
    };
    for (const Case &c : cases) {
        YarnRecord y = yarn();
        setFibres(y, c.fibres);
        EXPECT_EQ(fibreCompositionTexts(y), c.texts);
        // This yarn is a local copy outside yarnTable, so TearDown would not free its names.
        for (auto &f : y.fibreNames) free(f);
    }
}

TEST_F(ColourTexts, FibreNamesFromTheFibreCodeList) {
    // The program's own lookup: the fibre code list read at start.
    CodeName items[] = {{strdup("CO"), strdup("cotton")}, {strdup("WO"), strdup("wool")}};
    // The list points at the local array, so it is emptied again before the test returns.
    fibreCodes = CodeNameList{items, 2};
    YarnRecord y = yarn();
    setFibres(y, {{"CO", 50}, {"WO", 30}, {"PA", 20}});
    EXPECT_EQ(fibreCompositionTexts(y), (std::vector<std::string>{"50% CO cotton", "30% WO wool", "20% PA "}));
    for (auto &f : y.fibreNames) free(f);
    for (CodeName &c : items) free(c.code), free(c.name);
    fibreCodes = CodeNameList{nullptr, 0};
}

TEST_F(ColourTexts, StepShares) {
    YarnRecord y = yarn();
    y.colorSteps = 3;
    y.stepQuantities[0] = 1;
    y.stepQuantities[1] = 1;
    y.stepQuantities[2] = 2;
    // Quantities 1, 1 and 2 sum to 4, so step 0 has 1/4 and step 2 has 2/4.
    EXPECT_EQ(stepShareText(y, 0), "25%");
    EXPECT_EQ(stepShareText(y, 2), "50%");
    y.stepQuantities[2] = 1;
    EXPECT_EQ(stepShareText(y, 1), "33.3%");
    // A sum of zero gives 0% rather than a division by zero.
    y.stepQuantities[0] = y.stepQuantities[1] = y.stepQuantities[2] = 0;
    EXPECT_EQ(stepShareText(y, 0), "0%");
}

TEST_F(ColourTexts, LabelTextColourFollowsTheShownTriple) {
    ColorEntry e{};
    // The two triples lie on opposite sides of the light/dark limit, so the answer flips with
    // showPrintColors alone.
    e.screenR = e.screenG = e.screenB = 20;
    e.printR = e.printG = e.printB = 240;
    EXPECT_TRUE(labelTextIsWhite(e));
    showPrintColors = 1;
    EXPECT_FALSE(labelTextIsWhite(e));
}

TEST_F(ColourTexts, ToolTips) {
    YarnRecord &y = yarnTable[0];
    y.model = 2;
    // Each step can add one line to the tip. Step 0 gives "Navy N1", step 1 has neither text and
    // adds none, and step 2 has just a code, which keeps the leading space: " K9".
    y.colorSteps = 3;
    setNameCode(ThreadColorTable[threadColorSlot(0, 0, 0, 0)], "Navy", "N1");
    setNameCode(ThreadColorTable[threadColorSlot(0, 1, 0, 0)], nullptr, nullptr);
    setNameCode(ThreadColorTable[threadColorSlot(0, 2, 0, 0)], nullptr, "K9");
    setFibres(y, {{"CO", 50}, {"PA", 50}});
    const std::string count = yarnCountText(&y), twist = yarnTwistText(&y);
    EXPECT_EQ(colorTipText(0), "A: m48 25%\n" + count + "\n" + twist + "\nMouline\nNavy N1\n K9\n50% CO \n50% PA ");

    // A weft colour without threads and a plain yarn; colour 49; no colour.
    setNameCode(ThreadColorTable[threadColorSlot(0, 0, 0, 30)], nullptr, nullptr);
    // Colour 30 is weft f (30 - 25 = 5). With no threads, model, colour texts or fibres, the tip
    // ends after the twist.
    EXPECT_EQ(colorTipText(30), "f: m49\n" + std::string(yarnCountText(&yarnTable[30])) + "\n" +
                                    yarnTwistText(&yarnTable[30]));
    EXPECT_EQ(colorTipText(49), "y: m274\nm49");
    EXPECT_EQ(colorTipText(-1), "m35");
    EXPECT_EQ(colorTipText(50), "m35");
}

TEST_F(ColourTexts, StripLabelsMarkSecondWeftsAndSelvedgeNotTheWarpBeams) {
    // SetUp resets records 0 and 1 only, so the other kinds used here are cleared before and
    // after.
    for (int kind : {2, 11, 12}) patternRecords[kind] = PatternRecord{};
    patternRecords[11].colorThreadCounts[2] = 5;  // second weft c
    patternRecords[12].colorThreadCounts[3] = 7;  // first warp beam, letter d
    patternRecords[2].colorThreadCounts[1] = 4;   // selvedge B
    patternRecords[0].blanketColorUsed[0] = 1;
    patternRecords[0].blanketActiveColorUsed[0] = 1;
    patternRecords[0].sectionCount = 2;
    const struct {
        int colour;
        const char *label;
    } cases[] = {{0, "A*+"}, {1, "B*|"}, {2, "C"}, {25, "a*"}, {27, "c*"}, {28, "d"}, {3, "D"}};
    // The star follows a thread count: A, B and a have theirs in the main patterns, c in record 11
    // alone. A's "+" comes with the blanket flags, B's "|" with the selvedge count. Record 12
    // marks neither d nor D.
    for (const auto &c : cases) EXPECT_EQ(threadStripLabel(c.colour), c.label) << c.colour;
    for (int kind : {2, 11, 12}) patternRecords[kind] = PatternRecord{};
}

}  // namespace
