// mantel's GUI tests: the display of the test's X server and mantel's
// top-level windows on it.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mantel_windows {

// The test's display, waiting up to 5 s for the server.
inline ::Display *openDisplay()
{
    XSetErrorHandler([](::Display *, XErrorEvent *) { return 0; });
    for (int i = 0; i < 100; ++i) {
        if (::Display *d = XOpenDisplay(nullptr)) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// A viewable top-level window of mantel with this resource name ("mantel"
// for the main window, "errorDialog_popup" for a dialog).
inline Window waitForWindow(::Display *dpy, const std::string &name,
                            std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        Window root = DefaultRootWindow(dpy), r, p, *kids = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(dpy, root, &r, &p, &kids, &n)) {
            for (unsigned i = 0; i < n && !found; ++i) {
                XClassHint hint{};
                if (!XGetClassHint(dpy, kids[i], &hint)) continue;
                bool match = hint.res_class && std::string(hint.res_class) == "Mantel" && hint.res_name &&
                             name == hint.res_name;
                XFree(hint.res_name);
                XFree(hint.res_class);
                XWindowAttributes a;
                if (match && XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable) found = kids[i];
            }
            if (kids) XFree(kids);
        }
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

}  // namespace mantel_windows
