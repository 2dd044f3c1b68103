// Loading the PNG suite through libQload and normalizeLoaded: the pixel type
// the load normalisation defines and pixels equal to ImageMagick's samples.
#include "imgtest.h"
#include "loadtest.h"

#include "qload.h"
#include "qmagick.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares every well-formed PNG of the suite, pixel by pixel, with a raw sample written by
// ImageMagick, and checks that the files whose names begin with x fail to load. A small chunk
// walker reads bit depth, colour type and the presence of a tRNS chunk directly from the file, so
// the expectations do not depend on the loader under test. The test first gathers one convert
// command per good file and runs them together, then loads each picture and compares it. Both
// passes must derive alpha and sample width in the same way, or the raw samples would be read with
// the wrong layout.
struct PngHeader {
    int depth = 0, colourType = -1;
    bool trns = false;
};

// Walks the chunks from offset 8, just after the PNG signature. Without an IHDR the colour type
// stays -1, which matches none of the cases tested by the callers. Checksums are not verified.
PngHeader readHeader(const std::vector<uint8_t> &f)
{
    PngHeader h;
    size_t p = 8;
    while (p + 8 <= f.size()) {
        const uint32_t len = uint32_t(f[p]) << 24 | uint32_t(f[p + 1]) << 16 | uint32_t(f[p + 2]) << 8 | f[p + 3];
        const std::string type(reinterpret_cast<const char *>(&f[p + 4]), 4);
        // The chunk data begins at p + 8 with four bytes each of width and height, so depth is at
        // p + 16 and colour type at p + 17; p + 18 must lie within the file to read both.
        if (type == "IHDR" && p + 18 <= f.size()) {
            h.depth = f[p + 16];
            h.colourType = f[p + 17];
        }
        if (type == "tRNS") h.trns = true;
        if (type == "IEND" || len > f.size()) break;
        // Length, type and checksum take 4 bytes each, hence 12 on top of the data.
        p += 12 + size_t(len);
    }
    return h;
}

}  // namespace

TEST(PngSuite, LoadsLikeImageMagick)
{
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const auto files = qtest::listFiles(qtest::testdataDir() + "/pngsuite/png", ".png");
    ASSERT_GT(files.size(), 150u);
    // ImageMagick's samples of every good file, written by one convert.
    qtest::TempDir samples;
    std::vector<std::vector<std::string>> commands;
    for (const std::string &path : files) {
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name[0] == 'x') continue;
        const PngHeader h = readHeader(qtest::readFile(path));
        // A tRNS chunk counts as alpha for palette images and for grey deeper than 1 bit;
        // truecolour and 1-bit grey with tRNS are compared as opaque. The same condition is
        // repeated in the second loop.
        const bool alpha = h.colourType == 4 || h.colourType == 6 ||
                           (h.trns && (h.colourType == 3 || (h.colourType == 0 && h.depth > 1)));
        std::vector<std::string> args{path, "-set", "colorspace", "sRGB"};
        if (!alpha) args.insert(args.end(), {"-alpha", "off"});
        // 16-bit samples are taken whole and reduced to 8 bits as libpng's
        // scaling does for the loader: (v x 255 + 32895) >> 16.
        const bool wide = h.depth == 16;
        // MSB puts the high byte first, the order in which the 16-bit samples are reassembled
        // below.
        args.insert(args.end(), {"-endian", "MSB", "-depth", wide ? "16" : "8",
                                 (alpha ? "rgba:" : "rgb:") + samples.file(name)});
        commands.push_back(args);
    }
    const int convertStatus = qtest::convertEach(commands);
    int good = 0, corrupt = 0;
    for (const std::string &path : files) {
        const std::string name = path.substr(path.rfind('/') + 1);
        // A new image for each file, so the null checks after a failed load cannot see an earlier
        // picture.
        PictolImage img;
        const int r = imgtest::loadWithDetectedLoader(path, img, 1, "Untitled");
        if (name[0] == 'x') {
            EXPECT_NE(r, 0) << name;
            EXPECT_TRUE(img.isNull()) << name;
            EXPECT_EQ(img.bits(), nullptr) << name;
            ++corrupt;
            continue;
        }
        ASSERT_EQ(r, 0) << name;
        ASSERT_FALSE(img.isNull()) << name;
        ++good;
        const PngHeader h = readHeader(qtest::readFile(path));
        const bool alpha = h.colourType == 4 || h.colourType == 6 ||
                           (h.trns && (h.colourType == 3 || (h.colourType == 0 && h.depth > 1)));
        // Alpha and truecolour files must load as type 2; opaque grey and palette files as type 1,
        // with a colour table.
        const int wantType = (alpha || h.colourType == 2) ? 2 : 1;
        EXPECT_EQ(img.type(), wantType) << name;
        if (wantType == 1) {
            EXPECT_GE(img.colorTableCount(), 1) << name;
            EXPECT_LE(img.colorTableCount(), 256) << name;
        }
        const bool wide = h.depth == 16;
        // Checked only here, so the x files are tested without needing any sample.
        ASSERT_EQ(convertStatus, 0) << name;
        std::string raw = qtest::readText(samples.file(name));
        const int ch = alpha ? 4 : 3;
        // The pixel loop indexes raw without bounds checks, so the size must match first: 32 x 32
        // RGBA at 16 bits needs 32 x 32 x 4 x 2 = 8192 bytes.
        ASSERT_EQ(raw.size(), size_t(img.width()) * img.height() * ch * (wide ? 2 : 1)) << name;
        if (wide) {
            std::string narrow(raw.size() / 2, '\0');
            for (size_t i = 0; i < narrow.size(); ++i) {
                const unsigned v = unsigned(uint8_t(raw[2 * i])) << 8 | uint8_t(raw[2 * i + 1]);
                // The rounding turns 128 into 0 (65535 >> 16) and 129 into 1 (65790 >> 16), while
                // 65535 gives 255.
                narrow[i] = char((v * 255 + 32895) >> 16);
            }
            raw = narrow;
        }
        int bad = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const uint8_t *s = reinterpret_cast<const uint8_t *>(raw.data()) + (size_t(y) * img.width() + x) * ch;
                int want[3] = {s[0], s[1], s[2]};
                // Expects blending over white: 100 at alpha 128 becomes 12800 / 256 + 127 = 177.
                // Opaque pixels are left out because the division by 256 would darken them, 200
                // becoming 199.
                if (alpha && s[3] != 255)
                    for (int &c : want) c = s[3] == 0 ? 255 : (c * s[3]) / 256 + 255 - s[3];
                const QRgb got = img.pixel(x, y);
                if (qRed(got) != want[0] || qGreen(got) != want[1] || qBlue(got) != want[2]) {
                    // Reports at most three pixels per file but goes on counting the rest.
                    if (bad++ < 3)
                        ADD_FAILURE() << name << " (" << x << ", " << y << "): got " << qRed(got) << " "
                                      << qGreen(got) << " " << qBlue(got) << ", ImageMagick " << want[0]
                                      << " " << want[1] << " " << want[2];
                }
            }
        EXPECT_EQ(bad, 0) << name;
    }
    // These floors keep the test from passing on a suite that has lost many of its files.
    EXPECT_GT(good, 140);
    EXPECT_GE(corrupt, 14);
}
