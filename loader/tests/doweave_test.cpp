// The DoWeave .DES reader on files written record by record from the layout
// of the format: description records of both kinds, picks, nested repeat
// blocks, ignored and unknown records, and broken files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loader_test_support.h"

using qloadtest::Loaded;
using qloadtest::loadPicks;

namespace {

// Writes .DES files as lines of hex text, loads them and compares the rows, the return code and,
// for an unknown record, the printed message. A file is a head line, one description record with
// the pick and record counts, then the records, put together by file(). Picks and block marks
// share record type 0x43 and differ in their last data byte, so test picks must keep the mark
// values 0x40 and 0x60 out of it.
constexpr int kDES = 49;

std::string h2(unsigned v) {
    char s[3];
    snprintf(s, sizeof s, "%02X", v & 0xFF);
    return s;
}
std::string b4(unsigned v) { return h2(v >> 8) + h2(v); }   // high byte first
// Counts are stored low byte first, unlike the record types and lengths that b4 writes: l4(0x1234)
// gives "3412".
std::string l4(unsigned v) { return h2(v) + h2(v >> 8); }   // low byte first
std::string l8(uint32_t v) { return l4(v & 0xFFFF) + l4(v >> 16); }

const std::string kHead = "0010 12.abc34";

// Description record of type 44: n = 26, picks at 12, record count at 20.
std::string desc44(unsigned picks, uint32_t records) {
    // The three b4 fields take offsets 0 to 11, the picks 12 to 15 and the filler 16 to 19, which
    // puts the record count at 20. The record is padded to 12 + 2 × 26 = 64 characters.
    std::string s = b4(0x44) + b4(0) + b4(26) + l4(picks) + "0000" + l8(records);
    return s + std::string(12 + 2 * 26 - s.size(), '0');
}
// Description record of type 42: n = 32, picks at 56, record count × 8 at 60.
std::string desc42(unsigned picks, uint32_t records) {
    std::string s = b4(0x42) + b4(0) + b4(32);
    // The stored number is eight times the record count, so 2 records are written as 16,
    // "10000000".
    s += std::string(56 - s.size(), '0') + l4(picks) + l8(records * 8);
    return s + std::string(12 + 2 * 32 - s.size(), '0');
}
std::string pick(const std::vector<unsigned> &bytes) {
    // The length 8 counts the data bytes, not the "0000" before them; a whole pick line has 12 +
    // 16 = 28 characters.
    std::string s = b4(0x43) + b4(8) + "0000";
    for (unsigned v : bytes) s += h2(v);
    return s;
}
// The count takes the first two data bytes, five zero bytes follow, and 0x40 in the eighth byte
// marks the start. blockEnd() has 0x60 in the same place.
std::string blockStart(unsigned count) { return b4(0x43) + b4(8) + "0000" + l4(count) + "0000000000" + h2(0x40); }
std::string blockEnd() { return b4(0x43) + b4(8) + "0000" + "00000000000000" + h2(0x60); }

std::string file(const std::string &desc, const std::vector<std::string> &records, const char *eol = "\n") {
    std::string s = kHead + eol + desc + eol;
    for (const auto &r : records) s += r + eol;
    return s;
}

// A pick whose first data byte is `tag` (so rows can be told apart).
std::string tagged(unsigned tag) { return pick({tag, 0, 0, 0, 0, 0, 0, 0}); }

// The tags of the delivered rows (first byte, back in file bit order).
std::vector<unsigned> tags(const Loaded &r) {
    std::vector<unsigned> t;
    for (int y = 0; y < r.height; y++) t.push_back(qloadtest::reversed(r.pixels[y * r.stride]));
    return t;
}

class DoWeave : public ::testing::Test {
protected:
    qloadtest::FixtureDir dir;
    Loaded run(const std::string &text, int mode = 1) { return loadPicks(kDES, dir.write("f", ".des", text), mode);
    }
};

TEST_F(DoWeave, Type44WithIgnoredRecords) {
    std::vector<std::string> recs;
    for (unsigned p = 0; p < 120; p++) {
        // The mask keeps the last byte below 0x40. Without it, pick 64 would end in 0x40 and read
        // as a block start, and pick 96 in 0x60 as a block end.
        recs.push_back(pick({p, p + 1, p + 2, p + 3, p + 4, p + 5, p + 6, p & 0x3F}));
        // This adds ten records, at picks 5, 17 and so on up to 113, which with the 120 picks
        // makes the 130 of the description. The three empty records after the loop come on top of
        // that count and must not disturb the load.
        if (p % 12 == 5) recs.push_back(b4(0x52) + b4(4) + "DEADBEEF");
    }
    recs.push_back(b4(0x1A) + b4(0));
    recs.push_back(b4(0x4B) + b4(0));
    recs.push_back(b4(0x51) + b4(0));
    std::string path = qloadtest::writeFixture(dir, "plan.DES", file(desc44(120, 130), recs, "\r\n"));
    Loaded r = loadPicks(0, path);
    ASSERT_EQ(r.index, kDES);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.width, 64);
    EXPECT_EQ(r.height, 120);
    EXPECT_EQ(r.info, "DoWeave .DES");
    EXPECT_EQ(r.bottomUp, 1);
    for (int p = 0; p < 120; p++) {
        for (int j = 0; j < 7; j++) ASSERT_EQ(r.pixels[p * 8 + j], qloadtest::reversed(uint8_t(p + j)));
        ASSERT_EQ(r.pixels[p * 8 + 7], qloadtest::reversed(uint8_t(p & 0x3F)));
    }
    // The probe reports the picks of the description record.
    Loaded probe = run(file(desc44(120, 130), recs), 0);
    EXPECT_EQ(probe.rc, 0);
    EXPECT_EQ(probe.height, 120);
}

TEST_F(DoWeave, FirstShaftIsTheMostSignificantBit) {
    // Bit 0 of the first file byte is the first shaft and bit 7 of the eighth byte is shaft 64.
    // The last byte 0x80 is still a pick, as it is neither block mark.
    Loaded r = run(file(desc42(2, 2), {pick({1, 0, 0, 0, 0, 0, 0, 0}), pick({0, 0, 0, 0, 0, 0, 0, 0x80})}));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.row(0), "1" + std::string(63, '0'));
    EXPECT_EQ(r.row(1), std::string(63, '0') + "1");
}

TEST_F(DoWeave, RepeatBlocks) {
    struct Case {
        const char *name;
        unsigned picks;
        std::vector<std::string> records;
        std::vector<unsigned> rows;
    } cases[] = {
        {"count3", 12, {blockStart(3), tagged(1), tagged(2), tagged(3), tagged(4), blockEnd()},
         {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}},
        {"count1", 4, {blockStart(1), tagged(1), tagged(2), tagged(3), tagged(4), blockEnd()}, {1, 2, 3, 4}},
        {"count0", 3, {tagged(1), blockStart(0), tagged(2), tagged(3), blockEnd(), tagged(4)}, {1, 4, 3}},
        {"nested", 10,
         {tagged(9), blockStart(2), tagged(1), blockStart(3), tagged(2), blockEnd(), blockEnd(), tagged(8)},
         {9, 1, 2, 2, 2, 1, 2, 2, 2, 8}},
        {"beyondPicks", 5, {blockStart(100), tagged(1), tagged(2), blockEnd()}, {1, 2, 1, 2, 1}},
        {"fourDeep", 2,
         {blockStart(1), blockStart(1), blockStart(1), blockStart(2), tagged(5), blockEnd(), blockEnd(), blockEnd(),
          blockEnd()},
         {5, 5}},
    };
    // With count 0 the body is still written, to rows 1 and 2, and the position then goes back to
    // row 1. Pick 4 replaces 2 there and 3 stays in row 2, giving 1, 4, 3. In the case beyondPicks
    // the 100 passes stop at the five rows described. Four open blocks are the deepest nesting
    // that loads; a fifth is refused in the next test.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded r = run(file(desc44(c.picks, static_cast<uint32_t>(c.records.size())), c.records));
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(tags(r), c.rows);
    }
}

TEST_F(DoWeave, RefusedFiles) {
    const std::vector<std::string> two = {tagged(1), tagged(2)};
    std::string shortDesc = desc44(2, 2);
    // Four characters short of the 64 that a type 44 description needs.
    shortDesc.resize(60);
    std::string badHex = tagged(1);
    // Offset 14 is the first digit of the second data byte, so the record's type and length still
    // read correctly and only the data is bad.
    badHex[14] = 'G';
    struct Case {
        const char *name;
        std::string text;
        int rc;
    } cases[] = {
        {"more picks than described", file(desc44(2, 3), {tagged(1), tagged(2), tagged(3)}), 6},
        {"one pick", file(desc44(1, 1), {tagged(1)}), 6},
        {"no records", file(desc44(2, 0), two), 6},
        {"wrong n", file(b4(0x44) + b4(0) + b4(27) + std::string(60, '0'), two), 6},
        {"description too short", file(shortDesc, two), 6},
        {"pick record length", file(desc44(2, 2), {tagged(1), b4(0x43) + b4(9) + std::string(30, '0')}), 6},
        {"unknown record", file(desc44(2, 3), {tagged(1), b4(0x77) + b4(8), tagged(2)}), 6},
        {"bad hex in a pick", file(desc44(2, 2), {tagged(1), badHex}), 6},
        {"pick record cut short", file(desc44(2, 2), {tagged(1), tagged(2).substr(0, 20)}), 6},
        {"header only", kHead + "\n", 6},
        {"block end without a block", file(desc44(2, 3), {tagged(1), blockEnd(), tagged(2)}), 7},
        {"five nested blocks",
         file(desc44(2, 8), {blockStart(1), blockStart(1), blockStart(1), blockStart(1), blockStart(1), tagged(1),
                             tagged(2), blockEnd()}),
         7},
        {"repeats past the int range",
         file(desc44(2, 5), {blockStart(65535), blockStart(65535), tagged(1), blockEnd(), blockEnd()}), 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The capture must end before the next case starts one, since gtest allows a single stdout
        // capture at a time.
        testing::internal::CaptureStdout();
        Loaded r = run(c.text);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.rc, c.rc);
        if (std::string(c.name) == "unknown record") {
            EXPECT_NE(out.find("DoWeave f"), std::string::npos);
            // The message gives the type in decimal, 0x77 = 119, followed by the record's first
            // eight characters.
            EXPECT_NE(out.find("contains unknown record(119): 00770008"), std::string::npos);
        }
    }

    // Fewer records than the description announces: what is there is read.
    Loaded partial = run(file(desc44(4, 9), {tagged(7), tagged(8)}));
    ASSERT_EQ(partial.rc, 0);
    EXPECT_EQ(tags(partial), (std::vector<unsigned>{7, 8, 0, 0}));

    // Header and name tests.
    std::string good = file(desc44(2, 2), two);
    EXPECT_EQ(loadPicks(kDES, qloadtest::writeFixture(dir, "plan.txt", good)).rc, 6);
    std::string badHead = good;
    // Replaces the dot in the head line. The last check loads the same text unchanged, which shows
    // that the name and the dot alone caused the two refusals.
    badHead[7] = ',';
    EXPECT_EQ(run(badHead).rc, 6);
    EXPECT_EQ(run(good).rc, 0);
}

}  // namespace
