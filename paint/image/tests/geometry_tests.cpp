// Geometry operations on images and their mask twins.
#include "imgtest.h"

#include <QtGui/QTransform>

#include <gtest/gtest.h>

#include <cmath>

using namespace imgtest;

namespace {

PictolImage fromRows(std::initializer_list<const char *> rows)
{
    // One character per pixel: its code is the index ('A' = 65 ...).
    const int h = int(rows.size()), w = int(std::string(*rows.begin()).size());
    PictolImage img = indexed(w, h, {});
    int y = 0;
    for (const char *r : rows) {
        for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, r[x]);
        ++y;
    }
    return img;
}

std::vector<std::string> geometryRowsOf(const PictolImage &img)
{
    std::vector<std::string> out;
    for (int y = 0; y < img.height(); ++y) {
        std::string r;
        for (int x = 0; x < img.width(); ++x) r += char(img.pixelIndex(x, y));
        out.push_back(r);
    }
    return out;
}

using Rows = std::vector<std::string>;

// A 1-bit image from rows of '#' (set) and '.', and back; bits least
// significant first.
PictolImage bitRows(const Rows &rows)
{
    const int h = int(rows.size()), w = int(rows[0].size());
    PictolImage img;
    img.create(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[size_t(y)][size_t(x)] == '#') img.scanLine(y)[x >> 3] |= uint8(1 << (x & 7));
    return img;
}

Rows bitRowsOf(const PictolImage &img)
{
    Rows out;
    for (int y = 0; y < img.height(); ++y) {
        std::string r;
        for (int x = 0; x < img.width(); ++x) r += (img.scanLine(y)[x >> 3] >> (x & 7)) & 1 ? '#' : '.';
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(Geometry, RepeatsPlaceTheTile)
{
    PictolImage a = fromRows({"abc", "def"});
    struct Case {
        int id;
        Rows want;
    } cases[] = {
        {44, {"abcabc", "defdef"}}, {45, {"abccba", "deffed"}}, {46, {"abcba", "defed"}},
        {47, {"abcdef", "defabc"}}, {48, {"abcfed", "defcba"}}, {49, {"abcdef", "defabc"}},
        {54, {"abc", "def", "abc", "def"}}, {55, {"cba", "fed", "abc", "def"}},
        {56, {"def", "abc", "abc", "def"}}, {58, {"fed", "cba", "abc", "def"}},
        {59, {"bca", "efd", "abc", "def"}}, {60, {"bac", "edf", "abc", "def"}},
        {61, {"efd", "bca", "abc", "def"}}, {62, {"edf", "bac", "abc", "def"}},
    };
    for (const Case &c : cases) {
        PictolImage b = a.copy();
        ASSERT_TRUE(b.repeated(c.id));
        EXPECT_EQ(geometryRowsOf(b), c.want) << c.id;
        // The mask twin places bits exactly the same way.
        PictolImage one = a.copy();
        QImage m = mask({"#..", ".#."});
        QImage r = repeatMask(m, c.id);
        ASSERT_EQ(r.width(), b.width());
        ASSERT_EQ(r.height(), b.height());
        PictolImage marks = indexed(3, 2, {1, 0, 0, 0, 1, 0});
        marks.repeated(c.id);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                EXPECT_EQ((r.scanLine(y)[x >> 3] >> (x & 7)) & 1, marks.pixelIndex(x, y)) << c.id;
    }
    PictolImage tall = fromRows({"a", "b", "c"});
    tall.data()->width = 1;
    PictolImage t2 = fromRows({"ab", "cd", "ef"});
    ASSERT_TRUE(t2.repeated(57));
    EXPECT_EQ(geometryRowsOf(t2), (Rows{"ef", "cd", "ab", "cd", "ef"}));
    PictolImage col = fromRows({"p", "q", "t", "u"});
    ASSERT_TRUE(col.repeated(49));
    EXPECT_EQ(geometryRowsOf(col), (Rows{"pt", "qu", "tp", "uq"}));
    PictolImage col51 = fromRows({"p", "q", "t", "u"});
    ASSERT_TRUE(col51.repeated(51));  // R(x, (h/2 - 1 - y) mod h) = S(x, y)
    EXPECT_EQ(geometryRowsOf(col51), (Rows{"pq", "qp", "tu", "ut"}));
}

TEST(Geometry, DiagonalRepeatsWriteEveryPixelOnce)
{
    PictolImage a = indexed(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    PictolImage b = a.copy();
    ASSERT_TRUE(b.repeated(53));
    ASSERT_EQ(b.width(), 8);
    // Each new column holds every source row's colours once, shifted down the diagonal.
    std::vector<int> seen(13, 0);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 3; ++y) {
            const int v = b.pixelIndex(x, y);
            ASSERT_GE(v, 1);
            ++seen[v];
        }
    for (int v = 1; v <= 12; ++v) EXPECT_EQ(seen[v], 2) << v;
    // Column 0: t = j, source column P(j) = round(w (h - 1 - j) / h): 3, 1, 0.
    EXPECT_EQ(b.pixelIndex(0, 0), 4);
    EXPECT_EQ(b.pixelIndex(0, 1), 6);
    EXPECT_EQ(b.pixelIndex(0, 2), 9);
    PictolImage c = a.copy();
    ASSERT_TRUE(c.repeated(63));
    ASSERT_EQ(c.height(), 6);
    std::vector<int> seen2(13, 0);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 6; ++y) ++seen2[c.pixelIndex(x, y)];
    for (int v = 1; v <= 12; ++v) EXPECT_EQ(seen2[v], 2) << v;
}

// Scale2x, steps a to h, each case the 3 x 3 neighbourhood of the centre
// pixel (A set, B clear) and the 2 x 2 block it becomes, worked out by hand.
TEST(Geometry, Scale2xRulesByHand)
{
    struct Case {
        const char *name;
        Rows n;
        Rows want;
    } cases[] = {
        {"uniform", {"AAA", "AAA", "AAA"}, {"AA", "AA"}},
        {"lone pixel", {"BBB", "BAB", "BBB"}, {"AA", "AA"}},
        {"a: corner", {"BAB", "ABB", "BBB"}, {"AB", "BB"}},
        {"b: line refinement", {"AAB", "BAA", "BBA"}, {"AA", "AA"}},
        {"c: line refinement", {"BAA", "AAB", "ABB"}, {"AA", "AA"}},
        {"d: corner restored", {"BBB", "BAA", "BAA"}, {"AA", "AA"}},
        {"d: stop keeps cut", {"BBA", "BAA", "BAB"}, {"BA", "AA"}},
        {"f: E1", {"BBB", "AAB", "BAB"}, {"AA", "AA"}},
        {"h: E2", {"BAB", "BAA", "BBB"}, {"AA", "AA"}},
        {"h: E3", {"BAB", "AAB", "BBB"}, {"AA", "AA"}},
        // Left and right alike: rule a does not act although up matches both.
        {"a: left equals right", {"BBB", "BAB", "BAB"}, {"AA", "AA"}},
    };
    for (const Case &c : cases) {
        PictolImage img = fromRows({c.n[0].c_str(), c.n[1].c_str(), c.n[2].c_str()});
        PictolImage rolled = img.copy();
        rolled.rollColumns(1);
        rolled.rollRows(1);  // the same centre, now at the corner: neighbours wrap
        ASSERT_TRUE(img.scaled2x());
        ASSERT_TRUE(rolled.scaled2x());
        const Rows got{geometryRowsOf(img)[2].substr(2, 2), geometryRowsOf(img)[3].substr(2, 2)};
        EXPECT_EQ(got, c.want) << c.name;
        const Rows corner{geometryRowsOf(rolled)[0].substr(0, 2), geometryRowsOf(rolled)[1].substr(0, 2)};
        EXPECT_EQ(corner, c.want) << c.name << " (wrapped)";
    }
    // A diagonal line across a 4 x 4 repeat: a thick seamless diagonal.
    PictolImage d = fromRows({"ABBB", "BABB", "BBAB", "BBBA"});
    ASSERT_TRUE(d.scaled2x());
    const Rows want{"AABBBBBA", "AAABBBBB", "BAAABBBB", "BBAAABBB",
                    "BBBAAABB", "BBBBAAAB", "BBBBBAAA", "ABBBBBAA"};
    EXPECT_EQ(geometryRowsOf(d), want);
    // The mask twin follows the same rules; RGB compares whole colours.
    const QImage m = scale2xMask(mask({"#...", ".#..", "..#.", "...#"}));
    Rows mrows;
    for (const std::string &r : want) {
        std::string s;
        for (char ch : r) s += ch == 'A' ? '#' : '.';
        mrows.push_back(s);
    }
    EXPECT_EQ(maskRows(m), mrows);
    const QRgb A = qRgb(10, 20, 30), B = qRgb(10, 20, 31);
    PictolImage c = rgb(4, 4, {A, B, B, B, B, A, B, B, B, B, A, B, B, B, B, A});
    ASSERT_TRUE(c.scaled2x());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(c.rgbPixel(x, y), want[y][x] == 'A' ? A : B);
}

TEST(Geometry, Scale3xRuleByHand)
{
    struct Case {
        Rows n;
        Rows want;
    } cases[] = {
        {{"AAA", "AAA", "AAA"}, {"AAA", "AAA", "AAA"}},
        {{"BAB", "ABB", "BBB"}, {"ABB", "BBB", "BBB"}},
        {{"BAA", "ABB", "BBB"}, {"AAB", "BBB", "BBB"}},
        {{"BAB", "ABB", "ABB"}, {"ABB", "ABB", "BBB"}},
        {{"AAB", "BBA", "BBB"}, {"BAA", "BBB", "BBB"}},
    };
    for (const Case &c : cases) {
        PictolImage img = fromRows({c.n[0].c_str(), c.n[1].c_str(), c.n[2].c_str()});
        PictolImage rolled = img.copy();
        rolled.rollColumns(1);
        rolled.rollRows(1);
        ASSERT_TRUE(img.scaled3x());
        ASSERT_TRUE(rolled.scaled3x());
        Rows got, corner;
        for (int j = 0; j < 3; ++j) {
            got.push_back(geometryRowsOf(img)[3 + j].substr(3, 3));
            corner.push_back(geometryRowsOf(rolled)[j].substr(0, 3));
        }
        EXPECT_EQ(got, c.want) << c.n[0] << "/" << c.n[1] << "/" << c.n[2];
        EXPECT_EQ(corner, c.want);
    }
    const QImage m = scale3xMask(mask({".#.", "#..", "..."}));
    EXPECT_EQ(maskRows(m)[3].substr(3, 3), "#..");
}

TEST(Geometry, Reductions)
{
    struct Case {
        Rows block;
        char want;
    } halves[] = {{{"12", "33"}, '3'}, {{"12", "32"}, '2'}, {{"12", "34"}, '1'}};
    for (const Case &c : halves) {
        PictolImage a = fromRows({c.block[0].c_str(), c.block[1].c_str()});
        ASSERT_TRUE(a.halved());
        EXPECT_EQ(a.pixelIndex(0, 0), c.want);
    }
    PictolImage s3 = fromRows({"727", "377", "47x"});
    ASSERT_TRUE(s3.shrunk3());
    EXPECT_EQ(s3.pixelIndex(0, 0), '7');
    PictolImage tie = fromRows({"546", "456", "645"});
    ASSERT_TRUE(tie.shrunk3());
    EXPECT_EQ(tie.pixelIndex(0, 0), '5');
    PictolImage s4 = fromRows({"abcd", "abcd", "abcd", "9999"});
    ASSERT_TRUE(s4.shrunk4());
    EXPECT_EQ(s4.pixelIndex(0, 0), '9');
    PictolImage s4tie = fromRows({"9aaa", "9bbb", "9ccc", "9ddd"});  // 9 and a..d four times: top-left wins
    ASSERT_TRUE(s4tie.shrunk4());
    EXPECT_EQ(s4tie.pixelIndex(0, 0), '9');
    PictolImage s4low = fromRows({"9aac", "caaa", "bbbb", "bddd"});  // a, b: 5 each; lowest wins
    ASSERT_TRUE(s4low.shrunk4());
    EXPECT_EQ(s4low.pixelIndex(0, 0), 'a');
    // A last partial row or column is dropped.
    PictolImage odd = indexed(5, 3, {});
    ASSERT_TRUE(odd.halved());
    EXPECT_EQ(odd.width(), 2);
    EXPECT_EQ(odd.height(), 1);

    PictolImage c = rgb(2, 2, {qRgb(1, 2, 3), qRgb(3, 2, 1), qRgb(255, 255, 255), qRgb(0, 0, 0)});
    ASSERT_TRUE(c.halved());
    EXPECT_EQ(c.rgbPixel(0, 0), qRgb(64, 64, 64));
    PictolImage c3 = rgb(3, 3, {});
    c3.fill(qRgb(10, 20, 30));
    c3.setPixel(0, 0, qRgb(19, 20, 30));
    ASSERT_TRUE(c3.shrunk3());
    EXPECT_EQ(c3.rgbPixel(0, 0), qRgb(11, 20, 30));
    PictolImage c4 = rgb(4, 4, {});
    c4.fill(qRgb(8, 16, 32));
    c4.setPixel(0, 0, qRgb(24, 16, 32));  // red sums to 144: 144 / 16 = 9
    ASSERT_TRUE(c4.shrunk4());
    EXPECT_EQ(c4.rgbPixel(0, 0), qRgb(9, 16, 32));
    // 1-bit images: a new bit is set when at least 2 of 4, 5 of 9 or 8 of 16 are.
    struct Bits {
        Rows block;
        bool set;
    } bits[] = {{{"#.", ".#"}, true},          {{"#.", ".."}, false},
                {{"###", "##.", "..."}, true}, {{"###", "#..", "..."}, false},
                {{"####", "####", "....", "...."}, true}, {{"####", "###.", "....", "...."}, false}};
    for (const Bits &b : bits) {
        PictolImage img = bitRows(b.block);
        const int k = int(b.block.size());
        ASSERT_TRUE(k == 2 ? img.halved() : (k == 3 ? img.shrunk3() : img.shrunk4()));
        EXPECT_EQ(bitRowsOf(img), (Rows{b.set ? "#" : "."})) << b.block[0] << " " << b.block[1];
    }

    EXPECT_EQ(maskRows(halveMask(mask({"#.", ".#"}))), (Rows{"#"}));
    EXPECT_EQ(maskRows(halveMask(mask({"#.", ".."}))), (Rows{"."}));
    EXPECT_EQ(maskRows(shrink3Mask(mask({"###", "##.", "..."}))), (Rows{"#"}));
    EXPECT_EQ(maskRows(shrink3Mask(mask({"###", "#..", "..."}))), (Rows{"."}));
    EXPECT_EQ(maskRows(shrink4Mask(mask({"####", "####", "....", "...."}))), (Rows{"#"}));
    EXPECT_EQ(maskRows(shrink4Mask(mask({"####", "###.", "....", "...."}))), (Rows{"."}));
}

TEST(Geometry, HalvingMultiplyingRolling)
{
    PictolImage a = fromRows({"abcd", "efgh", "ijkl"});
    PictolImage b = a.copy();
    ASSERT_TRUE(b.halvedByCrop(112));
    EXPECT_EQ(geometryRowsOf(b), (Rows{"ab", "ef", "ij"}));
    b = a.copy();
    ASSERT_TRUE(b.halvedByCrop(113));
    EXPECT_EQ(geometryRowsOf(b), (Rows{"abcd"}));
    b = a.copy();
    ASSERT_TRUE(b.halvedBySkip(116));
    EXPECT_EQ(geometryRowsOf(b), (Rows{"ac", "eg", "ik"}));
    b = a.copy();
    ASSERT_TRUE(b.halvedBySkip(117));
    EXPECT_EQ(geometryRowsOf(b), (Rows{"abcd"}));
    EXPECT_FALSE(b.halvedBySkip(118));
    b = fromRows({"ab"});
    ASSERT_TRUE(b.multipliedX(3));
    EXPECT_EQ(geometryRowsOf(b), (Rows{"aaabbb"}));
    ASSERT_TRUE(b.multipliedY(2));
    EXPECT_EQ(geometryRowsOf(b), (Rows{"aaabbb", "aaabbb"}));
    EXPECT_FALSE(b.multipliedX(0));

    b = a.copy();
    ASSERT_TRUE(b.rollColumns(1));
    EXPECT_EQ(geometryRowsOf(b), (Rows{"bcda", "fghe", "jkli"}));
    ASSERT_TRUE(b.rollRows(2));
    EXPECT_EQ(geometryRowsOf(b), (Rows{"jkli", "bcda", "fghe"}));
    b = a.copy();
    EXPECT_TRUE(b.rollColumns(4));
    EXPECT_EQ(geometryRowsOf(b), geometryRowsOf(a));
    EXPECT_FALSE(b.rollColumns(5));
    EXPECT_FALSE(b.rollRows(-1));
    // 1-bit rows take their own path: new column x is old column x + 2.
    PictolImage bits = bitRows({"#....", "..##."});
    ASSERT_TRUE(bits.rollColumns(2));
    EXPECT_EQ(bitRowsOf(bits), (Rows{"...#.", "##..."}));

    const QImage m = mask({"#..#", ".#.."});
    EXPECT_EQ(maskRows(cropHalfMask(m, 112)), (Rows{"#.", ".#"}));
    EXPECT_EQ(maskRows(cropHalfMask(m, 113)), (Rows{"#..#"}));
    EXPECT_EQ(maskRows(skipHalfMask(m, 116)), (Rows{"#.", ".."}));
    EXPECT_EQ(maskRows(skipHalfMask(m, 117)), (Rows{"#..#"}));
    EXPECT_EQ(maskRows(multiplyMaskX(m, 2)), (Rows{"##....##", "..##...."}));
    EXPECT_EQ(maskRows(multiplyMaskY(mask({"#."}), 2)), (Rows{"#.", "#."}));
}

TEST(Geometry, TurnsFlipsAndHalfShift)
{
    PictolImage ab = fromRows({"ab"});
    PictolImage t = ab.copy();
    ASSERT_TRUE(t.rotated90(false));
    EXPECT_EQ(geometryRowsOf(t), (Rows{"a", "b"}));
    t = ab.copy();
    ASSERT_TRUE(t.rotated90(true));
    EXPECT_EQ(geometryRowsOf(t), (Rows{"a", "b"}));
    PictolImage sq = fromRows({"pq", "tu"});
    t = sq.copy();
    t.rotated90(false);
    EXPECT_EQ(geometryRowsOf(t), (Rows{"tp", "uq"}));
    t = sq.copy();
    t.rotated90(true);
    EXPECT_EQ(geometryRowsOf(t), (Rows{"pt", "qu"}));
    EXPECT_EQ(maskRows(rotateMaskImage90(mask({"#.", "##", ".."}))), (Rows{"##.", ".#."}));
    // A 1-bit image turns clockwise on its own path (masks only transpose):
    // the bottom row becomes the left column.
    PictolImage one = bitRows({"#..", "##."});
    ASSERT_TRUE(one.rotated90(false));
    EXPECT_EQ(bitRowsOf(one), (Rows{"##", "#.", ".."}));

    PictolImage o = fromRows({"pqt"});
    ASSERT_TRUE(o.offsetHalf());
    EXPECT_EQ(geometryRowsOf(o), (Rows{"qtp"}));
    o = fromRows({"p", "q", "t"});
    ASSERT_TRUE(o.offsetHalf());
    EXPECT_EQ(geometryRowsOf(o), (Rows{"q", "t", "p"}));
    o = fromRows({"abcd", "efgh", "ijkl", "mnop", "qrst", "uvwx"});
    PictolImage o2 = o.copy();
    ASSERT_TRUE(o.offsetHalf());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(o.pixelIndex(x, y), o2.pixelIndex((x + 2) % 4, (y + 3) % 6));
    EXPECT_EQ(maskRows(offsetMaskImageHalf(mask({"#..", "..."}))), (Rows{"...", "..#"}));

    PictolImage f = fromRows({"abc", "def"});
    PictolImage same = f;
    ASSERT_TRUE(f.flipHorizontal());
    EXPECT_TRUE(f.sharesWith(same));
    EXPECT_EQ(geometryRowsOf(f), (Rows{"cba", "fed"}));
    ASSERT_TRUE(f.flipVertical());
    EXPECT_EQ(geometryRowsOf(f), (Rows{"fed", "cba"}));
    PictolImage bits;
    bits.create(10, 1, 1);
    bits.bits()[0] = 0x01;  // pixel 0, least significant bit first
    ASSERT_TRUE(bits.flipHorizontal());
    EXPECT_EQ(bits.bits()[0], 0);
    EXPECT_EQ(bits.bits()[1], 0x02);  // pixel 9
}

TEST(Geometry, CanvasAndNearestResize)
{
    PictolImage a = fromRows({"abc", "def"});
    a.setFileName("tile");
    PictolImage b = a.canvasResized(4, 1, 'z');
    EXPECT_EQ(geometryRowsOf(b), (Rows{"abcz"}));
    EXPECT_EQ(b.fileName(), "tile");
    EXPECT_TRUE(PictolImage().canvasResized(3, 3, 0).isNull());

    PictolImage same = a.resizedNearest(0, 5);
    EXPECT_EQ(geometryRowsOf(same), geometryRowsOf(a));
    EXPECT_FALSE(same.sharesWith(a));
    PictolImage big = a.resizedNearest(6, 4);
    EXPECT_EQ(geometryRowsOf(big), (Rows{"aabbcc", "aabbcc", "ddeeff", "ddeeff"}));
    PictolImage small = a.resizedNearest(2, 1);
    EXPECT_EQ(geometryRowsOf(small), (Rows{"ab"}));
}

TEST(Geometry, TransformedWithMask)
{
    PictolImage a = fromRows({"abcd", "efgh"});
    QImage m = mask({"#...", "..#."});
    QTransform scale;
    scale.scale(2, 1);
    PictolImage b = a.transformed(scale, 0, 0, true, &m);
    ASSERT_EQ(b.width(), 8);
    ASSERT_EQ(b.height(), 2);
    EXPECT_EQ(geometryRowsOf(b), (Rows{"aabbccdd", "eeffgghh"}));
    EXPECT_EQ(maskRows(m), (Rows{"##......", "....##.."}));
    // A mask smaller than the image: pixels outside it take no bit.
    QImage tiny = mask({"#"});
    PictolImage c = a.transformed(QTransform(), 0, 0, true, &tiny);
    EXPECT_EQ(maskRows(tiny), (Rows{"#...", "...."}));
    // A mirror keeps every column: each row starts at the centre of its
    // first pixel, so column 0 samples the last source column.
    QImage mm = mask({"#...", "..#."});
    PictolImage mirrored = a.transformed(QTransform(-1, 0, 0, 1, 0, 0), 0, 0, true, &mm);
    EXPECT_EQ(geometryRowsOf(mirrored), (Rows{"dcba", "hgfe"}));
    EXPECT_EQ(maskRows(mm), (Rows{"...#", ".#.."}));
    PictolImage flipped = a.transformed(QTransform(1, 0, 0, -1, 0, 0), 0, 0, false, nullptr);
    EXPECT_EQ(geometryRowsOf(flipped), (Rows{"efgh", "abcd"}));
    // A degenerate matrix gives a null image.
    EXPECT_TRUE(a.transformed(QTransform(0, 0, 0, 0, 0, 0), 0, 0, false, nullptr).isNull());
    // Pixels that map outside keep the white background.
    PictolImage r = rgb(2, 1, {qRgb(1, 1, 1), qRgb(2, 2, 2)});
    PictolImage wide = r.transformed(QTransform(), 4, 1, false, nullptr);
    EXPECT_EQ(values(wide), (std::vector<unsigned>{qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(255, 255, 255), qRgb(255, 255, 255)}));
}

TEST(Geometry, ProjectedAndDegenerateMaps)
{
    PictolImage r = rgb(4, 1, {qRgb(1, 0, 0), qRgb(2, 0, 0), qRgb(3, 0, 0), qRgb(4, 0, 0)});
    // x -> x - 2: the first two columns map outside and keep white.
    const double shift[9] = {1, 0, 0, 0, 1, 0, -2, 0, 1};
    QImage m;
    PictolImage p = r.projected(4, 1, shift, true, &m);
    EXPECT_EQ(values(p), (std::vector<unsigned>{qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(1, 0, 0), qRgb(2, 0, 0)}));
    EXPECT_EQ(maskRows(m), (Rows{"####"}));
    // x = 1 maps to -1: outside. Truncation toward zero puts -0.5 on column 0:
    const double half[9] = {0.5, 0, 0, 0, 1, 0, -0.5, 0, 1};
    PictolImage h = r.projected(2, 1, half, false, nullptr);
    EXPECT_EQ(values(h), (std::vector<unsigned>{qRgb(1, 0, 0), qRgb(1, 0, 0)}));

    PictolImage idx = indexed(2, 1, {5, 6});
    const double far[9] = {1, 0, 0, 0, 1, 0, 100, 0, 1};
    EXPECT_EQ(values(idx.projected(2, 1, far, false, nullptr)), (std::vector<unsigned>{0, 0}));

    // A map that collapses the plane still gives a w2 x h2 image: here every
    // point lands on row 0, column x + 2y, so the one row comes out as it was.
    const double singular[9] = {1, 0, 0, 2, 0, 0, 0, 0, 1};
    PictolImage line = r.projected(4, 1, singular, false, nullptr);
    ASSERT_FALSE(line.isNull());
    EXPECT_EQ(values(line), values(r));
    PictolImage idx2 = indexed(2, 2, {5, 6, 7, 8});
    const double onto[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};  // (x, y) -> (y, 0)
    EXPECT_EQ(values(idx2.projected(3, 2, onto, false, nullptr)),
              (std::vector<unsigned>{5, 5, 5, 6, 6, 6}));
    // Points at infinity everywhere, or no number at all: all background.
    const std::vector<unsigned> white(4, qRgb(255, 255, 255));
    const double zero[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    PictolImage z = r.projected(4, 1, zero, false, nullptr);
    ASSERT_FALSE(z.isNull());
    EXPECT_EQ(values(z), white);
    const double nan[9] = {1, 0, 0, 0, 1, 0, 0, 0, std::nan("")};
    EXPECT_EQ(values(r.projected(4, 1, nan, false, nullptr)), white);
    // A map whose horizon crosses the image: points at infinity keep the background.
    const double horizon[9] = {1, 0, 1, 0, 1, 0, 0, 0, -1};  // g = x - 1
    PictolImage hz = r.projected(4, 1, horizon, false, nullptr);
    EXPECT_EQ(hz.rgbPixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(hz.rgbPixel(2, 0), qRgb(3, 0, 0));  // 2 / 1
}

// The corners a turn uncovers are black (index 0), or the fill when one is
// given: as it stands on an image of the source's kind, a palette index
// becoming its colour where the smooth turn gives true colour.
TEST(Geometry, RotatedFillsTheUncoveredCorners)
{
    const QRgb red = qRgb(200, 10, 10), white = qRgb(255, 255, 255);
    const PictolImage r = rgb(6, 6, {red, red, red, red, red, red, red, red, red, red, red, red, red, red, red, red, red, red,
                                     red, red, red, red, red, red, red, red, red, red, red, red, red, red, red, red, red, red});
    PictolImage idx = indexed(6, 6, {}, 16);
    idx.fill(5);
    const unsigned whiteFill = white, seven = 7;
    struct Case {
        const char *what;
        const PictolImage *image;
        bool smooth;
        const unsigned *fill;
        unsigned corner;  // an index of an indexed result, else a colour
    } const cases[] = {
        {"true colour, no fill", &r, false, nullptr, qRgb(0, 0, 0)},
        {"true colour, white", &r, false, &whiteFill, white},
        {"true colour smooth, white", &r, true, &whiteFill, white},
        {"indexed, no fill", &idx, false, nullptr, 0},
        {"indexed, entry 7", &idx, false, &seven, 7},
        {"indexed smooth, entry 7", &idx, true, &seven, unsigned(idx.colorTable()[7])},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PictolImage t = c.image->rotated(M_PI / 4, c.smooth, false, nullptr, c.fill);
        ASSERT_GT(t.width(), 6);
        const auto at = [&](int x, int y) {
            return t.type() == 1 ? unsigned(t.pixelIndex(x, y)) : unsigned(t.rgbPixel(x, y)) | 0xff000000u;
        };
        for (const QPoint q : {QPoint(0, 0), QPoint(t.width() - 1, 0), QPoint(0, t.height() - 1),
                               QPoint(t.width() - 1, t.height() - 1)})
            EXPECT_EQ(at(q.x(), q.y()), t.type() == 1 ? c.corner : c.corner | 0xff000000u) << q.x() << "," << q.y();
        // the picture itself is untouched by the fill
        const unsigned inside = c.image->type() == 1 ? (c.smooth ? unsigned(idx.colorTable()[5]) | 0xff000000u : 5u)
                                                     : unsigned(red) | 0xff000000u;
        EXPECT_EQ(at(t.width() / 2, t.height() / 2), inside);
    }
}

TEST(Geometry, RotatedKeepsAspectAndMask)
{
    PictolImage a = fromRows({"ab", "cd"});
    a.setDpi(100000, 100000);
    QImage m = mask({"#.", ".."});
    PictolImage q = a.rotated(M_PI / 2, false, true, &m);
    ASSERT_EQ(q.width(), 2);
    ASSERT_EQ(q.height(), 2);
    EXPECT_EQ(geometryRowsOf(q), (Rows{"ca", "db"}));
    EXPECT_EQ(maskRows(m), (Rows{".#", ".."}));
    // Smooth rotation gives RGB; zero angle keeps the colours.
    PictolImage s = a.rotated(0, true, false, nullptr);
    EXPECT_EQ(s.type(), 2);
    EXPECT_EQ(s.rgbPixel(1, 1), a.colorTable()[int('d')]);
    // A null image gives a null result.
    EXPECT_TRUE(PictolImage().rotated(1, false, false, nullptr).isNull());
    // Unequal resolutions stretch the turn: a 4 x 2 tile at 2:1 turned by 90 degrees.
    PictolImage w = indexed(4, 2, {});
    w.setDpi(200000, 100000);
    PictolImage wr = w.rotated(M_PI / 2, false, false, nullptr);
    EXPECT_EQ(wr.width(), 4);
    EXPECT_EQ(wr.height(), 2);
    // The pixels of such a turn: 6 x 2 at 3:1, pixel (x, y) holding 6y + x.
    // New (x, y) samples the centre-offset point (3y + 1.5, 11/6 - x/3) of
    // the old image: columns 1 and 4, rows 1, 1, 1, 0, 0, 0.
    PictolImage six = indexed(6, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    six.setDpi(300000, 100000);
    PictolImage sr = six.rotated(M_PI / 2, false, false, nullptr);
    ASSERT_EQ(sr.width(), 6);
    ASSERT_EQ(sr.height(), 2);
    EXPECT_EQ(values(sr), (std::vector<unsigned>{7, 7, 7, 1, 1, 1, 10, 10, 10, 4, 4, 4}));
}
