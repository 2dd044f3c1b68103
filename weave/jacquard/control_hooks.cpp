/*
 * Turns a band of weave columns into weft densities. Each pick's bits are packed into one integer,
 * equal integers share a level, and the levels and scaled codes then go to the pattern record, the
 * fabric's density values and the optional window callbacks. Decoding works on local vectors
 * first, so the early checks return before shared state is touched.
 */
#include "jacquard/control_hooks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "shell/units.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

ControlHookUi controlHookUi;

namespace {
constexpr int kDensityRecord = 3, kMostCodes = 9, kWeftDensityField = 30;
// The dispatcher's command that switches the variable weft density.
constexpr int kDensitySwitchCommand = 5;
}  // namespace

int collectControlHookPatterns(int column, int width) { return decodeControlHooks(column, width, kMostCodes); }

int decodeControlHooks(int column, int width, int patternMost) {
    const WeaveDraftState &st = weaveState;
    if ((width != 11 && width != 32) || column < 0 || column + width > st.ends || st.picks < 1) return 0;
    std::vector<uint32_t> codes(size_t(st.picks));
    for (int p = 0; p < st.picks; ++p) {
        uint32_t code = 0;
        // With 11 columns, bits in the first and third column give 1 + 4 = 5, a density of 0.5.
        // With 32 columns a bit in the last column alone gives 1, a density of 0.01.
        for (int k = 0; k < width; ++k)
            if (getMatrixBit(&st.weave, column + k, p)) code |= width == 11 ? 1u << k : 1u << (31 - k);
        codes[size_t(p)] = code;
    }
    std::vector<uint32_t> distinct;
    std::vector<uint8_t> level(size_t(st.picks));
    for (int p = 0; p < st.picks; ++p) {
        auto at = std::find(distinct.begin(), distinct.end(), codes[size_t(p)]);
        if (at == distinct.end()) {
            // At most nine codes are numbered; a pick of a later code takes
            // the ninth level (our choice: the densities are the first nine).
            if (int(distinct.size()) == kMostCodes) {
                level[size_t(p)] = uint8_t(kMostCodes - 1);
                continue;
            }
            distinct.push_back(codes[size_t(p)]);
            // The push may have moved the vector's storage, so the iterator is taken afresh.
            at = distinct.end() - 1;
        }
        level[size_t(p)] = uint8_t(at - distinct.begin());
    }
    const double scale = width == 11 ? 10.0 : 100.0;
    const int n = int(distinct.size());
    if (n == 1) {
        // Columns without a set bit carry no density, so the field keeps its value.
        if (distinct[0] == 0) return 0;
        const double density = distinct[0] / scale;
        if (double *d = unitFieldValue(kWeftDensityField)) *d = density;
        if (controlHookUi.showWeftDensity) controlHookUi.showWeftDensity();
        return 1;
    }
    // Two codes up to the caller's limit give one density level per pick.
    const bool pattern = n <= patternMost;
    // Nine codes with a limit of 8 leave the pattern record alone, yet their densities are still
    // stored and 9 is returned.
    if (pattern) {
        if (!resizeThreadColorSequence(kDensityRecord, st.picks)) return 0;
        std::vector<uint8_t> &seq = patternRecords[kDensityRecord].sequence;
        std::copy_n(level.begin(), std::min(level.size(), seq.size()), seq.begin());
        rebuildPatternText(kDensityRecord);
    }
    double values[kMostCodes] = {};
    for (int k = 0; k < n; ++k) {
        values[k] = distinct[size_t(k)] / scale;
        fabricProperties.varWeftDensityValues[k] = float(values[k]);
    }
    if (controlHookUi.setDensityLevels) controlHookUi.setDensityLevels(n, values);
    // A record already on is left as it is; without a command runner the flag is set directly.
    if (pattern && !patternKindEnabled[kDensityRecord]) {
        if (patternFieldUi.runCommand)
            patternFieldUi.runCommand(kDensitySwitchCommand);
        else
            patternKindEnabled[kDensityRecord] = 1;
    }
    if (controlHookUi.showDensityRows) controlHookUi.showDensityRows();
    return n;
}
