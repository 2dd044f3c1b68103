// The views after a weave was put into double-weave layer cells.
#include "browse/weave_browse_links.h"

#include "weave_editor/basic_weaves.h"

void weaveBrowseRedrawAfterLayer() { refreshViewsAfterWeaveChange(); }
