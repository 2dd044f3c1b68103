// A user's steps on a fabric at the size designers work at, in the running
// quillo on its own Xvfb: a 4000 x 3000 design of eight colours, a weave on
// each colour, converted and saved as a fabric file, shown in the simulated
// view (kind 13, the costliest to redraw). Each benchmark is one
// step, timed from the menu entry's callback until the program has no
// event left to handle (its redisplays, time-outs and server round trips
// included):
//   Open        File > Open of the fabric file;
//   Invert      Weave > Invert;
//   Undo, Redo  Edit > Undo and Edit > Redo of an invert (/0) or of the
//               conversion (/1);
//   Convert     Jacquard > Convert design;
//   Save        File > Save fabric (the fabric file written again);
//   PrintToFile Print > Fabric, to a JPEG file, until the job has ended.
// The goal: every step within a second, the save well under one.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "large_design_fabric.h"

#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "shell/quillo.h"
#include "simulation/print/print_job.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"

namespace {

pid_t xvfbPid = -1;
std::string home, designPath, fabricPath;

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
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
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

using largedesign::activate;
using largedesign::settle;

void open() {
    loadFileByType(fabricPath.c_str(), kLoadFabric);
    settle();
}

void Open(benchmark::State &state) {
    for (auto _ : state) open();
    state.counters["ends"] = weaveState.ends;
    state.counters["picks"] = weaveState.picks;
}

void Invert(benchmark::State &state) {
    open();
    for (auto _ : state) {
        activate("weaveInvert");
        settle();
    }
}

// Undo and redo of an invert (argument 0) or of the conversion (1); the
// other half of each pair is not timed.
void changeToUndo(int what) {
    open();
    if (what == 0) {
        activate("weaveInvert");
        settle();
    } else {
        largedesign::assignWeaves();
        conversionDone = 0;
        largedesign::convert();
    }
}

void Undo(benchmark::State &state) {
    changeToUndo(int(state.range(0)));
    for (auto _ : state) {
        activate("editUndo");
        settle();
        state.PauseTiming();
        activate("editRedo");
        settle();
        state.ResumeTiming();
    }
}

void Redo(benchmark::State &state) {
    changeToUndo(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        activate("editUndo");
        settle();
        state.ResumeTiming();
        activate("editRedo");
        settle();
    }
}

void Convert(benchmark::State &state) {
    open();
    largedesign::assignWeaves();
    for (auto _ : state) {
        conversionDone = 0;
        largedesign::convert();
    }
    state.counters["ends"] = weaveState.ends;
}

void Save(benchmark::State &state) {
    open();
    for (auto _ : state) {
        activate("saveFabricEntry");
        settle();
    }
    struct stat st {};
    stat(fabricPath.c_str(), &st);
    state.counters["file_mb"] = double(st.st_size) / 1e6;
}

void PrintToFile(benchmark::State &state) {
    open();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string page = home + "/Desktop/" + lastPrintFileName();
        std::remove(page.c_str());
        state.ResumeTiming();
        activate("printKind0");
        largedesign::settleUntil([] { return printSettings.jobRunning == 0; });
    }
    state.counters["status"] = printSettings.jobStatus;
}

BENCHMARK(Open)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Invert)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Undo)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Redo)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Convert)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Save)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PrintToFile)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Once quillo's start-up is complete: the fabric made, the benchmarks, the
// program's own exit.
void runBenchmarks() {
    settle();
    if (!largedesign::makeFabric(designPath, fabricPath)) {
        std::fprintf(stderr, "the design fabric could not be made\n");
        stopXvfb();
        _exit(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopXvfb();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    _exit(0);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    char dir[] = "/tmp/quillo-steps-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    home = dir;
    setenv("HOME", dir, 1);
    mkdir((home + "/Desktop").c_str(), 0700);
    designPath = home + "/design.png";
    fabricPath = home + "/fabric.qlf";
    if (!largedesign::writeDesignImage(designPath)) {
        std::fprintf(stderr, "ImageMagick did not write the design\n");
        return 1;
    }
    if (FILE *f = std::fopen((home + "/.velmor").c_str(), "w")) {
        std::fputs("#PRINTER_TYPE=JPEG\n#PRINTER_XDPI=100000\n#PRINTER_YDPI=100000\n#PRINT_TO_FILE=1\n"
                   "#PRINT_FILE_DST=1\n#DEFAULT_FABRIC_VIEW=13\n#END\n",
                   f);
        std::fclose(f);
    }
    if (!startXvfb()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    startupDoneHook = runBenchmarks;
    std::string program = std::string(Q_BENCH_RUN_DIR) + "/bin/quillo";
    char nosplash[] = "-nosplash";
    char *args[] = {program.data(), nosplash, nullptr};
    quilloMain(2, args);
    stopXvfb();
    return 0;
}
