// The yarn effect editor as logic: the table transforms, painting one cell
// or a brush in the three view modes, the size by exponent and the one-level
// undo. No X here: the editor's window is yarn_effect_x.cpp.
#pragma once

#include "fabric_common/color_entry.h"

#include <cstdint>

struct EffectEditorState {
    int brush = 1;        // N x N cells
    int paintMode = 0;    // 0 freehand, 1 rectangle, 2 spray, 3 smudge
    int viewMode = 0;     // 0 full value, 1 colour only, 2 shade only
    int paletteValue = 1; // 6 x band + 1 + step
    int scroll = 0;       // first entry shown
};
extern EffectEditorState effectEditor;

// Cross-section order of the bands as the palette and the shade moves use it.
extern const int kEffectBandOrder[5];

// Copies the yarn's table as its kept one, the table before its last edit
// (false when memory runs out). Each yarn keeps its own.
bool keepYarnEffectTable(const YarnRecord &yarn);
// The editor has left the yarn's table as it is now (after an edit or an
// undo): a table found there later that differs was put there by something
// else, a load or a new preparation.
void noteYarnEffectTableLeft(const YarnRecord &yarn);
// Exchanges the yarn's kept table with its table; false (bell) when nothing
// was kept for this yarn, or when the record has since taken another yarn
// (other parameters, code or name, or a table the editor did not leave):
// then the kept table is dropped and the yarn's table stays.
bool undoYarnEffectTable(YarnRecord &yarn);
void forgetKeptEffectTable();

// log2 of the entry count (0 for an empty table).
int effectTableExponent(const YarnRecord &yarn);
// 2^exponent entries: a shorter table keeps the first entries (warp) or the
// last ones (weft), a longer one repeats the table. False, leaving the table
// and its count as they were, when the exponent is out of 0..20 or the
// memory cannot be had.
bool resizeEffectTable(YarnRecord &yarn, int exponent, bool weft);
// Rotation by half the length, reversal of the entries, mirror of each entry.
void rotateEffectTable(YarnRecord &yarn);
// Keeps the first n samples of each entry; the others become gaps.
void keepFirstEffectSamples(YarnRecord &yarn, int n);
// Every sample to band 0 with its step; gaps stay.
void removeEffectShading(YarnRecord &yarn);
// Each run of samples across an entry takes the profile of its width, each
// sample keeping its step (mirrored for weft yarns).
void reshadeEffectTable(YarnRecord &yarn, bool weft);
// Undoes the twist shear, shades the plies, shears again.
void reapplyPlyShading(YarnRecord &yarn, bool warp);

// The byte of entry e (taken modulo the count), sample s (1..15), weft
// yarns addressed from the other end; null outside the table.
uint8_t *effectCell(YarnRecord &yarn, int e, int s, bool weft);

// Paints the cell of entry e, sample s (1..15) with `value` (0 a gap) as the
// view mode says; `button` 1 or 3 picks the shade move of view mode 2. Weft
// yarns are addressed from the other end. Spray and smudge touch a cell only
// when the random source's value & 15 is 0; smudge takes a random cell of
// the brush around it.
void paintEffectCell(YarnRecord &yarn, int e, int s, int value, int button, bool weft);
// The N x N cells around (e, s), samples 1..15 only.
void paintEffectBrush(YarnRecord &yarn, int e, int s, int value, int button, bool weft);
// A drag from cell (e0, s0) to (e1, s1): the brush at every cell of the
// straight path after the first one (painted at the step before); at the
// same cell, the brush there once more.
void paintEffectPath(YarnRecord &yarn, int e0, int s0, int e1, int s1, int value, int button, bool weft);
// The rectangle between two cells with a brush of 1.
void paintEffectRectangle(YarnRecord &yarn, int e0, int s0, int e1, int s1, int value, int button, bool weft);
