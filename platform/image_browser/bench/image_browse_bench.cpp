// The image browser's speed: the preview's strip renderer filling a
// 1920 x 1080 window from a 6000 x 4000 RGB and RGB-with-alpha image at
// zoom 1, zoom -4 and fit, into 4- and 2-byte pixels, against a bare memcpy
// of the same output bytes; and sorting and filtering 3000 records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image_browser/image_browse.h"
#include "image_browser/image_preview.h"

namespace {

constexpr int kImageWidth = 6000, kImageHeight = 4000, kWindowWidth = 1920, kWindowHeight = 1080, kStrip = 512;

// Each buffer is filled on its first use and kept for the whole process, so its 72,000,000 bytes
// (3 channels) or 96,000,000 (4) are made outside the timed loops and shared by later runs.
const std::vector<unsigned char> &source(int channels) {
    static std::vector<unsigned char> rgb, rgba;
    std::vector<unsigned char> &v = channels == 4 ? rgba : rgb;
    if (v.empty()) {
        v.resize(size_t(kImageWidth) * kImageHeight * size_t(channels));
        // The fixed seed gives the same pixels in each process; bits 16 to 23 are taken because
        // the low bits of such a generator repeat after short periods.
        unsigned seed = 1;
        for (size_t i = 0; i < v.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            v[i] = uint8_t(seed >> 16);
        }
    }
    return v;
}

// range(0): channels 3 or 4; range(1): output bytes 2 or 4; range(2): zoom
// (0 = fit).
void BM_PreviewFrame(benchmark::State &state) {
    const int channels = int(state.range(0)), bpp = int(state.range(1)), zoom = int(state.range(2));
    const std::vector<unsigned char> &pixels = source(channels);
    PreviewImage im;
    im.pixels = pixels.data();
    im.width = kImageWidth;
    im.height = kImageHeight;
    im.type = channels == 4 ? 7 : 2;
    im.bytesPerRow = kImageWidth * channels;
    PreviewView v;
    v.repeat = false;
    // The fit scale is computed once, before timing, and v.zoom then keeps its default.
    if (zoom == 0) {
        v.fit = true;
        previewFitZoom(kWindowWidth, kWindowHeight, kImageWidth, kImageHeight, &v.fitScale);
    } else {
        v.zoom = zoom;
    }
    const int stride = kWindowWidth * bpp;
    std::vector<unsigned char> strip(size_t(stride) * kStrip);
    for (auto _ : state) {
        // Tops are 0, 512 and 1024, with 512, 512 and 56 rows; the one strip buffer is overwritten
        // each time, so it needs room for one full strip only.
        for (int top = 0; top < kWindowHeight; top += kStrip) {
            const int rows = std::min(kStrip, kWindowHeight - top);
            renderPreviewStrip(im, v, 0, top, kWindowWidth, rows, bpp, strip.data(), stride);
            benchmark::DoNotOptimize(strip.data());
        }
    }
    // Counts output bytes, not source bytes, so the rate can be set against the memcpy run: 1920 x
    // 1080 x 4 is 8,294,400 bytes per iteration. The cast comes first to keep the product in 64
    // bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWindowWidth * kWindowHeight * bpp);
}
BENCHMARK(BM_PreviewFrame)
    ->ArgNames({"channels", "bytes", "zoom"})
    ->ArgsProduct({{3, 4}, {4, 2}, {1, -4, 0}})
    ->Unit(benchmark::kMillisecond);

// The same output bytes copied from memory in strips.
void BM_PreviewFrameMemcpy(benchmark::State &state) {
    const int bpp = int(state.range(0));
    const int stride = kWindowWidth * bpp;
    std::vector<unsigned char> from(size_t(stride) * kWindowHeight, 7), strip(size_t(stride) * kStrip);
    for (auto _ : state) {
        for (int top = 0; top < kWindowHeight; top += kStrip) {
            const int rows = std::min(kStrip, kWindowHeight - top);
            // Reads advance through the whole frame while writes reuse the strip, as the
            // renderer's output does.
            std::memcpy(strip.data(), from.data() + size_t(top) * size_t(stride), size_t(rows) * size_t(stride));
            benchmark::DoNotOptimize(strip.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWindowWidth * kWindowHeight * bpp);
}
BENCHMARK(BM_PreviewFrameMemcpy)->ArgName("bytes")->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond);

// 3000 records of mixed sizes, types and names.
void makeRecords(int n) {
    // Records are appended to the global browser state, so the reset has to come before the loop.
    resetImageBrowseForTesting();
    ImageBrowseState &b = imageBrowse;
    unsigned seed = 11;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        char name[40];
        // The index at the end keeps names distinct even where seed % 9973 repeats.
        std::snprintf(name, sizeof name, "%s%u_%d.png", (seed >> 5) % 3 ? "cloth" : "Blue", seed % 9973, i);
        BrowseImageRecord r{};
        // The record keeps this pointer after the local buffer is gone, so the name needs its own
        // heap copy.
        r.name = strdup(name);
        r.width = 10 + seed % 3000;
        r.height = 10 + (seed >> 10) % 3000;
        r.colourType = uint8_t((seed >> 3) % 4 == 3 ? 7 : (seed >> 3) % 4);
        r.colours = uint8_t(seed >> 12);
        r.format = uint8_t(1 + (seed >> 7) % 20);
        r.size = seed % 10000000;
        r.time = int32_t(1600000000 + seed % 100000000);
        r.dpiX = r.dpiY = (seed >> 4) % 2 ? 300000 : 0;
        r.visible = 1;
        b.records.push_back(r);
    }
}

// range(0): sort key; range(1): the filter on (width and height over 100,
// colour count below 16, the name text "blue").
void BM_ImageSortAndFilter(benchmark::State &state) {
    makeRecords(3000);
    ImageBrowseState &b = imageBrowse;
    b.sortKey = int(state.range(0));
    b.filterFlag = int(state.range(1));
    if (b.filterFlag) {
        // Sizes run from 10 to 3009 and colour bytes from 0 to 255, so few records fall at or
        // under 100, while only about one in sixteen has a colour byte below 16.
        b.rules[0] = {3, 0, 100};
        b.rules[1] = {5, 1, 16};
        b.filterText = "blue";
    }
    for (auto _ : state) {
        sortImagePositionMap();
        benchmark::DoNotOptimize(b.positionMap.data());
    }
    // Reported so that a time can be read against the number of records left visible.
    state.counters["visible"] = b.visibleCount;
}
BENCHMARK(BM_ImageSortAndFilter)
    ->ArgNames({"key", "filter"})
    ->ArgsProduct({{0, 4, 7, 12}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
