// Weave entries (one weave with its display data) and the loom-weave table:
// slots 0, 5 and 10 hold the three selvedge weaves, slot 14 is the scratch
// slot of the readers, slots 15 and 16 are kept as read. Also the loom
// threading tables of the first two selvedge weaves.
#pragma once

#include <vector>

#include <cstdint>

#include "weave_editor/bit_matrix.h"

// One weave with its display data. All pointers are owned by the entry.
struct WeaveEntry {
    BitMatrix matrix;              // width = ends, height = picks; null bits: no weave
    char *name = nullptr;          // "BFNAME="
    char *regulator = nullptr;     // "REGULATOR="
    char *extraText[2] = {};       // copied and freed with the entry
    int32_t *columnList = nullptr; // not owned, not copied
    int32_t shafts = 0;
    uint16_t subfolderIndex = 0;
    char day[3] = {};
    char month[3] = {};
    char year[5] = {};
    uint8_t threadsX = 1;          // "XTHREAD="
    uint8_t threadsY = 1;          // "YTHREAD="
    uint8_t unnamed = 0;
    int32_t rowFloat = 0;          // longest weft float
    int32_t columnFloat = 0;       // longest warp float
    uint8_t rowInterlacing = 0;
    uint8_t columnInterlacing = 0;
    int32_t moveValue = 0;         // cleared by the weave-block reader
    int32_t shiftValue = 0;
    uint8_t filterMatch = 0;
    uint8_t optionBytes[3] = {};   // edit flags, cleared by the weave-block reader

    WeaveEntry() = default;
    ~WeaveEntry();
    WeaveEntry(const WeaveEntry &) = delete;
    WeaveEntry &operator=(const WeaveEntry &) = delete;
};

// Frees the bits and the four texts and nulls those pointers; sizes and the
// other fields stay.
void freeWeaveEntry(WeaveEntry *entry);
// Deep copy (nothing when source and destination are the same record). The
// column list, the dates, the unnamed byte and filterMatch of the destination
// stay. When memory runs out the destination is left without a weave and
// message 41 is shown.
void copyWeaveEntry(const WeaveEntry *source, WeaveEntry *destination);
// Exchanges two entries field by field with the three option bytes; the
// column list, the dates, the unnamed byte and filterMatch stay with their
// record.
void swapWeaveEntries(WeaveEntry *a, WeaveEntry *b);

constexpr int kLoomWeaveCount = 17;
constexpr int kLoomScratchSlot = 14;
constexpr int kSelvedgeEnds = 3000;
extern WeaveEntry loomWeaves[kLoomWeaveCount];
// The shaft of every end of the first and second selvedge weave.
extern int32_t selvedgeThreading[2][kSelvedgeEnds];
// The loom's multi-weave setting; when not 0 a selvedge threading read into
// the loom marks the fabric modified.
extern int loomMultiWeave;

// The loom output destination of the loom layout ("JAC_DST=" 0..6) and the
// other destination's path ("JAC_OTHER_DST=").
#include <string>
struct LoomOutput {
    int destination = 0;
    std::string otherDestination;
    int formatSelections = 0;  // how often the format was chosen again
};
extern LoomOutput loomOutput;
// The folder of the other destination: its path up to the last "/". Mend:
// a path without "/" is a name in the current folder ("."); an empty folder
// part would send the card to the root folder.
inline std::string otherDestinationFolder(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
// Chooses the loom output format again for the destination (code 103: after
// a path change). Until the loom output is built it only counts.
void selectLoomFormat(int code);
