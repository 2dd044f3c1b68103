// The info text and end profile, the chart's bars, gathering the raised
// cells, the scroll operations and the repair of almost regular weaves.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jacquard/conversion.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_info_ops.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

WeaveOpExit runWeaveInfoOps(int n) { return runWeaveOperation(nullptr, std::to_string(n).c_str()); }
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

int scrolledTo[2] = {-1, -1};

class WeaveInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        weaveOpsUi = WeaveOpsUi();
        weaveInfoUi = WeaveInfoUi();
        weaveInfoUi.setScrollValues = [](int x, int y) { scrolledTo[0] = x, scrolledTo[1] = y; };
        lastWeaveInfoLabel.clear();
        lastWeaveInfoError.clear();
        lastWeaveInformation.clear();
        scrolledTo[0] = scrolledTo[1] = -1;
        profileMode = 1;
        // Message n reads "mN", so that the texts can be told apart.
        weaveRefresh.messageText = [](int n) -> const char * {
            static std::map<int, std::string> texts;
            std::string &t = texts[n];
            if (t.empty()) t = "m" + std::to_string(n);
            return t.c_str();
        };
    }
    void TearDown() override { weaveRefresh.messageText = nullptr; }
};

TEST_F(WeaveInfoTest, InfoTextFigureAndWarning) {
    const struct {
        const char *name;
        int mode;
        std::vector<std::string> weave;
        const char *figure;
        bool warned;
    } cases[] = {
        {"plain, raised share", 1, {"10", "01"}, ": 50.00%", false},
        {"3 of 4 raised", 1, {"1110", "1101", "1011", "0111"}, ": 75.00%", true},
        {"one end never interlaces, one on every pick", 0, {"01", "00", "01", "00"}, ": 50.00%", true},
        {"plain, path lengths equal", 0, {"10", "01"}, ": 0.00%", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setStateWeave(c.weave);
        profileMode = c.mode;
        updateWeaveInfoText();
        const std::string &t = lastWeaveInfoLabel;
        EXPECT_TRUE(contains(t, c.figure)) << t;
        const std::string warning =
            c.mode == 1 ? std::string("\n") + weaveMessage(953) : std::string("\n") + weaveMessage(39) + " " + weaveMessage(329) + "!";
        EXPECT_EQ(contains(t, warning), c.warned) << t;
    }
    setStateWeave({"10", "01"});
    profileMode = 1;
    updateWeaveInfoText();
    const std::string k = std::string("K ") + weaveMessage(48) + ": 1.00 " + weaveMessage(49) + ": 1.00 " +
                          weaveMessage(402) + ": 1.00\n";
    EXPECT_TRUE(contains(lastWeaveInfoLabel, k)) << lastWeaveInfoLabel;
}

TEST_F(WeaveInfoTest, FloatsOfThreadsThatNeverInterlaceAreTheirWholeLength) {
    // The float measures say 65533 for a thread that never changes; the text
    // shows that thread's whole length (ends for a pick, picks for an end).
    struct Case {
        const char *name;
        std::vector<std::string> weave;
        const char *floats;
    } cases[] = {
        {"an end and a pick without interlacing", {"10100", "01000", "00000"}, ":5 "},
        {"every thread interlaces", {"10", "01"}, ":1 "},
        {"two ends lowered throughout", {"100", "000", "100", "000"}, ":3 "},
    };
    const char *columns[] = {":3\n", ":1\n", ":4\n"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        setStateWeave(cases[i].weave);
        updateWeaveInfoText();
        const std::string &t = lastWeaveInfoLabel;
        const std::string line = std::string(weaveMessage(561)) + " " + weaveMessage(48) + cases[i].floats + weaveMessage(49) + columns[i];
        EXPECT_TRUE(contains(t, line)) << t;
        EXPECT_FALSE(contains(t, "65533")) << t;
    }
}

TEST_F(WeaveInfoTest, ChartOfTwentyEndsHasTenColumnsPerEndAndEqualBars) {
    std::vector<std::string> rows(4);
    for (int p = 0; p < 4; ++p)
        for (int e = 0; e < 20; ++e) rows[size_t(p)] += char('0' + ((e + p) & 1));
    setStateWeave(rows);
    weaveOpsUi.screenSize = [](int *w, int *h) { *w = 300, *h = 200; };
    updateWeaveInfoText();
    EXPECT_EQ(endProfileChartWidth(), 200);
    std::set<int> heights;
    for (int x = 0; x < 200; ++x) heights.insert(endProfileBarHeight(x, 80));
    EXPECT_EQ(heights, std::set<int>{40});
    EXPECT_EQ(endProfileColumnEnd(199), 19);
    // Beyond the weave the profile repeats the first ends.
    EXPECT_EQ(endProfile[25], endProfile[5]);
}

TEST_F(WeaveInfoTest, GatherRaisedCellsMakesABarChartOfTheEnds) {
    setStateWeave({"101", "011", "110", "000"});
    EXPECT_EQ(runWeaveInfoOps(122), WeaveOpExit::T);
    EXPECT_EQ(matrixText(&weaveState.weave), "111\n111\n000\n000\n");
}

TEST_F(WeaveInfoTest, ScrollOperations) {
    setStateWeave(std::vector<std::string>(10, std::string(100, '0')));
    weaveOpFields[101] = 250;
    weaveOpFields[102] = 3;
    EXPECT_EQ(runWeaveInfoOps(110), WeaveOpExit::R);
    EXPECT_EQ(scrolledTo[0], 50);
    EXPECT_EQ(scrolledTo[1], 3);
    // Without the float marks the first long float cannot be shown.
    beepCount = 0;
    showFloatMarks = 0;
    EXPECT_EQ(runWeaveInfoOps(37), WeaveOpExit::B);
    EXPECT_EQ(beepCount, 1);
}

// The check of the converted weave: the first pick that equals the next one
// (the last one the first) over three bytes in a row is shown and named;
// equal bytes beyond the ends, or fewer than three in a row, are no repeat.
TEST_F(WeaveInfoTest, CheckOfTheConvertedWeaveFindsARepeatedPick) {
    // Pick p of `ends` ends: byte i differs from the same byte of every
    // other pick.
    auto picks = [](int count, int ends) {
        std::vector<std::string> rows;
        for (int p = 0; p < count; ++p) {
            std::string row;
            for (int e = 0; e < ends; ++e) row += ((p * 5 + e / 8 + 1) * 37 >> (7 - e % 8)) & 1 ? '1' : '0';
            rows.push_back(row);
        }
        return rows;
    };
    auto copyBytes = [](std::vector<std::string> &rows, int from, int to, int first, int count) {
        rows[size_t(to)].replace(size_t(first) * 8, size_t(count) * 8, rows[size_t(from)], size_t(first) * 8,
                                 size_t(count) * 8);
    };
    static int raised;
    struct Case {
        const char *what;
        int ends, picks, converted;
        std::function<void(std::vector<std::string> &)> edit;
        std::string error;
        int scrollX, scrollY;
    } cases[] = {
        {"no repeat", 40, 6, 6, [](auto &) {}, "", -1, -1},
        {"pick 4 repeats pick 5 over bytes 1 to 3", 40, 6, 6, [&](auto &r) { copyBytes(r, 4, 3, 1, 3); },
         "m535 4", 14, 0},
        {"the last pick repeats the first", 40, 6, 6, [&](auto &r) { copyBytes(r, 0, 5, 2, 3); }, "m535 6", 22, 0},
        {"two equal bytes, one apart, two equal", 40, 6, 6,
         [&](auto &r) { copyBytes(r, 1, 0, 0, 2), copyBytes(r, 1, 0, 3, 2); }, "", -1, -1},
        {"late in a tall weave", 40, 30, 30, [&](auto &r) { copyBytes(r, 25, 24, 0, 5); }, "m535 25", 6, 15},
        {"two bytes of ends, all picks alike", 12, 6, 6,
         [](auto &r) { r.assign(r.size(), r[0]); }, "", -1, -1},
        {"no converted weave", 40, 6, 0, [&](auto &r) { copyBytes(r, 4, 3, 0, 5); }, "", -1, -1},
        {"fewer picks than were converted", 40, 6, 48, [&](auto &r) { copyBytes(r, 0, 5, 0, 5); }, "m535 6", 6, 0},
        {"the converted picks wrap before the weave's", 40, 6, 3, [&](auto &r) { copyBytes(r, 0, 2, 0, 5); },
         "m535 3", 6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows = picks(c.picks, c.ends);
        c.edit(rows);
        setStateWeave(rows);
        conversionPicks = c.converted;
        lastWeaveInfoError.clear();
        scrolledTo[0] = scrolledTo[1] = -1;
        raised = 0;
        weaveInfoUi.raiseEditor = [] { ++raised; };
        EXPECT_EQ(runWeaveInfoOps(75), WeaveOpExit::T);
        EXPECT_EQ(lastWeaveInfoError, c.error);
        EXPECT_EQ(raised, c.error.empty() ? 0 : 1);
        EXPECT_EQ(scrolledTo[0], c.scrollX);
        EXPECT_EQ(scrolledTo[1], c.scrollY);
    }
    conversionPicks = 0;
}

// A 1/3 twill of n x n (end e raised on pick (e mod 4)).
std::vector<std::string> twill(int n) {
    std::vector<std::string> rows(size_t(n), std::string(size_t(n), '0'));
    for (int p = 0; p < n; ++p)
        for (int e = 0; e < n; ++e)
            if ((e + p) % 4 == 0) rows[size_t(p)][size_t(e)] = '1';
    return rows;
}

TEST_F(WeaveInfoTest, RegularisationRepairsRefusesAndReports) {
    std::vector<std::string> broken = twill(16);
    broken[5][7] = broken[5][7] == '1' ? '0' : '1';
    setStateWeave(broken);
    EXPECT_EQ(runWeaveInfoOps(84), WeaveOpExit::T);
    BitMatrix expected;
    fillMatrix(&expected, twill(16));
    EXPECT_EQ(matrixText(&weaveState.weave), matrixText(&expected));
    EXPECT_EQ(lastWeaveInformation, std::string(weaveMessage(397)) + ":\n1 " + weaveMessage(398) + "\n1 " +
                                        weaveMessage(399));

    setStateWeave({"10", "01"});
    regulariseWeave();
    EXPECT_EQ(lastWeaveInformation, weaveMessage(401));
    EXPECT_EQ(matrixText(&weaveState.weave), "10\n01\n");

    setStateWeave(std::vector<std::string>(3, std::string(201, '0')));
    beepCount = 0;
    regulariseWeave();
    EXPECT_EQ(lastWeaveInfoError, std::string(weaveMessage(395)) + " 200x200");
    EXPECT_EQ(beepCount, 1);

    // 5 % of the cells broken is too irregular.
    std::vector<std::string> rough = twill(20);
    for (int i = 0; i < 20; ++i) {
        char &c = rough[size_t(i)][size_t((i * 7) % 20)];
        c = c == '1' ? '0' : '1';
    }
    setStateWeave(rough);
    lastWeaveInfoError.clear();
    regulariseWeave();
    EXPECT_EQ(lastWeaveInfoError, weaveMessage(396));
}

// Weaves that repeat after 1 to 4 picks or ends with at least three repeats,
// broken in a few cells of which no two share a vote, come back regular.
TEST_F(WeaveInfoTest, RegularisationRestoresRandomRegularWeaves) {
    std::mt19937 rng(36);
    for (int trial = 0; trial < 40; ++trial) {
        const int s = 1 + int(rng() % 4);
        const bool alongEnds = rng() % 2;
        // Whole repeats: the weave is read round its edges.
        const int along = s * (3 + int(rng() % unsigned(200 / s - 2))), across = 5 + int(rng() % 196);
        const int ends = alongEnds ? along : across, picks = alongEnds ? across : along;
        // A random base of s threads; regular along the chosen direction.
        std::vector<std::vector<int>> base(static_cast<size_t>(across), std::vector<int>(static_cast<size_t>(s)));
        for (auto &line : base)
            for (int &v : line) v = int(rng() % 2);
        std::vector<std::string> rows(size_t(picks), std::string(size_t(ends), '0'));
        for (int p = 0; p < picks; ++p)
            for (int e = 0; e < ends; ++e) {
                const int a = alongEnds ? p : e, b = alongEnds ? e : p;
                rows[size_t(p)][size_t(e)] = char('0' + base[size_t(a)][size_t(b % s)]);
            }
        const std::vector<std::string> regular = rows;
        // Breaking cells: one per (line, residue) at most, well below 5 %.
        std::set<std::pair<int, int>> votes;
        const int breaks = 1 + int(rng() % std::max(1, ends * picks / 400));
        for (int k = 0; k < breaks; ++k) {
            const int a = int(rng() % unsigned(across)), b = int(rng() % unsigned(along));
            if (!votes.insert({a, b % s}).second) continue;
            char &c = alongEnds ? rows[size_t(a)][size_t(b)] : rows[size_t(b)][size_t(a)];
            c = c == '1' ? '0' : '1';
        }
        SCOPED_TRACE(std::to_string(ends) + " x " + std::to_string(picks) + " step " + std::to_string(s) +
                     (alongEnds ? " along the ends" : " along the picks"));
        setStateWeave(rows);
        regulariseWeave();
        BitMatrix expected;
        fillMatrix(&expected, regular);
        EXPECT_EQ(matrixText(&weaveState.weave), matrixText(&expected));
    }
}

}  // namespace
