// Weaving program browsers (weave/browse). Weak stand-ins (see pending.h).
#include "pending/pending.h"
#include <string>

const char *getIconBaseDir();  // the image browser's icon base folder

// Until the icon library makes the zoomed set, the base icons serve.
__attribute__((weak)) void createZoomedIcons(int) {}
__attribute__((weak)) const char *iconPathOfImage(const char *name) {
    static std::string path;
    path = std::string(getIconBaseDir()) + "/icons/" + (name ? name : "") + ".png";
    return path.c_str();
}

QUILLO_PENDING_CB(filterWCB)
QUILLO_PENDING_CB(sortWCB)
QUILLO_PENDING_CB(sortICB)
QUILLO_PENDING_CB(exposeFullImageCB)
QUILLO_PENDING_CB(filterICB)
QUILLO_PENDING_CB(browseIGCB)
QUILLO_PENDING_CB(sortFCB)
QUILLO_PENDING_CB(filterFCB)
QUILLO_PENDING_CB(browseFGCB)
