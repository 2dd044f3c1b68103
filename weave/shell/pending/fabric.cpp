// Fabric model and files (weave/fabric). Weak stand-ins (see pending.h).
#include "pending/pending.h"

__attribute__((weak)) void initTextTagLengths() {}
__attribute__((weak)) int fileOperationActive() { return 0; }
__attribute__((weak)) void loadLoomLayoutFile() {}
QUILLO_PENDING_CB(readFloppyCB)
QUILLO_PENDING_CB(convertWeaveDatabaseCB)
QUILLO_PENDING_CB(convertImageDatabaseCB)
QUILLO_PENDING_CB(multiFloppyCB)
QUILLO_PENDING_CB(setBrowseLoadCB)
QUILLO_PENDING_CB(view3DMformatCB)
QUILLO_PENDING_CB(extractCardLayoutCB)
QUILLO_PENDING_CB(menuChooseFileCB)
QUILLO_PENDING_CB(view3DmodelCB)
QUILLO_PENDING_CB(view3DcategoryCB)
QUILLO_PENDING_CB(loadRecentCB)
