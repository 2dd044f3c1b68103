// The weave browser's folder scan of 1500 weave files against reading the
// same files with loadWeaveFile alone (what the scan adds: the listing, the
// stat of each entry, the item array and the display order).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "browse/weave_browse.h"
#include "fabric/load_dispatch.h"
#include "fabric_common/text_tags.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"
#include "weave_writer.h"

namespace {

constexpr int kFiles = 1500;

// The constructor writes the weave files into a fresh scratch folder and the destructor deletes
// it, so the files live as long as the object.
struct Folder {
    std::string path;
    std::vector<std::string> files;
    Folder() {
        setSetupDefaults("/tmp/", 1);
        initTextTagLengths();
        char tmpl[] = "/tmp/weave-browse-bench-XXXXXX";
        path = mkdtemp(tmpl);
        for (int i = 0; i < kFiles; ++i) {
            // Sizes run from 8 x 6 to 47 x 35 and the pair repeats every 120 files, but the seed i
            // + 1 still differs; file 45 is 13 x 21.
            const int ends = 8 + i % 40, picks = 6 + i % 30;
            const weavegen::Rows rows = weavegen::randomRows(ends, picks, uint32_t(i + 1));
            const std::string text = weavegen::line("BINDING") +
                                     weavegen::line("DIM=", std::to_string(ends) + " " + std::to_string(picks)) +
                                     weavegen::line("BATMAP=") + weavegen::weaveBytes(rows, ends) +
                                     weavegen::line("END");
            files.push_back(path + "/w" + std::to_string(i) + ".wv");
            FILE *f = std::fopen(files.back().c_str(), "wb");
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

Folder &folder() {
    // Built on the first call, ahead of either timed loop, then shared by both benchmarks and
    // destroyed at program exit.
    static Folder f;
    return f;
}

void BM_ScanWeaveFolder(benchmark::State &state) {
    Folder &f = folder();
    for (auto _ : state) {
        int folders = 0;
        benchmark::DoNotOptimize(scanWeaveFolder(f.path.c_str(), &folders));
    }
}
BENCHMARK(BM_ScanWeaveFolder)->Unit(benchmark::kMillisecond);

void BM_LoadWeaveFilesAlone(benchmark::State &state) {
    Folder &f = folder();
    std::vector<WeaveEntry> entries(kFiles);
    for (auto _ : state) {
        int n = 0;
        // The results are summed and handed to DoNotOptimize so the loads cannot be discarded as
        // unused.
        for (int i = 0; i < kFiles; ++i) n += loadWeaveFile(f.files[size_t(i)].c_str(), &entries[size_t(i)], 5000, 0, 0);
        benchmark::DoNotOptimize(n);
        // Entries are reused, so what a load put in them is released before the next pass; this
        // release is part of the measured time.
        for (WeaveEntry &e : entries) freeWeaveEntry(&e);
    }
}
BENCHMARK(BM_LoadWeaveFilesAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
