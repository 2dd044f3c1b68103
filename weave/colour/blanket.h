// The colour blanket's section lists: which thread colours the sections of a
// side use, in any section and in the switched-on ones. No X here.
#pragma once

// Recomputes activeSectionCount (switching the first section on when none
// is), blanketColorUsed and blanketActiveColorUsed of side 0 (warp) or 1
// (weft); the lists are indexed by the side's thread colour (0..24).
void buildSectionFlags(int side);
