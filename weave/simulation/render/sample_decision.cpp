#include "simulation/render/sample_decision.h"

#include "fabric/fabric_state.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <bit>

namespace {

constexpr uint32_t kNoYarn = 1u << 23;

inline int hi(uint8_t b) { return b >> 4; }
inline int lo(uint8_t b) { return b & 15; }
inline int len(uint8_t b) { return hi(b) + lo(b); }

// At least three of four terms hold.
inline bool threeOf(bool a, bool b, bool c, bool d) { return int(a) + int(b) + int(c) + int(d) >= 3; }

// Bit of the dropped set for a code's thread.
inline unsigned droppedBit(int code) {
    switch (code & ~3) {
    case kCodeEnd: return 1;
    case kCodePick: return 2;
    case kCodePrevEnd: return 4;
    case kCodeNextEnd: return 8;
    case kCodePrevPick: return 16;
    case kCodeNextPick: return 32;
    default: return 0;
    }
}

}  // namespace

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
    s.cutFloats = fabricProperties.coupeSim && (s.cutMask[0] || s.cutMask[1]) && s.weave;
    s.floatShading = floatShading && s.floatTable && s.weave;
    return s;
}

void SampleDecision::buildNeighbourhood(uint32_t ex, uint32_t ey, uint32_t oy) {
    ++builds_;
    const int e = int(ex & 0xFFFF), r = int(ey & 0xFFFF);
    const DecisionSources &s = src_;
    auto cell = [&](int c, int row) -> bool {
        return s.weave && (s.weave[s.rowOffset[row + 1] + s.columnByte[c]] & s.columnMask[c]);
    };
    auto column = [&](int c) { return s.columnByte[c] * 8 + std::countl_zero(s.columnMask[c]); };
    auto pick = [&](int row) { return s.bytesPerRow > 0 ? s.rowOffset[row + 1] / s.bytesPerRow : 0; };
    Neighbourhood &n = n_;
    n.S = cell(e, r);
    n.L = cell(e - 1, r);
    n.R = cell(e + 1, r);
    n.D = cell(e, r - 1);
    n.U = cell(e, r + 1);
    n.DL = cell(e - 1, r - 1);
    n.DR = cell(e + 1, r - 1);
    n.UL = cell(e - 1, r + 1);
    n.UR = cell(e + 1, r + 1);
    // No warp yarn here: the column shows no end up; an empty pick without
    // neighbouring picks reaching in: the row shows every end up.
    if (ex & kNoYarn) n.S = n.L = n.R = false;
    if ((ey & kNoYarn) && oy == 0) n.S = n.D = n.U = true;
    const bool S = n.S, L = n.L, R = n.R, D = n.D, U = n.U, DL = n.DL, DR = n.DR, UL = n.UL, UR = n.UR;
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
                n.cutPick[k] = int8_t(left && right ? 1 : right ? -1 : -2);
            }
        if ((s.cutType & 1) && s.cutMask[0])
            for (int k = 0; k < 3; ++k) {
                const int c = e - 1 + k;
                if (!cut(0, c, r)) continue;
                const bool below = cut(0, c, r - 1), above = cut(0, c, r + 1);
                n.cutEnd[k] = int8_t(below && above ? 1 : below ? -1 : -2);
            }
    }

    n.bc = n.bp = n.bn = n.ep = n.en = 0;
    for (auto &b : n.cellByte) b = 0;
    if (s.floatShading && s.floatTable && s.weave) {
        auto floatByte = [&](int c, int row) {
            return s.floatTable[size_t(pick(row)) * size_t(s.floatEnds) + size_t(column(c))];
        };
        n.cellByte[0] = floatByte(e, r);
        n.cellByte[1] = floatByte(e, r - 1);
        n.cellByte[2] = floatByte(e, r + 1);
        n.cellByte[3] = floatByte(e - 1, r);
        n.cellByte[4] = floatByte(e + 1, r);
        n.bc = n.cellByte[0];
        n.bp = D ? 0 : n.cellByte[1];
        n.bn = U ? 0 : n.cellByte[2];
        n.ep = L ? n.cellByte[3] : 0;
        n.en = R ? n.cellByte[4] : 0;
    }

    auto thick = [&](int side, int i) -> int {
        const uint8_t *t = s.thickness[side];
        if (!t) return 0;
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

int SampleDecision::decide(uint32_t ex, uint32_t ox, uint32_t ey, uint32_t oy) {
    // The neighbourhood follows the pair of entries without their top bytes;
    // an empty pick also depends on whether a neighbouring pick reaches in.
    const uint32_t weftKey = (ey & 0xFFFFFF) | ((ey & kNoYarn) && oy == 0 ? 1u << 24 : 0);
    if ((ex & 0xFFFFFF) != key_ || weftKey != keyWeft_) {
        buildNeighbourhood(ex, ey, oy);
        key_ = ex & 0xFFFFFF;
        keyWeft_ = weftKey;
    }
    wb_ = int(ex >> 24) & 15;
    wl_ = int(ex >> 28);
    fb_ = int(ey >> 24) & 15;
    fl_ = int(ey >> 28);
    qp_ = int(ox & 15);
    qn_ = int(ox >> 4) & 15;
    pp_ = int(oy & 15);
    pn_ = int(oy >> 4) & 15;
    if (src_.cutFloats) {
        // A cut thread shows nowhere in the middle of its cut run; its stubs stay.
        if (n_.cutPick[1] == 1) fb_ = 0;
        if (n_.cutPick[0] == 1) pp_ = 0;
        if (n_.cutPick[2] == 1) pn_ = 0;
        if (n_.cutEnd[1] == 1) wb_ = 0;
        if (n_.cutEnd[0] == 1) qp_ = 0;
        if (n_.cutEnd[2] == 1) qn_ = 0;
    }
    qp0_ = qp_;
    qn0_ = qn_;
    pp0_ = pp_;
    pn0_ = pn_;
    dropped_ = 0;
    drops_ = 0;
    return decideNow();
}

int SampleDecision::drop(int code) {
    switch (code & ~3) {
    case kCodeEnd: wb_ = 0; break;
    case kCodePick: fb_ = 0; break;
    case kCodePrevEnd: qp_ = 0; break;
    case kCodeNextEnd: qn_ = 0; break;
    case kCodePrevPick: pp_ = 0; break;
    case kCodeNextPick: pn_ = 0; break;
    default: return kCodeGap;
    }
    dropped_ |= droppedBit(code);
    if (++drops_ >= 5) return kCodeGap;
    return decideNow();
}

int SampleDecision::decideNow() {
    const Neighbourhood &n = n_;
    const bool S = n.S, L = n.L, R = n.R, D = n.D, U = n.U;
    const int wb = wb_, fb = fb_, wl = wl_, fl = fl_, qp = qp_, qn = qn_, pp = pp_, pn = pn_;
    int code = -1;
    // Warp overlap.
    if (qp || qn) {
        if (!qp) {
            if (n.nextEndOnTop || (R && ((S && wb == 0) || (!S && n.twNext > n.tf)))) code = kCodeNextEnd;
        } else if (!qn) {
            if (n.prevEndOnTop || (L && ((S && wb == 0) || (!S && n.twPrev > n.tf)))) code = kCodePrevEnd;
        } else if (n.prevEndOnTop) {
            code = n.nextEndOnTop && wl >= 8 ? kCodeNextEnd : kCodePrevEnd;
        } else if (n.nextEndOnTop) {
            code = kCodeNextEnd;
        }
    }
    // Weft overlap.
    if (code < 0 && (pp || pn)) {
        if (!pn) {
            if (n.prevPickOnTop || (!D && ((!S && fb == 0) || (S && n.tfPrev > n.tw)))) code = kCodePrevPick;
        } else if (!pp) {
            if (n.nextPickOnTop || (!U && ((!S && fb == 0) || (S && n.tfNext > n.tw)))) code = kCodeNextPick;
        } else if (n.prevPickOnTop) {
            code = n.nextPickOnTop && fl >= 8 ? kCodeNextPick : kCodePrevPick;
        } else if (n.nextPickOnTop) {
            code = kCodeNextPick;
        }
    }
    // The cell's own threads.
    if (code < 0) {
        auto neither = [&] {
            if (wl <= 7 && qp) return kCodePrevEnd;
            if (wl >= 8 && qn) return kCodeNextEnd;
            if (fl >= 8 && pn) return kCodeNextPick;
            if (fl <= 7 && pp) return kCodePrevPick;
            return kCodeGap;
        };
        if (S) {
            if (wb) {  // warp on top
                if (D && U) code = 8;
                else if (D) code = fl >= 8 ? 9 : 8;
                else if (U) code = fl <= 7 ? 10 : 8;
                else code = fl >= 12 ? 9 : fl <= 3 ? 10 : 8;
            } else if (fb) {  // the pick beside the warp end
                if (wl >= 8 && R) code = 42;
                else if (pp && !n.DL) code = 50;
                else if (pn && !n.UL) code = 38;
                else code = wl >= 8 ? 41 : 42;
            } else {
                code = neither();
            }
        } else {
            if (fb) {  // weft on top
                if (!L && !R) code = 40;
                else if (!L) code = wl >= 8 ? 42 : 40;
                else if (!R) code = wl <= 7 ? 41 : 40;
                else code = wl <= 3 ? 41 : wl >= 12 ? 42 : 40;
            } else if (wb) {  // the warp end beside the pick
                if (fl <= 7) {
                    if (D) code = 9;
                    else if (qp && n.DL) code = 18;
                    else if (qn && n.DR) code = 6;
                    else code = 10;
                } else {
                    if (qp && n.UL) code = 18;
                    else if (qn && n.UR) code = 6;
                    else code = 10;
                }
            } else {
                code = neither();
            }
        }
    }
    if (code != kCodeGap && src_.floatShading) code = floatShadingComparison(code);
    return code;
}

int SampleDecision::floatShadingComparison(int code) const {
    const Neighbourhood &n = n_;
    const bool S = n.S;
    // Overlaps as after the cut clearing; a thread dropped in this sample
    // cannot win again.
    const int qp = qp0_, qn = qn0_, pp = pp0_, pn = pn0_;
    int best = 0;
    if (S && wb_) {
        code = kCodeEnd;
        best = len(n.bc);
    } else if (!S && fb_) {
        code = kCodePick;
        best = len(n.bc);
    }
    if (!n.D && pp && (qp == 0 || hi(n.bp) >= lo(n.ep)) && (qn == 0 || lo(n.bp) >= lo(n.en)) &&
        (S || len(n.bp) > best) && !(dropped_ & droppedBit(kCodePrevPick))) {
        code = kCodePrevPick;
        best = len(n.bp);
    }
    if (!n.U && pn && (qp == 0 || hi(n.bn) >= hi(n.ep)) && (qn == 0 || lo(n.bn) >= hi(n.en)) &&
        (S || len(n.bn) > best) && !(dropped_ & droppedBit(kCodeNextPick))) {
        code = kCodeNextPick;
        best = len(n.bn);
    }
    if (n.R && qn && (pn == 0 || lo(n.bn) <= hi(n.en)) && (pp == 0 || lo(n.en) >= lo(n.bp)) &&
        (!S || len(n.en) > best) && !(dropped_ & droppedBit(kCodeNextEnd))) {
        code = kCodeNextEnd;
        best = len(n.en);
    }
    if (n.L && qp && (pn == 0 || hi(n.ep) >= hi(n.bn)) && (pp == 0 || lo(n.ep) >= hi(n.bp)) &&
        (!S || len(n.ep) > best) && !(dropped_ & droppedBit(kCodePrevEnd)))
        code = kCodePrevEnd;
    return code;
}

int SampleDecision::finalVariant(int code) const {
    if (!src_.floatShading || code == kCodeGap) return code;
    const int base = code & ~3;
    int at;
    switch (base) {
    case kCodeEnd:
    case kCodePick: at = 0; break;
    case kCodePrevPick: at = 1; break;
    case kCodeNextPick: at = 2; break;
    case kCodePrevEnd: at = 3; break;
    case kCodeNextEnd: at = 4; break;
    default: return code;
    }
    const uint8_t b = n_.cellByte[at];
    const int h = hi(b), l = lo(b), total = h + l;
    if (total >= 2) {
        if (4 * h < total) return base | 1;
        if (4 * l < total) return base | 2;
    }
    return code;
}
