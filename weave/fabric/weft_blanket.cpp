/*
 * Frees, empties and copies whole fabrics held as snapshots, and resets the one global blanket
 * built from them. Freeing is the base of the rest: a copy frees its destination before filling
 * it, emptying frees an entry and then clears the values that freeing leaves, and the reset
 * empties the fabric entries one by one. The colour texts are C buffers that the entry owns, so
 * they are released by hand, while the strings and vectors manage their own memory.
 */
#include "fabric/weft_blanket.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/yarn_file.h"

WeftBlanket weftBlanket;

FabricSnapshot::~FabricSnapshot() { freeFabricSnapshot(this, 1); }

void freeFabricSnapshot(FabricSnapshot *s, int withWeave) {
    if (!s) return;
    // The owned texts and buffers go; the counts, densities, colour values
    // and yarn values stay as they are, and every pattern type is unset.
    for (auto &p : s->patterns) {
        p.text.clear();
        p.sequence.clear();
        p.type = -1;
    }
    for (auto &c : s->colours) {
        std::free(c.code);
        std::free(c.name);
        // Nulled so that a second call, such as the destructor's after an explicit free, does not
        // release the same buffers twice.
        c.code = c.name = nullptr;
    }
    for (auto &y : s->yarns) freeYarn(&y, 1);
    if (withWeave) freeWeaveEntry(&s->weave);
    s->denting.clear();
    s->regulator.clear();
    s->regulatorMask.clear();
    // The weft-blanket entry that begins with the snapshot: its file and
    // its own settings.
    s->path.clear();
    s->fileName.clear();
    s->fileFlag = 0;
    // One version, not zero: the range starts at 1, and the weft layout reader divides by this
    // number.
    s->versions = 1;
    s->wefts = s->offsetX = s->offsetY = 0;
    s->continueFlag = s->mirrorX = s->mirrorY = s->invert = 0;
    s->customText.clear();
    s->customTextFlag = 0;
    std::memset(s->weftLayout, 0, sizeof s->weftLayout);
    s->weftColoursInUse = 0;
}

void emptyBlanketEntry(FabricSnapshot *s, int withWeave) {
    if (!s) return;
    freeFabricSnapshot(s, withWeave);
    // The clearing must follow the free above, which has released the code and name buffers; done
    // first, it would lose their pointers.
    for (auto &c : s->colours) std::memset(&c, 0, sizeof c);
    s->warpColourCount = s->weftColourCount = 0;
    s->warpDensity = s->weftDensity = 0;
    s->dentingNumeric = s->regulatorNumeric = false;
}

void copyFabricSnapshot(FabricSnapshot *d, const FabricSnapshot *s) {
    // A copy onto itself has to stop here, because the next step frees the destination and would
    // destroy the source with it.
    if (!d || !s || d == s) return;
    freeFabricSnapshot(d, 1);
    for (int i = 0; i < kSnapshotPatternSlots; ++i) d->patterns[i] = s->patterns[i];
    // Only the colours the patterns use, and of their yarns only the count,
    // its unit and the plies; the destination keeps the rest of its own.
    auto copyUsed = [&](int first, int used) {
        for (int i = first; i < first + used && i < kSnapshotColours; ++i) {
            copyColorEntry(&s->colours[i], &d->colours[i]);
            d->yarns[i].count = s->yarns[i].count;
            d->yarns[i].countUnit = s->yarns[i].countUnit;
            d->yarns[i].plies = s->yarns[i].plies;
        }
    };
    // An entry read from a weft blanket gives its colours by count only.
    copyUsed(0, std::min<int>(std::max<int>(s->usedColors[0], s->warpColourCount), 25));
    // The larger of the two counts wins, at most 25: with usedColors[1] at 0 and weftColourCount
    // at 3, slots 25 to 27 are copied.
    copyUsed(25, std::min<int>(std::max<int>(s->usedColors[1], s->weftColourCount), 25));
    copyWeaveEntry(&s->weave, &d->weave);
    d->warpColourCount = s->warpColourCount;
    d->weftColourCount = s->weftColourCount;
    d->warpDensity = s->warpDensity;
    d->weftDensity = s->weftDensity;
    d->denting = s->denting;
    d->regulator = s->regulator;
    d->dentingNumeric = s->dentingNumeric;
    d->regulatorNumeric = s->regulatorNumeric;
    d->regulatorLength = s->regulatorLength;
    d->regulatorMask = s->regulatorMask;
    d->regulatorMaskBytes = s->regulatorMaskBytes;
    d->regulatorCount = s->regulatorCount;
    d->dentingCount = s->dentingCount;
    d->techCount = s->techCount;
    d->path = s->path;
    d->fileName = s->fileName;
    d->fileFlag = s->fileFlag;
    d->versions = s->versions;
    d->wefts = s->wefts;
    d->offsetX = s->offsetX;
    d->offsetY = s->offsetY;
    d->continueFlag = s->continueFlag;
    d->mirrorX = s->mirrorX;
    d->mirrorY = s->mirrorY;
    d->invert = s->invert;
    d->customText = s->customText;
    d->customTextFlag = s->customTextFlag;
    std::memcpy(d->weftLayout, s->weftLayout, sizeof d->weftLayout);
    d->weftColoursInUse = s->weftColoursInUse;
    std::memcpy(d->colorCount, s->colorCount, sizeof d->colorCount);
    std::memcpy(d->usedColors, s->usedColors, sizeof d->usedColors);
}

int isNumericPatternText(const char *text) {
    if (!text) return 0;
    // An empty text passes with 1, so callers that need a real pattern must test for emptiness
    // themselves.
    for (const char *p = text; *p; ++p)
        if (!(*p == ' ' || (*p >= '0' && *p <= '9') || *p == '(' || *p == ')' || *p == '-')) return 0;
    return 1;
}

void resetWeftBlanket() {
    WeftBlanket &b = weftBlanket;
    b.fabrics = 1;
    b.doubleWeftColours = b.quarterTurn = 0;
    b.builtEnds = b.builtPicks = 0;
    for (int i = 0; i < kBlanketFabrics; ++i) emptyBlanketEntry(&b.entries[i], 1);
}
