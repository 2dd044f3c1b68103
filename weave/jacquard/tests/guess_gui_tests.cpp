// The user's path: quillo starts on a weave of three regions, each woven
// with its own weave; Jacquard > Guess design from weave... opens the
// dialog, the cell factors are typed in, "Design" shows a three-colour design
// in the jacquard window and "Design and weaves" fills the panel with the
// colours' weaves.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "qtest.h"
#include "in_process_quillo.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "jacquard/design_image.h"
#include "jacquard/image_guess.h"
#include "jacquard/loom_weaves.h"
#include "shell/quillo.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;
using namespace std::chrono_literals;

std::string reportPath;

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

void activate(Widget w) {
    if (!w) return;
    XmPushButtonCallbackStruct cbs{};
    cbs.reason = XmCR_ACTIVATE;
    XtCallCallbacks(w, XmNactivateCallback, &cbs);
    pump(300ms);
}

void typeSpin(const char *name, const char *value) {
    Widget t = XtNameToWidget(topLevel, name);
    if (!t) return;
    XmTextFieldSetString(t, const_cast<char *>(value));
    XmAnyCallbackStruct cbs{};
    cbs.reason = XmCR_ACTIVATE;
    XtCallCallbacks(t, XmNactivateCallback, &cbs);
    pump(100ms);
}

int weaveSlots() {
    int n = 0;
    while (n < 256 && jacquardAssignment.weaveEntries[n].matrix.bits) ++n;
    return n;
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "weave " << weaveState.ends << "x" << weaveState.picks << "\n";
    // Jacquard > Guess design from weave...
    activate(XtNameToWidget(topLevel, "*guessDesignEntry"));
    Widget dialog = slot(55);
    for (int i = 0; i < 100 && !viewable(dialog); ++i) pump(50ms);
    out << "dialog " << viewable(dialog) << "\n";
    typeSpin("*spin71T", "4");
    typeSpin("*spin72T", "4");
    typeSpin("*spin75T", "3");
    out << "factors " << guessSettings.cellFactorX << " " << guessSettings.cellFactorY << " " << guessSettings.colorCount
        << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_dialog.png"});
    activate(XtNameToWidget(dialog, "*guessDepth7"));
    pump(1000ms);
    out << "design " << designImage.width << "x" << designImage.height << " " << designImage.designColorCount << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_design.png"});
    activate(XtNameToWidget(dialog, "*guessDepth8"));
    pump(1000ms);
    out << "weaves " << weaveSlots() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_weaves.png"});
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(GuessDesign, JacquardMenuGuessesDesignAndWeaves) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    // 48 x 48: warp-faced twill, plain and weft-faced twill in stripes of 16.
    const weavegen::Rows faces[3] = {{"1110", "0111", "1011", "1101"}, {"10", "01"}, {"1000", "0100", "0010", "0001"}};
    weavegen::Rows rows;
    for (int y = 0; y < 48; ++y) {
        std::string r;
        for (int x = 0; x < 48; ++x) {
            const weavegen::Rows &f = faces[(x / 16 + y / 16) % 3];
            r += f[size_t(y) % f.size()][size_t(x) % f[0].size()];
        }
        rows.push_back(r);
    }
    const std::string fabric = home.file("regions.fab");
    qtest::writeFile(fabric, weavegen::smallFabricFile(rows, 48));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#END\n", walk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["weave"], "48x48") << w.output;
    EXPECT_EQ(r["dialog"], "1");
    EXPECT_EQ(r["factors"], "4 4 3");
    EXPECT_EQ(r["design"], "12x12 3");
    EXPECT_EQ(r["weaves"], "3");
}
