// Numeric weave texts as a user may type or paste them: arbitrary text read
// into the weave or the lifting plan in any direction. The first byte
// chooses the direction and the matrix; after a read the text written back
// must read again to the same matrix.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "weave_editor/bit_matrix.h"
#include "weave_editor/numeric_text.h"
#include "weave_editor/weave_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        weaveSettings.undoLevels = 2;
        initWeaveDraftState();
        return true;
    }();
    (void)once;
    if (size < 1) return 0;
    WeaveDraftState &st = weaveState;
    std::free(st.weave.bits);
    st.weave.bits = nullptr;
    allocMatrix(&st.weave, 3, 2);
    std::free(st.liftingPlan.bits);
    st.liftingPlan.bits = nullptr;
    allocMatrix(&st.liftingPlan, 3, 2);
    st.ends = 3;
    st.picks = 2;
    st.shafts = data[0] & 0x10 ? 3 : kMaxShafts;
    for (int e = 0; e < 3; ++e) st.threading[size_t(e)] = e;
    numericDirection = data[0] & 7;
    numericShowsWeave = data[0] & 8 ? 0 : 1;
    if (!numericShowsWeave && st.shafts >= kMaxShafts) st.shafts = 3;
    st.liftPlanInStoredOrder = data[0] >> 5 & 1;
    numericWeaveText.assign(reinterpret_cast<const char *>(data + 1), size - 1);
    if (!readNumericWeaveText()) return 0;
    const BitMatrix &m = numericShowsWeave ? st.weave : st.liftingPlan;
    if (m.width * m.height >= kNumericCellLimit) return 0;
    const auto setCells = [&] {
        long n = 0;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) n += getMatrixBit(&m, x, y);
        return n;
    };
    const long cells = setCells();
    // The text written back reads again, with the same cells (empty threads
    // at the end of the numbered side may go).
    writeNumericWeaveText();
    if (!readNumericWeaveText()) std::abort();
    if (numericShowsWeave && st.shafts >= kMaxShafts && setCells() != cells) std::abort();
    return 0;
}
