// Raising (the jitter tables), the wrinkle map, the metallic texture and the
// luminance step they share.
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "qbase/random.h"
#include "simulation/render/render_parts.h"
#include "simulation/render/renderer.h"
#include "simulation/render/surface_images.h"
#include "simulation/simulation_state.h"
#include "simulation/view/view_state.h"

#include <algorithm>
#include <cmath>

// Entry i of both tables belongs to the same sample; the low bits of i choose its cell within the
// step.
int32_t sampleJitterX[kJitterEntries];
int32_t sampleJitterY[kJitterEntries];
int jitterTableBuilds = 0;
int forceJitter = 0;
int32_t forcedJitter[2] = {0, 0};

namespace {
JitterInputs builtFor;
bool built = false;
// Set while the tables hold the forced constants, so that the next normal call rebuilds them even
// for unchanged inputs.
bool builtForced = false;
}  // namespace

// Scales the raised size by step, resolution and zoom, and drops the fraction: size 100, step 10,
// resolution 2540 and zoom 1000 give 10. Results that are not positive, or reach 1e9, become 0,
// which turns raising off in the jitter build.
int raisingDistance(int side, int step, int resolution) {
    const double zoom = viewZoomThousandths > 0 ? viewZoomThousandths : 1000;
    const double v = std::trunc(double(fabricProperties.raisedSize[side & 1]) * step * resolution / 254000.0 * zoom / 1000.0);
    return v > 0 && v < 1e9 ? int(v) : 0;
}

// Spreads samples by giving each a cell of the step and a random place inside it. With step 256,
// split 1 and cell 1, the plain case gives (256 + 0..255) >> 1, so 128..255. The order and number
// of random draws are part of the result: changing them changes the tables for a given seed.
void buildJitterTables(const JitterInputs &in) {
    const int q = std::clamp(in.quality, 0, 8);
    const int sx = kQualitySplitX[q], sy = kQualitySplitY[q];
    // At least 1, because the steps are divisors of the random numbers below.
    const int step[2] = {std::max(1, in.xStep), std::max(1, in.yStep)};
    const int split[2] = {sx, sy};
    int range[2] = {step[0], step[1]};
    if (in.wide) {
        // A wider random range lets samples leave their cell and the step: step 256, split 1 and
        // cell 1 now reach 128..639.
        range[0] = 2 * step[0] * (sx + 1);
        range[1] = 2 * step[1] * (sy + 1);
    }
    int32_t *table[2] = {sampleJitterX, sampleJitterY};
    for (int i = 0; i < kJitterEntries; ++i) {
        const int s = q == 0 ? 0 : i & ((1 << q) - 1);
        const int cell[2] = {q == 0 ? 0 : s & ((1 << sx) - 1), q == 0 ? 0 : s >> sx};
        for (int d = 0; d < 2; ++d) {
            const int prob = in.raised[d][1], raise = in.raise[d], dir = in.raised[d][2];
            int32_t v;
            if (prob != 0 && raise != 0) {
                // A prob of 3 lets remainders 0 to 2 pass, and those samples spread over the raise
                // distance instead of the step. The others keep their normal place, shifted by
                // half of dir times raise: dir -1 and raise 40 shift by -20.
                if (qbase::qRandom() % 10 < prob)
                    v = int32_t((qbase::qRandom() % raise + int64_t(cell[d]) * raise) >> split[d]);
                else
                    v = int32_t((int64_t(dir) * raise >> 1) +
                                ((qbase::qRandom() % step[d] + int64_t(cell[d]) * step[d]) >> split[d]));
            } else {
                v = int32_t((int64_t(cell[d]) * step[d] + qbase::qRandom() % range[d]) >> split[d]);
            }
            table[d][i] = v;
        }
    }
    ++jitterTableBuilds;
}

void ensureJitterTables(const JitterInputs &in) {
    if (forceJitter) {
        std::fill(sampleJitterX, sampleJitterX + kJitterEntries, forcedJitter[0]);
        std::fill(sampleJitterY, sampleJitterY + kJitterEntries, forcedJitter[1]);
        builtForced = true;
        return;
    }
    // Reuse needs equal inputs and tables that were really built, not forced. It also leaves the
    // random generator untouched.
    if (built && !builtForced && in == builtFor) return;
    if (renderTestSeedOn)
        qbase::seedRandom(renderTestSeed);
    else if (renderRowSeedOn)
        qbase::seedRandom(renderRowSeedBase);  // the same tables in every band's process
    buildJitterTables(in);
    // The tables came from the common seed; from here on the band index gives each band its own
    // random sequence.
    if (renderTestSeedOn) qbase::seedRandom(renderTestSeed + unsigned(renderBandIndex));
    builtFor = in;
    built = true;
    builtForced = false;
}

// Only the flag is dropped; the next unforced ensureJitterTables call rebuilds the tables.
void forgetJitterTables() { built = false; }

// Shifts brightness by d in fixed point with 1024 as one, keeping the colour differences. Grey 100
// with d 20 becomes 120 in all three channels. Rounding and the limit of 127 mean that d 0 is not
// exact: red 255, 0, 0 returns as 254, 0, 0.
void luminanceStep(int &r, int &g, int &b, int d) {
    const int sumY = 306 * r + 601 * g + 117 * b + 512;
    const int Y = sumY >= 262144 ? 255 : sumY >> 10;
    const int Cr = std::clamp((512 * r - 429 * g - 83 * b + 512) >> 10, -127, 127);
    const int Cb = std::clamp((512 * b - 173 * r - 339 * g + 512) >> 10, -127, 127);
    const int y = Y + d;
    r = std::clamp(y + ((1436 * Cr + 512) >> 10), 0, 255);
    g = std::clamp((1024 * y - 352 * Cb - 731 * Cr + 512) >> 10, 0, 255);
    b = std::clamp((1024 * y + 1815 * Cb + 512) >> 10, 0, 255);
}

void setupWrinkleTables(WrinkleTables &w, int x, int width, int margin, int xStep, int yStep, int xResolution,
                        int yResolution) {
    const GreyImage &m = wrinkleMap;
    const double zoom = viewZoomThousandths > 0 ? viewZoomThousandths : 1000;
    const double P = fabricProperties.wrinkleZoom > 0 ? fabricProperties.wrinkleZoom : 100;
    w.on = m.loaded();
    // The other members keep their old contents here, so readers must test on first.
    if (!w.on) return;
    // Map pixels per picture column, times 1024. Zoom 1000, wrinkle zoom 100 and equal resolutions
    // give 1024, one map pixel per column.
    w.wx = int(std::trunc(1024000.0 * 100.0 / zoom / P * m.xResolution / std::max(1, xResolution)));
    w.wy = int(std::trunc(1024000.0 * 100.0 / zoom / P * m.yResolution / std::max(1, yResolution)));
    // One entry per column of the call, margins included (column x - margin first).
    w.column.resize(size_t(width) + 2 * size_t(margin));
    for (size_t i = 0; i < w.column.size(); ++i) {
        const int64_t col = int64_t(x) - margin + int64_t(i);
        const int64_t v = ((col * w.wx) >> 10) + fabricProperties.wrinkleOffset[0];
        // Columns in the left margin can be negative, and so can the remainder; adding the width
        // wraps -3 on a map 100 wide to 97.
        w.column[i] = int32_t(((v % m.width) + m.width) % m.width);
    }
    // Displacements are worked out once per grey value, so a sample needs only a lookup; grey 0
    // moves nothing.
    for (int v = 0; v < 256; ++v) {
        w.dispX[v] = int32_t(std::trunc(v * fabricProperties.wrinkleDisplacement[0] / 1000.0 * xStep * xResolution /
                                        254000.0 * zoom / 1000.0));
        w.dispY[v] = int32_t(std::trunc(v * fabricProperties.wrinkleDisplacement[1] / 1000.0 * yStep * yResolution /
                                        254000.0 * zoom / 1000.0));
    }
}

// columnIndex counts from the first margin column, not from the picture's edge. Rows are measured
// back from pictureHeight, so a larger row reads an earlier map row before wrapping.
int wrinkleValue(const WrinkleTables &w, int columnIndex, int row, int pictureHeight) {
    const GreyImage &m = wrinkleMap;
    if (!w.on || columnIndex < 0 || size_t(columnIndex) >= w.column.size()) return 0;
    const int64_t v = ((int64_t(pictureHeight - row) * w.wy) >> 10) + fabricProperties.wrinkleOffset[1];
    const int64_t r = ((v % m.height) + m.height) % m.height;
    return m.pixels[size_t(r * m.bytesPerRow + w.column[size_t(columnIndex)])];
}

// Has to run again after a change of zoom, resolution or metallic zoom, because metallicNoise
// reads the stored steps.
void setupTextureSteps(int xResolution, int yResolution) {
    const double zoom = viewZoomThousandths > 0 ? viewZoomThousandths : 1000;
    for (int k = 0; k < 50; ++k) {
        YarnRecord &y = yarnOfColour(k);
        const double base = 1024000.0 * 100.0 / zoom / (y.metallicZoom > 0 ? y.metallicZoom : 100);
        // The resolution ratio is a fraction: above 100 dpi it is below 1,
        // and the noise must still move along the row and the column.
        const double sx = std::trunc(base * (100000.0 / std::max(1, xResolution)) * textureFactor);
        const double sy = std::trunc(base * (100000.0 / std::max(1, yResolution)) * textureFactor);
        // The limits keep the value inside int, since converting a larger double would be
        // undefined.
        y.textureStepX = int(std::clamp(sx, -2e9, 2e9));
        y.textureStepY = int(std::clamp(sy, -2e9, 2e9));
    }
}

// The thread's table value shifts both row and column, so threads with different values read
// different parts of the noise; the colour adds a further column shift.
int metallicNoise(int thread, int colour, int column, int row) {
    const YarnRecord &y = yarnOfColour(colour);
    const int64_t off = IrregularityTable[unsigned(thread) & 511];
    const int64_t r = ((int64_t(row) + off) * y.textureStepY) >> 10;
    const int64_t c = off + ((int64_t(y.textureStepX) * column) >> 10) + IrregularityTable[unsigned(colour) & 511];
    const GreyImage &n = noiseTexture;
    const int64_t rr = r & 1023, cc = c & 1023;
    // Positions wrap at 1024 whatever the image size, so a smaller image gives 0 beyond its edge
    // and an empty one gives 0 everywhere.
    if (rr >= n.height || cc >= n.width) return 0;
    return n.pixels[size_t(rr * n.bytesPerRow + cc)];
}
