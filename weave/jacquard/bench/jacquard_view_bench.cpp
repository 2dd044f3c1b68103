// The jacquard image view's renderer into a 1920 x 1080 frame of 4-byte
// pixels: an indexed 8000 x 8000 design at zooms 1, 3 and -4 with and without
// the grid, an RGB one at zoom 1, and beside them a bare copy of as many
// pixels (the goal: no slower than three times the copy at zooms 1 and 3).
// Counter: frame pixels per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "colour/colour_tables.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_view.h"

namespace {

constexpr int kFrameW = 1920, kFrameH = 1080, kSide = 8000;

std::vector<uint8_t> indexedDesign, rgbDesign;

void setUp() {
    if (!indexedDesign.empty()) return;
    if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
    for (int i = 0; i < 256; ++i) DesignPalette[i].pixel = uint32_t(i * 0x010203);
    std::mt19937 rng(7);
    indexedDesign.resize(size_t(kSide) * kSide);
    // Runs of a few dozen pixels, as designs have.
    for (size_t k = 0; k < indexedDesign.size();) {
        const size_t run = 8 + rng() % 40;
        const uint8_t v = uint8_t(rng() % 24);
        for (size_t e = std::min(indexedDesign.size(), k + run); k < e; ++k) indexedDesign[k] = v;
    }
    rgbDesign.resize(size_t(kSide) * kSide * 3);
    for (size_t k = 0; k < indexedDesign.size(); ++k) {
        rgbDesign[k * 3] = indexedDesign[k];
        rgbDesign[k * 3 + 1] = uint8_t(indexedDesign[k] * 3);
        rgbDesign[k * 3 + 2] = uint8_t(indexedDesign[k] * 7);
    }
}

void render(benchmark::State &state, int zoom, bool grid, bool rgb) {
    setUp();
    jacquardImageView = JacquardImageView{};
    jacquardViewSettings = JacquardViewSettings{};
    jacquardViewSettings.gridView = grid ? 1 : 0;
    std::vector<uint32_t> frame(size_t(kFrameW) * kFrameH);
    int64_t cw = 0, ch = 0;
    zoomedJacquardCanvas(zoom, kSide, kSide, 1, 1, 1.0f, &cw, &ch);
    const float factor = zoom > 0 ? float(zoom) : 1.0f / float(-zoom);
    for (auto _ : state) {
        // A rectangle in the middle of the canvas.
        renderJacquardImage(reinterpret_cast<uint8_t *>(frame.data()), kFrameW * 4, 4, int(cw / 3), int(ch / 3), kFrameW,
                            kFrameH, ch, 100000, 100000, rgb ? rgbDesign.data() : indexedDesign.data(),
                            rgb ? kSide * 3 : kSide, kSide, kSide, rgb ? 2 : 1, factor, 1.0f);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(kFrameW) * kFrameH, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareCopy(benchmark::State &state) {
    std::vector<uint32_t> from(size_t(kFrameW) * kFrameH, 0x123456), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(kFrameW) * kFrameH, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareCopy);

void BM_IndexedZoom1(benchmark::State &s) { render(s, 1, false, false); }
void BM_IndexedZoom1Grid(benchmark::State &s) { render(s, 1, true, false); }
void BM_IndexedZoom3(benchmark::State &s) { render(s, 3, false, false); }
void BM_IndexedZoom3Grid(benchmark::State &s) { render(s, 3, true, false); }
void BM_IndexedZoomQuarter(benchmark::State &s) { render(s, -4, false, false); }
void BM_IndexedZoomQuarterGrid(benchmark::State &s) { render(s, -4, true, false); }
void BM_RgbZoom1(benchmark::State &s) { render(s, 1, false, true); }
BENCHMARK(BM_IndexedZoom1);
BENCHMARK(BM_IndexedZoom1Grid);
BENCHMARK(BM_IndexedZoom3);
BENCHMARK(BM_IndexedZoom3Grid);
BENCHMARK(BM_IndexedZoomQuarter);
BENCHMARK(BM_IndexedZoomQuarterGrid);
BENCHMARK(BM_RgbZoom1);

}  // namespace

BENCHMARK_MAIN();
