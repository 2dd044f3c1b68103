/*
 * Edits the colour sequence of one side's pattern record in place. A fabric thread is first
 * reduced to a position in the repeat, and in mirror mode to the first half, and each edit is then
 * made there and on its mirror image. The colour counts are rebuilt after a change, while the
 * pattern text stays as it was until storePaintedSequence writes the sequence back and applies it.
 */
#include "colour/thread_paint.h"

#include <algorithm>
#include <cstdlib>

#include "colour/patterns.h"
#include "weave_editor/weave_state.h"

namespace {

// Mode 0 is the mirrored one; a single thread has no counterpart.
bool mirrored(const PatternRecord &r) { return r.mirrorMode == 0 && r.threadCount >= 2; }

// The range check comes first because only codes 0 to 49 have a flag.
bool hidden(int code) { return code >= 0 && code < 50 && weaveState.hiddenColorFlags[code]; }

// Sets position p (and its mirror image) to colour; true when it changed.
bool setThread(PatternRecord &r, int p, int colour) {
    if (p < 0 || p >= r.threadCount) return false;
    const int old = r.sequence[size_t(p)];
    if (old == colour || hidden(old)) return false;
    r.sequence[size_t(p)] = uint8_t(colour);
    if (mirrored(r)) r.sequence[size_t(r.threadCount - 1 - p)] = uint8_t(colour);
    return true;
}

void recount(PatternRecord &r) {
    std::fill(std::begin(r.colorThreadCounts), std::end(r.colorThreadCounts), 0);
    // Codes 25 apart share a counter.
    for (int i = 0; i < r.threadCount; ++i) ++r.colorThreadCounts[r.sequence[size_t(i)] % 25];
}

}  // namespace

int paintPosition(int side, int thread) {
    if (side < 0 || side > 1) return -1;
    const PatternRecord &r = patternRecords[side];
    if (r.threadCount <= 0 || thread < 0) return -1;
    int p = thread % r.threadCount;
    // With 6 threads, thread 4 becomes 6 - 1 - 4 = 1. The middle thread of an odd count maps to
    // itself.
    if (mirrored(r) && p >= r.threadCount / 2) p = r.threadCount - 1 - p;
    return p;
}

int paintThreadSpan(int side, int from, int to, int colour, bool repeatWrap, std::vector<int> *changed) {
    if (side < 0 || side > 1) return 0;
    PatternRecord &r = patternRecords[side];
    const int n = r.threadCount;
    if (n <= 0 || from < 0 || to < 0) return 0;
    // Fabric threads from..to; in a view of one repeat the shorter way
    // across its end.
    int start = from, length = to - from;
    if (repeatWrap) {
        // With 10 threads, from 8 to 1 is -7 directly but 3 across the end, so 8, 9, 0 and 1 are
        // painted.
        start = from % n;
        length = to % n - start;
        const int other = length > 0 ? length - n : length + n;
        if (std::abs(other) < std::abs(length)) length = other;
    }
    const int step = length >= 0 ? 1 : -1;
    // At most n threads are visited, so a long span does not go round the repeat twice.
    const int count = std::min(std::abs(length), n - 1);
    int done = 0;
    for (int k = 0; k <= count; ++k) {
        // The second % is needed because a negative remainder stays negative in C++.
        const int t = ((start + step * k) % n + n) % n;
        const int p = paintPosition(side, t);
        // The second thread of a mirrored pair already has the new colour, so a pair counts once.
        if (setThread(r, p, colour)) {
            ++done;
            if (changed) changed->push_back(t);
        }
    }
    if (done) recount(r);
    return done;
}

int paintThreadRun(int side, int thread, int colour) {
    if (side < 0 || side > 1) return 0;
    PatternRecord &r = patternRecords[side];
    const int p = paintPosition(side, thread);
    if (p < 0) return 0;
    const int old = r.sequence[size_t(p)];
    if (old == colour || hidden(old)) return 0;
    // The run's ends are found before painting, which would destroy the old colour they are
    // recognised by.
    int first = p, last = p;
    while (first > 0 && r.sequence[size_t(first - 1)] == old) --first;
    while (last + 1 < r.threadCount && r.sequence[size_t(last + 1)] == old) ++last;
    int done = 0;
    for (int i = first; i <= last; ++i) done += setThread(r, i, colour);
    recount(r);
    return done;
}

bool paintInsertThread(int side, int thread, int colour) {
    if (side < 0 || side > 1) return false;
    PatternRecord &r = patternRecords[side];
    const int p = paintPosition(side, thread);
    if (p < 0) return false;
    const bool mirror = mirrored(r);
    const int grow = mirror ? 2 : 1;
    if (r.threadCount + grow > kPaintThreadLimit) return false;
    r.sequence.resize(size_t(r.threadCount));
    // The mirrored thread goes in first: it lies further back, so p stays valid. With A B B A and
    // p = 1, X is inserted at 3 and then at 1, giving A X B B X A.
    if (mirror) r.sequence.insert(r.sequence.begin() + (r.threadCount - p), uint8_t(colour));
    r.sequence.insert(r.sequence.begin() + p, uint8_t(colour));
    r.threadCount += grow;
    recount(r);
    return true;
}

bool paintDeleteThread(int side, int thread) {
    if (side < 0 || side > 1) return false;
    PatternRecord &r = patternRecords[side];
    const int p = paintPosition(side, thread);
    if (p < 0) return false;
    const bool mirror = mirrored(r);
    // At least one thread, or one mirrored pair, must remain.
    if (r.threadCount <= (mirror ? 2 : 1)) return false;
    r.sequence.resize(size_t(r.threadCount));
    if (mirror) r.sequence.erase(r.sequence.begin() + (r.threadCount - 1 - p));
    r.sequence.erase(r.sequence.begin() + p);
    r.threadCount -= mirror ? 2 : 1;
    recount(r);
    return true;
}

void storePaintedSequence(int side) {
    if (side < 0 || side > 1) return;
    PatternRecord &r = patternRecords[side];
    if (r.threadCount <= 0) return;
    // Taken before the count is halved, since a pair reduced to one thread would no longer count
    // as mirrored.
    const bool mirror = mirrored(r);
    if (mirror) r.threadCount /= 2;
    rebuildPatternText(side);
    if (mirror) {
        r.mirrorMode = 0;
        if (patternFieldUi.mirrorMenu) patternFieldUi.mirrorMenu(side, 1);
    }
    applyPatternAction(0, side);
}
