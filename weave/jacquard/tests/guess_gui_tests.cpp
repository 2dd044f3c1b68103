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
#include "jacquard/weave_panel.h"
#include "shell/quillo.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

void rayeCB(Widget w, XtPointer client, XtPointer call);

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

std::string matrixText(const BitMatrix &m) {
    std::string s;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) s += getMatrixBit(&m, x, y) ? '1' : '0';
        s += '/';
    }
    return s;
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

    // The shift variants of the second colour's 4 x 4 weave: the warp and
    // the weft have two colours each, so 2 x 2 variants; the panel builds
    // them before it posts the popup (button 3: not inverted).
    designImage.currentColor = 1;
    stripeInverted = 0;
    WeaveEntry &e = jacquardAssignment.weaveEntries[1];
    // The expected variant: one end to the left and one pick up.
    BitMatrix expect;
    allocMatrix(&expect, e.matrix.width, e.matrix.height);
    copyMatrix(&e.matrix, &expect);
    rollMatrixColumns(&expect, -1, 0);
    rollMatrixRows(&expect, 1, 0);
    out << "weave1 " << e.matrix.width << "x" << e.matrix.height << "\n";
    rayeCB(slot(0), const_cast<char *>("2"), nullptr);
    Widget menu = slot(64);
    int shown = 0;
    for (int i = 0; i < 25; ++i) {
        const std::string name = "*stripeVariant" + std::to_string(i);
        Widget b = menu ? XtNameToWidget(menu, name.c_str()) : nullptr;
        if (b && XtIsManaged(b)) ++shown;
    }
    out << "variants " << shown << "\n";
    if (menu) {
        XButtonEvent ev{};
        ev.type = ButtonPress;
        ev.x_root = 200;
        ev.y_root = 500;
        ev.button = 3;
        XmMenuPosition(menu, &ev);
        XtManageChild(menu);
        pump(800ms);
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_shift_variants.png"});
        // Choose the variant of button 3 (one end and one pick along); the
        // popup's unmap applies it.
        activate(XtNameToWidget(menu, "*stripeVariant3"));
        XtUnmanageChild(menu);
        pump(800ms);
    }
    out << "shifted " << (matrixText(e.matrix) == matrixText(expect)) << "\n";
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
    EXPECT_EQ(r["weave1"], "4x4");
    EXPECT_EQ(r["variants"], "4");  // buttons 4 to 24 hidden
    EXPECT_EQ(r["shifted"], "1");
}
