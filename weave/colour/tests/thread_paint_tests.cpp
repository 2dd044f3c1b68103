// Painting thread colours into the warp pattern: spans (the shorter way
// across the repeat), runs, hidden colours, inserting and deleting with the
// mirror's counterpart and the limits.
#include <gtest/gtest.h>

#include <string>

#include "colour/patterns.h"
#include "colour/thread_paint.h"
#include "weave_editor/weave_state.h"

namespace {

// Exercises thread painting on the global warp record, patternRecords[0]. setWarp turns letters
// into colour indices (A is 0), a paint call edits the record, and warp() turns it back into
// letters to compare with the expected text. Most cases are table rows that start from a fresh
// setWarp. Mirror mode -1 leaves the other half alone, while 0 makes an edit reach the mirrored
// thread too.
void setWarp(const std::string &letters, int mirrorMode) {
    PatternRecord &r = patternRecords[0];
    r.sequence.assign(letters.begin(), letters.end());
    for (auto &c : r.sequence) c = uint8_t(c - 'A');
    r.threadCount = int(letters.size());
    r.mirrorMode = int8_t(mirrorMode);
}

std::string warp() {
    const PatternRecord &r = patternRecords[0];
    std::string s;
    // Reads threadCount entries rather than the whole sequence, so the count an edit leaves behind
    // is checked as well.
    for (int i = 0; i < r.threadCount; ++i) s += char('A' + r.sequence[size_t(i)]);
    return s;
}

}  // namespace

TEST(ThreadPaint, SpansRunsAndMirrors) {
    struct Case {
        const char *what;
        const char *before;
        int mirror;
        int op;  // 0 span from..to, 1 span the shorter way, 2 run at `from`
        int from, to;
        char colour;
        const char *after;
        // Threads that already had the colour are not counted, and a mirrored pair counts once:
        // painting thread 4 of ABCCBA also changes thread 1, yet gives 1.
        int changed;
    } cases[] = {
        {"a span", "AAAABBBB", -1, 0, 1, 5, 'C', "ACCCCCBB", 5},
        {"backwards, beyond the repeat", "AAAABBBB", -1, 0, 13, 9, 'C', "ACCCCCBB", 5},
        {"the shorter way across the end", "AAAABBBB", -1, 1, 7, 1, 'C', "CCAABBBC", 3},
        {"on into the next repeat", "AAAABBBB", -1, 0, 6, 9, 'C', "CCAABBCC", 4},
        {"the direct way when shorter", "AAAABBBB", -1, 1, 9, 12, 'C', "ACCCCBBB", 4},
        {"threads of the colour itself stay", "ACAC", -1, 0, 0, 3, 'C', "CCCC", 2},
        {"mirrored into the first half", "ABCCBA", 0, 0, 4, 4, 'D', "ADCCDA", 1},
        {"a run", "AABBBA", -1, 2, 3, 0, 'C', "AACCCA", 3},
        {"a run of the colour itself", "AABBBA", -1, 2, 3, 0, 'B', "AABBBA", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setWarp(c.before, c.mirror);
        const int k = c.colour - 'A';
        // Thread numbers wrap at the repeat, so 13 to 9 over 8 threads covers 1 to 5. From 7 to 1
        // the direct way takes 7 threads, across the end only 3 (7, 0, 1).
        const int n = c.op == 2 ? paintThreadRun(0, c.from, k) : paintThreadSpan(0, c.from, c.to, k, c.op == 1);
        EXPECT_EQ(warp(), c.after);
        EXPECT_EQ(n, c.changed);
    }
    // A hidden colour is not painted over.
    setWarp("ABAB", -1);
    weaveState.hiddenColorFlags[1] = 1;
    EXPECT_EQ(paintThreadSpan(0, 0, 3, 2, false), 2);
    EXPECT_EQ(warp(), "CBCB");
    // The flag is global, so it is cleared before other tests paint.
    weaveState.hiddenColorFlags[1] = 0;
    // setWarp does not touch these counts; the two threads of C are counted by the painting.
    EXPECT_EQ(patternRecords[0].colorThreadCounts[2], 2);
}

TEST(ThreadPaint, InsertAndDeleteWithTheirLimits) {
    struct Case {
        const char *what;
        const char *before;
        int mirror;
        bool insert;
        int thread;
        bool done;
        const char *after;
    } cases[] = {
        {"insert", "ABC", -1, true, 1, true, "ACBC"},
        {"insert with the counterpart", "ABBA", 0, true, 1, true, "ACBBCA"},
        {"insert from the second half", "ABBA", 0, true, 3, true, "CABBAC"},
        {"delete", "ABC", -1, false, 4, true, "AC"},
        {"delete with the counterpart", "ABCCBA", 0, false, 1, true, "ACCA"},
        {"one thread stays", "A", -1, false, 0, false, "A"},
        {"two threads stay when mirrored", "AA", 0, false, 0, false, "AA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setWarp(c.before, c.mirror);
        // A new thread goes before the given one and its counterpart after the mirrored one, so
        // the warp stays symmetric: ABBA at 1 becomes ACBBCA. When deleting, thread 4 of 3 wraps
        // to 1.
        EXPECT_EQ(c.insert ? paintInsertThread(0, c.thread, 2) : paintDeleteThread(0, c.thread), c.done);
        EXPECT_EQ(warp(), c.after);
    }
    // A full warp refuses the insert and keeps its length.
    setWarp(std::string(kPaintThreadLimit, 'A'), -1);
    EXPECT_FALSE(paintInsertThread(0, 5, 1));
    EXPECT_EQ(patternRecords[0].threadCount, kPaintThreadLimit);
    patternRecords[0] = PatternRecord();
}
