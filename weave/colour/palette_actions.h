// Palette list actions that need no window: sorting the palette by a key and
// finding an entry by code or name.
#pragma once

#include "fabric_common/color_entry.h"

// Sort keys: 0 name, 1 code (ascending, empty or missing last); 2 L*, 3 a*,
// 4 b*, 5 chroma, 6 hue, 7 print match error (largest first, unmeasured
// entries last). Key 7 expects the entries matched to the print profile.
void sortPaletteColors(ColorEntry *entries, int count, int key);
// The first entry whose lower-cased code, or else name, contains `text`
// (compared lower-cased), searching from current + 1 (forward) or current - 1
// (backward) and wrapping; with no current entry (-1) from the first or the
// last. -1 when the text is empty, the palette is empty or nothing matches.
int findPaletteColor(const ColorEntry *entries, int count, const char *text, int current, bool forward);
