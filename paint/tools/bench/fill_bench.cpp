// The fill tool's flood fill and the magic wand's selection on 4000 x 4000
// layers, true colour and indexed, a large convex region and a maze, with
// tolerance 0 and 10; beside them ImageMagick's single-threaded flood fill
// of the same picture (the floodfill command on an MPC copy less the same
// command without the draw, median of five runs), printed before the
// benchmarks. Goals: the fill and the wand no slower than ImageMagick's
// single-threaded flood fill, and a 16-million-pixel fill under 1 s.
//   bench_pictol_fill [--benchmark_...]   (offscreen platform)
#include "drawhelper.h"
#include "filltool.h"
#include "layer.h"
#include "pictoldoc.h"
#include "toolbase.h"
#include "wandtool.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QSpinBox>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Times FillTool::floodFill and MagicWandTool::selectContinuous on pictures that picture() draws
// from open(), the test for which pixels belong to the region. Setup holds the document, panels
// and tools of one case, and cases() gives both benchmarks the same eight argument triples. Before
// any of them runs, main calls magickReference, which saves the true-colour pictures to a
// temporary directory and times convert in child processes through runSeconds.
extern char **environ;

namespace {

constexpr int kSide = 4000;

// Makes the application on the first call and returns the same one afterwards, so every Setup can
// call it; it is never deleted. The last argument 0 of setenv keeps a platform that is already
// set.
QApplication *app()
{
    static int argc = 1;
    static char name[] = "bench_pictol_fill";
    static char *argv[] = {name, nullptr};
    static QApplication *a = nullptr;
    if (!a) {
        if (!getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        a = new QApplication(argc, argv);
    }
    return a;
}

// 0: one convex region (the whole layer but a frame); 1: a maze of
// one-pixel corridors. Region pixels are 0 (or grey 100), walls 1.
bool open(int kind, int x, int y)
{
    if (kind == 0) return x > 0 && y > 0 && x < kSide - 1 && y < kSide - 1;
    // Even rows are open throughout; odd rows join them through every second pixel, shifted by one
    // from one odd row to the next. Row 1 is open at x = 0, 2, 4 and row 3 at x = 1, 3, 5, so the
    // open pixels form a single region.
    return y % 2 == 0 || (x + (y / 2) % 2) % 2 == 0;
}

PictolImage picture(int kind, bool indexed)
{
    PictolImage img;
    img.create(kSide, kSide, indexed ? 8 : 24);
    if (indexed) {
        img.setColorCount(4);
        // Region and wall lie 90 apart in each channel, well above tolerance 10 and even its
        // triple, 30, so the walls hold in all cases.
        img.setColor(0, qRgb(100, 100, 100));
        img.setColor(1, qRgb(10, 10, 10));
        // The same red that BM_FloodFill passes as a colour, so its index 2 and its RGB value
        // agree.
        img.setColor(2, qRgb(250, 0, 0));
        img.setColor(3, qRgb(104, 101, 100));
    }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool o = open(kind, x, y);
            if (indexed)
                img.setPixelIndex(x, y, o ? 0 : 1);
            else if (o)
                img.setRgbPixel(x, y, 100, 100, 100);
            else
                img.setRgbPixel(x, y, 10, 10, 10);
        }
    return img;
}

struct Setup {
    Setup(int kind, bool indexed, int tolerance)
        : doc(nullptr), fillPanel(nullptr, "fillProp"), wandPanel(nullptr, "magicWandProp", nullptr),
          fillPO(&fillPanel), wandPO(&wandPanel)
    {
        app();
        doc.antsTimer()->stop();
        base = picture(kind, indexed);
        // The layer gets a copy, so that base stays unfilled and BM_FloodFill can restore the
        // picture from it.
        doc.appendLayer(new Layer(base.copy(), Layer::kMain));
        helper = std::make_unique<DrawHelper>(&doc, nullptr);
        fill = std::make_unique<FillTool>(helper.get(), &doc, 0, &fillPO);
        wand = std::make_unique<MagicWandTool>(helper.get(), &doc, 1, &wandPO);
        wandPanel.sbTolerance->setValue(tolerance);
        // floodFill takes three times the panel's value as an argument (10 gives 30), while the
        // wand has its panel set, so both must come from the same number.
        t3 = 3 * tolerance;
    }
    // The document is declared first and so destroyed last, after the tools and helper that hold
    // pointers to it.
    PictolDoc doc;
    PictolImage base;
    FillToolProp fillPanel;
    MagicToolProp wandPanel;
    PropObject fillPO, wandPO;
    std::unique_ptr<DrawHelper> helper;
    std::unique_ptr<FillTool> fill;
    std::unique_ptr<MagicWandTool> wand;
    int t3 = 0;
};

void BM_FloodFill(benchmark::State &state)
{
    Setup s(int(state.range(0)), state.range(1) != 0, int(state.range(2)));
    Layer *l = s.doc.currentLayer();
    const bool indexed = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fill recolours the region, so each run needs the first picture again; the copying is
        // done with the clock paused.
        l->image() = s.base.copy();
        state.ResumeTiming();
        // (2, 2) is open in both kinds of picture, so the fill starts inside the region.
        benchmark::DoNotOptimize(s.fill->floodFill(2, 2, l->rect(), qRgb(250, 0, 0), indexed ? 2 : 0,
                                                   qRgb(1, 1, 1), 1, false, false, s.t3, nullptr, l, false,
                                                   PictolImage()));
    }
    // Counts the whole layer, walls included: 16 million pixels per run, so 100 ms a run shows as
    // 160.
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_WandSelect(benchmark::State &state)
{
    Setup s(int(state.range(0)), state.range(1) != 0, int(state.range(2)));
    Layer *l = s.doc.currentLayer();
    for (auto _ : state) {
        state.PauseTiming();
        // A new mask outside the timed part keeps one run from meeting the selection of the run
        // before.
        s.wand->newMask(kSide, kSide);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.wand->selectContinuous(2, 2, l->rect(), l));
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// kind, indexed, tolerance
void cases(benchmark::internal::Benchmark *b)
{
    for (int kind : {0, 1})
        for (int indexed : {0, 1})
            for (int t : {0, 10}) b->Args({kind, indexed, t});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FloodFill)->Apply(cases);
BENCHMARK(BM_WandSelect)->Apply(cases);

// Gives the wall time of a child process from start to exit, or -1 if it could not be started, was
// ended by a signal or returned a non-zero status.
double runSeconds(const std::vector<std::string> &argv)
{
    // The pointers lead into argv's own strings, which outlive the call; posix_spawnp needs the
    // null entry at the end.
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy. v must not be empty; for five values it returns v[2], the middle one.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ImageMagick's single-threaded flood fill of the same pictures, in ms.
void magickReference()
{
    QTemporaryDir dir;
    for (int kind : {0, 1}) {
        const std::string png = dir.filePath("p.png").toStdString(), mpc = dir.filePath("p.mpc").toStdString();
        PictolImage img = picture(kind, false);
        QImage q(kSide, kSide, QImage::Format_RGB32);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) q.setPixel(x, y, img.rgbPixel(x, y));
        q.save(QString::fromStdString(png));
        // Converting once spares the timed runs the PNG decoding. It also shows whether convert
        // works at all: if not, the reference ends here and the benchmarks still run.
        if (runSeconds({"convert", png, mpc}) < 0) {
            std::printf("ImageMagick: not available\n");
            return;
        }
        for (int fuzz : {0, 10}) {
            std::vector<double> with, without;
            // Whole-number division: tolerance 10 gives 3000 / 765 = 3, so "3%", and 0 gives "0%".
            const std::string f = std::to_string(fuzz * 3 * 100 / (3 * 255)) + "%";
            for (int i = 0; i < 5; ++i) {
                // The two commands alternate, so a slow spell of the machine tends to fall on both
                // series, and their difference leaves out process start and loading.
                with.push_back(runSeconds({"convert", "-limit", "thread", "1", mpc, "-fuzz", f, "-fill", "red",
                                           "-draw", "color 2,2 floodfill", "null:"}));
                without.push_back(runSeconds({"convert", "-limit", "thread", "1", mpc, "-fuzz", f, "null:"}));
            }
            // One failed run puts -1 in the list, so the minimum reveals it before a median is
            // printed.
            if (*std::min_element(with.begin(), with.end()) < 0)
                std::printf("ImageMagick floodfill %s, tolerance %d: failed\n", kind ? "maze" : "convex", fuzz);
            else
                std::printf("ImageMagick floodfill %s, tolerance %d: %.1f ms\n", kind ? "maze" : "convex", fuzz,
                            1000 * (median(with) - median(without)));
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    app();
    // Runs before the options are parsed, so no --benchmark_ option turns it off, and its child
    // processes have ended before the first benchmark is timed.
    magickReference();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
