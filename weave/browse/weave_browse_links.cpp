// The views after a weave was put into double-weave layer cells.
#include "browse/weave_browse_links.h"

#include "browse/weave_browse.h"
#include "simulation/view/view_state.h"

// While the weave views show the simulated cloth only the weave editor is
// drawn again; otherwise every view is.
void weaveBrowseRedrawAfterLayer() {
    const WeaveBrowseCallees &c = weaveBrowseCallees;
    if (weaveViewSimulationOn()) {
        if (c.redrawWeaveEditor) c.redrawWeaveEditor();
    } else if (c.redisplayAll) {
        c.redisplayAll();
    }
}
