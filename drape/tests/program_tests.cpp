// mantel's X-side pieces that need no display: the icon reader's row
// conversion, screen pixels of RGB colours and the table of Wc names.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <sys/stat.h>
#include <string>

#include "drape/mantel.h"
#include "drape/wc_names.h"
#include "iconio/qiconio.h"
#include "qload.h"

TEST(WindowIcon, RowsBecomeScreenPixels)
{
    unsigned char palette[768] = {};
    palette[3 * 5] = 255, palette[3 * 5 + 1] = 128, palette[3 * 5 + 2] = 8;
    const unsigned char bilevel[] = {0xA0};            // set, clear, set, clear
    const unsigned char indexed[] = {5, 0};
    const unsigned char rgb[] = {255, 128, 8, 0, 0, 0};
    const unsigned char argb[] = {77, 255, 128, 8};   // the first byte dropped
    const struct {
        const unsigned char *row;
        int type, width, depth;
        unsigned long want0, want1;
    } cases[] = {
        {bilevel, 0, 4, 24, 0x000000, 0xFFFFFF}, {bilevel, 0, 4, 16, 0x0000, 0xFFFF},
        {indexed, 1, 2, 24, 0xFF8008, 0},        {indexed, 1, 2, 16, 0xFC01, 0},
        {rgb, 2, 2, 32, 0xFF8008, 0},            {rgb, 2, 2, 16, 0xFC01, 0},
        {argb, 7, 1, 24, 0xFF8008, 0},
    };
    for (const auto &c : cases) {
        unsigned long out[4] = {};
        ASSERT_TRUE(iconRowPixels(c.row, c.type, palette, c.width, c.depth, out)) << c.type;
        EXPECT_EQ(c.want0, out[0]) << "type " << c.type << " depth " << c.depth;
        if (c.width > 1) {
            EXPECT_EQ(c.want1, out[1]) << "type " << c.type << " depth " << c.depth;
        }
    }
    unsigned long out[2];
    EXPECT_FALSE(iconRowPixels(rgb, 2, palette, 2, 8, out));   // no such screen format
    EXPECT_FALSE(iconRowPixels(rgb, 3, palette, 2, 24, out));  // no such pixel type
}

TEST(ScreenPixels, OfRgbColoursAndPalettes)
{
    DrapeColour red{255, 0, 0, 0};
    drapeDisplay.depth = 16;
    EXPECT_EQ(0xF800ul, pixelFromRgb(&red));  // the default region colour
    EXPECT_EQ(0xF800ul, red.pixel);
    drapeDisplay.depth = 24;
    DrapeColour orange{255, 128, 0, 0};
    EXPECT_EQ(0xFF8000ul, pixelFromRgb(&orange));
    drapeDisplay.depth = 8;
    EXPECT_EQ(0ul, pixelFromRgb(&orange));

    ColorEntry palette[256] = {};
    palette[7].screenR = 222, palette[7].screenG = 111, palette[7].screenB = 33;
    drapeDisplay.depth = 16;
    palettePixels(palette);
    EXPECT_EQ((222u / 8) * 2048 + (111u / 4) * 32 + 33u / 8, palette[7].pixel);
    EXPECT_EQ(0u, palette[0].pixel);
    drapeDisplay.depth = 0;
}

TEST(WcNames, NinetyFourCallbacksAndThreeConstructorsInRegistrationOrder)
{
    ASSERT_EQ(94, kDrapeWcCallbackCount);
    ASSERT_EQ(3, kDrapeWcConstructorCount);
    std::set<std::string> seen;
    for (int i = 0; i < kDrapeWcCallbackCount; i++) {
        EXPECT_NE(nullptr, kDrapeWcCallbacks[i].proc) << kDrapeWcCallbacks[i].name;
        EXPECT_TRUE(seen.insert(kDrapeWcCallbacks[i].name).second) << kDrapeWcCallbacks[i].name;
    }
    // The first and last of each group of the registration order.
    const struct {
        int index;
        const char *name;
    } known[] = {{0, "deleteWindowCB"}, {1, "getWidgetIDCB"},     {2, "transpIconCB"},     {14, "setTextLengthCB"},
                 {15, "loadCB"},        {25, "setFSBtitleCB"},    {26, "printToPrinterCB"}, {35, "setPrintToFileCB"},
                 {36, "loadRecentCB"},  {38, "setupDropDownPositionCB"}, {44, "exposeImageCB"},
                 {53, "refreshDataCB"}, {54, "exposeGammaCB"},    {56, "oddCB"},           {57, "initRegionCB"},
                 {64, "initFloodFillCB"}, {67, "textureMapCB"},   {75, "setGridCB"},       {87, "setAspectOn"},
                 {88, "exposeTextureCB"}, {92, "doUnRedoCB"},     {93, "showInfoDlgCB"}};
    for (const auto &k : known) EXPECT_STREQ(k.name, kDrapeWcCallbacks[k.index].name) << k.index;
    EXPECT_STREQ("XmCreateDropDown", kDrapeWcConstructors[0].name);
    EXPECT_STREQ("XmLCreateGrid", kDrapeWcConstructors[1].name);
    EXPECT_STREQ("XmCreateCustomColorSelectionDialog", kDrapeWcConstructors[2].name);
}

#include "drape/configuration.h"

#include <cstdlib>
#include <ctime>

TEST(RecentFiles, EntryTextsFollowTheSettings)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const time_t fixed = 1781262000;  // 12.Jun.2026 11:00 UTC
    DrapeSettings &s = drapeSettings();
    const struct {
        int withPath, detail, date;
        const char *text;
    } cases[] = {
        {1, 1, 1, "/p/summer.drape 12.Jun.2026 11:00"},
        {0, 1, 1, "summer.drape 12.Jun.2026 11:00"},
        {1, 0, 1, "/p/summer.drape\n12.Jun.2026 11:00"},
        {1, 1, 0, "/p/summer.drape"},
        {0, 0, 0, "summer.drape"},
    };
    for (const auto &c : cases) {
        s.recentDisplay[1] = c.withPath;
        s.recentDisplay[3] = c.detail;
        s.recentDisplay[4] = c.date;
        EXPECT_EQ(drapeRecentFileText("/p/summer.drape", 2, fixed), c.text);
    }
    // With the image's record: its loader, size and an indexed model's or
    // project's colour count (0 counts as 255) on a second line.
    BrowseImageRecord info{};
    info.format = 39;
    info.width = 640, info.height = 480;
    const std::string loader = returnLoaderString(39);
    const std::string colours = drapeMessage(71);
    s.recentDisplay[1] = 0;
    const struct {
        int type, colourType, count, detail, date;
        std::string text;
    } withInfo[] = {
        {2, 2, 0, 1, 1, "summer.drape\n" + loader + " (640x480) 12.Jun.2026 11:00"},
        {2, 1, 16, 1, 0, "summer.drape\n" + loader + " (640x480 16 " + colours + ")"},
        {0, 1, 0, 1, 0, "summer.drape\n" + loader + " (640x480 255 " + colours + ")"},
        {1, 1, 16, 1, 0, "summer.drape\n (640x480)"},  // textures: no loader name, no count
        {2, 1, 16, 0, 1, "summer.drape\n12.Jun.2026 11:00"},
    };
    for (const auto &c : withInfo) {
        info.colourType = uint8_t(c.colourType);
        info.colours = uint8_t(c.count);
        s.recentDisplay[3] = c.detail;
        s.recentDisplay[4] = c.date;
        EXPECT_EQ(drapeRecentFileText("/p/summer.drape", c.type, fixed, &info), c.text) << c.type;
    }
}

// ---- files: the browser's load hooks and the print-resolution textures ------

#include "drape/configuration.h"
#include "drape/files.h"
#include "drape/shade_curve_x.h"
#include "drape/textures_x.h"
#include "drape/print_x.h"
#include "image_browser/image_browse_x.h"
#include "drape/flood_x.h"
#include "drape/labels_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/qdrape.h"
#include "qtest.h"

namespace {

// A w x h PPM of one colour.
std::string plainPpm(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; i++) s += {char(r), char(g), char(b)};
    return s;
}

}  // namespace

TEST(BrowseHooks, IgnoreTheFileWhileALoadRunsElseLoadAndKeepTheFolder)
{
    setDrapeDefaults("/d/");
    DrapeSettings &s = drapeSettings();
    const struct {
        int type;
        std::string *buffer;
    } cases[] = {{kLoadProject, &s.projectsFolder}, {kLoadModel, &s.modelsFolder}, {kLoadTexture, &s.texturesFolder}};
    for (const auto &c : cases) {
        auto hook = drapeBrowseHook(c.type);
        ASSERT_NE(hook, nullptr) << c.type;
        *c.buffer = "/before";
        setNowLoading(true);
        setLoadProject(true);
        hook("/no/such/file");
        EXPECT_EQ("/before", *c.buffer) << c.type;
        EXPECT_TRUE(getLoadProject());
        setNowLoading(false);
        hook("/no/such/file");  // not loadable: nothing loads, the path is still kept
        EXPECT_EQ("/no/such/file", *c.buffer) << c.type;
        EXPECT_FALSE(getLoadProject()) << c.type;
    }
    EXPECT_EQ(nullptr, drapeBrowseHook(6));
}

TEST(PrintTextures, HiddenAlternativeStandsInForAJobAndTheNormalComesBack)
{
    qtest::TempDir dir;
    setDrapeDefaults(dir.path() + "/");
    DrapeSettings &s = drapeSettings();
    mkdir(dir.file("lib").c_str(), 0755);
    setFileTexturesDefault(dir.file("lib/noname").c_str());
    const std::string silk = dir.file("lib/silk.ppm"), wool = dir.file("lib/wool.ppm");
    ASSERT_TRUE(qtest::writeFile(silk, plainPpm(2, 2, 200, 0, 0)));
    ASSERT_TRUE(qtest::writeFile(wool, plainPpm(2, 2, 0, 200, 0)));
    clearTextures();
    setCurTexturePos(0);
    setLoadProject(false);
    ASSERT_EQ(1, loadDrapeFile(silk.c_str(), kLoadTexture));
    ASSERT_EQ(1, loadDrapeFile(wool.c_str(), kLoadTexture));
    ASSERT_EQ(2, getCurTexturePos());
    DrapeTexture **list = getTextures();
    ASSERT_STREQ("00", list[0]->relativeRef);
    // Only silk has an alternative for the print output named "screen".
    ASSERT_TRUE(qtest::writeFile(dir.file("lib/.silk.ppm.screen"), plainPpm(2, 2, 0, 0, 250)));

    s.textureColourMatching = 0;  // tag 138 off: nothing happens
    resolveTexturePaths(true);
    EXPECT_EQ(200, list[0]->pixels[0]);

    s.textureColourMatching = 1;
    const std::string buffer = s.texturesFolder;
    resolveTexturePaths(true);
    EXPECT_EQ(2, drapeExaminedTextures());
    EXPECT_EQ(250, list[0]->pixels[2]);           // the alternative
    EXPECT_STREQ("silk.ppm", list[0]->icon.fileName);  // under the texture's name
    EXPECT_EQ(200, list[1]->pixels[1]);           // wool has none: unchanged
    EXPECT_EQ(2, getCurTexturePos());
    EXPECT_EQ(buffer, s.texturesFolder);

    resolveTexturePaths(false);
    EXPECT_EQ(200, list[0]->pixels[0]);           // the normal texture back
    EXPECT_EQ(0, list[0]->pixels[2]);
    EXPECT_STREQ("silk.ppm", list[0]->icon.fileName);
    EXPECT_EQ(2, getCurTexturePos());
    resolveTexturePaths(false);                   // no marks left: nothing loads
    EXPECT_EQ(200, list[0]->pixels[0]);

    switchOffPrintResolutionTextures();           // "-o": alternatives off for the run
    resolveTexturePaths(true);
    EXPECT_EQ(200, list[0]->pixels[0]);
    clearTextures();
}

// The icon cache's entry of the file at path (its path as written), or
// nothing.
std::vector<unsigned char> iconCacheEntry(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    const std::string key = real ? real : path;
    std::free(real);
    std::string out;
    if (qtest::run({"sh", "-c", "for f in \"$1\"/*; do if grep -qF -- \"$2\" \"$f\"; then cat \"$f\"; break; fi; done", "sh",
                    imageIconCacheDir(), key},
                   &out) != 0)
        return {};
    return std::vector<unsigned char>(out.begin(), out.end());
}

// An indexed texture keeps its palette, the colours as screen colours with
// their screen pixel values, and is rendered from RGB pixels all the same;
// an RGB texture has no palette.
TEST(TexturePalette, IndexedTextureKeepsItsPaletteWithScreenPixels)
{
    qtest::TempDir dir;
    setDrapeDefaults(dir.path() + "/");
    const std::string gif = dir.file("stripes.gif"), png = dir.file("stripes.png"), ppm = dir.file("plain.ppm");
    // Four columns: red, green, blue, yellow.
    ASSERT_EQ(qtest::run({"convert", "-size", "1x1", "xc:rgb(250,10,20)", "xc:rgb(0,200,40)", "xc:rgb(30,60,240)",
                          "xc:rgb(255,255,0)", "+append", "-scale", "400%", "GIF:" + gif}),
              0);
    ASSERT_EQ(qtest::run({"convert", gif, "PNG8:" + png}), 0);
    ASSERT_TRUE(qtest::writeFile(ppm, plainPpm(4, 4, 10, 200, 90)));
    clearTextures();
    setCurTexturePos(0);
    setLoadProject(false);
    for (const std::string &file : {gif, png, ppm}) ASSERT_EQ(1, loadDrapeFile(file.c_str(), kLoadTexture)) << file;
    DrapeTexture **list = getTextures();
    for (int depth : {24, 16})
        for (int i : {0, 1}) {
            SCOPED_TRACE(std::to_string(depth) + (i ? " PNG" : " GIF"));
            drapeDisplay.depth = depth;
            setCurTexturePos(i);
            ASSERT_EQ(1, loadDrapeFile((i ? png : gif).c_str(), kLoadTexture));
            const DrapeTexture *t = list[i];
            ASSERT_NE(t, nullptr);
            ASSERT_NE(t->palette, nullptr);
            EXPECT_GE(t->colourCount, 4);
            int found = 0;
            for (int x = 0; x < 16; x += 4) {
                const unsigned char *rgb = t->pixels + x * 3;  // row 0, the four columns
                for (int e = 0; e < t->colourCount; e++) {
                    const ColorEntry &c = t->palette[e];
                    if (c.screenR != rgb[0] || c.screenG != rgb[1] || c.screenB != rgb[2]) continue;
                    const unsigned long want = depth == 24 ? (unsigned long)rgb[0] << 16 | rgb[1] << 8 | rgb[2]
                                                           : (rgb[0] / 8) * 2048ul + (rgb[1] / 4) * 32ul + rgb[2] / 8;
                    EXPECT_EQ(want, c.pixel) << e;
                    found++;
                    break;
                }
            }
            EXPECT_EQ(found, 4);
            EXPECT_EQ(std::vector<int>(t->pixels, t->pixels + 3), (std::vector<int>{250, 10, 20}));
        }
    EXPECT_EQ(list[2]->palette, nullptr);
    EXPECT_EQ(list[2]->colourCount, 0);
    drapeDisplay.depth = 0;
    clearTextures();
}

// The project icon's record names the picture class of the model loaded
// (indexed, RGB), as the browser and the recent menus show it.
TEST(ProjectIcon, CarriesTheLoadedModelsPictureClass)
{
    qtest::TempDir dir;
    const char *home = getenv("HOME");
    const std::string keptHome = home ? home : "";
    setenv("HOME", dir.path().c_str(), 1);
    setDrapeDefaults(dir.path() + "/");
    const std::string indexed = dir.file("indexed.gif"), rgb = dir.file("rgb.ppm");
    ASSERT_EQ(qtest::run({"convert", "-size", "40x30", "xc:rgb(200,30,30)", "-colors", "4", "GIF:" + indexed}), 0);
    ASSERT_TRUE(qtest::writeFile(rgb, plainPpm(40, 30, 10, 200, 90)));
    for (const auto &[model, type] : {std::pair{indexed, 1}, std::pair{rgb, 2}}) {
        SCOPED_TRACE(model);
        ASSERT_EQ(doLoad(model.c_str(), kLoadModel), 0);
        ASSERT_EQ(getImageType(), type);
        const std::string project = dir.file("p" + std::to_string(type) + ".drape");
        ASSERT_TRUE(qtest::writeFile(project, "#NEW_REGION\n"));
        saveProjectIcon(project.c_str());
        BrowseImageRecord record{};
        ASSERT_GT(loadImageI(project.c_str(), &record, 0), 0);
        EXPECT_EQ(record.colourType, type);
        EXPECT_EQ(record.format, 39);
        const int colours = record.colours;
        EXPECT_GE(colours, 1);  // a plain drape: a few colours, not 256
        freeImageI(&record);
        // The cache entry holds the colour count twice: the record's byte
        // and the count of the icon palette's entries.
        const std::vector<unsigned char> entry = iconCacheEntry(project);
        ASSERT_FALSE(entry.empty());
        const size_t at = 4 + 4 + project.size() + 8 + 8 + 16;  // head, path, time, size, four sizes
        ASSERT_GT(entry.size(), at + 8);
        EXPECT_EQ(entry[at], 39);     // the format
        EXPECT_EQ(entry[at + 1], colours);                       // the colour count
        EXPECT_EQ(entry[at + 6] | entry[at + 7] << 8, colours);  // the palette's entries
    }
    if (home) setenv("HOME", keptHome.c_str(), 1);
    else unsetenv("HOME");
}
