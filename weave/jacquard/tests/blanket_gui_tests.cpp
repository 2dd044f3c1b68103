// The user's path: quillo starts on a jacquard fabric of conversion type 9
// whose ground and figure weaves are plain and twill; Browse > Weaves opens
// the weave browser on a folder of three weaves, Jacquard > Convert design
// weaves the blanket (a cell a weave, the rest ground) and F2 shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qtest.h"
#include "in_process_quillo.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "browse/weave_browse.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "shell/quillo.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;
using weavegen::line;
using namespace std::chrono_literals;

std::string reportPath, weaveFolder;

void activate(Widget w) {
    if (!w) return;
    XmPushButtonCallbackStruct cbs{};
    cbs.reason = XmCR_ACTIVATE;
    XtCallCallbacks(w, XmNactivateCallback, &cbs);
    pump(300ms);
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "type " << conversionSettings.conversionType << "\n";
    // Browse > Weaves on the folder of the test.
    setWeaveBrowsePath(weaveFolder.c_str());
    activate(XtNameToWidget(topLevel, "*browseWeavesItem"));
    for (int i = 0; i < 100 && weaveBrowse.itemCount < 3; ++i) pump(50ms);
    out << "items " << weaveBrowse.itemCount << "\n";
    out << "browser " << weaveBrowse.folderCount << " " << weaveBrowse.position << " " << weaveBrowse.visibleCount << " "
        << (weaveBrowse.itemCount ? weaveBrowse.items[0].matrix.width : -1) << "\n";
    out << "text " << conversionSettings.blanketTitleHeight << "\n";
    // Two cells across and down: three items and one ground cell.
    conversionSettings.blanketWeaves[0] = conversionSettings.blanketWeaves[1] = 2;
    conversionDone = 0;
    activate(XtNameToWidget(topLevel, "*convertDesignEntry"));
    for (int i = 0; i < 200 && !(conversionDone && weaveState.ends == 96); ++i) pump(50ms);
    out << "blanket " << weaveState.ends << "x" << weaveState.picks << " " << weaveFromDesign << "\n";
    // The fourth cell (top right) is the ground weave: plain.
    bool ground = true;
    for (int y = 48; y < 96; ++y)
        for (int x = 48; x < 96; ++x)
            if (getMatrixBit(&weaveState.weave, x, y) != ((x + y) % 2 == 0)) ground = false;
    out << "ground " << ground << "\n";
    // The first cell (bottom left) is the first item in display order, a.wv,
    // its name woven into its bottom picks in the figure weave (twill) on the
    // ground (plain): the top picks of the cell show the item's weave.
    std::string first;
    for (int y = 44; y < 48; ++y) {
        for (int x = 0; x < 8; ++x) first += getMatrixBit(&weaveState.weave, x, y) ? '1' : '0';
        first += y < 47 ? "," : "";
    }
    out << "first " << first << "\n";
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    qtest::run({"xdotool", "key", "F2"});
    pump(1000ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/jacquard_blanket.png"});
    out.close();
    std::fflush(stdout);
    _exit(0);
}

std::string weaveText(const weavegen::Rows &r) {
    return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
           line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
}

std::string fabricText() {
    const weavegen::Rows plain = {"10", "01"}, twill = {"110", "011", "101"};
    const std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                             line("Y_END") + "# osnova\n" + "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    const std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                              line("JAC_WEAVE_X=", "96") + line("JAC_WEAVE_Y=", "96") +
                              line("IMAGE_COLOR=", "0\x01" "10 20 30") + "3\n" +
                              line("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n" +
                              weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
    const std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "9") + line("WEAVE_NO=", "10 20 30") +
                                   weaveText(plain) + line("WEAVE_NO=", "200 100 50") + weaveText(twill) + line("END");
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + weaveText({"1010", "0101", "1010", "0101"}) + image +
           conversion;
}

}  // namespace

TEST(WeaveBlanket, BrowserWeavesWovenIntoTheBlanket) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    weaveFolder = home.file("weaves");
    ASSERT_EQ(mkdir(weaveFolder.c_str(), 0755), 0);
    qtest::writeFile(weaveFolder + "/a.wv", weaveText({"1000", "0100", "0010", "0001"}));
    qtest::writeFile(weaveFolder + "/b.wv", weaveText({"1110", "0111", "1011", "1101"}));
    qtest::writeFile(weaveFolder + "/c.wv", weaveText({"1100", "1100", "0011", "0011"}));
    const std::string fabric = home.file("blanket.fab");
    qtest::writeFile(fabric, fabricText());
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#END\n", walk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["browser"], "0 0 3 4");
    EXPECT_EQ(r["type"], "9") << w.output;
    EXPECT_EQ(r["items"], "3");
    EXPECT_EQ(r["blanket"], "96x96 1") << w.output;
    EXPECT_EQ(r["ground"], "1");
    EXPECT_EQ(r["first"], "10001000,01000100,00100010,00010001");
}
