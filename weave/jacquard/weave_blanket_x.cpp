// The window side of the weave blanket and the colour fill: opening the
// weave browser on the fabric's weave folder and the fill's time-out.
#include <Xm/Xm.h>

#include <string>

#include "browse/weave_browse.h"
#include "jacquard/weave_blanket.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"

void browseWCB(Widget w, XtPointer client, XtPointer call);

namespace {

Widget browserGrid() { return slot(kSlotWeaveBrowseGrid); }

int browserRealized() {
    Widget g = browserGrid();
    return g && XtIsRealized(g) ? 1 : 0;
}

void openBrowser() {
    const std::string folder = weaveBrowseDirPart(setupPath(SK_PATH_WEAVES));
    if (!folder.empty()) setWeaveBrowsePath(folder.c_str());
    Widget from = slot(0) ? slot(0) : topLevel;
    browseWCB(from, const_cast<char *>("0"), nullptr);
    // Its window brought up and raised, as the Browse menu's "Weaves..."
    // does (window 11), also when it has never been shown.
    raiseShellCB(from, const_cast<char *>("11"), nullptr);
}

void assignTimeout(XtPointer, XtIntervalId *) { assignBrowserWeavesToColors(); }

void scheduleAssign() {
    if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 100, assignTimeout, nullptr);
}

}  // namespace

void installWeaveBlanketHooks() {
    weaveBlanketOpenBrowser = openBrowser;
    weaveBlanketBrowserRealized = browserRealized;
    weaveBlanketScheduleAssign = scheduleAssign;
    weaveBlanketBrowser = [] { return static_cast<const WeaveBrowseState *>(&weaveBrowse); };
}
