// The transforms of a 4000 x 3000 layer beside ImageMagick in one run: scale
// by 1.5 by nearest neighbour and bilinear, a turn by 30 degrees bilinear and
// a perspective map, on a true-colour and an indexed picture (items/s: one
// item a result pixel). ImageMagick's time is its command on an MPC copy of
// the picture less the same command without the operation, each the median
// of five runs with one thread; the ratio ours / ImageMagick is printed at
// the end (below 1: ours is faster). The 2000 x 1500 runs keep
// ImageMagick's pixel cache in memory under a distribution's default
// resource policy (256 MiB), which sends the larger results to disk.
#include "pictolimage.h"
#include "resample.h"
#include "toolhelpers.h"

#include <qbase/process.h>
#include <qbase/tempdir.h>

#include <benchmark/benchmark.h>

#include <QtCore/QPoint>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The picture: 4000 x 3000, or 2000 x 1500 (arg 1 of the benchmarks), whose
// scaled result stays inside ImageMagick's default memory limit.
int width(bool small) { return small ? 2000 : 4000; }
int height(bool small) { return small ? 1500 : 3000; }
constexpr double kTurn = 30 * M_PI / 180;

// The generator has a fixed seed, so a given depth and size yields the same pixels in each run and
// timings can be compared between runs.
PictolImage makeImage(int depth, bool small)
{
    const int kW = width(small), kH = height(small);
    PictolImage img;
    img.create(kW, kH, depth);
    std::mt19937 rng(1);
    if (depth == 8) {
        img.setColorCount(256);
        // Red equals the index, so no two of the 256 entries are equal. Entry 100, for example, is
        // (100, 155, 44), as 300 % 256 is 44.
        for (int i = 0; i < 256; ++i) img.setColor(i, qRgb(i, 255 - i, (i * 3) % 256));
    }
    // smooth ramps with noise
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Noise of 0 to 7 from the low three bits. At x = 160, y = 32 the indexed picture gets
            // 10 + 2 + n, so an index from 12 to 19.
            const int n = int(rng() & 7);
            if (depth == 8)
                img.setPixelIndex(x, y, (x / 16 + y / 16 + n) % 256);
            else
                img.setRgbPixel(x, y, (x / 16 + n) % 256, (y / 12 + n) % 256, (x / 32 + y / 24) % 256);
        }
    return img;
}

// Builds a picture on first use and keeps it for the whole run. A new map entry is a null image,
// which is what isNull() tests. The returned reference stays valid because std::map does not move
// its elements when others are added.
const PictolImage &image(int depth, bool small)
{
    static std::map<std::pair<int, bool>, PictolImage> made;
    PictolImage &img = made[{depth, small}];
    if (img.isNull()) img = makeImage(depth, small);
    return img;
}

// Gives "24 4000" or "8 2000", for example. Together with the operation's name this is the key
// under which our time and ImageMagick's are paired, so both sides have to build it here.
std::string label(const benchmark::State &state)
{
    return std::to_string(state.range(0)) + (state.range(1) ? " 2000" : " 4000");
}

// The perspective map of the straightening: the whole picture's area from
// a quadrilateral inside it.
const QPoint kQuad[4] = {{300, 200}, {3700, 450}, {3850, 2900}, {100, 2700}};

// The coordinates in kQuad are all even, so halving them is exact: (3700, 450) becomes (1850,
// 225).
QPoint quadCorner(int i, bool small) { return small ? kQuad[i] / 2 : kQuad[i]; }

// Of the two matrices that quadToRect fills, work is the one handed to projected(); out is
// dropped.
ProjMatrix perspective(bool small)
{
    QPoint q[4];
    for (int i = 0; i < 4; ++i) q[i] = quadCorner(i, small);
    ProjMatrix work, out;
    quadToRect(0, 0, width(small), height(small), q, work, out);
    return work;
}

// Median seconds by operation and label. The sorted order of the map is also the order of the rows
// printed by main().
std::map<std::string, double> &ours()
{
    static std::map<std::string, double> m;
    return m;
}
std::map<std::string, double> &theirs()
{
    static std::map<std::string, double> m;
    return m;
}

void count(benchmark::State &state, int64_t pixels)
{
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

// Takes its own time for each iteration because the table needs a median, not the mean that the
// library reports. The result is destroyed after the second clock reading, so freeing it does not
// count here. The loop has to run at least once, or the median would index an empty vector; the
// registrations fix it at five, which makes times[2] the median.
template <class F>
void timed(benchmark::State &state, const std::string &name, int64_t pixels, F &&f)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        PictolImage r = f();
        benchmark::DoNotOptimize(r.bits());
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    ours()[name] = times[times.size() / 2];
    count(state, pixels);
}


void BM_ScaleNearest(benchmark::State &state)
{
    const bool small = state.range(1);
    const PictolImage &src = image(int(state.range(0)), small);
    // 4000 x 3000 becomes 6000 x 4500, that is 27 million result pixels.
    const int w = width(small) * 3 / 2, h = height(small) * 3 / 2;
    timed(state, "scale nearest " + label(state), int64_t(w) * h, [&] { return resample(src, w, h, 0); });
}

void BM_ScaleBilinear(benchmark::State &state)
{
    const bool small = state.range(1);
    const PictolImage &src = image(int(state.range(0)), small);
    const int w = width(small) * 3 / 2, h = height(small) * 3 / 2;
    timed(state, "scale bilinear " + label(state), int64_t(w) * h, [&] { return resample(src, w, h, 3); });
}

void BM_TurnBilinear(benchmark::State &state)
{
    const bool small = state.range(1);
    const PictolImage &src = image(int(state.range(0)), small);
    // The pixel count is the source's area. It affects only the reported rate, not the ratio in
    // the table.
    timed(state, "turn 30 bilinear " + label(state), int64_t(width(small)) * height(small),
          [&] { return src.rotated(kTurn, true, false, nullptr); });
}

void BM_Perspective(benchmark::State &state)
{
    const bool small = state.range(1);
    const PictolImage &src = image(int(state.range(0)), small);
    // The matrix is computed before the timed loop, so only the mapping itself is measured.
    const ProjMatrix m = perspective(small);
    timed(state, "perspective " + label(state), int64_t(width(small)) * height(small),
          [&] { return src.projected(width(small), height(small), m.m, false, nullptr); });
}

// --- ImageMagick ---

double seconds(const std::vector<std::string> &argv)
{
    // Wall time of the whole process, including its start and the reading of the picture; magick()
    // subtracts that share with a plain run.
    const auto t0 = std::chrono::steady_clock::now();
    // A steady clock never gives a negative duration, so -1 can stand for a failed run.
    if (!qbase::runProgram(argv).ok()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Sorting brings a failed run's -1 to the front, so a single failure among the five makes the
// result -1 instead of shifting the median.
double median5(const std::vector<std::string> &argv)
{
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) t.push_back(seconds(argv));
    std::sort(t.begin(), t.end());
    return t.front() < 0 ? -1 : t[2];
}

// ImageMagick itself (not a wrapper in front of it) where it is found.
std::string convertProgram()
{
    return std::ifstream("/usr/bin/convert").good() ? "/usr/bin/convert" : "convert";
}

// The MPC copy of the picture (written once per picture).
const std::string &mpc(int depth, bool small)
{
    static std::map<std::pair<int, bool>, std::string> files;
    // An empty string means not tried yet and "-" means that the conversion failed. The failure is
    // remembered too, so later benchmarks skip at once instead of writing the raw file again.
    std::string &f = files[{depth, small}];
    if (f.empty()) {
        const int kW = width(small), kH = height(small);
        const PictolImage &img = image(depth, small);
        const std::string dir = qbase::privateTempDir();
        const std::string raw = dir + "/in" + std::to_string(depth) + (small ? "s" : "") + ".rgb";
        {
            // The enclosing block closes the stream, and so flushes it, before the convert command
            // reads the file.
            std::ofstream out(raw, std::ios::binary);
            std::vector<char> row(size_t(kW) * 3);
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    // Indexed pixels are looked up in the colour table, so ImageMagick is given
                    // RGB triples for both depths.
                    const QRgb c = depth == 8 ? img.color(img.pixelIndex(x, y)) : img.rgbPixel(x, y);
                    row[size_t(x) * 3] = char(qRed(c)), row[size_t(x) * 3 + 1] = char(qGreen(c)),
                                  row[size_t(x) * 3 + 2] = char(qBlue(c));
                }
                out.write(row.data(), std::streamsize(row.size()));
            }
        }
        f = dir + "/in" + std::to_string(depth) + (small ? "s" : "") + ".mpc";
        // The raw file has no header, so size and depth must be given on the command line ahead of
        // it.
        const std::vector<std::string> make{convertProgram(), "-size", std::to_string(kW) + "x" + std::to_string(kH),
                                            "-depth", "8", "rgb:" + raw, f};
        if (!qbase::runProgram(make).ok()) f = "-";
    }
    return f;
}

void magick(benchmark::State &state, const std::string &name, const std::vector<std::string> &op)
{
    const int depth = int(state.range(0));
    const std::string &file = mpc(depth, state.range(1));
    if (file == "-") {
        state.SkipWithError("ImageMagick could not run");
        return;
    }
    const std::vector<std::string> base{convertProgram(), "-limit", "thread", "1", file};
    std::vector<std::string> plain = base, work = base;
    // The null: output discards the result, so no encoding or writing of a result file enters the
    // time.
    plain.push_back("null:");
    work.insert(work.end(), op.begin(), op.end());
    work.push_back("null:");
    for (auto _ : state) {
        // One iteration starts ten processes, five without the operation and five with it.
        const double p = median5(plain), a = median5(work);
        if (p < 0 || a < 0) {
            state.SkipWithError("ImageMagick could not run");
            return;
        }
        // Noise can make the difference zero or negative. The floor of one microsecond keeps the
        // manual time positive and the division in main() defined.
        state.SetIterationTime(std::max(a - p, 1e-6));
        theirs()[name + " " + label(state)] = std::max(a - p, 1e-6);
    }
}

void BM_MagickSample(benchmark::State &state) { magick(state, "scale nearest", {"-sample", "150%"}); }
// When enlarging, the triangle filter amounts to bilinear interpolation, which makes this the
// partner of BM_ScaleBilinear.
void BM_MagickTriangle(benchmark::State &state)
{
    magick(state, "scale bilinear", {"-filter", "Triangle", "-resize", "150%"});
}
void BM_MagickTurn(benchmark::State &state)
{
    magick(state, "turn 30 bilinear", {"-interpolate", "Bilinear", "-filter", "Point", "+distort", "SRT", "30"});
}
void BM_MagickPerspective(benchmark::State &state)
{
    const bool small = state.range(1);
    const int kW = width(small), kH = height(small);
    std::string points;
    // The targets run in the same order as kQuad, clockwise from the top left. Each pair is
    // written as source then target, so the small picture's second pair reads "1850,225 2000,0".
    const QPoint to[4] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
    for (int i = 0; i < 4; ++i)
        points += std::to_string(quadCorner(i, small).x()) + "," + std::to_string(quadCorner(i, small).y()) + " " +
                  std::to_string(to[i].x()) + "," + std::to_string(to[i].y()) + " ";
    magick(state, "perspective",
           {"-interpolate", "Nearest", "-filter", "Point", "-distort", "Perspective", points});
}

// The first argument is the depth, the second selects the small picture. The indexed picture runs
// only at the large size.
BENCHMARK(BM_ScaleNearest)->Args({24, 0})->Args({8, 0})->Args({24, 1})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleBilinear)->Args({24, 0})->Args({8, 0})->Args({24, 1})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnBilinear)->Args({24, 0})->Args({8, 0})->Args({24, 1})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Perspective)->Args({24, 0})->Args({8, 0})->Args({24, 1})->Iterations(5)->Unit(benchmark::kMillisecond);
// Manual time makes the library use the value from SetIterationTime. One iteration is enough
// because it already holds the medians.
BENCHMARK(BM_MagickSample)->Args({24, 0})->Args({8, 0})->Args({24, 1})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickTriangle)->Args({24, 0})->Args({8, 0})->Args({24, 1})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickTurn)->Args({24, 0})->Args({8, 0})->Args({24, 1})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickPerspective)->Args({24, 0})->Args({8, 0})->Args({24, 1})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-24s %10s %10s %8s\n", "operation (depth)", "ours ms", "IM ms", "ratio");
    for (const auto &[name, t] : ours()) {
        const auto it = theirs().find(name);
        // A name has no partner when a filter left out its ImageMagick run or that run failed;
        // such a row is not printed.
        if (it == theirs().end()) continue;
        std::printf("%-24s %10.1f %10.1f %8.2f\n", name.c_str(), t * 1e3, it->second * 1e3, t / it->second);
    }
    benchmark::Shutdown();
    return 0;
}
