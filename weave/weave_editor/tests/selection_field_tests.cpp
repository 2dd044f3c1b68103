// The selection typed as numbers: spin entries 39..44 and the second
// rectangle 45..50.
#include <gtest/gtest.h>

#include <string>

#include "weave_editor/selection_fields.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

class SelectionFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        weaveOpsUi = WeaveOpsUi();
        BitMatrix m;
        randomMatrix(&m, 10, 6, 3);
        setStateWeave(&m);
    }
    void fields(int base, std::initializer_list<int> v) {
        int k = base;
        for (int x : v) weaveOpFields[k++] = x;
    }
};

TEST_F(SelectionFieldTest, FromAndToGiveTheSelection) {
    // From end 3 to end 7, picks 2 to 5: width 4, height 3, lifted.
    fields(39, {3, 2, 7, 5, 0, 0});
    selectionFieldChanged(41);
    EXPECT_EQ(weaveOpFields[43], 4);
    EXPECT_EQ(weaveOpFields[44], 3);
    EXPECT_EQ(weaveState.weaveEditState, 1);
    const int *c = weaveState.selectionCorners;
    EXPECT_EQ(std::string() + char('0' + c[0]) + char('0' + c[1]) + char('0' + c[2]) + char('0' + c[3]), "2164");
    ASSERT_EQ(dragBuffer.width, 4);
    ASSERT_EQ(dragBuffer.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(getMatrixBit(&dragBuffer, x, y), getMatrixBit(&weaveState.weave, 2 + x, 1 + y));
    // A width past the last end is cut at it.
    fields(39, {8, 1, 0, 0, 9, 2});
    selectionFieldChanged(43);
    EXPECT_EQ(weaveState.selectionCorners[2], 10);
    EXPECT_EQ(dragBuffer.width, 3);
    // A to end past the last end: the width field keeps the typed width,
    // the rectangle is cut at the last end.
    fields(39, {8, 2, 14, 4, 0, 0});
    selectionFieldChanged(41);
    EXPECT_EQ(weaveOpFields[43], 6);
    EXPECT_EQ(weaveOpFields[44], 2);
    EXPECT_EQ(weaveState.selectionCorners[2], 10);
    EXPECT_EQ(dragBuffer.width, 3);
    // Width 0 clears the selection.
    fields(39, {8, 1, 8, 3, 0, 2});
    selectionFieldChanged(41);
    EXPECT_EQ(weaveOpFields[43], 0);
    EXPECT_EQ(weaveState.weaveEditState, 0);
}

TEST_F(SelectionFieldTest, SecondRectangleIsClippedAndRewritten) {
    BitMatrix m;
    randomMatrix(&m, 200, 4, 5);
    setStateWeave(&m);
    // From end 199 with width 5 on 200 ends: width 2, to end 201.
    fields(45, {199, 1, 0, 0, 5, 2});
    selectionFieldChanged(49);
    EXPECT_EQ(weaveOpFields[49], 2);
    EXPECT_EQ(weaveOpFields[47], 201);
    EXPECT_EQ(weaveOpFields[48], 3);
    // To fields give the size when they changed.
    fields(45, {10, 2, 15, 4, 0, 0});
    selectionFieldChanged(48);
    EXPECT_EQ(weaveOpFields[49], 5);
    EXPECT_EQ(weaveOpFields[50], 2);
    // Other entries are ignored.
    weaveOpFields[49] = 77;
    selectionFieldChanged(51);
    EXPECT_EQ(weaveOpFields[49], 77);
}

}  // namespace
