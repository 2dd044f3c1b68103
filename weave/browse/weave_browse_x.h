// The weave browser window's drawing, for callers that draw its grid
// outside the window's own redraw (the redraw benchmark).
#pragma once

// Draws every cell of the grid as the full redraw does: (visible rows + 1) x
// (columns + 1) cells from the first visible row, folder cells, the pictures
// of the items in display order, white squares past the last cell and in
// the margins. The layout (computeWeaveBrowseGrid) must be current.
void drawWeaveBrowseCells(unsigned long window);
