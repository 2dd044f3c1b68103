// The tracer on its own: its command line, a picture of three colour
// rectangles traced to SVG and PDF and rendered back by independent tools,
// and a damaged bitmap refused.
#include "qtest.h"
#include "trace.h"

#include <QtCore/QFile>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace {

std::string tracer() { return qtest::runDir() + "/bin/autotrace"; }

// 60 x 40: red background, a green block at (5, 5, 20, 15), a blue one at
// (35, 20, 20, 15).
QImage threeRectangles()
{
    // Pixels of this format are palette indexes, so setPixel below takes 1 or 2 and not a colour.
    QImage img(60, 40, QImage::Format_Indexed8);
    // Red keeps 2400 - 300 - 300 = 1800 pixels, the largest area, and so becomes the bottom layer
    // that fills the whole picture.
    img.setColorTable({qRgb(200, 30, 10), qRgb(20, 180, 40), qRgb(10, 40, 220)});
    img.fill(0);
    for (int y = 5; y < 20; ++y)
        for (int x = 5; x < 25; ++x) img.setPixel(x, y, 1);
    for (int y = 20; y < 35; ++y)
        for (int x = 35; x < 55; ++x) img.setPixel(x, y, 2);
    return img;
}

TEST(Tracer, CommandLine)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // Among the refused rows, 0 and 257 lie just outside the range of 1 to 256, -1 fails because
    // of its sign, and the last row ends where a value should follow.
    const std::vector<Case> cases = {
        {{"--output-format", "svg", "--output-file", "o.svg", "--despeckle-level", "20", "--color-count", "3", "i.bmp"},
         true},
        {{"--output-format", "pdf", "--output-file", "o.pdf", "i.bmp"}, true},
        {{"--output-format", "eps", "--output-file", "o.eps", "i.bmp"}, false},
        {{"--output-format", "svg", "i.bmp"}, false},
        {{"--output-format", "svg", "--output-file", "o.svg"}, false},
        {{"--output-format", "svg", "--output-file", "o.svg", "--color-count", "0", "i.bmp"}, false},
        {{"--output-format", "svg", "--output-file", "o.svg", "--color-count", "257", "i.bmp"}, false},
        {{"--output-format", "svg", "--output-file", "o.svg", "--despeckle-level", "-1", "i.bmp"}, false},
        {{"--output-format", "svg", "--output-file", "o.svg", "--colour", "3", "i.bmp"}, false},
        {{"--output-format", "svg", "--output-file", "o.svg", "a.bmp", "b.bmp"}, false},
        {{"--output-format", "svg", "--output-file"}, false},
    };
    for (const Case &c : cases) {
        // Needs to be new for each row: a leftover input would make the next one count as a second
        // file.
        tracer::Options o;
        std::string error;
        EXPECT_EQ(tracer::parseArguments(c.args, &o, &error), c.ok) << c.args.size() << " " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    tracer::Options o;
    std::string error;
    ASSERT_TRUE(tracer::parseArguments(
        {"--output-format", "svg", "--output-file", "o.svg", "--despeckle-level", "20", "--color-count", "3", "i.bmp"},
        &o, &error));
    EXPECT_EQ(o.despeckle, 20);
    EXPECT_EQ(o.colorCount, 3);
    EXPECT_EQ(o.input, QStringLiteral("i.bmp"));
}

// Colours are compared at three points well inside their regions, so small differences in fitted
// curves or smoothed edges do not matter.
TEST(Tracer, ThreeRectanglesToSvgAndPdf)
{
    qtest::TempDir tmp;
    const std::string bmp = tmp.file("in.bmp");
    ASSERT_TRUE(threeRectangles().save(QString::fromStdString(bmp), "BMP"));
    const std::string svg = tmp.file("out.svg"), pdf = tmp.file("out.pdf");
    // A despeckle level of 20 is far below the 300 pixels of each block, so both must survive.
    for (const auto &[format, out] : {std::pair{"svg", svg}, std::pair{"pdf", pdf}})
        ASSERT_EQ(qtest::run({tracer(), "--output-format", format, "--output-file", out, "--despeckle-level", "20",
                              "--color-count", "3", bmp}),
                  0)
            << format;
    // rendered at the picture's size by independent tools
    ASSERT_EQ(qtest::run({"rsvg-convert", "-o", tmp.file("svg.png"), svg}), 0);
    // At 72 dots per inch a page of 60 x 40 points gives 60 x 40 pixels. With -singlefile only the
    // extension is added to the given name, so the picture is pdf.png.
    ASSERT_EQ(qtest::run({"pdftoppm", "-r", "72", "-png", "-singlefile", pdf, tmp.file("pdf")}), 0);
    for (const std::string &png : {tmp.file("svg.png"), tmp.file("pdf.png")}) {
        const QImage img(QString::fromStdString(png));
        ASSERT_EQ(img.size(), QSize(60, 40)) << png;
        // This point lies right of the green block, which ends at x = 24, and above the blue one,
        // which starts at y = 20. The expected text is the palette colour in hex: 200, 30, 10 is
        // C8, 1E, 0A.
        EXPECT_EQ(qtest::imagePixel(png, 52, 5), "C81E0A") << png;   // background
        EXPECT_EQ(qtest::imagePixel(png, 15, 12), "14B428") << png;  // green block's centre
        EXPECT_EQ(qtest::imagePixel(png, 45, 27), "0A28DC") << png;  // blue block's centre
    }
}

TEST(Tracer, DamagedBitmapRefused)
{
    qtest::TempDir tmp;
    const std::string bmp = tmp.file("in.bmp");
    ASSERT_TRUE(threeRectangles().save(QString::fromStdString(bmp), "BMP"));
    std::vector<uint8_t> bytes = qtest::readFile(bmp);
    // A BMP starts with a 14-byte file header and an information header, commonly of 40 bytes, so
    // 30 bytes end inside the second.
    bytes.resize(30);  // the header cut short
    ASSERT_TRUE(qtest::writeFile(bmp, bytes));
    const std::string out = tmp.file("out.svg");
    qtest::Program p;
    p.start({tracer(), "--output-format", "svg", "--output-file", out, bmp});
    EXPECT_NE(p.wait(), 0);
    EXPECT_NE(p.err().find("autotrace: cannot read"), std::string::npos) << p.err();
    // A refused picture must not leave an output file behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

}  // namespace
