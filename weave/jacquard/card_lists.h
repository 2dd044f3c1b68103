// Number lists of the loom output (hook order, pick lists), also read by the
// weave editor's thread lists.
#pragma once

#include <cstdint>

// Parses `text` ("1 3-6 0 2": 1-based numbers, ranges either way, 0 an empty
// entry) into a new array of `length` entries that replaces *list: entry
// k-1 for number k, -1 for 0; the parsed entries repeat to the end, each
// repeat shifted by `step` (0: by the number of values). *valueCount gets
// the non-zero values, *entryCount the entries parsed. Returns 1 when the
// text parsed without error and was not empty; else 0 and the identity.
int parseCardNumberList(const char *text, int **list, int length, int step, int *valueCount, int *entryCount);
// The same in 64 bits: repeats shifted by a large step pass 2^31 (the card's
// hook order keeps them exact).
int parseCardNumberList(const char *text, int64_t **list, int length, int step, int *valueCount, int *entryCount);
// How a refused number is shown: the 1-based index of the value it would
// have been and the number (the window shows them under message 340); may
// stay null.
extern void (*cardListError)(int index, int number);
