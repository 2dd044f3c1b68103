// BitMatrix: the one 1-bit raster of the weaving program (weaves, lifting
// plans, the clipboard, undo slots, masks). Bit (x, y) is bit 0x80 >> (x % 8)
// of byte y * bytesPerRow + x / 8: the most significant bit is the leftmost
// column. Column x is an end (or a shaft), row y a pick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

// Thread counts and indices stay below this value, which also stands for
// "none"; 0xfffe in a threading marks an unthreaded end.
constexpr int kThreadLimit = 65533;
constexpr int kUnthreaded = 0xfffe;

struct BitMatrix {
    uint8_t *bits = nullptr;  // zero-filled when allocated; null when empty
    int32_t width = 0;        // columns in use
    int32_t height = 0;       // rows in use
    int32_t bytesPerRow = 0;  // always capWidth / 8
    int32_t capWidth = 0;     // capacity in columns, a multiple of 8
    int32_t capHeight = 0;    // capacity in rows

    BitMatrix() = default;
    ~BitMatrix() { std::free(bits); }
    // The record owns its buffer: it is never shared by copying.
    BitMatrix(const BitMatrix &) = delete;
    BitMatrix &operator=(const BitMatrix &) = delete;
    BitMatrix(BitMatrix &&o) noexcept { swapWith(o); }
    BitMatrix &operator=(BitMatrix &&o) noexcept {
        if (this != &o) {
            BitMatrix t;
            t.swapWith(o);
            swapWith(t);
        }
        return *this;
    }
    void swapWith(BitMatrix &o) noexcept {
        std::swap(bits, o.bits);
        std::swap(width, o.width);
        std::swap(height, o.height);
        std::swap(bytesPerRow, o.bytesPerRow);
        std::swap(capWidth, o.capWidth);
        std::swap(capHeight, o.capHeight);
    }
    uint8_t *row(int y) { return bits + size_t(y) * size_t(bytesPerRow); }
    const uint8_t *row(int y) const { return bits + size_t(y) * size_t(bytesPerRow); }
    // Cells in use, in 64 bits: large weaves pass 2^31.
    int64_t cells() const { return int64_t(width) * int64_t(height); }
};

// Accessors: no bounds checks; callers keep coordinates inside the matrix.
inline int getMatrixBit(const BitMatrix *m, int x, int y) {
    return (m->row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}
inline int testMatrixBit(const BitMatrix *m, int x, int y) {
    return m->row(y)[x >> 3] & (0x80 >> (x & 7));
}
inline int getRowBit(const uint8_t *row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void setRowBit(uint8_t *row, int x, int value) {
    const uint8_t mask = uint8_t(0x80 >> (x & 7));
    if (value)
        row[x >> 3] |= mask;
    else
        row[x >> 3] &= uint8_t(~mask);
}
inline void setMatrixBit(BitMatrix *m, int x, int y, int value) { setRowBit(m->row(y), x, value); }
// The masked byte of row y mod height of one column, given the column's byte
// in row 0 and its mask (y is reduced by repeated subtraction).
inline int testColumnBitWrapped(const uint8_t *columnByte, uint8_t mask, int y, int height,
                                int bytesPerRow) {
    if (height <= 0) return 0;
    while (y >= height) y -= height;
    return columnByte[size_t(y) * size_t(bytesPerRow)] & mask;
}

// Allocation and whole-matrix operations.
int allocMatrix(BitMatrix *m, int w, int h);
int resizeMatrix(BitMatrix *m, int w, int h);
// As allocMatrix, for a caller that writes every byte of the rows next: the
// bits are left as they are (a kept buffer) or as the allocator gives them.
int allocMatrixForOverwrite(BitMatrix *m, int w, int h);
void copyMatrix(const BitMatrix *source, BitMatrix *destination);
void copyMatrixRect(BitMatrix *destination, const BitMatrix *source, int x, int y, int w, int h);
void clearMatrixRect(BitMatrix *m, int x, int y, int w, int h);
void swapMatrices(BitMatrix *a, BitMatrix *b);

// Region operations; skipHidden switches the hidden-colour rule on.
void invertMatrixRect(BitMatrix *m, int x, int y, int w, int h, int skipHidden);
void flipMatrixRectVertical(BitMatrix *m, int x, int y, int w, int h, int skipHidden);
void flipMatrixRectHorizontal(BitMatrix *m, int x, int y, int w, int h, int skipHidden);
void shiftMatrixRect(BitMatrix *m, int dx, int dy, int x, int y, int w, int h, int skipHidden);
void rollMatrixRows(BitMatrix *m, int n, int skipHidden);
void rollMatrixColumns(BitMatrix *m, int n, int skipHidden);
void transposeMatrix(BitMatrix *source, BitMatrix *destination, int x, int y, int rows, int columns,
                     int invert);
void remapMatrix(BitMatrix *m, int newWidth, int newHeight, const int *columnMap, const int *rowMap);
void doubleMatrixThreads(BitMatrix *m, int horizontal);
void resizeRowRuns(BitMatrix *m, int x, int y, int w, int h, int skipHidden, int grow, int keepApart);
void toggleRectDiagonal(BitMatrix *m, int x, int y, int w, int h, int skipHidden);
void skewMatrixRect(BitMatrix *m, int kind, int x, int y, int w, int h);

// Whole transposition into a fresh, cleared matrix of height x width (the
// fast 8 x 8 block path); returns 0 when memory ran out.
int transposeInto(const BitMatrix *source, BitMatrix *destination);

// The byte whose bit order is reversed (0x80 <-> 0x01 ...).
extern const uint8_t kReverseBits[256];
