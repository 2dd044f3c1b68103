/*
 * Turns zoom, scroll values and fabric settings into the numbers and texts that the window side
 * draws: fitted zooms, scroll positions, the thread under a pixel, ruler values, labels and
 * cross-section layers. Much of it reads shared state such as viewGeometry, the content size,
 * viewZoom and viewZoomThousandths, which must be current before a call. A whole-number zoom n
 * means n times and -n means 1/n. The yarn preview alters the fabric's globals in place, so its
 * calls must run in order: save, prepare, render, keep if wanted, restore.
 */
#include "simulation/view/fabric_view.h"

#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/geometry.h"
#include "simulation/render/surface_images.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

ViewGeometry viewGeometry;
int viewContentWidth = 1, viewContentHeight = 1;
ViewSidePixels viewSidePixels[2];
ViewLayoutMemory viewLayoutMemory;
int lastChosenViewKind = 9;
int quietRedisplay = 0;
int liveRedrawQualityLimit = 9;
int keyboardRadioChange = 0;
int rulersShown = 1, rulerMode = 0, rulerDragOrigin = 0;
int lastThreadAtPixel[2] = {0, 0};
int viewPointerX = -1, viewPointerY = -1;
CrossSectionLayers crossSectionLayerArrays[2];
const char *(*viewMessageText)(int) = nullptr;
int highQualitySimulationBits = 0;

// ---- zoom -------------------------------------------------------------------

int zoomOfChoice(int i) {
    // Choice 1 gives -20, choice 19 gives -2 and choice 20 gives 1; 0 and -1 do not occur, so full
    // size has just one value.
    if (i <= 0) return -20;
    if (i <= 19) return i - 21;
    return i - 19;
}

int thousandthsOfZoom(int zoom) { return zoom >= 1 ? zoom * 1000 : 1000 / std::max(1, -zoom); }

// The tighter direction decides: 100 ends in 300 pixels and 50 picks in 400 give min(8, 3) = 3.
int weaveFitZoom(int e0, int e1, int w, int h) {
    e0 = std::max(1, e0), e1 = std::max(1, e1), w = std::max(1, w), h = std::max(1, h);
    int z = std::min(h / e1, w / e0);
    if (z > 15) z = 16;
    if (z >= 1) return z;
    // Reached when a direction has more threads than pixels, so n is at least 2. The + 1 rounds up
    // even for an exact ratio: 1000 threads in 400 pixels give -3, and so do 800.
    int n = std::max(e1 / h + 1, e0 / w + 1);
    if (n > 15) n = 16;
    return -n;
}

int simulationFitThousandths(int w, int h, double d0, double d1, int r0, int r1, int e0, int e1) {
    const double a = double(w) * 25400.0 * d0 / (double(std::max(1, r0)) * 100.0 * std::max(1, e0));
    const double b = double(h) * 25400.0 * d1 / (double(std::max(1, r1)) * 100.0 * std::max(1, e1));
    const double t = std::trunc(1000.0 * std::min(a, b));
    // Written as a negation so that a NaN also ends at the upper limit; converting it to int below
    // would be undefined.
    if (!(t < 20000)) return 20000;
    if (t < 51) return 50;
    return int(t);
}

void weaveZoomFromThousandths(int t, int *zoom, int *thousandths) {
    if (t >= 1000) {
        *zoom = std::max(1, (t + 500) / 1000);
        *thousandths = *zoom * 1000;
        return;
    }
    t = std::max(1, t);
    // The two whole-number divisions raise t to the next 1/n: 400 gives 1000 / 2 = 500 and zoom
    // -2, 600 gives 1000 and zoom 1. The floor of 10 stops the reduction at 1/100.
    const int tp = std::max(10, 1000 / (1000 / t));
    const int n = 1000 / tp;
    *zoom = n > 1 ? -n : 1;
    *thousandths = tp;
}

// Works in double, so a long repeat at a high zoom cannot overflow, and caps the result before the
// conversion. Without a positive density each thread counts as one pixel.
int pixelsForThreads(int count, int side) {
    const double D = side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity;
    const double R = screenResolution[side & 1];
    if (!(D > 0)) return std::max(1, count);
    const double zoom = viewZoomThousandths > 0 ? viewZoomThousandths / 1000.0 : 1.0;
    const double p = std::trunc(count * screenScaleFactor(side) * R * zoom / (254.0 * D));
    return p < 1 ? 1 : p > 2e9 ? 2000000000 : int(p);
}

// Keeps the fabric point under the pointer in place. With h 100, px 50 and a width going from 400
// to 800, hp becomes 125 and the new scroll value 250: the pointer was at 150 of 400 and is now at
// 300 of 800. The vertical part measures from the view's bottom edge. Results are not limited to
// the new scroll range.
void zoomScrollValues(int *h, int *v, int oldW, int oldH, int newW, int newH, int viewH, int px, int py) {
    double hp = *h, vp = *v;
    if (px >= 0 && py >= 0) {
        hp = *h + px - double(px) * oldW / std::max(1, newW);
        vp = *v + (viewH - py) - double(viewH - py) * oldH / std::max(1, newH);
    }
    hp = std::max(0.0, hp), vp = std::max(0.0, vp);
    if (oldW <= 0 || oldH <= 0) {
        *h = *v = 0;
        return;
    }
    *h = int(hp / oldW * newW);
    *v = int(vp / oldH * newH);
}

// ---- thread lookup -------------------------------------------------------------

bool viewPixelInFabric(int x, int y) {
    // Rows count from the bottom as in threadAtViewPixel.
    return x >= 0 && y >= 0 && x + viewGeometry.h < viewContentWidth &&
           viewGeometry.v + viewGeometry.height - y <= viewContentHeight;
}

// Columns count from the left and rows from the bottom, so p is flipped for side 1. Positions
// outside the content are clamped to its edge threads, and the result is also left in
// lastThreadAtPixel.
int threadAtViewPixel(int p, int side) {
    side &= 1;
    if (p < 0) p = 0;
    int q = side == 0 ? p + viewGeometry.h : viewGeometry.v + viewGeometry.height - p;
    const int limit = side == 0 ? viewContentWidth : viewContentHeight;
    q = std::clamp(q, 0, std::max(0, limit - 1));
    int t;
    if (!simulationShown) {
        if (viewZoom <= -1)
            t = q * -viewZoom;
        else {
            const int z = std::max(1, viewZoom);
            // At zoom 4 with an offset of 2 threads, picture pixel 20 gives (20 - 8) / 4 = 3.
            // Pixels before the offset go negative and end as thread 0 below.
            t = (q - viewThreadOffset * z) / z;
        }
    } else {
        const ThreadPixelTables &tab = threadPixelTables[side];
        const int64_t k = screenStep(side);
        // The raising of the side (length and direction) shifts the
        // renderer's samples by half of their product in steps (when the
        // raising is on at all); the lookup follows it.
        const bool raising = fabricProperties.raisedAmount[side] != 0 && fabricProperties.raisedSize[side] > 0;
        const int A = raising ? fabricProperties.raisedSize[side] : 0;
        const int B = raising ? fabricProperties.raisedDirection[side] : 0;
        const int64_t phase = int64_t(0.5 * A * B * double(k) * (viewZoomThousandths / 1000.0) *
                                      (screenResolution[side] / 254000.0));
        // Samples the middle of the pixel, in steps of which 64 make one table entry: with k = 64
        // and no phase, pixel q reads entry q. The mask wraps the index, negative ones included,
        // and needs a table length that is a power of two. The low 16 bits of an entry are the
        // thread.
        const int64_t qq = int64_t(q) * k + k / 2 + phase;
        t = tab.length > 0 ? int(tab.threadEntry[size_t((qq >> 6) & (tab.length - 1))] & 0xffff) : q;
    }
    if (t < 0) t = 0;
    lastThreadAtPixel[side] = t;
    return t;
}

// Adding r keeps t from going negative when first is 0: with r = 8 and threads 0 to 1 the marks
// are 7, 0, 1 and 2. A first below 1 - r would index outside the mask.
std::vector<uint8_t> threadRedrawMask(int r, int first, int last) {
    std::vector<uint8_t> mask;
    if (r <= 0) return mask;  // nothing to redraw on an empty repeat
    mask.assign(size_t(r), 0);
    for (int64_t t = int64_t(first) - 1 + r; t <= int64_t(r) + last + 1; ++t) mask[size_t(t % r)] = 1;
    return mask;
}

float meanWarpSpacingValue() {
    const ThreadPositionRecord &r = threadPositions[0];
    if (r.patternCount <= 0) return 1.0f;
    double sum = 0;
    for (int g = 0; g < r.patternCount; ++g) sum += r.pattern[size_t(g)];
    return float(sum / r.patternCount);
}

// ---- kinds and labels ------------------------------------------------------------

const char *viewKindLabel(int kind) {
    // Shared by all calls, so a label must be used or copied before the next one.
    static char text[128];
    auto msg = [](int n) { return viewMessageText ? viewMessageText(n) : ""; };
    if (kind == 1)
        snprintf(text, sizeof text, "%s", msg(65));
    else if (kind == 9)
        snprintf(text, sizeof text, "%s", msg(445));
    else if (kind <= 10)
        snprintf(text, sizeof text, "%s", msg(6));
    else {
        const int bits = highQualitySimulationBits;
        // Kind 13 with both bits set reads as message 591 followed by "3m+".
        snprintf(text, sizeof text, "%s %d%s%s", msg(591), kind - 10, bits & 2 ? "m" : "", bits & 1 ? "+" : "");
    }
    return text;
}

std::string viewStatusTitle(const char *zoomWord) {
    if (!zoomWord) zoomWord = "";
    if (viewZoom == 1) return zoomWord;
    const int metric = rulerUnitMetric();
    const double d0 = std::max(0.001, double(fabricProperties.warpDensity)),
                 d1 = std::max(0.001, double(fabricProperties.weftDensity));
    // The side repeats of weave and colour pattern (warpRepeat, weftRepeat),
    // without the denting grouping or the variable-density pattern. Mend:
    // the colour pattern counts with its own period, not the length of its
    // list, which may hold many repeats (65520 for a picture read as the
    // weave): the list's length gave a plainly wrong size.
    const int warp = sideBaseRepeat(0);
    const int weft = sideBaseRepeat(1);
    // Densities are threads per 100 mm: 40 ends at 200 measure 20 mm, and 40 mm on screen at 2000
    // thousandths.
    double W = mmToUnit(warp * 100.0 / d0, metric) * viewZoomThousandths / 1000.0;
    double H = mmToUnit(weft * 100.0 / d1, metric) * viewZoomThousandths / 1000.0;
    if (metric) W /= 10, H /= 10;
    char text[160];
    snprintf(text, sizeof text, "%s %.2fx%.2f %s", zoomWord, W, H, unitNameInCm(metric));
    return text;
}

// Listed letters switch a colour off, in either case; other characters are skipped and a null
// field switches nothing. Weft letters start at 25, so a weft "C" clears entry 27.
void colourSwitchesFromLetters(uint8_t *table, const char *warp, const char *weft) {
    std::memset(table, 1, 50);
    auto apply = [table](const char *s, int base) {
        for (; s && *s; ++s) {
            const int c = (*s >= 'A' && *s <= 'Z') ? *s - 'A' + 'a' : *s;
            if (c >= 'a' && c <= 'y') table[base + c - 'a'] = 0;
        }
    };
    apply(warp, 0);
    apply(weft, 25);
    // Comes after both fields, so the last weft colour is off whatever they hold.
    table[49] = 0;
}

// ---- rulers -------------------------------------------------------------------

int rulerTickLength(int value, int unit) {
    if (value % 10 == 0) return 3 * unit;
    if (value % 5 == 0) return 2 * unit;
    return unit;
}

// The inverse of the scaling in the value functions: value 7 at scale 10 is thread 70 in thread
// mode, while a length of 25 prints as 2.5. The static buffer is overwritten by the next call.
const char *rulerLabel(int value, int scale, int threadMode) {
    static char text[32];
    if (scale < 2)
        snprintf(text, sizeof text, "%d ", value);
    else if (threadMode)
        snprintf(text, sizeof text, "%d ", value * scale);
    else if (value % scale)
        snprintf(text, sizeof text, "%.1f ", double(value) / scale);
    else
        snprintf(text, sizeof text, "%d ", value / scale);
    return text;
}

void weaveRulerScale(int zoom, int *scale, int *step) {
    if (zoom <= -3) *scale = 100, *step = 5;
    else if (zoom <= 3) *scale = 10, *step = 10;
    else if (zoom == 4) *scale = 1, *step = 10;
    else if (zoom <= 8) *scale = 1, *step = 5;
    else *scale = 1, *step = 10;
}

// Pixels before the thread offset give small negative values, which -1000 for a pixel outside the
// picture stays clear of at usual offsets. While dragging, the offset is left out.
int weaveRulerValue(int p, int scale, int dragging) {
    if (p < 0) return -1000;
    int t;
    if (viewZoom <= -1)
        t = p * -viewZoom;
    else {
        const int z = std::max(1, viewZoom);
        t = (p - (dragging ? 0 : viewThreadOffset * z)) / z;
    }
    return t / std::max(1, scale);
}

int rulerUnitMetric() { return fieldIsMetric(4); }

// The scale keeps a decimal in the whole number: pixel 90 at scale 10, density 200 and zoom 4
// gives 45 / 4, cut to 11, which rulerLabel prints as 1.1 in cm.
int weaveRulerLength(int p, int scale, double density, int zoom, int metric) {
    if (p < 0) return -1;
    double v = cmToUnit(double(p) * scale * 10.0 / std::max(0.001, density), metric);
    if (zoom <= -1)
        v *= -zoom;
    else
        v /= std::max(1, zoom);
    return v < 0 ? -1 : int(v);
}

// ---- cross-section ------------------------------------------------------------

void computeCrossSectionLayers(int section, const BitMatrix &weave, int t0, int g, CrossSectionLayers *out) {
    const int ends = std::max(1, weave.width), picks = std::max(1, weave.height);
    const int n = section == 0 ? ends : picks;  // crossing threads
    const int tn = section == 0 ? picks : ends;  // threads of the group's side
    g = std::max(1, g);
    // The cells are reallocated just when the size changes. If the weave has no bits, they stay as
    // they are here.
    if (out->g != g || out->n != n) {
        out->cells.assign(size_t(g + 1) * size_t(n), 0);
        out->g = g, out->n = n;
    }
    if (!weave.bits) return;
    // Thread k of the group over crossing thread j: a pick is over an end
    // where the end is down; an end is over a pick where it is up.
    auto over = [&](int k, int j) {
        // Both indices wrap around the repeat, so t0 and the neighbours at j - 2 and j + 2 may lie
        // outside it.
        const int t = ((t0 + k) % tn + tn) % tn;
        const int jj = (j % n + n) % n;
        return section == 0 ? !getMatrixBit(&weave, jj, t) : getMatrixBit(&weave, t, jj) != 0;
    };
    auto set = [&](int row, int j, int v) { out->cells[size_t(row) * size_t(n) + size_t(j)] = uint8_t(v); };
    std::vector<int> order(static_cast<size_t>(g)), score(static_cast<size_t>(g));
    // Columns must run in ascending order, since each one reads the layers of the column before
    // it.
    for (int j = 0; j < n; ++j) {
        if (g == 1) {
            const bool o = over(0, j);
            set(0, j, o ? 1 : 0);
            set(1, j, o ? 0 : 1);
            continue;
        }
        for (int k = 0; k < g; ++k) {
            int below = 0;  // crossing threads that lie under thread k
            for (int d = -2; d <= 2; ++d)
                if (over(k, j + d)) ++below;
            // The float around j weighs most; 256 exceeds any stored layer, so the previous
            // column's layer just breaks ties, the larger number going first. The stable sort
            // leaves full ties in thread order.
            score[size_t(k)] = 256 * below + (j > 0 ? out->at(1 + k, j - 1) : 0);
        }
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return score[size_t(a)] > score[size_t(b)]; });
        // Threads over the crossing thread take layers from 0, and the number equal to their count
        // is left free for the crossing thread itself. With g = 3 and two threads over, those get
        // 0 and 1, the crossing thread 2 and the third thread 3.
        int layer = 0, count = 0;
        for (int k : order)
            if (over(k, j)) set(1 + k, j, layer++), ++count;
        layer = count + 1;
        for (int k : order)
            if (!over(k, j)) set(1 + k, j, layer++);
        set(0, j, count);
    }
}

// ---- yarn preview -------------------------------------------------------------

int yarnPreviewZoom = 4;
int yarnPreviewScaleOn = 0;
int yarnPreviewTableReuses = 0;

namespace {
// The thread pixel tables as they were before the preview (copied, since the
// preview rebuilds them).
ThreadPixelTables gSavedTables[2];
// The preview's own thread tables, kept from one preview of a colour to the
// next one that comes from an expose.
ThreadPixelTables gPreviewTables[2];
// -1 means that no kept tables are valid.
int gPreviewColour = -1;
}

// The pixel tables go to gSavedTables and not into the returned state, so one preview must be
// restored before the next is saved.
YarnPreviewState saveYarnPreviewState(int side) {
    YarnPreviewState s;
    s.side = side & 1;
    s.thousandths = viewZoomThousandths;
    s.offset = viewThreadOffset;
    s.variableDensity = variableDensityOn;
    s.floatShading = setupValues[SK_HIGH_QUALITY_SIMULATION].i[0];
    s.coupe = fabricProperties.coupeSim;
    s.density[0] = fabricProperties.warpDensity;
    s.density[1] = fabricProperties.weftDensity;
    s.colours = s.side == 0 ? weaveState.warpThreadColors : weaveState.weftThreadColors;
    s.patternThreads = patternRecords[s.side].threadCount;
    gSavedTables[0] = threadPixelTables[0];
    gSavedTables[1] = threadPixelTables[1];
    return s;
}

// The colour chooses the side, 25 and up being weft; it must be the side that was saved, or the
// overwritten colour sequence is not the one put back.
void prepareYarnPreviewFabric(int colour, int fromExpose) {
    const int side = colour >= 25 ? 1 : 0;
    if (colour != gPreviewColour || !fromExpose) {
        gPreviewTables[0] = ThreadPixelTables();
        gPreviewTables[1] = ThreadPixelTables();
        gPreviewColour = -1;
    }
    variableDensityOn = 0;
    viewThreadOffset = 0;
    if (yarnPreviewScaleOn) {
        fabricProperties.warpDensity /= 5;
        fabricProperties.weftDensity /= 5;
    }
    viewZoomThousandths = std::max(1, yarnPreviewZoom) * 1000;
    // No float shading in the preview.
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] &= ~1;
    fabricProperties.coupeSim = 0;
    std::vector<uint8_t> &seq = side == 0 ? weaveState.warpThreadColors : weaveState.weftThreadColors;
    std::fill(seq.begin(), seq.end(), uint8_t(colour));
    // The other side: one thread position.
    const int other = 1 - side;
    // Read before the tables are replaced below; an empty table counts as length 1, which leaves
    // the density unchanged.
    const int len = std::max(1, threadPixelTables[other].length);
    (other == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity) *= len;
    if (gPreviewColour == colour && gPreviewTables[0].length > 0 && gPreviewTables[1].length > 0) {
        threadPixelTables[0] = gPreviewTables[0];
        threadPixelTables[1] = gPreviewTables[1];
        threadTablesRebuilt = 1;  // the effect steps follow the tables in use
        ++yarnPreviewTableReuses;
    } else {
        setupThreadPixelTable(0);
        setupThreadPixelTable(1);
    }
}

// Has to run before restoreYarnPreviewState, which puts the fabric's tables back over the
// preview's.
void keepYarnPreviewTables(int colour) {
    gPreviewTables[0] = threadPixelTables[0];
    gPreviewTables[1] = threadPixelTables[1];
    gPreviewColour = colour;
}

// The colour sequence is swapped back, not copied, so s holds the preview's colours afterwards and
// cannot be restored a second time.
void restoreYarnPreviewState(YarnPreviewState &s) {
    viewZoomThousandths = s.thousandths;
    viewThreadOffset = s.offset;
    variableDensityOn = s.variableDensity;
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = s.floatShading;
    fabricProperties.coupeSim = s.coupe;
    fabricProperties.warpDensity = s.density[0];
    fabricProperties.weftDensity = s.density[1];
    (s.side == 0 ? weaveState.warpThreadColors : weaveState.weftThreadColors).swap(s.colours);
    patternRecords[s.side].threadCount = s.patternThreads;
    threadPixelTables[0] = gSavedTables[0];
    threadPixelTables[1] = gSavedTables[1];
    // The effect steps were made for the preview's tables.
    threadTablesRebuilt = 1;
}

int metallicImagesLoaded() { return noiseTexture.loaded() ? 1 : 0; }

// A colour counts as used when its side's pattern has threads of it; weft colours follow the 25 of
// the warp.
int flaggedYarnsInUse() {
    for (int side = 0; side < 2; ++side)
        for (int c = 0; c < 25; ++c)
            if (patternRecords[side].colorThreadCounts[c] && yarnOfColour(side * 25 + c).stepMetallic[0]) return 1;
    return 0;
}
