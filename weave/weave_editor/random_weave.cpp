/*
 * Changes a weave at random, either by drawing shapes and moves on its cells or by inserting
 * copies of its threads. runRandomWeaveGenerator checks that there is a weave and starts shapeRun
 * or threadRun. shapeRun draws sizes and positions and passes each to drawRandomShape, whose
 * shapes wrap round the weave's edges. threadRun allocates the grown matrices first, then calls
 * insertWeaveThread once per new thread while it carries colours and groups along, and writes
 * those back at the end. Both read weaveOpFields and randomWeave and work on weaveState.
 */
#include "weave_editor/random_weave.h"

#include <qbase/random.h>
#include <qload_colour.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

RandomWeaveSettings randomWeave;
// Non-zero makes filledRectangle go cell by cell even where whole bytes would do.
int randomShapeCellByCell = 0;
// threadRun gets its grown matrices through this pointer, so another allocator can be put in; a
// result of 0 means failure.
int (*randomWeaveAlloc)(BitMatrix *m, int w, int h) = allocMatrix;

namespace {

WeaveDraftState &S() { return weaveState; }
long draw() { return qbase::qRandom(); }
int &field(int n) { return weaveOpFields[n]; }
void showEntry(int entry) {
    if (weaveOpsUi.showSpinEntry) weaveOpsUi.showSpinEntry(entry);
}

// The wrapped position of rectangle cell (u, v).
struct Rect {
    int x, y, w, h, ends, picks;
    int end(int u) const { return int((int64_t(x) + u) % ends); }
    int pick(int v) const { return int((int64_t(y) + v) % picks); }
};

int cellAt(const Rect &r, int u, int v) { return getMatrixBit(&S().weave, r.end(u), r.pick(v)); }
void op(const Rect &r, int code, int u, int v) { applyWeaveCellOp(code, r.end(u), r.pick(v)); }
// A move writes only cells whose end and pick are not hidden.
void write(const Rect &r, int u, int v, int value) {
    const int e = r.end(u), p = r.pick(v);
    if (isEndHidden(e) || isPickHidden(p)) return;
    setMatrixBit(&S().weave, e, p, value);
}

// Ends first .. first + n - 1 of one row (inside the row) under the code,
// whole bytes at once where a byte lies wholly inside the range.
void rowRange(uint8_t *row, int first, int n, int code) {
    int e = first;
    const int last = first + n;
    auto one = [&](int x) {
        const uint8_t m = uint8_t(0x80 >> (x & 7));
        uint8_t &b = row[x >> 3];
        b = code == 0 ? uint8_t(b ^ m) : code == 1 ? uint8_t(b & ~m) : uint8_t(b | m);
    };
    for (; e < last && (e & 7); ++e) one(e);
    for (; e + 8 <= last; e += 8) {
        uint8_t &b = row[e >> 3];
        b = code == 0 ? uint8_t(~b) : code == 1 ? uint8_t(0) : uint8_t(0xff);
    }
    for (; e < last; ++e) one(e);
}

void filledRectangle(const Rect &r, int code) {
    WeaveDraftState &st = S();
    // The byte path below does not look at single ends, so hidden ones force the way through op(),
    // which passes over them.
    if (randomShapeCellByCell || warpHiddenInUse()) {
        for (int j = 0; j < r.h; ++j)
            for (int i = 0; i < r.w; ++i) op(r, code, i, j);
        return;
    }
    for (int j = 0; j < r.h; ++j) {
        const int p = r.pick(j);
        if (isPickHidden(p)) continue;
        uint8_t *row = st.weave.row(p);
        // The rectangle is cut where the weave wraps: 10 ends, x 8 and width 5 give ends 8 to 9,
        // then 0 to 2. r.x must be below ends, or the loop makes no progress.
        int start = r.x, remaining = r.w;
        while (remaining > 0) {
            const int n = std::min(remaining, r.ends - start);
            rowRange(row, start, n, code);
            remaining -= n;
            start = 0;
        }
    }
}

// The corners belong to the two horizontal lines, so the vertical ones run from 1 to h - 2.
// Touching a corner twice would undo an inversion; the tests on h and w guard a single line in the
// same way.
void frame(const Rect &r, int code) {
    for (int i = 0; i < r.w; ++i) op(r, code, i, 0);
    if (r.h > 1)
        for (int i = 0; i < r.w; ++i) op(r, code, i, r.h - 1);
    for (int j = 1; j <= r.h - 2; ++j) op(r, code, 0, j);
    if (r.w > 1)
        for (int j = 1; j <= r.h - 2; ++j) op(r, code, r.w - 1, j);
}

// The shorter axis is stretched to the longer one, so one distance test against R serves both
// shapes. In a 9 by 5 diamond a is 4, b is 2 and R is 4: row 1 scales to v = -2, leaving cells 3
// to 5. The ellipse compares squares instead and keeps cells 1 to 7 of that row. The comparison is
// strict, so points at distance R stay out.
void filledDiamondOrEllipse(const Rect &r, int code, bool ellipse) {
    const int a = std::max(1, r.w / 2), b = std::max(1, r.h / 2), R = std::max(a, b);
    for (int j = 0; j < r.h; ++j)
        for (int i = 0; i < r.w; ++i) {
            int64_t u = i - a, v = j - b;
            if (r.w > r.h) v = a * (j - b) / b;
            if (r.w < r.h) u = b * (i - a) / a;
            const int64_t d = ellipse ? u * u + v * v : std::llabs(u) + std::llabs(v);
            if (d < (ellipse ? int64_t(R) * R : R)) op(r, code, i, j);
        }
}

void diamondOutline(const Rect &r, int code) {
    const int a = r.w / 2, b = r.h / 2;
    // Without this exit step() would divide by an a of 0.
    if (r.w >= r.h && a == 0) {
        // A rectangle one end wide and one pick high: its one cell.
        if (r.w > 0 && r.h > 0) op(r, code, 0, 0);
        return;
    }
    const bool wide = r.w >= r.h;
    const int n = wide ? a : b;
    // k advances one cell at a time along the longer half, so the edge has no gaps. With a 4 and b
    // 2, k 3 gives dy = int(6.5 / 4) = 1.
    auto step = [&](int k, int *dx, int *dy) {
        if (wide) {
            *dx = k;
            *dy = int((double(k) * b + 0.5) / a);
        } else {
            *dx = int((double(k) * a + 0.5) / b);
            *dy = k;
        }
    };
    int dx, dy;
    for (int k = 0; k <= n; ++k) {
        step(k, &dx, &dy);
        op(r, code, dx, b + dy);
        op(r, code, a + dx, dy);
    }
    // The first loop has drawn the tips, so the other two edges leave out k 0 and k n; at even
    // sizes a second visit would undo an inversion.
    if (n > 1)
        for (int k = 1; k <= n - 1; ++k) {
            step(k, &dx, &dy);
            op(r, code, r.w - dx, b + dy);
            op(r, code, r.w - a - dx, dy);
        }
}

// Steps along the longer side so that the line stays unbroken. In an 8 by 4 rectangle k 5 gives dx
// 5 and dy = int(20.5 / 8) = 2.
void diagonalStep(const Rect &r, int k, int *dx, int *dy) {
    if (r.w >= r.h) {
        *dx = k;
        *dy = int((double(k) * r.h + 0.5) / r.w);
    } else {
        *dx = int((double(k) * r.w + 0.5) / r.h);
        *dy = k;
    }
}

// Type 6 starts from the last end, 7 from the first, and 8 draws both. Where the two lines of type
// 8 meet, the cell is drawn once, since a second inversion would restore it: in a 5 by 5 rectangle
// this is k 2.
void diagonals(const Rect &r, int code, int type) {
    const int n = std::max(r.w, r.h);
    for (int k = 0; k < n; ++k) {
        int dx, dy;
        diagonalStep(r, k, &dx, &dy);
        if (type == 6 || type == 8) op(r, code, r.w - 1 - dx, dy);
        if (type == 7 || (type == 8 && r.w - 1 - dx != dx)) op(r, code, dx, dy);
    }
}

// The lines lie at w / 2 and h / 2, so a width of 8 puts the upright one on cell 4 of 0 to 7.
void cross(const Rect &r, int code) {
    const int cx = r.w / 2, cy = r.h / 2;
    for (int i = 0; i < r.w; ++i) op(r, code, i, cy);
    for (int j = 0; j < r.h; ++j) op(r, code, cx, j);
}

// Types 10 and 11 mirror the ends and the picks; 12 to 15 turn the rectangle by one cell, and the
// cell or row pushed out comes back at the other side. Reading includes hidden threads, but
// write() leaves them unchanged.
void moves(const Rect &r, int type) {
    std::vector<uint8_t> saved;
    switch (type) {
    case 10:
        for (int j = 0; j < r.h; ++j) {
            // The row is copied first because the mirrored cells are written over their own
            // sources.
            saved.resize(size_t(r.w));
            for (int i = 0; i < r.w; ++i) saved[size_t(i)] = uint8_t(cellAt(r, i, j));
            for (int i = 0; i < r.w; ++i) write(r, i, j, saved[size_t(r.w - 1 - i)]);
        }
        break;
    case 11:
        // Pairs of picks change places, so half the height is enough; the middle pick of an odd
        // height stays.
        for (int j = 0; j < r.h / 2; ++j)
            for (int i = 0; i < r.w; ++i) {
                const int top = cellAt(r, i, j), bottom = cellAt(r, i, r.h - 1 - j);
                write(r, i, j, bottom);
                write(r, i, r.h - 1 - j, top);
            }
        break;
    case 12:
        for (int j = 0; j < r.h; ++j) {
            const int last = cellAt(r, r.w - 1, j);
            // Runs from the high end down so that each cell is read before it is overwritten; type
            // 13 moves the other way and runs upwards.
            for (int i = r.w - 1; i >= 1; --i) write(r, i, j, cellAt(r, i - 1, j));
            write(r, 0, j, last);
        }
        break;
    case 13:
        if (r.w < 2) break;
        for (int j = 0; j < r.h; ++j) {
            const int first = cellAt(r, 0, j);
            for (int i = 0; i <= r.w - 2; ++i) write(r, i, j, cellAt(r, i + 1, j));
            write(r, r.w - 1, j, first);
        }
        break;
    case 14:
        if (r.h < 1) break;
        // The first pick is overwritten by the second, so it is kept aside until the last place is
        // free.
        saved.resize(size_t(r.w));
        for (int i = 0; i < r.w; ++i) saved[size_t(i)] = uint8_t(cellAt(r, i, 0));
        for (int j = 0; j <= r.h - 2; ++j)
            for (int i = 0; i < r.w; ++i) write(r, i, j, cellAt(r, i, j + 1));
        for (int i = 0; i < r.w; ++i) write(r, i, r.h - 1, saved[size_t(i)]);
        break;
    case 15:
        if (r.h < 1) break;
        saved.resize(size_t(r.w));
        for (int i = 0; i < r.w; ++i) saved[size_t(i)] = uint8_t(cellAt(r, i, r.h - 1));
        for (int j = r.h - 1; j >= 1; --j)
            for (int i = 0; i < r.w; ++i) write(r, i, j, cellAt(r, i, j - 1));
        for (int i = 0; i < r.w; ++i) write(r, i, 0, saved[size_t(i)]);
        break;
    default: break;
    }
}

// Starts a walk at (x, y) that raises a cell as soon as it comes into contact with a raised one.
// It needs something to grow on: a weave with no raised cell stays empty.
void aggregationWalk(int type, int x, int y) {
    WeaveDraftState &st = S();
    const int E = st.ends, P = st.picks;
    // Adding E before the second modulo makes a negative position wrap too: with 8 ends, -1
    // becomes 7.
    auto at = [&](int e, int p) { return getMatrixBit(&st.weave, ((e % E) + E) % E, ((p % P) + P) % P); };
    // A start on or beside a raised cell is dropped, so growth comes only from a walk that
    // arrives.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (at(x + dx, y + dy)) return;
    static const int kStep[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    static const int kSides[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static const int kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    int cx = x, cy = y;
    // A walk that has met nothing after ten steps ends without a change.
    for (int s = 0; s < 10; ++s) {
        const int d = int(draw() & 7);
        cx = (cx + kStep[d][0] + E) % E;
        cy = (cy + kStep[d][1] + P) % P;
        bool contact = false;
        // Type 16 accepts contact with any of the eight neighbours, 17 with the four sides and 18
        // with the four corners.
        if (type == 16) {
            for (int k = 0; k < 8 && !contact; ++k) contact = at(cx + kStep[k][0], cy + kStep[k][1]);
        } else {
            const int(*n)[2] = type == 17 ? kSides : kCorners;
            for (int k = 0; k < 4 && !contact; ++k) contact = at(cx + n[k][0], cy + n[k][1]);
        }
        if (contact) {
            setMatrixBit(&st.weave, cx, cy, 1);
            return;
        }
    }
}

// Turns the first n cells by one place as a ring. The end that would be overwritten first is
// saved, and the loop runs against the direction of the move.
void rotateRow(uint8_t *row, int n, bool higher) {
    if (n < 2) return;
    if (higher) {
        const int last = getRowBit(row, n - 1);
        for (int e = n - 1; e >= 1; --e) setRowBit(row, e, getRowBit(row, e - 1));
        setRowBit(row, 0, last);
    } else {
        const int first = getRowBit(row, 0);
        for (int e = 0; e <= n - 2; ++e) setRowBit(row, e, getRowBit(row, e + 1));
        setRowBit(row, n - 1, first);
    }
}

// Copies thread pos into pos + 1. The matrix must already have room for one more thread. Only the
// first operation can alter the copy's cells (1 inverts, 2 clears, 3 sets), while each 4 or 5 in
// the list turns the copy by one place.
void insertNormal(int side, const int *ops, int count, int pos) {
    WeaveDraftState &st = S();
    BitMatrix &m = st.weave;
    const int first = count > 0 ? ops[0] : 0;
    if (side == 1) {
        const int P = st.picks;
        const size_t bpr = size_t(m.bytesPerRow);
        // The rows overlap, hence memmove. With 6 picks and pos 2, picks 3 to 5 move to 4 to 6.
        if (P - pos - 1 > 0) std::memmove(m.row(pos + 2), m.row(pos + 1), bpr * size_t(P - pos - 1));
        std::memcpy(m.row(pos + 1), m.row(pos), bpr);
        uint8_t *row = m.row(pos + 1);
        // Operations 1 to 3 become rowRange codes 0 to 2; with another first operation the row
        // remains a plain copy.
        if (first >= 1 && first <= 3) rowRange(row, 0, st.ends, first == 1 ? 0 : first == 2 ? 1 : 2);
        for (int k = 0; k < count; ++k)
            if (ops[k] == 4 || ops[k] == 5) rotateRow(row, st.ends, ops[k] == 4);
        st.picks = P + 1;
        return;
    }
    const int E = st.ends;
    for (int p = 0; p < st.picks; ++p) {
        uint8_t *row = m.row(p);
        // Goes from the highest end down, so no cell is overwritten before it has moved.
        for (int e = E; e > pos + 1; --e) setRowBit(row, e, getRowBit(row, e - 1));
        const int v = getRowBit(row, pos);
        setRowBit(row, pos + 1, first == 1 ? !v : first == 2 ? 0 : first == 3 ? 1 : v);
    }
    // The same turning for a new end, whose cells lie one in each pick, so it goes through the
    // matrix and not through a row.
    for (int k = 0; k < count; ++k) {
        if (ops[k] != 4 && ops[k] != 5) continue;
        const int P = st.picks;
        if (P < 2) continue;
        if (ops[k] == 4) {
            const int last = getMatrixBit(&m, pos + 1, P - 1);
            for (int p = P - 1; p >= 1; --p) setMatrixBit(&m, pos + 1, p, getMatrixBit(&m, pos + 1, p - 1));
            setMatrixBit(&m, pos + 1, 0, last);
        } else {
            const int firstCell = getMatrixBit(&m, pos + 1, 0);
            for (int p = 0; p <= P - 2; ++p) setMatrixBit(&m, pos + 1, p, getMatrixBit(&m, pos + 1, p + 1));
            setMatrixBit(&m, pos + 1, P - 1, firstCell);
        }
    }
    // The count grows only now, as the steps above work with the old number of ends.
    st.ends = E + 1;
}

// One line (an end's column or a pick's row) of the diagonal insertion:
// get/set reach cell k of the line, N cells before the insertion.
template <typename Get, typename Set>
void insertDiagonalLine(int N, int pos, int offset, Get get, Set set) {
    // Cell pos + offset is doubled and the cells after it move up: with N 8, pos 3 and offset 2,
    // cell 5 also lands in 6, and old 6 and 7 go to 7 and 8.
    if (pos + offset < N) {
        for (int k = N; k > pos + offset + 1; --k) set(k, get(k - 1));
        set(pos + offset + 1, get(pos + offset));
    } else if (pos > 0) {
        // Past the end the doubling goes on at the start of the line, which is turned by one. With
        // N 8, pos 3 and offset 6, q is 1: old cell 0 goes to 8 and old cell 1 fills both 0 and 1.
        const int q = std::min(pos + offset - N, pos - 1);
        set(N, get(0));
        // Runs upwards because each cell moves down by one place.
        for (int k = 1; k <= q; ++k) set(k - 1, get(k));
    }
}

// The insertion point moves on by one cell from each line to the next, as the line's own number is
// its offset. The picks or ends count is raised after the last line, since N must stay the old
// count throughout.
void insertDiagonal(int side, int pos) {
    WeaveDraftState &st = S();
    BitMatrix *m = &st.weave;
    if (side == 1) {
        const int P = st.picks;
        for (int e = 0; e < st.ends; ++e)
            insertDiagonalLine(
                P, pos, e, [&](int k) { return getMatrixBit(m, e, k); },
                [&](int k, int v) { setMatrixBit(m, e, k, v); });
        st.picks = P + 1;
    } else {
        const int E = st.ends;
        for (int r = 0; r < st.picks; ++r) {
            uint8_t *row = m->row(r);
            if (pos + r < E || pos > 0) {
                insertDiagonalLine(
                    E, pos, r, [&](int k) { return getRowBit(row, k); }, [&](int k, int v) { setRowBit(row, k, v); });
            } else {
                setRowBit(row, E, getRowBit(row, 0));  // pos 0: the pick's first cell
            }
        }
        st.ends = E + 1;
    }
}

// Codes outside the 50 flags count as visible.
bool colorHidden(int c) { return c >= 0 && c < 50 && S().hiddenColorFlags[c]; }

// ---- shape runs ------------------------------------------------------------------
void limitSizeFields() {
    WeaveDraftState &st = S();
    int &minW = field(kFieldMinWidth), &maxW = field(kFieldMaxWidth), &gx = field(kFieldGridX);
    int &minH = field(kFieldMinHeight), &maxH = field(kFieldMaxHeight), &gy = field(kFieldGridY);
    minW = std::min(minW, st.ends);
    maxW = std::max(minW, std::min(maxW, st.ends));
    gx = std::min(gx, st.ends);
    minH = std::min(minH, st.picks);
    maxH = std::max(minH, std::min(maxH, st.picks));
    gy = std::min(gy, st.picks);
    for (int e : {kFieldMinWidth, kFieldMaxWidth, kFieldGridX, kFieldMinHeight, kFieldMaxHeight, kFieldGridY})
        showEntry(e);
}

// Draws from lo to hi, both included; hi must not be below lo. Rounding up to the grid can pass
// hi: 13 on a grid of 5 becomes 15.
int drawSize(int lo, int hi, int grid) {
    int v = lo + int(draw() % (int64_t(hi) - lo + 1));
    if (grid > 1) v = (v + grid - 1) / grid * grid;
    return v;
}

void shapeRun() {
    WeaveDraftState &st = S();
    RandomWeaveSettings &rw = randomWeave;
    clearThreadingRange(0, st.ends);
    limitSizeFields();
    const int gx = std::max(1, field(kFieldGridX)), gy = std::max(1, field(kFieldGridY));
    const int slots = std::clamp(field(kFieldSlotCount), 1, 6);
    // The second set exchanges the width and height ranges, each capped again by the side it now
    // lies along. Odd-numbered shapes use it, so the two orientations alternate.
    if (rw.bothSides) {
        rw.minWidth2 = std::min(field(kFieldMinHeight), st.ends);
        rw.maxWidth2 = std::max(rw.minWidth2, std::min(field(kFieldMaxHeight), st.ends));
        rw.minHeight2 = std::min(field(kFieldMinWidth), st.picks);
        rw.maxHeight2 = std::max(rw.minHeight2, std::min(field(kFieldMaxWidth), st.picks));
    }
    const int type1 = rw.shapeTypes[0];
    int n = field(kFieldGenerateCount);
    uint16_t *table = nullptr;
    if (rw.selfAvoid && type1 < 16) {
        // At most one point for two cells, and then between 2 and 10000 whatever the field asks
        // for.
        n = int(std::min<int64_t>(n, int64_t(st.ends) * st.picks / 2));
        n = std::clamp(n, 2, 10000);
        table = selfAvoidTable(n, st.ends, st.picks);
    }
    for (int s = 0; s < n; ++s) {
        int w = 0, h = 0;
        // With a walk as the only slot no size is used, so none is drawn from the random source.
        if (!(type1 >= 16 && slots <= 1)) {
            const bool second = rw.bothSides && (s & 1);
            w = second ? drawSize(rw.minWidth2, rw.maxWidth2, gx)
                       : drawSize(field(kFieldMinWidth), field(kFieldMaxWidth), gx);
            h = second ? drawSize(rw.minHeight2, rw.maxHeight2, gy)
                       : drawSize(field(kFieldMinHeight), field(kFieldMaxHeight), gy);
        }
        int x, y;
        // The table holds x, y pairs, taken here as the middle of the shape. Without a table, also
        // when none was returned, the corner is drawn at random.
        if (table) {
            x = table[2 * s] - w / 2;
            y = table[2 * s + 1] - h / 2;
            while (x < 0) x += st.ends;
            while (y < 0) y += st.picks;
        } else {
            x = int(draw() % st.ends);
            y = int(draw() % st.picks);
        }
        if (type1 < 16) {
            // Moves the corner down to the grid: x 13 on a grid of 5 becomes 10.
            x -= x % gx;
            y -= y % gy;
        }
        if (slots == 1) {
            drawRandomShape(type1, rw.shapeOps[0], x, y, w, h);
        } else if (rw.allSlots) {
            // All slots share one position and size, so they are laid over each other in slot
            // order.
            for (int k = 0; k < slots; ++k) drawRandomShape(rw.shapeTypes[k], rw.shapeOps[k], x, y, w, h);
        } else {
            const int k = int(draw() % slots);
            drawRandomShape(rw.shapeTypes[k], rw.shapeOps[k], x, y, w, h);
        }
    }
    // The table belongs to this run; free accepts the null it holds without self-avoidance.
    std::free(table);
    redrawWeaveEditor();
    redisplayAll();
}

// ---- thread runs -------------------------------------------------------------------
template <typename T>
void insertAfter(std::vector<T> &v, int count, int pos, T value) {
    std::copy_backward(v.begin() + pos + 1, v.begin() + count, v.begin() + count + 1);
    v[size_t(pos + 1)] = value;
}

// Characters without a colour are left out and repeats are kept, so "aab" makes the first colour
// twice as likely in a uniform draw.
std::vector<int> letterColors(const std::string &text, int base) {
    std::vector<int> out;
    for (char c : text) {
        const int code = letterColor(c, base);
        if (code >= 0) out.push_back(code);
    }
    return out;
}

bool threadRun() {
    WeaveDraftState &st = S();
    RandomWeaveSettings &rw = randomWeave;
    int n = field(kFieldGenerateCount);
    const int slots = std::clamp(field(kFieldSlotCount), 1, 6);
    const bool diagonal = field(kFieldDiagonalInsert) != 0;
    const int limit = kThreadLimit - 1;  // 65532: the per-thread arrays hold no more
    if (rw.bothSides)
        n = std::min({n, 2 * (limit - st.ends), 2 * (limit - st.picks) + 1});
    else
        n = std::min(n, limit - (rw.weftSide ? st.picks : st.ends));
    if (n <= 0) {
        beep();
        return false;
    }
    const bool insertEnds = rw.bothSides || !rw.weftSide, insertPicks = rw.bothSides || rw.weftSide;
    const int E0 = st.ends, P0 = st.picks;
    const int E = E0 + (rw.bothSides ? n - n / 2 : rw.weftSide ? 0 : n);
    const int P = P0 + (rw.bothSides ? n / 2 : rw.weftSide ? n : 0);
    setWeaveEditState(0);
    saveUndoSnapshot();
    // The grown matrices first: when memory runs out the weave stays as it was.
    BitMatrix grown, plan;
    // The lifting plan gets a new matrix with the new number of picks; its old cells are not
    // copied.
    if (!randomWeaveAlloc(&grown, E, P) || !randomWeaveAlloc(&plan, st.liftingPlan.width, P)) return false;
    const size_t rowBytes = size_t((E0 + 7) / 8);
    for (int p = 0; p < P0; ++p) {
        std::memcpy(grown.row(p), st.weave.row(p), rowBytes);
        // Clears the bits behind the last old end. With 10 ends, 0xff00 >> 2 cut to a byte is
        // 0xc0, which keeps two cells.
        if (E0 & 7) grown.row(p)[rowBytes - 1] &= uint8_t(0xff00 >> (E0 & 7));
    }
    swapMatrices(&st.weave, &grown);
    swapMatrices(&st.liftingPlan, &plan);

    // source gives the original thread behind each present one, and counters counts the insertions
    // per original. After an insertion at 2, source reads 0, 1, 2, 2, 3.
    std::vector<int> source[2];
    std::vector<uint8_t> counters[2];
    const int finals[2] = {E, P}, originals[2] = {E0, P0};
    for (int side = 0; side < 2; ++side) {
        source[side].resize(size_t(finals[side]));
        for (int t = 0; t < originals[side]; ++t) source[side][size_t(t)] = t;
        counters[side].assign(size_t(originals[side]), 0);
    }
    const bool colors = rw.useColors && !diagonal, groups = rw.keepGroups && !diagonal;
    std::vector<int> letters[2];
    if (colors) {
        if (!resizeThreadColorSequence(0, E) || !resizeThreadColorSequence(1, P)) return false;
        for (int e = 0; e < E0; ++e) patternRecords[0].sequence[size_t(e)] = st.warpThreadColors[size_t(e)];
        for (int p = 0; p < P0; ++p) patternRecords[1].sequence[size_t(p)] = st.weftThreadColors[size_t(p)];
        letters[0] = letterColors(rw.warpLetters, 0);
        letters[1] = letterColors(rw.weftLetters, 25);
    }
    // 1 means that the thread continues the group of the one before it, 0 that it starts a group.
    std::vector<uint8_t> join[2];
    if (groups)
        for (int side = 0; side < 2; ++side) {
            join[side].assign(size_t(finals[side]), 0);
            for (int t = 0; t < originals[side]; ++t)
                join[side][size_t(t)] = threadPositions[side].positionInGroup(t) > 0 ? 1 : 0;
        }
    const int maxInsertions = field(kFieldMaxInsertions);
    for (int k = 0; k < n; ++k) {
        const int side = rw.bothSides ? k % 2 : rw.weftSide;
        // Each insertion raises this count, so later draws can also pick threads that were
        // inserted earlier.
        const int count = side ? st.picks : st.ends;
        int pos = 0, o = 0;
        // A thread is refused when its original has had its share or, with colours in use, when
        // its colour is hidden. After 100 tries the last draw is taken all the same, so the loop
        // ends even if each thread is refused.
        for (int tries = 0;; ++tries) {
            pos = int(draw() % count);
            o = source[side][size_t(pos)];
            // Indexed by the original thread, because the colour arrays keep their old order until
            // the loop is over.
            const uint8_t own = side ? st.weftThreadColors[size_t(o)] : st.warpThreadColors[size_t(o)];
            const bool refused = counters[side][size_t(o)] >= maxInsertions || (rw.useColors && colorHidden(own));
            if (!refused || tries + 1 >= 100) break;
        }
        ++counters[side][size_t(o)];
        // The lists are shifted before insertWeaveThread raises the thread count, and they use the
        // count read at the top of the loop.
        insertAfter(source[side], count, pos, o);
        if (colors) {
            std::vector<uint8_t> &seq = patternRecords[side].sequence;
            // The new thread takes its neighbour's colour unless letters are given; then one of
            // those is drawn for it.
            insertAfter(seq, count, pos, seq[size_t(pos)]);
            if (!letters[side].empty())
                seq[size_t(pos + 1)] = uint8_t(letters[side][size_t(draw() % int64_t(letters[side].size()))]);
        }
        if (groups) {
            // A copied 0 makes the new thread start a group of its own. With joinGroup it
            // continues the group instead: 0 1 becomes 0 1 1 after an insertion at 0.
            insertAfter(join[side], count, pos, join[side][size_t(pos)]);
            if (rw.joinGroup) join[side][size_t(pos + 1)] = 1;
        }
        if (rw.allSlots) {
            insertWeaveThread(side, rw.threadOps, slots, pos);
        } else {
            // Without allSlots each thread gets one operation drawn from the slots, passed as a
            // list of one.
            const int one = rw.threadOps[draw() % slots];
            insertWeaveThread(side, &one, 1, pos);
        }
    }
    if (colors) {
        for (int e = 0; e < E; ++e) st.warpThreadColors[size_t(e)] = patternRecords[0].sequence[size_t(e)];
        for (int p = 0; p < P; ++p) st.weftThreadColors[size_t(p)] = patternRecords[1].sequence[size_t(p)];
        rebuildPatternText(0);
        rebuildPatternText(1);
    }
    if (groups)
        for (int side = 0; side < 2; ++side) {
            // A side that received no threads keeps its groups and its text.
            if (!(side ? insertPicks : insertEnds)) continue;
            ThreadPositionRecord &r = threadPositions[side];
            // Old bits are cleared first, since a thread's number may have changed and setGroupBit
            // only adds.
            std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), uint8_t(0));
            for (int t = 0; t < finals[side]; ++t)
                if (join[side][size_t(t)]) r.setGroupBit(t);
            updateDentingText(side, finals[side]);
        }
    clearThreadingRange(0, st.ends);
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
    redisplayAll();
    return true;
}

}  // namespace

// Letters a to y in either case give base to base + 24, anything else -1. The weft uses base 25,
// so its "c" is 27.
int letterColor(char c, int base) {
    const char l = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return l >= 'a' && l <= 'y' ? l - 'a' + base : -1;
}

// Codes are 0 invert, 1 clear and 2 set. A cell on a hidden end or pick is left alone.
void applyWeaveCellOp(int code, int end, int pick) {
    if (isEndHidden(end) || isPickHidden(pick)) return;
    BitMatrix *m = &S().weave;
    switch (code) {
    case 0: setMatrixBit(m, end, pick, !getMatrixBit(m, end, pick)); break;
    case 1: setMatrixBit(m, end, pick, 0); break;
    case 2: setMatrixBit(m, end, pick, 1); break;
    default: break;
    }
}

// Walks and moves are handled before the test of code, because they take no cell operation. A type
// with no case draws nothing.
void drawRandomShape(int type, int code, int x, int y, int w, int h) {
    WeaveDraftState &st = S();
    if (st.ends <= 0 || st.picks <= 0 || !st.weave.bits) return;
    if (type >= 16 && type <= 18) {
        aggregationWalk(type, x, y);
        return;
    }
    const Rect r{x, y, w, h, st.ends, st.picks};
    if (type >= 10 && type <= 15) {
        moves(r, type);
        return;
    }
    if (code < 0 || code > 2) return;
    switch (type) {
    case 0: filledRectangle(r, code); break;
    case 1: frame(r, code); break;
    case 2: filledDiamondOrEllipse(r, code, false); break;
    case 3: diamondOutline(r, code); break;
    case 4: filledDiamondOrEllipse(r, code, true); break;
    case 6:
    case 7:
    case 8: diagonals(r, code, type); break;
    case 9: cross(r, code); break;
    default: break;
    }
}

// The diagonal insertion takes no operations, so ops and count matter only for the straight one.
void insertWeaveThread(int side, const int *ops, int count, int pos) {
    if (field(kFieldDiagonalInsert))
        insertDiagonal(side, pos);
    else
        insertNormal(side, ops, count, pos);
}

// False means that nothing was generated: no weave, no room for more threads or no memory. The
// shape branch saves its undo snapshot here, while threadRun does so itself once it knows that
// threads will fit.
bool runRandomWeaveGenerator() {
    WeaveDraftState &st = S();
    if (st.ends <= 0 || st.picks <= 0 || !st.weave.bits) return false;
    if (!randomWeave.shapeMode) return threadRun();
    setWeaveEditState(0);
    saveUndoSnapshot();
    shapeRun();
    return true;
}

RandomWeaveLayout randomWeaveLayout() {
    const RandomWeaveSettings &rw = randomWeave;
    RandomWeaveLayout l;
    const bool shape = rw.shapeMode != 0, thread = !shape;
    const int slots = field(kFieldSlotCount);
    const bool small = rw.shapeTypes[0] < 16;
    const bool straight = field(kFieldDiagonalInsert) == 0;
    for (int k = 1; k <= 6; ++k) {
        // The first menu is there even when the slot count is below 1; the others follow the
        // count.
        l.shapeMenu[k - 1] = shape && (k == 1 || k <= slots);
        // Only types up to 9 use a cell operation, so a slot with a move or a walk shows no menu
        // for it.
        l.shapeOpMenu[k - 1] = shape && k <= slots && rw.shapeTypes[k - 1] <= 9;
        l.threadOpMenu[k - 1] = thread && (k == 1 || k <= slots);
    }
    l.sizeFieldsShown = shape;
    l.sizeFieldsSensitive = small;
    l.threadFieldsShown = thread;
    l.c6Shown = slots > 1;
    l.c6Sensitive = small;
    l.c29Shown = shape;
    l.c29Sensitive = small;
    l.c31Sensitive = small;
    l.c17c18Shown = shape;
    l.c9Shown = thread && !rw.bothSides;
    // The diagonal insertion takes no thread operations, colours or groups, so the controls tied
    // to straight are hidden with it.
    l.c15c23Shown = thread && straight;
    l.c25Shown = thread && rw.keepGroups && straight;
    l.warpLettersShown = thread && rw.useColors && (rw.bothSides || rw.weftSide == 0) && straight;
    l.weftLettersShown = thread && rw.useColors && (rw.bothSides || rw.weftSide == 1) && straight;
    return l;
}
