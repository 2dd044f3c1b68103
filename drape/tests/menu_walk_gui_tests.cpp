// Every entry of every menu of mantel, walked in one program start under
// Xvfb with a model and a project open. The entries come from the live
// widget tree (the menu bar's cascades, their pulldowns' push buttons,
// toggles and cascades, recursively), so an entry added to the resource file
// is walked too, and fails until the walk knows what it must do. Each entry
// is clicked as a user clicks it (the menu posted, the entry clicked), and
// must do its work: a window shown (then closed again with its own button),
// a value changed or a file written. After every step no widget id is empty
// and the program still runs; an X error fails the walk. The outcome of each
// entry goes to build/tests/mantel_menu_walk.txt.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "drape/files.h"
#include "drape/mantel.h"
#include "drape/mapping_x.h"
#include "drape/regions.h"
#include "drape/undo.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"

#include <Xm/XmAll.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using mantel_walk::messageOf;
using mantel_walk::named;
using mantel_walk::place;
using mantel_walk::pointAt;

using namespace std::chrono_literals;
using qdriver::Report;

// ---- in mantel ----

std::string gDir;
int gNumber = 0;

// The windows a menu entry opens, with the button that closes each.
const char *const kWindows[][2] = {
    {"saveload", ""},
    {"printDialog", "printCancel"},
    {"coloursWindow", "coloursClose"},
    {"labelPanel", "labelClose"},
    {"mappingWindow", "mappingClose"},
    {"gridWindow", "gridClose"},
    {"floodWindow", "floodFinish"},
    {"measureWindow", "measureCancel"},
    {"infoWindow", "infoClose"},
};

std::string labelOf(Widget w)
{
    XmString xs = nullptr;
    XtVaGetValues(w, XmNlabelString, &xs, nullptr);
    char *t = xs ? static_cast<char *>(XmStringUnparse(xs, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                       XmOUTPUT_ALL))
                 : nullptr;
    std::string s = t ? t : "";
    XtFree(t);
    XmStringFree(xs);
    for (char &c : s)
        if (c == '\n') c = '|';
    return s;
}

bool up(Widget w) { return w && XtIsManaged(w); }

// The entries of a pulldown, depth first: "e:NAME KIND CASCADE" lines, the
// cascade being the button that posts the pulldown.
void listEntries(Widget pulldown, Widget cascade, std::ostringstream &r)
{
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pulldown, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++) {
        Widget w = kids[i];
        const char *kind = XmIsPushButton(w) || XmIsPushButtonGadget(w)       ? "push"
                           : XmIsToggleButton(w) || XmIsToggleButtonGadget(w) ? "toggle"
                           : XmIsCascadeButton(w) || XmIsCascadeButtonGadget(w) ? "cascade"
                                                                                : nullptr;
        if (!kind) continue;  // separators and labels
        r << "e:" << XtName(w) << " " << kind << " " << XtName(cascade) << "\n";
        r << "p:" << XtName(w) << " " << place(w, true) << "\n";
        r << "s:" << XtName(w) << " " << (XtIsManaged(w) ? XtIsSensitive(w) ? "on" : "off" : "hidden") << "\n";
        r << "l:" << XtName(w) << " " << labelOf(w) << "\n";
        Widget sub = nullptr;
        if (std::string(kind) == "cascade") XtVaGetValues(w, XmNsubMenuId, &sub, nullptr);
        if (sub) listEntries(sub, w, r);
    }
}

void report()
{
    std::ostringstream r;
    r << "number " << ++gNumber << "\n";
    if (Widget bar = named("*menuBar")) {
        WidgetList kids = nullptr;
        Cardinal count = 0;
        XtVaGetValues(bar, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; i++) {
            Widget sub = nullptr;
            if (!XmIsCascadeButton(kids[i]) && !XmIsCascadeButtonGadget(kids[i])) continue;
            XtVaGetValues(kids[i], XmNsubMenuId, &sub, nullptr);
            r << "top:" << XtName(kids[i]) << " " << place(kids[i]) << "\n";
            if (sub) listEntries(sub, kids[i], r);
        }
    }
    for (const auto &w : kWindows) {
        Widget win = named((std::string("*") + w[0]).c_str());
        r << "w:" << w[0] << " " << up(win) << "\n";
        if (*w[1]) r << "c:" << w[0] << " " << place(named((std::string("*") + w[1]).c_str()), true) << "\n";
    }
    Widget fsb = drapeWidget(kWidgetFileSelection);
    r << "c:saveload " << place(fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_CANCEL_BUTTON) : nullptr) << "\n";
    r << "dialogPlace " << place(fsb) << "\n";
    char *title = nullptr;
    if (fsb) XtVaGetValues(XtParent(fsb), XmNtitle, &title, nullptr);
    r << "dialogTitle " << (title ? title : "") << "\n";
    Widget error = drapeWidget(kWidgetErrorDialog), info = drapeWidget(kWidgetInformationDialog);
    r << "error " << up(error) << "\nerrorText " << messageOf(error) << "\n";
    r << "errorOk " << place(error ? XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON) : nullptr) << "\n";
    r << mantel_walk::questionLines();
    r << "info " << up(info) << "\ninfoOk " << place(info ? XmMessageBoxGetChild(info, XmDIALOG_OK_BUTTON) : nullptr)
      << "\n";
    int empty = 0;
    for (int id = 0; id < kDrapeWidgetCount; id++) empty += drapeWidgets[id] == nullptr;
    r << "emptyIds " << empty << "\n";
    r << "area " << place(drapeWidget(kWidgetImageArea)) << "\n";
    r << "factor " << getZoom() << "\nsbx " << getSbx() << "\nsby " << getSby() << "\nxoff " << getImageXoffset()
      << "\nyoff " << getImageYoffset() << "\n";
    r << "newRegionButton " << place(drapeWidget(kWidgetNewRegion)) << "\n";
    r << "mode " << getMode() << "\nviewMode " << getViewMode() << "\nfit " << getFullImage() << "\ncode "
      << getImageZoom() << "\ntransparency " << getTransparencyMode() << "\n";
    int regions = getPLastRegion(), points = 0;
    DrapeRegion **t = getRegionPointer();
    for (int i = 0; i < regions; i++)
        if (t[i]) points += t[i]->pointCount;
    r << "regions " << regions << "\npoints " << points << "\nshowPoints " << getShowPoints() << "\ngroup "
      << getGroupMode() << "\nlock " << regionEditor().lock << "\n";
    int s = getRegionSelected();
    const DrapeRegion *g = s >= 0 && s < regions ? t[s] : nullptr;
    r << "selected " << s << "\nrendered " << (g ? g->rendered : -1) << "\nmapMode "
      << (g ? g->maps[getCurMap()].mode : -1) << "\nshade " << (g ? g->maps[getCurMap()].shade : -1) << "\n";
    r << "undo " << undoDepth() << "\nredo " << redoDepth() << "\ntextures " << getLastTexturePos() + 1 << "\n";
    r << "shown " << drapeShownFile() << "\nmodel " << hasModel() << "\n";
    r << "image " << getImageX() << " " << getImageY() << "\n";
    qdriver::writeReport(gDir, r.str());
}

void handle(const std::string &command)
{
    mantel_walk::typeFileDialogText(command);
    report();
}

void started()
{
    qdriver::startPolling(XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel)), gDir, handle);
    report();
}

// ---- in the test ----

int num(Report &r, const std::string &key) { return std::atoi(r[key].c_str()); }

bool shown(const std::string &geometry) { return !geometry.empty() && geometry != "0 0 0 0"; }

struct Entry {
    std::string name, kind, cascade;
};

// The entries of the report, in the order of the tree.
std::vector<Entry> entriesOf(const std::string &dir)
{
    std::vector<Entry> list;
    std::ifstream in(dir + "/report");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("e:", 0) != 0) continue;
        std::istringstream words(line.substr(2));
        Entry e;
        words >> e.name >> e.kind >> e.cascade;
        list.push_back(e);
    }
    return list;
}

// The chain of cascades from the menu bar down to an entry.
std::vector<std::string> chainOf(const std::vector<Entry> &all, const Entry &e)
{
    std::vector<std::string> chain{e.cascade};
    for (bool more = true; more;) {
        more = false;
        for (const Entry &x : all)
            if (x.name == chain.front() && x.kind == "cascade") {
                chain.insert(chain.begin(), x.cascade);
                more = true;
                break;
            }
    }
    return chain;
}

// Posts the menus down to the entry, as a user does; the report with them
// posted (the entry's "p:" place empty when a menu did not come up).
Report postChain(const std::string &dir, const std::vector<std::string> &chain, const std::string &entry)
{
    Report r = qdriver::ask(dir, "report");
    std::string first = r["top:" + chain[0]];
    if (!shown(first)) return r;
    qdriver::clickOn(first);
    for (size_t i = 1; i <= chain.size(); i++) {
        const std::string next = i < chain.size() ? chain[i] : entry;
        // A hidden entry never gets a place: the menu is there once its
        // other entries are.
        r = qdriver::waitFor(dir, [&](Report &x) { return shown(x["p:" + next]) || x["s:" + next] == "hidden"; });
        if (i == chain.size() || !shown(r["p:" + next])) break;
        qdriver::clickOn(r["p:" + next]);
    }
    return r;
}

void unpost() { qdriver::keys({"Escape", "Escape", "Escape"}); }

// Posts the menus and clicks the entry; false when it could not be clicked.
bool clickEntry(const std::string &dir, const std::vector<std::string> &chain, const std::string &entry)
{
    Report r = postChain(dir, chain, entry);
    if (!shown(r["p:" + entry])) {
        unpost();
        return false;
    }
    qdriver::clickOn(r["p:" + entry]);
    return true;
}

// The report once the program settled after a click.
Report after(const std::string &dir, const std::function<bool(Report &)> &done)
{
    std::this_thread::sleep_for(150ms);
    return qdriver::waitFor(dir, [&](Report &x) { return done(x); });
}

// The report once an open is done; a question on the way (the edits of the
// walk are not saved, or the open would replace the selected texture) is
// answered with its Cancel button: "Don't save", or "Add" for a texture.
Report afterAnswering(const std::string &dir, const std::function<bool(Report &)> &done)
{
    Report x = after(dir, [&](Report &y) { return done(y) || y["question"] == "1"; });
    if (x["question"] != "1") return x;
    mantel_walk::answerQuestion(dir, 1);
    return after(dir, done);
}

// Closes a window with its own button; true when it went.
bool closeWindow(const std::string &dir, const std::string &window)
{
    Report r = qdriver::waitFor(dir, [&](Report &x) { return shown(x["c:" + window]); });
    if (!shown(r["c:" + window])) return false;
    pointAt(r["c:" + window]);
    qdriver::xdotool({"click", "1"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["w:" + window] == "0"; });
    return r["w:" + window] == "0";
}

// Types a name into the file dialog and presses Return in it.
Report throughDialog(const std::string &dir, const std::string &name)
{
    Report r = qdriver::ask(dir, "text " + name);
    pointAt(r["dialogPlace"]);
    qdriver::keys({"Return"});
    return qdriver::waitFor(dir, [](Report &x) { return x["w:saveload"] == "0"; });
}

// Waits until a file is there and has changed from `before` (its inode and
// time); true when it did.
bool written(const std::string &path, const struct stat &before)
{
    for (int i = 0; i < 100; i++) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && st.st_size > 0 &&
            (st.st_ino != before.st_ino || st.st_mtim.tv_sec != before.st_mtim.tv_sec ||
             st.st_mtim.tv_nsec != before.st_mtim.tv_nsec))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

struct stat statOf(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

// The walk's order of the menus: the File menu last, as its entries load
// other files over the project; menus the walk does not name come after.
int menuRank(const std::string &top)
{
    static const std::vector<std::string> order{"viewCascade", "regionsCascade", "mappingCascade",
                                                "editCascade", "helpCascade",    "fileCascade"};
    auto it = std::find(order.begin(), order.end(), top);
    return it == order.end() ? static_cast<int>(order.size()) : static_cast<int>(it - order.begin());
}

TEST(MantelMenuWalk, EveryEntryOfEveryMenuDoesItsWork)
{
    const auto start = std::chrono::steady_clock::now();
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    // A model with alpha (the transparency choice is sensitive only then), a
    // texture, and the web browser and PDF viewer as scripts that write
    // what they were asked to show.
    const std::string model = work + "/model.png", texture = work + "/texture.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "400x300", "gradient:rgba(250,20,60,1)-rgba(10,230,180,0.6)",
                          "PNG32:" + model}),
              0);
    const std::string texture2 = work + "/texture2.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "pattern:checkerboard", "PNG24:" + texture}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "48x48", "pattern:hexagons", "PNG24:" + texture2}), 0);
    const std::string browser = work + "/browser.sh", viewer = work + "/viewer.sh";
    const std::string browserOut = work + "/browser.out", viewerOut = work + "/viewer.out";
    qtest::writeFile(browser, "#!/bin/sh\necho \"$@\" > " + browserOut + "\n");
    qtest::writeFile(viewer, "#!/bin/sh\necho \"$@\" > " + viewerOut + "\n");
    chmod(browser.c_str(), 0755);
    chmod(viewer.c_str(), 0755);
    qtest::writeFile(home.file(".velmor"), "#WWW_BROWSER_COMMAND=" + browser + "\n#ACROBAT_COMMAND=" + viewer +
                                               "\n#OPEN_WITH_BROWSE=0\n#END\n");
    gDir = dir;
    pid_t pid = qdriver::runInChild(home, [&] {
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain({model});
    });
    // The child goes with the test, also when an assertion ends it early.
    struct Reaper {
        pid_t &pid;
        ~Reaper()
        {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    auto alive = [&] {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    };

    // The project: a border region on the model, saved under a name.
    const std::string project = work + "/walk.drape";
    ASSERT_TRUE(clickEntry(dir, {"regionsCascade"}, "borderRegionEntry"));
    r = after(dir, [](Report &x) { return x["regions"] == "1"; });
    ASSERT_EQ(r["regions"], "1");
    ASSERT_TRUE(clickEntry(dir, {"fileCascade"}, "saveProjectAsEntry"));
    r = qdriver::waitFor(dir, [](Report &x) { return x["w:saveload"] == "1"; });
    ASSERT_EQ(r["w:saveload"], "1");
    throughDialog(dir, project);
    ASSERT_TRUE(written(project, {})) << qtest::readText(home.file("out"));
    r = after(dir, [&](Report &x) { return x["shown"] == project; });
    ASSERT_EQ(r["shown"], project);
    ASSERT_EQ(r["emptyIds"], "0");
    // A texture for the maps.
    ASSERT_TRUE(clickEntry(dir, {"fileCascade"}, "openTextureEntry"));
    r = qdriver::waitFor(dir, [](Report &x) { return x["w:saveload"] == "1"; });
    ASSERT_EQ(r["w:saveload"], "1");
    throughDialog(dir, texture);
    r = after(dir, [](Report &x) { return x["textures"] == "1"; });
    ASSERT_EQ(r["textures"], "1");

    std::vector<Entry> all = entriesOf(dir);
    ASSERT_GT(all.size(), 30u);
    {
        std::vector<std::pair<int, Entry>> ranked;
        for (const Entry &e : all) ranked.push_back({menuRank(chainOf(all, e)[0]), e});
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t i = 0; i < all.size(); i++) all[i] = ranked[i].second;
    }

    // What each entry must do: the check runs after the click and returns
    // "" for done or what went wrong. Entries of the recent-file menus share
    // one check by their menu.
    using Check = std::function<std::string(Report &before)>;
    auto changed = [&](const char *key, std::function<bool(Report &)> done) -> Check {
        return [&dir, key, done](Report &before) -> std::string {
            Report x = after(dir, done);
            return done(x) ? "" : std::string(key) + " stayed " + before[key] + ", now " + x[key];
        };
    };
    auto opens = [&](const std::string &window, std::function<bool(Report &)> extra = nullptr) -> Check {
        return [&dir, window, extra](Report &) -> std::string {
            Report x = after(dir, [&](Report &y) { return y["w:" + window] == "1"; });
            if (x["w:" + window] != "1") return window + " not shown";
            if (x["emptyIds"] != "0") return "empty widget ids with " + window + " open";
            if (extra && !extra(x)) return window + " shown, but the state is wrong";
            return closeWindow(dir, window) ? "" : window + " does not close with its button";
        };
    };
    auto viewMode = [&](int n) {
        return changed("viewMode", [n](Report &x) { return std::atoi(x["viewMode"].c_str()) == n; });
    };
    auto toggles = [&](const char *key) -> Check {
        return [&dir, key](Report &before) -> std::string {
            const std::string was = before[key];
            Report x = after(dir, [&](Report &y) { return y[key] != was; });
            return x[key] != was ? "" : std::string(key) + " stayed " + was;
        };
    };
    // A file dialog that loads the named file.
    auto loads = [&](const std::string &path, std::function<bool(Report &)> done) -> Check {
        return [&dir, path, done](Report &) -> std::string {
            Report x = qdriver::waitFor(dir, [](Report &y) { return y["w:saveload"] == "1"; });
            if (x["w:saveload"] != "1") return "no file dialog";
            throughDialog(dir, path);
            x = afterAnswering(dir, done);
            if (x["error"] == "1") return "error: " + x["errorText"];
            return done(x) ? "" : "the file was not loaded";
        };
    };
    // A file dialog that writes the named file.
    auto saves = [&](const std::string &path) -> Check {
        return [&dir, path](Report &) -> std::string {
            Report x = qdriver::waitFor(dir, [](Report &y) { return y["w:saveload"] == "1"; });
            if (x["w:saveload"] != "1") return "no file dialog";
            unlink(path.c_str());
            throughDialog(dir, path);
            return written(path, {}) ? "" : path + " not written";
        };
    };
    auto recent = [&](const std::string &label, std::function<bool(Report &)> done) -> Check {
        return [&dir, label, done](Report &) -> std::string {
            Report x = afterAnswering(dir, done);
            if (x["error"] == "1") return "error: " + x["errorText"];
            return done(x) ? "" : "the file of \"" + label + "\" was not loaded";
        };
    };
    const std::string savedAs = work + "/walk-saved.drape", exported = work + "/walk-export.png";
    std::string savedProject = project;  // the project Save project writes
    struct stat savedBefore {};
    std::map<std::string, Check> checks{
        // View
        {"viewFit", changed("fit", [](Report &x) { return x["fit"] == "1"; })},
        {"viewZoomIn", [&](Report &b) {
             return changed("factor", [f = std::atof(b["factor"].c_str())](Report &x) {
                 return std::atof(x["factor"].c_str()) > f;
             })(b);
         }},
        {"viewZoomOut", [&](Report &b) {
             return changed("factor", [f = std::atof(b["factor"].c_str())](Report &x) {
                 return std::atof(x["factor"].c_str()) < f;
             })(b);
         }},
        {"viewMode0", viewMode(0)},
        {"viewMode1", viewMode(1)},
        {"viewMode2", viewMode(2)},
        {"viewMode3", viewMode(3)},
        {"viewMode4", viewMode(4)},
        {"viewMode5", viewMode(5)},
        {"coloursEntry", opens("coloursWindow")},
        {"labelsEntry", opens("labelPanel")},
        {"transparency0", changed("transparency", [](Report &x) { return x["transparency"] == "0"; })},
        {"transparency1", changed("transparency", [](Report &x) { return x["transparency"] == "1"; })},
        {"transparency2", changed("transparency", [](Report &x) { return x["transparency"] == "2"; })},
        {"transparency3", changed("transparency", [](Report &x) { return x["transparency"] == "3"; })},
        {"transparency4", changed("transparency", [](Report &x) { return x["transparency"] == "4"; })},
        // Regions
        {"newPolygonEntry", changed("mode", [](Report &x) { return num(x, "mode") == DrawPolygon; })},
        {"newFloodEntry", opens("floodWindow", [](Report &x) { return num(x, "mode") == NewFlood; })},
        {"borderRegionEntry", [&](Report &b) {
             return changed("regions", [n = num(b, "regions")](Report &x) { return num(x, "regions") == n + 1; })(b);
         }},
        {"showPointsToggle", toggles("showPoints")},
        {"groupMapToggle", toggles("group")},
        {"deleteRegionEntry", [&](Report &b) {
             return changed("regions", [n = num(b, "regions")](Report &x) { return num(x, "regions") == n - 1; })(b);
         }},
        {"lockToggle", toggles("lock")},
        {"insertPointEntry", [&](Report &b) {
             return changed("points", [n = num(b, "points")](Report &x) { return num(x, "points") == n + 1; })(b);
         }},
        // Delete points removes the vertices grabbed by a press; the grab
        // ends when the button comes up, so after a click on a corner there
        // is nothing to delete and the outline stays whole.
        {"deletePointsEntry", [&](Report &b) -> std::string {
             std::this_thread::sleep_for(300ms);
             Report x = qdriver::ask(dir, "report");
             return x["points"] == b["points"] && x["regions"] == b["regions"] ? "" : "the outline changed";
         }},
        // Mapping
        {"textureMapEntry", opens("mappingWindow")},
        {"mapRegionEntry", toggles("rendered")},
        {"unmapRegionEntry", changed("rendered", [](Report &x) { return x["rendered"] == "0"; })},
        {"mappingModeEntry", toggles("mapMode")},
        {"shadeEntry", toggles("shade")},
        {"gridEntry", opens("gridWindow", [](Report &x) { return num(x, "mode") == EditGrid; })},
        {"realSizeEntry", opens("measureWindow", [](Report &x) { return num(x, "mode") == Measure; })},
        // Edit
        {"undoEntry", [&](Report &b) {
             return changed("undo", [n = num(b, "undo")](Report &x) { return num(x, "undo") == n - 1; })(b);
         }},
        {"redoEntry", [&](Report &b) {
             return changed("redo", [n = num(b, "redo")](Report &x) { return num(x, "redo") == n - 1; })(b);
         }},
        // Help
        {"webEntry", [&](Report &) { return written(browserOut, {}) ? "" : std::string("no browser started"); }},
        {"manualEntry", [&](Report &) {
             if (!written(viewerOut, {})) return std::string("no PDF viewer started");
             return qtest::readText(viewerOut).find("mantel-") != std::string::npos
                        ? std::string()
                        : "the viewer got " + qtest::readText(viewerOut);
         }},
        {"aboutEntry", opens("infoWindow")},
        // File
        {"openModelEntry", opens("saveload", [](Report &x) { return !x["dialogTitle"].empty(); })},
        {"openTextureEntry",
         [&](Report &b) {
             return loads(texture2, [n = num(b, "textures")](Report &x) { return num(x, "textures") == n + 1; })(b);
         }},
        {"openProjectEntry", loads(project, [&](Report &x) { return x["shown"] == project && x["regions"] != "0"; })},
        {"printEntry", opens("printDialog")},
        // The project open is written again; with none open the file dialog
        // asks for its name.
        {"saveProjectEntry",
         [&](Report &) -> std::string {
             if (written(savedProject, savedBefore)) return "";
             Report x = qdriver::ask(dir, "report");
             if (x["w:saveload"] != "1") return savedProject + " not written again";
             throughDialog(dir, savedProject);
             return written(savedProject, savedBefore) ? "" : savedProject + " not written";
         }},
        {"saveProjectAsEntry", saves(savedAs)},
        {"exportEntry", saves(exported)},
    };
    // Before an entry: the state it needs to do its work.
    std::map<std::string, std::function<void()>> prepare{
        // A click on a corner of the border region with the handles shown
        // (points shown, view mode 1 or 2): the vertex grabbed while the
        // button is down.
        {"deletePointsEntry",
         [&] {
             Report x = qdriver::ask(dir, "report");
             if (x["showPoints"] != "1") clickEntry(dir, {"regionsCascade"}, "showPointsToggle");
             pointAt(x["area"]);
             qdriver::keys({"e"});
             x = qdriver::waitFor(dir, [](Report &y) { return y["viewMode"] == "2"; });
             mantel_walk::View v(x);
             mantel_walk::clickAt(v.sx(std::atoi(x["image"].c_str()) - 1), v.sy(1));
         }},
        {"saveProjectEntry",
         [&] {
             Report x = qdriver::ask(dir, "report");
             const std::string &now = x["shown"];
             if (now.size() > 6 && now.compare(now.size() - 6, 6, ".drape") == 0) savedProject = now;
             savedBefore = statOf(savedProject);
         }},
    };
    // After an entry: the state put back for the entries that follow, by a
    // second click on the entry or on another.
    std::map<std::string, std::function<void()>> restore{
        // The menu's entry is insensitive while a polygon is drawn: the tool
        // bar's button abandons the empty polygon.
        {"newPolygonEntry", [&] { qdriver::clickOn(qdriver::ask(dir, "report")["newRegionButton"]); }},
        {"lockToggle", [&] { clickEntry(dir, {"regionsCascade"}, "lockToggle"); }},
        {"showPointsToggle", [&] { clickEntry(dir, {"regionsCascade"}, "showPointsToggle"); }},
        {"deleteRegionEntry", [&] { clickEntry(dir, {"editCascade"}, "undoEntry"); }},
    };
    // What each entry was seen to do, for the outcome list.
    const std::map<std::string, std::string> what{
        {"viewFit", "fit to the window"}, {"viewZoomIn", "zoomed in"}, {"viewZoomOut", "zoomed out"},
        {"viewMode0", "view mode 0"}, {"viewMode1", "view mode 1"}, {"viewMode2", "view mode 2"},
        {"viewMode3", "view mode 3"}, {"viewMode4", "view mode 4"}, {"viewMode5", "view mode 5"},
        {"coloursEntry", "display colours window shown and closed"},
        {"labelsEntry", "label panel shown and closed"},
        {"transparency0", "transparency mode 0"}, {"transparency1", "transparency mode 1"},
        {"transparency2", "transparency mode 2"}, {"transparency3", "transparency mode 3"},
        {"transparency4", "transparency mode 4"},
        {"newPolygonEntry", "polygon drawing started (abandoned by the tool bar's button)"},
        {"newFloodEntry", "flood window shown, flood mode; closed by its Finish button"},
        {"borderRegionEntry", "a region added"}, {"showPointsToggle", "point display switched (and back)"},
        {"groupMapToggle", "group mode switched"}, {"deleteRegionEntry", "a region deleted (undone again)"},
        {"lockToggle", "lock switched (and back)"}, {"insertPointEntry", "a point inserted"},
        {"deletePointsEntry", "nothing grabbed after a click: the outline kept"},
        {"textureMapEntry", "mapping window shown and closed"}, {"mapRegionEntry", "map flag switched"},
        {"unmapRegionEntry", "map flag cleared"}, {"mappingModeEntry", "map mode changed"},
        {"shadeEntry", "shade changed"}, {"gridEntry", "grid window shown, grid mode; closed by its button"},
        {"realSizeEntry", "measure window shown, measure mode; cancelled"},
        {"undoEntry", "one step undone"}, {"redoEntry", "one step redone"},
        {"webEntry", "the web browser command ran"}, {"manualEntry", "the PDF viewer ran on the manual"},
        {"aboutEntry", "information window shown and closed"},
        {"openModelEntry", "file dialog shown and cancelled"}, {"openTextureEntry", "a texture loaded"},
        {"openProjectEntry", "the project loaded"}, {"printEntry", "print dialog shown and cancelled"},
        {"saveProjectEntry", "the project written again"}, {"saveProjectAsEntry", "a project file written"},
        {"exportEntry", "the drape image written"},
    };
    const std::map<std::string, std::string> skip{
        {"exitEntry", "ends the program (the walk ends it by a signal)"},
    };

    std::map<std::string, Report> lastPosted;
    std::ostringstream outcome;
    int done = 0, failed = 0, skipped = 0;
    for (const Entry &e : all) {
        const std::vector<std::string> chain = chainOf(all, e);
        std::string path;
        for (const std::string &c : chain) path += c + " > ";
        path += e.name;
        Report before = qdriver::ask(dir, "report");
        if (e.kind == "cascade") {
            outcome << path << "\tcascade\t" << before["l:" + e.name] << " (its entries follow)\n";
            continue;
        }
        if (skip.count(e.name)) {
            outcome << path << "\tskipped\t" << skip.at(e.name) << "\n";
            skipped++;
            continue;
        }
        // A hidden entry of a sub-menu posted since the last click stays
        // hidden: the menu is not posted again for it.
        if (chain.size() > 1 && lastPosted.count(e.cascade) && lastPosted[e.cascade]["s:" + e.name] == "hidden") {
            outcome << path << "\tskipped\tnot shown: no file in this place of the list\n";
            skipped++;
            continue;
        }
        if (prepare.count(e.name)) prepare.at(e.name)();
        before = qdriver::ask(dir, "report");
        // The entry as the posted menu shows it (the recent-file menus fill
        // their entries as they are posted).
        Report posted = postChain(dir, chain, e.name);
        lastPosted[e.cascade] = posted;
        const std::string state = posted["s:" + e.name], label = posted["l:" + e.name];
        Check check;
        if (checks.count(e.name)) check = checks.at(e.name);
        else if (e.name.rfind("recentModels", 0) == 0)
            check = recent(label, [label](Report &x) { return !x["shown"].empty() && label.rfind(x["shown"], 0) == 0; });
        else if (e.name.rfind("recentTextures", 0) == 0)
            check = recent(label, [n = num(before, "textures")](Report &x) {
                return num(x, "textures") >= n && x["error"] == "0";
            });
        else if (e.name.rfind("recentProjects", 0) == 0)
            check = recent(label, [label](Report &x) {
                return x["regions"] != "0" && !x["shown"].empty() && label.rfind(x["shown"], 0) == 0;
            });
        std::string result;
        if (state == "hidden") {
            unpost();
            outcome << path << "\tskipped\tnot shown: no file in this place of the list\n";
            skipped++;
            continue;
        }
        if (!check) result = "an entry the walk does not know";
        else if (state != "on") result = "insensitive in mode " + before["mode"];
        else if (!shown(posted["p:" + e.name])) result = "its menu did not come up";
        if (!result.empty()) {
            unpost();
            ADD_FAILURE() << path << ": " << result;
            outcome << path << "\tFAILED\t" << result << "\n";
            failed++;
            continue;
        }
        qdriver::clickOn(posted["p:" + e.name]);
        lastPosted.clear();
        result = check(before);
        if (!alive()) result = "the program ended";
        Report x = qdriver::ask(dir, "report");
        if (result.empty() && x["error"] == "1") result = "error dialog: " + x["errorText"];
        if (x["error"] == "1" && shown(x["errorOk"])) qdriver::clickOn(x["errorOk"]);
        if (result.empty() && x["emptyIds"] != "0") result = x["emptyIds"] + " widget ids empty";
        if (restore.count(e.name) && result.empty()) {
            restore.at(e.name)();
            std::this_thread::sleep_for(300ms);
        }
        EXPECT_EQ(result, "") << path;
        const std::string seen = what.count(e.name) ? what.at(e.name) : "loaded " + label;
        outcome << path << "\t" << (result.empty() ? "done" : "FAILED") << "\t" << (result.empty() ? seen : result)
                << "\n";
        result.empty() ? done++ : failed++;
        if (!alive()) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome << "# " << done << " done, " << failed << " failed, " << skipped << " skipped in " << seconds << " s\n";
    qtest::writeFile(qtest::buildDir() + "/tests/mantel_menu_walk.txt", outcome.str());
    std::cout << outcome.str();

    EXPECT_TRUE(alive()) << "mantel ended during the walk";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) << status;
    std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("uninitialised"), std::string::npos) << out;
}

}  // namespace
