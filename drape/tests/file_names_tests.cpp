// The names of mantel's file dialog: save names of each kind, the export
// path with its format's suffix.
#include <gtest/gtest.h>

#include "drape/file_names.h"
#include "iconio/qiconio.h"

#include <zlib.h>

#include <vector>

TEST(DrapeFileNames, SaveNames)
{
    const struct {
        int kind;
        const char *chosen, *folder;
        bool ok;
        const char *name;
    } cases[] = {
        {4, "/p/summer", "/p/", true, "/p/summer.drape"},
        {4, "/p/summer.drape", "/p/", true, "/p/summer.drape"},            // kept
        {4, "/p/summer.drape.old", "/p/", true, "/p/summer.drape.old"},    // holds it: kept
        {4, "", "/p/", true, "/p/noname.drape"},                           // the dialog's folder and the no-name text
        {4, "", "/p", true, "/p/noname.drape"},
        {6, "", "/e/", true, "/e/noname"},
        {6, "/e/x.jpg", "/e/", true, "/e/x.jpg"},
        {4, "/p/folder/", "/p/", false, ""},                               // a folder: message 147
        {6, "/", "/", false, ""},
    };
    for (const auto &c : cases) {
        std::string name;
        EXPECT_EQ(drapeSaveName(c.kind, c.chosen, c.folder, "noname", name), c.ok) << c.chosen;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.chosen;
        }
    }
}

TEST(DrapeFileNames, ExportPathsTakeTheFormatsSuffix)
{
    EXPECT_EQ(drapeExportPath("/e/noname", "/p/summer.drape", 1), "/e/summer.png");
    EXPECT_EQ(drapeExportPath("/e/last.tif", "/p/summer.drape", 0), "/e/summer.jpg");
    EXPECT_EQ(drapeExportPath("/e/noname", "/p/noname", 2), "/e/noname.tif");
    EXPECT_EQ(drapeWithSuffix("/e/x.jpg", 1), "/e/x.png");  // format 1 over a ".jpg" name
    EXPECT_EQ(drapeWithSuffix("/e/x", 0), "/e/x.jpg");
    EXPECT_EQ(drapeWithSuffix("/e/.hidden", 2), "/e/.hidden.tif");
    EXPECT_EQ(drapeWithSuffix("/x.png", 2), "/x.tif");
    // Only an extension of 2 to 4 characters that is not all digits is
    // replaced; a folder's dot and a hidden name's are no extension.
    const struct {
        const char *path, *want;
    } names[] = {
        {"/e/x.jpeg", "/e/x.jpg"},
        {"/e/sample.v1", "/e/sample.jpg"},
        {"/e/spring.2024", "/e/spring.2024.jpg"},
        {"/e/summer.collection", "/e/summer.collection.jpg"},
        {"/e/a.b/x", "/e/a.b/x.jpg"},
        {"/e/.abc", "/e/.abc.jpg"},
        {"/e/.abcd", "/e/.abcd.jpg"},
        {"x.t", "x.t.jpg"},
    };
    for (const auto &n : names) EXPECT_EQ(drapeWithSuffix(n.path, 0), n.want) << n.path;
    EXPECT_EQ(drapeFolderPart("name"), ".");
    EXPECT_EQ(drapeFolderPart("/name"), "/");
    EXPECT_EQ(drapeFilePart("/a/b/c.drape"), "c.drape");
}

#include "drape/configuration.h"
#include "drape_engine/qdrape.h"

TEST(DrapeFileNames, BrowserSetUpByKind)
{
    setDrapeDefaults("/d/");
    DrapeSettings &s = drapeSettings();
    s.projectsFolder = "/d/projects";
    s.modelsFolder = "/d/models";
    s.texturesFolder = "/d/textures";
    finishDrapeFolders();  // each gets "/" and the no-name text
    s.projectsFolder = "/elsewhere/p.drape";  // chosen later: the start stays the folder noted at start-up
    const std::string noname = drapeFolderCopies().models.substr(std::string("/d/models/").size());
    const struct {
        int kind, loadType;
        const char *path;
        int title;
        const char *icons;
        int mode, filter;
        std::string start;
    } cases[] = {
        {4, 4, "/elsewhere/p.drape", 1045, "drape", 0, 39, "/d/projects/" + noname},
        {5, 5, nullptr, 1080, "history", 0, 0, "/d/models/" + noname},
        {3, 3, nullptr, 1015, "texture", 1, 0, "/d/textures/" + noname},
    };
    for (const auto &c : cases) {
        DrapeBrowseSetup b;
        ASSERT_TRUE(drapeBrowseSetup(c.kind, b)) << c.kind;
        EXPECT_EQ(c.loadType, b.loadType);
        if (c.path) {
            EXPECT_EQ(c.path, b.path);
        }
        EXPECT_EQ(c.title, b.titleMessage) << c.kind;
        EXPECT_STREQ(c.icons, b.iconFolder);
        EXPECT_EQ(c.mode, b.mode) << c.kind;
        EXPECT_EQ(c.filter, b.loaderFilter) << c.kind;
        EXPECT_EQ(c.start, b.start) << c.kind;
    }
    DrapeBrowseSetup b;
    EXPECT_FALSE(drapeBrowseSetup(0, b));
    EXPECT_FALSE(drapeBrowseSetup(6, b));
}

TEST(DrapeFileNames, ProjectIconSizes)
{
    const struct {
        int side, w, h, iw, ih;
    } cases[] = {
        {96, 400, 300, 96, 72},   {96, 300, 400, 72, 96}, {96, 96, 96, 96, 96},
        {96, 10, 5, 96, 48},      // small images grow to the side
        {96, 30000, 1, 96, 1},    // never below 1
        {96, 1, 30000, 1, 96},    {96, 7, 5, 96, 68},
    };
    for (const auto &c : cases) {
        int iw = 0, ih = 0;
        drapeProjectIconSize(c.side, c.w, c.h, &iw, &ih);
        EXPECT_EQ(c.iw, iw) << c.w << "x" << c.h;
        EXPECT_EQ(c.ih, ih) << c.w << "x" << c.h;
    }
}

TEST(DrapeFileNames, IconNamesKeepAtMost255Bytes)
{
    EXPECT_EQ("a.drape", drapeIconName("/p/a.drape"));
    const std::string n255(255, 'x'), n256(256, 'y');
    EXPECT_EQ(n255, drapeIconName("/p/" + n255));
    EXPECT_EQ(n256.substr(0, 255), drapeIconName("/p/" + n256));  // no wrap to a length of 0
    // A two-byte letter across byte 255 is left out whole.
    std::string utf = std::string(254, 'z') + "\xC3\xA9" + "tail";
    EXPECT_EQ(std::string(254, 'z'), drapeIconName(utf));
}

TEST(DrapeFileNames, TextureFoldersAndPrintAlternatives)
{
    // The default texture folder's parent is /lib/tex.
    const std::string deflt = "/lib/tex/noname";
    const struct {
        const char *ref;
        const char *folder;
    } cases[] = {
        {"00", "/lib/tex"},
        {"00/silk", "/lib/tex/silk"},
        {"01/other", "/lib/other"},
        {"02/mill/wool", "/mill/wool"},
        {"", "/buf/textures"},     // no reference: the textures folder buffer's folder
        {nullptr, "/buf/textures"},
        {"xx", "/buf/textures"},   // no level count
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.folder, drapeTextureFolder(c.ref, deflt, "/buf/textures/last.png")) << (c.ref ? c.ref : "null");
    EXPECT_EQ("/lib/tex/.silk.png.screen", drapeTextureAlternative("/lib/tex", "silk.png", "screen"));
}

TEST(DrapeFileNames, RecentThumbnailGeometry)
{
    const struct {
        int w, h, reduction, factor, row, column, tw, th;
    } cases[] = {
        {60, 40, 4, 2, 20, 0, 30, 20},   // (120 + 2) / 4, (80 + 2) / 4
        {60, 40, 1, 2, 20, 0, 120, 80},
        {12, 100, 1, 1, 10, 54, 12, 100},  // narrow: centred at reduction 1
        {12, 100, 4, 1, 10, 0, 3, 25},     // reduced: from the left edge
        {1, 2, 3, 60, 0, 0, 20, 40},
        {200, 50, 1, 1, 35, 0, 200, 50},  // wider than the square: never below 1
        {3, 3, 0, 40, 0, 0, 120, 120},    // no reduction counts as 1
    };
    for (const auto &c : cases) {
        DrapeThumbnail t = drapeRecentThumbnail(c.w, c.h, c.reduction);
        EXPECT_EQ(c.factor, t.factor) << c.w << "x" << c.h << "/" << c.reduction;
        EXPECT_EQ(c.row, t.row) << c.w << "x" << c.h << "/" << c.reduction;
        EXPECT_EQ(c.column, t.column) << c.w << "x" << c.h << "/" << c.reduction;
        EXPECT_EQ(c.tw, t.width) << c.w << "x" << c.h << "/" << c.reduction;
        EXPECT_EQ(c.th, t.height) << c.w << "x" << c.h << "/" << c.reduction;
    }
}

TEST(DrapeFileNames, RecentThumbnailIsTheIconEnlargedAndReduced)
{
    // A 1 x 2 RGB icon: enlarged 60 times into the middle of the square.
    const unsigned char pixels[6] = {200, 10, 20, 5, 100, 250};
    std::vector<unsigned char> packed(64);
    uLongf packedLength = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedLength, pixels, sizeof pixels), Z_OK);
    BrowseImageRecord r{};
    r.icon = packed.data();
    r.packedLength = static_cast<uint16_t>(packedLength);
    r.iconType = 2;
    r.iconWidth = 1;
    r.iconHeight = 2;
    const unsigned background = 0xbfbfbf;
    for (int reduction : {1, 4}) {
        std::vector<unsigned char> out(120 * 120 * 3, 0);
        DrapeThumbnail t;
        ASSERT_TRUE(renderDrapeRecentThumbnail(r, nullptr, reduction, background, out.data(), 3, 360, &t));
        const auto at = [&](int x, int y) {
            const unsigned char *p = &out[size_t(y) * 360 + size_t(x) * 3];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        EXPECT_EQ(at(0, 0), (std::vector<int>{200, 10, 20})) << reduction;
        EXPECT_EQ(at(t.width - 1, t.height - 1), (std::vector<int>{5, 100, 250})) << reduction;
        EXPECT_EQ(at(t.width, 0), (std::vector<int>{0, 0, 0})) << reduction;  // nothing beyond it written
    }
    r.icon = nullptr;  // no icon: nothing to show
    std::vector<unsigned char> out(120 * 120 * 3, 0);
    EXPECT_FALSE(renderDrapeRecentThumbnail(r, nullptr, 1, background, out.data(), 3, 360, nullptr));
}
