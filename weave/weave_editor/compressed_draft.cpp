/*
 * Folds a weaving draft for printing: it finds stretches of threads that repeat and keeps one
 * period of each with its count, nested up to three levels. prepareCompressedDraft drives the
 * work. It turns ends and picks into 64-bit class keys, where equal keys mean interchangeable
 * threads, and findRepeatBlocks walks each key sequence greedily from its start. Pick keys are
 * built from treadle numbers, so deriveTreadling has to run before pickClasses. Results stay in
 * the globals compressedDraft (0 for ends, 1 for picks) and draftTreadling, which the next
 * preparation replaces; repeatDigitRows reads the pick side, and expandCompressed unrolls a folded
 * record again.
 */
#include "weave_editor/compressed_draft.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "colour/patterns.h"
#include "jacquard/loom_weaves.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/selvedge_shafts.h"
#include "weave_editor/weave_state.h"

CompressedDirection compressedDraft[2];
std::vector<int32_t> draftTreadling;

// ids, count and period run parallel to printed, one entry per printed position at each level, so
// they must be emptied together.
void CompressedDirection::clear() {
    printed.clear();
    depth = 0;
    for (int l = 0; l < kCompressLevels; ++l) {
        ids[l].clear();
        count[l].clear();
        period[l].clear();
    }
}

namespace {

// Bit 62 lies above every bit endClasses sets for a real end, so a blank column matches nothing
// but another blank.
constexpr uint64_t kBlankColumn = uint64_t(1) << 62;
constexpr int kPositionLimit = 65533;

// next[i]: the next position after i with the same class, or the size.
std::vector<int32_t> nextSameClass(const ThreadClasses &c, int start, int end) {
    std::vector<int32_t> next(size_t(end - start), end);
    std::unordered_map<uint64_t, int32_t> last;
    last.reserve(256);
    // Scanning backwards means the map holds the nearest later position of each class. Classes A B
    // A from start 0 give 2, 3, 3, where 3 is the end and means no successor. Entries are absolute
    // positions, but the table is indexed relative to start.
    for (int i = end - 1; i >= start; --i) {
        auto it = last.find(c[size_t(i)]);
        if (it != last.end()) {
            next[size_t(i - start)] = it->second;
            it->second = i;
        } else {
            last.emplace(c[size_t(i)], i);
        }
    }
    return next;
}

// The search at s over s .. e - 1; `next` holds the same-class successors of
// the positions from `base` on. Coverage of period j: j plus the length of
// the run of positions i >= s + j with c[i] == c[i - j] (the same as
// comparing with the first period, as long as every earlier one matched).
int searchBlock(const ThreadClasses &c, const std::vector<int32_t> &next, int base, int s, int e, int *coverage,
                int flags) {
    int len = std::min(e - s, kPositionLimit);
    e = s + len;
    if (len <= 0) {
        *coverage = 0;
        return 0;
    }
    // For A B A B A and j = 2, positions 2, 3 and 4 each match the one two earlier, so the
    // coverage is 5: two full periods and one position over.
    auto runFrom = [&](int j) {
        int i = s + j;
        while (i < e && c[size_t(i)] == c[size_t(i - j)]) ++i;
        return i - s;
    };
    int best = 1;
    int bestCoverage = len >= 2 ? runFrom(1) : 1;
    bool zeroTwo = false;
    // With exactly these two flags, equal neighbours are not folded as a run. A zero coverage
    // rules out period 1, and a third equal class rules out period 2 as well. Longer periods still
    // count: A A A B A A A B folds with period 4.
    if (flags == (kCompressClasses | kCompressGroupPosition)) {
        if (len >= 2 && c[size_t(s)] == c[size_t(s + 1)]) {
            bestCoverage = 0;
            if (len >= 3 && c[size_t(s + 2)] == c[size_t(s)]) zeroTwo = true;
        }
    }
    // Only periods whose first repeated position matches position s can
    // cover two periods; the others keep their coverage j < 2j.
    for (int k = next[size_t(s - base)]; k < e; k = next[size_t(k - base)]) {
        const int j = k - s;
        // Successors only rise, so once two periods no longer fit in len no later candidate can
        // fit either. Full coverage cannot be beaten.
        if (2 * j > len || bestCoverage >= len) break;
        if (j < 2) continue;
        const int cov = (j == 2 && zeroTwo) ? 0 : runFrom(j);
        // The strict comparison lets the shorter period win a tie.
        if (cov > bestCoverage && cov >= 2 * j) {
            best = j;
            bestCoverage = cov;
        }
    }
    *coverage = bestCoverage;
    // A result of 0 means that no period repeats at least twice. The coverage is still written
    // then, so callers test the period before dividing by it.
    return bestCoverage >= 2 * best ? best : 0;
}

// State of one walk over one direction. The id counters start afresh here, so the first block at
// each level gets id 1.
struct Walk {
    const ThreadClasses &c;
    const std::vector<int32_t> &next;
    int flags;
    CompressedDirection &d;
    uint8_t nextId[kCompressLevels] = {0, 0, 0};

    uint8_t takeId(int level) {
        uint8_t &n = nextId[level];
        n = uint8_t(n + 1);
        // Mend: the ids skip 0 when the byte wraps, since 0 means "no block";
        // a block numbered 0 would lose its bracket and count (a plainly
        // wrong printout).
        if (n == 0) n = 1;
        return n;
    }
    void print(int position, const uint8_t id[kCompressLevels]) {
        d.printed.push_back(position);
        for (int l = 0; l < kCompressLevels; ++l) {
            d.ids[l].push_back(id[l]);
            d.count[l].push_back(0);
            d.period[l].push_back(0);
        }
    }
    // Only the first position of a block receives a count. The nonzero count is also what
    // separates two adjacent blocks that carry the same id.
    void mark(size_t at, int level, uint32_t count, uint32_t period) {
        d.count[level][at] = count;
        d.period[level][at] = period;
    }
};

// Moves blocks that contain no deeper block to the deepest level in use, so that innermost
// brackets share one level whatever their nesting. The ids are shifted on the way: with depth 3,
// id 1 becomes 81 from level 0 and 161 from level 1; with depth 2 it becomes 121.
void packLevels(CompressedDirection &d) {
    const size_t n = d.printed.size();
    // Runs of one block at a level: from a position with a count to the next
    // position with a count or a different id.
    auto forEachBlock = [&](int level, auto &&fn) {
        size_t i = 0;
        while (i < n) {
            if (!d.ids[level][i]) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < n && d.ids[level][j] == d.ids[level][i] && !d.count[level][j]) ++j;
            // The end j is found before fn runs, because fn may zero the very ids and counts that
            // delimit the block.
            fn(i, j);
            i = j;
        }
    };
    auto hasIds = [&](size_t a, size_t b, int level) {
        for (size_t k = a; k < b; ++k)
            if (d.ids[level][k]) return true;
        return false;
    };
    auto move = [&](size_t a, size_t b, int from, int to, int shift) {
        for (size_t k = a; k < b; ++k) {
            d.ids[to][k] = uint8_t(d.ids[from][k] + shift);
            d.count[to][k] = d.count[from][k];
            d.period[to][k] = d.period[from][k];
            d.ids[from][k] = 0;
            d.count[from][k] = 0;
            d.period[from][k] = 0;
        }
    };
    if (d.depth == 3) {
        forEachBlock(0, [&](size_t a, size_t b) {
            if (!hasIds(a, b, 1) && !hasIds(a, b, 2)) move(a, b, 0, 2, 80);
        });
        // Level 0 blocks moved above had no level 1 ids, so this pass does not meet them again.
        forEachBlock(1, [&](size_t a, size_t b) {
            if (!hasIds(a, b, 2)) move(a, b, 1, 2, 256 - 96);
        });
    } else if (d.depth == 2) {
        forEachBlock(0, [&](size_t a, size_t b) {
            if (!hasIds(a, b, 1)) move(a, b, 0, 1, 120);
        });
    }
}

}  // namespace

// Searches at start alone, without walking on or touching compressedDraft. An empty or invalid
// range gives period 0 and coverage 0.
int findRepeatBlock(const ThreadClasses &classes, int /*direction*/, int start, int end, int *coverage, int flags) {
    end = std::min<int>(end, int(classes.size()));
    if (start < 0 || start >= end) {
        *coverage = 0;
        return 0;
    }
    end = std::min(end, start + kPositionLimit);
    const std::vector<int32_t> next = nextSameClass(classes, start, end);
    return searchBlock(classes, next, start, start, end, coverage, flags);
}

// Returns the number of printed positions. These are indices into classes, so for ends they are
// page columns rather than end numbers.
int findRepeatBlocks(int direction, const ThreadClasses &classes, int flags) {
    CompressedDirection &d = compressedDraft[direction & 1];
    d.clear();
    const int n = std::min<int>(int(classes.size()), kPositionLimit);
    const std::vector<int32_t> next = nextSameClass(classes, 0, n);
    Walk w{classes, next, flags, d};
    int p = 0;
    while (p < n) {
        int v = 0;
        const int b = searchBlock(classes, next, 0, p, n, &v, flags);
        if (!b) {
            const uint8_t none[3] = {0, 0, 0};
            w.print(p, none);
            ++p;
            continue;
        }
        // The division drops an incomplete last period: coverage 5 with period 2 gives count 2,
        // the walk advances by 4, and the fifth position is searched anew.
        const uint32_t count = uint32_t(v / b);
        const uint8_t id1 = w.takeId(0);
        const size_t start1 = d.printed.size();
        // Only the first period is searched for inner repeats, since the others equal it. An inner
        // period is at most half of b, so nesting shrinks; with b = 1 the inner search finds
        // nothing and the position is printed under id1.
        for (int q = p; q < p + b;) {
            int v2 = 0;
            const int b2 = searchBlock(classes, next, 0, q, p + b, &v2, flags);
            if (!b2) {
                const uint8_t ids[3] = {id1, 0, 0};
                w.print(q, ids);
                d.depth = std::max(d.depth, 1);
                ++q;
                continue;
            }
            const uint32_t count2 = uint32_t(v2 / b2);
            const uint8_t id2 = w.takeId(1);
            const size_t start2 = d.printed.size();
            for (int r = q; r < q + b2;) {
                int v3 = 0;
                const int b3 = searchBlock(classes, next, 0, r, q + b2, &v3, flags);
                if (!b3) {
                    const uint8_t ids[3] = {id1, id2, 0};
                    w.print(r, ids);
                    d.depth = std::max(d.depth, 2);
                    ++r;
                    continue;
                }
                const uint32_t count3 = uint32_t(v3 / b3);
                const uint8_t id3 = w.takeId(2);
                const size_t start3 = d.printed.size();
                // The third level is the last one, so its period is printed without a further
                // search.
                for (int t = r; t < r + b3; ++t) {
                    const uint8_t ids[3] = {id1, id2, id3};
                    w.print(t, ids);
                }
                w.mark(start3, 2, count3, uint32_t(b3));
                d.depth = 3;
                r += b3 * int(count3);
            }
            w.mark(start2, 1, count2, uint32_t(b2));
            q += b2 * int(count2);
        }
        // Marking waits until the block's positions have been printed, because print appends the
        // entries that mark fills in. The saved start index leads to the first of them.
        w.mark(start1, 0, count, uint32_t(b));
        p += b * int(count);
    }
    packLevels(d);
    return int(d.printed.size());
}

// Without a selvedge weave all rows count as equal, so the selvedge cannot split treadles.
bool equalSelvedgeRows(int a, int b) {
    const BitMatrix &m = loomWeaves[0].matrix;
    if (!m.bits || m.width <= 0 || m.height <= 0) return true;
    const int ra = selvedgePickRow(a, 0), rb = selvedgePickRow(b, 0);
    for (int x = 0; x < m.width; ++x)
        if (getMatrixBit(&m, x, ra) != getMatrixBit(&m, x, rb)) return false;
    return true;
}

// Gives each pick the number of the first distinct lifting row it equals, in order of appearance:
// rows A B A C yield 0, 1, 0, 2. Picks whose weft colour is 49 keep kNoTreadle. The result is the
// number of distinct rows, or the pick count if the treadle limit stops the search.
int deriveTreadling(std::vector<int32_t> &treadling, bool withSelvedge) {
    const WeaveDraftState &st = weaveState;
    const BitMatrix &plan = st.liftingPlan;
    const int picks = std::max(0, std::min(plan.height, st.picks));
    treadling.assign(size_t(picks), kNoTreadle);
    if (picks == 0) return 0;
    // Pick 0 represents treadle 0 even when its own colour leaves it without a treadle, so a later
    // equal row still gets 0.
    std::vector<int> representative{0};
    auto equalRows = [&](int a, int b) {
        for (int x = 0; x < plan.width; ++x)
            if (getMatrixBit(&plan, x, a) != getMatrixBit(&plan, x, b)) return false;
        return !withSelvedge || equalSelvedgeRows(a, b);
    };
    if (st.weftThreadColors[0] != 49) treadling[0] = 0;
    for (int p = 1; p < picks; ++p) {
        if (st.weftThreadColors[size_t(p)] == 49) continue;
        int t = 0;
        while (t < int(representative.size()) && !equalRows(representative[size_t(t)], p)) ++t;
        if (t == int(representative.size())) {
            if (int(representative.size()) + 1 >= kMaxTreadles) return picks;
            representative.push_back(p);
        }
        treadling[size_t(p)] = t;
    }
    return int(representative.size());
}

// Builds one key per page column: the shaft in the low bits, the position in the thread group from
// bit 20, and the sign of the group size at bit 40. Negative columns are blanks; the others must
// be valid indices into the threading.
ThreadClasses endClasses(const std::vector<int32_t> &pageColumns, int printKind) {
    const ThreadPositionRecord &warp = threadPositions[0];
    const bool dents = warp.patternCount > 1;
    ThreadClasses c(pageColumns.size());
    for (size_t i = 0; i < pageColumns.size(); ++i) {
        const int e = pageColumns[i];
        if (e < 0) {
            c[i] = kBlankColumn;
            continue;
        }
        uint64_t shaft = uint32_t(weaveState.threading[size_t(e)]) & 0xffff;
        // Bit 16 is set in this value, so it differs from every shaft number masked to 16 bits.
        if (printKind == 27 && isEndFlaggedUnthreaded(e)) shaft = 0x1ffff;
        uint64_t key = shaft;
        if (dents) {
            key |= uint64_t(uint32_t(std::max(0, warp.positionInGroup(e))) & 0xffff) << 20;
            key |= uint64_t(warp.sizeOfThreadGroup(e) < 0) << 40;
        }
        c[i] = key;
    }
    return c;
}

// Uses the same layout as endClasses with the treadle in place of the shaft, so picks fold
// together only if their group position and density agree too, when the flags ask for these.
ThreadClasses pickClasses(const std::vector<int32_t> &treadling, int flags) {
    const ThreadPositionRecord &weft = threadPositions[1];
    const PatternRecord &density = patternRecords[3];
    // The size check keeps the modulo index below inside the sequence, and the positive count
    // prevents a division by zero.
    const bool withDensity = flags == (kCompressClasses | kCompressGroupPosition | kCompressDensity) &&
                             density.threadCount > 0 && size_t(density.threadCount) <= density.sequence.size();
    ThreadClasses c(treadling.size());
    for (size_t p = 0; p < treadling.size(); ++p) {
        uint64_t key = uint32_t(treadling[p]) & 0xffff;
        if (flags & kCompressGroupPosition && weft.patternCount > 0) {
            key |= uint64_t(uint32_t(std::max(0, weft.positionInGroup(int(p)))) & 0xffff) << 20;
            key |= uint64_t(weft.sizeOfThreadGroup(int(p)) < 0) << 40;
        }
        if (withDensity) key |= uint64_t(density.sequence[p % size_t(density.threadCount)] + 1) << 44;
        c[p] = key;
    }
    return c;
}

void prepareCompressedDraft(int flags, const std::vector<int32_t> &pageColumns) {
    compressedDraft[0].clear();
    compressedDraft[1].clear();
    draftTreadling.clear();
    try {
        const ThreadClasses ends = endClasses(pageColumns, draftPrintKind);
        findRepeatBlocks(0, ends, flags);
        const int picks = std::max(0, std::min(weaveState.liftingPlan.height, weaveState.picks));
        const int treadles = deriveTreadling(draftTreadling, (flags & kCompressPattern6) != 0);
        // Mend: at the treadle limit (200) the picks stay uncompressed; every
        // pick past it keeps treadle 0xfffe, so they would all compare equal
        // and fold into false repeats (a plainly wrong printout).
        if (!(picks >= kMaxTreadles && treadles == picks)) {
            findRepeatBlocks(1, pickClasses(draftTreadling, flags), flags);
        }
    } catch (const std::bad_alloc &) {
        // Both directions are dropped together, so a half-built record is not left for printing.
        compressedDraft[0].clear();
        compressedDraft[1].clear();
    }
}

// Levels count from 1 here. A level beyond the depth needs no rows; a single count of 10 or more
// widens the whole level from 2 to 4.
int repeatDigitRows(int level) {
    const CompressedDirection &d = compressedDraft[1];
    if (level < 1 || level > kCompressLevels || level > d.depth) return 0;
    for (uint32_t c : d.count[size_t(level - 1)])
        if (c >= 10) return 4;
    return 2;
}

// Repeats each block as often as its count says, level by level. Every repetition yields the
// printed positions of the first period, so A B A B comes back as 0, 1, 0, 1.
std::vector<int32_t> expandCompressed(const CompressedDirection &d) {
    std::vector<int32_t> out;
    auto expand = [&](auto &&self, int level, size_t a, size_t b) -> void {
        if (level == kCompressLevels) {
            for (size_t k = a; k < b; ++k) out.push_back(d.printed[k]);
            return;
        }
        size_t i = a;
        while (i < b) {
            // Positions without a block here are passed down as one stretch, which is how blocks
            // moved deeper by packLevels are still found.
            if (!d.ids[size_t(level)][i]) {
                size_t j = i + 1;
                while (j < b && !d.ids[size_t(level)][j]) ++j;
                self(self, level + 1, i, j);
                i = j;
                continue;
            }
            size_t j = i + 1;
            while (j < b && d.ids[size_t(level)][j] == d.ids[size_t(level)][i] && !d.count[size_t(level)][j]) ++j;
            const uint32_t times = std::max<uint32_t>(1, d.count[size_t(level)][i]);
            for (uint32_t t = 0; t < times; ++t) self(self, level + 1, i, j);
            i = j;
        }
    };
    expand(expand, 0, 0, d.printed.size());
    return out;
}
