// The print job with a recording printer registered through the print
// library: sizes, the time-outs and the progress dialog, cancel, turned,
// mirrored and colour-reduced pages, very high resolutions, page parts and
// the statuses with their messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qprint.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_job.h"

namespace {

struct Band {
    int width, bytesPerRow, firstRow, rows, type;
    std::vector<unsigned char> data;
};

// What the printer was handed.
struct Recorder {
    int inits = 0, initType = -1, initWidth = 0, initHeight = 0, initDpiX = 0, initDpiY = 0, initLeft = 0;
    int initResult = 0;
    int ends = 0, endArg = -1;
    std::vector<Band> bands;
} rec;

void recInfo(int *types, int *nTypes, PrinterResolution *rx, int *nx, PrinterResolution *ry, int *ny, int *a, int *b,
             int *c, int *file, const char **name, const char **profile) {
    types[0] = PRINT_RGB;
    *nTypes = 1;
    rx[0] = ry[0] = PrinterResolution{16000, 300000};
    *nx = *ny = 1;
    *a = *b = *c = 0;
    *file = 0;
    *name = "Recorder";
    *profile = nullptr;
}

int recInit(int type, int, int width, int height, int dpiX, int dpiY, int left, int) {
    ++rec.inits;
    rec.initType = type;
    rec.initWidth = width;
    rec.initHeight = height;
    rec.initDpiX = dpiX;
    rec.initDpiY = dpiY;
    rec.initLeft = left;
    return rec.initResult;
}

int recBand(int width, unsigned char *data, int bytesPerRow, int firstRow, int rows, int type, unsigned char *) {
    Band b{width, bytesPerRow, firstRow, rows, type, {}};
    b.data.assign(data, data + size_t(bytesPerRow) * size_t(rows));
    rec.bands.push_back(std::move(b));
    return 0;
}

int recEnd(int status) {
    ++rec.ends;
    rec.endArg = status;
    return status;
}

// The renderer: bands of `bandRows` rows of the asked type, each pixel by
// `paint` (x, y of the page part); its calls are kept.
struct Call {
    int width, dpiX, firstRow, partHeight, type;
};
struct Painter {
    int bandRows = 64;
    int bandType = -1;  // -1: the job's
    int result = 0;
    void (*paint)(int x, int y, unsigned char *rgb) = nullptr;
    std::vector<Call> calls;
} painter;

int render(int width, int dpiX, int, int firstRow, int partHeight, int jobType, unsigned char **data, int *bytesPerRow,
           int *rows, int *bandType, unsigned char *palette) {
    painter.calls.push_back({width, dpiX, firstRow, partHeight, jobType});
    if (painter.result) return painter.result;
    const int n = std::min(painter.bandRows, partHeight - firstRow);
    const int type = painter.bandType >= 0 ? painter.bandType : jobType;
    const int bpp = type == PRINT_RGBA ? 4 : type == PRINT_INDEXED ? 1 : 3;
    auto *band = static_cast<unsigned char *>(std::calloc(size_t(width) * size_t(n), size_t(bpp)));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char rgb[3] = {200, 200, 200};
            if (painter.paint) painter.paint(x, firstRow + y, rgb);
            unsigned char *p = band + (size_t(y) * size_t(width) + size_t(x)) * size_t(bpp);
            if (bpp == 1) {
                p[0] = rgb[0] & 1;
            } else {
                std::memcpy(p, rgb, 3);
                if (bpp == 4) p[3] = 255;
            }
        }
    palette[0] = 0, palette[1] = 0, palette[2] = 0;
    palette[3] = 255, palette[4] = 255, palette[5] = 255;
    *data = band;
    *bytesPerRow = width * bpp;
    *rows = n;
    *bandType = type;
    return 0;
}

// The time-outs the job asks for.
struct Timeouts {
    std::vector<std::pair<int, int>> asked;  // ms, row
} timeouts;
int progressShown = 0;
std::string shownError, shownInfo;
int beeps = 0;
std::vector<std::string> loads;
const char *partNames[3] = {nullptr, nullptr, nullptr};

class PrintJob : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool messages = readMessageFile(Q_COMMON_DIR, "eng.txt");
        ASSERT_TRUE(messages);
        setSetupDefaults("/tmp/", 1);
        setSetupInt(SK_PRINT_TO_FILE, 1);
        setSetupInt(SK_PRINT_FILE_DST, 4);  // no destination: the recorder keeps the page
        printSettings = PrintSettings();
        printJobUi = PrintJobUi();
        printJobUi.showError = [](const char *t) { shownError = t; };
        printJobUi.showInformation = [](const char *t) { shownInfo = t; };
        printJobUi.beep = [] { ++beeps; };
        printJobUi.showProgress = [](bool s) { progressShown = s ? 1 : 0; };
        printJobUi.syncDelay = [] { return 7; };
        printJobUi.pagePartName = [](int part) { return partNames[part]; };
        printJobUi.forceLoad = [](const char *code) { loads.push_back(code); };
        registerPrinter(recInfo, recInit, recBand, recEnd);
        rec = Recorder();
        painter = Painter();
        timeouts = Timeouts();
        progressShown = 0;
        shownError.clear();
        shownInfo.clear();
        beeps = 0;
        loads.clear();
        partNames[1] = partNames[2] = nullptr;
        PrintSettings &ps = printSettings;
        ps.selectedPrinterSlot = -1;  // the recorder
        ps.printPixelType = PRINT_RGB;
        ps.printResolutionX = ps.printResolutionY = 300000;
    }
    // Runs the time-outs the job asked for until it ends.
    static void runTimeouts() {
        for (size_t i = 0; i < timeouts.asked.size() && i < 10000; ++i) runPrintBands(timeouts.asked[i].second);
    }
    static void withTimeouts() {
        printJobUi.addTimeout = [](int ms, int row) { timeouts.asked.emplace_back(ms, row); };
    }
    static int pagePixel(const Band &b, int x, int y, int c) {
        const int bpp = b.type == PRINT_RGBA ? 4 : 3;
        return b.data[size_t(y) * size_t(b.bytesPerRow) + size_t(x) * size_t(bpp) + size_t(c)];
    }
};

TEST_F(PrintJob, AnEmptyPageOnlyBeeps) {
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}}) {
        setPrintImageSize(w, h, 0, 0, 1);
        startPrintJob(render);
        EXPECT_EQ(rec.inits, 0);
        EXPECT_TRUE(painter.calls.empty());
    }
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(isPrintJobRunning(), 0);
}

// Up to 1310400 pixels the first band runs at once without the progress
// dialog; one row more waits ten X delays with the dialog shown. A second
// job while one runs does nothing.
TEST_F(PrintJob, LargePagesStartFromATimeoutWithProgress) {
    withTimeouts();
    setPrintImageSize(1300, 1008, 0, 0, 1);
    startPrintJob(render);
    EXPECT_EQ(painter.calls.size(), 1u);
    EXPECT_EQ(progressShown, 0);
    ASSERT_EQ(timeouts.asked.size(), 1u);
    EXPECT_EQ(timeouts.asked[0], std::make_pair(7, 64));  // the next band after one X delay
    runTimeouts();
    EXPECT_EQ(rec.ends, 1);
    EXPECT_EQ(rec.bands.size(), 16u);  // 1008 rows in bands of 64

    SetUp();
    withTimeouts();
    setPrintImageSize(1300, 1009, 0, 0, 1);
    startPrintJob(render);
    EXPECT_TRUE(painter.calls.empty());
    EXPECT_EQ(progressShown, 1);
    ASSERT_EQ(timeouts.asked.size(), 1u);
    EXPECT_EQ(timeouts.asked[0], std::make_pair(70, 0));
    EXPECT_EQ(isPrintJobRunning(), 1);
    // A second job now changes nothing.
    setPrintImageSize(10, 10, 0, 0, 1);
    EXPECT_EQ(startPrintJob(render), 4);
    EXPECT_EQ(rec.inits, 1);
    EXPECT_EQ(rec.initHeight, 1009);
    runTimeouts();
    EXPECT_EQ(progressShown, 0);
    EXPECT_EQ(isPrintJobRunning(), 0);
    EXPECT_EQ(rec.endArg, 0);
}

TEST_F(PrintJob, CancelBetweenBandsEndsWithOneAndItsMessage) {
    withTimeouts();
    setPrintImageSize(100, 300, 0, 0, 1);
    startPrintJob(render);
    ASSERT_EQ(timeouts.asked.size(), 1u);
    cancelPrintJob();
    runTimeouts();
    EXPECT_EQ(rec.ends, 1);
    EXPECT_EQ(rec.endArg, 1);
    EXPECT_EQ(rec.bands.size(), 1u);  // the band after the cancel is never made
    EXPECT_EQ(shownInfo, message(140));
    EXPECT_EQ(isPrintJobRunning(), 0);
}

// Indexed below 350 dpi: RGB bands gathered and sent as one indexed band;
// from 350 dpi on the indexed bands stream. The type comes back afterwards.
TEST_F(PrintJob, IndexedBelow350DpiIsReducedOnce) {
    struct Case {
        int dpi;
        size_t bands;
        int rendered;
    };
    for (const Case c : {Case{300000, 1, PRINT_RGB}, Case{349999, 1, PRINT_RGB}, Case{350000, 4, PRINT_INDEXED},
                         Case{360000, 4, PRINT_INDEXED}}) {
        SCOPED_TRACE(c.dpi);
        SetUp();
        printSettings.printPixelType = PRINT_INDEXED;
        printSettings.printResolutionX = printSettings.printResolutionY = c.dpi;
        setPrintImageSize(50, 200, 0, 0, 1);
        startPrintJob(render);
        EXPECT_EQ(rec.initType, PRINT_INDEXED);
        ASSERT_EQ(rec.bands.size(), c.bands);
        EXPECT_EQ(rec.bands[0].type, PRINT_INDEXED);
        EXPECT_EQ(painter.calls[0].type, c.rendered);
        if (c.bands == 1) {
            EXPECT_EQ(rec.bands[0].rows, 200);
        }
        EXPECT_EQ(printPixelType(), PRINT_INDEXED);
    }
}

TEST_F(PrintJob, VeryHighHorizontalResolutionsRenderNarrower) {
    struct Case {
        int x, y, factor;
    };
    for (const Case c : {Case{1440000, 720000, 2}, Case{2880000, 720000, 4}, Case{2880000, 1440000, 2},
                         Case{5760000, 2880000, 2}, Case{1440000, 1440000, 1}, Case{720000, 720000, 1}}) {
        SCOPED_TRACE(c.x);
        SCOPED_TRACE(c.y);
        SetUp();
        printSettings.printResolutionX = c.x;
        printSettings.printResolutionY = c.y;
        setPrintImageSize(1001, 20, 101, 5, 1);
        startPrintJob(render);
        EXPECT_EQ(rec.initWidth, 1001 / c.factor);
        EXPECT_EQ(rec.initLeft, 101 / c.factor);
        EXPECT_EQ(rec.initDpiX, c.x);
        ASSERT_FALSE(painter.calls.empty());
        EXPECT_EQ(painter.calls[0].width, 1001 / c.factor);
        EXPECT_EQ(painter.calls[0].dpiX, c.x / c.factor);
    }
}

// A page whose first row is red and last blue, with a green first column,
// leaves mirrored: blue first, red last, green in the last column.
TEST_F(PrintJob, MirroredPageTurnsBothWays) {
    setSetupInt(SK_VERTICAL_MIRROR_PRINT, 1);
    painter.bandRows = 3;
    painter.paint = [](int x, int y, unsigned char *rgb) {
        if (y == 0) rgb[0] = 255, rgb[1] = 0, rgb[2] = 0;
        if (y == 9) rgb[0] = 0, rgb[1] = 0, rgb[2] = 255;
        if (x == 0 && y > 0 && y < 9) rgb[0] = 0, rgb[1] = 255, rgb[2] = 0;
    };
    setPrintImageSize(6, 10, 0, 0, 1);
    startPrintJob(render);
    ASSERT_EQ(rec.bands.size(), 1u);
    const Band &b = rec.bands[0];
    EXPECT_EQ(b.rows, 10);
    EXPECT_EQ(pagePixel(b, 3, 0, 2), 255);  // blue first
    EXPECT_EQ(pagePixel(b, 3, 9, 0), 255);  // red last
    EXPECT_EQ(pagePixel(b, 5, 4, 1), 255);  // green last column
    EXPECT_EQ(pagePixel(b, 0, 4, 1), 200);
}

// Landscape: the renderer draws the page upright (width and height and the
// resolutions exchanged); the printer receives it turned a quarter.
TEST_F(PrintJob, LandscapePageIsTurnedAQuarter) {
    setSetupInt(SK_LANDSCAPE_PRINT, 1);
    printSettings.printResolutionX = 300000;
    printSettings.printResolutionY = 150000;
    painter.paint = [](int x, int y, unsigned char *rgb) {
        rgb[0] = static_cast<unsigned char>(x);
        rgb[1] = static_cast<unsigned char>(y);
        rgb[2] = 9;
    };
    setPrintImageSize(4, 7, 0, 0, 1);  // the printer's page: 4 wide, 7 high
    startPrintJob(render);
    ASSERT_FALSE(painter.calls.empty());
    EXPECT_EQ(painter.calls[0].width, 7);
    EXPECT_EQ(painter.calls[0].partHeight, 4);
    EXPECT_EQ(painter.calls[0].dpiX, 150000);
    ASSERT_EQ(rec.bands.size(), 1u);
    const Band &b = rec.bands[0];
    EXPECT_EQ(b.width, 4);
    EXPECT_EQ(b.rows, 7);
    // Page row i, column j holds the upright pixel of row j, column 6 - i.
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(pagePixel(b, j, i, 0), 6 - i) << i << "," << j;
            EXPECT_EQ(pagePixel(b, j, i, 1), j) << i << "," << j;
        }
    EXPECT_EQ(printResolutionX(), 300000);  // put back after the job
}

// Second and third fabric: three parts, the last takes the rest; the first
// fabric is loaded again at the end.
TEST_F(PrintJob, ThreeFabricsStackedOnThePage) {
    partNames[1] = "second.fab";
    partNames[2] = "third.fab";
    painter.bandRows = 10;
    setPrintImageSize(5, 32, 0, 0, 1);
    startPrintJob(render);
    EXPECT_EQ(loads, (std::vector<std::string>{"1", "2", "0"}));
    std::vector<int> heights, firsts;
    for (const Call &c : painter.calls) {
        heights.push_back(c.partHeight);
        firsts.push_back(c.firstRow);
    }
    EXPECT_EQ(heights, (std::vector<int>{10, 10, 12, 12}));
    EXPECT_EQ(firsts, (std::vector<int>{0, 0, 0, 10}));
    ASSERT_EQ(rec.bands.size(), 4u);
    EXPECT_EQ(rec.bands[3].firstRow, 30);
    EXPECT_EQ(rec.bands[3].rows, 2);
}

// Every status with its message and dialog.
TEST_F(PrintJob, StatusesAndTheirMessages) {
    struct Case {
        int initResult, renderResult, bandType;
        int endArg;
        int messageNumber;
        bool error;
    };
    for (const Case c : {Case{0, 0, -1, 0, 231, false}, Case{0, 2, -1, 2, 41, true}, Case{0, 3, -1, 3, 161, true},
                         Case{0, 4, -1, 4, 137, true}, Case{0, 0, PRINT_RGBA, 6, 221, true},
                         Case{3, 0, -1, -1, 137, true}}) {
        SCOPED_TRACE(c.messageNumber);
        SetUp();
        rec.initResult = c.initResult;
        painter.result = c.renderResult;
        painter.bandType = c.bandType;
        setPrintImageSize(8, 8, 0, 0, 1);
        startPrintJob(render);
        if (c.endArg >= 0) {
            EXPECT_EQ(rec.endArg, c.endArg);
        }
        EXPECT_EQ(c.error ? shownError : shownInfo.substr(0, std::strlen(message(231))), message(c.messageNumber));
        EXPECT_EQ(isPrintJobRunning(), 0);
    }
    // Printed to a printer, the end says 139.
    SetUp();
    setSetupInt(SK_PRINT_TO_FILE, 0);
    setSetupStr(SK_PRINT_COMMAND, "true");
    setPrintImageSize(8, 8, 0, 0, 1);
    startPrintJob(render);
    EXPECT_EQ(shownInfo, message(139));
    // A batch job leaves out only the progress dialog: its end is said as
    // ever.
    SetUp();
    printSettings.batchPrintMode = 1;
    setPrintImageSize(2000, 2000, 0, 0, 1);
    startPrintJob(render);
    EXPECT_EQ(shownInfo.substr(0, std::strlen(message(231))), message(231));
    EXPECT_EQ(progressShown, 0);
    printSettings.batchPrintMode = 0;
}

}  // namespace
