// The fabric view in the running quillo: a random 29 x 23 weave with coloured
// warp and weft, shown in view kind 1 at zoom 2 as the setup file asks; the
// view's own window compared with the hand-computed picture, the key 4 over
// the view, the Right arrow's half page, Alt+3 (kind 13), the rulers, and
// the band children. quillo runs in a child process and answers through
// command and report files (tests/support/qdriver.h).
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "weave_writer.h"
#include "qtest.h"
#include "qxvfb.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <cerrno>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// After gtest: the X headers define None.
#include <X11/Xutil.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/two_beams.h"
#include "jacquard/design_image.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/quillo.h"
#include "shell/ruler_fonts.h"
#include "shell/messages.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/texthelpers.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/thread_positions.h"
#include "motifc/shmimage.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

namespace {

constexpr int kEnds = 29, kPicks = 23, kFabricEnds = 600;
std::string workDir;
int reportNumber = 0;
std::string gExtra;  // lines a command adds to its report
int64_t shownArea = 0;  // pixels shown in the view since "resize"

// The test's weave: the same in the test and in quillo.
std::vector<uint8_t> randomWeave() {
    std::mt19937 gen(20261213);
    std::vector<uint8_t> up(size_t(kEnds * kPicks));
    for (auto &u : up) u = uint8_t(gen() & 1);
    return up;
}

// ---- in quillo -------------------------------------------------------------

using qdriver::geometryOf;

// The window of a slot as a binary PPM in the work folder.
void grab(int s, const std::string &name) {
    Widget w = slot(s);
    if (!w || !XtIsRealized(w)) return;
    Display *dpy = XtDisplay(w);
    XSync(dpy, False);
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *img = XGetImage(dpy, XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!img) return;
    std::ofstream out(workDir + "/" + name, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const char rgb[3] = {char((p >> 16) & 255), char((p >> 8) & 255), char(p & 255)};
            out.write(rgb, 3);
        }
    XDestroyImage(img);
}

void writeReport() {
    readViewGeometry();
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "view " << geometryOf(slot(38)) << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "rulerh " << geometryOf(slot(1)) << "\n";
    out << "corner " << geometryOf(slot(3)) << "\n";
    out << "hbar " << geometryOf(slot(kSlotFabricHBar)) << "\n";
    out << "vbar " << geometryOf(slot(kSlotFabricVBar)) << "\n";
    out << "kind " << viewKind << "\n";
    out << "cutmasks " << (cutMask(0) != nullptr) << (cutMask(1) != nullptr) << "\n";
    out << "floattable " << FloatPositionTable.size() << "\n";
    out << "zoom " << viewZoom << "\n";
    out << "thousandths " << viewZoomThousandths << "\n";
    {
        // The zoom radio box's ticked choice and the zoom field's text.
        int choice = -1;
        if (Widget member = slot(kSlotViewZoomRadio); member && XtParent(member)) {
            WidgetList children = nullptr;
            Cardinal count = 0;
            XtVaGetValues(XtParent(member), XmNchildren, &children, XmNnumChildren, &count, nullptr);
            for (Cardinal i = 0; i < count; ++i)
                if (XmIsToggleButton(children[i]) && XmToggleButtonGetState(children[i])) choice = int(i);
        }
        out << "zoomchoice " << choice << "\n";
        char *text = slot(kSlotRealViewZoom) ? XmTextFieldGetString(slot(kSlotRealViewZoom)) : nullptr;
        out << "zoomfield " << (text ? text : "") << "\n";
        XtFree(text);
    }
    out << "content " << viewContentWidth << " " << viewContentHeight << "\n";
    out << "scroll " << viewGeometry.h << " " << viewGeometry.v << "\n";
    out << "size " << viewGeometry.width << " " << viewGeometry.height << "\n";
    out << "rulermode " << rulerMode << "\n";
    out << "drag " << rulerDragOrigin << "\n";
    {
        int scale = 0, step = 0;
        rulerScaleAndStep(0, &scale, &step);
        out << "rulerscale " << scale << " " << step << "\n";
    }
    out << "edges " << threadAtViewPixel(0, 0) << " " << threadAtViewPixel(viewGeometry.height - 1, 1) << "\n";
    std::string empty;
    for (int s : {1, 2, 3, 165, 166, 167, 246, 252, 251, 402, 403})
        if (!slot(s)) empty += std::to_string(s) + ",";
    out << "emptyslots " << empty << "\n";
    Pixel background = 0;
    if (slot(38)) XtVaGetValues(slot(38), XmNbackground, &background, nullptr);
    out << "background " << (background & 0xffffff) << "\n";
    out << gExtra;
    qdriver::writeReport(workDir, out.str());
}

void setFabric() {
    const std::vector<uint8_t> up = randomWeave();
    weaveState.weave = BitMatrix();
    allocMatrix(&weaveState.weave, kEnds, kPicks);
    weaveState.ends = kEnds;
    weaveState.picks = kPicks;
    for (int y = 0; y < kPicks; ++y)
        for (int x = 0; x < kEnds; ++x) setMatrixBit(&weaveState.weave, x, y, up[size_t(y * kEnds + x)]);
    fabricProperties.totalWarpThreads = kFabricEnds;
    fabricProperties.warpDensity = 300;
    fabricProperties.weftDensity = 250;
    for (int t = 0; t < 65535; ++t) {
        weaveState.warpThreadColors[size_t(t)] = uint8_t(t % 3);
        weaveState.weftThreadColors[size_t(t)] = uint8_t(25 + t % 2);
    }
    viewExtentMode = 0;
    resetGeometryCaches();
    redisplayAll();
}

// The part of the picture the view's window shows: picture columns x0..,
// rows y0.. (row 0 the picture's top), w x rows pixels, from window row dy.
struct ShownPicture {
    int x0 = 0, y0 = 0, w = 0, rows = 0, dy = 0;
};
ShownPicture shownPicture() {
    readViewGeometry();
    const ViewGeometry g = viewGeometry;
    ShownPicture p;
    p.y0 = viewContentHeight - g.height - g.v;
    p.rows = g.height;
    if (p.y0 < 0) {
        p.dy = -p.y0;
        p.rows += p.y0;
        p.y0 = 0;
    }
    p.rows = std::min(p.rows, viewContentHeight - p.y0);
    p.x0 = g.h;
    p.w = std::min(g.width, viewContentWidth - p.x0);
    return p;
}

// Pixels of the view's window that differ from what the renderer writes for
// the same picture rectangle and band split (the test seed makes the bands'
// random sequences the same).
long compareWithRenderer() {
    Widget v = slot(38);
    const ShownPicture p = shownPicture();
    const int x0 = p.x0, y0 = p.y0, w = p.w, rows = p.rows, dy = p.dy;
    XImage *image = offscreenImage.image;
    if (!image || w <= 0 || rows <= 0) return -1;
    const int bpp = image->bits_per_pixel / 8;
    renderWholeView();
    std::vector<uint8_t> buffer(size_t(w) * size_t(rows) * size_t(bpp));
    renderFabricBands(buffer.data(), w * bpp, bpp, x0, y0, w, rows, viewContentHeight, screenResolution[0],
                      screenResolution[1], 0, 0, 0, shmActive ? ProcessCount : 1);
    Display *dpy = XtDisplay(v);
    XSync(dpy, False);
    XImage *shown = XGetImage(dpy, XtWindow(v), 0, dy, unsigned(w), unsigned(rows), AllPlanes, ZPixmap);
    if (!shown) return -1;
    long bad = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t want = 0;
            std::memcpy(&want, &buffer[size_t(y * w + x) * size_t(bpp)], size_t(std::min(bpp, 4)));
            if ((XGetPixel(shown, x, y) & 0xffffff) != (want & 0xffffff)) ++bad;
        }
    XDestroyImage(shown);
    return bad;
}

void handleOld(const std::string &command);

void handle(const std::string &command) {
    gExtra.clear();
    std::istringstream in(command);
    std::string word;
    in >> word;
    if (word == "set") {
        // set KIND ZOOM PROCESSES (zoom 0: fit to the window)
        int kind = 1, zoom = 1, n = 1;
        in >> kind >> zoom >> n;
        ProcessCount = n;
        switchViewKind(kind, 1);
        viewFitToWindow = zoom == 0;
        setViewZoom(zoom == 0 ? -20 : zoom);
    }
    if (word == "compare") gExtra += "mismatch " + std::to_string(compareWithRenderer()) + "\n";
    if (word == "picture") {
        // picture NAME: the part of the picture the window shows, as a PPM,
        // and what a renderer needs to render it again.
        std::string name;
        in >> name;
        const ShownPicture p = shownPicture();
        Widget v = slot(38);
        Display *dpy = XtDisplay(v);
        XSync(dpy, False);
        if (XImage *shown = p.w > 0 && p.rows > 0 ? XGetImage(dpy, XtWindow(v), 0, p.dy, unsigned(p.w),
                                                              unsigned(p.rows), AllPlanes, ZPixmap)
                                                  : nullptr) {
            std::ofstream out(workDir + "/" + name, std::ios::binary);
            out << "P6\n" << p.w << " " << p.rows << "\n255\n";
            for (int y = 0; y < p.rows; ++y)
                for (int x = 0; x < p.w; ++x) {
                    const unsigned long px = XGetPixel(shown, x, y);
                    const char rgb[3] = {char((px >> 16) & 255), char((px >> 8) & 255), char(px & 255)};
                    out.write(rgb, 3);
                }
            XDestroyImage(shown);
        }
        gExtra += "rect " + std::to_string(p.x0) + "," + std::to_string(p.y0) + "," + std::to_string(p.w) + "," +
                  std::to_string(p.rows) + "\n";
        gExtra += "picture " + std::to_string(viewContentWidth) + "," + std::to_string(viewContentHeight) + "\n";
        gExtra += "dpi " + std::to_string(screenResolution[0] / 1000) + "," +
                  std::to_string(screenResolution[1] / 1000) + "\n";
        gExtra += "exactdpi " + std::to_string(screenResolution[0] % 1000 == 0 && screenResolution[1] % 1000 == 0) +
                  "\n";
        gExtra += "processes " + std::to_string(shmActive ? ProcessCount : 1) + "\n";
        gExtra += "segment " + std::to_string(offscreenImage.image ? offscreenImage.image->width : 0) + "\n";
        gExtra += "extent " + std::to_string(viewExtentMode) + "\n";
    }
    if (word == "bands") {
        // A region 80 x 1000 with 4 processes: the order the bands are shown in.
        static std::string puts;
        puts.clear();
        viewPutHook = [](int, int dy, int, int h) { puts += std::to_string(dy) + ":" + std::to_string(h) + ","; };
        int width = 80;
        in >> width;
        ProcessCount = 4;
        renderViewRegion(0, 0, 0, 0, width, 1000, 1000, slot(38));
        viewPutHook = nullptr;
        gExtra += "puts " + puts + "\nshm " + std::to_string(shmActive) + "\n";
    }
    if (word == "children") {
        // A child of the program that the view did not start ("start"), then
        // redraws in steps of 25 ("redraw"), then the count ("end").
        static pid_t other = -1;
        std::string step;
        in >> step;
        if (step == "start") {
            other = fork();
            if (other == 0) {
                sleep(30);
                _exit(0);
            }
        } else if (step == "redraw") {
            ProcessCount = 4;
            for (int i = 0; i < 25; ++i) renderViewRegion(0, 0, 0, 0, 200, 120, viewContentHeight, slot(38));
        } else {
            const bool otherKept = waitpid(other, nullptr, WNOHANG) == 0;
            kill(other, SIGKILL);
            waitpid(other, nullptr, 0);
            const bool noneLeft = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
            gExtra += "otherkept " + std::to_string(otherKept) + "\nnoneleft " + std::to_string(noneLeft) + "\n";
        }
    }
    if (word == "modified") {
        // redisplayAll leaves the flag as it found it.
        std::string flags;
        for (int f : {1, 0}) {
            fabricModified = uint8_t(f);
            redisplayAll();
            flags += std::to_string(fabricModified);
        }
        gExtra += "modifiedafter " + flags + "\n";
    }
    if (word == "indicator") {
        // The corner where the scroll bars meet, modified then unchanged:
        // its size and whether its middle pixel is the interface colour of
        // that state.
        std::string seen;
        Widget corner = XtNameToWidget(topLevel, "*fabricCorner");
        Dimension cw = 0, ch = 0;
        if (corner) XtVaGetValues(corner, XmNwidth, &cw, XmNheight, &ch, nullptr);
        for (int f : {1, 0}) {
            setFabricModified(f);
            if (!corner || !XtIsRealized(corner) || cw < 4 || ch < 4) continue;
            XSync(XtDisplay(corner), False);
            if (XImage *image = XGetImage(XtDisplay(corner), XtWindow(corner), cw / 2, ch / 2, 1, 1, AllPlanes, ZPixmap)) {
                seen += XGetPixel(image, 0, 0) == interfaceColors[f ? kRed : kGreen].pixel ? "1" : "0";
                XDestroyImage(image);
            }
        }
        gExtra += "cornersize " + std::to_string(cw) + " " + std::to_string(ch) + "\nindicator " + seen + "\n";
    }
    if (word == "beams") {
        // Two warp beams by count (half of the pattern's ends on each), then
        // a new warp pattern and the one redisplay.
        std::string before, after;
        in >> before >> after;
        fabricProperties.twoWarpBeams = 4;
        fabricProperties.twoBeamsThreadsWarp1 = 0;
        setPatternFromText(0, before.c_str());
        rebuildThreadSequence(0);
        refreshTwoBeamFields(1);
        gExtra += "beamsbefore " + std::to_string(patternRecords[12].threadCount) + " " +
                  std::to_string(patternRecords[13].threadCount) + "\n";
        setPatternFromText(0, after.c_str());
        redisplayAll();
        gExtra += "beamsafter " + std::to_string(patternRecords[12].threadCount) + " " +
                  std::to_string(patternRecords[13].threadCount) + " " + std::to_string(patternRecords[0].threadCount) +
                  "\n";
        fabricProperties.twoWarpBeams = 0;
    }
    if (word == "farscroll") {
        readViewGeometry();
        const int h = viewGeometry.h;
        scrollFabricViewTo(70000, 0, 0);
        readViewGeometry();
        gExtra += "farscrollkept " + std::to_string(viewGeometry.h == h) + "\n";
    }
    if (word == "rulermode") {
        in >> rulerMode;
        redrawRulers();
        gExtra += "rulerfont " + std::to_string(rulerFonts.font && rulerFonts.draw && rulerFonts.colourMade) + "\n";
    }
    if (word == "rulerlook") {
        // rulerlook UNIT THICKNESS: the shortest tick and the drawn width.
        in >> rulerTickUnit >> rulerThickness;
        redrawRulers();
        gExtra += "rulerfont " + std::to_string(rulerFonts.font && rulerFonts.draw && rulerFonts.colourMade) + "\n";
    }
    if (word == "rulermargin") {
        // rulermargin N: with a margin of N threads before the pattern, the
        // length ruler's values against the value of the picture pixel the
        // margin's pixels further on, both sides: the margin's pixels, the
        // values checked, how many match, how many differ from the value
        // without the margin; the thread mode's scale and step, and the
        // values it measures past the margin.
        int margin = 0;
        in >> margin;
        readViewGeometry();
        const int savedMode = rulerMode, savedOffset = viewThreadOffset;
        viewThreadOffset = margin;
        for (int side = 0; side < 2; ++side) {
            const std::string n = std::to_string(side);
            const int shift = margin * (threadPixelTables[side].length / 16) / std::max(1, screenStep(side));
            const int L = side == 0 ? viewGeometry.width : viewGeometry.height;
            const double R = screenResolution[side], S = screenScaleFactor(side);
            auto length = [&](int pixel) {
                const double v = cmToUnit(pixel * 2540.0 / R, rulerUnitMetric()) * 1000.0 / (S * viewZoomThousandths);
                return v < 0 ? -1 : int(v);
            };
            rulerMode = 0;
            int match = 0, differ = 0, checked = 0;
            for (int p = 0; p < L; ++p) {
                const int pixel = side == 0 ? p + viewGeometry.h : viewGeometry.height + viewGeometry.v - p;
                if (pixel - shift < 0) continue;
                const int v = rulerValueAt(side, p, 1);
                match += v == length(pixel - shift);
                differ += v != length(pixel);
                ++checked;
            }
            gExtra += "margin" + n + " " + std::to_string(shift) + " " + std::to_string(checked) + " " +
                      std::to_string(match) + " " + std::to_string(differ) + "\n";
            rulerMode = 1;
            int scale = 0, step = 0;
            rulerScaleAndStep(side, &scale, &step);
            const int d = rulerValueAt(side, side == 0 ? 100 + shift : L - 100 - shift, 1) -
                          rulerValueAt(side, side == 0 ? 1 + shift : L - 1 - shift, 1);
            gExtra += "threadscale" + n + " " + std::to_string(scale) + " " + std::to_string(step) + " " +
                      std::to_string(d) + "\n";
        }
        rulerMode = savedMode;
        viewThreadOffset = savedOffset;
    }
    if (word == "resize") {
        // resize DW DH: the main window DW wider and DH higher; from here on
        // every rectangle shown in the view counts (the resize's own and the
        // exposes that follow it).
        int dw = 0, dh = 0;
        in >> dw >> dh;
        shownArea = 0;
        viewPutHook = [](int, int, int w, int h) { shownArea += int64_t(w) * h; };
        // A recorded screen height below the screen's: the resize records
        // the screen's again.
        displayGlobals.screenHeight = 100;
        Dimension width = 0, height = 0;
        XtVaGetValues(topLevel, XmNwidth, &width, XmNheight, &height, nullptr);
        XtVaSetValues(topLevel, XmNwidth, Dimension(width + dw), XmNheight, Dimension(height + dh), nullptr);
    }
    if (word == "shown") {
        gExtra += "shownarea " + std::to_string(shownArea) + "\n";
        gExtra += "recordedheight " + std::to_string(displayGlobals.screenHeight) + "\n";
        viewPutHook = nullptr;
    }
    if (word == "vscroll") {
        // vscroll V: the vertical scroll bar set as a drag leaves it.
        int value = 0;
        in >> value;
        XmScrollBarSetValues(slot(kSlotFabricVBar), value, 0, 0, 0, True);
    }
    if (word == "kind") {
        // kind K: the view kind alone (zoom and scroll as they are).
        int kind = 1;
        in >> kind;
        switchViewKind(kind, 1);
    }
    if (word == "zoomtext") {
        // zoomtext T: the zoom field holds T (typed, not yet applied).
        std::string text;
        in >> text;
        setTextFieldText(slot(kSlotRealViewZoom), text.c_str());
    }
    if (word == "code") {
        // code C: realViewCB with the code, as the View menu calls it.
        std::string code;
        in >> code;
        realViewCB(slot(0), code.data(), nullptr);
    }
    if (word == "hscroll") {
        int value = 0;
        in >> value;
        XmScrollBarSetValues(slot(kSlotFabricHBar), value, 0, 0, 0, True);
    }
    if (word == "cellarea") {
        // cellarea M: the cells around the threads at the view's centre,
        // margin M; the rectangles it shows.
        int margin = 0;
        in >> margin;
        readViewGeometry();
        const int end = threadAtViewPixel(viewGeometry.width / 2, 0);
        const int pick = threadAtViewPixel(viewGeometry.height / 2, 1);
        static std::string puts;
        puts.clear();
        viewPutHook = [](int, int, int w, int h) { puts += std::to_string(w) + "x" + std::to_string(h) + ","; };
        redrawCellAreaInView(end, pick, margin);
        viewPutHook = nullptr;
        gExtra += "cellputs " + puts + "\n";
    }
    if (word == "design") {
        // A design image of 4 x 2 indexed pixels (two red columns, two blue)
        // at the warp's and the weft's density: one pixel a thread.
        DesignImage &im = designImage;
        im.width = 4, im.height = 2, im.bytesPerRow = 4, im.imageType = 1;
        im.pixels = {0, 0, 1, 1, 0, 0, 1, 1};
        im.dpiX = int(fabricProperties.warpDensity * 254);
        im.dpiY = int(fabricProperties.weftDensity * 254);
        const int rgb[2][3] = {{255, 0, 0}, {0, 0, 255}};
        for (int i = 0; i < 2; ++i) {
            DesignPalette[i].screenR = uint8_t(rgb[i][0]);
            DesignPalette[i].screenG = uint8_t(rgb[i][1]);
            DesignPalette[i].screenB = uint8_t(rgb[i][2]);
        }
    }
    if (word == "kindlabels") {
        // kindlabels BITS: the label of kind 13 as it stands, then with the
        // setting "HIGH_QUALITY_SIMULATION=" at BITS and the labels renewed.
        int bits = 0;
        in >> bits;
        Widget kind13 = XtNameToWidget(topLevel, "*kind13");
        gExtra += std::string("view3 ") + message(591) + " 3\n";
        gExtra += std::string("label13 ") + widgetLabelText(kind13) + "\n";
        setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = bits;
        setViewTextCB(topLevel, const_cast<char *>("100"), nullptr);
        gExtra += std::string("relabelled13 ") + widgetLabelText(kind13) + "\n";
    }
    if (word == "flash") {
        // flash SIDE THREAD: the thread highlighted in the view.
        int side = 0, thread = 0;
        in >> side >> thread;
        flashThreadInView(side, thread);
    }
    if (word == "extent") {
        in >> viewExtentMode;
        relayoutFabricWindow(1);
    }
    if (word == "switchwindow")
        if (Widget w = topLevel ? XtNameToWidget(topLevel, "*colourSwitchWindow") : nullptr) XtManageChild(w);
    if (word == "field") {
        // field S TEXT: TEXT typed into the text field of slot S and Enter,
        // through the callbacks the resource file gives it.
        int s = 0;
        std::string text;
        in >> s >> text;
        if (Widget f = slot(s); f && XmIsTextField(f)) {
            XmTextFieldSetString(f, text.data());
            XmAnyCallbackStruct cb{XmCR_ACTIVATE, nullptr};
            XtCallCallbacks(f, XmNactivateCallback, &cb);
        }
    }
    if (word == "weftrepeat") in >> weftRepeat;
    // open PATH: a fabric file opened (load type 0) over an unchanged fabric.
    if (word == "open") {
        std::string path;
        in >> path;
        fabricModified = 0;
        gExtra += "opened " + std::to_string(loadFileByType(path.c_str(), 0)) + "\n";
    }
    if (word == "defaultzoom") {
        int n = 0;
        in >> n;
        setSetupInt(SK_DEFAULT_FABRIC_ZOOM, n);
    }
    if (word == "densities") {
        // The fabric's densities, the texts of the densities window's four
        // fields, the colour switches and the redraw controls.
        gExtra += "density " + std::to_string(int(fabricProperties.warpDensity + 0.5f)) + " " +
                  std::to_string(int(fabricProperties.weftDensity + 0.5f)) + "\n";
        std::string texts;
        for (int s : {229, 230, 234, 235}) {
            char *t = slot(s) && XmIsTextField(slot(s)) ? XmTextFieldGetString(slot(s)) : nullptr;
            texts += std::string(t && *t ? t : "-") + " ";
            XtFree(t);
        }
        gExtra += "fields " + texts + "\n";
        std::string a, b;
        for (int i = 0; i < 50; ++i) a += char('0' + colourSwitchesA[i]), b += char('0' + colourSwitchesB[i]);
        gExtra += "switchesa " + a + "\nswitchesb " + b + "\n";
        gExtra += "redraw " + std::to_string(XtIsSensitive(slot(754))) + std::to_string(XtIsSensitive(slot(88))) +
                  " limit " + std::to_string(liveRedrawQualityLimit) + "\n";
    }
    handleOld(command);
}

void handleOld(const std::string &command) {
    if (command == "fabric") setFabric();
    if (command.rfind("grab ", 0) == 0) grab(38, command.substr(5));
    if (command.rfind("grabruler ", 0) == 0) grab(1, command.substr(10));
    if (command.rfind("processes ", 0) == 0) ProcessCount = atoi(command.c_str() + 10);
    if (command == "redraw") renderWholeView();
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

// ---- in the test -----------------------------------------------------------

using qdriver::keys;
using qdriver::Report;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

struct ViewPicture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    int grey(int x, int y) const { return rgb[size_t(3 * (y * w + x))]; }
};

ViewPicture readPpm(const std::string &path) {
    ViewPicture p;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> p.w >> p.h >> max;
    in.get();
    p.rgb.resize(size_t(3 * p.w * p.h));
    in.read(reinterpret_cast<char *>(p.rgb.data()), std::streamsize(p.rgb.size()));
    return p;
}

std::vector<int> ints(const std::string &s) {
    std::vector<int> v;
    std::istringstream in(s);
    int x;
    while (in >> x) v.push_back(x);
    return v;
}

// Pixels that differ from the hand-computed weave view: cells of z x z,
// black where the end is up, white elsewhere, pick 0 on the bottom row of
// the picture, thread 0 at its left edge; outside the picture white.
int weaveViewMismatches(const ViewPicture &p, int z, int h, int v, int contentW, int contentH, int outside = 255) {
    const std::vector<uint8_t> up = randomWeave();
    int bad = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const int col = h + x, row = contentH - p.h - v + y;
            int want = outside;
            if (col < contentW && row >= 0 && row < contentH) {
                const int end = col / z, pick = (contentH - 1 - row) / z;
                want = up[size_t((pick % kPicks) * kEnds + end % kEnds)] ? 0 : 255;
            }
            if (p.grey(x, y) != want) ++bad;
        }
    return bad;
}

class FabricViewGui : public ::testing::Test {
protected:
    void SetUp() override { start(""); }
    // Starts quillo, with the fabric file `file` named on its command line
    // when it is not empty.
    void start(const std::string &file, const std::string &setup = "") {
        server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->display().c_str(), 1);
        workDir = home.path();
        setenv("QUILLO_RENDER_SEED", "4242", 1);
        qtest::writeFile(home.file(".velmor"), std::string("#DEFAULT_FABRIC_VIEW=1\n#DEFAULT_FABRIC_ZOOM=2\n"
                                                           "#RULER_ON=1\n") +
                                                   setup + "#END\n");
        pid = qdriver::runInChild(home, [file] {
            startupDoneHook = started;
            std::string program = qtest::runDir() + "/bin/quillo";
            std::string name = file;
            char nosplash[] = "-nosplash";
            // The fabric stands before the last argument ("quillo FILE -nosplash").
            char *withFile[] = {program.data(), name.data(), nosplash, nullptr};
            char *without[] = {program.data(), nosplash, nullptr};
            if (name.empty())
                quilloMain(2, without);
            else
                quilloMain(3, withFile);
        });
        Report r = qdriver::firstReport(workDir);
        ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
        std::this_thread::sleep_for(500ms);
    }
    void TearDown() override {
        unsetenv("QUILLO_RENDER_SEED");
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::unique_ptr<qtest::XvfbServer> server;
    qtest::TempDir home;
    pid_t pid = -1;
};

}  // namespace

TEST_F(FabricViewGui, KindOneAtZoomTwoThenKeysOverTheView) {
    Report r = ask("fabric");
    EXPECT_EQ(r["emptyslots"], "");
    EXPECT_EQ(r["kind"], "1");
    EXPECT_EQ(r["zoom"], "2");
    std::vector<int> c = ints(r["content"]), s = ints(r["scroll"]);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], kFabricEnds * 2);
    ask("grab zoom2.ppm");
    ViewPicture p = readPpm(workDir + "/zoom2.ppm");
    ASSERT_GT(p.w, 100);
    EXPECT_EQ(weaveViewMismatches(p, 2, s[0], s[1], c[0], c[1]), 0);
    qdriver::screenshot("quillo_fabric_view_zoom2.png");

    // The key 4 with the pointer over the view: zoom 4.
    const std::vector<int> g = ints(r["view"]);
    xdotool({"mousemove", "--sync", std::to_string(g[0] + g[2] / 2), std::to_string(g[1] + g[3] / 2)});
    keys({"4"});
    r = ask();
    EXPECT_EQ(r["zoom"], "4");
    c = ints(r["content"]), s = ints(r["scroll"]);
    ask("grab zoom4.ppm");
    p = readPpm(workDir + "/zoom4.ppm");
    EXPECT_EQ(weaveViewMismatches(p, 4, s[0], s[1], c[0], c[1]), 0);

    // The Right arrow: half the view's width further right.
    ASSERT_GE(c[0], 3 * ints(r["size"])[0] / 2);
    const int before = s[0];
    keys({"Right"});
    r = ask();
    s = ints(r["scroll"]);
    EXPECT_EQ(s[0] - before, ints(r["size"])[0] / 2);
    ask("grab right.ppm");
    p = readPpm(workDir + "/right.ppm");
    EXPECT_EQ(weaveViewMismatches(p, 4, s[0], s[1], c[0], c[1]), 0);
    qdriver::screenshot("quillo_fabric_view_zoom4.png");

    // Alt+3: kind 13 (the handler acts on the digit's release, Alt still held).
    xdotool({"keydown", "alt"});
    keys({"3"});
    xdotool({"keyup", "alt"});
    r = ask();
    EXPECT_EQ(r["kind"], "13");
    qdriver::screenshot("quillo_fabric_view_kind13.png");
}

// The test's weave as a fabric file, written from the file layout: densities
// 300 and 250, a coloured warp (4A 4B) and weft (2a 2b), each side with its
// colour table.
std::string fabricFileText(const std::string &extra = "") {
    const std::vector<uint8_t> up = randomWeave();
    weavegen::Rows rows(size_t(kPicks), std::string(size_t(kEnds), '0'));
    for (int p = 0; p < kPicks; ++p)
        for (int e = 0; e < kEnds; ++e) rows[size_t(p)][size_t(e)] = up[size_t(p * kEnds + e)] ? '1' : '0';
    using weavegen::line;
    return "# Fabric\nrandom 29 x 23\n#\n300 250\n#\n" + line("FNAME=", "Random") + extra + line("BACKCOLOR=", "10 20 30") +
           line("Y_DEF=", "A") + line("Y_NAME=", "Wool") + line("Y_END") + "# osnova\n0\n#\n-1\n4A 4B\n" +
           "# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n# Colors\n2\n30 160 90\n240 200 40\n" + line("BINDING") +
           line("DIM=", std::to_string(kEnds) + " " + std::to_string(kPicks)) + line("BATMAP=") +
           weavegen::weaveBytes(rows, kEnds) + line("END");
}

// quillo started the user's way: on a fabric file named on its command line,
// which the first expose loads; the setup file asks for kind 1 at zoom 2.
class FabricViewFromFile : public FabricViewGui {
protected:
    void SetUp() override {
        const std::string path = home.file("random.fab");
        qtest::writeFile(path, fabricFileText());
        start(path);
    }
};

// A fabric whose warp floats are cut, with float shading on: its cut masks
// are there from the first picture on, and the simulation builds the
// float-position table.
class FabricViewCutFromFile : public FabricViewGui {
protected:
    void SetUp() override {
        const std::string path = home.file("cut.fab");
        using weavegen::line;
        // A cut length of 8: the weave has warp floats to cut, so the load
        // leaves the fil-coupe on.
        qtest::writeFile(path, fabricFileText(line("COUPE_SIM=", "1") + line("COUPE_LENGTH_SIM=", "8") +
                                              line("COUPE_TYPE_SIM=", "1")));
        start(path, "#HIGH_QUALITY_SIMULATION=1\n");
    }
};

// quillo set to open every fabric in the default view (kind 1 at zoom 2 by
// the setup file; the test changes the zoom).
class FabricViewOpensInTheDefaultView : public FabricViewGui {
protected:
    void SetUp() override { start("", "#OPEN_FABRIC_DEFAULT_VIEW=1\n"); }
};

// A fabric opened while the view shows another kind at another zoom comes in
// the default kind at the default zoom: level -2 is half size (500
// thousandths), the radio box ticks its 1/2 choice and the zoom field says so.
TEST_F(FabricViewOpensInTheDefaultView, AnOpenedFabricTakesTheDefaultKindAndZoom) {
    ask("fabric");
    Report r = ask("set 13 3 1");
    ASSERT_EQ(r["kind"], "13");
    ASSERT_EQ(r["thousandths"], "3000");
    const std::string path = home.file("random.fab");
    qtest::writeFile(path, fabricFileText());
    ask("defaultzoom -2");
    r = ask("open " + path);
    ASSERT_EQ(r["opened"], "1");
    EXPECT_EQ(r["kind"], "1");
    EXPECT_EQ(r["zoom"], "-2");
    EXPECT_EQ(r["thousandths"], "500");
    EXPECT_EQ(r["zoomchoice"], "19");
    EXPECT_EQ(r["zoomfield"], "500");
    qdriver::screenshot("quillo_fabric_opened_in_default_view.png");
}

TEST_F(FabricViewCutFromFile, CutMasksAtStartAndTheFloatTableInTheSimulation) {
    Report r = ask();
    EXPECT_EQ(r["cutmasks"].substr(0, 1), "1");
    EXPECT_EQ(r["floattable"], "0");  // the weave view needs none
    r = ask("kind 13");
    EXPECT_EQ(r["floattable"], std::to_string(kEnds * kPicks));
}

// The kind labels follow the setting's two bits: "+" for float shading
// (bit 0), "m" for the wide jitter (bit 1).
TEST_F(FabricViewCutFromFile, KindLabelsShowTheSimulationSettingAsItIsNow) {
    Report r = ask("kindlabels 2");
    const std::string view = r["view3"];
    ASSERT_GT(view.size(), 2u);
    EXPECT_EQ(r["label13"], view + "+");
    EXPECT_EQ(r["relabelled13"], view + "m");
    r = ask("kindlabels 0");
    EXPECT_EQ(r["relabelled13"], view);
}

TEST_F(FabricViewFromFile, TheFabricNamedOnTheCommandLineShowsInKindOneAtZoomTwo) {
    Report r = ask();
    EXPECT_EQ(r["kind"], "1");
    EXPECT_EQ(r["zoom"], "2");
    std::vector<int> c = ints(r["content"]), s = ints(r["scroll"]);
    ASSERT_EQ(c.size(), 2u);
    ASSERT_EQ(s.size(), 2u);
    ASSERT_GE(c[0], 2 * kEnds);
    ask("grab file2.ppm");
    ViewPicture p = readPpm(workDir + "/file2.ppm");
    ASSERT_GT(p.w, 100);
    EXPECT_EQ(weaveViewMismatches(p, 2, s[0], s[1], c[0], c[1]), 0);

    // The key 4 with the pointer over the view: zoom 4, the same weave.
    const std::vector<int> g = ints(r["view"]);
    xdotool({"mousemove", "--sync", std::to_string(g[0] + g[2] / 2), std::to_string(g[1] + g[3] / 2)});
    keys({"4"});
    r = ask();
    EXPECT_EQ(r["zoom"], "4");
    c = ints(r["content"]), s = ints(r["scroll"]);
    ask("grab file4.ppm");
    p = readPpm(workDir + "/file4.ppm");
    EXPECT_EQ(weaveViewMismatches(p, 4, s[0], s[1], c[0], c[1]), 0);
    qdriver::screenshot("quillo_fabric_view_from_file.png");
}

// qsim render of the same fabric file, with the view's zoom, picture
// rectangle, band split and test seed, writes exactly the pixels the view
// shows: both start the fabric model through the same routine.
TEST_F(FabricViewFromFile, QsimRendersThePixelsTheViewShows) {
    const std::string fabric = home.file("random.fab");
    for (int n : {1, 4})
        for (int kind : {1, 9, 13})
            for (int zoom : {2, -3}) {
                const std::string what =
                    "processes " + std::to_string(n) + " kind " + std::to_string(kind) + " zoom " + std::to_string(zoom);
                SCOPED_TRACE(what);
                Report r = ask("set " + std::to_string(kind) + " " + std::to_string(zoom) + " " + std::to_string(n));
                ASSERT_EQ(r["kind"], std::to_string(kind));
                r = ask("picture shown.ppm");
                ASSERT_EQ(r["exactdpi"], "1");
                const std::string rendered = home.file("qsim.ppm");
                unlink(rendered.c_str());
                const std::vector<std::string> args = {
                    "env", "HOME=" + home.path(), qtest::runDir() + "/bin/qsim", "render", fabric,
                    "--kind", std::to_string(kind), "--zoom", r["zoom"], "--thousandths", r["thousandths"],
                    "--extent-mode", r["extent"], "--dpi", r["dpi"], "--size", r["picture"], "--rect", r["rect"],
                    "--seed", "4242", "--processes", r["processes"], "--segment-width", r["segment"],
                    "--bpp", "4", "-o", rendered};
                std::string out;
                ASSERT_EQ(qtest::run(args, &out), 0) << out;
                qtest::Raster shown, wanted;
                ASSERT_TRUE(qtest::parsePnm(qtest::readFile(workDir + "/shown.ppm"), shown));
                ASSERT_TRUE(qtest::parsePnm(qtest::readFile(rendered), wanted));
                ASSERT_EQ(shown.width, wanted.width);
                ASSERT_EQ(shown.height, wanted.height);
                ASSERT_GT(shown.width * shown.height, 10000);
                long bad = 0;
                for (size_t i = 0; i < shown.samples.size(); ++i) bad += shown.samples[i] != wanted.samples[i];
                EXPECT_EQ(bad, 0);
                // Not one flat colour: the simulation shows the weave's threads.
                std::set<uint32_t> colours;
                for (size_t i = 0; i + 2 < wanted.samples.size(); i += 3)
                    colours.insert(uint32_t(wanted.samples[i]) << 16 | uint32_t(wanted.samples[i + 1]) << 8 |
                                   wanted.samples[i + 2]);
                EXPECT_GE(colours.size(), kind == 13 ? 20u : 2u);
            }
}

TEST_F(FabricViewGui, ViewsEqualTheRenderersBandsWithTheTestSeed) {
    ask("fabric");
    for (int n : {1, 4})
        for (int kind : {1, 9, 13})
            for (int zoom : {1, 3, -2, 0}) {
                SCOPED_TRACE("processes " + std::to_string(n) + " kind " + std::to_string(kind) + " zoom " +
                             std::to_string(zoom));
                Report r = ask("set " + std::to_string(kind) + " " + std::to_string(zoom) + " " + std::to_string(n));
                EXPECT_EQ(r["kind"], std::to_string(kind));
                r = ask("compare");
                EXPECT_EQ(r["mismatch"], "0");
            }
    qdriver::screenshot("quillo_fabric_view_seeded.png");
}

TEST_F(FabricViewGui, BandsChildrenAndTheModifiedFlag) {
    ask("fabric");
    Report r = ask("set 13 1 4");
    // Four bands of 250 rows side by side in one round of children; the
    // parent's (the last) shown first. A region of 100 columns or more goes
    // in pieces of at most 512 rows, each shown whole once its bands are in.
    const std::pair<const char *, const char *> cases[] = {{"80", "750:250,0:250,250:250,500:250,"},
                                                           {"99", "750:250,0:250,250:250,500:250,"},
                                                           {"100", "0:500,500:500,"},
                                                           {"200", "0:500,500:500,"}};
    for (const auto &[width, puts] : cases) {
        r = ask(std::string("bands ") + width);
        if (r["shm"] == "1") {
            EXPECT_EQ(r["puts"], puts) << width;
        }
    }
    ask("children start");
    for (int i = 0; i < 4; ++i) ask("children redraw");  // 100 redraws
    r = ask("children end");
    EXPECT_EQ(r["otherkept"], "1");
    EXPECT_EQ(r["noneleft"], "1");
    r = ask("modified");
    EXPECT_EQ(r["modifiedafter"], "10");
    // The modified indicator: the square between the scroll bars in the
    // interface colour of each state.
    r = ask("indicator");
    EXPECT_EQ(r["indicator"], "11") << r["cornersize"];
    r = ask("farscroll");
    EXPECT_EQ(r["farscrollkept"], "1");
    // The redisplay splits a new warp pattern onto the two beams again.
    r = ask("beams 4A2B 2A6B");
    EXPECT_EQ(r["beamsbefore"], "3 3");
    EXPECT_EQ(r["beamsafter"], "4 4 8");
}

namespace {
bool dark(const ViewPicture &p, int x, int y) { return p.grey(x, y) < 60 && p.rgb[size_t(3 * (y * p.w + x) + 2)] < 60; }
}  // namespace

TEST_F(FabricViewGui, RulerTicksLabelsEndAndDrag) {
    ask("fabric");
    ask("set 1 6 1");
    Report r = ask("rulermode 1");
    ask("grabruler zoom6.ppm");
    ViewPicture p = readPpm(workDir + "/zoom6.ppm");
    ASSERT_GT(p.w, 200);
    const int h = ints(r["scroll"])[0];
    // Zoom 6: every thread (6 pixels) a tick; every tenth a long one.
    for (int x = 1; x < 180; ++x) {
        const bool tick = (x + h) % 6 == 0;
        EXPECT_EQ(dark(p, x, p.h - 2), tick) << x;
        if (tick) {
            EXPECT_EQ(dark(p, x, p.h - 1 - 8), ((x + h) / 6) % 10 == 0) << x;
        }
    }
    // 1/4: in hundreds of threads, a tick every 25 pixels.
    r = ask("set 1 -4 1");
    const std::string fontMade = ask("rulermode 1")["rulerfont"];
    ask("grabruler quarter.ppm");
    p = readPpm(workDir + "/quarter.ppm");
    const int hq = ints(r["scroll"])[0], pictureEnd = ints(r["content"])[0] - hq;
    for (int x = 1; x < std::min(180, pictureEnd); ++x) EXPECT_EQ(dark(p, x, p.h - 2), (x + hq) % 25 == 0) << x;
    qdriver::screenshot("quillo_fabric_view_rulers.png");

    // The labels are written with the shell's Xft font: dark pixels in the
    // label band between the ticks.
    {
        auto inkedIn = [&](const ViewPicture &q) {
            int n = 0;
            for (int y = 0; y < q.h / 2; ++y)
                for (int x = 1; x < std::min(180, pictureEnd); ++x) n += dark(q, x, y);
            return n;
        };
        int inked = inkedIn(p);
        // On a loaded machine the labels can come after the ticks: the
        // ruler is read again for a few seconds.
        for (int i = 0; i < 25 && inked <= 10; ++i) {
            std::this_thread::sleep_for(200ms);
            ask("grabruler quarter-again.ppm");
            inked = inkedIn(readPpm(workDir + "/quarter-again.ppm"));
        }
        EXPECT_GT(inked, 10) << "font made " << fontMade << ", picture ends at " << pictureEnd << ", ruler " << p.w
                             << "x" << p.h;
    }

    // Another tick unit and ruler width: long ticks 3 units, others 1 (zoom 6,
    // every thread a tick), drawn from the bottom of the given width.
    ask("set 1 6 1");
    ask("rulermode 1");
    r = ask("rulerlook 4 20");
    EXPECT_EQ(r["rulerfont"], "1");
    ask("grabruler look.ppm");
    qdriver::screenshot("quillo_fabric_view_rulers_look.png");
    p = readPpm(workDir + "/look.ppm");
    {
        const int hl = ints(r["scroll"])[0];
        for (int x = 1; x < 180; ++x) {
            if ((x + hl) % 6 != 0) continue;
            // Above the short ticks (the labels stand over the others).
            const int v = (x + hl) / 6, len = v % 10 == 0 ? 12 : v % 5 == 0 ? 8 : 4;
            EXPECT_TRUE(dark(p, x, 19 - len + 1)) << x;
            if (v % 5 != 0) {
                EXPECT_FALSE(dark(p, x, 19 - len - 1)) << x;
            }
            EXPECT_FALSE(dark(p, x, p.h - 2)) << x;  // nothing below the width
        }
    }
    ask("rulerlook 3 0");

    // The corner box cycles length and threads (no design image).
    r = ask("rulermode 0");
    qdriver::clickOn(r["corner"]);
    EXPECT_EQ(ask()["rulermode"], "1");
    qdriver::clickOn(r["corner"]);
    EXPECT_EQ(ask()["rulermode"], "0");

    // A picture shorter than the ruler: the end line, no ticks beyond.
    ask("set 1 2 1");
    ask("rulermode 1");
    r = ask("extent 1");
    const int end = ints(r["content"])[0];
    ASSERT_EQ(end, kEnds * 2);
    ask("grabruler short.ppm");
    p = readPpm(workDir + "/short.ppm");
    EXPECT_GT(p.rgb[size_t(3 * (p.h / 2 * p.w + end))], 150);       // the red end line
    EXPECT_LT(p.rgb[size_t(3 * (p.h / 2 * p.w + end)) + 1], 60);
    // Ticks reach the ruler's lower edge; the texts beside the line stand above it.
    for (int x = end + 1; x < p.w; ++x) EXPECT_FALSE(dark(p, x, p.h - 1)) << x;

    // A drag from x = 200 counts from there: 0 at 200, no ticks left of it;
    // the zero then follows the pointer (to 260). The length ruler keeps the
    // scale and label step of the view meanwhile.
    r = ask("extent 0");
    const std::vector<int> g = ints(r["rulerh"]);
    const std::string lengthScale = ask("rulermode 0")["rulerscale"];
    ask("rulermode 1");
    xdotool({"mousemove", "--sync", std::to_string(g[0] + 200), std::to_string(g[1] + g[3] - 3)});
    xdotool({"mousedown", "1"});
    for (const int at : {200, 260}) {
        SCOPED_TRACE(at);
        if (at != 200) xdotool({"mousemove", "--sync", std::to_string(g[0] + at), std::to_string(g[1] + g[3] - 3)});
        r = ask("grabruler drag.ppm");
        EXPECT_EQ(r["drag"], std::to_string(at));
        p = readPpm(workDir + "/drag.ppm");
        EXPECT_TRUE(dark(p, at, p.h - 1 - 8));  // value 0: a long tick
        // Tens of threads at zoom 2: value 1 twenty pixels on, a short tick.
        EXPECT_TRUE(dark(p, at + 20, p.h - 2));
        EXPECT_FALSE(dark(p, at + 20, p.h - 1 - 8));
        for (int x = 0; x < at; ++x) EXPECT_FALSE(dark(p, x, p.h - 2)) << x;
    }
    EXPECT_EQ(ask("rulermode 0")["rulerscale"], lengthScale);
    ask("rulermode 1");
    xdotool({"mouseup", "1"});
    EXPECT_EQ(ask()["drag"], "0");
}

// In the simulation the length ruler counts from the end of the margin
// before the pattern, on both sides; the thread ruler measures its scale past
// the margin too.
TEST_F(FabricViewGui, SimulationRulersCountFromTheMargin) {
    ask("fabric");
    ask("set 13 1 1");
    for (const char *margin : {"0", "30"}) {
        SCOPED_TRACE(margin);
        Report r = ask(std::string("rulermargin ") + margin);
        for (const char *side : {"margin0", "margin1"}) {
            const std::vector<int> m = ints(r[side]);
            ASSERT_EQ(m.size(), 4u) << side;
            EXPECT_GT(m[1], 100) << side;
            EXPECT_EQ(m[2], m[1]) << side;  // every value counts from the margin's end
            if (std::string(margin) == "0") {
                EXPECT_EQ(m[0], 0) << side;
                EXPECT_EQ(m[3], 0) << side;
            } else {
                EXPECT_GT(m[0], 10) << side;  // some pixels
                EXPECT_GT(m[3], 10) << side;  // and so differs from the picture's pixel
            }
        }
        for (const char *side : {"threadscale0", "threadscale1"}) {
            const std::vector<int> t = ints(r[side]);
            ASSERT_EQ(t.size(), 3u) << side;
            const int scale = t[2] > 25 ? (t[2] / 10 > 25 ? 100 : 10) : 1;
            EXPECT_EQ(t[0], scale) << side;
            EXPECT_EQ(t[1], t[2] / scale >= 4 ? 10 : 5) << side;
        }
    }
}

TEST_F(FabricViewGui, APictureLowerThanTheViewSitsAtTheBottom) {
    ask("fabric");
    ask("set 1 2 1");
    Report r = ask("extent 1");  // one repeat: 58 x 46 pixels
    const std::vector<int> c = ints(r["content"]), s = ints(r["scroll"]);
    ASSERT_EQ(c, (std::vector<int>{kEnds * 2, kPicks * 2}));
    ask("grab low.ppm");
    ViewPicture p = readPpm(workDir + "/low.ppm");
    ASSERT_GT(p.h, c[1]);
    // The background's grey level (the view's background is a grey).
    const int background = std::stoi(r["background"]) & 255;
    EXPECT_EQ(weaveViewMismatches(p, 2, s[0], s[1], c[0], c[1], background), 0);
    EXPECT_EQ(p.grey(0, p.h - 1 - c[1]), background);  // the row above the picture is cleared
}

// A thread flashed in a weave view whose picture is smaller than the view:
// the highlight covers the thread's strip where the picture is and leaves
// the cleared background beside it alone.
TEST_F(FabricViewGui, AFlashedThreadIsMarkedOverThePictureOnly) {
    ask("fabric");
    ask("set 1 2 1");
    Report r = ask("extent 1");
    const std::vector<int> c = ints(r["content"]), s = ints(r["scroll"]);
    ASSERT_EQ(c.size(), 2u);
    ASSERT_EQ(s.size(), 2u);
    for (int side : {0, 1}) {
        SCOPED_TRACE("side " + std::to_string(side));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // an earlier highlight is gone
        ask("grab before.ppm");
        const ViewPicture before = readPpm(workDir + "/before.ppm");
        ASSERT_GT(before.h, c[1] - s[1]);
        ASSERT_GT(before.w, c[0] - s[0]);
        ask("flash " + std::to_string(side) + " 3");
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ask("grab flashed.ppm");
        const ViewPicture flashed = readPpm(workDir + "/flashed.ppm");
        ASSERT_EQ(flashed.w, before.w);
        ASSERT_EQ(flashed.h, before.h);
        const int right = c[0] - s[0], top = before.h - (c[1] - s[1]);
        int inside = 0, outside = 0;
        for (int y = 0; y < before.h; ++y)
            for (int x = 0; x < before.w; ++x) {
                const size_t i = size_t(3 * (y * before.w + x));
                const bool changed = before.rgb[i] != flashed.rgb[i] || before.rgb[i + 1] != flashed.rgb[i + 1] ||
                                     before.rgb[i + 2] != flashed.rgb[i + 2];
                (x < right && y >= top ? inside : outside) += changed;
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }
}

namespace {
bool samePicture(const ViewPicture &a, const ViewPicture &b) { return a.w == b.w && a.h == b.h && a.rgb == b.rgb; }
}  // namespace

// Scroll steps through the scroll bars' arrows and troughs, as the user
// clicks them: the copied picture and the rendered strip give the pixels of
// a fresh render of the whole view (weave views: nothing random in them).
TEST_F(FabricViewGui, ScrollStepsGiveTheFreshRendersPixels) {
    ask("fabric");
    for (int kind : {1, 9}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        Report r = ask("set " + std::to_string(kind) + " 3 1");
        ASSERT_EQ(r["kind"], std::to_string(kind));
        const std::vector<int> h = ints(r["hbar"]), v = ints(r["vbar"]);
        ASSERT_EQ(h.size(), 4u);
        ASSERT_EQ(v.size(), 4u);
        struct Click {
            const char *what;
            int x, y;
        } clicks[] = {
            {"right arrow", h[0] + h[2] - h[3] / 2, h[1] + h[3] / 2},
            {"right trough", h[0] + h[2] - h[3] - 4, h[1] + h[3] / 2},
            {"left arrow", h[0] + h[3] / 2, h[1] + h[3] / 2},
            {"up arrow", v[0] + v[2] / 2, v[1] + v[2] / 2},
            {"down arrow", v[0] + v[2] / 2, v[1] + v[3] - v[2] / 2},
        };
        std::vector<int> scroll = ints(r["scroll"]);
        int moved = 0;
        for (const Click &c : clicks) {
            SCOPED_TRACE(c.what);
            xdotool({"mousemove", "--sync", std::to_string(c.x), std::to_string(c.y)});
            xdotool({"click", "1"});
            r = ask("grab stepped.ppm");
            const std::vector<int> now = ints(r["scroll"]), content = ints(r["content"]);
            moved += now != scroll;
            scroll = now;
            const ViewPicture stepped = readPpm(workDir + "/stepped.ppm");
            if (kind == 1) {
                EXPECT_EQ(weaveViewMismatches(stepped, 3, now[0], now[1], content[0], content[1]), 0);
            }
            ask("redraw");
            ask("grab fresh.ppm");
            EXPECT_TRUE(samePicture(stepped, readPpm(workDir + "/fresh.ppm")));
        }
        EXPECT_GE(moved, 4);  // every click but one at an end moved the picture
    }
    qdriver::screenshot("quillo_fabric_view_scrolled.png");
}

// A resize keeps the picture row at the top of the view and renders only
// what it uncovers: a lower or narrower view nothing, a higher one its new
// rows; at the bottom of the picture a higher view shows rows above it.
TEST_F(FabricViewGui, AResizeKeepsTheTopRowAndRendersOnlyWhatIsNew) {
    ask("fabric");
    Report r = ask("set 1 2 1");
    std::vector<int> c = ints(r["content"]), size = ints(r["size"]);
    ASSERT_GT(c[1], size[1] + 200) << "a picture higher than the view";
    r = ask("vscroll 20");
    auto topRow = [&](Report rep) {
        const std::vector<int> cc = ints(rep["content"]), ss = ints(rep["size"]), sc = ints(rep["scroll"]);
        return cc[1] - ss[1] - sc[1];
    };
    const int top = topRow(r);
    struct Step {
        const char *what;
        int dw, dh;
        bool topKept;
    } steps[] = {
        {"lower", 0, -40, true}, {"narrower", -30, 0, true}, {"higher", 0, 40, true}, {"wider", 30, 0, true},
        {"higher than the rows below", 0, 60, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        const std::vector<int> before = ints(ask()["size"]);
        const int vBefore = ints(ask()["scroll"])[1];
        ask("resize " + std::to_string(s.dw) + " " + std::to_string(s.dh));
        std::this_thread::sleep_for(300ms);
        r = ask("shown");
        const std::vector<int> after = ints(r["size"]), scroll = ints(r["scroll"]);
        ASSERT_EQ(after[0] - before[0], s.dw);
        ASSERT_EQ(after[1] - before[1], s.dh);
        EXPECT_EQ(r["recordedheight"], "1024");
        if (s.topKept) {
            EXPECT_EQ(topRow(r), top);
        }
        // Only the new rows or columns, and the rows the picture moved down by.
        const int64_t added = int64_t(std::max(0, s.dw)) * after[1] + int64_t(std::max(0, s.dh)) * after[0];
        const int64_t movedDown = s.topKept ? 0 : int64_t(s.dh - vBefore) * after[0];
        EXPECT_LE(std::stoll(r["shownarea"]), added + movedDown);
        if (!s.topKept) {
            EXPECT_EQ(scroll[1], 0);
        }
        ask("grab resized.ppm");
        const ViewPicture p = readPpm(workDir + "/resized.ppm");
        EXPECT_EQ(weaveViewMismatches(p, 2, scroll[0], scroll[1], c[0], c[1]), 0);
    }
    qdriver::screenshot("quillo_fabric_view_resized.png");
}

// With a design image the corner cycles through three modes; in the third
// the horizontal ruler shows the image's strip along the view (here one
// image pixel a thread, two pixels at zoom 2) and nothing else.
TEST_F(FabricViewGui, TheDesignImageRulerShowsTheImageAlongTheView) {
    ask("fabric");
    ask("set 1 2 1");
    Report r = ask("design");
    ask("rulermode 0");
    for (const char *mode : {"1", "2", "0"}) {
        qdriver::clickOn(r["corner"]);
        EXPECT_EQ(ask()["rulermode"], mode);
    }
    qdriver::clickOn(r["corner"]);
    qdriver::clickOn(r["corner"]);
    r = ask("grabruler design.ppm");
    ASSERT_EQ(r["rulermode"], "2");
    const ViewPicture p = readPpm(workDir + "/design.ppm");
    const int h = ints(r["scroll"])[0];
    int bad = 0;
    for (int x = 0; x < std::min(400, p.w); ++x)
        for (int y : {1, p.h / 2, p.h - 2}) {
            const uint8_t *px = &p.rgb[size_t(3 * (y * p.w + x))];
            const bool red = ((x + h) / 2) % 4 < 2;
            // The image's pixel colour dominates (the samples stay inside it).
            if (red ? !(px[0] > 200 && px[2] < 60) : !(px[2] > 200 && px[0] < 60)) ++bad;
        }
    EXPECT_EQ(bad, 0);
    qdriver::screenshot("quillo_fabric_view_design_ruler.png");
}

// Between weave view and simulation the threads at the left and bottom
// edges stay; code 8 leads from a weave view to kind 13 at zoom 1 and does
// nothing in the simulation; a cell area of 120 pixels is left alone.
// The densities window (window 4), the colour switches and the redraw
// controls as the resource file builds and wires them: a typed density or
// repeat width reaches the fabric and the other fields follow; the switch
// letters reach the renderer's tables at the next redraw.
TEST_F(FabricViewGui, DensityFieldsColourSwitchesAndRedrawControls) {
    ask("fabric");  // 600 ends, warp 300 and weft 250 threads per 10 cm
    Report r = ask("kind 1");
    r = ask("densities");
    EXPECT_EQ(r["redraw"].substr(0, 2), "00") << r["redraw"];
    // In centimetres: 30 and 25 threads, 600 ends over 20 cm.
    const std::vector<std::string> shown = [&] {
        std::vector<std::string> v;
        std::istringstream in(r["fields"]);
        for (std::string w; in >> w;) v.push_back(w);
        return v;
    }();
    ASSERT_EQ(shown.size(), 4u) << r["fields"];
    EXPECT_EQ(shown[0], "30");
    EXPECT_EQ(shown[1], "25");
    EXPECT_EQ(shown[2], "20");

    ask("field 230 20");
    r = ask("densities");
    EXPECT_EQ(r["density"], "300 200");
    // The ends over 10 cm: 60 threads a centimetre.
    ask("field 234 10");
    r = ask("densities");
    EXPECT_EQ(r["density"], "600 200");
    EXPECT_EQ(r["fields"].substr(0, 6), "60 20 ") << r["fields"];
    // A length over no picks sets no density.
    ask("weftrepeat 0");
    ask("field 235 5");
    r = ask("densities");
    EXPECT_EQ(r["density"], "600 200");

    ask("kind 13");
    ask("field 365 bC");
    ask("field 410 a");
    // The warp colours' fields of the same window.
    ask("field 364 aB");
    ask("field 409 c");
    ask("switchwindow");
    qdriver::screenshot("quillo_colour_switches.png");
    r = ask("densities");
    std::string a(50, '1'), b(50, '1');
    a[0] = a[1] = a[26] = a[27] = a[49] = '0';
    b[2] = b[25] = b[49] = '0';
    EXPECT_EQ(r["switchesa"], a);
    EXPECT_EQ(r["switchesb"], b);
    const std::vector<int> limit = ints(r["redraw"].substr(r["redraw"].find("limit") + 6));
    ASSERT_EQ(limit.size(), 1u);
    const char on = 3 > limit[0] ? '1' : '0';
    EXPECT_EQ(r["redraw"].substr(0, 2), std::string(2, on)) << r["redraw"];
}

TEST_F(FabricViewGui, KindSwitchesKeepTheEdgesCodeEightAndCellAreas) {
    ask("fabric");
    ask("set 1 3 1");
    ask("hscroll 300");
    Report r = ask("vscroll 90");
    const std::vector<int> edges = ints(r["edges"]);
    ASSERT_EQ(edges.size(), 2u);
    ASSERT_GT(edges[0], 50);
    for (const char *kind : {"13", "1", "15", "9"}) {
        SCOPED_TRACE(std::string("kind ") + kind);
        r = ask(std::string("kind ") + kind);
        ASSERT_EQ(r["kind"], kind);
        const std::vector<int> now = ints(r["edges"]);
        EXPECT_NEAR(now[0], edges[0], 1) << r["content"] << " " << r["scroll"] << " " << r["thousandths"];
        EXPECT_NEAR(now[1], edges[1], 1) << r["content"] << " " << r["scroll"];
    }

    // From the simulation to a weave view the field shows the weave view's
    // zoom: 2600 gives x3, 300 the reduction 1/3 (333).
    for (const auto &[typed, weave] : {std::pair{"2600", "3000"}, std::pair{"300", "333"}}) {
        ask("set 13 1 1");
        ask(std::string("zoomtext ") + typed);
        r = ask("kind 1");
        EXPECT_EQ(r["thousandths"], weave) << typed;
        EXPECT_EQ(r["zoomfield"], weave) << typed;
    }

    // Code 8: from the weave view to kind 13 at zoom 1 ...
    r = ask("code 8");
    EXPECT_EQ(r["kind"], "13");
    EXPECT_EQ(r["thousandths"], "1000");
    // ... and nothing in the simulation.
    ask("set 13 2 1");
    r = ask("code 8");
    EXPECT_EQ(r["kind"], "13");
    EXPECT_EQ(r["thousandths"], "2000");

    // Zoom 8: 2 x 4 + 3 threads span 88 pixels and are rendered again,
    // 2 x 6 + 3 threads span 120 and are not.
    ask("set 1 8 1");
    r = ask("cellarea 4");
    EXPECT_EQ(r["cellputs"], "88x88,");
    r = ask("cellarea 6");
    EXPECT_EQ(r["cellputs"], "");
}
