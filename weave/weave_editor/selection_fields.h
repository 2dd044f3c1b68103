// The selection typed as numbers: spin entries 39..44 (from end, from pick,
// to end, to pick, width, height of the weave selection) and 45..50 (the
// same for the second rectangle). From and to are 1-based; to = from + size.
#pragma once

struct BitMatrix;

// Copies the rectangle of the source into the drag buffer; false when the
// buffer cannot be had.
bool liftSelectionToDragBuffer(const BitMatrix *source, int x, int y, int width, int height);
// Spin entry n (39..50) changed: the selection, or the second rectangle,
// follows it. Other entries are ignored.
void selectionFieldChanged(int n);
