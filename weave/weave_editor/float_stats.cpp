/*
 * Counts how long the threads of the current weave float, and answers smaller questions about the
 * floats of a given matrix. computeFloatHistogram sorts threads into classes through classOf,
 * walks the ends and picks with cyclicRuns, and fills the histogram, the marks and the first long
 * float. Ends are read as rows of a transposed copy, so one row walker serves both directions.
 * Rows are taken cyclically because a weave repeats; hasLongFloats alone reads them straight. The
 * results live in globals and go stale when the weave or a limit changes, until
 * computeFloatHistogram runs again.
 */
#include "weave_editor/float_stats.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_state.h"

int floatLimits[64] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
int warpFloatMode = 0;
int weftFloatMode = 0;
// At least 1, because classOf takes the thread number modulo this count.
int floatModuloCount(int side) {
    return std::max(1, side == 0 ? weaveState.warpLayers : weaveState.weftLayers);
}
// Empty until the first computeFloatHistogram; layoutFloatPanel takes emptiness as "nothing to
// draw yet".
std::vector<uint32_t> floatHistogram;
int floatClassCount[2] = {1, 1};
int floatLengthMax[2][32];
int floatCountPeak[2][32];
BitMatrix floatMarks;
int showFloatMarks = 0;
int longFloatsFound = 0;
// Meaningful only while longFloatsFound is set: a new count clears that flag but leaves the old
// position here.
int firstLongFloat[2] = {0, 0};

namespace {

// Stands for "a row never changes" in longestRunOfRows, and is the cap on face floats when
// coupeSim is off.
constexpr unsigned kNoFloatChange = 65533;

inline uint64_t loadBE64(const uint8_t *p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    // The swap puts the first byte on top, so on a little-endian host the first cell of the row is
    // bit 63.
    return __builtin_bswap64(w);
}

// A row copied into a buffer with 8 spare zero bytes, so that 64-bit loads
// may run past its end.
struct PaddedRow {
    std::vector<uint8_t> buf;
    const uint8_t *load(const uint8_t *row, int bits) {
        const size_t n = size_t(bits + 7) / 8;
        // The buffer only grows, so one PaddedRow can serve a whole loop; the returned pointer
        // holds good until the next load.
        if (buf.size() < n + 8) buf.assign(n + 8, 0);
        std::memcpy(buf.data(), row, n);
        // Cleared on every load, since a shorter row would otherwise be followed by bytes of an
        // earlier, longer one.
        std::memset(buf.data() + n, 0, 8);
        return buf.data();
    }
};

// Calls f(value, start, length) for the runs of a row taken cyclically,
// walking once round from the first cell that differs from cell 0. Returns
// false (and calls nothing) when the row never changes. The row must be
// readable 8 bytes past its last cell (PaddedRow). The transitions of 64
// cells are found at once and taken from the most significant bit down.
// 64 cells from cell 64k on, cell 64k + j in bit j.
inline uint64_t loadCells64(const uint8_t *row, int k) {
    uint64_t x;
    std::memcpy(&x, row + 8 * size_t(k), 8);
    // Three swaps reverse the bits inside each byte, because cell 0 is a byte's top bit: 0x80
    // becomes 0x40, then 0x10, then 0x01.
    x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
    x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
    return x;
}

template <class F>
bool cyclicRuns(const uint8_t *row, int n, F &&f) {
    if (n <= 0) return false;
    const int v0 = getRowBit(row, 0);
    int first = -1, start = 0, v = v0;
    // Cell 0 is compared with itself here, so it never counts as a change; the seam between the
    // last cell and cell 0 is settled after the loop.
    uint64_t prevBit = uint64_t(v0);
    for (int k = 0; 64 * k < n; ++k) {
        const uint64_t w = loadCells64(row, k);
        // Bit j set: cell 64k + j differs from the cell before it.
        uint64_t d = w ^ ((w << 1) | prevBit);
        prevBit = w >> 63;
        const int rest = n - 64 * k;
        // Drops changes beyond the row's end, which the padding could produce. A full word skips
        // the mask, as a shift by 64 is undefined.
        if (rest < 64) d &= (uint64_t(1) << rest) - 1;
        while (d) {
            // The lowest set bit is the earliest cell, so runs come out in row order. The first
            // change only opens a run; each later one closes the run before it.
            const int i = 64 * k + __builtin_ctzll(d);
            d &= d - 1;
            if (first < 0)
                first = i;
            else
                f(v, start, i - start);
            start = i;
            v ^= 1;
        }
    }
    if (first < 0) return false;
    // The last run has the value of cell 0, so it joins the cells before the first change. For 1 1
    // 0 0 0 1, first is 2 and start is 5, which gives one run of 6 - 5 + 2 = 3 cells from cell 5.
    // For 1 1 0 0 the values differ and the head is reported as a run of its own.
    if (v == v0) {
        f(v, start, n - start + first);
    } else {
        f(v, start, n - start);
        f(v0, 0, first);
    }
    return true;
}

// Changes between neighbouring cells of a row taken cyclically.
int64_t cyclicChanges(const uint8_t *row, int n) {
    if (n <= 1) return 0;
    int64_t count = 0;
    // A step of 56 cells is seven whole bytes, and leaves room in the 64 loaded bits for the right
    // neighbour of the last pair.
    for (int k = 0; k < n - 1; k += 56) {
        // At least 57 valid bits after the shift: 56 neighbouring pairs.
        const uint64_t w = loadBE64(row + (k >> 3)) << (k & 7);
        const uint64_t x = w ^ (w << 1);  // bit t compares cells k+t and k+t+1
        const int pairs = std::min(56, n - 1 - k);
        // Keeps the top `pairs` bits. The loop condition makes pairs at least 1, so the shift
        // stays below 64.
        count += __builtin_popcountll(x & (~uint64_t(0) << (64 - pairs)));
    }
    if (getRowBit(row, n - 1) != getRowBit(row, 0)) ++count;
    return count;
}

// Mode 1 repeats the classes over the threads (count 3 puts thread 7 in class 1), mode 2 takes the
// place within the spacing group, and other modes put every thread in class 0. Mode 2 needs
// updateThreadSpacing to have run for the side. The cap of 15 keeps the histogram index inside its
// 16 classes.
int classOf(int mode, int side, int thread) {
    int h = 0;
    if (mode == 1) {
        const int count = floatModuloCount(side);
        h = thread % count;
    } else if (mode == 2) {
        h = std::max(0, threadPositions[side].positionInGroup(thread));
    }
    return std::min(h, 15);
}

// One unchanging row decides the result at once, whatever was measured before it. A missing matrix
// gives 1.
unsigned longestRunOfRows(const BitMatrix *m) {
    if (!m || !m->bits) return 1;
    unsigned longest = 1;
    PaddedRow pad;
    for (int y = 0; y < m->height; ++y) {
        const uint8_t *row = pad.load(m->row(y), m->width);
        bool changes = cyclicRuns(row, m->width, [&](int, int, int length) {
            if (unsigned(length) > longest) longest = unsigned(length);
        });
        if (!changes) return kNoFloatChange;
    }
    return longest;
}

// A run of at least `bytes` equal bytes, all 0x00 or all 0xFF.
bool hasByteRun(const uint8_t *row, int count, int bytes) {
    int run = 0;
    uint8_t prev = 0;
    for (int b = 0; b < count; ++b) {
        const uint8_t v = row[b];
        if (v == 0x00 || v == 0xff) {
            // A change between 0x00 and 0xff starts again at 1, while a mixed byte resets the run
            // to 0.
            run = run > 0 && v == prev ? run + 1 : 1;
            prev = v;
            if (run >= bytes) return true;
        } else {
            run = 0;
        }
    }
    return false;
}

}  // namespace

// Needs the draft's weave; on a failed allocation or transposition it beeps and returns before any
// class, limit or mark is updated. Face floats are held against their limit, back floats are only
// counted.
void computeFloatHistogram() {
    WeaveDraftState &st = weaveState;
    const BitMatrix &weave = st.weave;
    const int ends = std::min(st.ends, weave.width), picks = std::min(st.picks, weave.height);
    BitMatrix columns;  // row e holds end e over the picks
    try {
        floatHistogram.assign(16384, 0);
    } catch (const std::bad_alloc &) {
        beep();
        return;
    }
    if (!weave.bits || !transposeInto(&weave, &columns)) {
        beep();
        return;
    }
    longFloatsFound = 0;
    if (showFloatMarks) {
        std::free(floatMarks.bits);
        floatMarks.bits = nullptr;
        // Without memory for the marks the display is switched off and the counting goes on.
        if (!allocMatrix(&floatMarks, ends, picks)) showFloatMarks = 0;
    }
    const bool marks = showFloatMarks != 0;
    auto mark = [&](int e, int p) { floatMarks.row(p)[e >> 3] |= uint8_t(0x80 >> (e & 7)); };
    // Only the first call is kept. Ends are walked before picks, so a long warp float takes
    // precedence over a weft one.
    auto found = [&](int e, int p) {
        if (!longFloatsFound) {
            longFloatsFound = 1;
            firstLongFloat[0] = e;
            firstLongFloat[1] = p;
        }
    };

    const int modes[2] = {warpFloatMode, weftFloatMode};
    for (int side = 0; side < 2; ++side) {
        if (modes[side] == 1) {
            floatClassCount[side] = floatModuloCount(side);
        } else if (modes[side] == 2) {
            // Must come before the walks below, as classOf reads the thread positions that this
            // brings up to date.
            updateThreadSpacing(side);
            floatClassCount[side] = threadPositions[side].maxGroupSize;
            if (side == 0) updateThreadSpacing(2);
        } else {
            floatClassCount[side] = 1;
        }
    }
    // With coupeSim on, a face float that reaches the cut length is neither counted nor marked.
    const int cap = fabricProperties.coupeSim ? fabricProperties.coupeLengthSim : int(kNoFloatChange);
    uint32_t *hist = floatHistogram.data();
    PaddedRow pad;

    // Warp: raised runs along an end are face floats.
    for (int e = 0; e < ends && picks > 0; ++e) {
        // A hidden end has no floats of its own here, yet its cells still take part in the weft
        // runs.
        if (isEndHidden(e)) continue;
        const int h = classOf(warpFloatMode, 0, e);
        const int limit = floatLimits[2 * h];
        const uint8_t *col = pad.load(columns.row(e), picks);
        const bool changes = cyclicRuns(col, picks, [&](int raised, int start, int length) {
            // Slot 0 collects the lengths that have no slot of their own, 256 and up.
            const int idx = length < 256 ? length : 0;
            if (raised) {
                if (length < cap) {
                    ++hist[floatHistogramIndex(0, h, 0, idx)];
                    if (length > limit) {
                        if (marks)
                            for (int k = 0, p = start; k < length; ++k, p = p + 1 < picks ? p + 1 : 0) mark(e, p);
                        // The warp reports the pick just after the float: with 8 picks, a run of 4
                        // from pick 6 covers 6, 7, 0 and 1 and reports 2. The weft reports the
                        // float's first end.
                        found(e, (start + length) % picks);
                    }
                }
            } else {
                ++hist[floatHistogramIndex(0, h, 1, idx)];
            }
        });
        // cyclicRuns has called nothing for such an end, so it is entered here as one float
        // without a length, and counts as long under any limit below 255.
        if (!changes) {
            const int raised = getRowBit(col, 0);
            ++hist[floatHistogramIndex(0, h, raised ? 0 : 1, 0)];
            if (raised && limit < 255) {
                if (marks)
                    for (int p = 0; p < picks; ++p) mark(e, p);
                found(e, 0);
            }
        }
    }
    // Weft: lowered runs along a pick are face floats.
    for (int p = 0; p < picks && ends > 0; ++p) {
        if (isPickHidden(p)) continue;
        const int h = classOf(weftFloatMode, 1, p);
        const int limit = floatLimits[32 + 2 * h];
        const uint8_t *row = pad.load(weave.row(p), ends);
        // The same walk with the faces exchanged: a raised cell shows the warp, so the weft lies
        // on the back there.
        const bool changes = cyclicRuns(row, ends, [&](int raised, int start, int length) {
            const int idx = length < 256 ? length : 0;
            if (!raised) {
                if (length < cap) {
                    ++hist[floatHistogramIndex(1, h, 0, idx)];
                    if (length > limit) {
                        if (marks)
                            for (int k = 0, e = start; k < length; ++k, e = e + 1 < ends ? e + 1 : 0) mark(e, p);
                        found(start, p);
                    }
                }
            } else {
                ++hist[floatHistogramIndex(1, h, 1, idx)];
            }
        });
        if (!changes) {
            const int raised = getRowBit(row, 0);
            ++hist[floatHistogramIndex(1, h, raised ? 1 : 0, 0)];
            if (!raised && limit < 255) {
                if (marks)
                    for (int e = 0; e < ends; ++e) mark(e, p);
                found(0, p);
            }
        }
    }
    // Cells whose design colour is protected carry no mark.
    if (marks && designImage.imageType == 1 && designImage.width == ends && designImage.height == picks &&
        designImage.bytesPerRow >= ends &&
        designImage.pixels.size() >= size_t(designImage.bytesPerRow) * size_t(picks)) {
        // Looking for a locked colour first spares the pass over every pixel when there is none.
        // Only the marks are cleared; the counts and the first long float stay.
        bool anyProtected = false;
        for (int s = 0; s < kAssignmentPage; ++s)
            if (jacquardAssignment.lockedColors[s]) anyProtected = true;
        if (anyProtected)
            for (int p = 0; p < picks; ++p) {
                const uint8_t *px = designImage.pixels.data() + size_t(p) * size_t(designImage.bytesPerRow);
                for (int e = 0; e < ends; ++e)
                    if (pixelColorLocked(px[e]))
                        setMatrixBit(&floatMarks, e, p, 0);
            }
    }
    // Longest length with a count, and the peak count below it.
    for (int side = 0; side < 2; ++side) {
        const int start = std::min(side == 0 ? picks : ends, 255);
        for (int k = 0; k < 32; ++k) {
            // k is 2h + f, so this is the block that floatHistogramIndex gives for class h and
            // face f.
            const uint32_t *counts = hist + size_t(side) * 8192 + size_t(k) * 256;
            int longest = start;
            for (int len = start; len >= 1; --len)
                if (counts[len]) {
                    // One more than the longest counted length, to leave the view a last position
                    // for slot 0: a longest float of 7 gives 8.
                    longest = len + 1;
                    break;
                }
            // Starts at 1 so that bar heights can be divided by it even when nothing was counted.
            uint32_t peak = 1;
            for (int len = 0; len < longest && len < 256; ++len) peak = std::max(peak, counts[len]);
            floatLengthMax[side][k] = longest;
            floatCountPeak[side][k] = int(peak);
        }
    }
}

uint8_t rowInterlacingFactor(const BitMatrix *m) {
    if (!m || !m->bits || m->width <= 0 || m->height <= 0) return 0;
    int64_t total = 0;
    PaddedRow pad;
    for (int y = 0; y < m->height; ++y) total += cyclicChanges(pad.load(m->row(y), m->width), m->width);
    const double mean = double(total) / m->height;
    // 200 when no row changes, 100 when every cell differs from its neighbour. Rows of 8 cells
    // with 2 changes each give 1600 / 10 = 160.
    const int factor = int(200.0 * m->width / (m->width + mean));
    return uint8_t(factor & 0xff);
}

// Compares each row with the next, the last with the first, so that every differing bit is one
// change in some column; no transposed copy is needed.
uint8_t columnInterlacingFactor(const BitMatrix *m) {
    if (!m || !m->bits || m->width <= 0 || m->height <= 0) return 0;
    int64_t total = 0;
    const size_t whole = size_t(m->width) / 8;
    const int rest = m->width & 7;
    for (int y = 0; y < m->height; ++y) {
        const uint8_t *a = m->row(y);
        const uint8_t *b = m->row(y + 1 < m->height ? y + 1 : 0);
        size_t i = 0;
        for (; i + 8 <= whole; i += 8) {
            uint64_t x, z;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&z, b + i, 8);
            total += __builtin_popcountll(x ^ z);
        }
        for (; i < whole; ++i) total += __builtin_popcount(unsigned(a[i] ^ b[i]));
        // Masks out the unused low bits of the last byte: with 3 cells left the mask is 0xE0.
        if (rest) total += __builtin_popcount(unsigned((a[whole] ^ b[whole]) & (0xff00 >> rest) & 0xff));
    }
    const double mean = double(total) / m->width;
    const int factor = int(200.0 * m->height / (m->height + mean));
    return uint8_t(factor & 0xff);
}

unsigned longestRowFloat(const BitMatrix *m) { return longestRunOfRows(m); }

unsigned longestColumnFloat(const BitMatrix *m) {
    if (!m || !m->bits) return 1;
    BitMatrix columns;
    // A failed transposition gives the same 1 as a missing matrix.
    if (!transposeInto(m, &columns)) return 1;
    return longestRunOfRows(&columns);
}

int hasLongFloats(int directionBits) {
    const WeaveDraftState &st = weaveState;
    const BitMatrix &weave = st.weave;
    if (!weave.bits) return 0;
    const int L = fabricProperties.coupeLengthSim;
    // The cut length rounded up to whole bytes: 20 gives 3, so a hit is at least 24 equal cells,
    // raised or lowered.
    const int B = std::max(1, (L + 7) / 8);
    const int ends = std::min(st.ends, weave.width), picks = std::min(st.picks, weave.height);
    int result = 0;
    // The 64-bit sum cannot overflow, however large the cut length is.
    if ((directionBits & 2 || directionBits == 0) && int64_t(L) + 10 < ends) {
        for (int p = 0; p < picks; ++p) {
            if (st.weftThreadColors[size_t(p)] == 49) continue;
            if (hasByteRun(weave.row(p), ends / 8, B)) {
                result |= 2;
                break;
            }
        }
    }
    if ((directionBits & 1 || directionBits == 0) && int64_t(L) + 10 < picks) {
        BitMatrix columns;
        if (transposeInto(&weave, &columns))
            for (int e = 0; e < ends; ++e)
                if (hasByteRun(columns.row(e), picks / 8, B)) {
                    result |= 1;
                    break;
                }
    }
    return result;
}

// The swap itself recounts nothing; histogram and marks follow with the next
// computeFloatHistogram.
void swapLongFloatPairs() {
    for (int k = 0; k < 64; k += 2) std::swap(floatLimits[k], floatLimits[k + 1]);
    refreshWeaveNumberFields();
}
