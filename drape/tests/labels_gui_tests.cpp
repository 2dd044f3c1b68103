// mantel's labels and printing along the user's path under Xvfb at depth
// 24, one program start: on a model image Ctrl+T opens the label panel with
// label 1's field focused; "$Xx$Y" typed and Return burns the label into the
// drape: the drape view shows it and the export (Ctrl+E) has it at (0, 0) in
// white on black, equal to the export made with the size typed as digits;
// the model view (mode 1) shows no label, the export still does. File >
// Print... prints the drape with its label into a PNG page that ImageMagick
// reads.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "drape/labels_x.h"
#include "drape/mantel.h"
#include "drape/print.h"
#include "drape/print_x.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_labels.h"
#include "drape_engine/drape_print.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"

#include <Xm/XmAll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qdriver::Report;

// ---- in mantel ----

std::string gDir;
int gNumber = 0;

Widget named(const char *name)
{
    Widget w = drapeWidget(kWidgetTopLevel);
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w ? XtNameToWidget(w, name) : nullptr;
}

std::string place(Widget w)
{
    if (!w || !XtIsRealized(w) || !XtIsManaged(w)) return "0 0 0 0";
    Position x = 0, y = 0;
    XtTranslateCoords(w, 0, 0, &x, &y);
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height);
}

void report()
{
    std::ostringstream r;
    r << "number " << ++gNumber << "\n";
    r << "area " << place(drapeWidget(kWidgetImageArea)) << "\n";
    r << "viewMode " << getViewMode() << "\n";
    Widget panel = named("*labelPanel");
    r << "panel " << (panel && XtIsManaged(panel)) << "\npanelPlace " << place(panel) << "\n";
    Widget focus = panel ? XmGetFocusWidget(panel) : nullptr;
    r << "focus " << (focus ? XtName(focus) : "none") << "\n";
    for (int i = 0; i < kLabelCount; i++) r << "label" << i << " " << (getLabelString(i) ? getLabelString(i) : "") << "\n";
    r << "blends " << getLabelBlends().size() << "\n";
    r << "title " << getTitleString() << "\n";
    Widget place125 = drapeWidget(kWidgetPageHeader);
    r << "headerPlaceSensitive " << (place125 && XtIsSensitive(place125)) << "\n";
    r << "headerSizeSensitive " << (drapeFieldText(24) && XtIsSensitive(XtParent(drapeFieldText(24)))) << "\n";
    Widget info = named("*printInfo");
    if (info) {
        XmString xs = nullptr;
        XtVaGetValues(info, XmNlabelString, &xs, nullptr);
        char *text = nullptr;
        if (xs) text = static_cast<char *>(XmStringUnparse(xs, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
        std::string t = text ? text : "";
        for (char &c : t)
            if (c == '\n') c = '|';
        r << "printInfo " << t << "\n";
        XtFree(text);
        XmStringFree(xs);
    }
    if (!getLabelBlends().empty()) {
        const LabelBlend &b = getLabelBlends()[0];
        r << "box " << b.x << " " << b.y << " " << b.width << " " << b.height << "\n";
    }
    Widget fsb = drapeWidget(kWidgetFileSelection);
    r << "dialog " << (fsb && XtIsManaged(fsb)) << "\ndialogPlace " << place(fsb) << "\n";
    for (const char *w : {"fileCascade", "printEntry", "printDialog", "printButton", "printHeaderToggle",
                          "printPreviewButton", "printPreviewArea", "printPreviewWindow", "printProgressCancel",
                          "printPreviewClose", "printProgress", "printPreview", "printer1", "printer2", "printer3",
                          "printToFile", "printDpiX", "printDpiY", "printDpiXList", "printDpiYList"})
        r << w << " " << place(named((std::string("*") + w).c_str())) << "\n";
    for (const char *w : {"printDpiXList", "printDpiYList"}) {
        int count = 0;
        if (Widget l = named((std::string("*") + w).c_str())) XtVaGetValues(l, XmNitemCount, &count, nullptr);
        r << w << "Items " << count << "\n";
    }
    // The parts of the dialog a user works with: usable and shown.
    for (const char *w : {"printToFile", "printDestination", "printOutputFile", "printerBox"}) {
        Widget x = named((std::string("*") + w).c_str());
        r << w << "Usable " << (x && XtIsSensitive(x) && XtIsManaged(x)) << "\n";
    }
    if (Widget t = named("*printProgressText")) {
        XmString xs = nullptr;
        XtVaGetValues(t, XmNlabelString, &xs, nullptr);
        char *text = xs ? static_cast<char *>(XmStringUnparse(xs, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                               XmOUTPUT_ALL))
                        : nullptr;
        std::string x = text ? text : "";
        for (char &c : x)
            if (c == '\n') c = '|';
        r << "progressText " << x << "\n";
        r << "progressTextPlace " << place(t) << "\n";
        XtFree(text);
        XmStringFree(xs);
    }
    r << "toFile " << getPrintToFile() << "\n";
    r << "printing " << getNowPrinting() << "\nprintResult " << drapeLastPrintResult() << "\n";
    r << "previewStrips " << drapePreviewStrips() << "\npreviewLargestStrip " << drapePreviewLargestStrip() << "\n";
    r << "printBuffer " << (getPrintBuf() != nullptr) << "\n";
    Widget error = drapeWidget(kWidgetErrorDialog);
    r << "error " << (error && XtIsManaged(error)) << "\n";
    r << "errorText " << (error && XtIsManaged(error) ? mantel_walk::messageOf(error) : std::string()) << "\n";
    qdriver::writeReport(gDir, r.str());
}

void handle(const std::string &command)
{
    if (command.rfind("text ", 0) == 0)
        if (Widget fsb = drapeWidget(kWidgetFileSelection))
            if (Widget t = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT))
                XmTextFieldSetString(t, const_cast<char *>(command.substr(5).c_str()));
    // Without a window manager a window stays where it was put: the panel
    // goes beside the image.
    if (command == "movePanel")
        if (Widget panel = named("*labelPanel")) XtVaSetValues(XtParent(panel), XmNx, 900, XmNy, 600, nullptr);
    // The print dialog's choices a user makes with the mouse: print to a
    // file in /tmp under a name of the test's, the PNG slot (the list's
    // first entry), 100 dpi, a page of 8 x 10.98 inches.
    if (command.rfind("headerText ", 0) == 0)
        if (Widget t = drapeWidget(kWidgetHeaderText)) XmTextFieldSetString(t, const_cast<char *>(command.substr(11).c_str()));
    if (command.rfind("printSetup ", 0) == 0) {
        if (Widget t = named("*printToFile")) XmToggleButtonSetState(t, True, True);
        if (Widget b = named("*printToTmp")) XtCallCallbacks(b, XmNactivateCallback, nullptr);
        if (Widget f = named("*printOutputFile")) XmTextFieldSetString(f, const_cast<char *>(command.substr(11).c_str()));
        if (Widget l = named("*printTypes")) XmListSelectPos(l, 1, True);
        for (const char *n : {"*printDpiX", "*printDpiY"})
            if (Widget f = named(n)) XmTextFieldSetString(f, const_cast<char *>("100"));
        if (Widget f = named("*printSize3")) XmTextFieldSetString(f, const_cast<char *>("203.2"));
        if (Widget f = named("*printSize4")) XmTextFieldSetString(f, const_cast<char *>("279"));
        if (Widget d = named("*printDialog")) XtVaSetValues(XtParent(d), XmNx, 700, XmNy, 0, nullptr);
    }
    // "printType N": the printer type of slot N chosen in the list.
    if (command.rfind("printType ", 0) == 0)
        if (Widget l = named("*printTypes")) XmListSelectPos(l, std::atoi(command.c_str() + 10) + 1, True);
    if (command == "closeError")
        if (Widget e = drapeWidget(kWidgetErrorDialog)) XtUnmanageChild(e);
    if (command.rfind("printDpi ", 0) == 0)
        for (const char *n : {"*printDpiX", "*printDpiY"})
            if (Widget f = named(n)) XmTextFieldSetString(f, const_cast<char *>(command.substr(9).c_str()));
    // "label N TEXT": the field's text, then its Return.
    if (command.rfind("label ", 0) == 0) {
        int n = command[6] - '0';
        std::string text = command.size() > 8 ? command.substr(8) : "";
        if (Widget t = drapeWidget(kWidgetLabelText1 + n)) {
            XmTextFieldSetString(t, const_cast<char *>(text.c_str()));
            XtCallCallbacks(t, XmNactivateCallback, nullptr);
        }
    }
    report();
}

void started()
{
    qdriver::startPolling(XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel)), gDir, handle);
    report();
}

// ---- in the test ----

qtest::Raster pixelsOf(const std::string &path)
{
    std::string out;
    EXPECT_EQ(qtest::run({"convert", path, "-depth", "8", "ppm:-"}, &out), 0) << path;
    qtest::Raster r;
    EXPECT_TRUE(qtest::parsePnm(std::vector<uint8_t>(out.begin(), out.end()), r)) << path;
    return r;
}

// Ctrl+E and the file dialog: the drape into the file.
void exportDrape(const std::string &dir, int ax, int ay, const std::string &path)
{
    unlink(path.c_str());
    qdriver::xdotool({"mousemove", "--sync", std::to_string(ax + 5), std::to_string(ay + 5), "click", "1"});
    qdriver::keys({"ctrl+e"});
    Report r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    qdriver::ask(dir, "text " + path);
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(r["dialogPlace"]) >> x >> y >> w >> h;
    qdriver::xdotool({"mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2)});
    qdriver::keys({"Return"});
    qdriver::waitFor(dir, [&](Report &) { return access(path.c_str(), R_OK) == 0; });
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path;
}

unsigned long screenPixel(int x, int y)
{
    ::Display *d = XOpenDisplay(nullptr);
    if (!d) return ~0ul;
    unsigned long p = ~0ul;
    if (XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
        p = XGetPixel(img, 0, 0) & 0xffffff;
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return p;
}

unsigned long at(const qtest::Raster &r, int x, int y)
{
    unsigned long p = 0;
    for (int c = 0; c < 3; c++) p = p << 8 | r.samples[(static_cast<size_t>(y) * r.width + x) * r.channels + c];
    return p;
}

TEST(MantelLabels, UsersPathAtDepth24)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    // Two printer queues in the printcap file the program reads.
    ASSERT_TRUE(qtest::writeFile(home.file("printcap"), "# queues\noffice|Office laser:\\\n  :sh:\ncolour:rm=host:\n"));
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "400x300", "gradient:rgb(250,20,60)-rgb(10,230,180)", "PNG24:" + model}), 0);
    qtest::Raster modelPixels = pixelsOf(model);
    // The page logo: green, in the parent of the HTML folder.
    ASSERT_EQ(qtest::run({"mkdir", "-p", home.file("velmor/data/html")}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "60x30", "xc:rgb(20,180,60)", home.file("velmor/data/logo.gif")}), 0);
    gDir = dir;
    pid_t pid = qdriver::runInChild(home, [&] {
        drapeStartupDoneHook = started;
        drapePrintcapFiles = {home.file("printcap")};
        mantel_walk::runMantelMain({model});
    });
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    r = qdriver::ask(dir, "report");
    int ax = 0, ay = 0, aw = 0, ah = 0;
    std::istringstream(r["area"]) >> ax >> ay >> aw >> ah;
    ASSERT_GT(aw, 0);

    // Ctrl+T: the panel, with label 1's field focused.
    qdriver::xdotool({"mousemove", "--sync", std::to_string(ax + 390), std::to_string(ay + 290), "click", "1"});
    qdriver::keys({"ctrl+t"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["panel"] == "1" && x["focus"] == "labelText1"; });
    ASSERT_EQ(r["panel"], "1");
    EXPECT_EQ(r["focus"], "labelText1");
    qdriver::ask(dir, "movePanel");
    r = qdriver::waitFor(dir, [](Report &x) { return x["panelPlace"].rfind("900 600", 0) == 0; });
    // The keys go to the window under the pointer: the panel's corner.
    {
        int px = 0, py = 0;
        std::istringstream(r["panelPlace"]) >> px >> py;
        qdriver::xdotool({"mousemove", "--sync", std::to_string(px + 3), std::to_string(py + 3)});
    }
    qdriver::screenshot("mantel_label_panel.png");
    qdriver::xdotool({"type", "--delay", "40", "$Xx$Y"});
    qdriver::keys({"Return"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["blends"] == "1"; });
    EXPECT_EQ(r["label0"], "$Xx$Y");
    ASSERT_EQ(r["blends"], "1");
    int bx = 0, by = 0, bw = 0, bh = 0;
    std::istringstream(r["box"]) >> bx >> by >> bw >> bh;
    EXPECT_EQ(bx, 0);
    EXPECT_EQ(by, 0);
    EXPECT_GT(bw, 20);
    EXPECT_GT(bh, 20);
    // The drape view (mode 2, "e") shows it.
    qdriver::xdotool({"mousemove", "--sync", std::to_string(ax + 390), std::to_string(ay + 290), "click", "1"});
    qdriver::keys({"e"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["viewMode"] == "2"; });
    ASSERT_EQ(r["viewMode"], "2");
    std::this_thread::sleep_for(300ms);
    {
        int white = 0, black = 0;
        for (int y = 0; y < bh; y++)
            for (int x = 0; x < bw; x++) {
                unsigned long p = screenPixel(ax + x, ay + y);
                white += p == 0xffffff, black += p == 0;
            }
        EXPECT_GT(white, 30);
        EXPECT_GT(black, white);
    }

    // The export carries the label: white on black in its box, the model
    // elsewhere.
    const std::string first = work + "/first.png", second = work + "/second.png";
    exportDrape(dir, ax, ay, first);
    qtest::Raster a = pixelsOf(first);
    ASSERT_EQ(a.width, 400);
    int white = 0, black = 0, other = 0, outside = 0;
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 400; x++) {
            unsigned long p = at(a, x, y);
            if (x < bw && y < bh) white += p == 0xffffff, black += p == 0, other += p != 0 && p != 0xffffff;
            else outside += p != at(modelPixels, x, y);
        }
    EXPECT_EQ(other, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(white, 30);
    EXPECT_GT(black, white);

    // The same label typed as digits gives the same export.
    r = qdriver::ask(dir, "label 0 400x300");
    EXPECT_EQ(r["label0"], "400x300");
    exportDrape(dir, ax, ay, second);
    qtest::Raster b = pixelsOf(second);
    EXPECT_EQ(a.samples, b.samples);
    qdriver::screenshot("mantel_label_view.png");

    // Mode 1 shows the model under the label; the export keeps it.
    qdriver::xdotool({"mousemove", "--sync", std::to_string(ax + 390), std::to_string(ay + 290), "click", "1"});
    qdriver::keys({"r"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["viewMode"] == "1"; });
    ASSERT_EQ(r["viewMode"], "1");
    std::this_thread::sleep_for(300ms);
    {
        int differ = 0;
        for (int y = 0; y < bh; y += 2)
            for (int x = 0; x < bw; x += 2) differ += screenPixel(ax + x, ay + y) != at(modelPixels, x, y);
        EXPECT_EQ(differ, 0);
    }
    exportDrape(dir, ax, ay, second);
    EXPECT_EQ(pixelsOf(second).samples, a.samples);

    // File > Print...: print to a file in the PNG slot. The page is 800 x
    // 1097 pixels at 100 dpi; the drape fills its width at twice its size,
    // below a header of 19 rows (5 mm).
    const std::string name = "mantel_print_" + std::to_string(getpid());
    const std::string page = "/tmp/" + name + ".png";
    unlink(page.c_str());
    r = mantel_walk::openPrintDialog(dir);
    ASSERT_NE(r["printDialog"], "0 0 0 0");
    // A toggle a queue; the one chosen names the printer.
    EXPECT_NE(r["printer1"], "0 0 0 0");
    EXPECT_NE(r["printer2"], "0 0 0 0");
    EXPECT_EQ(r["printer3"], "0 0 0 0");
    qdriver::clickOn(r["printer2"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["printInfo"].find("Printer: colour") != std::string::npos; });
    EXPECT_NE(r["printInfo"].find("Printer: colour"), std::string::npos) << r["printInfo"];
    // Print to file, clicked: the destination and the file name show in
    // place of the printers.
    EXPECT_EQ(r["toFile"], "0");
    EXPECT_EQ(r["printToFileUsable"], "1");
    EXPECT_EQ(r["printDestinationUsable"], "0");
    EXPECT_EQ(r["printerBoxUsable"], "1");
    qdriver::clickOn(r["printToFile"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["toFile"] == "1"; });
    EXPECT_EQ(r["toFile"], "1");
    EXPECT_EQ(r["printDestinationUsable"], "1");
    EXPECT_EQ(r["printOutputFileUsable"], "1");
    EXPECT_EQ(r["printerBoxUsable"], "0");
    qdriver::ask(dir, "printSetup " + name);
    r = qdriver::waitFor(dir, [](Report &x) { return x["printDialog"].rfind("700 0", 0) == 0; });
    EXPECT_NE(r["printInfo"].find(page), std::string::npos) << r["printInfo"];
    // The header switch: field 24 and the position follow it.
    EXPECT_EQ(r["headerPlaceSensitive"], "1");
    EXPECT_EQ(r["headerSizeSensitive"], "1");
    for (const char *want : {"0", "1"}) {
        qdriver::clickOn(r["printHeaderToggle"]);
        r = qdriver::waitFor(dir, [&](Report &x) { return x["headerPlaceSensitive"] == want; });
        EXPECT_EQ(r["headerPlaceSensitive"], want);
        EXPECT_EQ(r["headerSizeSensitive"], want);
    }
    // The header's text is the project's title.
    r = qdriver::ask(dir, "headerText Summer $Xx$Y");
    EXPECT_EQ(r["title"], "Summer $Xx$Y");
    qdriver::screenshot("mantel_print_dialog.png");
    qdriver::clickOn(r["printButton"]);
    qdriver::waitFor(dir, [&](Report &) { return access(page.c_str(), R_OK) == 0; });
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(access(page.c_str(), R_OK), 0) << page;
    qtest::Raster printed = pixelsOf(page);
    EXPECT_EQ(printed.width, 800);
    EXPECT_EQ(printed.height, 1098);
    // The drape at twice its size, as ImageMagick scales it.
    std::string scaledPpm;
    ASSERT_EQ(qtest::run({"convert", first, "-scale", "200%", "-depth", "8", "ppm:-"}, &scaledPpm), 0);
    qtest::Raster scaled;
    ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(scaledPpm.begin(), scaledPpm.end()), scaled));
    const int header = 19;
    int off = 0, notWhite = 0, grey = 0, dark = 0;
    for (int y = 0; y < 600 && y + header < printed.height; y++)
        for (int x = 0; x < 800; x++)
            for (int c = 0; c < 3; c++) {
                int a = printed.samples[(static_cast<size_t>(y + header) * printed.width + x) * printed.channels + c];
                int b = scaled.samples[(static_cast<size_t>(y) * scaled.width + x) * scaled.channels + c];
                off += std::abs(a - b) > 1;
            }
    EXPECT_EQ(off, 0);
    int green = 0, greenish = 0;
    for (int y = 0; y < header; y++)
        for (int x = 0; x < 800; x++) {
            const auto *p = &printed.samples[(static_cast<size_t>(y) * printed.width + x) * printed.channels];
            notWhite += p[0] != 255;
            bool isGrey = p[0] == p[1] && p[1] == p[2];
            grey += isGrey;
            dark += isGrey && p[0] < 100;
            green += p[0] == 20 && p[1] == 180 && p[2] == 60;
            greenish += !isGrey && p[1] > p[0] && p[1] > p[2];  // the logo's edge, reduced with white
        }
    // Black text on white, and the logo's green.
    EXPECT_GT(green, 40);
    EXPECT_EQ(grey + greenish, 800 * header) << "the header is black on white with the logo";
    EXPECT_GT(dark, 20);
    EXPECT_LT(notWhite, 800 * header / 2);
    for (int y = header + 600; y < printed.height; y += 7)
        for (int x = 0; x < 800; x += 7) notWhite += at(printed, x, y) != 0xffffff;
    EXPECT_LT(notWhite, 800 * header / 2) << "below the drape the page is white";

    // Every other file type of the dialog: the same page, in the file the
    // dialog names, with its suffix. The drape rows are compared with the
    // PNG page (PostScript as Ghostscript renders it at 100 dpi; JPEG and
    // the 256 colours of PostScript within a mean difference).
    struct FileType {
        int slot;
        const char *suffix;
        double meanLimit;
    } types[] = {{4, "ps", 6}, {2, "jpg", 4}, {5, "tif", 0}};
    for (const FileType &t : types) {
        SCOPED_TRACE(t.suffix);
        const std::string file = "/tmp/" + name + "." + t.suffix;
        unlink(file.c_str());
        r = qdriver::ask(dir, "printType " + std::to_string(t.slot));
        EXPECT_NE(r["printInfo"].find(file), std::string::npos) << r["printInfo"];
        qdriver::clickOn(r["printButton"]);
        r = qdriver::waitFor(dir, [&](Report &x) { return x["printing"] == "0" && access(file.c_str(), R_OK) == 0; });
        std::this_thread::sleep_for(300ms);
        r = qdriver::ask(dir, "report");
        EXPECT_EQ(r["error"], "0") << r["errorText"];
        ASSERT_EQ(access(file.c_str(), R_OK), 0) << file;
        std::string raster = file;
        if (std::string(t.suffix) == "ps") {
            // The page as Ghostscript draws it; the drape's rows end where
            // the ink ends, the page being white below them.
            raster = home.file("ps.png");
            ASSERT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r100",
                                  "-sOutputFile=" + raster, file}),
                      0);
            std::string box;
            ASSERT_EQ(qtest::run({"convert", raster, "-trim", "-format", "%w %h %X %Y", "info:"}, &box), 0);
            int w = 0, h = 0, x = 0, y = 0;
            ASSERT_EQ(std::sscanf(box.c_str(), "%d %d %d %d", &w, &h, &x, &y), 4) << box;
            EXPECT_NEAR(w, 800, 2) << box;
            ASSERT_GE(h, 600) << box;
            const std::string crop = home.file("ps-page.png");
            ASSERT_EQ(qtest::run({"convert", raster, "-crop",
                                  "800x" + std::to_string(header + 600) + "+" + std::to_string(x) + "+" +
                                      std::to_string(y + h - 600 - header),
                                  "+repage", crop}),
                      0);
            raster = crop;
        }
        qtest::Raster got = pixelsOf(raster);
        ASSERT_GE(got.width, 800);
        ASSERT_GE(got.height, header + 600);
        double sum = 0;
        int far = 0;
        for (int y = header; y < header + 600; y += 3)
            for (int x = 0; x < 800; x += 3)
                for (int c = 0; c < 3; c++) {
                    const int a = got.samples[(size_t(y) * got.width + x) * got.channels + c];
                    const int b = printed.samples[(size_t(y) * printed.width + x) * printed.channels + c];
                    sum += std::abs(a - b);
                    far += std::abs(a - b) > 40;
                }
        const double mean = sum / (200.0 * 267 * 3);
        EXPECT_LE(mean, t.meanLimit) << "mean difference from the PNG page";
        // Exact types match everywhere; the others nearly everywhere.
        EXPECT_LE(far, t.meanLimit == 0 ? 0 : 200 * 267 * 3 / 50);
        unlink(file.c_str());
    }
    // The information ends with the page size in pixels for a file writer,
    // with the file's path for a printer driver printing to a file.
    {
        auto endsWithSize = [](const std::string &t) {
            const std::string size = "800 x 1098";
            return t.size() >= size.size() && t.compare(t.size() - size.size(), size.size(), size) == 0;
        };
        r = qdriver::ask(dir, "printType 7");
        EXPECT_FALSE(endsWithSize(r["printInfo"])) << r["printInfo"];
        EXPECT_NE(r["printInfo"].find("/tmp/" + name), std::string::npos) << r["printInfo"];
        // A printer offers its own resolutions in two lists, in place of
        // the two fields of a file writer's free resolutions.
        EXPECT_EQ(r["printDpiX"], "0 0 0 0");
        EXPECT_EQ(r["printDpiY"], "0 0 0 0");
        EXPECT_NE(r["printDpiXList"], "0 0 0 0");
        EXPECT_NE(r["printDpiYList"], "0 0 0 0");
        EXPECT_GT(std::atoi(r["printDpiXListItems"].c_str()), 0);
        EXPECT_GT(std::atoi(r["printDpiYListItems"].c_str()), 0);
        qdriver::screenshot("mantel_print_printer_resolutions.png");
        r = qdriver::ask(dir, "printType 0");
        EXPECT_TRUE(endsWithSize(r["printInfo"])) << r["printInfo"];
        EXPECT_NE(r["printDpiX"], "0 0 0 0");
        EXPECT_EQ(r["printDpiXList"], "0 0 0 0");
    }
    // A print that fails says why in words: the queue "colour" is no
    // printer of this machine, its print command fails.
    unlink(page.c_str());
    r = qdriver::ask(dir, "printType 0");
    qdriver::clickOn(r["printToFile"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["toFile"] == "0"; });
    qdriver::clickOn(r["printButton"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["error"] == "1"; });
    EXPECT_EQ(r["error"], "1");
    EXPECT_EQ(r["errorText"].rfind("Printing failed.", 0), 0u) << r["errorText"];
    EXPECT_NE(r["errorText"].find("print command"), std::string::npos) << r["errorText"];
    EXPECT_EQ(r["errorText"].find("error"), std::string::npos) << r["errorText"];
    qdriver::ask(dir, "closeError");
    r = qdriver::ask(dir, "printSetup " + name);
    EXPECT_EQ(r["toFile"], "1");

    // A page too large to wait for (2000 dpi, 16000 x 21968 pixels): the
    // progress dialog's Cancel ends the job, no file is left and nothing
    // reports a failure.
    r = qdriver::ask(dir, "printDpi 2000");
    qdriver::clickOn(r["printButton"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["printProgressCancel"] != "0 0 0 0"; });
    ASSERT_NE(r["printProgressCancel"], "0 0 0 0");
    EXPECT_EQ(r["printing"], "1");
    // The window says what runs and what its number counts.
    EXPECT_NE(r["progressTextPlace"], "0 0 0 0");
    EXPECT_EQ(r["progressText"].rfind("Printing ", 0), 0u) << r["progressText"];
    EXPECT_NE(r["progressText"].find("per cent"), std::string::npos) << r["progressText"];
    qdriver::screenshot("mantel_print_progress.png");
    qdriver::clickOn(r["printProgressCancel"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["printing"] == "0"; });
    EXPECT_EQ(r["printing"], "0");
    EXPECT_EQ(r["printResult"], "1");
    r = qdriver::waitFor(dir, [](Report &x) { return x["printProgress"] == "0 0 0 0"; });
    EXPECT_EQ(r["printProgress"], "0 0 0 0");
    EXPECT_EQ(r["error"], "0");
    EXPECT_NE(access(page.c_str(), F_OK), 0) << "a cancelled page leaves no file";

    // Preview: the page drawn in the preview window through the shared
    // image in strips of at most 512 rows. The page of 800 x 1098 pixels at
    // 100 dpi is shown at 800 / 1098 of its size.
    r = qdriver::ask(dir, "printDpi 100");
    qdriver::clickOn(r["printPreviewButton"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["printPreviewArea"] != "0 0 0 0" && x["previewStrips"] != "0"; });
    int px = 0, py = 0, pw = 0, ph = 0;
    std::istringstream(r["printPreviewArea"]) >> px >> py >> pw >> ph;
    EXPECT_EQ(pw, 582);
    EXPECT_EQ(ph, 800);
    int sx = 0, sy = 0, sw = 0, shown = 0;
    std::istringstream(r["printPreviewWindow"]) >> sx >> sy >> sw >> shown;
    r = qdriver::waitFor(dir, [](Report &x) { return std::atoi(x["previewStrips"].c_str()) >= 2; });
    EXPECT_GE(std::stoi(r["previewStrips"]), 2) << "more than 512 rows are visible";
    EXPECT_EQ(r["printBuffer"], "1") << "the rows are rendered from the print buffer as the window shows them";
    EXPECT_EQ(r["previewLargestStrip"], "512");
    qdriver::screenshot("mantel_print_preview.png");
    // The drape below the header, as on the printed page (a vertical
    // gradient: compared away from the label in the top left corner).
    int far = 0, checked = 0;
    const double k = 1098.0 / 800;
    for (int y = 60; y < 420 && y < shown - 30; y += 23)
        for (int x = 200; x < 560; x += 41) {
            unsigned long a = screenPixel(px + x, py + y);
            unsigned long b = at(printed, std::min(799, int(x * k)), std::min(printed.height - 1, int(y * k)));
            for (int c = 0; c < 24; c += 8) far += std::abs(int((a >> c) & 255) - int((b >> c) & 255)) > 12;
            checked++;
        }
    EXPECT_GT(checked, 50);
    EXPECT_EQ(far, 0);
    EXPECT_EQ(screenPixel(px + pw / 2, py + 600), 0xffffffu) << "below the drape the page is white";
    qdriver::clickOn(r["printPreviewClose"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["printPreview"] == "0 0 0 0"; });
    EXPECT_EQ(r["printPreview"], "0 0 0 0");
    EXPECT_EQ(r["printBuffer"], "0") << "a closed preview gives its buffer back";

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text = qtest::readText(home.file("out"));
    EXPECT_EQ(text.find("uninitialised widget"), std::string::npos) << text;
    EXPECT_EQ(text.find("uninitialised numeric field"), std::string::npos) << text;
}

}  // namespace
