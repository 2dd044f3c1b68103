// The pieces of the fabric renderer that its steps share and its tests reach:
// the call's state, the jitter tables, the surface effects, the fibre list,
// the overprint and the weave view. Not for other callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sub-pixel split of each quality: 2^sx columns by 2^sy rows.
extern const uint8_t kQualitySplitX[9];
extern const uint8_t kQualitySplitY[9];

// ---- Jitter tables ---------------------------------------------------------
constexpr int kJitterEntries = 16384;
extern int32_t sampleJitterX[kJitterEntries];
extern int32_t sampleJitterY[kJitterEntries];
struct JitterInputs {
    int quality = -1, xStep = 0, yStep = 0;
    int raised[2][3] = {{0, 0, 0}, {0, 0, 0}};  // length, probability, direction per side
    int raise[2] = {0, 0};                      // raiseX, raiseY
    int wide = 0;
    bool operator==(const JitterInputs &) const = default;
};
// Builds the tables from the random source in the order the draws are made.
void buildJitterTables(const JitterInputs &in);
// Rebuilds when the inputs differ from the last build's (under a test seed:
// drawn from the test seed, the band seeded again afterwards).
void ensureJitterTables(const JitterInputs &in);
void forgetJitterTables();
extern int jitterTableBuilds;
// Test hook: when on, every jitter entry is (forcedJitter[0], forcedJitter[1]).
extern int forceJitter;
extern int32_t forcedJitter[2];

// Raising distance of a side (RAISED_X= / RAISED_Y= length through the step).
int raisingDistance(int side, int step, int resolution);

// ---- Luminance step and surface effects -----------------------------------
// Moves the colour's luminance by d (integer YCbCr round trip).
void luminanceStep(int &r, int &g, int &b, int d);

struct WrinkleTables {
    bool on = false;
    int wx = 0, wy = 0;
    std::vector<int32_t> column;  // per call column
    int32_t dispX[256] = {}, dispY[256] = {};
};
void setupWrinkleTables(WrinkleTables &w, int x, int width, int margin, int xStep, int yStep, int xResolution,
                        int yResolution);
// The wrinkle value of a pixel (column index into the call's columns).
int wrinkleValue(const WrinkleTables &w, int columnIndex, int row, int pictureHeight);
// Texture steps of the 50 yarns for the metallic texture.
void setupTextureSteps(int xResolution, int yResolution);
// Noise value of a metallic sample of thread t (colour k) at the picture column and row.
int metallicNoise(int thread, int colour, int column, int row);

// ---- Fibres ----------------------------------------------------------------
struct FibreList {
    std::vector<uint32_t> colour;
    std::vector<uint8_t> length, kind;
    std::vector<int32_t> x, y;
    int64_t capacity = 0, count = 0;
    bool allocate(int64_t n);
    void add(uint32_t rgb, int len, int k, int px, int py) {
        if (count >= capacity) return;
        const auto i = size_t(count++);
        colour[i] = rgb;
        length[i] = uint8_t(len);
        kind[i] = uint8_t(k);
        x[i] = px;
        y[i] = py;
    }
};
extern const int8_t kFibreDirections[128][2];
extern const uint8_t kFibreLengthFactors[17];
// Shuffles the list and draws it into the rectangle.
// Which thread of one side starts a fringe at a sample, tried in the order
// the cell's own thread, the previous, the next: the first whose cut state is
// negative while the sample shows it (`codes`, against the shown code without
// its variant), or whose crossing thread at the cell is cut. -1: none; one
// side starts at most one fringe per sample.
int fringeTrigger(const int state[3], const int codes[3], const int crossing[3], int shownCode);
void drawFibres(FibreList &list, uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width,
                int rows, int alphaMode, int angleLimit);

// ---- Overprint ---------------------------------------------------------------
struct OverprintCall {
    bool active = false;
    int warp = 0, weft = 1;  // record index of the warp and the weft image
    int zoom = 1000;
    int64_t columnCacheSize = 0;
    std::vector<int32_t> columnCache[2];  // [0] warp samples, [1] weft samples; -1 unknown
    int64_t columnBase = 0;               // column of cache entry 0
    int rowCache[2] = {-1, -1};
    int cachedRow = -0x7fffffff;
    int ikat[2] = {0, 0}, absorb[2] = {0, 0};  // on switches across / along
    int32_t ikatX[512] = {}, absorbX[512] = {}, ikatY[512] = {}, absorbY[512] = {};
    int extent[2] = {1, 1};
};
// The overprint state of the call running on this thread.
extern thread_local OverprintCall overprintCall;
bool setupOverprint(int x, int width, int margin, int xResolution, int yResolution, int xStep, int yStep);
void overprintOffsets(int xStep, int yStep, int xResolution, int yResolution);
void resetOverprintRow(int row);
void overprintSample(int rgb[3], int code, int column, int row, int pictureHeight, int warpEnd, int pick,
                     unsigned randomValue, int labMode);
void freeOverprint();

// ---- Weave view ------------------------------------------------------------
// Weights (edge 1, main, edge 2) of phase i of a cell of p pixels; false for
// periods without mixing.
bool mixWeights(int period, int phase, int w[3]);
void renderWeaveView(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                     int pictureHeight, int printColours);

// ---- Probes (tests) --------------------------------------------------------
// Called for every sample inside the rectangle with its position (null: off).
extern void (*renderSampleProbe)(int column, int row, uint32_t X, uint32_t Y);
// The counters below are those of the calls made on the reading thread.
extern thread_local int64_t renderSamplesTaken;
// The jitter index of the sample the probe sees.
extern thread_local uint32_t renderSampleIndex;
// The margin of the last call and the kinds of the fibres it started.
extern thread_local int renderMargin;
extern thread_local int64_t renderFibreKinds[5];
