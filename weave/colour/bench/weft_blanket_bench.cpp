// Weft blanket build speed: 20 entries of 30 versions at 100 wefts with a
// band of 5 picks and titles (63,000 picks, 600 ends), into the fabric.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "colour/patterns.h"
#include "colour/weft_blanket_build.h"
#include "fabric/fabric_state.h"
#include "fabric/weft_blanket.h"
#include "weave_editor/weave_state.h"

namespace {

// Without an X server: each character a filled box of the font's size, so
// that every title row has pixels to weave.
bool boxTitles(const char *text, int width, int, int fontPixels, std::vector<uint8_t> *pixels) {
    const int height = fontPixels + fontPixels / 4;
    pixels->assign(size_t(width) * size_t(height), 0);
    const int advance = std::max(1, fontPixels * 6 / 10);
    for (int c = 0; text[c] && (c + 1) * advance < width; ++c)
        for (int y = 1; y < fontPixels; ++y)
            for (int x = 1; x < advance - 1; ++x) (*pixels)[size_t(y) * size_t(width) + size_t(c * advance + x)] = 1;
    return true;
}

void BM_BuildWeftBlanket(benchmark::State &state) {
    initPatternRecords();
    initWeftBlanket();
    weftBlanket.fabrics = 20;
    weftBlanket.yarns = 6;
    weftBlanket.separation = "5a";
    weftBlanket.titles = 1;
    fabricProperties.warpDensity = 300;
    fabricProperties.weftDensity = 300;
    renderBlanketTitle = boxTitles;
    for (int i = 0; i < 20; ++i) {
        FabricSnapshot &e = blanketEntry(i);
        allocMatrix(&e.weave.matrix, 8, 8);
        for (int y = 0; y < 8; ++y) setMatrixBit(&e.weave.matrix, (y * 3) % 8, y, 1);
        e.patterns[0].text = "1A";
        e.patterns[0].sequence = {0};
        e.patterns[1].text = "3a 2b 1c";
        e.patterns[1].sequence = {0, 0, 0, 1, 1, 2};
        e.path = "/designs/entry.fab";
        e.wefts = 100;
        e.versions = 30;
        for (int v = 0; v < 30; ++v)
            for (int k = 0; k < 3; ++k) e.weftLayout[v][k] = uint8_t((v + k) % 6);
    }
    int built = 0;
    for (auto _ : state) built += buildWeftBlanket();
    state.counters["ends"] = weaveState.ends;
    state.counters["picks"] = weaveState.picks;
    state.counters["built"] = built;
}
BENCHMARK(BM_BuildWeftBlanket)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
