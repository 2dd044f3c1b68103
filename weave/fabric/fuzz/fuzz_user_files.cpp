// The small files a user may receive and open through the load dispatcher,
// on arbitrary bytes. FUZZ_PART picks the reader: 0 stored warp and weft
// patterns, 1 price files (with their header), 2 denting files, 3 yarn-effect
// files merged into the current yarn's effect table, 4 other makers' loom
// control files taken as lifting plans, weft colours and levels, 5 the
// packed ".dz" dobby programs and plain binary ones. The first byte sets the
// reader's options, the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fuzz_fabric_state.h"
#include "fabric/fabric_sections.h"
#include "fabric/fabric_state.h"
#include "fabric/image_loads.h"
#include "fabric/loom_control.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "fabric/yarn_file.h"
#include "qbase/tempdir.h"
#include "weave_editor/weave_state.h"

#ifndef FUZZ_PART
#define FUZZ_PART 0
#endif

namespace {

// Writes the bytes to a fresh file of the private folder named "...<name>".
std::string writeFile(const std::string &name, const uint8_t *data, size_t size) {
    static unsigned long counter = 0;
    const std::string &dir = qbase::privateTempDir();
    if (dir.empty()) abort();
    const std::string sub = dir + "/" + std::to_string(++counter);
    if (mkdir(sub.c_str(), 0700) != 0) abort();
    const std::string path = sub + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
    return path;
}

void removeFile(const std::string &path) {
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

// The current stream on a file of that name; the file is removed after.
void readFromFile(const std::string &name, const uint8_t *data, size_t size, int (*reader)()) {
    const std::string path = writeFile(name, data, size);
    if (openCurrentFile(path.c_str())) reader();
    closeCurrentFile();
    removeFile(path);
}

// A stream on the bytes (an empty one for none).
FILE *memoryStream(const uint8_t *data, size_t size) {
    static char empty[1];
    if (size) return fmemopen(const_cast<uint8_t *>(data), size, "rb");
    FILE *f = fmemopen(empty, 1, "rb");
    if (f) std::fgetc(f);
    return f;
}

// The loom control files by the endings of the loader library's readers.
const char *const kLoomEndings[] = {".dop", ".cop", ".arm", ".pid", ".piw", ".d00", ".dst",
                                    ".des", ".nax", ".pat", ".mus", ".dp5", ".db1"};

// The current yarn for a yarn effect: an effect yarn whose table has
// `entries` entries of a pattern from `seed`.
void prepareEffectYarn(int colour, int model, int entries, uint8_t seed) {
    currentColorKind = 1;
    currentColorIndex = colour;
    YarnRecord &y = yarnTable[colour];
    y.model = uint8_t(model);
    std::free(y.effectTable);
    y.effectTable = nullptr;
    y.effectEntries = entries;
    y.effectSamples = 15;
    if (entries > 0) {
        y.effectTable = static_cast<uint8_t *>(std::calloc(size_t(entries) * kEffectEntryBytes, 1));
        for (int i = 0; i < entries * kEffectEntryBytes; ++i) y.effectTable[i] = uint8_t((seed + 7 * i) % 37);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    prepareFabricFuzzState();
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const uint8_t *file = data + 1;
    const size_t bytes = size - 1;
    switch (FUZZ_PART) {
    case 0: {
        FILE *f = memoryStream(file, bytes);
        if (!f) return 0;
        PatternLibraryEntry entry;
        readStoredPattern(mode & 1, (mode & 2) ? &entry : nullptr, f);
        std::fclose(f);
        break;
    }
    case 1: {
        FILE *f = memoryStream(file, bytes);
        if (!f) return 0;
        readPriceSection(f, 1, mode & 1);
        std::fclose(f);
        break;
    }
    case 2: readFromFile("plan.den", file, bytes, loadDentingFile); break;
    case 3: {
        const int colour = mode % 49;
        static const int entries[8] = {0, 1, 2, 3, 4, 5, 8, 16};
        prepareEffectYarn(colour, 4 + (mode >> 7), entries[(mode >> 4) & 7], mode);
        const std::string path = writeFile("effect.yarn", file, bytes);
        if (openCurrentFile(path.c_str())) loadYarnEffect(currentFile.stream);
        closeCurrentFile();
        removeFile(path);
        for (auto &y : yarnTable) resetYarnRecord(&y);
        break;
    }
    case 4: {
        const size_t n = sizeof kLoomEndings / sizeof *kLoomEndings;
        readFromFile(std::string("loom") + kLoomEndings[mode % n], file, bytes, loadLoomControlFile);
        break;
    }
    default: {
        // A packed program must begin with its own name; a copy of the input
        // with the name in front gets past that check to the unpacking.
        const char *name = (mode & 1) ? "loomd.dz" : (mode & 2) ? "loomw.w" : "loomd.d";
        readFromFile(name, file, bytes, openBinaryDobbyFile);
        if (mode & 1) {
            std::string named = "loomd" + std::string(reinterpret_cast<const char *>(file), bytes);
            readFromFile(name, reinterpret_cast<const uint8_t *>(named.data()), named.size(), openBinaryDobbyFile);
        }
        break;
    }
    }
    // Back to one empty colourway and a clean blanket for the next input.
    fabricColourways.count = 1;
    variantTable.clear();
    rebuildVariantTable();
    resetWeftBlanket();
    return 0;
}
