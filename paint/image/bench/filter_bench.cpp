// Filter engine speed on 4096 x 4096 indexed and 24-bit images, in megapixels
// per second, and ImageMagick's time for the nearest operations (-roll for
// the rotation, -spread for the disc scatter) on the same image with one
// thread, its read and write timed apart (the time of a plain read and null
// write is taken off).
#include "pictolimage.h"

#include <qbase/process.h>
#include <qbase/random.h>
#include <qbase/tempdir.h>

#include <benchmark/benchmark.h>

#include "magick_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs applyFilter in place on one shared synthetic picture per depth, and passes the same
// picture, freshly built and unfiltered, to ImageMagick through a raw file. The shared pictures
// are built on first use and kept, so each filter run starts from the pixels the previous one
// left. The benchmark arguments pick filter type and depth, and the type selects the option
// values.
constexpr int kSize = 4096;

// Regions of 128 x 128 pixels in eight colours: large uniform areas with
// borders in both directions.
PictolImage makeImage(int depth)
{
    PictolImage img;
    img.create(kSize, kSize, 8);
    img.data()->colorCount = 16;
    for (int i = 0; i < 16; ++i) img.colorTable()[i] = qRgb(i * 16, 255 - i * 16, (i * 77) & 255);
    for (int y = 0; y < kSize; ++y) {
        uint8 *row = img.scanLine(y);
        // Neighbouring blocks always differ, as a step right adds 3 and a step down 5, modulo 8:
        // block (1, 0) is 3, (0, 1) is 5, (1, 1) is 0. Only indices 0 to 7 of the 16 colours
        // occur.
        for (int x = 0; x < kSize; ++x) row[x] = uint8(((x / 128) * 3 + (y / 128) * 5) % 8);
    }
    if (depth == 24) img.convertTo(2);
    return img;
}

PictolImage &image(int depth)
{
    static PictolImage indexed = makeImage(8), rgb = makeImage(24);
    return depth == 8 ? indexed : rgb;
}

struct Options {
    int x, y, t;
    bool c1, c2, c3;
};

Options optionsFor(int type)
{
    switch (type) {
    case 0: case 2: return {0, 4, 8, false, false, false};
    case 9: return {4, 4, 0, false, false, false};
    case 13: return {0, 0, 0, false, false, false};
    case 20: return {37, 0, 0, false, false, false};
    case 24: return {0, 4, 0, false, false, false};
    case 34: return {16, 0, 0, false, false, false};
    case 36: return {0, 0, 1000, false, false, false};
    case 45: return {30, 30, 1, false, false, false};
    case 46: return {300, 400, 0, false, false, false};
    case 52: case 72: return {5, 5, 9999, false, false, false};  // 50000 shapes
    default: return {0, 0, 0, false, false, false};
    }
}

void BM_Filter(benchmark::State &state)
{
    const int type = int(state.range(0)), depth = int(state.range(1));
    PictolImage &img = image(depth);
    const Options o = optionsFor(type);
    uint8 protect[256] = {};
    // Index 7 does occur in the indexed picture: block (5, 0) gives 15 % 8 = 7.
    protect[7] = 1;
    // Palette indices at depth 8, packed colour values at depth 24.
    const int fg = depth == 8 ? 1 : 0xFF0000, bg = depth == 8 ? 3 : 0x0000FF;
    // Seeded once, outside the timed loop: later iterations continue the sequence instead of
    // repeating it.
    qbase::seedRandom(1);
    for (auto _ : state) {
        img.applyFilter(protect, true, type, fg, bg, o.x, o.y, o.t, o.c1, o.c2, o.c3);
        benchmark::DoNotOptimize(img.bits());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kSize * kSize / 1e6,
                                                 benchmark::Counter::kIsRate);
}

// ----------------------------------------------------------------- ImageMagick

std::string rawFile(int depth)
{
    static std::string paths[2];
    std::string &path = paths[depth == 8 ? 0 : 1];
    if (path.empty()) {
        path = qbase::makeTempFile("filterbench", depth == 8 ? ".gray" : ".rgb");
        FILE *f = std::fopen(path.c_str(), "wb");
        const PictolImage img = makeImage(depth);
        if (f) {
            // One write of the whole store gives a valid raw file only while rows have no padding;
            // they hold 4096 or 12288 bytes of pixels, both multiples of 4. At depth 8 the indices
            // themselves become the grey levels.
            std::fwrite(img.bits(), 1, size_t(img.numBytes()), f);
            std::fclose(f);
        }
    }
    return path;
}

void magick(benchmark::State &state, int depth, const std::vector<std::string> &op)
{
    const std::string in = (depth == 8 ? "gray:" : "rgb:") + rawFile(depth);
    if (!magickbench::timeOperation(state, kSize, in, op)) return;
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kSize * kSize / 1e6,
                                                 benchmark::Counter::kIsRate);
}

// Shifts by 37 columns, the x option of filter type 20.
void BM_MagickRoll(benchmark::State &state) { magick(state, int(state.range(0)), {"-roll", "-37+0"}); }
void BM_MagickSpread(benchmark::State &state) { magick(state, 8, {"-spread", "4"}); }

}  // namespace

// Ten types at both depths plus two at depth 8 only: 22 runs.
BENCHMARK(BM_Filter)
    ->ArgsProduct({{0, 2, 9, 13, 20, 24, 34, 46, 52, 72}, {8, 24}})
    ->Args({36, 8})
    ->Args({45, 8})
    ->Unit(benchmark::kMillisecond);
// Manual time is needed because timeOperation reports a difference of process times, which the
// harness clock cannot see.
BENCHMARK(BM_MagickRoll)->Arg(8)->Arg(24)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickSpread)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
