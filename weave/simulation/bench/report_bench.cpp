// The screen report of a large fabric, as the consumption window builds it
// on every change of a field: 25 warp and 24 weft colours in patterns of
// about 8000 threads, 100 named fibres.
#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/yarn_file.h"
#include "simulation/report/consumption.h"
#include "simulation/report/fabric_report.h"
#include "simulation/report/price.h"
#include "shell/setupkeys.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fills the program's global fabric, pattern, yarn and setup state once, then times repeated
// builds of the report's HTML from it. The set-up runs before the timed loop, so its cost is not
// measured. Each pattern text is set before its thread sequence is rebuilt.
void largeFabric() {
    if (!ThreadColorTable) makeThreadColourTables();
    std::string warp, weft;
    for (int i = 0; i < 25; ++i) warp += "320" + std::string(1, char('A' + i)) + " ";
    // 24 x 333 gives 7992 weft threads, against 25 x 320 = 8000 in the warp.
    for (int i = 0; i < 24; ++i) weft += "333" + std::string(1, char('a' + i)) + " ";
    setPatternFromText(0, warp.c_str());
    rebuildThreadSequence(0);
    setPatternFromText(1, weft.c_str());
    rebuildThreadSequence(1);
    totalWarpEnds = 16000;
    int fibre = 0;
    for (int k = 0; k < 49; ++k) {
        YarnRecord &y = yarnOfColour(k);
        resetYarnRecord(&y);
        y.fibreCount = 0;
        // Five names a yarn use up the 100 at k = 19, so colours 20 to 48 stay reset with no
        // fibres.
        if (fibre >= 100) continue;
        for (int j = 0; j < 5 && fibre < 100; ++j, ++fibre) {
            y.fibrePercent[j] = 20;
            y.fibreNames[j] = strdup(("fibre " + std::to_string(fibre)).c_str());
            y.fibreCount = uint8_t(j + 1);
        }
    }
    fabricProperties.numberOfWarpSections = 40;
    for (SetupKey k : {SK_WARP_PATTERN_HTML, SK_WEFT_PATTERN_HTML, SK_HTML_WARP_CONSUMPTION, SK_HTML_WEFT_CONSUMPTION,
                       SK_COMPOSITION_HTML, SK_WEIGHT_HTML, SK_HEDDLES_HTML, SK_YARN_CONSUMPTION_AS_LENGTH,
                       SK_REPORT_NET_YARN_CONSUMPTION})
        setupValues[k].i[0] = 1;
    resetPriceValues();
}

void BM_ScreenReportOfALargeFabric(benchmark::State &state) {
    largeFabric();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string &html = buildFabricReportHtml(1, 0);
        bytes = html.size();
        benchmark::DoNotOptimize(html.data());
    }
    // The size of the last report built, not a sum over the iterations.
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ScreenReportOfALargeFabric)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
