// The image browser's listing and icon passes over a folder of 3000 images
// (three quarters small, a quarter above 240 x 240; PNG, GIF, BMP, JPEG,
// TIFF): cold (every icon made) with W = 1, 2 and 4, warm (every icon from
// the cache), against two references on the same files: libQload alone
// (every file loaded whole) and ImageMagick making the same thumbnails in
// one process (mogrify -sample). ICON_BENCH_COUNT sets another count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "iconio/qiconio.h"
#include "qbase/process.h"
#include "qbase/tempdir.h"
#include "qload.h"

namespace {

// Read once at start-up. The benchmarks compare their results with this number and derive their
// rates from it, so it must equal the number of files the folder gets.
const int kImages = std::getenv("ICON_BENCH_COUNT") ? std::atoi(std::getenv("ICON_BENCH_COUNT")) : 3000;

bool run(const std::vector<std::string> &argv) { return qbase::runProgram(argv).ok(); }

// A scratch HOME and the folder: a few pictures made by ImageMagick, copied
// round under new names.
struct Folder {
    std::string root, path;
    std::vector<std::string> files;
    Folder()
    {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/browse-icons-bench-XXXXXX";
        root = mkdtemp(tmpl);
        // The icon cache lives under $HOME, so this must come before the first cache call:
        // clearIconCache would otherwise empty the cache of the user running the benchmark.
        setenv("HOME", root.c_str(), 1);
        path = root + "/images";
        run({"mkdir", "-p", path, root + "/base", root + "/thumbs"});
        struct Base {
            const char *name, *size;
        } bases[] = {
            {"s0.png", "160x120"}, {"s1.gif", "128x128"}, {"s2.bmp", "200x150"}, {"s3.jpg", "180x135"},
            {"s4.tif", "120x90"},  {"s5.png", "96x200"},  {"L0.jpg", "800x600"}, {"L1.png", "640x480"},
        };
        std::vector<std::string> small, large;
        for (const Base &b : bases) {
            const std::string out = root + "/base/" + b.name;
            // The fixed seed makes the fractal the same on each run, which keeps timings
            // comparable.
            run({"/usr/bin/convert", "-size", b.size, "-seed", "7", "plasma:fractal", out});
            (b.name[0] == 'L' ? large : small).push_back(out);
        }
        for (int i = 0; i < kImages; ++i) {
            // Each group of four files is three small and one large, and i / 4 picks the base
            // within its list. Files 0 to 2 are copies of s0.png and 3 of L0.jpg; 4 to 6 are
            // s1.gif and 7 is L1.png; at 8 the two large bases start again.
            const bool big = i % 4 == 3;
            const std::vector<std::string> &from = big ? large : small;
            const std::string &src = from[size_t(i / 4) % from.size()];
            // The copy keeps its extension because the listing takes image files by extension.
            const std::string ext = src.substr(src.rfind('.'));
            files.push_back(path + "/img" + std::to_string(i) + ext);
            std::filesystem::copy_file(src, files.back());
        }
    }
    ~Folder() { qbase::removeTree(root); }
};

Folder &folder()
{
    // Built on the first call and removed at exit. The benchmarks call this ahead of their timing
    // loops, so making the pictures is not timed.
    static Folder f;
    return f;
}

// Lists the folder and runs icon passes over every record until none is
// missing; the number of icons made.
int listAndMake(const std::string &path, int workers)
{
    BrowseImageRecord *records = nullptr;
    BrowseFolderList *folders = nullptr;
    int count = 0;
    loadImageIcons(path.c_str(), &records, &count, &folders, nullptr, 0);
    int made = 0;
    if (workers > 0 && count > 0) {
        // One column with as many rows as records puts the whole listing in view; the zeroed
        // fields mean no folder cells and records in their own order.
        IconPassView view{};
        view.records = records;
        view.recordCount = count;
        view.visible = count;
        view.rows = count;
        view.columns = 1;
        view.workers = workers;
        IconPassStats st{};
        while (runIconPass(&view, &st)) made += st.inline_ + st.queued - st.failed;
        // The pass that returns 0 ends the loop before its body runs, yet it may have made icons
        // too, so its figures are added here.
        made += st.inline_ + st.queued - st.failed;
    } else {
        // With no workers no pass runs, so this counts just the icons the listing took from the
        // cache.
        for (int i = 0; i < count; ++i) made += records[i].icon != nullptr;
    }
    freeImageIcons(records, count);
    freeBrowseFolderList(folders);
    return made;
}

void BM_LoaderAlone(benchmark::State &state)
{
    Folder &f = folder();
    returnLoaderFunctions(-1, nullptr);
    std::vector<unsigned char> band;
    int loaded = 0;
    for (auto _ : state) {
        loaded = 0;
        for (const std::string &file : f.files) {
            const int detected = returnLoaderFunctions(0, file.c_str());
            TryLoadFn tryLoad = getTryLoad();
            if (detected < 1 || !tryLoad) continue;
            int type = LOADER_RGB, w = 0, h = 0, dx = 0, dy = 0, mx = 1, my = 1, part = 0;
            unsigned char palette[768];
            char info[512] = {}, bottomUp = 0;
            if (tryLoad(file.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &bottomUp, &part, 1) !=
                LOADER_OK)
                continue;
            // Bytes per row by pixel type: a 160 pixel row takes 20 bytes as bilevel, 160 indexed,
            // 480 as RGB and 640 otherwise. Bilevel rows round up to a whole byte.
            const int bpl = type == LOADER_BILEVEL ? (w + 7) / 8 : type == LOADER_INDEXED ? w : type == LOADER_RGB ? 3 * w : 4 * w;
            // The buffer outlives the loop, so a smaller picture after a larger one needs no new
            // allocation.
            band.resize(size_t(bpl) * size_t(h));
            if (getLoadBand()(band.data(), h, bpl) == LOADER_OK) ++loaded;
            getEndLoad()();
        }
    }
    if (loaded != kImages) state.SkipWithError("not every file loaded");
    state.counters["images/s"] = benchmark::Counter(double(kImages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoaderAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ImageMagickSample(benchmark::State &state)
{
    Folder &f = folder();
    for (auto _ : state) {
        std::vector<std::string> argv{"mogrify", "-path", f.root + "/thumbs", "-sample", "96x96"};
        argv.insert(argv.end(), f.files.begin(), f.files.end());
        if (!run(argv)) state.SkipWithError("mogrify failed");
    }
    state.counters["icons/s"] = benchmark::Counter(double(kImages), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time is what counts here: the work happens in a child process, which the benchmark thread's
// CPU time leaves out.
BENCHMARK(BM_ImageMagickSample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ListCold(benchmark::State &state)
{
    Folder &f = folder();
    initBrowseIO();
    setImageBrowseReadInPass(1);
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the second iteration would find the icons of the first. It runs with the
        // clock paused, so emptying the cache is not measured.
        clearIconCache(0);
        state.ResumeTiming();
        made = listAndMake(f.path, int(state.range(0)));
    }
    if (made != kImages) state.SkipWithError("not every icon was made");
    state.counters["icons/s"] = benchmark::Counter(double(kImages), benchmark::Counter::kIsIterationInvariantRate);
}
// The argument is W, which includes the program itself: 4 means three worker threads beside it.
BENCHMARK(BM_ListCold)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ListWarm(benchmark::State &state)
{
    Folder &f = folder();
    initBrowseIO();
    setImageBrowseReadInPass(1);
    clearIconCache(0);
    // Fills the cache untimed, so that the timed listings below, run with 0 workers, have icons to
    // find.
    listAndMake(f.path, 4);
    int found = 0;
    for (auto _ : state) found = listAndMake(f.path, 0);
    if (found != kImages) state.SkipWithError("not every icon came from the cache");
    state.counters["icons/s"] = benchmark::Counter(double(kImages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ListWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("cores", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
