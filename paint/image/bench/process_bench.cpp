// Mirror and quarter turn as a user's whole command runs them: pictolimg's
// script (the document's own operation with its undo record) on a 2000 x 1500
// PNG written as BMP, beside ImageMagick's convert doing the same, each the
// median of five runs of the whole process. Goal: ours at most 1.0x of
// ImageMagick's time.
//   bench_pictol_process [--benchmark_...]
#include "pictolimage.h"
#include "qbench.h"

#include <qbase/process.h>
#include <qbase/tempdir.h>

#include <QtGui/QImage>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 2000, kH = 1500;

// A photograph-like picture: ramps with noise, so the PNG is not trivial.
const std::string &inputPng()
{
    static std::string path;
    if (path.empty()) {
        path = qbase::makeTempFile("bench", ".png");
        QImage img(kW, kH, QImage::Format_RGB888);
        std::mt19937 rng(11);
        for (int y = 0; y < kH; ++y) {
            uchar *r = img.scanLine(y);
            for (int x = 0; x < kW; ++x) {
                const int n = int(rng() & 15);
                r[3 * x] = uchar((x / 8 + n) % 256);
                r[3 * x + 1] = uchar((y / 6 + n) % 256);
                r[3 * x + 2] = uchar((x / 16 + y / 12) % 256);
            }
        }
        img.save(QString::fromStdString(path), "PNG");
    }
    return path;
}

double seconds(const std::vector<std::string> &argv)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!qbase::runProgram(argv).ok()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Median of five whole runs, as the iteration's time.
void timeProcess(benchmark::State &state, const std::vector<std::string> &argv)
{
    for (auto _ : state) {
        std::vector<double> t;
        for (int i = 0; i < 5; ++i) t.push_back(seconds(argv));
        std::sort(t.begin(), t.end());
        if (t.front() < 0) {
            state.SkipWithError((argv[0] + " could not run").c_str());
            return;
        }
        state.SetIterationTime(t[2]);
    }
}

std::string output() { return qbase::makeTempFile("bench-out", ".bmp"); }

void BM_PictolimgFlip(benchmark::State &state)
{
    timeProcess(state, {PICTOLIMG_PATH, "script", inputPng(), output(), "flip-h"});
}
void BM_MagickFlop(benchmark::State &state) { timeProcess(state, {"convert", inputPng(), "-flop", output()}); }
void BM_PictolimgRotate90(benchmark::State &state)
{
    timeProcess(state, {PICTOLIMG_PATH, "script", inputPng(), output(), "rotate90"});
}
void BM_MagickRotate90(benchmark::State &state)
{
    timeProcess(state, {"convert", inputPng(), "-rotate", "90", output()});
}

BENCHMARK(BM_PictolimgFlip)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickFlop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictolimgRotate90)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickRotate90)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    const auto ratio = [&](const char *ours, const char *theirs) {
        const double a = collect.time(ours), b = collect.time(theirs);
        return a > 0 && b > 0 ? a / b : -1.0;
    };
    qbench::goal("mirror, ours / ImageMagick", ratio("BM_PictolimgFlip", "BM_MagickFlop"), "<=", 1.0);
    qbench::goal("quarter turn, ours / ImageMagick", ratio("BM_PictolimgRotate90", "BM_MagickRotate90"), "<=", 1.0);
    return 0;
}
