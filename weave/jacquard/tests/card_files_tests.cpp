// Card files written from random cards and read back through libQload's
// reader of their format, named by its index: the leading columns are the
// card, columns beyond it clear, row 0 the first pick.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// libQload's declarations first: the layout header repeats one of them.
#include "qload.h"
#include "qload_cards.h"

#include "fabric/load_dispatch.h"
#include "jacquard/card_files_multi.h"
#include "jacquard/card_formats.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_list.h"
#include "jacquard/loom_send.h"
#include "jacquard/loom_weaves.h"
#include "qbase/tempdir.h"
#include "qtest.h"
#include "shell/loaddriver.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"
#include "weave_writer.h"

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
        {"ZC5 packed in several pieces", 7, 8000, 0, 3000, 1, 0, 1, 0, "", 42, ""},
        {"ZC5 in several pieces, unpacked outside", 7, 7992, 1, 2100, 1, 0, 1, 0, "", 14, "gzip"},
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
        {"WIF", 40, 2, 0, 2, 0, 0, 1, 0, "", 21, ""},
        {"WIF, control bytes", 40, 101, 2, 70, 0, 0, 1, 0, "", 21, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const LoomCard card = randomCard(k.hooks, k.weftBytes, k.rows, uint32_t(k.hooks * 31 + k.rows));
        std::string path = write(k, card);
        // The card may be sent to a loom of its format.
        EXPECT_EQ(cardSendRefusal(path, {k.format}), "");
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

// A lifting plan of `shafts` shafts with random lifts, kept to what each
// format can say: Panter picks lift shaft 1 and leave 2 and 4 down (the
// record kind), DoWeave picks keep shaft 63 down, .DOP picks lift shaft 25,
// and the TongYuan groups of four stay within what its fields carry.
LoomCard randomPlan(int format, int shafts, int rows, uint32_t seed) {
    LoomCard c = randomCard(shafts, 0, rows, seed);
    auto set = [&c](int r, int col, int v) {
        if (col >= c.rowBits) return;
        uint8_t &b = c.data[size_t(r) * size_t(c.rowBytes) + size_t(col / 8)];
        b = uint8_t(v ? b | (0x80 >> (col % 8)) : b & ~(0x80 >> (col % 8)));
    };
    for (int r = 0; r < rows; ++r) {
        if (format == 30) set(r, 0, 1), set(r, 1, 0), set(r, 3, 0);
        if (format == 25) set(r, 62, 0);
        if (format == 34) set(r, 24, 1);
        if (format == 26) {
            // Shafts 21..24 and 29..32 as one of 0..8, 25..28 only without 21..24.
            for (int x = 20; x < 32; ++x) set(r, x, 0);
            const int pattern = r % 3;
            if (pattern == 1) set(r, 20, 1), set(r, 31, 1);
            if (pattern == 2) set(r, 25, 1), set(r, 27, 1), set(r, 29, 1), set(r, 30, 1);
        }
    }
    return c;
}

TEST_F(CardFiles, DobbyLiftingPlansReadBackAsThePlan) {
    struct DobbyCase {
        const char *what;
        int format, shafts, rows, option, loader;
    };
    const DobbyCase cases[] = {
        {"DoStyle", 23, 64, 2, 0, 44},
        {"DoStyle, records of six picks", 23, 13, 61, 0, 44},
        {"DoTech", 24, 64, 1, 0, 56},
        {"DoTech, few shafts", 24, 9, 40, 0, 56},
        {"DoWeave", 25, 64, 2, 0, 49},
        {"DoWeave, few shafts", 25, 7, 33, 0, 49},
        {"TongYuan, top pick first", 26, 32, 30, 0, 36},
        {"TongYuan, two picks", 26, 5, 2, 0, 36},
        {"Nissan", 27, 40, 2, 0, 51},
        {"Nissan, many picks", 27, 17, 300, 0, 51},
        {"Nuovo Pignone", 28, 40, 2, 0, 37},
        {"Nuovo Pignone, records of 32 picks", 28, 21, 97, 0, 37},
        {"Panter .d00", 30, 40, 1, 1, 55},
        {"Panter .w00", 30, 12, 50, 2, 55},
        {"Panter .a00", 30, 4, 3, 3, 55},
        {"SMIT", 32, 48, 2, 0, 45},
        {"SMIT, several records", 32, 8, 65, 0, 45},
        {"SMIT terry", 32, 96, 40, 0, 45},
        {"Somet .ARM", 33, 40, 2, 0, 52},
        {"Somet .ARM, few shafts", 33, 3, 30, 0, 52},
        {"Somet .DOP", 34, 40, 2, 1, 30},
        {"Somet .DOP and .COP, read as .DOP", 34, 16, 70, 3, 30},
        {"Somet .COP", 34, 16, 9, 2, 31},
        {"1858 III", 35, 40, 3, 0, 20},
        {"1858 III, few shafts", 35, 6, 90, 0, 20},
        {"Sulzer", 36, 99, 2, 0, 38},
        {"Sulzer, few shafts", 36, 3, 80, 0, 38},
        {"Tsudakoma", 38, 128, 1, 0, 69},
        {"Tsudakoma, few shafts", 38, 10, 40, 0, 69},
        {"Vamatex .PID", 39, 56, 2, 1, 33},
        {"Vamatex .PIW", 39, 24, 20, 2, 34},
        {"Vamatex .PID and .PIW, read as .PID", 39, 20, 9, 3, 33},
    };
    for (const DobbyCase &k : cases) {
        SCOPED_TRACE(k.what);
        loomLayout.dobbyFormatOption = k.option;
        const LoomCard plan = randomPlan(k.format, k.shafts, k.rows, uint32_t(k.shafts * 7 + k.rows));
        const Case w{k.what, k.format, k.shafts, 0, k.rows, 0, 0, 1, 0, "", k.loader, ""};
        // The second file is the one read when the first is not written.
        std::string path = write(w, plan);
        if (path.empty()) path = cardOutputName(0);
        EXPECT_EQ(cardSendRefusal(path, {k.format}), "");
        const ReadBack rb = readBack(k.loader, path);
        ASSERT_EQ(rb.status, 0);
        EXPECT_EQ(rb.bottomUp, k.format == 26 ? 0 : 1);
        ASSERT_EQ(rb.height, k.rows);
        ASSERT_GE(rb.width, k.shafts);
        int wrong = 0;
        for (int r = 0; r < k.rows; ++r)
            for (int x = 0; x < rb.width; ++x)
                wrong += rb.bit(rb.bottomUp ? r : k.rows - 1 - r, x) != (x < k.shafts ? plan.bit(r, x) : 0);
        EXPECT_EQ(wrong, 0);
    }
    loomLayout.dobbyFormatOption = 0;
}

// The weave editor's draft: the plan as lifting plan, a weave of as many
// picks (its bits do not matter to a dobby card).
void setPlan(const LoomCard &plan) {
    weaveState.shafts = plan.rowBits;
    weaveState.ends = plan.rowBits;
    weaveState.picks = plan.rows;
    allocMatrix(&weaveState.weave, plan.rowBits, plan.rows);
    allocMatrix(&weaveState.liftingPlan, plan.rowBits, plan.rows);
    for (int r = 0; r < plan.rows; ++r)
        for (int x = 0; x < plan.rowBits; ++x) setMatrixBit(&weaveState.liftingPlan, x, r, plan.bit(r, x));
}

TEST_F(CardFiles, TheReadBackFormatsShowTheCardTheLoomReads) {
    bindLoaderTable();
    qbase::removePrivateTempDir();
    const qtest::TempDir base;
    qbase::setTempBase(base.path());
    const struct {
        int format, shafts, rows, option;
    } cases[] = {{23, 64, 5, 0}, {24, 10, 3, 0}, {25, 20, 4, 0}, {26, 32, 7, 0}, {27, 40, 2, 0},
                 {28, 33, 40, 0}, {30, 8, 3, 2}, {32, 60, 9, 0}, {33, 40, 2, 0}, {34, 12, 5, 3},
                 {35, 5, 3, 0}, {36, 70, 2, 0}, {38, 100 - 1, 3, 0}, {39, 20, 6, 2}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.format);
        loomLayout.cardFormat = k.format;
        loomLayout.dobbyFormatOption = k.option;
        loomLayout.hooks = 400;
        loomLayout.weftBytes = 2;
        loomOutput.destination = 3;
        loomOutput.otherDestination = dir.file("rose");
        loomCardName = "rose";
        fabricModified = 1;
        ASSERT_TRUE(isReadBackFormat());
        const LoomCard plan = randomPlan(k.format, k.shafts, k.rows, uint32_t(k.format));
        setPlan(plan);
        ASSERT_EQ(buildLoomCard(), 1);
        ASSERT_EQ(loomCard.rows, k.rows);
        ASSERT_GE(loomCard.rowBits, k.shafts);
        EXPECT_EQ(loomLayout.hooks, loomCard.rowBits);
        EXPECT_EQ(loomLayout.weftBytes, 0);
        int wrong = 0;
        for (int r = 0; r < k.rows; ++r)
            for (int x = 0; x < loomCard.rowBits; ++x) wrong += loomCard.bit(r, x) != (x < k.shafts ? plan.bit(r, x) : 0);
        EXPECT_EQ(wrong, 0);
        // Nothing left behind, nothing recorded, the fields as they were.
        EXPECT_TRUE(entries(qbase::privateTempDir()).empty());
        EXPECT_TRUE(entries(dir.path()).empty());
        EXPECT_TRUE(writtenCardNames.empty());
        EXPECT_EQ(loomCardName, "rose");
        EXPECT_EQ(loomOutput.destination, 3);
        EXPECT_EQ(fabricModified, 1);
    }
    // A weave without a draft shows no card.
    weaveState.shafts = 100;
    loomLayout.cardFormat = 23;
    EXPECT_EQ(buildLoomCard(), 0);
    EXPECT_TRUE(entries(qbase::privateTempDir()).empty());
    loomLayout.dobbyFormatOption = 0;
    fabricModified = 0;
    qbase::removePrivateTempDir();
}

// What the multi-file window shows and does, recorded.
struct MultiRun {
    std::string names[kMultiFileRows];
    std::vector<int> delays;
    int bells = 0;
    std::string collected;
};
MultiRun multiRun;

void hookMultiUi() {
    multiRun = MultiRun();
    multiFileUi = MultiFileUi();
    multiFileUi.rowName = [](int r) { return multiRun.names[r]; };
    multiFileUi.setRowName = [](int r, const char *t) { multiRun.names[r] = t; };
    multiFileUi.schedule = [](int ms) { multiRun.delays.push_back(ms); };
    multiFileUi.bell = [] { ++multiRun.bells; };
    multiFileUi.collected = [](const std::string &joined) { multiRun.collected = joined; };
}

// Start, then the steps the time-outs would run.
void runList() {
    multiFileStart();
    for (int i = 0; i < 100 && multiFileList.running; ++i) multiFileStep();
}

std::string fabricText(uint32_t seed) {
    using weavegen::line;
    const weavegen::Rows rows = weavegen::randomRows(24, 16, seed);
    // The list takes fabrics with a technical header.
    return "# Fabric\nTECH\n#\n300 250\n0 70 0 1 1 0 0 0 0\n#\n" + line("FNAME=", "Card") +
           "# osnova\n0\n#\n-1\n24A\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n16a\n" + line("BINDING") +
           line("DIM=", "24 16") + line("BATMAP=") + weavegen::weaveBytes(rows, 24) + line("END");
}

TEST_F(CardFiles, CardsFromSeveralFabrics) {
    hookMultiUi();
    bindLoaderTable();
    qbase::removePrivateTempDir();
    const qtest::TempDir base;
    qbase::setTempBase(base.path());
    const std::string cards = dir.file("cards");
    ASSERT_EQ(qtest::run({"mkdir", cards}), 0);
    auto layout = [&cards](int format) {
        loomLayout = LoomLayoutSettings();
        loomLayout.cardFormat = format;
        loomLayout.hooks = 24;
        loomLayout.hookLayout[0] = {1, 24};
        loomOutput.destination = 3;
        loomOutput.otherDestination = cards + "/x";
    };
    layout(20);
    multiFileClear();

    // A list without paths ends at once, with the bell.
    runList();
    EXPECT_EQ(multiRun.bells, 1);
    EXPECT_FALSE(multiFileList.running);
    EXPECT_TRUE(entries(cards).empty());

    // Three fabrics through the dispatcher's load type: each row takes its
    // file's name; the run writes their cards one after the other.
    std::vector<std::string> fabrics;
    for (int i = 0; i < 3; ++i) {
        fabrics.push_back(dir.file("f" + std::to_string(i) + ".fab"));
        qtest::writeFile(fabrics.back(), fabricText(uint32_t(11 + i)));
        loadFileByType(fabrics.back().c_str(), kLoadCardList);
    }
    EXPECT_EQ(cardListIndex, 3);
    EXPECT_EQ(multiRun.names[1], "f1.fab");
    cardListIndex = 0;
    multiRun.delays.clear();
    runList();
    EXPECT_EQ(multiRun.bells, 2) << "a complete run ends with the bell";
    EXPECT_EQ(multiRun.delays, (std::vector<int>{10, 1000, 1000}));
    EXPECT_EQ(cardListIndex, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(multiFileList.state[i], kMultiWritten);
        // The card of each fabric, as the program builds it.
        loadFileByType(fabrics[size_t(i)].c_str(), 0);
        ASSERT_EQ(buildLoomCard(), 1);
        std::string want;
        for (int r = 0; r < loomCard.rows; ++r) {
            for (int b = 0; b < loomCard.rowBits; ++b) want += char('0' + loomCard.bit(r, b));
            want += "\n";
        }
        EXPECT_EQ(qtest::readText(cards + "/f" + std::to_string(i) + ".fab"), want);
    }
    EXPECT_EQ(entries(cards).size(), 3u);
    EXPECT_TRUE(writtenCardNames.empty()) << "the list is forgotten at the end of the run";

    // A run from row 12 touches rows 12 to 19 only.
    cardListPaths[13] = fabrics[0];
    multiFileSaveCB(nullptr, const_cast<char *>("3"), nullptr);
    multiRun.names[13] = "late";
    multiFileList.state[0] = kMultiFailed;
    cardListIndex = 12;
    runList();
    EXPECT_EQ(multiFileList.state[0], kMultiFailed);
    EXPECT_EQ(multiFileList.state[1], kMultiWritten);
    EXPECT_EQ(multiFileList.state[13], kMultiWritten);
    EXPECT_EQ(qtest::readText(cards + "/late").empty(), false);

    // Destination 4 collects the written cards (in the private folder).
    loomOutput.destination = 4;
    cardListIndex = 0;
    runList();
    EXPECT_EQ(std::count(multiRun.collected.begin(), multiRun.collected.end(), '\n'), 3);
    EXPECT_EQ(multiRun.collected.rfind(qbase::privateTempDir() + "/f0.fab", 0), 0u) << multiRun.collected;
    EXPECT_EQ(loomOutput.destination, 4);

    // A card that cannot be written marks its row and stops the run there.
    layout(18);
    cardListIndex = 0;
    const int bells = multiRun.bells;
    runList();
    EXPECT_EQ(multiFileList.state[0], kMultiFailed);
    EXPECT_EQ(multiFileList.state[1], kMultiWaiting);
    EXPECT_EQ(cardListIndex, 0);
    EXPECT_EQ(multiRun.bells, bells);

    // Clear row, then clear.
    multiFileSaveCB(nullptr, const_cast<char *>("6"), nullptr);
    EXPECT_TRUE(cardListPaths[0].empty());
    EXPECT_EQ(cardListIndex, 1);
    multiFileClear();
    for (const std::string &p : cardListPaths) EXPECT_TRUE(p.empty());
    EXPECT_EQ(multiRun.names[2], "");
    writtenCardNames.clear();
    multiFileUi = MultiFileUi();
    loomLayout = LoomLayoutSettings();
    qbase::removePrivateTempDir();
}

// A fabric loaded again into a row waits again under its file's name: the
// row's old state and the name typed over it go, as for any other file.
TEST_F(CardFiles, AFabricLoadedAgainIntoItsRowWaitsUnderItsFileName) {
    hookMultiUi();
    bindLoaderTable();
    multiFileClear();
    const std::string fabric = dir.file("again.fab");
    qtest::writeFile(fabric, fabricText(21));
    loadFileByType(fabric.c_str(), kLoadCardList);
    ASSERT_EQ(cardListPaths[0], fabric);
    EXPECT_EQ(multiRun.names[0], "again.fab");
    multiRun.names[0] = "typed";
    multiFileList.state[0] = kMultiFailed;
    cardListIndex = 0;
    loadFileByType(fabric.c_str(), kLoadCardList);
    EXPECT_EQ(cardListIndex, 1);
    EXPECT_EQ(multiRun.names[0], "again.fab");
    EXPECT_EQ(multiFileList.state[0], kMultiWaiting);
    // A row the load did not touch keeps its state.
    multiFileList.state[3] = kMultiWritten;
    cardListPaths[3] = fabric;
    multiFileSaveCB(nullptr, const_cast<char *>("3"), nullptr);
    multiFileList.state[3] = kMultiWritten;
    loadFileByType(fabric.c_str(), kLoadCardList);
    EXPECT_EQ(multiFileList.state[3], kMultiWritten);
    multiFileClear();
    multiFileUi = MultiFileUi();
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
    // Lifting plans a dobby file cannot hold: too many shafts or too few
    // picks, and picks that would read as the file's own control records.
    struct PlanRefusal {
        const char *what;
        int format, shafts, rows, option;
        int row0[8];  // lifted shafts of pick 1 (from 1), 0 ends
    };
    const PlanRefusal plans[] = {
        {"DoStyle of 65 shafts", 23, 65, 4, 0, {0}},
        {"Nissan of 41 shafts", 27, 41, 4, 0, {0}},
        {"SMIT of 97 shafts", 32, 97, 4, 0, {0}},
        {"Somet .COP of 17 shafts", 34, 17, 4, 2, {0}},
        {"Vamatex .PIW of 25 shafts", 39, 25, 4, 2, {0}},
        {"Tsudakoma of 129 shafts", 38, 129, 4, 0, {0}},
        {"1858 III of 2 picks", 35, 8, 2, 0, {0}},
        {"Nissan of 65521 picks", 27, 8, 65521, 0, {0}},
        {"Panter pick without shaft 1", 30, 8, 2, 1, {2, 0}},
        {"DoWeave pick read as a repeat", 25, 64, 2, 0, {63, 0}},
        {"Somet .DOP pick read as a loop", 34, 40, 2, 1, {29, 30, 31, 0}},
        {"TongYuan shafts 21 and 25 together", 26, 32, 2, 0, {21, 25, 0}},
    };
    for (const PlanRefusal &k : plans) {
        SCOPED_TRACE(k.what);
        loomLayout.dobbyFormatOption = k.option;
        LoomCard plan = randomCard(k.shafts, 0, k.rows, 3);
        if (k.row0[0]) {
            std::fill(plan.data.begin(), plan.data.begin() + plan.rowBytes, 0);
            for (const int *s = k.row0; *s; ++s) plan.data[size_t(*s - 1) / 8] |= uint8_t(0x80 >> ((*s - 1) % 8));
        }
        std::string why;
        EXPECT_TRUE(encodeCardFile(k.format, plan, k.option == 2, why).empty());
        EXPECT_NE(why, "");
    }
    loomLayout.dobbyFormatOption = 0;
    // Formats without a layout anyone could check are refused by name.
    for (int format : {18, 21, 22, 29, 31, 37, 41, 42, 43, 44, 45, 46, 47}) EXPECT_FALSE(cardFormatWritable(format));
    EXPECT_TRUE(entries(dir.path()).empty());
}

}  // namespace

// The line padding the program sets reaches the card loader: an unpadded
// Bonas card of long rows reads back only while the loader is told so.
TEST_F(CardFiles, BonasLinePaddingReachesTheLoader) {
    const Case k{"Bonas, unpadded", 1, 1345, 1, 40, 0, 0, 0, 0, "", 8, ""};
    const LoomCard card = randomCard(k.hooks, k.weftBytes, k.rows, 77);
    const std::string path = write(k, card);
    auto wrongBits = [&](const ReadBack &rb) {
        int wrong = 0;
        for (int r = 0; r < k.rows; ++r)
            for (int x = 0; x < k.hooks; ++x) wrong += rb.bit(rb.bottomUp ? r : k.rows - 1 - r, x) != card.bit(r, x);
        return wrong;
    };
    llibSetBonasLinePadding(0);
    const ReadBack plain = readBack(k.loader, path);
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(plain.height, k.rows);
    EXPECT_EQ(wrongBits(plain), 0);
    llibSetBonasLinePadding(1);
    const ReadBack padded = readBack(k.loader, path);
    EXPECT_TRUE(padded.status != 0 || padded.height != k.rows || wrongBits(padded) > 0);
}

// Before a chosen card is sent, its file is looked at: a picture that is no
// card of the loom's format (a JPEG above all), an empty file and one that
// cannot be read are refused with the cause; the picture formats take their
// own pictures, and files the loader library does not know are not judged.
TEST_F(CardFiles, PicturesThatAreNoCardOfTheLoomsFormatAreRefusedBeforeSending) {
    bindLoaderTable();
    readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
    const std::string jpeg = dir.file("photo.jpg");
    ASSERT_TRUE(qtest::writeFile(jpeg, qtest::readText(qtest::sourceDir() + "/loader/fuzz/corpus/jpeg/rgb.jpg")));
    // The same picture under a card's name is still a picture.
    const std::string jpegAsCard = dir.file("photo.jc5");
    ASSERT_TRUE(qtest::writeFile(jpegAsCard, qtest::readText(jpeg)));
    for (int format = 0; format < kCardFormats; ++format) {
        SCOPED_TRACE(format);
        for (const std::string &p : {jpeg, jpegAsCard})
            EXPECT_EQ(cardSendRefusal(p, {format}),
                      std::string("JPEG ") + message(1311) + " " + CardFormatTable[format].fullName);
    }
    // A PNG goes to a PNG loom only.
    const std::string card = dir.file("card.png");
    ASSERT_TRUE(qtest::writeFile(card, qtest::readText(qtest::testdataDir() + "/pngsuite/png/basn0g01.png")));
    EXPECT_EQ(cardSendRefusal(card, {16}), "");
    EXPECT_EQ(cardSendRefusal(card, {7, 16}), "");
    EXPECT_EQ(cardSendRefusal(card, {7}), std::string("PNG ") + message(1311) + " Staubli JC5");
    // Bytes no loader knows are left to the loom.
    const std::string unknown = dir.file("design.txt");
    ASSERT_TRUE(qtest::writeFile(unknown, std::string("0110\n1001\n")));
    EXPECT_EQ(cardSendRefusal(unknown, {20}), "");
    // Empty, missing.
    const std::string empty = dir.file("empty.jc5");
    ASSERT_TRUE(qtest::writeFile(empty, std::string()));
    EXPECT_EQ(cardSendRefusal(empty, {7}), message(1299));
    EXPECT_EQ(cardSendRefusal(dir.file("none.jc5"), {7}), std::strerror(ENOENT));
    // The formats of a loom: those whose name holds its format column, else
    // the loom output's.
    LoomListRecord loom;
    loom.cardFormat = "Staubli JC5";
    EXPECT_EQ(loomCardFormats(loom, 3), (std::vector<int>{7}));
    loom.cardFormat = "JC5";  // too short to tell, as in the send list
    EXPECT_EQ(loomCardFormats(loom, 3), (std::vector<int>{3}));
    loom.cardFormat = "Staubli JC";
    EXPECT_EQ(loomCardFormats(loom, 3), (std::vector<int>{4, 5, 6, 7, 8}));
    loom.cardFormat = "";
    EXPECT_EQ(loomCardFormats(loom, 3), (std::vector<int>{3}));
    loom.cardFormat = "no such maker";
    EXPECT_EQ(loomCardFormats(loom, 13), (std::vector<int>{13}));
}
