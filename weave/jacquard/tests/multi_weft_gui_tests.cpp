// The user's path for a multi-weft design: quillo starts on a fabric whose
// design is converted as type 7 over two wefts (the weaves of its colours on
// the ground page only; the setup file allows a partial conversion, so weft
// 1 takes the default weave), Jacquard > Convert design is chosen with the
// keyboard, F2 shows the weave and F3 the weft colours in the pattern editor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qtest.h"
#include "in_process_quillo.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/multi_weft.h"
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;

using weavegen::line;
using namespace std::chrono_literals;

std::string reportPath;

void key(const std::string &k) {
    qtest::run({"xdotool", "key", k});
    pump(300ms);
}

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "loaded " << designImage.width << "x" << designImage.height << "\n";
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    // Jacquard (the sixth menu of the bar) > Convert design.
    key("F10");
    for (int i = 0; i < 5; ++i) key("Right");
    key("Down");
    key("c");
    for (int i = 0; i < 200 && !(conversionDone && weaveState.ends == 12); ++i) pump(50ms);
    out << "done " << conversionDone << "\n";
    out << "weave " << inproc::weaveRows() << "\n";
    out << "grouping " << multiWeftGroupingText << "\n";
    out << "colours";
    for (int p = 0; p < weaveState.picks; ++p) out << " " << int(weaveState.weftThreadColors[size_t(p)]);
    out << "\n";
    key("F2");
    pump(1000ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/multi_weft_weave.png"});
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F3");
    Widget weft = slot(263);
    for (int i = 0; i < 100 && !viewable(weft); ++i) pump(50ms);
    pump(500ms);
    out << "editor " << viewable(weft) << "\n";
    if (weft) {
        char *t = XmIsTextField(weft) ? XmTextFieldGetString(weft) : XmTextGetString(weft);
        out << "wefttext " << t << "\n";
        XtFree(t);
    }
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/multi_weft_pattern.png"});
    out.close();
    std::fflush(stdout);
    _exit(0);
}

const weavegen::Rows kPlain = {"10", "01"}, kTwill = {"110", "011", "101"};

// Design 3 x 2 (rows 0 1 1 and 0 0 1), converted to 12 ends and 4 ground
// picks, each followed by a pick of weft 1. Colour 0 wishes weft colour B,
// colour 1 weft colour D.
std::string fabricText() {
    auto block = [](const weavegen::Rows &r) {
        return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
               line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
    };
    const std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                             line("Y_END") + "# osnova\n" + "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    const std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                              line("JAC_WEAVE_X=", "12") + line("JAC_WEAVE_Y=", "4") +
                              line("IMAGE_COLOR=", "0\x01" "10 20 30") + "3\n" +
                              line("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n" +
                              weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
    const std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "7") + line("EXTRA_WW_SYSTEM=", "2") +
                                   line("ALWAYS_WW=", "1") + line("GROUND_WW=", "12") + line("SKIP_WW=", "0") +
                                   line("WEAVE_NO=", "10 20 30") + block(kPlain) + line("WEAVE_WEFT_WISH=", "B") +
                                   line("WEAVE_NO=", "200 100 50") + block(kTwill) + line("WEAVE_WEFT_WISH=", "D") +
                                   line("END");
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + block({"1010", "0101", "1010", "0101"}) + image +
           conversion;
}

// The ground picks (weft 1 finds only warp-effect default weaves and stays
// out; the driver drops its all-raised picks): ground pick q weaves design
// row 1 - q / 2 with weave row q, end h design column h / 4.
std::string expectedRows() {
    const uint8_t design[2][3] = {{0, 1, 1}, {0, 0, 1}};
    std::string s;
    for (int q = 0; q < 4; ++q) {
        for (int h = 0; h < 12; ++h) {
            const weavegen::Rows &w = design[1 - q / 2][h / 4] ? kTwill : kPlain;
            s += w[size_t(q) % w.size()][size_t(h) % w[0].size()];
        }
        s += q < 3 ? "," : "";
    }
    return s;
}

}  // namespace

TEST(MultiWeftConvert, JacquardMenuConvertsOverTwoWefts) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, fabricText());
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#PARTIAL_CONVERSION=1\n#END\n", walk, &reportPath, fabric);
    const std::string &output = w.output;
    ASSERT_TRUE(w.exitedCleanly()) << w.status << "\n" << output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["loaded"], "3x2") << output;
    EXPECT_EQ(r["done"], "1") << output;
    EXPECT_NE(output.find("conversion 12x8 in "), std::string::npos) << output;
    EXPECT_EQ(r["weave"], expectedRows());
    EXPECT_EQ(r["grouping"], "2 ");
    // The ground picks take the colours' wishes B and D in turn.
    EXPECT_EQ(r["colours"], "26 28 26 28");
    EXPECT_EQ(r["editor"], "1");
    EXPECT_EQ(r["wefttext"], "2(1b 1d) ");
}
