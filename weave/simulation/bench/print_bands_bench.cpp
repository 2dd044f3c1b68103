// The printed page's speed: an A4 page of a 16-end twill in RGB with a title
// and two legend rows, rendered band by band through renderFabricInBands as
// a print job asks for it, at 300 dpi (2480 x 3508) and 720 dpi (5953 x
// 8419), in one process and split among the machine's processors.
#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/yarn_file.h"
#include "qbase/random.h"
#include "qprint.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "simulation/print/fabric_bands.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Prepares the global weave, yarns, patterns and setup values once; later calls return at once, so
// the runs at each resolution and process count print the same fabric. The flag has no lock, so
// the first call must come from one thread.
void setUp() {
    static bool started = false;
    if (started) return;
    started = true;
    setSetupDefaults("/tmp/", 1);
    // The fixed seed comes before the tables are filled, so random numbers drawn while filling
    // them repeat from run to run.
    qbase::seedRandom(1);
    fillIrregularityTable();
    buildYarnShadeMaps();
    makeThreadColourTables();
    for (int k = 0; k < kYarnRecords; ++k) resetYarnRecord(&yarnTable[k]);
    std::vector<std::string> rows;
    for (int y = 0; y < 16; ++y) {
        std::string r(16, '.');
        // Eight neighbouring ends are set on each pick, starting one end further each time and
        // wrapping at 16: row 10 sets columns 10 to 15, then 0 and 1.
        for (int k = 0; k < 8; ++k) r[size_t((y + k) % 16)] = '1';
        rows.push_back(r);
    }
    weaveState.weave = BitMatrix();
    allocMatrix(&weaveState.weave, 16, 16);
    weaveState.ends = weaveState.picks = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) setMatrixBit(&weaveState.weave, x, y, rows[size_t(y)][size_t(x)] == '1');
    setPatternFromText(0, "8A 4B 4C");
    rebuildThreadSequence(0);
    setPatternFromText(1, "6a 2b");
    rebuildThreadSequence(1);
    fabricProperties.warpDensity = fabricProperties.weftDensity = 400;
    simulationShown = 1;
    colouredWeaveFlag = 1;
    viewKind = 13;
    SimulationQuality = 2;
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    prepareShadedColors(1);
    prepareRenderTables();
    setSetupInt(SK_PRINT_TITLE, 1);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, 1, 0);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, 1, 1);
    setSetupInt(SK_CUT_PRINT, 0);
    // Made once, before PrintedPage chooses its ProcessCount, so the same segment serves each of
    // the counts.
    makeHeadlessSegment();
}

// args: dpi, processes (0: the machine's processors).
void PrintedPage(benchmark::State &state) {
    setUp();
    // Resolutions are held in thousandths of a dpi, so 300 becomes 300000.
    const int dpi = int(state.range(0)) * 1000;
    // A4 is 210 x 297 mm, and 25400 is the 25.4 mm of an inch scaled by the same thousand as dpi.
    // The division drops the fraction: at 300 dpi the page is 2480 x 3507 pixels.
    const int W = int(210LL * dpi / 25400), H = int(297LL * dpi / 25400);
    // For 0 the online processors are counted and held between 1 and 32; the -1 sysconf returns on
    // failure thus becomes 1.
    ProcessCount = state.range(1) ? int(state.range(1)) : int(std::clamp(sysconf(_SC_NPROCESSORS_ONLN), 1L, 32L));
    unsigned char palette[768];
    for (auto _ : state) {
        // The loop has no step of its own: the renderer decides how many rows a band holds, and
        // the next call starts where that band ended.
        for (int row = 0; row < H;) {
            unsigned char *data = nullptr;
            int bytesPerRow = 0, rows = 0, type = 0;
            if (renderFabricInBands(W, dpi, dpi, row, H, PRINT_RGB, &data, &bytesPerRow, &rows, &type, palette) != 0)
                break;
            benchmark::DoNotOptimize(data);
            // The band is the caller's to free, and goes before the next is asked for, so the page
            // is never held whole here.
            std::free(data);
            row += rows;
        }
    }
    // Recorded before the reset below, as an argument of 0 doesn't tell how many processes were
    // used.
    state.counters["processes"] = ProcessCount;
    state.counters["Mpx/s"] = benchmark::Counter(double(W) * H / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    ProcessCount = 1;
}
// The pass count is fixed at two, so the library doesn't choose its own number of repeats for
// these large pages.
BENCHMARK(PrintedPage)->Args({300, 1})->Args({300, 0})->Args({720, 1})->Args({720, 0})->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
