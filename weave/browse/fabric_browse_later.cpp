// The least the fabric browser's remaining commands do until their module is
// built: the batches ring nothing and change nothing.
#include "browse/fabric_browse_later.h"

__attribute__((weak)) void fabricBrowseFileCommand(int) {}
