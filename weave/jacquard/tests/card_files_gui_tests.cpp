// Writing a card in the running quillo: a fabric whose loom layout names the
// other destination (a folder of the test) and Staubli JC5; 'k' raises the
// loom output dialog, a card name is typed, "Write card" pressed: the card
// file is in that folder and libQload's reader gives back the card. The Loom
// menu's "Write card" writes under the name then in the field.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <Xm/FileSB.h>
#include <Xm/TextF.h>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "jacquard/card_files_multi.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/view/fabric_view.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportCount = 0;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

using qdriver::geometryOf;

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "loom " << geometryOf(named("*loomCascade")) << "\n";
    out << "writeentry " << geometryOf(named("*writeCardItem")) << "\n";
    out << "namefield " << geometryOf(named("*loomCardName")) << "\n";
    out << "writebutton " << geometryOf(named("*loomWriteCard")) << "\n";
    out << "dialog " << windowMapped[12] << "\n";
    out << "format " << loomLayout.cardFormat << "\n";
    out << "written " << writtenCardNames.size() << "\n";
    auto viewable = [](Widget w) {
        XWindowAttributes a;
        return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
    };
    out << "multientry " << geometryOf(named("*multiFileItem")) << "\n";
    out << "multiwindow " << viewable(named("*multiFileWindow")) << "\n";
    out << "addbutton " << geometryOf(named("*multiFileAdd")) << "\n";
    out << "startbutton " << geometryOf(named("*multiFileStart")) << "\n";
    out << "list " << geometryOf(slot(kSlotMultiFileList)) << "\n";
    out << "cursor " << cardListIndex << "\n";
    out << "filedialog " << viewable(named("*saveload")) << "\n";
    if (Widget dialog = named("*saveload"))
        out << "okbutton " << geometryOf(XmFileSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON)) << "\n";
    out << "running " << multiFileList.running << "\n";
    // The states of the rows that hold a fabric.
    out << "rows";
    for (int r = 0; r < kMultiFileRows; ++r)
        if (!cardListPaths[r].empty()) out << " " << int(multiFileList.state[r]);
    out << "\n";
    out << "cardtoweave " << geometryOf(named("*cardToWeaveItem")) << "\n";
    out << "ends " << totalWarpEnds << "\n";
    out << "reednumber " << fabricProperties.reedNumber << "\n";
    out << "widthinreed " << fabricProperties.widthInReed << "\n";
    out << "perdent " << meanWarpSpacingValue() << "\n";
    out << "last " << (writtenCardNames.empty() ? std::string() : writtenCardNames.back()) << "\n";
    out << "cardrows";
    for (int r = 0; r < loomCard.rows; ++r) {
        out << " ";
        for (int b = 0; b < loomCard.rowBits; ++b) out << char('0' + loomCard.bit(r, b));
    }
    out << "\n";
    qdriver::writeReport(workDir, out.str());
}

// "path P": P into the file dialog's text field (the test then presses Return).
void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        if (command.rfind("path ", 0) == 0) {
            if (Widget dialog = named("*saveload")) {
                Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
                XmProcessTraversal(text, XmTRAVERSE_CURRENT);
                XmTextFieldSetString(text, const_cast<char *>(command.substr(5).c_str()));
            }
        }
        writeReport();
    });
}

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

std::string fabricText(const std::string &cards, uint32_t seed = 45) {
    using weavegen::line;
    const weavegen::Rows rows = weavegen::randomRows(24, 16, seed);
    // A technical header: the multi-file list takes only such fabrics.
    return "# Fabric\nTECH\n#\n300 250\n0 70 0 1 1 0 0 0 0\n#\n" + line("FNAME=", "Card") +
           "# osnova\n0\n#\n-1\n24A\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n16a\n" + line("BINDING") +
           line("DIM=", "24 16") + line("BATMAP=") + weavegen::weaveBytes(rows, 24) + line("END") +
           line("LOOM_LAYOUT") + line("NO_HOOKS=", "40") + line("CAM_FORMAT=", "Staubli JC5") +
           line("HOOK_LAYOUT=", "40B") + line("JAC_DST=", "3") + line("JAC_OTHER_DST=", cards + "/old") + line("END");
}

// A PBM (P4) read into rows of 0 and 1.
std::vector<std::string> pbmRows(const std::string &pbm) {
    std::istringstream in(pbm);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    in.get();
    std::vector<std::string> rows;
    const size_t stride = size_t(w + 7) / 8;
    for (int y = 0; magic == "P4" && y < h; ++y) {
        std::string bytes(stride, '\0'), row;
        in.read(bytes.data(), std::streamsize(stride));
        for (int x = 0; x < w; ++x) row += char('0' + ((uint8_t(bytes[size_t(x) / 8]) >> (7 - x % 8)) & 1));
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Replaces the text of the focused field.
void typeName(const std::string &geometry, const char *name) {
    clickOn(geometry);
    keys({"End"});
    for (int i = 0; i < 24; ++i) keys({"BackSpace"});
    xdotool({"type", "--delay", "20", name});
}

class CardFilesGui : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->display().c_str(), 1);
        workDir = home.path();
        cards = home.file("cards");
        ASSERT_EQ(qtest::run({"mkdir", cards}), 0);
        // The user mode: the simplified mode hides controls this walk uses.
        qtest::writeFile(home.file(".velmor"), "#SAVE_LOOM_LAYOUT_IN_FABRIC=1\n#PROGRAM_MODE=0\n#END\n");
        const std::string fabric = home.file("card.fab");
        qtest::writeFile(fabric, fabricText(cards));
        Report r = qdriver::startQuillo(home, workDir, fabric, started, &pid);
        ASSERT_FALSE(r["number"].empty());
    }
    void TearDown() override {
        qdriver::stopQuillo(pid);
    }
    std::unique_ptr<qtest::XvfbServer> server;
    qtest::TempDir home;
    std::string cards;
    pid_t pid = -1;
};

}  // namespace

TEST_F(CardFilesGui, WriteCardFromTheDialogAndTheLoomMenu) {
    const std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);

    Report r = ask();
    EXPECT_EQ(r["format"], "7");
    clickOn(r["main"]);
    keys({"k"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");

    // A card name typed into the dialog, then "Write card".
    typeName(r["namefield"], "rose");
    r = ask();
    clickOn(r["writebutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["written"] == "1"; });
    qdriver::screenshot("quillo_write_card.png");
    const std::string path = cards + "/rose.jc5";
    ASSERT_EQ(r["last"], path);
    std::string pbm;
    ASSERT_EQ(qtest::run({qtest::runDir() + "/bin/qload", "--ppm", "--loader", "14", path}, &pbm), 0);
    const std::vector<std::string> card = words(r["cardrows"]);
    ASSERT_EQ(card.size(), 16u);
    EXPECT_EQ(pbmRows(pbm), card);

    // Loom > Write card, under the name now in the field.
    typeName(r["namefield"], "lily");
    r = ask();
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["writeentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["written"] == "2"; });
    EXPECT_EQ(r["last"], cards + "/lily.jc5");
    EXPECT_EQ(qtest::listFiles(cards).size(), 2u) << "no temporary file left";
}

TEST_F(CardFilesGui, CardsFromSeveralFabrics) {
    // Two fabrics of the test, each with its own weave.
    std::vector<std::string> fabrics;
    for (int i = 0; i < 2; ++i) {
        fabrics.push_back(home.file("f" + std::to_string(i) + ".fab"));
        qtest::writeFile(fabrics.back(), fabricText(cards, uint32_t(70 + i)));
    }
    // Loom > "Cards from several fabrics..." opens the window.
    Report r = ask();
    clickOn(r["main"]);
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["multientry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["multiwindow"] == "1"; });
    ASSERT_EQ(r["multiwindow"], "1");
    // Each fabric through "Add fabric...": the file dialog, the path, Return.
    for (size_t i = 0; i < fabrics.size(); ++i) {
        r = ask();
        clickOn(r["addbutton"]);
        r = qdriver::waitFor(workDir, [](Report &x) { return x["filedialog"] == "1"; });
        ASSERT_EQ(r["filedialog"], "1");
        r = ask("path " + fabrics[i]);
        clickOn(r["okbutton"]);
        const std::string want = i == 0 ? "0" : "0 0";
        r = qdriver::waitFor(workDir, [&want](Report &x) { return x["rows"] == want && x["filedialog"] == "0"; });
        ASSERT_EQ(r["rows"], want);
    }
    // A click on the first row of the list puts the cursor there; Start
    // writes both cards, one after the other.
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(r["list"]) >> x >> y >> w >> h;
    ASSERT_GT(h, 0);
    xdotool({"mousemove", "--sync", std::to_string(x + w / 2), std::to_string(y + h / 40), "click", "1"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["cursor"] == "0"; });
    ASSERT_EQ(r["cursor"], "0");
    qdriver::screenshot("quillo_multi_file_list.png");
    clickOn(r["startbutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["rows"] == "2 2" && x["running"] == "0"; });
    ASSERT_EQ(r["rows"], "2 2");
    EXPECT_EQ(r["multiwindow"], "0") << "the window closes at the end of the run";
    const std::vector<std::string> last = words(r["cardrows"]);
    for (int i = 0; i < 2; ++i) {
        const std::string path = cards + "/f" + std::to_string(i) + ".fab.jc5";
        std::string pbm;
        ASSERT_EQ(qtest::run({qtest::runDir() + "/bin/qload", "--ppm", "--loader", "14", path}, &pbm), 0) << path;
        const std::vector<std::string> back = pbmRows(pbm);
        EXPECT_EQ(back.size(), 16u);
        // The last fabric loaded is the second: its card is the one shown.
        if (i == 1) {
            EXPECT_EQ(back, last);
        }
    }
    // Opened again, the list shows both rows written.
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["multientry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["multiwindow"] == "1"; });
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_multi_file_written.png");
    // The first fabric added again into its row (the cursor is back on it):
    // the row waits again; the other keeps its state.
    ASSERT_EQ(r["cursor"], "0");
    clickOn(r["addbutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["filedialog"] == "1"; });
    ASSERT_EQ(r["filedialog"], "1");
    r = ask("path " + fabrics[0]);
    clickOn(r["okbutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["rows"] == "0 2" && x["filedialog"] == "0"; });
    EXPECT_EQ(r["rows"], "0 2");
    EXPECT_EQ(r["cursor"], "1");
}

// Loom > Card to weave sets the ends from the card and then estimates the
// width in the reed from the ends, the denting and the reed number.
TEST_F(CardFilesGui, CardToWeaveEstimatesTheWidthInTheReed) {
    Report r = ask();
    const std::string before = r["widthinreed"];
    clickOn(r["main"]);
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["cardtoweave"]);
    r = qdriver::waitFor(workDir, [&before](Report &x) { return x["widthinreed"] != before; });
    const double ends = std::stod(r["ends"]), reed = std::stod(r["reednumber"]), perDent = std::stod(r["perdent"]);
    ASSERT_GT(reed * perDent, 0.0);
    EXPECT_NEAR(std::stod(r["widthinreed"]), ends / (perDent * reed), 0.01) << "before " << before;
}
