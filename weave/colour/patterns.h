// Colour-pattern records and the pattern fields, as far as the weave editor
// uses them. Stand-in: the pattern notation is not decoded yet; texts are
// kept as they are given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weave_editor/xt_types.h"

struct PatternRecord {
    std::vector<uint8_t> sequence;  // one value per thread
    int count = 0;                  // at most 65533
    int colorThreadCounts[25] = {};  // threads per colour of the side (or level)
    uint8_t blanketColorUsed[25] = {};        // colour used in some blanket section
    uint8_t blanketActiveColorUsed[25] = {};  // colour used in an active section
    uint8_t colorCount = 0;
};

// 0 warp, 1 weft, 2 selvedge ends, 3..10 pick patterns, 11 second weft
// colours, 14 scratch.
constexpr int kPatternRecords = 15;
extern PatternRecord patternRecords[kPatternRecords];
// Feature switch of pattern fields 3..10 (entries 0..2 unused).
extern int patternFeatureFlags[11];
// Which list tells that a colour is in use: 0 colorThreadCounts,
// 1 blanketActiveColorUsed, 2 blanketColorUsed.
extern int blanketMode;

// The text of pattern field n (0..10); "1a" when the field is empty.
std::string getPatternFieldText(int n);
// Shows the text in pattern field n (3..10); no text shows the empty pattern.
void setPatternFieldText(int n, const char *text);
// Decodes a pattern text into side 0 (warp) or 1 (weft) and shows it.
void setPatternFromText(int side, const char *text);
// Wc callback of the colour-pattern editor.
void applyPatternCB(Widget w, XtPointer clientData, XtPointer callData);

// Raw field texts (the stand-in's storage; empty means an empty field).
extern std::string patternFieldTexts[11];
extern int applyPatternCalls;
