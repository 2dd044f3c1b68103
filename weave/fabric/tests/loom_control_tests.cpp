// Loom control files of other systems opened as lifting plans (qfabric's
// lifting kind runs the whole chain of the lifting-plan load): files built
// from the loaders' layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qtest.h"

namespace {

// A 1858III lift plan: 5 bytes per pick, column 1 in bit 0 of byte 0, then a
// 10-byte trailer with the pick count (big-endian) in its last two bytes.
std::string db1(const std::vector<std::vector<int>> &picks) {
    std::string s;
    for (const auto &columns : picks) {
        std::string row(5, '\0');
        for (int c : columns) row[size_t((c - 1) / 8)] |= char(1 << ((c - 1) % 8));
        s += row;
    }
    std::string trailer(10, '\0');
    trailer[8] = char(picks.size() >> 8);
    trailer[9] = char(picks.size() & 0xff);
    return s + trailer;
}

std::string lifting(const qtest::TempDir &dir, const std::string &name, const std::string &bytes, int *code) {
    const std::string path = dir.file(name);
    qtest::writeFile(path, bytes);
    std::string out;
    *code = qtest::run({QFABRIC_PATH, "lifting", path}, &out);
    return "\n" + out;
}

TEST(LoomControl, Picks1858III) {
    qtest::TempDir dir;
    // 64 picks repeating every 8; shafts up to column 12; weft colours in
    // columns 33..40 (one column a pick); pick marks in column 32.
    std::vector<std::vector<int>> picks;
    for (int p = 0; p < 64; ++p) {
        std::vector<int> row = {1 + p % 8};
        if (p % 8 == 0) row.push_back(12);
        row.push_back(p % 2 ? 34 : 33);
        if (p % 2) row.push_back(32);
        picks.push_back(row);
    }
    int code = -1;
    const std::string out = lifting(dir, "plan.db1", db1(picks), &code);
    ASSERT_EQ(code, 0) << out.substr(0, 300);
    EXPECT_NE(out.find("\npicks 8\n"), std::string::npos);
    EXPECT_NE(out.find("\nshafts 12\n"), std::string::npos);
    // The first pick lifts shafts 1 and 12.
    EXPECT_NE(out.find("\nliftplan\n100000000001\n010000000000\n"), std::string::npos) << out.substr(0, 600);
    // Weft colours 1 and 2 alternate.
    EXPECT_NE(out.find("\nsequence 1 25 26 25 26"), std::string::npos);
    // The pick marks give the weft's spacing text.
    EXPECT_EQ(out.find("\nweft-spacing \n"), std::string::npos);
    // Whole rows repeat: pick marks every 16 picks make the repeat 16 picks,
    // though the shafts repeat every 8.
    for (int p = 0; p < 64; ++p) {
        auto &row = picks[size_t(p)];
        row.erase(std::remove(row.begin(), row.end(), 32), row.end());
        if (p % 16 == 0) row.push_back(32);
    }
    const std::string marks = lifting(dir, "marks.db1", db1(picks), &code);
    ASSERT_EQ(code, 0) << marks.substr(0, 300);
    EXPECT_NE(marks.find("\npicks 16\n"), std::string::npos) << marks.substr(0, 300);
}

// Record bytes of one pick: column 8b + 1 is the lowest bit of byte b.
using Columns = std::vector<int>;
std::string recordBytes(int bytes, const Columns &columns) {
    std::string row(size_t(bytes), '\0');
    for (int c : columns) row[size_t((c - 1) / 8)] |= char(1 << ((c - 1) % 8));
    return row;
}
std::string word(int v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }

// Somet programs: a big-endian checksum of the bytes after it, 0x11, a free
// byte and the data length, then the records.
std::string somet(const std::string &records) {
    std::string s = std::string("\x11\x00", 2) + char(records.size()) + records;
    unsigned sum = 0;
    for (unsigned char c : s) sum += c;
    return std::string{char((sum >> 8) & 0xff), char(sum & 0xff)} + s;
}
// .COP: 'D' sets the density word, a pick record carries row bytes 0 and 1.
std::string copPick(const Columns &columns) { return "\x01" + recordBytes(2, columns); }
std::string copDensity(int w) { return "D" + word(w); }
// .DOP: a 5-byte pick, 'P' records set the density (bytes 5-6), loom speed
// (8-9) and warp tension (10-11).
std::string dopPick(const Columns &columns) { return recordBytes(5, columns); }
std::string dopSetting(int which, int w) { return word(w) + char(which) + std::string("P\0", 2); }

// Vamatex .PID: a 6-byte header, 8-byte records; record 4 sets row byte 7.
std::string pid(const std::string &records) { return std::string("\x01\x00\x00\x1c\x0c\x05", 6) + records; }
std::string pidPick(const Columns &columns) { return "\x01" + recordBytes(7, columns); }
std::string pidSetting(int v) { return std::string("\x04", 1) + char(v) + std::string(6, '\0'); }

// Nissan: "patfil", the pick count in hexadecimal, five hex pairs (low half
// first) a pick.
std::string nissan(const std::vector<Columns> &picks) {
    char head[32];
    std::snprintf(head, sizeof head, "patfil%11s%04X\n", "", unsigned(picks.size()));
    std::string s = head;
    for (const auto &columns : picks) {
        for (unsigned char b : recordBytes(5, columns)) {
            static const char *const hex = "0123456789ABCDEF";
            s += hex[b & 15];
            s += hex[b >> 4];
        }
        s += '\n';
    }
    return s;
}

// Somet .ARM: 10 bytes a pick, the low then the high half of each byte.
std::string sometArm(const std::vector<Columns> &picks) {
    std::string s;
    for (const auto &columns : picks)
        for (unsigned char b : recordBytes(5, columns)) {
            s += char(b & 15);
            s += char(b >> 4);
        }
    return s;
}

// SMIT: a 23-byte header (terry 0xA6), then records of up to 32 picks whose
// bytes are the row bytes (column 1 in the high bit).
std::string smit(bool terry, const std::vector<std::string> &rows) {
    std::string s = std::string("X\x15\x00", 3) + char(terry ? 0xa6 : 0xa5) + word(int(rows.size()));
    s += std::string(17, '\0');
    for (size_t first = 0; first < rows.size(); first += 32) {
        const size_t m = std::min<size_t>(32, rows.size() - first);
        const int len = 2 + int(m * rows[0].size());
        s += 'X';
        if (terry) s += char(len >> 8);
        s += char(len & 0xff);
        s += word(int(first + 1));
        for (size_t i = first; i < first + m; ++i) s += rows[i];
    }
    return s;
}
std::string smitRow(int bytes, const Columns &columns, const std::vector<std::pair<int, int>> &rawBytes = {}) {
    std::string row(size_t(bytes), '\0');
    for (int c : columns) row[size_t((c - 1) / 8)] |= char(0x80 >> ((c - 1) % 8));
    for (auto [b, v] : rawBytes) row[size_t(b)] = char(v);
    return row;
}

// Panter: two 25-byte header records (record length 5; stored and table
// pick counts), a 0x0A record, the picks, then 0x06 and 0x07 records.
std::string panter(const std::vector<std::string> &picks) {
    std::string s = std::string("\x0f\x05\x00\x00\x00", 5) + std::string(20, '\0');
    s += std::string("\x2f\0\0\0\0", 5) + word(int(picks.size())) + word(int(picks.size())) + word(0);
    s += std::string(9, '\0') + "\x02" + std::string(4, '\0');
    s += std::string("\x0a\0\0\0\0", 5);
    for (const std::string &p : picks) s += p;
    return s + std::string("\x06\0\0\0\0\x07\0\0\0\0", 10);
}

// DoStyle: a 35-byte header, then 'C' records of 8-byte picks.
std::string doStyle(const std::vector<Columns> &picks) {
    std::string s = std::string("B#\0\0", 4) + std::string(22, '\x55') + word(int(picks.size())) +
                    word(8 * int(picks.size())) + word(0) + std::string("\x02\x01\x01\x01\x01", 5);
    s += 'C';
    s += char(2 + 8 * picks.size());
    s += word(0);
    for (const auto &columns : picks) s += recordBytes(8, columns);
    return s;
}

// Muster: one text line of eight hexadecimal bytes a pick, 25 bytes each.
std::string muster(const std::vector<Columns> &picks) {
    std::string s;
    for (const auto &columns : picks) {
        const std::string bytes = recordBytes(8, columns);
        char line[32];
        std::snprintf(line, sizeof line, "%02X %02X %02X %02X %02X %02X %02X %02x\r\n", (unsigned char)bytes[0],
                      (unsigned char)bytes[1], (unsigned char)bytes[2], (unsigned char)bytes[3],
                      (unsigned char)bytes[4], (unsigned char)bytes[5], (unsigned char)bytes[6],
                      (unsigned char)bytes[7]);
        s += line;
    }
    return s;
}

// DoTech: a head line (a word, a number up to 32 and the pick count), two
// lines of which the second begins with the byte 05, then Muster's pick
// lines. Detection gives ".pat" names to another reader; the probe's loop
// over the loaders finds this one.
std::string doTech(const std::vector<Columns> &picks) {
    return "style 5 " + std::to_string(picks.size()) + "\r\nfirst\r\n\x05 second\r\n" + muster(picks);
}

// Tsudakoma .DP5: a 34134-byte header (8, 0, the pick count at 10, a value
// of at least 2 at 14), then 16 row bytes a pick.
std::string dp5(const std::vector<std::string> &rows) {
    std::string s(34134, '\0');
    s[0] = 8;
    s[10] = char(rows.size() & 0xff);
    s[11] = char(rows.size() >> 8);
    s[14] = 2;
    for (const std::string &r : rows) s += r;
    return s;
}

// DoWeave .DES: text records of hexadecimal bytes: a head line, a type 44
// description (pick and record counts, low byte first), 0x43 pick records,
// then the closing records.
std::string doWeave(const std::vector<Columns> &picks) {
    auto h2 = [](unsigned v) {
        char t[3];
        std::snprintf(t, sizeof t, "%02X", v & 0xff);
        return std::string(t);
    };
    auto b4 = [&](unsigned v) { return h2(v >> 8) + h2(v); };
    auto l4 = [&](unsigned v) { return h2(v) + h2(v >> 8); };
    const unsigned n = unsigned(picks.size());
    std::string desc = b4(0x44) + b4(0) + b4(26) + l4(n) + "0000" + l4(n) + l4(0);
    desc += std::string(12 + 2 * 26 - desc.size(), '0');
    std::string s = "0010 12.abc34\n" + desc + "\n";
    for (const auto &columns : picks) {
        s += b4(0x43) + b4(8) + "0000";
        for (unsigned char v : recordBytes(8, columns)) s += h2(v);
        s += "\n";
    }
    return s + b4(0x1a) + b4(0) + "\n" + b4(0x4b) + b4(0) + "\n" + b4(0x51) + b4(0) + "\n";
}

TEST(LoomControl, LoaderRows) {
    struct Case {
        const char *name, *file;
        std::string bytes;
        std::vector<std::string> present, absent;
    };
    std::vector<std::string> smitRows, terryRows, dopNine;
    for (int p = 0; p < 4; ++p) smitRows.push_back(smitRow(6, {1 + p, 25 + p % 2}, {{5, p % 2 ? 0x10 : 0x08}}));
    for (int p = 0; p < 4; ++p)
        terryRows.push_back(smitRow(12, {1 + p, p % 2 ? 45 : 47}, {{6, p % 2 ? 0xf4 : 0x20}, {7, 1}, {8, p % 2 ? 0 : 25},
                                                                    {9, p < 2 ? 90 : 120}}));
    std::string nine;
    for (int p = 0; p < 9; ++p) nine += dopSetting(0, 5000 + 100 * p) + dopPick({1 + p % 3});
    const std::vector<Case> cases = {
        {"cop inch", "a.cop",
         somet(copDensity(0x8000 + 350) + copPick({1, 10}) + copDensity(0x8000 + 7250) + copPick({2})),
         {"\nsequence 3 0 1\n", "\nweft-density-levels 35 2.5 ", "\nswitches 1 0 0 ", "\nBFNAME=a.cop\n"}, {}},
        {"cop cm", "b.cop", somet(copDensity(350) + copPick({1}) + copDensity(7250) + copPick({2}) + copPick({2})),
         {"\nsequence 3 0 1 1\n", "\nweft-density-levels 88.9 6.35 "}, {}},
        {"cop one density", "c.cop", somet(copDensity(0x8000 + 250) + copPick({1}) + copPick({2})),
         {"\nfabric-weft-density 25\n", "\nswitches 0 0 0 "}, {"\nsequence 3 0 1"}},
        {"dop levels and column 28", "a.dop",
         somet(dopSetting(0, 5000) + dopSetting(1, 300) + dopSetting(4, 0x0102) + dopPick({1}) +
               dopSetting(0, 6250) + dopSetting(1, 400) + dopSetting(4, 0x0203) + dopPick({2, 28}) +
               dopPick({3})),
         {"\nsequence 1 25 49 25\n", "\nsequence 3 0 1 1\n", "\nsequence 4 0 1 1\n", "\nsequence 5 0 1 1\n",
          "\nweft-density-levels 50 62.5 ", "\nloom-speed-levels 300 400 ", "\nwarp-tension-levels 2580 5150 ",
          "\nswitches 1 1 1 ", "\nliftplan\n100\n010\n001\n"},
         {}},
        {"dop nine densities", "b.dop", somet(nine), {"\nswitches 0 "}, {"\nsequence 3 0 1"}},
        {"nissan", "a.nax", nissan({{1, 33}, {2, 34, 35}, {3, 36, 38}}),
         {"\nsequence 1 25 29 28\n", "\nshafts 3\n", "\nliftplan\n100\n010\n001\n", "\nBFNAME=a.nax\n"},
         {"\nweft-spacing \n"}},
        {"somet arm", "a.arm", sometArm({{1, 33}, {2, 34}, {24, 33}}),
         {"\nsequence 1 25 26 25\n", "\nshafts 24\n"}, {}},
        {"vamatex pid", "a.pid",
         pid(pidSetting(0) + pidPick({1, 25}) + pidSetting(1) + pidPick({2, 26, 20}) + pidSetting(2) + pidPick({3, 27})),
         {"\nsequence 1 25 26 27\n", "\nsequence 3 0 1 2\n", "\nswitches 1 ", "\nliftplan\n100\n010\n001\n"},
         {"\nweft-spacing \n"}},
        {"vamatex piw", "a.piw",
         "\x02" + pid(pidSetting(3) + pidPick({41}) + pidSetting(0) + pidPick({42, 20}) + pidPick({43})).substr(1),
         {"\nsequence 1 25 26 27\n", "\nsequence 3 3 0 0\n", "\nswitches 1 "}, {"\nweft-spacing \n"}},
        {"vamatex pid no density", "b.pid", pid(pidPick({1, 25}) + pidPick({2, 26})), {"\nswitches 0 "},
         {"\nsequence 3 0 1"}},
        {"tsudakoma", "a.dp5", dp5({smitRow(16, {1, 25, 33}), smitRow(16, {2, 26, 34}), smitRow(16, {3, 25})}),
         {"\nsequence 1 25 26 25\n", "\nsequence 3 1 2 0\n", "\nswitches 1 ", "\nliftplan\n100\n010\n001\n"}, {}},
        {"panter", "a.D00",
         panter({std::string("\x11\x00\x10\x00\x00", 5), std::string("\x21\x00\x21\x00\x00", 5),
                 std::string("\x15\xff\x40\x00\x00", 5)}),
         {"\nsequence 1 25 26 49\n", "\nshafts 3\n", "\nliftplan\n100\n010\n001\n"}, {"\nweft-spacing \n"}},
        {"dostyle levels", "a.dst", doStyle({{1, 33, 49, 52}, {2, 34, 32, 50}, {3, 33, 55}}),
         {"\nsequence 1 25 26 25\n", "\nsequence 3 1 2 0\n", "\nsequence 4 1 0 0\n", "\nsequence 5 0 0 1\n",
          "\nswitches 1 1 1 ", "\nliftplan\n100\n010\n001\n"},
         {"\nweft-spacing \n"}},
        {"doweave", "a.des", doWeave({{1, 33, 49, 52}, {2, 34, 32, 50}, {24, 33, 55}}),
         {"\nsequence 1 25 26 25\n", "\nsequence 3 1 2 0\n", "\nsequence 4 1 0 0\n", "\nsequence 5 0 0 1\n",
          "\nshafts 24\n"},
         {"\nweft-spacing \n"}},
        {"dostyle density column 30", "b.dst", doStyle({{1, 33}, {2, 30, 34}, {3, 33}}),
         {"\nsequence 3 0 1 0\n", "\nswitches 1 0 0 "}, {}},
        {"muster", "a.mus", muster({{1, 33, 49}, {2, 34, 32, 50}, {3, 33}}),
         {"\nsequence 1 25 26 25\n", "\nsequence 3 1 2 0\n", "\nliftplan\n100\n010\n001\n"},
         {"\nweft-spacing \n"}},
        {"dotech", "a.pat", doTech({{1, 33, 49}, {2, 34, 32, 50}, {3, 33}}),
         {"\nsequence 1 25 26 25\n", "\nsequence 3 1 2 0\n", "\nliftplan\n100\n010\n001\n"},
         {"\nweft-spacing \n"}},
        {"smit density code", "a.arm", smit(false, smitRows),
         {"\nsequence 1 25 26 25 26\n", "\nsequence 3 2 1 2 1\n", "\nweft-spacing \n", "\nshafts 4\n"}, {}},
        {"smit terry", "t.arm", smit(true, terryRows),
         {"\nsequence 3 0 1 0 1\n", "\nweft-density-levels 28.8 50 ", "\nsequence 8 1 0 1 0\n",
          "\npile-height-levels 0 2.5 ", "\nsequence 5 0 0 1 1\n", "\nloom-speed-levels 90 120 ",
          "\nsequence 9 0 1 0 1\n", "\nsequence 10 1 0 1 0\n", "\nswitches 1 0 1 0 1 1 1 1\n"},
         {}},
    };
    qtest::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int code = -1;
        const std::string out = lifting(dir, c.file, c.bytes, &code);
        ASSERT_EQ(code, 0) << out.substr(0, 400);
        for (const std::string &p : c.present) EXPECT_NE(out.find(p), std::string::npos) << p << out;
        for (const std::string &p : c.absent) EXPECT_EQ(out.find(p), std::string::npos) << p;
    }
}

// The level values a loom file brings are the fabric's: a fabric saved after
// it holds them.
TEST(LoomControl, LevelValuesAreTheFabricsAndASaveKeepsThem) {
    std::vector<std::string> terryRows;
    for (int p = 0; p < 4; ++p)
        terryRows.push_back(smitRow(12, {1 + p, p % 2 ? 45 : 47}, {{6, p % 2 ? 0xf4 : 0x20}, {7, 1}, {8, p % 2 ? 0 : 25},
                                                                    {9, p < 2 ? 90 : 120}}));
    const struct {
        const char *file;
        std::string bytes, line;
    } cases[] = {
        {"a.cop", somet(copDensity(0x8000 + 350) + copPick({1, 10}) + copDensity(0x8000 + 7250) + copPick({2})),
         "\n#VAR_WEFT_DENSITY_VALUES=35 2.5 "},
        {"t.arm", smit(true, terryRows), "\n#VAR_WEFT_DENSITY_VALUES=28.7999992 50 "},  // 28.8 as a float
        {"t.arm", smit(true, terryRows), "\n#VAR_PILE_HEIGHT_VALUES=0 2.5 "},
    };
    qtest::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const std::string path = dir.file(c.file), saved = dir.file("saved.qlf");
        ASSERT_TRUE(qtest::writeFile(path, c.bytes));
        std::string out;
        ASSERT_EQ(qtest::run({QFABRIC_PATH, "lifting", path, "--save", "0", saved}, &out), 0) << out.substr(0, 300);
        const std::string text = qtest::readText(saved);
        const size_t at = text.find(c.line.substr(0, c.line.find('=') + 1));
        EXPECT_NE(text.find(c.line), std::string::npos)
            << (at == std::string::npos ? std::string("none") : text.substr(at, 60));
    }
}

TEST(LoomControl, RefusedFiles) {
    qtest::TempDir dir;
    int code = -1;
    // Not a loom file of any loader, a damaged 1858III trailer.
    lifting(dir, "text.db1", "neither a plan nor a loom file\n", &code);
    EXPECT_EQ(code, 1);
    std::string bad = db1({{1}, {2}});
    bad[5 * 2 + 5] = 1;
    lifting(dir, "bad.db1", bad, &code);
    EXPECT_EQ(code, 1);
}

}  // namespace
