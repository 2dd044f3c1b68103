// Renderer speed: a 1920 x 1080 view in 4-byte output at screen resolution,
// a plain weave and an 8-end satin with float shading, at every quality in
// one process, then quality 2 cut into strips and bands through the band-fork
// routine with 1, 2, 4 and 8 workers. Seeded; each run records a checksum of
// its pixels, so a change of speed that changes pixels shows. Last, a
// 2000 x 2000 twill rendered by 1, 2, 4 and 8 forked processes and by as
// many threads of the process: the time of the threads over that of the
// processes is printed for each count (below 1: threads are faster).
#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/yarn_file.h"
#include "qbase/random.h"
#include "shell/setupfile.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <benchmark/benchmark.h>
#include "qbench.h"

#include <cstdio>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void setWeave(const std::vector<std::string> &rows) {
    const int h = int(rows.size()), w = int(rows[0].size());
    weaveState.weave = BitMatrix();
    allocMatrix(&weaveState.weave, w, h);
    weaveState.ends = w;
    weaveState.picks = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&weaveState.weave, x, y, rows[size_t(y)][size_t(x)] == '1');
}

// fabric 0: plain weave; 1: 8-end satin with float shading; 2: 2/2 twill.
void setUp(int fabric, int quality) {
    static bool started = false;
    if (!started) {
        qbase::seedRandom(1);
        fillIrregularityTable();
        buildYarnShadeMaps();
        makeThreadColourTables();
        for (int k = 0; k < kYarnRecords; ++k) resetYarnRecord(&yarnTable[k]);
        started = true;
    }
    if (fabric == 0)
        setWeave({"1.", ".1"});
    else if (fabric == 2)
        setWeave({"11..", ".11.", "..11", "1..1"});
    else
        setWeave({"1111.111", "11.11111", "1111111.", "1.111111", "11111.11", ".1111111", "111.1111", "111111.1"});
    setPatternFromText(0, "4A2B");
    rebuildThreadSequence(0);
    setPatternFromText(1, "3a3b");
    rebuildThreadSequence(1);
    fabricProperties.warpDensity = fabricProperties.weftDensity = 300;
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = fabric == 1 ? 1 : 0;
    simulationShown = 1;
    colouredWeaveFlag = 1;
    viewKind = 11 + quality;
    viewZoomThousandths = 2000;
    SimulationQuality = uint8_t(quality);
    setRenderTestSeed(1, 5);
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    buildFloatTablesForked();
    updateFloatTables();
    prepareRenderTables();
}

uint64_t checksum(const std::vector<uint8_t> &px) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : px) h = (h ^ b) * 1099511628211ull;
    return h;
}

void report(benchmark::State &state, const std::vector<uint8_t> &px, int quality) {
    const double pixels = double(kWidth) * kHeight;
    state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns/sample"] =
        benchmark::Counter(pixels * double(1 << quality) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    state.counters["checksum"] = double(checksum(px) & 0xFFFFFFFFFFFFull);
}

void BM_RenderQuality(benchmark::State &state) {
    const int fabric = int(state.range(0)), quality = int(state.range(1));
    setUp(fabric, quality);
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        SimulationQuality = uint8_t(quality);
        seedRenderBand(0, 0);
        renderFabric(px.data(), kWidth * 4, 4, 0, 0, kWidth, kHeight, kHeight, 96000, 96000, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    report(state, px, quality);
    state.SetLabel(fabric ? "satin, float shading" : "plain");
}

void BM_RenderBanded(benchmark::State &state) {
    const int fabric = int(state.range(0)), workers = int(state.range(1));
    setUp(fabric, 2);
    ProcessCount = workers;
    makeHeadlessSegment();
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        SimulationQuality = 2;
        renderFabricBands(px.data(), kWidth * 4, 4, 0, 0, kWidth, kHeight, kHeight, 96000, 96000, 0, 0, 0, workers);
        benchmark::ClobberMemory();
    }
    report(state, px, 2);
    state.counters["workers"] = workers;
    state.counters["cores"] = double(sysconf(_SC_NPROCESSORS_ONLN));
    state.SetLabel(fabric ? "satin, float shading" : "plain");
    ProcessCount = 1;
}

constexpr int kTwill = 2000;

// The twill by `workers` forked processes (mode 0) or threads (mode 1).
void BM_TwillWorkers(benchmark::State &state) {
    const int threads = int(state.range(0)), workers = int(state.range(1));
    setUp(2, 2);
    ProcessCount = workers;
    makeHeadlessSegment();
    std::vector<uint8_t> px(size_t(kTwill) * kTwill * 4);
    for (auto _ : state) {
        SimulationQuality = 2;
        if (threads)
            renderFabricThreads(px.data(), kTwill * 4, 4, 0, 0, kTwill, kTwill, kTwill, 96000, 96000, 0, 0, 0, workers);
        else
            renderFabricBands(px.data(), kTwill * 4, 4, 0, 0, kTwill, kTwill, kTwill, 96000, 96000, 0, 0, 0, workers);
        benchmark::ClobberMemory();
    }
    state.counters["checksum"] = double(checksum(px) & 0xFFFFFFFFFFFFull);
    state.SetLabel(threads ? "threads" : "processes");
    ProcessCount = 1;
}

}  // namespace

BENCHMARK(BM_RenderQuality)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_RenderQuality)
    ->ArgsProduct({{0, 1}, {5, 6, 7, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RenderBanded)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

BENCHMARK(BM_TwillWorkers)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

int main(int argc, char **argv) {
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    printf("cores: %ld, load average %.1f\n", sysconf(_SC_NPROCESSORS_ONLN), load[0]);
    for (int n : {1, 2, 4, 8}) {
        const double p = collect.time("BM_TwillWorkers/0/" + std::to_string(n)),
                     t = collect.time("BM_TwillWorkers/1/" + std::to_string(n));
        if (p > 0 && t > 0) printf("twill 2000 x 2000, %d workers: threads over processes, time ratio %.2f\n", n, t / p);
    }
    return 0;
}
