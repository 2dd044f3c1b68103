// The busy cursor over the long steps of a design: the conversion shows it
// from the menu entry through the kernel and gives the window its normal
// cursor before the dispatch that brings the views up to date, and the
// jacquard window shows it from the menu entry until the window has come up
// and drawn. The cursor is what the X
// server shows under the pointer (XFixes), compared with the watch cursor.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"

#include "fabric/load_dispatch.h"
#include "motifc/xhelpers.h"
#include "shell/loaddriver.h"
#include "simulation/render/thread_positions.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <Xm/XmAll.h>

namespace {

using namespace inproc;

std::string reportPath, designPath;

// The shape of the cursor the server shows now (the alpha of its pixels: the
// program may colour its cursors), with its size.
// The pointer moves by a pixel first: the server takes a new cursor of the
// window under the pointer when the pointer moves.
std::vector<unsigned long> cursorShown() {
    Display *dpy = XtDisplay(topLevel);
    static int step = 1;
    step = -step;
    XWarpPointer(dpy, None, None, 0, 0, 0, 0, step, 0);
    XSync(dpy, False);
    usleep(50000);
    std::vector<unsigned long> pixels;
    if (XFixesCursorImage *c = XFixesGetCursorImage(dpy)) {
        for (size_t i = 0; i < size_t(c->width) * size_t(c->height); ++i) pixels.push_back(c->pixels[i] >> 24 & 0xff);
        pixels.push_back(c->width);
        pixels.push_back(c->height);
        XFree(c);
    }
    return pixels;
}

std::vector<unsigned long> watchPixels, normalPixels;

int difference(const std::vector<unsigned long> &a, const std::vector<unsigned long> &b) {
    if (a.size() != b.size()) return 1 << 20;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// "watch" when the cursor shown is nearer the watch than the normal cursor.
std::string cursorName() {
    const std::vector<unsigned long> now = cursorShown();
    return difference(now, watchPixels) < difference(now, normalPixels) ? "watch" : "normal";
}

std::string cursorAtViews;
void (*originalRedrawViews)() = nullptr;

void activate(const char *name) {
    if (Widget w = XtNameToWidget(topLevel, (std::string("*") + name).c_str()))
        XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    Display *dpy = XtDisplay(topLevel);
    Widget main = slot(kSlotMainWindow);
    Dimension w = 0, h = 0;
    XtVaGetValues(main, XmNwidth, &w, XmNheight, &h, nullptr);
    XWarpPointer(dpy, None, XtWindow(main), 0, 0, 0, 0, w / 2, h / 2);
    pump(200ms);
    // The watch cursor as the server draws it, for comparison.
    Cursor watch = XCreateFontCursor(dpy, XC_watch);
    XDefineCursor(dpy, XtWindow(main), watch);
    XWarpPointer(dpy, None, XtWindow(main), 0, 0, 0, 0, w / 2 + 1, h / 2 + 1);
    pump(200ms);
    watchPixels = cursorShown();
    XUndefineCursor(dpy, XtWindow(main));
    normalPixels = cursorShown();
    out << "start " << cursorName() << "\n";
    loadFileByType(designPath.c_str(), kLoadDesignImage);
    pumpUntil([] { return designImage.width == 40; });
    out << "design " << designImage.width << "x" << designImage.height << " " << cursorName() << "\n";
    // Jacquard > Jacquard window...: the watch from the choice until the
    // window has come up, then the normal cursor.
    activate("jacquardWindowEntry");
    out << "jacquard-chosen " << cursorName() << "\n";
    pumpUntil([] { return windowMapped[9] != 0; });
    pump(1000ms);
    // The main window in front, the pointer over it.
    XRaiseWindow(dpy, XtWindow(shellOf(main)));
    XWarpPointer(dpy, None, XtWindow(main), 0, 0, 0, 0, w / 2, h / 2);
    pump(300ms);
    out << "jacquard-shown " << windowMapped[9] << " " << cursorName() << "\n";
    // Jacquard > Convert design: the last step of the conversion (the
    // consumption window and report) still runs under the watch.
    originalRedrawViews = jacquardLinks.redrawViews;
    jacquardLinks.redrawViews = [] {
        cursorAtViews = cursorName();
        if (originalRedrawViews) originalRedrawViews();
    };
    activate("convertDesignEntry");
    out << "convert-chosen " << cursorName() << "\n";
    pumpUntil([] { return conversionDone && weaveState.ends == 40 && !conversionPending; });
    out << "weave " << weaveState.ends << "x" << weaveState.picks << "\n";
    out << "views " << cursorAtViews << "\n";
    out << "after " << cursorName() << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}


// A new user's conversion: no setup file, a two-colour design, Jacquard >
// Convert design.
void defaultWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    loadFileByType(designPath.c_str(), kLoadDesignImage);
    pumpUntil([] { return designImage.width == 40; });
    activate("convertDesignEntry");
    pumpUntil([] { return !conversionPending; }, 10s);
    pump(1000ms);
    Widget error = slot(kSlotErrorDialog);
    XmString text = nullptr;
    if (error) XtVaGetValues(error, XmNmessageString, &text, nullptr);
    char *plain = text ? static_cast<char *>(XmStringUnparse(text, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL)) : nullptr;
    out << "weave " << weaveState.ends << "x" << weaveState.picks << "\n";
    out << "done " << conversionDone << "\n";
    out << "message " << jacquardLastMessage << "\n";
    out << "error-shown " << (error && XtIsManaged(error)) << " " << (plain ? plain : "") << "\n";
    XtFree(plain);
    if (error) XtUnmanageChild(error);
    // With a weave on each colour the same choice converts.
    for (int p = 0; p < designImage.designColorCount; ++p) {
        BitMatrix &m = jacquardAssignment.weaveEntries[p].matrix;
        allocMatrix(&m, 2, 2);
        setMatrixBit(&m, p, 0, 1);
        setMatrixBit(&m, 1 - p, 1, 1);
    }
    activate("convertDesignEntry");
    pumpUntil([] { return conversionDone && weaveState.ends == 40 && !conversionPending; });
    out << "assigned " << designImage.designColorCount << " " << weaveState.ends << "x" << weaveState.picks << "\n";
    out.close();
    _exit(0);
}

// A large design read in bands: the progress dialog's state at each band.
std::vector<std::string> progressSeen;
void (*originalShowProgress)(int, int, int, const char *) = nullptr;

std::string progressState() {
    Widget dialog = slot(kSlotProgressDialog);
    int value = -1;
    if (Widget scale = slot(kSlotProgressScale)) XmScaleGetValue(scale, &value);
    std::string info = widgetLabelText(slot(kSlotProgressInfo));
    for (char &c : info)
        if (c == '\n') c = '|';
    return std::string(dialog && XtIsManaged(dialog) ? "shown" : "hidden") + " " + std::to_string(value) + " " + info +
           " " + widgetLabelText(slot(kSlotProgressLabel));
}

void largeDesignWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    LoadDriverHooks hooks = loadDriverHooks();
    originalShowProgress = hooks.showProgress;
    hooks.showProgress = [](int percent, int width, int height, const char *path) {
        if (originalShowProgress) originalShowProgress(percent, width, height, path);
        progressSeen.push_back(std::to_string(percent) + " " + progressState());
    };
    setLoadDriverHooks(hooks);
    loadFileByType(designPath.c_str(), kLoadDesignImage);
    pumpUntil([] { return designImage.width == 1400; });
    out << "design " << designImage.width << "x" << designImage.height << " " << int(designImage.imageType) << "\n";
    out << "bands " << progressSeen.size() << "\n";
    for (size_t i = 0; i < progressSeen.size(); ++i)
        if (i < 2 || i + 2 >= progressSeen.size()) out << "band" << i << " " << progressSeen[i] << "\n";
    // The rows came in their places: a blue top left quarter on red.
    auto at = [](int x, int y) { return int(designImage.pixels[size_t(y) * designImage.bytesPerRow + x]); };
    out << "pixels " << (at(0, 0) == at(699, 499)) << (at(0, 0) != at(700, 0)) << (at(0, 0) != at(0, 500))
        << (at(700, 999) == at(1399, 500)) << (at(700, 999) == at(0, 999)) << "\n";
    out << "after " << progressState() << "\n";
    out.close();
    _exit(0);
}

}  // namespace

TEST(BusySteps, ConversionAndJacquardWindowShowTheWatchUntilTheirWorkIsDone) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    designPath = home.file("blocks.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "40x30", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 19,29",
                          "-type", "Palette", "-define", "png:color-type=3", designPath}),
              0);
    const Walk r = runQuilloWalk(server, home, "#PARTIAL_CONVERSION=1\n#END\n", walk, &reportPath);
    EXPECT_TRUE(r.exitedCleanly()) << r.status << "\n" << r.output;
    auto report = r.report;
    std::string all;
    for (const auto &[k, v] : report) all += k + " " + v + "\n";
    EXPECT_EQ(report["start"], "normal") << r.output;
    EXPECT_EQ(report["design"], "40x30 normal");
    EXPECT_EQ(report["jacquard-chosen"], "watch");
    EXPECT_EQ(report["jacquard-shown"], "1 normal");
    EXPECT_EQ(report["convert-chosen"], "watch") << all;
    EXPECT_EQ(report["weave"], "40x30") << r.output;
    // The busy cursor goes before the dispatch that redraws the views.
    EXPECT_EQ(report["views"], "normal");
    EXPECT_EQ(report["after"], "normal");
}

TEST(BusySteps, ANewUserIsToldThatEveryColourNeedsAWeaveAndConvertsOnceEachHasOne) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    designPath = home.file("blocks.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "40x30", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 19,29",
                          "-type", "Palette", "-define", "png:color-type=3", designPath}),
              0);
    const Walk r = runQuilloWalk(server, home, "", defaultWalk, &reportPath);
    EXPECT_TRUE(r.exitedCleanly()) << r.status << "\n" << r.output;
    std::string all;
    for (const auto &[k, v] : r.report) all += k + " " + v + "\n";
    // Every colour needs a weave unless partial conversion is on: the user
    // is told so and the weave stays as it was.
    EXPECT_EQ(r.report.at("error-shown"), "1 Not every colour has a weave.") << all << r.output;
    EXPECT_EQ(r.report.at("done"), "0");
    EXPECT_EQ(r.report.at("weave"), "2x2");
    EXPECT_EQ(r.report.at("assigned"), "2 40x30") << all;
}


TEST(BusySteps, ALargeDesignShowsTheShareOfItsRowsReadInTheProgressDialog) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    designPath = home.file("Mušter dossier é.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "1400x1000", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 699,499",
                          "-type", "Palette", "-define", "png:color-type=3", designPath}),
              0);
    const Walk r = runQuilloWalk(server, home, "", largeDesignWalk, &reportPath);
    EXPECT_TRUE(r.exitedCleanly()) << r.status << "\n" << r.output;
    auto report = r.report;
    std::string all;
    for (const auto &[k, v] : report) all += k + " " + v + "\n";
    EXPECT_EQ(report["design"], "1400x1000 1") << all << r.output;
    // Twenty bands of 50 rows: the share after each of the first nineteen,
    // then the dialog taken down.
    EXPECT_EQ(report["bands"], "20") << all;
    EXPECT_EQ(report["band0"], "5 shown 5 Loading|1400 x 1000 Mušter dossier é.png") << all;
    EXPECT_EQ(report["band1"], "10 shown 10 Loading|1400 x 1000 Mušter dossier é.png") << all;
    EXPECT_EQ(report["band18"], "95 shown 95 Loading|1400 x 1000 Mušter dossier é.png") << all;
    EXPECT_EQ(report["band19"].substr(0, 9), "-1 hidden") << all;
    EXPECT_EQ(report["pixels"], "11111") << all;
    EXPECT_EQ(report["after"].substr(0, 6), "hidden") << all;
}

namespace {
// With the simulation shown, a conversion draws the fabric view once: the
// thread pixel tables of both sides are built once each.
void simulationWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    loadFileByType(designPath.c_str(), kLoadDesignImage);
    pumpUntil([] { return designImage.width == 400; });
    for (int p = 0; p < designImage.designColorCount; ++p) {
        BitMatrix &m = jacquardAssignment.weaveEntries[p].matrix;
        allocMatrix(&m, 8, 8);
        for (int y = 0; y < 8; ++y) setMatrixBit(&m, (y * 3 + p) % 8, y, 1);
    }
    activate("simulationButton");
    pump(1000ms);
    activate("jacquardWindowEntry");
    pumpUntil([] { return windowMapped[9] != 0; });
    pump(1000ms);
    const int before = threadPixelTableBuilds;
    int atEnd = -1;
    static int *atEndPtr = &atEnd;
    static int beforeBuilds = before;
    originalRedrawViews = jacquardLinks.redrawViews;
    jacquardLinks.redrawViews = [] {
        *atEndPtr = threadPixelTableBuilds - beforeBuilds;
        if (originalRedrawViews) originalRedrawViews();
    };
    activate("convertDesignEntry");
    pumpUntil([] { return conversionDone && weaveState.ends == 400 && !conversionPending; });
    out << "weave " << weaveState.ends << "x" << weaveState.picks << "\n";
    out << "builds " << atEnd << "\n";
    out.close();
    _exit(0);
}
}  // namespace

TEST(BusySteps, AConversionDrawsTheShownSimulationOnce) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    designPath = home.file("blocks.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "400x300", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 199,299",
                          "-type", "Palette", "-define", "png:color-type=3", designPath}),
              0);
    const Walk r = runQuilloWalk(server, home, "", simulationWalk, &reportPath);
    EXPECT_TRUE(r.exitedCleanly()) << r.status << "\n" << r.output;
    std::string all;
    for (const auto &[k, v] : r.report) all += k + " " + v + "\n";
    EXPECT_EQ(r.report.at("weave"), "400x300") << all << r.output;
    EXPECT_EQ(r.report.at("builds"), "2") << all;
}
