// Print producers and print jobs: the bands against the producer's own
// nearest-neighbour tables, the file slots read back by outside tools, and
// the print command run on scripts of the test.
#include "imageio.h"
#include "printproducer.h"
#include "settings.h"
#include "settings_store.h"

#include "layer_fixture.h"
#include "qbase/tempdir.h"
#include "qprint.h"
#include "qtest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

using layertest::indexed;
using layertest::numbered;

// The pixel the producer should give at (x, y) of the strip, as RGB.
QRgb expectedPixel(const PictolImage &img, int x, int y, int tileW, int tileH, bool rotate)
{
    int sx, sy;
    if (rotate) {
        // A quarter turn clockwise: going down the strip walks along a source row, and going right
        // walks up a source column. With an 11 x 7 image on a 12 x 19 tile, strip (0, 0) gives sy
        // = 11 * 7 / 12 = 6, the bottom left source pixel.
        sx = int(std::int64_t(y % tileH) * img.width() / tileH);
        sy = int(std::int64_t(tileW - 1 - x % tileW) * img.height() / tileW);
    } else {
        // The modulo repeats the tile across the strip. Multiplying before the division keeps the
        // precision, and 64 bits keep the product from overflowing. With 11 source columns on a
        // tile 23 wide, x = 2 gives 22 / 23 = 0, x = 3 gives 1 and x = 22 gives 10, the last
        // column.
        sx = int(std::int64_t(x % tileW) * img.width() / tileW);
        sy = int(std::int64_t(y % tileH) * img.height() / tileH);
    }
    // Bands carry no alpha and bandPixel returns opaque colours, so alpha is forced here to make
    // the two comparable.
    return img.pixel(sx, sy) | 0xff000000;
}

// Reads one pixel back from the current band, whatever its format: three bytes for type 3, one
// colour table index for type 1, otherwise one bit with the leftmost pixel in the highest bit and
// a set bit meaning black. The row counts from the start of the band, not of the strip.
QRgb bandPixel(PrintDataProducer &p, int x, int row)
{
    const uint8 *line = p.band() + std::int64_t(row) * p.bytesPerLine();
    if (p.type() == 3) return qRgb(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    if (p.type() == 1) return p.colorTable()[line[x]] | 0xff000000;
    // For x = 10 this tests byte 1 with the mask 0x80 >> 2 = 0x20.
    return (line[x / 8] & (0x80 >> (x & 7))) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

TEST(PrintProducer, BandsFollowTheIndexTables)
{
    struct Case {
        const char *name;
        int depth, stripW, stripH, tileW, tileH, bandRows, type;
        bool rotate;
        // The strip height over bandRows, rounded up: 17 rows in bands of 5 give 5, 5, 5 and 2, so
        // 4 bands.
        int bands;
    } cases[] = {
        {"indexed scaled, shorter last band", 8, 23, 17, 23, 17, 5, 1, false, 4},
        {"rgb from indexed, tile half the strip", 8, 20, 16, 10, 8, 16, 3, false, 1},
        {"rgb from rgb, rotated", 24, 12, 19, 12, 19, 4, 3, true, 5},
        {"rgb from rgb, enlarged", 24, 31, 29, 31, 29, 7, 3, false, 5},
        {"indexed rotated, tiled", 8, 14, 9, 7, 3, 9, 1, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictolImage img = c.depth == 8 ? indexed(11, 7, 37) : numbered(11, 7);
        PrintDataProducerImage p(img, c.stripW, c.stripH, c.tileW, c.tileH, c.bandRows, c.type, c.rotate);
        int bands = 0, progress = 0, lastStart = -1;
        QObject::connect(&p, &PrintDataProducer::setProgress, [&](PrintDataProducer *who) {
            EXPECT_EQ(who, &p);
            ++progress;
        });
        while (!p.done()) {
            p.produceNextBand();
            ASSERT_EQ(p.error(), 0);
            // Starting from -1 lets the first band begin at row 0. A producer that stopped
            // advancing would end the test here instead of looping for ever.
            ASSERT_GT(p.bandStart(), lastStart);
            lastStart = p.bandStart();
            ++bands;
            // y is a row of the whole strip, as expectedPixel needs it, so the band's start is
            // subtracted for the lookup in the band.
            for (int y = p.bandStart(); y < p.bandEnd(); ++y)
                for (int x = 0; x < c.stripW; ++x)
                    ASSERT_EQ(bandPixel(p, x, y - p.bandStart()),
                              expectedPixel(img, x, y, c.tileW, c.tileH, c.rotate))
                        << x << "," << y;
        }
        EXPECT_EQ(bands, c.bands);
        EXPECT_EQ(progress, c.bands);
        EXPECT_EQ(p.bandEnd(), c.stripH);
    }
}

TEST(PrintProducer, BilevelThresholdAndRefusals)
{
    PictolImage img;
    img.create(2, 1, 8);
    const QRgb table[2] = {qRgb(200, 100, 80), qRgb(200, 100, 81)};  // 380 and 381
    img.setColorTable(table, 2);
    img.setPixelIndex(0, 0, 0);
    img.setPixelIndex(1, 0, 1);
    PrintDataProducerImage p(img, 2, 1, 2, 1, 1, 0, false);
    p.produceNextBand();
    // Comparing the whole byte covers more than the two pixels: the bit of the second pixel and
    // the six unused bits must be 0.
    EXPECT_EQ(p.band()[0], 0x80);  // 380 prints, 381 stays white

    struct Refused {
        const char *name;
        PictolImage image;
        int tileW, tileH;
    } refused[] = {{"no pixels", PictolImage(), 4, 4},
                   {"tile width 0", indexed(4, 4, 3), 0, 4},
                   {"tile height 0", indexed(4, 4, 3), 4, 0}};
    for (Refused &r : refused) {
        SCOPED_TRACE(r.name);
        PrintDataProducerImage q(r.image, 4, 4, r.tileW, r.tileH, 2, 1, false);
        q.produceNextBand();
        // A producer that cannot work counts as done, so a loop on done() ends. Only error() tells
        // this apart from success, and a caller has to check it.
        EXPECT_TRUE(q.done());
        EXPECT_EQ(q.error(), 4);
    }
}

// Runs whole print jobs against a private folder. The settings store and the PictolImageIO
// instance are shared by the process, so both are reset before a test, and the settings again
// afterwards so that no command keeps pointing at a script in a removed folder.
class PrintJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        restoreBuiltInSettings();
        PictolImageIO::instance().setSystemPrinter(QString());
    }
    void TearDown() override { restoreBuiltInSettings(); }

    // A script that records its arguments and keeps its input file.
    std::string recorder(int exitCode = 0)
    {
        // The exit code is part of the file name, so a succeeding and a failing script can exist
        // side by side in one test.
        const std::string path = dir.file("lpr" + std::to_string(exitCode) + ".sh");
        // Writes one argument per line. The empty-bodied loop leaves f at the last argument, which
        // is the job file, and the script copies it because the original is gone once the job
        // ends.
        qtest::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.file("args.txt") +
                                   "'\nfor a; do f=$a; done\ncp \"$f\" '" + dir.file("job.bin") +
                                   "'\nexit " + std::to_string(exitCode) + "\n");
        // The script is started as a program, which needs the execute bit.
        chmod(path.c_str(), 0755);
        return path;
    }
    void setCommand(const std::string &cmd) { settingsStore().v[SK_PRINT_COMMAND].s = QString::fromStdString(cmd); }
    static PrintProducerList producers(const PictolImage &img, int w, int h, int type)
    {
        PrintProducerList list;
        // The tile is as large as the strip, so the image is scaled to fill it once, in bands of 8
        // rows.
        list.push_back(std::make_unique<PrintDataProducerImage>(img, w, h, w, h, 8, type, false));
        return list;
    }
    // No file stays behind in the process's private temporary folder.
    static void expectNothingLeft()
    {
        EXPECT_TRUE(qtest::listFiles(qbase::privateTempDir()).empty());
    }
    qtest::TempDir dir;
};

TEST_F(PrintJob, FileSlotsReadBackByOutsideTools)
{
    PictolImage img = indexed(13, 9, 40);
    PrintProducerList list = producers(img, 26, 18, 1);
    // The expected strip, from the producer's own tables.
    PictolImage want;
    want.create(26, 18, 24);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 26; ++x) {
            const QRgb c = expectedPixel(img, x, y, 26, 18, false);
            // The strip is twice the image in both directions, 13 to 26 and 9 to 18, so each
            // source pixel becomes a 2 x 2 block.
            want.setRgbPixel(x, y, qRed(c), qGreen(c), qBlue(c));
        }
    ASSERT_TRUE(want.save(QString::fromStdString(dir.file("want.png"))));

    const std::string png = dir.file("out.png");
    // The output name is set on the last producer of the list, also when the list holds several.
    list.back()->setFileName(QString::fromStdString(png), true);
    ASSERT_TRUE(printFile(PictolImageIO::instance(), 0, list, 1, 150000, 150000, 0, 0));
    std::string out;
    // The AE metric counts differing pixels, and compare exits with 0 only if the images match.
    ASSERT_EQ(qtest::run({"compare", "-metric", "AE", png, dir.file("want.png"), "null:"}, &out), 0);

    PrintProducerList tiff = producers(img, 26, 18, 1);
    tiff.back()->setFileName(QString::fromStdString(dir.file("out.tif")), true);
    ASSERT_TRUE(printFile(PictolImageIO::instance(), 5, tiff, 1, 150000, 150000, 0, 0));
    ASSERT_EQ(qtest::run({"tiffinfo", dir.file("out.tif")}, &out), 0);
    EXPECT_NE(out.find("Image Width: 26 Image Length: 18"), std::string::npos) << out;
    // The resolution is passed in thousandths: 150000 arrives in the file as 150.
    EXPECT_NE(out.find("Resolution: 150, 150"), std::string::npos) << out;

    PrintProducerList ps = producers(img, 26, 18, 1);
    ps.back()->setFileName(QString::fromStdString(dir.file("out.ps")), true);
    ASSERT_TRUE(printFile(PictolImageIO::instance(), 4, ps, 1, 150000, 150000, 0, 0))
        << PictolImageIO::instance().printError();
    // Has the PostScript rendered by an independent interpreter. A syntax error would make it exit
    // with a nonzero status.
    EXPECT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r150",
                          "-sOutputFile=" + dir.file("ps.png"), dir.file("out.ps")}),
              0);
    EXPECT_GT(qtest::readFile(dir.file("ps.png")).size(), 0u);
    expectNothingLeft();
}

TEST_F(PrintJob, TwoProducersMakeOneStrip)
{
    PrintProducerList list;
    PictolImage a = numbered(10, 100), b = indexed(10, 50, 9);
    // 100 rows in bands of 30 end with a band of 10. This short band lies in the middle of the
    // joined strip, so the next producer's rows have to follow directly after it.
    list.push_back(std::make_unique<PrintDataProducerImage>(a, 10, 100, 10, 100, 30, 3, false));
    list.push_back(std::make_unique<PrintDataProducerImage>(b, 10, 50, 10, 50, 30, 3, false));
    const std::string png = dir.file("two.png");
    list.back()->setFileName(QString::fromStdString(png), true);
    ASSERT_TRUE(printFile(PictolImageIO::instance(), 0, list, 1, 100000, 100000, 0, 0));
    PictolImage back;
    ASSERT_TRUE(back.load(QString::fromStdString(png)));
    ASSERT_EQ(back.height(), 150);
    EXPECT_EQ(back.pixel(3, 99) | 0xff000000, a.pixel(3, 99) | 0xff000000);
    // The seam: row 99 is the last one of the first image, row 100 is row 0 of the second, and row
    // 149 is its row 49.
    EXPECT_EQ(back.pixel(3, 100) | 0xff000000, b.pixel(3, 0) | 0xff000000);
    EXPECT_EQ(back.pixel(7, 149) | 0xff000000, b.pixel(7, 49) | 0xff000000);
}

TEST_F(PrintJob, PrintCommandCases)
{
    const std::string lpr = recorder();
    struct Case {
        const char *name;
        int slot;
        int copies;
        std::string printer;
        std::string args;  // arguments before the job file
    } cases[] = {
        {"png, office, 2 copies", 0, 2, "office", "-o\nraw\n-Poffice\n-#2\n"},
        {"no printer name keeps -Plp", 0, 1, "", "-o\nraw\n-Plp\n-#1\n"},
        {"postscript blanks -o raw", 4, 1, "office", "-Poffice\n-#1\n"},
        {"tiff adds the position", 5, 3, "lp2", "-Plp2\n-#3\n-o\nposition=top-left\n-o\npage-left=36\n-o\npage-top=72\n-o\nppi=200\n"},
        // other characters reach the queue as they are, as one argument
        {"a name with shell characters", 0, 1, "lab+2;$(id)'x`", "-o\nraw\n-Plab+2;$(id)'x`\n-#1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A template: %d becomes the number of copies, and -Plp is replaced by the chosen printer
        // unless that name is empty.
        setCommand(lpr + " -o raw -Plp -#%d");
        // Removes the records of the previous case, so a command that did not run cannot pass on
        // old files.
        std::remove(dir.file("args.txt").c_str());
        std::remove(dir.file("job.bin").c_str());
        PictolImageIO::instance().setSystemPrinter(QString::fromStdString(c.printer));
        // Built anew for each case, because a producer runs through its bands once.
        PrintProducerList list = producers(indexed(5, 4, 7), 10, 8, 1);
        // The offsets 100 and 200 are pixels at 200 per inch. In points that is 100 * 72 / 200 =
        // 36 from the left and 72 from the top, as the TIFF case expects.
        ASSERT_TRUE(printFile(PictolImageIO::instance(), c.slot, list, c.copies, 200000, 200000, 100, 200))
            << PictolImageIO::instance().printError();
        const std::string args = qtest::readText(dir.file("args.txt"));
        // Only the beginning is compared, since the last argument is the job file, whose path is
        // not known beforehand.
        ASSERT_EQ(args.substr(0, c.args.size()), c.args) << args;
        EXPECT_GT(qtest::readFile(dir.file("job.bin")).size(), 8u);  // the finished job was handed over
        expectNothingLeft();
    }
}

TEST_F(PrintJob, FailingCommandsAndRefusedPrinterNames)
{
    struct Case {
        const char *name;
        std::string command;
        std::string printer;
    } cases[] = {
        {"command fails", recorder(1) + " -Plp -#%d", "office"},
        {"no such program", dir.file("no-such-lpr") + " -Plp -#%d", "office"},
        {"printer name with shell characters", recorder() + " -Plp -#%d", "office;touch " + dir.file("owned")},
        {"printer name with a blank", recorder() + " -Plp -#%d", "a b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case must not see arguments left by the one before. The first case does write them, as
        // its script records before it exits with 1.
        std::remove(dir.file("args.txt").c_str());
        setCommand(c.command);
        // Both refused names hold a blank. The name in PrintCommandCases that has shell characters
        // but no blank goes through.
        PictolImageIO::instance().setSystemPrinter(QString::fromStdString(c.printer));
        PrintProducerList list = producers(indexed(5, 4, 7), 5, 4, 1);
        EXPECT_FALSE(printFile(PictolImageIO::instance(), 0, list, 1, 100000, 100000, 0, 0));
        // The temporary job file has to go on the failing paths too, whether the command failed,
        // was not found or was never started.
        expectNothingLeft();
    }
    // The file could appear only if the printer name had been run as shell text. access() also
    // catches an empty file, which is what touch would create.
    EXPECT_FALSE(qtest::readFile(dir.file("owned")).size() > 0 || access(dir.file("owned").c_str(), F_OK) == 0);
    EXPECT_TRUE(qtest::readText(dir.file("args.txt")).empty());  // refused names run nothing
}

}  // namespace

// InitGoogleTest comes first so that it can take its own flags out of the arguments. The
// environment has to be registered before RUN_ALL_TESTS, which sets it up ahead of the first test;
// the framework then owns and deletes it.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new layertest::AppEnvironment);
    return RUN_ALL_TESTS();
}
