/*
 * Works out which thread colours a side's sections use, and lets a drawn table of sections against
 * pattern colours be pressed and edited. blanketLayout fixes the geometry and blanketHitAt turns a
 * point into a section and colour by that same geometry. Both editing functions end in
 * buildSectionFlags, because the flags are stored in patternRecords and go stale when a section or
 * its colour map changes.
 */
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
            // The map may hold 0..49; modulo 25 brings it to the side's own colour, so weft entry
            // 30 marks position 5.
            const int k = r.sectionColorMaps[s][c] % 25;
            r.blanketColorUsed[k] = 1;
            if (s < 25 && r.sectionActive[s]) r.blanketActiveColorUsed[k] = 1;
        }
    }
}

BlanketLayout blanketLayout(int side, int width, int height, int header) {
    BlanketLayout l;
    if (side != 0 && side != 1) return l;
    const PatternRecord &r = patternRecords[side];
    l.header = std::max(0, header);
    l.sections = std::clamp(r.sectionCount, 1, kMaxSections);
    for (int c = 0; c < 25; ++c)
        if (r.colorThreadCounts[c] > 0) l.rows[l.rowCount++] = c;
    // Division can leave spare pixels: width 400, header 40 and 7 sections give cells of 51, and x
    // = 398 falls in column 7, which blanketHitAt rejects. The minimum of 1 keeps its divisors
    // above zero.
    l.cellWidth = std::max(1, (width - l.header) / l.sections);
    l.cellHeight = std::max(1, (height - l.header) / std::max(1, l.rowCount));
    return l;
}

BlanketHit blanketHitAt(const BlanketLayout &l, int x, int y) {
    BlanketHit hit;
    if (x < l.header || y < 0) return hit;
    const int section = (x - l.header) / l.cellWidth;
    if (section >= l.sections) return hit;
    if (y < l.header) {
        hit.part = BlanketPart::Header;
        hit.section = section;
        return hit;
    }
    const int row = (y - l.header) / l.cellHeight;
    if (row >= l.rowCount) return hit;
    hit.part = BlanketPart::Cell;
    hit.section = section;
    hit.patternColour = l.rows[row];
    return hit;
}

int blanketThreadColour(int side, int section, int patternColour) {
    if ((side != 0 && side != 1) || patternColour < 0 || patternColour > 24) return -1;
    const PatternRecord &r = patternRecords[side];
    // A section outside the side is clamped to the nearest one, while a bad side or pattern colour
    // gives -1.
    const int s = std::clamp(section, 0, std::clamp(r.sectionCount, 1, kMaxSections) - 1);
    return r.sectionColorMaps[s][patternColour] % 25 + 25 * side;
}

bool toggleBlanketSection(int side, int section) {
    if (side != 0 && side != 1) return false;
    PatternRecord &r = patternRecords[side];
    const int sections = std::clamp(r.sectionCount, 1, kMaxSections);
    if (section < 0 || section >= sections || section >= 25) return false;
    // Switching off the only active section cannot leave none: buildSectionFlags turns section 0
    // on again, and the result is still true.
    r.sectionActive[section] = sections == 1 ? 1 : !r.sectionActive[section];
    buildSectionFlags(side);
    return true;
}

bool mapBlanketColour(int side, int section, int patternColour, int threadColour) {
    if (side != 0 && side != 1) return false;
    PatternRecord &r = patternRecords[side];
    const int sections = std::clamp(r.sectionCount, 1, kMaxSections);
    if (section < 1 || section >= sections || patternColour < 0 || patternColour > 24) return false;
    if (threadColour < 25 * side || threadColour >= 25 * side + 25) return false;
    r.sectionColorMaps[section][patternColour] = uint8_t(threadColour % 25 + 25 * side);
    buildSectionFlags(side);
    return true;
}
