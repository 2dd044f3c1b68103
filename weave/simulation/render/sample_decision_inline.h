// The per-sample part of the decision, inline so that the renderer's
// sample loop calls no function for it.
#pragma once

namespace sample_decision_detail {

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

}  // namespace sample_decision_detail

inline int SampleDecision::decide(uint32_t ex, uint32_t ox, uint32_t ey, uint32_t oy) {
    using namespace sample_decision_detail;
    // The neighbourhood follows the pair of entries without their top bytes;
    // an empty pick also depends on whether a neighbouring pick reaches in.
    const uint32_t weftKey = (ey & 0xFFFFFF) | ((ey & kNoYarn) && oy == 0 ? 1u << 24 : 0);
    const uint64_t key = uint64_t(ex & 0xFFFFFF) << 32 | weftKey;
    const size_t slot = (ex & endMask_) << 2 | (ey & 3);
    Neighbourhood &hood = hoods_[slot];
    if (keys_[slot] != key) {
        buildNeighbourhood(hood, ex, ey, oy);
        keys_[slot] = key;
    }
    n_ = &hood;
    // Worked out in registers, then stored once each (the copies read back
    // from just-stored members stalled the sample loop).
    int wb = int(ex >> 24) & 15, fb = int(ey >> 24) & 15;
    int qp = int(ox & 15), qn = int(ox >> 4) & 15, pp = int(oy & 15), pn = int(oy >> 4) & 15;
    if (src_.cutFloats) {
        // A cut thread shows nowhere in the middle of its cut run; its stubs stay.
        const Neighbourhood &n = hood;
        if (n.cutPick[1] == 1) fb = 0;
        if (n.cutPick[0] == 1) pp = 0;
        if (n.cutPick[2] == 1) pn = 0;
        if (n.cutEnd[1] == 1) wb = 0;
        if (n.cutEnd[0] == 1) qp = 0;
        if (n.cutEnd[2] == 1) qn = 0;
    }
    wb_ = wb;
    fb_ = fb;
    wl_ = int(ex >> 28);
    fl_ = int(ey >> 28);
    qp_ = qp0_ = qp;
    qn_ = qn0_ = qn;
    pp_ = pp0_ = pp;
    pn_ = pn0_ = pn;
    dropped_ = 0;
    drops_ = 0;
    return decideNow();
}

inline int SampleDecision::drop(int code) {
    using namespace sample_decision_detail;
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
    // Without float shading every drop clears one of the six candidates, so
    // Decide ends in a gap by itself; with it a neighbour may win every
    // repetition (its overlap words are taken afresh), so the fifth drop
    // ends the sample (our choice).
    ++drops_;
    if (drops_ >= (src_.floatShading ? 5 : 6)) return kCodeGap;
    return decideNow();
}

inline int SampleDecision::decideNow() {
    using namespace sample_decision_detail;
    const Neighbourhood &n = *n_;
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

inline int SampleDecision::floatShadingComparison(int code) const {
    using namespace sample_decision_detail;
    const Neighbourhood &n = *n_;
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

inline int SampleDecision::finalVariant(int code) const {
    using namespace sample_decision_detail;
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
    const uint8_t b = n_->cellByte[at];
    const int h = hi(b), l = lo(b), total = h + l;
    if (total >= 2) {
        if (4 * h < total) return base | 1;
        if (4 * l < total) return base | 2;
    }
    return code;
}
