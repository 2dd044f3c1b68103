// Every icon the programs ask for is drawn: each name pictol's windows use
// (menus, tool bar, panels, dialogs, the browser's format pictures) and each
// one quillo's and mantel's resource files give their buttons has a drawing
// among pictol's icon drawings or a picture in common/icons, so that none is
// left to the icon tool's generated emblem.
#include "iconnames.h"

#include "qtest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// the pictures the icon tool draws by code of their own
const std::set<std::string> kToolPictures = {"repeatDraw", "go-next", "eye", "swap-colors"};

bool drawn(const std::string &name)
{
    const fs::path root = qtest::sourceDir();
    return kToolPictures.count(name) || fs::exists(root / "paint/app/icons" / (name + ".svg")) ||
           fs::exists(root / "common/icons" / (name + ".png"));
}

// The names the Motif programs' resource files give their buttons, as in
// "transpIconCB(zoom-in)".
std::set<std::string> resourceIconNames()
{
    std::set<std::string> names;
    const std::regex call(R"(transpIcon[A-Za-z]*CB\(([A-Za-z0-9_-]+)\))");
    for (const auto &e : fs::directory_iterator(fs::path(qtest::sourceDir()) / "common")) {
        const std::string file = e.path().filename().string();
        if (!e.is_regular_file() || (file.rfind("weave", 0) != 0 && file.rfind("drape", 0) != 0)) continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (std::sregex_iterator m(s.begin(), s.end(), call), end; m != end; ++m) names.insert((*m)[1]);
    }
    return names;
}

}  // namespace

TEST(IconFiles, EveryNamePictolAsksForIsDrawn)
{
    const std::set<std::string> names = pictolIconNames();
    // the window's tables reach the list: a language, a filter, a format,
    // a tool, a dialog's button
    for (const char *n : {"English", "coral6", "staubli", "draw-airbrush", "motif-vert-down"})
        EXPECT_TRUE(names.count(n)) << n;
    for (const std::string &n : names) EXPECT_TRUE(drawn(n)) << n << " has no drawing";
}

TEST(IconFiles, EveryNameTheMotifResourcesAskForIsDrawn)
{
    const std::set<std::string> names = resourceIconNames();
    EXPECT_TRUE(names.count("zoom-in"));
    EXPECT_TRUE(names.count("drape_color"));
    for (const std::string &n : names) EXPECT_TRUE(drawn(n)) << n << " has no picture";
}
