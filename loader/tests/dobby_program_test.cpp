// The dobby program readers (Somet .DOP and .COP, Vamatex .PID and .PIW) on
// programs written record by record: settings, loops and their limits,
// check values, repeated picks and broken files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader_test_support.h"

using qloadtest::ByteWriter;
using qloadtest::Loaded;
using qloadtest::loadPicks;
using qloadtest::reversed;

namespace {

// Builds small dobby programs in memory, writes them to a fixture directory, loads them with
// loadPicks and checks the return code, the size and the rows. The record helpers give fixed-size
// records (5 bytes for .DOP, 3 for .COP, 8 for Vamatex), and somet() or vamatex() puts the header
// in front. Delivered rows have the opposite bit order to the file, so rowBytes() and firstBytes()
// turn them back before a comparison.
constexpr int kDOP = 30, kCOP = 31, kPID = 33, kPIW = 34;

using Records = std::vector<std::vector<uint8_t>>;

// A Somet program: check value, kind, an unused byte, the data length, data.
std::vector<uint8_t> somet(const Records &records, bool longHeader = false, int checkDelta = 0) {
    ByteWriter data;
    for (const auto &r : records) data.raw(r);
    ByteWriter head;
    // Kind 0x11 goes with a one-byte data length and a 5-byte header, kind 0x12 with a two-byte
    // length, high byte first, and a 6-byte header.
    head.u8(longHeader ? 0x12 : 0x11).u8(0x00);
    if (longHeader) head.be16(static_cast<unsigned>(data.size()));
    else head.u8(static_cast<unsigned>(data.size()));
    // The sum covers the kind, the unused byte, the length and the data, but not the check value
    // itself. For cPick(1) alone that is 0x11 + 0 + 3 + 0x4B + 1 + 0x33 = 0x93, so the file starts
    // 00 93 11 00 03. checkDelta spoils only the stored value.
    unsigned sum = 0;
    for (uint8_t v : head.b) sum += v;
    for (uint8_t v : data.b) sum += v;
    ByteWriter file;
    file.be16((sum + checkDelta) & 0xFFFF).raw(head.b).raw(data.b);
    return file.b;
}

// .DOP records.
std::vector<uint8_t> dPick(uint8_t tag) { return {tag, 0x5A, 0x01, 0x11, 0x22}; }
// The count goes low byte first into bytes 0 and 1, and byte 3 marks the record: dLoop(3) is 03 00
// 00 'p' 00.
std::vector<uint8_t> dLoop(unsigned count) { return {uint8_t(count), uint8_t(count >> 8), 0, 'p', 0}; }
std::vector<uint8_t> dEnd() { return {0, 0, 0, '0', 0}; }

// .COP records.
std::vector<uint8_t> cPick(uint8_t tag) { return {'K', tag, 0x33}; }

// Vamatex programs.
std::vector<uint8_t> vamatex(bool piw, const Records &records) {
    ByteWriter b;
    // The first byte tells .PIW (2) from .PID (1); the table of broken files further down relies
    // on it to choose the reader.
    b.u8(piw ? 2 : 1).u8(0).u8(0).u8(0x1C).u8(0x0C).u8(0x05);
    for (const auto &r : records) b.raw(r);
    return b.b;
}
// The repeat count is stored low byte first in bytes 4 and 5, so 65519 becomes EF FF.
std::vector<uint8_t> vPick(uint8_t tag, unsigned repeat = 0) {
    return {0x10, tag, 0x21, 0x32, uint8_t(repeat), uint8_t(repeat >> 8), 0x65, 0x76};
}
std::vector<uint8_t> vLoop(unsigned count) { return {2, uint8_t(count), uint8_t(count >> 8), 0, 0, 0, 0, 0}; }
std::vector<uint8_t> vEnd() { return {3, 0, 0, 0, 0, 0, 0, 0}; }

// Row y of a result as the program wrote it (bit order turned back).
std::vector<uint8_t> rowBytes(const Loaded &r, int y, int n) {
    std::vector<uint8_t> v;
    for (int j = 0; j < n; j++) v.push_back(reversed(r.pixels[y * r.stride + j]));
    return v;
}
// Stepping by the stride, not by the width, keeps this right for results loaded with padded rows.
std::vector<int> firstBytes(const Loaded &r) {
    std::vector<int> v;
    for (int y = 0; y < r.height; y++) v.push_back(reversed(r.pixels[y * r.stride]));
    return v;
}

class DobbyProgram : public ::testing::Test {
protected:
    qloadtest::FixtureDir dir;
    Loaded run(int index, const std::string &ending, const std::vector<uint8_t> &bytes, int extra = 0) {
        return loadPicks(index, dir.write("p", ending, bytes), 1, extra);
    }
};

TEST_F(DobbyProgram, SometDopLoopsAndSettings) {
    // W, loop 3 (X, Y), Z gives W X Y X Y X Y Z; settings follow each pick.
    Records recs = {dPick('W'),
                    {0x10, 0x20, 0, 'P', 1},  // setting 1
                    {0x30, 0x40, 4, 'P', 0},  // setting 3
                    dLoop(3), dPick('X'), dPick('Y'), dEnd(),
                    {0x50, 0x60, 5, 'P', 0},  // setting 4
                    dPick('Z')};
    // Index 0 names no reader, so the result's index shows which one took the file; run() asks for
    // a given reader instead.
    Loaded r = loadPicks(0, qloadtest::writeFixture(dir, "prog.DOP", somet(recs)));
    EXPECT_EQ(r.index, kDOP);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.width, 112);
    EXPECT_EQ(r.info, "Somet .DOP");
    EXPECT_EQ(r.bottomUp, 1);
    EXPECT_EQ(firstBytes(r), (std::vector<int>{'W', 'X', 'Y', 'X', 'Y', 'X', 'Y', 'Z'}));
    // A row is 14 bytes, hence the width of 112: the pick's five bytes, then the settings. Row 0
    // has zeros there because no setting record came before it.
    EXPECT_EQ(rowBytes(r, 0, 14), (std::vector<uint8_t>{'W', 0x5A, 1, 0x11, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Row 5 is the third X. Settings 1 and 3 still hold, while the last two bytes stay 0 because
    // setting 4 comes only after the loop.
    EXPECT_EQ(rowBytes(r, 5, 14),
              (std::vector<uint8_t>{'X', 0x5A, 1, 0x11, 0x22, 0x10, 0x20, 1, 0, 0, 0x30, 0x40, 0, 0}));
    EXPECT_EQ(rowBytes(r, 7, 14),
              (std::vector<uint8_t>{'Z', 0x5A, 1, 0x11, 0x22, 0x10, 0x20, 1, 0, 0, 0x30, 0x40, 0x50, 0x60}));

    // The 6-byte header form, and a padded stride.
    Loaded wide = run(kDOP, ".dop", somet(recs, true), 3);
    ASSERT_EQ(wide.rc, 0);
    EXPECT_EQ(firstBytes(wide), firstBytes(r));

    // A loop of 0 removes its body.
    Loaded zero = run(kDOP, ".dop", somet({dPick('W'), dLoop(0), dPick('X'), dEnd(), dPick('V')}));
    ASSERT_EQ(zero.rc, 0);
    EXPECT_EQ(firstBytes(zero), (std::vector<int>{'W', 'V'}));
}

TEST_F(DobbyProgram, LoopLimitsAndRefusals) {
    Records nine, ten;
    // Loop starts without an end are accepted as such; only their depth matters here. Nine open
    // loops load and the tenth is refused. The two picks added below keep the nine-loop program
    // from failing for having too few rows.
    for (int i = 0; i < 9; i++) nine.push_back(dLoop(1));
    ten = nine;
    ten.push_back(dLoop(1));
    for (Records *r : {&nine, &ten}) {
        r->push_back(dPick('A'));
        r->push_back(dPick('B'));
    }
    auto cut = somet({dPick('A'), dPick('B')});
    cut.pop_back();
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int rc;
    } cases[] = {
        {"nine open loops", somet(nine), 0},
        {"a tenth open loop", somet(ten), 6},
        {"loop of 0 leaves one pick", somet({dPick('W'), dLoop(0), dPick('X'), dEnd()}), 6},
        {"loop end without a start", somet({dPick('A'), dEnd(), dPick('B')}), 6},
        {"check value off by one", somet({dPick('A'), dPick('B')}, false, 1), 6},
        {"truncated", cut, 6},
        {"below 15 bytes", somet({dPick('A')}), 6},
        {"65535 picks", somet({dLoop(65535), dPick('A'), dEnd()}), 6},
        {"loops past the int range", somet({dLoop(65535), dLoop(65535), dPick('A'), dEnd(), dEnd()}), 7},
    };
    // Code 6 stands for a refused program, 7 for loop counts whose product no longer fits an int:
    // 65535 × 65535 is 4294836225, above 2147483647. A single loop of 65535 picks fits an int but
    // is still too many rows, so it gives 6.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(kDOP, ".dop", c.bytes).rc, c.rc);
    }
    EXPECT_EQ(run(kDOP, ".cop", somet({dPick('A'), dPick('B')})).rc, 6);  // the name decides
}

TEST_F(DobbyProgram, SometCop) {
    // K, R and an N with data each make a row, while D and V only set bytes 2-3 and 4-5 for the
    // rows that follow. F 2 opens a loop that N 0 0 closes, so the rows are K1, R, then R and K2
    // twice, then N 1 2: seven.
    Records recs = {cPick(1), {'D', 0xAA, 0xBB}, {'R', 0, 'G'}, {'F', 2, 0}, {'R', 0, '@'}, cPick(2), {'N', 0, 0},
                    {'V', 0xCC, 0xDD}, {'N', 1, 2}};
    Loaded r = run(kCOP, ".COP", somet(recs, true));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 48);
    EXPECT_EQ(r.info, "Somet .COP");
    ASSERT_EQ(r.height, 7);
    EXPECT_EQ(rowBytes(r, 0, 6), (std::vector<uint8_t>{1, 0x33, 0, 0, 0, 0}));
    EXPECT_EQ(rowBytes(r, 1, 6), (std::vector<uint8_t>{0x00, 0x0F, 0xAA, 0xBB, 0, 0}));  // "R" 0 "G"
    EXPECT_EQ(rowBytes(r, 2, 6), (std::vector<uint8_t>{0x00, 0x00, 0xAA, 0xBB, 0, 0}));  // "R" 0 "@"
    EXPECT_EQ(rowBytes(r, 3, 6), (std::vector<uint8_t>{2, 0x33, 0xAA, 0xBB, 0, 0}));
    // Rows 4 and 5 are the second pass of the loop over rows 2 and 3.
    EXPECT_EQ(rowBytes(r, 4, 6), rowBytes(r, 2, 6));
    EXPECT_EQ(rowBytes(r, 5, 6), rowBytes(r, 3, 6));
    EXPECT_EQ(rowBytes(r, 6, 6), (std::vector<uint8_t>{1, 2, 0xAA, 0xBB, 0xCC, 0xDD}));  // "N" 1 2 is a pick
    EXPECT_EQ(run(kCOP, ".cop", somet({cPick(1)})).rc, 6);  // one pick
}

TEST_F(DobbyProgram, Vamatex) {
    // Record type 4 makes no row; its 0x99 fills byte 7 of the rows after it. The .PID result has
    // 1 + 2 + 1 = 4 rows, since a repeat count of 5 is plain pick data there; the .PIW result has
    // 1 + 2 + 5 = 8.
    Records recs = {vPick(1), {4, 0x99, 0, 0, 0, 0, 0, 0}, vLoop(2), vPick(2), vEnd(), vPick(3, 5)};
    Loaded pid = loadPicks(0, qloadtest::writeFixture(dir, "a.PID", vamatex(false, recs)));
    EXPECT_EQ(pid.index, kPID);
    ASSERT_EQ(pid.rc, 0);
    EXPECT_EQ(pid.width, 64);
    EXPECT_EQ(pid.info, "Vamatex .PID");
    ASSERT_EQ(pid.height, 4);
    EXPECT_EQ(rowBytes(pid, 0, 8), (std::vector<uint8_t>{1, 0x21, 0x32, 0, 0, 0x65, 0x76, 0}));
    EXPECT_EQ(rowBytes(pid, 2, 8), (std::vector<uint8_t>{2, 0x21, 0x32, 0, 0, 0x65, 0x76, 0x99}));
    EXPECT_EQ(rowBytes(pid, 3, 8), (std::vector<uint8_t>{3, 0x21, 0x32, 5, 0, 0x65, 0x76, 0x99}));

    // In .PIW files the pick's bytes 4 and 5 repeat it (0 counts as 1).
    Loaded piw = loadPicks(0, qloadtest::writeFixture(dir, "a.piw", vamatex(true, recs)));
    EXPECT_EQ(piw.index, kPIW);
    ASSERT_EQ(piw.rc, 0);
    EXPECT_EQ(piw.info, "Vamatex .PIW");
    ASSERT_EQ(piw.height, 8);
    for (int y = 3; y < 8; y++)
        EXPECT_EQ(rowBytes(piw, y, 8), (std::vector<uint8_t>{3, 0x21, 0x32, 0, 0, 0x65, 0x76, 0x99}));

    // A repeated pick that would reach row 65520 is left out whole.
    Loaded full = run(kPIW, ".piw", vamatex(true, {vPick(1, 65519), vPick(2, 1)}));
    ASSERT_EQ(full.rc, 0);
    ASSERT_EQ(full.height, 65520);
    EXPECT_EQ(rowBytes(full, 65518, 1)[0], 1);
    EXPECT_EQ(rowBytes(full, 65519, 8), std::vector<uint8_t>(8, 0));

    auto badMagic = vamatex(false, recs);
    badMagic[3] = 0x1D;
    auto cut = vamatex(false, recs);
    cut.pop_back();
    Records ten;
    for (int i = 0; i < 10; i++) ten.push_back(vLoop(1));
    ten.push_back(vPick(1));
    ten.push_back(vPick(2));
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int rc;
    } cases[] = {
        {"magic", badMagic, 6},
        {"truncated", cut, 6},
        {"below 22 bytes", vamatex(false, {vPick(1)}), 6},
        {"a tenth open loop", vamatex(false, ten), 6},
        {"loop end without a start", vamatex(false, {vEnd(), vPick(1), vPick(2)}), 6},
        {"repeats past the limit", vamatex(true, {vPick(1, 65000), vPick(2, 600)}), 6},
        {"loops past the int range", vamatex(false, {vLoop(65535), vLoop(65535), vPick(1), vEnd(), vEnd()}), 7},
    };
    // The repeats case asks for 65000 + 600 = 65600 rows and is refused with 6, unlike the 65520
    // rows above, which load.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool piw = c.bytes[0] == 2;
        EXPECT_EQ(run(piw ? kPIW : kPID, piw ? ".piw" : ".pid", c.bytes).rc, c.rc);
    }
}

}  // namespace
