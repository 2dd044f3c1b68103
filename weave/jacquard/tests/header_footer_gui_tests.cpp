// The header and footer in the running quillo, on a fabric with its loom
// layout: 'k' raises the loom output dialog, whose header/footer panel shows
// the three bands of its preview; a label typed into the header's label
// field, Build puts footer, body and header into the weave; F2 shows the
// longer weave, and a weave file saved from it counts the picks.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <X11/Intrinsic.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "fabric/fabric_state.h"
#include "fabric/save_files.h"
#include "jacquard/header_footer.h"
#include "jacquard/loom_layout.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/unitfields.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportCount = 0;
std::string gExtra;

std::string headerFooterFieldText(Widget w) {
    if (!w) return "none";
    char *t = XmTextFieldGetString(w);
    std::string text = t ? t : "";
    XtFree(t);
    return text;
}

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "dialog " << windowMapped[12] << "\n";
    out << "editor " << windowMapped[3] << "\n";
    out << "format " << loomLayout.cardFormat << "\n";
    out << "preview " << geometryOf(slot(781)) << "\n";
    out << "label " << geometryOf(slot(360)) << "\n";
    out << "build " << geometryOf(named("*hfBuild")) << "\n";
    out << "picks " << weaveState.picks << "\n";
    out << "ends " << weaveState.ends << "\n";
    out << "band " << headerFooterBand << "\n";
    out << "labeltext " << headerFooter.text[0] << "\n";
    for (int b = 0; b < 3; ++b)
        out << "weave" << b << " " << headerFooterWeaves[b].matrix.width << "x" << headerFooterWeaves[b].matrix.height
            << "\n";
    out << gExtra;
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    gExtra.clear();
    std::istringstream in(command);
    std::string word;
    in >> word;
    // The dialog at the top of the screen, in front.
    if (word == "front") {
        Widget w = slot(kSlotLoomDialog);
        while (w && !XtIsShell(w)) w = XtParent(w);
        if (w) XtVaSetValues(w, XmNx, 0, XmNy, 0, nullptr);
        raiseShellOfWidget(slot(kSlotLoomDialog));
    }
    // Weaves for the text and the separator bands (as the weave browser would give).
    if (word == "weaves") {
        makeBasicWeaveEntry(&headerFooterWeaves[0], 3);
        makeBasicWeaveEntry(&headerFooterWeaves[2], 102);
        redrawHeaderFooterPreview();
    }
    if (word == "hide") hideShellOfWidget(slot(kSlotLoomDialog));
    if (word == "saveweave") {
        std::string path;
        in >> path;
        setSetupPath(SK_PATH_WEAVES, path.c_str());
        gExtra += "saved " + std::to_string(saveAgain(1)) + "\n";
    }
    // Jacquard > Card to weave with the reed width field (slot 206) at 100.
    if (word == "cardtoweave") {
        fabricProperties.reedWidth = 100;
        showUnitField(29);
        gExtra += "reedbefore " + headerFooterFieldText(slot(206)) + "\n";
        XtCallCallbacks(named("*cardToWeaveItem"), XmNactivateCallback, nullptr);
        gExtra += "reedafter " + headerFooterFieldText(slot(206)) + "\n";
        gExtra += "reedwidth " + std::to_string(fabricProperties.reedWidth != 100) + "\n";
        showUnitField(29);
        gExtra += "reedshown " + headerFooterFieldText(slot(206)) + "\n";
    }
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

qdriver::Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

std::string fabricText() {
    using weavegen::line;
    weavegen::Rows rows = weavegen::randomRows(48, 16, 86);
    const weavegen::Rows selvedge = {"1100", "0110", "0011", "1001"};
    return "# Fabric\njacquard 48 x 16\n#\n300 250\n#\n" + line("FNAME=", "Rose") +
           "# osnova\n0\n#\n-1\n48A\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n16a\n" + line("BINDING") +
           line("DIM=", "48 16") + line("BATMAP=") + weavegen::weaveBytes(rows, 48) + line("END") +
           line("LOOM_LAYOUT") + line("NO_HOOKS=", "56") + line("CAM_FORMAT=", "Staubli JC5") +
           line("HOOK_LAYOUT=", "4C 48B 4D") + line("WEAVE_NO=", "0") + line("BINDING") + line("DIM=", "4 4") +
           line("BATMAP=") + weavegen::weaveBytes(selvedge, 4) + line("END") + line("END");
}

}  // namespace

TEST(HeaderFooterGui, LabelBuiltIntoTheWeave) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::writeFile(home.file(".velmor"), "#SAVE_LOOM_LAYOUT_IN_FABRIC=1\n#END\n");
    const std::string fabric = home.file("rose.fab");
    qtest::writeFile(fabric, fabricText());
    pid_t pid = -1;
    qdriver::Report r = qdriver::startQuillo(home, workDir, fabric, started, &pid);
    ASSERT_FALSE(r["number"].empty());
    const std::string out = qtest::readText(home.file("out"));
    for (int s : {360, 361, 774, 775, 777, 779, 781, 782, 783, 801})
        EXPECT_EQ(out.find("uninitialised widget " + std::to_string(s) + "\n"), std::string::npos) << s;
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);

    r = qdriver::waitFor(workDir, [](qdriver::Report &x) { return x["format"] == "7"; });
    qdriver::clickOn(r["main"]);
    qdriver::keys({"k"});
    r = qdriver::waitFor(workDir, [](qdriver::Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    r = ask("front");
    std::this_thread::sleep_for(500ms);
    r = ask("weaves");
    EXPECT_EQ(r["weave0"], "3x3");
    EXPECT_EQ(r["weave2"], "2x2");
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_header_footer_panel.png");

    // A click on the separator band selects it.
    const qdriver::Box p = qdriver::box(r["preview"]);
    ASSERT_GT(p.h, 30);
    qdriver::xdotool({"mousemove", "--sync", std::to_string(p.x + p.w / 2), std::to_string(p.y + p.h * 5 / 6), "click",
                      "1"});
    r = qdriver::waitFor(workDir, [](qdriver::Report &x) { return x["band"] == "2"; });
    EXPECT_EQ(r["band"], "2");

    // The label typed, then Build in mode 0.
    qdriver::clickOn(r["label"]);
    qdriver::xdotool({"type", "--delay", "40", "ROSE"});
    r = ask();
    // The button is wider than the scrolled panel shows: its left end.
    const qdriver::Box b = qdriver::box(r["build"]);
    ASSERT_GT(b.w, 0);
    qdriver::xdotool({"mousemove", "--sync", std::to_string(b.x + 30), std::to_string(b.y + b.h / 2), "click", "1"});
    r = qdriver::waitFor(workDir, [](qdriver::Report &x) { return x["picks"] != "16"; });
    EXPECT_EQ(r["labeltext"], "ROSE");
    EXPECT_EQ(r["picks"], std::to_string(4 + 200 + 16 + 200 + 4));
    EXPECT_EQ(r["ends"], "48");
    // F2 over the main window: the weave editor with the longer weave.
    r = ask("hide");
    std::this_thread::sleep_for(300ms);
    qdriver::clickOn(r["main"]);
    qdriver::keys({"F2"});
    r = qdriver::waitFor(workDir, [](qdriver::Report &x) { return x["editor"] == "1"; });
    EXPECT_EQ(r["editor"], "1");
    std::this_thread::sleep_for(800ms);
    qdriver::screenshot("quillo_header_footer_weave.png");
    const std::string saved = home.file("long.wea");
    r = ask("saveweave " + saved);
    EXPECT_EQ(r["saved"], "1");
    const std::string text = qtest::readText(saved);
    EXPECT_NE(text.find("DIM=48 424"), std::string::npos) << text.substr(0, 300);
    // The weave from the card: the reed width field follows the fabric's new width.
    r = ask("cardtoweave");
    EXPECT_EQ(r["reedbefore"].rfind("100", 0), 0u) << r["reedbefore"];
    EXPECT_EQ(r["reedwidth"], "1");
    EXPECT_EQ(r["reedafter"], r["reedshown"]);
    EXPECT_NE(r["reedafter"], r["reedbefore"]);
    qdriver::stopQuillo(pid);
}
