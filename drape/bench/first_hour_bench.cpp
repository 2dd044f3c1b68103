// A new user's steps on a 4000 x 3000 model, through the program's own
// paths: opening the model (a PNG), a flood seed, a tolerance change, a
// texture on the finished flood region (the region rendered again), the
// real-size apply (every texture scale, the drape again) and one undo of a
// mapping edit (the region copied back and rendered again).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "drape/files.h"
#include "drape/flood.h"
#include "drape/mantel.h"
#include "drape/textures.h"
#include "drape/undo.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// A garment of one colour with a little noise over the left 60 %, a noisy
// background beside it.
bool writeModel(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    std::vector<unsigned char> row(size_t(kW) * 3);
    unsigned seed = 7;
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            seed = seed * 1103515245u + 12345u;
            int n = int((seed >> 16) % 9) - 4;
            bool garment = x < kW * 6 / 10;
            row[3 * x] = static_cast<unsigned char>(garment ? 150 + n : (seed >> 8) & 255);
            row[3 * x + 1] = static_cast<unsigned char>(garment ? 60 + n : (seed >> 12) & 255);
            row[3 * x + 2] = static_cast<unsigned char>(garment ? 70 - n : 30);
        }
        fwrite(row.data(), 1, row.size(), f);
    }
    return fclose(f) == 0;
}

bool writeTexture(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", 256, 256);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) fputc((x * 3) & 255, f), fputc((y * 5) & 255, f), fputc((x ^ y) & 255, f);
    return fclose(f) == 0;
}

std::string gFolder, gModelPng;

bool prepare()
{
    if (!gModelPng.empty()) return true;
    adlibInitLoader();
    libInitColors();
    texturesInitNoGUI();
    initRegionDataNoGUI();
    initUndoStacks();
    drapeBatch = true;  // no window: the loads do the engine's and the program's work only
    char dir[] = "/tmp/first_hour_bench_XXXXXX";
    if (!mkdtemp(dir)) return false;
    gFolder = dir;
    std::string ppm = gFolder + "/model.ppm", texture = gFolder + "/silk.ppm";
    if (!writeModel(ppm) || !writeTexture(texture) || doLoad(ppm.c_str(), kLoadModel) != 0) return false;
    // The model as users have it: a PNG.
    gModelPng = gFolder + "/model.png";
    setImageFormat(1);
    if (saveDrapeImage(gModelPng.c_str(), 0, 1) != 0) return false;
    unlink(ppm.c_str());
    setCurTexturePos(0);
    if (loadDrapeFile(texture.c_str(), kLoadTexture) != 1 || !getTextures()[0]) return false;
    setCurTexturePos(0);
    return true;
}

// A finished flood region over the garment with the texture on map 0.
DrapeRegion *floodedGarment()
{
    initAgainRegionDataNoGUI();
    clearUndoStacks();
    if (!startFloodRegion() || addFloodSeed(100, 100, 20) < 0) return nullptr;
    finishFloodRegion();
    DrapeRegion *g = getRegionPointer()[0];
    if (!g) return nullptr;
    g->rendered = 1;
    g->maps[0].mode = kMapTexture;
    g->maps[0].texture = getTextures()[0];
    renderDrape();
    return g;
}

void BM_OpenModel(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    for (auto _ : state) {
        setLoadProject(false);
        if (loadDrapeFile(gModelPng.c_str(), kLoadModel) != 1 || getImageX() != kW)
            return state.SkipWithError("not loaded");
    }
}

void BM_FloodSeed(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    for (auto _ : state) {
        state.PauseTiming();
        initAgainRegionDataNoGUI();
        clearUndoStacks();
        startFloodRegion();
        state.ResumeTiming();
        if (addFloodSeed(100, 100, 20) < 0) return state.SkipWithError("no part");
    }
    initAgainRegionDataNoGUI();
}

void BM_ToleranceChange(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    initAgainRegionDataNoGUI();
    clearUndoStacks();
    startFloodRegion();
    addFloodSeed(100, 100, 20);
    int t = 0;
    for (auto _ : state) setFloodTolerance(t++ % 2 ? 20 : 24);
    initAgainRegionDataNoGUI();
}

void BM_TextureOnFloodRegion(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    DrapeRegion *g = floodedGarment();
    if (!g) return state.SkipWithError("no region");
    int k = 0;
    for (auto _ : state) {
        g->maps[0].angle = k++ % 2 ? 0 : 15;
        renderDrapeRect(g->boxX, g->boxY, g->boxWidth, g->boxHeight);
    }
    initAgainRegionDataNoGUI();
}

void BM_RealSizeApply(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    if (!floodedGarment()) return state.SkipWithError("no region");
    *getMsize() = MeasureRecord{0, 0, 300, 0, 100.0, 100.0, kUnitCentimetre, 1, 0};
    calcValues(getMsize(), 10);
    for (auto _ : state) {
        applyAllTextureScales();
        renderDrape();
    }
    initAgainRegionDataNoGUI();
}

void BM_UndoMappingEdit(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    DrapeRegion *g = floodedGarment();
    if (!g) return state.SkipWithError("no region");
    for (auto _ : state) {
        state.PauseTiming();
        takeSnapshot(0, kSnapRegion);
        getRegionPointer()[0]->maps[0].scale = 50;
        state.ResumeTiming();
        if (!undoRegionEdit()) return state.SkipWithError("nothing undone");
        g = getRegionPointer()[0];
        renderDrapeRect(g->boxX, g->boxY, g->boxWidth, g->boxHeight);
    }
    initAgainRegionDataNoGUI();
}

}  // namespace

BENCHMARK(BM_OpenModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FloodSeed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ToleranceChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TextureOnFloodRegion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RealSizeApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UndoMappingEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
