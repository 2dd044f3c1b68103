// The spacing text parser: group lists, repeat groups, errors and the cursor link.
#include "sim_test_support.h"

#include "simulation/render/spacing_text.h"
#include "simulation/render/thread_positions.h"

#include <gtest/gtest.h>

namespace {

std::vector<int> groupsOf(int side) {
    const ThreadPositionRecord &r = threadPositions[side];
    return std::vector<int>(r.pattern.begin(), r.pattern.begin() + r.patternCount);
}

struct ParseCase {
    const char *text;
    int accepted;
    std::vector<int> groups;
    int errorAt;  // first error position, -1 none
    int sum;      // spacingThreadSum after the parse (-1: not checked)
};

class SpacingParser : public ::testing::TestWithParam<ParseCase> {
  protected:
    void SetUp() override { resetSimulationWorld(); }
};

TEST_P(SpacingParser, GroupsAndErrors) {
    const ParseCase &c = GetParam();
    EXPECT_EQ(parseSpacingText(c.text, 0, 1), c.accepted) << c.text;
    EXPECT_EQ(groupsOf(0), c.groups) << c.text;
    EXPECT_EQ(firstSpacingErrorPosition, c.errorAt) << c.text;
    if (c.sum >= 0) {
        EXPECT_EQ(spacingThreadSum, c.sum) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpacingParser,
    ::testing::Values(ParseCase{"2 2 3", 1, {2, 2, 3}, -1, 7}, ParseCase{"", 1, {}, -1, 0},
                      ParseCase{"10(2)", 1, std::vector<int>(10, 2), -1, 20},
                      ParseCase{"3(2 1)", 1, {2, 1, 2, 1, 2, 1}, -1, 9},
                      ParseCase{"2(1 2(3))", 1, {1, 3, 3, 1, 3, 3}, -1, 14},
                      ParseCase{"-4 2", 1, {-4, 2}, -1, 6}, ParseCase{"2(-3)", 1, {-3, -3}, -1, 6},
                      // a count below 1 before "(": error at the bracket, one group of 1
                      ParseCase{"0(2)", 0, {1}, 1, -1}, ParseCase{"-2(1)", 0, {1}, 2, -1},
                      // the eighth digit
                      ParseCase{"12345678", 0, {1}, 7, -1}, ParseCase{"4 12345678", 0, {1}, 9, -1},
                      ParseCase{"3()", 0, {1}, 2, -1},
                      // a group without a count: reported, read on
                      ParseCase{"(2)", 1, {2}, 0, 2}, ParseCase{"()", 1, {}, 0, 0},
                      // counts beyond a byte are held to 125 before storing (200 was -56)
                      ParseCase{"200 300 -1000", 1, {125, 125, -125}, -1, 375},
                      ParseCase{"126 127", 1, {125, 125}, -1, 250}));

TEST(SpacingParserLimits, NestedHugeRepeatsStopAtTheGroupLimit) {
    resetSimulationWorld();
    EXPECT_EQ(parseSpacingText("9999999(9999999(1 2))", 0, 1), 1);
    const ThreadPositionRecord &r = threadPositions[0];
    EXPECT_EQ(r.patternCount, 65533);
    EXPECT_EQ(r.pattern[0], 1);
    EXPECT_EQ(r.pattern[1], 2);
    EXPECT_EQ(r.pattern[65532], 1);
    // A repeat whose inside gives no group ends at once.
    EXPECT_EQ(parseSpacingText("9999999(9999999(x))", 0, 1), 1);
    EXPECT_EQ(threadPositions[0].patternCount, 0);
    EXPECT_EQ(parseSpacingText("70000(1)", 1, 1), 1);
    EXPECT_EQ(threadPositions[1].patternCount, 65533);
}

TEST(SpacingParserCursor, TextPositionToThreadAndBack) {
    struct Case {
        const char *text;
        int textCursor;
        int thread;
        int backTo;  // text position the thread maps back to: just after the group before it
    };
    // "2 3(1 2) 4": groups 2 | 1 2 1 2 1 2 | 4; the text position of a group
    // maps to the threads before it.
    const Case cases[] = {{"2 2 3", 0, 0, 0}, {"2 2 3", 2, 2, 1}, {"2 2 3", 4, 4, 3}, {"2 3(1 2) 4", 9, 11, 7}};
    for (const Case &c : cases) {
        resetSimulationWorld();
        pendingSpacingSide = 0;
        spacingTextCursor = c.textCursor;
        pendingRulerCursor = -1;
        parseSpacingText(c.text, 0, 1);
        EXPECT_EQ(pendingRulerCursor, c.thread) << c.text << " @" << c.textCursor;
        // and back: the thread gives the text position of its group
        resetSimulationWorld();
        pendingSpacingSide = 0;
        spacingTextCursor = -1;
        pendingRulerCursor = c.thread;
        parseSpacingText(c.text, 0, 1);
        EXPECT_EQ(spacingTextCursor, c.backTo) << c.text << " thread " << c.thread;
    }
    // another side's parse leaves the link alone
    resetSimulationWorld();
    pendingSpacingSide = 1;
    spacingTextCursor = 2;
    parseSpacingText("2 2 3", 0, 1);
    EXPECT_EQ(pendingRulerCursor, -1);
}

TEST(SpacingTextError, MessagesNameTheSideAndMoveTheCursor) {
    resetSimulationWorld();
    static std::string shown;
    static int cursorSide, cursorPos;
    spacingErrorServices.message = [](int n) -> const char * {
        static std::string t[1300];
        t[n] = "<" + std::to_string(n) + ">";
        return t[n].c_str();
    };
    spacingErrorServices.showError = [](const char *text) { shown = text; };
    spacingErrorServices.setTextCursor = [](int side, int pos) {
        cursorSide = side;
        cursorPos = pos;
    };
    const struct {
        int side;
        const char *text;
    } cases[] = {{0, "<171>\n<100>"}, {1, "<171>\n<249>"}, {2, "<171>\n<347>"}};
    for (const auto &c : cases) {
        shown.clear();
        cursorSide = cursorPos = -1;
        spacingTextError(c.side, 0, 5);
        EXPECT_EQ(shown, c.text);
        EXPECT_EQ(cursorSide, c.side < 2 ? c.side : -1);
        if (c.side < 2) {
            EXPECT_EQ(cursorPos, 5);
        }
    }
    shown.clear();
    spacingTextError(3, 0, 1);
    EXPECT_EQ(shown, "");
    spacingTextError(0, 1, 1);
    EXPECT_EQ(shown, "<170>\n<100>");
}

}  // namespace
