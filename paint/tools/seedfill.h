// The scan-line seed fill shared by the fill tool, the magic wand and the
// stitch tool: segments (y, xl, xr, dy) of a row still to be scanned, taken
// from a stack that grows with the region (so no part of a region is ever
// dropped), with 32-bit coordinates.
//
// Each tool passes its own pixel test and paint step, and the rules in
// which its walk differs from the plain published one: the fill tool's
// extra diagonal pushes, the wand's one-pixel widening of every pushed
// segment, and the row runs the stitch tool collects.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

struct FillSegment {
    int y, xl, xr, dy;
};

struct SeedFillRules {
    // Every pushed segment reaches `widen` columns further on each side
    // (1 joins pixels that touch only at a corner).
    int widen = 0;
    // After each run, push the column beyond each end in both directions
    // (the fill tool's 8-way walk: reaches a diagonal beyond the left end
    // of the first run of a segment and beyond the right end of every run).
    bool diagonalPushes = false;
    // The second seed segment (y + 1, x, x, -1) is pushed even when its
    // row lies outside the layer.
    bool secondSeedAlways = false;
};

struct SeedFillResult {
    int minRow, maxRow;    // rows popped
    int leftStop;          // smallest column where a leftward scan stopped
    int rightStop;         // largest column where a rightward scan stopped
    std::size_t peakStack; // most segments pending at once
};

// Fills the region of (x, y) in a layer of w x h pixels; nothing when the
// seed itself fails the test. test(x, y) tells
// whether a pixel is to be taken (it must turn false for a pixel once
// paint(x, y) took it), run(y, l, r) is told every run of taken pixels.
// Rows 0 .. h and columns 0 .. w are scanned (the test rejects the extra
// ones).
template <class Test, class Paint, class Run>
SeedFillResult seedFill(int x, int y, int w, int h, const SeedFillRules &rules, Test &&test, Paint &&paint,
                        Run &&run)
{
    std::vector<FillSegment> stack;
    stack.reserve(1024);
    SeedFillResult res{h, 0, w, 0, 0};
    const int e = rules.widen;
    // a seed that is not to be taken takes nothing (no leak into the row below)
    if (!test(x, y)) return res;
    auto push = [&](int sy, int a, int b, int d) {
        if (sy + d < 0 || sy + d > h) return;
        stack.push_back({sy, a, b, d});
    };
    push(y, x, x, 1);
    if (rules.secondSeedAlways)
        stack.push_back({y + 1, x, x, -1});
    else
        push(y + 1, x, x, -1);
    while (!stack.empty()) {
        res.peakStack = std::max(res.peakStack, stack.size());
        const FillSegment s = stack.back();
        stack.pop_back();
        const int dy = s.dy, xl = s.xl, xr = s.xr;
        const int row = s.y + dy;
        res.minRow = std::min(res.minRow, row);
        res.maxRow = std::max(res.maxRow, row);
        int cx = xl;
        while (cx >= 0 && test(cx, row)) {
            paint(cx, row);
            --cx;
        }
        res.leftStop = std::min(res.leftStop, cx);
        int l;
        if (cx >= xl) goto skip;
        l = cx + 1;
        if (l < xl + e) push(row, l - e, xl + e - 1, -dy);
        if (rules.diagonalPushes && cx > 0) {
            push(row, cx, l, -dy);
            push(row, cx, l, dy);
        }
        cx = xl + 1;
        do {
            while (cx <= w && test(cx, row)) {
                paint(cx, row);
                ++cx;
            }
            res.rightStop = std::max(res.rightStop, cx);
            run(row, l, cx - 1);
            push(row, l - e, cx + e - 1, dy);
            if (rules.diagonalPushes && cx < w) {
                push(row, cx - 1, cx, -dy);
                push(row, cx - 1, cx, dy);
            }
            if (cx > xr - e + 1) push(row, xr - e + 1, cx + e - 1, -dy);
        skip:
            for (++cx; cx <= xr && !test(cx, row); ++cx) {
            }
            l = cx;
        } while (cx <= xr);
    }
    return res;
}

template <class Test, class Paint>
SeedFillResult seedFill(int x, int y, int w, int h, const SeedFillRules &rules, Test &&test, Paint &&paint)
{
    return seedFill(x, y, w, h, rules, test, paint, [](int, int, int) {});
}
