// Colourways: loading into and saving from the fabric's thread colours and
// yarns, the colours that take part, variant type 3.
#include <gtest/gtest.h>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"

namespace {

ColorEntry &fabricColour(int step, int k) { return ThreadColorTable[threadColorSlot(0, step, 0, k)]; }
ColorEntry &variantColour(VariantRecord &r, int step, int k) { return r.colors[step * kVariantYarns + k]; }

void setRgb(ColorEntry &e, int v) { e.screenR = e.screenG = e.screenB = uint8_t(v); }

struct Fixture {
    PatternRecord warp = patternRecords[0], weft = patternRecords[1];
    FabricColourways ways = fabricColourways;
    Fixture() {
        if (!ThreadColorTable) ThreadColorTable = newColorEntries(kThreadColorSlots);
        patternRecords[0] = PatternRecord();
        patternRecords[1] = PatternRecord();
        patternRecords[0].colorThreadCounts[0] = 5;   // A in use
        patternRecords[1].colorThreadCounts[2] = 5;   // c in use
        patternRecords[1].colorThreadCounts[24] = 5;  // y, the empty weft
        variantTable.clear();
        fabricColourways = FabricColourways();
        fabricColourways.count = 2;
        rebuildVariantTable();
        for (int k = 0; k < 50; ++k)
            for (int s = 0; s < 6; ++s) setRgb(fabricColour(s, k), 10);
    }
    ~Fixture() {
        patternRecords[0] = warp, patternRecords[1] = weft;
        variantTable.clear();
        fabricColourways = ways;
    }
};

}  // namespace

TEST(Colourways, LoadAndSaveCopyTheColoursThatTakePart) {
    Fixture f;
    EXPECT_TRUE(variantColourTakesPart(0));
    EXPECT_FALSE(variantColourTakesPart(1));   // B not in use
    EXPECT_TRUE(variantColourTakesPart(27));   // c
    EXPECT_FALSE(variantColourTakesPart(49));  // the empty weft never
    // Colourway 1 has its own A (two steps), c, B and y.
    fabricColourways.current = 1;
    VariantRecord &v = *variantTable[1];
    v.yarns[0].colorSteps = 2;
    setRgb(variantColour(v, 0, 0), 100);
    setRgb(variantColour(v, 1, 0), 101);
    setRgb(variantColour(v, 0, 27), 127);
    setRgb(variantColour(v, 0, 1), 200);
    setRgb(variantColour(v, 0, 49), 249);
    setRgb(variantColour(*variantTable[0], 1, 0), 33);
    loadColorsFromVariant();
    EXPECT_EQ(fabricColour(0, 0).screenR, 100);
    EXPECT_EQ(fabricColour(1, 0).screenR, 101);
    EXPECT_EQ(yarnOfColour(0).colorSteps, 2);
    EXPECT_EQ(fabricColour(0, 27).screenR, 127);
    EXPECT_EQ(fabricColour(0, 1).screenR, 10);   // B does not take part
    EXPECT_EQ(fabricColour(0, 49).screenR, 10);  // nor y
    // Saving is the reverse copy; loading it again gives the same fabric.
    setRgb(fabricColour(1, 0), 55);
    setRgb(fabricColour(0, 1), 66);
    saveColorsToVariant();
    EXPECT_EQ(variantColour(v, 1, 0).screenR, 55);
    EXPECT_EQ(variantColour(v, 0, 1).screenR, 200);
    setRgb(fabricColour(1, 0), 1);
    loadColorsFromVariant();
    EXPECT_EQ(fabricColour(1, 0).screenR, 55);
    // Colourway 0 was not touched.
    EXPECT_EQ(variantColour(*variantTable[0], 1, 0).screenR, 33);
    // An index outside the table does nothing.
    fabricColourways.current = 7;
    saveColorsToVariant();
    loadColorsFromVariant();
    EXPECT_EQ(fabricColour(1, 0).screenR, 55);
    yarnOfColour(0).colorSteps = 1;
}

TEST(Colourways, TypeThreeGivesTheWeftTheWarpColours) {
    Fixture f;
    fabricColourways.type = 3;
    fabricColourways.current = 0;
    VariantRecord &v = *variantTable[0];
    setRgb(variantColour(v, 0, 0), 90);
    loadColorsFromVariant();
    // a (25) is not used by the weft pattern, yet the colourway's a is A.
    EXPECT_EQ(variantColour(v, 0, 25).screenR, 90);
    EXPECT_EQ(fabricColour(0, 0).screenR, 90);
    EXPECT_EQ(fabricColour(0, 25).screenR, 10);
}

// The reader of old technical files gives every colourway the fabric's warp
// colours in use: each step of the yarn, the colours not in use left alone.
TEST(Colourways, WarpColoursIntoEveryColourwayTakeAllSteps) {
    Fixture f;
    yarnOfColour(0).colorSteps = 3;
    setRgb(fabricColour(0, 0), 70);
    setRgb(fabricColour(2, 0), 72);
    setRgb(fabricColour(0, 1), 88);   // B not in use
    setRgb(fabricColour(0, 27), 99);  // c: a weft colour
    copyWarpColorsToAllVariants();
    for (auto &v : variantTable) {
        EXPECT_EQ(v->yarns[0].colorSteps, 3);
        EXPECT_EQ(variantColour(*v, 0, 0).screenR, 70);
        EXPECT_EQ(variantColour(*v, 2, 0).screenR, 72);
        EXPECT_NE(variantColour(*v, 0, 1).screenR, 88);
        EXPECT_NE(variantColour(*v, 0, 27).screenR, 99);
    }
    yarnOfColour(0).colorSteps = 1;
}
