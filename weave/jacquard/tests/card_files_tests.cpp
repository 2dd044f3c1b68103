// Card files written from random cards and read back through libQload's
// reader of their format, named by its index: the leading columns are the
// card, columns beyond it clear, row 0 the first pick.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// libQload's declarations first: the layout header repeats one of them.
#include "qload.h"
#include "qload_cards.h"

#include "jacquard/card_writer.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "qtest.h"
#include "shell/setupkeys.h"

namespace {

// A card of `hooks` hooks and `weftBytes` control bytes with random bits in
// the hook and weft columns (the padding between them clear).
LoomCard randomCard(int hooks, int weftBytes, int rows, uint32_t seed) {
    LoomCard c;
    c.hookBytes = (hooks + 7) / 8;
    c.rowBytes = c.hookBytes + weftBytes;
    c.rowBits = weftBytes ? c.rowBytes * 8 : hooks;
    c.rows = rows;
    c.data.assign(size_t(rows) * size_t(c.rowBytes), 0);
    std::mt19937 rng(seed);
    for (int r = 0; r < rows; ++r)
        for (int b = 0; b < c.rowBytes * 8; ++b) {
            const bool column = b < hooks || b >= c.hookBytes * 8;
            if (column && (rng() & 1)) c.data[size_t(r) * size_t(c.rowBytes) + size_t(b / 8)] |= uint8_t(0x80 >> (b % 8));
        }
    return c;
}

struct ReadBack {
    int status = -1, width = 0, height = 0, type = 0;
    char bottomUp = 0;
    std::vector<uint8_t> rows;
    unsigned char palette[768] = {};
    int stride = 0;
    // Whether the pixel is set: a set bit, or a dark colour.
    int bit(int r, int x) const {
        const uint8_t *row = rows.data() + size_t(r) * size_t(stride);
        switch (type) {
        case LOADER_BILEVEL: return (row[x / 8] >> (7 - x % 8)) & 1;
        case LOADER_INDEXED: return palette[3 * row[x]] < 128;
        case LOADER_RGB: return row[3 * x] < 128;
        default: return row[4 * x] < 128;
        }
    }
};

ReadBack readBack(int loader, const std::string &path) {
    ReadBack rb;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    returnLoaderFunctions(loader, name.data());
    int dpiX = 0, dpiY = 0, mulX = 0, mulY = 0, firstPart = 0;
    char info[512] = {};
    rb.status = getTryLoad()(name.data(), &rb.type, &rb.width, &rb.height, &dpiX, &dpiY, &mulX, &mulY, rb.palette,
                             info, &rb.bottomUp, &firstPart, 1);
    if (rb.status != 0) return rb;
    const int pixelBytes = rb.type == LOADER_INDEXED ? 1 : rb.type == LOADER_RGB ? 3 : 4;
    rb.stride = rb.type == LOADER_BILEVEL ? (rb.width + 7) / 8 : rb.width * pixelBytes;
    rb.rows.assign(size_t(rb.stride) * size_t(rb.height), 0);
    rb.status = getLoadBand()(rb.rows.data(), rb.height, rb.stride);
    getEndLoad()();
    return rb;
}

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

struct Case {
    const char *what;
    int format, hooks, weftBytes, rows;
    int gzip, dos, padding, mapping;
    const char *zones;
    int loader;
    const char *unpack;  // the outside program that unpacks the file first, or ""
};

class CardFiles : public ::testing::Test {
protected:
    qtest::TempDir dir;
    void SetUp() override {
        llibSetTmpDir(dir.path().c_str());
        llibSetMsExpandCommand("msexpand");
        setSetupInt(SK_CAPITAL_SUFFIX_CAM, 0);
    }

    // Sets the layout and writes the card; the path written.
    std::string write(const Case &k, const LoomCard &card) {
        loomLayout.cardFormat = k.format;
        loomLayout.hooks = k.hooks;
        loomLayout.weftBytes = k.weftBytes;
        loomLayout.gzip = k.gzip;
        loomLayout.dosLineEnds = k.dos;
        loomLayout.linePadding = k.padding;
        loomLayout.zones = k.zones;
        llibSetBonasLinePadding(k.padding);
        cardJc4Mapping = k.mapping;
        setDefaultMappingJC4(k.mapping);
        loomOutput.destination = 3;
        loomOutput.otherDestination = dir.file("rose");
        loomCardName = "rose";
        for (int second = 0; second < 2; ++second) {
            const std::string path = cardOutputName(!second);
            if (path.empty()) continue;
            std::string why;
            const std::vector<uint8_t> bytes = encodeCardFile(k.format, card, second, why);
            EXPECT_EQ(why, "");
            EXPECT_TRUE(qtest::writeFile(path, bytes));
        }
        return cardOutputName(1);
    }
};

TEST_F(CardFiles, EveryFormatReadsBackAsTheCard) {
    const Case cases[] = {
        {"Bonas, no control bytes", 1, 24, 0, 2, 0, 0, 1, 0, "", 8, ""},
        {"Bonas, padded long rows", 1, 900, 3, 40, 0, 0, 1, 0, "", 8, ""},
        {"Bonas, unpadded", 1, 1345, 1, 7, 0, 0, 0, 0, "", 8, ""},
        {"Bonas packed", 1, 2400, 2, 60, 1, 0, 1, 0, "", 66, ""},
        {"Bonas packed, expanded outside", 1, 904, 0, 9, 1, 0, 1, 0, "", 8, "msexpand"},
        {"JC3 one module", 4, 1344, 0, 2, 0, 0, 1, 0, "", 13, ""},
        {"JC3 with control bytes", 4, 2624, 8, 30, 0, 0, 1, 0, "", 13, ""},
        {"JC4 by hook count", 5, 40, 0, 2, 0, 0, 1, 0, "", 15, ""},
        {"JC4 by hook count, modules", 5, 2688, 0, 12, 0, 0, 1, 0, "", 15, ""},
        {"JC4B by hook count, 1536", 6, 3072, 0, 5, 0, 0, 1, 2, "", 15, ""},
        {"JC4 file", 5, 1344, 0, 1, 0, 1, 1, 0, "", 12, ""},
        {"JC4 file, control bytes, 1536", 5, 1520, 2, 17, 0, 1, 1, 0, "", 12, ""},
        {"JC4 file, mapping 3072", 6, 6144, 0, 4, 0, 1, 1, 3, "", 12, ""},
        {"JC5 one section", 7, 2, 0, 2, 0, 0, 1, 0, "", 14, ""},
        {"JC5 odd width", 7, 1001, 3, 33, 0, 0, 1, 0, "", 14, ""},
        {"JC5 zones", 8, 1000, 0, 9, 0, 0, 1, 0, "500 13 487", 14, ""},
        {"JC5 zones not adding up", 7, 1000, 0, 9, 0, 0, 1, 0, "500 13", 14, ""},
        {"ZC5", 7, 4000, 4, 50, 1, 0, 1, 0, "", 42, ""},
        {"ZC5 unpacked outside", 8, 333, 0, 5, 1, 0, 1, 0, "1 332", 14, "gzip"},
        {"Grosse", 2, 24, 0, 2, 0, 0, 1, 0, "", 18, ""},
        {"Grosse, odd hooks and control bytes", 2, 1001, 5, 70, 0, 0, 1, 0, "", 18, ""},
        {"Muller, short file", 11, 9, 0, 3, 0, 0, 1, 0, "", 41, ""},
        {"Muller, control bytes", 11, 500, 2, 300, 0, 0, 1, 0, "", 41, ""},
        {"Schleicher", 3, 9, 0, 3, 0, 0, 1, 0, "", 9, ""},
        {"Schleicher, control bytes beside the hooks", 3, 1000, 3, 70, 0, 0, 1, 0, "", 9, ""},
        {"Takemura", 9, 13, 0, 3, 0, 0, 1, 0, "", 29, ""},
        {"Takemura, control bytes", 9, 1001, 2, 40, 0, 0, 1, 0, "", 29, ""},
        {"Sophis card, one hook", 17, 1, 0, 1, 0, 0, 1, 0, "", 6, ""},
        {"Sophis card, control bytes", 17, 999, 1, 33, 0, 0, 1, 0, "", 6, ""},
        {"Varitex", 12, 13, 0, 3, 0, 0, 1, 0, "", 26, ""},
        {"Varitex, control bytes", 12, 1001, 2, 40, 0, 0, 1, 0, "", 26, ""},
        {"EAT, short file", 15, 13, 0, 3, 0, 0, 1, 0, "", 19, ""},
        {"EAT, control bytes", 15, 1001, 2, 40, 0, 0, 1, 0, "", 19, ""},
        {"TIS, both files", 10, 9, 0, 3, 0, 0, 1, 0, "", 17, ""},
        {"TIS, control bytes", 10, 1001, 2, 70, 0, 0, 1, 0, "", 17, ""},
        {"BMP", 13, 77, 0, 5, 0, 0, 1, 0, "", 23, ""},
        {"GIF", 14, 300, 1, 9, 0, 0, 1, 0, "", 1, ""},
        {"PNG", 16, 1, 0, 2, 0, 0, 1, 0, "", 2, ""},
        {"TIFF", 19, 1500, 0, 31, 0, 0, 1, 0, "", 5, ""},
        {"J1P", 0, 300, 2, 6, 0, 0, 1, 0, "", 22, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const LoomCard card = randomCard(k.hooks, k.weftBytes, k.rows, uint32_t(k.hooks * 31 + k.rows));
        std::string path = write(k, card);
        if (std::string(k.unpack) == "gzip") {
            const std::string plain = dir.file("rose.jc5");
            ASSERT_EQ(qtest::run({"sh", "-c", "gzip -dc <\"$1\" >\"$2\"", "sh", path, plain}), 0);
            path = plain;
        } else if (std::string(k.unpack) == "msexpand") {
            const std::string plain = dir.file("rose.ep");
            ASSERT_EQ(qtest::run({"sh", "-c", "msexpand <\"$1\" >\"$2\"", "sh", path, plain}), 0);
            path = plain;
        }
        const ReadBack rb = readBack(k.loader, path);
        ASSERT_EQ(rb.status, 0);
        // The card readers deliver row 0 first; Muller cards top first; the
        // images as their layout has it (card row 0 at the bottom).
        const bool image = k.format == 13 || k.format == 14 || k.format == 16 || k.format == 19;
        if (!image) {
            EXPECT_EQ(rb.bottomUp, k.format == 11 ? 0 : 1);
        }
        ASSERT_EQ(rb.height, k.rows);
        // Bonas keeps hooks and control bytes side by side; Schleicher's
        // reader delivers the hooks alone; the others whole rows.
        const bool sideBySide = k.format == 1;
        const int columns = sideBySide ? k.hooks + 8 * k.weftBytes : k.format == 3 ? k.hooks : card.rowBits;
        ASSERT_GE(rb.width, columns);
        int wrong = 0;
        for (int r = 0; r < k.rows; ++r)
            for (int x = 0; x < rb.width; ++x) {
                int want = 0;
                if (x < columns)
                    want = sideBySide && x >= k.hooks ? card.bit(r, card.hookBytes * 8 + x - k.hooks) : card.bit(r, x);
                // Readers that deliver top first hold card row 0 at the bottom.
                wrong += rb.bit(rb.bottomUp ? r : k.rows - 1 - r, x) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(CardFiles, CardsTheFormatCannotHoldAreRefusedWithNothingWritten) {
    struct Refusal {
        const char *what;
        int format, hooks, weftBytes, rows, dos;
    };
    const Refusal cases[] = {
        {"JC3 of 1345 hooks", 4, 1345, 0, 4, 0},
        {"JC3 of one row", 4, 1344, 0, 1, 0},
        {"JC4 of 1400 hooks", 5, 1400, 0, 4, 1},
        {"JC4 by hook count with control bytes", 5, 1336, 1, 4, 0},
        {"JC4 by hook count below 40", 5, 32, 0, 4, 0},
        {"JC5 of 65521 rows", 7, 8, 0, 65521, 0},
        {"Bonas of 65536 rows", 1, 8, 0, 65536, 0},
    };
    for (const Refusal &k : cases) {
        SCOPED_TRACE(k.what);
        loomLayout.cardFormat = k.format;
        loomLayout.hooks = k.hooks;
        loomLayout.weftBytes = k.weftBytes;
        loomLayout.dosLineEnds = k.dos;
        loomLayout.gzip = 0;
        const LoomCard card = randomCard(k.hooks, k.weftBytes, k.rows, 7);
        std::string why;
        EXPECT_TRUE(encodeCardFile(k.format, card, 0, why).empty());
        EXPECT_NE(why, "");
    }
    // Formats without a layout anyone could check are refused by name.
    for (int format : {18, 21, 22, 29, 31, 37, 41, 42, 43, 44, 45, 46, 47}) EXPECT_FALSE(cardFormatWritable(format));
    EXPECT_TRUE(entries(dir.path()).empty());
}

}  // namespace
