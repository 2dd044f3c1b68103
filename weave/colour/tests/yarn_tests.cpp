// Yarn records, count units and yarn preparation.
#include <gtest/gtest.h>

#include "colour/colour_links.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/yarn_file.h"
#include "simulation/simulation_state.h"
#include "qbase/random.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Each x is used twice, as a count in the unit to be turned into Nm and as an Nm value to be
// turned into the unit. Unit 0 is a reciprocal, 1000 / 20 = 50 both ways, while unit 2 multiplies:
// 10 gives 16.9336 one way and 5.90541 the other. The tolerance is relative, because the results
// range from 0.00002 to 50.
TEST(CountUnits, BothDirectionsAsTabled) {
    struct Case {
        int unit;
        float x;
        double toNm, fromNm;
    } cases[] = {
        {0, 20, 50, 50},
        {1, 20, 20, 20},
        {2, 10, 16.9336, 5.90541},
        {3, 10, 11.2891, 8.85812},
        {4, 10, 17.500875, 5.714},
        {5, 10, 5.16072, 19.3771},
        {6, 10, 6.04772, 16.5352},
        {7, 10, 2.90291, 2.90291},
        {8, 300, 30, 30},
        {9, 10, 32.252862, 3.1005},
        {10, 200, 50, 50},
        {11, 0.01f, 0.000020159077012, 4.9605444},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(convertCountUnit(c.x, c.unit), c.toNm, 1e-7 * c.toNm) << c.unit;
        EXPECT_NEAR(convertCountFromNm(c.unit, c.x), c.fromNm, 1e-7 * c.fromNm) << c.unit;
        // Counts this close to zero give 0 in every unit. A reciprocal unit would otherwise return
        // a huge number, 1000 / 0.000001 for unit 0.
        EXPECT_EQ(convertCountUnit(0.000001f, c.unit), 0) << c.unit;
        EXPECT_EQ(convertCountFromNm(c.unit, 0.000001f), 0) << c.unit;
    }
    // Unit 12 lies past the end of the table and gives 0.
    EXPECT_EQ(convertCountUnit(10, 12), 0);
    EXPECT_EQ(convertCountFromNm(12, 10), 0);
    // Snapping to whole numbers within a thousandth.
    EXPECT_EQ(convertCountFromNm(2, 50.8f), 30.0);
    EXPECT_NEAR(convertCountFromNm(2, 50.0f), 29.527, 0.001);
    EXPECT_NE(convertCountFromNm(2, 50.0f), std::floor(convertCountFromNm(2, 50.0f)));
    // Reciprocal units such as 0 and 7 divide by the plies, units 1 and 11 multiply by them, and
    // an unknown unit leaves the count alone with factor 1.
    struct Plies {
        int unit, plies;
        double factor;
    } plies[] = {{0, 2, 0.5}, {7, 4, 0.25}, {1, 2, 2}, {11, 3, 3}, {12, 2, 1}};
    for (const Plies &p : plies) EXPECT_EQ(pliesFactor(p.unit, p.plies), p.factor) << p.unit;
}

TEST(CountUnits, CountAndTwistTexts) {
    int finalCount = 0;
    // Static, so that the lambda below can read it without a capture; only a lambda without
    // captures converts to a plain function pointer.
    static int metric = 1;
    // The links are global and are about to point at a local variable, so the saved set must be
    // put back before the test returns.
    const ColourLinks saved = colourLinks;
    colourLinks.finalYarnCount = &finalCount;
    colourLinks.fieldIsMetric = [](int field) { return field == 7 ? metric : 1; };
    YarnRecord y{};
    resetYarnRecord(&y);
    EXPECT_STREQ(yarnCountText(&y), "30/1 NeC");
    y.countUnit = 1;
    y.plies = 2;
    y.count = 24;
    // The record holds the count of the whole yarn in Nm, and the text shows that of a single ply:
    // 24 * 2 = 48.
    EXPECT_STREQ(yarnCountText(&y), "2/48 Nm");
    y.countUnit = 2;
    // 15 / 0.590541 is 25.4 Nm, which is 15 NeC for the plied yarn and so 30 for each of its two
    // plies.
    y.count = float(15 / 0.590541);
    EXPECT_STREQ(yarnCountText(&y), "30/2 NeC");
    // With the final count on, the stored 24 is shown as it is, without plies.
    finalCount = 1;
    y.countUnit = 1;
    y.count = 24;
    EXPECT_STREQ(yarnCountText(&y), "24 Nm");
    // Direction '0' hides any twist, and a twist of zero or less leaves only the letter. Without
    // metric units 1000 turns per metre become 1000 * 0.0254 = 25.4 per inch. The final count adds
    // the plies, still 2 from above, as "/2".
    struct Twist {
        char direction;
        float twist;
        int final, metric;
        const char *text;
    } twists[] = {
        {'0', 300, 0, 1, "0"},     {'Z', 0, 0, 1, " Z"},     {'S', 300, 0, 1, "300 S"},
        {'S', 300, 1, 1, "300 S/2"}, {'Z', 1000, 0, 0, "25.4 Z"}, {'S', -5, 0, 1, " S"},
    };
    for (const Twist &t : twists) {
        y.twistDirection = uint8_t(t.direction);
        y.twist = t.twist;
        finalCount = t.final;
        metric = t.metric;
        EXPECT_STREQ(yarnTwistText(&y), t.text) << t.text;
    }
    colourLinks = saved;
}

namespace {
// The strings are allocated one by one because freeYarn releases them; whoever receives the record
// must call it.
YarnRecord namedYarn() {
    YarnRecord y{};
    resetYarnRecord(&y);
    y.code = strdup("C1");
    y.name = strdup("wool");
    y.fibreNames[0] = strdup("merino");
    return y;
}
}  // namespace

// compareYarns returns the number of the first difference in a fixed order of checks, or 0. A yarn
// with both price (7) and luster (6) changed therefore gives 6. Counts differ only beyond 0.01,
// and quantities matter only for steps the yarn uses, so step 4 of a yarn with one step is
// ignored.
TEST(YarnRecords, CompareInOrderOfResults) {
    struct Case {
        const char *what;
        void (*change)(YarnRecord &);
        int result;
    } cases[] = {
        {"same", [](YarnRecord &) {}, 0},
        {"count", [](YarnRecord &y) { y.count += 0.02f; }, 1},
        {"count within 0.01", [](YarnRecord &y) { y.count += 0.005f; }, 0},
        {"quantity of a used step", [](YarnRecord &y) { y.stepQuantities[0] = 3; }, 1},
        {"quantity of an unused step", [](YarnRecord &y) { y.stepQuantities[4] = 3; }, 0},
        {"stretch", [](YarnRecord &y) { y.stretch = 90; }, 2},
        {"transparency", [](YarnRecord &y) { y.transparency = 1; }, 3},
        {"hair length", [](YarnRecord &y) { y.hairLength = 1; }, 4},
        {"hair probability", [](YarnRecord &y) { y.hairProbability = 9; }, 5},
        {"luster", [](YarnRecord &y) { y.luster = 0; }, 6},
        {"price", [](YarnRecord &y) { y.price = 2; }, 7},
        {"price and luster", [](YarnRecord &y) { y.price = 2, y.luster = 0; }, 6},
        {"fibre count", [](YarnRecord &y) { y.fibreCount = 2; }, 8},
        {"fibre percent", [](YarnRecord &y) { y.fibrePercent[0] = 50; }, 9},
        {"fibre name", [](YarnRecord &y) { free(y.fibreNames[0]), y.fibreNames[0] = nullptr; }, 10},
    };
    for (const Case &c : cases) {
        // b starts zeroed, so it holds no stray pointers when copyYarn writes to it. The copy must
        // own its strings, since both records are freed below and one case frees a name in b
        // alone.
        YarnRecord a = namedYarn(), b{};
        copyYarn(&a, &b);
        EXPECT_EQ(compareYarns(&a, &a), 0);
        c.change(b);
        EXPECT_EQ(compareYarns(&a, &b), c.result) << c.what;
        freeYarn(&a, 1);
        freeYarn(&b, 1);
    }
}

TEST(YarnRecords, CopySwapFreeKeepTablesApart) {
    YarnRecord a = namedYarn(), b = namedYarn();
    // Model 4 carries its own effect table, here two entries of 16 bytes. The differing byte 1
    // shows which table each record holds after the swap.
    a.model = b.model = 4;
    a.effectEntries = b.effectEntries = 2;
    a.effectTable = static_cast<uint8_t *>(calloc(2, 16));
    b.effectTable = static_cast<uint8_t *>(calloc(2, 16));
    a.effectTable[1] = 7;
    b.effectTable[1] = 9;
    free(b.name);
    b.name = strdup("silk");
    swapYarns(&a, &b);
    EXPECT_EQ(a.effectTable[1], 9);
    EXPECT_EQ(b.effectTable[1], 7);
    EXPECT_STREQ(a.name, "silk");
    EXPECT_STREQ(b.name, "wool");
    // A model 4 source without a table leaves the destination without one.
    YarnRecord empty{};
    // The entry count of 64 has no table behind it, so the copy must set the count to 0 rather
    // than carry it over.
    empty.model = 5;
    empty.effectEntries = 64;
    copyYarn(&empty, &a);
    EXPECT_EQ(a.effectTable, nullptr);
    EXPECT_EQ(a.effectEntries, 0);
    EXPECT_EQ(a.name, nullptr);
    // Models 0..3 leave the destination's table alone.
    YarnRecord plain{};
    resetYarnRecord(&plain);
    copyYarn(&plain, &b);
    EXPECT_EQ(b.effectEntries, 2);
    EXPECT_EQ(b.effectTable[1], 7);
    // A copy onto itself must not release the strings it is about to read.
    copyYarn(&b, &b);
    freeYarn(&b, 1);
    EXPECT_EQ(b.effectTable, nullptr);
    EXPECT_EQ(b.code, nullptr);
    // Freeing clears the pointers, but the fibre count still reads 1.
    EXPECT_EQ(b.fibreCount, 1);
    freeYarn(&a, 1);
}

namespace {


// Empties the yarn together with its prepared copy. prepareYarnForSimulation compares the two to
// decide whether there is work to do, so a copy left from an earlier case could make it skip the
// next one. The records are zeroed after freeing so that no dead pointer remains.
void clearYarn(int n) {
    freeYarn(&yarnTable[n], 1);
    freeYarn(&preparedYarns[n], 1);
    yarnTable[n] = YarnRecord{};
    preparedYarns[n] = YarnRecord{};
    resetYarnRecord(&yarnTable[n]);
}

// An entry is 16 bytes, so three entries give a vector of 48.
std::vector<uint8_t> tableOf(int n) {
    const YarnRecord &y = yarnTable[n];
    return std::vector<uint8_t>(y.effectTable, y.effectTable + size_t(y.effectEntries) * 16);
}

}  // namespace

// The table size depends on the model and its settings. Model 1 has 32 entries, times 16 with
// melange colours (512) and times 4096 with correlation (131072). Model 2 starts at 512 and grows
// with the correlation: 8192 at 2, 16384 at 5, 131072 at 200. For model 3, effect lengths 30 and
// 255 both give 524288, so the growth has a ceiling.
TEST(YarnPreparation, EntryCountsByModel) {
    buildYarnShadeMaps();
    struct Case {
        int model, steps, correlation, melange, effectLength;
        char direction;
        int entries;
    } cases[] = {
        {0, 1, 0, 0, 1, '0', 1},      {0, 3, 0, 0, 9, 'S', 16},    {1, 3, 0, 0, 1, 'S', 32},
        {1, 3, 2, 0, 1, 'S', 131072}, {1, 4, 0, 2, 1, 'S', 512},   {2, 2, 0, 0, 1, 'S', 512},
        {2, 2, 2, 0, 1, 'S', 8192},   {2, 2, 5, 0, 1, 'S', 16384}, {3, 2, 0, 0, 0, 'Z', 4096},
        {3, 2, 0, 0, 30, 'S', 524288}, {3, 2, 0, 0, 255, 'S', 524288}, {2, 2, 200, 0, 1, 'S', 131072},
        {1, 200, 0, 150, 1, 'S', 512},  // more steps than a yarn has: six
    };
    for (const Case &c : cases) {
        clearYarn(3);
        YarnRecord &y = yarnTable[3];
        y.model = uint8_t(c.model);
        y.colorSteps = uint8_t(c.steps);
        y.correlation = uint8_t(c.correlation);
        y.melangeColors = uint8_t(c.melange);
        y.effectLength = uint8_t(c.effectLength);
        y.twistDirection = uint8_t(c.direction);
        // Cleared first, so that the check below shows this very call asked for the redraw.
        simulationRedrawFlag = 0;
        prepareYarnForSimulation(3);
        EXPECT_EQ(y.effectEntries, c.entries) << c.model << " " << c.correlation;
        EXPECT_EQ(y.effectSamples, 15);
        EXPECT_EQ(simulationRedrawFlag, 1);
        EXPECT_TRUE(std::isfinite(y.twistStep));
        // Model 0 has a single colour, so the preparation reduces the three steps of one case to
        // 1.
        if (c.model == 0) {
            EXPECT_EQ(y.colorSteps, 1);
        }
    }
    // Without twist the one entry is the full profile of step 0.
    clearYarn(3);
    yarnTable[3].twistDirection = '0';
    prepareYarnForSimulation(3);
    // Byte 0 is not a sample. Each of the 15 samples holds 1 + 6 * shade + step, so with step 0
    // the values 7, 19, 1, 25 and 13 are shades 1, 3, 0, 4 and 2.
    const uint8_t full[16] = {0, 7, 7, 7, 19, 19, 19, 1, 1, 1, 25, 25, 25, 13, 13, 13};
    EXPECT_EQ(std::vector<uint8_t>(full, full + 16), tableOf(3));
    // An unchanged yarn is not prepared again; a price change only updates the copy.
    simulationRedrawFlag = 0;
    // The pointer is kept to show that the price change did not build a new table.
    uint8_t *table = yarnTable[3].effectTable;
    prepareYarnForSimulation(3);
    EXPECT_EQ(simulationRedrawFlag, 0);
    yarnTable[3].price = 3;
    prepareYarnForSimulation(3);
    EXPECT_EQ(simulationRedrawFlag, 1);
    EXPECT_EQ(yarnTable[3].effectTable, table);
    EXPECT_EQ(preparedYarns[3].price, 3);
    // Colour 49 is always thin; twist 0 shears as one turn per metre.
    clearYarn(49);
    yarnTable[49].twist = 0;
    prepareYarnForSimulation(49);
    EXPECT_FLOAT_EQ(yarnTable[49].diameter, 0.01f);
    // 15 samples * 1000 / (32 * 0.01 * 1 turn) = 46875; a twist of 0 taken literally would divide
    // by zero.
    EXPECT_FLOAT_EQ(yarnTable[49].twistStep, float(15 * 1000 / (32 * 0.01)));
    // Custom tables (models 4, 5) are kept.
    for (int model : {4, 5}) {
        clearYarn(4);
        YarnRecord &y = yarnTable[4];
        y.model = uint8_t(model);
        y.effectEntries = 3;
        y.effectSamples = 15;
        y.effectTable = static_cast<uint8_t *>(calloc(3, 16));
        // Byte 17 is sample 1 of entry 1, a mark that would vanish if the table were rebuilt.
        y.effectTable[17] = 5;
        prepareYarnForSimulation(4);
        EXPECT_EQ(y.effectEntries, 3);
        EXPECT_EQ(y.effectTable[17], 5);
        EXPECT_EQ(y.twistStep, 1.0f);
        EXPECT_GT(y.diameter, 0.01f);
    }
    // The yarn table is shared by all the tests, so the colours used here are emptied again.
    clearYarn(3);
    clearYarn(4);
    clearYarn(49);
}

// Tries 60 random yarns. Each is prepared twice from the same seed and must give the same table,
// and each sample must name a shade and step the yarn has.
TEST(YarnPreparation, SameSeedSameTableAndSamplesInRange) {
    buildYarnShadeMaps();  // as the program's start builds them
    qbase::seedRandom(11);
    for (int trial = 0; trial < 60; ++trial) {
        const int n = int(qbase::qRandom() % 50);
        clearYarn(n);
        YarnRecord &y = yarnTable[n];
        y.model = uint8_t(qbase::qRandom() % 4);
        y.colorSteps = uint8_t(1 + qbase::qRandom() % 6);
        for (uint8_t &q : y.stepQuantities) q = uint8_t(qbase::qRandom() % 4);  // zero quantities too
        y.correlation = uint8_t(qbase::qRandom() % 3);
        y.melangeColors = uint8_t(qbase::qRandom() % 3);
        y.moulineColors = uint8_t(qbase::qRandom() % 3);
        y.effectLength = uint8_t(qbase::qRandom() % 9);
        y.randomize = uint8_t(qbase::qRandom() % 4);
        y.plies = uint8_t(1 + qbase::qRandom() % 3);
        y.twistDirection = uint8_t("SZ0"[qbase::qRandom() % 3]);
        // The seed comes from the running sequence, so the whole test follows from the first seed,
        // 11.
        const unsigned seed = unsigned(qbase::qRandom());
        qbase::seedRandom(seed);
        prepareYarnForSimulation(n);
        const std::vector<uint8_t> first = tableOf(n);
        ASSERT_FALSE(first.empty());
        for (size_t e = 0; e < first.size() / 16; ++e)
            for (int k = 1; k <= 15; ++k) {
                // Valid samples run from 1 to 30, five shades of six steps, and (v - 1) % 6 gives
                // the step. Sample 9, for example, is step 2, which needs a yarn of at least three
                // steps.
                const int v = first[e * 16 + size_t(k)];
                ASSERT_GE(v, 1) << "model " << int(y.model) << " entry " << e;
                ASSERT_LE(v, 30);
                ASSERT_LT((v - 1) % 6, y.colorSteps);
            }
        // The prepared copy now differs from the yarn; without that the second call would find
        // nothing changed and leave the first table in place.
        preparedYarns[n].count = 0;  // force a new preparation with the same seed
        qbase::seedRandom(seed);
        prepareYarnForSimulation(n);
        EXPECT_EQ(first, tableOf(n)) << "model " << int(y.model);
        qbase::seedRandom(seed + 1);
        clearYarn(n);
    }
}

// A repeat of 32 entries is shared out by quantity: 1, 2 gives 10.67 and 21.33, rounded to 11 and
// 21, and 3, 0, 1 gives 24, 0, 8. Correlation stretches the table to 4096 repeats. Correlation,
// randomizing and twist direction may move the steps about but must not change these totals in any
// column.
TEST(YarnPreparation, ColumnsHoldEachStepByItsQuota) {
    struct Case {
        int model, correlation, randomize;
        char direction;
        int n;
        std::vector<int> quantities;
        std::vector<int> quota;  // per step, over one repeat of 32 (16 for model 0)
        int repeats;
    } cases[] = {
        {1, 0, 0, 'S', 2, {1, 1, 2}, {8, 8, 16}, 1},
        {1, 0, 5, 'Z', 30, {1, 1, 2}, {8, 8, 16}, 1},
        {1, 3, 0, 'S', 5, {1, 2}, {11, 21}, 4096},
        {1, 2, 4, 'Z', 40, {3, 0, 1}, {24, 0, 8}, 4096},
        {0, 0, 0, 'S', 7, {1}, {16}, 1},
    };
    qbase::seedRandom(5);
    for (const Case &c : cases) {
        clearYarn(c.n);
        YarnRecord &y = yarnTable[c.n];
        y.model = uint8_t(c.model);
        y.correlation = uint8_t(c.correlation);
        y.randomize = uint8_t(c.randomize);
        y.twistDirection = uint8_t(c.direction);
        y.colorSteps = uint8_t(c.quantities.size());
        for (size_t i = 0; i < c.quantities.size(); ++i) y.stepQuantities[i] = uint8_t(c.quantities[i]);
        prepareYarnForSimulation(c.n);
        const std::vector<uint8_t> t = tableOf(c.n);
        for (int k = 1; k <= 15; ++k) {
            // Counts down one sample column over all entries. The index fits because a sample's
            // step stays below the yarn's number of steps.
            std::vector<int> seen(c.quota.size(), 0);
            for (size_t e = 0; e < t.size() / 16; ++e) ++seen[size_t((t[e * 16 + size_t(k)] - 1) % 6)];
            for (size_t i = 0; i < c.quota.size(); ++i)
                EXPECT_EQ(seen[i], c.quota[i] * c.repeats) << "model " << c.model << " column " << k << " step " << i;
        }
        clearYarn(c.n);
    }
    // Three steps of quantities 1, 1, 2 (the Part's example) give quotas 8, 8, 16.
}

TEST(YarnPreparation, ShadeMapsIrregularityAndFlips) {
    buildYarnShadeMaps();
    struct Case {
        int map, value, mapped;
    } cases[] = {
        {0, 0, 0}, {1, 0, 0}, {2, 0, 0},  {0, 17, 17}, {1, 1, 7},  {1, 7, 7},   {1, 13, 1},
        {1, 19, 7}, {1, 25, 19}, {2, 1, 13}, {2, 7, 1}, {2, 13, 13}, {2, 19, 25}, {2, 30, 18},
    };
    // The maps change the shade but keep the step: 30 becomes 18, and both are step 5. Value 0
    // stays 0 in every map.
    for (const Case &c : cases) EXPECT_EQ(plyShadeMaps[c.map][c.value], c.mapped) << c.map << " " << c.value;
    // Map m adds 30 * m, so the three maps cover 0 to 89 without overlap.
    EXPECT_EQ(yarnValueMaps[0][29], 29);
    EXPECT_EQ(yarnValueMaps[1][0], 30);
    EXPECT_EQ(yarnValueMaps[2][29], 89);

    qbase::seedRandom(3);
    fillIrregularityTable();
    // An irregularity of 0 percent gives exactly 1; 20 percent keeps the factor from 0.8 up to,
    // but not including, 1.2.
    EXPECT_EQ(yarnIrregularity(1, 2, 0), 1.0);
    for (int t = 0; t < 2000; ++t) {
        const double f = yarnIrregularity(t, 7, 20);
        EXPECT_GE(f, 0.8);
        EXPECT_LT(f, 1.2);
    }

    YarnRecord y{};
    y.effectSamples = 15;
    y.effectEntries = 2;
    y.effectTable = static_cast<uint8_t *>(calloc(2, 16));
    // Each byte holds its own position, so a value read later tells where it came from.
    for (int i = 0; i < 32; ++i) y.effectTable[i] = uint8_t(i);
    // Argument 1 reverses the order of the entries, moving bytes 16 to 31 to the front. Argument 0
    // reverses samples 1 to 15 within each entry and leaves byte 0 in place, so 31 comes to
    // position 1 while the middle sample, 24, stays.
    flipEffectTable(&y, 1);
    EXPECT_EQ(y.effectTable[0], 16);
    EXPECT_EQ(y.effectTable[17], 1);
    flipEffectTable(&y, 0);
    EXPECT_EQ(y.effectTable[1], 31);
    EXPECT_EQ(y.effectTable[15], 17);
    EXPECT_EQ(y.effectTable[8], 24);
    y.model = 4;
    // Byte 1 is back at its first value, which takes both flips: preparing a model 4 yarn turns
    // the table both ways and so undoes the two calls above.
    prepareEffectYarn(&y);
    EXPECT_EQ(y.effectTable[1], 1);
    free(y.effectTable);

    clearYarn(9);
    yarnTable[9].diameter = 0.2f;
    setYarnFactorFromDiameter(9);
    // The factor is sqrt(1000 / Nm) / diameter; the reset yarn has 50.8 Nm, so 4.437 / 0.2 is
    // about 22.18.
    EXPECT_NEAR(yarnTable[9].diameterFactor, std::sqrt(1000 / 50.8) / 0.2, 1e-4);
    const int beeps = colourBeeps;
    // A diameter of 100 would need a factor of about 0.044, which is answered with a beep.
    yarnTable[9].diameter = 100;
    setYarnFactorFromDiameter(9);
    EXPECT_EQ(colourBeeps, beeps + 1);
    clearYarn(9);
}
