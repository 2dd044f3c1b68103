/*
 * Carries a new fabric path to what depends on it: the window title state, the two card names and,
 * when one path serves everything, the other setup paths and the loom output. Setting the path
 * does not itself spread it to the other setup paths; that is a separate call, which reads the
 * path back from the setup. The title fragments are built afresh from the colourway and pattern
 * records on each call.
 */
#include "fabric/fabric_paths.h"

#include <cstring>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/window_titles.h"
#include "jacquard/loom_weaves.h"
#include "motifc/textutil.h"
#include "shell/setupkeys.h"

int hideExtensions = 0;
std::string cardNameTexts[2];
void (*showCardNameText)(int, const char *) = nullptr;

std::string hideFileExtension(const char *name, int hide) {
    std::string n = name ? name : "";
    // Only a dot exactly fourth from the end counts, with something before it: "shirt.wif" is cut,
    // while ".wif" and "a.jpeg" stay whole.
    if ((hide || setupInt(SK_USE_FILENAME_SUFFIX)) && n.size() > 4 && n[n.size() - 4] == '.') n.resize(n.size() - 4);
    return n;
}

std::string fabricFileBaseName(const char *path) {
    std::string n = fileNameOfPath(path ? path : "");
    const size_t dot = n.rfind('.');
    // Takes suffixes of up to four characters, so "a.tiff" gives "a"; a leading dot or a longer
    // tail stays part of the name.
    if (dot != std::string::npos && dot > 0 && n.size() - dot <= 5) n.resize(dot);
    return n;
}

void applySinglePath() {
    if (!setupInt(SK_SINGLE_PATH)) return;
    const std::string fabric = setupPath(SK_PATH_FABRIC);
    setSetupPath(SK_PATH_WARP, fabric.c_str());
    // Images keep their own last name and take only the fabric's folder: "/a/img" with fabric
    // "/f/shirt.wif" becomes "/f/img".
    const std::string imageName = fileNameOfPath(setupPath(SK_PATH_IMAGES));
    const std::string images = std::string(directoryOfPath(fabric.c_str())) + "/" + imageName;
    setSetupPath(SK_PATH_IMAGES, images.c_str());
    for (SetupKey k : {SK_PATH_CARDS, SK_PATH_WEAVES, SK_PATH_XML, SK_PATH_TEXTURES}) setSetupPath(k, fabric.c_str());
    if (loomOutput.destination == 3) {
        loomOutput.otherDestination = fabric;
        selectLoomFormat(103);
    }
}

void setFabricPath(const char *path) {
    if (!path) return;
    setSetupPath(SK_PATH_FABRIC, path);
    // The titles name the fabric by this path: a fabric saved under a new
    // name is shown under it from then on.
    windowTitleState.fabricPath = path;
    if (!setupInt(SK_FABRIC_NAME_IS_CARD_NAME)) return;
    // Mend: the card name drops the fabric file's suffix whether or not the
    // file browser hides suffixes; kept, the card files were named
    // "name.qlf" followed by the loom format's own suffix.
    const std::string name = fabricFileBaseName(path);
    const int slots[2] = {495, 133};
    for (int i = 0; i < 2; ++i) {
        cardNameTexts[i] = name;
        if (showCardNameText) showCardNameText(slots[i], name.c_str());
    }
}

std::string colourwayTitleText() {
    const FabricColourways &c = fabricColourways;
    // A single colourway still gets a number when a table exists and firstWefts is not 0.
    if (c.count <= 1 && (!c.table || c.firstWefts == 0)) return "";
    return "/" + std::to_string(c.current + (c.numberingFlag ? 0 : 1));
}

std::string dividedPatternTitleText() {
    const int mode = blanketMode;
    if (mode == 0) return "";
    const PatternRecord &warp = patternRecords[0];
    const PatternRecord &weft = patternRecords[1];
    const int w = warp.sectionCount, f = weft.sectionCount;
    // Mode 2 shows whole ranges: 3 warp and 1 weft sections give "[1-3/1]".
    if (mode == 2) {
        if (w + f == 2) return "";
        if (w == 1) return "[1/1-" + std::to_string(f) + "]";
        if (f == 1) return "[1-" + std::to_string(w) + "/1]";
        return "[1-" + std::to_string(w) + "/1-" + std::to_string(f) + "]";
    }
    std::string out = "[";
    for (int i = 0; i < w && i < 25; ++i)
        if (warp.sectionActive[i]) out += std::to_string(i + 1) + ",";
    // The last comma becomes the separator, and later the closing bracket: "[1,3," turns into
    // "[1,3/", then "[1,3/2," into "[1,3/2]".
    out.back() = '/';
    for (int i = 0; i < f && i < 25; ++i)
        if (weft.sectionActive[i]) out += std::to_string(i + 1) + ",";
    out.back() = ']';
    return out;
}
