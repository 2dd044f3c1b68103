// The yarn library read of a folder of 5000 yarn files (goal: under 1 s) and
// the effect editor's redraw of a 131072-entry table at zoom 3 (goal: under
// 20 ms; needs DISPLAY).
#include <benchmark/benchmark.h>

#include "colour/colour_tables.h"
#include "colour/yarn_effect_draw.h"
#include "colour/yarn_library.h"
#include "colour/yarns.h"
#include "qtest.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The files are written before the loop, so creating them is not timed. Yarn counts cycle through
// 10 to 49: file 45 gets 10 + 45 % 40 = 15.
void readLibrary(benchmark::State &state) {
    qtest::TempDir dir;
    for (int i = 0; i < 5000; ++i) {
        char text[256];
        snprintf(text, sizeof text, "#Y_DEF=A\n#Y_CODE=Y%05d\n#COUNT_UNIT=1\n#Y_COUNT=%d\n#Y_PLY=2\n#Y_FIBRE=60 WO\n#Y_END\n",
                 i, 10 + i % 40);
        char name[32];
        snprintf(name, sizeof name, "Y%05d", i);
        qtest::writeFile(dir.file(name), text);
    }
    for (auto _ : state) benchmark::DoNotOptimize(loadYarnLibrary(dir.path().c_str()));
    // Taken before the library is freed, so it reports what the last pass loaded.
    state.counters["yarns"] = yarnLibraryCount;
    freeYarnLibrary();
}
BENCHMARK(readLibrary)->Unit(benchmark::kMillisecond);

void redrawEffectTable(benchmark::State &state) {
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        state.SkipWithError("no display");
        return;
    }
    ThreadColorTable = newColorEntries(kThreadColorSlots);
    YarnRecord yarn{};
    yarn.effectEntries = 131072;
    yarn.effectTable = static_cast<uint8_t *>(calloc(size_t(yarn.effectEntries), kEffectEntryBytes));
    // 7 and 31 share no factor, so the bytes run through all of 0 to 30 before repeating: 0, 7,
    // 14, 21, 28, 4.
    for (int i = 0; i < yarn.effectEntries * kEffectEntryBytes; ++i) yarn.effectTable[i] = uint8_t(i * 7 % 31);
    const int width = 800, height = 400;
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, width, height, 0, 0, 0);
    XMapWindow(dpy, w);
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    XSync(dpy, False);
    int scroll = 0;
    for (auto _ : state) {
        drawEffectTable(dpy, w, gc, yarn, 3, 0, width, 3, scroll, 14);
        // Waits until the X server has handled the requests; without it the loop would mostly time
        // queueing them.
        XSync(dpy, False);
        // Starts wrap at 131072 - 800 / 3 = 130806, so the 266 entries that fit at 3 pixels each
        // stay inside the table from any start.
        scroll = (scroll + 997) % (yarn.effectEntries - width / 3);
    }
    XFreeGC(dpy, gc);
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
    free(yarn.effectTable);
    freeColorEntries(ThreadColorTable, kThreadColorSlots);
    ThreadColorTable = nullptr;
}
BENCHMARK(redrawEffectTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
