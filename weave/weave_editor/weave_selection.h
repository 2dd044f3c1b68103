// The weave editor's selection: a rectangle of the weave or of the lifting
// plan, its copy into a matrix, the paste of a matrix into it (repeated from
// the paste origin), the drop of a dragged selection, and the outline and
// drag preview drawn over the picture.
#pragma once

#include "weave_editor/bit_matrix.h"

// The selection lifted for a drag (the mouse fills it).
extern BitMatrix dragBuffer;
// The drop rectangle's corners (x1, y1, x2, y2) while a drag runs, and
// whether the drop goes to the weave (else to the lifting plan).
extern int dragRect[4];
extern int dragInWeave;
// The view's preview flag: on while the drag preview is drawn.
extern int weavePreviewFlag;
// The insert window's position and count are spin entries 37 and 38
// (weaveOpFields), its side insertSide (weave_ops.h).

// Clamps the corners and derives selectionRect (left, first row, width, height).
void normalizeWeaveSelection();
// Copies the selection of the weave (or of the lifting plan, in the order it
// is shown) into the destination; aligned: in phase with the repeat grid.
void copyWeaveSelection(BitMatrix *destination, int aligned);
// Pastes the source into the selection, repeated from the paste origin.
void pasteIntoWeave(const BitMatrix *source);
// Writes dragBuffer into the rectangle of the target (weave or lifting plan);
// withThreads carries threading, grouping and colours with it.
void dropDragBuffer(BitMatrix *target, int x, int y, int width, int height, int withThreads);
// Draws the selection grid and the drag preview with first visible column c0,
// first visible row r0 and the drawing area's bottom in pixels, and refreshes
// the selection fields.
void drawWeaveSelection(int c0, int r0, int bottom);
// One outline line in window pixels, clipped to the screen.
void drawSelectionLine(int x1, int y1, int x2, int y2);
