/*
 * Renders a rectangle of the simulated cloth, or of the weave view when no simulation is shown,
 * into a caller's buffer of 1 to 4 bytes per pixel. The entry points end in renderRect, which
 * collects the call's colours, yarn values and margin, then walks the rows from the bottom
 * upwards. Each sample goes from a jittered position through the warp and weft tables to a visible
 * thread and its colour; a pixel is the mean of its samples, and fibres are drawn over the
 * finished pixels. Tables at file scope are shared between calls: threads need prepareSharedRender
 * first and then renderPreparedRect, while renderFabricRect refreshes the tables itself and must
 * not run twice at once in a process.
 */
#include "simulation/render/renderer.h"

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "qbase/random.h"
#include "shell/setupfile.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/render_parts.h"
#include "simulation/render/sample_decision.h"
#include "simulation/render/surface_images.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

// The base-2 logarithm of the samples per pixel: 2 means 4 samples. callQuality caps it at 8 and
// may lower it.
uint8_t SimulationQuality = 2;
// For each quality the two exponents add up to the quality itself, so the split yields exactly the
// pixel's samples: quality 3 has 2 + 1, which is 4 columns by 2 rows.
const uint8_t kQualitySplitX[9] = {0, 1, 1, 2, 2, 3, 3, 4, 4};
const uint8_t kQualitySplitY[9] = {0, 0, 1, 1, 2, 2, 3, 3, 4};

// Indexed by yarn colour. The first table lets the overprint act on a colour, the second lets
// wrinkle shading act on it.
uint8_t colourSwitchesA[50];
uint8_t colourSwitchesB[50];
// First index is the metallic strength from 0 to 100, second the noise value; the entry is the
// luminance step to apply.
int16_t shadeScaleTable[101][256];
// Luminance step for each wrinkle value; 0 leaves the pixel as it is.
int16_t shadeOffsetTable[256];
double textureFactor = 1.0;
BitMatrix secondWeaveMatrix;
int secondMatrixOn = 0;
OverprintImage overprintImages[2];
GreyImage wrinkleMap;
GreyImage noiseTexture;
uint8_t wrinkleMapMean = 0, noiseTextureMean = 0;
void (*renderSampleProbe)(int, int, uint32_t, uint32_t) = nullptr;
thread_local int64_t renderSamplesTaken = 0;
thread_local uint32_t renderSampleIndex = 0;
thread_local int renderMargin = 0;
thread_local int64_t renderFibreKinds[5];

// Zeroed shade tables stand for no luminance change. Colour 49 stays switched off because gaps are
// recorded under that colour, and background should take no wrinkle shading by default.
void resetRenderSwitches() {
    for (int k = 0; k < 50; ++k) colourSwitchesA[k] = colourSwitchesB[k] = k == 49 ? 0 : 1;
    std::memset(shadeScaleTable, 0, sizeof shadeScaleTable);
    std::memset(shadeOffsetTable, 0, sizeof shadeOffsetTable);
    textureFactor = 1.0;
}

namespace {

// Runs the reset during static initialisation, since the switches default to 1 and plain zeroed
// storage would leave them off.
struct SwitchStart {
    SwitchStart() { resetRenderSwitches(); }
} switchStart;

// The two scratch buffers of 64 KB, made once for the program.
uint8_t *scratch[2] = {nullptr, nullptr};
// A buffer that could not be allocated is tried again at the next call; one that exists is kept.
// It changes file-scope pointers, so renderRect skips it when the shared tables are ready.
bool haveScratch() {
    for (auto &s : scratch)
        if (!s) s = static_cast<uint8_t *>(std::calloc(65536, 1));
    return scratch[0] && scratch[1];
}

// Effect steps per thread of each side, with the stepScale values they were made for.
std::vector<uint16_t> effectStep[2];
int effectStepScale[50];
// The impossible extent -1 forces the first call to build the steps.
int effectStepExtent[2] = {-1, -1};

constexpr uint32_t kNoYarn = 1u << 23;

// Values worked out once per call so that the sample loop only indexes arrays. The two packed
// colour tables alone take 44800 bytes, and renderRect keeps the struct on the heap so that it
// takes no room on a thread's stack.
struct Call {
    uint8_t colours[kThreadColorSlots * 3];
    int hairProbability[50], hairLength[50], transparency[50], effectMask[50];
    const uint8_t *effectTable[50];
    bool model5[50], metallic[50];
    int fringeLength = 0;
    int margin = 0;
    // The colour of each shade, packed R | G << 8 | B << 16: by colour,
    // variant and shade value (v & 31, through the ply shade maps), and for
    // model 5 yarns by colour and v & 127.
    uint32_t shadeRgb[50 * 3 * 32];
    uint32_t shadeRgb5[50 * 128];
};

// Colour table of the call.
void fillColourTable(Call &c, int bytesPerPixel, int printColours, int labMode) {
    // Gives each slot three bytes whose meaning depends on the output: a palette index for 1-byte
    // pixels, which wins over the other modes, else L*a*b*, print or screen colour. Without a
    // colour table all slots become zero.
    const ColorEntry *t = ThreadColorTable;
    for (int s = 0; s < kThreadColorSlots; ++s) {
        uint8_t *o = c.colours + 3 * s;
        if (!t) {
            o[0] = o[1] = o[2] = 0;
            continue;
        }
        const ColorEntry &e = t[s];
        if (bytesPerPixel == 1) {
            o[0] = uint8_t(e.pixel);
            o[1] = o[2] = 0;
        } else if (labMode) {
            int L = e.L, a = e.a, b = e.b;
            // Colours without measured values get their L*a*b* from the screen colour.
            if (!isMeasured(e)) rgbToLabValues(e.screenR, e.screenG, e.screenB, &L, &a, &b);
            o[0] = uint8_t(L / 100);
            // The values are in hundredths and the signed ones are stored as two's complement
            // bytes: -1250 becomes -12, held as 244. Readers must cast back to int8_t before
            // adding them up.
            o[1] = uint8_t(int8_t(a / 100));
            o[2] = uint8_t(int8_t(b / 100));
        } else if (printColours) {
            o[0] = e.printR, o[1] = e.printG, o[2] = e.printB;
        } else {
            o[0] = e.screenR, o[1] = e.screenG, o[2] = e.screenB;
        }
    }
}

// Works out how far apart the effect samples of a colour lie along its thread. Colours below 25
// belong to the warp, whose threads run across the weft, so length, density and extent come from
// the other side. With diameter 200, length 4096, density 20, twist step 1, stretch 100, 15
// samples and extent 100 the result is 6990. A result below 1 or not finite becomes 2, and 1e9 is
// the cap that keeps the conversion to int in range.
int stepScaleOf(int k) {
    const YarnRecord &yarn = yarnOfColour(k);
    const int other = k < 25 ? 1 : 0;
    const double L = threadPixelTables[other].length;
    const double D = other == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity;
    const double E = std::max(1, simulationExtent(other));
    const double samples = yarn.effectSamples > 0 ? yarn.effectSamples : 15;
    const double v = std::trunc((yarn.diameter * L * 0.64 * D * yarn.twistStep * yarn.stretch / 100.0) / (samples * E));
    return v < 1 || !std::isfinite(v) ? 2 : int(std::min(v, 1e9));
}

// Effect steps: rebuilt after the thread pixel tables were rebuilt, and when
// the extent or a yarn's scale changed. The entries behind the last thread
// repeat the first ones cyclically.
void updateEffectSteps() {
    int scale[50];
    // Scales are compared for all 50 colours on each call, so an edited yarn is noticed even when
    // the thread tables were not rebuilt.
    bool changed = threadTablesRebuilt != 0;
    for (int k = 0; k < 50; ++k) {
        scale[k] = stepScaleOf(k);
        changed |= scale[k] != effectStepScale[k];
    }
    for (int side = 0; side < 2; ++side) changed |= simulationExtent(side) != effectStepExtent[side];
    if (!changed) return;
    for (int side = 0; side < 2; ++side) {
        const int E = std::max(1, simulationExtent(side));
        std::vector<uint16_t> &s = effectStep[side];
        // The 100 extra entries are filled with the cyclic repeat further down.
        s.assign(size_t(E) + 100, 1);
        for (int t = 0; t < E; ++t) {
            const int k = threadColourOf(side, t);
            // A 15-bit fixed-point step: the sample loop multiplies it by the position and shifts
            // right by 15. With irregularity 1.0 and scale 100 the step is 327, so position 1000
            // reaches effect entry 9. The clamp keeps it from 1 to 65535, as a step of 0 would
            // freeze the effect on one entry.
            const double v = std::trunc(32768.0 / (double(threadIrregularityFactor(t)) * scale[k < 50 ? k : 49]));
            s[size_t(t)] = v < 2 ? 1 : uint16_t(std::min(v, 65535.0));
        }
        for (int i = 0; i < 100; ++i) s[size_t(E + i)] = s[size_t(i % E)];
        effectStepExtent[side] = E;
    }
    // Remembers what the steps were made for, so that later calls return early until an input
    // moves.
    std::copy(scale, scale + 50, effectStepScale);
    threadTablesRebuilt = 0;
}

// Stores one pixel of 2, 3 or 4 bytes; 1-byte pixels are written by the sample loop itself. The
// components must already lie in 0 to 255, because the 2-byte case does not mask them.
inline void writePixel(uint8_t *p, int bytesPerPixel, int r, int g, int b, uint32_t alpha) {
    switch (bytesPerPixel) {
    case 2: {
        // Packs 5, 6 and 5 bits: red 255, green 128 and blue 8 give 63488 + 1024 + 1 = 64513.
        // memcpy is used since the address need not be aligned for a 16-bit write.
        const uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        std::memcpy(p, &v, 2);
        break;
    }
    case 3:
        p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
        break;
    case 4: {
        // The word has alpha in its top byte, then red, green and blue; its byte order in memory
        // is that of the machine.
        const uint32_t v = alpha << 24 | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
        std::memcpy(p, &v, 4);
        break;
    }
    default:
        break;
    }
}

// The quality of a call at these resolutions.
int callQuality(int xResolution, int yResolution) {
    // Limited to 8 because the split tables have nine entries. When both resolutions are above
    // 350000, the quality drops by 2, which takes a quarter of the samples: 16 become 4.
    int q = std::min<int>(SimulationQuality, 8);
    if (xResolution > 350000 && yResolution > 350000) q = std::max(q - 2, 0);
    return q;
}

// Whether a metallic yarn is in one of the patterns.
bool metallicInUse() {
    // A metallic yarn counts only if its colour occurs in the pattern of its own side, so one that
    // is defined but not woven in does not push the call onto the slower sample loop.
    for (int k = 0; k < 50; ++k) {
        if (yarnOfColour(k).stepMetallic[0] == 0) continue;
        const PatternRecord &p = patternRecords[k < 25 ? 0 : 1];
        // The stored thread count may exceed the sequence, so the shorter of the two bounds the
        // search.
        const int count = std::min<int>(p.threadCount, int(p.sequence.size()));
        for (int i = 0; i < count; ++i)
            if (p.sequence[size_t(i)] == k) return true;
    }
    return false;
}

// Gathers everything the jitter tables are compared by. A new setting that shapes those tables has
// to be added here and to JitterInputs, or ensureJitterTables will keep stale ones.
JitterInputs jitterInputsOf(int q, int xStep, int yStep, int xResolution, int yResolution) {
    JitterInputs ji;
    ji.quality = q;
    ji.xStep = xStep;
    ji.yStep = yStep;
    for (int s = 0; s < 2; ++s) {
        ji.raised[s][0] = fabricProperties.raisedSize[s];
        ji.raised[s][1] = fabricProperties.raisedAmount[s];
        ji.raised[s][2] = fabricProperties.raisedDirection[s];
    }
    ji.raise[0] = raisingDistance(0, xStep, xResolution);
    ji.raise[1] = raisingDistance(1, yStep, yResolution);
    ji.wide = simulationQualitySwitch(1);
    return ji;
}

bool threadTablesUsable() {
    // The sample loop indexes these vectors without further checks. Its masks are length - 1, so
    // an index cannot pass that value, and holding at least length entries keeps each read inside.
    const ThreadPixelTables &tw = threadPixelTables[0], &tf = threadPixelTables[1];
    return tw.length > 0 && tf.length > 0 && int(tw.threadEntry.size()) >= tw.length &&
           int(tf.threadEntry.size()) >= tf.length && int(tw.threadOverlap.size()) >= tw.length &&
           int(tf.threadOverlap.size()) >= tf.length;
}

int renderRect(bool sharedReady, uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width,
               int rows, int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
               int labMode);

}  // namespace

// Does on one thread the table work that renderRect leaves out when told that the tables are
// ready. Both must be called with the same resolutions, print and L*a*b* settings, otherwise the
// threads would read tables made for another call. False means that nothing can be drawn.
bool prepareSharedRender(int xResolution, int yResolution, int printColours, int labMode) {
    if (!weaveState.weave.bits || weaveState.ends <= 0 || weaveState.picks <= 0) return false;
    if (secondMatrixOn && !secondWeaveMatrix.bits) return false;
    prepareRenderTables();
    // The weave view uses none of the tables made below.
    if (!simulationShown) return true;
    if (!threadTablesUsable() || !haveScratch()) return false;
    const int q = callQuality(xResolution, yResolution);
    if (metallicInUse()) setupTextureSteps(xResolution, yResolution);
    prepareShadedColors(labMode ? 0 : 1);
    if (!labMode && overprintImages[0].hasPixels() && overprintImages[0].kind == 1)
        setImageColorMap(&overprintImages[0].image, 0, printColours);
    updateEffectSteps();
    const int xStep = simulationStep(0, xResolution), yStep = simulationStep(1, yResolution);
    // May draw from the random source, so it has to be done before the threads start and not by
    // one of them.
    ensureJitterTables(jitterInputsOf(q, xStep, yStep, xResolution, yResolution));
    return true;
}

int renderFabricRect(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                     int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                     int labMode) {
    return renderRect(false, destination, bytesPerRow, bytesPerPixel, x, y, width, rows, pictureHeight, xResolution,
                      yResolution, printColours, alphaMode, labMode);
}

// Requires a successful prepareSharedRender with matching settings, and no change to the shared
// tables until all threads have finished.
int renderPreparedRect(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                       int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                       int labMode) {
    return renderRect(true, destination, bytesPerRow, bytesPerPixel, x, y, width, rows, pictureHeight, xResolution,
                      yResolution, printColours, alphaMode, labMode);
}

namespace {

// The call: with sharedReady the tables every band reads were made by
// prepareSharedRender and are only read here, so that threads may run it at
// once on disjoint rectangles.
int renderRect(bool sharedReady, uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width,
               int rows, int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
               int labMode) {
    // The quality is returned on the early exits too, so the result does not tell whether
    // something was drawn.
    const int q = callQuality(xResolution, yResolution);
    if (!destination || width <= 0 || rows <= 0) return q;
    if (bytesPerPixel < 1 || bytesPerPixel > 4) return q;
    // 1. Nothing to draw without a weave.
    if (!weaveState.weave.bits || weaveState.ends <= 0 || weaveState.picks <= 0) return q;
    if (secondMatrixOn && !secondWeaveMatrix.bits) return q;
    if (!sharedReady) prepareRenderTables();
    if (!simulationShown) {
        renderWeaveView(destination, bytesPerRow, bytesPerPixel, x, y, width, rows, pictureHeight, printColours);
        return q;
    }
    const ThreadPixelTables &tw = threadPixelTables[0], &tf = threadPixelTables[1];
    if (!threadTablesUsable()) return q;
    if (!sharedReady && !haveScratch()) return q;
    // At least 1, so that the cyclic neighbours and the per-thread arrays below have a thread to
    // refer to.
    const int E[2] = {std::max(1, simulationExtent(0)), std::max(1, simulationExtent(1))};

    // 2. Flags of the call.
    const BitMatrix *cutW = cutMask(0), *cutF = cutMask(1);
    // Bit 0 stands for cut warp floats, bit 1 for cut weft floats.
    const int cutType = fabricProperties.coupeTypeSim & 3;
    // Warp floats run over picks and weft floats over ends, so each cut length is held against the
    // other count; a length that reaches it cuts nothing. The side's mask must exist as well.
    const bool cutFloats =
        fabricProperties.coupeSim && (((cutType & 1) && fabricProperties.coupeLengthSim < weaveState.picks && cutW && cutW->bits) ||
                                      ((cutType & 2) && fabricProperties.coupeLengthSim < weaveState.ends && cutF && cutF->bits));
    // A single yarn of model 4 or 5 among the 50 colours turns float shading off for the whole
    // call, whether or not the pattern uses it.
    bool floatShading = simulationQualitySwitch(0) && !FloatPositionTable.empty();
    for (int k = 0; k < 50 && floatShading; ++k) {
        const int m = yarnOfColour(k).model;
        if (m == 4 || m == 5) floatShading = false;
    }
    const bool wrinkle = wrinkleMap.loaded() && !fabricProperties.wrinkleFile.empty();
    auto call = std::make_unique<Call>();
    Call &c = *call;
    for (int k = 0; k < 50; ++k) {
        const YarnRecord &yarn = yarnOfColour(k);
        c.model5[k] = yarn.model == 5;
        c.metallic[k] = yarn.stepMetallic[0] != 0;
    }
    const bool metallic = metallicInUse();
    if (metallic && !sharedReady) setupTextureSteps(xResolution, yResolution);

    // 3. Colour table of the call.
    if (!sharedReady) prepareShadedColors(labMode ? 0 : 1);
    fillColourTable(c, bytesPerPixel, printColours, labMode);
    if (!sharedReady && !labMode && overprintImages[0].hasPixels() && overprintImages[0].kind == 1)
        setImageColorMap(&overprintImages[0].image, 0, printColours);

    // 4. Per-colour yarn values and the margin.
    const double zoom = viewZoomThousandths > 0 ? viewZoomThousandths : 1000;
    int maxLength = 0;
    for (int k = 0; k < 50; ++k) {
        const YarnRecord &yarn = yarnOfColour(k);
        c.hairProbability[k] = c.hairLength[k] = 0;
        if (yarn.hairLength && yarn.hairProbability) {
            // Gives the hair length in pixels at this resolution and zoom. Hair length 5, diameter
            // 200, resolution 96000 and zoom 1000 give 377, which the margin below then cuts to
            // 230.
            const double len = std::trunc(double(yarn.hairLength) * yarn.diameter * xResolution * zoom / 254000000.0);
            c.hairLength[k] = int(std::clamp(len, 0.0, 65560.0));
            // Compared later with a number from 0 to 1023, so a setting of 10 gives 510, about
            // every second pixel.
            c.hairProbability[k] = yarn.hairProbability * 51;
        }
        maxLength = std::max(maxLength, c.hairLength[k]);
        // Compared with ten random bits too: a setting of 5 drops the thread in 500 of 1024 cases.
        c.transparency[k] = yarn.transparency * 100;
        c.effectTable[k] = yarn.effectTable;
        // Used as a bit mask, so only an entry count that is a power of two lets each entry be
        // reached: 64 entries give 63.
        c.effectMask[k] = yarn.effectTable && yarn.effectEntries > 0 ? yarn.effectEntries - 1 : 0;
    }
    if (cutFloats)
        c.fringeLength = int(std::clamp(
            std::trunc(double(xResolution) * 2 * fabricProperties.coupeCutoffSim * zoom / 254000000.0), 0.0, 255.0));
    // A fibre can enter the rectangle from outside, so this many extra pixels on each side are
    // sampled for fibre starts. The starting pixel is part of the length, hence the 1 taken off.
    int M = std::max(0, std::max(maxLength, c.fringeLength) - 1);
    M = std::min(M, 230);
    // Under 100 pixels a wide margin would cost far more samples than the picture itself.
    if (int64_t(width) * rows < 100) M = std::min(M, 5);
    // Without a margin the fibre step is skipped altogether and no list is allocated.
    if (M == 0)
        for (int k = 0; k < 50; ++k) c.hairProbability[k] = c.hairLength[k] = 0;
    // Mend: the weft colours' hairs are limited too. A fibre longer than the
    // margin reaches past the rows a band renders around itself, so banded and
    // forked renders cut it off at each band edge, and its length is kept in a byte.
    for (int k = 0; k < 50; ++k) c.hairLength[k] = std::min(c.hairLength[k], M);
    c.fringeLength = std::min(c.fringeLength, M);
    c.margin = M;
    renderMargin = M;
    FibreList fibres;
    // The list holds at most this many fibres and add drops those beyond it. If memory runs out
    // the call ends here with the destination untouched.
    if (M > 0 && !fibres.allocate((int64_t(rows) + M) * (int64_t(M) + width))) return q;

    // 5. Scale steps.
    const int xStep = simulationStep(0, xResolution), yStep = simulationStep(1, yResolution);
    // Table positions wrap by masking, which makes the cloth repeat: length 4096 gives mask 4095,
    // and position 5000 becomes 904. The repeat fits the length only when that is a power of two.
    const uint32_t warpMask = uint32_t(tw.length - 1), weftMask = uint32_t(tf.length - 1);

    // 6. Wrinkle tables.
    WrinkleTables wt;
    if (wrinkle) setupWrinkleTables(wt, x, width, M, xStep, yStep, xResolution, yResolution);

    // 7. Effect steps.
    if (!sharedReady) updateEffectSteps();

    // 8. Raising distances.
    const JitterInputs ji = jitterInputsOf(q, xStep, yStep, xResolution, yResolution);

    // 9. Overprint set-up.
    bool overprint = false;
    if (overprintImages[0].hasPixels() || overprintImages[1].hasPixels()) {
        // On failure the call leaves before a pixel is written. The state belongs to this thread
        // and is released at the end of the call.
        if (!setupOverprint(x, width, M, xResolution, yResolution, xStep, yStep)) return q;
        overprint = overprintCall.active;
    }

    // 10. Jitter tables.
    if (!sharedReady) ensureJitterTables(ji);

    // Per-call thread colours of both sides.
    std::vector<uint8_t> threadColour[2];
    for (int s = 0; s < 2; ++s) {
        threadColour[s].resize(size_t(E[s]));
        // Colours are capped at 49, the last index of the per-colour arrays, so the sample loop
        // can use them unchecked.
        for (int t = 0; t < E[s]; ++t) threadColour[s][size_t(t)] = uint8_t(std::min(threadColourOf(s, t), 49));
    }
    // Taken after updateEffectSteps, which can reallocate these vectors and would leave earlier
    // pointers dangling.
    const uint16_t *stepOf[2] = {effectStep[0].data(), effectStep[1].data()};
    const uint8_t *colourOf[2] = {threadColour[0].data(), threadColour[1].data()};
    const uint32_t *warpEntry = tw.threadEntry.data(), *warpOverlap = tw.threadOverlap.data();
    const uint32_t *weftEntry = tf.threadEntry.data(), *weftOverlap = tf.threadOverlap.data();
    const std::vector<int16_t> &slotTable = renderTables.colourSlotTable;
    {
        // The slot table holds byte offsets into the colour table, which is why the background
        // slot is multiplied by 3 here and the table's values are not. With no slot table
        // everything falls back to the background colour.
        auto packed = [&](int colour, int mapped) {
            const int slot = slotTable.empty() ? 3 * kBackgroundSlot : slotTable[size_t(colour * 128 + (mapped & 127))];
            const uint8_t *o = c.colours + slot;
            return uint32_t(o[0]) | uint32_t(o[1]) << 8 | uint32_t(o[2]) << 16;
        };
        // Resolves the ply shade maps and the slot table ahead of time, so the plain loop needs
        // one read per sample instead of three.
        for (int k = 0; k < 50; ++k) {
            for (int variant = 0; variant < 3; ++variant)
                for (int i = 0; i < 32; ++i) c.shadeRgb[(k * 3 + variant) * 32 + i] = packed(k, plyShadeMaps[variant][i]);
            for (int i = 0; i < 128; ++i) c.shadeRgb5[k * 128 + i] = packed(k, i);
        }
    }
    // About two ends per column keep their neighbourhoods from one row of
    // samples to the next.
    SampleDecision decision(currentDecisionSources(floatShading), int(std::min<int64_t>(1024, 2 * (int64_t(width) + 2 * M))));
    const ThreadPositionRecord &groupsW = threadPositions[0], &groupsF = threadPositions[1];
    const int dentX = fabricProperties.wrinkleDentRegularity[0], dentY = fabricProperties.wrinkleDentRegularity[1];
    const int cutAngle = fabricProperties.coupeAngleSim;
    // The upper bound for the fringe draw; at zoom 1000 it is 40 times the probability. The
    // division is of integers, so a zoom above 40000 gives 0, and the test before the draw is then
    // what prevents a modulo by zero.
    const int fringeP = (40000 / std::max(1, viewZoomThousandths)) * fabricProperties.coupeProbabilitySim;
    unsigned transparencyCounter = 0;
    int64_t samplesTaken = 0;
    // Read once, so that the choice of loop and the loop itself see the same probe.
    void (*const probe)(int, int, uint32_t, uint32_t) = renderSampleProbe;

    // The sample loop, made once for the common call (4-byte output without
    // surface effects, overprint, fibres, alpha, L*a*b* or probe) with those
    // branches gone, and once for every other call.
    auto renderRows = [&](auto plainTag) {
        constexpr bool kPlain = decltype(plainTag)::value;
        // In the plain version these are all constants, which lets the compiler remove the
        // branches that depend on them.
        const bool wrinkleOn = !kPlain && wrinkle, overprintOn = !kPlain && overprint;
        const bool metallicOn = !kPlain && metallic;
        const int margin = kPlain ? 0 : M, lab = kPlain ? 0 : labMode, alphaOn = kPlain ? 0 : alphaMode;
        const int bpp = kPlain ? 4 : bytesPerPixel;
        void (*const probeFn)(int, int, uint32_t, uint32_t) = kPlain ? nullptr : probe;
        // 11. Rows from the bottom of the rectangle and its margin upwards.
        for (int row = y + rows - 1 + margin; row >= y - margin; --row) {
            const bool rowInside = row >= y && row < y + rows;
            // Margin rows have no line in the destination. The pointer is used only after the test
            // for an inside pixel, so its null value is never written through.
            uint8_t *line = rowInside ? destination + int64_t(row - y) * bytesPerRow : nullptr;
            if (renderRowSeedOn) {
                // With the seed and the transparency counter taken from the row alone, a row
                // starts from the same state whether it is rendered in one piece or in a band.
                seedRenderRow(row);
                transparencyCounter = unsigned(row) * 40503u;
            }
            unsigned k = unsigned(qbase::qRandom());
            // Clears the low bits so that, without a margin, each pixel takes a whole group of
            // jitter entries: at quality 2 a start of 1003 becomes 1000 and the first pixel uses
            // 1000 to 1003.
            if (bpp != 1) k &= ~((1u << q) - 1);
            if (overprintOn) resetOverprintRow(row);
            // Positions count upwards from the bottom of the whole picture and not of the
            // rectangle, so that separately rendered rectangles join up. Margin rows may make the
            // difference negative, which wraps as unsigned.
            const uint32_t baseY = uint32_t(pictureHeight - row) * uint32_t(yStep);
            int lastColour[3] = {0, 0, 0};
            for (int col = x - margin; col < x + width + margin; ++col) {
                const bool inside = rowInside && col >= x && col < x + width;
                // Margin pixels serve only to start fibres and need one sample. One-byte output
                // also takes one, as palette indices cannot be averaged.
                const int samples = inside && bpp != 1 ? 1 << q : 1;
                int32_t dX = 0, dY = 0;
                int wv = 0;
                if (wrinkleOn && inside) {
                    wv = wrinkleValue(wt, col - x + margin, row, pictureHeight);
                    dX = wt.dispX[wv];
                    dY = wt.dispY[wv];
                }
                int sum[3] = {0, 0, 0};
                int gaps = 0, lastSlot = 3 * kBackgroundSlot, lastK = 49;
                int lastCode = 0, lastE = 0, lastR = 0;
                for (int s = 0; s < samples; ++s, ++k) {
                    // The index runs on from pixel to pixel and wraps after the 16384 jitter
                    // entries.
                    const unsigned j = k & (kJitterEntries - 1);
                    // 1. Position (unsigned: wraps on purpose).
                    uint32_t X = uint32_t(sampleJitterX[j]) + uint32_t(col) * uint32_t(xStep);
                    uint32_t Y = uint32_t(sampleJitterY[j]) + baseY;
                    if (wrinkleOn && inside) {
                        // A negative displacement becomes a large unsigned number, and the
                        // wrapping sum still moves the position back.
                        X += uint32_t(dX);
                        Y += uint32_t(dY);
                    }
                    if (inside) {
                        ++samplesTaken;
                        if (probeFn) {
                            renderSampleIndex = k;
                            probeFn(col, row, X, Y);
                        }
                    }
                    // 2. Table lookup.
                    const uint32_t i = (X >> 6) & warpMask, jj = (Y >> 6) & weftMask;
                    const uint32_t ex = warpEntry[i], ox = warpOverlap[i];
                    const uint32_t ey = weftEntry[jj], oy = weftOverlap[jj];
                    // 3. Decision; 4. yarn presence, dropping absent candidates.
                    int code = decision.decide(ex, ox, ey, oy);
                    int t = 0, colour = 49, v = 0, side = 0;
                    // The low 16 bits of an entry are the thread number. It may lie beyond the
                    // extent and is brought back by subtraction: 230 with an extent of 100 becomes
                    // 30.
                    int e = int(ex & 0xFFFF), r = int(ey & 0xFFFF);
                    while (e >= E[0]) e -= E[0];
                    while (r >= E[1]) r -= E[1];
                    // Tests the chosen thread for yarn at this point. If there is none, the code
                    // is dropped and the decision offers what lies beneath, until a thread is
                    // present or a gap remains.
                    while (code != kCodeGap) {
                        // The two low bits hold the shade variant and do not matter for which
                        // thread is meant.
                        const int base = code & ~3;
                        int p = 0;
                        uint32_t a = 0;
                        switch (base) {
                        // Each case finds the side, the thread, wrapping round at the edges of the
                        // repeat, and p, the 4-bit place across the thread. The thread's own place
                        // comes from the entry, those of its neighbours from the overlap word.
                        case kCodeEnd: side = 0, t = e, p = int(ex >> 24) & 15; break;
                        case kCodePrevEnd: side = 0, t = e == 0 ? E[0] - 1 : e - 1, p = int(ox & 15); break;
                        case kCodeNextEnd: side = 0, t = e + 1 == E[0] ? 0 : e + 1, p = int(ox >> 4) & 15; break;
                        case kCodePick: side = 1, t = r, p = int(ey >> 24) & 15; break;
                        case kCodePrevPick: side = 1, t = r == 0 ? E[1] - 1 : r - 1, p = int(oy & 15); break;
                        default: side = 1, t = r + 1 == E[1] ? 0 : r + 1, p = int(oy >> 4) & 15; break;
                        }
                        // The position along the thread: a warp end runs in Y, a weft pick in X.
                        a = side == 0 ? Y : X;
                        colour = colourOf[side][t];
                        bool present;
                        if (c.transparency[colour] > 0 &&
                            (irregularity16(transparencyCounter++) & 1023) < unsigned(c.transparency[colour])) {
                            present = false;
                        } else if (c.effectTable[colour]) {
                            // The irregularity table shifts the effect by a different amount from
                            // thread to thread, so that neighbours with the same yarn do not line
                            // up.
                            const uint32_t off = uint32_t(IrregularityTable[t & 511]);
                            const uint32_t entry =
                                (off + ((uint32_t(stepOf[side][t]) * a) >> 15)) & uint32_t(c.effectMask[colour]);
                            // Each entry is a row of 16 values across the thread, and 0 means that
                            // the yarn leaves this place open.
                            v = c.effectTable[colour][16 * entry + uint32_t(p)];
                            present = v != 0;
                        } else {
                            v = 1;
                            present = true;
                        }
                        if (present) break;
                        code = decision.drop(code);
                    }
                    // Comes after the drops, because the variant has to fit the thread that is
                    // finally shown.
                    if (code != kCodeGap && floatShading) code = decision.finalVariant(code);
                    // 6. Colour.
                    int rgb[3];
                    if (code == kCodeGap) {
                        if (alphaOn) {
                            ++gaps;
                            // A gap repeats the previous sample's colour, so the mean at the edge
                            // of a thread is not pulled towards the background; the share of gaps
                            // goes into alpha instead.
                            rgb[0] = lastColour[0], rgb[1] = lastColour[1], rgb[2] = lastColour[2];
                        } else {
                            const uint8_t *o = c.colours + 3 * kBackgroundSlot;
                            rgb[0] = o[0], rgb[1] = o[1], rgb[2] = o[2];
                            lastSlot = 3 * kBackgroundSlot;
                        }
                        // The variable may still hold the colour of a dropped thread, which would
                        // let hairs and shading of that yarn appear in the gap.
                        colour = 49;
                    } else {
                        // There are three shade maps, so variant 3 uses the first.
                        const int variant = (code & 3) == 3 ? 0 : code & 3;
                        if constexpr (kPlain) {
                            const uint32_t p = c.model5[colour] ? c.shadeRgb5[colour * 128 + (v & 127)]
                                                                : c.shadeRgb[(colour * 3 + variant) * 32 + (v & 31)];
                            rgb[0] = int(p & 255), rgb[1] = int(p >> 8 & 255), rgb[2] = int(p >> 16);
                        } else {
                            const int mapped = c.model5[colour] ? v : plyShadeMaps[variant][v & 31];
                            const int slot = slotTable.empty() ? 3 * kBackgroundSlot
                                                               : slotTable[size_t(colour * 128 + (mapped & 127))];
                            const uint8_t *o = c.colours + slot;
                            // Kept for 1-byte output, where the pixel is the palette index of its
                            // last slot.
                            lastSlot = slot;  // byte offset of the slot
                            rgb[0] = o[0], rgb[1] = o[1], rgb[2] = o[2];
                        }
                        // 7. Metallic yarns. Mend: not in L*a*b* output, whose
                        // bytes the RGB luminance step would turn into wrong
                        // colours; L*a*b* output has no metallic sparkle.
                        if (metallicOn && c.metallic[colour] && !lab && noiseTexture.loaded()) {
                            const int n = metallicNoise(t, colour, col, row);
                            // Capped at 100, the last row of the table.
                            const int sm = std::min<int>(yarnOfColour(colour).stepMetallic[0], 100);
                            luminanceStep(rgb[0], rgb[1], rgb[2], shadeScaleTable[sm][n]);
                        }
                    }
                    // 8. Overprint.
                    if (overprintOn && inside &&
                        (code == kCodeGap ? fabricProperties.overprintHole != 0 : colourSwitchesA[colour] != 0))
                        overprintSample(rgb, code, col, row, pictureHeight, e, r, k, lab);
                    // Stored after the overprint, so fibres starting here and gaps following here
                    // carry the printed colour.
                    lastColour[0] = rgb[0], lastColour[1] = rgb[1], lastColour[2] = rgb[2];
                    lastK = colour;
                    lastCode = code, lastE = e, lastR = r;
                    // 10. Sums.
                    if (lab) {
                        // The signed parts are widened before adding: bytes 244 and 4 stand for
                        // -12 and 4 and average to -4, where plain bytes would give 124.
                        sum[0] += rgb[0];
                        sum[1] += int8_t(rgb[1]);
                        sum[2] += int8_t(rgb[2]);
                    } else {
                        sum[0] += rgb[0], sum[1] += rgb[1], sum[2] += rgb[2];
                    }
                }
                // 9. Fibre starts at the last sample of the pixel.
                if (margin > 0) {
                    const uint32_t rgb = uint32_t(lastColour[0] & 255) << 16 | uint32_t(lastColour[1] & 255) << 8 |
                                         uint32_t(lastColour[2] & 255);
                    // The test uses the row and column alone and draws nothing from the random
                    // source, so for the same colour a margin pixel makes the same choice as the
                    // band that owns that pixel.
                    if (c.hairProbability[lastK] &&
                        ((uint32_t(IrregularityTable[unsigned(row) & 511]) + uint32_t(IrregularityTable[unsigned(col) & 511])) &
                         1023u) < uint32_t(c.hairProbability[lastK]))
                        fibres.add(rgb, c.hairLength[lastK], 0, col, row);
                    // Mend: no fringe from a gap. Its sample is the background:
                    // where warp and weft floats are both cut, such fibres drew
                    // streaks of background colour over the cloth beside the cut.
                    if (cutFloats && fringeP > 0 && lastCode != kCodeGap) {
                        // Describes the last sample decided, the same one that lastCode and
                        // lastColour come from.
                        const auto &n = decision.neighbourhood();
                        // Each side starts one fringe at most: from the first of its
                        // three threads that shows a cut end here or crosses a cut thread.
                        auto fringe = [&](const int st[3], const int codes[3], const int crossing[3],
                                          int kindMinus1, int kindOther) {
                            const int i = fringeTrigger(st, codes, crossing, lastCode);
                            if (i < 0) return;
                            // With a probability of 2 at zoom 1000 the draw is below 80, and the
                            // shift by 3 leaves 0 to 9 fibres; many draws therefore start none.
                            const int count = int((qbase::qRandom() % fringeP) >> 3);
                            // From 180 degrees on the cut direction no longer matters and kind 0,
                            // that of the hairs, is used. Otherwise the thread's cut state picks
                            // one of the side's two kinds.
                            const int kind = cutAngle >= 180 ? 0 : st[i] == -1 ? kindMinus1 : kindOther;
                            for (int f = 0; f < count; ++f) fibres.add(rgb, c.fringeLength, kind, col, row);
                        };
                        if (cutType & 2) {
                            // Weft: pick r (code 40) or the end e cut; r - 1 (48); r + 1 (36).
                            const int st[3] = {n.cutPick[1], n.cutPick[0], n.cutPick[2]};
                            const int codes[3] = {kCodePick, kCodePrevPick, kCodeNextPick};
                            const int ends[3] = {n.cutEnd[1], n.cutEnd[0], n.cutEnd[2]};
                            fringe(st, codes, ends, 1, 2);
                        }
                        if (cutType & 1) {
                            const int st[3] = {n.cutEnd[1], n.cutEnd[0], n.cutEnd[2]};
                            const int codes[3] = {kCodeEnd, kCodePrevEnd, kCodeNextEnd};
                            const int picks[3] = {n.cutPick[1], n.cutPick[0], n.cutPick[2]};
                            fringe(st, codes, picks, 4, 3);
                        }
                    }
                }
                (void)lastE, (void)lastR;
                // Margin pixels have done their part once their fibres are started; there is no
                // destination byte for them.
                if (!inside) continue;
                // 13. One pixel.
                if (samples > 1)
                    for (int &v : sum) v >>= q;
                // Shading depends on the last sample's threads. A limit of 0 puts no bound on that
                // direction; otherwise the thread's group may not be larger than the limit,
                // whatever the sign of its stored size.
                if (wrinkleOn && colourSwitchesB[lastK] &&
                    (dentX == 0 || dentX >= std::abs(groupsW.sizeOfThreadGroup(lastE))) &&
                    (dentY == 0 || dentY >= std::abs(groupsF.sizeOfThreadGroup(lastR)))) {
                    const int d = shadeOffsetTable[wv];
                    // Mend: as for metallic yarns, the RGB step would give wrong
                    // colours from L*a*b* bytes; L*a*b* output has no wrinkle shading.
                    if (d != 0 && !lab) luminanceStep(sum[0], sum[1], sum[2], d);
                }
                uint8_t *px = line + int64_t(col - x) * bpp;
                if (bpp == 1) {
                    // No colour arithmetic applies here: the byte is the index found by the single
                    // sample.
                    px[0] = c.colours[lastSlot];
                    continue;
                }
                uint32_t alpha = 0;
                if (alphaOn && bpp == 4) {
                    if (gaps == 0) {
                        alpha = 0xFF;
                    } else if (gaps >= samples || q == 0) {
                        // A pixel made of gaps alone becomes fully transparent with zeroed colour.
                        std::memset(px, 0, 4);
                        continue;
                    } else {
                        // Each gap takes an equal share off the opacity: at quality 3, three gaps
                        // of eight give 255 - 3 * 32 = 159. For quality 1 the single possible
                        // value is 127.
                        alpha = q == 1 ? 0x7F : uint32_t(255 - gaps * (1 << (8 - q)));
                    }
                }
                // The mask also turns negative L*a*b* means back into their two's complement
                // bytes.
                writePixel(px, bpp, sum[0] & 255, sum[1] & 255, sum[2] & 255, alpha);
            }
        }
    };
    // Must name every feature that the plain loop leaves out. An effect added to the loop without
    // a test here would silently vanish from ordinary 4-byte renders.
    if (!wrinkle && !overprint && !metallic && M == 0 && !labMode && !alphaMode && bytesPerPixel == 4 && !probe)
        renderRows(std::true_type{});
    else
        renderRows(std::false_type{});

    // 14. End of the call.
    renderSamplesTaken += samplesTaken;
    // The kinds are counted afresh for each call, whereas the sample count above keeps growing on
    // its thread.
    for (auto &n : renderFibreKinds) n = 0;
    for (int64_t i = 0; i < fibres.count; ++i) ++renderFibreKinds[fibres.kind[size_t(i)] % 5];
    // Needs all pixels to be finished, because a fibre may reach into rows rendered before or
    // after the one it starts in, and later pixels would cover it.
    if (M > 0) drawFibres(fibres, destination, bytesPerRow, bytesPerPixel, x, y, width, rows, alphaMode, cutAngle);
    // Also releases state that is still active although this call did not use it, so that none is
    // carried into the thread's next call.
    if (overprint || overprintCall.active) freeOverprint();
    return q;
}

}  // namespace

int renderFabric(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                 int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode, int labMode) {
    return renderFabricRect(destination, bytesPerRow, bytesPerPixel, x, y, width, rows, pictureHeight, xResolution,
                            yResolution, printColours, alphaMode, labMode);
}
