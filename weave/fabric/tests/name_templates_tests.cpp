// File naming: name templates with their codes and fallbacks, hiding and
// cutting extensions, counting a name up and the format suffixes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/variants.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "fabric/name_templates.h"
#include "jacquard/design_image.h"
#include "qtest.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

namespace {

// The name expander takes its values from global state, so this fixture sets all of it before each
// test. A test then changes only the value it is about.
class NameTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fabricProperties = FabricProperties();
        fabricColourways = FabricColourways();
        variantTable.clear();  // no colourway names or weft counts of a former test
        rebuildVariantTable();
        // Folder "shirts" and file "oxford" are what $D and $0 must give, and "oxford" is also the
        // name every fallback ends in. Changing this path changes the expected text of many cases.
        setSetupPath(SK_PATH_FABRIC, "/data/mill/shirts/oxford.qlf");
        setSetupPath(SK_PATH_IMAGES, "/data/images/rose.jpeg");
        // With this setting on, the ".qlf" of the fabric path is hidden, so the fallback is
        // "oxford" and not "oxford.qlf".
        setSetupInt(SK_USE_FILENAME_SUFFIX, 1);
        setSetupInt(SK_USE_NAME_PROPERTY, 1);
        setSetupInt(SK_AUTO_NAME_USE_IMAGE, 0);
        designImage.loaded = 0;
        // Few shafts, no image and the image setting off: the fallback is then the fabric file's
        // name and not the image's.
        weaveState.shafts = 8;
        htmlOptionsLoaded = 0;
        FabricProperties &f = fabricProperties;
        f.fabricName = "Oxford";
        f.fabricCode = "ABC";
        f.design = "Stripe";
        f.variant = "V1";
        f.season = "Summer 2027";
        f.designer = "Anna";
        // Season and division have two words each so that the first-word codes $5 and $8 can be
        // told from the full-text codes $6 and $9.
        f.division = "Shirts men";
        f.derivedFrom = "OX-0";
        f.notes = "note";
    }
    // The flag is global and would otherwise stay set for tests outside this fixture.
    void TearDown() override { designImage.loaded = 0; }
};

// The fallback depends on whether any code gave text, not on whether the result is empty:
// "x$H$I$@y" has literal letters but no filled code and gives "oxford", while "$2_$V" keeps "ABC_"
// because $2 gave something.
TEST_F(NameTemplateTest, CodesAndFallbacks) {
    struct Case {
        const char *name;
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"fields", "$1-$2-$3-$4", "Oxford-ABC-Stripe-V1"},
        {"first_words", "$5|$6|$8|$9", "Summer|Summer 2027|Shirts|Shirts men"},
        {"designer_derived_notes", "$7 $F $N", "Anna OX-0 note"},
        {"file_and_folder", "$D/$0", "shirts/oxford"},
        {"dollar_x_kept", "$2$x", "ABC$x"},
        {"trailing_dollar", "$2$", "ABC$"},
        // Literal text alone, or codes that give nothing, give the file name.
        {"literal_only", "plain text", "oxford"},
        {"empty_codes", "x$H$I$@y", "oxford"},
        {"empty_template", "", "oxford"},
        // A single variant without a weft count gives nothing for $V.
        {"single_variant", "$2_$V", "ABC_"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expandNameTemplateText(c.text), c.expected);
    }
    // The name property only when it is used.
    setSetupInt(SK_USE_NAME_PROPERTY, 0);
    // $1 now gives nothing, but $2 still does, so the result is "ABC" and not the file name.
    EXPECT_EQ(expandNameTemplateText("$1$2"), "ABC");
    // In stock: five blanks.
    fabricProperties.inStock = 1;
    // The closing bar makes the five blanks visible in the comparison and shows that they are not
    // trimmed.
    EXPECT_EQ(expandNameTemplateText("$2$@|"), "ABC     |");
}

// $V prefers the variant's name and falls back to its number. The numbers are 2 and then 1 for the
// same current variant, index 1: numbering starts at one unless numberingFlag is set, which makes
// it start at zero.
TEST_F(NameTemplateTest, VariantNamesAndNumbers) {
    fabricColourways.count = 3;
    rebuildVariantTable();
    fabricColourways.current = 1;
    variantTable[1]->name = "blue";
    EXPECT_EQ(expandNameTemplateText("$2_$V"), "ABC_blue");
    variantTable[1]->name.clear();
    EXPECT_EQ(expandNameTemplateText("$2_$V"), "ABC_2");
    fabricColourways.numberingFlag = 1;
    EXPECT_EQ(expandNameTemplateText("$2_$V"), "ABC_1");
    // One variant with a weft count counts.
    fabricColourways = FabricColourways();
    rebuildVariantTable();
    // The same single-variant fabric gave nothing for $V while its weft count was unset; 12 is
    // enough to make its name appear.
    variantTable[0]->weftCount = 12;
    variantTable[0]->name = "red";
    EXPECT_EQ(expandNameTemplateText("$2_$V"), "ABC_red");
}

TEST_F(NameTemplateTest, ImagesHtmlOptionsAndTheBufferLimit) {
    designImage.loaded = 1;
    // Folder and ending are both dropped here. The four-letter ".jpeg" goes although
    // hideFileExtension keeps endings of that length.
    EXPECT_EQ(expandNameTemplateText("$I"), "rose");
    htmlOptionsLoaded = 1;
    htmlOptionsPath = "/home/u/report.opt";
    // The options file loses its folder but keeps its ending.
    EXPECT_EQ(expandNameTemplateText("$H"), "report.opt");
    // Without insertions, a jacquard weave with its image gives the image's name.
    weaveState.shafts = 100;
    // The image name needs the setting as well as the loaded image and the jacquard weave; turning
    // only the setting off again brings back "oxford".
    setSetupInt(SK_AUTO_NAME_USE_IMAGE, 1);
    EXPECT_EQ(expandNameTemplateText("text"), "rose");
    setSetupInt(SK_AUTO_NAME_USE_IMAGE, 0);
    EXPECT_EQ(expandNameTemplateText("text"), "oxford");
    // 1000 characters with the terminating zero: an insertion that would not
    // fit is left out whole, characters one by one.
    fabricProperties.notes = std::string(600, 'n');
    // The first 600 characters fit. A second 600 would make 1200, over the 999 usable ones, so
    // nothing of it is written.
    const std::string twice = expandNameTemplateText("$N$N");
    EXPECT_EQ(twice, std::string(600, 'n'));
    // Here 600 inserted characters are followed by literal ones, which are taken until the buffer
    // is full: 399 of the 500 fit, giving 999.
    const std::string literal = expandNameTemplateText(("$N" + std::string(500, 'x')).c_str());
    EXPECT_EQ(literal.size(), 999u);
    // The template numbers: the settings, other numbers empty.
    setSetupStr(SK_MULTI_PRINT_NAME1_FORMAT, "$2");
    // Number 2 reads the setting just written. Number 7 has no template, and an empty template
    // falls back to the file name.
    EXPECT_EQ(expandNameTemplate(2), "ABC");
    EXPECT_EQ(expandNameTemplate(7), "oxford");
}

TEST(FileNaming, HideAndStripExtensions) {
    setSetupInt(SK_USE_FILENAME_SUFFIX, 1);
    // Only an ending of exactly three characters after the last dot is hidden. ".c", ".text" and
    // the ".gz" of "x.tar.gz" therefore stay.
    const struct {
        const char *in, *out;
    } hide[] = {{"abcdef.qlf", "abcdef"}, {"a.qlf", "a"}, {"ab.c", "ab.c"}, {"abcde.text", "abcde.text"},
                {"x.tar.gz", "x.tar.gz"}, {"abcd.png", "abcd"}};
    for (const auto &c : hide) EXPECT_EQ(hideFileExtension(c.in), c.out) << c.in;
    const std::string longName = std::string(600, 'a') + ".qlf";
    // A name of 604 characters comes back unchanged, although its ending would be hidden on a
    // shorter one.
    EXPECT_EQ(hideFileExtension(longName), longName);
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    EXPECT_EQ(hideFileExtension("abcdef.qlf"), "abcdef.qlf");

    // Loader 15 cuts a bare dot or up to five digits, so ".12345" goes while ".123456" and ".jc4"
    // stay. Loader 0 cuts endings of two to four characters of any kind, and leaves ".a", a bare
    // dot and ".jpeg2".
    const struct {
        const char *in;
        int loader;
        const char *out;
    } strip[] = {
        {"card.123", 15, "card"},       {"card.12345", 15, "card"},    {"card.123456", 15, "card.123456"},
        {"card.", 15, "card"},          {"card.jc4", 15, "card.jc4"},  {"abc", 15, "abc"},
        {"photo.tiff", 0, "photo"},     {"photo.png", 0, "photo"},     {"photo.ab", 0, "photo"},
        {"photo.a", 0, "photo.a"},      {"photo.", 0, "photo."},       {"photo.jpeg2", 0, "photo.jpeg2"},
        {"abcd", 0, "abcd"},            {"card.123", 2, "card"},
    };
    for (const auto &c : strip) {
        // The function takes a writable text, so each literal is copied first; the extra one
        // brings the terminating zero along.
        std::vector<char> buf(c.in, c.in + std::strlen(c.in) + 1);
        EXPECT_STREQ(stripJc4NetworkSuffix(buf.data(), c.loader), c.out) << c.in << " " << c.loader;
    }
}

TEST(FileNaming, CountsUpPastEveryReadableFile) {
    qtest::TempDir dir;
    // "cloth08" does not exist, yet the answer is "cloth09": the given name is counted up at least
    // once. The leading zero is kept.
    EXPECT_EQ(nextFreeFileName(dir.file("cloth08")), "cloth09");
    qtest::writeFile(dir.file("cloth09"), "x");
    qtest::writeFile(dir.file("cloth10"), "x");
    EXPECT_EQ(nextFreeFileName(dir.file("cloth08")), "cloth11");
    // An unreadable file does not count as taken.
    qtest::writeFile(dir.file("cloth11"), "x");
    ::chmod(dir.file("cloth11").c_str(), 0);
    // A superuser can read the file whatever its mode, so the check is made only where the mode
    // really blocks reading.
    if (::access(dir.file("cloth11").c_str(), R_OK) != 0) {
        EXPECT_EQ(nextFreeFileName(dir.file("cloth08")), "cloth11");
    }
}

TEST(FileNaming, FormatSuffixesAndNewFolders) {
    // A known ending such as ".qlw" is replaced, but the ".123" of a card name is part of the name
    // and the suffix is added after it. An empty suffix leaves ".wif" alone and only removes a
    // trailing dot.
    const struct {
        const char *path, *suffix, *out;
    } cases[] = {{"/w/cloth.qlw", "wif", "/w/cloth.wif"}, {"/w/cloth", "png", "/w/cloth.png"},
                 {"/w/cloth.wif", "", "/w/cloth.wif"},    {"/w/cloth.", "", "/w/cloth"},
                 {"/c/shades.col", "acb", "/c/shades.acb"}, {"/w/card.123", "jc5", "/w/card.123.jc5"}};
    for (const auto &c : cases) EXPECT_EQ(withFormatSuffix(c.path, c.suffix), c.out) << c.path;
    // The position in this list is the format number, so the order matters, and it needs at least
    // kWeaveFormatCount entries for the loop below.
    const char *weave[] = {"", "wif", "png", "tif", "gif", "bmp", "ep", "wea", "jc4", "jc5", "upt"};
    for (int i = 0; i < kWeaveFormatCount; ++i) EXPECT_STREQ(weaveFormatSuffix(i), weave[i]);
    EXPECT_STREQ(colourFormatSuffix(2), "acb");

    qtest::TempDir dir;
    setSetupInt(SK_FIX_WRITE_PERMISSIONS, 1);
    EXPECT_EQ(makeNewFolder(dir.path(), "new"), 0);
    struct stat sb;
    ASSERT_EQ(::stat(dir.file("new").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISDIR(sb.st_mode));
    // A plain mkdir is subject to the process's umask; with the permission setting on, the folder
    // must end up open to all users regardless.
    EXPECT_EQ(sb.st_mode & 0777, 0777u);
    // An existing folder and a missing parent give different error numbers, 722 and 137, so the
    // caller can tell them apart.
    EXPECT_EQ(makeNewFolder(dir.path(), "new"), 722);
    EXPECT_EQ(makeNewFolder(dir.file("missing"), "new"), 137);
    setSetupInt(SK_FIX_WRITE_PERMISSIONS, 0);
}

}  // namespace
