// Colourways: one VariantRecord per colourway with its own yarns and colours
// for the 50 thread colours, the colourway table and the operations the
// fabric reader makes on it. The count, type, protection number and the
// current index live in the fabric's colourway values (fabricColourways).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fabric_common/color_entry.h"
#include "fabric/fabric_state.h"
#include "weave_editor/xt_types.h"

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
// Makes colourway n current (nothing when n is outside the table). With keep
// and the variants window open, its name, note and weft-count fields are
// first stored into the colourway that was current.
void switchVariant(int n, int keep);
// Makes colourway n current and shows it in the variants window's fields.
void selectVariant(int n);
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
// The yarns and colour steps of all thread colours of every colourway after
// the first from the fabric's: where a fabric file's colourway record names
// no yarn, the colourway is the fabric as read (the first colourway is the
// fabric already: the views store the fabric into the current colourway).
void startColourwaysFromFabric();
// The colourway values of the fabric under the names the colour windows use.
inline int currentVariant() { return fabricColourways.current; }
inline int protectedVariants() { return fabricColourways.protect; }
inline int variantType() { return fabricColourways.type; }
// The current colourway may not be edited.
inline bool currentVariantProtected() { return currentVariant() < protectedVariants(); }

// The thread colours shown as rows of the variants window: warp colours in
// use for types 0, 2 and 3, then weft colours 25..48 in use for types 1 and 2.
std::vector<int> variantRowColours();
// The selected row of the variants window (1-based; 0: none, the header).
extern int variantRow;

// Copies colourway `from` into `to`. fromRow 0: whole colourways (nothing when
// toRow is not 0 or the records are the same): the yarns (copyYarns) and the
// colour steps (copyColors) of every colour that takes part, with copyYarns
// also the texts, the weft range and the mark. fromRow > 0: the one colour of
// row fromRow onto the colour of row toRow (rows of variantRowColours; nothing
// when toRow is 0 or rows and records are the same). Sets the redraw flag.
void copyVariant(VariantRecord *from, int fromRow, VariantRecord *to, int toRow, int copyColors, int copyYarns);
// The same selection rules, exchanging.
void swapVariants(VariantRecord *a, int rowA, VariantRecord *b, int rowB, int swapColors, int swapYarns);
// Exchanges the colour steps and yarns of two thread colours in one record.
void swapVariantColors(VariantRecord *record, int colour1, int colour2);
// Matches the colour steps of the colour's yarn anew (print and screen) and
// sets their pixels.
void rematchVariantYarnColors(VariantRecord *record, int colour);

// Deletes the current colourway: later colourways move one place down and the
// count drops by one. False with a single colourway.
bool deleteCurrentVariant();
// The colourway whose name or note holds `text` (any case), searched after the
// current one forwards (direction non-zero) or before it backwards, wrapping
// round; -1 for no match, an empty text or fewer than 2 colourways.
int findVariant(const char *text, int direction);
// 1: colourways are numbered from 0 in the list ("VAR_DUMMY0=").
inline int variantNumbering() { return fabricColourways.numberingFlag; }
// The header text of colourway i: " %d", "*" when marked, ": name" for a name
// of 1..89 characters.
std::string variantHeaderText(int i);

// What the variants window does when a colourway becomes current (null: no
// window): store its fields into the colourway (switchVariant with keep) and
// show the colourway in them (selectVariant).
struct VariantWindowHooks {
    bool (*windowOpen)() = nullptr;
    void (*storeFields)(VariantRecord *record) = nullptr;
    void (*showFields)(VariantRecord *record) = nullptr;
    // After the table changed size: buttons and drawing areas.
    void (*tableRebuilt)() = nullptr;
    // Both colourway lists drawn again (a colourway's yarn was loaded).
    void (*redrawLists)() = nullptr;
};
extern VariantWindowHooks variantWindowHooks;
// 0: the number of colourways; 1: the protected ones (at least 1).
int variantCount(int which);
// Colourway start-up values: one colourway, current 0, type 1, no protection,
// numbering from 1.
void initVariantValues();
// The variants window's actions (weave/colour/variants_x.h); without the
// window only action 1 acts (the table follows the count).
void variantsCB(Widget w, XtPointer client, XtPointer call);
