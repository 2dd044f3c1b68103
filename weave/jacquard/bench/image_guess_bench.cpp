// Image guessing at depth 5 (picture, design, the colours' weaves and the
// recognition) on a 4000 x 4000 weave of 6 regions, each woven with its own
// weave, on a grid of 4 x 4 threads. Counter: weave cells per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/image_guess.h"
#include "qbase/random.h"
#include "weave_editor/weave_state.h"

namespace {

const std::vector<std::vector<std::string>> kWeaves = {
    {"1110", "0111", "1011", "1101"}, {"10", "01"}, {"1000", "0100", "0010", "0001"},
    {"1100", "0110", "0011", "1001"}, {"1010", "1010", "0101", "0101"}, {"1100", "1100", "0011", "0011"}};

void makeWeave(int E, int P) {
    initWeaveDraftState();
    WeaveDraftState &st = weaveState;
    resizeMatrix(&st.weave, E, P);
    st.ends = st.shafts = E;
    st.picks = P;
    for (int y = 0; y < P; ++y)
        for (int x = 0; x < E; ++x) {
            const auto &w = kWeaves[size_t((x / 400 + 2 * (y / 400)) % 6)];
            setMatrixBit(&st.weave, x, y, w[size_t(y) % w.size()][size_t(x) % w[0].size()] == '1');
        }
}

void BM_GuessDepth5(benchmark::State &state) {
    const int E = 4000, P = 4000;
    makeWeave(E, P);
    if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
    weaveSizeFactorX = weaveSizeFactorY = 4;
    for (auto _ : state) {
        qbase::seedRandom(3);
        guessSettings = GuessSettings();
        guessSettings.useThreadColors = 0;
        guessSettings.colorCount = 6;
        guessSettings.maxWeaves = 6;
        benchmark::DoNotOptimize(runImageGuess(5));
    }
    state.counters["cells/s"] = benchmark::Counter(double(E) * P, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["colours"] = designImage.designColorCount;
}
BENCHMARK(BM_GuessDepth5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
