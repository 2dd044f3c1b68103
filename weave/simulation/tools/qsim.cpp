// qsim: the simulation geometry from the command line, without an X display.
//   qsim [--set KEY=VALUE]... spacing [--side 0|1|2] [--hairy] TEXT
//   qsim [--set KEY=VALUE]... floats --weave IMAGE [--weft-groups TEXT]
//        [--cut TYPE,LENGTH,PULL] [--processes N]
// It configures itself as quillo does without X: built-in settings, the setup
// file, the message file.
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "qload.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupfile.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/spacing_text.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int usage() {
    fputs("usage: qsim [--set KEY=VALUE]... spacing [--side 0|1|2] [--hairy] TEXT\n"
          "       qsim [--set KEY=VALUE]... floats --weave IMAGE [--weft-groups TEXT]\n"
          "            [--cut TYPE,LENGTH,PULL] [--processes N]\n",
          stderr);
    return 2;
}

bool parseInt(const char *text, long lo, long hi, int *out) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (*end || errno || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

// One setup line through the setup file's own reader.
bool applySetting(const std::string &line) {
    if (line.find('=') == std::string::npos || line.find('\n') != std::string::npos) return false;
    std::string text = line + "\n";
    FILE *f = fmemopen(text.data(), text.size(), "r");
    if (!f) return false;
    const int rc = readSetupFile(f);
    fclose(f);
    return rc == 0;
}

void showError(const char *text) { fprintf(stderr, "qsim: %s\n", text); }

int spacing(int argc, char **argv, int i) {
    int side = 0;
    bool hairy = false;
    const char *text = nullptr;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--side") {
            if (i + 1 >= argc || !parseInt(argv[++i], 0, 2, &side)) return usage();
        } else if (a == "--hairy") {
            hairy = true;
        } else if (a == "--") {
            if (i + 1 < argc) text = argv[++i];
        } else if (!text) {
            text = argv[i];
        } else {
            return usage();
        }
    }
    if (!text) return usage();
    for (int k = 0; k < 52; ++k) yarnOfColour(k).hairLength = yarnOfColour(k).hairProbability = 0;
    if (hairy) {
        yarnOfColour(0).hairLength = 1;
        yarnOfColour(0).hairProbability = 1;
    }
    spacingErrorCount = 0;
    firstSpacingErrorPosition = -1;
    setSpacingText(side, text);
    updateThreadSpacing(side);
    const ThreadPositionRecord &r = threadPositions[side];
    if (spacingErrorCount) printf("error %d\n", firstSpacingErrorPosition);
    printf("groups %d threads %d\n", r.patternCount, r.repeatLength());
    for (int g = 0; g < r.patternCount; ++g) printf(g ? " %d" : "%d", int(r.pattern[size_t(g)]));
    printf("\n");
    return spacingErrorCount ? 1 : 0;
}

// Reads a bilevel weave: a dark pixel is an end up; row k from the top is pick k.
bool readWeave(const char *path) {
    int index = returnLoaderFunctions(0, path);
    if (index == -1 || index == 254) {
        fprintf(stderr, "qsim: %s: no loader reads this file\n", path);
        return false;
    }
    TryLoadFn tryLoad = getTryLoad();
    if (!tryLoad) return false;
    int type = LOADER_BILEVEL, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 1, mulY = 1, firstPart = 1;
    unsigned char palette[768] = {};
    char info[512] = {};
    char bottomUp = 0;
    int rc = tryLoad(path, &type, &width, &height, &dpiX, &dpiY, &mulX, &mulY, palette, info, &bottomUp, &firstPart, 1);
    LoadBandFn loadBand = getLoadBand();
    EndLoadFn endLoad = getEndLoad();
    auto fail = [&](const char *why) {
        if (endLoad) endLoad();
        fprintf(stderr, "qsim: %s: %s\n", path, why);
        return false;
    };
    if (rc != LOADER_OK) return fail("the image cannot be read");
    if (width <= 0 || height <= 0 || width > 65533 || height > 65533) return fail("the weave size is out of range");
    int64_t stride = type == LOADER_BILEVEL ? (width + 7) / 8 : type == LOADER_INDEXED ? width
                                                            : type == LOADER_RGB       ? 3 * int64_t(width)
                                                            : type == LOADER_RGBA      ? 4 * int64_t(width)
                                                                                       : -1;
    if (stride <= 0) return fail("unknown pixel layout");
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(size_t(stride * height));
    } catch (...) {
        return fail("not enough memory");
    }
    rc = loadBand ? loadBand(pixels.data(), height, int(stride)) : LOADER_NO_MEMORY;
    if (endLoad) endLoad();
    if (rc != LOADER_OK) {
        fprintf(stderr, "qsim: %s: the image cannot be decoded\n", path);
        return false;
    }
    weaveState.weave = BitMatrix();
    if (!allocMatrix(&weaveState.weave, width, height)) {
        fprintf(stderr, "qsim: not enough memory for the weave\n");
        return false;
    }
    weaveState.ends = width;
    weaveState.picks = height;
    for (int y = 0; y < height; ++y) {
        const unsigned char *row = pixels.data() + int64_t(bottomUp ? height - 1 - y : y) * stride;
        for (int x = 0; x < width; ++x) {
            bool dark;
            if (type == LOADER_BILEVEL) {
                dark = (row[x >> 3] >> (7 - (x & 7))) & 1;
            } else {
                const unsigned char *c = type == LOADER_INDEXED ? palette + 3 * row[x]
                                                                : row + x * (type == LOADER_RGB ? 3 : 4);
                dark = int(c[0]) + c[1] + c[2] < 384;
            }
            setMatrixBit(&weaveState.weave, x, y, dark);
        }
    }
    return true;
}

int floats(int argc, char **argv, int i) {
    const char *weave = nullptr, *groups = nullptr;
    int cutType = -1, cutLength = 0, cutPull = 0, processes = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--weave") {
            weave = argv[++i];
        } else if (a == "--weft-groups") {
            groups = argv[++i];
        } else if (a == "--cut") {
            if (sscanf(argv[++i], "%d,%d,%d", &cutType, &cutLength, &cutPull) != 3 || cutType < 1 || cutType > 3 ||
                cutLength < 0 || cutPull < 0)
                return usage();
        } else if (a == "--processes") {
            if (!parseInt(argv[++i], 1, 64, &processes)) return usage();
        } else {
            return usage();
        }
    }
    if (!weave) return usage();
    if (!readWeave(weave)) return 1;
    if (groups) {
        setSpacingText(1, groups);
        updateThreadSpacing(1);
    }
    if (cutType > 0) {
        fabricProperties.coupeSim = 1;
        fabricProperties.coupeTypeSim = cutType;
        fabricProperties.coupeLengthSim = cutLength;
        fabricProperties.coupePullSim = cutPull;
    }
    ProcessCount = processes;
    if (processes > 1 && !makeHeadlessSegment()) fprintf(stderr, "qsim: no shared segment: one process\n");
    forkedChildren = 0;
    buildFloatTablesForked();
    updateFloatTables();
    const int E = weaveState.ends, P = weaveState.picks;
    printf("floats %d %d\n", E, P);
    std::string line;
    for (int p = 0; p < P; ++p) {
        line.clear();
        for (int e = 0; e < E; ++e) {
            char hex[4];
            snprintf(hex, sizeof hex, e ? " %02x" : "%02x", FloatPositionTable[size_t(p) * size_t(E) + size_t(e)]);
            line += hex;
        }
        puts(line.c_str());
    }
    if (cutType > 0) {
        for (int side = 0; side < 2; ++side) {
            puts(side == 0 ? "warpcut" : "weftcut");
            const BitMatrix *m = cutMask(side);
            for (int p = 0; p < P; ++p) {
                line.assign(size_t(E), '0');
                if (m)
                    for (int e = 0; e < E; ++e) line[size_t(e)] = getMatrixBit(m, e, p) ? '1' : '0';
                puts(line.c_str());
            }
        }
        for (int side = 0; side < 2; ++side) {
            const int n = side == 0 ? E : P;
            std::string out = side == 0 ? "cutcells 0" : "cutcells 1";
            for (int t = 0; t < n; ++t) {
                const int v = size_t(t) < cutCellsPerThread[side].size() ? cutCellsPerThread[side][size_t(t)] : 0;
                out += " " + std::to_string(v);
            }
            puts(out.c_str());
        }
    }
    fprintf(stderr, "forked %d\n", forkedChildren);
    releaseHeadlessSegment();
    return fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    // The start-up's own notes go to standard error: standard output carries the results.
    fflush(stdout);
    const int savedOut = dup(1);
    dup2(2, 1);
    const bool configured = startupConfiguration(argv[0]);
    fflush(stdout);
    if (savedOut >= 0) {
        dup2(savedOut, 1);
        close(savedOut);
    }
    if (!configured) fputs("qsim: configuration incomplete, built-in settings used\n", stderr);
    spacingErrorServices.message = message;
    spacingErrorServices.showError = showError;
    int i = 1;
    while (i < argc && std::strcmp(argv[i], "--set") == 0) {
        if (i + 1 >= argc || !applySetting(argv[i + 1])) {
            fprintf(stderr, "qsim: not a setting: %s\n", i + 1 < argc ? argv[i + 1] : "");
            return 2;
        }
        i += 2;
    }
    if (i >= argc) return usage();
    const std::string command = argv[i++];
    if (command == "spacing") return spacing(argc, argv, i);
    if (command == "floats") return floats(argc, argv, i);
    return usage();
}
