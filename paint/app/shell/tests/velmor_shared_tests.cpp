// The ".velmor" pictol shares with the weaving program: a file written by the
// weaving program's own writer, with lines of other programs added, survives
// pictol's reading and rewriting, and both programs read the same fonts.
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using shelltest::text;

std::string tool() { return qtest::buildDir() + "/tests/quillo_setup_tool"; }
std::string pictolshPath() { return qtest::runDir() + "/bin/pictolsh"; }

std::string valueOf(const std::string &listing, const std::string &key)
{
    std::istringstream in(listing);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return "(none)";
}

TEST(VelmorShared, QuilloLinesSurvivePictolsRewrite)
{
    qtest::TempDir home;
    const std::string velmor = home.file(".velmor");
    ASSERT_EQ(qtest::run({tool(), "write", home.path()}), 0);
    std::string original = text(velmor);
    ASSERT_NE(original.find("#SCREEN_X_DPI=1000\n"), std::string::npos);
    ASSERT_NE(original.find("#XFT_STATUS=1 1 0\n"), std::string::npos);
    ASSERT_NE(original.find("#PRINT_XFT_STATUS=0 1\n"), std::string::npos);
    // Lines of other programs, and text of any kind after "#END" (where the
    // weaving program's reader, which ends at a line that does not begin
    // with "#", no longer looks).
    original.insert(original.find('\n') + 1, "#MANTEL_DRAPE_QUALITY=3\r\n");
    original += "free text \xc3\xa4\xff\x01\n\n   indented #NOT_A_KEY=1\n";
    original += "trailing line without line feed";
    ASSERT_TRUE(qtest::writeFile(velmor, original));
    std::string quilloBefore;
    ASSERT_EQ(qtest::run({tool(), "dump", velmor}, &quilloBefore), 0);

    setenv("HOME", home.path().c_str(), 1);
    std::string pictolView;
    ASSERT_EQ(qtest::run({pictolshPath(), "settings", "--write", "eng"}, &pictolView), 0);
    const std::string rewritten = text(velmor);
    EXPECT_EQ(shelltest::modeOf(velmor), 0600u);

    // Every line pictol does not own stays byte for byte in its place.
    auto split = [](const std::string &s) {
        std::vector<std::string> v;
        size_t start = 0;
        while (start < s.size()) {
            size_t end = s.find('\n', start);
            end = end == std::string::npos ? s.size() : end + 1;
            v.push_back(s.substr(start, end - start));
            start = end;
        }
        return v;
    };
    const auto before = split(original), after = split(rewritten);
    ASSERT_EQ(before.size(), after.size());
    const char *owned[] = {"#PATH_IMAGES=", "#MESSAGES_FILE=", "#FONT_NORMAL_PT=", "#IMAGE_FORMAT=",
                           "#CLEAR_ICON_CACHE_DAYS=", "#FONT_SMALL_PT=", "#RULER_ON=", "#HIDE_SAVE_MENU=",
                           "#SCREEN_X_DPI=", "#SCREEN_Y_DPI=", "#ACROBAT_COMMAND=", "#WWW_BROWSER_COMMAND=",
                           "#METRIC_SYSTEM=", "#PRINT_COMMAND=", "#PRINTER_NAME_PRINTCAP=", "#PRINTER_TYPE=",
                           "#BROWSE_WITH_FILTER=", "#OPEN_WITH_BROWSE=", "#FONT_XFT=", "#XFT_STATUS=",
                           "#DEF_SIZE_MAIN=", "#DEF_SIZE_IMAGE_BROWSE=", "#BROWSE_IMAGE_DISPLAY=",
                           "#PRINTER_XDPI=", "#PRINTER_YDPI=", "#PRINT_LEFT_BORDER=", "#PRINT_UPPER_BORDER=",
                           "#PRINT_WIDTH=", "#PRINT_HEIGHT=", "#NUM_RECENT_FILES=", "#DIVIDE_RECENT_FILES_ICON=",
                           "#RECENT_FILE_WITH_PATH=", "#SHOW_RECENTLY_READ=", "#SHOW_RECENT_FILES_DETAIL=",
                           "#SHOW_RECENT_FILES_DATE=", "#GZIP_COMMAND=", "#UNZIP_COMMAND=", "#HIDE_LOAD_RECENT=",
                           "#HIDE_LOAD_MENU=", "#KEEP_COLORMAP=", "#FIRST_PALETTE_COLOR=", "#GHOSTSCRIPT_COMMAND=",
                           "#PAINT_PEN_PREVIEW=", "#VECTOR_PREVIEW_COMMAND=", "#BROWSE_IMAGE_SORT=",
                           "#PRINT_XFT_STATUS=", "#FONT_PRINT_XFT=", "#MSEXPAND_COMMAND=", "#PAINT_INTEGER_VIEW="};
    int ownedLines = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        bool isOwned = false;
        for (const char *k : owned) isOwned = isOwned || before[i].rfind(k, 0) == 0;
        if (isOwned) {
            ++ownedLines;
            EXPECT_EQ(after[i].substr(0, after[i].find('=') + 1), before[i].substr(0, before[i].find('=') + 1));
        } else {
            EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
        }
    }
    EXPECT_GT(ownedLines, 20);

    // The weaving program reads back every value it wrote.
    std::string quilloAfter;
    ASSERT_EQ(qtest::run({tool(), "dump", velmor}, &quilloAfter), 0);
    EXPECT_EQ(quilloAfter, quilloBefore);
    EXPECT_NE(rewritten.find("#SCREEN_X_DPI=1000\n#SCREEN_Y_DPI=1000\n"), std::string::npos);
    EXPECT_NE(quilloAfter.find("italic 1 bold 0 print italic 0 print bold 1"), std::string::npos) << quilloAfter;

    // pictol takes 1000 by 1000 as the measured screen and agrees on the fonts.
    EXPECT_GT(std::stoi(valueOf(pictolView, "SCREEN_X_DPI")), 10000);
    EXPECT_GT(std::stoi(valueOf(pictolView, "SCREEN_Y_DPI")), 10000);
    EXPECT_EQ(valueOf(pictolView, "XFT_STATUS"), "1 0");
    EXPECT_EQ(valueOf(pictolView, "PRINT_XFT_STATUS"), "0 1");
    EXPECT_EQ(valueOf(pictolView, "FONT_XFT"), "DejaVu Serif");
}

}  // namespace
