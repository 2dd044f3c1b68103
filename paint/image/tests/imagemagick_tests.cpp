// Geometry against ImageMagick: quarter turns and mirrors exactly, integer
// enlargement as -scale, affine, rotation and projective maps as -distort
// with point sampling, within one pixel of shift.
#include "imgtest.h"

#include "qtest.h"

#include <QtGui/QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

using namespace imgtest;

namespace {

PictolImage randomRgb(int w, int h, unsigned seed)
{
    // The engine's sequence is fixed by the C++ standard, so a given seed yields the same picture
    // on each run. One draw is spent per byte and only its low eight bits are kept. Rows of 24-bit
    // images are packed, so the plain byte loop touches nothing but channel values.
    std::mt19937 rng(seed);
    PictolImage img;
    img.create(w, h, 24);
    for (int64_t i = 0; i < img.numBytes(); ++i) img.bits()[i] = uint8(rng());
    return img;
}

PictolImage randomIndexed(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    PictolImage img;
    img.create(w, h, 8);
    img.data()->colorCount = 256;
    // Blue is the entry's own number, so the 256 colours are distinct whatever red and green turn
    // out to be. A wrongly taken index therefore always shows as a wrong colour. With 256 entries,
    // each byte value drawn below is a valid index.
    for (int i = 0; i < 256; ++i) img.colorTable()[i] = qRgb(int(rng() & 255), int(rng() & 255), i);
    for (int64_t i = 0; i < img.numBytes(); ++i) img.bits()[i] = uint8(rng());
    return img;
}

// Writes the image's colours as a binary PPM.
std::string writePpm(const qtest::TempDir &dir, const PictolImage &img)
{
    // pixel() looks indexed pixels up in the colour table, so both image types end up as the same
    // kind of RGB file. After the header come exactly three bytes per pixel, for example 37 x 23 x
    // 3 = 2553.
    std::string data = "P6\n" + std::to_string(img.width()) + " " + std::to_string(img.height()) + "\n255\n";
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            data += char(qRed(c));
            data += char(qGreen(c));
            data += char(qBlue(c));
        }
    // The name is the same on each call, so a second call with the same directory replaces the
    // first picture. Callers finish all comparisons for one source before they write the next.
    const std::string path = dir.file("src.ppm");
    EXPECT_TRUE(qtest::writeFile(path, data));
    return path;
}

// ImageMagick's result as an RGB image of the given size.
PictolImage magick(const std::string &src, std::vector<std::string> ops, int w, int h)
{
    std::vector<std::string> argv{"convert", src};
    argv.insert(argv.end(), ops.begin(), ops.end());
    // The rgb: format is bare samples without a header, so the size can't be read back from the
    // output. The caller has to know it, and -depth 8 makes each sample one byte.
    argv.insert(argv.end(), {"-depth", "8", "rgb:-"});
    std::string raw;
    PictolImage out;
    // Only the byte count is checked: 37 x 23 and 23 x 37 both give 2553 bytes, and a swapped size
    // is left for the colour comparison to find. The cast comes first so that the product is
    // computed in size_t. On failure the caller gets an image that was never created.
    if (qtest::run(argv, &raw) != 0 || raw.size() != size_t(w) * h * 3) {
        ADD_FAILURE() << "convert gave " << raw.size() << " bytes for " << w << " x " << h;
        return out;
    }
    out.create(w, h, 24);
    memcpy(out.bits(), raw.data(), raw.size());
    return out;
}

bool sameColours(const PictolImage &a, const PictolImage &b)
{
    // The sizes are compared first because the loops read b at a's coordinates. Colours are
    // compared rather than stored values, so an indexed image can equal an RGB one.
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// Pixels of `a` not equal to `b`'s at the same place.
int differing(const PictolImage &a, const PictolImage &b)
{
    // There is no size check here: b must be at least as large as a, since it is read at each of
    // a's positions.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The source has a distinct colour at every pixel, so each result pixel
// tells which source pixel it took. Counts the result pixels where ours and
// ImageMagick's took source pixels more than one pixel apart, or where one
// took the background and the other a source pixel away from the edge.
int shiftedMoreThanOne(const PictolImage &ours, const PictolImage &theirs, const PictolImage &src, QRgb bg)
{
    // If a colour did occur twice, the later position in reading order would replace the earlier
    // one, and a correct pixel could then look shifted. This is why the callers use random 24-bit
    // sources and not indexed ones.
    std::map<QRgb, QPoint> where;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) where[src.pixel(x, y)] = QPoint(x, y);
    auto edge = [&](QPoint p) { return p.x() <= 0 || p.y() <= 0 || p.x() >= src.width() - 1 || p.y() >= src.height() - 1; };
    int bad = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            const auto ia = where.find(a), ib = where.find(b);
            // With the background on one side, the other side must be background too or come from
            // the source's outermost row or column. Otherwise both colours must be known and at
            // most one apart on each axis: (4,7) against (5,8) passes, (4,7) against (6,7) fails.
            // A blended colour that is in neither place fails as well.
            bool ok;
            if (a == bg || b == bg)
                ok = (a == bg || (ia != where.end() && edge(ia->second))) &&
                     (b == bg || (ib != where.end() && edge(ib->second)));
            else
                ok = ia != where.end() && ib != where.end() &&
                     std::abs(ia->second.x() - ib->second.x()) <= 1 && std::abs(ia->second.y() - ib->second.y()) <= 1;
            // bad is raised only after this line, so the limit lets the first ten bad pixels
            // through and keeps a badly wrong map from flooding the output.
            if (!ok && getenv("MAGICK_DEBUG") && bad < 10) fprintf(stderr, "(%d,%d) %08x %08x\n", x, y, a, b);
            bad += !ok;
        }
    return bad;
}

std::string coefficients(std::initializer_list<double> v)
{
    std::ostringstream s;
    // Seventeen significant digits are enough to bring any double back unchanged, so ImageMagick
    // works with the same matrix as the code under test and not with a rounded one.
    s.precision(17);
    bool first = true;
    for (double d : v) {
        if (!first) s << ",";
        s << d;
        first = false;
    }
    return s.str();
}

// The viewport fixes both the size and the origin of the result. Without it ImageMagick would
// choose its own extent, and the byte count expected by magick() would not match.
std::vector<std::string> distort(const char *method, const std::string &coeffs, int w, int h, const char *bg)
{
    // -filter point turns the resampling off; the lookup then follows
    // -interpolate, which must be nearest for point samples.
    return {"-filter", "point", "-interpolate", "nearest", "-virtual-pixel", "background", "-background", bg, "-define",
            "distort:viewport=" + std::to_string(w) + "x" + std::to_string(h) + "+0+0", "-distort", method, coeffs};
}

class Magick : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so machines without the tool report
        // skipped tests instead of failures. The fixture is built anew for each test, which gives
        // each one its own directory.
        if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    }
    qtest::TempDir dir;
};

}  // namespace

TEST_F(Magick, QuarterTurnsAndMirrorsAreExact)
{
    for (const PictolImage &src : {randomRgb(37, 23, 1), randomIndexed(29, 18, 2)}) {
        const std::string path = writePpm(dir, src);
        struct Case {
            const char *op, *arg;
            int turns;  // clockwise quarter turns, or -1 / -2 / -3 for flop / flip / transpose
        } cases[] = {{"-rotate", "90", 1}, {"-rotate", "180", 2}, {"-rotate", "270", 3},
                     {"-flop", nullptr, -1}, {"-flip", nullptr, -2}, {"-transpose", nullptr, -3}};
        for (const Case &c : cases) {
            // The turns and mirrors work in place and plain copies of an image share one store.
            // Only copy() gives separate pixels, so src stays unturned for the next case.
            PictolImage ours = src.copy();
            if (c.turns > 0)
                for (int i = 0; i < c.turns; ++i) ASSERT_TRUE(ours.rotated90(false));
            else if (c.turns == -1)
                ASSERT_TRUE(ours.flipHorizontal());
            else if (c.turns == -2)
                ASSERT_TRUE(ours.flipVertical());
            else
                ASSERT_TRUE(ours.rotated90(true));
            std::vector<std::string> ops{c.op};
            if (c.arg) ops.push_back(c.arg);
            // The size is taken from ours after the operation because an odd number of quarter
            // turns swaps the sides: 37 x 23 becomes 23 x 37.
            const PictolImage theirs = magick(path, ops, ours.width(), ours.height());
            EXPECT_TRUE(sameColours(ours, theirs)) << c.op << (c.arg ? c.arg : "") << " type " << src.type();
        }
    }
}

TEST_F(Magick, IntegerEnlargementIsScale)
{
    for (const PictolImage &src : {randomRgb(13, 7, 3), randomIndexed(11, 9, 4)}) {
        const std::string path = writePpm(dir, src);
        for (int k : {2, 3, 5}) {
            PictolImage ours = src.copy();
            ASSERT_TRUE(ours.multipliedX(k));
            ASSERT_TRUE(ours.multipliedY(k));
            // The exclamation mark makes ImageMagick take the size literally instead of fitting it
            // to the aspect ratio. For the 13 x 7 source and k = 2 this is "26x14!".
            const std::string size = std::to_string(k * src.width()) + "x" + std::to_string(k * src.height()) + "!";
            EXPECT_TRUE(sameColours(ours, magick(path, {"-scale", size}, ours.width(), ours.height()))) << k;
            const PictolImage near = src.resizedNearest(k * src.width(), k * src.height());
            EXPECT_TRUE(sameColours(near, ours)) << k;
        }
    }
}

TEST_F(Magick, AffineMapsMatchDistort)
{
    const PictolImage src = randomRgb(31, 19, 5);
    const std::string path = writePpm(dir, src);
    QTransform rot30, rotScale, shear, squash;
    // QTransform puts each later call in front of the earlier ones, so the scale acts on the
    // source before the turn. In squash the uneven scale thus follows the source's own axes, and
    // the turned result is no longer a plain rotation.
    rot30.rotate(30);
    rotScale.rotate(-70);
    rotScale.scale(1.5, 1.5);
    shear.shear(0.4, 0);
    squash.rotate(45);
    squash.scale(1.25, 0.8);
    int i = 0;
    for (const QTransform &m : {rot30, rotScale, shear, squash}) {
        const PictolImage ours = src.transformed(m, 0, 0, false, nullptr);
        ASSERT_FALSE(ours.isNull());
        // trueMatrix adds the shift that brings the mapped picture's bounding box to the origin,
        // where our result begins. Qt's x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy fit
        // AffineProjection's coefficient order directly.
        const QTransform f = QImage::trueMatrix(m, src.width(), src.height());
        const PictolImage theirs = magick(
            path,
            distort("AffineProjection", coefficients({f.m11(), f.m12(), f.m21(), f.m22(), f.dx(), f.dy()}),
                    ours.width(), ours.height(), "white"),
            ours.width(), ours.height());
        EXPECT_EQ(shiftedMoreThanOne(ours, theirs, src, qRgb(255, 255, 255)), 0) << "map " << i;
        EXPECT_LE(differing(ours, theirs), ours.width() * ours.height() / 50) << "map " << i;
        ++i;
    }
}

TEST_F(Magick, RotationMatchesDistort)
{
    PictolImage src = randomRgb(27, 21, 6);
    src.setDpi(150000, 150000);
    const std::string path = writePpm(dir, src);
    for (double deg : {17.0, 90.0, 135.0, -40.0}) {
        // Our functions take radians while QTransform::rotate takes degrees, hence the conversion
        // here and none for plain. Areas outside the turned source are compared as black here, but
        // as white in the other distortion tests.
        const PictolImage ours = src.rotated(deg * M_PI / 180, false, false, nullptr);
        const QTransform f = src.rotationMatrix(deg * M_PI / 180);
        // At equal resolutions the map is the plain turn.
        QTransform plain;
        plain.rotate(deg);
        EXPECT_NEAR(f.m11(), plain.m11(), 1e-12);
        EXPECT_NEAR(f.m12(), plain.m12(), 1e-12);
        EXPECT_NEAR(f.m21(), plain.m21(), 1e-12);
        const PictolImage theirs = magick(
            path,
            distort("AffineProjection", coefficients({f.m11(), f.m12(), f.m21(), f.m22(), f.dx(), f.dy()}),
                    ours.width(), ours.height(), "black"),
            ours.width(), ours.height());
        EXPECT_EQ(shiftedMoreThanOne(ours, theirs, src, qRgb(0, 0, 0)), 0) << deg;
        EXPECT_LE(differing(ours, theirs), ours.width() * ours.height() / 50) << deg;
    }
}

TEST_F(Magick, ProjectiveMapsMatchDistort)
{
    const PictolImage src = randomRgb(33, 25, 7);
    const std::string path = writePpm(dir, src);
    // Destination to source: s = M (x, y, 1), with M's columns in m[0..2], m[3..5], m[6..8].
    const double maps[][9] = {
        {1.1, 0.05, 0.002, -0.1, 0.9, 0.001, 2.0, 1.5, 1.0},
        {0.8, -0.2, -0.003, 0.15, 1.2, 0.004, 4.0, -1.0, 1.0},
    };
    for (const auto &m : maps) {
        const int w2 = 40, h2 = 30;
        const PictolImage ours = src.projected(w2, h2, m, false, nullptr);
        ASSERT_FALSE(ours.isNull());
        // ImageMagick takes the forward map: the inverse of M, scaled so its last entry is 1.
        const double a = m[0], b = m[3], c = m[6], d = m[1], e = m[4], f = m[7], g = m[2], h = m[5], k = m[8];
        // The letters are M read row by row: a b c, d e f, g h k. The inverse below is the matrix
        // of cofactors, transposed and divided by this determinant, so it must not be zero. For
        // the first map it is about 0.98955.
        const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
        double inv[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                         (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                         (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
        // Our map reads source pixel (M (x, y)) for the pixel whose corner
        // is (x, y); ImageMagick maps pixel centres: move by half a pixel.
        for (int j = 0; j < 3; ++j) {
            // Adding half of the third row to the first two moves the result by 0.5 after the
            // perspective division: a point that mapped to (3, 2) now maps to (3.5, 2.5). The
            // third row itself stays as it is.
            inv[j] += 0.5 * inv[6 + j];
            inv[3 + j] += 0.5 * inv[6 + j];
        }
        // inv[8] is the divisor and also the last element visited, so it keeps its value until the
        // others are done and then becomes 1. That is why only eight coefficients are passed on.
        for (double &v : inv) v /= inv[8];
        const PictolImage theirs = magick(
            path,
            distort("PerspectiveProjection",
                    coefficients({inv[0], inv[1], inv[2], inv[3], inv[4], inv[5], inv[6], inv[7]}), w2, h2, "white"),
            w2, h2);
        EXPECT_EQ(shiftedMoreThanOne(ours, theirs, src, qRgb(255, 255, 255)), 0);
        // Besides the limit on shifts, at most one pixel in fifty may differ at all: 40 x 30 / 50
        // = 24. This catches a map that is off by one pixel everywhere, which the check above
        // would accept.
        EXPECT_LE(differing(ours, theirs), w2 * h2 / 50);
    }
}
