// A bare application shell for widget tests on the fixture's X server or on
// one of the test's own: made quillo's top level, with the display globals
// filled from its display.
#pragma once

#include <string>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>

#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "qxvfb.h"

// Null without a server. The name and class are the program's (resources
// read for "Quillo") or a test's own (the GUI tests look for quillo's window
// by name, so widget tests beside them take another). `ownDisplay`: on a
// server of the test's own, where the test moves the focus or maps windows
// that must cover no other test's.
inline Widget openTestShell(XtAppContext *app, const char *name, const char *appClass, bool ownDisplay = false) {
    if (!(ownDisplay ? qtest::useOwnDisplay() : qtest::useFixtureDisplay())) return nullptr;
    static std::string program;
    static char *argv[2] = {nullptr, nullptr};
    program = name;
    argv[0] = program.data();
    int argc = 1;
    Widget top = XtOpenApplication(app, appClass, nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass,
                                   nullptr, 0);
    if (!top) return nullptr;
    topLevel = top;
    fillDisplayGlobals(XtDisplay(top));
    return top;
}
