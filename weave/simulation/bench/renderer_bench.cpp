// Renderer speed: a 1920 x 1080 view in 4-byte output at screen resolution,
// a plain weave and an 8-end satin with float shading, at every quality in
// one process, then quality 2 cut into strips and bands through the band-fork
// routine with 1, 2, 4 and 8 workers. Seeded; each run records a checksum of
// its pixels, so a change of speed that changes pixels shows. Last, a
// 2000 x 2000 twill rendered by 1, 2, 4 and 8 forked processes and by as
// many threads of the process: the time of the threads over that of the
// processes is printed for each count (below 1: threads are faster).
// Then the whole qsim render of a 16 MP picture (4000 x 4000, kind 13,
// seeded; a twill, and the fabric of no file, which draws nothing) with
// --processes 1, 2 and 4, start-up and file included: the time of N workers
// over that of one is printed, for the twill with its goal. QSIM_COMPARE=PROGRAM runs another qsim (an older
// build) beside it in the same run.
#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/yarn_file.h"
#include "qbase/random.h"
#include "shell/setupfile.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <benchmark/benchmark.h>
#include "qbench.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void setWeave(const std::vector<std::string> &rows) {
    const int h = int(rows.size()), w = int(rows[0].size());
    weaveState.weave = BitMatrix();
    allocMatrix(&weaveState.weave, w, h);
    weaveState.ends = w;
    weaveState.picks = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&weaveState.weave, x, y, rows[size_t(y)][size_t(x)] == '1');
}

// fabric 0: plain weave; 1: 8-end satin with float shading; 2: 2/2 twill.
void setUp(int fabric, int quality) {
    static bool started = false;
    if (!started) {
        qbase::seedRandom(1);
        fillIrregularityTable();
        buildYarnShadeMaps();
        makeThreadColourTables();
        for (int k = 0; k < kYarnRecords; ++k) resetYarnRecord(&yarnTable[k]);
        started = true;
    }
    if (fabric == 0)
        setWeave({"1.", ".1"});
    else if (fabric == 2)
        setWeave({"11..", ".11.", "..11", "1..1"});
    else
        setWeave({"1111.111", "11.11111", "1111111.", "1.111111", "11111.11", ".1111111", "111.1111", "111111.1"});
    setPatternFromText(0, "4A2B");
    rebuildThreadSequence(0);
    setPatternFromText(1, "3a3b");
    rebuildThreadSequence(1);
    fabricProperties.warpDensity = fabricProperties.weftDensity = 300;
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = fabric == 1 ? 1 : 0;
    simulationShown = 1;
    colouredWeaveFlag = 1;
    viewKind = 11 + quality;
    viewZoomThousandths = 2000;
    SimulationQuality = uint8_t(quality);
    setRenderTestSeed(1, 5);
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    buildFloatTablesForked();
    updateFloatTables();
    prepareRenderTables();
}

uint64_t checksum(const std::vector<uint8_t> &px) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : px) h = (h ^ b) * 1099511628211ull;
    return h;
}

void report(benchmark::State &state, const std::vector<uint8_t> &px, int quality) {
    const double pixels = double(kWidth) * kHeight;
    state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns/sample"] =
        benchmark::Counter(pixels * double(1 << quality) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    state.counters["checksum"] = double(checksum(px) & 0xFFFFFFFFFFFFull);
}

void BM_RenderQuality(benchmark::State &state) {
    const int fabric = int(state.range(0)), quality = int(state.range(1));
    setUp(fabric, quality);
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        SimulationQuality = uint8_t(quality);
        seedRenderBand(0, 0);
        renderFabric(px.data(), kWidth * 4, 4, 0, 0, kWidth, kHeight, kHeight, 96000, 96000, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    report(state, px, quality);
    state.SetLabel(fabric ? "satin, float shading" : "plain");
}

void BM_RenderBanded(benchmark::State &state) {
    const int fabric = int(state.range(0)), workers = int(state.range(1));
    setUp(fabric, 2);
    ProcessCount = workers;
    makeHeadlessSegment();
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        SimulationQuality = 2;
        renderFabricBands(px.data(), kWidth * 4, 4, 0, 0, kWidth, kHeight, kHeight, 96000, 96000, 0, 0, 0, workers);
        benchmark::ClobberMemory();
    }
    report(state, px, 2);
    state.counters["workers"] = workers;
    state.counters["cores"] = double(sysconf(_SC_NPROCESSORS_ONLN));
    state.SetLabel(fabric ? "satin, float shading" : "plain");
    ProcessCount = 1;
}

constexpr int kTwill = 2000;

// The twill by `workers` forked processes (mode 0) or threads (mode 1).
void BM_TwillWorkers(benchmark::State &state) {
    const int threads = int(state.range(0)), workers = int(state.range(1));
    setUp(2, 2);
    ProcessCount = workers;
    makeHeadlessSegment();
    std::vector<uint8_t> px(size_t(kTwill) * kTwill * 4);
    for (auto _ : state) {
        SimulationQuality = 2;
        if (threads)
            renderFabricThreads(px.data(), kTwill * 4, 4, 0, 0, kTwill, kTwill, kTwill, 96000, 96000, 0, 0, 0, workers);
        else
            renderFabricBands(px.data(), kTwill * 4, 4, 0, 0, kTwill, kTwill, kTwill, 96000, 96000, 0, 0, 0, workers);
        benchmark::ClobberMemory();
    }
    state.counters["checksum"] = double(checksum(px) & 0xFFFFFFFFFFFFull);
    state.SetLabel(threads ? "threads" : "processes");
    ProcessCount = 1;
}

// The runs' times as qbench::Collect keeps them, but with repetitions the
// median of a run's repetitions.
class MedianCollect : public qbench::Collect {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        qbench::Collect::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            std::vector<double> &all = repetitions[name];
            all.push_back(r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(r.time_unit));
            std::vector<double> sorted = all;
            std::sort(sorted.begin(), sorted.end());
            seconds[name] = sorted[sorted.size() / 2];
        }
    }
    std::map<std::string, std::vector<double>> repetitions;
};

// The qsim render runs: the programs (the one built beside this benchmark,
// then QSIM_COMPARE's) and a folder for the weave and the pictures.
struct QsimPrograms {
    std::vector<std::string> paths;
    std::string folder;
};
QsimPrograms qsimPrograms;

std::string qsimName(int program) { return program == 0 ? "built" : "compare"; }

// Runs the program with the arguments, its output to /dev/null; its exit status.
int spawnQuietly(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double childSeconds(int which) {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const timeval &t = which == 0 ? u.ru_utime : u.ru_stime;
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// qsim render of 4000 x 4000 pixels by program p, fabric f (0: twill, 1: the
// fabric of no file), with --processes N.
void BM_QsimRender(benchmark::State &state) {
    const int program = int(state.range(0)), fabric = int(state.range(1)), workers = int(state.range(2));
    std::vector<std::string> args = {qsimPrograms.paths[size_t(program)], "render"};
    if (fabric == 0)
        args.insert(args.end(), {"--weave", qsimPrograms.folder + "/twill.pbm", "--warp", "2A1B", "--weft", "1a2b",
                                 "--colour", "A=200,40,30", "--colour", "B=230,200,60", "--colour", "a=20,60,210",
                                 "--colour", "b=30,160,90", "--zoom", "6"});
    args.insert(args.end(), {"--kind", "13", "--size", "4000,4000", "--seed", "7", "--processes",
                             std::to_string(workers), "-o", qsimPrograms.folder + "/picture.ppm"});
    const double user0 = childSeconds(0), system0 = childSeconds(1);
    for (auto _ : state)
        if (spawnQuietly(args) != 0) {
            state.SkipWithError("qsim failed");
            break;
        }
    const double runs = double(state.iterations() ? state.iterations() : 1);
    state.counters["user_s"] = (childSeconds(0) - user0) / runs;
    state.counters["sys_s"] = (childSeconds(1) - system0) / runs;
    state.SetLabel(qsimName(program) + (fabric == 0 ? ", twill" : ", no file"));
}

}  // namespace

BENCHMARK(BM_RenderQuality)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_RenderQuality)
    ->ArgsProduct({{0, 1}, {5, 6, 7, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RenderBanded)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

BENCHMARK(BM_TwillWorkers)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

int main(int argc, char **argv) {
    // The qsim runs: a 4 x 4 twill as a PBM in a folder of their own.
    char folder[] = "/tmp/renderer_bench.XXXXXX";
    if (!mkdtemp(folder)) return 1;
    qsimPrograms.folder = folder;
    qsimPrograms.paths.push_back(Q_BENCH_QSIM);
    if (const char *other = getenv("QSIM_COMPARE"); other && *other) qsimPrograms.paths.push_back(other);
    if (FILE *f = fopen((qsimPrograms.folder + "/twill.pbm").c_str(), "wb")) {
        fwrite("P4\n4 4\n\xc0\x60\x30\x90", 1, 11, f);
        fclose(f);
    }
    for (int p = 0; p < int(qsimPrograms.paths.size()); ++p)
        for (int fabric : {0, 1})
            for (int n : {1, 2, 4})
                benchmark::RegisterBenchmark("BM_QsimRender", BM_QsimRender)
                    ->Args({p, fabric, n})
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(3)
                    ->UseRealTime();
    double loadBefore[3] = {0, 0, 0};
    getloadavg(loadBefore, 3);
    MedianCollect collect;
    const bool ran = qbench::run(argc, argv, collect);
    for (const char *file : {"/twill.pbm", "/picture.ppm"}) unlink((qsimPrograms.folder + file).c_str());
    rmdir(folder);
    if (!ran) return 1;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    printf("cores: %ld, load average %.1f before, %.1f after\n", sysconf(_SC_NPROCESSORS_ONLN), loadBefore[0],
           load[0]);
    for (int p = 0; p < int(qsimPrograms.paths.size()); ++p)
        for (int fabric : {0, 1}) {
            const std::string run = "BM_QsimRender/" + std::to_string(p) + "/" + std::to_string(fabric) + "/";
            const double one = collect.time(run + "1");
            for (int n : {2, 4}) {
                const double t = collect.time(run + std::to_string(n));
                const std::string what = "qsim render 16 MP (" + qsimName(p) + ", " +
                                         (fabric == 0 ? "twill" : "no file") + "), " + std::to_string(n) +
                                         " workers over 1, time ratio";
                // The fabric of no file draws nothing: start-up and file alone.
                if (n == 4 && fabric == 0)
                    qbench::goal(what.c_str(), one > 0 && t > 0 ? t / one : -1, "<=", 0.35);
                else if (one > 0 && t > 0)
                    printf("%s %.2f\n", what.c_str(), t / one);
            }
        }
    for (int n : {1, 2, 4, 8}) {
        const double p = collect.time("BM_TwillWorkers/0/" + std::to_string(n)),
                     t = collect.time("BM_TwillWorkers/1/" + std::to_string(n));
        if (p > 0 && t > 0) printf("twill 2000 x 2000, %d workers: threads over processes, time ratio %.2f\n", n, t / p);
    }
    return 0;
}
