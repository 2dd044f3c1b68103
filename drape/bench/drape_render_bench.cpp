// The drape renderer on a 6000 x 4000 model with a 317 x 241 texture, in one
// process: one region covering the model as a texture map (scale 100, angle
// 0, shade off; scale 73, angle 30, shade on; adaptive), as a colour map
// with shade on; 500 regions (25 x 20 rectangles) as texture maps; the
// 500 x 500 area a texture drag re-renders; the whole drape rebuilt as after
// a project load. Each case also copies the same bytes with memcpy, the
// reference figure ("memcpy_Mpx/s").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"

namespace {

constexpr int kW = 6000, kH = 4000, kTW = 317, kTH = 241;

bool writePpm(const std::string &path, int w, int h, int seed)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) row[3 * x + c] = static_cast<unsigned char>((x * (3 + c) + y * (5 + seed) + c * 40) & 255);
        fwrite(row.data(), 1, row.size(), f);
    }
    return fclose(f) == 0;
}

// The model and the texture, loaded once.
bool setUp()
{
    static int done = -1;
    if (done >= 0) return done == 1;
    done = 0;
    adlibInitLoader();
    libInitColors();
    texturesInitNoGUI();
    initRegionDataNoGUI();
    char dir[] = "/tmp/drape_render_bench_XXXXXX";
    if (!mkdtemp(dir)) return false;
    std::string model = std::string(dir) + "/model.ppm", texture = std::string(dir) + "/texture.ppm";
    bool ok = writePpm(model, kW, kH, 1) && writePpm(texture, kTW, kTH, 2) && doLoad(model.c_str(), kLoadModel) == 0 &&
              doLoad(texture.c_str(), kLoadTexture) == 0 && getImageX() == kW;
    unlink(model.c_str());
    unlink(texture.c_str());
    rmdir(dir);
    done = ok ? 1 : 0;
    return ok;
}

DrapeRegion *rectRegion(int index, int x, int y, int w, int h)
{
    DrapeRegion *g = newDrapeRegion();
    int pts[10] = {x, y, x + w, y, x + w, y + h, x, y + h, x, y};
    std::memcpy(g->points, pts, sizeof pts);
    g->pointCount = 4;
    g->rendered = 1;
    makeVectorBitmap(g, 1.0, nullptr);
    getRegionPointer()[index] = g;
    setPLastRegion(std::max(getPLastRegion(), index + 1));
    return g;
}

void texture(RegionMap &m, int scale, int angle, int shade)
{
    m.mode = kMapTexture;
    m.texture = getTextures()[0];
    m.scale = scale;
    m.angle = angle;
    m.shade = shade;
    m.offsetX = 11;
    m.offsetY = 7;
}

// The regions of a case: one covering region, or the 25 x 20 grid.
void makeRegions(bool grid)
{
    initAgainRegionDataNoGUI();
    setCurMap(0);
    if (!grid) {
        rectRegion(0, 0, 0, kW, kH);
        return;
    }
    const int cw = kW / 25, ch = kH / 20;
    for (int j = 0; j < 20; j++)
        for (int i = 0; i < 25; i++) {
            DrapeRegion *g = rectRegion(j * 25 + i, i * cw, j * ch, cw, ch);
            texture(g->maps[0], 100 - (i + j) % 30, (i * 7 + j * 3) % 60 - 30, (i + j) % 3);
        }
}

// memcpy of the bytes the case draws, as a reference in M pixels/s.
void memcpyReference(benchmark::State &state, size_t pixels)
{
    static std::vector<unsigned char> from, to;
    from.assign(pixels * 3, 1);
    to.assign(pixels * 3, 0);
    auto t0 = std::chrono::steady_clock::now();
    const int rounds = 5;
    for (int i = 0; i < rounds; i++) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
    state.counters["memcpy_Mpx/s"] = static_cast<double>(pixels) / s / 1e6;
}

void finish(benchmark::State &state, size_t pixels)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pixels) / 1e6, benchmark::Counter::kIsRate);
    memcpyReference(state, pixels);
}

// A covering region: arg 0 texture 100/0 off, 1 texture 73/30 on, 2
// adaptive, 3 colour map with shade on.
void BM_Cover(benchmark::State &state)
{
    if (!setUp()) return state.SkipWithError("no model");
    makeRegions(false);
    RegionMap &m = getRegionPointer()[0]->maps[0];
    switch (state.range(0)) {
    case 0: texture(m, 100, 0, kShadeOff); break;
    case 1: texture(m, 73, 30, kShadeOn); break;
    case 2: texture(m, 73, 30, kShadeAdaptive); break;
    default:
        m.mode = kMapColour;
        m.shade = kShadeOn;
        m.colour.screenR = 200, m.colour.screenG = 90, m.colour.screenB = 30;
        break;
    }
    for (auto _ : state) {
        if (m.mode == kMapTexture) renderImageRegion(0, 0, 0, kW, kH);
        else renderColorRegion(0, 0, kW, 0, kH);
        benchmark::ClobberMemory();
    }
    finish(state, static_cast<size_t>(kW) * kH);
}
BENCHMARK(BM_Cover)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 500 regions, each drawn over its box.
void BM_Grid500(benchmark::State &state)
{
    if (!setUp()) return state.SkipWithError("no model");
    makeRegions(true);
    for (auto _ : state) {
        for (int r = 0; r < 500; r++) {
            const DrapeRegion *g = getRegionPointer()[r];
            renderImageRegion(r, g->boxX, g->boxY, g->boxWidth, g->boxHeight);
        }
        benchmark::ClobberMemory();
    }
    finish(state, static_cast<size_t>(kW) * kH);
}
BENCHMARK(BM_Grid500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The area of a texture drag on the covering region (angle 30, shade on).
void BM_DragArea(benchmark::State &state)
{
    if (!setUp()) return state.SkipWithError("no model");
    makeRegions(false);
    texture(getRegionPointer()[0]->maps[0], 73, 30, kShadeOn);
    int k = 0;
    for (auto _ : state) {
        getRegionPointer()[0]->maps[0].offsetX = k++ % kTW;
        renderImageRegion(0, 2750, 1750, 500, 500);
        benchmark::ClobberMemory();
    }
    finish(state, 500 * 500);
}
BENCHMARK(BM_DragArea)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole drape as after a project load: the model restored, every one of
// the 500 regions drawn.
void BM_Rebuild(benchmark::State &state)
{
    if (!setUp()) return state.SkipWithError("no model");
    makeRegions(true);
    for (auto _ : state) {
        renderDrape();
        benchmark::ClobberMemory();
    }
    finish(state, static_cast<size_t>(kW) * kH);
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
