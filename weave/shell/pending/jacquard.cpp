// Jacquard conversion and loom output (weave/jacquard). Weak stand-ins (see pending.h).
#include "pending/pending.h"

__attribute__((weak)) void updateJacquardInfoText() {}

QUILLO_PENDING_CB(setWeavesSelectionCB)
QUILLO_PENDING_CB(loadDefaultWeaveCB)
QUILLO_PENDING_CB(exposeJacWeavesCB)
QUILLO_PENDING_CB(setJacWeaveCB)
QUILLO_PENDING_CB(rayeCB)
QUILLO_PENDING_CB(multiImageConvertCB)
QUILLO_PENDING_CB(extractWeaveUsingLayoutCB)
QUILLO_PENDING_CB(shuffleDoubleRepeatCB)
QUILLO_PENDING_CB(jacHeaderFooterCB)
QUILLO_PENDING_CB(setJacShadeDirCB)
QUILLO_PENDING_CB(guessImageCB)

// The assignment panel's handlers, its cell sizes, its scrolling to the
// current colour and its partial redraw; the RGB conversion's combination
// colours (the nearest to a clicked pixel becomes the current colour).
__attribute__((weak)) void weavePanelKey(Widget, XtPointer, XEvent *, Boolean *) {}
__attribute__((weak)) void weavePanelPress(Widget, XtPointer, XEvent *, Boolean *) {}
__attribute__((weak)) void weavePanelTooltip(Widget, XtPointer, XEvent *, Boolean *) {}
__attribute__((weak)) void weavePanelTooltipTimeout(XtPointer, XtIntervalId *) {}
__attribute__((weak)) void applyWeaveDisplaySize() {}
__attribute__((weak)) void scrollToCurrentColor() {}
__attribute__((weak)) void redrawAroundColorChange(int, int) {}
__attribute__((weak)) void prepareYarnFlags() {}
__attribute__((weak)) void makeWeaveCombinations() {}
__attribute__((weak)) bool weaveCombinationColor(int, uint8_t *) { return false; }
