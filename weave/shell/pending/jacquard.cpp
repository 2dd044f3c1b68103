// Jacquard conversion and loom output (weave/jacquard). Weak stand-ins (see pending.h).
#include "pending/pending.h"

__attribute__((weak)) void updateJacquardInfoText() {}

QUILLO_PENDING_CB(setWeavesSelectionCB)
QUILLO_PENDING_CB(exposeImageScrollBarCB)
QUILLO_PENDING_CB(loadDefaultWeaveCB)
QUILLO_PENDING_CB(exposeImageCB)
QUILLO_PENDING_CB(exposeJacWeavesCB)
QUILLO_PENDING_CB(imageZoomCB)
QUILLO_PENDING_CB(setJacWeaveCB)
QUILLO_PENDING_CB(rayeCB)
QUILLO_PENDING_CB(multiImageConvertCB)
QUILLO_PENDING_CB(extractWeaveUsingLayoutCB)
QUILLO_PENDING_CB(shuffleDoubleRepeatCB)
QUILLO_PENDING_CB(jacHeaderFooterCB)
QUILLO_PENDING_CB(setJacShadeDirCB)
QUILLO_PENDING_CB(guessImageCB)
