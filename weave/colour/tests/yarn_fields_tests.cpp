// The yarn fields of the colour editor as logic: the count in the chosen
// unit, the models and their fields, the fibre texts and the size steps.
#include <gtest/gtest.h>

#include "colour/colour_links.h"
#include "colour/colour_tables.h"
#include "colour/yarn_fields.h"
#include "colour/yarns.h"
#include "fabric/small_imports.h"

#include <cstring>
#include <string>

namespace {

// These tests drive the yarn functions directly on the global yarn table, with no window. SetUp
// gives every record the same plain 50.8 Nm yarn and makes thread colour 3 current, so a test
// changes only what it is about. Other globals, such as the final-count link, the current unit and
// the fibre list, are not reset here; a test that redirects a link or list must put it back
// itself.
class YarnFields : public ::testing::Test {
protected:
    void SetUp() override {
        for (YarnRecord &y : yarnTable) {
            y.count = 50.8f;
            y.plies = 1;
            y.countUnit = 1;
            y.model = 0;
            y.colorSteps = 1;
            y.fibreCount = 1;
            y.diameterFactor = 10;
        }
        currentColorKind = kThreadColor;
        currentColorIndex = 3;
    }
};

TEST_F(YarnFields, TheCountFieldShowsTheChosenUnitTimesThePlies) {
    static int finalCount = 0;
    // The field reads the flag through this link: 0 multiplies by the plies, 1 shows the count of
    // the yarn as it stands.
    colourLinks.finalYarnCount = &finalCount;
    struct Case {
        int unit, plies, final_;
        double shown;
    } cases[] = {
        {2, 2, 0, 60},       // NeC: 30 per ply, 2 plies
        {2, 2, 1, 30},       // the final count alone
        {2, 1, 0, 30},
        {1, 3, 0, 152.4},    // Nm x plies
        {0, 2, 0, 19.685 / 2},  // tex: a direct unit divides
        {10, 4, 0, 197.0 / 4},  // 196.85 dtex snaps to the whole number
    };
    // The rows run on one record whose count is never set again, so choosing a unit must leave the
    // stored 50.8 alone. In the last row 1000 / 50.8 * 10 gives 196.85, shown as 197 / 4 = 49.25;
    // without the snap it would be 49.2125, outside the tolerance.
    for (const Case &c : cases) {
        yarnTable[3].plies = uint8_t(c.plies);
        finalCount = c.final_;
        chooseCountUnit(c.unit);
        EXPECT_EQ(currentCountUnit, c.unit);
        EXPECT_EQ(yarnTable[3].countUnit, c.unit);
        EXPECT_NEAR(countFieldValue(yarnTable[3]), c.shown, 0.001) << c.unit << " " << c.plies;
    }
    // Another yarn keeps its unit.
    EXPECT_EQ(yarnTable[4].countUnit, 1);
    colourLinks.finalYarnCount = nullptr;
}

TEST_F(YarnFields, TheBackgroundColourGivesTheUnitToEveryYarn) {
    currentColorKind = kBackgroundColor;
    chooseCountUnit(7);
    for (int i = 0; i <= 50; ++i) EXPECT_EQ(yarnTable[i].countUnit, 7) << i;
    // Entry 50 is the last one the background reaches; 51 keeps the unit from SetUp.
    EXPECT_EQ(yarnTable[51].countUnit, 1);
    // A palette colour changes the unit shown only.
    currentColorKind = kPaletteColor;
    chooseCountUnit(3);
    EXPECT_EQ(currentCountUnit, 3);
    EXPECT_EQ(yarnTable[0].countUnit, 7);
    chooseCountUnit(12);  // no such unit
    EXPECT_EQ(currentCountUnit, 3);
}

// Each row gives a model and the colour steps before and after it. The seven digits follow the
// order of the flags in the loop below, so "0011011" means melange, randomize, steps and
// correlation are shown.
TEST_F(YarnFields, ModelsSetTheirStepsAndShowTheirFields) {
    struct Case {
        int model, stepsBefore, stepsAfter;
        const char *shown;  // effect, mouline, melange, randomize, stretch, steps, correlation
        int quantities, metallic;
    } cases[] = {
        {0, 4, 1, "0000000", 0, 1},
        {1, 1, 2, "0001011", 2, 2},
        {1, 3, 3, "0011011", 3, 3},
        {2, 1, 2, "0001011", 2, 2},  // a one-colour yarn becomes two-colour
        {2, 4, 4, "0101011", 4, 4},
        {3, 1, 2, "1001010", 2, 2},
        {4, 1, 1, "0001110", 0, 1},
        {4, 3, 3, "0001110", 3, 3},
        {5, 2, 6, "0001110", 0, 0},
    };
    for (const Case &c : cases) {
        YarnRecord y{};
        y.colorSteps = uint8_t(c.stepsBefore);
        // Starts off step 0, so that the reset made by model 0 can be seen.
        y.currentStep = 1;
        y.fibreCount = 1;
        applyYarnModel(y, c.model);
        EXPECT_EQ(y.model, c.model);
        EXPECT_EQ(y.colorSteps, c.stepsAfter) << c.model;
        if (c.model == 0) {
            EXPECT_EQ(y.currentStep, 0);
        }
        const YarnModelFields f = yarnModelFields(y);
        std::string shown;
        for (bool b : {f.effectLength, f.mouline, f.melange, f.randomize, f.stretch, f.stepsSensitive, f.correlation})
            shown += b ? '1' : '0';
        EXPECT_EQ(shown, c.shown) << "model " << c.model << " steps " << c.stepsBefore;
        EXPECT_EQ(f.quantities, c.quantities) << c.model;
        EXPECT_EQ(f.metallic, c.metallic) << c.model;
    }
    YarnRecord y{};
    y.model = 1;
    // A model number out of range leaves the record as it was.
    applyYarnModel(y, 6);
    EXPECT_EQ(y.model, 1);
    // Fibres: percentages only with two or more.
    for (auto [count, percents, drops] : {std::tuple{1, 0, 1}, {2, 2, 2}, {5, 5, 5}, {0, 0, 1}, {9, 5, 5}}) {
        // The fibre count is held to 1 to 5 for the drop-downs: 0 still gives one, 9 gives five.
        y.fibreCount = uint8_t(count);
        EXPECT_EQ(yarnModelFields(y).percents, percents) << count;
        EXPECT_EQ(yarnModelFields(y).fibres, drops) << count;
    }
}

TEST(YarnFibres, TheCodeIsTheTextUpToTheFirstBlank) {
    EXPECT_EQ(fibreCodeOfText("  CO Cotton"), "CO");
    EXPECT_EQ(fibreCodeOfText("WO"), "WO");
    EXPECT_EQ(fibreCodeOfText("   "), "");
    EXPECT_EQ(fibreCodeOfText(""), "");
    EXPECT_EQ(fibreCodeOfText(nullptr), "");
}

// Five fibres split 3 and 2, the first pair taking the odd one. Columns 0 and 2 hold codes, 1 and
// 3 the names beside them; false sorts by code, true by name.
TEST(YarnFibres, TheHelpListSplitsIntoTwoColumnPairs) {
    CodeName items[] = {{strdup("WO"), strdup("Wool")}, {strdup("CO"), strdup("Cotton")},
                        {strdup("PA"), strdup("Acrylic")}, {strdup("LI"), strdup("Linen")},
                        {strdup("SE"), strdup("Silk")}};
    const CodeNameList saved = fibreCodes;
    // The global list now points into this function's own array, so it must be restored before the
    // test returns.
    fibreCodes = {items, 5};
    std::string c[4];
    fibreHelpColumns(false, c);
    EXPECT_EQ(c[0], "CO \nLI \nPA \n");
    EXPECT_EQ(c[1], "Cotton\nLinen\nAcrylic\n");
    EXPECT_EQ(c[2], "SE \nWO \n");
    EXPECT_EQ(c[3], "Silk\nWool\n");
    // The same strings are passed again: the old text has to be replaced, not added to.
    fibreHelpColumns(true, c);
    EXPECT_EQ(c[0], "PA \nCO \nLI \n");
    EXPECT_EQ(c[3], "Silk\nWool\n");
    fibreCodes = saved;
    for (CodeName &i : items) free(i.code), free(i.name);
}

// The limit is tested before the step, not after: 39.5 still goes up to 40.5 and 2.5 down to 1.5,
// while 40 and 2 stay. Actions 2 and 3 divide the yarns between entries 24 and 25.
TEST_F(YarnFields, SizeButtonsStepWithinTheirLimits) {
    struct Case {
        int action;
        float before, after;
        int colour;  // the yarn looked at
    } cases[] = {
        {0, 39.5f, 40.5f, 3}, {0, 40, 40, 3},  {1, 2.5f, 1.5f, 3},  {1, 2, 2, 3},
        {2, 39, 40, 24},      {2, 39, 39, 25}, {3, 39, 40, 25},     {3, 39, 39, 24},
        {4, 1, 2, 49},        {5, 3, 2, 0},    {6, 3, 2, 49},       {7, 3, 2, 10},
    };
    for (const Case &c : cases) {
        // Every record gets the same start, so a yarn outside the action's range shows up as
        // unchanged.
        for (YarnRecord &y : yarnTable) y.diameterFactor = c.before;
        stepYarnSize(c.action);
        EXPECT_EQ(yarnTable[c.colour].diameterFactor, c.after) << c.action << " " << c.before;
        EXPECT_EQ(yarnTable[50].diameterFactor, c.before);
    }
    // The current yarn's buttons only act on a thread colour.
    currentColorKind = kPaletteColor;
    yarnTable[3].diameterFactor = 10;
    EXPECT_FALSE(stepYarnSize(0));
    EXPECT_EQ(yarnTable[3].diameterFactor, 10);
}

}  // namespace
