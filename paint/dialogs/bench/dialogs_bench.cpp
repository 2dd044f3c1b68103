// The palette grid's repaint at 256 entries, the colour chooser's
// hue/saturation field rebuild, and baking 20 x 20 repeats of a 500 x 500
// layer against a plain row-copy tiling of the same size in the same run.
//   bench_pictol_dialogs [--benchmark_...]   (offscreen platform)
#include "colordialog.h"
#include "colorpalette.h"
#include "docfile.h"
#include "layer.h"
#include "pictoldoc.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void BM_PaletteRepaint256(benchmark::State &state)
{
    QRgb colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = qRgb(i, (i * 7) & 255, 255 - i);
    ColorPalette grid(nullptr, "grid");
    grid.resize(180, 300);
    grid.setColors(colours, 256);
    const QSize size = grid.contentsSize();
    QImage img(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&img);
        grid.drawContents(&p, QRect(QPoint(0, 0), size));
    }
}
BENCHMARK(BM_PaletteRepaint256)->Unit(benchmark::kMillisecond);

void BM_HueSaturationField(benchmark::State &state)
{
    QColorPicker picker(nullptr, QSize(220, 200));
    picker.resize(picker.minimumSize());
    for (auto _ : state) picker.rebuildField();
}
BENCHMARK(BM_HueSaturationField)->Unit(benchmark::kMillisecond);

void makeDocument(PictolDoc &doc)
{
    newDocument(doc, 500, 500, 24, qRgb(1, 2, 3), 15);
    PictolImage &img = doc.mainLayer()->image();
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) img.setRgbPixel(x, y, x & 255, y & 255, (x ^ y) & 255);
    doc.mainLayer()->backup() = img.copy();
}

void BM_Bake20x20(benchmark::State &state)
{
    PictolDoc doc(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        makeDocument(doc);
        doc.setMainLayerRepeat(20, 20, 0, 0, false);
        state.ResumeTiming();
        doc.resetMainLayerRepeat();
    }
}
BENCHMARK(BM_Bake20x20)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference: the same 10000 x 10000 result by copying rows, and a copy
// of it as the backup, as the bake makes one.
void BM_RowCopyTiling20x20(benchmark::State &state)
{
    PictolDoc doc(nullptr);
    makeDocument(doc);
    const PictolImage &unit = doc.mainLayer()->image();
    for (auto _ : state) {
        PictolImage out;
        out.create(10000, 10000, 24);
        const int row = unit.width() * 3;
        for (int y = 0; y < 10000; ++y) {
            const uint8 *src = unit.scanLine(y % 500);
            uint8 *dst = out.scanLine(y);
            for (int t = 0; t < 20; ++t) std::memcpy(dst + t * row, src, size_t(row));
        }
        PictolImage backup = out.copy();
        benchmark::DoNotOptimize(backup.bits());
    }
}
BENCHMARK(BM_RowCopyTiling20x20)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
