// What the weave browser's model calls outside itself: the window side
// (weave_browse_x.cpp), the jacquard window's panel and the views.
#pragma once

struct WeaveEntry;

// The window: recompute the layout and redraw when the browser is open.
void weaveBrowseLayoutChanged();
// The window: browseWCB "19".
void weaveBrowseRebuild();
// The weft blanket window's command (weftBlanketCB with widget slot 39).
void weaveBrowseWeftBlanketCommand(const char *client);
// The views after a weave was put into double-weave layer cells.
void weaveBrowseRedrawAfterLayer();

// Sort and filter: the four filter rows to their start values.
void weaveBrowseResetFilterRows();
// The weave-assignment panel: the whole colour is selected (not one page cell).
int weaveAssignmentWholeColour();
// The weave-assignment panel: one colour's row, drawn (1) or composed.
void drawWeaveAssignmentRow(int color, int draw);
// The jacquard window: on to the next colour when "JAC_SKIP_TO_NEXT=" is on.
void selectNextJacquardColor();

// Sort and filter of the weave browser: the display order sorted by the
// sort key (until built: by name), and the filter match of each item
// (until built: every item is visible).
void sortWeaveBrowseItems();
void filterWeaveBrowseItems();
// File operations and tools of the weave browser (browseWCB numbers 13, 14,
// 15, 17, 18, 24, 25, 46, 49 and 52), the slideshow (random or in order),
// the batch re-save, the start of a drag and the stop of a running
// slideshow or batch (weave_browse_files_x.cpp, weave_browse_tools_x.cpp;
// the drag does nothing until it is built).
void weaveBrowseFileCommand(int n);
void weaveBrowseSlideshow(int random);
void weaveBrowseBatchResave();
void weaveBrowseStartDrag(int item);
void weaveBrowseStopTasks();
// browseWCB 17 and 18: the simulated shifts of the current weave (18: the
// weave inverted) as the pop-up menu's picture.
void weaveBrowseSimulatedShifts(int inverted);
