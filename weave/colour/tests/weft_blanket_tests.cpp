// The weft blanket headless: sizes, first picks and widths; the assembled
// weave and weft of small entries made here (band before and after the
// blocks, mirrors, continuing versions, inversion, version maps modulo the
// blanket yarns, the empty weft, the tiled band weave); version and entry
// edits; the pick lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/weft_blanket_build.h"
#include "fabric/weft_blanket.h"
#include "weave_editor/weave_state.h"

namespace {

// Entry `i`: a weave of rows given as "1000"-like strings (row = pick) and a
// weft sequence of the entry's own values (24 = the empty weft).
void makeEntry(int i, const std::vector<std::string> &rows, const std::vector<uint8_t> &weft, int wefts,
               int versions = 1) {
    FabricSnapshot &e = blanketEntry(i);
    freeFabricSnapshot(&e, 1);
    resetBlanketEntryValues(i);
    const int w = int(rows[0].size()), h = int(rows.size());
    ASSERT_TRUE(allocMatrix(&e.weave.matrix, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.weave.matrix, x, y, rows[size_t(y)][size_t(x)] == '1');
    e.patterns[0].text = "1A";
    e.patterns[0].sequence = {0};
    e.patterns[1].text = "weft";
    e.patterns[1].sequence = weft;
    e.wefts = wefts;
    e.versions = versions;
}

// A blanket of `fabrics` entries with the given separation.
struct Blanket {
    Blanket(int fabrics, const std::string &separation) {
        for (int i = 0; i < kBlanketFabrics; ++i) freeFabricSnapshot(&blanketEntry(i), 1);
        freeWeaveEntry(&blanketWeave(kBlanketSeparationEntry));
        freeWeaveEntry(&blanketWeave(kBlanketTitleEntry));
        initWeftBlanket();
        weftBlanket.builtEnds = weftBlanket.builtPicks = 0;  // none built yet
        weftBlanket.fabrics = fabrics;
        weftBlanket.separation = separation;
        blanketWarpLimit = 65533;
    }
    ~Blanket() {
        weftBlanket.titlePosition = 0;
        weftBlanket.pattern.clear();
    }
};

std::string rowOf(const BlanketProduct &p, int y) {
    std::string s;
    for (int x = 0; x < p.ends; ++x) s += char('0' + getMatrixBit(&p.weave, x, y));
    return s;
}

std::string weftOf(const BlanketProduct &p) {
    std::string s;
    for (uint8_t c : p.weft) s += c == 49 ? '-' : char('a' + c - 25);
    return s;
}

const std::vector<std::string> kWeave = {"1000", "0100", "0011"};

}  // namespace

TEST(WeftBlanketSize, WidthsFirstPicksAndPatternMode) {
    {
        Blanket b(2, "");
        makeEntry(0, {"100000"}, {0}, 10);
        makeEntry(1, {"1000"}, {0}, 10);
        ASSERT_TRUE(computeBlanketSize());
        EXPECT_EQ(blanketSizes.ends, 12);  // the first multiple of 6 that 4 divides
        weftBlanket.weaveWidth = 30;
        computeBlanketSize();
        EXPECT_EQ(blanketSizes.ends, 30);
        weftBlanket.weaveWidth = 0;
        blanketWarpLimit = 11;  // no common multiple below the limit
        computeBlanketSize();
        EXPECT_EQ(blanketSizes.ends, 11);
    }
    {
        Blanket b(1, "");
        makeEntry(0, {std::string(100, '1')}, {0}, 10);
        weftBlanket.titles = 1;
        computeBlanketSize();
        EXPECT_EQ(blanketSizes.ends, 600);
        weftBlanket.titles = 0;
        computeBlanketSize();
        EXPECT_EQ(blanketSizes.ends, 100);
    }
    {
        // A band of 3, entries of 10 wefts x 2 versions and 5 x 3.
        Blanket b(2, "3b");
        makeEntry(0, kWeave, {0}, 10, 2);
        makeEntry(1, kWeave, {0}, 5, 3);
        ASSERT_TRUE(computeBlanketSize());
        EXPECT_EQ(blanketSizes.band, 3);
        EXPECT_EQ(blanketEntry(0).firstPick, 0);
        EXPECT_EQ(blanketEntry(1).firstPick, 26);
        EXPECT_EQ(blanketSizes.picks, 50);
        int version = 0;
        EXPECT_EQ(blanketEntryOfPick(12, &version), 0);
        EXPECT_EQ(version, 1);
        EXPECT_EQ(blanketEntryOfPick(13, &version), 0);
        EXPECT_EQ(version, 2);
        EXPECT_EQ(blanketEntryOfPick(49, &version), 1);
        EXPECT_EQ(version, 3);
        EXPECT_EQ(blanketEntryOfPick(50, &version), -1);
    }
    {
        // Incomplete: no weave in entry 1.
        Blanket b(2, "");
        makeEntry(0, kWeave, {0}, 10);
        EXPECT_FALSE(computeBlanketSize());
        BlanketProduct p;
        EXPECT_FALSE(assembleWeftBlanket(&p));
    }
}

TEST(WeftBlanketBuild, SizesOutOfRangeRunNotEvenTheDesignConversion) {
    static int conversions;
    const BlanketBuildHooks saved = blanketBuildHooks;
    blanketBuildHooks = BlanketBuildHooks();
    blanketBuildHooks.convertDesign = [] { ++conversions; };
    const struct {
        const char *what;
        int wefts, versions, weaveWidth;
    } cases[] = {
        {"picks above 65533", 40000, 2, 0},
        {"ends above 65533", 10, 1, 70000},
    };
    for (const auto &c : cases) {
        Blanket b(1, "");
        makeEntry(0, kWeave, {0}, c.wefts, c.versions);
        weftBlanket.weaveWidth = c.weaveWidth;
        conversions = 0;
        EXPECT_TRUE(computeBlanketSize()) << c.what;
        EXPECT_EQ(buildWeftBlanket(), 0) << c.what;
        EXPECT_EQ(conversions, 0) << c.what;
        weftBlanket.weaveWidth = 0;
    }
    blanketBuildHooks = saved;
}

TEST(WeftBlanketBuild, BlocksBandsMirrorsAndMaps) {
    struct Case {
        const char *what;
        void (*set)();
        std::vector<std::string> rows;
        const char *weft;
    };
    const Case cases[] = {
        {"band before the block", [] {}, {"1001", "0100", "1000", "0100", "0011"}, "bbab-"},
        {"band after the block", [] { weftBlanket.titlePosition = 1; }, {"1000", "0100", "0011", "1001", "0100"},
         "ab-bb"},
        {"ends mirrored", [] { blanketEntry(0).mirrorX = 1; }, {"1001", "0100", "0001", "0010", "1100"}, "bbab-"},
        {"inverted", [] { blanketEntry(0).invert = 1; }, {"1001", "0100", "0111", "1011", "1100"}, "bbab-"},
        {"offsets", [] { blanketEntry(0).offsetX = 2, blanketEntry(0).offsetY = 2; },
         {"1001", "0100", "1000", "0110", "0001"}, "bbb-a"},
        {"map byte 6 of 4 yarns is c", [] { blanketEntry(0).weftLayout[0][0] = 6; },
         {"1001", "0100", "1000", "0100", "0011"}, "bbcb-"},
    };
    for (const Case &c : cases) {
        Blanket b(1, "2b");
        makeEntry(0, kWeave, {0, 1, 24}, 3);
        c.set();
        BlanketProduct p;
        ASSERT_TRUE(assembleWeftBlanket(&p)) << c.what;
        ASSERT_EQ(p.picks, 5) << c.what;
        ASSERT_EQ(p.ends, 4) << c.what;
        for (int y = 0; y < 5; ++y) EXPECT_EQ(rowOf(p, y), c.rows[size_t(y)]) << c.what << " row " << y;
        EXPECT_EQ(weftOf(p), c.weft) << c.what;
    }
}

TEST(WeftBlanketBuild, VersionsRepeatOrContinueBackwards) {
    // Two versions of 2 wefts, no band; version 2 maps a to d.
    for (int continued : {0, 1}) {
        Blanket b(1, "");
        makeEntry(0, kWeave, {0, 1, 2}, 2, 2);
        blanketEntry(0).mirrorY = 1;
        blanketEntry(0).continueFlag = continued;
        blanketEntry(0).weftLayout[1][0] = 3;
        BlanketProduct p;
        ASSERT_TRUE(assembleWeftBlanket(&p));
        ASSERT_EQ(p.picks, 4);
        // Version 1 reads picks 1, 0; version 2 repeats them, or continues
        // backwards from the end of the first block's range: picks 3, 2 (mod 3).
        const std::vector<std::string> want = continued ? std::vector<std::string>{"0100", "1000", "1000", "0011"}
                                                        : std::vector<std::string>{"0100", "1000", "0100", "1000"};
        for (int y = 0; y < 4; ++y) EXPECT_EQ(rowOf(p, y), want[size_t(y)]) << continued << " row " << y;
        EXPECT_EQ(weftOf(p), continued ? "badc" : "babd");
    }
}

TEST(WeftBlanketBuild, JointsShowTheRowsWhereBlocksMeet) {
    // No band: entry 1 of two continuing versions of 2 wefts, mirrored across,
    // entry 2 of 3 wefts, inverted. Each joint is the built blanket's rows
    // around that boundary (the last entry meets the first again).
    Blanket b(2, "");
    makeEntry(0, kWeave, {0, 1, 2}, 2, 2);
    blanketEntry(0).continueFlag = 1;
    blanketEntry(0).mirrorX = 1;
    makeEntry(1, {"1100", "0110", "0001", "1010"}, {0}, 3);
    blanketEntry(1).invert = 1;
    BlanketProduct p;
    ASSERT_TRUE(assembleWeftBlanket(&p));
    ASSERT_EQ(p.picks, 7);
    const struct {
        int entry, which, lower, upper;
    } cases[] = {{0, 0, 0, 2}, {0, 1, 2, 4}, {1, 1, 5, 0}, {1, 0, 5, 4}};
    for (const auto &c : cases) {
        std::vector<uint8_t> bits;
        ASSERT_TRUE(blanketJointBits(c.entry, c.which, p.ends, 2, &bits));
        ASSERT_EQ(bits.size(), size_t(4 * p.ends));
        for (int r = 0; r < 4; ++r) {
            std::string row;
            for (int x = 0; x < p.ends; ++x) row += char('0' + bits[size_t(r * p.ends + x)]);
            const int y = r < 2 ? c.lower + r : c.upper + r - 2;
            EXPECT_EQ(row, rowOf(p, y)) << c.entry << "/" << c.which << " row " << r;
        }
    }
    // Pattern mode draws no joints.
    weftBlanket.ownPattern = 1;
    std::vector<uint8_t> bits;
    EXPECT_FALSE(blanketJointBits(0, 0, 4, 2, &bits));
    weftBlanket.ownPattern = 0;
}

TEST(WeftBlanketBuild, PatternModeTakesRunsAsSections) {
    Blanket b(3, "4a");
    makeEntry(0, {"10"}, {0}, 7);
    makeEntry(1, {"01"}, {1}, 7);
    makeEntry(2, {"11"}, {2}, 7);
    weftBlanket.ownPattern = 1;
    weftBlanket.pattern = "10a 20b";
    BlanketProduct p;
    ASSERT_TRUE(assembleWeftBlanket(&p));
    EXPECT_EQ(blanketSizes.band, 0);
    EXPECT_EQ(p.picks, 30);
    EXPECT_EQ(rowOf(p, 9), "10");
    EXPECT_EQ(rowOf(p, 10), "01");
    EXPECT_EQ(weftOf(p), std::string(10, 'a') + std::string(20, 'b'));
    weftBlanket.ownPattern = 0;
}

// The extra pattern fields (3..10) follow the entries that have them: the
// entry's own value at the block row's source position, 0 in the band and in
// the blocks of entries without the field.
TEST(WeftBlanketBuild, ExtraFieldsFollowTheEntriesThatHaveThem) {
    const struct {
        int offsetY;
        int mirrorY;
        std::vector<uint8_t> field4;
    } cases[] = {
        {1, 0, {0, 0, 1, 2, 3, 0, 0, 0, 0}},
        {2, 0, {0, 0, 2, 3, 1, 0, 0, 0, 0}},
        {1, 1, {0, 0, 3, 2, 1, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        Blanket b(2, "2a");
        makeEntry(0, kWeave, {0}, 3);
        makeEntry(1, kWeave, {0}, 2);
        blanketEntry(0).patterns[4].sequence = {1, 2, 3};
        blanketEntry(0).offsetY = c.offsetY;
        blanketEntry(0).mirrorY = c.mirrorY;
        BlanketProduct p;
        ASSERT_TRUE(assembleWeftBlanket(&p));
        ASSERT_EQ(p.picks, 9);
        for (int f = 0; f < kBlanketExtraFields; ++f) EXPECT_EQ(p.extraUsed[f], f == 1) << f;
        EXPECT_EQ(p.extra[1], c.field4) << c.offsetY << " " << c.mirrorY;
        EXPECT_TRUE(p.extra[0].empty());
    }
}

// Alt and the wheel over the blanket: the entry under the pick gets a weft
// more or less (at least 1); picks outside the blanket change nothing.
TEST(WeftBlanketEdits, WheelChangesTheWeftsOfTheEntryUnderThePick) {
    Blanket b(2, "2a");
    makeEntry(0, kWeave, {0}, 3);
    makeEntry(1, kWeave, {0}, 2);
    ASSERT_TRUE(computeBlanketSize());
    const struct {
        int pick, delta;
        int wefts0, wefts1;
    } steps[] = {
        {0, 1, 4, 2},    // band of entry 0
        {8, 1, 4, 3},    // entry 1 now starts at 6 (2 + 4)
        {8, -5, 4, 1},   // never below 1
        {40, 1, 4, 1},   // past the blanket
        {-1, 1, 4, 1},
    };
    for (const auto &s : steps) {
        computeBlanketSize();
        changeBlanketWefts(s.pick, s.delta);
        EXPECT_EQ(blanketEntry(0).wefts, s.wefts0) << s.pick;
        EXPECT_EQ(blanketEntry(1).wefts, s.wefts1) << s.pick;
    }
}

// A built blanket stays the current fabric through an edit that changes its
// size: the edit rebuilds it, whose picks then follow the new wefts.
TEST(WeftBlanketEdits, AnEditThatChangesTheSizeRebuildsTheCurrentBlanket) {
    Blanket b(2, "2a");
    makeEntry(0, kWeave, {0}, 3);
    makeEntry(1, kWeave, {0}, 2);
    ASSERT_TRUE(computeBlanketSize());
    ASSERT_TRUE(buildWeftBlanket());
    const int picks = weaveState.picks;
    ASSERT_TRUE(isBlanketCurrent());
    changeBlanketWefts(0, 1);
    EXPECT_EQ(blanketEntry(0).wefts, 4);
    EXPECT_GT(weaveState.picks, picks);
    EXPECT_TRUE(isBlanketCurrent());
}

// Every edit that changes the size of a built blanket: the window shows the
// new size first (the sizes are worked out again), then asks for the rebuild;
// the blanket is built anew at its new size and stays the current fabric.
TEST(WeftBlanketEdits, EveryEditThatResizesTheCurrentBlanketRebuildsIt) {
    const struct {
        const char *edit;
        void (*apply)();
    } edits[] = {
        {"wefts typed", [] { blanketEntry(0).wefts = 7; }},
        {"version inserted", [] { insertBlanketVersion(1, 1); }},
        {"version deleted", [] { deleteBlanketVersion(1, 2); }},
        {"versions typed", [] { blanketEntry(0).versions = 3; }},
        {"separation band", [] { weftBlanket.separation = "5a"; }},
        {"no band", [] { weftBlanket.separation.clear(); }},
        {"width", [] { weftBlanket.weaveWidth = 24; }},
        {"titles", [] { weftBlanket.titles = 1; }},
        {"fabrics", [] { weftBlanket.fabrics = 1; }},
        {"entry deleted", [] { deleteBlanketEntry(0); }},
        {"pattern mode", [] {
             weftBlanket.pattern = "7a 5b";
             weftBlanket.ownPattern = 1;
         }},
        {"wider entry weave", [] { makeEntry(1, {"100000", "010000", "001100"}, {0, 1}, 2, 2); }},
    };
    for (const auto &c : edits) {
        Blanket b(2, "2a");
        makeEntry(0, kWeave, {0}, 3);
        makeEntry(1, kWeave, {0, 1}, 2, 2);
        ASSERT_TRUE(buildWeftBlanket());
        const int ends = weaveState.ends, picks = weaveState.picks;
        ASSERT_TRUE(isBlanketCurrent());
        c.apply();
        computeBlanketSize();
        ASSERT_TRUE(blanketSizes.ends != ends || blanketSizes.picks != picks) << c.edit;
        rebuildBlanketIfCurrent();
        EXPECT_EQ(weaveState.ends, blanketSizes.ends) << c.edit;
        EXPECT_EQ(weaveState.picks, blanketSizes.picks) << c.edit;
        EXPECT_TRUE(isBlanketCurrent()) << c.edit;
        // A second edit rebuilds again.
        blanketEntry(0).wefts += 1;
        computeBlanketSize();
        rebuildBlanketIfCurrent();
        EXPECT_EQ(weaveState.picks, blanketSizes.picks) << c.edit;
        EXPECT_TRUE(isBlanketCurrent()) << c.edit;
    }
}

// Which fabric is the blanket: the one built, by its size, through edits that
// cannot be built yet; another weave is not, and edits leave it alone.
TEST(WeftBlanketEdits, TheCurrentBlanketIsTheOneBuilt) {
    Blanket b(1, "2a");
    makeEntry(0, kWeave, {0}, 3);
    weaveState.shafts = 8;
    ASSERT_TRUE(buildWeftBlanket());
    ASSERT_TRUE(isBlanketCurrent());
    // The blanket's ends and shafts (at least 100: no draft), every end
    // unthreaded.
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(weaveState.shafts, 100);
    EXPECT_EQ(weaveState.threading[0], kUnthreaded);
    // An empty entry inserted: nothing can be built, the fabric stays the
    // blanket as it was; once the entry has a fabric the blanket grows.
    const int picks = weaveState.picks;
    ASSERT_TRUE(insertBlanketEntry(0));
    EXPECT_FALSE(computeBlanketSize());
    rebuildBlanketIfCurrent();
    EXPECT_EQ(weaveState.picks, picks);
    EXPECT_TRUE(isBlanketCurrent());
    makeEntry(1, kWeave, {0}, 4);
    computeBlanketSize();
    rebuildBlanketIfCurrent();
    EXPECT_EQ(weaveState.picks, picks + 2 + 4);
    EXPECT_TRUE(isBlanketCurrent());
    // Another weave in the fabric: no longer the blanket, and edits leave it.
    allocMatrix(&weaveState.weave, 4, 4);
    weaveState.ends = weaveState.picks = 4;
    EXPECT_FALSE(isBlanketCurrent());
    blanketEntry(0).wefts = 9;
    computeBlanketSize();
    rebuildBlanketIfCurrent();
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(weaveState.picks, 4);
}

// The block of a version, as a double click on its cell shows it in the
// fabric view: the entry's first pick and one band plus wefts per version.
TEST(WeftBlanketEdits, FirstPickOfEachVersionBlock) {
    Blanket b(2, "2a");
    makeEntry(0, kWeave, {0}, 3, 2);
    makeEntry(1, kWeave, {0}, 4, 3);
    ASSERT_TRUE(computeBlanketSize());
    const struct {
        int entry, version, pick;
    } cases[] = {
        {0, 1, 0}, {0, 2, 5},                  // blocks of 2 + 3 picks
        {1, 1, 10}, {1, 2, 16}, {1, 3, 22},    // after entry 0's two blocks
        {0, 0, -1}, {0, 3, -1}, {1, 4, -1},    // no such version
        {2, 1, -1}, {-1, 1, -1},               // no such entry
    };
    for (const auto &c : cases) {
        EXPECT_EQ(blanketVersionFirstPick(c.entry, c.version), c.pick) << c.entry << " " << c.version;
        if (c.pick >= 0) {
            int version = 0;
            EXPECT_EQ(blanketEntryOfPick(c.pick, &version), c.entry);
            EXPECT_EQ(version, c.version);
        }
    }
    // A blanket that follows its own weft pattern has no blocks.
    weftBlanket.ownPattern = 1;
    EXPECT_EQ(blanketVersionFirstPick(0, 1), -1);
    weftBlanket.ownPattern = 0;
}

TEST(WeftBlanketEdits, VersionsAndEntriesWithTheirLimits) {
    Blanket b(1, "");
    makeEntry(0, kWeave, {0}, 3, 3);
    FabricSnapshot &e = blanketEntry(0);
    for (int v = 0; v < 3; ++v) e.weftLayout[v][0] = uint8_t(10 + v);
    // After version 2: the new version 3 copies 2, the old 3 moves to 4.
    ASSERT_TRUE(insertBlanketVersion(0, 2));
    EXPECT_EQ(e.versions, 4);
    EXPECT_EQ(e.weftLayout[2][0], 11);
    EXPECT_EQ(e.weftLayout[3][0], 12);
    ASSERT_TRUE(deleteBlanketVersion(0, 1));
    EXPECT_EQ(e.versions, 3);
    EXPECT_EQ(e.weftLayout[0][0], 11);
    EXPECT_EQ(e.weftLayout[2][0], 12);
    e.versions = 32;
    EXPECT_FALSE(insertBlanketVersion(0, 1));
    e.versions = 1;
    EXPECT_FALSE(deleteBlanketVersion(0, 1));
    // Entries: the only one stays; 80 is the most.
    EXPECT_FALSE(deleteBlanketEntry(0));
    e.wefts = 33;
    ASSERT_TRUE(insertBlanketEntry(0));
    EXPECT_EQ(weftBlanket.fabrics, 2);
    EXPECT_EQ(blanketEntry(1).wefts, 100);
    EXPECT_TRUE(deleteBlanketEntry(0));
    EXPECT_EQ(blanketEntry(0).wefts, 100);
    weftBlanket.fabrics = 80;
    EXPECT_FALSE(insertBlanketEntry(5));
}

#include "colour/patterns.h"
#include "weave_editor/weave_state.h"

// Loading a version: the weave from the x offset on, the weft through the
// version's map modulo the yarns (the empty weft stays), and the entry's
// further pattern fields, switched on; a field it has no text for stays.
TEST(WeftBlanketEdits, LoadingAVersionTakesTheEntrysFields) {
    Blanket b(1, "");
    initPatternRecords();
    makeEntry(0, kWeave, {0, 1, 24}, 3, 2);
    FabricSnapshot &e = blanketEntry(0);
    e.offsetX = 2;
    e.weftLayout[1][0] = 5;  // yarn b with 4 yarns
    e.weftLayout[1][1] = 2;  // yarn c
    e.patterns[4].text = "3a";
    patternFieldTexts[5] = "2b";
    patternKindEnabled[4] = 0;
    EXPECT_FALSE(loadBlanketVersion(0, 0));
    ASSERT_TRUE(loadBlanketVersion(0, 2));
    std::string row;
    for (int x = 0; x < weaveState.ends; ++x) row += char('0' + getMatrixBit(&weaveState.weave, x, 0));
    EXPECT_EQ(row, "0001");
    ASSERT_GE(patternRecords[1].sequence.size(), 3u);
    EXPECT_EQ(patternRecords[1].sequence[0], 26);
    EXPECT_EQ(patternRecords[1].sequence[1], 27);
    EXPECT_EQ(patternRecords[1].sequence[2], 49);
    EXPECT_EQ(patternFieldText(4), "3a");
    EXPECT_EQ(patternKindEnabled[4], 1);
    EXPECT_EQ(patternFieldText(5), "2b");
    patternKindEnabled[4] = 0;
}

#include "weave_editor/weave_op_calls.h"

TEST(WeftBlanketReferences, WeaveOperationsActOnTheCurrentReference) {
    auto rows = [](int entry) {
        const BitMatrix &m = blanketWeave(entry).matrix;
        std::string s;
        for (int y = 0; y < m.height; ++y) {
            for (int x = 0; x < m.width; ++x) s += char('0' + getMatrixBit(&m, x, y));
            s += y + 1 < m.height ? "/" : "";
        }
        return s;
    };
    const std::string separation = "100/010/001", title = "101/110/011";
    const struct {
        int selection;
        std::vector<int> ops;
        std::string separation, title;
    } cases[] = {
        {0, {206}, "011/101/110", title},          // inverted
        {0, {207}, "001/100/010", title},          // columns rolled
        {0, {208}, "010/001/100", title},          // the other way
        {0, {207, 208}, separation, title},
        {81, {206}, separation, "010/001/100"},    // entry 81 current: the title weave
        {81, {209, 210}, separation, title},       // rows rolled and back
        {5, {210}, "010/001/100", title},          // a fabric entry current: the separation weave
    };
    for (const auto &c : cases) {
        Blanket b(1, "2b");
        ASSERT_EQ(rows(kBlanketSeparationEntry), separation);
        ASSERT_EQ(rows(kBlanketTitleEntry), title);
        weftBlanket.selection = c.selection;
        for (int op : c.ops) EXPECT_EQ(jacquardWeaveOperation(nullptr, op), WeaveOpExit::R);
        EXPECT_EQ(rows(kBlanketSeparationEntry), c.separation) << c.ops[0];
        EXPECT_EQ(rows(kBlanketTitleEntry), c.title) << c.ops[0];
    }
    weftBlanket.selection = 0;
}
