// Icons of large pictures: the icon passes over a folder of 12 MP pictures
// (4000 x 3000; JPEG, PNG and TIFF in turn) with 1, 2 and 4 workers, against
// one ImageMagick process making 96 x 96 thumbnails of the same files
// (mogrify -thumbnail). Prints the speed-up of 4 workers over 1 (goal at
// least 3) and the time of 1 worker over mogrify's (goal at most 0.4).
// ICON_WORKERS_COUNT sets the number of pictures (default 48; 300 takes
// several minutes on a shared machine), ICON_WORKERS_SIZE their size
// (default 4000x3000; 640x480 for many small pictures). The cores the passes had (CPU time
// over wall time) and the load average go with the figures: a shared machine
// may not give 4 workers 4 cores.
#include <benchmark/benchmark.h>
#include "qbench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "iconio/qiconio.h"
#include "qbase/process.h"
#include "qbase/tempdir.h"

namespace {

const int kImages = std::getenv("ICON_WORKERS_COUNT") ? std::atoi(std::getenv("ICON_WORKERS_COUNT")) : 48;
const std::string kSize = std::getenv("ICON_WORKERS_SIZE") ? std::getenv("ICON_WORKERS_SIZE") : "4000x3000";

bool run(const std::vector<std::string> &argv) { return qbase::runProgram(argv).ok(); }

// A scratch HOME and the folder: three pictures made by ImageMagick, copied
// round under new names.
struct Folder {
    std::string root, path;
    std::vector<std::string> files;
    Folder()
    {
        char tmpl[] = "/tmp/icon-workers-bench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("HOME", root.c_str(), 1);
        path = root + "/images";
        run({"mkdir", "-p", path, root + "/base", root + "/thumbs"});
        const std::string source = root + "/base/source.ppm";
        run({"/usr/bin/convert", "-size", kSize, "gradient:navy-orange", "-attenuate", "0.3", "+noise",
             "Gaussian", source});
        std::vector<std::string> bases;
        for (const char *ext : {"jpg", "png", "tif"}) {
            bases.push_back(root + "/base/big." + ext);
            run({"/usr/bin/convert", source, bases.back()});
        }
        for (int i = 0; i < kImages; ++i) {
            const std::string &src = bases[size_t(i) % bases.size()];
            files.push_back(path + "/img" + std::to_string(i) + src.substr(src.rfind('.')));
            std::filesystem::copy_file(src, files.back());
        }
    }
    ~Folder() { qbase::removeTree(root); }
};

Folder &folder()
{
    static Folder f;
    return f;
}

// Lists the folder and runs icon passes until none is missing; the icons
// made.
int listAndMake(const std::string &path, int workers)
{
    BrowseImageRecord *records = nullptr;
    BrowseFolderList *folders = nullptr;
    int count = 0;
    loadImageIcons(path.c_str(), &records, &count, &folders, nullptr, 0);
    IconPassView view{};
    view.records = records;
    view.recordCount = count;
    view.visible = count;
    view.rows = count;
    view.columns = 1;
    view.workers = workers;
    IconPassStats st{};
    while (runIconPass(&view, &st)) {
    }
    int made = 0;
    for (int i = 0; i < count; ++i) made += records[i].icon != nullptr;
    freeImageIcons(records, count);
    freeBrowseFolderList(folders);
    return made;
}

// CPU seconds of this process's threads so far.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
// The cores the passes had on average (CPU time over wall time), by workers.
double gCores[5] = {0, 0, 0, 0, 0};

void BM_IconPasses(benchmark::State &state)
{
    Folder &f = folder();
    initBrowseIO();
    setImageBrowseReadInPass(1);
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearIconCache(0);
        state.ResumeTiming();
        const double cpu = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        made = listAndMake(f.path, int(state.range(0)));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (wall > 0) gCores[std::min<int64_t>(state.range(0), 4)] = (cpuSeconds() - cpu) / wall;
    }
    if (made != kImages) state.SkipWithError("not every icon was made");
    state.counters["icons/s"] = benchmark::Counter(double(kImages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IconPasses)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MogrifyThumbnail(benchmark::State &state)
{
    Folder &f = folder();
    for (auto _ : state) {
        std::vector<std::string> argv{"mogrify", "-path", f.root + "/thumbs", "-thumbnail", "96x96"};
        argv.insert(argv.end(), f.files.begin(), f.files.end());
        if (!run(argv)) state.SkipWithError("mogrify failed");
    }
    state.counters["icons/s"] = benchmark::Counter(double(kImages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MogrifyThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    printf("%d pictures of %s; cores: %ld (shared: other work on the machine lowers the speed-up)\n", kImages, kSize.c_str(),
           sysconf(_SC_NPROCESSORS_ONLN));
    const double one = collect.time("BM_IconPasses/1"), four = collect.time("BM_IconPasses/4"),
                 mogrify = collect.time("BM_MogrifyThumbnail");
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    const double two = collect.time("BM_IconPasses/2");
    printf("cores the passes had (CPU time over wall time): 1 worker %.2f, 2 workers %.2f, 4 workers %.2f; "
           "load average %.1f\n",
           gCores[1], gCores[2], gCores[4], load[0]);
    if (one > 0 && two > 0) printf("icons, 2 workers over 1, speed-up: %.2f\n", one / two);
    if (one > 0 && four > 0) qbench::goal("icons, 4 workers over 1, speed-up", one / four, ">=", 3.0);
    // On a loaded machine the 4 workers get fewer than 4 cores: the speed-up
    // per core they had shows whether the design, not the load, holds them.
    if (one > 0 && four > 0 && gCores[4] > 0 && gCores[1] > 0)
        printf("icons, 4 workers over 1, speed-up per core had: %.2f (1.00: no loss to waiting or locks)\n",
               (one / four) / (gCores[4] / gCores[1]));
    if (one > 0 && mogrify > 0) qbench::goal("icons, 1 worker over one mogrify process, time ratio", one / mogrify, "<=", 0.4);
    return 0;
}
