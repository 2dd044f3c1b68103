// Sectional warping: the warper table, the cone order, the section analysis,
// the section images and the warping page, on small warps built here.
#include "sim_test_support.h"

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/window_titles.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "simulation/report/fabric_report.h"
#include "simulation/report/warp_sections.h"

#include "qtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Parses the text into the pattern of the given kind (here 0 for the warp, 2 for the selvedge),
// then rebuilds the thread sequence from it. The ASSERT leaves only this helper when the text is
// refused, so the calling test is marked failed but runs on.
void setPatternWarpSections(int kind, const char *text) {
    ASSERT_TRUE(setPatternFromText(kind, text)) << text;
    rebuildThreadSequence(kind);
}

// The warp and its sections: rows of {ends, count, reuse}.
struct Row {
    // The values for one row of the section table: {300, 4, 0} stands for four sections of 300
    // ends with no reuse. A reuse of 1 names section 1 as the one whose cones are taken again.
    // Count and reuse are narrowed to uint8_t in warp(), so they must stay within 255.
    int ends, count, reuse;
};
// Puts the global state into a known condition before a test builds on it. It resets the warper,
// the display flags and the rows, so a test must make its own changes to them after this call, not
// before.
void warp(const char *pattern, int ends, std::initializer_list<Row> rows, const char *selvedge = nullptr) {
    resetSimulationWorld();
    resetSettingsToFreshStart();
    // The message file is read once per process; the result is kept and asserted on each call, so
    // a failed read fails each test that comes here.
    static const bool messages = readMessageFile(Q_COMMON_DIR, "eng.txt");
    ASSERT_TRUE(messages);
    if (!ThreadColorTable) {
        ASSERT_TRUE(makeThreadColourTables());
    }
    setupValues[SK_METRIC_SYSTEM].i[0] = 1;
    // The unit flags are derived from the metric setting and must be computed again after it
    // changes.
    computeFieldUnitFlags();
    // Some tests rewrite warperTable[0]; this puts the built-in warper back, and the creel sums
    // are then worked out from its groups.
    makeBuiltInWarper();
    computeCreelSums();
    fabricProperties.warperNumber = 0;
    totalWarpEnds = ends;
    setPatternWarpSections(0, pattern);
    // The selvedge is emptied first, so that one given to an earlier warp() does not join this
    // one.
    patternRecords[2] = PatternRecord();
    if (selvedge) setPatternWarpSections(2, selvedge);
    fabricProperties.warpIncludeSelvedges = 1;
    fabricProperties.firstWarpFromCreel = 0;
    int i = 0, sections = 0;
    // Rows the caller does not list get the start values: 300 ends, one section, no reuse. In
    // WarpSection's order p holds the ends, r the count and s the reuse.
    for (WarpSection &s : fabricProperties.warpSections) s = WarpSection{300, 0, 1, 0};
    for (const Row &r : rows) {
        fabricProperties.warpSections[i++] = WarpSection{r.ends, 0, uint8_t(r.count), uint8_t(r.reuse)};
        // Sections are counted, not rows: {300, 4, 0} and {300, 3, 0} make 7.
        sections += r.count;
    }
    fabricProperties.numberOfWarpSections = sections;
    coneTablesStacked = coneNumbersShown = false;
    setupValues[SK_BOLD_HTML].i[0] = 0;
}

bool containsWarpSections(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }
size_t occurrences(const std::string &s, const std::string &part) {
    size_t n = 0;
    // The search goes on one character after each match, so overlapping matches would count
    // separately.
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

// --- warper table and cone order -----------------------------------------

TEST(WarperTable, BuiltInWarperAndCreelSums) {
    warp("1A", 100, {});
    const WarperRecord &w = currentWarper();
    EXPECT_EQ(w.name, message(952));
    EXPECT_EQ(w.directionCount, 2);
    EXPECT_EQ(w.directions[0], 1);
    EXPECT_EQ(w.directions[1], 2);
    ASSERT_EQ(w.creels, 2u);
    EXPECT_EQ(w.creel[0].name, "A");
    EXPECT_EQ(w.creel[1].name, "B");
    EXPECT_EQ(w.creel[1].coneCount, 24 * 7);
    // The width is the sum of both creels' cones, 2 x 168 = 336.
    EXPECT_EQ(w.width, 2 * 24 * 7);
}

TEST(WarperTable, WarperFileReadOrRefused) {
    const std::string good =
        "#WARPER\n#NUM_WARPERS=2\n#WARPER_NAME=Left\n#NUM_DIRECTIONS=2\nrd\nXX\n#NUM_CREELS=2\n"
        "#CREEL_NAME=North\n#NUM_CREEL_BLOCKS=2\n10x4\n5x2\n#CREEL_NAME=South\n#NUM_CREEL_BLOCKS=1\n8x3\n"
        "#WARPER_NAME=Right\n#NUM_DIRECTIONS=1\nDR\n#NUM_CREELS=2\n#CREEL_NAME=One\n#NUM_CREEL_BLOCKS=1\n3x3\n"
        "#CREEL_NAME=Two\n";
    ASSERT_EQ(parseWarperText(good), 1);
    computeCreelSums();
    ASSERT_EQ(warperCount, 2);
    const WarperRecord &a = warperTable[0], &b = warperTable[1];
    EXPECT_EQ(a.name, "Left");
    EXPECT_EQ(a.directions[0], 1);  // "rd": case does not matter
    EXPECT_EQ(a.directions[1], 0);  // unknown code
    EXPECT_EQ(a.creel[0].coneCount, 50);
    // The 10x4 block holds cones 0 to 39, so the 5x2 block begins at cone 40 and leaves 10 cones
    // after the first block.
    EXPECT_EQ(a.creel[0].firstCone[1], 40);
    EXPECT_EQ(a.creel[0].conesAfter[0], 10);
    // The second creel adds its one 8x3 block, so the width is 50 + 24 = 74.
    EXPECT_EQ(a.width, 50 + 8 * 3 + 0);
    EXPECT_EQ(b.directions[0], 7);
    EXPECT_EQ(b.creel[0].coneCount, 9);
    // The file ends inside the second creel: it keeps the blocks it had.
    EXPECT_EQ(b.creels, 2u);
    EXPECT_EQ(b.creel[1].name, "Two");

    // The checks after the loop depend on the last text here: it names its first warper X and ends
    // before a second one. None of these texts names a second warper, so entry 1 still holds Right
    // from the good text.
    const char *bad[] = {"#WARPER\n#NUM_WARPERS=5\n", "#WARPER\n#NUM_WARPERS=1\n#WARPER_NAME=X\n#NUM_DIRECTIONS=0\n",
                         "#WARPER\n#NUM_WARPERS=1\n#WARPER_NAME=X\n#NUM_DIRECTIONS=1\nLD\n#CREEL_NAME=A\n0x3\n",
                         "#NUM_WARPERS=1\n", "#WARPER\n#NUM_WARPERS=2\n#WARPER_NAME=X\n#NUM_DIRECTIONS=1\nLD\n#CREEL_NAME=A\n"};
    for (const char *text : bad) {
        EXPECT_EQ(parseWarperText(text), 0) << text;
        EXPECT_EQ(warperCount, 2) << "a refused file leaves the count";
    }
    // The last file completed one warper of two before its end: that one
    // keeps what it read.
    EXPECT_EQ(warperTable[0].name, "X");
    EXPECT_EQ(warperTable[1].name, "Right");

    // Two warpers read, the third fails on its block line: the two keep
    // their values, the result is 0 and one line tells why.
    const std::string three =
        "#WARPER\n#NUM_WARPERS=3\n"
        "#WARPER_NAME=First\n#NUM_DIRECTIONS=2\nul\nXY\n#NUM_CREELS=1\n#CREEL_NAME=A\n#NUM_CREEL_BLOCKS=1\n6x2\n"
        "#WARPER_NAME=Second\n#NUM_DIRECTIONS=1\nRU\n#NUM_CREELS=1\n#CREEL_NAME=B\n#NUM_CREEL_BLOCKS=1\n4x4\n"
        "#WARPER_NAME=Third\n#NUM_DIRECTIONS=1\nLD\n#NUM_CREELS=1\n#CREEL_NAME=C\n#NUM_CREEL_BLOCKS=1\n101x1\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(parseWarperText(three), 0);
    // The refused line itself is printed after the program's name. The comparison is exact, so a
    // second message would fail here.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "quillo - 101x1\n");
    EXPECT_EQ(warperTable[0].name, "First");
    EXPECT_EQ(warperTable[0].directions[0], 5);  // "ul"
    EXPECT_EQ(warperTable[0].directions[1], 0);  // "XY"
    EXPECT_EQ(warperTable[0].creel[0].columns[0], 6);
    EXPECT_EQ(warperTable[1].name, "Second");
    EXPECT_EQ(warperTable[1].directions[0], 3);
    EXPECT_EQ(warperTable[1].creel[0].rows[0], 4);
    // Still the 2 of the good text, not the 3 this one announces.
    EXPECT_EQ(warperCount, 2);
    // Five warpers: the line, 0.
    testing::internal::CaptureStdout();
    EXPECT_EQ(parseWarperText("#WARPER\n#NUM_WARPERS=5\n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "quillo - #NUM_WARPERS=5\n");
}

// A block line is read as its two numbers and "x": what follows them is
// passed over; a line without both numbers ends the reading.
TEST(WarperTable, BlockLinesReadAsTwoNumbers) {
    // The head is complete up to its single block, so the line appended from the table alone
    // decides the result.
    const std::string head = "#WARPER\n#NUM_WARPERS=1\n#WARPER_NAME=W\n#NUM_DIRECTIONS=1\nLD\n#NUM_CREELS=1\n"
                             "#CREEL_NAME=A\n#NUM_CREEL_BLOCKS=1\n";
    const struct {
        const char *line;
        int result, columns, rows;
    } table[] = {
        {"12x7", 1, 12, 7},     {"12x7 cones", 1, 12, 7}, {"12x7x", 1, 12, 7},
        {"12x", 0, 0, 0},       {"x7", 0, 0, 0},          {"12 7", 0, 0, 0},
    };
    for (const auto &row : table) {
        // The capture keeps the messages of the refused lines out of the test's output; their
        // wording is not checked here.
        testing::internal::CaptureStdout();
        const int r = parseWarperText(head + row.line + "\n");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, row.result) << row.line;
        // For a refused line the columns and rows in the table are mere fillers and are not
        // compared.
        if (row.result) {
            EXPECT_EQ(warperTable[0].creel[0].columns[0], row.columns) << row.line;
            EXPECT_EQ(warperTable[0].creel[0].rows[0], row.rows) << row.line;
        }
    }
}

TEST(ConeOrder, FirstRowOfAThreeByTwoGroupForEachCode) {
    // Each entry is the number, in thread order, of the cone in the top row at column j. Codes 0
    // to 3 number along the rows, so neighbours differ by 1; codes 4 to 7 number along the columns
    // of two, so neighbours differ by 2. Code 7 gives 0, 2, 4 on top, which leaves 1, 3 and 5 for
    // the row below.
    const int firstRow[8][3] = {{2, 1, 0}, {0, 1, 2}, {5, 4, 3}, {3, 4, 5}, {1, 3, 5}, {5, 3, 1}, {4, 2, 0}, {0, 2, 4}};
    for (int d = 0; d < 8; ++d) {
        std::vector<int> seen(6, 0);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(coneIndex(d, 3, 2, 0, j), firstRow[d][j]) << "code " << d;
        for (int r = 0; r < 2; ++r)
            for (int j = 0; j < 3; ++j) ++seen[size_t(coneIndex(d, 3, 2, r, j))];
        // Six cells must give six different numbers; a repeated number would put one thread on two
        // cones and leave another thread without any.
        EXPECT_EQ(seen, std::vector<int>(6, 1)) << "code " << d << " uses every cone once";
    }
    // 15 has the low bits 7, so this is code 7 at column 1 of the top row, which is 2 in the table
    // above.
    EXPECT_EQ(coneIndex(8 + 7, 3, 2, 0, 1), 2);  // the low three bits
    // Row 5 lies outside the two rows. Code 2 counts back from the last cone, (2 - 1 - 5) x 3 + (3
    // - 1 - 2) = -12, and the result is held at 0.
    EXPECT_EQ(coneIndex(2, 3, 2, 5, 2), 0);     // negative counts as 0
}

// --- analysis --------------------------------------------------------------

TEST(WarpSectionAnalysis, IdenticalReversedAndPartialReuse) {
    // One warp of two sections of three ends, the second reusing the first, with the analysis
    // expected for section 2. In coneUse, u is how many times a cone is wound and the second
    // number is how many cones are wound that often.
    struct Case {
        const char *pattern;
        bool identical, reversed;
        unsigned matched;
        std::vector<std::pair<int, int>> coneUse;  // (u, cones)
    } cases[] = {
        // Section 2 has section 1's colours: all its cones are wound twice.
        {"1A 1B 1C", true, false, 3, {{2, 3}}},
        // Section 2 is C B A: reversed, the same cones.
        {"1A 1B 1C 1C 1B 1A", false, true, 3, {{2, 3}}},
        // Section 2 is A A A: one A found in section 1, two new cones.
        {"1A 1B 1C 3A", false, false, 1, {{1, 4}, {2, 1}}},
    };
    for (const Case &c : cases) {
        // The pattern repeats over the six ends, so "1A 1B 1C" gives A B C in both sections. For A
        // B C A A A, one A cone is wound twice, while B, C and two further A cones are wound once:
        // 4 x 1 + 1 x 2 = 6 threads from 5 cones.
        warp(c.pattern, 6, {{3, 1, 0}, {3, 1, 1}});
        analyseWarpSections();
        const WarpSectionAnalysis &a = warpSectionAnalysis;
        EXPECT_EQ(a.identical[1], c.identical) << c.pattern;
        EXPECT_EQ(a.reversed[1], c.reversed) << c.pattern;
        EXPECT_EQ(a.matched[1], c.matched) << c.pattern;
        // coneUse is indexed by the number of windings, while coneUseEntries counts the different
        // numbers that occur. With all three cones wound twice there is one entry, at index 2.
        EXPECT_EQ(a.coneUseEntries, int(c.coneUse.size())) << c.pattern;
        for (const auto &[u, cones] : c.coneUse) EXPECT_EQ(a.coneUse[u].cones, cones) << c.pattern << " u " << u;
    }
    // The colour columns of the cone-use table: section 2 of A A A.
    EXPECT_EQ(warpSectionAnalysis.coneUse[1].perColour[0], 2);
    // The analysis is a global that still holds the last case, so these checks depend on A A A
    // staying last in the table. Colours are counted from 0 for A: two A cones and one B cone are
    // wound once.
    EXPECT_EQ(warpSectionAnalysis.coneUse[1].perColour[1], 1);
    EXPECT_EQ(warpSectionAnalysis.coneUse[2].perColour[0], 1);
}

TEST(WarpSectionAnalysis, CountsMultiplyAndSelvedgesJoinTheWarp) {
    // 2 selvedge threads each side: 2 + 8 + 2 = 12 threads in 3 sections of 4.
    warp("1A 1B", 8, {{4, 3, 0}}, "2C");
    // One colour index for each thread from edge to edge: C is 2 and A is 0. Threads 0 and 1 are
    // the left selvedge, so the warp's own first thread is at index 2.
    const std::vector<uint8_t> c = sectionedWarpColours();
    ASSERT_EQ(c.size(), 12u);
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(c[11], 2);
    analyseWarpSections();
    EXPECT_EQ(warpSectionAnalysis.coneUse[3].cones, 4);  // one creel of 4 cones wound 3 times
    fabricProperties.warpIncludeSelvedges = 0;
    EXPECT_EQ(sectionedWarpColours().size(), 8u);
    // With no sections the analysis must come out empty and not keep the entry of the run before.
    fabricProperties.numberOfWarpSections = 0;
    analyseWarpSections();
    EXPECT_EQ(warpSectionAnalysis.coneUseEntries, 0);
}

// --- the page --------------------------------------------------------------

TEST(WarpSectionsPage, SectionLinesAndTotals) {
    // Four sections of 300 end at thread 1200 and three more at 2100, which is exactly the warp,
    // so no row is cut.
    warp("1A", 2100, {{300, 4, 0}, {300, 3, 0}});
    std::string page = buildWarpSectionsHtml(1, 0, 0, 1);
    EXPECT_TRUE(containsWarpSections(page, "<br>1-4: 300 x 4 (1 - 1200)\n")) << page.substr(0, 600);
    EXPECT_TRUE(containsWarpSections(page, "<br>5-7: 300 x 3 (1201 - 2100)\n"));
    EXPECT_TRUE(containsWarpSections(page, std::string(message(78)) + ": 2100<br>") || containsWarpSections(page, ": 2100"));
    EXPECT_FALSE(containsWarpSections(page, " + 2x"));
    // A single section has no range; the last row is cut to the warp's end.
    warp("1A", 350, {{300, 1, 0}, {300, 1, 0}});
    page = buildWarpSectionsHtml(1, 0, 0, 1);
    EXPECT_TRUE(containsWarpSections(page, "<br>1: 300 x 1 (1 - 300)\n"));
    EXPECT_TRUE(containsWarpSections(page, "<br>2: 50 x 1 (301 - 350)\n"));

    warp("1A", 1000, {{500, 2, 0}}, "2A 2B");
    page = buildWarpSectionsHtml(1, 0, 0, 1);
    // The selvedge "2A 2B" has four threads and stands on both sides, hence 2x4.
    EXPECT_TRUE(containsWarpSections(page, std::string(message(78)) + ": 1000 + 2x4 = 1008"));
}

// Rows the fabric never set count as the window shows them: 300 ends, one
// section, no reuse; the fabric's rows stay unset.
TEST(WarpSectionsPage, UnsetRowsStandForTheStartValues) {
    warp("1A", 650, {});
    for (WarpSection &s : fabricProperties.warpSections) s = WarpSection{};
    // q is set on one row while its ends, count and reuse stay 0: the row must still count as
    // unset, and its q must survive.
    fabricProperties.warpSections[2].q = 1;
    fabricProperties.numberOfWarpSections = 3;
    const std::string page = buildWarpSectionsHtml(1, 0, 0, 1);
    EXPECT_TRUE(containsWarpSections(page, "<br>1: 300 x 1 (1 - 300)\n")) << page.substr(0, 600);
    EXPECT_TRUE(containsWarpSections(page, "<br>2: 300 x 1 (301 - 600)\n"));
    EXPECT_TRUE(containsWarpSections(page, "<br>3: 50 x 1 (601 - 650)\n"));
    // firstThread counts from 0, while the page's ranges count from 1: 600 here is the 601 printed
    // above.
    EXPECT_EQ(warpSectionAnalysis.firstThread[2], 600);
    const WarpSection third = warpSectionRow(2);
    // The start values fill p, r and s; q keeps the 1 set above.
    EXPECT_EQ(std::vector<int>({third.p, third.q, third.r, third.s}), std::vector<int>({300, 1, 1, 0}));
    // Building the page must not write the start values back into the fabric. q is left out of the
    // sum because the third row has it set.
    for (const WarpSection &s : fabricProperties.warpSections) EXPECT_EQ(s.p + s.r + s.s, 0);
}

TEST(WarpSectionsPage, ReuseTextsAndConeLayout) {
    warp("1A 1B 1C 1C 1B 1A", 6, {{3, 1, 0}, {3, 1, 1}});
    std::string page = buildWarpSectionsHtml(1, 0, 0, 1);
    // Section 2 is C B A, so the line names section 1 as the source and adds the text for a
    // reversed section.
    EXPECT_TRUE(containsWarpSections(page, std::string(" ") + message(885) + " 1 - " + message(897) + "\n"));
    // Only the first row gets a layout: one creel (the 3 threads fit in creel A).
    EXPECT_EQ(occurrences(page, "<TABLE border=0 cellspacing=1>"), 1u);
    // Partial reuse gives the matched count.
    warp("1A 1B 1C 3A", 6, {{3, 1, 0}, {3, 1, 1}});
    page = buildWarpSectionsHtml(1, 0, 0, 1);
    EXPECT_TRUE(containsWarpSections(page, std::string(" ") + message(885) + " 1 - 1 " + message(876) + "\n"));
    // Section 2 now needs two A cones that section 1 does not supply, so it gets a layout of its
    // own as well.
    EXPECT_EQ(occurrences(page, "<TABLE border=0 cellspacing=1>"), 2u);
    // The cone-use table: 1 and 2 uses, lengths in m.
    EXPECT_TRUE(containsWarpSections(page, "<tr><td valign=center rowspan=2>" + std::string(message(883)) + "</td><td>" +
                                   message(876) + "</td><td>1</td><td>2</td>"));
}

TEST(WarpSectionsPage, DirectionCodeSevenFillsColumnByColumn) {
    warp("1A 1B 1C 1D 1E 1F", 6, {{6, 1, 0}});
    // The warper is cut down to one creel of a single 3x2 group, just enough for the six threads,
    // so that the cell order can be read straight from the table.
    WarperRecord &w = warperTable[0];
    w.directionCount = 1;
    w.directions[0] = 7;
    w.creels = 1;
    w.creel[0].groups = 1;
    w.creel[0].columns[0] = 3;
    w.creel[0].rows[0] = 2;
    // The cone counts and the width still describe the built-in creels until they are computed
    // again, so this must follow the edits and precede the page.
    computeCreelSums();
    coneNumbersShown = true;
    const std::string page = buildWarpSectionsHtml(1, 0, 0, 1);
    // Cones 0, 2, 4 in the first table row: threads A, C, E (numbers 1, 3, 5).
    const size_t row = page.find("<TABLE border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr>");
    // This has to stop the test: substr with npos as its start would throw.
    ASSERT_NE(row, std::string::npos);
    // Only the text up to the first row's end is searched, so a thread placed in the second row
    // cannot satisfy the checks.
    const std::string first = page.substr(row, page.find("</tr>", row) - row);
    const size_t a = first.find(">A<br>1<"), c = first.find(">C<br>3<"), e = first.find(">E<br>5<");
    EXPECT_TRUE(a != std::string::npos && c != std::string::npos && e != std::string::npos) << first;
    EXPECT_TRUE(a < c && c < e);
}

TEST(WarpSectionsPage, CellsBeyondTheSectionAndLightColours) {
    warp("1A", 2, {{2, 1, 0}});
    // One creel of three cones for a section of two threads: the third cell has no thread.
    // Direction 1 numbers from left to right, so that cell is the last one.
    WarperRecord &w = warperTable[0];
    w.creels = 1;
    w.creel[0].groups = 1;
    w.creel[0].columns[0] = 3;
    w.creel[0].rows[0] = 1;
    w.directions[0] = w.directions[1] = 1;
    computeCreelSums();
    // 250 is hex fa, hence #fafafa in the page. On so light a colour the letter has to be black.
    ThreadColorTable[0].screenR = ThreadColorTable[0].screenG = ThreadColorTable[0].screenB = 250;
    std::string window = buildWarpSectionsHtml(1, 0, 0, 1);
    EXPECT_TRUE(containsWarpSections(window, "<td bgcolor=\"#fafafa\"><font color=\"black\">A</font></td>"));
    // A cell without a thread holds a white X on white, so it is filled but looks blank.
    EXPECT_TRUE(containsWarpSections(window, "<td bgcolor=\"white\"><font color=\"white\">X</font></td>"));
    // The page built with 0 as its first argument takes its parts from the settings: the cone
    // layout is on, and the images are off so that no picture is drawn for this check.
    setupValues[SK_CONE_LAYOUT_HTML].i[0] = 1;
    setupValues[SK_WARP_SECTION_IMAGE_HTML].i[0] = 0;
    setupValues[SK_WARP_SIM_HTML].i[0] = 0;
    std::string report = buildWarpSectionsHtml(0, 1, 1, 0);
    EXPECT_TRUE(containsWarpSections(report, "<td bgcolor=\"#fafafa\">A</td>"));
    EXPECT_TRUE(containsWarpSections(report, "<td><font color=\"white\">X</font></td>"));
    coneNumbersShown = true;
    report = buildWarpSectionsHtml(0, 1, 1, 0);
    // With cone numbers shown, the cell without a thread carries a visible dash in place of the
    // hidden X.
    EXPECT_TRUE(containsWarpSections(report, "<td><font color=\"black\">-</font></td>"));
    setupValues[SK_CONE_LAYOUT_HTML].i[0] = 0;
    EXPECT_FALSE(containsWarpSections(buildWarpSectionsHtml(0, 1, 1, 0), "cellspacing=1"));
}

TEST(WarpSectionsPage, HeadAndDetailsEscaped) {
    warp("1A", 100, {{100, 1, 0}});
    fabricProperties.warpCode = "W<1>";
    fabricProperties.warpNotes = "notes & more";
    // The flag is 0 for a single beam, and the page prints the number of beams, 1.
    fabricProperties.twoWarpBeams = 0;
    const std::string page = buildWarpSectionsHtml(0, 1, 1, 1);
    EXPECT_TRUE(containsWarpSections(page, "<H1>W&lt;1&gt;</H1>\n"));
    EXPECT_TRUE(containsWarpSections(page, "\n<br>notes &amp; more"));
    EXPECT_TRUE(containsWarpSections(page, "\n<br>" + std::string(message(871)) + ": 1"));
    // The reed number and beam width in the unit their labels name: 10 dents
    // per cm and 127 cm in metric, 25.4 dents per inch and 50 in imperial.
    fabricProperties.warpReedNumber = 10;
    fabricProperties.warpBeamWidth = 127;
    setupValues[SK_REED_UNIT].r[0] = 1;
    for (int metric : {1, 0}) {
        // The labels and the converted values both follow the unit, so the flags are computed
        // again before each page. 127 / 2.54 gives 50 and 10 x 2.54 gives 25.4.
        setupValues[SK_METRIC_SYSTEM].i[0] = metric;
        computeFieldUnitFlags();
        const std::string details = buildWarpSectionsHtml(0, 1, 1, 1);
        const char *reed = metric ? "/1.00 cm): 10.0" : "/1.00 in): 25.4";
        const char *beam = metric ? " (cm): 127.0" : " (in): 50.0";
        EXPECT_TRUE(containsWarpSections(details, reed)) << details;
        EXPECT_TRUE(containsWarpSections(details, std::string(message(1016)) + beam)) << details;
    }
    // The fabric's properties are global; the texts are emptied so that they do not turn up in a
    // later test's page.
    fabricProperties.warpCode.clear();
    fabricProperties.warpNotes.clear();
}

// Decoded pixels of a PNG (through netpbm), RGB.
std::vector<uint8_t> decodePng(const std::string &path, int *w, int *h) {
    const std::string cmd = "pngtopnm '" + path + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    std::vector<uint8_t> px;
    int maxval = 0;
    // P6 is the raw RGB form; anything else leaves the result empty. The fgetc takes the one white
    // space character after the maximum value, and without it each byte would be shifted by one.
    if (p && fscanf(p, "P6 %d %d %d", w, h, &maxval) == 3 && fgetc(p) != EOF) {
        px.resize(size_t(*w) * size_t(*h) * 3);
        // A short read gives an empty result instead of a partly filled picture, so the comparison
        // with the drawn row fails.
        if (fread(px.data(), 1, px.size(), p) != px.size()) px.clear();
    }
    if (p) pclose(p);
    return px;
}

TEST(WarpSectionImages, ValidPngsEqualToTheDrawnRow) {
    // Only the command after the semicolon decides the status, so this asks whether pngcheck can
    // be found, whatever its help call returns.
    if (system("pngcheck -h >/dev/null 2>&1; command -v pngcheck >/dev/null") != 0)
        FAIL() << "pngcheck is missing: install the Debian package pngcheck";
    if (system("command -v pngtopnm >/dev/null") != 0) FAIL() << "pngtopnm is missing: install the Debian package netpbm";
    qtest::TempDir dir;
    // Two sections; the second is shorter than its row's ends (checker beyond it).
    warp("2A 1B", 500, {{300, 2, 0}});
    // The picture names come from the fabric's path: fab.png for the whole warp and fab-01.png for
    // the first row of sections, both in the temporary folder.
    windowTitleState.fabricPath = dir.file("fab.qf");
    setupValues[SK_WARP_SECTION_IMAGE_HTML].i[0] = 1;
    setupValues[SK_CONE_LAYOUT_HTML].i[0] = 0;
    setupValues[SK_WARP_SIM_HTML].i[0] = 1;
    // Building the page also writes the pictures, so it must come before pngcheck and the
    // decoding.
    const std::string page = buildWarpSectionsHtml(0, 1, 1, 0);
    EXPECT_TRUE(containsWarpSections(page, "<IMG SRC=\"fab.png\" ALT=\"warp simulation\"><br>\n"));
    EXPECT_TRUE(containsWarpSections(page, "ALT=\"warp section 1\">\n"));
    const std::string png = dir.file("fab-01.png");
    EXPECT_EQ(system(("pngcheck -q '" + png + "' >/dev/null").c_str()), 0);
    int w = 0, h = 0;
    const std::vector<uint8_t> decoded = decodePng(png, &w, &h);
    // The row is one pixel wide per cone of the warper, 336 for the built-in one.
    EXPECT_EQ(w, currentWarper().width);
    EXPECT_EQ(h, 20);
    bool uniform = true;
    const std::vector<uint8_t> drawn = drawWarpSectionRow(0, w, 20, &uniform);
    EXPECT_FALSE(uniform);  // the second section has 200 of 300 threads
    EXPECT_TRUE(decoded == drawn);
    // Beyond the second section's 200 threads: white and red checker, black past the ends.
    const uint8_t *lastRow = drawn.data() + size_t(19) * size_t(w) * 3;
    // Pixels 250 and 251 lie between the 200 threads and the row's 300 ends. White and red both
    // have full red, so the sum is 510 whichever comes first.
    EXPECT_EQ(lastRow[250 * 3 + 0] + lastRow[251 * 3 + 0], 255 + 255);
    // In green, white has 255 and red 0, so a sum of 255 shows that the two neighbours differ,
    // without fixing which is which.
    EXPECT_EQ(lastRow[251 * 3 + 1] + lastRow[250 * 3 + 1], 255);
    EXPECT_EQ(lastRow[(301 + (19 % 2 ? 1 : 0)) * 3 + 0], 0);

    // A folder that cannot be written: message 41 and the page ends there.
    warpSectionsErrorHook = [](const char *t) { setenv("Q_WARP_ERROR", t, 1); };
    // The hook's lambda captures nothing, so it hands the message out through the environment. The
    // variable is cleared first, so that a value left from before cannot pass for a call.
    unsetenv("Q_WARP_ERROR");
    windowTitleState.fabricPath = "/nonexistent-folder/fab.qf";
    const std::string cut = buildWarpSectionsHtml(0, 1, 1, 0);
    ASSERT_NE(getenv("Q_WARP_ERROR"), nullptr);
    EXPECT_STREQ(getenv("Q_WARP_ERROR"), message(41));
    EXPECT_FALSE(containsWarpSections(cut, "ALT=\"warp section 1\""));
    // The hook is global and would otherwise stay in place for the tests that follow.
    warpSectionsErrorHook = nullptr;
}

// Writes the page to a temporary file, runs tidy on it and returns the lines that report errors;
// warnings are dropped. Trouble with the file itself returns a text too, so a comparison with ""
// fails then as well.
std::string tidyErrorsWarpSections(const std::string &html) {
    // mkstemp writes the final name over the six X characters, so this must be a writable array.
    char path[] = "/tmp/qwarpXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "no temporary file";
    if (write(fd, html.data(), html.size()) != ssize_t(html.size())) return "write failed";
    close(fd);
    FILE *p = popen((std::string("tidy -q -e ") + path + " 2>&1").c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        if (strstr(buf, "Error:")) out += buf;
    if (p) pclose(p);
    unlink(path);
    return out;
}

TEST(WarpSectionsPage, PagesPassTidy) {
    if (system("tidy -v >/dev/null 2>&1") != 0) FAIL() << "tidy is missing: install the Debian package tidy";
    qtest::TempDir dir;
    // The three bits of variant switch stacked tables, cone numbers and bold text, so the eight
    // runs cover each combination: 5 is stacked and bold without numbers.
    for (int variant = 0; variant < 8; ++variant) {
        warp("4A 2B 1C", 700, {{300, 1, 0}, {300, 1, 1}, {100, 1, 0}}, "2D");
        windowTitleState.fabricPath = dir.file("fab.qf");
        // Set after warp(), which turns both flags and the bold setting off on every round.
        coneTablesStacked = variant & 1;
        coneNumbersShown = variant & 2;
        setupValues[SK_BOLD_HTML].i[0] = (variant & 4) ? 1 : 0;
        setupValues[SK_CONE_LAYOUT_HTML].i[0] = 1;
        setupValues[SK_WARP_SECTION_IMAGE_HTML].i[0] = 1;
        fabricProperties.warpCode = "W1";
        EXPECT_EQ(tidyErrorsWarpSections(buildWarpSectionsHtml(1, 1, 1, 1)), "") << variant;
        EXPECT_EQ(tidyErrorsWarpSections(buildWarpSectionsHtml(1, 1, 1, 0)), "") << variant;
        // In the report's file variant.
        setupValues[SK_SAVE_HTML_WARPING].i[0] = 1;
        setupValues[SK_NEW_PAGE_HTML_WARPING].i[0] = 1;
        const std::string report = buildFabricReportHtml(0, 0);
        // The heading shows that the warping page really is inside the fabric report, so that tidy
        // checks it there too.
        EXPECT_TRUE(containsWarpSections(report, "<H1>W1</H1>"));
        EXPECT_EQ(tidyErrorsWarpSections(report), "") << variant;
        // Switched off again, so that the warping page does not enter reports built by later
        // tests.
        setupValues[SK_SAVE_HTML_WARPING].i[0] = 0;
        setupValues[SK_NEW_PAGE_HTML_WARPING].i[0] = 0;
        fabricProperties.warpCode.clear();
    }
}

}  // namespace
