// qsim print: pages of a small twill written through the PNG and TIFF slots
// at 300 and 720 dpi, read back by identify and tiffinfo; the band lines;
// the legend swatches in the thread colours; refusals.
#include "qtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string qsim() { return qtest::runDir() + "/bin/qsim"; }

struct Page {
    qtest::TempDir dir;
    std::string weave;
    Page() {
        const std::string pbm = dir.file("twill.pbm");
        weave = dir.file("twill.png");
        qtest::writeFile(pbm, std::string("P1\n4 4\n1 1 0 0\n0 1 1 0\n0 0 1 1\n1 0 0 1\n"));
        qtest::run({"convert", pbm, weave});
    }
    // Prints the twill (warp A B, weft a b) with the extra options.
    int print(const std::vector<std::string> &setup, const std::vector<std::string> &options, const std::string &out,
              std::string *text) {
        std::vector<std::string> argv = {qsim()};
        for (const std::string &s : setup) argv.insert(argv.end(), {"--set", s});
        argv.insert(argv.end(), {"print", "--weave", weave, "--warp", "2A 3B", "--weft", "3a 1b", "--colour",
                                 "A=200,40,30", "--colour", "B=30,160,90", "--colour", "a=20,60,210", "--colour",
                                 "b=240,220,10", "--density", "200,200"});
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-o", out});
        return qtest::run(argv, text);
    }
};

std::string pixel(const std::string &file, int x, int y) {
    std::string out;
    qtest::run({"convert", file, "-format", "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"},
               &out);
    return out;
}

// The smallest channel value (0..255) in a band of rows of the page.
std::string darkest(const std::string &file, int width, int rows, int top) {
    std::string out;
    qtest::run({"convert", file, "-crop", std::to_string(width) + "x" + std::to_string(rows) + "+0+" + std::to_string(top),
                "+repage", "-depth", "8", "-format", "%[fx:int(255*minima)]", "info:"},
               &out);
    return out;
}

TEST(QsimPrint, PngPagesWithTheirBandsAndLegend) {
    if (!qtest::haveTool("convert") || !qtest::haveTool("identify")) GTEST_SKIP() << "ImageMagick missing";
    Page p;
    struct Case {
        int dpi, width, height;
        std::string bands;
    };
    const Case cases[] = {
        {300, 600, 1000, "title 82\nfabric 250\nfabric 250\nfabric 136\nlegend 141\nlegend 141\n"},
        {720, 500, 1600,
         "title 198\nfabric 156\nfabric 156\nfabric 156\nfabric 156\nfabric 98\nlegend 340\nlegend 340\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dpi);
        const std::string out = p.dir.file("page" + std::to_string(c.dpi) + ".png");
        std::string text;
        const std::string dpi = std::to_string(c.dpi) + "," + std::to_string(c.dpi);
        const std::string size = std::to_string(c.width) + "," + std::to_string(c.height);
        ASSERT_EQ(p.print({"PRINT_TITLE=1", "PRINT_TITLE_MM=7", "PRINT_YARNS_WARP_WEFT=1 1"},
                          {"--printer", "PNG", "--dpi", dpi, "--size", size, "--bands"}, out, &text),
                  0)
            << text;
        EXPECT_EQ(text, c.bands);
        std::string info;
        qtest::run({"identify", "-units", "PixelsPerInch", "-format", "%w %h %x %y", out}, &info);
        int w = 0, h = 0;
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(info.c_str(), "%d %d %lf %lf", &w, &h, &x, &y), 4) << info;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_NEAR(x, c.dpi, 0.05);  // PNG keeps pixels per metre
        EXPECT_NEAR(y, c.dpi, 0.05);
        // The swatch centres of the two legend rows carry the print colours.
        const int legend = int(c.dpi * 12000LL / 25400);
        const int warpRow = c.height - 2 * legend, weftRow = c.height - legend;
        const int swatchY = legend * 3 / 10 + (legend - legend * 3 / 10) * 9 / 10;  // low in the swatch, under its texts
        EXPECT_EQ(pixel(out, c.width / 4, warpRow + swatchY), "srgb(200,40,30)");
        EXPECT_EQ(pixel(out, 3 * c.width / 4, warpRow + swatchY), "srgb(30,160,90)");
        EXPECT_EQ(pixel(out, c.width / 4, weftRow + swatchY), "srgb(20,60,210)");
        EXPECT_EQ(pixel(out, 3 * c.width / 4, weftRow + swatchY), "srgb(240,220,10)");
        // Text is drawn without a display: dark pixels in the title band and
        // in the label rows above the legend swatches.
        const int title = std::stoi(c.bands.substr(6));
        EXPECT_EQ(darkest(out, c.width, title, 0), "0") << "title";
        EXPECT_EQ(darkest(out, c.width / 2, legend * 3 / 10, warpRow), "0") << "legend labels";
        if (std::getenv("QSIM_KEEP_PAGE")) qtest::run({"cp", out, std::getenv("QSIM_KEEP_PAGE")});
    }
}

TEST(QsimPrint, TiffPageReadByTiffinfo) {
    if (!qtest::haveTool("convert") || !qtest::haveTool("tiffinfo")) GTEST_SKIP() << "tools missing";
    Page p;
    const std::string out = p.dir.file("page.tif");
    std::string text;
    ASSERT_EQ(p.print({"CUT_PRINT=0"}, {"--printer", "TIFF", "--dpi", "720,720", "--size", "400,900", "--type", "3"},
                      out, &text),
              0)
        << text;
    std::string info;
    qtest::run({"tiffinfo", out}, &info);
    EXPECT_NE(info.find("Image Width: 400 Image Length: 900"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 720, 720 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: RGB color"), std::string::npos) << info;
}

TEST(QsimPrint, Refusals) {
    Page p;
    std::string text;
    // No such printer; a pixel type the slot does not take; options missing.
    EXPECT_NE(p.print({}, {"--printer", "Nothing", "--dpi", "300,300", "--size", "10,10"}, p.dir.file("a.png"), &text), 0);
    EXPECT_NE(p.print({}, {"--printer", "PNG", "--dpi", "300,300", "--size", "10,10", "--type", "8"},
                      p.dir.file("b.png"), &text),
              0);
    EXPECT_NE(qtest::run({qsim(), "print", "--printer", "PNG", "-o", p.dir.file("c.png")}, &text), 0);
}

}  // namespace
