// The load dispatcher in the process: its two tables, the load dialog's
// request with packed files, the save-first question, the remembered paths,
// weave files and weave images (loadWeaveFile), the image loads and the
// follow-ups of a fabric, the fabric snapshot operations and the file
// dialog's presets.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

#include "qtest.h"

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/file_dialog.h"
#include "fabric/image_exports.h"
#include "fabric/image_loads.h"
#include "fabric/load_dispatch.h"
#include "fabric/weave_file.h"
#include "motifc/xhelpers.h"
#include "fabric/load_unpack.h"
#include "fabric/recent_menus.h"
#include "iconio/qiconio.h"
#include "fabric/save_files.h"
#include "fabric/snapshot_ops.h"
#include "fabric/weft_blanket.h"
#include "fabric/yarn_file.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/multi_image.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "shell/loaddriver.h"
#include "shell/messages.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "simulation/render/thread_positions.h"
#include "simulation/render/surface_images.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

extern uint8_t fabricModified;
void setFabricModified(int flag);
void saveChangesAnswerCB(Widget w, XtPointer client, XtPointer call);

namespace {

std::vector<std::string> failures;
std::vector<int> busyCalls;
int questions = 0;

void recordFailure(const char *text) { failures.push_back(text); }
void recordBusy(int on) { busyCalls.push_back(on); }
void recordQuestion() { ++questions; }

std::string weaveText(int w, int h, const std::vector<uint8_t> &rows) {
    std::string t = "#BINDING\n#DIM=" + std::to_string(w) + " " + std::to_string(h) + "\n#BATMAP=\n";
    t.append(rows.begin(), rows.end());
    return t + "#END\n";
}

std::string gzipped(const std::string &text) {
    std::string out(compressBound(uLong(text.size())) + 64, '\0');
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A 1-bit grey PNG whose rows alternate 0xaa and 0x55 bytes; with `grey`
// an 8-bit grey one of the same rows.
std::string bilevelPng(int w, int h, bool grey = false) {
    auto be32 = [](std::string &s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xff);
    };
    auto chunk = [&](std::string &out, const char *type, const std::string &data) {
        be32(out, uint32_t(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
    };
    std::string ihdr;
    be32(ihdr, uint32_t(w));
    be32(ihdr, uint32_t(h));
    ihdr += std::string(grey ? "\x08\x00\x00\x00\x00" : "\x01\x00\x00\x00\x00", 5);
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        raw.append(grey ? size_t(w) : size_t((w + 7) / 8), char(y % 2 ? 0x55 : 0xaa));
    }
    uLongf n = compressBound(uLong(raw.size()));
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef *>(z.data()), &n, reinterpret_cast<const Bytef *>(raw.data()), uLong(raw.size()));
    z.resize(n);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

std::vector<std::string> entries(const std::string &dir) {
    std::string out;
    qtest::run({"ls", "-A", dir}, &out);
    std::vector<std::string> names;
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        if (nl > at) names.push_back(out.substr(at, nl - at));
        at = nl + 1;
    }
    return names;
}

// The program's own home for these tests: loads add to the recent lists and
// caches under HOME, which must be neither the user's nor shared with other
// test programs running at the same time.
const bool kOwnHome = [] {
    static qtest::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    return true;
}();

class LoadDispatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setSetupDefaults("/data/", 1);
        readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
        initWeaveDraftState();
    }
    void SetUp() override {
        failures.clear();
        busyCalls.clear();
        questions = 0;
        loadFailureSink = recordFailure;
        setLoadDispatchHooks({recordBusy, nullptr, recordQuestion});
        loadInProgress = false;
        fabricModified = 0;
        weaveState.weaveEditState = 0;
    }
    void TearDown() override {
        loadFailureSink = nullptr;
        setLoadDispatchHooks({});
    }
    std::string write(const std::string &name, const std::string &text) {
        const std::string p = dir.file(name);
        qtest::writeFile(p, text);
        return p;
    }
    qtest::TempDir dir;
};

const std::string kChecks = weaveText(4, 4, {0xa0, 0x50, 0xa0, 0x50});

TEST_F(LoadDispatch, EveryLoadTypeHasOneRowAndTheReadersTheirPaths) {
    // The rows that read something, with the remembered path they write.
    const struct {
        int type;
        LoadRead read;
        LoadPath path;
    } rows[] = {
        {0, LoadRead::Fabric, LoadPath::Nothing},         {1, LoadRead::WeaveOrImage, LoadPath::Nothing},
        {2, LoadRead::ColourLibrary, LoadPath::Colors},   {6, LoadRead::ColourList, LoadPath::Colors},
        {7, LoadRead::PaletteNames, LoadPath::Nothing},   {8, LoadRead::Price, LoadPath::Price},
        {12, LoadRead::Yarn, LoadPath::Yarns},            {17, LoadRead::YarnPicture, LoadPath::Nothing},
        {19, LoadRead::WeaveOrImage, LoadPath::Nothing},  {20, LoadRead::DesignImage, LoadPath::Images},
        {23, LoadRead::LoomLayout, LoadPath::Loom},       {24, LoadRead::VariantYarn, LoadPath::Yarns},
        {25, LoadRead::Conversion, LoadPath::Conversion}, {26, LoadRead::ForeignWeave, LoadPath::Cards},
        {27, LoadRead::Threading, LoadPath::Draftings},   {28, LoadRead::Tech, LoadPath::Warp},
        {33, LoadRead::CardFile, LoadPath::Cards},        {37, LoadRead::WeaveOrImage, LoadPath::Nothing},
        {38, LoadRead::Denting, LoadPath::Denting},       {39, LoadRead::YarnEffect, LoadPath::Yarns},
        {40, LoadRead::Pattern, LoadPath::WarpPattern},   {41, LoadRead::Pattern, LoadPath::WeftPattern},
        {44, LoadRead::Overlay, LoadPath::Nothing},       {45, LoadRead::Overlay, LoadPath::Nothing},
        {54, LoadRead::HtmlOptions, LoadPath::HtmlOptions}, {56, LoadRead::Overlay, LoadPath::Nothing},
        {59, LoadRead::LoomLayout, LoadPath::Loom},
    };
    int reading = 0;
    for (int t = 0; t < kLoadTypes; ++t)
        if (loadTypeRow(t).read != LoadRead::Nothing) ++reading;
    EXPECT_EQ(reading, int(std::size(rows)));
    for (const auto &r : rows) {
        EXPECT_EQ(loadTypeRow(r.type).read, r.read) << r.type;
        EXPECT_EQ(loadTypeRow(r.type).path, r.path) << r.type;
    }
    // The destinations of phase two.
    const struct {
        int type;
        LoadDestination d;
    } destinations[] = {{0, LoadDestination::FabricFollowUps}, {1, LoadDestination::ExtractWithLayout},
                        {3, LoadDestination::JacquardColour},  {5, LoadDestination::DoubleLayout},
                        {22, LoadDestination::SelvedgeSlot},   {34, LoadDestination::BlanketFabric},
                        {35, LoadDestination::BlanketWeave},   {36, LoadDestination::CardList},
                        {37, LoadDestination::ExtractWithLayout}, {43, LoadDestination::MultiImage},
                        {53, LoadDestination::HeaderWeave}};
    for (const auto &d : destinations) EXPECT_EQ(loadTypeRow(d.type).destination, d.d) << d.type;
    // The TECH and the foreign weave go into the recent-file list.
    EXPECT_TRUE(loadTypeRow(28).recent);
    EXPECT_TRUE(loadTypeRow(26).recent);
    EXPECT_EQ(loadTypeRow(60).read, LoadRead::Nothing);
}

// A multi-layer weave shows its float marks: operation 36 switches them, so a
// second load of the same weave leaves them on.
TEST_F(LoadDispatch, MultiLayerWeaveShowsItsFloatMarks) {
    const std::string p = write("layers.bnd", "#BINDING\n#DIM=4 4\n#XTHREAD=2\n#YTHREAD=2\n#BATMAP=\n" +
                                                  std::string("\xa0\x50\xa0\x50", 4) + "#END\n");
    showFloatMarks = 0;
    for (int load = 0; load < 2; ++load) {
        ASSERT_EQ(loadFileByType(p.c_str(), kLoadWeave), 1);
        EXPECT_EQ(weaveState.warpLayers, 2);
        EXPECT_EQ(showFloatMarks, 1) << load;
    }
    showFloatMarks = 0;
}

// A TECH file keeps the weave: a multi-layer weave gets its float marks shown
// after the TECH file as after a fabric.
TEST_F(LoadDispatch, TechFileShowsTheFloatMarksOfAMultiLayerWeave) {
    const std::string w = write("layers.bnd", "#BINDING\n#DIM=4 4\n#XTHREAD=2\n#YTHREAD=2\n#BATMAP=\n" +
                                                  std::string("\xa0\x50\xa0\x50", 4) + "#END\n");
    ASSERT_EQ(loadFileByType(w.c_str(), kLoadWeave), 1);
    const std::string t = write("plain.tech", "# Fabric\nTECH\n#\n300 250\n2 400 0 20 20 180 300 5 7\n#\n");
    showFloatMarks = 0;
    static std::vector<std::pair<int, std::string>> shown;
    shown.clear();
    showCardNameText = [](int slot, const char *text) { shown.emplace_back(slot, text); };
    techFieldText.clear();
    ASSERT_EQ(loadFileByType(t.c_str(), 28), 1);
    showCardNameText = nullptr;
    EXPECT_EQ(weaveState.warpLayers, 2);
    EXPECT_EQ(showFloatMarks, 1);
    showFloatMarks = 0;
    // The TECH field shows the file's name.
    EXPECT_EQ(techFieldText, "plain.tech");
    EXPECT_EQ(shown, (std::vector<std::pair<int, std::string>>{{446, "plain.tech"}}));
    techFieldText.clear();
}

// A fabric's colourways refresh the views once with redrawing suspended;
// a load made while it was suspended already leaves it suspended.
TEST_F(LoadDispatch, AFabricWithColourwaysLeavesRedrawingAsItFoundIt) {
    const std::string fabric = write("ways.fab", "# Fabric\n#\n#\n100 100\n#\n# osnova\n0\n#\n-1\n4A\n#\n-1\n4a\n" +
                                                     kChecks + "#VARIANTS=1\n#VAR_NAME=Blue\n#END\n#\n");
    for (const int suspended : {0, 1}) {
        setRedrawSuspended(suspended);
        EXPECT_EQ(loadFileByType(fabric.c_str(), kLoadFabric), 1);
        EXPECT_EQ(isRedrawSuspended(), suspended);
    }
    setRedrawSuspended(0);
}

// A colour library opened with no colour current makes the first current;
// a current colour stays.
TEST_F(LoadDispatch, AColourLibraryMakesTheFirstColourCurrentWhenNoneIs) {
    const std::string palette = write("autumn.col", "#COLORMAP\n#COLOR_SYSTEM_NAME=Shades\n#ENTRIES=2\n#COLOR_ROWS=1\n"
                                                    "#LINE=2\n10 20 30 10 20 30 0 0 0\n40 50 60 40 50 60 0 0 0\n#END\n");
    const int kept = currentColorIndex;
    for (const auto &[before, after] : {std::pair{-1, 0}, {7, 7}}) {
        currentColorIndex = before;
        EXPECT_EQ(loadFileByType(palette.c_str(), kLoadColourLibrary), 1);
        EXPECT_EQ(currentColorIndex, after) << before;
    }
    currentColorIndex = kept;
}

// A yarn loaded into a colourway cell goes into the fabric: both colourway
// lists are drawn again.
TEST_F(LoadDispatch, AColourwayYarnRedrawsBothColourwayLists) {
    const std::string yarn = write("silk.yrn", "#Y_DEF=A\n#Y_NAME=Silk\n#Y_END\n");
    const FabricColourways kept = fabricColourways;
    fabricColourways.count = 2;
    fabricColourways.current = 1;
    fabricColourways.protect = 0;
    rebuildVariantTable();
    static int redraws;
    redraws = 0;
    variantWindowHooks.redrawLists = [] { ++redraws; };
    currentColorKind = kVariantColor;
    currentColorIndex = 3;
    EXPECT_EQ(loadFileByType(yarn.c_str(), kLoadVariantYarn), 1);
    EXPECT_EQ(redraws, 1);
    variantWindowHooks.redrawLists = nullptr;
    currentColorKind = kThreadColor;
    currentColorIndex = 0;
    fabricColourways = kept;
    rebuildVariantTable();
}

// A conversion settings file that does not read rings the display's bell.
TEST_F(LoadDispatch, AConversionFileThatFailsRingsTheBell) {
    const std::string bad = write("bad.cnv", "#CONVERSION\n#CONVERSION_TYPE=77\n#END\n");
    const int bells = beepCount;
    EXPECT_EQ(loadFileByType(bad.c_str(), kLoadConversion), 0);
    EXPECT_EQ(beepCount - bells, 1);
}

// A picture opened as a weave ends as the weave-image set ends: one shaft
// an end before the draft check, the check run, and its folder remembered
// for the weaves.
TEST_F(LoadDispatch, APictureOpenedAsAWeaveIsCheckedAndNamesTheWeavesFolder) {
    // A plain weave of 4 x 4, one bit a pixel, dark pixels set.
    qtest::PngImage png(4, 4, 1, 0);
    png.rows = {0x50, 0xa0, 0x50, 0xa0};
    const std::string picture = dir.file("plain.png");
    ASSERT_TRUE(qtest::writePng(picture, png));
    setSetupPath(SK_PATH_WEAVES, "/elsewhere/w.bnd");
    weaveState.shafts = 16;
    ASSERT_EQ(loadFileByType(picture.c_str(), kLoadWeave), 1);
    EXPECT_EQ(weaveState.ends, 4);
    // The draft check took the plain weave to its two shafts.
    EXPECT_EQ(weaveState.shafts, 2);
    EXPECT_NE(weaveState.threading[0], kUnthreaded);
    EXPECT_STREQ(setupPath(SK_PATH_WEAVES), picture.c_str());
}

TEST_F(LoadDispatch, WeaveTypesReachTheEditorAndTheirPaths) {
    const std::string p = write("twill.bnd", kChecks);
    EXPECT_EQ(loadFileByType(p.c_str(), kLoadWeave), 1);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(weaveState.weaveName, "twill.bnd");
    EXPECT_STREQ(setupPath(SK_PATH_WEAVES), p.c_str());
    EXPECT_EQ(currentLoadType, 1);
    EXPECT_FALSE(loadInProgress);
    EXPECT_EQ(currentFile.stream, nullptr);
    // Type 37: the cards' path, the weaves' path kept.
    setSetupPath(SK_PATH_WEAVES, "/kept");
    const std::string c = write("card.bnd", kChecks);
    EXPECT_EQ(loadFileByType(c.c_str(), kLoadCardWeave), 1);
    EXPECT_STREQ(setupPath(SK_PATH_CARDS), c.c_str());
    EXPECT_STREQ(setupPath(SK_PATH_WEAVES), "/kept");
    // A path of any length is remembered whole.
    std::string deep = dir.path();
    for (int i = 0; i < 6; ++i) {
        deep += "/" + std::string(100, char('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    const std::string longPath = deep + "/long.bnd";
    qtest::writeFile(longPath, kChecks);
    ASSERT_GT(longPath.size(), 600u);
    EXPECT_EQ(loadFileByType(longPath.c_str(), kLoadWeave), 1);
    EXPECT_EQ(std::string(setupPath(SK_PATH_WEAVES)), longPath);
    // A type above 59 only closes the stream.
    EXPECT_EQ(loadFileByType(c.c_str(), 77), 0);
    EXPECT_EQ(currentFile.stream, nullptr);
    EXPECT_EQ(currentLoadType, 77);
    EXPECT_TRUE(failures.empty());
}

// Threading, denting and colour pattern files give their names to what they
// load: the drafting code, the denting code and the stored-pattern names.
TEST_F(LoadDispatch, LibraryFilesNameWhatTheyLoad) {
    ASSERT_EQ(loadFileByType(write("base.bnd", kChecks).c_str(), kLoadWeave), 1);
    int labels = 0;
    static int *labelCount = nullptr;
    labelCount = &labels;
    const auto keptLabel = patternFieldUi.infoLabel;
    patternFieldUi.infoLabel = [] { ++*labelCount; };
    const std::string longName = std::string(60, 'd') + ".den";
    const struct {
        const char *name;
        int type;
        const char *text;
        const std::string *field;
        std::string expected;
    } cases[] = {
        {"reverse.drf", kLoadThreading, "#HARNENDS=\n3 2 1 0\n", &weaveState.draftingCode, "reverse.drf"},
        {"pairs.den", kLoadDenting, "#DENTING=2 2\n", &fabricProperties.dentingCode, "pairs.den"},
        {longName.c_str(), kLoadDenting, "#DENTING=3\n", &fabricProperties.dentingCode,
         longName.substr(0, 49).c_str()},
        {"stripe.ww", kLoadWarpPattern, "#WW_CRC=1 8 2\n#WW_PATTERN=4A 4B\n", &fabricProperties.warpPatternCode,
         "stripe.ww"},
        {"solid.ww", kLoadWeftPattern, "#WW_CRC=1 2 1\n#WW_PATTERN=2a\n", &fabricProperties.weftPatternCode,
         "solid.ww"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(loadFileByType(write(c.name, c.text).c_str(), c.type), 1);
        EXPECT_EQ(*c.field, c.expected);
    }
    EXPECT_EQ(weaveState.threading[0], 3);
    EXPECT_EQ(storedPatternNames[0], "stripe.ww");
    EXPECT_EQ(storedPatternNames[1], "solid.ww");
    EXPECT_EQ(labels, 2);
    // A file that does not read (a hash line without its numbers) names
    // nothing.
    EXPECT_EQ(loadFileByType(write("broken.ww", "#WW_CRC=1 8\n").c_str(), kLoadWarpPattern), 0);
    EXPECT_EQ(fabricProperties.warpPatternCode, "stripe.ww");
    patternFieldUi.infoLabel = keptLabel;
}

// A weave for the current jacquard colour: the jacquard window goes on to
// the next colour after every load, one that did not read too.
TEST_F(LoadDispatch, JacquardColourWeaveMovesOnToTheNextColour) {
    DesignImage &im = designImage;
    im.imageType = 1;
    im.width = im.bytesPerRow = 3;
    im.height = 1;
    im.pixels = {0, 1, 2};
    im.designColorCount = 3;
    im.currentColor = 0;
    const int keptType = conversionSettings.conversionType;
    conversionSettings.conversionType = 3;
    setSetupInt(SK_JAC_SKIP_TO_NEXT, 1);
    loadFileByType(write("none.bnd", "no weave\n").c_str(), kLoadJacquardWeave);
    EXPECT_EQ(im.currentColor, 1);
    loadFileByType(write("twill.bnd", kChecks).c_str(), kLoadJacquardWeave);
    EXPECT_EQ(jacquardAssignment.weaveEntries[1].matrix.width, 4);
    freeWeaveEntry(&jacquardAssignment.weaveEntries[1]);
    EXPECT_EQ(im.currentColor, 2);
    // At the last colour it stays there.
    loadFileByType(write("none.bnd", "no weave\n").c_str(), kLoadJacquardWeave);
    EXPECT_EQ(im.currentColor, 2);
    conversionSettings.conversionType = keptType;
    im.pixels.clear();
    im.designColorCount = 0;
    im.currentColor = 0;
}

// A selvedge weave goes into the loom weave selected in the loom output
// window; entry 0 takes the file's threading for the selvedge.
TEST_F(LoadDispatch, SelvedgeWeaveGoesToTheSelectedLoomWeave) {
    const std::string p = write("edge.bnd", kChecks);
    const int keptSelection = selectedLoomWeave;
    for (const int slot : {3, 0}) {
        SCOPED_TRACE(slot);
        selectedLoomWeave = slot;
        freeWeaveEntry(&loomWeaves[slot]);
        selvedgeThreading[0][5] = 99;
        loadFileByType(p.c_str(), kLoadSelvedgeWeave);
        EXPECT_EQ(loomWeaves[slot].matrix.width, 4);
        EXPECT_EQ(loomWeaves[slot].matrix.height, 4);
        ASSERT_NE(loomWeaves[slot].name, nullptr);
        EXPECT_STREQ(loomWeaves[slot].name, "edge.bnd");
        EXPECT_STREQ(setupPath(SK_PATH_SELVEDGES), p.c_str());
        EXPECT_EQ(selvedgeThreading[0][5], slot == 0 ? 1 : 99);
    }
    // A file that is no weave leaves the selected weave as it was.
    loadFileByType(write("none.bnd", "no weave\n").c_str(), kLoadSelvedgeWeave);
    EXPECT_EQ(loomWeaves[0].matrix.width, 4);
    EXPECT_STREQ(loomWeaves[0].name, "edge.bnd");
    // Slot 8's weave sets the card's hook order up again, only when it read.
    selectedLoomWeave = 8;
    const std::string keptOrder = hookOrderText;
    hookOrderText = "4 3 2 1";
    loomCard.hookOrderActive = 0;
    loadFileByType(write("none.bnd", "no weave\n").c_str(), kLoadSelvedgeWeave);
    EXPECT_EQ(loomCard.hookOrderActive, 0);
    loadFileByType(p.c_str(), kLoadSelvedgeWeave);
    EXPECT_NE(loomCard.hookOrderActive, 0);
    hookOrderText = keptOrder;
    updateCardOrderLists();
    freeWeaveEntry(&loomWeaves[8]);
    freeWeaveEntry(&loomWeaves[0]);
    freeWeaveEntry(&loomWeaves[3]);
    selectedLoomWeave = keptSelection;
}

// A picture opened as a fabric that does not fit under the memory limit
// (8000 x 6000 grey pixels, 48 MB, with 24 MB left): the headline says the
// image could not be loaded and the cause says memory, not a damaged
// fabric file. In a child, so that the limit stays there.
TEST_F(LoadDispatch, APictureBeyondTheMemoryLimitIsNoDamagedFabric) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves the address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer reserves the address space";
#endif
#endif
    const std::string big = write("big8k.png", bilevelPng(8000, 6000, true));
    const std::string report = dir.file("report");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(24) << 20);
        const struct rlimit limit{cap, cap};
        if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        failures.clear();
        loadFileByType(big.c_str(), kLoadFabric);
        std::ofstream(report) << (failures.empty() ? std::string("none") : failures.back());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(qtest::readText(report), std::string(message(151)) + "\n" + big + ": " + message(1304));
}

TEST_F(LoadDispatch, MissingAndDamagedFiles) {
    // loadFileByType: stat's error, the file-type bits, quietly.
    EXPECT_EQ(loadFileByType(dir.file("none").c_str(), 0), ENOENT);
    EXPECT_EQ(loadFileByType(dir.path().c_str(), 0), int(S_IFDIR));
    EXPECT_TRUE(failures.empty());
    // A fabric the reader rejects, named neither .wif, .dby nor .dis, is
    // tried as an image; then message 150.
    const std::string junk = write("junk.qlf", "no fabric at all\n");
    EXPECT_EQ(loadFileByType(junk.c_str(), 0), 0);
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.back().substr(0, std::strlen(message(150))), message(150));
    // A BMP of a kind the loader does not read: the kind is named.
    std::string rle(14 + 40 + 8, '\0');
    rle[0] = 'B';
    rle[1] = 'M';
    rle[10] = 54;
    rle[14] = 40;
    rle[18] = rle[22] = 2;
    rle[26] = 1;
    rle[28] = 8;
    rle[30] = 1;
    const std::string rleBmp = write("rle.bmp", rle);
    failures.clear();
    EXPECT_EQ(loadFileByType(rleBmp.c_str(), 0), 0);
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(failures.back().find("a BMP compressed with RLE8"), std::string::npos) << failures.back();
    // The dialog: 144 for a missing path, 147 for a folder, each with the
    // path it was given (letters of any script kept as they are).
    failures.clear();
    const std::string missing = dir.file("Mé dossier ünïcode 織物/missing.qlf");
    EXPECT_EQ(requestLoad(missing.c_str(), "0"), 0);
    EXPECT_EQ(requestLoad(dir.path().c_str(), "0"), 0);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], std::string(message(144)) + "\n" + missing);
    EXPECT_EQ(failures[1], std::string(message(147)) + "\n" + dir.path());
    // A missing "fabric.qlf" never opens "fabric." (only ".gz" is cut).
    write("fabric.", kChecks);
    failures.clear();
    EXPECT_EQ(requestLoad(dir.file("fabric.qlf").c_str(), "1"), 0);
    EXPECT_EQ(failures, std::vector<std::string>{std::string(message(144)) + "\n" + dir.file("fabric.qlf")});
}

TEST_F(LoadDispatch, PackedFilesAreUnpackedInTheProgram) {
    const struct {
        const char *chosen;      // the name in the dialog
        const char *onDisk;      // what lies there (packed unless it is the chosen name without .gz)
        bool damaged;
        const char *expected;    // the file loaded afterwards ("" none)
        const char *packedLeft;  // "" when the packed file is gone
    } cases[] = {
        {"a.bnd.gz", "a.bnd.gz", false, "a.bnd", ""},
        {"b.bnd.GZ", "b.bnd.GZ", false, "b.bnd", ""},
        {"c.bnd.gz", "c.bnd", false, "c.bnd", ""},  // already unpacked
        {"cards.ZC5", "cards.ZC5", false, "cards.JC5", ""},
        {"cards2.zc5", "cards2.zc5", false, "cards2.jc5", ""},
        {"d.bnd.gz", "d.bnd.gz", true, "", "d.bnd.gz"},
        {"e.zc5", "e.zc5", true, "", "e.zc5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        qtest::TempDir here;
        const std::string packed = here.file(c.onDisk);
        std::string data = gzipped(kChecks);
        if (c.damaged) data.resize(data.size() / 2);
        qtest::writeFile(packed, std::string(c.onDisk) == c.chosen ? data : kChecks);
        failures.clear();
        const int type = std::strstr(c.chosen, "c5") || std::strstr(c.chosen, "C5") ? kLoadCardFile : kLoadWeave;
        const int r = requestLoad(here.file(c.chosen).c_str(), type == kLoadCardFile ? "33" : "1");
        if (*c.expected) {
            EXPECT_EQ(r, 1);
            EXPECT_TRUE(failures.empty());
            EXPECT_EQ(currentFile.fileName, here.file(c.expected));
            EXPECT_STREQ(setupPath(type == kLoadCardFile ? SK_PATH_CARDS : SK_PATH_WEAVES),
                         here.file(c.expected).c_str());
            EXPECT_EQ(entries(here.path()), std::vector<std::string>{c.expected});
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(failures, std::vector<std::string>{std::string(message(159)) + "\n" + here.file(c.chosen) + ": " +
                                                         message(1308)});
            EXPECT_EQ(entries(here.path()), std::vector<std::string>{c.packedLeft});
        }
    }
}

TEST_F(LoadDispatch, ReadOnlyGzipGoesToTheReaderPacked) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anything";
    const std::string p = write("ro.bnd.gz", gzipped(kChecks));
    chmod(p.c_str(), 0444);
    testing::internal::CaptureStdout();
    requestLoad(p.c_str(), "1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no write access\n");
    EXPECT_TRUE(exists(p));
    EXPECT_EQ(currentFile.fileName, p);
}

TEST_F(LoadDispatch, ModifiedFabricAsksFirstAndReadsNothingUntilAnswered) {
    const std::string fabric = write("first.qlf", kChecks);
    const std::string other = write("other.bnd", weaveText(8, 2, {0xff, 0x00}));
    ASSERT_EQ(loadFileByType(other.c_str(), kLoadWeave), 1);
    busyCalls.clear();
    fabricModified = 1;
    EXPECT_EQ(requestLoad(fabric.c_str(), "0"), 1);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(pendingFabricPath, fabric);
    EXPECT_FALSE(loadInProgress);
    EXPECT_EQ(weaveState.ends, 8);  // nothing read yet
    EXPECT_TRUE(busyCalls.empty());
    // "3" only closes.
    saveChangesAnswerCB(nullptr, const_cast<char *>("3"), nullptr);
    EXPECT_EQ(weaveState.ends, 8);
    EXPECT_TRUE(pendingFabricPath.empty());
    // "1" loads without saving (a weave file in place of a fabric is taken
    // by the image path of type 0: the weave is read, and the open fabric
    // with its weave replaced holds a change to save).
    EXPECT_EQ(requestLoad(fabric.c_str(), "0"), 1);
    saveChangesAnswerCB(nullptr, const_cast<char *>("1"), nullptr);
    EXPECT_EQ(fabricModified, 1);
    EXPECT_EQ(weaveState.ends, 4);
    // Not modified: no question, the busy cursor on and off.
    questions = 0;
    busyCalls.clear();
    EXPECT_EQ(requestLoad(other.c_str(), "1"), 1);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(busyCalls, (std::vector<int>{1, 0}));
    // Type 6 does not switch it on.
    busyCalls.clear();
    requestLoad(other.c_str(), "6");
    EXPECT_EQ(busyCalls, std::vector<int>{0});
}

// "Save" in the save-first question: the open fabric is saved under its
// name, then the other one is loaded; a save that fails keeps the open fabric
// with its changes and their mark, and loads nothing over it.
TEST_F(LoadDispatch, SaveFirstLoadsTheOtherFabricOnlyOnceTheOpenOneIsSaved) {
    const std::string fabric = write("first.qlf", kChecks);
    const std::string other = write("other.bnd", weaveText(8, 2, {0xff, 0x00}));
    const struct {
        const char *name;
        std::string target;
        bool saved;
    } cases[] = {
        {"saved", dir.file("open.qlf"), true},
        {"save fails", dir.file("gone/open.qlf"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(loadFileByType(other.c_str(), kLoadWeave), 1);
        setSetupPath(SK_PATH_FABRIC, c.target.c_str());
        fabricModified = 1;
        questions = 0;
        ASSERT_EQ(requestLoad(fabric.c_str(), "0"), 1);
        ASSERT_EQ(questions, 1);
        saveChangesAnswerCB(nullptr, const_cast<char *>("2"), nullptr);
        EXPECT_EQ(exists(c.target), c.saved);
        EXPECT_EQ(weaveState.ends, c.saved ? 4 : 8);
        // Saved, then the weave of the other file read into it: a change
        // again; not saved: the changes kept.
        EXPECT_EQ(fabricModified, 1);
        EXPECT_TRUE(pendingFabricPath.empty());
    }
    closeCurrentFile();
    fabricModified = 0;
}

// A WIF opened as a weave changes the open fabric: it is marked modified
// afterwards, also when it was not before; opened as a fabric it is the
// fabric as read.
TEST_F(LoadDispatch, AWifOpenedAsAWeaveLeavesTheFabricModified) {
    const std::string wif = qtest::testdataDir() + "/wif/converted/two color liftplan.wpo.wif";
    for (const int before : {1, 0}) {
        SCOPED_TRACE(before ? "modified before" : "not modified before");
        fabricModified = uint8_t(before);
        ASSERT_EQ(loadFileByType(wif.c_str(), kLoadWeave), 1);
        EXPECT_EQ(fabricModified, 1);
    }
    ASSERT_EQ(loadFileByType(wif.c_str(), kLoadFabric), 1);
    EXPECT_EQ(fabricModified, 0);
}

TEST_F(LoadDispatch, WeaveLoadedWhileASelectionIsShownLandsInTheSelectionOnly) {
    const std::string blank = write("blank.bnd", weaveText(8, 8, std::vector<uint8_t>(8, 0)));
    ASSERT_EQ(loadFileByType(blank.c_str(), kLoadWeave), 1);
    weaveState.selectionRect[0] = 2;
    weaveState.selectionRect[1] = 2;
    weaveState.selectionRect[2] = 4;  // width and height
    weaveState.selectionRect[3] = 4;
    weaveState.weaveEditState = 1;
    const std::string solid = write("solid.bnd", weaveText(2, 2, {0xc0, 0xc0}));
    loadFileByType(solid.c_str(), kLoadWeave);
    weaveState.weaveEditState = 0;
    EXPECT_EQ(weaveState.ends, 8);
    EXPECT_EQ(weaveState.weaveName, "blank.bnd");
    int set = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (getMatrixBit(&weaveState.weave, x, y)) {
                ++set;
                EXPECT_TRUE(x >= 2 && x <= 5 && y >= 2 && y <= 5) << x << "," << y;
            }
    EXPECT_GT(set, 0);
    EXPECT_STREQ(setupPath(SK_PATH_WEAVES), solid.c_str());
}

bool floatWindowOpen = false;

// A weave laid into the double-weave layout: an open float window shows the
// histogram of the new weave; a closed one is left alone.
TEST_F(LoadDispatch, WeaveLaidIntoTheLayoutRecomputesAnOpenFloatHistogram) {
    const WeaveEditorUi keptEditor = weaveEditorUi;
    const auto keptOps = weaveOpsUi.windowMapped;
    weaveEditorUi.windowMapped = [](int window) { return window == kFloatWindow && floatWindowOpen; };
    weaveOpsUi.windowMapped = [](int window) { return int(window == kFloatWindow && floatWindowOpen); };
    const int keptMarks = showFloatMarks;
    showFloatMarks = 0;
    const std::string blank = write("blank.bnd", weaveText(8, 8, std::vector<uint8_t>(8, 0)));
    const std::string plain = write("plain.bnd", weaveText(2, 2, {0x80, 0x40}));
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "float window open" : "float window closed");
        floatWindowOpen = true;
        ASSERT_EQ(loadFileByType(blank.c_str(), kLoadWeave), 1);
        computeFloatHistogram();
        const size_t ones = floatHistogramIndex(0, 0, 0, 1);
        ASSERT_GT(floatHistogram.size(), ones);
        ASSERT_EQ(floatHistogram[ones], 0u);
        floatWindowOpen = open;
        loadFileByType(plain.c_str(), kLoadLayoutWeave);
        // The plain weave is in the weave, its floats one thread long.
        EXPECT_TRUE(getMatrixBit(&weaveState.weave, 0, 0));
        EXPECT_FALSE(getMatrixBit(&weaveState.weave, 1, 0));
        if (open)
            EXPECT_GT(floatHistogram[ones], 0u);
        else
            EXPECT_EQ(floatHistogram[ones], 0u);
    }
    weaveEditorUi = keptEditor;
    weaveOpsUi.windowMapped = keptOps;
    showFloatMarks = keptMarks;
    floatWindowOpen = false;
}

// With one folder for everything, a loom layout read on its own sends the
// cards (the other destination, 3) beside the open fabric, not beside the
// layout file.
TEST_F(LoadDispatch, SinglePathSendsTheCardsOfALayoutBesideTheOpenFabric) {
    ASSERT_EQ(mkdir(dir.file("f").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("l").c_str(), 0700), 0);
    const std::string fabric =
        write("f/a.fab", "# Fabric\n#\n#\n100 100\n#\n# osnova\n0\n#\n-1\n4A\n#\n1\n4a\n" + kChecks);
    const std::string layout = write("l/b.lay", "#LOOM_LAYOUT\n#JAC_DST=3\n#JAC_OTHER_DST=/elsewhere\n#END\n");
    setSetupInt(SK_SINGLE_PATH, 1);
    ASSERT_EQ(loadFileByType(fabric.c_str(), kLoadFabric), 1);
    ASSERT_EQ(loadFileByType(layout.c_str(), kLoadLoomLayout), 1);
    EXPECT_EQ(loomOutput.destination, 3);
    EXPECT_EQ(loomOutput.otherDestination, fabric);
    setSetupInt(SK_SINGLE_PATH, 0);
    loomOutput.destination = 0;
    loomOutput.otherDestination.clear();
}

TEST_F(LoadDispatch, LoomLayoutOfAFabricWithoutItsHeadingReadsFromTheStart) {
    const std::string p = write("layout.qlf", "not a loom layout\n");
    setSetupPath(SK_PATH_LOOM, "/before");
    loadFileByType(p.c_str(), kLoadFabricLoomLayout);
    EXPECT_STREQ(setupPath(SK_PATH_LOOM), "/before");
    EXPECT_EQ(currentFile.stream, nullptr);
}

// ---- weave files and weave images ------------------------------------------

std::string magick(const qtest::TempDir &d, const std::string &name, const std::vector<std::string> &args) {
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(d.file(name));
    if (qtest::run(argv) != 0) return "";
    return d.file(name);
}

TEST_F(LoadDispatch, WeaveFileOrImageWithinTheLimits) {
    const std::string weave = write("w.bnd", kChecks);
    WeaveEntry e;
    ASSERT_EQ(loadWeaveFile(weave.c_str(), &e, 65533, 1, 1), 1);
    EXPECT_EQ(e.matrix.width, 4);
    EXPECT_EQ(e.rowFloat, 1);

    const std::string big = magick(dir, "big.png", {"-size", "4000x4000", "xc:red"});
    const std::string wide = magick(dir, "wide.png", {"-size", "6000x100", "xc:blue"});
    const std::string svg = write("shape.svg",
                                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                  "<rect width=\"8\" height=\"8\"/></svg>\n");
    // A bilevel image 70000 pixels wide, two rows of alternating pixels.
    const std::string bilevel = write("wide-bilevel.png", bilevelPng(70000, 2));
    ASSERT_FALSE(big.empty());
    int w = 0, h = 0, type = 0, first = 0;
    unsigned char loader = 255;
    bindLoaderTable();
    probeImageFile(big.c_str(), &w, &h, &type, &loader, &first);
    const struct {
        std::string path;
        int limit;
        int taken;
    } cases[] = {
        {big, 65533, 1}, {big, 5000, first ? 1 : 0}, {wide, 5000, 0}, {wide, 65533, 1},
        {bilevel, 5000, first ? 1 : 0}, {bilevel, 65533, 1}, {svg, 65533, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.limit));
        WeaveEntry x;
        EXPECT_EQ(loadWeaveFile(c.path.c_str(), &x, c.limit, 0, 0), c.taken);
        if (c.taken) { EXPECT_EQ(x.shafts, x.matrix.width); }
    }
    // A bilevel row keeps its bits; the date fields come from the file's time.
    struct utimbuf t{};
    struct tm when{};
    when.tm_year = 2019 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 12;
    t.actime = t.modtime = mktime(&when);
    utime(bilevel.c_str(), &t);
    WeaveEntry b;
    ASSERT_EQ(loadWeaveFile(bilevel.c_str(), &b, 65533, 0, 0), 1);
    EXPECT_EQ(b.matrix.width, 70000);
    EXPECT_NE(getMatrixBit(&b.matrix, 0, 0), getMatrixBit(&b.matrix, 1, 0));
    EXPECT_NE(getMatrixBit(&b.matrix, 0, 0), getMatrixBit(&b.matrix, 0, 1));
    EXPECT_STREQ(b.day, "07");
    EXPECT_STREQ(b.month, "03");
    EXPECT_STREQ(b.year, "2019");
}

TEST_F(LoadDispatch, WeaveImageThresholds) {
    // One grey pixel of each level in an indexed image: 120 and 240 decide.
    const std::string grey =
        magick(dir, "greys.png",
               {"-size", "1x1", "xc:rgb(90,90,90)", "xc:rgb(150,150,150)", "xc:rgb(230,230,230)",
                "xc:rgb(250,250,250)", "+append", "-type", "Palette", "-define", "png:color-type=3"});
    ASSERT_FALSE(grey.empty());
    BitMatrix m;
    ASSERT_TRUE(loadImageAsWeave(grey.c_str(), 120, &m));
    ASSERT_EQ(m.width, 4);
    EXPECT_EQ(getMatrixBit(&m, 0, 0) * 1000 + getMatrixBit(&m, 1, 0) * 100 + getMatrixBit(&m, 2, 0) * 10 +
                  getMatrixBit(&m, 3, 0),
              1000);
    ASSERT_TRUE(loadImageAsWeave(grey.c_str(), 240, &m));
    EXPECT_EQ(getMatrixBit(&m, 0, 0) + getMatrixBit(&m, 1, 0) + getMatrixBit(&m, 2, 0) + getMatrixBit(&m, 3, 0), 3);
    // RGB: set below 256; the image's top row is the weave's last pick.
    const std::string rgb =
        magick(dir, "rgb.png", {"-size", "1x1", "xc:rgb(80,90,70)", "xc:rgb(100,90,70)", "-append", "-define",
                               "png:color-type=2"});
    ASSERT_FALSE(rgb.empty());
    ASSERT_TRUE(loadImageAsWeave(rgb.c_str(), 120, &m));
    ASSERT_EQ(m.height, 2);
    EXPECT_EQ(getMatrixBit(&m, 0, 1), 1);
    EXPECT_EQ(getMatrixBit(&m, 0, 0), 0);
    // A file no loader reads leaves the matrix as it was.
    const std::string junk = write("junk.png", "not an image at all");
    EXPECT_FALSE(loadImageAsWeave(junk.c_str(), 120, &m));
    EXPECT_EQ(m.height, 2);
}

TEST_F(LoadDispatch, GreyWeaveImageAtAnArmName) {
    // The same light grey image: set under an .arm name, clear otherwise.
    const std::string bmp = magick(dir, "grey.png", {"-size", "4x2", "xc:rgb(200,200,200)", "-type", "Palette",
                                                     "-define", "png:color-type=3"});
    ASSERT_FALSE(bmp.empty());
    const std::string armName = dir.file("grey.ARM");
    qtest::run({"cp", bmp, armName});
    const struct {
        std::string path;
        int set;
    } cases[] = {{bmp, 0}, {armName, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(openCurrentFile(c.path.c_str()));
        EXPECT_EQ(loadDispatcher("1"), 1);
        EXPECT_EQ(weaveState.ends, 4);
        EXPECT_EQ(getMatrixBit(&weaveState.weave, 0, 0), c.set);
    }
}

// A JD&N weave image (a TIFF under an .arm name, more than 20 columns) as a
// card weave: column 11 gives the weft colours, column 12 the weft groups
// (a set pick continues the group before it), and the first 20 columns go.
TEST_F(LoadDispatch, JdnWeaveImageTakesItsWeftGroupsFromColumnTwelve) {
    // Image rows top first: the top row is the last pick. Column 12 is set
    // on picks 1 and 3; column 21 on every pick, column 22 on pick 0.
    const char *rows[] = {"000000000001000000001000", "000000000000000000001000",
                          "000000000001000000001000", "000000000000000000001100"};
    std::string pbm = "P1\n24 4\n";
    for (const char *r : rows) pbm += std::string(r) + "\n";
    const std::string plain = write("jdn.pbm", pbm);
    const std::string tiff = magick(dir, "jdn.tif", {plain, "-compress", "none"});
    ASSERT_FALSE(tiff.empty());
    const std::string arm = dir.file("x.arm");
    ASSERT_EQ(qtest::run({"cp", tiff, arm}), 0);
    setSpacingText(1, "1");
    ASSERT_EQ(getSpacingText(1), "1");
    ASSERT_EQ(loadFileByType(arm.c_str(), kLoadCardWeave), 1);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(weaveState.picks, 4);
    EXPECT_TRUE(getMatrixBit(&weaveState.weave, 0, 0));
    EXPECT_TRUE(getMatrixBit(&weaveState.weave, 1, 0));
    EXPECT_FALSE(getMatrixBit(&weaveState.weave, 1, 1));
    // Groups of two picks, in the repeat notation.
    EXPECT_EQ(getSpacingText(1), "2(2) ");
    // A mark on the first pick has no group to continue: the bell, and no
    // groups are made (the load emptied the regulator field, as every weave
    // load does).
    const char *firstMarked[] = {"000000000000000000001000", "000000000000000000001000",
                                 "000000000000000000001000", "000000000001000000001000"};
    pbm = "P1\n24 4\n";
    for (const char *r : firstMarked) pbm += std::string(r) + "\n";
    write("jdn.pbm", pbm);
    ASSERT_FALSE(magick(dir, "jdn.tif", {plain, "-compress", "none"}).empty());
    ASSERT_EQ(qtest::run({"cp", tiff, arm}), 0);
    ASSERT_EQ(loadFileByType(arm.c_str(), kLoadCardWeave), 1);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(getSpacingText(1), "");
}

// One undo step for a weave image, as a weave or as a fabric, which takes
// back the whole load.
TEST_F(LoadDispatch, AWeaveImageIsOneUndoStep) {
    const std::string blank = write("blank.bnd", weaveText(8, 8, std::vector<uint8_t>(8, 0)));
    const std::string checks = write("checks.bnd", kChecks);
    const struct {
        const char *name, *type;
    } cases[] = {{"dots.png", "1"}, {"dots.png", "37"}, {"fabric.png", "0"}, {"picture.wif", "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as load type " + c.type);
        const std::string png = write(c.name, bilevelPng(16, 2));
        ASSERT_EQ(loadFileByType(blank.c_str(), kLoadWeave), 1);
        ASSERT_EQ(loadFileByType(checks.c_str(), kLoadWeave), 1);
        const int before = undoRing.position;
        ASSERT_TRUE(openCurrentFile(png.c_str()));
        loadDispatcher(c.type);
        ASSERT_EQ(weaveState.ends, 16);
        EXPECT_EQ(undoRing.position, before + 1);
        undoWeave(1);
        EXPECT_EQ(weaveState.ends, 4);
    }
}

// ---- image loads -----------------------------------------------------------

TEST(ImageLoads, RankingGreyAndMeans) {
    // Index 3 used 5 times, 1 and 2 nine times each: 1 first, 2, then 3.
    std::vector<uint8_t> px;
    for (int i = 0; i < 5; ++i) px.push_back(3);
    for (int i = 0; i < 9; ++i) px.push_back(1);
    for (int i = 0; i < 9; ++i) px.push_back(2);
    uint8_t rankOf[256], byRank[256];
    rankImageIndices(px.data(), px.size(), rankOf, byRank);
    EXPECT_EQ(byRank[0], 1);
    EXPECT_EQ(byRank[1], 2);
    EXPECT_EQ(byRank[2], 3);
    EXPECT_EQ(px[0], 2);  // index 3 renumbered to its rank
    EXPECT_EQ(px[5], 0);
    // Metallic means: pure white 255, black and white 128.
    // The RGB formula; the means rounded to the nearest level.
    EXPECT_EQ(greyOfRgb(255, 255, 255), 255);
    EXPECT_EQ(greyOfRgb(0, 0, 0), 0);
    const uint8_t white[] = {255, 255};
    EXPECT_EQ(meanGrey(white, 2), 255);
    const uint8_t two[] = {0, 255};
    EXPECT_EQ(meanGrey(two, 2), 128);
    EXPECT_EQ(isPowerOfTwo(0), 0);
    EXPECT_EQ(isPowerOfTwo(1), 1);
    EXPECT_EQ(isPowerOfTwo(64), 1);
    EXPECT_EQ(isPowerOfTwo(96), 0);
}

TEST(ImageLoads, YarnEffectMerge) {
    // Old table 2 entries, new 1 entry: the old is the target; the column
    // (mod 6) from the old, the row (div 6) from the new.
    std::vector<uint8_t> oldT(32, 0), newT(16, 0);
    oldT[0] = 2;   // column 1, row 0
    newT[0] = 14;  // column 1, row 2
    oldT[16] = 5;  // entry 1 pairs with new entry 1 & 0 = 0
    newT[1] = 7;   // old byte 0 stays 0
    EXPECT_EQ(mergeEffectTables(oldT.data(), 2, newT.data(), 1), 0);
    EXPECT_EQ(oldT[0], (2 - 1) % 6 + (14 - 1) / 6 * 6 + 1);
    EXPECT_EQ(oldT[1], 0);
    EXPECT_EQ(oldT[16], (5 - 1) % 6 + (14 - 1) / 6 * 6 + 1);
    // A new table with no entries reads as all zero.
    std::vector<uint8_t> t(16, 9);
    EXPECT_EQ(mergeEffectTables(t.data(), 1, nullptr, 0), 0);
    EXPECT_EQ(t, std::vector<uint8_t>(16, 0));
}

// A yarn effect line loaded onto an effect yarn: the yarn keeps its earlier
// properties and gets the merged table, whichever table was the larger.
TEST(ImageLoads, YarnEffectKeepsTheYarnWithTheMergedTable) {
    struct Case {
        int oldEntries, newEntries;
    } const cases[] = {{2, 1}, {1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.oldEntries) + " over " + std::to_string(c.newEntries));
        auto table = [](int entries, uint8_t first) {
            uint8_t *t = static_cast<uint8_t *>(malloc(size_t(entries) * 16));
            for (int i = 0; i < entries * 16; ++i) t[i] = uint8_t(first + i % 5);
            return t;
        };
        YarnRecord old{}, nu{};
        old.model = nu.model = 4;
        old.count = 34.0f;
        nu.count = 12.0f;
        old.effectEntries = c.oldEntries;
        old.effectTable = table(c.oldEntries, 2);
        nu.effectEntries = c.newEntries;
        nu.effectTable = table(c.newEntries, 14);
        // What the merge gives on copies of the two tables.
        const int most = std::max(c.oldEntries, c.newEntries);
        std::vector<uint8_t> o(old.effectTable, old.effectTable + c.oldEntries * 16);
        std::vector<uint8_t> n(nu.effectTable, nu.effectTable + c.newEntries * 16);
        mergeEffectTables(o.data(), c.oldEntries, n.data(), c.newEntries);
        const std::vector<uint8_t> merged = c.newEntries > c.oldEntries ? n : o;
        ASSERT_EQ(keepYarnWithMergedEffect(&old, &nu), 1);
        EXPECT_EQ(nu.count, 34.0f);
        ASSERT_EQ(nu.effectEntries, most);
        ASSERT_NE(nu.effectTable, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(nu.effectTable, nu.effectTable + most * 16), merged);
        EXPECT_NE(merged, std::vector<uint8_t>(merged.size(), 0));
        free(old.effectTable);
        free(nu.effectTable);
    }
    // Not an effect yarn: nothing changes.
    YarnRecord old{}, nu{};
    nu.model = 1;
    nu.count = 7.0f;
    old.count = 9.0f;
    EXPECT_EQ(keepYarnWithMergedEffect(&old, &nu), 0);
    EXPECT_EQ(nu.count, 7.0f);
}

// A yarn of the given model, name and count with a one-entry effect table
// whose bytes are all `effect` (no table when it is 0).
YarnRecord effectYarn(int model, const char *name, float count, uint8_t effect) {
    YarnRecord y{};
    resetYarnRecord(&y);
    y.model = uint8_t(model);
    y.name = strdup(name);
    y.count = count;
    if (effect) {
        y.effectTable = static_cast<uint8_t *>(malloc(16));
        std::memset(y.effectTable, effect, 16);
        y.effectEntries = 1;
        y.effectSamples = 1;
    }
    return y;
}

// A yarn-library effect goes to the current colour's yarn: the yarn keeps
// what it had and gets the merged effect table; a yarn of another model, or a
// definition that does not read, leaves it as it was; no other yarn changes.
TEST_F(LoadDispatch, YarnEffectGoesToTheCurrentColoursYarnOnly) {
    static ColorEntry table[kThreadColorSlots] = {};
    ColorEntry *keptTable = ThreadColorTable;
    ThreadColorTable = table;
    YarnRecord library = effectYarn(4, "Library", 50.0f, 14);
    YarnRecord plain = effectYarn(2, "Plain", 60.0f, 0);
    const std::string effectText = yarnDefinitionText(library, "A", nullptr, 0);
    const struct {
        const char *name;
        std::string text;
        int result;
        uint8_t effect;  // the yarn's table after the load
    } cases[] = {
        // Column (mod 6) of the old byte 3, row (div 6) of the new byte 14.
        {"effect.yarn", effectText, 1, uint8_t((3 - 1) % 6 + (14 - 1) / 6 * 6 + 1)},
        {"plain.yarn", yarnDefinitionText(plain, "A", nullptr, 0), 1, 3},
        {"cut.yarn", effectText.substr(0, effectText.find("#Y_MODEL=")) + "no keyword\n", 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        resetYarnRecord(&yarnTable[0]);
        yarnTable[0].name = strdup("Base");
        freeYarn(&yarnTable[3], 1);
        yarnTable[3] = effectYarn(4, "Wool", 34.0f, 3);
        currentColorKind = 1;
        currentColorIndex = 3;
        EXPECT_EQ(loadFileByType(write(c.name, c.text).c_str(), kLoadYarnEffect), c.result);
        EXPECT_STREQ(yarnTable[0].name, "Base");
        EXPECT_EQ(yarnTable[0].effectTable, nullptr);
        EXPECT_STREQ(yarnTable[3].name, "Wool");
        EXPECT_EQ(yarnTable[3].count, 34.0f);
        EXPECT_EQ(yarnTable[3].model, 4);
        ASSERT_EQ(yarnTable[3].effectEntries, 1);
        ASSERT_NE(yarnTable[3].effectTable, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(yarnTable[3].effectTable, yarnTable[3].effectTable + 16),
                  std::vector<uint8_t>(16, c.effect));
    }
    for (YarnRecord *y : {&library, &plain, &yarnTable[0], &yarnTable[3], &yarnTable[49]}) {
        freeYarn(y, 1);
        resetYarnRecord(y);
    }
    ThreadColorTable = keptTable;
}

// A yarn file whose definition names several colours ("AB") is one yarn:
// loaded onto a colour it changes that colour's yarn and no other.
TEST_F(LoadDispatch, AYarnFileForSeveralColoursChangesTheCurrentColourOnly) {
    static ColorEntry table[kThreadColorSlots] = {};
    ColorEntry *keptTable = ThreadColorTable;
    ThreadColorTable = table;
    YarnRecord silk = effectYarn(1, "Silk", 20.0f, 0);
    const std::string path = write("silk.yarn", yarnDefinitionText(silk, "AB", nullptr, 0));
    for (int k : {3, 4}) {
        resetYarnRecord(&yarnTable[k]);
        yarnTable[k].name = strdup("Wool");
    }
    currentColorKind = 1;
    currentColorIndex = 3;
    keepYarnName = 1;
    EXPECT_EQ(loadFileByType(path.c_str(), kLoadYarn), 1);
    keepYarnName = 0;
    EXPECT_STREQ(yarnTable[3].name, "Silk");
    EXPECT_EQ(yarnTable[3].count, 20.0f);
    EXPECT_STREQ(yarnTable[4].name, "Wool");
    for (YarnRecord *y : {&silk, &yarnTable[3], &yarnTable[4]}) {
        freeYarn(y, 1);
        resetYarnRecord(y);
    }
    ThreadColorTable = keptTable;
}

// A yarn file's colours are shaded at once: the lighter and darker
// components of the colour it was loaded onto follow its step colour.
TEST_F(LoadDispatch, AYarnFileShadesTheColoursItBrings) {
    static ColorEntry table[kThreadColorSlots] = {};
    ColorEntry *keptTable = ThreadColorTable;
    ThreadColorTable = table;
    std::vector<ColorEntry> steps(kThreadColorSlots);
    steps[0].screenR = steps[0].printR = 200;
    steps[0].screenG = steps[0].printG = 40;
    steps[0].screenB = steps[0].printB = 40;
    YarnRecord red = effectYarn(1, "Red", 20.0f, 0);
    red.colorSteps = 1;
    red.luster = 40;
    const std::string path = write("red.yarn", yarnDefinitionText(red, "A", steps.data(), 0));
    currentColorKind = 1;
    currentColorIndex = 3;
    keepYarnName = 1;
    ASSERT_EQ(loadFileByType(path.c_str(), kLoadYarn), 1);
    keepYarnName = 0;
    const ColorEntry &base = table[threadColorSlot(0, 0, 0, 3)];
    EXPECT_EQ(base.screenR, 200);
    for (int component = 1; component <= 4; ++component) {
        SCOPED_TRACE(component);
        const ColorEntry &shade = table[threadColorSlot(0, 0, component, 3)];
        EXPECT_NE(shade.screenR, 0);
        EXPECT_NE(shade.screenR, base.screenR);
    }
    for (YarnRecord *y : {&red, &yarnTable[3]}) {
        freeYarn(y, 1);
        resetYarnRecord(y);
    }
    std::fill(std::begin(table), std::end(table), ColorEntry{});
    ThreadColorTable = keptTable;
}

std::vector<int> weaveMenuUpdates;

// HTML report options hold settings that the weave menus show (the unit
// system among them): after a load the menus follow them.
TEST_F(LoadDispatch, HtmlOptionsUpdateTheWeaveMenus) {
    const std::string path = dir.file("report.opt");
    const int kept = setupValues[SK_COLOR_LETTERS].i[0];
    setupValues[SK_COLOR_LETTERS].i[0] = 1;
    ASSERT_TRUE(writeHtmlOptionsFile(path));
    setupValues[SK_COLOR_LETTERS].i[0] = 0;
    const auto keptHook = setupWriteLinks.updateWeaveMenus;
    weaveMenuUpdates.clear();
    setupWriteLinks.updateWeaveMenus = [](int initial) { weaveMenuUpdates.push_back(initial); };
    EXPECT_EQ(loadFileByType(path.c_str(), kLoadHtmlOptions), 1);
    EXPECT_EQ(setupInt(SK_COLOR_LETTERS), 1);
    EXPECT_EQ(weaveMenuUpdates, std::vector<int>{0});
    EXPECT_EQ(htmlOptionsPath, path);
    // An empty file reads nothing: the menus stay as they are.
    weaveMenuUpdates.clear();
    EXPECT_EQ(loadFileByType(write("empty.opt", "").c_str(), kLoadHtmlOptions), 0);
    EXPECT_TRUE(weaveMenuUpdates.empty());
    setupWriteLinks.updateWeaveMenus = keptHook;
    setupValues[SK_COLOR_LETTERS].i[0] = kept;
}

TEST_F(LoadDispatch, FollowUpsOfAFabricInTheirOrderWithMissingFiles) {
    weftBlanket.fabrics = 1;
    weftBlanket.entries[0].path = dir.file("blanket.qlf");
    fabricFollowUp.blanketFiles = 1;
    fabricFollowUp.warpOverprint = 1;
    fabricProperties.overprintFile[0] = dir.file("print.png");
    fabricFollowUp.wrinkle = 1;
    fabricProperties.wrinkleFile = dir.file("wrinkle.png");
    noiseTexture.pixels.clear();
    testing::internal::CaptureStdout();
    loadFabricFollowUps(0);
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t a = out.find("weft blanket file missing: " + dir.file("blanket.qlf"));
    const size_t b = out.find("overprint image file missing: " + dir.file("print.png"));
    const size_t c = out.find("wrinkle image file missing: " + dir.file("wrinkle.png"));
    const size_t d = out.find("metallic image file missing: ");
    ASSERT_NE(a, std::string::npos) << out;
    ASSERT_NE(b, std::string::npos) << out;
    ASSERT_NE(c, std::string::npos) << out;
    ASSERT_NE(d, std::string::npos) << out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_EQ(fabricModified, 0);
    EXPECT_EQ(weftBlanketLoading, 0);
    weftBlanket.entries[0].path.clear();
    fabricFollowUp = FabricFollowUpFlags();
}

// The window side's overlay controls as the follow-ups call them.
std::vector<std::string> overlayCalls;

// The metallic image is looked for after every fabric load; a missing one
// is said at every load that lacks it.
TEST_F(LoadDispatch, AMissingMetallicImageIsSaidAtEveryLoad) {
    noiseTexture.pixels.clear();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) loadFabricFollowUps(0);
    const std::string out = testing::internal::GetCapturedStdout();
    size_t count = 0;
    for (size_t at = out.find("metallic image file missing: "); at != std::string::npos;
         at = out.find("metallic image file missing: ", at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << out;
}

TEST_F(LoadDispatch, OverlayImagesOfAFabricShowTheirControlsAndRenderOnceAllAreThere) {
    const std::string a = magick(dir, "a.png", {"-size", "3x2", "xc:blue", "-size", "5x2", "xc:red", "+append",
                                                 "-type", "Palette", "-define", "png:color-type=3"});
    const std::string b = magick(dir, "b.png", {"-size", "2x2", "xc:green", "-type", "Palette",
                                                 "-define", "png:color-type=3"});
    const std::string w = magick(dir, "w.png", {"-size", "3x3", "xc:gray50"});
    ASSERT_FALSE(a.empty() || b.empty() || w.empty());
    overlayCalls.clear();
    overlayImageShown = [](int type, int rerender) {
        overlayCalls.push_back("shown " + std::to_string(type) + " " + std::to_string(rerender));
    };
    overlayImageUi.showKeepColours = [](int k) {
        overlayCalls.push_back("keep " + std::to_string(k) + " " + std::to_string(overprintKeepColours[k]));
    };
    overlayImageUi.showStrength = [](int type, int k) {
        overlayCalls.push_back("strength " + std::to_string(type) + " " + std::to_string(k));
    };
    overlayImageUi.switchWrinkleOn = [] { overlayCalls.push_back("wrinkle on"); };
    fabricFollowUp.warpOverprint = fabricFollowUp.weftOverprint = 1;
    fabricProperties.overprintFile[0] = a;
    fabricProperties.overprintFile[1] = b;
    fabricFollowUp.wrinkle = 1;
    fabricProperties.wrinkleFile = w;
    overprintKeepColours[0] = 5;
    overprintKeepColours[1] = 9;
    overprintStrength[0] = overprintStrength[1] = wrinkleStrength = 0;
    loadFabricFollowUps(1);
    // Each overprint image shows its kept byte after its load; the simulation
    // renders once both are there; the wrinkle switches itself on.
    const std::vector<std::string> expected = {
        "keep 0 0", "strength 44 0", "shown 44 0", "keep 0 5",  "keep 1 0",   "strength 44 1",
        "shown 44 1", "keep 1 9", "wrinkle on", "strength 45 0", "shown 45 1"};
    EXPECT_EQ(overlayCalls, expected);
    EXPECT_EQ(overprintKeepColours[0], 5);
    EXPECT_EQ(overprintKeepColours[1], 9);
    EXPECT_EQ(overprintStrength[0], 70);
    EXPECT_EQ(wrinkleStrength, 70);
    // No pixel of the image is background: its first ranked colour shows.
    // The image's own colour map, most used first.
    const DesignImage &print = overprintImages[0].image;
    EXPECT_EQ(print.transparentIndex, 255);
    ASSERT_NE(print.rgbMap, nullptr);
    EXPECT_EQ(std::vector<int>(print.rgbMap, print.rgbMap + 6), (std::vector<int>{255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(print.pixels[0], 1);
    EXPECT_EQ(print.pixels[7], 0);
    EXPECT_EQ(overprintImagesPending, 0);
    // Loaded alone (not from a fabric), an overprint image renders at once.
    overlayCalls.clear();
    overprintIndex = 1;
    EXPECT_EQ(loadFileByType(b.c_str(), kLoadOverprint), 1);
    EXPECT_EQ(overlayCalls.back(), "shown 44 1");
    overlayImageShown = nullptr;
    overlayImageUi = {};
    overprintIndex = 0;
    fabricFollowUp = FabricFollowUpFlags();
    fabricProperties.overprintFile[0].clear();
    fabricProperties.overprintFile[1].clear();
    fabricProperties.wrinkleFile.clear();
}

// The icon records of overprint and wrinkle images: file name, size, dpi,
// type and transparent index, with an icon picture whose palette each icon
// keeps for itself (a second image does not repaint the first's icon).
TEST_F(LoadDispatch, OverprintAndWrinkleImagesGetTheirIconRecords) {
    const std::string a = magick(dir, "a.png", {"-units", "PixelsPerInch", "-density", "150", "-size", "3x2",
                                                 "xc:blue", "-size", "5x2", "xc:red", "+append", "-type", "Palette",
                                                 "-define", "png:color-type=3"});
    const std::string b = magick(dir, "b.png", {"-size", "2x2", "xc:green", "-type", "Palette",
                                                 "-define", "png:color-type=3"});
    const std::string w = magick(dir, "w.png", {"-size", "4x3", "xc:gray50"});
    ASSERT_FALSE(a.empty() || b.empty() || w.empty());
    overprintImages[0].icon.reset();
    wrinkleMap.icon.reset();
    overprintIndex = 0;
    ASSERT_EQ(loadFileByType(a.c_str(), kLoadOverprint), 1);
    overprintIndex = 1;
    ASSERT_EQ(loadFileByType(b.c_str(), kLoadOverprint), 1);
    ASSERT_EQ(loadFileByType(w.c_str(), kLoadWrinkle), 1);
    const struct {
        const char *what;
        const OverlayIcon *icon;
        const char *name;
        unsigned width, height;
        int resolution;
        std::vector<int> firstColour;
    } cases[] = {
        {"overprint 0", overprintImages[0].icon.get(), "a.png", 8, 2, overprintImages[0].xResolution, {255, 0, 0}},
        {"overprint 1", overprintImages[1].icon.get(), "b.png", 2, 2, overprintImages[1].xResolution, {0, 128, 0}},
        {"wrinkle", wrinkleMap.icon.get(), "w.png", 4, 3, wrinkleMap.xResolution, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.icon, nullptr);
        const BrowseImageRecord &r = c.icon->record;
        ASSERT_NE(r.name, nullptr);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.dpiX, unsigned(c.resolution / 1000));
        EXPECT_EQ(r.dpiY, r.dpiX);
        EXPECT_EQ(r.colourType, 1);
        EXPECT_EQ(r.previewB, 255);
        // The icon picture: a small image is its own icon.
        EXPECT_NE(r.icon, nullptr);
        EXPECT_GT(r.packedLength, 0);
        EXPECT_EQ(r.iconWidth, c.width);
        EXPECT_EQ(r.iconHeight, c.height);
        ASSERT_EQ(r.iconPalette, c.icon->palette);
        EXPECT_EQ(std::vector<int>(r.iconPalette, r.iconPalette + 3), c.firstColour);
    }
    // 150 dpi as written (the file stores dots per metre).
    EXPECT_NEAR(int(overprintImages[0].icon->record.dpiX), 150, 1);
    EXPECT_EQ(overprintImages[0].image.transparentIndex, 255);
    // The wrinkle's icon palette is a grey ramp.
    EXPECT_EQ(wrinkleMap.icon->record.iconPalette[3 * 200 + 1], 200);
    overprintIndex = 0;
    fabricProperties.overprintFile[0].clear();
    fabricProperties.overprintFile[1].clear();
    fabricProperties.wrinkleFile.clear();
}

// The yarn files of the colours in use: warp colours of the warp pattern and
// the selvedge record, weft colours of the weft pattern and, with two wefts a
// pick, the second weft record; a yarn named with backslashes has '/' after.
TEST_F(LoadDispatch, LinkedYarnsOfTheColoursTheRecordsUse) {
    setSetupPath(SK_PATH_YARNS, dir.file("any.yarn").c_str());
    const struct {
        int colour;
        bool secondWeft;
        bool used;
    } cases[] = {{3, false, true}, {4, false, false}, {30, false, false}, {30, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.colour) + (c.secondWeft ? " two wefts" : ""));
        for (int k = 0; k < 50; ++k) {
            free(yarnTable[k].name);
            yarnTable[k].name = nullptr;
        }
        yarnTable[c.colour].name = strdup("Wool\\Red");
        for (int r : {0, 1, 2, 11}) patternRecords[r] = PatternRecord();
        patternRecords[2].colorThreadCounts[3] = 1;
        patternRecords[11].sequence = {30};
        patternRecords[11].threadCount = 1;
        fabricProperties.doubleWeftInsertion = c.secondWeft;
        currentColorIndex = 7;
        reloadLinkedFiles(1);
        EXPECT_STREQ(yarnTable[c.colour].name, c.used ? "Wool/Red" : "Wool\\Red");
        EXPECT_EQ(currentColorIndex, 0);
    }
    for (int r : {2, 11}) patternRecords[r] = PatternRecord();
    fabricProperties.doubleWeftInsertion = 0;
    free(yarnTable[30].name);
    yarnTable[30].name = nullptr;
}

// With RELOAD_CODED= on, a fabric load whose linked yarn brings other values
// marks the fabric as changed by its load (the export batch saves it); a
// yarn file like the stored yarn, or none, leaves the mark off, and the next
// load starts without it. The fabric-modified flag is cleared either way.
TEST_F(LoadDispatch, ALinkedYarnWithOtherValuesMarksTheFabricChangedByItsLoad) {
    static ColorEntry table[kThreadColorSlots] = {};
    ColorEntry *keptTable = ThreadColorTable;
    ThreadColorTable = table;
    setSetupPath(SK_PATH_YARNS, dir.file("any.yarn").c_str());
    setSetupInt(SK_RELOAD_CODED, 1);
    for (int r : {0, 1, 2, 11}) patternRecords[r] = PatternRecord();
    patternRecords[0].colorThreadCounts[3] = 1;
    const struct {
        const char *file;  // the yarn file's count; null: no file
        int changed;
    } cases[] = {{"34", 1}, {"20", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        std::remove(dir.file("Wool").c_str());
        if (c.file) {
            YarnRecord y = effectYarn(1, "Wool", std::stof(c.file), 0);
            write("Wool", yarnDefinitionText(y, "A", nullptr, 0));
            freeYarn(&y, 1);
        }
        freeYarn(&yarnTable[3], 1);
        yarnTable[3] = effectYarn(1, "Wool", 20.0f, 0);
        fabricModifiedOnLoad = 1;  // left by the load before
        fabricModified = 1;
        loadFabricFollowUps(1);
        EXPECT_EQ(int(fabricModifiedOnLoad), c.changed);
        EXPECT_EQ(int(fabricModified), 0);
    }
    setSetupInt(SK_RELOAD_CODED, 0);
    patternRecords[0] = PatternRecord();
    freeYarn(&yarnTable[3], 1);
    resetYarnRecord(&yarnTable[3]);
    ThreadColorTable = keptTable;
}

// After the linked yarns are loaded the first warp colour is current, whatever
// colour was current before (the background's slot among them).
TEST_F(LoadDispatch, LinkedYarnsLeaveTheFirstWarpColourCurrent) {
    const struct {
        int kind, index;
    } cases[] = {{2, 4500}, {0, 7}, {1, 30}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.index));
        currentColorKind = c.kind;
        currentColorIndex = c.index;
        reloadLinkedFiles(1);
        EXPECT_EQ(currentColorKind, 1);
        EXPECT_EQ(currentColorIndex, 0);
    }
}

// An indexed design after an RGB one goes back to one weave a colour, and the
// repeat-factor menus to their first entry; the bell rings only for a file
// that no loader reads.
TEST_F(LoadDispatch, DesignImageConversionAfterRgbAndItsBell) {
    std::string ppm = "P6\n300 1\n255\n";
    for (int x = 0; x < 300; ++x) ppm += {char(x & 0xff), char(x >> 8), char(9)};
    const std::string rgb = write("rgb.ppm", ppm);
    const std::string indexed = magick(dir, "indexed.png", {"-size", "5x3", "xc:red", "-type", "Palette",
                                                             "-define", "png:color-type=3"});
    ASSERT_FALSE(indexed.empty());
    static int menuResets;
    menuResets = 0;
    designOptionMenusReset = [] { ++menuResets; };
    ASSERT_EQ(loadFileByType(rgb.c_str(), kLoadDesignImage), 1);
    ASSERT_EQ(designImage.imageType, 2);
    conversionSettings.conversionType = 7;
    const int menus = jacquardConversionCalls.showConversionModeMenu;
    ASSERT_EQ(loadFileByType(indexed.c_str(), kLoadDesignImage), 1);
    EXPECT_EQ(conversionSettings.conversionType, 3);
    EXPECT_EQ(jacquardConversionCalls.showConversionModeMenu, menus + 1);
    EXPECT_EQ(jacquardConversionCalls.lastMenuType, 3);
    EXPECT_EQ(menuResets, 2);
    // Indexed after indexed: the conversion stays.
    conversionSettings.conversionType = 7;
    ASSERT_EQ(loadFileByType(indexed.c_str(), kLoadDesignImage), 1);
    EXPECT_EQ(conversionSettings.conversionType, 7);
    conversionSettings.conversionType = 3;
    // The images of a multi-image run stay out of the recent designs.
    const std::string other = magick(dir, "other.png", {"-size", "2x2", "xc:navy", "-type", "Palette",
                                                         "-define", "png:color-type=3"});
    const std::string history = recentHistoryFolder(recentKindOfLoadType(kLoadDesignImage));
    const auto recentHas = [&](const std::string &name) {
        char *first[20] = {}, *second[20] = {}, *folders[20] = {};
        getRecentFiles(first, second, folders, history.c_str(), 10);
        bool found = false;
        for (int i = 0; i < 20; ++i) {
            found = found || (first[i] && name == first[i]);
            free(first[i]), free(second[i]), free(folders[i]);
        }
        return found;
    };
    multiImageLoadFlag = 1;
    EXPECT_EQ(loadFileByType(other.c_str(), kLoadDesignImage), 1);
    multiImageLoadFlag = 0;
    ASSERT_FALSE(history.empty());
    EXPECT_TRUE(recentHas(indexed));
    EXPECT_FALSE(recentHas(other));
    // No loader reads it: one bell. A PNG cut after its header: its loader
    // refuses it with its message, and the design's end rings the bell.
    const std::string png = bilevelPng(64, 64);
    const std::string cut = write("cut.png", png.substr(0, 45));
    const std::string junk = write("junk.png", "no image at all");
    int bells = beepCount;
    EXPECT_EQ(loadFileByType(junk.c_str(), kLoadDesignImage), 0);
    EXPECT_EQ(beepCount, bells + 1);
    bells = beepCount;
    EXPECT_EQ(loadFileByType(cut.c_str(), kLoadDesignImage), 0);
    EXPECT_EQ(beepCount, bells + 1);
    designOptionMenusReset = nullptr;
}

TEST_F(LoadDispatch, LinkedYarnNamesWithSlashes) {
    // "Wool/Red" lies as "Wool\Red" in the yarn folder.
    const std::string p = write("Wool\\Red", "not read\n");
    EXPECT_EQ(loadLinkedFile(dir.path().c_str(), "Wool/Red", 77), 1);
    EXPECT_EQ(currentFile.fileName, p);
    EXPECT_EQ(loadLinkedFile(dir.path().c_str(), "Wool/Blue", 77), 0);
}

TEST_F(LoadDispatch, OverlayImagesFromFiles) {
    // Indexed images: their palette's grey levels.
    const std::string white = magick(dir, "white.png", {"-size", "3x2", "xc:white", "-type", "Palette",
                                                         "-define", "png:color-type=3"});
    const std::string half = magick(dir, "half.png", {"-size", "1x1", "xc:black", "-size", "1x1", "xc:white",
                                                       "+append", "-type", "Palette", "-define", "png:color-type=3"});
    ASSERT_FALSE(half.empty());
    EXPECT_EQ(loadFileByType(white.c_str(), kLoadMetallic), 1);
    EXPECT_EQ(noiseTextureMean, 255);
    EXPECT_EQ(metallicStrength, 70);
    EXPECT_EQ(loadFileByType(half.c_str(), kLoadMetallic), 1);
    EXPECT_EQ(noiseTextureMean, 128);
    EXPECT_EQ(noiseTexture.width, 2);
}

TEST_F(LoadDispatch, DesignImageProbedOncePerFileState) {
    const std::string a = magick(dir, "design.png", {"-size", "6x4", "xc:red", "-type", "Palette",
                                                      "-define", "png:color-type=3"});
    ASSERT_FALSE(a.empty());
    const int before = designProbeCount;
    EXPECT_EQ(loadFileByType(a.c_str(), kLoadDesignImage), 1);
    EXPECT_EQ(designImage.width, 6);
    EXPECT_EQ(loadFileByType(a.c_str(), kLoadDesignImage), 1);
    EXPECT_EQ(designProbeCount, before + 1);
    EXPECT_STREQ(setupPath(SK_PATH_IMAGES), a.c_str());
    // Saved again under the same name with another size: probed anew.
    ASSERT_FALSE(magick(dir, "design.png", {"-size", "9x3", "xc:blue", "-type", "Palette",
                                             "-define", "png:color-type=3"}).empty());
    struct utimbuf t{};
    t.actime = t.modtime = time(nullptr) + 100;
    utime(a.c_str(), &t);
    EXPECT_EQ(loadFileByType(a.c_str(), kLoadDesignImage), 1);
    EXPECT_EQ(designProbeCount, before + 2);
    EXPECT_EQ(designImage.width, 9);
}

// A design image comes in as the file holds it: an RGB design of a few
// colours stays RGB (its colours are the RGB conversion's), and nothing is
// said about it.
TEST_F(LoadDispatch, AnRgbDesignOfFewColoursStaysRgb) {
    const std::string six = magick(dir, "six.png",
                                   {"-size", "1x4", "xc:rgb(200,10,30)", "xc:rgb(0,128,255)", "xc:rgb(10,20,30)",
                                    "xc:rgb(255,255,0)", "xc:white", "xc:rgb(1,2,3)", "-append", "-size", "6x1",
                                    "-scale", "12x24!", "-depth", "8", "-define", "png:color-type=2"});
    ASSERT_FALSE(six.empty());
    failures.clear();
    ASSERT_EQ(loadFileByType(six.c_str(), kLoadDesignImage), 1);
    EXPECT_EQ(designImage.imageType, 2);
    EXPECT_EQ(designImage.width, 12);
    EXPECT_EQ(designImage.height, 24);
    EXPECT_EQ(designImage.bytesPerRow, 36);
    EXPECT_TRUE(failures.empty()) << failures.front();
    // The second band's pixels keep their own colour.
    const uint8_t *p = designImage.pixels.data() + size_t(5) * 36 + 5 * 3;
    EXPECT_EQ(int(p[0]), 0);
    EXPECT_EQ(int(p[1]), 128);
    EXPECT_EQ(int(p[2]), 255);
}

// A file opened as a fabric that does not read leaves the open weave as it
// was; an image is read as the weave in its own size; a file named ".wif"
// that holds no WIF is said to be none.
TEST_F(LoadDispatch, FabricLoadsThatFailKeepTheOpenWeave) {
    const std::string open = write("open.bnd", kChecks);
    const auto cells = [] {
        std::string c = std::to_string(weaveState.ends) + "x" + std::to_string(weaveState.picks) + ":";
        for (int y = 0; y < weaveState.picks; ++y)
            for (int x = 0; x < weaveState.ends; ++x) c += getMatrixBit(&weaveState.weave, x, y) ? '1' : '0';
        return c;
    };
    const std::string wif = qtest::readText(qtest::testdataDir() + "/wif/basic_wif/liftplan with defaults.wif");
    ASSERT_FALSE(wif.empty());
    const std::string png = magick(dir, "dots.png", {"-size", "7x5", "xc:white", "-fill", "black", "-draw",
                                                     "point 1,1", "-draw", "point 6,4", "-type", "TrueColor"});
    ASSERT_FALSE(png.empty());
    // The picture every image program knows, 70 x 46.
    const std::string rose = magick(dir, "rose.png", {"rose:"});
    ASSERT_FALSE(rose.empty());
    const std::string pngAsWif = dir.file("picture.wif");
    ASSERT_TRUE(qtest::writeFile(pngAsWif, qtest::readText(png)));
    const struct {
        std::string path;
        int result;        // of loadFileByType
        std::string weave;  // after it; empty: the open one
        int message;       // that the last failure begins with; 0: none
    } cases[] = {
        // A draft cut short inside its sections.
        {write("cut.wif", wif.substr(0, wif.find("[WEAVING]"))), 0, "", 150},
        {write("cut2.wif", wif.substr(0, wif.find("[THREADING]") + 16)), 0, "", 150},
        // An image is read as the weave, in its own size, and the user told so.
        {png, 1, "7x5:" "0000001" "0000000" "0000000" "0100000" "0000000", 1298},
        {rose, 1, "", 1298},
        // An image under a ".wif" name: read as the weave, and said to be no WIF.
        {pngAsWif, 1, "7x5:" "0000001" "0000000" "0000000" "0100000" "0000000", 290},
        // Neither: the open weave stays.
        {write("text.wif", "plain words\n"), 0, "", 290},
        {write("bytes.qlf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)), 0, "", 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(loadFileByType(open.c_str(), kLoadWeave), 1);
        const std::string before = cells();
        failures.clear();
        EXPECT_EQ(loadFileByType(c.path.c_str(), kLoadFabric), c.result);
        if (c.path == rose)
            EXPECT_EQ(cells().substr(0, 6), "70x46:");
        else
            EXPECT_EQ(cells(), c.weave.empty() ? before : c.weave);
        if (c.message) {
            ASSERT_FALSE(failures.empty());
            EXPECT_EQ(failures.back().rfind(message(c.message), 0), 0u) << failures.back();
            EXPECT_NE(failures.back().find(c.path), std::string::npos) << failures.back();
        } else {
            EXPECT_TRUE(failures.empty()) << failures.front();
        }
        // What has no WIF section reports no faults of one.
        for (const std::string &f : failures) EXPECT_EQ(f.find(message(1291)), std::string::npos) << f;
    }
}

// Runs `work` as an ordinary user ("nobody" in a child when the tests run
// as root, who may read anything) and gives back the text it returns.
std::string asOrdinaryUser(const std::function<std::string()> &work) {
    if (geteuid() != 0) return work();
    const passwd *pw = getpwnam("nobody");
    if (!pw) return "no user nobody";
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) _exit(5);
        const std::string text = work();
        if (write(fds[1], text.data(), text.size()) != ssize_t(text.size())) _exit(6);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

// Every failed open or load names the file and says why in words: an empty
// WIF, one cut short, a WIF under another name, a ".wif" that is none, a
// picture cut short, a file the user may not read, in a folder whose name
// has letters of other scripts.
TEST_F(LoadDispatch, FailedOpensAndLoadsNameTheFileAndTheCause) {
    const std::string wif = qtest::readText(qtest::testdataDir() + "/wif/basic_wif/liftplan with defaults.wif");
    ASSERT_FALSE(wif.empty());
    const std::string folder = dir.file("Mušter dossier é");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const auto put = [&](const std::string &name, const std::string &text) {
        const std::string p = folder + "/" + name;
        qtest::writeFile(p, text);
        return p;
    };
    const std::string png = bilevelPng(16, 8);
    const struct {
        std::string path;
        int type;
        int message;     // the first line of the text
        int cause;       // the words after the path
    } cases[] = {
        {put("empty.wif", ""), kLoadWeave, 151, 1299},
        {put("cut.wif", wif.substr(0, wif.find("[THREADING]") + 16)), kLoadWeave, 151, 1300},
        {put("cut early.wif", wif.substr(0, wif.find("[WEAVING]"))), kLoadWeave, 151, 1300},
        {put("draft.txt", wif), kLoadWeave, 151, 1306},
        {put("words.wif", "plain words\n"), kLoadWeave, 151, 1307},
        {put("empty.bnd", ""), kLoadWeave, 151, 1299},
        {put("cut.png", png.substr(0, png.size() / 2)), kLoadWeave, 151, 1314},
        // Opened as a fabric: the fabric's message, with the same causes.
        {folder + "/empty.wif", kLoadFabric, 290, 1299},
        {folder + "/cut.wif", kLoadFabric, 150, 1300},
        {folder + "/draft.txt", kLoadFabric, 150, 1306},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.type));
        failures.clear();
        EXPECT_EQ(loadFileByType(c.path.c_str(), c.type), 0);
        ASSERT_FALSE(failures.empty());
        const std::string &text = failures.back();
        EXPECT_EQ(text.rfind(message(c.message), 0), 0u) << text;
        const std::string tail = c.path + ": " + message(c.cause);
        EXPECT_EQ(text.size() >= tail.size() ? text.substr(text.size() - tail.size()) : text, tail) << text;
    }
    // A file the user may not read: the dialog's open and the load by type
    // both name it and the system's cause.
    const std::string locked = put("locked.wif", wif);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string denied = std::string(message(159)) + "\n" + locked + ": " + std::strerror(EACCES);
    EXPECT_EQ(asOrdinaryUser([&] {
                  failures.clear();
                  requestLoad(locked.c_str(), "1");
                  return failures.empty() ? std::string("none") : failures.back();
              }),
              denied);
    EXPECT_EQ(asOrdinaryUser([&] {
                  failures.clear();
                  loadFileByType(locked.c_str(), kLoadFabric);
                  return failures.empty() ? std::string("none") : failures.back();
              }),
              denied);
}

TEST_F(LoadDispatch, TheHundredAndFirstMultiImageEntryOverwritesSlotZero) {
    const std::string img = magick(dir, "m.png", {"-size", "2x2", "xc:green"});
    ASSERT_FALSE(img.empty());
    ASSERT_EQ(loadFileByType(img.c_str(), kLoadDesignImage), 1);
    multiImageIndex = 0;
    for (auto &p : multiImagePaths) p.clear();
    const std::vector<uint8_t> bytes = qtest::readFile(img);
    ASSERT_FALSE(bytes.empty());
    for (int i = 0; i <= kMultiImageSlots; ++i) {
        const std::string p = dir.file("m" + std::to_string(i) + ".png");
        ASSERT_TRUE(qtest::writeFile(p, bytes));
        loadFileByType(p.c_str(), kLoadMultiImage);
    }
    EXPECT_EQ(multiImagePaths[0], dir.file("m100.png"));
    EXPECT_EQ(multiImagePaths[1], dir.file("m1.png"));
    EXPECT_EQ(multiImageIndex, 1);
    // Without a design nothing is taken.
    designImage.pixels.clear();
    loadFileByType(img.c_str(), kLoadMultiImage);
    EXPECT_EQ(multiImageIndex, 1);
}

// ---- fabric snapshots ------------------------------------------------------

PatternRecord recordOf(const std::vector<uint8_t> &seq, int base) {
    PatternRecord r;
    r.threadCount = int(seq.size());
    for (uint8_t c : seq) {
        r.sequence.push_back(uint8_t(c + base));
        ++r.colorThreadCounts[c];
    }
    int n = 0;
    for (int i = 0; i < 25; ++i) n += r.colorThreadCounts[i] > 0;
    r.colorsInUse = uint8_t(n);
    return r;
}

void nameColour(ColorEntry &e, const char *name) {
    std::free(e.name);
    e.name = strdup(name);
}

TEST(Snapshots, StoreCompactCopyAndText) {
    // Warp colours 0, 2, 5: compacted to 0, 1, 2 with entries moved.
    FabricSnapshot s;
    nameColour(s.colours[2], "two");
    nameColour(s.colours[5], "five");
    const PatternRecord warp = recordOf({0, 2, 5, 2}, 0);
    storePatternInSnapshot(0, warp, &s, 1);
    EXPECT_EQ(s.patterns[0].sequence, (std::vector<uint8_t>{0, 1, 2, 1}));
    EXPECT_EQ(s.usedColors[0], 3);
    EXPECT_STREQ(s.colours[1].name, "two");
    EXPECT_STREQ(s.colours[2].name, "five");
    // Without compaction the numbers stay.
    FabricSnapshot plain;
    storePatternInSnapshot(0, warp, &plain, 0);
    EXPECT_EQ(plain.patterns[0].sequence, (std::vector<uint8_t>{0, 2, 5, 2}));
    EXPECT_EQ(plain.usedColors[0], 6);
    // A weft using colour 24 is never compacted.
    FabricSnapshot weft;
    storePatternInSnapshot(1, recordOf({0, 24}, 25), &weft, 1);
    EXPECT_EQ(weft.patterns[1].sequence, (std::vector<uint8_t>{0, 24}));
    EXPECT_EQ(weft.usedColors[1], 25);

    // Copies: onto itself nothing; the copy owns its texts.
    copyFabricSnapshot(&s, &s);
    EXPECT_STREQ(s.colours[1].name, "two");
    FabricSnapshot copy;
    copyFabricSnapshot(&copy, &s);
    freeFabricSnapshot(&s, 1);
    EXPECT_STREQ(copy.colours[1].name, "two");
    EXPECT_EQ(copy.patterns[0].sequence, (std::vector<uint8_t>{0, 1, 2, 1}));
    EXPECT_EQ(copy.usedColors[0], 3);

    // Texts.
    const struct {
        const char *in, *out;
    } letters[] = {{"2ab3cd", "2a 3c "}, {"a1b", "a1b"}, {"abcd", "a c "}};
    for (const auto &l : letters) {
        char text[32];
        std::strcpy(text, l.in);
        blankSecondLetters(text);
        EXPECT_STREQ(text, l.out) << l.in;
    }
    EXPECT_EQ(isSpacingText(""), 1);
    EXPECT_EQ(isSpacingText("4 4 (2 3)-1"), 1);
    EXPECT_EQ(isSpacingText("4x4"), 0);
    uint8_t seen[kSnapshotPatternSlots] = {};
    FabricSnapshot k;
    takeSnapshotKeywordText("TERRY=2a 3b\n", &k, seen, 7);
    EXPECT_EQ(k.patterns[7].text, "2a 3b");
    EXPECT_EQ(seen[7], 1);
}

TEST(Snapshots, DoublingAndReversingTheWeft) {
    FabricSnapshot s;
    s.patterns[1].sequence = {0, 0, 1, 2, 0};
    s.usedColors[1] = 3;
    s.colorCount[1] = 3;
    for (int i = 0; i < 3; ++i) nameColour(s.colours[25 + i], ("weft" + std::to_string(i)).c_str());
    doubleSnapshotWeftColors(&s);
    EXPECT_EQ(s.patterns[1].sequence, (std::vector<uint8_t>{0, 3, 1, 2, 0}));
    EXPECT_EQ(s.usedColors[1], 6);
    EXPECT_STREQ(s.colours[28].name, "weft0");
    EXPECT_STREQ(s.colours[30].name, "weft2");
    EXPECT_FALSE(s.patterns[1].text.empty());
    for (char c : s.patterns[1].text) EXPECT_FALSE(std::isupper((unsigned char)c));
    // 13 colours stay as they are.
    FabricSnapshot many;
    many.patterns[1].sequence = {0, 0, 12};
    many.usedColors[1] = 13;
    doubleSnapshotWeftColors(&many);
    EXPECT_EQ(many.patterns[1].sequence, (std::vector<uint8_t>{0, 0, 12}));
    EXPECT_EQ(many.usedColors[1], 13);
    // The reversed weft: the sequence itself turns.
    weftBlanket.entries[3].patterns[1].sequence = {0, 1, 1, 2};
    rebuildSnapshotPatternText(3);
    EXPECT_EQ(weftBlanket.entries[3].patterns[1].sequence, (std::vector<uint8_t>{2, 1, 1, 0}));
    EXPECT_FALSE(weftBlanket.entries[3].patterns[1].text.empty());
    freeFabricSnapshot(&weftBlanket.entries[3], 1);
}

// ---- the file dialog's presets ---------------------------------------------

TEST(FileDialogPresets, KindsTakeTheirRememberedPaths) {
    setSetupDefaults("/data/", 1);
    const struct {
        int kind;
        SetupKey key;
    } settings[] = {{1, SK_PATH_WEAVES},     {2, SK_PATH_COLORS},        {8, SK_PATH_PRICE},
                    {12, SK_PATH_YARNS},     {22, SK_PATH_SELVEDGES},    {23, SK_PATH_LOOM},
                    {25, SK_PATH_CONVERSION}, {27, SK_PATH_DRAFTINGS},   {28, SK_PATH_WARP},
                    {33, SK_PATH_CARDS},     {38, SK_PATH_DENTING},      {40, SK_PATH_WARP_PATTERN},
                    {41, SK_PATH_WEFT_PATTERN}, {0, SK_PATH_FABRIC},     {59, SK_PATH_FABRIC},
                    {60, SK_PATH_FABRIC}};
    for (const auto &s : settings) {
        const std::string p = "/remembered/" + std::to_string(s.kind) + "/file.x";
        setSetupPath(s.key, p.c_str());
        const FileDialogPreset preset = filePathPreset(s.kind);
        EXPECT_EQ(preset.path, p) << s.kind;
        EXPECT_EQ(preset.listOnly, 0);
    }
    // The extra panel for 0, 1, 2, 20, 28, 29 only, never in list-only mode.
    for (int k = 0; k < 60; ++k)
        EXPECT_EQ(filePathPreset(k).extraPanel, k == 0 || k == 1 || k == 2 || k == 20 || k == 28 || k == 29) << k;
    // 129: the texture export's list-only dialog; 29 makes its name.
    setSetupPath(SK_PATH_FABRIC, "/fabrics/shirt.qlf");
    setSetupPath(SK_PATH_TEXTURES, "/textures/old.png");
    textureFormat = 1;
    const FileDialogPreset list = filePathPreset(129);
    EXPECT_EQ(list.kind, 29);
    EXPECT_EQ(list.listOnly, 1);
    EXPECT_EQ(list.extraPanel, 0);
    EXPECT_EQ(list.path, "/textures/shirt.png");
    EXPECT_STREQ(setupPath(SK_PATH_TEXTURES), "/textures/shirt.png");
    // Every kind from 100 up is a list-only dialog of the kind 100 below,
    // whatever its size; kinds without a path of their own take the fabric's.
    for (const int k : {100, 159, 160, 999, 1001, 1523}) {
        const FileDialogPreset p = filePathPreset(k);
        EXPECT_EQ(p.listOnly, 1) << k;
        EXPECT_EQ(p.kind, k - 100) << k;
        EXPECT_EQ(p.extraPanel, 0) << k;
        if (k >= 160) EXPECT_EQ(p.path, "/fabrics/shirt.qlf") << k;
    }
    // 4: the XML folder with the fabric's name; 20: the image format's suffix.
    setSetupPath(SK_PATH_XML, "/xml/a.xml");
    EXPECT_EQ(filePathPreset(4).path, "/xml/shirt.xml");
    setSetupPath(SK_PATH_IMAGES, "/img/design.bmp");
    setSetupInt(SK_IMAGE_FORMAT, 2);
    EXPECT_EQ(filePathPreset(20).path, "/img/design.tif");
    htmlOptionsPath = "/html/options.txt";
    EXPECT_EQ(filePathPreset(54).path, "/html/options.txt");
    // 30: the export path only when it is readable.
    loomOutput.otherDestination = "/no/such/export";
    setSetupPath(SK_PATH_CARDS, "/cards/c.jc5");
    EXPECT_EQ(filePathPreset(30).path, "/cards/c.jc5");
    // 13, 19 and 54 before they remember a path of their own: the folder of
    // their kind, never an empty path (the program's own folder).
    dialogPath13.clear();
    dialogPath19.clear();
    htmlOptionsPath.clear();
    setSetupPath(SK_PATH_HTML, "/html/x");
    EXPECT_EQ(filePathPreset(13).path, "/remembered/25/file.x");
    EXPECT_EQ(filePathPreset(19).path, "/textures/shirt.png");
    EXPECT_EQ(filePathPreset(54).path, "/html/x");
    dialogPath13 = "/conv/own.cnv";
    EXPECT_EQ(filePathPreset(13).path, "/conv/own.cnv");
}

// The card output (30), the multi-image conversion's output (51) and the
// print file (55) are offered where their saves put them, while the file
// is there; then the cards' folder, or for the print file the default.
TEST(FileDialogPresets, ExportsAndThePrintFileOfferWhatTheirSavesNamed) {
    setSetupDefaults("/data/", 1);
    qtest::TempDir dir;
    setSetupPath(SK_PATH_CARDS, "/cards/c.jc5");
    defaultPrintDestination = "/default/print";
    const struct {
        int kind;
        const char *file, *otherwise;
    } cases[] = {{30, "loom.jc5", "/cards/c.jc5"}, {51, "images.lst", "/cards/c.jc5"}, {55, "print.ps", "/default/print"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string file = dir.file(c.file);
        qtest::writeFile(file, "x");
        saveChosenName(file.c_str(), dir.path().c_str(), c.kind);
        EXPECT_EQ(filePathPreset(c.kind).path, file);
        EXPECT_EQ(filePathPreset(100 + c.kind).path, file);
        unlink(file.c_str());
        EXPECT_EQ(filePathPreset(c.kind).path, c.otherwise);
    }
    EXPECT_EQ(loomOutput.otherDestination, dir.file("loom.jc5"));
    EXPECT_EQ(multiImageOutputPath, dir.file("images.lst"));
    EXPECT_STREQ(setupPath(SK_PRINT_OTHER_DST), dir.file("print.ps").c_str());
    loomOutput.otherDestination.clear();
    multiImageOutputPath.clear();
    defaultPrintDestination.clear();
}

// The HTML page and the texture are offered under the names their saves
// give them: the fabric's name, the options file's, the typed name.
TEST(FileDialogPresets, HtmlAndTextureTakeTheNamesTheirSavesMake) {
    setSetupDefaults("/data/", 1);
    setSetupInt(SK_USE_FILENAME_SUFFIX, 1);
    setSetupPath(SK_PATH_FABRIC, "/fabrics/shirt.qlf");
    setSetupPath(SK_PATH_HTML, "/html/old.html");
    htmlOptionsPath.clear();
    EXPECT_EQ(filePathPreset(15).path, "/html/shirt.html");
    EXPECT_STREQ(setupPath(SK_PATH_HTML), "/html/shirt.html");
    htmlOptionsPath = "/opts/summer.velmor";
    EXPECT_EQ(filePathPreset(115).path, "/html/shirt-summer.html");
    htmlOptionsPath.clear();
    // The texture: the name typed in the save dialog while the option is on.
    int named = 1;
    int *const keptFlag = imageExportLinks.textureName;
    const auto keptText = imageExportLinks.saveNameText;
    imageExportLinks.textureName = &named;
    imageExportLinks.saveNameText = [] { return "typed"; };
    setSetupPath(SK_PATH_TEXTURES, "/textures/old.png");
    textureFormat = 0;
    EXPECT_EQ(filePathPreset(29).path, "/textures/typed.jpg");
    named = 0;
    textureFormat = 2;
    EXPECT_EQ(filePathPreset(29).path, "/textures/shirt.tif");
    EXPECT_STREQ(setupPath(SK_PATH_TEXTURES), "/textures/shirt.tif");
    imageExportLinks.textureName = keptFlag;
    imageExportLinks.saveNameText = keptText;
    textureFormat = 0;
}

TEST(FileDialogPresets, TheDialogStartsInTheNearestFolderThatExists) {
    qtest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("weaves").c_str(), 0700), 0);
    ASSERT_TRUE(qtest::writeFile(dir.file("weaves/w.bnd"), std::string("x")));
    EXPECT_EQ(dialogStartFolder(dir.file("weaves/noname"), "/"), dir.file("weaves"));
    // A folder that has gone: the nearest one above it.
    EXPECT_EQ(dialogStartFolder(dir.file("gone/deeper/noname"), "/"), dir.path());
    // A file where a folder should be.
    EXPECT_EQ(dialogStartFolder(dir.file("weaves/w.bnd/noname"), "/"), dir.file("weaves"));
    // No folder of its own (empty, relative): the fallback.
    EXPECT_EQ(dialogStartFolder("", dir.file("weaves") + "/"), dir.file("weaves"));
    EXPECT_EQ(dialogStartFolder("noname", dir.path() + "/"), dir.path());
    EXPECT_EQ(dialogStartFolder("", ""), "");
}

// TECH files named in the card list and the weft blanket: only files that
// read as TECH files are taken.
TEST_F(LoadDispatch, CardListAndBlanketTakeTechFiles) {
    const std::string tech = write("t.tech", "# Fabric\nTECH\n#\n225 180\n0 70 0 1 1 0 0 0 0\n#\n"
                                             "# osnova\n0\n#\n-1\n4A\n#\n1\n4a\n" + kChecks);
    const std::string plain = write("p.fab", "# Fabric\n#\n#\n100 100\n#\n# osnova\n0\n#\n-1\n4A\n#\n1\n4a\n" + kChecks);
    cardListIndex = 0;
    for (auto &p : cardListPaths) p.clear();
    loadFileByType(plain.c_str(), 36);
    EXPECT_EQ(cardListIndex, 0);
    loadFileByType(tech.c_str(), 36);
    EXPECT_EQ(cardListPaths[0], tech);
    EXPECT_EQ(cardListIndex, 1);
    weftBlanket.selection = 0;
    FabricSnapshot &e = weftBlanket.entries[0];
    loadFileByType(plain.c_str(), 34);
    EXPECT_TRUE(e.path.empty());
    loadFileByType(tech.c_str(), 34);
    EXPECT_EQ(e.path, tech);
    EXPECT_EQ(e.techCount, 70u);
    EXPECT_FLOAT_EQ(e.warpDensity, 22.5f);
    EXPECT_EQ(e.weave.matrix.width, 4);
    resetWeftBlanket();
}

// A weave for the weft blanket goes into the current entry: a fabric entry
// or one of the two references (80 separation, 81 titles); a fabric never
// goes to a reference.
TEST_F(LoadDispatch, BlanketWeavesGoToFabricEntriesAndReferences) {
    // 4 ends x 2 picks: pick 0 raises end 0, pick 1 ends 0 and 1.
    const std::string weave =
        write("w.wv", std::string("#BINDING\n#XDIM=4\n#YDIM=2\n#BATMAP=\n") + char(0x80) + char(0xC0) + "#END\n");
    const struct {
        int selection, type;
        bool taken;
    } cases[] = {{0, 35, true}, {80, 35, true}, {81, 35, true}, {80, 34, false}, {82, 35, false}, {-1, 35, false}};
    for (const auto &c : cases) {
        for (auto &e : weftBlanket.entries) freeFabricSnapshot(&e, 1);
        weftBlanket.selection = c.selection;
        loadFileByType(weave.c_str(), c.type);
        for (int i = 0; i < kBlanketFabrics + kBlanketReferences; ++i) {
            const FabricSnapshot &e = weftBlanket.entries[i];
            const bool here = c.taken && i == c.selection;
            EXPECT_EQ(e.weave.matrix.bits != nullptr, here) << c.selection << " " << i;
            if (!here) continue;
            EXPECT_EQ(e.weave.matrix.width, 4);
            EXPECT_EQ(e.weave.matrix.height, 2);
            EXPECT_EQ(e.path, weave);
            EXPECT_EQ(e.fileFlag, 2);
            ASSERT_NE(e.weave.name, nullptr);
            EXPECT_STREQ(e.weave.name, "w.wv");
            EXPECT_EQ(getMatrixBit(&e.weave.matrix, 1, 1), 1);  // the last pick: ends 0 and 1 raised
            EXPECT_EQ(getMatrixBit(&e.weave.matrix, 1, 0), 0);
        }
    }
    for (auto &e : weftBlanket.entries) freeFabricSnapshot(&e, 1);
    weftBlanket.selection = 0;
    resetWeftBlanket();
}

// A fabric's weft blanket names the files of its entries: the file flag "1"
// makes the entry's file a fabric, any other a weave. Each is read as what it
// is after the fabric, and saved again each keeps its flag.
TEST_F(LoadDispatch, BlanketEntriesOfAFabricReadTheirFilesAsFabricOrWeave) {
    write("t.tech", "# Fabric\nTECH\n#\n225 180\n0 70 0 1 1 0 0 0 0\n#\n# osnova\n0\n#\n-1\n4A\n#\n1\n4a\n" + kChecks);
    write("w.wv", std::string("#BINDING\n#XDIM=4\n#YDIM=2\n#BATMAP=\n") + char(0x80) + char(0xC0) + "#END\n");
    const std::string fabric =
        write("b.fab", "# Fabric\n#\n#\n100 100\n#\n#WB_FABRICS=2\n#WB_YARNS=1\n#WB_FABRIC=0\n#WB_FILENAME=100/t.tech\n"
                       "#WB_FABRIC=1\n#WB_FILENAME=000/w.wv\n# osnova\n0\n#\n-1\n4A\n#\n1\n4a\n" +
                           kChecks);
    for (auto &e : weftBlanket.entries) freeFabricSnapshot(&e, 1);
    noiseTexture.pixels.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadFileByType(fabric.c_str(), 0), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const FabricSnapshot &tech = weftBlanket.entries[0], &weave = weftBlanket.entries[1];
    EXPECT_EQ(tech.fileFlag, 1);
    EXPECT_EQ(tech.techCount, 70u) << out;
    EXPECT_EQ(tech.weave.matrix.width, 4);
    EXPECT_EQ(weave.path, dir.file("w.wv"));
    EXPECT_EQ(weave.fileFlag, 2) << out;
    ASSERT_NE(weave.weave.matrix.bits, nullptr) << out;
    EXPECT_EQ(weave.weave.matrix.width, 4);
    EXPECT_EQ(weave.weave.matrix.height, 2);
    EXPECT_EQ(getMatrixBit(&weave.weave.matrix, 1, 1), 1);
    EXPECT_EQ(getMatrixBit(&weave.weave.matrix, 1, 0), 0);
    // Written again: the fabric entry with "1", the weave entry with "0".
    char *buffer = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buffer, &size);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(writeFabricFile(f));
    std::fclose(f);
    const std::string written(buffer, size);
    std::free(buffer);
    EXPECT_NE(written.find("#WB_FILENAME=1"), std::string::npos) << written;
    const size_t second = written.find("#WB_FABRIC=1\n");
    ASSERT_NE(second, std::string::npos) << written;
    EXPECT_NE(written.find("#WB_FILENAME=0", second), std::string::npos) << written.substr(second);
    for (auto &e : weftBlanket.entries) freeFabricSnapshot(&e, 1);
    weftBlanket.selection = 0;
    resetWeftBlanket();
}

}  // namespace

// The loom layout of "PATH_LOOM=" as the start-up loads it, and the flag
// that tells the fabric view a file is being loaded or saved.
std::vector<int> activeDuringBusy;
TEST_F(LoadDispatch, StartUpLoomLayoutAndTheFileOperationFlag) {
    const LoomLayoutSettings saved = loomLayout;
    // PATH_LOOM= naming a folder or a missing file loads nothing, quietly.
    loomLayout.hooks = 1344;
    for (const std::string &p : {dir.path(), dir.file("absent.lay")}) {
        setSetupPath(SK_PATH_LOOM, p.c_str());
        loadLoomLayoutFile();
        EXPECT_EQ(loomLayout.hooks, 1344) << p;
    }
    EXPECT_TRUE(failures.empty());
    const std::string layout = write("loom.lay", "#LOOM_LAYOUT\n#NO_HOOKS=2688\n#WEFT_BYTES=8\n#END\n");
    setSetupPath(SK_PATH_LOOM, layout.c_str());
    activeDuringBusy.clear();
    setLoadDispatchHooks({[](int) { activeDuringBusy.push_back(fileOperationActive()); }, nullptr, nullptr});
    EXPECT_EQ(fileOperationActive(), 0);
    loadLoomLayoutFile();
    EXPECT_EQ(loomLayout.hooks, 2688);
    EXPECT_EQ(loomLayout.weftBytes, 8);
    EXPECT_STREQ(setupPath(SK_PATH_LOOM), layout.c_str());
    EXPECT_TRUE(failures.empty());
    // The dispatcher held the flag through its work and let it go after.
    ASSERT_FALSE(activeDuringBusy.empty());
    for (int a : activeDuringBusy) EXPECT_EQ(a, 1);
    EXPECT_EQ(fileOperationActive(), 0);
    // A file that is no loom layout leaves the layout as it was.
    const std::string other = write("other.lay", "no layout\n");
    setSetupPath(SK_PATH_LOOM, other.c_str());
    loadLoomLayoutFile();
    EXPECT_EQ(loomLayout.hooks, 2688);
    EXPECT_EQ(fileOperationActive(), 0);

    // The save dispatcher holds it too, also when the save stops early.
    static int activeWhileSaving = -1;
    saveDispatchHooks.applyPatternsFailed = [] {
        activeWhileSaving = fileOperationActive();
        return true;
    };
    saveTargetName = dir.file("x.qlf");
    EXPECT_EQ(runSave(0), 0);
    EXPECT_EQ(activeWhileSaving, 1);
    EXPECT_EQ(fileOperationActive(), 0);
    saveDispatchHooks.applyPatternsFailed = nullptr;
    loomLayout = saved;
}
