// Painting thread colours into a side's colour pattern from the fabric view:
// recolouring a span or a run of threads, inserting and deleting threads,
// with the mirror mode's counterpart, and storing the painted sequence back
// into the pattern text. No X here: the fabric view's mouse handler calls
// these with the thread under the pointer.
#pragma once

#include <vector>

// Longest sequence an insertion may make.
constexpr int kPaintThreadLimit = 65532;

// The first-half position that thread t stands for (mirrorMode 0), or t
// itself; -1 when the side has no sequence.
int paintPosition(int side, int thread);
// Fabric thread `from` and every thread on the way to `to` take `colour`
// (absolute code), except threads of that colour or of a hidden colour; with
// `repeatWrap` (a view of one repeat) the shorter way across the repeat's end
// is taken. The changed positions are
// added to `changed`. Returns the count changed.
int paintThreadSpan(int side, int from, int to, int colour, bool repeatWrap, std::vector<int> *changed = nullptr);
// The whole run of equal colour around thread t takes `colour` (unless that
// colour is `colour` or hidden).
int paintThreadRun(int side, int thread, int colour);
// Inserts a thread of `colour` at thread t, or deletes thread t; with
// mirrorMode 0 the counterpart goes with it. False when refused: beyond
// kPaintThreadLimit, or leaving fewer than one thread (two when mirrored).
bool paintInsertThread(int side, int thread, int colour);
bool paintDeleteThread(int side, int thread);
// Stores the sequence back into the side's pattern text (only the first
// half with mirrorMode 0, which stays) and applies it.
void storePaintedSequence(int side);
