// The load hooks the browsers call with the chosen path (the purposes that
// install them are browse_purposes.cpp), and the icon of a fabric just
// opened from the fabric browser.
#include "fabric/browse_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_icons.h"
#include "image_browser/image_browse.h"
#include "jacquard/card_files_multi.h"
#include "colour/patterns.h"
#include "fabric/fabric_aside.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "fabric/image_loads.h"
#include "fabric/load_dispatch.h"
#include "fabric/snapshot_ops.h"
#include "fabric/tech_file.h"
#include "fabric/weft_blanket.h"
#include "iconio/qiconio.h"
#include "qload.h"
#include "shell/loaddriver.h"
#include "shell/setupkeys.h"
#include "simulation/print/multi_fabric.h"
#include "simulation/render/geometry.h"
#include "simulation/render/surface_images.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

const char *message(int n);
// The windows that the hooks fill: the weft blanket (and its two options),
// the multi-file card list and the multi-image conversion.
void weftBlanketCB(Widget, XtPointer, XtPointer);
void multiFileSaveCB(Widget, XtPointer, XtPointer);
void multiImageConvertCB(Widget, XtPointer, XtPointer);
int getBlanketOption1();
int getBlanketOption2();
extern uint8_t fabricModified;
int fabricHasUnsavedWork();
extern int weftBlanketLoading;

namespace {

std::string baseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ring() {
    if (browseHooksUi.bell) browseHooksUi.bell();
}

void callMain(void (*cb)(Widget, XtPointer, XtPointer), const char *client) {
    cb(nullptr, const_cast<char *>(client), nullptr);
}

// A fabric chosen in the browser: opened, then its icon for the browser.
void openChosenFabric(const char *path) {
    loadFileByType(path, kLoadFabric);
    makeLoadedFabricIcon();
}

}  // namespace

BrowseHooksUi browseHooksUi{};
int multiFabricListCount = 0;
std::string multiImageNames[kMultiImageSlots];

const std::string &printFabricPath(int n) { return forcedFabricPaths[n == 3 ? 2 : 1]; }

// ---- the hooks -------------------------------------------------------------

void browseLoadFabric(const char *path) {
    if (!path) return;
    if (fabricHasUnsavedWork()) {
        pendingLoadFileName = path;
        pendingLoadFileSet = true;
        // After the answer the fabric opens as if chosen now, icon and all.
        pendingLoadAction = openChosenFabric;
        if (browseHooksUi.askSaveFirst) {
            browseHooksUi.askSaveFirst();
            return;
        }
        // Without a window nobody can answer: the load goes on unsaved.
        saveChangesAnswerCB(nullptr, const_cast<char *>("1"), nullptr);
        return;
    }
    openChosenFabric(path);
}

namespace {
void setPrintFabric(int k, const char *path) {
    if (!path) return;
    // A cut path would name another file: a path too long is refused.
    if (std::strlen(path) > size_t(kPrintFabricPathMax)) {
        ring();
        return;
    }
    if (browseHooksUi.showPrintFabric) browseHooksUi.showPrintFabric(10 + k, path);
    forcedFabricPaths[1 + k] = path;
}
}  // namespace

void browseSetPrintFabric2(const char *path) { setPrintFabric(0, path); }
void browseSetPrintFabric3(const char *path) { setPrintFabric(1, path); }

void turnSnapshotQuarter(FabricSnapshot *e, int entry) {
    for (int i = 0; i < 25; ++i) {
        std::swap(e->colours[i], e->colours[25 + i]);
        std::swap(e->yarns[i], e->yarns[25 + i]);
    }
    std::swap(e->patterns[0], e->patterns[1]);
    std::swap(e->colorCount[0], e->colorCount[1]);
    std::swap(e->usedColors[0], e->usedColors[1]);
    std::swap(e->warpColourCount, e->weftColourCount);
    std::swap(e->warpDensity, e->weftDensity);
    BitMatrix &m = e->weave.matrix;
    if (m.bits && m.width > 0 && m.height > 0) {
        transposeMatrix(&m, &m, 0, 0, m.height, m.width, 0);
        flipMatrixRectVertical(&m, 0, 0, m.width, m.height, 0);
    }
    rebuildSnapshotPatternText(entry);
}

void browseAddBlanketFabric(const char *path) {
    if (!path) return;
    const int n = weftBlanket.selection;
    if (n < 0 || n >= kBlanketFabrics) return;
    FabricSnapshot &e = weftBlanket.entries[n];
    if (readTechFile(path, &e) <= 0) return;
    if (getBlanketOption2()) turnSnapshotQuarter(&e, n);
    if (getBlanketOption1()) doubleSnapshotWeftColors(&e);
    e.path = path;
    e.fileName = baseName(path);
    e.fileFlag = 1;
    callMain(weftBlanketCB, "7");
    callMain(weftBlanketCB, "38");
    callMain(weftBlanketCB, "3");
    if (!weftBlanketLoading) callMain(weftBlanketCB, "27");
}

void browseAddMultiFileCard(const char *path) {
    if (!path) return;
    const int n = std::clamp(cardListIndex, 0, kCardListSlots - 1);
    cardListPaths[n] = path;
    multiFileRowFilled(n);
    // The ring's own take of the new paths names the row (multiFileSaveCB 3).
    cardListIndex = (n + 1) % kCardListSlots;
    callMain(multiFileSaveCB, "3");
}

void browseAddMultiImage(const char *path) {
    if (!path) return;
    int w = 0, h = 0, type = 0, first = 0;
    unsigned char loader = 255;
    if (loaderCount < 2) bindLoaderTable();
    const char *name = probeImageFile(path, &w, &h, &type, &loader, &first);
    if (!name || !*name || loader == 255 || loader == 254) return;
    // An image of another pixel type than the design's is ignored.
    if (!probedImageTypeMatchesDesign(path)) return;
    const int n = std::clamp(multiImageIndex, 0, kMultiImageSlots - 1);
    multiImagePaths[n] = path;
    std::string shown = baseName(path);
    if (shown.size() > 4 && shown[shown.size() - 4] == '.') shown.resize(shown.size() - 4);
    multiImageNames[n] = shown;
    // The ring's choice of the row names it (multiImageConvertCB 13).
    callMain(multiImageConvertCB, "13");
    multiImageIndex = (n + 1) % kMultiImageSlots;
    callMain(multiImageConvertCB, "3");
}

void browseAddMultiFabric(const char *path) {
    if (!path) return;
    // The page holds 2500 fabrics: one more is refused.
    if (multiFabricListCount >= kMultiFabricCells) {
        ring();
        return;
    }
    setMultiFabricCellFile(multiFabricListCount, path);
    MultiFabricCell &cell = multiFabricCells()[size_t(multiFabricListCount)];
    // The browser's item gives the cell its name; the page draws every cell
    // from its fabric file, so the item's icon is not copied. The item's
    // two marker bytes, 255 and 0: no colourway, the face.
    if (const FabricBrowseItem *item = getSelectedFabricBrowseItem())
        if (item->name) cell.name = item->name;
    cell.variant = -1;
    cell.side = 0;
    ++multiFabricListCount;
    if (multiFabricDialogHook) multiFabricDialogHook(1);
}

void browseLoadDesignImage(const char *path) {
    if (!path) return;
    // Also shows and raises the jacquard window after a good load, as an
    // earlier request asked: a design opened is shown where it is worked on.
    if (loadFileByType(path, kLoadDesignImage) > 0 && browseHooksUi.showDesignWindow)
        browseHooksUi.showDesignWindow();
    if (setupInt(SK_DEBUG_BROWSE)) std::printf("%s\n", path);
}

void browseLoadCardFile(const char *path) {
    if (path) loadFileByType(path, kLoadCardFile);
}

void browseLoadDobbyCard(const char *path) {
    if (!path) return;
    int w = 0, h = 0, type = 0, first = 0;
    unsigned char loader = 255;
    if (loaderCount < 2) bindLoaderTable();
    const char *name = probeImageFile(path, &w, &h, &type, &loader, &first);
    if (!name || !*name || loader == 255 || loader == 254) return;
    loadFileByType(path, validForDobbyExtraction(loader) ? kLoadForeignWeave : kLoadCardWeave);
}

void browseLoadOverprint(const char *path) {
    if (path) loadFileByType(path, kLoadOverprint);
}

void browseLoadWrinkle(const char *path) {
    if (path) loadFileByType(path, kLoadWrinkle);
}

// ---- the icon of the fabric just opened ------------------------------------

void loadedFabricIconSize(double x, double y, double s, int oneRepeat, int *wOut, int *hOut, double *sOut) {
    int w = int(x * s / 25.4);
    int h = int(y * s / 25.4);
    while ((w > 120 || h > 120) && s > 0.01) {
        if (s > 2 && (w > 240 || h > 240))
            s -= 1;
        else
            s -= 0.1;
        if (s < 0.01) s = 0.01;
        w = int(std::lround(x * s / 25.4));
        h = int(std::lround(y * s / 25.4));
        if (s <= 0.01) break;
    }
    // A small repeat is shown several times.
    const auto repeat = [&](int v, double length) {
        if (v < 2 || (v < 60 && oneRepeat == 0)) {
            if (length <= 0) return v;
            for (int k = 2; k < 100000; ++k) {
                v = int(std::lround(k * s * length / 25.4));
                if (v >= 60) break;
            }
        }
        return v;
    };
    w = repeat(w, x);
    h = repeat(h, y);
    *wOut = w;
    *hOut = h;
    if (sOut) *sOut = s;
}

int makeLoadedFabricIcon() {
    if (findFabricIconCacheFile() & 1) return 0;
    // Only the simulation as the view shows it without threads around the
    // repeat (a simulation border of 0).
    const int plain = browseHooksUi.simulationShownPlain ? browseHooksUi.simulationShownPlain() : 0;
    if (!plain || viewThreadOffset != 0) return 0;
    const double s = (double(screenResolution[0]) + double(screenResolution[1])) / 2000.0;
    const int rw = iconRepeatLength(std::max(1, patternRecords[0].threadCount), weaveState.ends);
    const int rp = iconRepeatLength(std::max(1, patternRecords[1].threadCount), weaveState.picks);
    const double wd = fabricProperties.warpDensity, pd = fabricProperties.weftDensity;
    if (wd <= 0 || pd <= 0) return 0;
    const double x = rw * 100.0 / wd, y = rp * 100.0 / pd;
    int w = 0, h = 0;
    double sr = s;
    loadedFabricIconSize(x, y, s, fabricProperties.oneRepeatSim, &w, &h, &sr);
    if (w <= 0 || h <= 0 || w > 255 || h > 255) return 0;
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(size_t(w) * size_t(h) * 3, 0);
    } catch (...) {
        return 0;
    }
    renderReportSimulation(pixels.data(), 3 * w, w, h, int(sr * 1000));
    storeFabricIcon(pixels.data(), w, h);
    return 1;
}
