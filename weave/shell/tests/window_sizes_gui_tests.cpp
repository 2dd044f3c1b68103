// Every window of quillo, raised by its number as the Window menu and the
// dispatcher raise it, then its shell shrunk to a few pixels in each
// direction and back, on a fabric named on the command line. The test
// fails on any X error or Xt warning the program prints on the way, but for
// those a one-pixel scrolled window brings by itself.
#include <gtest/gtest.h>

#include "in_process_quillo.h"
#include "weave_writer.h"

#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include <Xm/XmAll.h>
#include <X11/IntrinsicP.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

void walkEveryWindow() {
    std::ofstream out(reportPath);
    pump(800ms);
    int raised = 0;
    for (int n = 0; n < kWindowCount; ++n) {
        Widget w = windowBySlotNumber(n);
        Widget shell = shellOf(w);
        if (!w || !shell) continue;
        raiseShellOfWidget(w);
        pump(250ms);
        if (!XtIsRealized(shell)) continue;
        ++raised;
        Dimension width = 0, height = 0;
        XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, nullptr);
        for (auto [sw, sh] : std::vector<std::pair<int, int>>{{1, 1}, {2, 200}, {300, 1}, {int(width), int(height)}}) {
            XResizeWindow(XtDisplay(shell), XtWindow(shell), unsigned(sw), unsigned(sh));
            XSync(XtDisplay(shell), False);
            pump(150ms);
        }
        if (shell != topLevel) hideShellOfWidget(w);
        pump(100ms);
        out << "window" << n << " 1\n";
    }
    out << "raised " << raised << "\n";
    // Every widget slot still holds a live widget once each window has been
    // open (none is made or destroyed on the way).
    std::string empty;
    for (int i = 0; i < kSlotCount; ++i)
        if (!widgetSlots[i] || widgetSlots[i]->core.being_destroyed) empty += " " + std::to_string(i);
    out << "emptyAfter" << (empty.empty() ? " none" : empty) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

// What a window shrunk to one pixel brings by itself: Motif's scrolled
// windows set their bars back to the bars' least size and the bars' values
// into their new range, each with an Xt warning. Any other X error or Xt
// warning is the program's.
bool fromAOnePixelWindow(const std::string &report) {
    for (const char *said : {"exceeds height of parent widget", "exceeds width of parent widget",
                             "Specified slider size is greater than the maximum",
                             "The specified scrollbar value is less than the minimum"})
        if (report.find(said) != std::string::npos) return true;
    return false;
}

// The X error and Xt warning reports of `text`, one string each.
std::vector<std::string> reportsIn(const std::string &text) {
    std::vector<std::string> reports;
    for (const std::string &line : qtest::xErrorLines(text)) {
        if (reports.empty() || line.rfind("Warning:", 0) == 0 || line.find("X Error") != std::string::npos)
            reports.emplace_back();
        reports.back() += line + "\n";
    }
    return reports;
}

}  // namespace

TEST(QuilloWindowSizes, EveryWindowShrunkToAFewPixelsAndBack) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("small.fab");
    qtest::writeFile(fabric, weavegen::smallFabricFile(weavegen::randomRows(23, 19, 7), 23));
    const Walk walk = runQuilloWalk(server, home, "#END\n", walkEveryWindow, &reportPath, fabric);
    // The error output is checked here, less what the one-pixel windows
    // bring by themselves.
    qtest::unwatchXErrors(home.file("err"));
    for (const std::string &report : reportsIn(walk.errors))
        EXPECT_TRUE(fromAOnePixelWindow(report)) << report;
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    EXPECT_GT(std::atoi(walk.report.at("raised").c_str()), 30);
    EXPECT_EQ(walk.report.at("emptyAfter"), "none");
    EXPECT_EQ(walk.output.find("uninitialised widget"), std::string::npos) << walk.output;
}
