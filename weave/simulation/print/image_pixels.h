// The pixel extent of the simulated fabric at a resolution, for the exports
// that size their images to a whole number of repeats.
#pragma once

// The pixels that `threads` threads of side `side` (0 warp, 1 weft) take in
// the simulation image at `dpi1000` (dpi x 1000).
int simulationImagePixels(int threads, int dpi1000, int side);
