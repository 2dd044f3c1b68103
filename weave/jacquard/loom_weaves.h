// Loom weaves (entries 0 and 5 are the two selvedge weaves with their
// threadings) and the conversion tables of the design image, as far as the
// weave editor reads them. Stand-in: the loom readers fill them later.
#pragma once

#include <cstdint>

#include "weave_editor/bit_matrix.h"

struct WeaveEntry {
    BitMatrix matrix;  // width = ends
    int shafts = 0;
};

constexpr int kLoomWeaveCount = 10;
constexpr int kSelvedgeEnds = 3000;
extern WeaveEntry loomWeaves[kLoomWeaveCount];
// The shaft of every end of the first and second selvedge weave.
extern int32_t selvedgeThreading[2][kSelvedgeEnds];

struct ConversionTables {
    uint8_t colorToSlot[256] = {};    // pixel colour -> colour slot
    uint8_t slotProtected[256] = {};  // per slot
};
extern ConversionTables conversionTables;
