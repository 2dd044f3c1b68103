// The fabric view's pointer and zoom in the running program under Xvfb:
// with a thread colour current and the colour table open, Space over the
// fabric view makes the colour of the thread on top there the current
// colour (the weft's where the weft is up, the warp's where the warp is up);
// a zoom from the View menu redraws the stored-pattern browser's preview.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "shell/module_calls.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_state.h"

int isColorPickCursorWanted();

namespace {

using namespace inproc;

std::string reportPath;

// A pixel of the fabric view over a crossing whose weave bit is `up`
// (1 warp up, 0 weft up); false when none is found.
bool crossingPixel(int up, int *px, int *py, int *end, int *pick) {
    Widget view = slot(38);
    Dimension w = 0, h = 0;
    XtVaGetValues(view, XmNwidth, &w, XmNheight, &h, nullptr);
    const BitMatrix &m = weaveState.weave;
    if (!m.bits || m.width < 1 || m.height < 1) return false;
    for (int y = 20; y < int(h) - 20; y += 7)
        for (int x = 20; x < int(w) - 20; x += 7) {
            const int e = threadAtViewPixel(x, 0), p = threadAtViewPixel(y, 1);
            if (e < 0 || p < 0) continue;
            if (getMatrixBit(&m, e % m.width, p % m.height) != up) continue;
            *px = x, *py = y, *end = e, *pick = p;
            return true;
        }
    return false;
}

// Space with the pointer at (x, y) of the fabric view; the current colour
// after it, as "kind index".
std::string spaceAt(int x, int y) {
    Widget view = slot(38);
    XWarpPointer(XtDisplay(view), None, XtWindow(view), 0, 0, 0, 0, x, y);
    XSync(XtDisplay(view), False);
    pump(200ms);
    keys({"key", "space"});
    pump(400ms);
    return std::to_string(currentColorKind) + " " + std::to_string(currentColorIndex);
}

void walkTheColourPick() {
    std::ofstream out(reportPath);
    pump(600ms);
    // Ten ends of two colours, ten picks of two others: more than the ten
    // threads the pick needs on the current colour's side.
    setPatternFromText(0, "5A 5B");
    setPatternFromText(1, "5C 5D");
    applyPatternCB(nullptr, const_cast<char *>("0"), nullptr);
    // The colour table window (a window with a thread-colour strip).
    XtCallCallbacks(widgetNamed("colourTableEntry"), XmNactivateCallback, nullptr);
    pumpUntil([] { return windowMapped[0] != 0; });
    // Keyboard focus in the main window, then the first warp colour current.
    XRaiseWindow(XtDisplay(topLevel), XtWindow(topLevel));
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    pump(200ms);
    keys({"click", "1"});
    pump(300ms);
    currentColorKind = kThreadColor;
    currentColorIndex = threadColourOf(0, 0);
    out << "wanted " << isColorPickCursorWanted() << "\n";
    int x = 0, y = 0, end = 0, pick = 0;
    const bool weftUp = crossingPixel(0, &x, &y, &end, &pick);
    out << "weftcell " << weftUp << "\n";
    if (weftUp) {
        const int warp = threadColourOf(0, end), weft = threadColourOf(1, pick);
        const std::string now = spaceAt(x, y);
        out << "weftup " << (warp != weft) << " " << (now == "1 " + std::to_string(weft)) << "\n";
    }
    // The other warp colour current, the pointer over a crossing where the
    // warp is up.
    const bool warpUp = crossingPixel(1, &x, &y, &end, &pick);
    out << "warpcell " << warpUp << "\n";
    if (warpUp) {
        const int warp = threadColourOf(0, end), weft = threadColourOf(1, pick);
        currentColorKind = kThreadColor;
        currentColorIndex = warp == threadColourOf(0, 0) ? threadColourOf(0, 5) : threadColourOf(0, 0);
        out << "warpup " << (warp != weft) << " " << (currentColorIndex != warp) << " "
            << (spaceAt(x, y) == "1 " + std::to_string(warp)) << "\n";
    }
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/colour_pick.png"});
    out.close();
    fflush(stdout);
    _exit(0);
}

// The stored warps' browser open, its preview spoilt; View > Zoom in draws
// the preview again.
void walkTheZoomAndThePreview() {
    std::ofstream out(reportPath);
    pump(600ms);
    XtCallCallbacks(widgetNamed("patternStoredWarp"), XmNactivateCallback, nullptr);
    Widget preview = widgetNamed("patternLibraryPreview");
    pumpUntil([&] { return preview && XtIsRealized(preview) && XtIsManaged(XtParent(preview)); });
    pump(500ms);
    Display *dpy = XtDisplay(preview);
    auto pixelAt = [&](int x, int y) {
        XImage *i = XGetImage(dpy, XtWindow(preview), x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long p = i ? XGetPixel(i, 0, 0) : 0x123456;
        if (i) XDestroyImage(i);
        return p;
    };
    out << "white " << (pixelAt(10, 10) == 0xFFFFFF) << "\n";
    GC gc = XCreateGC(dpy, XtWindow(preview), 0, nullptr);
    XSetForeground(dpy, gc, 0x204060);
    XFillRectangle(dpy, XtWindow(preview), gc, 0, 0, 40, 40);
    XFreeGC(dpy, gc);
    XSync(dpy, False);
    out << "spoilt " << (pixelAt(10, 10) == 0x204060) << "\n";
    const int before = viewZoom;
    XtCallCallbacks(widgetNamed("zoomInEntry"), XmNactivateCallback, nullptr);
    pump(600ms);
    out << "zoomed " << (viewZoom != before) << " white " << (pixelAt(10, 10) == 0xFFFFFF) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(ColourPickFromCloth, SpaceTakesTheColourOfTheThreadOnTop) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "#END\n", walkTheColourPick, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(r["wanted"], "1");
    ASSERT_EQ(r["weftcell"], "1");
    EXPECT_EQ(r["weftup"], "1 1");
    ASSERT_EQ(r["warpcell"], "1");
    EXPECT_EQ(r["warpup"], "1 1 1");
}

TEST(StoredPatternPreview, RedrawnAfterAZoom) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "#END\n", walkTheZoomAndThePreview, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(r["white"], "1");
    EXPECT_EQ(r["spoilt"], "1");
    EXPECT_EQ(r["zoomed"], "1 white 1");
}
