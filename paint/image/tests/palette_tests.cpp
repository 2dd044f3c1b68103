// Palette and colour-table operations.
#include "imgtest.h"

#include <qbase/random.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace imgtest;

TEST(Palette, IndexMapBounds)
{
    IndexMap m;
    EXPECT_EQ(m.at(200), 200);
    m.set(3, 300);
    // Stored values keep only their low byte: 300 & 255 = 44.
    EXPECT_EQ(m.at(3), 300 & 255);
    m.set(-1, 5);
    m.set(256, 5);
    EXPECT_EQ(m.at(-1), 0);
    EXPECT_EQ(m.at(256), 0);
    m.reset();
    EXPECT_EQ(m.at(3), 3);
}

TEST(Palette, CompactKeepsUsedColoursInIndexOrder)
{
    // Of ten colours only 3 and 7 are used. They become 0 and 1 in that order, so the row 7 3 3 7
    // turns into 1 0 0 1. Both colours are read beforehand because compacting rewrites the table.
    PictolImage a = indexed(4, 1, {7, 3, 3, 7}, 10);
    const QRgb c3 = a.colorTable()[3], c7 = a.colorTable()[7];
    a.compactColorTable();
    EXPECT_EQ(a.colorTableCount(), 2);
    EXPECT_EQ(a.colorTable()[0], c3);
    EXPECT_EQ(a.colorTable()[1], c7);
    EXPECT_EQ(values(a), (std::vector<unsigned>{1, 0, 0, 1}));
}

TEST(Palette, RebuildWholePaletteKeepsPixels)
{
    // The table starts empty, so every colour it holds later must have come from the palette. With
    // false all 256 entries are taken and the indices stay; with true only the used ones remain,
    // so 10 becomes 0 and 200 becomes 1.
    PictolImage a = indexed(2, 1, {10, 200}, 0);
    for (int i = 0; i < 256; ++i) a.palette()[i][0] = uint8(i);
    a.rebuildTableFromPalette(false);
    EXPECT_EQ(a.colorTableCount(), 256);
    EXPECT_EQ(a.colorTable()[200], qRgb(200, 0, 0));
    EXPECT_EQ(values(a), (std::vector<unsigned>{10, 200}));
    a.rebuildTableFromPalette(true);
    EXPECT_EQ(a.colorTableCount(), 2);
    EXPECT_EQ(values(a), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(a.colorTable()[1], qRgb(200, 0, 0));
}

TEST(Palette, MergeDuplicates)
{
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0);
    PictolImage a = indexed(4, 1, {0, 1, 2, 3}, 4);
    // Entry 2 repeats entry 0, so its pixel moves to index 0 and green closes the gap by moving
    // from 3 to 2.
    const QRgb t[4] = {red, blue, red, green};
    a.setColorTable(t, 4);
    a.mergeDuplicateColors();
    EXPECT_EQ(a.colorTableCount(), 3);
    EXPECT_EQ(a.colorTable()[0], red);
    EXPECT_EQ(a.colorTable()[1], blue);
    EXPECT_EQ(a.colorTable()[2], green);
    EXPECT_EQ(values(a), (std::vector<unsigned>{0, 1, 0, 2}));
    EXPECT_EQ(a.palette()[2][1], 255);  // palette brought in step
}

TEST(Palette, MergeColorTablesForPaste)
{
    // The first four source colours have reds 5, 15, 25 and 35, which the destination already
    // holds at those same indices. The other six have blue 1 and are new, so they are appended:
    // 250 + 6 = 256 just fits.
    PictolImage dst = indexed(1, 1, {0}, 250);
    for (int i = 0; i < 250; ++i) dst.colorTable()[i] = qRgb(i, 0, 0);
    PictolImage src = indexed(1, 1, {0}, 10);
    for (int j = 0; j < 10; ++j) src.colorTable()[j] = j < 4 ? qRgb(10 * j + 5, 0, 0) : qRgb(0, j, 1);
    int map[256];
    // The -1 filling shows that map entries past the source's colour count are left alone, as
    // checked at map[10].
    for (int &m : map) m = -1;
    ASSERT_TRUE(dst.mergeColorTables(src, map));
    EXPECT_EQ(dst.colorTableCount(), 256);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(map[j], 10 * j + 5);
    for (int j = 4; j < 10; ++j) {
        EXPECT_EQ(map[j], 250 + j - 4);
        EXPECT_EQ(dst.colorTable()[map[j]], src.colorTable()[j]);
    }
    EXPECT_EQ(map[10], -1);

    // Here seven colours are new, and 250 + 7 = 257 is one too many. A refused merge must change
    // nothing, so slot 250, the first that an append would write, is compared too.
    PictolImage full = indexed(1, 1, {0}, 250);
    for (int i = 0; i < 250; ++i) full.colorTable()[i] = qRgb(i, 0, 0);
    PictolImage seven = indexed(1, 1, {0}, 10);
    for (int j = 0; j < 10; ++j) seven.colorTable()[j] = j < 3 ? qRgb(j, 0, 0) : qRgb(0, j, 1);
    const QRgb before = full.colorTable()[250];
    EXPECT_FALSE(full.mergeColorTables(seven, map));
    EXPECT_EQ(full.colorTableCount(), 250);
    EXPECT_EQ(full.colorTable()[250], before);

    // The lowest destination index of the same RGB wins; alpha is ignored.
    PictolImage d2 = indexed(1, 1, {0}, 3);
    d2.colorTable()[0] = qRgb(1, 1, 1);
    d2.colorTable()[1] = qRgba(9, 9, 9, 0);
    d2.colorTable()[2] = qRgb(9, 9, 9);
    PictolImage s2 = indexed(1, 1, {0}, 1);
    s2.colorTable()[0] = qRgb(9, 9, 9);
    ASSERT_TRUE(d2.mergeColorTables(s2, map));
    EXPECT_EQ(map[0], 1);
}

TEST(Palette, ColourCountChanges)
{
    // Counts outside the range are ignored, without clamping: neither 300 nor -1 changes the two
    // colours.
    PictolImage a = indexed(2, 1, {0, 1}, 2);
    a.setColorCount(300);
    a.setColorCount(-1);
    EXPECT_EQ(a.colorTableCount(), 2);

    // Added entries get random opaque colours. Seeding the C generator with the same number
    // replays the draws, three for each new entry in the order red, green, blue.
    qbase::seedRandom(77);
    a.setColorCount(5);
    srandom(77);
    EXPECT_EQ(a.colorTableCount(), 5);
    for (int i = 2; i < 5; ++i) {
        // Separate declarators are evaluated from left to right. Calls to random() written as
        // arguments of qRgb would have no fixed order.
        const long r = random(), g = random(), b = random();
        EXPECT_EQ(a.colorTable()[i], qRgb(int(r & 255), int(g & 255), int(b & 255)));
        EXPECT_EQ(qAlpha(a.colorTable()[i]), 255);
    }

    // Lowering the count while the used colours still fit compacts them.
    PictolImage b = indexed(3, 1, {4, 9, 4}, 20);
    const QRgb c4 = b.colorTable()[4], c9 = b.colorTable()[9];
    // Two colours are used and three are wanted, so nothing has to be merged: 4 and 9 move to 0
    // and 1, and the count still becomes 3.
    b.setColorCount(3);
    EXPECT_EQ(b.colorTableCount(), 3);
    EXPECT_EQ(b.colorTable()[0], c4);
    EXPECT_EQ(b.colorTable()[1], c9);
    EXPECT_EQ(values(b), (std::vector<unsigned>{0, 1, 0}));
    // Exactly as many as are used: compacted too, not quantised.
    PictolImage e = indexed(3, 1, {4, 9, 4}, 20);
    e.setColorCount(2);
    EXPECT_EQ(e.colorTableCount(), 2);
    // The colours saved from b serve here too, since indexed() gives the same colour to the same
    // index in every image.
    EXPECT_EQ(e.colorTable()[0], c4);
    EXPECT_EQ(e.colorTable()[1], c9);
    EXPECT_EQ(values(e), (std::vector<unsigned>{0, 1, 0}));
    // 256 is the most: taken; 257 is not.
    a.setColorCount(256);
    EXPECT_EQ(a.colorTableCount(), 256);
    a.setColorCount(257);
    EXPECT_EQ(a.colorTableCount(), 256);
}

TEST(Palette, TrimHighestUsedAndRandomize)
{
    // The highest used index is 4, so at least five colours are needed. A trim to 4 is refused and
    // leaves the count at 10, while 5 is accepted.
    PictolImage a = indexed(3, 1, {0, 4, 1}, 10);
    EXPECT_EQ(a.highestUsedIndex(), 4);
    EXPECT_FALSE(a.trimColorCount(4));
    EXPECT_EQ(a.colorTableCount(), 10);
    EXPECT_TRUE(a.trimColorCount(5));
    EXPECT_EQ(a.colorTableCount(), 5);
    EXPECT_FALSE(a.trimColorCount(257));
    EXPECT_EQ(indexed(2, 2, {0, 0, 0, 0}).highestUsedIndex(), 0);

    PictolImage b = indexed(1, 1, {0}, 3);
    const QRgb third = b.colorTable()[2];
    qbase::seedRandom(5);
    // Only the first two entries are redrawn; the third must keep its colour.
    b.randomizeColors(2);
    srandom(5);
    for (int i = 0; i < 2; ++i) {
        const long r = random(), g = random(), bl = random();
        EXPECT_EQ(b.colorTable()[i], qRgb(int(r & 255), int(g & 255), int(bl & 255)));
    }
    EXPECT_EQ(b.colorTable()[2], third);
}

TEST(Palette, UsedColoursWithMask)
{
    PictolImage a = indexed(3, 2, {1, 2, 3, 4, 5, 6});
    uint8 flags[256];
    int n = 0;
    a.usedColors(flags, &n);
    EXPECT_EQ(n, 6);
    // The mask selects (0, 0) and (2, 1), which hold the indices 1 and 6.
    const QImage m = mask({"#..", "..#"});
    a.usedColors(flags, &n, true, &m);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(flags[1]);
    EXPECT_TRUE(flags[6]);
    EXPECT_FALSE(flags[2]);
    // A mask smaller than the image only counts where it has bits.
    const QImage small = mask({".#"});
    // The one set bit lies over index 2. Pixels beyond the mask's edge count as not selected.
    a.usedColors(flags, &n, true, &small);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(flags[2]);
}

TEST(Palette, RemapThresholdAndDistance)
{
    // The squared differences are added and alpha is left out: 3 * 3 + 4 * 4 + 0 = 25.
    EXPECT_EQ(colorDistance(qRgba(1, 2, 3, 0), qRgb(4, 6, 3)), 25);
    PictolImage a = indexed(3, 1, {0, 1, 2}, 3);
    a.colorTable()[0] = qRgb(250, 0, 0);
    a.colorTable()[1] = qRgb(0, 0, 10);
    a.colorTable()[2] = qRgb(100, 100, 100);
    const QRgb pal[2] = {qRgb(0, 0, 0), qRgb(255, 0, 0)};
    // Grey 100 is 3 * 10000 = 30000 from black, but 155 * 155 + 2 * 10000 = 44025 from red, so it
    // goes to entry 0.
    a.remapToPalette(pal, 2);
    EXPECT_EQ(a.colorTableCount(), 2);
    EXPECT_EQ(values(a), (std::vector<unsigned>{1, 0, 0}));  // grey 100 is nearer black
    // Equally near two entries: the first.
    PictolImage tie = indexed(1, 1, {0}, 1);
    tie.colorTable()[0] = qRgb(0, 0, 10);
    const QRgb around[3] = {qRgb(0, 0, 30), qRgb(0, 0, 0), qRgb(0, 0, 20)};
    // The distances are 400, 100 and 100, so the tie between entries 1 and 2 goes to 1.
    tie.remapToPalette(around, 3);
    EXPECT_EQ(values(tie), (std::vector<unsigned>{1}));

    PictolImage t = indexed(1, 1, {0}, 2);
    // The two colours differ by one step of blue, right at the threshold: a grey equal to it
    // already turns white.
    t.colorTable()[0] = qRgb(100, 100, 99);
    t.colorTable()[1] = qRgb(100, 100, 100);
    t.thresholdColorTable(100);
    EXPECT_EQ(t.colorTable()[0], qRgb(0, 0, 0));
    EXPECT_EQ(t.colorTable()[1], qRgb(255, 255, 255));
}

TEST(Palette, UsageOrderBySelectionSort)
{
    // Colour 2 is used twice and is swapped with colour 0 at the front. The remaining two are
    // equal and are not swapped again, so 1 stands before 0. A stable sort would give 2, 0, 1.
    PictolImage a = indexed(4, 1, {0, 1, 2, 2}, 3);
    int *order = nullptr;
    int64_t *counts = nullptr;
    a.usageTables(&order, &counts);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[2], 0);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 1);
    EXPECT_EQ(counts[3], 0);
    const QImage m = mask({"##.."});
    // Under the mask lie only the first two pixels, one of colour 0 and one of colour 1, so colour
    // 2 drops out of the count.
    a.computeUsage(true, &m);
    EXPECT_EQ(a.data()->usageCount[0], 1);
    EXPECT_EQ(a.data()->usageCount[2], 0);
}

TEST(Palette, ReducingBelowTheUsedColoursQuantises)
{
    // Three colours are used and two are wanted, so compacting is not enough. The test fixes no
    // particular colours, only what must hold after any reduction: one or two entries, table and
    // palette in step, and each pixel index below the count.
    PictolImage a = indexed(3, 2, {4, 9, 17, 17, 9, 4}, 20);
    a.setColorCount(2);
    ASSERT_GE(a.colorTableCount(), 1);
    ASSERT_LE(a.colorTableCount(), 2);
    for (int i = 0; i < a.colorTableCount(); ++i)
        EXPECT_EQ(a.colorTable()[i], qRgb(a.palette()[i][0], a.palette()[i][1], a.palette()[i][2]));
    for (unsigned v : values(a)) EXPECT_LT(int(v), a.colorTableCount());
}

TEST(Palette, ColourCountOfRgbImages)
{
    PictolImage many;
    many.create(257, 1, 24);
    // Red repeats after 255 but green then becomes 1, so all 257 pixels differ. More than 256
    // colours are reported as 0.
    for (int x = 0; x < 257; ++x) many.setRgbPixel(x, 0, x & 255, x >> 8, 0);
    EXPECT_EQ(many.colorCount(), 0);
    PictolImage few;
    few.create(24, 1, 24);
    for (int x = 0; x < 24; ++x) few.setRgbPixel(x, 0, x % 12, 0, 0);
    EXPECT_EQ(few.colorCount(), 12);
    // An indexed image reports the size of its table, even where a single pixel uses one colour.
    EXPECT_EQ(indexed(1, 1, {0}, 7).colorCount(), 7);
}
