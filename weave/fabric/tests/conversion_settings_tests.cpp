// The conversion settings of jacquard fabrics and conversion-settings files:
// sections written by the test from the file layout, read by
// readConversionSettings onto a three-colour indexed design image.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "fabric/conversion_settings.h"
#include "fabric/current_file.h"
#include "fabric/fabric_state.h"
#include "fabric_common/text_tags.h"
#include "jacquard/design_image.h"
#include "qtest.h"
#include "weave_writer.h"

using weavegen::line;

namespace {

// A weave block of the given rows.
std::string block(const weavegen::Rows &rows) {
    const int ends = int(rows[0].size());
    return line("BINDING") + line("DIM=", std::to_string(ends) + " " + std::to_string(rows.size())) +
           line("BATMAP=") + weavegen::weaveBytes(rows, ends) + line("END");
}

const weavegen::Rows kTwill = {"1100", "0110", "0011", "1001"};
const weavegen::Rows kPlain = {"10", "01"};

// Design colours: 0 black, 1 red, 2 blue.
void setImage(int type) {
    initTextTagLengths();
    DesignImage &im = designImage;
    im.imageType = type;
    im.designColorCount = 3;
    im.loaded = 1;
    for (auto &row : im.colorOrder)
        for (auto &v : row) v = 0;
    im.colorOrderSet = 0;
    im.currentColor = 0;
    if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
    const uint8_t rgb[3][3] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
    for (int c = 0; c < 3; ++c) {
        DesignPalette[c].screenR = rgb[c][0];
        DesignPalette[c].screenG = rgb[c][1];
        DesignPalette[c].screenB = rgb[c][2];
    }
    conversionSettings = ConversionSettings{};
    fabricFollowUp.filCoupe = 0;
}

int readText(const std::string &text, int imageType = 1) {
    static qtest::TempDir dir;
    setImage(imageType);
    const std::string path = dir.file("settings.cnv");
    EXPECT_TRUE(qtest::writeFile(path, text));
    EXPECT_EQ(openCurrentFile(path.c_str()), 1);
    const int r = readConversionSettings(currentFile.stream);
    // The stream is left after "#END".
    char rest[64] = {};
    if (!std::fgets(rest, sizeof rest, currentFile.stream)) rest[0] = 0;
    if (r == 1) {
        EXPECT_STREQ(rest, "after\n");
    }
    closeCurrentFile();
    return r;
}

std::string section(const std::string &type, const std::string &body) {
    return line("CONVERSION") + line("CONVERSION_TYPE=", type) + body + line("END") + "after\n";
}

std::string rowsOf(const WeaveEntry &w) {
    std::string out;
    for (int y = 0; y < w.matrix.height; ++y) {
        for (int x = 0; x < w.matrix.width; ++x) out += getMatrixBit(&w.matrix, x, y) ? '1' : '0';
        out += '/';
    }
    return out;
}

std::string rowsOf(const weavegen::Rows &rows) {
    std::string out;
    for (const auto &r : rows) out += r + "/";
    return out;
}

TEST(ConversionSettings, EveryKeywordInOrder) {
    const std::string body =
        line("JAC_INSTANT_CONVERT=", "1") + line("JAC_FIX_FLOATS=", "1") + line("JAC_KEEP_WEAVE_SIZE=", "1") +
        line("DENSITY_FROM_IMAGE=", "1") + line("RESIZE_ONLY_ON_GROUND=", "1") + line("JAC_FIX_SATIN=", "1") +
        line("MJ_WEAVE_SIZE=", "3") + line("JAC_SYSTEM=", "4 50") + line("JAC_POINT_TIE=", "1-4") +
        line("JAC_SELVEDGE=", "999") + line("JAC_SELVEDGE_RIGHT_OFFSET=", "7") + line("EXTRA_WW_SYSTEM=", "16") +
        line("ALWAYS_WW=", "16") + line("MINIMUM_WW=", "2") + line("REGULATOR_WW=", "0") +
        line("GROUND_WW=", "AB") + line("GROUND_PATTERN_WW=", "C") + line("SKIP_WW=", "5") +
        line("SKIP_GROUND_WW=", "99") + line("CLEAR_LENGTH_WW=", "999") + line("CLEAR_BACK_WW=", "3") +
        line("ATTACH_WW=", "65533") + line("PROTECT_WW=", "99") + line("SKIP_GROUND_ALWAYS=", "1") +
        line("JAC_FALSE_FRINGE=", "1") + line("COUPE_LENGTH=", "9999") + line("JAC_COUPE_KEEP_GROUND=", "1") +
        line("JAC_COUPE_ON_FACE=", "1") + line("JAC_COUPE_PROTECT_ALWAYS=", "1") + line("JAC_DOUBLE_COUPE=", "1") +
        line("JAC_DOUBLE_COUPE_EXCHANGE=", "9") + line("JAC_SHADE_FLIP=", "1") + line("SHADE_DOUBLE=", "1") +
        line("JAC_DOUBLE_OFF_X=", "99") + line("JAC_SHADE_CURVE=", "4") + "1 2 3 4 5 6 7 8\n" +
        line("JAC_SHADE_NOISE=", "99") + line("JAC_SHADE_DITHER=", "1 32") + line("JAC_SHADE_REINFORCE=", "1") +
        line("JAC_FLAT_TO_FLAT=", "0") + line("JAC_WARP_WEFT_COLOR_RATIO=", "99") +
        line("JAC_SHADE_SHIFT=", "2 3") + line("JAC_WB_NUM_WEAVES=", "5 100") + line("JAC_WB_TITLE_HEIGHT=", "100") +
        line("JAC_WB_TITLE=", "Blanket") + line("JAC_SELECTED_WEAVE=", "4") + line("JAC_WEAVE_ORDER=", "3") +
        "0 0 255\n0 0 0\n255 0 0\n" + line("WEAVE_NO=", "250 5 5") + block(kTwill) +
        line("WEAVE_WEFT_WISH=", "B") + line("WEAVE_NO=", "0 0 250") + block(kPlain) +
        line("WEAVE_WEFT_WISH=", "7") + line("WEAVE_NO=", "1 1 1 1");
    ASSERT_EQ(readText(section("7", body)), 1);
    const ConversionSettings &c = conversionSettings;
    EXPECT_EQ(c.conversionType, 7);
    const int ints[] = {c.instantConvert, c.fixFloats, c.keepWeaveSize, c.densityFromImage, c.resizeOnlyOnGround,
                        c.fixSatin, c.skipGroundAlways, c.falseFringe, c.coupeKeepGround, c.coupeOnFace,
                        c.coupeProtectAlways, c.doubleCoupe, c.shadeFlip, c.doubleShade, c.shadeReinforce,
                        c.textGiven, c.blanketTitleFlag, c.pointTieOn};
    for (int v : ints) EXPECT_EQ(v, 1);
    EXPECT_EQ(c.weaveSizeMenu, 3);
    EXPECT_EQ(c.jacquardSystem[0], 4);
    EXPECT_EQ(c.jacquardSystem[1], 50);
    EXPECT_EQ(c.pointTie, "1-4");
    EXPECT_EQ(c.selvedgeWidth, 999);
    EXPECT_EQ(c.rightSelvedgeOffset, 7);
    EXPECT_EQ(c.extraWeftWishSystems, 16);
    EXPECT_EQ(c.alwaysWeftWish, 16);
    EXPECT_EQ(c.minimumWeftWish, 2);
    EXPECT_EQ(c.regulatorWeftWish, 0);
    EXPECT_EQ(c.groundWeftWish, "AB");
    EXPECT_EQ(c.groundPatternWeftWish, "C");
    EXPECT_EQ(c.skipWeftWish, 5);
    EXPECT_EQ(c.skipWeftWish2, 5);
    EXPECT_EQ(c.skipGroundWeftWish, 99);
    EXPECT_EQ(c.clearLength, 999);
    EXPECT_EQ(c.clearBack, 3);
    EXPECT_EQ(c.attachWeftWish, 65533);
    EXPECT_EQ(c.protectWeftWish, 99);
    EXPECT_EQ(c.protectWeftWish8, 0);
    EXPECT_EQ(c.coupeLength, 9999);
    EXPECT_EQ(fabricProperties.coupeLengthSim, 9999);
    EXPECT_EQ(c.doubleCoupeExchange, 9);
    EXPECT_EQ(c.doubleOffset, 99);
    EXPECT_EQ(c.shadeCurve[7], 8);
    EXPECT_EQ(c.shadeNoise, 99);
    EXPECT_EQ(c.shadeDither2, 32);
    EXPECT_EQ(c.flatToFlat, 0);
    EXPECT_EQ(c.warpWeftColorRatio, 99);
    EXPECT_EQ(c.shadeShift[1], 3);
    EXPECT_EQ(c.blanketWeaves[1], 100);
    EXPECT_EQ(c.blanketTitleHeight, 100);
    EXPECT_EQ(c.blanketTitle, "Blanket");
    EXPECT_EQ(designImage.currentColor, 1);  // 4 modulo 3 colours
    // Blocks: red gets the twill with "B", blue the plain weave with no
    // letter, black a copy of block 1; each sits at its colour's position in
    // the saved order (blue 0, black 1, red 2).
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[2]), rowsOf(kTwill));
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[0]), rowsOf(kPlain));
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[1]), rowsOf(kPlain));
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[2], 'B' - 40);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[0], 0);
    // The saved order: blue, black, red.
    EXPECT_EQ(designImage.colorOrder[0][0], 2);
    EXPECT_EQ(designImage.colorOrder[0][1], 0);
    EXPECT_EQ(designImage.colorOrder[0][2], 1);

    // Written and read again, each weave keeps its colour: the writer names
    // the colour at the slot's position in the order, not the slot itself.
    qtest::TempDir dir;
    const std::string written = dir.file("written.cnv");
    FILE *out = std::fopen(written.c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(writeConversionSettings(out));
    std::fclose(out);
    ASSERT_EQ(readText(qtest::readText(written) + "after\n"), 1);
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[2]), rowsOf(kTwill));
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[0]), rowsOf(kPlain));
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[2], 'B' - 40);
    EXPECT_EQ(designImage.colorOrder[0][0], 2);
}

TEST(ConversionSettings, EdgeCases) {
    struct Case {
        const char *name;
        std::string text;
        int imageType;
        int status;
        int type;  // the conversion type afterwards (-1: not checked)
    };
    const Case cases[] = {
        {"type_5_is_4", section("5", ""), 1, 1, 4},
        {"type_3_on_rgb", section("3", ""), 2, 0, -1},
        {"type_4_on_rgb", section("4", ""), 2, 1, 4},
        {"type_2", section("2", ""), 1, 0, -1},
        {"type_10", section("10", ""), 1, 0, -1},
        {"type_8_one_system_becomes_3", section("8", line("EXTRA_WW_SYSTEM=", "1")), 1, 1, 3},
        {"type_8_two_systems", section("8", line("EXTRA_WW_SYSTEM=", "2")), 1, 1, 8},
        {"no_conversion_line", line("SETTINGS") + line("CONVERSION_TYPE=", "3") + line("END"), 1, 0, -1},
        {"missing_type", line("CONVERSION") + line("JAC_FIX_FLOATS=", "1") + line("END"), 1, 0, -1},
        {"second_line_without_hash", line("CONVERSION") + "CONVERSION_TYPE=3\n" + line("END"), 1, 0, -1},
        {"coupe_9", section("4", line("COUPE_LENGTH=", "9")), 1, 0, -1},
        {"coupe_10", section("4", line("COUPE_LENGTH=", "10")), 1, 1, 4},
        {"coupe_10000", section("4", line("COUPE_LENGTH=", "10000")), 1, 0, -1},
        {"value_not_a_number", section("4", line("JAC_FIX_FLOATS=", "x")), 1, 0, -1},
        {"system_second_51", section("4", line("JAC_SYSTEM=", "1 51")), 1, 0, -1},
        {"shade_curve_not_4", section("4", line("JAC_SHADE_CURVE=", "3") + "1 2 3 4 5 6\n"), 1, 0, -1},
        {"shade_curve_short_line", section("4", line("JAC_SHADE_CURVE=", "4") + "1 2 3\n"), 1, 0, -1},
        {"shade_shift_bad", section("4", line("JAC_SHADE_SHIFT=", "x")), 1, 0, -1},
        {"blanket_weaves_0", section("4", line("JAC_WB_NUM_WEAVES=", "1 0")), 1, 0, -1},
        {"colour_256", section("4", line("WEAVE_NO=", "256 0 0") + block(kPlain)), 1, 0, -1},
        {"copy_of_block_not_read", section("4", line("WEAVE_NO=", "0 0 0 0")), 1, 0, -1},
        {"copy_k_4609", section("4", line("WEAVE_NO=", "0 0 0") + block(kPlain) + line("WEAVE_NO=", "1 1 1 4609")),
         1, 0, -1},
        {"bad_weave_block", section("4", line("WEAVE_NO=", "0 0 0") + line("BINDING") + line("DIM=", "0 0")), 1, 0,
         -1},
        {"weave_order_short", section("4", line("JAC_WEAVE_ORDER=", "3") + "0 0 0\nx\n"), 1, 0, -1},
        {"weave_order_of_1_ignored", section("4", line("JAC_WEAVE_ORDER=", "1")), 1, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readText(c.text, c.imageType), c.status);
        if (c.type >= 0) {
            EXPECT_EQ(conversionSettings.conversionType, c.type);
        }
    }
}

TEST(ConversionSettings, KeywordRules) {
    // "SKIP_BACK_WW=" overrides "SKIP_WW=" (its second value stays).
    ASSERT_EQ(readText(section("4", line("SKIP_WW=", "5") + line("SKIP_BACK_WW=", "700"))), 1);
    EXPECT_EQ(conversionSettings.skipWeftWish, 700);
    EXPECT_EQ(conversionSettings.skipWeftWish2, 5);
    // Out of order: not taken by the ordered part, skipped in the colour part.
    ASSERT_EQ(readText(section("4", line("MJ_WEAVE_SIZE=", "1") + line("JAC_FIX_FLOATS=", "1"))), 1);
    EXPECT_EQ(conversionSettings.weaveSizeMenu, 1);
    EXPECT_EQ(conversionSettings.fixFloats, 0);
    // A one-letter ground weft wish is not kept; "PROTECT_WW=" of type 8.
    ASSERT_EQ(readText(section("8", line("EXTRA_WW_SYSTEM=", "2") + line("GROUND_WW=", "A") +
                                        line("PROTECT_WW=", "4"))),
              1);
    EXPECT_EQ(conversionSettings.groundWeftWish, "");
    EXPECT_EQ(conversionSettings.protectWeftWish8, 4);
    EXPECT_EQ(conversionSettings.protectWeftWish, 0);
    EXPECT_EQ(conversionSettings.filCoupeMode, 1);
    // Without a title the title flag is cleared; without its line the point
    // tie is off and its list emptied.
    conversionSettings.blanketTitleFlag = 1;
    conversionSettings.pointTieOn = 1;
    ASSERT_EQ(readText(section("4", "")), 1);
    EXPECT_EQ(conversionSettings.blanketTitleFlag, 0);
    EXPECT_EQ(conversionSettings.pointTie, "");
    EXPECT_EQ(conversionSettings.pointTieOn, 0);
    // A blanket title sets the text-given flag but does not switch the point
    // tie on; an empty point-tie line does.
    ASSERT_EQ(readText(section("9", line("JAC_WB_TITLE=", "Blanket"))), 1);
    EXPECT_EQ(conversionSettings.textGiven, 1);
    EXPECT_EQ(conversionSettings.pointTieOn, 0);
    ASSERT_EQ(readText(section("3", line("JAC_POINT_TIE=", ""))), 1);
    EXPECT_EQ(conversionSettings.pointTieOn, 1);
    EXPECT_EQ(conversionSettings.pointTie, "");
}

// Type 4 settings without a shade shift take it from the yarns (one size on
// each side: shifted); other types, and a given shift, keep theirs.
TEST(ConversionSettings, ShadeShiftFromTheYarnsWhenNotGiven) {
    const struct {
        const char *name;
        std::string text;
        int shift0, shift1;
    } cases[] = {
        {"type_4_without_shift", section("4", ""), 1, 1},
        {"type_4_with_shift", section("4", line("JAC_SHADE_SHIFT=", "0 2")), 0, 2},
        {"type_3_without_shift", section("3", ""), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(readText(c.text), 1);
        EXPECT_EQ(conversionSettings.shadeShift[0], c.shift0);
        EXPECT_EQ(conversionSettings.shadeShift[1], c.shift1);
    }
}

TEST(ConversionSettings, ColourBlocks) {
    // Same colour twice: an exact match replaces; a near colour that already
    // has a weave goes to the nearest colour without one.
    ASSERT_EQ(readText(section("4", line("WEAVE_NO=", "255 0 0") + block(kTwill) + line("WEAVE_NO=", "255 0 0") +
                                        block(kPlain))),
              1);
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[1]), rowsOf(kPlain));
    EXPECT_EQ(jacquardAssignment.weaveEntries[0].matrix.bits, nullptr);
    ASSERT_EQ(readText(section("4", line("WEAVE_NO=", "250 0 0") + block(kTwill) + line("WEAVE_NO=", "250 0 0") +
                                        block(kPlain))),
              1);
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[1]), rowsOf(kTwill));
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[0]), rowsOf(kPlain));
    // "0 0 0 0" copies the first block to the colour nearest to black.
    ASSERT_EQ(readText(section("4", line("WEAVE_NO=", "255 0 0") + block(kTwill) + line("WEAVE_NO=", "0 0 0 0"))),
              1);
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[0]), rowsOf(kTwill));
    // With several weft-wish systems a second exact block of a colour goes
    // on that colour's next page.
    ASSERT_EQ(readText(section("7", line("EXTRA_WW_SYSTEM=", "2") + line("WEAVE_NO=", "255 0 0") + block(kTwill) +
                                        line("WEAVE_WEFT_WISH=", "a") + line("WEAVE_NO=", "255 0 0") + block(kPlain) +
                                        line("WEAVE_WEFT_WISH=", "b"))),
              1);
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[1]), rowsOf(kTwill));
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[kAssignmentPage + 1]), rowsOf(kPlain));
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[1], 'a' + 28);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[kAssignmentPage + 1], 'b' + 28);
    // A new read clears the assignment of the last one.
    ASSERT_EQ(readText(section("4", "")), 1);
    EXPECT_EQ(jacquardAssignment.weaveEntries[1].matrix.bits, nullptr);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[1], 0);
}

// The colour blocks are keyword lines: a data line among them (a line end
// left after a block, a stray text) fails the section; an unknown keyword
// line is passed over.
TEST(ConversionSettings, DataLineAmongTheColourBlocksFails) {
    const std::string red = line("WEAVE_NO=", "255 0 0") + block(kTwill);
    const std::string blue = line("WEAVE_NO=", "0 0 255") + block(kPlain);
    EXPECT_EQ(readText(section("4", red + "\n" + blue)), 0);
    EXPECT_EQ(readText(section("4", red + "stray text\n" + blue)), 0);
    EXPECT_EQ(readText(section("4", "\n" + red)), 0);
    ASSERT_EQ(readText(section("4", red + line("UNKNOWN_KEY=", "1") + blue)), 1);
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[1]), rowsOf(kTwill));
    EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[2]), rowsOf(kPlain));
}

TEST(ConversionSettings, BlocksFollowTheOrderOfTwoColours) {
    // A two-colour design whose red is shown first (order "1 0", as the
    // design reader leaves it when red is the more used colour): each block
    // lands at its colour's position, whichever order the design has.
    struct Case {
        uint8_t order[2];
        int set;
        int blackSlot, redSlot;
    } cases[] = {{{1, 0}, 1, 1, 0}, {{0, 1}, 1, 0, 1}, {{0, 0}, 0, 0, 1}};
    for (const Case &c : cases) {
        const std::string body = line("WEAVE_NO=", "0 0 0") + block(kTwill) + line("WEAVE_NO=", "255 0 0") + block(kPlain);
        const std::string text = section("4", body);
        static qtest::TempDir dir;
        setImage(1);
        designImage.designColorCount = 2;
        designImage.colorOrder[0][0] = c.order[0];
        designImage.colorOrder[0][1] = c.order[1];
        designImage.colorOrderSet = c.set;
        const std::string path = dir.file("two.cnv");
        ASSERT_TRUE(qtest::writeFile(path, text));
        ASSERT_EQ(openCurrentFile(path.c_str()), 1);
        EXPECT_EQ(readConversionSettings(currentFile.stream), 1);
        closeCurrentFile();
        const std::string label = std::to_string(c.order[0]) + " " + std::to_string(c.order[1]);
        EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[c.blackSlot]), rowsOf(kTwill)) << label;
        EXPECT_EQ(rowsOf(jacquardAssignment.weaveEntries[c.redSlot]), rowsOf(kPlain)) << label;
    }
}

}  // namespace
