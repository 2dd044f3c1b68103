// Small previews drawn by the renderer's weave view (the cells of the cloth,
// one colour per crossing): the centring seam and the stored pattern browser.
// The caller names each column's and each row's thread (its colour and its
// place in a weave); the fabric's own colour arrays, weave and view settings
// are exchanged for the call and always given back.
#pragma once

#include <cstdint>
#include <vector>

struct BitMatrix;

// One entry per thread of the picture: its thread colour (0..49) and the
// column (ends) or row (picks) of the weave it crosses with.
struct PreviewThreads {
    std::vector<uint8_t> colour;
    std::vector<int> weaveIndex;
};

// Renders width x rows pixels at `zoom` pixels per thread (1..20) into
// destination (bytesPerPixel 1..4 as the renderer writes them). ends lists
// the columns' threads from the left, picks the rows' threads from the top;
// a list shorter than the picture repeats. The weave's bit (column, row) set
// shows the end. False (nothing drawn) without threads or weave, or when the
// scratch weave cannot be had.
bool renderCellPreview(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int width, int rows, int zoom,
                       const BitMatrix &weave, const PreviewThreads &ends, const PreviewThreads &picks);
