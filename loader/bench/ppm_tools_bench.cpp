// `qload --ppm` against the netpbm converters on 12 MP files (4000 x 3000):
// djpeg, pngtopnm, giftopnm, tifftopnm and bmptoppm, each run as a program
// with its output to /dev/null, side by side in this process. Prints the
// time ratio (ours over the tool's, goal at most 1.2) and qload's peak
// memory above what it takes for a 1 x 1 file of the same format, against
// the image plus one row (the goal for streamed output is less than that).
// Each pair runs one after the other; the ratio is of the least times.
// The files are made once with ImageMagick's convert from a picture written
// here.
#include <benchmark/benchmark.h>
#include "qbench.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

struct Format {
    const char *ext;   // file extension, also convert's format
    const char *tool;  // the netpbm converter
    std::vector<std::string> toolArgs;
};
const Format kFormats[] = {
    {"jpg", "djpeg", {"djpeg", "-ppm"}}, {"png", "pngtopnm", {"pngtopnm"}}, {"gif", "giftopnm", {"giftopnm"}},
    {"tif", "tifftopnm", {"tifftopnm"}}, {"bmp", "bmptoppm", {"bmptoppm"}},
};

// Runs argv with standard output and error to /dev/null; its peak resident
// memory in bytes, or -1 when it failed.
long long runQuiet(const std::vector<std::string> &argv)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return (long long)ru.ru_maxrss * 1024;
}

struct Files {
    std::string dir;
    Files()
    {
        const char *t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/qload-ppm-bench-XXXXXX";
        if (!mkdtemp(tmpl.data())) abort();
        dir = tmpl;
        // Smooth areas, edges and a little noise, in at most 216 colours so
        // that the GIF keeps them all.
        const std::string ppm = dir + "/src.ppm";
        FILE *f = fopen(ppm.c_str(), "wb");
        if (!f) abort();
        fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        std::vector<uint8_t> row(size_t(kWidth) * 3);
        uint32_t seed = 1;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int v[3] = {(x >> 4) + ((x * y) >> 16), (y >> 4) + ((x ^ y) >> 6), ((x + y) >> 5) * 9};
                for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = uint8_t(51 * (((v[c] + (seed >> 30)) & 255) / 43));
            }
            fwrite(row.data(), 1, row.size(), f);
        }
        fclose(f);
        const std::string tiny = dir + "/tiny.ppm";
        f = fopen(tiny.c_str(), "wb");
        fputs("P6\n1 1\n255\n\x80\x80\x80", f);
        fclose(f);
        for (const Format &fm : kFormats) {
            runQuiet({"convert", ppm, "-quality", "90", file(fm.ext)});
            runQuiet({"convert", tiny, small(fm.ext)});
        }
    }
    ~Files()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
    std::string file(const char *ext) const { return dir + "/a." + ext; }
    std::string small(const char *ext) const { return dir + "/tiny." + ext; }
};

Files &files()
{
    static Files f;
    return f;
}

// The program measured: the build's qload, or QLOAD_BENCH_PROGRAM (another
// build of it, for figures before and after a change).
std::string qloadProgram()
{
    const char *other = getenv("QLOAD_BENCH_PROGRAM");
    return other && *other ? other : QLOAD_PATH;
}

long long gPeak[5], gBase[5];
double gOurs[5], gTheirs[5];  // the least time of each, seconds

double secondsOf(const std::vector<std::string> &argv, long long *peak)
{
    const auto t0 = std::chrono::steady_clock::now();
    *peak = runQuiet(argv);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration runs qload and then the tool on the same file; the least
// time of each over the iterations makes the ratio (the machine is shared:
// the least is the run that other work disturbed least).
void BM_QloadAndTool(benchmark::State &state)
{
    const int i = int(state.range(0));
    const Format &fm = kFormats[i];
    const std::string path = files().file(fm.ext);
    std::vector<std::string> tool = fm.toolArgs;
    tool.push_back(path);
    gOurs[i] = gTheirs[i] = 1e9;
    long long peak = 0, toolPeak = 0;
    for (auto _ : state) {
        const double ours = secondsOf({qloadProgram(), "--ppm", path}, &peak);
        const double theirs = secondsOf(tool, &toolPeak);
        if (peak < 0 || toolPeak < 0) state.SkipWithError("a program failed");
        gOurs[i] = std::min(gOurs[i], ours);
        gTheirs[i] = std::min(gTheirs[i], theirs);
        state.SetIterationTime(ours);
    }
    gPeak[i] = peak;
    gBase[i] = runQuiet({qloadProgram(), "--ppm", files().small(fm.ext)});
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["tool_ms"] = gTheirs[i] * 1e3;
    state.counters["tool_peak_MB"] = double(toolPeak) / 1e6;
    state.SetLabel(std::string(fm.ext) + " / " + fm.tool);
}
BENCHMARK(BM_QloadAndTool)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace

int main(int argc, char **argv)
{
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    printf("cores: %ld (shared with other work: ratios are taken in one run)\n", sysconf(_SC_NPROCESSORS_ONLN));
    const double image = double(kWidth) * kHeight * 3, row = double(kWidth) * 3;
    for (int i = 0; i < 5; ++i) {
        const Format &fm = kFormats[i];
        if (collect.time("BM_QloadAndTool/" + std::to_string(i)) < 0) continue;
        const double ours = gOurs[i], theirs = gTheirs[i];
        const std::string what = std::string("qload --ppm over ") + fm.tool + " (" + fm.ext + ", 12 MP), time ratio";
        qbench::goal(what.c_str(), ours / theirs, "<=", 1.2);
        const std::string mem = std::string("qload --ppm ") + fm.ext + ", peak memory above a 1 x 1 file, MB (image " +
                                std::to_string(int(image / 1e6)) + " MB + one row)";
        qbench::goal(mem.c_str(), double(gPeak[i] - gBase[i]) / 1e6, "<=", (image + row) / 1e6);
    }
    return 0;
}
