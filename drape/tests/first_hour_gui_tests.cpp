// mantel's first hour as a new user meets it, on a server of its own: a
// fresh home (no setup file, no Desktop, no data folders), a folder
// "Mušter dossier é", an ordinary user where root can be left. One walk: the
// mapping window's scale field holds four digits; Ctrl + wheel from fit keeps
// the pointed spot under the pointer; a model opened through the file dialog
// says "Loading NAME" and how far it is, over a window drawn again; a cut
// JPEG's reason is in words; a project whose texture is gone names it and
// where it was looked for; an opened texture makes Exit ask; printing to a
// file makes the Desktop and the export folder, names the file written (the
// PostScript comment too) and says in words when the file cannot be written.
// A second walk: opens that would replace unsaved work ask first (Save,
// Don't save, Cancel), a new model opens whole, a save shows how far it is
// and a folder that refuses it is said before the work, "Saved" goes with
// the next edit, an open over the selected texture asks. A third prints: to
// a file that is there it asks first; to a queue of a private print server
// it says what the print command answered.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qcupsd.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "drape/files.h"
#include "drape/mantel.h"
#include "drape/print.h"
#include "drape/print_x.h"
#include "drape/textures.h"
#include "drape/undo.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_print.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/xhelpers.h"

#include <Xm/XmAll.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <cstdlib>
#include <functional>
#include <memory>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using mantel_walk::menuEntry;
using mantel_walk::messageOf;
using mantel_walk::named;
using mantel_walk::place;
using mantel_walk::pointAt;
using mantel_walk::shellOf;
using mantel_walk::throughFileDialog;
using namespace std::chrono_literals;
using qdriver::Report;

const uid_t kNobody = 65534;

// ---- in mantel ----

std::string gDir;
int gNumber = 0;
std::vector<std::string> gLoading;    // the status line at each step of a load
std::vector<std::string> gSaving;     // the status line at each step of a save
unsigned long gPixelAtLoad = ~0ul;    // the image area's middle as the load began
DrapeLoadProgress gMantels = nullptr;
DrapeSaveProgress gMantelsSave = nullptr;
std::string gErrorOverWelcome;        // the start's error dialog over its welcome: "1"

bool up(Widget w) { return w && XtIsManaged(w); }

unsigned long rootPixel(int x, int y)
{
    Display *d = XtDisplay(drapeWidget(kWidgetTopLevel));
    unsigned long p = ~0ul;
    if (XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
        p = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
    }
    return p;
}

void watchLoad(int percent)
{
    if (gMantels) gMantels(percent);
    gLoading.push_back(drapeStatusText());
    if (percent == 0) {
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream(place(drapeWidget(kWidgetImageArea))) >> x >> y >> w >> h;
        gPixelAtLoad = rootPixel(x + w / 2, y + h / 2);
    }
}

void watchSave(int percent)
{
    if (gMantelsSave) gMantelsSave(percent);
    gSaving.push_back(drapeStatusText());
}

std::string labelText(Widget w)
{
    if (!w) return "";
    XmString x = nullptr;
    XtVaGetValues(w, XmNlabelString, &x, nullptr);
    std::string t = x ? xmStringToText(x, 1) : "";  // frees the string
    for (char &c : t)
        if (c == '\n') c = '|';
    return t;
}

// Whether the text field shows `text` whole: its width holds the text, the
// room for the cursor after it and its frame.
bool holds(Widget field, const std::string &text)
{
    if (!field) return false;
    XmRenderTable fonts = nullptr;
    Dimension width = 0, margin = 0, shadow = 0, highlight = 0;
    XtVaGetValues(field, XmNrenderTable, &fonts, XmNwidth, &width, XmNmarginWidth, &margin, XmNshadowThickness,
                  &shadow, XmNhighlightThickness, &highlight, nullptr);
    XmString x = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
    Dimension need = XmStringWidth(fonts, x) + 2 * (margin + shadow + highlight) + 3;
    XmStringFree(x);
    return width >= need;
}

void report()
{
    Widget error = drapeWidget(kWidgetErrorDialog), question = drapeWidget(kWidgetQuestionDialog);
    Widget fsb = drapeWidget(kWidgetFileSelection);
    std::ostringstream r;
    r << "number " << ++gNumber << "\n";
    r << "error " << up(error) << "\nerrorText " << messageOf(error) << "\n";
    r << "errorOk " << place(error ? XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON) : nullptr) << "\n";
    r << "question " << up(question) << "\nquestionText " << messageOf(question) << "\n";
    r << "questionCancel " << place(question ? XmMessageBoxGetChild(question, XmDIALOG_HELP_BUTTON) : nullptr) << "\n";
    r << "questionOk " << place(question ? XmMessageBoxGetChild(question, XmDIALOG_OK_BUTTON) : nullptr) << "\n";
    r << "questionNo " << place(question ? XmMessageBoxGetChild(question, XmDIALOG_CANCEL_BUTTON) : nullptr) << "\n";
    r << "questionLabels ";
    for (unsigned char b : {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON})
        r << (question ? labelText(XmMessageBoxGetChild(question, b)) : "") << "|";
    r << "\n";
    r << "regions " << getPLastRegion() << "\ntextures " << getLastTexturePos() + 1 << "\ntexture0 "
      << (getTextures()[0] && getTextures()[0]->icon.fileName ? getTextures()[0]->icon.fileName : "") << "\n";
    r << "panel " << place(drapeWidget(kWidgetTexturePanel)) << "\n";
    std::string saving;
    for (const std::string &x : gSaving) saving += x + "|";
    r << "saving " << saving << "\n";
    r << "printInfo " << labelText(named("*printInfo")) << "\n";
    if (Widget f = named("*printOutputFile")) {
        char *t = XmTextFieldGetString(f);
        r << "printName " << (t ? t : "") << "\n";
        XtFree(t);
    }
    r << "printDialog " << up(named("*printDialog")) << "\n";
    r << "printType " << getPrintType() << "\n";
    std::string shownType;
    if (Widget list = named("*printTypes")) {
        XmStringTable items = nullptr;
        int count = 0;
        XtVaGetValues(list, XmNselectedItems, &items, XmNselectedItemCount, &count, nullptr);
        if (count > 0) shownType = xmStringToText(XmStringCopy(items[0]), 1);
    }
    r << "printTypeShown " << shownType << "\n";
    for (const char *w : {"printerBox", "printCopies", "printDestination", "printOutputFile"})
        r << w << " " << (place(named((std::string("*") + w).c_str()), true) != "0 0 0 0") << "\n";
    r << "dialog " << up(fsb) << "\ndialogPlace " << place(fsb) << "\n";
    r << "dialogText " << place(fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr) << "\n";
    if (fsb) {
        XmString d = nullptr;
        XtVaGetValues(fsb, XmNdirectory, &d, nullptr);
        r << "dialogDir " << (d ? xmStringToText(d, 1) : "") << "\n";
    }
    r << "viewMode " << getViewMode() << "\nselected " << getRegionSelected() << "\n";
    r << "colourControls " << up(drapeWidget(kWidgetColourControls)) << "\ntextureControls "
      << up(drapeWidget(kWidgetTextureControls)) << "\nmappingWindow " << up(drapeWidget(kWidgetMappingWindow)) << "\n";
    if (const DrapeRegion *g = getRegionSelected() >= 0 ? getRegionPointer()[getRegionSelected()] : nullptr)
        r << "mapMode " << g->maps[getCurMap()].mode << "\nrendered " << g->rendered << "\n";
    for (const char *w : {"fileCascade", "openModelEntry", "openProjectEntry", "openTextureEntry", "exitEntry",
                          "regionsCascade", "borderRegionEntry", "saveProjectEntry", "saveProjectAsEntry",
                          "printEntry", "recentProjectsCascade", "recentProjects21", "mappingCascade", "mapRegionEntry",
                          "mappingModeEntry", "textureMapEntry"})
        r << w << " " << place(named((std::string("*") + w).c_str())) << "\n";
    r << "area " << place(drapeWidget(kWidgetImageArea)) << "\n";
    r << "fit " << getFullImage() << "\nfactor " << getZoom() << "\n";
    r << "sbx " << getSbx() << "\nsby " << getSby() << "\nxoff " << getImageXoffset() << "\nyoff "
      << getImageYoffset() << "\n";
    r << "status " << drapeStatusText() << "\n";
    r << "shown " << drapeShownFile() << "\nchanged " << drapeChangedSinceSave() << "\n";
    std::string loading;
    for (const std::string &s : gLoading) loading += s + "|";
    r << "loading " << loading << "\npixelAtLoad " << gPixelAtLoad << "\n";
    r << "scaleHolds " << holds(drapeFieldText(4), "1000") << "\n";
    if (fsb)
        if (Widget t = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT)) {
            char *name = XmTextFieldGetString(t);
            r << "dialogName " << (name ? name : "") << "\n";
            XtFree(name);
        }
    r << "exportEntry " << place(named("*exportEntry")) << "\n";
    r << "errorOverWelcome " << gErrorOverWelcome << "\n";
    r << "current " << getCurTexturePos() << "\n";
    r << "textureName " << up(drapeWidget(kWidgetTextureName)) << "\n";
    if (Widget f = drapeFieldText(4)) {
        char *t = XmTextFieldGetString(f);
        r << "scaleField " << (t ? t : "") << "\n";
        XtFree(t);
    }
    for (const char *w : {"viewMode4", "viewMode5"}) r << w << " " << labelText(named((std::string("*") + w).c_str())) << "\n";
    r << "progressText " << labelText(named("*printProgressText")) << "\n";
    qdriver::writeReport(gDir, r.str());
}

// A project of the shown model with the texture mapped on a rectangle.
void makeProject(const std::string &texture, const std::string &path)
{
    setLoadProject(false);
    setCurTexturePos(0);
    loadDrapeFile(texture.c_str(), kLoadTexture);
    int n = getPLastRegion();
    DrapeRegion *g = newDrapeRegion();
    const int pts[] = {40, 40, 400, 40, 400, 300, 40, 300, 40, 40};
    g->pointCount = 4;
    for (int i = 0; i < 10; i++) g->points[i] = pts[i];
    g->polygon = 1;
    g->rendered = 1;
    makeVectorBitmap(g, 1.0, nullptr);
    g->maps[0].mode = kMapTexture;
    g->maps[0].texture = getTextures()[0];
    getRegionPointer()[n] = g;
    setPLastRegion(n + 1);
    renderDrape();
    saveDrapeProject(path.c_str(), false);
    setDrapeChangedSinceSave(false);  // written: nothing unsaved
}

void handle(const std::string &command)
{
    std::istringstream in(command);
    std::string word;
    in >> word;
    if (mantel_walk::typeFileDialogText(command)) {
    } else if (word == "project") {
        // project TEXTURE|PATH (the paths hold blanks)
        std::string rest = command.substr(8);
        size_t bar = rest.find('|');
        makeProject(rest.substr(0, bar), bar == std::string::npos ? "" : rest.substr(bar + 1));
    } else if (word == "scale") {
        // The mapping window shown with the scale field at the value.
        int v = 0;
        in >> v;
        setSpinEntryInt(4, v);
        if (Widget w = drapeWidget(kWidgetTextureControls)) XtManageChild(w);
        if (Widget w = drapeWidget(kWidgetMappingWindow)) XtManageChild(w);
    } else if (word == "dpi") {
        // dpi N: the print resolution fields, as typed.
        std::string n;
        in >> n;
        for (const char *f : {"*printDpiX", "*printDpiY"})
            if (Widget w = named(f)) XmTextFieldSetString(w, const_cast<char *>(n.c_str()));
    } else if (word == "status-clear") {
        showDrapeStatus("Ready");
    } else if (word == "quicksave") {
        // File > Save project, its entry's own callbacks.
        if (Widget w = named("*saveProjectEntry")) XtCallCallbacks(w, XmNactivateCallback, nullptr);
    } else if (word == "clear-progress") {
        gSaving.clear();
        gLoading.clear();
    } else if (word == "close-dialog") {
        if (Widget w = drapeWidget(kWidgetFileSelection)) XtUnmanageChild(w);
    } else if (word == "close-mapping") {
        if (Widget w = drapeWidget(kWidgetMappingWindow)) XtUnmanageChild(w);
    } else if (word == "print" || word == "printsetup") {
        // print DESTINATION SLOT NAME: to a file, through the dialog's own
        // callbacks (SLOT -1: the type list as it stands); printsetup
        // DESTINATION SLOT: the same without the name and the job.
        int destination = 1, slot = 0;
        std::string name;
        in >> destination >> slot >> name;
        if (Widget t = named("*printToFile")) {
            XmToggleButtonSetState(t, True, False);
            setPrintDestination(t, const_cast<char *>("0"));
        }
        std::string number = std::to_string(destination + 1);
        setPrintDestination(nullptr, number.data());
        if (Widget list = named("*printTypes"); list && slot >= 0) XmListSelectPos(list, slot + 1, True);
        if (word == "print") {
            if (Widget f = named("*printOutputFile")) XmTextFieldSetString(f, const_cast<char *>(name.c_str()));
            printToPrinterCB(drapeWidget(kWidgetTopLevel), const_cast<char *>("1"), nullptr);
        }
    } else if (word == "copies") {
        // copies N: typed into the print dialog's copies field.
        std::string n;
        in >> n;
        if (Widget f = named("*printCopies")) XmTextFieldSetString(f, const_cast<char *>(n.c_str()));
    } else if (word == "printq") {
        // printq QUEUE|-: to a printer queue (its toggle chosen as a click
        // does), or to the template's queue with "-".
        std::string queue;
        in >> queue;
        if (Widget t = named("*printToFile")) {
            XmToggleButtonSetState(t, False, False);
            setPrintDestination(t, const_cast<char *>("0"));
        }
        if (Widget box = named("*printerBox"); box && queue != "-") {
            WidgetList kids = nullptr;
            Cardinal count = 0;
            XtVaGetValues(box, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
            for (Cardinal i = 0; i < count; i++)
                if (XtIsManaged(kids[i]) && labelText(kids[i]) == queue) XmToggleButtonSetState(kids[i], True, True);
        }
        printToPrinterCB(drapeWidget(kWidgetTopLevel), const_cast<char *>("1"), nullptr);
    }
    report();
}

void started()
{
    gMantels = setDrapeLoadProgress(watchLoad);
    gMantelsSave = setDrapeSaveProgress(watchSave);
    qdriver::startPolling(XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel)), gDir, handle);
    report();
}

// ---- in the test ----

bool has(Report &r, const char *key, const std::string &part) { return r[key].find(part) != std::string::npos; }

Report closeError(const std::string &dir)
{
    Report r = qdriver::waitFor(dir, [](Report &x) { return x["error"] == "1" && x["errorOk"] != "0 0 0 0"; });
    if (r["error"] == "1") {
        qdriver::clickOn(r["errorOk"]);
        qdriver::waitFor(dir, [](Report &x) { return x["error"] == "0"; });
    }
    return r;
}

// The model point under the screen point (x, y) as the report's view lays
// it out.
double modelX(Report &r, int x)
{
    int ax = 0;
    std::istringstream(r["area"]) >> ax;
    return (x - ax + std::atoi(r["sbx"].c_str()) - std::atoi(r["xoff"].c_str())) / std::atof(r["factor"].c_str());
}
double modelY(Report &r, int y)
{
    int ax = 0, ay = 0;
    std::istringstream(r["area"]) >> ax >> ay;
    return (y - ay + std::atoi(r["sby"].c_str()) - std::atoi(r["yoff"].c_str())) / std::atof(r["factor"].c_str());
}

mode_t modeOf(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

TEST(MantelFirstHour, ANewUsersFirstHour)
{
    const bool ordinary = geteuid() == 0;
    mantel_walk::Stage stage("1600x1200x24", "Mu\xc5\xa1ter dossier \xc3\xa9");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png", second = work + "/second model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "2400x1800", "xc:rgb(200,40,90)", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "2400x1800", "gradient:green-yellow", "PNG24:" + second}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", work + "/silk.png"}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "32x32", "pattern:bricks", work + "/wool.png"}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "600x400", "plasma:fractal", work + "/whole.jpg"}), 0);
    std::vector<uint8_t> jpg = qtest::readFile(work + "/whole.jpg");
    ASSERT_GT(jpg.size(), 1000u);
    const std::string cut = work + "/cut.jpg", cutRows = work + "/cut rows.jpg";
    qtest::writeFile(cut, std::vector<uint8_t>(jpg.begin(), jpg.begin() + 300));
    qtest::writeFile(cutRows, std::vector<uint8_t>(jpg.begin(), jpg.begin() + jpg.size() * 2 / 3));
    if (ordinary) {
        ASSERT_EQ(qtest::run({"chown", "-R", std::to_string(kNobody) + ":" + std::to_string(kNobody), home.path()}), 0);
    }
    gDir = dir;
    gNumber = 0;
    pid_t pid = qdriver::runInChild(home, [&] {
        umask(022);
        if (ordinary && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(5);
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain({model});
    });
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << "mantel did not start\n" << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1500ms);

    // The scale field holds 1000.
    r = qdriver::ask(dir, "scale 1000");
    EXPECT_EQ(r["scaleHolds"], "1");
    std::this_thread::sleep_for(500ms);
    qdriver::screenshot("mantel_first_hour_scale.png");
    qdriver::ask(dir, "close-mapping");
    std::this_thread::sleep_for(300ms);

    // Ctrl + wheel from fit: the model point under the pointer stays there.
    int ax = 0, ay = 0, aw = 0, ah = 0;
    std::istringstream(r["area"]) >> ax >> ay >> aw >> ah;
    ASSERT_GT(aw, 200);
    qdriver::xdotool({"mousemove", std::to_string(ax + 1), std::to_string(ay + 1), "click", "1"});
    qdriver::keys({"f"});
    std::this_thread::sleep_for(300ms);
    r = qdriver::ask(dir, "report");
    ASSERT_EQ(r["fit"], "1");
    const int px = ax + aw / 3, py = ay + ah / 3;
    const double mx = modelX(r, px), my = modelY(r, py), fitFactor = std::atof(r["factor"].c_str());
    qdriver::xdotool({"mousemove", "--sync", std::to_string(px), std::to_string(py)});
    qdriver::xdotool({"keydown", "ctrl"});
    qdriver::xdotool({"click", "4"});
    qdriver::xdotool({"keyup", "ctrl"});
    std::this_thread::sleep_for(400ms);
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["fit"], "0");
    // Within what the layout's truncated products give: the new scroll
    // value is off by at most 1 / fit factor screen pixels, and the screen
    // point by one more.
    const double factor = std::atof(r["factor"].c_str()), near = 1 + (2 + 1 / fitFactor) / factor;
    EXPECT_NEAR(modelX(r, px), mx, near) << r["sbx"] << " " << r["factor"];
    EXPECT_NEAR(modelY(r, py), my, near) << r["sby"] << " " << r["factor"];
    qdriver::screenshot("mantel_first_hour_zoomed.png");

    // A model through the file dialog: "Loading NAME" and how far, over the
    // window drawn again (the model shown, not the grey under the dialog).
    r = throughFileDialog(dir, "openModelEntry", second);
    r = qdriver::waitFor(dir, [&](Report &x) { return x["shown"] == second; });
    EXPECT_EQ(r["shown"], second);
    EXPECT_EQ(r["loading"].rfind("Loading second model.png  0 %|", 0), 0u) << r["loading"];
    EXPECT_TRUE(has(r, "loading", "Loading second model.png  50 %|")) << r["loading"];
    EXPECT_TRUE(has(r, "loading", "Loading second model.png  100 %|")) << r["loading"];
    EXPECT_EQ(std::strtoul(r["pixelAtLoad"].c_str(), nullptr, 10), 0xC8285Aul);
    EXPECT_EQ(r["status"], "Ready");

    // A JPEG cut in its head or in its rows: the reason in words, and the
    // model open before stays.
    for (const std::string &damaged : {cut, cutRows}) {
        throughFileDialog(dir, "openModelEntry", damaged);
        r = closeError(dir);
        EXPECT_EQ(r["errorText"].find(damaged), 0u) << r["errorText"];
        EXPECT_TRUE(has(r, "errorText", "ends early")) << r["errorText"];
        EXPECT_EQ(r["shown"], second);
    }

    // A project whose texture is gone: named, with where it was looked for.
    const std::string project = work + "/dress.drape";
    qdriver::ask(dir, "project " + work + "/silk.png|" + project);
    ASSERT_EQ(access(project.c_str(), R_OK), 0) << qtest::readText(home.file("out"));
    ASSERT_EQ(unlink((work + "/silk.png").c_str()), 0);
    throughFileDialog(dir, "openProjectEntry", project);
    r = qdriver::waitFor(dir, [](Report &x) { return x["error"] == "1"; });
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("mantel_first_hour_missing_texture.png");
    r = closeError(dir);
    EXPECT_EQ(r["errorText"].find("silk.png"), 0u) << r["errorText"];
    EXPECT_TRUE(has(r, "errorText", "was not found")) << r["errorText"];
    EXPECT_TRUE(has(r, "errorText", work + "/silk.png")) << r["errorText"];
    EXPECT_EQ(r["shown"], project);
    EXPECT_EQ(r["changed"], "0");

    // A texture opened: Exit asks.
    throughFileDialog(dir, "openTextureEntry", work + "/wool.png");
    r = qdriver::waitFor(dir, [](Report &x) { return x["changed"] == "1"; });
    EXPECT_EQ(r["changed"], "1");
    menuEntry(dir, "fileCascade", "exitEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["question"] == "1" && x["questionCancel"] != "0 0 0 0"; });
    EXPECT_EQ(r["question"], "1") << "File > Exit after File > Open texture";
    if (r["question"] == "1") {
        qdriver::clickOn(r["questionCancel"]);
        qdriver::waitFor(dir, [](Report &x) { return x["question"] == "0"; });
    }

    // Print to a file: the Desktop of a fresh home is made, the status line
    // names the file; the PostScript comment names the job's own page file,
    // which the print library writes before it is moved into place.
    const std::string desktopPs = home.file("Desktop/page.ps");
    r = qdriver::ask(dir, "print 1 4 page");
    r = qdriver::waitFor(dir, [&](Report &x) { return has(x, "status", "Printed to"); });
    EXPECT_EQ(r["status"], "Printed to " + desktopPs);
    EXPECT_EQ(r["error"], "0") << r["errorText"];
    std::string ps = qtest::readText(desktopPs);
    EXPECT_NE(ps.find("\n%%File: /"), std::string::npos) << ps.substr(0, 200);
    EXPECT_EQ(modeOf(home.file("Desktop")), 0755u);
    // "Export folder": the user's export folder, made for the user alone.
    const std::string exported = home.file("velmor/data/img/export/page.png");
    r = qdriver::ask(dir, "print 5 0 page");
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Printed to " + exported; });
    EXPECT_EQ(r["status"], "Printed to " + exported);
    EXPECT_EQ(access(exported.c_str(), R_OK), 0);
    for (const char *f : {"velmor", "velmor/data", "velmor/data/img", "velmor/data/img/export"})
        EXPECT_EQ(modeOf(home.file(f)), 0700u) << f;
    // "Print folder": the setup's; without one ("/", which a user cannot
    // write) the home folder.
    qdriver::ask(dir, "status-clear");
    r = qdriver::ask(dir, "print 3 0 page");
    r = qdriver::waitFor(dir, [&](Report &x) { return has(x, "status", "Printed to") || x["error"] == "1"; });
    EXPECT_EQ(r["status"], "Printed to " + home.file("page.png")) << r["errorText"];
    EXPECT_EQ(access(home.file("page.png").c_str(), R_OK), 0);
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["error"], "0") << r["errorText"];

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("uninitialised widget"), std::string::npos) << out;
}

// ---- the second and third walks ----

// mantel started as the first walk starts it: a fresh home owned by the
// user, an ordinary user where root can be left, umask 022; `before` runs in
// the program before its main.
pid_t startAsNewUser(const qtest::TempDir &home, const std::string &dir, const std::vector<std::string> &args,
                     std::function<void()> before = nullptr)
{
    const bool ordinary = geteuid() == 0;
    if (ordinary)
        EXPECT_EQ(qtest::run({"chown", "-R", std::to_string(kNobody) + ":" + std::to_string(kNobody), home.path()}), 0);
    gDir = dir;
    gNumber = 0;
    gLoading.clear();
    gSaving.clear();
    return qdriver::runInChild(home, [=] {
        umask(022);
        if (ordinary && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(5);
        if (before) before();
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain(args);
    });
}

// The program ends with the scope, also when an assertion leaves early.
struct EndsWithTheWalk {
    pid_t pid;
    ~EndsWithTheWalk()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// The question's buttons: 0 OK, 1 its Cancel button, 2 its Help button; the
// report once it is gone.
Report answer(const std::string &dir, Report r, int button)
{
    const char *key[] = {"questionOk", "questionNo", "questionCancel"};
    EXPECT_EQ(r["question"], "1");
    if (r["question"] != "1") return r;
    qdriver::clickOn(r[key[button]]);
    return qdriver::waitFor(dir, [](Report &x) { return x["question"] == "0"; });
}

Report waitForQuestion(const std::string &dir)
{
    return qdriver::waitFor(dir, [](Report &x) { return x["question"] == "1" && x["questionOk"] != "0 0 0 0"; });
}

TEST(MantelFirstHour, OpensAskBeforeReplacingUnsavedWorkAndSavesShowTheirProgress)
{
    mantel_walk::Stage stage("1600x1200x24", "Mu\xc5\xa1ter dossier \xc3\xa9");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png", other = work + "/other model.png", locked = work + "/locked";
    ASSERT_EQ(qtest::run({"convert", "-size", "2400x1800", "gradient:red-blue", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "1200x900", "xc:rgb(20,160,90)", "PNG24:" + other}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", work + "/silk.png"}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "32x32", "pattern:bricks", work + "/wool.png"}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "32x32", "pattern:hexagons", work + "/linen.png"}), 0);
    mkdir(locked.c_str(), 0755);
    EndsWithTheWalk walk{startAsNewUser(home, dir, {model})};
    chmod(locked.c_str(), 0555);  // after the home was given to the user
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << "mantel did not start\n" << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1500ms);

    // A new model opens whole, as a project does.
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["fit"], "1");
    EXPECT_LT(std::atof(r["factor"].c_str()), 0.5);

    // A project with silk on a rectangle, written; then a region more: work
    // that is not saved.
    const std::string dress = work + "/dress.drape";
    qdriver::ask(dir, "project " + work + "/silk.png|" + dress);
    throughFileDialog(dir, "saveProjectAsEntry", dress);  // now the project's name
    answer(dir, waitForQuestion(dir), 0);                 // over the file just written
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Saved " + dress; });
    ASSERT_EQ(r["status"], "Saved " + dress);
    menuEntry(dir, "regionsCascade", "borderRegionEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["regions"] == "2"; });
    ASSERT_EQ(r["changed"], "1");

    // File > Open model asks, with the buttons of the question; Cancel
    // keeps the work.
    menuEntry(dir, "fileCascade", "openModelEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    qdriver::ask(dir, "text " + other);
    pointAt(r["dialogPlace"]);
    qdriver::keys({"Return"});
    r = waitForQuestion(dir);
    ASSERT_EQ(r["question"], "1") << "File > Open model over unsaved work";
    EXPECT_EQ(r["questionText"].find(other), 0u) << r["questionText"];
    EXPECT_TRUE(has(r, "questionText", "The project has changes that were not saved. Save them before opening this file?"))
        << r["questionText"];
    EXPECT_EQ(r["questionLabels"], "Save|Don't save|Cancel|");
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("mantel_first_hour_open_asks.png");
    r = answer(dir, r, 2);
    std::this_thread::sleep_for(500ms);
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["shown"], dress);
    EXPECT_EQ(r["regions"], "2");
    EXPECT_EQ(r["changed"], "1");

    // The Exit question says the same, with the same buttons.
    menuEntry(dir, "fileCascade", "exitEntry");
    r = waitForQuestion(dir);
    EXPECT_EQ(r["questionText"], "The project has changes that were not saved. Save them before closing?");
    EXPECT_EQ(r["questionLabels"], "Save|Don't save|Cancel|");
    r = answer(dir, r, 2);

    // Don't save: the other model opens, whole.
    throughFileDialog(dir, "openModelEntry", other);
    r = answer(dir, waitForQuestion(dir), 1);
    r = qdriver::waitFor(dir, [&](Report &x) { return x["shown"] == other; });
    EXPECT_EQ(r["shown"], other);
    EXPECT_EQ(r["regions"], "0");
    EXPECT_EQ(r["fit"], "1");
    EXPECT_EQ(r["changed"], "0");
    // Work on the new model is no longer that project: File > Save project
    // asks for a name instead of writing over it.
    struct stat dressBefore {};
    ASSERT_EQ(stat(dress.c_str(), &dressBefore), 0);
    menuEntry(dir, "fileCascade", "saveProjectEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    EXPECT_EQ(r["dialog"], "1") << "Save project after a new model";
    pointAt(r["dialogPlace"]);
    qdriver::keys({"Escape"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "0"; });
    struct stat dressAfter {};
    ASSERT_EQ(stat(dress.c_str(), &dressAfter), 0);
    EXPECT_EQ(dressAfter.st_mtim.tv_nsec, dressBefore.st_mtim.tv_nsec);
    EXPECT_EQ(dressAfter.st_ino, dressBefore.st_ino);

    // New work, then File > Open project with Save: the project has no name
    // yet, so the save dialog asks for one; its save shows how far it is,
    // then the project opens.
    menuEntry(dir, "regionsCascade", "borderRegionEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["regions"] == "1"; });
    qdriver::ask(dir, "clear-progress");
    throughFileDialog(dir, "openProjectEntry", dress);
    r = answer(dir, waitForQuestion(dir), 0);
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1") << "no save dialog after Save";
    const std::string border = work + "/border.drape";
    qdriver::ask(dir, "text " + border);
    pointAt(r["dialogPlace"]);
    qdriver::keys({"Return"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["shown"] == dress; });
    EXPECT_EQ(r["shown"], dress);
    EXPECT_EQ(r["regions"], "1");
    EXPECT_EQ(access(border.c_str(), R_OK), 0);
    const std::string saving = "Saving border.drape  ";
    EXPECT_EQ(r["saving"].rfind(saving + "0 %|", 0), 0u) << r["saving"];
    EXPECT_TRUE(has(r, "saving", "|" + saving + "100 %|")) << r["saving"];
    EXPECT_GE(std::count(r["saving"].begin(), r["saving"].end(), '|'), 20) << r["saving"];

    // "Saved NAME" goes with the next edit.
    menuEntry(dir, "fileCascade", "saveProjectEntry");
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Saved " + dress; });
    EXPECT_EQ(r["status"], "Saved " + dress);
    menuEntry(dir, "regionsCascade", "borderRegionEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["regions"] == "2"; });
    EXPECT_EQ(r["status"], "Ready");

    // A folder that refuses the project: said before the work (no "Saving"
    // step), naming the file and the cause.
    qdriver::ask(dir, "clear-progress");
    throughFileDialog(dir, "saveProjectAsEntry", locked + "/refused.drape");
    r = closeError(dir);
    EXPECT_EQ(r["errorText"].find(locked + "/refused.drape"), 0u) << r["errorText"];
    EXPECT_TRUE(has(r, "errorText", "Permission denied")) << r["errorText"];
    EXPECT_EQ(r["saving"], "");

    // An open over the texture selected on the panel asks: Add puts the
    // file after the last texture, Replace in the selected one's place.
    for (const char *choice : {"add", "replace"}) {
        SCOPED_TRACE(choice);
        const bool add = choice[0] == 'a';
        r = qdriver::ask(dir, "report");
        int px = 0, py = 0;
        std::istringstream(r["panel"]) >> px >> py;
        qdriver::xdotool({"mousemove", "--sync", std::to_string(px + 50), std::to_string(py + 60), "click", "1"});
        std::this_thread::sleep_for(2200ms);  // no double click with the next one
        const std::string textures = r["textures"];
        throughFileDialog(dir, "openTextureEntry", work + (add ? "/wool.png" : "/linen.png"));
        r = waitForQuestion(dir);
        ASSERT_EQ(r["question"], "1") << "File > Open texture over the selected texture";
        EXPECT_EQ(r["questionText"].find(work + (add ? "/wool.png" : "/linen.png")), 0u) << r["questionText"];
        EXPECT_TRUE(has(r, "questionText", "    silk.png")) << r["questionText"];
        EXPECT_EQ(r["questionLabels"], "Replace|Add|Cancel|");
        if (add) qdriver::screenshot("mantel_first_hour_texture_asks.png");
        r = answer(dir, r, add ? 1 : 0);
        r = qdriver::waitFor(dir, [&](Report &x) { return add ? x["textures"] != textures : x["texture0"] != "silk.png"; });
        EXPECT_EQ(r["textures"], add ? std::to_string(std::atoi(textures.c_str()) + 1) : textures);
        EXPECT_EQ(r["texture0"], add ? "silk.png" : "linen.png");
    }
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["error"], "0") << r["errorText"];
    std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("uninitialised widget"), std::string::npos) << out;
}

TEST(MantelFirstHour, PrintsAskBeforeOverwritingAndSayWhatTheQueueAnswered)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    qtest::TempDir cups;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/dress model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "300x200", "gradient:red-blue", "PNG24:" + model}), 0);
    // A private print server with the queue "office" (none called "lp",
    // the queue of the print command as it comes), its printcap where the
    // program reads it.
    const std::string missing = qtest::missingCupsPrograms();
    std::unique_ptr<qtest::Cupsd> cupsd;
    if (missing.empty()) {
        cupsd = std::make_unique<qtest::Cupsd>(cups.path());
        if (cupsd->ready() && cupsd->addFileQueue("office", cups.file("out/office.out")).empty()) {
            setenv("CUPS_SERVER", cupsd->server.c_str(), 1);
            for (int i = 0; i < 50 && qtest::readText(cups.file("printcap")).find("office") == std::string::npos; i++)
                std::this_thread::sleep_for(100ms);
            qtest::writeFile(home.file("printcap"), qtest::readText(cups.file("printcap")));
        } else {
            cupsd.reset();
        }
    }
    const std::string printcap = home.file("printcap");
    EndsWithTheWalk walk{startAsNewUser(home, dir, {model}, [printcap] { drapePrintcapFiles = {printcap}; })};
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << "mantel did not start\n" << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);

    // File > Print names the output after the model; "Print folder" is the
    // home folder, which the user can write.
    menuEntry(dir, "fileCascade", "printEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["printDialog"] == "1"; });
    EXPECT_EQ(r["printName"], "dress model");
    r = qdriver::ask(dir, "printsetup 3 0");
    EXPECT_TRUE(has(r, "printInfo", "|" + home.file("dress model.png"))) << r["printInfo"];
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("mantel_first_hour_print_folder.png");

    // A file that is there is written over only after a question (a page
    // of 100 dpi, quick to make).
    qdriver::ask(dir, "dpi 100");
    const std::string page = home.file("page.png");
    qdriver::ask(dir, "print 3 0 page");
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Printed to " + page; });
    ASSERT_EQ(r["status"], "Printed to " + page) << r["errorText"];
    ASSERT_EQ(truncate(page.c_str(), 0), 0);
    for (int ok : {0, 1}) {
        qdriver::ask(dir, "status-clear");
        r = qdriver::ask(dir, "print 3 0 page");
        r = waitForQuestion(dir);
        ASSERT_EQ(r["question"], "1") << "print over " << page;
        EXPECT_EQ(r["questionText"], page + "exists already. Overwrite it?");
        r = answer(dir, r, ok ? 0 : 1);
        if (ok) r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Printed to " + page; });
        else std::this_thread::sleep_for(1000ms);
        struct stat st {};
        ASSERT_EQ(stat(page.c_str(), &st), 0);
        EXPECT_EQ(st.st_size > 0, ok == 1);
    }

    if (!cupsd) GTEST_SKIP() << "no private print server: " << (missing.empty() ? "it did not start" : missing);
    const std::string host = "-h" + cupsd->server;
    struct {
        const char *what, *queue;
        std::vector<std::string> before;  // the server's state
        const char *error;                // the words in the error dialog, or none
        const char *status;               // the status line after a job that went
    } cases[] = {
        {"no such queue", "-", {}, "does not exist", nullptr},
        {"a queue that takes jobs", "office", {}, nullptr, "Sent to the printer queue office"},
        {"a queue that rejects jobs", "office", {"cupsreject", host, "office"}, "not accepting jobs", nullptr},
        {"a stopped queue", "office", {"cupsaccept", host, "office"}, nullptr, "Sent to the printer queue office"},
        {"a queue that takes jobs again", "office", {"cupsenable", host, "office"}, nullptr,
         "Sent to the printer queue office"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.before.empty()) ASSERT_EQ(qtest::run(c.before), 0);
        if (std::string(c.what) == "a stopped queue") ASSERT_EQ(qtest::run({"cupsdisable", host, "office"}), 0);
        qdriver::ask(dir, "status-clear");
        r = qdriver::ask(dir, std::string("printq ") + c.queue);
        r = qdriver::waitFor(dir, [](Report &x) { return x["error"] == "1" || has(x, "status", "Sent to"); });
        if (c.error) {
            EXPECT_EQ(r["error"], "1");
            EXPECT_EQ(r["errorText"].rfind("Printing failed.The print command answered:", 0), 0u) << r["errorText"];
            EXPECT_TRUE(has(r, "errorText", c.error)) << r["errorText"];
            if (std::string(c.what) == "no such queue") qdriver::screenshot("mantel_first_hour_no_queue.png");
            closeError(dir);
        } else {
            EXPECT_EQ(r["error"], "0") << r["errorText"];
            EXPECT_EQ(r["status"].rfind(c.status, 0), 0u) << r["status"];
            // Only the job of the stopped printer is said to wait.
            const std::string waits = ". The printer is stopped: the job waits in the queue.";
            const bool stopped = std::string(c.what) == "a stopped queue";
            EXPECT_EQ(r["status"].size() > waits.size() &&
                          r["status"].compare(r["status"].size() - waits.size(), waits.size(), waits) == 0,
                      stopped)
                << r["status"];
        }
    }
    qtest::run({"cupsenable", host, "office"});
    unsetenv("CUPS_SERVER");
}

// The print dialog with the setup of a user who prints indexed PNG pages
// ("PRINT_MODE=1", the slot's second pixel type) and a print command that
// says which words it was given: a printer's job takes the copies typed and
// names the project whole; the file's parts of the dialog show only with
// print to a file, the printer's only without.
TEST(MantelFirstHour, PrintDialogCopiesPartsAndTheSetupsPrintMode)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/dress model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "300x200", "gradient:red-blue", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", work + "/silk.png"}), 0);
    ASSERT_TRUE(qtest::writeFile(home.file(".velmor"), "#PRINTER_TYPE=PNG\n#PRINT_MODE=1\n"
                                                        "#PRINT_COMMAND=printf '[%s]' -Plp -#%d\n#END\n"));
    ASSERT_TRUE(qtest::writeFile(home.file("printcap"), "office|Office laser:\\\n  :sh:\n"));
    const std::string printcap = home.file("printcap");
    EndsWithTheWalk walk{startAsNewUser(home, dir, {model}, [printcap] { drapePrintcapFiles = {printcap}; })};
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << "mantel did not start\n" << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    const std::string dress = work + "/dress.drape";
    qdriver::ask(dir, "project " + work + "/silk.png|" + dress);
    throughFileDialog(dir, "saveProjectAsEntry", dress);
    answer(dir, waitForQuestion(dir), 0);
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Saved " + dress; });
    ASSERT_EQ(r["status"], "Saved " + dress);

    // The setup's mode chose the PNG slot's indexed pixels; a printer's
    // parts show, the file's do not.
    menuEntry(dir, "fileCascade", "printEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["printDialog"] == "1"; });
    EXPECT_EQ(r["printType"], "1");
    EXPECT_EQ(r["printerBox"] + r["printCopies"] + r["printDestination"] + r["printOutputFile"], "1100");
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("mantel_print_copies.png");

    // Three copies to the queue "office": the count and the project's whole
    // name reach the command.
    qdriver::ask(dir, "copies 3");
    r = qdriver::ask(dir, "printq office");
    r = qdriver::waitFor(dir, [](Report &x) { return x["error"] == "1" || has(x, "status", "Sent to"); });
    EXPECT_EQ(r["error"], "0") << r["errorText"];
    EXPECT_EQ(r["status"].rfind("Sent to the printer queue office: [-#3][-P][office][-T][", 0), 0u) << r["status"];
    EXPECT_TRUE(has(r, "status", ": dress.drape][")) << r["status"];

    // To a file: the file's parts instead of the printer's; the page in
    // the mode's indexed pixels (PNG colour type 3).
    const std::string page = home.file("page.png");
    r = qdriver::ask(dir, "print 3 0 page");
    EXPECT_EQ(r["printerBox"] + r["printCopies"] + r["printDestination"] + r["printOutputFile"], "0011");
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Printed to " + page; });
    ASSERT_EQ(r["status"], "Printed to " + page) << r["errorText"];
    const std::vector<uint8_t> png = qtest::readFile(page);
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 3) << "colour type";
}

// The type a print to a file writes is the type the dialog shows: a first
// print after a project save (whose model picture libQprint's PNG writer
// makes) is real JPEG, read back by its signature, with the type list
// left as it came; so is the print that writes over it.
TEST(MantelFirstHour, PrintToFileWritesTheTypeTheDialogShows)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "300x200", "xc:rgb(200,40,90)", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", work + "/silk.png"}), 0);
    EndsWithTheWalk walk{startAsNewUser(home, dir, {model})};
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << "mantel did not start\n" << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    const std::string project = work + "/proj1.drape";
    qdriver::ask(dir, "project " + work + "/silk.png|" + project);
    throughFileDialog(dir, "saveProjectAsEntry", project);
    answer(dir, waitForQuestion(dir), 0);
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Saved " + project; });
    ASSERT_EQ(r["status"], "Saved " + project);

    menuEntry(dir, "fileCascade", "printEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["printDialog"] == "1"; });
    EXPECT_EQ(r["printTypeShown"], "JPEG");
    qdriver::ask(dir, "dpi 100");
    const std::string page = home.file("Desktop/proj1.jpg");
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        qdriver::ask(dir, "status-clear");
        r = qdriver::ask(dir, "print 1 -1 proj1");
        if (round) r = answer(dir, waitForQuestion(dir), 0);
        r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Printed to " + page || x["error"] == "1"; });
        ASSERT_EQ(r["status"], "Printed to " + page) << r["errorText"];
        EXPECT_EQ(r["printTypeShown"], "JPEG");
        EXPECT_TRUE(has(r, "printInfo", "JPEG")) << r["printInfo"];
        const std::vector<uint8_t> jpeg = qtest::readFile(page);
        ASSERT_GT(jpeg.size(), 3u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        EXPECT_EQ(jpeg[2], 0xFF);
        std::string identified;
        EXPECT_EQ(qtest::run({"identify", "-format", "%m", page}, &identified), 0);
        EXPECT_EQ(identified, "JPEG");
    }
}

}  // namespace

namespace {

// What a new user still met in the first hour, each small: File > Open
// texture starts where the model came from and takes a typed path; with a
// texture on the panel but none picked, texture mode is not offered without
// a word saying why; Mapping > Map region in the model's view shows the
// drape; the status line forgets "Printed to" at the next edit and at a
// print that failed; an empty project file's refusal is on the terminal.
TEST(MantelFirstHour, CommandsWithNothingToActOnSayWhy)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png", silk = work + "/silk.png", empty = work + "/empty.drape";
    ASSERT_EQ(qtest::run({"convert", "-size", "300x200", "xc:rgb(200,40,90)", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", silk}), 0);
    ASSERT_TRUE(qtest::writeFile(empty, ""));
    EndsWithTheWalk walk{startAsNewUser(home, dir, {model})};
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << "mantel did not start\n" << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);

    // File > Open texture: in the model's folder, with a field for a path.
    menuEntry(dir, "fileCascade", "openTextureEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1" && x["dialogText"] != "0 0 0 0"; });
    ASSERT_EQ(r["dialog"], "1");
    EXPECT_NE(r["dialogText"], "0 0 0 0") << "no field for a path";
    EXPECT_EQ(r["dialogDir"], work + "/");
    qdriver::clickOn(r["dialogText"]);
    qdriver::xdotool({"key", "ctrl+a"});
    qdriver::xdotool({"type", "--delay", "20", silk});
    qdriver::keys({"Return"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["textures"] == "1" && x["dialog"] == "0"; });
    EXPECT_EQ(r["textures"], "1");
    EXPECT_EQ(r["texture0"], "silk.png");

    // A region; texture mode is refused with a word, the cycle passes it
    // with the same word.
    menuEntry(dir, "regionsCascade", "borderRegionEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["regions"] == "1"; });
    ASSERT_EQ(r["selected"], "0");
    const std::string pick = "Texture needs a texture picked first: click one on the texture panel.";
    const mantel_walk::View v(r, true);
    mantel_walk::clickAt(v.sx(150), v.sy(100));
    r = qdriver::waitFor(dir, [](Report &x) { return x["selected"] == "0"; });
    qdriver::keys({"t"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == pick; });
    EXPECT_EQ(r["status"], pick);
    EXPECT_EQ(r["mapMode"], "0");
    qdriver::ask(dir, "status-clear");
    menuEntry(dir, "mappingCascade", "mappingModeEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["mapMode"] == "2"; });
    EXPECT_EQ(r["mapMode"], "2");
    EXPECT_EQ(r["status"], pick);

    // Mapping > Map region toggles the region's mapped flag, in the model's
    // view too, and leaves the view as it is.
    const std::string viewMode = r["viewMode"], rendered = r["rendered"];
    ASSERT_LT(std::atoi(viewMode.c_str()), 2);
    menuEntry(dir, "mappingCascade", "mapRegionEntry");
    r = qdriver::waitFor(dir, [&](Report &x) { return x["rendered"] != rendered; });
    EXPECT_EQ(r["rendered"], rendered == "1" ? "0" : "1");
    EXPECT_EQ(r["viewMode"], viewMode);

    // "Printed to" goes with the next edit, and with a print that failed.
    qdriver::ask(dir, "dpi 50");
    const std::string page = home.file("Desktop/page.jpg");
    qdriver::ask(dir, "print 1 -1 page");
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Printed to " + page; });
    ASSERT_EQ(r["status"], "Printed to " + page) << r["errorText"];
    menuEntry(dir, "regionsCascade", "borderRegionEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["regions"] == "2"; });
    EXPECT_EQ(r["status"], "Ready");
    qdriver::ask(dir, "print 1 -1 page2");
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Printed to " + home.file("Desktop/page2.jpg"); });
    ASSERT_EQ(chmod(home.file("Desktop").c_str(), 0555), 0);
    if (access(home.file("Desktop").c_str(), W_OK) != 0) {
        qdriver::ask(dir, "print 1 -1 page3");
        r = closeError(dir);
        EXPECT_TRUE(has(r, "errorText", home.file("Desktop/page3.jpg"))) << r["errorText"];
        EXPECT_EQ(r["status"], "Ready");
    }
    chmod(home.file("Desktop").c_str(), 0755);

    // A project opened with the mapping window open: the window shows the
    // fields of the selected region's map of that project.
    // A region is selected (the border region, by a click) and the project
    // saved; the open replaces the regions, after which none is selected,
    // and the mapping window shows that: no region's controls.
    const std::string dress = work + "/dress.drape";
    mantel_walk::clickAt(v.sx(10), v.sy(10));
    r = mantel_walk::settle(dir);
    ASSERT_NE(r["selected"], "-1");
    qdriver::ask(dir, "project " + silk + "|" + dress);
    menuEntry(dir, "mappingCascade", "textureMapEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["mappingWindow"] == "1"; });
    ASSERT_EQ(r["mappingWindow"], "1");
    EXPECT_EQ(r["colourControls"], "1");  // the border region's colour map
    // Without a window manager the window opens over the menus: moved aside.
    std::this_thread::sleep_for(300ms);
    qdriver::xdotool({"search", "--name", "^Texture mapping$", "windowmove", "1000", "600"});
    std::this_thread::sleep_for(300ms);
    throughFileDialog(dir, "openProjectEntry", dress);
    r = qdriver::waitFor(dir, [&](Report &x) { return x["shown"] == dress || x["question"] == "1"; });
    if (r["question"] == "1") answer(dir, waitForQuestion(dir), 1);
    r = qdriver::waitFor(dir, [&](Report &x) { return x["shown"] == dress; });
    ASSERT_EQ(r["shown"], dress);
    std::this_thread::sleep_for(300ms);
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["selected"], "-1") << "the open leaves no region selected";
    EXPECT_EQ(r["colourControls"], "0") << r["mapMode"];
    EXPECT_EQ(r["textureControls"], "0") << r["mapMode"];

    // An empty project: refused in the error dialog and on the terminal.
    throughFileDialog(dir, "openProjectEntry", empty);
    r = closeError(dir);
    EXPECT_EQ(r["errorText"].find(empty), 0u) << r["errorText"];
    std::this_thread::sleep_for(300ms);
    const std::string out = qtest::readText(home.file("out"));
    EXPECT_NE(out.find(empty), std::string::npos) << out;
}

}  // namespace

namespace {

// The names in a folder that begin with `prefix`.
std::vector<std::string> namesStartingWith(const std::string &folder, const std::string &prefix)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(folder.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) out.emplace_back(e->d_name);
        closedir(d);
    }
    return out;
}

// File > Save project killed at random moments of the save (of a project on
// a large model): the project file is always the whole last
// version; what the killed saves left beside it and in the temporary folder
// goes at the next start.
// A stop signal with unsaved work: the program leaves through its exit
// routine (status 128 + 15), the model's file is as it was, and the next
// start says in the error dialog that the last session ended with unsaved
// work (it used to end at once, without a word).
TEST(MantelFirstHour, AStopSignalWithUnsavedWorkIsSaidAtTheNextStart)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "600x400", "xc:rgb(200,40,90)", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "32x32", "pattern:bricks", work + "/wool.png"}), 0);
    const std::string before = qtest::readText(model);
    const pid_t pid = startAsNewUser(home, dir, {model});
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    r = qdriver::waitFor(dir, [&](Report &x) { return x["shown"] == model; });
    throughFileDialog(dir, "openTextureEntry", work + "/wool.png");
    r = qdriver::waitFor(dir, [](Report &x) { return x["changed"] == "1"; });
    ASSERT_EQ(r["changed"], "1");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(qtest::readText(model), before);
    unlink((dir + "/report").c_str());
    unlink((dir + "/command").c_str());
    EndsWithTheWalk walk{startAsNewUser(home, dir, {})};
    ASSERT_FALSE(qdriver::firstReport(dir)["number"].empty()) << qtest::readText(home.file("out"));
    r = qdriver::waitFor(dir, [](Report &x) { return x["error"] == "1"; });
    EXPECT_EQ(r["error"], "1");
    EXPECT_TRUE(has(r, "errorText", "ended by signal 15")) << r["errorText"];
    EXPECT_TRUE(has(r, "errorText", "unsaved changes to \"" + model + "\"")) << r["errorText"];
    EXPECT_NE(access(home.file(".mantel-stopped").c_str(), F_OK), 0) << "the note is said once";
}

TEST(MantelFirstHour, AKilledProjectSaveKeepsTheProjectWholeAndTheNextStartSweeps)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png", dress = work + "/dress.drape";
    ASSERT_EQ(qtest::run({"convert", "-seed", "7", "-size", "2400x1800", "plasma:", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", work + "/silk.png"}), 0);
    const char *tmpEnv = std::getenv("TMPDIR");
    const std::string tmp = tmpEnv && *tmpEnv ? tmpEnv : "/tmp";
    Report r;
    std::string whole;
    int saveMs = 0;
    {
        EndsWithTheWalk walk{startAsNewUser(home, dir, {model})};
        ASSERT_FALSE(qdriver::firstReport(dir)["number"].empty()) << qtest::readText(home.file("out"));
        qdriver::ask(dir, "project " + work + "/silk.png|" + dress);
        throughFileDialog(dir, "saveProjectAsEntry", dress);  // now the project's name
        answer(dir, waitForQuestion(dir), 0);
        r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Saved " + dress; });
        ASSERT_EQ(r["status"], "Saved " + dress);
        // A save of the named project, whole: the version every later one is.
        const auto t0 = std::chrono::steady_clock::now();
        qdriver::ask(dir, "quicksave");
        saveMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
        whole = qtest::readText(dress);
        ASSERT_FALSE(whole.empty());
    }
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 pick(seed);
    std::vector<pid_t> killed;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(i));
        // The last run's report and command go: the new run counts from 1.
        unlink((dir + "/report").c_str());
        unlink((dir + "/command").c_str());
        const pid_t pid = startAsNewUser(home, dir, {dress});
        ASSERT_FALSE(qdriver::firstReport(dir)["number"].empty()) << qtest::readText(home.file("out"));
        r = qdriver::waitFor(dir, [&](Report &x) { return x["shown"] == dress; });
        ASSERT_EQ(r["shown"], dress);
        // The command, then the kill: while the save runs or around it.
        qtest::writeFile(dir + "/command.new", std::string("quicksave\n"));
        rename((dir + "/command.new").c_str(), (dir + "/command").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, saveMs + 40)(pick)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        killed.push_back(pid);
        EXPECT_EQ(qtest::readText(dress), whole) << "the project file is not whole";
    }
    // The next start removes what the killed saves left (its sweep runs
    // late in the start).
    unlink((dir + "/report").c_str());
    unlink((dir + "/command").c_str());
    EndsWithTheWalk walk{startAsNewUser(home, dir, {dress})};
    ASSERT_FALSE(qdriver::firstReport(dir)["number"].empty()) << qtest::readText(home.file("out"));
    r = qdriver::waitFor(dir, [&](Report &x) { return x["shown"] == dress; });
    std::vector<std::string> left;
    for (int i = 0; i < 50; ++i) {
        left = namesStartingWith(work, ".dress.drape.part");
        for (pid_t k : killed)
            for (const std::string &f : namesStartingWith(tmp, "velmor-" + std::to_string(k) + "-")) left.push_back(f);
        if (left.empty()) break;
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_EQ(qtest::readText(dress), whole);
}

}  // namespace

namespace {

// ---- in mantel: the dialogs as the start left them ----

// Whether the error dialog stands over the welcome, both shown, in the
// stacking of the screen's top windows (no window manager: the shells are
// the root's children, the last one on top).
void noteErrorOverWelcome()
{
    Widget error = drapeWidget(kWidgetErrorDialog), info = drapeWidget(kWidgetInformationDialog);
    // The welcome left out while the start has an error to show also leaves
    // the error on top.
    if (up(error) && !up(info)) {
        gErrorOverWelcome = "1";
        return;
    }
    if (!up(error) || !up(info)) {
        gErrorOverWelcome = "error " + std::to_string(up(error)) + " welcome " + std::to_string(up(info));
        return;
    }
    Display *d = XtDisplay(error);
    XSync(d, False);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &count)) return;
    const Window e = XtWindow(shellOf(error)), w = XtWindow(shellOf(info));
    int atError = -1, atWelcome = -1;
    for (unsigned i = 0; i < count; i++) {
        if (kids[i] == e) atError = int(i);
        if (kids[i] == w) atWelcome = int(i);
    }
    if (kids) XFree(kids);
    gErrorOverWelcome = atWelcome >= 0 && atError > atWelcome ? "1" : "0";
}

// ---- in the test ----

// The error about the file named on the command line shows over the
// welcome: an empty picture, and a project whose texture is gone.
TEST(MantelFirstHour, TheStartsErrorShowsOverTheWelcome)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png", empty = work + "/empty.png", dress = work + "/dress.drape";
    ASSERT_EQ(qtest::run({"convert", "-size", "300x200", "xc:rgb(200,40,90)", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", work + "/silk.png"}), 0);
    ASSERT_TRUE(qtest::writeFile(empty, ""));
    {
        EndsWithTheWalk walk{startAsNewUser(home, dir, {model})};
        ASSERT_FALSE(qdriver::firstReport(dir)["number"].empty()) << qtest::readText(home.file("out"));
        qdriver::ask(dir, "project " + work + "/silk.png|" + dress);
    }
    ASSERT_EQ(access(dress.c_str(), R_OK), 0);
    ASSERT_EQ(unlink((work + "/silk.png").c_str()), 0);
    const struct {
        std::string file, says;
    } cases[] = {{empty, "the file is empty"}, {dress, "was not found"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        unlink((dir + "/report").c_str());
        unlink((dir + "/command").c_str());
        gErrorOverWelcome.clear();
        EndsWithTheWalk walk{startAsNewUser(home, dir, {c.file}, [] {
            mantel_walk::beforeWelcomeClosesHook() = noteErrorOverWelcome;
        })};
        Report r = qdriver::firstReport(dir);
        ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
        EXPECT_EQ(r["errorOverWelcome"], "1");
        r = closeError(dir);
        EXPECT_TRUE(has(r, "errorText", c.says)) << r["errorText"];
    }
}

// A failed export makes no folder and the next export starts in a folder
// that is there; opening the save dialogs makes no folder; Save project as
// proposes the model's name beside the model, Export starts beside the
// project; a file that cannot be read is refused on the terminal too; the
// View menu's last drape views say what they show.
TEST(MantelFirstHour, DialogsMakeNoFolderAndStartBesideTheWork)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png", locked = work + "/locked.png";
    const std::string projects = work + "/dress", dress = projects + "/dress.drape";
    ASSERT_EQ(qtest::run({"convert", "-size", "300x200", "xc:rgb(200,40,90)", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", work + "/silk.png"}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "30x20", "xc:blue", "PNG24:" + locked}), 0);
    ASSERT_EQ(mkdir(projects.c_str(), 0755), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    EndsWithTheWalk walk{startAsNewUser(home, dir, {model})};
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << "mantel did not start\n" << qtest::readText(home.file("out"));
    const std::string typo = home.file("Typo folder");
    auto exists = [](const std::string &p) { return access(p.c_str(), F_OK) == 0; };

    // Save project as: the model's name beside the model; no folder made.
    menuEntry(dir, "fileCascade", "saveProjectAsEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    EXPECT_EQ(r["dialogDir"], work + "/");
    EXPECT_EQ(r["dialogName"], work + "/model.drape");
    qdriver::ask(dir, "close-dialog");
    EXPECT_FALSE(exists(home.file("velmor/data/drape")));

    // Export: beside the model; to a mistyped folder it fails and makes no
    // folder, and the next export starts where the first one did.
    menuEntry(dir, "fileCascade", "exportEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    EXPECT_EQ(r["dialogDir"], work + "/");
    EXPECT_FALSE(exists(home.file("velmor/data/img/export")));
    qdriver::ask(dir, "text " + typo + "/x.png");
    pointAt(r["dialogPlace"]);
    qdriver::keys({"Return"});
    r = closeError(dir);
    EXPECT_TRUE(has(r, "errorText", "No such file or directory")) << r["errorText"];
    EXPECT_FALSE(exists(typo));
    qdriver::keys({"ctrl+e"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    EXPECT_EQ(r["dialogDir"], work + "/");
    EXPECT_EQ(r["dialogName"].rfind(work + "/", 0), 0u) << r["dialogName"];
    EXPECT_FALSE(exists(typo));
    qdriver::ask(dir, "close-dialog");

    // A project opened elsewhere: Export starts beside it, under its name.
    qdriver::ask(dir, "project " + work + "/silk.png|" + dress);
    throughFileDialog(dir, "openProjectEntry", dress);
    r = qdriver::waitFor(dir, [&](Report &x) { return x["shown"] == dress; });
    ASSERT_EQ(r["shown"], dress);
    menuEntry(dir, "fileCascade", "exportEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    EXPECT_EQ(r["dialogDir"], projects + "/");
    EXPECT_EQ(r["dialogName"].rfind(projects + "/dress.", 0), 0u) << r["dialogName"];
    qdriver::ask(dir, "close-dialog");
    EXPECT_FALSE(exists(home.file("velmor/data/img/export")));

    // A file that cannot be read: refused in the dialog and on the terminal.
    if (access(locked.c_str(), R_OK) != 0 || geteuid() == 0) {
        throughFileDialog(dir, "openModelEntry", locked);
        r = closeError(dir);
        EXPECT_EQ(r["errorText"].find(locked), 0u) << r["errorText"];
        qdriver::ask(dir, "report");
        const std::string out = qtest::readText(home.file("out"));
        EXPECT_NE(out.find(locked + ": "), std::string::npos) << out;
    }

    // View > the drape views 4 and 5 say what they show.
    r = qdriver::ask(dir, "report");
    for (const char *w : {"viewMode4", "viewMode5"}) {
        EXPECT_EQ(r[w].find("(view"), std::string::npos) << r[w];
        EXPECT_EQ(r[w].rfind("Drape, kept while drawing", 0), 0u) << r[w];
    }

    // A project and a picture written into the program's own folders: the
    // folders are made then, the user's alone.
    const std::string own = home.file("velmor/data/drape/first.drape");
    throughFileDialog(dir, "saveProjectAsEntry", own);
    r = qdriver::waitFor(dir, [&](Report &x) { return x["status"] == "Saved " + own || x["error"] == "1"; });
    EXPECT_EQ(r["status"], "Saved " + own) << r["errorText"];
    const std::string exports = home.file("velmor/data/img/export");
    throughFileDialog(dir, "exportEntry", exports + "/first.png");
    r = qdriver::waitFor(dir, [&](Report &x) { return has(x, "status", exports + "/first.") || x["error"] == "1"; });
    EXPECT_TRUE(has(r, "status", exports + "/first.")) << r["status"] << r["errorText"];
    for (const char *f : {"velmor", "velmor/data", "velmor/data/drape", "velmor/data/img", "velmor/data/img/export"})
        EXPECT_EQ(modeOf(home.file(f)), 0700u) << f;
}

// A new polygon region shows its mapping in the drape as soon as it is set;
// with the Texture mapping window open, undo and redo of a texture mapping
// bring the window's fields with the map given back.
TEST(MantelFirstHour, APolygonsMappingShowsAndTheMappingWindowFollowsUndo)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png", silk = work + "/silk.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "500x400", "xc:rgb(40,160,60)", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", silk}), 0);
    EndsWithTheWalk walk{startAsNewUser(home, dir, {model})};
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << "mantel did not start\n" << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(500ms);

    // A texture opened and picked on the panel.
    throughFileDialog(dir, "openTextureEntry", silk);
    r = qdriver::waitFor(dir, [](Report &x) { return x["textures"] == "1" && x["dialog"] == "0"; });
    ASSERT_EQ(r["textures"], "1");
    int px = 0, py = 0, pw = 0, ph = 0;
    std::istringstream(r["panel"]) >> px >> py >> pw >> ph;
    ASSERT_GT(pw, 0) << r["panel"];
    mantel_walk::clickAt(px + 50, py + 60);
    r = qdriver::waitFor(dir, [](Report &x) { return x["current"] == "0"; });
    ASSERT_EQ(r["current"], "0");

    // Ctrl+R, three corners and back to the first; the drape view with its
    // regions ("e").
    const mantel_walk::View v(r, true);
    ASSERT_GE(v.factor, 1.0);
    mantel_walk::clickAt(v.sx(450), v.sy(380));
    qdriver::keys({"ctrl+r"});
    std::this_thread::sleep_for(250ms);
    for (auto p : {std::pair{100, 100}, {300, 100}, {200, 300}, {101, 101}}) {
        mantel_walk::clickAt(v.sx(p.first), v.sy(p.second));
        std::this_thread::sleep_for(150ms);
    }
    r = qdriver::waitFor(dir, [](Report &x) { return x["regions"] == "1" && x["selected"] == "0"; });
    ASSERT_EQ(r["regions"], "1");
    qdriver::keys({"e"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["viewMode"] == "2"; });
    ASSERT_EQ(r["viewMode"], "2");
    std::this_thread::sleep_for(300ms);
    const unsigned long green = mantel_walk::screenPixel(v.sx(200), v.sy(170)) & 0xFFFFFF;
    ASSERT_EQ(green, 0x28A03Cul);

    // "h": the hole shows in the drape at once.
    qdriver::keys({"h"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["mapMode"] == "2"; });
    ASSERT_EQ(r["mapMode"], "2");
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("mantel_first_hour_polygon_hole.png");
    EXPECT_NE(mantel_walk::screenPixel(v.sx(200), v.sy(170)) & 0xFFFFFF, green) << "the hole does not show";

    // Mapping > Texture mapping, moved aside; "t" maps the texture and Up
    // raises its scale; Undo gives the hole back with the window's fields,
    // Redo the texture with its scale.
    menuEntry(dir, "mappingCascade", "textureMapEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["mappingWindow"] == "1"; });
    ASSERT_EQ(r["mappingWindow"], "1");
    std::this_thread::sleep_for(300ms);
    qdriver::xdotool({"search", "--name", "^Texture mapping$", "windowmove", "1000", "600"});
    std::this_thread::sleep_for(300ms);
    mantel_walk::clickAt(v.sx(200), v.sy(170));
    r = qdriver::waitFor(dir, [](Report &x) { return x["selected"] == "0"; });
    qdriver::keys({"t"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["mapMode"] == "1" && x["textureControls"] == "1"; });
    ASSERT_EQ(r["mapMode"], "1");
    const std::string scale = r["scaleField"];
    qdriver::keys({"Up"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["scaleField"] != scale; });
    const std::string raised = r["scaleField"];
    EXPECT_NE(raised, scale);
    qdriver::keys({"ctrl+z"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["mapMode"] == "2"; });
    ASSERT_EQ(r["mapMode"], "2");
    std::this_thread::sleep_for(300ms);
    r = qdriver::ask(dir, "report");
    qdriver::screenshot("mantel_first_hour_mapping_undone.png");
    EXPECT_EQ(r["textureControls"], "0");
    EXPECT_EQ(r["textureName"], "0");
    qdriver::keys({"ctrl+y"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["mapMode"] == "1"; });
    ASSERT_EQ(r["mapMode"], "1");
    std::this_thread::sleep_for(300ms);
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["textureControls"], "1");
    EXPECT_EQ(r["textureName"], "1");
    EXPECT_EQ(r["scaleField"], raised);
}

}  // namespace
