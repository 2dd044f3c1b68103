// Quantiser benchmark: one 2048 x 2048 photo-like image (ImageMagick's
// plasma with a fixed seed) reduced to 256 and to 16 colours, plain and with
// Floyd-Steinberg dithering, by colorQuantize / colorQuantizeDitherFS, by
// ImageMagick (one thread; its file reading and writing subtracted through a
// plain read-write run) and by pngquant. Each row reports the time and the
// mean CIE76 colour error (sRGB to L*a*b*, D65) against the original.
//
// Run: bench_qload_quantize_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qload_colour.h"

namespace {

// The source has 2048 * 2048 = 4194304 pixels, so its packed RGB buffer takes 12582912 bytes.
constexpr int kSize = 2048;
constexpr int kSeed = 4711;

// Rows are packed with no padding, so the stride is width * 3 and pixel i starts at rgb[3 * i].
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// The directory is made on the first call and the same path is returned from then on, without a
// trailing slash. mkdtemp writes the final name into the string's own buffer, so tmpl holds the
// real path afterwards. An empty TMPDIR counts as unset.
std::string &workDir() {
    static std::string dir = [] {
        const char *t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/qload-bench-XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            perror("mkdtemp");
            exit(1);
        }
        return tmpl;
    }();
    return dir;
}

// rmdir removes only an empty directory, so the name of every file a benchmark writes there has to
// be in this list. Names that were not written in this run just make unlink fail, which is
// ignored. When no benchmark ran, workDir() creates the directory here and it is removed at once.
void removeWorkDir() {
    const std::string &dir = workDir();
    for (const char *name : {"plasma.ppm", "plasma.png", "out.ppm", "out.png", "copy.ppm"})
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

// Runs a program (no shell), standard output discarded; true on exit status 0.
bool run(const std::vector<std::string> &argv) {
    pid_t pid = fork();
    if (pid < 0) return false;
    // The child leaves through _exit, so the stdio buffers and exit handlers it copied from the
    // parent are not run a second time. The argument pointers borrow the strings of argv, which
    // live until execvp replaces the process. Status 127 makes the parent return false, just as a
    // failing program does.
    if (pid == 0) {
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Wall time of the whole process, its start and exit included. A failure gives -1, which callers
// must test for before they add or subtract times.
double seconds(const std::vector<std::string> &argv) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!run(argv)) {
        fprintf(stderr, "failed: %s\n", argv[0].c_str());
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool readPpm(const std::string &path, Image &img) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxval = 0;
    // The numbers are followed by exactly one whitespace byte, which fgetc consumes; skipping more
    // could swallow samples that happen to look like spaces. A maxval of 255 means one byte a
    // sample, which is what the buffer size below assumes. A header with comment lines is refused.
    const bool ok = fscanf(f, "P6 %d %d %d", &img.width, &img.height, &maxval) == 3 && maxval == 255 &&
                    fgetc(f) != EOF;
    if (ok) {
        img.rgb.resize((size_t)img.width * img.height * 3);
        const bool full = fread(img.rgb.data(), 1, img.rgb.size(), f) == img.rgb.size();
        fclose(f);
        return full;
    }
    fclose(f);
    return false;
}

// Without the fixed path, the bare name is left for execvp to look up in PATH.
std::string convertTool() { return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert"; }

// Made once, and kept both in memory and as PPM and PNG files, so every quantiser starts from the
// same pixels. The benchmarks call this before their timed loops, which keeps the making of the
// picture out of the times and ensures that the input files exist.
const Image &source() {
    static Image img = [] {
        Image i;
        const std::string ppm = workDir() + "/plasma.ppm";
        const std::string size = std::to_string(kSize) + "x" + std::to_string(kSize);
        // The order of the conditions matters: the PPM has to be written before it is read back
        // and before the PNG is converted from it.
        if (!run({convertTool(), "-seed", std::to_string(kSeed), "-size", size, "plasma:", "-depth", "8", ppm}) ||
            !readPpm(ppm, i) || !run({convertTool(), ppm, workDir() + "/plasma.png"})) {
            fprintf(stderr, "cannot make the plasma image with ImageMagick\n");
            exit(1);
        }
        return i;
    }();
    return img;
}

// ---- CIE76 ----

struct Lab {
    float L, a, b;
};

// Undoes the sRGB transfer curve. For v = 10, c is 0.0392 and takes the straight part, giving
// 0.00304; v = 11 gives 0.0431 and already takes the power.
double linear(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The two branches meet at the threshold: 24389 / 27 * 216 / 24389 is 8, and (8 + 16) / 116 =
// 0.2069 is also the cube root of 216 / 24389. For t = 0 the result is 16 / 116, which makes L
// exactly 0 for black.
double labF(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }

Lab toLab(const unsigned char *p) {
    // Only 256 inputs are possible, so the costly power is computed once for each and looked up
    // after that.
    static double lin[256];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; i++) lin[i] = linear(i);
        ready = true;
    }
    const double r = lin[p[0]], g = lin[p[1]], b = lin[p[2]];
    // The divisors are the D65 white point and equal the sums of their rows, so white (255, 255,
    // 255) gives x, y and z of about 1, hence L = 100 and a = b = 0.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = labF(x), fy = labF(y), fz = labF(z);
    return {(float)(116 * fy - 16), (float)(500 * (fx - fy)), (float)(200 * (fy - fz))};
}

// Mean CIE76 difference between the source and an RGB result.
double meanDeltaE(const Image &src, const unsigned char *rgb) {
    // The source's Lab values are kept from the first call and not compared with src later, so all
    // calls must pass the same picture, as the callers do with source(). The rgb argument must
    // hold as many pixels as that picture.
    static std::vector<Lab> srcLab;
    if (srcLab.empty()) {
        srcLab.resize((size_t)src.width * src.height);
        for (size_t i = 0; i < srcLab.size(); i++) srcLab[i] = toLab(&src.rgb[3 * i]);
    }
    double sum = 0;
    for (size_t i = 0; i < srcLab.size(); i++) {
        const Lab q = toLab(rgb + 3 * i);
        const double dl = srcLab[i].L - q.L, da = srcLab[i].a - q.a, db = srcLab[i].b - q.b;
        // The CIE76 difference is the plain distance in Lab: differences of 3, 4 and 0 count as 5.
        sum += std::sqrt(dl * dl + da * da + db * db);
    }
    return sum / (double)srcLab.size();
}

// Turns palette indices back into RGB for meanDeltaE; index 5 copies palette bytes 15 to 17.
std::vector<unsigned char> expand(const std::vector<unsigned char> &index, const unsigned char *palette) {
    std::vector<unsigned char> rgb(index.size() * 3);
    for (size_t i = 0; i < index.size(); i++) memcpy(&rgb[3 * i], palette + 3 * index[i], 3);
    return rgb;
}

// ---- Ours ----

void BM_ColorQuantize(benchmark::State &state) {
    const Image &src = source();
    const int colours = (int)state.range(0);
    std::vector<unsigned char> index((size_t)src.width * src.height);
    // Room for 256 entries of three bytes, the largest count the benchmark asks for.
    std::vector<unsigned char> palette(768);
    int count = 0;
    for (auto _ : state) {
        // The count is passed by address, so it is set again to ask for the full number in each
        // iteration, whatever the last call left in it.
        count = colours;
        colorQuantize(src.rgb.data(), src.width * 3, index.data(), src.width, src.width, src.height, palette.data(),
                      0, &count);
        benchmark::DoNotOptimize(index.data());
    }
    state.counters["colours"] = count;
    state.counters["meanDeltaE76"] = meanDeltaE(src, expand(index, palette.data()).data());
}

void BM_ColorQuantizeDitherFS(benchmark::State &state) {
    const Image &src = source();
    const int colours = (int)state.range(0);
    std::vector<unsigned char> index((size_t)src.width * src.height);
    std::vector<unsigned char> palette(768);
    int count = 0;
    for (auto _ : state) {
        count = colours;  // palette by the median cut, then diffusion onto it
        // No index buffer is given, as only the palette and its count are wanted from this call.
        // Both calls are timed, so the row covers palette building as well as diffusion.
        colorQuantize(src.rgb.data(), src.width * 3, nullptr, 0, src.width, src.height, palette.data(), 0, &count);
        colorQuantizeDitherFS(src.rgb.data(), src.width * 3, index.data(), src.width, src.width, src.height,
                              src.width, src.height, palette.data(), count, 16, 0);
        benchmark::DoNotOptimize(index.data());
    }
    state.counters["colours"] = count;
    state.counters["meanDeltaE76"] = meanDeltaE(src, expand(index, palette.data()).data());
}

// ---- ImageMagick ----

void BM_ImageMagick(benchmark::State &state, bool dither) {
    const Image &src = source();
    const std::string in = workDir() + "/plasma.ppm", out = workDir() + "/out.ppm", copy = workDir() + "/copy.ppm";
    const std::string colours = std::to_string(state.range(0));
    std::vector<std::string> quantise = {convertTool(), "-limit", "thread", "1", in};
    // ImageMagick dithers by default when it reduces colours, so the plain row has to switch that
    // off explicitly.
    if (dither)
        quantise.insert(quantise.end(), {"-dither", "FloydSteinberg"});
    else
        quantise.push_back("+dither");
    // The depth of 8 makes the output a PPM with maxval 255, the only one readPpm accepts.
    quantise.insert(quantise.end(), {"-colors", colours, "-depth", "8", out});
    const std::vector<std::string> readWrite = {convertTool(), "-limit", "thread", "1", in, "-depth", "8", copy};
    double total = 0, io = 0;
    for (auto _ : state) {
        // The read-write run is repeated next to each quantising run, so both see a similar load
        // on the machine.
        const double q = seconds(quantise), rw = seconds(readWrite);
        if (q < 0 || rw < 0) {
            state.SkipWithError("convert failed");
            return;
        }
        total += q, io += rw;
        // A run of 0.9 s with 0.2 s of reading and writing is reported as 0.7 s. Noise can make
        // the difference zero or negative, so it is held at a microsecond or more.
        state.SetIterationTime(std::max(q - rw, 1e-6));
    }
    Image result;
    // The file is the one left by the last iteration. The size test keeps meanDeltaE from reading
    // past the end of a smaller result.
    if (!readPpm(out, result) || result.rgb.size() != src.rgb.size()) {
        state.SkipWithError("cannot read ImageMagick's result");
        return;
    }
    state.counters["meanDeltaE76"] = meanDeltaE(src, result.rgb.data());
    state.counters["wholeRun_s"] = total / (double)state.iterations();
    state.counters["readWrite_s"] = io / (double)state.iterations();
}

// ---- pngquant (whole run: its PNG decoding and encoding included) ----

void BM_Pngquant(benchmark::State &state, bool dither) {
    const Image &src = source();
    const std::string in = workDir() + "/plasma.png", out = workDir() + "/out.png";
    // Each iteration writes the same output file, which pngquant refuses to overwrite without
    // --force.
    std::vector<std::string> argv = {"pngquant", "--force", "--output", out};
    // Dithering is pngquant's default, so only the plain row needs an option.
    if (!dither) argv.push_back("--nofs");
    argv.insert(argv.end(), {std::to_string(state.range(0)), "--", in});
    for (auto _ : state) {
        const double s = seconds(argv);
        if (s < 0) {
            state.SkipWithError("pngquant failed");
            return;
        }
        state.SetIterationTime(s);
    }
    Image result;
    const std::string ppm = workDir() + "/out.ppm";
    // pngquant's PNG has to become an 8-bit PPM before readPpm can take it; this happens after the
    // loop and is not in the time.
    if (!run({convertTool(), out, "-depth", "8", "-type", "TrueColor", ppm}) || !readPpm(ppm, result) ||
        result.rgb.size() != src.rgb.size()) {
        state.SkipWithError("cannot read pngquant's result");
        return;
    }
    state.counters["meanDeltaE76"] = meanDeltaE(src, result.rgb.data());
}

BENCHMARK(BM_ColorQuantize)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ColorQuantizeDitherFS)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Manual time makes the library report the values given to SetIterationTime, here the difference
// of two runs. The iteration count is fixed because each one starts whole programs.
BENCHMARK_CAPTURE(BM_ImageMagick, plain, false)->Arg(256)->Arg(16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, floydSteinberg, true)->Arg(256)->Arg(16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pngquant, nofs, false)->Arg(256)->Arg(16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pngquant, floydSteinberg, true)->Arg(256)->Arg(16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // Initialize takes the library's own options out of argv, so whatever is left is unknown and
    // ends the program before any picture is made.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The source files are shared by all the benchmarks, so they can go only after the last one
    // has run.
    removeWorkDir();
    return 0;
}
