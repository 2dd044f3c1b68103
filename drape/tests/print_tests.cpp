// mantel's printing without widgets: the print command and its run through
// libQprint, the output file's place, the page's geometry and bands, and
// jobs through a recording printer and the PNG writer (read back by
// ImageMagick); every path that ends a job gives the normal textures back.
#include <gtest/gtest.h>

#include <dirent.h>

#include "qcupsd.h"
#include "qbase/tempdir.h"
#include "qtest.h"

#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/files.h"
#include "drape/print.h"
#include "drape/print_x.h"
#include "motifc/xhelpers.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_print.h"
#include "drape_engine/qdrape.h"
#include "qbase/process.h"
#include "qprint.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string ppm(int w, int h, int seed)
{
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) s += {char(x * 5 + seed), char(y * 7 + 1), char((x + y) * 3 + 2 * seed)};
    return s;
}

TEST(DrapePrintCommand, QueueAndTitleAreArgumentsNeverCommandText)
{
    const std::string def = "/usr/bin/lpr -o raw -Plp -#%d ";
    struct Case {
        std::string templ, queue, type;
        std::string command;
        std::vector<std::string> args;
        bool tiff;
    } cases[] = {
        {def, "q1", "JPEG", "/usr/bin/lpr -o raw  -#2 ", {"-P", "q1", "-T", "Mantel 1: dress"}, false},
        {def, "q1", "PostScript", "/usr/bin/lpr         -#2 ", {"-P", "q1", "-T", "Mantel 1: dress"}, false},
        {def, "q1", "TIFF",
         "/usr/bin/lpr         -#2  -o position=top-left -o page-left=8 -o page-top=9 -o ppi=720 ",
         {"-P", "q1", "-T", "Mantel 1: dress"}, true},
        {"lp -d office -n %d", "q2", "PNG", "lp  -n 2", {"-d", "q2", "-T", "Mantel 1: dress"}, false},
        {"lpr -P old -h", "q3", "PNG", "lpr  -h", {"-P", "q3", "-T", "Mantel 1: dress"}, false},
        {"lpr -Plp", "q4", "PNG", "lpr ", {"-P", "q4", "-T", "Mantel 1: dress"}, false},
        // Without a queue the template stays whole, but for the count.
        {def, "", "PostScript", "/usr/bin/lpr -o raw -Plp -#2 ", {}, false},
        // Only the first "%d" is a count; any other "%" stays as typed.
        {"cat %d %s %n > /dev/null", "q", "PNG", "cat 2 %s %n > /dev/null", {"-P", "q", "-T", "Mantel 1: dress"}, false},
    };
    for (const Case &c : cases) {
        DrapePrintCommand got = buildDrapePrintCommand(c.templ, c.queue, c.type, 2, "Mantel 1", "dress", 8, 9, 720);
        EXPECT_EQ(got.command, c.command) << c.templ << " / " << c.type;
        EXPECT_EQ(got.args, c.args) << c.templ;
        EXPECT_EQ(got.tiff, c.tiff) << c.templ;
    }
    // Hostile names reach the arguments whole and the command not at all.
    for (std::string name : {std::string("a\"$(touch x)\""), std::string("%n%s%d"), std::string("b c'd")}) {
        DrapePrintCommand got = buildDrapePrintCommand(def, name, "JPEG", 1, "T", name + ".drape", 0, 0, 720);
        EXPECT_EQ(got.command, "/usr/bin/lpr -o raw  -#1 ") << name;
        EXPECT_EQ(got.args, (std::vector<std::string>{"-P", name, "-T", "T: " + name + ".drape"}));
    }
}

TEST(DrapePrintFile, DestinationsChooseTheFolder)
{
    DrapePrintFolders f{"/home/ann/Desktop", "/srv/prints/", "/data/export"};
    EXPECT_EQ(drapePrintFilePath(1, "a.png", f), "/home/ann/Desktop/a.png");
    EXPECT_EQ(drapePrintFilePath(2, "a.png", f), "/tmp/a.png");
    EXPECT_EQ(drapePrintFilePath(3, "a.png", f), "/srv/prints/a.png");
    EXPECT_EQ(drapePrintFilePath(5, "a.png", f), "/data/export/a.png");
    EXPECT_EQ(drapePrintFilePath(3, "a.png", DrapePrintFolders{"", "/", ""}), "/a.png");
    EXPECT_EQ(drapePrintFilePath(0, "/x/a.png", f), "/x/a.png");
}

TEST(DrapePrintPage, MultiplierHeaderAndBands)
{
    struct {
        int x, y, a;
    } pairs[] = {{1440000, 720000, 2}, {720000, 720000, 1}, {2880000, 720000, 4}, {2880000, 1440000, 2},
                 {2880000, 2880000, 1}, {5760000, 2880000, 2}, {5760000, 1440000, 1}, {1440000, 1440000, 1},
                 {360000, 720000, 1}};
    for (auto p : pairs) EXPECT_EQ(drapePrintMultiplier(p.x, p.y), p.a) << p.x << " x " << p.y;
    EXPECT_EQ(drapeHeaderRows(30, 720000, 100000), 850);
    EXPECT_EQ(drapeHeaderRows(30, 720000, 3400), 850);
    EXPECT_EQ(drapeHeaderRows(30, 720000, 3399), 849);  // a quarter of the printed height
    EXPECT_EQ(drapeHeaderRows(5, 100000, 600), 19);
    EXPECT_EQ(drapePagePixels(203.2, 100000), 800);
    DrapePrintPage p;
    p.width = 800, p.height = 1100;
    p.dpiX = p.dpiY = 720000;
    EXPECT_EQ(drapeBandRows(p), 500);
    p.headerRows = 100;
    EXPECT_EQ(drapeBandRows(p), 500);  // 720 dpi: normal bands with a header
    p.dpiX = p.dpiY = 200000;
    EXPECT_EQ(drapeBandRows(p), 50);  // (1100 - 100) / 20
    p.immediate = true;
    EXPECT_EQ(drapeBandRows(p), 1000);
    p.immediate = false;
    p.type = 1;
    EXPECT_EQ(drapeBandRows(p), 500);
    p.type = 3, p.headerRows = 0, p.bigBands = true;
    EXPECT_EQ(drapeBandRows(p), 65000);
}

TEST(DrapePageLogo, SixtyFourColoursMovedThroughTheTransparencyTable)
{
    // Three colours in unequal areas.
    const int w = 9, h = 4;
    std::vector<unsigned char> rgb(w * h * 3);
    for (int i = 0; i < w * h; i++) {
        const unsigned char c[3][3] = {{250, 10, 20}, {5, 200, 90}, {30, 40, 220}};
        std::memcpy(&rgb[i * 3], c[i % 9 < 5 ? 0 : i % 9 < 8 ? 1 : 2], 3);
    }
    ASSERT_TRUE(loadImageLogo(rgb.data(), w, h, nullptr));
    const DrapePageLogo *logo = getPageLogo();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->table[0], 182);
    EXPECT_EQ(logo->table[63], 245);
    for (int i = 0; i < w * h; i++) {
        int p = logo->pixels[i];
        EXPECT_TRUE(p >= 182 && p <= 245) << p;
        EXPECT_EQ(std::vector<int>(logo->palette + 3 * p, logo->palette + 3 * p + 3),
                  std::vector<int>(rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3));
    }
    EXPECT_FALSE(loadImageLogo(rgb.data(), 65000, 1, nullptr));
    EXPECT_EQ(getPageLogo(), nullptr);
    unsigned char px[] = {0, 3, 64, 200};
    const unsigned char table[4] = {9, 8, 7, 6};
    remapData(px, 4, table, 4);
    EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{9, 6, 64, 200}));
}

// The page logo is "logo.gif" in the parent of the HTML folder; one of
// 65000 pixels or more on a side is left out without the bell (nothing
// failed), a small one is taken.
TEST(DrapePageLogo, TooLargeIsLeftOutWithoutTheBell)
{
    qtest::TempDir d;
    ASSERT_EQ(0, mkdir(d.file("html").c_str(), 0700));
    const std::string logo = d.file("logo.gif"), saved = drapeSettings().htmlFolder;
    drapeSettings().htmlFolder = d.file("html/noname");
    adlibInitLoader();
    ASSERT_EQ(qtest::run({"convert", "-size", "8x4", "xc:rgb(250,10,20)", logo}), 0);
    loadImageLogo(nullptr, 0, 0, nullptr);
    ASSERT_EQ(getPageLogo(), nullptr);
    loadPageLogo();
    EXPECT_NE(getPageLogo(), nullptr) << "a small logo is taken";
    // a GIF of 65000 x 1 as far as its size goes (no converter writes one)
    const std::vector<uint8_t> wide = {'G', 'I', 'F', '8', '9', 'a', 0xE8, 0xFD, 1, 0, 0x80, 0, 0, 250, 10, 20,
                                       0, 0, 0, 0x2C, 0, 0, 0, 0, 0xE8, 0xFD, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    ASSERT_TRUE(qtest::writeFile(logo, wide));
    loadImageLogo(nullptr, 0, 0, nullptr);  // as at start, no logo yet
    const int bells = beepCount;
    loadPageLogo();
    EXPECT_EQ(getPageLogo(), nullptr);
    EXPECT_EQ(beepCount, bells);
    drapeSettings().htmlFolder = saved;
}

// ---- jobs through a recording printer ----

struct Band {
    int width, bytesPerRow, first, rows, type;
    std::vector<unsigned char> pixels;
};
std::vector<Band> gBands;
std::vector<int> gInit;
int gEnds = 0, gEndCancel = -1, gInitResult = 0;
int gPrinterTypes[3] = {3, 0, 0}, gPrinterTypeCount = 1;

const char *gProfile = nullptr;  // the colour profile the recorder reports
void info(int *types, int *n, PrinterResolution *, int *nx, PrinterResolution *, int *ny, int *, int *, int *,
          int *isFile, const char **name, const char **profile)
{
    std::memcpy(types, gPrinterTypes, sizeof gPrinterTypes);
    *n = gPrinterTypeCount;
    *nx = *ny = 0;
    *isFile = 0;
    *name = "Recorder";
    *profile = gProfile;
}
int init(int type, int, int w, int h, int dx, int dy, int l, int t)
{
    gInit = {type, w, h, dx, dy, l, t};
    return gInitResult;
}
int band(int w, unsigned char *data, int bpr, int first, int rows, int type, unsigned char *)
{
    gBands.push_back({w, bpr, first, rows, type, std::vector<unsigned char>(data, data + size_t(bpr) * rows)});
    return 0;
}
int endPrint(int cancel)
{
    gEnds++;
    gEndCancel = cancel;
    return 0;
}

class Jobs : public testing::Test {
protected:
    void SetUp() override
    {
        setDrapeDefaults(dir.path() + "/");
        adlibInitLoader();
        libInitColors();
        texturesInitNoGUI();
        initRegionDataNoGUI();
        initLibPrint();
        DrapeSettings &s = drapeSettings();
        s.printerDpiX = s.printerDpiY = 100000;
        s.printLeft = s.printTop = 0;
        s.printWidth = 203.2;  // 800 pixels
        s.printHeight = 152.4;  // 600
        s.printTitle = 0;
        s.printCommand = "true";
        const std::string model = dir.file("model.ppm");
        ASSERT_TRUE(qtest::writeFile(model, ppm(40, 30, 0)));
        // Opened as the program opens a new model (a job's title names the
        // file shown): a project an earlier test opened is no longer the
        // current file.
        clearModel();
        setLoadProject(false);
        drapeBatch = true;
        const int opened = loadDrapeFile(model.c_str(), kLoadModel);
        drapeBatch = false;
        ASSERT_EQ(opened, 1);
        ASSERT_EQ(drapeShownFile(), model);
        // A texture with a print alternative for the profile "screen".
        mkdir(dir.file("lib").c_str(), 0755);
        setFileTexturesDefault(dir.file("lib/noname").c_str());
        const std::string silk = dir.file("lib/silk.ppm");
        std::string red = "P6\n2 2\n255\n", blue = red;
        for (int i = 0; i < 4; i++) red += {char(200), 0, 0}, blue += {0, 0, char(250)};
        ASSERT_TRUE(qtest::writeFile(silk, red));
        ASSERT_TRUE(qtest::writeFile(dir.file("lib/.silk.ppm.screen"), blue));
        clearTextures();
        setCurTexturePos(0);
        setLoadProject(false);
        ASSERT_EQ(1, loadDrapeFile(silk.c_str(), kLoadTexture));
        s.textureColourMatching = 1;
        useRecorder(3);
    }
    void TearDown() override
    {
        cancelDrapePrint();
        setNowPrinting(false);
        clearTextures();
    }
    void useRecorder(int type)
    {
        gBands.clear();
        gInit.clear();
        gEnds = 0, gEndCancel = -1, gInitResult = 0;
        gPrinterTypes[0] = type;
        registerPrinter(info, init, band, endPrint);
        noteChosenPrinterType();  // as the dialog's choice does
        setPrintType(type);
        setPrintToFile(false);
    }
    bool normalTexture() const { return getTextures()[0] && getTextures()[0]->pixels[0] == 200; }
    int runJob()
    {
        int r = printDrape("out", "", 1, "");
        if (r == kJobRunning) {
            EXPECT_FALSE(normalTexture()) << "the alternative stands in during the job";
            while (drapePrintStep()) {
            }
            r = drapeLastPrintResult();
        }
        return r;
    }
    qtest::TempDir dir;
};

TEST_F(Jobs, RgbPrinterGetsTheDrapeAtThePrintZoomInBands)
{
    ASSERT_EQ(runJob(), 0);
    EXPECT_EQ(gInit, (std::vector<int>{3, 800, 600, 100000, 100000, 0, 0}));
    EXPECT_DOUBLE_EQ(getPrintZoom(), 20.0);  // 800 / 40, 600 / 30
    ASSERT_EQ(gBands.size(), 2u);  // 500 rows, then 100
    EXPECT_EQ(gBands[0].rows, 500);
    EXPECT_EQ(gBands[1].first, 500);
    EXPECT_EQ(gBands[1].rows, 100);
    EXPECT_EQ(gEnds, 1);
    EXPECT_EQ(gEndCancel, 0);
    // Page pixel (x, y) is drape pixel (x / 20, y / 20).
    const unsigned char *show = getShowImageData();
    int bad = 0;
    for (const Band &b : gBands)
        for (int r = 0; r < b.rows; r += 13)
            for (int x = 0; x < 800; x += 17)
                bad += std::memcmp(&b.pixels[size_t(r) * b.bytesPerRow + x * 3],
                                   show + ((b.first + r) / 20 * 40 + x / 20) * 3, 3) != 0;
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(normalTexture());
    EXPECT_FALSE(getNowPrinting());
}

// The print dialog's large-band switch: the same page in one band of its
// 600 rows, the same pixels; off again, bands of 500.
TEST_F(Jobs, LargeBandsSwitchGivesBandsOf65000Rows)
{
    setDrapeBigBands(true);
    ASSERT_EQ(runJob(), 0);
    setDrapeBigBands(false);
    ASSERT_EQ(gBands.size(), 1u);
    EXPECT_EQ(gBands[0].first, 0);
    EXPECT_EQ(gBands[0].rows, 600);
    EXPECT_TRUE(drapePrintJobPage().bigBands);
    const std::vector<unsigned char> whole = gBands[0].pixels;
    useRecorder(3);
    ASSERT_EQ(runJob(), 0);
    ASSERT_EQ(gBands.size(), 2u);
    EXPECT_EQ(gBands[0].rows, 500);
    std::vector<unsigned char> joined = gBands[0].pixels;
    joined.insert(joined.end(), gBands[1].pixels.begin(), gBands[1].pixels.end());
    EXPECT_EQ(joined, whole);
}

TEST_F(Jobs, MultipliedResolutionsHalveTheWidthAndLeftMargin)
{
    DrapeSettings &s = drapeSettings();
    s.printerDpiX = 1440000, s.printerDpiY = 720000;
    s.printWidth = 25.4, s.printHeight = 25.4, s.printLeft = 2.54;
    ASSERT_EQ(runJob(), 0);
    // 1440 x 720 pixels, left 144: the job gets 720 and 72.
    EXPECT_EQ(gInit, (std::vector<int>{3, 720, 720, 1440000, 720000, 72, 0}));
    EXPECT_DOUBLE_EQ(getPrintZoom(), 18.0);  // min(720 / 30, 1440 / (40 x 2))
}

TEST_F(Jobs, IndexedPrinterGetsOneQuantisedBandAndItsTypeBack)
{
    useRecorder(1);
    drapeSettings().printTitle = 1;
    drapeSettings().printTitleMm = 5;
    ASSERT_EQ(runJob(), 0);
    EXPECT_EQ(gInit.at(0), 1) << "an indexed printer gets a job of indexed pixels";
    ASSERT_EQ(gBands.size(), 1u);
    EXPECT_EQ(gBands[0].type, 1);
    EXPECT_EQ(gBands[0].first, 0);
    EXPECT_EQ(gBands[0].rows, 600);
    EXPECT_EQ(gBands[0].bytesPerRow, 800);
    EXPECT_EQ(getPrintType(), 1);
    EXPECT_TRUE(normalTexture());
}

// The print alternative of a texture is named after the colour profile
// the chosen printer type reports, not after the queue's name.
TEST_F(Jobs, TheAlternativeIsNamedAfterThePrinterTypesProfile)
{
    setDrapeCommonFolder(dir.path());
    mkdir(dir.file("profile").c_str(), 0755);
    ASSERT_TRUE(qtest::writeFile(dir.file("profile/inkjet"), "profile"));
    std::string green = "P6\n2 2\n255\n";
    for (int i = 0; i < 4; i++) green += {0, char(180), 0};
    ASSERT_TRUE(qtest::writeFile(dir.file("lib/.silk.ppm.inkjet"), green));
    drapeSettings().printerName = "office";
    gProfile = "inkjet";
    useRecorder(3);
    noteChosenPrinterType();
    EXPECT_EQ(chosenPrinterProfileName(), "inkjet");
    ASSERT_EQ(printDrape("out", "", 1, ""), kJobRunning);
    ASSERT_TRUE(getTextures()[0]);
    EXPECT_EQ(getTextures()[0]->pixels[1], 180) << "the profile's alternative stands in";
    while (drapePrintStep()) {
    }
    EXPECT_TRUE(normalTexture());
    gProfile = nullptr;
    setDrapeCommonFolder("../common");
}

TEST_F(Jobs, EveryEndGivesTheNormalTexturesBack)
{
    // The printer refuses the job at its start.
    gInitResult = 3;
    EXPECT_EQ(runJob(), 3);
    EXPECT_EQ(gEnds, 1);
    EXPECT_EQ(gEndCancel, 1);
    EXPECT_TRUE(normalTexture());
    EXPECT_FALSE(getNowPrinting());
    // A bilevel printer cannot take the page: error 6 through the end.
    useRecorder(0);
    EXPECT_EQ(runJob(), 6);
    EXPECT_EQ(gEnds, 1);
    EXPECT_EQ(gEndCancel, 1);
    EXPECT_TRUE(normalTexture());
    EXPECT_EQ(getPrintType(), 0);
    // A page without pixels.
    useRecorder(3);
    drapeSettings().printWidth = 0;
    EXPECT_EQ(runJob(), kJobNothing);
    EXPECT_TRUE(normalTexture());
    EXPECT_TRUE(gInit.empty());
    // A file name that cannot be written.
    drapeSettings().printWidth = 203.2;
    setPrintToFile(true);
    setSelectedPrintDst(0);
    EXPECT_EQ(printDrape("/no/such/folder/out", "", 1, ""), kJobRefused);
    EXPECT_TRUE(normalTexture());
    EXPECT_TRUE(gInit.empty());
    EXPECT_FALSE(getNowPrinting());
}

TEST_F(Jobs, OneJobAtATimeAndNothingWithoutAnImage)
{
    ASSERT_EQ(printDrape("out", "", 1, ""), kJobRunning);
    gInit.clear();
    EXPECT_EQ(printDrape("out", "", 1, ""), kJobNothing);
    EXPECT_TRUE(gInit.empty());
    EXPECT_FALSE(normalTexture()) << "the running job keeps its textures";
    while (drapePrintStep()) {
    }
    EXPECT_TRUE(normalTexture());
    clearModel();
    EXPECT_EQ(printDrape("out", "", 1, ""), 221);
}

TEST_F(Jobs, PngAndTiffPagesAndLandscapeReadBackByImageMagick)
{
    setPrintToFile(true);
    setSelectedPrintDst(3);
    drapeSettings().printFileFolder = dir.path();
    struct {
        int slot;
        const char *file;
        bool landscape;
    } cases[] = {{0, "page.png", false}, {0, "page.png", true}, {5, "page.tif", false}};
    for (auto k : cases) {
        const bool landscape = k.landscape;
        setSelectedPrinter(k.slot);
        setPrinterFunctions(k.slot);
        noteChosenPrinterType();  // as the dialog's choice does
        setPrintType(3);
        setLandscapePrint(landscape);
        ASSERT_EQ(printDrape("page", "", 1, ""), kJobRunning);
        while (drapePrintStep()) {
        }
        ASSERT_EQ(drapeLastPrintResult(), 0);
        std::string out;
        ASSERT_EQ(qtest::run({"convert", dir.file(k.file), "-depth", "8", "ppm:-"}, &out), 0) << k.file;
        qtest::Raster r;
        ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(out.begin(), out.end()), r));
        ASSERT_EQ(r.width, 800);
        ASSERT_EQ(r.height, 600);
        const unsigned char *show = getShowImageData();
        // Portrait: page (x, y) shows drape (x / 20, y / 20). Landscape turns
        // the drape clockwise (30 x 40) at zoom 15 (600 / 40): page (x, y)
        // shows drape (y / 15, 29 - x / 15), and white right of x = 450.
        EXPECT_DOUBLE_EQ(getPrintZoom(), landscape ? 15.0 : 20.0);
        int bad = 0;
        for (int y = 0; y < 600; y += 11)
            for (int x = 0; x < 800; x += 13) {
                if (landscape && x >= 450) {
                    for (int c = 0; c < 3; c++) bad += r.samples[(size_t(y) * 800 + x) * r.channels + c] != 255;
                    continue;
                }
                int dx = landscape ? y / 15 : x / 20, dy = landscape ? 29 - x / 15 : y / 20;
                for (int c = 0; c < 3; c++)
                    bad += r.samples[(size_t(y) * 800 + x) * r.channels + c] != show[(dy * 40 + dx) * 3 + c];
            }
        EXPECT_EQ(bad, 0) << k.file << " landscape " << landscape;
        unlink(dir.file(k.file).c_str());
    }
    setLandscapePrint(false);
}

// A fresh home has no Desktop and no export folder: a print to a file
// makes the folder and says which file it wrote; "Export folder" is the
// folder of the export folder setting (which names a file in it), "Print
// folder" the setting's folder; a file that cannot be written is named with
// the cause and nothing is started.
TEST_F(Jobs, PrintToFileMakesItsFolderAndNamesTheFile)
{
    const std::string home = dir.file("Mu\xc5\xa1ter dossier \xc3\xa9");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    const char *oldHome = getenv("HOME");
    std::string keptHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    const mode_t oldMask = umask(022);
    DrapeSettings &s = drapeSettings();
    s.exportFolder = home + "/velmor/data/img/export/noname";
    ASSERT_EQ(mkdir(dir.file("prints").c_str(), 0755), 0);
    setPrintToFile(true);
    setSelectedPrinter(0);
    setPrinterFunctions(0);
    noteChosenPrinterType();  // as the dialog's choice does
    struct {
        int destination;
        std::string printFolder, written;
        mode_t mode;  // of the folder made
    } cases[] = {
        {1, "/", home + "/Desktop/page.png", 0755},
        {5, "/", home + "/velmor/data/img/export/page.png", 0700},
        {3, dir.file("prints"), dir.file("prints/page.png"), 0},
        {3, dir.file("prints/noname"), dir.file("prints/page.png"), 0},
        {3, dir.file("prints/new/"), dir.file("prints/new/page.png"), 0755},
    };
    for (const auto &c : cases) {
        s.printFileFolder = c.printFolder;
        setSelectedPrintDst(c.destination);
        setPrintType(3);
        EXPECT_EQ(drapePrintFilePath(c.destination, "page.png", drapePrintFolders()), c.written);
        ASSERT_EQ(printDrape("page", "", 1, ""), kJobRunning) << c.written << ": " << drapePrintRefusal();
        while (drapePrintStep()) {
        }
        EXPECT_EQ(drapeLastPrintResult(), 0) << c.written;
        EXPECT_EQ(access(c.written.c_str(), R_OK), 0) << c.written;
        EXPECT_EQ(drapePrintFileWritten(), c.written);
        struct stat st {};
        if (c.mode) {
            ASSERT_EQ(stat(c.written.substr(0, c.written.rfind('/')).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.mode) << c.written;
        }
    }
    // The export folder's folders above it are the user's alone too.
    struct stat st {};
    for (const char *f : {"/velmor", "/velmor/data", "/velmor/data/img"}) {
        ASSERT_EQ(stat((home + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
    // A folder that cannot be made: nothing starts, the file and the cause
    // are named.
    ASSERT_TRUE(qtest::writeFile(dir.file("plain"), "x"));
    s.printFileFolder = dir.file("plain") + "/sub/";
    setSelectedPrintDst(3);
    setPrintType(3);
    EXPECT_EQ(printDrape("page", "", 1, ""), kJobRefused);
    const std::string refused = drapePrintRefusal();
    EXPECT_EQ(refused.find(dir.file("plain/sub/page.png")), 0u) << refused;
    EXPECT_NE(refused.find(std::strerror(ENOTDIR)), std::string::npos) << refused;
    EXPECT_TRUE(drapePrintFileWritten().empty());
    EXPECT_FALSE(getNowPrinting());
    EXPECT_TRUE(normalTexture());
    umask(oldMask);
    if (oldHome) setenv("HOME", keptHome.c_str(), 1);
    else unsetenv("HOME");
    setPrintToFile(false);
}

TEST_F(Jobs, HostileNamesReachThePrintCommandAsArguments)
{
    const std::string listing = dir.file("args"), marker = dir.file("marker");
    drapeSettings().printCommand = "printf '[%s]\\n' -Pold >> '" + listing + "'";
    const std::string queue = "q\"$(touch " + marker + ")\"";
    setSelectedPrinter(0);
    setPrinterFunctions(0);
    noteChosenPrinterType();  // as the dialog's choice does
    setPrintType(3);
    ASSERT_EQ(printDrape("out", queue, 1, ""), kJobRunning);
    while (drapePrintStep()) {
    }
    EXPECT_EQ(drapeLastPrintResult(), 0);
    std::string text = qtest::readText(listing);
    EXPECT_EQ(text.rfind("[-P]\n[" + queue + "]\n[-T]\n[" + drapeTitleString() + ": model.ppm]\n[", 0), 0u) << text;
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "no shell ran the queue's name";
}

// ---- a real queue ----

TEST_F(Jobs, HostileProjectNameReachesALocalQueueWithoutAShell)
{
    if (const std::string missing = qtest::missingCupsPrograms(); !missing.empty()) GTEST_SKIP() << missing;
    qtest::TempDir root;  // removed on every path out of the test
    const std::string cups = root.path();
    {
        qtest::Cupsd cupsd(cups);
        if (!cupsd.ready()) GTEST_SKIP() << "the test's cupsd did not start: " << cupsd.errorLog();
        ASSERT_EQ(cupsd.addFileQueue("office", cups + "/out/office.out"), "");
        setenv("CUPS_SERVER", cupsd.server.c_str(), 1);

        // A project whose name a shell would run.
        // (A shell would make the marker in the working folder.)
        const std::string marker = "mantel-print-marker-" + std::to_string(getpid());
        unlink(marker.c_str());
        const std::string project = dir.file("a\"$(touch " + marker + ")\"%n.drape");
        ASSERT_EQ(saveDrapeProject(project.c_str(), false), 1);
        drapeBatch = true;
        ASSERT_NE(loadDrapeFile(project.c_str(), kLoadProject), 0);
        drapeBatch = false;
        drapeSettings().printCommand = "/usr/bin/lpr -o raw -Plp -#%d ";
        setSelectedPrinter(0);
        setPrinterFunctions(0);
        noteChosenPrinterType();  // as the dialog's choice does
        setPrintType(3);
        ASSERT_EQ(printDrape("out", "office", 1, ""), kJobRunning);
        while (drapePrintStep()) {
        }
        EXPECT_EQ(drapeLastPrintResult(), 0);
        // The job as the scheduler finished it, with its title (the project
        // file's whole name), and the page its device wrote.
        const std::string title = drapeTitleString() + ": a\"$(touch " + marker + ")\"%n.drape";
        const std::string jobs = cupsd.finishedJobs(title);
        EXPECT_NE(jobs.find(title + ",1\n"), std::string::npos) << jobs << cupsd.errorLog();
        EXPECT_GT(qtest::readFile(cups + "/out/office.out").size(), 100u);
        EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a shell ran the project's name";

        // A server that refuses and a missing lpr end the job with error 3.
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(qtest::freePort())).c_str(), 1);
        ASSERT_EQ(printDrape("out", "office", 1, ""), kJobRunning);
        while (drapePrintStep()) {
        }
        EXPECT_EQ(drapeLastPrintResult(), 3);
        EXPECT_TRUE(normalTexture());
        EXPECT_NE(drapePrintCommandWords().find("lpr"), std::string::npos) << drapePrintCommandWords();
        EXPECT_NE(drapePrintErrorText(3).find(drapePrintCommandWords()), std::string::npos) << drapePrintErrorText(3);
        drapeSettings().printCommand = "/no/such/lpr -Plp -#%d ";
        ASSERT_EQ(printDrape("out", "office", 1, ""), kJobRunning);
        while (drapePrintStep()) {
        }
        EXPECT_EQ(drapeLastPrintResult(), 3);
        // The shell's own words name the missing program; no spool file
        // stays behind.
        EXPECT_NE(drapePrintCommandWords().find("/no/such/lpr"), std::string::npos) << drapePrintCommandWords();
        if (DIR *spool = opendir(qbase::privateTempDir().c_str())) {
            while (dirent *e = readdir(spool)) EXPECT_NE(std::string(e->d_name).rfind("print", 0), 0u) << e->d_name;
            closedir(spool);
        }
        unsetenv("CUPS_SERVER");
    }
}


// The address space limited to what the process uses now and 1 GiB more,
// so that a large allocation fails whatever the system's overcommit rule;
// the old limit comes back at the end of the scope.
class AddressSpaceLimit {
public:
    AddressSpaceLimit()
    {
        getrlimit(RLIMIT_AS, &old_);
        long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        rlimit lower = old_;
        lower.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
        if (old_.rlim_cur != RLIM_INFINITY && old_.rlim_cur < lower.rlim_cur) lower.rlim_cur = old_.rlim_cur;
        ok_ = pages > 0 && setrlimit(RLIMIT_AS, &lower) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &old_); }
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    bool ok_ = false;
};

TEST_F(Jobs, MemoryThatCannotBeHadEndsTheJobWithError2)
{
    // At 100 dpi. The indexed printer's page is collected whole (1000 x
    // 2000000 pixels, 6 GB) after bands of 1.5 MB; the RGB printer's band
    // of 500 rows of 4000000 pixels (6 GB) cannot be had.
    struct Case {
        const char *what;
        int type;
        double widthMm, heightMm;
    };
    const Case cases[] = {{"indexed, the whole page", 1, 254, 508000}, {"RGB, one band", 3, 1016000, 152.4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        useRecorder(c.type);
        drapeSettings().printWidth = c.widthMm, drapeSettings().printHeight = c.heightMm;
        int r = 0;
        {
            AddressSpaceLimit limit;
            ASSERT_TRUE(limit.ok());
            r = runJob();
        }
        EXPECT_EQ(r, 2);
        EXPECT_EQ(gEnds, 1);
        EXPECT_EQ(gEndCancel, 1) << "the writer is told to drop the page";
        EXPECT_TRUE(normalTexture());
        EXPECT_EQ(getPrintType(), c.type);
        EXPECT_FALSE(getNowPrinting());
    }
}

// The preview page's rectangle rendered in strips of the given size.
std::vector<unsigned char> previewRows(const DrapePreviewPage &page, int x, int y, int w, int h, int strip)
{
    std::vector<unsigned char> out(size_t(w) * h * 3, 7);
    for (int top = y; top < y + h; top += strip)
        EXPECT_EQ(renderDrapePreviewRows(page, x, top, w, std::min(strip, y + h - top),
                                         out.data() + size_t(top - y) * w * 3, w * 3),
                  0);
    return out;
}

TEST_F(Jobs, PreviewRowsAreThePrintedPageAtTheScreensResolution)
{
    DrapeSettings &s = drapeSettings();
    s.printTitle = 1;
    s.printTitleMm = 5;
    // A page that fits: any rectangle of it, in any strips, holds the very
    // rows the job delivers (header included).
    DrapePreviewPage full;
    ASSERT_EQ(openDrapePreview(800, "", full), 0);
    EXPECT_EQ(full.width, 800);
    EXPECT_EQ(full.height, 600);
    EXPECT_TRUE(normalTexture()) << "the preview shows the drape as it stands";
    ASSERT_EQ(runJob(), 0);
    std::vector<unsigned char> printed;
    for (const Band &b : gBands) {
        ASSERT_EQ(b.type, 3);
        printed.insert(printed.end(), b.pixels.begin(), b.pixels.end());
    }
    ASSERT_EQ(printed.size(), size_t(800) * 600 * 3);
    const int header = full.page.headerRows;
    ASSERT_GT(header, 3);
    struct Rect {
        int x, y, w, h, strip;
    };
    for (const Rect &r : {Rect{0, 0, 800, 600, 512}, Rect{13, header - 3, 301, 250, 7}, Rect{790, 590, 10, 10, 512},
                          Rect{0, 1, 800, header, 512}}) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
                     std::to_string(r.h) + " in strips of " + std::to_string(r.strip));
        std::vector<unsigned char> got = previewRows(full, r.x, r.y, r.w, r.h, r.strip);
        int bad = 0;
        for (int y = 0; y < r.h; y++)
            bad += std::memcmp(&got[size_t(y) * r.w * 3], &printed[(size_t(r.y + y) * 800 + r.x) * 3], size_t(r.w) * 3) != 0;
        EXPECT_EQ(bad, 0);
    }
    // Rows outside the page are refused and nothing is written.
    std::vector<unsigned char> row(800 * 3, 7);
    EXPECT_NE(renderDrapePreviewRows(full, 0, 600, 800, 1, row.data(), 800 * 3), 0);
    EXPECT_EQ(row[0], 7);
    closeDrapePreview(full);
    EXPECT_EQ(getPrintBuf(), nullptr);

    // A page twice as large at a quarter of the resolution: 400 x 300
    // pixels at 25 dpi, the drape at ten times its size.
    s.printTitle = 0;
    s.printWidth *= 2, s.printHeight *= 2;
    DrapePreviewPage half;
    ASSERT_EQ(openDrapePreview(400, "", half), 0);
    EXPECT_EQ(half.width, 400);
    EXPECT_EQ(half.height, 300);
    EXPECT_EQ(half.dpiX, 25000);
    // A job that ends while the preview is open takes the print buffer
    // with it; the preview's rows still come.
    freePrintBuf();
    std::vector<unsigned char> rgb = previewRows(half, 0, 0, 400, 300, 512);
    const unsigned char *show = getShowImageData();
    int bad = 0;
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 400; x += 9) bad += std::memcmp(&rgb[(size_t(y) * 400 + x) * 3], show + (y / 10 * 40 + x / 10) * 3, 3) != 0;
    EXPECT_EQ(bad, 0);
    closeDrapePreview(half);

    // None while a job runs, nor without an image.
    ASSERT_EQ(printDrape("out", "", 1, ""), kJobRunning);
    EXPECT_EQ(openDrapePreview(400, "", half), 221);
    EXPECT_EQ(half.width, 0);
    while (drapePrintStep()) {
    }
    clearModel();
    EXPECT_EQ(openDrapePreview(400, "", half), 221);
}

// A printer with two horizontal and one vertical resolution, its margins 3
// mm at the top and 5 mm on the left; a file writer has none.
PrinterResolution gFullX[2] = {{4000, 360000}, {8000, 720000}}, gFullY[1] = {{6000, 360000}};
int gFullResolutions = 2;
void fullPageInfo(int *types, int *n, PrinterResolution *rx, int *nx, PrinterResolution *ry, int *ny, int *top,
                  int *bottom, int *left, int *isFile, const char **name, const char **profile)
{
    types[0] = 3;
    *n = 1;
    *nx = gFullResolutions, *ny = gFullResolutions ? 1 : 0;
    std::memcpy(rx, gFullX, sizeof gFullX);
    std::memcpy(ry, gFullY, sizeof gFullY);
    *top = 3, *bottom = 4, *left = 5;
    *isFile = 0;
    *name = "Full";
    *profile = nullptr;
}

TEST_F(Jobs, FullPageIsThePrintableAreaAtTheChosenResolution)
{
    struct Case {
        int resolutions, dpiX;
        double left, top, width, height;
    };
    const Case cases[] = {
        {2, 720000, 5, 3, 8000 * 25.4 / 720, 6000 * 25.4 / 360},  // the chosen horizontal resolution
        {2, 300000, 5, 3, 4000 * 25.4 / 360, 6000 * 25.4 / 360},  // not listed: the first
        {0, 720000, 1, 2, 30, 40},                                // a writer: the fields stay
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resolutions);
        gFullResolutions = c.resolutions;
        registerPrinter(fullPageInfo, init, band, endPrint);
        noteChosenPrinterType();  // as the dialog's choice does
        DrapeSettings &s = drapeSettings();
        s.printerDpiX = c.dpiX, s.printerDpiY = 360000;
        s.printLeft = 1, s.printTop = 2, s.printWidth = 30, s.printHeight = 40;
        fullPagePrintCB(nullptr, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(s.printLeft, c.left);
        EXPECT_DOUBLE_EQ(s.printTop, c.top);
        EXPECT_NEAR(s.printWidth, c.width, 1e-9);
        EXPECT_NEAR(s.printHeight, c.height, 1e-9);
    }
}

TEST(DrapePrintDialog, PrintcapQueuesOfTheFirstFileThatOpens)
{
    qtest::TempDir dir;
    const std::string file = dir.file("printcap");
    std::string text = "# the office\nlp|Office laser:\\\n  :sh:\\\n  :mx#0:\ncolour:rm=host\n  wide :x\nno queue here\n";
    ASSERT_TRUE(qtest::writeFile(file, text));
    drapePrintcapFiles = {dir.file("missing"), file, "/etc/printcap"};
    EXPECT_EQ(readPrintcap(), (std::vector<std::string>{"lp", "colour", "wide "}));
    for (int i = 0; i < 25; i++) text += "q" + std::to_string(i) + ":\n";
    ASSERT_TRUE(qtest::writeFile(file, text));
    std::vector<std::string> q = readPrintcap();
    ASSERT_EQ(q.size(), 20u);
    EXPECT_EQ(q[19], "q16");
    drapePrintcapFiles = {dir.file("missing")};
    EXPECT_TRUE(readPrintcap().empty());
    drapePrintcapFiles.clear();
}

// The four size fields are labelled with their texts and "mm" or "in", and
// show millimetres with one decimal, inches with three.
TEST(DrapePrintDialog, SizeFieldsNameTheirUnitMmOrIn)
{
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("weave.eng.txt"), "#217\nLeft\n#218\nTop\n#219\nWidth\n#220\nHeight\n#\n"));
    setDrapeCommonFolder(dir.path());
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", false));
    setDrapeCommonFolder("../common");
    const char *texts[] = {"Left", "Top", "Width", "Height"};
    for (int n = 1; n <= 4; n++) {
        EXPECT_EQ(drapePrintSizeLabel(n, true), std::string(texts[n - 1]) + " (mm)");
        EXPECT_EQ(drapePrintSizeLabel(n, false), std::string(texts[n - 1]) + " (in)");
    }
    EXPECT_STREQ(drapeUnitName(true), "mm");
    EXPECT_STREQ(drapeUnitName(false), "in");
    EXPECT_EQ(drapePrintSizeText(203.0, true), "203.0");
    EXPECT_EQ(drapePrintSizeText(203.2, false), "8.000");
    EXPECT_EQ(drapePrintSizeText(3.0, false), "0.118");
}

// The header names the program before the web address only while the
// address is the maker's; a mill's own address stands alone.
TEST(DrapePrintPage, HeaderLineLeadsWithTheTitleOnlyForTheMakersAddress)
{
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("weave.eng.txt"), "#3\nrights\n#\n"));
    ASSERT_TRUE(qtest::writeFile(dir.file("drape.eng.txt"), "#1000\nMantel\n#\n"));
    setDrapeCommonFolder(dir.path());
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", false));
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", true));
    setDrapeCommonFolder("../common");
    buildDrapeTitleString();
    setDrapeDefaults();
    DrapeSettings &s = drapeSettings();
    s.owner = "Tessitura Rossi";
    const DrapeHeaderTime t{"09", "05", "16", "12", "2026"};
    const std::string maker = kDrapeMakerWebAddress;
    struct Case {
        std::string address;
        int owner, hour, date;
        std::string line;
    } cases[] = {
        {maker, 1, 1, 1, "dress 09:05 16.12.2026 Tessitura Rossi  Mantel 3.1a  " + maker},
        {"https://rossi.example/", 1, 1, 1, "dress 09:05 16.12.2026 Tessitura Rossi  https://rossi.example/"},
        {"https://rossi.example/", 0, 0, 1, "dress 16.12.2026  https://rossi.example/"},
        {maker, 0, 1, 0, "dress 09:05  Mantel 3.1a  " + maker},
    };
    for (const Case &c : cases) {
        s.webAddress = c.address;
        s.pageHeader[0] = c.owner, s.pageHeader[1] = c.hour, s.pageHeader[2] = c.date;
        EXPECT_EQ(drapePageHeaderLine("dress", t), c.line);
    }
    setDrapeDefaults();
}

TEST(DrapePrintDialog, ProfileByNameAndNumbersThenNameThenTheTypesKind)
{
    qtest::TempDir dir;
    const std::string common = drapeCommonFolder();
    setDrapeCommonFolder(dir.path());
    mkdir(dir.file("profile").c_str(), 0755);
    const std::string folder = dir.file("profile") + "/";
    struct Case {
        std::vector<std::string> files;
        const char *type, *name;
        int mode, dpi;
        std::string want;
    };
    const Case cases[] = {
        {{}, "JPEG", "office", 2000, 720000, "screen"},
        {{"office"}, "JPEG", "office", 2000, 720000, folder + "office"},
        {{"office", "office.2.720"}, "JPEG", "office", 2000, 720000, folder + "office.2.720"},
        {{"office", "office.2.720"}, "JPEG", "office", 3000, 720000, folder + "office"},
        {{"office.2.720"}, "JPEG", "office", 2000, 360000, "screen"},
        {{"TIFF", "PNG"}, "TIFF (RGB)", "", 0, 720000, folder + "TIFF"},
        {{"TIFF", "PNG"}, "PostScript", "none", 0, 720000, folder + "TIFF"},
        {{"TIFF", "PNG"}, "PNG", nullptr, 0, 720000, folder + "PNG"},
        {{"TIFF"}, "PNG", nullptr, 0, 720000, "screen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want + " for " + c.type);
        for (const char *f : {"office", "office.2.720", "TIFF", "PNG"}) unlink((folder + f).c_str());
        for (const std::string &f : c.files) ASSERT_TRUE(qtest::writeFile(folder + f, "profile"));
        drapeSettings().printerType = c.type;
        EXPECT_EQ(std::string(printProfilePath(c.name, c.mode, c.dpi)), c.want);
    }
    setDrapeCommonFolder(common);
    drapeSettings().printerType.clear();
}

}  // namespace
