/*
 * Checks the engine's record sizes, its process-wide state and its picture reading. The state
 * tests call an initialiser or setter and then read the result back through the matching getter.
 * That state belongs to the engine and not to a fixture, so a value set by one test is still there
 * for the next, and a test that depends on a value sets it first. The picture test keeps to one
 * order: ask for the information, take the rows in bands from the top, end the load.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "drape_engine/qdrape.h"
#include "qbase/tempdir.h"
#include "qtest.h"

#include <algorithm>
#include <string>
#include <vector>

TEST(DrapeRecords, LayoutAndLimits)
{
    // Pins how many bytes lie before the curve: a field added or removed in front of it moves the
    // curve and fails here.
    EXPECT_EQ(52u, offsetof(RegionMap, shadeCurve));
    EXPECT_EQ(kRegionPointSlots, kMaxRegionPoints + 1);  // room for the closing copy
    DrapeRegion region{};
    EXPECT_EQ(2u * kRegionPointSlots, sizeof region.points / sizeof region.points[0]);
    EXPECT_EQ(kMaxFloodParts, (int)(sizeof region.floodParts / sizeof region.floodParts[0]));
    EXPECT_EQ(kMapsPerRegion, (int)(sizeof region.maps / sizeof region.maps[0]));
    GridVector v{};
    EXPECT_EQ(2 * kMaxVectorPoints, (int)(sizeof v.points / sizeof v.points[0]));
    EXPECT_EQ(500, kMaxRegions);
    EXPECT_EQ(200, kMaxTextures);
    EXPECT_EQ(6, kLabelCount);
}

TEST(DrapeRecords, PixelOnAddressesBitsMostSignificantFirst)
{
    // Row 0 has the top bit of its first byte set (x = 0) and the lowest bit of its second (x =
    // 15). Row 1 has 0x40 in its second byte, which is x = 8 + 1 = 9.
    unsigned char bits[2 * 2] = {0x80, 0x01, 0x00, 0x40};  // 10 x 2 pixels, 2 bytes a row
    DrapeBitmap b{bits, 2, 10, 2};
    EXPECT_TRUE(pixelOn(&b, 0, 0));
    EXPECT_FALSE(pixelOn(&b, 1, 0));
    EXPECT_FALSE(pixelOn(&b, 15, 0));  // set, but outside the width
    EXPECT_TRUE(pixelOn(&b, 9, 1));
    EXPECT_FALSE(pixelOn(&b, -1, 0));
    EXPECT_FALSE(pixelOn(&b, 0, 2));
    EXPECT_FALSE(pixelOn(nullptr, 0, 0));
}

TEST(DrapeState, DisplayColourDefaults)
{
    libInitColors();
    struct Case {
        int *(*get)();
        int r, g, b;
    } cases[] = {
        {getRegionCol, 255, 0, 0},        {getGridCol, 0, 255, 0},
        {getHVectorCol, 255, 128, 0},     {getVVectorCol, 255, 255, 0},
        {getSelectedCol, 0, 0, 255},      {getLabelTextCol, 255, 255, 255},
        {getLabelBackgroundCol, 0, 0, 0}, {getTransparentBackgroundCol, 222, 111, 33},
    };
    for (const Case &c : cases) {
        int *rgb = c.get();
        EXPECT_EQ(c.r, rgb[0]);
        EXPECT_EQ(c.g, rgb[1]);
        EXPECT_EQ(c.b, rgb[2]);
    }
    getRegionCol()[1] = 7;  // held by the engine
    EXPECT_EQ(7, getRegionCol()[1]);
}

TEST(DrapeState, NumericLocaleIsCOnlyWhileSwitched)
{
    // Null when the machine lacks this locale; the restore is then not checked, but the switch to
    // C still is.
    const char *german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    setLocaleC(1);
    EXPECT_STREQ("C", std::setlocale(LC_NUMERIC, nullptr));
    // With a decimal comma in force strtod would stop at the dot and return 2.
    EXPECT_EQ(2.5, std::strtod("2.5", nullptr));
    setLocaleC(0);
    if (german) {
        EXPECT_STREQ("de_DE.UTF-8", std::setlocale(LC_NUMERIC, nullptr));
    }
    setLocaleC(0);  // a second restore changes nothing
    std::setlocale(LC_NUMERIC, "C");
}

TEST(DrapeState, StartStateAndAccessors)
{
    setImageDivisor(3);
    EXPECT_EQ(3, getImageDivisor());
    initRegionDataNoGUI();
    EXPECT_EQ(0, getPLastRegion());
    EXPECT_EQ(-1, getRegionSelected());
    EXPECT_FALSE(getDrawingRegion());
    setCurMap(30);  // out of range: kept
    EXPECT_EQ(0, getCurMap());
    texturesInitNoGUI();
    EXPECT_EQ(-1, getLastTexturePos());
    initShowImageData();
    EXPECT_EQ(nullptr, getShowImageData());
    const char *texts[kLoadInterfaceTexts] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    initLoadInterface(texts);
    EXPECT_STREQ("j", getLoadInterfaceText(9));
    EXPECT_STREQ("", getLoadInterfaceText(10));
    adlibInitLoader();
    EXPECT_GT(getLoaderCount(), 1);
    setFileTexturesDefault("../data/img/textures/tex");
    EXPECT_EQ("../data/img/textures/tex", getFileTexturesDefault());
    getFileModels() = std::string(5000, 'm');  // folder texts have no length limit
    EXPECT_EQ(5000u, getFileModels().size());
}

TEST(DrapeState, PathUtilities)
{
    struct Case {
        const char *path, *base, *dir;
    } cases[] = {
        {"/a/b/c.png", "c.png", "/a/b"}, {"c.png", "c.png", "."}, {"/c", "c", "/"}, {"a/", "", "a"},
    };
    // A path ending in a slash has an empty base name here, whereas the POSIX basename of "a/" is
    // "a".
    for (const Case &c : cases) {
        EXPECT_EQ(std::string(c.base), baseName(c.path)) << c.path;
        EXPECT_EQ(std::string(c.dir), dirName(c.path)) << c.path;
    }
    // The address is passed so that the pointer itself can be cleared; the second call then gets
    // null.
    void *p = std::malloc(10);
    freePtr(&p);
    EXPECT_EQ(nullptr, p);
    freePtr(&p);  // twice is harmless
    ColorEntry *colours = allocClearColors(256);
    ASSERT_NE(nullptr, colours);
    EXPECT_EQ(nullptr, colours[255].name);
    EXPECT_EQ(0u, colours[255].pixel);
    std::free(colours);
}

TEST(DrapeState, DeleteTempFilesRemovesThePrivateFolder)
{
    std::string dir = qbase::privateTempDir();
    ASSERT_FALSE(dir.empty());
    std::string file = qbase::makeTempFile("drape");
    ASSERT_FALSE(file.empty());
    deleteTempFiles();
    struct stat st;
    EXPECT_NE(0, stat(dir.c_str(), &st));
}

// Pictures through libQload: the information, then the rows band by band in
// the engine's layouts (four-byte pixels alpha first).
TEST(DrapeImages, InformationAndBandsOfPngSuitePictures)
{
    const struct {
        const char *file;
        int type;
        int bytesPerPixel8;  // bytes per pixel times 8 (bilevel: 1)
    } cases[] = {{"basn2c08.png", 2, 24}, {"basn3p08.png", 1, 8}, {"basn6a08.png", 7, 32}, {"basn0g01.png", 0, 1}};
    for (const auto &c : cases) {
        std::string path = qtest::testdataDir() + "/pngsuite/png/" + c.file;
        DrapeImageInfo info;
        const char *text = getImageInfo(path.c_str(), &info);
        ASSERT_NE(text, nullptr);
        EXPECT_STRNE("", text) << c.file;
        EXPECT_EQ(32, info.width) << c.file;
        EXPECT_EQ(32, info.height) << c.file;
        EXPECT_EQ(c.type, info.type) << c.file;
        // The table holds bits per pixel, so bilevel rows fit the same formula: for 32 pixels the
        // stride is (32 * 24 + 7) / 8 = 96 for RGB and (32 * 1 + 7) / 8 = 4 for bilevel.
        int stride = (info.width * c.bytesPerPixel8 + 7) / 8;
        std::vector<unsigned char> rows(static_cast<size_t>(stride) * info.height);
        // The 32 rows go in bands of 10, 10, 10 and 2. loadImage is given no row number, so the
        // bands have to be asked for from the top down.
        for (int y = 0; y < info.height; y += 10)
            ASSERT_EQ(0, loadImage(rows.data() + static_cast<size_t>(y) * stride, std::min(10, info.height - y), stride))
                << c.file;
        if (c.type == 7) {
            // basn6a08: alpha runs along x in the first row... the first byte is alpha.
            EXPECT_EQ(0, rows[0]) << "alpha of the first pixel";
        }
        endImageLoad();
    }
    DrapeImageInfo none;
    EXPECT_STREQ("", getImageInfo("/nonexistent/picture.png", &none));
    EXPECT_EQ(0, none.width);
    // No picture is open after the failed call above, so a request for rows has to report an
    // error.
    EXPECT_NE(0, loadImage(nullptr, 1, 1));
}
