#include "fabric/load_dispatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "fabric/current_file.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_sections.h"
#include "fabric/fabric_state.h"
#include "fabric/load_readers.h"
#include "fabric/text_tags.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

const char *message(int n);
void setFabricModified(int flag);

void (*loadFailureSink)(const char *text) = nullptr;

namespace {

void showFailure(const std::string &text) {
    if (loadFailureSink)
        loadFailureSink(text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// Type 59: the loom layout of a fabric file starts at its "#LOOM_LAYOUT"
// line (the whole file when it has none).
void seekToLoomLayout(FILE *s) {
    char *line = sharedLineBuffer;
    char *value = nullptr;
    long at = 0;
    while (true) {
        const long here = std::ftell(s);
        if (!readTrimmedLine(s, 1, line, &value)) break;
        if (matchTextTag(line, 95)) {
            at = here;
            break;
        }
    }
    std::fseek(s, at, SEEK_SET);
}

}  // namespace

int loadFileByType(const char *path, int type) {
    if (!path) return 0;
    // A path that does not exist or is no regular file returns quietly (a
    // start without a fabric of its own names a default path).
    struct stat st;
    if (stat(path, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return int(st.st_mode & S_IFMT);
    if (!openCurrentFile(path)) {
        showFailure(message(159));
        return 0;
    }
    FILE *s = currentFile.stream;
    int r = 0;
    switch (type) {
    case 0:
        if (readsAsWif(path)) {
            r = loadWifByType(path);
            break;
        }
        saveUndoSnapshot();
        r = readFabricFile();
        if (r > 0) {
            setFabricModified(0);
        } else {
            if (r == 0) setFabricModified(1);
            showFailure(std::string(message(150)) + "\n" + path);
        }
        break;
    case 2:
        r = loadPaletteByType(path);
        break;
    case 6:
        r = loadColorListByType(path);
        break;
    case 7:
        r = loadPaletteNamesByType(path);
        break;
    case 20:
        r = loadDesignImageByType(path);
        break;
    case 25:
        r = loadConversionSettingsByType(path);
        break;
    case 26:
        r = loadLiftingPlanChainByType(path);
        break;
    case 8:
        r = readPriceSection(s, 1, 1);
        if (r == 1) setSetupPath(SK_PATH_PRICE, path);
        break;
    case 23:
    case 59: {
        if (type == 59) seekToLoomLayout(s);
        char *value = nullptr;
        if (readTrimmedLine(s, 1, sharedLineBuffer, &value)) r = readLoomLayoutSection();
        if (r == 1) {
            setSetupPath(SK_PATH_LOOM, path);
            if (type == 23) updateWindowTitle(path, 23);
        } else {
            std::fputc('\a', stderr);
        }
        break;
    }
    case 28:
        r = loadTechFile();
        if (r == 1)
            setSetupPath(SK_PATH_WARP, path);
        else
            showFailure(message(863));
        break;
    case 40:
    case 41:
        r = readStoredPattern(type - 40, nullptr, s);
        if (r == 1)
            setSetupPath(type == 40 ? SK_PATH_WARP_PATTERN : SK_PATH_WEFT_PATTERN, path);
        else
            showFailure(message(160));
        break;
    default:
        break;
    }
    closeCurrentFile();
    return r;
}
