// Weave editor and dobby draft (weave/weave_editor). Weak stand-ins (see pending.h).
#include "pending/pending.h"

__attribute__((weak)) int weaveCellSize = 8;

QUILLO_PENDING_CB(exposeWeaveCB)
QUILLO_PENDING_CB(editNumericWeaveCB)
QUILLO_PENDING_CB(selectSrcCB)
QUILLO_PENDING_CB(copyDstCB)
QUILLO_PENDING_CB(changeDimWeaveCB)
QUILLO_PENDING_CB(initWeaveCB)
QUILLO_PENDING_CB(applyToWeaveCB)
QUILLO_PENDING_CB(applyToDoubleWeaveCB)
QUILLO_PENDING_CB(weaveEvolutionCB)
QUILLO_PENDING_CB(extendWeaveCB)
QUILLO_PENDING_CB(checkWeaveCB)
QUILLO_PENDING_CB(setDoubleLayoutCB)
QUILLO_PENDING_CB(exposeDoubleCB)
