// Drives the file writers' band protocol with arbitrary jobs and bands: sizes,
// strides shorter than the rows, bands past the height, wrong types, missing
// palettes, cancels. Each band's data is exactly as long as its rows, so any
// read past it is caught by the sanitizers.
#include "qprint.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Input {
    const uint8_t *p;
    size_t n;
    uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    int range(int lo, int hi) { return lo + byte() % (hi - lo + 1); }
};

std::string g_dir;
void removeDir() { rmdir(g_dir.c_str()); }

const std::string &destination() {
    static std::string path = [] {
        char tmpl[] = "/tmp/qprint-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_dir = tmpl;
        atexit(removeDir);
        return g_dir + "/out";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const int types[] = {0, 1, 2, 3, 7, 8, 5, -1};
    Input in{data, size};
    const int slot = in.range(0, 6);
    const int jobType = types[in.byte() % 8];
    const int width = in.range(1, 70), height = in.range(1, 40);
    setPrinterFunctions(slot);
    setEnqueuePrintFile(destination().c_str(), nullptr, 1);
    int code = getInitPrint()(jobType, 0, width, height, in.range(0, 255) * 5000, 300000, in.range(0, 100), 0);
    int row = 0;
    std::vector<uint8_t> palette(768);
    while (code == 0 && in.n > 0) {
        const int op = in.byte();
        if (op % 16 == 15) break;  // end early
        const int bandType = types[in.byte() % 8];
        const int bytesPerRow = in.range(0, 255);
        const int rowCount = in.range(0, 20);
        const int firstRow = op % 16 == 14 ? in.range(0, 60) : row;
        std::vector<uint8_t> band(static_cast<size_t>(bytesPerRow) * rowCount);
        for (auto &b : band) b = in.byte();
        for (int i = 0; i < 6; ++i) palette[static_cast<size_t>(in.byte()) * 3 % 768] = in.byte();
        unsigned char *pal = (op & 0x40) ? nullptr : palette.data();
        int r = getPrintBand()(width, band.empty() ? nullptr : band.data(), bytesPerRow, firstRow, rowCount,
                               bandType, pal);
        if (r != 0 && r != 4 && r != 6) code = r;
        row += rowCount;
    }
    getEndPrint()(in.byte() % 4 == 0 ? 1 : code);
    unlink(destination().c_str());
    return 0;
}
