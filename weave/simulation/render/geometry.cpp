/*
 * Works out how many threads of each side the simulation shows, how far one output pixel moves
 * through the thread pixel tables, and which weave bytes a cell reads. The repeats feed the
 * extent, and the extent feeds both the steps and the row tables. The repeat cache and
 * renderTables persist between calls; they hold the inputs they were made for and are redone when
 * those differ.
 */
#include "simulation/render/geometry.h"

#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/view_state.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

#include <algorithm>
#include <cmath>

int variableDensityOn = 0;
double variableDensities[9] = {25, 50, 75, 100, 125, 150, 175, 200, 225};
std::vector<uint8_t> variableDensityPattern;
int forceExtent300 = 0;
int previewExtent[2] = {0, 0};
int screenResolution[2] = {96000, 96000};
RenderTables renderTables;
int alignWeaveRight = 0;
int floatShadingOn = 0;

namespace {
constexpr int kLimit = kThreadLimit32;
constexpr int kStepLimit = 1048576;

// Inputs behind a side's last combined repeat. A base repeat is at least 1, so the initial -1
// matches no request.
struct RepeatCache {
    int base = -1, grouping = -1, variable = -1, variableLength = -1, result = 0;
} g_repeatCache[2];
}  // namespace

// With the keys back at -1 the next prepareRenderTables rebuilds everything. Until then
// cellColumnMask and cellColumnByte are null, and copies of them taken earlier dangle.
void resetGeometryCaches() {
    g_repeatCache[0] = g_repeatCache[1] = RepeatCache();
    renderTables = RenderTables();
}

int sideBaseRepeat(int side) {
    const int weave = side == 0 ? weaveState.ends : weaveState.picks;
    // The colours repeat after their own repeat, not after the length of
    // the list that holds them.
    const int colours = colourPatternRepeat(side & 1);
    return std::clamp(lcmCapped(std::max(1, weave), colours, kLimit), 1, kLimit);
}

int sideRepeatSize(int side) {
    side &= 1;
    const int b = sideBaseRepeat(side);
    const ThreadPositionRecord &r = threadPositions[side];
    const bool variable = side == 1 && variableDensityOn;
    // Thread grouping counts for the warp only with densityTech on and more than one pattern, for
    // the weft with densityTech or variable density on.
    if ((side == 0 && r.patternCount <= 1) || (!fabricProperties.densityTech && (side == 0 || !variable))) return b;
    const int g = std::max(1, r.repeatLength());
    const int vlen = variable ? int(variableDensityPattern.size()) : 0;
    RepeatCache &c = g_repeatCache[side];
    if (c.base == b && c.grouping == g && c.variable == int(variable) && c.variableLength == vlen) return c.result;
    // A base of 12 with a grouping of 8 gives 24, and a variable pattern of 9 picks raises that to
    // 72. Only the pattern's length enters, so the cache ignores its contents.
    int result = lcmCapped(b, g, kLimit);
    if (variable && vlen > 0) result = lcmCapped(result, vlen, kLimit);
    result = std::clamp(result, 1, kLimit);
    c = RepeatCache{b, g, int(variable), vlen, result};
    return result;
}

int simulationExtent(int side) {
    if (forceExtent300) return 300;
    if (previewExtent[side & 1] > 0) return previewExtent[side & 1];
    const int R0 = sideRepeatSize(0), R1 = sideRepeatSize(1);
    const int F = std::max(1, fabricProperties.totalWarpThreads);
    // Enough whole weft repeats to reach the warp thread count: 100 threads with a repeat of 24
    // give 123 / 24 = 5 repeats, so 120 picks.
    auto weftToEnds = [&] { return R1 >= F ? R1 : int(std::min<int64_t>((int64_t(F) + R1 - 1) / R1 * R1, kLimit)); };
    int64_t e;
    switch (viewExtentMode) {
    case 1: e = side == 0 ? R0 : R1; break;
    case 2: e = side == 0 ? R0 : weftToEnds(); break;
    case 3: e = side == 0 ? F : R1; break;
    default: e = side == 0 ? F : weftToEnds(); break;
    }
    if (simulationShown || viewZoom > 0) e += 2 * int64_t(viewThreadOffset);
    if (e >= 65534) e = kLimit;
    // The step functions divide by the extent, so it must not fall below 1.
    return int(std::max<int64_t>(e, 1));
}

namespace {
double exactStep(int side, int resolution) {
    const double D = side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity;
    const int E = simulationExtent(side);
    const int L = threadPixelTables[side & 1].length > 0 ? threadPixelTables[side & 1].length : threadTableLengthFor(E);
    const double zoom = viewZoomThousandths > 0 ? viewZoomThousandths : 1000;
    if (resolution <= 0) return kStepLimit;
    return (1000.0 / zoom) * 64.0 * (D * 254.0 / resolution) * (double(L) / E);
}
double exactScreenStep(int side) {
    const double D = side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity;
    const int E = simulationExtent(side);
    const int L = threadPixelTables[side & 1].length > 0 ? threadPixelTables[side & 1].length : threadTableLengthFor(E);
    // The zoom in thousandths, as in the renderer's own step: the screen
    // step is the renderer's step at the screen's resolution.
    const double zoom = viewZoomThousandths > 0 ? viewZoomThousandths : 1000.0;
    const int res = screenResolution[side & 1] > 0 ? screenResolution[side & 1] : 96000;
    return (10.0 / zoom) * (D * 25400.0 / res) * 64.0 * (double(L) / E);
}
}  // namespace

int simulationStep(int side, int resolution) {
    const double s = std::trunc(exactStep(side, resolution));
    // The negated test also sends NaN to 1.
    if (!(s >= 1)) return 1;
    return s > kStepLimit ? kStepLimit : int(s);
}

bool simulationStepsValid(int xResolution, int yResolution) {
    // Tests the exact steps, because simulationStep caps its result and would hide an overrun.
    return exactStep(0, xResolution) < kStepLimit && exactStep(1, yResolution) < kStepLimit;
}

// An exact step of 1625.6 gives 1625 / 1625.6, about 0.9996. A step below 1 truncates to 0, which
// simulationPixelFactor replaces by 1.
double simulationStepCorrection(int side, int resolution) {
    const double k = exactStep(side, resolution);
    return k > 0 && std::isfinite(k) ? std::trunc(k) / k : 1.0;
}

int screenStep(int side) {
    const double s = std::trunc(exactScreenStep(side));
    if (!(s >= 1)) return 1;
    return s > 524288 ? 524288 : int(s);
}

// Exact over whole step, the inverse sense of simulationStepCorrection. Clamping to the same range
// as screenStep keeps the result from 1 to just under 2.
double screenScaleFactor(int side) {
    double s = exactScreenStep(side);
    if (!(s >= 1)) s = 1;
    if (s > 524288) s = 524288;
    return s / screenStep(side);
}

float threadIrregularityFactor(int thread) {
    const uint32_t v = uint32_t(IrregularityTable[unsigned(thread + 1) % 1024u]);
    // m runs from 0 to 159, so the factor runs from 0.92 to 1.079. The pattern repeats after 1024
    // threads.
    const int m = int((v >> 4) % 160u);
    return float((m / 10.0 + 92.0) / 100.0);
}

void prepareRenderTables() {
    RenderTables &t = renderTables;
    constexpr int kColumns = 65550, kBefore = 8, kUsed = 65542;
    if (t.columnMaskStore.empty()) {
        t.columnMaskStore.assign(kColumns, 0);
        t.columnByteStore.assign(kColumns, 0);
        t.cellColumnMask = t.columnMaskStore.data() + kBefore;
        t.cellColumnByte = t.columnByteStore.data() + kBefore;
        for (auto &o : t.overprintOffsets) o.assign(512, 0);
    }
    const int ends = std::max(1, std::min(weaveState.ends, weaveState.weave.width > 0 ? weaveState.weave.width : weaveState.ends));
    const int picks = std::max(1, std::min(weaveState.picks, weaveState.weave.height > 0 ? weaveState.weave.height : weaveState.picks));
    const int fabricEnds = fabricProperties.totalWarpThreads;
    if (t.ends != ends || t.alignRight != alignWeaveRight || t.fabricEnds != fabricEnds || t.extentMode != viewExtentMode) {
        // Puts the last weave end on the last fabric end: 100 threads with 8 ends shift by 4, so
        // column 99 reads end 103 % 8 = 7.
        const int shift = alignWeaveRight && viewExtentMode == 0 ? (ends - std::max(0, fabricEnds) % ends) % ends : 0;
        for (int c = -7; c < kUsed; ++c) {
            const int col = ((c + shift) % ends + ends) % ends;
            // The leftmost end is the high bit: end 10 is mask 32 in byte 1. The second modulo
            // keeps columns left of 0 in range.
            t.cellColumnMask[c] = uint8_t(128 >> (col % 8));
            t.cellColumnByte[c] = col / 8;
        }
        t.colourSlotTable.assign(50 * 128, 0);
        for (int colour = 0; colour < 50; ++colour)
            for (int v = 0; v < 128; ++v)
                t.colourSlotTable[size_t(colour * 128 + v)] =
                    v >= 1 && v <= 30 ? int16_t(3 * (((v - 1) % 6) * 250 + ((v - 1) / 6) * 50 + colour))
                                      : int16_t(3 * 4500);
        t.alignRight = alignWeaveRight;
        t.fabricEnds = fabricEnds;
        t.extentMode = viewExtentMode;
    }
    if (t.ends != ends) {
        t.floatColumnIndex.resize(kUsed);
        for (int c = 0; c < kUsed; ++c) t.floatColumnIndex[size_t(c)] = c % ends;
        // Set only now, because the column block above compares t.ends too; setting it earlier
        // would leave the masks stale.
        t.ends = ends;
    }
    // The row tables hold byte offsets into the weave and the float table:
    // a weave that was made wider (new bytes per row) or has other ends
    // needs them again even when the picks and the extent stayed.
    const int extent = simulationExtent(1);
    const int bytes = weaveState.weave.bytesPerRow;
    if (t.extent != extent || t.picks != picks || t.rowBytes != bytes || t.rowEnds != ends) {
        t.cellRowOffset.resize(size_t(extent) + 9);
        // Entry 0 wraps to the last pick, so the row before row 0 can be read without a special
        // case. With 4 picks of 2 bytes the entries run 6, 0, 2, 4, 6, 0.
        t.cellRowOffset[0] = (picks - 1) * bytes;
        for (int r = 0; r + 1 < int(t.cellRowOffset.size()); ++r) t.cellRowOffset[size_t(r + 1)] = (r % picks) * bytes;
        t.floatRowPointer.resize(size_t(extent) + 9);
        for (int r = 0; r < int(t.floatRowPointer.size()); ++r)
            t.floatRowPointer[size_t(r)] = int64_t(r % picks) * ends;
        t.extent = extent;
        t.picks = picks;
        t.rowBytes = bytes;
        t.rowEnds = ends;
    }
}
