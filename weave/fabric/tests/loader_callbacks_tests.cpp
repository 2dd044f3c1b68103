// The call-back sets of image loads: images made with ImageMagick in the
// test (palette, grey, RGB, RGBA, bilevel, a PNG with MulX and MulY text
// chunks) loaded through the image load driver into the weave editor's weave,
// the design image and a yarn's effect table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/design_image_section.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/image_exports.h"
#include "fabric/load_readers.h"
#include "fabric/loader_callbacks.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "qtest.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/units.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "fabric/weave_file.h"
#include "weave_editor/weave_state.h"

namespace {

class LoaderCallbacks : public ::testing::Test {
protected:
    qtest::TempDir dir;
    // An image from ImageMagick's pixel enumeration: rows of "R,G,B,A".
    std::string image(const std::string &name, int w, int h, const std::vector<std::vector<int>> &pixels,
                      const std::string &format, const std::vector<std::string> &options = {}) {
        std::string txt = "# ImageMagick pixel enumeration: " + std::to_string(w) + "," + std::to_string(h) +
                          ",255,srgba\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto &p = pixels[size_t(y * w + x)];
                txt += std::to_string(x) + "," + std::to_string(y) + ": (" + std::to_string(p[0]) + "," +
                       std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]) + ")\n";
            }
        const std::string src = dir.file(name + ".txt");
        qtest::writeFile(src, txt);
        const std::string out = dir.file(name);
        std::vector<std::string> argv{"convert", "txt:" + src};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(format + out);
        EXPECT_EQ(qtest::run(argv), 0);
        return out;
    }
    // "" when the threading and the lifting plan weave the weave, else the
    // first end and pick where they do not.
    static std::string draftMismatch() {
        const WeaveDraftState &st = weaveState;
        for (int e = 0; e < st.ends; ++e)
            for (int p = 0; p < st.picks; ++p) {
                const int shaft = st.threading[size_t(e)];
                const int drafted =
                    shaft >= 0 && shaft < st.shafts ? getMatrixBit(&st.liftingPlan, shaft, p) : 0;
                if (drafted != getMatrixBit(&st.weave, e, p))
                    return "end " + std::to_string(e) + " pick " + std::to_string(p);
            }
        return "";
    }
    static std::string weaveRows() {
        std::string s;
        for (int y = 0; y < weaveState.weave.height; ++y) {
            for (int x = 0; x < weaveState.weave.width; ++x) s += getMatrixBit(&weaveState.weave, x, y) ? '1' : '0';
            s += '/';
        }
        return s;
    }
};

// ImageMagick writes its text chunks after the image data; the file the
// system writes has them before it (where the loader reads them).
void textChunksFirst(const std::string &path) {
    const std::vector<uint8_t> d = qtest::readFile(path);
    std::vector<uint8_t> head(d.begin(), d.begin() + 8), ihdr, texts, rest;
    for (size_t at = 8; at + 12 <= d.size();) {
        const size_t n = size_t(d[at]) << 24 | size_t(d[at + 1]) << 16 | size_t(d[at + 2]) << 8 | d[at + 3];
        const std::string type(d.begin() + long(at) + 4, d.begin() + long(at) + 8);
        std::vector<uint8_t> &to = type == "IHDR" ? ihdr : type == "tEXt" ? texts : rest;
        to.insert(to.end(), d.begin() + long(at), d.begin() + long(at + 12 + n));
        at += 12 + n;
    }
    head.insert(head.end(), ihdr.begin(), ihdr.end());
    head.insert(head.end(), texts.begin(), texts.end());
    head.insert(head.end(), rest.begin(), rest.end());
    qtest::writeFile(path, head);
}

const std::vector<int> kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255};

TEST_F(LoaderCallbacks, WeaveImageTable) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    initWeaveDraftState();
    struct Case {
        const char *name;
        int w, h;
        std::vector<std::vector<int>> pixels;
        std::string format;
        std::vector<std::string> options;
        std::string rows;  // weave rows, pick 0 (the image's bottom row) first
    };
    const Case cases[] = {
        // Opaque pixels are set, also white ones; a transparent pixel only
        // when dark.
        {"alpha.png", 3, 1, {{255, 255, 255, 255}, {0, 0, 0, 0}, {255, 255, 255, 0}}, "PNG32:", {}, "110/"},
        {"rgb.png", 3, 2, {kBlack, kWhite, {85, 85, 85, 255}, kWhite, {86, 85, 85, 255}, kBlack}, "PNG24:", {},
         "001/101/"},
        {"bilevel.pbm", 3, 2, {kBlack, kWhite, kWhite, kWhite, kWhite, kBlack}, "PBM:", {}, "001/100/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = image(c.name, c.w, c.h, c.pixels, c.format, c.options);
        ASSERT_EQ(loadWeaveImage(path.c_str()), 1);
        EXPECT_EQ(weaveRows(), c.rows);
        EXPECT_EQ(weaveState.ends, c.w);
        EXPECT_EQ(weaveState.picks, c.h);
        EXPECT_EQ(weaveState.weaveName, c.name);
        // Fewer than 500 ends: the draft is checked after the load, so
        // threading and lifting plan weave the loaded weave.
        EXPECT_EQ(draftMismatch(), "");
        EXPECT_NE(weaveState.threading[0], kUnthreaded);
        EXPECT_LE(weaveState.shafts, c.w);
    }
}

TEST_F(LoaderCallbacks, WeaveImageEndRefreshesTheWeaveEditor) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    initWeaveDraftState();
    static int refreshed = 0;
    refreshed = 0;
    weaveImageLoadedHook = [](const char *) { ++refreshed; };
    // A twill 499 or 500 ends wide: below 500 the draft is checked (four
    // shafts), from 500 on the ends stay unthreaded, one shaft each.
    for (const int ends : {499, 500}) {
        SCOPED_TRACE(ends);
        std::vector<std::vector<int>> px;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < ends; ++x) px.push_back((x + y) % 4 < 2 ? kBlack : kWhite);
        const std::string path = image("twill" + std::to_string(ends) + ".pbm", ends, 4, px, "PBM:");
        const int before = refreshed;
        ASSERT_EQ(loadWeaveImage(path.c_str()), 1);
        EXPECT_EQ(refreshed, before + 1);
        EXPECT_EQ(weaveState.ends, ends);
        if (ends < 500) {
            EXPECT_EQ(weaveState.shafts, 4);
            EXPECT_EQ(draftMismatch(), "");
        } else {
            EXPECT_EQ(weaveState.shafts, 500);
            EXPECT_EQ(weaveState.threading[0], kUnthreaded);
            EXPECT_EQ(weaveState.threading[499], kUnthreaded);
        }
    }
    // The float marks are switched (weave operation 36) while their check
    // runs, and not while redrawing is held back.
    const std::string small = image("small.pbm", 2, 2, {kBlack, kWhite, kWhite, kBlack}, "PBM:");
    showFloatMarks = 1;
    ASSERT_EQ(loadWeaveImage(small.c_str()), 1);
    EXPECT_EQ(showFloatMarks, 0);
    ASSERT_EQ(loadWeaveImage(small.c_str()), 1);
    EXPECT_EQ(showFloatMarks, 0);
    showFloatMarks = 1;
    setRedrawSuspended(1);
    ASSERT_EQ(loadWeaveImage(small.c_str()), 1);
    setRedrawSuspended(0);
    EXPECT_EQ(showFloatMarks, 1);
    showFloatMarks = 0;
    weaveImageLoadedHook = nullptr;
}

TEST_F(LoaderCallbacks, DesignImageTable) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    conversionSettings.keepWeaveSize = 0;
    // A bilevel 10 x 2 design: set pixels colour 0 (black), clear 1 (white).
    std::vector<std::vector<int>> px(20, kWhite);
    px[0] = px[13] = kBlack;
    ASSERT_EQ(loadDesignImageByType(image("b.pbm", 10, 2, px, "PBM:").c_str()), 1);
    const DesignImage &im = designImage;
    EXPECT_EQ(im.imageType, 1);
    EXPECT_EQ(im.bytesPerRow, 10);
    EXPECT_EQ(im.designColorCount, 2);
    ASSERT_EQ(im.pixels.size(), 20u);
    EXPECT_EQ(im.pixels[0], 0);
    EXPECT_EQ(im.pixels[1], 1);
    EXPECT_EQ(im.pixels[13], 0);
    EXPECT_EQ(im.useCounts[0], 2);
    EXPECT_EQ(im.useCounts[1], 18);
    EXPECT_EQ(DesignPalette[1].screenR, 255);
    // RGB with MulX 3 and MulY 2: the jacquard weave is three times as wide.
    const std::string mul = dir.file("mul.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "100x10", "xc:red", "-set", "MulX", "3", "-set", "MulY", "2",
                          "PNG24:" + mul}),
              0);
    textChunksFirst(mul);
    setSpinEntryInt(9, nullptr);
    setSpinEntryInt(10, nullptr);
    ASSERT_EQ(loadDesignImageByType(mul.c_str()), 1);
    EXPECT_EQ(im.imageType, 2);
    EXPECT_EQ(im.jacquardWeaveWidth, 300);
    EXPECT_EQ(im.jacquardWeaveHeight, 20);
    // The layer counts, and their spin entries 9 and 10 show them.
    EXPECT_EQ(weaveState.warpLayers, 3);
    EXPECT_EQ(weaveState.weftLayers, 2);
    ASSERT_NE(spinEntries, nullptr);
    EXPECT_EQ(spinEntries[9].value, &weaveState.warpLayers);
    EXPECT_EQ(spinEntries[10].value, &weaveState.weftLayers);
    conversionSettings.keepWeaveSize = 1;
    ASSERT_EQ(loadDesignImageByType(mul.c_str()), 1);
    EXPECT_EQ(im.jacquardWeaveWidth, 300);  // kept from the last load
    conversionSettings.keepWeaveSize = 0;
    // RGBA is composited over white into RGB.
    ASSERT_EQ(loadDesignImageByType(
                  image("t.png", 2, 1, {{0, 0, 0, 0}, {10, 20, 30, 255}}, "PNG32:").c_str()),
              1);
    EXPECT_EQ(im.imageType, 2);
    EXPECT_EQ(im.bytesPerRow, 6);
    EXPECT_EQ(std::vector<uint8_t>(im.pixels.begin(), im.pixels.end()),
              (std::vector<uint8_t>{255, 255, 255, 10, 20, 30}));
    // A file no loader reads is refused.
    const std::string junk = dir.file("junk.png");
    qtest::writeFile(junk, std::string("\x89PNG\r\n\x1a\nbroken data here", 25));
    EXPECT_EQ(loadDesignImageByType(junk.c_str()), 0);
}

// "DENSITY_FROM_IMAGE=": a 254 dpi image gives 1000 threads per 10 cm both
// ways, or, with the view's one-density flag, a single density of 100.
TEST_F(LoaderCallbacks, DensityFromImage) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    const std::string path = dir.file("d.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "4x2", "xc:red", "-units", "PixelsPerInch", "-density", "254x127",
                          "PNG24:" + path}),
              0);
    conversionSettings.densityFromImage = 1;
    fabricProperties.warpDensity = fabricProperties.weftDensity = 7;
    oneDensityFlag = 0;
    // The fields and the size menus show what the load took.
    static int densitiesShown = 0;
    static std::string factorsShown;
    densitiesShown = 0;
    factorsShown.clear();
    const auto keptDensities = patternFieldUi.showDensities;
    const auto keptFactors = showDesignSizeFactors;
    patternFieldUi.showDensities = [] { ++densitiesShown; };
    showDesignSizeFactors = [](int across, int along) {
        factorsShown = std::to_string(across) + " " + std::to_string(along);
    };
    ASSERT_EQ(loadDesignImageByType(path.c_str()), 1);
    EXPECT_EQ(densitiesShown, 1);
    EXPECT_EQ(factorsShown, "0 0");
    patternFieldUi.showDensities = keptDensities;
    showDesignSizeFactors = keptFactors;
    ASSERT_EQ(designImage.dpiX, 254000);
    EXPECT_NEAR(fabricProperties.warpDensity, 1000, 1e-6);
    EXPECT_NEAR(fabricProperties.weftDensity, 500, 1e-6);
    fabricProperties.warpDensity = fabricProperties.weftDensity = 7;
    oneDensityFlag = 1;
    ASSERT_EQ(loadDesignImageByType(path.c_str()), 1);
    EXPECT_EQ(fabricProperties.warpDensity, 7);
    EXPECT_EQ(fabricProperties.weftDensity, 7);
    ASSERT_NE(unitFieldValue(30), nullptr);
    EXPECT_NEAR(*unitFieldValue(30), 50, 1e-6);
    oneDensityFlag = 0;
    conversionSettings.densityFromImage = 0;
}

// An 8-bit BMP with a palette of the test's own (ImageMagick merges equal
// palette entries, the loader must do it here).
std::string bmp8(int w, int h, const std::vector<std::vector<int>> &palette, const std::vector<uint8_t> &rows) {
    const int stride = (w + 3) & ~3;
    const int size = 54 + 1024 + stride * h;
    std::string b(size_t(size), '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[size_t(at + i)] = char(v >> (8 * i));
    };
    auto put16 = [&](int at, int v) {
        b[size_t(at)] = char(v);
        b[size_t(at + 1)] = char(v >> 8);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(size));
    put32(10, 54 + 1024);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    put16(26, 1);
    put16(28, 8);
    put32(34, uint32_t(stride * h));
    put32(46, 256);
    for (size_t i = 0; i < palette.size(); ++i) {
        b[54 + 4 * i] = char(palette[i][2]);
        b[54 + 4 * i + 1] = char(palette[i][1]);
        b[54 + 4 * i + 2] = char(palette[i][0]);
    }
    // Rows bottom-up.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b[size_t(54 + 1024 + (h - 1 - y) * stride + x)] = char(rows[size_t(y * w + x)]);
    return b;
}

TEST_F(LoaderCallbacks, EqualPaletteEntriesMerge) {
    const std::string path = dir.file("p.bmp");
    qtest::writeFile(path, bmp8(3, 2, {{1, 2, 3}, {9, 9, 9}, {1, 2, 3}}, {0, 1, 2, 2, 2, 1}));
    ASSERT_EQ(loadDesignImageByType(path.c_str()), 1);
    const DesignImage &im = designImage;
    ASSERT_EQ(im.imageType, 1);
    EXPECT_EQ(std::vector<uint8_t>(im.pixels.begin(), im.pixels.end()), (std::vector<uint8_t>{0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(im.useCounts[0], 4);
    EXPECT_EQ(im.useCounts[1], 2);
    EXPECT_EQ(im.useCounts[2], 0);
}

// The end of a design load: the jacquard colour selection (its tone curve)
// starts afresh, the status label is emptied, and a file without a
// resolution has 100000 on both axes, whatever "DENSITY_FROM_IMAGE=" says.
int loaderCallbacksStatusCleared = 0;

TEST_F(LoaderCallbacks, DesignLoadEndResetsTheSelection) {
    const std::string path = dir.file("s.bmp");
    qtest::writeFile(path, bmp8(2, 1, {{1, 2, 3}, {200, 100, 50}}, {0, 1}));
    clearDesignStatusLabel = [] { ++loaderCallbacksStatusCleared; };
    for (const int fromImage : {0, 1}) {
        SCOPED_TRACE(fromImage);
        conversionSettings.densityFromImage = fromImage;
        toneCurve.x[1] = 90;
        toneCurve.y[1] = 200;
        loaderCallbacksStatusCleared = 0;
        ASSERT_EQ(loadDesignImageByType(path.c_str()), 1);
        EXPECT_EQ(toneCurve.x[1], 0);
        EXPECT_EQ(toneCurve.y[1], 0);
        EXPECT_EQ(loaderCallbacksStatusCleared, 1);
        EXPECT_EQ(designImage.dpiX, kDefaultImageDpi);
        EXPECT_EQ(designImage.dpiY, kDefaultImageDpi);
    }
    conversionSettings.densityFromImage = 0;
    clearDesignStatusLabel = nullptr;
}

// A 24-bit BMP with the rows given top first (R, G, B per pixel).
std::string bmp24(int w, int h, const std::vector<uint8_t> &rgb) {
    const int stride = (w * 3 + 3) & ~3;
    const int size = 54 + stride * h;
    std::string b(size_t(size), '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[size_t(at + i)] = char(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, uint32_t(stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                b[size_t(54 + (h - 1 - y) * stride + 3 * x + c)] = char(rgb[size_t(3 * (y * w + x) + 2 - c)]);
    return b;
}

int loaderCallbacksStatusTexts = 0, loaderCallbacksSelections = 0;

// The end of every design load finds the design's repeat, an RGB design's
// too (its seams are all open to every colour), refreshes the weave
// selection and the view's status text.
TEST_F(LoaderCallbacks, EveryDesignTypeHasItsRepeatFoundAndTheViewStatusRefreshed) {
    const std::string indexed = dir.file("i.bmp"), rgb = dir.file("r.bmp");
    qtest::writeFile(indexed, bmp8(2, 1, {{1, 2, 3}, {200, 100, 50}}, {0, 1}));
    qtest::writeFile(rgb, bmp24(2, 1, {255, 0, 0, 0, 0, 255}));
    const auto keptApply = designCommandHooks.applyControls;
    refreshViewStatusText = [] { ++loaderCallbacksStatusTexts; };
    designCommandHooks.applyControls = [] { ++loaderCallbacksSelections; };
    ASSERT_EQ(loadDesignImageByType(indexed.c_str()), 1);
    // The row's ends differ: colour 0 does not cross the seam.
    EXPECT_EQ(seamColorsAcross[0], 0);
    loaderCallbacksStatusTexts = loaderCallbacksSelections = 0;
    const int repeatsFound = jacquardServiceCalls.findDesignRepeat;
    ASSERT_EQ(loadDesignImageByType(rgb.c_str()), 1);
    EXPECT_EQ(designImage.imageType, 2);
    EXPECT_EQ(jacquardServiceCalls.findDesignRepeat, repeatsFound + 1);
    EXPECT_EQ(seamColorsAcross[0], 1);
    EXPECT_EQ(loaderCallbacksStatusTexts, 1);
    EXPECT_GE(loaderCallbacksSelections, 1);
    refreshViewStatusText = nullptr;
    designCommandHooks.applyControls = keptApply;
}

// A saved design image arms the 10-second image-save timer; a design load
// cancels it while it is pending; a timer that fired is forgotten.
std::vector<std::string> loaderCallbacksTimers;

TEST_F(LoaderCallbacks, ImageSaveTimer) {
    const std::string path = dir.file("s.bmp");
    qtest::writeFile(path, bmp8(2, 1, {{1, 2, 3}, {200, 100, 50}}, {0, 1}));
    // The saves record the image among the recent files of this home.
    const char *home = getenv("HOME");
    const std::string keptHome = home ? home : "";
    setenv("HOME", dir.path().c_str(), 1);
    armImageSaveTimer = [](int ms) {
        loaderCallbacksTimers.push_back("arm " + std::to_string(ms));
        return 40ul + loaderCallbacksTimers.size();
    };
    cancelImageSaveTimer = [](unsigned long id) { loaderCallbacksTimers.push_back("cancel " + std::to_string(id)); };
    loaderCallbacksTimers.clear();
    ASSERT_EQ(loadDesignImageByType(path.c_str()), 1);
    EXPECT_TRUE(loaderCallbacksTimers.empty());
    setSetupInt(SK_IMAGE_FORMAT, 3);
    ASSERT_EQ(saveDesignImage(dir.file("saved")), 1);
    EXPECT_EQ(imageSaveTimer, 41ul);
    // A second save starts the timer afresh.
    ASSERT_EQ(saveDesignImage(dir.file("saved")), 1);
    EXPECT_EQ(imageSaveTimer, 43ul);
    ASSERT_EQ(loadDesignImageByType(path.c_str()), 1);
    EXPECT_EQ(imageSaveTimer, 0ul);
    EXPECT_EQ(loaderCallbacksTimers, (std::vector<std::string>{"arm 10000", "cancel 41", "arm 10000", "cancel 43"}));
    // Fired: the id is spent, and the next load cancels nothing.
    ASSERT_EQ(saveDesignImage(dir.file("saved")), 1);
    imageSaveTimerFired();
    EXPECT_EQ(imageSaveTimer, 0ul);
    loaderCallbacksTimers.clear();
    ASSERT_EQ(loadDesignImageByType(path.c_str()), 1);
    EXPECT_TRUE(loaderCallbacksTimers.empty());
    armImageSaveTimer = nullptr;
    cancelImageSaveTimer = nullptr;
    setenv("HOME", keptHome.c_str(), 1);
}

TEST_F(LoaderCallbacks, DarknessThresholdOfPaletteColours) {
    // The thirds of the channels (each rounded down) add up to 120 (on the
    // threshold: dark), 121 (above: light), 119 (below: dark) and 121 again;
    // every colour's channels differ, so that weighing one channel twice
    // moves a colour across the threshold.
    const std::string path = dir.file("g.bmp");
    qtest::writeFile(path, bmp8(4, 1, {{90, 150, 120}, {93, 150, 120}, {87, 150, 120}, {150, 90, 123}},
                                {0, 1, 2, 3}));
    initWeaveDraftState();
    ASSERT_EQ(loadWeaveImage(path.c_str()), 1);
    EXPECT_EQ(weaveRows(), "1010/");
}

TEST_F(LoaderCallbacks, YarnImage) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    // 15 x 3 indexed: three 16-byte entries, each first byte 0.
    std::vector<std::vector<int>> px(45, kWhite);
    for (int i = 0; i < 45; i += 4) px[size_t(i)] = kBlack;
    static ColorEntry colours[kThreadColorSlots] = {};
    ThreadColorTable = colours;
    const std::string path = image("y.png", 15, 3, px, "PNG8:", {"-type", "Palette"});
    ASSERT_EQ(loadYarnImage(path.c_str(), 2), 1);
    const YarnRecord &y = yarnTable[2];
    ASSERT_NE(y.effectTable, nullptr);
    EXPECT_EQ(y.effectSamples, 16);
    EXPECT_EQ(y.effectEntries, 3);
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(y.effectTable[e * 16], 0);
        EXPECT_EQ(y.effectTable[e * 16 + 15], 0);
    }
    // An image that is not indexed is refused.
    EXPECT_EQ(loadYarnImage(image("r.png", 2, 1, {kBlack, {10, 20, 30, 255}}, "PNG24:").c_str(), 2), 0);
    // With the thread colours not shown as colours the bell rings.
    const int keptMode = threadColorMode, bells = beepCount;
    threadColorMode = 0;
    EXPECT_EQ(loadYarnImage(path.c_str(), 2), 0);
    EXPECT_EQ(beepCount, bells + 1);
    threadColorMode = keptMode;
}

}  // namespace
