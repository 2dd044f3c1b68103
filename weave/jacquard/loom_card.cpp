/*
 * Turns the current weave and the loom layout into the bit image of a loom card, one row of hook
 * bytes followed by weft control bytes. displayPunchInfo refreshes the hook types, the hook order,
 * the pick map and the row count; buildLoomCard then allocates the zeroed image and calls
 * buildCardRow twice per row, once for each part. There classifyRow decides what the row shows and
 * fillEntry writes the bits of each layout entry, after which finishCard moves the fringe and
 * advances preselected bits. The steps communicate through loomCard and read loomLayout,
 * weaveState and the pattern records, so the counts must be fresh before the image is allocated.
 */
#include "jacquard/loom_card.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/card_formats.h"
#include "jacquard/card_lists.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "shell/messages.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

LoomCard loomCard;
LoomOutputState loomOutputState;
std::string hookOrderText;

namespace {

// The two cut marks are neighbouring rows in the middle of a long fringe, and they replace the
// fringe class there.
enum RowClass { kBody, kBottomEdge, kTopEdge, kFringe, kCutMark1, kCutMark2 };

// The three row numbers differ once there are edges: with a bottom edge of 2 and no pick map, card
// row 5 has r0 = 5, r = 5 and p = 3.
struct RowInfo {
    int r0 = 0;       // the card row
    int r = 0;        // the row the patterns are read at
    int p = 0;        // the pick
    int cls = kBody;
    bool extra = false;         // a flagged row of the pick map
    bool fringeColour = false;  // the pick's weft colour is the last one
};

// Loom weave slot k when it holds a weave.
const BitMatrix *slot(int k) {
    // An empty weave comes back as null, which callers take as the sign to use their fallback or
    // to lift nothing.
    const BitMatrix &m = loomWeaves[k].matrix;
    return m.bits && m.width > 0 && m.height > 0 ? &m : nullptr;
}

// The % operator keeps the sign of the dividend, so -1 % 8 is -1 and becomes 7 here. A modulus of
// 0 or less gives 0 instead of a division by zero.
int nonNegativeMod(int64_t v, int64_t m) {
    if (m <= 0) return 0;
    int64_t q = v % m;
    if (q < 0) q += m;
    return int(q);
}

// The shorter of the stated count and the stored sequence is the period, so a wrong count cannot
// read past the data. An empty pattern gives 0.
int patternAt(int kind, int i) {
    const PatternRecord &rec = patternRecords[kind];
    const int n = std::min<int>(rec.threadCount, int(rec.sequence.size()));
    if (n <= 0) return 0;
    return rec.sequence[size_t(nonNegativeMod(i, n))];
}
bool kindInUse(int kind) { return kind >= 3 && kind <= 10 && patternKindEnabled[kind] != 0; }

// The pattern record has priority; only when it is empty do the weave's own thread colours answer,
// repeated in the same cyclic way.
int weftColourAt(int i) {
    const PatternRecord &rec = patternRecords[1];
    const int n = std::min<int>(rec.threadCount, int(rec.sequence.size()));
    if (n > 0) return rec.sequence[size_t(nonNegativeMod(i, n))];
    return weaveState.weftThreadColors[size_t(nonNegativeMod(i, int(weaveState.weftThreadColors.size())))];
}
int secondWeftColourAt(int i) {
    const PatternRecord &rec = patternRecords[11];
    const int n = std::min<int>(rec.threadCount, int(rec.sequence.size()));
    if (n > 0) return rec.sequence[size_t(nonNegativeMod(i, n))];
    const auto &s = weaveState.secondWeftThreadColors;
    return s[size_t(nonNegativeMod(i, int(s.size())))];
}

// The weft grouping: group of pick p, whether p is its group's first pick and
// the group's size. Without a grouping every pick is its own group.
struct WeftGroup {
    int group;
    bool first;
    int size;
};
WeftGroup weftGroupOf(int p) {
    const ThreadPositionRecord &g = threadPositions[1];
    // A negative group number means that the pick is not grouped. It then gets its own number as
    // group, which lets callers treat both cases alike.
    const int grp = g.groupOf(p);
    if (grp < 0) return {p, true, 1};
    // The stored size can carry a sign, and a size of 0 counts as 1.
    const int size = std::abs(int(g.sizeOfThreadGroup(p)));
    return {grp, g.positionInGroup(p) == 0, size > 0 ? size : 1};
}

// Bits are numbered from the high bit of byte 0: bit 10 is mask 0x20 of byte 1.
inline void liftBit(uint8_t *part, int b) { part[b >> 3] |= uint8_t(0x80 >> (b & 7)); }
inline void flipBit(uint8_t *part, int b) { part[b >> 3] ^= uint8_t(0x80 >> (b & 7)); }
inline int partBit(const uint8_t *part, int b) { return (part[b >> 3] >> (7 - (b & 7))) & 1; }

// memcpy allows an unaligned address, and the byte swap puts the first byte at the top of the word
// on a little-endian machine. A left shift then moves towards higher bit numbers of the row.
inline uint64_t loadBig64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline void orBig64(uint8_t *p, uint64_t v) {
    uint64_t d;
    std::memcpy(&d, p, 8);
    d |= __builtin_bswap64(v);
    std::memcpy(p, &d, 8);
}

// Lifts bit dpos + j of `dst` where bit spos + j of `src` is set (clear when
// `invert`), for j in 0 .. n - 1; both bit strings run from the high bit of
// their first byte, and src holds bits spos .. spos + n - 1. The bits are
// moved 64 at a time: a weave row is most of a card row.
void orBits(uint8_t *dst, int64_t dpos, const uint8_t *src, int64_t spos, int64_t n, bool invert) {
    // XOR with this mask inverts source bits before they are merged; the destination is only ever
    // ORed.
    const uint8_t flip = invert ? 0xff : 0;
    // Up to the next whole byte of the destination, bit by bit.
    while (n > 0 && (dpos & 7)) {
        if (((src[spos >> 3] ^ flip) << (spos & 7)) & 0x80) dst[dpos >> 3] |= uint8_t(0x80 >> (dpos & 7));
        ++dpos, ++spos, --n;
    }
    const uint64_t flip64 = invert ? ~uint64_t(0) : 0;
    while (n >= 64) {
        const uint8_t *s = src + (spos >> 3);
        const int shift = int(spos & 7);
        // Bit spos + 63 lies in byte 8 when the source is not byte-aligned.
        uint64_t v = loadBig64(s);
        // With shift 3 the loaded word gives 61 bits and the top 3 bits of s[8] complete it. An
        // aligned source skips that read, because s[8] may lie past the end of the row.
        if (shift) v = (v << shift) | (uint64_t(s[8]) >> (8 - shift));
        orBig64(dst + (dpos >> 3), v ^ flip64);
        dpos += 64, spos += 64, n -= 64;
    }
    while (n >= 8) {
        const uint8_t *s = src + (spos >> 3);
        const int shift = int(spos & 7);
        unsigned v = unsigned(s[0]) << shift;
        if (shift) v |= unsigned(s[1]) >> (8 - shift);
        // v can hold up to 15 bits after the shift; the cast keeps the 8 that belong to this byte.
        dst[dpos >> 3] |= uint8_t(v ^ flip);
        dpos += 8, spos += 8, n -= 8;
    }
    // The last 0 to 7 bits go singly so that destination bits past the range stay as they were.
    while (n > 0) {
        if (((src[spos >> 3] ^ flip) << (spos & 7)) & 0x80) dst[dpos >> 3] |= uint8_t(0x80 >> (dpos & 7));
        ++dpos, ++spos, --n;
    }
}

// Bit of the fixed 2 x 2 plain weave.
inline int plainBit(int64_t col, int64_t row) { return ((col & 1) == (row & 1)) ? 1 : 0; }
inline int matrixBit(const BitMatrix *m, int col, int row) { return getMatrixBit(m, col, row); }

// Sorts a card row into edge, body or fringe. With bottom 2, body 10, top 2, fringe 4 and no map,
// rows 0-1 are bottom edge, 2-11 body with p 0-9, 12-13 top edge and 14-17 fringe with p 0-3.
RowInfo classifyRow(int r0) {
    const LoomLayoutSettings &L = loomLayout;
    RowInfo ri;
    ri.r0 = r0;
    const int top = L.topEdge, bottom = L.bottomEdge;
    int r = r0;
    int mappedPick = -1;
    if (loomCard.extraRowCount > 0 && !loomCard.pickMap.empty()) {
        // Bottom edge rows, then the mapped body, then the rest as without a map.
        const int mapped = int(loomCard.pickMap.size());
        if (r0 >= bottom && r0 < bottom + mapped) {
            // A flagged entry is its pick plus kFlaggedPick. For a map of 0, kFlaggedPick, 1 and
            // bottom 2, card row 3 is the flagged row of pick 0 and r becomes 2.
            const int e = loomCard.pickMap[size_t(r0 - bottom)];
            ri.extra = e >= kFlaggedPick;
            mappedPick = ri.extra ? e - kFlaggedPick : e;
            r = bottom + mappedPick;
        } else if (r0 >= bottom + mapped) {
            // Takes the added rows out again: with bottom 2, 10 picks and 10 flagged rows, card
            // row 22 gives r = 12, the row after the body.
            r = r0 - loomCard.extraRowCount;
        }
    }
    ri.r = r;
    const int body = loomCard.bodyPicks;
    if (L.fringe != 0 && r - top - bottom >= body) {
        const int f = r - body - top - bottom;
        ri.cls = kFringe;
        ri.p = f;
        // A fringe of 12 puts kCutMark2 at fringe row 5 and kCutMark1 at row 6; fringes of 10 or
        // fewer get no marks.
        if (L.fringe > 10 && L.cutMark) {
            if (f == L.fringe / 2) ri.cls = kCutMark1, ri.p = 0;
            else if (f == L.fringe / 2 - 1) ri.cls = kCutMark2, ri.p = 0;
        }
    } else if (top == 0 && bottom == 0) {
        // With neither edges nor fringe, rows that repeatFirst adds stay body rows. Their p runs
        // past the body and wraps when read, so after a 10-pick weave row 10 shows pick 0 again.
        ri.cls = kBody;
        ri.p = r;
    } else if (r < bottom) {
        ri.cls = kBottomEdge;
        ri.p = r;
    } else if (r - bottom < body) {
        ri.cls = kBody;
        ri.p = r - bottom;
    } else {
        ri.cls = kTopEdge;
        // p stays the uncut row number here; fillWeave works out the row within the top edge weave
        // from r.
        ri.p = r;
    }
    if (mappedPick >= 0 && ri.cls == kBody) ri.p = mappedPick;
    ri.fringeColour = weftColourAt(ri.p) == 49;
    return ri;
}

// One layout entry on one card row, as the fill functions receive it. buildCardRow has already
// clipped n to the part, so hooks pos to pos + n - 1 may be written without further checks. The
// pointers are borrowed for the duration of the call.
struct EntryFill {
    uint8_t *part;
    int pos;     // first bit of the entry
    int n;       // hooks of the entry
    int off;     // offset of the entry's type
    // Hooks of each type placed by earlier entries of this part, indexed by type; off is the value
    // for the entry's own type.
    const int *offsets;
    const RowInfo *ri;
    // One byte per card row, indexed by r0, from plainSelvedgeMarks.
    const uint8_t *marks;
    // Non-zero for the hooks, zero for the weft control bits.
    int hookPart;
    bool orderActive;
};

void liftAll(const EntryFill &e) {
    for (int j = 0; j < e.n; ++j) liftBit(e.part, e.pos + j);
}
// Code c: hook c - o lifted when o <= c < o + n.
void liftCode(const EntryFill &e, int64_t c, int o) {
    // Codes run on over entries of one type: with two entries of 8 hooks, code 10 misses the first
    // and lifts hook 2 of the second, where o is 8.
    if (c >= o && c < int64_t(o) + e.n) liftBit(e.part, e.pos + int(c - o));
}
// Weave rows with bounded columns: column j + off, nothing past the width.
void fillBounded(const EntryFill &e, const BitMatrix *w, int64_t row) {
    if (!w) return;
    const int y = nonNegativeMod(row, w->height);
    const uint8_t *src = w->row(y);
    for (int j = 0; j < e.n; ++j) {
        const int64_t c = int64_t(j) + e.off;
        // Columns only grow along the entry, so the first one past the width ends it and the
        // remaining hooks stay down.
        if (c >= w->width) break;
        if (getRowBit(src, int(c))) liftBit(e.part, e.pos + j);
    }
}
void fillFree(const EntryFill &e, const BitMatrix *w, int64_t row) {
    if (!w) return;
    const int y = nonNegativeMod(row, w->height);
    const uint8_t *src = w->row(y);
    // A second entry of the type continues where the first stopped: offset 10 on a weave 8 wide
    // starts at column 2.
    int c = nonNegativeMod(e.off, w->width);
    for (int j = 0; j < e.n; ++j) {
        if (getRowBit(src, c)) liftBit(e.part, e.pos + j);
        if (++c == w->width) c = 0;
    }
}

int64_t orderAt(int64_t k) {
    const auto &h = loomCard.hookOrder;
    // A position outside the list looks the same as a skipped hook, -1.
    return k >= 0 && k < int64_t(h.size()) ? h[size_t(k)] : -1;
}

// The bit of a skipped hook: slot 9 when set, else the plain weave.
int skippedHookBit(int64_t column, int64_t row) {
    if (const BitMatrix *w = slot(9)) return matrixBit(w, nonNegativeMod(column, w->width), nonNegativeMod(row, w->height));
    return plainBit(column & 1, row & 1);
}

// Fills weave hooks in two stages: the row class selects a source weave and row, then the bits are
// written as an inverted edge, as a straight copy, or hook by hook through the hook order.
void fillWeave(const EntryFill &e) {
    const LoomLayoutSettings &L = loomLayout;
    const RowInfo &ri = *e.ri;
    // Flagged rows leave the weave hooks down.
    if (ri.extra) return;
    const bool fringeLike = ri.fringeColour || ri.cls == kFringe;
    if (fringeLike && L.idleWeaveOnFringe) {
        if (const BitMatrix *w = slot(9)) {
            fillFree(e, w, ri.r);
            return;
        }
    }
    const BitMatrix *src = nullptr;
    int64_t y = 0;
    bool plain = false, current = false;
    const int bottom = L.bottomEdge;
    switch (ri.cls) {
    case kBottomEdge:
        src = slot(7);
        y = ri.r;
        break;
    case kTopEdge:
        src = slot(6);
        // Counts from the top edge's first row: with bottom 2 and body 10, r = 12 reads row 0.
        y = int64_t(ri.r) - bottom - loomCard.bodyPicks;
        break;
    case kCutMark1:
        plain = true;
        y = ri.p & 1;
        break;
    case kCutMark2:
    case kFringe:
        plain = true;
        // The cut marks enter with p = 0, so the plain weave changes its rhythm there: in a fringe
        // of 12, rows 4 to 7 read plain rows 1, 1, 0 and 0.
        y = ((ri.p & 1) + 1) & 1;
        break;
    default: {
        const BitMatrix &cw = weaveState.weave;
        if (cw.bits && cw.width > 0 && cw.height > 0) src = &cw;
        y = ri.p;
        current = true;
        break;
    }
    }
    if (!plain && !src) return;
    const int width = plain ? 2 : src->width;
    const int height = plain ? 2 : src->height;
    // Reduced only now, because the height depends on which weave was chosen.
    y = nonNegativeMod(y, height);
    // INVERT_JAC_WEAVE= inverts the current weave's row while it is read.
    const bool invert = current && L.invertWeave;
    auto bitAt = [&](int64_t c) -> int {
        const int v = plain ? plainBit(c, y) : getRowBit(src->row(int(y)), int(c));
        return invert ? !v : v;
    };
    // An edge weave wider than the current weave is read from its column 0 for each entry, without
    // the entry's offset or the hook order, and a hook lifts where the weave bit is clear.
    if ((ri.cls == kBottomEdge || ri.cls == kTopEdge) && width > weaveState.weave.width) {
        for (int j = 0; j < e.n; ++j)
            if (!bitAt(j % width)) liftBit(e.part, e.pos + j);
        return;
    }
    if (!e.orderActive) {
        int c = nonNegativeMod(e.off, width);
        if (!plain) {
            // The row from column c, starting again at column 0 after the last.
            const uint8_t *row = src->row(int(y));
            int64_t j = 0;
            while (j < e.n) {
                // For width 100, offset 70 and 80 hooks, the first run copies 30 bits from column
                // 70 and the second 50 bits from column 0.
                const int64_t run = std::min<int64_t>(e.n - j, width - c);
                orBits(e.part, e.pos + j, row, c, run, invert);
                j += run;
                c = 0;
            }
            return;
        }
        // The plain weave is computed and has no stored row to copy, so it goes bit by bit.
        for (int j = 0; j < e.n; ++j) {
            if (bitAt(c)) liftBit(e.part, e.pos + j);
            if (++c == width) c = 0;
        }
        return;
    }
    int64_t k = e.off;
    // When the selvedges take part in the order, their hooks use up positions of the list too, so
    // those placed before this entry must be counted in.
    if (L.selvedgeShuffle) k += int64_t(e.offsets[2]) + e.offsets[3] + e.offsets[19] + e.offsets[20];
    int64_t b = 0;
    // b is the order number that becomes weave column 0, taken from the first unskipped hook among
    // the entry's first three. If the order reads 40, 41, 42, the columns are 0, 1, 2. Without
    // selvedgeShuffle b stays 0 and the order number is the column itself.
    if (L.selvedgeShuffle) {
        b = orderAt(k + 2);
        for (int t = 0; t < 3; ++t)
            if (orderAt(k + t) >= 0) {
                b = orderAt(k + t);
                break;
            }
    }
    for (int j = 0; j < e.n; ++j) {
        const int64_t ent = orderAt(k + j);
        if (ent >= 0) {
            if (bitAt(nonNegativeMod(ent - b, width))) liftBit(e.part, e.pos + j);
        } else if (L.plainWeaveOnSkippedHooks) {
            // A skipped hook has no order number, so its place in the part selects the column.
            if (skippedHookBit(int64_t(e.pos) + j, y)) liftBit(e.part, e.pos + j);
        }
    }
}

// Fills selvedge types 2, 3, 19 and 20. It settles the weave, the row and the column stretch
// first, then limits the entry on cut rows, and last writes the hooks forward or, for type 3,
// mirrored. Later choices override earlier ones, so the order of the tests matters.
void fillSelvedge(const EntryFill &e, int type) {
    const LoomLayoutSettings &L = loomLayout;
    const RowInfo &ri = *e.ri;
    if (ri.extra) return;
    const WeftGroup grp = weftGroupOf(ri.p);
    bool groupFlagged = false;
    const BitMatrix *w = nullptr;
    bool plain = false;
    if (type == 19) w = slot(5);
    else if (type == 20) w = slot(10);
    else {
        w = slot(0);
        if (kindInUse(6)) {
            static const int slots[3] = {0, 5, 10};
            // The code of kind 6 carries two values. Code 4 selects slot 5 here by 4 % 3 = 1, and
            // further down a stretch of 2 by 4 / 3 % 3 + 1.
            w = slot(slots[nonNegativeMod(patternAt(6, ri.r0), 3)]);
        }
        if (L.elongateSelvedge == 3 && !grp.first) {
            // In mode 3 the first pick of a group uses the normal weave and its later picks use
            // slot 5. groupFlagged then keeps those picks on card rows instead of group numbers.
            w = slot(5);
            groupFlagged = true;
        }
    }
    if (ri.cls == kCutMark1 || ri.cls == kCutMark2 || ri.cls == kFringe) plain = true;
    if (type == 20 && L.plainWeaveSelvedge3 && e.marks && e.marks[ri.r0]) plain = true;
    if (ri.fringeColour || ri.cls == kFringe) {
        // Comes after the plain weave tests so that slot 9, when set, wins on fringe rows; a cut
        // mark without the fringe colour stays plain.
        if (const BitMatrix *idle = slot(9)) w = idle, plain = false;
    }
    if (!plain && !w) return;
    const int width = plain ? 2 : w->width;
    const int height = plain ? 2 : w->height;
    int64_t y = ri.r0;
    int divisor = 0;
    if (!loomOutputState.edgesAndFringe && L.elongateSelvedge != 0 && type != 20 && !groupFlagged) {
        // Using the group number as row makes the picks of a group share one selvedge row: if
        // picks 6 and 7 form group 3, both read row 3.
        y = grp.group < kFlaggedPick ? grp.group : ri.r;
        if (L.elongateSelvedge == 2 && grp.size > 1) divisor = 2;
        // In modes 1 to 3 a group of 10 or more picks leaves the entry down.
        if (L.elongateSelvedge >= 1 && L.elongateSelvedge <= 3 && grp.size > 9) return;
    }
    int d = 1;
    if (kindInUse(6)) d = nonNegativeMod(patternAt(6, int(y)) / 3, 3) + 1;
    // d is how many hooks share one weave column; with d = 2, hooks 0 to 3 read columns 0, 0, 1,
    // 1. The stretch for grouped picks replaces the one from the pattern.
    if (divisor) d = divisor;
    const int yy = nonNegativeMod(y, height);
    auto bitAt = [&](int64_t c) -> int {
        const int cc = nonNegativeMod(c, width);
        return plain ? plainBit(cc, yy) : getRowBit(w->row(yy), cc);
    };
    // Cut weft selvedge.
    int keepFirst = -1, keepLast = -1;
    const BitMatrix &cw = weaveState.weave;
    if (cw.bits && cw.width > 200 && conversionSettings.conversionType == 8 && L.filCoupeSelvedge) {
        // The weave hooks placed so far mark the column where this selvedge meets the weave. The
        // row counts as cut when none of the 100 weave columns next to that place is lifted:
        // forward from it for type 2, backward for the others.
        const int offB = e.offsets[1];
        const uint8_t *wr = cw.row(nonNegativeMod(ri.r, cw.height));
        bool cut = true;
        if (type == 2) {
            for (int f = 0; f < 100 && cut; ++f)
                if (getRowBit(wr, nonNegativeMod(int64_t(offB) + f, cw.width))) cut = false;
        } else {
            cut = offB > 200;
            for (int f = 0; f < 100 && cut; ++f)
                if (getRowBit(wr, nonNegativeMod(int64_t(offB) - f, cw.width))) cut = false;
        }
        // A two-hook entry counts as cut on the later picks of a group, whatever the weave shows.
        if (e.n == 2 && !grp.first) cut = true;
        if (cut) {
            if (e.n == 2) {
                liftAll(e);
                return;
            }
            // Longer entries stay active on six hooks only: the last six for type 3, the first six
            // for the others. Entries of 3 to 6 hooks are left whole.
            if (e.n > 6) {
                if (type == 3) keepLast = 6;
                else keepFirst = 6;
            }
        }
    }
    const bool order = e.orderActive && L.selvedgeShuffle != 0;
    // Position of the entry in the hook order: the weave and selvedge hooks placed before it.
    // Other types are not counted.
    const int64_t k = order ? int64_t(e.offsets[1]) + e.offsets[2] + e.offsets[3] + e.offsets[19] + e.offsets[20] : 0;
    auto keep = [&](int j) {
        if (keepFirst >= 0) return j < keepFirst;
        if (keepLast >= 0) return j >= e.n - keepLast;
        return true;
    };
    if (type != 3) {
        if (!order) {
            for (int j = 0; j < e.n; ++j)
                if (keep(j) && bitAt((int64_t(j) + e.off) / d)) liftBit(e.part, e.pos + j);
            return;
        }
        // The smallest order number in the entry becomes column 0: 52, 50, 51 read columns 2, 0, 1
        // when d is 1. If no hook has a number, the entry is left empty.
        int64_t m = -1;
        for (int j = 0; j < e.n; ++j) {
            const int64_t v = orderAt(k + j);
            if (v >= 0 && (m < 0 || v < m)) m = v;
        }
        if (m < 0) return;
        for (int j = 0; j < e.n; ++j) {
            if (!keep(j)) continue;
            const int64_t v = orderAt(k + j);
            if (v >= 0) {
                if (bitAt((v - m) / d)) liftBit(e.part, e.pos + j);
            } else if (L.plainWeaveOnSkippedHooks && skippedHookBit(int64_t(e.pos) + j, yy)) {
                liftBit(e.part, e.pos + j);
            }
        }
        return;
    }
    // Mirrored: filled from the entry's last hook backward.
    if (!order) {
        // The last hook reads column 0, so four hooks read columns 3, 2, 1, 0 from left to right
        // when d is 1. The offset is not added, so each entry starts anew.
        for (int j = 0; j < e.n; ++j) {
            const int h = e.n - 1 - j;
            if (keep(h) && bitAt(j / d)) liftBit(e.part, e.pos + h);
        }
        return;
    }
    int64_t R = -1;
    for (int j = 0; j < e.n; ++j) {
        const int h = e.n - 1 - j;
        const int64_t v = orderAt(k + h);
        if (!keep(h)) continue;
        if (v >= 0) {
            // Adding n times the width shifts by whole repeats and keeps R - v positive for nearby
            // numbers. With n = 4, width 8, d = 1 and a first number of 50, R is 82: 50 reads
            // column 0 and 49 reads column 1.
            if (R < 0) R = v + int64_t(e.n) * width;
            if (bitAt((R - v) / d)) liftBit(e.part, e.pos + h);
        } else if (L.plainWeaveOnSkippedHooks && skippedHookBit(int64_t(e.pos) + h, yy)) {
            liftBit(e.part, e.pos + h);
        }
    }
}

// Codes 0 to 8 of kind 3 select a variable density; other codes, or the kind not in use, give the
// fabric's own.
double weftDensityForPick(int p) {
    if (kindInUse(3)) {
        const int code = patternAt(3, p);
        if (code >= 0 && code < 9) return fabricProperties.varWeftDensityValues[code];
    }
    return fabricProperties.weftDensity;
}

// Writes one entry according to its type. The part starts zeroed, so a case that does not apply
// just leaves and its hooks stay down; an unknown type does the same.
void fillEntry(const EntryFill &e, int type, int sameTypeBefore) {
    const LoomLayoutSettings &L = loomLayout;
    const RowInfo &ri = *e.ri;
    const bool fringeRow = ri.cls == kFringe;
    const bool noWeftColour = ri.extra || fringeRow || ri.fringeColour;
    switch (type) {
    case 0:
        if (L.raiseUnused) liftAll(e);
        break;
    case 1:
        fillWeave(e);
        break;
    case 2:
    case 3:
    case 19:
    case 20:
        fillSelvedge(e, type);
        break;
    case 4: {
        if (noWeftColour) break;
        const int wc = weftColourAt(ri.p);
        const bool second = fabricProperties.doubleWeftInsertion && secondWeftColourAt(ri.r) != 49;
        const int wc2 = secondWeftColourAt(ri.p);
        // Colour codes start at 25. Among the hooks each entry counts for itself, so colour 27
        // lifts hook 2 in every entry long enough. In the control part the count runs on: with two
        // entries of 4 bits, colour 30 lifts bit 1 of the second.
        if (e.hookPart) {
            if (wc >= 25 && wc - 25 < e.n) liftBit(e.part, e.pos + wc - 25);
            if (second && wc2 >= 25 && wc2 - 25 < e.n) liftBit(e.part, e.pos + wc2 - 25);
        } else {
            if (wc >= 25) liftCode(e, wc - 25, sameTypeBefore);
            if (second && wc2 >= 25) liftCode(e, wc2 - 25, sameTypeBefore);
        }
        break;
    }
    case 5:
    case 18:
    case 23: {
        if (noWeftColour) break;
        const int wc = type == 18 ? secondWeftColourAt(ri.p) : weftColourAt(ri.p);
        if (wc < 25) break;
        // Type 23 has two weave rows per colour, chosen by the parity of the pick: colour 27 on
        // pick 5 reads row 2 * 2 + 1 = 5.
        const int64_t row = type == 23 ? 2 * int64_t(wc - 25) + (ri.p & 1) : wc - 25;
        fillBounded(e, slot(1), row);
        break;
    }
    case 6:
        if (weaveState.shafts > 99 || !weaveState.liftingPlan.bits || weaveState.liftingPlan.height <= 0) break;
        fillBounded(e, &weaveState.liftingPlan, ri.r);
        break;
    case 7: {
        const bool s2 = slot(2) != nullptr;
        // Without a weave in slot 2, entries of exactly 11 or 14 hooks carry the density itself in
        // binary, lowest bit first, in tenths or hundredths. A density of 25.6 on 11 hooks gives
        // 256, which lifts hook 8.
        if (!s2 && (e.n == 11 || e.n == 14)) {
            const double d = weftDensityForPick(ri.p);
            const int64_t v = e.n == 11 ? int64_t(d * 10 + 0.5) : int64_t(d * 100 + 0.5);
            for (int i = 0; i < e.n; ++i)
                if (i < 63 && ((v >> i) & 1)) liftBit(e.part, e.pos + i);
            break;
        }
        if (!kindInUse(3)) break;
        if (s2) fillBounded(e, slot(2), patternAt(3, ri.r));
        else liftCode(e, patternAt(3, ri.p), sameTypeBefore);
        break;
    }
    case 8:
    case 13:
    case 14:
    case 15: {
        // Maps the type to its pattern kind and weave slot: 8 to kind 4 and slot 3, 13 to 8 and
        // 11, 14 to 9 and 12, 15 to 10 and 13.
        const int kind = type == 8 ? 4 : type - 5;
        const int s = type == 8 ? 3 : type - 2;
        if (!kindInUse(kind)) break;
        if (const BitMatrix *w = slot(s)) fillBounded(e, w, patternAt(kind, ri.r));
        else liftCode(e, patternAt(kind, ri.p), sameTypeBefore);
        break;
    }
    case 9: {
        const bool speedKind = kindInUse(5);
        if (!speedKind && L.fringeSpeedCam == 0) break;
        const bool cutMark = ri.cls == kCutMark1 || ri.cls == kCutMark2;
        const bool fringeSpeed = L.fringeSpeedCam != 0 &&
                                 (ri.fringeColour || fringeRow || (L.cutMarkSpeedCam && cutMark));
        // With a weave in slot 4 the fringe speed replaces the pattern's row. Without one both may
        // lift a hook, and the cam counts from 1: a value of 3 lifts hook 2.
        if (const BitMatrix *w = slot(4)) {
            if (fringeSpeed) fillBounded(e, w, L.fringeSpeedCam);
            else if (speedKind) fillBounded(e, w, patternAt(5, ri.r));
        } else {
            if (speedKind) liftCode(e, patternAt(5, ri.r), sameTypeBefore);
            if (fringeSpeed) liftCode(e, L.fringeSpeedCam - 1, sameTypeBefore);
        }
        break;
    }
    case 10: {
        if (ri.cls == kBody) {
            const WeftGroup g = weftGroupOf(ri.p);
            const int N = fabricProperties.regulatorInGround;
            // Lifted for flagged rows and for the later picks of a group. First picks lift once
            // every N groups: with N = 3 these are groups 2, 5 and 8.
            if (!g.first || ri.extra) liftAll(e);
            else if (N >= 2 && g.group % N == N - 1) liftAll(e);
        }
        // Applied after the lifting and to rows of all classes, so edge and fringe rows come out
        // lifted.
        if (L.invertRegulator)
            for (int j = 0; j < e.n; ++j) flipBit(e.part, e.pos + j);
        break;
    }
    case 11:
        if (weftColourAt(ri.r) == 49 || ri.extra || fringeRow) liftAll(e);
        break;
    case 12:
        if (kindInUse(7) && patternAt(7, ri.p) != 0) liftAll(e);
        break;
    case 16:
    case 17: {
        // Types 16 and 17 are the same plain weave one row apart, following the card row so that
        // added rows keep the alternation.
        const int64_t y = int64_t(ri.r0) + (type == 17 ? 1 : 0);
        for (int j = 0; j < e.n; ++j)
            if (plainBit(int64_t(j) + e.off, y)) liftBit(e.part, e.pos + j);
        break;
    }
    case 21:
        fillFree(e, slot(9), ri.r);
        break;
    case 22:
        // The last row written: r0 is the card row; r is the pick it shows
        // under the pick map, which never reaches the last row when flagged
        // rows are added, so W would never lift.
        if (ri.r0 == loomCard.totalRows - 1) liftAll(e);
        break;
    case 24:
        liftAll(e);
        break;
    default:
        break;
    }
}

}  // namespace

// Sets bodyPicks and totalRows from the present settings. extraRowCount is an input, so
// updateCardOrderLists counts once with it at 0 and again after making the pick map.
void countCardRows() {
    const LoomLayoutSettings &L = loomLayout;
    const int weavePicks = weaveState.weave.bits ? weaveState.weave.height : 0;
    int body;
    if (loomOutputState.edgesAndFringe) {
        body = std::max(patternRecords[1].threadCount, weavePicks);
    } else {
        body = std::min(weavePicks, 65532);
        // Extends the body until weave and selvedge both end on a full repeat: 12 picks with a
        // selvedge weave of 8 rows give 24.
        if (L.elongateIndivisibleSelvedge && slot(0)) body = lcmCapped(body, loomWeaves[0].matrix.height, 65533);
    }
    if (loomOutputState.hooksFromWeave) body = weavePicks;
    loomCard.bodyPicks = std::max(body, 0);
    loomCard.totalRows = loomCard.bodyPicks + std::max(L.repeatFirst, 0) + loomCard.extraRowCount +
                         std::max(L.topEdge, 0) + std::max(L.bottomEdge, 0) + std::max(L.fringe, 0);
}

// Fills one part of one card row. The bits are merged into what is there, so the row must still be
// zero when it is built.
void buildCardRow(int row, int hookPart, const uint8_t *marks) {
    LoomCard &C = loomCard;
    const LoomLayoutSettings &L = loomLayout;
    if ((C.hookOrderActive && C.hookOrder.empty()) || C.data.empty() || row < 0 || row >= C.rows) return;
    // In shuffle mode 2 the hooks are first filled in layout order, with the hook order switched
    // off for the fill functions, and rearranged as a whole at the end.
    const bool shuffle2 = hookPart && L.selvedgeShuffle == 2;
    const bool orderActive = C.hookOrderActive && !shuffle2;
    const RowInfo ri = classifyRow(row);
    uint8_t *rowData = C.data.data() + size_t(row) * size_t(C.rowBytes);
    uint8_t *part = hookPart ? rowData : rowData + C.hookBytes;
    const LayoutRow *layout = hookPart ? L.hookLayout : L.weftLayout;
    const int limit = hookPart ? L.hooks : std::min(L.weftBytes * 8, kWeftControlBits);
    int offsets[kHookTypes] = {};
    int pos = 0;
    for (int i = 0; i < kLayoutRows && pos < limit; ++i) {
        const int type = layout[i].letter;
        int n = layout[i].count;
        if (n <= 0 || type < 0 || type >= kHookTypes) continue;
        n = std::min(n, limit - pos);
        EntryFill e{part, pos, n, offsets[type], offsets, &ri, marks, hookPart, orderActive};
        // offsets[type] is passed before this entry is added to it, so it counts the earlier
        // entries alone.
        fillEntry(e, type, offsets[type]);
        pos += n;
        offsets[type] += n;
    }
    if (hookPart && pos > 0 && pos < L.hooks) {
        // A short layout repeats over the hooks left.
        for (int i = pos; i < L.hooks; i += pos) orBits(part, i, part, 0, std::min(pos, L.hooks - i), false);
    }
    if (shuffle2 && C.hookOrderActive) {
        // The rearrangement reads bits that it would already have overwritten, hence the copy.
        std::vector<uint8_t> copy(part, part + C.hookBytes);
        std::memset(part, 0, size_t(C.hookBytes));
        int64_t k = 0, skipped = 0, s = 0;
        for (int i = 0; i < kLayoutRows && k < L.hooks; ++i) {
            const int n0 = layout[i].count;
            if (n0 <= 0) continue;
            const int64_t n = std::min<int64_t>(n0, L.hooks - k);
            for (int64_t j = 0; j < n; ++j, ++k) {
                const int64_t e = orderAt(k);
                if (e < 0 || e >= L.hooks) {
                    ++skipped;
                    continue;
                }
                // The order numbers leave out skipped hooks but the filled row does not. After 2
                // skips in earlier entries, order number 10 reads bit 12.
                const int64_t src = e + s;
                if (src < L.hooks && partBit(copy.data(), int(src))) liftBit(part, int(k));
            }
            // Updated between entries, so skips within an entry do not move the rest of that same
            // entry.
            s = skipped;
        }
    }
}

// Marks rows where selvedge type 20 weaves plain, at both ends of long stretches of one weft
// colour. The result has one byte per row, zero throughout when the setting is 0.
std::vector<uint8_t> plainSelvedgeMarks(int rows) {
    std::vector<uint8_t> marks(size_t(std::max(rows, 0)), 0);
    const int N = loomLayout.plainWeaveSelvedge3;
    if (N == 0 || rows <= 0) return marks;
    const std::vector<float> pos = buildThreadPositions(1, rows + 2);
    if (int(pos.size()) < rows) return marks;
    int f = 0;
    for (int i = 1; i < rows; ++i) {
        // A stretch is closed once it is longer than N in thread position and spans more than 10
        // rows. From f = 0 to i = 20, rows 0-3 and 17-20 are marked and the next stretch starts at
        // 20.
        if (pos[size_t(i)] - pos[size_t(f)] > N && i > 4 && i - f > 10) {
            for (int t : {f, f + 1, f + 2, f + 3, i - 3, i - 2, i - 1, i})
                if (t >= 0 && t < rows) marks[size_t(t)] = 1;
            f = i;
        }
        // A colour change restarts the stretch without marking what came before.
        if (weftColourAt(i) != weftColourAt(f)) f = i;
    }
    return marks;
}

void readCardControlFields() {
    if (loomDialogUi.readLevelFields)
        for (int kind : {5, 4, 8})
            if (kindInUse(kind)) loomDialogUi.readLevelFields(kind);
    readVariableDensityFields();
}

// Builds the whole card from the current settings. Returns 0 with failed set when memory runs out,
// 1 after a build, or the read-back check's own result when that ends the work early.
int buildLoomCard() {
    LoomCard &C = loomCard;
    readCardControlFields();
    // Must precede the allocation: it renews totalRows and the hook order for the fields just
    // read.
    displayPunchInfo();
    C.data.clear();
    // Gives the old image back before the new one is requested, so the two need not fit in memory
    // together.
    C.data.shrink_to_fit();
    C.rows = 0;
    C.failed = 0;
    if (isReadBackFormat()) {
        const int r = readBackCardCheck();
        // A negative result means that the card is built as usual.
        if (r >= 0) return r;
    }
    const LoomLayoutSettings &L = loomLayout;
    std::vector<uint8_t> marks;
    try {
        marks = plainSelvedgeMarks(C.totalRows);
        // Rounded up to whole bytes: 100 hooks take 13. With 2 weft bytes a row has 15 bytes and
        // 120 bits; without weft bytes rowBits is the bare 100.
        C.hookBytes = (std::max(L.hooks, 0) + 7) / 8;
        C.rowBytes = std::clamp(L.weftBytes, 0, 64) + C.hookBytes;
        C.rowBits = L.weftBytes == 0 ? L.hooks : C.rowBytes * 8;
        C.data.assign(size_t(C.totalRows) * size_t(C.rowBytes), 0);
    } catch (const std::bad_alloc &) {
        C.data.clear();
        C.failed = 1;
        return 0;
    }
    // Set after the allocation has succeeded, since buildCardRow accepts rows below this count.
    C.rows = C.totalRows;
    for (int r = 0; r < C.rows; ++r) {
        buildCardRow(r, 0, marks.data());
        buildCardRow(r, 1, marks.data());
    }
    finishCard();
    return 1;
}

// Last pass over the finished rows. The rotation comes first so that preselection follows the
// final row order.
void finishCard() {
    LoomCard &C = loomCard;
    const LoomLayoutSettings &L = loomLayout;
    if (C.rows <= 0 || C.rowBytes <= 0) return;
    const size_t rb = size_t(C.rowBytes);
    if (L.fringe != 0 && L.centerFringe) {
        const int shift = nonNegativeMod(L.fringe / 2, C.rows);
        // Brings the last rows to the front: a fringe of 20 sends 10 rows ahead of the card and
        // leaves 10 at its end.
        if (shift) std::rotate(C.data.begin(), C.data.end() - ptrdiff_t(size_t(shift) * rb), C.data.end());
    }
    if (!(L.preSelect || L.preSelectSpeed)) return;
    // One bit per card column, set where the column must be read one row early.
    std::vector<uint8_t> mask(rb, 0);
    bool any = false;
    for (int partIndex = 0; partIndex < 2; ++partIndex) {
        const LayoutRow *layout = partIndex == 0 ? L.hookLayout : L.weftLayout;
        const int limit = partIndex == 0 ? L.hooks : std::min(L.weftBytes * 8, kWeftControlBits);
        // The control part begins at a byte boundary, after the padding bits of the hook bytes.
        const int base = partIndex == 0 ? 0 : C.hookBytes * 8;
        int pos = 0;
        for (int i = 0; i < kLayoutRows; ++i) {
            const int n = layout[i].count, t = layout[i].letter;
            if (n <= 0 || pos >= limit || n > limit - pos) break;
            const bool marked = (L.preSelect && (t == 4 || t == 5 || t == 11 || t == 23)) || (L.preSelectSpeed && t == 9);
            if (marked)
                for (int j = 0; j < n; ++j) liftBit(mask.data(), base + pos + j), any = true;
            pos += n;
        }
    }
    if (!any) return;
    // Each row takes the masked bits of the next. Going upward, the row being read is still
    // unchanged; the last row keeps its own bits.
    for (int m = 1; m < C.rows; ++m) {
        uint8_t *prev = C.data.data() + size_t(m - 1) * rb;
        const uint8_t *cur = C.data.data() + size_t(m) * rb;
        for (size_t b = 0; b < rb; ++b) prev[b] = uint8_t((prev[b] & ~mask[b]) | (cur[b] & mask[b]));
    }
}

// Records a type for each hook or control bit, as one byte each. Positions that the layout does
// not cover keep type 0.
void buildHookTypeMap(int hookPart) {
    LoomCard &C = loomCard;
    const LoomLayoutSettings &L = loomLayout;
    const LayoutRow *layout = hookPart ? L.hookLayout : L.weftLayout;
    int limit;
    uint8_t *types;
    if (hookPart) {
        // displayPunchInfo compares against this same size to decide whether the map is stale, so
        // the two formulas must agree.
        C.hookTypes.assign(size_t(std::max(L.hooks, 100) + 10), 0);
        types = C.hookTypes.data();
        limit = L.hooks;
    } else {
        if (L.weftBytes == 0) return;
        std::memset(C.weftBitTypes, 0, sizeof C.weftBitTypes);
        types = C.weftBitTypes;
        limit = std::min(L.weftBytes * 8, kWeftControlBits);
    }
    int pos = 0;
    for (int i = 0; i < kLayoutRows; ++i) {
        const int n = layout[i].count;
        if (n <= 0 || pos >= limit || n > limit - pos) break;
        std::memset(types + pos, std::clamp(layout[i].letter, 0, kHookTypes - 1), size_t(n));
        pos += n;
    }
}

void invertWeaveRow(int y) {
    BitMatrix &w = weaveState.weave;
    if (!w.bits || y < 0 || y >= w.height) return;
    uint8_t *row = w.row(y);
    // Whole bytes are inverted, so padding bits past the width change as well. A second call
    // restores the row.
    for (int b = 0; b < w.bytesPerRow; ++b) row[b] = uint8_t(~row[b]);
}

bool isReadBackFormat() {
    const int n = loomLayout.cardFormat - 23;
    // Bit n of the mask stands for format 23 + n. Within 23 to 39 the formats 29, 31 and 37 have a
    // clear bit and answer false.
    return n >= 0 && n <= 16 && ((0x1bebf >> n) & 1);
}

int countWeaveHooks() {
    const LoomLayoutSettings &L = loomLayout;
    int total = 0, hooks = 0;
    for (int i = 0; i < kLayoutRows && total < L.hooks; ++i) {
        const int n = L.hookLayout[i].count;
        if (L.hookLayout[i].letter == 1) hooks += n;
        total += n;
    }
    // The last layout entry may run past the hook count, so the sum is capped.
    return std::min(hooks, L.hooks);
}

const char *hookTypeLabel(int type) {
    static const int messages[kHookTypes] = {589, 933, 575, 575, 577, 585, 592, 597, 598, 599, 249, 274, 600,
                                            601, 602, 603, 462, 462, 585, 575, 575, 853, 896, 585, 1061};
    static const char suffix[kHookTypes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, '2', '2', '2', '3', 0, 0, '3', 0};
    // Labels with a suffix share this buffer and last until the next such call. Types 5, 18 and 23
    // have one message and differ by no suffix, 2 and 3.
    static char buffer[256];
    if (type < 0 || type >= kHookTypes) return "";
    if (type == 3) return message(576);
    if (!suffix[type]) return message(messages[type]);
    std::snprintf(buffer, sizeof buffer, "%s %c", message(messages[type]), suffix[type]);
    return buffer;
}

// Renews the hook order from its text, thins it by the skip weave, and then makes the pick map. It
// ends by counting the rows again and returns the number of order values, or 0 when no order is
// active.
int updateCardOrderLists() {
    LoomCard &C = loomCard;
    const LoomLayoutSettings &L = loomLayout;
    const int hooks = std::max(L.hooks, 0);
    int values = 0, entries = 0;
    int64_t *list = nullptr;
    C.hookOrderActive = parseCardNumberList(hookOrderText.c_str(), &list, hooks, 0, &values, &entries);
    // A null list leaves the order empty; otherwise one entry per hook is copied and the parsed
    // array is freed.
    C.hookOrder.assign(list, list + (list ? hooks : 0));
    std::free(list);
    char text[512];
    if (C.hookOrderActive && entries == values) std::snprintf(text, sizeof text, "%s [%d]", message(340), entries);
    else if (C.hookOrderActive) std::snprintf(text, sizeof text, "%s [%d->%d]", message(340), entries, values);
    else std::snprintf(text, sizeof text, "%s", message(340));
    std::string label = text;
    const BitMatrix *skip = slot(8);
    if (!C.hookOrder.empty() && skip) {
        const int w = skip->width;
        int s = 0;
        for (int x = 0; x < w; ++x) s += getMatrixBit(skip, x, 0);
        std::snprintf(text, sizeof text, " ... %s [%u - %d = %u]", message(804), unsigned(w), s, unsigned(w - s));
        label += text;
        // Applied when something is skipped but clearly not nearly everything: for a width of 12,
        // up to 9 skipped columns pass and 10 do not.
        if (s > 0 && int(s * 1.2) < w) {
            std::vector<int64_t> next(size_t(hooks), -1);
            size_t used = 0;
            int64_t v = 0, k = 0;
            for (int i = 0; i < kLayoutRows && k < hooks; ++i) {
                const int n0 = L.hookLayout[i].count, t = L.hookLayout[i].letter;
                if (n0 <= 0) break;
                const int64_t n = std::min<int64_t>(n0, hooks - k);
                // Hooks of other types keep -1 and move neither the skip weave nor the order
                // forward.
                const bool takes = L.selvedgeShuffle == 2 || t == 1 ||
                                   (L.selvedgeShuffle != 0 && (t == 2 || t == 3 || t == 19 || t == 20));
                for (int64_t j = 0; j < n; ++j, ++k) {
                    if (!takes) continue;
                    if (getMatrixBit(skip, int(v % w), 0)) next[size_t(k)] = -1;
                    else next[size_t(k)] = used < C.hookOrder.size() ? C.hookOrder[used++] : -1;
                    ++v;
                }
            }
            C.hookOrder = std::move(next);
            std::snprintf(text, sizeof text, " ... %s [%lld->%zu]", message(52), static_cast<long long>(v), used);
            label += text;
            C.hookOrderActive = 1;
        }
    }
    C.hookOrderLabel = label;
    if (loomDialogUi.showHookOrderLabel) loomDialogUi.showHookOrderLabel(label.c_str());
    C.pickMap.clear();
    // Cleared before countCardRows so that rows from an earlier map do not enter the new count.
    C.extraRowCount = 0;
    if (fabricProperties.regulatorInGround == 1) {
        countCardRows();
        C.pickMap.reserve(size_t(C.bodyPicks) * 2);
        for (int k = 0; k < C.bodyPicks; ++k) {
            C.pickMap.push_back(k);
            // Picks alone in their group get a flagged row behind them. If picks 0 and 1 are
            // single and 2 and 3 a pair, the map has 6 entries and extraRowCount is 2.
            if (weftGroupOf(k).size == 1) C.pickMap.push_back(k + kFlaggedPick);
        }
        C.extraRowCount = int(C.pickMap.size()) - C.bodyPicks;
    }
    countCardRows();
    return C.hookOrderActive ? values : 0;
}

bool loomWeaveSpansBody(int height, int bodyPicks) {
    const int body = std::max(bodyPicks, 1);
    // Taken together the tests pass only when the height equals the body, which counts as at least
    // 1.
    return height > 0 && height <= body && height % body == 0;
}

int verdolHoleCount = 448;
LoomDialogUi loomDialogUi;

// No hook count is negative after clamping, so -1 makes the first call build the map.
int punchInfoHooks = -1;

int displayPunchInfo() {
    const int hooks = std::max(loomLayout.hooks, 0);
    // The hook type map is made anew for every other hook count, smaller
    // ones too: no types of hooks that are gone.
    if (hooks != punchInfoHooks || int(loomCard.hookTypes.size()) != std::max(hooks, 100) + 10) {
        buildHookTypeMap(1);
        punchInfoHooks = hooks;
    }
    countCardRows();
    // Rounds up to full blocks of 448: 1000 hooks give 1344, and 0 stays 0.
    verdolHoleCount = (hooks + 447) / 448 * 448;
    if (loomDialogUi.refreshLayoutRows) loomDialogUi.refreshLayoutRows();
    return updateCardOrderLists();
}

// Slots 0 to 13 can each be listed once, so 14 places are enough as long as duplicates are
// refused.
int loomWeaveSlotList[14];
int loomWeaveSlotCount = 0;
int selectedLoomWeave = 0;

// Lists the weave slots that the layout, the patterns and the card format call for, in the order
// they are added. A selected slot that has dropped out falls back to 0, which is added
// unconditionally.
void updateLoomWeaveSlotList() {
    const LoomLayoutSettings &L = loomLayout;
    bool seen[kHookTypes] = {};
    for (int part = 0; part < 2; ++part) {
        if (part == 1 && L.weftBytes == 0) break;
        const LayoutRow *rows = part == 0 ? L.hookLayout : L.weftLayout;
        const int limit = part == 0 ? L.hooks : L.weftBytes * 8;
        int total = 0;
        for (int i = 0; i < kLayoutRows && total < limit; ++i) {
            // Types are collected from both parts until the limit is reached, so entries beyond
            // the available hooks do not bring in a slot.
            if (rows[i].letter >= 0 && rows[i].letter < kHookTypes && rows[i].count > 0) seen[rows[i].letter] = true;
            total += rows[i].count;
        }
    }
    auto inUse = [](int k) { return patternKindEnabled[k] != 0; };
    int n = 0;
    auto add = [&](int s) {
        for (int i = 0; i < n; ++i)
            if (loomWeaveSlotList[i] == s) return;
        loomWeaveSlotList[n++] = s;
    };
    add(0);
    const int f = L.cardFormat;
    if (seen[19] || inUse(6) || isDobbyFormat(f)) add(5);
    if (seen[20] || inUse(6)) add(10);
    if (isJacquardFormat(f)) {
        if (loomOutputState.edgesAndFringe) add(6), add(7);
        add(8);
        if (seen[5] || seen[18] || seen[23]) add(1);
        if (inUse(3) || seen[7]) add(2);
        if (inUse(5) || seen[9]) add(4);
        if (inUse(4) || seen[8]) add(3);
        if (seen[13]) add(11);
        if (seen[14]) add(12);
        if (seen[15]) add(13);
        if (seen[21] || L.plainWeaveOnSkippedHooks || L.idleWeaveOnFringe) add(9);
    }
    loomWeaveSlotCount = n;
    bool listed = false;
    for (int i = 0; i < n; ++i) listed = listed || loomWeaveSlotList[i] == selectedLoomWeave;
    if (!listed) selectedLoomWeave = 0;
}

