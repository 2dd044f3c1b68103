// Loom control files of other systems opened as lifting plans: binary dobby
// programs (plain or packed) and the dobby pattern files that the loader
// library reads as bilevel images, one row per pick.
#pragma once

#include <cstdio>

struct BitMatrix;

// The current stream as a binary dobby program; a packed one (name ending
// "d.dz") is unpacked into the process's private temporary directory first.
// 1 taken, 0 refused.
int openBinaryDobbyFile();
// Copies a packed dobby program from `in` to `out` through its 0xC8 escapes.
// 1 copied, 0 on a bad escape or a write error.
int unpackDobbyProgram(FILE *in, FILE *out);
// The current file as a loom control file of the loader library. 1 taken.
int loadLoomControlFile();
// Shows what a loom control file switched: the toggles of variable weft
// density, warp tension and loom speed and the variable-level controls
// (dispatcher command 4). Set by the window side; none headless.
extern void (*showLoomControlLevels)();
// The lifting plan from columns offset + 1 .. offset + count of `m` (picks
// shortened to their repeat). 1, or 0 when memory runs out.
int takeLiftingPlanColumns(const BitMatrix *m, int offset, int count);
// The weft's pick marks from column `column` (from 0).
void takePickMarksColumn(const BitMatrix *m, int column);
// The weft colour sequence from columns first .. first + count - 1 (from 1).
void takeWeftColourColumns(const BitMatrix *m, int first, int count);
