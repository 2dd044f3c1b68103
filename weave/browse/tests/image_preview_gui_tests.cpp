// The image browser's preview and file moves in the running quillo: button 3
// on an image opens the full-size preview fitted to its area; "3", "-",
// "f" and the arrows give the pixels the strip renderer predicts (read back
// from the window); Escape closes it; a Delete under the preview shows the
// next image. A click on the left half of a caption opens the rename dialog
// with the name. A drag released on an image cell moves nothing; onto a
// folder cell it moves the file there.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "image_browser/image_browse.h"
#include "image_browser/image_browse_x.h"
#include "image_browser/image_preview.h"
#include "image_browser/image_preview_x.h"
#include "iconio/qiconio.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportCount = 0;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

std::string titleOf(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    char *t = nullptr;
    if (w) XtVaGetValues(w, XmNtitle, &t, nullptr);
    return t ? t : "";
}

// The preview's visible top left (at most 400 x 300) read back and compared
// with the strip renderer's pixels for the browser's state.
void previewPixels(std::ostringstream &out) {
    Widget area = imagePreviewArea();
    const BrowseImageData *d = getBrowseImageData();
    if (!area || !XtIsRealized(area) || !isWidgetViewable(area) || !d) return;
    Display *dpy = XtDisplay(area);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, XtWindow(area), DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    const int x0 = std::max(0, -rx), y0 = std::max(0, -ry);
    const int w = std::min(400, DisplayWidth(dpy, DefaultScreen(dpy)) - std::max(0, rx));
    const int h = std::min(300, DisplayHeight(dpy, DefaultScreen(dpy)) - std::max(0, ry));
    if (w <= 0 || h <= 0) return;
    XImage *img = XGetImage(dpy, XtWindow(area), x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return;
    const ImageBrowseState &b = imageBrowse;
    PreviewImage im;
    im.pixels = d->pixels;
    im.width = d->width;
    im.height = d->height;
    im.type = d->type;
    im.bytesPerRow = d->bytesPerRow;
    im.palette = d->palette;
    PreviewView v;
    v.zoom = b.zoom;
    v.fit = b.fit;
    v.fitScale = b.fitScale;
    v.panX = b.panX;
    v.panY = b.panY;
    v.repeat = b.display & kImageRepeat;
    std::vector<unsigned char> want(size_t(w) * size_t(h) * 4);
    renderPreviewStrip(im, v, x0, y0, w, h, 4, want.data(), w * 4);
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p;
            std::memcpy(&p, &want[(size_t(y) * size_t(w) + size_t(x)) * 4], 4);
            if ((XGetPixel(img, x, y) & 0xffffff) != p) ++bad;
        }
    out << "pmismatch " << bad << "\n";
    out << std::hex << "p00 " << (XGetPixel(img, 0, 0) & 0xffffff) << "\n";
    out << "p300 " << (XGetPixel(img, std::min(w - 1, 300), 0) & 0xffffff) << std::dec << "\n";
    XDestroyImage(img);
}

void writeReport() {
    std::ostringstream out;
    const ImageBrowseState &b = imageBrowse;
    Widget area = imageBrowseArea();
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "grid " << geometryOf(area) << "\n";
    out << "options " << geometryOf(named("*imageBrowseOptions")) << "\n";
    out << "mapped " << (area && XtIsRealized(area) && isWidgetViewable(area)) << "\n";
    out << "folder " << b.listedFolder << "\n";
    out << "records " << b.records.size() << "\n";
    out << "folders " << b.folders.size() << "\n";
    out << "columns " << b.columns << "\n";
    out << "cell " << b.cellWidth << " " << b.cellHeight << "\n";
    out << "cursor " << b.cursor << "\n";
    out << "pass " << b.iconPassRunning << "\n";
    out << "dragging " << b.dragging << "\n";
    // The tooltip's text while it is up.
    const bool tipUp = tipShell && tipLabel && XtIsRealized(tipShell) && isWidgetViewable(tipShell);
    out << "tip " << (tipUp ? qdriver::textLineOf(tipLabel, XmNlabelString) : "") << "\n";
    out << "order";
    for (int k = 0; k < b.visibleCount; ++k) out << " " << b.records[size_t(b.positionMap[size_t(k)])].name;
    out << "\n";
    out << "preview " << b.previewShown << "\n";
    out << "zoom " << b.zoom << " " << b.fit << " " << b.panX << " " << b.panY << "\n";
    out << "parea " << geometryOf(imagePreviewArea()) << "\n";
    {
        Widget pa = imagePreviewArea();
        out << "pviewable " << (pa && XtIsRealized(pa) && isWidgetViewable(pa) ? 1 : 0) << "\n";
    }
    out << "ptitle " << (b.previewShown ? titleOf(imagePreviewArea()) : std::string()) << "\n";
    Widget rename = named("*imageRenameField");
    out << "rename " << (rename && XtIsManaged(XtParent(rename)) ? 1 : 0) << "\n";
    if (rename) {
        char *t = XmTextFieldGetString(rename);
        out << "renameText " << (t ? t : "") << "\n";
        XtFree(t);
    }
    out << "renameField " << geometryOf(rename) << "\n";
    {
        Widget q = slot(kSlotQuestionDialog);
        Widget ok = q ? XmMessageBoxGetChild(q, XmDIALOG_OK_BUTTON) : nullptr;
        out << "questionOk " << geometryOf(ok) << "\n";
    }
    if (b.previewShown) previewPixels(out);
    qdriver::writeReport(workDir, out.str());
}

// Button 2 pressed on display position p of the icon area, as the server
// would deliver it (the preview's window may lie over the area).
void pressButton2On(int p) {
    const ImageBrowseState &b = imageBrowse;
    Widget area = imageBrowseArea();
    if (!area || !XtIsRealized(area) || b.columns < 1) return;
    XEvent ev{};
    ev.xbutton.type = ButtonPress;
    ev.xbutton.display = XtDisplay(area);
    ev.xbutton.window = XtWindow(area);
    ev.xbutton.button = Button2;
    ev.xbutton.x = (p % b.columns) * b.cellWidth + b.cellWidth / 2;
    ev.xbutton.y = (p / b.columns - b.firstRow) * b.cellHeight + b.cellWidth / 2;
    ev.xbutton.same_screen = True;
    XtDispatchEvent(&ev);
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        if (command.rfind("paint ", 0) == 0) setImageBrowsePaintProgram(command.substr(6).c_str());
        if (command.rfind("button2 ", 0) == 0) pressButton2On(std::stoi(command.substr(8)));
        writeReport();
    });
}

using qdriver::keys;
using qdriver::Report;
using qdriver::xdotool;

Report ask() { return qdriver::ask(workDir, "report"); }
template <typename Pred>
Report waitFor(Pred p) {
    return qdriver::waitFor(workDir, p);
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
Box boxOf(const std::string &g) {
    Box b;
    std::istringstream(g) >> b.x >> b.y >> b.w >> b.h;
    return b;
}

class ImagePreviewGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qtest::haveTool("convert") || access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "no ImageMagick";
        server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->display().c_str(), 1);
        workDir = home.path();
        pics = home.file("pics");
        ASSERT_EQ(qtest::run({"mkdir", "-p", pics + "/box"}), 0);
        // Flat blocks: a 60 x 40 picture of two colours, a second image and
        // a third for the moves.
        make("alpha.png", {"-size", "60x40", "xc:#ff2010", "-fill", "#1030e0", "-draw", "rectangle 0,0 29,19"});
        make("beta.png", {"-size", "50x50", "xc:#20c040", "-fill", "#e0e000", "-draw", "rectangle 25,0 49,24"});
        make("gamma.png", {"-size", "30x30", "xc:#804020"});
        make("zeta.png", {"-size", "30x30", "xc:#208040"});
        // Name and size lines, no repeat.
        qtest::writeFile(home.file(".velmor"), "#DEBUG_BROWSE=1\n#BROWSE_IMAGE_DISPLAY=224\n#END\n");
        Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
        ASSERT_FALSE(r["number"].empty());
    }
    void make(const std::string &name, std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/convert");
        args.push_back(pics + "/" + name);
        ASSERT_EQ(qtest::run(args), 0) << name;
    }
    void TearDown() override {
        if (pid > 0) qdriver::stopQuillo(pid);
    }
    // The centre of display position p of the icon view, on the screen.
    std::pair<int, int> cellCentre(Report &r, int p, int dy = 0) {
        const Box g = boxOf(r["grid"]);
        int cw = 0, ch = 0;
        std::istringstream(r["cell"]) >> cw >> ch;
        const int columns = std::stoi(r["columns"]);
        return {g.x + (p % columns) * cw + cw / 2, g.y + (p / columns) * ch + (dy ? dy : cw / 2)};
    }
    // Button 3 on display position p opens the preview (pressed again when a
    // busy server lost the click).
    void openPreviewOn(Report &r, int p) {
        auto [x, y] = cellCentre(r, p);
        for (int attempt = 0; attempt < 3; ++attempt) {
            xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "3"});
            for (int i = 0; i < 30; ++i) {
                if (ask()["preview"] == "1") return;
                std::this_thread::sleep_for(100ms);
            }
        }
    }
    std::unique_ptr<qtest::XvfbServer> server;
    qtest::TempDir home;
    std::string pics;
    pid_t pid = -1;
};

TEST_F(ImagePreviewGui, PreviewZoomsFitsPansAndClosesThenCaptionRenamesAndDragsMove) {
    // Browse > Images..., the folder typed into the path drop-down.
    Report r = ask();
    {
        const Box m = boxOf(r["main"]);
        xdotool({"mousemove", "--sync", std::to_string(m.x + 40), std::to_string(m.y + 40)});
    }
    keys({"F10", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Down", "Return"});
    r = waitFor([](Report &x) { return x["mapped"] == "1"; });
    ASSERT_EQ(r["mapped"], "1");
    {
        const Box o = boxOf(r["options"]);
        xdotool({"mousemove", "--sync", std::to_string(o.x + o.w - 5), std::to_string(o.y + o.h / 2)});
    }
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", pics});
    keys({"Return"});
    auto listed = [&](Report &x) { return x["folder"] == pics && x["pass"] == "0"; };
    r = waitFor(listed);
    ASSERT_EQ(r["folder"], pics);
    ASSERT_EQ(r["order"], "alpha.png beta.png gamma.png zeta.png");
    ASSERT_EQ(r["folders"], "1");

    // Button 3 on alpha.png (position 1, after the folder cell): the
    // preview, at the whole-number fit of its area.
    openPreviewOn(r, 1);
    r = waitFor([](Report &x) { return x["preview"] == "1" && !x["pmismatch"].empty(); });
    ASSERT_EQ(r["preview"], "1");
    EXPECT_EQ(r["ptitle"].rfind("alpha.png 60x40 PNG ", 0), 0u) << r["ptitle"];
    EXPECT_EQ(r["pmismatch"], "0");
    // The pointer over the preview keeps the keys there.
    xdotool({"mousemove", "--sync", "200", "200"});
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_image_preview_open.png");

    // "3": zoom 3 from the top left.
    keys({"3"});
    r = waitFor([](Report &x) { return x["zoom"] == "3 0 0 0" && x["pmismatch"] == "0"; });
    EXPECT_EQ(r["zoom"], "3 0 0 0");
    EXPECT_EQ(r["pmismatch"], "0");
    EXPECT_NE(r["ptitle"].find(" 300%"), std::string::npos) << r["ptitle"];
    EXPECT_EQ(r["p00"], "1030e0");   // the blue block at the top left
    EXPECT_EQ(r["p300"], "808080");  // beyond the 180 pixels of the image: mid-grey
    qdriver::screenshot("quillo_image_preview_zoom3.png");
    // The pointer at window (100, 50): image (33, 16), shown as (34,23).
    {
        const Box a = boxOf(r["parea"]);
        xdotool({"mousemove", "--sync", std::to_string(a.x + 100), std::to_string(a.y + 50)});
        r = waitFor([](Report &x) { return x["ptitle"].find("(34,23)") != std::string::npos; });
        EXPECT_NE(r["ptitle"].find(" 300% (34,23)"), std::string::npos) << r["ptitle"];
        // On the bottom row (y 39, window 117 .. 119) the title shows none.
        xdotool({"mousemove", "--sync", std::to_string(a.x + 100), std::to_string(a.y + 118)});
        r = waitFor([](Report &x) { return x["ptitle"].find(" (") == std::string::npos; });
        EXPECT_EQ(r["ptitle"].find(" ("), std::string::npos) << r["ptitle"];
        xdotool({"mousemove", "--sync", "200", "200"});
    }
    // "-": zoom 2.
    keys({"minus"});
    r = waitFor([](Report &x) { return x["zoom"] == "2 0 0 0" && x["pmismatch"] == "0"; });
    EXPECT_EQ(r["zoom"], "2 0 0 0");
    // Right: 50 image pixels along; the image's last 10 columns, then grey.
    keys({"Right"});
    r = waitFor([](Report &x) { return x["zoom"] == "2 0 50 0" && x["pmismatch"] == "0"; });
    EXPECT_EQ(r["zoom"], "2 0 50 0");
    EXPECT_EQ(r["p00"], "ff2010");
    qdriver::screenshot("quillo_image_preview_panned.png");
    // Next: beta.png in the preview, shown from its top left; panned, then
    // Prior: alpha.png from its top left again.
    keys({"Next"});
    r = waitFor([](Report &x) { return x["ptitle"].rfind("beta.png ", 0) == 0 && x["pmismatch"] == "0"; });
    EXPECT_EQ(r["ptitle"].rfind("beta.png ", 0), 0u) << r["ptitle"];
    EXPECT_EQ(r["zoom"], "2 0 0 0");
    keys({"Right"});
    r = waitFor([](Report &x) { return x["zoom"] == "2 0 50 0" && x["pmismatch"] == "0"; });
    EXPECT_EQ(r["zoom"], "2 0 50 0");
    keys({"Prior"});
    r = waitFor([](Report &x) { return x["ptitle"].rfind("alpha.png ", 0) == 0 && x["pmismatch"] == "0"; });
    EXPECT_EQ(r["zoom"], "2 0 0 0");
    keys({"Right"});
    r = waitFor([](Report &x) { return x["zoom"] == "2 0 50 0" && x["pmismatch"] == "0"; });
    // Left twice: never below 0.
    keys({"Left", "Left"});
    r = waitFor([](Report &x) { return x["zoom"] == "2 0 0 0" && x["pmismatch"] == "0"; });
    EXPECT_EQ(r["zoom"], "2 0 0 0");
    {
        // Button 1 held and moved 100 left and 50 up: the pan follows by
        // (50, 25) image pixels at zoom 2.
        const Box pa = boxOf(r["parea"]);
        auto at = [&](int x, int y) { return std::vector<std::string>{std::to_string(pa.x + x), std::to_string(pa.y + y)}; };
        auto a0 = at(300, 300), a1 = at(250, 275), a2 = at(200, 250);
        xdotool({"mousemove", "--sync", a0[0], a0[1], "mousedown", "1"});
        xdotool({"mousemove", "--sync", a1[0], a1[1]});
        xdotool({"mousemove", "--sync", a2[0], a2[1], "mouseup", "1"});
        r = waitFor([](Report &x) { return x["zoom"] == "2 0 50 25" && x["pmismatch"] == "0"; });
        EXPECT_EQ(r["zoom"], "2 0 50 25");
        // Shift with the wheel down: one step right.
        xdotool({"keydown", "shift", "click", "5", "keyup", "shift"});
        r = waitFor([](Report &x) { return x["zoom"] == "2 0 100 25"; });
        EXPECT_EQ(r["zoom"], "2 0 100 25");
        // Control with the wheel up: zoom 3 keeping image (200, 150) under
        // the pointer at (200, 250).
        xdotool({"keydown", "ctrl", "click", "4", "keyup", "ctrl"});
        r = waitFor([](Report &x) { return x["zoom"] == "3 0 134 67" && x["pmismatch"] == "0"; });
        EXPECT_EQ(r["zoom"], "3 0 134 67");
        keys({"2"});
        r = waitFor([](Report &x) { return x["zoom"] == "2 0 0 0"; });
        xdotool({"mousemove", "--sync", "200", "200"});
    }
    // "f": fit mode, the whole image in the area.
    keys({"f"});
    r = waitFor([](Report &x) { return x["zoom"].find(" 1 0 0") != std::string::npos && x["pmismatch"] == "0"; });
    EXPECT_EQ(r["pmismatch"], "0");
    qdriver::screenshot("quillo_image_preview_fit.png");
    // Button 2 on an image opens it in the paint program, but not while the
    // preview is shown (the stand-in program notes the path it was given).
    const std::string mark = home.file("painted");
    const std::string paint = home.file("paint.sh");
    qtest::writeFile(paint, "#!/bin/sh\necho \"$1\" >> '" + mark + "'\n");
    ASSERT_EQ(chmod(paint.c_str(), 0700), 0);
    qdriver::ask(workDir, "paint " + paint);
    r = qdriver::ask(workDir, "button2 1");  // on the cursor's own cell
    EXPECT_EQ(r["preview"], "1");
    EXPECT_EQ(qtest::readText(mark), "");
    // Escape closes it.
    keys({"Escape"});
    r = waitFor([](Report &x) { return x["preview"] == "0" && x["pviewable"] == "0"; });
    EXPECT_EQ(r["preview"], "0");
    EXPECT_EQ(getBrowseImageData(), nullptr);
    // Escape with no preview shown leaves the browser as it is.
    keys({"Escape"});
    std::this_thread::sleep_for(300ms);
    r = ask();
    EXPECT_EQ(r["mapped"], "1");
    qdriver::ask(workDir, "button2 1");
    EXPECT_EQ(qtest::readText(mark), pics + "/alpha.png\n");

    // Space opens it again on the cursor's image; Delete under it asks, and
    // OK shows the next image in the preview.
    r = ask();
    const int before = std::stoi(r["cursor"]);
    EXPECT_EQ(before, 1);
    {
        // Button 3 on beta.png.
        openPreviewOn(r, 2);
        r = waitFor([](Report &x) { return x["preview"] == "1"; });
        EXPECT_NE(r["ptitle"].find("beta.png 50x50"), std::string::npos) << r["ptitle"];
        xdotool({"mousemove", "--sync", "200", "200"});
        keys({"Delete"});
        r = waitFor([](Report &x) { return x["questionOk"] != "0 0 0 0"; });
        qdriver::clickOn(r["questionOk"]);
        r = waitFor([](Report &x) { return x["records"] == "3" && x["preview"] == "1"; });
        EXPECT_EQ(r["records"], "3");
        EXPECT_NE(access((pics + "/beta.png").c_str(), F_OK), 0);
        EXPECT_NE(r["ptitle"].find("gamma.png 30x30"), std::string::npos) << r["ptitle"];
        EXPECT_EQ(r["pmismatch"], "0");
        qdriver::screenshot("quillo_image_preview_after_delete.png");
        xdotool({"mousemove", "--sync", "200", "200"});
        keys({"Escape"});
        r = waitFor([](Report &x) { return x["preview"] == "0" && x["pviewable"] == "0"; });
    }

    // A click on the left half of alpha.png's caption: the rename dialog
    // with its name.
    r = ask();
    {
        int cw = 0, ch = 0;
        std::istringstream(r["cell"]) >> cw >> ch;
        const Box g = boxOf(r["grid"]);
        const int columns = std::stoi(r["columns"]);
        const int x = g.x + (1 % columns) * cw + cw / 4, y = g.y + (1 / columns) * ch + cw + 4;
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    }
    r = waitFor([](Report &x) { return x["rename"] == "1"; });
    EXPECT_EQ(r["rename"], "1");
    EXPECT_EQ(r["renameText"], "alpha.png");
    qdriver::screenshot("quillo_image_rename_caption.png");
    {
        const Box f = boxOf(r["renameField"]);
        xdotool({"mousemove", "--sync", std::to_string(f.x + f.w / 2), std::to_string(f.y + f.h / 2)});
    }
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "renamed.png"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["rename"] == "0" && x["order"].find("renamed.png") != std::string::npos; });
    EXPECT_EQ(r["order"], "gamma.png renamed.png zeta.png");
    EXPECT_EQ(access((pics + "/renamed.png").c_str(), F_OK), 0);

    // A drag from gamma.png released on zeta.png's cell: nothing moves.
    r = waitFor(listed);
    auto drag = [&](int from, int to) {
        auto [fx, fy] = cellCentre(r, from);
        auto [tx, ty] = cellCentre(r, to);
        xdotool({"mousemove", "--sync", std::to_string(fx), std::to_string(fy), "mousedown", "1"});
        for (int k = 1; k <= 5; ++k) {
            xdotool({"mousemove", "--sync", std::to_string(fx + (tx - fx) * k / 5), std::to_string(fy + (ty - fy) * k / 5)});
            std::this_thread::sleep_for(50ms);
        }
        if (to == 0) {
            // Resting over the folder cell: the tooltip names the dragged
            // image.
            r = waitFor([](Report &x) { return !x["tip"].empty(); });
            EXPECT_NE(r["tip"].find("gamma.png"), std::string::npos) << r["tip"];
            qdriver::screenshot("quillo_image_drag_over_folder.png");
        }
        xdotool({"mouseup", "1"});
    };
    drag(1, 3);
    r = waitFor([](Report &x) { return x["dragging"] == "0"; });
    EXPECT_EQ(r["records"], "3");
    EXPECT_EQ(access((pics + "/gamma.png").c_str(), F_OK), 0);
    // Released past the last cell: nothing either. (Two presses on one
    // cell within 2 seconds would open it.)
    std::this_thread::sleep_for(2100ms);
    drag(1, 6);
    r = waitFor([](Report &x) { return x["dragging"] == "0"; });
    EXPECT_EQ(r["records"], "3");
    EXPECT_EQ(access((pics + "/gamma.png").c_str(), F_OK), 0);
    // Onto the folder cell "box": gamma.png moves there with its own mode.
    chmod((pics + "/gamma.png").c_str(), 0640);
    std::this_thread::sleep_for(2100ms);
    drag(1, 0);
    r = waitFor([](Report &x) { return x["records"] == "2"; });
    EXPECT_EQ(r["records"], "2");
    EXPECT_EQ(r["order"], "renamed.png zeta.png");
    EXPECT_NE(access((pics + "/gamma.png").c_str(), F_OK), 0);
    struct stat st;
    ASSERT_EQ(stat((pics + "/box/gamma.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(r["dragging"], "0");
}

}  // namespace
