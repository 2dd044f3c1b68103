// The level selector: presses, boxes, when it shows and the colours of its
// letters and frames.
#include <gtest/gtest.h>

#include "colour/patterns.h"
#include "weave_editor/level_selector.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_test_support.h"

namespace {

// Checks the level selector through its plain functions, with no window needed: row to level,
// level to box, whether it shows, and black or white by grey value. Nine levels run from 8 at the
// top to 0 at the bottom. The chosen level and the enabled pattern kinds are globals that the
// tests set themselves.
TEST(LevelSelector, PressPicksTheLevelOfItsNinth) {
    const struct {
        int y, height, level;
    } cases[] = {{0, 90, 8}, {9, 90, 8}, {10, 90, 7}, {89, 90, 0}, {80, 90, 0}, {45, 90, 4}, {0, 10, 8}, {9, 10, 0}};
    for (const auto &c : cases) EXPECT_EQ(levelAtRow(c.y, c.height), c.level) << c.y << " of " << c.height;
    // With no height there is nothing to divide by, so the current level is kept.
    selectedLevel = 5;
    EXPECT_EQ(levelAtRow(3, 0), 5);
}

TEST(LevelSelector, BoxesRunFromLevelEightAtTheTop) {
    const LevelBox top = levelBox(0, 20, 95), bottom = levelBox(8, 20, 95);
    EXPECT_EQ(top.level, 8);
    EXPECT_EQ(top.letter, 'i');
    EXPECT_EQ(top.height, 10);
    EXPECT_EQ(bottom.level, 0);
    EXPECT_EQ(bottom.letter, 'a');
    // Multiplied before dividing: 760 / 9 gives 84, whereas eight boxes of height 10 would end at
    // 80.
    EXPECT_EQ(bottom.y, 8 * 95 / 9);
    EXPECT_EQ(bottom.width, 20);
}

TEST(LevelSelector, ShownWhilePickPatternKindsAreOn) {
    resetWeaveWorld();
    EXPECT_FALSE(levelSelectorShown());
    const struct {
        std::initializer_list<int> on;
        bool shown;
    } cases[] = {{{3}, true}, {{6}, true}, {{7}, false}, {{7, 9}, true}, {{8, 10}, false}, {{2}, false}};
    for (const auto &c : cases) {
        for (int &k : patternKindEnabled) k = 0;
        for (int k : c.on) patternKindEnabled[k] = 1;
        EXPECT_EQ(levelSelectorShown(), c.shown);
    }
    // Cleared again so that no kind stays on for later tests.
    for (int &k : patternKindEnabled) k = 0;
}

// Grey value exactly 128: a white letter and, selected, a white outer frame
// with a black inner one.
TEST(LevelSelector, LetterAndFrameColoursByGreyValue) {
    EXPECT_FALSE(levelLetterBlack(128));
    EXPECT_FALSE(levelOuterFrameBlack(128));
    // Letter and outer frame go opposite ways: above 128 the letter is black, below it the frame
    // is.
    EXPECT_TRUE(levelLetterBlack(129));
    EXPECT_TRUE(levelOuterFrameBlack(127));
    EXPECT_FALSE(levelLetterBlack(0));
    EXPECT_FALSE(levelOuterFrameBlack(255));
}

}  // namespace
