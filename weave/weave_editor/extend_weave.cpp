/*
 * Repeats the current weave a whole number of times in warp and weft. Opening takes an undo
 * snapshot and keeps a copy of the threading, weave and lifting plan. Applying rebuilds the live
 * weave from that copy, so a second apply with other counts starts from the kept weave instead of
 * multiplying the last result. Both counts live in weaveOpFields and are limited by
 * computeExtendSizes before the new matrices are allocated.
 */
#include "weave_editor/extend_weave.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fabric/fabric_state.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

ExtendWeaveKept extendKept;

namespace {

// Indices into weaveOpFields that also serve as the entry numbers for showSpinEntry.
constexpr int kWarpRepeats = 177, kWeftRepeats = 178;

void showEntryExtendWeave(int entry) {
    if (weaveOpsUi.showSpinEntry) weaveOpsUi.showSpinEntry(entry);
}

void release() {
    ExtendWeaveKept &k = extendKept;
    k.open = false;
    // Swapping with an empty vector gives up the storage, which clear() would keep.
    std::vector<int32_t>().swap(k.threading);
    k.weave = BitMatrix();
    k.liftingPlan = BitMatrix();
}

void open() {
    WeaveDraftState &st = weaveState;
    ExtendWeaveKept &k = extendKept;
    saveUndoSnapshot();
    release();
    k.threading.assign(st.threading.begin(), st.threading.begin() + std::clamp(st.ends, 0, int(st.threading.size())));
    if (st.weave.bits && allocMatrix(&k.weave, st.weave.width, st.weave.height)) copyMatrix(&st.weave, &k.weave);
    // The kept plan may be narrower than the live one, so it is copied bit by bit and not as whole
    // rows.
    const int columns = std::min(st.liftingPlan.width, kMaxShafts);
    if (allocMatrix(&k.liftingPlan, columns, st.liftingPlan.height))
        for (int p = 0; p < st.liftingPlan.height; ++p)
            for (int s = 0; s < columns; ++s) setMatrixBit(&k.liftingPlan, s, p, getMatrixBit(&st.liftingPlan, s, p));
    k.ends = st.ends;
    k.picks = st.picks;
    // Stays false if either copy has no bits, and apply then leaves the weave alone.
    k.open = k.weave.bits && k.liftingPlan.bits;
    weaveOpFields[kWarpRepeats] = weaveOpFields[kWeftRepeats] = 1;
    showEntryExtendWeave(kWarpRepeats);
    showEntryExtendWeave(kWeftRepeats);
    computeExtendSizes();
}

void apply() {
    WeaveDraftState &st = weaveState;
    ExtendWeaveKept &k = extendKept;
    if (!k.open || !k.weave.bits || !k.liftingPlan.bits || k.ends <= 0 || k.picks <= 0) return;
    if (showFloatMarks) runWeaveOperation(nullptr, "36");
    weaveSizeChangePending = true;
    if (weaveRefresh.markFabricSizeChanged) weaveRefresh.markFabricSizeChanged();
    computeExtendSizes();
    const int wr = weaveOpFields[kWarpRepeats], fr = weaveOpFields[kWeftRepeats];
    if (!allocMatrix(&st.weave, k.newEnds, k.newPicks)) return;
    allocMatrix(&st.liftingPlan, st.shafts, k.newPicks);
    // With 8 kept ends and 3 repeats, end 2 is written to ends 2, 10 and 18.
    for (int r = 0; r < wr; ++r)
        for (int e = 0; e < k.ends; ++e)
            st.threading[size_t(r * k.ends + e)] = e < int(k.threading.size()) ? k.threading[size_t(e)] : kUnthreaded;
    st.ends = k.newEnds;
    st.picks = k.newPicks;
    for (int p = 0; p < k.picks && p < k.weave.height; ++p)
        for (int e = 0; e < k.ends && e < k.weave.width; ++e)
            if (getMatrixBit(&k.weave, e, p))
                for (int r = 0; r < wr; ++r) setMatrixBit(&st.weave, r * k.ends + e, p, 1);
    const size_t weaveRow = size_t(st.weave.bytesPerRow);
    // The first block must be complete by now: with 4 kept picks and 3 repeats it is copied to
    // rows 4 and 8.
    for (int b = 1; b < fr; ++b)
        std::memcpy(st.weave.row(b * k.picks), st.weave.row(0), weaveRow * size_t(k.picks));
    if (st.shafts < kMaxShafts && st.liftingPlan.bits) {
        const int columns = std::min(k.liftingPlan.width, st.liftingPlan.width);
        for (int p = 0; p < k.picks && p < k.liftingPlan.height; ++p)
            for (int s = 0; s < columns; ++s) setMatrixBit(&st.liftingPlan, s, p, getMatrixBit(&k.liftingPlan, s, p));
        const size_t planRow = size_t(st.liftingPlan.bytesPerRow);
        for (int b = 1; b < fr; ++b)
            std::memcpy(st.liftingPlan.row(b * k.picks), st.liftingPlan.row(0), planRow * size_t(k.picks));
    }
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
}

}  // namespace

void computeExtendSizes() {
    ExtendWeaveKept &k = extendKept;
    // A product of up to 65533 threads is kept: the thread arrays hold that many.
    const int limit = kThreadLimit;
    int &wr = weaveOpFields[kWarpRepeats], &fr = weaveOpFields[kWeftRepeats];
    wr = std::max(1, wr);
    fr = std::max(1, fr);
    // Noted before the loops change the counts, so that only a lowered entry is redrawn. At a
    // limit of 65533, 1000 ends times 70 drops to 65 repeats.
    const bool warpLowered = int64_t(k.ends) * wr > limit, weftLowered = int64_t(k.picks) * fr > limit;
    while (wr > 1 && int64_t(k.ends) * wr > limit) --wr;
    while (fr > 1 && int64_t(k.picks) * fr > limit) --fr;
    k.newEnds = k.ends * wr;
    k.newPicks = k.picks * fr;
    if (warpLowered) showEntryExtendWeave(kWarpRepeats);
    if (weftLowered) showEntryExtendWeave(kWeftRepeats);
}

// The client text selects the step; null does nothing, but text without a leading number reads as
// 0 and opens.
void extendWeaveCB(Widget, XtPointer client, XtPointer) {
    const char *text = static_cast<const char *>(client);
    const int n = text ? std::atoi(text) : -1;
    if (n == 0)
        open();
    else if (n == 1)
        apply();
    else if (n == 2)
        release();
}
