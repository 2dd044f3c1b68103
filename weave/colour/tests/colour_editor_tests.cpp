// The colour editor's logic: reading its fields, applying them to the
// current colour, the screen/print link and the two yarn-colour fixes.
#include <gtest/gtest.h>

#include <string>

#include "colour/colour_editor.h"
#include "colour/colour_tables.h"
#include "colour/palette_edit.h"
#include "colour/yarns.h"

namespace {

// Gives each test a new thread-colour table, RGB values (model 0) and the screen triple on show.
// The yarn table is global and outlives a test, so TearDown puts back model and colorSteps for the
// yarns; a test that changes other yarn fields has to cope with that itself.
struct EditorFixture : ::testing::Test {
    void SetUp() override {
        ThreadColorTable = newColorEntries(kThreadColorSlots);
        colorModel = 0;
        showPrintColors = 0;
    }
    void TearDown() override {
        freeColorEntries(ThreadColorTable, kThreadColorSlots);
        ThreadColorTable = nullptr;
        for (int i = 0; i < kThreadColors; ++i) yarnTable[i].model = 0, yarnTable[i].colorSteps = 1;
        colorModel = 0;
    }
    // Refers straight into the global table, at the main row of the given colour and step, so
    // writes through it are what the tested functions see.
    ColorEntry &step(int colour, int s) { return ThreadColorTable[threadColorSlot(0, s, 0, colour)]; }
};

}  // namespace

// Model 2 reads decimals into hundredths, so "50.25" becomes 5025, and "101" is cut to 10000.
// Model 0 is cut to 0..255, and field 2 of model 1 ends at 1000.
TEST(EditorFields, ValuesByModelWithClamping) {
    struct Case {
        int model, field;
        const char *text;
        int value;
        bool corrected;
    } cases[] = {
        {2, 0, "50.25", 5025, false},  {2, 1, "-12.34", -1234, false}, {2, 2, "0.004", 0, false},
        {2, 0, "101", 10000, true},    {2, 2, "-130", -12000, true},   {0, 1, "300", 255, true},
        {0, 0, "200", 200, false},     {1, 2, "1001", 1000, true},     {0, 2, "-4", 0, true},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected flag, so the call must write it in both outcomes.
        bool corrected = !c.corrected;
        EXPECT_EQ(editorFieldValue(c.model, c.field, c.text, &corrected), c.value) << c.text;
        EXPECT_EQ(corrected, c.corrected) << c.text;
    }
    char text[32];
    editorFieldText(2, -1234, text, sizeof text);
    EXPECT_STREQ(text, "-12.34");
}

TEST_F(EditorFixture, ApplyFollowsTheLinkAndTheModel) {
    currentColorKind = kThreadColor, currentColorIndex = 3;
    ColorEntry &e = ThreadColorTable[3];
    // New entries are random, so L*a*b* and the link flag are set to known values; separatePrint 0
    // means linked.
    e.L = e.a = e.b = 0;
    e.separatePrint = 0;
    const int rgb[3] = {200, 100, 50};
    ASSERT_TRUE(applyEditorValues(rgb, "Moss", "M-1"));
    EXPECT_EQ(e.screenR, 200);
    EXPECT_EQ(e.printR, 200);  // the link copies the triple
    EXPECT_EQ(e.printB, 50);
    EXPECT_STREQ(e.name, "Moss");
    EXPECT_EQ(currentColorCopy.screenG, 100);
    // Unlinked: only the shown triple changes.
    toggleScreenPrintLink();
    const int other[3] = {1, 2, 3};
    ASSERT_TRUE(applyEditorValues(other, nullptr, nullptr));
    EXPECT_EQ(e.screenR, 1);
    EXPECT_EQ(e.printR, 200);
    // Linking again copies the shown triple over.
    toggleScreenPrintLink();
    EXPECT_EQ(e.printR, 1);
    // L*a*b*: the values are hundredths.
    colorModel = 2;
    const int lab[3] = {5025, -1234, 300};
    ASSERT_TRUE(applyEditorValues(lab, nullptr, nullptr));
    EXPECT_EQ(e.L, 5025);
    EXPECT_EQ(e.a, -1234);
    // A yarn of model 5 is not edited.
    yarnTable[3].model = 5;
    colorModel = 0;
    EXPECT_FALSE(currentColorEditable());
    EXPECT_FALSE(applyEditorValues(rgb, "x", "y"));
    // Still 1 from the unlinked edit, where rgb would have put 200: the refused call wrote
    // nothing.
    EXPECT_EQ(e.screenR, 1);
}

// Step weights are 1 and 3, so L is (1 x 2000 + 3 x 6000) / 4 = 5000 and a is (100 - 900) / 4 =
// -200. The mixture lands in step 0 and the yarn shrinks to one step.
TEST_F(EditorFixture, MixingWeighsTheStepsByQuantity) {
    YarnRecord &y = yarnTable[4];
    y.colorSteps = 2, y.stepQuantities[0] = 1, y.stepQuantities[1] = 3;
    step(4, 0).L = 2000, step(4, 1).L = 6000;
    step(4, 0).a = 100, step(4, 1).a = -300;
    ASSERT_TRUE(mixYarnColors(4));
    EXPECT_EQ(step(4, 0).L, 5000);
    EXPECT_EQ(step(4, 0).a, -200);
    EXPECT_EQ(y.colorSteps, 1);
    EXPECT_FALSE(mixYarnColors(4));  // one colour now: the bell
    y.colorSteps = 2, y.stepQuantities[0] = y.stepQuantities[1] = 0;
    EXPECT_FALSE(mixYarnColors(4));  // no proportions: nothing happens
}

// Offsets from the current step run +500, -500, +1000, -1000, +1500; for the two lighter cases
// each sign flips. Results are held at 10000: 9500 + 1000 gives 10000, not 10500.
TEST_F(EditorFixture, ShadeStepsFromTheCurrentStep) {
    struct Case {
        int L;
        int expected[5];
    } cases[] = {
        {3000, {3500, 2500, 4000, 2000, 4500}},
        {6000, {5500, 6500, 5000, 7000, 4500}},  // light: the offsets turn round
        {9500, {9000, 10000, 8500, 10000, 8000}},
    };
    for (const Case &c : cases) {
        YarnRecord &y = yarnTable[30];
        y.colorSteps = 6, y.model = 0, y.currentStep = 2;
        // The source sits in step 2, which is itself overwritten: starting from 3000 it ends at
        // 2500. The function must therefore secure the source before filling the steps, and it
        // leaves it in step 0 as the new current step.
        step(30, 2).L = int16_t(c.L), step(30, 2).a = 700;
        ASSERT_TRUE(shadeYarnColors(30, 5));
        EXPECT_EQ(y.currentStep, 0);
        EXPECT_EQ(step(30, 0).L, c.L);
        for (int s = 1; s < 6; ++s) {
            EXPECT_EQ(step(30, s).L, c.expected[s - 1]) << c.L << " step " << s;
            EXPECT_EQ(step(30, s).a, 700);
            // A changed colour cannot keep its old match error.
            EXPECT_EQ(step(30, s).screenError, kNotMatched);
        }
    }
    yarnTable[30].model = 5;
    EXPECT_FALSE(shadeYarnColors(30, 5));
}

TEST_F(EditorFixture, AThreadColourIsEditedAtTheCurrentStepOfItsYarn) {
    YarnRecord &y = yarnTable[7];
    y.model = 0, y.colorSteps = 3, y.currentStep = 2;
    currentColorKind = kThreadColor, currentColorIndex = 7;
    // Index 7 names the yarn, and the yarn's currentStep picks the slot, so edits land in step 2
    // and not in the first one.
    EXPECT_EQ(currentColorEntry(), &step(7, 2));
    step(7, 0).L = step(7, 0).a = step(7, 0).b = 0;
    step(7, 0).screenR = 9;
    step(7, 2).L = step(7, 2).a = step(7, 2).b = 0;
    const int rgb[3] = {10, 20, 30};
    ASSERT_TRUE(applyEditorValues(rgb, "Third", nullptr));
    EXPECT_EQ(step(7, 2).screenG, 20);
    EXPECT_STREQ(step(7, 2).name, "Third");
    EXPECT_EQ(step(7, 0).screenR, 9);  // the first step keeps its colour
    EXPECT_EQ(step(7, 0).name, nullptr);
    // The nearest palette colour is sought for the step on display.
    ColorEntry *palette = newColorEntries(2);
    PaletteWindowColors = palette, paletteColorCount = 2;
    // Palette colour 0 equals step 0 exactly, while colour 1 misses step 2 by one in blue. The
    // answer 1 is thus possible only if the displayed step is compared. The text gives yarn minus
    // palette: 30 - 31 = -1.
    palette[0].screenR = 9, palette[0].screenG = palette[0].screenB = 0;
    palette[1].screenR = 10, palette[1].screenG = 20, palette[1].screenB = 31;
    step(7, 0).screenG = step(7, 0).screenB = 0;
    std::string text;
    currentColorKind = kThreadColor, currentColorIndex = 7;
    EXPECT_EQ(nearestNeighbourOfCurrent(&text), 1);
    EXPECT_EQ(text, "dR*=0\ndG*=0\ndB*=-1");
    // The global pointer is cleared before the entries it points to are freed.
    PaletteWindowColors = nullptr, paletteColorCount = 0;
    freeColorEntries(palette, 2);
    // TearDown does not reset currentStep, so it is put back here.
    y.currentStep = 0;
}
