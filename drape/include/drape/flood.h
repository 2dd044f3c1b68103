// mantel's flood regions without X: a new flood region, seeds and clearing,
// the tolerance of the current part, finishing and reopening. Edits take
// their undo snapshot first; the screen goes through the region editor's
// hooks (drape/regions.h), so the rules test headless.
#pragma once

// Starts a new flood region: the next entry, selected, snapshot of kind 0,
// mode NewFlood. False when the table is full.
bool startFloodRegion();
// A seed at (x, y) with the tolerance: snapshot of kind 2, a new part grown
// from it and made current. The part's index, or -1 ("Flood point
// overflow!" printed) when the region holds no more parts.
int addFloodSeed(int x, int y, int tolerance);
// Clears the part under (x, y): snapshot of kind 2, its bitmap cleared, its
// box repainted, marked removed. The part, or -1 when none is there.
int clearFloodPartAt(int x, int y);
// The current part of the selected, unmerged region takes the tolerance and
// grows again. False when there is none.
bool setFloodTolerance(int tolerance);
// Finishes the selected flood region: removed parts deleted, the parts
// merged, a new region rendered and committed, a reopened one keeps the
// count; mode EditRegions.
void finishFloodRegion();
// Reopens a finished flood region: the parts grown again, the part under
// (x, y) current (part 0 when x or y is 0 or no part is there); mode
// EditFlood. False for a polygon region.
bool reopenFloodRegion(int region, int x, int y);
// The selected region while a flood region is edited (null otherwise).
struct DrapeRegion;
DrapeRegion *floodRegion();
