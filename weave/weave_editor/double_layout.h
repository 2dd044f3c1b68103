// The double-weave layout sequences (layer number of every thread of the
// repeat). This share keeps the sequences as they are set; the layout
// notation and its parse come with the double-weave layout.
#pragma once

#include <cstdint>
#include <vector>

// Side 0 warp, 1 weft; stores the length (0 or 1: one layer) and returns the
// sequence, or null when there is none.
const uint8_t *getDoubleLayoutSequence(int side, int *length, int reparse);
void setDoubleLayoutSequence(int side, const std::vector<uint8_t> &sequence);
