// The resampling engine against ImageMagick's filtered resize, only where
// the two agree: the size, and the mean of uniform and ramp images within one
// step (the pixel-centre conventions differ, so pixels are not compared).
#include "resample.h"

#include "qtest.h"

#include <gtest/gtest.h>

namespace {

PictolImage uniformPicture(int w, int h, QRgb c)
{
    PictolImage img;
    img.create(w, h, 24);
    img.fill(c);
    return img;
}

// The pixel buffer goes out byte for byte behind the P6 header, so this relies on 24-bit images
// holding red, green, blue in that order without row padding. A failed write is reported, yet the
// path is still returned.
std::string writeNamedPpm(const qtest::TempDir &dir, const PictolImage &img, const char *name)
{
    std::string data = "P6\n" + std::to_string(img.width()) + " " + std::to_string(img.height()) + "\n255\n";
    for (int64_t i = 0; i < img.numBytes(); ++i) data += char(img.bits()[i]);
    const std::string path = dir.file(name);
    EXPECT_TRUE(qtest::writeFile(path, data));
    return path;
}

TEST(Resample, AgreesWithImageMagickInSizeAndMean)
{
    qtest::TempDir dir;
    const struct {
        int method;
        const char *filter;
    } filters[] = {{1, "Box"}, {3, "Triangle"}, {4, "Spline"}, {5, "Catrom"}, {6, "Lanczos"}};
    PictolImage gentle;
    gentle.create(96, 60, 24);
    // Red runs from 40 to 135 and green from 200 down to 141, well inside 0 .. 255, so clamping
    // cannot shift the means.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 96; ++x) gentle.setRgbPixel(x, y, 40 + x, 200 - y, 90);
    const PictolImage sources[] = {uniformPicture(96, 60, qRgb(200, 31, 77)), gentle};
    int k = 0;
    for (const PictolImage &src : sources) {
        const std::string path = writeNamedPpm(dir, src, k++ ? "ramp.ppm" : "flat.ppm");
        // Both target sizes keep the 96:60 ratio (two thirds and one and a half times).
        // ImageMagick's -resize fits the image into the given box and preserves its ratio, so
        // another ratio would give a different size.
        for (const auto &f : filters)
            for (auto [w, h] : {std::pair{64, 40}, std::pair{144, 90}}) {
                const PictolImage ours = resample(src, w, h, f.method);
                ASSERT_EQ(ours.width(), w);
                ASSERT_EQ(ours.height(), h);
                std::string raw;
                ASSERT_EQ(qtest::run({"convert", path, "-filter", f.filter, "-resize",
                                      std::to_string(w) + "x" + std::to_string(h), "-depth", "8", "rgb:-"},
                                     &raw),
                          0);
                // This must stop the test on a mismatch, because the loops below index raw up to w
                // * h * 3.
                ASSERT_EQ(raw.size(), std::size_t(w) * h * 3) << f.filter;  // the same size
                for (int c = 0; c < 3; ++c) {
                    double a = 0, b = 0;
                    for (int i = 0; i < w * h; ++i) {
                        a += ours.bits()[3 * i + c];
                        // Plain char may be signed; without the cast a byte of 200 could count as
                        // -56.
                        b += uint8(raw[std::size_t(3 * i + c)]);
                    }
                    EXPECT_NEAR(a / (w * h), b / (w * h), 1.0) << f.filter << " " << w << " channel " << c;
                }
            }
    }
}

}  // namespace
