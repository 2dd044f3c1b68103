// The fabric view's logic: its layout state, the zoom choices and the fit,
// the thread under a view pixel, the masks of partial redraws, the view-kind
// labels, the colour switches, the ruler scales and the weave cross-section.
// No X here: the window side (fabric_view_x.cpp) keeps the geometry below
// up to date before it calls in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BitMatrix;

// The view window's size and scroll values as of the last read.
struct ViewGeometry {
    int width = 1, height = 1;  // the drawing area
    int h = 0, v = 0;           // the scroll bars' values
};
extern ViewGeometry viewGeometry;

extern int viewContentWidth, viewContentHeight;  // at least 1
// Per-side pixel sizes of the side repeat, the weave repeat and the colour
// pattern repeat at the current zoom (the rulers' bars).
struct ViewSidePixels {
    int sideRepeat = 1, weaveRepeat = 1, patternRepeat = 1;
};
extern ViewSidePixels viewSidePixels[2];

// The last layout, so that every layout is a transition from it.
struct ViewLayoutMemory {
    int contentWidth = 0, contentHeight = 0;
    int simulationShown = -1, extentMode = -1;
    int viewWidth = 0, viewHeight = 0;  // at the last resize
    int drawnH = 0, drawnV = 0;         // the scroll values last drawn
};
extern ViewLayoutMemory viewLayoutMemory;

extern int lastChosenViewKind;
extern int quietRedisplay;
extern int liveRedrawQualityLimit;  // "INSTANT_SIMULATION="
extern int keyboardRadioChange;     // set by the shortcut handler before it selects a radio choice
extern int rulersShown, rulerMode, rulerDragOrigin;
extern int lastThreadAtPixel[2];
// The weave editor's last pointer position over the view (-1: none).
extern int viewPointerX, viewPointerY;

// ---- zoom ---------------------------------------------------------------
// Zoom of toggle i of the zoom radio box: 0 fit (-20 until the fit runs),
// 1..19 the reductions 1/20..1/2, 20.. the magnifications 1, 2, ...
int zoomOfChoice(int i);
// n x 1000 for n >= 1, else 1000 / max(1, |n|).
int thousandthsOfZoom(int zoom);
// The weave view's fit: warp extent e0 and weft repeat e1 into w x h pixels.
int weaveFitZoom(int e0, int e1, int w, int h);
// The simulation's fit in thousandths, 50..20000.
int simulationFitThousandths(int w, int h, double d0, double d1, int r0, int r1, int e0, int e1);
// Leaving the simulation at thousandths t: the weave view's zoom and thousandths.
void weaveZoomFromThousandths(int t, int *zoom, int *thousandths);
// trunc(count x S x R / (254 x D)), at least 1.
int pixelsForThreads(int count, int side);
// Scroll values for a zoom about the pointer (X, Y) or the origin (X < 0),
// from the old content size to the new one.
void zoomScrollValues(int *h, int *v, int oldW, int oldH, int newW, int newH, int viewH, int px, int py);

// ---- thread lookup ------------------------------------------------------
int threadAtViewPixel(int p, int side);
// The view pixel (x from the left, y from the top) lies on the fabric's
// picture (not on the empty part of a view larger than the fabric).
bool viewPixelInFabric(int x, int y);
// The marks of redrawThreadsInView: threads first - 1 .. last + 1 mod r.
std::vector<uint8_t> threadRedrawMask(int r, int first, int last);
// Runs [start, length) of marked positions along a line of n pixels, where
// threadOf(p) gives the thread at p.
template <class F>
std::vector<std::pair<int, int>> markedRuns(int n, const std::vector<uint8_t> &mask, F threadOf) {
    std::vector<std::pair<int, int>> runs;
    const int r = int(mask.size());
    if (r <= 0) return runs;
    int start = -1;
    for (int p = 0; p <= n; ++p) {
        const bool on = p < n && mask[size_t(threadOf(p) % r)];
        if (on && start < 0) start = p;
        if (!on && start >= 0) {
            runs.push_back({start, p - start});
            start = -1;
        }
    }
    return runs;
}
// The mean ends per dent of the warp grouping (1.0 without threads).
float meanWarpSpacingValue();

// ---- kinds and labels ---------------------------------------------------
// The program's message texts (the window side sets it; empty texts without).
extern const char *(*viewMessageText)(int);
// "HIGH_QUALITY_SIMULATION=": bit 0 float shading, bit 1 wide jitter.
extern int highQualitySimulationBits;
// The label of a view kind (messages 65, 445, 6 and 591), in a static buffer.
const char *viewKindLabel(int kind);
// The zoom field's title: message 91 alone at zoom 1, else with the size of
// one repeat on screen ("%s %.2fx%.2f %s") in the rulers' length unit.
std::string viewStatusTitle(const char *zoomWord);
// Colour switches from two letter fields (warp letters, weft letters).
void colourSwitchesFromLetters(uint8_t *table, const char *warp, const char *weft);

// ---- rulers -------------------------------------------------------------
int rulerTickLength(int value, int unit);
// "%d " and the length forms; thread mode multiplies by the scale.
const char *rulerLabel(int value, int scale, int threadMode);
// Tick scale and label step of the thread mode in the weave view.
void weaveRulerScale(int zoom, int *scale, int *step);
// The weave view's thread-mode value at picture pixel p (-1000 below 0).
int weaveRulerValue(int p, int scale, int dragging);
// The rulers' length unit: the unit flag of the fabric widths (unit field 4:
// 1 cm, 0 in).
int rulerUnitMetric();
// The weave view's length-mode value at picture pixel p: the length of
// p x scale pixels at the side's density (threads per 10 cm) in the ruler's
// unit, divided by the zoom (times n for a reduction 1/n), truncated; -1
// below 0.
int weaveRulerLength(int p, int scale, double density, int zoom, int metric);

// ---- cross-section ------------------------------------------------------
// Layers of the group of g threads from t0 across n crossing threads.
// section 0 cuts along a pick (the group are picks, crossing threads ends).
// Row 0: threads over each crossing thread; rows 1..g: the layer of each.
struct CrossSectionLayers {
    int g = 0, n = 0;
    std::vector<uint8_t> cells;  // (g + 1) x n
    int at(int row, int j) const { return cells[size_t(row) * size_t(n) + size_t(j)]; }
};
extern CrossSectionLayers crossSectionLayerArrays[2];
void computeCrossSectionLayers(int section, const BitMatrix &weave, int t0, int g, CrossSectionLayers *out);

// ---- yarn preview -------------------------------------------------------
// What the yarn preview changes to render a one-colour fabric, saved whole
// (the side's colour sequence with every thread, the densities, the thread
// pixel tables) and put back exactly.
struct YarnPreviewState {
    int side = 0;
    int thousandths = 1000, offset = 0, variableDensity = 0, floatShading = 0, coupe = 0;
    double density[2] = {0, 0};
    std::vector<uint8_t> colours;
    int patternThreads = 0;
};
extern int yarnPreviewZoom;      // the preview's zoom
extern int yarnPreviewScaleOn;   // densities divided by 5 while on
YarnPreviewState saveYarnPreviewState(int side);
// Sets the fabric up for the preview of thread colour `colour`.
void prepareYarnPreviewFabric(int colour, int fromExpose);
void restoreYarnPreviewState(YarnPreviewState &saved);
// Keeps the preview's thread tables of colour `colour` for the next preview
// from an expose (a preview of another colour, or not from an expose,
// builds them again).
void keepYarnPreviewTables(int colour);
extern int yarnPreviewTableReuses;  // previews that took the kept tables

// The metallic blink: the noise texture that makes metallic yarns sparkle
// is loaded; a thread colour used in the warp or the weft has a yarn whose
// first colour step is flagged metallic.
int metallicImagesLoaded();
int flaggedYarnsInUse();
