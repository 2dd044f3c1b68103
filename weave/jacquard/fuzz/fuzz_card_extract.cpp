// A loom layout and a card (a weave as wide as the layout) made from the
// bytes, then the weave extracted from the card by its layout: hook numbers
// that the layout rows compute lie anywhere, zones may cross the width, the
// control columns hold any bits.
#include <cstdint>
#include <cstdio>
#include <string>

#include "colour/patterns.h"
#include "jacquard/card_extract.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] { return freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)once;
    if (size < 12) return 0;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    initWeaveDraftState();
    loomLayout = LoomLayoutSettings();
    loomOutputState = LoomOutputState();
    for (auto &w : loomWeaves) freeWeaveEntry(&w);
    for (int &k : patternKindEnabled) k = 0;
    threadPositions[1].patternCount = 0;
    LoomLayoutSettings &L = loomLayout;
    L.hooks = 8 + next() % 120;
    L.weftBytes = next() % 4;
    const uint8_t flags = next();
    L.weftBytesFirst = flags & 1;
    L.cardFormat = flags & 2 ? 1 : 0;
    loomOutputState.edgesAndFringe = (flags >> 2) & 1;
    L.centerFringe = (flags >> 3) & 1;
    L.selvedgeShuffle = (flags >> 4) % 3;
    L.topEdge = next() % 8;
    L.bottomEdge = next() % 8;
    L.fringe = next() % 8;
    const int picks = 1 + next() % 60;
    const uint8_t widthChoice = next();
    const int mode = next() & 1, stop = next() & 1;
    hookOrderText = flags & 0x40 ? "2 1 4 3 6 5 8 7" : flags & 0x80 ? "1 1 3" : "";
    // Layout rows: type and count bytes, hook layout then weft layout.
    for (int part = 0; part < 2; ++part) {
        LayoutRow *rows = part ? L.weftLayout : L.hookLayout;
        const int n = next() % 8;
        for (int i = 0; i < n; ++i) {
            rows[i].letter = next() % kHookTypes;
            rows[i].count = next() % 40;
        }
    }
    // Loom weaves 1, 2 and 4 sometimes present as code matrices.
    for (int k : {1, 2, 4})
        if (next() & 1) {
            BitMatrix &m = loomWeaves[k].matrix;
            allocMatrix(&m, 1 + next() % 8, 1 + next() % 8);
            for (int y = 0; y < m.height; ++y)
                for (int x = 0; x < m.width; ++x) setMatrixBit(&m, x, y, (next() >> (x & 7)) & 1);
        }
    const int ends = L.weftBytes > 0 || widthChoice % 3 == 0 ? L.hooks + 8 * L.weftBytes
                     : widthChoice % 3 == 1                  ? L.hooks + 32
                                                             : L.hooks + 64;
    WeaveDraftState &st = weaveState;
    allocMatrix(&st.weave, ends, picks);
    st.ends = ends;
    st.picks = picks;
    st.shafts = ends;
    for (int y = 0; y < picks; ++y)
        for (int x = 0; x < ends; x += 8) {
            const uint8_t b = at < size ? data[at + size_t(y * 7 + x / 8) % (size - at)] : uint8_t(y * 31 + x);
            for (int k = 0; k < 8 && x + k < ends; ++k) setMatrixBit(&st.weave, x + k, y, (b >> k) & 1);
        }
    extractWeaveUsingLayout(mode, stop);
    countShuffleHooks();
    return 0;
}
