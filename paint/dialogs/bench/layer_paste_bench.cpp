// Building a multiple paste of 300 x 300 copies of a 64 x 64 motif with a
// mask and a transparent colour (goal under 0.5 s), and rebuilding the
// layer panel's table for 20 layers (goal under 5 ms).
//   bench_pictol_layer_paste [--benchmark_...]   (offscreen platform)
#include "docfile.h"
#include "layer.h"
#include "layerseldlg.h"
#include "multiplepastedlg.h"
#include "pictoldoc.h"

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

namespace {

// The motif, mask and parameters are built once before the loop, while both output images are
// created and destroyed inside it, so allocation and release count towards the time.
void BM_MultiplePaste300x300(benchmark::State &state)
{
    PictolImage motif;
    motif.create(64, 64, 8);
    QRgb table[6];
    for (int i = 0; i < 6; ++i) table[i] = qRgb(40 * i, 255 - 30 * i, (70 * i) & 255);
    motif.setColorTable(table, 6);
    // The modulus keeps the indexes at 0 to 5, inside the six-entry table: pixel (63, 63) gives 12
    // + 21 = 33, and 33 % 6 = 3.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) motif.setPixelIndex(x, y, (x / 5 + y / 3) % 6);
    QImage mask = newMaskImage(64, 64);
    mask.fill(1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) mask.setPixel(x, y, 0);
    // The array is addressed by palette index, so it needs an entry for every 8-bit value. Index 4
    // is the flagged one; pixel (20, 0) has it, as 20 / 5 + 0 = 4.
    uint8 skip[256] = {};
    skip[4] = 1;
    MultiplePasteParams p;
    p.countX = p.countY = 300;
    p.distX = p.distY = 64;
    for (auto _ : state) {
        PictolImage image;
        QImage result;
        if (!buildMultiplePaste(motif, mask, skip, p, &image, &result)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_MultiplePaste300x300)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LayerTable20(benchmark::State &state)
{
    PictolDoc doc(nullptr);
    newDocument(doc, 200, 100, 8, qRgb(1, 2, 3), 8);
    // Counting starts at 1 because the new document already has its main layer: 19 additions make
    // the 20 rows checked after the timing.
    for (int i = 1; i < 20; ++i) {
        PictolImage img;
        img.create(10, 10, 8);
        doc.addLayer(&img, nullptr, i, i);
    }
    LayerSelDlg panel(nullptr, "layer selection dialog", &doc);
    for (auto _ : state) panel.refreshLayerTab(doc.currentLayer());
    if (panel.table()->rowCount() != 20) state.SkipWithError("not 20 rows");
}
BENCHMARK(BM_LayerTable20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
