// The random fill of the weave or the selection (weave operation 131) and
// its option switches (132..134, 136, 137): thresholds constant, ramped,
// symmetric, sheared by a slope or taken from the design image's grey values,
// and the float control that limits runs along picks and ends. Entered by
// number through randomFillOperation (weave_op_calls.h).
#pragma once

struct RandomFillOptions {
    int gradient = 0;      // the threshold ramps from s to e over the picks
    int symmetric = 0;     // up over the first half, down over the second
    int floatControl = 0;  // the run limits apply (whole weave only)
    int setLimits = 0;     // the float limits follow the run limits afterwards
    int fromImage = 0;     // thresholds from the design image's colours
};
extern RandomFillOptions randomFill;

// The threshold of row r of H rows from s to e (ramped, or symmetric), in 8 bits.
int randomFillRamp(int r, int H, int s, int e, int symmetric);

// The window's share: sensitivity of the panel's spin entries (may stay null).
struct RandomFillUi {
    void (*setSpinEntrySensitive)(int entry, int on) = nullptr;
};
extern RandomFillUi randomFillUi;
