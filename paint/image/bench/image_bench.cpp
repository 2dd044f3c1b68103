// Kernel speed on 4096 x 4096 indexed and RGB images, in megapixels per
// second (items/s, one item a source pixel), and ImageMagick's time for the
// quarter turn and the integer enlargement on the same RGB image, with one
// thread, its read and write timed apart (the time of a plain read and null
// write is taken off).
#include "pictolimage.h"

#include <qbase/process.h>
#include <qbase/tempdir.h>

#include <benchmark/benchmark.h>

#include "magick_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int kSize = 4096;

PictolImage makeImage(int depth)
{
    PictolImage img;
    img.create(kSize, kSize, depth);
    std::mt19937 rng(1);
    // Blocks of colour with noise, so that scale2x meets both equal and
    // different neighbours.
    for (int y = 0; y < kSize; ++y) {
        uint8 *row = img.scanLine(y);
        for (int64_t i = 0; i < img.bytesPerLine(); ++i)
            row[i] = uint8(((i / (depth == 8 ? 1 : 3)) / 16 + y / 16) * 37 + ((rng() & 15) == 0 ? 1 : 0));
    }
    if (depth == 8) {
        img.data()->colorCount = 256;
        for (int i = 0; i < 256; ++i) img.colorTable()[i] = qRgb(i, 255 - i, i * 3);
    }
    return img;
}

const PictolImage &image(int depth)
{
    static PictolImage indexed = makeImage(8), rgb = makeImage(24);
    return depth == 8 ? indexed : rgb;
}

void done(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kSize * kSize / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_Rotate90(benchmark::State &state)
{
    const PictolImage &src = image(int(state.range(0)));
    for (auto _ : state) {
        PictolImage img = src;  // shares; rotated90 gives it a new store
        img.rotated90(false);
        benchmark::DoNotOptimize(img.bits());
    }
    done(state);
}

void BM_MultiplyBy2(benchmark::State &state)
{
    const PictolImage &src = image(int(state.range(0)));
    for (auto _ : state) {
        PictolImage img = src;
        img.multipliedX(2);
        img.multipliedY(2);
        benchmark::DoNotOptimize(img.bits());
    }
    done(state);
}

void BM_Scale2x(benchmark::State &state)
{
    const PictolImage &src = image(int(state.range(0)));
    for (auto _ : state) {
        PictolImage img = src;
        img.scaled2x();
        benchmark::DoNotOptimize(img.bits());
    }
    done(state);
}

void BM_CopyRect(benchmark::State &state)
{
    const PictolImage &src = image(int(state.range(0)));
    PictolImage dst = src.copy();
    for (auto _ : state) {
        copyRect(dst, 1, 1, src, 0, 0, -1, -1, true);
        benchmark::DoNotOptimize(dst.bits());
    }
    done(state);
}

void BM_BlendRect(benchmark::State &state)
{
    const PictolImage &src = image(int(state.range(0)));
    PictolImage dst = src.copy();
    for (auto _ : state) {
        blendRect(dst, 0, 0, src, 0, 0, -1, -1, false, nullptr, nullptr, nullptr, 1, 1);
        benchmark::DoNotOptimize(dst.bits());
    }
    done(state);
}

// On RGB every pixel changes; on an indexed image the colour swap renumbers
// every pixel.
void BM_ColourAdjust(benchmark::State &state)
{
    const int depth = int(state.range(0));
    PictolImage img = image(depth).copy();
    for (auto _ : state) {
        if (depth == 24)
            img.adjustChannels(9, nullptr);
        else
            img.swapColors(3, 200);
        benchmark::DoNotOptimize(img.bits());
    }
    done(state);
}

// ----------------------------------------------------------------- ImageMagick

std::string rawRgbFile()
{
    static std::string path;
    if (path.empty()) {
        path = qbase::makeTempFile("bench", ".rgb");
        FILE *f = std::fopen(path.c_str(), "wb");
        const PictolImage &img = image(24);
        if (f) {
            std::fwrite(img.bits(), 1, size_t(img.numBytes()), f);
            std::fclose(f);
        }
    }
    return path;
}

void magick(benchmark::State &state, const std::vector<std::string> &op)
{
    if (magickbench::timeOperation(state, kSize, "rgb:" + rawRgbFile(), op)) done(state);
}

void BM_MagickRotate90(benchmark::State &state) { magick(state, {"-rotate", "90"}); }
void BM_MagickScaleBy2(benchmark::State &state)
{
    magick(state, {"-scale", std::to_string(2 * kSize) + "x" + std::to_string(2 * kSize) + "!"});
}

}  // namespace

BENCHMARK(BM_Rotate90)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiplyBy2)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale2x)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRect)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendRect)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourAdjust)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickRotate90)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickScaleBy2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
