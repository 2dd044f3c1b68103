// The consumption window in the running quillo, opened from the Loom menu on
// a fabric named on the command line: the report viewer's text, a new number
// of ends typed with Return, the scroll position kept over a refresh, a
// refresh while the window is hidden, "Save report" into a folder with and
// without write access, and the warp sections window from its menu entry.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/Intrinsic.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <Xm/ScrollBar.h>
#include <XmHTML/XmHTML.h>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "fabric/window_titles.h"
#include "shell/setupkeys.h"
#include "shell/quillo.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "simulation/report/consumption.h"
#include "simulation/report/consumption_x.h"
#include "simulation/report/fabric_report.h"
#include "simulation/report/warp_sections.h"
#include "simulation/view/support_x.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"
#include "simulation/view/fabric_view_x.h"
#include "colour/colour_tables.h"
#include "simulation/render/spacing_text.h"
#include "simulation/render/thread_positions.h"
#include "colour/colour_texts.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "colour/yarn_fields.h"
#include "fabric/fabric_sections.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportCount = 0;
std::string gExtra;
int viewPuts = 0;    // rectangles shown in the fabric view since "spacing"
int labelDraws = 0;  // yarn label redraws during the last "yarn"

std::string valueOf(Widget w) {
    char *t = nullptr;
    if (w) XtVaGetValues(w, XmNvalue, &t, nullptr);
    std::string v = t ? t : "";
    XtFree(t);
    return v;
}

using qdriver::geometryOf;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

Widget reportBar() {
    Widget bar = nullptr;
    if (slot(191)) XtVaGetValues(slot(191), XmNverticalScrollBar, &bar, nullptr);
    return bar;
}

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportCount << "\n";
    out << "loom " << geometryOf(named("*loomCascade")) << "\n";
    out << "entry " << geometryOf(named("*consumptionEntry")) << "\n";
    out << "sectionsentry " << geometryOf(named("*warpSectionsEntry")) << "\n";
    out << "ends " << geometryOf(named("*cF0")) << "\n";
    // Unit field 27 is the width in the reed, 29 the "REED_WIDTH=" width
    // that the window calls the finished width.
    const FabricProperties &p = fabricProperties;
    out << "widthfields " << (unitFieldValue(27) == &p.widthInReed) << (unitFieldValue(29) == &p.reedWidth)
        << (unitFieldWidget(27) == named("*cF4")) << (unitFieldWidget(29) == named("*cF6")) << "\n";
    for (const char *name : {"cF4", "cF6"}) {
        Widget w = named((std::string("*") + name).c_str());
        char *t = w ? XmTextFieldGetString(w) : nullptr;
        out << name << " " << (t ? t : "") << "\n";
        XtFree(t);
    }
    out << "save " << geometryOf(named("*saveReport")) << "\n";
    out << "mapped " << windowMapped[7] << "\n";
    out << "sectionsmapped " << windowMapped[18] << "\n";
    char *source = slot(191) ? XmHTMLTextGetSource(slot(191)) : nullptr;
    const std::string shown = source ? source : "";
    out << "same " << (shown == lastReportHtml) << "\n";
    out << "totalends " << totalWarpEnds << "\n";
    out << "drafting "
        << (shown.find("Draftings (4 Shafts)") != std::string::npos &&
            shown.find(" Straight threading 4<br>\n") != std::string::npos)
        << "\n";
    out << "endsfield " << valueOf(named("*cF0")) << "\n";
    out << "showsends " << (shown.find("=" + std::to_string(totalWarpEnds) + "<") != std::string::npos) << "\n";
    int value = -1, maximum = 0;
    if (Widget bar = reportBar()) XtVaGetValues(bar, XmNvalue, &value, XmNmaximum, &maximum, nullptr);
    out << "scroll " << value << " " << maximum << "\n";
    Widget err = slot(kSlotErrorDialog);
    out << "error " << (err && XtIsManaged(err)) << "\n";
    out << "htmlpath " << (setupPath(SK_PATH_HTML) ? setupPath(SK_PATH_HTML) : "") << "\n";
    out << "fabricpath " << windowTitleState.fabricPath << "\n";
    // The warp sections window: its page, rows and the first row's picture.
    out << "sectionsfield " << geometryOf(named("*spin155T")) << "\n";
    out << "row0ends " << geometryOf(named("*wsEnd0")) << "\n";
    out << "sections " << fabricProperties.numberOfWarpSections << "\n";
    out << "row0 " << fabricProperties.warpSections[0].p << "\n";
    int stored = 0;
    for (const WarpSection &w : fabricProperties.warpSections) stored += (w.p || w.q || w.r || w.s) ? 1 : 0;
    out << "storedrows " << stored << "\n";
    char *page = slot(418) ? XmHTMLTextGetSource(slot(418)) : nullptr;
    const std::string pageText = page ? page : "";
    out << "samepage " << (!pageText.empty() && pageText == buildWarpSectionsHtml(1, 0, 0, 1)) << "\n";
    out << "firstline " << (pageText.find("<br>1: 40 x 1 (1 - 40)\n") != std::string::npos) << "\n";
    int rows = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "*wsEnd" + std::to_string(i);
        if (Widget w = named(name.c_str())) rows += XtIsManaged(w) ? 1 : 0;
    }
    out << "visiblerows " << rows << "\n";
    Widget pic = named("*wsPic0");
    bool picture = false;
    if (pic && XtIsRealized(pic)) {
        XWindowAttributes wa;
        XGetWindowAttributes(XtDisplay(pic), XtWindow(pic), &wa);
        if (wa.map_state == IsViewable && wa.width > 20) {
            XImage *img = XGetImage(XtDisplay(pic), XtWindow(pic), 0, 0, 20, unsigned(wa.height), AllPlanes, ZPixmap);
            const std::vector<uint8_t> drawn = drawWarpSectionRow(0, wa.width, wa.height, nullptr);
            picture = img != nullptr;
            for (int y = 0; img && y < wa.height; ++y)
                for (int x = 0; x < 20; ++x) {
                    const unsigned long p = XGetPixel(img, x, y);
                    const uint8_t *d = &drawn[(size_t(y) * size_t(wa.width) + size_t(x)) * 3];
                    if (((p >> 16) & 255) != d[0] || ((p >> 8) & 255) != d[1] || (p & 255) != d[2]) picture = false;
                }
            if (img) XDestroyImage(img);
        }
    }
    out << "picture " << picture << "\n";
    // The box of the row's thread range: the modified indicator's colour of
    // an unchanged fabric for a uniform row, else that of a modified one.
    if (pic && XtIsRealized(pic)) {
        XWindowAttributes wa;
        XGetWindowAttributes(XtDisplay(pic), XtWindow(pic), &wa);
        if (wa.map_state == IsViewable && wa.width > 60) {
            bool uniform = false;
            drawWarpSectionRow(0, wa.width, wa.height, &uniform);
            const unsigned long want = interfaceColors[uniform ? kGreen : kRed].pixel;
            // A run of four pixels in the colour: the box, not the checker
            // beyond the row's threads.
            int longest = 0;
            if (XImage *img = XGetImage(XtDisplay(pic), XtWindow(pic), 20, 0, 40, unsigned(wa.height), AllPlanes, ZPixmap)) {
                for (int y = 0; y < wa.height; ++y)
                    for (int x = 0, run = 0; x < 40; ++x) {
                        run = XGetPixel(img, x, y) == want ? run + 1 : 0;
                        longest = std::max(longest, run);
                    }
                XDestroyImage(img);
            }
            out << "rowbox " << (longest >= 4) << "\n";
        }
    }
    // The selvedge dents field and the fabric's four denting texts.
    char *dents = named("*cF1") ? XmTextFieldGetString(named("*cF1")) : nullptr;
    out << "selvedgedents [" << (dents ? dents : "-") << "]\n";
    out << "dentsvalue " << p.selvedgeDents << "\n";
    XtFree(dents);
    out << "dentingtexts [" << p.denting << "] [" << p.regulator << "] [" << p.selvedgeDenting << "] ["
        << p.warpDenting << "]\n";
    out << gExtra;
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    gExtra.clear();
    std::istringstream in(command);
    std::string word;
    in >> word;
    if (word == "build") {
        // The screen report as the builder makes it now, against the viewer.
        char *source = slot(191) ? XmHTMLTextGetSource(slot(191)) : nullptr;
        const std::string shown = source ? source : "";
        const std::string built = buildFabricReportHtml(1, 0);
        gExtra += "equal " + std::to_string(shown == built) + "\n";
        if (shown != built) {
            qtest::writeFile(workDir + "/shown.html", shown);
            qtest::writeFile(workDir + "/built.html", built);
        }
    }
    if (word == "scroll") {
        int v = 0;
        in >> v;
        if (Widget bar = reportBar()) {
            int slider = 0, inc = 1, page = 1;
            XtVaGetValues(bar, XmNsliderSize, &slider, XmNincrement, &inc, XmNpageIncrement, &page, nullptr);
            XmScrollBarSetValues(bar, v, slider, inc, page, True);
        }
    }
    if (word == "hide") XtUnmanageChild(named("*window07"));
    if (word == "ends") {
        in >> totalWarpEnds;
        refreshConsumptionWindow();
    }
    if (word == "consumption") {
        // The refresh every fabric-data change and reader goes through.
        in >> totalWarpEnds;
        consumptionCB(slot(kSlotMainWindow), nullptr, nullptr);
    }
    if (word == "techends") {
        // With the technical density on, a warp denting set from outside the
        // window (as the weave editor's denting operations set it): the ends
        // field shows the ends in the reed at once.
        std::string text;
        int before = -1;
        in >> text >> before;
        if (before > 0) totalWarpEnds = before;
        fabricProperties.densityTech = 1;
        setFabricModified(0);
        setSpacingText(0, text);
        updateThreadSpacing(0);
        gExtra += "techends " + std::to_string(totalWarpEnds) + " " + valueOf(named("*cF0")) + " " +
                  std::to_string(int(fabricModified)) + "\n";
        fabricProperties.densityTech = 0;
    }
    if (word == "digit") {
        // The digit field runs command 73 before the report is built.
        std::string digit;
        in >> digit;
        XmTextFieldSetString(slot(373), const_cast<char *>(digit.c_str()));
        consumptionCB(slot(373), nullptr, nullptr);
        gExtra += "denting " + valueOf(slot(83)) + "\n";
    }
    if (word == "yarn") {
        // Thread colour n current with a new count: prepared by the refresh.
        int n = 0;
        float count = 0;
        in >> n >> count;
        currentColorKind = 1;
        currentColorIndex = n;
        yarnOfColour(n).count = count;
        static void (*labels)() = nullptr;
        labels = redrawYarnLabels;
        labelDraws = 0;
        redrawYarnLabels = [] {
            ++labelDraws;
            if (labels) labels();
        };
        refreshConsumptionWindow();
        redrawYarnLabels = labels;
        gExtra += "prepared " + std::to_string(int(preparedYarns[n].count)) + "\n";
        gExtra += "labels " + std::to_string(labelDraws) + "\n";
    }
    if (word == "indicator") {
        // The flag set the way a weave edit sets it, without showing it; the
        // refresh shows it.
        // A second number: the refresh runs while a pattern apply is busy.
        int flag = 0, busy = 0;
        in >> flag >> busy;
        static void (*shown)(int) = nullptr;
        static std::string seen;
        shown = fabricModifiedShown;
        seen.clear();
        fabricModifiedShown = [](int f) {
            seen += std::to_string(f);
            if (shown) shown(f);
        };
        fabricModified = uint8_t(flag);
        patternApplyBusy = busy;
        refreshConsumptionWindow();
        patternApplyBusy = 0;
        fabricModifiedShown = shown;
        gExtra += "indicator " + (seen.empty() ? std::string("-") : seen) + "\n";
    }
    if (word == "plies") {
        // Thread colour n: plies and count unit.
        int n = 0, plies = 1, unit = 1;
        in >> n >> plies >> unit;
        yarnOfColour(n).plies = uint8_t(plies);
        yarnOfColour(n).countUnit = uint8_t(unit);
        gExtra += "final " + std::to_string(setupInt(SK_FINAL_YARN_COUNT_HTML)) + "\n";
    }
    if (word == "yarnfields") {
        // Thread colour 3 (or the background colour with "background")
        // shown in the colour editor's yarn pane; its model changed since;
        // then new count, size factor, contraction and name texts and Enter
        // in the name field.
        std::string kind, count, factor, contraction, name;
        int model = 0;
        in >> kind >> model >> count >> factor >> contraction >> name;
        currentColorKind = 1;
        currentColorIndex = 3;
        YarnRecord &y = yarnOfColour(3);
        refreshYarnFields();
        if (kind == "background") currentColorKind = 2;
        y.model = uint8_t(model);
        auto type = [](const char *field, const std::string &text) {
            XmTextFieldSetString(named(field), const_cast<char *>(text == "-" ? "" : text.c_str()));
        };
        type("*yarnCount", count);
        type("*yarnFactor", factor);
        type("*yarnContraction", contraction);
        type("*yarnName", name);
        XtCallCallbacks(named("*yarnName"), XmNactivateCallback, nullptr);
        char line[160];
        snprintf(line, sizeof line, "yarn3 %.4f %.3f %.2f %s\n", y.count, y.diameterFactor, y.twistContraction,
                 y.name ? y.name : "(null)");
        gExtra += line;
        Widget menu = named("*yarnModel"), shown = nullptr;
        if (menu) XtVaGetValues(menu, XmNmenuHistory, &shown, nullptr);
        gExtra += std::string("modelmenu ") + (shown ? XtName(shown) : "-") + "\n";
        bool countLine = false;
        for (const auto &l : yarnLabelLines) countLine |= std::string(l) == yarnCountText(&y);
        gExtra += "labelcount " + std::to_string(countLine) + "\n";
        currentColorKind = 1;
    }
    if (word == "otheryarn") {
        // Thread colour 7's count changed without preparing it, then Enter
        // in the yarn pane of thread colour 3: every yarn is prepared again.
        yarnOfColour(7).count = 55;
        preparedYarns[7].count = 0;
        currentColorKind = 1;
        currentColorIndex = 3;
        refreshYarnFields();
        XtCallCallbacks(named("*yarnName"), XmNactivateCallback, nullptr);
        gExtra += "prepared7 " + std::to_string(int(preparedYarns[7].count)) + "\n";
    }
    if (word == "spacing") {
        // A new warp spacing text with the cursor after its first character.
        std::string text;
        std::getline(in >> std::ws, text);
        Widget f = slot(83);
        XmTextFieldSetString(f, const_cast<char *>(text.c_str()));
        XmTextFieldSetInsertionPosition(f, 1);
        gExtra += "widthbefore " + std::to_string(viewContentWidth) + "\n";
        consumptionCB(f, nullptr, nullptr);
        gExtra += "widthafter " + std::to_string(viewContentWidth) + "\n";
        computeViewScrollbars();
        gExtra += "widthnow " + std::to_string(viewContentWidth) + "\n";
        gExtra += "rulercursor " + std::to_string(pendingRulerCursor) + "\n";
        viewPuts = 0;
        viewPutHook = [](int, int, int, int) { ++viewPuts; };
    }
    if (word == "pricesection") {
        // A fabric's "PRICE" values read while the window shows other ones,
        // then the window refreshed: the values read stay.
        const std::string file = workDir + "/price.txt";
        qtest::writeFile(file, "#P_WARPING=1.5\n#P_SIZING=2.5\n#P_WEAVING=3.5\n#P_DARNING_RAW=4.5\n"
                               "#P_PIECE_DYEING=5.5\n#P_FINISHING=6.5\n#P_DARNING_FINISHED=7.5\n"
                               "#P_TRANSPORT=8.5\n#P_PIECES_LENGTH=50\n#P_TAILORING=9.5\n#P_RAW_MARGIN=10.5\n"
                               "#P_OPERATING_MARGIN=11.5\n#P_COMMERCIAL_MARGIN=12.5\n#P_FINANCING=13.5\n"
                               "#P_PROVISIONS=14.5\n#END\n");
        FILE *f = fopen(file.c_str(), "r");
        gExtra += "read " + std::to_string(f ? readPriceSection(f, 0, 1) : -1) + "\n";
        if (f) fclose(f);
        auto values = [](const char *name) {
            const FabricPrice &p = fabricProperties.price;
            char line[200];
            snprintf(line, sizeof line, "%s %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", name, p.warping, p.sizing,
                     p.weaving, p.piecesLength, p.tailoring, p.rawMargin, p.operatingMargin, p.provisions);
            gExtra += line;
        };
        values("priceread");
        gExtra += "weavingfield " + valueOf(slot(549)) + "\n";
        gExtra += "marginfield " + valueOf(slot(555)) + "\n";
        refreshConsumptionWindow();
        values("pricerefreshed");
    }
    if (word == "typeprice") {
        // A new text typed in the weaving field, then Return; then one in
        // the warping field (unit field 40), then Return.
        std::string weaving, warping;
        in >> weaving >> warping;
        XmTextFieldSetString(slot(549), const_cast<char *>(weaving.c_str()));
        XtCallCallbacks(slot(549), XmNactivateCallback, nullptr);
        XmTextFieldSetString(unitFieldWidget(40), const_cast<char *>(warping.c_str()));
        XtCallCallbacks(unitFieldWidget(40), XmNactivateCallback, nullptr);
        char line[80];
        snprintf(line, sizeof line, "typed %.2f %.2f\n", fabricProperties.price.weaving,
                 fabricProperties.price.warping);
        gExtra += line;
    }
    // open PATH: a fabric file opened (load type 0) over an unchanged fabric;
    // then the selvedge dents field and the fabric's four denting texts.
    if (word == "open") {
        std::string path;
        in >> path;
        fabricModified = 0;
        gExtra += "opened " + std::to_string(loadFileByType(path.c_str(), 0)) + "\n";
    }
    if (word == "simulation") switchViewKind(13, 1);
    if (word == "puts") gExtra += "puts " + std::to_string(viewPuts) + "\n";
    if (word == "errorclose" && slot(kSlotErrorDialog)) XtUnmanageChild(slot(kSlotErrorDialog));
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

std::string fabricFileText() {
    weavegen::Rows rows = {"1010", "0101"};
    using weavegen::line;
    // Cards go to the other destination folder "cards" beside "html".
    return "# Fabric\nplain 4 x 2\n#\n300 250\n#\n" + line("FNAME=", "Plain") + line("CARD_NAME=", "plaincard") +
           line("NOTES=", "<b>&") +
           "# osnova\n0\n#\n-1\n4A 4B 4A\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 1b\n" + line("BINDING") +
           line("DIM=", "4 2") + line("BATMAP=") + weavegen::weaveBytes(rows, 4) + line("END") + line("LOOM_LAYOUT") +
           line("CAM_FORMAT=", "TXT") + line("JAC_DST=", "3") + line("JAC_OTHER_DST=", workDir + "/cards/x") +
           line("END");
}

std::string fileText(const std::string &path) {
    const std::vector<uint8_t> b = qtest::readFile(path);
    return std::string(b.begin(), b.end());
}

class ConsumptionGui : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->display().c_str(), 1);
        workDir = home.path();
        htmlDir = home.file("html");
        mkdir(htmlDir.c_str(), 0700);
        qtest::writeFile(home.file(".velmor"),
                         "#PATH_HTML=" + htmlDir + "\n#HTML_WARP_CONSUMPTION=1\n#DRAFTING_HTML=1\n" +
                             "#CARDS_WITH_HTML=1\n#SAVE_LOOM_LAYOUT_IN_FABRIC=1\n#END\n");
        const std::string fabric = home.file("plain.fab");
        qtest::writeFile(fabric, fabricFileText());
        Report r = qdriver::startQuillo(home, workDir, fabric, started, &pid);
        ASSERT_FALSE(r["number"].empty());
    }
    void TearDown() override {
        qdriver::stopQuillo(pid);
        chmod(htmlDir.c_str(), 0700);
    }
    std::unique_ptr<qtest::XvfbServer> server;
    qtest::TempDir home;
    std::string htmlDir;
    pid_t pid = -1;
};

}  // namespace

TEST_F(ConsumptionGui, TheUsersPathThroughTheWindow) {
    // The slots of the window are filled at start.
    const std::string out = fileText(home.file("out"));
    for (int s : {191, 220, 418, 446, 447, 449, 450, 546, 549, 555, 556, 557, 558, 575, 576, 577, 578, 579, 634, 797, 811})
        EXPECT_EQ(out.find("uninitialised widget " + std::to_string(s) + "\n"), std::string::npos) << s;

    // Loom menu, "Consumption and report...".
    Report r = ask();
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["entry"]);
    r = ask();
    ASSERT_EQ(r["mapped"], "1");
    EXPECT_EQ(r["same"], "1");
    EXPECT_EQ(r["drafting"], "1");  // the weave's straight draft, in the report's own words
    // The widths under their own labels: "Reed width" the width in the reed
    // (170 cm by default), "Finished width" the fabric's width (160 cm).
    EXPECT_EQ(r["widthfields"], "1111");
    EXPECT_EQ(r["cF4"].substr(0, 3), "170") << r["cF4"];
    EXPECT_EQ(r["cF6"].substr(0, 3), "160") << r["cF6"];
    r = ask("build");
    EXPECT_EQ(r["equal"], "1");
    if (r["equal"] != "1") {
        std::string diff;
        qtest::run({"diff", workDir + "/shown.html", workDir + "/built.html"}, &diff);
        ADD_FAILURE() << diff;
    }
    EXPECT_EQ(r["htmlpath"].substr(0, htmlDir.size() + 1), htmlDir + "/");
    EXPECT_EQ(r["fabricpath"], home.file("plain.fab"));
    qdriver::screenshot("quillo_consumption_window.png");

    // A number typed into the ends field with Return starts the ends
    // estimate, as the field's button does: the fields are read with the
    // technical density on, the ends follow the reed (its dents at 2 ends a
    // dent here), and the field shows them rather than the number typed.
    clickOn(r["ends"]);
    keys({"ctrl+a"});
    xdotool({"type", "--delay", "40", "120"});
    keys({"Return"});
    r = ask();
    EXPECT_EQ(r["totalends"], "5120");
    EXPECT_EQ(r["endsfield"], "5120");
    EXPECT_EQ(r["showsends"], "1");
    EXPECT_EQ(r["same"], "1");

    // Scrolled down, the report keeps its place over a refresh from a field.
    r = ask("scroll 40");
    const std::string scrolled = r["scroll"];
    ASSERT_EQ(scrolled.substr(0, 2), "40") << scrolled;
    clickOn(r["ends"]);
    keys({"ctrl+a"});
    xdotool({"type", "--delay", "40", "110"});
    keys({"Return"});
    r = ask();
    EXPECT_EQ(r["totalends"], "5120");
    EXPECT_EQ(r["scroll"].substr(0, 2), "40") << r["scroll"];

    // "Save report": the file variant, accepted by tidy.
    clickOn(r["save"]);
    r = ask();
    const std::string saved = htmlDir + "/plain.html";
    const std::string page = fileText(saved);
    // Its title is the default report-title template "$1$2$3/$4 $5" with
    // the fabric's name (the name property is on at start); the file keeps
    // the fabric's file name.
    EXPECT_NE(page.find("<h1>Plain/ </h1>"), std::string::npos) << page.substr(0, 600);
    EXPECT_NE(page.find("&lt;b&gt;&amp;"), std::string::npos);
    // The card name links to the card file, from the report's folder.
    EXPECT_NE(page.find("<td>Card name<td><a href=\"../cards/plaincard\">plaincard</a>"), std::string::npos);
    std::string tidyOut;
    qtest::run({"sh", "-c", "tidy -q -e \"$1\" 2>&1 | grep Error: || true", "sh", saved}, &tidyOut);
    EXPECT_EQ(tidyOut, "");
    EXPECT_EQ(r["error"], "0");
    // Without write access: message 161, the older file stays. (As root the
    // folder is swapped for a plain file, which no one can write into.)
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(rename(htmlDir.c_str(), (htmlDir + ".kept").c_str()), 0);
        qtest::writeFile(htmlDir, std::string("not a folder"));
    } else {
        chmod(htmlDir.c_str(), 0500);
    }
    ask("ends 90");
    clickOn(r["save"]);
    r = ask();
    EXPECT_EQ(r["error"], "1");
    EXPECT_EQ(fileText(root ? htmlDir + ".kept/plain.html" : saved), page);
    qdriver::screenshot("quillo_consumption_save_refused.png");
    ask("errorclose");
    if (root) {
        unlink(htmlDir.c_str());
        rename((htmlDir + ".kept").c_str(), htmlDir.c_str());
    } else {
        chmod(htmlDir.c_str(), 0700);
    }

    // Hidden, a refresh rebuilds the report and leaves the scroll bar alone:
    // the new text starts at its top.
    r = ask("scroll 30");
    ASSERT_EQ(r["scroll"].substr(0, 3), "30 ") << r["scroll"];
    r = ask("hide");
    EXPECT_EQ(r["mapped"], "0");
    r = ask("ends 150");
    EXPECT_EQ(r["same"], "1");
    EXPECT_EQ(r["showsends"], "1");
    EXPECT_EQ(r["scroll"].substr(0, 2), "0 ") << r["scroll"];
    const std::string before = r["scroll"];
    // The fabric-data refresh (readers, unit changes, other windows' fields)
    // rebuilds the report too.
    r = ask("consumption 77");
    EXPECT_EQ(r["totalends"], "77");
    EXPECT_EQ(r["same"], "1");
    EXPECT_EQ(r["showsends"], "1");
    EXPECT_EQ(r["scroll"], before);

    // Loom menu, "Warp sections...".
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["sectionsentry"]);
    r = ask();
    EXPECT_EQ(r["sectionsmapped"], "1");
    // Opening the window shows the rows and changes none of them.
    EXPECT_EQ(r["storedrows"], "0");
    // Two sections typed into the sections field: two rows and the page.
    clickOn(r["sectionsfield"]);
    keys({"ctrl+a"});
    xdotool({"type", "--delay", "40", "2"});
    keys({"Return"});
    r = ask();
    EXPECT_EQ(r["sections"], "2");
    EXPECT_EQ(r["visiblerows"], "2");
    EXPECT_EQ(r["samepage"], "1");
    EXPECT_EQ(r["storedrows"], "0");
    // New ends in the first row: the row's picture and the page follow.
    clickOn(r["row0ends"]);
    keys({"ctrl+a"});
    xdotool({"type", "--delay", "40", "40"});
    keys({"Return"});
    std::this_thread::sleep_for(300ms);
    r = ask();
    EXPECT_EQ(r["row0"], "40");
    // Only the row the user changed is kept with the fabric.
    EXPECT_EQ(r["storedrows"], "1");
    EXPECT_EQ(r["samepage"], "1");
    EXPECT_EQ(r["firstline"], "1");
    EXPECT_EQ(r["picture"], "1");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["rowbox"] == "1"; });
    EXPECT_EQ(r["rowbox"], "1");
    qdriver::screenshot("quillo_warp_sections_window.png");
}

TEST_F(ConsumptionGui, EnterInTheYarnFieldsStoresCountFactorAndContraction) {
    // Thread colour 3: a two-ply yarn counted in Nm.
    const struct {
        const char *command;
        const char *yarn;  // count, size factor, contraction, name
        const char *menu;
    } cases[] = {
        // 48 Nm a ply of a two-ply yarn is 24 Nm; the model menu shows the
        // yarn's own model.
        {"yarnfields thread 2 48 12.5 7.5 Merino", "24.0000 12.500 7.50 Merino", "yarnModel2"},
        // The limits of each field: 0.001..999999 and -30..30.
        {"yarnfields thread 0 0 0 -45 Merino", "0.0005 0.001 -30.00 Merino", "yarnModel0"},
        {"yarnfields thread 1 2000000 5000000 45 Merino", "499999.5000 999999.000 30.00 Merino", "yarnModel1"},
        // An emptied name leaves the yarn without one.
        {"yarnfields thread 0 40 18 0 -", "20.0000 18.000 0.00 (null)", "yarnModel0"},
    };
    ask("plies 3 2 1");
    for (const auto &c : cases) {
        Report r = ask(c.command);
        EXPECT_EQ(r["yarn3"], c.yarn) << c.command;
        EXPECT_EQ(r["modelmenu"], c.menu) << c.command;
        EXPECT_EQ(r["labelcount"], "1") << c.command;
    }
    // Not a thread colour: the yarn keeps everything.
    Report r = ask("yarnfields background 0 30 9 3 Other");
    EXPECT_EQ(r["yarn3"], "20.0000 18.000 0.00 (null)");
}

TEST_F(ConsumptionGui, PriceValuesReadWithTheWindowOpenAreShownAndKept) {
    Report r = ask();
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["entry"]);
    r = ask();
    ASSERT_EQ(r["mapped"], "1");
    r = ask("pricesection");
    EXPECT_EQ(r["read"], "1");
    EXPECT_EQ(r["priceread"], "1.5 2.5 3.5 50.0 9.5 10.5 11.5 14.5");
    EXPECT_EQ(r["pricerefreshed"], "1.5 2.5 3.5 50.0 9.5 10.5 11.5 14.5");
    // The fields show the values read.
    EXPECT_EQ(r["weavingfield"], "3.5");
    EXPECT_EQ(r["marginfield"], "11.5");
    // What the user types is still taken.
    r = ask("typeprice 4.25 2.75");
    EXPECT_EQ(r["typed"], "4.25 2.75");
}

// Fabrics opened one after the other with the window open: what the second
// file leaves out is not the first one's: the denting texts go back to "2",
// none, none and "3"; no selvedge dents leave their field empty.
TEST_F(ConsumptionGui, AFabricOpenedAfterAnotherKeepsNoneOfItsDentingValues) {
    Report r = ask();
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["entry"]);
    r = ask();
    ASSERT_EQ(r["mapped"], "1");
    using weavegen::line;
    const std::string withKeys = home.file("denting.fab"), without = home.file("plainagain.fab");
    std::string text = fabricFileText();
    // In the order the properties section keeps.
    const std::string keys = line("DENTING=", "4") + line("REGULATOR=", "1 2") + line("SELVEDGE_DENTING=", "3 3") +
                             line("SELVEDGE_DENTS=", "4") + line("WARP_DENTING=", "5");
    qtest::writeFile(withKeys, text.insert(text.find("# osnova"), keys));
    qtest::writeFile(without, fabricFileText());
    r = ask("open " + withKeys);
    ASSERT_EQ(r["opened"], "1");
    EXPECT_EQ(r["dentingtexts"], "[4] [1 2] [3 3] [5]");
    // The file's selvedge dents stay the fabric's and show in their field.
    EXPECT_EQ(r["dentsvalue"], "4");
    EXPECT_EQ(r["selvedgedents"], "[4]");
    r = ask("open " + without);
    ASSERT_EQ(r["opened"], "1");
    EXPECT_EQ(r["dentingtexts"], "[2] [] [] [3]");
    EXPECT_EQ(r["dentsvalue"], "0");
    EXPECT_EQ(r["selvedgedents"], "[]");
}

TEST_F(ConsumptionGui, RefreshFollowsTheDigitFieldYarnsAndSpacing) {
    // The digit field: its text goes into the warp denting text.
    Report r = ask("digit 3");
    EXPECT_EQ(r["denting"], "3");
    r = ask("digit 2");
    EXPECT_EQ(r["denting"], "2");
    // The technical density sets the ends from the reed (its dents at 3 ends
    // a dent): the ends field shows them, and the fabric is marked modified
    // only when the number changed.
    r = ask("techends 3 51");
    const std::string reedEnds = r["techends"].substr(0, r["techends"].find(' '));
    EXPECT_EQ(r["techends"], reedEnds + " " + reedEnds + " 1");
    EXPECT_NE(reedEnds, "51");
    r = ask("techends 3 -1");
    EXPECT_EQ(r["techends"], reedEnds + " " + reedEnds + " 0");
    // The current thread colour's yarn is prepared and the labels redrawn.
    r = ask("yarn 3 37");
    EXPECT_EQ(r["prepared"], "37");
    EXPECT_EQ(r["labels"], "1");
    // The modified indicator shows the flag as it stands after the refresh.
    r = ask("indicator 1");
    EXPECT_EQ(r["indicator"].substr(r["indicator"].size() - 1), "1") << r["indicator"];
    r = ask("indicator 0");
    EXPECT_EQ(r["indicator"].substr(r["indicator"].size() - 1), "0") << r["indicator"];
    // While a pattern apply runs, the refresh's last step leaves the
    // indicator alone: one showing fewer than without it.
    const std::string free = ask("indicator 1 0")["indicator"];
    std::string busy = ask("indicator 1 1")["indicator"];
    if (busy == "-") busy.clear();
    EXPECT_EQ(busy.size() + 1, free.size()) << free << " / " << busy;
    // Enter in a yarn field prepares every yarn, not only the current one's.
    r = ask("otheryarn");
    EXPECT_EQ(r["prepared7"], "55");
    // A new warp spacing text: the view's scroll bars and content size are
    // those of the new positions, and the thread under the text cursor is
    // flashed in the view.
    ask("simulation");
    r = ask("spacing 1 3 0 2");
    EXPECT_EQ(r["widthafter"], r["widthnow"]);
    EXPECT_GE(std::stoi(r["rulercursor"]), 0);
    std::this_thread::sleep_for(900ms);
    r = ask("puts");
    EXPECT_GT(std::stoi(r["puts"]), 0);
}
