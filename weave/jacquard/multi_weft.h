// The multi-weft conversion (types 7 and 8): each design row becomes a group
// of picks, one per entry of the weft pick sequence; optional wefts are
// inserted only where the row needs them, type 8 cuts the extra wefts
// between motifs. convertMultiWeft itself is declared in conversion.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Ties the long floats of the inserted extra-weft picks (one flag a pick).
void tieLongFloats(const uint8_t *inserted);

// What the multi-weft conversion shows beyond the weave. The X side binds
// them; headless each may stay null.
struct MultiWeftLinks {
    void (*showCutLength)(int length) = nullptr;     // spin entry 105
    void (*showErrorText)(const char *text) = nullptr;  // the error dialog
};
extern MultiWeftLinks multiWeftLinks;

// Results of the last multi-weft run, for the tools and the tests: the pick
// number of every cut error shown, the weft grouping text (empty when none
// was built) and the effective cut length of type 8.
extern std::vector<int> multiWeftCutErrors;
extern std::string multiWeftGroupingText;
extern int multiWeftCutLength;
