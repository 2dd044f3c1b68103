/*
 * Defines the shared simulation globals; the irregularity table reads as zeros until filled.
 */
#include "simulation/simulation_state.h"

#include "qbase/random.h"

int32_t IrregularityTable[kIrregularityValues];
int simulationRedrawFlag = 0;
bool irregularityTableFilled = false;

// A second call overwrites every entry.
void fillIrregularityTable() {
    for (int32_t &v : IrregularityTable) v = static_cast<int32_t>(qbase::qRandom());
    irregularityTableFilled = true;
}
