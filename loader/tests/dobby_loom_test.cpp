// The dobby loom file readers (Dornier DoStyle, DoTech and Muster, Nissan,
// Panter, Nuovo Pignone, SMIT and Somet .ARM) on files built byte by byte
// from the layout of each format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "loader_test_support.h"

using qloadtest::ByteWriter;
using qloadtest::Loaded;
using qloadtest::loadPicks;
using qloadtest::reversed;

namespace {

// Loader indexes as returnLoaderFunctions takes and returns them. A test passes its index to force
// one reader, or 0 to let detection choose. Three of these readers take .arm files, so the forced
// index matters there.
constexpr int kPignone = 37, kDoStyle = 44, kSMIT = 45, kNissan = 51, kSometARM = 52, kPanter = 55,
              kDoTech = 56, kMus = 57;

// Shared set-up for the tests below: a fixture directory plus shortcuts that write a file with a
// given ending and load it.
class DobbyLoom : public ::testing::Test {
protected:
    qloadtest::FixtureDir dir;
    std::string write(const std::string &ending, const std::vector<uint8_t> &bytes) {
        return dir.write("f", ending, bytes);
    }
    std::string write(const std::string &ending, const std::string &text) { return dir.write("f", ending, text); }
    // Forces the reader by index, so a broken file reaches it even where detection would have
    // chosen another. Mode 0 only probes the file, while mode 1 also prepares it for reading the
    // picks.
    Loaded run(int index, const std::string &ending, const std::vector<uint8_t> &bytes, int mode = 1) {
        return loadPicks(index, write(ending, bytes), mode);
    }
};

// Pattern byte j of pick p, as the loom stores it.
uint8_t pat(int p, int j) { return static_cast<uint8_t>(p * 7 + j * 29 + 3); }

// Compares each pattern byte with pat(). Successive picks differ by 7 and successive bytes by 29,
// both modulo 256, so a swapped or shifted row or column shows up. Set reverse for formats that
// keep the first column in the lowest bit, since the loaded rows have it in the highest. Rows are
// found through r.stride, so padded rows compare correctly too.
void expectPicks(const Loaded &r, int picks, int bytes, bool reverse) {
    ASSERT_EQ(r.height, picks);
    for (int p = 0; p < picks; p++)
        for (int j = 0; j < bytes; j++)
            ASSERT_EQ(r.pixels[p * r.stride + j], reverse ? reversed(pat(p, j)) : pat(p, j)) << p << " " << j;
}

// Holds what every successful dobby load here must report besides its pixels. It uses EXPECT
// throughout, so one wrong field does not hide the others.
void expectCommon(const Loaded &r, int width, const char *info) {
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.type, LOADER_BILEVEL);
    EXPECT_EQ(r.width, width);
    EXPECT_EQ(r.info, info);
    EXPECT_EQ(r.bottomUp, 1);
    EXPECT_EQ(r.dpiX, 0);
    EXPECT_EQ(r.mulY, 1);
    EXPECT_EQ(r.firstPart, 1);
}

// Truncates the file after a successful tryLoad and asks for the band.
int bandAfterCut(int index, const std::string &path, off_t keep) {
    // Selects the reader first, because getTryLoad, getLoadBand and getEndLoad hand out the
    // functions of the loader chosen last.
    returnLoaderFunctions(index, path.c_str());
    int type = 0, w = 0, h = 0, dx, dy, mx, my, fp;
    unsigned char pal[768];
    char info[512], bu;
    // A return of -1 means the set-up failed before any band was asked for, which keeps it apart
    // from the loader code the caller expects.
    if (getTryLoad()(path.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, pal, info, &bu, &fp, 1) != 0) return -1;
    // The cut has to fall between tryLoad and loadBand: earlier, the size checks of tryLoad would
    // meet it instead of the band read.
    if (truncate(path.c_str(), keep) != 0) return -1;
    int stride = (w + 7) / 8;
    std::vector<uint8_t> buf(static_cast<size_t>(stride) * h);
    int rc = getLoadBand()(buf.data(), h, stride);
    getEndLoad()();
    return rc;
}

// --- Dornier DoStyle ---------------------------------------------------------

ByteWriter doStyleHead(int picks, unsigned fields = 0x0102, uint32_t dataBytes = 0) {
    ByteWriter b;
    // The pick count lands at offset 26 and the data size at 28. A dataBytes of 0 means the
    // matching size, 8 bytes per pick; the "data size" case passes 81 where 10 picks need 80.
    b.text("B#").u8(0).u8(0).fill(22, 0x55).le16(picks).le32(dataBytes ? dataBytes : 8u * picks);
    // The low half of fields goes to offset 32 and the high half to 33, so 0x011D puts 0x1D in the
    // first and 0x1102 puts 0x11 in the second. The head is 37 bytes long.
    b.u8(fields & 0xFF).u8(fields >> 8).u8(1).u8(1).u8(1);
    return b;
}
// Appends one record: 'C', a length byte, the first pick and 8 bytes per pick. The length counts
// the two bytes of the first pick as well, so 6 picks give 2 + 48 = 50. A nonzero L replaces only
// the length byte; the data written stays the same.
void doStyleRecord(ByteWriter &b, int first, int count, int L = 0) {
    b.u8('C').u8(L ? L : 2 + 8 * count).le16(first);
    for (int p = first; p < first + count; p++)
        for (int j = 0; j < 8; j++) b.u8(pat(p, j));
}

TEST_F(DobbyLoom, DoStyle) {
    ByteWriter good = doStyleHead(10);
    doStyleRecord(good, 0, 6);
    doStyleRecord(good, 6, 4);
    Loaded r = loadPicks(0, write(".dst", good.b));
    EXPECT_EQ(r.index, kDoStyle);
    expectCommon(r, 64, "Dornier DoStyle");
    expectPicks(r, 10, 8, true);
    // Any stride.
    Loaded wide = loadPicks(kDoStyle, write(".dst", good.b), 1, 5);
    expectPicks(wide, 10, 8, true);

    // The second record claims to start at pick 5 although the first already holds picks 0 to 5.
    ByteWriter wrongFirst = doStyleHead(10);
    doStyleRecord(wrongFirst, 0, 6);
    doStyleRecord(wrongFirst, 5, 4);
    ByteWriter pastEnd = doStyleHead(3);
    doStyleRecord(pastEnd, 0, 6);
    // A record with one pick has length 10, so 9 leaves its only pick a byte short.
    ByteWriter shortLen = doStyleHead(2);
    doStyleRecord(shortLen, 0, 1, 9);
    // The head asks for 7 picks, or 56 bytes, so the 49 data bytes claimed by length 51 would
    // still fit the table. The length itself is what gets refused.
    ByteWriter longLen = doStyleHead(7);
    doStyleRecord(longLen, 0, 6, 51);
    // Ends inside a record, with 5 of the last pick's 8 bytes left.
    ByteWriter cutRecord = doStyleHead(10);
    doStyleRecord(cutRecord, 0, 6);
    cutRecord.b.resize(cutRecord.size() - 3);
    // Ends exactly between two records with 6 of 10 picks present. Unlike a cut inside a record,
    // this loads with 0.
    ByteWriter endsEarly = doStyleHead(10);
    doStyleRecord(endsEarly, 0, 6);
    ByteWriter cutHead = doStyleHead(10);
    cutHead.b.resize(30);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int rc;
    } cases[] = {
        {"first pick differs", wrongFirst.b, 6},
        {"record past the table", pastEnd.b, 6},
        {"length 9", shortLen.b, 6},
        {"length 51", longLen.b, 6},
        {"record cut short", cutRecord.b, 6},
        {"header cut short", cutHead.b, 6},
        {"field 32 out of range", doStyleHead(10, 0x011D).b, 6},
        {"field 33 out of range", doStyleHead(10, 0x1102).b, 6},
        {"data size", doStyleHead(10, 0x0102, 81).b, 6},
        {"one pick", doStyleHead(1).b, 6},
        {"file ends before the last pick", endsEarly.b, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(kDoStyle, ".dst", c.bytes).rc, c.rc);
    }
    // The probe reads the header only.
    EXPECT_EQ(run(kDoStyle, ".dst", wrongFirst.b, 0).rc, 0);
}

// --- Dornier text files ------------------------------------------------------

std::string pickLine(int p, const char *eol = "\r\n") {
    std::string s;
    // Room for two digits, a blank and the terminating zero.
    char hex[4];
    for (int j = 0; j < 8; j++) {
        // The last byte is written in lower case, so both cases of hex digits get parsed. Seven
        // groups of 3 characters, one of 2 and a two-byte line end make 25 bytes, the line length
        // that the size checks below count on.
        snprintf(hex, sizeof hex, j < 7 ? "%02X " : "%02x", pat(p, j));
        s += hex;
    }
    return s + eol;
}

// The pick count in the head and the number of lines written are separate, so a test can make them
// disagree. A nonempty first replaces the whole first line, and picks is then unused.
std::string doTech(int picks, int lines, const std::string &first = "", char mark = 0x05) {
    std::string s = first.empty() ? "DOTECH 5 " + std::to_string(picks) + "\n" : first;
    s += "second line of the head\n";
    s += std::string(1, mark) + " head\n";
    for (int p = 0; p < lines; p++) s += pickLine(p);
    return s;
}

TEST_F(DobbyLoom, DoTech) {
    std::string good = doTech(30, 30);
    // The three head lines take 12 + 24 + 7 = 43 bytes.
    ASSERT_EQ(good.size(), 25u * 30 + 43);
    Loaded r = loadPicks(kDoTech, write(".PAT", good));
    expectCommon(r, 64, "DoTech");
    expectPicks(r, 30, 8, true);
    // Detection does not choose it (a .pat is a Nedgraphics design).
    EXPECT_NE(returnLoaderFunctions(0, write(".pat", good).c_str()), kDoTech);

    std::string badLine = good;
    // Hits the high digit of the last byte of the last pick: the file ends with two digits, CR and
    // LF.
    badLine[badLine.size() - 4] = 'x';
    // The last case passes the size check and fails only while reading: 29 lines and the head make
    // 768 bytes, more than the 750 that 30 picks need. It therefore gives 3, not 6. With 32 picks
    // claimed, 800 bytes are needed and only 793 are there.
    struct Case {
        const char *name;
        std::string text;
        const char *ending;
        int rc;
    } cases[] = {
        {"name", good, ".txt", 6},
        {"number above 32", doTech(30, 30, "DOTECH 33 30\n"), ".pat", 6},
        {"no pick count", doTech(30, 30, "DOTECH 5\n"), ".pat", 6},
        {"size too small for the count", doTech(32, 30), ".pat", 6},
        {"size too large for the count", doTech(26, 30), ".pat", 6},
        {"third line without 05", doTech(30, 30, "", 0x06), ".pat", 3},
        {"a pick line that does not parse", badLine, ".pat", 6},
        {"file ends before the last pick", doTech(30, 29), ".pat", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadPicks(kDoTech, write(c.ending, c.text)).rc, c.rc);
    }
}

TEST_F(DobbyLoom, Muster) {
    std::string good;
    // Both line ends are two bytes long, so each pick keeps its 25 bytes. The format has no head,
    // and 2500 bytes give the 100 picks.
    for (int p = 0; p < 100; p++) good += pickLine(p, p % 2 ? "\r\n" : " \n");
    ASSERT_EQ(good.size(), 2500u);
    Loaded r = loadPicks(kMus, write(".mus", good));
    expectCommon(r, 64, "Muster");
    expectPicks(r, 100, 8, true);
    EXPECT_EQ(loadPicks(kMus, write(".mus", good + "\n")).rc, 6);  // 2501 bytes
    std::string badFirst = good, badLater = good;
    // Replaces the blank after the first pair, while badLater spoils a digit in pick 50, which a
    // probe does not reach.
    badFirst[2] = '-';
    badLater[25 * 50 + 4] = 'q';
    EXPECT_EQ(loadPicks(kMus, write(".mus", badFirst)).rc, 6);
    EXPECT_EQ(loadPicks(kMus, write(".mus", badFirst), 0).rc, 6);  // the probe reads the first line too
    EXPECT_EQ(loadPicks(kMus, write(".mus", badLater)).rc, 6);
    EXPECT_EQ(loadPicks(kMus, write(".mus", badLater), 0).rc, 0);
}

// --- Nissan ------------------------------------------------------------------

std::vector<uint8_t> nissan(int picks, const std::vector<std::string> &pairs = {}, const char *count = nullptr,
                            int extra = 0) {
    ByteWriter b;
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", picks);
    // The head is 22 bytes: the name, 11 blanks, the pick count as four hex digits and a line
    // feed. A given count replaces those digits without changing the number of picks written.
    b.text("patfil").fill(11, ' ').text(count ? count : hex).u8('\n');
    for (int p = 0; p < picks; p++) {
        for (int j = 0; j < 5; j++) {
            // The first picks can be given as text, 10 characters each; the rest follow pat().
            if (p < static_cast<int>(pairs.size())) {
                b.text(pairs[p].substr(2 * j, 2));
            } else {
                snprintf(hex, sizeof hex, "%02X", pat(p, j));
                b.u8(hex[1]).u8(hex[0]);  // low half first
            }
        }
        b.u8('\n');
    }
    b.fill(extra, 0);
    return b.b;
}

TEST_F(DobbyLoom, Nissan) {
    auto good = nissan(12, {"A1 0  0G01", "ffFF1a2b3c"});
    ASSERT_EQ(good.size(), 22u + 11 * 12);
    Loaded r = loadPicks(0, write(".nax", good));
    EXPECT_EQ(r.index, kNissan);
    expectCommon(r, 40, "Nissan");
    // "A1" is 1A; blanks are 0; a pair with another character is FF.
    EXPECT_EQ(r.pixels[0], reversed(0x1A));
    // The second pair is a blank and a 0, the third two blanks, the fourth "0G" and the fifth
    // "01", which reads as 10.
    EXPECT_EQ(r.pixels[1], reversed(0x00));
    EXPECT_EQ(r.pixels[2], reversed(0x00));
    EXPECT_EQ(r.pixels[3], reversed(0xFF));
    EXPECT_EQ(r.pixels[4], reversed(0x10));
    // Index 5 starts pick 1, as its rows are 5 bytes apart. Index 7 is that pick's third pair,
    // "1a", which reads as A1.
    EXPECT_EQ(r.pixels[5], reversed(0xFF));
    EXPECT_EQ(r.pixels[7], reversed(0xA1));
    for (int p = 2; p < 12; p++)
        for (int j = 0; j < 5; j++) ASSERT_EQ(r.pixels[p * r.stride + j], reversed(pat(p, j)));

    EXPECT_EQ(run(kNissan, ".nax", nissan(12, {}, nullptr, 1)).rc, 6);  // size
    EXPECT_EQ(run(kNissan, ".nax", nissan(1)).rc, 6);
    EXPECT_EQ(run(kNissan, ".nax", nissan(12, {}, "00G0")).rc, 6);
    auto cutHead = good;
    cutHead.resize(20);
    EXPECT_EQ(run(kNissan, ".nax", cutHead).rc, 6);
    // Larger than the stream buffer, so the cut is seen by the band reads.
    EXPECT_EQ(bandAfterCut(kNissan, write(".nax", nissan(1000)), 22 + 11 * 500 + 3), 7);
}

// --- Panter --------------------------------------------------------------------

ByteWriter panterHead(uint32_t recordLength, unsigned stored, uint32_t count, bool countSet) {
    ByteWriter b;
    // The head fills 50 bytes, ten records of the usual 5, so whatever follows stays aligned to
    // the record length. The stored picks are at offset 30 and the count at 32.
    b.u8(0x0F).le32(recordLength).fill(20, 0);
    b.u8(0x2F).fill(4, 0).le16(stored).le32(count).fill(9, 0).u8(countSet ? 0x03 : 0x02).fill(4, 0);
    return b;
}
void panterPick(ByteWriter &b, int p) {
    // The low half of the first byte marks the record as a pick, 1 or 5, and only the high half
    // carries the pattern. Pick 5 has pat 0x26 and is written as 0x21.
    b.u8((pat(p, 0) & 0xF0) | (p % 2 ? 0x01 : 0x05));
    for (int j = 1; j < 5; j++) b.u8(pat(p, j));
}
uint8_t panterByte(int p, int j) { return j ? pat(p, j) : static_cast<uint8_t>((pat(p, 0) & 0xF0) | (p % 2 ? 1 : 5)); }

TEST_F(DobbyLoom, Panter) {
    // Second header value 10: 4 picks, 2 other records, 6 picks, then 06 and 07.
    auto build = [](unsigned stored, uint32_t count, bool countSet, bool withEnd = true, uint32_t recLen = 5) {
        ByteWriter b = panterHead(recLen, stored, count, countSet);
        b.u8(0x0A).fill(4, 0);
        for (int p = 0; p < 4; p++) panterPick(b, p);
        // Two records that are not picks sit between picks 3 and 4. They must be passed over
        // without leaving a gap in the design.
        b.u8(0x12).fill(4, 0xEE);
        b.u8(0x00).fill(4, 0xEE);
        for (int p = 4; p < 10; p++) panterPick(b, p);
        if (withEnd) b.u8(0x06).fill(4, 0).u8(0x07).fill(4, 0);
        return b.b;
    };
    auto good = build(10, 10, false);
    ASSERT_EQ(good.size() % 5, 0u);
    Loaded r = loadPicks(0, write(".D00", good));
    EXPECT_EQ(r.index, kPanter);
    expectCommon(r, 40, "Panter");
    ASSERT_EQ(r.height, 10);
    for (int p = 0; p < 10; p++)
        for (int j = 0; j < 5; j++) ASSERT_EQ(r.pixels[p * r.stride + j], reversed(panterByte(p, j))) << p;

    // A count beyond the stored picks: the rest stay empty.
    Loaded more = run(kPanter, ".w00", build(10, 12, true));
    ASSERT_EQ(more.rc, 0);
    EXPECT_EQ(more.height, 12);
    EXPECT_EQ(more.row(11), std::string(40, '0'));

    // The remaining 118 bytes are no multiple of 5. In the case without 06 and 07 the size still
    // is one, 115, so there the missing end records are the reason for the refusal.
    auto truncated = good;
    truncated.resize(good.size() - 7);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *ending;
        int rc;
    } cases[] = {
        {"name", good, ".p00", 6},
        {"count below the stored picks", build(10, 8, true), ".a00", 6},
        {"no 06 and 07", build(10, 10, false, false), ".a00", 6},
        {"record length 0", build(10, 10, false, true, 0), ".a00", 6},
        {"size not a multiple of the record length", build(10, 10, false, true, 7), ".a00", 6},
        {"truncated", truncated, ".a00", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(kPanter, c.ending, c.bytes).rc, c.rc);
    }
}

// --- Nuovo Pignone .ARM -----------------------------------------------------------

void armRecord(ByteWriter &b, int first, int count, int pickBytes, bool bigLength, int L = 0) {
    // The length counts the first-pick field too: 32 picks of 5 bytes give 162. Terry picks have
    // 12 bytes, so 32 of them give 386, which no longer fits one byte and needs the big-endian
    // form.
    const unsigned len = L ? L : 2 + pickBytes * count;
    b.u8('X');
    if (bigLength) b.be16(len);
    else b.u8(len);
    // Picks are numbered from 1 in the file, so pick 32 is stored as 33.
    b.le16(first + 1);
    for (int p = first; p < first + count; p++)
        for (int j = 0; j < pickBytes; j++) b.u8(pat(p, j));
}

TEST_F(DobbyLoom, NuovoPignone) {
    // Each entry holds the first pick, the number of picks and a length override, where 0 keeps
    // the true length.
    auto build = [](int picks, std::vector<std::array<int, 3>> records) {
        ByteWriter b;
        b.u8('X').u8(6).u8(0).u8(0).le16(picks).fill(2, 0x77);  // the first record: byte 1 + 2 bytes
        for (auto &r : records) armRecord(b, r[0], r[1], 5, false, r[2]);
        return b.b;
    };
    auto good = build(40, {{32, 8, 0}, {0, 32, 0}});  // placed at their first picks, in any order
    Loaded r = loadPicks(0, write(".ARM", good));
    EXPECT_EQ(r.index, kPignone);
    expectCommon(r, 40, "Nuovo Pignone .ARM");
    expectPicks(r, 40, 5, true);

    auto truncated = good;
    truncated.resize(good.size() - 1);
    // Each case breaks one rule: 163 is one more than the 162 of 32 picks, 33 picks give a
    // well-formed length of 167 but exceed the record limit, and 9 picks from 32 end at pick 40
    // when the last is 39.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int rc;
    } cases[] = {
        {"length not 2 + 5m", build(40, {{0, 32, 163}}), 6},
        {"33 picks in a record", build(40, {{0, 33, 0}}), 6},
        {"last pick beyond the count", build(40, {{32, 9, 0}}), 6},
        {"truncated", truncated, 6},
        {"one pick", build(1, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}), 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(kPignone, ".arm", c.bytes).rc, c.rc);
    }
}

// --- SMIT .ARM ------------------------------------------------------------------

std::vector<uint8_t> smit(bool terry, int picks, int firstOffset = 0) {
    const int pickBytes = terry ? 12 : 6;
    ByteWriter b;
    // Byte 3 tells plain (A5) from terry (A6). The length 0x15 is 21, the bytes that follow it in
    // this 23-byte head.
    b.u8('X').u8(0x15).u8(0).u8(terry ? 0xA6 : 0xA5).le16(picks).fill(17, 0x33);
    // Records hold at most 32 picks, so 40 picks are split into 32 and 8. A firstOffset of 1 moves
    // the second record to picks 33 to 40, one past the end.
    for (int first = 0; first < picks; first += 32)
        armRecord(b, first + firstOffset, std::min(32, picks - first), pickBytes, terry);
    return b.b;
}

TEST_F(DobbyLoom, Smit) {
    auto plain = smit(false, 40);
    ASSERT_EQ(plain.size(), 23u + 40 * 6 + 8);
    Loaded r = loadPicks(0, write(".arm", plain));
    EXPECT_EQ(r.index, kSMIT);
    expectCommon(r, 48, "SMIT Textile .ARM");
    // SMIT bytes already have the first column in the highest bit, so they are compared
    // unreversed.
    expectPicks(r, 40, 6, false);

    auto terry = smit(true, 40);
    // Each of the two records has 5 bytes before its picks here, against 4 in the plain kind,
    // because of the wider length.
    ASSERT_EQ(terry.size(), 23u + 480 + 10);
    Loaded t = loadPicks(kSMIT, write(".ARM", terry));
    expectCommon(t, 96, "SMIT Textile terry .ARM");
    expectPicks(t, 40, 12, false);

    auto wrongKind = plain;
    wrongKind[3] = 0xA7;
    auto longer = plain;
    longer.push_back(0);
    auto truncated = plain;
    truncated.resize(plain.size() - 2);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int rc;
    } cases[] = {
        {"kind", wrongKind, 6},
        {"size", longer, 6},
        {"truncated", truncated, 6},
        {"record beyond the picks", smit(false, 40, 1), 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(kSMIT, ".arm", c.bytes).rc, c.rc);
    }
}

// --- Somet .ARM -------------------------------------------------------------------

TEST_F(DobbyLoom, SometArm) {
    // There is no head: a pick is 10 bytes, each with four columns in its low half, and the file
    // size gives the number of picks.
    ByteWriter b;
    for (int v = 1; v <= 10; v++) b.u8(v);
    for (int p = 1; p < 20; p++)
        for (int k = 0; k < 10; k++) b.u8((pat(p, k) & 0x0F));
    Loaded r = loadPicks(kSometARM, write(".arm", b.b));
    expectCommon(r, 40, "Somet ARM");
    ASSERT_EQ(r.height, 20);
    // Two file bytes join into one, the earlier in the low half: 1 and 2 give 0x21, 9 and 10 give
    // 0xA9.
    const uint8_t first[5] = {0x21, 0x43, 0x65, 0x87, 0xA9};
    for (int k = 0; k < 5; k++) EXPECT_EQ(r.pixels[k], reversed(first[k]));
    for (int p = 1; p < 20; p++)
        for (int k = 0; k < 5; k++)
            ASSERT_EQ(r.pixels[p * r.stride + k],
                      reversed(static_cast<uint8_t>((pat(p, 2 * k) & 0x0F) | (pat(p, 2 * k + 1) & 0x0F) << 4)));
    // Detection does not choose it (an .arm is a Nuovo Pignone file).
    EXPECT_NE(returnLoaderFunctions(0, write(".arm", b.b).c_str()), kSometARM);

    // 25 bytes are two and a half picks. The next case is one whole pick, which is refused as
    // well.
    auto odd = b.b;
    odd.resize(25);
    EXPECT_EQ(run(kSometARM, ".arm", odd).rc, 6);
    std::vector<uint8_t> one(b.b.begin(), b.b.begin() + 10);
    EXPECT_EQ(run(kSometARM, ".arm", one).rc, 6);
    EXPECT_EQ(run(kSometARM, ".dat", b.b).rc, 6);
    // The file has its full 200 bytes during tryLoad and is then cut in the middle of the sixth
    // pick.
    EXPECT_EQ(bandAfterCut(kSometARM, write(".arm", b.b), 55), 7);
}

}  // namespace
