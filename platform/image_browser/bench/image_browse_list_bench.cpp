// The image browser's sort, filter and list text over 3000 records: the
// position map sorted by name, by width and by colours; the filter with two
// rules and the name text; the grid's text for the list view (goal: sort
// and filter under 5 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "image_browser/image_browse.h"

namespace {

void makeRecords(int n) {
    resetImageBrowseForTesting();
    imageBrowseTexts.formatName = [](int f) { return f == 3 ? "PNG" : "TIFF"; };
    ImageBrowseState &b = imageBrowse;
    unsigned seed = 11;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        char name[48];
        std::snprintf(name, sizeof name, "scan%u_blue%d.png", seed % 9973, i);
        BrowseImageRecord r{};
        r.name = strdup(name);
        r.width = 100 + seed % 4000;
        r.height = 100 + (seed >> 8) % 4000;
        r.colourType = uint8_t(seed % 3 == 0 ? 1 : 2);
        r.colours = uint8_t(seed >> 4);
        r.format = uint8_t(seed % 2 ? 3 : 5);
        r.time = int32_t(1600000000 + seed % 10000000);
        r.size = seed % 5000000;
        r.dpiX = r.dpiY = 300000;
        r.visible = 1;
        b.records.push_back(r);
    }
    b.subFolders = {""};
}

void BM_ImageSort(benchmark::State &state) {
    makeRecords(3000);
    imageBrowse.sortKey = int(state.range(0));
    for (auto _ : state) sortImagePositionMap();
}
BENCHMARK(BM_ImageSort)->Arg(0)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_ImageFilterAndSort(benchmark::State &state) {
    makeRecords(3000);
    ImageBrowseState &b = imageBrowse;
    b.filterFlag = 1;
    b.filterText = "blue1";
    b.rules[0] = {3, 0, 500};   // width and height greater than 500
    b.rules[1] = {5, 1, 200};   // colour count less than 200
    for (auto _ : state) sortImagePositionMap();
    state.counters["visible"] = b.visibleCount;
}
BENCHMARK(BM_ImageFilterAndSort)->Unit(benchmark::kMillisecond);

void BM_ImageListText(benchmark::State &state) {
    makeRecords(3000);
    sortImagePositionMap();
    for (auto _ : state) benchmark::DoNotOptimize(makeImageListFill());
}
BENCHMARK(BM_ImageListText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
