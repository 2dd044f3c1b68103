// A 10752-hook, 20000-row card (4 control bytes) written as JC5, ZC5 and
// Bonas .EP, and each file read back through libQload's reader; the writing
// should take no longer than the reading of the same file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qload.h"
#include "qload_cards.h"

#include "jacquard/card_writer_formats.h"
#include "jacquard/loom_card.h"

namespace {

// One synthetic card, built on first use and kept for the whole process, feeds every benchmark
// here. A format index from 0 to 2 selects the encoder, the file name and the loader number
// together. Writing times the encoding plus the file output, while reading first writes its own
// file untimed and so needs no earlier write benchmark. The files go into a temporary folder that
// is also handed to the reader library.
const LoomCard &card() {
    static LoomCard c;
    if (c.rows) return c;
    c.hookBytes = 10752 / 8;
    c.rowBytes = c.hookBytes + 4;
    c.rowBits = c.rowBytes * 8;
    c.rows = 20000;
    c.data.resize(size_t(c.rowBytes) * size_t(c.rows));
    uint32_t x = 12345;
    // Bytes whose generator value has top four bits of 0 to 3, about a quarter of them, get
    // pseudo-random contents; the others stay zero.
    for (uint8_t &b : c.data) {
        x = x * 1103515245u + 12345u;
        // Runs of equal bytes, as woven designs have them.
        b = (x >> 28) < 4 ? uint8_t(x >> 16) : 0;
    }
    return c;
}

std::string folder() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/card-bench-XXXXXX";
        // mkdtemp replaces the X characters in tmpl itself, so tmpl holds the real folder name on
        // success.
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        llibSetTmpDir(dir.c_str());
    }
    return dir;
}

std::vector<uint8_t> encode(int which) {
    const LoomCard &c = card();
    const cardfiles::CardShape s = cardfiles::cardShape(c, 10752);
    std::string why;
    switch (which) {
    case 0: return cardfiles::encodeJc5(c, s, "bench", "", why);
    case 1: return cardfiles::gzipBytes(cardfiles::encodeJc5(c, s, "bench", "", why));
    default: return cardfiles::encodeBonas(c, s, "bench", 1, why);
    }
}

const char *const kNames[] = {"bench.jc5", "bench.zc5", "bench.ep"};
// Indexed like kNames and the cases of encode; a new format needs an entry in all three.
const int kLoaders[] = {14, 42, 8};

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void BM_WriteCard(benchmark::State &state) {
    const int which = int(state.range(0));
    const std::string path = folder() + "/" + kNames[which];
    // Builds the shared card now, so that the first timed iteration does not include it.
    card();
    for (auto _ : state) writeFile(path, encode(which));
}

void BM_ReadCard(benchmark::State &state) {
    const int which = int(state.range(0));
    std::string path = folder() + "/" + kNames[which];
    writeFile(path, encode(which));
    llibSetBonasLinePadding(1);
    std::vector<uint8_t> rows;
    for (auto _ : state) {
        // The loader has to be selected first, because the three getters below fetch its
        // functions. The try step then supplies the width and height that size the buffer.
        returnLoaderFunctions(kLoaders[which], path.c_str());
        int type = 0, w = 0, h = 0, dx = 0, dy = 0, mx = 0, my = 0, first = 0;
        unsigned char palette[768];
        char info[512], bottomUp = 0;
        if (getTryLoad()(path.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &bottomUp, &first, 1) != 0)
            state.SkipWithError("not read");
        // Rows are packed one bit per column and rounded up to whole bytes: 10752 columns take
        // 1344 bytes.
        const int stride = (w + 7) / 8;
        rows.resize(size_t(stride) * size_t(h));
        getLoadBand()(rows.data(), h, stride);
        getEndLoad()();
    }
}

}  // namespace

BENCHMARK(BM_WriteCard)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCard)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
