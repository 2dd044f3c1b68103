// The yarn effect editor's table operations against small hand-made tables.
#include <gtest/gtest.h>

#include "colour/yarn_effect.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "qbase/random.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A table whose entry e, sample s holds `value(e, s)`.
struct Table {
    YarnRecord yarn{};
    template <typename F>
    Table(int entries, F value) {
        yarn.effectEntries = entries;
        yarn.effectSamples = 15;
        yarn.effectTable = static_cast<uint8_t *>(calloc(size_t(entries), kEffectEntryBytes));
        for (int e = 0; e < entries; ++e)
            for (int s = 1; s <= 15; ++s) at(e, s) = uint8_t(value(e, s));
    }
    ~Table() {
        free(yarn.effectTable);
        forgetKeptEffectTable();
    }
    uint8_t &at(int e, int s) { return yarn.effectTable[e * 16 + s]; }
    // One entry as text: its 15 samples.
    std::string entry(int e) {
        std::string t;
        for (int s = 1; s <= 15; ++s) t += std::to_string(at(e, s)) + (s < 15 ? "," : "");
        return t;
    }
    std::vector<int> column(int s) {
        std::vector<int> c;
        for (int e = 0; e < yarn.effectEntries; ++e) c.push_back(at(e, s));
        return c;
    }
};

// Entry e, sample s: a value that tells both.
int tagged(int e, int s) { return 1 + (e * 15 + s) % 30; }

TEST(EffectTable, ResizeKeepsTheRightEndAndRepeats) {
    {
        Table t(8, [](int e, int) { return e + 1; });
        ASSERT_TRUE(resizeEffectTable(t.yarn, 3, false));  // unchanged
        EXPECT_EQ(t.column(1), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        ASSERT_TRUE(resizeEffectTable(t.yarn, 2, true));  // weft: the last entries
        EXPECT_EQ(t.column(1), (std::vector<int>{5, 6, 7, 8}));
        ASSERT_TRUE(resizeEffectTable(t.yarn, 3, true));  // longer: repeated
        EXPECT_EQ(t.column(1), (std::vector<int>{5, 6, 7, 8, 5, 6, 7, 8}));
        ASSERT_TRUE(resizeEffectTable(t.yarn, 1, false));  // warp: the first entries
        EXPECT_EQ(t.column(1), (std::vector<int>{5, 6}));
        EXPECT_EQ(effectTableExponent(t.yarn), 1);
        // Refused: the table and its count stay.
        EXPECT_FALSE(resizeEffectTable(t.yarn, 21, false));
        EXPECT_FALSE(resizeEffectTable(t.yarn, -1, false));
        EXPECT_EQ(t.yarn.effectEntries, 2);
        EXPECT_EQ(t.column(1), (std::vector<int>{5, 6}));
    }
}

TEST(EffectTable, UndoTwiceRestoresTheEdit) {
    Table t(4, tagged);
    const std::string before = t.entry(2);
    EXPECT_FALSE(undoYarnEffectTable(t.yarn));  // nothing kept
    ASSERT_TRUE(keepYarnEffectTable(t.yarn));
    removeEffectShading(t.yarn);
    const std::string edited = t.entry(2);
    ASSERT_NE(edited, before);
    ASSERT_TRUE(undoYarnEffectTable(t.yarn));
    EXPECT_EQ(t.entry(2), before);
    ASSERT_TRUE(undoYarnEffectTable(t.yarn));
    EXPECT_EQ(t.entry(2), edited);
    // A resize undone gives the count back with the table.
    ASSERT_TRUE(keepYarnEffectTable(t.yarn));
    ASSERT_TRUE(resizeEffectTable(t.yarn, 4, false));
    ASSERT_TRUE(undoYarnEffectTable(t.yarn));
    EXPECT_EQ(t.yarn.effectEntries, 4);
}

TEST(EffectTable, EachYarnUndoesItsOwnEdit) {
    // Yarn A edited, then yarn B: each undo gives a yarn its own table back.
    Table a(4, tagged), b(8, [](int e, int s) { return 1 + (e * 3 + s) % 30; });
    const std::string aBefore = a.entry(2), bBefore = b.entry(2);
    ASSERT_TRUE(keepYarnEffectTable(a.yarn));
    removeEffectShading(a.yarn);
    const std::string aEdited = a.entry(2);
    ASSERT_NE(aEdited, aBefore);
    EXPECT_FALSE(undoYarnEffectTable(b.yarn));  // nothing kept for B yet
    EXPECT_EQ(b.yarn.effectEntries, 8);
    ASSERT_TRUE(keepYarnEffectTable(b.yarn));
    ASSERT_TRUE(resizeEffectTable(b.yarn, 2, false));
    ASSERT_TRUE(undoYarnEffectTable(b.yarn));
    EXPECT_EQ(b.yarn.effectEntries, 8);
    EXPECT_EQ(b.entry(2), bBefore);
    ASSERT_TRUE(undoYarnEffectTable(a.yarn));
    EXPECT_EQ(a.yarn.effectEntries, 4);
    EXPECT_EQ(a.entry(2), aBefore);
}

TEST(EffectTable, UndoNeverBringsAnEarlierYarnsTableIntoANewOne) {
    // The editor edits the yarn of a record; then another yarn comes into
    // that record. Undo rings the bell and leaves the new yarn's table.
    struct Case {
        const char *what;
        void (*replace)(YarnRecord &);
    };
    const Case cases[] = {
        {"another yarn copied in",
         [](YarnRecord &y) {
             YarnRecord other{};
             other.count = 20;
             other.colorSteps = 2;
             other.model = 1;
             other.name = strdup("Bouclé");
             copyYarn(&other, &y);
             free(other.name);
         }},
        {"same parameters, another name",
         [](YarnRecord &y) {
             free(y.name);
             y.name = strdup("Flammé");
         }},
        {"the table prepared anew in place",
         [](YarnRecord &y) {
             for (int e = 0; e < y.effectEntries; ++e)
                 for (int s = 1; s <= 15; ++s) y.effectTable[e * 16 + s] = uint8_t(1 + (e + 2 * s) % 30);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Table t(4, tagged);
        t.yarn.name = strdup("Mouliné");
        ASSERT_TRUE(keepYarnEffectTable(t.yarn));
        removeEffectShading(t.yarn);
        noteYarnEffectTableLeft(t.yarn);
        c.replace(t.yarn);
        std::vector<std::string> now;
        for (int e = 0; e < t.yarn.effectEntries; ++e) now.push_back(t.entry(e));
        EXPECT_FALSE(undoYarnEffectTable(t.yarn));
        EXPECT_EQ(t.yarn.effectEntries, 4);
        for (int e = 0; e < t.yarn.effectEntries; ++e) EXPECT_EQ(t.entry(e), now[size_t(e)]);
        EXPECT_FALSE(undoYarnEffectTable(t.yarn));  // the kept table is gone
        for (char *&n : t.yarn.fibreNames) free(n), n = nullptr;
        free(t.yarn.name);
        free(t.yarn.code);
        free(t.yarn.colorCode);
        free(t.yarn.colorName);
    }
    // A change that leaves the table alone (the price) keeps the undo; so
    // does an undo after an undo, noted as the editor does.
    Table t(4, tagged);
    const std::string before = t.entry(2);
    ASSERT_TRUE(keepYarnEffectTable(t.yarn));
    removeEffectShading(t.yarn);
    noteYarnEffectTableLeft(t.yarn);
    const std::string edited = t.entry(2);
    t.yarn.price = 12.5f;
    ASSERT_TRUE(undoYarnEffectTable(t.yarn));
    EXPECT_EQ(t.entry(2), before);
    ASSERT_TRUE(undoYarnEffectTable(t.yarn));
    EXPECT_EQ(t.entry(2), edited);
}

TEST(EffectTable, WholeTableTransformsAgainstHandMadeTables) {
    Table t(4, [](int e, int s) { return s <= 3 ? 0 : 1 + (e + s) % 30; });
    // Rotation by half the length.
    rotateEffectTable(t.yarn);
    EXPECT_EQ(t.column(4), (std::vector<int>{7, 8, 5, 6}));
    // Reverse and mirror (the preparation's flips).
    flipEffectTable(&t.yarn, 1);
    EXPECT_EQ(t.column(4), (std::vector<int>{6, 5, 8, 7}));
    flipEffectTable(&t.yarn, 0);
    EXPECT_EQ(t.column(12), (std::vector<int>{6, 5, 8, 7}));
    EXPECT_EQ(t.column(15), (std::vector<int>{0, 0, 0, 0}));

    // Shear: warp entry i takes sample k of entry i + k - 1, weft of i - k + 1.
    Table s(4, [](int e, int) { return e + 1; });
    shearEffectTable(s.yarn.effectTable, 4, true);
    EXPECT_EQ(s.column(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s.column(2), (std::vector<int>{2, 3, 4, 1}));
    EXPECT_EQ(s.column(3), (std::vector<int>{3, 4, 1, 2}));
    shearEffectTable(s.yarn.effectTable, 4, false);
    EXPECT_EQ(s.column(3), (std::vector<int>{1, 2, 3, 4}));

    // Removing the shading: band 0 with the step, gaps stay.
    Table r(1, [](int, int s) { return s == 1 ? 0 : s == 2 ? 6 * 3 + 1 + 4 : s == 3 ? 30 : 7; });
    removeEffectShading(r.yarn);
    EXPECT_EQ(r.entry(0), "0,5,6,1,1,1,1,1,1,1,1,1,1,1,1");
    // The first 4 samples only.
    keepFirstEffectSamples(r.yarn, 4);
    EXPECT_EQ(r.entry(0), "0,5,6,1,0,0,0,0,0,0,0,0,0,0,0");
    // Re-shading a run of 3 and one of 5: the profile across each run.
    Table h(1, [](int, int s) { return s <= 3 ? 1 + 2 : s == 4 ? 0 : s <= 9 ? 1 + 1 : 0; });
    reshadeEffectTable(h.yarn, false);
    EXPECT_EQ(h.entry(0), "9,3,15,0,8,20,2,26,14,0,0,0,0,0,0");
    reshadeEffectTable(h.yarn, true);
    EXPECT_EQ(h.entry(0), "15,3,9,0,14,26,2,20,8,0,0,0,0,0,0");
    // A run across the whole yarn gets the full cross-section profile (step
    // 2 kept), mirrored for a weft yarn; a single sample is the centre band.
    Table f(1, [](int, int) { return 1 + 2; });
    reshadeEffectTable(f.yarn, false);
    EXPECT_EQ(f.entry(0), "9,9,9,21,21,21,3,3,3,27,27,27,15,15,15");
    reshadeEffectTable(f.yarn, true);
    EXPECT_EQ(f.entry(0), "15,15,15,27,27,27,3,3,3,21,21,21,9,9,9");
    Table one(1, [](int, int s) { return s == 8 ? 6 * 4 + 1 : 0; });
    reshadeEffectTable(one.yarn, false);
    EXPECT_EQ(one.entry(0), "0,0,0,0,0,0,0,1,0,0,0,0,0,0,0");
}

TEST(EffectPainting, OneCellInEachViewModeAndButton) {
    struct Case {
        int view, button, value;
        bool weft;
        int before, after;  // the cell painted
    } cases[] = {
        {0, 1, 14, false, 7, 14},   // the paint value
        {0, 3, 0, false, 7, 0},     // button 3 paints a gap
        {0, 1, 14, true, 7, 14},    // weft: from the other end
        {1, 1, 3, false, 20, 21},   // colour only: band 3 keeps, step 2
        {1, 1, 3, false, 0, 0},     // never a sample from a gap
        {1, 3, 0, false, 20, 0},    // gap on a sample
        {2, 1, 0, false, 1 + 2, 25 + 2},   // shade: band 0 to 4 with button 1
        {2, 3, 0, false, 1 + 2, 19 + 2},   // band 0 to 3 with button 3
        {2, 3, 0, false, 25 + 1, 1 + 1},   // band 4 to 0
        {2, 1, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        Table t(4, [](int, int) { return 5; });
        const int e = 1, s = 4;
        const int re = c.weft ? 4 - 1 - e : e, rs = c.weft ? 16 - s : s;
        t.at(re, rs) = uint8_t(c.before);
        effectEditor.viewMode = c.view;
        effectEditor.paintMode = 0;
        effectEditor.brush = 1;
        paintEffectBrush(t.yarn, e, s, c.value, c.button, c.weft);
        EXPECT_EQ(t.at(re, rs), c.after) << c.view << " " << c.button << " weft " << c.weft;
        // Nothing else changed.
        int others = 0;
        for (int x = 0; x < 4; ++x)
            for (int y = 1; y <= 15; ++y) others += (x != re || y != rs) && t.at(x, y) != 5;
        EXPECT_EQ(others, 0);
    }
    effectEditor.viewMode = 0;
}

TEST(EffectPainting, DragPathLeavesNoGaps) {
    effectEditor.viewMode = 0;
    effectEditor.paintMode = 0;
    effectEditor.brush = 1;
    struct Case {
        int e0, s0, e1, s1;
        std::vector<std::pair<int, int>> cells;  // painted, in any order
    } cases[] = {
        {0, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},   // across, the start not again
        {6, 9, 6, 5, {{6, 8}, {6, 7}, {6, 6}, {6, 5}}},           // up the samples
        {0, 1, 4, 3, {{1, 2}, {2, 2}, {3, 3}, {4, 3}}},           // slanted: one cell per entry
        {3, 4, 3, 4, {{3, 4}}},                                   // same cell: painted once more
    };
    for (const Case &c : cases) {
        Table t(8, [](int, int) { return 1; });
        paintEffectPath(t.yarn, c.e0, c.s0, c.e1, c.s1, 9, 1, false);
        std::vector<std::pair<int, int>> painted;
        for (int e = 0; e < 8; ++e)
            for (int s = 1; s <= 15; ++s)
                if (t.at(e, s) == 9) painted.emplace_back(e, s);
        auto want = c.cells;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(painted, want) << c.e0 << "," << c.s0 << " to " << c.e1 << "," << c.s1;
    }
    // Shade moves step once per cell of the path: the start is not moved twice.
    effectEditor.viewMode = 2;
    Table t(4, [](int, int) { return 1 + 2; });
    paintEffectPath(t.yarn, 0, 5, 2, 5, 0, 1, false);
    EXPECT_EQ(t.at(0, 5), 1 + 2);
    EXPECT_EQ(t.at(1, 5), 25 + 2);
    EXPECT_EQ(t.at(2, 5), 25 + 2);
    effectEditor.viewMode = 0;
}

TEST(EffectPainting, BrushRectangleAndSpray) {
    effectEditor.viewMode = 0;
    effectEditor.paintMode = 0;
    effectEditor.brush = 3;
    Table t(8, [](int, int) { return 1; });
    paintEffectBrush(t.yarn, 4, 1, 9, 1, false);  // rows 0..2 around sample 1: only 1 and 2 exist
    int painted = 0;
    for (int e = 0; e < 8; ++e)
        for (int s = 1; s <= 15; ++s) painted += t.at(e, s) == 9;
    EXPECT_EQ(painted, 6);
    EXPECT_EQ(t.at(3, 1), 9);
    EXPECT_EQ(t.at(5, 2), 9);
    EXPECT_EQ(t.at(5, 3), 1);
    effectEditor.brush = 1;
    paintEffectRectangle(t.yarn, 6, 10, 7, 8, 4, 1, false);
    EXPECT_EQ(t.at(6, 8), 4);
    EXPECT_EQ(t.at(7, 10), 4);
    EXPECT_EQ(t.at(7, 11), 1);
    // Spray: a cell only when the random value & 15 is 0.
    effectEditor.paintMode = 2;
    qbase::setRandomSource([] { return 16L; });
    paintEffectCell(t.yarn, 0, 15, 30, 1, false);
    EXPECT_EQ(t.at(0, 15), 30);
    qbase::setRandomSource([] { return 17L; });
    paintEffectCell(t.yarn, 0, 14, 30, 1, false);
    EXPECT_EQ(t.at(0, 14), 1);
    qbase::setRandomSource(nullptr);
    effectEditor.paintMode = 0;
}

}  // namespace

TEST(EffectTable, AYarnMovedToTheOtherSideIsPreparedForIt) {
    auto give = [](int colour, int model, int first) {
        YarnRecord &y = yarnTable[colour];
        freeYarn(&y, 1);
        y = YarnRecord{};
        y.model = uint8_t(model), y.colorSteps = 1, y.effectSamples = 15, y.effectEntries = 2;
        y.effectTable = static_cast<uint8_t *>(calloc(2, kEffectEntryBytes));
        for (int e = 0; e < 2; ++e)
            for (int s = 1; s <= 15; ++s) y.effectTable[e * 16 + s] = uint8_t(first + e * 15 + s);
    };
    auto sample = [](int colour, int e, int s) { return int(yarnTable[colour].effectTable[e * 16 + s]); };
    // Warp A (model 4) and weft b (model 5) exchanged: each table is reversed
    // and mirrored across for its new side.
    give(0, 4, 0);
    give(26, 5, 100);
    exchangeColourYarns(0, 26);
    EXPECT_EQ(yarnTable[0].model, 5);
    EXPECT_EQ(yarnTable[26].model, 4);
    EXPECT_EQ(sample(26, 0, 1), 0 + 15 + 15);    // was entry 1, sample 15
    EXPECT_EQ(sample(26, 1, 15), 0 + 1);         // was entry 0, sample 1
    EXPECT_EQ(sample(0, 0, 1), 100 + 15 + 15);
    // On the same side the tables stay as they are.
    give(1, 4, 50);
    exchangeColourYarns(0, 1);
    EXPECT_EQ(sample(0, 0, 1), 50 + 1);
    EXPECT_EQ(sample(1, 0, 1), 100 + 15 + 15);
    // A copy to the other side is prepared for it; the source keeps its table.
    give(2, 4, 0);
    copyColourYarn(2, 30);
    EXPECT_EQ(sample(30, 0, 1), 0 + 15 + 15);
    EXPECT_EQ(sample(2, 0, 1), 0 + 1);
    copyColourYarn(2, 3);
    EXPECT_EQ(sample(3, 0, 1), 0 + 1);
    for (int c : {0, 1, 2, 3, 26, 30}) {
        freeYarn(&yarnTable[c], 1);
        yarnTable[c] = YarnRecord{};
        yarnTable[c].colorSteps = 1;
    }
}

TEST(EffectTable, AYarnLoadedIntoTheEditedRecordKeepsItsPreparedTable) {
    // Warp yarn 4 prepared, edited in the editor, then a new yarn of another
    // count loaded into its record and prepared: undo leaves the new table.
    auto reset = [](int c) {
        freeYarn(&yarnTable[c], 1);
        yarnTable[c] = YarnRecord{};
        yarnTable[c].colorSteps = 1;
        freeYarn(&preparedYarns[c], 1);
        preparedYarns[c] = YarnRecord{};
    };
    reset(4);
    YarnRecord &y = yarnTable[4];
    auto loadYarn = [&](float count, const char *name) {
        YarnRecord from{};
        from.model = 1, from.colorSteps = 2, from.stepQuantities[0] = 1, from.stepQuantities[1] = 1;
        from.count = count, from.diameterFactor = 5, from.twistDirection = 'S', from.twist = 400;
        from.name = strdup(name);
        copyYarn(&from, &y);
        free(from.name);
        prepareYarnForSimulation(4);
    };
    loadYarn(20, "Bouclé");
    ASSERT_EQ(y.effectEntries, 32);
    ASSERT_TRUE(keepYarnEffectTable(y));
    removeEffectShading(y);
    noteYarnEffectTableLeft(y);
    loadYarn(40, "Mouliné");
    const std::vector<uint8_t> fresh(y.effectTable, y.effectTable + size_t(y.effectEntries) * kEffectEntryBytes);
    EXPECT_FALSE(undoYarnEffectTable(y));
    EXPECT_EQ(std::vector<uint8_t>(y.effectTable, y.effectTable + size_t(y.effectEntries) * kEffectEntryBytes), fresh);
    // An edit of the new yarn undoes as before.
    ASSERT_TRUE(keepYarnEffectTable(y));
    removeEffectShading(y);
    noteYarnEffectTableLeft(y);
    ASSERT_TRUE(undoYarnEffectTable(y));
    EXPECT_EQ(std::vector<uint8_t>(y.effectTable, y.effectTable + size_t(y.effectEntries) * kEffectEntryBytes), fresh);
    forgetKeptEffectTable();
    reset(4);
}
