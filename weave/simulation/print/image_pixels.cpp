#include "simulation/print/image_pixels.h"

#include "fabric/fabric_state.h"

// The thread's share of an inch at the fabric's density (threads per 10 cm),
// rounded to whole pixels. Weak: the renderer's own measure replaces it.
__attribute__((weak)) int simulationImagePixels(int threads, int dpi1000, int side) {
    const double density = side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity;
    if (density <= 0 || threads <= 0 || dpi1000 <= 0) return 0;
    return int(double(threads) * dpi1000 / (1000.0 * density * 0.254) + 0.5);
}
