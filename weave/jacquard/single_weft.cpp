// Conversion type 3: every output point takes the weave of the design colour
// under it; then the satin repair, the point tie and the selvedges.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/tiled_rows.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/insert_ops.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

// Tests by counting: kind 1 wants one raised point in each row and column, any other kind wants
// all but one raised. For 5 x 5 that is 1 or 4 per line. Only a square weave can meet both the row
// and the column count. The step from row to row is not compared, so a plain diagonal with one
// point per row also returns 1.
int isSatinWeave(const WeaveEntry *entry, int kind) {
    if (!entry || !entry->matrix.bits) return 0;
    const BitMatrix &m = entry->matrix;
    const int w = m.width, h = m.height;
    // With a side of 2 both kinds would want one point per line and could not be told apart.
    if (w < 3 || w > 399 || h < 3 || h > 399) return 0;
    const int rowWant = kind == 1 ? 1 : w - 1;
    const int colWant = kind == 1 ? 1 : h - 1;
    std::vector<int> columns(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        int n = 0;
        for (int x = 0; x < w; ++x)
            if (getMatrixBit(&m, x, y)) {
                ++n;
                ++columns[size_t(x)];
            }
        if (n != rowWant) return 0;
    }
    for (int c : columns)
        if (c != colWant) return 0;
    return 1;
}

namespace {

// The point tie's end list (the field operation 121 reads).
constexpr int kPointTieSlot = 387;

using jacquard_rows::copyBits;
using jacquard_rows::tileRow;
using jacquard_rows::TiledRow;

// The weave used for a colour position: its slot's weave, or the default
// 1 x 1 raised weave when the slot has none.
const WeaveEntry &weaveOfPosition(int position) {
    if (position >= 0 && position < kAssignmentSlots) {
        const WeaveEntry &e = jacquardAssignment.weaveEntries[position];
        if (e.matrix.bits && e.matrix.width > 0 && e.matrix.height > 0) return e;
    }
    return defaultWeaveEntry();
}




// The position of the colour under each output point, for the satin repair.
int positionAt(int end, int pick, const std::vector<int> &rowOfPick, bool direct) {
    // This must choose the column the same way as the pixel row in convertSingleWeft, or the
    // repair would look up another colour than the one woven.
    const int x = direct ? end : xExpansionTable[end];
    const int y = rowOfPick[size_t(pick)];
    const int px = designImage.pixels[size_t(y) * size_t(designImage.bytesPerRow) + size_t(x)];
    return jacquardAssignment.colorSlot[px];
}

// Works on the finished E x P weave in two steps: first it clears touching points where the two
// satin kinds meet, then it goes over the float marks on the face and on the back. Both steps
// treat the weave as a repeat, so neighbours wrap round at the edges.
void satinRepair(bool direct, int colours) {
    WeaveDraftState &st = weaveState;
    const int E = st.ends, P = st.picks;
    // Kind 2 stands for a colour whose weave is neither satin; the boundary pass leaves its points
    // alone.
    std::vector<int> kind(size_t(colours), 2);
    bool have0 = false, have1 = false;
    int a = 1, b = 1;
    for (int c = 0; c < colours; ++c) {
        const WeaveEntry &e = weaveOfPosition(c);
        if (isSatinWeave(&e, 1)) kind[size_t(c)] = 1;
        else if (isSatinWeave(&e, 0)) kind[size_t(c)] = 0;
        have0 = have0 || kind[size_t(c)] == 0;
        have1 = have1 || kind[size_t(c)] == 1;
        a = std::max(a, int(e.rowFloat));
        b = std::max(b, int(e.columnFloat));
    }
    // Without both kinds in the design there is no border between them, and the weave and the
    // float limits stay untouched.
    if (!have0 || !have1) return;
    std::vector<int> rowOfPick(static_cast<size_t>(P));
    for (int i = 0; i < P; ++i) rowOfPick[size_t(i)] = yExpansionTable[i];
    std::vector<int> pos(size_t(E) * size_t(P));
    for (int r = 0; r < P; ++r)
        for (int j = 0; j < E; ++j) pos[size_t(r) * size_t(E) + size_t(j)] = positionAt(j, r, rowOfPick, direct);
    auto kindAt = [&](int j, int r) {
        const int p = pos[size_t(r) * size_t(E) + size_t(j)];
        return p < colours ? kind[size_t(p)] : 2;
    };
    // Boundary pass, reading the weave as the kernel left it.
    BitMatrix before;
    // Decisions are read from this copy, so a point changed earlier in the pass cannot influence
    // its neighbours.
    allocMatrix(&before, E, P);
    copyMatrix(&st.weave, &before);
    for (int r = 0; r < P; ++r) {
        for (int j = 0; j < E; ++j) {
            const int k = kindAt(j, r);
            if (k == 2) continue;
            const int v = getMatrixBit(&before, j, r);
            // Adding E - 1 instead of subtracting 1 keeps the index from going negative: with E =
            // 40, end 0 has 39 as its left neighbour.
            const int nj[4] = {j, j, (j + E - 1) % E, (j + 1) % E};
            const int nr[4] = {(r + P - 1) % P, (r + 1) % P, r, r};
            for (int q = 0; q < 4; ++q) {
                const int nk = kindAt(nj[q], nr[q]);
                const int nv = getMatrixBit(&before, nj[q], nr[q]);
                // A kind 0 weave has one lowered point per row; where that point touches a lowered
                // point of a kind 1 area, it is raised. The next test is the mirror case, lowering
                // the single raised point of kind 1. One such neighbour is enough, hence the
                // break.
                if (k == 0 && !v && nk == 1 && !nv) {
                    setMatrixBit(&st.weave, j, r, 1);
                    break;
                }
                if (k == 1 && v && nk == 0 && nv) {
                    setMatrixBit(&st.weave, j, r, 0);
                    break;
                }
            }
        }
    }
    // The limits the repair works with stay in the editor afterwards, shown
    // in its fields whenever they change.
    const int savedFlag = showFloatMarks;
    // The longest floats among the colours' weaves, plus 2, become the limits: a longest row float
    // of 4 gives 6.
    floatLimits[0] = a + 2;
    floatLimits[1] = b + 2;
    floatLimits[32] = a + 2;
    floatLimits[33] = b + 2;
    // Unlike the limits, this flag gets its earlier value back at the end.
    showFloatMarks = 1;
    refreshWeaveNumberFields();
    // Reads the colour's own weave, not the draft, so the answer is free of the boundary pass and
    // of the inversion.
    auto weaveBit = [&](int k, int j) {
        const WeaveEntry &e = weaveOfPosition(pos[size_t(j) * size_t(E) + size_t(k)]);
        return getMatrixBit(&e.matrix, k % e.matrix.width, j % e.matrix.height);
    };
    auto marked = [&](int k, int j) { return floatMarks.bits && getMatrixBit(&floatMarks, k, j); };
    auto floatPass = [&](bool inverted) {
        runWeaveOperation(jacquardLinks.mainWindow, "30");
        // The marks must cover the whole weave, since the loops below index them up to E and P.
        if (!floatMarks.bits || floatMarks.width < E || floatMarks.height < P) return;
        for (int j = 0; j < P; ++j)
            for (int k = 0; k < E; ++k) {
                if (!marked(k, j)) continue;
                const int bit = weaveBit(k, j);
                // Only points with marks on both sides count, so the ends of a marked run are left
                // out: of marked ends 3 to 6 in a pick, just 4 and 5 qualify.
                const bool across = marked((k + E - 1) % E, j) && marked((k + 1) % E, j);
                const bool along = marked(k, (j + P - 1) % P) && marked(k, (j + 1) % P);
                if (!inverted) {
                    // On the face pass a qualifying point gets back the value it has in its
                    // colour's own weave.
                    if (bit && across) setMatrixBit(&st.weave, k, j, 1);
                    else if (!bit && along) setMatrixBit(&st.weave, k, j, 0);
                } else {
                    // The matrix is inverted: lowering a point sets its bit.
                    if (bit && along) setMatrixBit(&st.weave, k, j, 1);
                    else if (!bit && across) setMatrixBit(&st.weave, k, j, 0);
                }
            }
    };
    floatPass(false);
    // The same on the back: the inverted weave shows the back's floats as its
    // face, so the face and back limit of every pair change places.
    invertMatrixRect(&st.weave, 0, 0, E, P, 0);
    swapLongFloatPairs();  // shown by the exchange
    floatPass(true);
    // The second inversion and exchange cancel the first, so the weave is face up again and the
    // limits are back in their places.
    invertMatrixRect(&st.weave, 0, 0, E, P, 0);
    swapLongFloatPairs();
    showFloatMarks = savedFlag;
}

}  // namespace

// Returns 1 once the weave has been replaced and 0 when nothing was converted. The checks on the
// design come before the undo snapshot, so a refusal there adds no undo step. After that the rows
// are filled pick by pick, and the repairs work on the result.
int convertSingleWeft() {
    DesignImage &im = designImage;
    if (im.imageType == 2) return 0;
    if (!allColorsHaveWeaves(0)) return 0;
    const int E = xExpansionLength, P = yExpansionLength;
    if (!xExpansionTable || !yExpansionTable || E <= 0 || P <= 0 || im.pixels.empty()) {
        showJacquardMessage(kJacquardOutOfMemory);
        return 0;
    }
    WeaveDraftState &st = weaveState;
    saveUndoSnapshot();
    if (!resizeMatrix(&st.weave, E, P)) {
        undoWeave(0);
        return 0;
    }
    const WeaveEntry &slot0 = jacquardAssignment.weaveEntries[0];
    if (slot0.matrix.bits && slot0.regulator) {
        setSpacingText(1, slot0.regulator);
        if (jacquardLinks.setWeftSpacingText) jacquardLinks.setWeftSpacingText(slot0.regulator);
    }
    st.shafts = st.ends = E;
    st.picks = P;
    const int colours = std::clamp(im.designColorCount, 0, kMaxDesignColors);
    // When set, pixel rows are copied straight from the design and xExpansionTable is bypassed, so
    // the condition may hold only where the table would map each end to itself.
    const bool direct = E == im.width && designRepeatsX() == 1 && conversionSettings.jacquardSystem[0] <= 1;
    // Positions of the pixel values and the tiled weave rows of this pick.
    std::vector<TiledRow> tiled(size_t(kMaxDesignColors) + 1);
    std::vector<int> usedThisPick;
    // Rounded up to whole bytes: 40 ends take 5 bytes, 41 take 6.
    const size_t rowBytes = size_t(E + 7) / 8;
    std::vector<uint8_t> out(rowBytes + 8, 0);
    std::vector<uint8_t> pixelRow(static_cast<size_t>(E));
    for (int i = 0; i < P; ++i) {
        const int y = yExpansionTable[i];
        const uint8_t *src = im.pixels.data() + size_t(y) * size_t(im.bytesPerRow);
        if (direct) std::memcpy(pixelRow.data(), src, size_t(E));
        else
            for (int h = 0; h < E; ++h) pixelRow[size_t(h)] = src[xExpansionTable[h]];
        int h = 0;
        // Equal neighbouring pixels are handled as one run. The runs cover ends 0 to E - 1 without
        // gaps, so nothing of the previous pick survives in the row buffer.
        while (h < E) {
            const uint8_t p = pixelRow[size_t(h)];
            int end = h + 1;
            while (end < E && pixelRow[size_t(end)] == p) ++end;
            // The colour's weave, looked up once for the run.
            const int position = jacquardAssignment.colorSlot[p];
            const WeaveEntry &w = weaveOfPosition(position < colours ? position : -1);
            // Positions beyond the design's colours all use the default weave and share the one
            // extra cache entry at the end.
            const size_t key = position < colours ? size_t(position) : size_t(kMaxDesignColors);
            TiledRow &t = tiled[key];
            // Counted from the first pick of the fabric, not from where the colour begins, so
            // separate areas of a colour stay in step. With height 5, pick 12 uses row 2.
            const int row = i % w.matrix.height;
            // A tiled row is reused until the weave row changes, so a weave of height 1 is tiled
            // once for the whole conversion.
            if (t.weaveRow != row || t.bytes.empty()) {
                tileRow(w.matrix, row, E, t.bytes);
                t.weaveRow = row;
            }
            // Source and target use the same end numbers, which keeps the weave's columns aligned
            // across runs.
            copyBits(out.data(), t.bytes.data(), h, end);
            h = end;
        }
        std::memcpy(st.weave.row(i), out.data(), rowBytes);
    }
    // Has to run before the point tie and the selvedges, because it finds each point's colour
    // through the design's own end and pick numbers.
    if (conversionSettings.fixSatin && im.imageType == 1) satinRepair(direct, colours);
    if (conversionSettings.pointTieOn) {
        // Operation 121 rebuilds the ends from the point tie's end list.
        insertPanelTexts[kPointTieSlot] = conversionSettings.pointTie;
        if (jacquardLinks.showPointTieText) jacquardLinks.showPointTieText();
        runWeaveOperation(jacquardLinks.mainWindow, "121");
    }
    // Added last, so the point tie's end list is applied to a weave without selvedges.
    if (conversionSettings.selvedgeWidth != 0) addSelvedges(0);
    weaveFromDesign = 1;
    return 1;
}
