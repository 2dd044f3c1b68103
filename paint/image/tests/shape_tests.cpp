// Shape stamps and their placement (filter types 50-61, 70-81, 90-104).
#include "filtertest.h"

#include <qload_colour.h>

#include <gtest/gtest.h>

#include <random>

using namespace filtertest;

namespace {

// The tests write images as rows of digits, each digit being a colour index: digits() turns rows
// into an indexed image, rowsOf() turns the image back, and results are compared as text. This
// gives the empty canvas, h rows of w zeros.
Rows blank(int w, int h) { return Rows(std::size_t(h), std::string(std::size_t(w), '0')); }

// Stamps one shape with colour 1 in drawing mode (the last argument is false) and returns the
// resulting rows. The protect list becomes a 256-entry table with a 1 at each protected index, so
// its entries must lie in 0 .. 255. Drawing must report true even for an empty box.
Rows stamped(Rows in, int shape, int x, int y, int sw, int sh, std::vector<int> protect = {})
{
    PictolImage img = digits(in);
    const std::vector<uint8> p = [&] {
        std::vector<uint8> v(256, 0);
        for (int i : protect) v[i] = 1;
        return v;
    }();
    EXPECT_TRUE(stampShape(&img, img.width(), img.height(), p.data(), shape, 1, x, y, sw, sh, false));
    return rowsOf(img);
}

}  // namespace

TEST(StampShape, Geometry)
{
    // The expected rows fix where each shape sits relative to x. Row j of the upward diagonal sets
    // column x - 1 - j, so x 10 gives columns 9, 8, 7, while the downward one sets x + j, giving
    // 10, 11, 12. Columns wrap: a rectangle of width 3 at x 4 on 6 columns covers 4, 5 and 0.
    struct Case {
        const char *what;
        Rows in;
        int shape, x, y, sw, sh;
        Rows want;
    } cases[] = {
        {"5 x 5 ellipse: (i-2)^2 + (j-2)^2 < 4", blank(6, 6), kShapeEllipse, 0, 0, 5, 5,
         {"000000", "011100", "011100", "011100", "000000", "000000"}},
        {"5 x 5 diamond", blank(6, 6), kShapeDiamond, 0, 0, 5, 5,
         {"000000", "001000", "011100", "001000", "000000", "000000"}},
        {"right triangle", blank(4, 3), kShapeRightTriangle, 0, 0, 3, 3, {"1000", "1100", "1110"}},
        {"plus cross", blank(4, 3), kShapePlusCross, 0, 0, 3, 3, {"0100", "1110", "0100"}},
        {"diagonal up runs left of x", blank(14, 4), kShapeDiagonalUp, 10, 0, 3, 3,
         {"00000000010000", "00000000100000", "00000001000000", "00000000000000"}},
        {"diagonal down", blank(14, 4), kShapeDiagonalDown, 10, 0, 3, 3,
         {"00000000001000", "00000000000100", "00000000000010", "00000000000000"}},
        {"cross of 10 x 2 stays on two rows", blank(12, 4), kShapeDiagonalCross, 1, 1, 10, 2,
         {"000000000000", "011111111110", "011111111110", "000000000000"}},
        {"rectangle at w - 2 continues at column 0", blank(6, 3), kShapeRectangle, 4, 1, 3, 1,
         {"000000", "100011", "000000"}},
        {"diagonal up at x 0 wraps to the last column", blank(5, 2), kShapeDiagonalUp, 0, 0, 1, 1,
         {"00001", "00000"}},
        {"box larger than the image, negative origin", blank(3, 2), kShapeRectangle, -7, -9, 20, 20,
         {"111", "111"}},
        {"mirror across", {"01234"}, kShapeMirrorAcross, 0, 0, 5, 1, {"43210"}},
        {"mirror down", {"0", "1", "2"}, kShapeMirrorDown, 0, 0, 1, 3, {"2", "1", "0"}},
        {"half turn", {"01", "23"}, kShapeTurnHalf, 0, 0, 2, 2, {"32", "10"}},
        // 6 columns on a 4-wide tile: (0, 5 = 1), (1, 4 = 0), (2, 3) exchanged
        {"mirror box wider than the tile wraps", {"0123"}, kShapeMirrorAcross, 0, 0, 6, 1, {"0132"}},
        {"mirror box taller than the tile wraps", {"0", "1", "2"}, kShapeMirrorDown, 0, 0, 1, 4, {"0", "2", "1"}},
        {"empty box", blank(3, 2), kShapeRectangle, 0, 0, 0, 5, blank(3, 2)},
    };
    for (const Case &c : cases) EXPECT_EQ(stamped(c.in, c.shape, c.x, c.y, c.sw, c.sh), c.want) << c.what;
}

TEST(StampShape, ProtectionAndNudges)
{
    // L keeps its protected 0, R still takes L's former value.
    EXPECT_EQ(stamped({"012"}, kShapeMirrorAcross, 0, 0, 3, 1, {0}), (Rows{"010"}));
    // Protection goes by the colour under the shape: column 2 holds the protected 2 and keeps it,
    // the rest of the row becomes 1.
    EXPECT_EQ(stamped({"0123"}, kShapeRectangle, 0, 0, 4, 1, {2}), (Rows{"1121"}));
    // The parity of a draw picks the direction, and the edge pixel with no neighbour to copy from
    // keeps its value. For both nudges the first draw is the sideways one: {1, 0} moves 01/23 left
    // to 11/33, then down to 11/11. Taken the other way round, the draws would give 22/22.
    struct Case {
        int shape;
        std::vector<long> draws;
        Rows in, want;
    } cases[] = {
        {kShapeNudgeSideways, {0}, {"0123"}, {"0012"}},  // even: one pixel right
        {kShapeNudgeSideways, {1}, {"0123"}, {"1233"}},  // odd: one pixel left
        {kShapeNudgeVertical, {0}, {"0", "1", "2"}, {"0", "0", "1"}},
        {kShapeNudgeVertical, {1}, {"0", "1", "2"}, {"1", "2", "2"}},
        {kShapeNudgeBoth, {1, 0}, {"01", "23"}, {"11", "11"}},
    };
    for (const Case &c : cases) {
        Scripted s(c.draws);
        EXPECT_EQ(stamped(c.in, c.shape, 0, 0, int(c.in[0].size()), int(c.in.size())), c.want) << c.shape;
        // A nudge draws once per direction for the whole box, not once per row or pixel, so the
        // three-row vertical cases still use a single draw.
        EXPECT_EQ(s.used(), c.draws.size());
    }
    // Shape 12 on a wholly protected box changes nothing.
    Scripted s({0});
    EXPECT_EQ(stamped({"3333", "3333"}, kShapeNudgeSideways, 0, 0, 4, 2, {3}), (Rows{"3333", "3333"}));
}

namespace {

// Shapes 9-14 step by step as the stamp's description gives them, every
// column and row taken modulo the tile, on rows of digits; `draws` are the
// nudges' random draws.
Rows byTheSteps(Rows g, int shape, int x, int y, int sw, int sh, const std::vector<uint8> &prot, long across,
                long down)
{
    const long W = long(g[0].size()), H = long(g.size());
    // The remainder is taken twice because C++ gives it the sign of the dividend: -9 % 4 is -1,
    // and adding 4 makes it column 3. The result is a reference, so writes land on the wrapped
    // pixel too.
    auto at = [&](long px, long py) -> char & { return g[size_t(((py % H) + H) % H)][size_t(((px % W) + W) % W)]; };
    // Both values are read before either is written, and each side is guarded by its own former
    // colour. With 0 protected, exchanging 0 and 2 leaves the 0 in place and still turns the 2
    // into 0. A pixel exchanged with itself stays as it is.
    auto exchange = [&](long ax, long ay, long bx, long by) {
        const char a = at(ax, ay), b = at(bx, by);
        if (!prot[size_t(a - '0')]) at(ax, ay) = b;
        if (!prot[size_t(b - '0')]) at(bx, by) = a;
    };
    // Only the destination's colour is checked; a protected colour may still be copied onto an
    // unprotected neighbour.
    auto copyInto = [&](long dx, long dy, long sx, long sy) {
        if (!prot[size_t(at(dx, dy) - '0')]) at(dx, dy) = at(sx, sy);
    };
    // Halving sw leaves the middle column of an odd box alone. The pairs run strictly in order,
    // which matters once a wide box meets the same pixel again: 6 columns on 0123 give 1023, then
    // 0123, then 0132.
    auto mirrorAcross = [&] {
        for (long j = 0; j < sh; ++j)
            for (long i = 0; i < sw / 2; ++i) exchange(x + i, y + j, x + sw - 1 - i, y + j);
    };
    auto mirrorDown = [&] {
        for (long j = 0; j < sh / 2; ++j)
            for (long i = 0; i < sw; ++i) exchange(x + i, y + j, x + i, y + sh - 1 - j);
    };
    // Each direction starts at the end the pixels move towards, so a source is read before it is
    // overwritten. Moving 0123 right from the left end would smear it to 0000 instead of giving
    // 0012. In a box wider than the tile, wrapped columns are moved again, so this order is part
    // of the expected result.
    auto sideways = [&] {
        for (long j = 0; j < sh; ++j) {
            if (across % 2 == 0)
                for (long i = sw - 1; i >= 1; --i) copyInto(x + i, y + j, x + i - 1, y + j);
            else
                for (long i = 0; i <= sw - 2; ++i) copyInto(x + i, y + j, x + i + 1, y + j);
        }
    };
    auto vertical = [&] {
        for (long i = 0; i < sw; ++i) {
            if (down % 2 == 0)
                for (long j = sh - 1; j >= 1; --j) copyInto(x + i, y + j, x + i, y + j - 1);
            else
                for (long j = 0; j <= sh - 2; ++j) copyInto(x + i, y + j, x + i, y + j + 1);
        }
    };
    // The half turn has to be two mirrors in sequence, since protection is checked anew in each.
    // With 0 protected, 01/23 becomes 00/32 and then 00/00, whereas exchanging opposite corners
    // directly would give 02/10. The default branch is the double nudge, sideways first.
    switch (shape) {
    case kShapeMirrorAcross: mirrorAcross(); break;
    case kShapeMirrorDown: mirrorDown(); break;
    case kShapeTurnHalf: mirrorAcross(), mirrorDown(); break;
    case kShapeNudgeSideways: sideways(); break;
    case kShapeNudgeVertical: vertical(); break;
    default: sideways(), vertical(); break;
    }
    return g;
}

}  // namespace

// Boxes up to several times wider and taller than the tile, with protected
// colours: the stamp gives what its steps give one by one.
TEST(StampShape, BoxesLargerThanTheTileAsTheirSteps)
{
    // The fixed seed makes all 400 rounds the same on each run, so a reported round number can be
    // reproduced.
    std::mt19937 rng(2011);
    // Both ends are included, and hi must not be below lo: pick(-9, 9) is -9 plus a remainder of
    // 19.
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    for (int round = 0; round < 400; ++round) {
        // Picking a shape between two constants relies on the mirrors, the half turn and the
        // nudges being numbered consecutively.
        const int w = pick(1, 6), h = pick(1, 5), shape = pick(kShapeMirrorAcross, kShapeNudgeBoth);
        Rows in(size_t(h), std::string(size_t(w), '0'));
        for (std::string &r : in)
            for (char &c : r) c = char('0' + pick(0, 5));
        std::vector<uint8> prot(256, 0);
        // Each of the six digits in use is protected with a chance of one in four, so some rounds
        // have none and others several.
        for (int i = 0; i < 6; ++i) prot[size_t(i)] = pick(0, 3) == 0;
        // Origins may be negative, and a box may span its tile more than five times: up to 33
        // columns on a width of 6.
        const int x = pick(-9, 9), y = pick(-9, 9), sw = pick(1, 5 * w + 3), sh = pick(1, 5 * h + 3);
        const long across = pick(0, 1), down = pick(0, 1);
        const Rows want = byTheSteps(in, shape, x, y, sw, sh, prot, across, down);
        PictolImage img = digits(in);
        // The vertical nudge takes its only draw from the front of the script, so down must stand
        // first there. The double nudge reads across and then down.
        Scripted s(shape == kShapeNudgeVertical ? std::vector<long>{down} : std::vector<long>{across, down});
        EXPECT_TRUE(stampShape(&img, w, h, prot.data(), shape, 1, x, y, sw, sh, false));
        ASSERT_EQ(rowsOf(img), want) << "shape " << shape << " at " << x << "," << y << " box " << sw << "x" << sh
                                     << " on " << w << "x" << h << " round " << round;
    }
}

// With the last argument true, the stamp only answers whether the box would be accepted. Filled
// shapes need one unprotected colour under the shape itself, so the corners outside an ellipse do
// not count. Mirror shapes look at the border of the box: 2102 in the middle row passes, 2101
// breaks the right edge.
TEST(StampShape, TestMode)
{
    const std::vector<uint8> prot = protectList({5});
    struct Case {
        const char *what;
        Rows in;
        int shape, x, y, sw, sh;
        bool want;
    } cases[] = {
        {"uniform box", {"222", "222", "222"}, kShapeRectangle, 0, 0, 3, 3, true},
        {"second colour in the box", {"222", "221", "222"}, kShapeRectangle, 0, 0, 3, 3, false},
        {"protected colour", {"555", "555"}, kShapeRectangle, 0, 0, 3, 2, false},
        {"corner outside the ellipse", {"122", "222", "221"}, kShapeEllipse, 0, 0, 3, 3, true},
        {"uniform border of a mirror box", {"2222", "2102", "2222"}, kShapeMirrorAcross, 0, 0, 4, 3, true},
        {"broken border", {"2222", "2101", "2222"}, kShapeMirrorAcross, 0, 0, 4, 3, false},
        // right column at 0 + 6 - 1 = 5, column 1 of the 4-wide tile
        {"box wider than the tile: its right column wraps", {"2222", "2221", "2222"}, kShapeMirrorAcross, 0, 0,
         6, 3, true},
        {"box wider than the tile: the wrapped right column broken", {"2222", "2122", "2222"},
         kShapeMirrorAcross, 0, 0, 6, 3, false},
    };
    for (const Case &c : cases) {
        PictolImage img = digits(c.in);
        const auto before = imgtest::values(img);
        EXPECT_EQ(stampShape(&img, img.width(), img.height(), prot.data(), c.shape, 1, c.x, c.y, c.sw, c.sh, true), c.want)
            << c.what;
        // Test mode must leave the pixels alone whether the answer is true or false.
        EXPECT_EQ(imgtest::values(img), before) << c.what;
    }
}

TEST(PlaceShapes, CountsAndIndependentPositions)
{
    // The number of shapes is width * height * T / 100000, held to 10 .. 50000, and each takes two
    // draws. 100 x 100 with T 1 would give 0.1 and is raised to 10, hence 20 draws; 1000 x 100
    // with T 500 gives exactly 500 shapes, hence 1000.
    struct Case {
        int w, h, t;
        std::int64_t draws;
    } cases[] = {{100, 100, 1, 20}, {100, 100, 0, 20}, {4000, 4000, 9999, 100000}, {1000, 100, 500, 1000}};
    for (const Case &c : cases) {
        PictolImage img = imgtest::indexed(c.w, c.h, {}, 4);
        Opt o;
        o.x = o.y = 1, o.t = c.t;
        Scripted s({}, 3);
        run(img, 70, o);  // single pixels: two draws per position
        EXPECT_EQ(s.calls(), c.draws) << c.w << "x" << c.h << " T " << c.t;
    }
    // Single pixels take fg at the drawn positions, skip protected ones and
    // ignore the colour pool.
    PictolImage img = digits(blank(6, 3), 8);
    img.setPixelIndex(4, 2, 5);
    Opt o;
    o.x = o.y = 1, o.fg = 7, o.c1 = true;
    o.protect[5] = 1;
    std::vector<long> draws;
    // The draws are x, y pairs for ten positions. Numbers 0, 3, 6 and 9 hit the protected pixel at
    // (4, 2), the others hit (1, 0), so a single pixel changes however often it is drawn.
    for (int i = 0; i < 10; ++i) draws.push_back(i % 3 == 0 ? 4 : 1), draws.push_back(i % 3 == 0 ? 2 : 0);
    Scripted s(draws);
    run(img, 70, o);
    EXPECT_EQ(rowsOf(img), (Rows{"070000", "000000", "000050"}));
}

TEST(PlaceShapes, RandomWidthsNeverReachTheLargerSpin)
{
    // Ten rectangles of spins 3 x 7 with check2 at x 0, 8, .., 32 on rows 0
    // and 20; width draws 0 .. 9 give 3 + draw % 4.
    std::vector<long> draws;
    // All ten positions are drawn before the first width, so the script lists them in that order;
    // interleaving them would feed widths in as coordinates.
    for (int i = 0; i < 10; ++i) draws.push_back(8 * (i % 5)), draws.push_back(i < 5 ? 0 : 20);
    for (int i = 0; i < 10; ++i) draws.push_back(i);
    PictolImage img = imgtest::indexed(40, 40, {}, 4);
    Opt o;
    o.x = 3, o.y = 7, o.c2 = true;
    Scripted s(draws);
    run(img, 70, o);
    for (int i = 0; i < 10; ++i) {
        const int x0 = 8 * (i % 5), y0 = i < 5 ? 0 : 20;
        // Counting stops at the first clear pixel. The rectangles start 8 columns apart and are at
        // most 6 wide, so a run cannot continue into its neighbour.
        int width = 0;
        while (x0 + width < 40 && img.pixelIndex(x0 + width, y0) == 1) ++width;
        EXPECT_EQ(width, 3 + i % 4) << i;
        EXPECT_EQ(img.pixelIndex(x0, y0 + 6), 1);
        // The height stays at the larger spin, 7: row y0 + 6 is the last one drawn and the next is
        // clear.
        EXPECT_EQ(img.pixelIndex(x0, y0 + 7), 0);
    }
}

TEST(PlaceShapes, UniformOnlyAndProtection)
{
    std::mt19937 rng(4);
    for (int type : {90, 91, 92, 93, 94, 95, 96, 97, 98}) {
        PictolImage img = imgtest::indexed(37, 23, {}, 6);
        // Scattered pixels of colour 2 spoil the uniformity of many boxes. Some may fall on the
        // same place, so there are at most 40.
        for (int k = 0; k < 40; ++k) img.setPixelIndex(int(rng() % 37), int(rng() % 23), 2);
        const PictolImage before = img.copy();
        Opt o;
        o.x = 3, o.y = 3, o.t = 2000, o.fg = 1;
        qbase::seedRandom(unsigned(type));
        run(img, type, o);
        int drawn = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                if (img.pixelIndex(x, y) == before.pixelIndex(x, y)) continue;
                ++drawn;
                // A changed pixel must have been background before; a former 2 here would mean
                // that a shape was put on a box of mixed colours.
                EXPECT_EQ(before.pixelIndex(x, y), 0) << "type " << type;
                // The ring is checked for plain rectangles only. Neighbours are taken modulo the
                // image size, so column 0 looks at column 36.
                if (type != 90) continue;
                // Rectangles: every drawn pixel had a clear ring around it.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        EXPECT_EQ(before.pixelIndex((x + dx + 37) % 37, (y + dy + 23) % 23), 0)
                            << "type " << type << " at " << x << "," << y;
            }
        // Without this the checks above would also pass if nothing had been drawn.
        EXPECT_GT(drawn, 0) << type;
    }
    // The mirror and nudge family acts only on boxes with a uniform border.
    PictolImage img = digits({"22222", "21302", "22222", "44444"}, 6);
    Opt o;
    // Only a box at the origin has a uniform border: shifted sideways, an edge column meets the 1,
    // 3 or 0 of row 1, and shifted down, the box takes in the row of 4s. Mirroring there turns
    // 21302 into 20312 and a second time back again, so both are accepted.
    o.x = 5, o.y = 3, o.t = 1;
    qbase::seedRandom(3);
    run(img, 99, o);
    for (const std::string &r : rowsOf(img)) EXPECT_TRUE(r == "22222" || r == "20312" || r == "21302" || r == "44444") << r;
}

TEST(PlaceShapes, SeededRunsRepeatAndEvenSpreadUsesTheTable)
{
    for (int type : {50, 52, 57, 61, 70, 72, 79, 81, 92, 97, 101, 104}) {
        PictolImage a = imgtest::indexed(31, 19, {}, 7), b;
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 31; ++x) a.setPixelIndex(x, y, (x / 6 + y / 5) % 3);
        // The copy is taken before the first run, so both runs start from the same pixels as well
        // as the same seed.
        b = a.copy();
        Opt o;
        o.x = 4, o.y = 2, o.t = 3000, o.c1 = true, o.c2 = type % 2 == 0, o.c3 = type % 3 == 0, o.bg = 0;
        qbase::seedRandom(11);
        run(a, type, o);
        qbase::seedRandom(11);
        run(b, type, o);
        EXPECT_EQ(imgtest::values(a), imgtest::values(b)) << type;
    }
    // Single pixels at evenly spread positions land exactly on the loader's table.
    PictolImage img = imgtest::indexed(50, 40, {}, 4);
    Opt o;
    o.x = o.y = 1, o.t = 2000, o.fg = 3;
    qbase::seedRandom(8);
    run(img, 50, o);
    // Seeding again with the same value lets the direct call build the very table the run used.
    // Its count must match the run's: 50 * 40 * 2000 / 100000 = 40 points.
    qbase::seedRandom(8);
    std::uint16_t *pts = selfAvoidTable(40, 50, 40);
    // The table holds x, y pairs and is released with std::free below; a null result must stop the
    // test before the loop reads it.
    ASSERT_NE(pts, nullptr);
    int set = 0;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(img.pixelIndex(pts[2 * i], pts[2 * i + 1]), 3);
    for (unsigned v : imgtest::values(img)) set += v == 3;
    std::free(pts);
    // The loop over the table would also pass if many points coincided, so the pixels in fg are
    // counted over the whole image.
    EXPECT_GT(set, 30);
}

TEST(PlaceShapes, SizeGradientGrowsTowardsTheBottom)
{
    // Spins 4 x 4 with check3 on 8 x 8: at y 4 with a draw of 0 the base is 4,
    // the box 2 x 2, moved down by h - sh = 6 rows (row 10 wraps to row 2);
    // at y 0 the box is 1 x 1 and moves to row 7.
    struct Case {
        int y;
        Rows want;
    } cases[] = {
        {4, {"00000000", "00000000", "00110000", "00110000", "00000000", "00000000", "00000000", "00000000"}},
        {0, {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00100000"}},
    };
    for (const Case &c : cases) {
        std::vector<long> draws;
        // All ten shapes get the same position, so they draw the same box again and the expected
        // rows show just one.
        for (int i = 0; i < 10; ++i) draws.push_back(2), draws.push_back(c.y);
        PictolImage img = digits(blank(8, 8));
        Opt o;
        o.x = o.y = 4, o.c3 = true;
        Scripted s(draws, 0);
        run(img, 70, o);
        EXPECT_EQ(rowsOf(img), c.want) << c.y;
    }
}

TEST(PlaceShapes, FiftyThousandEvenlySpreadPoints)
{
    // 9999 shapes per 100000 pixels of 4000 x 4000 is held to 50000; evenly
    // spread points never coincide, so 50000 pixels take fg.
    PictolImage img = imgtest::indexed(4000, 4000, {}, 4);
    Opt o;
    // The image holds 160 times 100000 pixels, so T 9999 asks for 1599840 shapes, far above the
    // limit.
    o.x = o.y = 1, o.t = 9999, o.fg = 2;
    qbase::seedRandom(21);
    run(img, 50, o);
    std::int64_t set = 0;
    for (int y = 0; y < 4000; ++y) {
        const uint8 *r = img.scanLine(y);
        for (int x = 0; x < 4000; ++x) set += r[x] == 2;
    }
    EXPECT_EQ(set, 50000);
}
