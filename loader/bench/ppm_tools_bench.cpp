// `qload --ppm` against the netpbm converters on 12 MP files (4000 x 3000):
// djpeg, pngtopnm, giftopnm, tifftopnm (a TIFF of raw strips and one of
// Deflate strips) and bmptoppm, each run as a program with its output to
// /dev/null, side by side in this process. Prints the time ratio (ours over
// the tool's, goal at most 1.2; 0.8 for the TIFFs) and qload's peak memory
// above what it takes for a 1 x 1 file of the same format, against the
// image plus one row (the goal for streamed output is less than that), and
// whether qload's pixels are the tool's, byte for byte.
// Each pair runs one after the other; the ratio is of the least times.
// The files are made once with ImageMagick's convert from a picture written
// here.
#include <benchmark/benchmark.h>
#include "qbench.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cerrno>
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
    const char *name;  // the file's name, and its extension (convert's format)
    const char *ext;
    const char *tool;  // the netpbm converter
    std::vector<std::string> toolArgs;
    std::vector<std::string> convertArgs;  // convert's options for the file
    double goal;                           // of the time ratio
};
const Format kFormats[] = {
    {"a", "jpg", "djpeg", {"djpeg", "-ppm"}, {"-quality", "90"}, 1.2},
    {"a", "png", "pngtopnm", {"pngtopnm"}, {"-quality", "90"}, 1.2},
    {"a", "gif", "giftopnm", {"giftopnm"}, {}, 1.2},
    {"a", "tif", "tifftopnm", {"tifftopnm"}, {"-compress", "none"}, 0.8},
    {"a", "bmp", "bmptoppm", {"bmptoppm"}, {}, 1.2},
    {"deflate", "tif", "tifftopnm", {"tifftopnm"}, {"-compress", "zip"}, 0.8},
};
constexpr int kFormatCount = int(sizeof kFormats / sizeof kFormats[0]);

// Runs argv through the launcher; the child's own peak resident memory in
// bytes, or -1 when it failed; its time in `seconds` when given.
long long runQuiet(const std::vector<std::string> &argv, const std::string &out = "/dev/null",
                   double *seconds = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<std::string> all = {PEAK_LAUNCH_PATH, out};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char *> args;
    for (const std::string &a : all) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, PEAK_LAUNCH_PATH, &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string reply;
    char buf[256];
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        reply.append(buf, size_t(n));
    }
    close(fds[0]);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    long long peak = -1;
    double secs = 0;
    if (sscanf(reply.c_str(), "%lld %lf", &peak, &secs) != 2) return -1;
    if (seconds) *seconds = secs;
    return peak;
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
            std::vector<std::string> argv = {"convert", ppm};
            argv.insert(argv.end(), fm.convertArgs.begin(), fm.convertArgs.end());
            argv.push_back(file(fm));
            runQuiet(argv);
            runQuiet({"convert", tiny, small(fm)});
        }
    }
    ~Files()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
    std::string file(const Format &fm) const { return dir + "/" + fm.name + "." + fm.ext; }
    std::string small(const Format &fm) const { return dir + "/tiny-" + fm.name + "." + fm.ext; }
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

long long gPeak[kFormatCount], gBase[kFormatCount];
double gOurs[kFormatCount], gTheirs[kFormatCount];  // the least time of each, seconds
int gSame[kFormatCount];                             // 1: the same pixels, 0: not, -1: not compared

// The samples of a binary PPM file (after its head), or empty.
std::string ppmSamples(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string data;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    fclose(f);
    if (data.size() < 2 || data.compare(0, 2, "P6") != 0) return {};
    size_t pos = 2;
    for (int field = 0; field < 3; ++field) {
        while (pos < data.size() && (isspace((unsigned char)data[pos]) || data[pos] == '#')) {
            if (data[pos] == '#') pos = data.find('\n', pos);
            if (pos == std::string::npos) return {};
            ++pos;
        }
        while (pos < data.size() && isdigit((unsigned char)data[pos])) ++pos;
    }
    return pos < data.size() ? data.substr(pos + 1) : std::string();
}

// Whether qload's pixels are the tool's (both written to files once).
int samePixels(const std::string &path, const std::vector<std::string> &tool)
{
    const std::string ours = files().dir + "/ours.ppm", theirs = files().dir + "/theirs.ppm";
    int same = -1;
    if (runQuiet({qloadProgram(), "--ppm", path}, ours) >= 0 && runQuiet(tool, theirs) >= 0) {
        const std::string a = ppmSamples(ours), b = ppmSamples(theirs);
        same = !a.empty() && a == b ? 1 : 0;
    }
    unlink(ours.c_str());
    unlink(theirs.c_str());
    return same;
}

double secondsOf(const std::vector<std::string> &argv, long long *peak)
{
    double seconds = 0;
    *peak = runQuiet(argv, "/dev/null", &seconds);
    return seconds;
}

// Each iteration runs qload and then the tool on the same file; the least
// time of each over the iterations makes the ratio (the machine is shared:
// the least is the run that other work disturbed least).
void BM_QloadAndTool(benchmark::State &state)
{
    const int i = int(state.range(0));
    const Format &fm = kFormats[i];
    const std::string path = files().file(fm);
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
    gBase[i] = runQuiet({qloadProgram(), "--ppm", files().small(fm)});
    gSame[i] = samePixels(path, tool);
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["tool_ms"] = gTheirs[i] * 1e3;
    state.counters["tool_peak_MB"] = double(toolPeak) / 1e6;
    state.SetLabel(std::string(fm.name) + "." + fm.ext + " / " + fm.tool);
}
BENCHMARK(BM_QloadAndTool)->DenseRange(0, kFormatCount - 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace

int main(int argc, char **argv)
{
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    printf("cores: %ld (shared with other work: ratios are taken in one run)\n", sysconf(_SC_NPROCESSORS_ONLN));
    const double image = double(kWidth) * kHeight * 3;
    // Every format here is written band by band, so the goal is well below
    // the picture: a quarter of it (a loader that holds the picture, even as
    // one byte a pixel, needs more).
    const double limit = image / 4;
    for (int i = 0; i < kFormatCount; ++i) {
        const Format &fm = kFormats[i];
        if (collect.time("BM_QloadAndTool/" + std::to_string(i)) < 0) continue;
        const double ours = gOurs[i], theirs = gTheirs[i];
        const std::string file = std::string(fm.name) + "." + fm.ext;
        const std::string what = std::string("qload --ppm over ") + fm.tool + " (" + file + ", 12 MP), time ratio";
        qbench::goal(what.c_str(), ours / theirs, "<=", fm.goal);
        const std::string mem = std::string("qload --ppm ") + file + ", peak memory above a 1 x 1 file, MB (image " +
                                std::to_string(int(image / 1e6)) + " MB)";
        qbench::goal(mem.c_str(), gPeak[i] < 0 || gBase[i] < 0 ? -1 : double(gPeak[i] - gBase[i]) / 1e6, "<=",
                     limit / 1e6);
        printf("qload --ppm %s: pixels %s\n", file.c_str(),
               gSame[i] > 0 ? "the same as the tool's" : gSame[i] == 0 ? "NOT the same as the tool's" : "not compared");
    }
    // The check can fail: a child that holds the whole picture is measured
    // the same way, against the same limit.
    const std::string hold = PEAK_LAUNCH_PATH;
    const long long held = runQuiet({hold, "--hold", std::to_string((long long)image)});
    const long long none = runQuiet({hold, "--hold", "1"});
    const double above = held < 0 || none < 0 ? -1 : double(held - none) / 1e6;
    printf("memory check self-test: a child holding the whole picture peaks %.2f MB above a 1 x 1 one (limit %.2f MB): %s\n",
           above, limit / 1e6, above > limit / 1e6 ? "failed by the check, as it must be" : "NOT caught by the check");
    return 0;
}
