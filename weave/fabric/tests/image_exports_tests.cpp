// The image exports without windows: the design image and the yarn effect
// image written through the print library and read back with ImageMagick,
// the texture against a recorder of the rendered export, the size of a
// simulation image, the palette step's resolutions, the HTML and texture
// names, the size line and the path overview.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/file_dialog.h"
#include "fabric/image_exports.h"
#include "fabric/load_dispatch.h"
#include "fabric/save_files.h"
#include "fabric_common/text_tags.h"
#include "fabric/yarn_file.h"
#include "iconio/qiconio.h"
#include "jacquard/design_image.h"
#include "qtest.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "simulation/print/print_job.h"
#include "simulation/render/geometry.h"
#include "simulation/render/image_pixels.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"

// The expected texts are fetched by number through the same lookup as the code under test, so
// these checks don't depend on which message table is loaded.
const char *message(int n);

namespace {

// Log of the error, bell and written callbacks in the order they came. Cases compare the whole
// vector, so an extra or misplaced callback fails as surely as a missing one.
std::vector<std::string> events;
// These arrays stand in for the global colour tables. They have static storage, so the pointers
// SetUp stores in the globals stay valid after a fixture is gone.
ColorEntry threadColours[kThreadColorSlots];
ColorEntry designColours[kDesignPaletteSize];

// What the texture handed to the rendered export.
struct Rendered {
    std::string path, writer, profile;
    int mode = -1, width = 0, height = 0, dpiX = 0, dpiY = 0, count = -1, kind = -1;
    // Both are sampled while the render call runs, which is how a case sees settings that
    // saveTexture changes for the render and puts back before it returns.
    int rulerDuring = -1, variableDuring = -1;
    bool palette = false;
};
std::vector<Rendered> rendered;
// The status recordRender gives back; 0 plays a print path that refuses the job.
int renderAnswer = 1;

// Takes the place of the real render: it notes the arguments, writes no file and answers
// renderAnswer. The parameters without names are not checked by any case.
int recordRender(const char *fileName, int (*)(int, int, int, int, int, int, unsigned char **, int *, int *, int *,
                                               unsigned char *),
                 const char *slotName, int pixelType, int width, int height, int dpiX1000, int dpiY1000, int, int, int,
                 int, int, const unsigned char *palette, int paletteCount, int quality, const char *profileName, int,
                 int) {
    Rendered r;
    r.path = fileName;
    r.writer = slotName;
    r.mode = pixelType;
    r.width = width;
    r.height = height;
    r.dpiX = dpiX1000;
    r.dpiY = dpiY1000;
    r.palette = palette != nullptr;
    r.count = paletteCount;
    // The field named kind keeps the argument named quality; the texture case expects 3 in it.
    r.kind = quality;
    // A null profile is kept as an empty string, because building a std::string from a null
    // pointer is undefined.
    r.profile = profileName ? profileName : "";
    r.rulerDuring = setupInt(SK_RULER_ON);
    r.variableDuring = variableDensityOn;
    rendered.push_back(r);
    return renderAnswer;
}

// A delayed call that was asked for but not run. The case calls fn(arg) itself, so retries are
// stepped through without waiting for a timer.
struct Later {
    int ms;
    void (*fn)(int);
    int arg;
};
std::vector<Later> later;

// Switches the export code reads through pointers: SetUp puts their addresses into
// imageExportLinks, so assigning here changes what the next save sees.
int reduce = 0, alpha = 0, textureName = 0, resize = 0;
// The saveNameText link hands out c_str() of this string, so that pointer holds only until the
// string is next changed.
std::string typedName;

// The raw R, G, B bytes of an image, read by ImageMagick.
std::string rgbOf(const std::string &file) {
    // The exit status of convert is not looked at. Callers assert the length, width x height x 3,
    // before they index into the result, and that catches a failed read.
    std::string out;
    qtest::run({"convert", file, "-depth", "8", "rgb:-"}, &out);
    return out;
}

std::string identify(const std::string &format, const std::string &file) {
    std::string out;
    qtest::run({"identify", "-format", format, file}, &out);
    return out;
}

class ImageExportsTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    // The exports work on process-wide globals, so whatever one case leaves behind would reach the
    // next. This puts back the ones listed here; a case that changes others has to restore them
    // itself, as the texture cases do with variableDensityOn and the fixed height.
    void SetUp() override {
        // The recent-file histories go to the test's own folder.
        setenv("HOME", dir.path().c_str(), 1);
        // The design image case reads its history back from .qiconio/history under this HOME.
        mkdir(dir.file(".qiconio").c_str(), 0700);
        initTextTagLengths();
        initWeaveDraftState();
        // The defaults come first and the single keys after them, so that the values set here are
        // the ones the cases run with.
        setSetupDefaults((dir.path() + "/").c_str(), 1);
        // With this on, the cases expect the suffix of the chosen format in place of the typed
        // one: design.xyz becomes design.png.
        setSetupInt(SK_USE_FILENAME_SUFFIX, 1);
        setSetupInt(SK_FIX_WRITE_PERMISSIONS, 0);
        // Off by default, so a plain saveTexture leaves the list of delayed calls empty; the print
        // matched case turns it on.
        setSetupInt(SK_TEXTURE_COLOR_MATCHING, 0);
        events.clear();
        rendered.clear();
        later.clear();
        renderAnswer = 1;
        reduce = alpha = textureName = resize = 0;
        typedName.clear();
        imageExportLinks.reduceColours = &reduce;
        imageExportLinks.alpha = &alpha;
        imageExportLinks.textureName = &textureName;
        imageExportLinks.designResize = &resize;
        // The callbacks need no capture, since the objects they touch live at namespace scope.
        imageExportLinks.showError = [](const char *t) { events.push_back(std::string("error ") + t); };
        imageExportLinks.bell = [] { events.push_back("bell"); };
        imageExportLinks.after = [](int ms, void (*fn)(int), int arg) { later.push_back({ms, fn, arg}); };
        imageExportLinks.designImageWritten = [] { events.push_back("written"); };
        imageExportLinks.saveNameText = [] { return typedName.c_str(); };
        imageExportLinks.renderToFile = recordRender;
        // The view stays as each case sets it.
        imageExportLinks.showSimulation = nullptr;
        ThreadColorTable = threadColours;
        DesignPalette = designColours;
        for (int i = 0; i < kThreadColorSlots; ++i) {
            threadColours[i] = ColorEntry{};
            // The cast wraps modulo 256, and as 7 is odd, red repeats only after 256 slots. The
            // slots used by the yarn case differ by other amounts, so a wrong slot shows in its
            // red byte.
            threadColours[i].screenR = uint8_t(i * 7);
            threadColours[i].screenG = uint8_t(i * 13);
            threadColours[i].screenB = uint8_t(i / 20);
        }
        for (int i = 0; i < kDesignPaletteSize; ++i) {
            designColours[i] = ColorEntry{};
            designColours[i].screenR = uint8_t(255 - i);
            designColours[i].screenG = uint8_t(i * 3);
            designColours[i].screenB = uint8_t(i * 11);
        }
        designImage = DesignImage{};
        textureExport = TextureExportSettings{};
        textureFormat = 1;
        htmlOptionsPath.clear();
        simulationShown = 0;
        // 1000 thousandths is a zoom of one: without a simulated view a repeat of 40 x 30 threads
        // then measures 40 x 30 pixels.
        viewZoomThousandths = 1000;
        warpRepeat = weftRepeat = 0;
        // Densities are in threads per 10 cm. They are unequal so that an exchange of warp and
        // weft shows in the sizes.
        fabricProperties.warpDensity = 300;
        fabricProperties.weftDensity = 200;
        printSettings.jobRunning = 0;
        // A value other than 3 and 4, the two for which the resize case expects size and
        // resolution to be divided.
        conversionSettings.conversionType = 5;
    }
    // An indexed (or RGB) design of w x h whose pixel (x, y) is x + 2 y mod 7.
    void makeDesign(int w, int h, int type = 1) {
        DesignImage &im = designImage;
        im.width = w;
        im.height = h;
        im.imageType = type;
        // Type 2 holds three bytes a pixel, the others one palette index.
        const int bpp = type == 2 ? 3 : 1;
        im.bytesPerRow = w * bpp;
        // The factors are widened to size_t before they are multiplied, so the buffer size isn't
        // limited by the range of int.
        im.pixels.assign(size_t(im.bytesPerRow) * size_t(h), 0);
        // The channel number is added as well, so the RGB pixel (0, 0) is 0, 1, 2 and exchanged
        // channels are noticed. With one byte a pixel c stays 0.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < bpp; ++c) im.pixels[size_t(y) * im.bytesPerRow + x * bpp + c] = uint8_t((x + 2 * y + c) % 7);
        // Resolutions are in thousandths of a dpi: 150 across and 75 down, unequal so that
        // exchanged axes fail.
        im.dpiX = 150000;
        im.dpiY = 75000;
        im.loaded = 1;
    }
};

// ---- the design image ---------------------------------------------------------------

TEST_F(ImageExportsTest, DesignImageInEveryFormatReadsBackAsTheDesign) {
    if (!qtest::haveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    // Unequal sides show exchanged dimensions, and 13 is no multiple of 4, so the rows of an
    // indexed BMP need padding bytes, which must not turn up as pixels.
    makeDesign(13, 9);
    struct Case {
        int format;
        const char *suffix;
        bool resolution;
    } cases[] = {{0, "png", true}, {1, "gif", false}, {2, "tif", true}, {3, "bmp", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suffix);
        setSetupInt(SK_IMAGE_FORMAT, c.format);
        events.clear();
        ASSERT_EQ(saveDesignImage(dir.file("design.xyz")), 1);
        const std::string file = dir.file(std::string("design.") + c.suffix);
        // A save leaves the final name, with its new suffix, both in lastImageExportPath and in
        // the images path of the setup.
        EXPECT_EQ(lastImageExportPath, file);
        EXPECT_EQ(std::string(setupPath(SK_PATH_IMAGES)), file);
        EXPECT_EQ(identify("%w %h", file), "13 9");
        std::string rgb = rgbOf(file);
        // An assertion and not an expectation, because the loops below index the string up to this
        // length.
        ASSERT_EQ(rgb.size(), size_t(13 * 9 * 3));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) {
                // The palette index drawn by makeDesign, then looked up in designColours. Pixel
                // (5, 3) has 11 mod 7 = 4 and must read back as 251, 12, 44.
                const int v = (x + 2 * y) % 7;
                const size_t at = (size_t(y) * 13 + x) * 3;
                ASSERT_EQ(uint8_t(rgb[at]), uint8_t(255 - v)) << x << "," << y;
                ASSERT_EQ(uint8_t(rgb[at + 1]), uint8_t(v * 3));
                ASSERT_EQ(uint8_t(rgb[at + 2]), uint8_t(v * 11));
            }
        if (c.resolution) {
            // BMP keeps pixels per metre: 150 dpi comes back within its rounding.
            double x = 0, y = 0;
            char units[64] = {};
            // The width of 63 leaves room for the terminator in units. Fewer than three fields
            // means that identify gave no usable answer.
            ASSERT_EQ(std::sscanf(identify("%[fx:resolution.x] %[fx:resolution.y] %U", file).c_str(), "%lf %lf %63s",
                                  &x, &y, units),
                      3);
            // The values may be reported per centimetre: about 59.06 x 2.54 gives 150 dpi. A BMP
            // of 150 dpi stores 5906 pixels per metre, which is 150.01 dpi, so 0.1 is enough
            // tolerance.
            if (std::strcmp(units, "PixelsPerCentimeter") == 0) x *= 2.54, y *= 2.54;
            EXPECT_NEAR(x, 150, 0.1);
            EXPECT_NEAR(y, 75, 0.1);
        }
        // Exactly one notice for the save, and no error or bell beside it.
        EXPECT_EQ(events, std::vector<std::string>{"written"});
    }
    // The last one heads the image history's saved files.
    char *loaded[20] = {}, *saved[20] = {}, *folders[20] = {};
    getRecentFiles(loaded, saved, folders, dir.file(".qiconio/history").c_str(), 10);
    ASSERT_NE(saved[0], nullptr);
    EXPECT_EQ(std::string(saved[0]), dir.file("design.bmp"));
    // The strings belong to the caller and come from malloc. Entries that were not filled are
    // still null, which free ignores.
    for (int i = 0; i < 20; ++i) free(loaded[i]), free(saved[i]), free(folders[i]);
}

TEST_F(ImageExportsTest, ResizeRepeatsColumnsAndRowsAndTakesTheDensities) {
    if (!qtest::haveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    makeDesign(100, 100);
    // The factors differ, 4 across and 3 down, so a resize that exchanged the axes would not pass.
    designImage.jacquardWeaveWidth = 400;
    designImage.jacquardWeaveHeight = 300;
    resize = 1;
    setSetupInt(SK_IMAGE_FORMAT, 0);
    ASSERT_EQ(saveDesignImage(dir.file("big")), 1);
    const std::string file = dir.file("big.png");
    EXPECT_EQ(identify("%w %h %[type]", file), "400 300 Palette");
    const std::string rgb = rgbOf(file);
    ASSERT_EQ(rgb.size(), size_t(400 * 300 * 3));
    // Only a sample is compared, but steps of 7 and 3 against blocks 3 high and 4 wide still reach
    // each offset within a block, its edges included.
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 400; x += 3) {
            // Source pixel of an output pixel: (10, 7) comes from column 2 and row 2, value 6, so
            // green is 18. Green alone is enough, since 3 v differs for the seven values.
            const int v = (x / 4 + 2 * (y / 3)) % 7;
            ASSERT_EQ(uint8_t(rgb[(size_t(y) * 400 + x) * 3 + 1]), uint8_t(v * 3)) << x << "," << y;
        }
    // 300 and 200 threads per 10 cm: 76.2 and 50.8 dpi.
    EXPECT_EQ(identify("%[fx:int(resolution.x*2.54*10+0.5)] %[fx:int(resolution.y*2.54*10+0.5)]", file), "762 508");

    // Conversion modes 3 and 4 divide the size and the resolutions.
    for (int type : {3, 4}) {
        conversionSettings.conversionType = type;
        // Different divisors for the two axes: 400 / 2 = 200, 300 / 3 = 100, and the horizontal
        // 76.2 dpi becomes 38.1, read as 381.
        designImage.divisionX = 2;
        designImage.divisionY = 3;
        ASSERT_EQ(saveDesignImage(dir.file("div")), 1);
        EXPECT_EQ(identify("%w %h %[fx:int(resolution.x*2.54*10+0.5)]", dir.file("div.png")), "200 100 381");
    }
}

TEST_F(ImageExportsTest, ResizeOfTheLargestSizeDoesNotOverflow) {
    // Column 65532 of 65533 from a width of 65533 stays in the source.
    makeDesign(65533, 1);
    // The product 65532 x 65533 is 4294508556, past the 2147483647 a signed 32-bit int holds, so
    // scaling a column by multiplying before dividing needs a wider type.
    designImage.jacquardWeaveWidth = 65533;
    designImage.jacquardWeaveHeight = 1;
    resize = 1;
    setSetupInt(SK_IMAGE_FORMAT, 3);
    ASSERT_EQ(saveDesignImage(dir.file("wide")), 1);
    // Wider than ImageMagick reads: the header as file(1) reads it, and the
    // last pixel from the file's own bytes (8 bits, one row).
    std::string kind;
    if (qtest::haveTool("file")) {
        qtest::run({"file", "-b", dir.file("wide.bmp")}, &kind);
        EXPECT_NE(kind.find("65533 x 1"), std::string::npos) << kind;
    }
    const std::vector<uint8_t> bmp = qtest::readFile(dir.file("wide.bmp"));
    // 54 bytes are the 14 of the file header and the 40 of the usual info header; the offset field
    // read next lies within them.
    ASSERT_GT(bmp.size(), size_t(54));
    // The start of the pixel data, stored little-endian in bytes 10 to 13. The top byte is widened
    // to unsigned first, as a value of 128 or more shifted by 24 would not fit an int.
    const uint32_t offset = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | uint32_t(bmp[13]) << 24;
    ASSERT_GE(bmp.size(), size_t(offset) + 65533);
    // With a single row the bottom-up order of BMP plays no part, and the bytes are the palette
    // indices themselves: 65532 mod 7 = 5, and 40000 mod 7 = 2 below.
    EXPECT_EQ(bmp[offset + 65532], 65532 % 7);
    EXPECT_EQ(bmp[offset + 40000], 40000 % 7);
}

TEST_F(ImageExportsTest, RgbDesignIsWrittenInTrueColour) {
    if (!qtest::haveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    makeDesign(5, 4, 2);
    setSetupInt(SK_IMAGE_FORMAT, 2);
    ASSERT_EQ(saveDesignImage(dir.file("rgb")), 1);
    const std::string rgb = rgbOf(dir.file("rgb.tif"));
    ASSERT_EQ(rgb.size(), size_t(5 * 4 * 3));
    // True colour pixels pass no palette, so the file must give the design's bytes back unchanged.
    // The rows of the design have no padding, so one running index fits both sides.
    for (size_t i = 0; i < rgb.size(); ++i) ASSERT_EQ(uint8_t(rgb[i]), designImage.pixels[i]) << i;
}

TEST_F(ImageExportsTest, NoDesignGivesMessage221AndNoFile) {
    // SetUp left an empty DesignImage and makeDesign is not called here.
    EXPECT_EQ(saveDesignImage(dir.file("none.png")), 0);
    EXPECT_EQ(events, std::vector<std::string>{std::string("error ") + message(221)});
    EXPECT_NE(access(dir.file("none.png").c_str(), F_OK), 0);
}

// ---- the yarn effect image ------------------------------------------------------------

TEST_F(ImageExportsTest, YarnEffectImageHasThePaletteOfItsSteps) {
    if (!qtest::haveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    YarnRecord &y = yarnTable[3];
    resetYarnRecord(&y);
    // The image comes out one column wider than this number: 15 samples give 16 columns, and the 4
    // entries give 4 rows.
    y.effectSamples = 15;
    y.effectEntries = 4;
    y.colorSteps = 9;  // more steps than the palette holds: six count
    // Taken with calloc because the case ends by calling free on it.
    y.effectTable = static_cast<uint8_t *>(calloc(4 * kEffectEntryBytes, 1));
    // Values 1 + s + 6 k: step s, component k; 0 the background.
    const uint8_t values[] = {0, 1, 2, 7, 8, 13, 25, 30, 6, 12, 29, 0, 1, 19, 24, 3};
    // Each entry starts one value further on, so the four rows differ and a row written twice or
    // out of order is noticed.
    for (int e = 0; e < 4; ++e)
        for (int i = 0; i < kEffectEntryBytes; ++i) y.effectTable[e * kEffectEntryBytes + i] = values[(i + e) % 16];
    // The yarn to save is chosen through the current colour: thread colour 3 means yarnTable[3],
    // the record filled above.
    currentColorKind = kThreadColor;
    currentColorIndex = 3;
    setSetupInt(SK_IMAGE_FORMAT, 0);
    ASSERT_EQ(saveYarnImage(dir.file("yarn")), 1);
    const std::string file = dir.file("yarn.png");
    // The last number is the resolution in dpi, from a value per centimetre: the yarn image is
    // written at 100 dpi.
    EXPECT_EQ(identify("%w %h %[type] %[fx:int(resolution.x*2.54+0.5)]", file), "16 4 Palette 100");
    const std::string rgb = rgbOf(file);
    ASSERT_EQ(rgb.size(), size_t(16 * 4 * 3));
    for (int e = 0; e < 4; ++e)
        for (int i = 0; i < 16; ++i) {
            const int v = values[(i + e) % 16];
            // Undoes value = 1 + s + 6 k: slots lie 250 apart for each step s and 50 for each
            // component k, from thread colour 3. Value 8 has s = 1, k = 1 and gives slot 303;
            // value 30 has s = 5, k = 4 and gives 1453. The 6 is the palette's limit on steps,
            // although the record asks for 9.
            const int slot = v == 0 ? kBackgroundSlot : 3 + 250 * ((v - 1) % 6) + 50 * ((v - 1) / 6);
            const size_t at = (size_t(e) * 16 + i) * 3;
            ASSERT_EQ(uint8_t(rgb[at]), threadColours[slot].screenR) << "value " << v;
            ASSERT_EQ(uint8_t(rgb[at + 1]), threadColours[slot].screenG) << "value " << v;
        }
    // yarnTable outlives the case, so the pointer is cleared once the memory is freed.
    free(y.effectTable);
    y.effectTable = nullptr;
}

TEST_F(ImageExportsTest, YarnImageWithoutThreadColourRingsTheBell) {
    currentColorKind = kPaletteColor;
    EXPECT_EQ(saveYarnImage(dir.file("yarn.png")), 0);
    EXPECT_EQ(events, std::vector<std::string>{"bell"});
    EXPECT_NE(access(dir.file("yarn.png").c_str(), F_OK), 0);
}

// ---- sizes --------------------------------------------------------------------------

TEST_F(ImageExportsTest, SimulationPixelSizeTable) {
    warpRepeat = 40;
    weftRepeat = 30;
    double fixedW = 100, fixedH = 50;
    // Fields 59 and 60 hold the fixed width and height in millimetres. They now point at locals of
    // this case, hence the unbinding at its end.
    bindUnitFieldValue(59, &fixedW);
    bindUnitFieldValue(60, &fixedH);
    // The expected side in pixels: round the exact length to a whole number, divide by the pixel
    // factor of that side and resolution, add one, cut to an integer and hold it within 2 to
    // 65520.
    auto expect = [](double exact, int side, int res) {
        const double r = double(int(exact + 0.5));
        return std::clamp(int(r / simulationPixelFactor(side, res) + 1.0), 2, 65520);
    };
    struct Case {
        // The resolution is in thousandths of a dpi. A flag of 1 counts whole repeats along that
        // side, a flag of 0 single threads.
        int shown, countX, countY, res, warpFlag, weftFlag;
        double warpDensity, weftDensity;
        // Besides 0, a value of -1 asks for the side computed from the fixed size in millimetres.
        int w, h;  // 0: computed from the formula below
    } cases[] = {
        // Without a simulated view: the repeat at the view's zoom.
        {0, 1, 1, 150000, 1, 1, 300, 200, 40, 30},
        {0, 1, 1, 150000, 0, 0, 300, 200, 2, 2},
        // Simulated: threads at the resolution.
        {1, 2, 3, 254000, 1, 1, 300, 200, 0, 0},
        {1, 5, 7, 150000, 0, 0, 300, 200, 0, 0},
        // Counts 0 with the fixed size (100 x 50 mm).
        {1, 0, 0, 254000, 1, 1, 300, 200, -1, -1},
        // Never below 2 or above 65520.
        {1, 1, 1, 1000, 0, 0, 300, 200, 2, 2},
        {1, 999, 999, 2400000, 1, 1, 1, 1, 65520, 65520},
        // A density of 0 refuses the side.
        {1, 1, 1, 150000, 1, 1, 0, 200, kRefusedTextureSide, 0},
        {1, 1, 1, 150000, 1, 1, 300, 0, 0, kRefusedTextureSide},
    };
    for (const Case &c : cases) {
        simulationShown = c.shown;
        fabricProperties.warpDensity = float(c.warpDensity);
        fabricProperties.weftDensity = float(c.weftDensity);
        int w = 0, h = 0;
        computeSimulationPixelSize(c.countX, c.countY, c.res, c.res, &w, &h, c.warpFlag, c.weftFlag);
        // With the flag off, one thread takes the place of the repeat: 5 warp threads at 150 dpi
        // and 300 per 10 cm are 9.84 pixels, rounded to 10 before the factor.
        const int rx = c.warpFlag ? 40 : 1, ry = c.weftFlag ? 30 : 1;
        int ew = c.w, eh = c.h;
        // 254 brings threads per 10 cm and thousandths of a dpi together: 40 threads x 254000 x 2
        // / (300 x 254) = 266.7 pixels. The rows with a density of 0 carry their expected value
        // for that side, so this never divides by 0.
        if (ew == 0) ew = expect(double(rx) * c.res * c.countX / (c.warpDensity * 254), 0, c.res);
        if (eh == 0) eh = expect(double(ry) * c.res * c.countY / (c.weftDensity * 254), 1, c.res);
        // Thousandths of a dpi over 25400 are pixels per millimetre: 254000 gives 10, so 100 mm
        // are 1000 pixels before the factor.
        if (ew == -1) ew = expect(c.res * 100.0 / 25400, 0, c.res);
        if (eh == -1) eh = expect(c.res * 50.0 / 25400, 1, c.res);
        EXPECT_EQ(w, ew) << c.shown << " " << c.countX << " " << c.res;
        EXPECT_EQ(h, eh) << c.shown << " " << c.countY << " " << c.res;
    }
    // The bound variables end with this function, so the fields must let go of them.
    bindUnitFieldValue(59, nullptr);
    bindUnitFieldValue(60, nullptr);
}

TEST_F(ImageExportsTest, PaletteResolutionSteps) {
    std::vector<int> tried;
    // Sides of 30 pixels per dpi: above 2500 down to 83 dpi.
    int r = paletteResolution(150, [&](int res, int *w, int *h) {
        // The callback plays the size computation and notes each resolution it is asked for, so
        // the order of the attempts can be checked too.
        tried.push_back(res);
        *w = res * 30;
        *h = res;
    });
    // The start is 150 x 0.8 = 120, and each further try is nine tenths of the last in whole
    // numbers. 87 x 30 = 2610 is still above 2500; 78 x 30 = 2340 fits and ends the search.
    EXPECT_EQ(tried, (std::vector<int>{120, 108, 97, 87, 78}));
    EXPECT_EQ(r, 78);
    // Too large at every resolution: down to 10.
    tried.clear();
    r = paletteResolution(150, [&](int res, int *w, int *h) {
        tried.push_back(res);
        *w = 3000;
        *h = 3000;
    });
    // The sides never shrink here, so without the lower bound of 10 the search would have nothing
    // to stop it.
    EXPECT_EQ(r, 10);
    EXPECT_EQ(tried.back(), 10);
    EXPECT_EQ(tried[1], 108);
    // Small textures keep R x 0.8; tiny R stays at least 1.
    EXPECT_EQ(paletteResolution(150, [](int, int *w, int *h) { *w = *h = 10; }), 120);
    // 1 x 0.8 is less than one whole dpi, and a resolution of 0 would be useless to a caller.
    EXPECT_EQ(paletteResolution(1, [](int, int *w, int *h) { *w = *h = 10; }), 1);
}

// ---- names -----------------------------------------------------------------------------

TEST_F(ImageExportsTest, HtmlAndTextureNames) {
    setSetupPath(SK_PATH_HTML, (dir.path() + "/html/old.html").c_str());
    setSetupPath(SK_PATH_FABRIC, "/fabrics/shirt.qlf");
    // The folder comes from the last HTML path and the base name from the fabric; old.html itself
    // is not used. When an options file is set, its base name follows after a hyphen.
    EXPECT_EQ(buildHtmlFileName(), dir.path() + "/html/shirt.html");
    htmlOptionsPath = "/opts/summer.option";
    EXPECT_EQ(buildHtmlFileName(), dir.path() + "/html/shirt-summer.html");
    // A name of any length.
    const std::string longName(3000, 'a');
    setSetupPath(SK_PATH_HTML, "/h/x.html");
    // 3000 characters are more than a Linux file name may have, so this checks the built string
    // and nothing on disk.
    htmlOptionsPath = "/opts/" + longName + ".option";
    EXPECT_EQ(buildHtmlFileName(), "/h/shirt-" + longName + ".html");

    setSetupPath(SK_PATH_TEXTURES, (dir.path() + "/old.jpg").c_str());
    textureFormat = 1;
    // The new name is delivered through the textures path of the setup: the old folder, the
    // fabric's base name and the suffix of textureFormat. The return value 0 says that no such
    // file exists yet.
    EXPECT_EQ(buildExportFileName(0), 0);
    EXPECT_EQ(std::string(setupPath(SK_PATH_TEXTURES)), dir.path() + "/shirt.png");
    // With this switch on, the typed name replaces the fabric's base name.
    textureName = 1;
    typedName = "cloth";
    textureFormat = 2;
    EXPECT_EQ(buildExportFileName(0), 0);
    EXPECT_EQ(std::string(setupPath(SK_PATH_TEXTURES)), dir.path() + "/cloth.tif");
    qtest::writeFile(dir.file("cloth.tif"), "x");
    // For a file that exists, the argument 0 answers 1. The argument 1 answers 0, and the file is
    // gone afterwards.
    EXPECT_EQ(buildExportFileName(0), 1);
    EXPECT_EQ(buildExportFileName(1), 0);
    EXPECT_NE(access(dir.file("cloth.tif").c_str(), F_OK), 0);
}

// ---- the texture ---------------------------------------------------------------------------

TEST_F(ImageExportsTest, TextureHandsTheRenderItsSettingsAndPutsThemBack) {
    // Both are switched on beforehand, so that a value of 0 seen during the render and 1
    // afterwards proves a change and its undoing.
    setSetupInt(SK_RULER_ON, 1);
    variableDensityOn = 1;
    warpRepeat = 40;
    weftRepeat = 30;
    // The rows settle which switch wins: reducing colours gives mode 1 even with alpha on, alpha
    // alone gives 7, and JPEG stays at 3 although alpha is set.
    struct Case {
        int format, shown, alpha, reduce, name;
        const char *writer, *suffix;
        int mode;
    } cases[] = {
        {1, 1, 0, 0, 0, "PNG", "png", 3}, {1, 1, 1, 0, 0, "PNG", "png", 7}, {2, 0, 1, 0, 1, "TIFF", "tif", 7},
        {0, 1, 1, 0, 0, "JPEG", "jpg", 3}, {1, 0, 0, 1, 0, "PNG", "png", 1}, {2, 0, 1, 1, 0, "TIFF", "tif", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " shown " + std::to_string(c.shown));
        rendered.clear();
        textureFormat = c.format;
        simulationShown = c.shown;
        viewKind = 14;
        alpha = c.alpha;
        reduce = c.reduce;
        textureName = c.name;
        ASSERT_EQ(saveTexture(dir.file("tex.xyz")), 1);
        // Stops the case before rendered[0] is read from an empty vector.
        ASSERT_EQ(rendered.size(), 1u);
        const Rendered &r = rendered[0];
        EXPECT_EQ(r.path, dir.file(std::string("tex.") + c.suffix));
        EXPECT_EQ(std::string(setupPath(SK_PATH_TEXTURES)), r.path);
        EXPECT_EQ(r.writer, c.writer);
        EXPECT_EQ(r.mode, c.mode);
        int w = 0, h = 0;
        // With the name switch on, the height is that of a single weft thread and not of the
        // repeat, and variable density is off during the render, as checked below.
        computeSimulationPixelSize(1, 1, 150000, 150000, &w, &h, 1, c.name ? 0 : 1);
        EXPECT_EQ(r.width, w);
        EXPECT_EQ(r.height, h);
        EXPECT_EQ(r.dpiX, 150000);
        EXPECT_EQ(r.dpiY, 150000);
        EXPECT_EQ(r.kind, 3);
        EXPECT_EQ(r.rulerDuring, 0);
        EXPECT_EQ(r.variableDuring, c.name ? 0 : 1);
        EXPECT_EQ(setupInt(SK_RULER_ON), 1);
        EXPECT_EQ(variableDensityOn, 1);
        EXPECT_TRUE(later.empty());
    }
    // SetUp does not reset this global, so the case does.
    variableDensityOn = 0;
}

TEST_F(ImageExportsTest, TextureRefusals) {
    // JPEG without a simulated view: 221; a density of 0: 688 or 689.
    textureFormat = 0;
    simulationShown = 0;
    EXPECT_EQ(saveTexture(dir.file("t")), 0);
    simulationShown = 1;
    fabricProperties.warpDensity = 0;
    EXPECT_EQ(saveTexture(dir.file("t")), 0);
    fabricProperties.warpDensity = 300;
    fabricProperties.weftDensity = 0;
    EXPECT_EQ(saveTexture(dir.file("t")), 0);
    // Each refusal names the file.
    const std::string named = "\n" + dir.file("t.jpg");
    EXPECT_EQ(events, (std::vector<std::string>{std::string("error ") + message(221) + named,
                                                std::string("error ") + message(688) + named,
                                                std::string("error ") + message(689) + named}));
    EXPECT_TRUE(rendered.empty());
    // Larger than a JPEG holds (65500 a side): said with the size, before
    // any render.
    events.clear();
    fabricProperties.weftDensity = 200;
    // 2400 dpi with countAlong 0 makes the height come from the fixed millimetres, so small
    // changes of one number move the side across the limits.
    textureExport.resolution = 2400;
    textureExport.countAlong = 0;
    double *heightMm = unitFieldValue(60);
    ASSERT_NE(heightMm, nullptr);
    // The field lives beyond this case, so its value is kept and put back before the last checks.
    const double keptHeight = *heightMm;
    *heightMm = 691.1;  // past 65500 pixels at 2400 dpi, not past 65520
    EXPECT_EQ(saveTexture(dir.file("t")), 0);
    ASSERT_EQ(events.size(), 1u);
    // rfind with position 0 tests for a prefix: the message has to stand at the very start.
    EXPECT_EQ(events[0].rfind(std::string("error ") + message(kMessageJpegTooLarge) + ": ", 0), 0u) << events[0];
    // 691.1 mm at 2400 dpi are about 65301 pixels by length alone, and 65508 after the pixel size
    // adjustment: between the JPEG limit of 65500 and the general one of 65520.
    EXPECT_NE(events[0].find(" x 65508" + named), std::string::npos) << events[0];
    // Larger than any file holds (65520 a side), in each format: said with
    // the size asked for, and with the densities where a side is counted
    // in repeats; nothing is written cut to 65520.
    *heightMm = 1000;
    for (int format : {0, 1}) {
        textureFormat = format;
        events.clear();
        EXPECT_EQ(saveTexture(dir.file("t")), 0);
        ASSERT_EQ(events.size(), 1u);
        // The message must give the height asked for, 94787, and not the clamped 65520.
        EXPECT_EQ(events[0], std::string("error ") + message(kMessageTextureTooLarge) + ": 64 x 94787\n" +
                                 dir.file(format ? "t.png" : "t.jpg"))
            << events[0];
    }
    // At the bound: 65520 pixels are written, 65521 refused.
    textureFormat = 1;
    // A hundredth of a millimetre is about 0.94 pixel at 2400 dpi, so the two heights land on
    // either side of the limit. The empty text marks the one to be written. PNG is used because
    // JPEG would already refuse above 65500.
    for (const auto &[mm, refused] : {std::pair{691.23, ""}, std::pair{691.24, ": 64 x 65521"}}) {
        *heightMm = mm;
        events.clear();
        rendered.clear();
        saveTexture(dir.file("t"));
        if (*refused)
            EXPECT_EQ(events, std::vector<std::string>{std::string("error ") + message(kMessageTextureTooLarge) +
                                                       refused + "\n" + dir.file("t.png")})
                << mm;
        else
            EXPECT_TRUE(events.empty()) << mm << " " << (events.empty() ? "" : events[0]);
        // A refusal must come before the render is called, not after it.
        EXPECT_EQ(rendered.size(), *refused ? 0u : 1u) << mm;
    }
    rendered.clear();
    textureFormat = 0;
    textureExport.countAlong = 1;
    // Large repeats and very low densities: 4000 threads at 5.8 per 10 cm at 150 dpi are about
    // 407277 pixels, 414253 after the adjustment. As both sides are counted in repeats, the
    // message also names the densities.
    warpRepeat = 4000;
    weftRepeat = 3000;
    fabricProperties.warpDensity = 5.8f;
    fabricProperties.weftDensity = 4.3f;
    textureExport.resolution = 150;
    events.clear();
    EXPECT_EQ(saveTexture(dir.file("t")), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::string("error ") + message(kMessageTextureTooLarge) + ": 414253 x 419430\n" +
                             message(kMessageTextureDensities) + ": 5.8 x 4.3" + named)
        << events[0];
    // The size line shows the same unclamped numbers as the refusal, with the message on a line of
    // its own.
    const std::string line = exportSizeLabelText(0, 0, 0);
    EXPECT_NE(line.find(", 414253x419430 "), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("\n") + message(kMessageTextureTooLarge)), std::string::npos) << line;
    warpRepeat = weftRepeat = 0;
    fabricProperties.warpDensity = 300;
    fabricProperties.weftDensity = 200;
    // Covers the repeat-counted refusal and the size line: neither reached the render.
    EXPECT_TRUE(rendered.empty());
    // A window that switches the view to the simulation: the JPEG of a
    // weave view is the simulated fabric, not a refusal.
    *heightMm = keptHeight;
    textureExport.resolution = 150;
    textureExport.countAlong = 1;
    events.clear();
    simulationShown = 0;
    // Called by the export before it decides about the view, so simulationShown is already 1 when
    // the JPEG condition is tested.
    imageExportLinks.showSimulation = [] { simulationShown = 1; };
    EXPECT_EQ(saveTexture(dir.file("t")), 1);
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0].mode, 3);
    // Taken out again so that the remaining save keeps the view as set here.
    imageExportLinks.showSimulation = nullptr;
    rendered.clear();
    // The print path refuses (a job runs): the bell, the ruler back.
    fabricProperties.weftDensity = 200;
    events.clear();
    setSetupInt(SK_RULER_ON, 1);
    // The render now answers 0, and saveTexture has to turn that into its own 0 and the bell, and
    // still restore the ruler.
    renderAnswer = 0;
    EXPECT_EQ(saveTexture(dir.file("t")), 0);
    EXPECT_EQ(events, std::vector<std::string>{"bell"});
    EXPECT_EQ(setupInt(SK_RULER_ON), 1);
}

TEST_F(ImageExportsTest, PrintMatchedCopyRetriesWhileAJobRunsAndIsHidden) {
    simulationShown = 1;
    textureFormat = 1;
    setSetupInt(SK_TEXTURE_COLOR_MATCHING, 1);
    // printSettings keeps the pointer, so the text has static storage; the pointer is cleared at
    // the end of the case.
    static const char profile[] = "paper";
    printSettings.printerProfileName = profile;
    ASSERT_EQ(saveTexture(dir.file("shirt")), 1);
    // saveTexture does not write the print matched copy itself but schedules it, here after 250 ms
    // with the argument 1.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].ms, 250);
    EXPECT_EQ(later[0].arg, 1);
    // A job runs: every 500 ms again, 50 times, then nothing.
    printSettings.jobRunning = 1;
    rendered.clear();
    // Copied before the list is cleared, as clearing destroys the entry and the call may add the
    // next one.
    Later next = later[0];
    later.clear();
    next.fn(next.arg);
    // The bound of 60 lies above the 50 retries expected, so a retry that never gives up fails the
    // check below and does not hang the test.
    for (int i = 0; i < 60 && !later.empty(); ++i) {
        EXPECT_EQ(later.back().ms, 500);
        // Retries pass 0 and the first call passes 1, so a retry can be told from a fresh request.
        EXPECT_EQ(later.back().arg, 0);
        next = later.back();
        later.clear();
        next.fn(next.arg);
    }
    EXPECT_EQ(printMatchedRetries, 50);
    EXPECT_TRUE(rendered.empty());
    // The job has ended: the hidden copy with the profile.
    printSettings.jobRunning = 0;
    printSettings.printResolutionX = 300000;
    printSettings.printResolutionY = 360000;
    writePrintMatchedTexture(1);
    ASSERT_EQ(rendered.size(), 1u);
    // The leading dot hides the file. The name adds the profile and both print resolutions in
    // whole dpi: 300000 and 360000 thousandths become 300 and 360.
    EXPECT_EQ(rendered[0].path, dir.path() + "/.shirt.png.paper.300.360");
    EXPECT_EQ(rendered[0].profile, "paper");
    EXPECT_EQ(printMatchedRetries, 0);
    printSettings.printerProfileName = nullptr;
}

// ---- the size line and the path overview ------------------------------------------------

TEST_F(ImageExportsTest, SizeLineCountsTheBytesOfTheFormat) {
    ASSERT_TRUE(readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"));
    warpRepeat = 40;
    weftRepeat = 30;
    simulationShown = 1;
    // The arguments are format, alpha and reduce. JPEG keeps 3 bytes whatever the other two say,
    // reduced colours take 1 byte, alpha takes 4 and plain colour 3.
    EXPECT_EQ(textureBytesPerPixel(0, 1, 1), 3);
    EXPECT_EQ(textureBytesPerPixel(1, 1, 0), 4);
    EXPECT_EQ(textureBytesPerPixel(2, 0, 1), 1);
    EXPECT_EQ(textureBytesPerPixel(1, 0, 0), 3);
    int w = 0, h = 0;
    computeSimulationPixelSize(1, 1, 150000, 150000, &w, &h, 1, 1);
    auto megabytes = [&](int B) {
        char t[64];
        // The size shown is that of the uncompressed pixels, with 1048576 bytes to the megabyte.
        std::snprintf(t, sizeof t, "-> %.3f MB", double(w) * h * B / 1048576.0);
        return std::string(t);
    };
    const std::string jpeg = exportSizeLabelText(0, 1, 0);
    EXPECT_NE(jpeg.find(megabytes(3)), std::string::npos) << jpeg;
    EXPECT_NE(jpeg.find(std::to_string(w) + "x" + std::to_string(h)), std::string::npos) << jpeg;
    EXPECT_EQ(jpeg.rfind(std::string(message(135)) + "       ", 0), 0u) << jpeg;
    EXPECT_EQ(jpeg.find("MB MB"), std::string::npos) << jpeg;
    EXPECT_NE(exportSizeLabelText(1, 1, 0).find(megabytes(4)), std::string::npos);
    EXPECT_NE(exportSizeLabelText(1, 0, 1).find(megabytes(1)), std::string::npos);
    // 40 ends at 300 per 10 cm: 13.3 mm; in tenths 1.3.
    setSetupInt(SK_METRIC_SYSTEM, 1);
    computeFieldUnitFlags();
    EXPECT_NE(exportSizeLabelText(1, 0, 0).find("13.3x15.0"), std::string::npos) << exportSizeLabelText(1, 0, 0);
    // Tenths divide the millimetres by ten: 13.3 becomes 1.3 and the 30 weft threads at 200 per 10
    // cm, 15.0, become 1.5.
    textureExport.sizeInTenths = 1;
    EXPECT_NE(exportSizeLabelText(1, 0, 0).find("1.3x1.5"), std::string::npos) << exportSizeLabelText(1, 0, 0);
}

TEST_F(ImageExportsTest, PathOverviewMarksMissingFolders) {
    ASSERT_TRUE(readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"));
    mkdir(dir.file("weaves").c_str(), 0755);
    // plain.qlw itself is never written. The overview looks at the folder, which exists, so the
    // line carries no mark; the folder named gone is not created and must be marked.
    setSetupPath(SK_PATH_WEAVES, dir.file("weaves/plain.qlw").c_str());
    setSetupPath(SK_PATH_IMAGES, dir.file("gone/design.png").c_str());
    // This path is a folder and not a file in one, and the overview must show it whole, not its
    // parent.
    setSetupPath(SK_PATH_FABRIC, dir.path().c_str());
    const std::string text = pathOverviewText();
    EXPECT_NE(text.find(std::string(message(6)) + ": " + dir.file("weaves") + "\n"), std::string::npos) << text;
    // The denting folder under its own name, not the warp side's.
    setSetupPath(SK_PATH_DENTING, dir.file("weaves/reed.den").c_str());
    EXPECT_NE(pathOverviewText().find("\nDenting: " + dir.file("weaves") + "\n"), std::string::npos) << pathOverviewText();
    EXPECT_NE(text.find(std::string(message(318)) + ": " + dir.file("gone") + " ... " + message(760) + "!!!"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind(std::string(message(152)) + ": " + dir.path() + "\n", 0), 0u) << text;
    EXPECT_NE(text.back(), '\n');
    // Starts at one because the text does not end in a newline, as checked just before.
    int lines = 1;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 20);
    // Folders of any length.
    const std::string deep = dir.path() + "/" + std::string(400, 'd');
    for (SetupKey k : {SK_PATH_DRAPE, SK_PATH_MODELS, SK_PATH_TEXTURES, SK_PATH_EXPORT_IMAGE, SK_PATH_HTML, SK_PATH_XML})
        setSetupPath(k, (deep + "/x").c_str());
    // Six folders of more than 400 characters each have to fit, so a total below 2400 would mean
    // that paths were cut.
    EXPECT_GT(pathOverviewText().size(), 6u * 400u);
}

}  // namespace

// ---- qfabric --save 20, 17 and 29 -----------------------------------------------------------

namespace {

// The whole of qfabric's standard output and error, and its status.
int qfabric(const std::vector<std::string> &args, std::string *out) {
    // The shell is there to join standard error to standard output. The program arrives as $0 and
    // the arguments as $@, both quoted, so blanks in paths need no escaping.
    std::vector<std::string> argv{"sh", "-c", "\"$0\" \"$@\" 2>&1", QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::run(argv, out);
}

}  // namespace

TEST(ImageExportsTool, DesignImagesReadBackEqualWithTheirResolution) {
    if (!qtest::haveTool("compare")) GTEST_SKIP() << "ImageMagick is not installed";
    qtest::TempDir dir;
    // An indexed design and an RGB one, both at 120 x 90 dpi.
    const std::string indexed = dir.file("indexed.png"), rgb = dir.file("rgb.png");
    // plasma draws a different picture on each run, which does no harm: the saved file is compared
    // with this very design and not with fixed values. PNG8 forces an indexed file.
    ASSERT_EQ(qtest::run({"convert", "-size", "30x20", "plasma:", "-colors", "12", "-units", "PixelsPerInch", "-density",
                          "120x90", "PNG8:" + indexed}),
              0);
    ASSERT_EQ(qtest::run({"convert", "-size", "30x20", "gradient:red-blue", "-units", "PixelsPerInch", "-density",
                          "120x90", "PNG24:" + rgb}),
              0);
    // The RGB design has no GIF row, as GIF holds palette images only.
    struct Case {
        std::string design;
        int format;
        const char *suffix;
    } cases[] = {{indexed, 0, "png"}, {indexed, 1, "gif"}, {indexed, 2, "tif"}, {indexed, 3, "bmp"},
                 {rgb, 0, "png"},     {rgb, 2, "tif"},     {rgb, 3, "bmp"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.design + " " + c.suffix);
        const std::string out = dir.file(std::string("saved.") + c.suffix);
        // Both designs are saved under the same names, so a leftover from the first could
        // otherwise pass for the output of the second.
        unlink(out.c_str());
        std::string text;
        ASSERT_EQ(qfabric({"design", c.design, "--save", "20:" + std::to_string(c.format), out}, &text), 0) << text;
        std::string ae;
        // The AE metric counts the pixels that differ. compare prints it on standard error, hence
        // the redirection, and exits with 0 when the images are equal.
        EXPECT_EQ(qtest::run({"sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", c.design, out}, &ae), 0) << ae;
        EXPECT_EQ(ae, "0");
        if (c.format == 1) continue;  // GIF holds no resolution
        // As identify reads the design (PNG keeps pixels per metre: 119.99).
        auto dpi = [](const std::string &file, double *x, double *y) {
            std::string res;
            qtest::run({"identify", "-format", "%[fx:resolution.x] %[fx:resolution.y] %U", file}, &res);
            char units[64] = {};
            if (std::sscanf(res.c_str(), "%lf %lf %63s", x, y, units) != 3) return false;
            if (std::strcmp(units, "PixelsPerCentimeter") == 0) *x *= 2.54, *y *= 2.54;
            return true;
        };
        double dx = 0, dy = 0, x = 0, y = 0;
        ASSERT_TRUE(dpi(c.design, &dx, &dy));
        ASSERT_TRUE(dpi(out, &x, &y));
        EXPECT_NEAR(dx, 120, 0.02);
        // BMP rounds to whole pixels per metre.
        EXPECT_NEAR(x, dx, c.format == 3 ? 0.03 : 0.001);
        EXPECT_NEAR(y, dy, c.format == 3 ? 0.03 : 0.001);
    }
    if (qtest::haveTool("pngcheck")) {
        // saved.png is the one from the last PNG row, the RGB design.
        EXPECT_EQ(qtest::run({"pngcheck", "-q", dir.file("saved.png")}), 0);
    }
    if (qtest::haveTool("tiffinfo")) {
        EXPECT_EQ(qtest::run({"tiffinfo", dir.file("saved.tif")}), 0);
    }
}

TEST(ImageExportsTool, TextureOfAFabricHasTheComputedSize) {
    if (!qtest::haveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    qtest::TempDir dir;
    // A 4 x 4 twill as a weave file, made into a fabric file by qfabric.
    const std::string weave = dir.file("twill.qlw"), fabric = dir.file("twill.qlf");
    // One byte a row with the four columns in its high bits: 1100, 0110, 0011, 1001, the pair of
    // set bits moving one column on each row.
    const char rows[4] = {char(0xc0), char(0x60), char(0x30), char(0x90)};
    // The length is given because the array has no terminating zero.
    qtest::writeFile(weave, "#BINDING\n#DIM=4 4\n#BFNAME=twill\n#BATMAP=\n" + std::string(rows, 4) + "#END\n");
    std::string text;
    ASSERT_EQ(qfabric({"weave", weave, "--save", "0", fabric}, &text), 0) << text;
    const std::string out = dir.file("texture.png");
    ASSERT_EQ(qfabric({"fabric", fabric, "--save", "29:1", out}, &text), 0) << text;
    int w = 0, h = 0;
    // The tool reports the size as the word texture and two numbers. The search takes the last
    // match, and the trailing blank keeps it from stopping at texture.png.
    const size_t at = text.rfind("texture ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "texture %d %d", &w, &h), 2);
    EXPECT_GE(w, 2);
    EXPECT_GE(h, 2);
    std::string size;
    qtest::run({"identify", "-format", "%w %h", out}, &size);
    EXPECT_EQ(size, std::to_string(w) + " " + std::to_string(h));
    if (qtest::haveTool("pngcheck")) {
        EXPECT_EQ(qtest::run({"pngcheck", "-q", out}), 0);
    }
    // A texture format out of range writes nothing.
    EXPECT_NE(qfabric({"fabric", fabric, "--save", "29:7", dir.file("bad.png")}, &text), 0);
    // A refused format must not leave an empty or partial file either.
    EXPECT_NE(access(dir.file("bad.png").c_str(), F_OK), 0);
}

// On a full disk an image export fails in words and keeps the file that was
// there: qfabric may write no byte to a file (the shell's file size
// limit, its signal ignored as a full disk answers with a failed write).
TEST(ImageExportsTool, ExportsOnAFullDiskFailInWordsAndKeepTheOldFile) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    qtest::TempDir dir;
    const std::string weave = dir.file("twill.qlw"), fabric = dir.file("twill.qlf"), design = dir.file("design.png");
    const char rows[4] = {char(0xc0), char(0x60), char(0x30), char(0x90)};
    qtest::writeFile(weave, "#BINDING\n#DIM=4 4\n#BFNAME=twill\n#BATMAP=\n" + std::string(rows, 4) + "#END\n");
    std::string text;
    ASSERT_EQ(qfabric({"weave", weave, "--save", "0", fabric}, &text), 0) << text;
    ASSERT_EQ(qtest::run({"convert", "-size", "120x90", "plasma:", "PNG24:" + design}), 0);
    struct Case {
        std::vector<std::string> args;
        const char *target;
    } cases[] = {{{"fabric", fabric, "--save", "29:0"}, "t.jpg"},
                 {{"fabric", fabric, "--save", "29:1"}, "t.png"},
                 {{"design", design, "--save", "20:0"}, "d.png"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        const std::string target = dir.file(c.target);
        // Plays an earlier export whose content must survive the failed one.
        qtest::writeFile(target, "old");
        // An ignored signal stays ignored across exec, so a write beyond the limit returns an
        // error to qfabric and does not kill it. The && keeps qfabric from running if the limit
        // could not be set.
        std::vector<std::string> argv{"sh", "-c", "trap '' XFSZ; ulimit -f 0 && exec \"$0\" \"$@\" 2>&1", QFABRIC_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The target comes last, as the file name that follows the --save value.
        argv.push_back(target);
        std::string out;
        EXPECT_EQ(qtest::run(argv, &out), 1) << out;
        EXPECT_NE(out.find("qfabric: " + target + " not written: "), std::string::npos) << out;
        EXPECT_NE(out.find("not written: The file cannot be written\n"), std::string::npos) << out;
        // The size report belongs to a written texture, so it must not appear for a failed one.
        EXPECT_EQ(out.find("texture "), std::string::npos) << out;
        EXPECT_EQ(qtest::readText(target), "old");
    }
}
