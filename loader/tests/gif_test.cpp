// The GIF reader and its LZW decoder on files written here by a small
// encoder: exact pixels (also for a table that fills up without a clear
// code), what the header reports, refused variants and damaged data.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "qload.h"
#include "qtest.h"
#include "loader_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qloadtest::decode;
using qloadtest::Loaded;

// LZW codes, packed least significant bit first into data sub-blocks.
class CodeWriter {
public:
    // Each code is laid above the bits still waiting, and full bytes leave from the low end. Codes
    // 4, 1 and 7 at 3 bits each give 4 + (1 << 3) + (7 << 6) = 0x1CC, so 0xCC is stored and one
    // bit waits. At most 7 bits wait between calls, so a 12-bit code fits easily into the 32 bits.
    // A code must fit in `size` bits, or it would spill into the next one.
    void put(int code, int size) {
        acc_ |= static_cast<uint32_t>(code) << bits_;
        bits_ += size;
        while (bits_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    // Call it once, after the last code: the waiting bits go out as a final byte with zeros on
    // top, and acc_ is not cleared for further codes.
    Bytes blocks() {
        if (bits_) bytes_.push_back(static_cast<uint8_t>(acc_));
        bits_ = 0;
        Bytes out;
        // A sub-block's length is a single byte, so it carries at most 255 bytes: 300 packed bytes
        // become blocks of 255 and 45.
        for (size_t i = 0; i < bytes_.size(); i += 255) {
            size_t n = std::min<size_t>(255, bytes_.size() - i);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), bytes_.begin() + static_cast<long>(i), bytes_.begin() + static_cast<long>(i + n));
        }
        // The zero length ends the chain and is written even when there is no data.
        out.push_back(0);
        return out;
    }

private:
    Bytes bytes_;
    uint32_t acc_ = 0;
    int bits_ = 0;
};

// The minimum code size byte and the sub-blocks of `pixels`. With
// `deferredClear` the encoder never clears: once the table holds 4096 codes
// it goes on with 12-bit codes and adds nothing.
Bytes lzwEncode(const Bytes &pixels, int minCode, bool deferredClear, bool endCode = true) {
    // With minCode 2 the indices are codes 0 to 3, clear is 4, end is 5, the first free code is 6
    // and codes start 3 bits wide. Pixels must stay below `clear`, or they would be taken for
    // control codes.
    const int clear = 1 << minCode, end = clear + 1;
    CodeWriter w;
    // Maps the code of a known string plus the next index to the code of the longer string. Single
    // indices are not entered, because their code is the index itself; that is why `cur` can start
    // as pixels[0], which needs at least one pixel.
    std::map<std::pair<int, int>, int> dict;
    int size = minCode + 1, next = clear + 2;
    w.put(clear, size);
    int cur = pixels[0];
    for (size_t i = 1; i < pixels.size(); i++) {
        const int k = pixels[i];
        auto it = dict.find({cur, k});
        if (it != dict.end()) {
            cur = it->second;
            continue;
        }
        w.put(cur, size);
        if (next < 4096) {
            dict[{cur, k}] = next++;
            // A decoder adds each entry one code later than the encoder, so the width grows one
            // entry after the power of two: at 3 bits, giving out code 8 makes `next` 9, and the
            // following code has 4 bits. Growing at `next` == 8 would put the two out of step.
            if (next > (1 << size) && size < 12) size++;
        } else if (!deferredClear) {
            // The clear code still goes out at the full table's width; width and numbering start
            // again after it, and `k` begins the first string of the empty table.
            w.put(clear, size);
            dict.clear();
            size = minCode + 1;
            next = clear + 2;
        }
        cur = k;
    }
    // The string being matched when the pixels run out has not been written yet.
    w.put(cur, size);
    if (endCode) w.put(end, size);
    Bytes out = {static_cast<uint8_t>(minCode)};
    Bytes b = w.blocks();
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The defaults give a 4 x 3 image with four colours, which goes with a minimum code size of 2. A
// test changes the field it is about and fills `imageData`, which starts out empty.
struct GifSpec {
    int width = 4, height = 3;
    int tableBits = 1;  // 2 << tableBits colours
    bool globalTable = true;
    uint8_t aspect = 0;
    Bytes extensions;
    uint8_t imageFlags = 0;
    Bytes imageData;  // minimum code size and sub-blocks
    Bytes after = {0x3B};
};

// The fixed parts take 13 bytes up to the palette and 10 for the image descriptor. With the
// default 12-byte palette and no extensions the descriptor starts at offset 25 and the image data
// at 35; the tests that cut files count on these offsets.
Bytes makeGif(const GifSpec &s) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(s.width), static_cast<uint8_t>(s.width >> 8),
               static_cast<uint8_t>(s.height), static_cast<uint8_t>(s.height >> 8),
               static_cast<uint8_t>((s.globalTable ? 0x80 : 0) | s.tableBits), 0, s.aspect};
    // Colour i is (i, 255 - i, 3i), cut to a byte, so a wrong entry or swapped channel shows:
    // colour 3 is (3, 252, 9). The table is left out together with its flag bit.
    if (s.globalTable)
        for (int i = 0; i < (2 << s.tableBits); i++) b.insert(b.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    b.insert(b.end(), s.extensions.begin(), s.extensions.end());
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, static_cast<uint8_t>(s.width), static_cast<uint8_t>(s.width >> 8),
                       static_cast<uint8_t>(s.height), static_cast<uint8_t>(s.height >> 8), s.imageFlags});
    b.insert(b.end(), s.imageData.begin(), s.imageData.end());
    b.insert(b.end(), s.after.begin(), s.after.end());
    return b;
}

// The same seed gives the same pixels, so a failure repeats. The arithmetic wraps at 32 bits on
// purpose, and the value is taken from bit 13 up because the low bits of such a generator repeat
// after short periods. `colours` must be 1 to 256.
Bytes noise(size_t n, int colours, uint32_t seed) {
    Bytes p(n);
    for (auto &v : p) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint8_t>((seed >> 13) % static_cast<uint32_t>(colours));
    }
    return p;
}

struct GifFiles {
    qloadtest::FixtureDir dir;
    std::string write(const Bytes &data) { return dir.write("f", ".gif", data); }
};

TEST(Gif, FullTableWithoutClearDecodesExactly) {
    GifFiles f;
    for (bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred clear" : "clear at 4096");
        GifSpec s;
        s.width = 200;
        s.height = 120;
        s.tableBits = 7;
        // Nearly every pair of neighbours in noise is new, so the 3838 free codes (258 to 4095)
        // are used up long before the 24000 pixels end. Both ways of going on after a full table
        // are thus really reached.
        const Bytes pixels = noise(200 * 120, 256, 7);
        s.imageData = lzwEncode(pixels, 8, deferred);
        Loaded d = decode(registerLoadGIF, f.write(makeGif(s)));
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.type, LOADER_INDEXED);
        EXPECT_EQ(d.info, "GIF");
        EXPECT_TRUE(d.pixels == pixels);
    }
}

TEST(Gif, StringsCarryOverBetweenBands) {
    GifFiles f;
    GifSpec s;
    s.width = 7;
    s.height = 40;
    s.tableBits = 1;
    Bytes pixels(7 * 40);
    // Runs of 11 and 33 equal pixels are longer than a row of 7, so strings cross row ends. The
    // decoder has to keep the unwritten rest of a string from one band call to the next.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (i / 11) % 4 == 0 ? 1 : 2;  // long runs across rows
    s.imageData = lzwEncode(pixels, 2, false);
    const std::string path = f.write(makeGif(s));
    registerLoadGIF();
    int type = 2, w, h, dx, dy, mx, my, fp;
    unsigned char pal[768];
    char info[512], bu;
    ASSERT_EQ(getTryLoad()(path.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, pal, info, &bu, &fp, 1), 0);
    Bytes out(7 * 40);
    // Thirteen bands of three rows and a last one of a single row, since 40 is not a multiple of
    // 3.
    for (int y = 0; y < 40; y += 3) ASSERT_EQ(getLoadBand()(out.data() + y * 7, std::min(3, 40 - y), 7), 0);
    getEndLoad()();
    EXPECT_EQ(out, pixels);
}

TEST(Gif, HeaderReports) {
    GifFiles f;
    // The aspect byte stands for (value + 15) / 64: 49 gives 1, so both resolutions are equal; 113
    // gives 2, so the horizontal one is double. Zero means no ratio is given, and both stay 0.
    const struct {
        uint8_t aspect;
        int dpiX, dpiY;
    } aspects[] = {{49, 100000, 100000}, {0, 0, 0}, {113, 200000, 100000}};
    for (const auto &a : aspects) {
        GifSpec s;
        s.aspect = a.aspect;
        s.imageData = lzwEncode(Bytes(12, 1), 2, false);
        Loaded d = decode(registerLoadGIF, f.write(makeGif(s)), LOADER_RGB, 0);
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.dpiX, a.dpiX);
        EXPECT_EQ(d.dpiY, a.dpiY);
        EXPECT_EQ(d.width, 4);
        EXPECT_EQ(d.height, 3);
        EXPECT_EQ(d.palette[3 * 3 + 1], 252);
    }
}

TEST(Gif, ExtensionsBeforeTheImageAreSkipped) {
    GifFiles f;
    GifSpec s;
    s.extensions = {0x21, 0xF9, 4, 0, 0, 0, 0, 0,                                  // graphic control
                    0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0,                  // comment
                    0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
                    0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'x', 0};  // plain text
    const Bytes pixels = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1};
    s.imageData = lzwEncode(pixels, 2, false);
    Loaded d = decode(registerLoadGIF, f.write(makeGif(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.pixels, pixels);

    // Kinds this reader does not know are passed over by their sub-blocks,
    // as the format asks; giftopnm reads the same pixels.
    const Bytes unknown[] = {
        {0x21, 0x02, 0},                                     // no data
        {0x21, 0xCE, 4, 'q', 'u', 'i', 'l', 2, 1, 2, 0},      // two sub-blocks
        {0x21, 0x3B, 1, 0x2C, 0, 0x21, 0xFE, 1, 'c', 0},    // bytes that look like blocks, then a comment
    };
    for (const Bytes &e : unknown) {
        s.extensions = e;
        const std::string path = f.write(makeGif(s));
        d = decode(registerLoadGIF, path);
        ASSERT_EQ(d.code(), 0) << int(e[1]);
        EXPECT_EQ(d.pixels, pixels);
        // The exact pixels are already checked above; the comparison with giftopnm is an extra for
        // machines that have it.
        if (!qtest::haveTool("giftopnm")) continue;
        qtest::Raster want;
        ASSERT_TRUE(qloadtest::netpbmDecode({"giftopnm"}, path, want));
        EXPECT_EQ(qloadtest::compareRGBA(qloadtest::toRGBA(d), want, false), "");
    }
    // Sub-blocks that end with the file: the file ends early.
    s.extensions = {0x21, 0xCE, 9, 1, 2};
    // makeGif still writes the image descriptor. The sub-block of 9 takes 1, 2 and the
    // descriptor's first seven bytes; the height's low byte 3 is then read as the next length,
    // with two bytes left in the file.
    s.imageData.clear();
    s.after.clear();
    EXPECT_EQ(decode(registerLoadGIF, f.write(makeGif(s))).rc, LOADER_CANNOT_READ);
}

TEST(Gif, IndicesAreMaskedAndOnlyTheFirstImageCounts) {
    GifFiles f;
    GifSpec s;
    s.tableBits = 0;  // two colours
    // A code size of 2 allows indices up to 3, but the table has two colours. Each index keeps its
    // lowest bit, so 2 becomes 0 and 3 becomes 1.
    s.imageData = lzwEncode({0, 1, 2, 3, 3, 2, 1, 0, 2, 2, 3, 3}, 2, false);
    // A second image follows; it is not looked at.
    Bytes second = {0x2C, 0, 0, 0, 0, 4, 0, 3, 0, 0};
    Bytes data = lzwEncode(Bytes(12, 1), 2, false);
    s.after = second;
    s.after.insert(s.after.end(), data.begin(), data.end());
    s.after.push_back(0x3B);
    Loaded d = decode(registerLoadGIF, f.write(makeGif(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.pixels, (Bytes{0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1}));
}

TEST(Gif, RefusedVariantsAndShortHeaders) {
    GifFiles f;
    GifSpec good;
    good.imageData = lzwEncode(Bytes(12, 1), 2, false);
    struct Case {
        const char *what;
        void (*change)(GifSpec &);
        int code;
    };
    const Case cases[] = {
        {"interlaced", [](GifSpec &s) { s.imageFlags = 0x40; }, LOADER_UNSUPPORTED},
        {"local colour table", [](GifSpec &s) { s.imageFlags = 0x80; }, LOADER_UNSUPPORTED},
        {"no global colour table", [](GifSpec &s) { s.globalTable = false; }, LOADER_UNSUPPORTED},
        {"zero width", [](GifSpec &s) { s.width = 0; }, LOADER_UNSUPPORTED},
        {"zero height", [](GifSpec &s) { s.height = 0; }, LOADER_UNSUPPORTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that changes do not add up.
        GifSpec s = good;
        c.change(s);
        EXPECT_EQ(decode(registerLoadGIF, f.write(makeGif(s))).rc, c.code);
    }
    const Bytes b = makeGif(good);
    // A trailer where the image should be.
    Bytes trailer(b.begin(), b.begin() + 13 + 12);
    trailer.push_back(0x3B);
    EXPECT_EQ(decode(registerLoadGIF, f.write(trailer)).rc, LOADER_UNSUPPORTED);
    // The cuts fall in the screen descriptor (8), the palette (20) and the image descriptor (27
    // and 30). The signature is whole in all of them, so the answer is a read error and not "not
    // this format".
    for (size_t cut : {8u, 20u, 27u, 30u}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(decode(registerLoadGIF, f.write(Bytes(b.begin(), b.begin() + static_cast<long>(cut)))).rc,
                  LOADER_CANNOT_READ);
    }
    Bytes notGif = b;
    notGif[4] = '8';
    EXPECT_EQ(decode(registerLoadGIF, f.write(notGif)).rc, LOADER_NOT_THIS);
    // A file whose head cannot be read does not begin as a GIF.
    EXPECT_EQ(decode(registerLoadGIF, f.dir.file("missing.gif")).rc, LOADER_NOT_THIS);
}

TEST(Gif, DamagedImageData) {
    GifFiles f;
    GifSpec s;
    s.width = 40;
    s.height = 30;
    s.tableBits = 7;
    const Bytes pixels = noise(40 * 30, 256, 3);
    const Bytes data = lzwEncode(pixels, 8, false);

    // Cut inside the sub-blocks: a short data block.
    s.imageData = Bytes(data.begin(), data.begin() + 300);
    s.after = {};
    Loaded d = decode(registerLoadGIF, f.write(makeGif(s)));
    EXPECT_EQ(d.rc, 0);
    // The header was whole, so opening succeeded and the fault shows up in the band call.
    EXPECT_EQ(d.band, LOADER_CANNOT_READ);

    // The sub-blocks end before the image is complete.
    Bytes ended(data.begin(), data.begin() + 200);
    ended[1] = 199;
    ended.push_back(0);
    s.imageData = ended;
    s.after = {0x3B};
    EXPECT_EQ(decode(registerLoadGIF, f.write(makeGif(s))).band, LOADER_CANNOT_READ);

    // An end code before the last row: the rest of the image is index 0.
    s.width = 4;
    s.height = 3;
    s.tableBits = 1;
    s.imageData = lzwEncode({3, 3, 2, 1, 1}, 2, false);
    d = decode(registerLoadGIF, f.write(makeGif(s)));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.pixels, (Bytes{3, 3, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0}));

    // Impossible minimum code sizes and codes beyond the table.
    for (uint8_t m : {0, 12, 200}) {
        // One sub-block with a single zero byte follows the code size. A size of 12 would need
        // 13-bit codes at the start, beyond the format's limit of 12.
        s.imageData = {m, 1, 0, 0};
        EXPECT_EQ(decode(registerLoadGIF, f.write(makeGif(s))).band, LOADER_DAMAGED) << int(m);
    }
    // The first code after a clear adds no entry, so 6 is still free when the next code is read.
    // Code 6 itself would be legal, as the string just being formed; 7 refers to nothing.
    CodeWriter w;
    w.put(4, 3);  // clear
    w.put(1, 3);
    w.put(7, 3);  // the next free code is 6
    s.imageData = {2};
    Bytes blocks = w.blocks();
    s.imageData.insert(s.imageData.end(), blocks.begin(), blocks.end());
    EXPECT_EQ(decode(registerLoadGIF, f.write(makeGif(s))).band, LOADER_DAMAGED);
}

// Every thread has its own registry slot and its own open load.
TEST(Gif, ThreadsLoadIndependently) {
    GifFiles f;
    std::vector<std::string> paths;
    std::vector<Bytes> expected;
    for (uint32_t i = 0; i < 4; i++) {
        GifSpec s;
        s.width = 64;
        s.height = 48;
        s.tableBits = 7;
        expected.push_back(noise(64 * 48, 200, i + 1));
        s.imageData = lzwEncode(expected.back(), 8, i % 2 == 0);
        paths.push_back(f.write(makeGif(s)));
    }
    // Each thread writes its own element and the main thread reads them after the joins, so no
    // lock is needed. A vector<bool> would not do, as its elements share bytes.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 25; round++) {
                Loaded d = decode(registerLoadGIF, paths[static_cast<size_t>(i)]);
                if (d.code() != 0 || d.pixels != expected[static_cast<size_t>(i)]) failures[static_cast<size_t>(i)]++;
            }
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
