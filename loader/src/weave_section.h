// The library's reader of the "#BINDING" weave section, shared by the weave
// and fabric file previews (not installed).
#pragma once

#include <cstdint>
#include <cstdio>

namespace qload {

struct WeaveSection {
    int kind = 0;        // 0 lifting plan, 1 end image
    int width = 0;       // ends
    int height = 0;      // picks
    int shafts = 1;
    char firstPickFirst = 0;  // end image from a "BETMAP=" section
    // One entry per end (at least `width`); -1 marks an end whose shaft lies
    // outside the plan (left lowered).
    int *threading = nullptr;
    int64_t threadingSize = 0;
    unsigned char *bits = nullptr;
    int64_t bitsSize = 0;

    void release();
    // Whether end `x` is raised at image row `r` of a lifting plan.
    bool planLifted(int x, int64_t r) const;
};

// Reads the section whose first line is in `line` (a buffer of 100000 bytes).
// Returns 1, 0 on a parse failure, 2 when the bit data cannot be allocated.
int readWeaveSection(FILE *f, char *line, WeaveSection &w);

constexpr int kWeaveLineSize = 100000;

}  // namespace qload
