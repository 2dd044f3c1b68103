// The main window's icon in the running quillo: a small fabric opened from
// the command line, the view zoomed in from the View menu, then the icon
// made as a redisplay makes it. The icon is taken from the off-screen image
// as the view drew it: it shows the view's top-left corner, at the view's
// zoom and quality; the view keeps its zoom, quality, extent and picture.
#include <gtest/gtest.h>

#include "in_process_quillo.h"
#include "weave_writer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "shell/module_calls.h"
#include "shell/slots.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "simulation/view/view_state.h"

namespace {

using namespace inproc;

std::string reportPath;

struct IconCase {
    const char *name;
    int kind;       // the view kind chosen before the zoom
    int zoomSteps;  // View > Zoom in, so many times
};
IconCase current{};

// The pixels of a drawable's rectangle as 0x00RRGGBB.
std::vector<uint32_t> pixelsOf(Drawable d, int w, int h) {
    std::vector<uint32_t> pixels;
    XImage *img = XGetImage(XtDisplay(topLevel), d, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(uint32_t(XGetPixel(img, x, y) & 0xFFFFFFu));
    XDestroyImage(img);
    return pixels;
}

// Pixels of a and b that differ by more than 2 in a channel (all of them
// when the sizes differ).
int differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    if (a.size() != b.size() || a.empty()) return int(std::max(a.size(), b.size())) + 1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s : {0, 8, 16})
            if (std::abs(int(a[i] >> s & 255) - int(b[i] >> s & 255)) > 2) {
                ++n;
                break;
            }
    return n;
}

// The distinct colours of a picture (capped at 100).
int colourCount(const std::vector<uint32_t> &p) {
    std::vector<uint32_t> seen;
    for (uint32_t c : p)
        if (std::find(seen.begin(), seen.end(), c) == seen.end() && seen.size() < 100) seen.push_back(c);
    return int(seen.size());
}

void writePpm(const std::string &path, const std::vector<uint32_t> &p, int w, int h) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int i = 0; i < w * h && size_t(i) < p.size(); ++i) {
        const char rgb[3] = {char(p[size_t(i)] >> 16 & 255), char(p[size_t(i)] >> 8 & 255), char(p[size_t(i)] & 255)};
        out.write(rgb, 3);
    }
}

// The view as the user sees it: "zoom thousandths quality content scroll".
std::string viewState() {
    readViewGeometry();
    return std::to_string(viewZoom) + " " + std::to_string(viewZoomThousandths) + " " +
           std::to_string(SimulationQuality) + " " + std::to_string(viewContentWidth) + "x" +
           std::to_string(viewContentHeight) + " " + std::to_string(viewGeometry.h) + "," +
           std::to_string(viewGeometry.v);
}

void walkTheIcon() {
    std::ofstream out(reportPath);
    pump(800ms);
    Display *dpy = XtDisplay(topLevel);
    // Every render repeats itself, so pictures made at different times
    // compare pixel for pixel.
    setRenderTestSeed(1, 4242);
    switchViewKind(current.kind, 1);
    pump(400ms);
    for (int i = 0; i < current.zoomSteps; ++i) {
        XtCallCallbacks(widgetNamed("zoomInEntry"), XmNactivateCallback, nullptr);
        pump(300ms);
    }
    out << "shown " << simulationShown << " " << viewZoom << " " << viewZoomThousandths << "\n";
    Widget view = slot(kSlotFabricView);
    readViewGeometry();
    const int vw = viewGeometry.width, vh = viewGeometry.height;
    // A redisplay draws the view and makes the icon.
    redisplayAll();
    XSync(dpy, False);
    pump(300ms);
    const std::vector<uint32_t> viewBefore = pixelsOf(XtWindow(view), vw, vh);
    const std::string stateBefore = viewState();
    auto corner = [&](int w, int h) {
        std::vector<uint32_t> c;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) c.push_back(viewBefore[size_t(y) * size_t(vw) + size_t(x)]);
        return c;
    };
    out << "references " << colourCount(corner(64, 64)) << "\n";
    XSync(dpy, False);
    pump(200ms);

    // The 64 x 64 property the window manager reads.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<uint32_t> icon;
    if (XGetWindowProperty(dpy, XtWindow(topLevel), XInternAtom(dpy, "_NET_WM_ICON", False), 0, 4098, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
        const auto *v = reinterpret_cast<const unsigned long *>(data);
        out << "property " << format << " " << count << " " << (count >= 2 ? v[0] : 0) << "x"
            << (count >= 2 ? v[1] : 0) << "\n";
        unsigned long opaque = 0xFF000000UL;
        for (unsigned long i = 2; i < count; ++i) {
            icon.push_back(uint32_t(v[i] & 0xFFFFFFUL));
            opaque &= v[i] & 0xFF000000UL;
        }
        out << "opaque " << (opaque == 0xFF000000UL) << "\n";
        XFree(data);
    }
    out << "iconview " << differing(icon, corner(64, 64)) << "\n";
    // The preferred-size pixmap (16 x 16 without a window manager's sizes).
    Pixmap pix = 0;
    XtVaGetValues(topLevel, XmNiconPixmap, &pix, nullptr);
    const std::vector<uint32_t> small = pix ? pixelsOf(pix, 16, 16) : std::vector<uint32_t>{};
    out << "pixmapview " << differing(small, corner(16, 16)) << "\n";

    // The view as it was: zoom, quality, extent, scroll, and its picture
    // drawn again.
    out << "state " << (viewState() == stateBefore) << " " << viewState() << " / " << stateBefore << "\n";
    renderWholeView();
    XSync(dpy, False);
    pump(300ms);
    const std::vector<uint32_t> viewAfter = pixelsOf(XtWindow(view), vw, vh);
    out << "view " << differing(viewBefore, viewAfter) << " " << colourCount(viewAfter) << "\n";

    const std::string base = qtest::buildDir() + "/tests/window_icon_" + current.name;
    writePpm(base + "_icon.ppm", icon, 64, 64);
    qtest::run({"import", "-window", "root", base + ".png"});
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

// Each row: the view kind and the zoom the user chose. The icon shows what
// the view shows, at the view's zoom; the view is as it was.
TEST(WindowIcon, ShowsTheViewsCornerAndLeavesTheViewAlone) {
    const IconCase cases[] = {
        {"weave", 9, 3},        // the weave view, zoom code 4
        {"simulation", 13, 3},  // the simulation at 400 %, quality 2
    };
    for (const IconCase &c : cases) {
        SCOPED_TRACE(c.name);
        qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server.ok());
        qtest::TempDir home;  // a new user's home: no setup file
        const std::string fabric = home.file("stripes.fab");
        qtest::writeFile(fabric, weavegen::smallFabricFile({"1100", "0110", "0011", "1001"}, 4));
        current = c;
        const Walk walk = runQuilloWalk(server, home, "", walkTheIcon, &reportPath, fabric);
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        std::map<std::string, std::string> r = walk.report;
        for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
        fflush(stdout);
        const bool simulation = std::string(c.name) == "simulation";
        EXPECT_EQ(r["shown"], simulation ? "1 4 4000" : "0 4 4000");
        // The view's corner shows the striped cloth in more than one colour.
        EXPECT_GT(std::atoi(r["references"].c_str()), 1) << r["references"];
        EXPECT_EQ(r["property"], "32 4098 64x64");
        EXPECT_EQ(r["opaque"], "1");
        EXPECT_EQ(r["iconview"], "0");
        EXPECT_EQ(r["pixmapview"], "0");
        EXPECT_EQ(r["state"].substr(0, 1), "1") << r["state"];
        EXPECT_EQ(r["view"].substr(0, 2), "0 ") << r["view"];
    }
}
