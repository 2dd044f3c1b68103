/*
 * Checks start values in three parts: small lookup helpers, the 2 x 2 start matrices, and the spin
 * entry tables with the defaults and prices behind them. The values sit in globals, so a test
 * first calls the functions that fill the ones it reads.
 */
#include "shell/startstate.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "jacquard/loom_layout.h"
#include "weave_editor/bit_matrix.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(StartState, FixedValues) {
    fillBitCountTable();
    EXPECT_EQ(bitCountTable[255], 8);
    EXPECT_EQ(bitCountTable[128], 1);
    EXPECT_EQ(bitCountTable[0], 0);
    // 0x5a is 01011010 in binary, so four bits are set.
    EXPECT_EQ(bitCountTable[0x5a], 4);
    EXPECT_EQ(paintButtonIconName(5), "Pictolume5-22");
    EXPECT_EQ(paintButtonIconName(4), "Pictolume4-22");
    // The last path component, x, gives way to the title plus the extension; the folder stays.
    EXPECT_EQ(htmlOptionsFileName("/home/u/velmor/data/loom/x", "HTML options"), "/home/u/velmor/data/loom/HTML options.velmor");
    EXPECT_EQ(viewZoomChoice(3), 22);
    EXPECT_EQ(viewZoomChoice(1), 20);
    // Choices 1 and 3 give 19 plus the choice, but -2 gives 19, not 17.
    EXPECT_EQ(viewZoomChoice(-2), 19);
}

// Plain weave, all set, empty: 2 x 2 each, no bit past the second column.
TEST(StartState, ThreeStartMatrices) {
    ASSERT_TRUE(makeStartMatrices());
    const char *expected[kStartMatrixCount] = {"1001", "1111", "0000"};
    for (int i = 0; i < kStartMatrixCount; ++i) {
        const BitMatrix &m = startMatrices[i];
        ASSERT_EQ(m.width, 2);
        ASSERT_EQ(m.height, 2);
        std::string bits;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) bits += char('0' + getMatrixBit(&m, x, y));
            // The two columns sit in the byte's top two bits. getMatrixBit is asked only for
            // those, so stray bits in the low six need this mask.
            EXPECT_EQ(m.row(y)[0] & 0x3f, 0) << i;
        }
        EXPECT_EQ(bits, expected[i]) << i;
    }
}

TEST(StartState, SpinEntriesAndPrices) {
    setSetupDefaults("/data/", 1);
    // Must come after the defaults and before the reset, or the final check of 40 would not show
    // that the reset keeps it.
    setSetupInt(SK_WEAVE_UNDO_LEVELS, 40);  // a value from the setup file stays
    resetStartValues();
    std::set<int> entries;
    // One set serves all the tables, so an entry number used twice fails even across tables.
    for (const StartSpinValue &v : kStartSpinValues) EXPECT_TRUE(entries.insert(v.entry).second) << v.entry;
    for (const SetupSpinBinding &b : kSetupSpinBindings) EXPECT_TRUE(entries.insert(b.entry).second) << b.entry;
    for (const LoomLayoutSpinBinding &b : kLoomLayoutSpinBindings) EXPECT_TRUE(entries.insert(b.entry).second) << b.entry;
    for (int n : {133, 158, 77}) EXPECT_TRUE(entries.insert(n).second) << n;
    for (int n : entries) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 283);
    }
    // The table and startSpinVariables run in parallel by index; -12345 means the entry is not in
    // the table.
    auto startOf = [](int entry) {
        for (int i = 0; i < kStartSpinValueCount; ++i)
            if (kStartSpinValues[i].entry == entry) return startSpinVariables[i];
        return -12345;
    };
    EXPECT_EQ(startOf(33), -12345);  // bound to the loom layout itself
    EXPECT_EQ(loomLayout.hooks, 1344);
    EXPECT_EQ(loomLayout.maxWeftSelectors, 16);
    EXPECT_EQ(loomLayout.elongateSelvedge, 1);
    EXPECT_EQ(startOf(96), -12345);  // the colour window's palette size, not a start value
    EXPECT_EQ(startOf(231), 9);
    EXPECT_EQ(startOf(105), 120);
    EXPECT_EQ(startOf(242), 2);
    EXPECT_EQ(setupInt(SK_WEAVE_UNDO_LEVELS), 40);
    const double prices[8] = {1.0, 2.0, 4.0, 5.0, 6.0, 7.0, 8.0, 0.7};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(*unitFieldValue(40 + i), prices[i]);
}
