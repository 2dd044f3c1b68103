// The shared helpers: line reading, compressed blocks, repeated rows, case
// folding, relative paths, checksum, bit reversal, XML tags, the header cache,
// outside commands and the private temporary directory.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "loader_internal.h"
#include "qload.h"
#include "qtest.h"

namespace {

// Every line fgetsDosMac returns for `content` read with a buffer of `size`.
std::vector<std::string> readLines(const std::string &content, int size = 256) {
    std::vector<std::string> lines;
    FILE *f = fmemopen(const_cast<char *>(content.data()), content.size(), "rb");
    // fmemopen may refuse a size of zero, so empty content is read from /dev/null, which is at its
    // end at once.
    if (content.empty()) f = fopen("/dev/null", "rb");
    std::vector<char> buf(size_t(size) + 8, '#');
    while (char *line = fgetsDosMac(buf.data(), size, f)) {
        EXPECT_EQ(line, buf.data());
        lines.push_back(line);
        // Stops a reader that never reports the end of the file: the test then fails instead of
        // hanging.
        if (lines.size() > 1000) break;
    }
    fclose(f);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(FgetsDosMac, LineEndsAndEmptyLines) {
    struct Case {
        std::string in;
        Lines out;
    } cases[] = {
        {"abc", {"abc"}},
        {"abc\r\ndef\n", {"abc", "def"}},
        {"abc\rdef\r", {"abc", "def"}},
        {"a\n\nb\n", {"a", "b"}},
        // Runs of empty lines are skipped whatever the line ends; only the
        // end of the file ends the reading.
        {"a\n\n\nb\n", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "b"}},
        {"a\r\n\r\n\r\n\r\nb\r\n\r\n", {"a", "b"}},
        {"a\r\rb", {"a", "b"}},
        {"\n\n\r\nfirst\n", {"first"}},
        {"", {}},
        {"\r\n\r\n", {}},
        {" \n\t\n", {" ", "\t"}},
    };
    // PrintToString writes the line ends as escapes, so the failing case can be recognised in the
    // message.
    for (const Case &c : cases) EXPECT_EQ(readLines(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(FgetsDosMac, LongLinesComeInPiecesWithNothingLost) {
    // A size of 4 holds three characters and the closing zero, so a line of seven comes as 3 + 3 +
    // 1. Callers cannot tell a piece from a whole line.
    EXPECT_EQ(readLines("abcdefg\nhi", 4), (Lines{"abc", "def", "g", "hi"}));
    // Here the line fills the buffer exactly and its line end is still unread. It must not come
    // back as an empty line of its own on the next call; the same goes for the two-byte line end
    // below.
    EXPECT_EQ(readLines("abc\nd", 4), (Lines{"abc", "d"}));
    EXPECT_EQ(readLines("abc\r\nd", 4), (Lines{"abc", "d"}));
    // The buffer is never written beyond `size` bytes.
    char buf[8];
    memset(buf, 'X', sizeof buf);
    std::string text = "0123456789";
    FILE *f = fmemopen(text.data(), text.size(), "rb");
    ASSERT_NE(fgetsDosMac(buf, 4, f), nullptr);
    EXPECT_STREQ(buf, "012");
    // buf[3] holds the closing zero, so buf[4] is the first byte that does not belong to the
    // reader.
    EXPECT_EQ(buf[4], 'X');
    fclose(f);
}

// A size of 1 has room for the closing zero alone. Returning an empty piece would let a caller's
// loop run forever without moving on, so the answer is null, as at the end of the file.
TEST(FgetsDosMac, DegenerateArguments) {
    char buf[4];
    std::string text = "abc\n";
    FILE *f = fmemopen(text.data(), text.size(), "rb");
    EXPECT_EQ(fgetsDosMac(buf, 1, f), nullptr);
    EXPECT_EQ(fgetsDosMac(buf, 0, f), nullptr);
    EXPECT_EQ(fgetsDosMac(nullptr, 4, f), nullptr);
    EXPECT_EQ(fgetsDosMac(buf, 4, nullptr), nullptr);
    fclose(f);
}

// Every WIF file of the test material is read to its end: the line count
// equals that of its non-empty lines, whatever line ends it uses.
TEST(FgetsDosMac, ReadsRealWifFilesToTheEnd) {
    auto files = qtest::listFiles(qtest::testdataDir() + "/wif", ".wif");
    if (files.empty()) GTEST_SKIP() << "no WIF material";
    int withGaps = 0;
    for (const auto &path : files) {
        auto data = qtest::readFile(path);
        std::string text(data.begin(), data.end());
        // An independent model of the reader: cut at every CR or LF and drop the empty pieces. A
        // CR LF pair needs no special case, because the piece between the two is empty.
        Lines expected;
        std::string cur;
        for (char ch : text) {
            if (ch == '\r' || ch == '\n') {
                if (!cur.empty()) expected.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        if (!cur.empty()) expected.push_back(cur);
        // Counts the files that have an empty line between CR LF ends, or two in a row between LF
        // ends.
        if (text.find("\r\n\r\n") != std::string::npos || text.find("\n\n\n") != std::string::npos) withGaps++;
        FILE *f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // The model does not split long lines, so the comparison holds as long as no line of the
        // material reaches 1024 bytes.
        char buf[1024];
        Lines got;
        while (fgetsDosMac(buf, sizeof buf, f)) got.push_back(buf);
        fclose(f);
        EXPECT_EQ(got, expected) << path;
    }
    EXPECT_GE(withGaps, 4);  // the files that the old reading stopped early on
}

TEST(LineHelpers, RemoveHeadAndRemoveLast) {
    char a[] = "KEY=";
    EXPECT_STREQ(removeHead(a), "");
    char b[] = "KEY=a=b";
    EXPECT_STREQ(removeHead(b), "a=b");
    // The result points into the caller's text, just after the first "="; later ones belong to the
    // value. It lives no longer than that text.
    EXPECT_EQ(removeHead(b), b + 4);
    // Without "=" the value is empty, never past the text.
    char c[] = "no value\0garbage";
    // The result is the text's own closing zero. The bytes behind it stand for old buffer content
    // that must not turn up as a value.
    EXPECT_EQ(removeHead(c), c + strlen(c));
    char d[] = "";
    // There is nothing to remove from an empty text, and the byte before it must not be touched.
    EXPECT_EQ(removeLast(d), d);
    EXPECT_STREQ(d, "");
    char e[] = "abc";
    EXPECT_STREQ(removeLast(e), "ab");
    char f[] = "line\n";
    EXPECT_STREQ(removeLast(f), "line");
}

// A file "COUNT\n" + zlib(payload) + "TAIL\n", opened and positioned after
// the count line; the count line is returned in `line`.
struct Block {
    // Owns both the folder and the open stream. The destructor closes the stream first, since its
    // body runs before the members are destroyed. A copy would close the same stream twice, so
    // pass it by reference.
    qtest::TempDir dir;
    FILE *f = nullptr;
    char line[64] = {};
    Block(const std::string &payload, const std::string &countText = "") {
        // compressBound gives the room zlib may need, and compress then sets packedLen to what it
        // used. The count line must hold the second number, so the packed bytes are made before
        // the head.
        uLongf packedLen = compressBound(payload.size());
        std::vector<uint8_t> packed(packedLen);
        compress(packed.data(), &packedLen, reinterpret_cast<const Bytef *>(payload.data()), payload.size());
        packed.resize(packedLen);
        std::string head = (countText.empty() ? std::to_string(packedLen) : countText) + "\n";
        std::vector<uint8_t> file(head.begin(), head.end());
        file.insert(file.end(), packed.begin(), packed.end());
        const std::string tail = "TAIL\n";
        file.insert(file.end(), tail.begin(), tail.end());
        qtest::writeFile(dir.file("block"), file);
        f = fopen(dir.file("block").c_str(), "rb");
        // Reading the count line leaves the stream on the first packed byte, which is where the
        // functions under test expect it. The line keeps its newline.
        fgets(line, sizeof line, f);
    }
    ~Block() {
        if (f) fclose(f);
    }
    // Gives the next line from the current position, or an empty text at the end of the file.
    // "TAIL\n" shows that exactly the packed bytes were consumed: one byte too few or too many
    // would change it.
    std::string rest() {
        char buf[64] = {};
        return fgets(buf, sizeof buf, f) ? buf : "";
    }
};

TEST(CompressedData, ReadsTheBlockAndLeavesThePositionAfterIt) {
    std::string payload(1000, 'q');
    payload += "end";
    Block b(payload);
    std::vector<unsigned char> dst(payload.size());
    // The result is the unpacked size, 1003 here, and a target of exactly that size is enough.
    EXPECT_EQ(readCompressedData(b.line, dst.data(), dst.size(), b.f), payload.size());
    EXPECT_EQ(std::string(dst.begin(), dst.end()), payload);
    EXPECT_EQ(b.rest(), "TAIL\n");
}

TEST(CompressedData, EmptyPayloadGivesOne) {
    Block b("");
    unsigned char dst[4];
    // Zero means failure, so a block that unpacks to nothing reports 1 instead. A result of 1
    // therefore does not prove that dst[0] was written.
    EXPECT_EQ(readCompressedData(b.line, dst, sizeof dst, b.f), 1UL);
    EXPECT_EQ(b.rest(), "TAIL\n");
}

TEST(CompressedData, Failures) {
    std::string payload(100, 'x');
    {
        Block b(payload);
        std::vector<unsigned char> small(50);
        // The failure message goes to stdout, so it is captured both to check it and to keep it
        // out of the test log.
        testing::internal::CaptureStdout();
        EXPECT_EQ(readCompressedData(b.line, small.data(), small.size(), b.f), 0UL);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "zlib uncompress failed\n");
    }
    {
        Block b(payload, "no number");
        std::vector<unsigned char> dst(100);
        long before = ftell(b.f);
        EXPECT_EQ(readCompressedData(b.line, dst.data(), dst.size(), b.f), 0UL);
        // Without a number there is no block to read, and the stream stays where it was.
        EXPECT_EQ(ftell(b.f), before);
        EXPECT_EQ(skipCompressedData(b.line, b.f), 0);
    }
    // Counts beyond the file's end, huge or negative, fail without reading.
    for (const char *count : {"100000", "18446744073709551615", "-1", "99999999999999999999999"}) {
        Block b(payload, count);
        std::vector<unsigned char> dst(100);
        EXPECT_EQ(readCompressedData(b.line, dst.data(), dst.size(), b.f), 0UL) << count;
    }
    {
        // Damaged data: the payload's bytes flipped.
        Block b(payload);
        // The stream is closed before the file is changed and opened again afterwards, because its
        // buffer could still hold the old bytes. The position after the count line has to be set
        // again by hand; b.line still holds the right count. The new stream goes into b.f so that
        // the destructor closes it.
        long at = ftell(b.f);
        fclose(b.f);
        // "r+b" changes bytes in place, where "wb" would empty the file. Offset 4 lies behind
        // zlib's two-byte header, so the damage is in the compressed data itself.
        FILE *w = fopen(b.dir.file("block").c_str(), "r+b");
        fseek(w, at + 4, SEEK_SET);
        fputc(0xAA, w);
        fputc(0x55, w);
        fclose(w);
        b.f = fopen(b.dir.file("block").c_str(), "rb");
        fseek(b.f, at, SEEK_SET);
        std::vector<unsigned char> dst(100);
        testing::internal::CaptureStdout();
        EXPECT_EQ(readCompressedData(b.line, dst.data(), dst.size(), b.f), 0UL);
        // Ends the capture and drops the text: which message zlib's failure brings is not fixed
        // here.
        testing::internal::GetCapturedStdout();
    }
}

TEST(CompressedData, FromAStreamOfUnknownSize) {
    std::string payload = "hello hello hello";
    uLongf packedLen = compressBound(payload.size());
    std::vector<uint8_t> packed(packedLen);
    compress(packed.data(), &packedLen, reinterpret_cast<const Bytef *>(payload.data()), payload.size());
    std::string mem(reinterpret_cast<char *>(packed.data()), packedLen);
    mem += "after";
    // A memory stream has no file descriptor, so its length cannot be asked from the system as it
    // can for a file on disk.
    FILE *f = fmemopen(mem.data(), mem.size(), "rb");
    unsigned char dst[64];
    std::string line = std::to_string(packedLen) + "\n";
    EXPECT_EQ(readCompressedData(line.c_str(), dst, sizeof dst, f), payload.size());
    char rest[16] = {};
    fgets(rest, sizeof rest, f);
    // The bytes behind the block are still there to read, so no more than the count was taken from
    // the stream.
    EXPECT_STREQ(rest, "after");
    fclose(f);
    // A count larger than what the stream holds fails.
    f = fmemopen(mem.data(), mem.size(), "rb");
    EXPECT_EQ(readCompressedData("1000000", dst, sizeof dst, f), 0UL);
    fclose(f);
}

TEST(CompressedData, SkipMovesPastTheBlock) {
    Block b(std::string(300, 'z'));
    EXPECT_EQ(skipCompressedData(b.line, b.f), 1);
    EXPECT_EQ(b.rest(), "TAIL\n");
    Block c("abc", "  99999999999999999999");
    // Any number counts as a block to skip, even one too large for 64 bits. The call still reports
    // 1, and the caller notices the missing data at the next read, which finds the end of the
    // file.
    EXPECT_EQ(skipCompressedData(c.line, c.f), 1);
    EXPECT_EQ(c.rest(), "");
}

std::vector<unsigned char> expandRows(const std::vector<std::string> &stored, const std::vector<int> &table,
                                      int rowBytes = 2) {
    // The stored rows lie at the start of the same buffer that receives the result. Rows not yet
    // filled hold dots, so a test can see whether they were written. There must not be more stored
    // rows than table entries.
    std::vector<unsigned char> rows(table.size() * size_t(rowBytes), '.');
    for (size_t i = 0; i < stored.size(); i++) memcpy(rows.data() + i * size_t(rowBytes), stored[i].data(), size_t(rowBytes));
    copyTableEqualY(rows.data(), rowBytes, int(table.size()), table.data());
    return rows;
}
std::string asText(const std::vector<unsigned char> &v) { return std::string(v.begin(), v.end()); }

TEST(CopyTableEqualY, ExpandsRepeatedRows) {
    // An entry of 0 takes the next stored row, and n repeats row n of the result, counted from 1.
    // Row 1 takes R1, row 2 repeats row 1, row 3 takes R2, and row 4 repeats row 2, which is R1
    // again.
    EXPECT_EQ(asText(expandRows({"R1", "R2"}, {0, 1, 0, 2})), "R1R1R2R1");
    EXPECT_EQ(asText(expandRows({"aa", "bb", "cc"}, {0, 0, 2, 0, 4, 1})), "aabbbbccccaa");
    // A reference to a later row takes the first stored row.
    EXPECT_EQ(asText(expandRows({"aa", "bb"}, {0, 3, 0})), "aaaabb");
    // A table of zeros has nothing to repeat, so the rows stay as stored.
    EXPECT_EQ(asText(expandRows({"aa", "bb", "cc"}, {0, 0, 0})), "aabbcc");
}

TEST(CopyTableEqualY, WrongTablesChangeNothing) {
    // The tables have three entries, so 4 points past the last row and -1 before the first. The
    // dots in the third row show that the table is refused as a whole before any row is moved.
    for (const std::vector<int> &table : {std::vector<int>{0, 4, 0}, std::vector<int>{0, -1, 0}}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(asText(expandRows({"aa", "bb"}, table)), "aabb..");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "copyTableEqualY: wrong repeat table!\n");
    }
    unsigned char row[2] = {'x', 'y'};
    int table[1] = {0};
    // Row counts of zero or less and a negative row size must leave the buffer alone.
    copyTableEqualY(row, 2, 0, table);
    copyTableEqualY(row, 2, -3, table);
    copyTableEqualY(row, -2, 1, table);
    EXPECT_EQ(row[0], 'x');
}

TEST(CaseFolding, OnlyAsciiCapitals) {
    EXPECT_EQ(tolowerAZ('Z'), 'z');
    EXPECT_EQ(tolowerAZ('A'), 'a');
    // "[" follows "Z" and "@" comes just before "A", so these two catch a range that is off by one
    // at either end.
    EXPECT_EQ(tolowerAZ('['), '[');
    EXPECT_EQ(tolowerAZ('@'), '@');
    EXPECT_EQ(tolowerAZ('z'), 'z');
    // Bytes above 127 stay as they are whatever the locale, so names in any encoding come through
    // unharmed.
    EXPECT_EQ(tolowerAZ(0xC4), 0xC4);
    EXPECT_EQ(tolowerAZ(0x100 + 'Q'), 'q');  // the low byte decides
    char s[] = "ABC[xyz]\xC4\xD6";
    stringToLower(s);
    EXPECT_STREQ(s, "abc[xyz]\xC4\xD6");
}

TEST(RelativePath, Cases) {
    // The result is the number of folders to go up from the first file's folder, in at least two
    // digits, then the rest of the second path. From /home/u/a/b/x.fab to /home/u/img/y.png the
    // common part is /home/u; a and b are left, which gives 02 and /img/y.png.
    struct Case {
        const char *from, *to, *expected;
    } cases[] = {
        {"/home/u/fab/x.fab", "/home/u/fab/x.fab", "00/x.fab"},
        {"/home/u/fab/x.fab", "/home/u/fab/img/y.png", "00/img/y.png"},
        {"/home/u/fab/x.fab", "/home/u/img/y.png", "01/img/y.png"},
        {"/home/u/a/b/x.fab", "/home/u/img/y.png", "02/img/y.png"},
        {"/a/b//c/f", "/a/x", "02/x"},  // a doubled slash counts once
        {"/a/b/", "/a/x", "01/x"},      // a trailing slash counts
        {"x.fab", "y.png", "00y.png"},  // no slash in common: the whole path
        {"/a/b", "", "01"},
    };
    for (const Case &c : cases) EXPECT_STREQ(getRelativePath(c.from, c.to), c.expected) << c.from << " " << c.to;
    EXPECT_STREQ(getRelativePath(nullptr, "/a"), "");
    EXPECT_STREQ(getRelativePath("/a", nullptr), "");
    // More than 99 levels and paths far beyond 800 bytes are written whole.
    std::string deep, target = "/t";
    for (int i = 0; i < 120; i++) deep += "/d";
    deep += "/file";
    for (int i = 0; i < 300; i++) target += "/long";
    std::string got = getRelativePath(("/t" + deep).c_str(), target.c_str());
    // The common part is "/t", two characters long, and 120 folders remain above the file. The two
    // digits are thus a minimum: the count grows to three, followed by 1500 characters of path.
    EXPECT_EQ(got, "120" + target.substr(2));
    EXPECT_GT(got.size(), 800u);
}

TEST(Crc, KnownValues) {
    const unsigned char check[] = "123456789";
    // The two named checksums differ in their start value alone, so the caller chooses between
    // them with the first argument.
    EXPECT_EQ(crcUWF(0xFFFF, check, 9), 0x6F91);  // CRC-16/MCRF4XX
    EXPECT_EQ(crcUWF(0, check, 9), 0x2189);       // CRC-16/KERMIT
    // With no data the start value comes back, cut to 16 bits: 0x12345 becomes 0x2345 and -1
    // becomes 0xFFFF. A null pointer is allowed when the length is zero.
    EXPECT_EQ(crcUWF(0x12345, check, 0), 0x2345);
    EXPECT_EQ(crcUWF(-1, nullptr, 0), 0xFFFF);
    // Continuing over two pieces equals one pass.
    EXPECT_EQ(crcUWF(crcUWF(0xFFFF, check, 4), check + 4, 5), 0x6F91);
}

TEST(ReverseNegateBytes, ReversesAndInverts) {
    unsigned char data[] = {0x01, 0xF0, 0x00, 0xFF, 0xA5, 0x12};
    // Bit 0 changes places with bit 7 and so on: 0x12 is 00010010 and becomes 01001000, or 0x48.
    // 0xA5 reads the same both ways. The bytes are changed in place.
    reverseNegateBytes(data, 6, 0);
    EXPECT_EQ(std::vector<unsigned char>(data, data + 6),
              (std::vector<unsigned char>{0x80, 0x0F, 0x00, 0xFF, 0xA5, 0x48}));
    unsigned char more[] = {0x01, 0x00};
    // A last argument of 1 also inverts: 0x01 turns round to 0x80 and then becomes 0x7F.
    reverseNegateBytes(more, 2, 1);
    EXPECT_EQ(more[0], 0x7F);
    EXPECT_EQ(more[1], 0xFF);
    reverseNegateBytes(more, 0, 0);
    EXPECT_EQ(more[0], 0x7F);
}

TEST(OneLineXml, Tags) {
    char a[] = "  <name>Twill 2/2</name> rest";
    EXPECT_STREQ(parseOneLineTagXML(a, "name"), "Twill 2/2");
    char b[] = "<name/>";
    // An empty tag gives an empty text, while null means that the tag or its end was not found.
    // Callers have to tell the two apart.
    char *empty = parseOneLineTagXML(b, "name");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    char c[] = "<name>no end";
    EXPECT_EQ(parseOneLineTagXML(c, "name"), nullptr);
    char d[] = "<other>x</other>";
    EXPECT_EQ(parseOneLineTagXML(d, "name"), nullptr);
    // A tag name has no length limit; 5000 characters would overrun a small fixed buffer for the
    // search text.
    std::string longTag(5000, 't');
    std::string line = "<" + longTag + ">v</" + longTag + ">";
    EXPECT_STREQ(parseOneLineTagXML(line.data(), longTag.c_str()), "v");

    testing::internal::CaptureStdout();
    // The closing tag does not match. The text holds printf directives to show that the line is
    // printed as data: used as a format, %s and %n would read and write through arguments that
    // were never passed.
    char e[] = "<a>%s%n</b>";
    EXPECT_EQ(parseOneLineTagXML(e, "a"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    setVerboseXML(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(parseOneLineTagXML(e, "a"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Searching <a>, found: <a>%s%n</b>\n");
    // The setting outlives the test, so it is switched off again to keep the later ones quiet.
    setVerboseXML(0);
}

TEST(HeaderCache, ReadsOnceKeyedByPathAndSize) {
    qtest::TempDir dir;
    std::string path = dir.file("img.bin");
    std::vector<uint8_t> content(300);
    for (size_t i = 0; i < content.size(); i++) content[i] = uint8_t(i * 7);
    ASSERT_TRUE(qtest::writeFile(path, content));
    const unsigned char *h = loadImgCheckHeader(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(memcmp(h, content.data(), 256), 0);
    EXPECT_EQ(loadImgLastFilesize(), 300);
    // The file gone: the cached header is still given.
    ASSERT_EQ(unlink(path.c_str()), 0);
    // Comparing pointers shows that the same buffer is handed out and nothing was read again.
    EXPECT_EQ(loadImgCheckHeader(path.c_str()), h);
    // Rewritten with the same size: still the cache (keyed by path and size).
    std::vector<uint8_t> other(300, 0xEE);
    ASSERT_TRUE(qtest::writeFile(path, other));
    // Byte 0 is 0 in the first content and 0xEE in the second, so the old header can be told from
    // the new one.
    EXPECT_EQ(loadImgCheckHeader(path.c_str())[0], content[0]);
    // Another size: read again.
    other.resize(10);
    ASSERT_TRUE(qtest::writeFile(path, other));
    h = loadImgCheckHeader(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h[0], 0xEE);
    EXPECT_EQ(h[9], 0xEE);
    EXPECT_EQ(h[10], 0);  // zero beyond the file's end
    EXPECT_EQ(h[255], 0);
    EXPECT_EQ(loadImgLastFilesize(), 10);
    EXPECT_EQ(loadImgCheckHeader(nullptr), nullptr);
    EXPECT_EQ(loadImgCheckHeader(dir.file("missing").c_str()), nullptr);
    // Failed calls, with null or with a missing file, leave the last size untouched.
    EXPECT_EQ(loadImgLastFilesize(), 10);
}

TEST(HeaderCache, EmptyFilesFifosAndFolders) {
    qtest::TempDir dir;
    // Fills the buffer with 0x77 first, so that leftovers would show in the header of the empty
    // file.
    ASSERT_TRUE(qtest::writeFile(dir.file("full"), std::vector<uint8_t>(64, 0x77)));
    ASSERT_NE(loadImgCheckHeader(dir.file("full").c_str()), nullptr);
    ASSERT_TRUE(qtest::writeFile(dir.file("empty"), std::vector<uint8_t>()));
    const unsigned char *h = loadImgCheckHeader(dir.file("empty").c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(loadImgLastFilesize(), 0);
    EXPECT_EQ(h[0], 0);  // nothing of the earlier file shows through
    // A FIFO is never opened (it would block).
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here.
    // It is treated like an empty file: a header, and size 0.
    ASSERT_NE(loadImgCheckHeader(dir.file("fifo").c_str()), nullptr);
    EXPECT_EQ(loadImgLastFilesize(), 0);
    EXPECT_EQ(returnLoaderFunctions(0, dir.file("fifo").c_str()), 254);
    // A folder cannot be read: null.
    ASSERT_EQ(mkdir(dir.file("sub.gif").c_str(), 0700), 0);
    EXPECT_EQ(loadImgCheckHeader(dir.file("sub.gif").c_str()), nullptr);
    EXPECT_EQ(returnLoaderFunctions(0, dir.file("sub.gif").c_str()), 254);
}

TEST(HeaderCache, PathsOfAnyLength) {
    qtest::TempDir dir;
    std::string path = dir.path();
    // Each round adds 201 characters, so the path ends a little above 3000, still within the 4096
    // that Linux allows for a path. Folders have to be made one level at a time.
    while (path.size() < 3000) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    path += "/image.gif";
    ASSERT_TRUE(qtest::writeFile(path, std::string("GIF89a and more bytes")));
    const unsigned char *h = loadImgCheckHeader(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(memcmp(h, "GIF89a", 6), 0);
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(loadImgCheckHeader(path.c_str()), h);  // cached by its whole path
    // The paths differ in their last three characters only. A key cut to a fixed length would take
    // them for the same file and return the GIF's header, although this file does not exist.
    std::string sibling = path.substr(0, path.size() - 3) + "pcx";
    EXPECT_EQ(loadImgCheckHeader(sibling.c_str()), nullptr);
}

TEST(HeaderCache, PerThread) {
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("a"), std::string("AAAAAAAAAA")));
    ASSERT_TRUE(qtest::writeFile(dir.file("b"), std::string("BBBBBBBBBBBBBBBBBBBB")));
    const unsigned char *ha = loadImgCheckHeader(dir.file("a").c_str());
    std::thread t([&] {
        // A new thread starts with an empty cache: it sees size 0 and not the 10 of the main
        // thread.
        EXPECT_EQ(loadImgLastFilesize(), 0);
        EXPECT_EQ(loadImgCheckHeader(dir.file("b").c_str())[0], 'B');
    });
    t.join();
    // The main thread's pointer and size are unchanged by what the other thread loaded.
    EXPECT_EQ(ha[0], 'A');
    EXPECT_EQ(loadImgLastFilesize(), 10);
}

// ---------------------------------------------------------------------------
// Internal helpers.

TEST(LoaderCommand, FileNamesAreArgumentsNeverCommandText) {
    qtest::TempDir dir;
    std::string hostile = dir.file("a \"b\" $(touch pwned) `touch pwned2`; ' c");
    ASSERT_TRUE(qtest::writeFile(hostile, std::string("payload")));
    std::string said;
    // The result 1 says that the program ended normally. `said` receives what it wrote, with the
    // newline at the end removed, as the echo calls below show.
    EXPECT_EQ(qload::runLoaderCommand("cat", {hostile}, &said), 1);
    EXPECT_EQ(said, "payload");
    struct stat st;
    // Looked for both beside the file and in the working directory, where a shell would have run
    // the command.
    EXPECT_NE(stat(dir.file("pwned").c_str(), &st), 0);
    EXPECT_NE(stat("pwned", &st), 0);
    // The command text is the user's: it may carry its own options, quoted
    // words among them; no shell reads it.
    EXPECT_EQ(qload::runLoaderCommand("/bin/echo -n 'hello  there'", {"a b", "-d", "c"}, &said), 1);
    EXPECT_EQ(said, "hello  there a b -d c");
    EXPECT_EQ(qload::runLoaderCommand("echo $HOME; touch pwned", {}, &said), 1);
    EXPECT_EQ(said, "$HOME; touch pwned");
    EXPECT_NE(stat("pwned", &st), 0);
}

TEST(LoaderCommand, Results) {
    EXPECT_EQ(qload::runLoaderCommand(nullptr, {}), -1);
    EXPECT_EQ(qload::runLoaderCommand("", {}), -1);
    EXPECT_EQ(qload::runLoaderCommand("  ", {}), -1);
    // A value that no exit status has, so an unset status would be noticed.
    int status = -2;
    std::string said;
    // Ended normally whatever the status; the status and the words (errors
    // too) for the caller.
    EXPECT_EQ(qload::runLoaderCommand("sh -c 'echo out; echo refused >&2; exit 3'", {}, &said, &status), 1);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(said, "out\nrefused");
    // What it said is cut to its last kilobyte, which says why; a talkative
    // program never waits on a full pipe.
    std::string talk = "...\n";
    // The cut keeps 1024 characters and puts "..." in front. "the cause" takes 9 and the 507 lines
    // of "x" take 1014, so the 1024th from the end is the newline before them, the one after the
    // dots here.
    for (int i = 0; i < 507; ++i) talk += "x\n";
    const struct {
        // 1024 characters come back whole, and 1025 lose the first one and gain the dots. The
        // third command writes far more than a pipe holds, so it could not finish unless its
        // output was read while it runs.
        const char *command;
        std::string said;
    } longWords[] = {
        {"sh -c 'printf %01024d 7; exit 2'", std::string(1023, '0') + "7"},
        {"sh -c 'printf %01025d 7; exit 2'", "..." + std::string(1024, '0').replace(1023, 1, "7")},
        {"sh -c 'yes x | head -c 300000; echo the cause; exit 2'", talk + "the cause"},
    };
    for (const auto &w : longWords) {
        SCOPED_TRACE(w.command);
        status = -2;
        EXPECT_EQ(qload::runLoaderCommand(w.command, {}, &said, &status), 1);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(said, w.said);
    }
    // Killed by a signal gives 0, unlike a program that could not be started, which gives -1.
    EXPECT_EQ(qload::runLoaderCommand("sh -c 'kill -9 $$'", {}), 0);
    EXPECT_EQ(qload::runLoaderCommand("/no/such/converter -a", {}, &said), -1);
}

TEST(PrivateTempDir, PrivateAndUnderTheSetting) {
    qtest::TempDir base;
    std::string previous = llibGetTmpDir() ? llibGetTmpDir() : "";
    llibSetTmpDir(base.path().c_str());
    std::string dir = qload::loaderPrivateTempDir();
    ASSERT_FALSE(dir.empty());
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // rfind with position 0 tests the start of the text. The added slash keeps a neighbouring
    // folder whose name merely begins the same way from passing.
    EXPECT_EQ(dir.rfind(base.path() + "/", 0), 0u) << dir;
    EXPECT_EQ(qload::loaderPrivateTempDir(), dir);  // one per process
}

TEST(SmallHelpers, NamesAndBytes) {
    EXPECT_TRUE(qload::endsWithNoCase("/x/A.QTZ", ".qtz"));
    // The name is shorter than the ending, so there is no match and nothing is read before its
    // start.
    EXPECT_FALSE(qload::endsWithNoCase("qtz", ".qtz"));
    EXPECT_FALSE(qload::endsWithNoCase(nullptr, ".qtz"));
    EXPECT_STREQ(qload::baseName("/a/b/c.dis"), "c.dis");
    EXPECT_STREQ(qload::baseName("c.dis"), "c.dis");
    const unsigned char b[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(qload::rd16le(b), 0x3412u);
    EXPECT_EQ(qload::rd16be(b), 0x1234u);
    EXPECT_EQ(qload::rd32le(b), 0x78563412u);
    EXPECT_EQ(qload::rd32be(b), 0x12345678u);
    // Nine one-bit pixels need two bytes, as rows are rounded up to whole bytes.
    EXPECT_EQ(qload::bytesPerRow(LOADER_BILEVEL, 9), 2);
    // Four bytes for each of three billion pixels is beyond 32 bits, so the product must be formed
    // in 64.
    EXPECT_EQ(qload::bytesPerRow(LOADER_RGBA, 3000000000LL), 12000000000LL);
    EXPECT_EQ(qload::bytesPerRow(3, 10), -1);
}

}  // namespace
