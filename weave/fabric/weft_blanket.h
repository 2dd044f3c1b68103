// Fabric snapshots (one whole fabric kept apart: the weft blanket's entries)
// and the weft blanket of the properties section.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fabric_common/color_entry.h"
#include "jacquard/loom_weaves.h"

constexpr int kSnapshotPatternSlots = 15;
constexpr int kSnapshotVersions = 32;
constexpr int kSnapshotColours = 50;  // weft colours from 25

struct SnapshotPattern {
    std::string text;
    int8_t type = 0;  // -1..2
    std::vector<uint8_t> sequence;
};

struct FabricSnapshot {
    SnapshotPattern patterns[kSnapshotPatternSlots];
    int warpColourCount = 0;
    int weftColourCount = 0;
    ColorEntry colours[kSnapshotColours] = {};
    YarnRecord yarns[kSnapshotColours] = {};
    WeaveEntry weave;
    float warpDensity = 0, weftDensity = 0;
    std::string denting, regulator;
    bool dentingNumeric = false, regulatorNumeric = false;
    // From the accepted denting and regulator texts (decodeSnapshotPatterns):
    // the regulator repeat in threads, one bit per thread of it (most
    // significant first) set for the threads the text does not list, the
    // mask's size, and the thread positions of each text (1 without one).
    int regulatorLength = 1;
    std::vector<uint8_t> regulatorMask;
    int regulatorMaskBytes = 0;
    int regulatorCount = 1;
    int dentingCount = 1;
    std::string path, fileName;
    // Choice: the flag character of "WB_FILENAME=" says what the entry's file
    // is: 1 a fabric, anything else a weave (2 once loaded from a weave
    // file), so that the entry is read back as what it was made from.
    int fileFlag = 0;
    int versions = 1;  // 1..32
    int wefts = 0;
    int offsetX = 0, offsetY = 0;
    int continueFlag = 0, mirrorX = 0, mirrorY = 0, invert = 0;
    std::string customText;
    int customTextFlag = 0;
    uint8_t weftLayout[kSnapshotVersions][25] = {};
    int weftColoursInUse = 0;
    // Per pattern slot: the number of different colours its pattern uses and
    // the highest colour number in use plus one ([0] warp, [1] weft entries).
    uint8_t colorCount[kSnapshotPatternSlots] = {};
    uint8_t usedColors[kSnapshotPatternSlots] = {};
    // What a TECH file adds (tech_file.h): its feature bits, the second
    // number of its count line, and the size and colour lines of its design
    // image.
    uint16_t flags = 0;
    uint32_t techCount = 0;
    int imageWidth = 0, imageHeight = 0;
    uint8_t imageColorCount = 0;
    // What the weft blanket works out for an entry (not in the file): the
    // first pick of its section, the top of its row in the blanket window and
    // its label kind (1: fabric label, 0: weave label).
    int firstPick = 0;
    int screenTop = 0;
    uint8_t labelKind = 1;

    FabricSnapshot() = default;
    ~FabricSnapshot();
    FabricSnapshot(const FabricSnapshot &) = delete;
    FabricSnapshot &operator=(const FabricSnapshot &) = delete;
};

// Frees the snapshot's texts and buffers (its weave too when `withWeave`):
// it is empty, its pattern types unset (-1); its counts, densities and the
// values of its colours and yarns stay. The weft-blanket entry's file and
// settings are cleared with it.
void freeFabricSnapshot(FabricSnapshot *snapshot, int withWeave);
// A weft-blanket entry without a fabric: freed as above, with no colours,
// colour counts or densities of its own either.
void emptyBlanketEntry(FabricSnapshot *entry, int withWeave);
// Deep copy of texts, colours, yarns, weave, patterns and sequences.
void copyFabricSnapshot(FabricSnapshot *destination, const FabricSnapshot *source);
// 1 when every character is a blank, a digit, "(", ")" or "-".
int isNumericPatternText(const char *text);

constexpr int kBlanketFabrics = 80;
// The entries: 0..79 the fabrics, 80 the separation reference and 81 the
// title reference (their weaves: "WEAVE_NO=" 0 and 1).
constexpr int kBlanketReferences = 2;
struct WeftBlanket {
    int fabrics = 1;           // "WB_FABRICS=" 1..80
    int yarns = 1;             // "WB_YARNS=" 1..24
    int weaveWidth = 0;        // "WB_WEAVE_X="
    int titles = 0;            // "WB_TITLE="
    int titlePosition = 0;     // "WB_TITLE_POSITION="
    // What a fabric loaded into an entry gets: its weft colours doubled
    // ("WB_DOUBLE_WEFT_COLORS="), a quarter turn ("WB_QUARTER_TURN=").
    int doubleWeftColours = 0, quarterTurn = 0;
    std::string separation;    // "WB_SEPARATION="
    std::string pattern;       // "WB_PATTERN="
    int ownPattern = 0;        // "WB_PATTERN=" read
    int selection = 0;         // the selected entry ("0")
    bool exists = false;       // the blanket's entries were made
    // The size the blanket is compared at: the fabric whose weave has it is
    // the blanket (the size it was built at, or the one last worked out while
    // the fabric is not the blanket). 0: none; -1: read with the fabric, the
    // size its entries give, worked out once they are read.
    int builtEnds = 0, builtPicks = 0;
    FabricSnapshot entries[kBlanketFabrics + kBlanketReferences];  // "WB_FABRIC=", then the references
    // The weave of reference k (0: separation, 1: titles).
    WeaveEntry &referenceWeave(int k) { return entries[kBlanketFabrics + (k ? 1 : 0)].weave; }
    const WeaveEntry &referenceWeave(int k) const { return entries[kBlanketFabrics + (k ? 1 : 0)].weave; }
};
extern WeftBlanket weftBlanket;
// One fabric, every entry freed.
void resetWeftBlanket();

// The weft layout of an entry ("WB_WEFT_LAYOUT="): exactly versions x yarns
// letters are that many rows of `yarns`; any other text is split into
// versions rows of equal length. Letters "a".."y" set colours 0..24, other
// letters keep theirs; at most 25 colours a row. *exactForm tells which form.
void readWeftLayout(const char *letters, int versions, int yarns, FabricSnapshot *entry, bool *exactForm);
// Decodes the pattern texts of the snapshot (warp slot 0, weft slot 1, and
// the slots 3..10 whose `seen` flag is set; seen null: those with a text)
// into its thread sequences and counts its warp and weft colours. The
// accepted flags tell that the denting and regulator texts are numeric;
// compact stores the sequences with colour numbers within their side, the
// warp and weft colours in use renumbered to come first (their colours and
// yarns moved with them), and sets the slots' colour counts; a weft of a
// snapshot with double weft insertion is decoded with every second letter
// of a pair blanked. 1 when every text
// decoded to threads, 0 when one is invalid or decodes to nothing.
int decodeSnapshotPatterns(FabricSnapshot *snapshot, const uint8_t *seen, int dentingAccepted,
                           int regulatorAccepted, int compact);

// Reads the weft blanket block starting with the current line (keywords,
// the two blanket weaves, the entries). Values out of range set *result to 0;
// an entry index outside the blanket or a copy of a later entry ends the
// block with *result 0. Returns 1 while the stream has a current line.
int readWeftBlanketBlock(FILE *stream, char *line, int apply, int *result, bool *exactForm);
