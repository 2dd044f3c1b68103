// The palette chart: printed through the print job to a PNG file and read
// back with ImageMagick; the bands of the renderer (title, colour fields,
// texts, smoothing below 350 dpi).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/palette_print.h"
#include "fabric/palette_files.h"
#include "qtest.h"
#include "shell/config.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_job.h"
#include "weave_editor/draft_print.h"

namespace {

constexpr int kDpi = 127000;  // 5 pixels a millimetre

// Text as a solid block from x, three quarters of its height above the baseline.
int blockText(uint8_t *band, int stride, int bandWidth, int bandRows, int x, int y, int height, const char *text,
              uint8_t colour) {
    const int w = int(std::strlen(text)) * height / 2;
    for (int yy = std::max(0, y - height * 3 / 4); band && yy < std::min(bandRows, y); ++yy)
        for (int xx = std::max(0, x); xx < std::min(bandWidth, x + w); ++xx)
            band[size_t(yy) * size_t(stride) + size_t(xx)] = colour;
    return w;
}

class PaletteChartTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    std::vector<ColorEntry> colours = std::vector<ColorEntry>(12);
    ColorEntry *savedTable = nullptr;
    int saved[4] = {};
    std::string error;
    static std::string *errorSink;

    void SetUp() override {
        setSetupDefaults("/tmp/", 1);
        setSetupStr(SK_PRINTER_TYPE, "PNG");
        setSetupInt(SK_PRINT_MODE, 1);
        setSetupInt(SK_PRINTER_XDPI, kDpi);
        setSetupInt(SK_PRINTER_YDPI, kDpi);
        setSetupInt(SK_PRINT_TO_FILE, 1);
        setSetupInt(SK_PRINT_FILE_DST, 2);
        setSetupInt(SK_PRINT_TITLE, 0);
        setSetupInt(SK_PRINT_LABEL_COLOR, 0);
        setSetupPath(SK_PATH_FABRIC, dir.file("chart").c_str());
        tmpDir = dir.path();
        printSettings = PrintSettings();
        printJobUi = PrintJobUi();
        resetPrinterSelection();
        errorSink = &error;
        printJobUi.showError = [](const char *t) { *errorSink += t; };
        // Colour i prints as (20 i, 100, 250 - 20 i), named "Cn", code "Kn".
        for (int i = 0; i < 12; ++i) {
            ColorEntry &e = colours[size_t(i)];
            e = ColorEntry{};
            e.printR = e.screenR = uint8_t(20 * i);
            e.printG = e.screenG = 100;
            e.printB = e.screenB = uint8_t(250 - 20 * i);
            e.screenError = e.printError = 0;
        }
        savedTable = PaletteWindowColors;
        saved[0] = paletteColorCount, saved[1] = paletteColumns, saved[2] = paletteScrollRow, saved[3] = paletteChartRows;
        PaletteWindowColors = colours.data();
        paletteColorCount = 12, paletteColumns = 5, paletteScrollRow = 0, paletteChartRows = 3;
    }
    void TearDown() override {
        PaletteWindowColors = savedTable;
        paletteColorCount = saved[0], paletteColumns = saved[1], paletteScrollRow = saved[2], paletteChartRows = saved[3];
        drawPrintText = nullptr;
    }
    std::string page() { return dir.file("chart.png"); }
    std::string identify(const char *format) {
        std::string out;
        qtest::run({"identify", "-format", format, page()}, &out);
        return out;
    }
    std::string pixel(int x, int y) {
        return qtest::imagePixel(page(), x, y);
    }
    // Pixels near black.
    int blackPixels() {
        std::string out;
        qtest::run({"convert", page(), "-fuzz", "20%", "-fill", "white", "+opaque", "black", "-format",
                    "%[fx:round(w*h*(1-mean))]", "info:"},
                   &out);
        return std::atoi(out.c_str());
    }
    // "RRGGBB" at the centres of the 5 x 3 fields, one per line.
    std::vector<std::string> fieldCentres() {
        std::string out;
        qtest::run({"convert", page(), "-sample", "5x3!", "-depth", "8", "txt:-"}, &out);
        std::vector<std::string> v;
        for (size_t at = out.find('#', out.find('\n')); at != std::string::npos; at = out.find('#', at + 1))
            v.push_back(out.substr(at + 1, 6));
        return v;
    }
};
std::string *PaletteChartTest::errorSink = nullptr;

std::string hexOf(int r, int g, int b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", r, g, b);
    return text;
}

}  // namespace

TEST_F(PaletteChartTest, TwelveColoursInFiveColumnsAndThreeRows) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    printColorList();
    ASSERT_EQ(error, "");
    ASSERT_EQ(paletteChartStatus, 0);
    ASSERT_EQ(lastPrintFileName(), std::string("chart.png")) << printSettings.destination;
    std::istringstream size(identify("%w %h"));
    int w = 0, h = 0;
    size >> w >> h;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(w % 5, 0);
    EXPECT_EQ(h % 3, 0);
    // Sampled at the field centres: 5, 5 and 2 colours, then three white fields.
    std::vector<std::string> want;
    for (int i = 0; i < 15; ++i) want.push_back(i < 12 ? hexOf(20 * i, 100, 250 - 20 * i) : std::string("FFFFFF"));
    EXPECT_EQ(fieldCentres(), want);
    EXPECT_EQ(pixel(w / 10, h / 6), want[0]);
    // All text flags off: no text at all.
    EXPECT_EQ(blackPixels(), 0);
}

TEST_F(PaletteChartTest, TitleAndTextsOnlyWhenAsked) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    drawPrintText = blockText;
    for (int i = 0; i < 12; ++i) colours[size_t(i)].code = nullptr;
    // The texts of a row: code, name, print RGB as the flags say.
    char name[] = "Rose", code[] = "R1";
    colours[0].name = name, colours[0].code = code;
    paletteHeader.nameFirst = 1;
    EXPECT_STREQ(paletteChartText(0, 1 | 2), "Rose R1");
    EXPECT_STREQ(paletteChartText(0, 16), "0 100 250");
    EXPECT_STREQ(paletteChartText(0, 8), "");  // not measured
    EXPECT_STREQ(paletteChartText(12, 16), "");
    paletteHeader.nameFirst = 0;
    EXPECT_STREQ(paletteChartText(0, 1 | 2), "R1 Rose");
    paletteHeader.nameFirst = 1;

    setSetupInt(SK_PRINT_LABEL_COLOR, 16);
    printColorList();
    ASSERT_EQ(paletteChartStatus, 0);
    EXPECT_GT(blackPixels(), 0);
    colours[0].name = colours[0].code = nullptr;
}

// The renderer's bands: with the title off the first band is a palette row;
// with it on the title comes first; below 350 dpi RGB jobs get smoothed RGB
// bands, from 350 dpi on indexed ones.
TEST_F(PaletteChartTest, BandsOfTheRenderer) {
    struct Case {
        int title, dpi, jobType;
        int bandType;
        bool titleFirst;
    } cases[] = {
        {0, kDpi, 3, 3, false},
        {1, kDpi, 3, 3, true},
        {0, 360000, 3, 1, false},
        {0, kDpi, 1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.title) + " " + std::to_string(c.dpi) + " " + std::to_string(c.jobType));
        setSetupInt(SK_PRINT_TITLE, c.title);
        setSetupInt(SK_PRINT_TITLE_MM, 7);
        unsigned char palette[768];
        unsigned char *data = nullptr;
        int bpr = 0, rows = 0, type = 0;
        const int width = 500, height = 3000;
        ASSERT_EQ(renderPaletteBand(width, c.dpi, c.dpi, 0, height, c.jobType, &data, &bpr, &rows, &type, palette), 0);
        EXPECT_EQ(type, c.bandType);
        const int titleRows = std::min(height / 2, 7 * c.dpi / 25400);
        if (c.titleFirst) {
            EXPECT_EQ(rows, titleRows);
        } else {
            ASSERT_NE(data, nullptr);
            // A palette row: colour 0 at the left, colour 4 at the right.
            if (type == 1) {
                EXPECT_EQ(data[0], 0);
                EXPECT_EQ(data[width - 1], 4);
            } else {
                EXPECT_EQ(hexOf(data[0], data[1], data[2]), hexOf(0, 100, 250));
                EXPECT_EQ(hexOf(data[3 * (width - 1)], data[3 * (width - 1) + 1], data[3 * (width - 1) + 2]),
                          hexOf(80, 100, 170));
            }
        }
        std::free(data);
    }
}
