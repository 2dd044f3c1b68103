// Reading large weave blocks: a 16384 x 16384 weave stored with "BETMAP="
// against a bare zlib uncompress of the same block, and a weave of 256
// distinct picks stored with "LINES_REPEAT=".
#include <benchmark/benchmark.h>
#include "qbench.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "fabric/block_io.h"
#include "fabric/current_file.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "weave_editor/weave_state.h"

namespace {

constexpr int kSize = 16384;

// Rows are packed eight ends to a byte, rounded up. The base byte 0xF0 turns one bit right per
// pick and per byte (0xF0, 0x78, ... 0x0F, ... 0xE1), which gives the diagonal. The seed is fixed,
// so each run compresses and reads the same bytes.
std::string pattern(int ends, int picks) {
    const size_t rowBytes = size_t(ends + 7) / 8;
    std::string rows(rowBytes * size_t(picks), '\0');
    uint32_t x = 12345;
    for (int p = 0; p < picks; ++p)
        for (size_t b = 0; b < rowBytes; ++b) {
            // A twill with sparse noise: compresses like a real design.
            uint8_t v = uint8_t(0xF0F0F0F0u >> ((p + b) % 8));
            x = x * 1103515245u + 12345u;
            // The top eight bits of x are all zero for about one byte in 256; only then do bits 16
            // to 23 disturb the twill.
            if ((x >> 24) == 0) v ^= uint8_t(x >> 16);
            rows[size_t(p) * rowBytes + b] = char(v);
        }
    return rows;
}

std::string pack(const std::string &bytes) {
    // compressBound gives the worst-case length. compress replaces size with the length it really
    // wrote, and the resize below cuts the string to that.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(bytes.data()),
             uLong(bytes.size()));
    out.resize(size);
    return out;
}

struct Fixture {
    std::string packed;
    std::string path;
    Fixture() {
        initTextTagLengths();
        initWeaveDraftState();
        packed = pack(pattern(kSize, kSize));
        char name[] = "/tmp/weave-bench-XXXXXX";
        const int fd = mkstemp(name);
        // mkstemp has replaced the X's in name by now, so the path is copied only after the call.
        path = name;
        FILE *f = fdopen(fd, "wb");
        std::fwrite(packed.data(), 1, packed.size(), f);
        std::fclose(f);
    }
    // Runs for the static instance when the program exits normally, after the last benchmark has
    // read the file.
    ~Fixture() { std::remove(path.c_str()); }
};

// Built on the first call and shared afterwards, so generating and packing 32 MiB stays outside
// the timed loops.
Fixture &fixture() {
    static Fixture f;
    return f;
}

// Arg 1: as the reader does, the weave is not cleared before the block
// fills it; arg 0: cleared first (for comparison).
void BM_BetmapBlockRead(benchmark::State &state) {
    Fixture &fx = fixture();
    // The reader takes the compressed byte count as text, as it stands after a keyword.
    const std::string count = std::to_string(fx.packed.size());
    for (auto _ : state) {
        weaveState.ends = weaveState.picks = kSize;
        weaveState.shafts = kSize;
        FILE *f = std::fopen(fx.path.c_str(), "rb");
        int status = prepareWeaveMatrices(1, state.range(0) != 0);
        // 2048 bytes a row times 16384 rows: 33554432 bytes. Status is nonzero for success, so the
        // inflated length is reduced to 0 or 1.
        const uint64_t size = uint64_t(kSize / 8) * kSize;
        if (status) status = readZBlock(count.c_str(), weaveState.weave.bits, size, f) != 0;
        std::fclose(f);
        benchmark::DoNotOptimize(status);
    }
    state.counters["Mcells/s"] =
        benchmark::Counter(double(kSize) * kSize * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BetmapBlockRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// The baseline also opens and reads the file in each pass, so the ratio in main leaves only the
// reader's own work on top of zlib. The output buffer is allocated once, outside the timing.
void BM_BareUncompress(benchmark::State &state) {
    Fixture &fx = fixture();
    std::vector<uint8_t> out(size_t(kSize / 8) * kSize);
    for (auto _ : state) {
        FILE *f = std::fopen(fx.path.c_str(), "rb");
        std::string packed(fx.packed.size(), '\0');
        benchmark::DoNotOptimize(std::fread(packed.data(), 1, packed.size(), f));
        std::fclose(f);
        // uncompress takes the capacity in n and returns the length in it, so n is set again on
        // each pass.
        uLongf n = uLongf(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &n, reinterpret_cast<const Bytef *>(packed.data()),
                                            uLong(packed.size())));
    }
    state.counters["Mcells/s"] =
        benchmark::Counter(double(kSize) * kSize * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinesRepeatWeave(benchmark::State &state) {
    // Called only for the initialisation in its constructor; the packed file is not used here.
    fixture();
    // 256 distinct picks spread over 16384 picks by a row-repeat table.
    const int distinct = 256;
    const std::string rows = pattern(kSize, distinct);
    std::string table;
    for (int p = 0; p < kSize; ++p) {
        // The first 256 entries are 0, for the picks stored in the block. Later ones hold a
        // one-based stored pick: p = 256 gives 1, p = 300 gives 45, p = 511 gives 256.
        const uint16_t v = p < distinct ? 0 : uint16_t(p % distinct + 1);
        // Low byte first and two bytes an entry, the layout expandRepeatedRows reads for up to
        // 65520 picks.
        table += char(v & 0xff);
        table += char(v >> 8);
    }
    const std::string packedRows = pack(rows), packedTable = pack(table);
    // The two blocks as they follow their keyword lines.
    std::string file = packedRows + packedTable;
    const std::string rowsCount = std::to_string(packedRows.size());
    const std::string tableCount = std::to_string(packedTable.size());
    for (auto _ : state) {
        weaveState.ends = weaveState.picks = weaveState.shafts = kSize;
        // A stream over memory keeps the disk out of this timing. The table is read from where the
        // rows block ended, so the order of the two reads matters.
        FILE *f = fmemopen(file.data(), file.size(), "rb");
        int status = prepareWeaveMatrices(1);
        const uint64_t size = uint64_t(kSize / 8) * kSize;
        // size is the room in the whole weave, an upper limit; this block inflates to only 256 x
        // 2048 = 524288 bytes.
        if (status) status = readZBlock(rowsCount.c_str(), weaveState.weave.bits, size, f) != 0;
        if (status)
            status = expandRepeatedRows(tableCount.c_str(), weaveState.weave.bits, weaveState.weave.bytesPerRow,
                                        kSize, f);
        std::fclose(f);
        benchmark::DoNotOptimize(status);
    }
    state.counters["Mcells/s"] =
        benchmark::Counter(double(kSize) * kSize * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinesRepeatWeave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    const double block = collect.time("BM_BetmapBlockRead/1"), cleared = collect.time("BM_BetmapBlockRead/0"),
                 bare = collect.time("BM_BareUncompress");
    // Ratios are formed only from positive times, which also rules out a division by zero. This
    // one is printed for information; the next is held against the goal, where 60 ms over 50 ms
    // would just reach 1.2.
    if (cleared > 0 && bare > 0)
        printf("weave block read with the weave cleared first, over a bare uncompress: %.2f\n", cleared / bare);
    if (block > 0 && bare > 0)
        qbench::goal("weave block read over a bare uncompress of the block, time ratio", block / bare, "<=", 1.2);
    return 0;
}
