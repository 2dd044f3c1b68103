// Pattern notation speed: the apply path on long nested texts, and the
// encoder on long random and periodic sequences.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "qbase/random.h"

namespace {

// Action 0 on 65533-thread warp and weft texts with nested groups (no redisplay).
void BM_ApplyNestedTexts(benchmark::State &state) {
    initPatternRecords();
    patternFieldTexts[0] = "65533[3(2A 1B) 2[1C 1D] 1E 2(1F 3G) 2H 4I]";
    patternFieldTexts[1] = "65533[4(1a 2b) 3[1c 2d 1e] 4(2f 1g) 3h 2i]";
    blanketMode = 2;
    patternRecords[0].sectionCount = 3;
    patternRecords[1].sectionCount = 3;
    for (auto _ : state) {
        patternInUndo = 1;  // every pass decodes, rebuilds, extends and hashes
        applyPatternAction(4, -1);
        benchmark::DoNotOptimize(threadSequenceHash(0) + threadSequenceHash(1));
    }
    state.counters["warp threads"] = patternRecords[0].threadCount;
    state.counters["weft threads"] = patternRecords[1].threadCount;
}
BENCHMARK(BM_ApplyNestedTexts)->Unit(benchmark::kMillisecond);

void BM_EncodeRandom(benchmark::State &state) {
    qbase::seedRandom(7);
    std::vector<uint8_t> seq(65533);
    for (auto &c : seq) c = uint8_t(qbase::qRandom() % 25);
    for (auto _ : state) {
        std::string out;
        encodePatternText(seq.data(), int(seq.size()), out, 0);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncodeRandom)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EncodePeriodic(benchmark::State &state) {
    const std::string motif = "AAABBCDDDDEFFGH";
    std::vector<uint8_t> seq(65533);
    for (size_t i = 0; i < seq.size(); ++i) seq[i] = uint8_t(motif[i % motif.size()] - 'A');
    for (auto _ : state) {
        std::string out;
        encodePatternText(seq.data(), int(seq.size()), out, 0);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncodePeriodic)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
