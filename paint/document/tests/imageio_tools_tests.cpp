// The image file bridge against independent tools: the PNG suite loads to the
// pixels that the bare loader gives, and every writer's file reads back
// through the bridge, ImageMagick, pngcheck, tiffinfo and giftext.
#include "imageio.h"
#include "loadtest.h"

#include "qload.h"
#include "qprint.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// The size check comes first, so pixel() is asked only for coordinates that both images have. The
// mask drops the top byte: an indexed and a 24-bit image count as equal when their colours agree.
bool samePixels(const PictolImage &a, const PictolImage &b)
{
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) return false;
    return true;
}

// The reference file is written by hand, so it owes nothing to the writers under test. A failed
// ASSERT here leaves only this helper; the calling test goes on.
void writePpm(const PictolImage &img, const std::string &path)
{
    // A text header, then three bytes a pixel without row padding: 37 x 23 gives 13 + 2553 bytes.
    std::string out = "P6\n" + std::to_string(img.width()) + " " + std::to_string(img.height()) + "\n255\n";
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            out += char(qRed(c));
            out += char(qGreen(c));
            out += char(qBlue(c));
        }
    ASSERT_TRUE(qtest::writeFile(path, out));
}

// ImageMagick's metric of two files (its report goes to standard error).
double magickMetric(const char *metric, const std::string &a, const std::string &b)
{
    // The redirection brings the report into the pipe, and null: discards the difference picture.
    const std::string cmd = "compare -metric " + std::string(metric) + " '" + a + "' '" + b + "' null: 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    // -1 fails both uses: it is neither above a PSNR floor nor equal to an AE of 0.
    if (!p) return -1;
    char buf[256] = {};
    // One byte is held back for the terminator.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    buf[n] = '\0';
    // PSNR is infinite for identical pictures; a large finite number passes the callers' lower
    // bounds.
    if (std::strncmp(buf, "inf", 3) == 0) return 1e9;
    return std::atof(buf);
}

// Zero colours selects a smooth 24-bit gradient; other counts must stay within the 256 table
// entries.
PictolImage testImage(int colours, int w, int h)
{
    PictolImage img;
    if (colours == 0) {
        img.create(w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, x * 255 / w, y * 255 / h, 128);
    } else {
        img.create(w, h, 8);
        QRgb table[256];
        for (int i = 0; i < colours; ++i) table[i] = qRgb(i, (i * 53) & 255, 255 - i);
        img.setColorTable(table, colours);
        // The index runs on from row to row. With w = 37 and 16 colours the second row starts at
        // 5, so rows differ, and 37 x 23 = 851 pixels reach all 256 entries.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, (x + y * w) % colours);
        img.syncPaletteFromTable();
    }
    // Thousandths of a dpi, 300 by 150; unequal axes expose a swap.
    img.setDpi(300000, 150000);
    return img;
}

}  // namespace

TEST(ImageIOTools, PngSuiteLoadsAsTheBareLoader)
{
    const auto files = qtest::listFiles(qtest::testdataDir() + "/pngsuite/png", ".png");
    // Without this an empty or partial directory would leave little or nothing to check.
    ASSERT_GT(files.size(), 150u);
    int good = 0, corrupt = 0;
    for (const std::string &path : files) {
        const std::string name = path.substr(path.rfind('/') + 1);
        PictolImage img;
        const bool ok = img.load(QString::fromStdString(path));
        // Names that begin with x mark the corrupt files, which must fail and leave no pixels.
        if (name[0] == 'x') {
            EXPECT_FALSE(ok) << name;
            EXPECT_TRUE(img.isNull()) << name;
            ++corrupt;
            continue;
        }
        ASSERT_TRUE(ok) << name;
        PictolImage bare;
        ASSERT_EQ(imgtest::loadWithDetectedLoader(path, bare, 2), 0) << name;
        EXPECT_TRUE(samePixels(img, bare)) << name;
        EXPECT_GT(img.dpiX(), 0) << name;
        ++good;
    }
    EXPECT_GT(good, 140);
    EXPECT_GE(corrupt, 14);
}

TEST(ImageIOTools, EveryWriterReadsBack)
{
    // One absent tool skips the whole test, since GTEST_SKIP returns from it.
    for (const char *tool : {"compare", "pngcheck", "tiffinfo", "giftext"})
        if (!qtest::haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    static const char kSoftware[] = "Pictolume 5.0.1442";
    // Set before the first save, because the name is later searched for in the written bytes.
    setSoftwareNamePlib(kSoftware);
    qtest::TempDir dir;
    const int w = 37, h = 23;
    for (int colours : {2, 16, 256, 0}) {
        const PictolImage source = testImage(colours, w, h);
        const std::string ref = dir.file("ref" + std::to_string(colours) + ".ppm");
        writePpm(source, ref);
        for (const char *suffix : {"png", "gif", "bmp", "tif", "jpg"}) {
            const std::string tag = std::to_string(colours) + "." + suffix;
            const std::string path = dir.file("out" + tag);
            PictolImage img = source;
            ASSERT_TRUE(img.save(QString::fromStdString(path))) << tag;
            EXPECT_EQ(img.type(), source.type()) << tag;
            PictolImage back;
            ASSERT_TRUE(back.load(QString::fromStdString(path))) << tag;
            ASSERT_EQ(back.width(), w) << tag;
            ASSERT_EQ(back.height(), h) << tag;
            const bool jpeg = !std::strcmp(suffix, "jpg");
            // The 24-bit source has 851 different colours and a GIF table holds at most 256, so an
            // exact match is impossible.
            const bool quantised = !std::strcmp(suffix, "gif") && colours == 0;
            if (jpeg || quantised) {
                // The indexed test images change colour at every pixel: hard for JPEG.
                EXPECT_GT(magickMetric("PSNR", path, ref), jpeg ? 22.0 : 30.0) << tag;
            } else {
                // The bridge reading its own file could hide an error shared by writer and reader;
                // ImageMagick's count of differing pixels would show it.
                EXPECT_TRUE(samePixels(back, source)) << tag;
                EXPECT_EQ(magickMetric("AE", path, ref), 0.0) << tag;
            }
            // Whole dots per metre cost accuracy: 150 dpi is 5905.51, and 5906 reads back as about
            // 150012, inside the tolerance of 30. GIF is left out as it stores no dpi.
            if (std::strcmp(suffix, "gif") != 0) {
                // PNG and BMP store dots per metre.
                EXPECT_NEAR(back.dpiX(), 300000, 30) << tag;
                EXPECT_NEAR(back.dpiY(), 150000, 30) << tag;
            }
            std::string out;
            const auto bytes = qtest::readFile(path);
            const std::string text(bytes.begin(), bytes.end());
            if (!std::strcmp(suffix, "png")) {
                EXPECT_EQ(qtest::run({"pngcheck", "-q", path}), 0) << tag;
                EXPECT_NE(text.find(kSoftware), std::string::npos) << tag;
            } else if (!std::strcmp(suffix, "tif")) {
                ASSERT_EQ(qtest::run({"tiffinfo", path}, &out), 0) << tag;
                EXPECT_NE(out.find("Image Width: 37 Image Length: 23"), std::string::npos) << out;
                EXPECT_NE(out.find("Resolution: 300, 150 pixels/inch"), std::string::npos) << out;
                EXPECT_NE(text.find(kSoftware), std::string::npos) << tag;
            } else if (!std::strcmp(suffix, "gif")) {
                ASSERT_EQ(qtest::run({"giftext", path}, &out), 0) << tag;
                EXPECT_NE(out.find("Width = 37, Height = 23"), std::string::npos) << out;
                // Holds for the 24-bit source too, which returns indexed.
                EXPECT_EQ(back.type(), kIndexed) << tag;
            } else if (jpeg) {
                EXPECT_NE(text.find(kSoftware), std::string::npos) << tag;
                // Indexed sources return as 24-bit, since JPEG has no colour table.
                EXPECT_EQ(back.type(), kRgb) << tag;
            }
        }
    }
}
