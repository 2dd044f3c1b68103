// The JPEG and PNG readers: type negotiation, resolutions, repeat
// multipliers, transparency, and refused or damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "qload.h"
#include "qtest.h"
#include "loader_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qloadtest::decode;
using qloadtest::Loaded;
using qloadtest::LoadRequest;

// ---------------------------------------------------------------------------
// PNG files put together chunk by chunk.

void chunk(Bytes &out, const char *type, const Bytes &data) {
    // The length field counts the data bytes alone, without type or CRC, so an empty IEND chunk
    // carries length 0 and still takes 12 bytes in the file.
    const uint32_t n = static_cast<uint32_t>(data.size());
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    // Type and data are joined first because a PNG chunk's CRC covers both, but not the length
    // before them. With a wrong CRC, a reader could refuse the file for a reason the test did not
    // intend.
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
}

// PNG stores its integers with the highest byte first, whatever the host order: 2835 is 0x0B13 and
// becomes 0, 0, 11, 19.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// `rows` are the packed rows without filter bytes.
Bytes makePng(int w, int h, int depth, int colourType, const std::vector<Bytes> &rows,
              const std::vector<std::pair<std::string, Bytes>> &extra = {}) {
    // The parameters are not checked against each other: the caller must pass h rows, each with
    // the packed bytes that w, depth and colour type call for. A 10 pixel row at 1 bit needs two
    // bytes, a 2 pixel RGB row at 8 bits needs six.
    Bytes out = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    Bytes ihdr = be32(static_cast<uint32_t>(w));
    Bytes hh = be32(static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), hh.begin(), hh.end());
    // The three zeros stand for deflate compression, the standard filter set and no interlacing,
    // so the rows follow each other once from top to bottom.
    ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(colourType), 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    // Extra chunks land between IHDR and IDAT in the order given. PNG wants PLTE, tRNS and pHYs
    // ahead of the image data, and PLTE ahead of tRNS, so a caller passing both must list the
    // palette first.
    for (const auto &e : extra) chunk(out, e.first.c_str(), e.second);
    Bytes raw;
    for (const auto &r : rows) {
        // Each row starts with its filter type; 0 means unfiltered, so the sample bytes written in
        // a test are the ones the decoder should see.
        raw.push_back(0);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    // compressBound gives the worst case size, which compress needs as room. compress then sets n
    // to the size really used, and the resize drops the rest so that no stray bytes end up in
    // IDAT.
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(n);
    compress(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
    z.resize(n);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

// A tEXt chunk holds the key, one zero byte and then the value. The value has no terminator, as
// the chunk length ends it.
Bytes text(const std::string &key, const std::string &value) {
    Bytes b(key.begin(), key.end());
    b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

// Every file a test writes goes through its own directory object, so an instance has to live as
// long as the paths it returned are in use.
struct Files {
    qloadtest::FixtureDir dir;
    std::string write(const Bytes &data, const std::string &ext = ".png") { return dir.write("f", ext, data); }
};

TEST(Png, RepeatMultipliersAndResolution) {
    Files f;
    // pHYs counts pixels per metre, while the loader reports thousandths of a dot per inch: 2835 x
    // 0.0254 is 72.009, reported as 72009, and 3780 gives 96.012, or 96012.
    Bytes phys = be32(2835);
    Bytes y = be32(3780);
    phys.insert(phys.end(), y.begin(), y.end());
    // Unit 1 means metre. With unit 0 the two numbers would give only an aspect ratio and no
    // resolution.
    phys.push_back(1);
    Loaded d = decode(registerLoadPNG, f.write(makePng(2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}},
                                                        {{"pHYs", phys}, {"tEXt", text("MulX", "3")},
                                                         {"tEXt", text("MulYard", "2")}})));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_RGB);
    EXPECT_EQ(d.info, "PNG");
    EXPECT_EQ(d.mulX, 3);
    EXPECT_EQ(d.mulY, 2);  // only four characters of the key are compared
    EXPECT_EQ(d.dpiX, 72009);
    EXPECT_EQ(d.dpiY, 96012);
    // The multipliers are reported but not applied: with mulX at 3 the row still has its two
    // pixels.
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 4, 5, 6}));

    // Without the pHYs and tEXt chunks the defaults show: a multiplier of 1 and a resolution of 0
    // for unknown.
    d = decode(registerLoadPNG, f.write(makePng(2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}})));
    EXPECT_EQ(d.mulX, 1);
    EXPECT_EQ(d.dpiX, 0);
}

TEST(Png, GreySamplesComeInvertedWithAMatchingPalette) {
    Files f;
    // The two bytes hold the samples 0, 15, 8 and 10, which arrive as 15, 0, 7 and 5. The palette
    // runs backwards too, so the colours are kept: black sample 0 becomes index 15, whose entry is
    // 255 - 17 x 15 = 0.
    Loaded d = decode(registerLoadPNG, f.write(makePng(4, 1, 4, 0, {{0x0F, 0x8A}})));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_INDEXED);
    EXPECT_EQ(d.pixels, (Bytes{15, 0, 7, 5}));  // 15 - sample
    for (int i = 0; i < 16; i++) EXPECT_EQ(d.palette[i * 3], 255 - 17 * i);

    d = decode(registerLoadPNG, f.write(makePng(10, 1, 1, 0, {{0xF0, 0x40}})));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_BILEVEL);
    EXPECT_EQ(d.pixels[0], 0x0F);  // the white pixels are clear, the black ones set
    // Ten pixels use only the top two bits of the second byte; the mask leaves out the padding,
    // whose value is not tested. The samples 0 and 1 there invert to 1 and 0, hence 0x80.
    EXPECT_EQ(d.pixels[1] & 0xC0, 0x80);
    EXPECT_EQ(Bytes(d.palette, d.palette + 6), (Bytes{0, 0, 0, 255, 255, 255}));
}

TEST(Png, TransparentGreyLandsOnItsOwnPixels) {
    Files f;
    // Grey 10 is transparent; 245 (which inverts to 10) stays opaque.
    Loaded d = decode(registerLoadPNG, f.write(makePng(3, 1, 8, 0, {{10, 245, 128}}, {{"tRNS", {0, 10}}})));
    ASSERT_EQ(d.code(), 0);
    ASSERT_EQ(d.type, LOADER_RGBA);
    EXPECT_EQ(d.pixels, (Bytes{10, 10, 10, 0, 245, 245, 245, 255, 128, 128, 128, 255}));

    // Two bits per sample: grey 1 (85) is transparent, 2 (170) is not.
    d = decode(registerLoadPNG, f.write(makePng(4, 1, 2, 0, {{0x1B}}, {{"tRNS", {0, 1}}})));
    // 0x1B is 00 01 10 11, the samples 0 to 3, which widen to 8 bits by a factor of 85.
    ASSERT_EQ(d.code(), 0);
    ASSERT_EQ(d.type, LOADER_RGBA);
    EXPECT_EQ(d.pixels, (Bytes{0, 0, 0, 255, 85, 85, 85, 0, 170, 170, 170, 255, 255, 255, 255, 255}));

    // Sixteen bits: only the exact value is transparent.
    d = decode(registerLoadPNG,
               f.write(makePng(2, 1, 16, 0, {{0x12, 0x34, 0x12, 0x35}}, {{"tRNS", {0x12, 0x34}}})));
    ASSERT_EQ(d.code(), 0);
    ASSERT_EQ(d.type, LOADER_RGBA);
    // Both samples, 0x1234 and 0x1235, share the high byte 0x12. The match with tRNS therefore has
    // to be made on all 16 bits; after a cut to 8 bits both pixels would turn transparent.
    EXPECT_EQ(d.pixels[3], 0);
    EXPECT_EQ(d.pixels[7], 255);
    EXPECT_EQ(d.pixels[0], 0x12);

    // A bilevel image keeps its bits and drops the transparent value.
    d = decode(registerLoadPNG, f.write(makePng(8, 1, 1, 0, {{0x0F}}, {{"tRNS", {0, 1}}})));
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_BILEVEL);
    EXPECT_EQ(d.pixels[0], 0xF0);
}

TEST(Png, PaletteTransparencyGivesRGBA) {
    Files f;
    // tRNS may be shorter than the palette. Here it covers entries 0 and 1, and entry 2 without a
    // value becomes opaque, alpha 255.
    Loaded d = decode(registerLoadPNG, f.write(makePng(3, 1, 8, 3, {{0, 1, 2}},
                                                        {{"PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90}},
                                                         {"tRNS", {0, 128}}})));
    ASSERT_EQ(d.code(), 0);
    ASSERT_EQ(d.type, LOADER_RGBA);
    EXPECT_EQ(d.pixels, (Bytes{10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}));
    // An RGB image with a transparent colour stays RGB.
    d = decode(registerLoadPNG, f.write(makePng(1, 1, 8, 2, {{1, 2, 3}}, {{"tRNS", {0, 1, 0, 2, 0, 3}}})));
    EXPECT_EQ(d.type, LOADER_RGB);
}

TEST(Png, RefusedAndDamaged) {
    Files f;
    EXPECT_EQ(decode(registerLoadPNG, f.dir.file("missing.png")).rc, LOADER_CANNOT_READ);
    EXPECT_EQ(decode(registerLoadPNG, f.write(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0})).rc,
              LOADER_NOT_THIS);
    const Bytes good = makePng(16, 16, 8, 0, std::vector<Bytes>(16, Bytes(16, 7)));
    // The signature and IHDR take 33 bytes, so a cut at 40 falls inside the header of the IDAT
    // chunk. The failure comes before any row and shows in rc.
    EXPECT_EQ(decode(registerLoadPNG, f.write(Bytes(good.begin(), good.begin() + 40))).rc,
              LOADER_CANNOT_READ);
    // The cut removes the 12 bytes of IEND, the 4 byte CRC of IDAT and the last 4 bytes of its
    // data. The header is intact, so rc is 0 and the damage appears in band; a caller has to look
    // at both.
    Loaded d = decode(registerLoadPNG, f.write(Bytes(good.begin(), good.end() - 20)));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.band, LOADER_CANNOT_READ);
}

// ---------------------------------------------------------------------------
// JPEG files from ImageMagick.

std::string makeJpeg(Files &f, const std::vector<std::string> &options) {
    std::string p = f.dir.fresh("j", ".jpg");
    // The order matters to convert: -size must stand before the gradient it sizes, and the options
    // act on the image once it exists, before the output path.
    std::vector<std::string> argv = {"convert", "-size", "48x32", "gradient:#ff2000-#0040ff"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(p);
    // EXPECT is needed here, as the ASSERT macros return without a value and do not compile in a
    // function that returns a string. After a failure the path still comes back and the test goes
    // on.
    EXPECT_EQ(qtest::run(argv), 0);
    return p;
}

// A caller that streams asks for the rows in bands: an interlaced PNG gives
// in bands of 5 rows the pixels its plain twin of the PNG suite gives whole.
TEST(Png, InterlacedImagesInBands) {
    // In the PNG suite, basn files are plain and basi files interlaced, with the same name ending
    // for the same picture. The ending gives colour type and bit depth: 3p08 is a palette image of
    // 8 bits.
    const std::string suite = qtest::testdataDir() + "/pngsuite/png/";
    for (const char *name : {"0g08", "2c08", "3p08", "4a08", "6a08", "0g01", "2c16"}) {
        SCOPED_TRACE(name);
        const Loaded whole = qloadtest::load(suite + "basn" + name + ".png", LoadRequest{});
        LoadRequest banded;
        banded.bands = 7;  // 32 rows: six bands of 4 and one of 8
        const Loaded interlaced = qloadtest::load(suite + "basi" + name + ".png", banded);
        ASSERT_EQ(whole.code(), LOADER_OK);
        ASSERT_EQ(interlaced.code(), LOADER_OK);
        EXPECT_EQ(interlaced.type, whole.type);
        EXPECT_TRUE(interlaced.pixels == whole.pixels);
    }
}

TEST(Jpeg, GreyscaleComesIndexedWithAGreyPaletteOnLoad) {
    if (!qloadtest::haveImageMagick()) GTEST_SKIP() << "no ImageMagick";
    Files f;
    const std::string p = makeJpeg(f, {"-colorspace", "Gray"});
    // The last argument 0 asks for a probe, which already knows type and size from the header.
    // Grey comes indexed although the preset asks for RGB.
    Loaded probe = decode(registerLoadJPEG, p, LOADER_RGB, 0);
    ASSERT_EQ(probe.code(), 0);
    EXPECT_EQ(probe.type, LOADER_INDEXED);
    EXPECT_EQ(probe.info, "JPEG");
    EXPECT_EQ(probe.width, 48);
    EXPECT_EQ(Bytes(probe.palette, probe.palette + 768), Bytes(768, 0));  // no palette from a probe

    Loaded d = decode(registerLoadJPEG, p, LOADER_RGB, 1);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_INDEXED);
    for (int i = 0; i < 256; i++) ASSERT_EQ(d.palette[i * 3 + 2], i);
    // libjpeg's quantiser puts some greys one step down: the same library
    // asked for the same 256 colours is the reference.
    if (!qtest::haveTool("djpeg")) GTEST_SKIP() << "no djpeg";
    std::string pgm;
    ASSERT_EQ(qtest::run({"djpeg", "-colors", "256", "-pnm", p}, &pgm), 0);
    qtest::Raster raw;
    ASSERT_TRUE(qtest::parsePnm(Bytes(pgm.begin(), pgm.end()), raw));
    // The loader's indexed pixels and djpeg's raster are both brought to RGBA first, so the
    // comparison is about colours and not index numbers. An empty string means no difference.
    EXPECT_EQ(qloadtest::compareRGBA(qloadtest::toRGBA(d), qloadtest::widenToRGBA(raw, false), false), "");
}

TEST(Jpeg, TypePresetChoosesPaletteOrTrueColour) {
    if (!qloadtest::haveImageMagick()) GTEST_SKIP() << "no ImageMagick";
    Files f;
    const std::string p = makeJpeg(f, {"-density", "300", "-units", "PixelsPerInch"});
    Loaded d = decode(registerLoadJPEG, p, LOADER_RGB);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_RGB);
    // Resolutions are in thousandths here as well: 300 dots per inch become 300000.
    EXPECT_EQ(d.dpiX, 300000);
    EXPECT_EQ(d.dpiY, 300000);
    qtest::Raster theirs;
    ASSERT_TRUE(qloadtest::imageMagickDecode(p, theirs));
    EXPECT_EQ(qloadtest::compareRGBA(qloadtest::toRGBA(d), theirs, false), "");

    d = decode(registerLoadJPEG, p, LOADER_INDEXED);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_INDEXED);
    int highest = 0;
    for (uint8_t v : d.pixels) highest = std::max<int>(highest, v);
    // The two bounds pin the palette's use from both sides: indices stay within the first 128
    // entries, and more than nine entries are in reach, so a picture collapsed to a few colours
    // fails.
    EXPECT_LT(highest, 128);
    EXPECT_GT(highest, 8);
    // Close to the true colours: the gradient needs few colours.
    EXPECT_EQ(qloadtest::compareRGBA(qloadtest::toRGBA(d), theirs, false, 24), "");

    d = decode(registerLoadJPEG, makeJpeg(f, {"-density", "100", "-units", "PixelsPerCentimeter"}), LOADER_RGB, 0);
    ASSERT_EQ(d.code(), 0);
    // A density per centimetre is not converted: 100 per centimetre would be 254 dots per inch,
    // yet both axes report 0, the value for unknown.
    EXPECT_EQ(d.dpiX, 0);
    EXPECT_EQ(d.dpiY, 0);
    // Unequal densities: each axis keeps its own.
    d = decode(registerLoadJPEG, makeJpeg(f, {"-density", "300x150", "-units", "PixelsPerInch"}), LOADER_RGB, 0);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.dpiX, 300000);
    EXPECT_EQ(d.dpiY, 150000);
}

TEST(Jpeg, CmykBecomesRGB) {
    if (!qloadtest::haveImageMagick()) GTEST_SKIP() << "no ImageMagick";
    Files f;
    const std::string p = makeJpeg(f, {"-colorspace", "CMYK"});
    // The preset has no say for CMYK: even a request for indexed pixels gets RGB, so callers must
    // go by the returned type.
    for (int preset : {LOADER_RGB, LOADER_INDEXED}) {
        Loaded d = decode(registerLoadJPEG, p, preset);
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.type, LOADER_RGB);
        // ImageMagick converts its own (inverted) CMYK to RGB the same way.
        std::string ppm;
        ASSERT_EQ(qtest::run({"convert", p, "-colorspace", "sRGB", "-depth", "8", "pam:-"}, &ppm), 0);
        qtest::Raster raw;
        ASSERT_TRUE(qtest::parsePnm(Bytes(ppm.begin(), ppm.end()), raw));
        EXPECT_EQ(qloadtest::compareRGBA(qloadtest::toRGBA(d), qloadtest::widenToRGBA(raw, false), false, 3), "");
    }
}

TEST(Jpeg, RefusedFiles) {
    Files f;
    // A header that cannot be read (no file, an empty file) is not a JPEG header.
    EXPECT_EQ(decode(registerLoadJPEG, f.dir.file("missing.jpg")).rc, LOADER_NOT_THIS);
    EXPECT_EQ(decode(registerLoadJPEG, f.write(Bytes{}, ".jpg")).rc, LOADER_NOT_THIS);
    // The bytes begin with another format's signature instead of the FF D8 that opens a JPEG, so
    // the extension .jpg alone does not get a file accepted.
    EXPECT_EQ(decode(registerLoadJPEG, f.write(Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0}, ".jpg")).rc,
              LOADER_NOT_THIS);
    // A JPEG start with no usable header after it.
    EXPECT_EQ(decode(registerLoadJPEG, f.write(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, ".jpg"))
                  .rc,
              LOADER_NOT_THIS);
}

}  // namespace
