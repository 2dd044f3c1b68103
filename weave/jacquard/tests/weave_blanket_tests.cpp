// The weave blanket (cells from the weave browser's items, woven captions,
// the title band) and the colour fill from the browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browse/weave_browse.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/weave_blanket.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"
#include "shell/setupkeys.h"
#include "shell/setupfile.h"

namespace {

// A weave of w x h whose bit (x, y) is set when (x * a + y * b) % m == 0.
void patternWeave(WeaveEntry &e, int w, int h, int a, int b, int m) {
    freeWeaveEntry(&e);
    ASSERT_TRUE(allocMatrix(&e.matrix, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, (x * a + y * b) % m == 0);
}

int bitOf(const WeaveEntry &e, int x, int y) {
    return getMatrixBit(&e.matrix, x % e.matrix.width, y % e.matrix.height);
}

// True when every bit of the area of the weave equals the entry tiled in
// the weave's own coordinates.
bool areaIs(const WeaveEntry &e, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (getMatrixBit(&weaveState.weave, x, y) != bitOf(e, x, y)) return false;
    return true;
}

// Text images of the test: every glyph a solid block, `lineHeight` rows.
int lineHeight = 24;
LabelImage blockText(const std::string &text, int, int width) {
    LabelImage im;
    im.width = width;
    im.height = lineHeight;
    im.pixels.assign(size_t(width) * size_t(lineHeight), 0);
    int x = 0;
    for (char c : text) {
        for (int k = 0; k < 4 && x < width; ++k, ++x)
            if (c != ' ')
                for (int y = 2; y < lineHeight - 2; ++y) im.pixels[size_t(y) * size_t(width) + size_t(x)] = 1;
    }
    im.textWidth = std::min(x, width);
    return im;
}

class Blanket : public ::testing::Test {
protected:
    void SetUp() override {
        initWeaveDraftState();
        designImage = DesignImage();
        conversionSettings = ConversionSettings();
        conversionSettings.conversionType = 9;
        for (WeaveEntry &e : jacquardAssignment.weaveEntries) freeWeaveEntry(&e);
        patternWeave(jacquardAssignment.weaveEntries[0], 2, 2, 1, 1, 2);  // plain: ground
        patternWeave(jacquardAssignment.weaveEntries[1], 4, 4, 1, 0, 4);  // figure
        designImage.jacquardWeaveWidth = 800;
        designImage.jacquardWeaveHeight = 800;
        conversionSettings.blanketWeaves[0] = conversionSettings.blanketWeaves[1] = 8;
        conversionSettings.blanketTitleHeight = 0;
        conversionSettings.blanketTitleFlag = 0;  // the band is on at start; these blankets have none
        fabricProperties.warpDensity = fabricProperties.weftDensity = 300;
        patternRecords[1].threadCount = 0;
        weaveBlanketRenderText = blockText;
        weaveBlanketBrowser = [] { return static_cast<const WeaveBrowseState *>(&weaveBrowse); };
        lineHeight = 24;
        beepCount = 0;
        freeWeaveBrowseItems();
        weaveBrowse.folderCount = 0;
        weaveBrowse.position = 0;
        weaveBrowse.includeSubfolders = 0;
    }
    void TearDown() override {
        freeWeaveBrowseItems();
        weaveBrowse.order.clear();
        weaveBrowse.visibleCount = 0;
        weaveBrowseRenderReset();
    }
    static void weaveBrowseRenderReset() { weaveBlanketRenderText = renderLabelImage; }
    // n items, item i a weave of (i + 3) x (i + 5), named "w<i>".
    void items(int n) {
        WeaveBrowseState &b = weaveBrowse;
        b.items = new WeaveEntry[size_t(std::max(n, 1))];
        b.itemCapacity = std::max(n, 1);
        b.itemCount = n;
        b.order.clear();
        for (int i = 0; i < n; ++i) {
            patternWeave(b.items[i], i + 3, i + 5, 1, 2, i + 3);
            b.items[i].name = strdup(("w" + std::to_string(i)).c_str());
            b.order.push_back(i);
        }
        b.visibleCount = n;
        b.cells = b.folderCount + n;
    }
};

TEST_F(Blanket, GeometryAndBandTable) {
    struct Case {
        int X, Y, across, down, cw, ch, cols, rows;
    } cases[] = {
        {800, 800, 8, 8, 100, 100, 8, 8},
        {810, 800, 8, 8, 101, 100, 8, 8},   // 2 ends past the last full column
        {100, 95, 3, 2, 33, 47, 3, 2},
        {5, 5, 8, 8, 1, 1, 5, 5},            // cells never below one thread
    };
    for (const Case &c : cases) {
        const WeaveBlanketGeometry g = weaveBlanketGeometry(c.X, c.Y, c.across, c.down);
        EXPECT_EQ(g.cellWidth, c.cw) << c.X;
        EXPECT_EQ(g.cellHeight, c.ch) << c.X;
        EXPECT_EQ(g.cellColumns, c.cols) << c.X;
        EXPECT_EQ(g.cellRows, c.rows) << c.X;
    }
    EXPECT_EQ(weaveBlanketBand(800, 1, 10, 6), 22);  // 822 is the first multiple of 6 from 820
    EXPECT_EQ(weaveBlanketBand(800, 1, 10, 1), 20);  // no pattern to follow
    EXPECT_EQ(weaveBlanketBand(800, 1, 10, 13), 20);
    // Without the title the band only fills up to the weft pattern.
    EXPECT_EQ(weaveBlanketBand(800, 0, 10, 6), 4);
    EXPECT_EQ(weaveBlanketBand(798, 0, 10, 6), 0);
    EXPECT_EQ(weaveBlanketBand(800, 0, 10, 1), 0);
    // Near the thread limit the band cannot grow and keeps its size.
    EXPECT_EQ(weaveBlanketBand(65513, 1, 10, 12), 20);
}

TEST_F(Blanket, TenItemsLeaveFiftyFourGroundCells) {
    items(10);
    ASSERT_EQ(makeWeaveBlanket(), 1);
    EXPECT_EQ(weaveState.ends, 800);
    EXPECT_EQ(weaveState.picks, 800);
    EXPECT_EQ(weaveFromDesign, 1);
    int ground = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int i = r * 8 + c;
            const WeaveEntry &expect = i < 10 ? weaveBrowse.items[i] : jacquardAssignment.weaveEntries[0];
            EXPECT_TRUE(areaIs(expect, c * 100, r * 100, 100, 100)) << "cell " << i;
            if (i >= 10) ++ground;
        }
    EXPECT_EQ(ground, 54);
}

TEST_F(Blanket, StartsAtTheBrowserPositionAndWrapsPartialColumns) {
    weaveBrowse.folderCount = 2;
    items(12);
    weaveBrowse.position = 4;  // the third item
    designImage.jacquardWeaveWidth = 810;
    ASSERT_EQ(makeWeaveBlanket(), 1);
    EXPECT_TRUE(areaIs(weaveBrowse.items[2], 0, 0, 101, 100));
    EXPECT_TRUE(areaIs(weaveBrowse.items[9], 707, 0, 101, 100));
    // Ends 808 and 809 lie past the last full cell column: they take the
    // next table entry, the first cell of the next cell row.
    EXPECT_TRUE(areaIs(weaveBrowse.items[10], 808, 0, 2, 100));
    EXPECT_TRUE(areaIs(weaveBrowse.items[10], 0, 100, 101, 100));
}

TEST_F(Blanket, MissingGroundOrFigureRingsAndKeepsTheWeave) {
    items(3);
    freeWeaveEntry(&jacquardAssignment.weaveEntries[1]);
    const int ends = weaveState.ends, picks = weaveState.picks;
    EXPECT_EQ(makeWeaveBlanket(), 0);
    EXPECT_EQ(beepCount, 1);
    EXPECT_EQ(weaveState.ends, ends);
    EXPECT_EQ(weaveState.picks, picks);
}

TEST_F(Blanket, CaptionsAndTitleBand) {
    items(2);
    conversionSettings.blanketTitleHeight = 30;
    conversionSettings.blanketTitleFlag = 1;
    conversionSettings.blanketTitle = "AB";
    patternRecords[1].threadCount = 6;
    ASSERT_EQ(makeWeaveBlanket(), 1);
    // q = 1, a 24-row font: t = 24, band 48 grown to 52 (852 = 6 x 142).
    EXPECT_EQ(weaveState.picks, 852);
    const WeaveEntry &G = jacquardAssignment.weaveEntries[0], &F = jacquardAssignment.weaveEntries[1];
    // The name " w0 " in cell 0: the blank's 4 columns in G, the letters in F
    // on the picks whose text row is black (rows 2..21 of the image: picks
    // 2..21 of the cell, counted from its bottom).
    EXPECT_TRUE(areaIs(G, 0, 0, 4, 24));
    EXPECT_TRUE(areaIs(F, 4, 2, 8, 20));
    EXPECT_TRUE(areaIs(G, 4, 0, 8, 2));
    // Above the caption the item's weave goes on.
    EXPECT_TRUE(areaIs(weaveBrowse.items[0], 0, 24, 100, 76));
    // Cell 2 has no item: no caption.
    EXPECT_TRUE(areaIs(G, 200, 0, 100, 100));
    // Title "AB" (8 columns, repeating across): letters in F, ground G.
    EXPECT_TRUE(areaIs(F, 0, 802, 8, 20));
    EXPECT_TRUE(areaIs(F, 8, 802, 8, 20));
    EXPECT_TRUE(areaIs(G, 0, 800, 800, 2));
    EXPECT_TRUE(areaIs(G, 0, 824, 800, 28));  // the rest of the band
}

TEST_F(Blanket, LowTextHeightWeavesNoLetters) {
    items(1);
    conversionSettings.blanketTitleHeight = 5;
    conversionSettings.blanketTitleFlag = 1;
    conversionSettings.blanketTitle = "AB";
    ASSERT_EQ(makeWeaveBlanket(), 1);
    EXPECT_EQ(weaveState.picks, 820);  // a band of 2 x 10 picks of ground
    EXPECT_TRUE(areaIs(weaveBrowse.items[0], 0, 0, 100, 100));
    EXPECT_TRUE(areaIs(jacquardAssignment.weaveEntries[0], 0, 800, 800, 20));
}

TEST_F(Blanket, WithoutTitleThePicksStillFollowTheWeftPattern) {
    items(1);
    conversionSettings.blanketTitleFlag = 0;
    patternRecords[1].threadCount = 6;
    ASSERT_EQ(makeWeaveBlanket(), 1);
    EXPECT_EQ(weaveState.picks, 804);  // 804 is the first multiple of 6 from 800
    EXPECT_TRUE(areaIs(weaveBrowse.items[0], 0, 0, 100, 100));
    EXPECT_TRUE(areaIs(jacquardAssignment.weaveEntries[0], 0, 800, 800, 4));
    patternRecords[1].threadCount = 0;
}

TEST_F(Blanket, TypeNineThroughTheDriver) {
    items(4);
    designImage.pixels.assign(4, 0);
    designImage.width = designImage.height = designImage.bytesPerRow = 2;
    designImage.imageType = 1;
    designImage.designColorCount = 1;
    designImage.loaded = 1;
    runConversion("0");
    EXPECT_EQ(weaveState.ends, 800);
    EXPECT_TRUE(areaIs(weaveBrowse.items[3], 300, 0, 100, 100));
}

TEST_F(Blanket, ColourFillFromTheBrowserPosition) {
    items(6);
    designImage.designColorCount = 5;
    designImage.currentColor = 2;
    weaveBrowse.position = 3;  // the 4th item
    EXPECT_EQ(assignBrowserWeavesToColors(), 3);
    for (int k = 2; k < 5; ++k) {
        const WeaveEntry &e = jacquardAssignment.weaveEntries[k];
        ASSERT_NE(e.matrix.bits, nullptr);
        EXPECT_STREQ(e.name, weaveBrowse.items[k + 1].name);
    }
    EXPECT_EQ(jacquardAssignment.weaveEntries[2].matrix.width, 6);
    // Past the last item nothing is copied.
    weaveBrowse.position = 5;
    freeWeaveEntry(&jacquardAssignment.weaveEntries[3]);
    EXPECT_EQ(assignBrowserWeavesToColors(), 1);
    EXPECT_EQ(jacquardAssignment.weaveEntries[3].matrix.bits, nullptr);
    // With the filter hiding the last two items, the fill still runs to the
    // item count, through the hidden ones that follow the visible ones.
    weaveBrowse.position = 3;
    weaveBrowse.visibleCount = 4;
    EXPECT_EQ(assignBrowserWeavesToColors(), 3);
    EXPECT_STREQ(jacquardAssignment.weaveEntries[4].name, weaveBrowse.items[5].name);
}

}  // namespace

namespace {

// The letter cells of cell 0's caption that take the figure weave where the
// ground weave differs: how much of the name is woven as letters.
int letterThreads(const BitMatrix &m, int picks) {
    const WeaveEntry &G = jacquardAssignment.weaveEntries[0], &F = jacquardAssignment.weaveEntries[1];
    int n = 0;
    for (int y = 0; y < picks; ++y)
        for (int x = 0; x < 100; ++x) {
            const int g = getMatrixBit(&G.matrix, x % G.matrix.width, y % G.matrix.height);
            const int f = getMatrixBit(&F.matrix, x % F.matrix.width, y % F.matrix.height);
            if (f != g && getMatrixBit(&m, x, y) == f) ++n;
        }
    return n;
}

}  // namespace

TEST_F(Blanket, LettersTakeTheTextFontFamilyBoldAndItalic) {
    // The real font, named by the program's text font settings.
    weaveBlanketRenderText = renderBlanketText;
    conversionSettings.blanketTitleHeight = 30;
    conversionSettings.blanketTitleFlag = 0;
    struct Style {
        const char *family;
        int bold, italic;
        const char *pattern;
    } styles[] = {
        {"DejaVu Sans", 0, 0, "DejaVu Sans:pixelsize=30"},
        {"DejaVu Sans", 1, 0, "DejaVu Sans:pixelsize=30:bold"},
        {"DejaVu Sans", 0, 1, "DejaVu Sans:pixelsize=30:slant=italic"},
        {"DejaVu Serif", 0, 0, "DejaVu Serif:pixelsize=30"},
        {"", 1, 1, "Sans:pixelsize=30:bold:slant=italic"},
    };
    std::vector<std::string> weaves;
    std::vector<int> letters;
    for (const Style &s : styles) {
        setSetupStr(SK_FONT_XFT, s.family);
        setupValues[SK_XFT_STATUS].i[2] = s.bold;
        setupValues[SK_XFT_STATUS].i[1] = s.italic;
        EXPECT_EQ(weaveBlanketFontPattern(30), s.pattern);
        freeWeaveBrowseItems();
        items(1);
        free(weaveBrowse.items[0].name);
        weaveBrowse.items[0].name = strdup("Weave");
        initWeaveDraftState();
        ASSERT_EQ(makeWeaveBlanket(), 1) << s.pattern;
        std::string bits;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x) bits += char('0' + getMatrixBit(&weaveState.weave, x, y));
        weaves.push_back(bits);
        letters.push_back(letterThreads(weaveState.weave, 40));
    }
    // Letters were woven, and every family and style weaves them apart.
    for (size_t i = 0; i < weaves.size(); ++i) {
        EXPECT_GT(letters[i], 50) << styles[i].pattern;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(weaves[i], weaves[j]) << styles[i].pattern << " / " << styles[j].pattern;
    }
    // Bold letters are heavier than the regular ones.
    EXPECT_GT(letters[1], letters[0] * 11 / 10);
    setSetupStr(SK_FONT_XFT, nullptr);
    setupValues[SK_XFT_STATUS].i[1] = setupValues[SK_XFT_STATUS].i[2] = 0;
}
