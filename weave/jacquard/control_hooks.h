// Control hooks of a jacquard weave: the weft-density code that a group of
// regulator hook columns carries on every pick.
#pragma once

// Reads `width` columns of the current weave from end `column` (0-based) as
// one code per pick (11 columns: the first column is bit 0; 32 columns: the
// first column is the most significant bit) and numbers the distinct codes
// in order of appearance. With 2..9 codes the variable weft density (pattern
// record 3) gets one level per pick and is switched on, the levels taking
// the densities code / 10 (11 columns) or code / 100 (32 columns); a single
// code other than 0 becomes the weft density. Returns the number of distinct
// codes; 0 (nothing changed) for another width, columns outside the weave,
// a weave without picks, only the code 0, or more than 9 codes.
int collectControlHookPatterns(int column, int width);
// The decoding behind it, shared with the regulator zones of a loom layout:
// the per-pick density levels are made only for 2..patternMost codes (9 for
// the command, 8 for a zone); the densities of several codes are set anyway.
int decodeControlHooks(int column, int width, int patternMost);

// How the densities are shown; each may stay null (headless).
struct ControlHookUi {
    // Weft density levels 1..count take values[0..count-1].
    void (*setDensityLevels)(int count, const double *values) = nullptr;
    // The weft density field (unit field 30) shows its new value.
    void (*showWeftDensity)() = nullptr;
    void (*showDensityRows)() = nullptr;
};
extern ControlHookUi controlHookUi;
