/*
 * Collects the tables a sample decision reads and condenses the cells around one crossing of an
 * end and a pick into a cached neighbourhood. currentDecisionSources gathers raw pointers into the
 * global weave, float, cut and thickness tables, leaving null whatever is missing or does not
 * match the render set-up. SampleDecision copies these sources and allocates its cache, whose
 * entries buildNeighbourhood fills. The pointers are borrowed, so the render set-up must come
 * first, and sources must be taken again once a table has been reallocated.
 */
#include "simulation/render/sample_decision.h"

#include "fabric/fabric_state.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <bit>

using namespace sample_decision_detail;

DecisionSources currentDecisionSources(bool floatShading) {
    DecisionSources s;
    const RenderTables &t = renderTables;
    if (weaveState.weave.bits && t.cellColumnMask && !t.cellRowOffset.empty()) {
        s.weave = weaveState.weave.bits;
        s.bytesPerRow = weaveState.weave.bytesPerRow;
        s.columnMask = t.cellColumnMask;
        s.columnByte = t.cellColumnByte;
        s.rowOffset = t.cellRowOffset.data();
    }
    // A float table built for another weave size would be indexed with the wrong row length, so
    // both dimensions must match before it is used.
    const bool tableFits = !FloatPositionTable.empty() && floatTableEnds == t.ends && floatTablePicks == t.picks;
    if (tableFits) {
        s.floatTable = FloatPositionTable.data();
        s.floatEnds = floatTableEnds;
    }
    for (int side = 0; side < 2; ++side) {
        const BitMatrix *m = cutMask(side);
        s.cutMask[side] = m && m->width == t.ends && m->height == t.picks ? m : nullptr;
        const ThreadPixelTables &p = threadPixelTables[side];
        s.thickness[side] = p.threadThicknessByte.empty() ? nullptr : p.threadThicknessByte.data();
        s.threads[side] = simulationExtent(side);
    }
    s.cutType = fabricProperties.coupeTypeSim & 3;
    // Cutting needs a usable mask and the weave's cell tables; the type bits alone do not enable
    // it.
    s.cutFloats = fabricProperties.coupeSim && (s.cutMask[0] || s.cutMask[1]) && s.weave;
    s.floatShading = floatShading && s.floatTable && s.weave;
    return s;
}

SampleDecision::SampleDecision(const DecisionSources &sources, int endsCached) : src_(sources) {
    // Rounded up to a power of two so that a mask can pick the slot: 100 gives 128 ends, mask 127
    // and 512 entries with four picks each.
    int ends = 4;
    while (ends < endsCached && ends < 1024) ends *= 2;
    endMask_ = uint32_t(ends - 1);
    // No key has all 64 bits set (an entry's top byte is not part of it).
    keys_.assign(size_t(ends) * 4, ~uint64_t(0));
    // The entries start uninitialised; the impossible keys above keep them from being taken for
    // built ones.
    hoods_.reset(new Neighbourhood[size_t(ends) * 4]);
}

void SampleDecision::buildNeighbourhood(Neighbourhood &n, uint32_t ex, uint32_t ey, uint32_t oy) {
    ++builds_;
    const int e = int(ex & 0xFFFF), r = int(ey & 0xFFFF);
    const DecisionSources &s = src_;
    // Undoes the cell addressing to get the matrix column: byte 3 under mask 0x20 is 3 * 8 + 2 =
    // 26.
    auto column = [&](int c) { return s.columnByte[c] * 8 + std::countl_zero(s.columnMask[c]); };
    auto pick = [&](int row) { return s.bytesPerRow > 0 ? s.rowOffset[row + 1] / s.bytesPerRow : 0; };
    // The nine cells read into locals first (the writes into the
    // neighbourhood could otherwise alias the tables and force reloads).
    bool S = false, L = false, R = false, D = false, U = false, DL = false, DR = false, UL = false, UR = false;
    if (s.weave) {
        // Reads one cell beyond the crossing on each side, so the tables must also reach one entry
        // past the last end and pick; the entry for -1 covers end 0 and pick 0.
        const int32_t b0 = s.columnByte[e - 1], b1 = s.columnByte[e], b2 = s.columnByte[e + 1];
        const uint8_t m0 = s.columnMask[e - 1], m1 = s.columnMask[e], m2 = s.columnMask[e + 1];
        const uint8_t *down = s.weave + s.rowOffset[r], *here = s.weave + s.rowOffset[r + 1],
                      *up = s.weave + s.rowOffset[r + 2];
        S = here[b1] & m1, L = here[b0] & m0, R = here[b2] & m2;
        D = down[b1] & m1, DL = down[b0] & m0, DR = down[b2] & m2;
        U = up[b1] & m1, UL = up[b0] & m0, UR = up[b2] & m2;
    }
    // No warp yarn here: the column shows no end up; an empty pick without
    // neighbouring picks reaching in: the row shows every end up.
    if (ex & kNoYarn) S = L = R = false;
    // Comes after the missing warp test, so S ends up true when both yarns are absent. Both
    // overrides must precede the four flags below, which are derived from the changed cells.
    if ((ey & kNoYarn) && oy == 0) S = D = U = true;
    n.S = S, n.L = L, n.R = R, n.D = D, n.U = U, n.DL = DL, n.DR = DR, n.UL = UL, n.UR = UR;
    // A neighbouring end needs its own cell up (L or R), a neighbouring pick needs its cell down
    // (D or U clear). With L up and both S and R down, for example, the previous end is on top.
    n.prevEndOnTop = L && ((!S && (DL || UL || !R)) || threeOf(DL, UL, !D, !U));
    n.nextEndOnTop = R && ((!S && (DR || UR || !L)) || threeOf(DR, UR, !D, !U));
    n.prevPickOnTop = !D && ((S && (!DL || !DR || U)) || threeOf(!DL, !DR, L, R));
    n.nextPickOnTop = !U && ((S && (!UL || !UR || D)) || threeOf(!UL, !UR, L, R));

    for (int k = 0; k < 3; ++k) n.cutPick[k] = n.cutEnd[k] = 0;
    if (s.cutFloats && s.weave) {
        auto cut = [&](int side, int c, int row) {
            const BitMatrix *m = s.cutMask[side];
            return m && getMatrixBit(m, column(c), pick(row));
        };
        if ((s.cutType & 2) && s.cutMask[1])
            for (int k = 0; k < 3; ++k) {
                const int row = r - 1 + k;
                if (!cut(1, e, row)) continue;
                const bool left = cut(1, e - 1, row), right = cut(1, e + 1, row);
                // 0 means not cut, 1 cut with both neighbours along the pick cut too, -1 only the
                // right one, -2 the right one not cut, whatever the left is.
                n.cutPick[k] = int8_t(left && right ? 1 : right ? -1 : -2);
            }
        if ((s.cutType & 1) && s.cutMask[0])
            for (int k = 0; k < 3; ++k) {
                const int c = e - 1 + k;
                if (!cut(0, c, r)) continue;
                const bool below = cut(0, c, r - 1), above = cut(0, c, r + 1);
                // Same coding along the end, with below in the place of right.
                n.cutEnd[k] = int8_t(below && above ? 1 : below ? -1 : -2);
            }
    }

    n.bc = n.bp = n.bn = n.ep = n.en = 0;
    for (auto &b : n.cellByte) b = 0;
    if (s.floatShading && s.floatTable && s.weave) {
        auto floatByte = [&](int c, int row) {
            // Row-major lookup: with 8 ends, pick 2 and column 3 read byte 19.
            return s.floatTable[size_t(pick(row)) * size_t(s.floatEnds) + size_t(column(c))];
        };
        n.cellByte[0] = floatByte(e, r);
        n.cellByte[1] = floatByte(e, r - 1);
        n.cellByte[2] = floatByte(e, r + 1);
        n.cellByte[3] = floatByte(e - 1, r);
        n.cellByte[4] = floatByte(e + 1, r);
        n.bc = n.cellByte[0];
        // A neighbour's byte counts only where that thread is uppermost in its own cell: a pick
        // where the end is down, an end where it is up. cellByte keeps the unfiltered values.
        n.bp = D ? 0 : n.cellByte[1];
        n.bn = U ? 0 : n.cellByte[2];
        n.ep = L ? n.cellByte[3] : 0;
        n.en = R ? n.cellByte[4] : 0;
    }

    auto thick = [&](int side, int i) -> int {
        const uint8_t *t = s.thickness[side];
        if (!t) return 0;
        // Thread -1 wraps to the last thread of the extent; with no threads it becomes 0. Indexes
        // that are too high are clamped, not wrapped.
        if (i < 0) i += s.threads[side] > 0 ? s.threads[side] : 1;
        if (i < 0) i = 0;
        if (i >= kGroupTableSize) i = kGroupTableSize - 1;
        return t[i];
    };
    n.tw = thick(0, e);
    n.twPrev = thick(0, e - 1);
    n.twNext = thick(0, e + 1);
    n.tf = thick(1, r);
    n.tfPrev = thick(1, r - 1);
    n.tfNext = thick(1, r + 1);
}

