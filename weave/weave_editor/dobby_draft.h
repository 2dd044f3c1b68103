// The dobby draft: a threading (the shaft of every end) and a lifting plan
// (which shafts rise on every pick), derived from the weave by putting ends
// with identical columns on one shaft, and kept consistent with it.
#pragma once

#include <cstdint>
#include <vector>

#include "weave_editor/bit_matrix.h"

// The number of shafts the current weave needs (kind 0, nothing written).
extern int minShafts;
// The shaft count of draft command 2 (spin entry 32).
extern int shaftsWanted;
// One bit per fabric warp thread, least significant bit first; sized from the
// fabric's total number of warp threads.
extern std::vector<uint8_t> unthreadedEndFlags;
extern int hasUnthreadedRuns;
bool isEndFlaggedUnthreaded(int end);

// Primitives on the current weave, lifting plan and threading.
bool endMatchesShaft(int shaft, int end);
bool equalLiftRows(int a, int b);
bool equalShafts(int a, int b);
bool equalEnds(int a, int b);
bool equalPicks(int a, int b);
void copyEndToShaft(int end, int shaft);
void threadEndOnShaft(int shaft, int end);
void copyEnd(int a, int b);
void copyShaft(int a, int b);
void swapShafts(int a, int b);
bool equalMatrices(const BitMatrix *a, const BitMatrix *b);
bool byteColumnRepeats(const BitMatrix *m, int x);
bool threadingOctetRepeats(const int32_t *threading, int i);

// Derives a threading from a weave; returns the shaft count, or the end count
// when 100 shafts would be needed or the weave is too large.
// `representatives` needs room for 100 entries; `threadingOut` may be null.
int deriveThreading(BitMatrix *weave, int *representatives, int32_t *threadingOut, int kind);
int checkDraftConsistency(int mode);
// Every end's threading names a shaft whose lifting column equals the end's
// column (ends flagged in unthreadedEndFlags are left out when asked).
bool draftMatchesWeave(bool skipFlagged);
int addOrRemoveShaft(int shaft, int add);
void markUnthreadedRuns(int mode);
void extendWeaveToDenting();

// Large weaves are compared through a transposed copy (columns become rows);
// the result is the same as the plain column walk. Tests switch it off to
// compare both.
void setDraftFastPaths(bool on);
