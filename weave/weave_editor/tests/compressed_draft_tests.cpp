// The compressed draft printout: repeat blocks of ends and picks, three
// nested levels with their packing, and the treadling of the picks.
#include <gtest/gtest.h>

#include <functional>

#include "qbase/random.h"
#include "weave_editor/compressed_draft.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

ThreadClasses classesOf(const std::vector<int> &v) { return ThreadClasses(v.begin(), v.end()); }

std::vector<int> ids(const CompressedDirection &d, int level) {
    return std::vector<int>(d.ids[level].begin(), d.ids[level].end());
}

// The class sequence the printout stands for, expanded with its counts.
ThreadClasses expandedClasses(const CompressedDirection &d, const ThreadClasses &c) {
    ThreadClasses out;
    for (int32_t p : expandCompressed(d)) out.push_back(c[size_t(p)]);
    return out;
}

class CompressedDraftTest : public ::testing::Test {
protected:
    void SetUp() override { resetWeaveWorld(); }
};

constexpr int kFlags = kCompressClasses | kCompressGroupPosition;

TEST_F(CompressedDraftTest, BlocksOfTheEnds) {
    struct Case {
        const char *what;
        std::vector<int> classes;
        std::vector<int32_t> printed;
        int depth;
        std::vector<int> level1;
        uint32_t count, period;  // of the first level-1 block
    };
    const Case cases[] = {
        {"one block of period 3, then the lone end", {0, 1, 2, 0, 1, 2, 0, 1, 2, 3}, {0, 1, 2, 9}, 1, {1, 1, 1, 0}, 3, 3},
        {"a run of one thread is no block", {0, 0, 0, 0, 1}, {0, 1, 2, 3, 4}, 0, {0, 0, 0, 0, 0}, 0, 0},
        {"nothing repeats", {0, 1, 2, 3}, {0, 1, 2, 3}, 0, {0, 0, 0, 0}, 0, 0},
        {"a range too short for two periods", {4, 5, 4}, {0, 1, 2}, 0, {0, 0, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int n = findRepeatBlocks(0, classesOf(c.classes), kFlags);
        const CompressedDirection &d = compressedDraft[0];
        EXPECT_EQ(n, int(c.printed.size()));
        EXPECT_EQ(d.printed, c.printed);
        EXPECT_EQ(d.depth, c.depth);
        EXPECT_EQ(ids(d, 0), c.level1);
        EXPECT_EQ(d.count[0][0], c.count);
        EXPECT_EQ(d.period[0][0], c.period);
        EXPECT_EQ(expandedClasses(d, classesOf(c.classes)), classesOf(c.classes));
    }
}

TEST_F(CompressedDraftTest, RunsOfOneThreadAreBlocksWhenPickPatternsAreUsed) {
    // Only flags 1 + 4 keep a repeated single thread apart.
    int coverage = 0;
    EXPECT_EQ(findRepeatBlock(classesOf({7, 7, 7, 7, 1}), 0, 0, 5, &coverage, kFlags), 0);
    EXPECT_EQ(findRepeatBlock(classesOf({7, 7, 7, 7, 1}), 0, 0, 5, &coverage, kFlags | kCompressDensity), 1);
    EXPECT_EQ(coverage, 4);
    // On equal coverage the shorter period stays.
    EXPECT_EQ(findRepeatBlock(classesOf({1, 2, 1, 2, 1, 2, 1, 2}), 0, 0, 8, &coverage, kFlags), 2);
    EXPECT_EQ(coverage, 8);
    // The range ends where the caller says.
    EXPECT_EQ(findRepeatBlock(classesOf({1, 2, 1, 2, 1, 2}), 0, 0, 3, &coverage, kFlags), 0);
}

TEST_F(CompressedDraftTest, SimpleBlockMovesToTheDeepestLevel) {
    // (0 1 0 1 2) twice holds a level-2 block; the ABABAB block after it has
    // nothing repeated inside and moves from level 1 to level 2 (id + 120).
    const std::vector<int> v = {0, 1, 0, 1, 2, 0, 1, 0, 1, 2, 5, 6, 5, 6, 5, 6, 9};
    findRepeatBlocks(0, classesOf(v), kFlags);
    const CompressedDirection &d = compressedDraft[0];
    EXPECT_EQ(d.depth, 2);
    EXPECT_EQ(d.printed, (std::vector<int32_t>{0, 1, 4, 10, 11, 16}));
    EXPECT_EQ(ids(d, 0), (std::vector<int>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(ids(d, 1), (std::vector<int>{1, 1, 0, 122, 122, 0}));
    EXPECT_EQ(d.count[0][0], 2u);
    EXPECT_EQ(d.period[0][0], 5u);
    EXPECT_EQ(d.count[1][3], 3u);
    EXPECT_EQ(d.period[1][3], 2u);
    EXPECT_EQ(d.count[0][3], 0u);
    EXPECT_EQ(expandedClasses(d, classesOf(v)), classesOf(v));

    // Three levels: a level-1 block without inner blocks takes a level-3 id
    // (id + 80); a level-2 block without level-3 ids too (id - 96).
    std::vector<int> w;
    for (int k = 0; k < 2; ++k)
        for (int j : {0, 1, 0, 1, 3, 0, 1, 0, 1, 3, 4}) w.push_back(j);
    for (int j : {7, 8, 7, 8}) w.push_back(j);
    findRepeatBlocks(0, classesOf(w), kFlags);
    const CompressedDirection &e = compressedDraft[0];
    EXPECT_EQ(e.depth, 3);
    const size_t last = e.printed.size() - 2;  // the 7 8 block
    EXPECT_EQ(e.ids[0][last], 0);
    EXPECT_EQ(e.ids[2][last], 2 + 80);
    EXPECT_EQ(e.count[2][last], 2u);
    EXPECT_EQ(expandedClasses(e, classesOf(w)), classesOf(w));
}

TEST_F(CompressedDraftTest, TreadlingFollowsTheLiftingPlan) {
    setStateWeave({"10", "01", "10", "11", "10"});
    fillMatrix(&weaveState.liftingPlan, {"100", "010", "100", "001", "100"});
    weaveState.weftThreadColors[4] = 49;
    std::vector<int32_t> t;
    EXPECT_EQ(deriveTreadling(t, false), 3);
    EXPECT_EQ(t, (std::vector<int32_t>{0, 1, 0, 2, kNoTreadle}));
    // A weft-49 first pick has no treadle either; treadle 0 keeps pick 0 as
    // its representative.
    weaveState.weftThreadColors[0] = 49;
    deriveTreadling(t, false);
    EXPECT_EQ(t[0], kNoTreadle);
    EXPECT_EQ(t[2], 0);
}

TEST_F(CompressedDraftTest, CountColumnsOfThePicks) {
    findRepeatBlocks(1, classesOf({0, 1, 0, 1, 2}), kFlags);
    EXPECT_EQ(repeatDigitRows(1), 2);
    EXPECT_EQ(repeatDigitRows(2), 0);
    std::vector<int> many;
    for (int k = 0; k < 12; ++k) many.insert(many.end(), {3, 4});
    findRepeatBlocks(1, classesOf(many), kFlags);
    EXPECT_EQ(compressedDraft[1].count[0][0], 12u);
    EXPECT_EQ(repeatDigitRows(1), 4);
    EXPECT_EQ(repeatDigitRows(0), 0);
}

// Seeded sequences built from nested repeats: whatever blocks are found,
// the printout expanded with its counts is the whole sequence again.
TEST_F(CompressedDraftTest, ExpansionGivesBackEverySequence) {
    qbase::seedRandom(1234);
    auto rnd = [](int n) { return int(qbase::qRandom() % unsigned(n)); };
    std::function<std::vector<int>(int)> build = [&](int depth) {
        std::vector<int> out;
        const int parts = 1 + rnd(4);
        for (int k = 0; k < parts; ++k) {
            std::vector<int> part;
            if (depth > 0 && rnd(2))
                part = build(depth - 1);
            else
                for (int j = 0, n = 1 + rnd(5); j < n; ++j) part.push_back(rnd(6));
            const int times = 1 + rnd(4);
            for (int t = 0; t < times; ++t) out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        const std::vector<int> v = build(3);
        const ThreadClasses c = classesOf(v);
        for (int flags : {kFlags, kFlags | kCompressDensity}) {
            findRepeatBlocks(round & 1, c, flags);
            const CompressedDirection &d = compressedDraft[round & 1];
            ASSERT_EQ(expandedClasses(d, c), c) << "round " << round;
            ASSERT_LE(d.printed.size(), v.size());
            for (int level = 0; level < kCompressLevels; ++level)
                if (level >= d.depth) {
                    for (uint8_t id : d.ids[level]) ASSERT_EQ(id, 0) << "round " << round;
                }
        }
    }
}

}  // namespace

namespace {

TEST(RepeatLabels, CrowdedCountsAndNumbers) {
    struct Case {
        std::vector<uint32_t> counts;
        int column;
        bool crowded;
    } cases[] = {
        {{12, 3}, 0, true},      // two digits, next count in the next column
        {{12, 0, 3}, 0, false},  // room for two digits
        {{9, 3}, 0, false},      // one digit
        {{0, 12}, 1, false},     // the last column
        {{12}, 5, false},        // outside the table
    };
    for (const Case &c : cases) EXPECT_EQ(needsRepeatNumbers(c.counts, c.column), c.crowded) << c.column;
    const uint8_t ids[] = {3, 3, 3, 0, 4};
    EXPECT_EQ(runLength(ids, 0, 5), 3);
    EXPECT_EQ(runLength(ids, 4, 5), 1);
}

}  // namespace
