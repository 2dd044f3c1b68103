#include "simulation/render/float_tables.h"

#include "fabric/fabric_state.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

std::vector<uint8_t> FloatPositionTable;
int floatTableEnds = -1, floatTablePicks = -1;
int floatTableBuilds = 0;
std::vector<uint8_t> cutCellsPerThread[2];

namespace {

struct Remembered {
    int64_t hash = -1;
    int groupCount = -1, groupThreads = -1;
} g_table;

struct MaskState {
    BitMatrix mask[2];
    bool have[2] = {false, false};
    int64_t hash = -1;
    int length = -1, pull = -1, type = -1;
} g_masks;

int weaveEnds() { return std::min(weaveState.ends, weaveState.weave.width); }
int weavePicks() { return std::min(weaveState.picks, weaveState.weave.height); }

// The cut bit of a side (0 warp, 1 weft) while cut floats are on.
bool sideCut(int side) {
    return fabricProperties.coupeSim && (fabricProperties.coupeTypeSim & (side == 0 ? 1 : 2));
}

// One float line over n cells: down[k] says the cell belongs to a float of
// this line's side. firstPick (warp lines with pick grouping) counts only
// first picks in the distances. Writes the cells of the side's floats, or the
// whole line (0xFF) when it never changes.
void floatLine(const uint8_t *down, int n, int side, const uint8_t *firstPick, uint8_t *out) {
    int first = 1;
    while (first < n && down[first] == down[0]) ++first;
    if (first >= n) {
        std::memset(out, 0xFF, size_t(n));
        return;
    }
    const int cutCap = std::min(std::max(fabricProperties.coupePullSim, 0), 15);
    const bool cut = sideCut(side);
    const int length = fabricProperties.coupeLengthSim;
    int k = 0;
    while (k < n) {
        const int start = (first + k) % n;
        if (!down[start]) {
            ++k;
            continue;
        }
        int L = 0;
        while (k + L < n && down[(first + k + L) % n]) ++L;
        const int cap = cut && L > length ? cutCap : 15;
        int fromStart = 0;
        int total = 0;
        if (firstPick)
            for (int q = 1; q < L; ++q) total += firstPick[(start + q) % n];
        for (int q = 0; q < L; ++q) {
            const int cell = (start + q) % n;
            int a = q, b = L - 1 - q;
            if (firstPick) {
                if (q > 0) fromStart += firstPick[cell];
                a = fromStart;
                b = total - fromStart;
            }
            a = std::min(a, cap);
            b = std::min(b, cap);
            // Warp: high nibble to the last pick, low from the first; weft:
            // high from the first end, low to the last.
            out[cell] = side == 0 ? uint8_t(b << 4 | a) : uint8_t(a << 4 | b);
        }
        k += L;
    }
}

struct PassContext {
    int side;            // 0 warp lines (one per end), 1 weft lines (one per pick)
    int firstLine;       // first line of the pass
    int lineLength;
    uint8_t *buffer;     // pass lines, lineLength bytes each
    const uint8_t *firstPick;
    const uint8_t *outputMask;  // the cells of the side's floats to keep (warp: all)
};

void computeLines(int first, int count, void *p) {
    const PassContext &c = *static_cast<const PassContext *>(p);
    const BitMatrix &w = weaveState.weave;
    std::vector<uint8_t> down(size_t(c.lineLength));
    for (int l = first; l < first + count; ++l) {
        const int line = c.firstLine + l;
        if (c.side == 0) {
            for (int pk = 0; pk < c.lineLength; ++pk) down[size_t(pk)] = uint8_t(getMatrixBit(&w, line, pk));
        } else {
            const uint8_t *row = w.row(line);
            for (int e = 0; e < c.lineLength; ++e) down[size_t(e)] = uint8_t(!getRowBit(row, e));
        }
        uint8_t *out = c.buffer + size_t(l) * size_t(c.lineLength);
        std::memset(out, 0, size_t(c.lineLength));
        floatLine(down.data(), c.lineLength, c.side, c.side == 0 ? c.firstPick : nullptr, out);
    }
}

// Lines of one side in passes that fit the shared segment.
void buildSide(int side, int ends, int picks, const uint8_t *firstPick) {
    const int lines = side == 0 ? ends : picks;
    const int lineLength = side == 0 ? picks : ends;
    const size_t segmentBytes = bandSegment.data ? bandSegment.bytesPerLine * size_t(bandSegment.lines)
                                                 : size_t(4096 * 4) * 512;
    int R = int(std::min<size_t>(segmentBytes / size_t(lineLength), size_t(lines)));
    std::vector<uint8_t> privateBuffer;
    for (int done = 0; done < lines;) {
        // A line longer than the segment is computed in a private buffer.
        const int pass = std::max(1, std::min(R, lines - done));
        PassContext c{side, done, lineLength, nullptr, firstPick, nullptr};
        int n = ProcessCount;
        const bool fork = n > 1 && bandSegment.data && R >= 1 && n < pass && pass > 10 &&
                          int64_t(pass) * lineLength > 10000 && forkAllowed;
        if (fork) {
            while (n > 1 && pass / n < 4) --n;
            c.buffer = bandSegment.data;
            runForkedSlices(pass, n, computeLines, &c);
        } else {
            privateBuffer.resize(size_t(pass) * size_t(lineLength));
            c.buffer = privateBuffer.data();
            computeLines(0, pass, &c);
        }
        for (int l = 0; l < pass; ++l) {
            const uint8_t *src = c.buffer + size_t(l) * size_t(lineLength);
            const int line = done + l;
            for (int k = 0; k < lineLength; ++k) {
                // A pass writes the cells of its own floats and whole unchanging lines.
                const int up = side == 0 ? getMatrixBit(&weaveState.weave, line, k) : getMatrixBit(&weaveState.weave, k, line);
                if (src[k] != 0xFF && up != (side == 0 ? 1 : 0)) continue;
                const size_t at = side == 0 ? size_t(k) * size_t(ends) + size_t(line)
                                            : size_t(line) * size_t(ends) + size_t(k);
                FloatPositionTable[at] = src[k];
            }
        }
        done += pass;
    }
}

}  // namespace

uint32_t weaveHash() {
    const BitMatrix &w = weaveState.weave;
    if (!w.bits || w.height <= 0) return 0;
    return XXH32(w.bits, size_t(w.bytesPerRow) * size_t(weavePicks()), 0);
}

void resetFloatTables() {
    FloatPositionTable.clear();
    floatTableEnds = floatTablePicks = -1;
    floatTableBuilds = 0;
    g_table = Remembered();
    for (auto &m : g_masks.mask) m = BitMatrix();
    g_masks = MaskState();
    cutCellsPerThread[0].clear();
    cutCellsPerThread[1].clear();
}

void buildFloatTablesForked() {
    if (isRedrawSuspended()) return;
    const int ends = weaveEnds(), picks = weavePicks();
    if (ends <= 0 || picks <= 0 || !weaveState.weave.bits) return;
    if (ends != floatTableEnds || picks != floatTablePicks) {
        try {
            FloatPositionTable.assign(size_t(ends) * size_t(picks), 0);
        } catch (...) {
            return;
        }
        floatTableEnds = ends;
        floatTablePicks = picks;
        g_table.hash = -1;
    }
    const ThreadPositionRecord &weft = threadPositions[1];
    const int64_t hash = weaveHash();
    const int groupCount = weft.patternCount, groupThreads = weft.repeatLength();
    if (hash == g_table.hash && groupCount == g_table.groupCount && groupThreads == g_table.groupThreads) return;
    // Pick grouping: distances of warp floats step only at first picks.
    std::vector<uint8_t> firstPick;
    if (weft.patternCount > 0 && !weft.singleGroupOne()) {
        firstPick.resize(size_t(picks));
        for (int p = 0; p < picks; ++p) firstPick[size_t(p)] = uint8_t(!weft.getGroupBit(p));
    }
    buildSide(0, ends, picks, firstPick.empty() ? nullptr : firstPick.data());
    buildSide(1, ends, picks, nullptr);
    g_table.hash = hash;
    g_table.groupCount = groupCount;
    g_table.groupThreads = groupThreads;
    ++floatTableBuilds;
}

BitMatrix *cutMask(int side) { return g_masks.have[side & 1] ? &g_masks.mask[side & 1] : nullptr; }

namespace {
// Cell (end e, pick p) belongs to a float of `side` for the mask build.
bool belongs(int side, int e, int p, bool respect) {
    const int up = getMatrixBit(&weaveState.weave, e, p);  // end on top
    const bool crossingOnTop = side == 1 ? up : !up;
    if (!crossingOnTop) return true;
    if (!respect) return false;
    const BitMatrix *other = cutMask(1 - side);
    return other && getMatrixBit(other, e, p);
}
}  // namespace

void buildCutMask(int side, int respectOtherSide) {
    side &= 1;
    BitMatrix *m = cutMask(side);
    if (!m) return;
    const int ends = weaveEnds(), picks = weavePicks();
    clearMatrixRect(m, 0, 0, m->width, m->height);
    const int lines = side == 0 ? ends : picks, n = side == 0 ? picks : ends;
    const int length = fabricProperties.coupeLengthSim;
    std::vector<uint8_t> cells(static_cast<size_t>(n));
    for (int l = 0; l < lines; ++l) {
        for (int k = 0; k < n; ++k)
            cells[size_t(k)] = side == 0 ? belongs(0, l, k, respectOtherSide) : belongs(1, k, l, respectOtherSide);
        auto set = [&](int k) {
            if (side == 0) setMatrixBit(m, l, k, 1);
            else setMatrixBit(m, k, l, 1);
        };
        int first = 1;
        while (first < n && cells[size_t(first)] == cells[0]) ++first;
        if (first >= n) {  // one endless float (or none)
            if (cells[0])
                for (int k = 0; k < n; ++k) set(k);
            continue;
        }
        for (int k = 0; k < n;) {
            if (!cells[size_t((first + k) % n)]) {
                ++k;
                continue;
            }
            int L = 0;
            while (k + L < n && cells[size_t((first + k + L) % n)]) ++L;
            if (L >= length)
                for (int q = 0; q < L; ++q) set((first + k + q) % n);
            k += L;
        }
    }
}

void pullCutEnds(int side, int pull) {
    side &= 1;
    BitMatrix *m = cutMask(side);
    if (!m) return;
    const int ends = weaveEnds(), picks = weavePicks();
    const int lines = side == 0 ? ends : picks, n = side == 0 ? picks : ends;
    auto get = [&](int l, int k) { return side == 0 ? getMatrixBit(m, l, k) : getMatrixBit(m, k, l); };
    auto clear = [&](int l, int k) {
        if (side == 0) setMatrixBit(m, l, k, 0);
        else setMatrixBit(m, k, l, 0);
    };
    cutCellsPerThread[side].assign(kThreadLimit32, 0);
    pull = std::max(pull, 0);
    std::vector<uint8_t> cells(static_cast<size_t>(n));
    for (int l = 0; l < lines; ++l) {
        for (int k = 0; k < n; ++k) cells[size_t(k)] = uint8_t(get(l, k));
        int first = 1;
        while (first < n && cells[size_t(first)] == cells[0]) ++first;
        // A line with every cell set has no ends: it keeps them.
        if (first < n) {
            for (int k = 0; k < n;) {
                if (!cells[size_t((first + k) % n)]) {
                    ++k;
                    continue;
                }
                int L = 0;
                while (k + L < n && cells[size_t((first + k + L) % n)]) ++L;
                const int cut = std::min(L, pull);
                for (int q = 0; q < cut; ++q) {
                    clear(l, (first + k + q) % n);
                    clear(l, (first + k + L - 1 - q) % n);
                }
                k += L;
            }
        }
        int count = 0;
        for (int k = 0; k < n; ++k) count += get(l, k);
        if (l < kThreadLimit32) cutCellsPerThread[side][size_t(l)] = uint8_t(std::min(count, 255));
    }
}

void updateFloatTables() {
    if (isRedrawSuspended()) return;
    if (!fabricProperties.coupeSim) {
        for (int s = 0; s < 2; ++s) {
            g_masks.mask[s] = BitMatrix();
            g_masks.have[s] = false;
            cutCellsPerThread[s].clear();
        }
        g_masks.hash = -1;
        return;
    }
    const int ends = weaveEnds(), picks = weavePicks();
    if (ends <= 0 || picks <= 0 || !weaveState.weave.bits) return;
    const int type = fabricProperties.coupeTypeSim & 3, length = fabricProperties.coupeLengthSim,
              pull = fabricProperties.coupePullSim;
    const int64_t hash = weaveHash();
    bool rebuild = hash != g_masks.hash || length != g_masks.length || pull != g_masks.pull || type != g_masks.type;
    for (int s = 0; s < 2; ++s) {
        const bool needed = type & (s == 0 ? 1 : 2);
        if (needed && (!g_masks.have[s] || g_masks.mask[s].width != ends || g_masks.mask[s].height != picks))
            rebuild = true;
    }
    if (!rebuild) return;
    for (int s = 0; s < 2; ++s) {
        BitMatrix &m = g_masks.mask[s];
        if (m.width != ends || m.height != picks || !m.bits) {
            m = BitMatrix();
            if (!allocMatrix(&m, ends, picks)) return;
        }
        g_masks.have[s] = true;
    }
    if (type == 2) {
        buildCutMask(1, 0);
        pullCutEnds(1, pull);
    } else if (type == 1) {
        buildCutMask(0, 0);
        pullCutEnds(0, pull);
    } else if (type == 3) {
        buildCutMask(1, 0);
        buildCutMask(0, 1);
        buildCutMask(1, 1);
        buildCutMask(0, 1);
        pullCutEnds(0, pull);
        pullCutEnds(1, pull);
    }
    g_masks.hash = hash;
    g_masks.length = length;
    g_masks.pull = pull;
    g_masks.type = type;
    weaveChangedFlag = 0;
    for (int s = 0; s < 2; ++s)
        if (!(type & (s == 0 ? 1 : 2))) cutCellsPerThread[s].clear();
}
