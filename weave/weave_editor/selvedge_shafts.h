// Which loom shaft every shaft of the two selvedge weaves uses: a ground
// shaft that lifts exactly like it, or an extra shaft after the ground shafts.
#pragma once

constexpr int kSelvedgeShaftEntries = 100;

// Per shaft of the first selvedge weave: the end that represents it.
extern int selvedgeShaftEnds[kSelvedgeShaftEntries];
// Per shaft of the first selvedge weave: ~g for ground shaft g, or k >= 0 for
// the k-th extra shaft.
extern int selvedgeShaftMap[kSelvedgeShaftEntries];
extern int extraSelvedgeShafts;
// Per shaft of the second selvedge weave.
extern int selvedgeShaftEnds2[kSelvedgeShaftEntries];
extern int selvedgeShaftMap2[kSelvedgeShaftEntries];

void assignShafts();
int selvedgePickRow(int pick, int loomWeave);
bool groundShaftMatchesSelvedge(int groundShaft, int selvedgeEnd);
struct BitMatrix;
bool equalSelvedgeColumns(const BitMatrix *a, int columnA, int loomWeaveA, const BitMatrix *b, int columnB,
                          int loomWeaveB);
