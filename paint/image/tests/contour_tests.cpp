// Contour smoothing, despeckling and editing kernels on small hand-made
// images, and the window kernels against a plain reading of their rules.
#include "contour.h"
#include "contour_util.h"
#include "imgtest.h"

#include <qbase/random.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

// '.' is 0, '#' is 1, digits are their value, 'a'.. are 10 ..
PictolImage grid(std::initializer_list<const char *> rows, int colours = 16)
{
    // The first row sets the width, so there must be at least one row, and each further row has to
    // be as long as the first.
    const int h = int(rows.size()), w = int(std::string(*rows.begin()).size());
    PictolImage img = imgtest::indexed(w, h, {}, colours);
    int y = 0;
    for (const char *r : rows) {
        for (int x = 0; x < w; ++x) {
            const char c = r[x];
            // '.' and '#' sort before the digits in ASCII, so they are tested first; '#' would
            // otherwise pass the test against '9' and give 35 - 48 = -13.
            img.setPixelIndex(x, y, c == '.' ? 0 : c == '#' ? 1 : c <= '9' ? c - '0' : c - 'a' + 10);
        }
        ++y;
    }
    return img;
}

// Inverse of grid, so a result can be compared with a picture typed in the test. 0 and 1 come out
// as '.' and '#', so expected pictures must not use the digits 0 or 1.
std::vector<std::string> rowsOf(const PictolImage &img)
{
    std::vector<std::string> out;
    for (int y = 0; y < img.height(); ++y) {
        std::string r;
        for (int x = 0; x < img.width(); ++x) {
            const int v = img.pixelIndex(x, y);
            r += v == 0 ? '.' : v == 1 ? '#' : v < 10 ? char('0' + v) : char('a' + v - 10);
        }
        out.push_back(r);
    }
    return out;
}

std::vector<std::string> S(std::initializer_list<const char *> rows) { return {rows.begin(), rows.end()}; }

PictolImage noise(int w, int h, int colours, unsigned seed, int bias = 0)
{
    PictolImage img = imgtest::indexed(w, h, {}, colours);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blocks with noise, so borders and specks both occur.
            int v = ((x / 5 + y / 4) % colours);
            // 20 + bias percent of the pixels are redrawn. A redraw may hit the block's own
            // colour, so with 4 colours and bias 20 about 40 * 3 / 4 = 30 percent end up
            // different.
            if (int(rng() % 100) < 20 + bias) v = int(rng() % unsigned(colours));
            img.setPixelIndex(x, y, v);
        }
    return img;
}

PictolImage rgbNoise(int w, int h, unsigned seed)
{
    PictolImage img;
    img.create(w, h, 24);
    std::mt19937 rng(seed);
    for (int64_t i = 0; i < img.numBytes(); ++i) img.bits()[i] = uint8(rng());
    return img;
}

// The random source is a plain function without arguments and can't carry a value, so the value
// sits here for fixedRandom to return.
long constantRandom;
long fixedRandom() { return constantRandom; }
// Installs the constant source for the length of a block and passes nullptr at its end, even when
// an assertion leaves the block early. Objects must not be nested: an inner one would change the
// outer one's value and its end would remove the source for both.
struct FixedRandom {
    explicit FixedRandom(long v)
    {
        constantRandom = v;
        qbase::setRandomSource(fixedRandom);
    }
    ~FixedRandom() { qbase::setRandomSource(nullptr); }
};

// ---------------------------------------------------------------- averageContour

TEST(AverageContour, LinesSurviveAndSpecksGo)
{
    // The lines reach both borders of the picture and must keep their end pixels too, while a dot
    // with no neighbour of its colour is outvoted by the background.
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {S({"..#..", "..#..", "..#..", "..#..", "..#.."}), S({"..#..", "..#..", "..#..", "..#..", "..#.."})},
        {S({"#....", ".#...", "..#..", "...#.", "....#"}), S({"#....", ".#...", "..#..", "...#.", "....#"})},
        {S({".....", ".....", "#####", ".....", "....."}), S({".....", ".....", "#####", ".....", "....."})},
        {S({".....", ".....", "..#..", ".....", "....."}), S({".....", ".....", ".....", ".....", "....."})},
        // A ragged border: the lone notch is voted away.
        {S({"......", "......", "..#...", "######", "######"}), S({"......", "......", "......", "######", "######"})},
    };
    for (const Case &c : cases) {
        PictolImage img = grid({c.in[0].c_str(), c.in[1].c_str(), c.in[2].c_str(), c.in[3].c_str(),
                                c.in[4].c_str()});
        averageContour(&img, nullptr, false);
        EXPECT_EQ(rowsOf(img), c.out) << c.in[2];
    }
}

TEST(AverageContour, BrushEllipseAndClippedRectangle)
{
    // Radius 5, scales 1, 1 on a 100 x 100 rectangle: changes only near its centre.
    const PictolImage src = noise(100, 100, 2, 3);
    PictolImage whole = src.copy(), brushed = src.copy();
    averageContour(&whole, 0, 0, 100, 100, nullptr, false, 0, 0, 0);
    averageContour(&brushed, 0, 0, 100, 100, nullptr, false, 5, 1, 1);
    int changed = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (brushed.pixelIndex(x, y) != src.pixelIndex(x, y)) {
                ++changed;
                // The centre is 50, 50, half the rectangle's size. A pixel at 54, 53 is allowed,
                // as 16 + 9 = 25, and one at 54, 54 is not.
                EXPECT_LE((x - 50) * (x - 50) + (y - 50) * (y - 50), 25) << x << "," << y;
            }
    EXPECT_GT(changed, 0);
    EXPECT_NE(imgtest::values(whole), imgtest::values(brushed));

    // A rectangle from y = -3 works on rows 0 .. h - 4.
    PictolImage a = src.copy(), b = src.copy();
    averageContour(&a, 10, -3, 30, 10, nullptr, false, 0, 0, 0);
    averageContour(&b, 10, 0, 30, 7, nullptr, false, 0, 0, 0);
    EXPECT_EQ(imgtest::values(a), imgtest::values(b));
    EXPECT_NE(imgtest::values(a), imgtest::values(src));
    for (int y = 7; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(a.pixelIndex(x, y), src.pixelIndex(x, y));
}

TEST(AverageContour, ProtectedPixelsAndOtherTypesStay)
{
    PictolImage img = grid({".....", ".....", "..2..", ".....", "....."});
    uint8 protect[256] = {};
    protect[2] = 1;
    averageContour(&img, protect, false);
    EXPECT_EQ(img.pixelIndex(2, 2), 2);
    // The index kernels must leave a 24-bit picture alone, so one copy taken beforehand serves for
    // all three calls in a row.
    PictolImage rgb = rgbNoise(8, 8, 1), before = rgb.copy();
    averageContour(&rgb, nullptr, false);
    averageContourDisc(&rgb, nullptr, false, 3, 3);
    despecleContour(&rgb, nullptr, false, -1, 13);
    EXPECT_EQ(imgtest::values(rgb), imgtest::values(before));
}

// ---------------------------------------------------------------- despecleContour

TEST(Despeckle, SupportLimits)
{
    // The picture holds a single pixel, a vertical pair and a 2 x 2 block of colour 1. The last
    // argument is the highest support a pixel may have and still be put to the vote: 1 reaches the
    // single pixel, 3 the pair as well, 13 the block too.
    const PictolImage src = grid({"........", ".#......", "......#.", "......#.", "........",
                                  "..##....", "..##....", "........"});
    PictolImage a = src.copy();
    despecleContour(&a, nullptr, false, 1, 1);  // only pixels with no neighbour of their colour
    EXPECT_EQ(rowsOf(a), S({"........", "........", "......#.", "......#.", "........", "..##....",
                             "..##....", "........"}));
    PictolImage b = src.copy();
    despecleContour(&b, nullptr, false, 1, 13);  // every pixel of the colour is put to the vote
    EXPECT_EQ(rowsOf(b), S({"........", "........", "........", "........", "........", "........",
                             "........", "........"}));
    PictolImage c = src.copy();
    despecleContour(&c, nullptr, false, -1, 3);  // all colours; the pair has support 3
    EXPECT_EQ(rowsOf(c), S({"........", "........", "........", "........", "........", "..##....",
                             "..##....", "........"}));
    PictolImage d = src.copy();
    despecleContour(&d, nullptr, false, 0, 13);  // the background's own vote keeps it
    EXPECT_EQ(rowsOf(d), rowsOf(src));
}

// ---------------------------------------------------------------- window kernels

// The disc offsets and index tables exactly as the rules state them.
struct Window {
    std::vector<std::pair<int, int>> offsets;
    // These map a position in the enlarged window to a picture column or row. Position i + dx can
    // be as low as -rx, so readers add rx to get an index from 0: i = 0, dx = -2, rx = 2 reads
    // cols[0].
    std::vector<int> cols, rows;
    int rx, ry;
};
Window window(const PictolImage &img, int x, int y, int w, int h, bool wrap, int rx, int ry)
{
    Window win;
    // Radii above 30 count as 30. The capped values go into win as well, because the tables begin
    // at -rx and -ry and readers must shift by the same amounts.
    win.rx = rx = std::min(rx, 30);
    win.ry = ry = std::min(ry, 30);
    // The bound rx * ry makes a round disc even for unequal radii, cut off by the box. Radii 2, 2
    // allow sums up to 4 and give 13 offsets; 3, 1 allow up to 3, so dx = 2 is out and 3 x 3 = 9
    // remain. A radius of 0 leaves just the centre.
    for (int dx = -rx; dx <= rx; ++dx)
        for (int dy = -ry; dy <= ry; ++dy)
            if (dx * dx + dy * dy <= rx * ry) win.offsets.push_back({dx, dy});
    // A direction wraps only when the rectangle spans the picture that way; otherwise the
    // rectangle's own edge pixel is repeated, and pixels outside the rectangle are not read.
    const bool wc = wrap && w == img.width(), wr = wrap && h == img.height();
    // The double remainder keeps the result in 0 .. w - 1 for negative k and for radii beyond the
    // width: k = -30, w = 9 gives -3, then 6.
    for (int k = -rx; k < w + rx; ++k) win.cols.push_back(wc ? x + ((k % w) + w) % w : x + std::clamp(k, 0, w - 1));
    for (int k = -ry; k < h + ry; ++k) win.rows.push_back(wr ? y + ((k % h) + h) % h : y + std::clamp(k, 0, h - 1));
    return win;
}

void referenceAverageRgb(PictolImage &img, int x, int y, int w, int h, bool wrap, int rx, int ry)
{
    // The means are read from a copy, or pixels already averaged would flow into those after them.
    // Offsets that land on a repeated edge pixel count each time, so the divisor n is the same for
    // all pixels.
    const PictolImage src = img.copy();
    const Window win = window(img, x, y, w, h, wrap, rx, ry);
    const int n = int(win.offsets.size());
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int sum[3] = {};
            for (auto [dx, dy] : win.offsets) {
                const uint8 *p = src.scanLine(win.rows[std::size_t(j + dy + win.ry)]) +
                                 3 * win.cols[std::size_t(i + dx + win.rx)];
                for (int c = 0; c < 3; ++c) sum[c] += p[c];
            }
            img.setRgbPixel(x + i, y + j, sum[0] / n, sum[1] / n, sum[2] / n);
        }
}

void referenceAverageDisc(PictolImage &img, int x, int y, int w, int h, const uint8 *protect,
                          bool wrap, int rx, int ry)
{
    const Window win = window(img, x, y, w, h, wrap, rx, ry);
    const int n = int(win.offsets.size());
    // ASSERT_TRUE returns from this helper and not from the calling test, so the helper has to be
    // void. With ry 0 nothing is reserved, but the window is then the centre alone, its colour has
    // 1 > 0 votes and nothing is queued.
    ASSERT_TRUE(img.reservePendingWrites(8 * int64_t(win.ry) * w));
    pictol::contour::PendingQueue q(&img, protect);
    for (int j = 0; j < h; ++j) {
        // Changes wait in the queue, so a pixel does not see the change just decided for its left
        // neighbour. A row adds at most w of them, so the fill is checked once a row.
        q.flushIfAbove(4 * int64_t(win.ry) * w);
        for (int i = 0; i < w; ++i) {
            int hist[256] = {};
            for (auto [dx, dy] : win.offsets)
                ++hist[img.pixelIndex(win.cols[std::size_t(i + dx + win.rx)], win.rows[std::size_t(j + dy + win.ry)])];
            const int v = img.pixelIndex(x + i, y + j);
            if (hist[v] > n / 2) continue;
            // Starting from the pixel's own colour, another needs strictly more votes to replace
            // it here. Protected colours can't win, and neither can other indices past the
            // palette, though both are counted in hist.
            int best = v;
            for (int k = 0; k < img.colorCount(); ++k)
                if (!(protect && protect[k]) && hist[k] > hist[best]) best = k;
            std::vector<int> cand;
            for (int k = 0; k < img.colorCount(); ++k)
                if (!(protect && protect[k]) && hist[k] == hist[best]) cand.push_back(k);
            // Tied colours, listed in ascending order, take turns by position, and the pixel's own
            // colour can lose such a tie. With colours 0 and 3 tied, best 0, i = 2 and j = 1, 3 %
            // 2 picks colour 3. i and j count from the rectangle's corner, not the picture's.
            if (cand.size() >= 2) best = cand[std::size_t(i + j + best) % cand.size()];
            if (best != v) q.push(int64_t(y + j) * img.bytesPerLine() + x + i, unsigned(best));
        }
    }
    q.finish();
}

struct WindowCase {
    int w, h, x, y, rw, rh, rx, ry;
    bool wrap;
};
const WindowCase kWindowCases[] = {
    {23, 17, 0, 0, -1, -1, 2, 2, false}, {23, 17, 0, 0, -1, -1, 3, 1, true},
    {23, 17, 4, 3, 12, 9, 2, 3, false},  {23, 17, 4, 3, 12, 9, 2, 3, true},
    {9, 7, 0, 0, -1, -1, 30, 30, true},  {9, 7, -2, -1, 6, 5, 1, 5, false},
    {40, 35, 0, 0, -1, -1, 6, 6, false}, {1, 1, 0, 0, -1, -1, 3, 3, true},
};

TEST(AverageRgb, MatchesThePlainWindowMean)
{
    for (const WindowCase &c : kWindowCases) {
        PictolImage a = rgbNoise(c.w, c.h, unsigned(c.w * c.rx + c.ry)), b = a.copy();
        averageRgb(&a, c.x, c.y, c.rw, c.rh, c.wrap, c.rx, c.ry);
        // The reference takes a rectangle already clipped to the picture. The width is reduced
        // before x is set to 0, or the overhang would be lost: x = -2, w = 6 becomes x = 0, w = 4.
        int x = c.x, y = c.y, w = c.rw < 0 ? c.w : c.rw, h = c.rh < 0 ? c.h : c.rh;
        if (x < 0) w += x, x = 0;
        if (y < 0) h += y, y = 0;
        w = std::min(w, c.w - x);
        h = std::min(h, c.h - y);
        referenceAverageRgb(b, x, y, w, h, c.wrap, c.rx, c.ry);
        EXPECT_EQ(imgtest::values(a), imgtest::values(b)) << c.w << "x" << c.h << " r" << c.rx << "," << c.ry;
    }
}

TEST(AverageRgb, RadiusLimitsAndShiftOnARepeat)
{
    const PictolImage src = rgbNoise(37, 41, 5);
    PictolImage a = src.copy();
    averageRgb(&a, false, 0, 0);
    EXPECT_EQ(imgtest::values(a), imgtest::values(src));
    PictolImage b = src.copy(), c = src.copy();
    averageRgb(&b, true, 40, 40);
    averageRgb(&c, true, 30, 30);
    EXPECT_EQ(imgtest::values(b), imgtest::values(c));

    // On a repeat the mean commutes with a cyclic shift of the image.
    for (auto [dx, dy] : {std::pair{5, 0}, std::pair{0, 7}, std::pair{11, 13}}) {
        PictolImage shifted = src.copy();
        shifted.rollColumns(dx);
        shifted.rollRows(dy);
        PictolImage r1 = src.copy(), r2 = shifted;
        averageRgb(&r1, true, 4, 3);
        averageRgb(&r2, true, 4, 3);
        r1.rollColumns(dx);
        r1.rollRows(dy);
        EXPECT_EQ(imgtest::values(r1), imgtest::values(r2)) << dx << "," << dy;
    }
}

TEST(AverageRgb, RepeatStaysSeamless)
{
    // On a repeat the smoothed tile is the middle of the smoothed 3 x 3 tiling.
    const PictolImage tile = rgbNoise(13, 11, 8);
    PictolImage big;
    big.create(39, 33, 24);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 39; ++x) big.setPixel(x, y, tile.rgbPixel(x % 13, y % 11));
    PictolImage t = tile.copy();
    averageRgb(&t, true, 5, 4);
    // A radius below the tile size keeps the repeated edge of the big picture out of reach of its
    // middle tile: from column 13 the window goes back to column 8 at most.
    averageRgb(&big, false, 5, 4);
    EXPECT_EQ(imgtest::values(t), imgtest::values(big.copy(13, 11, 13, 11)));
}

TEST(AverageContourDisc, MatchesThePlainHistogramVote)
{
    uint8 protect[256] = {};
    protect[2] = 1;
    for (const WindowCase &c : kWindowCases)
        for (const uint8 *prot : {static_cast<const uint8 *>(nullptr), static_cast<const uint8 *>(protect)}) {
            PictolImage a = noise(c.w, c.h, 4, unsigned(c.h * c.rx), 20), b = a.copy();
            averageContourDisc(&a, c.x, c.y, c.rw, c.rh, prot, c.wrap, c.rx, c.ry);
            int x = c.x, y = c.y, w = c.rw < 0 ? c.w : c.rw, h = c.rh < 0 ? c.h : c.rh;
            if (x < 0) w += x, x = 0;
            if (y < 0) h += y, y = 0;
            w = std::min(w, c.w - x);
            h = std::min(h, c.h - y);
            referenceAverageDisc(b, x, y, w, h, prot, c.wrap, c.rx, c.ry);
            EXPECT_EQ(imgtest::values(a), imgtest::values(b)) << c.w << "x" << c.h << " r" << c.rx << "," << c.ry;
        }
}

TEST(AverageContourDisc, RandomPalettesRectanglesAndEdgesMatchThePlainVote)
{
    // The vote reads only the colours present in the window: check it on
    // palettes up to 256 colours, pixels beyond the palette, protected
    // colours, rectangles over the edges, repeats and flat tiles.
    std::mt19937 rng(195);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + int(rng() % 48), h = 1 + int(rng() % 40);
        const int colours = std::array{2, 3, 16, 64, 65, 200, 256}[rng() % 7];
        PictolImage a = imgtest::indexed(w, h, {}, colours);
        // With 200 colours spread may be 202, so indices 200 and 201 occur. Such pixels are
        // counted and may keep their colour but can't be voted in elsewhere. The cap of 256 keeps
        // the index in a byte.
        const int spread = std::min(256, colours + int(rng() % 3));  // some pixels past the palette
        const int noisy = int(rng() % 101);
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx)
                a.setPixelIndex(xx, yy, int(rng() % 100) < noisy ? int(rng() % unsigned(spread))
                                                                  : (xx / 6 + yy / 5) % colours);
        uint8 protect[256] = {};
        const bool prot = rng() % 2;
        for (int k = 0; k < 256; ++k) protect[k] = rng() % 4 == 0;
        // The corner runs from -2 to w + 1, so a rectangle can hang over either edge or miss the
        // picture altogether; rw runs from 0, which is empty, to w + 1, or is -1 for the full
        // width. Radii 31 and 33 lie above the cap of 30.
        const int x = int(rng() % unsigned(w + 4)) - 2, y = int(rng() % unsigned(h + 4)) - 2;
        const int rw = rng() % 3 == 0 ? -1 : int(rng() % unsigned(w + 2)), rh = rng() % 3 == 0 ? -1 : int(rng() % unsigned(h + 2));
        const int rx = rng() % 9 == 0 ? 31 : int(rng() % 8), ry = rng() % 9 == 0 ? 33 : int(rng() % 8);
        const bool wrap = rng() % 2;
        PictolImage b = a.copy();
        averageContourDisc(&a, x, y, rw, rh, prot ? protect : nullptr, wrap, rx, ry);
        int cx = x, cy = y, cw = rw < 0 ? w : rw, ch = rh < 0 ? h : rh;
        if (cx < 0) cw += cx, cx = 0;
        if (cy < 0) ch += cy, cy = 0;
        cw = std::min(cw, w - cx);
        ch = std::min(ch, h - cy);
        // Nothing may be left after clipping. The reference is skipped then, since its clamp needs
        // w - 1 >= 0, and the kernel must have left the picture as it was.
        if (cw >= 1 && ch >= 1) referenceAverageDisc(b, cx, cy, cw, ch, prot ? protect : nullptr, wrap, rx, ry);
        EXPECT_EQ(imgtest::values(a), imgtest::values(b))
            << "round " << round << ": " << w << "x" << h << " colours " << colours << " rect " << x << "," << y
            << " " << rw << "x" << rh << " r" << rx << "," << ry << (wrap ? " wrap" : "");
    }
}

TEST(AverageContourDisc, ProtectedColoursNeitherGivenNorTouched)
{
    uint8 protect[256] = {};
    protect[2] = 1;
    const PictolImage src = noise(60, 50, 4, 9, 40);
    PictolImage img = src.copy();
    averageContourDisc(&img, protect, true, 3, 3);
    int changed = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            const int was = src.pixelIndex(x, y), now = img.pixelIndex(x, y);
            changed += was != now;
            if (was == 2) {
                EXPECT_EQ(now, 2);
            }
            if (was != 2) {
                EXPECT_NE(now, 2);
            }
        }
    // Protection would hold trivially if the kernel did nothing, so more than 100 of the 3000
    // pixels have to change.
    EXPECT_GT(changed, 100);
}

// ---------------------------------------------------------------- contourThick

TEST(ContourThick, DirectionsThicknessAndProtection)
{
    // 0x01 grows to the left and 0x02 to the right, by tx pixels. Both together with tx 2 give 2 +
    // 1 + 2 = 5 columns.
    struct Case {
        unsigned dirs;
        int tx, ty;
        std::vector<std::string> out;
    } cases[] = {
        {0x01, 1, 1, S({"...##...", "...##...", "...##..."})},
        {0x01, 3, 1, S({".####...", ".####...", ".####..."})},
        {0x02, 2, 1, S({"....###.", "....###.", "....###."})},
        {0x03, 2, 1, S({"..#####.", "..#####.", "..#####."})},
        {0x04, 5, 5, S({"....#...", "....#...", "....#..."})},  // vertical growth meets the line itself
    };
    for (const Case &c : cases) {
        PictolImage img = grid({"....#...", "....#...", "....#..."});
        contourThick(&img, 1, c.dirs, nullptr, c.tx, c.ty, 0, false, false, false, false, false, false);
        EXPECT_EQ(rowsOf(img), c.out) << c.dirs << " " << c.tx;
    }
    // A protected colour is never changed; the colour's own pixels never start growth.
    PictolImage img = grid({"..2.#...", "..2.#...", "..2.#..."});
    uint8 protect[256] = {};
    protect[2] = 1;
    // The protected column still uses up a step: growth of 4 covers columns 3, 2, 1 and 0, and
    // column 2 keeps its 2.
    contourThick(&img, 1, 0x01, protect, 4, 1, 0, false, false, false, false, false, false);
    EXPECT_EQ(rowsOf(img), S({"##2##...", "##2##...", "##2##..."}));  // growth passes over it
    // Wrap: the line at the left edge is the right neighbour of the last column.
    PictolImage w = grid({"#.....", "#.....", "#....."});
    contourThick(&w, 1, 0x01, nullptr, 3, 1, 0, true, false, false, false, false, false);
    EXPECT_EQ(rowsOf(w), S({"#..###", "#..###", "#..###"}));
}

TEST(ContourThick, GradientRows)
{
    // R = 4, h = 16: A = 4 y / 16, so rows 0 .. 7 get only the starting pixel,
    // rows 8 .. 11 one more and rows 12 .. 15 two more.
    PictolImage img = imgtest::indexed(12, 16, {}, 4);
    for (int y = 0; y < 16; ++y) img.setPixelIndex(9, y, 1);
    contourThick(&img, 1, 0x01, nullptr, 4, 1, 0, false, false, false, true, false, false);
    for (int y = 0; y < 16; ++y) {
        int grown = 0;
        for (int x = 0; x < 9; ++x) grown += img.pixelIndex(x, y) == 1;
        EXPECT_EQ(grown, y < 8 ? 1 : y < 12 ? 2 : 3) << "row " << y;
    }
    // With angle 45 the bands move one row per column: m = (y + x) mod h.
    PictolImage slant = imgtest::indexed(12, 16, {}, 4);
    for (int y = 0; y < 16; ++y) slant.setPixelIndex(9, y, 1);
    contourThick(&slant, 1, 0x01, nullptr, 4, 1, 45, false, false, false, true, false, false);
    for (int y = 0; y < 16; ++y) {
        int grown = 0;
        for (int x = 0; x < 9; ++x) grown += slant.pixelIndex(x, y) == 1;
        // Growth starts in column 8, hence y + 8. Row 4 gives 4 * 12 / 16 = 3 and so three pixels;
        // row 8 gives 0, and the starting pixel alone remains.
        const int A = 4 * ((y + 8) % 16) / 16;
        EXPECT_EQ(grown, 1 + std::max(0, A - 1)) << "row " << y;
    }
}

TEST(ContourThick, StepwiseRandomBitsAndLines)
{
    // The random word's bits go to 0x10, 0x04, 0x40, 0x01, 0x02, 0x20, 0x08, 0x80 in turn.
    const unsigned order[8] = {0x10, 0x04, 0x40, 0x01, 0x02, 0x20, 0x08, 0x80};
    // Entry i is the neighbour that direction bit 1 << i looks at. A pixel takes the colour from
    // there, so the growth runs the opposite way: 0x01 looks right and grows left.
    const int nbX[8] = {1, -1, 0, 0, 1, 1, -1, -1}, nbY[8] = {0, 0, 1, -1, 1, -1, 1, -1};
    for (int bit = 0; bit < 8; ++bit) {
        FixedRandom fixed(1L << bit);
        PictolImage img = grid({".....", ".....", "..#..", ".....", "....."});
        contourThick(&img, 1, 0xff, nullptr, 1, 1, 0, false, true, false, false, false, true);
        int i = 0;
        while ((1u << i) != order[bit]) ++i;
        // The one pixel that examines the dot through that direction takes the colour.
        PictolImage want = grid({".....", ".....", "..#..", ".....", "....."});
        // i is the number of the direction's bit. For bit 0, order gives 0x10, so i = 4, the
        // neighbour is 1, 1 away and the pixel at 1, 1 takes the colour.
        want.setPixelIndex(2 - nbX[i], 2 - nbY[i], 1);
        EXPECT_EQ(rowsOf(img), rowsOf(want)) << "bit " << bit;
    }
    {
        // Lines: L = random() mod A grows 1 .. L; 7 mod 4 = 3.
        FixedRandom fixed(7);
        // The starting pixel comes on top of L, so 1 + 3 = 4 pixels appear. The two rows match
        // because each draw returns 7.
        PictolImage img = grid({"........#", "........#"});
        contourThick(&img, 1, 0x01, nullptr, 4, 1, 0, false, false, true, false, false, false);
        EXPECT_EQ(rowsOf(img), S({"....#####", "....#####"}));
    }
    {
        // Shade: distance k grows when k * 256 < random() mod (A * 256); 600 lets k = 1, 2 through.
        FixedRandom fixed(600);
        PictolImage img = grid({"........#"});
        contourThick(&img, 1, 0x01, nullptr, 4, 1, 0, false, true, false, false, false, false);
        EXPECT_EQ(rowsOf(img), S({".....####"}));
    }
}

TEST(ContourThick, StepwiseGradientPositionTest)
{
    // One random value 13 for every draw: bit 3 (direction 0x01) is set, and
    // 13 mod 16 = 13, 13 mod 8 = 5.
    FixedRandom fixed(13);
    for (bool bidirectional : {false, true}) {
        PictolImage img = imgtest::indexed(12, 16, {}, 4);
        for (int y = 0; y < 16; ++y) img.setPixelIndex(9, y, 1);
        contourThick(&img, 1, 0x01, nullptr, 1, 1, 0, false, false, false, true, bidirectional, true);
        for (int y = 0; y < 16; ++y) {
            // One way, row y grows while y < 13. With bidirectional the two halves of 8 rows run
            // against each other: rows 0 .. 4 are below 5, and rows 14 and 15 lie more than 5 past
            // row 8.
            const bool grows = bidirectional ? (y < 5 || y >= 14) : y < 13;
            EXPECT_EQ(img.pixelIndex(8, y), grows ? 1 : 0) << "row " << y << " bidirectional " << bidirectional;
        }
    }
}

// ---------------------------------------------------------------- contourAdd

TEST(ContourAdd, AroundAndIntoARegion)
{
    const PictolImage src = grid({"........", "........", "..555...", "..555...", "........", "........"});
    // Line colour 2 goes round region colour 5. Mask 0x0f holds the four straight directions, so
    // the corners stay free; 0xff adds the diagonals. With into the line replaces region pixels
    // instead, and the 3 x 2 region vanishes under 0xff as each of its pixels touches the outside.
    struct Case {
        bool into;
        int tx, ty;
        unsigned dirs;
        std::vector<std::string> out;
    } cases[] = {
        {false, 1, 1, 0xff, S({"........", ".22222..", ".25552..", ".25552..", ".22222..", "........"})},
        {false, 1, 1, 0x0f, S({"........", "..222...", ".25552..", ".25552..", "..222...", "........"})},
        {false, 2, 1, 0x03, S({"........", "........", "2255522.", "2255522.", "........", "........"})},
        {true, 1, 1, 0xff, S({"........", "........", "..222...", "..222...", "........", "........"})},
        // The pixels right of the region see it on their left: its right column takes the line.
        {true, 1, 1, 0x02, S({"........", "........", "..552...", "..552...", "........", "........"})},
        {true, 2, 1, 0x02, S({"........", "........", "..522...", "..522...", "........", "........"})},
    };
    for (const Case &c : cases) {
        PictolImage img = src.copy();
        contourAdd(&img, 2, 5, 0, false, c.dirs, c.into, nullptr, false, false, c.tx, c.ty);
        EXPECT_EQ(rowsOf(img), c.out) << c.into << " " << c.dirs << " " << c.tx;
    }
    // Taper: distance k is painted when k * 256 < random() mod (L * 256); 600 passes k = 1, 2.
    for (bool taper : {false, true}) {
        FixedRandom fixed(600);
        PictolImage line = grid({"....5...."});
        contourAdd(&line, 2, 5, 0, false, 0x02, false, nullptr, false, taper, 4, 1);
        EXPECT_EQ(rowsOf(line), S({taper ? "....5222." : "....52222"}));
    }
    // Only onto colour 3 with ontoOnly.
    PictolImage img = grid({"......", ".3....", ".355..", "..55..", "......"});
    contourAdd(&img, 2, 5, 3, true, 0xff, false, nullptr, false, false, 1, 1);
    EXPECT_EQ(rowsOf(img), S({"......", ".2....", ".255..", "..55..", "......"}));
    // Continuation pixels of `into` wrap round the edge even without wrap.
    PictolImage edge = grid({"55...5", "55...5"});
    // Column 2 sees the region on its left; three pixels from there are columns 1, 0 and, past the
    // edge, 5.
    contourAdd(&edge, 2, 5, 0, false, 0x02, true, nullptr, false, false, 3, 1);
    EXPECT_EQ(rowsOf(edge), S({"22...2", "22...2"}));
}

// ---------------------------------------------------------------- contourRemove

void referenceRemove(PictolImage &img, int colour, bool wrap)
{
    const int w = img.width(), h = img.height();
    const bool rgb = img.type() == kRgb;
    // Gives both picture types one form of value. The mask drops the alpha byte, so RGB compares
    // with a colour written as 0xRRGGBB. Adding w once is enough, as neighbours are at most one
    // step outside.
    auto at = [&](int x, int y) -> unsigned {
        x = wrap ? (x + w) % w : std::clamp(x, 0, w - 1);
        y = wrap ? (y + h) % h : std::clamp(y, 0, h - 1);
        return rgb ? (img.rgbPixel(x, y) & 0xffffff) : unsigned(img.pixelIndex(x, y));
    };
    ASSERT_TRUE(img.reservePendingWrites(6 * int64_t(w)));
    pictol::contour::PendingQueue q(&img, nullptr);
    // Each pass replaces pixels of the colour that border another one, so a region is eaten from
    // its rim inward. A pass that queues nothing ends the loop, also when the picture has no other
    // colour.
    for (;;) {
        int queued = 0;
        for (int y = 0; y < h; ++y) {
            q.flushIfAbove(6 * int64_t(w));
            for (int x = 0; x < w; ++x) {
                if (at(x, y) != unsigned(colour)) continue;
                const int dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
                // Colours are kept in order of first sight. With the strict comparison below, a
                // tie goes to the one met first, from top left to bottom right: neighbours 2, 0,
                // 0, 2 give 2.
                std::vector<std::pair<unsigned, int>> seen;
                for (int k = 0; k < 8; ++k) {
                    const unsigned v = at(x + dx[k], y + dy[k]);
                    if (v == unsigned(colour)) continue;
                    auto it = std::find_if(seen.begin(), seen.end(), [&](auto &p) { return p.first == v; });
                    if (it == seen.end()) seen.push_back({v, 1}); else ++it->second;
                }
                if (seen.empty()) continue;
                auto best = seen.begin();
                for (auto it = seen.begin(); it != seen.end(); ++it)
                    if (it->second > best->second) best = it;
                q.push(int64_t(y) * img.bytesPerLine() + x * (rgb ? 3 : 1), best->first);
                ++queued;
            }
        }
        q.applyAll();
        if (!queued) break;
    }
    img.freePendingWrites();
}

TEST(ContourRemove, DissolvesAsAFullScanWould)
{
    for (bool wrap : {false, true})
        for (auto [w, h, seed] : {std::tuple{30, 25, 1u}, std::tuple{64, 40, 2u}, std::tuple{7, 90, 3u}, std::tuple{10, 200, 4u}}) {
            PictolImage a = noise(w, h, 4, seed, 10), b = a.copy();
            contourRemove(&a, 1, nullptr, wrap);
            referenceRemove(b, 1, wrap);
            EXPECT_EQ(imgtest::values(a), imgtest::values(b)) << w << "x" << h << " wrap " << wrap;
            for (unsigned v : imgtest::values(a)) ASSERT_NE(v, 1u);
        }
    // A large disc, so that the middle-half flushes happen inside a pass.
    PictolImage disc = imgtest::indexed(120, 120, {}, 4);
    // The background mixes colours 0 and 2 in diagonal stripes, since (7x + y) % 3 equals (x + y)
    // % 3, so the rim pixels have a real choice of colour.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            disc.setPixelIndex(x, y, (x - 60) * (x - 60) + (y - 60) * (y - 60) < 55 * 55 ? 1 : (x * 7 + y) % 3 == 0 ? 2 : 0);
    PictolImage ref = disc.copy();
    contourRemove(&disc, 1, nullptr, false);
    referenceRemove(ref, 1, false);
    EXPECT_EQ(imgtest::values(disc), imgtest::values(ref));
    // 24-bit: the colour is 0xRRGGBB.
    PictolImage rgb = imgtest::rgb(4, 3, {qRgb(9, 9, 9), qRgb(1, 2, 3), qRgb(1, 2, 3), qRgb(9, 9, 9),
                                          qRgb(9, 9, 9), qRgb(1, 2, 3), qRgb(5, 5, 5), qRgb(5, 5, 5),
                                          qRgb(9, 9, 9), qRgb(9, 9, 9), qRgb(5, 5, 5), qRgb(5, 5, 5)});
    PictolImage rgbRef = rgb.copy();
    contourRemove(&rgb, 0x010203, nullptr, false);
    referenceRemove(rgbRef, 0x010203, false);
    EXPECT_EQ(imgtest::values(rgb), imgtest::values(rgbRef));
    for (unsigned v : imgtest::values(rgb)) EXPECT_NE(v & 0xffffff, 0x010203u);
}

TEST(ContourRemove, ProtectedColourAndSingleColourImage)
{
    uint8 protect[256] = {};
    protect[1] = 1;
    PictolImage img = grid({"..#..", ".###.", "..#.."});
    contourRemove(&img, 1, protect, false);
    EXPECT_EQ(rowsOf(img), S({"..#..", ".###.", "..#.."}));
    // No pixel has a neighbour of another colour, so there is nothing to take and the call has to
    // return instead of repeating passes. With wrap the edges meet the same colour too.
    PictolImage full = grid({"###", "###"});
    contourRemove(&full, 1, nullptr, true);
    EXPECT_EQ(rowsOf(full), S({"###", "###"}));
}

// ---------------------------------------------------------------- contourPrun / contourThin

TEST(ContourPrun, SpursShortenOutlinesStay)
{
    PictolImage line = imgtest::indexed(30, 5, {}, 4);
    for (int x = 5; x < 25; ++x) line.setPixelIndex(x, 2, 1);
    // Five pixels go from each free end: 5 .. 24 shrinks to 10 .. 19.
    contourPrun(&line, 1, nullptr, false);
    for (int x = 0; x < 30; ++x) EXPECT_EQ(line.pixelIndex(x, 2), x >= 10 && x < 20 ? 1 : 0) << x;

    PictolImage square = imgtest::indexed(14, 14, {}, 4);
    for (int k = 2; k < 12; ++k) {
        square.setPixelIndex(k, 2, 1);
        square.setPixelIndex(k, 11, 1);
        square.setPixelIndex(2, k, 1);
        square.setPixelIndex(11, k, 1);
    }
    // A closed outline has no free end, so nothing may be taken.
    const auto before = imgtest::values(square);
    contourPrun(&square, 1, nullptr, false);
    EXPECT_EQ(imgtest::values(square), before);

    // A diagonal spur loses up to five pixels from its free end; protection holds.
    PictolImage diag = imgtest::indexed(12, 12, {}, 4);
    for (int k = 0; k < 8; ++k) diag.setPixelIndex(2 + k, 2 + k, 1);
    uint8 protect[256] = {};
    PictolImage kept = diag.copy();
    protect[1] = 1;
    // The protected copy is pruned and compared first, while diag still holds the full spur.
    contourPrun(&kept, 1, protect, false);
    EXPECT_EQ(imgtest::values(kept), imgtest::values(diag));
    contourPrun(&diag, 1, nullptr, false);
    int left = 0;
    for (unsigned v : imgtest::values(diag)) left += v == 1;
    EXPECT_LT(left, 8);
}

TEST(ContourThin, TableAndBars)
{
    // The table has one entry for each of the 512 patterns of a 3 x 3 block. Bit 0x10 is the
    // centre; where it is unset there is no pixel to delete and the entry has to be 0. The total
    // of 124 would expose a single flipped entry.
    int ones = 0;
    for (int p = 0; p < 512; ++p) {
        ones += thinDeleteTable[std::size_t(p)];
        if (!(p & 0x10)) {
            EXPECT_EQ(thinDeleteTable[std::size_t(p)], 0) << p;
        }
    }
    EXPECT_EQ(ones, 124);
    EXPECT_EQ(thinDeleteTable[19], 1);   // row 0, digit 19
    // 176 and 112 share the bits 16 and 32 and differ in 128 against 64, yet only the first may be
    // deleted: the position of a neighbour matters, not just the number.
    EXPECT_EQ(thinDeleteTable[128 + 48], 1);
    EXPECT_EQ(thinDeleteTable[64 + 48], 0);

    PictolImage bar = imgtest::indexed(26, 9, {}, 4);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 23; ++x) bar.setPixelIndex(x, y, 1);
    // The bar of three rows shrinks to its middle row but keeps all 20 columns, so thinning must
    // not eat the ends.
    contourThin(&bar, 1);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 26; ++x)
            EXPECT_EQ(bar.pixelIndex(x, y), y == 4 && x >= 3 && x < 23 ? 1 : 0) << x << "," << y;

    PictolImage line = grid({"......", ".####.", "......"});
    contourThin(&line, 1);
    EXPECT_EQ(rowsOf(line), S({"......", ".####.", "......"}));
}

}  // namespace
