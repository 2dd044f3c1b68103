// The filter engine, family by family, on small hand-made images; random
// families with scripted draws worked out by hand.
#include "filtertest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

using namespace filtertest;

namespace {

std::vector<int> offsets(int n, int amp, int maxAmp, int period, bool grow, int kind)
{
    // The fill value 12345 is far outside the amplitudes used here, so an entry that
    // makeOffsetTable does not write shows up in the comparison.
    std::vector<int> t(std::size_t(n), 12345);
    makeOffsetTable(t.data(), n, amp, maxAmp, period, grow, kind == 0, kind == 1, kind == 2, kind == 3);
    return t;
}
enum { kJ = 0, kW = 1, kT = 2, kC = 3 };

PictolImage rgbRow(std::initializer_list<QRgb> px) { return imgtest::rgb(int(px.size()), 1, px); }

// A random indexed image of `colours` colours in blocks, so that regions exist.
PictolImage blobs(int w, int h, int colours, unsigned seed, int block = 3)
{
    // The image has its own generator, so building it takes nothing from the random source that
    // the filters draw from. Adding 0 or 1 per pixel roughens the blocks: with 5 colours and block
    // 3, the block at x 3, y 0 holds a mix of 7 % 5 = 2 and 8 % 5 = 3.
    std::mt19937 rng(seed);
    PictolImage img = imgtest::indexed(w, h, {}, colours);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, int((x / block * 7 + y / block * 3 + rng() % 2) % colours));
    return img;
}

}  // namespace

// ---------------------------------------------------------------- offset table

TEST(OffsetTable, HandWorkedDraws)
{
    // The two amplitude cases are chosen so that a missing limit shows. A draw of 40 gives 10 % 11
    // - 5 = 5 with the maximum of 10; an amplitude of 30 left as it is would give 10 % 31 - 15 =
    // -5, and a real amplitude of 0 would give 0.
    struct Case {
        const char *what;
        std::vector<long> draws;
        int n, amp, maxAmp, period, kind;
        std::vector<int> want;
    } cases[] = {
        // (28 >> 2) % 11 - 5 = 2; the same again is drawn once more: 8 -> -3; 36 -> 4.
        {"jitter redraw", {28, 28, 8, 36}, 3, 10, 20, 0, kJ, {2, -3, 4}},
        {"amplitude 0 takes the maximum", {40}, 1, 0, 10, 0, kJ, {5}},
        {"amplitude above the maximum", {40}, 1, 30, 10, 0, kJ, {5}},
        // Start 3 - 2 = 1; up to 2, bounce to 1, down to 0, -1; the closing
        // walk turns up once: table[0] := 0, one step from table[1].
        {"walk with its closing walk", {12, 1, 0, 1}, 4, 4, 10, 2, kW, {0, 1, 0, -1}},
    };
    for (const Case &c : cases) {
        // The script is not passed to the call, so it has to be constructed before the filter code
        // draws its first number.
        Scripted s(c.draws);
        EXPECT_EQ(offsets(c.n, c.amp, c.maxAmp, c.period, false, c.kind), c.want) << c.what;
        // Counting the draws catches a redraw too many or too few even where the table happens to
        // come out right.
        EXPECT_EQ(s.used(), c.draws.size()) << c.what;
    }
}

TEST(OffsetTable, WavesAndGrowth)
{
    // One full wave spans the 100 rows. The triangle swings between +amp/2 and -amp/2, falling by
    // 10 / 50 = 0.2 a row; row 99 is therefore at 4.8, which is cut to 4.
    const std::vector<int> tri = offsets(100, 10, 50, 4, false, kT);
    EXPECT_EQ(tri[0], 5);  // starts at +amp/2
    EXPECT_EQ(tri[25], 0);
    EXPECT_EQ(tri[50], -5);
    EXPECT_EQ(tri[99], 4);  // and comes back to +5 at row 100
    for (int v : tri) EXPECT_TRUE(v >= -5 && v <= 5);
    // The cosine swings by the full amplitude, not half of it. Adding 0.5 before the cut gives
    // 10.5 -> 10 at the start and 0.5 -> 0 at a quarter of the wave.
    const std::vector<int> cosv = offsets(100, 10, 50, 4, false, kC);
    EXPECT_EQ(cosv[0], 10);
    EXPECT_EQ(cosv[25], 0);
    EXPECT_EQ(cosv[50], -9);  // (int)(-10 + 0.5) truncates toward zero
    // Growing: the first entry has amplitude 0.
    Scripted s({400, 400, 400}, 400);
    // The amplitude of 0 at the first entry must be used as such and not be replaced by the
    // maximum. With the full amplitude of 30, the draw of 400 would give 100 % 31 - 15 = -8.
    EXPECT_EQ(offsets(3, 30, 30, 0, true, kJ)[0], 0);
}

TEST(OffsetTable, ClosedWalkJoinsUp)
{
    // The index (i + 1) % n also compares the last entry with the first, so the table must close
    // into a ring without a jump. The closing walk may have to alter entries to get there, but
    // neighbours still may not differ by more than 1.
    for (unsigned seed = 1; seed <= 40; ++seed)
        for (int n : {7, 50, 333}) {
            qbase::seedRandom(seed);
            const std::vector<int> t = offsets(n, 10, 100, 3, false, kW);
            for (int i = 0; i < n; ++i)
                ASSERT_LE(std::abs(t[i] - t[(i + 1) % n]), 1) << "seed " << seed << " n " << n << " i " << i;
        }
}

// ---------------------------------------------------------------- displacement

TEST(Displacement, RowsAndColumnsWithProtection)
{
    // With both ends respected, a pixel is left alone if it is protected or if its source is. Row
    // 01234 with 3 protected: column 2 would receive the 3 and keeps its 2, column 3 is the 3
    // itself, and column 4 takes the 0 from the far side, giving 12230. Type 2 disregards the
    // list: in the last case the protected 3 moves from (1, 1) to (0, 0).
    struct Case {
        const char *what;
        int type;
        Rows in;
        std::vector<long> draws;
        std::vector<int> protect;
        Rows want;
    } cases[] = {
        // T 2: offsets (draw >> 2) % 3 - 1: 8 -> +1 (row 0 moves left), 4 -> 0.
        {"row moved left", 0, {"01234", "56789"}, {8, 4}, {}, {"12340", "56789"}},
        {"both ends respected", 0, {"01234", "56789"}, {8, 4}, {3}, {"12230", "56789"}},
        {"column moved up", 1, {"03", "14", "25"}, {8, 4}, {}, {"13", "24", "05"}},
        {"column through a buffer", 1, {"03", "14", "25"}, {8, 4}, {1}, {"03", "14", "05"}},
        // rowTable +1 -1, colTable 0 +1 (see the pixel walk in the filter).
        {"both directions, no protection", 2, {"01", "23"}, {8, 0, 4, 8}, {3}, {"30", "12"}},
    };
    for (const Case &c : cases) {
        PictolImage img = digits(c.in);
        Opt o;
        o.t = 2;
        for (int p : c.protect) o.protect[p] = 1;
        Scripted s(c.draws);
        run(img, c.type, o);
        EXPECT_EQ(rowsOf(img), c.want) << c.what;
    }
    // The same shift on 24-bit pixels, which must be moved as whole triples, with the first one
    // wrapping to the end.
    PictolImage rgb = rgbRow({0x111111, 0x222222, 0x333333});
    Scripted s({8});
    Opt o;
    o.t = 2;
    run(rgb, 0, o);
    EXPECT_EQ(rgb24(rgb), (std::vector<unsigned>{0x222222, 0x333333, 0x111111}));
}

TEST(Displacement, SeededRunsRepeat)
{
    // These types draw random numbers. The first run uses the stream up, so the seed has to be set
    // again before the second; a result that depended on anything besides seed, image and options
    // could then differ.
    for (int type : {0, 1, 2, 7, 8, 9, 10, 11, 12, 28, 29, 30, 31, 32, 33, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46}) {
        PictolImage a = blobs(13, 9, 6, 7), b = a.copy();
        Opt o;
        o.t = 4;
        o.x = 3;
        o.y = 2;
        qbase::seedRandom(99);
        run(a, type, o);
        qbase::seedRandom(99);
        run(b, type, o);
        EXPECT_EQ(imgtest::values(a), imgtest::values(b)) << type;
    }
}

// ---------------------------------------------------------------- run filling

TEST(RunFilling, Cases)
{
    // X limits the run length for rows and Y for columns; a limit of 0 turns the filter off. Types
    // 3 and 4 paint short runs of bg with fg, type 5 short runs of the other colours. Protection
    // of a colour other than fg works unlike elsewhere: in 0150 the protected 5 joins the 1 beside
    // it in one run of two, and both are painted, giving 0220.
    struct Case {
        const char *what;
        int type;
        Rows in;
        int fg, bg, x, y;
        std::vector<int> protect;
        Rows want;
    } cases[] = {
        {"A B B A: both B painted", 3, {"0110"}, 2, 1, 2, 0, {}, {"0220"}},
        {"B B B B: nothing", 3, {"1111"}, 2, 1, 2, 0, {}, {"1111"}},
        {"a run across the edge", 3, {"1001"}, 2, 1, 2, 0, {}, {"2002"}},
        {"a run longer than X", 3, {"01110"}, 2, 1, 2, 0, {}, {"01110"}},
        {"protected colours count as gaps", 3, {"0150"}, 2, 1, 2, 0, {5}, {"0220"}},
        {"short runs of other colours", 5, {"1001"}, 2, 1, 2, 0, {}, {"1221"}},
        {"columns", 4, {"0", "1", "1", "0"}, 2, 1, 0, 2, {}, {"0", "2", "2", "0"}},
        {"fg equal to bg", 3, {"0110"}, 1, 1, 2, 0, {}, {"0110"}},
        {"fg protected", 3, {"0110"}, 2, 1, 2, 0, {2}, {"0110"}},
        {"length 0", 3, {"0110"}, 2, 1, 0, 0, {}, {"0110"}},
    };
    for (const Case &c : cases) {
        PictolImage img = digits(c.in);
        Opt o;
        o.fg = c.fg, o.bg = c.bg, o.x = c.x, o.y = c.y;
        for (int p : c.protect) o.protect[p] = 1;
        run(img, c.type, o);
        EXPECT_EQ(rowsOf(img), c.want) << c.what;
    }
}

// ---------------------------------------------------------------- scatter

TEST(Scatter, RowsColumnsAndDisc)
{
    // In the first case the sources are columns -1, 0 and 3, which wrap to 2, 0 and 0 and give
    // 200, although wrap is off; that flag makes its difference in the disc cases. There each
    // pixel takes its left neighbour, so column 0 reads the last column when wrapping and itself
    // when clamped. A protected source leaves the target as it was.
    struct Case {
        const char *what;
        int type;
        Rows in;
        int x, y, t;
        bool wrap;
        std::vector<long> draws;
        long after;
        std::vector<int> protect;
        Rows want;
    } cases[] = {
        // Window 2, half 1: sources x - 1 + {0, 0, 2}.
        {"row scatter", 7, {"012"}, 0, 0, 2, false, {0, 0, 8}, 0, {}, {"200"}},
        {"row scatter, both ends", 7, {"012"}, 0, 0, 2, false, {0, 0, 8}, 0, {2}, {"002"}},
        {"column scatter", 8, {"0", "1", "2"}, 0, 0, 2, false, {0, 0, 8}, 0, {}, {"2", "0", "0"}},
        {"column scatter, protected", 8, {"0", "1", "2"}, 0, 0, 2, false, {0, 0, 8}, 0, {2}, {"0", "0", "2"}},
        // Radii 1 x 1: the list starts with (-1, 0); draws of 0 pick it always.
        {"disc, wrapping", 9, {"012", "345"}, 1, 1, 0, true, {}, 0, {}, {"201", "534"}},
        {"disc, clamped", 9, {"012", "345"}, 1, 1, 0, false, {}, 0, {}, {"001", "334"}},
        {"disc, protected target", 9, {"012", "345"}, 1, 1, 0, true, {}, 0, {1}, {"212", "534"}},
        {"disc, protected source", 9, {"012", "345"}, 1, 1, 0, true, {}, 0, {2}, {"002", "534"}},
        {"disc of radius 0", 9, {"012", "345"}, 0, 0, 0, true, {}, 3, {}, {"012", "345"}},
    };
    for (const Case &c : cases) {
        PictolImage img = digits(c.in);
        Opt o;
        o.x = c.x, o.y = c.y, o.t = c.t, o.wrap = c.wrap;
        for (int p : c.protect) o.protect[p] = 1;
        Scripted s(c.draws, c.after);
        run(img, c.type, o);
        EXPECT_EQ(rowsOf(img), c.want) << c.what;
    }
    // 24-bit: the mean of 32 equal draws is the drawn pixel.
    for (int type : {7, 9}) {
        // Both types are set up to read the pixel to the left, so the row turns right by one and
        // 0x708090 comes round to the front. A rounding error in the mean would show in the exact
        // comparison.
        PictolImage rgb = rgbRow({0x102030, 0x405060, 0x708090});
        Opt o;
        o.t = type == 7 ? 2 : 0;
        o.x = o.y = 1;
        o.wrap = true;
        Scripted s({});
        run(rgb, type, o);
        EXPECT_EQ(rgb24(rgb), (std::vector<unsigned>{0x708090, 0x102030, 0x405060})) << type;
    }
}

TEST(Scatter, DiscClipsItsRectangleAndRadii)
{
    PictolImage img = blobs(11, 7, 5, 3), before = img.copy();
    Opt o;
    o.x = o.y = 2;
    // A rectangle wholly outside the image does nothing.
    img.applyFilter(20, 0, 5, 5, o.protect.data(), true, 9, 1, 0, 2, 2, 0, false, false, false);
    EXPECT_EQ(imgtest::values(img), imgtest::values(before));
    // Radii far above 127 stay a disc of 127: no stray reads, values of the image only.
    img.applyFilter(-3, -3, -1, -1, o.protect.data(), true, 9, 1, 0, 9999, 9999, 0, false, false, true);
    // The image was built with indices 0 to 4, so a 5 or more cannot have come from one of its
    // pixels.
    for (unsigned v : imgtest::values(img)) EXPECT_LT(v, 5u);
}

// ---------------------------------------------------------------- random palette colours

TEST(RandomColours, HandWorked)
{
    // Colours come from a pool of the unprotected palette entries, not from those in the picture.
    // With 1 protected the pool is {0, 2}, so a draw of 1 gives 2; the protected pixel beside it
    // takes no draw. In the sized bands the heights are 2, 1 and 2, and the last is cut off at the
    // bottom edge.
    struct Case {
        const char *what;
        int type;
        Rows in;
        int colours, x, y, t;
        std::vector<int> protect;
        std::vector<long> draws;
        Rows want;
    } cases[] = {
        {"fewer than two free colours", 10, {"01"}, 3, 0, 0, 0, {0, 1}, {}, {"01"}},
        {"pixels from the pool", 10, {"01"}, 3, 0, 0, 0, {1}, {1}, {"21"}},
        {"one-row bands", 11, {"0", "0", "0"}, 3, 0, 0, 0, {}, {1, 2, 0}, {"1", "2", "0"}},
        // Colour 0 is redrawn (it is the previous one); heights 1 + draw % 2.
        {"bands of sizes", 11, {"0", "0", "0", "0"}, 3, 1, 3, 0, {}, {0, 1, 1, 2, 0, 0, 1}, {"1", "1", "2", "0"}},
        {"column bands", 12, {"0000"}, 3, 1, 3, 0, {}, {0, 1, 1, 2, 0, 0, 1}, {"1120"}},
        {"mosaic", 10, {"0000", "0000"}, 3, 2, 1, 1, {}, {1, 2, 0, 1}, {"1122", "0011"}},
        // First colour 2 at offset 1, then 0 (2 redrawn), 1, 2 (1 redrawn).
        {"segments", 11, {"0000"}, 3, 1, 1, 1, {}, {2, 1, 2, 0, 1, 1, 2}, {"2201"}},
    };
    for (const Case &c : cases) {
        // The palette size must be given here, as it decides the size of the pool and with it what
        // a draw means.
        PictolImage img = digits(c.in, c.colours);
        Opt o;
        o.x = c.x, o.y = c.y, o.t = c.t;
        for (int p : c.protect) o.protect[p] = 1;
        Scripted s(c.draws);
        run(img, c.type, o);
        EXPECT_EQ(rowsOf(img), c.want) << c.what;
        EXPECT_EQ(s.used(), c.draws.size()) << c.what;
    }
}

// ---------------------------------------------------------------- geometry-like types

TEST(Geometry, HandWorked)
{
    // In the shear, rows 0, 1 and 2 turn right by 1, 2 and 3 columns, the last being a full turn.
    // Strips of 4 on 10 columns mirror 0123 and 4567 and leave the remaining 89 alone; if one half
    // of a mirrored pair is protected, both stay. With T 1, X is the number of strips instead: 3
    // of them are 3, 3 and 4 columns wide.
    struct Case {
        const char *what;
        int type;
        Rows in;
        int x, y, t;
        std::vector<int> protect;
        Rows want;
    } cases[] = {
        {"shear: one turn over the height", 13, {"012", "012", "012"}, 0, 0, 0, {}, {"201", "120", "012"}},
        {"fill with colour 3 protected", 17, {"0312", "3333"}, 0, 0, 0, {3}, {"1311", "3333"}},
        {"rotate left, X 0 is 1", 20, {"012"}, 0, 0, 0, {}, {"120"}},
        {"rotate right by the width", 21, {"012"}, 3, 0, 0, {}, {"012"}},
        {"rotate right", 21, {"012"}, 1, 0, 0, {1}, {"201"}},
        {"rotate up", 22, {"0", "1", "2"}, 0, 1, 0, {}, {"1", "2", "0"}},
        {"rows regrouped", 24, {"0", "1", "2", "3"}, 0, 2, 0, {}, {"0", "2", "1", "3"}},
        {"columns regrouped", 25, {"0123"}, 2, 0, 0, {}, {"0213"}},
        {"regrouping step below 2", 24, {"0", "1", "2", "3"}, 0, 1, 0, {}, {"0", "1", "2", "3"}},
        {"strips of 4 on 10 columns", 34, {"0123456789"}, 4, 0, 0, {}, {"3210765489"}},
        {"strips, protected pair kept", 34, {"0123456789"}, 4, 0, 0, {0}, {"0213765489"}},
        {"bands of 2 rows", 35, {"01", "23", "45"}, 0, 2, 0, {}, {"23", "01", "45"}},
        {"three even strips", 34, {"0123456789"}, 3, 0, 1, {}, {"2105439876"}},
        {"more even strips than columns", 34, {"0123456789"}, 15, 0, 1, {}, {"0123456789"}},
        {"even strips need one strip", 34, {"0123456789"}, 0, 0, 1, {}, {"0123456789"}},
    };
    for (const Case &c : cases) {
        PictolImage img = digits(c.in);
        Opt o;
        o.x = c.x, o.y = c.y, o.t = c.t;
        for (int p : c.protect) o.protect[p] = 1;
        run(img, c.type, o);
        EXPECT_EQ(rowsOf(img), c.want) << c.what;
    }
}

TEST(Geometry, InversePairsRestore)
{
    // The second type must undo the first with the same options, including X and Y of 0, where the
    // filters use defaults of their own. The regrouping steps 2 and 5 divide the height of 10, and
    // 2 and 7 the width of 14.
    struct Case {
        int a, b, x, y, t;
    } cases[] = {
        {13, 14, 0, 0, 0}, {13, 14, 3, 0, 0}, {13, 14, 0, 5, 0}, {13, 14, 2, 0, 7},
        {15, 16, 0, 0, 0}, {15, 16, 0, 2, 0}, {15, 16, 4, 0, 0}, {15, 16, 0, 3, 9},
        {22, 23, 0, 3, 0}, {22, 23, 0, 0, 0}, {20, 21, 5, 0, 0},
        {24, 26, 0, 2, 0}, {24, 26, 0, 5, 0}, {25, 27, 2, 0, 0}, {25, 27, 7, 0, 0},
    };
    for (const Case &c : cases)
        for (int depth : {8, 24}) {
            // 14 x 10: heights and widths that are multiples of the regrouping steps.
            PictolImage img = blobs(14, 10, 9, unsigned(c.a * 31 + c.x));
            // The conversion comes before the values are recorded, so the 24-bit round compares
            // colours with colours.
            if (depth == 24) img.convertTo(2);
            const std::vector<unsigned> before = imgtest::values(img);
            Opt o;
            o.x = c.x, o.y = c.y, o.t = c.t;
            run(img, c.a, o);
            run(img, c.b, o);
            EXPECT_EQ(imgtest::values(img), before) << c.a << "/" << c.b << " " << c.x << "," << c.y << "," << c.t << " depth " << depth;
        }
}

// ---------------------------------------------------------------- growing walkers

TEST(Walkers, StickOnlyAsForegroundAndSkipProtected)
{
    for (int type = 36; type <= 41; ++type) {
        // The row of 2s is what walkers can stick to, and the 3s around it are protected
        // obstacles. A pixel that changed must have become fg, and the 3s must all survive.
        PictolImage img = digits({"000000000", "000000000", "000030000", "000303000", "222222222",
                                  "000303000", "000030000", "000000000", "000000000"});
        const std::vector<unsigned> before = imgtest::values(img);
        Opt o;
        o.fg = 1, o.bg = 2, o.t = 1000;
        o.protect[3] = 1;
        qbase::seedRandom(unsigned(type));
        run(img, type, o);
        const std::vector<unsigned> after = imgtest::values(img);
        int changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (before[i] == 3) {
                EXPECT_EQ(after[i], 3u);
            }
            if (after[i] != before[i]) {
                EXPECT_EQ(after[i], 1u) << type;
                ++changed;
            }
        }
        // Without this a filter that did nothing would pass the checks above.
        EXPECT_GT(changed, 0) << type;
    }
    // By hand on 0 0 0 2 (fg 1, bg 2): the first walker starts at column 0,
    // steps right twice and sticks beside the 2; the others start on the 2.
    struct Case {
        int type;
        Rows want;
    } cases[] = {{39, {"0012"}}, {40, {"0012"}}, {36, {"0002"}}};
    for (const Case &c : cases) {
        PictolImage img = digits({"0002"});
        Opt o;
        o.fg = 1, o.bg = 2;
        // Once the script is used up each draw yields 3, and 3 % 4 is the column of the 2, so the
        // later walkers start there. Types 39 and 40 leave one new pixel from the first walker;
        // the same draws change nothing for type 36.
        Scripted s({0, 0, 4, 4}, 3);
        run(img, c.type, o);
        EXPECT_EQ(rowsOf(img), c.want) << c.type;
    }
    // Nothing to stick to: nothing changes.
    PictolImage img = digits({"0000", "0000"});
    Opt o;
    o.fg = 1, o.bg = 2, o.t = 9999;
    run(img, 36, o);
    EXPECT_EQ(rowsOf(img), (Rows{"0000", "0000"}));
}

// ---------------------------------------------------------------- gradients

TEST(Gradients, HandWorked)
{
    // The images start out filled with 9, a colour outside the ramps, so an unpainted pixel can be
    // told from a painted one. The index ramp has 6 pixels for 3 steps, 2 pixels a step; pixel 4
    // gets 0 + 4 / 2 + 1 = 3. Five steps do not fit into 2 pixels, and nothing is painted.
    struct Case {
        const char *what;
        int type;
        Rows in;
        int fg, bg, x, y;
        bool c1, c3;
        std::vector<long> draws;
        long after;
        Rows want;
    } cases[] = {
        {"two colours dithered", 46, {"9999"}, 0, 1, 0, 0, false, false, {3, 3, 0, 0}, 0, {"0011"}},
        // unit 2, q = pos / 2, e = 1 always with draws of 0.
        {"index ramp", 46, {"999999"}, 0, 3, 0, 0, true, false, {}, 0, {"112233"}},
        {"index ramp down the rows", 47, {"9", "9", "9", "9", "9", "9"}, 0, 3, 0, 0, true, false, {}, 0,
         {"1", "1", "2", "2", "3", "3"}},
        {"mirrored on one column", 46, {"9", "9"}, 0, 3, 0, 0, true, true, {}, 0, {"9", "9"}},
        {"fg equal to bg", 46, {"9999"}, 2, 2, 0, 0, false, false, {}, 0, {"9999"}},
        {"ramp longer than the image", 46, {"99"}, 0, 5, 0, 0, true, false, {}, 0, {"99"}},
    };
    for (const Case &c : cases) {
        PictolImage img = digits(c.in);
        Opt o;
        o.fg = c.fg, o.bg = c.bg, o.x = c.x, o.y = c.y, o.c1 = c.c1, o.c3 = c.c3;
        Scripted s(c.draws, c.after);
        run(img, c.type, o);
        EXPECT_EQ(rowsOf(img), c.want) << c.what;
    }
    // Red at column x is 255 * x / 5, so the last pixel has 204 = 0xCC and bg itself is not
    // reached.
    PictolImage rgb = imgtest::rgb(5, 1, {0, 0, 0, 0, 0});
    Opt o;
    o.fg = 0x000000, o.bg = 0xFF0000;
    run(rgb, 46, o);
    EXPECT_EQ(rgb24(rgb), (std::vector<unsigned>{0x000000, 0x330000, 0x660000, 0x990000, 0xCC0000}));
    // Radial: the centre pixel has distance 0 and takes fg.
    PictolImage rad = imgtest::rgb(5, 5, {});
    // fg and bg carry over from the linear case. X 3 and Y 4 give the radius 5, and the corner's
    // distance of 2.83 from the centre is cut to 2, which makes 102 = 0x66.
    o.x = 3, o.y = 4;
    run(rad, 47, o);
    EXPECT_EQ(rad.rgbPixel(2, 2) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(rad.rgbPixel(0, 0) & 0xFFFFFF, 0x660000u);  // d 2 of R 5: 255 * 2 / 5
    // Mirrored index ramp on odd widths stays between fg and bg.
    for (int w : {5, 7, 9}) {
        // The fill of 9 lies above the ramp's 0 to 2, so a middle column left out by the mirroring
        // would fail as well.
        PictolImage img = digits({std::string(std::size_t(w), '9')});
        Opt m;
        m.fg = 0, m.bg = 2, m.c1 = true, m.c3 = true;
        qbase::seedRandom(5);
        run(img, 46, m);
        for (unsigned v : imgtest::values(img)) EXPECT_LE(v, 2u) << w;
    }
}

// ---------------------------------------------------------------- inner contour band

namespace {

// The band as the plain ordered search finds it: the exchange-sorted offset
// list walked for every pixel, pending writes flushed as the filter does.
void referenceBand(PictolImage &img, const uint8 *prot, bool wrap, int fg, int bg, int X, int Y, int T,
                   bool c1, bool c2)
{
    const int w = img.width(), h = img.height();
    const int lo = std::max(2, std::min(30, std::min(X, Y))), hi = std::max(2, std::min(30, std::max(X, Y)));
    // The number of draws and their order must match the filter, or the two would part from here
    // on; equal limits therefore take no draw. The upper limit is excluded: X 4 and Y 2 give a
    // radius of 2 or 3.
    const int r = lo != hi ? int(lo + qbase::qRandom() % (hi - lo)) : lo;
    int k = fg;
    // The random colour is drawn from the unprotected ones, and with fewer than two of them k
    // stays fg and no draw is made.
    if (c1) {
        std::vector<int> pool;
        for (int i = 0; i < img.colorCount(); ++i)
            if (!prot[i]) pool.push_back(i);
        if (pool.size() >= 2) k = pool[std::size_t(qbase::qRandom() % long(pool.size()))];
    }
    // The second modulo is needed because % keeps the sign in C++: for width 5, column -7 gives
    // -2, then 3. It also copes with radii several times the image size.
    auto col = [&](int q) { return wrap ? ((q % w) + w) % w : std::clamp(q, 0, w - 1); };
    auto row = [&](int q) { return wrap ? ((q % h) + h) % h : std::clamp(q, 0, h - 1); };
    struct E {
        int dx, dy, d2;
    };
    std::vector<E> list;
    for (int dx = -r; dx <= r; ++dx)
        for (int dy = -r; dy <= r; ++dy)
            if (dx * dx + dy * dy <= r * r) list.push_back({dx, dy, dx * dx + dy * dy});
    // Entries of equal distance may end up in any order without harm: the loop below uses just d2
    // of the first hit, and in a sorted list that is the smallest one.
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i; j < list.size(); ++j)
            if (list[j].d2 < list[i].d2) std::swap(list[i], list[j]);
    const int s = T != 0 ? T : 1;
    int t;
    if (!c2) {
        t = std::max(1, r - s);
    } else {
        // The first draw decides whether a second is made. If it leaves t at 1 or below, t is 1;
        // otherwise the value is thrown away and drawn anew, so both draws have to stay in place.
        t = int(r - 1 - qbase::qRandom() % s);
        t = t <= 1 ? 1 : std::max(1, int(r - 1 - qbase::qRandom() % s));
    }
    // The reserve is large enough because a pixel queues at most one write. A row starts with no
    // more than 4 * w * r entries and adds up to w, which stays below 8 * w * r as r is at least
    // 2.
    img.reservePendingWrites(8 * std::int64_t(w) * r);
    auto *d = img.data();
    d->pendingCount = 0;
    for (int y = 0; y < h; ++y) {
        if (d->pendingCount > 4 * std::int64_t(w) * r) img.applyPendingWrites(prot, false);
        for (int x = 0; x < w; ++x) {
            const int v = img.pixelIndex(x, y);
            if (v == k || prot[v]) continue;
            const E *found = nullptr;
            // The centre comes first in the list and never differs from itself, so a hit is a true
            // neighbour. A pixel with no other colour within r lies too deep inside its region and
            // is left alone.
            for (const E &e : list)
                if (img.pixelIndex(col(x + e.dx), row(y + e.dy)) != v) {
                    found = &e;
                    break;
                }
            if (!found) continue;
            // With r 3 and t 2, a nearest other colour at squared distance 5, 8 or 9 gives k, and
            // one at 1, 2 or 4 gives bg. The writes are queued so that a freshly painted pixel
            // does not count as another colour for the next ones.
            if (found->d2 > t * t)
                img.setPendingWrite(d->pendingCount++, std::int64_t(y) * w + x, unsigned(k));
            else if (!(k == bg || c1))
                img.setPendingWrite(d->pendingCount++, std::int64_t(y) * w + x, unsigned(bg));
        }
    }
    img.applyPendingWrites(prot, true);
    img.freePendingWrites();
    d->pendingCount = 0;
}

}  // namespace

TEST(InnerContourBand, EqualsThePlainOrderedSearch)
{
    // The sizes include unequal limits that make the radius random, regions much larger than the
    // radius, and a 5 x 5 image with radius 30, where the disc wraps round several times.
    struct Case {
        int w, h, block, x, y, t;
        bool wrap, c1, c2;
    } cases[] = {
        {23, 17, 6, 3, 3, 1, true, false, false}, {23, 17, 6, 4, 2, 0, false, false, false},
        {31, 29, 9, 5, 8, 2, true, false, true},  {31, 29, 9, 6, 6, 3, false, true, false},
        {40, 12, 11, 2, 30, 1, true, false, false}, {9, 40, 5, 3, 3, 0, true, true, true},
        {70, 70, 25, 4, 4, 1, true, false, false}, {5, 5, 2, 30, 30, 1, true, false, false},
    };
    for (const Case &c : cases)
        for (unsigned seed : {1u, 2u}) {
            PictolImage a = blobs(c.w, c.h, 5, seed, c.block), b = a.copy();
            const std::vector<uint8> prot = protectList({3});
            // Filter and reference start from the same seed, so the comparison also fails if they
            // draw in a different order.
            qbase::seedRandom(seed);
            a.applyFilter(prot.data(), c.wrap, 45, 1, 0, c.x, c.y, c.t, c.c1, c.c2, false);
            qbase::seedRandom(seed);
            referenceBand(b, prot.data(), c.wrap, 1, 0, c.x, c.y, c.t, c.c1, c.c2);
            EXPECT_EQ(imgtest::values(a), imgtest::values(b)) << c.w << "x" << c.h << " seed " << seed;
        }
    PictolImage one = digits({"4444", "4444", "4444"});
    run(one, 45, Opt{});
    EXPECT_EQ(rowsOf(one), (Rows{"4444", "4444", "4444"}));
}

// ---------------------------------------------------------------- refusals and the sweep

TEST(Engine, UnassignedAndIndexedOnlyTypesDoNothing)
{
    std::vector<int> none = {-1, 18, 19, 48, 49, 105, 110, 1000};
    for (int t = 62; t <= 69; ++t) none.push_back(t);
    for (int t = 82; t <= 89; ++t) none.push_back(t);
    for (int type : none) {
        PictolImage img = blobs(7, 5, 6, 1), rgb = img.copy();
        rgb.convertTo(2);
        const auto a = imgtest::values(img), b = imgtest::values(rgb);
        // The options are well away from 0, so an unchanged image cannot be put down to a size or
        // count of nothing.
        Opt o;
        o.x = o.y = 3, o.t = 50;
        run(img, type, o);
        run(rgb, type, o);
        EXPECT_EQ(imgtest::values(img), a) << type;
        EXPECT_EQ(imgtest::values(rgb), b) << type;
    }
    for (int type : {3, 4, 5, 6, 10, 11, 12, 25, 27, 36, 37, 38, 39, 40, 41, 45}) {
        PictolImage rgb = blobs(7, 5, 6, 2);
        rgb.convertTo(2);
        const auto b = imgtest::values(rgb);
        Opt o;
        o.x = o.y = 3, o.t = 500, o.fg = 0xFF0000;
        run(rgb, type, o);
        EXPECT_EQ(imgtest::values(rgb), b) << type;
    }
}

TEST(Engine, RandomSweepKeepsProtectionAndBounds)
{
    std::mt19937 rng(20261212);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    // Types missing here may change protected pixels by design: type 2 moves them, type 3 paints
    // over them and type 21 rotates them along, as the cases further up expect.
    auto respects = [](int t) {
        return (t >= 7 && t <= 12) || t == 17 || (t >= 34 && t <= 41) || (t >= 45 && t <= 47) ||
               (t >= 50 && t <= 61) || (t >= 70 && t <= 81) || (t >= 90 && t <= 104) || t == 0 || t == 1 ||
               (t >= 13 && t <= 16) || t == 28 || t == 29 || t == 31 || t == 32 || t == 42 || t == 43;
    };
    double slowest = 0;
    for (int round = 0; round < 20; ++round)
        for (int type = -1; type <= 110; ++type) {
            const int w = pick(1, 37), h = pick(1, 23);
            const bool indexed = rng() % 3 != 0;
            const int colours = pick(1, 256);
            PictolImage img = imgtest::indexed(w, h, {}, colours);
            // Patches of 5 x 4 pixels share a base index, and about a quarter of the pixels get up
            // to 5 added, so the filters find both runs and single odd pixels.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, pick(0, std::min(colours, 6) - 1) * (rng() % 4 == 0 ? 1 : 0) + (x / 5 + y / 4) % colours);
            if (!indexed) img.convertTo(2);
            std::vector<uint8> prot(256, 0);
            for (int i = 0; i < 256; ++i) prot[i] = rng() % 4 == 0;
            // Mostly the spin boxes' 0 .. 9999; now and then a negative value
            // from a caller that does not check.
            const auto spin = [&]() { return rng() % 3 == 0 ? pick(0, 9999) : (rng() % 8 == 0 ? pick(-9999, -1) : pick(0, 12)); };
            const int fg = indexed ? pick(0, 255) : int(rng() & 0xFFFFFF), bg = indexed ? pick(0, 255) : int(rng() & 0xFFFFFF);
            const int sx = spin(), sy = spin(), st = spin();
            const bool c1 = rng() & 1, c2 = rng() & 1, c3 = rng() & 1, wrap = rng() & 1;
            const PictolImage before = img.copy();
            // Types span fewer than 1000 values, so each pair of round and type has its own seed,
            // the smallest being 4. The images come from the running generator, however: an extra
            // draw anywhere in the loop changes all the cases after it.
            qbase::seedRandom(unsigned(round * 1000 + type + 5));
            const auto start = std::chrono::steady_clock::now();
            img.applyFilter(prot.data(), wrap, type, fg, bg, sx, sy, st, c1, c2, c3);
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            slowest = std::max(slowest, secs);
            // The limit of one second is there for the large and negative option values, which
            // must not turn into loop counts without bound. Just the filter call is timed, not the
            // building of the image.
            EXPECT_LT(secs, 1.0) << "type " << type;
            // Protection goes by palette index, so 24-bit images are run for time and bounds
            // alone. The index before the call decides whether a pixel was protected.
            if (indexed && respects(type))
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (prot[before.pixelIndex(x, y)]) {
                            ASSERT_EQ(img.pixelIndex(x, y), before.pixelIndex(x, y))
                                << "type " << type << " at " << x << "," << y << " spins " << sx << " " << sy << " " << st;
                        }
        }
    RecordProperty("slowest_call_ms", int(slowest * 1000));
}
