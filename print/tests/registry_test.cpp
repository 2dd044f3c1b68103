// The slot registry, the settings and the small utilities.
#include "internal.h"
#include "models.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// The arrays are sized for the fullest slot checked here: TIFF reports five band types, and
// several writers report seven resolutions. The -1 and "unset" defaults reveal fields that the
// callback left alone.
struct Info {
    int bandTypes[5] = {}, nBandTypes = 0, nResX = 0, nResY = 0, marginA = -1, marginB = -1, marginC = -1, isFile = -1;
    PrinterResolution resX[7] = {}, resY[7] = {};
    const char *name = nullptr, *profile = "unset";
};

// The slot stays selected after the call. Tests below depend on that when they look at the driver
// selections, and some calls are made for this effect alone.
Info infoOf(int slot) {
    Info i;
    setPrinterFunctions(slot);
    getPrinterInfo()(i.bandTypes, &i.nBandTypes, i.resX, &i.nResX, i.resY, &i.nResY, &i.marginA, &i.marginB,
                     &i.marginC, &i.isFile, &i.name, &i.profile);
    return i;
}

TEST(Registry, InitReturnsTheHighestSlotAndKeepsTheMatrixPath) {
    static const char dir[] = "../common/";
    // Slots run from 0 to 115, which is why 116 is the first one refused in
    // SlotsOutsideTheTableChangeNothing.
    EXPECT_EQ(initPrintLib(dir), 115);
    EXPECT_EQ(matrixPath, dir);
}

// The position of a row in the table is its slot number, so the order of the rows matters.
TEST(Registry, FileWriterSlots) {
    struct {
        const char *name;
        std::vector<int> types;
        int nRes;
        int isFile;
        const char *suffix;
    } rows[] = {{"PNG", {3, 1, 0, 7}, 7, 1, "png"},       {"GIF", {1, 0}, 7, 1, "gif"},
                {"JPEG", {3}, 7, 1, "jpg"},               {"PbmPlus", {3, 0}, 6, 1, "pbm"},
                {"PostScript", {1}, 7, 0, "ps"},          {"TIFF", {3, 1, 0, 7, 8}, 7, 0, "tif"},
                {"BMP", {3, 1, 0}, 7, 1, "bmp"}};
    for (int slot = 0; slot < 7; ++slot) {
        Info i = infoOf(slot);
        SCOPED_TRACE(rows[slot].name);
        EXPECT_STREQ(i.name, rows[slot].name);
        // Only the first nBandTypes entries count, and their order is compared as well.
        EXPECT_EQ(std::vector<int>(i.bandTypes, i.bandTypes + i.nBandTypes), rows[slot].types);
        EXPECT_EQ(i.nResX, rows[slot].nRes);
        EXPECT_EQ(i.nResY, rows[slot].nRes);
        EXPECT_EQ(i.resX[0].maxDots, 65520);
        EXPECT_EQ(i.resX[0].dpi1000, 100000);
        EXPECT_EQ(i.resY[5].dpi1000, 600000);
        // Margins the callback never wrote would add up to -3.
        EXPECT_EQ(i.marginA + i.marginB + i.marginC, 0);
        EXPECT_EQ(i.isFile, rows[slot].isFile);
        // The field starts as "unset", so null here proves that the callback stored it.
        EXPECT_EQ(i.profile, nullptr);
        EXPECT_STREQ(getPrintFileSuffix(slot), rows[slot].suffix);
    }
    EXPECT_EQ(infoOf(0).resX[6].dpi1000, 720000);
    // Slot 7 is the first printer slot; only the file writers 0 to 6 have a suffix.
    EXPECT_EQ(getPrintFileSuffix(7), nullptr);
    EXPECT_EQ(getPrintFileSuffix(-1), nullptr);
}

TEST(Registry, PrinterSlotsFromTheModelTables) {
    // The 7 file writers, 18 models here and 91 in the next table make up the 116 slots.
    EXPECT_EQ(sizeof qprint::kStylusModels / sizeof *qprint::kStylusModels, 18u);
    EXPECT_EQ(sizeof qprint::kOutsideModels / sizeof *qprint::kOutsideModels, 91u);
    // A model is found at its slot minus the first slot of its table, so both tables must stay
    // sorted and without gaps: slot 17 is entry 10.
    for (int s = 7; s < 25; ++s) EXPECT_EQ(qprint::kStylusModels[s - 7].slot, s);
    for (int s = 25; s < 116; ++s) EXPECT_EQ(qprint::kOutsideModels[s - 25].slot, s);

    Info i = infoOf(7);
    EXPECT_STREQ(i.name, "Stylus");
    EXPECT_EQ(std::vector<int>(i.bandTypes, i.bandTypes + i.nBandTypes), (std::vector<int>{2, 0}));
    EXPECT_EQ(i.nResX, 2);
    EXPECT_EQ(i.resX[0].maxDots, 2880);
    EXPECT_EQ(i.resX[0].dpi1000, 720000);
    EXPECT_EQ(i.resX[1].maxDots, 1440);
    EXPECT_EQ(i.resY[1].maxDots, 1980);
    EXPECT_EQ(i.resY[1].dpi1000, 360000);
    EXPECT_EQ(i.marginB, 14);
    EXPECT_STREQ(i.profile, "StylusPro");
    // Reads the selection that infoOf(7) just made; another infoOf call before this line could
    // change it.
    EXPECT_EQ(qprint::stylusSelection().model->group, 0);

    i = infoOf(17);
    EXPECT_STREQ(i.name, "StylusPhoto5000");
    EXPECT_EQ(i.marginC, 5);
    EXPECT_EQ(qprint::stylusSelection().model->group, 2);

    i = infoOf(103);
    EXPECT_STREQ(i.name, "Stylus Photo P50/T50 (gutenprint)");
    EXPECT_EQ(std::vector<int>(i.bandTypes, i.bandTypes + i.nBandTypes), (std::vector<int>{3, 0}));
    ASSERT_EQ(i.nResX, 4);
    EXPECT_EQ(i.resX[0].maxDots, 46200);
    EXPECT_EQ(i.resX[0].dpi1000, 5760000);
    EXPECT_EQ(i.resX[3].maxDots, 5775);
    EXPECT_EQ(i.resX[3].dpi1000, 720000);
    EXPECT_EQ(i.nResY, 3);
    EXPECT_EQ(i.resY[2].maxDots, 8300);
    EXPECT_STREQ(i.profile, "StylusP50");
    EXPECT_EQ(i.isFile, 0);
    const qprint::OutsideSelection &gut = qprint::outsideSelection(qprint::kGutenprint);
    EXPECT_STREQ(gut.model->driverId, "escp2-t50");
    EXPECT_EQ(gut.model->group, 9);

    i = infoOf(61);
    EXPECT_STREQ(i.name, "StylusProLX (gimp-print)");
    EXPECT_EQ(i.marginA, 0);
    // The reference follows later selections, so `gp` is not fetched again below. The order 61,
    // 30, 26 matters: 61 sets A3, 30 leaves it in place and 26 replaces it with A4.
    const qprint::OutsideSelection &gp = qprint::outsideSelection(qprint::kGimpPrint);
    EXPECT_STREQ(gp.model->ink, "CMYK");
    EXPECT_STREQ(gp.paper, "A3");
    // The HP CP1700 sets no paper: its jobs repeat the paper of the
    // previous gimp-print printer.
    i = infoOf(30);
    EXPECT_STREQ(i.name, "HP CP1700 (gimp-print)");
    EXPECT_STREQ(gp.paper, "A3");
    infoOf(26);
    EXPECT_STREQ(gp.paper, "A4");

    // The last and the first slot of the outside table.
    EXPECT_STREQ(infoOf(115).name, "PostScript A3 (gutenprint)");
    EXPECT_STREQ(infoOf(25).name, "StylusPhotoEX3 (gutenprint)");
}

TEST(Registry, PrinterSlotsReachTheirDrivers) {
    qtest::TempDir dir;
    std::string dst = dir.file("out.prn");
    // Sends temporary files that follow TMPDIR into the folder of this test.
    setenv("TMPDIR", dir.path().c_str(), 1);
    setEnqueuePrintFile(dst.c_str(), nullptr, 1);
    // 7 and 24 are the ends of the Stylus table, 25 and 115 those of the outside table; 20 and 26
    // lie inside them.
    for (int slot : {7, 20, 24, 25, 26, 115}) {
        setPrinterFunctions(slot);
        EXPECT_NE(getInitPrint(), nullptr);
        int code = getInitPrint()(PRINT_BILEVEL, 0, 10, 10, 720000, 720000, 0, 0);
        EXPECT_EQ(code, 0) << slot;
        // A non-zero argument tells end that the job failed, and the same code must come back.
        EXPECT_EQ(getEndPrint()(5), 5) << slot;  // cancelled: nothing handed on
    }
    unsetenv("TMPDIR");
    // access fails only if no slot created the destination.
    EXPECT_NE(access(dst.c_str(), F_OK), 0);
}

TEST(Registry, SlotsOutsideTheTableChangeNothing) {
    PrintThreadState *state = registerPNG();
    // A valid slot returns the thread's state pointer as an integer, while a slot outside the
    // table gets its own number back.
    EXPECT_EQ(setPrinterFunctions(3), reinterpret_cast<intptr_t>(state));
    // Kept to show that the two refused calls leave the callbacks of slot 3 in place. The switch
    // to slot 0 at the end shows that the comparison can tell slots apart.
    InitPrintFunc pbm = getInitPrint();
    EXPECT_EQ(setPrinterFunctions(116), 116);
    EXPECT_EQ(setPrinterFunctions(-1), -1);
    EXPECT_EQ(getInitPrint(), pbm);
    setPrinterFunctions(0);
    EXPECT_NE(getInitPrint(), pbm);
}

int myInit(int, int, int, int, int, int, int, int) { return 42; }

TEST(Registry, ProgramsRegisterPrintersOfTheirOwn) {
    // Null callbacks are stored as given, so getPrinterInfo turns null instead of keeping that of
    // an earlier slot. A test that follows has to select its own slot.
    registerPrinter(nullptr, myInit, nullptr, nullptr);
    EXPECT_EQ(getInitPrint()(0, 0, 0, 0, 0, 0, 0, 0), 42);
    EXPECT_EQ(getPrinterInfo(), nullptr);
}

TEST(Settings, PerThreadStateStartsEmpty) {
    EXPECT_STREQ(getSoftwareNamePlib(), "Velmor");
    setSoftwareNamePlib("Quillo 7");
    EXPECT_STREQ(getSoftwareNamePlib(), "Quillo 7");
    setSystemPlib(3, 4);
    setBidirectionalPrinting(1);
    // Gives this thread a full set of callbacks, so the null ones seen by the new thread prove
    // that they are not shared.
    setPrinterFunctions(5);
    std::string other;
    int mulX = -1, bidi = -1;
    bool noCallbacks = false;
    // The thread only collects values; they are compared after join, which makes its writes
    // visible here.
    std::thread t([&] {
        other = getSoftwareNamePlib();
        mulX = getSystemPlibX();
        bidi = getBidirectionalPrinting();
        noCallbacks = !getPrinterInfo() && !getInitPrint() && !getPrintBand() && !getEndPrint();
    });
    t.join();
    EXPECT_EQ(other, "Velmor");
    EXPECT_EQ(mulX, 0);
    EXPECT_EQ(bidi, 0);
    EXPECT_TRUE(noCallbacks);
    EXPECT_EQ(getSystemPlibX(), 3);
    EXPECT_EQ(getSystemPlibY(), 4);
    // Null brings back the default name. This and the two calls below restore the thread's state
    // for later tests.
    setSoftwareNamePlib(nullptr);
    EXPECT_STREQ(getSoftwareNamePlib(), "Velmor");
    setSystemPlib(0, 0);
    setBidirectionalPrinting(0);
}

TEST(Settings, WriterSwitchesAndDestinationAreProcessWide) {
    EXPECT_EQ(qprint::settings().pngCompression, -1);
    EXPECT_EQ(qprint::settings().pngFilter, 1);
    EXPECT_EQ(getPNGcompression(), -1);
    EXPECT_EQ(setPNGcompression(7), 7);
    EXPECT_EQ(getPNGcompression(), 7);
    setPNGfilter(5);
    // The argument is translated, not stored: 5 becomes 248, libpng's mask for all filters, and 0
    // becomes 8, its mask for no filtering.
    EXPECT_EQ(qprint::settings().pngFilter, 248);
    setPNGfilter(0);
    EXPECT_EQ(qprint::settings().pngFilter, 8);
    EXPECT_EQ(setTiffLZW(1), 1);
    std::string dst = "/somewhere/out.png";
    EXPECT_EQ(setEnqueuePrintFile(dst.c_str(), "lpr -r", 1), 1);
    // Changing the caller's string after registration must not show, so the library has to hold a
    // copy.
    dst[1] = 'X';
    std::string seen;
    std::thread t([&] { seen = getRegistredDstFile(); });
    t.join();
    EXPECT_EQ(seen, "/somewhere/out.png");
    EXPECT_STREQ(getRegistredCommandStr(), "lpr -r");
    EXPECT_EQ(getRegistredDoRemove(), 1);
    EXPECT_EQ(setEnqueuePrintFile(nullptr, nullptr, 0), 0);
    EXPECT_EQ(getRegistredDstFile(), nullptr);
    EXPECT_EQ(getRegistredCommandStr(), nullptr);
    // These settings outlive the test, so the starting values are put back.
    setPNGcompression(-1);
    setTiffLZW(0);
    // Written directly because setPNGfilter translates its argument.
    qprint::settings().pngFilter = 1;
}

// Endings such as bmp, tiff and jpeg are replaced, while 001, 12 and the single letter b stay and
// the new suffix is added. A dot in a folder name is not a suffix, and "a_b_c" is cut at its first
// underscore. With separator 0 the suffix is appended unless the name already ends in it.
TEST(Utilities, FixFilenameSuffix) {
    struct {
        const char *name;
        char sep;
        const char *suffix;
        const char *want;
    } rows[] = {
        {"pic.bmp", '.', "png", "pic.png"},      {"pic.001", '.', "png", "pic.001.png"},
        {"pic", '.', "png", "pic.png"},          {"pic.png", '.', "", "pic"},
        {"x.tif", 0, ".tif", "x.tif"},           {"a.b", '.', "png", "a.b.png"},
        {"scan.tiff", '.', "png", "scan.png"},   {"scan.12", '.', "png", "scan.12.png"},
        {"x", 0, ".tif", "x.tif"},               {"design", 0, ".tif", "design.tif"},
        {"dir.v2/design", '.', "png", "dir.v2/design.png"},
        {"photo.jpeg", '.', "bmp", "photo.bmp"}, {"a_b_c", '_', "gif", "a_gif"},
    };
    for (auto r : rows) {
        // The name is edited in place, so the buffer needs room for the longer result.
        char buf[64];
        strcpy(buf, r.name);
        fixFilenameSuffix(buf, r.sep, r.suffix);
        EXPECT_STREQ(buf, r.want) << r.name << " " << r.suffix;
    }
    // Passes by returning; there is no buffer to check.
    fixFilenameSuffix(nullptr, '.', "png");
    char keep[8] = "abc";
    fixFilenameSuffix(keep, '.', nullptr);
    EXPECT_STREQ(keep, "abc");
}

TEST(Utilities, AntialiasAveragesFourByFourBlocks) {
    unsigned char pal[768] = {};
    pal[3] = 255, pal[4] = 100, pal[5] = 16;  // index 1
    // 8 x 4 source: left block all index 1, right block half 1 half 0.
    unsigned char src[4 * 10] = {};
    // The source stride is 10 for 8 pixels, so stepping by the width would mix up the rows.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) src[y * 10 + x] = (x < 4 || y < 2) ? 1 : 0;
    // Two rows of stride 6 and one guard byte, which must still be 0x77 after the call.
    unsigned char dst[2 * 6 + 1] = {};
    dst[12] = 0x77;
    antialiasImage(src, 10, dst, 6, pal, 2, 1);
    EXPECT_EQ(dst[0], 255 * 16 >> 4);
    EXPECT_EQ(dst[1], 100);
    EXPECT_EQ(dst[2], 16);
    // Eight of the sixteen pixels are index 1, so red is 255 * 8 = 2040, shifted right by 4 to
    // 127.
    EXPECT_EQ(dst[3], 255 * 8 >> 4);
    EXPECT_EQ(dst[4], 50);
    EXPECT_EQ(dst[5], 8);
    EXPECT_EQ(dst[12], 0x77);
    // Null source or palette: the calls only have to return.
    antialiasImage(nullptr, 10, dst, 6, pal, 2, 1);
    antialiasImage(src, 10, dst, 6, nullptr, 2, 1);
}

}  // namespace
