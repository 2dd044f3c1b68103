// Test fixture: builds a side's thread-position record from signed group
// sizes through the spacing text and updateThreadSpacing.
#pragma once

#include <vector>

// `threads` is kept for the callers' reading: the record covers every thread.
void setThreadGrouping(int side, const std::vector<int> &sizes, int threads);
