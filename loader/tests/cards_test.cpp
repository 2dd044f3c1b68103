// Card readers on fixtures built from their layouts: Sophis, Takemura,
// Tsudakoma, Bonas (.EP and SZDD .EP_), TIS/Actrom, TongYuan, QTE (also
// Motif and zipped), Viable, Schleicher and Muller.
#include <gtest/gtest.h>

#include <unistd.h>

#include "loader_test_support.h"
#include "loader_internal.h"
#include "qload_cards.h"

namespace {

using namespace qloadtest;

Bytes textBytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

// ------------------------------------------------------------------ Sophis, Takemura, Tsudakoma

TEST(Sophis, ThreeKinds) {
    qtest::TempDir dir;
    // Card: 1000 hooks, 400 picks, 125 bytes per row in one read.
    Bytes card(1088, 0);
    memcpy(card.data(), "@(#)CARDIM..FILE", 16);
    put16be(card, 194, 1000);
    put16be(card, 198, 400);
    for (int i = 0; i < 125 * 400; i++) card.push_back(uint8_t(i * 13));
    std::string p = dir.file("c.card");
    ASSERT_TRUE(writeFixture(p, card));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 6);
    Loaded r = load(6, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.info, "Sophis card");
    EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + 3), (Bytes{0, 13, 26}));
    EXPECT_EQ(r.pixels.back(), uint8_t((125 * 400 - 1) * 13));

    // Weave: 72-byte header.
    Bytes weave(72, 0);
    memcpy(weave.data(), "@(#)BWEAVE..FILE", 16);
    put16be(weave, 66, 9);
    put16be(weave, 70, 2);
    append(weave, {0xFF, 0x80, 0x01, 0x00});
    ASSERT_TRUE(writeFixture(p, weave));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 32);
    r = load(32, p);
    EXPECT_EQ(r.pixels, (Bytes{0xFF, 0x80, 0x01, 0x00}));
    weave.resize(74);
    ASSERT_TRUE(writeFixture(p, weave));
    EXPECT_EQ(load(32, p).band, LOADER_DAMAGED);

    // Image: the palette's fourth bytes stay out; a data offset inside the
    // header is refused; one below 2048 fills only the entries read.
    Bytes image(1024, 0);
    memcpy(image.data(), "/*DESIGN..FILE*/", 16);
    put16be(image, 66, 2);
    put16be(image, 70, 1);
    image[89] = 0;
    image[90] = 0x08;  // pixel data at 2048
    image[91] = 0x00;
    for (int i = 0; i < 256; i++) image.insert(image.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0xAA});
    append(image, {7, 9});
    ASSERT_TRUE(writeFixture(p, image));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 7);
    r = load(7, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.type, LOADER_INDEXED);
    EXPECT_EQ(Bytes(r.palette + 3, r.palette + 9), (Bytes{1, 2, 3, 2, 3, 4}));
    EXPECT_EQ(r.pixels, (Bytes{7, 9}));
    image[90] = 0x03;  // offset 768: inside the header
    ASSERT_TRUE(writeFixture(p, image));
    EXPECT_EQ(load(7, p).rc, LOADER_DAMAGED);
}

TEST(Takemura, DatCgsAndDp5) {
    qtest::TempDir dir;
    Bytes dat(20, 0);
    put16le(dat, 6, 12);
    put16le(dat, 13, 2);
    append(dat, {0xAB, 0xC0, 1, 2, 3, 4, 0x12, 0x30, 5, 6, 7, 8});
    std::string p = dir.file("t.DAT");
    ASSERT_TRUE(writeFixture(p, dat));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 29);
    Loaded r = load(29, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info, "Takemura .DAT");
    EXPECT_EQ(r.pixels, (Bytes{0xAB, 0xC0, 0x12, 0x30}));
    dat.resize(dat.size() - 5);  // the last pick one byte short
    ASSERT_TRUE(writeFixture(p, dat));
    EXPECT_EQ(load(29, p).band, LOADER_CANNOT_READ);

    // .CGS: a width field of 1224 gives 1344; records longer than the row are cut.
    Bytes cgs(110, 0);
    memcpy(cgs.data(), "CGSII1", 6);
    put16le(cgs, 85, 1);
    put16le(cgs, 97, 1224);
    put16le(cgs, 104, 170);
    Bytes rec(170, 0x55);
    rec[0] = 0x81;
    append(cgs, rec);
    std::string q = dir.file("t.cgs");
    ASSERT_TRUE(writeFixture(q, cgs));
    EXPECT_EQ(returnLoaderFunctions(0, q.c_str()), 50);
    r = load(50, q);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 1344);
    EXPECT_EQ(r.pixels.size(), 168u);
    EXPECT_EQ(r.pixels[0], 0x81);
    put16le(cgs, 104, 100);  // record shorter than a row
    ASSERT_TRUE(writeFixture(q, cgs));
    EXPECT_EQ(load(50, q).rc, LOADER_NOT_THIS);

    // .DP5: the picks field must match the file size.
    Bytes dp5(34134, 0);
    dp5[0] = 8;
    dp5[14] = 2;
    put16le(dp5, 10, 300);
    Bytes picks(16 * 300, 0);
    picks[0] = 0xF0;
    append(dp5, picks);
    std::string d = dir.file("t.dp5");
    ASSERT_TRUE(writeFixture(d, dp5));
    EXPECT_EQ(returnLoaderFunctions(0, d.c_str()), 69);
    r = load(69, d);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 128);
    EXPECT_EQ(r.height, 300);
    EXPECT_EQ(r.pixels[0], 0xF0);
    put16le(dp5, 10, 299);
    ASSERT_TRUE(writeFixture(d, dp5));
    EXPECT_EQ(load(69, d).rc, LOADER_NOT_THIS);
}

// The 4 bytes after each .DAT pick are skipped, not read: a file that ends
// right after its last pick holds every pick, also when its picks claim more
// bytes than any file is taken on trust for.
TEST(Takemura, DatEndsAfterItsLastPick) {
    qtest::TempDir dir;
    struct Case {
        int width, height;
        size_t cut;  // bytes missing at the end
        int rc, band;
    };
    const Case cases[] = {
        {12, 3, 4, LOADER_OK, LOADER_OK},            // no bytes after the last pick
        {12, 3, 1, LOADER_OK, LOADER_OK},            // part of them
        {12, 3, 5, LOADER_OK, LOADER_CANNOT_READ},   // the last pick short
        {65520, 2049, 4, LOADER_OK, LOADER_OK},      // more than 16 MiB of records
        {65520, 2049, 5, LOADER_DAMAGED, -1},        // ... that its bytes cannot fill
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " less " << c.cut);
        const size_t rowBytes = size_t(c.width + 7) / 8;
        Bytes dat(20, 0);
        put16le(dat, 6, unsigned(c.width));
        put16le(dat, 13, unsigned(c.height));
        for (int y = 0; y < c.height; y++) {
            Bytes pick(rowBytes, uint8_t(0x11 * (y % 15 + 1)));
            append(dat, pick);
            append(dat, {0xDE, 0xAD, 0xBE, 0xEF});
        }
        dat.resize(dat.size() - c.cut);
        std::string p = dir.file("e" + std::to_string(n++) + ".dat");
        ASSERT_TRUE(writeFixture(p, dat));
        Loaded r = load(29, p);
        ASSERT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.band, c.band);
        if (c.band != LOADER_OK) continue;
        for (int y = 0; y < c.height; y++) {
            ASSERT_EQ(r.pixels[size_t(y) * r.stride], uint8_t(0x11 * (y % 15 + 1))) << "pick " << y;
            ASSERT_EQ(r.pixels[size_t(y) * r.stride + rowBytes - 1], uint8_t(0x11 * (y % 15 + 1))) << "pick " << y;
        }
    }
}

// ------------------------------------------------------------------ Bonas

Bytes bonasFile(int hooks, int control, int perFile, int total, int cad, const Bytes &rows) {
    Bytes f(34, 0);
    put16le(f, 3, perFile);
    memcpy(f.data() + 6, "DESIGN01", 8);
    f[15] = uint8_t(control);
    put16le(f, 16, total);
    f[31] = uint8_t(cad);
    put16le(f, 32, hooks);
    append(f, rows);
    return f;
}

TEST(Bonas, WidthPaddingAndCadNames) {
    qtest::TempDir dir;
    struct Case {
        int hooks, control, padding;
        int width;
        size_t stored;
    } cases[] = {
        {1344, 0, 1, 1376, 172},  // control 0 means 4; 1376 is a multiple of 32
        {1344, 3, 1, 1368, 172},  // 171 padded to a whole word
        {1344, 3, 0, 1368, 171},
        {800, 3, 1, 824, 103},    // below 896 hooks: never padded
    };
    for (const auto &c : cases) {
        llibSetBonasLinePadding(c.padding);
        Bytes rows(c.stored * 2, 0);
        rows[0] = 0x01;
        rows[c.stored] = 0x80;
        std::string p = dir.file("d.ep");
        ASSERT_TRUE(writeFixture(p, bonasFile(c.hooks, c.control, 2, 0, 200, rows)));
        testing::internal::CaptureStdout();
        Loaded r = load(8, p);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.info, "Bonas\nDESIGN01\nCAD: Velmor");
        EXPECT_EQ(out, r.info + "\n");
        ASSERT_EQ(r.band, 0) << c.hooks << " " << c.control << " " << c.padding;
        EXPECT_EQ(r.pixels[0], 0x80);  // first column is the least significant bit
        EXPECT_EQ(r.pixels[r.stride], 0x01);
    }
    llibSetBonasLinePadding(1);
    // The fallback of detection is the Bonas loader.
    std::string unknown = dir.file("mystery.xyz");
    ASSERT_TRUE(qtest::writeFile(unknown, Bytes(40, 1)));
    EXPECT_EQ(returnLoaderFunctions(0, unknown.c_str()), 8);
    EXPECT_EQ(load(8, unknown).rc, LOADER_NOT_THIS);
}

TEST(Bonas, NumberedParts) {
    for (bool longNames : {false, true}) {
        qtest::TempDir dir;
        // 2500 picks, 1000 per file, 8 hooks + 4 control bytes: 5 bytes per pick.
        auto part = [](uint8_t v, int picks) { return bonasFile(8, 0, 1000, 2500, 1, Bytes(size_t(5 * picks), v)); };
        ASSERT_TRUE(qtest::writeFile(dir.file("plan.ep"), part(0x01, 1000)));
        ASSERT_TRUE(qtest::writeFile(dir.file(longNames ? "plan.001.ep" : "plan.001"), part(0x02, 1000)));
        ASSERT_TRUE(qtest::writeFile(dir.file(longNames ? "plan.002.ep" : "plan.002"), part(0x04, 500)));
        testing::internal::CaptureStdout();
        Loaded r = load(8, dir.file("plan.ep"));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.height, 2500);
        ASSERT_EQ(r.band, 0);
        EXPECT_EQ(r.pixels[0], 0x80);
        EXPECT_EQ(r.pixels[size_t(r.stride) * 1000], 0x40);
        EXPECT_EQ(r.pixels[size_t(r.stride) * 2499], 0x20);
        // A numbered part named directly is refused.
        testing::internal::CaptureStdout();
        EXPECT_EQ(load(8, dir.file("plan.001.ep")).rc, LOADER_NOT_THIS);
        testing::internal::GetCapturedStdout();
    }
}

// Part numbers have two digits: a design of more than 100 files stops with 3
// after plan.099 instead of taking plan.000 and plan.001 for parts 100 and 101.
TEST(Bonas, NoPartAfterTheNinetyNinth) {
    qtest::TempDir dir;
    // One pick per file, 102 picks, 8 hooks + 4 control bytes: 5 bytes per pick.
    auto part = [](uint8_t v) { return bonasFile(8, 0, 1, 102, 1, Bytes(5, v)); };
    ASSERT_TRUE(qtest::writeFile(dir.file("plan.ep"), part(0x01)));
    for (int k = 0; k <= 99; k++) {
        char name[16];
        snprintf(name, sizeof name, "plan.%03d", k);
        ASSERT_TRUE(qtest::writeFile(dir.file(name), part(0x01)));
    }
    testing::internal::CaptureStdout();
    Loaded r = load(8, dir.file("plan.ep"));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.height, 102);
    EXPECT_EQ(r.band, LOADER_CANNOT_READ);
}

TEST(Bonas, CompressedExpandsPrivately) {
    if (!qtest::haveTool("mscompress") || !qtest::haveTool("msexpand")) GTEST_SKIP() << "mscompress not installed";
    qtest::TempDir dir;
    llibSetTmpDir(processTempBase().c_str());
    llibSetMsExpandCommand("msexpand");
    Bytes rows(10, 0);
    rows[0] = 0x03;
    std::string plain = dir.file("plan.ep");
    ASSERT_TRUE(qtest::writeFile(plain, bonasFile(8, 0, 2, 0, 15, rows)));
    ASSERT_EQ(qtest::run({"mscompress", plain}), 0);
    std::string packed = dir.file("plan.ep_");
    ASSERT_EQ(access(packed.c_str(), R_OK), 0);
    // A file of the user's beside it must survive untouched.
    ASSERT_TRUE(qtest::writeFile(plain, std::string("the user's own plan")));
    EXPECT_EQ(returnLoaderFunctions(0, packed.c_str()), 66);
    auto expandedLeft = [] {
        int n = 0;
        for (const auto &f : qtest::listFiles(qload::loaderPrivateTempDir())) n += f.find("bonas-") != std::string::npos;
        return n;
    };
    testing::internal::CaptureStdout();
    Loaded probe = load(66, packed, 0);
    Loaded r = load(66, packed);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(probe.rc, 0);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.pixels[0], 0xC0);
    EXPECT_EQ(expandedLeft(), 0);
    auto own = qtest::readFile(plain);
    EXPECT_EQ(std::string(own.begin(), own.end()), "the user's own plan");
}

// ------------------------------------------------------------------ TIS/Actrom and TongYuan

TEST(Tis, HeaderOrPartLoadTheSameDesign) {
    qtest::TempDir dir;
    std::string h = tisHeader(16, 5, 3);
    ASSERT_EQ(h.size(), 112u);
    ASSERT_TRUE(qtest::writeFile(dir.file("SPLAN.P"), h));
    // Two rows per part after the skipped first row; part 03 holds the last pick.
    auto part = [](std::initializer_list<uint8_t> rows) {
        Bytes p{0xEE, 0xEE};
        p.insert(p.end(), rows);
        return p;
    };
    ASSERT_TRUE(qtest::writeFile(dir.file("DPLAN.S01"), part({1, 2, 3, 4})));
    ASSERT_TRUE(qtest::writeFile(dir.file("DPLAN.S02"), part({5, 6, 7, 8})));
    ASSERT_TRUE(qtest::writeFile(dir.file("DPLAN.S03"), part({9, 10})));
    Loaded fromHeader = load(17, dir.file("SPLAN.P"));
    Loaded fromPart = load(17, dir.file("DPLAN.S02"));
    ASSERT_EQ(fromHeader.rc, 0);
    ASSERT_EQ(fromPart.rc, 0);
    EXPECT_EQ(fromHeader.firstPart, 1);
    EXPECT_EQ(fromPart.firstPart, 0);
    EXPECT_EQ(fromHeader.info, "Tis\n");
    EXPECT_EQ(fromHeader.band, 0);
    EXPECT_EQ(fromHeader.pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(fromPart.pixels, fromHeader.pixels);
    // A first part too short for a row: no rows per part.
    ASSERT_TRUE(qtest::writeFile(dir.file("DPLAN.S01"), Bytes{0xEE}));
    EXPECT_EQ(load(17, dir.file("SPLAN.P")).rc, LOADER_DAMAGED);
    // A bad header (13 commas) is refused.
    std::string bad = h;
    bad[20] = 'x';
    ASSERT_TRUE(qtest::writeFile(dir.file("SBAD.P"), bad));
    ASSERT_TRUE(qtest::writeFile(dir.file("DBAD.S01"), part({1, 2})));
    EXPECT_EQ(load(17, dir.file("SBAD.P")).rc, LOADER_NOT_THIS);
}

TEST(Tis, PartNineIsFollowedByTen) {
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("SBIG.P"), tisHeader(8, 12, 12)));
    for (int k = 1; k <= 12; k++) {
        char name[16];
        snprintf(name, sizeof name, "DBIG.S%02d", k);
        ASSERT_TRUE(qtest::writeFile(dir.file(name), Bytes{0, uint8_t(k)}));
    }
    Loaded r = load(17, dir.file("SBIG.P"));
    ASSERT_EQ(r.band, 0);
    EXPECT_EQ(r.pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(TongYuan, PickLines) {
    qtest::TempDir dir;
    std::string p = dir.file("a.dy");
    ASSERT_TRUE(qtest::writeFile(p, std::string("3\n1048576,16,8\n4660,5,3\n0,128,0\n")));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 36);
    Loaded r = load(36, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 32);
    EXPECT_EQ(r.bottomUp, 0);
    EXPECT_EQ(r.info, "JinagYin Tongyuan .DY");
    ASSERT_EQ(r.band, 0);
    EXPECT_EQ(r.pixels, (Bytes{0x00, 0x00, 0x01, 0x08,    // b a multiple of 16 goes to byte 2
                               0x01, 0x23, 0x40, 0x53,    // low bits of b set: byte 3 = b << 4 | n
                               0x00, 0x00, 0x08, 0x00}));
    std::string q = dir.file("b.dy");
    ASSERT_TRUE(qtest::writeFile(q, std::string("x3\n1,2,3\n")));
    EXPECT_EQ(load(36, q).rc, LOADER_NOT_THIS);
    ASSERT_TRUE(qtest::writeFile(q, std::string("2\n1,2\n1,2,3\n")));
    EXPECT_EQ(load(36, q).band, LOADER_DAMAGED);
    ASSERT_TRUE(qtest::writeFile(q, std::string("2\n1,200,3\n1,2,3\n")));
    EXPECT_EQ(load(36, q).band, LOADER_DAMAGED);
}

TEST(TongYuan, ANameAloneSetsThirtyTwoColumnsAndNoPicks) {
    qtest::TempDir dir;
    registerLoadTongYuanDY();
    unsigned char palette[768];
    char info[512];
    char up = 0;
    const struct {
        const char *name, *text;
        int rc, width, height;
    } cases[] = {
        {"a.dy", "x3\n1,2,3\n", LOADER_NOT_THIS, 32, 0},    // first line not a number
        {"b.DY", "1\n1,2,3\n", LOADER_NOT_THIS, 32, 0},     // a single pick
        {"c.dy", "65521\n1,2,3\n", LOADER_NOT_THIS, 32, 0}, // more picks than the limit
        {"d.dyx", "3\n1,2,3\n", LOADER_NOT_THIS, -1, -1},   // not a .DY name: nothing set
        {"e.dy", "2\n1,2,3\n1,2,3\n", 0, 32, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir.file(c.name);
        ASSERT_TRUE(qtest::writeFile(p, std::string(c.text)));
        int type = -1, w = -1, h = -1, dx = 0, dy = 0, mx = 0, my = 0, first = 0;
        EXPECT_EQ(getTryLoad()(p.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &up, &first, 0), c.rc);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        getEndLoad()();
    }
}

TEST(TongYuan, BandRowsNarrowerThanAPickAreRefused) {
    qtest::TempDir dir;
    const std::string p = dir.file("narrow.dy");
    ASSERT_TRUE(qtest::writeFile(p, std::string("2\n4660,5,3\n1,2,3\n")));
    registerLoadTongYuanDY();
    int type = 0, w = 0, h = 0, dx = 0, dy = 0, mx = 0, my = 0, first = 0;
    unsigned char palette[768];
    char info[512];
    char up = 0;
    ASSERT_EQ(getTryLoad()(p.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &up, &first, 1), 0);
    // Two rows of 3 bytes and a guard: a pick's 4 bytes would run past each row.
    Bytes band(2 * 3 + 4, 0xAA);
    EXPECT_EQ(getLoadBand()(band.data(), 2, 3), LOADER_DAMAGED);
    EXPECT_EQ(Bytes(band.begin() + 6, band.end()), Bytes(4, 0xAA));
    EXPECT_EQ(getLoadBand()(nullptr, 2, 4), LOADER_DAMAGED);
    EXPECT_EQ(getEndLoad()(), 0);
}

// ------------------------------------------------------------------ QTE family, Viable, Schleicher, Muller

TEST(Qte, PlainMotifAndZipped) {
    qtest::TempDir dir;
    // 32 pixels: the header is one row of 4 bytes.
    Bytes qte(4, 0);
    put16le(qte, 0, 32);
    put16le(qte, 2, 2);
    append(qte, {0xA5, 0x5A, 0x0F, 0xF0, 0x01, 0x02, 0x03, 0x04});
    std::string p = dir.file("c.qte");
    ASSERT_TRUE(writeFixture(p, qte));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 25);
    Loaded r = load(25, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info, "QTE");
    EXPECT_EQ(r.pixels, (Bytes{0xA5, 0x5A, 0x0F, 0xF0, 0x01, 0x02, 0x03, 0x04}));

    // Motif: trailer 3, 42, 6, 100 -> width 40 from bit 2, rows of 6 bytes.
    Bytes mot;
    for (int y = 0; y < 100; y++) append(mot, {0x3F, 0xFF, 0x00, 0x00, 0x00, uint8_t(y)});
    append(mot, textBytes("    3   42    6  100"));
    std::string m = dir.file("c.mot");
    ASSERT_TRUE(writeFixture(m, mot));
    EXPECT_EQ(returnLoaderFunctions(0, m.c_str()), 35);
    for (int stride : {5, 6}) {
        Loaded mr = load(35, m, 1, stride);
        ASSERT_EQ(mr.rc, 0);
        EXPECT_EQ(mr.width, 40);
        EXPECT_EQ(mr.height, 100);
        ASSERT_EQ(mr.band, 0);
        EXPECT_EQ(mr.pixels[0], 0xFF);
        EXPECT_EQ(mr.pixels[1], 0xFC);
        EXPECT_EQ(mr.pixels[size_t(stride) * 99 + 4], 0x01);  // bits 40 and 41 of the last row: 99 = 0x63
    }
    Bytes badMot = mot;
    badMot[badMot.size() - 3] = 'x';
    ASSERT_TRUE(writeFixture(m, badMot));
    EXPECT_EQ(load(35, m).rc, LOADER_NOT_THIS);

    // Zipped: the member carries the extension QTE in capitals.
    if (!qtest::haveTool("zip") || !qtest::haveTool("unzip")) GTEST_SKIP() << "zip not installed";
    qtest::TempDir src;
    ASSERT_TRUE(qtest::writeFile(src.file("CARD.QTE"), qte));
    std::string z = dir.file("CARD.QTZ");
    ASSERT_EQ(qtest::run({"zip", "-qj", z, src.file("CARD.QTE")}), 0);
    llibSetTmpDir(processTempBase().c_str());
    llibSetUnzipCommand("unzip -qq -o");
    EXPECT_EQ(returnLoaderFunctions(0, z.c_str()), 43);
    Loaded zr = load(43, z);
    ASSERT_EQ(zr.rc, 0);
    EXPECT_EQ(zr.pixels, r.pixels);
    int left = 0;
    for (const auto &f : qtest::listFiles(qload::loaderPrivateTempDir())) left += f.find("qtz-") != std::string::npos;
    EXPECT_EQ(left, 0);
}

TEST(Viable, LeastSignificantBitFirst) {
    qtest::TempDir dir;
    Bytes f(512, 0);
    put16le(f, 16, 1);
    put16le(f, 18, 0);  // width 64
    append(f, {0x01, 0, 0, 0, 0, 0, 0, 0x80});
    std::string p = dir.file("v.pun");
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 24);
    Loaded r = load(24, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 64);
    EXPECT_EQ(r.info, "Viable card");
    EXPECT_EQ(r.pixels, (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0x01}));
}

Bytes schleicherFile(int width, int height, int block, const char *extra, char y, const std::vector<Bytes> &records) {
    Bytes h(56, ' ');
    char text[16];
    snprintf(text, sizeof text, "%05d", height);
    memcpy(h.data(), text, 5);
    snprintf(text, sizeof text, "%05d", width);
    memcpy(h.data() + 5, text, 5);
    memcpy(h.data() + 10, "LOOMDSGN", 8);
    memcpy(h.data() + 18, "240131", 6);
    h[28] = uint8_t(y);
    snprintf(text, sizeof text, "%02d", block);
    memcpy(h.data() + 34, text, 2);
    h[36] = 'T';
    h[37] = 'S';
    h[40] = '0';
    memcpy(h.data() + 41, "123", 3);
    memcpy(h.data() + 50, extra, 2);
    size_t record = records.empty() ? 56 : records[0].size();
    if (record > 56) h.resize(record, ' ');
    for (const auto &r : records) append(h, r);
    return h;
}

TEST(Schleicher, BlockOrderAndExtraBytes) {
    qtest::TempDir dir;
    // 56 hooks (n = 7), block 1: column 0 <- file bit 55, column 1 <- bit 54.
    // "00" extra bytes with "Y": records of 7 + 3 = 10 bytes.
    Bytes rec(10, 0xFF);
    rec[6] = 0xFE;  // file bit 55 (the last bit of byte 6, most significant first) is 0
    std::string p = dir.file("d.s01");
    ASSERT_TRUE(writeFixture(p, schleicherFile(56, 1, 1, "00", 'Y', {rec})));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 9);
    Loaded r = load(9, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info, "Schleicher V1.23\nLOOMDSGN\nDate 31.01.24\nBlock 1\nType T");
    ASSERT_EQ(r.band, 0);
    EXPECT_EQ(r.pixels, (Bytes{0x80, 0, 0, 0, 0, 0, 0}));
    rec[6] = 0xFD;  // bit 54
    ASSERT_TRUE(writeFixture(p, schleicherFile(56, 1, 1, "00", 'Y', {rec})));
    EXPECT_EQ(load(9, p).pixels, (Bytes{0x40, 0, 0, 0, 0, 0, 0}));
    // Without "Y" there are no extra bytes: a record is 7 bytes.
    Bytes rec7(7, 0xFF);
    ASSERT_TRUE(writeFixture(p, schleicherFile(56, 1, 1, "00", 'N', {rec7})));
    EXPECT_EQ(load(9, p).band, 0);
    // A block of 0 cannot order the hooks.
    ASSERT_TRUE(writeFixture(p, schleicherFile(56, 1, 0, "00", 'Y', {rec})));
    EXPECT_EQ(load(9, p).rc, LOADER_NOT_THIS);
}

TEST(Muller, HeaderAndOrder) {
    qtest::TempDir dir;
    Bytes f(128, 0);
    f[4] = 0x20;
    f[5] = 18;  // header 32 bytes
    put16be(f, 14, 16);
    put16be(f, 18, 2);
    put16be(f, 20, 2);
    f.resize(32);
    append(f, {0x01, 0x80, 0x03, 0x00});
    f.resize(128, 0);
    std::string p = dir.file("m.upt");
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 41);
    Loaded r = load(41, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.bottomUp, 0);
    EXPECT_EQ(r.info, "Muller .UTP");
    EXPECT_EQ(r.pixels, (Bytes{0x80, 0x01, 0xC0, 0x00}));
    // A header shorter than its own fields is a wrong header (6), like the
    // other header failures.
    for (uint8_t length : {0, 10, 17}) {
        f[5] = length;
        ASSERT_TRUE(writeFixture(p, f));
        EXPECT_EQ(load(41, p).rc, LOADER_NOT_THIS) << int(length);
    }
    put16be(f, 14, 17);  // 17 columns need 3 bytes a row, not 2
    f[5] = 18;
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(41, p).rc, LOADER_NOT_THIS);
}

}  // namespace

namespace {

// Detection gives every file of the PNG suite to the PNG loader: by its
// signature, or by its name when a damaged signature hides it.
TEST(Detection, PngSuite) {
    auto files = qtest::listFiles(qtest::testdataDir() + "/pngsuite/png", ".png");
    ASSERT_GT(files.size(), 150u);
    for (const auto &f : files) EXPECT_EQ(returnLoaderFunctions(0, f.c_str()), 2) << f;
}

}  // namespace
