// The printed fabric: the band layout of a page part, the forked split of a
// fabric band (children, a failed fork, a child of the caller's own), RGBA
// order, face and back, the cut edge, the title band's sizes and texts, the
// legend's texts and swatches, the print palette and the page size of one
// repeat.
#include "sim_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/yarn_file.h"
#include "qbase/random.h"
#include "qprint.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "simulation/print/fabric_bands.h"
#include "simulation/print/multi_fabric.h"
#include "simulation/print/page_compose.h"
#include "simulation/print/page_header.h"
#include "motifc/userhost.h"
#include "simulation/print/print_fabric.h"
#include "simulation/print/print_job.h"
#include "simulation/render/band_fork.h"
#include "simulation/report/fabric_report.h"
#include "simulation/render/geometry.h"
#include "simulation/render/render_parts.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/weave_state.h"

namespace {

void setColour(int slot, int r, int g, int b) {
    ColorEntry &e = ThreadColorTable[slot];
    e.screenR = e.printR = uint8_t(r);
    e.screenG = e.printG = uint8_t(g);
    e.screenB = e.printB = uint8_t(b);
    e.L = e.a = e.b = 0;
    e.separatePrint = 0;
    setColorPixel(&e);
}

// Plain yarns (no fibres, no random effects) on a twill, two warp and two
// weft colours, 200 threads per 10 cm.
void fabric(const char *warp = "2A 3B", const char *weft = "3a 1b") {
    static const bool messages = readMessageFile(Q_COMMON_DIR, "eng.txt");
    ASSERT_TRUE(messages);
    setSetupDefaults("/tmp/", 1);
    resetSimulationWorld();
    static bool started = false;
    if (!started) {
        qbase::seedRandom(1);
        fillIrregularityTable();
        buildYarnShadeMaps();
        started = true;
    }
    if (!ThreadColorTable) {
        ASSERT_TRUE(makeThreadColourTables());
    }
    resetRenderSwitches();
    setRenderTestSeed(1, 7);
    forceJitter = 0;
    forgetJitterTables();
    for (int k = 0; k < kYarnRecords; ++k) resetYarnRecord(&yarnTable[k]);
    for (int k = 0; k < kYarnRecords; ++k) yarnTable[k].hairProbability = 0;
    setWeaveRows({"11..", ".11.", "..11", "1..1"});
    ASSERT_TRUE(setPatternFromText(0, warp));
    rebuildThreadSequence(0);
    ASSERT_TRUE(setPatternFromText(1, weft));
    rebuildThreadSequence(1);
    setColour(0, 200, 40, 30);
    setColour(1, 30, 160, 90);
    setColour(25, 20, 60, 210);
    setColour(26, 240, 220, 10);
    setColour(kBackgroundSlot, 255, 255, 255);
    fabricProperties.warpDensity = fabricProperties.weftDensity = 200;
    simulationShown = 1;
    colouredWeaveFlag = 1;
    SimulationQuality = 0;
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    for (int k = 0; k < kThreadColors; ++k) preparedYarns[k].count = -1;
    qbase::seedRandom(3);
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    prepareRenderTables();
    setSetupInt(SK_PRINT_TITLE, 0);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, 0, 0);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, 0, 1);
    setSetupInt(SK_CUT_PRINT, 0);
    setSetupInt(SK_PRINT_FACE_BACK, 0);
    drawPrintText = nullptr;
    printBandObserver = nullptr;
}

// The legend mode of PRINT_YARNS_WARP_WEFT=: 0 none, 1 both, 2 warp, 3 weft.
void legend(int mode) {
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, mode == 1 || mode == 2, 0);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, mode == 1 || mode == 3, 1);
}

struct Band {
    std::vector<uint8_t> px;
    int bytesPerRow = 0, rows = 0, type = 0, status = 0;
    uint8_t palette[768] = {};
};

Band band(int width, int dpi, int firstRow, int partHeight, int type) {
    Band b;
    unsigned char *data = nullptr;
    b.status = renderFabricInBands(width, dpi, dpi, firstRow, partHeight, type, &data, &b.bytesPerRow, &b.rows, &b.type,
                                   b.palette);
    if (data) b.px.assign(data, data + size_t(b.bytesPerRow) * size_t(b.rows));
    std::free(data);
    return b;
}

// ---- Band layout --------------------------------------------------------------

struct Planned {
    int kind, rows, line;
    bool operator==(const Planned &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Planned &p) {
    return o << "{" << p.kind << "," << p.rows << "," << p.line << "}";
}

// What a recording printer receives: the renderer's bands in order.
std::vector<Planned> observed;
int recInit(int, int, int, int, int, int, int, int) { return 0; }
int recBand(int, unsigned char *, int, int, int, int, unsigned char *) { return 0; }
int recEnd(int status) { return status; }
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

TEST(FabricPrintBands, LayoutOfAPagePart) {
    constexpr int T = kTitleBand, F = kFabricBand, L = kLegendBand;
    struct Case {
        const char *what;
        int title, legendMode, height;
        std::vector<Planned> bands;
    };
    const Case cases[] = {
        {"title and both legends", 1, 1, 1000,
         {{T, 82, 0}, {F, 250, 0}, {F, 250, 0}, {F, 136, 0}, {L, 141, 0}, {L, 141, 1}}},
        {"no title", 0, 1, 1000, {{F, 250, 0}, {F, 250, 0}, {F, 218, 0}, {L, 141, 0}, {L, 141, 1}}},
        {"weft legend only", 1, 3, 1000, {{T, 82, 0}, {F, 250, 0}, {F, 250, 0}, {F, 250, 0}, {F, 27, 0}, {L, 141, 1}}},
        {"warp legend only", 0, 2, 400, {{F, 300, 0}, {L, 100, 0}}},
        {"shorter than title and legends", 1, 1, 100, {{T, 50, 0}, {L, 25, 0}, {L, 25, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fabric();
        setSetupInt(SK_PRINT_TITLE, c.title);
        setSetupInt(SK_PRINT_TITLE_MM, 7);
        legend(c.legendMode);
        // Through a print job, as the printer receives the bands.
        printSettings = PrintSettings();
        printJobUi = PrintJobUi();
        setSetupInt(SK_PRINT_TO_FILE, 1);
        setSetupInt(SK_PRINT_FILE_DST, 4);
        registerPrinter(recInfo, recInit, recBand, recEnd);
        printSettings.selectedPrinterSlot = -1;
        printSettings.printPixelType = PRINT_RGB;
        printSettings.printResolutionX = printSettings.printResolutionY = 300000;
        observed.clear();
        printBandObserver = [](int kind, int rows) { observed.push_back({kind, rows, 0}); };
        setPrintImageSize(40, c.height, 0, 0, 1);
        EXPECT_EQ(startPrintJob(renderFabricInBands), 0);
        // The legend lines the plan gives for the same rows.
        int row = 0;
        for (Planned &p : observed) {
            p.line = planPrintBand(300000, row, c.height).legendLine;
            if (p.kind != L) p.line = 0;
            row += p.rows;
        }
        EXPECT_EQ(observed, c.bands);
        EXPECT_EQ(row, c.height);
    }
    printBandObserver = nullptr;
}

TEST(FabricPrintBands, BilevelJobsAndEmptyWidthsAreRefused) {
    fabric();
    EXPECT_EQ(band(40, 300000, 0, 100, PRINT_BILEVEL).status, 6);
    EXPECT_EQ(band(0, 300000, 0, 100, PRINT_RGB).status, 6);
}

// ---- Forked split ---------------------------------------------------------------

class FabricPrintSplit : public ::testing::Test {
protected:
    void SetUp() override {
        fabric();
        ASSERT_TRUE(makeHeadlessSegment());
    }
    void TearDown() override {
        releaseHeadlessSegment();
        ProcessCount = 1;
        failForks = 0;
    }
};

// The band of a 250-row page part, 120 wide, rendered one piece
// after the other in the process, each piece seeded as the band of its
// process (children k = 0.., the parent the last): what the split must give.
std::vector<uint8_t> sequentialBand(int processes, int childRows) {
    std::vector<uint8_t> px(size_t(120) * 250 * 3, 0);
    for (int k = 0; k < processes; ++k) {
        const int first = k * childRows, rows = k + 1 < processes ? childRows : 250 - first;
        seedRenderBand(k, 0);
        renderFabricRect(px.data() + size_t(first) * 360, 360, 3, 0, first, 120, rows, 250, 300000, 300000, 1, 0, 0);
    }
    renderBandIndex = 0;
    return px;
}

TEST_F(FabricPrintSplit, ChildrenShareTheBandAndTheParentTakesTheRest) {
    ProcessCount = 1;
    const int before = forkedChildren;
    const Band one = band(120, 300000, 0, 250, PRINT_RGB);
    EXPECT_EQ(forkedChildren, before);  // no child
    EXPECT_EQ(lastPrintSplit.children, 0);
    EXPECT_EQ(lastPrintSplit.parentRows, 250);
    EXPECT_TRUE(one.px == sequentialBand(1, 0));
    ProcessCount = 4;
    const Band split = band(120, 300000, 0, 250, PRINT_RGB);
    EXPECT_EQ(forkedChildren - before, 3);
    EXPECT_EQ(lastPrintSplit.children, 3);
    EXPECT_EQ(lastPrintSplit.childRows, 62);
    EXPECT_EQ(lastPrintSplit.parentRows, 64);
    ASSERT_EQ(split.rows, 250);
    // Every child's rows where they belong, rendered as that band.
    EXPECT_TRUE(split.px == sequentialBand(4, 62));
}

// Every fabric band of a page is split alike: the second and third bands
// of a part are shared out as the first (they were rendered in one process
// when the first split band had taken longer a pixel).
TEST_F(FabricPrintSplit, EveryFabricBandIsSplit) {
    ProcessCount = 4;
    int row = 0;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Band b = band(120, 300000, row, 1000, PRINT_RGB);
        EXPECT_EQ(b.status, 0);
        EXPECT_EQ(b.rows, 250);
        EXPECT_EQ(lastPrintSplit.children, 3);
        EXPECT_EQ(lastPrintSplit.childRows, 62);
        EXPECT_EQ(lastPrintSplit.parentRows, 64);
        row += b.rows;
    }
}

TEST_F(FabricPrintSplit, AFailedForkIsRenderedByTheParent) {
    ProcessCount = 4;
    failForks = 1;
    testing::internal::CaptureStderr();
    const Band split = band(120, 300000, 0, 250, PRINT_RGB);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The fork failed!"), std::string::npos);
    EXPECT_EQ(lastPrintSplit.failed, 1);
    EXPECT_EQ(lastPrintSplit.children, 2);
    EXPECT_EQ(split.status, 0);
    // The rows of the child that never started are there all the same.
    EXPECT_TRUE(split.px == sequentialBand(4, 62));
}

TEST_F(FabricPrintSplit, SplitBandsAreAsTallAsTheSharedImageTakes) {
    // A part of 1000 rows: 250 rows a band whether split or not; a shared
    // image of fewer rows of the band's width limits a split band to them.
    EXPECT_EQ(planPrintBand(300000, 0, 1000).rows, 250);
    EXPECT_EQ(planPrintBand(300000, 0, 1000, 4, 5000).rows, 250);
    EXPECT_EQ(planPrintBand(300000, 0, 1000, 4, 200).rows, 200);
    EXPECT_EQ(planPrintBand(300000, 0, 1000, 1, 200).rows, 250);
    EXPECT_EQ(planPrintBand(300000, 900, 1000, 4, 5000).rows, 100);
}

TEST_F(FabricPrintSplit, AChildOfTheCallersOwnIsNotReaped) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t own = fork();
    ASSERT_GE(own, 0);
    if (own == 0) {
        char c;
        close(pipeFds[1]);
        while (read(pipeFds[0], &c, 1) < 0) {
        }
        _exit(7);
    }
    close(pipeFds[0]);
    ProcessCount = 4;
    band(120, 300000, 0, 1000, PRINT_RGB);
    int status = 0;
    EXPECT_EQ(waitpid(own, &status, WNOHANG), 0);  // still there, still ours
    close(pipeFds[1]);
    ASSERT_EQ(waitpid(own, &status, 0), own);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(FabricPrintSplit, RgbaBandsComeInRedGreenBlueAlphaOrder) {
    const Band rgb = band(60, 300000, 0, 300, PRINT_RGB);
    const Band rgba = band(60, 300000, 0, 300, PRINT_RGBA);
    ASSERT_EQ(rgba.type, PRINT_RGBA);
    ASSERT_EQ(rgba.bytesPerRow, 240);
    int checked = 0;
    for (int y = 0; y < rgb.rows; y += 7)
        for (int x = 0; x < 60; x += 5) {
            const uint8_t *a = rgba.px.data() + size_t(y) * 240 + size_t(x) * 4;
            const uint8_t *b = rgb.px.data() + size_t(y) * 180 + size_t(x) * 3;
            if (a[3] != 255) continue;  // a gap between threads
            EXPECT_EQ(a[0], b[0]);
            EXPECT_EQ(a[1], b[1]);
            EXPECT_EQ(a[2], b[2]);
            ++checked;
        }
    EXPECT_GT(checked, 100);
}

// ---- Face and back --------------------------------------------------------------

TEST_F(FabricPrintSplit, FaceAndBackSideBySideWithASoftSeam) {
    const std::vector<uint8_t> warpBefore(weaveState.warpThreadColors.begin(), weaveState.warpThreadColors.begin() + 40);
    const Band face100 = band(100, 300000, 0, 300, PRINT_RGB);
    const Band face200 = band(200, 300000, 0, 300, PRINT_RGB);
    setSetupInt(SK_PRINT_FACE_BACK, 1);
    EXPECT_TRUE(band(100, 300000, 0, 300, PRINT_RGB).px == face100.px);  // too narrow: the face only
    const Band both = band(200, 300000, 0, 300, PRINT_RGB);
    // Turned back afterwards.
    EXPECT_EQ(std::vector<uint8_t>(weaveState.warpThreadColors.begin(), weaveState.warpThreadColors.begin() + 40),
              warpBefore);
    const int mm3 = 300000 * 3 / 25400;          // 35
    for (int y = 0; y < both.rows; y += 25) {
        const uint8_t *row = both.px.data() + size_t(y) * size_t(both.bytesPerRow);
        // The face left of the seam as the face alone.
        EXPECT_EQ(std::memcmp(row, face200.px.data() + size_t(y) * size_t(face200.bytesPerRow), size_t(100 - mm3) * 3), 0);
        // The seam: mm3 pixels ramping u x 255 / mm3 in every byte.
        int start = -1;
        for (int x = 100 - mm3 / 2; x <= 100 + mm3 / 2 && start < 0; ++x) {
            bool ramp = true;
            for (int u = 0; u < mm3 && ramp; ++u)
                for (int c = 0; c < 3; ++c) ramp = ramp && row[size_t(x + u) * 3 + size_t(c)] == u * 255 / mm3;
            if (ramp) start = x;
        }
        EXPECT_GE(start, 0) << "row " << y;
    }
}

// ---- Cut edge ------------------------------------------------------------------------

TEST(FabricPrintCut, PinkedEdgeOnFourSides) {
    // A band of 16 page rows, 12 wide: title rows 0..3, fabric 4..11, legend
    // 12..15; 3 mm = 3 columns and 2 rows. '.' cut, '#' fabric.
    const char *expected[16] = {
        "############", "############", "############", "############",
        "...##....##.", "..####..####", "..########..", "...######...",
        ".##########.", "############", "..####..##..", "...##.......",
        "############", "############", "############", "############"};
    std::vector<uint8_t> one(12 * 16, 7);
    drawCutEdge(one.data(), 12, 12, 16, 0, 16, 2, 1, 4, 4, 3, 2);
    std::vector<uint8_t> rgba(12 * 16 * 4, 9);
    drawCutEdge(rgba.data(), 48, 12, 16, 0, 16, 2, 4, 4, 4, 3, 2);
    for (int y = 0; y < 16; ++y) {
        std::string got, alpha;
        for (int x = 0; x < 12; ++x) {
            got += one[size_t(y) * 12 + size_t(x)] == kPrintPaper ? '.' : '#';
            alpha += rgba[size_t(y) * 48 + size_t(x) * 4 + 3] == 0 ? '.' : '#';
        }
        EXPECT_EQ(got, expected[y]) << "row " << y;
        EXPECT_EQ(alpha, expected[y]) << "row " << y;
    }
    // A band from page row 8 on cuts the same rows of the page.
    std::vector<uint8_t> lower(12 * 4, 7);
    drawCutEdge(lower.data(), 12, 12, 4, 8, 16, 2, 1, 4, 4, 3, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(lower[size_t(y) * 12 + size_t(x)] == kPrintPaper, expected[8 + y][x] == '.') << x << "," << y;
}

TEST(FabricPrintCut, LooseThreadsOnlyRunIntoTheCut) {
    qbase::seedRandom(5);
    std::vector<uint8_t> one(60 * 40, 7);
    drawCutEdge(one.data(), 60, 60, 40, 0, 40, 1, 1, 0, 0, 8, 8);
    std::vector<uint8_t> clean(60 * 40, 7);
    drawCutEdge(clean.data(), 60, 60, 40, 0, 40, 2, 1, 0, 0, 8, 8);
    int grey = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        if (one[i] == kPrintGrey) {
            ++grey;
            EXPECT_EQ(clean[i], kPrintPaper) << i;  // a loose thread lies in the cut
        } else {
            EXPECT_EQ(one[i], clean[i]) << i;
        }
    }
    EXPECT_GT(grey, 0);
    // An L*a*b* band of the same page: the cut is white (L* 100, a* b* 0)
    // and the loose threads the page's grey (L* 50), not bytes of RGB.
    qbase::seedRandom(5);
    std::vector<uint8_t> lab(60 * 40 * 3, 7);
    drawCutEdge(lab.data(), 180, 60, 40, 0, 40, 1, 3, 0, 0, 8, 8, true);
    for (size_t i = 0; i < one.size(); ++i) {
        const uint8_t *p = lab.data() + 3 * i;
        const std::string got = std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
        const char *want = one[i] == kPrintGrey ? "128,0,0" : one[i] == kPrintPaper ? "255,0,0" : "7,7,7";
        ASSERT_EQ(got, want) << i;
    }
}

// ---- Title band --------------------------------------------------------------------

struct TextCall {
    int x, y, height;
    std::string text;
};
std::vector<TextCall> drawn;
// Text as blocks of height x (height / 2) a character.
int blockText(uint8_t *band, int stride, int bandWidth, int bandRows, int x, int y, int height, const char *text,
              uint8_t colour) {
    const int w = int(std::strlen(text)) * height / 2;
    if (!band) return w;
    drawn.push_back({x, y, height, text});
    for (int yy = std::max(0, y - height * 3 / 4); yy < std::min(bandRows, y); ++yy)
        for (int xx = std::max(0, x); xx < std::min(bandWidth, x + w); ++xx)
            band[size_t(yy) * size_t(stride) + size_t(xx)] = colour;
    return w;
}

TEST(FabricPrintTitle, TitleSizesAndTheRightHandTexts) {
    fabric();
    drawPrintText = blockText;
    setSetupInt(SK_PRINT_TITLE_USER, 1);
    struct Case {
        const char *title;
        int width;
        std::vector<std::pair<int, std::string>> lines;  // height, text
        bool rightTexts;
    };
    const Case cases[] = {
        {"ab cd ef gh", 2000, {{90, "ab cd ef gh"}}, true},      // 11 x 45 = 495, x 1.2 <= 2000
        {"ab cd ef gh", 400, {{50, "ab cd ef gh"}}, true},       // 11 x 25 = 275 x 1.2 < 400
        {"ab cd ef gh", 300, {{50, "ab cd"}, {50, "ef gh"}}, true},  // split after the middle
        {"abcdefghijk", 300, {{50, "abcdefghijk"}}, false},      // no blank: one line at 0.5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.width));
        std::vector<uint8_t> px(size_t(c.width) * 100, 0);
        drawn.clear();
        drawPageHeader(px.data(), c.width, c.width, 100, c.title, 0);
        ASSERT_GE(drawn.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(drawn[i].height, c.lines[i].first);
            EXPECT_EQ(drawn[i].text, c.lines[i].second);
            EXPECT_EQ(drawn[i].x, 0);
        }
        if (c.lines.size() == 2) {
            EXPECT_GT(drawn[1].y, drawn[0].y);
        }
        // The right-hand texts only when the title ends before 4/5 of the width.
        EXPECT_EQ(!std::string(pageHeaderRightText(1)).empty(), c.rightTexts);
        EXPECT_EQ(px[0], kPrintPaper);  // background 254, text 255
        EXPECT_NE(std::find(px.begin(), px.end(), kPrintInk), px.end());
    }
    drawPrintText = nullptr;
}

// The user line: the user drop-down's label, the user's name and the
// drop-down's text; the host's name is not shown.
TEST(FabricPrintTitle, UserLineCarriesTheLabelAndTheUser) {
    fabric();
    drawPrintText = blockText;
    setSetupInt(SK_PRINT_TITLE_USER, 1);
    setSetupInt(SK_PRINT_TITLE_DATE, 0);
    captureUserHostDate();
    userName = "mara", hostName = "loomroom";
    fabricProperties.designer = "Jane";
    std::vector<uint8_t> px(size_t(2000) * 100, 0);
    drawPageHeader(px.data(), 2000, 2000, 100, "ab", 0);
    EXPECT_EQ(std::string(pageHeaderRightText(0)), std::string(" ") + message(955) + ":mara Jane");
    fabricProperties.designer.clear();
    setSetupInt(SK_PRINT_TITLE_USER, 0);
    drawPrintText = nullptr;
}

TEST(FabricPrintTitle, TemplateSeparatorsOfEmptyPartsAreLeftOut) {
    fabric();
    drawPrintText = blockText;
    setSetupInt(SK_PRINT_TITLE, 1);
    setSetupInt(SK_USE_NAME_PROPERTY, 1);
    const std::string name = fabricProperties.fabricName;
    const struct {
        const char *format, *variant, *title;
    } cases[] = {{"$1$2$3/$4 $5", "", "Twill"}, {"$1$2$3/$4 $5", "Red", "Twill/Red"}, {"$1 / $4", "", "Twill"}};
    for (const auto &c : cases) {
        setSetupStr(SK_HTML_NAME_FORMAT, c.format);
        fabricProperties.fabricName = "Twill";
        fabricProperties.variant = c.variant;
        drawn.clear();
        const Band b = band(600, 300000, 0, 1000, PRINT_RGB);
        ASSERT_FALSE(drawn.empty()) << c.format;
        EXPECT_EQ(drawn[0].text, c.title) << c.format;
    }
    fabricProperties.fabricName = name;
    fabricProperties.variant.clear();
    drawPrintText = nullptr;
}

TEST(FabricPrintTitle, FabricDataLinesInInches) {
    fabric();
    setSetupInt(SK_METRIC_SYSTEM, 0);
    computeFieldUnitFlags();
    fabricProperties.warpDensity = 400;  // per 10 cm: 101.6 per inch
    fabricProperties.weftDensity = 250;  // 63.5
    weaveState.ends = 8;
    weaveState.picks = 6;
    weaveState.shafts = 4;
    EXPECT_EQ(fabricDataLine(0), "Warp density: 101.6/1 in ");
    EXPECT_EQ(fabricDataLine(1), "Weft density: 63.5/1 in ");
    EXPECT_EQ(fabricDataLine(2), "Weave: 8x6; 4 Shafts ");
    weaveState.shafts = 30;  // not below 30: no shaft count
    EXPECT_EQ(fabricDataLine(2), "Weave: 8x6");
    setSetupInt(SK_METRIC_SYSTEM, 1);
    computeFieldUnitFlags();
    EXPECT_EQ(fabricDataLine(0), "Warp density: 40/1 cm ");
}

TEST(FabricPrintTitle, TextStripAboveTheBottomOfTheFabric) {
    fabric();
    drawPrintText = blockText;
    setSetupStr(SK_WATERMARK_TEXT, "(R)");
    setSetupStr(SK_CUSTOM_PRINT_TEXT, "Sample");
    setSetupInt(SK_CUT_PRINT, 2);
    // The page part's rows that hold black text, band by band.
    auto inkRows = [](int strip) {
        printTextStrip = strip;
        std::vector<int> ink;
        for (int row = 0; row < 1000;) {
            const Band b = band(400, 300000, row, 1000, PRINT_RGB);
            if (b.rows < 1) break;
            for (int y = 0; y < b.rows; ++y)
                for (int x = 70; x < 330; ++x) {
                    const uint8_t *p = b.px.data() + size_t(y) * size_t(b.bytesPerRow) + size_t(x) * 3;
                    if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                        ink.push_back(row + y);
                        break;
                    }
                }
            row += b.rows;
        }
        return ink;
    };
    EXPECT_TRUE(inkRows(0).empty());
    const std::vector<int> ink = inkRows(1 | 2);
    printTextStrip = 0;
    drawPrintText = nullptr;
    ASSERT_FALSE(ink.empty());
    // 3 mm = 35 rows: the strip lies in rows 860..929.
    EXPECT_GE(ink.front(), 860);
    EXPECT_LT(ink.back(), 930);
    EXPECT_EQ(printTextStripText().size(), 0u);
    printTextStrip = 3;
    EXPECT_EQ(printTextStripText(), " (R)  Sample ");
    printTextStrip = 0;
}

TEST(FabricPrintTitle, LogoAtEitherEnd) {
    fabric();
    drawPrintText = blockText;
    // A 4 x 2 logo, red on its left half and blue on its right: at 40 rows
    // it is 80 pixels wide.
    printLogo = PrintLogo();
    printLogo.width = 4;
    printLogo.height = 2;
    printLogo.colours = 2;
    printLogo.pixels = {182, 182, 183, 183, 182, 182, 183, 183};
    const unsigned char red[3] = {200, 10, 20}, blue[3] = {10, 20, 200};
    std::memcpy(printLogo.palette, red, 3);
    std::memcpy(printLogo.palette + 3, blue, 3);
    struct Case {
        int mode, width;
        int logoX;   // -1: no logo
        int titleX;  // where the title's ink starts
    };
    const Case cases[] = {
        {2, 400, 320, 0},   // at the right
        {1, 400, 0, 80},    // at the left, the title moved right
        {0, 400, -1, 0},    // switched off
        {2, 240, -1, 0},    // three logo widths do not fit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode * 1000 + c.width);
        setSetupInt(SK_PRINT_LOGO, c.mode);
        std::vector<uint8_t> band(size_t(c.width) * 40, 0);
        unsigned char palette[768] = {};
        drawPageHeader(band.data(), c.width, c.width, 40, "ab", 0, nullptr, palette, PRINT_RGB);
        auto at = [&](int x, int y) { return band[size_t(y) * size_t(c.width) + size_t(x)]; };
        EXPECT_EQ(at(c.titleX + 5, 20), kPrintInk);
        if (c.titleX > 0) {
            EXPECT_NE(at(5, 20), kPrintInk);
        }
        if (c.logoX < 0) {
            EXPECT_EQ(std::count(band.begin(), band.end(), uint8_t(182)), 0);
            continue;
        }
        for (int y : {0, 20, 39}) {
            EXPECT_EQ(at(c.logoX + 10, y), 182) << y;
            EXPECT_EQ(at(c.logoX + 70, y), 183) << y;
        }
        EXPECT_EQ(std::count(band.begin(), band.end(), uint8_t(182)), 40 * 40);
        EXPECT_EQ(std::memcmp(palette + 3 * 182, red, 3), 0);
        EXPECT_EQ(std::memcmp(palette + 3 * 183, blue, 3), 0);
    }
    // L*a*b* pages get the logo's colours as L*a*b* bytes.
    setSetupInt(SK_PRINT_LOGO, 2);
    std::vector<uint8_t> band(size_t(400) * 40, 0);
    unsigned char palette[768] = {};
    drawPageHeader(band.data(), 400, 400, 40, "ab", 0, nullptr, palette, PRINT_LAB);
    ColorEntry e = {};
    e.printR = e.screenR = 200;
    e.printG = e.screenG = 10;
    e.printB = e.screenB = 20;
    uint8_t lab[3];
    labBytesOfColor(e, lab);
    EXPECT_EQ(std::memcmp(palette + 3 * 182, lab, 3), 0);
    EXPECT_NE(std::memcmp(palette + 3 * 182, red, 3), 0);
    // Pages that give no palette (the weave draft) print no logo.
    std::fill(band.begin(), band.end(), 0);
    drawPageHeader(band.data(), 400, 400, 40, "ab", 0);
    EXPECT_EQ(std::count(band.begin(), band.end(), uint8_t(182)), 0);
    printLogo = PrintLogo();
    drawPrintText = nullptr;
}

// The logo and the right-hand texts depend on where the title itself ends;
// the labelled lines of styles 2 and 3 go after the title and give way.
TEST(FabricPrintTitle, LogoAndRightTextsFollowTheTitleNotItsLines) {
    fabric();
    drawPrintText = blockText;
    setSetupInt(SK_PRINT_TITLE_USER, 1);
    printLogo = PrintLogo();
    printLogo.width = 4;
    printLogo.height = 2;
    printLogo.pixels = {182, 182, 183, 183, 182, 182, 183, 183};
    // At 40 rows: the title "ab" is 36 pixels wide at 0.9 H, a line
    // character 10 pixels at 0.5 H, the logo 80 pixels.
    struct Case {
        int logoMode, width, chars;  // chars: the longer labelled line's length
        bool lines, logo, rightTexts;
    };
    const Case cases[] = {
        {0, 400, 31, true, false, true},   // title + lines end at 356 >= 320, the title at 36 < 320
        {0, 400, 20, true, false, true},   // both well before 4/5
        {0, 400, 37, true, false, true},   // lines do not fit: drawn all the same, cut at the edge
        {2, 600, 50, true, true, true},    // lines (to 546) + logo do not fit: both, the logo over them
        {2, 600, 40, true, true, true},    // both fit (446 + 80 < 600)
        {1, 600, 40, true, true, true},    // logo at the left: both fit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.logoMode) + " " + std::to_string(c.width) + " " + std::to_string(c.chars));
        setSetupInt(SK_PRINT_LOGO, c.logoMode);
        const std::string text(size_t(c.chars) - 9, 'x');  // "Quality: " + text + " "
        PageHeaderLines lines;
        lines.label[0] = "Quality";
        lines.text[0] = text.c_str();
        lines.label[1] = "Set";
        lines.text[1] = "7";
        std::vector<uint8_t> px(size_t(c.width) * 40, 0);
        unsigned char palette[768] = {};
        drawn.clear();
        drawPageHeader(px.data(), c.width, c.width, 40, "ab", 2, &lines, palette, PRINT_RGB);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[0].text, "ab");
        const bool linesDrawn = std::any_of(drawn.begin(), drawn.end(), [&](const TextCall &d) {
            return d.text == "Quality: " + text + " ";
        });
        EXPECT_EQ(linesDrawn, c.lines);
        if (c.lines) {
            EXPECT_EQ(drawn[1].x, 36 + 10);
        }
        EXPECT_EQ(std::count(px.begin(), px.end(), uint8_t(182)) > 0, c.logo);
        EXPECT_EQ(!std::string(pageHeaderRightText(1)).empty(), c.rightTexts);
    }
    setSetupInt(SK_PRINT_LOGO, 0);
    printLogo = PrintLogo();
    drawPrintText = nullptr;
}

TEST(FabricPrintTitle, ColourLabelsOnTheirColours) {
    fabric();
    drawPrintText = blockText;
    setSetupInt(SK_CUT_PRINT, 2);
    // A dark and a light overprint colour, a line that is no colour, and
    // eleven more: ten labels at most.
    std::vector<std::string> &lines = fabricProperties.overprintColourLines;
    lines = {"20 30 120 20 30 120 0 0 0\x01" "B1\x01Navy", "not a colour", "250 240 100 250 240 100 0 0 0\x01Y2\x01Lemon"};
    for (int i = 0; i < 11; ++i) lines.push_back("1 2 3");
    const std::vector<OverprintLabel> labels = overprintLabels();
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_EQ(labels[0].text, "B1 Navy");
    EXPECT_EQ(labels[1].text, "Y2 Lemon");
    EXPECT_EQ(labels[2].text, " ");
    EXPECT_EQ(int(labels[1].r) * 65536 + labels[1].g * 256 + labels[1].b, 250 * 65536 + 240 * 256 + 100);
    // The strip's rows (860..929 of the part): each label's colour with white
    // text on navy and black text on lemon; nothing without the toggle.
    auto strip = [](int bits, int type) {
        printTextStrip = bits;
        std::map<uint32_t, int> count;
        for (int row = 0; row < 1000;) {
            const Band b = band(2000, 300000, row, 1000, type);
            if (b.rows < 1) break;
            const int bpp = type == PRINT_RGB || type == PRINT_LAB ? 3 : 1;
            for (int y = std::max(0, 860 - row); y < std::min(b.rows, 930 - row); ++y)
                for (int x = 70; x < 1860; ++x) {
                    const uint8_t *p = b.px.data() + size_t(y) * size_t(b.bytesPerRow) + size_t(x) * size_t(bpp);
                    ++count[bpp == 1 ? p[0] : uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
                }
            row += b.rows;
        }
        return count;
    };
    std::map<uint32_t, int> none = strip(0, PRINT_RGB);
    EXPECT_EQ(none.count(0x141e78), 0u);
    std::map<uint32_t, int> rgb = strip(4, PRINT_RGB);
    EXPECT_GT(rgb[0x141e78], 500);  // navy
    EXPECT_GT(rgb[0xfaf064], 500);  // lemon
    EXPECT_GT(rgb[0xffffff], 500);  // text on navy
    EXPECT_GT(rgb[0x000000], 500);  // text on lemon
    // Bands of one byte a pixel: the text as ink on paper.
    std::map<uint32_t, int> indexed = strip(4, PRINT_INDEXED);
    EXPECT_GT(indexed[kPrintInk], 500);
    // An L*a*b* job: the label colours and the text as L*a*b* bytes.
    std::map<uint32_t, int> lab = strip(4, PRINT_LAB);
    auto labOf = [](uint8_t r, uint8_t g, uint8_t b) {
        ColorEntry e{};
        e.screenR = r, e.screenG = g, e.screenB = b;
        uint8_t out[3];
        labBytesOfColor(e, out);
        return uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | out[2];
    };
    EXPECT_GT(lab[labOf(20, 30, 120)], 500);
    EXPECT_GT(lab[labOf(250, 240, 100)], 500);
    EXPECT_GT(lab[0xff0000], 500);  // white text: L* 100
    EXPECT_GT(lab[0x000000], 500);
    EXPECT_EQ(lab.count(0x141e78), 0u);
    printTextStrip = 0;
    drawPrintText = nullptr;
    lines.clear();
    setSetupInt(SK_CUT_PRINT, 0);
}

// ---- Legend and palette ------------------------------------------------------------

TEST(FabricPrintLegend, LongPatternTitleIsCut) {
    fabric();
    setSetupInt(SK_PRINT_WW_PATTERN, 1);
    const std::string before = patternFieldTexts[0];
    patternFieldTexts[0] = std::string(600, '1');
    const std::string title = colorLegendTitle(0);
    patternFieldTexts[0] = before;
    EXPECT_EQ(title.size(), 508u);
    EXPECT_EQ(title.substr(0, 9), "Warp[2]: ");
    EXPECT_EQ(title.substr(505), "...");
    setSetupInt(SK_PRINT_WW_PATTERN, 0);
    EXPECT_EQ(colorLegendTitle(1), "Weft");
}

TEST(FabricPrintLegend, ColourTextsUnderTheSwatch) {
    fabric();
    ColorEntry &e = ThreadColorTable[1];
    std::free(e.name);
    e.name = strdup("Sand");
    setSetupInt(SK_PRINT_LABEL_YARN, 0);
    setSetupInt(SK_PRINT_LABEL_COLOR, 2 | 16);
    EXPECT_EQ(colorLegendDataText(1), "Sand  * 30 160 90");  // named, no L*a*b*
    e.L = 6543, e.a = -1210, e.b = 305;
    setSetupInt(SK_PRINT_LABEL_COLOR, 2 | 8);
    EXPECT_EQ(colorLegendDataText(1), "Sand  65.43 -12.10 3.05 ");
    setSetupInt(SK_PRINT_LABEL_COLOR, 0);
    setSetupInt(SK_PRINT_WW_ABC, 1);
    EXPECT_EQ(colorLegendSwatchText(1), " B ");
    EXPECT_EQ(colorLegendSwatchText(26), " b ");
    EXPECT_EQ(colorLegendSwatchText(49).substr(0, 3), " y ");
}

TEST(FabricPrintLegend, SwatchesCarryThePrintColours) {
    fabric();
    setSetupInt(SK_PRINT_WW_ABC, 1);
    drawPrintText = blockText;
    const int W = 300, H = 100;
    std::vector<uint8_t> px(size_t(W) * H, 0);
    unsigned char palette[768] = {};
    setFixedPaletteEntries(palette, PRINT_RGB);
    const int swatch = drawColorLegend(px.data(), W, W, H, 300000, palette, 0, PRINT_RGB, 1);
    drawPrintText = nullptr;
    EXPECT_EQ(swatch, 150);  // two warp colours, below 50 mm
    struct Probe {
        int x, r, g, b;
    };
    for (const Probe p : {Probe{75, 200, 40, 30}, Probe{225, 30, 160, 90}}) {
        const uint8_t index = px[size_t(H - 2) * W + size_t(p.x)];
        EXPECT_EQ(palette[3 * index], p.r) << p.x;
        EXPECT_EQ(palette[3 * index + 1], p.g) << p.x;
        EXPECT_EQ(palette[3 * index + 2], p.b) << p.x;
    }
    // The title at the top left in black on white.
    EXPECT_EQ(px[size_t(20) * W + 2], kPrintInk);
    EXPECT_EQ(px[size_t(2) * W + W - 1], kPrintPaper);
    EXPECT_EQ(palette[3 * kPrintInk], 0);
    EXPECT_EQ(palette[3 * kPrintPaper], 255);
}

TEST(FabricPrintLegend, LabBytesOfTypeEight) {
    fabric();
    struct Case {
        int L, a, b;
        int byteL, byteA, byteB;
    };
    const Case cases[] = {
        {5000, 1250, -1250, 127, 13, -13},
        {10000, 1249, -1251, 255, 12, -13},
        {2500, 49, -49, 63, 0, 0},
    };
    unsigned char palette[768] = {};
    for (const Case &c : cases) {
        ColorEntry e = ThreadColorTable[0];
        e.L = int16_t(c.L), e.a = int16_t(c.a), e.b = int16_t(c.b);
        e.pixel = 5;
        setPaletteEntryFromColor(e, palette, PRINT_LAB);
        EXPECT_EQ(palette[15], c.byteL) << c.L;
        EXPECT_EQ(int8_t(palette[16]), c.byteA) << c.a;
        EXPECT_EQ(int8_t(palette[17]), c.byteB) << c.b;
    }
    setFixedPaletteEntries(palette, PRINT_LAB);
    EXPECT_EQ(palette[3 * 254], 255);
    EXPECT_EQ(palette[3 * 254 + 1], 0);
    EXPECT_EQ(palette[3 * 253], 128);
}

TEST(FabricPrintLegend, PaletteIndicesFollowTheColoursInUse) {
    fabric();
    unsigned char palette[768] = {};
    const int n = paletteFromThreadColors(palette, 0, PRINT_RGB);
    EXPECT_EQ(n, 5);  // A, B, a, b and the background
    EXPECT_EQ(ThreadColorTable[0].pixel, 0u);
    EXPECT_EQ(ThreadColorTable[1].pixel, 1u);
    EXPECT_EQ(ThreadColorTable[25].pixel, 2u);
    EXPECT_EQ(ThreadColorTable[26].pixel, 3u);
    EXPECT_EQ(palette[3 * 3], 240);
    // Shades requested take indices of their own only with float shading on.
    const int quality = setupValues[SK_HIGH_QUALITY_SIMULATION].i[0];
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = quality & ~1;
    EXPECT_EQ(paletteFromThreadColors(palette, 1, PRINT_RGB), 5);
    EXPECT_EQ(ThreadColorTable[threadColorSlot(0, 0, 2, 1)].pixel, 1u);  // a shade draws as its colour
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = quality | 1;
    EXPECT_EQ(paletteFromThreadColors(palette, 1, PRINT_RGB), 21);  // with the four shades each
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = quality;
    updateThreadColorPixels();
}

// ---- One repeat --------------------------------------------------------------------

TEST(FabricPrintStart, StartThreadsMoveTheOffsetsToTheirFirstPixels) {
    fabric();
    setSpacingText(0, "1 2");  // dents of one end and of two
    updateThreadSpacing(0);
    setupThreadPixelTable(0);
    viewGeometry.h = 30;
    viewGeometry.v = 12;
    screenResolution[0] = screenResolution[1] = 100000;
    const int dpi[2] = {300000, 200000};
    // The thread a print pixel samples (64ths of a table entry per pixel).
    auto threadAt = [&](int side, int px) {
        const ThreadPixelTables &t = threadPixelTables[side];
        const long long i = (long long)px * simulationStep(side, dpi[side]) / 64;
        return int(t.threadEntry[size_t(i) & size_t(t.length - 1)] & 0xFFFF);
    };
    struct Case {
        int end, pick;
        bool moved;
    };
    const Case cases[] = {{-1, -1, false}, {7, -1, false}, {-1, 5, false}, {7, 5, true}, {0, 0, true}, {3, 9, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.end) + "," + std::to_string(c.pick));
        printStartThread[0] = c.end;
        printStartThread[1] = c.pick;
        int x = -9, y = -9, end = -9, pick = -9;
        printStartOffsets(dpi[0], dpi[1], &x, &y, &end, &pick);
        if (!c.moved) {
            // Both must be set; otherwise the view's scroll values, scaled.
            EXPECT_EQ(x, 90);
            EXPECT_EQ(y, 24);
            EXPECT_EQ(end, -1);
            EXPECT_EQ(pick, -1);
            continue;
        }
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(pick, c.pick);
        EXPECT_EQ(threadAt(0, x), c.end);
        EXPECT_EQ(threadAt(1, y), c.pick);
        if (x > 0) {
            EXPECT_LT(threadAt(0, x - 1), c.end);
        }
        if (y > 0) {
            EXPECT_LT(threadAt(1, y - 1), c.pick);
        }
    }
    printStartThread[0] = printStartThread[1] = -1;
    viewGeometry = ViewGeometry();
}

TEST(FabricPrintSize, OneRepeatFromTheFormula) {
    fabric();
    warpRepeat = 48;
    weftRepeat = 36;
    fabricProperties.warpDensity = 300;
    fabricProperties.weftDensity = 240;
    setSetupInt(SK_PRINT_TITLE_MM, 7);
    struct Case {
        const char *what;
        int title, legendMode, faceBack, landscape, dpiX, dpiY, scale, maxW, maxH;
        int w, h;
    };
    // w = dpiX x 48 x 0.1 x scale x k / 300 / 25400; h = dpiY x 36 x 0.1 x
    // scale / 240 / 25400 (+ title 7 mm, + 24 or 12 mm of legend).
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 300000, 300000, 1000, 5000, 5000, 189, 177},
        {"title, legends, face and back", 1, 1, 1, 0, 300000, 300000, 1000, 5000, 5000, 378, 542},
        {"one legend at half scale", 0, 3, 0, 0, 300000, 600000, 500, 5000, 5000, 94, 460},
        {"landscape", 1, 0, 0, 1, 300000, 600000, 1000, 5000, 5000, 259, 378},
        {"limited by the print image", 0, 0, 0, 0, 300000, 300000, 1000, 100, 150, 100, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setSetupInt(SK_PRINT_TITLE, c.title);
        legend(c.legendMode);
        setSetupInt(SK_PRINT_FACE_BACK, c.faceBack);
        setSetupInt(SK_LANDSCAPE_PRINT, c.landscape);
        int w = 0, h = 0;
        oneRepeatPrintSize(c.dpiX, c.dpiY, c.scale, c.maxW, c.maxH, &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    setSetupInt(SK_LANDSCAPE_PRINT, 0);
}

TEST(FabricPrintCommand, RefusalsAndTheirMessages) {
    fabric();
    static std::string shown;
    printSettings = PrintSettings();
    printJobUi = PrintJobUi();
    printJobUi.showError = [](const char *t) { shown = t; };
    // No pixel type: message 221, nothing starts.
    printSettings.printPixelType = 0;
    EXPECT_EQ(printFabricSized(100, 100), 6);
    EXPECT_EQ(shown, message(221));
    EXPECT_EQ(printSettings.jobRunning, 0);
    // To the USB medium with none there: message 199.
    shown.clear();
    char dir[] = "/tmp/usbXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setUsbMediaBases({dir}, dir);
    setSetupInt(SK_PRINT_TO_FILE, 1);
    setSetupInt(SK_PRINT_FILE_DST, 5);
    resetPrinterSelection();
    printFabric();
    EXPECT_EQ(shown, message(199));
    // With the pattern lines on the page, a mirrored warp is written out
    // without its mirror: the fabric is left marked modified (printed to a
    // medium that is there now).
    ASSERT_EQ(mkdir((std::string(dir) + "/stick").c_str(), 0700), 0);
    ASSERT_GT(patternRecords[0].threadCount, 0);
    patternRecords[0].mirrorMode = 0;
    setFabricModified(0);
    setSetupInt(SK_PRINT_WW_PATTERN, 1);
    printFabric();
    EXPECT_EQ(patternRecords[0].mirrorMode, -1);
    EXPECT_EQ(fabricModified, 1);
    EXPECT_EQ(isPrintJobRunning(), 0);
    setSetupInt(SK_PRINT_WW_PATTERN, 0);
    std::filesystem::remove_all(dir);
    setUsbMediaBases({}, "");
}

// ---- Multi-fabric page -----------------------------------------------------------

class MultiFabricPage : public ::testing::Test {
protected:
    void SetUp() override {
        fabric();
        multiFabricMode = 1;
        multiVariantMode = 0;
        setSetupInt(SK_MULTI_FABRIC_X, 3);
        setSetupInt(SK_MULTI_FABRIC_Y, 2);
        resetMultiFabricCells();
        loads.clear();
        multiFabricLoadFile = [](const char *path) {
            loads.push_back(path);
            return 1;
        };
    }
    void TearDown() override {
        multiFabricMode = multiVariantMode = 0;
        resetMultiFabricCells();
    }
    static void put(int cell, const char *file, int side = 0) {
        MultiFabricCell &c = multiFabricCells()[size_t(cell)];
        c.fileName = file;
        c.name = file;
        c.side = int8_t(side);
    }
    static inline std::vector<std::string> loads;
};

TEST_F(MultiFabricPage, PageInWholeCells) {
    struct Case {
        int w, h, columns, rows, pageW, pageH;
    };
    for (const Case c : {Case{1000, 700, 3, 2, 999, 700}, Case{1000, 700, 1, 1, 1000, 700}, Case{5, 3, 4, 2, 8, 4}}) {
        int w = 0, h = 0;
        multiFabricPageSize(c.w, c.h, c.columns, c.rows, &w, &h);
        EXPECT_EQ(w, c.pageW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.pageH) << c.w << "x" << c.h;
    }
}

TEST_F(MultiFabricPage, PressesSwapCopyAndDoubleClick) {
    put(0, "/f/one.qfb");
    put(4, "/f/two.qfb", 1);
    EXPECT_EQ(multiFabricCellAt(250, 130, 150), 2);     // column 2 of row 0
    EXPECT_EQ(multiFabricCellAt(5000, 5000, 150), 5);   // held in the grid
    currentCell = 0;
    EXPECT_EQ(multiFabricPress(4, 1, true, 10000), 2);  // Shift+1 swaps
    EXPECT_EQ(multiFabricCells()[0].fileName, "/f/two.qfb");
    EXPECT_EQ(multiFabricCells()[4].fileName, "/f/one.qfb");
    EXPECT_EQ(currentCell, 4);
    EXPECT_EQ(multiFabricPress(1, 3, false, 12000), 3);  // button 3 copies the current cell
    EXPECT_EQ(multiFabricCells()[1].fileName, "/f/one.qfb");
    EXPECT_EQ(multiFabricCells()[4].fileName, "/f/one.qfb");
    EXPECT_EQ(multiFabricPress(1, 1, false, 14000), 0);
    EXPECT_EQ(multiFabricPress(1, 1, false, 14900), 1);  // within a second: choose the fabric
    EXPECT_EQ(multiFabricPress(1, 1, false, 17000), 0);
    EXPECT_EQ(multiFabricPress(1, 1, false, 18100), 0);  // 1.1 s later
    multiVariantMode = 1;
    EXPECT_EQ(multiFabricPress(1, 1, false, 18200), 0);  // colourways: no browser
    multiVariantMode = 0;
    clearMultiFabricCell();
    EXPECT_TRUE(multiFabricCells()[1].fileName.empty());
    EXPECT_EQ(currentCell, 2);
}

TEST_F(MultiFabricPage, NeighboursOfOneFileAndSideLoadItOnce) {
    put(0, "/f/a.qfb");
    put(1, "/f/a.qfb");
    put(2, "/f/a.qfb", 1);
    unsigned char palette[768] = {};
    unsigned char *data = nullptr;
    int bytesPerRow = 0, rows = 0, type = 0;
    ASSERT_EQ(multiFabricPageRenderer(300, 300000, 300000, 0, 200, PRINT_RGB, &data, &bytesPerRow, &rows, &type,
                                      palette),
              0);
    EXPECT_EQ(rows, 100);
    EXPECT_EQ(type, PRINT_RGB);
    EXPECT_EQ(loads, (std::vector<std::string>{"/f/a.qfb", "/f/a.qfb"}));  // the back loads anew
    // Cells with a fabric carry it below their label; cells without stay white.
    auto coloured = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = x0; x < x1; ++x)
                n += std::memcmp(data + size_t(y) * size_t(bytesPerRow) + size_t(x) * 3, "\xff\xff\xff", 3) != 0;
        return n;
    };
    EXPECT_GT(coloured(0, 100), 100 * 20);  // 53 rows of fabric, a few gaps
    std::free(data);
    data = nullptr;
    ASSERT_EQ(multiFabricPageRenderer(300, 300000, 300000, 100, 200, PRINT_RGB, &data, &bytesPerRow, &rows, &type,
                                      palette),
              0);
    EXPECT_EQ(coloured(0, 300), 0);  // grid row 1 is empty
    std::free(data);
}

TEST_F(MultiFabricPage, YarnLegendAtTheBottomOfEachCell) {
    setSetupInt(SK_MULTI_FABRIC_X, 1);
    setSetupInt(SK_MULTI_FABRIC_Y, 1);
    setSetupInt(SK_MULTI_PRINT_TITLE1, 0, 0);
    setSetupInt(SK_MULTI_PRINT_TITLE2, 0, 0);
    legend(2);  // the warp's colours
    put(0, "/f/a.qfb");
    unsigned char palette[768] = {};
    unsigned char *data = nullptr;
    int bytesPerRow = 0, rows = 0, type = 0;
    ASSERT_EQ(multiFabricPageRenderer(200, 300000, 300000, 0, 200, PRINT_RGB, &data, &bytesPerRow, &rows, &type,
                                      palette),
              0);
    legend(0);
    // 4 mm = 47 rows of legend at the bottom: A on the left half, B on the right.
    auto at = [&](int x, int y) {
        const uint8_t *p = data + size_t(y) * size_t(bytesPerRow) + size_t(x) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(50, 198), (std::vector<int>{200, 40, 30}));
    EXPECT_EQ(at(150, 160), (std::vector<int>{30, 160, 90}));
    EXPECT_NE(at(50, 140), (std::vector<int>{200, 40, 30}));  // the cloth above it
    std::free(data);
}

TEST_F(MultiFabricPage, IndexedAndBilevelPrintersAreRefused) {
    static std::string shown;
    printSettings = PrintSettings();
    printJobUi = PrintJobUi();
    printJobUi.showError = [](const char *t) { shown = t; };
    for (int type : {PRINT_BILEVEL, PRINT_INDEXED}) {
        shown.clear();
        printSettings.printPixelType = type;
        printMultiFabricPage();
        EXPECT_EQ(shown, message(221)) << type;
        EXPECT_EQ(printSettings.jobRunning, 0);
    }
}

TEST_F(MultiFabricPage, MissingColourwayNamePrintsTheFirst) {
    fabricColourways.count = 2;
    rebuildVariantTable();
    ASSERT_EQ(variantTable.size(), 2u);
    variantTable[0]->name = "red";
    variantTable[1]->name = "blue";
    switchVariant(1, 0);
    put(0, "/f/a.qfb");
    multiFabricCells()[0].text[2] = "gr%sen";  // a name is data, never a format
    unsigned char palette[768] = {};
    unsigned char *data = nullptr;
    int bytesPerRow = 0, rows = 0, type = 0;
    testing::internal::CaptureStdout();
    multiFabricPageRenderer(300, 300000, 300000, 0, 200, PRINT_RGB, &data, &bytesPerRow, &rows, &type, palette);
    const std::string out = testing::internal::GetCapturedStdout();
    std::free(data);
    EXPECT_NE(out.find("Can't find variant name gr%sen in fabric /f/a.qfb\n"), std::string::npos) << out;
    EXPECT_EQ(currentVariant(), 0);
    fabricColourways.count = 1;
    rebuildVariantTable();
}

// Two neighbouring cells of one file in two colourways: the file loads once,
// and each cell prints in its own colourway's colours and yarns.
TEST_F(MultiFabricPage, NeighboursOfOneFileInTwoColourways) {
    setSetupInt(SK_MULTI_FABRIC_X, 2);
    setSetupInt(SK_MULTI_FABRIC_Y, 1);
    setSetupInt(SK_MULTI_PRINT_TITLE1, 0, 0);
    setSetupInt(SK_MULTI_PRINT_TITLE2, 0, 0);
    fabricColourways.count = 2;
    fabricColourways.type = 2;  // warp and weft
    rebuildVariantTable();
    ASSERT_EQ(variantTable.size(), 2u);
    const uint8_t rgb[2][3] = {{220, 30, 40}, {20, 50, 210}};
    for (int v = 0; v < 2; ++v) {
        variantTable[size_t(v)]->name = v == 0 ? "red" : "blue";
        for (int k = 0; k < 50; ++k) {
            ColorEntry &e = variantTable[size_t(v)]->colors[k];
            e.L = e.a = e.b = 0;
            e.screenR = e.printR = rgb[v][0];
            e.screenG = e.printG = rgb[v][1];
            e.screenB = e.printB = rgb[v][2];
        }
    }
    // The blue colourway's yarns are melanges of blue and green.
    for (int k = 0; k < 50; ++k) {
        YarnRecord &y = variantTable[1]->yarns[k];
        y.model = 1;
        y.colorSteps = 2;
        y.stepQuantities[0] = y.stepQuantities[1] = 1;
        ColorEntry &e = variantTable[1]->colors[50 + k];
        e.L = e.a = e.b = 0;
        e.screenR = e.printR = 10;
        e.screenG = e.printG = 230;
        e.screenB = e.printB = 20;
    }
    for (int cell = 0; cell < 2; ++cell) {
        put(cell, "/f/a.qfb");
        multiFabricCells()[size_t(cell)].text[2] = cell == 0 ? "red" : "blue";
    }
    unsigned char palette[768] = {};
    unsigned char *data = nullptr;
    int bytesPerRow = 0, rows = 0, type = 0;
    ASSERT_EQ(multiFabricPageRenderer(200, 300000, 300000, 0, 100, PRINT_RGB, &data, &bytesPerRow, &rows, &type,
                                      palette),
              0);
    EXPECT_EQ(loads, (std::vector<std::string>{"/f/a.qfb"}));
    // The colour sums of each cell: red in the first; blue and the green
    // step in the second (the gaps between threads are white in both).
    long sum[2][3] = {};
    for (int cell = 0; cell < 2; ++cell)
        for (int y = 0; y < rows; ++y)
            for (int x = cell * 100; x < cell * 100 + 100; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[cell][c] += data[size_t(y) * size_t(bytesPerRow) + size_t(x) * 3 + size_t(c)];
    const std::string sums = std::to_string(sum[0][0]) + " " + std::to_string(sum[0][1]) + " " +
                             std::to_string(sum[0][2]) + " / " + std::to_string(sum[1][0]) + " " +
                             std::to_string(sum[1][1]) + " " + std::to_string(sum[1][2]);
    EXPECT_GT(sum[0][0], 2 * sum[1][0]) << sums;
    EXPECT_GT(10 * sum[1][2], 12 * sum[0][2]) << sums;
    EXPECT_GT(10 * sum[1][1], 14 * sum[0][1]) << sums;  // half of the threads green
    std::free(data);
    fabricColourways.count = 1;
    fabricColourways.type = 0;
    rebuildVariantTable();
}

TEST_F(MultiFabricPage, ColourwayModePrintsTheMarkedOnes) {
    fabricColourways.count = 3;
    rebuildVariantTable();
    ASSERT_EQ(variantTable.size(), 3u);
    multiFabricMode = 0;
    multiVariantMode = 1;
    buildVariantCells();
    EXPECT_EQ(variantPrintList, (std::vector<int>{0, 1, 2}));  // none marked: all
    variantTable[1]->name.clear();
    variantTable[1]->selected = 1;
    variantTable[2]->selected = 1;
    variantTable[2]->name = "Navy";
    buildVariantCells();
    EXPECT_EQ(variantPrintList, (std::vector<int>{1, 2}));
    EXPECT_EQ(multiFabricCells()[0].name, "1");
    EXPECT_EQ(multiFabricCells()[1].name, "Navy");
    EXPECT_EQ(multiFabricCells()[1].variant, 2);
    EXPECT_FALSE(multiFabricCells()[2].filled());
    fabricColourways.count = 1;
    rebuildVariantTable();
}

}  // namespace

// A label placed T short of the right edge keeps that place with a border
// between the cells; one placed against the border ends at the border.
TEST_F(MultiFabricPage, RightAlignedLabelsMeasureFromTheCellOrItsBorder) {
    drawPrintText = blockText;
    setSetupInt(SK_MULTI_FABRIC_X, 2);
    setSetupInt(SK_MULTI_FABRIC_Y, 1);
    setSetupInt(SK_MULTI_PRINT_BORDER, 1);
    setSetupStr(SK_MULTI_PRINT_NAME1_FORMAT, "");
    setSetupInt(SK_MULTI_PRINT_TITLE1, 2, 0);  // on every cell
    setSetupInt(SK_MULTI_PRINT_TITLE1, 0, 2);  // at the top
    setSetupInt(SK_MULTI_PRINT_TITLE2, 0, 0);
    put(0, "/f/a.qfb");
    multiFabricCells()[0].text[0] = "ab";
    // 600 x 200 at 300 dpi: cells of 300, T = 4 mm = 47 rows, border 1 mm =
    // 11 pixels; text 37 high in blocks of 37 / 2 (0: from the border on).
    const struct {
        int place, end;
    } cases[] = {{3, 300 - 47}, {4, 300 - 11}, {1, 0}};
    for (const auto &c : cases) {
        setSetupInt(SK_MULTI_PRINT_TITLE1, c.place, 1);
        drawn.clear();
        unsigned char palette[768] = {};
        unsigned char *data = nullptr;
        int bytesPerRow = 0, rows = 0, type = 0;
        ASSERT_EQ(multiFabricPageRenderer(600, 300000, 300000, 0, 200, PRINT_RGB, &data, &bytesPerRow, &rows, &type,
                                          palette),
                  0);
        // The last column of black in the label's rows (above the cloth).
        int end = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 300; ++x)
                if (std::memcmp(data + size_t(y) * size_t(bytesPerRow) + size_t(x) * 3, "\0\0\0", 3) == 0)
                    end = std::max(end, x + 1);
        std::free(data);
        ASSERT_FALSE(drawn.empty());
        const int width = int(drawn.back().text.size()) * 37 / 2;
        EXPECT_EQ(end, c.end ? c.end : 11 + width) << "place " << c.place << " " << drawn.back().text;
    }
    setSetupInt(SK_MULTI_PRINT_BORDER, 0);
    setSetupStr(SK_MULTI_PRINT_NAME1_FORMAT, "$1$2$3");
    drawPrintText = nullptr;
}

// Below 350 dpi the labels are drawn 4 times enlarged and averaged: their
// edges are grey; at 350 dpi and above they are black on white only.
TEST_F(MultiFabricPage, LabelsBelow350DpiHaveSmoothEdges) {
    drawPrintText = blockText;
    setSetupInt(SK_MULTI_FABRIC_X, 1);
    setSetupInt(SK_MULTI_FABRIC_Y, 1);
    setSetupInt(SK_MULTI_PRINT_TITLE1, 2, 0);
    setSetupInt(SK_MULTI_PRINT_TITLE1, 0, 1);
    setSetupInt(SK_MULTI_PRINT_TITLE1, 0, 2);
    setSetupInt(SK_MULTI_PRINT_TITLE2, 0, 0);
    put(0, "/f/a.qfb");
    multiFabricCells()[0].text[0] = "abc";
    for (int dpi : {300000, 400000}) {
        unsigned char palette[768] = {};
        unsigned char *data = nullptr;
        int bytesPerRow = 0, rows = 0, type = 0;
        ASSERT_EQ(multiFabricPageRenderer(400, dpi, dpi, 0, 400, PRINT_RGB, &data, &bytesPerRow, &rows, &type,
                                          palette),
                  0);
        // The label's row of the cell (4 mm), above the cloth.
        const int T = dpi * 4 / 25400;
        int black = 0, grey = 0;
        for (int y = 0; y < T; ++y)
            for (int x = 0; x < 400; ++x) {
                const uint8_t *p = data + size_t(y) * size_t(bytesPerRow) + size_t(x) * 3;
                black += p[0] == 0 && p[1] == 0 && p[2] == 0;
                grey += p[0] > 0 && p[0] < 255 && p[0] == p[1] && p[1] == p[2];
            }
        std::free(data);
        EXPECT_GT(black, 100) << dpi;
        if (dpi < 350000)
            EXPECT_GT(grey, 10) << dpi;
        else
            EXPECT_EQ(grey, 0) << dpi;
    }
    drawPrintText = nullptr;
}
