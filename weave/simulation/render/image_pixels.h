// The pixel extent of the simulated fabric at a resolution: what a simulation
// image of a number of threads measures once rendered, per axis.
#pragma once

// The renderer steps through its thread tables in whole steps, so that a
// rendered thread is slightly narrower than the exact one: the ratio of the
// whole step to the exact one for `side` (0 warp, 1 weft) at `resolution`
// (dots per inch x 1000). 1 when there is nothing to step through.
double simulationPixelFactor(int side, int resolution);
// The pixels that `threads` threads of `side` span at `resolution` (dpi x
// 1000): threads x resolution / (density x 254), rounded, divided by the
// pixel factor, plus one, truncated. -1 when the side's density is not
// positive (no extent can be had).
int simulationImagePixels(int threads, int resolution, int side);
