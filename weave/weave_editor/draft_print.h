// The printed weave draft (kinds 1, 27 and 46) and the printed double-weave
// layout: page geometry, the band renderers the print job calls, and the
// weave kept aside while a draft print runs. Logic only: bands are drawn
// into plain byte buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 1, 27 or 46 while a draft print runs, 0 otherwise.
extern int draftPrintKind;

// The geometry of the draft page in printer pixels.
struct DraftPage {
    int kind = 0;
    int cellW = 1, cellH = 1, line = 0, groupLine = 1;
    int G = 1, GX = 1;       // grid groups along the picks and the ends
    int S = 0, X = 0;        // shafts, extra selvedge shafts printed
    int W0 = 0, W5 = 0;      // ends of the two selvedge weaves printed
    int N = 0, P = 0;        // printed ground columns and weave rows
    int F = 0, K = 0;        // first weave row, first card column
    bool draftPart = false;  // threading, card and tie-up printed
    bool colour = true;      // a printer with colours
    bool bilevel = false;
    int rows = 0, columns = 0;   // page cells
    int draftColumns = 0;        // columns the grid covers
    int weftColumn = -1, regulatorColumn = -1, densityColumn = -1;
    int countColumn[3] = {-1, -1, -1};  // first count column of levels 1..3
    int titleHeight = 0, endsBandHeight = 0;
    int width = 0, height = 0;
    bool clothArea = false;
    int clothEndWidth = 1, clothPickHeight = 1;  // 0.5 mm at the page's x and y resolutions
    bool lightenDesign = false;  // design colours halfway to white (the weave has a raised cell)
    std::vector<int32_t> pageColumns;  // the ground's page column table
    std::vector<int32_t> rowTable;     // printed weave row -> pick
    std::vector<int32_t> printed;      // printed ground column -> index into pageColumns
    int rowCounter = 0;
};
extern DraftPage draftPage;

int draftCellSize(int dpi1000, double mm);
// The page column table (ends, blank columns of empty dents as -(dent) - 1).
std::vector<int32_t> setupDraftColumns(int ends, int picks);
// Fills draftPage and returns the page size through outWidth, outHeight.
void prepareDraftPage(int kind, int oneRepeat, int dpiX, int dpiY, int printableWidth, int printableHeight,
                      int *outWidth, int *outHeight);
int renderDraftBand(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                    unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette);
void restoreAfterDraftPrint();
std::string draftPageTitle(int extraShafts);
void printWeaveDraft(int kind);
// The page row of shaft t (ground) or of extra selvedge shaft k.
int shaftPageRow(int t, bool extra);
// The print number of the shaft in page row r.
int shaftPrintNumber(int r);
int repeatLabelNumber(uint32_t count, uint32_t period);
bool isIsolatedEntry(int level, int position);
int runLength(const uint8_t *bytes, int position, int length);
// Whether the end repeat count at `column` (two or more digits) would run
// into the count of the next column.
bool needsRepeatNumbers(const std::vector<uint32_t> &counts, int column);

// The double-weave layout page.
void printDoubleLayout();
int renderLayoutBand(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                     unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette);

// Reads the two mesh fields (MESH_X_MM=, MESH_Y_MM=) before a draft page is
// sized, so that a mesh typed and not yet entered is the one printed (the
// window side installs it; null: the settings as they stand).
extern void (*readMeshFields)();

// Turns an 8-bit band into one bit per pixel, a set bit for `ink`.
std::vector<uint8_t> packBilevel(const uint8_t *band, int width, int rows, int stride, uint8_t ink);

// Text on the page: the window side installs a drawer that writes `text`
// into the 8-bit band at (x, baseline y) with `height` pixels and palette
// index `colour`, returning the width it took; without it nothing is drawn.
extern int (*drawPrintText)(uint8_t *band, int stride, int bandWidth, int bandRows, int x, int y, int height,
                            const char *text, uint8_t colour);
