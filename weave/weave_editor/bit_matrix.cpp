/*
 * Keeps weaves as packed bit rows, the leftmost cell in the top bit of its byte, and allocates,
 * copies and edits them in place. Rows lie bytesPerRow apart, which can exceed what the width
 * needs once a buffer has been reused for a smaller size. The rectangle operations that spare
 * hidden threads build a HiddenRule from the hidden colours in use, take byte-wise paths where
 * alignment and the rule allow it, and otherwise go cell by cell. Operations that would read cells
 * they have already overwritten work from a copy.
 */
#include "weave_editor/bit_matrix.h"

#include <cstring>
#include <new>
#include <vector>

#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

namespace {

// The hidden-colour rule of one call.
struct HiddenRule {
    bool rows = false;  // hidden picks are not written
    bool cols = false;  // hidden ends are not written
    // Ends are guarded only while a warp colour is hidden, because a set cols flag forces the
    // cell-by-cell paths. The pick test costs one call per row, so rows simply follows the
    // argument.
    HiddenRule(int skipHidden) {
        if (skipHidden) {
            rows = true;
            cols = warpHiddenInUse();
        }
    }
    HiddenRule() = default;
    bool rowSkipped(int y) const { return rows && isPickHidden(y); }
    bool colSkipped(int x) const { return cols && isEndHidden(x); }
};

// Accepts empty rectangles; rejects a null matrix, one without a buffer, negative values and any
// overhang. The sums are made in 64 bits so that a large x plus w cannot overflow and pass.
bool rectInside(const BitMatrix *m, int x, int y, int w, int h) {
    return m && m->bits && x >= 0 && y >= 0 && w >= 0 && h >= 0 && int64_t(x) + w <= m->width &&
           int64_t(y) + h <= m->height;
}

// Bytes that hold cells at the current width, for example 2 for 13 cells. It is the length to
// process in a row, not the distance between rows, which is bytesPerRow.
size_t usedBytes(const BitMatrix *m) { return size_t(m->width + 7) / 8; }

// A packed copy of a matrix's rows (bytesPerRow kept), or empty on failure.
bool copyBuffer(const BitMatrix *m, std::vector<uint8_t> &out) {
    // A failed allocation becomes false, so that callers can return before they have changed a
    // cell.
    try {
        out.assign(m->bits, m->bits + size_t(m->bytesPerRow) * size_t(m->height));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Clears bits [x, x+w) of a row: whole bytes by memset, edges bit by bit.
void clearRowSpan(uint8_t *row, int x, int w) {
    // For x = 5 and w = 40 the loops clear cells 5 to 7 and 44 down to 40, and memset clears the 4
    // bytes from byte 1 on. Short spans are not worth the split.
    if (w >= 32) {
        int first = x, end = x + w;
        while (first < end && (first & 7)) setRowBit(row, first++, 0);
        while (end > first && (end & 7)) setRowBit(row, --end, 0);
        if (end > first) std::memset(row + first / 8, 0, size_t(end - first) / 8);
    } else {
        for (int j = 0; j < w; ++j) setRowBit(row, x + j, 0);
    }
}

// 8 x 8 bit transposition of eight bytes (row 0 in the most significant byte).
inline uint64_t transpose8(uint64_t x) {
    uint64_t t;
    // Swaps the two off-diagonal bits of each 2 x 2 block; t holds where they differ. One row down
    // and one column left is 8 - 1 = 7 bit positions.
    t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x = x ^ t ^ (t << 7);
    // The same swap for 2 x 2 blocks inside each 4 x 4 block, at a distance of 16 - 2 = 14.
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x = x ^ t ^ (t << 14);
    // Last the two off-diagonal 4 x 4 quarters, at a distance of 32 - 4 = 28. Row 0, column 7 has
    // thus moved from bit 56 by 7 + 14 + 28 to bit 7, which is row 7, column 0.
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x = x ^ t ^ (t << 28);
    return x;
}

// Destination (k, r) = source (r, k) for r < columns, k < rows, both at the
// origin; 8 x 8 blocks for the aligned part, then the edges bit by bit.
void transposeBlocks(const BitMatrix *src, BitMatrix *dst, int rows, int columns, bool invert) {
    const int rows8 = rows & ~7;
    const int cols8 = columns & ~7;
    const size_t sb = size_t(src->bytesPerRow);
    const size_t db = size_t(dst->bytesPerRow);
    const uint8_t *s = src->bits;
    uint8_t *d = dst->bits;
    // XOR with this mask inverts all 64 cells of a block at once, or leaves them alone when it is
    // zero.
    const uint64_t inv = invert ? ~uint64_t(0) : 0;
    // Tiles of 64 source rows keep the destination writes in runs of 8 bytes.
    for (int r0 = 0; r0 < rows8; r0 += 64) {
        const int r1 = r0 + 64 < rows8 ? r0 + 64 : rows8;
        for (int c = 0; c < cols8; c += 8) {
            const size_t cb = size_t(c) / 8;
            for (int r = r0; r < r1; r += 8) {
                const uint8_t *p = s + size_t(r) * sb + cb;
                // Gathers one byte from each of eight rows, the first row in the top byte as
                // transpose8 expects.
                uint64_t x = uint64_t(p[0]) << 56 | uint64_t(p[sb]) << 48 | uint64_t(p[2 * sb]) << 40 |
                             uint64_t(p[3 * sb]) << 32 | uint64_t(p[4 * sb]) << 24 |
                             uint64_t(p[5 * sb]) << 16 | uint64_t(p[6 * sb]) << 8 | uint64_t(p[7 * sb]);
                x = transpose8(x) ^ inv;
                // Source column c becomes destination row c, and the eight source rows from r on
                // share the byte r / 8 of it.
                uint8_t *q = d + size_t(c) * db + size_t(r) / 8;
                q[0] = uint8_t(x >> 56);
                q[db] = uint8_t(x >> 48);
                q[2 * db] = uint8_t(x >> 40);
                q[3 * db] = uint8_t(x >> 32);
                q[4 * db] = uint8_t(x >> 24);
                q[5 * db] = uint8_t(x >> 16);
                q[6 * db] = uint8_t(x >> 8);
                q[7 * db] = uint8_t(x);
            }
        }
    }
    // Edges: source rows rows8.. for every column, and source columns cols8..
    // for the block rows.
    for (int k = 0; k < rows; ++k) {
        const uint8_t *srow = src->row(k);
        // With 10 rows and 20 columns the blocks cover 8 x 16 cells: rows 0 to 7 still need
        // columns 16 to 19, rows 8 and 9 all 20.
        const int rStart = k < rows8 ? cols8 : 0;
        for (int r = rStart; r < columns; ++r) {
            const int v = getRowBit(srow, r);
            setRowBit(dst->row(r), k, invert ? !v : v);
        }
    }
}

}  // namespace

// Entry i is i with its eight bits in reverse order, so entry 1 is 128 and entry 4 is 32. Each
// macro level settles two more bits of the index. The horizontal flip uses it to mirror whole
// bytes.
const uint8_t kReverseBits[256] = {
#define R2(n) n, n + 2 * 64, n + 1 * 64, n + 3 * 64
#define R4(n) R2(n), R2(n + 2 * 16), R2(n + 1 * 16), R2(n + 3 * 16)
#define R6(n) R4(n), R4(n + 2 * 4), R4(n + 1 * 4), R4(n + 3 * 4)
    R6(0), R6(2), R6(1), R6(3)
#undef R6
#undef R4
#undef R2
};

// ---- Allocation ---------------------------------------------------------

int allocMatrix(BitMatrix *m, int w, int h) {
    if (!m) return 0;
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    // A buffer that is large enough is kept together with its stride, so bytesPerRow may stay
    // wider than the new width needs.
    if (m->bits && h <= m->capHeight && w <= m->capWidth) {
        m->width = w;
        m->height = h;
        clearMatrixRect(m, 0, 0, w, h);
        return 1;
    }
    m->width = w;
    m->height = h;
    m->bytesPerRow = (w + 7) / 8;
    // Capacity counts the padding: a width of 13 takes 2 bytes and can later grow to 16 without a
    // new buffer.
    m->capWidth = 8 * m->bytesPerRow;
    m->capHeight = h;
    std::free(m->bits);
    m->bits = nullptr;
    const size_t bytes = size_t(m->bytesPerRow) * size_t(h);
    // At least one byte is requested, so that an empty matrix still gets a buffer and null bits
    // mean failure. After a failure width and height already hold the new size.
    m->bits = static_cast<uint8_t *>(std::calloc(bytes ? bytes : 1, 1));
    return m->bits ? 1 : 0;
}

// Like allocMatrix but without clearing: old or undefined bits remain, so the caller has to write
// every cell before one is read.
int allocMatrixForOverwrite(BitMatrix *m, int w, int h) {
    if (!m) return 0;
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    if (m->bits && h <= m->capHeight && w <= m->capWidth) {
        m->width = w;
        m->height = h;
        return 1;
    }
    std::free(m->bits);
    m->bits = nullptr;
    m->width = w;
    m->height = h;
    m->bytesPerRow = (w + 7) / 8;
    m->capWidth = 8 * m->bytesPerRow;
    m->capHeight = h;
    const size_t bytes = size_t(m->bytesPerRow) * size_t(h);
    m->bits = static_cast<uint8_t *>(std::malloc(bytes ? bytes : 1));
    return m->bits ? 1 : 0;
}

// Reuses the buffer only for the same size or for two more threads in both directions, and then
// only if the capacity suffices. For any other size the buffer is dropped first, which makes the
// stride fit the new width exactly. The old cells are not carried over; allocMatrix does the
// clearing.
int resizeMatrix(BitMatrix *m, int w, int h) {
    if (!m) return 0;
    const bool same = m->width == w && m->height == h;
    const bool growByTwo = m->width == w - 2 && m->height == h - 2;
    if (!m->bits || !(same || growByTwo)) {
        std::free(m->bits);
        m->bits = nullptr;
    }
    return allocMatrix(m, w, h);
}

// Copies the common top-left part and changes neither size. Destination cells outside that part
// keep their value.
void copyMatrix(const BitMatrix *source, BitMatrix *destination) {
    if (!source || !destination || !source->bits || !destination->bits) return;
    if (source->width == destination->width && source->height == destination->height &&
        source->bytesPerRow == destination->bytesPerRow) {
        std::memcpy(destination->bits, source->bits, size_t(source->height) * size_t(source->bytesPerRow));
        return;
    }
    int sw = source->width < source->capWidth ? source->width : source->capWidth;
    int dw = destination->width < destination->capWidth ? destination->width : destination->capWidth;
    const int cw = sw < dw ? sw : dw;
    const int ch = source->height < destination->height ? source->height : destination->height;
    const int whole = cw / 8;
    for (int y = 0; y < ch; ++y) {
        const uint8_t *s = source->row(y);
        uint8_t *d = destination->row(y);
        std::memcpy(d, s, size_t(whole));
        // The last partial byte goes bit by bit, so that destination cells beyond the common width
        // survive.
        for (int x = whole * 8; x < cw; ++x) setRowBit(d, x, getRowBit(s, x));
    }
}

// The destination takes the size of the rectangle and receives it at its origin. Copying a matrix
// onto itself is refused, since resizing would free the cells still to be read.
void copyMatrixRect(BitMatrix *destination, const BitMatrix *source, int x, int y, int w, int h) {
    if (!destination || !source || !source->bits || destination == source) return;
    if (!rectInside(source, x, y, w, h)) return;
    if (!resizeMatrix(destination, w, h)) return;
    for (int i = 0; i < h; ++i) {
        const uint8_t *s = source->row(y + i);
        uint8_t *d = destination->row(i);
        if ((x & 7) == 0) {
            // A start on a byte boundary lets whole bytes be copied; only the w % 8 cells at the
            // end are left for the loop.
            std::memcpy(d, s + x / 8, size_t(w) / 8);
            for (int j = w & ~7; j < w; ++j) setRowBit(d, j, getRowBit(s, x + j));
        } else {
            for (int j = 0; j < w; ++j) setRowBit(d, j, getRowBit(s, x + j));
        }
    }
}

void clearMatrixRect(BitMatrix *m, int x, int y, int w, int h) {
    if (!rectInside(m, x, y, w, h)) return;
    // On the weave the hidden threads keep their bits whenever a hidden
    // colour is in use on either side.
    HiddenRule rule;
    // The test is on the address, so a copy of the weave is cleared completely while the current
    // weave spares its hidden threads.
    if (m == &weaveState.weave && (warpHiddenInUse() || weftHiddenInUse())) {
        rule.rows = true;
        rule.cols = true;
    }
    for (int i = 0; i < h; ++i) {
        if (rule.rowSkipped(y + i)) continue;
        uint8_t *row = m->row(y + i);
        if (rule.cols) {
            for (int j = 0; j < w; ++j)
                if (!rule.colSkipped(x + j)) setRowBit(row, x + j, 0);
        } else {
            clearRowSpan(row, x, w);
        }
    }
}

void swapMatrices(BitMatrix *a, BitMatrix *b) {
    if (!a || !b || a == b) return;
    a->swapWith(*b);
}

// ---- Region operations --------------------------------------------------

void invertMatrixRect(BitMatrix *m, int x, int y, int w, int h, int skipHidden) {
    if (!rectInside(m, x, y, w, h)) return;
    const HiddenRule rule(skipHidden);
    const bool whole = x == 0 && y == 0 && w == m->width && h == m->height;
    for (int i = 0; i < h; ++i) {
        if (rule.rowSkipped(y + i)) continue;
        uint8_t *row = m->row(y + i);
        if (whole && !rule.cols) {
            // Inverting whole bytes also flips the padding after the last cell, so nothing may
            // rely on padding bits being zero.
            const size_t n = usedBytes(m);
            for (size_t b = 0; b < n; ++b) row[b] = uint8_t(~row[b]);
        } else {
            for (int j = 0; j < w; ++j)
                if (!rule.colSkipped(x + j)) row[(x + j) >> 3] ^= uint8_t(0x80 >> ((x + j) & 7));
        }
    }
}

void flipMatrixRectVertical(BitMatrix *m, int x, int y, int w, int h, int skipHidden) {
    if (!rectInside(m, x, y, w, h)) return;
    const HiddenRule rule(skipHidden);
    const bool fullWidth = x == 0 && w == m->width;
    std::vector<uint8_t> tmp(usedBytes(m));
    // Swaps rows in pairs from the outside in. With h = 5 these are 0 and 4, then 1 and 3, and the
    // middle row stays.
    for (int i = 0; i < h / 2; ++i) {
        const int a = y + i, b = y + h - 1 - i;
        if (rule.rowSkipped(a)) continue;  // only the first row of the pair is tested
        uint8_t *ra = m->row(a);
        uint8_t *rb = m->row(b);
        if (!rule.cols && fullWidth) {
            std::memcpy(tmp.data(), ra, tmp.size());
            std::memcpy(ra, rb, tmp.size());
            std::memcpy(rb, tmp.data(), tmp.size());
        } else {
            for (int j = 0; j < w; ++j) {
                if (rule.colSkipped(x + j)) continue;
                const int va = getRowBit(ra, x + j);
                setRowBit(ra, x + j, getRowBit(rb, x + j));
                setRowBit(rb, x + j, va);
            }
        }
    }
}

void flipMatrixRectHorizontal(BitMatrix *m, int x, int y, int w, int h, int skipHidden) {
    if (!rectInside(m, x, y, w, h)) return;
    const HiddenRule rule(skipHidden);
    std::vector<uint8_t> copy(size_t(m->bytesPerRow), 0);
    for (int i = 0; i < h; ++i) {
        if (rule.rowSkipped(y + i)) continue;
        uint8_t *row = m->row(y + i);
        // Each cell takes its value from the mirrored side, half of which would already be
        // overwritten without this copy of the row.
        std::memcpy(copy.data(), row, copy.size());
        if (rule.cols) {
            for (int j = 0; j < w; ++j)
                if (!rule.colSkipped(x + j)) setRowBit(row, x + j, getRowBit(copy.data(), x + w - 1 - j));
        } else if ((x & 7) == 0 && (w & 7) == 0) {
            // When the span begins and ends on byte boundaries, the bytes are taken in reverse
            // order and each is mirrored through the table.
            const int first = x / 8, n = w / 8;
            for (int b = 0; b < n; ++b) row[first + b] = kReverseBits[copy[size_t(first + n - 1 - b)]];
        } else {
            for (int j = 0; j < w; ++j) setRowBit(row, x + j, getRowBit(copy.data(), x + w - 1 - j));
        }
    }
}

// Rotates the rectangle: cell (j, i) receives the old cell (j + dx, i + dy), wrapped inside the
// rectangle, so positive steps move the picture towards lower indices. Hidden cells are not
// written, but their old values are still read as sources.
void shiftMatrixRect(BitMatrix *m, int dx, int dy, int x, int y, int w, int h, int skipHidden) {
    if (w == 0 || h == 0 || !rectInside(m, x, y, w, h)) return;
    // Brings the steps into 0 to w - 1 and 0 to h - 1, as % keeps the sign: for w = 10 a step of
    // -3 becomes 7.
    dx %= w;
    if (dx < 0) dx += w;
    dy %= h;
    if (dy < 0) dy += h;
    std::vector<uint8_t> copy;
    if (!copyBuffer(m, copy)) return;
    const HiddenRule rule(skipHidden);
    const size_t bpr = size_t(m->bytesPerRow);
    const bool whole = x == 0 && y == 0 && w == m->width && h == m->height;
    if (whole && !rule.cols) {
        std::vector<int> source(static_cast<size_t>(w));
        for (int j = 0; j < w; ++j) source[size_t(j)] = (dx + j) % w;
        for (int i = 0; i < h; ++i) {
            if (rule.rowSkipped(i)) continue;
            const uint8_t *s = copy.data() + size_t((i + dy) % h) * bpr;
            uint8_t *d = m->row(i);
            if ((dx & 7) == 0 && (w & 7) == 0) {
                // A rotation by whole bytes is two copies. With w = 32 and dx = 8 the bytes 1 to 3
                // come first, then byte 0.
                const size_t n = size_t(w) / 8, off = size_t(dx) / 8;
                std::memcpy(d, s + off, n - off);
                std::memcpy(d + (n - off), s, off);
                continue;
            }
            // The loop below only sets ones, so the row has to be zero before it.
            std::memset(d, 0, usedBytes(m));
            for (int j = 0; j < w; ++j)
                if (getRowBit(s, source[size_t(j)])) d[j >> 3] |= uint8_t(0x80 >> (j & 7));
        }
        return;
    }
    for (int i = 0; i < h; ++i) {
        if (rule.rowSkipped(y + i)) continue;
        const uint8_t *s = copy.data() + size_t(y + (i + dy) % h) * bpr;
        uint8_t *d = m->row(y + i);
        for (int j = 0; j < w; ++j) {
            if (rule.colSkipped(x + j)) continue;
            setRowBit(d, x + j, getRowBit(s, x + (j + dx) % w));
        }
    }
}

void rollMatrixRows(BitMatrix *m, int n, int skipHidden) {
    if (!m || !m->bits || m->height <= 0) return;
    // Hidden ends must keep their cells, which whole-row copies cannot do, so the cell-wise
    // rotation takes over.
    if (skipHidden && warpHiddenInUse()) {
        shiftMatrixRect(m, 0, n, 0, 0, m->width, m->height, skipHidden);
        return;
    }
    std::vector<uint8_t> copy;
    if (!copyBuffer(m, copy)) return;
    const int H = m->height;
    n %= H;
    if (n < 0) n += H;
    const HiddenRule rule(skipHidden);
    const size_t bytes = usedBytes(m), bpr = size_t(m->bytesPerRow);
    for (int r = 0; r < H; ++r) {
        if (rule.rowSkipped(r)) continue;
        // Row r receives old row r + n, wrapped at the height; the stride steps through the copy
        // while only the used bytes are written.
        std::memcpy(m->row(r), copy.data() + size_t((r + n) % H) * bpr, bytes);
    }
}

void rollMatrixColumns(BitMatrix *m, int n, int skipHidden) {
    if (!m || !m->bits) return;
    if (skipHidden && warpHiddenInUse()) {
        shiftMatrixRect(m, n, 0, 0, 0, m->width, m->height, skipHidden);
        return;
    }
    const int W = m->width;
    // Because a step as large as the width is refused, the 8-cell cases below always have more
    // than 8 columns and thus at least two bytes per row.
    if ((n < 0 ? -n : n) >= W) {
        beep();
        return;
    }
    // Without hidden ends only steps of one cell or one byte are carried out; other steps leave
    // the matrix unchanged.
    if (n != 8 && n != -8 && n != 1 && n != -1) return;
    const HiddenRule rule(skipHidden);
    const int nb = (W + 7) / 8;
    for (int r = 0; r < m->height; ++r) {
        if (rule.rowSkipped(r)) continue;
        uint8_t *row = m->row(r);
        if (n == 8) {
            const uint8_t first = row[0];
            std::memmove(row, row + 1, size_t(nb - 1));
            // The width need not be a multiple of 8, so the saved cells are set one by one at the
            // true right edge. With W = 12 they land in columns 4 to 11.
            for (int k = 0; k < 8; ++k) setRowBit(row, W - 8 + k, (first >> (7 - k)) & 1);
        } else if (n == -8) {
            uint8_t last = 0;
            // The last eight cells may straddle two bytes and are collected before the move
            // overwrites them.
            for (int k = 0; k < 8; ++k) last = uint8_t(last | getRowBit(row, W - 8 + k) << (7 - k));
            std::memmove(row + 1, row, size_t(nb - 1));
            row[0] = last;
        } else if (n == 1) {
            const int first = getRowBit(row, 0);
            for (int b = 0; b < nb; ++b) {
                // The top bit of the next byte moves into the bottom of this one. Going left to
                // right, that byte is still unshifted when read.
                const uint8_t carry = b + 1 < nb ? uint8_t(row[b + 1] >> 7) : 0;
                row[b] = uint8_t(row[b] << 1 | carry);
            }
            setRowBit(row, W - 1, first);
        } else {
            const int last = getRowBit(row, W - 1);
            // Runs from the right end, so that the byte supplying the carry has not been shifted
            // yet.
            for (int b = nb - 1; b >= 0; --b) {
                const uint8_t carry = b > 0 ? uint8_t(row[b - 1] << 7) : 0;
                row[b] = uint8_t(row[b] >> 1 | carry);
            }
            setRowBit(row, 0, last);
        }
    }
}

int transposeInto(const BitMatrix *source, BitMatrix *destination) {
    if (!source || !destination || !source->bits || source == destination) return 0;
    // Dropping the old buffer gives the result a stride that fits its width exactly. Returns 0
    // when a matrix is missing, both are the same or memory runs out.
    std::free(destination->bits);
    destination->bits = nullptr;
    if (!allocMatrix(destination, source->height, source->width)) return 0;
    transposeBlocks(source, destination, source->height, source->width, false);
    return 1;
}

void transposeMatrix(BitMatrix *source, BitMatrix *destination, int x, int y, int rows, int columns,
                     int invert) {
    if (!source || !source->bits || !destination) return;
    // A rectangle that touches neither the first column nor the first row has to be square.
    if (x != 0 && y != 0 && rows != columns) return;
    if (x < 0 || y < 0 || rows < 0 || columns < 0) return;
    // The source rectangle is `columns` wide and `rows` tall at (x, y); the
    // destination rectangle `rows` wide and `columns` tall at (x, y).
    if (int64_t(x) + columns > source->width || int64_t(y) + rows > source->height) return;
    const bool inPlace = destination == source;
    const bool whole = inPlace && source->height == rows && source->width == columns;
    BitMatrix temp;
    BitMatrix *dst = destination;
    if (inPlace) {
        if (whole) {
            if (!resizeMatrix(&temp, rows, columns)) return;
        } else {
            // The transposed rectangle has to fit in the matrix.
            if (int64_t(x) + rows > source->width || int64_t(y) + columns > source->height) return;
            if (!resizeMatrix(&temp, source->width, source->height)) return;
            // Row by row: the source may keep wider rows from an earlier size.
            for (int r = 0; r < source->height; ++r)
                std::memcpy(temp.row(r), source->row(r), size_t(temp.bytesPerRow));
            clearMatrixRect(&temp, x, y, rows, columns);
        }
        dst = &temp;
    } else {
        // A separate destination is checked against its capacity, not its current size, and its
        // width and height are left as they are.
        if (!dst->bits || int64_t(x) + rows > dst->capWidth || int64_t(y) + columns > dst->capHeight) return;
    }
    if (x == 0 && y == 0) {
        transposeBlocks(source, dst, rows, columns, invert != 0);
    } else {
        for (int k = 0; k < rows; ++k) {
            const uint8_t *s = source->row(y + k);
            for (int r = 0; r < columns; ++r) {
                const int v = getRowBit(s, x + r);
                setRowBit(dst->row(y + r), x + k, invert ? !v : v);
            }
        }
    }
    if (inPlace) {
        // The source takes over the temporary buffer with its stride and capacity. Clearing
        // temp.bits afterwards leaves that buffer with a single owner.
        std::free(source->bits);
        source->bits = temp.bits;
        source->bytesPerRow = temp.bytesPerRow;
        source->capWidth = temp.capWidth;
        source->capHeight = temp.capHeight;
        if (whole) {
            source->width = rows;
            source->height = columns;
        }
        temp.bits = nullptr;
    }
}

// Builds column j and row i from old column columnMap[j] and old row rowMap[i]; a null map stands
// for the identity. Maps may repeat, drop or reorder threads, as all reading is done from a packed
// copy of the old cells.
void remapMatrix(BitMatrix *m, int newWidth, int newHeight, const int *columnMap, const int *rowMap) {
    if (!m) return;
    if (newWidth <= 0 || newHeight <= 0) {
        beep();
        return;
    }
    if (!m->bits) return;
    const int oldW = m->width, oldH = m->height;
    const size_t ob = size_t(oldW + 7) / 8;
    std::vector<uint8_t> old;
    try {
        old.resize(ob * size_t(oldH) + 1);
    } catch (const std::bad_alloc &) {
        return;
    }
    for (int y = 0; y < oldH; ++y) std::memcpy(old.data() + size_t(y) * ob, m->row(y), ob);
    // The size changes only if a side grows. Otherwise width and height keep their old values and
    // just the top-left newWidth x newHeight cells are rewritten.
    if (newWidth > oldW || newHeight > oldH) {
        if (!allocMatrix(m, newWidth, newHeight)) return;
    }
    // Column map classes for the byte-wise paths.
    bool identity = true;
    int runStart = -1;
    if (columnMap) {
        for (int j = 0; j < newWidth && identity; ++j) identity = columnMap[j] == j;
        identity = identity && newWidth <= oldW;
        // A run of consecutive columns that starts on a byte boundary can also be copied bytewise:
        // the map 8, 9, 10 and so on gives runStart 8 and a byte offset of 1.
        if (!identity && columnMap[0] >= 0 && (columnMap[0] & 7) == 0 &&
            int64_t(columnMap[0]) + newWidth <= oldW) {
            runStart = columnMap[0];
            for (int j = 1; j < newWidth; ++j)
                if (columnMap[j] != columnMap[j - 1] + 1) {
                    runStart = -1;
                    break;
                }
        }
    } else {
        identity = newWidth <= oldW;
    }
    for (int i = 0; i < newHeight; ++i) {
        const int src = rowMap ? rowMap[i] : i;
        if (src < 0 || src >= oldH) continue;  // row left as it is
        const uint8_t *s = old.data() + size_t(src) * ob;
        uint8_t *d = m->row(i);
        if (identity || runStart >= 0) {
            const int off = identity ? 0 : runStart / 8;
            const int whole = newWidth / 8;
            std::memcpy(d, s + off, size_t(whole));
            for (int j = whole * 8; j < newWidth; ++j) setRowBit(d, j, getRowBit(s, off * 8 + j));
            continue;
        }
        for (int j = 0; j < newWidth; ++j) {
            const int c = columnMap ? columnMap[j] : j;
            // A column index outside the old matrix gives an empty cell, whereas such a row index
            // skips the row.
            setRowBit(d, j, c >= 0 && c < oldW ? getRowBit(s, c) : 0);
        }
    }
}

void doubleMatrixThreads(BitMatrix *m, int horizontal) {
    if (!m) return;
    const int n = horizontal ? m->width : m->height;
    if (!m->bits || 2 * n >= kThreadLimit) {
        beep();
        return;
    }
    std::vector<int> map(size_t(2 * n) + 1);
    // Each thread appears twice in succession: the map runs 0, 0, 1, 1, 2, 2.
    for (int k = 0; k < 2 * n; ++k) map[size_t(k)] = k / 2;
    if (horizontal)
        remapMatrix(m, 2 * n, m->height, map.data(), nullptr);
    else
        remapMatrix(m, m->width, 2 * n, nullptr, map.data());
}

// Lengthens or shortens each run of set cells by one cell per row, treating the row as a ring.
// Decisions read the unchanged row and go into a copy, so a cell just added cannot trigger
// another. With grow, 1100 becomes 1110.
void resizeRowRuns(BitMatrix *m, int x, int y, int w, int h, int skipHidden, int grow, int keepApart) {
    if (!m || !m->bits) {
        beep();
        return;
    }
    if (w <= 0 || h <= 0) return;
    const HiddenRule rule(skipHidden);
    // With hidden ends runs are always kept apart, so that none join or vanish.
    const bool apart = keepApart || rule.cols;
    // Set once per call and not per row, so the alternation continues from one row to the next.
    bool act = true;  // alternation of the joining and vanishing cases
    std::vector<uint8_t> copy(size_t(m->bytesPerRow));
    for (int i = 0; i < h; ++i) {
        if (rule.rowSkipped(y + i)) continue;
        uint8_t *row = m->row(y + i);
        std::memcpy(copy.data(), row, copy.size());
        for (int j = 1; j <= w; ++j) {
            // At j = w the current cell wraps to the first column, so a run ending at the right
            // edge grows into column x.
            const int prevC = x + j - 1, curC = x + j % w, nextC = x + (j + 1) % w;
            if (rule.colSkipped(curC)) continue;
            const int prev = getRowBit(row, prevC), cur = getRowBit(row, curC), next = getRowBit(row, nextC);
            if (apart) {
                if (grow) {
                    // A gap of one cell is left open, since filling it would join two runs.
                    if (prev && !cur && !next) setRowBit(copy.data(), curC, 1);
                } else if (prev && cur && !next) {
                    // Takes the last cell of a run of two or more; a single cell fails the test on
                    // prev and stays.
                    setRowBit(copy.data(), curC, 0);
                }
            } else if (grow) {
                if (prev && !cur) {
                    if (!next) {
                        setRowBit(copy.data(), curC, 1);
                    } else {
                        // Filling this one-cell gap joins two runs, so only every second such gap
                        // is filled.
                        if (act) setRowBit(copy.data(), curC, 1);
                        act = !act;
                    }
                }
            } else if (!prev && cur) {
                if (next) {
                    setRowBit(copy.data(), curC, 0);
                } else {
                    // A run of one cell would vanish, so only every second one is removed.
                    if (act) setRowBit(copy.data(), curC, 0);
                    act = !act;
                }
            }
        }
        std::memcpy(row, copy.data(), copy.size());
    }
}

void toggleRectDiagonal(BitMatrix *m, int x, int y, int w, int h, int skipHidden) {
    if (!m || !m->bits || w <= 0 || h <= 0) return;
    const bool rule = skipHidden && (warpHiddenInUse() || weftHiddenInUse());
    // The diagonal follows the longer side and wraps on the shorter one: in 3 x 5 cells the
    // columns are 0, 1, 2, 0, 1.
    const int n = w <= h ? h : w;
    for (int i = 0; i < n; ++i) {
        const int cx = w <= h ? x + i % w : x + i;
        const int cy = w <= h ? y + i : y + i % h;
        if (rule && (isEndHidden(cx) || isPickHidden(cy))) continue;
        m->row(cy)[cx >> 3] ^= uint8_t(0x80 >> (cx & 7));
    }
}

// Kinds 0 and 1 rotate each row by its distance from y, to the right or to the left; kinds 2 and 3
// rotate each column by its distance from x, towards higher or lower rows. Other kinds do nothing.
// The rectangle has to lie inside the matrix.
void skewMatrixRect(BitMatrix *m, int kind, int x, int y, int w, int h) {
    if (!m || !m->bits || w <= 0 || h <= 0) return;
    if (kind == 0 || kind == 1) {
        std::vector<uint8_t> buf(size_t(w + 7) / 8);
        for (int r = y; r < y + h; ++r) {
            const int t = r - y;
            uint8_t *row = m->row(r);
            for (int j = 0; j < w; ++j) setRowBit(buf.data(), j, getRowBit(row, x + j));
            for (int j = 0; j < w; ++j) {
                int src = kind == 0 ? (j - t) % w : (j + t) % w;
                // The remainder can be negative: for w = 8, row 3 and j = 1 it is -2, which
                // becomes column 6.
                if (src < 0) src += w;
                setRowBit(row, x + j, getRowBit(buf.data(), src));
            }
        }
    } else if (kind == 2 || kind == 3) {
        std::vector<uint8_t> buf(static_cast<size_t>(h));
        for (int u = x; u < x + w; ++u) {
            const int s = u - x;
            // The column is saved first because the rotation writes cells that later steps still
            // need.
            for (int i = 0; i < h; ++i) buf[size_t(i)] = uint8_t(getMatrixBit(m, u, y + i));
            for (int i = 0; i < h; ++i) {
                int src = kind == 2 ? (i - s) % h : (i + s) % h;
                if (src < 0) src += h;
                setMatrixBit(m, u, y + i, buf[size_t(src)]);
            }
        }
    }
}
