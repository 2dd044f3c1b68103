// The fabric renderer: the simulated cloth (or, when the simulation is not
// shown, the weave as coloured cells) of one rectangle of the picture, written
// into a caller's pixel buffer. Band children of the view, print and export
// call it on disjoint rectangles of one picture.
#pragma once

#include <cstdint>
#include <vector>

struct BitMatrix;

// Samples per pixel are 2^SimulationQuality (0..8); the view sets it to the
// simulation view kind minus 11.
extern uint8_t SimulationQuality;

// Renders the rectangle (x, y, width, rows) of a picture pictureHeight rows
// high. destination is the rectangle's top-left pixel, bytesPerRow the
// distance between its rows; bytesPerPixel 1 (palette index), 2 (RGB 5-6-5),
// 3 (R, G, B) or 4 (0xAARRGGBB). Resolutions are dots per inch x 1000.
// printColours takes each colour's print RGB, alphaMode makes gaps
// transparent in 4-byte output, labMode writes L*, a*, b* instead of RGB.
// Returns the quality used. The caller runs the render set-up first (thread
// pixel tables, float tables, prepareRenderTables).
int renderFabric(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                 int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                 int labMode);
// The same operation; the band children call this entry.
int renderFabricRect(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                     int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                     int labMode);

// The render set-up that writes the tables every band reads (shaded colours,
// texture and effect steps, jitter tables) for calls at these resolutions and
// colour modes. After it, renderPreparedRect only reads them, so threads of one
// process may call it at once on disjoint rectangles. False: nothing to draw.
bool prepareSharedRender(int xResolution, int yResolution, int printColours, int labMode);
int renderPreparedRect(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                       int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                       int labMode);

// What the view fills on every switch of the view kind (start values: every
// switch 1 but colour 49's, both tables 0, the texture factor 1.0).
// colourSwitchesA: the overprint reaches that colour; colourSwitchesB: the
// wrinkle brightening reaches it.
extern uint8_t colourSwitchesA[50];
extern uint8_t colourSwitchesB[50];
// Luminance offset of a metallic yarn by metallic value (0..100) and noise value.
extern int16_t shadeScaleTable[101][256];
// Luminance offset of the wrinkle map by wrinkle value.
extern int16_t shadeOffsetTable[256];
// Scale of the metallic noise texture (1.0).
extern double textureFactor;
void resetRenderSwitches();

// The weave editor's second matrix (marks over the weave view) and its switch.
extern BitMatrix secondWeaveMatrix;
extern int secondMatrixOn;

// Random sequences of bands. Without a test seed, band children seed with
// their process id plus the time. With one (tests, qsim --seed), every band,
// the parent's too, seeds with the test seed plus its band index, and a
// rebuild of the jitter tables draws from the test seed and seeds the band
// again afterwards, so a render repeats whatever ran before it.
void setRenderTestSeed(int on, unsigned seed);
extern int renderTestSeedOn;
extern unsigned renderTestSeed;
// The band being rendered on this thread (0 outside banded renders).
extern thread_local int renderBandIndex;
// Seeds the random source for band `band` as above (child: a forked band).
void seedRenderBand(int band, int child);
// Rows seeded by their position: while on, every row of the picture (its
// margin rows too) draws from the base plus its row number, and fibres are
// drawn in an order and direction fixed by their origins, so that a picture
// comes out the same however it is cut into bands. renderFabricBands turns
// it on (with the test seed as base, or one number drawn before the bands
// start), and so does a test seed.
extern int renderRowSeedOn;
extern unsigned renderRowSeedBase;
void seedRenderRow(int row);

// One piece of a region as the view and renderFabricBands render it: the
// columns [x, x + width) and rows [y, y + rows) of the region, split among
// `processes` processes into bands (pieceBandRows; band b seeds as band b).
struct RegionPiece {
    int x = 0, y = 0, width = 0, rows = 0, processes = 1;
};
// The rows of band `band` of piece p, within the piece; the children render
// bands 0 .. n - 2 and the parent band n - 1 (n processes), each child
// rows / n rows. Side by side the children's bands come first and the
// parent renders the rest below them; in a piece of one column the parent
// renders the first rows - (n - 1) x (rows / n) rows and the children the
// bands below, in their order.
struct BandRows {
    int first = 0, count = 0;
};
inline BandRows pieceBandRows(const RegionPiece &p, bool sideBySide, int band) {
    const int n = p.processes > 1 ? p.processes : 1, share = p.rows / n, parentRows = p.rows - (n - 1) * share;
    if (sideBySide) return band < n - 1 ? BandRows{band * share, share} : BandRows{(n - 1) * share, parentRows};
    return band < n - 1 ? BandRows{parentRows + band * share, share} : BandRows{0, parentRows};
}
// The pieces of a region of width x rows: with more than one worker, a region
// narrower than 100 columns whose bands fit side by side in the shared
// segment (maxColumns x maxRows) is one piece of `workers` bands (sideBySide
// set); else pieces of nearly equal height, each at most the strip height in rows (maxRows; 100 with one
// worker for simulation kinds above 12 on more than 50000 pixels) and at most
// maxColumns wide, in row-major order. A piece is split when segmentShared
// (the workers can write into one shared segment), it has more than 5000
// pixels, more than 8 rows of the region remain from it on and the simulation
// is shown or the zoom is below 0.9; its share stays at least 3 rows.
std::vector<RegionPiece> planRegionPieces(int width, int rows, int maxColumns, int maxRows, int workers,
                                          bool segmentShared, bool *sideBySide);
// The band of piece p that worker w of `workers` renders (-1: none): the
// parent (the last worker) renders the last band, child w band w.
inline int bandOfWorker(const RegionPiece &p, int w, int workers) {
    if (w == workers - 1) return p.processes - 1;
    return w < p.processes - 1 ? w : -1;
}

// Renders the rectangle as the view renders a region (planRegionPieces with
// the shared segment's size, made when missing): piece by piece, the bands
// rendered by children forked for that piece and the parent into the shared
// segment, then copied to the destination once every child of the piece has
// ended. False when no shared segment can be had.
bool renderFabricBands(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                       int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                       int labMode, int workers);
// Renders the rectangle with `threads` threads of this process straight into
// the destination: the bands renderFabricBands cuts for as many processes and
// a shared segment of segmentBytesPerLine bytes a line, which the threads take
// in turn, every row seeded by its position as there. The pixels are those of
// renderFabricBands with as many processes (and, but where a full fibre list
// drops fibres, with any number).
void renderFabricThreads(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                         int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                         int labMode, int threads, int segmentBytesPerLine = 4096 * 4);
