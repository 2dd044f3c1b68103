// The colour editor's logic: the model of its fields, reading the three
// text fields, applying values to the current colour and the two yarn-colour
// fixes. No X here: the colour table window reads and fills the widgets.
#pragma once

#include "fabric_common/color_entry.h"

// 0 RGB, 1 HSL, 2 L*a*b*.
extern int colorModel;
// The thread-colour mode of the colour table (1: the thread colours with
// their yarns; the yarn-image load needs it).
extern int threadColorMode;

// The current colour's entry (null when its table is missing or the index
// is outside it).
ColorEntry *currentColorEntry();
// The entry of a colour of kind 3 (design image), 4 (second image) or 5
// (current colourway, index = thread colour); null for other kinds or when
// the table is missing or the index outside it.
ColorEntry *imageOrColourwayEntry(int kind, int index);
// The colours of the loaded jacquard design (DesignPalette's first ones): 2
// for a bilevel design, its colour count otherwise, 0 without a design.
int designImageColourCount();
// The editor may change the current colour: false for a thread colour whose
// yarn has model 5.
bool currentColorEditable();

// The value of text field `field` (0..2) in `model`: RGB integers 0..255,
// HSL integers 0..1000, L*a*b* decimals (L* 0..100, a* b* -120..120) stored
// as rounded hundredths. A value outside its range is clamped and
// `corrected` set.
int editorFieldValue(int model, int field, const char *text, bool *corrected);
// The text that field `field` shows for `value` (the inverse of the above).
void editorFieldText(int model, int value, char *text, int size);
// The three values the editor shows for an entry in `model`.
void editorValuesOf(const ColorEntry &entry, int model, int values[3]);

// Applies three values of `model` to the current colour, as read from the
// fields (the name and code are copied when given, null leaves them): model 2
// sets L*a*b*, models 0 and 1 the shown triple (HSL converted), and with the
// link on (separatePrint 0) an unmeasured colour's other triple follows.
// Matches it and sets its pixels. False when the colour cannot be edited.
bool applyEditorValues(const int values[3], const char *name, const char *code);
// The link of the current colour: separatePrint toggled; when it becomes 0
// the shown triple is copied into the other one.
void toggleScreenPrintLink();

// Mix of the steps of thread colour `colour` into its first step, weighted
// by the yarn's step quantities; the yarn then has one colour. False (bell)
// when the yarn has fewer than two colours or all quantities are 0.
bool mixYarnColors(int colour);
// Shade steps: the current step's colour becomes the first step; the others
// are derived with offsets +1, -1, +2, -2, +3 of `shadeStep`. False when the
// yarn has fewer than two colours or model 5.
bool shadeYarnColors(int colour, int shadeStep);
