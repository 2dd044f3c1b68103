/*
 * Turns a thread count into output pixels, allowing for the renderer's truncated steps.
 */
#include "simulation/render/image_pixels.h"

#include <cmath>

#include "fabric/fabric_state.h"
#include "simulation/render/geometry.h"

double simulationPixelFactor(int side, int resolution) {
    const double f = simulationStepCorrection(side & 1, resolution);
    return f > 0 && std::isfinite(f) ? f : 1.0;
}

// 300 threads at density 300 and 96000 give 377.95, rounded to 378; with a factor of 1 the result
// is 379.
int simulationImagePixels(int threads, int resolution, int side) {
    const double density = (side & 1) ? fabricProperties.weftDensity : fabricProperties.warpDensity;
    if (!(density > 0)) return -1;
    const double exact = double(threads) * double(resolution) / (density * 254.0);
    const double rounded = std::trunc(exact + 0.5);
    const double pixels = std::trunc(rounded / simulationPixelFactor(side, resolution) + 1.0);
    if (pixels > 2147483647.0) return 2147483647;
    return int(pixels);
}
