#include "fabric/loader_callbacks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "weave_editor/shell_services.h"
#include "fabric/design_image_section.h"
#include "fabric/fabric_state.h"
#include "fabric/weave_file.h"
#include "iconio/qiconio.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "qload_colour.h"
#include "shell/loaddriver.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

BitMatrix *loadTargetMatrix = nullptr;
int darknessThreshold = 120;
unsigned char designImageLoading = 0;
int designLoadCancelled = 0;
const char *loadingPath = nullptr;
int weaveFileLoad = 0;
int designImageFullUpdate = 1;
void (*clearDesignStatusLabel)() = nullptr;
int yarnImageColour = 0;
void (*weaveImageLoadedHook)(const char *path) = nullptr;
unsigned long imageSaveTimer = 0;
unsigned long (*armImageSaveTimer)(int ms) = nullptr;
void (*cancelImageSaveTimer)(unsigned long id) = nullptr;
void (*refreshViewStatusText)() = nullptr;

namespace {

int pixelType = 0;
int cameBottomUp = 0;
// A design that came after an RGB one drops the RGB design's weaves, and
// a new design the kept RGB design of a conversion: once the load has ended
// (a load stopped by the user keeps both).
bool dropRgbWeaves = false;
std::vector<uint8_t> scratch;
uint8_t darkness[256];

std::string fileNameOfLoaderCallbacks(const char *path) {
    const char *slash = path ? std::strrchr(path, '/') : nullptr;
    return slash ? slash + 1 : (path ? path : "");
}

// The path to remember: a file on the floppy keeps the old directory.
std::string rememberedPath(SetupKey key, const char *path) {
    const std::string p = path ? path : "";
    if (p.rfind("/tmp/floppy/", 0) == 0 && p.find('/', 12) == std::string::npos) {
        std::string old = setupPath(key) ? setupPath(key) : "";
        const size_t slash = old.rfind('/');
        old = slash == std::string::npos ? std::string() : old.substr(0, slash);
        return old + "/" + fileNameOfLoaderCallbacks(path);
    }
    return p;
}

// The display's bell (counted where there is none).
void bellLoaderCallbacks() { beep(); }

}  // namespace

// Yarn image --------------------------------------------------------------

int yarnImageStartCB(int type, int width, int height, int, int, int, int, int, unsigned char *palette,
                     unsigned char **buffer, int *bytesPerRow, int *rows, int *advance) {
    if (type != 1) return 5;
    if (threadColorMode != 1) {
        bellLoaderCallbacks();
        return 4;
    }
    const int colour = std::clamp(yarnImageColour, 0, kYarnRecords - 1);
    YarnRecord &y = yarnTable[colour];
    std::free(y.effectTable);
    y.effectTable = nullptr;
    const uint64_t size = uint64_t(width) * uint64_t(height);
    if (width <= 0 || height <= 0 || size > (1ull << 31)) return 2;
    y.effectTable = static_cast<uint8_t *>(std::calloc(size_t(size), 1));
    if (!y.effectTable) return 2;
    y.effectSamples = width;
    y.effectEntries = height;
    *rows = height;
    *buffer = y.effectTable;
    *bytesPerRow = width;
    *advance = 0;
    for (int s = 0; s < 6 && ThreadColorTable; ++s)
        for (int c = 0; c < 5; ++c) {
            const int slot = s * 250 + c * 50 + colour;
            if (slot >= kThreadColorSlots) continue;
            ColorEntry &e = ThreadColorTable[slot];
            const unsigned char *p = palette + 3 * (1 + s + 6 * c);
            e.screenR = e.printR = p[0];
            e.screenG = e.printG = p[1];
            e.screenB = e.printB = p[2];
            e.L = e.a = e.b = 0;
            e.separatePrint = 0;
            std::free(e.name);
            std::free(e.code);
            e.name = e.code = nullptr;
        }
    return 0;
}

int yarnImageRowsCB(unsigned char *data, int rows, int bytesPerRow, int) {
    for (int r = 0; r < rows; ++r) data[size_t(r) * size_t(bytesPerRow)] = 0;
    return 0;
}

int yarnImageEndCB(int status) {
    if (status != 0) return status;
    const int colour = std::clamp(yarnImageColour, 0, kYarnRecords - 1);
    YarnRecord &y = yarnTable[colour];
    if (y.effectSamples == 15 && y.effectTable) {
        uint8_t *wide = static_cast<uint8_t *>(std::calloc(size_t(y.effectEntries) * 16 + 1, 1));
        if (!wide) return 2;
        for (int i = 0; i < y.effectEntries; ++i) std::memcpy(wide + size_t(i) * 16, y.effectTable + size_t(i) * 15, 15);
        std::free(y.effectTable);
        y.effectTable = wide;
        y.effectSamples = 16;
    }
    updateThreadColorPixels();
    // Choice: every weft colour (25..49, weft colour a included) is turned
    // for the weft, as a yarn becoming a weft yarn is.
    if (colour >= 25) prepareEffectYarn(&y);
    return status;
}

// Bit plane ---------------------------------------------------------------

int bitPlaneStartCB(int type, int width, int height, int, int, int, int, int bottomUp, unsigned char *palette,
                    unsigned char **buffer, int *bytesPerRow, int *rows, int *advance) {
    BitMatrix *m = loadTargetMatrix;
    if (!m || width <= 0 || height <= 0 || !resizeMatrix(m, width, height)) return 2;
    pixelType = type;
    cameBottomUp = bottomUp;
    *rows = height;
    *advance = 0;
    scratch.clear();
    size_t rowBytes = 0;
    switch (type) {
    case 0:
        *buffer = m->bits;
        *bytesPerRow = m->bytesPerRow;
        return 0;
    case 1:
        rowBytes = size_t(width);
        for (int i = 0; i < 256; ++i) {
            const unsigned char *p = palette + 3 * i;
            darkness[i] = p[0] / 3 + p[1] / 3 + p[2] / 3 <= darknessThreshold ? 1 : 0;
        }
        break;
    case 2:
        rowBytes = size_t(width) * 3;
        break;
    case 7:
        rowBytes = size_t(width) * 4;
        break;
    default:
        return 5;
    }
    try {
        scratch.assign(rowBytes * size_t(height), 0);
    } catch (...) {
        return 2;
    }
    *buffer = scratch.data();
    *bytesPerRow = int(rowBytes);
    return 0;
}

int bitPlaneRowsCB(unsigned char *data, int rows, int bytesPerRow, int firstRow) {
    BitMatrix *m = loadTargetMatrix;
    if (!m || pixelType == 0) return 0;
    for (int r = 0; r < rows; ++r) {
        const int y = firstRow + r;
        if (y < 0 || y >= m->height) continue;
        const unsigned char *src = data + size_t(r) * size_t(bytesPerRow);
        uint8_t *row = m->row(y);
        for (int x = 0; x < m->width; ++x) {
            int bit = 0;
            if (pixelType == 1) {
                bit = darkness[src[x]];
            } else if (pixelType == 2) {
                const unsigned char *p = src + 3 * x;
                bit = p[0] + p[1] + p[2] < 256;
            } else {
                const unsigned char *p = src + 4 * x;
                bit = p[3] != 0 || p[0] + p[1] + p[2] < 256;
            }
            setRowBit(row, x, bit);
        }
    }
    return 0;
}

int bitPlaneEndCB(int status) {
    scratch.clear();
    scratch.shrink_to_fit();
    BitMatrix *m = loadTargetMatrix;
    if (status == 0 && !cameBottomUp && m && m->bits) reverseImageY(m->bits, m->bytesPerRow, m->height);
    return status;
}

namespace {
// The weave image taken as the draft: its size, every end unthreaded, one
// shaft an end, the file's name, and for a weave-file load its folder.
void takeWeaveImage() {
    WeaveDraftState &st = weaveState;
    st.ends = st.weave.width;
    st.picks = st.weave.height;
    std::fill(st.threading.begin(), st.threading.end(), kUnthreaded);
    st.shafts = st.ends;
    st.weaveName = fileNameOfLoaderCallbacks(loadingPath);
    if (weaveFileLoad && loadingPath) setSetupPath(SK_PATH_WEAVES, rememberedPath(SK_PATH_WEAVES, loadingPath).c_str());
}

// The weave size refreshed, the draft checked (not for a very wide weave)
// and the float marks switched while their check runs, then everything
// redrawn.
void showWeaveImage() {
    WeaveDraftState &st = weaveState;
    if (weaveImageLoadedHook) weaveImageLoadedHook(loadingPath);
    if (st.ends < 500) checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    if (showFloatMarks && !isRedrawSuspended()) applyToWeaveCB(nullptr, const_cast<char *>("36"), nullptr);
    redisplayAll();
    if (loadingPath) updateWindowTitle(loadingPath, 1);
}
}  // namespace

void finishWeaveImage(const char *path, int weaveFile) {
    const char *keptPath = loadingPath;
    const int keptFlag = weaveFileLoad;
    loadingPath = path;
    weaveFileLoad = weaveFile;
    takeWeaveImage();
    // The load stays one undo step (taken before it read): the draft
    // check's own step is not kept.
    const int position = undoRing.position, top = undoRing.top;
    showWeaveImage();
    undoRing.position = position;
    undoRing.top = top;
    loadingPath = keptPath;
    weaveFileLoad = keptFlag;
}

int weaveImageEndCB(int status) {
    scratch.clear();
    scratch.shrink_to_fit();
    WeaveDraftState &st = weaveState;
    BitMatrix *m = loadTargetMatrix;
    if (!cameBottomUp && m && m->bits) reverseImageY(m->bits, m->bytesPerRow, m->height);
    if (st.weave.bits && st.liftingPlan.bits) {
        takeWeaveImage();
        if (m == &st.weave) showWeaveImage();
    } else {
        resizeMatrix(&st.weave, 8, 8);
        resizeMatrix(&st.liftingPlan, 8, 8);
        st.ends = st.picks = st.shafts = 8;
    }
    return status;
}

// Design image ------------------------------------------------------------

// Designs above this many pixels are read in bands with their progress shown.
constexpr uint64_t kDesignBandPixels = 1310400;

int designImageStartCB(int type, int width, int height, int dpiX, int dpiY, int mulX, int mulY, int bottomUp,
                       unsigned char *palette, unsigned char **buffer, int *bytesPerRow, int *rows, int *advance) {
    DesignImage &im = designImage;
    designImageLoading = 1;
    // A pending image-save timer is cancelled.
    if (imageSaveTimer && cancelImageSaveTimer) cancelImageSaveTimer(imageSaveTimer);
    imageSaveTimer = 0;
    cameBottomUp = bottomUp;
    im.pixels.clear();
    im.loaded = 0;
    std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
    im.width = width;
    im.height = height;
    im.dpiX = dpiX;
    im.dpiY = dpiY;
    im.mulX = mulX;
    im.mulY = mulY;
    // Every design type has a palette: an RGB design's colours are reduced
    // into it later.
    if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
    // A large design is read in twenty bands, so that the share read so far
    // can be shown; a small one in one band.
    *rows = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) > kDesignBandPixels ? std::max(1, (height + 19) / 20)
                                                                                             : height;
    *advance = 1;
    dropRgbWeaves = im.imageType == 2 && type != 2;
    im.imageType = type;
    switch (type) {
    case 0:
        im.bytesPerRow = (width + 7) / 8;
        break;
    case 1:
        im.bytesPerRow = width;
        if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
        for (int i = 0; i < 256 && DesignPalette; ++i) {
            ColorEntry &e = DesignPalette[i];
            e.screenR = e.printR = palette[3 * i];
            e.screenG = e.printG = palette[3 * i + 1];
            e.screenB = e.printB = palette[3 * i + 2];
        }
        break;
    case 2:
        im.bytesPerRow = width * 3;
        break;
    case 7:
        im.bytesPerRow = width * 4;
        break;
    default:
        break;
    }
    const uint64_t size = uint64_t(std::max(im.bytesPerRow, 0)) * uint64_t(std::max(height, 0));
    if (size == 0 || size > (1ull << 34)) return 2;
    try {
        im.pixels.assign(size_t(size), 0);
    } catch (...) {
        return 2;
    }
    *buffer = im.pixels.data();
    *bytesPerRow = im.bytesPerRow;
    return 0;
}

int designImageRowsCB(unsigned char *, int, int, int) { return 0; }

int expandBilevelDesignImage() {
    DesignImage &im = designImage;
    if (im.imageType != 0) return 0;
    std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
    std::vector<uint8_t> out;
    try {
        out.assign(size_t(im.width) * size_t(im.height), 0);
    } catch (...) {
        return 2;
    }
    for (int y = 0; y < im.height; ++y) {
        const uint8_t *src = im.pixels.data() + size_t(y) * size_t(im.bytesPerRow);
        uint8_t *dst = out.data() + size_t(y) * size_t(im.width);
        for (int x = 0; x < im.width; ++x) {
            const int set = (src[x >> 3] >> (7 - (x & 7))) & 1;
            dst[x] = set ? 0 : 1;
            ++im.useCounts[set ? 0 : 1];
        }
    }
    im.pixels.swap(out);
    im.imageType = 1;
    im.bytesPerRow = im.width;
    setBilevelDesignPalette();
    for (int k = 0; k < 2; ++k) {
        im.colorOrder[k][0] = 0;
        im.colorOrder[k][1] = 1;
    }
    findDesignRepeat(1);
    return 0;
}

int designImageEndCB(int status) {
    DesignImage &im = designImage;
    // Mend: the conversion buffer and, after an RGB design, the 256 colour
    // weaves are freed here, at the end, not at the start: a load the user
    // stops gives the design before back (its caller restores it), and
    // freed at the start its conversion and colour weaves would be lost with
    // it. A stopped load is not a failure: no bell.
    if (status != kLoadCancelled) {
        freeConversionBuffer();
        if (dropRgbWeaves)
            for (int c = 0; c < kAssignmentPage; ++c) freeWeaveEntry(&jacquardAssignment.weaveEntries[c]);
    }
    dropRgbWeaves = false;
    designLoadCancelled = status == kLoadCancelled;
    if (status != 0) {
        im.pixels.clear();
        im.loaded = 0;
        // A load the user stopped: its caller gives the design back.
        if (status != kLoadCancelled) bellLoaderCallbacks();
        designImageLoading = 0;
        return status;
    }
    if (cameBottomUp && !im.pixels.empty()) reverseImageY(im.pixels.data(), im.bytesPerRow, im.height);
    im.currentColor = 0;
    if (loadingPath) setSetupPath(SK_PATH_IMAGES, rememberedPath(SK_PATH_IMAGES, loadingPath).c_str());
    // The design remembers its file (IMAGE_FNAME=, the paint program's file).
    if (loadingPath) im.fileName = loadingPath;
    if (im.imageType == 7) {
        // Composited over white into R, G, B rows.
        int stride = im.bytesPerRow;
        unsigned char *copy = static_cast<unsigned char *>(std::malloc(im.pixels.size()));
        if (!copy) return 2;
        std::memcpy(copy, im.pixels.data(), im.pixels.size());
        unsigned char *rgb = collapseRGBA(copy, im.width, im.height, &stride, 0);
        unsigned char *keep = rgb ? rgb : copy;
        im.pixels.assign(keep, keep + size_t(im.width) * 3 * size_t(im.height));
        std::free(keep);
        im.bytesPerRow = im.width * 3;
        im.imageType = 2;
    }
    if (im.imageType == 2) {
        initDefaultJacquardPalette();
    } else if (im.imageType == 0) {
        if (designImageFullUpdate && expandBilevelDesignImage() == 2) return 2;
    } else if (im.imageType == 1) {
        for (uint8_t p : im.pixels) ++im.useCounts[p];
        // Palette entries of the same screen colour become one colour.
        uint8_t map[256];
        bool merged = false;
        for (int d = 0; d < 256; ++d) map[d] = uint8_t(d);
        for (int d = 1; d < 256 && DesignPalette; ++d) {
            if (im.useCounts[d] == 0) continue;
            for (int e = 0; e < d; ++e) {
                if (im.useCounts[e] == 0 || map[e] != e) continue;
                const ColorEntry &a = DesignPalette[e], &b = DesignPalette[d];
                if (a.screenR == b.screenR && a.screenG == b.screenG && a.screenB == b.screenB) {
                    im.useCounts[e] += im.useCounts[d];
                    im.useCounts[d] = 0;
                    map[d] = uint8_t(e);
                    merged = true;
                    break;
                }
            }
        }
        if (merged)
            for (uint8_t &p : im.pixels) p = map[p];
        int colours = 0;
        for (int c = 0; c < 256; ++c)
            if (im.useCounts[c]) colours = c + 1;
        im.designColorCount = colours;
    }
    // Every type has its repeat found: the seams of an RGB design as well.
    findDesignRepeat(setupInt(SK_SORT_JAC_COLORS_POPULARITY) ? 1 : 2);
    if (DesignPalette) setColorPixels(DesignPalette, 256);
    im.loaded = 1;
    if (designImageFullUpdate) {
        // The jacquard colour selection and its tone curve start afresh, the
        // status label is empty.
        resetJacquardColorSelection();
        if (designCommandHooks.drawToneCurve) designCommandHooks.drawToneCurve();
        if (clearDesignStatusLabel) clearDesignStatusLabel();
        freeConversionBuffer();
        setWeavesSelectionCB(nullptr, const_cast<char *>("0"), nullptr);
        updateWindowTitle(setupPath(SK_PATH_IMAGES), 20);
        redrawJacquardImage();
        if (!conversionSettings.keepWeaveSize) {
            im.jacquardWeaveWidth = std::clamp(im.mulX >= 1 && im.mulX <= 16 ? im.width * im.mulX : im.width, 1,
                                               kJacquardWeaveMax);
            im.jacquardWeaveHeight = std::clamp(im.mulY >= 1 && im.mulY <= 16 ? im.height * im.mulY : im.height, 1,
                                                kJacquardWeaveMax);
            if (im.mulX > 1 || im.mulY > 1) {
                weaveState.warpLayers = std::max(1, im.mulX);
                weaveState.weftLayers = std::max(1, im.mulY);
                // The layer counts' spin entries show them.
                setSpinEntryInt(9, &weaveState.warpLayers);
                setSpinEntryInt(10, &weaveState.weftLayers);
            }
            // The size option menus show the factors (mulX - 1, mulY - 1).
            if (showDesignSizeFactors)
                showDesignSizeFactors(im.mulX >= 1 && im.mulX <= 16 ? im.mulX - 1 : 0,
                                      im.mulY >= 1 && im.mulY <= 16 ? im.mulY - 1 : 0);
        }
        if (conversionSettings.densityFromImage && im.dpiX > 0 && im.dpiY > 0) {
            if (oneDensityFlag) {
                if (double *d = unitFieldValue(30)) *d = im.dpiY / 1000.0 / 2.54;
                showUnitField(30);
            } else {
                fabricProperties.warpDensity = im.dpiX / 100.0 / 2.54;
                fabricProperties.weftDensity = im.dpiY / 100.0 / 2.54;
            }
            // The density fields show the densities taken.
            if (patternFieldUi.showDensities) patternFieldUi.showDensities();
        }
        if (im.dpiX <= 0 || im.dpiY <= 0) im.dpiX = im.dpiY = kDefaultImageDpi;
        if (refreshViewStatusText) refreshViewStatusText();
    }
    // The fields show the output size that the next conversion reads back.
    showJacquardOutputSize();
    if (designImageFullUpdate && im.imageType == 1) updateConversionControls();
    designImageLoading = 0;
    return 0;
}

void imageSaveTimerFired() {
    // Mend: the id is forgotten whenever the timer fires, not only while a
    // design loads: a spent id kept would be cancelled by the next design
    // load, and Xt may have handed that id to another time-out by then (a
    // wrong time-out removed).
    imageSaveTimer = 0;
}

void startImageSaveTimer() {
    if (!armImageSaveTimer) return;
    // Choice: a second save while the timer is pending starts it afresh.
    if (imageSaveTimer && cancelImageSaveTimer) cancelImageSaveTimer(imageSaveTimer);
    imageSaveTimer = armImageSaveTimer(10000);
}
