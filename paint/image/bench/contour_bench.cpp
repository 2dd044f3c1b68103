// Contour, smoothing and resampling kernels on 4096 x 4096 images, in
// megapixels per second of source pixels, and ImageMagick's time for the
// matching filtered resizes and the disc convolution on the same RGB image,
// with one thread, its read and write timed apart (the time of a plain read
// and null write is taken off). The disc majority of radius 3 on a
// 2000 x 1500 quantised picture runs beside ImageMagick's disc convolution
// and mode filter of the same size on the same pixels; the program ends with
// the ratios and their goal.
#include "contour.h"
#include "resample.h"

#include <qbase/process.h>
#include <qbase/tempdir.h>

#include <benchmark/benchmark.h>
#include "qbench.h"

#include "magick_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int kSize = 4096;

PictolImage makeRgb()
{
    PictolImage img;
    img.create(kSize, kSize, 24);
    std::mt19937 rng(1);
    for (int y = 0; y < kSize; ++y) {
        uint8 *row = img.scanLine(y);
        for (int i = 0; i < 3 * kSize; ++i) row[i] = uint8((i / 48 + y / 16) * 37 + (rng() & 15));
    }
    return img;
}

// Regions of four colours with ragged borders and specks.
PictolImage makeIndexed()
{
    PictolImage img;
    img.create(kSize, kSize, 8);
    img.data()->colorCount = 4;
    for (int i = 0; i < 4; ++i) img.colorTable()[i] = qRgb(60 * i, 255 - 60 * i, 30 * i);
    std::mt19937 rng(2);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            img.setPixelIndex(x, y, (rng() % 10) == 0 ? int(rng() % 4) : (x / 64 + y / 48) % 4);
    return img;
}

// A line drawing: one-pixel grid lines and circles of index 1 on 0.
PictolImage makeDrawing()
{
    PictolImage img;
    img.create(kSize, kSize, 8);
    img.data()->colorCount = 2;
    img.colorTable()[0] = qRgb(255, 255, 255);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int cx = x % 256 - 128, cy = y % 256 - 128, r2 = cx * cx + cy * cy;
            if (x % 128 == 0 || y % 128 == 0 || (r2 >= 90 * 90 && r2 < 93 * 93)) img.setPixelIndex(x, y, 1);
        }
    return img;
}

// A scan quantised to 256 colours: gradients with noise, so that most
// windows hold several colours and no majority (the vote's hard case).
constexpr int kScanW = 2000, kScanH = 1500;
PictolImage makeScan()
{
    PictolImage img;
    img.create(kScanW, kScanH, 8);
    img.data()->colorCount = 256;
    for (int i = 0; i < 256; ++i) img.colorTable()[i] = qRgb(i, (i * 7) & 255, 255 - i);
    std::mt19937 rng(3);
    for (int y = 0; y < kScanH; ++y)
        for (int x = 0; x < kScanW; ++x)
            img.setPixelIndex(x, y, int((x / 40 + y / 30) * 7 + rng() % 6) & 255);
    return img;
}

const PictolImage &scan()
{
    static const PictolImage img = makeScan();
    return img;
}

const PictolImage &rgb()
{
    static const PictolImage img = makeRgb();
    return img;
}
const PictolImage &indexed()
{
    static const PictolImage img = makeIndexed();
    return img;
}
const PictolImage &drawing()
{
    static const PictolImage img = makeDrawing();
    return img;
}

void done(benchmark::State &state)
{
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kSize * kSize / 1e6,
                                                 benchmark::Counter::kIsRate);
}

// range(0): method; range(1): 0 two thirds, 1 one and a half.
int targetSide(int which) { return which == 0 ? kSize * 2 / 3 : kSize * 3 / 2; }

void BM_Resample(benchmark::State &state)
{
    const int side = targetSide(int(state.range(1)));
    rgb();  // made before the timing
    for (auto _ : state) {
        PictolImage out = resample(rgb(), side, side, int(state.range(0)));
        benchmark::DoNotOptimize(out.bits());
    }
    done(state);
}

void BM_AverageRgb30(benchmark::State &state)
{
    PictolImage img = rgb().copy();
    for (auto _ : state) {
        averageRgb(&img, state.range(0) != 0, 30, 30);
        benchmark::DoNotOptimize(img.bits());
    }
    done(state);
}

void BM_AverageContourDisc30(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PictolImage img = indexed().copy();
        indexed().copyInfoTo(&img);
        state.ResumeTiming();
        averageContourDisc(&img, nullptr, false, 30, 30);
        benchmark::DoNotOptimize(img.bits());
    }
    done(state);
}

// The radius 3 vote on the quantised scan (one thread, like the peer).
void BM_AverageContourDisc3(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PictolImage img = scan().copy();
        scan().copyInfoTo(&img);
        state.ResumeTiming();
        averageContourDisc(&img, nullptr, false, 3, 3);
        benchmark::DoNotOptimize(img.bits());
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * kScanW * kScanH / 1e6, benchmark::Counter::kIsRate);
}

void BM_ContourRemoveDisc1500(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PictolImage img = indexed().copy();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const long dx = x - kSize / 2, dy = y - kSize / 2;
                if (dx * dx + dy * dy <= 1500L * 1500) img.setPixelIndex(x, y, 3);
            }
        state.ResumeTiming();
        contourRemove(&img, 3, nullptr, false);
        benchmark::DoNotOptimize(img.bits());
    }
    done(state);
}

void BM_ContourThick999(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PictolImage img = drawing().copy();
        state.ResumeTiming();
        contourThick(&img, 1, unsigned(state.range(0)), nullptr, 999, 999, 0, true, false, false, false, false, false);
        benchmark::DoNotOptimize(img.bits());
    }
    done(state);
}

void BM_ContourAdd999(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PictolImage img = drawing().copy();
        state.ResumeTiming();
        contourAdd(&img, 2, 1, 0, false, unsigned(state.range(0)), false, nullptr, true, false, 999, 999);
        benchmark::DoNotOptimize(img.bits());
    }
    done(state);
}

void BM_ContourThin(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PictolImage img = drawing().copy();
        // Thicken the lines to three pixels so that there is something to thin.
        contourThick(&img, 1, 0x0f, nullptr, 2, 2, 0, true, false, false, false, false, false);
        state.ResumeTiming();
        contourThin(&img, 1);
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
        if (f) {
            std::fwrite(rgb().bits(), 1, size_t(rgb().numBytes()), f);
            std::fclose(f);
        }
    }
    return path;
}

void magick(benchmark::State &state, const std::vector<std::string> &op)
{
    if (magickbench::timeOperation(state, kSize, "rgb:" + rawRgbFile(), op)) done(state);
}

// The scan's indices as a grey raw file, for the peer.
std::string rawScanFile()
{
    static std::string path;
    if (path.empty()) {
        path = qbase::makeTempFile("bench", ".gray");
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f) {
            for (int y = 0; y < kScanH; ++y) std::fwrite(scan().scanLine(y), 1, kScanW, f);
            std::fclose(f);
        }
    }
    return path;
}

// range(0): 0 the disc convolution of radius 3, 1 the 7 x 7 mode.
void BM_MagickScan(benchmark::State &state)
{
    const std::vector<std::string> op =
        state.range(0) == 0 ? std::vector<std::string>{"-define", "convolve:scale=!", "-morphology", "Convolve", "Disk:3"}
                            : std::vector<std::string>{"-statistic", "Mode", "7x7"};
    if (magickbench::timeOperation(state, kScanW, kScanH, "gray:" + rawScanFile(), op))
        state.counters["Mpx/s"] =
            benchmark::Counter(double(state.iterations()) * kScanW * kScanH / 1e6, benchmark::Counter::kIsRate);
}

const char *const kMagickFilter[7] = {"", "Box", "Spline", "Triangle", "Spline", "Catrom", "Lanczos"};

void BM_MagickResize(benchmark::State &state)
{
    const int side = targetSide(int(state.range(1)));
    const std::string geometry = std::to_string(side) + "x" + std::to_string(side) + "!";
    magick(state, {"-filter", kMagickFilter[state.range(0)], "-resize", geometry});
}

void BM_MagickDisc30(benchmark::State &state)
{
    magick(state, {"-define", "convolve:scale=!", "-morphology", "Convolve", "Disk:30"});
}

void resampleArgs(benchmark::internal::Benchmark *b)
{
    for (int m : {1, 3, 4, 5, 6})
        for (int which : {0, 1}) b->Args({m, which});
}

}  // namespace

BENCHMARK(BM_Resample)->Apply(resampleArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickResize)->Apply(resampleArgs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageRgb30)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickDisc30)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageContourDisc30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickScan)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageContourDisc3)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourRemoveDisc1500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourThick999)->Arg(0x01)->Arg(0x0f)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourAdd999)->Arg(0x01)->Arg(0x0f)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourThin)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    const double ours = collect.time("BM_AverageContourDisc3");
    const double disc = collect.time("BM_MagickScan/0"), mode = collect.time("BM_MagickScan/1");
    if (ours > 0 && disc > 0)
        qbench::goal("disc majority radius 3 (2000 x 1500, 256 colours) over ImageMagick's Disk:3 convolution, time ratio",
                     ours / disc, "<=", 1.0);
    if (ours > 0 && mode > 0)
        qbench::goal("disc majority radius 3 over ImageMagick's 7 x 7 mode, time ratio", ours / mode, "<=", 1.0);
    return 0;
}
