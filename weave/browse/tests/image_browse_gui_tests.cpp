// The image browser in the running quillo: Browse > Images... reached with
// the keyboard shows the browser; a folder typed into the path drop-down and
// Return lists it with the folder cell first and one cell per image showing
// its icon; the title carries the count; the keys move the red cursor;
// Return on the folder cell descends and Back returns; Return on an image
// hands its path to the load (the debug line).
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>
#include <Xm/MessageB.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <zlib.h>

#include "image_browser/image_browse.h"
#include "image_browser/image_browse_x.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportCount = 0;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

unsigned long pixelAt(XImage *img, int x, int y) {
    if (!img || x < 0 || y < 0 || x >= img->width || y >= img->height) return ~0ul;
    return XGetPixel(img, x, y) & 0xffffff;
}

// Each visible image cell against its record's icon, drawn once and centred
// (the display word of the test has no repeat): the pixels that differ,
// summed; -1 when an icon is missing.
int iconMismatches(XImage *img, int *checked) {
    const ImageBrowseState &b = imageBrowse;
    int bad = 0;
    for (int p = int(b.folders.size()); p < imageBrowseTotal(); ++p) {
        const int row = p / b.columns - b.firstRow;
        if (row < 0 || row >= b.rows) continue;
        const int record = imageRecordAtPosition(p);
        const BrowseImageRecord &r = b.records[size_t(record)];
        if (!r.icon || (!r.iconPalette && r.iconType == 1)) return -1;
        const int w = r.iconWidth, h = r.iconHeight, channels = r.iconType == 2 ? 3 : 1;
        std::vector<unsigned char> pixels(size_t(w) * size_t(h) * size_t(channels));
        uLongf n = pixels.size();
        if (uncompress(pixels.data(), &n, r.icon, r.packedLength) != Z_OK || n != pixels.size()) return -1;
        const int edge = b.cellWidth - 2;
        const int x0 = (p % b.columns) * b.cellWidth + 1 + (edge - w) / 2, y0 = row * b.cellHeight + 1 + (edge - h) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char *c = channels == 3 ? &pixels[(size_t(y) * size_t(w) + size_t(x)) * 3]
                                                       : &r.iconPalette[pixels[size_t(y) * size_t(w) + size_t(x)] * 3];
                const unsigned long want = (unsigned long)c[0] << 16 | c[1] << 8 | c[2];
                if (pixelAt(img, x0 + x, y0 + y) != want) ++bad;
            }
        ++*checked;
    }
    return bad;
}

void writeReport() {
    std::ostringstream out;
    const ImageBrowseState &b = imageBrowse;
    Widget area = imageBrowseArea();
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "grid " << geometryOf(area) << "\n";
    out << "back " << geometryOf(named("*imageBack")) << "\n";
    out << "options " << geometryOf(named("*imageBrowseOptions")) << "\n";
    out << "mapped " << (area && XtIsRealized(area) && isWidgetViewable(area)) << "\n";
    out << "jacquard " << (slot(kSlotJacquardWindow) && isWidgetViewable(slot(kSlotJacquardWindow))) << "\n";
    out << "folder " << b.listedFolder << "\n";
    out << "records " << b.records.size() << "\n";
    out << "folders " << b.folders.size() << "\n";
    out << "columns " << b.columns << "\n";
    out << "cell " << b.cellWidth << "x" << b.cellHeight << "\n";
    out << "cursor " << b.cursor << "\n";
    out << "pass " << b.iconPassRunning << "\n";
    out << "order";
    for (int k = 0; k < b.visibleCount; ++k) out << " " << b.records[size_t(b.positionMap[size_t(k)])].name;
    out << "\nsortKey " << b.sortKey << " " << b.reverse << "\n";
    {
        Widget q = slot(kSlotQuestionDialog);
        Widget ok = q ? XmMessageBoxGetChild(q, XmDIALOG_OK_BUTTON) : nullptr;
        out << "questionOk " << geometryOf(ok) << "\n";
    }
    for (const char *w : {"imageSortMenu", "imageSortWidth", "imageSortDirection", "imageFilter", "imageFilterText"})
        out << w << " " << geometryOf(named((std::string("*") + w).c_str())) << "\n";
    std::string title;
    if (Widget shell = area) {
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        char *t = nullptr;
        if (shell) XtVaGetValues(shell, XmNtitle, &t, nullptr);
        if (t) title = t;
    }
    out << "title " << title << "\n";
    {
        Widget focus = area ? XmGetFocusWidget(area) : nullptr;
        out << "focus " << (focus ? XtName(focus) : "-") << "\n";
    }
    out << "scrollBar " << geometryOf(named("*imageGridBar")) << "\n";
    {
        // The error dialog's text while it is up, its lines joined by '|'.
        Widget error = slot(kSlotErrorDialog);
        out << "error " << (error && XtIsManaged(error) ? qdriver::textLineOf(error) : "") << "\n";
        out << "uid " << getuid() << " " << geteuid() << "\n";
    }
    out << "rows " << b.rows << "\n";
    out << "firstRow " << b.firstRow << "\n";
    if (area && XtIsRealized(area) && isWidgetViewable(area) && b.columns > 0 && b.cellWidth > 4) {
        // The cells of the partly visible row below the full ones: the
        // pixels inside each frame that are not background white.
        Dimension gw = 0, gh = 0;
        XtVaGetValues(area, XmNwidth, &gw, XmNheight, &gh, nullptr);
        const int y0 = b.rows * b.cellHeight + 2, y1 = std::min(y0 + b.cellHeight - 4, int(gh));
        // "position:count" for each column.
        out << "partialInk";
        if (y1 > y0 && gw > 0)
            if (XImage *img = XGetImage(XtDisplay(area), XtWindow(area), 0, y0, gw, unsigned(y1 - y0), AllPlanes, ZPixmap)) {
                for (int c = 0; c < b.columns; ++c) {
                    int ink = 0;
                    for (int y = 0; y < y1 - y0; ++y)
                        for (int x = c * b.cellWidth + 2; x < (c + 1) * b.cellWidth - 2; ++x)
                            ink += pixelAt(img, x, y) != 0xffffff;
                    out << " " << c + (b.firstRow + b.rows) * b.columns << ":" << ink;
                }
                XDestroyImage(img);
            }
        out << "\n";
    }
    {
        // The filter's format menu: its entries' labels, "/" between.
        std::string labels;
        if (Widget menu = named("*imageBrowseOptions*imageFormatItems")) {
            WidgetList kids = nullptr;
            Cardinal count = 0;
            XtVaGetValues(menu, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
            for (Cardinal i = 0; i < count; ++i) {
                XmString xs = nullptr;
                XtVaGetValues(kids[i], XmNlabelString, &xs, nullptr);
                labels += (i ? "/" : "") + (xs ? std::string(xmStringToText(xs, 1)) : std::string());
            }
        }
        out << "formats " << labels << "\n";
    }
    {
        int items = -1;
        if (Widget drop = named("*imageFolder")) XtVaGetValues(drop, XmNitemCount, &items, nullptr);
        out << "dropItems " << items << "\n";
    }
    if (area && XtIsRealized(area) && isWidgetViewable(area) && imageBrowseTotal() > 0 && !b.iconPassRunning) {
        Dimension gw = 0, gh = 0;
        XtVaGetValues(area, XmNwidth, &gw, XmNheight, &gh, nullptr);
        XImage *img = XGetImage(XtDisplay(area), XtWindow(area), 0, 0, gw, gh, AllPlanes, ZPixmap);
        if (img) {
            int checked = 0;
            out << "mismatch " << iconMismatches(img, &checked) << "\n";
            out << "checked " << checked << "\n";
            const int p = b.cursor;
            const int x = (p % b.columns) * b.cellWidth, y = (p / b.columns - b.firstRow) * b.cellHeight;
            out << "frame " << std::hex << pixelAt(img, x + b.cellWidth / 2, y) << "\n";
            out << "band " << pixelAt(img, x + b.cellWidth - 3, y + b.cellWidth + 1) << "\n";
            out << "corner " << pixelAt(img, 0, 10) << "\n";
            {
                // The pixels inside the count square's place (the first
                // cell's folder picture and the square's text), summed.
                unsigned long long sum = 0;
                for (int y = 40; y < 80; ++y)
                    for (int x = 4; x < 80; ++x) sum += pixelAt(img, x, y) * unsigned(x + 7 * y);
                out << "squaresum " << sum << "\n";
            }
            out << "hostFonts " << (imageBrowseHost.fontList && imageBrowseHost.fontList() ? 1 : 0) << "\n";
            out << "far " << pixelAt(img, int(gw) - 3, int(gh) - 3) << std::dec << "\n";
            // The red text of position 1's cell: its first and last rows
            // (from the cell's top) inside the cell, away from the frames,
            // and the red pixels in the 40 columns right of the cell.
            if (b.columns > 2 && b.firstRow == 0) {
                const int cx = b.cellWidth, cw = b.cellWidth, ch = b.cellHeight;
                int top = -1, bottom = -1, past = 0;
                for (int yy = 2; yy < ch - 2 && yy < int(gh); ++yy) {
                    for (int xx = cx + 2; xx < cx + cw - 2; ++xx)
                        if (pixelAt(img, xx, yy) == 0xff0000) {
                            if (top < 0) top = yy;
                            bottom = yy;
                        }
                    for (int xx = cx + cw + 2; xx < cx + cw + 40 && xx < int(gw); ++xx) past += pixelAt(img, xx, yy) == 0xff0000;
                }
                out << "redtext " << top << " " << bottom << " " << past << "\n";
            }
            XDestroyImage(img);
        }
    }
    qdriver::writeReport(workDir, out.str());
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        // The browser back over other windows, its grid given the keys.
        if (command == "raisebrowser")
            if (Widget area = imageBrowseArea()) {
                raiseShellOfWidget(area);
                Widget shell = area;
                while (shell && !XtIsShell(shell)) shell = XtParent(shell);
                if (shell && XtIsRealized(shell))
                    XSetInputFocus(XtDisplay(shell), XtWindow(shell), RevertToParent, CurrentTime);
                XmProcessTraversal(area, XmTRAVERSE_CURRENT);
            }
        // "cursor N": the cursor moved as the slide show moves it.
        if (command.rfind("cursor ", 0) == 0) setImageCursor(std::stoi(command.substr(7)));
        // "command N": the browser's command N; "renameto NAME": the rename
        // dialog's text.
        if (command.rfind("command ", 0) == 0) imageBrowseCommand(imageBrowseArea(), const_cast<char *>(command.substr(8).c_str()), nullptr);
        if (command.rfind("renameto ", 0) == 0)
            if (Widget field = named("*imageRenameField")) XmTextFieldSetString(field, const_cast<char *>(command.substr(9).c_str()));
        // "dropitems": two folders in the path drop-down, as an earlier
        // purpose's recent list left them.
        if (command == "dropitems")
            if (Widget drop = named("*imageFolder")) {
                XmString items[2] = {XmStringCreateLocalized(const_cast<char *>("/tmp")),
                                     XmStringCreateLocalized(const_cast<char *>("/"))};
                XtVaSetValues(drop, XmNitems, items, XmNitemCount, 2, nullptr);
                XmStringFree(items[0]);
                XmStringFree(items[1]);
            }
        // "areaheight H": the browser window made higher or lower (as the
        // user drags its border) towards an icon area H high; "fullpass":
        // the icon view drawn whole.
        if (command.rfind("areaheight ", 0) == 0)
            if (Widget area = imageBrowseArea()) {
                const int h = std::stoi(command.substr(11));
                Widget shell = area;
                while (shell && !XtIsShell(shell)) shell = XtParent(shell);
                Dimension ah = 0, sh = 0;
                XtVaGetValues(area, XmNheight, &ah, nullptr);
                XtVaGetValues(shell, XmNheight, &sh, nullptr);
                if (ah != h) XtVaSetValues(shell, XmNheight, Dimension(sh + h - ah), nullptr);
            }
        if (command == "fullpass") redrawIconView();
        // "stain": a magenta block over the icon area's far corner, away
        // from the progress square.
        if (command == "stain")
            if (Widget area = imageBrowseArea()) {
                Dimension aw = 0, ah = 0;
                XtVaGetValues(area, XmNwidth, &aw, XmNheight, &ah, nullptr);
                GC gc = XCreateGC(XtDisplay(area), XtWindow(area), 0, nullptr);
                XSetForeground(XtDisplay(area), gc, 0xff00ffUL);  // the 24-bit TrueColor server
                XFillRectangle(XtDisplay(area), XtWindow(area), gc, int(aw) - 20, int(ah) - 20, 20, 20);
                XFreeGC(XtDisplay(area), gc);
                XSync(XtDisplay(area), False);
            }
        // "closeerror": the error dialog's OK; "asuser": a super-user's
        // quillo goes on as the ordinary user "nobody".
        if (command == "closeerror")
            if (Widget error = slot(kSlotErrorDialog)) XtUnmanageChild(error);
        if (command == "asuser" && geteuid() == 0)
            if (const passwd *pw = getpwnam("nobody"))
                if (setgroups(0, nullptr) != 0 || setresgid(pw->pw_gid, pw->pw_gid, pw->pw_gid) != 0 ||
                    setresuid(pw->pw_uid, pw->pw_uid, pw->pw_uid) != 0)
                    std::perror("nobody");
        // "scrollto N": the scroll bar moved to row N (its callbacks run).
        if (command.rfind("scrollto ", 0) == 0)
            if (Widget bar = named("*imageGridBar")) {
                int slider = 1, increment = 1, page = 1;
                XtVaGetValues(bar, XmNsliderSize, &slider, XmNincrement, &increment, XmNpageIncrement, &page, nullptr);
                XmScrollBarSetValues(bar, std::stoi(command.substr(9)), slider, increment, page, True);
            }
        // "progress N M ...": the counts one right after the other.
        if (command.rfind("progress ", 0) == 0) {
            std::istringstream counts(command.substr(9));
            for (int n = 0; counts >> n;) showImageBrowseProgress(n);
        }
        writeReport();
    });
}

using qdriver::keys;
using qdriver::Report;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }
template <typename Pred>
Report waitFor(Pred p) {
    return qdriver::waitFor(workDir, p);
}

bool outHas(const qtest::TempDir &home, const std::string &text) {
    for (int i = 0; i < 40; ++i) {
        if (qtest::readText(home.file("out")).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

class ImageBrowseGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
        server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->display().c_str(), 1);
        workDir = home.path();
        pics = home.file("pics");
        ASSERT_TRUE(std::filesystem::create_directories(pics + "/sub"));
        // Flat blocks of distinct channels: a PNG, an indexed GIF, a bilevel
        // PNG, a large TIFF (queued for the workers) and one in the
        // sub-folder.
        make("alpha.png", {"-size", "60x40", "xc:#ff2010", "-fill", "#1030e0", "-draw", "rectangle 0,0 29,19"});
        make("beta.gif", {"-size", "50x50", "xc:#20c040", "-fill", "#e0e000", "-draw", "rectangle 25,0 49,24"});
        make("gamma.tif", {"-size", "300x250", "xc:#4060a0", "-fill", "#c08020", "-draw", "rectangle 0,125 149,249"});
        make("delta.png", {"-size", "32x32", "xc:white", "-fill", "black", "-draw", "rectangle 0,0 15,31", "-type",
                           "bilevel"});
        make("sub/inner.png", {"-size", "20x20", "xc:#808080"});
        // Name, size and file-size lines; the icons drawn once; the filter
        // saved off (the walk switches it on).
        qtest::writeFile(home.file(".velmor"), "#DEBUG_BROWSE=1\n#BROWSE_IMAGE_DISPLAY=224\n#BROWSE_WITH_FILTER=" +
                                                   std::to_string(filterSetting()) + "\n#END\n");
        Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
        ASSERT_FALSE(r["number"].empty());
    }
    // The picture made by ImageMagick once for all the tests of this
    // program (reducing colours costs convert a second or more), then
    // copied into the test's folder.
    void make(const std::string &name, std::vector<std::string> args) {
        static qtest::TempDir made;
        static std::map<std::string, std::string> byArgs;
        std::string key = name;
        for (const std::string &a : args) key += "\n" + a;
        auto known = byArgs.find(key);
        if (known == byArgs.end()) {
            const std::string file =
                made.file(std::to_string(byArgs.size()) + "-" + std::filesystem::path(name).filename().string());
            args.insert(args.begin(), "/usr/bin/convert");
            args.push_back(file);
            ASSERT_EQ(qtest::run(args), 0) << name;
            known = byArgs.emplace(key, file).first;
        }
        std::error_code error;
        ASSERT_TRUE(std::filesystem::copy_file(known->second, pics + "/" + name, error))
            << name << ": " << error.message();
    }
    void TearDown() override {
        if (pid > 0) qdriver::stopQuillo(pid);
    }
    virtual int filterSetting() const { return 0; }
    // Browse > Images... with the keyboard, the folder typed into the path
    // drop-down and Return: the report once it is listed.
    Report openOn(const std::string &folder) {
        Report r = ask();
        const qdriver::Box mainWindow = qdriver::box(r["main"]);
        xdotool({"mousemove", "--sync", std::to_string(mainWindow.x + 40), std::to_string(mainWindow.y + 40)});
        keys({"F10", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Down", "Return"});
        r = waitFor([](Report &x) { return x["mapped"] == "1"; });
        EXPECT_EQ(r["mapped"], "1");
        pointerOffTheCells(r);
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "20", folder});
        keys({"Return"});
        return waitFor([&](Report &x) { return x["folder"] == folder && x["pass"] == "0"; });
    }
    // The pointer over the options row, where no tooltip comes up.
    void pointerOffTheCells(Report &r) {
        const qdriver::Box options = qdriver::box(r["options"]);
        xdotool({"mousemove", "--sync", std::to_string(options.x + options.w - 5),
                 std::to_string(options.y + options.h / 2)});
    }
    std::unique_ptr<qtest::XvfbServer> server;
    qtest::TempDir home;
    std::string pics;
    pid_t pid = -1;
};

TEST_F(ImageBrowseGui, MenuOpensTypedFolderListsKeysMoveAndReturnLoads) {
    const std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);

    // Browse > Images... with the keyboard: F10 takes the menu bar, Right
    // walks to Browse, Down opens it on its first entry, Return takes it.
    Report r = ask();
    {
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream(r["main"]) >> x >> y >> w >> h;
        xdotool({"mousemove", "--sync", std::to_string(x + 40), std::to_string(y + 40)});
    }
    keys({"F10", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Down"});
    qdriver::screenshot("quillo_image_browser_menu.png");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["mapped"] == "1"; });
    ASSERT_EQ(r["mapped"], "1");
    // The format filter offers each loader by its short menu label.
    EXPECT_EQ(r["formats"].rfind("All formats/ GIF/ PNG/", 0), 0u) << r["formats"];
    EXPECT_NE(r["formats"].find("/ .EP/"), std::string::npos) << r["formats"];
    EXPECT_EQ(r["formats"].find("Bonas"), std::string::npos) << r["formats"];

    // The path drop-down has the window's focus (the pointer rests over the
    // window, away from the drop-down): the folder typed and Return lists it.
    {
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream(r["options"]) >> x >> y >> w >> h;
        xdotool({"mousemove", "--sync", std::to_string(x + w - 5), std::to_string(y + h / 2)});
    }
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", pics});
    qdriver::screenshot("quillo_image_browser_typed.png");
    keys({"Return"});
    auto listed = [&](Report &x) { return x["folder"] == pics && x["pass"] == "0" && !x["mismatch"].empty(); };
    r = waitFor(listed);
    ASSERT_EQ(r["folder"], pics);
    EXPECT_EQ(r["records"], "4");
    EXPECT_EQ(r["folders"], "1");
    // the purpose's words come first ("Load Images; Found 4 [...]")
    EXPECT_NE(r["title"].find("Images; Found 4 ["), std::string::npos) << r["title"];
    std::this_thread::sleep_for(300ms);
    r = ask();
    qdriver::screenshot("quillo_image_browser.png");
    EXPECT_EQ(r["checked"], "4");
    EXPECT_EQ(r["mismatch"], "0");

    // The progress count covers the top left in white; a count of 1 (a new
    // pass) clears it, the cells under it coming back, and draws itself
    // when the last drawing is 100 ms old.
    const std::string corner = r["corner"];
    EXPECT_NE(corner, "ffffff");
    r = ask("progress 7");
    EXPECT_EQ(r["corner"], "ffffff");
    qdriver::screenshot("quillo_image_browser_progress.png");
    std::this_thread::sleep_for(150ms);
    r = ask("progress 7 1");  // the 1 too soon to draw: only cleared
    EXPECT_EQ(r["corner"], corner);
    EXPECT_EQ(r["mismatch"], "0");
    std::this_thread::sleep_for(150ms);
    r = ask("progress 1");
    EXPECT_EQ(r["corner"], "ffffff");
    std::this_thread::sleep_for(150ms);
    r = ask("progress 1 1");  // the second one too soon: the first's square goes
    EXPECT_EQ(r["corner"], corner);
    // A new count clears the whole icon area, the far corner too, and its
    // cells come back.
    const std::string far = r["far"];
    r = ask("stain");
    EXPECT_EQ(r["far"], "ff00ff");
    std::this_thread::sleep_for(150ms);
    r = ask("progress 1");
    EXPECT_EQ(r["far"], far);

    // A click in the icon area gives it the keys; the cursor moves.
    int gx = 0, gy = 0, gw = 0, gh = 0;
    std::istringstream(r["grid"]) >> gx >> gy >> gw >> gh;
    xdotool({"mousemove", "--sync", std::to_string(gx + 61), std::to_string(gy + 40), "click", "1"});
    r = waitFor([](Report &x) { return x["cursor"] == "0"; });
    EXPECT_EQ(r["frame"], "ff0000");
    keys({"Right"});
    r = waitFor([](Report &x) { return x["cursor"] == "1"; });
    EXPECT_EQ(r["frame"], "ff0000");
    EXPECT_EQ(r["band"], "ffff00");  // the cursor cell's caption band
    keys({"End"});
    r = waitFor([](Report &x) { return x["cursor"] == "4"; });
    EXPECT_EQ(r["cursor"], "4");
    keys({"Home"});
    r = waitFor([](Report &x) { return x["cursor"] == "0"; });
    keys({"Down"});  // one row down: past the end on one row, nothing
    r = ask();
    const int columns = std::stoi(r["columns"]);
    EXPECT_EQ(r["cursor"], columns >= 5 ? "4" : std::to_string(columns));

    // Return on an image hands its path to the load: the image becomes the
    // design, and the jacquard window that shows it comes up.
    keys({"End", "Return"});
    EXPECT_TRUE(outHas(home, "browse image load: " + pics + "/gamma.tif"));
    r = waitFor([](Report &x) { return x["jacquard"] == "1"; });
    EXPECT_EQ(r["jacquard"], "1");
    r = ask("raisebrowser");

    // Return on the folder cell descends; Back returns.
    keys({"Home", "Return"});
    r = waitFor([&](Report &x) { return x["folder"] == pics + "/sub"; });
    ASSERT_EQ(r["folder"], pics + "/sub");
    EXPECT_EQ(r["records"], "1");
    qdriver::clickOn(r["back"]);
    r = waitFor(listed);
    EXPECT_EQ(r["folder"], pics);
    EXPECT_EQ(r["mismatch"], "0");

    // Sort > Width: the widest first; the direction button turns it round.
    EXPECT_EQ(r["order"], "alpha.png beta.gif delta.png gamma.tif");
    // Pressed on the menu, released on its entry (again when a busy server
    // missed it).
    for (int attempt = 0; attempt < 3 && r["sortKey"] != "4 0"; ++attempt) {
        auto centre = [](const std::string &g) {
            int x = 0, y = 0, w = 0, h = 0;
            std::istringstream(g) >> x >> y >> w >> h;
            return std::vector<std::string>{std::to_string(x + w / 2), std::to_string(y + h / 2)};
        };
        if (attempt) keys({"Escape"});
        const auto menu = centre(ask()["imageSortMenu"]);
        xdotool({"mousemove", "--sync", menu[0], menu[1], "mousedown", "1"});
        std::this_thread::sleep_for(500ms);
        // The entry's place once the menu is up.
        const auto entry = centre(ask()["imageSortWidth"]);
        xdotool({"mousemove", "--sync", entry[0], entry[1]});
        std::this_thread::sleep_for(300ms);
        xdotool({"mouseup", "1"});
        std::this_thread::sleep_for(300ms);
        r = ask();
    }
    // The pointer off the cells (no tooltip over them); once the menu is
    // gone the cells show the new order.
    {
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream(r["options"]) >> x >> y >> w >> h;
        xdotool({"mousemove", "--sync", std::to_string(x + w - 5), std::to_string(y + h / 2)});
    }
    r = waitFor([](Report &x) { return x["sortKey"] == "4 0" && x["mismatch"] == "0"; });
    qdriver::screenshot("quillo_image_browser_sorted.png");
    EXPECT_EQ(r["order"], "gamma.tif alpha.png beta.gif delta.png") << r["sortKey"] << " " << r["imageSortWidth"];
    EXPECT_EQ(r["mismatch"], "0");
    qdriver::clickOn(r["imageSortDirection"]);
    r = waitFor([](Report &x) { return x["sortKey"] == "4 1"; });
    EXPECT_EQ(r["order"], "delta.png beta.gif alpha.png gamma.tif");

    // The filter: its panel shows, the name text keeps what contains it.
    // Turned on, it is not applied before its text is given: the cursor
    // stays where it was.
    std::istringstream(r["grid"]) >> gx >> gy >> gw >> gh;
    xdotool({"mousemove", "--sync", std::to_string(gx + 61), std::to_string(gy + 40), "click", "1"});
    r = waitFor([](Report &x) { return x["cursor"] == "0"; });
    keys({"Right"});
    r = waitFor([](Report &x) { return x["cursor"] == "1"; });
    ASSERT_EQ(r["cursor"], "1");
    qdriver::clickOn(r["imageFilter"]);
    r = waitFor([](Report &x) { return x["imageFilterText"] != "0 0 0 0"; });
    EXPECT_EQ(r["cursor"], "1") << "the filter turned on is not applied at once";
    qdriver::clickOn(r["imageFilterText"]);
    xdotool({"type", "--delay", "20", "TA"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["order"] == "delta.png beta.gif"; });
    EXPECT_EQ(r["order"], "delta.png beta.gif");
    EXPECT_NE(r["title"].find("Found 2 (4)"), std::string::npos) << r["title"];
    qdriver::screenshot("quillo_image_browser_filter.png");
    EXPECT_EQ(r["mismatch"], "0");

    // "!" in the icon area writes the visible list as CSV.
    const std::string csv = "/tmp/velmorBrowseImageList.csv";
    unlink(csv.c_str());
    std::istringstream(r["grid"]) >> gx >> gy >> gw >> gh;
    xdotool({"mousemove", "--sync", std::to_string(gx + 150), std::to_string(gy + 40), "click", "1"});
    keys({"shift+1"});
    for (int i = 0; i < 40 && qtest::readText(csv).empty(); ++i) std::this_thread::sleep_for(100ms);
    const std::string lines = qtest::readText(csv);
    EXPECT_EQ(lines.rfind("delta.png,", 0), 0u) << lines;
    EXPECT_NE(lines.find("\nbeta.gif,"), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    unlink(csv.c_str());

    // Delete on the cursor's image asks; OK removes the file and its cell.
    r = ask();
    ASSERT_EQ(r["cursor"], "1");
    keys({"Delete"});
    r = waitFor([](Report &x) { return x["questionOk"] != "0 0 0 0"; });
    qdriver::clickOn(r["questionOk"]);
    r = waitFor([](Report &x) { return x["records"] == "3"; });
    EXPECT_EQ(r["records"], "3");
    EXPECT_NE(access((pics + "/delta.png").c_str(), F_OK), 0);
    EXPECT_EQ(r["order"], "beta.gif");

    // OK removes the file the question named, even when the cursor has
    // moved on (a slide show step) while it was asked.
    ASSERT_EQ(r["cursor"], "1");
    keys({"Delete"});
    r = waitFor([](Report &x) { return x["questionOk"] != "0 0 0 0"; });
    r = ask("cursor 0");
    ASSERT_EQ(r["cursor"], "0");
    qdriver::clickOn(r["questionOk"]);
    r = waitFor([](Report &x) { return x["records"] == "2"; });
    EXPECT_EQ(r["records"], "2");
    EXPECT_NE(access((pics + "/beta.gif").c_str(), F_OK), 0);
    EXPECT_EQ(access((pics + "/sub").c_str(), F_OK), 0);
}

TEST_F(ImageBrowseGui, RenameOverAFileRenamesTheOneAskedAboutAndNoRecentFoldersEmptyTheDropDown) {
    // Browse > Images..., the folder typed, as a user opens it.
    Report r = ask();
    {
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream(r["main"]) >> x >> y >> w >> h;
        xdotool({"mousemove", "--sync", std::to_string(x + 40), std::to_string(y + 40)});
    }
    keys({"F10", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Down", "Return"});
    r = waitFor([](Report &x) { return x["mapped"] == "1"; });
    ASSERT_EQ(r["mapped"], "1");
    {
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream(r["options"]) >> x >> y >> w >> h;
        xdotool({"mousemove", "--sync", std::to_string(x + w - 5), std::to_string(y + h / 2)});
    }
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", pics});
    keys({"Return"});
    r = waitFor([&](Report &x) { return x["folder"] == pics && x["pass"] == "0"; });
    ASSERT_EQ(r["order"], "alpha.png beta.gif delta.png gamma.tif");
    const std::string alpha = qtest::readText(pics + "/alpha.png"), delta = qtest::readText(pics + "/delta.png");

    // alpha.png renamed to beta.gif: the question asks first; the cursor
    // moves on to delta.png (a slide show step) before OK.
    r = ask("cursor 1");
    r = ask("command 46");
    r = ask("renameto beta.gif");
    r = ask("command 24");
    r = waitFor([](Report &x) { return x["questionOk"] != "0 0 0 0"; });
    r = ask("cursor 3");
    ASSERT_EQ(r["cursor"], "3");
    qdriver::clickOn(r["questionOk"]);
    r = waitFor([](Report &x) { return x["records"] == "3"; });
    EXPECT_EQ(r["order"], "beta.gif delta.png gamma.tif");
    EXPECT_NE(access((pics + "/alpha.png").c_str(), F_OK), 0);
    EXPECT_EQ(qtest::readText(pics + "/beta.gif"), alpha);
    EXPECT_EQ(qtest::readText(pics + "/delta.png"), delta);

    // The path drop-down filled for a purpose without recent folders (a
    // fresh home has none): no items, none kept from before.
    r = ask("dropitems");
    ASSERT_EQ(r["dropItems"], "2");
    r = ask("command 66");
    EXPECT_EQ(r["dropItems"], "0");
}

// In a folder the user may not write into, Delete on a folder or an image,
// a new folder and an image dragged onto a folder are refused with "No write
// permission"; nothing goes or moves.
TEST_F(ImageBrowseGui, WhereTheUserMayNotWriteDeleteNewFolderAndDragAreRefused) {
    Report r = openOn(pics);
    ASSERT_EQ(r["records"], "4");
    ASSERT_EQ(r["folders"], "1");
    // The listing closed for writing; a super-user's quillo goes on as an
    // ordinary user (the super-user writes anywhere), its report folder
    // open to it.
    if (geteuid() == 0) {
        if (!getpwnam("nobody")) GTEST_SKIP() << "no user nobody";
        chmod(home.path().c_str(), 0777);
    }
    chmod((pics + "/sub").c_str(), 0555);
    chmod(pics.c_str(), 0555);
    r = ask("asuser");
    ASSERT_NE(r["uid"], "0 0");
    const std::string refused = "No write permission";

    // Delete on the folder cell, then on an image: refused, no question.
    r = ask("cursor 0");
    r = ask("command 14");
    EXPECT_EQ(r["error"], refused);
    r = ask("closeerror");
    r = ask("cursor 1");
    r = ask("command 14");
    EXPECT_EQ(r["error"], refused);
    EXPECT_EQ(r["questionOk"], "0 0 0 0");
    r = ask("closeerror");
    // A new folder.
    r = ask("command 49");
    EXPECT_EQ(r["error"], refused);
    r = ask("closeerror");
    // alpha.png (the second cell) dragged onto the folder cell.
    ASSERT_EQ(r["order"], "alpha.png beta.gif delta.png gamma.tif");
    const qdriver::Box g = qdriver::box(r["grid"]);
    int cw = 0, ch = 0;
    ASSERT_EQ(std::sscanf(r["cell"].c_str(), "%dx%d", &cw, &ch), 2);
    xdotool({"mousemove", "--sync", std::to_string(g.x + cw + cw / 2), std::to_string(g.y + cw / 3), "mousedown", "1"});
    std::this_thread::sleep_for(200ms);
    xdotool({"mousemove", "--sync", std::to_string(g.x + cw / 2 + 5), std::to_string(g.y + cw / 3)});
    std::this_thread::sleep_for(200ms);
    xdotool({"mousemove", "--sync", std::to_string(g.x + cw / 2), std::to_string(g.y + cw / 3), "mouseup", "1"});
    r = waitFor([](Report &x) { return !x["error"].empty(); });
    EXPECT_EQ(r["error"], refused);
    qdriver::screenshot("quillo_image_browser_no_write.png");
    EXPECT_EQ(r["records"], "4");
    EXPECT_EQ(access((pics + "/alpha.png").c_str(), F_OK), 0);
    EXPECT_NE(access((pics + "/sub/alpha.png").c_str(), F_OK), 0);
    EXPECT_EQ(access((pics + "/sub").c_str(), F_OK), 0);
    EXPECT_EQ(access((pics + "/beta.gif").c_str(), F_OK), 0);
    chmod(pics.c_str(), 0755);
    chmod((pics + "/sub").c_str(), 0755);
}

// A folder cell in the partly visible row below the full ones shows its
// folder; image cells there stay empty.
// A file that does not load: message 291 in red on one line from a
// quarter of the cell's height, cut at the cell's edge.
TEST_F(ImageBrowseGui, AFileThatDoesNotLoadSaysSoOnOneLineInItsCell) {
    const std::string bad = home.file("bad");
    ASSERT_TRUE(std::filesystem::create_directories(bad));
    ASSERT_TRUE(std::filesystem::copy_file(pics + "/alpha.png", bad + "/alpha.png"));
    ASSERT_TRUE(qtest::writeFile(bad + "/broken.png", std::string("\x89PNG\r\n\x1a\n") + std::string(200, 'x')));
    Report r = openOn(bad);
    ASSERT_EQ(r["records"], "2");
    pointerOffTheCells(r);
    r = waitFor([](Report &x) { return !x["redtext"].empty() && x["redtext"].rfind("-1", 0) != 0; });
    qdriver::screenshot("quillo_image_browser_unreadable.png");
    int top = -1, bottom = -1, past = -1, cw = 0, ch = 0;
    std::istringstream(r["redtext"]) >> top >> bottom >> past;
    ASSERT_EQ(std::sscanf(r["cell"].c_str(), "%dx%d", &cw, &ch), 2);
    ASSERT_GE(top, 0) << r["redtext"];
    EXPECT_GE(top, ch / 4) << "from a quarter of the cell's height";
    EXPECT_LT(bottom - top, ch / 4) << "one line";
    EXPECT_EQ(past, 0) << "cut at the cell's edge";
    EXPECT_EQ(r["hostFonts"], "1") << "written in the program's font list";
}

// A pass that makes an icon shows its count in the square at the top left;
// the square stays after the pass until cells are drawn over it, here over
// the folder cell, which the pass does not draw.
TEST_F(ImageBrowseGui, TheCountSquareStaysAfterAPass) {
    Report r = openOn(pics);
    ASSERT_EQ(r["folders"], "1");
    r = waitFor([](Report &x) { return x["pass"] == "0" && !x["squaresum"].empty(); });
    // The view drawn whole: the folder cell where the square was.
    r = ask("fullpass");
    r = waitFor([](Report &x) { return x["pass"] == "0" && !x["squaresum"].empty(); });
    const std::string folderCell = r["squaresum"];
    // A new picture, its icon not made yet; the folder listed again.
    ASSERT_TRUE(std::filesystem::copy_file(pics + "/alpha.png", pics + "/zeta.png"));
    pointerOffTheCells(r);
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", pics});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["records"] == "5" && x["pass"] == "0" && x["mismatch"] == "0"; });
    ASSERT_EQ(r["records"], "5");
    EXPECT_NE(r["squaresum"], folderCell) << "the square stays over the folder cell after the pass";
    qdriver::screenshot("quillo_image_browser_count_square.png");
}

TEST_F(ImageBrowseGui, FoldersShowInThePartlyVisibleRow) {
    const std::string many = home.file("many");
    const int folders = 20;
    for (int i = 0; i < folders; ++i)
        ASSERT_TRUE(std::filesystem::create_directories(many + "/d" + std::to_string(10 + i)));
    for (const char *name : {"alpha.png", "beta.gif"})
        ASSERT_TRUE(std::filesystem::copy_file(pics + "/" + name, many + "/" + name));
    Report r = openOn(many);
    ASSERT_EQ(r["folders"], std::to_string(folders));
    ASSERT_EQ(r["records"], "2");

    // An icon area 1.6 rows high.
    int cw = 0, ch = 0;
    ASSERT_EQ(std::sscanf(r["cell"].c_str(), "%dx%d", &cw, &ch), 2);
    ASSERT_GT(cw, 0);
    const int h = ch + ch * 6 / 10;
    for (int i = 0; i < 6 && qdriver::box(r["grid"]).h != h; ++i) {
        ask("areaheight " + std::to_string(h));
        std::this_thread::sleep_for(200ms);
        r = ask();
    }
    ASSERT_EQ(qdriver::box(r["grid"]).h, h) << r["grid"];
    const int columns = std::stoi(r["columns"]);
    ASSERT_LE(2 * columns, folders) << "a row of folders and one more below it";
    ASSERT_GT(folders + 2, 2 * columns) << "the last row holds the images";
    pointerOffTheCells(r);

    // Each cell of the partly visible row: a folder shows its picture, an
    // image or no position the background.
    auto partialRowShown = [&](const Report &x) {
        std::istringstream cells(x.at("partialInk"));
        std::string cell;
        int checked = 0;
        for (; cells >> cell; ++checked) {
            const int position = std::stoi(cell), ink = std::stoi(cell.substr(cell.find(':') + 1));
            if (position < folders) EXPECT_GT(ink, 100) << cell;
            else EXPECT_EQ(ink, 0) << cell;
        }
        EXPECT_EQ(checked, columns);
    };
    r = ask("fullpass");
    qdriver::screenshot("quillo_image_browser_partial_row.png");
    ASSERT_EQ(r["rows"], "1");
    ASSERT_EQ(r["firstRow"], "0");
    partialRowShown(r);

    // The scroll bar one row down: the last row, folders and the two
    // images, below.
    for (int i = 0; i < 3 && r["firstRow"] != "1"; ++i)
        r = qdriver::waitFor(workDir, [](Report &x) { return x["firstRow"] == "1"; }, "scrollto 1");
    ASSERT_EQ(r["firstRow"], "1");
    pointerOffTheCells(r);
    r = ask("fullpass");
    partialRowShown(r);
}

// With the filter on, the filter's text field takes the keys after each
// listing: the typed text and Return filter the listed folder.
class ImageBrowseFilterGui : public ImageBrowseGui {
protected:
    int filterSetting() const override { return 1; }
};

TEST_F(ImageBrowseFilterGui, AListingGivesTheFilterFieldTheKeys) {
    Report r = openOn(pics);
    ASSERT_EQ(r["records"], "4");
    std::this_thread::sleep_for(300ms);
    r = ask();
    EXPECT_EQ(r["focus"], "imageFilterText");
    xdotool({"type", "--delay", "20", "ta"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["order"] == "beta.gif delta.png"; });
    EXPECT_EQ(r["order"], "beta.gif delta.png");
    EXPECT_NE(r["title"].find("Found 2 (4)"), std::string::npos) << r["title"];

    // Into the sub-folder by Return on its cell, and Back: the field has the
    // keys again.
    const qdriver::Box g = qdriver::box(r["grid"]);
    xdotool({"mousemove", "--sync", std::to_string(g.x + 61), std::to_string(g.y + 40), "click", "1"});
    r = waitFor([](Report &x) { return x["cursor"] == "0" && x["focus"] == "imageGrid"; });
    keys({"Return"});
    r = waitFor([&](Report &x) { return x["folder"] == pics + "/sub"; });
    ASSERT_EQ(r["folder"], pics + "/sub");
    qdriver::clickOn(r["back"]);
    r = waitFor([&](Report &x) { return x["folder"] == pics && x["pass"] == "0"; });
    ASSERT_EQ(r["folder"], pics);
    std::this_thread::sleep_for(300ms);
    r = ask();
    EXPECT_EQ(r["focus"], "imageFilterText");
    keys({"End", "BackSpace", "BackSpace"});
    xdotool({"type", "--delay", "20", "al"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["order"] == "alpha.png"; });
    EXPECT_EQ(r["order"], "alpha.png");
    EXPECT_NE(r["title"].find("Found 1 (4)"), std::string::npos) << r["title"];
}

}  // namespace
