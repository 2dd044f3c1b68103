#include "weave_editor/double_layout.h"

namespace {
std::vector<uint8_t> g_sequence[2];
}

const uint8_t *getDoubleLayoutSequence(int side, int *length, int) {
    if (side != 0 && side != 1) {
        if (length) *length = 0;
        return nullptr;
    }
    if (length) *length = int(g_sequence[side].size());
    return g_sequence[side].empty() ? nullptr : g_sequence[side].data();
}

void setDoubleLayoutSequence(int side, const std::vector<uint8_t> &sequence) {
    if (side == 0 || side == 1) g_sequence[side] = sequence;
}
