// The number of icon processes (MULTI_PROCESSOR_SUPPORT=), at least 1. Kept
// apart so that a program's tests can record the call in its place.
#include <algorithm>

#include "image_browser/image_browse.h"

// Mend: a count below 1 (a bad MULTI_PROCESSOR_SUPPORT= value) counts as 1;
// the passes take the count less one as their number of workers.
void setIconWorkerCount(int count) { imageBrowse.workers = std::max(1, count); }
