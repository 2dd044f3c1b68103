#include "jacquard/loom_weaves.h"

#include <cstdlib>
#include <cstring>

WeaveEntry loomWeaves[kLoomWeaveCount];
int32_t selvedgeThreading[2][kSelvedgeEnds];
int loomMultiWeave = 0;
ConversionTables conversionTables;

WeaveEntry::~WeaveEntry() { freeWeaveEntry(this); }

void freeWeaveEntry(WeaveEntry *entry) {
    if (!entry) return;
    std::free(entry->matrix.bits);
    entry->matrix.bits = nullptr;
    for (char **t : {&entry->name, &entry->regulator, &entry->extraText[0], &entry->extraText[1]}) {
        std::free(*t);
        *t = nullptr;
    }
}

static char *duplicate(const char *s) { return s ? strdup(s) : nullptr; }

void copyWeaveEntry(const WeaveEntry *source, WeaveEntry *destination) {
    if (!source || !destination || source == destination) return;
    freeWeaveEntry(destination);
    if (source->matrix.bits) {
        // Same layout as the source: rows of (width + 7) / 8 bytes.
        const BitMatrix &s = source->matrix;
        BitMatrix &d = destination->matrix;
        const size_t rowBytes = size_t(s.width + 7) / 8;
        const size_t bytes = rowBytes * size_t(s.height);
        d.bits = static_cast<uint8_t *>(std::calloc(bytes ? bytes : 1, 1));
        d.width = d.height = d.bytesPerRow = d.capWidth = d.capHeight = 0;
        if (d.bits) {
            d.width = s.width;
            d.height = s.height;
            d.bytesPerRow = int32_t(rowBytes);
            d.capWidth = int32_t(rowBytes * 8);
            d.capHeight = s.height;
            for (int y = 0; y < s.height; ++y) std::memcpy(d.row(y), s.row(y), rowBytes);
        }
    }
    destination->name = duplicate(source->name);
    destination->regulator = duplicate(source->regulator);
    destination->extraText[0] = duplicate(source->extraText[0]);
    destination->extraText[1] = duplicate(source->extraText[1]);
    destination->shafts = source->shafts;
    destination->subfolderIndex = source->subfolderIndex;
    destination->threadsX = source->threadsX;
    destination->threadsY = source->threadsY;
    destination->rowFloat = source->rowFloat;
    destination->columnFloat = source->columnFloat;
    destination->rowInterlacing = source->rowInterlacing;
    destination->columnInterlacing = source->columnInterlacing;
    destination->moveValue = source->moveValue;
    destination->shiftValue = source->shiftValue;
    std::memcpy(destination->optionBytes, source->optionBytes, sizeof destination->optionBytes);
}

LoomOutput loomOutput;
