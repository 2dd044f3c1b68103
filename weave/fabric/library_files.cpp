/*
 * Reads single pattern and yarn files into records the caller supplies, and gives the fabric's
 * current warp and weft patterns their library names. Both readers open the file, hand the stream
 * to a section reader and name the record after the file only if that reader succeeds. The naming
 * functions first ask the library for an entry holding the pattern, and otherwise take a free name
 * and point the side's setup path at it.
 */
#include "fabric/library_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fabric_common/color_entry.h"
#include "colour/patterns.h"
#include "fabric/fabric_sections.h"
#include "fabric/fabric_state.h"
#include "fabric/name_templates.h"
#include "fabric/save_files.h"
#include "shell/setupkeys.h"
#include "fabric/yarn_file.h"
#include "qbase/openfile.h"

namespace {

std::string baseName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

int readStoredPatternFile(const char *path, PatternLibraryEntry *record, int side) {
    if (!path || !record) return 0;
    FILE *s = qbase::fopenRegularFile(path, "rb");
    if (!s) return 0;
    const int r = readStoredPattern(side, record, s);
    std::fclose(s);
    if (r) record->name = baseName(path);
    return r;
}

int readYarnFile(const char *path, YarnRecord *yarn, ColorEntry *colour, int mode, int plain) {
    if (!path || !yarn || !colour) return 0;
    FILE *s = qbase::fopenRegularFile(path, "rb");
    if (!s) return 0;
    std::vector<char> line(100001, '\0');
    // Stays 0 when the file holds no line, so an empty file gives the same result as one that
    // cannot be opened.
    int r = 0;
    if (std::fgets(line.data(), int(line.size()), s)) {
        const size_t n = std::strlen(line.data());
        if (n) line[n - 1] = '\0';
        int status = 1;
        r = readYarnLine(line.data(), &status, 1, 1, 0, yarn, colour, mode, plain ? 0 : 2, s, 1);
        if (r) {
            std::string name = hideFileExtension(baseName(path));
            for (char &c : name)
                if (c == '\\') c = '/';
            // The name is a heap string owned by the record, so the old one is freed before the
            // copy replaces it.
            std::free(yarn->name);
            yarn->name = strdup(name.c_str());
        }
    }
    std::fclose(s);
    return r;
}

// The pattern window's information label.
void updatePatternInfoLabel();

namespace {

// The side's pattern path pointed at `name` in the library folder.
void pointPatternPath(int weft, const std::string &name) {
    // Only the last path component is replaced: "/lib/old" with name "new" gives "/lib/new". An
    // unset path, or one without a slash, gives "./new".
    const SetupKey key = weft ? SK_PATH_WEFT_PATTERN : SK_PATH_WARP_PATTERN;
    std::string folder = setupPath(key) ? setupPath(key) : "";
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    setSetupPath(key, (folder + "/" + name).c_str());
}

}  // namespace

void nameStoredPattern(char side) {
    const int weft = side == ')' ? 1 : 0;
    if (const char *name = findStoredPattern(weft)) {
        (weft ? fabricProperties.weftPatternCode : fabricProperties.warpPatternCode) = name;
        storedPatternNames[weft] = name;
        return;
    }
    const std::string name = nextStoredPatternName(weft);
    // Without a free name nothing is stored, and the pattern code and path stay as they were.
    if (name.empty()) return;
    pointPatternPath(weft, name);
    // The save in hand keeps its own target.
    const std::string kept = saveTargetName;
    saveAgain(weft ? 41 : 40);
    saveTargetName = kept;
}

void offerStoredPatternName(int side) {
    const int weft = side == 1 ? 1 : 0;
    std::string name;
    if (const char *found = findStoredPattern(weft)) {
        name = found;
        (weft ? fabricProperties.weftPatternCode : fabricProperties.warpPatternCode) = name;
        storedPatternNames[weft] = name;
        updatePatternInfoLabel();
    } else {
        // A new pattern only gets a proposed path here; nothing is saved and the fabric's pattern
        // code is left alone.
        name = nextStoredPatternName(weft);
    }
    if (!name.empty()) pointPatternPath(weft, name);
}

void nameStoredPatterns() {
    nameStoredPattern('(');
    nameStoredPattern(')');
    updatePatternInfoLabel();
}

void storePatternInLibrary(int side) {
    // Any other side would pass for warp below, since nameStoredPattern takes everything but ')'
    // as warp.
    if (side != 0 && side != 1) return;
    nameStoredPattern(side ? ')' : '(');
    updatePatternInfoLabel();
}
