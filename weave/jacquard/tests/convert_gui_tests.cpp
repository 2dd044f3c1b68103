// The user's path: quillo starts on a jacquard fabric (design image and
// conversion settings), Jacquard > Convert design is chosen with the
// keyboard, the converted weave is shown in the weave editor (F2) and File >
// Save weave as... writes it; the loader library reads the file back.
#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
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
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;

using weavegen::line;
using namespace std::chrono_literals;

std::string reportPath, savePath;

void key(const std::string &k) {
    qtest::run({"xdotool", "key", k});
    pump(300ms);
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "loaded " << designImage.width << "x" << designImage.height << " " << designImage.jacquardWeaveWidth << "x"
        << designImage.jacquardWeaveHeight << "\n";
    // The main window has the focus; the Jacquard menu is the sixth of the bar.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    for (int i = 0; i < 5; ++i) key("Right");
    key("Down");  // posts the pulldown
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/jacquard_menu.png"});
    key("c");  // the entry's mnemonic
    out << "pending " << conversionPending << "\n";
    for (int i = 0; i < 200 && !(conversionDone && weaveState.ends == 12); ++i) pump(50ms);
    out << "done " << conversionDone << "\n";
    out << "weave " << inproc::weaveRows() << "\n";
    key("F2");
    pump(1000ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/jacquard_convert.png"});
    // File > "Save weave as..." (the sixth entry of the File menu) with the
    // keyboard; the name goes into the dialog's text field and Return saves.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    key("Return");
    for (int i = 0; i < 5; ++i) key("Down");
    key("Return");
    Widget dialog = XtNameToWidget(topLevel, "*saveload");
    auto viewable = [](Widget w) {
        XWindowAttributes a;
        return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
    };
    for (int i = 0; i < 200 && !viewable(dialog); ++i) pump(50ms);
    out << "dialog " << viewable(dialog) << "\n";
    if (viewable(dialog)) {
        Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
        pump(300ms);
        XSetInputFocus(XtDisplay(dialog), XtWindow(XtParent(dialog)), RevertToParent, CurrentTime);
        XmProcessTraversal(text, XmTRAVERSE_CURRENT);
        XmTextFieldSetString(text, const_cast<char *>(savePath.c_str()));
        pump(200ms);
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/jacquard_save_weave.png"});
        key("Return");
        for (int i = 0; i < 100 && access(savePath.c_str(), F_OK) != 0; ++i) pump(50ms);
    }
    out.close();
    std::fflush(stdout);
    _exit(0);
}

std::string fabricText() {
    const weavegen::Rows plain = {"10", "01"}, twill = {"110", "011", "101"};
    auto block = [](const weavegen::Rows &r) {
        return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
               line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
    };
    const std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                             line("Y_END") + "# osnova\n" + "0\n#\n0\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    const std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                              line("JAC_WEAVE_X=", "12") + line("JAC_WEAVE_Y=", "8") +
                              line("IMAGE_COLOR=", "0\x01" "10 20 30") + "3\n" +
                              line("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n" +
                              weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
    const std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "3") + line("WEAVE_NO=", "10 20 30") +
                                   block(plain) + line("WEAVE_NO=", "200 100 50") + block(twill) + line("END");
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + block({"1010", "0101", "1010", "0101"}) + image +
           conversion;
}

// Pick i shows design row 1 - i / 4, end h column h / 4.
std::string expectedRows() {
    const uint8_t design[2][3] = {{0, 1, 1}, {0, 0, 1}};
    const weavegen::Rows plain = {"10", "01"}, twill = {"110", "011", "101"};
    std::string s;
    for (int i = 0; i < 8; ++i) {
        for (int h = 0; h < 12; ++h) {
            const weavegen::Rows &w = design[1 - i / 4][h / 4] ? twill : plain;
            s += w[size_t(i) % w.size()][size_t(h) % w[0].size()];
        }
        s += i < 7 ? "," : "";
    }
    return s;
}

}  // namespace

TEST(ConvertDesign, JacquardMenuConvertsTheLoadedDesign) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, fabricText());
    savePath = home.file("converted.bnd");
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#END\n", walk, &reportPath, fabric);
    const std::string &output = w.output;
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["loaded"], "3x2 12x8") << output;
    EXPECT_EQ(r["done"], "1");
    EXPECT_EQ(r["weave"], expectedRows());
    EXPECT_NE(output.find("conversion 12x8 in "), std::string::npos) << output;
    // The saved weave, read back by the loader library, is the one computed
    // (as an image: the last pick on top).
    EXPECT_EQ(r["dialog"], "1");
    std::string pbm;
    ASSERT_EQ(qtest::run({QLOAD_PATH, "--ppm", savePath}, &pbm), 0) << output;
    std::string want = "P4\n12 8\n";
    const std::string expected = expectedRows();
    for (int i = 7; i >= 0; --i) {
        int bits = 0;
        for (int h = 0; h < 12; ++h) bits = bits << 1 | (expected[size_t(i) * 13 + size_t(h)] == '1');
        bits <<= 4;
        want += char(bits >> 8);
        want += char(bits & 0xff);
    }
    EXPECT_EQ(pbm, want);
}
