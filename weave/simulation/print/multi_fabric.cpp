/*
 * Lays out a grid of fabrics or colourways on one page and prints it a grid row at a time. The
 * cells are filled from the dialog or by buildVariantCells, and printMultiFabricPage then fixes
 * the page size and starts a job with multiFabricPageRenderer. For each filled cell of its row the
 * renderer calls loadCell, which makes that fabric the current one, and then draws fabric, legend
 * and labels into a shared RGB band. `loaded` remembers which fabric is in memory, so neighbouring
 * cells of the same file need no second load; it has to be cleared whenever something else may
 * have changed that fabric.
 */
#include "simulation/print/multi_fabric.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "fabric/fabric_state.h"
#include "fabric/name_templates.h"
#include "qprint.h"
#include "shell/messages.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "simulation/print/fabric_bands.h"
#include "simulation/print/page_compose.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_fabric.h"
#include "simulation/print/print_job.h"
#include "simulation/print/print_preview.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/draft_print.h"

int loadFileByType(const char *path, int type);

int multiFabricMode = 0;
int multiVariantMode = 0;
int currentCell = 0;
std::vector<int> variantPrintList;
// Counts attempts, since it goes up before the loader runs; a cell served from `loaded` does not
// count.
int multiFabricLoads = 0;
void (*multiFabricDialogHook)(int n) = nullptr;
// A result above 0 means the fabric was loaded; loadCell takes 0 and negative values as failure.
int (*multiFabricLoadFile)(const char *path) = [](const char *path) { return loadFileByType(path, 0); };

namespace {

std::vector<MultiFabricCell> *cells = nullptr;
// Far enough in the past that a first press, even at time 0, is not taken for the second half of a
// double click.
long lastPressMs = -100000;

// The fabric the page loaded last: cells of the same file, side and
// clipped-float value keep it.
struct Loaded {
    std::string file;
    // Values that a default cell does not have: its side is 0 and its clipped float -1, so a
    // cleared record does not match it.
    int side = -1, clipped = -2;
} loaded;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string fileNameOnly(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// The render set-up after a load, a turn or a colourway switch.
void prepareFabric() {
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    // Reads coupeSim, so loadCell has to store a cell's clipped-float value before it calls this
    // function.
    if (simulationQualitySwitch(0) || fabricProperties.coupeSim) {
        buildFloatTablesForked();
        updateFloatTables();
    }
    if (ThreadColorTable) matchColorsToDevice(ThreadColorTable, 1501, 1);
    prepareShadedColors(1);
    prepareRenderTables();
}

// The colourway of a cell in fabric mode: by name among the file's, else 0.
void switchToNamedVariant(const MultiFabricCell &c) {
    const int count = std::min(int(variantTable.size()), kMaxVariants);
    // With a single colourway there is nothing to choose: the name is not looked up and no miss is
    // reported.
    if (count <= 1) return;
    int found = -1;
    // The loop stops at the first match, so of two colourways with the same name the lower number
    // is used. Empty table entries are skipped.
    for (int v = 0; v < count && found < 0; ++v)
        if (variantTable[size_t(v)] && variantTable[size_t(v)]->name == c.text[2]) found = v;
    if (found < 0) {
        // The name comes from the file: it is data, never a format.
        std::printf("Can't find variant name %s in fabric %s\n", c.text[2].c_str(), c.fileName.c_str());
        std::fflush(stdout);
        found = 0;
    }
    switchVariant(found, 0);
    loadColorsFromVariant();
}

// Puts the cell's fabric in place; false when it cannot be loaded.
bool loadCell(const MultiFabricCell &c) {
    // Variant mode reads no file: the cells are colourways of the fabric already in memory, so
    // switching the colourway and renewing the render set-up is enough.
    if (multiVariantMode) {
        if (c.variant >= 0 && c.variant < int(variantTable.size())) {
            switchVariant(c.variant, 0);
            loadColorsFromVariant();
            prepareFabric();
        }
        return true;
    }
    // The side and clipped float count as well as the file, because both are applied to the fabric
    // in memory after loading. A cell that shows the same file from another side therefore loads
    // it afresh and turns it from its stored state, not from the previous cell's.
    if (loaded.file == c.fileName && loaded.side == c.side && loaded.clipped == c.clippedFloat) {
        // Another colourway of the same fabric: its colours and yarns are
        // prepared for the renderer as after a load.
        const int before = currentVariant();
        switchToNamedVariant(c);
        // Two neighbouring cells with the same colourway skip the set-up, as the tables from the
        // cell before still hold.
        if (currentVariant() != before) prepareFabric();
        return true;
    }
    ++multiFabricLoads;
    if (!multiFabricLoadFile || multiFabricLoadFile(c.fileName.c_str()) <= 0) {
        // After a failed load the record no longer vouches for what is in memory, so it is cleared
        // and the next cell loads its own file.
        loaded = Loaded();
        return false;
    }
    loaded.file = c.fileName;
    loaded.side = c.side;
    loaded.clipped = c.clippedFloat;
    if (c.side == 1 || c.side == 2) applyPatternAction(c.side == 1 ? 3 : 9, 0);
    // A negative value leaves the settings as they stand after the load; 0 and above replaces
    // both.
    if (c.clippedFloat >= 0) {
        fabricProperties.coupeSim = c.clippedFloat;
        fabricProperties.coupeTypeSim = c.clippedFloat;
    }
    switchToNamedVariant(c);
    prepareFabric();
    return true;
}

// Below 350 dpi the page's texts are drawn 4 times enlarged and averaged
// down (smooth edges); set for each band.
int textEnlargement = 1;

// Text in `ink` on the RGB band through an 8-bit mask of the text's box;
// enlarged, each pixel takes the ink by the share of its e x e mask pixels
// that the text covers.
void rgbText(uint8_t *band, int stride, int bandWidth, int bandRows, int x0, int clipW, int baseline, int height,
             const std::string &text, uint8_t ink = 0) {
    if (!drawPrintText || text.empty() || height < 2 || clipW < 1) return;
    // The box starts one text height above the baseline and is a third taller than the text, which
    // leaves room for descenders. With height 12 and baseline 12 it covers rows 0 to 15, cut off
    // at the end of the band.
    const int top = std::max(0, baseline - height), rows = std::min(bandRows - top, height + height / 3);
    if (rows < 1) return;
    const int e = std::max(1, textEnlargement), area = e * e;
    const size_t maskWidth = size_t(clipW) * size_t(e);
    // The mask is e times the box in both directions, so the text is drawn at e times its size and
    // the baseline is scaled with it.
    std::vector<uint8_t> mask(maskWidth * size_t(rows) * size_t(e), 0);
    drawPrintText(mask.data(), int(maskWidth), int(maskWidth), rows * e, 0, (baseline - top) * e, height * e,
                  text.c_str(), 1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < clipW && x0 + x < bandWidth; ++x) {
            int n = 0;
            for (int j = 0; j < e; ++j) {
                const uint8_t *m = mask.data() + (size_t(y) * size_t(e) + size_t(j)) * maskWidth + size_t(x) * size_t(e);
                for (int i = 0; i < e; ++i) n += m[i] != 0;
            }
            if (n == 0) continue;
            uint8_t *p = band + size_t(top + y) * size_t(stride) + size_t(x0 + x) * 3;
            // Mixes by coverage: with e = 4 there are 16 mask pixels, and if 4 are set, black ink
            // on white gives 255 x 12 / 16 = 191. With e = 1 a set pixel simply becomes the ink.
            for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * (area - n) + ink * n) / area);
        }
}

// One legend row of a cell: a swatch per colour used on the side, in its
// print colour, with its letter and yarn text in black or white.
void cellLegendRow(uint8_t *band, int stride, int bandWidth, int bandRows, int x0, int y0, int width, int height,
                   int side) {
    int used[25], count = 0;
    // Each side owns 25 consecutive colour slots: side 0 has 0 to 24, side 1 has 25 to 49.
    for (int k = 0; k < 25; ++k)
        if (threadColorInUse(side * 25 + k)) used[count++] = side * 25 + k;
    // A row narrower than its number of colours would give swatches of width 0, so nothing is
    // drawn.
    if (count == 0 || !ThreadColorTable || width < count) return;
    // The division's remainder stays blank at the right: 100 pixels for 3 colours give swatches of
    // 33 and one spare column.
    const int swatch = width / count;
    for (int i = 0; i < count; ++i) {
        const ColorEntry &e = ThreadColorTable[used[i]];
        const int x = x0 + i * swatch;
        for (int y = y0; y < y0 + height && y < bandRows; ++y)
            for (int c = 0; c < swatch && x + c < bandWidth; ++c) {
                uint8_t *p = band + size_t(y) * size_t(stride) + size_t(x + c) * 3;
                p[0] = e.printR, p[1] = e.printG, p[2] = e.printB;
            }
        // Black on light swatches and white on dark ones, so the text stays readable on its own
        // colour.
        const uint8_t ink = greyValueOfRGB(e.printR, e.printG, e.printB) >= 129 ? 0 : 255;
        std::string text = colorLegendSwatchText(used[i]);
        const std::string data = colorLegendDataText(used[i]);
        if (!data.empty()) text += " " + data;
        // The swatch width is passed as the clip width, so a long yarn text is cut off instead of
        // running into the next swatch.
        rgbText(band, stride, bandWidth, bandRows, x, swatch, y0 + height * 4 / 5, height * 4 / 5, text, ink);
    }
}

}  // namespace

// What counts as filled depends on the mode: variant cells carry a file name too, but there only
// the colourway number decides.
bool MultiFabricCell::filled() const { return multiVariantMode ? variant >= 0 : !fileName.empty(); }

int multiVariantPrintMode() { return multiVariantMode; }

std::vector<MultiFabricCell> &multiFabricCells() {
    // The vector gets its full size here and is not resized in these functions, whatever the grid;
    // cells outside a smaller grid keep their contents.
    if (!cells) cells = new std::vector<MultiFabricCell>(kMultiFabricCells);
    return *cells;
}

int multiFabricColumns() { return std::clamp(setupInt(SK_MULTI_FABRIC_X), 1, kMultiFabricCells); }
int multiFabricRows() {
    // The row limit follows from the columns so that every grid index stays inside the cell
    // vector: 60 columns allow at most 2500 / 60 = 41 rows, or 2460 cells.
    return std::clamp(setupInt(SK_MULTI_FABRIC_Y), 1, std::max(1, kMultiFabricCells / multiFabricColumns()));
}

int multiFabricCellAt(int x, int y, int cellHeight) {
    const int columns = multiFabricColumns(), rows = multiFabricRows();
    // Points outside the grid are drawn in to the nearest edge cell: in a grid of 3 columns x =
    // 500 gives 500 / 120 = 4, limited to column 2.
    const int row = std::min(rows - 1, std::max(0, y) / std::max(1, cellHeight));
    return row * columns + std::min(columns - 1, std::max(0, x) / 120);
}

int multiFabricPress(int cell, int button, bool shift, long timeMs) {
    auto &c = multiFabricCells();
    const int count = multiFabricColumns() * multiFabricRows();
    if (cell < 0 || cell >= count) return 0;
    // The grid may have shrunk since the last press, so the current cell is brought back inside it
    // before it is compared or swapped.
    currentCell = std::clamp(currentCell, 0, count - 1);
    if (cell == currentCell && button == 1 && !shift && timeMs - lastPressMs < 1000 && !multiVariantMode) {
        // Forgets the time, so that a quick third press starts a new click and does not count as
        // another double click.
        lastPressMs = -100000;
        return 1;
    }
    // Kept for presses on other cells too: the first press makes a cell current, and a second one
    // within the second is then its double click.
    lastPressMs = timeMs;
    int action = 0;
    if (cell != currentCell) {
        if (button == 2 || (button == 1 && shift)) {
            std::swap(c[size_t(cell)], c[size_t(currentCell)]);
            action = 2;
        } else if (button == 3) {
            c[size_t(cell)] = c[size_t(currentCell)];
            action = 3;
        }
    }
    // After a swap the selection thus follows the moved fabric to its new place.
    currentCell = cell;
    return action;
}

void clearMultiFabricCell() {
    auto &c = multiFabricCells();
    const int count = multiFabricColumns() * multiFabricRows();
    currentCell = std::clamp(currentCell, 0, count - 1);
    c[size_t(currentCell)] = MultiFabricCell();
    // Moving on lets repeated calls empty a run of cells; at the last cell the position stays put.
    currentCell = std::min(currentCell + 1, count - 1);
}

void setMultiFabricCellFile(int cell, const std::string &path) {
    auto &c = multiFabricCells();
    if (cell < 0 || size_t(cell) >= c.size()) return;
    // Starting from a fresh cell drops the old texts, colourway name, side and clipped float,
    // which belonged to the previous file.
    c[size_t(cell)] = MultiFabricCell();
    if (path.empty()) return;
    c[size_t(cell)].fileName = path;
    c[size_t(cell)].name = path;
}

void resetMultiFabricCells() {
    for (MultiFabricCell &c : multiFabricCells()) c = MultiFabricCell();
    currentCell = 0;
}

void buildVariantCells() {
    resetMultiFabricCells();
    variantPrintList.clear();
    const int count = std::min(int(variantTable.size()), kMaxVariants);
    // Marked colourways are taken as they are, colourway 0 included; the reservation of colourway
    // 0 matters only in the fallback below.
    for (int v = 0; v < count; ++v)
        if (variantTable[size_t(v)] && variantTable[size_t(v)]->selected) variantPrintList.push_back(v);
    if (variantPrintList.empty())
        for (int v = protectedVariants() ? 1 : 0; v < count; ++v) variantPrintList.push_back(v);
    auto &c = multiFabricCells();
    const std::string file = fileNameOnly(setupPath(SK_PATH_FABRIC));
    // Colourways beyond the number of cells stay in variantPrintList but get no cell.
    for (size_t i = 0; i < variantPrintList.size() && i < c.size(); ++i) {
        const int v = variantPrintList[i];
        MultiFabricCell &cell = c[i];
        const std::string &name = variantTable[size_t(v)]->name;
        // A colourway without a name is labelled with its number.
        cell.name = name.empty() ? std::to_string(v) : name;
        cell.text[2] = cell.name;
        cell.fileName = file;
        cell.variant = int16_t(v);
    }
}

// Rounds down to whole cells, so a width of 1000 with 3 columns becomes 999. The lower bound of 2
// pixels a cell keeps tiny images from rounding to 0: 3 pixels for 5 columns give 10.
void multiFabricPageSize(int imageWidth, int imageHeight, int columns, int rows, int *width, int *height) {
    columns = std::max(1, columns), rows = std::max(1, rows);
    *width = std::max(2 * columns, (imageWidth / columns) * columns);
    *height = std::max(2 * rows, (imageHeight / rows) * rows);
}

void printMultiFabricPage() {
    // Checked before anything is changed, so a refused page leaves the geometry and the fabric in
    // memory alone.
    if (printPixelType() == PRINT_BILEVEL || printPixelType() == PRINT_INDEXED) {
        if (printJobUi.showError) printJobUi.showError(message(221));
        closePrintPreview();
        return;
    }
    // The fabric in memory is not read again from its file first: that would
    // drop unsaved changes, which keepFabricAside below keeps instead.
    applyPrintGeometry();
    int w = 0, h = 0;
    multiFabricPageSize(printImageWidth, printImageHeight, multiFabricColumns(), multiFabricRows(), &w, &h);
    printImageWidth = w;
    printImageHeight = h;
    setPrintImageSize(w, h, printLeftOffset, printTopOffset, 1);
    // A refusal here ends the print before the cells' files can replace the fabric in memory.
    if (printJobUi.fabricAside && !printJobUi.fabricAside(1)) return;
    loaded = Loaded();
    multiFabricLoads = 0;
    setPrintKind(0);
    startPrintJob(multiFabricPageRenderer);
}

// Renders the grid row that contains firstRow as one band. Returns 0 on success, 6 for a pixel
// type or width it cannot print and 2 when memory runs out; the outputs are set only on success,
// and the malloc'ed band then passes to the caller.
int multiFabricPageRenderer(int W, int dpiX, int dpiY, int firstRow, int partHeight, int jobType, unsigned char **data,
                            int *bytesPerRowOut, int *rowsOut, int *bandTypeOut, unsigned char *palette) {
    if (jobType == PRINT_BILEVEL || jobType == PRINT_INDEXED || W < 1) return 6;
    const int columns = multiFabricColumns(), gridRows = multiFabricRows();
    const int bandH = std::max(1, partHeight / gridRows), cellW = W / columns;
    if (firstRow == 0) {
        loaded = Loaded();
    }
    const int gridRow = std::min(gridRows - 1, firstRow / bandH);
    // The last grid row takes the rows left over by the division: 2000 rows in 3 grid rows give
    // bands of 666, 666 and 668.
    const int rows = gridRow == gridRows - 1 ? partHeight - firstRow : bandH;
    const size_t stride = size_t(W) * 3;
    auto *band = static_cast<uint8_t *>(std::malloc(stride * size_t(rows)));
    if (!band) return 2;
    // White paper: cells that are empty, too small or cannot be loaded are skipped later and stay
    // like this.
    std::memset(band, 255, stride * size_t(rows));
    setFixedPaletteEntries(palette, jobType);
    // A label line is 4 mm high; resolutions are dpi x 1000, so 300 dpi gives 300000 x 4 / 25400 =
    // 47 rows. Half the band is the upper limit.
    const int T = std::min(int((long long)dpiY * 4 / 25400), rows / 2);
    textEnlargement = dpiX < 350000 && dpiY < 350000 ? 4 : 1;
    int bx = 0, byTop = 0, byBottom = 0;
    if (setupInt(SK_MULTI_PRINT_BORDER)) {
        // The border is 1 mm, at most an eighth of the cell, and lies only between cells. At 300
        // dpi it is 11 pixels: one strip of 11 columns between neighbours, but 11 + 11 rows
        // between grid rows, as both the upper and the lower cell leave theirs.
        bx = std::min(int((long long)dpiX / 25400), cellW / 8);
        const int by = std::min(int((long long)dpiY / 25400), rows / 8);
        byTop = gridRow > 0 ? by : 0;
        byBottom = gridRow < gridRows - 1 ? by : 0;
    }
    const int title[2] = {setupInt(SK_MULTI_PRINT_TITLE1, 0), setupInt(SK_MULTI_PRINT_TITLE2, 0)};
    // Space is set aside in every cell even if a title shows only on the first one, so the fabrics
    // of a row keep the same height.
    const int labelRows = (title[0] ? T : 0) + (title[1] ? T : 0);
    const int legendMode = yarnLegendMode(), legendSides = legendMode == 1 ? 2 : legendMode ? 1 : 0;
    // The lines' vertical places (0 top, 1 T down, 2 the middle, 3 two and
    // 4 one label height above the bottom): labels at the bottom put the
    // fabric at the top of the cell, else below the labels.
    const int down[2] = {setupInt(SK_MULTI_PRINT_TITLE1, 2), setupInt(SK_MULTI_PRINT_TITLE2, 2)};
    const bool labelsBelow = (title[0] && down[0] >= 3) || (title[1] && down[1] >= 3);
    // Returns the text's baseline, four fifths down its label line. With 600 rows, T = 47 and
    // neither border nor legend, place 3 gives 600 - 94 + 37 = 543 and place 4 gives 590. Only
    // places 0 and 1 move down with the line number; the others are fixed.
    auto baseline = [&](int place, int line) {
        switch (place) {
        case 0: return byTop + line * T + T * 4 / 5;
        case 1: return byTop + T + line * T + T * 4 / 5;
        case 2: return (rows - byBottom - legendSides * T) / 2 + T * 2 / 5;
        case 3: return rows - byBottom - legendSides * T - 2 * T + T * 4 / 5;
        default: return rows - byBottom - legendSides * T - T + T * 4 / 5;
        }
    };
    auto &cs = multiFabricCells();
    const int mm3X = int((long long)dpiX * 3 / 25400), mm3Y = int((long long)dpiY * 3 / 25400);
    for (int col = 0; col < columns; ++col) {
        const int index = gridRow * columns + col;
        const MultiFabricCell &c = cs[size_t(index)];
        // The load comes before any drawing of the cell, because the renderer and the legend below
        // work on the current fabric.
        if (!c.filled() || !loadCell(c)) continue;
        const int x0 = col * cellW, right = col < columns - 1 ? bx : 0;
        const int fw = cellW - right, fh = rows - byTop - byBottom - labelRows - legendSides * T;
        if (fw < 1 || fh < 1) continue;
        uint8_t *at = band + size_t(byTop + (labelsBelow ? 0 : labelRows)) * stride + size_t(x0) * 3;
        const FabricCall call{3, 0, 0, dpiX, dpiY, fh};
        renderFabricRows(call, at, int(stride), 0, 0, fw, fh);
        const int cut = setupInt(SK_CUT_PRINT);
        // The edge is 3 mm wide; it is left out where two such strips would fill the fabric's
        // width, and at 25 dpi or less.
        if ((cut == 1 || cut == 2) && 2 * mm3X < fw && dpiX > 25000 && dpiY > 25000)
            drawCutEdge(at, int(stride), fw, fh, 0, fh, cut, 3, 0, 0, mm3X, mm3Y);
        // The yarn legend at the bottom of the cell, one row a side.
        for (int l = 0; l < legendSides; ++l) {
            // Mode 1 lists both sides, side 0 in the upper row; mode 2 lists side 0 only, and
            // other non-zero modes side 1 only.
            const int side = legendMode == 1 ? l : legendMode == 2 ? 0 : 1;
            cellLegendRow(band, int(stride), W, rows, x0, rows - byBottom - (legendSides - l) * T, fw, T, side);
        }
        // Labels above the fabric: each line shown on every cell (mode 2) or
        // on the page's first cell (mode 1), at its horizontal place.
        int line = 0;
        for (int t = 0; t < 2; ++t) {
            if (!title[t]) continue;
            const bool shown = title[t] == 2 || (title[t] == 1 && index == 0);
            if (shown) {
                std::string text = expandNameTemplate(2 + t);
                // The cell's own text follows the expanded template, with a space only if the
                // template gave something.
                if (!c.text[t].empty()) text += (text.empty() ? "" : " ") + c.text[t];
                if (multiVariantMode && text.empty() && t == 0) text = c.name;
                const int place = setupInt(t == 0 ? SK_MULTI_PRINT_TITLE1 : SK_MULTI_PRINT_TITLE2, 1);
                const int w = printTextWidth(T * 4 / 5, text.c_str());
                int x = 0;
                switch (place) {
                case 1: x = bx; break;
                case 2: x = (fw - w) / 2; break;
                case 3: x = cellW - T - w; break;  // T short of the cell's edge, border or not
                case 4: x = fw - w; break;
                default: break;
                }
                // A text wider than the cell gives a negative start when centred or set to the
                // right; it then begins at the left edge and is cut off at the right.
                x = std::max(0, x);
                rgbText(band, int(stride), W, rows, x0 + x, fw - x, baseline(down[t], line), T * 4 / 5, text);
            }
            // Counts titles that are switched on, shown in this cell or not: if only the second is
            // on, it takes the first label line.
            ++line;
        }
    }
    // Done last and in place, because the text blending above needs RGB values; each pixel keeps
    // its 3 bytes, so the stride does not change.
    if (jobType == PRINT_LAB) {
        // The page's colours as L*a*b* bytes.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < W; ++x) {
                uint8_t *p = band + size_t(y) * stride + size_t(x) * 3;
                int L = 0, a = 0, b = 0;
                rgbToLabValues(p[0], p[1], p[2], &L, &a, &b);
                ColorEntry e{};
                e.L = int16_t(L), e.a = int16_t(a), e.b = int16_t(b);
                labBytesOfColor(e, p);
            }
    }
    *data = band;
    *bytesPerRowOut = int(stride);
    *rowsOut = rows;
    *bandTypeOut = jobType == PRINT_LAB ? PRINT_LAB : PRINT_RGB;
    return 0;
}

int multiFabricPrintActive() { return multiFabricMode || multiVariantMode; }
