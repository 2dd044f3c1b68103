// Spacing texts as fabric files and fields give them: the first byte picks
// the technical density and a hairy yarn, the rest is split at the first two
// NUL bytes into the warp, weft and selvedge texts. Then both pixel tables.
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/geometry.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    std::string texts[3];
    int side = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && side < 2) {
            ++side;
            continue;
        }
        texts[side] += char(data[i]);
    }
    fabricProperties = FabricProperties();
    fabricProperties.warpDensity = (flags & 2) ? 0 : 20;
    fabricProperties.weftDensity = 30;
    fabricProperties.densityTech = flags & 1;
    fabricProperties.selvedgeDents = (flags >> 4) * 40;
    fabricProperties.totalWarpThreads = (flags & 8) ? 65533 : 300;
    viewExtentMode = (flags >> 2) & 1 ? 3 : 0;
    yarnOfColour(0).hairLength = yarnOfColour(0).hairProbability = (flags & 4) ? 1 : 0;
    if (!weaveState.weave.bits) {
        allocMatrix(&weaveState.weave, 8, 8);
        weaveState.ends = weaveState.picks = 8;
    }
    for (int s = 0; s < 3; ++s) {
        setSpacingText(s, texts[s]);
        updateThreadSpacing(s);
    }
    // Tables of 2^21 entries take more than a second under the sanitizers:
    // the largest extents are left to the tests and the benchmark.
    for (int side = 0; side < 2; ++side)
        if (simulationExtent(side) <= 1024) setupThreadPixelTable(side);
    return 0;
}
