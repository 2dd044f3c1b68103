#include "colour/blanket.h"

#include <algorithm>

#include "colour/patterns.h"

void buildSectionFlags(int side) {
    if (side != 0 && side != 1) return;
    PatternRecord &r = patternRecords[side];
    const int sections = std::clamp(r.sectionCount, 1, kMaxSections);
    int active = 0;
    for (int s = 0; s < sections && s < 25; ++s) active += r.sectionActive[s] != 0;
    if (active == 0) {
        r.sectionActive[0] = 1;
        active = 1;
    }
    r.activeSectionCount = uint8_t(active);
    std::fill(std::begin(r.blanketColorUsed), std::end(r.blanketColorUsed), 0);
    std::fill(std::begin(r.blanketActiveColorUsed), std::end(r.blanketActiveColorUsed), 0);
    for (int c = 0; c < 25; ++c) {
        if (r.colorThreadCounts[c] <= 0) continue;
        for (int s = 0; s < sections; ++s) {
            const int k = r.sectionColorMaps[s][c] % 25;
            r.blanketColorUsed[k] = 1;
            if (s < 25 && r.sectionActive[s]) r.blanketActiveColorUsed[k] = 1;
        }
    }
}
