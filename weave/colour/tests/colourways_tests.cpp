// Colourways beyond loading and saving: copies and exchanges of whole
// colourways and of one row, the search by name, deleting, the table's rows
// and headers; the title templates; lengths in the five units.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "colour/colour_tables.h"
#include "colour/colourways.h"
#include "colour/length_units.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "shell/setupkeys.h"
#include "simulation/simulation_state.h"

namespace {

ColorEntry &colourOf(int way, int step, int k) { return variantTable[size_t(way)]->colors[step * kVariantYarns + k]; }
void setRgb(ColorEntry &e, int r, int g, int b) { e.screenR = uint8_t(r), e.screenG = uint8_t(g), e.screenB = uint8_t(b); }
std::string rgb(const ColorEntry &e) {
    return std::to_string(e.screenR) + "," + std::to_string(e.screenG) + "," + std::to_string(e.screenB);
}

// Three colourways over warp A (two steps) and weft colours b and c in use;
// colourway i has colour (10i + k, 1, 2) at step 0 of colour k, its own name,
// note, weft range and yarn codes.
struct Ways {
    PatternRecord warp = patternRecords[0], weft = patternRecords[1];
    FabricColourways saved = fabricColourways;
    Ways(int count = 3, int type = 1) {
        if (!ThreadColorTable) ThreadColorTable = newColorEntries(kThreadColorSlots);
        patternRecords[0] = PatternRecord();
        patternRecords[1] = PatternRecord();
        patternRecords[0].colorThreadCounts[0] = 4;  // A
        patternRecords[1].colorThreadCounts[1] = 4;  // b
        patternRecords[1].colorThreadCounts[2] = 2;  // c
        variantTable.clear();
        fabricColourways = FabricColourways();
        fabricColourways.count = count;
        fabricColourways.type = type;
        rebuildVariantTable();
        for (int i = 0; i < count; ++i) {
            VariantRecord &r = *variantTable[size_t(i)];
            r.name = "way " + std::to_string(i);
            r.note = i == 1 ? "Blue NAVY" : "";
            r.firstWeft = 1 + i;
            r.weftCount = 100 * i;
            r.selected = i == 2;
            r.yarns[0].colorSteps = 2;
            for (int k : {0, 26, 27, 28, 49}) {
                setRgb(colourOf(i, 0, k), 10 * i + k, 1, 2);
                setRgb(colourOf(i, 1, k), 10 * i + k, 9, 9);
                free(r.yarns[k].code);
                r.yarns[k].code = strdup(("Y" + std::to_string(i) + "-" + std::to_string(k)).c_str());
            }
        }
    }
    ~Ways() {
        patternRecords[0] = warp, patternRecords[1] = weft;
        variantTable.clear();
        fabricColourways = saved;
    }
};

std::string yarnCode(int way, int k) {
    const char *c = variantTable[size_t(way)]->yarns[k].code;
    return c ? c : "";
}

}  // namespace

TEST(ColourwayRows, FollowTheTypeAndLeaveOutTheEmptyWeft) {
    Ways w;
    patternRecords[1].colorThreadCounts[24] = 3;  // y, the empty weft, in use
    const struct {
        int type;
        std::vector<int> rows;
    } cases[] = {{0, {0}}, {1, {26, 27}}, {2, {0, 26, 27}}, {3, {0}}};
    for (const auto &c : cases) {
        fabricColourways.type = c.type;
        EXPECT_EQ(variantRowColours(), c.rows) << "type " << c.type;
    }
}

TEST(ColourwayCopies, WholeColourwaysAndOneRowWithAndWithoutColoursAndYarns) {
    // Type 1: rows b (1) and c (2).
    const struct {
        const char *what;
        int fromRow, toRow, colours, yarns;
        const char *c0, *b0, *yarnC, *name;  // colourway 0 afterwards: c step 0, b step 0, c's yarn, name
    } cases[] = {
        {"whole, colours and yarns", 0, 0, 1, 1, "47,1,2", "46,1,2", "Y2-27", "way 2"},
        {"whole, colours only", 0, 0, 1, 0, "47,1,2", "46,1,2", "Y0-27", "way 0"},
        {"whole, yarns only", 0, 0, 0, 1, "27,1,2", "26,1,2", "Y2-27", "way 2"},
        {"row c onto row b", 2, 1, 1, 1, "27,1,2", "47,1,2", "Y0-27", "way 0"},
        {"whole onto a row: nothing", 0, 1, 1, 1, "27,1,2", "26,1,2", "Y0-27", "way 0"},
        {"a row onto no row: nothing", 1, 0, 1, 1, "27,1,2", "26,1,2", "Y0-27", "way 0"},
    };
    for (const auto &c : cases) {
        Ways w;
        simulationRedrawFlag = 0;
        copyVariant(variantTable[2].get(), c.fromRow, variantTable[0].get(), c.toRow, c.colours, c.yarns);
        EXPECT_EQ(rgb(colourOf(0, 0, 27)), c.c0) << c.what;
        EXPECT_EQ(rgb(colourOf(0, 0, 26)), c.b0) << c.what;
        EXPECT_EQ(c.fromRow == 2 ? yarnCode(0, 26) : yarnCode(0, 27), c.fromRow == 2 ? "Y2-27" : c.yarnC) << c.what;
        EXPECT_EQ(variantTable[0]->name, c.name) << c.what;
        // The empty weft and colours not in use never move; the source stays.
        EXPECT_EQ(rgb(colourOf(0, 0, 49)), "49,1,2") << c.what;
        EXPECT_EQ(rgb(colourOf(0, 0, 28)), "28,1,2") << c.what;
        EXPECT_EQ(rgb(colourOf(2, 0, 27)), "47,1,2") << c.what;
        const bool acted = (c.fromRow == 0) == (c.toRow == 0);
        EXPECT_EQ(simulationRedrawFlag, acted ? 1 : 0) << c.what;
    }
    // With yarns, the texts, the weft range and the mark come along.
    Ways w;
    copyVariant(variantTable[2].get(), 0, variantTable[0].get(), 0, 1, 1);
    EXPECT_EQ(variantTable[0]->firstWeft, 3);
    EXPECT_EQ(variantTable[0]->weftCount, 200);
    EXPECT_EQ(variantTable[0]->selected, 1);
    // A record onto itself does nothing.
    simulationRedrawFlag = 0;
    copyVariant(variantTable[1].get(), 0, variantTable[1].get(), 0, 1, 1);
    EXPECT_EQ(simulationRedrawFlag, 0);
}

TEST(ColourwayCopies, SwapsExchangeBothSides) {
    {
        Ways w;
        swapVariants(variantTable[0].get(), 0, variantTable[1].get(), 0, 1, 1);
        EXPECT_EQ(rgb(colourOf(0, 0, 27)), "37,1,2");
        EXPECT_EQ(rgb(colourOf(1, 0, 27)), "27,1,2");
        EXPECT_EQ(yarnCode(0, 26), "Y1-26");
        EXPECT_EQ(variantTable[0]->note, "Blue NAVY");
        EXPECT_EQ(variantTable[1]->name, "way 0");
        EXPECT_EQ(variantTable[0]->weftCount, 100);
        EXPECT_EQ(rgb(colourOf(0, 0, 49)), "49,1,2");
    }
    {
        // One row, colours only: row b of colourway 0 with row c of colourway 1.
        Ways w;
        swapVariants(variantTable[0].get(), 1, variantTable[1].get(), 2, 1, 0);
        EXPECT_EQ(rgb(colourOf(0, 0, 26)), "37,1,2");
        EXPECT_EQ(rgb(colourOf(1, 0, 27)), "26,1,2");
        EXPECT_EQ(yarnCode(0, 26), "Y0-26");
        EXPECT_EQ(variantTable[0]->name, "way 0");
    }
    {
        // Inside one colourway: steps and yarns of two colours.
        Ways w(1);
        swapVariantColors(variantTable[0].get(), 0, 27);
        EXPECT_EQ(rgb(colourOf(0, 1, 27)), "0,9,9");
        EXPECT_EQ(rgb(colourOf(0, 0, 0)), "27,1,2");
        EXPECT_EQ(variantTable[0]->yarns[27].colorSteps, 2);
        swapVariantColors(variantTable[0].get(), 26, 26);
        EXPECT_EQ(rgb(colourOf(0, 0, 26)), "26,1,2");
    }
}

TEST(ColourwayTable, GrowsFromTheLastAndShrinksBelowTheCurrent) {
    Ways w(2);
    fabricColourways.count = 4;
    rebuildVariantTable();
    ASSERT_EQ(variantTable.size(), 4u);
    for (int i : {2, 3}) {
        EXPECT_EQ(variantTable[size_t(i)]->name, "way 1");
        EXPECT_EQ(variantTable[size_t(i)]->note, "Blue NAVY");
        EXPECT_EQ(variantTable[size_t(i)]->weftCount, 100);
        EXPECT_EQ(rgb(colourOf(i, 1, 0)), "10,9,9");
        EXPECT_EQ(yarnCode(i, 27), "Y1-27");
        EXPECT_EQ(variantTable[size_t(i)]->selected, 0);
        // d (28) and the empty weft take no part: they stay as reset.
        EXPECT_NE(rgb(colourOf(i, 0, 28)), "38,1,2");
        EXPECT_EQ(yarnCode(i, 28), "");
        EXPECT_EQ(yarnCode(i, 49), "");
    }
    fabricColourways.current = 3;
    fabricColourways.count = 2;
    rebuildVariantTable();
    EXPECT_EQ(variantTable.size(), 2u);
    EXPECT_EQ(currentVariant(), 1);
}

TEST(ColourwayTable, DeletingMovesTheLaterOnesDown) {
    Ways w;
    fabricColourways.current = 1;
    ASSERT_TRUE(deleteCurrentVariant());
    ASSERT_EQ(variantTable.size(), 2u);
    EXPECT_EQ(fabricColourways.count, 2);
    EXPECT_EQ(variantTable[1]->name, "way 2");
    EXPECT_EQ(rgb(colourOf(1, 0, 27)), "47,1,2");
    EXPECT_EQ(variantTable[0]->name, "way 0");
    // The last one: the current index follows the table.
    fabricColourways.current = 1;
    ASSERT_TRUE(deleteCurrentVariant());
    EXPECT_EQ(currentVariant(), 0);
    EXPECT_FALSE(deleteCurrentVariant());  // one colourway stays
    EXPECT_EQ(variantTable.size(), 1u);
}

TEST(ColourwayTable, FindsByNameOrNoteInBothDirectionsWithWrapAround) {
    Ways w(4);
    variantTable[3]->name = "navy stripe";
    const struct {
        int current, direction;
        const char *text;
        int found;
    } cases[] = {
        {0, 1, "navy", 1},      // note "Blue NAVY", any case
        {1, 1, "navy", 3},      // after the current one
        {3, 1, "navy", 1},      // wraps round past the last
        {0, 0, "navy", 3},      // backwards from 0 starts at the last
        {3, 0, "NAVY", 1},
        {0, 0, "way", 2},      // the last one ("navy stripe") does not match
        {2, 1, "way 2", 2},     // only the current matches: found last
        {0, 1, "tartan", -1},   // a miss
        {0, 1, "", -1},         // an empty text
    };
    for (const auto &c : cases) {
        fabricColourways.current = c.current;
        EXPECT_EQ(findVariant(c.text, c.direction), c.found) << c.text << " from " << c.current;
    }
    Ways one(1);
    EXPECT_EQ(findVariant("way", 1), -1);  // a single colourway: nothing to search
}

TEST(ColourwayTable, HeaderTexts) {
    Ways w;
    variantTable[1]->name = std::string(95, 'n');
    variantTable[0]->name = std::string(89, 'm');
    EXPECT_EQ(variantHeaderText(0), " 1: " + std::string(89, 'm'));
    EXPECT_EQ(variantHeaderText(1), " 2");   // a name of 95 characters is not shown
    EXPECT_EQ(variantHeaderText(2), " 3*: way 2");
    fabricColourways.numberingFlag = 1;
    EXPECT_EQ(variantHeaderText(1), " 1");
    EXPECT_EQ(variantHeaderText(3), "");
}

TEST(ColourwaySwitch, KeepStoresTheWindowFieldsIntoTheColourwayLeft) {
    Ways w;
    static bool open = true;
    static int stored = -1, shown = -1;
    variantWindowHooks.windowOpen = [] { return open; };
    variantWindowHooks.storeFields = [](VariantRecord *r) { stored = r->firstWeft - 1; };
    variantWindowHooks.showFields = [](VariantRecord *r) { shown = r->firstWeft - 1; };
    const struct {
        bool open;
        int keep, to, stored, shown;
    } cases[] = {{true, 1, 2, 0, 2}, {true, 0, 1, -1, 1}, {false, 1, 1, -1, 1}, {true, 1, 7, -1, -1}};
    for (const auto &c : cases) {
        fabricColourways.current = 0;
        open = c.open, stored = -1, shown = -1;
        switchVariant(c.to, c.keep);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(currentVariant(), c.to < 3 ? c.to : 0);
    }
    variantWindowHooks = VariantWindowHooks();
}

TEST(TitleTemplates, NumberFields) {
    const struct {
        const char *text;
        int n, m;
        const char *result;
    } cases[] = {
        {"Plain title", 3, 4, "Plain title"},
        {"Fabric $N001", 4, 0, "Fabric 005"},
        {"A $N b", 7, 0, "A  b"},          // before a blank: removed, blank kept
        {"A $Nabc", 7, 0, "A abc"},        // before letters: removed, letters kept
        {"x$N", 7, 0, "x"},                // at the end
        {"$N05", 0, 0, "05"},
        {"$N05", 100, 0, "10"},            // the first two characters of 105
        {"$N1-$M01", 2, 5, "3-06"},
        {"$M9 $N9", 1, 1, "1 1"},          // 10 cut to its first digit
        {"$N1 $N1", 1, 0, "2 $N1"},        // only the first
        {"", 1, 1, ""},
        // Wide fields add exactly, past the range of an int.
        {"$N2147483647", 1, 0, "2147483648"},
        {"$N99999999999 x", 1, 0, "10000000000 x"},           // 100000000000 cut to 11
        {"$N0000000000000000000000000000001", 41, 0, "0000000000000000000000000000042"},
        {"$N9999999999999999999999999", 1, 0, "1000000000000000000000000"},
    };
    for (const auto &c : cases) {
        char buffer[kTitleBufferSize];
        std::snprintf(buffer, sizeof buffer, "%s", c.text);
        expandNumberTemplate(buffer, c.n, c.m);
        EXPECT_STREQ(buffer, c.result) << c.text;
    }
    expandNumberTemplate(nullptr, 1, 1);
}

TEST(TitleTemplates, NameFieldsAndTheirLengthRules) {
    setSetupPath(SK_PATH_FABRIC, "/designs/autumn/check.fab");
    hideExtensions = 1;
    const std::string f20(20, 'f'), y20(20, 'y');
    const struct {
        std::string text;
        const char *f, *y;
        std::string result;
    } cases[] = {
        {"No codes", "F", " ab", "No codes"},
        {"$F / $G /$Y", "Tweed", " ab", "Tweed / check / ab"},
        {"$F $F", "Tweed", nullptr, "Tweed $F"},   // a second "$F" stays
        {"$Y$G", "x", nullptr, "$Ycheck"},          // no y: "$Y" stays
        // 2990 bytes: f of 20 does not fit, the 5-byte name does, then y.
        {std::string(2984, 'a') + "$F$G$Y", f20.c_str(), " ab",
         std::string(2984, 'a') + "$Fcheck ab"},
        // y is cut at the buffer's end.
        {std::string(2990, 'a') + "$Y", "", y20.c_str(),
         std::string(2990, 'a') + std::string(9, 'y')},
    };
    for (const auto &c : cases) {
        char buffer[kTitleBufferSize];
        std::snprintf(buffer, sizeof buffer, "%s", c.text.c_str());
        expandTitleCodes(buffer, c.f, c.y);
        EXPECT_EQ(std::string(buffer), c.result) << c.text.substr(0, 20);
        EXPECT_LT(std::strlen(buffer), size_t(kTitleBufferSize));
    }
    hideExtensions = 0;
    char buffer[kTitleBufferSize] = "$G";
    expandTitleCodes(buffer, nullptr, nullptr);
    EXPECT_STREQ(buffer, "check.fab");
    expandTitleCodes(nullptr, "f", "y");
}

TEST(Lengths, InEveryUnitWithDensityAndRepeat) {
    const float density = fabricProperties.weftDensity;
    const int repeat = weftRepeat;
    const struct {
        float density;
        int repeat, wefts, unit;
        double length;
    } cases[] = {
        {0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 2, 0}, {0, 0, 0, 3, 0}, {0, 0, 0, 4, 0},
        {300, 0, 60, 1, 2.0}, {300, 0, 60, 0, 0.7874}, {300, 0, 60, 2, 0.02}, {300, 0, 60, 3, 60},
        {300, 24, 48, 4, 2.0},
        {0, 0, 60, 1, 0}, {0, 0, 60, 2, 0}, {300, 0, 48, 4, 0},  // no density or repeat: 0, not inf
        {300, 0, 60, 9, 0},
    };
    for (const auto &c : cases) {
        fabricProperties.weftDensity = c.density;
        weftRepeat = c.repeat;
        EXPECT_NEAR(countToLength(c.wefts, c.unit), c.length, 1e-4) << c.wefts << " in unit " << c.unit;
        EXPECT_TRUE(lengthIsDefined(c.wefts, c.unit, c.repeat) || c.length == 0);
    }
    fabricProperties.weftDensity = 300;
    weftRepeat = 24;
    EXPECT_EQ(threadsForLength(2.9, 3), 2);  // truncated
    EXPECT_EQ(threadsForLength(2.0, 1), 60);
    EXPECT_EQ(threadsForLength(2.0, 4), 48);
    EXPECT_STREQ(formatLength(60, 1), "2 cm");
    fabricProperties.weftDensity = 0;
    EXPECT_STREQ(formatLength(60, 1), "0 cm");
    EXPECT_FALSE(lengthIsDefined(60, 1, 0));
    EXPECT_EQ(lengthUnitDecimals(2), 3);
    EXPECT_EQ(lengthUnitDecimals(4), 3);
    EXPECT_EQ(lengthUnitDecimals(1), 1);
    // A length field read back as it was shown keeps the stored count: 62
    // picks at 35 per cm show as "1.8", which typed would be 63.
    fabricProperties.weftDensity = 350;
    const struct {
        const char *text;
        int stored, unit, wefts;
    } fields[] = {{"1.8", 62, 1, 62}, {"1.9", 62, 1, 66}, {"2.0", 62, 1, 70}, {"0.7", 62, 0, 62},
                  {"0.018", 62, 2, 62}, {"2.583", 62, 4, 62}, {"2", 62, 4, 48}, {"62.0", 62, 3, 62}};
    for (const auto &f : fields) {
        EXPECT_EQ(lengthFieldWefts(f.text, f.stored, f.unit), f.wefts) << f.text << " unit " << f.unit;
        EXPECT_EQ(lengthFieldWefts(lengthFieldText(f.stored, f.unit), f.stored, f.unit), f.stored);
    }
    fabricProperties.weftDensity = density;
    weftRepeat = repeat;
}
