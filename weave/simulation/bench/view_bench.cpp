// The fabric view's speed in the running program: quillo starts on its own
// Xvfb (with MIT-SHM) and the benchmarks run inside it, on its real view
// (slot 38), shared image and band children. A random 29 x 23 weave with
// coloured warp and weft on a fabric of 4000 ends, shown in the simulation
// (kind 13):
//   ViewRegion/N      renderViewRegion of a 1920 x 1080 picture rectangle at
//                     ProcessCount N (1, 2, 4, 8), shown in the view;
//   ScrollStep/N      one horizontal scroll step of a tenth of the view's
//                     width (copy and the uncovered strip, exposeSBCB);
//   RedisplayAfterPatternEdit/N
//                     a warp colour changed, then redisplayAll;
//   CallSetUp         the renderer's set-up alone (a call for one pixel).
// Every run ends with XSync, so the server's copy and put count as well.
// As the machine may be shared, each run also reports the CPU time of the
// band children per iteration (child_cpu_ms, of it in the system
// child_sys_ms; the time column holds the program's own) and the load
// average at its end (load1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "fabric/fabric_state.h"
#include "motifc/shmimage.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"

void exposeSBCB(Widget w, XtPointer client, XtPointer call);

namespace {

constexpr int kEnds = 29, kPicks = 23, kWidth = 1920, kHeight = 1080;
pid_t xvfbPid = -1;

// A private Xvfb wide enough for the 1920-pixel image; its display in DISPLAY.
bool startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    xvfbPid = fork();
    if (xvfbPid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "2560x1440x24",
               "+extension", "MIT-SHM", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (xvfbPid < 0) return false;
    struct pollfd p{fds[0], POLLIN, 0};
    std::string num;
    while (poll(&p, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        num += c;
    }
    close(fds[0]);
    if (num.empty()) return false;
    setenv("DISPLAY", (":" + num).c_str(), 1);
    return true;
}

void stopXvfb() {
    if (xvfbPid > 0) {
        kill(xvfbPid, SIGTERM);
        waitpid(xvfbPid, nullptr, 0);
        xvfbPid = -1;
    }
}

void sync() { XSync(XtDisplay(topLevel), False); }

double childCpuMs(bool systemOnly = false) {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const double sys = u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
    return systemOnly ? sys : sys + u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3;
}

// Children's CPU per iteration and the load, from a start value of childCpuMs.
void reportLoad(benchmark::State &state, double childStart, double childSystemStart) {
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["child_cpu_ms"] = benchmark::Counter((childCpuMs() - childStart) / n);
    state.counters["child_sys_ms"] = benchmark::Counter((childCpuMs(true) - childSystemStart) / n);
    double load = 0;
    if (FILE *f = fopen("/proc/loadavg", "r")) {
        if (fscanf(f, "%lf", &load) != 1) load = 0;
        fclose(f);
    }
    state.counters["load1"] = load;
}

void setFabric() {
    std::mt19937 gen(20261213);
    weaveState.weave = BitMatrix();
    allocMatrix(&weaveState.weave, kEnds, kPicks);
    weaveState.ends = kEnds;
    weaveState.picks = kPicks;
    for (int y = 0; y < kPicks; ++y)
        for (int x = 0; x < kEnds; ++x) setMatrixBit(&weaveState.weave, x, y, gen() & 1);
    fabricProperties.totalWarpThreads = 4000;
    fabricProperties.warpDensity = 300;
    fabricProperties.weftDensity = 250;
    for (int t = 0; t < 65535; ++t) {
        weaveState.warpThreadColors[size_t(t)] = uint8_t(t % 3);
        weaveState.weftThreadColors[size_t(t)] = uint8_t(25 + t % 2);
    }
    viewExtentMode = 0;
    resetGeometryCaches();
    switchViewKind(13, 0);
    viewFitToWindow = 0;
    setViewZoom(2);
    redisplayAll();
    sync();
}

void ViewRegion(benchmark::State &state) {
    ProcessCount = int(state.range(0));
    const int limit = viewContentHeight;
    const double children = childCpuMs(), childrenSystem = childCpuMs(true);
    for (auto _ : state) {
        renderViewRegion(0, 0, 0, 0, kWidth, kHeight, limit, slot(kSlotFabricView));
        sync();
    }
    state.counters["content_w"] = viewContentWidth;
    state.counters["content_h"] = viewContentHeight;
    state.counters["shm"] = shmActive;
    reportLoad(state, children, childrenSystem);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void ScrollStep(benchmark::State &state) {
    ProcessCount = int(state.range(0));
    Widget bar = slot(kSlotFabricHBar);
    readViewGeometry();
    const int step = std::max(1, viewGeometry.width / 10);
    int maximum = 0, slider = 0;
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    int value = 0, direction = 1;
    XtVaSetValues(bar, XmNvalue, 0, nullptr);
    exposeSBCB(nullptr, const_cast<char *>("1"), nullptr);
    renderWholeView();
    sync();
    const double children = childCpuMs(), childrenSystem = childCpuMs(true);
    for (auto _ : state) {
        if (value + direction * step < 0 || value + direction * step > maximum - slider) direction = -direction;
        value += direction * step;
        XtVaSetValues(bar, XmNvalue, value, nullptr);
        exposeSBCB(nullptr, const_cast<char *>("1"), nullptr);
        sync();
    }
    state.counters["view_w"] = viewGeometry.width;
    state.counters["view_h"] = viewGeometry.height;
    state.counters["step"] = step;
    reportLoad(state, children, childrenSystem);
}

void RedisplayAfterPatternEdit(benchmark::State &state) {
    ProcessCount = int(state.range(0));
    int t = 0;
    const double children = childCpuMs(), childrenSystem = childCpuMs(true);
    for (auto _ : state) {
        weaveState.warpThreadColors[size_t(t % 29)] = uint8_t((weaveState.warpThreadColors[size_t(t % 29)] + 1) % 3);
        ++t;
        redisplayAll();
        sync();
    }
    readViewGeometry();
    state.counters["view_w"] = viewGeometry.width;
    state.counters["view_h"] = viewGeometry.height;
    reportLoad(state, children, childrenSystem);
}

// The renderer's set-up for one call: a rectangle of one pixel.
void CallSetUp(benchmark::State &state) {
    XImage *img = offscreenImage.image;
    for (auto _ : state)
        renderFabricRect(reinterpret_cast<uint8_t *>(img->data), img->bytes_per_line, img->bits_per_pixel / 8, 0, 0, 1,
                         1, viewContentHeight, screenResolution[0], screenResolution[1], 0, 0, 0);
}

BENCHMARK(CallSetUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(ViewRegion)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScrollStep)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RedisplayAfterPatternEdit)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs once quillo's start-up is complete: the first expose done, the
// fabric set, the benchmarks, then the program's own exit.
void runBenchmarks() {
    XtAppContext app = XtWidgetToApplicationContext(topLevel);
    // The main window made large enough for a view of 1920 x 1080 (its
    // menus, fields, rulers and scroll bars take the rest).
    for (int i = 0; i < 100; ++i) {
        if (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        else
            usleep(10000);
    }
    Dimension shellW = 0, shellH = 0, viewW = 0, viewH = 0;
    XtVaGetValues(topLevel, XmNwidth, &shellW, XmNheight, &shellH, nullptr);
    XtVaGetValues(slot(kSlotFabricView), XmNwidth, &viewW, XmNheight, &viewH, nullptr);
    XtVaSetValues(topLevel, XmNwidth, Dimension(shellW + kWidth - viewW), XmNheight, Dimension(shellH + kHeight - viewH),
                  nullptr);
    for (int i = 0; i < 200; ++i) {
        if (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        else
            usleep(10000);
    }
    setFabric();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopXvfb();
    _exit(0);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!startXvfb()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    char home[] = "/tmp/quillo-view-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    if (FILE *f = fopen((std::string(home) + "/.velmor").c_str(), "w")) {
        fputs("#DEFAULT_FABRIC_VIEW=13\n#RULER_ON=1\n#END\n", f);
        fclose(f);
    }
    startupDoneHook = runBenchmarks;
    std::string program = std::string(Q_BENCH_RUN_DIR) + "/bin/quillo";
    char nosplash[] = "-nosplash";
    char *args[] = {program.data(), nosplash, nullptr};
    quilloMain(2, args);
    stopXvfb();
    return 0;
}
