// The cell size of the weave browser's pictures, set from the numeric spin
// control (kept apart, so that a caller's test may stand in for it).
#include <algorithm>

#include "browse/weave_browse.h"
#include "browse/weave_browse_links.h"
#include "shell/setupkeys.h"

void setWeaveBrowseIconSize(int size) {
    setSetupInt(SK_WEAVE_BROWSE_GRID, std::max(1, size));
    weaveBrowseLayoutChanged();
}
