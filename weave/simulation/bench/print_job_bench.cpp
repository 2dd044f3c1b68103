// The print job's own cost, apart from rendering: an A4 page at 300 dpi
// (2480 x 3508) handed over band by band to a printer that keeps nothing,
// streamed, gathered as a whole page and mirrored, turned a quarter for
// landscape, and as an indexed job below 350 dpi (RGB bands quantised to a
// palette once at the end). The renderer hands out copies of one prepared
// band, so the figures are the job machine's.
#include "qprint.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_job.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 2480, kHeight = 3508, kBandRows = 64;
std::vector<unsigned char> pattern;  // one RGB band
int64_t rowsRendered = 0, rowsPrinted = 0;

void info(int *types, int *nTypes, PrinterResolution *rx, int *nx, PrinterResolution *ry, int *ny, int *a, int *b,
          int *c, int *file, const char **name, const char **profile) {
    types[0] = PRINT_RGB;
    types[1] = PRINT_INDEXED;
    *nTypes = 2;
    rx[0] = ry[0] = PrinterResolution{16000, 300000};
    *nx = *ny = 1;
    *a = *b = *c = 0;
    *file = 0;
    *name = "Bench";
    *profile = nullptr;
}
int init(int, int, int, int, int, int, int, int) { return 0; }
int band(int, unsigned char *, int, int, int rows, int, unsigned char *) {
    rowsPrinted += rows;
    return 0;
}
int end(int status) { return status; }

int render(int width, int, int, int firstRow, int partHeight, int, unsigned char **data, int *bytesPerRow, int *rows,
           int *bandType, unsigned char *) {
    const int n = std::min(kBandRows, partHeight - firstRow);
    rowsRendered += n;
    auto *out = static_cast<unsigned char *>(std::malloc(size_t(width) * size_t(n) * 3));
    std::memcpy(out, pattern.data(), size_t(width) * size_t(n) * 3);
    *data = out;
    *bytesPerRow = width * 3;
    *rows = n;
    *bandType = PRINT_RGB;
    return 0;
}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    setSetupDefaults("/tmp/", 1);
    setSetupInt(SK_PRINT_TO_FILE, 1);
    setSetupInt(SK_PRINT_FILE_DST, 4);
    // Stripes of 40 colours with a little noise: a page a palette must be
    // found for.
    pattern.resize(size_t(kWidth) * kBandRows * 3);
    for (int y = 0; y < kBandRows; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char *p = &pattern[(size_t(y) * kWidth + size_t(x)) * 3];
            const int stripe = (x / 31) % 40;
            p[0] = static_cast<unsigned char>(stripe * 6 + (x + y) % 3);
            p[1] = static_cast<unsigned char>(255 - stripe * 5);
            p[2] = static_cast<unsigned char>((stripe * 37) & 255);
        }
}

// Mode 0 streamed, 1 mirrored page, 2 landscape page, 3 indexed at 300 dpi.
void PrintJobPage(benchmark::State &state) {
    setUp();
    const int mode = int(state.range(0));
    setSetupInt(SK_VERTICAL_MIRROR_PRINT, mode == 1);
    setSetupInt(SK_LANDSCAPE_PRINT, mode == 2);
    for (auto _ : state) {
        printSettings = PrintSettings();
        printJobUi = PrintJobUi();
        registerPrinter(info, init, band, end);
        PrintSettings &ps = printSettings;
        ps.selectedPrinterSlot = -1;
        ps.batchPrintMode = 1;
        ps.printPixelType = mode == 3 ? PRINT_INDEXED : PRINT_RGB;
        ps.printResolutionX = ps.printResolutionY = 300000;
        setPrintImageSize(kWidth, kHeight, 0, 0, 1);
        if (startPrintJob(render) != 0 || ps.jobStatus != 0) state.SkipWithError("the job failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    // Each page wholly rendered and handed over.
    state.counters["rendered"] = double(rowsRendered) / double(state.iterations());
    state.counters["printed"] = double(rowsPrinted) / double(state.iterations());
    rowsRendered = rowsPrinted = 0;
}

}  // namespace

BENCHMARK(PrintJobPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
