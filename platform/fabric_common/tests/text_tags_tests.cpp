/*
 * Checks the keyword table, prefix matching, line builders and line reader against fixed
 * expectations, using the real table. The fixture prepares the keyword lengths and the shared line
 * buffer before each test. Reader tests put text in a temporary stream, pull it line by line into
 * that buffer, and inspect both the line and the value cut from it. Buffer, builder text and bell
 * hook are process-wide, so a result has to be checked before the next call that overwrites it.
 */
#include "fabric_common/text_tags.h"

#include "qtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class TextTags : public ::testing::Test {
protected:
    // Repeating this for each test is harmless: the buffer is allocated only while its pointer is
    // null, and the lengths are recomputed to the same values. Text read by an earlier test stays
    // in the buffer.
    void SetUp() override { initTextTagLengths(); }
};

// Writes `text` to a temporary stream positioned at its start.
FILE *streamOf(const std::string &text) {
    FILE *f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    // A stream needs repositioning between writing and reading; without it the first read would
    // not start at the text. The caller closes the stream, which also removes the temporary file.
    rewind(f);
    return f;
}

TEST_F(TextTags, TableHasItsSizeAndKnownRows) {
    EXPECT_EQ(sizeof TextTagTable / sizeof TextTagTable[0], 745u);
    struct Row {
        int n;
        const char *text;
    } rows[] = {{0, "COLORMAP"},         {19, "XDIM="},
                {33, "END"},             {43, " Fabric"},
                {44, " Ime "},           {52, " Barve"},
                {106, "CONVERSION"},     {183, ""},
                {399, ""},               {421, ""},
                {453, "FONT_XFT="},      {454, "XFT_STATUS="},
                {523, "WEFT_DENSITY_HTML="}, {665, "WEFT_DENSITY_HTML="},
                {528, ""},               {531, ""},
                {658, "INTERFACE_ZOOM="}, {690, "PRINT_XFT_STATUS="},
                {744, "COMMERCIAL_REPEAT_Y="}};
    for (const Row &r : rows) {
        EXPECT_STREQ(TextTagTable[r.n], r.text) << r.n;
        EXPECT_EQ(textTagLengths[r.n], strlen(r.text)) << r.n;
    }
    size_t longest = 0;
    int empty = 0;
    for (int n = 0; n < kTextTagCount; ++n) {
        longest = std::max(longest, strlen(TextTagTable[n]));
        empty += TextTagTable[n][0] == 0;
    }
    // This bounds the builder: "#" plus 35 characters plus the 9 of "%d %d %d\n" is 45, or 46 with
    // the terminator, within its 76 bytes.
    EXPECT_EQ(longest, 35u);
    EXPECT_EQ(empty, 7);
    ASSERT_NE(sharedLineBuffer, nullptr);
    EXPECT_EQ(sharedLineBuffer[kLineBufferSize - 1], 0);
}

TEST_F(TextTags, MatchingIsAnExactPrefixTest) {
    struct Case {
        const char *line;
        int tag;
        bool match;
    } cases[] = {
        {"#XDIM=5\n", 19, true},
        {"#xdim=5\n", 19, false},
        {" #XDIM=5\n", 19, false},
        {"# XDIM=5\n", 19, false},
        {"XDIM=5\n", 19, false},
        {"#CONVERSION_TYPE=2\n", 106, true},  // marker keywords match longer ones
        {"#CONVERSION\n", 107, false},
        {"#WARPER_NUM=1\n", 404, true},
        {"#WARPER_NAME=a\n", 404, true},
        {"#anything\n", 183, true},           // an empty entry matches every "#" line
        {"no hash\n", 183, false},
        {"#PRINT_TITLE_MM=7\n", 487, false},  // value keywords end in "="
        {"#PRINT_TITLE=1\n", 487, true},
        {"# Fabric\n", 43, true},
        {"#Fabric\n", 43, false},
    };
    for (const Case &c : cases) EXPECT_EQ(matchTextTag(c.line, c.tag), c.match) << c.line << " / " << c.tag;
}

// At namespace scope because the hook is a plain function pointer, so the lambda assigned to it
// cannot capture a local.
int textTagsTestBells = 0;

TEST_F(TextTags, NumbersOutsideTheTableMatchNothing) {
    // The bell a program sets rings instead of the terminal's.
    textTagBell = [] { ++textTagsTestBells; };
    // 745 is the first number past the table and -1 the first below it, so both edges of the range
    // check are covered.
    for (int n : {745, 1000, -1}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int bells = textTagsTestBells;
        EXPECT_FALSE(matchTextTag("#XDIM=5\n", n));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Wrong text tag number " + std::to_string(n) + "\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(textTagsTestBells, bells + 1);
    }
    // Without one: the terminal's bell.
    textTagBell = nullptr;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(matchTextTag("#XDIM=5\n", 745));
    // Ends the capture and discards the message, whose text the loop above already checked.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\a");
}

TEST_F(TextTags, LineBuilders) {
    EXPECT_STREQ(textTagInt(19), "#XDIM=%d\n");
    EXPECT_STREQ(textTagInt2(89), "#MESH_THICK=%d %d\n");
    EXPECT_STREQ(textTagInt3(300), "#CURSOR_COLOR=%d %d %d\n");
    EXPECT_STREQ(textTagFloat(34), "#FINISHED_WIDTH=%.2f\n");
    EXPECT_STREQ(textTagString(21), "#BCOMMENT=%s\n");
    EXPECT_STREQ(copyTextTag(17), "#BINDING");
    EXPECT_STREQ(textTagEnd(), "#END\n");
    // The longest keyword with the longest suffix fits the builder.
    for (int n = 0; n < kTextTagCount; ++n) EXPECT_EQ(strlen(textTagInt3(n)), strlen(TextTagTable[n]) + 10);
    EXPECT_EQ(findTextTag("XDIM="), 19);
    // Entries 523 and 665 hold the same text; the search runs upwards, so the lower number is
    // returned.
    EXPECT_EQ(findTextTag("WEFT_DENSITY_HTML="), 523);
    EXPECT_EQ(findTextTag("NOPE="), -1);
}

TEST_F(TextTags, ReadTrimmedLineValues) {
    FILE *f = streamOf(
        "#BCOMMENT=a=b \n"      // further "=" and blanks stay
        "#BCOMMENT=\n"          // empty value
        "#XDIM=12\r\n"          // carriage return stays in the value
        "#BINDING\n"            // no "=": empty value, newline kept
        "#XDIM=12");            // last line without newline keeps its last character
    // A value found after "=" points into this buffer, so the next successful read overwrites its
    // text.
    char *buf = sharedLineBuffer;
    char *value = nullptr;
    ASSERT_EQ(readTrimmedLine(f, 1, buf, &value), 1);
    EXPECT_TRUE(matchTextTag(buf, 21));
    EXPECT_STREQ(value, "a=b ");
    ASSERT_EQ(readTrimmedLine(f, 1, buf, &value), 1);
    EXPECT_STREQ(value, "");
    ASSERT_EQ(readTrimmedLine(f, 1, buf, &value), 1);
    EXPECT_STREQ(value, "12\r");
    int n = 0;
    // The conversion stops at the carriage return, so a number from a CRLF file still parses.
    EXPECT_EQ(sscanf(value, "%d", &n), 1);
    EXPECT_EQ(n, 12);
    ASSERT_EQ(readTrimmedLine(f, 1, buf, &value), 1);
    EXPECT_STREQ(value, "");
    EXPECT_STREQ(buf, "#BINDING\n");
    EXPECT_TRUE(matchTextTag(buf, 17));
    ASSERT_EQ(readTrimmedLine(f, 1, buf, &value), 1);
    EXPECT_STREQ(value, "12");
    // After the end every read returns 0 and the buffer keeps the last line.
    EXPECT_EQ(readTrimmedLine(f, 1, buf, &value), 0);
    EXPECT_STREQ(buf, "#XDIM=12");
    // keepReading 0 reads nothing.
    rewind(f);
    // After the rewind a line is available again, so the 0 can only come from keepReading.
    EXPECT_EQ(readTrimmedLine(f, 0, buf, &value), 0);
    EXPECT_STREQ(buf, "#XDIM=12");
    fclose(f);
}

TEST_F(TextTags, LongLinesAreReadInPieces) {
    std::string line = "#NOTES=" + std::string(120000, 'x') + "\n#END\n";
    FILE *f = streamOf(line);
    char *value = nullptr;
    // Takes the 7 characters of "#NOTES=" and 99992 of the x's, leaving 20008 and the newline for
    // the next read.
    ASSERT_EQ(readTrimmedLine(f, 1, sharedLineBuffer, &value), 1);
    // 99999 characters were read; a piece without its line end keeps them all.
    EXPECT_EQ(strlen(sharedLineBuffer), 99999u);
    EXPECT_EQ(sharedLineBuffer[kLineBufferSize - 1], 0);
    ASSERT_EQ(readTrimmedLine(f, 1, sharedLineBuffer, &value), 1);  // the rest of the long line
    // The second piece begins with "x" rather than "#", so a continuation is not taken for a
    // keyword line.
    EXPECT_FALSE(matchTextTag(sharedLineBuffer, kTagEnd));
    ASSERT_EQ(readTrimmedLine(f, 1, sharedLineBuffer, &value), 1);
    EXPECT_TRUE(matchTextTag(sharedLineBuffer, kTagEnd));
    fclose(f);
}

}  // namespace
