// Simulation state that other subsystems set or read before the renderer
// exists: the irregularity table and the redraw flag of the fabric view.
#pragma once

#include <cstdint>

// 1030 values of the random source made once at start and never written
// again, so that every band child and every printout sees the same values.
// Read at index mod 512 or mod 1024, or as 2048 unsigned 16-bit values.
constexpr int kIrregularityValues = 1030;
extern int32_t IrregularityTable[kIrregularityValues];
void fillIrregularityTable();
extern bool irregularityTableFilled;  // fillIrregularityTable ran
inline uint16_t irregularity16(unsigned i) {
    return reinterpret_cast<const uint16_t *>(IrregularityTable)[i & 2047];
}

// Set when the simulation must be rendered again (a yarn or colour changed).
extern int simulationRedrawFlag;
