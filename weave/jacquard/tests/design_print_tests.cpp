// Printing the design image: the page's parts, the design tiled from its
// bottom row at its woven size, the legend palette entries, the statuses
// and a whole page through the print job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/design_print.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/weave_state.h"
#include "jacquard/weave_icon.h"
#include "weave_editor/draft_print.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "fabric/print_kind.h"
#include "qprint.h"
#include "shell/config.h"
#include "simulation/print/print_job.h"

namespace {

// A recording printer registered with the print library.
struct Recorder {
    int inits = 0, width = 0, height = 0, ends = 0;
    std::vector<unsigned char> page;  // RGB rows
} rec;
void recInfo(int *types, int *nTypes, PrinterResolution *rx, int *nx, PrinterResolution *ry, int *ny, int *a, int *b,
             int *c, int *file, const char **name, const char **profile) {
    types[0] = PRINT_RGB;
    *nTypes = 1;
    rx[0] = ry[0] = PrinterResolution{16000, 254000};
    *nx = *ny = 1;
    *a = *b = *c = 0;
    *file = 0;
    *name = "Recorder";
    *profile = nullptr;
}
int recInit(int, int, int width, int height, int, int, int, int) {
    ++rec.inits;
    rec.width = width;
    rec.height = height;
    rec.page.assign(size_t(width) * size_t(height) * 3, 0);
    return 0;
}
int recBand(int width, unsigned char *data, int bytesPerRow, int firstRow, int rows, int type, unsigned char *) {
    if (type != PRINT_RGB) return 0;
    for (int j = 0; j < rows && firstRow + j < rec.height; ++j)
        std::memcpy(&rec.page[(size_t(firstRow + j) * size_t(rec.width)) * 3], data + size_t(j) * size_t(bytesPerRow),
                    size_t(std::min(width, rec.width)) * 3);
    return 0;
}
int recEnd(int status) {
    ++rec.ends;
    return status;
}

std::string lastError;
int errors = 0;

class DesignPrint : public ::testing::Test {
protected:
    void SetUp() override {
        designImage = DesignImage();
        // 2 x 2 design: bottom row (row 1) colours 1 0, top row 0 1.
        designImage.pixels = {0, 1, 1, 0};
        designImage.width = designImage.height = designImage.bytesPerRow = 2;
        designImage.imageType = 1;
        designImage.designColorCount = 2;
        designImage.colorOrder[0][0] = 0;
        designImage.colorOrder[0][1] = 1;
        designImage.useCounts[0] = designImage.useCounts[1] = 2;
        designImage.jacquardWeaveWidth = designImage.jacquardWeaveHeight = 20;
        designImage.fileName = "/tmp/d.bmp";
        // 100 threads per 10 cm: a thread is 1 mm, 10 threads a design pixel.
        fabricProperties.warpDensity = fabricProperties.weftDensity = 100;
        if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
        DesignPalette[0].screenR = 10, DesignPalette[1].screenR = 200;
        for (SetupKey k : {SK_PRINT_TITLE, SK_PRINT_WEAVES, SK_PRINT_YARNS_WARP_WEFT, SK_PRINT_TO_FILE})
            setupValues[k].i[0] = 0;
        lastError.clear();
        printJobUi = PrintJobUi();
        printJobUi.showError = [](const char *t) {
            lastError = t;
            ++errors;
        };
        errors = 0;
    }
    // The whole page of width x H at `dpi` dots per inch, band by band.
    std::vector<uint8_t> page(int width, int H, int dpi, int type, unsigned char *palette) {
        std::vector<uint8_t> out;
        int row = 0;
        while (row < H) {
            unsigned char *data = nullptr;
            int bpr = 0, rows = 0, bandType = 0;
            EXPECT_EQ(renderJacquardPrintBand(width, dpi * 1000, dpi * 1000, row, H, type, &data, &bpr, &rows, &bandType,
                                              palette),
                      0);
            if (!data || rows < 1) break;
            EXPECT_EQ(bandType, 1);
            for (int j = 0; j < rows; ++j) out.insert(out.end(), data + size_t(j) * size_t(bpr), data + size_t(j) * size_t(bpr) + width);
            std::free(data);
            row += rows;
        }
        return out;
    }
};

TEST_F(DesignPrint, DesignTiledFromTheBottomAtItsWovenSize) {
    // 254 dpi: 10 pixels a mm; a design pixel is 10 threads = 10 mm = 100 pixels.
    unsigned char palette[768];
    const int W = 300, H = 250;
    const std::vector<uint8_t> p = page(W, H, 254, 1, palette);
    ASSERT_EQ(p.size(), size_t(W) * H);
    auto at = [&](int x, int y) { return p[size_t(y) * W + size_t(x)]; };
    // The page's bottom row shows the design's bottom row (1 0), repeating
    // across every 200 pixels.
    EXPECT_EQ(at(0, H - 1), 1);
    EXPECT_EQ(at(150, H - 1), 0);
    EXPECT_EQ(at(250, H - 1), 1);
    EXPECT_EQ(at(0, H - 101), 0);  // the next design row up
    EXPECT_EQ(at(0, H - 201), 1);  // and the bottom row again
    // Design colours and the legend's fixed entries.
    EXPECT_EQ(palette[0], 10);
    EXPECT_EQ(palette[3], 200);
    EXPECT_EQ(palette[3 * kLegendLight], 255);
    EXPECT_EQ(palette[3 * kLegendDark], 0);
}

// The print palette holds the colours in colour order; a pixel whose value
// is one of the legend's entries (253..255) still prints in its own colour.
TEST_F(DesignPrint, PixelValuesOfTheLegendEntriesPrintTheirColour) {
    designImage.designColorCount = 255;
    designImage.colorOrderSet = 1;
    designImage.colorOrder[0][0] = 254, designImage.colorOrder[0][254] = 0;
    jacquardAssignment.colorSlot[254] = 0, jacquardAssignment.colorSlot[0] = 254;
    designImage.pixels = {254, 254, 254, 254};
    DesignPalette[254].screenR = 77;
    unsigned char palette[768];
    const int W = 100, H = 100;
    const std::vector<uint8_t> p = page(W, H, 254, 1, palette);
    ASSERT_EQ(p.size(), size_t(W) * H);
    EXPECT_EQ(palette[3 * p[size_t(H - 1) * W]], 77);
    EXPECT_EQ(palette[3 * kLegendLight], 255);
    jacquardAssignment.colorSlot[254] = 254, jacquardAssignment.colorSlot[0] = 0;
}

TEST_F(DesignPrint, TitleAndWeaveLegendTakeTheirRows) {
    setupValues[SK_PRINT_TITLE].i[0] = 1;
    setupValues[SK_PRINT_TITLE_MM].i[0] = 5;
    setupValues[SK_PRINT_WEAVES].i[0] = 1;
    WeaveEntry &e = jacquardAssignment.weaveEntries[1];
    freeWeaveEntry(&e);
    ASSERT_TRUE(allocMatrix(&e.matrix, 2, 2));
    setMatrixBit(&e.matrix, 0, 0, 1);
    setMatrixBit(&e.matrix, 1, 1, 1);
    const JacquardPrintLayout l = jacquardPrintLayout(254000, 1000);
    EXPECT_EQ(l.title, 50);                 // 5 mm
    EXPECT_EQ(l.legendRow, 104);            // 21 mm halved, even
    EXPECT_EQ(l.legendRows, 1);
    EXPECT_EQ(l.design, 1000 - 50 - 104);
    unsigned char palette[768];
    const std::vector<uint8_t> p = page(400, 1000, 254, 1, palette);
    ASSERT_EQ(p.size(), size_t(400) * 1000);
    // The legend: the frame at its top, colour 0 without weave filled with
    // its colour, colour 1's weave in the two legend colours.
    EXPECT_EQ(p[size_t(50) * 400 + 10], kLegendFrame);
    EXPECT_EQ(p[size_t(80) * 400 + 100], 0);
    bool light = false, dark = false;
    for (int x = 201; x < 400; ++x) {
        light = light || p[size_t(100) * 400 + x] == kLegendLight;
        dark = dark || p[size_t(100) * 400 + x] == kLegendDark;
    }
    EXPECT_TRUE(light && dark);
    freeWeaveEntry(&e);
}

// With colour pictures the legend is an RGB band: a colour's weft points in
// the colour itself, its raised points in the colour of their end.
TEST_F(DesignPrint, ColourPictureLegendShowsTheEndColours) {
    setupValues[SK_PRINT_WEAVES].i[0] = 1;
    WeaveEntry &e = jacquardAssignment.weaveEntries[1];
    freeWeaveEntry(&e);
    ASSERT_TRUE(allocMatrix(&e.matrix, 2, 2));
    setMatrixBit(&e.matrix, 0, 0, 1);
    setMatrixBit(&e.matrix, 1, 1, 1);
    DesignPalette[1].screenG = 40, DesignPalette[1].screenB = 90;
    DesignPalette[0].screenG = DesignPalette[0].screenB = 0;
    std::vector<ColorEntry> threads(50);
    for (auto &c : threads) c = ColorEntry{};
    threads[3].screenR = 11, threads[3].screenG = 22, threads[3].screenB = 33;
    threads[4].screenR = 44, threads[4].screenG = 55, threads[4].screenB = 66;
    ColorEntry *keptTable = ThreadColorTable;
    ThreadColorTable = threads.data();
    weaveState.warpThreadColors[0] = 3;
    weaveState.warpThreadColors[1] = 4;
    weavePanelView.weavePicturesInColour = 1;
    unsigned char palette[768];
    unsigned char *data = nullptr;
    int bpr = 0, rows = 0, bandType = 0;
    ASSERT_EQ(renderJacquardPrintBand(400, 254000, 254000, 0, 1000, 1, &data, &bpr, &rows, &bandType, palette), 0);
    weavePanelView.weavePicturesInColour = 0;
    ThreadColorTable = keptTable;
    weaveState.warpThreadColors[0] = weaveState.warpThreadColors[1] = 0;
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(bandType, 3);
    EXPECT_EQ(bpr, 1200);
    ASSERT_GE(rows, 101);
    auto at = [&](int x, int y) {
        const unsigned char *p = data + size_t(y) * size_t(bpr) + size_t(x) * 3;
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    };
    // Colour 1's cell from x 200, threads 6 pixels wide; the row of pick 0
    // (y 100) raises end 0, that of pick 1 (y 94) end 1.
    EXPECT_EQ(at(203, 100), "11 22 33");
    EXPECT_EQ(at(209, 100), "200 40 90");
    EXPECT_EQ(at(209, 94), "44 55 66");
    EXPECT_EQ(at(203, 94), "200 40 90");
    EXPECT_EQ(at(100, 100), "10 0 0");  // colour 0 has no weave: its colour
    std::free(data);
    freeWeaveEntry(&e);
    DesignPalette[1].screenG = DesignPalette[1].screenB = 0;
}

// The texts drawn on the page, with their band and position.
struct DrawnText {
    std::string text;
    const uint8_t *band;
    int x, baseline;
};
std::vector<DrawnText> drawn;
int recordText(uint8_t *band, int, int, int, int x, int y, int, const char *text, uint8_t) {
    if (band) drawn.push_back({text, band, x, y});
    return int(std::strlen(text));
}

void setWeave(int slotNumber, const char *rows) {
    WeaveEntry &e = jacquardAssignment.weaveEntries[slotNumber];
    freeWeaveEntry(&e);
    const std::string r = rows;
    const int w = int(r.find('/')), h = int(r.size() + 1) / (w + 1);
    ASSERT_TRUE(allocMatrix(&e.matrix, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, r[size_t(y * (w + 1) + x)] == '1');
}

TEST_F(DesignPrint, MultiWeftLegendHasARowForEveryWeftSystem) {
    setupValues[SK_PRINT_WEAVES].i[0] = 1;
    conversionSettings.conversionType = 7;
    conversionSettings.extraWeftWishSystems = 2;
    // Colour 1: plain on the ground weft, all up on the extra weft with the
    // weft letter B; colour 0 has no weave on either page.
    setWeave(1, "10/01");
    setWeave(kAssignmentPage + 1, "11/11");
    jacquardAssignment.slotWeftLetter[kAssignmentPage + 1] = encodeWeftLetter('B');
    const JacquardPrintLayout l = jacquardPrintLayout(254000, 1000);
    EXPECT_EQ(l.legendRow, 104);
    EXPECT_EQ(l.legendRows, 3);  // the colours' row and one a weft system
    EXPECT_EQ(l.design, 1000 - 3 * 104);
    setupValues[SK_FIRST_PALETTE_COLOR].i[0] = 1;  // colours numbered from 1
    drawn.clear();
    drawPrintText = recordText;
    unsigned char palette[768];
    const int W = 400;
    const std::vector<uint8_t> p = page(W, 1000, 254, 1, palette);
    ASSERT_EQ(p.size(), size_t(W) * 1000);
    auto count = [&](int row, int x0, int x1, uint8_t v) {
        int k = 0;
        for (int y = row * 104 + 1; y < row * 104 + 103; ++y)
            for (int x = x0; x < x1; ++x) k += p[size_t(y) * W + size_t(x)] == v;
        return k;
    };
    // Rows 0 and 1 (colours, ground weft): colour 1's plain weave in both
    // legend colours; row 2 (extra weft): all up, light only.
    for (int row : {0, 1}) {
        EXPECT_GT(count(row, 201, 400, kLegendLight), 0) << row;
        EXPECT_GT(count(row, 201, 400, kLegendDark), 0) << row;
    }
    EXPECT_GT(count(2, 201, 400, kLegendLight), 0);
    EXPECT_EQ(count(2, 201, 400, kLegendDark), 0);
    // Colour 0 has no weave on any page: its cells show its colour.
    EXPECT_EQ(count(2, 1, 200, 0), 102 * 199);
    // The colours' row is captioned with number and share, the extra
    // weft's row with the weft letter.
    auto drewText = [&](const std::string &t) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const DrawnText &d) { return d.text == t; });
    };
    EXPECT_TRUE(drewText(" 2: 50.00% "));
    EXPECT_TRUE(drewText(" B "));
    EXPECT_TRUE(drewText(" 2x2"));
    // Colours numbered from 0: the same colour is captioned 1.
    setupValues[SK_FIRST_PALETTE_COLOR].i[0] = 0;
    drawn.clear();
    (void)page(W, 1000, 254, 1, palette);
    EXPECT_TRUE(drewText(" 1: 50.00% "));
    EXPECT_FALSE(drewText(" 2: 50.00% "));
    setupValues[SK_FIRST_PALETTE_COLOR].i[0] = 1;
    drawPrintText = nullptr;
    conversionSettings.conversionType = 3;
    conversionSettings.extraWeftWishSystems = 1;
    jacquardAssignment.slotWeftLetter[kAssignmentPage + 1] = 0;
    for (int s : {1, kAssignmentPage + 1}) freeWeaveEntry(&jacquardAssignment.weaveEntries[s]);
}

// A colour's caption names its weave only when it has one: a weave without
// a name gets the fixed text, a colour without a weave no name line at all.
TEST_F(DesignPrint, LegendNamesAWeaveOnlyForColoursThatHaveOne) {
    setupValues[SK_PRINT_WEAVES].i[0] = 1;
    setWeave(1, "10/01");
    WeaveEntry &e = jacquardAssignment.weaveEntries[1];
    const int firstColour = setupValues[SK_FIRST_PALETTE_COLOR].i[0];
    setupValues[SK_FIRST_PALETTE_COLOR].i[0] = 0;
    drawPrintText = recordText;
    auto drewText = [&](const std::string &t) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const DrawnText &d) { return d.text == t; });
    };
    unsigned char palette[768];
    for (const char *name : {"plain", ""}) {
        SCOPED_TRACE(name);
        std::free(e.name);
        e.name = *name ? strdup(name) : nullptr;
        drawn.clear();
        (void)page(400, 1000, 254, 1, palette);
        // Colour 0 (no weave): number and share only.
        EXPECT_TRUE(drewText(" 0: 50.00% "));
        // Colour 1: its weave's name, or the fixed text, and its size.
        EXPECT_TRUE(drewText(*name ? " plain" : " -"));
        EXPECT_EQ(drewText(" -"), !*name);
        EXPECT_TRUE(drewText(" 2x2"));
    }
    drawPrintText = nullptr;
    setupValues[SK_FIRST_PALETTE_COLOR].i[0] = firstColour;
    freeWeaveEntry(&e);
}

TEST_F(DesignPrint, OneRepeatFitsTheWholeDesignAndTheTitleShowsTheScale) {
    static const bool messages = readMessageFile(Q_COMMON_DIR, "eng.txt");
    ASSERT_TRUE(messages);
    setupValues[SK_PRINT_TITLE].i[0] = 1;
    setupValues[SK_PRINT_TITLE_MM].i[0] = 5;
    drawPrintText = recordText;
    // At 254 dpi the 2 x 2 design is 200 x 200 pixels woven; a page of
    // 300 x 200 leaves 150 rows under the 50-row title: one repeat brings
    // it to 75 %, a design pixel of 75 pixels.
    for (int fit : {0, 1}) {
        setupValues[SK_PRINT_1_REPEAT].i[0] = fit;
        EXPECT_DOUBLE_EQ(jacquardPrintScale(300, 254000, 254000, 150), fit ? 0.75 : 1.0);
        drawn.clear();
        unsigned char palette[768];
        const std::vector<uint8_t> p = page(300, 200, 254, 1, palette);
        ASSERT_EQ(p.size(), size_t(300) * 200);
        auto at = [&](int x, int y) { return p[size_t(y) * 300 + size_t(x)]; };
        const std::string scale = std::string(message(260)) + (fit ? " 75%" : " 100%");
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                                [&](const DrawnText &d) { return d.text.find(scale) != std::string::npos; }))
            << (drawn.empty() ? std::string("no text") : drawn.front().text);
        // Bottom row: the design's bottom row (1 0) repeating across; 80
        // rows up the design's top row (0 1) only with the fit.
        EXPECT_EQ(at(0, 199), 1);
        EXPECT_EQ(at(fit ? 80 : 120, 199), 0);
        EXPECT_EQ(at(fit ? 160 : 220, 199), 1);
        EXPECT_EQ(at(0, 199 - 80), fit ? 0 : 1);
    }
    setupValues[SK_PRINT_1_REPEAT].i[0] = 0;
    drawPrintText = nullptr;
}

TEST_F(DesignPrint, QualityThreeSmoothsAnRgbDesignBelow350Dpi) {
    // A 2 x 1 RGB design, red then blue; 4000 ends per 10 cm make a design
    // pixel 2.5 output pixels wide at 254 dpi.
    DesignImage &im = designImage;
    im.imageType = 2;
    im.width = 2;
    im.height = 1;
    im.bytesPerRow = 6;
    im.pixels = {200, 0, 0, 0, 0, 100};
    fabricProperties.warpDensity = 4000;
    struct Case {
        int dpi, quality, x;
        int rgb[3];
    } cases[] = {
        {254, 3, 0, {200, 0, 0}},  // wholly red
        {254, 3, 2, {100, 0, 50}}, // half red, half blue
        {254, 1, 2, {200, 0, 0}},  // quality 1: the pixel of its left edge
        {349, 3, 3, {100, 0, 50}}, // just below the limit: still smoothed
        {350, 3, 3, {200, 0, 0}},  // at the limit: one pixel a pixel
        {351, 3, 3, {200, 0, 0}},
    };
    for (const Case &c : cases) {
        unsigned char palette[768];
        unsigned char *data = nullptr;
        int bpr = 0, rows = 0, type = 0;
        ASSERT_EQ(renderJacquardPrintBand(8, c.dpi * 1000, c.dpi * 1000, 0, 8, c.quality, &data, &bpr, &rows, &type,
                                          palette),
                  0)
            << c.dpi;
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(type, 3);
        EXPECT_EQ(bpr, 8 * 3);
        EXPECT_EQ(rows, 8);
        for (int row : {0, 7}) {
            const unsigned char *p = data + size_t(row) * size_t(bpr) + size_t(c.x) * 3;
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{c.rgb[0], c.rgb[1], c.rgb[2]}))
                << c.dpi << " quality " << c.quality << " x " << c.x << " row " << row;
        }
        std::free(data);
    }
}

TEST_F(DesignPrint, Statuses) {
    unsigned char palette[768];
    unsigned char *data = nullptr;
    int bpr = 0, rows = 0, type = 0;
    EXPECT_EQ(renderJacquardPrintBand(100, 254000, 254000, 0, 100, 0, &data, &bpr, &rows, &type, palette), 6);
    EXPECT_EQ(data, nullptr);
    // A page wider than memory allows: status 2.
    EXPECT_EQ(renderJacquardPrintBand(1 << 30, 254000, 254000, 0, 256, 1, &data, &bpr, &rows, &type, palette), 2);
}

}  // namespace

namespace {

TEST_F(DesignPrint, TheJobPrintsThePage) {
    static const bool messages = readMessageFile(Q_COMMON_DIR, "eng.txt");
    ASSERT_TRUE(messages);
    setSetupDefaults("/tmp/", 1);
    for (SetupKey k : {SK_PRINT_TITLE, SK_PRINT_WEAVES, SK_PRINT_YARNS_WARP_WEFT}) setupValues[k].i[0] = 0;
    setupValues[SK_PRINT_TO_FILE].i[0] = 1;
    setupValues[SK_PRINT_FILE_DST].i[0] = 4;  // no destination: the recorder keeps the page
    registerPrinter(recInfo, recInit, recBand, recEnd);
    rec = Recorder();
    printSettings = PrintSettings();
    printSettings.selectedPrinterSlot = -1;
    printSettings.printPixelType = PRINT_RGB;
    printSettings.printResolutionX = printSettings.printResolutionY = 254000;
    // What the print command does once the printer is chosen.
    setPrintImageSize(300, 250, 0, 0, 1);
    setPrintKind(20);
    EXPECT_EQ(startPrintJob(renderJacquardPrintBand), 0);
    ASSERT_EQ(rec.inits, 1) << lastError << " " << printSettings.jobImageWidth << "x" << printSettings.jobImageHeight;
    EXPECT_EQ(rec.ends, 1);
    ASSERT_GT(rec.height, 200);
    // The page's bottom row starts with the design's bottom-left pixel
    // (colour 1: R 200), 100 pixels on the design's next one (colour 0: R 10).
    const size_t bottom = size_t(rec.height - 1) * size_t(rec.width) * 3;
    EXPECT_NEAR(rec.page[bottom], 200, 8);
    if (rec.width > 150) {
        EXPECT_NEAR(rec.page[bottom + 150 * 3], 10, 8);
    }
}

}  // namespace
