// X servers for GUI tests.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "qtest.h"

namespace qtest {

// Points DISPLAY at the server of the test run's Xvfb fixture (the state file
// named by Q_XVFB_STATE). False when there is none. Installs the X error
// handler below.
bool useFixtureDisplay();

// Starts an Xvfb of this test's own (a qtest::XvfbServer kept until the
// process ends) and points DISPLAY at it, so that no other test's windows,
// pointer, focus or clipboard meet this test's: for tests that find windows
// by title, click by position or own a selection. False when none started.
// Installs the X error handler below.
bool useOwnDisplay(const std::vector<std::string> &options = {});

// Makes every X error on this process's connections fail the running test
// at its end (qtest::recordXError). The servers below and useFixtureDisplay
// install it; a test that sets a handler of its own for a connection that
// watches other programs' windows (where a window may go between listing and
// asking) takes that connection out of the check.
void checkXErrorsOfThisProcess();

// A private Xvfb for one test (another depth, no MIT-SHM, ...): started on a
// free display number, stopped when the object goes or, at the latest, when
// the thread that started it ends (a crashed or killed test included). A
// server that exits before it names its display (two servers started at once
// can reach for the same number) is started again, a few times.
// The pixels of a window as a screenshot shows them: "root" for the whole
// screen, otherwise a window id as xdotool prints it (decimal or 0x..). The
// window's part on the screen, as 8-bit RGB. False
// when there is no such window or it is not shown; the attempt makes no X
// error. In this process: no screenshot program is started.
bool grabWindow(const std::string &window, Raster &out);
// The same into a file: "ppm:FILE" as binary PPM, any other name as PNG
// (8-bit RGB, quickly compressed). False when nothing was written.
bool saveWindow(const std::string &window, const std::string &path);

class XvfbServer {
public:
    explicit XvfbServer(const std::vector<std::string> &options = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;
    bool ok() const { return !display_.empty(); }
    const std::string &display() const { return display_; }
    pid_t pid() const { return pid_; }

private:
    std::string display_;
    pid_t pid_ = -1;
    pid_t owner_ = -1;  // the process that started it: a forked child leaves it alone
};

}  // namespace qtest
