// Random weave shapes and thread insertion, the random weave generator, the
// random fill (weave operation 131) and the extend-weave dialog, with the
// random source scripted where a test needs known draws.
#include <gtest/gtest.h>

#include <qbase/random.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "jacquard/design_image.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/extend_weave.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/random_fill.h"
#include "weave_editor/random_weave.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

// ---- a scripted random source ---------------------------------------------------
std::deque<long> script;
// State of the fallback generator. SetUp puts it back to 1, so each test sees the same sequence
// once its script is used up.
long fallbackState = 1;
// Counts calls of scripted(), whether the value came from the script or from the fallback. Several
// tests compare it to pin how many random values an operation consumes.
int draws = 0;
// Hands out the scripted values in order, then goes on with a linear congruential sequence, so a
// test only has to script the draws it cares about. The source never runs dry.
long scripted() {
    ++draws;
    if (!script.empty()) {
        const long v = script.front();
        script.pop_front();
        return v;
    }
    // The mask keeps 31 bits, so the value is never negative and the remainders the tests take of
    // it stay usable as offsets and sizes.
    fallbackState = (fallbackState * 1103515245 + 12345) & 0x7fffffff;
    return fallbackState;
}

// Fixture that puts the global weave, the generator and fill settings and the random source into a
// known state. The code under test works on globals, so a setting left by one test would otherwise
// reach the next.
class RandomWeave : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        script.clear();
        draws = 0;
        fallbackState = 1;
        qbase::setRandomSource(scripted);
        randomWeave = RandomWeaveSettings();
        randomFill = RandomFillOptions();
        randomShapeCellByCell = 0;
        // Undoes the failing allocator that the out-of-memory test installs.
        randomWeaveAlloc = allocMatrix;
        maskEditMode = 0;
        // Pairs of field index and start value. Tests that leave a field alone depend on these,
        // such as the threshold 80 in field 147, the count 100 in field 175 or the single slot in
        // field 176.
        const int defaults[][2] = {{147, 80}, {148, 180}, {149, 8},  {150, 8},   {151, 0}, {122, 1}, {123, 10},
                                   {124, 1},  {160, 1},   {161, 10}, {162, 1},   {175, 100}, {176, 1}, {183, 1},
                                   {184, 0},  {177, 1},   {178, 1}};
        for (const auto &d : defaults) weaveOpFields[d[0]] = d[1];
    }
    // Takes scripted() out again, so that code running after this fixture does not draw from its
    // script.
    void TearDown() override { qbase::setRandomSource(nullptr); }
};

// Operations are named by their number as text, so 131 is passed as "131". No widget is needed.
WeaveOpExit run(int n) { return runWeaveOperation(nullptr, std::to_string(n).c_str()); }

// The tests count raised cells from zero and so rely on a freshly allocated matrix being empty. A
// failed ASSERT leaves only this helper, not the calling test.
void clearWeave(int ends, int picks) {
    BitMatrix m;
    ASSERT_TRUE(allocMatrix(&m, ends, picks));
    setStateWeave(&m);
}
// Counts without wrapping, so the rectangle has to lie inside the weave.
int raised(int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += getMatrixBit(&weaveState.weave, x, y);
    return n;
}
// One character for each end, end 0 first. The length follows weaveState.ends, so after an
// insertion the text includes the new end.
std::string rowText(int y) {
    std::string s;
    for (int x = 0; x < weaveState.ends; ++x) s += char('0' + getMatrixBit(&weaveState.weave, x, y));
    return s;
}
// The same for one end, with pick 0 first.
std::string columnText(int x) {
    std::string s;
    for (int y = 0; y < weaveState.picks; ++y) s += char('0' + getMatrixBit(&weaveState.weave, x, y));
    return s;
}
// Makes a selection in the weave itself. The rectangle is a corner and a size, not two corners. A
// test that wants the lifting plan selected has to clear editingWeave after this call, because it
// is set here.
void select(int x, int y, int w, int h) {
    weaveState.weaveEditState = 1;
    weaveState.editingWeave = 1;
    int *r = weaveState.selectionRect;
    r[0] = x, r[1] = y, r[2] = w, r[3] = h;
}

// ---- random fill -------------------------------------------------------------------
TEST_F(RandomWeave, ConstantThresholdsAtTheEnds) {
    // Uses the real generator with a fixed seed: the outcome at these thresholds must not depend
    // on the draws. A cell is raised when its draw reaches the threshold, so 0 raises all cells
    // and 256 or more raises none.
    qbase::setRandomSource(nullptr);
    qbase::seedRandom(3);
    const struct {
        int s, expected;  // expected share in percent
    } cases[] = {{0, 100}, {256, 0}, {300, 0}};
    for (const auto &c : cases) {
        clearWeave(64, 32);
        weaveOpFields[147] = c.s;
        EXPECT_EQ(run(131), WeaveOpExit::T);
        // The division truncates, so a result of 100 needs all 2048 cells: 2047 raised cells would
        // give 99.
        EXPECT_EQ(raised(0, 0, 64, 32) * 100 / (64 * 32), c.expected) << "s " << c.s;
    }
}

TEST_F(RandomWeave, GradientShareFallsOverThePicks) {
    qbase::setRandomSource(nullptr);
    qbase::seedRandom(11);
    clearWeave(512, 256);
    weaveOpFields[147] = 0;
    weaveOpFields[148] = 255;
    // Operation 132 switches the ramp on, and the threshold then runs from field 147 at the first
    // pick towards field 148 at the last.
    run(132);
    run(131);
    // One more than the 16384 cells of a block, so that a completely raised first block still
    // passes the strict comparison.
    int previous = 512 * 32 + 1;
    // Over eight blocks the expected share drops by about an eighth, some 2048 cells each time,
    // which is far more than the random scatter.
    for (int block = 0; block < 8; ++block) {
        const int n = raised(0, block * 32, 512, 32);
        EXPECT_LT(n, previous) << "block " << block;
        previous = n;
    }
    // The outer eight picks lie close to the thresholds 0 and 255: more than 3686 of 4096 cells
    // must be raised at the start and fewer than 409 at the end.
    EXPECT_GT(raised(0, 0, 512, 8), 512 * 8 * 9 / 10);
    EXPECT_LT(raised(0, 248, 512, 8), 512 * 8 / 10);
}

TEST_F(RandomWeave, SymmetricRampOnTenPicks) {
    const int s = 20, e = 200;
    // Picks 0 and 9 near s, picks 4 and 5 near e.
    const int want[10] = {16, 52, 88, 124, 160, 160, 124, 88, 52, 16};
    // The wanted values fit (s * (h - 1 - r) + e * r) / h with h = 5, half the picks. Pick 1 gives
    // (20 * 3 + 200 * 1) / 5 = 52. The second half mirrors the first, so pick 8 gives 52 too.
    for (int r = 0; r < 10; ++r) EXPECT_EQ(randomFillRamp(r, 10, s, e, 1), want[r]) << r;
    // The plain ramp over the same picks: from near s to near e.
    EXPECT_EQ(randomFillRamp(0, 10, s, e, 0), 18);
    // The same weighting over all ten picks: 20 * 9 / 10 = 18 at the start and 200 * 9 / 10 = 180
    // at the end. Neither end reaches its threshold exactly.
    EXPECT_EQ(randomFillRamp(9, 10, s, e, 0), 180);
}

TEST_F(RandomWeave, SymmetricFillOfOnePickUsesTheStartThreshold) {
    // A one-pick selection gives a symmetric half of 0 picks.
    clearWeave(16, 4);
    // Operation 132 turns the ramp on and 136 makes it symmetric. Both are needed to reach the
    // case of an empty half.
    run(132);
    run(136);
    weaveOpFields[147] = 0;
    select(0, 2, 16, 1);
    EXPECT_EQ(run(131), WeaveOpExit::T);
    EXPECT_EQ(rowText(2), std::string(16, '1'));
    // Half of one pick is 0 in integers, which the ramp cannot divide by, so the start threshold
    // comes back as it is, without the scaling seen on ten picks.
    EXPECT_EQ(randomFillRamp(0, 1, 77, 200, 1), 77);
}

namespace {
// Yields the same values as random(), but because it is an installed source the fill has to ask it
// for one value at a time. That makes it the yardstick for the batched path.
long oneCallPerValue() { return random(); }
}  // namespace

// The fill draws from random() in batches; the cells are those of one call
// per cell, in every mode, across chunk and byte boundaries, and random()
// goes on afterwards where one call per cell leaves it.
TEST_F(RandomWeave, BatchedDrawsGiveTheCellsOfOneCallPerCell) {
    // Each case aims at a different path through the fill. In the first, 4107 ends are 513 full
    // bytes and 3 more bits, so every row ends inside a byte.
    const struct {
        const char *what;
        int ends, picks, gradient, slope, floatControl;
        bool selection;
    } cases[] = {
        {"whole weave, rows past one chunk, a ragged last byte", 4107, 3, 0, 0, 0, false},
        {"whole weave with a ramp", 61, 40, 1, 0, 0, false},
        {"selection sheared by a slope", 37, 11, 1, 45, 0, true},
        {"float control", 53, 24, 1, 0, 1, false},
    };
    for (const auto &c : cases) {
        std::string cells[2];
        long after[2];
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 lets the fill batch its draws, pass 1 forces one call per value. The seed
            // after it is the same for both, so any difference comes from the way the values are
            // fetched.
            qbase::setRandomSource(pass == 0 ? nullptr : oneCallPerValue);
            qbase::seedRandom(2026);
            clearWeave(c.ends, c.picks);
            randomFill = RandomFillOptions();
            randomFill.gradient = c.gradient;
            randomFill.floatControl = c.floatControl;
            weaveOpFields[147] = 60;
            weaveOpFields[148] = 200;
            weaveOpFields[149] = 3;
            weaveOpFields[150] = 4;
            weaveOpFields[151] = c.slope;
            weaveState.weaveEditState = 0;
            // Leaves three ends and two picks free before the selection and two of each after it,
            // so cells written outside it would show in the comparison. With 37 ends the selection
            // covers ends 3 to 34.
            if (c.selection) select(3, 2, c.ends - 5, c.picks - 4);
            run(131);
            for (int y = 0; y < c.picks; ++y) cells[pass] += rowText(y) + "\n";
            // The next value of random() shows how far the sequence has advanced. A batch that
            // took values it did not use and failed to account for them would make the two passes
            // differ here.
            after[pass] = random();
        }
        EXPECT_EQ(cells[0], cells[1]) << c.what;
        // Two empty weaves would also be equal, so at least one raised cell is required.
        EXPECT_NE(cells[0].find('1'), std::string::npos) << c.what;
        EXPECT_EQ(after[0], after[1]) << c.what;
    }
}

// With the same draw for every cell the fill becomes a picture of the threshold alone, which makes
// the shear of the ramp visible as a shift from one end to the next.
TEST_F(RandomWeave, SlopeShearsTheRampInSelectionMode) {
    for (const int slope : {45, 90}) {
        SCOPED_TRACE(slope);
        clearWeave(16, 8);
        randomFill = RandomFillOptions();
        run(132);
        weaveOpFields[147] = 0;
        weaveOpFields[148] = 255;
        weaveOpFields[151] = slope;
        script.assign(16 * 8, 128);  // every cell raised where the threshold is at most 128
        select(0, 0, 16, 8);
        run(131);
        // The ramp moves by one pick per end at 45 and by two at 90.
        const int step = slope / 45;
        // Column 0 must hold both raised and lowered cells. If it were uniform, the shifted
        // comparison below would hold for any shear.
        ASSERT_NE(columnText(0), std::string(8, '1'));
        ASSERT_NE(columnText(0), std::string(8, '0'));
        // Each column is column 0 shifted cyclically in the eight picks. With step 2, end 3 at
        // pick 4 must equal end 0 at pick (4 + 6) % 8 = 2.
        for (int x = 0; x < 16; ++x)
            for (int r = 0; r < 8; ++r)
                EXPECT_EQ(getMatrixBit(&weaveState.weave, x, r), getMatrixBit(&weaveState.weave, 0, (r + step * x) % 8))
                    << x << "," << r;
    }
}

// All draws of 255 lie above the threshold 80, so without float control the pick would be "1111".
// The fourth cell would make a run of four, over the limit of 3 in field 149, and is therefore
// inverted.
TEST_F(RandomWeave, FloatControlInvertsTheCellPastTheRunLimit) {
    clearWeave(4, 1);
    run(134);
    weaveOpFields[149] = 3;
    // Far beyond anything a 4 x 1 weave can hold, so only the limit in field 149 can act.
    weaveOpFields[150] = 99;
    script = {0, 255, 255, 255, 255, 255, 255, 255};  // start column 0, then seven raised draws
    run(131);
    EXPECT_EQ(rowText(0), "1110");
}

TEST_F(RandomWeave, FloatControlSetsTheLimits) {
    clearWeave(32, 32);
    run(134);
    run(133);
    weaveOpFields[149] = 5;
    weaveOpFields[150] = 6;
    run(131);
    // The stored limits are the field values plus one: 5 in field 149 becomes 6 at entries 0 and
    // 32, and 6 in field 150 becomes 7 at entries 1 and 33.
    EXPECT_EQ(floatLimits[0], 6);
    EXPECT_EQ(floatLimits[32], 6);
    EXPECT_EQ(floatLimits[1], 7);
    EXPECT_EQ(floatLimits[33], 7);
}

TEST_F(RandomWeave, SelectionFillLeavesTheRestButUnthreadsEveryEnd) {
    clearWeave(12, 10);
    // Starts from a real two-shaft threading, so that both the reset of every end and the new
    // shaft count can be seen.
    for (int e = 0; e < 12; ++e) weaveState.threading[size_t(e)] = e % 2;
    weaveState.shafts = 2;
    weaveOpFields[147] = 0;
    select(2, 3, 4, 5);
    run(131);
    // Equal counts for the whole weave and for the 4 x 5 selection prove that no cell outside it
    // was raised.
    EXPECT_EQ(raised(0, 0, 12, 10), 20);
    EXPECT_EQ(raised(2, 3, 4, 5), 20);
    EXPECT_EQ(weaveState.shafts, 12);
    for (int e = 0; e < 12; ++e) EXPECT_EQ(weaveState.threading[size_t(e)], kUnthreaded);
}

// A selection in the lifting plan is no area of the weave: the whole weave
// is filled.
TEST_F(RandomWeave, LiftingPlanSelectionFillsTheWholeWeave) {
    clearWeave(12, 10);
    ASSERT_TRUE(allocMatrix(&weaveState.liftingPlan, 4, 10));
    weaveOpFields[147] = 0;
    select(0, 2, 4, 5);
    // Has to follow select(), which marks the selection as one in the weave. Threshold 0 then
    // raises all 120 cells instead of a part.
    weaveState.editingWeave = 0;
    run(131);
    EXPECT_EQ(raised(0, 0, 12, 10), 120);
    weaveState.liftingPlan = BitMatrix();
}

// Operation 137 lets the grey of each design pixel choose the threshold between fields 147 and
// 148. With 0 and 256 as the two ends, black and white give a fixed result whatever is drawn.
TEST_F(RandomWeave, ImageModeTakesTheDesignSizeAndItsGreys) {
    clearWeave(8, 8);
    DesignImage &im = designImage;
    im.width = im.jacquardWeaveWidth = 20;
    im.height = im.jacquardWeaveHeight = 6;
    im.bytesPerRow = 20;
    im.imageType = 1;
    // One byte per pixel, 20 x 6 = 120 of them. The left ten columns keep colour 0 and the right
    // ten get colour 1.
    im.pixels.assign(120, 0);
    for (int x = 10; x < 20; ++x)
        for (int y = 0; y < 6; ++y) im.pixels[size_t(y * 20 + x)] = 1;
    static uint8_t rgb[768] = {};
    rgb[3] = rgb[4] = rgb[5] = 255;  // colour 1 white, colour 0 black
    im.rgbMap = rgb;
    weaveOpFields[147] = 0;
    weaveOpFields[148] = 256;
    run(132);
    run(137);
    run(131);
    // Takes this test's colour table out of the global image again before the results are checked.
    im.rgbMap = nullptr;
    EXPECT_EQ(weaveState.ends, 20);
    EXPECT_EQ(weaveState.picks, 6);
    EXPECT_EQ(raised(0, 0, 10, 6), 60);  // black: threshold 0
    EXPECT_EQ(raised(10, 0, 10, 6), 0);  // white: threshold 256
}

TEST_F(RandomWeave, OptionSensitivities) {
    std::vector<std::pair<int, int>> slots, entries;
    // The hooks are lambdas without captures, which cannot reach local variables, so the local
    // vectors are passed through static pointers.
    static std::vector<std::pair<int, int>> *seenSlots, *seenEntries;
    seenSlots = &slots;
    seenEntries = &entries;
    weaveOpsUi.setSensitive = [](int s, int on) { seenSlots->push_back({s, on}); };
    randomFillUi.setSpinEntrySensitive = [](int e, int on) { seenEntries->push_back({e, on}); };
    run(134);
    run(132);
    // The hooks must be gone before the vectors go out of scope, or a later operation would write
    // through dangling pointers.
    weaveOpsUi.setSensitive = nullptr;
    randomFillUi.setSpinEntrySensitive = nullptr;
    // The order counts as well: float control enables its limits 149 and 150 first, then the ramp
    // enables 148 and 151.
    const std::vector<std::pair<int, int>> wantEntries = {{149, 1}, {150, 1}, {148, 1}, {151, 1}};
    EXPECT_EQ(entries, wantEntries);
    // No indexed design image: the image option stays insensitive.
    const std::vector<std::pair<int, int>> wantSlots = {{943, 1}, {423, 1}, {232, 0}};
    EXPECT_EQ(slots, wantSlots);
}

// ---- shapes --------------------------------------------------------------------------
// A plain reference of the shape types 0..15 over a grid, with the hidden rule.
struct Ref {
    Grid g;
    // One flag per end and per pick, filled from isEndHidden and isPickHidden before anything is
    // drawn.
    std::vector<bool> hiddenEnd, hiddenPick;
    int E, P;
    int at(int u, int v, int x, int y) const { return g.at((x + u) % E, (y + v) % P); }
    // A cell is protected as soon as either its end or its pick is hidden.
    bool prot(int e, int p) const { return hiddenEnd[size_t(e)] || hiddenPick[size_t(p)]; }
    // Code 0 inverts, 1 lowers and 2 raises. Coordinates past the last end or pick wrap to the
    // other side, and protected cells are left alone.
    void op(int code, int x, int y, int u, int v) {
        const int e = (x + u) % E, p = (y + v) % P;
        if (prot(e, p)) return;
        uint8_t &c = g.at(e, p);
        c = code == 0 ? !c : code == 1 ? 0 : 1;
    }
    // Writes a moved cell for the types that rearrange the weave, under the same wrapping and
    // hidden rule. Only the target is checked: a protected cell may still be read as a source.
    void put(int x, int y, int u, int v, int value) {
        const int e = (x + u) % E, p = (y + v) % P;
        if (!prot(e, p)) g.at(e, p) = uint8_t(value);
    }
    void shape(int type, int code, int x, int y, int w, int h) {
        // The moving types read from this copy. Reading the grid while writing it would pick up
        // cells that had already been moved.
        const Grid before = g;
        auto old = [&](int u, int v) { return before.at((x + u) % E, (y + v) % P); };
        const int a = w / 2, b = h / 2;
        switch (type) {
        case 0:
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) op(code, x, y, i, j);
            break;
        case 1:
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    // Testing the edge once per cell touches each corner only once. Four separate
                    // lines would invert the corners twice and so leave them unchanged.
                    const bool edge = j == 0 || j == h - 1 || i == 0 || i == w - 1;
                    if (edge) op(code, x, y, i, j);
                }
            break;
        case 2:
        case 4: {
            // The halves are kept at 1 or more because the scaling below divides by them, and a
            // width or height of 1 would give 0.
            const int A = std::max(1, a), B = std::max(1, b), R = std::max(A, B);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    long du = i - A, dv = j - B;
                    // Stretches the shorter axis to the longer one, so one radius R serves both.
                    // For 9 x 5, A is 4 and B is 2, and the last pick with j - B = 2 counts as
                    // distance 4.
                    if (w > h) dv = long(std::trunc(double(A) * (j - B) / B));
                    if (w < h) du = long(std::trunc(double(B) * (i - A) / A));
                    // Type 2 adds the distances, which gives a diamond; type 4 compares squares,
                    // which gives a disc or ellipse. The limit itself is outside: a 4 x 4 diamond
                    // has R = 2 and covers the centre and its four neighbours.
                    const long d = type == 2 ? std::labs(du) + std::labs(dv) : du * du + dv * dv;
                    if (d < (type == 2 ? R : long(R) * R)) op(code, x, y, i, j);
                }
            break;
        }
        case 6:
        case 7:
        case 8: {
            std::vector<std::pair<int, int>> cells;
            // Steps along the longer side, so the diagonal has no gaps, and derives the shorter
            // coordinate. For 3 x 5 the columns are 0, 0, 1, 1, 2.
            for (int k = 0; k < std::max(w, h); ++k) {
                const int dx = w >= h ? k : int((double(k) * w + 0.5) / h);
                const int dy = w >= h ? int((double(k) * h + 0.5) / w) : k;
                if (type != 7) cells.push_back({w - 1 - dx, dy});
                // Type 8 draws both diagonals. Where they meet in the same cell it is listed once,
                // because a second inversion would cancel the first.
                if (type == 7 || (type == 8 && w - 1 - dx != dx)) cells.push_back({dx, dy});
            }
            for (const auto &c : cells) op(code, x, y, c.first, c.second);
            break;
        }
        case 9:
            // The centre cell belongs to both lines and is operated on twice. Raising or lowering
            // does not mind, but inverting leaves the centre as it was.
            for (int i = 0; i < w; ++i) op(code, x, y, i, b);
            for (int j = 0; j < h; ++j) op(code, x, y, a, j);
            break;
        case 10:
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) put(x, y, i, j, old(w - 1 - i, j));
            break;
        case 11:
            for (int j = 0; j < h; ++j)
                if (j < h / 2 || j >= h - h / 2)
                    for (int i = 0; i < w; ++i) put(x, y, i, j, old(i, h - 1 - j));
            break;
        case 12:
            // Each column takes the one to its left, and the first takes the last of the
            // rectangle. Adding w - 1 instead of subtracting 1 keeps the index from going
            // negative.
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) put(x, y, i, j, old((i + w - 1) % w, j));
            break;
        case 13:
            if (w >= 2)
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i) put(x, y, i, j, old((i + 1) % w, j));
            break;
        case 14:
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) put(x, y, i, j, old(i, (j + 1) % h));
            break;
        case 15:
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) put(x, y, i, j, old(i, (j + h - 1) % h));
            break;
        default: break;
        }
    }
};

// Compares drawRandomShape with Ref on random weaves, with and without hidden threads. Type 3 is
// checked against written-out grids in SmallShapesAndRefusals and type 5 is checked there to leave
// the weave alone, so both are skipped here.
TEST_F(RandomWeave, ShapeTypesMatchAPlainReference) {
    // Neither size is a multiple of 8, so wrapped shapes also cross a row end that lies inside a
    // byte.
    const int E = 37, P = 29;
    for (const bool hidden : {false, true})
        for (int type = 0; type <= 15; ++type) {
            if (type == 3 || type == 5) continue;
            for (int trial = 0; trial < 12; ++trial) {
                SCOPED_TRACE(testing::Message() << "type " << type << " hidden " << hidden << " trial " << trial);
                BitMatrix m;
                randomMatrix(&m, E, P, unsigned(100 * type + trial));
                qbase::setRandomSource(scripted);
                setStateWeave(&m);
                for (int c = 0; c < 50; ++c) weaveState.hiddenColorFlags[c] = 0;
                // Colour 3 goes to every fifth end from end 2 and colour 27 to every seventh pick
                // from pick 3. Hiding these two colours scatters protected threads through each
                // rectangle.
                for (int e = 0; e < E; ++e) weaveState.warpThreadColors[size_t(e)] = uint8_t(e % 5 == 2 ? 3 : 0);
                for (int p = 0; p < P; ++p) weaveState.weftThreadColors[size_t(p)] = uint8_t(p % 7 == 3 ? 27 : 25);
                patternRecords[0].colorThreadCounts[3] = hidden ? 1 : 0;
                weaveState.hiddenColorFlags[3] = weaveState.hiddenColorFlags[27] = hidden;
                Ref ref{toGrid(&m), {}, {}, E, P};
                // Takes the program's own answer on what is hidden, so this test compares the
                // drawing only.
                for (int e = 0; e < E; ++e) ref.hiddenEnd.push_back(isEndHidden(e));
                for (int p = 0; p < P; ++p) ref.hiddenPick.push_back(isPickHidden(p));
                // Rectangles that reach past the last end or pick, never wider than the weave.
                const int w = 1 + int(scripted() % E), h = 1 + int(scripted() % P);
                // The corner lies in ends 31 to 36 and picks 23 to 28, so a rectangle wider or
                // higher than 6 is certain to wrap.
                const int x = E - 1 - int(scripted() % 6), y = P - 1 - int(scripted() % 6);
                const int code = trial % 3;
                ref.shape(type, code, x, y, w, h);
                drawRandomShape(type, code, x, y, w, h);
                EXPECT_EQ(toGrid(&weaveState.weave).v, ref.g.v);
                if (type == 0) {
                    // The cell-by-cell path gives the same cells.
                    setStateWeave(&m);
                    // Filled rectangles have a second path behind this switch. It starts again
                    // from the same matrix and is switched off afterwards, so that the next trials
                    // run the usual path.
                    randomShapeCellByCell = 1;
                    drawRandomShape(type, code, x, y, w, h);
                    randomShapeCellByCell = 0;
                    EXPECT_EQ(toGrid(&weaveState.weave).v, ref.g.v);
                }
            }
        }
}

TEST_F(RandomWeave, FilledRectangleWiderThanTheWeaveWrapsEveryPass) {
    // 20 ends, a rectangle of 45 from end 7: ends 7..19 and 0..6 twice, 7..11 three times.
    for (const int cellByCell : {0, 1}) {
        clearWeave(20, 2);
        randomShapeCellByCell = cellByCell;
        // 45 is two full passes of 20 and 5 more. Inverting makes the number of passes visible: an
        // even count restores a cell and an odd count raises it.
        drawRandomShape(0, 0, 7, 0, 45, 1);
        EXPECT_EQ(rowText(0), "00000001111100000000") << cellByCell;
    }
}

TEST_F(RandomWeave, SmallShapesAndRefusals) {
    // Written-out grids, one string per pick. In the wrapping case a 2 x 2 rectangle from (2, 2)
    // in a 3 x 3 weave reaches ends 2 and 0 on picks 2 and 0, the four corners. Types 5 and 19 and
    // operation 3 must leave the weave as it was.
    const struct {
        const char *name;
        int type, op, x, y, w, h;
        std::vector<std::string> before, after;
    } cases[] = {
        {"cross keeps its centre under invert", 9, 0, 0, 0, 3, 3, {"000", "000", "000"}, {"010", "101", "010"}},
        {"both diagonals cross once", 8, 2, 0, 0, 3, 3, {"000", "000", "000"}, {"101", "010", "101"}},
        {"diamond outline of one cell", 3, 2, 1, 1, 1, 1, {"000", "000", "000"}, {"000", "010", "000"}},
        {"diamond outline 4 x 4", 3, 2, 0, 0, 4, 4, {"00000", "00000", "00000", "00000", "00000"},
         {"00100", "01010", "10001", "01010", "00100"}},
        {"rotate right one column", 12, 0, 1, 0, 1, 3, {"010", "000", "010"}, {"010", "000", "010"}},
        {"rotate left one column", 13, 0, 1, 0, 1, 3, {"010", "000", "010"}, {"010", "000", "010"}},
        {"type 5", 5, 2, 0, 0, 3, 3, {"000", "010", "000"}, {"000", "010", "000"}},
        {"type 19", 19, 2, 0, 0, 3, 3, {"000", "010", "000"}, {"000", "010", "000"}},
        {"operation 3", 0, 3, 0, 0, 3, 3, {"000", "010", "000"}, {"000", "010", "000"}},
        {"wraps at the last end and pick", 0, 2, 2, 2, 2, 2, {"000", "000", "000"}, {"101", "000", "101"}},
    };
    for (const auto &c : cases) {
        setStateWeave(c.before);
        drawRandomShape(c.type, c.op, c.x, c.y, c.w, c.h);
        BitMatrix want;
        fillMatrix(&want, c.after);
        EXPECT_EQ(matrixText(&weaveState.weave), matrixText(&want)) << c.name;
    }
}

TEST_F(RandomWeave, AggregationWalks) {
    for (int type = 16; type <= 18; ++type) {
        clearWeave(9, 9);
        // On an empty weave a walk has no raised cell to settle beside, so none of the twenty
        // starts may leave a mark.
        for (int k = 0; k < 20; ++k) drawRandomShape(type, 2, k % 9, (k * 4) % 9, 0, 0);
        EXPECT_EQ(raised(0, 0, 9, 9), 0) << type;
        // A set cell in the start's 3 x 3 block: nothing happens and nothing is drawn.
        setMatrixBit(&weaveState.weave, 5, 5, 1);
        draws = 0;
        drawRandomShape(type, 2, 4, 4, 0, 0);
        EXPECT_EQ(draws, 0);
        EXPECT_EQ(raised(0, 0, 9, 9), 1);
        // A walk from (1, 4) steps right to (4, 4), beside (5, 5) on a corner,
        // then back and forth.
        script = {4, 4, 4, 3, 4, 3, 4, 3, 4, 3};
        drawRandomShape(type, 2, 1, 4, 0, 0);
        // Drops what the walk did not use, so that the next type does not begin with leftover
        // steps.
        script.clear();
        // Types 16 and 18 settle at (4, 4) when a raised cell touches only at a corner. Type 17
        // does not accept a corner neighbour, so its walk ends without a mark.
        EXPECT_EQ(raised(0, 0, 9, 9), type == 17 ? 1 : 2) << type;
        EXPECT_EQ(getMatrixBit(&weaveState.weave, 4, 4), type == 17 ? 0 : 1);
    }
}

// ---- thread insertion ---------------------------------------------------------------
TEST_F(RandomWeave, InsertPickWithOperations) {
    const struct {
        std::vector<int> ops;
        std::string newPick;
    } cases[] = {{{3, 4}, "11111"}, {{0, 4}, "01011"}, {{0, 5}, "01101"}, {{1}, "01001"}, {{2}, "00000"}};
    for (const auto &c : cases) {
        BitMatrix m;
        fillMatrix(&m, {"00000", "10110", "01100", "00000"});
        setStateWeave(&m);
        // The matrix has four picks but the weave counts only three. insertWeaveThread grows into
        // this spare row, so the caller has to provide it.
        weaveState.picks = 3;  // room for one more pick
        // The new pick goes in after pick 1 and starts from it. From "10110", operation 1 inverts,
        // 2 clears and 3 fills, while 4 and 5 turn the pick right and left by one end. They apply
        // in order, so {0, 4} gives "01011".
        insertWeaveThread(1, c.ops.data(), int(c.ops.size()), 1);
        EXPECT_EQ(weaveState.picks, 4);
        EXPECT_EQ(rowText(1), "10110");
        EXPECT_EQ(rowText(2), c.newPick);
        EXPECT_EQ(rowText(3), "01100");
    }
}

TEST_F(RandomWeave, InsertEndWithRotation) {
    setStateWeave({"1000", "0100", "0000"});
    weaveState.ends = 3;
    const int ops[] = {0, 4};
    // The last argument chooses the side: 0 inserts an end, 1 a pick. Here the spare room is the
    // fourth column.
    insertWeaveThread(0, ops, 2, 0);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(columnText(0), "100");
    EXPECT_EQ(columnText(1), "010");  // the copy of end 0 turned down by one pick
    EXPECT_EQ(columnText(2), "010");
}

TEST_F(RandomWeave, DiagonalPickInsertionKeepsTwillLines) {
    // P = 6 picks, pos 1, E = 5 <= P - pos ends: end e's copy lands at pick pos + e + 1.
    BitMatrix m;
    qbase::setRandomSource(nullptr);
    randomMatrix(&m, 5, 7, 8);
    qbase::setRandomSource(scripted);
    setStateWeave(&m);
    weaveState.picks = 6;
    weaveOpFields[184] = 1;
    const int none = 0;
    insertWeaveThread(1, &none, 1, 1);
    EXPECT_EQ(weaveState.picks, 7);
    for (int e = 0; e < 5; ++e)
        for (int p = 0; p < 7; ++p) {
            // The inserted cell moves down one pick with each end: pick 2 at end 0, pick 6 at end
            // 4.
            const int copy = 1 + e + 1;
            // Cells before the copy stay and the others move down by one. At the copy itself this
            // gives the pick just above, so for end 0 picks 1 and 2 hold the same cell.
            const int source = p < copy ? p : p - 1;
            EXPECT_EQ(getMatrixBit(&weaveState.weave, e, p), getMatrixBit(&m, e, source)) << e << "," << p;
        }
}

// ---- the generator ----------------------------------------------------------------
TEST_F(RandomWeave, ShapeRunDrawsNoSlotWithOneSlot) {
    clearWeave(16, 16);
    weaveOpFields[175] = 1;
    ASSERT_TRUE(runRandomWeaveGenerator());
    EXPECT_EQ(draws, 4);  // width, height, x, y
    draws = 0;
    // With two slots and allSlots off, the run has to pick one of them, which costs one draw on
    // top of the four.
    weaveOpFields[176] = 2;
    randomWeave.allSlots = 0;
    runRandomWeaveGenerator();
    EXPECT_EQ(draws, 5);
}

TEST_F(RandomWeave, ShapeRunChangesTheWeave) {
    clearWeave(32, 32);
    // Raising cannot cancel itself the way repeated inversion can, so any shape drawn on the empty
    // weave must show.
    randomWeave.shapeOps[0] = 2;
    ASSERT_TRUE(runRandomWeaveGenerator());
    EXPECT_GT(raised(0, 0, 32, 32), 0);
    EXPECT_EQ(weaveState.ends, 32);
}

TEST_F(RandomWeave, AggregationTypesDrawNoSizes) {
    clearWeave(16, 16);
    randomWeave.shapeTypes[0] = 16;
    weaveOpFields[175] = 1;
    // With field 124 at 4 the scripted 5 and 7 are not multiples of the step.
    weaveOpFields[124] = 4;
    script = {5, 7};  // x and y, kept off the grid
    runRandomWeaveGenerator();
    EXPECT_EQ(draws, 2 + 10);  // the position, then ten steps of a walk that meets nothing
    const RandomWeaveLayout l = randomWeaveLayout();
    EXPECT_FALSE(l.sizeFieldsSensitive);
    EXPECT_FALSE(l.c29Sensitive);
}

TEST_F(RandomWeave, SelfAvoidWithCountOneMakesTwoShapes) {
    clearWeave(16, 16);
    // The total equals that of a single ordinary shape, but it is made up differently: no draw is
    // spent on a position here.
    randomWeave.selfAvoid = 1;
    weaveOpFields[175] = 1;
    runRandomWeaveGenerator();
    EXPECT_EQ(draws, 4);  // two sizes for each of two shapes, positions from the table
}

TEST_F(RandomWeave, ThreadRunGrowsTheWeave) {
    // With both sides on, five threads become three ends and two picks. Otherwise all go to one
    // side: weftSide 1 adds picks and 0 adds ends.
    const struct {
        int bothSides, weftSide, n, ends, picks;
    } cases[] = {{1, 1, 5, 13, 12}, {0, 1, 5, 10, 15}, {0, 0, 4, 14, 10}};
    for (const auto &c : cases) {
        clearWeave(10, 10);
        randomWeave = RandomWeaveSettings();
        randomWeave.shapeMode = 0;
        randomWeave.bothSides = c.bothSides;
        randomWeave.weftSide = c.weftSide;
        weaveOpFields[175] = c.n;
        weaveOpFields[183] = 255;
        ASSERT_TRUE(runRandomWeaveGenerator());
        EXPECT_EQ(weaveState.ends, c.ends);
        EXPECT_EQ(weaveState.picks, c.picks);
    }
}

TEST_F(RandomWeave, ThreadRunDrawsOneSlotWithAllSlotsOff) {
    clearWeave(8, 8);
    randomWeave.shapeMode = 0;
    randomWeave.allSlots = 0;
    weaveOpFields[175] = 1;
    runRandomWeaveGenerator();
    // The slot value is drawn even though a single slot leaves no choice, and that moves the
    // random sequence on by one.
    EXPECT_EQ(draws, 2);  // the position, then random mod 1 for the slot
}

TEST_F(RandomWeave, WeftLettersColourTheNewPicks) {
    clearWeave(6, 6);
    // Letter a stands for weft colour 25 and b for 26, so the old picks already carry a's colour
    // and only 26 proves that the letters were used.
    for (int p = 0; p < 6; ++p) weaveState.weftThreadColors[size_t(p)] = 25;
    randomWeave.shapeMode = 0;
    randomWeave.useColors = 1;
    randomWeave.weftLetters = "a-B!";  // only a and b name colours
    weaveOpFields[175] = 40;
    weaveOpFields[183] = 255;
    ASSERT_TRUE(runRandomWeaveGenerator());
    ASSERT_EQ(weaveState.picks, 46);
    std::vector<int> seen(50, 0);
    for (int p = 0; p < 46; ++p) ++seen[weaveState.weftThreadColors[size_t(p)]];
    EXPECT_EQ(seen[25] + seen[26], 46);
    EXPECT_GT(seen[26], 0);
    // The colour sequence in the weft pattern record has to follow the thread colours up to the
    // last new pick.
    EXPECT_EQ(patternRecords[1].sequence[45], weaveState.weftThreadColors[45]);
    // Only a to y name colours, 25 for each side. With the weft base 25, y gives 25 + 24 = 49, and
    // z is refused with -1 in either case.
    EXPECT_EQ(letterColor('Z', 0), -1);
    EXPECT_EQ(letterColor('y', 25), 49);
}

// Colours and groups are both asked for, yet a diagonal insertion must ignore them: the pick count
// grows by three while colours, pattern record and spacing stay as they were.
TEST_F(RandomWeave, DiagonalInsertionLeavesColoursAndGroups) {
    clearWeave(6, 6);
    for (int p = 0; p < 6; ++p) weaveState.weftThreadColors[size_t(p)] = 30;
    randomWeave.shapeMode = 0;
    randomWeave.useColors = 1;
    randomWeave.keepGroups = 1;
    randomWeave.weftLetters = "b";
    weaveOpFields[184] = 1;
    weaveOpFields[175] = 3;
    weaveOpFields[183] = 255;
    // Read before the run, since the comparison needs the text as it was.
    const std::string spacing = getSpacingText(1);
    ASSERT_TRUE(runRandomWeaveGenerator());
    EXPECT_EQ(weaveState.picks, 9);
    for (int p = 0; p < 6; ++p) EXPECT_EQ(weaveState.weftThreadColors[size_t(p)], 30);
    EXPECT_EQ(patternRecords[1].threadCount, 0);
    EXPECT_EQ(getSpacingText(1), spacing);
}

TEST_F(RandomWeave, ThreadRunKeepsTheWeaveWhenMemoryRunsOut) {
    setStateWeave({"1100", "0110", "0011"});
    const std::string before = matrixText(&weaveState.weave);
    randomWeave.shapeMode = 0;
    randomWeave.bothSides = 1;
    weaveOpFields[175] = 4;
    // Every allocation fails. The run must report this and leave matrix, ends and picks untouched,
    // so nothing may be changed before the memory is there.
    randomWeaveAlloc = [](BitMatrix *, int, int) { return 0; };
    EXPECT_FALSE(runRandomWeaveGenerator());
    EXPECT_EQ(matrixText(&weaveState.weave), before);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(weaveState.picks, 3);
}

TEST_F(RandomWeave, ThreadRunStaysWithinTheThreadLimit) {
    clearWeave(8, 65530);
    randomWeave.shapeMode = 0;
    weaveOpFields[175] = 10;
    weaveOpFields[183] = 255;
    ASSERT_TRUE(runRandomWeaveGenerator());
    // Only two of the ten picks fit below the limit. The run still counts as a success because it
    // inserted something.
    EXPECT_EQ(weaveState.picks, 65532);
    beepCount = 0;
    // At the limit nothing can be inserted, so the run fails with a single beep.
    EXPECT_FALSE(runRandomWeaveGenerator());
    EXPECT_EQ(beepCount, 1);
    EXPECT_EQ(weaveState.picks, 65532);
}

TEST_F(RandomWeave, ActionFourTable) {
    // Every combination of the switches the table reads.
    for (int mode = 0; mode < 2; ++mode)
        for (int both = 0; both < 2; ++both)
            for (int weft = 0; weft < 2; ++weft)
                for (int colours = 0; colours < 2; ++colours)
                    for (int groups = 0; groups < 2; ++groups)
                        for (int diagonal = 0; diagonal < 2; ++diagonal)
                            for (int slots : {1, 3, 6})
                                for (int type1 : {0, 9, 10, 16}) {
                                    RandomWeaveSettings &rw = randomWeave;
                                    rw = RandomWeaveSettings();
                                    rw.shapeMode = mode, rw.bothSides = both, rw.weftSide = weft;
                                    rw.useColors = colours, rw.keepGroups = groups;
                                    rw.shapeTypes[0] = type1;
                                    // Slot 3 gets a moving type, so the table also meets a slot
                                    // that is shown without an operation menu.
                                    rw.shapeTypes[2] = 12;
                                    weaveOpFields[184] = diagonal;
                                    weaveOpFields[176] = slots;
                                    const RandomWeaveLayout l = randomWeaveLayout();
                                    const bool thread = !mode, straight = !diagonal;
                                    for (int k = 1; k <= 6; ++k) {
                                        const int type = k == 1 ? type1 : k == 3 ? 12 : 0;
                                        // Slot 1 is always offered in its mode, the others only up
                                        // to the slot count.
                                        EXPECT_EQ(l.shapeMenu[k - 1], mode && (k == 1 || k <= slots));
                                        // Only types 0 to 9 draw with an operation. Moving types
                                        // and walks have no such menu.
                                        EXPECT_EQ(l.shapeOpMenu[k - 1], mode && k <= slots && type <= 9);
                                        EXPECT_EQ(l.threadOpMenu[k - 1], thread && (k == 1 || k <= slots));
                                    }
                                    EXPECT_EQ(l.sizeFieldsShown, bool(mode));
                                    // Depends on the type in slot 1 alone: the walks from 16 on
                                    // take no size. It holds in thread mode too, where the fields
                                    // are not shown.
                                    EXPECT_EQ(l.sizeFieldsSensitive, type1 < 16);
                                    EXPECT_EQ(l.threadFieldsShown, thread);
                                    EXPECT_EQ(l.c6Shown, slots > 1);
                                    EXPECT_EQ(l.c9Shown, thread && !both);
                                    EXPECT_EQ(l.c15c23Shown, thread && straight);
                                    EXPECT_EQ(l.c25Shown, thread && groups && straight);
                                    // Letters for a side appear only if that side can receive
                                    // threads, and never for a diagonal insertion, which sets no
                                    // colours.
                                    EXPECT_EQ(l.warpLettersShown, thread && colours && (both || !weft) && straight);
                                    EXPECT_EQ(l.weftLettersShown, thread && colours && (both || weft) && straight);
                                }
}

// ---- extend weave ----------------------------------------------------------------------
void extend(const char *n) { extendWeaveCB(nullptr, const_cast<char *>(n), nullptr); }

TEST_F(RandomWeave, ExtendBuildsFromTheOpenedWeave) {
    setStateWeave({"110", "011"});
    weaveState.shafts = 3;
    allocMatrix(&weaveState.liftingPlan, 3, 2);
    for (int e = 0; e < 3; ++e) weaveState.threading[size_t(e)] = e;
    // "0" opens the dialog and keeps the 3 x 2 weave, "1" applies the repeats and "2" closes.
    extend("0");
    weaveOpFields[177] = 3;
    weaveOpFields[178] = 2;
    extend("1");
    EXPECT_EQ(weaveState.ends, 9);
    EXPECT_EQ(weaveState.picks, 4);
    weaveOpFields[177] = 2;
    weaveOpFields[178] = 2;
    // The second apply starts from the kept weave again: 2 x 3 = 6 ends. Building on the first
    // result would give 18.
    extend("1");
    EXPECT_EQ(weaveState.ends, 6);
    EXPECT_EQ(weaveState.picks, 4);
    EXPECT_EQ(matrixText(&weaveState.weave), "110110\n011011\n110110\n011011\n");
    // The threading repeats with the weave, so end 5 is the second copy of end 2 and lies on shaft
    // 2.
    EXPECT_EQ(weaveState.threading[5], 2);
    extend("2");
    weaveOpFields[177] = 4;
    // After closing, apply has no kept weave to build from and changes nothing.
    extend("1");
    EXPECT_EQ(weaveState.ends, 6);
}

TEST_F(RandomWeave, ExtendLowersTheRepeatsToFit) {
    const struct {
        int keptEnds, repeats, expected;
    } cases[] = {{30000, 3, 2}, {5041, 13, 13}, {5042, 13, 12}, {21844, 3, 3}};  // 5041 x 13 = 65533 fits
    for (const auto &c : cases) {
        // Sets the kept size directly, since computeExtendSizes needs only the numbers and no
        // weave.
        extendKept.ends = c.keptEnds;
        extendKept.picks = 1;
        weaveOpFields[177] = c.repeats;
        weaveOpFields[178] = 1;
        computeExtendSizes();
        // The lowered count is written back to the field. 30000 x 3 would be 90000 ends, so 2
        // remains, while 5042 x 13 = 65546 just misses and drops to 12.
        EXPECT_EQ(weaveOpFields[177], c.expected) << c.keptEnds;
        EXPECT_EQ(extendKept.newEnds, c.keptEnds * c.expected);
        EXPECT_LE(extendKept.newEnds, 65533);
    }
}

TEST_F(RandomWeave, ExtendKeepsAHundredLiftingPlanColumns) {
    clearWeave(120, 2);
    weaveState.shafts = 120;
    allocMatrix(&weaveState.liftingPlan, 120, 2);
    // Lies within the hundred columns that are kept, so its absence after the run is not caused by
    // the cut.
    setMatrixBit(&weaveState.liftingPlan, 5, 1, 1);
    extend("0");
    EXPECT_EQ(extendKept.liftingPlan.width, 100);
    weaveOpFields[178] = 2;
    extend("1");
    EXPECT_EQ(weaveState.picks, 4);
    EXPECT_EQ(weaveState.liftingPlan.height, 4);
    EXPECT_EQ(getMatrixBit(&weaveState.liftingPlan, 5, 1), 0);  // not repeated: the draft holds 100 shafts or more
    extend("2");
}

}  // namespace
