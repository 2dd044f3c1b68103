// qfabric title and qfabric blanket-size: the title templates and the weft
// blanket's sizes, headless.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colourways.h"
#include "colour/weft_blanket_build.h"
#include "fabric/weft_blanket.h"
#include "shell/setupkeys.h"

namespace {

// Serves two headless commands picked by their first word. One copies a title template into a
// fixed buffer, expands it in place and prints it; the other fills the global weft blanket from
// its options, has the size computed and prints ends, picks and the first pick of each entry. Both
// receive the index of the argument after the command word, and return 2 when the arguments are
// wrong. The blanket is initialised before its options are read, because they write straight into
// it.
int titleUsage() {
    std::fputs("usage: qfabric title TEMPLATE [--n N] [--m M] [--f TEXT] [--y TEXT] [--file NAME]\n", stderr);
    return 2;
}

int sizeUsage() {
    std::fputs("usage: qfabric blanket-size [--entry WIDTH,HEIGHT,WEFTS,VERSIONS]... [--separation TEXT] [--titles]\n"
               "       [--width N] [--warp-limit L] [--pattern TEXT]\n",
               stderr);
    return 2;
}

int titleMain(int argc, char **argv, int i) {
    if (i >= argc) return titleUsage();
    const std::string text = argv[i++];
    int n = 0, m = 0;
    const char *f = nullptr, *y = nullptr;
    // Options come in pairs, hence the step of 2; a last option without its value ends in the
    // usage text.
    for (; i < argc; i += 2) {
        if (i + 1 >= argc) return titleUsage();
        const std::string option = argv[i];
        if (option == "--n") n = std::atoi(argv[i + 1]);
        else if (option == "--m") m = std::atoi(argv[i + 1]);
        else if (option == "--f") f = argv[i + 1];
        else if (option == "--y") y = argv[i + 1];
        else if (option == "--file") setSetupPath(SK_PATH_FABRIC, argv[i + 1]);
        else return titleUsage();
    }
    // Both expanders change the text in place, so they get a buffer of kTitleBufferSize and not
    // the argument itself. A longer template is cut to one character less than that size. The
    // numbers go in first, so expandTitleCodes sees them already expanded.
    std::vector<char> buffer(kTitleBufferSize, 0);
    std::snprintf(buffer.data(), buffer.size(), "%s", text.c_str());
    expandNumberTemplate(buffer.data(), n, m);
    expandTitleCodes(buffer.data(), f, y);
    std::printf("%s\n", buffer.data());
    return 0;
}

// A complete entry: a width x height twill, warp "1A", weft "1a".
bool makeEntry(int index, const char *fields) {
    // All four numbers must be read and in range before the blanket entry is touched, so a refused
    // text leaves it as it was.
    int w = 0, h = 0, wefts = 0, versions = 0;
    if (std::sscanf(fields, "%d,%d,%d,%d", &w, &h, &wefts, &versions) != 4 || w < 1 || h < 1 || w > 65533 ||
        h > 65533 || wefts < 1 || versions < 1 || versions > kSnapshotVersions)
        return false;
    FabricSnapshot &e = blanketEntry(index);
    WeaveEntry &weave = e.weave;
    if (!allocMatrix(&weave.matrix, w, h)) return false;
    // One bit per pick, moving one end along and wrapping at the width: 4 x 6 sets ends 0, 1, 2,
    // 3, 0, 1.
    for (int y = 0; y < h; ++y) setMatrixBit(&weave.matrix, y % w, y, 1);
    e.patterns[0].text = "1A";
    e.patterns[0].sequence = {0};
    e.patterns[1].text = "1a";
    e.patterns[1].sequence = {0};
    e.wefts = wefts;
    e.versions = versions;
    return true;
}

int sizeMain(int argc, char **argv, int i) {
    initWeftBlanket();
    int entries = 0;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        // This option has no value, so it is taken before the test that demands one.
        if (option == "--titles") {
            weftBlanket.titles = 1;
            continue;
        }
        if (i + 1 >= argc) return sizeUsage();
        const char *value = argv[++i];
        if (option == "--entry") {
            // The count is tested first, so makeEntry is not called with an index past the last
            // fabric. It grows only after success, which keeps the entries contiguous from 0.
            if (entries >= kBlanketFabrics || !makeEntry(entries, value)) {
                std::fprintf(stderr, "qfabric: bad entry %s\n", value);
                return 2;
            }
            ++entries;
        } else if (option == "--separation") {
            weftBlanket.separation = value;
        } else if (option == "--pattern") {
            weftBlanket.pattern = value;
            weftBlanket.ownPattern = 1;
        } else if (option == "--width") {
            weftBlanket.weaveWidth = std::atoi(value);
        } else if (option == "--warp-limit") {
            blanketWarpLimit = std::atoi(value);
        } else {
            return sizeUsage();
        }
    }
    // Without --entry the blanket still counts one fabric, entry 0 as the initialisation left it.
    weftBlanket.fabrics = entries > 0 ? entries : 1;
    // The sizes are printed even when the computation reports false; only the exit status 1 tells
    // the caller.
    const bool complete = computeBlanketSize();
    std::printf("ends %d picks %d\n", blanketSizes.ends, blanketSizes.picks);
    for (int e = 0; e < weftBlanket.fabrics; ++e) std::printf("first %d\n", blanketEntry(e).firstPick);
    return complete ? 0 : 1;
}

}  // namespace

bool isColourwayCommand(const char *word) {
    return std::strcmp(word, "title") == 0 || std::strcmp(word, "blanket-size") == 0;
}

// Needs a valid argv[i]. A word other than "title" runs the size command, so isColourwayCommand
// has to be asked first.
int colourwayMain(int argc, char **argv, int i) {
    if (std::strcmp(argv[i], "title") == 0) return titleMain(argc, argv, i + 1);
    return sizeMain(argc, argv, i + 1);
}
