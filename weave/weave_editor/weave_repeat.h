// Repeat finding: the smallest horizontal and vertical period of a 1-bit
// matrix, and the weave operation that selects one repeat of the weave.
#pragma once

#include "weave_editor/bit_matrix.h"

// px, py: the smallest periods found (the full width or height when a
// direction has none). Returns 1 when a period was found in either direction.
int findMatrixPeriod(const BitMatrix *m, int *px, int *py, int across, int down, int divisorsAcross,
                     int divisorsDown);
// Operation 83: selects one repeat of the selection or of the whole weave.
void selectWeaveRepeat(int quiet);

// What the editor shows of a new selection (the selection fields, the edit
// state and the redraw); null in headless use.
extern void (*showWeaveRepeatSelection)(int x, int y, int w, int h);
