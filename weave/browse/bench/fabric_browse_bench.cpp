// The fabric browser's folder scan of 2500 TECH fabrics: cold (every icon
// made, 2 x ProcessCount a batch in forked children) for ProcessCount 1, 2
// and 4, warm (every icon from the cache), against reading the same files
// with readTechFile alone. The cache is never used as root: run it as a user
// (setpriv --reuid=65534 --regid=65534 --clear-groups).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "browse/fabric_browse_scan.h"
#include "fabric/tech_file.h"
#include "fabric/weft_blanket.h"
#include "simulation/render/band_fork.h"
#include "weave_writer.h"

namespace {

// 2500 fabrics; FABRIC_BENCH_COUNT sets another number for quick trials.
const int kFabrics = std::getenv("FABRIC_BENCH_COUNT") ? std::atoi(std::getenv("FABRIC_BENCH_COUNT")) : 2500;

std::string slurp(const std::string &path) {
    std::string out;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// A scratch HOME and a folder of TECH fabrics: a few weaves and colour
// repeats saved by qfabric, copied round to 2500 files.
struct Folder {
    std::string root, path;
    std::vector<std::string> files;
    Folder() {
        char tmpl[] = "/tmp/fabric-browse-bench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("HOME", root.c_str(), 1);
        path = root + "/fabrics";
        std::system(("mkdir -p '" + path + "'").c_str());
        std::vector<std::string> techs;
        for (int k = 0; k < 8; ++k) {
            const int ends = 8 + 12 * k, picks = 6 + 10 * k;
            const std::string fab = root + "/s" + std::to_string(k) + ".fab";
            const std::string tech = root + "/s" + std::to_string(k) + ".tech";
            FILE *f = std::fopen(fab.c_str(), "wb");
            const std::string text = weavegen::smallFabricFile(weavegen::randomRows(ends, picks, uint32_t(k + 1)), ends);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            std::string command = QFABRIC_PATH;
            command += " fabric '";
            command += fab;
            command += "' --save 28 '";
            command += tech;
            command += "' >/dev/null";
            std::system(command.c_str());
            techs.push_back(slurp(tech));
        }
        for (int i = 0; i < kFabrics; ++i) {
            files.push_back(path + "/f" + std::to_string(i) + ".tech");
            FILE *f = std::fopen(files.back().c_str(), "wb");
            const std::string &t = techs[size_t(i) % techs.size()];
            std::fwrite(t.data(), 1, t.size(), f);
            std::fclose(f);
        }
    }
    ~Folder() { std::system(("rm -rf '" + root + "'").c_str()); }
    void dropCache() {
        resetFabricIconCache();
        std::system(("rm -rf '" + root + "/.qiconsF'").c_str());
        openFabricIconCache();
    }
};

Folder &folder() {
    static Folder f;
    return f;
}

void BM_ReadTechFilesAlone(benchmark::State &state) {
    Folder &f = folder();
    FabricSnapshot snapshot;
    for (auto _ : state)
        for (const std::string &file : f.files) benchmark::DoNotOptimize(readTechFile(file.c_str(), &snapshot));
    state.counters["fabrics/s"] = benchmark::Counter(double(kFabrics), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadTechFilesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanCold(benchmark::State &state) {
    Folder &f = folder();
    ProcessCount = int(state.range(0));
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.dropCache();
        state.ResumeTiming();
        benchmark::DoNotOptimize(scanFabricFolder(f.path.c_str(), nullptr));
        made = fabricScanCounts.made;
    }
    if (made != kFabrics) state.SkipWithError("not every icon was made (is the cache on?)");
    state.counters["fabrics/s"] = benchmark::Counter(double(kFabrics), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanCold)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanWarm(benchmark::State &state) {
    Folder &f = folder();
    // Filled once (with four processes, to be quick); the warm scans make
    // no icon and fork nothing.
    ProcessCount = 4;
    f.dropCache();
    scanFabricFolder(f.path.c_str(), nullptr);
    int read = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scanFabricFolder(f.path.c_str(), nullptr));
        read = fabricScanCounts.fromCache;
    }
    if (read != kFabrics) state.SkipWithError("not every icon came from the cache");
    state.counters["fabrics/s"] = benchmark::Counter(double(kFabrics), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (geteuid() == 0) {
        std::fprintf(stderr, "the fabric icon cache is not used as root: run this benchmark as a user\n");
        return 1;
    }
    benchmark::AddCustomContext("cores", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
