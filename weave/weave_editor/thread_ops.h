// Operations on whole threads: shifting the weave with its draft, colour
// sequence and grouping range edits, the grouping's rotation and its spacing
// text in repeat notation, remapping the weave from maps of old threads,
// colour sequences from a matrix, and two small queries.
#pragma once

#include <string>

struct BitMatrix;

// Takes an undo snapshot, then shifts weave, threading (dx) and lifting plan
// (dy) with wrap-around: end j takes old end j + dx, pick i old pick i + dy.
void shiftWeave(int dx, int dy);
// Entry i of the first n takes old entry (a + i) mod n.
void rotateThreading(int *table, int a, int n);

// Colour sequences of pattern record `record` (0 warp, 1 weft, 3..10).
void deleteColorSequenceRange(int record, int oldCount, int position, int n);
void insertColorSequenceRange(int record, int oldCount, int position, int n);
// The source repeats from its thread srcStart + srcPhase (the phase is taken
// modulo srcLength), so a copy can start in the middle of the repeat.
void copyColorSequenceRange(int record, int count, int srcStart, int srcLength, int dstStart, int dstLength,
                            int srcPhase = 0);

// The grouping of a side (0 warp: ends per dent, 1 weft).
void deleteGroupingRange(int side, int oldCount, int position, int n);
void insertGroupingRange(int side, int oldCount, int position, int n);
void copyGroupingRange(int side, int count, int srcStart, int srcLength, int dstStart, int dstLength,
                       int srcPhase = 0);
// Rotates the grouping by n groups (or threads within the selection), or
// mirrors it, and rewrites the side's spacing text.
void shiftDenting(int side, int n, int mirror, int withinSelection);
// Rebuilds the side's spacing text from its group bits over `count`
// threads; the number of groups, 0 on refusal (with the bell).
int updateDentingText(int side, int count);
// The period with the most whole repeats at the start of group sizes
// start .. end - 1 of the side's record (0 none); *length its reach.
int findGroupRepeat(int record, int start, int end, int *length);
// Appends the group sizes start .. end - 1 in repeat notation ("4(2) 3 ").
void writeGroupRepeatText(int record, int start, int end, std::string *text);

// Rebuilds the weave (and lifting plan, threading) from maps of old threads.
void remapWeaveThreads(int newEnds, int newPicks, const int *columnMap, const int *rowMap, int remapThreading);
// Sets the colour sequence of `target` (0 warp, 1 weft, or a record number)
// from one matrix row per thread, columns first .. first + count - 1
// (1-based); codes: a code matrix or null.
void setThreadColorsFromMatrix(int target, const BitMatrix *matrix, int first, int count, int leftToRight,
                               const BitMatrix *codes);
// Marks `count` ends from `first` on as unthreaded (0xfffe).
void clearThreadingRange(int first, int count);
// The largest absolute group size of the side.
int largestGroupSize(int side);
// The design image is loaded, indexed and exactly ends x picks.
bool isDesignImageWeaveSized();
