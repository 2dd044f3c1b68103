// The multi-weft conversion (types 7 and 8): pick insertion, the weave fill,
// the boundary treatments, the cuts of type 8, the long-float ties and the
// double cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fabric_common/color_entry.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/multi_weft.h"
#include "jacquard/weft_layout.h"
#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

namespace {

int partial = 0;

void setWeave(int slot, const std::vector<std::string> &rows) {
    WeaveEntry &e = jacquardAssignment.weaveEntries[slot];
    freeWeaveEntry(&e);
    const int h = int(rows.size()), w = int(rows[0].size());
    ASSERT_TRUE(allocMatrix(&e.matrix, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, rows[size_t(y)][size_t(x)] == '1');
}

void setLetter(int slot, char c) { jacquardAssignment.slotWeftLetter[slot] = encodeWeftLetter(c); }

// Rows given top first, as they are seen; the design stores row 0 first.
void setDesign(const std::vector<std::string> &rows, int colours) {
    const int h = int(rows.size()), w = int(rows[0].size());
    designImage.pixels.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) designImage.pixels[size_t(y) * w + x] = uint8_t(rows[size_t(y)][size_t(x)] - '0');
    designImage.width = designImage.bytesPerRow = w;
    designImage.height = h;
    designImage.imageType = 1;
    designImage.designColorCount = colours;
    designImage.loaded = 1;
    designImage.jacquardWeaveWidth = w;
    designImage.jacquardWeaveHeight = h;
    designImage.divisionX = designImage.divisionY = 1;
}

std::string rowText(int pick) {
    std::string s;
    for (int x = 0; x < weaveState.ends; ++x) s += getMatrixBit(&weaveState.weave, x, pick) ? '1' : '0';
    return s;
}

std::vector<std::string> weaveRows() {
    std::vector<std::string> rows;
    for (int p = 0; p < weaveState.picks; ++p) rows.push_back(rowText(p));
    return rows;
}

std::vector<int> weftColours() {
    std::vector<int> c;
    for (int p = 0; p < weaveState.picks; ++p) c.push_back(weaveState.weftThreadColors[size_t(p)]);
    return c;
}

// What the driver does before the kernel: the layout, the pick sequence,
// the expansion tables and the column lists; then the kernel.
int convert(const char *layout, int type8) {
    conversionSettings.conversionType = type8 ? 8 : 7;
    if (layout) parseWeftLayoutText(layout, std::clamp(conversionSettings.extraWeftWishSystems, 1, 16));
    buildWeftPickSequence(designImage.jacquardWeaveHeight, 0);
    buildXExpansionTable();
    buildColumnLists();
    const int r = convertMultiWeft(type8);
    freeColumnLists();
    return r;
}

class MultiWeft : public ::testing::Test {
protected:
    void SetUp() override {
        initWeaveDraftState();
        designImage = DesignImage();
        conversionSettings = ConversionSettings();
        // The treatments start off; each test switches on what it shows.
        conversionSettings.skipWeftWish = conversionSettings.skipWeftWish2 = 0;
        for (WeaveEntry &e : jacquardAssignment.weaveEntries) freeWeaveEntry(&e);
        std::fill(std::begin(jacquardAssignment.slotWeftLetter), std::end(jacquardAssignment.slotWeftLetter), 0);
        for (int i = 0; i < kMaxDesignColors; ++i) jacquardAssignment.colorSlot[i] = uint16_t(i);
        jacquardAssignment.silentConversion = 0;
        if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
        partial = 0;
        jacquardLinks = JacquardLinks();
        jacquardLinks.partialConversion = &partial;
        multiWeftLinks = MultiWeftLinks();
        jacquardMessageCount = 0;
        beepCount = 0;
        qbase::seedRandom(7);
        setSpacingText(1, "");
        updateThreadSpacing(1);
    }
};

// ---- a plain per-pick loop of the insertion and fill rules ----------------------

struct Expected {
    std::vector<std::string> rows;
    std::vector<int> colours;
};

// Type 7 with the boundary treatments and the ties off.
Expected plainLoop() {
    const ConversionSettings &cs = conversionSettings;
    const JacquardAssignment &ja = jacquardAssignment;
    const int E = xExpansionLength, T = pickCount, L = weftLayoutLength;
    const int S = cs.extraWeftWishSystems, A = cs.alwaysWeftWish, C = designImage.designColorCount;
    auto position = [&](int px) { return ja.colorSlot[px] < C ? int(ja.colorSlot[px]) : -1; };
    auto weaveOf = [&](int w, int p) -> const BitMatrix & {
        const int slot = w * 256 + p;
        if (p >= 0 && slot < kAssignmentSlots && ja.weaveEntries[slot].matrix.bits) return ja.weaveEntries[slot].matrix;
        return defaultWeaveEntry().matrix;
    };
    auto wishOf = [&](int w, int p) { return p >= 0 && w * 256 + p < kAssignmentSlots ? ja.slotWeftLetter[w * 256 + p] : 0; };
    auto classOf = [&](int w, int p) {
        const BitMatrix &m = weaveOf(w, p);
        double set = 0;
        bool uniformRow = false, uniformColumn = false;
        for (int y = 0; y < m.height; ++y) {
            bool same = true;
            for (int x = 0; x < m.width; ++x) {
                set += getMatrixBit(&m, x, y);
                same = same && getMatrixBit(&m, x, y) == getMatrixBit(&m, 0, y);
            }
            uniformRow = uniformRow || same;
        }
        for (int x = 0; x < m.width; ++x) {
            bool same = true;
            for (int y = 0; y < m.height; ++y) same = same && getMatrixBit(&m, x, y) == getMatrixBit(&m, x, 0);
            uniformColumn = uniformColumn || same;
        }
        const double f = set / (m.width * m.height);
        if (w == 0 && (f == 0 || f == 1 || wishOf(0, p) % 100 == 50)) return 3;
        if (f >= 0.58) return 0;
        if (f <= 0.42) return 1;
        return w > 0 && (uniformRow || uniformColumn) ? 3 : 2;
    };
    Expected out;
    out.rows.assign(size_t(T), std::string(size_t(E), '1'));
    out.colours.assign(size_t(T), 0);
    std::vector<int> inserted(size_t(T), 0);
    std::vector<bool> present;
    int table[16];
    for (int w = 0; w < 16; ++w) table[w] = 25 + w;
    int n = 0;
    for (int p = 0; p < T; ++p) {
        const int w = weftLayout[p % L];
        if (p % L == 0) n = 0;
        if (w == 0 || A == 0 || p == 0) {
            present.assign(size_t(C) + 1, false);
            const int r = yExpansionTable[p];
            for (int x = 0; x < designImage.width; ++x) {
                const int q = position(designImage.pixels[size_t(r) * designImage.bytesPerRow + x]);
                present[size_t(q < 0 ? C : q)] = true;
            }
        }
        int colour = 25 + w;
        if (w == 0 && A > 0) {
            std::vector<int> wishes;
            for (int q = 0; q < C; ++q)
                if (wishOf(0, q) && wishOf(0, q) % 100 != 50) wishes.push_back(wishOf(0, q) % 100);
            for (int i = 0; i < 16; ++i) table[i] = 25 + i;
            for (int i = 0; i <= 10 && !wishes.empty(); ++i) table[i] = wishes[std::min<size_t>(size_t(i), wishes.size() - 1)];
        }
        if (w > 0 || A == 0)
            for (int q = 0; q < C; ++q)
                if (present[size_t(q)] && wishOf(w, q) && wishOf(w, q) % 100 != 50) table[w] = wishOf(w, q) % 100;
        if (w < A) {
            inserted[size_t(p)] = 1;
            ++n;
            colour = table[w];
        } else {
            for (int q = 0; q <= C; ++q) {
                const int pq = q == C ? -1 : q;
                if (!present[size_t(q)] || (wishOf(w, pq) && wishOf(w, pq) % 100 == 50)) continue;
                const int c = classOf(w, pq);
                if ((c == 1 || c == 2) || wishOf(w, pq)) {
                    inserted[size_t(p)] = 1;
                    ++n;
                    if (wishOf(w, pq)) colour = wishOf(w, pq) % 100;
                }
            }
            if (!inserted[size_t(p)] && cs.falseFringe) {
                inserted[size_t(p)] = 1;
                ++n;
                colour = 49;
            }
            if (!inserted[size_t(p)] && L - p % L - 1 < cs.minimumWeftWish - n) {
                inserted[size_t(p)] = 1;
                ++n;
                for (int q = C - 1; q >= 0; --q)
                    if (wishOf(w, q) && wishOf(w, q) % 100 != 50) colour = wishOf(w, q) % 100;
            }
        }
        out.colours[size_t(p)] = colour;
    }
    if (A > 0) {
        std::vector<int> wishes;
        for (int q = 0; q < C; ++q)
            if (wishOf(0, q) && wishOf(0, q) % 100 != 50) wishes.push_back(wishOf(0, q) % 100);
        if (wishes.size() >= 2)
            for (int p = 0, k = 0; p < T; ++p)
                if (weftLayout[p % L] == 0) out.colours[size_t(p)] = wishes[size_t(k++) % wishes.size()];
    }
    const std::vector<int> before = inserted;
    const int P = cs.protectWeftWish;
    for (int p = 0; p < T && P > 0 && P < T; ++p) {
        const int w = weftLayout[p % L];
        if (w < A || !before[size_t(p)]) continue;
        for (int d = -P; d <= P; ++d) {
            const int q = ((p + d) % T + T) % T;
            if (before[size_t(q)] || weftLayout[q % L] != w) continue;
            inserted[size_t(q)] = 1;
            out.colours[size_t(q)] = out.colours[size_t(p)];
        }
    }
    std::vector<int> counters(16, 0);
    for (int p = 0; p < T; ++p) {
        const int w = weftLayout[p % L];
        if (!inserted[size_t(p)]) out.colours[size_t(p)] = 49;
        else
            for (int h = 0; h < E; ++h) {
                const int px = designImage.pixels[size_t(yExpansionTable[p]) * designImage.bytesPerRow +
                                                  size_t(xExpansionTable[h])];
                const BitMatrix &m = weaveOf(w, position(px));
                out.rows[size_t(p)][size_t(h)] = getMatrixBit(&m, h % m.width, counters[size_t(w)] % m.height) ? '1' : '0';
            }
        if (w > 0) ++counters[size_t(w)];
        if (weftLayout[(p + 1) % L] == 0) ++counters[0];
    }
    (void)S;
    return out;
}

TEST_F(MultiWeft, SeededDesignsMatchAPlainPerPickLoop) {
    std::mt19937 rng(2024);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const char wishes[] = {0, 0, 0, 'B', 'C', 'D', 'Z', 'b', 'z'};
    for (int round = 0; round < 60; ++round) {
        SetUp();
        const int W = pick(3, 11), H = pick(2, 5), C = pick(2, 5), S = pick(2, 4);
        std::vector<std::string> design(static_cast<size_t>(H));
        for (auto &row : design)
            for (int x = 0; x < W; ++x) row += char('0' + pick(0, C - 1));
        setDesign(design, C);
        designImage.jacquardWeaveWidth = pick(W, 2 * W + 3);
        designImage.jacquardWeaveHeight = pick(1, 2 * H);
        ConversionSettings &cs = conversionSettings;
        cs.extraWeftWishSystems = S;
        cs.alwaysWeftWish = pick(0, S);
        cs.minimumWeftWish = pick(1, 3);
        cs.falseFringe = pick(0, 3) == 0;
        cs.protectWeftWish = pick(0, 2);
        for (int w = 0; w < S; ++w)
            for (int c = 0; c < C; ++c) {
                const int ww = pick(1, 4), wh = pick(1, 4);
                std::vector<std::string> rows(static_cast<size_t>(wh));
                for (auto &r : rows)
                    for (int x = 0; x < ww; ++x) r += char('0' + pick(0, 1));
                setWeave(w * 256 + c, rows);
                setLetter(w * 256 + c, wishes[pick(0, 8)]);
            }
        std::string layout = "1";
        for (int k = pick(1, 5); k > 0; --k) layout += char('1' + pick(0, S - 1));
        jacquardAssignment.silentConversion = 1;
        ASSERT_EQ(convert(layout.c_str(), 0), 1) << round;
        const Expected e = plainLoop();
        ASSERT_EQ(weaveState.picks, pickCount);
        EXPECT_EQ(weaveRows(), e.rows) << "round " << round << " layout " << layout;
        EXPECT_EQ(weftColours(), e.colours) << "round " << round << " layout " << layout;
    }
}

// ---- a hand-checked design -----------------------------------------------------

// 6 x 4 design over three wefts (layout ground, weft 1, weft 2; weft 0 always
// inserted). Classes: ground page 0 / 1 / 2 for colours 0 / 1 / 2; weft 1's
// page 0 / 1 / 0; weft 2's page 0 / 0 / 1. Picks go from the bottom row up.
void handDesign() {
    setDesign({"000000", "001100", "112220", "011110"}, 3);
    ConversionSettings &cs = conversionSettings;
    cs.extraWeftWishSystems = 3;
    cs.alwaysWeftWish = 1;
    setWeave(0, {"10", "11"});
    setWeave(1, {"10", "00"});
    setWeave(2, {"10", "01"});
    setWeave(256 + 0, {"0111"});
    setWeave(256 + 1, {"0010"});
    setWeave(256 + 2, {"1"});
    setWeave(512 + 0, {"1"});
    setWeave(512 + 1, {"1"});
    setWeave(512 + 2, {"0100"});
}

const std::vector<std::string> kHandWeave = {
    "101010",  // 0 ground, row 011110
    "001001",  // 1 weft 1
    "111111",  // 2 weft 2, not inserted
    "000101",  // 3 ground, row 112220
    "001111",  // 4 weft 1
    "110001",  // 5 weft 2
    "101010",  // 6 ground, row 001100
    "011001",  // 7 weft 1
    "111111",  // 8 weft 2, not inserted
    "111111",  // 9 ground, row 000000
    "111111",  // 10 weft 1, not inserted
    "111111",  // 11 weft 2, not inserted
};
const std::vector<int> kHandColours = {25, 26, 49, 25, 26, 27, 25, 26, 49, 25, 49, 49};

TEST_F(MultiWeft, HandCheckedDesignRuleByRule) {
    struct Case {
        const char *name;
        void (*set)(ConversionSettings &);
        std::vector<std::pair<int, std::string>> rows;  // picks that differ from the plain weave
        std::vector<int> colours;                       // empty: the plain colours
    } cases[] = {
        {"plain", [](ConversionSettings &) {}, {}, {}},
        {"skip", [](ConversionSettings &c) { c.skipWeftWish2 = 1; }, {{0, "101000"}, {6, "100010"}, {7, "010001"}}, {}},
        {"skip and skip back",
         [](ConversionSettings &c) { c.skipWeftWish2 = c.skipWeftWish = 1; },
         {{0, "101000"}, {1, "101001"}, {6, "100010"}, {7, "010011"}},
         {}},
        {"clear length",
         [](ConversionSettings &c) { c.clearLength = 5; },
         {{0, "100000"}, {1, "000001"}, {6, "100010"}, {7, "010001"}},
         {}},
        {"clear back", [](ConversionSettings &c) { c.clearBack = 5; }, {{0, "101011"}, {6, "111011"}}, {}},
        {"skip ground", [](ConversionSettings &c) { c.skipGroundWeftWish = 1; }, {{3, "011101"}}, {}},
        {"skip ground always",
         [](ConversionSettings &c) {
             c.skipGroundWeftWish = 1;
             c.skipGroundAlways = 1;
         },
         {{3, "001111"}},
         {}},
        {"false fringe", [](ConversionSettings &c) { c.falseFringe = 1; }, {{10, "011101"}}, {}},
        {"protection",
         [](ConversionSettings &c) { c.protectWeftWish = 3; },
         {{10, "011101"}},
         {25, 26, 27, 25, 26, 27, 25, 26, 27, 25, 26, 49}},
        {"minimum 3",
         [](ConversionSettings &c) { c.minimumWeftWish = 3; },
         {{10, "011101"}},
         {25, 26, 27, 25, 26, 27, 25, 26, 27, 25, 26, 27}},
    };
    for (const Case &c : cases) {
        SetUp();
        handDesign();
        c.set(conversionSettings);
        ASSERT_EQ(convert("123", 0), 1) << c.name;
        std::vector<std::string> want = kHandWeave;
        for (const auto &[pick, row] : c.rows) want[size_t(pick)] = row;
        EXPECT_EQ(weaveRows(), want) << c.name;
        EXPECT_EQ(weftColours(), c.colours.empty() ? kHandColours : c.colours) << c.name;
        EXPECT_EQ(multiWeftGroupingText, "3 ") << c.name;
    }
}

// Wishes: the ground picks take the ground page's wishes in turn, an
// optional weft the wish of the colour that inserts it; two different
// wishes in one row ring the bell.
TEST_F(MultiWeft, WeftWishesGiveTheColours) {
    handDesign();
    setLetter(0, 'B');
    setLetter(1, 'C');
    setLetter(256 + 1, 'E');
    ASSERT_EQ(convert("123", 0), 1);
    EXPECT_EQ(weftColours(), (std::vector<int>{26, 29, 49, 27, 29, 27, 26, 29, 49, 27, 49, 49}));
    EXPECT_EQ(beepCount, 0);
    // Two present weft-effect colours wishing differently on weft 2's page
    // (row 112220 only): one bell, the last wish wins.
    SetUp();
    handDesign();
    setWeave(512 + 1, {"0001"});
    setLetter(512 + 1, 'F');
    setLetter(512 + 2, 'G');
    ASSERT_EQ(convert("123", 0), 1);
    EXPECT_EQ(weftColours()[5], 31);
    EXPECT_EQ(beepCount, 1);
    // The weft pattern text gives the ground picks their colours.
    SetUp();
    handDesign();
    conversionSettings.groundPatternWeftWish = "1d 1e";
    ASSERT_EQ(convert("123", 0), 1);
    const std::vector<int> c = weftColours();
    EXPECT_EQ((std::vector<int>{c[0], c[3], c[6], c[9]}), (std::vector<int>{28, 29, 28, 29}));
}

// Type 8: a float behind the fabric at least the cut length goes to the
// back, its protected ends take the opposite where the cut weave is clear,
// and the ground is bound there on the last ground pick.
TEST_F(MultiWeft, TypeEightCutsAFloatBehindTheFabric) {
    handDesign();
    ConversionSettings &cs = conversionSettings;
    for (int page = 0; page < 3; ++page) setWeave(page * 256 + 3, {"0"});
    setWeave(512 + 3, {"10"});
    cs.protectWeftWish8 = 1;
    cs.coupeLength = 3;
    ASSERT_EQ(convert("123", 1), 1);
    std::vector<std::string> want = kHandWeave;
    // Row 112220 on weft 2: the float over ends 5, 0, 1 (colours 0 and 1,
    // warp effect) is raised; ends 5 and 1 (cut bit clear) are lowered and
    // bind the ground pick 3 (ground cut weave clear).
    want[5] = "100000";
    want[3] = "000100";
    EXPECT_EQ(weaveRows(), want);
    EXPECT_EQ(multiWeftCutLength, 4);  // 3 - 2 x 1 - 4, at least 4
    // On the face: the float lies lowered, its protected ends raised.
    SetUp();
    handDesign();
    for (int page = 0; page < 3; ++page) setWeave(page * 256 + 3, {"0"});
    setWeave(512 + 3, {"10"});
    cs.protectWeftWish8 = 1;
    cs.coupeLength = 3;
    cs.coupeOnFace = 1;
    cs.coupeKeepGround = 1;
    ASSERT_EQ(convert("123", 1), 1);
    want = kHandWeave;
    want[5] = "010001";  // ends 5, 0, 1 lowered, then 5 and 1 raised
    EXPECT_EQ(weaveRows(), want);
}

// Type 8 at the edges of a colour whose wish is lower-case (cut there):
// the first and last P ends of its run next to warp-effect colour take the
// inverse of the cut bit and bind the ground; the float of the warp-effect
// colour behind (not protected next to the cut colour) goes to the back.
TEST_F(MultiWeft, TypeEightEdgesOfCutColours) {
    for (int keepGround = 0; keepGround < 2; ++keepGround) {
        SetUp();
        setDesign({"0001111000"}, 2);
        ConversionSettings &cs = conversionSettings;
        cs.extraWeftWishSystems = 2;
        cs.alwaysWeftWish = 1;
        cs.protectWeftWish8 = 2;
        cs.coupeLength = 5;
        cs.coupeKeepGround = keepGround;
        setWeave(0, {"0"});
        setWeave(1, {"0"});
        setWeave(2, {"1"});  // the ground's cut weave
        setWeave(256 + 0, {"1"});
        setWeave(256 + 1, {"0"});
        setLetter(256 + 1, 'c');
        setWeave(256 + 2, {"1100"});
        ASSERT_EQ(convert("12", 1), 1);
        EXPECT_EQ(rowText(1), "1111001111") << keepGround;
        EXPECT_EQ(rowText(0), keepGround ? "0000000000" : "0001111000");
        EXPECT_EQ(weftColours(), (std::vector<int>{25, 27}));
    }
}

// Binding the ground at a cut reaches the last ground pick and each of the
// two picks before it that is a ground pick, also past an extra-weft pick:
// with the wefts 0 1 0 1, the second extra pick binds pick 2 at the ground's
// row and pick 0 at the row two before it.
TEST_F(MultiWeft, TypeEightBindsGroundPicksPastAnExtraPick) {
    setDesign({"0001111000"}, 2);
    ConversionSettings &cs = conversionSettings;
    cs.extraWeftWishSystems = 2;
    cs.alwaysWeftWish = 1;
    cs.protectWeftWish8 = 2;
    cs.coupeLength = 5;
    setWeave(0, {"0"});
    setWeave(1, {"0"});
    setWeave(2, {"1", "0"});  // the ground's cut weave: row 0 raised, row 1 lowered
    setWeave(256 + 0, {"1"});
    setWeave(256 + 1, {"0"});
    setLetter(256 + 1, 'c');
    setWeave(256 + 2, {"1100"});
    ASSERT_EQ(convert("1 2 1 2", 1), 1);
    ASSERT_EQ(std::vector<int>(weftLayout, weftLayout + weftLayoutLength), (std::vector<int>{0, 1, 0, 1}));
    ASSERT_EQ(weaveState.picks, 4);
    // Pick 1 bound pick 0 at row 0; pick 3 binds pick 2 at row 1 and pick 0
    // at row 1 - 2, that is row 1 again.
    EXPECT_EQ(rowText(0), "0000000000");
    EXPECT_EQ(rowText(2), "0000000000");
    EXPECT_EQ(rowText(1), "1111001111");
    EXPECT_EQ(rowText(3), "1111001111");
}

// Long floats of an inserted extra-weft pick get one end raised near their
// middle where the same weft's neighbouring picks do not bind.
TEST_F(MultiWeft, LongFloatsAreTied) {
    struct Case {
        int attach;
        std::string pick1, pick3;
    } cases[] = {
        {3, "1000001000", "0010010000"},  // middle and the next end taken, then the end after
        {9, "1000000000", "0000010000"},  // runs of 9 are not longer than 9
    };
    for (const Case &c : cases) {
        SetUp();
        WeaveDraftState &st = weaveState;
        const std::vector<std::string> rows = {"1111111111", "1000000000", "1111111111",
                                               "0000010000", "1111111111", "0100000000"};
        ASSERT_TRUE(resizeMatrix(&st.weave, 10, 6));
        st.ends = 10;
        st.picks = 6;
        for (int p = 0; p < 6; ++p)
            for (int x = 0; x < 10; ++x) setMatrixBit(&st.weave, x, p, rows[size_t(p)][size_t(x)] == '1');
        weftLayout[0] = 0;
        weftLayout[1] = 1;
        weftLayoutLength = 2;
        conversionSettings.skipWeftWish2 = 1;
        conversionSettings.attachWeftWish = c.attach;
        const uint8_t inserted[6] = {1, 1, 1, 1, 1, 0};
        tieLongFloats(inserted);
        EXPECT_EQ(rowText(1), c.pick1) << c.attach;
        EXPECT_EQ(rowText(3), c.pick3) << c.attach;
        EXPECT_EQ(rowText(5), "0100000000") << c.attach;
        // Off while SKIP_WW= is 0.
        conversionSettings.skipWeftWish2 = 0;
        setMatrixBit(&st.weave, 6, 1, 0);
        tieLongFloats(inserted);
        EXPECT_EQ(rowText(1), "1000000000");
    }
}

// The tie looks for a free end at the middle, then at up to three ends after
// it, then at the end before it.
TEST_F(MultiWeft, LongFloatTieTriesThreeEndsAfterTheMiddle) {
    struct Case {
        std::string pick5, pick3;
    } cases[] = {
        {"0000000000", "0010010000"},  // middle (0) and 1 bound by pick 1: end 2
        {"0010000000", "0001010000"},  // 2 bound too: end 3
        {"0011000000", "0000010001"},  // 0 to 3 bound: the end before the middle
    };
    for (const Case &c : cases) {
        SetUp();
        WeaveDraftState &st = weaveState;
        const std::vector<std::string> rows = {"1111111111", "1100000000", "1111111111",
                                               "0000010000", "1111111111", c.pick5};
        ASSERT_TRUE(resizeMatrix(&st.weave, 10, 6));
        st.ends = 10;
        st.picks = 6;
        for (int p = 0; p < 6; ++p)
            for (int x = 0; x < 10; ++x) setMatrixBit(&st.weave, x, p, rows[size_t(p)][size_t(x)] == '1');
        weftLayout[0] = 0;
        weftLayout[1] = 1;
        weftLayoutLength = 2;
        conversionSettings.skipWeftWish2 = 1;
        conversionSettings.attachWeftWish = 3;
        const uint8_t inserted[6] = {1, 1, 1, 1, 1, 0};
        tieLongFloats(inserted);
        EXPECT_EQ(rowText(1), "1100001000") << c.pick5;
        EXPECT_EQ(rowText(3), c.pick3) << c.pick5;
        EXPECT_EQ(rowText(5), c.pick5);
    }
}

// ---- edge cases -------------------------------------------------------------------

TEST_F(MultiWeft, EdgeCases) {
    // One weft system: the driver converts as type 3.
    handDesign();
    conversionSettings.extraWeftWishSystems = 1;
    conversionSettings.conversionType = 7;
    runConversion("0");
    EXPECT_EQ(conversionSettings.conversionType, 3);
    EXPECT_EQ(weaveState.picks, 4);

    // Every weft always inserted: no colour 49, no grouping text.
    SetUp();
    handDesign();
    conversionSettings.alwaysWeftWish = 3;
    ASSERT_EQ(convert("123", 0), 1);
    EXPECT_EQ(weftColours(), (std::vector<int>{25, 26, 27, 25, 26, 27, 25, 26, 27, 25, 26, 27}));
    EXPECT_EQ(weaveRows()[10], "011101");
    EXPECT_EQ(multiWeftGroupingText, "");

    // An optional weft whose present colours are all warp effect, without
    // wishes: left out (pick 10, row 000000, weft 1), colour 49, all raised.
    SetUp();
    handDesign();
    ASSERT_EQ(convert("123", 0), 1);
    EXPECT_EQ(weaveRows()[10], "111111");
    EXPECT_EQ(weftColours()[10], 49);

    // MINIMUM_WW= 2 with only the ground needed: the group's last pick goes in.
    SetUp();
    handDesign();
    conversionSettings.minimumWeftWish = 2;
    ASSERT_EQ(convert("123", 0), 1);
    EXPECT_EQ(weftColours(), (std::vector<int>{25, 26, 49, 25, 26, 27, 25, 26, 49, 25, 49, 27}));

    // An extra-page slot without weave takes the default weave (all raised)
    // once the completeness check has passed.
    SetUp();
    handDesign();
    partial = 1;
    freeWeaveEntry(&jacquardAssignment.weaveEntries[256 + 0]);
    conversionSettings.alwaysWeftWish = 2;
    ASSERT_EQ(convert("123", 0), 1);
    EXPECT_EQ(weaveRows()[10], "111111");
    EXPECT_EQ(weftColours()[10], 26);
    EXPECT_EQ(weaveRows()[1], "101001");  // row 011110: ends 0 and 5 default

    // A colour position past 256 on a high page: slot 15 x 256 + position
    // past the assignment (4608 slots) takes the default weave (all raised);
    // the last slot, 4607, keeps its own.
    const struct {
        int position;
        bool ownWeave;
        const char *pick1;
    } highPage[] = {{1000, false, "10"}, {768, false, "10"}, {767, true, "00"}};
    for (const auto &c : highPage) {
        SCOPED_TRACE(15 * 256 + c.position);
        SetUp();
        setDesign({"01"}, 1001);
        partial = 1;
        jacquardAssignment.colorSlot[0] = uint16_t(c.position);
        conversionSettings.extraWeftWishSystems = 16;
        conversionSettings.alwaysWeftWish = 16;
        setWeave(c.position, {"0"});
        setWeave(1, {"0"});
        setWeave(15 * 256 + 1, {"0"});
        if (c.ownWeave) setWeave(15 * 256 + c.position, {"0"});
        weftLayout[0] = 0;
        weftLayout[1] = 15;
        weftLayoutLength = 2;
        ASSERT_EQ(convert(nullptr, 0), 1);
        EXPECT_EQ(weaveRows(), (std::vector<std::string>{"00", c.pick1}));
        EXPECT_EQ(weftColours(), (std::vector<int>{25, 40}));
    }
}

// Twelve wishes on the ground page with sixteen wefts, all always
// inserted: wefts 0 to 10 take the first eleven wishes, wefts 11 to 15 keep
// their own colours (25 + weft); the ground pick then takes the first wish.
TEST_F(MultiWeft, GroundWishTableStopsAtWeftTen) {
    setDesign({"0123456789:;"}, 12);
    partial = 1;
    conversionSettings.extraWeftWishSystems = 16;
    conversionSettings.alwaysWeftWish = 16;
    for (int c = 0; c < 12; ++c) setLetter(c, char('B' + c));
    for (int w = 0; w < 16; ++w) weftLayout[w] = uint8_t(w);
    weftLayoutLength = 16;
    ASSERT_EQ(convert(nullptr, 0), 1);
    std::vector<int> want = {26};
    for (int w = 1; w <= 10; ++w) want.push_back(26 + w);
    for (int w = 11; w < 16; ++w) want.push_back(25 + w);
    EXPECT_EQ(weftColours(), want);
}

// Double cut: a design of two colours on 100 ends, X (weft effect on the
// extra page) and Y (warp effect) with Y runs 5..15 and 50..70: cut
// positions 10 and 60 on every extra pick.
const char kTwoFloats[] =
    "0000011111111111000000000000000000000000000000000011111111111111111111100000000000000000000000000000";
const char kOneFloat[] =
    "0000011111111111000000000000000000000000000000000000000000000000000000000000000000000000000000000000";

void doubleCutDesign(const std::vector<std::string> &rows) {
    setDesign(rows, 2);
    ConversionSettings &cs = conversionSettings;
    cs.extraWeftWishSystems = 2;
    cs.alwaysWeftWish = 1;
    cs.doubleCoupe = 1;
    cs.coupeProtectAlways = 1;
    cs.coupeLength = 30;
    setWeave(0, {"10", "01"});
    setWeave(1, {"10", "01"});
    setWeave(2, {"0"});
    setWeave(256 + 0, {"0"});
    setWeave(256 + 1, {"1"});
    setWeave(256 + 2, {"1"});
}

std::string ends(std::initializer_list<std::pair<int, int>> raised) {
    std::string s(100, '0');
    for (const auto &[a, b] : raised)
        for (int x = a; x <= b; ++x) s[size_t(x)] = '1';
    return s;
}

TEST_F(MultiWeft, DoubleCutCopies) {
    const std::string plain = ends({{5, 15}, {50, 70}});
    // Second copy: 10..59 to the back; first copy: 60..99 and 0..9.
    const std::string second = ends({{5, 70}});
    const std::string first = ends({{0, 15}, {50, 99}});
    struct Case {
        int exchange;
        std::vector<std::string> extra;  // picks 1, 2, 4, 5, 7, 8
    } cases[] = {
        {0, {first, second, second, first, first, second}},
        {1, {second, first, first, second, second, first}},
        {2, {second, first, second, first, second, first}},
    };
    for (const Case &c : cases) {
        SetUp();
        doubleCutDesign({kTwoFloats, kTwoFloats, kTwoFloats});
        conversionSettings.doubleCoupeExchange = c.exchange;
        ASSERT_EQ(convert("12", 1), 1);
        ASSERT_EQ(weaveState.picks, 9);
        const std::vector<std::string> rows = weaveRows();
        EXPECT_EQ((std::vector<std::string>{rows[1], rows[2], rows[4], rows[5], rows[7], rows[8]}), c.extra)
            << "exchange " << c.exchange;
        EXPECT_EQ(pickCount, 9);
        EXPECT_EQ(weftColours(), (std::vector<int>{25, 26, 26, 25, 26, 26, 25, 26, 26}));
        EXPECT_TRUE(multiWeftCutErrors.empty());
        // Each design row's ground pick with both copies of its weft-1 pick.
        EXPECT_EQ(multiWeftGroupingText, "3(3) ");
    }
    (void)plain;
}

// A pick with a single cut position: the cut error names its second copy,
// which goes wholly to the back; the next marked pick starts on its second
// copy.
TEST_F(MultiWeft, SingleCutPositionIsAnError) {
    doubleCutDesign({kTwoFloats, kOneFloat});
    std::string shown;
    static std::string *sink = &shown;
    multiWeftLinks.showErrorText = [](const char *text) { *sink = text; };
    ASSERT_EQ(convert("12", 1), 1);
    ASSERT_EQ(weaveState.picks, 6);
    const std::vector<std::string> rows = weaveRows();
    EXPECT_EQ(rows[1], ends({{5, 15}}));
    EXPECT_EQ(rows[2], std::string(100, '1'));
    EXPECT_EQ(rows[4], ends({{0, 15}, {50, 99}}));
    EXPECT_EQ(rows[5], ends({{5, 70}}));
    EXPECT_EQ(multiWeftCutErrors, std::vector<int>{2});
    EXPECT_EQ(shown, "Double cut in a pick\nWeft: 2");
    // A silent conversion shows the cut error too.
    shown.clear();
    jacquardAssignment.silentConversion = 1;
    ASSERT_EQ(convert("12", 1), 1);
    jacquardAssignment.silentConversion = 0;
    EXPECT_EQ(multiWeftCutErrors, std::vector<int>{2});
    EXPECT_EQ(shown, "Double cut in a pick\nWeft: 2");
}

// Doubling every extra pick of 65532 stops at 65533 picks.
TEST_F(MultiWeft, DoubledPicksAreCapped) {
    doubleCutDesign({"00110011", "00110011"});
    designImage.jacquardWeaveHeight = 32766;
    ASSERT_EQ(convert("12", 1), 1);
    EXPECT_EQ(weaveState.picks, 65533);
    EXPECT_EQ(pickCount, 65533);
    EXPECT_EQ(yExpansionLength, 65533);
    // 21844 whole groups of a ground pick and two copies, then one ground pick.
    EXPECT_EQ(weaveState.weftThreadColors[65531], 26);
    EXPECT_EQ(weaveState.weftThreadColors[65532], 25);
}

}  // namespace
