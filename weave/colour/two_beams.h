// Two warp beams: the ends of the warp pattern divided between a first and a
// second beam by the fabric's rule ("TWO_WARP_BEAMS="), the two partial warps
// as pattern kinds 12 and 13, and the ends of each colour on each beam.
#pragma once

struct TwoBeamCounts {
    int endsPerColour[2][25] = {};  // first beam with both selvedges
    int total[2] = {};              // ground ends of each beam
    bool split = false;             // the last refresh divided the ends
};
extern TwoBeamCounts twoBeamCounts;

// Beam of warp pattern position i under the fabric's rule: 0 first, 1 second.
int beamOfWarpThread(int i);
// Recomputes the division and the per-beam counts; with withTexts also the
// sequences and texts of kinds 12 and 13 (emptied when a beam gets no end).
// Nothing is divided while the fabric has one beam, or when the shaft rule
// meets more than 99 shafts or an unthreaded end of the weave.
void refreshTwoBeamFields(int withTexts);
