// The shaded conversion (grey design colours as shades of one weave grown
// into a threshold matrix), the conversion of RGB designs through the colours
// that the weaves make with the warp and weft colours (with reinforced
// variants, nearest colour or dithering), and the design-image commands of
// the conversion driver (design from the weave, rotate, mirror, flip, mask to
// colour, random shifts, the colour-space plot, the density estimate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WeaveEntry;
struct BitMatrix;

// ---- shaded conversion ------------------------------------------------------------
// Fills base[row] with the column of the row's one set bit (-1 when the row
// has none or more than one); 1 when every row has exactly one set bit and
// every column at least one.
int isOneUpWeave(const WeaveEntry *entry, int *base);
// The threshold matrix of the last shaded conversion (kept for the tools):
// width x height bytes, row after row; 255 never, 0 base point.
struct ThresholdMatrix {
    std::vector<uint8_t> cells;
    int width = 0, height = 0;
};
extern ThresholdMatrix lastThresholdMatrix;
// Builds the matrix of a one-up weave (w x h, base column per row) as the
// shaded conversion does: U x U tiles, U = 400 / w (at least 1).
bool buildThresholdMatrix(int w, int h, const int *base, ThresholdMatrix *out);

// The tone-curve box (a square of toneCurve.boxSize pixels): the pointer
// grabs points 1 and 2 and drags them. Press returns the grabbed point (-1
// none); motion returns true when a point moved; release rebuilds the tone
// table and updates the conversion controls.
extern int toneCurveGrabbed;
int curveBoxPress(int px, int py);
bool curveBoxMotion(int px, int py);
void curveBoxRelease();

// ---- RGB conversion ---------------------------------------------------------------
struct WeaveCombination {
    uint8_t rgb[3];
    uint8_t warpShift;
    uint8_t weftShift;
    uint16_t slot;
};
constexpr int kCombinationTableSize = 30000;
constexpr int kCombinationLimit = 29999;
constexpr int kMaxBaseWeaves = 1536;
constexpr int kLastReinforcedSlot = 4351;
constexpr int kYarnFlagCount = 500;
extern WeaveCombination *weaveCombinations;  // allocated at the first RGB conversion
extern int combinationCount;
extern int baseWeaveCount;         // W: consecutive slots from 0 with a weave
extern int reinforcedSlotCounter;  // the next slot for a reinforced variant
extern uint8_t warpYarnFlags[kYarnFlagCount], weftYarnFlags[kYarnFlagCount];
// The text of the combination label after the last RGB conversion.
extern std::string combinationLabelText;
// Counts of the reinforced-slot overflows (bell and line).
extern int reinforcedSlotOverflows;

int convertRgbDesign(int keepForUndo);
// The noise amplitude h of a conversion type for "JAC_SHADE_NOISE=" n: n itself
// for type 4, else 2 to the power n / 10 (0 when n is 0).
int rgbNoiseAmplitude(int type, int noise);
int ditherRgbDesignToColors();
// Recounts W from its last value.
int countBaseWeaves();
// Adds the combinations of the weave in `slot` (with `store`, its shifts and
// reinforced variants); 0 when the table is full or the weave unusable.
int makeWeaveCombinations(int slot, int store);
// The colour of a slot's weave as the conversion computes it (the unshifted
// combination, not reinforced, the working offsets 0): what a click on an
// RGB design, the panel's header and the colour chart show. False for a slot
// without a weave.
bool reinforcedWeaveColor(int slot, uint8_t *rgb);
// Design colour `position` of an RGB design takes the colour of its
// reinforced weave (nothing for other designs or an empty slot).
void updateReinforcedColor(int position);
// Marks the ends and picks of a matrix where reinforcement points may go
// (1 marked); the variant is chosen by the yarn flags: 0 plain, 1 weft, 2 warp.
int selectReinforceRows(const BitMatrix &m, std::vector<uint8_t> &ends, std::vector<uint8_t> &picks);
void selectReinforceRowsPlain(const BitMatrix &m, std::vector<uint8_t> &ends, std::vector<uint8_t> &picks);
void selectReinforceRowsWeft(const BitMatrix &m, std::vector<uint8_t> &ends, std::vector<uint8_t> &picks);
void selectReinforceRowsWarp(const BitMatrix &m, std::vector<uint8_t> &ends, std::vector<uint8_t> &picks);
void prepareYarnFlags();
void checkUniformYarnSizes();
// Releases the reinforced variants (slots W up to the slot counter).
void releaseReinforcedWeaves();
void keepRgbDesign();
void restoreRgbDesign();
bool hasKeptRgbDesign();

// The noise matrix: two tables of 65536 bytes (x then y of each cell), a
// permutation of the cells of a 256 x 256 matrix. The file "matrix" of the
// common data folder.
constexpr int kNoiseMatrixBytes = 131072;
std::string noiseMatrixPath();
// Reads the file and fills noise[256 * 256] (row-major, row y, column x) for
// amplitude h; false (with the line on standard output) when it cannot be read.
bool loadNoiseMatrix(int h, uint8_t *noise);

// ---- design-image commands of the driver ------------------------------------------
// Commands 10, 17, 19, 20, 21, 39, 40, 43: true when `n` is one of them.
bool runDesignDriverCommand(int n);
// The random shift's largest offset (spin entry 198) and its table.
extern int randomShiftLargest;
struct RandomShiftTable {
    std::vector<int> offsets;
    int direction = 1;
    int limit = 0;  // largest offset + 1
};
extern RandomShiftTable randomShiftTable;
// The colour-space plot's view counter (0 weave colours, 1 both, 2 design).
extern int colorPlotView;
// What the plot draws, computed without X: the dots of the design colours
// (size 3) and of the combination colours (size 5) per square, the square
// size s. False when nothing is to be drawn (indexed design, closed window).
// When a weave's combinations cannot be computed the plot stops there: the
// background, the grids and the design colours are drawn, not the weave
// colours nor the squares' edges and labels (`complete` false), and the view
// counter stays.
struct ColorPlotDot {
    int square, x, y, size;  // x, y in the square, from its top left
    uint8_t r, g, b;
};
struct ColorPlot {
    int side = 0;
    std::vector<ColorPlotDot> dots;
    int view = 0;
    bool complete = true;
};
bool computeColorPlot(int areaHeight, ColorPlot *plot);
// Warp and weft densities from the thread structure of a scanned RGB design;
// the values of n tried are noted for the tests.
void estimateDensitiesFromImage();
extern std::vector<int> densityCandidatesTried;
// Whether patterns from a scanned fabric (window command 84) first estimate
// the densities from the image: on at start, flipped by the program's
// command 0.
extern int densityEstimateOption;

// What the driver commands need of the window (null headless).
struct DesignDriverHooks {
    void (*refreshView)() = nullptr;      // after a size change (as after a zoom)
    void (*showSizeFields)() = nullptr;   // the output size fields
    void (*updateSensitivity)() = nullptr;
    void (*updateTitle)() = nullptr;
    void (*refreshPanels)() = nullptr;    // conversion and weave panels
    void (*drawColorPlot)() = nullptr;    // command 17 on the image area
    bool (*imageWindowOpen)() = nullptr;
    void (*showUnitField)(int setting) = nullptr;
    void (*raiseWindow)(int n) = nullptr;
    void (*setCombinationLabel)(const char *text) = nullptr;
    const int *sortByPopularity = nullptr;  // "SORT_JAC_COLORS_POPULARITY="
    // The end and pick at the middle of the weave editor's view (as scrolled).
    void (*weaveViewCentre)(int *end, int *pick) = nullptr;
};
extern DesignDriverHooks designDriverHooks;
