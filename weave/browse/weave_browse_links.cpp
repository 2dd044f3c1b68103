// Weak stand-ins for what the weave browser calls in modules that do not
// have it yet, and the window side's defaults when no window is linked.
#include "browse/weave_browse_links.h"

#include <algorithm>

#include "jacquard/design_image.h"
#include "shell/setupkeys.h"
#include "weave_editor/basic_weaves.h"

#define WEAK __attribute__((weak))

WEAK void weaveBrowseLayoutChanged() {}
WEAK void weaveBrowseRebuild() {}
WEAK void weaveBrowseWeftBlanketCommand(const char *) {}
WEAK void weaveBrowseRedrawAfterLayer() { refreshViewsAfterWeaveChange(); }

WEAK int weaveAssignmentWholeColour() { return 0; }
WEAK void drawWeaveAssignmentRow(int, int) {}
// The least of the jacquard window's step: the next colour position, when asked.
WEAK void selectNextJacquardColor() {
    if (!setupInt(SK_JAC_SKIP_TO_NEXT)) return;
    if (designImage.currentColor + 1 < designImage.designColorCount) ++designImage.currentColor;
}

#include "browse/weave_browse.h"

WEAK void weaveBrowseFileCommand(int) {}
