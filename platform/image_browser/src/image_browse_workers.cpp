// The number of icon processes (MULTI_PROCESSOR_SUPPORT=), at least 1. Kept
// apart so that a program's tests can record the call in its place.
#include <algorithm>

#include "image_browser/image_browse.h"

void setIconWorkerCount(int count) { imageBrowse.workers = std::max(1, count); }
