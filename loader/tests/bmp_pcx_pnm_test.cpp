// The BMP, PCX and binary PNM readers on small files made here: what they
// report, the quirks callers rely on, and damaged or hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qload.h"
#include "qtest.h"
#include "loader_test_support.h"

namespace {

using qloadtest::Bytes;
using qloadtest::decode;
using qloadtest::Loaded;
using qloadtest::put16le;
using qloadtest::put32le;

// ---------------------------------------------------------------------------
// BMP

struct BmpSpec {
    int width = 3, height = 2, bpp = 8;
    uint32_t compression = 0, colours = 0, infoSize = 40;
    int32_t perMetreX = 2835, perMetreY = 3780;
    Bytes table;   // B, G, R, 0 per entry
    Bytes gap;     // between the table and the pixels
    Bytes pixels;  // file rows, bottom row first, padded
    uint32_t alphaMask = 0;  // of a V4 or V5 header
};

Bytes makeBmp(const BmpSpec &s) {
    Bytes b(14 + s.infoSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32le(b, 14, s.infoSize);
    put32le(b, 18, static_cast<uint32_t>(s.width));
    put32le(b, 22, static_cast<uint32_t>(s.height));
    put16le(b, 26, 1);
    put16le(b, 28, static_cast<unsigned>(s.bpp));
    put32le(b, 30, s.compression);
    put32le(b, 38, static_cast<uint32_t>(s.perMetreX));
    put32le(b, 42, static_cast<uint32_t>(s.perMetreY));
    put32le(b, 46, s.colours);
    if (s.infoSize >= 108) put32le(b, 66, s.alphaMask);
    put32le(b, 10, static_cast<uint32_t>(b.size() + s.table.size() + s.gap.size()));
    b.insert(b.end(), s.table.begin(), s.table.end());
    b.insert(b.end(), s.gap.begin(), s.gap.end());
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    put32le(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

struct Files {
    qtest::TempDir dir;
    int written = 0;
    std::string write(const std::string &name, const Bytes &data) {
        std::string p = dir.file(name);
        EXPECT_TRUE(qtest::writeFile(p, data));
        return p;
    }
    // Under a fresh name each time: the header cache keys on path and size.
    std::string writeFresh(const std::string &name, const Bytes &data) {
        return write(std::to_string(++written) + "_" + name, data);
    }
};

TEST(Bmp, EightBitRowsComeTopDownWithTheirPalette) {
    Files f;
    BmpSpec s;
    s.colours = 3;
    s.table = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // red, green, blue
    s.pixels = {2, 1, 0, 0, 0, 1, 2, 0};                   // bottom row, then top row
    Loaded d = decode(registerLoadBMP, f.write("a.bmp", makeBmp(s)), LOADER_RGB, 1, 3);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_INDEXED);
    EXPECT_EQ(d.info, "PBM plus");
    EXPECT_EQ(d.dpiX, 72009);
    EXPECT_EQ(d.dpiY, 96012);
    EXPECT_EQ(d.mulX, 1);
    EXPECT_EQ(d.bottomUp, 0);
    EXPECT_EQ(d.firstPart, 1);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 3), (Bytes{0, 1, 2}));
    EXPECT_EQ(Bytes(d.pixels.begin() + 6, d.pixels.begin() + 9), (Bytes{2, 1, 0}));
    EXPECT_EQ(Bytes(d.palette, d.palette + 9), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(Bmp, DsnNameSwapsTheResolutions) {
    Files f;
    BmpSpec s;
    s.bpp = 24;
    s.pixels.assign(24, 7);
    Loaded d = decode(registerLoadBMP, f.write("cloth.DSN", makeBmp(s)), LOADER_RGB, 0);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.dpiX, 96012);
    EXPECT_EQ(d.dpiY, 72009);
}

TEST(Bmp, OneBitSetBitsAreTheDarkerEntryEitherWay) {
    Files f;
    for (bool whiteFirst : {true, false}) {
        SCOPED_TRACE(whiteFirst);
        BmpSpec s;
        s.width = 8;
        s.height = 1;
        s.bpp = 1;
        s.table = whiteFirst ? Bytes{255, 255, 255, 0, 0, 0, 0, 0} : Bytes{0, 0, 0, 0, 255, 255, 255, 0};
        // Pixels 0..3 are black, 4..7 white.
        s.pixels = {static_cast<uint8_t>(whiteFirst ? 0xF0 : 0x0F), 0, 0, 0};
        Loaded d = decode(registerLoadBMP, f.write("b.bmp", makeBmp(s)));
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.type, LOADER_BILEVEL);
        EXPECT_EQ(d.pixels[0], 0xF0);
    }
}

TEST(Bmp, FourAndThirtyTwoBitPixels) {
    Files f;
    BmpSpec s;
    s.width = 3;
    s.height = 1;
    s.bpp = 4;
    s.table.assign(64, 0);
    s.pixels = {0x1F, 0x70, 0, 0};
    Loaded d = decode(registerLoadBMP, f.write("c.bmp", makeBmp(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 3), (Bytes{1, 15, 7}));

    BmpSpec t;
    t.width = 1;
    t.height = 1;
    t.bpp = 32;
    t.pixels = {10, 20, 30, 40};
    d = decode(registerLoadBMP, f.write("d.bmp", makeBmp(t)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_RGBA);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 4), (Bytes{30, 20, 10, 40}));
}

// Pixels start at the offset the file header gives: a 24-bit picture may
// carry a colour table (a hint for indexed displays) and an 8-bit one a gap
// after its table. Read as netpbm's bmptoppm reads them.
TEST(Bmp, PixelsStartAtTheFileHeadersOffset) {
    if (!qtest::haveTool("bmptoppm")) GTEST_SKIP() << "netpbm missing";
    Files f;
    BmpSpec rgb;
    rgb.bpp = 24;
    rgb.colours = 2;
    rgb.table = {0, 0, 255, 0, 255, 255, 255, 0};
    for (int i = 0; i < 24; i++) rgb.pixels.push_back(uint8_t(i * 10));
    BmpSpec indexed;
    indexed.colours = 4;
    indexed.table = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 9, 9, 9, 0};
    indexed.gap = {3, 3, 3, 3, 3, 3};
    indexed.pixels = {2, 1, 0, 0, 0, 1, 3, 0};
    for (const BmpSpec *s : {&rgb, &indexed}) {
        SCOPED_TRACE(s->bpp);
        const std::string path = f.writeFresh("offset.bmp", makeBmp(*s));
        Loaded d = decode(registerLoadBMP, path);
        ASSERT_EQ(d.code(), 0);
        qtest::Raster want;
        ASSERT_TRUE(qloadtest::netpbmDecode({"bmptoppm"}, path, want));
        EXPECT_EQ(qloadtest::compareRGBA(qloadtest::toRGBA(d), want, false), "");
    }
    // An offset before the end of the headers, or past the end of the file.
    Bytes bad = makeBmp(rgb);
    put32le(bad, 10, 20);
    EXPECT_EQ(decode(registerLoadBMP, f.write("before.bmp", bad)).rc, LOADER_DAMAGED);
    put32le(bad, 10, static_cast<uint32_t>(bad.size() + 1));
    EXPECT_EQ(decode(registerLoadBMP, f.write("after.bmp", bad)).rc, LOADER_DAMAGED);
}

// The fourth byte of a 32-bit pixel is reserved unless the file says it is
// alpha: a V4 or V5 header with an alpha mask, or bytes that are not all 0.
// A picture whose bytes are all 0 is opaque, not invisible.
TEST(Bmp, ThirtyTwoBitsTakeAlphaOnlyWhereTheFileGivesIt) {
    Files f;
    const struct {
        const char *what;
        uint32_t infoSize, alphaMask;
        Bytes fourth;  // the fourth bytes of the two pixels
        Bytes alpha;   // the alpha delivered
    } cases[] = {
        {"reserved bytes of 0", 40, 0, {0, 0}, {255, 255}},
        {"V5 header without an alpha mask", 124, 0, {0, 0}, {255, 255}},
        {"bytes that are not all 0", 40, 0, {0, 128}, {0, 128}},
        {"V5 header with an alpha mask", 124, 0xFF000000u, {0, 0}, {0, 0}},
        {"V4 header with an alpha mask", 108, 0xFF000000u, {7, 0}, {7, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BmpSpec s;
        s.width = 2;
        s.height = 1;
        s.bpp = 32;
        s.infoSize = c.infoSize;
        s.alphaMask = c.alphaMask;
        s.pixels = {10, 20, 30, c.fourth[0], 40, 50, 60, c.fourth[1]};
        Loaded d = decode(registerLoadBMP, f.writeFresh("alpha.bmp", makeBmp(s)));
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.type, LOADER_RGBA);
        EXPECT_EQ(d.pixels, (Bytes{30, 20, 10, c.alpha[0], 60, 50, 40, c.alpha[1]}));
    }
}

// A caller that streams the picture asks for bands from the top; the file
// holds the bottom row first.
TEST(Bmp, BandsComeFromTheTopAsTheWholeDoes) {
    Files f;
    for (int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        BmpSpec s;
        s.width = 13;
        s.height = 11;
        s.bpp = bpp;
        if (bpp < 24) {
            s.colours = bpp == 1 ? 2 : 16;
            for (unsigned i = 0; i < s.colours; i++) s.table.insert(s.table.end(), {uint8_t(i * 9), uint8_t(i * 5), uint8_t(i), 0});
        }
        const int fileRow = ((bpp == 1 ? (s.width + 7) / 8 : bpp == 4 ? (s.width + 1) / 2 : s.width * bpp / 8) + 3) / 4 * 4;
        for (int i = 0; i < fileRow * s.height; i++) s.pixels.push_back(uint8_t((i * 37 + i / fileRow) & (bpp == 4 ? 0xFF : 0xFF)));
        const std::string path = f.write("bands.bmp", makeBmp(s));
        const Loaded whole = decode(registerLoadBMP, path);
        ASSERT_EQ(whole.code(), 0);
        for (int bands : {2, 3, 11}) {
            qloadtest::LoadRequest q;
            q.registration = registerLoadBMP;
            q.type = LOADER_RGB;
            q.fill = 0xA5;
            q.bands = bands;
            const Loaded part = qloadtest::load(path, q);
            ASSERT_EQ(part.code(), 0) << bands;
            EXPECT_EQ(part.pixels, whole.pixels) << bands << " bands";
        }
    }
}

TEST(Bmp, ColourTablesBeyond256EntriesAreSkipped) {
    Files f;
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.colours = 300;
    s.table.assign(300 * 4, 0);
    s.table[4 * 1 + 2] = 200;  // entry 1 is red 200
    s.pixels = {1, 0, 0, 0};
    Loaded d = decode(registerLoadBMP, f.write("e.bmp", makeBmp(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.pixels[0], 1);
    EXPECT_EQ(d.pixels[1], 0);
    EXPECT_EQ(d.palette[3], 200);

    // A colour count that runs past the end of the file is damage, found
    // before any pixel is read.
    s.colours = 0xFFFFFFFFu;
    d = decode(registerLoadBMP, f.write("f.bmp", makeBmp(s)));
    EXPECT_EQ(d.rc, LOADER_DAMAGED);
}

TEST(Bmp, RefusedHeadersAndShortFiles) {
    Files f;
    struct Case {
        const char *what;
        void (*change)(BmpSpec &);
        int code;
    };
    const Case cases[] = {
        {"top-down", [](BmpSpec &s) { s.height = -2; }, LOADER_DAMAGED},
        {"zero width", [](BmpSpec &s) { s.width = 0; }, LOADER_DAMAGED},
        {"too wide", [](BmpSpec &s) { s.width = 65521; }, LOADER_DAMAGED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BmpSpec s;
        s.pixels.assign(8, 0);
        c.change(s);
        EXPECT_EQ(decode(registerLoadBMP, f.write("g.bmp", makeBmp(s))).rc, c.code);
    }
    BmpSpec s;
    s.bpp = 24;
    s.pixels.assign(24, 0);
    Bytes b = makeBmp(s);
    // Cut inside the info header: 6; cut inside the pixels: 7 from loadBand.
    EXPECT_EQ(decode(registerLoadBMP, f.write("h.bmp", Bytes(b.begin(), b.begin() + 30))).rc, LOADER_NOT_THIS);
    Loaded d = decode(registerLoadBMP, f.write("i.bmp", Bytes(b.begin(), b.end() - 2)));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.band, LOADER_DAMAGED);
    // A file whose head cannot be read is not a BMP to this reader.
    EXPECT_EQ(decode(registerLoadBMP, f.dir.file("missing.bmp")).rc, LOADER_NOT_THIS);
}

// BMPs of kinds this reader does not read are refused with 6, the kind
// named (for the words a program shows), not as files of another format.
TEST(Bmp, KindsNotReadAreNamed) {
    Files f;
    const struct {
        const char *what;
        void (*change)(BmpSpec &);
        const char *words;
    } cases[] = {
        {"RLE8", [](BmpSpec &s) { s.compression = 1; }, "RLE8"},
        {"RLE4", [](BmpSpec &s) { s.compression = 2; s.bpp = 4; }, "RLE4"},
        {"bit fields", [](BmpSpec &s) { s.compression = 3; s.bpp = 32; }, "bit fields"},
        {"16 bits", [](BmpSpec &s) { s.bpp = 16; }, "16 bits per pixel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BmpSpec s;
        s.pixels.assign(8, 0);
        c.change(s);
        const std::string path = f.writeFresh("kind.bmp", makeBmp(s));
        EXPECT_EQ(decode(registerLoadBMP, path).rc, LOADER_NOT_THIS);
        EXPECT_NE(std::string(loaderUnsupportedVariant(path.c_str())).find(c.words), std::string::npos)
            << loaderUnsupportedVariant(path.c_str());
        EXPECT_NE(std::string(loaderFailureReason(path.c_str(), LOADER_NOT_THIS, "quillo")).find(c.words),
                  std::string::npos);
    }
    // An OS/2 bitmap: a 12-byte header of 16-bit sizes.
    Bytes os2(26, 0);
    os2[0] = 'B';
    os2[1] = 'M';
    put32le(os2, 10, 26 + 6);
    put32le(os2, 14, 12);
    put16le(os2, 18, 2);
    put16le(os2, 20, 2);
    put16le(os2, 22, 1);
    put16le(os2, 24, 24);
    os2.insert(os2.end(), 6 + 16, 0);
    const std::string path = f.write("os2.bmp", os2);
    EXPECT_EQ(decode(registerLoadBMP, path).rc, LOADER_NOT_THIS);
    EXPECT_NE(std::string(loaderUnsupportedVariant(path.c_str())).find("OS/2"), std::string::npos);
    // The words belong to the file they were said of.
    EXPECT_STREQ(loaderUnsupportedVariant(f.dir.file("other.bmp").c_str()), "");
}

// ---------------------------------------------------------------------------
// PCX

struct PcxSpec {
    int version = 5, bpp = 8, planes = 1, width = 4, height = 2, bytesPerLine = 4;
    Bytes headerPalette;  // up to 48 bytes
    Bytes data;           // encoded data
    Bytes tail;           // after the data (the 0C palette block)
};

Bytes makePcx(const PcxSpec &s) {
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = static_cast<uint8_t>(s.version);
    b[2] = 1;
    b[3] = static_cast<uint8_t>(s.bpp);
    put16le(b, 8, static_cast<unsigned>(s.width - 1));
    put16le(b, 10, static_cast<unsigned>(s.height - 1));
    std::copy(s.headerPalette.begin(), s.headerPalette.end(), b.begin() + 16);
    b[65] = static_cast<uint8_t>(s.planes);
    put16le(b, 66, static_cast<unsigned>(s.bytesPerLine));
    b.insert(b.end(), s.data.begin(), s.data.end());
    b.insert(b.end(), s.tail.begin(), s.tail.end());
    return b;
}

TEST(Pcx, EightBitWithTheTrailingPalette) {
    Files f;
    PcxSpec s;
    s.data = {0xC4, 3, 1, 2, 0xC2, 9};  // a run of 4 threes, then 1 2 9 9
    s.tail.assign(769, 0);
    s.tail[0] = 0x0C;
    s.tail[1 + 9 * 3] = 77;
    Loaded d = decode(registerLoadPCX, f.write("a.pcx", makePcx(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_INDEXED);
    EXPECT_EQ(d.info, "PCX");
    EXPECT_EQ(d.pixels, (Bytes{3, 3, 3, 3, 1, 2, 9, 9}));
    EXPECT_EQ(d.palette[9 * 3], 77);

    // Long runs as real encoders write them: counts up to 63 (the six low
    // bits), a run carried over into the next line.
    s.width = s.bytesPerLine = 48;
    s.data = {0xFF, 5, 0xE1, 6};  // 63 fives, 33 sixes: 96 bytes, two lines
    d = decode(registerLoadPCX, f.write("runs.pcx", makePcx(s)));
    ASSERT_EQ(d.code(), 0);
    Bytes want(96, 6);
    std::fill(want.begin(), want.begin() + 63, 5);
    EXPECT_EQ(d.pixels, want);
}

TEST(Pcx, HeaderPaletteOfAtMostSixteenEntries) {
    Files f;
    PcxSpec s;
    s.headerPalette.assign(48, 0);
    s.headerPalette[15 * 3] = 99;
    // 256 colours, no 0C block, and a file shorter than 769 bytes whose first
    // data byte happens to be 0C: the header palette holds, 16 entries of it.
    s.data = {0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C};
    unsigned char palette[768];
    memset(palette, 0x5A, sizeof palette);
    registerLoadPCX();
    int type = 2, w, h, dx, dy, mx, my, fp;
    char info[512], bu;
    const std::string path = f.write("b.pcx", makePcx(s));
    ASSERT_EQ(getTryLoad()(path.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &bu, &fp, 1), 0);
    getEndLoad()();
    EXPECT_EQ(palette[15 * 3], 99);
    EXPECT_EQ(palette[16 * 3], 0x5A);  // entries past the header's 16 are not invented
    EXPECT_EQ(palette[767], 0x5A);
}

TEST(Pcx, TwoColoursAndPlanes) {
    Files f;
    PcxSpec s;
    s.bpp = 1;
    s.width = 10;
    s.height = 1;
    s.bytesPerLine = 2;
    s.headerPalette = {0, 0, 0, 255, 255, 255};
    s.data = {0xA5, 0x40};
    Loaded d = decode(registerLoadPCX, f.write("c.pcx", makePcx(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.pixels, (Bytes{1, 0, 1, 0, 0, 1, 0, 1, 0, 1}));

    // Four planes of one bit: plane k gives bit k of the index.
    s.planes = 4;
    s.width = 3;
    s.bytesPerLine = 1;
    s.data = {0x80, 0x40, 0x20, 0xE0};  // pixel 0: bits 0 and 3, pixel 1: 1 and 3, pixel 2: 2 and 3
    d = decode(registerLoadPCX, f.write("d.pcx", makePcx(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.pixels, (Bytes{9, 10, 12}));
}

TEST(Pcx, TrueColourIsStretchedToFullRange) {
    Files f;
    PcxSpec s;
    s.planes = 3;
    s.width = 2;
    s.height = 1;
    s.bytesPerLine = 2;
    s.data = {0xC1, 200, 100, 0, 50, 20, 0};  // R plane, G plane, B plane (200 needs a run)
    Loaded d = decode(registerLoadPCX, f.write("e.pcx", makePcx(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_RGB);
    EXPECT_EQ(d.pixels, (Bytes{255, 0, 25, 127, 63, 0}));
}

TEST(Pcx, TruncatedDataIsPaddedWith255) {
    Files f;
    PcxSpec s;
    s.version = 3;
    s.data = {1, 2, 3};
    Loaded d = decode(registerLoadPCX, f.write("f.pcx", makePcx(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 255, 255, 255, 255, 255}));
}

TEST(Pcx, LinesPastTheEndOfTheFileAreNotDecodedOneByOne) {
    Files f;
    // Eight one-bit planes of 65535 bytes per line and almost no data: every
    // line past the end is 255s, so every pixel there is index 255.
    PcxSpec s;
    s.bpp = 1;
    s.planes = 8;
    s.width = 16;
    s.height = 3000;
    s.bytesPerLine = 65535;
    s.data = {0};
    Loaded d = decode(registerLoadPCX, f.write("long.pcx", makePcx(s)));
    ASSERT_EQ(d.code(), 0);
    Bytes first(16, 255);
    std::fill(first.begin(), first.begin() + 8, 254);  // the one data byte clears bit 0 of pixels 0..7
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 16), first);
    EXPECT_EQ(Bytes(d.pixels.end() - 16, d.pixels.end()), Bytes(16, 255));

    // The same for a true-colour image, decoded in tryLoad.
    s.bpp = 8;
    s.planes = 3;
    s.width = 4;
    d = decode(registerLoadPCX, f.write("long24.pcx", makePcx(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(Bytes(d.pixels.end() - 12, d.pixels.end()), Bytes(12, 255));
}

TEST(Pcx, RefusedAndDamagedHeaders) {
    Files f;
    struct Case {
        const char *what;
        void (*change)(PcxSpec &);
        int code;
    };
    const Case cases[] = {
        {"8 bits in 2 planes", [](PcxSpec &s) { s.planes = 2; }, LOADER_NOT_THIS},
        {"8 bits in 4 planes", [](PcxSpec &s) { s.planes = 4; }, LOADER_NOT_THIS},
        {"width beyond the limit", [](PcxSpec &s) { s.width = 65521; }, LOADER_NOT_THIS},
        {"lines shorter than the width", [](PcxSpec &s) { s.bytesPerLine = 3; }, LOADER_DAMAGED},
        {"24-bit lines shorter than the width", [](PcxSpec &s) { s.planes = 3, s.bytesPerLine = 2; }, LOADER_DAMAGED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PcxSpec s;
        s.data.assign(32, 0);
        c.change(s);
        EXPECT_EQ(decode(registerLoadPCX, f.write("g.pcx", makePcx(s))).rc, c.code);
    }
    Bytes b = makePcx(PcxSpec{});
    EXPECT_EQ(decode(registerLoadPCX, f.write("h.pcx", Bytes(b.begin(), b.begin() + 100))).rc, LOADER_NOT_THIS);
    b[1] = 6;
    EXPECT_EQ(decode(registerLoadPCX, f.write("i.pcx", b)).rc, LOADER_NOT_THIS);
}

// ---------------------------------------------------------------------------
// PNM

std::string pnm(const std::string &head, size_t dataBytes, uint8_t fill = 0) {
    return head + std::string(dataBytes, static_cast<char>(fill));
}

TEST(Pnm, GreyPaletteFollowsTheMaximum) {
    Files f;
    Loaded d = decode(registerLoadPBM, f.write("a.pgm", Bytes{}), LOADER_RGB, 1);  // empty file
    EXPECT_NE(d.code(), 0);
    std::string p = f.dir.file("b.pgm");
    ASSERT_TRUE(qtest::writeFile(p, pnm("P5\n# made by hand\n2 2\n15\n", 4, 15)));
    d = decode(registerLoadPBM, p);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_INDEXED);
    EXPECT_EQ(d.info, "Pbm Plus type P5\n made by hand\n");
    for (int i = 0; i <= 15; i++) EXPECT_EQ(d.palette[i * 3], 17 * i);
    EXPECT_EQ(d.pixels, (Bytes{15, 15, 15, 15}));

    ASSERT_TRUE(qtest::writeFile(p, pnm("P5\n1 1\n255\n", 1, 200)));
    d = decode(registerLoadPBM, p);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.info, "Pbm Plus type P5\n");
    EXPECT_EQ(d.palette[200 * 3 + 1], 200);
}

TEST(Pnm, BitmapAndPixmapRows) {
    Files f;
    std::string p = f.dir.file("a.pbm");
    ASSERT_TRUE(qtest::writeFile(p, std::string("P4\n10 2\n\xC0\x40\x01\x80", 12)));
    Loaded d = decode(registerLoadPBM, p, LOADER_RGB, 1, 3);  // a stride wider than the rows
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_BILEVEL);
    EXPECT_EQ(d.pixels[0], 0xC0);
    EXPECT_EQ(d.pixels[5], 0x01);
    ASSERT_TRUE(qtest::writeFile(p, std::string("P6\n1 1\n255\n\x01\x02\x03")));
    d = decode(registerLoadPBM, p);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_RGB);
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 3}));
}

// The header as netpbm writes and reads it: white space of any kind
// between the fields, the fields on one line or several, and comments
// wherever white space may stand. Read as pnmtopnm reads them.
TEST(Pnm, HeaderCommentsAndWhiteSpaceAsNetpbmReadsThem) {
    if (!qtest::haveTool("pnmtopnm")) GTEST_SKIP() << "netpbm missing";
    Files f;
    const struct {
        const char *head;
        size_t bytes;
        const char *comment;  // of the information text: the line after the magic line's
    } cases[] = {
        {"P6 #c\n2 #c\n 2\n255\n", 12, ""},
        {"P6 2 2 255\n", 12, ""},
        {"P6\r\n2 2\r\n255\r", 12, ""},
        {"P5\n2\n2\n# grey\n15\n", 4, ""},
        {"P5\n# first\n2 2\n# second\n15\n", 4, " first\n"},
        {"P6\r\n#cr\r\n2 2 255\n", 12, "cr\n"},
        {"P5\n2 2\n15#last\n", 4, ""},
        {"P4#bits\n10\t2\n", 4, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head);
        std::string text = c.head;
        for (size_t i = 0; i < c.bytes; i++) text += char(i * 37 % 16);
        const std::string path = f.writeFresh("comments.pnm", Bytes(text.begin(), text.end()));
        Loaded d = decode(registerLoadPBM, path);
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.info, std::string("Pbm Plus type P") + c.head[1] + "\n" + c.comment);
        qtest::Raster want;
        ASSERT_TRUE(qloadtest::netpbmDecode({"pnmtopnm"}, path, want));
        EXPECT_EQ(qloadtest::compareRGBA(qloadtest::toRGBA(d), want, false), "");
    }
}

TEST(Pnm, RefusedHeaders) {
    Files f;
    const struct {
        const char *text;
        int code;
    } cases[] = {
        {"P5\n2 2\n256\n", LOADER_DAMAGED},        {"P5\n2 2\n1\n", LOADER_DAMAGED},
        {"P6\n2 2\n65535\n", LOADER_DAMAGED},      {"P6\n2 2\n254\n", LOADER_DAMAGED},
        {"P4\n0 2\n", LOADER_DAMAGED},
        {"P4\n65521 1\n", LOADER_DAMAGED},         {"P3\n2 2\n255\n", LOADER_NOT_THIS},
        {"P6x\n2 2\n255\n", LOADER_NOT_THIS},      {"P6\n2 2\n255x", LOADER_DAMAGED},
        {"P6\n2 # 2\n", LOADER_DAMAGED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string p = f.dir.file("c.pnm");
        ASSERT_TRUE(qtest::writeFile(p, pnm(c.text, 16)));
        EXPECT_EQ(decode(registerLoadPBM, p).rc, c.code);
    }
    std::string p = f.dir.file("d.ppm");
    ASSERT_TRUE(qtest::writeFile(p, pnm("P6\n2 2\n255\n", 11)));
    Loaded d = decode(registerLoadPBM, p);
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.band, LOADER_DAMAGED);
}

}  // namespace
