// TIFF and JD&N DIS loaders: TIFF variants made by ImageMagick and libtiff's
// tools against ImageMagick's own decode, the refused variants, resolution,
// orientation and CIELab on small hand-made files, and a DIS archive made
// with zip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "loader_internal.h"
#include "qload.h"
#include "qload_dis.h"
#include "qtest.h"
#include "loader_test_support.h"

namespace {

using qloadtest::Loaded;

// A small deterministic image with every byte value spread about.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    // The same n and seed give the same bytes in each run, so a test can build its expected values
    // from the very vector it wrote to the file.
    std::vector<uint8_t> v(n);
    for (auto &b : v) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined and part of the generator.
        // The low bits of such a sequence repeat after a few steps, so the byte is taken from bits
        // 16 to 23.
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return v;
}

// Binary PPM: exactly one whitespace byte follows the 255, then the samples start. The caller must
// pass w * h * 3 bytes; the length is not checked here.
std::string ppm(int w, int h, const std::vector<uint8_t> &rgb) {
    return "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n" + std::string(rgb.begin(), rgb.end());
}

// ImageMagick's samples of a file in a raw layout ("gray", "rgb", "rgba",
// "cmyk") at a depth of 8 or 16 bits.
std::vector<uint8_t> imageMagickRaw(const std::string &path, const std::string &layout, int depth) {
    // A failed convert gives an empty vector and no test failure here. The caller notices it by
    // comparing the size with the one it expects.
    std::string out;
    std::vector<std::string> argv = {"convert", path};
    if (layout != "cmyk") argv.insert(argv.end(), {"-set", "colorspace", "sRGB"});  // samples as stored
    // Big-endian output puts the high byte of a 16-bit sample first, and the comparison in
    // VariantsDecodeToImageMagickPixels reads just that byte.
    argv.insert(argv.end(), {"-endian", "MSB", "-depth", std::to_string(depth), layout + ":-"});
    if (qtest::run(argv, &out) != 0) return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

// ---------------------------------------------------------------------------
// A minimal TIFF writer (little-endian, one uncompressed strip), for the
// tags the tools do not let us choose.

struct Tag {
    uint16_t type;  // 3 SHORT, 4 LONG, 5 RATIONAL (values in pairs)
    // For RATIONAL, numerator and denominator alternate, so {300, 1} is one value. An empty list
    // in tinyTiff's extra argument means that the tag is to be left out.
    std::vector<uint32_t> values;
};

// Lays the file out as an 8-byte header, the strip data, the directory, then the values too long
// for their entries. The data goes in as given: packing, compression and a length that suits the
// other arguments are the caller's job, which also lets a test store a compressed strip and
// override tag 259.
std::vector<uint8_t> tinyTiff(int w, int h, int spp, int bps, int photometric, const std::vector<uint8_t> &data,
                              std::map<uint16_t, Tag> extra = {}) {
    // The map keeps its keys ascending, and TIFF demands directory entries in ascending tag order.
    std::map<uint16_t, Tag> tags;
    tags[256] = {4, {uint32_t(w)}};
    tags[257] = {4, {uint32_t(h)}};
    // One value per sample: three or more samples take over 4 bytes as SHORTs, so this tag then
    // moves behind the directory.
    tags[258] = {3, std::vector<uint32_t>(size_t(spp), uint32_t(bps))};
    tags[259] = {3, {1}};
    tags[262] = {3, {uint32_t(photometric)}};
    // The strip offset is 8 because the data is copied right after the header below. Both must
    // change together.
    tags[273] = {4, {8}};
    tags[277] = {3, {uint32_t(spp)}};
    tags[278] = {4, {uint32_t(h)}};
    tags[279] = {4, {uint32_t(data.size())}};
    // Extra tags are applied last, so they can replace a default (such as compression 1 in tag
    // 259) or delete it with an empty value list.
    for (auto &[k, v] : extra) {
        if (v.values.empty()) tags.erase(k);
        else tags[k] = v;
    }
    std::vector<uint8_t> f(8 + data.size(), 0);
    f[0] = f[1] = 'I';
    f[2] = 42;
    std::copy(data.begin(), data.end(), f.begin() + 8);
    // TIFF wants the directory on an even offset. With 7 bytes of data the file is 15 bytes long
    // here and grows to 16. The pad byte is not counted in tag 279, which was taken from the data
    // size.
    if (f.size() % 2) f.push_back(0);
    auto put16 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        put16(b, at, v & 0xFFFF);
        put16(b, at + 2, v >> 16);
    };
    const size_t ifd = f.size();
    put32(f, 4, uint32_t(ifd));
    // Two bytes for the entry count, 12 for each entry, and 4 for the offset of the next
    // directory, left at zero to mark the last one. The nine default tags make 2 + 108 + 4 = 114
    // bytes.
    f.resize(ifd + 2 + tags.size() * 12 + 4, 0);
    put16(f, ifd, uint32_t(tags.size()));
    size_t entry = ifd + 2;
    for (auto &[k, t] : tags) {
        // A RATIONAL is written as two 4-byte numbers but counts as one value: {300, 1} gives a
        // count of 1 and 8 bytes.
        const size_t unit = t.type == 3 ? 2 : 4;
        const size_t count = t.type == 5 ? t.values.size() / 2 : t.values.size();
        put16(f, entry, k);
        put16(f, entry + 2, t.type);
        put32(f, entry + 4, uint32_t(count));
        const size_t bytes = t.values.size() * unit;
        size_t at = entry + 8;
        // Up to 4 bytes of values sit in the entry itself; more go to the end of the file and the
        // entry holds their offset. Three SHORTs need 6 bytes and move out, two need 4 and stay.
        // Positions are kept as indices, not pointers, because the resize may move the buffer.
        if (bytes > 4) {
            at = f.size();
            put32(f, entry + 8, uint32_t(at));
            f.resize(at + bytes, 0);
        }
        for (size_t i = 0; i < t.values.size(); i++) {
            if (unit == 2) put16(f, at + i * 2, t.values[i]);
            else put32(f, at + i * 4, t.values[i]);
        }
        entry += 12;
    }
    return f;
}

// Sets a one-value SHORT tag that is stored in its entry (little-endian files).
bool patchShortTag(std::vector<uint8_t> &f, uint16_t tag, uint16_t value) {
    // Only the little-endian mark is accepted, since the reads and writes below are in that order.
    // A big-endian file gives false, which the caller asserts on.
    if (f.size() < 8 || f[0] != 'I') return false;
    const size_t ifd = qload::rd32le(&f[4]);
    if (ifd + 2 > f.size()) return false;
    const size_t n = qload::rd16le(&f[ifd]);
    // The second condition keeps each 12-byte entry inside the buffer even if the entry count
    // claims more than the file holds.
    for (size_t i = 0; i < n && ifd + 2 + i * 12 + 12 <= f.size(); i++) {
        uint8_t *e = &f[ifd + 2 + i * 12];
        if (qload::rd16le(e) == tag && qload::rd16le(e + 2) == 3) {
            // Bytes 8 and 9 of an entry hold a SHORT stored in place. The count is not checked:
            // with more than two values these bytes would be part of an offset, and the patch
            // would spoil it.
            e[8] = uint8_t(value);
            e[9] = uint8_t(value >> 8);
            return true;
        }
    }
    return false;
}

class TiffTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests may call convert and
    // tiffcp without asking again. Other tools are checked by the tests that need them.
    void SetUp() override {
        qloadtest::useTempSetting();
        if (!qtest::haveTool("convert") || !qtest::haveTool("tiffcp")) GTEST_SKIP() << "ImageMagick or tiffcp missing";
    }
    // GoogleTest builds a new fixture object for each test, so fixed names such as src.ppm do not
    // collide between tests.
    qloadtest::FixtureDir dir;
    std::string name(const std::string &stem) { return dir.fresh(stem, ".tif"); }
};

TEST_F(TiffTest, VariantsDecodeToImageMagickPixels) {
    // A width of 17 leaves the last byte of a packed row partly used: 17 one-bit pixels take 3
    // bytes. With 9 rows, the planar variant's 4 rows per strip give strips of 4, 4 and 1 rows, so
    // a short last strip is covered too.
    const int w = 17, h = 9;
    const std::string src = dir.file("src.ppm");
    ASSERT_TRUE(qtest::writeFile(src, ppm(w, h, noise(size_t(w) * h * 3, 7))));
    // An RGBA source with varied alpha, as PAM.
    const std::string srcA = dir.file("srca.pam");
    {
        std::string pam = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                          "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        auto px = noise(size_t(w) * h * 4, 11);
        pam.append(px.begin(), px.end());
        ASSERT_TRUE(qtest::writeFile(srcA, pam));
    }
    struct Variant {
        const char *label;
        std::vector<std::vector<std::string>> steps;  // "IN" and "OUT" stand for the files
        // The type the loader must report after being asked for LOADER_RGB: 1 in the bilevel, grey
        // and palette rows, 2 in the colour rows.
        int type;
        const char *raw;  // compare with ImageMagick's raw samples in this layout, or null for the full decode
        // Used only in the full-decode comparison. Rows with a raw layout are compared for
        // equality and ignore it.
        int tolerance;
    };
    const std::vector<Variant> variants = {
        {"bilevel min-is-black LZW", {{"convert", src, "-monochrome", "-depth", "1", "-compress", "lzw", "OUT"}}, 1,
         nullptr, 0},
        {"bilevel min-is-white",
         {{"convert", src, "-monochrome", "-compress", "fax", "TMP"}, {"tiffcp", "-c", "none", "TMP", "OUT"}}, 1,
         nullptr, 0},
        {"palette 4 bits", {{"convert", src, "-colors", "12", "-type", "palette", "-depth", "4", "OUT"}}, 1, nullptr,
         0},
        {"palette 8 bits Deflate", {{"convert", src, "-colors", "150", "-type", "palette", "-compress", "zip", "OUT"}},
         1, nullptr, 1},  // colour map entries: their high byte
        {"grey 8 bits PackBits", {{"convert", src, "-colorspace", "gray", "-depth", "8", "-compress", "rle", "OUT"}},
         1, nullptr, 0},
        {"grey 2 bits", {{"convert", src, "-colorspace", "gray", "-depth", "2", "OUT"}}, 1, nullptr, 0},
        {"grey 16 bits", {{"convert", src, "-colorspace", "gray", "-depth", "16", "OUT"}}, 1, "gray16", 0},
        {"RGB LZW", {{"convert", src, "-depth", "8", "-compress", "lzw", "OUT"}}, 2, nullptr, 0},
        {"RGB planar",
         {{"convert", src, "-depth", "8", "TMP"}, {"tiffcp", "-p", "separate", "-r", "4", "-c", "lzw", "TMP", "OUT"}},
         2, nullptr, 0},
        {"RGB 16 bits", {{"convert", src, "-depth", "16", "OUT"}}, 2, "rgb16", 0},
        // Unassociated alpha is dropped: the colour samples as stored.
        {"RGBA unassociated", {{"convert", srcA, "-depth", "8", "OUT"}}, 2, "rgb", 0},
        {"CMYK", {{"convert", src, "-depth", "8", "-colorspace", "cmyk", "-compress", "lzw", "OUT"}}, 2, "cmyk", 0},
        {"YCbCr JPEG", {{"convert", src, "-depth", "8", "TMP"}, {"tiffcp", "-c", "jpeg", "TMP", "OUT"}}, 2, nullptr,
         2},
    };
    // Every variant's first step (convert's) for all variants in one run of
    // convert, then the steps after it; ImageMagick's decode of the files
    // compared on the full decode in one run more.
    std::vector<std::string> outs, tmps;
    std::vector<std::vector<std::string>> firstSteps;
    for (const Variant &v : variants) {
        outs.push_back(name("v"));
        tmps.push_back(name("t"));
        auto step = v.steps[0];
        // Only an argument that equals OUT or TMP as a whole is replaced. The step is a copy, so
        // the table keeps its placeholders for the later steps.
        for (auto &a : step) a = a == "OUT" ? outs.back() : a == "TMP" ? tmps.back() : a;
        // The first word is dropped on the next line because convertEach supplies the program
        // itself. Another tool in a first step would have its arguments handed to convert, hence
        // the check.
        ASSERT_EQ(step[0], "convert");
        firstSteps.emplace_back(step.begin() + 1, step.end());
    }
    const int written = qtest::convertEach(firstSteps);
    std::vector<std::string> decodedFiles;
    // Only variants without a raw layout go in, in table order. The comparison loop walks the
    // decoded images with a counter of its own and relies on that order.
    for (size_t i = 0; i < variants.size(); i++)
        if (!variants[i].raw) decodedFiles.push_back(outs[i]);
    std::vector<qtest::Raster> decoded;
    size_t nextDecoded = 0;
    for (size_t i = 0; i < variants.size(); i++) {
        const Variant &v = variants[i];
        SCOPED_TRACE(v.label);
        const std::string &out = outs[i], &tmp = tmps[i];
        // The result of the shared convert run is checked inside the loop so that a failure is
        // reported with a variant's label.
        ASSERT_EQ(written, 0);
        // Starts at 1 because step 0 already ran in the shared convert call.
        for (size_t k = 1; k < v.steps.size(); k++) {
            auto step = v.steps[k];
            for (auto &a : step) a = a == "OUT" ? out : a == "TMP" ? tmp : a;
            ASSERT_EQ(qtest::run(step), 0);
        }
    }
    // This has to wait for the loop above: where a variant has a second step, it is tiffcp that
    // writes the output file.
    decoded = qloadtest::imageMagickDecodeEach(decodedFiles);
    for (size_t i = 0; i < variants.size(); i++) {
        const Variant &v = variants[i];
        SCOPED_TRACE(v.label);
        const std::string &out = outs[i];
        Loaded d = qloadtest::decode(registerLoadTIFF, out, LOADER_RGB);
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.type, v.type);
        EXPECT_EQ(d.info, "TIFF");
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        qtest::Raster ours = qloadtest::toRGBA(d);
        if (!v.raw) {
            // The counter moves once for each variant without a raw layout, matching how the list
            // was filled. A failing ASSERT before this line ends the whole test, so the two cannot
            // drift apart.
            const qtest::Raster &theirs = decoded[nextDecoded++];
            ASSERT_GT(theirs.width, 0) << "ImageMagick could not decode " << out;
            EXPECT_EQ(qloadtest::compareRGBA(ours, theirs, v.type == 7, v.tolerance), "");
            continue;
        }
        const std::string layout = v.raw;
        // The suffix is split off here: "gray16" becomes layout "gray" at 16 bits, while "rgb"
        // ends in "gb" and stays at 8 bits.
        const bool sixteen = layout.size() > 2 && layout.substr(layout.size() - 2) == "16";
        const std::string base = sixteen ? layout.substr(0, layout.size() - 2) : layout;
        std::vector<uint8_t> raw = imageMagickRaw(out, base, sixteen ? 16 : 8);
        const int channels = base == "gray" ? 1 : base == "rgb" ? 3 : 4;
        // Catches a failed convert, which comes back empty, before the loop indexes into the
        // samples. For "rgb16" the size is 17 * 9 * 3 * 2 = 918 bytes.
        ASSERT_EQ(raw.size(), size_t(w) * h * channels * (sixteen ? 2 : 1));
        for (int i = 0; i < w * h; i++) {
            // 16-bit samples deliver their high byte (ImageMagick writes them big-endian).
            auto at = [&](int c) { return int(raw[size_t(i * channels + c) * (sixteen ? 2 : 1)]); };
            // Alpha is expected to be 255 in each of these rows, the RGBA source included, since
            // its "rgb" layout fills only the first three channels.
            int expect[4] = {0, 0, 0, 255};
            if (base == "gray") expect[0] = expect[1] = expect[2] = at(0);
            else if (base == "cmyk")
                for (int c = 0; c < 3; c++) expect[c] = (255 - at(c)) * (255 - at(3)) / 255;
            else
                for (int c = 0; c < channels; c++) expect[c] = at(c);
            for (int c = 0; c < 4; c++)
                ASSERT_EQ(ours.samples[size_t(i) * 4 + c], expect[c]) << "pixel " << i << " channel " << c;
        }
    }
}

TEST_F(TiffTest, AssociatedAlphaDeliversTheStoredValues) {
    const int w = 5, h = 3;
    auto px = noise(size_t(w) * h * 4, 3);
    const std::string assoc = name("b");
    // Tag 338 (ExtraSamples) with value 1 marks the fourth sample as associated alpha; the value 2
    // used further down marks it as unassociated.
    ASSERT_TRUE(qtest::writeFile(assoc, tinyTiff(w, h, 4, 8, 2, px, {{338, {3, {1}}}})));
    Loaded d = qloadtest::decode(registerLoadTIFF, assoc);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_RGBA);
    // The pixels must equal the written bytes. Noise does not keep colour at or below alpha as
    // premultiplied data would, so dividing by alpha or clamping would show up here.
    EXPECT_EQ(d.pixels, px);
    // Four samples with unassociated alpha or without ExtraSamples: RGB, the
    // fourth sample passed over.
    std::vector<uint8_t> rgb;
    // Drops the bytes at positions 3, 7, 11 and so on, the fourth sample of each pixel.
    for (size_t i = 0; i < px.size(); i++)
        if (i % 4 != 3) rgb.push_back(px[i]);
    const std::string unassoc = name("a"), plain = name("c");
    ASSERT_TRUE(qtest::writeFile(unassoc, tinyTiff(w, h, 4, 8, 2, px, {{338, {3, {2}}}})));
    ASSERT_TRUE(qtest::writeFile(plain, tinyTiff(w, h, 4, 8, 2, px)));
    for (const std::string &p : {unassoc, plain}) {
        SCOPED_TRACE(p);
        Loaded r = qloadtest::decode(registerLoadTIFF, p);
        ASSERT_EQ(r.code(), 0);
        EXPECT_EQ(r.type, LOADER_RGB);
        EXPECT_EQ(r.pixels, rgb);
    }
}

// Grey and palette images with extra samples (3 or 4 per pixel) are indexed
// images of the first sample of each pixel.
TEST_F(TiffTest, GreyAndPaletteWithExtraSamplesAreIndexed) {
    const int w = 3, h = 2;
    // A TIFF colour map holds all reds, then all greens, then all blues, as 16-bit values.
    // Shifting by 8 puts the wanted 8-bit value in the high byte, and the three ramps differ so
    // that swapped channels are noticed.
    std::vector<uint16_t> map(3 * 256);
    for (int i = 0; i < 256; i++) {
        map[size_t(i)] = uint16_t(i << 8);
        map[256 + size_t(i)] = uint16_t((255 - i) << 8);
        map[512 + size_t(i)] = uint16_t((i / 2) << 8);
    }
    const Tag colorMap = {3, std::vector<uint32_t>(map.begin(), map.end())};
    for (int spp : {3, 4}) {
        for (int photometric : {1, 3}) {
            SCOPED_TRACE("samples " + std::to_string(spp) + " photometric " + std::to_string(photometric));
            // The seed differs for each combination (31, 33, 41, 43), so a result left over from
            // the previous pass would not match.
            auto px = noise(size_t(w) * h * size_t(spp), uint32_t(spp * 10 + photometric));
            std::vector<uint8_t> first;
            for (size_t i = 0; i < px.size(); i += size_t(spp)) first.push_back(px[i]);
            const std::string path = name("g");
            std::map<uint16_t, Tag> extra;
            // Only photometric 3 (palette) gets the colour map; photometric 1 is grey with zero as
            // black and has to yield a grey ramp without one.
            if (photometric == 3) extra[320] = colorMap;
            ASSERT_TRUE(qtest::writeFile(path, tinyTiff(w, h, spp, 8, photometric, px, extra)));
            Loaded d = qloadtest::decode(registerLoadTIFF, path);
            ASSERT_EQ(d.code(), 0);
            EXPECT_EQ(d.type, LOADER_INDEXED);
            EXPECT_EQ(d.pixels, first);
            // The delivered palette is interleaved RGB, so this is the green of entry 200: 255 -
            // 200 = 55 from the colour map, or 200 on the grey ramp. The planar order of the file
            // would give another number.
            EXPECT_EQ(d.palette[3 * 200 + 1], photometric == 3 ? 55 : 200);
        }
    }
}

// TIFF's LZW of `data`: a clear code, every byte as a literal, the end
// code; 9-bit codes, most significant bit first (short data only: the
// table the decoder builds stays below the 10-bit step).
std::vector<uint8_t> tiffLzwLiterals(const std::vector<uint8_t> &data) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code) {
        // Fewer than 8 bits are pending before each call and at most 16 after it, so what the
        // shift pushes out of the top has already been written. Code 256 emits 0x80 and leaves one
        // zero bit; a literal 0x10 then emits 0x04 and leaves two.
        acc = acc << 9 | code;
        bits += 9;
        while (bits >= 8) {
            out.push_back(uint8_t(acc >> (bits - 8)));
            bits -= 8;
        }
    };
    put(256);
    for (uint8_t b : data) put(b);
    put(257);
    // The last partial byte is filled with zero bits at its low end, as the codes are packed from
    // the top bit down.
    if (bits) out.push_back(uint8_t(acc << (8 - bits)));
    return out;
}

// YCbCr stored with subsampling and a lossless codec (or none) is converted
// to RGB as libtiff's RGBA interface does it, the interface tiff2rgba reads
// through: no green, half-wide picture of the raw samples.
TEST_F(TiffTest, SubsampledYcbcrIsConvertedAsTiff2rgbaConvertsIt) {
    if (!qtest::haveTool("tiff2rgba") || !qtest::haveTool("tifftopnm")) GTEST_SKIP() << "libtiff tools missing";
    // The compression numbers are TIFF's: 1 is none, 5 is LZW, 8 is Deflate. The 5 x 3 case ends
    // in incomplete blocks both ways.
    const struct {
        const char *what;
        int w, h, subX, subY, compression;
    } cases[] = {
        {"2x2 LZW", 6, 4, 2, 2, 5},   {"2x2 Deflate", 6, 4, 2, 2, 8}, {"2x1 none", 6, 4, 2, 1, 1},
        {"2x2 odd sizes", 5, 3, 2, 2, 1}, {"1x1 LZW", 3, 2, 1, 1, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Blocks of subX x subY luma samples, then Cb and Cr.
        const int blocks = (c.w + c.subX - 1) / c.subX * ((c.h + c.subY - 1) / c.subY);
        // Partial blocks at the right and bottom edges are stored whole, so the block count is
        // rounded up. For 5 x 3 with 2 x 2 blocks that is 3 * 2 = 6 blocks of 4 + 2 bytes, or 36
        // bytes, the same as for 6 x 4.
        std::vector<uint8_t> data = noise(size_t(blocks) * (c.subX * c.subY + 2), 23);
        // Brings the samples into 16 to 235: the remainder is at most 219, so the sum cannot
        // overflow a byte.
        for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(16 + data[i] % 220);
        std::vector<uint8_t> stored = data;
        // The data is at most 36 bytes, so a decoder's table reaches only about 258 + 36 = 294
        // entries and the codes stay 9 bits wide, as tiffLzwLiterals needs.
        if (c.compression == 5) stored = tiffLzwLiterals(data);
        if (c.compression == 8) {
            // compressBound gives the largest size the output can need. compress then sets size to
            // the length it really used, and the buffer is cut to that, so that tag 279 states the
            // true strip length.
            uLongf size = compressBound(uLong(data.size()));
            stored.assign(size, 0);
            ASSERT_EQ(compress(stored.data(), &size, data.data(), uLong(data.size())), Z_OK);
            stored.resize(size);
        }
        const std::string path = name("ycbcr");
        // Photometric 6 is YCbCr. Tag 259 replaces the default of no compression, and tag 530
        // gives the horizontal, then the vertical subsampling.
        ASSERT_TRUE(qtest::writeFile(path, tinyTiff(c.w, c.h, 3, 8, 6, stored,
                                                    {{259, {3, {uint32_t(c.compression)}}},
                                                     {530, {3, {uint32_t(c.subX), uint32_t(c.subY)}}}})));
        const std::string rgba = name("rgba");
        ASSERT_EQ(qtest::run({"tiff2rgba", "-c", "none", path, rgba}), 0);
        qtest::Raster want;
        // The reference comes from tiff2rgba's output file, which is already RGBA, so tifftopnm
        // only has to read it and does no YCbCr conversion of its own.
        ASSERT_TRUE(qloadtest::netpbmDecode({"tifftopnm"}, rgba, want));
        Loaded d = qloadtest::decode(registerLoadTIFF, path, LOADER_RGB);
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.type, LOADER_RGB);
        EXPECT_EQ(qloadtest::compareRGBA(qloadtest::toRGBA(d), want, false), "");
        // Band by band, as a streaming caller asks, the same rows.
        qloadtest::LoadRequest q;
        q.registration = registerLoadTIFF;
        q.type = LOADER_RGB;
        // Bands are set from the row count. With 2 x 2 blocks two rows share one row of blocks, so
        // this also covers cuts that fall inside a block.
        q.bands = c.h;
        const Loaded bands = qloadtest::load(path, q);
        ASSERT_EQ(bands.code(), 0);
        EXPECT_EQ(bands.pixels, d.pixels);
    }
}

TEST_F(TiffTest, RefusedVariantsGiveTheirCodes) {
    const int w = 6, h = 4;
    const std::string src = dir.file("src.ppm");
    ASSERT_TRUE(qtest::writeFile(src, ppm(w, h, noise(size_t(w) * h * 3, 5))));
    const std::string rgb = name("rgb"), tiled = name("tiled"), cmyk = name("cmyk"), planarCmyk = name("pc"),
                      greyAlpha = name("ga");
    ASSERT_EQ(qtest::run({"convert", src, "-depth", "8", rgb}), 0);
    ASSERT_EQ(qtest::run({"tiffcp", "-t", rgb, tiled}), 0);
    // This file is the source of the separate-planes copy and is itself decoded at the end. The
    // pair shows that the plane layout is what gets refused, not CMYK.
    ASSERT_EQ(qtest::run({"convert", src, "-depth", "8", "-colorspace", "cmyk", cmyk}), 0);
    ASSERT_EQ(qtest::run({"tiffcp", "-p", "separate", cmyk, planarCmyk}), 0);
    ASSERT_EQ(qtest::run({"convert", src, "-colorspace", "gray", "-alpha", "set", "-depth", "8", greyAlpha}), 0);
    std::vector<uint8_t> ojpeg = qtest::readFile(rgb);
    // Only the compression number changes, to 6 for old-style JPEG; the strip data stays as
    // convert wrote it. The assertion also fails if convert wrote a big-endian file.
    ASSERT_TRUE(patchShortTag(ojpeg, 259, 6));
    const std::string oldJpeg = name("oj");
    ASSERT_TRUE(qtest::writeFile(oldJpeg, ojpeg));
    const std::string mask = name("mask"), twoSamplesCmyk = name("c3"), notTiff = name("png");
    // Photometric 4 is a transparency mask. Eight one-bit pixels fill the single data byte.
    ASSERT_TRUE(qtest::writeFile(mask, tinyTiff(8, 1, 1, 1, 4, {0xFF})));
    // Photometric 5 is separated (ink) data, here with three samples per pixel where CMYK has
    // four.
    ASSERT_TRUE(qtest::writeFile(twoSamplesCmyk, tinyTiff(1, 1, 3, 8, 5, {1, 2, 3})));
    ASSERT_TRUE(qtest::writeFile(notTiff, std::string("\x89PNG\r\n\x1a\n0000000000000000")));
    const std::string noPhotometric = name("np");
    // The empty value list makes tinyTiff delete tag 262, which it would otherwise write from its
    // photometric argument.
    ASSERT_TRUE(qtest::writeFile(noPhotometric, tinyTiff(1, 1, 1, 8, 1, {7}, {{262, {3, {}}}})));
    const struct {
        const char *label;
        std::string path;
        int code;
    } cases[] = {
        {"tiled", tiled, 6},
        {"old-style JPEG", oldJpeg, 6},
        {"grey with alpha", greyAlpha, 6},
        {"CMYK with separate planes", planarCmyk, 6},
        {"transparency mask", mask, 6},
        {"separated with three samples", twoSamplesCmyk, 6},
        {"no photometric interpretation", noPhotometric, 6},
        {"not a TIFF", notTiff, 6},
        {"missing file", dir.file("none.tif"), 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Loaded d = qloadtest::decode(registerLoadTIFF, c.path);
        EXPECT_EQ(d.rc, c.code);
    }
    // Contiguous CMYK is taken.
    EXPECT_EQ(qloadtest::decode(registerLoadTIFF, cmyk).code(), 0);
}

// The library's complaints reach standard error as its own message and a
// line end, without the name of the library routine that raised them.
TEST_F(TiffTest, LibraryMessagesArePrintedBare) {
    const std::string noStrips = name("ns");
    // Deleting tag 273 (StripOffsets) leaves a well-formed directory that lacks a required tag,
    // which makes libtiff complain by the tag's name.
    ASSERT_TRUE(qtest::writeFile(noStrips, tinyTiff(1, 1, 1, 8, 1, {7}, {{273, {4, {}}}})));
    testing::internal::CaptureStderr();
    Loaded d = qloadtest::decode(registerLoadTIFF, noStrips);
    // The capture ends before the checks, so their own failure output is not swallowed.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.rc, 6);
    EXPECT_NE(err.find("StripOffsets"), std::string::npos) << err;
    EXPECT_EQ(err.find("MissingRequired"), std::string::npos) << err;
    // An ASSERT rather than an EXPECT, because calling back() on an empty string is undefined.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '\n');
}

TEST_F(TiffTest, ResolutionOrientationAndBilevelPalettes) {
    const std::vector<uint8_t> px = {0x5A};
    struct {
        const char *label;
        std::map<uint16_t, Tag> tags;
        // Expected values are in thousandths of a dot per inch. 300 per inch gives 300000, and 100
        // per centimetre gives 100 * 2.54 * 1000 = 254000. With unit 1 (none) the number is taken
        // times 10000, so 30 gives 300000.
        int dpiX, dpiY;
        char bottomUp;
    } cases[] = {
        {"no unit: inches", {{282, {5, {300, 1}}}, {283, {5, {150, 1}}}}, 300000, 150000, 0},
        {"centimetres", {{282, {5, {100, 1}}}, {283, {5, {100, 1}}}, {296, {3, {3}}}}, 254000, 254000, 0},
        {"no unit at all", {{282, {5, {30, 1}}}, {283, {5, {30, 1}}}, {296, {3, {1}}}}, 300000, 300000, 0},
        {"orientation 2", {{274, {3, {2}}}}, 0, 0, 1},
        {"orientation 3", {{274, {3, {3}}}}, 0, 0, 1},
        {"orientation 4", {{274, {3, {4}}}}, 0, 0, 0},
        {"orientation 6", {{274, {3, {6}}}}, 0, 0, 1},
        {"orientation 7", {{274, {3, {7}}}}, 0, 0, 1},
        {"orientation 8", {{274, {3, {8}}}}, 0, 0, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string p = name("r");
        // Tags 282 and 283 are the horizontal and vertical resolution, 296 its unit and 274 the
        // orientation. A case that sets no resolution expects 0 for both.
        ASSERT_TRUE(qtest::writeFile(p, tinyTiff(8, 1, 1, 1, 1, px, c.tags)));
        Loaded d = qloadtest::decode(registerLoadTIFF, p);
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.dpiX, c.dpiX);
        EXPECT_EQ(d.dpiY, c.dpiY);
        EXPECT_EQ(d.bottomUp, c.bottomUp);
    }
    // Bilevel: raw bit values as indices; white-is-zero has entry 0 white.
    for (int photometric : {0, 1}) {
        const std::string p = name("b");
        ASSERT_TRUE(qtest::writeFile(p, tinyTiff(8, 1, 1, 1, photometric, px)));
        Loaded d = qloadtest::decode(registerLoadTIFF, p, LOADER_BILEVEL);
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.type, LOADER_INDEXED);
        EXPECT_EQ(d.palette[0], photometric == 0 ? 255 : 0);
        // Index 3 is the red of entry 1, as each entry takes three bytes. Between the two
        // photometrics only the palette swaps.
        EXPECT_EQ(d.palette[3], photometric == 0 ? 0 : 255);
        // 0x5A is 01011010, read from the top bit down. The indices are the same for both
        // photometrics, since any inversion is left to the palette.
        EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0, 1, 0, 1, 1, 0, 1, 0}));
    }
    // 4-bit grey: palette i * 255 / 15, white-is-zero reversed; samples raw.
    const std::string g4 = name("g4");
    // The high half of the byte is the left pixel: 0x3C gives 3, then 12.
    ASSERT_TRUE(qtest::writeFile(g4, tinyTiff(2, 1, 1, 4, 0, {0x3C})));
    Loaded d = qloadtest::decode(registerLoadTIFF, g4);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{3, 12}));
    // The red of entry 3 in the reversed ramp: 12 * 255 / 15 = 204.
    EXPECT_EQ(d.palette[3 * 3], (15 - 3) * 255 / 15);
}

TEST_F(TiffTest, CieLabFollowsTheConversionOnKnownValues) {
    // L* as 0..255 (times 100 / 256), a* and b* signed bytes.
    const std::vector<uint8_t> lab = {0, 0, 0, 255, 0, 0, 128, 0, 0, 128, 80, 0, 128, 0, uint8_t(-90),
                                      200, uint8_t(-100), 100, 20, 0, 0};
    // The grey entries follow linear light without a gamma curve, cut down to whole numbers. L 128
    // is L* 50, so Y = ((50 + 16) / 116)^3, about 0.184, and times 255 that is 46.97, giving 46.
    const std::vector<uint8_t> rgb = {0, 0, 0, 252, 252, 252, 46, 46, 46, 206, 0, 49, 0, 57, 255, 0, 202, 0, 2, 2, 2};
    const std::string p = name("lab");
    // Photometric 8 is CIELab; the seven pixels are the seven triples above, in order.
    ASSERT_TRUE(qtest::writeFile(p, tinyTiff(7, 1, 3, 8, 8, lab)));
    Loaded d = qloadtest::decode(registerLoadTIFF, p);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_RGB);
    EXPECT_EQ(d.pixels, rgb);
}

// ---------------------------------------------------------------------------
// JD&N archives.

std::vector<std::string> unpackedFiles(const std::string &stem) {
    std::vector<std::string> found;
    // The slash before and the dot after the stem make the match exact: looking for jdn12 does not
    // pick up jdn123.RAP. Any extension counts, so side files left behind are found as well as the
    // image.
    for (const std::string &f : qtest::listFiles(llibGetTmpDir()))
        if (f.find("/" + stem + ".") != std::string::npos) found.push_back(f);
    return found;
}

TEST_F(TiffTest, DisArchiveLoadsWithTheMicResolution) {
    if (!qtest::haveTool("zip") || !qtest::haveTool("unzip")) GTEST_SKIP() << "zip missing";
    // With -o unzip overwrites without asking, which would otherwise stall the test if a file of
    // that name existed.
    llibSetUnzipCommand("unzip -o -q");
    const int w = 9, h = 5;
    const std::string src = dir.file("src.ppm");
    ASSERT_TRUE(qtest::writeFile(src, ppm(w, h, noise(size_t(w) * h * 3, 21))));
    const std::string members = dir.path() + "/m";
    ASSERT_EQ(mkdir(members.c_str(), 0700), 0);
    // The process id keeps test runs going on at the same time from seeing each other's unpacked
    // files in the shared temporary directory.
    const std::string stem = "jdn" + std::to_string(getpid());
    // The tiff: prefix sets the format, as convert could not tell it from the extension RAP.
    ASSERT_EQ(qtest::run({"convert", src, "-depth", "8", "tiff:" + members + "/" + stem + ".RAP"}), 0);
    // The resolution line is not the first one and uses decimal commas and CRLF line ends, so all
    // three have to be handled to reach the figures expected below.
    ASSERT_TRUE(qtest::writeFile(members + "/" + stem + ".MIC", std::string("title\r\ncm|47,24|39,37\r\nend\r\n")));
    ASSERT_TRUE(qtest::writeFile(members + "/" + stem + ".bmp", std::string("BM")));
    ASSERT_TRUE(qtest::writeFile(members + "/" + stem + ".NTG", std::string("x")));
    const std::string archive = dir.file(stem + ".DIS");
    // With -j zip stores bare file names without the directory, so the members unpack straight
    // into the target directory.
    ASSERT_EQ(qtest::run({"zip", "-q", "-j", archive, members + "/" + stem + ".RAP", members + "/" + stem + ".MIC",
                          members + "/" + stem + ".bmp", members + "/" + stem + ".NTG"}),
              0);

    // A probe leaves nothing behind.
    Loaded probe = qloadtest::decode(registerLoadDIS, archive, LOADER_RGB, 0);
    ASSERT_EQ(probe.code(), 0);
    EXPECT_EQ(probe.width, w);
    EXPECT_TRUE(unpackedFiles(stem).empty());

    // The loader's steps are called one by one from here on, because the test looks at the
    // temporary directory between opening, reading and ending.
    registerLoadDIS();
    int type = 2, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 0, mulY = 0, first = 0;
    unsigned char palette[768];
    char info[512];
    char up = 0;
    ASSERT_EQ(getTryLoad()(archive.c_str(), &type, &width, &height, &dpiX, &dpiY, &mulX, &mulY, palette, info, &up,
                           &first, 1),
              0);
    // Dots per centimetre times 2.54 times 1000, cut to an integer: 47.24 gives 119989 and 39.37
    // gives 99999. Rounding instead would give one more in both cases.
    EXPECT_EQ(dpiX, int(47.24 * 2540));
    EXPECT_EQ(dpiY, int(39.37 * 2540));
    EXPECT_FALSE(unpackedFiles(stem).empty());  // kept for the band
    std::vector<uint8_t> rows(size_t(w) * h * 3);
    // All rows are asked for in one band, with w * 3 bytes from one row to the next and no
    // padding, which is what the comparison below assumes.
    EXPECT_EQ(getLoadBand()(rows.data(), h, w * 3), 0);
    getEndLoad()();
    EXPECT_TRUE(unpackedFiles(stem).empty());
    qtest::Raster theirs;
    ASSERT_TRUE(qloadtest::imageMagickDecode(src, theirs));
    // Our rows have three bytes per pixel and the reference four. Byte 7 is the green of pixel 2
    // and is compared with sample 2 * 4 + 1 = 9.
    for (int i = 0; i < w * h * 3; i++) ASSERT_EQ(rows[size_t(i)], theirs.samples[size_t(i / 3) * 4 + i % 3]);

    // Without the unzip setting, or with another name, it is not this format.
    const std::string renamed = dir.file(stem + ".zip");
    // The contents stay the same and only the extension changes, so the refusal that follows rests
    // on the name alone.
    ASSERT_EQ(rename(archive.c_str(), renamed.c_str()), 0);
    EXPECT_EQ(qloadtest::decode(registerLoadDIS, renamed).rc, 6);
}

TEST_F(TiffTest, DisArchiveWithoutItsImageIsNotThisFormat) {
    if (!qtest::haveTool("zip") || !qtest::haveTool("unzip")) GTEST_SKIP() << "zip missing";
    llibSetUnzipCommand("unzip -o -q");
    const std::string members = dir.path() + "/m";
    ASSERT_EQ(mkdir(members.c_str(), 0700), 0);
    const std::string stem = "noimg" + std::to_string(getpid());
    ASSERT_TRUE(qtest::writeFile(members + "/" + stem + ".MIC", std::string("cm|10|10\r\n")));
    const std::string archive = dir.file(stem + ".dis");
    ASSERT_EQ(qtest::run({"zip", "-q", "-j", archive, members + "/" + stem + ".MIC"}), 0);
    // No image member: the image does not open, so the archive is not this format.
    EXPECT_EQ(qloadtest::decode(registerLoadDIS, archive, LOADER_RGB, 1).rc, 6);
    // The resolution file was the archive's only member; if it was unpacked before the image
    // failed to open, it must be gone again.
    EXPECT_TRUE(unpackedFiles(stem).empty());
}

// An archive whose image member claims a gigabyte is refused as damaged
// before anything is unpacked (only claimed: nothing of it is written), and
// llibUnzipDIS says it was refused.
TEST_F(TiffTest, DisArchiveWithAMemberPastTheLimitIsRefusedUnpacked) {
    // Only unzip is looked for, because storedZip builds the archive without the zip tool.
    if (!qtest::haveTool("unzip")) GTEST_SKIP() << "unzip missing";
    llibSetUnzipCommand("unzip -o -q");
    const std::string stem = "huge" + std::to_string(getpid());
    const std::string archive = dir.file(stem + ".dis");
    // The third field is the claimed size, 2^30 bytes, while the member's real content is three
    // bytes. The second member gives no such figure.
    ASSERT_TRUE(qtest::writeFile(archive, qtest::storedZip({{stem + ".RAP", "II*", int64_t(1) << 30},
                                                            {stem + ".MIC", "cm|10|10\r\n"}})));
    EXPECT_EQ(qloadtest::decode(registerLoadDIS, archive, LOADER_RGB, 1).rc, LOADER_DAMAGED);
    EXPECT_TRUE(unpackedFiles(stem).empty());
    // Called directly, past the loader, to pin the return value that tells a refused archive
    // apart. The directory is checked again since this call could unpack files of its own.
    EXPECT_EQ(llibUnzipDIS(archive.c_str()), -2);
    EXPECT_TRUE(unpackedFiles(stem).empty());
}

TEST(DisHelpers, ParseLineAndRemoveSideFiles) {
    // A writable array rather than a literal, because the parser ends each field by putting a zero
    // byte over its separator; the string comparisons below depend on that.
    char line[] = "cm|47.24|39.37";
    short offsets[4] = {-1, -1, -1, -1};
    // The result is the number of fields, and the offsets count from the start of the line: here
    // 0, 3 and 9.
    EXPECT_EQ(llibParseLineJDN(line, offsets, 3), 3);
    EXPECT_STREQ(line + offsets[0], "cm");
    EXPECT_STREQ(line + offsets[1], "47.24");
    EXPECT_STREQ(line + offsets[2], "39.37");
    char two[] = "a|b|c|d";
    EXPECT_EQ(llibParseLineJDN(two, offsets, 2), 2);
    EXPECT_STREQ(two + offsets[1], "b|c|d");  // the rest is left alone
    char one[] = "plain";
    // A line without a separator counts as one field, not none.
    EXPECT_EQ(llibParseLineJDN(one, offsets, 3), 1);

    qtest::TempDir d;
    // Extensions in mixed case, to show that removal does not depend on it. The txt file shares
    // the stem but is not a side file, so it must survive.
    for (const char *ext : {"RAP", "MIC", "Bmp", "inf", "ndl", "NTG", "txt"})
        ASSERT_TRUE(qtest::writeFile(d.file(std::string("x.") + ext), std::string("1")));
    // The path names x.rap while the file is x.RAP, so the call has to work from the stem and
    // cannot rely on the exact name given.
    std::string p = d.file("x.rap");
    std::vector<char> buf(p.begin(), p.end());
    buf.push_back('\0');
    EXPECT_EQ(llibRemoveTmpFilesDIS(buf.data()), 0);
    EXPECT_EQ(qtest::listFiles(d.path()), std::vector<std::string>{d.file("x.txt")});
    // A path this short is refused with a nonzero result.
    char shortPath[] = "a.b";
    EXPECT_NE(llibRemoveTmpFilesDIS(shortPath), 0);
}

}  // namespace
