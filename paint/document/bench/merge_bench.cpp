// Merging a 4096 x 4096 floating layer into an 8192 x 8192 main layer in
// each mode, indexed and 24-bit, and folding it into a 4 x 4 tiled main
// layer. The main layer is made afresh outside the timing, so every run
// meets the same palettes.
#include "pictoldoc.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kMain = 8192;
constexpr int kLayer = 4096;

PictolImage picture(int w, int h, bool indexed, int salt)
{
    PictolImage img;
    img.create(w, h, indexed ? 8 : 24);
    if (indexed) {
        img.setColorCount(12);
        for (int i = 0; i < 12; ++i) img.setColor(i, qRgb(i * 20 + salt, 255 - i * 20, (i * 37 + salt) & 255));
    }
    for (int y = 0; y < h; ++y) {
        uint8 *row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if (indexed) {
                row[x] = uint8((x / 7 + y / 5 + salt) % 12);
            } else {
                row[3 * x] = uint8(x ^ y);
                row[3 * x + 1] = uint8(x + y + salt);
                row[3 * x + 2] = uint8((x * y) >> 5);
            }
        }
    }
    return img;
}

// args: mode, indexed, tiled (a 4 x 4 repeat of a 2048 x 2048 unit).
void BM_Merge(benchmark::State &state)
{
    const int mode = int(state.range(0));
    const bool indexed = state.range(1) != 0;
    const bool tiled = state.range(2) != 0;
    const int unit = tiled ? kMain / 4 : kMain;
    const PictolImage mainImage = picture(unit, unit, indexed, 0);
    const PictolImage layerImage = picture(kLayer, kLayer, indexed, 3);
    for (auto _ : state) {
        state.PauseTiming();
        PictolDoc doc(nullptr);
        doc.appendLayer(new Layer(mainImage.copy(), Layer::kMain));
        if (tiled) doc.mainLayer()->setRepeat(4, 4, 0, 0);
        PictolImage piece = layerImage.copy();
        doc.addLayer(&piece, nullptr, 1000, 1500);
        state.ResumeTiming();
        doc.mergeCurrentLayer(mode);
        benchmark::DoNotOptimize(doc.mainLayer()->image().bits());
    }
}

// The merge kernels alone (mergeLayer into image and backup), without the
// removal of the layer and the recommit of the main layer's backup that
// mergeCurrentLayer adds.
void BM_MergeLayer(benchmark::State &state)
{
    const int mode = int(state.range(0));
    const bool indexed = state.range(1) != 0;
    const bool tiled = state.range(2) != 0;
    const int unit = tiled ? kMain / 4 : kMain;
    const PictolImage mainImage = picture(unit, unit, indexed, 0);
    const PictolImage layerImage = picture(kLayer, kLayer, indexed, 3);
    for (auto _ : state) {
        state.PauseTiming();
        PictolDoc doc(nullptr);
        doc.appendLayer(new Layer(mainImage.copy(), Layer::kMain));
        if (tiled) doc.mainLayer()->setRepeat(4, 4, 0, 0);
        PictolImage piece = layerImage.copy();
        PictolImage pieceBackup = layerImage.copy();
        state.ResumeTiming();
        doc.mergeLayer(doc.mainLayer(), QRect(1000, 1500, kLayer, kLayer), &piece, &pieceBackup, false, false,
                       nullptr, nullptr, mode);
        benchmark::DoNotOptimize(doc.mainLayer()->image().bits());
    }
}

}  // namespace

BENCHMARK(BM_MergeLayer)
    ->ArgNames({"mode", "indexed", "tiled"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_Merge)
    ->ArgNames({"mode", "indexed", "tiled"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0}})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
