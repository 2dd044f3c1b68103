// The printed draft and layout pages, assembled from their bands the way the
// print job calls the renderers, and the weave kept intact around a print.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "../../simulation/tests/thread_grouping_fixture.h"
#include "qtest.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "fabric/fabric_state.h"
#include "motifc/userhost.h"
#include "qprint.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/page_header.h"
#include "simulation/print/print_job.h"
#include "simulation/report/fabric_report.h"
#include "weave_editor/compressed_draft.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/selvedge_shafts.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "weave_test_support.h"

namespace {

constexpr int kDpi = 254000;  // 1.5 mm cells of 15 pixels, lines of 1

struct Page {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    uint8_t palette[768] = {};
    int at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

using Renderer = int (*)(int, int, int, int, int, int, unsigned char **, int *, int *, int *, unsigned char *);

// Calls the renderer band after band, as the print job does, into one page.
Page assemble(Renderer render, int w, int h, int type, int dpi = kDpi, int dpiY = 0) {
    if (dpiY == 0) dpiY = dpi;
    Page p;
    p.w = w;
    p.h = h;
    p.px.assign(size_t(w) * size_t(h), 0);
    int row = 0;
    while (row < h) {
        unsigned char *data = nullptr;
        int bpr = 0, rows = 0, bandType = -1;
        EXPECT_EQ(render(w, dpi, dpiY, row, h, type, &data, &bpr, &rows, &bandType, p.palette), 0);
        if (!data || rows <= 0) break;
        EXPECT_EQ(bandType, type == 0 ? 0 : 1);
        for (int y = 0; y < rows && row + y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char *r = data + size_t(y) * size_t(bpr);
                p.px[size_t(row + y) * size_t(w) + size_t(x)] =
                    type == 0 ? ((r[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 254) : r[x];
            }
        std::free(data);
        row += rows;
    }
    if (type == 0) {  // unpacked as 255 ink and 254 paper
        std::memset(p.palette + 3 * 254, 255, 3);
        std::memset(p.palette + 3 * 255, 0, 3);
    }
    return p;
}

Page draftPageOf(int kind, int type = 1) {
    printSettings.printPixelType = type;
    draftPrintKind = kind;
    int w = 0, h = 0;
    prepareDraftPage(kind, setupInt(SK_PRINT_1_REPEAT), kDpi, kDpi, 65520, 65520, &w, &h);
    Page p = assemble(renderDraftBand, w, h, type);
    restoreAfterDraftPrint();
    return p;
}

// The colour index at the middle of page cell (column, row).
int cell(const Page &p, int column, int row) {
    const DraftPage &pg = draftPage;
    return p.at(column * pg.cellW + pg.cellW / 2, pg.titleHeight + pg.endsBandHeight + row * pg.cellH + pg.cellH / 2);
}

class DraftPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        setSetupDefaults("/tmp/", 1);
        setSetupInt(SK_PRINT_TITLE, 0);
        setSetupInt(SK_PRINT_1_REPEAT, 1);
        printSettings = PrintSettings();
        printJobUi = PrintJobUi();
        groupEnds = groupPicks = 8;
        colorByThreads = layerColorMode = layerCellMarked = 0;
        designImageInWeave = imageColorsShown = 0;
    }
    // A straight draw: end e rises on the picks p with p % ends == e.
    void straightDraw(int ends, int picks) {
        std::vector<std::string> rows;
        for (int p = 0; p < picks; ++p) {
            std::string r(size_t(ends), '0');
            r[size_t(p % ends)] = '1';
            rows.push_back(r);
        }
        setStateWeave(rows);
        checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    }
};

TEST_F(DraftPrintTest, PageGeometry) {
    EXPECT_EQ(draftCellSize(720000, 1.5), 43);
    EXPECT_EQ(draftCellSize(kDpi, 1.5), 15);
    EXPECT_EQ(draftCellSize(1000, 1.5), 1);  // at least one pixel
    straightDraw(6, 20);
    ASSERT_EQ(weaveState.shafts, 6);
    int w = 0, h = 0;
    draftPrintKind = 1;
    prepareDraftPage(1, 1, 720000, 720000, 65520, 65520, &w, &h);
    const DraftPage &pg = draftPage;
    EXPECT_EQ(pg.cellW, 43);
    EXPECT_EQ(pg.line, 5);
    EXPECT_EQ(pg.groupLine, 10);
    EXPECT_EQ(pg.F, 13);
    EXPECT_EQ(pg.F + pg.P - 1, 32);
    EXPECT_EQ(pg.K, 1 + 8 * ((6 + 3) / 8 + 1));
    EXPECT_EQ(w, (pg.K + 6 + 2) * 43 + 5);
    EXPECT_EQ(h, (20 + 13 + 1) * 43 + 5);
    restoreAfterDraftPrint();
    // The page is capped by the printable area.
    draftPrintKind = 1;
    prepareDraftPage(1, 1, 720000, 720000, 300, 200, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    restoreAfterDraftPrint();
}

// The mesh fields are read before the cells are sized: a mesh of 2 by 1 mm
// typed there is the one printed.
TEST_F(DraftPrintTest, MeshFieldsAreReadBeforeTheCellsAreSized) {
    straightDraw(6, 20);
    const double kept[2] = {setupReal(SK_MESH_X_MM), setupReal(SK_MESH_Y_MM)};
    readMeshFields = [] {
        setupValues[SK_MESH_X_MM].r[0] = 2.0;
        setupValues[SK_MESH_Y_MM].r[0] = 1.0;
    };
    int w = 0, h = 0;
    draftPrintKind = 1;
    prepareDraftPage(1, 1, 720000, 720000, 65520, 65520, &w, &h);
    EXPECT_EQ(draftPage.cellW, 57);
    EXPECT_EQ(draftPage.cellH, 28);
    restoreAfterDraftPrint();
    readMeshFields = nullptr;
    setupValues[SK_MESH_X_MM].r[0] = kept[0];
    setupValues[SK_MESH_Y_MM].r[0] = kept[1];
}

TEST_F(DraftPrintTest, ThreadingTieUpCardAndWeaveCells) {
    straightDraw(4, 4);
    const Page p = draftPageOf(1);
    const DraftPage &pg = draftPage;
    const int S = 4;
    // Without MIRROR_CARD= shaft row 1 carries print number S and its tie-up
    // mark sits in the last card column.
    EXPECT_EQ(shaftPrintNumber(1), S);
    EXPECT_EQ(cell(p, pg.K + S - 1, 1), 255);
    EXPECT_EQ(cell(p, pg.K, 1), 254);
    // End 0 is on shaft 0 (row 1), end 3 on shaft 3 (row 4).
    EXPECT_EQ(cell(p, pg.W0 + 1, 1), 255);
    EXPECT_EQ(cell(p, pg.W0 + 1 + 3, 4), 255);
    EXPECT_EQ(cell(p, pg.W0 + 1 + 3, 1), 254);
    // Weave rows: row F shows the last pick (3, end 3 raised), the bottom
    // row the first pick.
    EXPECT_EQ(cell(p, pg.W0 + 1 + 3, pg.F), 255);
    EXPECT_EQ(cell(p, pg.W0 + 1 + 0, pg.F + 3), 255);
    EXPECT_EQ(cell(p, pg.W0 + 1 + 1, pg.F + 3), 254);
    // The card frame is red around the card.
    EXPECT_EQ(cell(p, pg.K - 1, pg.F), 252);
    EXPECT_EQ(cell(p, pg.K + S, pg.F), 252);
    EXPECT_EQ(cell(p, pg.K + 2, pg.F - 1), 252);
    // Card of pick 0: shaft 0 has print number 4, card column 3.
    EXPECT_EQ(cell(p, pg.K + 3, pg.F + 3), 255);
    // Grid lines in grey at the cells' left edges.
    EXPECT_EQ(p.at((pg.W0 + 2) * pg.cellW, pg.F * pg.cellH + pg.cellH / 2), 253);
    // With MIRROR_CARD= the numbering turns round.
    setSetupInt(SK_MIRROR_CARD, 1);
    EXPECT_EQ(shaftPrintNumber(1), 1);
}

TEST_F(DraftPrintTest, EmptyDentsPrintBlankGreenColumns) {
    straightDraw(4, 4);
    setThreadGrouping(0, {2, 0, 0, 2}, 4);
    const Page p = draftPageOf(1);
    const DraftPage &pg = draftPage;
    ASSERT_EQ(pg.N, 6);
    const int dentRow = pg.S + pg.X + 2;
    const int left = pg.W0 + 1;
    for (int c : {2, 3}) {
        SCOPED_TRACE(c);
        // The bar sits in one half of the row; the blank column is white in
        // the weave.
        const int top = p.at((left + c) * pg.cellW + pg.cellW / 2, dentRow * pg.cellH + 3);
        const int bottom = p.at((left + c) * pg.cellW + pg.cellW / 2, dentRow * pg.cellH + pg.cellH - 3);
        EXPECT_TRUE(top == 251 || bottom == 251);
        for (int r = pg.F; r < pg.F + pg.P; ++r) EXPECT_EQ(cell(p, left + c, r), 254);
    }
    // Ends 2 and 3 moved two columns right.
    EXPECT_EQ(cell(p, left + 4, pg.F + 1), 255);
}

TEST_F(DraftPrintTest, KindsAndBilevelOutput) {
    straightDraw(4, 4);
    int w = 0, h = 0;
    draftPrintKind = 27;
    printSettings.printPixelType = 1;
    prepareDraftPage(27, 1, kDpi, kDpi, 65520, 65520, &w, &h);
    EXPECT_EQ(draftPage.rows, draftPage.F);  // nothing from the weave rows on
    restoreAfterDraftPrint();

    // Kind 46: the design image's top row at the top.
    designImage.width = 3;
    designImage.height = 2;
    designImage.bytesPerRow = 3;
    designImage.imageType = 1;
    designImage.pixels = {7, 8, 9, 20, 21, 255};
    const Page d = draftPageOf(46);
    EXPECT_EQ(cell(d, 1, 1), 7);
    EXPECT_EQ(cell(d, 3, 1), 9);
    EXPECT_EQ(cell(d, 1, 2), 20);
    EXPECT_EQ(cell(d, 3, 2), 253);  // indices above 252 print as 253
    // Kind 46 refuses a bilevel printer.
    unsigned char *data = nullptr;
    unsigned char palette[768];
    int bpr = 0, rows = 0, type = 0;
    EXPECT_EQ(renderDraftBand(100, kDpi, kDpi, 0, 100, 0, &data, &bpr, &rows, &type, palette), 6);

    // Bilevel: exactly the marks of the indexed page.
    designImage = DesignImage();
    setSetupInt(SK_BLACK_GRID_GREY_POINTS, 0);
    const Page colour = draftPageOf(1, 1);
    const Page bits = draftPageOf(1, 0);
    ASSERT_EQ(colour.w, bits.w);
    int marks = 0;
    for (size_t i = 0; i < colour.px.size(); ++i)
        if (colour.px[i] == 255) {
            ++marks;
            EXPECT_EQ(bits.px[i], 255);
        }
    EXPECT_GT(marks, 0);
}

// A compressed print widens the weave to the denting repeat; afterwards the
// weave, its draft, the counts and the undo and redo steps are as before,
// whatever the undo ring could have held.
TEST_F(DraftPrintTest, CompressedPrintLeavesWeaveAndUndoAlone) {
    struct Case {
        int undoLevels, userMode;
    } cases[] = {{1, 0}, {16, 2}, {16, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "undo levels " << c.undoLevels << ", user mode " << c.userMode);
        resetWeaveWorld(c.undoLevels);
        setSetupDefaults("/tmp/", 1);
        setSetupInt(SK_PRINT_TITLE, 0);
        setSetupInt(SK_PRINT_1_REPEAT, 1);
        setSetupInt(SK_COMPRESS_WEAVE_PRINTOUT, 1);
        userMode = c.userMode;
        setStateWeave({"100", "011"});
        checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
        setThreadGrouping(0, {2, 2}, 100);
        // One step to redo.
        saveUndoSnapshot();
        setMatrixBit(&weaveState.weave, 0, 1, 1);
        undoWeave(0);
        const std::string weave = matrixText(&weaveState.weave);
        const std::vector<int32_t> threading(weaveState.threading.begin(), weaveState.threading.begin() + 16);
        const int ends = weaveState.ends, picks = weaveState.picks, shafts = weaveState.shafts;
        const bool undo = canUndoWeave(), redo = canRedoWeave();
        const int position = undoRing.position, top = undoRing.top;
        const bool pending = weaveSizeChangePending;

        draftPrintKind = 1;
        printSettings.printPixelType = 1;
        int w = 0, h = 0;
        prepareDraftPage(1, 1, kDpi, kDpi, 65520, 65520, &w, &h);
        EXPECT_EQ(weaveState.ends, 12);  // widened for the print
        assemble(renderDraftBand, w, h, 1);
        restoreAfterDraftPrint();

        EXPECT_EQ(matrixText(&weaveState.weave), weave);
        EXPECT_EQ(std::vector<int32_t>(weaveState.threading.begin(), weaveState.threading.begin() + 16), threading);
        EXPECT_EQ(weaveState.ends, ends);
        EXPECT_EQ(weaveState.picks, picks);
        EXPECT_EQ(weaveState.shafts, shafts);
        EXPECT_EQ(canUndoWeave(), undo);
        EXPECT_EQ(canRedoWeave(), redo);
        EXPECT_EQ(undoRing.position, position);
        EXPECT_EQ(undoRing.top, top);
        EXPECT_EQ(weaveSizeChangePending, pending);
        EXPECT_EQ(draftPrintKind, 0);
    }
}

TEST_F(DraftPrintTest, CompressedEndsAndPicks) {
    // Ends on shafts 0 1 2 0 1 2 0 1 2 3 and picks in a repeat of three.
    std::vector<std::string> rows;
    for (int p = 0; p < 7; ++p) {
        std::string r = "0000000000";
        for (int e = 0; e < 9; ++e)
            if (e % 3 == p % 3) r[size_t(e)] = '1';
        if (p == 6) r[9] = '1';
        rows.push_back(r);
    }
    setStateWeave(rows);
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    setSetupInt(SK_COMPRESS_WEAVE_PRINTOUT, 1);
    const Page p = draftPageOf(1);
    const DraftPage &pg = draftPage;
    EXPECT_EQ(pg.N, 4);
    EXPECT_EQ(compressedDraft[0].depth, 1);
    EXPECT_EQ(pg.endsBandHeight, 2 * pg.cellH);
    EXPECT_EQ(pg.P, 4);  // picks 0 1 2 printed once (count 2), then 6
    EXPECT_GE(pg.countColumn[0], 0);
    // The bracket of the ends runs 1.5 cells below the band's top.
    const int y = pg.cellH * 3 / 2;
    EXPECT_EQ(p.at((pg.W0 + 2) * pg.cellW + pg.cellW / 2, y), 255);
    // The fourth printed column is end 9 on its own shaft.
    EXPECT_EQ(cell(p, pg.W0 + 1 + 3, pg.F), 255);
}

// Ends 0 1 2 three times and a lone end 9: printed once as 0 1 2 with its
// count, then end 9.
void compressedEndsWeave() {
    std::vector<std::string> rows;
    for (int p = 0; p < 7; ++p) {
        std::string r = "0000000000";
        for (int e = 0; e < 9; ++e)
            if (e % 3 == p % 3) r[size_t(e)] = '1';
        if (p == 6) r[9] = '1';
        rows.push_back(r);
    }
    setStateWeave(rows);
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    setSetupInt(SK_COMPRESS_WEAVE_PRINTOUT, 1);
}

// The colour at the top and at the bottom of page cell (column, row).
std::pair<int, int> cellHalves(const Page &p, int column, int row) {
    const DraftPage &pg = draftPage;
    const int x = column * pg.cellW + pg.cellW / 2, y = pg.titleHeight + pg.endsBandHeight + row * pg.cellH;
    return {p.at(x, y + 3), p.at(x, y + pg.cellH - 3)};
}

// Red lines part the end repeats of a compressed print: at the left edge
// of the column where a block starts and at the right edge of its last
// column; inside the block the grid stays grey.
TEST_F(DraftPrintTest, CompressedEndRepeatsArePartedByRedLines) {
    compressedEndsWeave();
    const Page p = draftPageOf(1);
    const DraftPage &pg = draftPage;
    ASSERT_EQ(pg.N, 4);
    ASSERT_EQ(compressedDraft[0].count[0][0], 3u);
    const int left = pg.W0 + 1;
    for (int row : {pg.F, pg.F + 2, 1}) {
        SCOPED_TRACE(row);
        const int y = pg.endsBandHeight + row * pg.cellH + pg.cellH / 2;
        EXPECT_EQ(p.at(left * pg.cellW, y), 252);        // the block starts
        EXPECT_EQ(p.at((left + 1) * pg.cellW, y), 253);  // inside it
        EXPECT_EQ(p.at((left + 3) * pg.cellW, y), 252);  // its id changes after the third column
    }
    // A bilevel printer gets no boundary lines: grid and marks only.
    const Page bits = draftPageOf(1, 0);
    EXPECT_EQ(bits.at((left + 3) * pg.cellW, pg.endsBandHeight + pg.F * pg.cellH + pg.cellH / 2), 255);
}

// Red lines part the pick repeats too, read down the page: picks 0 1 2
// (printed once, rows F + 3 up to F + 1) under the lone pick 6 (row F) get
// a line at the top of the block's top row, where the id changes; inside
// the block and above pick 6 the grid stays grey.
TEST_F(DraftPrintTest, CompressedPickRepeatsArePartedByRedLines) {
    compressedEndsWeave();
    const Page p = draftPageOf(1);
    const DraftPage &pg = draftPage;
    ASSERT_EQ(pg.P, 4);
    ASSERT_EQ(compressedDraft[1].count[0][0], 2u);
    const int x = (pg.W0 + 1) * pg.cellW + pg.cellW / 2;
    auto top = [&](int row) { return p.at(x, pg.endsBandHeight + row * pg.cellH); };
    EXPECT_EQ(top(pg.F + 1), 252);  // the block's top row
    EXPECT_EQ(top(pg.F + 2), 253);  // inside the block
    EXPECT_EQ(top(pg.F + 3), 253);
    EXPECT_EQ(top(pg.F), 253);      // the lone pick
    // No line inside the block's lowest row.
    EXPECT_NE(p.at(x, pg.endsBandHeight + (pg.F + 4) * pg.cellH - 1), 252);
}

// The denting row of a compressed ground stops at its printed columns; an
// uncompressed one runs on, continuing the grouping.
TEST_F(DraftPrintTest, DentingOfACompressedGroundStopsAtItsPrintedColumns) {
    compressedEndsWeave();
    setThreadGrouping(0, {3, 3, 3, 1}, 10);
    struct Case {
        int compress;
        bool runsOn;
    };
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.compress);
        setSetupInt(SK_COMPRESS_WEAVE_PRINTOUT, c.compress);
        const Page p = draftPageOf(1);
        const DraftPage &pg = draftPage;
        const int dentRow = pg.S + pg.X + 2, left = pg.W0 + 1;
        ASSERT_EQ(pg.N, c.compress ? 4 : 10);
        // The last printed column carries its bar.
        const auto lastBar = cellHalves(p, left + pg.N - 1, dentRow);
        EXPECT_TRUE(lastBar.first == 255 || lastBar.second == 255);
        const auto past = cellHalves(p, left + pg.N + 1, dentRow);
        if (c.runsOn)
            EXPECT_TRUE(past.first == 255 || past.second == 255);
        else
            EXPECT_EQ(past, std::make_pair(254, 254));
    }
}

// The selvedge ends show the selvedge's own dents when the ground has
// several dents, or when its single dent differs from the ground's first.
TEST_F(DraftPrintTest, SelvedgeEndsShowTheirOwnDents) {
    straightDraw(4, 4);
    fillMatrix(&loomWeaves[0].matrix, {"10", "01"});
    loomWeaves[0].shafts = 2;
    selvedgeThreading[0][0] = 0;
    selvedgeThreading[0][1] = 1;
    setSetupInt(SK_PRINT_SELVEDGE, 1);
    setThreadGrouping(2, {1}, 2);
    struct Case {
        std::vector<int> ground;
        bool own;
    } cases[] = {{{2, 2}, true}, {{3}, true}, {{1}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ground.size());
        setThreadGrouping(0, c.ground, 4);
        assignShafts();
        const Page p = draftPageOf(1);
        const DraftPage &pg = draftPage;
        ASSERT_EQ(pg.W0, 2);
        const int dentRow = pg.S + pg.X + 2;
        if (c.own) {
            // Dents of one end each, alternating halves.
            EXPECT_EQ(cellHalves(p, 1, dentRow), std::make_pair(255, 254));
            EXPECT_EQ(cellHalves(p, 2, dentRow), std::make_pair(254, 255));
        } else {
            EXPECT_EQ(cellHalves(p, 1, dentRow), std::make_pair(254, 254));
            EXPECT_EQ(cellHalves(p, 2, dentRow), std::make_pair(254, 254));
        }
    }
}

struct NumberText {
    std::string text;
    int x, colour;
};
std::vector<NumberText> numberTexts;
int recordNumberText(uint8_t *band, int, int, int, int x, int, int, const char *text, uint8_t colour) {
    if (band) numberTexts.push_back({text, x, colour});
    return int(std::strlen(text));
}

// With numbers printed, the selvedge's threading marks are numbered like
// the ground's: the row's print number, in grey.
TEST_F(DraftPrintTest, SelvedgeThreadingMarksCarryTheirNumbers) {
    straightDraw(4, 4);
    fillMatrix(&loomWeaves[0].matrix, {"10", "01"});
    loomWeaves[0].shafts = 2;
    selvedgeThreading[0][0] = 0;
    selvedgeThreading[0][1] = 1;
    setSetupInt(SK_PRINT_SELVEDGE, 1);
    setSetupInt(SK_PRINT_WEAVE_NUM, 1);
    assignShafts();
    numberTexts.clear();
    drawPrintText = recordNumberText;
    draftPageOf(1);
    drawPrintText = nullptr;
    const DraftPage &pg = draftPage;
    ASSERT_EQ(pg.W0, 2);
    ASSERT_EQ(pg.X, 2);  // both selvedge shafts are extra shafts
    std::multiset<std::string> grey;
    for (const auto &t : numberTexts)  // the selvedge's columns
        if (t.colour == 253 && t.x < (pg.W0 + 1) * pg.cellW) grey.insert(t.text);
    // Each selvedge end's mark is the print number of its extra shaft's row.
    std::multiset<std::string> expected;
    for (int e = 0; e < 2; ++e)
        expected.insert(std::to_string(shaftPrintNumber(shaftPageRow(selvedgeShaftMap[selvedgeThreading[0][e]], true))));
    EXPECT_EQ(grey, expected);
}

// The card shows each extra selvedge shaft with the column of its own
// representative end, also when an earlier selvedge shaft lifts on a ground
// shaft and the representatives moved to the front.
TEST_F(DraftPrintTest, ExtraSelvedgeShaftsLiftLikeTheirRepresentatives) {
    straightDraw(4, 4);
    // Selvedge end 0 lifts like ground shaft 0; ends 1 and 2 like no ground shaft.
    fillMatrix(&loomWeaves[0].matrix, {"110", "010", "001", "001"});
    loomWeaves[0].shafts = 3;
    for (int j = 0; j < 3; ++j) selvedgeThreading[0][j] = j;
    setSetupInt(SK_PRINT_SELVEDGE, 1);
    fabricProperties.selvedgeShaftFromGround = 1;
    fabricProperties.groundSelvedgeShaftPos = 0;
    // The selvedge advances pick by pick (the loom layout's elongation,
    // on in a new program, would advance it by weft group).
    const int elongate = loomLayout.elongateSelvedge;
    loomLayout.elongateSelvedge = 0;
    assignShafts();
    ASSERT_EQ(extraSelvedgeShafts, 2);
    ASSERT_EQ(selvedgeShaftMap[0], -1);
    const Page p = draftPageOf(1);
    const DraftPage &pg = draftPage;
    ASSERT_EQ(pg.X, 2);
    auto card = [&](int extra, int pick) {
        const int n = shaftPrintNumber(shaftPageRow(extra, true));
        return cell(p, pg.K + n - 1, pg.F + pg.P - 1 - pick);
    };
    // Extra shaft 0 carries selvedge end 1 (picks 0 and 1), extra shaft 1
    // end 2 (picks 2 and 3), green within the selvedge's height.
    EXPECT_EQ(card(0, 0), 251);
    EXPECT_EQ(card(0, 1), 251);
    EXPECT_EQ(card(0, 2), 254);
    EXPECT_EQ(card(1, 0), 254);
    EXPECT_EQ(card(1, 2), 251);
    EXPECT_EQ(card(1, 3), 251);
    fabricProperties.selvedgeShaftFromGround = 0;
    loomLayout.elongateSelvedge = elongate;
}

// The cloth beside the draft gives every end 0.5 mm at the x resolution
// and every pick 0.5 mm at the y resolution, pick 0 lowest.
TEST_F(DraftPrintTest, ClothPicksAreHalfAMillimetreAtTheYResolution) {
    straightDraw(4, 4);  // end 0 rises on pick 0 only
    setSetupInt(SK_PRINT_1_REPEAT, 0);
    const int dpiX = kDpi, dpiY = 2 * kDpi;
    printSettings.printPixelType = 0;
    draftPrintKind = 1;
    int w = 0, h = 0;
    prepareDraftPage(1, 0, dpiX, dpiY, 1200, 65520, &w, &h);
    const Page p = assemble(renderDraftBand, w, h, 0, dpiX, dpiY);
    restoreAfterDraftPrint();
    const DraftPage &pg = draftPage;
    ASSERT_TRUE(pg.clothArea);
    ASSERT_EQ(w, 1200);
    const int left = pg.draftColumns * pg.cellW + pg.line + pg.cellW;
    const int bottom = (pg.F + pg.P) * pg.cellH;  // first pixel row below the weave rows
    // Ends 5 pixels wide, picks 10 pixels high.
    for (int y = 1; y <= 10; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(p.at(left + 2, bottom - y), 255);      // end 0 on pick 0
        EXPECT_EQ(p.at(left + 5 + 2, bottom - y), 254);  // end 1 on pick 0
    }
    EXPECT_EQ(p.at(left + 2, bottom - 11), 254);         // end 0 on pick 1
    EXPECT_EQ(p.at(left + 5 + 2, bottom - 11), 255);     // end 1 on pick 1
    EXPECT_EQ(p.at(left + 2, bottom + 1), 254);          // white below the weave rows
}

// An uncompressed ground's denting runs on, continuing the grouping, to
// the last page column.
TEST_F(DraftPrintTest, DentingRunsOnToTheLastPageColumn) {
    straightDraw(4, 4);
    setThreadGrouping(0, {2, 2}, 4);
    const Page p = draftPageOf(1);
    const DraftPage &pg = draftPage;
    const int dentRow = pg.S + pg.X + 2;
    for (int column : {pg.columns - 2, pg.columns - 1}) {
        SCOPED_TRACE(column);
        const auto bar = cellHalves(p, column, dentRow);
        EXPECT_TRUE(bar.first == 255 || bar.second == 255);
    }
}

// The count of an end repeat three or more columns wide starts half a cell
// into its first column (it has the "x") and moves right by half the block's
// columns less its own width.
TEST_F(DraftPrintTest, EndRepeatLabelsMoveRightFromWhereTheyStart) {
    compressedEndsWeave();
    numberTexts.clear();
    drawPrintText = recordNumberText;  // a text is as wide as its characters
    draftPageOf(1);
    drawPrintText = nullptr;
    const DraftPage &pg = draftPage;
    ASSERT_EQ(compressedDraft[0].count[0][0], 3u);
    const int x0 = (pg.W0 + 1) * pg.cellW;
    bool found = false;
    for (const auto &t : numberTexts)
        if (t.text == "3x") {
            found = true;
            EXPECT_EQ(t.x, x0 + pg.cellW / 2 + pg.cellW - 2);
        }
    EXPECT_TRUE(found);
}

// The grid's vertical lines stand at the left edge of every page column,
// the margin column included.
TEST_F(DraftPrintTest, GridLinesAtEveryColumnsLeftEdge) {
    straightDraw(4, 4);
    const Page p = draftPageOf(1);
    const DraftPage &pg = draftPage;
    for (const int y : {pg.F * pg.cellH + pg.cellH / 2, pg.cellH / 2}) {  // a weave row and the margin row 0
        SCOPED_TRACE(y);
        EXPECT_EQ(p.at(0, y), 253);
        EXPECT_EQ(p.at(pg.cellW / 2, y), 254);
        EXPECT_EQ(p.at(pg.cellW, y), 253);
    }
    // Row 0 has its top rule too.
    EXPECT_EQ(p.at(pg.cellW / 2, 0), 253);
}

class LayoutPrintTest : public DraftPrintTest {};

TEST_F(LayoutPrintTest, OneLayerASidePrintsOneBlock) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    parseDoubleLayout();
    const int wp = doubleLayout.side[0].endPosition() - doubleLayout.margin;
    const int wf = doubleLayout.side[1].endPosition() - doubleLayout.margin;
    ASSERT_EQ(wp, 6);
    const int cw = 15, line = 1;
    const int width = (wp + 2) * cw + line, height = (wf + 2) * cw + line;
    const Page p = assemble(renderLayoutBand, width, height, 1);
    // Row r shows weft position wf - r + 2; the highest pick (3) first, end 0
    // one cell from the left edge.
    const int rowOfPick3 = wf - 5 + 2;
    EXPECT_EQ(p.at(cw + cw / 2, rowOfPick3 * cw + cw / 2), 251);
    EXPECT_EQ(p.at(cw * 4 + cw / 2, rowOfPick3 * cw + cw / 2), 255);
    EXPECT_EQ(p.at(cw / 2, rowOfPick3 * cw + cw / 2), 254);  // the margin cell
    EXPECT_EQ(p.at(cw, rowOfPick3 * cw + cw / 2), 253);      // grid line in colour

    const Page bits = assemble(renderLayoutBand, width, height, 0);
    for (size_t i = 0; i < bits.px.size(); ++i) {
        if (p.px[i] == 251 || p.px[i] == 254) {
            ASSERT_EQ(bits.px[i], 254) << i;
        }
    }
    EXPECT_EQ(bits.at(cw * 4 + cw / 2, rowOfPick3 * cw + cw / 2), 255);
    EXPECT_EQ(bits.at(cw, rowOfPick3 * cw + cw / 2), 255);  // grid black
}

// The colour strips follow the two flags of "PRINT_YARNS_WARP_WEFT=": the
// warp row (row 2) with the first, the weft column (two cells right of the
// last warp position) with the second.
TEST_F(LayoutPrintTest, ColourStripsFollowTheirOwnFlags) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    for (auto &c : weaveState.warpThreadColors) c = 10;
    for (auto &c : weaveState.weftThreadColors) c = 30;
    parseDoubleLayout();
    const int wp = doubleLayout.side[0].endPosition() - doubleLayout.margin;
    const int wf = doubleLayout.side[1].endPosition() - doubleLayout.margin;
    const int cw = 15, line = 1;
    const int width = (wp + 2) * cw + line, height = (wf + 2) * cw + line;
    const int rowOfPick3 = wf - 5 + 2;
    struct Case {
        int warp, weft;
        int warpRow, weftColumn;  // the pixel wanted in each strip
    } cases[] = {{1, 1, 10, 30}, {0, 1, 254, 30}, {1, 0, 10, 254}, {0, 0, 254, 254}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.warp << " " << c.weft);
        setSetupInt(SK_PRINT_YARNS_WARP_WEFT, c.warp, 0);
        setSetupInt(SK_PRINT_YARNS_WARP_WEFT, c.weft, 1);
        const Page p = assemble(renderLayoutBand, width, height, 1);
        EXPECT_EQ(p.at(cw + cw / 2, 2 * cw + cw / 2), c.warpRow);
        EXPECT_EQ(p.at(wp * cw + cw / 2, rowOfPick3 * cw + cw / 2), c.weftColumn);
    }
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, 1, 0);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, 1, 1);
}

// The title band carries the print logo, as the other pages' titles do.
TEST_F(LayoutPrintTest, TitleBandCarriesThePrintLogo) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    parseDoubleLayout();
    printLogo = PrintLogo();
    printLogo.width = 4;
    printLogo.height = 2;
    printLogo.colours = 2;
    printLogo.pixels = {182, 182, 183, 183, 182, 182, 183, 183};
    const unsigned char red[3] = {200, 10, 20};
    std::memcpy(printLogo.palette, red, 3);
    setSetupInt(SK_PRINT_TITLE, 1);
    setSetupInt(SK_PRINT_TITLE_MM, 5);  // 50 rows at this resolution
    setSetupInt(SK_PRINT_LOGO, 2);
    const int width = 1200, height = 400;
    const Page p = assemble(renderLayoutBand, width, height, 1);
    int logo = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < width; ++x) logo += p.at(x, y) == 182;
    EXPECT_GT(logo, 0);
    setSetupInt(SK_PRINT_LOGO, 0);
    setSetupInt(SK_PRINT_TITLE, 0);
    printLogo = PrintLogo();
}

TEST(PackBilevel, SetBitsAreTheInkIndex) {
    const uint8_t band[] = {255, 254, 0, 255, 255, 1, 2, 3, 255, 253};
    const std::vector<uint8_t> bits = packBilevel(band, 10, 1, 10, 255);
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits[0], 0x98);
    EXPECT_EQ(bits[1], 0x80);
}

}  // namespace

namespace {

TEST(UsbMedia, FirstWritableVisibleFolder) {
    qtest::TempDir root;
    auto dir = [&](const std::string &p, mode_t mode = 0755) {
        ASSERT_EQ(mkdir(root.file(p).c_str(), 0755), 0) << p;
        chmod(root.file(p).c_str(), mode);
    };
    struct Case {
        const char *what;
        std::vector<std::string> dirs;  // made in order; "name:ro" read-only
        std::vector<std::string> files;
        std::string expected;           // relative to the root, "" for none
    };
    const Case cases[] = {
        {"the first base with entries, its writable visible folder",
         {"a", "b", "b/.hidden", "b/ro:ro", "b/usb", "media", "media/stick"}, {"b/file"}, "b/usb"},
        {"hidden and read-only folders and files only", {"a", "b", "b/.hidden", "b/ro:ro", "media"}, {"b/file"}, ""},
        {"no base with entries: the common media folder", {"a", "b", "media", "media/stick"}, {}, "media/stick"},
        {"nothing mounted at all", {"a", "b"}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qtest::run({"sh", "-c", "chmod -R u+w '" + root.path() + "' && rm -rf '" + root.path() + "'/*"});
        for (const std::string &d : c.dirs) {
            const size_t colon = d.find(':');
            if (colon == std::string::npos)
                dir(d);
            else
                dir(d.substr(0, colon), 0555);
        }
        for (const std::string &f : c.files) qtest::writeFile(root.file(f), std::string("x"));
        setUsbMediaBases({root.file("a"), root.file("b")}, root.file("media"));
        const char *found = findUsbMediaDir();
        if (c.expected.empty()) {
            EXPECT_EQ(found, nullptr) << found;
        } else {
            EXPECT_STREQ(found ? found : "(none)", root.file(c.expected).c_str());
        }
    }
}

}  // namespace

namespace {

class PrintToFileTest : public DraftPrintTest {
protected:
    qtest::TempDir dir;
    void SetUp() override {
        DraftPrintTest::SetUp();
        setSetupStr(SK_PRINTER_TYPE, "PNG");
        setSetupInt(SK_PRINT_MODE, 1);
        setSetupInt(SK_PRINTER_XDPI, kDpi);
        setSetupInt(SK_PRINTER_YDPI, kDpi);
        setSetupInt(SK_PRINT_TO_FILE, 1);
        setSetupInt(SK_PRINT_FILE_DST, 2);
        setSetupPath(SK_PATH_FABRIC, dir.file("page.qlf").c_str());
        tmpDir = dir.path();
        resetPrinterSelection();
    }
    std::string identify() {
        std::string out;
        qtest::run({"identify", "-units", "PixelsPerInch", "-format", "%w %h %x", dir.file("page.png")}, &out);
        return out;
    }
};

TEST_F(PrintToFileTest, DraftPageWrittenThroughThePrintLibrary) {
    straightDraw(4, 4);
    std::string error;
    static std::string *errorSink;
    errorSink = &error;
    printJobUi.showError = [](const char *t) { *errorSink = std::string("shown:") + t; };
    printWeaveDraft(1);
    EXPECT_EQ(error, "");
    EXPECT_EQ(identify(), std::to_string(draftPage.width) + " " + std::to_string(draftPage.height) + " 254");
    EXPECT_EQ(lastPrintFileName(), std::string("page.png"));
    EXPECT_EQ(isPrintJobRunning(), 0);
    EXPECT_EQ(draftPrintKind, 0);
    // A landscape page is drawn upright and turned a quarter: the file is
    // as high as the upright page is wide; the weave stays.
    setSetupInt(SK_LANDSCAPE_PRINT, 1);
    unlink(dir.file("page.png").c_str());
    printWeaveDraft(1);
    EXPECT_EQ(error, "");
    EXPECT_EQ(identify(), std::to_string(draftPage.height) + " " + std::to_string(draftPage.width) + " 254");
    EXPECT_EQ(weaveState.ends, 4);
}

TEST_F(PrintToFileTest, TheDesktopIsMadeWhenMissingAndTheMessageNamesTheFile) {
    straightDraw(4, 4);
    static std::string error, info;
    error.clear();
    info.clear();
    printJobUi.showError = [](const char *t) { error = t; };
    printJobUi.showInformation = [](const char *t) { info = t; };
    setSetupInt(SK_PRINT_FILE_DST, 1);
    const std::string keptDesktop = desktopDir;
    // A fresh home: no Desktop yet.
    desktopDir = dir.file("home/Desktop");
    printWeaveDraft(1);
    EXPECT_EQ(error, "");
    const std::string page = dir.file("home/Desktop/page.png");
    EXPECT_EQ(info, std::string(message(231)) + "\n" + page);
    struct stat st;
    ASSERT_EQ(stat(dir.file("home/Desktop").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(access(page.c_str(), R_OK), 0);
    // A Desktop that cannot be made (a file is in the way): the error names
    // the folder, nothing is written, the weave stays.
    ASSERT_TRUE(qtest::writeFile(dir.file("blocked"), std::string("x")));
    desktopDir = dir.file("blocked/Desktop");
    info.clear();
    printWeaveDraft(1);
    EXPECT_EQ(error, std::string(message(9)) + "\n" + dir.file("blocked/Desktop") + ": Not a directory");
    EXPECT_EQ(info, "");
    EXPECT_EQ(isPrintJobRunning(), 0);
    EXPECT_EQ(weaveState.ends, 4);
    desktopDir = keptDesktop;
}

// Thread colour c prints as (4c, 60 or 200, 250 - 5c); "RRGGBB" of it.
std::vector<ColorEntry> &testThreadColours() {
    static std::vector<ColorEntry> colours(kThreadColorSlots);
    for (int c = 0; c < 50; ++c) {
        colours[size_t(c)].printR = uint8_t(4 * c);
        colours[size_t(c)].printG = uint8_t(c < 25 ? 60 : 200);
        colours[size_t(c)].printB = uint8_t(250 - 5 * c);
    }
    return colours;
}

std::string hexOf(int r, int g, int b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", r, g, b);
    return text;
}

// Text as a solid block (no X here): from x to about half a glyph a
// character, three quarters of the size above the baseline; its right edge
// falls between pixel groups of four so that smoothing shows.
int blockText(uint8_t *band, int stride, int bandWidth, int bandRows, int x, int y, int height, const char *text,
              uint8_t colour) {
    int w = int(std::strlen(text)) * height / 2;
    if (w % 4 == 0) ++w;
    for (int yy = std::max(0, y - height * 3 / 4); band && yy < std::min(bandRows, y); ++yy)
        for (int xx = std::max(0, x); xx < std::min(bandWidth, x + w); ++xx) band[size_t(yy) * size_t(stride) + size_t(xx)] = colour;
    return w;
}

class PrintedPageTest : public PrintToFileTest {
protected:
    ColorEntry *savedTable = nullptr;
    void SetUp() override {
        PrintToFileTest::SetUp();
        savedTable = ThreadColorTable;
        ThreadColorTable = testThreadColours().data();
    }
    void TearDown() override {
        ThreadColorTable = savedTable;
        drawPrintText = nullptr;
    }
    std::string page() { return dir.file("page.png"); }
    // "RRGGBB" of page pixel (x, y).
    std::string pixel(int x, int y) {
        return qtest::imagePixel(page(), x, y);
    }
    std::string cellPixel(int column, int row) {
        const DraftPage &pg = draftPage;
        return pixel(column * pg.cellW + pg.cellW / 2, pg.titleHeight + row * pg.cellH + pg.cellH / 2);
    }
    // The number of distinct colours in the top `rows` rows.
    int coloursInTop(int rows) {
        std::string out;
        qtest::run({"convert", page(), "-crop", std::to_string(draftPage.width) + "x" + std::to_string(rows) + "+0+0",
                    "+repage", "-format", "%k", "info:"},
                   &out);
        return std::atoi(out.c_str());
    }
    std::string colourType() {
        std::string out;
        qtest::run({"identify", "-format", "%[png:IHDR.color-type-orig]", page()}, &out);
        return out;
    }
};

// An indexed printer below 350 dpi gets a page drawn in RGB, its text bands
// smoothed, and reduced to one palette at the end, whatever its size; at 350
// dpi and more the indexed bands go out as they are.
TEST_F(PrintedPageTest, IndexedBelow350DpiIsDrawnInRgbAndReducedOnce) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    struct Case {
        int dpi;
        bool smooth;
    };
    for (const Case c : {Case{kDpi, true}, Case{360000, false}}) {
        SCOPED_TRACE(c.dpi);
        SetUp();
        setSetupInt(SK_PRINTER_XDPI, c.dpi);
        setSetupInt(SK_PRINTER_YDPI, c.dpi);
        setSetupInt(SK_PRINT_TITLE, 1);
        drawPrintText = blockText;
        resetPrinterSelection();
        straightDraw(4, 4);
        printWeaveDraft(1);
        ASSERT_EQ(access(page().c_str(), F_OK), 0);
        EXPECT_EQ(colourType(), "3");  // a palette image either way
        const DraftPage &pg = draftPage;
        int w = 0, h = 0;
        double dpi = 0;
        std::istringstream(identify()) >> w >> h >> dpi;
        EXPECT_EQ(w, pg.width);
        EXPECT_EQ(h, pg.height);
        EXPECT_NEAR(dpi, c.dpi / 1000.0, 0.05);
        // The title: black on white, with greys at its edges when smoothed.
        const int colours = coloursInTop(pg.titleHeight);
        if (c.smooth)
            EXPECT_GT(colours, 2);
        else
            EXPECT_EQ(colours, 2);
        // The cells keep their exact colours: the threading mark of end 0,
        // the red card frame, white lowered cells.
        EXPECT_EQ(cellPixel(pg.W0 + 1, 1), "000000");
        EXPECT_EQ(cellPixel(pg.K - 1, pg.F), "FF0000");
        EXPECT_EQ(cellPixel(pg.W0 + 2, pg.F + 3), "FFFFFF");
        // The job's pixel type is indexed again afterwards.
        EXPECT_EQ(printPixelType(), 1);
        EXPECT_EQ(printSettings.pixelTypeLowered, 0);
        EXPECT_EQ(printSettings.pageBuffer, nullptr);
        unlink(page().c_str());
    }
}

// Numbers in the cells make every row band a text band: smoothed too.
TEST_F(PrintedPageTest, NumberedCellsAreSmoothedBelow350Dpi) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    setSetupInt(SK_PRINT_WEAVE_NUM, 1);
    drawPrintText = blockText;
    straightDraw(4, 4);
    printWeaveDraft(1);
    const DraftPage &pg = draftPage;
    ASSERT_EQ(access(page().c_str(), F_OK), 0);
    // The threading mark of end 0 is a number: a dark block inside a
    // white cell whose edges are grey.
    std::string out;
    qtest::run({"convert", page(), "-crop",
                std::to_string(pg.cellW) + "x" + std::to_string(pg.cellH) + "+" +
                    std::to_string((pg.W0 + 1) * pg.cellW) + "+" + std::to_string(pg.cellH),
                "+repage", "-format", "%k", "info:"},
               &out);
    EXPECT_GT(std::atoi(out.c_str()), 3) << out;
}

// Design colours under lowered cells are lightened halfway to white only
// when the weave has a raised cell.
TEST_F(PrintedPageTest, DesignColoursLightenedOnlyBesideRaisedCells) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    std::vector<ColorEntry> design(kDesignPaletteSize);
    design[1].printR = 100;
    design[1].printG = 50;
    design[1].printB = 0;
    ColorEntry *savedDesign = DesignPalette;
    DesignPalette = design.data();
    design[2].printR = 0;
    design[2].printG = 100;
    design[2].printB = 200;
    struct Case {
        const char *name;
        std::vector<std::string> weave;
        bool rowMap;  // the conversion's row map sends the first pick to the image's row 3
        std::string lowered;
    };
    const Case cases[] = {
        {"raised cells", {"1000", "0100", "0010", "0001"}, false, hexOf(177, 152, 127)},
        {"no raised cell", {"0000", "0000", "0000", "0000"}, false, hexOf(100, 50, 0)},
        {"through the row map", {"0000", "0000", "0000", "0000"}, true, hexOf(0, 100, 200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setStateWeave(c.weave);
        checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
        designImage.width = designImage.height = designImage.bytesPerRow = 4;
        designImage.imageType = 1;
        designImage.pixels.assign(16, 1);
        std::fill(designImage.pixels.begin() + 12, designImage.pixels.end(), uint8_t(2));
        if (c.rowMap) {
            yExpansionTable = static_cast<int32_t *>(std::calloc(5, sizeof(int32_t)));
            yExpansionTable[0] = 3;
            yExpansionLength = 4;
        }
        designImageInWeave = 1;
        printWeaveDraft(1);
        std::free(yExpansionTable);
        yExpansionTable = nullptr;
        yExpansionLength = 0;
        ASSERT_EQ(access(page().c_str(), F_OK), 0);
        const DraftPage &pg = draftPage;
        // End 1 of the first pick is lowered.
        EXPECT_EQ(cellPixel(pg.W0 + 2, pg.F + pg.P - 1), c.lowered);
        unlink(page().c_str());
    }
    DesignPalette = savedDesign;
}

// The colour row above the weave shows the selvedges in the colours of the
// selvedge pattern, the second selvedge reading it backwards.
TEST_F(PrintedPageTest, SelvedgeColourStripsFromTheSelvedgePattern) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    straightDraw(4, 4);
    fillMatrix(&loomWeaves[0].matrix, {"10", "01"});
    loomWeaves[0].shafts = 2;
    fillMatrix(&loomWeaves[5].matrix, {"100", "010"});
    loomWeaves[5].shafts = 2;
    for (int j = 0; j < 3; ++j) selvedgeThreading[0][j] = selvedgeThreading[1][j] = j % 2;
    setSetupInt(SK_PRINT_SELVEDGE, 1);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, 1);
    patternRecords[2].sequence = {3, 7};
    patternRecords[2].threadCount = 2;
    for (int e = 0; e < 4; ++e) weaveState.warpThreadColors[size_t(e)] = 10;
    printWeaveDraft(1);
    ASSERT_EQ(access(page().c_str(), F_OK), 0);
    const DraftPage &pg = draftPage;
    ASSERT_EQ(pg.W0, 2);
    ASSERT_EQ(pg.W5, 3);
    const std::string c3 = hexOf(12, 60, 235), c7 = hexOf(28, 60, 215), c10 = hexOf(40, 60, 200);
    const int row = pg.F - 2;
    EXPECT_EQ(cellPixel(1, row), c3);
    EXPECT_EQ(cellPixel(2, row), c7);
    EXPECT_EQ(cellPixel(pg.W0 + 1, row), c10);  // the ground in its warp colours
    EXPECT_EQ(cellPixel(pg.W0 + pg.N + 1, row), c7);
    EXPECT_EQ(cellPixel(pg.W0 + pg.N + 2, row), c3);
    EXPECT_EQ(cellPixel(pg.W0 + pg.N + 3, row), c7);
}

// The layout page selects the setup's printer before its job: a printer
// named after an earlier job is the one printed on, not the earlier job's.
TEST_F(PrintToFileTest, LayoutPrintsOnTheSetupsPrinter) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    printDoubleLayout();
    EXPECT_EQ(access(dir.file("page.png").c_str(), F_OK), 0);
    setSetupStr(SK_PRINTER_TYPE, "JPEG");
    resetPrinterSelection();
    printDoubleLayout();
    const std::string name = lastPrintFileName();
    EXPECT_EQ(name.substr(name.rfind('.')), ".jpg") << name;
    EXPECT_EQ(access(dir.file(name).c_str(), F_OK), 0) << name;
}

TEST_F(PrintToFileTest, LayoutWithoutOneRepeatBeforeAnyJobIsWhole) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    setSetupInt(SK_PRINT_1_REPEAT, 0);
    setSetupInt(SK_PRINT_TITLE, 0);
    printSettings.currentImageWidth = 0;
    printDoubleLayout();
    const int layoutWidth = (6 + 2) * 15 + 1;
    EXPECT_EQ(identify(), std::to_string(layoutWidth) + " " + std::to_string((6 + 2) * 15 + 1) + " 254");
    // The image width of an earlier job is kept, wider or narrower.
    for (const int earlier : {400, 50}) {
        printSettings.currentImageWidth = earlier;
        printDoubleLayout();
        const std::string size = identify();
        EXPECT_EQ(size.substr(0, size.find(' ')), std::to_string(earlier));
    }
}

// The layout page, like the draft, reads the mesh fields before it sizes its
// cells: a mesh of 2 by 1 mm typed there is the one printed.
TEST_F(PrintToFileTest, LayoutReadsTheMeshFieldsBeforeSizingItsCells) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    setSetupInt(SK_PRINT_1_REPEAT, 1);
    const double kept[2] = {setupReal(SK_MESH_X_MM), setupReal(SK_MESH_Y_MM)};
    readMeshFields = [] {
        setupValues[SK_MESH_X_MM].r[0] = 2.0;
        setupValues[SK_MESH_Y_MM].r[0] = 1.0;
    };
    printDoubleLayout();
    readMeshFields = nullptr;
    setupValues[SK_MESH_X_MM].r[0] = kept[0];
    setupValues[SK_MESH_Y_MM].r[0] = kept[1];
    // Cells of 20 by 10 pixels, lines of 1: six positions a side and two more.
    EXPECT_EQ(identify(), std::to_string((6 + 2) * 20 + 1) + " " + std::to_string((6 + 2) * 10 + 1) + " 254");
}

}  // namespace

namespace {

// Writes an indexed page through the print library's PNG writer.
bool writePagePng(const Page &p, const std::string &path) {
    if (setPrinterFunctions(0) == 0) return false;
    if (getInitPrint()(PRINT_INDEXED, 0, p.w, p.h, kDpi, kDpi, 0, 0) != 0) return false;
    setEnqueuePrintFile(path.c_str(), nullptr, 0);
    std::vector<uint8_t> px = p.px;
    uint8_t palette[768];
    std::memcpy(palette, p.palette, sizeof palette);
    const int band = getPrintBand()(p.w, px.data(), p.w, 0, p.h, PRINT_INDEXED, palette);
    return getEndPrint()(band) == 0 && band == 0;
}

// Reviewed pages: each fixture's page written as PNG and compared pixel
// for pixel (Q_UPDATE_GOLDEN=1 writes them anew).
TEST_F(DraftPrintTest, GoldenPages) {
    if (!qtest::haveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
    std::vector<ColorEntry> colours(kThreadColorSlots);
    for (int c = 0; c < 50; ++c) {
        colours[size_t(c)].printR = uint8_t(40 + 4 * c);
        colours[size_t(c)].printG = uint8_t(c < 25 ? 60 : 200);
        colours[size_t(c)].printB = uint8_t(250 - 5 * c);
    }
    ColorEntry *savedTable = ThreadColorTable;
    ThreadColorTable = colours.data();
    struct Fixture {
        const char *name;
        std::function<void()> set;
        int kind, type;
    };
    auto twill = [this] {
        straightDraw(6, 8);
        for (int e = 0; e < 6; ++e) weaveState.warpThreadColors[size_t(e)] = uint8_t(e % 3);
        for (int p = 0; p < 8; ++p) weaveState.weftThreadColors[size_t(p)] = uint8_t(25 + p % 2);
        setThreadGrouping(0, {2, 0, 2, 2}, 6);
    };
    const Fixture fixtures[] = {
        {"draft_plain", twill, 1, 1},
        {"draft_threading", twill, 27, 1},
        {"draft_thread_colours", [&] { twill(); colorByThreads = 1; }, 1, 1},
        {"draft_bilevel", twill, 1, 0},
        {"draft_compressed",
         [&] {
             // Ends 0 1 2 three times and a lone end, picks 0 1 2 twice and
             // a pick of weft colour 49.
             std::vector<std::string> rows;
             for (int p = 0; p < 7; ++p) {
                 std::string r(10, '0');
                 for (int e = 0; e < 9; ++e) r[size_t(e)] = e % 3 == p % 3 ? '1' : '0';
                 r[9] = p == 6 ? '1' : '0';
                 rows.push_back(r);
             }
             setStateWeave(rows);
             checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
             weaveState.weftThreadColors[6] = 49;
             setSetupInt(SK_COMPRESS_WEAVE_PRINTOUT, 1);
         },
         1, 1},
        {"draft_design",
         [&] {
             designImage.width = 4;
             designImage.height = 3;
             designImage.bytesPerRow = 4;
             designImage.imageType = 1;
             designImage.pixels = {0, 1, 2, 3, 3, 2, 1, 0, 5, 5, 6, 6};
             static uint8_t rgb[768];
             for (int i = 0; i < 256; ++i) {
                 rgb[3 * i] = uint8_t(i * 40);
                 rgb[3 * i + 1] = uint8_t(255 - i * 30);
                 rgb[3 * i + 2] = uint8_t(i * 90);
             }
             designImage.rgbMap = rgb;
         },
         46, 1},
    };
    const std::string dir = qtest::sourceDir() + "/weave/weave_editor/tests/golden/";
    const bool update = getenv("Q_UPDATE_GOLDEN") != nullptr;
    qtest::TempDir tmp;
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE(f.name);
        SetUp();
        f.set();
        const Page p = draftPageOf(f.kind, f.type);
        designImage.rgbMap = nullptr;
        const std::string out = tmp.file(std::string(f.name) + ".png"), golden = dir + f.name + ".png";
        ASSERT_TRUE(writePagePng(p, out));
        if (update) {
            EXPECT_EQ(qtest::run({"cp", out, golden}), 0);
            continue;
        }
        EXPECT_EQ(qtest::run({"compare", "-metric", "AE", golden, out, tmp.file("diff.png")}), 0);
    }
    ThreadColorTable = savedTable;
}

}  // namespace

namespace {

std::vector<std::pair<std::string, int>> drawnTexts;

// Records each text with its size; measures half the size a character.
int recordText(uint8_t *band, int, int, int, int, int, int height, const char *text, uint8_t) {
    if (band) drawnTexts.emplace_back(text, height);
    return int(std::strlen(text)) * height / 2;
}

// The title band: the title's size by the room it has, two labelled lines
// for the threading page, and who, when and the product at the right while
// the title leaves room.
TEST(PageHeader, TitleSizeLabelledLinesAndRightTexts) {
    setSetupDefaults("/tmp/", 1);
    setSetupInt(SK_PRINT_TITLE_USER, 0);  // user names differ in length
    setSetupStr(SK_PRINT_WWW_TEXT, kPrintWwwText);
    drawPrintText = recordText;
    struct Case {
        const char *name;
        int width;
        std::vector<std::pair<std::string, int>> title;  // the title texts drawn and their sizes
        bool rightTexts;
    };
    const std::string title = "twill sample 40x30";  // 18 characters
    // At 0.9 x 100 the title is 18 x 45 = 810 wide, at 0.5 x 100 450.
    const Case cases[] = {
        {"room for the large title", 2000, {{title, 90}}, true},
        {"half size in one line", 900, {{title, 50}}, false},
        {"two lines split after the middle", 500, {{"twill sample", 50}, {"40x30", 50}}, false},
    };
    std::vector<uint8_t> band(2000 * 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drawnTexts.clear();
        drawPageHeader(band.data(), c.width, c.width, 100, title.c_str(), 0);
        ASSERT_GE(drawnTexts.size(), c.title.size());
        for (size_t i = 0; i < c.title.size(); ++i) EXPECT_EQ(drawnTexts[i], c.title[i]);
        EXPECT_EQ(drawnTexts.size() > c.title.size(), c.rightTexts);
        EXPECT_EQ(band[0], 254);
    }
    // Right of a short title: the user and the date, then the product with
    // its default web text after two blanks, or after one for another text.
    setSetupInt(SK_PRINT_TITLE_USER, 1);
    drawnTexts.clear();
    drawPageHeader(band.data(), 2000, 2000, 100, "a", 0);
    const std::string date = std::string(" ") + dayText + "." + monthText + "." + yearText;
    // The user line: the user drop-down's label and the user's name.
    const std::string user = std::string(" ") + message(955) + ":" + userName;
    EXPECT_EQ(std::string(pageHeaderRightText(0)), user + date);
    // The designer chosen for the fabric follows the user.
    fabricProperties.designer = "Ada";
    drawPageHeader(band.data(), 2000, 2000, 100, "a", 0);
    EXPECT_EQ(std::string(pageHeaderRightText(0)), user + " Ada" + date);
    fabricProperties.designer.clear();
    EXPECT_EQ(std::string(pageHeaderRightText(1)), std::string(message(0)) + "  " + kPrintWwwText);
    setSetupStr(SK_PRINT_WWW_TEXT, "www.mill.example");
    setSetupInt(SK_PRINT_TITLE_USER, 0);
    drawPageHeader(band.data(), 2000, 2000, 100, "a", 0);
    EXPECT_EQ(std::string(pageHeaderRightText(0)), "");
    EXPECT_EQ(std::string(pageHeaderRightText(1)), std::string(message(0)) + " www.mill.example");
    // Style 3 names two numbers, style 2 prefers the texts.
    PageHeaderLines lines;
    lines.label[0] = "Ends";
    lines.label[1] = "Shafts";
    lines.number[0] = 12;
    lines.number[1] = 4;
    lines.text[1] = "straight";
    drawnTexts.clear();
    drawPageHeader(band.data(), 2000, 2000, 100, "a", 3, &lines);
    ASSERT_GE(drawnTexts.size(), 3u);
    EXPECT_EQ(drawnTexts[1].first, "Ends: 12 ");
    EXPECT_EQ(drawnTexts[2].first, "Shafts: 4 ");
    drawnTexts.clear();
    drawPageHeader(band.data(), 2000, 2000, 100, "a", 2, &lines);
    ASSERT_GE(drawnTexts.size(), 3u);
    EXPECT_EQ(drawnTexts[1].first, "Ends: 12 ");
    EXPECT_EQ(drawnTexts[2].first, "Shafts: straight ");
    // The least width that shows them whole; a band narrower than that
    // still draws them, cut at its edge.
    const int least = pageHeaderWidth(100, "a", 2, &lines);
    EXPECT_EQ(least, 25 + 25 + 17 * 25);
    drawnTexts.clear();
    drawPageHeader(band.data(), least - 1, least - 1, 100, "a", 2, &lines);
    ASSERT_EQ(drawnTexts.size(), 3u);
    EXPECT_EQ(drawnTexts[0].first, "a");
    drawPrintText = nullptr;
}

TEST(AntialiasRenderedImage, MeanOfFourByFourThroughThePalette) {
    // An 8 x 4 picture: the left 4 x 4 all index 1, the right half
    // alternating 0 and 1.
    std::vector<uint8_t> src(8 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) src[size_t(y * 8 + x)] = x < 4 ? 1 : uint8_t((x + y) & 1);
    uint8_t palette[768] = {};
    palette[3] = 200;
    palette[4] = 100;
    palette[5] = 16;
    const PrintBandImage big{src.data(), 8, 4, 8, 1};
    for (int flag : {0, 8}) {
        SCOPED_TRACE(flag);
        std::vector<uint8_t> out(6, 7);
        PrintBandImage small{out.data(), 2, 1, 6, 3};
        antialiasRenderedImage(&big, palette, &small, flag);
        EXPECT_EQ(out, (std::vector<uint8_t>{200, 100, 16, 100, 50, 8}));
        // Sizes that do not match leave the picture alone.
        std::vector<uint8_t> other(9, 7);
        PrintBandImage wrong{other.data(), 3, 1, 9, 3};
        antialiasRenderedImage(&big, palette, &wrong, flag);
        EXPECT_EQ(other, std::vector<uint8_t>(9, 7));
    }
}

}  // namespace
