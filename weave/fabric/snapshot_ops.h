// Operations on fabric snapshots: a decoded colour pattern moved into a
// snapshot (with the compaction of unused colour numbers), the pattern
// keyword texts, and the weft blanket's rebuilt and doubled weft patterns.
#pragma once

#include <cstdint>

struct FabricSnapshot;
struct PatternRecord;

// Copies the record's sequence into the slot (one colour number per thread,
// counted within the side) and sets the slot's counts; with `compact`, the
// warp or weft colours in use are renumbered to come first (not for a weft
// whose colour 24 is in use).
void storePatternInSnapshot(int slot, const PatternRecord &record, FabricSnapshot *snapshot, int compact);
// Decodes the text of slot 3..10 through the pattern editor's scratch
// record and stores it without compaction. 1 done, 0 when it decodes to
// nothing.
int decodeSnapshotVariablePattern(FabricSnapshot *snapshot, int slot);
// The text after the first "=" of a keyword line (its line end cut) into
// the slot's pattern text; the slot's seen flag becomes 1.
void takeSnapshotKeywordText(const char *line, FabricSnapshot *snapshot, uint8_t *seen, int slot);
// In place: a letter that directly follows a letter becomes a blank.
void blankSecondLetters(char *text);
// 1 when the text is empty or holds only white space, digits, "(", ")", "-".
int isSpacingText(const char *text);
// Reverses the weft sequence of weft blanket entry `entry` and writes its
// weft pattern text anew.
void rebuildSnapshotPatternText(int entry);
// Every weft colour gets a second number (colour i + n) taken by its second,
// fourth ... threads; at most 12 weft colours, else nothing changes.
void doubleSnapshotWeftColors(FabricSnapshot *snapshot);
