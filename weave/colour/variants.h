// Colourways: one VariantRecord per colourway with its own yarns and colours
// for the 50 thread colours, the colourway table and the operations the
// fabric reader makes on it. The count, type, protection number and the
// current index live in the fabric's colourway values (fabricColourways).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "colour/color_entry.h"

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
