// The user's path through the multi-image conversion: quillo starts on a
// jacquard fabric (design, conversion settings, a loom layout whose cards go
// to a folder of the test), Jacquard > "Convert several images..." opens the
// window, two images of the test are added with "Add image...", the float
// check is switched off and Start converts both: the rows show their states,
// the cards are in the folder and the browser stub is called on the report.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <X11/Intrinsic.h>
#include <Xm/FileSB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "design_bmp.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "in_process_quillo.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_output_x.h"
#include "jacquard/multi_image.h"
#include "qtest.h"
#include "qxvfb.h"
#include "shell/quillo.h"
#include "shell/shell_names.h"
#include "fabric/browse_hooks.h"
#include "shell/slots.h"
#include "weave_editor/long_floats.h"
#include "weave_writer.h"

namespace {

using inproc::pump;
using inproc::pumpUntil;
using weavegen::line;
using namespace std::chrono_literals;

std::string reportPath, cardsDir, imagePaths[2];

Widget named(const char *name) { return XtNameToWidget(topLevel, name); }

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

void key(const std::string &k) {
    qtest::run({"xdotool", "key", k});
    pump(300ms);
}

// A click in the middle of a widget.
void click(Widget w) {
    if (!w || !XtIsRealized(w)) return;
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XtTranslateCoords(w, Position(width / 2), Position(height / 2), &x, &y);
    qtest::run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    pump(300ms);
}

void shot(const char *name) { qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + name}); }

std::string states() {
    std::string s;
    for (int r = 0; r < 2; ++r) s += std::to_string(int(multiImageRun.state[r])) + (r ? "" : ",");
    return s;
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "loaded " << designImage.width << "x" << designImage.height << "\n";
    // The Jacquard menu is the sixth of the bar; the entry is its second.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    for (int i = 0; i < 5; ++i) key("Right");
    key("Down");
    key("Down");
    key("Return");
    Widget window = named("*multiImageWindow");
    pumpUntil([&] { return viewable(window); });
    out << "window " << viewable(window) << "\n";
    // Each image through "Add image...": the file dialog, its path, Return.
    for (int i = 0; i < 2; ++i) {
        click(named("*miAdd"));
        Widget dialog = named("*saveload");
        pumpUntil([&] { return viewable(dialog); });
        pump(300ms);
        Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
        XmTextFieldSetString(text, const_cast<char *>(imagePaths[i].c_str()));
        pump(200ms);
        click(XmFileSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
        pumpUntil([&] { return !multiImagePaths[i].empty() && !viewable(dialog); });
    }
    out << "rows " << multiImageRowText(0) << "|" << multiImageRowText(1) << "\n";
    // The image browser hands a file to the ring: the next row's name field
    // shows its name.
    {
        const int row = multiImageIndex;
        browseAddMultiImage(imagePaths[1].c_str());
        pump(300ms);
        Widget field = named(("*miName" + std::to_string(row)).c_str());
        char *t = field ? XmTextFieldGetString(field) : nullptr;
        out << "browsedrow " << row << " " << (t ? t : "") << "\n";
        XtFree(t);
    }
    // The wheel over the second row's picks field: down stays at 0, up twice gives 2.
    {
        Widget picks = named("*miPick1");
        Position x = 0, y = 0;
        Dimension width = 0, height = 0;
        if (picks) {
            XtVaGetValues(picks, XmNwidth, &width, XmNheight, &height, nullptr);
            XtTranslateCoords(picks, Position(width / 2), Position(height / 2), &x, &y);
        }
        qtest::run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "5"});
        pump(200ms);
        char *t = picks ? XmTextFieldGetString(picks) : nullptr;
        out << "wheeldown " << (t ? t : "") << "\n";
        XtFree(t);
        qtest::run({"xdotool", "click", "4", "click", "4"});
        pump(300ms);
        t = picks ? XmTextFieldGetString(picks) : nullptr;
        out << "wheelup " << (t ? t : "") << "\n";
        XtFree(t);
    }
    // The weave size menu: on a multi-weft conversion the float-fix switch
    // of the jacquard window shows only with the size mode 3.
    {
        const int keptMode = userMode;
        userMode = 0;  // the full user mode: the switch is not one of the simplified mode's
        convertImageCommand("7");
        auto pickSize = [](const char *entry) {
            if (Widget w = named(entry)) XtCallCallbacks(w, XmNactivateCallback, nullptr);
            pump(200ms);
        };
        auto fixShown = [] { return slot(513) && XtIsManaged(slot(513)) ? 1 : 0; };
        pickSize("*miSize3");
        out << "sizemode " << conversionSettings.weaveSizeMenu << fixShown();
        pickSize("*miSize2");
        out << " " << conversionSettings.weaveSizeMenu << fixShown() << "\n";
        userMode = keptMode;
        convertImageCommand("3");
        pump(200ms);
    }
    out << "loomsetupbefore " << loomWeavesViewSetUp() << "\n";
    // The float check: off with a click, on again with the next; the run
    // checks the floats of each converted weave and makes the long-float
    // report text with the cut-float lines of a fabric with cut floats.
    click(named("*miFloatCheck"));
    out << "floatcheck " << multiImageRun.floatCheck;
    click(named("*miFloatCheck"));
    out << multiImageRun.floatCheck << "\n";
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeLengthSim = 7;
    shot("quillo_multi_image_rows.png");
    click(named("*miStart"));
    pumpUntil([] { return multiImageRun.state[0] == kMiDone; });
    shot("quillo_multi_image_running.png");
    pumpUntil([] { return !multiImageRun.running; }, 20000ms);
    out << "states " << states() << "\n";
    {
        std::string text = lastLongFloatReport();
        for (char &c : text)
            if (c == '\n') c = '|';
        out << "floatreport " << text << "\n";
    }
    out << "windowafter " << viewable(window) << "\n";
    // The start showed the loom output dialog for its loom weaves view; the
    // first step closed it again.
    out << "loomsetupafter " << loomWeavesViewSetUp() << "\n";
    out << "loomdialogafter " << viewable(slot(kSlotLoomDialog)) << "\n";
    out << "report " << multiImageRun.reportPath << "\n";
    // The browser starts a second after the end.
    pump(1500ms);
    // Opened again, the list shows both rows converted.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    for (int i = 0; i < 5; ++i) key("Right");
    key("Down");
    key("Down");
    key("Return");
    pumpUntil([&] { return viewable(window); });
    pump(500ms);
    shot("quillo_multi_image_done.png");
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
                             line("Y_END") + "# osnova\n" + "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    const std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                              line("JAC_WEAVE_X=", "12") + line("JAC_WEAVE_Y=", "8") + line("FLOAT_TYPE=", "0 0") +
                              line("FLOAT_LIMITS=", "20 20 20 20") + line("IMAGE_COLOR=", "0\x01" "10 20 30") + "3\n" +
                              line("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n" +
                              weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
    const std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "3") + line("WEAVE_NO=", "10 20 30") +
                                   block(plain) + line("WEAVE_NO=", "200 100 50") + block(twill) + line("END");
    const std::string layout = line("LOOM_LAYOUT") + line("NO_HOOKS=", "40") + line("CAM_FORMAT=", "Staubli JC5") +
                               line("HOOK_LAYOUT=", "40B") + line("JAC_DST=", "3") +
                               line("JAC_OTHER_DST=", cardsDir + "/old") + line("END");
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + block({"1010", "0101", "1010", "0101"}) + image +
           conversion + layout;
}

}  // namespace

TEST(MultiImageGui, TwoImagesConvertedFromTheJacquardMenu) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    cardsDir = home.file("cards");
    ASSERT_EQ(qtest::run({"mkdir", cardsDir}), 0);
    const std::vector<uint32_t> palette = {0x0a141e, 0xc86432};
    imagePaths[0] = home.file("rose_3.bmp");
    imagePaths[1] = home.file("lily.bmp");
    qtest::writeFile(imagePaths[0], designbmp::indexedBmp({{0, 1, 1}, {1, 0, 0}}, palette));
    qtest::writeFile(imagePaths[1], designbmp::indexedBmp({{1, 1, 0, 0}, {0, 0, 1, 1}, {1, 0, 1, 0}}, palette));
    const std::string stub = home.file("browser"), log = home.file("browser.log");
    qtest::writeFile(stub, "#!/bin/sh\necho \"$@\" >> " + log + "\n");
    chmod(stub.c_str(), 0755);
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, fabricText());
    const inproc::Walk w = inproc::runQuilloWalk(
        server, home, "#SAVE_LOOM_LAYOUT_IN_FABRIC=1\n#WWW_BROWSER_COMMAND=" + stub + "\n#END\n", walk, &reportPath,
        fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["loaded"], "3x2") << w.output;
    EXPECT_EQ(r["window"], "1");
    EXPECT_EQ(r["rows"], "1: rose_3.bmp (3x2)|2: lily.bmp (4x3)");
    EXPECT_EQ(r["browsedrow"], "2 lily");
    EXPECT_EQ(r["floatcheck"], "01");
    const std::string cutLines = "|Fil coupé|Cut length: 7";
    ASSERT_GE(r["floatreport"].size(), cutLines.size()) << r["floatreport"];
    EXPECT_EQ(r["floatreport"].substr(r["floatreport"].size() - cutLines.size()), cutLines) << r["floatreport"];
    EXPECT_EQ(r["sizemode"], "31 20");
    EXPECT_EQ(r["states"], "2,2") << w.output << w.errors;
    EXPECT_EQ(r["windowafter"], "0") << "the window closes at the end of the run";
    // The cards under the rows' names, in the layout's folder.
    const std::vector<std::string> files = qtest::listFiles(cardsDir);
    std::string joined;
    for (const auto &f : files) joined += f + " ";
    EXPECT_NE(joined.find("rose_3"), std::string::npos) << joined;
    EXPECT_NE(joined.find("lily"), std::string::npos) << joined;
    EXPECT_EQ(r["wheeldown"], "0");
    EXPECT_EQ(r["wheelup"], "2");
    EXPECT_EQ(r["loomsetupbefore"], "0");
    EXPECT_EQ(r["loomsetupafter"], "1");
    EXPECT_EQ(r["loomdialogafter"], "0");
    // The JC5 cards close with the execution list under the date: the second
    // row woven for the 2 picks the wheel gave it.
    const std::vector<std::string> lists = qtest::listFiles(cardsDir, ".jx5");
    ASSERT_EQ(lists.size(), 1u) << joined;
    const std::string list = qtest::readText(lists[0]);
    EXPECT_NE(list.find(std::string("\0\0\0\xC8\0\0\0\x12\0\0\0\x03\0\0\0\0rose_3.jc5", 26)), std::string::npos);
    EXPECT_NE(list.find(std::string("\0\0\0\xC8\0\0\0\x10\0\0\0\x01\0\0\0\x02lily.jc5", 24)), std::string::npos);
    // The report lies in the run's folder and the browser was given it.
    ASSERT_FALSE(r["report"].empty());
    EXPECT_EQ(r["report"].rfind(cardsDir + "/", 0), 0u) << r["report"];
    EXPECT_EQ(access(r["report"].c_str(), F_OK), 0);
    EXPECT_NE(qtest::readText(log).find("file://" + r["report"]), std::string::npos) << qtest::readText(log);
}
