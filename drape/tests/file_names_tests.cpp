// The names of mantel's file dialog: save names of each kind, the export
// path with its format's suffix.
#include <gtest/gtest.h>

#include "drape/file_names.h"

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
    EXPECT_EQ(drapeFolderPart("name"), ".");
    EXPECT_EQ(drapeFolderPart("/name"), "/");
    EXPECT_EQ(drapeFilePart("/a/b/c.drape"), "c.drape");
}
