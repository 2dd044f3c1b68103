// The palette list actions on the program's palette: the RGB cube, insert,
// delete and resize, the shift, the duplicate report, the nearest neighbour
// and the L*a*b* estimate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/palette_edit.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "qbase/random.h"
#include "weave_editor/weave_state.h"

namespace {

// A palette of `count` entries tagged by their screen red byte, palette
// colour `current` current, 10 columns and 5 rows.
struct PaletteFixture : ::testing::Test {
    // Sets the state that the palette actions read besides the entries themselves. A test may call
    // it again with another count, as the table tests do, because the earlier palette is released
    // first.
    void make(int count, int current) {
        // This must come before the count changes, since the old array has to be freed with the
        // count it was made with.
        freeColorEntries(PaletteWindowColors, paletteColorCount);
        PaletteWindowColors = newColorEntries(count);
        paletteColorCount = rememberedPaletteCount = count;
        // The tag is a byte, so entries stay distinguishable up to 256; the largest palette here
        // has 95.
        for (int i = 0; i < count; ++i) PaletteWindowColors[i].screenR = uint8_t(i);
        paletteColumns = 10, paletteRows = 5, paletteScrollRow = 0;
        currentColorKind = kPaletteColor, currentColorIndex = current;
        newPaletteMode = 0;
    }
    std::vector<int> tags() const {
        std::vector<int> t;
        for (int i = 0; i < paletteColorCount; ++i) t.push_back(PaletteWindowColors[i].screenR);
        return t;
    }
    // Clears pointer and count together, so that the make() of the next test does not hand the
    // freed array to freeColorEntries again.
    void TearDown() override {
        freeColorEntries(PaletteWindowColors, paletteColorCount);
        PaletteWindowColors = nullptr;
        paletteColorCount = 0;
        newPaletteMode = 0;
    }
};

// L, a and b are in hundredths of a unit, so 5000 stands for 50.00, and an L of 0 makes the entry
// unmeasured. The strings are strdup copies that the caller has to free.
ColorEntry labEntry(const char *name, const char *code, int L, int a, int b, int r = 0, int g = 0, int bl = 0) {
    ColorEntry e{};
    e.name = name ? strdup(name) : nullptr;
    e.code = code ? strdup(code) : nullptr;
    e.L = int16_t(L), e.a = int16_t(a), e.b = int16_t(b);
    e.screenR = uint8_t(r), e.screenG = uint8_t(g), e.screenB = uint8_t(bl);
    return e;
}

}  // namespace

TEST_F(PaletteFixture, RgbCubeOfFiveColumns) {
    make(3, 2);
    paletteColumns = 5;
    // The argument is the number of steps per channel: 5 steps give 5 * 5 * 5 = 125 entries,
    // replacing the 3 made above.
    ASSERT_TRUE(makeRgbCubePalette(5));
    ASSERT_EQ(paletteColorCount, 125);
    EXPECT_EQ(rememberedPaletteCount, 125);
    EXPECT_EQ(currentColorIndex, 0);
    // Even divisions of 255 by 4, rounded: 63.75 becomes 64, 127.5 becomes 128 and 191.25 becomes
    // 191.
    const int steps[5] = {0, 64, 128, 191, 255};
    for (int r = 0; r < 5; ++r)
        for (int g = 0; g < 5; ++g)
            for (int b = 0; b < 5; ++b) {
                // Red changes slowest and blue fastest. For r = 1, g = 2, b = 3 the index is (5 +
                // 2) * 5 + 3 = 38.
                const ColorEntry &e = PaletteWindowColors[(r * 5 + g) * 5 + b];
                EXPECT_EQ(e.screenR, steps[r]);
                EXPECT_EQ(e.screenG, steps[g]);
                // Blue is read from the print colour, so the loop also shows that the cube fills
                // more than the screen values.
                EXPECT_EQ(e.printB, steps[b]);
            }
    EXPECT_EQ(rgbCubeStep(0, 1), 0);  // one step: divisor 1
}

TEST_F(PaletteFixture, InsertDeleteAndResize) {
    struct Case {
        const char *what;
        int count, current;
        int action;  // 0 insert, 1 delete, 2 resize to `size`
        int size;
        bool changed;
        std::vector<int> tags;  // -1: a new (random) entry
        int currentAfter;
    } cases[] = {
        {"delete the only colour", 1, 0, 1, 0, false, {0}, 0},
        {"delete the last entry", 4, 3, 1, 0, true, {0, 1, 2}, 2},
        {"delete in the middle", 4, 1, 1, 0, true, {0, 2, 3}, 1},
        {"insert at the current index", 3, 1, 0, 0, true, {0, -1, 1, 2}, 1},
        {"resize larger keeps the entries", 3, 2, 2, 5, true, {0, 1, 2, -1, -1}, 2},
        {"resize smaller lowers the current index", 5, 4, 2, 2, true, {0, 1}, 1},
        {"resize to the same count", 3, 0, 2, 3, false, {0, 1, 2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make(c.count, c.current);
        const bool changed = c.action == 0 ? insertPaletteColor() : c.action == 1 ? deletePaletteColor() : resizePalette(c.size);
        EXPECT_EQ(changed, c.changed);
        // Fatal on a mismatch, because the loop below indexes the expected tags by the size of the
        // actual palette.
        ASSERT_EQ(paletteColorCount, int(c.tags.size()));
        const std::vector<int> t = tags();
        for (size_t i = 0; i < t.size(); ++i) {
            // A new entry has a random colour, so its red byte cannot be predicted; only entries
            // that were kept are compared.
            if (c.tags[i] >= 0) {
                EXPECT_EQ(t[i], c.tags[i]) << i;
            }
        }
        EXPECT_EQ(currentColorIndex, c.currentAfter);
    }
    // Only while a palette colour is current.
    make(3, 1);
    // The index 1 would still fit the palette, so the two refusals come from the kind alone.
    currentColorKind = kThreadColor;
    EXPECT_FALSE(insertPaletteColor());
    EXPECT_FALSE(deletePaletteColor());
    EXPECT_EQ(paletteColorCount, 3);
}

TEST_F(PaletteFixture, NewPaletteModeFillsWithTheBackground) {
    // The fixture does not manage the thread colour table, so this test makes it and frees it at
    // its end.
    ThreadColorTable = newColorEntries(kThreadColorSlots);
    ThreadColorTable[kBackgroundSlot].screenR = 7, ThreadColorTable[kBackgroundSlot].screenG = 8;
    make(3, 0);
    newPaletteMode = 1;
    // Also when the count stays, every entry becomes the background colour.
    for (int size : {3, 6}) {
        // The first round asks for the count the palette already has. Without the mode that
        // returns false, as the resize table above shows; here it must return true, since the
        // entries are repainted.
        EXPECT_TRUE(resizePalette(size));
        ASSERT_EQ(paletteColorCount, size);
        for (int i = 0; i < size; ++i) EXPECT_EQ(PaletteWindowColors[i].screenG, 8);
    }
    freeColorEntries(ThreadColorTable, kThreadColorSlots);
    ThreadColorTable = nullptr;
}

TEST_F(PaletteFixture, ScrollRowStaysOnThePalette) {
    // 95 entries need ten rows, the last one holding five. Entry 94 is in row 9, and the highest
    // scroll row that still fills the view is 10 - 5 = 5.
    make(95, 94);  // 10 rows of 10, 5 visible
    scrollPaletteToCurrent(false);
    EXPECT_EQ(paletteScrollRow, 5);  // row 9 clamped to rows - 5
    currentColorIndex = 42;          // row 4: at most one page above
    scrollPaletteToCurrent(true);
    EXPECT_EQ(paletteScrollRow, 0);
    // Entry 31 is in row 3, and scroll row 2 shows rows 2 to 6.
    currentColorIndex = 31;  // on the page: no move
    paletteScrollRow = 2;
    scrollPaletteToCurrent(true);
    EXPECT_EQ(paletteScrollRow, 2);
    // Leaves 94 entries, which still take ten rows because a partly filled row counts.
    EXPECT_TRUE(deletePaletteColor());
    EXPECT_EQ(paletteRowCount(), 10);
}

TEST_F(PaletteFixture, ShiftClampsAndLeavesUnmeasuredEntries) {
    make(2, 0);
    PaletteWindowColors[0].L = 5000, PaletteWindowColors[0].a = 100;
    PaletteWindowColors[0].screenError = 3;
    // The shifts are in whole units and the fields in hundredths: -0.5 takes a from 100 to 50, and
    // 1.239 adds 123, dropping the rest. The 25.0 is limited to 10, so L goes from 5000 to 6000.
    shiftPaletteColors(25.0, -0.5, 1.239);
    EXPECT_EQ(PaletteWindowColors[0].L, 6000);  // +10 units at most
    EXPECT_EQ(PaletteWindowColors[0].a, 50);
    EXPECT_EQ(PaletteWindowColors[0].b, 123);
    EXPECT_EQ(PaletteWindowColors[1].L, 0);
}

TEST(PaletteDuplicates, ReportLines) {
    struct Case {
        const char *what;
        std::vector<ColorEntry> entries;
        std::string report;  // empty: the bell
    };
    std::vector<Case> cases;
    // L and b differ by 5 hundredths each: the root of 25 + 25 is about 7.07 hundredths, printed
    // as 0.07.
    cases.push_back({"dE 0.07", {labEntry("a", "1", 5000, 1000, 1000), labEntry("b", "2", 5005, 1000, 1005)},
                     "same:\na 1 = b 2  CIE dE 0.07\n"});
    // 10 hundredths in L alone is exactly 0.10, and the limit itself no longer counts as the same
    // colour.
    cases.push_back({"a distance of exactly 0.10", {labEntry("a", "1", 5000, 1000, 1000), labEntry("b", "2", 5010, 1000, 1000)}, ""});
    // A missing name or code prints as an empty text with its separating blank kept, hence the
    // double blanks in the expected line.
    cases.push_back({"one L of 0 compares by RGB",
                     {labEntry("a", nullptr, 0, 0, 0, 10, 20, 30), labEntry(nullptr, "c", 5000, 0, 0, 11, 21, 30)},
                     "same:\na  (10,20,30) =  c (11,21,30)\n"});
    // Positions in the report count from 1. The reds are 200 apart, so the equal names give a name
    // line but no colour line.
    cases.push_back({"equal names, then equal codes",
                     {labEntry("red", "R1", 0, 0, 0, 0, 0, 0), labEntry("red", "R2", 0, 0, 0, 200, 0, 0),
                      labEntry("x", "R2", 0, 0, 0, 90, 90, 90)},
                     "same:\nred: R1 1 - R2 2\nR2: red 2 - x 3\n"});
    // One pair may be reported three times, and the order is fixed: names, then codes, then
    // colours.
    cases.push_back({"one pair by name, code and colour",
                     {labEntry("red", "R1", 5000, 1000, 1000), labEntry("red", "R1", 5005, 1000, 1005)},
                     "same:\nred: R1 1 - R1 2\nR1: red 1 - red 2\nred R1 = red R1  CIE dE 0.07\n"});
    cases.push_back({"same name, near colours by RGB",
                     {labEntry("red", "R1", 0, 0, 0, 10, 20, 30), labEntry("red", "R2", 0, 0, 0, 10, 20, 31)},
                     "same:\nred: R1 1 - R2 2\nred R1 (10,20,30) = red R2 (10,20,31)\n"});
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(paletteDuplicateReport(c.entries.data(), int(c.entries.size()), "same"), c.report);
        for (ColorEntry &e : c.entries) free(e.name), free(e.code);
    }
}

TEST(PaletteDuplicates, LongNamesAndTheFiftyLineLimit) {
    // 60 entries of one 2000-character name: 50 lines, far beyond 25 000 bytes.
    const std::string name(2000, 'n');
    std::vector<ColorEntry> entries;
    // Reds run from 0 to 236 in steps of 4, so they all differ and none overflows the byte.
    for (int i = 0; i < 60; ++i) entries.push_back(labEntry(name.c_str(), "", 0, 0, 0, i * 4, 0, 0));
    const std::string report = paletteDuplicateReport(entries.data(), 60, "same");
    int lines = 0;
    for (char c : report) lines += c == '\n';
    // The heading plus 50 pairs. Entry 1 is paired with entries 2 to 51 before the limit stops the
    // report, which is why the text ends with 51.
    EXPECT_EQ(lines, 51);
    EXPECT_GT(report.size(), 100000u);
    EXPECT_EQ(report.substr(report.size() - 10), "  1 -  51\n");
    for (ColorEntry &e : entries) free(e.name), free(e.code);
}

TEST_F(PaletteFixture, NearestNeighbour) {
    ThreadColorTable = newColorEntries(kThreadColorSlots);
    make(3, 0);
    // All thread colours start far away at 200, so that slot 7, changed next, is the clear winner.
    for (int i = 0; i < kThreadColors; ++i)
        ThreadColorTable[i].screenR = ThreadColorTable[i].screenG = ThreadColorTable[i].screenB = 200;
    ThreadColorTable[7].screenR = 12, ThreadColorTable[7].screenG = 5, ThreadColorTable[7].screenB = 9;
    PaletteWindowColors[0].screenR = 10, PaletteWindowColors[0].screenG = 5, PaletteWindowColors[0].screenB = 10;
    std::string text;
    EXPECT_EQ(nearestNeighbourOfCurrent(&text), 7);
    // Differences are the current colour minus the neighbour: 10 - 12, 5 - 5 and 10 - 9.
    EXPECT_EQ(text, "dR*=-2\ndG*=0\ndB*=1");
    // A measured thread colour against the palette, by L*a*b*.
    currentColorKind = kThreadColor, currentColorIndex = 7;
    ThreadColorTable[7].L = 5000;
    PaletteWindowColors[2].L = 5300, PaletteWindowColors[2].a = 400;
    PaletteWindowColors[1].L = 9000;
    // By RGB, entry 0 would be nearer to thread colour 7, but it is unmeasured. Entry 2 differs by
    // -3.00 in L and -4.00 in a, and the root of 9 + 16 gives the dE of 5.00.
    EXPECT_EQ(nearestNeighbourOfCurrent(&text), 2);
    EXPECT_EQ(text, "dE= 5.00\ndL*=-3.00\nda*=-4.00\ndb*= 0.00");
    // An empty palette: nothing to compare with.
    freeColorEntries(PaletteWindowColors, paletteColorCount);
    PaletteWindowColors = newColorEntries(0);
    paletteColorCount = 0;
    EXPECT_EQ(nearestNeighbourOfCurrent(&text), -1);
    freeColorEntries(ThreadColorTable, kThreadColorSlots);
    ThreadColorTable = nullptr;
}

TEST(LabEstimate, LastCandidateWinsAmongEqualsAndNeedsAPrintProfile) {
    // A hand cube whose every point has the same L*a*b*: every candidate
    // matches the same screen triple, so the last one (+15, +15, +15) wins.
    const int n = 3;
    std::vector<short> cube(size_t(3 * n * n * n));
    for (size_t i = 0; i < cube.size(); i += 3) cube[i] = 5000, cube[i + 1] = 0, cube[i + 2] = 0;
    // The profile globals borrow this local vector's memory, so they must be cleared before the
    // test returns.
    screenProfileCube = printProfileCube = cube.data();
    screenProfileSize = printProfileSize = n;
    ColorEntry e{};
    e.screenR = 120, e.screenG = 60, e.screenB = 30;
    int L, a, b;
    rgbToLabValues(120, 60, 30, &L, &a, &b);
    ASSERT_TRUE(estimateLabFromScreen(&e));
    // The winning offset of +15 units is 1500 in the stored hundredths, added to the starting
    // values from rgbToLabValues.
    EXPECT_EQ(e.L, L + 1500);
    EXPECT_EQ(e.a, a + 1500);
    EXPECT_EQ(e.b, b + 1500);
    EXPECT_EQ(e.screenError, kNotMatched);
    // Measured now: refused. Without a print profile nothing is matched: refused.
    EXPECT_FALSE(estimateLabFromScreen(&e));
    ColorEntry f{};
    // Only the print cube is taken away; the screen cube stays set, so the refusal is due to the
    // print profile.
    printProfileCube = nullptr;
    EXPECT_FALSE(estimateLabFromScreen(&f));
    EXPECT_FALSE(isMeasured(f));
    screenProfileCube = nullptr;
    screenProfileSize = printProfileSize = 0;
}

TEST_F(PaletteFixture, HitTestsAndTheDrag) {
    make(23, 0);  // 10 columns: rows 0..2, the last row holds 3 entries
    struct Case {
        int x, y, entry;
    } cells[] = {
        {0, 0, 0}, {149, 0, 2}, {499, 99, 19}, {10, 100, 20}, {420, 120, 22},  // below the last: the last
        {30, 240, 22}, {-5, 10, 0},
    };
    // With cells of 50 x 50, point (499, 99) is column 9, row 1, entry 19. Point (420, 120) would
    // be entry 28 and is held at the last one, 22; a negative x is held at column 0.
    for (const Case &c : cells) EXPECT_EQ(paletteEntryAt(c.x, c.y, 50, 50), c.entry) << c.x << "," << c.y;
    paletteScrollRow = 1;
    // The scroll row adds whole rows: one row of 10 columns makes the top left cell entry 10.
    EXPECT_EQ(paletteEntryAt(0, 0, 50, 50), 10);
    // The strip: 26 columns of 24 x 28.
    struct Strip {
        int x, y, colour;
    } strip[] = {{0, 0, 0}, {24 * 2 + 5, 3, 2}, {24 * 24 + 1, 27, 24}, {24 * 3, 28, 28},
                 {24 * 25 + 3, 40, 50}, {623, 55, 50}, {624, 0, -1}, {3, 56, -1}};
    // A row advances the colour by 25 although the strip has 26 columns: column 3 of row 1 is 25 +
    // 3 = 28, and its column 25 is 50. Points past the right or bottom edge give -1 instead of the
    // nearest colour.
    for (const Strip &s : strip) EXPECT_EQ(stripColourAt(s.x, s.y, 624, 56), s.colour) << s.x << "," << s.y;
    // A double click: the same colour within 2 seconds.
    EXPECT_TRUE(isDoubleClick(4, 11999, 4, 10000));
    EXPECT_FALSE(isDoubleClick(4, 12000, 4, 10000));
    EXPECT_FALSE(isDoubleClick(5, 10100, 4, 10000));
    // Dragging entry 2 across three cells: it lands on 5, the passed ones
    // move back one place.
    auto firstSeven = [&] {
        const std::vector<int> t = tags();
        return std::vector<int>(t.begin(), t.begin() + 7);
    };
    carryPaletteColor(2, 5);
    EXPECT_EQ(firstSeven(), (std::vector<int>{0, 1, 3, 4, 5, 2, 6}));
    // Carrying the entry back restores the order, which holds because the entries between are
    // shifted and not swapped.
    carryPaletteColor(5, 2);
    EXPECT_EQ(firstSeven(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

namespace {
int sequenceNext = 0;
// Stands in for the random source with known values, repeating after six. The position is kept in
// sequenceNext, so a test must reset it before installing the function.
long fixedSequence() {
    static const long values[] = {5, 2, 7, 9, 11, 13};
    return values[sequenceNext++ % 6];
}
}  // namespace

TEST_F(PaletteFixture, RandomColoursForTheUsedThreadColoursFromTheRandomSource) {
    make(4, 0);
    ThreadColorTable = newColorEntries(kThreadColorSlots);
    auto tag = [](int colour, int step) { return int(ThreadColorTable[threadColorSlot(0, step, 0, colour)].screenR); };
    // 200 marks an untouched slot: the four palette entries have tags 0 to 3, so no drawn colour
    // can produce it.
    for (int c = 0; c < kThreadColors; ++c)
        for (int s = 0; s < 6; ++s) ThreadColorTable[threadColorSlot(0, s, 0, c)].screenR = 200;
    // These tables are global, so every colour starts unused, visible and with one step. Colours
    // are split 25 to a pattern record: colour 25 is the first of record 1.
    for (int c = 0; c < kThreadColors; ++c) {
        yarnTable[c].colorSteps = 1, yarnTable[c].model = 0;
        weaveState.hiddenColorFlags[c] = 0;
        patternRecords[c / 25].colorThreadCounts[c % 25] = 0;
    }
    sequenceNext = 0;
    patternRecords[0].colorThreadCounts[0] = 4;  // A, two steps
    patternRecords[0].colorThreadCounts[2] = 4;  // C, hidden
    patternRecords[1].colorThreadCounts[0] = 4;  // a
    // Two steps make colour A take two draws, one for each step.
    yarnTable[0].colorSteps = 2;
    weaveState.hiddenColorFlags[2] = 1;
    qbase::setRandomSource(fixedSequence);
    ASSERT_TRUE(randomThreadColours(0, true, false));  // the warp side only
    EXPECT_EQ(tag(0, 0), 1);                             // 5 mod 4
    EXPECT_EQ(tag(0, 1), 2);                             // 2 mod 4
    EXPECT_EQ(tag(1, 0), 200);                           // B is not used
    EXPECT_EQ(tag(2, 0), 200);                           // C is hidden
    EXPECT_EQ(tag(25, 0), 200);                          // the weft side stays
    ASSERT_TRUE(randomThreadColours(0, false, true));
    // 7 is the third value of the sequence, so the first call drew exactly twice: the unused and
    // the hidden colours consumed nothing.
    EXPECT_EQ(tag(25, 0), 3);  // 7 mod 4
    qbase::setRandomSource(nullptr);
    // Mode 1: the palette entry nearest to the slot's colour.
    ThreadColorTable[threadColorSlot(0, 0, 0, 25)].screenR = 2;
    ThreadColorTable[threadColorSlot(0, 0, 0, 25)].screenG = 0;
    ThreadColorTable[threadColorSlot(0, 0, 0, 25)].screenB = 0;
    // With green and blue at 0 everywhere, only red counts. The slot's red of 2 matches entry 2
    // exactly, while entries 1 and 3 are one step away.
    for (int i = 0; i < 4; ++i) PaletteWindowColors[i].screenG = PaletteWindowColors[i].screenB = 0;
    ASSERT_TRUE(randomThreadColours(1, false, true));
    EXPECT_EQ(tag(25, 0), 2);
    // Puts the shared pattern, yarn and visibility tables back, so that later tests do not see
    // these colours as used or hidden.
    patternRecords[0].colorThreadCounts[0] = patternRecords[0].colorThreadCounts[2] = 0;
    patternRecords[1].colorThreadCounts[0] = 0;
    yarnTable[0].colorSteps = 1;
    weaveState.hiddenColorFlags[2] = 0;
    freeColorEntries(ThreadColorTable, kThreadColorSlots);
    ThreadColorTable = nullptr;
}
