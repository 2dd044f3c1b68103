// Colourways: one VariantRecord per colourway with its own yarns and colours
// for the 50 thread colours, the colourway table and the operations the
// fabric reader makes on it. The count, type, protection number and the
// current index live in the fabric's colourway values (fabricColourways).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "colour/color_entry.h"
#include "fabric/fabric_state.h"

constexpr int kVariantYarns = 50;
constexpr int kVariantColourSteps = 6;
constexpr int kMaxVariants = 500;

struct VariantRecord {
    YarnRecord yarns[kVariantYarns] = {};
    ColorEntry *colors = nullptr;  // 6 steps x 50 colours: step s of colour k at s x 50 + k
    std::string name;              // "VAR_NAME="
    std::string note;              // "VAR_NOTE="
    int firstWeft = 1;             // "VAR_FIRST_WEFT=" 1..65533
    int weftCount = 0;             // "VAR_NUM_WEFTS=" 1..10000000
    int selected = 0;              // "VAR_SELECTED=" 0..1
    bool changed = false;

    VariantRecord() = default;
    ~VariantRecord();
    VariantRecord(const VariantRecord &) = delete;
    VariantRecord &operator=(const VariantRecord &) = delete;
};

// The colourway table (fabricColourways.count records once built).
extern std::vector<std::unique_ptr<VariantRecord>> variantTable;

// firstWeft 1, weftCount 0, selected 0; new colours; yarns reset; texts empty.
void resetVariant(VariantRecord *record);
void freeVariant(VariantRecord *record);
// Applies a changed colourway count: kept records stay, added ones copy the
// record before them, records beyond the count are freed; the current index
// is lowered into the table.
void rebuildVariantTable();
// Makes colourway n current (nothing when n is outside the table).
void switchVariant(int n, int keep);
// Recounts the colour steps of yarn y of the record (1..6).
void countYarnColors(VariantRecord *record, int y);
void clearVariantChanged();
// Copies the fabric's warp yarns and their colours into every colourway.
void copyWarpColorsToAllVariants();

// The thread colours that take part in a copy between the fabric and a
// colourway: warp colours in use in the warp pattern, weft colours 25..48 in
// use in the weft pattern (the empty weft colour 49 never).
bool variantColourTakesPart(int colour);
// The current colourway's yarns and colour steps into the fabric (variant
// type 3 first copies, inside the colourway, each warp colour onto weft
// colour k + 25). Nothing without a table or with an invalid index.
void loadColorsFromVariant();
// The reverse: the fabric's yarns and colour steps into the current colourway.
void saveColorsToVariant();
// The colourway values of the fabric under the names the colour windows use.
inline int currentVariant() { return fabricColourways.current; }
inline int protectedVariants() { return fabricColourways.protect; }
inline int variantType() { return fabricColourways.type; }
// The current colourway may not be edited.
inline bool currentVariantProtected() { return currentVariant() < protectedVariants(); }
