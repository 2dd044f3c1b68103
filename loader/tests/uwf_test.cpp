// The Sulzer .UWF reader on files built from the layout of the format, with
// the check value computed here by a CRC of our own (CRC-16/KERMIT).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader_test_support.h"

using qloadtest::ByteWriter;
using qloadtest::Loaded;
using qloadtest::loadPicks;

namespace {

constexpr int kUWF = 38;

// Bitwise and low bit first: 0x8408 is the polynomial 0x1021 with its bits reversed, the start
// value is 0 and nothing is inverted at the end. Building the files with this instead of crcUWF
// keeps an error in the loader's own CRC from cancelling out.
uint16_t kermit(const std::vector<uint8_t> &data) {
    uint16_t crc = 0;
    for (uint8_t v : data) {
        crc ^= v;
        for (int i = 0; i < 8; i++) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return crc;
}

struct Entry {
    unsigned tag;
    uint32_t bits;
    std::vector<uint8_t> data;  // empty: (bits + 7) / 8 bytes of 0x5A
};

struct UwfLayout {
    // The five data bytes of tag 10 are day, month, two-digit year, hour and minute. Tag 77 is
    // filler whose 12 bits take 2 bytes, so a reader that rounds down loses its place.
    std::vector<Entry> section1 = {{10, 40, {31, 12, 99, 23, 59}}, {77, 12, {}}};
    // The first four values add up to the row length in bits. Tag 50 must be stepped over without
    // adding to it.
    std::vector<Entry> section2 = {{35, 32, {0, 0, 0, 100}}, {31, 32, {0, 0, 0, 20}}, {18, 32, {0, 0, 0, 4}},
                                   {19, 32, {0, 0, 0, 0}},   {50, 9, {}}};
    uint32_t picks = 3;
    int rowBytes = 16;           // bytes of pick data written per pick
    int crcDelta = 0;
    std::vector<uint8_t> end = {0x00, 0xF7, 0xFE, 0x0F};
    int32_t count1 = -1, count2 = -1;  // entry counts as written (-1: the real ones)
};

// Within the default 3 x 16 block no two bytes are equal (pick 1, byte 2 is 31 + 14 + 1 = 46), so
// a swapped row or column shows up.
uint8_t pickByte(int p, int j) { return static_cast<uint8_t>(p * 31 + j * 7 + 1); }

std::vector<uint8_t> uwf(const UwfLayout &s) {
    ByteWriter b;
    b.text("UWFCR2").u8(0).u8(2);
    auto section = [&b](const std::vector<Entry> &entries, int32_t count) {
        // A forced count changes only this number; the real entries still follow.
        b.be32(count >= 0 ? count : static_cast<uint32_t>(entries.size()));
        for (const Entry &e : entries) {
            b.u8(0xAB).u8(0xCD).be16(e.tag).be32(e.bits);
            if (e.data.empty()) b.fill((e.bits + 7) / 8, 0x5A);
            else b.raw(e.data);
        }
    };
    section(s.section1, s.count1);
    section(s.section2, s.count2);
    b.be32(s.picks);
    // The cap bounds the loop for huge counts, while the count written above stays as given.
    for (uint32_t p = 0; p < s.picks && p < 100000; p++)
        for (int j = 0; j < s.rowBytes; j++) b.u8(pickByte(static_cast<int>(p), j));
    // The CRC covers everything written so far, from the signature to the last pick, so it has to
    // be taken before the end marker is added.
    b.be16((kermit(b.b) + s.crcDelta) & 0xFFFF);
    b.raw(s.end);
    return b.b;
}

TEST(UwfLoader, CheckValueHelper) {
    const std::string text = "123456789";
    EXPECT_EQ(crcUWF(0, reinterpret_cast<const unsigned char *>(text.data()), 9), 0x2189);
    EXPECT_EQ(kermit(std::vector<uint8_t>(text.begin(), text.end())), 0x2189);
    // With no data the start value comes back cut to 16 bits.
    EXPECT_EQ(crcUWF(0x12345, nullptr, 0), 0x2345);
}

class Uwf : public ::testing::Test {
protected:
    qloadtest::FixtureDir dir;
    Loaded run(const std::vector<uint8_t> &bytes, const std::string &ending = ".uwf") {
        return loadPicks(kUWF, dir.write("u", ending, bytes));
    }
};

TEST_F(Uwf, PicksDateAndWidth) {
    UwfLayout layout;
    auto bytes = uwf(layout);
    // Stored big-endian right before the end marker.
    const uint16_t crc = kermit(std::vector<uint8_t>(bytes.begin(), bytes.end() - 6));
    EXPECT_EQ(bytes[bytes.size() - 6], crc >> 8);
    EXPECT_EQ(bytes[bytes.size() - 5], crc & 0xFF);
    // Format 0 names no reader, so the index checked next shows that the file was recognised.
    Loaded r = loadPicks(0, qloadtest::writeFixture(dir, "pattern.UWF", bytes));
    EXPECT_EQ(r.index, kUWF);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.type, LOADER_BILEVEL);
    EXPECT_EQ(r.width, 128);  // 100 + 20 + 4 + 0 bits: 16 bytes
    EXPECT_EQ(r.height, 3);
    EXPECT_EQ(r.bottomUp, 1);
    EXPECT_EQ(r.info, "SULZER Textil .UWF\n31-12-1999 23:59\n");
    for (int p = 0; p < 3; p++)
        for (int j = 0; j < 16; j++) ASSERT_EQ(r.pixels[p * r.stride + j], pickByte(p, j)) << p << " " << j;

    UwfLayout noDate;
    noDate.section1 = {{11, 40, {1, 2, 3, 4, 5}}};
    // Two picks is the smallest count accepted here; RefusedFiles shows one being refused.
    noDate.picks = 2;
    Loaded nd = run(uwf(noDate));
    ASSERT_EQ(nd.rc, 0);
    EXPECT_EQ(nd.info, "SULZER Textil .UWF\n");

    // Bit counts that are not whole bytes round up.
    UwfLayout odd;
    odd.section2 = {{35, 32, {0, 0, 0, 9}}};
    odd.rowBytes = 2;
    // Forty rows of 2 bytes make a file of 141 bytes; the default three would leave 67, below the
    // 100 that RefusedFiles stays above.
    odd.picks = 40;
    Loaded o = run(uwf(odd));
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.width, 16);
    EXPECT_EQ(o.height, 40);
}

TEST_F(Uwf, RefusedFiles) {
    // The change is made before the file is built, so the CRC matches the altered content and
    // cannot be the cause of a refusal, except where crcDelta is set.
    auto with = [](auto change) {
        UwfLayout s;
        change(s);
        return uwf(s);
    };
    auto good = uwf(UwfLayout());
    auto truncated = good;
    // Cuts 155 bytes to 135: the end marker, the check value and the last 14 pick bytes go.
    truncated.resize(good.size() - 20);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int rc;
    } cases[] = {
        {"check value", with([](UwfLayout &s) { s.crcDelta = 1; }), 6},
        {"end marker 00 F7 FE 0E", with([](UwfLayout &s) { s.end = {0x00, 0xF7, 0xFE, 0x0E}; }), 6},
        {"entry of 8200 bits", with([](UwfLayout &s) { s.section1.push_back({12, 8200, {}}); }), 6},
        {"entry count 0", with([](UwfLayout &s) { s.count1 = 0; }), 6},
        {"entry count 51", with([](UwfLayout &s) { s.count2 = 51; }), 6},
        {"width below 8",
         with([](UwfLayout &s) {
             s.section1.push_back({99, 800, {}});  // keeps the file above 100 bytes
             s.section2 = {{35, 32, {0, 0, 0, 0}}};
             s.rowBytes = 0;
         }),
         6},
        {"one pick", with([](UwfLayout &s) { s.picks = 1; }), 6},
        {"more picks than the file holds", with([](UwfLayout &s) { s.picks = 50000; s.rowBytes = 0; }), 6},
        {"truncated", truncated, 6},
        // Counts past the image's int range in a short file: the file is shorter than its picks.
        {"pick count past the int range", with([](UwfLayout &s) { s.picks = 0x80000000u; s.rowBytes = 0; }), 6},
        {"pick count past the int range, width below 8",
         with([](UwfLayout &s) {
             s.section1.push_back({99, 800, {}});
             s.section2 = {{35, 32, {0, 0, 0, 0}}};
             // With a row length of 0 the picks need no bytes, so comparing against the file size
             // cannot catch this count.
             s.picks = 0xFFFFFFFFu;
             s.rowBytes = 0;
         }),
         6},
        {"row length past the int range",
         with([](UwfLayout &s) {
             s.section1.push_back({99, 800, {}});
             // The sum is 8589934590 bits, which would wrap to 0xFFFFFFFE in 32 bits.
             s.section2 = {{35, 32, {0xFF, 0xFF, 0xFF, 0xFF}}, {31, 32, {0xFF, 0xFF, 0xFF, 0xFF}}};
             s.rowBytes = 0;
         }),
         6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.bytes).rc, c.rc);
    }
    EXPECT_EQ(run(good, ".uwx").rc, 6);
    // The sections end at byte 97, so this cut falls inside the 4-byte pick count.
    std::vector<uint8_t> tiny(good.begin(), good.begin() + 100);
    EXPECT_EQ(run(tiny).rc, 6);
}

}  // namespace
