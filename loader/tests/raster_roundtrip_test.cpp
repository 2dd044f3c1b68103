// RoundTripFiles written by ImageMagick and netpbm during the test decode to the same
// pixels as ImageMagick's own decode, for every variant the BMP, PCX, PNM and
// GIF readers take; the variants they refuse give their fixed codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "qload.h"
#include "qmagick.h"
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
    // A fixed seed and unsigned arithmetic that wraps modulo 2^32 give the same bytes on each run.
    // The value comes from bits 16 to 23 because the low bits of such a generator repeat after
    // short periods.
    for (auto &v : table) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 16);
    }
    table[0] = table[1] = table[2] = 255;
    // The colour count must drop to 2 together with the table, since the modulo below uses it as
    // the bound of the table index.
    if (blackWhite) {
        table.assign({255, 255, 255, 0, 0, 0});
        colours = 2;
    }
    // P6 has no room for an alpha sample, so a picture with alpha is written as PAM. Both headers
    // state a maximum of 255, hence one byte per sample.
    std::string head = alpha ? "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                                   "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                             : "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The x * y term keeps rows from being mere shifted copies of each other. With 16
            // colours, x = 2 and y = 1 give 14 + 13 + 2 = 29, so entry 13, whose bytes start at
            // 39.
            int c = (x * 7 + y * 13 + x * y) % colours;
            out.insert(out.end(), &table[c * 3], &table[c * 3 + 3]);
            // Alpha runs from 0 in the left column to 255 in the right one; at width 37, x = 18
            // gives 4590 / 36 = 127. The division needs a width of at least 2.
            if (alpha) out.push_back(static_cast<uint8_t>((x * 255) / (w - 1)));
        }
    return out;
}

// One round-trip case: the picture to draw, the command that turns it into the format under test,
// and what the reader is measured against. The tables below fill it by position, so the order of
// the fields matters.
struct Variant {
    const char *name;
    // Appended to the variant's name, so "bmp8" with "a.BMP" gives "bmp8-a.BMP"; the suffix and
    // its case survive into the path that detection sees.
    const char *outName;
    int colours;
    bool alpha;
    bool blackWhite;
    // No shell is involved: a "|" element ends one stage and starts the next. OUT may carry a
    // prefix, so "bmp3:OUT" becomes "bmp3:" followed by the path.
    std::vector<std::string> command;  // "IN" and "OUT" stand for the two files; no OUT: standard output
    int loader;                        // the index detection must give
    // Any value other than "convert" keeps the variant out of the batch decode, and the test must
    // then produce the reference itself, as it does for "pcxtoppm".
    const char *reference = "convert";  // the independent decoder
};

// Builds a one-stage command. The leading "convert" is what the RoundTripFiles constructor looks
// at to put the variant into the shared batch instead of running it through runStages.
std::vector<std::string> im(std::vector<std::string> opts, const std::string &out) {
    std::vector<std::string> c = {"convert", "IN"};
    c.insert(c.end(), opts.begin(), opts.end());
    c.push_back(out);
    return c;
}

const Variant kBmp[] = {
    {"bmp1", "a.bmp", 2, false, true, im({"-type", "bilevel", "-compress", "None"}, "bmp3:OUT"), 23},
    {"bmp4", "a.bmp", 16, false, false, im({"-type", "Palette", "-compress", "None"}, "bmp3:OUT"), 23},
    {"bmp8", "a.BMP", 200, false, false, im({"-type", "Palette", "-compress", "None"}, "bmp3:OUT"), 23},
    {"bmp24", "a.bmp", 200, false, false, im({"-type", "TrueColor"}, "bmp3:OUT"), 23},
    {"bmp32", "a.bmp", 200, true, false, im({"-define", "bmp3:alpha=true"}, "bmp3:OUT"), 23}};

const Variant kPcx[] = {{"pcx8", "a.pcx", 200, false, false, im({"-type", "Palette"}, "pcx:OUT"), 3},
                        {"pcx24", "a.pcx", 200, false, false, im({"-type", "TrueColor"}, "pcx:OUT"), 3},
                        {"pcx1", "a.pcx", 2, false, true, {"ppmtopcx", "IN"}, 3, "pcxtoppm"},
                        {"pcx4planes", "a.pcx", 16, false, false, {"ppmtopcx", "IN"}, 3},
                        {"pcx4packed", "a.pcx", 16, false, false, {"ppmtopcx", "-packed", "IN"}, 3},
                        {"pcx2packed", "a.pcx", 4, false, false, {"ppmtopcx", "-packed", "IN"}, 3}};

// p5max15 has two stages: ppmtopgm's output is saved as "p5max15-stage2", 2 being the position of
// the "|", and pnmdepth reads that file. Its samples end at 15, so the reader has to scale them to
// match an 8-bit decode.
const Variant kPnm[] = {{"p4", "a.pbm", 2, false, true, im({"-type", "bilevel"}, "pbm:OUT"), 11},
                        {"p5", "a.pgm", 200, false, false, im({"-colorspace", "Gray"}, "pgm:OUT"), 11},
                        {"p5max15", "a.pgm", 200, false, false, {"ppmtopgm", "IN", "|", "pnmdepth", "15", "IN"}, 11},
                        {"p6", "a.ppm", 200, false, false, im({}, "ppm:OUT"), 11},
                        {"p5netpbm", "a.pgm", 200, false, false, {"ppmtopgm", "IN"}, 11}};

// Three colours do not fill a GIF table, whose size is a power of two, so gif3 covers a table with
// a spare entry. gif256 starts from a 700-colour picture that convert must first reduce.
const Variant kGif[] = {{"gif2", "a.gif", 2, false, false, im({"-colors", "2"}, "gif:OUT"), 1},
                        {"gif3", "a.gif", 3, false, false, im({}, "gif:OUT"), 1},
                        {"gif16", "a.gif", 16, false, false, im({}, "gif:OUT"), 1},
                        {"gif100", "a.gif", 100, false, false, im({}, "gif:OUT"), 1},
                        {"gif256", "a.gif", 700, false, false, im({"-colors", "256"}, "gif:OUT"), 1}};

// ---------------------------------------------------------------------------
// Variants the readers refuse: each gives exactly its fixed result.

// Edits of a written file: the BMP turned top-down, the GIF's first image
// given a colour table of its own.
void topDown(std::vector<uint8_t> &b) {
    // The BMP height is a signed little-endian number at bytes 22 to 25, and a negative one means
    // top-down. The cast on the top byte avoids shifting into the sign bit of an int.
    int32_t h = static_cast<int32_t>(b[22] | b[23] << 8 | b[24] << 16 | static_cast<uint32_t>(b[25]) << 24);
    uint32_t neg = static_cast<uint32_t>(-h);
    // A height of 23 becomes 0xFFFFFFE9, stored as E9 FF FF FF. The pixel rows are left in place;
    // the header alone changes.
    for (int i = 0; i < 4; i++) b[22 + i] = static_cast<uint8_t>(neg >> (8 * i));
}

void localColourTable(std::vector<uint8_t> &b) {
    // The low three bits of byte 10 hold n for a table of 2 << n entries of three bytes: n = 3
    // gives 16 entries, 48 bytes. The table follows the 13 bytes of signature and screen
    // descriptor.
    const size_t tableBytes = 3u * (2u << (b[10] & 7));
    // A separate copy is needed because a vector must not be given a range of its own elements to
    // insert.
    const std::vector<uint8_t> table(b.begin() + 13, b.begin() + 13 + static_cast<long>(tableBytes));
    size_t p = 13 + tableBytes;
    // Extension blocks may stand before the first image. Each is 0x21, a label, then sub-blocks
    // that start with their length, up to a zero length.
    while (b[p] == 0x21) {
        p += 2;
        while (b[p]) p += b[p] + 1u;
        // Steps over the zero that ended the sub-blocks, to the start of the next block.
        p++;
    }
    ASSERT_EQ(b[p], 0x2C);
    // The flags follow the separator and four 16-bit fields, 1 + 8 = 9 bytes. Bit 7 announces a
    // local table and the low bits repeat the global size, so it must agree with the bytes
    // inserted next.
    b[p + 9] = static_cast<uint8_t>(0x80 | (b[10] & 7));
    // The table belongs right after the 10-byte image descriptor, ahead of the compressed data.
    b.insert(b.begin() + static_cast<long>(p + 10), table.begin(), table.end());
}

// Clears the flag alone; the table's bytes stay in the file.
void noGlobalTable(std::vector<uint8_t> &b) { b[10] &= 0x7F; }

struct Refused {
    const char *name;
    const char *outName;
    // The last element must be the format prefix with its colon, because the output path is
    // appended to it: "bmp3:" turns into "bmp3:" plus the path.
    std::vector<std::string> convertOptions;  // convert IN OPTIONS... FORMAT:OUT
    void (*edit)(std::vector<uint8_t> &);
    int detected;           // what detection gives
    void (*reader)();       // the reader asked (null: the one detected)
    int code;               // its tryLoad result
};

// The plain PNM rows name registerLoadPBM because detection gives them index 8, while the binary
// PNM files go to 11; without it the PNM reader would not be the one asked.
const Refused kRefused[] = {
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

// ---------------------------------------------------------------------------
// The files of every case, made before the first test reads one: all that
// ImageMagick writes by one convert, netpbm's by netpbm, then ImageMagick's
// decode of the round-trip files by one convert more.

struct MadeFile {
    // A non-empty skip makes the test skip, a non-empty failed makes it fail; with both empty the
    // file was written.
    std::string skip;     // why the case cannot be made here
    std::string failed;   // the tool that failed to write the file
    std::string file;     // the written file
    qtest::Raster theirs; // ImageMagick's decode (round trips it is the reference of)
};

// Runs a variant's netpbm stages; "" or the stage that failed.
std::string runStages(const Variant &v, const qtest::TempDir &dir, const std::string &in, const std::string &out) {
    // Stages separated by "|" each read the previous stage's output.
    std::string stageIn = in;
    std::vector<std::string> argv;
    bool toStdout = true;
    // The loop runs one step past the end so that the last stage, which has no "|" after it, is
    // run as well.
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
        if (qtest::run(argv, toStdout ? &text : nullptr) != 0) return argv[0];
        // This comes after the run, whose arguments already hold the old input, and before the
        // write below, which stores the captured output under the new name.
        if (i < v.command.size()) stageIn = dir.file(std::string(v.name) + "-stage" + std::to_string(i));
        if (toStdout && !qtest::writeFile(i < v.command.size() ? stageIn : out, text)) return argv[0] + " (writing)";
        argv.clear();
    }
    return "";
}

// Visits the variants in table order. A return inside the callback ends that one variant, not the
// walk.
template <class F>
void forEachVariant(F f) {
    for (const Variant &v : kBmp) f(v);
    for (const Variant &v : kPcx) f(v);
    for (const Variant &v : kPnm) f(v);
    for (const Variant &v : kGif) f(v);
}

// Owns the files of both tests. The first request builds the single instance, and with it the
// whole set, even if one test was selected; later requests are map lookups.
class RoundTripFiles {
public:
    static const MadeFile &roundTrip(const std::string &name) { return get().made_.at("round trip " + name); }
    // These entries exist only when ImageMagick was found, and at() throws for an absent key, so a
    // caller checks for the tool first.
    static const MadeFile &refused(const std::string &name) { return get().made_.at("refused " + name); }

private:
    static RoundTripFiles &get() {
        static RoundTripFiles files;
        return files;
    }

    RoundTripFiles() {
        const bool magick = qloadtest::haveImageMagick();
        std::vector<std::vector<std::string>> writes;
        // Grows in step with `writes`, so that the batch's outcome can be credited to its cases.
        std::vector<std::string> written;  // the keys of `writes`
        std::vector<const Variant *> netpbm;
        forEachVariant([&](const Variant &v) {
            // The entry is created before any check, so a skipped variant can still be looked up
            // and give its reason.
            MadeFile &m = made_["round trip " + std::string(v.name)];
            for (size_t i = 0; i < v.command.size(); i++) {
                // The first word of a stage is its program. The first one missing is the one
                // reported.
                if ((i == 0 || v.command[i - 1] == "|") && !qtest::haveTool(v.command[i]) && m.skip.empty())
                    m.skip = "no " + v.command[i];
            }
            // Variants written by netpbm need ImageMagick too, even the one whose reference is
            // pcxtoppm.
            if (m.skip.empty() && !magick) m.skip = "no ImageMagick";
            if (!m.skip.empty()) return;
            const std::string in = dir_.file(std::string(v.name) + (v.alpha ? "-in.pam" : "-in.ppm"));
            m.file = dir_.file(std::string(v.name) + "-" + v.outName);
            // The odd width exercises row ends: 37 one-bit pixels fill four bytes and five bits,
            // and 37 * 3 = 111 bytes need one byte of padding in a 24-bit BMP row.
            if (!qtest::writeFile(in, makePicture(37, 23, v.colours, v.alpha, v.blackWhite))) {
                m.failed = "writing " + in;
                return;
            }
            if (v.command[0] != "convert") {
                netpbm.push_back(&v);
                return;
            }
            std::vector<std::string> args;
            // Starts at 1 because convertEach takes the arguments without the program name.
            for (size_t i = 1; i < v.command.size(); i++) {
                const std::string &a = v.command[i];
                if (a == "IN")
                    args.push_back(in);
                else if (a.size() >= 3 && a.compare(a.size() - 3, 3, "OUT") == 0)
                    args.push_back(a.substr(0, a.size() - 3) + m.file);
                else
                    args.push_back(a);
            }
            writes.push_back(args);
            written.push_back("round trip " + std::string(v.name));
        });
        if (magick) {
            for (const Refused &c : kRefused) {
                MadeFile &m = made_["refused " + std::string(c.name)];
                // The names of refused cases contain spaces, so their files are numbered by the
                // count of cases queued so far.
                const std::string in = dir_.file(std::to_string(written.size()) + "-in.ppm");
                m.file = dir_.file(std::to_string(written.size()) + "-" + c.outName);
                if (!qtest::writeFile(in, makePicture(37, 23, 16, false))) {
                    m.failed = "writing " + in;
                    continue;
                }
                std::vector<std::string> args = {in};
                args.insert(args.end(), c.convertOptions.begin(), c.convertOptions.end());
                args.back() += m.file;
                writes.push_back(args);
                written.push_back("refused " + std::string(c.name));
            }
        }
        const int status = qtest::convertEach(writes);
        for (const std::string &key : written) {
            MadeFile &m = made_[key];
            // The batch has one exit status, which cannot tell which case went wrong, so a
            // non-zero one fails them all. With status 0 an absent or empty file still counts as a
            // failure.
            if (m.failed.empty() && (status != 0 || qtest::readFile(m.file).empty()))
                m.failed = "convert (exit status " + std::to_string(status) + ")";
        }
        for (const Variant *v : netpbm) {
            MadeFile &m = made_["round trip " + std::string(v->name)];
            if (m.failed.empty())
                m.failed = runStages(*v, dir_, dir_.file(std::string(v->name) + (v->alpha ? "-in.pam" : "-in.ppm")),
                                     m.file);
        }
        // Pointers into the map stay valid because inserting into a std::map does not move its
        // elements.
        std::vector<MadeFile *> decoded;
        std::vector<std::string> paths;
        forEachVariant([&](const Variant &v) {
            MadeFile &m = made_["round trip " + std::string(v.name)];
            if (!m.skip.empty() || !m.failed.empty() || v.reference != std::string("convert")) return;
            decoded.push_back(&m);
            paths.push_back(m.file);
        });
        const auto rasters = qloadtest::imageMagickDecodeEach(paths);
        // Relies on the rasters coming back in the order of `paths`.
        for (size_t i = 0; i < decoded.size(); i++) decoded[i]->theirs = rasters[i];
    }

    qtest::TempDir dir_;
    std::map<std::string, MadeFile> made_;
};

class RoundTrip : public ::testing::TestWithParam<Variant> {};

TEST_P(RoundTrip, SamePixelsAsImageMagick) {
    const Variant &v = GetParam();
    const MadeFile &m = RoundTripFiles::roundTrip(v.name);
    if (!m.skip.empty()) GTEST_SKIP() << m.skip;
    ASSERT_EQ(m.failed, "");
    const std::string &out = m.file;

    ASSERT_EQ(returnLoaderFunctions(0, out.c_str()), v.loader);
    Loaded d = decode(nullptr, out, LOADER_RGB, 1, 5);
    ASSERT_EQ(d.code(), 0) << "tryLoad " << d.rc << " loadBand " << d.band;
    qtest::Raster ours = qloadtest::toRGBA(d), theirs;
    if (v.reference == std::string("pcxtoppm")) {
        // ImageMagick turns the two entries of a 1-bit PCX round; netpbm's
        // own reader follows the header palette, as the file's writer meant.
        std::string ppm;
        // This variant was left out of the batch decode, so its reference is made here.
        ASSERT_EQ(qtest::run({"pcxtoppm", out}, &ppm), 0);
        qtest::Raster raw;
        ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(ppm.begin(), ppm.end()), raw));
        theirs = qloadtest::widenToRGBA(raw, false);
    } else {
        ASSERT_GT(m.theirs.width, 0) << "ImageMagick could not decode " << out;
        theirs = m.theirs;
    }
    EXPECT_EQ(compareRGBA(ours, theirs, d.type == LOADER_RGBA), "") << v.name << " type " << d.type;
    // Alpha is compared only if the reader delivered RGBA, so a reader that dropped the channel
    // would pass the comparison; this check catches it.
    if (v.alpha) {
        EXPECT_EQ(d.type, LOADER_RGBA);
    }
}

// GoogleTest accepts only letters, digits and underscores here, so names in the variant tables
// must keep to those and be unique within their table.
const auto variantName = [](const auto &info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Bmp, RoundTrip, ::testing::ValuesIn(kBmp), variantName);
INSTANTIATE_TEST_SUITE_P(Pcx, RoundTrip, ::testing::ValuesIn(kPcx), variantName);
INSTANTIATE_TEST_SUITE_P(Pnm, RoundTrip, ::testing::ValuesIn(kPnm), variantName);
INSTANTIATE_TEST_SUITE_P(Gif, RoundTrip, ::testing::ValuesIn(kGif), variantName);

TEST(RefusedVariants, GiveTheirFixedCodes) {
    if (!qloadtest::haveImageMagick()) GTEST_SKIP() << "no ImageMagick";
    for (const Refused &c : kRefused) {
        SCOPED_TRACE(c.name);
        const MadeFile &m = RoundTripFiles::refused(c.name);
        // A failed assertion ends the whole test, so the cases after this one are not tried.
        ASSERT_EQ(m.failed, "");
        // The edit works on a copy: the file convert wrote stays as it was.
        qtest::TempDir dir;
        const std::string out = dir.file(c.outName);
        auto bytes = qtest::readFile(m.file);
        if (c.edit) c.edit(bytes);
        ASSERT_TRUE(qtest::writeFile(out, bytes));
        EXPECT_EQ(returnLoaderFunctions(0, out.c_str()), c.detected);
        // Compares tryLoad's own result, so the refusal has to come before any pixels are asked
        // for.
        EXPECT_EQ(decode(c.reader, out).rc, c.code);
    }
}

}  // namespace
