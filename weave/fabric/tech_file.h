// TECH fabric files read into a fabric snapshot (the weft blanket's fabric
// entries, the card list, the fabric browser) without touching the current
// fabric, and the quick test whether a file begins like a fabric file.
#pragma once

#include <cstdio>

struct FabricSnapshot;

// Snapshot flag bits set from what the file holds.
enum TechFlags : unsigned {
    kTechWeftHasY = 0x0002,           // the weft pattern text holds "y" or "Y"
    kTechCoupeShort = 0x0004,         // "COUPE_LENGTH_SIM=" below the weave's width
    kTechWrinkle = 0x0008,            // "WRINKLE_FILE="
    kTechOverprintHole = 0x0010,      // "OVERPRINT_HOLE="
    kTechVariants = 0x0020,           // "VARIANTS="
    kTechWeftBlanket = 0x0040,        // "WB_FABRICS="
    kTechVarWeftDensity = 0x0080,     // "VAR_WEFT_DENSITY="
    kTechConversion45 = 0x0100,       // "CONVERSION_TYPE=" 4 or 5
    kTechImageWithoutColours = 0x0200,  // "IMAGE_X=" without any "IMAGE_COLOR="
    kTechDoubleWeft = 0x0400,         // "DOUBLE_WEFT_INSERTION="
};

// Non-zero when the file opens and its first line is the fabric header.
int isFabricFile(const char *path);

// Reads the TECH file `path` into `snapshot`. 0: the file does not open or is
// no TECH file (first line not the fabric header, second line not "TECH");
// -1: the third line is not "#", a section failed or the colour patterns do
// not decode; otherwise the stream status (1).
int readTechFile(const char *path, FabricSnapshot *snapshot);
// As readTechFile, also for a fabric file without the TECH line (its total
// of ends is then 0; one whose body does not read gives 0, not -1).
int readFabricSnapshotFile(const char *path, FabricSnapshot *snapshot);
// The same reader on an open stream; `path` only names the snapshot.
int readTechStream(FILE *stream, const char *path, FabricSnapshot *snapshot);
