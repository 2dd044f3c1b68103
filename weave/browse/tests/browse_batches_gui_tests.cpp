// The browsers' batches and tools in the running quillo. The weave
// browser (Alt+b over a folder of four weaves): button 3 on a weave 3 ends
// wide shows the cloth under all shifts as the pop-up's picture, tiles of
// 100 pixels, and leaves the weave as it was; "=" steps the slideshow and a
// key move stops it; Alt+S saves every weave again and ends with "Batch
// finished.". The fabric browser ("b" over three TECH fabrics): Alt+s saves
// every fabric again; the pop-up's "Export as XML and HTML" walks all three,
// reports "Exported 3 files" and leaves each fabric's XML and page.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <X11/Intrinsic.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "browse/fabric_browse_batches.h"
#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "browse/weave_browse.h"
#include "browse/weave_browse_tools.h"
#include "colour/patterns.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_weaves.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

extern uint8_t fabricModified;
void setFabricModified(int flag);

namespace {

std::string workDir;
int reportCount = 0;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

std::string bitsOf(const BitMatrix &m) {
    std::string s;
    for (int y = 0; y < m.height && m.bits; ++y)
        for (int x = 0; x < m.width; ++x) s += char('0' + getMatrixBit(&m, x, y));
    return s;
}

void writeReport() {
    std::ostringstream out;
    const WeaveBrowseState &b = weaveBrowse;
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "grid " << geometryOf(slot(kSlotWeaveBrowseGrid)) << "\n";
    out << "mapped " << windowMapped[11] << "\n";
    out << "busy " << b.busy << "\n";
    out << "items " << b.itemCount << "\n";
    out << "cells " << b.cells << "\n";
    out << "position " << b.position << "\n";
    out << "columns " << b.columns << "\n";
    out << "picture " << weaveBrowsePictureSize() << "\n";
    const int item = weaveBrowseItemAt(b.position);
    out << "current " << (item >= 0 ? b.items[item].name : "-") << "\n";
    out << "currentBits " << (item >= 0 ? bitsOf(b.items[item].matrix) : "-") << "\n";
    out << "warpColours " << int(patternRecords[0].colorsInUse) << "\n";
    out << "weftColours " << int(patternRecords[1].colorsInUse) << "\n";
    out << "resaving " << weaveResave.running << " " << weaveResave.saved << "\n";
    Widget label = slot(kSlotWeaveBrowseMenuContent);
    Pixmap pm = 0;
    if (label) XtVaGetValues(label, XmNlabelPixmap, &pm, nullptr);
    unsigned pw = 0, ph = 0;
    if (pm && pm != XmUNSPECIFIED_PIXMAP) {
        Window root;
        int x, y;
        unsigned border, depth;
        XGetGeometry(XtDisplay(label), pm, &root, &x, &y, &pw, &ph, &border, &depth);
    }
    out << "shiftPixmap " << pw << " " << ph << "\n";
    Widget menu = label ? XtParent(label) : nullptr;
    out << "popup " << (menu && XtIsManaged(menu)) << "\n";
    Widget info = slot(kSlotInformationDialog);
    out << "information " << (info && XtIsManaged(info)) << " " << qdriver::textLineOf(info) << "\n";
    out << "editor " << weaveState.weave.width << "x" << weaveState.weave.height << "\n";
    // The fabric browser.
    out << "fmapped " << windowMapped[17] << "\n";
    out << "fbusy " << fabricBrowse.busy << "\n";
    out << "fitems " << fabricItemCount << "\n";
    out << "fcurrent " << fabricNameAtPosition(fabricBrowseCurrentPosition) << "\n";
    out << "batches " << fabricBatches.running[0] << fabricBatches.running[1] << fabricBatches.running[2] << "\n";
    out << "exported " << fabricBatches.exported << "\n";
    out << "skipped " << fabricBatches.skipped << "\n";
    out << "modified " << int(fabricModified) << "\n";
    std::string cardName;
    if (Widget f = slot(kSlotCardName)) {
        char *t = XmTextFieldGetString(f);
        cardName = t ? t : "";
        XtFree(t);
    }
    out << "cardName " << cardName << "\n";
    out << "cardFile " << cardOutputName(1) << "\n";
    qdriver::writeReport(workDir, out.str());
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        if (command.rfind("activate ", 0) == 0) {
            if (Widget w = named(command.substr(9).c_str())) XtCallCallbacks(w, XmNactivateCallback, nullptr);
        } else if (command == "toDesktop") {
            // Cards into the home's Desktop folder (destination 1).
            loomOutput.destination = 1;
        } else if (command == "unmodify") {
            setFabricModified(0);
        } else if (command == "closeInfo") {
            if (Widget info = slot(kSlotInformationDialog)) XtUnmanageChild(info);
        }
        writeReport();
    });
}

using qdriver::keys;
using qdriver::Report;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }
template <typename Pred>
Report waitFor(Pred p) {
    return qdriver::waitFor(workDir, p);
}
// A longer wait (the export takes 5 s between fabrics).
template <typename Pred>
Report waitLong(Pred p, int rounds) {
    Report r = waitFor(p);
    for (int i = 1; i < rounds && !p(r); ++i) r = waitFor(p);
    return r;
}

void moveInto(const std::string &geometry, int dx, int dy) {
    const qdriver::Box b = qdriver::box(geometry);
    qdriver::xdotool({"mousemove", "--sync", std::to_string(b.x + dx), std::to_string(b.y + dy)});
}

void makeOld(const std::string &path) {
    struct utimbuf t{1000000000, 1000000000};
    ASSERT_EQ(utime(path.c_str(), &t), 0) << path;
}

time_t modified(const std::string &path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

}  // namespace

TEST(WeaveBrowseToolsGui, ShiftsPictureSlideshowAndResave) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    const std::string weaves = home.file("weaves");
    ASSERT_EQ(qtest::run({"mkdir", "-p", weaves}), 0);
    using weavegen::line;
    struct W { const char *name; int ends, picks; };
    const W list[] = {{"a_three.wv", 3, 4}, {"b_eight.wv", 8, 6}, {"c_six.wv", 6, 10}, {"d_four.wv", 4, 4}};
    for (const W &w : list) {
        qtest::writeFile(weaves + "/" + w.name,
                         line("BINDING") + line("DIM=", std::to_string(w.ends) + " " + std::to_string(w.picks)) +
                             line("BATMAP=") + weavegen::weaveBytes(weavegen::randomRows(w.ends, w.picks, 5), w.ends) +
                             line("END"));
        makeOld(weaves + "/" + w.name);
    }
    qtest::writeFile(home.file(".velmor"), "#PATH_WEAVES=" + weaves + "/a_three.wv\n#END\n");
    // A fabric whose warp runs three colours end by end.
    const std::string fabric = home.file("three.fab");
    qtest::writeFile(fabric, "# Fabric\nsmall\n#\n300 250\n#\n" + line("FNAME=", "Three") +
                                 line("BACKCOLOR=", "10 20 30") +
                                 "# osnova\n0\n#\n-1\n1A 1B 1C\n# Colors\n3\n230 40 0\n0 60 255\n20 200 20\n#\n1\n2a 2b\n" +
                                 line("BINDING") + line("DIM=", "2 2") + line("BATMAP=") +
                                 weavegen::weaveBytes({"10", "01"}, 2) + line("END"));
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, fabric, started, &pid);
    ASSERT_FALSE(r["number"].empty());
    moveInto(r["main"], 40, 40);
    keys({"alt+b"});
    r = waitFor([](Report &x) { return x["mapped"] == "1" && x["busy"] == "0" && x["items"] == "4"; });
    ASSERT_EQ(r["items"], "4");
    ASSERT_EQ(r["current"], "a_three.wv");
    const std::string before = r["currentBits"];

    // Button 3 on the weave 3 ends wide: the pop-up with the cloth under
    // all shifts, one 100-pixel tile per shift.
    const qdriver::Box grid = qdriver::box(r["grid"]);
    const int s = std::atoi(r["picture"].c_str());
    qdriver::xdotool({"mousemove", "--sync", std::to_string(grid.x + s / 2), std::to_string(grid.y + s / 2), "click",
                      "3"});
    r = waitFor([](Report &x) { return x["popup"] == "1"; });
    EXPECT_EQ(r["popup"], "1");
    // The fabric's warp has three colours, its weft two.
    EXPECT_EQ(r["warpColours"], "3");
    EXPECT_EQ(r["weftColours"], "2");
    EXPECT_EQ(r["shiftPixmap"], "300 200");
    EXPECT_EQ(r["currentBits"], before) << "the item's weave ends as it began";
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_weave_browser_shifts.png");
    keys({"Escape"});
    r = waitFor([](Report &x) { return x["popup"] == "0"; });

    // "=": the slideshow opens the next weave at once; a key move stops it.
    moveInto(r["grid"], s / 2, s / 2);
    keys({"equal"});
    r = waitFor([](Report &x) { return x["current"] == "b_eight.wv" && x["editor"] == "8x6"; });
    EXPECT_EQ(r["editor"], "8x6");
    keys({"Left"});
    r = waitFor([](Report &x) { return x["current"] == "a_three.wv"; });
    std::this_thread::sleep_for(2500ms);
    r = ask();
    EXPECT_EQ(r["current"], "a_three.wv") << "the slideshow stopped";

    // Alt+S: every weave saved again, "Batch finished." at the end.
    keys({"alt+s"});
    r = waitFor([](Report &x) { return x["resaving"].rfind("0 ", 0) == 0 && x["information"].find("Batch finished.") != std::string::npos; });
    EXPECT_NE(r["information"].find("Batch finished."), std::string::npos) << r["information"];
    EXPECT_EQ(r["resaving"], "0 4");
    EXPECT_EQ(r["current"], "d_four.wv") << "the mark stays on the last weave";
    for (const W &w : list) EXPECT_GT(modified(weaves + "/" + w.name), 1000000000) << w.name;
    qdriver::screenshot("quillo_weave_browser_resave.png");
    qdriver::stopQuillo(pid);
}

namespace {

// `yarn`: a yarn definition for the fabric's first warp colour.
void writeTech(const qtest::TempDir &home, const std::string &to, const weavegen::Rows &rows,
               const std::string &yarn = std::string()) {
    std::string text = weavegen::smallFabricFile(rows, int(rows[0].size()));
    text.insert(text.find("# osnova"), yarn);
    qtest::writeFile(home.file("src.fab"), text);
    std::string out;
    ASSERT_EQ(qtest::run({qtest::runDir() + "/bin/qfabric", "fabric", home.file("src.fab"), "--save", "28", to}, &out), 0)
        << out;
}

}  // namespace

TEST(FabricBrowseBatchesGui, SaveByTypeAndExportWalkEveryFabric) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    const std::string fabrics = home.file("fabrics");
    ASSERT_EQ(qtest::run({"mkdir", "-p", fabrics}), 0);
    const char *names[] = {"alpha.tech", "beta.tech", "gamma.tech"};
    // Alpha's first warp colour is spun from the library's yarn "Wool".
    writeTech(home, fabrics + "/alpha.tech", {"1100", "0110", "0011", "1001"},
              "#Y_DEF=A\n#Y_NAME=Wool\n#Y_COUNT=20\n#Y_END\n");
    // Plain weave written twice over: the save of type 0 keeps one repeat.
    writeTech(home, fabrics + "/beta.tech", {"1010", "0101", "1010", "0101"});
    writeTech(home, fabrics + "/gamma.tech", {"111000", "011100", "001110", "000111", "100011", "110001"});
    for (const char *n : names) makeOld(fabrics + "/" + n);
    // The export writes the XML into the folder of PATH_XML= and the page
    // into that of PATH_HTML=.
    ASSERT_EQ(qtest::run({"mkdir", "-p", home.file("xml"), home.file("html")}), 0);
    // Linked yarns are reloaded at every fabric load, from the folder of
    // PATH_YARNS= (empty until the export).
    ASSERT_EQ(qtest::run({"mkdir", "-p", home.file("yarns")}), 0);
    qtest::writeFile(home.file(".velmor"), "#PATH_XML=" + home.file("xml/") + "\n#PATH_HTML=" + home.file("html/") +
                                               "\n#PATH_YARNS=" + home.file("yarns") + "\n#RELOAD_CODED=1\n#END\n");
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, fabrics + "/beta.tech", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    moveInto(r["main"], 40, 40);
    keys({"b"});
    r = waitFor([](Report &x) { return x["fmapped"] == "1" && x["fbusy"] == "0" && x["fitems"] == "3"; });
    ASSERT_EQ(r["fitems"], "3");
    // The "b" typed over the main window leaves the fabric marked as
    // modified (a fault of its own); a modified fabric would be asked about
    // first, and the batch would skip the fabric.
    r = ask("unmodify");
    EXPECT_EQ(r["modified"], "0");

    // Alt+s: each fabric opened and saved again in the program's form.
    keys({"alt+s"});
    r = waitLong([](Report &x) { return x["batches"] == "000" && x["information"].find("Batch finished.") != std::string::npos; }, 3);
    EXPECT_NE(r["information"].find("Batch finished."), std::string::npos) << r["information"];
    EXPECT_EQ(r["fcurrent"], "gamma.tech");
    EXPECT_EQ(r["skipped"], "0");
    for (const char *n : names) EXPECT_GT(modified(fabrics + "/" + n), 1000000000) << n;
    EXPECT_NE(qtest::readText(fabrics + "/beta.tech").find("DIM=2 2"), std::string::npos);
    EXPECT_NE(qtest::readText(fabrics + "/gamma.tech").find("DIM=6 6"), std::string::npos);
    ask("closeInfo");

    // Alt k: a card of each fabric under its name without the suffix.
    ASSERT_EQ(qtest::run({"mkdir", "-p", home.file("Desktop")}), 0);
    ask("toDesktop");
    keys({"alt+k"});
    r = waitLong([](Report &x) { return x["batches"] == "000" && x["information"].find("Batch finished.") != std::string::npos; }, 3);
    EXPECT_NE(r["information"].find("Batch finished."), std::string::npos) << r["information"];
    EXPECT_EQ(r["cardName"], "gamma");
    EXPECT_NE(r["cardFile"].find("gamma"), std::string::npos) << r["cardFile"];
    EXPECT_EQ(r["cardFile"].rfind(home.file("Desktop/"), 0), 0u) << r["cardFile"];
    for (const char *stem : {"alpha", "beta", "gamma"}) {
        std::string file = r["cardFile"];
        file.replace(file.find("gamma"), 5, stem);
        EXPECT_EQ(access(file.c_str(), F_OK), 0) << file;
    }
    ask("closeInfo");

    // The library's "Wool" is now thicker: opening alpha for the export
    // brings the new count, so alpha is saved before it is exported; the
    // others, which the load left as they were, are not saved.
    qtest::writeFile(home.file("yarns/Wool"), "#Y_DEF=A\n#Y_NAME=Wool\n#Y_COUNT=34\n#Y_END\n");
    for (const char *n : names) makeOld(fabrics + "/" + n);
    // The pop-up's export: three fabrics, 5 s apart, then the count and the
    // browser closed.
    ask("activate *fabricMenuExport");
    r = waitFor([](Report &x) { return x["batches"] == "100"; });
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_fabric_browser_export.png");
    r = waitLong([](Report &x) { return x["batches"] == "000"; }, 5);
    EXPECT_EQ(r["exported"], "3");
    EXPECT_NE(r["information"].find("Exported 3 files"), std::string::npos) << r["information"];
    EXPECT_EQ(r["fmapped"], "0");
    EXPECT_GT(modified(fabrics + "/alpha.tech"), 1000000000);
    EXPECT_NE(qtest::readText(fabrics + "/alpha.tech").find("Y_COUNT=34"), std::string::npos);
    for (const char *n : {"beta.tech", "gamma.tech"}) EXPECT_EQ(modified(fabrics + "/" + n), 1000000000) << n;
    // Each fabric's XML and page, read back by Python's parsers: the XML
    // names its fabric file and its weave; the page is a whole HTML page
    // (named after the fabric and the HTML option file in use).
    const char *script = R"(
import glob, sys, xml.etree.ElementTree as ET
from html.parser import HTMLParser
for stem in sys.argv[2:]:
    r = ET.parse(sys.argv[1] + '/xml/' + stem + '.xml').getroot()
    w = r.find('Weave')
    # The page's name carries the HTML option file's name when one is loaded.
    pages = glob.glob(sys.argv[1] + '/html/' + stem + '*.html')
    if len(pages) != 1:
        print(stem, pages)
        continue
    page = open(pages[0], encoding='utf-8', errors='replace').read()
    p = HTMLParser()
    p.feed(page)
    p.close()
    print(r.tag, r.get('file'), w.get('ends') + 'x' + w.get('picks'), '</html>' in page.lower())
)";
    std::string out;
    EXPECT_EQ(qtest::run({"python3", "-c", script, home.path(), "alpha.tech", "beta.tech", "gamma.tech"}, &out), 0)
        << out;
    EXPECT_EQ(out, "Fabric alpha.tech 4x4 True\nFabric beta.tech 2x2 True\nFabric gamma.tech 6x6 True\n");
    qdriver::stopQuillo(pid);
}
