// The design image section of jacquard fabrics: sections written by the
// test's generator (zlib block and gzip stream forms) read by
// readDesignImageSection, and the pixel unpacking.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "fabric/current_file.h"
#include "fabric/design_image_section.h"
#include "fabric_common/text_tags.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "qtest.h"
#include "shell/setupkeys.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The caller puts the "=" into the keyword itself: kw("IMAGE_X=", "3") gives "#IMAGE_X=3" and a
// line end, while kw("CONVERSION") gives a bare keyword line.
std::string kw(const std::string &keyword, const std::string &value = "") { return "#" + keyword + value + "\n"; }

std::string zlibBlock(const Bytes &data) {
    // compressBound gives the worst-case size. compress then writes the real length back into n,
    // and the string is cut to it, because callers print that size in the keyword line before the
    // block.
    uLongf n = compressBound(uLong(data.size()));
    std::string out(n, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef *>(out.data()), &n, data.data(), uLong(data.size())), Z_OK);
    out.resize(n);
    return out;
}

std::string gzipStream(const Bytes &data) {
    z_stream z{};
    // Window bits of 31 mean the largest window (15) plus 16, which makes zlib write a gzip header
    // and trailer instead of its own.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The output must hold the whole stream at once: a single deflate call with Z_FINISH gives
    // Z_STREAM_END only when it never runs out of room.
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // total_out belongs to the stream state, so it is read before deflateEnd releases that state.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Packs the repeat table as 16-bit numbers, low byte first, and compresses it. {0, 1, 0} becomes
// the six bytes 0 0 1 0 0 0. The keyword's value is the compressed size, and the block follows
// directly after the line end with no line end of its own.
std::string rowTable(const std::vector<int> &t) {
    Bytes b;
    for (int v : t) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    const std::string z = zlibBlock(b);
    return kw("LINES_REPEAT=", std::to_string(z.size())) + z;
}

// A section: keyword lines, then the stored (packed) pixels in the zlib or
// the gzip form, then the conversion settings' first line.
struct Section {
    std::string head;
    Bytes data;
    // The gzip form states no length, so the reader has to find the end of the pixels from the
    // stream itself. The zlib form gives its byte count in the keyword line.
    bool gzip = false;
    // Follows the pixel bytes without a gap. A reader that takes a byte too many or too few leaves
    // the stream somewhere other than at "#CONVERSION", which ReadsTable checks.
    std::string tail = kw("CONVERSION") + kw("CONVERSION_TYPE=", "3");
    std::string text() const {
        if (gzip) return head + kw("IMAGE_DATA=") + gzipStream(data) + tail;
        const std::string z = zlibBlock(data);
        return head + kw("IMAGE_COMPRESS=", std::to_string(z.size())) + z + tail;
    }
};

// Writes the text, reads the section of `type` and gives the status; `rest`
// gets the line the stream is left on.
int readSection(const std::string &text, int type, std::string *rest = nullptr) {
    // One folder serves all calls, and each call overwrites the same file, so a section never
    // outlives the next readSection.
    static qtest::TempDir dir;
    const std::string path = dir.file("design_image.fab");
    EXPECT_TRUE(qtest::writeFile(path, text));
    EXPECT_EQ(openCurrentFile(path.c_str()), 1);
    // The reader gets no stream argument: it works on currentFile, which openCurrentFile has just
    // set up. The image type is passed in because the text starts after the line that would name
    // it.
    const int status = readDesignImageSection(type);
    // The next line has to be fetched before closeCurrentFile ends the stream. At the end of the
    // file `rest` becomes empty.
    if (rest) {
        char buf[200] = {};
        if (!std::fgets(buf, sizeof buf, currentFile.stream)) buf[0] = 0;
        *rest = buf;
    }
    closeCurrentFile();
    return status;
}

// Two colours, each followed by a line with its use count, 4 and 2. These differ from the real
// pixel counts of px6 (3 and 3), so a test can tell stored counts from counted ones. The literals
// are split after \x01 because the digits that follow would otherwise be read as part of the hex
// escape.
const std::string kColors = kw("IMAGE_COLOR=", "0\x01" "10 20 30") + "4\n" + kw("IMAGE_COLOR=", "1\x01" "200 100 50") + "2\n";

}  // namespace

// Pixels are packed from the low bits up and run on across row ends without padding. In the 3 x 3
// case 0x5a gives 0 1 0 1 1 0 1 0 and the ninth pixel is the lowest bit of the next byte. With two
// bits, 0xe4 gives 0 1 2 3. Depths other than 1, 2 and 4, here 8 and 3, leave the bytes as they
// are.
TEST(DesignImageUnpack, PackedPixelsTable) {
    struct Case {
        const char *name;
        int width, rows, bits;
        Bytes in, out;
    } const cases[] = {
        {"one_bit_lsb_first", 8, 1, 1, {0x01}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"one_bit_whole_bytes", 8, 2, 1, {0xff, 0x00}, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"one_bit_across_rows", 3, 3, 1, {0x5a, 0x01}, {0, 1, 0, 1, 1, 0, 1, 0, 1}},
        {"two_bits", 4, 1, 2, {0xe4}, {0, 1, 2, 3}},
        {"four_bits_low_nibble_first", 3, 1, 4, {0x21, 0x03}, {1, 2, 3}},
        {"eight_bits_unchanged", 2, 1, 8, {7, 9}, {7, 9}},
        {"three_bits_unchanged", 2, 1, 3, {7, 9}, {7, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The unpacking works in place, so the buffer must already have the size of the unpacked
        // pixels, with the packed bytes at its start.
        Bytes buf(std::max(c.out.size(), c.in.size()), 0);
        std::copy(c.in.begin(), c.in.end(), buf.begin());
        expandPackedPixels(buf.data(), c.width, c.rows, c.bits);
        buf.resize(c.out.size());
        EXPECT_EQ(buf, c.out);
    }
    // Entries are counted, not summed: 3 and 1 make two non-zero entries. A length of 0 looks at
    // no entry.
    const int table[] = {0, 3, 0, 0, 1};
    EXPECT_EQ(countNonZeroEntries(5, table), 2);
    EXPECT_EQ(countNonZeroEntries(0, table), 0);
}

TEST(DesignImageSection, ReadsTable) {
    struct Case {
        const char *name;
        int type;
        Section s;
        int status;
        // Bytes per row of the image in memory: one per pixel for indexed designs, three for true
        // colour, and packed bits for bilevel ones, so 10 bilevel pixels take 2 bytes.
        int width, height, bpr;
        Bytes pixels;
        int dpiX, dpiY;
        std::vector<int> counts;  // use counts of colours 0, 1
    };
    // Three pixels of each colour, which is what the reader must count when the colour lines carry
    // no use counts.
    const Bytes px6 = {0, 1, 1, 0, 0, 1};
    std::string big;  // more than the decompressor reads ahead
    // About 54,000 bytes of text after the gzip data. Whatever the decompressor took in beyond its
    // own end must be given back, or the stream would not be left on the line after the pixels.
    for (int i = 0; i < 3000; ++i) big += kw("JAC_FIX_FLOATS=", "0");
    // A non-zero entry in the repeat table means that the row equals the one above and is not
    // stored. With {0, 1, 0} a design of three rows stores two, {1, 0} and {0, 1}, and is read as
    // {1, 0}, {1, 0}, {0, 1}. An all-zero table stores every row. Without "IMAGE_Y=" the height is
    // taken from the width, and a missing or zero resolution becomes 100000.
    const std::vector<Case> cases = {
        {"indexed_zlib_counts", 1, {kw("IMAGE_X=", "3") + kw("IMAGE_Y=", "2") + kColors, px6}, 1, 3, 2, 3, px6,
         100000, 100000, {4, 2}},
        {"counts_from_pixels", 1,
         {kw("IMAGE_X=", "3") + kw("IMAGE_Y=", "2") + kw("IMAGE_COLOR=", "0\x01" "1 2 3") +
              kw("IMAGE_COLOR=", "1\x01" "4 5 6"),
          px6},
         1, 3, 2, 3, px6, 100000, 100000, {3, 3}},
        {"square_from_x_only", 1, {kw("IMAGE_X=", "2") + kColors, {1, 1, 0, 0}}, 1, 2, 2, 2, {1, 1, 0, 0},
         100000, 100000, {4, 2}},
        {"one_bit", 1,
         {kw("IMAGE_X=", "8") + kw("IMAGE_Y=", "2") + kw("IMAGE_BPP=", "1") + kColors, {0x01, 0xff}}, 1, 8, 2, 8,
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}, 100000, 100000, {4, 2}},
        {"two_bits", 1, {kw("IMAGE_X=", "4") + kw("IMAGE_Y=", "1") + kw("IMAGE_BPP=", "2") + kColors, {0xe4}}, 1,
         4, 1, 4, {0, 1, 2, 3}, 100000, 100000, {4, 2}},
        {"four_bits", 1, {kw("IMAGE_X=", "3") + kw("IMAGE_Y=", "1") + kw("IMAGE_BPP=", "4") + kColors, {0x21, 0x03}},
         1, 3, 1, 3, {1, 2, 3}, 100000, 100000, {4, 2}},
        {"row_repeats", 1,
         {kw("IMAGE_X=", "2") + kw("IMAGE_Y=", "3") + rowTable({0, 1, 0}) + kColors, {1, 0, 0, 1}}, 1, 2, 3, 2,
         {1, 0, 1, 0, 0, 1}, 100000, 100000, {4, 2}},
        {"row_repeats_all_zero", 1,
         {kw("IMAGE_X=", "2") + kw("IMAGE_Y=", "2") + rowTable({0, 0}) + kColors, {1, 0, 0, 1}}, 1, 2, 2, 2,
         {1, 0, 0, 1}, 100000, 100000, {4, 2}},
        {"dpi", 1,
         {kw("IMAGE_X=", "1") + kw("IMAGE_X_DPI=", "72000") + kw("IMAGE_Y_DPI=", "96000") + kColors, {1}}, 1, 1,
         1, 1, {1}, 72000, 96000, {4, 2}},
        {"dpi_0_default", 1, {kw("IMAGE_X=", "1") + kw("IMAGE_X_DPI=", "0") + kColors, {1}}, 1, 1, 1, 1, {1},
         100000, 100000, {4, 2}},
        {"bilevel", 0, {kw("IMAGE_X=", "10") + kw("IMAGE_Y=", "1"), {0xaa, 0xc0}}, 1, 10, 1, 2, {0xaa, 0xc0},
         100000, 100000, {0, 0}},
        {"rgb", 2, {kw("IMAGE_X=", "1") + kw("IMAGE_Y=", "2"), {1, 2, 3, 4, 5, 6}}, 1, 1, 2, 3,
         {1, 2, 3, 4, 5, 6}, 100000, 100000, {0, 0}},
        {"gzip", 1, {kw("IMAGE_X=", "3") + kw("IMAGE_Y=", "2") + kColors, px6, true}, 1, 3, 2, 3, px6, 100000,
         100000, {4, 2}},
        {"gzip_read_ahead", 1,
         {kw("IMAGE_X=", "3") + kw("IMAGE_Y=", "2") + kw("IMAGE_BPP=", "4") + kColors, {0x10, 0x01, 0x10}, true,
          kw("CONVERSION") + big},
         1, 3, 2, 3, px6, 100000, 100000, {4, 2}},
        // Refusals.
        {"width_65521", 1, {kw("IMAGE_X=", "65521") + kColors, {0}}, 0, 0, 0, 0, {}, 0, 0, {}},
        {"bpp_9", 1, {kw("IMAGE_X=", "1") + kw("IMAGE_BPP=", "9") + kColors, {0}}, 0, 0, 0, 0, {}, 0, 0, {}},
        {"colour_index_256", 1, {kw("IMAGE_X=", "1") + kw("IMAGE_COLOR=", "256\x01" "1 2 3"), {0}}, 0, 0, 0, 0, {},
         0, 0, {}},
        {"colour_without_separator", 1, {kw("IMAGE_X=", "1") + kw("IMAGE_COLOR=", "0001\x01" "1 2 3"), {0}}, 0, 0,
         0, 0, {}, 0, 0, {}},
        {"colour_line_bad", 1, {kw("IMAGE_X=", "1") + kw("IMAGE_COLOR=", "1\x01" "1 2"), {0}}, 0, 0, 0, 0, {}, 0,
         0, {}},
        {"float_limits_short", 1,
         {kw("IMAGE_X=", "1") + kw("FLOAT_TYPE=", "1 0") + kw("FLOAT_LIMITS=", "1 2 3 4") + kColors, {0}}, 0, 0,
         0, 0, {}, 0, 0, {}},
        {"no_size", 1, {kColors, {0}}, 0, 0, 0, 0, {}, 0, 0, {}},
        {"no_data_line", 1, {kw("IMAGE_X=", "1") + kColors, {}, false, ""}, 0, 0, 0, 0, {}, 0, 0, {}},
    };
    // The jacquard window is redrawn after every outcome: a failed section
    // has freed the image it showed.
    static int redraws;
    // The lambda captures nothing and reaches the counter because that is static.
    jacquardLinks.redrawImage = [] { ++redraws; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.s.text();
        // text() would write a data keyword even for empty pixels, so this case is put together by
        // hand: the next section starts where the pixels should have been.
        if (std::string(c.name) == "no_data_line") text = c.s.head + kw("CONVERSION");
        std::string rest;
        // Reset for each case, so that the check below means exactly one redraw per read, whether
        // it succeeded or failed.
        redraws = 0;
        ASSERT_EQ(readSection(text, c.type, &rest), c.status);
        EXPECT_EQ(currentFile.status, c.status);
        EXPECT_EQ(redraws, 1);
        // A refused section leaves no image behind, not even the one of the case before. The loop
        // must go on here because the refused cases have an empty counts list, which the checks
        // further down index.
        if (!c.status) {
            EXPECT_TRUE(designImage.pixels.empty());
            EXPECT_EQ(designImage.loaded, 0);
            continue;
        }
        // The stream stands exactly on the first line after the pixels, for the zlib and the gzip
        // form alike.
        EXPECT_EQ(rest, "#CONVERSION\n");
        EXPECT_EQ(designImage.loaded, 1);
        EXPECT_EQ(designImage.width, c.width);
        EXPECT_EQ(designImage.height, c.height);
        EXPECT_EQ(designImage.bytesPerRow, c.bpr);
        EXPECT_EQ(designImage.pixels, c.pixels);
        EXPECT_EQ(designImage.dpiX, c.dpiX);
        EXPECT_EQ(designImage.dpiY, c.dpiY);
        // Counts given in the file win over the pixels: indexed_zlib_counts expects 4 and 2
        // although its six pixels hold three of each.
        EXPECT_EQ(designImage.useCounts[0], c.counts[0]);
        EXPECT_EQ(designImage.useCounts[1], c.counts[1]);
    }
    // The hook is taken out again so that reads in later tests do not count into this one's
    // variable.
    jacquardLinks.redrawImage = nullptr;
}

TEST(DesignImageSection, ConversionValuesAndPalette) {
    Section s;
    // Weave sizes out of range are pulled into it rather than refused: 70000 becomes 65533 and 0
    // becomes 1. A division of 19 is accepted, while 20 fails the section in the loop at the end.
    s.head = kw("IMAGE_X=", "1") + kw("JAC_WEAVE_X=", "70000") + kw("JAC_WEAVE_Y=", "0") + kw("JAC_DIV_X=", "19") +
             kw("JAC_DIV_Y=", "3") + kw("IMAGE_FNAME=", "design.png") + kw("CUT_FLOAT_IMAGE_BORDER=", "1") +
             kw("FLOAT_TYPE=", "0 0") + kw("FLOAT_LIMITS=", "5 6 7 8") + kColors;
    s.data = {1};
    // A pixel value left by an earlier test could make the comparison below pass by chance, so it
    // is cleared. The palette may not exist yet when this test runs first.
    if (DesignPalette) DesignPalette[1].pixel = 0;
    ASSERT_EQ(readSection(s.text(), 1), 1);
    const DesignImage &im = designImage;
    // The design colours have their screen pixels.
    EXPECT_EQ(DesignPalette[1].pixel, colorPixelOfRGB(200, 100, 50));
    // Shows that the expected pixel is not 0, the value set before the read, so the equality above
    // proves that the reader filled it in.
    EXPECT_NE(colorPixelOfRGB(200, 100, 50), 0u);
    EXPECT_EQ(im.jacquardWeaveWidth, 65533);
    EXPECT_EQ(im.jacquardWeaveHeight, 1);
    EXPECT_EQ(im.divisionX, 19);
    EXPECT_EQ(im.divisionY, 3);
    EXPECT_EQ(im.cutFloatImageBorder, 1);
    // Compares just the last 11 characters, "/design.png", since the folder in front depends on
    // the image path in the setup.
    EXPECT_EQ(im.fileName.substr(im.fileName.size() - 11), "/design.png");
    // With float type "0 0" the line carries four limits: the first pair goes to entries 0 and 1,
    // the second pair to entries 32 and 33.
    EXPECT_EQ(im.floatLimits[0], 5);
    EXPECT_EQ(im.floatLimits[1], 6);
    EXPECT_EQ(im.floatLimits[32], 7);
    EXPECT_EQ(im.floatLimits[33], 8);
    EXPECT_EQ(im.designColorCount, 2);
    ASSERT_NE(DesignPalette, nullptr);
    EXPECT_EQ(DesignPalette[1].screenR, 200);
    EXPECT_EQ(DesignPalette[1].screenG, 100);
    EXPECT_EQ(DesignPalette[1].screenB, 50);
    // Bad values fail the section.
    for (const char *bad : {"JAC_DIV_X=20", "CUT_FLOAT_IMAGE_BORDER=2", "FLOAT_TYPE=3 0", "IMAGE_Y_DPI=20000001"}) {
        SCOPED_TRACE(bad);
        Section b;
        // Apart from the one bad line this is a complete one-pixel section, so a failure can come
        // from that line alone.
        b.head = kw("IMAGE_X=", "1") + "#" + bad + "\n" + kColors;
        b.data = {1};
        EXPECT_EQ(readSection(b.text(), 1), 0);
    }
}

// A bilevel design gets black and white as colours 0 and 1, whatever the
// palette held before.
TEST(DesignImageSection, BilevelDesignGetsItsTwoColours) {
    if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
    ASSERT_NE(DesignPalette, nullptr);
    // The old values are neither 0 nor 255 and differ from each other, so a channel the reader
    // forgets, on screen or in print, shows up in the checks below.
    DesignPalette[0].screenR = 10, DesignPalette[0].screenG = 20, DesignPalette[0].screenB = 30;
    DesignPalette[0].printR = 11, DesignPalette[0].printG = 21, DesignPalette[0].printB = 31;
    DesignPalette[1].screenR = 40, DesignPalette[1].screenG = 50, DesignPalette[1].screenB = 60;
    DesignPalette[1].printR = 41, DesignPalette[1].printG = 51, DesignPalette[1].printB = 61;
    DesignPalette[1].pixel = 0;
    Section s;
    // No colour lines are given: the two colours must come from the reader itself.
    s.head = kw("IMAGE_X=", "8") + kw("IMAGE_Y=", "2");
    s.data = {0x0f, 0xf0};
    ASSERT_EQ(readSection(s.text(), 0), 1);
    EXPECT_EQ(designImage.designColorCount, 2);
    const ColorEntry &black = DesignPalette[0], &white = DesignPalette[1];
    for (int v : {black.screenR, black.screenG, black.screenB, black.printR, black.printG, black.printB}) EXPECT_EQ(v, 0);
    for (int v : {white.screenR, white.screenG, white.screenB, white.printR, white.printG, white.printB}) EXPECT_EQ(v, 255);
    EXPECT_EQ(white.pixel, colorPixelOfRGB(255, 255, 255));
    // The bits stay packed, one byte a row.
    EXPECT_EQ(designImage.pixels, (Bytes{0x0f, 0xf0}));
}

// The colours of an indexed design are ordered by their pixel counts only
// while the setting for it is on; otherwise they keep their palette order.
TEST(DesignImageSection, ColourOrderFollowsThePopularitySetting) {
    // Colour 1 has three of the four pixels and colour 0 has one, so ordering by count and
    // ordering by palette give opposite results.
    const std::string colours =
        kw("IMAGE_COLOR=", "0\x01" "10 20 30") + "1\n" + kw("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n";
    // The setting is shared by the whole program, so it is kept here and put back after the loop.
    const int saved = setupInt(SK_SORT_JAC_COLORS_POPULARITY);
    for (int popular : {1, 0}) {
        SCOPED_TRACE(popular);
        setSetupInt(SK_SORT_JAC_COLORS_POPULARITY, popular);
        Section s;
        s.head = kw("IMAGE_X=", "4") + kw("IMAGE_Y=", "1") + colours;
        s.data = {0, 1, 1, 1};
        ASSERT_EQ(readSection(s.text(), 1), 1);
        // An entry holds the colour number shown at that position: with the setting on, colour 1
        // comes first, with it off the order stays 0, 1.
        EXPECT_EQ(designImage.colorOrder[1][0], popular ? 1 : 0);
        EXPECT_EQ(designImage.colorOrder[1][1], popular ? 0 : 1);
    }
    setSetupInt(SK_SORT_JAC_COLORS_POPULARITY, saved);
}

// A design named without a folder lies in the folder of the image path; a
// stored relative path that is not there falls back to that folder too.
TEST(DesignImageSection, PlainDesignNameLiesInTheImageFolder) {
    // Copied into a string before the path is changed, so that the old value can be restored at
    // the end.
    const std::string saved = setupPath(SK_PATH_IMAGES);
    // The folder has a space and a two-byte UTF-8 letter in its name, and the path ends in a file
    // name, which must be dropped before the design's name is added.
    setSetupPath(SK_PATH_IMAGES, "/srv/Mu\xc5\xa1ter dossier/designs/last.png");
    for (const char *value : {"rose.png", "02/nowhere/rose.png"}) {
        SCOPED_TRACE(value);
        Section s;
        s.head = kw("IMAGE_X=", "1") + kw("IMAGE_FNAME=", value) + kColors;
        s.data = {1};
        ASSERT_EQ(readSection(s.text(), 1), 1);
        // The stored relative path is kept whole behind the folder: the second value ends up as
        // ".../designs/02/nowhere/rose.png", not as ".../designs/rose.png".
        EXPECT_EQ(designImage.fileName, std::string("/srv/Mu\xc5\xa1ter dossier/designs/") + value);
    }
    setSetupPath(SK_PATH_IMAGES, saved.c_str());
}

// ---------------------------------------------------------------------------
// Sizes the bytes of a section cannot fill. While a case reads, this
// program's malloc refuses (and notes) every request above kRefusedBytes; the
// readers of the fabric sections must refuse such a claim with their error
// before they ask for it. Not with the sanitizers, which bring their own
// allocator.

#if defined(__SANITIZE_ADDRESS__)
#define Q_WATCH_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q_WATCH_ALLOCATIONS 0
#endif
#endif
#ifndef Q_WATCH_ALLOCATIONS
// Also reached when the compiler knows __has_feature but the address sanitizer is off, since that
// branch then defines nothing.
#define Q_WATCH_ALLOCATIONS 1
#endif

#include <atomic>
#include <cstdint>

#include "colour/yarns.h"
#include "fabric/weave_file.h"
#include "fabric/yarn_file.h"
#include "jacquard/loom_weaves.h"

namespace {
// 64 MiB, or 67,108,864 bytes. A request of exactly this size still goes through.
constexpr size_t kRefusedBytes = size_t{64} << 20;
// Both variables are atomic because malloc may be called from any thread, and they are initialised
// with constants because it is also called before main starts.
std::atomic<bool> watching{false};
std::atomic<size_t> largestRequest{0};

// Runs inside malloc, so it must not allocate anything itself. While watching is off it notes
// nothing and refuses nothing.
bool refuse(size_t n) {
    if (!watching.load(std::memory_order_relaxed)) return false;
    size_t seen = largestRequest.load(std::memory_order_relaxed);
    // Keeps the maximum without a lock: when another thread changes the value first, the failed
    // exchange reloads `seen`, and the loop ends as soon as the stored value is at least n.
    while (n > seen && !largestRequest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
    return n > kRefusedBytes;
}
}  // namespace

#if Q_WATCH_ALLOCATIONS
extern "C" {
// The C library's own allocator entry points. The replacements below pass on to them, so blocks
// still come from the normal heap and the ordinary free can release them.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);

// A refusal looks like a full memory: C code gets a null pointer, and operator new turns it into
// std::bad_alloc, which the test catches.
void *malloc(size_t n) { return refuse(n) ? nullptr : __libc_malloc(n); }
void *calloc(size_t n, size_t size) {
    // The product may overflow and wrap to a small number, which would hide a huge request. It is
    // then counted as SIZE_MAX. The test for a non-zero size also avoids a division by zero.
    const size_t total = size && n > SIZE_MAX / size ? SIZE_MAX : n * size;
    return refuse(total) ? nullptr : __libc_calloc(n, size);
}
// A refused realloc leaves the old block valid and still owned by the caller, as the standard
// demands.
void *realloc(void *old, size_t n) { return refuse(n) ? nullptr : __libc_realloc(old, n); }
}
#endif

namespace {

// The section readers on bytes in memory: the status they give.
int readYarnBytes(const std::string &bytes) {
    // Static because ThreadColorTable goes on pointing at it after the function has returned.
    static ColorEntry table[kThreadColorSlots] = {};
    ThreadColorTable = table;
    // The cast only satisfies fmemopen's signature; in mode "rb" the bytes are not written. The
    // stream reads straight from the string, which must therefore live until fclose.
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    char *value = nullptr;
    // The section reader expects its first keyword line to be in the shared buffer already. If
    // even that line cannot be read, the result is 0 as for a refused section.
    int status = readTrimmedLine(f, 1, sharedLineBuffer, &value);
    const int r = status ? readYarnSection(sharedLineBuffer, &status, 1, 1, -1, yarnTable, ThreadColorTable, 250, 0,
                                           f, 0)
                         : 0;
    std::fclose(f);
    // Puts the whole yarn table back, so that a yarn read halfway does not show up in the next
    // case.
    for (auto &y : yarnTable) resetYarnRecord(&y);
    return r;
}

int readWeaveBytes(const std::string &bytes) {
    // readWeaveSection takes its input from currentFile, so the memory stream is put in there
    // directly. It is set to null after closing so that no later code finds a closed stream.
    currentFile.stream = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    const int r = readWeaveSection(0);
    std::fclose(currentFile.stream);
    currentFile.stream = nullptr;
    return r;
}

int readWeaveBlockBytes(const std::string &bytes) {
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    // Zeroed first, so that freeWeaveEntry meets no stray pointers when the block was refused
    // before the entry was filled.
    WeaveEntry entry{};
    const int r = readWeaveEntry(&entry, f, 1);
    freeWeaveEntry(&entry);
    std::fclose(f);
    return r;
}

// Each claim is far larger than the bytes behind it could fill. A weave of 65533 x 65533 has about
// 4.29 billion crossings, some 537 MB even at one bit each, and the true-colour design needs 30000
// x 30000 x 3 bytes, or 2.7 GB. The bilevel design gives only its width, so its height is 65520
// too.
TEST(SectionBounds, ClaimsBeyondTheBytesAreRefusedBeforeAllocating) {
    initTextTagLengths();
    const std::string tenBytes(10, 'x');
    struct Case {
        const char *what;
        int (*read)(const std::string &);
        std::string bytes;
    };
    const Case cases[] = {
        {"yarn image of 555 MB packed bytes in a 40-byte section", readYarnBytes,
         kw("Y_DEF=", "A") + kw("Y_CUSTOM_IMAGE=", "1 2 555000000") + "xx"},
        {"yarn image of 1.6 GB from 10 packed bytes", readYarnBytes,
         kw("Y_DEF=", "A") + kw("Y_CUSTOM_IMAGE=", "1 100000000 10") + tenBytes + kw("Y_END")},
        {"true-colour design image of 2.7 GB from a gzip stream of 4 bytes",
         [](const std::string &b) { return readSection(b, 2); },
         kw("IMAGE_X=", "30000") + kw("IMAGE_Y=", "30000") + kw("IMAGE_DATA=") + "abcd"},
        {"bilevel design image of 4.3 GB from a zlib block of 10 bytes",
         [](const std::string &b) { return readSection(b, 1); },
         kw("IMAGE_X=", "65520") + kw("IMAGE_BPP=", "1") + kw("IMAGE_COMPRESS=", "10") + tenBytes},
        {"weave of 65533 x 65533 from 10 raw bytes", readWeaveBytes,
         kw("BINDING") + kw("DIM=", "65533 65533") + kw("BATMAP=") + tenBytes + kw("END")},
        {"weave of 65533 x 65533 from a zlib block of 10 bytes", readWeaveBytes,
         kw("BINDING") + kw("DIM=", "65533 65533") + kw("BETMAP=", "10") + tenBytes + kw("END")},
        {"lifting plan of 65533 shafts x 65533 picks from 10 bytes", readWeaveBytes,
         kw("BINDING") + kw("DIM=", "65533 65533,65533") + kw("BITMAP=") + tenBytes + kw("END")},
        {"weave block of 65533 x 65533 from 10 raw bytes", readWeaveBlockBytes,
         kw("BINDING") + kw("DIM=", "65533 65533") + kw("BATMAP=") + tenBytes + kw("END")},
        {"weave of 65533 x 65533 without a block", readWeaveBytes,
         kw("BINDING") + kw("DIM=", "65533 65533") + kw("END")},
        {"weave block of 65533 x 65533 without bits", readWeaveBlockBytes,
         kw("BINDING") + kw("DIM=", "65533 65533") + kw("END")},
        {"lifting plan block of 65533 shafts from a zlib block of 10 bytes", readWeaveBlockBytes,
         kw("BINDING") + kw("DIM=", "65533 65533,65533") + kw("BUTMAP=", "10") + tenBytes + kw("END")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        largestRequest = 0;
        // Switched on right before the read and off right after it, so that the test framework's
        // own requests are neither noted nor refused.
        watching = true;
        // Starts at -1 so that a read ended by an exception is not taken for a proper refusal,
        // which is 0.
        int status = -1;
        try {
            status = c.read(c.bytes);
        } catch (const std::bad_alloc &) {
            ADD_FAILURE() << "out of memory";
        }
        watching = false;
        EXPECT_EQ(status, 0);
        if (Q_WATCH_ALLOCATIONS) {
            // The limit is half of what malloc refuses: a request between 32 and 64 MiB succeeds
            // but still fails the test. With a sanitizer the counter stays at 0, so the check is
            // left out.
            EXPECT_LE(largestRequest.load(), size_t{32} << 20);
        }
    }
}

}  // namespace

#include "colour/yarn_prep.h"

namespace {

// A yarn file for the colour editor's current colour ("Y_DEF=0") is read into
// the one record handed over; a weft colour's effect image is turned for the
// weft as a copy to a weft colour would be (weft colour a, 25, alike), a warp
// colour's is kept.
TEST(YarnSection, CurrentColourBlockTurnsAWeftEffectImage) {
    initTextTagLengths();
    static ColorEntry table[kThreadColorSlots] = {};
    ThreadColorTable = table;
    Bytes image(32);
    // The 32 bytes run from 1 to 218 in steps of 7 and are all different, so any change in their
    // order is visible.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 1);
    const std::string packed = zlibBlock(image);
    const std::string bytes = kw("Y_DEF=", "0") + kw("Y_MODEL=", "4") + kw("Y_BASE_MAX_COLORS=", "6") +
                              kw("Y_CUSTOM_IMAGE=", "2 2 " + std::to_string(packed.size())) + packed +
                              kw("Y_END");
    // A reference for the expected result: a record filled by hand with the same image and turned
    // by prepareEffectYarn, instead of bytes worked out in the test.
    YarnRecord turned{};
    resetYarnRecord(&turned);
    turned.model = 4;
    turned.effectSamples = 2;
    turned.effectEntries = 2;
    turned.effectTable = static_cast<uint8_t *>(std::malloc(image.size()));
    // The record gets its own copy because turning changes its table, while `image` must keep the
    // unturned bytes for the warp cases.
    std::memcpy(turned.effectTable, image.data(), image.size());
    prepareEffectYarn(&turned);
    const Bytes flipped(turned.effectTable, turned.effectTable + image.size());
    // If turning left these bytes as they were, the cases below could not tell a turned image from
    // a kept one.
    ASSERT_NE(flipped, image);
    struct Case {
        int colour;
        // A reference to one of the two byte lists above, which both outlive the cases.
        const Bytes &expected;
    } const cases[] = {{30, flipped}, {26, flipped}, {25, flipped}, {3, image}, {24, image}};
    // 24 and 25 test the border: colour 24 is still a warp colour and keeps its image, colour 25
    // is the first weft colour and has it turned.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour);
        FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
        char *value = nullptr;
        int status = readTrimmedLine(f, 1, sharedLineBuffer, &value);
        // Hands over the address of one record and one colour along with the colour's number,
        // where readYarnBytes passes -1 and the starts of both tables.
        ASSERT_EQ(readYarnSection(sharedLineBuffer, &status, 1, 1, c.colour, yarnTable + c.colour,
                                  ThreadColorTable + c.colour, 250, 0, f, 0),
                  1);
        std::fclose(f);
        const YarnRecord &y = yarnTable[c.colour];
        ASSERT_EQ(y.model, 4);
        ASSERT_NE(y.effectTable, nullptr);
        EXPECT_EQ(Bytes(y.effectTable, y.effectTable + image.size()), c.expected);
        // The effect image is released before the record is reset, so the shared table is left
        // empty for later tests.
        freeYarn(&yarnTable[c.colour], 1);
        resetYarnRecord(&yarnTable[c.colour]);
    }
    freeYarn(&turned, 1);
}

}  // namespace

#include "weave_editor/float_stats.h"

// Declared by hand instead of through a header, so its parameter must be kept in step with the
// definition or the program will not link.
bool writeDesignImageSection(FILE *out);

namespace {

// "FLOAT_TYPE=" and "FLOAT_LIMITS=" are the weave editor's float classes and
// limits; a fabric saves the classes and limits chosen since.
TEST(DesignImageSection, FloatClassesAreTheWeaveEditors) {
    std::string limits;
    // Entry i gets i + 3, so entry 0 must be 3 and entry 35 must be 38. A value stored at the
    // wrong index is noticed.
    for (int i = 0; i < kFloatLimitCount; ++i) limits += (i ? " " : "") + std::to_string(i + 3);
    Section s;
    s.head = kw("IMAGE_X=", "1") + kw("FLOAT_TYPE=", "1 2") + kw("FLOAT_LIMITS=", limits) + kColors;
    s.data = {1};
    warpFloatMode = weftFloatMode = 0;
    ASSERT_EQ(readSection(s.text(), 1), 1);
    EXPECT_EQ(warpFloatMode, 1);
    EXPECT_EQ(weftFloatMode, 2);
    EXPECT_EQ(floatLimits[0], 3);
    EXPECT_EQ(floatLimits[35], 38);
    // Chosen in the weave editor, then saved and read again.
    warpFloatMode = 0;
    weftFloatMode = 0;
    // With both classes at 0 the saved line has four limits, taken from entries 0, 1, 32 and 33,
    // hence "7 8 9 10" below.
    floatLimits[0] = 7;
    floatLimits[1] = 8;
    floatLimits[32] = 9;
    floatLimits[33] = 10;
    FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writeDesignImageSection(out));
    // Nothing was in the file before, so the write position is the length of the section. It must
    // be asked for before rewind.
    std::string text(size_t(std::ftell(out)), '\0');
    std::rewind(out);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    EXPECT_NE(text.find("#FLOAT_TYPE=0 0\n#FLOAT_LIMITS=7 8 9 10\n"), std::string::npos);
    // Spoils the values, so that the checks at the end pass only if the second read really brings
    // them back.
    warpFloatMode = weftFloatMode = 2;
    floatLimits[0] = 255;
    // The reader starts after the "IMAGE_TYPE=" line.
    ASSERT_EQ(text.rfind("#IMAGE_TYPE=1\n", 0), 0u);
    // Cuts off the type line just checked and adds the conversion lines that follow the image in
    // the other sections here.
    ASSERT_EQ(readSection(text.substr(text.find('\n') + 1) + kw("CONVERSION") + kw("CONVERSION_TYPE=", "3"), 1), 1);
    EXPECT_EQ(warpFloatMode, 0);
    EXPECT_EQ(weftFloatMode, 0);
    EXPECT_EQ(floatLimits[0], 7);
    EXPECT_EQ(floatLimits[33], 10);
    // Sets all limits to 255, so that later tests do not meet the ones chosen here.
    for (int &l : floatLimits) l = 255;
}

}  // namespace

#include "jacquard/design_commands.h"
#include "qload.h"
#include "shell/loaddriver.h"

namespace {

// -1 stands for "not called", since the menu entries themselves start at 0.
int designFactorAcross = -1, designFactorAlong = -1;
void recordDesignFactors(int across, int along) {
    designFactorAcross = across;
    designFactorAlong = along;
}

}  // namespace

// With one end and one pick per design pixel (both values of "JAC_SYSTEM="
// 1, or 0 that groups nothing either), the jacquard window's size factor menus show how many times the image
// the weave is, below 16 times; any other weave shows the first entry, and
// with ends or picks grouped the menus stay as they are.
TEST(DesignImageSection, SizeFactorMenusFollowTheWeaveSize) {
    // The menu entry is the whole-number ratio less one: 300 / 100 gives entry 2 and 750 / 50
    // gives entry 14. A ratio of 16, a fraction such as 250 / 100, or a weave smaller than the
    // image gives entry 0. Each direction is judged by itself, so 1600 x 100 still shows entry 1
    // along.
    struct Case {
        const char *name;
        int weaveX, weaveY;
        int systemX, systemY;
        int across, along;  // -1: the menus not set
    } const cases[] = {
        {"three_times_across", 300, 50, 1, 1, 2, 0},
        {"fifteen_times_along", 100, 750, 1, 1, 0, 14},
        {"sixteen_times_is_too_many", 1600, 100, 1, 1, 0, 1},
        {"not_a_whole_number", 250, 150, 1, 1, 0, 2},
        {"smaller_than_the_image", 40, 20, 1, 1, 0, 0},
        {"no_groups_given", 200, 100, 0, 0, 1, 1},
        {"grouped_ends", 300, 100, 2, 1, -1, -1},
        {"grouped_picks", 300, 100, 1, 3, -1, -1},
    };
    showDesignSizeFactors = recordDesignFactors;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        designFactorAcross = designFactorAlong = -1;
        // 7 is a factor that no case produces, so finding it afterwards proves that the reader
        // left the factors alone.
        weaveSizeFactorX = weaveSizeFactorY = 7;
        // Has to be set before the read, because the menus are worked out while the design section
        // is read.
        conversionSettings.jacquardSystem[0] = c.systemX;
        conversionSettings.jacquardSystem[1] = c.systemY;
        Section s;
        s.head = kw("IMAGE_X=", "100") + kw("IMAGE_Y=", "50") + kw("JAC_WEAVE_X=", std::to_string(c.weaveX)) +
                 kw("JAC_WEAVE_Y=", std::to_string(c.weaveY)) + kColors;
        s.data = Bytes(100 * 50, 1);
        ASSERT_EQ(readSection(s.text(), 1), 1);
        EXPECT_EQ(designFactorAcross, c.across);
        EXPECT_EQ(designFactorAlong, c.along);
        // The factor itself is one more than the menu entry, so entry 0 means a factor of 1.
        EXPECT_EQ(weaveSizeFactorX, c.across < 0 ? 7 : c.across + 1);
        EXPECT_EQ(weaveSizeFactorY, c.along < 0 ? 7 : c.along + 1);
    }
    showDesignSizeFactors = nullptr;
    conversionSettings.jacquardSystem[0] = conversionSettings.jacquardSystem[1] = 1;
    weaveSizeFactorX = weaveSizeFactorY = 1;
}

namespace {

// Records what the loader's call-backs were told. endStatus stays at -1 until the end call-back
// has run.
struct DesignBandLoad {
    int rows = 0, ends = 0, endStatus = -1;
    std::vector<uint8_t> pixels;
};
// A global, because the call-backs get no pointer of the test's own through which they could reach
// it.
DesignBandLoad designBandLoad;

int designBandStart(int, int width, int height, int, int, int, int, int, unsigned char *, unsigned char **buffer,
                    int *bytesPerRow, int *rowsPerBand, int *advance) {
    // Room for the whole image at three bytes a pixel. The loader writes through the pointer
    // handed back here, so the vector must not be resized while a load is running.
    designBandLoad.pixels.assign(size_t(width) * 3 * size_t(height), 0);
    *buffer = designBandLoad.pixels.data();
    *bytesPerRow = width * 3;
    *rowsPerBand = 4;
    *advance = 1;
    return 0;
}
int designBandRows(unsigned char *, int, int, int) { return ++designBandLoad.rows, 0; }
int designBandEnd(int status) {
    ++designBandLoad.ends;
    designBandLoad.endStatus = status;
    return 0;
}
// Does nothing, so no time-out is ever set and the next band comes only when the test calls
// deliverNextBand.
void designBandSchedule(int) {}

}  // namespace

// An image still loading in bands when a fabric's design image is read ends
// there: its end call-back hears that it was stopped, and its time-out, were
// it to fire later, brings no band into the new design.
TEST(DesignImageSection, AnImageLoadingInBandsStopsBeforeTheDesignIsRead) {
    bindLoaderTable();
    const LoadDriverHooks saved = loadDriverHooks();
    LoadDriverHooks hooks{};
    hooks.scheduleBand = designBandSchedule;
    setLoadDriverHooks(hooks);
    designBandLoad = DesignBandLoad();
    unsigned char index = 255;
    // A 32 x 32 true-colour picture. At four rows a band it needs eight bands, so the load is
    // still far from done after the first.
    const std::string png = qtest::testdataDir() + "/pngsuite/png/basn2c08.png";
    ASSERT_EQ(loadImageWithCallbacks(png.c_str(), designBandStart, designBandRows, designBandEnd, LOADER_RGB, &index),
              0);
    ASSERT_TRUE(loadBusy);
    // The first band arrives within the load call itself. This and the busy check make sure that
    // there is a running load to be stopped.
    ASSERT_EQ(designBandLoad.rows, 1);
    Section s;
    s.head = kw("IMAGE_X=", "2") + kColors;
    s.data = {0, 1, 1, 0};
    EXPECT_EQ(readSection(s.text(), 1), 1);
    EXPECT_FALSE(loadBusy);
    EXPECT_EQ(designBandLoad.ends, 1);
    EXPECT_EQ(designBandLoad.endStatus, kLoadCancelled);
    // Plays the part of a time-out that was already due when the load was stopped: the row count
    // must stay at 1 and the new design's pixels untouched.
    deliverNextBand();
    EXPECT_EQ(designBandLoad.rows, 1);
    EXPECT_EQ(designImage.pixels, Bytes({0, 1, 1, 0}));
    // The hooks serve every load in the program, so the earlier ones are put back for the tests
    // that follow.
    setLoadDriverHooks(saved);
}
