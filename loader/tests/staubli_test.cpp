// Staubli controller files on fixtures built from their layouts: hook order,
// module choice, numbered parts, e-mail parts, JC5 sections, ZC5.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <zlib.h>

#include "loader_test_support.h"
#include "loader_internal.h"
#include "qload_cards.h"

namespace {

using namespace qloadtest;

// A design: rows of `width` pixels, true = set.
using Design = std::vector<std::vector<bool>>;

// E: file bit i feeds design column E[i] (the readers' table inverted).
std::vector<int> spread(int module, int modules) {
    std::vector<int> t(size_t(module) * modules);
    makeStaubliMapping(t.data(), module);
    invertStaubliMapping(t.data(), module, modules, 0, 0);
    return t;
}

// JC4 pick bytes of a design row: file bit i is 0 when column E[i] is set.
Bytes encodeJc4Pick(const std::vector<bool> &row, const std::vector<int> &e) {
    Bytes pick((row.size() + 7) / 8, 0xFF);
    for (size_t i = 0; i < e.size() && i < 8 * pick.size(); i++)
        if (size_t(e[i]) < row.size() && row[size_t(e[i])]) pick[i / 8] &= uint8_t(~(1 << (i % 8)));
    return pick;
}

Bytes jc4Header(int hooks, uint32_t dataBytes, const char *name = "DESIGN") {
    Bytes h(64, 0);
    put16be(h, 0, hooks);
    memcpy(h.data() + 2, name, strlen(name));
    put32be(h, 20, dataBytes);
    return h;
}

bool pixel(const Loaded &r, int x, int y) { return r.at(x, y) != 0; }

TEST(StaubliMapping, OneModuleOrders) {
    for (int module : {1344, 1536, 3072}) {
        std::vector<int> t(module);
        makeStaubliMapping(t.data(), module);
        std::set<int> seen(t.begin(), t.end());
        EXPECT_EQ(int(seen.size()), module);
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), module - 1);
    }
    std::vector<int> t(1344);
    makeStaubliMapping(t.data(), 1344);
    // Rows of 12 step by 112; row starts run 0, 14, 28, ... then 1, 15, ...
    EXPECT_EQ(t[1], 112);
    EXPECT_EQ(t[12], 14);
    EXPECT_EQ(t[96], 1);
    // The 3072 order is re-laid in blocks of 96 from its two halves.
    std::vector<int> a(3072), plain(3072);
    makeStaubliMapping(a.data(), 3072);
    makeStaubliMapping(plain.data(), 3000);  // any other value: the order without the re-lay
    EXPECT_EQ(a[96], 16);  // t[1536]: row 128 of 12 starts at 128 / 8
    EXPECT_EQ(a[0], plain[0]);
    EXPECT_EQ(a[192], plain[96]);
}

TEST(StaubliMapping, SpreadAndInvert) {
    // Plain: modules one after another; inverted, table[x] is the file bit of column x.
    std::vector<int> t(1344 * 2);
    makeStaubliMapping(t.data(), 1344);
    invertStaubliMapping(t.data(), 1344, 2, 1, 1);
    EXPECT_EQ(t[112], 1);
    EXPECT_EQ(t[1344 + 112], 1344 + 1);
    // Side by side: the rows of 12 of both modules interleave.
    makeStaubliMapping(t.data(), 1344);
    invertStaubliMapping(t.data(), 1344, 2, 1, 0);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1344], 12);   // module 1's first hook follows module 0's first row of 12
    EXPECT_EQ(t[112], 1);
    EXPECT_EQ(t[14], 24);     // hook 12 of module 0 is file bit 24
}

TEST(StaubliJc4, KnownBitAndParts) {
    qtest::TempDir dir;
    // One pick of 1344 hooks where only file bit 1 is 0: design column 112 is set.
    Bytes pick(168, 0xFF);
    pick[0] = 0xFD;
    Bytes f = jc4Header(1344, 168 * 2);
    append(f, pick);
    append(f, Bytes(168, 0xFF));
    std::string p = dir.file("one.jc4");
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 12);
    Loaded r = load(12, p);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.band, 0);
    EXPECT_EQ(r.info, "Staubli JC4\nDESIGN");
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.bottomUp, 1);
    for (int x = 0; x < 1344; x++) ASSERT_EQ(pixel(r, x, 0), x == 112) << x;

    // A design in three parts as a controller writes them (parts of floppy
    // size, ending inside a pick); naming part 03 starts at part 01 and says
    // it was not the first.
    const int picks = 5000, hooks = 2688;
    auto set = [](int x, int y) { return (x * 7 + y * 3) % 5 == 0; };
    auto e = spread(1344, 2);
    Bytes data;
    for (int y = 0; y < picks; y++) {
        std::vector<bool> row(hooks);
        for (int x = 0; x < hooks; x++) row[size_t(x)] = set(x, y);
        append(data, encodeJc4Pick(row, e));
    }
    Bytes whole = jc4Header(hooks, uint32_t(data.size()));
    append(whole, data);
    ASSERT_TRUE(qtest::writeFile(dir.file("plan.jc4"), whole));
    const size_t cuts[] = {0, 1450001, 1600000, data.size()};
    for (int part = 1; part <= 3; part++) {
        Bytes pf = jc4Header(hooks, uint32_t(data.size()));
        pf.insert(pf.end(), data.begin() + long(cuts[part - 1]), data.begin() + long(cuts[part]));
        ASSERT_TRUE(qtest::writeFile(dir.file("plan.jc4.0" + std::to_string(part)), pf));
    }
    Loaded single = load(12, dir.file("plan.jc4"));
    ASSERT_EQ(single.band, 0);
    for (int y : {0, 1, 4315, 4999})
        for (int x = 0; x < hooks; x++) ASSERT_EQ(pixel(single, x, y), set(x, y)) << x << "," << y;
    std::string named = dir.file("plan.jc4.03");
    Loaded parts = load(12, named);
    ASSERT_EQ(parts.rc, 0);
    EXPECT_EQ(parts.firstPart, 0);
    EXPECT_EQ(named.substr(named.size() - 2), "01");  // the caller's path names part 01 now
    EXPECT_EQ(parts.band, 0);
    EXPECT_TRUE(parts.pixels == single.pixels);

    // A missing part ends the band with 3.
    unlink(dir.file("plan.jc4.03").c_str());
    std::string again = dir.file("plan.jc4.01");
    EXPECT_EQ(load(12, again).band, LOADER_CANNOT_READ);
    // A small part that cannot hold the design it announces is refused.
    Bytes small = jc4Header(hooks, uint32_t(data.size()));
    small.insert(small.end(), data.begin(), data.begin() + 1000);
    ASSERT_TRUE(qtest::writeFile(dir.file("small.jc4.01"), small));
    std::string smallName = dir.file("small.jc4.01");
    EXPECT_EQ(load(12, smallName).rc, LOADER_NOT_THIS);
}

TEST(StaubliJc4, HeaderRefusals) {
    qtest::TempDir dir;
    struct Case {
        int hooks;
        uint32_t data;
        int byte, value;
        int rc;
    } cases[] = {
        {1344, 168, -1, 0, 0},       // accepted
        {1000, 125, -1, 0, 6},       // neither 1344 nor 1536 divides
        {1344, 168, 34, 81, 6},      // byte 34 above 80
        {1344, 168, 35, 3, 6},
        {1344, 168, 36, 19, 6},
        {1344, 168, 5, 200, 6},      // a name byte of 128 or above
        {1344, 0, -1, 0, 6},         // no picks
        {1344, 168 * 9, -1, 0, 6},   // more picks than the file holds
    };
    for (const auto &c : cases) {
        Bytes f = jc4Header(c.hooks, c.data);
        if (c.byte >= 0) f[size_t(c.byte)] = uint8_t(c.value);
        append(f, Bytes(168, 0xFF));
        std::string p = dir.file("h.jc4");
        ASSERT_TRUE(writeFixture(p, f));
        EXPECT_EQ(load(12, p, 0).rc, c.rc) << c.hooks << " " << c.byte;
    }
}

TEST(StaubliJc4, ModuleChoice) {
    qtest::TempDir dir;
    // 3072 hooks: 1536 and 3072 both divide. A design that is smooth in the
    // 3072 order (a left block of set columns) is recognised as such.
    Design d(60, std::vector<bool>(3072));
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 3072; x++) d[y][x] = x < 1000 + 10 * y;
    auto e3072 = spread(3072, 1);
    Bytes data;
    for (const auto &row : d) append(data, encodeJc4Pick(row, e3072));
    Bytes f = jc4Header(3072, uint32_t(data.size()));
    append(f, data);
    std::string p = dir.file("m.jc4");
    ASSERT_TRUE(writeFixture(p, f));
    setDefaultMappingJC4(0);
    Loaded r = load(12, p);
    ASSERT_EQ(r.band, 0);
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 3072; x++) ASSERT_EQ(pixel(r, x, y), d[y][x]) << x << "," << y;
    // The setting names the module when several divide.
    setDefaultMappingJC4(2);
    Loaded forced = load(12, p);
    EXPECT_NE(forced.pixels, r.pixels);
    setDefaultMappingJC4(3);
    EXPECT_EQ(load(12, p).pixels, r.pixels);
    setDefaultMappingJC4(0);
    // Blank picks score alike: the tie goes to 1536.
    Bytes blank = jc4Header(3072, 384 * 2);
    append(blank, Bytes(384 * 2, 0xFF));
    ASSERT_TRUE(writeFixture(p, blank));
    Loaded b = load(12, p);
    EXPECT_EQ(b.band, 0);
    EXPECT_TRUE(std::all_of(b.pixels.begin(), b.pixels.end(), [](uint8_t v) { return v == 0; }));
}

TEST(StaubliJc4, NetworkAndLoom) {
    qtest::TempDir dir;
    // plan+2688: 250 picks of 336 bytes, module 1344.
    Design d(250, std::vector<bool>(2688));
    for (int y = 0; y < 250; y++)
        for (int x = 0; x < 2688; x++) d[y][x] = (x / 3 + y) % 4 == 0;
    auto e = spread(1344, 2);
    Bytes data;
    for (const auto &row : d) append(data, encodeJc4Pick(row, e));
    ASSERT_EQ(data.size(), 250u * 336);
    std::string p = dir.file("plan+2688");
    ASSERT_TRUE(qtest::writeFile(p, data));
    Loaded r = load(15, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 2688);
    EXPECT_EQ(r.height, 250);
    EXPECT_EQ(r.info, "Staubli JC4 network\n");
    ASSERT_EQ(r.band, 0);
    for (int y = 0; y < 250; y++)
        for (int x = 0; x < 2688; x++) ASSERT_EQ(pixel(r, x, y), d[y][x]);
    ASSERT_TRUE(qtest::writeFile(dir.file("plan.20"), Bytes(40, 0)));
    EXPECT_EQ(load(15, dir.file("plan.20")).rc, LOADER_NOT_THIS);
    // Leading zeros are part of the number; too many digits are no width.
    std::string zeros = dir.file("plan+0000002688");
    ASSERT_TRUE(qtest::writeFile(zeros, data));
    Loaded z = load(15, zeros);
    ASSERT_EQ(z.rc, 0);
    EXPECT_EQ(z.width, 2688);
    EXPECT_EQ(z.band, 0);
    EXPECT_EQ(z.pixels, r.pixels);
    ASSERT_TRUE(qtest::writeFile(dir.file("plan+99999999999999999999968"), data));
    EXPECT_EQ(load(15, dir.file("plan+99999999999999999999968")).rc, LOADER_NOT_THIS);
    // A width no module divides: 1536 is used and nothing is read past the pick.
    ASSERT_TRUE(qtest::writeFile(dir.file("odd.1000"), Bytes(125 * 4, 0x5A)));
    EXPECT_EQ(load(15, dir.file("odd.1000")).band, 0);

    // Loom file: design order, reversed and inverted bits, exact size.
    Bytes loom = jc4Header(16, 4);
    append(loom, {0xFE, 0xFF, 0xFF, 0x7F});
    std::string q = dir.file("x.oom");
    ASSERT_TRUE(writeFixture(q, loom));
    EXPECT_EQ(returnLoaderFunctions(0, q.c_str()), 60);
    Loaded l = load(60, q);
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.info, "Staubli JC4 loom\n");
    EXPECT_EQ(l.pixels, (Bytes{0x80, 0x00, 0x00, 0x01}));
    loom.push_back(0);
    ASSERT_TRUE(writeFixture(q, loom));
    EXPECT_EQ(load(60, q).rc, LOADER_NOT_THIS);
}

Bytes emailFile(int part, int parts, const Bytes &data, int hooks = 1344) {
    Bytes f(512, 0);
    f[0] = 'C';
    f[33] = uint8_t(part);
    f[34] = uint8_t(parts);
    append(f, jc4Header(hooks, uint32_t(2 * 168)));
    f.resize(9216, 0);
    append(f, data);
    return f;
}

TEST(StaubliJc4, EmailParts) {
    qtest::TempDir dir;
    Bytes one(168, 0xFF), two(168, 0xFF);
    one[0] = 0xFD;  // column 112 of pick 0
    two[0] = 0xFE;  // column 0 of pick 1
    // Part 2 follows as PLANB.DAT (no inserted name is readable).
    ASSERT_TRUE(qtest::writeFile(dir.file("PLANA.DAT"), emailFile(1, 2, Bytes(one.begin(), one.begin() + 100))));
    Bytes rest(one.begin() + 100, one.end());
    append(rest, two);
    ASSERT_TRUE(qtest::writeFile(dir.file("PLANB.DAT"), emailFile(2, 2, rest)));
    Loaded r = load(16, dir.file("PLANA.DAT"));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info, "Staubli JC4 email\nDESIGN");
    ASSERT_EQ(r.band, 0);
    EXPECT_TRUE(pixel(r, 112, 0));
    EXPECT_TRUE(pixel(r, 0, 1));
    EXPECT_FALSE(pixel(r, 0, 0));
    // An inserted letter is tried first: PLAN.DAT, then PLANB.DAT.
    ASSERT_TRUE(qtest::writeFile(dir.file("PLAN.DAT"), emailFile(1, 2, one)));
    ASSERT_TRUE(qtest::writeFile(dir.file("PLANB.DAT"), emailFile(2, 2, two)));
    r = load(16, dir.file("PLAN.DAT"));
    ASSERT_EQ(r.band, 0);
    EXPECT_TRUE(pixel(r, 0, 1));
    // A file that is not part 1 is refused and says so.
    ASSERT_TRUE(qtest::writeFile(dir.file("SECOND.JC4"), emailFile(2, 2, one)));
    Loaded s = load(16, dir.file("SECOND.JC4"));
    EXPECT_EQ(s.rc, LOADER_NOT_THIS);
    EXPECT_EQ(s.firstPart, 0);
}

TEST(StaubliJc3, PlainModulesAndParts) {
    qtest::TempDir dir;
    auto header = [](int hooks, int picks, int perPart) {
        Bytes h(512, ' ');
        char text[64];
        h[0] = 'B';
        snprintf(text, sizeof text, "%04d", hooks);
        memcpy(h.data() + 1, text, 4);
        memcpy(h.data() + 5, "JC3DESIGN       ", 16);
        snprintf(text, sizeof text, "%06d", picks);
        memcpy(h.data() + 37, text, 6);
        snprintf(text, sizeof text, "%04d", perPart);
        memcpy(h.data() + 66, text, 4);
        return h;
    };
    // 2688 hooks, modules one after another: file bit 1344 + 1 feeds column 1344 + 112.
    Bytes pick(336, 0xFF);
    pick[168] = 0xFD;
    // Two picks per part: part 01 holds picks 0 and 1, part 02 pick 2.
    Bytes first = header(2688, 3, 2);
    append(first, pick);
    append(first, Bytes(336, 0xFF));
    ASSERT_TRUE(qtest::writeFile(dir.file("d.jc3.01"), first));
    Bytes second = header(2688, 3, 2);
    append(second, pick);
    ASSERT_TRUE(qtest::writeFile(dir.file("d.jc3.02"), second));
    std::string named = dir.file("d.jc3.01");
    Loaded r = load(13, named);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.firstPart, 1);
    EXPECT_EQ(r.info, "Staubli JC III\nJC3DESIGN       ");  // the name field as stored
    ASSERT_EQ(r.band, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2688; x++) ASSERT_EQ(pixel(r, x, y), y != 1 && x == 1344 + 112) << x << "," << y;
    Bytes bad = header(1000, 3, 2);
    bad[0] = 'B';
    std::string p = dir.file("bad.jc3");
    ASSERT_TRUE(writeFixture(p, bad));
    EXPECT_EQ(load(13, p).rc, LOADER_NOT_THIS);
}

// Every part says in its own header how many picks it holds: parts of 2, 1
// and 2 picks give the five picks in order; a part that holds none is used
// up at once and the next part follows, the first part too.
TEST(StaubliJc3, EachPartHoldsThePicksOfItsOwnHeader) {
    for (const std::vector<int> &held : {std::vector<int>{2, 1, 2}, std::vector<int>{0, 2, 0, 1, 2}}) {
        SCOPED_TRACE(held.size());
        qtest::TempDir dir;
        int pick = 0;
        for (int k = 0; k < int(held.size()); k++) {
            Bytes part(512, ' ');
            char text[16];
            memcpy(part.data(), "B1344", 5);
            memcpy(part.data() + 37, "000005", 6);
            snprintf(text, sizeof text, "%04d", held[k]);
            memcpy(part.data() + 66, text, 4);
            for (int i = 0; i < held[k]; i++, pick++) {
                Bytes p(168, 0xFF);
                p[0] = uint8_t(~(1u << pick));  // pick n sets file bit n
                append(part, p);
            }
            snprintf(text, sizeof text, "d.jc3.%02d", k + 1);
            ASSERT_TRUE(qtest::writeFile(dir.file(text), part));
        }
        Loaded r = load(13, dir.file("d.jc3.01"));
        ASSERT_EQ(r.rc, 0);
        ASSERT_EQ(r.band, 0);
        ASSERT_EQ(r.height, 5);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 1344; x++) ASSERT_EQ(pixel(r, x, y), x == y * 112) << x << "," << y;
    }
}

// Part numbers have two digits: a design of more than 99 parts stops with 3
// after part 99 instead of taking parts 00 and 01 for parts 100 and 101.
TEST(StaubliJc3, NoPartAfterTheNinetyNinth) {
    qtest::TempDir dir;
    Bytes part(512, ' ');
    memcpy(part.data(), "B1344", 5);
    memcpy(part.data() + 37, "000101", 6);  // 101 picks
    memcpy(part.data() + 66, "0001", 4);    // one in each part
    append(part, Bytes(168, 0xFF));
    for (int k = 0; k <= 99; k++) {
        char name[16];
        snprintf(name, sizeof name, "d.jc3.%02d", k);
        ASSERT_TRUE(qtest::writeFile(dir.file(name), part));
    }
    std::string named = dir.file("d.jc3.01");
    Loaded r = load(13, named);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.height, 101);
    EXPECT_EQ(r.band, LOADER_CANNOT_READ);
}

Bytes jc5File(std::vector<int> sections, int picks, uint32_t partWord, const Bytes &data, bool unknown = false) {
    Bytes f{0x81, 0xFE, 2, 1};
    auto descriptor = [&](uint32_t tag, const Bytes &d) {
        Bytes h(8);
        put32be(h, 0, tag);
        put32be(h, 4, uint32_t(d.size()));
        append(f, h);
        append(f, d);
    };
    Bytes count(4);
    put32be(count, 0, unknown ? 4 : 3);
    append(f, count);
    descriptor(1, {'L', 'O', 'O', 'M', '5'});
    Bytes pk(4), pw(4);
    put32be(pk, 0, uint32_t(picks));
    put32be(pw, 0, partWord);
    descriptor(2, pk);
    descriptor(3, pw);
    if (unknown) descriptor(77, {1});
    put32be(count, 0, uint32_t(sections.size()));
    append(f, count);
    for (int hooks : sections) {
        Bytes s(8, 0);
        put32be(s, 4, uint32_t(hooks));
        s.insert(s.end(), {'S', 'E', 'C'});
        descriptor(100, s);
    }
    append(f, data);
    return f;
}

TEST(StaubliJc5, SectionsDropTheirPadding) {
    qtest::TempDir dir;
    // Sections of 100 and 60 hooks: 13 + 8 bytes per pick, 160 columns.
    Bytes pick(21, 0);
    pick[0] = 0x01;            // section 1, hook 0
    pick[12] = 0x08;           // section 1, hook 99
    pick[13] = 0x01;           // section 2, hook 0 -> column 100
    pick[20] = 0x08;           // section 2, hook 59 -> column 159
    Bytes data = pick;
    append(data, Bytes(21, 0));
    std::string p = dir.file("s.jc5");
    ASSERT_TRUE(writeFixture(p, jc5File({100, 60}, 2, 257, data, true)));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 14);
    testing::internal::CaptureStdout();
    Loaded r = load(14, p);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("JC5: Unknown descriptor 77 in file "), std::string::npos);
    EXPECT_NE(out.find("100(SEC) 60(SEC) \n"), std::string::npos);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info, "Staubli JC5 v2.1 LOOM5");
    EXPECT_EQ(r.width, 160);
    ASSERT_EQ(r.band, 0);
    for (int x = 0; x < 160; x++) EXPECT_EQ(pixel(r, x, 0), x == 0 || x == 99 || x == 100 || x == 159) << x;
}

TEST(StaubliJc5, PartsAndZc5) {
    qtest::TempDir dir;
    Bytes a{0x01, 0x00}, b{0x02, 0x00}, c{0x04, 0x00};
    Bytes d1 = a;
    append(d1, b);
    ASSERT_TRUE(qtest::writeFile(dir.file("plan.j01"), jc5File({16}, 3, 0x10000 | 257, d1)));
    ASSERT_TRUE(qtest::writeFile(dir.file("plan.j02"), jc5File({16}, 3, 0x20000 | 257, c)));
    std::string named = dir.file("plan.J02");
    Loaded r = load(14, named);
    EXPECT_EQ(r.rc, LOADER_NOT_THIS);  // plan.J01 does not exist: the letter's case is kept
    named = dir.file("plan.j02");
    r = load(14, named);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.firstPart, 0);
    ASSERT_EQ(r.band, 0);
    EXPECT_EQ(r.pixels, (Bytes{0x80, 0, 0x40, 0, 0x20, 0}));
    // A short name relative to the working folder is a numbered part as well.
    {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ASSERT_TRUE(qtest::writeFile("p.j01", jc5File({16}, 3, 0x10000 | 257, d1)));
        ASSERT_TRUE(qtest::writeFile("p.j02", jc5File({16}, 3, 0x20000 | 257, c)));
        std::string shortName = "p.j02";
        Loaded s = load(14, shortName);
        EXPECT_EQ(chdir(here), 0);
        ASSERT_EQ(s.rc, 0);
        EXPECT_EQ(s.firstPart, 0);
        EXPECT_EQ(shortName, "p.j01");
        EXPECT_EQ(s.band, 0);
        EXPECT_EQ(s.pixels, r.pixels);
    }
    // The first part of a split design must say so in its part word.
    ASSERT_TRUE(qtest::writeFile(dir.file("plan.j01"), jc5File({16}, 3, 257, d1)));
    named = dir.file("plan.j01");
    EXPECT_EQ(load(14, named).rc, LOADER_NOT_THIS);

    // ZC5: gzip of a JC5 file, unpacked in-process into the private folder.
    llibSetTmpDir(processTempBase().c_str());
    Bytes jc5 = jc5File({16}, 2, 257, d1);
    std::string z = dir.file("plan.zc5");
    gzFile gz = gzopen(z.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, jc5.data(), unsigned(jc5.size()));
    gzclose(gz);
    EXPECT_EQ(returnLoaderFunctions(0, z.c_str()), 42);
    auto leftovers = [] {
        int n = 0;
        for (const auto &f : qtest::listFiles(qload::loaderPrivateTempDir()))
            n += f.find("zc5-") != std::string::npos;
        return n;
    };
    Loaded probe = load(42, z, 0);
    ASSERT_EQ(probe.rc, 0);
    EXPECT_EQ(leftovers(), 0);
    Loaded zr = load(42, z);
    ASSERT_EQ(zr.band, 0);
    EXPECT_EQ(zr.pixels, (Bytes{0x80, 0, 0x40, 0}));
    EXPECT_EQ(leftovers(), 0);  // endLoad removed it
    ASSERT_TRUE(qtest::writeFile(dir.file("raw.zc5"), jc5));
    EXPECT_EQ(load(42, dir.file("raw.zc5")).rc, LOADER_NOT_THIS);
}

}  // namespace
