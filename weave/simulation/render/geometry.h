// Simulation geometry: repeats, the extent the simulation shows, the steps
// through the thread pixel tables and the render set-up tables.
#pragma once

#include <cstdint>
#include <vector>

// The weft's variable-density pattern: nine densities and the density index
// of every pick of the pattern.
extern int variableDensityOn;
extern double variableDensities[9];
extern std::vector<uint8_t> variableDensityPattern;

// Base repeat of a side: the weave's and the side's colour pattern's together.
int sideBaseRepeat(int side);
int sideRepeatSize(int side);
// Forces an extent of 300 threads (previews).
extern int forceExtent300;
// Non-zero: the extent of each side (the cell previews of the pattern tools).
extern int previewExtent[2];
int simulationExtent(int side);
// Fixed-point step (64ths of a table entry per output pixel), 1..1048576.
int simulationStep(int side, int resolution);
bool simulationStepsValid(int xResolution, int yResolution);
double simulationStepCorrection(int side, int resolution);
// The screen's resolution per side in dots per inch x 1000.
extern int screenResolution[2];
int screenStep(int side);
double screenScaleFactor(int side);
float threadIrregularityFactor(int thread);

// Render set-up tables.
struct RenderTables {
    std::vector<uint8_t> columnMaskStore;   // 65550 entries, index 0 at entry 8
    std::vector<int32_t> columnByteStore;
    uint8_t *cellColumnMask = nullptr;
    int32_t *cellColumnByte = nullptr;
    std::vector<int32_t> cellRowOffset;     // [r + 1] row r's offset, [0] the row before
    std::vector<int32_t> floatColumnIndex;  // column mod ends
    std::vector<int64_t> floatRowPointer;   // offset of pick r mod picks in the float table
    std::vector<int16_t> colourSlotTable;   // 50 x 128
    std::vector<int32_t> overprintOffsets[4];
    // What the tables were made for.
    int ends = -1, picks = -1, extent = -1, fabricEnds = -1, alignRight = -1, extentMode = -1;
    int rowBytes = -1, rowEnds = -1;  // the weave's bytes per row and ends behind the row tables
};
extern RenderTables renderTables;
extern int alignWeaveRight;  // the alignment setting
extern int floatShadingOn;
void prepareRenderTables();
// Forget the cached repeats and tables (tests, fabric reset).
void resetGeometryCaches();
