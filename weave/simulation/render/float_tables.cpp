#include "simulation/render/float_tables.h"

#include "fabric/fabric_state.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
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

// Packs the two distances of every float cell (a and b count the cell
// itself); cells outside the side's floats keep their byte, or become 0 with
// zeroOthers.
template <int ShiftA, int ShiftB>
void combineCounts(const uint8_t *__restrict down, int n, const uint16_t *__restrict a, const uint16_t *__restrict b,
                   int length, int longCap, bool zeroOthers, uint8_t *__restrict out) {
    const uint16_t len16 = uint16_t(std::clamp(length, 0, 65535)), cap16 = uint16_t(longCap);
    for (int k = 0; k < n; ++k) {
        const uint16_t x = uint16_t(a[k] - 1), y = uint16_t(b[k] - 1);
        const uint16_t cap = uint16_t(x + y) >= len16 ? cap16 : uint16_t(15);
        const uint8_t v = uint8_t(std::min(x, cap) << ShiftA | std::min(y, cap) << ShiftB);
        const uint8_t keep = uint8_t(0u - down[k]);
        out[k] = zeroOthers ? uint8_t(v & keep) : uint8_t((v & keep) | (out[k] & ~keep));
    }
}

// The float line without pick grouping, free of branches per cell. The line
// is turned to start at `first` (a change: the cell before it differs), so
// no run wraps; then the cells from each float's first cell (a) and to its
// last (b) come from a forward and a backward sweep made side by side. A
// float longer than `length` is capped at `longCap`, others at 15.
void floatLineCounts(const uint8_t *down, int n, int first, int side, int length, int longCap, bool zeroOthers,
                     uint8_t *out) {
    static std::vector<uint16_t> fromStart, toEnd;
    static std::vector<uint8_t> turned;
    if (fromStart.size() < size_t(n)) {
        fromStart.resize(size_t(n));
        toEnd.resize(size_t(n));
        turned.resize(size_t(n));
    }
    uint16_t *a = fromStart.data(), *b = toEnd.data();
    uint8_t *t = turned.data();
    std::memcpy(t, down + first, size_t(n - first));
    std::memcpy(t + (n - first), down, size_t(first));
    unsigned runA = 0, runB = 0;
    for (int k = 0, j = n - 1; k < n; ++k, --j) {
        runA = (runA + 1) & (0u - t[k]);
        runB = (runB + 1) & (0u - t[j]);
        a[k] = uint16_t(runA);
        b[j] = uint16_t(runB);
    }
    const int m = n - first;
    auto combine = side == 0 ? combineCounts<0, 4> : combineCounts<4, 0>;
    combine(t, m, a, b, length, longCap, zeroOthers, out + first);
    combine(t + m, first, a + m, b + m, length, longCap, zeroOthers, out);
}

// One float line over n cells: down[k] says the cell belongs to a float of
// this line's side. firstPick (warp lines with pick grouping) counts only
// first picks in the distances. Writes the cells of the side's floats, or
// the whole line (0xFF) when it never changes; other cells are left alone
// (zeroOthers: the grouped path expects them cleared beforehand).
void floatLine(const uint8_t *down, int n, int side, const uint8_t *firstPick, uint8_t *out, bool zeroOthers) {
    int first = 1;
    while (first < n && down[first] == down[0]) ++first;
    if (first >= n) {
        for (int k = 0; k < n; ++k) out[k] = 0xFF;
        return;
    }
    const int cutCap = std::min(std::max(fabricProperties.coupePullSim, 0), 15);
    const bool cut = sideCut(side);
    const int length = fabricProperties.coupeLengthSim;
    if (!firstPick) {
        floatLineCounts(down, n, first, side, cut ? length : 65535, cut ? cutCap : 15, zeroOthers, out);
        return;
    }
    // Runs are circular: start at the first change, walk n cells.
    int k = 0;
    int start = first;
    while (k < n) {
        if (!down[start]) {
            ++k;
            if (++start == n) start = 0;
            continue;
        }
        int L = 0;
        for (int c = start; k + L < n && down[c];) {
            ++L;
            if (++c == n) c = 0;
        }
        const int cap = cut && L > length ? cutCap : 15;
        int cell = start;
        if (firstPick) {
            int total = 0;
            for (int q = 1, c = start; q < L; ++q) {
                if (++c == n) c = 0;
                total += firstPick[c];
            }
            int fromStart = 0;
            for (int q = 0; q < L; ++q) {
                if (q > 0) fromStart += firstPick[cell];
                const int a = std::min(fromStart, cap), b = std::min(total - fromStart, cap);
                out[cell] = uint8_t(b << 4 | a);
                if (++cell == n) cell = 0;
            }
        } else {
            // Warp: high nibble to the last pick, low from the first; weft:
            // high from the first end, low to the last.
            const int shiftA = side == 0 ? 0 : 4, shiftB = side == 0 ? 4 : 0;
            for (int q = 0; q < L; ++q) {
                const int a = std::min(q, cap), b = std::min(L - 1 - q, cap);
                out[cell] = uint8_t(a << shiftA | b << shiftB);
                if (++cell == n) cell = 0;
            }
        }
        k += L;
        start = cell;
    }
}

// The weave with ends as rows (bit p of row e: end e up on pick p), made by
// 8 x 8 bit-block transposes.
void transposeWeave(const BitMatrix &w, int ends, int picks, BitMatrix *t) {
    *t = BitMatrix();
    if (!allocMatrix(t, picks, ends)) return;
    for (int y0 = 0; y0 < picks; y0 += 8)
        for (int xb = 0; xb * 8 < ends; ++xb) {
            uint64_t x = 0;
            for (int i = 0; i < 8; ++i) x = x << 8 | (y0 + i < picks ? w.row(y0 + i)[xb] : 0);
            uint64_t v = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
            x ^= v ^ (v << 7);
            v = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
            x ^= v ^ (v << 14);
            v = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
            x ^= v ^ (v << 28);
            for (int j = 0; j < 8; ++j) {
                const int e = xb * 8 + j;
                if (e < ends) t->row(e)[y0 >> 3] = uint8_t(x >> (56 - 8 * j));
            }
        }
}

// Cells of one line: 1 where the cell belongs to a float of the side (warp:
// end up; weft: end down). Returns true when the line never changes.
// `down` holds n rounded up to 8 bytes.
bool lineCells(const uint8_t *bits, int n, int side, uint8_t *down) {
    static_assert(std::endian::native == std::endian::little, "cells are spread in little-endian byte order");
    static const auto spread = [] {
        std::array<uint64_t, 256> t{};
        for (int v = 0; v < 256; ++v)
            for (int i = 0; i < 8; ++i)
                if (v & (0x80 >> i)) t[size_t(v)] |= uint64_t(1) << (8 * i);  // byte i of memory order
        return t;
    }();
    const uint8_t flip = side == 0 ? 0 : 0xFF;
    for (int i = 0; i * 8 < n; ++i) {
        const uint64_t v = spread[uint8_t(bits[i] ^ flip)];
        std::memcpy(down + 8 * i, &v, 8);
    }
    return std::find(down + 1, down + n, uint8_t(!down[0])) == down + n;
}

struct PassContext {
    int side;            // 0 warp lines (one per end), 1 weft lines (one per pick)
    int firstLine;       // first line of the pass
    int lineLength;
    uint8_t *buffer;     // pass lines, `pitch` bytes apart; null: straight into the table
    const uint8_t *firstPick;
    const BitMatrix *lines;  // the weave by lines of this side
    int ends;
    size_t pitch;
};

void computeLines(int first, int count, void *p) {
    const PassContext &c = *static_cast<const PassContext *>(p);
    std::vector<uint8_t> down(size_t(c.lineLength + 8));
    for (int l = first; l < first + count; ++l) {
        const int line = c.firstLine + l;
        lineCells(c.lines->row(line), c.lineLength, c.side, down.data());
        const uint8_t *firstPick = c.side == 0 ? c.firstPick : nullptr;
        if (!c.buffer) {
            // Weft lines straight into the table: the cells of the pick's
            // floats, or the whole row when it never changes.
            uint8_t *out = FloatPositionTable.data() + size_t(line) * size_t(c.ends);
            floatLine(down.data(), c.lineLength, c.side, firstPick, out, false);
        } else {
            uint8_t *out = c.buffer + size_t(l) * c.pitch;
            if (firstPick) std::memset(out, 0, size_t(c.lineLength));
            floatLine(down.data(), c.lineLength, c.side, firstPick, out, true);
        }
    }
}

// Warp lines [first, first + count) computed one per end (picks bytes each)
// go into the table's columns. The warp pass writes every cell: the weft
// pass after it writes every cell where the end is down (each belongs to a
// weft float or to a pick that never changes), so only the warp floats'
// cells and unchanging lines remain, as if each pass wrote only those.
void copyWarpLines(const uint8_t *src, size_t pitch, int first, int count, int picks, int ends) {
    constexpr int kTile = 64;  // 64 x 64 byte tiles stay in the first-level cache
    for (int j0 = 0; j0 < count; j0 += kTile) {
        const int jn = std::min(count, j0 + kTile);
        for (int p0 = 0; p0 < picks; p0 += kTile) {
            const int pn = std::min(picks, p0 + kTile);
            for (int p = p0; p < pn; ++p) {
                uint8_t *row = FloatPositionTable.data() + size_t(p) * size_t(ends) + size_t(first);
                const uint8_t *column = src + size_t(p);
                for (int j = j0; j < jn; ++j) row[j] = column[size_t(j) * pitch];
            }
        }
    }
}

// Lines of one side in passes that fit the shared segment.
void buildSide(int side, int ends, int picks, const uint8_t *firstPick, const BitMatrix &lines) {
    const int nLines = side == 0 ? ends : picks;
    const int lineLength = side == 0 ? picks : ends;
    const size_t segmentBytes = bandSegment.data ? bandSegment.bytesPerLine * size_t(bandSegment.lines)
                                                 : size_t(4096 * 4) * 512;
    // Lines lie a little more than their length apart, so that lines of a
    // power-of-two length do not all fall into one cache set.
    const size_t pitch = size_t(lineLength) + 64;
    int R = int(std::min<size_t>(segmentBytes / pitch, size_t(nLines)));
    std::vector<uint8_t> down(static_cast<size_t>(lineLength + 8));
    std::vector<uint8_t> block;
    for (int done = 0; done < nLines;) {
        // A line longer than the segment is computed on its own, privately.
        const int pass = std::max(1, std::min(R, nLines - done));
        PassContext c{side, done, lineLength, nullptr, firstPick, &lines, ends, pitch};
        int n = ProcessCount;
        const bool fork = n > 1 && bandSegment.data && R >= 1 && n < pass && pass > 10 &&
                          int64_t(pass) * lineLength > 10000 && forkAllowed;
        if (!fork) {
            if (side == 1) {
                computeLines(0, pass, &c);
            } else {
                constexpr int kLines = 64;
                block.resize(size_t(kLines) * pitch);
                c.buffer = block.data();
                for (int l0 = 0; l0 < pass; l0 += kLines) {
                    const int count = std::min(kLines, pass - l0);
                    c.firstLine = done + l0;
                    computeLines(0, count, &c);
                    copyWarpLines(block.data(), pitch, done + l0, count, picks, ends);
                }
            }
            done += pass;
            continue;
        }
        while (n > 1 && pass / n < 4) --n;
        c.buffer = bandSegment.data;
        runForkedSlices(pass, n, computeLines, &c);
        if (side == 0) {
            copyWarpLines(c.buffer, pitch, done, pass, picks, ends);
        } else {
            for (int l = 0; l < pass; ++l) {
                const uint8_t *src = c.buffer + size_t(l) * pitch;
                const int line = done + l;
                uint8_t *out = FloatPositionTable.data() + size_t(line) * size_t(ends);
                if (lineCells(lines.row(line), lineLength, side, down.data())) {
                    std::memcpy(out, src, size_t(lineLength));
                    continue;
                }
                // The pick's float cells only (without branches: they alternate).
                for (int k = 0; k < lineLength; ++k) {
                    const uint8_t keep = uint8_t(0u - down[size_t(k)]);
                    out[k] = uint8_t((src[k] & keep) | (out[k] & ~keep));
                }
            }
        }
        done += pass;
    }
}

// The whole pages of the float table are not passed on to children while
// this lives.
class TableOutOfForks {
public:
    explicit TableOutOfForks(bool on) {
        if (!on || FloatPositionTable.empty()) return;
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t start = uintptr_t(FloatPositionTable.data()), end = start + FloatPositionTable.size();
        first_ = (start + page - 1) / page * page;
        const uintptr_t last = end / page * page;
        length_ = last > first_ ? size_t(last - first_) : 0;
        if (length_ && madvise(reinterpret_cast<void *>(first_), length_, MADV_DONTFORK) != 0) length_ = 0;
    }
    ~TableOutOfForks() {
        if (length_) madvise(reinterpret_cast<void *>(first_), length_, MADV_DOFORK);
    }
    TableOutOfForks(const TableOutOfForks &) = delete;
    TableOutOfForks &operator=(const TableOutOfForks &) = delete;

private:
    uintptr_t first_ = 0;
    size_t length_ = 0;
};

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
    BitMatrix byEnds;
    transposeWeave(weaveState.weave, ends, picks, &byEnds);
    if (!byEnds.bits) return;
    // The children of the build write only into the shared segment: they
    // leave the table out, so that the parent's writes into it after each
    // fork do not fault page by page (other forks keep it).
    const TableOutOfForks outOfForks(ProcessCount > 1 && bandSegment.data);
    buildSide(0, ends, picks, firstPick.empty() ? nullptr : firstPick.data(), byEnds);
    buildSide(1, ends, picks, nullptr, weaveState.weave);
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
        // A line that never changes is never bound in: one endless float,
        // or a thread that lies under the crossing threads all the way. It
        // is cut whole.
        if (first >= n) {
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
