/*
 * Turns a yarn's colour settings into its effect table, entries of 16 bytes whose bytes 1 to 15
 * each hold a profile value plus a colour step. prepareYarnForSimulation compares yarnTable with
 * the copy in preparedYarns and, when a rebuild is due, runs fill, randomisation, ply shading,
 * shear and flips in that order before renewing the copy. buildYarnShadeMaps must run before a
 * yarn with ply shading is prepared, as the maps are all zero until then. Indices below 25 are
 * warp and the rest weft, which mirrors the profiles and turns the finished table.
 */
#include "colour/yarn_prep.h"

#include "colour/colour_links.h"
#include "colour/yarns.h"
#include "simulation/simulation_state.h"

#include "qbase/random.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// The yarns as last prepared; comparing against them is what lets an unchanged yarn skip the
// rebuild.
YarnRecord preparedYarns[kThreadColors];
uint8_t plyShadeMaps[3][32];
uint8_t yarnValueMaps[3][30];

void buildYarnShadeMaps() {
    // Band moves per map: new band = move[map][band].
    static const int kMove[3][5] = {{0, 1, 2, 3, 4}, {1, 1, 0, 1, 3}, {2, 0, 2, 4, 2}};
    for (int m = 0; m < 3; ++m) {
        for (int v = 0; v < 32; ++v) plyShadeMaps[m][v] = static_cast<uint8_t>(v);
        for (int v = 1; v <= 30; ++v) {
            const int band = (v - 1) / 6, step = (v - 1) % 6;
            // Values 1 to 30 form five bands of six colour steps. Only the band moves, so the
            // colour step survives shading: value 20 is band 3, step 1, which map 1 turns into 8
            // and map 2 into 26. Values 0 and 31 keep the identity set above.
            plyShadeMaps[m][v] = static_cast<uint8_t>(6 * kMove[m][band] + 1 + step);
        }
        for (int i = 0; i < 30; ++i) yarnValueMaps[m][i] = static_cast<uint8_t>(i + 30 * m);
    }
}

namespace {

// Cross-section profiles for colour step 0.
constexpr uint8_t kFull[15] = {7, 7, 7, 19, 19, 19, 1, 1, 1, 25, 25, 25, 13, 13, 13};
// The half profiles take three of the five bands of kFull, with the outer one stretched from three
// samples to nine. Each value is the first of its band, so adding a step of 0 to 5 stays inside
// the band.
constexpr uint8_t kHalfA[15] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 19, 19, 19, 1, 1, 1};
constexpr uint8_t kHalfB[15] = {1, 1, 1, 25, 25, 25, 13, 13, 13, 13, 13, 13, 13, 13, 13};

// A band has room for six steps; a seventh would spill into the next band.
int steps(const YarnRecord &y) { return std::clamp<int>(y.colorSteps, 1, 6); }

// A multiset of colour steps weighted by quantity; a pool whose quantities
// add up to 0 counts each of its steps once.
struct ColourPool {
    std::vector<uint8_t> steps;
    // Quantities 2, 0, 1 from step 0 give the pool 0, 0, 2, so pick draws step 0 twice as often as
    // step 2.
    ColourPool(const YarnRecord &y, int first, int count) {
        for (int i = first; i < first + count; ++i) {
            for (int q = 0; q < y.stepQuantities[i]; ++q) steps.push_back(static_cast<uint8_t>(i));
        }
        if (steps.empty())
            for (int i = first; i < first + count; ++i) steps.push_back(static_cast<uint8_t>(i));
        // An empty range still yields one step, which keeps the remainder in pick from dividing by
        // zero.
        if (steps.empty()) steps.push_back(0);
    }
    int size() const { return static_cast<int>(steps.size()); }
    uint8_t pick() const { return steps[static_cast<unsigned long>(qbase::qRandom()) % steps.size()]; }
};

struct TableWriter {
    uint8_t *table;
    int mask;
    bool warp;
    // Masking wraps a position past the end back to the start, which works because the table sizes
    // of the filled models are powers of two.
    uint8_t *entry(int pos) { return table + size_t(pos & mask) * kEffectEntryBytes; }
    // A block of `length` entries from pos; `sample` gives the step of each sample.
    template <typename StepOf>
    void block(int pos, int length, StepOf stepOf) {
        // In a warp block of 8, entries 0 and 1 take kHalfA, 2 to 5 kFull, and 6 and 7 kHalfB;
        // weft swaps the two ends. Below 4 entries the quarter is 0 and all are full, and a
        // negative length writes nothing.
        const int quarter = length / 4;
        for (int e = 0; e < length; ++e) {
            const uint8_t *profile = e < quarter ? (warp ? kHalfA : kHalfB)
                                     : e >= length - quarter ? (warp ? kHalfB : kHalfA)
                                                             : kFull;
            uint8_t *p = entry(pos + e);
            // stepOf is called for each sample, so a random source can mix steps within one entry.
            // Byte 0 is left alone.
            for (int k = 0; k < 15; ++k) p[1 + k] = static_cast<uint8_t>(profile[k] + stepOf());
        }
    }
};

// Quotas of each colour step over a length.
std::vector<int> quotas(const YarnRecord &y, int length) {
    const int n = steps(y);
    int total = 0;
    for (int i = 0; i < n; ++i) total += y.stepQuantities[i];
    // If all quantities are 0 this avoids a division by zero, and the last step then receives the
    // whole length.
    total = std::max(total, 1);
    std::vector<int> q(static_cast<size_t>(n), 0);
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += q[size_t(i)] = static_cast<int>(double(length) * y.stepQuantities[i] / total + 0.5);
    // The last step absorbs the rounding so that the quotas add up to length: 32 over quantities
    // 1, 1, 1 gives 11, 11, 10. With 1, 1, 1, 0 the last becomes -1, so callers must not step
    // their position by a raw quota.
    q[size_t(n - 1)] += length - sum;
    return q;
}

void fillTable(YarnRecord &y, int n, uint8_t *table, int entries) {
    TableWriter w{table, entries - 1, n < 25};
    const int nSteps = steps(y);
    if (y.model == 0 && y.twistDirection == '0') {
        w.block(0, 1, [] { return 0; });  // one entry: the full profile
        return;
    }
    if (y.model == 0 || (y.model == 1 && y.melangeColors == 0 && y.correlation == 0)) {
        const std::vector<int> q = quotas(y, entries);
        int pos = 0;
        for (int i = 0; i < nSteps; ++i) {
            w.block(pos, q[size_t(i)], [i] { return i; });
            pos += std::max(q[size_t(i)], 0);
        }
        return;
    }
    if (y.model == 1 && y.melangeColors == 0) {
        // The 131072 entries of this case are 4096 groups of 32. Each group starts from the same
        // quotas, and D holds how far each step's count departs from them in each group.
        const std::vector<int> q = quotas(y, 32);
        std::vector<int> D(size_t(6) * 4096, 0);
        auto d = [&](int step, int i) -> int & { return D[size_t(step) * 4096 + size_t(i)]; };
        for (int t = 0; t < 20 * y.correlation; ++t) {
            const unsigned long u = static_cast<unsigned long>(qbase::qRandom());
            const int run = static_cast<int>((u + 10) & 127);
            const int a = static_cast<int>(u % unsigned(nSteps)), b = (a + 1) % nSteps;
            for (int s = 0; s < run; ++s) {
                // The two groups lie 2048 apart, half of the 4096. The unsigned subtraction may
                // wrap, but the mask still gives the right group.
                const int i = static_cast<int>((u + s) & 4095), j = static_cast<int>((u + s - 2048) & 4095);
                // One entry of step a moves into group i and one of b out, with the reverse in
                // group j. From quotas 16, 16 that gives 17, 15 and 15, 17, so group sizes and
                // step totals are unchanged. A count of 0 blocks the move, so a step without a
                // quota gains no entries.
                if (q[size_t(a)] + d(a, i) && q[size_t(b)] + d(b, i) && q[size_t(a)] + d(a, j) && q[size_t(b)] + d(b, j)) {
                    d(a, i) += 1;
                    d(b, i) -= 1;
                    d(a, j) -= 1;
                    d(b, j) += 1;
                }
            }
        }
        int pos = 0;
        for (int g = 0; g < 4096; ++g)
            for (int i = 0; i < nSteps; ++i) {
                const int len = q[size_t(i)] + d(i, g);
                w.block(pos, len, [i] { return i; });
                pos += std::max(len, 0);
            }
        return;
    }
    const int E = entries / 16;
    if (y.model == 1) {
        const int m = y.melangeColors;
        const ColourPool A(y, 0, nSteps - m), B(y, nSteps - m, m);
        // The round is shared by pool size: with 32 entries, 3 picks in A and 1 in B, len1 is 8
        // and len0 is 24.
        const int len1 = static_cast<int>(double(E) * B.size() / (A.size() + B.size()) + 0.5), len0 = E - len1;
        int pos = 0;
        for (int round = 0; round < 16; ++round) {
            w.block(pos, len0, [&] { return A.pick(); });
            pos += len0;
            w.block(pos, len1, [&] { return B.pick(); });
            pos += len1;
        }
        return;
    }
    if (y.model == 2 && y.moulineColors == 0) {
        const ColourPool pool(y, 0, nSteps);
        if (y.correlation == 0) {
            for (int e = 0; e < entries; ++e) {
                uint8_t *p = w.entry(e);
                for (int k = 0; k < 15; ++k) p[1 + k] = static_cast<uint8_t>(kFull[k] + pool.pick());
            }
            return;
        }
        uint8_t remembered[32];
        // One step is remembered for each of 32 positions, so entry e carries on from entry e - 32
        // until a redraw replaces the step.
        for (uint8_t &r : remembered) r = pool.pick();
        // The chance of a redraw per sample halves with each correlation level: correlation 3
        // gives the mask 15, or one in 16. The cap keeps the shift within a 64-bit long.
        const unsigned long redrawMask = (1ul << std::min(y.correlation + 1, 62)) - 1;
        for (int e = 0; e < entries; ++e) {
            uint8_t &pick = remembered[e & 31];
            uint8_t *p = w.entry(e);
            for (int k = 0; k < 15; ++k) {
                if ((static_cast<unsigned long>(qbase::qRandom()) & redrawMask) == 0) pick = pool.pick();
                p[1 + k] = static_cast<uint8_t>(kFull[k] + pick);
            }
        }
        return;
    }
    if (y.model == 2) {
        const int m = y.moulineColors;
        const ColourPool A(y, 0, nSteps - m);
        int total = 0;
        for (int i = 0; i < nSteps; ++i) total += y.stepQuantities[i];
        total = std::max(total, 1);
        std::vector<int> len(size_t(m) + 1);
        int sum = 0;
        len[0] = static_cast<int>(double(E) * A.size() / total + 0.5);
        sum += len[0];
        for (int j = 1; j <= m; ++j)
            sum += len[size_t(j)] = static_cast<int>(double(y.stepQuantities[nSteps - m + j - 1]) * E / total + 0.5);
        // The pooled part takes what the single steps leave of the round. It can fall below 0 when
        // the pooled quantities are all 0 and the others round up, hence the clamps on pos below.
        len[0] += E - sum;
        int pos = 0;
        for (int round = 0; round < 16; ++round) {
            w.block(pos, len[0], [&] { return A.pick(); });
            pos += std::max(len[0], 0);
            for (int j = 1; j <= m; ++j) {
                const int step = nSteps - m + j - 1;
                w.block(pos, len[size_t(j)], [step] { return step; });
                pos += std::max(len[size_t(j)], 0);
            }
        }
        return;
    }
    // Model 3: runs of a pooled step; an effect length of 0 counts as 1.
    const ColourPool pool(y, 0, nSteps);
    const unsigned long effectLength = std::max<int>(y.effectLength, 1);
    for (int pos = 0; pos < entries;) {
        const int step = pool.pick();
        // Runs are multiples of 16 entries: an effect length of 4 gives 16, 32, 48 or 64. The last
        // run is cut at the end of the table.
        int run = static_cast<int>((static_cast<unsigned long>(qbase::qRandom()) % effectLength) * 16 + 16);
        run = std::min(run, entries - pos);
        for (int e = pos; e < pos + run; ++e) {
            uint8_t *p = w.entry(e);
            for (int k = 0; k < 15; ++k) p[1 + k] = static_cast<uint8_t>(kFull[k] + step);
        }
        pos += run;
    }
}

}  // namespace

// Samples are only swapped, so the amount of each colour in the table stays the same. The partner
// lies y.randomize entries further on, at the same place across the yarn, and wraps at the end.
void randomizeEffectTable(const YarnRecord &y, uint8_t *table, int entries) {
    const int mask = entries - 1;
    uint32_t x = static_cast<uint32_t>(qbase::qRandom());
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper half is used.
        return x >> 16;
    };
    int p = 0;
    const long rounds = long(y.randomize) * entries;
    for (long r = 0; r < rounds; ++r) {
        const int k = static_cast<int>(next() & 15);
        // Byte 0 of an entry is not a sample and must stay in place.
        if (k == 0) continue;
        p = (p + static_cast<int>(next() & 63)) & mask;
        std::swap(table[size_t(p) * 16 + size_t(k)], table[size_t((p + y.randomize) & mask) * 16 + size_t(k)]);
    }
}

void applyPlyShading(uint8_t *table, int entries, bool warp) {
    // In each group of 16 entries the first four and the last four are shaded, with the two maps
    // exchanged between warp and weft; the middle eight keep their values.
    const uint8_t *first = plyShadeMaps[warp ? 1 : 2], *last = plyShadeMaps[warp ? 2 : 1];
    for (int e = 0; e < entries; ++e) {
        const int inGroup = e & 15;
        const uint8_t *map = inGroup < 4 ? first : inGroup >= 12 ? last : nullptr;
        if (!map) continue;
        for (int k = 1; k <= 15; ++k) table[size_t(e) * 16 + size_t(k)] = map[table[size_t(e) * 16 + size_t(k)] & 31];
    }
}

void shearEffectTable(uint8_t *table, int entries, bool warp) {
    const int mask = entries - 1;
    const size_t bytes = size_t(entries) * kEffectEntryBytes;
    // The shear reads entries that it has already overwritten, so it needs a copy. Without memory
    // for one the table stays unsheared.
    auto *old = static_cast<uint8_t *>(malloc(bytes));
    if (!old) return;
    memcpy(old, table, bytes);
    for (int i = 0; i < entries; ++i)
        for (int k = 1; k <= 15; ++k) {
            // Each sample is shifted by its distance from the first. In a table of 32, sample 5 of
            // entry 30 comes from entry 2 for warp and from entry 26 for weft.
            const int from = warp ? (i + k - 1) & mask : (i - k + 1 + entries) & mask;
            table[size_t(i) * 16 + size_t(k)] = old[size_t(from) * 16 + size_t(k)];
        }
    free(old);
}

// Models 0 to 3 must give powers of two, because the table code wraps positions with entries - 1.
// Other models keep the size they came with.
int effectEntryCount(const YarnRecord &y) {
    switch (y.model) {
    case 0:
        return y.twistDirection == '0' ? 1 : 16;
    case 1:
        return y.melangeColors > 0 ? 512 : y.correlation > 0 ? 131072 : 32;
    // Correlations 1 to 4 all give 8192 entries; from 5 on the size doubles with each level, up to
    // 131072 at 8.
    case 2:
        // correlations beyond the yarn fields' 8 count as 8
        return y.correlation == 0 ? 512 : std::max(512 << std::min<int>(y.correlation, 8), 8192);
    case 3:  // effect lengths beyond the yarn fields' 30 count as 30
        // Lengths 0 to 3 give 4096 entries, and every further 4 doubles that, up to 524288 at 30.
        return 1 << (std::min<int>(y.effectLength, 30) / 4 + 12);
    default:
        return y.effectEntries;
    }
}

void prepareYarnForSimulation(int n) {
    if (n < 0 || n >= kThreadColors) return;
    YarnRecord &Y = yarnTable[n];
    YarnRecord &P = preparedYarns[n];
    const int r = compareYarns(&Y, &P);
    if (r == 0) return;
    simulationRedrawFlag = 1;
    // Only a result of 1 calls for a new table; for other differences renewing the copy is enough.
    if (r != 1) {
        copyYarn(&Y, &P);
        return;
    }
    // 2. Diameter: the root of the contracted yarn's tex count over the factor.
    if (Y.diameterFactor <= 1 || Y.count <= 0.001f || n == 49)
        Y.diameter = 0.01f;
    else
        Y.diameter = static_cast<float>(std::sqrt(1000.0 / (Y.count * 100.0 / (Y.twistContraction + 100.0))) /
                                        Y.diameterFactor);
    // 3. Entry count by model.
    const bool custom = Y.model >= 4;
    if (!custom) Y.effectSamples = 15;
    if (Y.model == 0) Y.colorSteps = Y.effectLength = 1;
    // At least two steps stay in the common pool: of 5 steps at most 3 can be melange or mouline
    // colours. This must precede effectEntryCount, which depends on the melange count.
    const int limit = steps(Y) < 2 ? 0 : steps(Y) - 2;
    if (Y.model == 1) Y.melangeColors = static_cast<uint8_t>(std::min<int>(Y.melangeColors, limit));
    if (Y.model == 2) Y.moulineColors = static_cast<uint8_t>(std::min<int>(Y.moulineColors, limit));
    if (custom) Y.twistStep = 1.0f;
    const int entries = effectEntryCount(Y);
    // 4. A new table when the size changed; on failure the yarn and its
    // prepared copy stay as they were, so the next call tries again.
    if (entries > 0 && (entries != Y.effectEntries || !Y.effectTable)) {
        auto *table = static_cast<uint8_t *>(calloc(size_t(entries), kEffectEntryBytes));
        if (!table) {
            colourLinks.showErrorMessage(kMessageOutOfMemory);
            return;
        }
        free(Y.effectTable);
        Y.effectTable = table;
        Y.effectEntries = entries;
    }
    // Models from 4 up bring their own table, so it is neither filled nor turned here.
    if (!custom && Y.effectTable) {
        const bool warp = n < 25;
        // 5. Fill.
        fillTable(Y, n, Y.effectTable, entries);
        // 6. Randomisation.
        if (Y.randomize > 0 && Y.colorSteps >= 2) randomizeEffectTable(Y, Y.effectTable, entries);
        // 7. Ply shading.
        if (Y.plies >= 2 && (Y.model == 2 || Y.model == 3) && Y.twistDirection != '0' && Y.moulineColors == 0)
            applyPlyShading(Y.effectTable, entries, warp);
        // 8. Twist: a twist of 0 shears as one turn per metre.
        if (!(Y.model == 0 && Y.twistDirection == '0')) {
            const double twist = std::fabs(Y.twist) > 0 ? std::fabs(Y.twist) : 1.0;
            // Only the size of the twist counts here: 500 turns at diameter 0.3 give 15000 / 4800
            // = 3.125. The direction comes from the flip below, which reverses the slant of the
            // shear for Z.
            Y.twistStep = static_cast<float>(15 * 1000 / (twist * 32 * Y.diameter));
            shearEffectTable(Y.effectTable, entries, warp);
            if (Y.twistDirection == 'Z') flipEffectTable(&Y, 1);
        }
        // 9. Weft colours run the other way.
        if (!warp) {
            // Reversing both the entries and the samples is a half turn, so the slant set by the
            // twist is kept.
            flipEffectTable(&Y, 1);
            flipEffectTable(&Y, 0);
        }
    }
    // The next call compares against this copy, so it must be taken after the last change to the
    // yarn.
    copyYarn(&Y, &P);
}

// Gives tables of models 4 and 5 the half turn needed when their yarn changes between warp and
// weft. A second call restores the table.
void prepareEffectYarn(YarnRecord *yarn) {
    if (!yarn || (yarn->model != 4 && yarn->model != 5)) return;
    flipEffectTable(yarn, 1);
    flipEffectTable(yarn, 0);
}

void exchangeColourYarns(int a, int b) {
    if (a < 0 || b < 0 || a >= kThreadColors || b >= kThreadColors || a == b) return;
    swapYarns(&yarnTable[a], &yarnTable[b]);
    // Colours 3 and 30 lie on different sides, so both yarns are turned; 3 and 10 are both warp
    // and are only swapped.
    if ((a < 25) != (b < 25)) {
        prepareEffectYarn(&yarnTable[a]);
        prepareEffectYarn(&yarnTable[b]);
    }
}

void copyColourYarn(int from, int to) {
    if (from < 0 || to < 0 || from >= kThreadColors || to >= kThreadColors || from == to) return;
    copyYarn(&yarnTable[from], &yarnTable[to]);
    // Only the copy is turned; the source keeps its direction.
    if ((from < 25) != (to < 25)) prepareEffectYarn(&yarnTable[to]);
}

void setYarnFactorFromDiameter(int n) {
    if (n < 0 || n >= kYarnRecords) return;
    YarnRecord &y = yarnTable[n];
    // Inverts the diameter formula of prepareYarnForSimulation: count 10 without contraction gives
    // a root of 10, so diameter 0.4 yields factor 25. Values outside the limits leave the factor
    // unchanged.
    if (y.diameter > 0.001f && y.diameter < 100 && y.count > 0)
        y.diameterFactor = static_cast<float>(std::sqrt(1000.0 / (y.count * 100.0 / (y.twistContraction + 100.0))) /
                                              y.diameter);
    else
        colourLinks.beep();
}

double yarnIrregularity(int a, int b, int v) {
    if (v == 0) return 1;
    // The same a + b and v always give the same result. For v = 20, u runs from 0 to 399, so the
    // factor lies between 0.8 and 1.199; v = 0 has returned earlier, as it would make the divisor
    // 0.
    const unsigned u = (static_cast<unsigned>(IrregularityTable[(a + b) & 1023]) >> 4) % (20u * unsigned(v));
    return (100 - v + u / 10.0) / 100;
}

// Mode 0 mirrors each entry across the yarn, sample 1 with 15 and so on while 8 stays; mode 1
// reverses the order of whole entries. Either one undoes itself when repeated.
void flipEffectTable(YarnRecord *yarn, int mode) {
    if (!yarn || !yarn->effectTable) return;
    uint8_t *t = yarn->effectTable;
    const int entries = yarn->effectEntries;
    if (mode == 0) {
        if (yarn->effectSamples <= 1) return;
        for (int e = 0; e < entries; ++e)
            for (int k = 1; k <= 7; ++k) std::swap(t[size_t(e) * 16 + size_t(k)], t[size_t(e) * 16 + size_t(16 - k)]);
    } else if (mode == 1) {
        if (entries <= 1) return;
        for (int i = 0, j = entries - 1; i < j; ++i, --j)
            std::swap_ranges(t + size_t(i) * 16, t + size_t(i) * 16 + 16, t + size_t(j) * 16);
    }
}
