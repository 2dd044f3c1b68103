// Parallel work by fork into a shared segment: n - 1 children each compute
// their slice of lines into the segment, the parent computes the rest, then
// waits for each child by its pid.
#pragma once

#include <cstddef>
#include <cstdint>

// Number of processes the parallel builds may use (1: no children).
extern int ProcessCount;
// The shared segment: the off-screen image's when the program has one (the
// view sets it), else the headless segment made by makeHeadlessSegment.
struct SharedBandSegment {
    uint8_t *data = nullptr;
    size_t bytesPerLine = 0;
    int lines = 0;
};
extern SharedBandSegment bandSegment;
// A private System V segment of `columns` x 512 pixels of 4 bytes (mode
// 0600, removed as soon as attached): 4096, or as wide as a program's
// off-screen image (the screen's width) to split bands as that program does.
// False when it cannot be made.
bool makeHeadlessSegment(int columns = 4096);
void releaseHeadlessSegment();

// Cleared by the banded print renderer while it runs.
extern int forkAllowed;
// Children started since the counter was last cleared.
extern int forkedChildren;
// Test hook: the next failForks forks fail as if the system refused them.
extern int failForks;

// First line of slice i of `lines` lines split into `slices` parts whose
// sizes differ by one line at most (slice `slices` starts at `lines`).
inline int sliceStart(int lines, int slices, int i) { return int(int64_t(lines) * i / slices); }

// Runs fn(first, count, ctx) for lines [0, lines) split into `slices` parts
// (sliceStart): slices - 1 children and the parent, which computes the last
// slice. A slice whose fork fails is computed by the parent. Returns when
// every child has ended.
void runForkedSlices(int lines, int slices, void (*fn)(int first, int count, void *ctx), void *ctx);

// Several rounds of work on the same processes, forked once: workers - 1
// children and the parent (worker workers - 1). In round r every worker w
// runs fn(r, w, ctx); when the whole round is done the parent runs
// roundDone(r, ctx) (it shows or copies what the round wrote into the shared
// segment), and only then do the workers start round r + 1. The work of a
// worker whose fork failed or that ended early is done by the parent. Returns
// when every child has ended, each waited for by its pid.
void runForkedRounds(int rounds, int workers, void (*fn)(int round, int worker, void *ctx),
                     void (*roundDone)(int round, void *ctx), void *ctx);
