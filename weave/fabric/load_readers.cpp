#include "fabric/load_readers.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "fabric/conversion_settings.h"
#include "fabric/failure_words.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "fabric/loader_callbacks.h"
#include "fabric/loom_control.h"
#include "fabric/palette_files.h"
#include "fabric/wif_extras.h"
#include "fabric/window_titles.h"
#include "shell/loaddriver.h"
#include "weave_editor/weave_state.h"
#include "shell/setupkeys.h"
#include "fabric/current_file.h"
#include "fabric/load_dispatch.h"
#include "fabric/wif_faults.h"
#include "fabric/weave_file.h"
#include "fabric/load_dispatch.h"
#include "weave_editor/weave_change.h"
#include "simulation/render/thread_positions.h"
#include "qload.h"

const char *message(int n);
void setFabricModified(int flag);

namespace {

bool hasSuffix(const char *path, const char *suffix) {
    const size_t n = std::strlen(path), m = std::strlen(suffix);
    return n >= m && strcasecmp(path + n - m, suffix) == 0;
}

// The display's bell, as every refused load rings it.
void bell() { loadBell(); }

// Runs one image load through the driver with a call-back set.
int loadImage(const char *path, LoadStartFn start, LoadRowsFn rows, LoadEndFn end, int preferredType) {
    if (loaderCount < 2) bindLoaderTable();
    unsigned char index = 255;
    loadingPath = path;
    const int started = loadImageWithCallbacks(path, start, rows, end, preferredType, &index);
    loadingPath = nullptr;
    return started == 0 ? lastLoadStatus() : started;
}

}  // namespace

int loadPaletteByType(const char *path) {
    ColorEntry *colours = nullptr;
    int count = 0, perRow = paletteColumns, rows = 10;
    int r;
    const bool aco = hasSuffix(path, ".aco"), acb = hasSuffix(path, ".acb");
    if (aco || acb) {
        r = aco ? readAcoFile(&colours, &count, &perRow, currentFile.stream)
                : readAcbFile(&colours, &count, &perRow, currentFile.stream);
        rows = 10;
        if (r != 1) {
            if (loadFailureSink)
                loadFailureSink(message(148));
            else
                std::fprintf(stderr, "%s\n", message(148));
        }
    } else {
        r = readPaletteFile(&colours, &count, &perRow, &rows);
    }
    if (r != 1 || !colours) return 0;
    // With no colour current the first becomes current.
    if (currentColorIndex < 0) currentColorIndex = 0;
    // The colours given only as L*a*b* get their screen colours.
    matchColorsToDevice(colours, count, 0);
    if (PaletteWindowColors) freeColorEntries(PaletteWindowColors, paletteColorCount);
    PaletteWindowColors = colours;
    paletteColorCount = count;
    paletteColumns = perRow;
    paletteRows = rows;
    paletteScrollRow = 0;
    setSetupPath(SK_PATH_COLORS, path);
    return 1;
}

int loadColorListByType(const char *path) {
    const int r = readColorListFile();
    // The samples read get their screen colours, also those before a line
    // that stopped the list: they stay in the table.
    matchColorsToDevice(PaletteWindowColors, paletteColorCount, 0);
    if (r == 1) setSetupPath(SK_PATH_COLORS, path);
    return r;
}

int loadPaletteNamesByType(const char *) {
    ColorEntry *colours = nullptr;
    int count = 0, perRow = paletteColumns, rows = paletteRows;
    if (readPaletteFile(&colours, &count, &perRow, &rows) != 1 || !colours) return 0;
    matchColorsToDevice(colours, count, 0);
    if (PaletteWindowColors) nameColorsFromLibrary(colours, count, PaletteWindowColors, paletteColorCount);
    freeColorEntries(colours, count);
    return 1;
}

int loadDesignImageByType(const char *path) {
    return loadImage(path, designImageStartCB, designImageRowsCB, designImageEndCB, 1) == 0 ? 1 : 0;
}

int loadConversionSettingsByType(const char *) {
    const int r = readConversionSettings(currentFile.stream);
    if (r != 1) bell();
    return r;
}

int loadLiftingPlanChainByType(const char *) {
    int r = loadLiftingPlanFile();
    if (r != 1 && currentFile.stream) {
        std::rewind(currentFile.stream);
        r = openBinaryDobbyFile();
    }
    if (r != 1) r = loadLoomControlFile();
    if (r != 1) bell();
    return r;
}

void reportWifFaults(const char *path) {
    // A file that only has the name of one has no faults of the format.
    if (!looksLikeWif(path)) return;
    const std::string text = wifFaultText(findWifFaults(path));
    if (text.empty()) return;
    std::printf("%s\n%s\n", path, text.c_str());
    if (loadFailureSink) loadFailureSink((text + "\n" + path).c_str());
}

bool isWifFileName(const char *path) { return path && hasSuffix(path, ".wif"); }

bool readsAsWif(const char *path) {
    FILE *s = currentFile.stream;
    if (!s || !isWifFileName(path)) return false;
    int c;
    while ((c = std::fgetc(s)) == ' ' || c == '\t' || c == '\r' || c == '\n') {
    }
    std::rewind(s);
    return c != '#';
}

int loadWifByType(const char *path, std::string *cause) {
    // The interlacing through the loader library into the weave editor's
    // weave, then what the image cannot carry. The weft spacing field starts
    // empty; a draft too large for the editor is not taken.
    // Only a file with the format's own heading is read as one (the image
    // loaders would take any picture under the name).
    const auto refused = [&](int loaderCode) {
        if (cause) *cause = loadFailureCause(path, loaderCode);
        return 0;
    };
    if (!looksLikeWif(path)) return refused(-1);
    const std::string keptSpacing = getSpacingText(1);
    setSpacingText(1, "");
    int width = 0, height = 0, type = 0, first = 0;
    unsigned char loader = 0;
    if (loaderCount < 2) bindLoaderTable();
    const char *format = probeImageFile(path, &width, &height, &type, &loader, &first);
    if (!format || !*format || width >= kThreadLimit || height >= kThreadLimit) {
        setSpacingText(1, keptSpacing);
        if (format && *format && cause) {
            *cause = tooManyThreadsWords(width, height);
            return 0;
        }
        return refused(-1);
    }
    saveUndoSnapshot();
    // A draft that does not read to its end leaves the open weave as it was.
    // Mend: the weft spacing field emptied for the draft gets its text back
    // too; left empty, the open fabric, which the failed draft does not
    // replace, would lose its weft spacing without a word (lost data).
    const auto failed = [&](int loaderCode) {
        undoWeave(0);
        setSpacingText(1, keptSpacing);
        redisplayAll();
        return refused(loaderCode);
    };
    loadTargetMatrix = &weaveState.weave;
    weaveFileLoad = 0;
    const int status = loadImage(path, bitPlaneStartCB, bitPlaneRowsCB, weaveImageEndCB, 1);
    loadTargetMatrix = nullptr;
    if (status != 0) return failed(status);
    const int r = readWifExtras();
    if (r != 1) return failed(LOADER_DAMAGED);
    readWifDraft();
    weaveChanged(0);
    if (wifReplacedDensities) {
        const std::string sides = wifReplacedDensities == 3 ? std::string(message(48)) + ", " + message(49)
                                                              : message(wifReplacedDensities == 1 ? 48 : 49);
        char text[600];
        std::snprintf(text, sizeof text, "%s\n%s\n%s", message(kMessageDensityReplaced), sides.c_str(), path);
        if (loadFailureSink)
            loadFailureSink(text);
        else
            std::fprintf(stderr, "%s\n", text);
    }
    redisplayAll();
    setFabricModified(0);
    setFabricPath(path);
    windowTitleState.fabricPath = path;
    updateWindowTitle(path, 0);
    reportWifFaults(path);
    return 1;
}

int loadWeaveImage(const char *path) {
    loadTargetMatrix = &weaveState.weave;
    const int status = loadImage(path, bitPlaneStartCB, bitPlaneRowsCB, weaveImageEndCB, 1);
    loadTargetMatrix = nullptr;
    return status == 0 ? 1 : 0;
}

int loadYarnImage(const char *path, int colour) {
    yarnImageColour = colour;
    return loadImage(path, yarnImageStartCB, yarnImageRowsCB, yarnImageEndCB, 1) == 0 ? 1 : 0;
}
