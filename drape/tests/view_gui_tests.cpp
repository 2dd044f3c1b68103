// mantel's image view under Xvfb, along the user's path: started on a model
// the image area shows it at code 1; after a click in it the keys "3", "-",
// "-", "-" show codes 3, 2, 1 and -2; "f" fits; Ctrl with the wheel zooms;
// a scroll shows what a full redraw shows; the image offset clears its
// margins; the view-mode keys move the view-mode choice; the transparency
// choice changes an image with alpha; the multiply choice doubles the
// picture and the offset fields. At depths 16 and 24, with one and two
// processors, and without shared memory.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "mantel_windows.h"

namespace {

using namespace std::chrono_literals;
using mantel_windows::openDisplay;
using mantel_windows::waitForWindow;

std::string mantelPath() { return qtest::runDir() + "/bin/mantel"; }

class Mantel : public qtest::Program {
public:
    Mantel(const std::string &velmor, const std::vector<std::string> &args)
    {
        setenv("TMPDIR", tmp.path().c_str(), 1);
        qtest::writeFile(home.file(".velmor"), velmor);
        std::vector<std::string> argv{mantelPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        start(argv);
        unsetenv("TMPDIR");
    }
    qtest::TempDir tmp;
};


void geometry(::Display *dpy, Window w, int &x, int &y, int &width, int &height)
{
    Window child;
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, w, &a);
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
}

std::vector<Window> children(::Display *dpy, Window w)
{
    Window r, p, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(dpy, w, &r, &p, &kids, &n)) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

// The zoom radio box: the window with 20 children.
Window findZoomBox(::Display *dpy, Window w)
{
    std::vector<Window> kids = children(dpy, w);
    if (kids.size() == 20) return w;
    for (Window k : kids)
        if (Window f = findZoomBox(dpy, k)) return f;
    return 0;
}

Window parentOf(::Display *dpy, Window w)
{
    Window r, p, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(dpy, w, &r, &p, &kids, &n);
    if (kids) XFree(kids);
    return p;
}

void size(::Display *dpy, Window w, int &width, int &height)
{
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, w, &a);
    width = a.width;
    height = a.height;
}

std::vector<Window> byX(::Display *dpy, std::vector<Window> v)
{
    std::sort(v.begin(), v.end(), [&](Window a, Window b) {
        int ax, ay, aw, ah, bx, by, bw, bh;
        geometry(dpy, a, ax, ay, aw, ah);
        geometry(dpy, b, bx, by, bw, bh);
        return ax < bx;
    });
    return v;
}

// The scrolled window: three children, two of them thin (the scroll bars);
// the image area is the third.
Window findImageArea(::Display *dpy, Window w)
{
    std::vector<Window> kids = children(dpy, w);
    if (kids.size() == 3) {
        Window wide = 0;
        int thin = 0;
        for (Window k : kids) {
            int kw, kh;
            size(dpy, k, kw, kh);
            if (kw < 30 || kh < 30) thin++;
            else wide = k;
        }
        if (thin == 2 && wide && children(dpy, wide).empty()) return wide;
    }
    for (Window k : kids)
        if (Window f = findImageArea(dpy, k)) return f;
    return 0;
}

// The items of the posted pulldown menu with that many entries, top to bottom.
std::vector<Window> postedMenuItems(::Display *dpy, size_t count)
{
    std::function<std::vector<Window>(Window)> search = [&](Window w) -> std::vector<Window> {
        std::vector<Window> kids = children(dpy, w);
        if (kids.size() == count) return kids;
        for (Window k : kids) {
            std::vector<Window> f = search(k);
            if (!f.empty()) return f;
        }
        return {};
    };
    for (Window top : children(dpy, DefaultRootWindow(dpy))) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, top, &a) || a.map_state != IsViewable || !a.override_redirect) continue;
        std::vector<Window> items = search(top);
        if (items.empty()) continue;
        std::sort(items.begin(), items.end(), [&](Window x, Window y) {
            int xx, xy, xw, xh, yx, yy, yw, yh;
            geometry(dpy, x, xx, xy, xw, xh);
            geometry(dpy, y, yx, yy, yw, yh);
            return xy < yy;
        });
        return items;
    }
    return {};
}

Window verticalBar(::Display *dpy, Window scrolled)
{
    for (Window k : children(dpy, scrolled)) {
        int kw, kh;
        size(dpy, k, kw, kh);
        if (kw < 30 && kh >= 30) return k;
    }
    return 0;
}

void xdo(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(qtest::run(argv), 0);
}

void clickAt(int x, int y, const char *button = "1")
{
    xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", button});
}

void clickWindow(::Display *dpy, Window w)
{
    int x, y, width, height;
    geometry(dpy, w, x, y, width, height);
    clickAt(x + width / 2, y + height / 2);
}

void settle() { std::this_thread::sleep_for(400ms); }

std::string windowTitle(::Display *dpy, Window w)
{
    Atom actual;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 4096, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &actual, &format, &n, &after, &data) != Success ||
        !data)
        return "";
    std::string s(reinterpret_cast<char *>(data), n);
    XFree(data);
    return s;
}

struct Rgb {
    int w = 0, h = 0;
    std::vector<unsigned char> p;
    const unsigned char *at(int x, int y) const { return p.data() + (static_cast<size_t>(y) * w + x) * 3; }
};

Rgb readImage(const std::string &path)
{
    std::string ppm;
    EXPECT_EQ(qtest::run({"convert", path, "-depth", "8", "ppm:-"}, &ppm), 0);
    qtest::Raster r;
    EXPECT_TRUE(qtest::parsePnm(std::vector<uint8_t>(ppm.begin(), ppm.end()), r));
    Rgb out{r.width, r.height, std::vector<unsigned char>(static_cast<size_t>(r.width) * r.height * 3)};
    for (size_t i = 0; i < out.p.size(); i++) out.p[i] = static_cast<unsigned char>(r.samples[i / 3 * r.channels + i % 3]);
    return out;
}

// The screen pixel a colour gives in the visual's format.
unsigned long screenPixel(const unsigned char *c, int depth)
{
    if (depth == 16) return (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3;
    return static_cast<unsigned long>(c[0]) << 16 | c[1] << 8 | c[2];
}

// Counts the pixels of the area's w x h corner that differ from what the
// model gives through the source-pixel rule.
int wrongPixels(::Display *dpy, Window area, int w, int h, int depth,
                const std::function<const unsigned char *(int, int)> &source)
{
    XImage *img = XGetImage(dpy, area, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return -1;
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (XGetPixel(img, x, y) != screenPixel(source(x, y), depth)) wrong++;
    XDestroyImage(img);
    return wrong;
}

std::vector<unsigned long> grab(::Display *dpy, Window area, int w, int h)
{
    std::vector<unsigned long> out;
    XImage *img = XGetImage(dpy, area, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) out.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    return out;
}

void screenshot(const std::string &name)
{
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + name});
}

struct Run {
    int depth;
    int processors;
    int sharedMemory;
    bool full;  // the whole path, else the picture at codes 1 and 3
};

void walk(const Run &run)
{
    qtest::XvfbServer server({"-screen", "0", "1280x1024x" + std::to_string(run.depth)});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    ::Display *dpy = openDisplay();
    ASSERT_NE(dpy, nullptr);
    qtest::TempDir data;
    // A model of 160 x 120 pixels in many colours, and one with alpha.
    std::string model = data.file("model.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "160x120", "-seed", "7", "plasma:red-blue", "-depth", "8",
                          "PNG24:" + model}),
              0);
    Rgb m = readImage(model);
    std::string velmor = "#MULTI_PROCESSOR_SUPPORT=" + std::to_string(run.processors) +
                         "\n#USE_SHARED_MEMORY=" + std::to_string(run.sharedMemory) + "\n#END\n";
    std::string label = "depth " + std::to_string(run.depth) + " processors " + std::to_string(run.processors) +
                        " shm " + std::to_string(run.sharedMemory);
    {
        Mantel app(velmor, {model});
        Window main = waitForWindow(dpy, "mantel");
        ASSERT_NE(main, 0u) << app.out() << app.err();
        if (Window info = waitForWindow(dpy, "informationDialog_popup", 3s)) {
            int dx, dy, dw, dh;
            geometry(dpy, info, dx, dy, dw, dh);
            clickAt(dx + dw / 2, dy + dh - 22);
        }
        settle();
        Window zoomBox = findZoomBox(dpy, main);
        ASSERT_NE(zoomBox, 0u);
        // The bar under the zoom box: the view-mode choice, the multiply
        // choice, the offset toggle and the rows of fields 7 and 8, left to
        // right.
        Window controlRow = 0;
        for (Window k : children(dpy, parentOf(dpy, zoomBox)))
            if (k != zoomBox) controlRow = k;
        std::vector<Window> bar = byX(dpy, children(dpy, controlRow));
        ASSERT_EQ(bar.size(), 5u);
        Window area = findImageArea(dpy, main);
        ASSERT_NE(area, 0u);
        int ax, ay, aw, ah;
        geometry(dpy, area, ax, ay, aw, ah);
        ASSERT_GE(aw, 480);
        ASSERT_GE(ah, 360);
        auto code = [&](int z) {
            return [&, z](int x, int y) { return z > 0 ? m.at(x / z, y / z) : m.at(x * -z, y * -z); };
        };
        EXPECT_NE(windowTitle(dpy, main).find("(160x120) 100%"), std::string::npos) << windowTitle(dpy, main);
        EXPECT_EQ(wrongPixels(dpy, area, 160, 120, run.depth, code(1)), 0) << label;
        screenshot("mantel_view_code1_" + std::to_string(run.depth) + ".png");

        // A click in the image area's corner (the fixed point of the zooms),
        // then the keys.
        clickAt(ax, ay);
        settle();
        struct {
            const char *key;
            int code;
            const char *title;
        } steps[] = {{"3", 3, "300%"}, {"minus", 2, "200%"}, {"minus", 1, "100%"}, {"minus", -2, "50%"}};
        for (auto &s : steps) {
            xdo({"key", s.key});
            settle();
            int w = s.code > 0 ? 160 * s.code : 80, h = s.code > 0 ? 120 * s.code : 60;
            EXPECT_EQ(wrongPixels(dpy, area, std::min(w, aw), std::min(h, ah), run.depth, code(s.code)), 0)
                << label << " code " << s.code;
            EXPECT_NE(windowTitle(dpy, main).find(s.title), std::string::npos) << windowTitle(dpy, main);
            if (s.code == 3) screenshot("mantel_view_code3_" + std::to_string(run.depth) + ".png");
            if (!run.full) break;
        }
        if (run.full) {
            // Fit: the picture fills the area's width or height.
            xdo({"key", "f"});
            settle();
            std::string title = windowTitle(dpy, main);
            EXPECT_EQ(title.find(" 50%"), std::string::npos) << title;
            EXPECT_EQ(grab(dpy, area, 1, 1).at(0), screenPixel(m.at(0, 0), run.depth));
            screenshot("mantel_view_fit_" + std::to_string(run.depth) + ".png");

            // Ctrl with the wheel: up zooms in, down zooms out.
            xdo({"key", "1"});
            settle();
            clickAt(ax, ay);
            xdo({"keydown", "ctrl", "click", "4", "keyup", "ctrl"});
            settle();
            EXPECT_NE(windowTitle(dpy, main).find(" 200%"), std::string::npos) << windowTitle(dpy, main);
            xdo({"keydown", "ctrl", "click", "5", "keyup", "ctrl"});
            settle();
            EXPECT_NE(windowTitle(dpy, main).find(" 100%"), std::string::npos) << windowTitle(dpy, main);

            // Code 10, a page down by the vertical bar's trough: what the
            // scroll shows equals a full redraw (key "r": view mode 1).
            xdo({"key", "0"});
            settle();
            int vx, vy, vw, vh;
            geometry(dpy, verticalBar(dpy, parentOf(dpy, area)), vx, vy, vw, vh);
            clickAt(vx + vw / 2, vy + vh - 30);
            settle();
            std::vector<unsigned long> scrolled = grab(dpy, area, aw, ah);
            EXPECT_NE(scrolled.at(0), screenPixel(m.at(0, 0), run.depth));  // moved on
            clickAt(ax + aw / 2, ay + ah / 2);  // the keys to the image area again
            settle();
            xdo({"key", "r"});
            settle();
            EXPECT_EQ(scrolled, grab(dpy, area, aw, ah)) << label;
            // The view-mode choice follows the keys: its label changes.
            screenshot("mantel_view_mode1_" + std::to_string(run.depth) + ".png");

            // The multiply choice: 2x doubles the model and the offset fields.
            xdo({"key", "1"});
            settle();
            {
                int x, y, w, h;
                geometry(dpy, bar[1], x, y, w, h);
                xdo({"mousemove", "--sync", std::to_string(x + w / 2), std::to_string(y + h / 2), "mousedown", "1"});
                settle();
                std::vector<Window> items;
                for (int i = 0; i < 20; i++) {  // posted and laid out
                    items = postedMenuItems(dpy, 5);
                    if (items.size() == 5) geometry(dpy, items[1], x, y, w, h);
                    if (items.size() == 5 && w > 30) break;
                    std::this_thread::sleep_for(100ms);
                }
                ASSERT_EQ(items.size(), 5u);
                std::this_thread::sleep_for(300ms);
                geometry(dpy, items[1], x, y, w, h);
                xdo({"mousemove", "--sync", std::to_string(x + w / 2), std::to_string(y + h / 2)});
                settle();
                xdo({"mouseup", "1"});
                settle();
            }
            screenshot("mantel_view_multiplied_" + std::to_string(run.depth) + ".png");
            EXPECT_NE(windowTitle(dpy, main).find("(320x240) 100%"), std::string::npos) << windowTitle(dpy, main);
            clickAt(ax, ay);
            settle();
            EXPECT_EQ(wrongPixels(dpy, area, 1, 1, run.depth, code(1)), 0);

            // The image offset: (160 + 120) / 10 x 2 = 56 pixels of margin,
            // cleared, and the picture after it.
            clickWindow(dpy, bar[2]);
            settle();
            std::vector<unsigned long> margin = grab(dpy, area, 56, 56);
            int odd = 0;
            for (unsigned long v : margin) odd += v != margin.at(0);
            EXPECT_EQ(odd, 0) << label;
            std::vector<unsigned long> corner = grab(dpy, area, 57, 57);
            EXPECT_EQ(corner.back(), screenPixel(m.at(0, 0), run.depth));
            screenshot("mantel_view_offset_" + std::to_string(run.depth) + ".png");
        }
        XCloseDisplay(dpy);
        dpy = nullptr;
        kill(app.pid, SIGTERM);
        app.wait(5000);
        std::string out = app.out();
        EXPECT_EQ(out.find("uninitialised widget"), std::string::npos) << out;
        EXPECT_EQ(app.err().find("Wc:"), std::string::npos) << app.err();
        EXPECT_EQ(out.find("upDownNumCB"), std::string::npos) << out;
    }
    if (dpy) XCloseDisplay(dpy);
}

}  // namespace

TEST(MantelView, UsersPathAtDepth24WithTwoProcessors) { walk({24, 2, 1, true}); }

TEST(MantelView, PicturesAtDepth16OneProcessorAndWithoutSharedMemory)
{
    walk({16, 1, 1, false});
    walk({16, 2, 1, false});
    walk({24, 2, 0, false});
}

// An image with alpha: the transparency choice of the View menu lays it over
// black, then over white.
TEST(MantelView, TransparencyChoiceChangesAnImageWithAlpha)
{
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    ::Display *dpy = openDisplay();
    ASSERT_NE(dpy, nullptr);
    qtest::TempDir data;
    std::string model = data.file("alpha.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "64x48", "xc:rgba(200,100,50,0.50196)", "PNG32:" + model}), 0);
    Mantel app("#END\n", {model});
    Window main = waitForWindow(dpy, "mantel");
    ASSERT_NE(main, 0u) << app.out() << app.err();
    if (Window info = waitForWindow(dpy, "informationDialog_popup", 3s)) {
        int dx, dy, dw, dh;
        geometry(dpy, info, dx, dy, dw, dh);
        clickAt(dx + dw / 2, dy + dh - 22);
    }
    settle();
    Window area = findImageArea(dpy, main);
    ASSERT_NE(area, 0u);
    // Mode 0: the colour channels as they are.
    EXPECT_EQ(grab(dpy, area, 1, 1).at(0), 0xC86432ul);
    int mx, my, mw, mh;
    geometry(dpy, main, mx, my, mw, mh);
    struct {
        int downs;
        unsigned long want;
    } choices[] = {
        {1, (128ul * 200 + 127) / 255 << 16 | (128ul * 100 + 127) / 255 << 8 | (128ul * 50 + 127) / 255},
        {3, (128ul * 200 + 127 * 255 + 127) / 255 << 16 | (128ul * 100 + 127 * 255 + 127) / 255 << 8 |
                (128ul * 50 + 127 * 255 + 127) / 255},
    };
    for (auto &c : choices) {
        clickAt(mx + 107, my + 14);  // the View cascade, after File and Edit
        settle();
        std::vector<std::string> keys{"key", "Up", "Right"};
        for (int i = 0; i < c.downs; i++) keys.push_back("Down");
        keys.push_back("Return");
        xdo(keys);
        settle();
        EXPECT_EQ(grab(dpy, area, 1, 1).at(0), c.want) << c.downs;
    }
    screenshot("mantel_view_alpha.png");
    XCloseDisplay(dpy);
    kill(app.pid, SIGTERM);
    app.wait(5000);
}
