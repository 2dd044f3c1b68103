// Readers of other CAD systems' designs and cards, on fixtures built byte by
// byte from the published layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "loader_test_support.h"

namespace {

using namespace qloadtest;

// ------------------------------------------------------------------ JacquArt

// GIF-style LZW for 8-bit pixels, written straightforwardly: a dictionary of
// strings, codes packed least significant bit first, then cut into
// length-prefixed sub-blocks.
Bytes lzwEncode(const Bytes &data) {
    // Code 256 clears the decoder's table and 257 ends the stream, so the first string added to
    // dict gets 258. widths runs parallel to codes because the width in force when a code is
    // emitted is needed again when the bits are packed.
    std::vector<int> codes{256};
    std::vector<int> widths{9};
    std::map<std::string, int> dict;
    int next = 258, width = 9;
    std::string w;
    for (uint8_t c : data) {
        std::string wc = w + char(c);
        // Single bytes stand for themselves and are not in dict, so a string of length 1 has to
        // pass without a lookup.
        if (wc.size() == 1 || dict.count(wc)) {
            w = wc;
            continue;
        }
        // The cast to uint8_t keeps a byte of 0x80 or more from becoming a negative code where
        // char is signed.
        codes.push_back(w.size() == 1 ? uint8_t(w[0]) : dict[w]);
        widths.push_back(width);
        // The dictionary stops at code 4095, the largest that 12 bits hold. No second clear code
        // is sent, so longer data goes on with the full table.
        if (next < 4096) {
            dict[wc] = next++;
            // The decoder learns each string one code later than the encoder, so the width grows
            // one entry late. Adding string 512 makes next 513, which is (1 << 9) + 1, and the
            // following code is the first of 10 bits. Growing at 512 would put encoder and decoder
            // out of step.
            if (next == (1 << width) + 1 && width < 12) width++;
        }
        w = std::string(1, char(c));
    }
    if (!w.empty()) {
        codes.push_back(w.size() == 1 ? uint8_t(w[0]) : dict[w]);
        widths.push_back(width);
    }
    codes.push_back(257);
    widths.push_back(width);
    Bytes packed;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < codes.size(); i++) {
        // At most 7 bits are left over from the previous code, so with a 12-bit code acc holds no
        // more than 19 bits. The clear code 256 in 9 bits gives byte 0x00 and leaves a single 1
        // bit; a following code 5 is shifted above it, giving 0x0B.
        acc |= uint32_t(codes[i]) << bits;
        bits += widths[i];
        while (bits >= 8) {
            packed.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    // The last partial byte is filled up with zero bits.
    if (bits) packed.push_back(uint8_t(acc));
    Bytes blocks;
    for (size_t i = 0; i < packed.size(); i += 255) {
        // The length prefix is one byte, so a sub-block holds at most 255 bytes.
        size_t n = std::min<size_t>(255, packed.size() - i);
        blocks.push_back(uint8_t(n));
        blocks.insert(blocks.end(), packed.begin() + i, packed.begin() + i + n);
    }
    // A sub-block of length 0 ends the chain.
    blocks.push_back(0);
    return blocks;
}

// Builds a 1536-byte header with three colour planes of 256 bytes each, followed by the pixels.
// rows must hold at least w * h bytes. Only compression 2 encodes them; another value is stored in
// the header while the pixels stay raw, which is how the refusal test gets a file with an unknown
// method.
Bytes apfFile(int w, int h, const Bytes &rows, int compression) {
    Bytes f(1536, 0);
    put16be(f, 0, w);
    put16be(f, 2, h);
    for (int i = 0; i < 256; i++) {
        f[512 + i] = uint8_t(i ^ 0x55);  // green
        f[768 + i] = uint8_t(i);         // red
        f[1024 + i] = uint8_t(255 - i);  // blue
    }
    f[1344] = uint8_t(compression);
    if (compression == 2) {
        Bytes lastFirst;  // the stream holds the last row first
        // The encoded stream needs its rows turned round, while the raw form stores rows in the
        // order given. With this, both forms must load to the same image.
        for (int y = h - 1; y >= 0; y--) lastFirst.insert(lastFirst.end(), rows.begin() + y * w, rows.begin() + (y + 1) * w);
        append(f, lzwEncode(lastFirst));
    } else {
        append(f, rows);
    }
    return f;
}

// Both variants are built from one pixel array and compared with it pixel by pixel, so an error in
// the code width or the row order shows up as a mismatch at a known position.
TEST(JacquArt, UncompressedAndCompressedGiveTheSameImage) {
    qtest::TempDir dir;
    const int w = 5, h = 300;  // long enough for the code size to grow past 9 bits
    Bytes rows(size_t(w) * h);
    // The division by 13 shifts the pattern slowly, so it does not simply repeat every 251 pixels
    // and the 1500 pixels need many dictionary entries.
    for (size_t i = 0; i < rows.size(); i++) rows[i] = uint8_t((i * 7 + i / 13) % 251);
    for (int compression : {0, 2}) {
        std::string path = dir.file("d" + std::to_string(compression) + ".APF");
        ASSERT_TRUE(qtest::writeFile(path, apfFile(w, h, rows, compression)));
        EXPECT_EQ(returnLoaderFunctions(0, path.c_str()), 46);
        // Stride 5 packs the rows tightly; stride 8 leaves 3 spare bytes after each row, which
        // must keep the 0xEE they held before the read.
        for (int stride : {5, 8}) {
            Loaded r = load(46, path, 1, stride);
            ASSERT_EQ(r.rc, 0);
            ASSERT_EQ(r.band, 0) << compression;
            EXPECT_EQ(r.type, LOADER_INDEXED);
            EXPECT_EQ(r.info, "CSS JacquArt APF");
            EXPECT_EQ(r.bottomUp, 1);
            // Palette entries come out as red, green, blue although the file stores the green
            // plane first. Entry 10 is 10 from the red plane, 10 ^ 0x55 = 95 from green and 255 -
            // 10 = 245 from blue.
            EXPECT_EQ(r.palette[3 * 10], 10);
            EXPECT_EQ(r.palette[3 * 10 + 1], 10 ^ 0x55);
            EXPECT_EQ(r.palette[3 * 10 + 2], 245);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) ASSERT_EQ(r.at(x, y), rows[size_t(y) * w + x]) << compression << " " << x << "," << y;
            if (stride == 8) {
                EXPECT_EQ(r.pixels[5], 0xEE);  // nothing written past the row
            }
        }
    }
}

// rc tells whether the file was accepted from its name and header, band whether the pixels could
// be read. A bad name, method or header size shows in rc, missing pixel data only in band.
TEST(JacquArt, RefusalsAndDamage) {
    qtest::TempDir dir;
    Bytes rows(20, 1);
    std::string p = dir.file("a.apf");
    ASSERT_TRUE(writeFixture(p, apfFile(5, 4, rows, 1)));
    EXPECT_EQ(load(46, p).rc, LOADER_NOT_THIS);  // unknown compression
    ASSERT_TRUE(qtest::writeFile(dir.file("a.bin"), apfFile(5, 4, rows, 0)));
    EXPECT_EQ(load(46, dir.file("a.bin")).rc, LOADER_NOT_THIS);  // name
    Bytes shortFile = apfFile(5, 4, rows, 0);
    shortFile.resize(1000);
    ASSERT_TRUE(writeFixture(p, shortFile));
    EXPECT_EQ(load(46, p).rc, LOADER_NOT_THIS);
    Bytes truncated = apfFile(5, 4, rows, 0);
    // The header is whole but only 12 of the 20 pixels follow.
    truncated.resize(1536 + 12);
    ASSERT_TRUE(writeFixture(p, truncated));
    EXPECT_EQ(load(46, p).band, LOADER_DAMAGED);
    // A code stream longer than the image is decoded into the image only.
    Bytes more(5 * 40, 3);
    Bytes f = apfFile(5, 40, more, 2);
    // The stream encodes 40 rows, 200 pixels, and the header is then changed to 4 rows, so 180
    // decoded pixels have no place in the band.
    put16be(f, 2, 4);
    ASSERT_TRUE(writeFixture(p, f));
    Loaded r = load(46, p);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.pixels.size(), 20u);
    // Garbage after the header decodes without leaving the band.
    Bytes g = apfFile(5, 4, rows, 2);
    g.resize(1536);
    // 37 is odd, so i * 37 runs through all 256 byte values before it repeats. Among them are
    // arbitrary block lengths and codes, and the expected result is still 0.
    for (int i = 0; i < 3000; i++) g.push_back(uint8_t(i * 37));
    ASSERT_TRUE(writeFixture(p, g));
    EXPECT_EQ(load(46, p).band, 0);
}

// ------------------------------------------------------------------ AVL J1P

TEST(AvlJ1P, RowsAreLeastSignificantBitFirst) {
    qtest::TempDir dir;
    Bytes f(256, 0);
    f[0] = 0x5F;
    // Width and height are 16-bit values at odd offsets. A width of 10 takes 2 bytes per row, so 3
    // rows are 6 bytes.
    put16be(f, 9, 10);
    put16be(f, 11, 3);
    append(f, {0x01, 0x02, 0x80, 0x00, 0xFF, 0x03});
    std::string p = dir.file("x.J1P");
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 22);
    Loaded r = load(22, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.info, "AVL J1P");
    EXPECT_EQ(r.type, LOADER_BILEVEL);
    // Each byte is mirrored to put the leftmost pixel in the highest bit: 0x01 becomes 0x80, 0x02
    // becomes 0x40 and 0x03 becomes 0xC0.
    EXPECT_EQ(r.pixels, (Bytes{0x80, 0x40, 0x01, 0x00, 0xFF, 0xC0}));
    // A wrong first byte is answered with LOADER_DAMAGED here, not with LOADER_NOT_THIS as in the
    // other formats' header checks.
    f[0] = 0x5E;
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(22, p).rc, LOADER_DAMAGED);
    f[0] = 0x5F;
    // Three of the six data bytes are left, one and a half rows, so the header passes and the band
    // fails.
    f.resize(256 + 3);
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(22, p).band, LOADER_DAMAGED);
    // Less than the 256-byte header is left, which counts as a read failure.
    f.resize(100);
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(22, p).rc, LOADER_CANNOT_READ);
}

// ------------------------------------------------------------------ Colorado

Bytes coloradoFile(int w, int h, const Bytes &runs) {
    Bytes f(512 + 1536, 0);
    f[19] = 25;  // the format's mark: decimal 25
    put16be(f, 4, w);
    put16be(f, 6, h);
    for (int i = 0; i < 256; i++) {
        // A colour component takes two bytes, of which the first carries the value and the second
        // stays 0.
        f[512 + 6 * i] = uint8_t(i);
        f[512 + 6 * i + 2] = uint8_t(i / 2);
        f[512 + 6 * i + 4] = 7;
    }
    append(f, runs);
    put32be(f, 8, uint32_t(runs.size()));
    return f;
}

TEST(Colorado, RunsFillRowAfterRow) {
    qtest::TempDir dir;
    std::string p = dir.file("design.col");
    // The counts 2, 3 and 1 add up to the 6 pixels of a 3 x 2 image. The run of three 4s starts in
    // the last pixel of row 0 and goes on into row 1, so runs do not stop at row ends.
    ASSERT_TRUE(writeFixture(p, coloradoFile(3, 2, {2, 9, 3, 4, 1, 200})));
    Loaded r = load(47, p, 1, 4);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.info, "Colorado");
    EXPECT_EQ(r.palette[3 * 9 + 1], 4);
    EXPECT_EQ(r.pixels, (Bytes{9, 9, 4, 0xEE, 4, 4, 200, 0xEE}));

    struct Case {
        Bytes runs;
        int band;
    } cases[] = {
        {{2, 9, 0, 4, 4, 1}, LOADER_DAMAGED},         // a run of 0
        {{2, 9, 3, 4}, LOADER_DAMAGED},               // one pixel short
        {{2, 9, 9, 1, 4, 4}, LOADER_OK},              // the run past the end is lost
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(writeFixture(p, coloradoFile(3, 2, c.runs)));
        EXPECT_EQ(load(47, p).band, c.band);
    }
    // One run of 6 fills the whole image, so the changed header byte is the only reason left for a
    // refusal.
    Bytes bad = coloradoFile(3, 2, {6, 1});
    bad[300] = 1;  // the header must be zero there
    ASSERT_TRUE(writeFixture(p, bad));
    EXPECT_EQ(load(47, p).rc, LOADER_NOT_THIS);
    bad = coloradoFile(3, 2, {6, 1});
    bad[19] = 0x25;  // 25 read as hexadecimal is not the mark
    ASSERT_TRUE(writeFixture(p, bad));
    EXPECT_EQ(load(47, p).rc, LOADER_NOT_THIS);
}

// ------------------------------------------------------------------ EAT

Bytes eatFile(uint32_t w, uint32_t h, int kind, int depth, int colours, const Bytes &pixels, const Bytes &pal) {
    Bytes f(kind == 3 ? 20 : 36, 0);
    put32be(f, 0, w);
    put32be(f, 4, h);
    f[12] = uint8_t(kind);
    f[13] = uint8_t(depth);
    f[14] = uint8_t(colours);
    append(f, pixels);
    append(f, pal);
    if (f.size() < 36) f.resize(36, 0);  // the reader reads a 36-byte header in any case
    return f;
}

TEST(Eat, PaletteGoesToTheUsedIndicesAndIsWidened) {
    qtest::TempDir dir;
    std::string p = dir.file("img.eat");
    // 8 bits per pixel, indices 3 and 7 used; the two file colours go to them.
    ASSERT_TRUE(writeFixture(p, eatFile(2, 2, 1, 3, 2, {3, 7, 7, 3}, {1, 2, 3, 0, 0, 0})));
    Loaded r = load(19, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info, "EAT image");
    EXPECT_EQ(r.type, LOADER_INDEXED);
    EXPECT_EQ(r.pixels, (Bytes{3, 7, 7, 3}));
    // A component v is widened to 4 * v + 3, so 1, 2, 3 become 7, 11, 15. The used indices take
    // the file colours in ascending order: index 3 gets the first, index 7 the second.
    EXPECT_EQ(Bytes(r.palette + 9, r.palette + 12), (Bytes{7, 11, 15}));
    EXPECT_EQ(Bytes(r.palette + 21, r.palette + 24), (Bytes{255, 255, 255}));  // zeros become white

    // Indices 1 and 127: 127 white and 1 black, whatever the file says.
    ASSERT_TRUE(writeFixture(p, eatFile(2, 1, 1, 3, 2, {1, 127}, {10, 10, 10, 20, 20, 20})));
    r = load(19, p);
    // By the usual widening, the file's 10 and 20 would have given 43 and 83.
    EXPECT_EQ(Bytes(r.palette + 3, r.palette + 6), (Bytes{0, 0, 0}));
    EXPECT_EQ(Bytes(r.palette + 381, r.palette + 384), (Bytes{255, 255, 255}));

    // 4 bits: high nibble first, packed without row padding.
    ASSERT_TRUE(writeFixture(p, eatFile(3, 2, 1, 1, 3, {0x12, 0x31, 0x23}, Bytes(9, 1))));
    r = load(19, p);
    EXPECT_EQ(r.pixels, (Bytes{1, 2, 3, 1, 2, 3}));

    // 1 bit: bilevel, bits continue across rows.
    ASSERT_TRUE(writeFixture(p, eatFile(5, 2, 3, 0, 2, {0xF8, 0x40}, {})));
    r = load(19, p);
    EXPECT_EQ(r.type, LOADER_BILEVEL);
    EXPECT_EQ(r.pixels, (Bytes{0xF8, 0x08}));
}

// With 130 colours the placement by used index no longer applies: the only pixel has index 200,
// yet file colour i is expected at index i + 1.
TEST(Eat, ManyColoursFillFromIndexOne) {
    qtest::TempDir dir;
    std::string p = dir.file("img.eat");
    Bytes pal;
    for (int i = 0; i < 130; i++) pal.insert(pal.end(), {uint8_t(i % 64), 0, 0});
    ASSERT_TRUE(writeFixture(p, eatFile(1, 1, 1, 3, 130, {200}, pal)));
    Loaded r = load(19, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.palette[3 * 1], 255);      // (0,0,0) at index 1 became white
    EXPECT_EQ(r.palette[3 * 2], 4 + 3);    // colour 1 -> index 2
    EXPECT_EQ(r.palette[3 * 130], 4 * 1 + 3);  // colour 129 -> index 130 (129 % 64 = 1)
}

TEST(Eat, SizeRulesRefuse) {
    qtest::TempDir dir;
    std::string p = dir.file("img.eat");
    struct Case {
        Bytes file;
    } cases[] = {
        {eatFile(0, 2, 1, 3, 2, Bytes(4), Bytes(6))},             // width 0
        {eatFile(2, 2, 0, 2, 0, Bytes(4), Bytes(6))},             // no colours
        {eatFile(2, 2, 1, 1, 17, Bytes(2), Bytes(51))},           // more colours than 4 bits hold
        {eatFile(2, 2, 0, 0, 2, Bytes(4), Bytes(6))},             // bytes 12 to 15 read 00 00 02 00
        {eatFile(4, 4, 1, 3, 2, Bytes(10), Bytes(6))},            // pixel data short
        {eatFile(65520, 65520, 1, 3, 2, Bytes(10), Bytes(6))},    // the size product passes 32 bits
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(writeFixture(p, c.file));
        // Short pixel data is refused in rc too, unlike in the formats above, where it shows only
        // in band.
        EXPECT_EQ(load(19, p).rc, LOADER_NOT_THIS);
    }
}

// ------------------------------------------------------------------ Grosse

// The check value, computed bit by bit as the layout describes it.
uint32_t grosseCheck(const Bytes &h) {
    auto parityOdd = [](uint32_t v) {
        int n = 0;
        for (; v; v >>= 1) n += v & 1;
        return n % 2 == 1;
    };
    uint32_t k = 0xFFFFFF;
    for (int i = 0; i < 508; i += 2) {
        // The two bytes are combined with the top 16 bits of the register, and the low 8 bits of x
        // are cleared. Divisions by 4 and 128 therefore lose no bits, and the parity of x / 128 is
        // that of x.
        uint32_t x = ((uint32_t(h[i]) * 65536 + uint32_t(h[i + 1]) * 256) ^ k) & 0xFFFF00;
        // If the first two bytes are zero, x is 0xFFFF00 and next is 0xFF0000 ^ 0x3FFFC0 ^
        // 0x01FFFE = 0xC1003E. The parity is even, with 16 ones, so the constant is not applied.
        uint32_t next = ((k & 0xFF) * 65536) ^ (x / 4) ^ (x / 128);
        if (parityOdd(x / 128)) next ^= 0x800021;
        k = next & 0xFFFFFF;
    }
    // The closing step works on the top byte alone. The three folds gather the parity of all eight
    // bits of a in bit 7 of t: a = 1 gives 3, 15, 255 with bit 7 set; a = 3 gives 5, 0x11, 0x101
    // with bit 7 clear.
    uint32_t a = (k / 65536) & 0xFF, b = 2 * a, t = a ^ b;
    t = t ^ (4 * t);
    t = t ^ (16 * t);
    k = ((256 * k) ^ b ^ (32 * b)) & 0xFFFFFF;
    if (t & 0x80) k ^= 0x800021;
    return k;
}

// picks is the number of records in this file, designPicks the number in the whole design. They
// differ only when the design is split over several files. records must be picks times the record
// size for an undamaged file.
Bytes grosseFile(int hooks, int extra, int picks, int designPicks, bool split, const Bytes &records) {
    Bytes f(512, 0);
    // A record holds one bit per hook, rounded up to whole bytes, and then the extra bytes: 12
    // hooks and 1 extra byte make 2 + 1 = 3.
    int recordBytes = (hooks + 7) / 8 + extra;
    put32be(f, 0, hooks);
    put32be(f, 4, picks);
    put32be(f, 8, picks * recordBytes);
    put32be(f, 12, 512);
    put16be(f, 16, 312);
    put16be(f, 18, extra);
    put16be(f, 124, designPicks);
    if (split) f[129] = 1;
    put16be(f, 134, hooks);
    // The check value has to come after every other header field, since a later change would make
    // it wrong. Its complement is stored in 24 bits; byte 508 before it stays 0.
    uint32_t check = ~grosseCheck(f) & 0xFFFFFF;
    f[509] = uint8_t(check >> 16);
    f[510] = uint8_t(check >> 8);
    f[511] = uint8_t(check);
    append(f, records);
    return f;
}

TEST(Grosse, SingleFileAndChecks) {
    qtest::TempDir dir;
    std::string p = dir.file("plan.WEA");
    // 12 hooks in 2 bytes plus 1 extra byte per record, 2 picks.
    Bytes f = grosseFile(12, 1, 2, 2, false, {0xA0, 0x10, 0x11, 0x50, 0x20, 0x22});
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 18);
    Loaded r = load(18, p, 1, 4);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.info, "Grosse 3.12");
    // The extra byte of each record counts as 8 more columns.
    EXPECT_EQ(r.width, 12 + 8);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.pixels, (Bytes{0xA0, 0x10, 0x11, 0, 0x50, 0x20, 0x22, 0}));  // the short record is padded

    Bytes bad = f;
    // Byte 508 is outside the range of the check value, so this refusal comes from the byte
    // itself.
    bad[508] = 1;
    ASSERT_TRUE(writeFixture(p, bad));
    EXPECT_EQ(load(18, p).rc, LOADER_NOT_THIS);
    bad = f;
    bad[511] ^= 1;  // check value off by one bit
    ASSERT_TRUE(writeFixture(p, bad));
    EXPECT_EQ(load(18, p).rc, LOADER_NOT_THIS);
    bad = f;
    bad[40] ^= 4;  // a header byte changed under the check value
    ASSERT_TRUE(writeFixture(p, bad));
    EXPECT_EQ(load(18, p).rc, LOADER_NOT_THIS);
    Bytes cut = f;
    // The first record and one byte of the second remain.
    cut.resize(512 + 4);
    ASSERT_TRUE(writeFixture(p, cut));
    EXPECT_EQ(load(18, p).band, LOADER_DAMAGED);
}

TEST(Grosse, DesignSplitOverThreeFiles) {
    for (bool shortNames : {false, true}) {
        qtest::TempDir dir;
        // With 8 hooks a pick is one byte. The files hold 2, 2 and 1 picks, together the 5 that
        // each header gives for the design. The first file keeps its plain extension and the
        // numbering starts at 02.
        ASSERT_TRUE(qtest::writeFile(dir.file("plan.wea"), grosseFile(8, 0, 2, 5, true, {1, 2})));
        ASSERT_TRUE(qtest::writeFile(dir.file(shortNames ? "plan.02" : "plan.w02"), grosseFile(8, 0, 2, 5, true, {3, 4})));
        ASSERT_TRUE(qtest::writeFile(dir.file(shortNames ? "plan.03" : "plan.w03"), grosseFile(8, 0, 1, 5, true, {5})));
        Loaded r = load(18, dir.file("plan.wea"));
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.band, 0) << shortNames;
        EXPECT_EQ(r.pixels, (Bytes{1, 2, 3, 4, 5}));
    }
    // A fresh directory is needed so that no numbered parts from the loop above can be found.
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("plan.wea"), grosseFile(8, 0, 2, 5, true, {1, 2})));
    EXPECT_EQ(load(18, dir.file("plan.wea")).band, LOADER_CANNOT_READ);  // the second part is missing
}

// Part numbers have two digits: a design of more than 99 files stops with 3
// after plan.w99 instead of taking plan.w00 and plan.w01 for parts 100 and 101.
TEST(Grosse, NoPartAfterTheNinetyNinth) {
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("plan.wea"), grosseFile(8, 0, 1, 101, true, {1})));
    for (int k = 0; k <= 99; k++) {
        char name[16];
        snprintf(name, sizeof name, "plan.w%02d", k);
        // Each file holds one pick, so the files from plan.wea to plan.w99 supply 99 of the 101.
        // plan.w00 and plan.w01 are valid files too; going back to them would give a complete
        // image and the test would notice.
        ASSERT_TRUE(qtest::writeFile(dir.file(name), grosseFile(8, 0, 1, 101, true, {uint8_t(k)})));
    }
    Loaded r = load(18, dir.file("plan.wea"));
    ASSERT_EQ(r.rc, 0);
    // The height comes from the design's pick count, not from the single pick in the first file.
    EXPECT_EQ(r.height, 101);
    EXPECT_EQ(r.band, LOADER_CANNOT_READ);
}

// ------------------------------------------------------------------ IAM

TEST(Iam, PatAndBbi) {
    qtest::TempDir dir;
    // The header is 8 bytes plus 256 palette entries of 4 bytes, 1032 in all.
    Bytes pat(1032, 0);
    put16le(pat, 0, 3);
    put16le(pat, 2, 2);
    pat[8 + 4 * 5] = 11;      // blue
    pat[8 + 4 * 5 + 1] = 22;  // green
    pat[8 + 4 * 5 + 2] = 33;  // red
    append(pat, {5, 1, 2, 3, 4, 5});
    std::string p = dir.file("d.pat");
    ASSERT_TRUE(writeFixture(p, pat));
    Loaded r = load(27, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info, "IAM PAT");
    EXPECT_EQ(Bytes(r.palette + 15, r.palette + 18), (Bytes{33, 22, 11}));
    EXPECT_EQ(r.pixels, (Bytes{5, 1, 2, 3, 4, 5}));
    // The fourth byte of a palette entry must be 0. The entry changed here, 200, is not used by
    // any pixel, so unused entries are checked as well.
    pat[8 + 4 * 200 + 3] = 1;
    ASSERT_TRUE(writeFixture(p, pat));
    EXPECT_EQ(load(27, p).rc, LOADER_NOT_THIS);

    Bytes bbi(24, 0);
    bbi[0] = 'U';
    bbi[4] = 'B';
    put16le(bbi, 16, 10);
    put16le(bbi, 20, 1);
    // A pixel takes 4 bytes, 40 for the row of 10. Pixel 0 sets bit 7 of the first output byte and
    // pixel 9 bit 6 of the second, giving 0x80 and 0x40.
    Bytes rec(40, 0);
    rec[0] = 1;
    rec[4 * 9] = 7;
    rec[4 * 3 + 1] = 9;  // only the first byte of a pixel counts
    append(bbi, rec);
    std::string b = dir.file("d.BBI");
    ASSERT_TRUE(writeFixture(b, bbi));
    EXPECT_EQ(returnLoaderFunctions(0, b.c_str()), 28);
    r = load(28, b);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.pixels, (Bytes{0x80, 0x40}));
    bbi.resize(30);
    ASSERT_TRUE(writeFixture(b, bbi));
    EXPECT_EQ(load(28, b).band, LOADER_DAMAGED);
}

// ------------------------------------------------------------------ Nedgraphics

Bytes nedPat(int w, int h, int r) {
    Bytes f(1536, 0);
    put16be(f, 0, w);
    put16be(f, 2, h);
    put32be(f, 4, 0x00010001);
    put16be(f, 8, w);
    put16be(f, 10, h);
    put16be(f, 18, r);
    f[768 + 4] = 40;
    f[512 + 4] = 50;
    f[1024 + 4] = 60;
    for (int i = 0; i < w * h; i++) f.push_back(uint8_t(i));
    return f;
}

TEST(Nedgraphics, PatResolutionCodes) {
    qtest::TempDir dir;
    std::string p = dir.file("n.PAT");
    struct Case {
        int r, dpiX, dpiY;
    } cases[] = {{48, 40000, 80000}, {5, 0, 0}, {10, 0, 0}, {1020, 100000, 200000}, {11, 10000, 10000}};
    for (const auto &c : cases) {
        ASSERT_TRUE(writeFixture(p, nedPat(3, 2, c.r)));
        // With 0 instead of 48 the format has to be found from the file itself, so this load
        // depends on the recognition tested in the next line.
        Loaded r = load(0, p);
        EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 48);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.dpiX, c.dpiX) << c.r;
        EXPECT_EQ(r.dpiY, c.dpiY) << c.r;
        EXPECT_EQ(r.bottomUp, 0);
        EXPECT_EQ(r.info, "Nedgraphics PAT");
        EXPECT_EQ(Bytes(r.palette + 12, r.palette + 15), (Bytes{40, 50, 60}));
        EXPECT_EQ(r.pixels, (Bytes{0, 1, 2, 3, 4, 5}));
    }
    Bytes f = nedPat(3, 2, 48);
    f[9] = 9;  // bytes 8 to 11 differ from 0 to 3
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(48, p).rc, LOADER_NOT_THIS);
    f = nedPat(3, 2, 48);
    // One of the six pixel bytes is missing, and the file is refused as a whole.
    f.resize(1536 + 5);
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(48, p).rc, LOADER_NOT_THIS);
}

// A chunk is a 12-byte header and its data: the tag, a byte that is 0 for a container and 1 for
// plain data, and the data length at offset 8, which leaves out the header. tag must have at least
// 4 characters. Containers are made by passing finished chunks as data, so nesting is built from
// the inside out.
Bytes chunk(const char *tag, bool container, const Bytes &data) {
    Bytes c(12, 0);
    memcpy(c.data(), tag, 4);
    c[4] = container ? 0 : 1;
    put32le(c, 8, uint32_t(data.size()));
    append(c, data);
    return c;
}

// cdib is a series of finished chunks that carries the image; the rest is the frame around it. The
// resolution sits in its own container, which withPap = false leaves out. The XTRA chunk at the
// end makes the reader step over a tag that has no part in the image.
Bytes desFile(const Bytes &cdib, bool withPap = true) {
    Bytes f = chunk("NIFF", false, {'D', 'S', 'G', 'N'});
    append(f, chunk("DINF", false, Bytes(3000, 1)));  // longer than any buffer: read over
    Bytes cpat;
    if (withPap) {
        Bytes pap0(8);
        put32le(pap0, 0, 100);
        put32le(pap0, 4, 50);
        append(cpat, chunk("CPAP", true, chunk("PAP0", false, pap0)));
    }
    append(cpat, chunk("CRPI", true, chunk("RPI0", false, Bytes(32))));
    append(cpat, chunk("CDIB", true, cdib));
    append(f, chunk("CPAT", true, cpat));
    append(f, chunk("XTRA", false, {1, 2}));
    return f;
}

Bytes dhdr(int w, int h) {
    Bytes d(18, 0);
    put32le(d, 0, w);
    put32le(d, 4, h);
    return chunk("DHDR", false, d);
}

// The packed length at offset 4 is the real one. The 999 after it is the unpacked size of none of
// the images built here, so correct pixels cannot depend on it.
Bytes ddat(const Bytes &packed) {
    Bytes d(4, 0);
    Bytes lens(8);
    put32le(lens, 0, uint32_t(packed.size()));
    put32le(lens, 4, 999);
    append(d, lens);
    append(d, packed);
    return chunk("DDAT", false, d);
}

TEST(Nedgraphics, DesChunks) {
    qtest::TempDir dir;
    std::string p = dir.file("n.des");
    // The palette is a count followed by entries of 4 bytes, so entry 1 starts at 4 + 4.
    Bytes pal(4 + 8);
    put32le(pal, 0, 2);
    pal[4 + 4] = 1;  // entry 1: blue 1, green 2, red 3
    pal[4 + 5] = 2;
    pal[4 + 6] = 3;
    Bytes cdib = dhdr(5, 3);
    append(cdib, chunk("DPAL", false, pal));
    // Rows of 8 bytes: the first from literals, then a run of 16 of 0x41.
    append(cdib, ddat({1, 2, 3, 4, 5, 9, 9, 9, 0xFF, 16, 0x41}));
    ASSERT_TRUE(writeFixture(p, desFile(cdib)));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 58);

    Loaded probe = load(58, p, 0);
    ASSERT_EQ(probe.rc, 0);
    EXPECT_EQ(probe.width, 5);
    EXPECT_EQ(probe.dpiX, 100000);
    // The file's values 100 and 50 come out multiplied by 1000.
    EXPECT_EQ(probe.dpiY, 50000);
    EXPECT_EQ(probe.palette[3], 0);  // not read in a probe

    Loaded r = load(58, p, 1, 5);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.band, 0);
    EXPECT_EQ(r.info, "Nedgraphics DES");
    EXPECT_EQ(r.bottomUp, 1);
    EXPECT_EQ(Bytes(r.palette + 3, r.palette + 6), (Bytes{3, 2, 1}));
    EXPECT_EQ(r.pixels, (Bytes{1, 2, 3, 4, 5, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41}));

    // FF 00 v is a run of 256; bytes beyond the image are dropped.
    cdib = dhdr(64, 4);
    // The run of 256 fills the 64 x 4 image exactly, so the 16 bytes of 0x42 are surplus.
    append(cdib, ddat({0xFF, 0x00, 0x41, 0xFF, 0x10, 0x42}));
    ASSERT_TRUE(writeFixture(p, desFile(cdib, false)));
    r = load(58, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.dpiX, 0);
    EXPECT_EQ(r.pixels, Bytes(256, 0x41));
}

TEST(Nedgraphics, DesDamage) {
    qtest::TempDir dir;
    std::string p = dir.file("n.des");
    // Pixel data before the header chunk.
    Bytes cdib = ddat({1, 2, 3});
    append(cdib, dhdr(3, 1));
    ASSERT_TRUE(writeFixture(p, desFile(cdib)));
    EXPECT_EQ(load(58, p).rc, LOADER_DAMAGED);
    // It still finds the header chunk although that comes second.
    EXPECT_EQ(load(58, p, 0).rc, LOADER_OK);  // a probe does not read the pixel data
    // A palette count larger than the chunk holds is cut.
    Bytes pal(4 + 4, 0);
    // The chunk has room for one entry only. Its third byte is red, so 77 must still reach
    // palette[0].
    put32le(pal, 0, 1000);
    pal[4 + 2] = 77;
    cdib = dhdr(1, 1);
    append(cdib, chunk("DPAL", false, pal));
    append(cdib, ddat({5}));
    ASSERT_TRUE(writeFixture(p, desFile(cdib)));
    // The capture has to start before the load, which prints the message, and GetCapturedStdout
    // ends it. The text is compared exactly, line end included.
    testing::internal::CaptureStdout();
    Loaded r = load(58, p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".DES palette too big: 1000\n");
    EXPECT_EQ(r.palette[0], 77);
    EXPECT_EQ(r.pixels, Bytes{5});
    // A chunk that runs past the end of the file.
    Bytes f = desFile(dhdr(3, 1));
    // The missing byte belongs to the closing XTRA chunk, so even damage in a chunk the image does
    // not need leads to a refusal.
    f.resize(f.size() - 1);
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(58, p).rc, LOADER_NOT_THIS);
    // No pixel data: the band fails.
    ASSERT_TRUE(writeFixture(p, desFile(dhdr(3, 1))));
    EXPECT_EQ(load(58, p).band, LOADER_DAMAGED);
}

// ------------------------------------------------------------------ small cards

TEST(SmallCards, VaritexWidthFromTheFileSize) {
    qtest::TempDir dir;
    std::string p = dir.file("v.pat");
    Bytes f(8, 0);
    put16le(f, 0, 100);
    // The header gives the height but no width: 1200 data bytes over 100 rows are 12 bytes per
    // row, so 96 pixels.
    Bytes rows(1200, 0);
    rows[0] = 0x01;
    append(f, rows);
    ASSERT_TRUE(writeFixture(p, f));
    Loaded r = load(26, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 96);
    EXPECT_EQ(r.info, "PAT");
    EXPECT_EQ(r.bottomUp, 1);
    EXPECT_EQ(r.pixels[0], 0x80);
    // 1200 bytes do not divide evenly into 7 rows.
    put16le(f, 0, 7);
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(26, p).rc, LOADER_NOT_THIS);
}

TEST(SmallCards, MotongPatAndSti) {
    qtest::TempDir dir;
    Bytes f(58, 0);
    memcpy(f.data(), "TxST", 4);
    // Width 20 needs 3 bytes, but the file pads each row to 4, so two rows take 8 bytes. The
    // stride of 3 used below drops the padding byte.
    put16le(f, 6, 20);
    put16le(f, 8, 2);
    append(f, {0x81, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14});
    std::string p = dir.file("m.pat");
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 53);
    Loaded r = load(53, p, 1, 3);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.bottomUp, 0);
    EXPECT_EQ(r.info, "Motong PAT");
    EXPECT_EQ(r.pixels, (Bytes{0x81, 0x02, 0x03, 0x11, 0x12, 0x13}));  // most significant bit first, cut to 3
    // Only 2 of the 8 row bytes are left after the 58-byte header.
    f.resize(60);
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(53, p).rc, LOADER_NOT_THIS);

    // .STI: a file of blocks x 4096 + 1024 bytes that also holds its rows.
    Bytes s(34, 0);
    // One block makes the required size 4096 + 1024 = 5120. The two rows of 12 pixels start at
    // offset 34 and take 2 bytes each; the rest is filler. The byte added at the end of the test
    // breaks the size rule.
    put16le(s, 0, 1);
    put16le(s, 3, 2);
    put16le(s, 32, 12);
    append(s, {0x01, 0x80, 0x03, 0x00});
    s.resize(4096 + 1024, 0);
    std::string q = dir.file("m.STI");
    ASSERT_TRUE(writeFixture(q, s));
    EXPECT_EQ(returnLoaderFunctions(0, q.c_str()), 54);
    r = load(54, q);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.bottomUp, 1);
    EXPECT_EQ(r.pixels, (Bytes{0x80, 0x01, 0xC0, 0x00}));
    s.push_back(0);
    ASSERT_TRUE(writeFixture(q, s));
    EXPECT_EQ(load(54, q).rc, LOADER_NOT_THIS);
}

TEST(SmallCards, WbfAndWb) {
    qtest::TempDir dir;
    // Height 2, width 3 x 8: rows of 3 bytes after a header of one row, so
    // the file is 9 bytes; the width fields lie inside the first rows.
    Bytes f(9, 0);
    put16le(f, 0, 2);
    // This is the first byte of row 0; mirrored it gives the 0x80 expected below. The width field
    // follows at offset 4, within the same row, so only the first pixel byte is compared.
    f[3] = 0x01;
    f[4] = 3;
    put16le(f, 6, 8);
    std::string p = dir.file("c.wbf");
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 61);
    Loaded r = load(61, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 24);
    EXPECT_EQ(r.info, "WBF Chinese");
    EXPECT_EQ(r.pixels[0], 0x80);
    f.push_back(0);
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(61, p).rc, LOADER_NOT_THIS);

    // Height 4, width 16 x 2: rows of 4 bytes after a header of one row.
    Bytes wb(4 * 5, 0);
    put16le(wb, 2, 4);
    // This width field is big-endian, unlike the height, and lies across the last byte of row 2
    // and the first of row 3.
    put16be(wb, 15, 2);
    wb[4] = 0x03;
    std::string q = dir.file("c.wb");
    ASSERT_TRUE(writeFixture(q, wb));
    EXPECT_EQ(returnLoaderFunctions(0, q.c_str()), 62);
    r = load(62, q);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 32);
    EXPECT_EQ(r.height, 4);
    EXPECT_EQ(r.pixels[0], 0xC0);
}

TEST(SmallCards, MostOrgColumnByColumn) {
    qtest::TempDir dir;
    Bytes f(8, 0);
    put32le(f, 0, 3);
    put32le(f, 4, 2);
    // Any value other than 0 sets the pixel, so 5 counts like 1. Read across, row 0 is 1 0 1,
    // giving 0xA0, and row 1 is 0 1 1, giving 0x60.
    append(f, {1, 0, 0, 1, 5, 5});  // column 0: picks 0; column 1: pick 1; column 2: both
    std::string p = dir.file("w.ORG");
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 65);
    Loaded r = load(65, p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info, "Most Dobby weave");
    EXPECT_EQ(r.pixels, (Bytes{0xA0, 0x60}));
    EXPECT_EQ(load(65, p, 1, 0, 2).band, LOADER_BUSY);
    // The size must be exactly 8 + 3 * 2 = 14 bytes; one byte more is refused.
    f.push_back(1);
    ASSERT_TRUE(writeFixture(p, f));
    EXPECT_EQ(load(65, p).rc, LOADER_NOT_THIS);
}

}  // namespace
