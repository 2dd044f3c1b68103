// The thread-count guess on indexed layers of 1500 x 1000 and 3000 x 2000
// pixels; rebuilding the column view of a 4000 x 3000 layer into a drawing
// height of 600; and the final reduction of a 2000 x 2000 true-colour layer
// to the 216 colours of a colour cube with error diffusion, against
// ImageMagick's "-dither FloydSteinberg -remap" of the same picture in the
// same run (its time includes reading and writing the files).
//   bench_pictol_colour_dialogs [--benchmark_...]   (offscreen platform)
#include "docfile.h"
#include "guessweave.h"
#include "histogramdlg.h"
#include "layer.h"
#include "pictoldoc.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>
#include "qbench.h"

#include <cmath>
#include <string>

#include <random>
#include <vector>

namespace {

// An indexed picture of 10 x 10 cells in 16 colours with a little noise,
// as a scanned fabric reduced to a palette looks.
PictolImage cellPicture(int w, int h)
{
    PictolImage img;
    img.create(w, h, 8);
    QRgb table[16];
    for (int i = 0; i < 16; ++i) table[i] = qRgb((i * 53) % 256, (i * 97 + 30) % 256, (i * 29 + 90) % 256);
    img.setColorTable(table, 16);
    std::mt19937 rng(15);
    std::vector<uint8> cell(size_t((w / 10 + 1) * (h / 10 + 1)));
    for (uint8 &c : cell) c = uint8(rng() % 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelIndex(x, y, rng() % 50 == 0 ? int(rng() % 16) : cell[size_t((y / 10) * (w / 10 + 1) + x / 10)]);
    return img;
}

// The guess on a w x h cell picture, the counts as counters.
void guessOn(benchmark::State &state, int w, int h)
{
    const PictolImage img = cellPicture(w, h);
    // Once before the timing: the first guess of the process pays for
    // touching the allocator's fresh memory, which would weigh on the
    // smallest picture of the growth series alone.
    WeaveCounts n = guessWeaveCounts(img, 4, 4);
    for (auto _ : state) {
        n = guessWeaveCounts(img, 4, 4);
        benchmark::DoNotOptimize(n);
    }
    state.counters["warp"] = n.warp;
    state.counters["weft"] = n.weft;
}

void BM_GuessWeave(benchmark::State &state) { guessOn(state, int(state.range(0)), int(state.range(1))); }
BENCHMARK(BM_GuessWeave)->Args({1500, 1000})->Args({3000, 2000})->Unit(benchmark::kMillisecond)->Iterations(2);

// The guess over 1, 2, 4, 8 and 16 million pixels (3 : 2, whole cells): the
// growth exponent of the time over the pixels is printed at the end.
constexpr int kGrowthMp[] = {1, 2, 4, 8, 16};
int growthWidth(int mp) { return 10 * int(std::lround(std::sqrt(mp * 1e6 * 1.5) / 10)); }
int growthHeight(int mp) { return 10 * int(std::lround(std::sqrt(mp * 1e6 / 1.5) / 10)); }

void BM_GuessWeaveGrowth(benchmark::State &state)
{
    const int mp = int(state.range(0));
    guessOn(state, growthWidth(mp), growthHeight(mp));
}
BENCHMARK(BM_GuessWeaveGrowth)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ColumnView4000x3000(benchmark::State &state)
{
    const PictolImage img = cellPicture(4000, 3000);
    for (auto _ : state) benchmark::DoNotOptimize(sampleLineCounts(img, true, 1.0, 600));
}
BENCHMARK(BM_ColumnView4000x3000)->Unit(benchmark::kMillisecond);

QRgb cube[216];

QImage photo()
{
    QImage img(2000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < 2000; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < 2000; ++x) row[x] = qRgb((x * 255) / 1999, (y * 255) / 1999, ((x + y) * 97 / 7) & 255);
    }
    return img;
}

void BM_ReduceDither2000(benchmark::State &state)
{
    for (int i = 0; i < 216; ++i) cube[i] = qRgb(51 * (i / 36), 51 * ((i / 6) % 6), 51 * (i % 6));
    const QImage src = photo();
    PictolDoc doc(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        newDocument(doc, 2000, 2000, 24, qRgb(0, 0, 0), 0);
        PictolImage &img = doc.mainLayer()->image();
        for (int y = 0; y < 2000; ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            for (int x = 0; x < 2000; ++x) img.setRgbPixel(x, y, qRed(row[x]), qGreen(row[x]), qBlue(row[x]));
        }
        doc.mainLayer()->backup() = img.copy();
        state.ResumeTiming();
        doc.applyPalette(cube, 216, true, false);
    }
}
BENCHMARK(BM_ReduceDither2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MagickRemapDither2000(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("photo.ppm"), out = dir.filePath("out.png"), map = dir.filePath("cube.ppm");
    photo().save(in);
    QImage c(216, 1, QImage::Format_RGB32);
    for (int i = 0; i < 216; ++i) c.setPixel(i, 0, qRgb(51 * (i / 36), 51 * ((i / 6) % 6), 51 * (i % 6)));
    c.save(map);
    for (auto _ : state) {
        const int rc = QProcess::execute("convert", {in, "-dither", "FloydSteinberg", "-remap", map, out});
        if (rc != 0) state.SkipWithError("convert failed");
    }
}
BENCHMARK(BM_MagickRemapDither2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    std::vector<std::pair<double, double>> growth;
    for (int mp : kGrowthMp) {
        const double t = collect.time("BM_GuessWeaveGrowth/" + std::to_string(mp));
        if (t > 0) growth.push_back({double(mp), t});
    }
    if (!growth.empty())
        qbench::goal("weave-count guess, growth exponent of the time over 1..16 MP", qbench::growthExponent(growth),
                     "<=", 1.1);
    return 0;
}
