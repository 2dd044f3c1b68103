// The extra-weft layout of the multi-weft types, the weft pick sequence, the
// split of a weave by weft, the composed weaves and the per-width column
// lists with which the conversion repeats each weave across the output.
#pragma once

#include <cstdint>
#include <string>

struct WeaveEntry;

constexpr int kMaxLayoutPicks = 65533;
constexpr int kComposedSize = 2048;
extern uint8_t weftLayout[kMaxLayoutPicks];
extern int weftLayoutLength;
extern int pickCount;
extern int weftPickCounts[17];
extern int requestedGroundPicks;
extern uint8_t pickLetters[kComposedSize];
WeaveEntry &composedWeave();

// The layout text (slot 51, else "GROUND_WW=") and the ground pattern
// (slot 474, else "GROUND_PATTERN_WW=").
std::string extraWeftLayoutText();
std::string groundPatternText();

// The layout threshold: picks of weft systems from here on are the optional
// extra wefts ("ALWAYS_WW=" on), which the conversion's weft grouping joins to
// the picks before them. A ground pick always starts its group, so at least 1.
int weftLayoutThreshold();

void parseExtraWeftLayout();
// The layout parser on a given text and weft-system count (no type check).
void parseWeftLayoutText(const char *text, int systems);
void buildWeftPickSequence(int groundPicks, int showCounts);
// The picks-per-weft label text for the counts of the last build.
std::string weftPickLabelText(int systems);
// Returns 1 when split.
int splitWeaveByWeft(const WeaveEntry *weave, const char *name);
void drawExtraWeftLayoutRow(int color, int draw, int compose, int scrollX, int scrollY, int forceFullWidth);
void refreshExtraWeftLayout();

void buildColumnLists();
int32_t *getColumnList(int width, int count);
void freeColumnLists();
extern int columnListOverflows;  // lists handed out past the cache's 499th width
