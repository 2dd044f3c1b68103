// Per-cell float data kept up to date from the weave: where each cell lies in
// the float on top there (the float-position table), and the cut-float masks
// with the cut cells per thread.
#pragma once

#include <cstdint>
#include <vector>

struct BitMatrix;

// ends x picks bytes, byte (pick x ends + end). A warp-up cell: high nibble
// cells to the float's last pick, low nibble cells from its first pick. A
// weft-up cell: high nibble cells from the first end, low nibble to the last
// end. Capped at 15 (at the pull for cut floats); 0xFF on a line that never
// changes.
extern std::vector<uint8_t> FloatPositionTable;
extern int floatTableEnds, floatTablePicks;
// Full builds made (a call that finds nothing changed makes none).
extern int floatTableBuilds;

void buildFloatTablesForked();
void updateFloatTables();

// Cut-float masks (bit set: the float of that side through the cell is cut)
// and the cut cells per thread; side 0 warp, 1 weft.
BitMatrix *cutMask(int side);
extern std::vector<uint8_t> cutCellsPerThread[2];
void buildCutMask(int side, int respectOtherSide);
void pullCutEnds(int side, int pull);

// XXH32 of the weave's bit rows (seed 0).
uint32_t weaveHash();
// Forget everything built (tests).
void resetFloatTables();
