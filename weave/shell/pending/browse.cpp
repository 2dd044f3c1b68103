// Weaving program browsers (weave/browse). Weak stand-ins (see pending.h).
#include "pending/pending.h"
#include <string>

namespace {
std::string gIconBase = "../common";
}
__attribute__((weak)) int iconsEnabled = 1;
__attribute__((weak)) void setImageBrowseDisplay(int) {}
__attribute__((weak)) void setIconBaseDir(const char *dir) { gIconBase = dir ? dir : ""; }
__attribute__((weak)) void createZoomedIcons(int) {}
__attribute__((weak)) void setOpenWithPaintProgram(int) {}
__attribute__((weak)) void setIconWorkerCount(int) {}
__attribute__((weak)) void setImageBrowseMessageWidgets(Widget, Widget, Widget) {}
__attribute__((weak)) void setImageBrowseXftResources(XftFont *, XftFont *, XftColor *) {}
__attribute__((weak)) const char *iconPathOfImage(const char *name) {
    static std::string path;
    path = gIconBase + "/icons/" + (name ? name : "") + ".png";
    return path.c_str();
}

__attribute__((weak)) Widget getImageBrowserShell() { return nullptr; }
__attribute__((weak)) Widget getImageBrowserGridShell() { return nullptr; }

QUILLO_PENDING_CB(filterWCB)
QUILLO_PENDING_CB(sortWCB)
QUILLO_PENDING_CB(setupDropDownPositionCB)
QUILLO_PENDING_CB(browseICB)
QUILLO_PENDING_CB(sortICB)
QUILLO_PENDING_CB(exposeFullImageCB)
QUILLO_PENDING_CB(filterICB)
QUILLO_PENDING_CB(browseIGCB)
QUILLO_PENDING_CB(sortFCB)
QUILLO_PENDING_CB(filterFCB)
QUILLO_PENDING_CB(browseFGCB)
