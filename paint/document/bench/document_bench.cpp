// The image file bridge against bare loader and print library calls on a
// 8192 x 8192 PNG, and the composition of a mirrored 10 x 10 repeat.
#include "imageio.h"
#include "layer.h"

#include "qload.h"
#include "qprint.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSide = 8192;

PictolImage bigImage()
{
    PictolImage img;
    img.create(kSide, kSide, 24);
    for (int y = 0; y < kSide; ++y) {
        uint8 *row = img.scanLine(y);
        for (int x = 0; x < kSide; ++x) {
            row[3 * x] = uint8(x ^ y);
            row[3 * x + 1] = uint8(x + y);
            row[3 * x + 2] = uint8((x * y) >> 5);
        }
    }
    return img;
}

std::string benchFile(const char *name)
{
    const char *t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/pictol_bench_" + std::to_string(getpid()) + name;
}

// The file is on disk before any timing starts (no writeback of 100 MB
// running beside the first timed load), and the bridge no longer holds the
// image it saved (freeing it would fall into the first timed load).
const std::string &bigPng()
{
    static const std::string path = [] {
        std::string p = benchFile(".png");
        {
            PictolImage img = bigImage();
            img.save(QString::fromStdString(p));
        }
        const int fd = open(p.c_str(), O_RDONLY);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
        PictolImage tiny;
        tiny.create(1, 1, 24);
        const std::string small = benchFile("_tiny.png");
        tiny.save(QString::fromStdString(small));
        unlink(small.c_str());
        return p;
    }();
    return path;
}

// Writeback of the files that earlier runs wrote is waited for outside the
// timing: it would fall on whichever benchmark runs next.
void settle(benchmark::State &state)
{
    state.PauseTiming();
    sync();
    state.ResumeTiming();
}

void BM_BridgeLoad(benchmark::State &state)
{
    const std::string &path = bigPng();
    for (auto _ : state) {
        settle(state);
        PictolImage img;
        if (!img.load(QString::fromStdString(path))) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(img.bits());
    }
}

// What the bridge does beyond the bare calls: the probe before the load.
void BM_BridgeProbe(benchmark::State &state)
{
    const std::string &path = bigPng();
    PictolImageIO &io = PictolImageIO::instance();
    for (auto _ : state) {
        int w = 0, h = 0, first = 0;
        unsigned char index = 255;
        if (!*io.probeFile(path.c_str(), &w, &h, &index, &first)) state.SkipWithError("probe failed");
    }
}

void BM_BareLoad(benchmark::State &state)
{
    const std::string &path = bigPng();
    for (auto _ : state) {
        settle(state);
        returnLoaderFunctions(0, path.c_str());
        int type = 2, w = 0, h = 0, dx = 0, dy = 0, mx = 0, my = 0, first = 0;
        unsigned char palette[768];
        char info[512], bottomUp = 0;
        if (getTryLoad()(path.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &bottomUp, &first, 1) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        const long long bpl = type == 2 ? 3LL * w : w;
        uint8 *pixels = static_cast<uint8 *>(std::calloc(size_t(bpl) * size_t(h), 1));
        getLoadBand()(pixels, h, int(bpl));
        getEndLoad()();
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}

void BM_BridgeSave(benchmark::State &state)
{
    PictolImage img = bigImage();
    const std::string out = benchFile("_out.png");
    for (auto _ : state) {
        settle(state);
        if (!img.save(QString::fromStdString(out))) state.SkipWithError("save failed");
    }
    unlink(out.c_str());
}

void BM_BareSave(benchmark::State &state)
{
    PictolImage img = bigImage();
    const std::string out = benchFile("_bare.png");
    for (auto _ : state) {
        settle(state);
        setEnqueuePrintFile(out.c_str(), nullptr, 1);
        setPrinterFunctions(0);
        int err = getInitPrint()(PRINT_RGB, 0, kSide, kSide, 100000, 100000, 0, 0);
        if (err == 0) err = getPrintBand()(kSide, img.bits(), img.bytesPerLine(), 0, kSide, PRINT_RGB, img.rgbPalette());
        if (getEndPrint()(err) != 0) state.SkipWithError("save failed");
    }
    unlink(out.c_str());
}

void BM_RenderTilesMirrored(benchmark::State &state)
{
    PictolImage img;
    img.create(1024, 1024, 24);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) img.setRgbPixel(x, y, x, y, x ^ y);
    Layer layer(img);
    layer.setRepeat(10, 10, 100, 0);
    for (int i = 0; i < layer.tileCount(); ++i) {
        layer.tile(i)->mirrorX = i % 2;
        layer.tile(i)->mirrorY = i % 3 == 0;
    }
    for (auto _ : state) {
        PictolImage out = layer.renderTiles(layer.rect(), true);
        benchmark::DoNotOptimize(out.bits());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(layer.rect().width()) * layer.rect().height() / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Medians of several runs: a shared machine's noise is larger than what the
// bridge adds.
BENCHMARK(BM_BareLoad)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BridgeLoad)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BridgeProbe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSave)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BridgeSave)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenderTilesMirrored)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    setSoftwareNamePlib("Pictolume 5.0.1442");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    unlink(bigPng().c_str());
    return 0;
}
