// Bit matrix: storage rule, allocation, and the region operations checked
// against their plain definitions.
#include <gtest/gtest.h>

#include "colour/patterns.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

// The matrix operations consult the hidden colours in weaveState and report refusals through
// beepCount, so both must start clean in each test.
class BitMatrixTest : public ::testing::Test {
protected:
    void SetUp() override { resetWeaveWorld(); }
};

// Remainder that is never negative for n above 0. The % operator keeps the sign of a: -1 % 12 is
// -1, and adding 12 before the second % gives 11.
int mod(int a, int n) { return ((a % n) + n) % n; }

TEST_F(BitMatrixTest, StorageRuleAndCapacity) {
    BitMatrix m;
    ASSERT_TRUE(allocMatrix(&m, 13, 3));
    // Rows are whole bytes: 13 columns take two, which gives a capacity of 16 columns.
    EXPECT_EQ(m.bytesPerRow, 2);
    EXPECT_EQ(m.capWidth, 16);
    setMatrixBit(&m, 12, 2, 1);
    // Row 2 starts at byte 4. Column 12 is bit 4 of the second byte counted from the left, and
    // 0x80 >> 4 is 0x08.
    EXPECT_EQ(m.bits[2 * 2 + 1], 0x08);
    EXPECT_NE(testMatrixBit(&m, 12, 2), 0);
    EXPECT_EQ(getMatrixBit(&m, 11, 2), 0);

    // A smaller size within the capacity keeps the row length.
    BitMatrix big;
    ASSERT_TRUE(allocMatrix(&big, 40, 10));
    uint8_t *buffer = big.bits;
    ASSERT_TRUE(allocMatrix(&big, 9, 4));
    EXPECT_EQ(big.bits, buffer);
    // Nine columns would fit in two bytes, but the rows keep the five bytes of the 40 columns.
    // Offsets must therefore use bytesPerRow and not be worked out from the width.
    EXPECT_EQ(big.bytesPerRow, 5);
    setMatrixBit(&big, 8, 3, 1);
    // Column 8 is the leftmost bit of the second byte in its row.
    EXPECT_EQ(big.bits[3 * 5 + 1], 0x80);

    EXPECT_EQ(kReverseBits[0x01], 0x80);
    EXPECT_EQ(kReverseBits[0x0f], 0xf0);
    // 10100010 read backwards is 01000101.
    EXPECT_EQ(kReverseBits[0xa2], 0x45);
}

TEST_F(BitMatrixTest, ResizeKeepsBufferOnlyForGrowthByTwoWithinCapacity) {
    BitMatrix m;
    ASSERT_TRUE(allocMatrix(&m, 16, 16));
    ASSERT_TRUE(allocMatrix(&m, 10, 10));  // capacity 16 x 16 stays
    setMatrixBit(&m, 3, 3, 1);
    uint8_t *buffer = m.bits;
    ASSERT_TRUE(resizeMatrix(&m, 12, 12));
    EXPECT_EQ(m.bits, buffer);
    // The buffer is kept but its contents are not: the cell set above is clear after the resize.
    EXPECT_EQ(getMatrixBit(&m, 3, 3), 0);
    ASSERT_TRUE(resizeMatrix(&m, 10, 10));  // shrinking always gives a fresh buffer
    EXPECT_EQ(m.bytesPerRow, 2);
    EXPECT_EQ(m.capHeight, 10);
    // Eight columns need a single byte, so the capacity shrinks in both directions.
    ASSERT_TRUE(resizeMatrix(&m, 8, 8));
    EXPECT_EQ(m.bytesPerRow, 1);
    EXPECT_EQ(m.capWidth, 8);
    EXPECT_EQ(m.capHeight, 8);
    // 10 x 10 of capacity 16 x 10 grown to 12 x 12: the height does not fit.
    BitMatrix n;
    ASSERT_TRUE(allocMatrix(&n, 10, 10));
    ASSERT_TRUE(resizeMatrix(&n, 12, 12));
    EXPECT_EQ(n.capHeight, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(getMatrixBit(&n, x, y), 0);
}

// Only steps of 1 and 8 either way move columns. A step as large as the width rings the bell, and
// another one, such as 2, does nothing and stays silent.
TEST_F(BitMatrixTest, RollColumnsTable) {
    struct Case {
        int width, n;
        bool bell;
    };
    // The widths cover whole bytes (64) and rows with a partial last byte (9, 12, 21), where
    // wrapped columns do not fall on byte borders.
    const Case cases[] = {{12, 8, false}, {12, -8, false}, {12, 1, false}, {12, -1, false}, {21, 8, false},
                          {21, -1, false}, {64, -8, false}, {9, 1, false},  {12, 2, false},  {12, 12, true},
                          {12, -12, true}, {8, 8, true}};
    for (const Case &c : cases) {
        BitMatrix m;
        randomMatrix(&m, c.width, 5, unsigned(c.width * 100 + c.n + 50));
        // The roll works in place, so the old cells are saved first.
        const Grid before = toGrid(&m);
        beepCount = 0;
        rollMatrixColumns(&m, c.n, 0);
        EXPECT_EQ(beepCount, c.bell ? 1 : 0) << c.width << " " << c.n;
        const bool acts = !c.bell && (c.n == 1 || c.n == -1 || c.n == 8 || c.n == -8);
        // Column j takes old column j + n, wrapped: a positive n moves the cells left, and with n
        // = -1 column 0 receives the last one.
        for (int y = 0; y < 5; ++y)
            for (int j = 0; j < c.width; ++j)
                ASSERT_EQ(getMatrixBit(&m, j, y), before.at(acts ? mod(j + c.n, c.width) : j, y))
                    << "width " << c.width << " n " << c.n << " col " << j;
    }
    // The worked case: new columns 0..3 are old 8..11, 4..11 are old 0..7.
    BitMatrix r;
    fillMatrix(&r, {"111100001010"});
    rollMatrixColumns(&r, 8, 0);
    EXPECT_EQ(matrixText(&r), "101011110000\n");
}

TEST_F(BitMatrixTest, RollRowsAndShiftMatchTheirDefinition) {
    // Rows, unlike columns, roll by any amount, also past the height: 23 on 11 rows is a roll by
    // 1, and -7 a roll by 4.
    for (int n : {0, 1, -1, 5, -7, 23}) {
        BitMatrix m;
        randomMatrix(&m, 19, 11, unsigned(70 + n));
        const Grid g = toGrid(&m);
        rollMatrixRows(&m, n, 0);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 19; ++x) ASSERT_EQ(getMatrixBit(&m, x, y), g.at(x, mod(y + n, 11)));
    }
    struct Case {
        int w, h, dx, dy, x, y, rw, rh;
    };
    // Whole-byte and odd column shifts, whole matrices and inner rectangles, no shift at all, and
    // shifts beyond the rectangle: -30 on a width of 16 wraps to 2, and 9 on a height of 7 to 2.
    const Case cases[] = {{24, 9, 3, 2, 0, 0, 24, 9},   {24, 9, 8, -1, 0, 0, 24, 9}, {24, 9, -16, 4, 0, 0, 24, 9},
                          {21, 7, -5, 9, 0, 0, 21, 7},  {21, 7, 2, 1, 3, 2, 10, 4},  {21, 7, -30, -3, 5, 1, 16, 6},
                          {16, 16, 0, 0, 0, 0, 16, 16}};
    for (const Case &c : cases) {
        BitMatrix m;
        randomMatrix(&m, c.w, c.h, unsigned(c.dx * 7 + c.dy + 300));
        const Grid g = toGrid(&m);
        shiftMatrixRect(&m, c.dx, c.dy, c.x, c.y, c.rw, c.rh, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool inside = x >= c.x && x < c.x + c.rw && y >= c.y && y < c.y + c.rh;
                // Wrapping happens inside the rectangle and relative to its corner; cells outside
                // it must keep their values.
                const int want = inside ? g.at(c.x + mod(x - c.x + c.dx, c.rw), c.y + mod(y - c.y + c.dy, c.rh))
                                        : g.at(x, y);
                ASSERT_EQ(getMatrixBit(&m, x, y), want) << c.dx << "," << c.dy << " at " << x << "," << y;
            }
    }
}

TEST_F(BitMatrixTest, TransposeMatchesDefinition) {
    // Here rows and columns count the source cells, so the result is rows wide and columns high.
    // With separate set the result goes to a second matrix, otherwise it replaces the source.
    struct Case {
        int w, h, x, y, rows, columns, invert, separate;
    };
    const Case cases[] = {
        {16, 8, 0, 0, 8, 16, 0, 0},   {37, 21, 0, 0, 21, 37, 0, 0}, {37, 21, 0, 0, 21, 37, 1, 0},
        {64, 64, 0, 0, 64, 64, 0, 0}, {40, 40, 0, 0, 17, 13, 0, 0}, {40, 40, 3, 5, 9, 9, 0, 0},
        {40, 40, 0, 6, 10, 12, 1, 0}, {30, 20, 0, 0, 20, 30, 1, 1}, {30, 20, 2, 0, 11, 7, 0, 1},
    };
    for (const Case &c : cases) {
        BitMatrix m;
        randomMatrix(&m, c.w, c.h, unsigned(c.w * c.h + c.x));
        const Grid g = toGrid(&m);
        // Only a transposition of the whole matrix in place swaps its width and height; a
        // rectangle leaves the size as it is.
        const bool whole = !c.separate && c.w == c.columns && c.h == c.rows;
        if (c.separate) {
            BitMatrix d;
            // Just large enough for the result, which is written at the same corner x, y as in the
            // source.
            ASSERT_TRUE(allocMatrix(&d, c.x + c.rows, c.y + c.columns));
            transposeMatrix(&m, &d, c.x, c.y, c.rows, c.columns, c.invert);
            for (int r = 0; r < c.columns; ++r)
                for (int k = 0; k < c.rows; ++k)
                    ASSERT_EQ(getMatrixBit(&d, c.x + k, c.y + r), g.at(c.x + r, c.y + k) ^ c.invert);
            continue;
        }
        transposeMatrix(&m, &m, c.x, c.y, c.rows, c.columns, c.invert);
        if (whole) {
            ASSERT_EQ(m.width, c.rows);
            ASSERT_EQ(m.height, c.columns);
        }
        for (int yy = 0; yy < m.height; ++yy)
            for (int xx = 0; xx < m.width; ++xx) {
                const bool inside = xx >= c.x && xx < c.x + c.rows && yy >= c.y && yy < c.y + c.columns;
                // Inversion applies to the transposed rectangle alone. For a whole transposition
                // each cell is inside, so the old grid is never read with coordinates of the new
                // size.
                const int want = inside ? g.at(c.x + (yy - c.y), c.y + (xx - c.x)) ^ c.invert : g.at(xx, yy);
                ASSERT_EQ(getMatrixBit(&m, xx, yy), want) << c.w << "x" << c.h << " at " << xx << "," << yy;
            }
    }
    // The capacity fields describe the new buffer: 16 x 8 becomes 8 x 16, and
    // a later 16 x 8 must not reuse it.
    BitMatrix t;
    ASSERT_TRUE(allocMatrix(&t, 16, 8));
    transposeMatrix(&t, &t, 0, 0, 8, 16, 0);
    EXPECT_EQ(t.width, 8);
    EXPECT_EQ(t.height, 16);
    EXPECT_EQ(t.bytesPerRow, 1);
    EXPECT_EQ(t.capWidth, 8);
    EXPECT_EQ(t.capHeight, 16);
    // Both shapes take 16 bytes, 2 x 8 and 1 x 16, so the byte count alone could not tell that the
    // rows are too short for 16 columns.
    ASSERT_TRUE(allocMatrix(&t, 16, 8));
    EXPECT_EQ(t.bytesPerRow, 2);
    EXPECT_EQ(t.capWidth, 16);
}

// A matrix that kept the wider rows of an earlier allocation transposes a
// rectangle in place with the rest of its cells where they were.
TEST_F(BitMatrixTest, TransposeInPlaceKeepsRowsOfAWiderBuffer) {
    BitMatrix m;
    ASSERT_TRUE(allocMatrix(&m, 40, 24));
    // 20 columns need three bytes per row, but the five of the first allocation stay.
    ASSERT_TRUE(allocMatrix(&m, 20, 20));
    ASSERT_EQ(m.bytesPerRow, 5);
    // Sets the cells whose x and y are equal modulo 5, which is symmetric about the main diagonal.
    // The rectangle at 2, 3 lies off that diagonal, so the transposition still shows: the set cell
    // 3,3 receives the clear 2,4.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) setMatrixBit(&m, x, y, (x * 7 + y * 3) % 5 == 0);
    const Grid g = toGrid(&m);
    transposeMatrix(&m, &m, 2, 3, 6, 6, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 2 && x < 8 && y >= 3 && y < 9;
            const int want = inside ? g.at(2 + (y - 3), 3 + (x - 2)) : g.at(x, y);
            ASSERT_EQ(getMatrixBit(&m, x, y), want) << x << "," << y;
        }
}

// Ops 0 and 1 are the vertical and horizontal flip; ops 2 to 5 are the skews with directions 0 to
// 3. Each is run on the whole matrix, on a byte-aligned rectangle, on an unaligned one and on one
// ending within a byte.
TEST_F(BitMatrixTest, FlipsAndSkewsMatchTheirDefinition) {
    struct Rect {
        int x, y, w, h;
    };
    for (const Rect r : {Rect{0, 0, 32, 9}, Rect{8, 1, 16, 7}, Rect{3, 2, 21, 6}, Rect{0, 0, 29, 9}}) {
        for (int op = 0; op < 6; ++op) {
            BitMatrix m;
            randomMatrix(&m, 32, 9, unsigned(op * 31 + r.x + r.w));
            // Has to come before the grid is taken, so that the grid has 29 columns as well. The
            // last byte then holds five columns and three spare bits, which a byte-wise flip must
            // not bring into the row.
            if (op == 1 && r.w == 29) m.width = 29;  // a row whose last byte is partly spare
            const Grid g = toGrid(&m);
            switch (op) {
            case 0: flipMatrixRectVertical(&m, r.x, r.y, r.w, r.h, 0); break;
            case 1: flipMatrixRectHorizontal(&m, r.x, r.y, r.w, r.h, 0); break;
            default: skewMatrixRect(&m, op - 2, r.x, r.y, r.w, r.h); break;
            }
            for (int y = 0; y < g.h; ++y)
                for (int x = 0; x < g.w; ++x) {
                    int want = g.at(x, y);
                    const int j = x - r.x, i = y - r.y;
                    if (j >= 0 && j < r.w && i >= 0 && i < r.h) {
                        if (op == 0) want = g.at(x, r.y + r.h - 1 - i);
                        if (op == 1) want = g.at(r.x + r.w - 1 - j, y);
                        // Ops 2 and 3 move each row by its number within the rectangle, 4 and 5
                        // each column by its own. For op 2 in the rectangle at 3, 2 with width 21,
                        // the first cell of row 2 comes from mod(-2, 21) = 19, which is column 22.
                        if (op == 2) want = g.at(r.x + mod(j - i, r.w), y);
                        if (op == 3) want = g.at(r.x + mod(j + i, r.w), y);
                        if (op == 4) want = g.at(x, r.y + mod(i - j, r.h));
                        if (op == 5) want = g.at(x, r.y + mod(i + j, r.h));
                    }
                    ASSERT_EQ(getMatrixBit(&m, x, y), want) << "op " << op << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(BitMatrixTest, RemapFastPathsAndSizes) {
    BitMatrix m;
    randomMatrix(&m, 40, 12, 5);
    const Grid g = toGrid(&m);
    // Enlarged, with a consecutive byte-aligned run, a plain map and a -1 row.
    std::vector<int> run(24), plain(45), rows(14);
    // Columns 16 to 39 in order, starting at the third byte, so whole bytes can be copied.
    for (int j = 0; j < 24; ++j) run[size_t(j)] = 16 + j;
    for (int j = 0; j < 45; ++j) plain[size_t(j)] = j % 7 == 3 ? -1 : (j * 3) % 40;
    // Fourteen rows out of twelve: the sources wrap, with rows 0 and 12 both taken from old row 0.
    for (int i = 0; i < 14; ++i) rows[size_t(i)] = i == 4 ? -1 : (i * 5) % 12;
    for (const std::vector<int> *cols : {&run, &plain}) {
        BitMatrix a;
        // The same seed and size as m, so the grid g taken from m describes this matrix too.
        randomMatrix(&a, 40, 12, 5);
        const int nw = int(cols->size());
        remapMatrix(&a, nw, 14, cols->data(), rows.data());
        ASSERT_EQ(a.width, nw);
        ASSERT_EQ(a.height, 14);
        for (int i = 0; i < 14; ++i)
            for (int j = 0; j < nw; ++j) {
                const int src = rows[size_t(i)], c = (*cols)[size_t(j)];
                // When the matrix is enlarged, a -1 in either map gives a clear cell.
                const int want = src < 0 || c < 0 ? 0 : g.at(c, src);
                ASSERT_EQ(getMatrixBit(&a, j, i), want) << j << "," << i;
            }
    }
    // Smaller: the size stays until the caller sets it; a -1 row keeps its bits.
    std::vector<int> shrinkRows = {11, -1, 0};
    // Without a column map the columns stay in their places.
    remapMatrix(&m, 20, 3, nullptr, shrinkRows.data());
    EXPECT_EQ(m.width, 40);
    EXPECT_EQ(m.height, 12);
    for (int j = 0; j < 20; ++j) {
        EXPECT_EQ(getMatrixBit(&m, j, 0), g.at(j, 11));
        EXPECT_EQ(getMatrixBit(&m, j, 1), g.at(j, 1));
        EXPECT_EQ(getMatrixBit(&m, j, 2), g.at(j, 0));
    }
    beepCount = 0;
    // A width of 0 is refused with the bell.
    remapMatrix(&m, 0, 5, nullptr, nullptr);
    EXPECT_EQ(beepCount, 1);
}

TEST_F(BitMatrixTest, DoubleThreadsAtTheLimit) {
    BitMatrix m;
    // 32767 threads would become 65534 and are refused; 32766 become 65532 and pass.
    ASSERT_TRUE(allocMatrix(&m, 32767, 2));
    doubleMatrixThreads(&m, 1);
    EXPECT_EQ(beepCount, 1);
    EXPECT_EQ(m.width, 32767);
    ASSERT_TRUE(allocMatrix(&m, 32766, 2));
    setMatrixBit(&m, 32765, 1, 1);
    doubleMatrixThreads(&m, 1);
    EXPECT_EQ(m.width, 65532);
    // Old column 32765 fills 65530 and 65531, while 65529 belongs to the column before it.
    EXPECT_EQ(getMatrixBit(&m, 65531, 1), 1);
    EXPECT_EQ(getMatrixBit(&m, 65530, 1), 1);
    EXPECT_EQ(getMatrixBit(&m, 65529, 1), 0);
    BitMatrix r;
    fillMatrix(&r, {"10", "01", "11"});
    // The second argument picks the direction: 1 doubles the ends, 0 the picks.
    doubleMatrixThreads(&r, 0);
    EXPECT_EQ(matrixText(&r), "10\n10\n01\n01\n11\n11\n");
}

// A thread is protected only if its colour is both hidden and in use by the pattern. The flags set
// here stay on through the whole test, so pick 1 remains protected in the later steps.
TEST_F(BitMatrixTest, HiddenColoursProtectTheirThreads) {
    // Weft colour 27 hidden and in use: clearing the weave keeps its picks.
    WeaveDraftState &st = weaveState;
    setStateWeave({"1111", "1111", "1111"});
    st.weftThreadColors[0] = 25;
    st.weftThreadColors[1] = 27;
    st.weftThreadColors[2] = 25;
    st.hiddenColorFlags[27] = 1;
    // Record 1 counts the weft colours starting from 25, so colour 27 is entry 2; warp colour 3
    // below is entry 3 of record 0.
    patternRecords[1].colorThreadCounts[2] = 1;
    clearMatrixRect(&st.weave, 0, 0, 4, 3);
    EXPECT_EQ(matrixText(&st.weave), "0000\n1111\n0000\n");
    // allocMatrix within the capacity goes through the same clear.
    setStateWeave({"1111", "1111", "1111"});
    ASSERT_TRUE(allocMatrix(&st.weave, 4, 3));
    EXPECT_EQ(matrixText(&st.weave), "0000\n1111\n0000\n");

    // Warp colour 3 hidden and in use: inversion skips that end and the
    // hidden pick; without skipHidden everything changes.
    setStateWeave({"0000", "0000", "0000"});
    st.warpThreadColors[2] = 3;
    st.hiddenColorFlags[3] = 1;
    patternRecords[0].colorThreadCounts[3] = 1;
    // End 2 and pick 1 are left out, so only ends 0, 1 and 3 of picks 0 and 2 change.
    invertMatrixRect(&st.weave, 0, 0, 4, 3, 1);
    EXPECT_EQ(matrixText(&st.weave), "1101\n0000\n1101\n");
    invertMatrixRect(&st.weave, 0, 0, 4, 3, 0);
    EXPECT_EQ(matrixText(&st.weave), "0010\n1111\n0010\n");
    // A hidden warp colour that the pattern does not use leaves ends writable.
    patternRecords[0].colorThreadCounts[3] = 0;
    setStateWeave({"0000", "0000", "0000"});
    invertMatrixRect(&st.weave, 0, 0, 4, 3, 1);
    EXPECT_EQ(matrixText(&st.weave), "1111\n0000\n1111\n");
    // Rolls under the rule with hidden ends become shifts that skip them.
    patternRecords[0].colorThreadCounts[3] = 1;
    setStateWeave({"1000", "0000", "0000"});
    // Moves the point from end 0 to end 1, the last place before the hidden end.
    rollMatrixColumns(&st.weave, -1, 1);
    EXPECT_EQ(matrixText(&st.weave), "0100\n0000\n0000\n");
    rollMatrixColumns(&st.weave, -1, 1);  // end 2 is hidden: stays 0
    EXPECT_EQ(matrixText(&st.weave), "0000\n0000\n0000\n");
}

// Runs grow by one column at their right. When shrinking, keepApart decides which side is lost:
// with it 111 becomes 110, without it 11 becomes 01.
TEST_F(BitMatrixTest, RowRunsAndDiagonal) {
    struct Case {
        const char *row;
        int grow, keepApart;
        const char *want;
    };
    const Case cases[] = {
        {"1010", 1, 0, "1110"},          // the first one-column gap is filled, the next one not
        {"10100000", 1, 1, "10110000"},  // apart: a run never joins another
        {"11100110", 0, 1, "11000100"},  // apart: shrinking keeps single points
        {"01101000", 0, 0, "00100000"},  // runs shrink from the left; the first single point goes
        {"01000100", 0, 0, "00000100"},  // a single point vanishes on every other case
        {"11000000", 1, 0, "11100000"},
    };
    for (const Case &c : cases) {
        BitMatrix m;
        fillMatrix(&m, {c.row});
        resizeRowRuns(&m, 0, 0, m.width, 1, 0, c.grow, c.keepApart);
        EXPECT_EQ(matrixText(&m), std::string(c.want) + "\n") << c.row;
    }
    BitMatrix d;
    fillMatrix(&d, {"000", "000", "000", "000", "000"});
    // One point per step along the longer side, wrapping across the shorter: five picks on two
    // ends use ends 0, 1, 0, 1, 0, and the third end stays untouched.
    toggleRectDiagonal(&d, 0, 0, 2, 5, 0);
    EXPECT_EQ(matrixText(&d), "100\n010\n100\n010\n100\n");
    fillMatrix(&d, {"00000", "00000"});
    toggleRectDiagonal(&d, 0, 0, 5, 2, 0);
    EXPECT_EQ(matrixText(&d), "10101\n01010\n");
}

TEST_F(BitMatrixTest, CopiesAndClears) {
    BitMatrix a, b;
    randomMatrix(&a, 45, 30, 9);
    const Grid g = toGrid(&a);
    ASSERT_TRUE(allocMatrix(&b, 20, 40));
    // Source first, destination second. The destination keeps its 20 x 40 size, so only the common
    // 20 x 30 cells are compared.
    copyMatrix(&a, &b);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(getMatrixBit(&b, x, y), g.at(x, y));
    // The order is the other way round here: destination first, then source. The destination takes
    // the size of the rectangle.
    copyMatrixRect(&b, &a, 5, 3, 33, 20);
    ASSERT_EQ(b.width, 33);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 33; ++x) ASSERT_EQ(getMatrixBit(&b, x, y), g.at(x + 5, y + 3));
    clearMatrixRect(&a, 3, 2, 40, 5);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 45; ++x) {
            const bool in = x >= 3 && x < 43 && y >= 2 && y < 7;
            ASSERT_EQ(getMatrixBit(&a, x, y), in ? 0 : g.at(x, y)) << x << "," << y;
        }
    // Rectangles outside the matrix change nothing.
    BitMatrix c;
    randomMatrix(&c, 10, 10, 3);
    const std::string before = matrixText(&c);
    // Each of these rectangles sticks out by one cell, for example 5 + 6 = 11 of 10 columns. They
    // are refused as a whole and not clipped to the part inside.
    clearMatrixRect(&c, 5, 0, 6, 2);
    invertMatrixRect(&c, 0, 9, 2, 2, 0);
    flipMatrixRectVertical(&c, -1, 0, 3, 3, 0);
    shiftMatrixRect(&c, 1, 1, 8, 8, 3, 3, 0);
    EXPECT_EQ(matrixText(&c), before);
    // Whole-matrix inversion (byte path) equals the bit path.
    invertMatrixRect(&c, 0, 0, 10, 10, 0);
    invertMatrixRect(&c, 0, 0, 10, 9, 0);
    // A row of text is ten cells and a line break, so row 9 starts at 9 * 11 = 99.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(getMatrixBit(&c, x, 9), before[size_t(9 * 11 + x)] == '0');
}

}  // namespace
