/*
 * Provides the storage and ownership rules for weave records and defines the table of loom weaves,
 * the selvedge threading and the loom output setting that other code shares. A record owns its
 * bits and texts as malloc memory, and one routine releases them both for the destructor and
 * before a copy refills a record. Copying builds new memory for the destination, while swapping
 * exchanges the pointers, so neither leaves two records owning the same block.
 */
#include "jacquard/loom_weaves.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "jacquard/jacquard_services.h"

WeaveEntry loomWeaves[kLoomWeaveCount];
int32_t selvedgeThreading[2][kSelvedgeEnds];
int loomMultiWeave = 0;

WeaveEntry::~WeaveEntry() { freeWeaveEntry(this); }

// Nulling the pointers makes a second call harmless. The width and height keep their old values,
// so whether a record has a weave is told by its bits and not by its sizes.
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
    // The test for the same record has to come before the free, which would otherwise destroy the
    // source.
    if (!source || !destination || source == destination) return;
    freeWeaveEntry(destination);
    if (source->matrix.bits) {
        // Same layout as the source: rows of (width + 7) / 8 bytes.
        const BitMatrix &s = source->matrix;
        BitMatrix &d = destination->matrix;
        // 10 ends need (10 + 7) / 8 = 2 bytes a row, so 4 picks take 8 bytes and capWidth becomes
        // 16.
        const size_t rowBytes = size_t(s.width + 7) / 8;
        const size_t bytes = rowBytes * size_t(s.height);
        // At least one byte is requested, because calloc may return null for a size of zero and
        // that would be taken for exhausted memory.
        d.bits = static_cast<uint8_t *>(std::calloc(bytes ? bytes : 1, 1));
        d.width = d.height = d.bytesPerRow = d.capWidth = d.capHeight = 0;
        if (d.bits) {
            d.width = s.width;
            d.height = s.height;
            d.bytesPerRow = int32_t(rowBytes);
            d.capWidth = int32_t(rowBytes * 8);
            d.capHeight = s.height;
            // Copied row by row, since the rows of the source may lie further apart than rowBytes.
            for (int y = 0; y < s.height; ++y) std::memcpy(d.row(y), s.row(y), rowBytes);
        } else {
            showJacquardMessage(kJacquardOutOfMemory);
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

void swapWeaveEntries(WeaveEntry *a, WeaveEntry *b) {
    if (!a || !b || a == b) return;
    a->matrix.swapWith(b->matrix);
    std::swap(a->name, b->name);
    std::swap(a->regulator, b->regulator);
    std::swap(a->extraText[0], b->extraText[0]);
    std::swap(a->extraText[1], b->extraText[1]);
    std::swap(a->shafts, b->shafts);
    std::swap(a->subfolderIndex, b->subfolderIndex);
    std::swap(a->threadsX, b->threadsX);
    std::swap(a->threadsY, b->threadsY);
    std::swap(a->rowFloat, b->rowFloat);
    std::swap(a->columnFloat, b->columnFloat);
    std::swap(a->rowInterlacing, b->rowInterlacing);
    std::swap(a->columnInterlacing, b->columnInterlacing);
    std::swap(a->moveValue, b->moveValue);
    std::swap(a->shiftValue, b->shiftValue);
    std::swap(a->optionBytes[0], b->optionBytes[0]);
    std::swap(a->optionBytes[1], b->optionBytes[1]);
    std::swap(a->optionBytes[2], b->optionBytes[2]);
}

LoomOutput loomOutput;
