// Colour entries and the thread-colour table.
#include <gtest/gtest.h>

#include "colour/colour_links.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "qbase/random.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Builds an unmeasured entry without names: value-initialisation leaves L*a*b* at zero, the
// strings null and the print side linked. Channels are cut to eight bits.
ColorEntry rgbEntry(int r, int g, int b) {
    ColorEntry e{};
    e.screenR = e.printR = uint8_t(r);
    e.screenG = e.printG = uint8_t(g);
    e.screenB = e.printB = uint8_t(b);
    e.screenError = e.printError = kNotMatched;
    return e;
}

// Restores the global display depth in its destructor, so it is put back on whatever path the test
// leaves.
struct DepthGuard {
    int saved = colorDisplayDepth;
    ~DepthGuard() { colorDisplayDepth = saved; }
};

}  // namespace

TEST(ColourEntries, NewEntriesAreRandomUnmeasuredAndSeeded) {
    // Seeding twice with the same number must give two identical arrays, which ties the random
    // colours to qbase's generator.
    qbase::seedRandom(7);
    ColorEntry *a = newColorEntries(50);
    qbase::seedRandom(7);
    ColorEntry *b = newColorEntries(50);
    ASSERT_TRUE(a && b);
    // The comparisons below would also hold for an all-black table; this flag rules that out.
    bool someColour = false;
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(colorEntriesEqual(&a[i], &b[i]));
        EXPECT_EQ(a[i].screenR, a[i].printR);
        EXPECT_EQ(a[i].screenB, a[i].printB);
        EXPECT_EQ(a[i].screenError, kNotMatched);
        EXPECT_EQ(a[i].printError, kNotMatched);
        EXPECT_FALSE(isMeasured(a[i]));
        EXPECT_EQ(a[i].name, nullptr);
        someColour |= a[i].screenR != 0 || a[i].screenG != 0;
    }
    EXPECT_TRUE(someColour);
    freeColorEntries(a, 50);
    freeColorEntries(b, 50);
}

TEST(ColourEntries, PixelsByDepth) {
    DepthGuard guard;
    // Depth 24 packs eight bits per channel. Depth 16 keeps the top 5, 6 and 5 bits: (8, 4, 8)
    // becomes 1, 1, 1, or 0x0800 + 0x0020 + 0x0001 = 0x0821, while (7, 3, 7) loses all its bits.
    // Depths 8 and 32 give 0.
    struct Case {
        int depth, r, g, b;
        uint32_t pixel;
    } cases[] = {
        {24, 255, 255, 255, 0xFFFFFF}, {24, 0x12, 0x34, 0x56, 0x123456}, {16, 255, 255, 255, 0xFFFF},
        {16, 8, 4, 8, 0x0821},         {16, 7, 3, 7, 0},                 {8, 255, 255, 255, 0},
        {32, 1, 2, 3, 0},
    };
    for (const Case &c : cases) {
        colorDisplayDepth = c.depth;
        ColorEntry e = rgbEntry(c.r, c.g, c.b);
        setColorPixel(&e);
        EXPECT_EQ(e.pixel, c.pixel) << c.depth << " " << c.r;
    }
    // The print triple when print colours are shown.
    colorDisplayDepth = 24;
    ColorEntry e = rgbEntry(1, 2, 3);
    // Only red differs between the two triples, so the leading 09 in the pixel shows which side
    // was used.
    e.printR = 9;
    showPrintColors = 1;
    setColorPixel(&e);
    EXPECT_EQ(e.pixel, 0x090203u);
    // The flag is global and later tests expect the screen side, so it goes back to 0.
    showPrintColors = 0;
    setColorPixel(nullptr);
}

TEST(ColourEntries, CopySwapAndEquality) {
    ColorEntry named = rgbEntry(1, 2, 3), plain = rgbEntry(4, 5, 6);
    // Names must come from the heap, because copying over an entry releases the strings it held.
    named.name = strdup("navy");
    named.code = strdup("N-1");
    // Copying an entry without a name over a named one leaves no name.
    copyColorEntry(&plain, &named);
    EXPECT_EQ(named.name, nullptr);
    EXPECT_EQ(named.code, nullptr);
    EXPECT_EQ(named.screenR, 4);
    // Copying onto itself changes nothing and frees nothing.
    plain.name = strdup("red");
    copyColorEntry(&plain, &plain);
    ASSERT_NE(plain.name, nullptr);
    EXPECT_STREQ(plain.name, "red");
    ColorEntry before{};
    // The copy gets a name string of its own; that is why before.name and the original, which the
    // swap moves to other, are both freed at the end.
    copyColorEntry(&plain, &before);
    swapColorEntries(&plain, &plain);
    EXPECT_TRUE(colorEntriesEqual(&plain, &before));
    // A swap exchanges names, triples and L*a*b*.
    ColorEntry other = rgbEntry(9, 9, 9);
    other.L = 5000;
    swapColorEntries(&plain, &other);
    EXPECT_EQ(other.screenR, 4);
    EXPECT_STREQ(other.name, "red");
    EXPECT_EQ(plain.name, nullptr);
    EXPECT_EQ(plain.L, 5000);
    // A null on either side has to be accepted and leave the other entry usable.
    copyColorEntry(nullptr, &plain);
    copyColorEntry(&plain, nullptr);

    // Unmeasured entries compare by name, link flag and screen triple; the print triple counts
    // only when the sides are separate. Measured entries ignore the triples. Captureless lambdas
    // convert to the plain function pointer, so each case can carry its own change.
    struct Case {
        const char *what;
        void (*change)(ColorEntry &);
        bool equal;
    } cases[] = {
        {"same", [](ColorEntry &) {}, true},
        {"name", [](ColorEntry &e) { e.name = strdup("x"); }, false},
        {"screen triple", [](ColorEntry &e) { e.screenG = 99; }, false},
        {"print triple while linked", [](ColorEntry &e) { e.printG = 99; }, true},
        {"link flag", [](ColorEntry &e) { e.separatePrint = 1; }, false},
        {"screen red", [](ColorEntry &e) { e.screenR = 11; }, false},
        {"screen blue", [](ColorEntry &e) { e.screenB = 31; }, false},
        // Both separate: each print channel counts.
        {"separate: same", [](ColorEntry &) {}, true},
        {"separate: print red", [](ColorEntry &e) { e.printR = 11; }, false},
        {"separate: print green", [](ColorEntry &e) { e.printG = 21; }, false},
        {"separate: print blue", [](ColorEntry &e) { e.printB = 31; }, false},
        {"measured: triples ignored",
         [](ColorEntry &e) { e.screenG = 99; }, true},
    };
    for (const Case &c : cases) {
        ColorEntry a = rgbEntry(10, 20, 30), b = rgbEntry(10, 20, 30);
        // The label selects the setup here, so rewording "measured: triples ignored" or the
        // "separate:" prefix silently changes what those cases test.
        if (strcmp(c.what, "measured: triples ignored") == 0) a.L = b.L = 4000;
        if (strncmp(c.what, "separate:", 9) == 0) a.separatePrint = b.separatePrint = 1;
        c.change(b);
        EXPECT_EQ(colorEntriesEqual(&a, &b), c.equal) << c.what;
        // Only b can have been given a string by a change; a's name stays null.
        free(b.name);
    }
    free(plain.name);
    free(other.name);
    free(before.name);
}

TEST(ColourEntries, MarkerAndRGBEntries) {
    struct Case {
        int level, r, g, b;
    } cases[] = {{-1, 255, 64, 255}, {0, 255, 0, 0}, {3, 192, 0, 0}};
    for (const Case &c : cases) {
        setMarkerColor(c.level);
        EXPECT_EQ(markerColor.screenR, c.r);
        EXPECT_EQ(markerColor.printG, c.g);
        EXPECT_EQ(markerColor.screenB, c.b);
    }
    ColorEntry e{};
    // A nonzero L is planted so that the call has something to clear: an entry set from RGB must
    // not go on counting as measured.
    e.L = 100;
    const int rgb[3] = {10, 20, 30};
    setColorEntryFromRGB(rgb, &e);
    EXPECT_FALSE(isMeasured(e));
    EXPECT_EQ(e.printB, 30);
}

TEST(ColourEntries, ShadingUnmeasuredAndMeasured) {
    // Black by +10: Y 0 -> 20, Cr and Cb stay 128.
    ColorEntry black = rgbEntry(0, 0, 0), target{};
    shadeColorEntry(&black, &target, 10, 1);
    EXPECT_EQ(target.screenR, 20);
    EXPECT_EQ(target.screenG, 20);
    EXPECT_EQ(target.printB, 20);
    // White by +10 reaches the top of Y and stays white.
    ColorEntry white = rgbEntry(255, 255, 255);
    shadeColorEntry(&white, &target, 10, 1);
    EXPECT_EQ((std::vector<int>{target.screenR, target.screenG, target.screenB}), (std::vector<int>{255, 255, 255}));
    // Three different channels, screen and print sides apart: each side
    // keeps its own Cr and Cb (Y moves by 20 either way).
    ColorEntry orange = rgbEntry(200, 100, 50);
    // The print triple becomes (50, 100, 200), the screen triple reversed, so using one side's Cr
    // and Cb for the other would show. Print blue ends at 219 instead of 220, so a change in the
    // rounding of the conversion shows up here too.
    orange.printR = 50, orange.printB = 200;
    shadeColorEntry(&orange, &target, 10, 1);
    EXPECT_EQ((std::vector<int>{target.screenR, target.screenG, target.screenB}), (std::vector<int>{220, 120, 70}));
    EXPECT_EQ((std::vector<int>{target.printR, target.printG, target.printB}), (std::vector<int>{70, 120, 219}));
    shadeColorEntry(&orange, &target, -10, 1);
    EXPECT_EQ((std::vector<int>{target.screenR, target.screenG, target.screenB}), (std::vector<int>{180, 80, 30}));
    // Measured: L clamped to 10..100; without a print cube nothing is matched.
    ASSERT_EQ(printProfileCube, nullptr);
    // The amount counts whole L* units while L holds hundredths: 5000 + 5 x 100 = 5500. 9500 +
    // 1000 is held at 10000, and 1500 - 1000 is raised to 1000. The a and b values pass through
    // unchanged.
    struct Case {
        int L, amount, expected;
    } cases[] = {{9500, 10, 10000}, {1500, -10, 1000}, {5000, 5, 5500}};
    for (const Case &c : cases) {
        ColorEntry m{};
        m.L = int16_t(c.L);
        m.a = 300;
        m.b = -200;
        ColorEntry t{};
        shadeColorEntry(&m, &t, c.amount, 1);
        EXPECT_EQ(t.L, c.expected);
        EXPECT_EQ(t.a, 300);
        EXPECT_EQ(t.b, -200);
        EXPECT_EQ(t.printError, kNotMatched);
    }
}

TEST(ColourEntries, ThreadSlotsPixelsByBlanketMode) {
    ThreadColorTable = newColorEntries(kThreadColorSlots);
    ASSERT_NE(ThreadColorTable, nullptr);
    // 0xdead marks a slot as untouched; a slot that still holds it after the update was skipped.
    for (int i = 0; i < kThreadColorSlots; ++i) ThreadColorTable[i].pixel = 0xdead;
    // Two steps for the yarns in general and six for yarn 8 set the limit: step 1 of colour 7 is
    // updated and step 2 is not, but step 5 of colour 8 is.
    for (YarnRecord &y : yarnTable) y.colorSteps = 2;
    yarnTable[8].colorSteps = 6;
    // Record 0 holds the warp, table colours 0..24, and record 1 the weft, 25..49. Entry 4 of the
    // weft is therefore table colour 29.
    patternRecords[0].colorThreadCounts[3] = 5;
    patternRecords[1].blanketActiveColorUsed[4] = 1;
    // The warp/weft boundary: colour 24 is the warp's last, 25 the weft's first.
    patternRecords[0].colorThreadCounts[24] = 5;
    patternRecords[1].colorThreadCounts[0] = 5;
    // In mode 0 the main row is updated even for colour 7, which has no threads, but component
    // rows need a thread count. In mode 1 those rows follow the blanket's active colours instead,
    // so 29 is updated and 3 is not. In mode 7 the main slot of colour 3 stays untouched while the
    // background slot is updated.
    struct Case {
        int mode;
        int slot;
        bool set;
    } cases[] = {
        {0, threadColorSlot(0, 1, 0, 7), true},   {0, threadColorSlot(0, 2, 0, 7), false},
        {0, threadColorSlot(0, 1, 3, 3), true},   {0, threadColorSlot(0, 0, 1, 7), false},
        {1, threadColorSlot(0, 0, 2, 29), true},  {1, threadColorSlot(0, 0, 2, 3), false},
        {7, threadColorSlot(0, 0, 0, 3), false},  {7, kBackgroundSlot, true},
        {0, threadColorSlot(1, 0, 0, 3), false},
        {0, threadColorSlot(0, 0, 1, 24), true},  {0, threadColorSlot(0, 0, 1, 25), true},
        {0, threadColorSlot(0, 0, 1, 0), false},  {0, threadColorSlot(0, 0, 1, 49), false},
        // The last of six steps; the fourth component row of a colour in use.
        {0, threadColorSlot(0, 5, 0, 8), true},   {0, threadColorSlot(0, 0, 4, 3), true},
    };
    for (const Case &c : cases) {
        // The marks are renewed for each case, since the previous mode has already replaced some
        // of them.
        for (int i = 0; i < kThreadColorSlots; ++i) ThreadColorTable[i].pixel = 0xdead;
        blanketMode = c.mode;
        updateThreadColorPixels();
        EXPECT_EQ(ThreadColorTable[c.slot].pixel != 0xdead, c.set) << c.mode << " " << c.slot;
    }
    blanketMode = 0;
    // Component rows 1 and 2 copy the main colours.
    ThreadColorTable[threadColorSlot(0, 5, 0, 49)].name = strdup("last");
    initThreadColorSlots();
    EXPECT_STREQ(ThreadColorTable[threadColorSlot(0, 5, 2, 49)].name, "last");
    EXPECT_EQ(ThreadColorTable[threadColorSlot(0, 3, 1, 12)].screenG, ThreadColorTable[threadColorSlot(0, 3, 0, 12)].screenG);
    // Slots of colour A copied to colour B, all five rows for model 5.
    yarnTable[2].model = 5;
    ColorEntry *target = newColorEntries(kThreadColorSlots);
    copyThreadColorSlots(ThreadColorTable, target, 2, 30);
    EXPECT_TRUE(colorEntriesEqual(&target[threadColorSlot(0, 1, 4, 30)], &ThreadColorTable[threadColorSlot(0, 1, 4, 2)]));
    // Yarn 2 has two steps, so step 2 is not copied and the target keeps its own random colour
    // there.
    EXPECT_FALSE(colorEntriesEqual(&target[threadColorSlot(0, 2, 0, 30)], &ThreadColorTable[threadColorSlot(0, 2, 0, 2)]));
    yarnTable[2].model = 0;
    freeColorEntries(target, kThreadColorSlots);
    // Shaded colours: the four component rows from the luster.
    yarnTable[7].luster = 10;
    ColorEntry &main = ThreadColorTable[7];
    main.screenR = main.screenG = main.screenB = 100;
    // Zero L*a*b* keeps the entry unmeasured, so the shading works on the RGB triples checked
    // below.
    main.L = main.a = main.b = 0;
    prepareShadedColors(1);
    EXPECT_EQ(ThreadColorTable[57].screenR, 120);
    EXPECT_EQ(ThreadColorTable[107].screenR, 80);
    EXPECT_EQ(ThreadColorTable[157].screenR, 110);
    EXPECT_EQ(ThreadColorTable[207].screenR, 90);
    freeColorEntries(ThreadColorTable, kThreadColorSlots);
    ThreadColorTable = nullptr;
    // Pattern and yarn records are global, so the counts and flags set above are cleared for the
    // tests that follow.
    patternRecords[0].colorThreadCounts[3] = 0;
    patternRecords[1].blanketActiveColorUsed[4] = 0;
    patternRecords[0].colorThreadCounts[24] = 0;
    patternRecords[1].colorThreadCounts[0] = 0;
    for (YarnRecord &y : yarnTable) y = YarnRecord{};
}

TEST(ColourEntries, ImageMapsAndMatchErrors) {
    DesignImage image;
    ASSERT_TRUE(ensureImagePalette(&image));
    image.colorCount = 3;
    image.colorTable[0] = rgbEntry(255, 255, 255);
    image.colorTable[1] = rgbEntry(0, 0, 0);
    image.colorTable[2] = rgbEntry(10, 20, 30);
    image.colorTable[2].L = 5000;
    image.colorTable[2].a = 151;
    image.colorTable[2].b = -151;
    image.colorTable[2].printR = 40;
    image.colorTable[2].printG = 70;
    image.colorTable[2].printB = 90;
    // The last argument picks the triple: 0 the screen's, 1 the print side's. The maps hold three
    // bytes per colour, so colour 2 starts at byte 6.
    setImageColorMap(&image, 0, 0);
    EXPECT_EQ((std::vector<int>(image.rgbMap + 6, image.rgbMap + 9)), (std::vector<int>{10, 20, 30}));
    setImageColorMap(&image, 0, 1);
    EXPECT_EQ((std::vector<int>(image.rgbMap + 6, image.rgbMap + 9)), (std::vector<int>{40, 70, 90}));
    // White and black carry no L*a*b* here, yet their lightness bytes still come out as 255 and 0.
    EXPECT_EQ(image.labMap[0], 255);
    EXPECT_EQ(image.labMap[3], 0);
    EXPECT_EQ(image.labMap[6], 127);  // 5000 x 255 / 10000
    // The a and b bytes are signed, so they are read back through int8_t.
    EXPECT_EQ(int8_t(image.labMap[7]), 2);
    EXPECT_EQ(int8_t(image.labMap[8]), -2);
    struct Case {
        int v, byte;
    } cases[] = {{50, 0}, {51, 1}, {149, 1}, {150, 2}, {-49, 0}, {-50, -1}, {-150, -2}, {0, 0}};
    // The halves are not symmetric: 50 gives 0 but -50 gives -1, while 150 and -150 give 2 and -2.
    // Replacing the conversion with std::round would break the case of 50.
    for (const Case &c : cases) EXPECT_EQ(labMapByte(c.v), c.byte) << c.v;
    free(image.rgbMap);
    free(image.labMap);
    // The palette is released over its full 256 entries, not just the three that colorCount
    // covers.
    freeColorEntries(image.colorTable, 256);

    // Sets one print and one screen error to tell the two resets apart: the screen reset must
    // leave the marker's print error at 3, and the full reset then clears it.
    markerColor.printError = 3;
    levelColors[4].screenError = 5;
    resetScreenMatchErrors();
    EXPECT_EQ(levelColors[4].screenError, kNotMatched);
    EXPECT_EQ(markerColor.printError, 3);
    resetColorMatchErrors();
    EXPECT_EQ(markerColor.printError, kNotMatched);
}
