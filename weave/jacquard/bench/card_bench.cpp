// The card of a 10752-hook, 20000-pick weave with selvedges, weave hooks and
// 4 weft bytes, and a 1920 x 1080 preview of it at several zooms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "colour/patterns.h"
#include "jacquard/card_preview.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

namespace {

// Both benchmarks work on global state that is filled once per process: a weave of repeatable
// pseudo-random bits, a small diagonal weave and the loom layout. buildLoomCard turns these into
// loomCard, which the preview benchmark then draws band by band into a pixel buffer. The preview
// builds the card itself when it has no rows yet, so either benchmark can run alone.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    initWeaveDraftState();
    allocMatrix(&weaveState.weave, 10720, 20000);
    uint32_t x = 12345;
    for (int y = 0; y < 20000; ++y) {
        uint8_t *row = weaveState.weave.row(y);
        for (int b = 0; b < weaveState.weave.bytesPerRow; ++b) {
            x = x * 1103515245u + 12345u;
            // The low bits of this generator repeat after short periods, so the byte comes from
            // bits 16 to 23.
            row[b] = uint8_t(x >> 16);
        }
    }
    allocMatrix(&loomWeaves[0].matrix, 4, 4);
    for (int i = 0; i < 4; ++i) setMatrixBit(&loomWeaves[0].matrix, i, i, 1);
    loomLayout = LoomLayoutSettings();
    loomLayout.hooks = 10752;
    loomLayout.weftBytes = 4;
    // The spans 16 + 10720 + 16 fill the 10752 hooks; the weft spans 8 + 8 + 16 = 32 bits fill the
    // 4 weft bytes.
    loomLayout.hookLayout[0] = {2, 16};
    loomLayout.hookLayout[1] = {1, 10720};
    loomLayout.hookLayout[2] = {3, 16};
    loomLayout.weftLayout[0] = {4, 8};
    loomLayout.weftLayout[1] = {11, 8};
    loomLayout.weftLayout[2] = {24, 16};
    patternRecords[1].sequence = {25, 26, 27, 28};
    patternRecords[1].threadCount = 4;
}

void BM_BuildCard(benchmark::State &state) {
    setUp();
    for (auto _ : state) benchmark::DoNotOptimize(buildLoomCard());
    state.counters["Mbits/s"] = benchmark::Counter(double(loomCard.rows) * loomCard.rowBits / 1e6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildCard)->Unit(benchmark::kMillisecond);

void BM_RenderPreview(benchmark::State &state) {
    setUp();
    if (loomCard.rows == 0) buildLoomCard();
    cardPreview = CardPreviewState();
    cardPreview.zoom = int(state.range(0));
    std::vector<uint8_t> pixels(size_t(1920) * 512 * 4);
    // Bands start at y = 0, 512 and 1024 and hold 512, 512 and 56 rows; each overwrites the same
    // buffer.
    for (auto _ : state)
        for (int y = 0; y < 1080; y += 512)
            renderCardBand(pixels.data(), 1920 * 4, 4, 0, y, 1920, std::min(512, 1080 - y));
}
BENCHMARK(BM_RenderPreview)->Arg(4)->Arg(1)->Arg(-8)->Arg(-30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
