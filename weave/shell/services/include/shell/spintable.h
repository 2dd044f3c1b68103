// The table of the weaving program's 283 spin entries (numeric fields with
// arrows): range, label text code, mouse-wheel notification and the follow-up
// action of each entry. Logic only.
#pragma once
#include <string>

constexpr int kSpinEntryCount = 283;

struct SpinEntryDef {
    int minimum;
    int maximum;
    int textCode;                 // label text code; 0: composed or empty label
    unsigned char notifyOnWheel;  // 1: a wheel step runs the field's activate callbacks
};
// Index = entry number 1..283; record 0 is not an entry.
extern const SpinEntryDef kSpinEntryDefs[kSpinEntryCount + 1];

// What runs after an entry's value was read or stepped.
enum class SpinFollowUp {
    NoAction,
    RedrawWeaveEditor,       // 37, 38, 144
    NumericWeaveKey,         // 39..50
    ColourOptionSlots,       // 53: slots 473, 474
    YarnFlagEntry65,         // 64
    ExportSizeInfo,          // 79..81
    VariantLists,            // 91
    YarnDraw6,               // 95
    FilCoupeControls,        // 105
    ConversionOptionSlot,    // 119: slot 878
    WarpSections,            // 155
    IconWorkerCount,         // 157
    ScreenFont,              // 165, 166: dispatcher command 184
    WeaveEvolution,          // 176, 184
    WeaveAssignment,         // 199
    FabricOptionEntries,     // 201: entries 202, 203
    ColourCountLabel,        // 231: slot 306
    Variants,                // 245
    WeaveBrowseIconSize,     // 258
    NumericWeaveEditor,      // 259
    PrintTitleHeight,        // 275: the setting from sixteenths of an inch
};
SpinFollowUp spinFollowUp(int entry);

// The field's maximum length: the decimal digits of the maximum (1..9), one
// more with a negative minimum; the width in columns is that plus 1.
int spinFieldMaxLength(int minimum, int maximum);

// The composed label of an entry without a text code ("" for most). `message`
// gives message texts; `weightUnit` the current weight unit name (entry 247).
std::string spinEntryComposedLabel(int entry, const char *(*message)(int), const char *weightUnit);
