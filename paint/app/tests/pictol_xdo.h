// What pictol's program walks do to the X display as a user would: xdotool
// commands, finding a window by its name, closing one as a window manager
// does. Include it after the Qt headers (Xlib's macros clash with Qt's names).
#pragma once

#include "qtest.h"

// The Qt headers the walks use, ahead of Xlib's macros: also for a walk
// compiled after another in one batch, which comes after this header.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace pictolwalk {

// xdotool's output without its trailing line end.
inline std::string xdo(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    qtest::run(argv, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Several xdotool commands run by one xdotool, with the pauses between
// them as xdotool's own "sleep": a drag's press, steps and release in one
// program start instead of one start for each.
class XdoChain {
public:
    XdoChain &then(const std::vector<std::string> &command)
    {
        args_.insert(args_.end(), command.begin(), command.end());
        return *this;
    }
    XdoChain &pause(std::chrono::milliseconds ms)
    {
        const long n = long(ms.count());
        std::string seconds = std::to_string(n / 1000) + ".";
        seconds += char('0' + n / 100 % 10);
        seconds += char('0' + n / 10 % 10);
        seconds += char('0' + n % 10);
        return then({"sleep", seconds});
    }
    // Moves the pointer to (x, y) of the window.
    XdoChain &move(const std::string &window, int x, int y)
    {
        return then({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    }
    std::string run() const { return xdo(args_); }

private:
    std::vector<std::string> args_;
};

// The visible windows whose name matches.
inline std::vector<std::string> windows(const std::string &namePattern)
{
    std::vector<std::string> out;
    std::istringstream in(xdo({"search", "--onlyvisible", "--name", namePattern}));
    for (std::string id; std::getline(in, id);)
        if (!id.empty()) out.push_back(id);
    return out;
}

// The first visible window whose name matches and that is not one of
// `not_`, waited for up to `limit`.
inline std::string waitForWindow(const std::string &namePattern,
                                 std::chrono::milliseconds limit = std::chrono::seconds(20),
                                 const std::set<std::string> &not_ = {})
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (const std::string &id : windows(namePattern))
            if (!not_.count(id)) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

// True once no visible window's name matches, waited for up to `limit`.
inline bool waitForGone(const std::string &namePattern, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!windows(namePattern).empty()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// A copy of a file (a screenshot kept in the build folder to look at after
// the run), made in this process.
inline void keepCopy(const std::string &from, const std::string &to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

// What a window manager sends when the user closes a window.
inline void sendDeleteWindow(const std::string &window)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window(std::stoul(window));
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
}

}  // namespace pictolwalk
