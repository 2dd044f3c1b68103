// A test talks to a Motif program that runs the test's code in-process: the
// program writes a report (lines "key value", the first "number N") into a
// work folder and polls the folder for a command file; the test writes a
// command and waits for the report that answers it, and acts on the real
// windows with xdotool. Header only: the GUI tests that use it already link
// the toolkit.
#pragma once

#include <X11/Intrinsic.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qtest.h"
#include "qxvfb.h"

namespace qdriver {

// ---- in the program ----

// Replaces the report as a whole, so the test never reads half of one.
inline void writeReport(const std::string &dir, const std::string &text) {
    const std::string path = dir + "/report";
    qtest::writeFile(path + ".new", text);
    rename((path + ".new").c_str(), path.c_str());
}

struct Poller {
    XtAppContext app;
    std::string dir;
    std::function<void(const std::string &)> handle;
};

inline void pollCommands(XtPointer client, XtIntervalId *) {
    auto *p = static_cast<Poller *>(client);
    const std::string path = p->dir + "/command";
    std::ifstream in(path);
    std::string command;
    if (in && std::getline(in, command)) {
        in.close();
        unlink(path.c_str());
        p->handle(command);
    }
    XtAppAddTimeOut(p->app, 40, pollCommands, p);
}

// Looks for a command every 40 ms for the rest of the program's life.
inline void startPolling(XtAppContext app, const std::string &dir, std::function<void(const std::string &)> handle) {
    static Poller poller;
    poller = {app, dir, std::move(handle)};
    XtAppAddTimeOut(app, 40, pollCommands, &poller);
}

// ---- in the test ----

using Report = std::map<std::string, std::string>;

inline Report readReport(const std::string &dir) {
    Report report;
    std::ifstream in(dir + "/report");
    std::string line;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        report[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return report;
}

// Sends a command and waits (up to 30 s, for a machine loaded by other
// tests) for the report that answers it.
inline Report ask(const std::string &dir, const std::string &command) {
    using namespace std::chrono_literals;
    const int before = std::atoi(readReport(dir)["number"].c_str());
    qtest::writeFile(dir + "/command.new", command + "\n");
    rename((dir + "/command.new").c_str(), (dir + "/command").c_str());
    for (int i = 0; i < 1200; ++i) {
        std::this_thread::sleep_for(25ms);
        Report r = readReport(dir);
        if (std::atoi(r["number"].c_str()) > before) return r;
    }
    ADD_FAILURE() << "the program did not answer " << command;
    return {};
}

// Sends `command`, then asks again every 100 ms (at most 8 s) until the
// report satisfies `done`; the last report.
template <typename Pred>
Report waitFor(const std::string &dir, Pred done, const std::string &command = "report") {
    using namespace std::chrono_literals;
    Report r = ask(dir, command);
    for (int i = 0; i < 80 && !done(r); ++i) {
        std::this_thread::sleep_for(100ms);
        r = ask(dir, "report");
    }
    return r;
}

inline void xdotool(std::vector<std::string> args) {
    using namespace std::chrono_literals;
    args.insert(args.begin(), "xdotool");
    EXPECT_EQ(qtest::run(args), 0);
    std::this_thread::sleep_for(120ms);
}

inline void keys(std::initializer_list<const char *> names) {
    for (const char *k : names) xdotool({"key", "--delay", "60", k});
}

// Clicks the middle of a widget from its reported geometry "x y w h".
inline void clickOn(const std::string &geometry) {
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(geometry) >> x >> y >> w >> h;
    ASSERT_GT(w, 0) << geometry;
    xdotool({"mousemove", "--sync", std::to_string(x + w / 2), std::to_string(y + h / 2), "click", "1"});
}

// Runs `program` in a child with HOME set to `home`, its standard output in
// home/out and its error in home/err (both watched for X errors, the error
// copied to the test's); the child ends when it returns.
inline pid_t runInChild(const qtest::TempDir &home, const std::function<void()> &program) {
    qtest::watchXErrors(home.file("out"));
    qtest::watchXErrors(home.file("err"), true);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.path().c_str(), 1);
        if (!freopen(home.file("out").c_str(), "w", stdout)) _exit(3);
        if (!freopen(home.file("err").c_str(), "w", stderr)) _exit(3);
        setvbuf(stdout, nullptr, _IOLBF, 0);  // lines reach the file before the child is killed
        program();
        _exit(4);
    }
    return pid;
}

// The program's first report (empty when none came within 60 s).
inline Report firstReport(const std::string &dir) {
    using namespace std::chrono_literals;
    Report r;
    for (int i = 0; i < 2400 && r["number"].empty(); ++i) {
        std::this_thread::sleep_for(25ms);
        r = readReport(dir);
    }
    return r;
}

// The whole screen into build/tests/NAME (a PNG).
inline void screenshot(const std::string &name) {
    const std::string path = qtest::buildDir() + "/tests/" + name;
    EXPECT_TRUE(qtest::saveWindow("root", path));
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);
}

// A widget's place on the screen as the program's test hook reports it,
// "x y width height".
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
inline Box box(const std::string &geometry) {
    Box b;
    std::istringstream(geometry) >> b.x >> b.y >> b.w >> b.h;
    return b;
}

}  // namespace qdriver
