// Colour adjustment kernels.
#include "imgtest.h"

#include <qbase/random.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace imgtest;

TEST(Colour, ChannelOperations)
{
    // Inversion is 255 - v, so op 5, which inverts red and green, turns 10, 20, 30 into 245, 235,
    // 30. Ops 9 to 13 permute the channels: op 9 reads green, blue, red and gives 20, 30, 10. Ops
    // 16 and -1 must leave the colour as it is.
    struct Case {
        int op;
        QRgb want;
    } cases[] = {{0, qRgb(245, 235, 225)}, {1, qRgb(245, 20, 30)}, {2, qRgb(10, 235, 30)},
                 {3, qRgb(10, 20, 225)},   {4, qRgb(10, 235, 225)}, {5, qRgb(245, 235, 30)},
                 {6, qRgb(245, 20, 225)},  {9, qRgb(20, 30, 10)},   {10, qRgb(30, 10, 20)},
                 {11, qRgb(20, 10, 30)},   {12, qRgb(30, 20, 10)},  {13, qRgb(10, 30, 20)},
                 {16, qRgb(10, 20, 30)},   {-1, qRgb(10, 20, 30)}};
    for (const Case &c : cases) {
        PictolImage a = indexed(1, 1, {0}, 3);
        a.colorTable()[0] = qRgb(10, 20, 30);
        a.adjustChannels(c.op, nullptr);
        EXPECT_EQ(a.colorTable()[0], c.want) << c.op;
        PictolImage r = rgb(1, 1, {qRgb(10, 20, 30)});
        r.adjustChannels(c.op, nullptr);
        EXPECT_EQ(r.rgbPixel(0, 0), c.want) << c.op;
    }
    PictolImage red = indexed(1, 1, {0}, 1);
    red.colorTable()[0] = qRgb(255, 0, 0);
    red.adjustChannels(9, nullptr);
    EXPECT_EQ(red.colorTable()[0], qRgb(0, 0, 255));
}

TEST(Colour, LocksAndHsl)
{
    PictolImage a = indexed(1, 1, {0}, 4);
    const QRgb t[4] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(5, 5, 5), qRgb(128, 128, 128)};
    a.setColorTable(t, 4);
    // The lock flags are indexed by palette entry. With entry 2 locked, op 0 must leave it at 5,
    // where an inversion would give 250.
    uint8 locked[256] = {};
    locked[2] = 1;
    a.adjustChannels(0, locked);
    EXPECT_EQ(a.colorTable()[0], qRgb(255, 255, 255));
    EXPECT_EQ(a.colorTable()[2], qRgb(5, 5, 5));
    a.setColorTable(t, 4);
    a.adjustChannels(7, nullptr);  // lightness inverted through HSL
    EXPECT_EQ(a.colorTable()[1], qRgb(0, 0, 0));
    EXPECT_EQ(a.colorTable()[0], qRgb(255, 255, 255));
    // 255 - 128 is 127, and the way through HSL and back may round, hence the tolerance of 2.
    EXPECT_NEAR(qRed(a.colorTable()[3]), 128, 2);
    PictolImage s = indexed(1, 1, {0}, 1);
    s.colorTable()[0] = qRgb(255, 0, 0);
    s.adjustChannels(8, nullptr);  // full saturation becomes none: grey
    EXPECT_EQ(qRed(s.colorTable()[0]), qGreen(s.colorTable()[0]));
    s.colorTable()[0] = qRgb(255, 0, 0);  // s 1000, l 500: exchanged, the same
    s.adjustChannels(14, nullptr);
    EXPECT_NEAR(qRed(s.colorTable()[0]), 255, 1);
}

TEST(Colour, ShuffleRespectsLocks)
{
    PictolImage a = indexed(1, 1, {0}, 8);
    std::vector<QRgb> before(a.colorTable(), a.colorTable() + 8);
    uint8 locked[256] = {};
    locked[3] = 1;
    // A fixed seed makes the shuffle repeatable, so the check that something moved can't fail by
    // chance on a shuffle that puts each entry back.
    qbase::seedRandom(11);
    a.adjustChannels(15, locked);
    EXPECT_EQ(a.colorTable()[3], before[3]);
    // Multisets ignore order but count duplicates, so an entry lost, altered or copied over
    // another shows up, while a mere change of places passes.
    std::multiset<QRgb> x(a.colorTable(), a.colorTable() + 8), y(before.begin(), before.end());
    EXPECT_EQ(x, y);
    // The unlocked entries did move (seed 11 moves some).
    std::vector<QRgb> after(a.colorTable(), a.colorTable() + 8);
    EXPECT_NE(after, before);
    PictolImage r = rgb(1, 1, {qRgb(1, 2, 3)});
    r.adjustChannels(15, nullptr);
    EXPECT_EQ(r.rgbPixel(0, 0), qRgb(1, 2, 3));
}

TEST(Colour, SortSwapGradient)
{
    // Used 5, 9 and 1 times.
    PictolImage a = indexed(15, 1, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, 3);
    const QRgb c0 = a.colorTable()[0], c1 = a.colorTable()[1], c2 = a.colorTable()[2];
    // Sorting must renumber the pixels along with the table. The colours seen now are kept to
    // check that the picture looks the same after both sorts.
    const std::vector<QRgb> look = [&] {
        std::vector<QRgb> v;
        for (int x = 0; x < 15; ++x) v.push_back(a.pixel(x, 0));
        return v;
    }();
    // Criterion 0 is the use count, and true puts the largest first: 9, 5, 1. The next call with
    // false starts from that sorted table and gives 1, 5, 9.
    a.sortColorTable(0, 0, true);
    EXPECT_EQ(a.colorTable()[0], c1);
    EXPECT_EQ(a.colorTable()[1], c0);
    EXPECT_EQ(a.colorTable()[2], c2);
    a.sortColorTable(0, 0, false);
    EXPECT_EQ(a.colorTable()[0], c2);
    EXPECT_EQ(a.colorTable()[1], c0);
    EXPECT_EQ(a.colorTable()[2], c1);
    for (int x = 0; x < 15; ++x) EXPECT_EQ(a.pixel(x, 0), look[size_t(x)]);
    // Equal counts keep their order.
    PictolImage tie = indexed(5, 1, {2, 1, 2, 1, 0}, 3);
    const QRgb d0 = tie.colorTable()[0], d1 = tie.colorTable()[1], d2 = tie.colorTable()[2];
    tie.sortColorTable(0, 0, true);
    EXPECT_EQ(tie.colorTable()[0], d1);
    EXPECT_EQ(tie.colorTable()[1], d2);
    EXPECT_EQ(tie.colorTable()[2], d0);

    PictolImage g = indexed(3, 1, {0, 1, 2}, 3);
    const QRgb t[3] = {qRgb(200, 200, 200), qRgb(10, 10, 10), qRgb(100, 100, 100)};
    g.setColorTable(t, 3);
    // For criterion 3 true puts the smallest value first, the reverse of the use count: 10, 100,
    // 200.
    g.sortColorTable(3, 0, true);  // by grey value
    EXPECT_EQ(g.colorTable()[0], t[1]);
    EXPECT_EQ(g.colorTable()[2], t[0]);
    // Grey values weigh red, green and blue differently: a red, a green
    // and a blue whose order changes when two weights are swapped.
    const QRgb primaries[3] = {qRgb(200, 0, 0), qRgb(0, 0, 220), qRgb(0, 100, 0)};  // grey 60, 44, 50
    // Weights of 0.3, 0.5 and 0.2 give 200 * 0.3 = 60, 220 * 0.2 = 44 and 100 * 0.5 = 50, so the
    // order is blue, green, red.
    g.setColorTable(primaries, 3);
    g.sortColorTable(3, 0, true);
    EXPECT_EQ(g.colorTable()[0], primaries[1]);
    EXPECT_EQ(g.colorTable()[1], primaries[2]);
    EXPECT_EQ(g.colorTable()[2], primaries[0]);
    g.setColorTable(t, 3);
    g.sortColorTable(4, 0, true);  // by distance to entry 0
    EXPECT_EQ(g.colorTable()[0], t[0]);
    EXPECT_EQ(g.colorTable()[1], t[2]);

    PictolImage s = indexed(4, 1, {0, 1, 2, 3}, 4);
    std::vector<QRgb> look2;
    for (int x = 0; x < 4; ++x) look2.push_back(s.pixel(x, 0));
    // Table entries and pixel indices are exchanged together: pixel 0 becomes 3, pixel 3 becomes
    // 0, and each pixel shows the same colour as before.
    s.swapColors(0, 3);
    EXPECT_EQ(values(s), (std::vector<unsigned>{3, 1, 2, 0}));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.pixel(x, 0), look2[size_t(x)]);

    PictolImage gr = indexed(1, 1, {0}, 5);
    gr.colorTable()[0] = qRgb(0, 0, 0);
    gr.colorTable()[4] = qRgb(255, 255, 255);
    // Steps are truncated: 255 / 4 = 63.75 gives 63, 127.5 gives 127 and 191.25 gives 191.
    gr.gradientColors(0, 4);
    EXPECT_EQ(gr.colorTable()[1], qRgb(63, 63, 63));
    EXPECT_EQ(gr.colorTable()[2], qRgb(127, 127, 127));
    EXPECT_EQ(gr.colorTable()[3], qRgb(191, 191, 191));
    const QRgb keep = gr.colorTable()[1];
    // Neighbours have no entry between them and -1 is no valid entry, so both calls must leave the
    // table alone.
    gr.gradientColors(0, 1);
    gr.gradientColors(-1, 4);
    EXPECT_EQ(gr.colorTable()[1], keep);
    // Each channel its own way: red up, green and blue down.
    gr.colorTable()[0] = qRgb(0, 100, 200);
    gr.colorTable()[4] = qRgb(200, 0, 100);
    gr.gradientColors(0, 4);
    EXPECT_EQ(gr.colorTable()[1], qRgb(50, 75, 175));
    EXPECT_EQ(gr.colorTable()[2], qRgb(100, 50, 150));
    EXPECT_EQ(gr.colorTable()[3], qRgb(150, 25, 125));
    // Two apart: the one entry between gets the middle.
    gr.gradientColors(2, 4);
    EXPECT_EQ(gr.colorTable()[3], qRgb(150, 25, 125));
    // The middle of entries 2 and 4 equals what entry 3 already held, so entry 2 is blackened to
    // make the second call visible: (0 + 200) / 2 = 100, 0 and (0 + 100) / 2 = 50.
    gr.colorTable()[2] = qRgb(0, 0, 0);
    gr.gradientColors(2, 4);
    EXPECT_EQ(gr.colorTable()[3], qRgb(100, 0, 50));
}

TEST(Colour, StretchContrast)
{
    PictolImage r = rgb(2, 1, {qRgb(50, 50, 50), qRgb(150, 150, 150)});
    r.stretchContrast();
    EXPECT_EQ(r.rgbPixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(r.rgbPixel(1, 0), qRgb(255, 255, 255));
    // Green has no range to stretch, as its lowest and highest values are both 7. The whole
    // picture then stays as it is: red 50 is not pulled down to 0 either.
    PictolImage flat = rgb(2, 1, {qRgb(50, 7, 50), qRgb(150, 7, 150)});
    flat.stretchContrast();
    EXPECT_EQ(flat.rgbPixel(0, 0), qRgb(50, 7, 50));

    PictolImage a = indexed(2, 1, {0, 1}, 3);
    a.colorTable()[0] = qRgb(50, 60, 70);
    a.colorTable()[1] = qRgb(150, 160, 170);
    a.colorTable()[2] = qRgb(100, 110, 120);  // unused: stretched by the used range
    a.stretchContrast();
    EXPECT_EQ(a.colorTable()[0], qRgb(0, 0, 0));
    EXPECT_EQ(a.colorTable()[1], qRgb(255, 255, 255));
    EXPECT_EQ(a.colorTable()[2], qRgb(127, 127, 127));

    // Each channel stretched over its own range (red 50..150, green
    // 20..220, blue 100..110), in an indexed and an RGB picture.
    const QRgb lowC = qRgb(50, 20, 100), highC = qRgb(150, 220, 110), midC = qRgb(75, 170, 108);
    // Red (75 - 50) * 255 / 100 = 63, green (170 - 20) * 255 / 200 = 191, blue (108 - 100) * 255 /
    // 10 = 204, each truncated.
    const QRgb midWant = qRgb(63, 191, 204);
    PictolImage b = indexed(2, 1, {0, 1}, 3);
    b.colorTable()[0] = lowC;
    b.colorTable()[1] = highC;
    b.colorTable()[2] = midC;  // unused
    b.stretchContrast();
    EXPECT_EQ(b.colorTable()[0], qRgb(0, 0, 0));
    EXPECT_EQ(b.colorTable()[1], qRgb(255, 255, 255));
    EXPECT_EQ(b.colorTable()[2], midWant);
    PictolImage c = rgb(3, 1, {lowC, midC, highC});
    c.stretchContrast();
    EXPECT_EQ(c.rgbPixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(c.rgbPixel(1, 0), midWant);
    EXPECT_EQ(c.rgbPixel(2, 0), qRgb(255, 255, 255));
}
