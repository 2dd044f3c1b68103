// Files written by ImageMagick and netpbm during the test decode to the same
// pixels as ImageMagick's own decode, for every variant the BMP, PCX, PNM and
// GIF readers take; the variants they refuse give their fixed codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qload.h"
#include "qtest.h"
#include "loader_test_support.h"

namespace {

using qloadtest::compareRGBA;
using qloadtest::decode;
using qloadtest::Loaded;

// A deterministic picture of `colours` colours (the first is white, so every
// channel reaches 255), optionally with a varying alpha channel.
std::vector<uint8_t> makePicture(int w, int h, int colours, bool alpha, bool blackWhite = false) {
    std::vector<uint8_t> table(static_cast<size_t>(colours) * 3);
    uint32_t seed = 12345;
    for (auto &v : table) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 16);
    }
    table[0] = table[1] = table[2] = 255;
    if (blackWhite) {
        table.assign({255, 255, 255, 0, 0, 0});
        colours = 2;
    }
    std::string head = alpha ? "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                                   "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                             : "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int c = (x * 7 + y * 13 + x * y) % colours;
            out.insert(out.end(), &table[c * 3], &table[c * 3 + 3]);
            if (alpha) out.push_back(static_cast<uint8_t>((x * 255) / (w - 1)));
        }
    return out;
}

struct Variant {
    const char *name;
    const char *outName;
    int colours;
    bool alpha;
    bool blackWhite;
    std::vector<std::string> command;  // "IN" and "OUT" stand for the two files; no OUT: standard output
    int loader;                        // the index detection must give
    const char *reference = "convert";  // the independent decoder
};

class RoundTrip : public ::testing::TestWithParam<Variant> {};

TEST_P(RoundTrip, SamePixelsAsImageMagick) {
    const Variant &v = GetParam();
    for (size_t i = 0; i < v.command.size(); i++) {
        if ((i == 0 || v.command[i - 1] == "|") && !qtest::haveTool(v.command[i])) GTEST_SKIP() << "no " << v.command[i];
    }
    if (!qloadtest::haveImageMagick()) GTEST_SKIP() << "no ImageMagick";
    qtest::TempDir dir;
    const std::string in = dir.file(v.alpha ? "in.pam" : "in.ppm");
    const std::string out = dir.file(v.outName);
    ASSERT_TRUE(qtest::writeFile(in, makePicture(37, 23, v.colours, v.alpha, v.blackWhite)));
    // Stages separated by "|" each read the previous stage's output.
    std::string stageIn = in;
    std::vector<std::string> argv;
    bool toStdout = true;
    for (size_t i = 0; i <= v.command.size(); i++) {
        if (i < v.command.size() && v.command[i] != "|") {
            const std::string &a = v.command[i];
            if (a == "IN") {
                argv.push_back(stageIn);
            } else if (a.size() >= 3 && a.compare(a.size() - 3, 3, "OUT") == 0) {
                argv.push_back(a.substr(0, a.size() - 3) + out);
                toStdout = false;
            } else {
                argv.push_back(a);
            }
            continue;
        }
        std::string text;
        ASSERT_EQ(qtest::run(argv, toStdout ? &text : nullptr), 0) << argv[0];
        if (i < v.command.size()) stageIn = dir.file("stage" + std::to_string(i));
        if (toStdout) {
            ASSERT_TRUE(qtest::writeFile(i < v.command.size() ? stageIn : out, text));
        }
        argv.clear();
    }

    ASSERT_EQ(returnLoaderFunctions(0, out.c_str()), v.loader);
    Loaded d = decode(nullptr, out, LOADER_RGB, 1, 5);
    ASSERT_EQ(d.code(), 0) << "tryLoad " << d.rc << " loadBand " << d.band;
    qtest::Raster ours = qloadtest::toRGBA(d), theirs;
    if (v.reference == std::string("pcxtoppm")) {
        // ImageMagick turns the two entries of a 1-bit PCX round; netpbm's
        // own reader follows the header palette, as the file's writer meant.
        std::string ppm;
        ASSERT_EQ(qtest::run({"pcxtoppm", out}, &ppm), 0);
        qtest::Raster raw;
        ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(ppm.begin(), ppm.end()), raw));
        theirs = qloadtest::widenToRGBA(raw, false);
    } else {
        ASSERT_TRUE(qloadtest::imageMagickDecode(out, theirs));
    }
    EXPECT_EQ(compareRGBA(ours, theirs, d.type == LOADER_RGBA), "") << v.name << " type " << d.type;
    if (v.alpha) {
        EXPECT_EQ(d.type, LOADER_RGBA);
    }
}

std::vector<std::string> im(std::vector<std::string> opts, const std::string &out) {
    std::vector<std::string> c = {"convert", "IN"};
    c.insert(c.end(), opts.begin(), opts.end());
    c.push_back(out);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Bmp, RoundTrip,
    ::testing::Values(
        Variant{"bmp1", "a.bmp", 2, false, true, im({"-type", "bilevel", "-compress", "None"}, "bmp3:OUT"), 23},
        Variant{"bmp4", "a.bmp", 16, false, false, im({"-type", "Palette", "-compress", "None"}, "bmp3:OUT"), 23},
        Variant{"bmp8", "a.BMP", 200, false, false, im({"-type", "Palette", "-compress", "None"}, "bmp3:OUT"), 23},
        Variant{"bmp24", "a.bmp", 200, false, false, im({"-type", "TrueColor"}, "bmp3:OUT"), 23},
        Variant{"bmp32", "a.bmp", 200, true, false, im({"-define", "bmp3:alpha=true"}, "bmp3:OUT"), 23}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Pcx, RoundTrip,
    ::testing::Values(Variant{"pcx8", "a.pcx", 200, false, false, im({"-type", "Palette"}, "pcx:OUT"), 3},
                      Variant{"pcx24", "a.pcx", 200, false, false, im({"-type", "TrueColor"}, "pcx:OUT"), 3},
                      Variant{"pcx1", "a.pcx", 2, false, true, {"ppmtopcx", "IN"}, 3, "pcxtoppm"},
                      Variant{"pcx4planes", "a.pcx", 16, false, false, {"ppmtopcx", "IN"}, 3},
                      Variant{"pcx4packed", "a.pcx", 16, false, false, {"ppmtopcx", "-packed", "IN"}, 3},
                      Variant{"pcx2packed", "a.pcx", 4, false, false, {"ppmtopcx", "-packed", "IN"}, 3}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Pnm, RoundTrip,
    ::testing::Values(Variant{"p4", "a.pbm", 2, false, true, im({"-type", "bilevel"}, "pbm:OUT"), 11},
                      Variant{"p5", "a.pgm", 200, false, false, im({"-colorspace", "Gray"}, "pgm:OUT"), 11},
                      Variant{"p5max15", "a.pgm", 200, false, false, {"ppmtopgm", "IN", "|", "pnmdepth", "15", "IN"}, 11},
                      Variant{"p6", "a.ppm", 200, false, false, im({}, "ppm:OUT"), 11},
                      Variant{"p5netpbm", "a.pgm", 200, false, false, {"ppmtopgm", "IN"}, 11}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Gif, RoundTrip,
    ::testing::Values(Variant{"gif2", "a.gif", 2, false, false, im({"-colors", "2"}, "gif:OUT"), 1},
                      Variant{"gif3", "a.gif", 3, false, false, im({}, "gif:OUT"), 1},
                      Variant{"gif16", "a.gif", 16, false, false, im({}, "gif:OUT"), 1},
                      Variant{"gif100", "a.gif", 100, false, false, im({}, "gif:OUT"), 1},
                      Variant{"gif256", "a.gif", 700, false, false, im({"-colors", "256"}, "gif:OUT"), 1}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Variants the readers refuse: each gives exactly its fixed result.

// Edits of a written file: the BMP turned top-down, the GIF's first image
// given a colour table of its own.
void topDown(std::vector<uint8_t> &b) {
    int32_t h = static_cast<int32_t>(b[22] | b[23] << 8 | b[24] << 16 | static_cast<uint32_t>(b[25]) << 24);
    uint32_t neg = static_cast<uint32_t>(-h);
    for (int i = 0; i < 4; i++) b[22 + i] = static_cast<uint8_t>(neg >> (8 * i));
}

void localColourTable(std::vector<uint8_t> &b) {
    const size_t tableBytes = 3u * (2u << (b[10] & 7));
    const std::vector<uint8_t> table(b.begin() + 13, b.begin() + 13 + static_cast<long>(tableBytes));
    size_t p = 13 + tableBytes;
    while (b[p] == 0x21) {
        p += 2;
        while (b[p]) p += b[p] + 1u;
        p++;
    }
    ASSERT_EQ(b[p], 0x2C);
    b[p + 9] = static_cast<uint8_t>(0x80 | (b[10] & 7));
    b.insert(b.begin() + static_cast<long>(p + 10), table.begin(), table.end());
}

void noGlobalTable(std::vector<uint8_t> &b) { b[10] &= 0x7F; }

struct Refused {
    const char *name;
    const char *outName;
    std::vector<std::string> convertOptions;  // convert IN OPTIONS... FORMAT:OUT
    void (*edit)(std::vector<uint8_t> &);
    int detected;           // what detection gives
    void (*reader)();       // the reader asked (null: the one detected)
    int code;               // its tryLoad result
};

TEST(RefusedVariants, GiveTheirFixedCodes) {
    if (!qloadtest::haveImageMagick()) GTEST_SKIP() << "no ImageMagick";
    const Refused cases[] = {
        {"RLE8 BMP", "a.bmp", {"-type", "Palette", "-compress", "RLE", "bmp3:"}, nullptr, 23, nullptr, LOADER_NOT_THIS},
        {"bit-field BMP", "a.bmp", {"-define", "bmp:subtype=RGB565", "bmp:"}, nullptr, 23, nullptr, LOADER_NOT_THIS},
        {"top-down BMP", "a.bmp", {"-type", "TrueColor", "bmp3:"}, topDown, 23, nullptr, LOADER_DAMAGED},
        {"interlaced GIF", "a.gif", {"-interlace", "GIF", "gif:"}, nullptr, 1, nullptr, LOADER_UNSUPPORTED},
        {"GIF with a local colour table", "a.gif", {"gif:"}, localColourTable, 1, nullptr, LOADER_UNSUPPORTED},
        {"GIF without a global colour table", "a.gif", {"gif:"}, noGlobalTable, 1, nullptr, LOADER_UNSUPPORTED},
        {"plain P1", "a.pbm", {"-type", "bilevel", "-compress", "None", "pbm:"}, nullptr, 8, registerLoadPBM,
         LOADER_NOT_THIS},
        {"plain P2", "a.pgm", {"-compress", "None", "pgm:"}, nullptr, 8, registerLoadPBM, LOADER_NOT_THIS},
        {"plain P3", "a.ppm", {"-compress", "None", "ppm:"}, nullptr, 8, registerLoadPBM, LOADER_NOT_THIS},
        {"16-bit P6", "a.ppm", {"-depth", "16", "ppm:"}, nullptr, 11, nullptr, LOADER_DAMAGED},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        qtest::TempDir dir;
        const std::string in = dir.file("in.ppm"), out = dir.file(c.outName);
        ASSERT_TRUE(qtest::writeFile(in, makePicture(37, 23, 16, false)));
        std::vector<std::string> argv = {"convert", in};
        argv.insert(argv.end(), c.convertOptions.begin(), c.convertOptions.end());
        argv.back() += out;
        ASSERT_EQ(qtest::run(argv), 0);
        if (c.edit) {
            auto bytes = qtest::readFile(out);
            c.edit(bytes);
            ASSERT_TRUE(qtest::writeFile(out, bytes));
        }
        EXPECT_EQ(returnLoaderFunctions(0, out.c_str()), c.detected);
        EXPECT_EQ(decode(c.reader, out).rc, c.code);
    }
}

}  // namespace
