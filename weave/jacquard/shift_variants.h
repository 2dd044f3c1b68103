// Shift variants of a colour's weave: with striped warps or wefts the same
// weave placed with another shift against the colour stripes looks
// different. Variant (i, j) is the weave rolled by -1 column i times and by
// +1 row j times; its button is j x nx + i (at most 25 buttons).
#pragma once

#include <functional>

struct WeaveEntry;

constexpr int kShiftVariantButtons = 25;

struct ShiftVariantGrid {
    int nx = 0, ny = 0;
};
// nx = min(weave width, warp colours in use, 9), ny = min(weave height,
// weft colours in use, 9).
ShiftVariantGrid shiftVariantGrid(const WeaveEntry &entry);

// Walks the variants in button order with the weave rolled to each one,
// calling `visit(button)` for the buttons below 25; the weave ends as it
// began. With `inverted` the weave is inverted during the walk.
void walkShiftVariants(WeaveEntry &entry, int inverted, const std::function<void(int button)> &visit);

// Makes the variants' pictures: `render(button)` with the weave rolled to
// each variant in button order; a false result ends the pictures (the walk
// still puts the weave back). The renderer's quality setting is the same
// afterwards as before. Returns the number of buttons that got a picture.
int renderShiftVariants(WeaveEntry &entry, int inverted, const std::function<bool(int button)> &render);

// Leaves the weave rolled (and with `inverted` inverted) as the variant of
// `button`; true when the button is one of the variants, else the weave
// ends as it began.
bool applyShiftVariant(WeaveEntry &entry, int inverted, int button);

// The colour's weave that the variants are made of: the current colour's
// entry when the conversion type is 3 and it holds a weave, else null.
WeaveEntry *shiftVariantEntry();
