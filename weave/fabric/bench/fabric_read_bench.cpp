// Reading a whole fabric file: a 16384 x 16384 weave, 500 colourways and a
// loom layout, against reading its weave section alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <zlib.h>

#include "colour/colour_tables.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_state.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/yarn_file.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

namespace {

// One bit per crossing makes 2048 bytes per row and 32 MiB for the whole weave before compression.
constexpr int kSize = 16384;

// Builds a weave section in memory. The fixed seed yields the same weave on every run, so timings
// can be compared.
std::string weaveSection() {
    const size_t rowBytes = kSize / 8;
    std::string rows(rowBytes * kSize, '\0');
    uint32_t x = 12345;
    for (int p = 0; p < kSize; ++p)
        for (size_t b = 0; b < rowBytes; ++b) {
            // Shifts a four-over-four stripe by one bit per row and per byte: a sum of 0 gives
            // 0xF0, 1 gives 0x78 and 4 gives 0x0F.
            uint8_t v = uint8_t(0xF0F0F0F0u >> ((p + b) % 8));
            x = x * 1103515245u + 12345u;
            // About one byte in 256 gets some of its bits flipped, which breaks the regular
            // pattern.
            if ((x >> 24) == 0) v ^= uint8_t(x >> 16);
            rows[size_t(p) * rowBytes + b] = char(v);
        }
    // Goes in as the buffer's capacity and comes back as the packed length, to which the string is
    // then cut.
    uLongf size = compressBound(uLong(rows.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(rows.data()),
             uLong(rows.size()));
    packed.resize(size);
    // The byte count must precede the packed data, which may itself contain line ends or zero
    // bytes.
    return "#BINDING\n#DIM=" + std::to_string(kSize) + " " + std::to_string(kSize) + "\n#BETMAP=" +
           std::to_string(packed.size()) + "\n" + packed + "#END\n";
}

std::string fabricText(const std::string &weave) {
    std::string t = "# Fabric\nbench\n#\n300 250\n#\n#FNAME=Bench\n#REED_NO=12\n";
    t += "#Y_DEF=A\n#Y_NAME=Wool\n#Y_END\n#\n0\n#\n0\n8A 8B\n#\n1\n8a 8b\n";
    t += weave;
    t += "#VARIANTS_TYPE=2\n#VARIANTS=500\n";
    // Colourway 0 defines its yarn in full and the later ones refer back by number: colourway 3
    // writes (3 - 1) * 50 = 100.
    for (int v = 0; v < 500; ++v) {
        t += "#VAR_NAME=Colourway " + std::to_string(v) + "\n#VAR_FIRST_WEFT=1\n";
        if (v == 0)
            t += "#VAR_YARN=0 -1\n#Y_DEF=A\n#Y_NAME=Silk\n#Y_COUNT=40\n#Y_END\n";
        else
            t += "#VAR_YARN=0 " + std::to_string((v - 1) * 50) + "\n#VAR_YARN=25 0\n";
        t += "#END\n";
    }
    // The hook groups add up to the declared number: 8 + 16368 + 8 = 16384.
    t += "#LOOM_LAYOUT\n#NO_HOOKS=16384\n#WEFT_BYTES=4\n#WEFT_LAYOUT=12A 3B\n#HOOK_LAYOUT=8C 16368B 8D\n#END\n";
    return t;
}

struct Fixture {
    std::string weave, fabric, weavePath, fabricPath;
    Fixture() {
        // The tables and records the readers fill are set up before any benchmark opens a file.
        initTextTagLengths();
        initWeaveDraftState();
        static ColorEntry table[kThreadColorSlots] = {};
        ThreadColorTable = table;
        for (auto &y : yarnTable) resetYarnRecord(&y);
        setSetupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC, 1);
        weave = weaveSection();
        fabric = fabricText(weave);
        weavePath = write(weave);
        fabricPath = write(fabric);
    }
    static std::string write(const std::string &text) {
        // A writable array, because mkstemp puts the final name into it.
        char name[] = "/tmp/fabric-bench-XXXXXX";
        const int fd = mkstemp(name);
        FILE *f = fdopen(fd, "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return name;
    }
    ~Fixture() {
        std::remove(weavePath.c_str());
        std::remove(fabricPath.c_str());
    }
};

// Built on first use and shared by both benchmarks. They fetch it before their loops, so making
// the files is not timed.
Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_WeaveSectionAlone(benchmark::State &state) {
    Fixture &fx = fixture();
    for (auto _ : state) {
        openCurrentFile(fx.weavePath.c_str());
        // Opening and closing the file are part of the measured time in both benchmarks.
        const int r = readWeaveSection(0);
        closeCurrentFile();
        if (r != 1) state.SkipWithError("weave section not read");
    }
}
BENCHMARK(BM_WeaveSectionAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeFabric(benchmark::State &state) {
    Fixture &fx = fixture();
    for (auto _ : state) {
        openCurrentFile(fx.fabricPath.c_str());
        const int r = readFabricFile();
        closeCurrentFile();
        if (r != 1) state.SkipWithError("fabric not read");
    }
    // Reports the colourway count left by the last read, to check against the 500 written.
    state.counters["colourways"] = fabricColourways.count;
}
BENCHMARK(BM_WholeFabric)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
