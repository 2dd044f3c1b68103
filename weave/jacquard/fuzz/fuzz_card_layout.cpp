// A loom-layout section read onto a small weave, then the card built (with a
// hook order from the first bytes) and one band of the preview rendered at a
// positive and two negative zooms.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "colour/patterns.h"
#include "fabric/current_file.h"
#include "fabric/fabric_sections.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "jacquard/card_preview.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        initTextTagLengths();
        return true;
    }();
    (void)once;
    if (size < 3) return 0;
    initWeaveDraftState();
    loomLayout = LoomLayoutSettings();
    loomOutputState = LoomOutputState();
    // Sometimes a weave wider than 64 ends: its rows go into the card many bits at a time.
    allocMatrix(&weaveState.weave, 1 + data[0] % 40 + (data[1] & 0x80 ? 160 : 0), 1 + data[1] % 30);
    for (int y = 0; y < weaveState.weave.height; ++y)
        for (int x = 0; x < weaveState.weave.width; ++x) setMatrixBit(&weaveState.weave, x, y, (x * 7 + y * data[2]) & 1);
    patternRecords[1].sequence = {25, 26, 49, 30};
    patternRecords[1].threadCount = 4;
    for (int k = 3; k <= 10; ++k) patternKindEnabled[k] = (data[2] >> (k - 3)) & 1;
    for (int k = 3; k <= 10; ++k) {
        patternRecords[k].sequence = {uint8_t(data[0]), uint8_t(data[1]), 3, 200};
        patternRecords[k].threadCount = 4;
    }
    currentFile.stream = fmemopen(const_cast<uint8_t *>(data + 3), size - 3, "rb");
    if (!currentFile.stream) return 0;
    currentFile.status = 1;
    char *value = nullptr;
    if (readTrimmedLine(currentFile.stream, 1, sharedLineBuffer, &value)) readLoomLayoutSection();
    closeCurrentFile();
    // Keep the card small enough for the fuzzer's memory.
    if (int64_t(loomLayout.hooks) * (loomLayout.topEdge + loomLayout.bottomEdge + loomLayout.fringe + 64) > (1 << 24))
        return 0;
    hookOrderText = data[2] & 1 ? "3 2 1 0 9-4" : "";
    updateCardOrderLists();
    if (!buildLoomCard()) return 0;
    buildHookTypeMap(1);
    buildHookTypeMap(0);
    std::vector<uint8_t> band(64 * 4 * 64);
    for (int zoom : {4, -3, -8}) {
        cardPreview = CardPreviewState();
        cardPreview.zoom = zoom;
        renderCardBand(band.data(), 64 * 4, 4, 0, 0, 64, 64);
    }
    return 0;
}
