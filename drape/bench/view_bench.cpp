// The image view's rendering: a 1920 x 1080 frame from large models into a
// System V shared-memory segment as the program uses it, at codes 1, 2 and
// -4 (filter off and on) and fitted (filter on), 4- and 2-byte pixels, in one
// process and split with a forked child per strip; and the cost of one fork
// and wait of this process, bare and with the child writing half a strip.
#include <benchmark/benchmark.h>

#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "drape/view_logic.h"
#include "drape_engine/drape_view.h"

namespace {

constexpr int kFrameW = 1920, kFrameH = 1080;

// The model as the program holds it (the engine's picture buffer). One model
// at a time, as in the program: the fork copies what is mapped.
const unsigned char *model(int w, int h)
{
    static std::unique_ptr<unsigned char, decltype(&std::free)> pixels{nullptr, &std::free};
    static long current = 0;
    long key = static_cast<long>(w) * 100000 + h;
    if (current != key) {
        pixels.reset();
        size_t size = static_cast<size_t>(w) * h * 3;
        pixels.reset(allocatePictureBuffer(size));
        current = pixels ? key : 0;
        if (!pixels) return nullptr;
        unsigned char *m = pixels.get();
        uint32_t s = 12345;
        for (size_t i = 0; i < size; i++) {
            s = s * 1103515245u + 12345u;
            m[i] = static_cast<unsigned char>((i / 3 % w) * 255 / w ^ (s >> 24));
        }
    }
    return pixels.get();
}

// CPU time of the children that have ended, in ms.
double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Segment {
    unsigned char *pixels = nullptr;
    explicit Segment(size_t size)
    {
        int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return;
        void *p = shmat(id, nullptr, 0);
        shmctl(id, IPC_RMID, nullptr);
        if (p != reinterpret_cast<void *>(-1)) pixels = static_cast<unsigned char *>(p);
    }
    ~Segment()
    {
        if (pixels) shmdt(pixels);
    }
};

// Arguments: model (0: 6000 x 4000, 1: 7680 x 4320), zoom kind (0 code 1,
// 1 code 2, 2 code -4, 3 code -4 filtered, 4 fit filtered), bytes per pixel,
// processes.
void BM_RenderFrame(benchmark::State &state)
{
    int mw = state.range(0) ? 7680 : 6000, mh = state.range(0) ? 4320 : 4000;
    int kind = static_cast<int>(state.range(1));
    int bpp = static_cast<int>(state.range(2));
    int processes = static_cast<int>(state.range(3));
    const unsigned char *pic = model(mw, mh);
    if (!pic) {
        state.SkipWithError("no memory for the model");
        return;
    }
    double zoom = 1;
    int ow = kFrameW, oh = kFrameH, renderedH = mh;
    bool filter = kind == 3 || kind == 4;
    switch (kind) {
    case 1: zoom = 2, renderedH = mh * 2; break;
    case 2:
    case 3: zoom = 0.25, renderedH = renderedExtent(mh, -4, filter); break;
    case 4: {
        int fw, fh;
        fittedSize(mw, mh, kFrameW + 2, kFrameH + 2, &fw, &fh);
        zoom = static_cast<double>(fw) / mw;
        ow = fw, oh = fh, renderedH = fh;
        break;
    }
    default: break;
    }
    ow = std::min(ow, kind == 2 || kind == 3 ? renderedExtent(mw, -4, filter) : ow);
    oh = std::min(oh, renderedH);
    setFilterImage(filter);
    Segment seg(static_cast<size_t>(kFrameW) * kDrapeStripRows * bpp);
    if (!seg.pixels) {
        state.SkipWithError("no shared memory");
        return;
    }
    DrapeRenderTarget target{seg.pixels, kFrameW * bpp, bpp, kFrameW, kDrapeStripRows};
    DrapeRenderSource source{pic, mw, mh, renderedH, zoom, 1000, 1000};
    int forks = 0;
    double childCpu = childrenCpuMs();
    for (auto _ : state) {
        forks = drapeRenderRect(target, source, 0, 0, ow, oh, processes, true, nullptr, nullptr);
        benchmark::DoNotOptimize(seg.pixels[0]);
    }
    childCpu = childrenCpuMs() - childCpu;
    setFilterImage(false);
    state.counters["forks"] = forks;
    // The children's CPU time per frame (the benchmark's own CPU time is the
    // parent's).
    state.counters["child_cpu_ms"] = benchmark::Counter(childCpu, benchmark::Counter::kAvgIterations);
    state.counters["Mpix/s"] =
        benchmark::Counter(static_cast<double>(ow) * oh / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
}

void BM_ForkAndWait(benchmark::State &state)
{
    const unsigned char *pic = model(state.range(0) ? 7680 : 6000, state.range(0) ? 4320 : 4000);
    benchmark::DoNotOptimize(pic);
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) _exit(0);
        int status;
        waitpid(pid, &status, 0);
    }
}

// A fork and wait whose child first writes the lower half of a strip of the
// shared segment (the rows a split strip's child renders), nothing else: the
// least a split strip costs beyond the bare fork and wait, since a new
// process maps each page it touches anew.
void BM_ForkAndWriteHalfStrip(benchmark::State &state)
{
    const unsigned char *pic = model(state.range(0) ? 7680 : 6000, state.range(0) ? 4320 : 4000);
    benchmark::DoNotOptimize(pic);
    int bpp = static_cast<int>(state.range(1));
    Segment seg(static_cast<size_t>(kFrameW) * kDrapeStripRows * bpp);
    if (!seg.pixels) {
        state.SkipWithError("no shared memory");
        return;
    }
    size_t half = static_cast<size_t>(kFrameW) * bpp * (kDrapeStripRows / 2);
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            std::memset(seg.pixels + half, 0x55, half);
            _exit(0);
        }
        int status;
        waitpid(pid, &status, 0);
    }
}

void frameArgs(benchmark::internal::Benchmark *b)
{
    for (int m : {0, 1})
        for (int kind : {0, 1, 2, 3, 4})
            for (int bpp : {4, 2})
                for (int p : {1, 2}) b->Args({m, kind, bpp, p});
}

}  // namespace

BENCHMARK(BM_RenderFrame)->Apply(frameArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ForkAndWait)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ForkAndWriteHalfStrip)->Args({0, 4})->Args({0, 2})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
