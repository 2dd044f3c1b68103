// Repeat finding on a picture without a repeat, 8192 x 8192, indexed and
// true colour: the exact searches (most periods fail in the first rows) and
// the approximate ones with their one-second budget per direction; the
// counter "rows" gives the rows the horizontal search sampled in it.
//   bench_pictol_repeatfind [--benchmark_...]
#include "pictolimage.h"
#include "qbase/random.h"
#include "repeatfind.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kSide = 8192;

const PictolImage &picture(bool indexed)
{
    static PictolImage images[2];
    PictolImage &img = images[indexed ? 1 : 0];
    if (img.isNull()) {
        std::mt19937 gen(3);
        img.create(kSide, kSide, indexed ? 8 : 24);
        if (indexed) {
            QRgb table[256];
            for (int i = 0; i < 256; ++i) table[i] = qRgb(i, (i * 7) & 255, (i * 13) & 255);
            img.setColorTable(table, 256);
        }
        const int bytes = indexed ? 1 : 3;
        for (int y = 0; y < kSide; ++y) {
            uint8 *row = img.scanLine(y);
            for (int x = 0; x < kSide * bytes; ++x) row[x] = uint8(gen());
        }
    }
    return img;
}

void BM_ExactRepeat(benchmark::State &state)
{
    const PictolImage &img = picture(state.range(0) != 0);
    for (auto _ : state) {
        const int w = repeatfind::findExactRepeatX(img, kSide, kSide);
        benchmark::DoNotOptimize(repeatfind::findExactRepeatY(img, w, kSide));
    }
}
BENCHMARK(BM_ExactRepeat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ApproximateRepeat(benchmark::State &state)
{
    const PictolImage &img = picture(state.range(0) != 0);
    int rows = 0;
    for (auto _ : state) {
        qbase::seedRandom(1);
        benchmark::DoNotOptimize(repeatfind::findRepeatX(img, kSide, kSide, &rows));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ApproximateRepeat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
