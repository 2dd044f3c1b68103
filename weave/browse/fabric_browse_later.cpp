// The least the fabric browser's remaining commands do until their module is
// built: file operations and batches ring nothing and change nothing, the
// order stays the scan order, the list view is empty.
#include "browse/fabric_browse_later.h"

__attribute__((weak)) void fabricBrowseFileCommand(int) {}
__attribute__((weak)) void startFabricDrag(int) {}
__attribute__((weak)) void fabricListCommand(int) {}
