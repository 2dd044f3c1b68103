// Flood growing and the meshed drape on a 6000 x 4000 model, in one process:
// fill of a part covering the whole model and of one covering a noisy half;
// the drape of one region covering the model through a 4 x 4 vector grid at
// density 8, through an unbent regular grid, and the same region without a
// grid measured beside them.
#include <benchmark/benchmark.h>

#include <cmath>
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

// Model kind 0: one colour with noise of up to 3 per channel; 1: the left
// half so, the right half noisy beyond any tolerance of the left.
bool writeModel(const std::string &path, int kind)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    std::vector<unsigned char> row(size_t(kW) * 3);
    unsigned seed = 5;
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            seed = seed * 1103515245u + 12345u;
            int n = int((seed >> 16) % 7) - 3;
            bool right = kind == 1 && x >= kW / 2;
            row[3 * x] = static_cast<unsigned char>(right ? 200 + n : 60 + n);
            row[3 * x + 1] = static_cast<unsigned char>(right ? (seed >> 8) & 255 : 120 - n);
            row[3 * x + 2] = static_cast<unsigned char>(right ? 40 : 90 + n);
        }
        fwrite(row.data(), 1, row.size(), f);
    }
    return fclose(f) == 0;
}

bool writeTexture(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", kTW, kTH);
    for (int y = 0; y < kTH; y++)
        for (int x = 0; x < kTW; x++) fputc((x * 3) & 255, f), fputc((y * 5) & 255, f), fputc((x + y) & 255, f);
    return fclose(f) == 0;
}

int gLoaded = -1;

bool load(int kind)
{
    if (gLoaded == kind) return true;
    static bool once = false;
    if (!once) {
        adlibInitLoader();
        libInitColors();
        texturesInitNoGUI();
        initRegionDataNoGUI();
        once = true;
    }
    char dir[] = "/tmp/flood_grid_bench_XXXXXX";
    if (!mkdtemp(dir)) return false;
    std::string model = std::string(dir) + "/model.ppm", texture = std::string(dir) + "/texture.ppm";
    bool ok = writeModel(model, kind) && doLoad(model.c_str(), kLoadModel) == 0 && getImageX() == kW;
    if (ok && !getTextures()[0]) ok = writeTexture(texture) && doLoad(texture.c_str(), kLoadTexture) == 0;
    unlink(model.c_str());
    unlink(texture.c_str());
    rmdir(dir);
    gLoaded = ok ? kind : -1;
    return ok;
}

void rate(benchmark::State &state, double pixels)
{
    state.counters["Mpx/s"] = benchmark::Counter(state.iterations() * pixels / 1e6, benchmark::Counter::kIsRate);
}

// Fill: arg 0 the whole model, 1 the noisy half.
void BM_Fill(benchmark::State &state)
{
    int kind = int(state.range(0));
    if (!load(kind)) return state.SkipWithError("no model");
    initAgainRegionDataNoGUI();
    DrapeRegion *g = getRegionPointer()[initNextRegion(0)];
    int part = newFloodPoint(g, 10, 10, 32, 1);
    long grown = 0;
    for (auto _ : state) {
        fill(g, part);
        grown = long(g->floodParts[part]->boxWidth) * g->floodParts[part]->boxHeight;
    }
    state.counters["box_px"] = double(grown);
    rate(state, double(grown));
    initAgainRegionDataNoGUI();
}

DrapeRegion *coveringRegion()
{
    initAgainRegionDataNoGUI();
    setCurMap(0);
    DrapeRegion *g = newDrapeRegion();
    int pts[10] = {0, 0, kW, 0, kW, kH, 0, kH, 0, 0};
    std::memcpy(g->points, pts, sizeof pts);
    g->pointCount = 4;
    g->rendered = 1;
    makeVectorBitmap(g, 1.0, nullptr);
    getRegionPointer()[0] = g;
    setPLastRegion(1);
    RegionMap &m = g->maps[0];
    m.mode = kMapTexture;
    m.texture = getTextures()[0];
    m.scale = 73;
    m.angle = 30;
    return g;
}

// The drape of the covering region: arg 0 without a grid, 1 an unbent
// regular grid (density 8), 2 a 4 x 4 vector grid of bent vectors at
// density 8.
void BM_Drape(benchmark::State &state)
{
    if (!load(0)) return state.SkipWithError("no model");
    DrapeRegion *g = coveringRegion();
    g->density = 8;
    if (state.range(0) == 1 && !initGrid(g)) return state.SkipWithError("no grid");
    if (state.range(0) == 2) {
        g->gridType = GRID_VECTORS;
        for (int set = 0; set < 2; set++)
            for (int i = 0; i < 4; i++) {
                int v = set ? addVertVector(getRegionPointer(), 0) : addHorVector(getRegionPointer(), 0);
                for (int k = 0; k <= 10; k++) {
                    double t = k / 10.0, bend = 60 * std::sin(t * M_PI) * (i % 2 ? 1 : -1);
                    int x = set ? int(200 + i * 1850 + bend) : int(t * (kW - 1));
                    int y = set ? int(t * (kH - 1)) : int(150 + i * 1230 + bend);
                    addVectorPoint(getRegionPointer(), 0, v, x, y);
                }
            }
        if (!initGrid(g)) return state.SkipWithError("no mesh");
    }
    for (auto _ : state) renderDrape();
    rate(state, double(kW) * kH);
    initAgainRegionDataNoGUI();
}

}  // namespace

BENCHMARK(BM_Fill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Drape)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
