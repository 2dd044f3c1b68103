// The resampling engine: filter kernels, contribution tables, rounding and
// clamping, pixel types, ramps and uniform images.
#include "resample.h"
#include "imgtest.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>

namespace {

PictolImage greyRow(std::initializer_list<int> v)
{
    PictolImage img;
    img.create(int(v.size()), 1, 24);
    int x = 0;
    for (int g : v) img.setRgbPixel(x++, 0, g, g, g);
    return img;
}

std::vector<int> reds(const PictolImage &img, int y = 0)
{
    std::vector<int> out;
    for (int x = 0; x < img.width(); ++x) out.push_back(qRed(img.pixel(x, y)));
    return out;
}

PictolImage ramp(int w, int h, bool horizontal)
{
    PictolImage img;
    img.create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = horizontal ? x * 255 / (w - 1) : y * 255 / (h - 1);
            img.setRgbPixel(x, y, g, 255 - g, g / 2);
        }
    return img;
}

PictolImage uniform(int w, int h, QRgb c)
{
    PictolImage img;
    img.create(w, h, 24);
    img.fill(c);
    return img;
}

std::unique_ptr<CGenericFilter> filterOf(int method)
{
    switch (method) {
    case 1: return std::make_unique<CBoxFilter>();
    case 3: return std::make_unique<CBilinearFilter>();
    case 5: return std::make_unique<CCatmullRomFilter>();
    case 6: return std::make_unique<CLanczos3Filter>();
    default: return std::make_unique<CBSplineFilter>();
    }
}

TEST(Resample, FilterKernels)
{
    struct Case {
        int method;
        double width, at0, at05, at1, at15;
    } cases[] = {
        {1, 0.5, 1, 1, 0, 0},
        {3, 1, 1, 0.5, 0, 0},
        {2, 2, 4.0 / 6, 23.0 / 48, 1.0 / 6, 1.0 / 48},
        {5, 2, 1, 0.5625, 0, -0.0625},
        {6, 3, 1, 0.6079271018540267, 0, -0.1350949115231170},
    };
    for (const Case &c : cases) {
        const auto f = filterOf(c.method);
        EXPECT_DOUBLE_EQ(f->width, c.width);
        EXPECT_NEAR(f->evaluate(0), c.at0, 1e-12) << c.method;
        EXPECT_NEAR(f->evaluate(0.5), c.at05, 1e-12) << c.method;
        EXPECT_NEAR(f->evaluate(-0.5), c.at05, 1e-12) << c.method;
        EXPECT_NEAR(f->evaluate(1), c.at1, 1e-12) << c.method;
        EXPECT_NEAR(f->evaluate(1.5), c.at15, 1e-12) << c.method;
        EXPECT_NEAR(f->evaluate(-1.5), c.at15, 1e-12) << c.method;
        EXPECT_EQ(f->evaluate(c.width + 0.01), 0) << c.method;
    }
}

TEST(Resample, ContributionTable)
{
    // Shrinking by two with the tent: support 2, window 5, centre 2u.
    CBilinearFilter tent;
    CContributionTable t(&tent, 5, 10, 0.5);
    EXPECT_EQ(t.windowSize(), 5);
    EXPECT_EQ(t.left(0), 0);
    EXPECT_EQ(t.right(0), 2);
    EXPECT_EQ(t.left(2), 2);
    EXPECT_EQ(t.right(2), 6);
    EXPECT_EQ(t.left(4), 6);
    EXPECT_EQ(t.right(4), 9);
    // Weights at 4: 0.5 * tent(0.5 * (4 - i)) for i = 2 .. 6, normalised.
    EXPECT_NEAR(t.weight(2, 0), 0, 1e-12);
    EXPECT_NEAR(t.weight(2, 1), 0.25, 1e-12);
    EXPECT_NEAR(t.weight(2, 2), 0.5, 1e-12);
    EXPECT_NEAR(t.weight(2, 3), 0.25, 1e-12);
    // The window overflows for box at 1.5: left is raised so right - left + 1 fits.
    CBoxFilter box;
    CContributionTable b(&box, 3, 5, 2.0 / 3);
    EXPECT_EQ(b.windowSize(), 3);
    for (int u = 0; u < 3; ++u) EXPECT_LE(b.right(u) - b.left(u) + 1, 3) << u;
    double sum = 0;
    for (int j = 0; j <= b.right(1) - b.left(1); ++j) sum += b.weight(1, j);
    EXPECT_NEAR(sum, 1, 1e-12);
}

TEST(Resample, RoundingClampingAndTheBoxDoubling)
{
    EXPECT_EQ(reds(resample(greyRow({0, 100}), 4, 1, 1)), (std::vector<int>{0, 50, 100, 100}));
    EXPECT_EQ(reds(resample(greyRow({0, 255}), 4, 1, 1)), (std::vector<int>{0, 128, 255, 255}));  // 127.5

    // Catmull-Rom and Lanczos overshoot a step: each byte is int(sum + 0.5) held to 0 .. 255.
    const PictolImage step = greyRow({0, 0, 0, 255, 255, 255});
    for (int method : {5, 6}) {
        const auto f = filterOf(method);
        CContributionTable t(f.get(), 24, 6, 4.0);
        const PictolImage out = resample(step, 24, 1, method);
        bool below = false, above = false;
        for (int u = 0; u < 24; ++u) {
            double v = 0;
            for (int j = 0; j <= t.right(u) - t.left(u); ++j) v += t.weight(u, j) * qRed(step.pixel(t.left(u) + j, 0));
            below |= v < 0;
            above |= v > 255;
            EXPECT_EQ(qRed(out.pixel(u, 0)), std::clamp(int(v + 0.5), 0, 255)) << method << " " << u;
        }
        EXPECT_TRUE(below && above) << method;
    }
}

TEST(Resample, PixelTypesAndOwnSize)
{
    PictolImage idx = imgtest::indexed(6, 4, {}, 8);
    for (int i = 0; i < 24; ++i) idx.bits()[i] = uint8(i % 8);
    for (int method = 0; method <= 9; ++method) {
        const PictolImage same = resample(idx, 6, 4, method);
        EXPECT_EQ(same.type(), kIndexed);
        EXPECT_FALSE(same.sharesWith(idx));
        EXPECT_EQ(imgtest::values(same), imgtest::values(idx));
        const PictolImage bigger = resample(idx, 9, 7, method);
        EXPECT_EQ(bigger.width(), 9);
        EXPECT_EQ(bigger.height(), 7);
        const bool nearest = method == 0 || method >= 7;
        EXPECT_EQ(bigger.type(), nearest ? kIndexed : kRgb) << method;
        EXPECT_EQ(imgtest::values(resample(idx, 0, 7, method)), imgtest::values(idx));
    }
    // Indexed colours come through the colour table.
    const PictolImage flat = resample(imgtest::indexed(4, 4, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}), 3, 5, 5);
    for (unsigned v : imgtest::values(flat)) EXPECT_EQ(v & 0xffffff, imgtest::indexed(1, 1, {3}).color(3) & 0xffffff);
}

TEST(Resample, UniformStaysUniformRampStaysMonotone)
{
    const QRgb c = qRgb(17, 130, 251);
    for (int method = 1; method <= 6; ++method)
        for (auto [w, h] : {std::pair{13, 9}, std::pair{40, 50}, std::pair{3, 2}}) {
            const PictolImage out = resample(uniform(27, 31, c), w, h, method);
            for (unsigned v : imgtest::values(out)) ASSERT_EQ(v & 0xffffff, c & 0xffffff) << method << " " << w;
        }
    for (int method : {1, 2, 3, 4})
        for (auto [w, h] : {std::pair{20, 5}, std::pair{95, 5}, std::pair{37, 5}}) {
            const PictolImage out = resample(ramp(64, 5, true), w, h, method);
            for (int y = 0; y < h; ++y)
                for (int x = 1; x < w; ++x) {
                    ASSERT_GE(qRed(out.pixel(x, y)), qRed(out.pixel(x - 1, y))) << method << " " << w;
                    ASSERT_LE(qGreen(out.pixel(x, y)), qGreen(out.pixel(x - 1, y))) << method << " " << w;
                }
            const PictolImage vert = resample(ramp(5, 64, false), 5, w, method);
            for (int y = 1; y < w; ++y) ASSERT_GE(qRed(vert.pixel(2, y)), qRed(vert.pixel(2, y - 1))) << method;
        }
}

// In a child: the 24-bit result fits the address space, its first channel does not.
void resampleUnderLimit()
{
    const PictolImage src = uniform(64, 64, qRgb(1, 2, 3));
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    const long used = pages * sysconf(_SC_PAGESIZE);
    // The channel is more than a thread's malloc heap holds (64 MiB): the
    // heaps of threads an earlier test started keep their reserved room,
    // counted as used, and a smaller channel was had there within the limit.
    const long side = 8200, result = side * side * 3;  // 202 MB result, 67 MB channel
    const rlim_t limit = rlim_t(used + result + side * side / 2);
    rlimit lim{limit, limit};
    setrlimit(RLIMIT_AS, &lim);
    const PictolImage out = resample(src, int(side), int(side), 1);
    std::_Exit(out.isNull() ? 0 : 1);
}

TEST(Resample, NoResultWithoutMemory)
{
    // The 24-bit result cannot be had: a null image, nothing written.
    EXPECT_TRUE(resample(greyRow({1, 2, 3}), 900000000, 1, 3).isNull());
    // A channel that cannot be had within a limited address space.
    EXPECT_EXIT(resampleUnderLimit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
