#include "fabric/image_loads.h"
#include "fabric/foreign_fabrics.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "colour/weft_blanket_build.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/failure_words.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "fabric/load_readers.h"
#include "fabric/recent_menus.h"
#include "fabric/loader_callbacks.h"
#include "fabric/loom_control.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "fabric/yarn_file.h"
#include "iconio/qiconio.h"
#include "qload.h"
#include "jacquard/design_image.h"
#include "simulation/render/thread_positions.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/multi_image.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_panel.h"
#include "shell/config.h"
#include "shell/image_memory.h"
#include "shell/loaddriver.h"
#include "shell/setupkeys.h"
#include "simulation/render/surface_images.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/layer_cells.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/xt_types.h"
#include "qbase/openfile.h"

const char *message(int n);
void setFabricModified(int flag);
void beep();

void weftBlanketCB(Widget, XtPointer, XtPointer);
void consumptionCB(Widget, XtPointer, XtPointer);
void changeColorCB(Widget, XtPointer, XtPointer);
void setWeavesSelectionCB(Widget, XtPointer, XtPointer);
// The jacquard panel's redraw.
void exposeJacWeavesCB(Widget, XtPointer, XtPointer);
void yarnDrawCB(Widget, XtPointer, XtPointer);

int keepYarnName = 0;
int extractWithLayout = 0;
int weftBlanketLoading = 0;
int fabricBeingLoaded = 0;
uint8_t fabricModifiedOnLoad = 0;
int overprintIndex = 0;
int keepOverprintColours = 0;
uint8_t overprintKeepColours[2] = {};
int overprintStrength[2] = {}, wrinkleStrength = 0, metallicStrength = 0;
std::string lastImagePath;
std::string techFieldText;
void (*overlayImageShown)(int type, int rerender) = nullptr;
OverlayImageUi overlayImageUi;
int overprintImagesPending = 0;
void (*designOptionMenusReset)() = nullptr;

void layWeaveIntoLayout(WeaveEntry *entry) { loadWeaveIntoLayer(entry, &weaveState.weave); }

int isPowerOfTwo(unsigned n) { return n && !(n & (n - 1)); }

namespace {

void callWc(void (*cb)(Widget, XtPointer, XtPointer), const char *client) {
    cb(nullptr, const_cast<char *>(client), nullptr);
}

bool endsNoCase(const std::string &s, const char *tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)s[s.size() - n + i]) != tail[i]) return false;
    return true;
}

std::string baseNameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool readable(const std::string &path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// The loaders are bound once (the program binds them at start; the tools
// and tests on first use).
const char *probe(const char *path, int *w, int *h, int *type, unsigned char *loader, int *first) {
    if (loaderCount < 2) bindLoaderTable();
    return probeImageFile(path, w, h, type, loader, first);
}

// Into the history of the kind the recent-file menus load it back with.
void addRecent(const std::string &path, int type) { addRecentOfLoad(path, type); }

// The design probe, cached by path, size and modification time.
struct ProbeCache {
    std::string path;
    off_t size = -1;
    time_t mtime = 0;
    long mtimeNs = 0;
    int width = 0, height = 0, type = 0, firstPart = 0;
    unsigned char loader = 255;
    std::string name;
} designProbe;

}  // namespace

// Probes of the design image path (tests count them).
int designProbeCount = 0;

int loadImageAsWeave(const char *path, int threshold, BitMatrix *out) {
    if (!path || !out) return 0;
    int w = 0, h = 0, type = 0, first = 0;
    unsigned char loader = 255;
    const char *name = probe(path, &w, &h, &type, &loader, &first);
    if (!name || !*name) return 0;
    // The bit-plane call-back set: one band of all rows, dark pixels set.
    BitMatrix *const keptTarget = loadTargetMatrix;
    const int keptThreshold = darknessThreshold;
    BitMatrix temp;
    darknessThreshold = threshold;
    loadTargetMatrix = &temp;
    const int started = loadImageWithCallbacks(path, bitPlaneStartCB, bitPlaneRowsCB, bitPlaneEndCB, 1, &loader);
    loadTargetMatrix = keptTarget;
    darknessThreshold = keptThreshold;
    if (started != 0 || lastLoadStatus() != 0 || !temp.bits) return 0;
    *out = std::move(temp);
    return 1;
}

int loadWeaveFile(const char *path, WeaveEntry *entry, int limit, int wantFloats, int wantInterlacing) {
    if (!path || !entry) return 0;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return 0;
    int status = readBindingSection(entry, f, wantFloats, wantInterlacing);
    std::fclose(f);
    if (status == 1) return 1;
    int w = 0, h = 0, type = 0, firstPart = 0;
    unsigned char loader = 255;
    const char *name = probe(path, &w, &h, &type, &loader, &firstPart);
    if (!name || !*name || loader == 255 || loader == 254) return 0;
    const int64_t width = w, height = h;
    if (type != 0 && (width >= limit || height >= limit)) return 0;
    if (limit == 5000 && !firstPart) return 0;
    if (loader == 59) return 0;
    std::free(entry->name);
    entry->name = nullptr;
    freeWeaveEntry(entry);
    BitMatrix temp;
    if (!loadImageAsWeave(path, 120, &temp)) return 0;
    entry->matrix = std::move(temp);
    entry->shafts = entry->matrix.width;
    entry->rowFloat = wantFloats ? int(longestRowFloat(&entry->matrix)) : 0;
    entry->columnFloat = wantFloats ? int(longestColumnFloat(&entry->matrix)) : 0;
    entry->rowInterlacing = wantInterlacing ? rowInterlacingFactor(&entry->matrix) : 0;
    entry->columnInterlacing = wantInterlacing ? columnInterlacingFactor(&entry->matrix) : 0;
    struct stat st;
    if (stat(path, &st) == 0) {
        struct tm t;
        localtime_r(&st.st_mtime, &t);
        strftime(entry->day, sizeof entry->day, "%d", &t);
        strftime(entry->month, sizeof entry->month, "%m", &t);
        strftime(entry->year, sizeof entry->year, "%Y", &t);
    }
    return 1;
}

int weaveOrImageWasPicture = 0;

int loadWeaveOrImage(int type) {
    weaveOrImageWasPicture = 0;
    if (weaveState.weaveEditState) return 0;
    if (type != kLoadFabric) {
        saveUndoSnapshot();
        setFabricModified(1);
    }
    const std::string path = currentFile.fileName;
    // The weft regulator field starts empty; a file that reads neither as a
    // weave nor as an image gives it back.
    const std::string keptSpacing = getSpacingText(1);
    setSpacingText(1, "");
    int read = 0;
    if (currentFile.stream) {
        std::fseek(currentFile.stream, 0, SEEK_SET);
        currentFile.status = 1;
        read = readWeaveSection(type == kLoadWeave ? fabricReaderSettings.saveSelvedgeInWeave : 0) == 1;
    }
    if (read) {
        weaveState.weaveName = baseNameOf(path);
        if (type == kLoadWeave) {
            setSetupPath(SK_PATH_WEAVES, path.c_str());
            addRecent(path, type);
        } else if (type == kLoadCardWeave) {
            setSetupPath(SK_PATH_CARDS, path.c_str());
            addRecent(path, type);
        }
        weaveChanged(0);
        redisplayAll();
        updateWindowTitle(path.c_str(), 1);
        // A multi-layer weave shows its float marks (operation 36 switches
        // them, so it runs only while they are off).
        if (weaveState.warpLayers * weaveState.weftLayers > 1 && !showFloatMarks)
            applyToWeaveCB(nullptr, const_cast<char *>("36"), nullptr);
        return 1;
    }
    int w = 0, h = 0, probed = 0, first = 0;
    unsigned char loader = 255;
    const char *name = probe(path.c_str(), &w, &h, &probed, &loader, &first);
    BitMatrix bits;
    const bool arm = endsNoCase(path, ".arm");
    int ok = 0;
    if (name && *name && loader != 255 && loader != 254) {
        lastImagePath = path;
        if (w >= 1 && w <= 65532 && h >= 1 && h <= 65532) ok = loadImageAsWeave(path.c_str(), arm ? 240 : 120, &bits);
    }
    if (!ok) {
        // The file and why: the file itself, else what the loader said.
        const bool probed = name && *name && loader != 255 && loader != 254;
        const bool fits = w >= 1 && w <= 65532 && h >= 1 && h <= 65532;
        const std::string cause = probed && !fits ? tooManyThreadsWords(w, h)
                                                  : loadFailureCause(path, probed ? lastLoadStatus() : -1);
        // Mend: a picture that does not fit in memory is no damaged fabric:
        // the headline says the image could not be loaded, the cause says
        // why ("The fabric file is damaged" stood over "there is not enough
        // memory to read it").
        const bool memory = probed && fits && lastLoadStatus() == LOADER_NO_MEMORY;
        const std::string text = fileFailureText(message(type == kLoadFabric && !memory ? 150 : 151), path, cause);
        if (loadFailureSink) loadFailureSink(text.c_str());
        else std::fprintf(stderr, "%s\n", text.c_str());
        setSpacingText(1, keptSpacing);
        return 0;
    }
    weaveOrImageWasPicture = 1;
    // The weave in the editor: its size, a cleared threading, the file's name.
    // (The undo step was taken before the read: above for a weave, by the
    // dispatcher before the fabric reader for a fabric.)
    weaveState.ends = bits.width;
    weaveState.picks = bits.height;
    weaveState.weave = std::move(bits);
    std::fill(weaveState.threading.begin(), weaveState.threading.end(), kUnthreaded);
    weaveState.weaveName = baseNameOf(path);
    weaveChanged(0);
    if (type == kLoadCardWeave) {
        const std::string weavesBefore = setupPath(SK_PATH_WEAVES);
        if (loader == 5 && arm && weaveState.ends > 20) {
            setRedrawSuspended(1);
            // Column 11 holds the weft colours, column 12 marks the picks
            // that continue a group: the colour reader counts columns from
            // 1, the pick-mark reader from 0 (11 is column 12).
            setThreadColorsFromMatrix(1, &weaveState.weave, 11, 1, 1, nullptr);
            takePickMarksColumn(&weaveState.weave, 11);
            const int keep = weaveState.ends - 20;
            std::vector<int> columns(static_cast<size_t>(keep)), rows(static_cast<size_t>(weaveState.picks));
            for (int i = 0; i < keep; ++i) columns[size_t(i)] = i + 20;
            for (int i = 0; i < weaveState.picks; ++i) rows[size_t(i)] = i;
            remapWeaveThreads(keep, weaveState.picks, columns.data(), rows.data(), 1);
            setRedrawSuspended(0);
        }
        addRecent(path, kLoadCardWeave);
        cardNameTexts[0] = baseNameOf(path);
        const size_t dot = cardNameTexts[0].rfind('.');
        cardNameTexts[1] = dot == std::string::npos ? cardNameTexts[0] : cardNameTexts[0].substr(0, dot);
        if (showCardNameText) {
            showCardNameText(495, cardNameTexts[0].c_str());
            showCardNameText(133, cardNameTexts[1].c_str());
        }
        setSetupPath(SK_PATH_CARDS, path.c_str());
        setSetupPath(SK_PATH_WEAVES, weavesBefore.c_str());
    }
    if (endsNoCase(path, ".bmp")) readNedGraphicsParameters(path.c_str());
    // The weave-image set's end: one shaft an end, the draft and float
    // checks, for a weave file its folder, the redraw and the weave
    // editor's title naming the picture.
    finishWeaveImage(path.c_str(), type == kLoadWeave);
    if (isWifFileName(path.c_str())) reportWifFaults(path.c_str());
    return 1;
}

int designImageLoaded() { return !designImage.pixels.empty() && designImage.width > 0; }

int probedImageTypeMatchesDesign(const char *path) {
    int w = 0, h = 0, type = 0, first = 0;
    unsigned char loader = 255;
    const char *name = probe(path, &w, &h, &type, &loader, &first);
    return name && *name && type == designImage.imageType;
}

namespace {

// What a design load changes before its last band, kept so that a load the
// user stops gives the open fabric back as it was: the design with its
// colours and sizes, its palette, the conversion type and the image path.
struct KeptDesignState {
    DesignImage design;
    std::vector<ColorEntry> palette;  // the palette's entries (empty: none)
    int conversionType = 0;
    std::string imagePath;

    KeptDesignState()
        : design(designImage), conversionType(conversionSettings.conversionType), imagePath(lastImagePath) {
        if (DesignPalette) palette.assign(DesignPalette, DesignPalette + kDesignPaletteSize);
    }
    void putBack() {
        designImage = std::move(design);
        // The load wrote only the palette's colour triples: the entries'
        // names and codes are those kept.
        if (!palette.empty() && DesignPalette) {
            std::copy(palette.begin(), palette.end(), DesignPalette);
        } else if (palette.empty() && DesignPalette) {
            freeColorEntries(DesignPalette, kDesignPaletteSize);
            DesignPalette = nullptr;
        }
        if (DesignPalette) setColorPixels(DesignPalette, 256);
        if (conversionSettings.conversionType != conversionType) {
            conversionSettings.conversionType = conversionType;
            showConversionModeMenu(conversionType);
        }
        // The image-save timer is not given back: the load's start cancelled
        // it, and its id is spent.
        lastImagePath = imagePath;
        redrawJacquardImage();
    }
};

}  // namespace

int loadJacquardImage(bool cancellable) {
    const std::string path = currentFile.fileName;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        loadBell();
        return 0;
    }
    ProbeCache &c = designProbe;
    if (c.path != path || c.size != st.st_size || c.mtime != st.st_mtim.tv_sec || c.mtimeNs != st.st_mtim.tv_nsec) {
        ++designProbeCount;
        c = ProbeCache{};
        c.path = path;
        c.size = st.st_size;
        c.mtime = st.st_mtim.tv_sec;
        c.mtimeNs = st.st_mtim.tv_nsec;
        const char *name = probe(path.c_str(), &c.width, &c.height, &c.type, &c.loader, &c.firstPart);
        c.name = name ? name : "";
    }
    if (c.name.empty() || c.loader == 255 || c.loader == 254) {
        // No reader takes the file (an empty or cut PNG): the bell, and the
        // file with its cause, in the words a fabric open uses.
        loadBell();
        const std::string text = fileFailureText(message(161), path, loadFailureCause(path, -1));
        std::printf("%s\n", text.c_str());
        if (loadFailureSink) loadFailureSink(text.c_str());
        return 0;
    }
    std::unique_ptr<KeptDesignState> kept;
    if (cancellable) kept = std::make_unique<KeptDesignState>();
    lastImagePath = path;
    if (c.width >= 65533 || c.height >= 65533) return 0;
    std::fill(std::begin(designImage.useCounts), std::end(designImage.useCounts), 0);
    // An indexed file after an RGB design: the conversion goes back to one
    // weave a colour.
    if (designImageLoaded() && designImage.imageType == 2 && c.type == 1) {
        conversionSettings.conversionType = 3;
        showConversionModeMenu(3);
    }
    // The design call-back set reads the image (bands may follow in time-outs).
    const unsigned char loadingBefore = designImageLoading;
    designImageLoading = 1;
    if (cancellable) allowLoadCancel();
    designLoadCancelled = 0;
    // Mended: a read that failed on the way (a PNG cut short) showed the
    // load driver's bare status text ("The file cannot be opened or read.")
    // with neither the file nor the cause. The driver's text is held back
    // here and the file is named with its cause below; a caller that keeps
    // its loads quiet (a batch run) stays so.
    const LoadDriverHooks driverHooks = loadDriverHooks();
    {
        LoadDriverHooks quiet = driverHooks;
        quiet.showError = nullptr;
        setLoadDriverHooks(quiet);
    }
    int ok = loadDesignImageByType(path.c_str());
    while (loadBusy) deliverNextBand();
    setLoadDriverHooks(driverHooks);
    // The bands after the first decide too.
    const int status = lastLoadStatus();
    if (ok && status != 0) ok = 0;
    designImageLoading = loadingBefore;
    if (!ok && kept && designLoadCancelled) {
        // Stopped on the user's Cancel: the design as it was, nothing said.
        kept->putBack();
        return 0;
    }
    if (designOptionMenusReset) designOptionMenusReset();
    if (!ok && !designLoadCancelled) {
        const std::string text = fileFailureText(message(161), path, loadFailureCause(path, status > 1 ? status : -1));
        std::printf("%s\n", text.c_str());
        if (driverHooks.showError && loadFailureSink) loadFailureSink(text.c_str());
    }
    // The images of a multi-image run stay out of the recent files.
    if (!multiImageLoadFlag) addRecent(path, kLoadDesignImage);
    callWc(exposeJacWeavesCB, "1");
    return ok;
}

int loadYarnPicture(const char *path) {
    if (!(currentColorKind == 1 && currentColorIndex >= 0 && currentColorIndex < 50) ||
        yarnTable[currentColorIndex].model < 4) {
        loadBell();
        return 0;
    }
    int w = 0, h = 0, type = 0, first = 0;
    unsigned char loader = 255;
    const char *name = probe(path, &w, &h, &type, &loader, &first);
    if (!name || !*name || loader == 255 || loader == 254) {
        loadBell();
        return 0;
    }
    lastImagePath = path;
    if (type == 1 && (w == 15 || w == 16) && isPowerOfTwo(unsigned(h)) && loadYarnImage(path, currentColorIndex)) {
        callWc(yarnDrawCB, "5");
        return 1;
    }
    return 0;
}

void rankImageIndices(uint8_t *pixels, size_t count, uint8_t rankOf[256], uint8_t byRank[256]) {
    size_t used[256] = {};
    for (size_t i = 0; i < count; ++i) ++used[pixels[i]];
    int order[256];
    for (int i = 0; i < 256; ++i) order[i] = i;
    std::stable_sort(order, order + 256, [&](int a, int b) { return used[a] > used[b]; });
    for (int r = 0; r < 256; ++r) {
        byRank[r] = uint8_t(order[r]);
        rankOf[order[r]] = uint8_t(r);
    }
    for (size_t i = 0; i < count; ++i) pixels[i] = rankOf[pixels[i]];
}

// Choice: the weights 306, 512 and 206 (sum 1024) in place of 305, 510 and
// 205: white stays 255, as the mean grey of a white image is to be (with
// a sum of 1020 white gave 254).
uint8_t greyOfRgb(int r, int g, int b) { return uint8_t(std::min(255, (306 * r + 512 * g + 206 * b + 512) >> 10)); }

uint8_t meanGrey(const uint8_t *grey, size_t count) {
    if (!count) return 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += grey[i];
    return uint8_t((sum + count / 2) / count);
}

namespace {
// The icon record of an overlay image, allocated on first use and filled from
// the image just loaded: its file name, size, dpi and image type.
OverlayIcon &fillOverlayIcon(std::shared_ptr<OverlayIcon> &icon, const char *path, int w, int h, int dx, int dy,
                             int imageType) {
    if (!icon) icon = std::make_shared<OverlayIcon>();
    BrowseImageRecord &r = icon->record;
    std::free(r.name);
    const char *slash = std::strrchr(path, '/');
    r.name = strdup(slash ? slash + 1 : path);
    r.nameLength = uint8_t(r.name ? std::min<size_t>(255, std::strlen(r.name)) : 0);
    r.width = uint32_t(w);
    r.height = uint32_t(h);
    r.dpiX = uint32_t(dx / 1000);
    r.dpiY = uint32_t(dy / 1000);
    r.colourType = uint8_t(imageType);
    return *icon;
}

// The icon picture of a filled record from the image's top-down rows; the
// icon keeps its palette in its own buffer (the icon maker's is shared by
// all icons). The background index: the icon's transparent index, 255 when
// that is 0.
int makeOverlayIconImage(OverlayIcon &icon, const uint8_t *pixels, int bytesPerRow, const uint8_t *palette) {
    makeLoadedImageIcon(&icon.record, pixels, bytesPerRow, palette);
    if (icon.record.iconPalette) {
        std::memcpy(icon.palette, icon.record.iconPalette, sizeof icon.palette);
        icon.record.iconPalette = icon.palette;
    }
    return icon.record.previewB ? icon.record.previewB : 255;
}
}  // namespace

int loadOverlayImage(int type, const char *path) {
    uint8_t *pixels = nullptr;
    int w = 0, h = 0, bpr = 0, dx = 0, dy = 0, imageType = 2;
    uint8_t palette[768] = {};
    // Mend: the image shown so far is replaced only once the new file has
    // loaded; freed first, a file that does not load took the fabric's
    // overlay away with nothing in its place.
    if (!loadImageToMemory(path, &pixels, &w, &h, &bpr, &dx, &dy, &imageType, palette)) {
        loadBell();
        return 0;
    }
    if (!pixels || imageType == 0) {
        std::free(pixels);
        loadBell();
        return 0;
    }
    const size_t n = size_t(w) * size_t(h);
    if (type == kLoadOverprint) {
        const int k = overprintIndex & 1;
        OverprintImage &o = overprintImages[k];
        fabricProperties.overprintFile[k] = path;
        DesignImage &img = o.image;
        img.width = w;
        img.height = h;
        img.dpiX = dx;
        img.dpiY = dy;
        o.xResolution = dx;
        o.yResolution = dy;
        OverlayIcon &icon = fillOverlayIcon(o.icon, path, w, h, dx, dy, imageType);
        uint8_t iconPalette[768] = {};
        if (imageType == 1) {
            uint8_t rankOf[256], byRank[256];
            // Rows are exactly w bytes for an indexed image.
            rankImageIndices(pixels, n, rankOf, byRank);
            img.pixels.assign(pixels, pixels + n);
            img.bytesPerRow = w;
            img.imageType = 1;
            o.kind = 1;
            // The image's own 256 colours (not the design's palette).
            const bool table = ensureImagePalette(&img);
            img.colorCount = 256;
            if (!keepOverprintColours && table) {
                for (int r = 0; r < 256; ++r) {
                    ColorEntry &e = img.colorTable[r];
                    std::free(e.name);
                    std::free(e.code);
                    e.name = e.code = nullptr;
                    e.L = e.a = e.b = 0;
                    e.screenError = e.printError = kNotMatched;
                    const uint8_t *p = palette + 3 * byRank[r];
                    e.screenR = e.printR = p[0];
                    e.screenG = e.printG = p[1];
                    e.screenB = e.printB = p[2];
                }
                overprintKeepColours[k] = 0;
            }
            if (overlayImageUi.showKeepColours) overlayImageUi.showKeepColours(k);
            // The icon shows the colours the image is drawn with.
            for (int r = 0; r < 256; ++r) {
                uint8_t *q = iconPalette + 3 * r;
                if (table) {
                    const ColorEntry &e = img.colorTable[r];
                    q[0] = uint8_t(e.screenR), q[1] = uint8_t(e.screenG), q[2] = uint8_t(e.screenB);
                } else {
                    std::memcpy(q, palette + 3 * byRank[r], 3);
                }
            }
        } else {
            img.pixels.assign(pixels, pixels + size_t(bpr) * size_t(h));
            img.bytesPerRow = bpr;
            img.imageType = imageType;
            o.kind = imageType;
        }
        icon.record.colourType = uint8_t(img.imageType);
        // The icon's transparent index of 0 (the most used colour after the
        // ranking) does not make a background: 255 then.
        img.transparentIndex = makeOverlayIconImage(icon, img.pixels.data(), img.bytesPerRow,
                                                    img.imageType == 1 ? iconPalette : nullptr);
        if (img.imageType == 1) setImageColorMap(&img, 0, 0);
        if (!overprintStrength[k]) overprintStrength[k] = 70;
        o.intensity = overprintStrength[k];
        if (overlayImageUi.showStrength) overlayImageUi.showStrength(kLoadOverprint, k);
        // The renderer reads the rows bottom-up.
        reverseImageY(img.pixels.data(), img.bytesPerRow, img.height);
    } else {
        GreyImage &g = type == kLoadWrinkle ? wrinkleMap : noiseTexture;
        g.pixels.resize(n);
        for (int y = 0; y < h; ++y) {
            const uint8_t *row = pixels + size_t(y) * size_t(bpr);
            uint8_t *out = g.pixels.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                if (imageType == 1) {
                    const uint8_t *p = palette + 3 * row[x];
                    out[x] = greyOfRgb(p[0], p[1], p[2]);
                } else if (imageType == 2 || imageType == 7) {
                    const int s = imageType == 2 ? 3 : 4;
                    out[x] = greyOfRgb(row[s * x], row[s * x + 1], row[s * x + 2]);
                } else {
                    out[x] = getRowBit(row, x) ? 0 : 255;
                }
            }
        }
        g.width = w;
        g.height = h;
        g.bytesPerRow = w;
        g.xResolution = dx;
        g.yResolution = dy;
        const uint8_t mean = meanGrey(g.pixels.data(), n);
        if (type == kLoadWrinkle) {
            wrinkleMapMean = mean;
            fabricProperties.wrinkleFile = path;
            // Its icon: an indexed picture with a grey ramp.
            OverlayIcon &icon = fillOverlayIcon(g.icon, path, w, h, dx, dy, 1);
            uint8_t ramp[768];
            for (int i = 0; i < 256; ++i) ramp[3 * i] = ramp[3 * i + 1] = ramp[3 * i + 2] = uint8_t(i);
            makeOverlayIconImage(icon, g.pixels.data(), g.bytesPerRow, ramp);
            if (overlayImageUi.switchWrinkleOn) overlayImageUi.switchWrinkleOn();
            if (!wrinkleStrength) wrinkleStrength = 70;
            if (overlayImageUi.showStrength) overlayImageUi.showStrength(kLoadWrinkle, 0);
            reverseImageY(g.pixels.data(), g.bytesPerRow, g.height);
        } else {
            noiseTextureMean = mean;
            if (!metallicStrength) metallicStrength = 70;
        }
    }
    std::free(pixels);
    if (type == kLoadOverprint || type == kLoadWrinkle) {
        if (!fabricBeingLoaded) setFabricModified(1);
        if (type == kLoadOverprint) keepOverprintColours = 0;
        // The simulation renders again once the fabric's images of the kind
        // are all there; command 71 or 91 follows.
        const int pending = type == kLoadOverprint ? overprintImagesPending : 0;
        if (overlayImageShown) overlayImageShown(type, pending == 0);
    }
    return 1;
}

int mergeEffectTables(uint8_t *oldTable, int oldCount, uint8_t *newTable, int newCount) {
    const bool newIsTarget = newCount > oldCount;
    uint8_t *target = newIsTarget ? newTable : oldTable;
    const uint8_t *other = newIsTarget ? oldTable : newTable;
    const int n = newIsTarget ? newCount : oldCount;
    const int m = newIsTarget ? oldCount : newCount;
    if (!target) return newIsTarget;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 16; ++j) {
            uint8_t &t = target[16 * i + j];
            // A table without entries reads as all zero.
            const int s = (m > 0 && other) ? other[16 * (i & (m - 1)) + j] : 0;
            if (s == 0) {
                t = 0;
            } else if (t != 0) {
                const int oldByte = newIsTarget ? s : t;
                const int newByte = newIsTarget ? t : s;
                t = uint8_t((oldByte - 1) % 6 + (newByte - 1) / 6 * 6 + 1);
            }
        }
    return newIsTarget;
}

int keepYarnWithMergedEffect(YarnRecord *old, YarnRecord *nu) {
    if (!old || !nu || (nu->model != 4 && nu->model != 5)) return 0;
    // The merged table ends in the old yarn, whichever table was the target.
    if (mergeEffectTables(old->effectTable, old->effectEntries, nu->effectTable, nu->effectEntries)) {
        std::swap(old->effectTable, nu->effectTable);
        std::swap(old->effectEntries, nu->effectEntries);
    }
    // The yarn keeps its earlier properties with the merged table.
    copyYarn(old, nu);
    return 1;
}

int loadYarnEffect(FILE *s) {
    const int c = currentColorIndex;
    if (!(currentColorKind == 1 && c >= 0 && c < 49) || (yarnTable[c].model != 4 && yarnTable[c].model != 5)) {
        loadBell();
        return 0;
    }
    // Yarn 49 and colour 49 keep the old yarn while the line is read.
    copyYarn(&yarnTable[c], &yarnTable[49]);
    for (int step = 0; step < 6; ++step)
        for (int comp = 0; comp < 5; ++comp)
            copyColorEntry(&ThreadColorTable[threadColorSlot(0, step, comp, c)],
                           &ThreadColorTable[threadColorSlot(0, step, comp, 49)]);
    char *value = nullptr;
    currentFile.status = readTrimmedLine(s, 1, sharedLineBuffer, &value);
    // The line is read into the current colour's yarn and colours (a single
    // yarn fills the first record it is given).
    const int r = currentFile.status && readYarnSection(sharedLineBuffer, &currentFile.status, 1, 1, c, yarnTable + c,
                                                        ThreadColorTable + c, 250, 0, s, 0);
    // The yarn keeps all its earlier properties: an effect yarn read gives
    // it the merged effect table, anything else leaves it as it was.
    if (!r || !keepYarnWithMergedEffect(&yarnTable[49], &yarnTable[c])) copyYarn(&yarnTable[49], &yarnTable[c]);
    // Colour 49 (the old colour) goes back over the yarn's colour.
    for (int step = 0; step < 6; ++step)
        for (int comp = 0; comp < 5; ++comp)
            copyColorEntry(&ThreadColorTable[threadColorSlot(0, step, comp, 49)],
                           &ThreadColorTable[threadColorSlot(0, step, comp, c)]);
    if (!r) {
        loadBell();
        return 0;
    }
    prepareShadedColors(1);
    callWc(consumptionCB, "0");
    callWc(changeColorCB, "3");
    setSetupPath(SK_PATH_YARNS, currentFile.fileName.c_str());
    return 1;
}

int loadLinkedFile(const char *directory, const char *name, int type) {
    if (!directory || !name) return 0;
    std::string n = name;
    for (char &c : n)
        if (c == '/') c = '\\';
    const std::string path = std::string(directory) + "/" + n;
    if (!readable(path)) return 0;
    loadFileByType(path.c_str(), type);
    return 1;
}

void matchYarnColorNames(int colour) {
    if (colour < 0 || colour >= 50 || !PaletteWindowColors) return;
    const int steps = std::max(1, int(yarnTable[colour].colorSteps));
    for (int s = 0; s < steps && s < 6; ++s) {
        ColorEntry &e = ThreadColorTable[threadColorSlot(0, s, 0, colour)];
        if (!e.name) continue;
        for (int i = 0; i < paletteColorCount; ++i)
            if (PaletteWindowColors[i].name && std::strcmp(PaletteWindowColors[i].name, e.name) == 0) {
                copyColorEntry(&PaletteWindowColors[i], &e);
                break;
            }
    }
}

namespace {

// Colour `c` (0..24 of its side) has threads in pattern record `record`.
bool colourUsedInRecord(int record, int c) {
    const PatternRecord &r = patternRecords[record];
    if (r.colorThreadCounts[c] > 0) return true;
    for (size_t i = 0; i < r.sequence.size() && int(i) < r.threadCount; ++i)
        if (r.sequence[i] < 50 && r.sequence[i] % 25 == c) return true;
    return false;
}

}  // namespace

void reloadLinkedFiles(int type) {
    keepYarnName = 1;
    // The fabric-modified-on-load flag: which loads change the fabric is not
    // laid down; chosen: a linked TECH file loaded (it replaces the
    // technical values the fabric stored) and a linked yarn file whose
    // definition differs from the one stored. A yarn file that brings what
    // the fabric already held changes nothing, so that fabric is not saved
    // again.
    if (type == kLoadFabric && !techFieldText.empty() &&
        loadLinkedFile(folderOf(setupPath(SK_PATH_WARP)).c_str(), techFieldText.c_str(), kLoadTech))
        fabricModifiedOnLoad = 1;
    currentColorKind = 1;
    const std::string yarns = folderOf(setupPath(SK_PATH_YARNS));
    // Warp colours of the warp pattern and the selvedge record, weft colours
    // of the weft pattern and (two wefts a pick) the second weft record.
    bool used[50] = {};
    const bool secondWeft = fabricProperties.doubleWeftInsertion || doubleWeftInsertion;
    for (int record : {0, 2, 1, 11}) {
        if (record == 11 && !secondWeft) continue;
        const int side = record == 0 || record == 2 ? 0 : 1;
        for (int c = 0; c < 25; ++c)
            if (colourUsedInRecord(record, c)) used[side * 25 + c] = true;
    }
    for (int c = 0; c < 50; ++c) {
        if (!used[c] || !yarnTable[c].name || !*yarnTable[c].name) continue;
        currentColorIndex = c;
        const std::string name = yarnTable[c].name;
        const std::string stored = yarnDefinitionText(yarnTable[c], "A", ThreadColorTable, c);
        if (loadLinkedFile(yarns.c_str(), name.c_str(), kLoadYarn)) {
            matchYarnColorNames(c);
            if (yarnDefinitionText(yarnTable[c], "A", ThreadColorTable, c) != stored) fabricModifiedOnLoad = 1;
        }
        // A name written with backslashes (the other system's separator) has '/' then.
        if (char *n = yarnTable[c].name)
            for (; *n; ++n)
                if (*n == '\\') *n = '/';
    }
    // The first warp colour is current afterwards.
    currentColorIndex = 0;
    keepYarnName = 0;
    callWc(changeColorCB, "3");
}

void loadFabricFollowUps(int type) {
    fabricBeingLoaded = 1;
    fabricModifiedOnLoad = 0;
    FabricFollowUpFlags &f = fabricFollowUp;
    // 1. The weft blanket's files.
    if (f.blanketFiles) {
        weftBlanketLoading = 1;
        for (int i = 0; i < weftBlanket.fabrics && i < kBlanketFabrics; ++i) {
            FabricSnapshot &e = weftBlanket.entries[i];
            if (e.path.empty()) {
                loadBell();
                continue;
            }
            std::string path = e.path;
            if (!readable(path)) {
                // The first letter of the file name in the other case.
                const size_t at = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
                if (at < path.size()) {
                    char &ch = path[at];
                    ch = std::isupper((unsigned char)ch) ? char(std::tolower((unsigned char)ch))
                                                         : char(std::toupper((unsigned char)ch));
                }
            }
            if (!readable(path)) {
                loadBell();
                std::printf("weft blanket file missing: %s\n", e.path.c_str());
                continue;
            }
            weftBlanket.selection = i;
            // The file flag tells a fabric entry from a weave entry.
            loadFileByType(path.c_str(), e.fileFlag == 1 ? kLoadBlanketFabric : kLoadBlanketWeave);
        }
        weftBlanket.selection = 0;
        weftBlanketLoading = 0;
        // The blanket's size is the one its entries give as their files read.
        weftBlanket.builtEnds = weftBlanket.builtPicks = -1;
        takeReadBlanketSize();
    }
    // 2. Overprint images.
    if (f.warpOverprint || f.weftOverprint) {
        for (auto &o : overprintImages) o.image.pixels.clear();
        const uint8_t asked[2] = {f.warpOverprint, f.weftOverprint};
        const auto wanted = [&](int k) { return asked[k] && !fabricProperties.overprintFile[k].empty(); };
        for (int k = 0; k < 2; ++k) {
            const std::string path = fabricProperties.overprintFile[k];
            if (!wanted(k)) continue;
            overprintImagesPending = k == 0 && wanted(1) && readable(fabricProperties.overprintFile[1]);
            if (!readable(path)) {
                loadBell();
                std::printf("overprint image file missing: %s\n", path.c_str());
                redisplayAll();
                continue;
            }
            const uint8_t keep = overprintKeepColours[k];
            overprintIndex = k;
            // The fabric's intensity, zoom and transparent colour (a zoom of
            // 0 follows the fabric's size).
            const FabricProperties &p = fabricProperties;
            overprintStrength[k] = p.overprintIntensity[k];  // 0: the loader's own
            OverprintImage &o = overprintImages[k];
            o.zoom = p.overprintAutoZoom[k] ? 0 : p.overprintZoom[k];
            loadFileByType(path.c_str(), kLoadOverprint);
            overprintKeepColours[k] = keep;
            if (o.hasPixels() && p.overprintTransparentGiven[k])
                o.image.transparentIndex = uint8_t(p.overprintTransparent[k]);
            if (overlayImageUi.showKeepColours) overlayImageUi.showKeepColours(k);
            setFabricModified(0);
        }
        overprintImagesPending = 0;
        f.warpOverprint = f.weftOverprint = 0;
    }
    // 3. The wrinkle image.
    if (f.wrinkle && !fabricProperties.wrinkleFile.empty()) {
        const std::string path = fabricProperties.wrinkleFile;
        if (!readable(path)) {
            loadBell();
            std::printf("wrinkle image file missing: %s\n", path.c_str());
            redisplayAll();
        } else {
            loadFileByType(path.c_str(), kLoadWrinkle);
        }
    }
    // 4. The metallic image.
    if (!noiseTexture.loaded()) {
        std::string root = dataRoot;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        const std::string path = root + "/metallic.jpg";
        if (!readable(path)) {
            // Said at every fabric load that lacks it.
            std::printf("metallic image file missing: %s\n", path.c_str());
            redisplayAll();
        } else {
            loadFileByType(path.c_str(), kLoadMetallic);
        }
    }
    std::fflush(stdout);
    // 5. The JD&N weave list.
    loadJdnWeaveList();
    // 6. Linked TECH and yarn files.
    if (setupInt(SK_RELOAD_CODED)) reloadLinkedFiles(type);
    // 7. The views.
    f.wrinkle = 0;
    setFabricModified(0);
    redisplayAll();
    backupWeaveAssignment();
    callWc(setWeavesSelectionCB, "0");
    updateWindowTitle(setupPath(SK_PATH_IMAGES), 20);
    refreshWeaveAssignment(1);
    fabricBeingLoaded = 0;
}

