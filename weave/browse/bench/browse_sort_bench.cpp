// Sorting and filtering the browsers' items: 2500 fabric items (by name,
// by date, and a two-rule filter with the name text) and 2000 weave items
// (by name, by weft float, and the filter of width multiples of 4).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "browse/weave_browse.h"
#include "browse/weave_browse_files.h"
#include "browse/weave_browse_sort.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/bit_matrix.h"

namespace {

// makeFabrics points the global fabricItems at this vector, and each item's name points into the
// matching string of gNames, so neither may be resized while a sort or filter uses the list.
std::vector<FabricBrowseItem> gFabrics;
std::vector<std::string> gNames;

void makeFabrics(int n) {
    gFabrics.assign(size_t(n), FabricBrowseItem{});
    // Sized before the loop because the loop stores data() pointers: growing the vector later
    // could move the strings, and short ones keep their characters inside the string object,
    // leaving earlier names dangling.
    gNames.resize(size_t(n));
    unsigned seed = 7;
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so the fixed seed gives the same list on each run.
        // The first step turns 7 into 3429651764, which makes fabric6875_0.tech, time 51764, width
        // 48 and 22 shafts.
        seed = seed * 1103515245u + 12345u;
        char name[32];
        std::snprintf(name, sizeof name, "fabric%u_%d.tech", seed % 9973, i);
        gNames[size_t(i)] = name;
        FabricBrowseItem &f = gFabrics[size_t(i)];
        f.name = gNames[size_t(i)].data();
        f.modifiedTime = int32_t(seed % 100000);
        f.weaveWidth = 4 + seed % 60;
        f.weaveHeight = 4 + (seed >> 8) % 60;
        f.shafts = 2 + seed % 24;
        f.filterRank = 1;
    }
    fabricItems = gFabrics.data();
    fabricItemCount = n;
    // Google Benchmark may call a benchmark function several times to settle its iteration count,
    // so the array of the previous call is released; freeing null does nothing.
    std::free(fabricOrder);
    fabricOrder = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * size_t(n)));
    fabricShownCount = n;
    fabricBrowse.listView = 1;
}

void BM_FabricSort(benchmark::State &state) {
    makeFabrics(2500);
    *getFabricBrowseSortRef() = int(state.range(0));
    for (auto _ : state) sortFabricItems(0);
}
BENCHMARK(BM_FabricSort)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FabricFilterAndSort(benchmark::State &state) {
    makeFabrics(2500);
    fabricBrowse.filterActive = 1;
    fabricSortFilter.rules[0] = {2, 3, 4};
    fabricSortFilter.rules[1] = {5, 0, 4};
    fabricSortFilter.nameText = "7";
    *getFabricBrowseSortRef() = 0;
    for (auto _ : state) {
        applyFabricFilter();
        sortFabricItems(0);
    }
    fabricBrowse.filterActive = 0;
}
BENCHMARK(BM_FabricFilterAndSort)->Unit(benchmark::kMillisecond);

void makeWeaves(int n) {
    freeWeaveBrowseItems();
    WeaveBrowseState &b = weaveBrowse;
    b.items = new WeaveEntry[size_t(n)];
    b.itemCapacity = b.itemCount = n;
    b.order.resize(size_t(n));
    unsigned seed = 3;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        WeaveEntry &e = b.items[i];
        char name[32];
        std::snprintf(name, sizeof name, "weave%u_%d.wif", seed % 997, i);
        e.name = strdup(name);
        // Both sides fall in 4 to 23, the height taken from higher bits so that it does not simply
        // follow the width. The first seed, 3310558080, gives 4 by 11.
        const int w = 4 + int(seed % 20), h = 4 + int((seed >> 8) % 20);
        allocMatrix(&e.matrix, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, ((x * 3 + y * 5 + int(seed)) % 7) < 3);
        b.order[size_t(i)] = i;
    }
    b.visibleCount = n;
}

void BM_WeaveSort(benchmark::State &state) {
    makeWeaves(2000);
    *getWeaveBrowseSortRef() = int(state.range(0));
    computeWeaveBrowseFloats();
    for (auto _ : state) sortWeaveBrowseItems();
}
BENCHMARK(BM_WeaveSort)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_WeaveFilterAndSort(benchmark::State &state) {
    makeWeaves(2000);
    weaveBrowse.filterOn = 1;
    // Widths run from 4 to 23, so multiples of 4 are five of the twenty possible widths: 4, 8, 12,
    // 16 and 20.
    weaveSortFilter.rows[0] = {2, kWeaveMultiple, 4};
    *getWeaveBrowseSortRef() = 3;
    for (auto _ : state) {
        filterWeaveBrowseItems();
        sortWeaveBrowseItems();
    }
    weaveBrowse.filterOn = 0;
}
BENCHMARK(BM_WeaveFilterAndSort)->Unit(benchmark::kMillisecond);

// Find under all 10000 shifts of a 100 x 100 weave against 500 candidates of
// the same size, floats and set bits that match under no shift: the worst
// case, every shift compared with every candidate.
void BM_FindUnderShifts(benchmark::State &state) {
    freeWeaveBrowseItems();
    WeaveBrowseState &b = weaveBrowse;
    constexpr int kN = 100, kCandidates = 500;
    BitMatrix weave;
    allocMatrix(&weave, kN, kN);
    unsigned seed = 11;
    for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Bit 16 is used because the generator's low bits repeat quickly: with an odd
            // multiplier and an odd increment, bit 0 just alternates.
            setMatrixBit(&weave, x, y, (seed >> 16) & 1);
        }
    b.items = new WeaveEntry[kCandidates];
    b.itemCapacity = b.itemCount = kCandidates;
    b.order.resize(kCandidates);
    // With i = 1, column 0 is read from source column 0 and column 1 from 99. The roll wraps at
    // 100, so candidates 0, 100, 200, 300 and 400 hold the same matrix.
    for (int i = 0; i < kCandidates; ++i) {
        WeaveEntry &e = b.items[i];
        e.name = strdup("candidate");
        allocMatrix(&e.matrix, kN, kN);
        // The weave mirrored and rolled by i ends: the same floats and set
        // bits, so every candidate is compared, and equal under no shift.
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x) setMatrixBit(&e.matrix, x, y, getMatrixBit(&weave, (kN - 1 - x + i) % kN, y));
        b.order[size_t(i)] = i;
    }
    b.visibleCount = kCandidates;
    // The matrices were just replaced, so floats worked out for an earlier list must not count as
    // current.
    b.floatsDone = false;
    std::vector<WeaveShiftMatch> matches;
    for (auto _ : state) {
        findWeaveUnderShifts(weave, &matches);
        benchmark::DoNotOptimize(matches.data());
    }
    // Anything but 0 would mean a candidate matched and the run was not the intended worst case.
    state.counters["matches"] = double(matches.size());
}
BENCHMARK(BM_FindUnderShifts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
