// The own ESC/P2 driver: the command bytes, the row compression (read back
// through libtiff's PackBits), the dither tables, the separation, the job
// header of every Stylus slot, and whole jobs decoded back into dots.
#include "escp2_decode.h"
#include "internal.h"
#include "models.h"
#include "qprint_escp2.h"
#include "qtest.h"
#include "qbase/tempdir.h"
#include "separation.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace ptest;
using qprint::escp2::InkCurve;
using qprint::escp2::Separation;
using qprint::escp2::kBlack;
using qprint::escp2::kCyan;
using qprint::escp2::kMagenta;
using qprint::escp2::kYellow;
using qprint::escp2::kLightCyan;
using qprint::escp2::kLightMagenta;

namespace {

// Tests the driver from single commands up to whole print jobs. Expected bytes are mostly written
// as hex text and compared through toHex. runJob takes a job through the library's function
// pointers in a fixed order (destination and slot, init, bands, end), and its output file is then
// matched with a header, decoded into dots or hashed. The library keeps its destination, slot and
// matrix folder between calls, so tests that use the build's dither matrix call useBuildMatrix
// first, and those that switch to another folder call it again at their end.
std::string toHex(const std::vector<uint8_t> &bytes) {
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        // Two hex digits, a space and the terminator fill b exactly.
        snprintf(b, sizeof b, "%02X ", v);
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// Runs one emitter on a small buffer and keeps the bytes up to the pointer it returns. An emitter
// must stay within 64 bytes, as nothing here stops it.
std::vector<uint8_t> emit(const std::function<uchar_t *(uchar_t *)> &f) {
    uchar_t buf[64];
    uchar_t *end = f(buf);
    return std::vector<uint8_t>(buf, end);
}

const std::string &matrixDir() {
    static const std::string dir = qtest::runDir() + "/common";
    return dir;
}

void useBuildMatrix() { initPrintLib(matrixDir().c_str()); }

// ---- The commands ----

TEST(Escp2Commands, EveryEmitterWritesItsBytes) {
    // Multi-byte arguments go out low byte first: the page length 16838 is 0x41C6, sent as C6 41.
    // The resolution command carries the base 14400 (40 38) and its quotients, vertical before
    // horizontal: 14400 / 720 is 0x14 and 14400 / 360 is 0x28. Unknown inks fall back to black in
    // the colour commands, while TransferRasterImage passes an unknown code such as 0x40 through.
    struct Row {
        const char *what;
        std::function<uchar_t *(uchar_t *)> f;
        const char *bytes;
    } rows[] = {
        {"ResetPrn", [](uchar_t *p) { return ResetPrn(p); }, "1B 40"},
        {"FormFeed", [](uchar_t *p) { return FormFeed(p); }, "0C"},
        {"SetColorCMYK cyan", [](uchar_t *p) { return SetColorCMYK(0, p); }, "1B 72 02"},
        {"SetColorCMYK magenta", [](uchar_t *p) { return SetColorCMYK(1, p); }, "1B 72 01"},
        {"SetColorCMYK yellow", [](uchar_t *p) { return SetColorCMYK(2, p); }, "1B 72 04"},
        {"SetColorCMYK black", [](uchar_t *p) { return SetColorCMYK(3, p); }, "1B 72 00"},
        {"SetColorCMYK other", [](uchar_t *p) { return SetColorCMYK(9, p); }, "1B 72 00"},
        {"SetColorCCMMYK cyan", [](uchar_t *p) { return SetColorCCMMYK(0, p); }, "1B 28 72 02 00 00 02"},
        {"SetColorCCMMYK magenta", [](uchar_t *p) { return SetColorCCMMYK(1, p); }, "1B 28 72 02 00 00 01"},
        {"SetColorCCMMYK yellow", [](uchar_t *p) { return SetColorCCMMYK(2, p); }, "1B 28 72 02 00 00 04"},
        {"SetColorCCMMYK black", [](uchar_t *p) { return SetColorCCMMYK(3, p); }, "1B 28 72 02 00 00 00"},
        {"SetColorCCMMYK light cyan", [](uchar_t *p) { return SetColorCCMMYK(4, p); }, "1B 28 72 02 00 01 02"},
        {"SetColorCCMMYK light magenta", [](uchar_t *p) { return SetColorCCMMYK(5, p); }, "1B 28 72 02 00 01 01"},
        {"SetColorCCMMYK other", [](uchar_t *p) { return SetColorCCMMYK(-1, p); }, "1B 28 72 02 00 00 00"},
        {"SetGraphicsModeEpson", [](uchar_t *p) { return SetGraphicsModeEpson(p); }, "1B 28 47 01 00 01"},
        {"SetMicroWeave on", [](uchar_t *p) { return SetMicroWeave(5, p); }, "1B 28 69 01 00 01"},
        {"SetMicroWeave off", [](uchar_t *p) { return SetMicroWeave(0, p); }, "1B 28 69 01 00 00"},
        {"SetUnit", [](uchar_t *p) { return SetUnit(10, p); }, "1B 28 55 01 00 0A"},
        {"SetPageLengthU", [](uchar_t *p) { return SetPageLengthU(16838, p); }, "1B 28 43 02 00 C6 41"},
        {"SetDirection", [](uchar_t *p) { return SetDirection(1, p); }, "1B 55 01"},
        {"SetPageFormat", [](uchar_t *p) { return SetPageFormat(78, 16470, p); }, "1B 28 63 04 00 4E 00 56 40"},
        {"SetRelXPos", [](uchar_t *p) { return SetRelXPos(8, p); }, "1B 5C 08 00"},
        {"SetRelYPos up", [](uchar_t *p) { return SetRelYPos(-28, p); }, "1B 28 76 02 00 E4 FF"},
        {"SetRelYPos down", [](uchar_t *p) { return SetRelYPos(1, p); }, "1B 28 76 02 00 01 00"},
        {"SetDotSize", [](uchar_t *p) { return SetDotSize(0x11, p); }, "1B 28 65 02 00 00 11"},
        {"PrintRasterGraphics", [](uchar_t *p) { return PrintRasterGraphics(1, 5, 10, 1, 300, p); },
         "1B 2E 01 05 0A 01 2C 01"},
        {"SetResolutionRasterImage 720", [](uchar_t *p) { return SetResolutionRasterImage(720, 720, p); },
         "1B 28 44 04 00 40 38 14 14"},
        {"SetResolutionRasterImage 360", [](uchar_t *p) { return SetResolutionRasterImage(360, 360, p); },
         "1B 28 44 04 00 40 38 28 28"},
        {"SetResolutionRasterImage mixed", [](uchar_t *p) { return SetResolutionRasterImage(720, 360, p); },
         "1B 28 44 04 00 40 38 28 14"},
        {"TransferRasterImage cyan", [](uchar_t *p) { return TransferRasterImage(0, 1, 1, 38, 1, p); },
         "1B 69 02 01 01 26 00 01 00"},
        {"TransferRasterImage magenta", [](uchar_t *p) { return TransferRasterImage(1, 1, 1, 2, 3, p); },
         "1B 69 01 01 01 02 00 03 00"},
        {"TransferRasterImage yellow", [](uchar_t *p) { return TransferRasterImage(2, 0, 2, 1, 1, p); },
         "1B 69 04 00 02 01 00 01 00"},
        {"TransferRasterImage black", [](uchar_t *p) { return TransferRasterImage(3, 1, 1, 300, 1, p); },
         "1B 69 00 01 01 2C 01 01 00"},
        {"TransferRasterImage light cyan", [](uchar_t *p) { return TransferRasterImage(4, 1, 1, 1, 1, p); },
         "1B 69 12 01 01 01 00 01 00"},
        {"TransferRasterImage light magenta", [](uchar_t *p) { return TransferRasterImage(5, 1, 1, 1, 1, p); },
         "1B 69 11 01 01 01 00 01 00"},
        {"TransferRasterImage other", [](uchar_t *p) { return TransferRasterImage(0x40, 1, 1, 1, 1, p); },
         "1B 69 40 01 01 01 00 01 00"},
        {"SelectPrintingMode", [](uchar_t *p) { return SelectPrintingMode(2, p); }, "1B 28 4B 02 00 00 02"},
        {"SelectPrintingSpeed", [](uchar_t *p) { return SelectPrintingSpeed(1, p); }, "1B 28 73 01 00 01"},
    };
    for (const auto &r : rows) EXPECT_EQ(toHex(emit(r.f)), r.bytes) << r.what;
}

std::vector<uint8_t> compress(const std::vector<uint8_t> &row) {
    // Twice the row plus 16 bytes leaves ample room: a packet of 128 literals adds one counter
    // byte, and a run of two or more never grows.
    std::vector<uint8_t> out(row.size() * 2 + 16), scratch(row.size() * 2 + 16);
    uchar_t *end = compressLine(row.data(), out.data(), scratch.data(), int(row.size()));
    out.resize(size_t(end - out.data()));
    return out;
}

// Packing prefers the longest run: 200 zeros become a run of 129 (257 - 129 is 0x80) and one of 71
// (0xBA). With 130 equal bytes the one left over goes out as a literal, 00 05.
TEST(Escp2Commands, CompressLineRunsAndLiterals) {
    struct Row {
        std::vector<uint8_t> in;
        const char *out;
    } rows[] = {
        {std::vector<uint8_t>(200, 0), "80 00 BA 00"},
        {{1, 2, 3, 4, 5}, "04 01 02 03 04 05"},
        {{7}, "00 07"},
        {{7, 7}, "FF 07"},
        {{1, 2, 2, 2, 3}, "00 01 FE 02 00 03"},
        {{9, 9, 9, 1}, "FE 09 00 01"},
        {std::vector<uint8_t>(129, 5), "80 05"},
        {std::vector<uint8_t>(130, 5), "80 05 00 05"},
        {{}, ""},
    };
    for (const auto &r : rows) EXPECT_EQ(toHex(compress(r.in)), r.out) << toHex(r.in);
    // A literal stretch stops at 128 bytes.
    std::vector<uint8_t> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i);
    auto c = compress(ramp);
    // The ramp has no two equal neighbours, so it splits into literals of 128, 128 and 44 bytes.
    // Their counters, 127, 127 and 43, stand at 0, 129 and 258, and three counters plus 300 bytes
    // make 303.
    EXPECT_EQ(c[0], 127);
    EXPECT_EQ(c[129], 127);
    EXPECT_EQ(c[258], 300 - 257);
    EXPECT_EQ(c.size(), 303u);
}

// The packing rule spelt out one byte at a time.
std::vector<uint8_t> packByteByByte(const std::vector<uint8_t> &row) {
    // A deliberately plain second implementation, against which the faster compressLine is
    // compared. It looks for a run at the current byte first, and collects literals only if there
    // is none.
    std::vector<uint8_t> out;
    size_t i = 0, n = row.size();
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 129 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            // A run of 2 gives 0xFF and the longest, 129, gives 0x80, so run counters stay apart
            // from the literal counters 0 to 127.
            out.push_back(uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal stretch ends before the first byte that equals its successor, so that even a
        // pair becomes a run. {1, 2, 2, 2, 3} gives one literal, a run of three and one literal.
        size_t start = i;
        while (i < n && i - start < 128 && !(i + 1 < n && row[i + 1] == row[i])) ++i;
        out.push_back(uint8_t(i - start - 1));
        out.insert(out.end(), row.begin() + long(start), row.begin() + long(i));
    }
    return out;
}

TEST(Escp2Commands, CompressLineFollowsTheRuleOnEveryKindOfRow) {
    // Lengths around the word size and the run and literal limits, runs of
    // every length next to literals of every length, and rows of dither noise.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 3000; ++trial) {
        // The first 300 trials take each length from 0 to 299 once, which covers the empty row and
        // both packet limits; later rows have random lengths up to 1499.
        size_t n = trial < 300 ? size_t(trial) : size_t(rng() % 1500);
        std::vector<uint8_t> row(n);
        int kind = trial % 4;
        for (size_t x = 0; x < n;) {
            // The kind sets the texture: stretches of at most 3, 20 or 140 bytes. Kind 2 draws its
            // flat values from three, so that neighbouring stretches often join into longer runs,
            // and kind 3 limits noise to 0 and 1. The fixed seed makes a failing trial repeatable.
            size_t len = 1 + rng() % (kind == 0 ? 3 : kind == 1 ? 20 : 140);
            uint8_t v = uint8_t(rng() % (kind == 2 ? 3 : 256));
            bool noise = rng() % 2;
            for (size_t k = 0; k < len && x < n; ++k, ++x) row[x] = noise ? uint8_t(rng() & (kind == 3 ? 1 : 255)) : v;
        }
        ASSERT_EQ(toHex(compress(row)), toHex(packByteByByte(row))) << "row " << trial << ": " << toHex(row);
    }
    // The output may be the row itself.
    std::vector<uint8_t> row = {1, 1, 1, 2, 3, 4, 4, 5, 9, 9};
    std::vector<uint8_t> buf(64), scratch(64);
    memcpy(buf.data(), row.data(), row.size());
    // Source and destination are the same buffer here, with the row copied to its start. The
    // scratch buffer stays separate.
    uchar_t *end = compressLine(buf.data(), buf.data(), scratch.data(), int(row.size()));
    EXPECT_EQ(toHex(std::vector<uint8_t>(buf.data(), end)), toHex(packByteByByte(row)));
}

TEST(Escp2Commands, CompressedRowsDecodeThroughLibtiffPackBits) {
    qtest::TempDir dir;
    std::mt19937 rng(7);
    const int width = 1000;  // bytes per row, 8-bit grey
    const int rows = 40;
    std::vector<uint8_t> image(size_t(width) * rows), packed;
    for (int r = 0; r < rows; ++r) {
        // Runs and noise mixed in different proportions per row.
        for (int x = 0; x < width;) {
            // TIFF reads the counter 0x80 (a run of 129 here) as a no-op: shorter runs.
            int n = 1 + int(rng() % (r % 4 == 0 ? 3 : 120));
            uint8_t v = uint8_t(rng() % (r % 3 == 0 ? 2 : 256));
            bool noise = rng() % 2;
            for (int k = 0; k < n && x < width; ++k, ++x) image[size_t(r) * width + x] = noise ? uint8_t(rng()) : v;
        }
        // Stretches of at most 120 bytes can still join when neighbours draw the same value. This
        // pass counts the real run length and flips the lowest bit of the 129th equal byte, so
        // that no counter 0x80 arises.
        for (int x = 1, run = 1; x < width; ++x) {
            uint8_t &v = image[size_t(r) * width + x];
            run = v == image[size_t(r) * width + x - 1] ? run + 1 : 1;
            if (run == 129) v ^= 1, run = 1;
        }
        auto c = compress(std::vector<uint8_t>(image.begin() + r * width, image.begin() + (r + 1) * width));
        packed.insert(packed.end(), c.begin(), c.end());
    }
    std::string path = dir.file("rows.tif");
    TIFF *t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // The raw call stores the already packed bytes as they are. Decoding happens in the encoded
    // read below, so it is libtiff's unpacker that judges compressLine's output.
    ASSERT_EQ(TIFFWriteRawStrip(t, 0, packed.data(), tmsize_t(packed.size())), tmsize_t(packed.size()));
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(t);
    std::vector<uint8_t> back(image.size());
    EXPECT_EQ(TIFFReadEncodedStrip(t, 0, back.data(), tmsize_t(back.size())), tmsize_t(back.size()));
    TIFFClose(t);
    EXPECT_EQ(back, image);
}

// ---- Dithering ----

TEST(Escp2Dither, BuildMatrixIsAPermutationOfTheCells) {
    // The file holds two tables of 65536 bytes: first the columns, then the rows, both indexed by
    // place in the printing order. Place j names cell row * 256 + column.
    auto m = qtest::readFile(matrixDir() + "/matrix");
    ASSERT_EQ(m.size(), 131072u);
    std::vector<int> seen(65536, 0);
    for (int j = 0; j < 65536; ++j) ++seen[m[size_t(65536 + j)] * 256 + m[size_t(j)]];
    // 65536 places and as many cells: if each cell is named once, none is left out and none is
    // named twice.
    for (int c = 0; c < 65536; ++c) ASSERT_EQ(seen[c], 1) << c;
}

// linearizeDither returns a block the caller must free, or null for a curve it refuses. A curve
// must fall from paper to full ink; one with a single rising step is refused, and so is a flat
// one.
TEST(Escp2Dither, StoredCurvesPassAndRisingCurvesAreRefused) {
    useBuildMatrix();
    for (const auto &c : qprint::escp2::kLightnessCurves) {
        uchar_t *t = linearizeDither(c.lightness, 1.0f);
        EXPECT_NE(t, nullptr) << c.id;
        free(t);
    }
    float rising[17];
    memcpy(rising, qprint::escp2::kLightnessCurves[0].lightness, sizeof rising);
    // One raised sample in the middle is enough: sample 5 now lies above sample 4, while the other
    // samples keep their stored values.
    rising[5] = rising[4] + 0.5f;
    EXPECT_EQ(linearizeDither(rising, 1.0f), nullptr);
    float flat[17];
    for (float &v : flat) v = 50;
    EXPECT_EQ(linearizeDither(flat, 0.0f), nullptr);
}

// The reserve r takes trunc(4080 * r) cells out of printing at full ink. With r = 1 there are
// 65536 - 4080 = 61456 dots at amount 255, and with r = 5 there are 45136.
TEST(Escp2Dither, ReserveCellsNeverPrintAndDotCountsRise) {
    useBuildMatrix();
    for (float r : {0.0f, 1.0f, 3.0f, 5.0f}) {
        uchar_t *t = linearizeDither(qprint::escp2::findCurve("C0")->lightness, r);
        ASSERT_NE(t, nullptr);
        int dots[512];
        // The dot counts are copied into the caller's array of 512 entries, so the table can be
        // freed right after.
        setDots(dots, t);
        free(t);
        EXPECT_EQ(dots[255], 65536 - int(std::trunc(4080 * r))) << r;
        EXPECT_EQ(dots[0], 0);
        // An index above 255 lies beyond the printable amounts and gives 65535, past the effect of
        // the reserve.
        EXPECT_EQ(dots[300], 65535);
        // More ink must not print fewer dots, or a smooth tone would show a step back.
        for (int v = 1; v < 256; ++v) ASSERT_GE(dots[v], dots[v - 1]) << v;
    }
}

TEST(Escp2Dither, MakeDitherAssignsCountsInOrderAndReadsLongPaths) {
    // A matrix folder far longer than the old 124-byte path buffer.
    qtest::TempDir dir;
    std::string deep = dir.path();
    // Each pass adds 27 characters, so the loop ends with a path of at least 300. mkdir makes one
    // level at a time, hence the call inside the loop.
    while (deep.size() < 300) {
        deep += "/a_rather_long_folder_name";
        mkdir(deep.c_str(), 0700);
    }
    ASSERT_TRUE(qtest::writeFile(deep + "/matrix", qtest::readFile(matrixDir() + "/matrix")));
    initPrintLib(deep.c_str());
    unsigned short counts[256] = {};
    counts[0] = 10;
    // Ten cells at level 0 and five at level 3: places 0 to 9 of the order get 0, places 10 to 14
    // get 3, and what the counts do not cover gets 255.
    counts[3] = 5;
    uchar_t *t = makeDither(counts);
    ASSERT_NE(t, nullptr);
    // makeDither uses the counts up while it assigns cells, so a caller that needs them again must
    // keep a copy.
    EXPECT_EQ(counts[0] + counts[3], 0);
    auto m = qtest::readFile(deep + "/matrix");
    for (int j = 0; j < 20; ++j) {
        int level = t[m[size_t(65536 + j)] * 256 + m[size_t(j)]];
        EXPECT_EQ(level, j < 10 ? 0 : j < 15 ? 3 : 255) << j;
    }
    free(t);
    useBuildMatrix();
}

TEST(Escp2Dither, CellsTheMatrixFileLeavesOutTakeTheLastLevel) {
    // A damaged matrix file that names cell (0, 0) for every place of the
    // order: every other cell is one that remains, at level 255.
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("matrix"), std::string(131072, '\0')));
    initPrintLib(dir.path().c_str());
    for (int round = 0; round < 3; ++round) {
        // Memory that held other bytes before.
        void *used = malloc(65536);
        ASSERT_NE(used, nullptr);
        memset(used, 0x07, 65536);
        free(used);
        unsigned short counts[256] = {};
        counts[0] = 3;
        uchar_t *t = makeDither(counts);
        ASSERT_NE(t, nullptr);
        // The first three places set cell 0 to level 0, but the later places name the same cell
        // and overwrite it with 255.
        EXPECT_EQ(t[0], 255);  // the last place of the order
        int others = 0;
        for (int c = 1; c < 65536; ++c) others += t[c] == 255;
        EXPECT_EQ(others, 65535);
        free(t);
    }
    useBuildMatrix();
}

// ---- Separation ----

TEST(Escp2Separation, AmountsOfPaletteColours) {
    useBuildMatrix();
    Separation s2;
    ASSERT_TRUE(s2.init(2, 720));
    int raw[4];
    // Mid grey needs 127 of each colour. Group 2 turns twice the excess over 100 into black, 2 *
    // 27 = 54, and the rest is stretched back to the full range: (127 - 54) * 255 / (255 - 54) is
    // 92, rounded down.
    s2.rawAmounts(128, 128, 128, raw);
    EXPECT_EQ(raw[qprint::escp2::kBlack], 54);
    EXPECT_EQ(raw[qprint::escp2::kCyan], 92);
    EXPECT_EQ(raw[qprint::escp2::kMagenta], 92);
    EXPECT_EQ(raw[qprint::escp2::kYellow], 92);
    // Black replaces the common part from 101 (groups 2 and 4: twice the
    // excess over 100, all of it from 201 on) or 171 (group 3: three times
    // the excess over 170); groups 0 and 1 take all of it. Each colour has
    // its inks in three different amounts, at, below and above each bound.
    struct RawRow {
        // The colours follow the same stretch. For 114, 134, 154 the inks are 141, 121 and 101,
        // black takes 2, and cyan becomes 139 * 255 / 253 = 140. With pure black the divisor would
        // be 0; there the colours are 0 and black is 255.
        int group;
        uint8_t r, g, b;
        int raw[4];  // cyan, magenta, yellow, black
    } rawRows[] = {
        {2, 116, 136, 156, {139, 119, 99, 0}}, {2, 115, 135, 155, {140, 120, 100, 0}},
        {2, 114, 134, 154, {140, 119, 99, 2}}, {4, 114, 134, 154, {140, 119, 99, 2}},
        {2, 16, 36, 56, {183, 93, 4, 198}},    {2, 15, 35, 55, {185, 92, 0, 200}},
        {2, 14, 34, 54, {188, 94, 0, 201}},    {2, 0, 0, 1, {255, 255, 0, 254}},
        {2, 0, 0, 0, {0, 0, 0, 255}},          {3, 45, 65, 85, {210, 190, 170, 0}},
        {3, 44, 64, 84, {210, 190, 170, 3}},   {0, 55, 105, 205, {186, 124, 0, 50}},
        {2, 55, 105, 205, {200, 150, 50, 0}},
    };
    for (const auto &r : rawRows) {
        Separation s;
        ASSERT_TRUE(s.init(r.group, 720));
        s.rawAmounts(r.r, r.g, r.b, raw);
        EXPECT_EQ(std::vector<int>(raw, raw + 4), std::vector<int>(r.raw, r.raw + 4))
            << "group " << r.group << " colour " << int(r.r) << "," << int(r.g) << "," << int(r.b);
    }
    // Amounts stand in plane order: cyan, magenta, yellow, black, light cyan, light magenta. The
    // raw ink is 255 minus the channel: red 215 asks for 40 of cyan, printed as 64 of light cyan.
    // At 81 the dark ink joins in with 7 while the light ink falls from 128 to 126, so the
    // change-over has no jump.
    struct Row {
        int group, dpi;
        uint8_t r, g, b;
        int amounts[6];
    } rows[] = {
        {0, 720, 255, 255, 255, {0, 0, 0, 0, 0, 0}}, {2, 720, 255, 255, 255, {0, 0, 0, 0, 0, 0}},
        {0, 720, 0, 0, 0, {0, 0, 0, 255, 0, 0}},     {1, 360, 0, 0, 0, {0, 0, 0, 255, 0, 0}},
        {2, 720, 0, 0, 0, {0, 0, 0, 255, 0, 0}},     {3, 360, 0, 0, 0, {0, 0, 0, 255, 0, 0}},
        {4, 720, 0, 0, 0, {0, 0, 0, 255, 0, 0}},     {0, 720, 0, 255, 255, {255, 0, 0, 0, 0, 0}},
        {2, 720, 0, 255, 255, {255, 0, 0, 0, 0, 0}}, {4, 360, 255, 0, 255, {0, 255, 0, 0, 0, 0}},
        {3, 720, 255, 255, 0, {0, 0, 255, 0, 0, 0}},
        // Light cyan only below 81, light magenta only below t + 1 (t = 100 at 720 dpi).
        {2, 720, 215, 255, 255, {0, 0, 0, 0, 64, 0}}, {2, 720, 255, 195, 255, {0, 0, 0, 0, 0, 78}},
        // The dark ink starts just above each bound: cyan 80 and 81, magenta 100 and 101.
        {2, 720, 175, 255, 255, {0, 0, 0, 0, 128, 0}}, {2, 720, 174, 255, 255, {7, 0, 0, 0, 126, 0}},
        {2, 720, 255, 155, 255, {0, 0, 0, 0, 0, 131}}, {2, 720, 255, 154, 255, {0, 9, 0, 0, 0, 129}},
    };
    for (const auto &r : rows) {
        Separation s;
        ASSERT_TRUE(s.init(r.group, r.dpi));
        int a[6];
        s.amounts(r.r, r.g, r.b, a);
        EXPECT_EQ(std::vector<int>(a, a + 6), std::vector<int>(r.amounts, r.amounts + 6))
            << "group " << r.group << " colour " << int(r.r) << "," << int(r.g) << "," << int(r.b);
    }
}

TEST(Escp2Separation, InkLimitHoldsTheEstimatedCoverage) {
    useBuildMatrix();
    // Dark greys put all inks down; after the limit the estimate stays near it.
    for (int group : {0, 1, 2, 4}) {
        Separation s;
        ASSERT_TRUE(s.init(group, 360));
        int a[6];
        s.amounts(40, 40, 40, a);
        // The estimate adds the dots that each ink prints on the 65536 cells of the matrix, so a
        // sum above 65536 stands for more than one dot per cell on average.
        long e = 0;
        for (int i = 0; i < s.inks(); ++i) e += s.dots(i)[a[i]];
        int limit = group == 0 ? 105000 : 75000;
        // The bound is twice the limit, because the estimate is only meant to stay near it and not
        // to meet it exactly.
        EXPECT_LT(e, limit * 2) << group;
        for (int i = 0; i < 6; ++i) EXPECT_LE(a[i], 255);
    }
}

// ---- Jobs ----

struct Image {
    // The type also tells how data is read: bit() fits bilevel images with eight pixels to a byte,
    // index() fits colour images with one byte per pixel. Neither checks its coordinates.
    int type = PRINT_BILEVEL;  // or PRINT_COLOUR: one index per pixel
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> data;
    uint8_t palette[768] = {};
    // The leftmost pixel is the highest bit of its byte: pixel 10 is bit 0x20 of byte 1.
    bool bit(int x, int y) const { return data[size_t(y) * stride + (x >> 3)] & (0x80 >> (x & 7)); }
    int index(int x, int y) const { return data[size_t(y) * stride + x]; }
};

Image bilevelImage(int w, int h, unsigned seed) {
    Image img;
    // The stride has a byte more than the row needs, so a driver that steps by width instead of
    // stride would shear the image.
    img.width = w, img.height = h, img.stride = (w + 7) / 8 + 1;
    img.data.resize(size_t(img.stride) * h);
    std::mt19937 rng(seed);
    // Both draws must have a bit set, so about a quarter of the pixels are black. The padding
    // behind the row is filled as well, so printing beyond the width shows up as extra dots.
    for (auto &b : img.data) b = uint8_t(rng() & rng());  // sparse, with runs of zeros
    for (int x = 0; x < w; ++x) img.data[(x >> 3)] |= uint8_t(0x80 >> (x & 7));  // a full first row
    return img;
}

Image indexedImage(int w, int h, const std::vector<std::array<uint8_t, 3>> &colours, bool flat = false) {
    Image img;
    img.type = PRINT_COLOUR;
    img.width = w, img.height = h, img.stride = w;
    img.data.resize(size_t(w) * h);
    for (size_t i = 0; i < colours.size(); ++i) memcpy(img.palette + 3 * i, colours[i].data(), 3);
    // Blocks of 7 by 5 pixels step through the colours. The sides are not multiples of 8, so
    // colour changes fall at varying positions within the output bytes. With flat set, only colour
    // 0 is used.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.data[size_t(y) * w + x] = flat ? 0 : uint8_t(((x / 7) + (y / 5) * 3) % colours.size());
    return img;
}

struct JobResult {
    // -1 is none of the codes the tests expect, so a call that was not reached stands out.
    int init = -1, end = -1;
    std::vector<int> bands;
    std::vector<uint8_t> stream;
    std::string output;  // what the driver printed
};

struct JobSetup {
    int slot = 7, dpi = 720, offX = 0, offY = 0, microWeave = 0, bidirectional = 0;
    // The list is repeated until the image is used up, and the last band is cut to the rows that
    // remain.
    std::vector<int> bands;  // rows per band; empty: one band
    int cancel = 0;
};

JobResult runJob(const JobSetup &setup, const Image &img, int jobType = -1) {
    // The folder goes away when the function returns, so the finished stream is read into the
    // result before that.
    qtest::TempDir dir;
    std::string dst = dir.file("out.prn");
    // Destination, direction and slot are settings of the library, not arguments of the job, so
    // they must be in place before init.
    setEnqueuePrintFile(dst.c_str(), nullptr, 1);
    setBidirectionalPrinting(setup.bidirectional);
    setPrinterFunctions(setup.slot);
    int bt[5], nbt, nx, ny, ma, mb, mc, isFile;
    PrinterResolution rx[7], ry[7];
    const char *name, *profile;
    getPrinterInfo()(bt, &nbt, rx, &nx, ry, &ny, &ma, &mb, &mc, &isFile, &name, &profile);
    JobResult r;
    // The driver reports errors on stdout. They are captured from init to end, so that a test can
    // look for them in output.
    testing::internal::CaptureStdout();
    // Resolutions are passed in thousandths of a dpi, so 720 goes in as 720000.
    r.init = getInitPrint()(jobType < 0 ? img.type : jobType, setup.microWeave, img.width, img.height,
                            setup.dpi * 1000, setup.dpi * 1000, setup.offX, setup.offY);
    int code = r.init;
    std::vector<int> plan = setup.bands.empty() ? std::vector<int>{img.height} : setup.bands;
    // The row moves on by the planned height before i changes, as the comma keeps that order. A
    // plan of {5, 2, 9} for 17 rows gives bands of 5, 2, 9 and 1. A code other than 0 ends the
    // loop, and an image of height 0 sends no band.
    for (int row = 0, i = 0; code == 0 && row < img.height; row += plan[size_t(i)], i = (i + 1) % int(plan.size())) {
        int n = std::min(plan[size_t(i)], img.height - row);
        code = getPrintBand()(img.width, const_cast<uint8_t *>(img.data.data()) + size_t(row) * img.stride, img.stride,
                              row, n, img.type, const_cast<uint8_t *>(img.palette));
        r.bands.push_back(code);
    }
    // The end call also runs after a failure and gets the failing code, so the driver can close
    // and discard the job. A cancel code set by the test goes first.
    r.end = getEndPrint()(setup.cancel ? setup.cancel : code);
    r.output = testing::internal::GetCapturedStdout();
    r.stream = qtest::readFile(dst);
    // The direction would otherwise carry over into the next job.
    setBidirectionalPrinting(0);
    return r;
}

// The model table begins with slot 7, so lower slots must not be passed in.
int groupOf(int slot) { return qprint::kStylusModels[slot - 7].group; }

// The job header as the printer reference spells it, by group and resolution.
std::string expectedHeader(int group, int dpi, bool colour, int microWeave, int bidirectional, int offY) {
    // The expected bytes are spelt out here without calling the emitters, so an error in an
    // emitter cannot hide in both sides of the comparison.
    bool hi = dpi == 720;
    std::string s;
    // Group 4 starts with the bytes that leave packet mode and two text lines, and after the
    // resets it sends a block of remote commands.
    if (group == 4) s += "00 00 00 1B 01 40 45 4A 4C 20 31 32 38 34 2E 34 0A 40 45 4A 4C 20 20 20 20 20 0A ";
    s += "1B 40 1B 40 ";
    if (group == 4)
        s += "1B 28 52 08 00 00 52 45 4D 4F 54 45 31 50 4D 02 00 00 00 53 4E 03 00 00 00 07 "
             "46 50 03 00 00 00 00 1B 00 00 00 ";
    s += "1B 28 47 01 00 01 ";
    switch (group) {
    case 0: s += hi ? "1B 28 65 02 00 00 01 " : "1B 28 65 02 00 00 02 "; break;
    case 4: s += hi ? "1B 28 65 02 00 00 11 1B 28 44 04 00 40 38 14 14 " : "1B 28 65 02 00 00 02 1B 28 44 04 00 40 38 28 28 "; break;
    default: s += hi ? "1B 28 65 02 00 00 01 1B 28 73 01 00 01 " : "1B 28 65 02 00 00 03 "; break;
    }
    // Groups 2 to 4 switch MicroWeave on for colour even if it was not asked for; groups 0 and 1
    // follow the flag. Bilevel jobs switch it off, and there the command comes before the printing
    // mode, not after it.
    if (colour)
        s += std::string("1B 28 4B 02 00 00 02 1B 28 69 01 00 ") + (group >= 2 || microWeave ? "01 " : "00 ");
    else
        s += "1B 28 69 01 00 00 1B 28 4B 02 00 00 01 ";
    // The unit is 3600 / dpi: 5 at 720 dpi and 10 at 360. The page length in these units halves
    // with it, from 16838 (C6 41) to 8419 (E3 20).
    s += hi ? "1B 28 55 01 00 05 1B 28 43 02 00 C6 41 1B 28 63 04 00 4E 00 56 40 "
            : "1B 28 55 01 00 0A 1B 28 43 02 00 E3 20 1B 28 63 04 00 28 00 2B 20 ";
    s += bidirectional ? "1B 55 00 " : "1B 55 01 ";
    // One millimetre up, cut to whole units: 720 / 25.4 gives 28 and 360 / 25.4 gives 14, written
    // as negative 16-bit numbers, E4 FF and F2 FF.
    s += hi ? "1B 28 76 02 00 E4 FF" : "1B 28 76 02 00 F2 FF";
    if (offY) {
        char b[32];
        // The offset follows as a second move, low byte first: 300 becomes 2C 01.
        snprintf(b, sizeof b, " 1B 28 76 02 00 %02X %02X", offY & 0xff, (offY >> 8) & 0xff);
        s += b;
    }
    return s;
}

TEST(StylusDriver, HeaderOfEverySlot) {
    useBuildMatrix();
    Image empty;
    // With no rows the stream is just header and ending, so the comparison can cover it from first
    // to last byte.
    empty.width = 16, empty.height = 0, empty.stride = 2;
    for (int slot = 7; slot <= 24; ++slot)
        for (int dpi : {360, 720})
            for (int colour : {0, 1}) {
                JobSetup setup;
                setup.slot = slot, setup.dpi = dpi;
                JobResult r = runJob(setup, empty, colour ? PRINT_COLOUR : PRINT_BILEVEL);
                SCOPED_TRACE("slot " + std::to_string(slot) + " " + std::to_string(dpi) + (colour ? " colour" : " bilevel"));
                ASSERT_EQ(r.init, 0);
                ASSERT_EQ(r.end, 0);
                // A job ends with a form feed, a reset and MicroWeave off.
                std::string want = expectedHeader(groupOf(slot), dpi, colour, 0, 0, 0) + " 0C 1B 40 1B 28 69 01 00 00";
                EXPECT_EQ(toHex(r.stream), want);
            }
    // Microweave as asked on four inks, the bidirectional flag, the vertical offset.
    Image img = bilevelImage(8, 1, 1);
    JobSetup setup;
    setup.slot = 10, setup.dpi = 720, setup.microWeave = 1, setup.bidirectional = 1, setup.offY = 300;
    JobResult r = runJob(setup, indexedImage(8, 1, {{255, 255, 255}}));
    // Only the header is compared, as the row data behind it is not the subject here.
    EXPECT_EQ(toHex(r.stream).substr(0, expectedHeader(1, 720, true, 1, 1, 300).size()),
              expectedHeader(1, 720, true, 1, 1, 300));
}

TEST(StylusDriver, RowsOfTheKnownCases) {
    useBuildMatrix();
    // pageOffsetX 13 moves 8 units before every row.
    Image img = bilevelImage(20, 3, 2);
    JobSetup setup;
    // The horizontal offset is cut to whole bytes of dots: 13 / 8 * 8 = 8. The move is relative,
    // so it has to come again before each of the three rows.
    setup.slot = 7, setup.dpi = 360, setup.offX = 13;
    JobResult r = runJob(setup, img);
    ASSERT_EQ(r.end, 0);
    std::string s = toHex(r.stream), body = s.substr(expectedHeader(0, 360, false, 0, 0, 0).size());
    size_t moves = 0;
    for (size_t at = body.find("1B 5C 08 00"); at != std::string::npos; at = body.find("1B 5C 08 00", at + 1)) ++moves;
    EXPECT_EQ(moves, 3u);
    // Behind the move comes ESC . with compression 1, both pitches 10 units, one row and 20 dots
    // (14 00). The text starts with a space because the header was cut off just before one.
    EXPECT_EQ(body.substr(0, 36), " 1B 5C 08 00 1B 2E 01 0A 0A 01 14 00");
    // A white colour row writes only the move down.
    setup = {};
    setup.slot = 20;
    // The two rows have no ink, so two moves down by one unit stand between header and ending,
    // without a raster command.
    Image white = indexedImage(40, 2, {{255, 255, 255}});
    r = runJob(setup, white);
    ASSERT_EQ(r.end, 0);
    EXPECT_EQ(toHex(r.stream), expectedHeader(4, 720, true, 0, 0, 0) +
                                   " 1B 28 76 02 00 01 00 1B 28 76 02 00 01 00 0C 1B 40 1B 28 69 01 00 00");
}

TEST(StylusDriver, CancelAndFailures) {
    useBuildMatrix();
    qtest::TempDir dir;
    Image img = bilevelImage(30, 4, 3);
    for (int remove : {1, 0}) {
        setEnqueuePrintFile(dir.file("never.prn").c_str(), nullptr, remove);
        setPrinterFunctions(8);
        ASSERT_EQ(getInitPrint()(PRINT_BILEVEL, 0, 30, 4, 720000, 720000, 0, 0), 0);
        EXPECT_EQ(getPrintBand()(30, img.data.data(), img.stride, 0, 4, PRINT_BILEVEL, nullptr), 0);
        // The listing is taken while the job's temporary file still exists, so that the one after
        // the end call shows what happened to it.
        auto before = qtest::listFiles(qbase::privateTempDir());
        EXPECT_EQ(getEndPrint()(7), 7);
        auto after = qtest::listFiles(qbase::privateTempDir());
        // With the remove flag 1 the cancelled job leaves one file fewer; with 0 its file stays.
        // The destination must not appear in either case.
        EXPECT_EQ(after.size() + size_t(remove), before.size()) << "remove flag " << remove;
        // Clears the folder, so that the file kept in the last round does not stay behind.
        for (const auto &f : after) unlink(f.c_str());
        EXPECT_NE(access(dir.file("never.prn").c_str(), F_OK), 0);
    }
    // Codes of the band protocol.
    setEnqueuePrintFile(dir.file("x.prn").c_str(), nullptr, 1);
    setPrinterFunctions(14);
    ASSERT_EQ(getInitPrint()(PRINT_BILEVEL, 0, 30, 4, 720000, 720000, 0, 0), 0);
    EXPECT_EQ(getPrintBand()(30, nullptr, 4, 0, 1, PRINT_BILEVEL, nullptr), 4);
    // The job stays open after a refused band, which is why two different errors can be tried
    // before the end call.
    EXPECT_EQ(getPrintBand()(30, img.data.data(), img.stride, 0, 1, PRINT_COLOUR, img.palette), 6);
    EXPECT_EQ(getEndPrint()(4), 4);
    // A stride shorter than the row: what the band holds, nothing read past it.
    ASSERT_EQ(getInitPrint()(PRINT_BILEVEL, 0, 30, 4, 720000, 720000, 0, 0), 0);
    // 30 pixels need 4 bytes but the stride says 1. The band is accepted with code 0 and not
    // treated as an error.
    EXPECT_EQ(getPrintBand()(30, img.data.data(), 1, 0, 4, PRINT_BILEVEL, nullptr), 0);
    EXPECT_EQ(getEndPrint()(4), 4);
    ASSERT_EQ(getInitPrint()(PRINT_COLOUR, 0, 30, 4, 720000, 720000, 0, 0), 0);
    EXPECT_EQ(getPrintBand()(30, img.data.data(), img.stride, 0, 1, PRINT_COLOUR, nullptr), 4);
    EXPECT_EQ(getPrintBand()(30, img.data.data(), img.stride, 0, 1, PRINT_RGB, img.palette), 6);
    EXPECT_EQ(getEndPrint()(4), 4);
    qprint::setWriteBudget(400);  // past the longest header
    ASSERT_EQ(getInitPrint()(PRINT_BILEVEL, 0, 30, 4, 720000, 720000, 0, 0), 0);
    int code = 0;
    // The write error may not show on the first band, so the same band is sent again until a code
    // comes back; the cap of 2000 keeps the test from running forever if none does.
    for (int i = 0; i < 2000 && code == 0; ++i)
        code = getPrintBand()(30, img.data.data(), img.stride, 0, 4, PRINT_BILEVEL, nullptr);
    // The budget belongs to the library and would make later jobs fail, so it is put back before
    // the checks.
    qprint::setWriteBudget(-1);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(getEndPrint()(code), 3);
    EXPECT_NE(access(dir.file("x.prn").c_str(), F_OK), 0);
}

TEST(StylusDriver, TheEndOfAJobFreesItsSeparationTables) {
    useBuildMatrix();
    qtest::TempDir dir;
    Image img = indexedImage(24, 2, {{200, 40, 90}});
    // Tables must be freed on the normal way out as well as after a cancel, or the next colour job
    // would begin with the old ones still held.
    for (int cancel : {0, 5}) {
        setEnqueuePrintFile(dir.file("tables.prn").c_str(), nullptr, 1);
        setPrinterFunctions(20);
        ASSERT_EQ(getInitPrint()(PRINT_COLOUR, 0, 24, 2, 720000, 720000, 0, 0), 0);
        EXPECT_TRUE(qprint::stylusHoldsTables());
        EXPECT_EQ(getPrintBand()(24, const_cast<uint8_t *>(img.data.data()), img.stride, 0, 2, img.type,
                                 const_cast<uint8_t *>(img.palette)),
                  0);
        EXPECT_EQ(getEndPrint()(cancel), cancel) << "cancel " << cancel;
        EXPECT_FALSE(qprint::stylusHoldsTables()) << "cancel " << cancel;
    }
    // The next colour job builds them again and prints as the first did.
    setEnqueuePrintFile(dir.file("again.prn").c_str(), nullptr, 1);
    setPrinterFunctions(20);
    ASSERT_EQ(getInitPrint()(PRINT_COLOUR, 0, 24, 2, 720000, 720000, 0, 0), 0);
    EXPECT_TRUE(qprint::stylusHoldsTables());
    EXPECT_EQ(getEndPrint()(0), 0);
    EXPECT_FALSE(qprint::stylusHoldsTables());
}

// The first printed row: one millimetre up, then the vertical offset.
int firstRowUnits(int dpi, int offY) { return -int(std::trunc(dpi / 25.4)) + offY; }

TEST(StylusDriver, BilevelJobsDecodeToTheInputBits) {
    useBuildMatrix();
    struct Plan {
        int offX, offY;
        std::vector<int> bands;
    } plans[] = {{0, 0, {}}, {13, 7, {1}}, {64, 0, {5, 2, 9}}};
    for (int slot = 7; slot <= 24; ++slot)
        for (int dpi : {360, 720})
            for (const auto &plan : plans) {
                SCOPED_TRACE("slot " + std::to_string(slot) + " at " + std::to_string(dpi) + " offset " +
                             std::to_string(plan.offX));
                // Widths run from 52 to 69, so rows end at each possible bit position of a byte,
                // and the seed changes with slot and resolution.
                Image img = bilevelImage(45 + slot, 17, unsigned(slot * dpi));
                JobSetup setup;
                setup.slot = slot, setup.dpi = dpi, setup.offX = plan.offX, setup.offY = plan.offY, setup.bands = plan.bands;
                JobResult r = runJob(setup, img);
                ASSERT_EQ(r.end, 0);
                DecodedStream d = decodeEscp2(r.stream);
                ASSERT_TRUE(d.ok) << d.error;
                // The expected left edge follows the driver's cut to eight dots: offset 13 prints
                // from column 8, while 64 stays 64.
                int top = firstRowUnits(dpi, plan.offY), left = plan.offX / 8 * 8;
                long long bits = 0;
                for (int y = 0; y < img.height; ++y)
                    for (int x = 0; x < img.width; ++x) {
                        bits += img.bit(x, y);
                        ASSERT_EQ(d.dot(kBlack, top + y, left + x), img.bit(x, y)) << x << "," << y;
                    }
                // The loop looks only inside the image. Comparing the totals catches dots printed
                // outside it, such as padding bits beyond the width.
                EXPECT_EQ(d.count(kBlack), bits);
                for (int ink : {kCyan, kMagenta, kYellow, kLightCyan, kLightMagenta}) EXPECT_EQ(d.count(ink), 0);
                EXPECT_EQ(d.formFeeds, 1);
                EXPECT_EQ(d.microWeave, 0);
            }
}

TEST(StylusDriver, NetpbmReadsTheBilevelStreams) {
    useBuildMatrix();
    // The tool may not be installed, so the test is skipped then and does not fail.
    if (!qtest::haveTool("escp2topbm")) GTEST_SKIP() << "escp2topbm missing";
    qtest::TempDir dir;
    for (int slot : {7, 10, 14, 18})
        for (int dpi : {360, 720}) {
            SCOPED_TRACE("slot " + std::to_string(slot) + " at " + std::to_string(dpi));
            Image img = bilevelImage(64, 20, unsigned(slot + dpi));
            JobSetup setup;
            setup.slot = slot, setup.dpi = dpi, setup.bands = {3, 8};
            JobResult r = runJob(setup, img);
            ASSERT_EQ(r.end, 0);
            std::string prn = dir.file("job.prn"), pbm = dir.file("job.pbm");
            ASSERT_TRUE(qtest::writeFile(prn, r.stream));
            // The tool writes to its standard output, so a shell does the redirection; the paths
            // go in as $0 and $1 and need no quoting of their own.
            int status = qtest::run({"sh", "-c", "escp2topbm \"$0\" > \"$1\"", prn, pbm});
            ASSERT_EQ(status, 0);
            qtest::Raster ras;
            ASSERT_TRUE(qtest::parsePnm(qtest::readFile(pbm), ras));
            // The decoded raster may be larger than the image, so only its top left part is
            // compared.
            ASSERT_GE(ras.height, img.height);
            ASSERT_GE(ras.width, img.width);
            // netpbm stacks the rows it finds; a set PBM bit is black.
            int bad = 0;
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x)
                    bad += (ras.samples[size_t(y) * ras.width + x] == 1) != img.bit(x, y);
            EXPECT_EQ(bad, 0);
        }
}

// White has to stay at index 0, because the test below counts dots under index 0 as dots on white.
const std::vector<std::array<uint8_t, 3>> kDesignColours = {
    {255, 255, 255}, {0, 0, 0},       {128, 128, 128}, {200, 30, 40},  {20, 160, 220}, {250, 230, 90},
    {90, 60, 140},   {180, 220, 180}, {40, 40, 45},    {230, 200, 230}, {0, 255, 255}, {255, 0, 255}};

TEST(StylusDriver, ColourJobsKeepTheirInksApart) {
    useBuildMatrix();
    for (int slot : {7, 10, 14, 18, 20})
        for (int dpi : {360, 720}) {
            SCOPED_TRACE("slot " + std::to_string(slot) + " at " + std::to_string(dpi));
            Image img = indexedImage(150, 40, kDesignColours);
            JobSetup setup;
            setup.slot = slot, setup.dpi = dpi, setup.offX = 16, setup.bands = {7, 1, 13};
            JobResult r = runJob(setup, img);
            ASSERT_EQ(r.end, 0);
            DecodedStream d = decodeEscp2(r.stream);
            ASSERT_TRUE(d.ok) << d.error;
            EXPECT_EQ(d.printingMode, 2);
            int top = firstRowUnits(dpi, 0);
            long long white = 0, shared = 0, lightOnDark = 0, inked = 0;
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) {
                    bool dot[kInks];
                    for (int i = 0; i < kInks; ++i) dot[i] = d.dot(i, top + y, 16 + x);
                    // The coloured dots of the pixel, light inks included; black, index 3, is left
                    // out because it is checked against them.
                    int n = dot[0] + dot[1] + dot[2] + dot[4] + dot[5];
                    if (dot[kBlack] && n) ++shared;
                    // A light and a dark dot of the same hue must not fall on one pixel: the light
                    // one would add nothing to the dark one.
                    if ((dot[kLightCyan] && dot[kCyan]) || (dot[kLightMagenta] && dot[kMagenta])) ++lightOnDark;
                    if (img.index(x, y) == 0) white += n + dot[kBlack];
                    inked += n + dot[kBlack];
                }
            EXPECT_EQ(shared, 0);
            EXPECT_EQ(lightOnDark, 0);
            EXPECT_EQ(white, 0);
            // Without this a stream with no dots would pass the zero checks above.
            EXPECT_GT(inked, 1000);
            if (groupOf(slot) < 2) {
                EXPECT_EQ(d.count(kLightCyan) + d.count(kLightMagenta), 0);
            }
        }
}

TEST(StylusDriver, FlatColoursPrintTheirDotCounts) {
    useBuildMatrix();
    struct Flat {
        std::array<uint8_t, 3> rgb;
        int ink;
    } flats[] = {{{0, 0, 0}, kBlack}, {{0, 255, 255}, kCyan}, {{255, 0, 255}, kMagenta}, {{255, 255, 0}, kYellow}};
    for (int slot : {7, 10, 14, 18, 20})
        for (int dpi : {360, 720}) {
            // A separation of the test's own, set up as the driver's is for this group and
            // resolution, supplies the expected amounts.
            Separation sep;
            ASSERT_TRUE(sep.init(groupOf(slot), dpi));
            InkCurve curves[6];
            qprint::escp2::inkCurves(groupOf(slot), dpi, curves);
            for (const auto &f : flats) {
                SCOPED_TRACE("slot " + std::to_string(slot) + " at " + std::to_string(dpi) + " ink " + std::to_string(f.ink));
                Image img = indexedImage(300, 290, {f.rgb}, true);
                JobSetup setup;
                setup.slot = slot, setup.dpi = dpi, setup.bands = {100};
                JobResult r = runJob(setup, img);
                ASSERT_EQ(r.end, 0);
                DecodedStream d = decodeEscp2(r.stream);
                ASSERT_TRUE(d.ok) << d.error;
                int a[6];
                sep.amounts(f.rgb[0], f.rgb[1], f.rgb[2], a);
                // The separation gives an amount from 0 to 255, and the ink's table turns it into
                // the dots printed on one full matrix of 256 by 256 cells.
                int want = sep.dots(f.ink)[a[f.ink]];
                if (f.ink == kBlack) {
                    EXPECT_EQ(want, 65536 - int(std::trunc(4080 * curves[kBlack].reserve)));
                }
                int top = firstRowUnits(dpi, 0);
                // The matrix repeats every 256 dots both ways, so a window of that size holds each
                // cell once wherever it starts, and the count must match exactly. The second
                // window ends at column 293 and row 285, within the 300 by 290 image, and crosses
                // the band edges at 100 and 200.
                for (auto [x0, y0] : {std::pair{0, 0}, std::pair{37, 29}}) {
                    long long n = 0;
                    for (int y = y0; y < y0 + 256; ++y)
                        for (int x = x0; x < x0 + 256; ++x) n += d.dot(f.ink, top + y, x);
                    EXPECT_EQ(n, want) << "window at " << x0 << "," << y0;
                }
                for (int i = 0; i < kInks; ++i) {
                    if (i != f.ink) {
                        EXPECT_EQ(d.count(i), 0) << "ink " << i;
                    }
                }
            }
        }
}

TEST(StylusDriver, MissingMatrixFailsTheColourJob) {
    qtest::TempDir dir;
    // The folder is empty, so opening the matrix file fails and init has to refuse the colour job.
    initPrintLib(dir.path().c_str());
    JobSetup setup;
    setup.slot = 14;
    JobResult r = runJob(setup, indexedImage(20, 2, kDesignColours));
    EXPECT_EQ(r.init, 4);
    EXPECT_EQ(r.end, 4);
    EXPECT_NE(r.output.find("open " + dir.path() + "/matrix failed!\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("dither matrix generation error\n"), std::string::npos) << r.output;
    EXPECT_TRUE(r.stream.empty());
    // Bilevel jobs need no matrix.
    Image img = bilevelImage(20, 2, 1);
    // The library still points to the empty folder here, which shows that a bilevel job does not
    // open the matrix.
    r = runJob(setup, img);
    EXPECT_EQ(r.end, 0);
    useBuildMatrix();
}

TEST(StylusDriver, BilevelRowsOfAFourInkColourJobSelectBlack) {
    useBuildMatrix();
    // A colour job on four inks: the bilevel band follows a cyan plane.
    JobSetup setup;
    setup.slot = 8;
    Image colour = indexedImage(64, 1, {{0, 255, 255}});
    Image bits = bilevelImage(64, 1, 5);
    // The result is not used: the call leaves slot 8 selected, and the job below then sends its
    // two bands of different types by hand.
    runJob(setup, colour);  // selects the model
    qtest::TempDir dir;
    std::string dst = dir.file("mixed.prn");
    setEnqueuePrintFile(dst.c_str(), nullptr, 1);
    ASSERT_EQ(getInitPrint()(PRINT_COLOUR, 0, 64, 2, 720000, 720000, 0, 0), 0);
    ASSERT_EQ(getPrintBand()(64, colour.data.data(), 64, 0, 1, PRINT_COLOUR, colour.palette), 0);
    // An indexed job accepts a bilevel band, while the reverse is refused. The driver must choose
    // black again here, or the row would print in the ink of the band before.
    ASSERT_EQ(getPrintBand()(64, bits.data.data(), bits.stride, 1, 1, PRINT_BILEVEL, nullptr), 0);
    ASSERT_EQ(getEndPrint()(0), 0);
    DecodedStream d = decodeEscp2(qtest::readFile(dst));
    ASSERT_TRUE(d.ok) << d.error;
    int top = firstRowUnits(720, 0);
    for (int x = 0; x < 64; ++x) EXPECT_EQ(d.dot(kBlack, top + 1, x), bits.bit(x, 0)) << x;
    // The decoder adds a row as soon as raster data arrives for it, so a count of 0 means that
    // nothing at all was sent in cyan for this row.
    EXPECT_EQ(d.planes[kCyan].count(top + 1), 0u);
}

// A woven design in many colours: runs of one index longer than eight
// pixels, twill and satin floats of single pixels, and white ground.
Image wovenImage(int w, int h) {
    Image img;
    img.type = PRINT_COLOUR;
    // Three spare bytes per row make the stride differ from the width; they stay 0.
    img.width = w, img.height = h, img.stride = w + 3;
    img.data.resize(size_t(img.stride) * h);
    for (int i = 0; i < 256; ++i) {
        // The products wrap at 256, which spreads the 256 colours widely with no table: entry 10
        // has red 381 - 256 = 125.
        img.palette[3 * i] = uint8_t(i * 37 + 11);
        img.palette[3 * i + 1] = uint8_t(255 - i * 13);
        img.palette[3 * i + 2] = uint8_t(i * 91 + 200);
    }
    memcpy(img.palette, "\xff\xff\xff\x00\x00\x00", 6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The cloth is cut into fields of 23 by 9 pixels that step through five weaves. At x =
            // 23, y = 0 the area is 1 and the twill test gives 11 % 4 = 3, so the index is 2. Area
            // 4 has runs of up to 11 pixels in up to 40 colours.
            int area = (x / 23 + y / 9) % 5;
            bool up = area % 2 ? ((x + y) / 2) % 4 < 2 : (x * 2 + y) % 5 == 0;
            int idx = area == 4 ? (x / 11 + y) % 40 : area * 2 + up;
            img.data[size_t(y) * img.stride + x] = uint8_t(idx);
        }
    return img;
}

// The 64-bit FNV-1a hash with its standard start value and prime. The product wraps at 64 bits, as
// unsigned arithmetic does, so the result is the same on any platform.
uint64_t fnv1a(const std::vector<uint8_t> &bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(StylusDriver, ColourStreamsStayByteForByteTheSame) {
    // Pins the whole stream of small colour jobs, so that work on the speed
    // of separation, dot placement and compression cannot change a dot.
    useBuildMatrix();
    struct Case {
        int slot, dpi, width, offX;
        size_t size;
        uint64_t hash;
    };
    // Size and hash were taken from known output. A change that is meant to alter the dots, the
    // matrix or the curves has to renew them; after a pure speed change they must still hold.
    // Width 203 with offset 13 covers rows that do not end on a byte and the cut of the offset.
    const Case cases[] = {
        {9, 720, 200, 0, 5364, 0x939f23d2be2cc683ull},   {21, 720, 200, 0, 6840, 0xd5d6fbdde55f2240ull},
        {9, 360, 200, 0, 6364, 0x719a9f4b16001f2dull},   {21, 360, 200, 0, 6840, 0x36414013d386a52dull},
        {9, 720, 203, 13, 6172, 0x8fa54db9e7649ef9ull},  {21, 720, 203, 13, 7948, 0x999c5a7de0083568ull},
        {18, 720, 200, 0, 10485, 0x6359968257a49a30ull}, {10, 720, 203, 0, 6539, 0xbad2416775d9a1f4ull},
        {14, 720, 200, 0, 9766, 0xbc48161e0c301e3full},  {10, 360, 200, 0, 6542, 0xba5d285373ed26b2ull},
        {18, 360, 203, 0, 10697, 0x8a85f2184f99bb56ull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " at " + std::to_string(c.dpi) + ", width " +
                     std::to_string(c.width));
        JobSetup setup;
        setup.slot = c.slot, setup.dpi = c.dpi, setup.offX = c.offX, setup.bands = {17, 1, 32};
        JobResult r = runJob(setup, wovenImage(c.width, 50));
        ASSERT_EQ(r.end, 0);
        // The size is compared as well as the hash, since a wrong length tells more about a
        // failure than two differing hashes.
        EXPECT_EQ(r.stream.size(), c.size);
        EXPECT_EQ(fnv1a(r.stream), c.hash);
    }
}

TEST(StylusDriver, WideJobsGetBuffersOfTheirWidth) {
    useBuildMatrix();
    // Wider than the largest extent of any model, in both kinds of job.
    JobSetup setup;
    setup.slot = 21;
    // For the colour job it is enough that the stream decodes: a buffer too short for 20000 pixels
    // would most likely spoil the rows or crash.
    Image img = indexedImage(20000, 2, kDesignColours);
    JobResult r = runJob(setup, img);
    ASSERT_EQ(r.end, 0);
    DecodedStream d = decodeEscp2(r.stream);
    ASSERT_TRUE(d.ok) << d.error;
    Image bits = bilevelImage(20000, 3, 9);
    r = runJob(setup, bits);
    ASSERT_EQ(r.end, 0);
    d = decodeEscp2(r.stream);
    ASSERT_TRUE(d.ok) << d.error;
    // The first row of a bilevel image is fully set, so its last pixel must appear in column
    // 19999; a row cut to a model's own width would lack it.
    EXPECT_TRUE(d.dot(kBlack, firstRowUnits(720, 0), 19999));
}

}  // namespace
