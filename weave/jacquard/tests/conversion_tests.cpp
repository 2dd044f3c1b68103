// The colour-to-weave assignment, the conversion driver with its tables and
// selvedges, the single-weft kernel and the extra-weft layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "colour/colour_tables.h"
#include "fabric_common/color_entry.h"
#include "colour/patterns.h"
#include "simulation/render/thread_positions.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/weft_layout.h"
#include "qbase/random.h"
#include "weave_editor/insert_ops.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_size_ops.h"
#include "weave_editor/weave_state.h"

namespace {

int partial = 0;

void setWeave(WeaveEntry &e, const std::vector<std::string> &rows) {
    freeWeaveEntry(&e);
    const int h = int(rows.size()), w = int(rows[0].size());
    ASSERT_TRUE(allocMatrix(&e.matrix, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, rows[size_t(y)][size_t(x)] == '1');
}

void randomWeave(WeaveEntry &e, int w, int h, std::mt19937 &rng) {
    freeWeaveEntry(&e);
    allocMatrix(&e.matrix, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, int(rng() & 1));
}

// An indexed design of w x h pixels.
void setDesign(int w, int h, int colours, const std::vector<uint8_t> &pixels) {
    designImage.pixels = pixels;
    designImage.width = w;
    designImage.height = h;
    designImage.bytesPerRow = w;
    designImage.imageType = 1;
    designImage.designColorCount = colours;
    designImage.loaded = 1;
}

std::string rowText(const BitMatrix &m, int y, int w) {
    std::string s;
    for (int x = 0; x < w; ++x) s += getMatrixBit(&m, x, y) ? '1' : '0';
    return s;
}

class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        initWeaveDraftState();
        designImage = DesignImage();
        conversionSettings = ConversionSettings();
        for (WeaveEntry &e : jacquardAssignment.weaveEntries) freeWeaveEntry(&e);
        std::fill(std::begin(jacquardAssignment.slotWeftLetter), std::end(jacquardAssignment.slotWeftLetter), 0);
        for (int i = 0; i < kMaxDesignColors; ++i) jacquardAssignment.colorSlot[i] = uint16_t(i);
        jacquardAssignment.silentConversion = 0;
        if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
        for (int i = 0; i < kDesignPaletteSize; ++i) {
            DesignPalette[i].screenR = uint8_t(i * 7);
            DesignPalette[i].screenG = uint8_t(i * 3 + 1);
            DesignPalette[i].screenB = uint8_t(i * 5 + 2);
        }
        partial = 0;
        jacquardLinks = JacquardLinks();
        jacquardLinks.partialConversion = &partial;
        jacquardMessageCount = 0;
        beepCount = 0;
        qbase::seedRandom(7);
        weftLayoutLength = 1;
        weftLayout[0] = 0;
    }
};

// ---- weave entries ------------------------------------------------------------

TEST_F(Conversion, CopyAndSwapKeepWhatStaysWithTheRecord) {
    WeaveEntry source, target;
    source.shafts = 9;
    source.rowFloat = 4;
    source.optionBytes[2] = 7;
    setWeave(target, {"10", "01"});
    int32_t list[2] = {0, 1};
    target.columnList = list;
    std::strcpy(target.day, "12");
    copyWeaveEntry(&source, &target);  // from an entry without weave
    EXPECT_EQ(target.matrix.bits, nullptr);
    EXPECT_EQ(target.shafts, 9);
    EXPECT_EQ(target.rowFloat, 4);
    EXPECT_EQ(target.optionBytes[2], 7);
    EXPECT_EQ(target.columnList, list);
    EXPECT_STREQ(target.day, "12");
    setWeave(source, {"110", "011"});
    source.name = strdup("twill");
    copyWeaveEntry(&source, &source);  // onto itself: nothing
    EXPECT_EQ(rowText(source.matrix, 1, 3), "011");
    copyWeaveEntry(&source, &target);
    EXPECT_EQ(rowText(target.matrix, 0, 3), "110");
    EXPECT_STREQ(target.name, "twill");
    EXPECT_NE(target.name, source.name);

    WeaveEntry a, b;
    setWeave(a, {"1"});
    a.optionBytes[0] = 1;
    a.optionBytes[1] = 2;
    a.optionBytes[2] = 4;
    a.filterMatch = 1;
    a.unnamed = 3;
    a.columnList = list;
    std::strcpy(a.day, "07");
    b.shafts = 5;
    swapWeaveEntries(&a, &b);
    EXPECT_EQ(a.matrix.bits, nullptr);
    EXPECT_NE(b.matrix.bits, nullptr);
    EXPECT_EQ(a.shafts, 5);
    // The three option bytes move with the weave; the browser's filter
    // match, the unnamed byte, the column list and the date stay.
    EXPECT_EQ(b.optionBytes[0], 1);
    EXPECT_EQ(b.optionBytes[1], 2);
    EXPECT_EQ(b.optionBytes[2], 4);
    EXPECT_EQ(a.optionBytes[0], 0);
    EXPECT_EQ(a.filterMatch, 1);
    EXPECT_EQ(b.filterMatch, 0);
    EXPECT_EQ(a.unnamed, 3);
    EXPECT_EQ(a.columnList, list);
    EXPECT_STREQ(a.day, "07");
}

TEST_F(Conversion, DefaultPaletteAndOrder) {
    initDefaultJacquardPalette();
    EXPECT_EQ(designImage.designColorCount, 1536);
    const ColorEntry &e = DesignPalette[300];
    EXPECT_EQ(e.screenR, 44);
    EXPECT_EQ(e.screenG, 211);
    EXPECT_EQ(e.screenB, 0);
    EXPECT_EQ(jacquardAssignment.colorSlot[1400], 1400);
}

// An RGB design's 1536 colour positions each have their place in the order:
// the colour shown at a position past 256 is the one the order names there.
TEST_F(Conversion, ColourOrderCoversEveryPositionOfAnRgbDesign) {
    initDefaultJacquardPalette();
    designImage.imageType = 2;
    EXPECT_EQ(paletteAtPosition(1535), 1535);
    for (int p = 0; p < kMaxDesignColors; ++p)
        if (p != 300) setWeave(jacquardAssignment.weaveEntries[p], {"1"});
    // Position 300 shows palette entry 300 (44, 211, 0): not grey, so it
    // needs a weave.
    EXPECT_EQ(allColorsHaveWeaves(1), 0);
    // Positions 5 and 300 exchanged: 300 shows the grey entry 5.
    std::swap(designImage.colorOrder[0][5], designImage.colorOrder[0][300]);
    std::swap(jacquardAssignment.colorSlot[5], jacquardAssignment.colorSlot[300]);
    EXPECT_EQ(paletteAtPosition(300), 5);
    EXPECT_EQ(paletteAtPosition(5), 300);
    EXPECT_EQ(allColorsHaveWeaves(1), 1);
    EXPECT_EQ(allColorsHaveWeaves(0), 0);
}

// ---- completeness ------------------------------------------------------------

TEST_F(Conversion, CompletenessByTypeAndPartialConversion) {
    setDesign(2, 1, 2, {0, 1});
    struct Case {
        int type, partial, expected;
    } cases[] = {{3, 1, 1}, {7, 1, 1}, {8, 1, 1}, {4, 1, 0}, {9, 1, 0}, {3, 0, 0}, {8, 0, 0}};
    for (const Case &c : cases) {
        conversionSettings.conversionType = c.type;
        partial = c.partial;
        EXPECT_EQ(allColorsHaveWeaves(0), c.expected) << "type " << c.type << " partial " << c.partial;
    }
    // A grey colour may go without a weave only when allowGrey is set.
    partial = 0;
    conversionSettings.conversionType = 3;
    setWeave(jacquardAssignment.weaveEntries[0], {"1"});
    DesignPalette[1].screenR = DesignPalette[1].screenG = DesignPalette[1].screenB = 90;
    EXPECT_EQ(allColorsHaveWeaves(1), 1);
    jacquardMessageCount = 0;
    EXPECT_EQ(allColorsHaveWeaves(0), 0);
    EXPECT_EQ(jacquardLastMessage, 565);
    jacquardAssignment.silentConversion = 1;
    jacquardMessageCount = 0;
    EXPECT_EQ(allColorsHaveWeaves(0), 0);
    EXPECT_EQ(jacquardMessageCount, 0);
}

TEST_F(Conversion, TypeEightChecksTheExtraSlotOnEveryPage) {
    setDesign(5, 1, 5, {0, 1, 2, 3, 4});
    conversionSettings.conversionType = 8;
    conversionSettings.extraWeftWishSystems = 3;
    for (int page = 0; page < 3; ++page)
        for (int k = 0; k <= 5; ++k) setWeave(jacquardAssignment.weaveEntries[page * 256 + k], {"1"});
    EXPECT_EQ(allColorsHaveWeaves(0), 1);
    for (int slot : {5, 256, 261, 512, 517}) {
        freeWeaveEntry(&jacquardAssignment.weaveEntries[slot]);
        EXPECT_EQ(allColorsHaveWeaves(0), 0) << slot;
        setWeave(jacquardAssignment.weaveEntries[slot], {"1"});
    }
    freeWeaveEntry(&jacquardAssignment.weaveEntries[518]);
    freeWeaveEntry(&jacquardAssignment.weaveEntries[6]);
    EXPECT_EQ(allColorsHaveWeaves(0), 1);
}

// ---- expansion tables ----------------------------------------------------------

TEST_F(Conversion, GroundExpansionDuplicatesQuietColumns) {
    const int W = 300, H = 4;
    std::vector<uint8_t> px(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) px[size_t(y) * W + x] = uint8_t((x / 2 + y) % 2);
    // Columns 100 .. 109 are one colour from top to bottom: fewest changes.
    for (int y = 0; y < H; ++y)
        for (int x = 100; x < 110; ++x) px[size_t(y) * W + x] = 2;
    setDesign(W, H, 3, px);
    designImage.jacquardWeaveWidth = 1000;
    designImage.jacquardWeaveHeight = 4;
    conversionSettings.resizeOnlyOnGround = 1;
    designImage.divisionX = 3;
    buildXExpansionTable();
    ASSERT_EQ(xExpansionLength, 1000);
    std::map<int, int> uses;
    for (int i = 0; i < 1000; ++i) ++uses[xExpansionTable[i]];
    int extra = 0;
    for (int x = 0; x < W; ++x) {
        ASSERT_GE(uses[x], 3) << x;
        if (uses[x] > 3) {
            // Column 100 and 109 change colour on one side only.
            EXPECT_TRUE(x >= 101 && x <= 108) << x;
            extra += uses[x] - 3;
        }
    }
    EXPECT_EQ(extra, 100);
    EXPECT_EQ(xExpansionTable[1000], 0);
    EXPECT_EQ(beepCount, 0);
    // The order of the repeats is kept: the table never steps back within a repeat.
    int wraps = 0;
    for (int i = 1; i < 1000; ++i) wraps += xExpansionTable[i] < xExpansionTable[i - 1];
    EXPECT_EQ(wraps, 2);

    designImage.divisionX = 2;
    buildXExpansionTable();
    EXPECT_EQ(beepCount, 1);
    for (int i : {0, 1, 499, 500, 999}) EXPECT_EQ(xExpansionTable[i], int(int64_t(i) * 300 * 2 / 1000 % 300)) << i;
}

TEST_F(Conversion, PickZeroShowsTheBottomRow) {
    setDesign(2, 5, 2, std::vector<uint8_t>(10, 0));
    designImage.jacquardWeaveWidth = 2;
    designImage.jacquardWeaveHeight = 5;
    buildXExpansionTable();
    ASSERT_EQ(yExpansionLength, 5);
    EXPECT_EQ(yExpansionTable[0], 4);
    EXPECT_EQ(yExpansionTable[4], 0);
    EXPECT_EQ(conversionPicks, 5);
    // Large sizes stay exact in 64 bits.
    setDesign(3, 65520, 1, std::vector<uint8_t>(size_t(3) * 65520, 0));
    designImage.jacquardWeaveHeight = 65533;
    designImage.divisionY = 20;
    buildXExpansionTable();
    const int64_t i = 65532;
    EXPECT_EQ(yExpansionTable[i], int(65519 - (i * 65520 * 20 / 65533) % 65520));
}


// A kernel facing a missing expansion table converts nothing: message 41.
TEST_F(Conversion, MissingTableConvertsNothing) {
    setDesign(2, 2, 1, {0, 0, 0, 0});
    setWeave(jacquardAssignment.weaveEntries[0], {"1"});
    designImage.jacquardWeaveWidth = designImage.jacquardWeaveHeight = 2;
    buildXExpansionTable();
    std::free(xExpansionTable);
    xExpansionTable = nullptr;
    const std::string before = rowText(weaveState.weave, 0, weaveState.ends);
    EXPECT_EQ(convertSingleWeft(), 0);
    EXPECT_EQ(jacquardLastMessage, 41);
    EXPECT_EQ(rowText(weaveState.weave, 0, weaveState.ends), before);
}

// ---- the driver -------------------------------------------------------------------

std::string captureConversion(const char *command) {
    std::fflush(stdout);
    char path[] = "/tmp/qconvXXXXXX";
    const int fd = mkstemp(path);
    const int saved = dup(1);
    dup2(fd, 1);
    runConversion(command);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out;
    char buf[512];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fd);
    unlink(path);
    return out;
}

TEST_F(Conversion, DriverCommands) {
    setDesign(4, 2, 2, {0, 0, 1, 1, 1, 1, 0, 0});
    designImage.jacquardWeaveWidth = 4;
    designImage.jacquardWeaveHeight = 2;
    setWeave(jacquardAssignment.weaveEntries[0], {"1"});
    setWeave(jacquardAssignment.weaveEntries[1], {"10", "01"});
    const std::string before = rowText(weaveState.weave, 0, weaveState.ends);
    // Incomplete assignment on command 49: no message, weave kept.
    freeWeaveEntry(&jacquardAssignment.weaveEntries[1]);
    EXPECT_EQ(captureConversion("49"), "");
    EXPECT_EQ(jacquardMessageCount, 0);
    EXPECT_EQ(conversionDone, 0);
    EXPECT_EQ(rowText(weaveState.weave, 0, weaveState.ends), before);
    setWeave(jacquardAssignment.weaveEntries[1], {"10", "01"});
    // Types 5 and 6 have no kernel: the weave stays, the timing line shows.
    for (int type : {5, 6}) {
        conversionSettings.conversionType = type;
        EXPECT_EQ(captureConversion("0").rfind("conversion 2x2 in ", 0), 0u) << type;
        EXPECT_EQ(conversionDone, 1);
    }
    // Type 7 with one weft system converts as type 3.
    conversionSettings.conversionType = 7;
    const std::string line = captureConversion("0");
    EXPECT_EQ(line.rfind("conversion 4x2 in ", 0), 0u) << line;
    EXPECT_EQ(conversionSettings.conversionType, 3);
    EXPECT_EQ(jacquardConversionCalls.lastMenuType, 3);
    // Pick 0 is the bottom design row (1 1 0 0).
    EXPECT_EQ(rowText(weaveState.weave, 0, 4), "1011");
    EXPECT_EQ(rowText(weaveState.weave, 1, 4), "1101");
    EXPECT_EQ(weaveFromDesign, 1);
    // The point tie rebuilds the ends from its own list after the
    // conversion, whatever the weave editor's list held before.
    conversionSettings.pointTieOn = 1;
    conversionSettings.pointTie = "4 3 2 1 1";
    insertPanelTexts[387] = "1";
    captureConversion("0");
    EXPECT_EQ(weaveState.ends, 5);
    EXPECT_EQ(rowText(weaveState.weave, 0, 5), "11011");
    EXPECT_EQ(rowText(weaveState.weave, 1, 5), "10111");
    conversionSettings.pointTieOn = 0;
    // Commands outside the conversion leave the weave alone.
    EXPECT_EQ(captureConversion("12"), "");
}

// The busy cursor goes off before the command is dispatched: the views are
// redrawn under the normal cursor.
TEST_F(Conversion, TheBusyCursorGoesOffBeforeTheDispatch) {
    setDesign(4, 2, 2, {0, 0, 1, 1, 1, 1, 0, 0});
    designImage.jacquardWeaveWidth = 4;
    designImage.jacquardWeaveHeight = 2;
    setWeave(jacquardAssignment.weaveEntries[0], {"1"});
    setWeave(jacquardAssignment.weaveEntries[1], {"10", "01"});
    conversionSettings.conversionType = 3;
    static int busyOff, busyOffAtRedraw;
    busyOff = 0, busyOffAtRedraw = -1;
    const JacquardLinks saved = jacquardLinks;
    jacquardLinks.endBusy = [] { ++busyOff; };
    jacquardLinks.redrawViews = [] { busyOffAtRedraw = busyOff; };
    captureConversion("0");
    jacquardLinks = saved;
    EXPECT_EQ(conversionDone, 1);
    EXPECT_EQ(busyOff, 1);
    EXPECT_EQ(busyOffAtRedraw, 1) << "the cursor was off when the views were redrawn";
}

// The weft spacing after a conversion: a spacing whose repeat does not
// divide the output picks is dropped before; a variable spacing becomes the
// variable weft density (its switch on) and the text is emptied.
TEST_F(Conversion, WeftSpacingAfterAConversion) {
    setDesign(4, 2, 2, {0, 0, 1, 1, 1, 1, 0, 0});
    designImage.jacquardWeaveWidth = 4;
    designImage.jacquardWeaveHeight = 4;
    setWeave(jacquardAssignment.weaveEntries[0], {"1"});
    setWeave(jacquardAssignment.weaveEntries[1], {"10", "01"});
    conversionSettings.conversionType = 3;
    conversionSettings.regulatorWeftWish = 0;
    struct Case {
        const char *spacing;
        int variable;
    } cases[] = {{"2", 0}, {"1 2", 1}, {"3", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spacing);
        patternKindEnabled[3] = 0;
        setSpacingText(1, c.spacing);
        updateThreadSpacing(1);
        captureConversion("0");
        EXPECT_EQ(conversionDone, 1);
        EXPECT_EQ(patternKindEnabled[3], c.variable);
        EXPECT_EQ(getSpacingText(1), "");
    }
    patternKindEnabled[3] = 0;
}

// The conversion binds the long floats of both faces, without a report.
TEST_F(Conversion, FixFloatsBindsBothFacesQuietly) {
    setDesign(8, 2, 1, std::vector<uint8_t>(16, 0));
    designImage.jacquardWeaveWidth = 8;
    designImage.jacquardWeaveHeight = 2;
    setWeave(jacquardAssignment.weaveEntries[0], {"0"});
    conversionSettings.conversionType = 3;
    conversionSettings.fixFloats = 1;
    const int keptLimits[4] = {floatLimits[0], floatLimits[1], floatLimits[32], floatLimits[33]};
    for (int k : {0, 1, 32, 33}) floatLimits[k] = 3;
    static int reports = 0;
    reports = 0;
    const auto keptShow = weaveSizeOpsUi.showInformationText;
    weaveSizeOpsUi.showInformationText = [](const char *) { ++reports; };
    captureConversion("0");
    EXPECT_EQ(conversionDone, 1);
    EXPECT_EQ(reports, 0);
    // Every pick's weft float on the face was bound.
    for (int y = 0; y < 2; ++y) EXPECT_NE(rowText(weaveState.weave, y, 8), "00000000") << y;
    weaveSizeOpsUi.showInformationText = keptShow;
    conversionSettings.fixFloats = 0;
    const int at[4] = {0, 1, 32, 33};
    for (int i = 0; i < 4; ++i) floatLimits[at[i]] = keptLimits[i];
}

TEST_F(Conversion, SelvedgesInBothModes) {
    setDesign(2, 2, 1, {0, 0, 0, 0});
    WeaveDraftState &st = weaveState;
    resizeMatrix(&st.weave, 2, 4);
    clearMatrixRect(&st.weave, 0, 0, 2, 4);
    st.ends = 2;
    st.picks = 4;
    setMatrixBit(&st.weave, 0, 0, 1);
    setMatrixBit(&st.weave, 1, 1, 1);
    designImage.designColorCount = 1;
    setWeave(jacquardAssignment.weaveEntries[1], {"100", "010"});
    conversionSettings.selvedgeWidth = 2;
    conversionSettings.rightSelvedgeOffset = 1;
    addSelvedges(0);
    ASSERT_EQ(st.ends, 6);
    // Left: bit (k mod 3, pick mod 2); right: ((k + 1) mod 3, pick mod 2).
    EXPECT_EQ(rowText(st.weave, 0, 6), "101000");
    EXPECT_EQ(rowText(st.weave, 1, 6), "010110");
    EXPECT_EQ(rowText(st.weave, 2, 6), "100000");
    // Multi-weft: the weft of a pick is the layout entry, each with its row
    // counter; page 1's selvedge weave is all raised.
    resizeMatrix(&st.weave, 2, 4);
    clearMatrixRect(&st.weave, 0, 0, 2, 4);
    st.ends = 2;
    weftLayout[0] = 0;
    weftLayout[1] = 1;
    weftLayoutLength = 2;
    setWeave(jacquardAssignment.weaveEntries[256 + 1], {"11"});
    addSelvedges(1);
    EXPECT_EQ(rowText(st.weave, 0, 6), "100000");  // ground row 0
    EXPECT_EQ(rowText(st.weave, 1, 6), "110011");  // weft 1 row 0
    EXPECT_EQ(rowText(st.weave, 2, 6), "010010");  // ground row 1
    // Past 65533 ends: bell, no selvedge.
    st.ends = 65520;
    conversionSettings.selvedgeWidth = 8;
    beepCount = 0;
    addSelvedges(0);
    EXPECT_EQ(st.ends, 65520);
    EXPECT_EQ(beepCount, 1);
}

TEST_F(Conversion, ColumnListsAndSatinKinds) {
    designImage.jacquardWeaveWidth = 10;
    setWeave(jacquardAssignment.weaveEntries[3], {"1000", "0100"});
    buildColumnLists();
    const int32_t *list = jacquardAssignment.weaveEntries[3].columnList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<int>(list, list + 6), (std::vector<int>{0, 1, 2, 3, 0, 1}));
    freeColumnLists();
    EXPECT_EQ(jacquardAssignment.weaveEntries[3].columnList, nullptr);

    WeaveEntry satin;
    allocMatrix(&satin.matrix, 5, 5);
    for (int y = 0; y < 5; ++y) setMatrixBit(&satin.matrix, (y * 2) % 5, y, 1);
    EXPECT_EQ(isSatinWeave(&satin, 1), 1);
    EXPECT_EQ(isSatinWeave(&satin, 0), 0);
    invertMatrixRect(&satin.matrix, 0, 0, 5, 5, 0);
    EXPECT_EQ(isSatinWeave(&satin, 0), 1);
    WeaveEntry wide;
    allocMatrix(&wide.matrix, 400, 400);
    for (int y = 0; y < 400; ++y) setMatrixBit(&wide.matrix, (y * 7) % 400, y, 1);
    EXPECT_EQ(isSatinWeave(&wide, 1), 0);
    EXPECT_EQ(isSatinWeave(&wide, 0), 0);
}

// More than 499 widths: the weaves past the cache still repeat their own columns.
TEST_F(Conversion, ManyWeaveWidthsKeepTheirColumns) {
    const int colours = 520;
    const int W = colours, H = 2;
    std::vector<uint8_t> px(size_t(W) * H);
    designImage.designColorCount = colours;
    // Pixel values stop at 255: the positions above come through colorSlot.
    for (int x = 0; x < W; ++x) px[size_t(x)] = px[size_t(W + x)] = uint8_t(x % 256);
    setDesign(W, H, colours, px);
    for (int c = 0; c < colours; ++c) {
        WeaveEntry &e = jacquardAssignment.weaveEntries[c];
        allocMatrix(&e.matrix, c + 2, 1);
        setMatrixBit(&e.matrix, 0, 0, 1);
        setMatrixBit(&e.matrix, 1, 0, 1);
    }
    designImage.jacquardWeaveWidth = W;
    designImage.jacquardWeaveHeight = H;
    jacquardAssignment.colorSlot[200] = 510;  // a width past the 499th
    const std::string out = captureConversion("0");
    EXPECT_NE(out.find("weave x expansion list too small\n"), std::string::npos);
    // End 201 of colour 510 (width 512) is its column 201: clear; every
    // pixel of value 200 sits at an end h with h mod 512 != 1.
    EXPECT_EQ(getMatrixBit(&weaveState.weave, 200, 0), 0);
    EXPECT_EQ(getMatrixBit(&weaveState.weave, 456, 1), 0);
    // Colour 1 (width 3) at end 1: column 1, raised.
    EXPECT_EQ(getMatrixBit(&weaveState.weave, 1, 0), 1);
}

// ---- the single-weft kernel against the formulas -------------------------------------

TEST_F(Conversion, SingleWeftMatchesAPlainPerCellLoop) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        SetUp();
        const int W = 1 + int(rng() % 40), H = 1 + int(rng() % 30), colours = 1 + int(rng() % 6);
        std::vector<uint8_t> px(size_t(W) * size_t(H));
        for (auto &p : px) p = uint8_t(rng() % colours);
        // Runs of equal pixels now and then.
        for (size_t i = 1; i < px.size(); ++i)
            if (rng() % 3 == 0) px[i] = px[i - 1];
        setDesign(W, H, colours, px);
        for (int c = 0; c < colours; ++c)
            if (round % 5 != 0 || c != 0) randomWeave(jacquardAssignment.weaveEntries[c], 1 + int(rng() % 12), 1 + int(rng() % 12), rng);
        partial = round % 5 == 0;  // colour 0 then takes the raised 1 x 1 weave
        const bool sameSize = round % 4 == 0;
        const int E = sameSize ? W : 1 + int(rng() % 200), P = sameSize ? H : 1 + int(rng() % 120);
        designImage.jacquardWeaveWidth = E;
        designImage.jacquardWeaveHeight = P;
        const int DX = sameSize ? 1 : 1 + int(rng() % 20), DY = 1 + int(rng() % 20);
        designImage.divisionX = DX;
        designImage.divisionY = DY;
        const int gx = int(rng() % 4), gy = 1 + int(rng() % 3);
        conversionSettings.jacquardSystem[0] = gx;
        conversionSettings.jacquardSystem[1] = gy;
        captureConversion("0");
        ASSERT_EQ(weaveState.ends, E);
        ASSERT_EQ(weaveState.picks, P);
        for (int i = 0; i < P; ++i) {
            const int pi = gy > 1 ? i - i % gy : i;
            const int y = DY == 1 && P == H ? H - 1 - pi : int(H - 1 - (int64_t(pi) * H * DY / P) % H);
            for (int h = 0; h < E; ++h) {
                const int hh = gx > 1 ? h - h % gx : h;
                const int x = int(int64_t(hh) * W * DX / E % W);
                const int p = px[size_t(y) * size_t(W) + size_t(x)];
                const WeaveEntry &e = jacquardAssignment.weaveEntries[p];
                const int want = e.matrix.bits ? getMatrixBit(&e.matrix, h % e.matrix.width, i % e.matrix.height) : 1;
                ASSERT_EQ(getMatrixBit(&weaveState.weave, h, i), want)
                    << "round " << round << " end " << h << " pick " << i;
            }
        }
    }
}


// A warp-faced and a weft-faced 5-end satin meet along the diagonal. The
// boundary pass raises a lowered warp-faced point that has a lowered
// weft-faced neighbour and lowers a raised weft-faced point that has a raised
// warp-faced neighbour; the floats it makes longer than the limits (longest
// colour float 4, limit 6) are cut by the float passes on both faces; the
// float-check flag is as before. The longest weft float of
// the colour weaves (4) gives the face limit 6, the longest warp float (1) the
// back limit 3: on the inverted weave the back limit is the one in force.
// Those limits stay in the first and seventeenth pairs.
TEST_F(Conversion, SatinRepairAlongADiagonal) {
    const int N = 10;
    std::vector<uint8_t> px(size_t(N) * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) px[size_t(y) * N + x] = x < y ? 0 : 1;
    setDesign(N, N, 2, px);
    designImage.jacquardWeaveWidth = designImage.jacquardWeaveHeight = N;
    for (int c = 0; c < 2; ++c) {
        WeaveEntry &e = jacquardAssignment.weaveEntries[c];
        allocMatrix(&e.matrix, 5, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) setMatrixBit(&e.matrix, x, y, (x == (2 * y) % 5) == (c == 1));
        e.rowFloat = 4;
        e.columnFloat = 1;
    }
    conversionSettings.fixSatin = 1;
    int limits[64];
    for (int i = 0; i < 64; ++i) limits[i] = floatLimits[i] = 100 + i;
    showFloatMarks = 0;
    captureConversion("0");
    // Pick i shows design row N - 1 - i.
    auto colour = [&](int x, int pick) { return px[size_t(N - 1 - pick) * N + size_t(x)]; };
    auto plain = [&](int x, int pick) {
        const int c = colour(x, pick);
        return int((x % 5 == (2 * (pick % 5)) % 5) == (c == 1));
    };
    // The boundary pass on the plain conversion.
    std::vector<std::vector<int>> want(N, std::vector<int>(N));
    int flips = 0;
    for (int r = 0; r < N; ++r)
        for (int j = 0; j < N; ++j) {
            const int k = colour(j, r) == 0 ? 0 : 1;  // colour 0 warp-faced, 1 weft-faced
            const int v = plain(j, r);
            int w = v;
            const int nj[4] = {j, j, (j + N - 1) % N, (j + 1) % N};
            const int nr[4] = {(r + N - 1) % N, (r + 1) % N, r, r};
            for (int q = 0; q < 4; ++q) {
                const int nk = colour(nj[q], nr[q]) == 0 ? 0 : 1, nv = plain(nj[q], nr[q]);
                if (k == 0 && !v && nk == 1 && !nv) w = 1;
                if (k == 1 && v && nk == 0 && nv) w = 0;
            }
            flips += w != v;
            want[size_t(r)][size_t(j)] = w;
        }
    // Marks: raised runs along an end and lowered runs along a pick longer
    // than the limit (cyclic), on the weave as it stands (up = the value that
    // floats).
    auto marksOf = [&](int up, int limit) {
        std::vector<std::vector<int>> m(N, std::vector<int>(N, 0));
        for (int j = 0; j < N; ++j)
            for (int r = 0; r < N; ++r) {
                int len = 0;
                while (len < N && want[size_t((r + len) % N)][size_t(j)] == up) ++len;
                if (len > limit && (len == N || want[size_t((r + N - 1) % N)][size_t(j)] != up))
                    for (int t = 0; t < len; ++t) m[size_t((r + t) % N)][size_t(j)] = 1;
            }
        for (int r = 0; r < N; ++r)
            for (int j = 0; j < N; ++j) {
                int len = 0;
                while (len < N && want[size_t(r)][size_t((j + len) % N)] == !up) ++len;
                if (len > limit && (len == N || want[size_t(r)][size_t((j + N - 1) % N)] != !up))
                    for (int t = 0; t < len; ++t) m[size_t(r)][size_t((j + t) % N)] = 1;
            }
        return m;
    };
    for (int pass = 0; pass < 2; ++pass) {
        const auto m = marksOf(pass == 0 ? 1 : 0, pass == 0 ? 6 : 3);
        auto marked = [&](int j, int r) { return m[size_t((r + N) % N)][size_t((j + N) % N)] != 0; };
        for (int r = 0; r < N; ++r)
            for (int j = 0; j < N; ++j) {
                if (!marked(j, r)) continue;
                const int bit = plain(j, r);
                const bool across = marked(j - 1, r) && marked(j + 1, r), along = marked(j, r - 1) && marked(j, r + 1);
                if (pass == 0 ? bit && across : !bit && across) want[size_t(r)][size_t(j)] = 1;
                else if (pass == 0 ? !bit && along : bit && along) want[size_t(r)][size_t(j)] = 0;
            }
    }
    for (int r = 0; r < N; ++r)
        for (int j = 0; j < N; ++j)
            EXPECT_EQ(getMatrixBit(&weaveState.weave, j, r), want[size_t(r)][size_t(j)]) << "end " << j << " pick " << r;
    EXPECT_GT(flips, 0);
    // The first and seventeenth limit pairs keep the repair's (6, 3), the
    // others are as before.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(floatLimits[i], i == 0 || i == 32 ? 6 : i == 1 || i == 33 ? 3 : limits[i]) << i;
    EXPECT_EQ(showFloatMarks, 0);
    // Weft-faced satins only: no repair.
    invertMatrixRect(&jacquardAssignment.weaveEntries[0].matrix, 0, 0, 5, 5, 0);
    captureConversion("0");
    for (int r = 0; r < N; ++r)
        for (int j = 0; j < N; ++j)
            EXPECT_EQ(getMatrixBit(&weaveState.weave, j, r), int(j % 5 == (2 * (r % 5)) % 5)) << j << " " << r;
}

// ---- extra-weft layout ----------------------------------------------------------

std::vector<int> layoutOf(const char *text, int systems) {
    parseWeftLayoutText(text, systems);
    return std::vector<int>(weftLayout, weftLayout + weftLayoutLength);
}

TEST_F(Conversion, LayoutTexts) {
    struct Case {
        const char *text;
        int systems;
        std::vector<int> layout;
        int bells;
    } cases[] = {
        {"", 4, {0, 1, 2, 3}, 0},
        {"2", 4, {0, 0, 1, 2, 3}, 0},
        {"2 1 3 1", 4, {0, 2, 0, 1}, 0},
        {"1222222222", 2, {0, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 1},
        {"0", 3, {0, 1, 2}, 1},
        {"22", 2, {0, 1}, 1},
        {"15", 3, {0, 1}, 1},
        {"1-2", 2, {0, 1}, 1},
    };
    for (const Case &c : cases) {
        beepCount = 0;
        EXPECT_EQ(layoutOf(c.text, c.systems), c.layout) << '"' << c.text << '"';
        EXPECT_EQ(beepCount, c.bells) << '"' << c.text << '"';
    }
}

TEST_F(Conversion, PickSequenceAndLabel) {
    setDesign(2, 10, 2, std::vector<uint8_t>(20, 0));
    conversionSettings.conversionType = 8;
    conversionSettings.extraWeftWishSystems = 2;
    parseWeftLayoutText("12", 2);
    buildWeftPickSequence(40000, 0);
    EXPECT_EQ(requestedGroundPicks, 32766);
    EXPECT_EQ(designImage.jacquardWeaveHeight, 32766);
    EXPECT_EQ(pickCount, 65532);
    EXPECT_EQ(weftPickCounts[0], 32766);
    // Row q of the ground picks: H - 1 - (q * H / g) mod H; both picks of a
    // row weave the same design row.
    EXPECT_EQ(yExpansionTable[0], 9);
    EXPECT_EQ(yExpansionTable[1], 9);
    EXPECT_EQ(yExpansionTable[65531], int(9 - (int64_t(32765) * 10 / 32766) % 10));

    buildWeftPickSequence(100, 0);
    EXPECT_EQ(weftPickLabelText(2), "Picks per weft:");
    parseWeftLayoutText("112", 2);
    buildWeftPickSequence(100, 0);
    EXPECT_EQ(weftPickCounts[0], 100);
    EXPECT_EQ(weftPickCounts[1], 50);
    EXPECT_EQ(weftPickLabelText(2), "Picks per weft: - 1:100,2:50");
}

TEST_F(Conversion, SplitAndCompose) {
    setDesign(2, 2, 1, {0, 0, 0, 0});
    conversionSettings.conversionType = 8;
    conversionSettings.extraWeftWishSystems = 2;
    parseWeftLayoutText("121212", 2);
    WeaveEntry four;
    setWeave(four, {"1000", "0100", "0010", "0001"});
    EXPECT_EQ(splitWeaveByWeft(&four, "split"), 1);
    EXPECT_EQ(rowText(jacquardAssignment.weaveEntries[0].matrix, 1, 4), "0010");
    EXPECT_EQ(rowText(jacquardAssignment.weaveEntries[256].matrix, 1, 4), "0001");
    EXPECT_EQ(jacquardAssignment.weaveEntries[0].matrix.height, 2);
    EXPECT_STREQ(jacquardAssignment.weaveEntries[0].name, "split");
    WeaveEntry three;
    setWeave(three, {"100", "010", "001"});
    beepCount = 0;
    EXPECT_EQ(splitWeaveByWeft(&three, nullptr), 0);
    EXPECT_EQ(beepCount, 1);

    // Page weaves 4 and 6 wide compose a 12-wide weave; 2047 and 2 give 2048.
    parseWeftLayoutText("12", 2);
    setWeave(jacquardAssignment.weaveEntries[0], {"1100", "0011"});
    setWeave(jacquardAssignment.weaveEntries[256], {"100000"});
    jacquardAssignment.slotWeftLetter[256] = encodeWeftLetter('C');
    drawExtraWeftLayoutRow(0, 0, 1, 0, 0, 0);
    const BitMatrix &c = jacquardAssignment.weaveEntries[kComposedPage * 256].matrix;
    ASSERT_NE(c.bits, nullptr);
    EXPECT_EQ(c.width, 12);
    EXPECT_EQ(c.height, 4);  // ground rows 0, 1 and the extra weft's one row
    EXPECT_EQ(rowText(c, 0, 12), "110011001100");
    EXPECT_EQ(rowText(c, 1, 12), "100000100000");
    EXPECT_EQ(rowText(c, 2, 12), "001100110011");
    EXPECT_EQ(pickLetters[0], 25);
    EXPECT_EQ(pickLetters[1], 'C' - 40);
    freeWeaveEntry(&jacquardAssignment.weaveEntries[0]);
    allocMatrix(&jacquardAssignment.weaveEntries[0].matrix, 2047, 1);
    setWeave(jacquardAssignment.weaveEntries[256], {"10"});
    drawExtraWeftLayoutRow(0, 0, 1, 0, 0, 0);
    EXPECT_EQ(jacquardAssignment.weaveEntries[kComposedPage * 256].matrix.width, 2048);
}

}  // namespace
