// The fabric view's expose, as far as the start of the program needs it: the
// first expose sets the fabric's start values and loads the start-up fabric
// (the file named on the command line, else "PATH_FABRIC=") as a fabric
// file; the fabric then counts as unchanged. The load runs from the main
// loop, once the program's start has connected its windows.
#include <string>

#include <X11/Intrinsic.h>

#include "fabric/load_dispatch.h"
#include "shell/setupkeys.h"

// The start-up file of the program's command line (absent where the program's
// start is not linked).
extern std::string startFilePath __attribute__((weak));
void initFabricDefaults();
void setFabricModified(int flag);

namespace {

void loadStartupFabric(XtPointer, XtIntervalId *) {
    const std::string start = &startFilePath ? startFilePath : std::string();
    const std::string path = !start.empty() ? start : std::string(setupPath(SK_PATH_FABRIC));
    if (!path.empty()) loadFileByType(path.c_str(), 0);
    setFabricModified(0);
}

}  // namespace

void exposeFabricCB(Widget w, XtPointer, XtPointer) {
    static bool exposed = false;
    if (exposed) return;
    exposed = true;
    initFabricDefaults();
    if (w)
        XtAppAddTimeOut(XtWidgetToApplicationContext(w), 0, loadStartupFabric, nullptr);
    else
        loadStartupFabric(nullptr, nullptr);
}
