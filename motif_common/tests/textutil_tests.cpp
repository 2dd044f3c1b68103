/*
 * Checks the text, path, bitmap and byte helpers at their edges, such as missing directories, null
 * input and oversized widths. Some return text, others change the caller's buffer in place.
 */
#include "motifc/textutil.h"
#include <gtest/gtest.h>
#include <string>

TEST(TextUtil, FormatFloat) {
    EXPECT_STREQ(formatFloat(2.50, 2), "2.5");
    EXPECT_STREQ(formatFloat(3.000001, 2), "3");
    EXPECT_STREQ(formatFloat(2.999999, 9), "3");
    EXPECT_STREQ(formatFloat(0.125, 0), "0");
    EXPECT_STREQ(formatFloat(1.25, 12), "1");  // 10 or more decimals: none
    EXPECT_STREQ(formatFloat2(-1.5, 3), "-1.5");
}

TEST(TextUtil, PathParts) {
    EXPECT_STREQ(directoryOfPath("name"), "");
    EXPECT_STREQ(directoryOfPath("/a/b/c.txt"), "/a/b");
    EXPECT_STREQ(fileNameOfPath("/a/b/"), "");
    EXPECT_STREQ(fileNameOfPath("c.txt"), "c.txt");
    std::string longPath(400, 'x');
    longPath[300] = '/';
    EXPECT_EQ(strlen(directoryOfPath(longPath.c_str())), 0u);  // the '/' lies past 250 bytes
    char s[] = "a/b\\c,d";
    slashesToBackslashes(s);
    EXPECT_STREQ(s, "a\\b\\c,d");
    // Not an undo: the backslash that was there from the start becomes a slash too.
    backslashesToSlashes(s);
    commasToDots(s);
    EXPECT_STREQ(s, "a/b/c.d");
}

TEST(TextUtil, CountSetBitsUsesOnlyTheWidth) {
    const unsigned char rows[] = {0xFF, 0xFF, 0x0F, 0xF0};
    // Bits count from the high end: in 0F F0 the 12 bits are 0F and the upper F, giving 8.
    EXPECT_EQ(countSetBits(rows, 12, 2, 2), (8 + 4) + (4 + 4));  // the first 12 bits of each row
    EXPECT_EQ(countSetBits(nullptr, 8, 1, 1), 0);
}

TEST(TextUtil, FillByteRectStaysInsideTheStride) {
    unsigned char buf[12] = {};
    // Width 10 from column 2 is cut to the 2 bytes left in the stride of 4, in rows 1 and 2.
    fillByteRect(buf, 4, 2, 1, 10, 2, 7);
    const unsigned char want[12] = {0, 0, 0, 0, 0, 0, 7, 7, 0, 0, 7, 7};
    EXPECT_EQ(0, memcmp(buf, want, 12));
}

TEST(TextUtil, SmallHelpers) {
    EXPECT_STREQ(xftFontPattern("Sans", 13, 1, 1), "Sans:pixelsize=13:bold:slant=italic");
    EXPECT_TRUE(stringsEqual(nullptr, nullptr));
    EXPECT_FALSE(stringsEqual("a", nullptr));
    unsigned char b[] = {1, 2, 3};
    reverseBytes(b, 3);
    EXPECT_EQ(b[0], 3);
}
