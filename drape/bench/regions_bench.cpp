// The region editor's costs: the mask of a 4999-point outline over a
// 6000 x 4000 model (makeVectorBitmap), and a hit test over 500 regions
// (hitRegion), in one process.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "drape/regions.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/qdrape.h"

namespace {

// A 6000 x 4000 model, loaded once (a PPM written here: no outside tool).
bool loadModel()
{
    // -1 not tried yet, 0 failed, 1 loaded. A failure is kept too, so later benchmarks skip at
    // once instead of loading again.
    static int loaded = -1;
    if (loaded >= 0) return loaded == 1;
    char dir[] = "/tmp/regions_bench_XXXXXX";
    if (!mkdtemp(dir)) return (loaded = 0) == 1;
    std::string path = std::string(dir) + "/model.ppm";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return (loaded = 0) == 1;
    const int w = 6000, h = 4000;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::string row(static_cast<size_t>(w) * 3, '\x80');
    for (int y = 0; y < h; y++) fwrite(row.data(), 1, row.size(), f);
    fclose(f);
    // The width is checked as well as the result, so a different picture left in the engine does
    // not pass for this model.
    loaded = doLoad(path.c_str(), kLoadModel) == 0 && getImageX() == w ? 1 : 0;
    unlink(path.c_str());
    rmdir(dir);
    return loaded == 1;
}

// Draws a closed star around (cx, cy): even points lie at radius r1, odd ones at r2. With 40
// points, 600 and 300 give 20 tips and 20 notches.
void setOutline(DrapeRegion *g, int points, int cx, int cy, int r1, int r2)
{
    for (int i = 0; i < points; i++) {
        double a = 2 * M_PI * i / points;
        int r = i % 2 ? r2 : r1;
        g->points[2 * i] = cx + static_cast<int>(std::lround(r * std::cos(a)));
        g->points[2 * i + 1] = cy + static_cast<int>(std::lround(r * std::sin(a)));
    }
    g->pointCount = points;
    // The first point is repeated behind the last without being counted, so the array needs room
    // for points + 1 pairs.
    g->points[2 * points] = g->points[0];
    g->points[2 * points + 1] = g->points[1];
}

void BM_MaskOf4999PointOutline(benchmark::State &state)
{
    if (!loadModel()) {
        state.SkipWithError("no model");
        return;
    }
    initAgainRegionDataNoGUI();
    DrapeRegion *g = newDrapeRegion();
    // The tips reach from y = -990 to 4990, so the outline also runs outside the model's 4000
    // rows.
    setOutline(g, kMaxRegionPoints, 3000, 2000, 2990, 1500);  // nearly the whole model
    for (auto _ : state) {
        int changed = 0;
        makeVectorBitmap(g, 1.0, &changed);
        benchmark::DoNotOptimize(changed);
    }
    freeDrapeRegion(g);
}
BENCHMARK(BM_MaskOf4999PointOutline)->Unit(benchmark::kMillisecond);

void BM_HitOver500Regions(benchmark::State &state)
{
    if (!loadModel()) {
        state.SkipWithError("no model");
        return;
    }
    initAgainRegionDataNoGUI();
    // 500 overlapping 40-point regions over the model, the bottom one the
    // whole model.
    for (int i = 0; i < kMaxRegions; i++) {
        // Each region is opened, outlined and given its mask before the region count is raised to
        // include it.
        initNextRegion(1);
        DrapeRegion *g = getRegionPointer()[i];
        if (i == 0) setOutline(g, 4, 3000, 2000, 3000, 3000);
        else setOutline(g, 40, 300 + (i * 97) % 5400, 300 + (i * 61) % 3400, 600, 300);
        makeVectorBitmap(g, 1.0, nullptr);
        setDrawingRegion(false);
        setPLastRegion(i + 1);
    }
    int k = 0;
    for (auto _ : state) {
        // The steps scatter the hits in a repeatable order and keep them inside the model, x in
        // 100..5899 and y in 100..3899: k = 19 gives x = 100 + 5947 mod 5800 = 247 and y = 3843.
        int x = 100 + (k * 313) % 5800, y = 100 + (k * 197) % 3800;
        k++;
        benchmark::DoNotOptimize(hitRegion(x, y));
    }
    initAgainRegionDataNoGUI();
}
BENCHMARK(BM_HitOver500Regions)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
