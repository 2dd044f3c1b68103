// quillo run inside a child of a GUI test, driven through the report and
// command files of qdriver.h.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "qdriver.h"
#include "qtest.h"
#include "shell/quillo.h"

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "motifc/xhelpers.h"

namespace qdriver {

// Starts quillo in a child with HOME = home, as "quillo [FILE] -nosplash"
// (no file when `file` is empty); `started` runs once its start-up is done.
inline pid_t runQuillo(const qtest::TempDir &home, const std::string &file, void (*started)()) {
    return runInChild(home, [file, started] {
        startupDoneHook = started;
        std::vector<std::string> words{qtest::runDir() + "/bin/quillo"};
        if (!file.empty()) words.push_back(file);
        words.push_back("-nosplash");
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        quilloMain(int(words.size()), argv.data());
    });
}

// The same, then waits for the program's first report in `dir` and lets its
// windows settle; the report (empty, with a failure, when none came).
inline Report startQuillo(const qtest::TempDir &home, const std::string &dir, const std::string &file,
                          void (*started)(), pid_t *pid) {
    using namespace std::chrono_literals;
    *pid = runQuillo(home, file, started);
    Report r = firstReport(dir);
    EXPECT_FALSE(r["number"].empty()) << "quillo did not start";
    std::this_thread::sleep_for(500ms);
    return r;
}

// A widget's place on the screen as "x y width height" ("0 0 0 0" when it
// is not realized), the form the walks click on.
inline std::string geometryOf(Widget w) {
    if (!w || !XtIsRealized(w)) return "0 0 0 0";
    Position x = 0, y = 0;
    XtTranslateCoords(w, 0, 0, &x, &y);
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height);
}

// A widget's text (a message box's message, or the compound-string
// resource named) as one report line: its lines joined by '|'; "" without
// the widget or the text.
inline std::string textLineOf(Widget w, const char *resource = XmNmessageString) {
    XmString xs = nullptr;
    if (w) XtVaGetValues(w, resource, &xs, nullptr);
    std::string text = xs ? xmStringToText(xs, 1) : "";
    for (char &c : text)
        if (c == '\n') c = '|';
    return text;
}

inline void stopQuillo(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace qdriver
