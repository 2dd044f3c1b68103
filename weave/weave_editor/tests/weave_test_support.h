// Shared set-up for the weave editor tests: a clean program state, seeded
// random weaves and plain reference versions of the matrix operations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "weave_editor/bit_matrix.h"

// Resets every program-wide record these tests touch.
void resetWeaveWorld(int undoLevels = 16);

// Rows of '1' and '0', row 0 first.
void fillMatrix(BitMatrix *m, const std::vector<std::string> &rows);
std::string matrixText(const BitMatrix *m);
// Uniformly random bits (through the seedable random source).
void randomMatrix(BitMatrix *m, int w, int h, unsigned seed);
// A weave whose columns are drawn from `distinct` different random columns,
// each used at least once.
void randomColumnWeave(BitMatrix *m, int w, int h, int distinct, unsigned seed);
// Makes the weave of the draft state (ends, picks, weave) from a matrix.
void setStateWeave(const BitMatrix *m);
void setStateWeave(const std::vector<std::string> &rows);
// Cell (x, y) of a plain vector image.
struct Grid {
    int w = 0, h = 0;
    std::vector<uint8_t> v;
    int at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
    uint8_t &at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
};
Grid toGrid(const BitMatrix *m);
// Every threaded end's column equals its shaft's lifting column and every
// end is threaded on a shaft below the shaft count.
bool draftReproducesWeave();
int distinctColumns(const BitMatrix *m);
// In a child process only: takes every free block that could hold `bytes`
// until one more has to grow the address space, then holds that space to a
// little more than it has (96 KB), so that an allocation of `bytes` fails
// while small ones still succeed. False when the limit cannot be set.
bool holdAddressSpaceBelow(size_t bytes);
// With malloc taking huge pages (GLIBC_TUNABLES glibc.malloc.hugetlb, as the
// test script sets it) the heap grows and the memory left under a limit
// goes 2 MB at a time, so that no address-space limit just above a process
// can refuse one list alone: the running test is then run again in a new
// process of this program without that setting. True when it was, with its
// wait status in *status.
bool rerunWithoutHugePages(int *status);
