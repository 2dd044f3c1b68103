/*
 * Writes the design image, the current yarn's effect table and the simulated fabric as picture
 * files, and works out the sizes, names and overview texts that go with them. The first two are
 * built in memory in one shared XImage and written at once, and count as saved only if the file on
 * disk changed. A texture first has its size checked, then has some settings switched for the
 * render, which may go on in time-outs after the call returns; the settings come back when that
 * job ends. Paths are kept in the setup settings, texture sizes in `textureExport`, and the user
 * interface is reached through optional hooks in `imageExportLinks`.
 */
#include "fabric/image_exports.h"
#include "fabric/recent_menus.h"

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fabric_common/color_entry.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/profiles.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/file_dialog.h"
#include "fabric/load_dispatch.h"
#include "fabric/loader_callbacks.h"
#include "fabric/name_templates.h"
#include "iconio/qiconio.h"
#include "jacquard/design_image.h"
#include "qload_colour.h"
#include "qprint.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "simulation/print/fabric_bands.h"
#include "simulation/print/image_export.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "simulation/print/print_names.h"
#include "simulation/render/geometry.h"
#include "simulation/render/image_pixels.h"
#include "simulation/render/renderer.h"
#include "simulation/view/view_state.h"

// The resolution and the repeat counts are read from here, while width and height are results,
// overwritten by the size check, the render and the size line.
TextureExportSettings textureExport;
int printMatchedRetries = 0;
// The design and yarn savers set this before their checks, so after a failed save it can name a
// file that was not written; saveTexture sets it once the size is accepted.
std::string lastImageExportPath;

namespace {
// Stand behind the option links from the start, so that option() reads 0 until a flag is set or a
// link is pointed elsewhere.
int ownReduce = 0, ownAlpha = 0, ownTextureName = 0, ownResize = 0;
}  // namespace

// Hooks left null here are tested before each call in the code below; errors and the bell then go
// to stderr, other steps are left out.
ImageExportLinks imageExportLinks{&ownReduce,         &ownAlpha, &ownTextureName, &ownResize, nullptr, nullptr,
                                   nullptr,            nullptr,   nullptr,         printRenderedToFile};

namespace {

void showErrorImageExports(int number) {
    if (imageExportLinks.showError)
        imageExportLinks.showError(message(number));
    else
        std::fprintf(stderr, "%s\n", message(number));
}

void bellImageExports() {
    if (imageExportLinks.bell)
        imageExportLinks.bell();
    else
        std::fputc('\a', stderr);
}

// Folds a missing link and a zero flag into 0 and any other value into 1.
int option(int *flag) { return flag && *flag ? 1 : 0; }

// "a.png" gives ".", "/a.png" gives "/" and "/x/y/a.png" gives "/x/y", so the result can be joined
// with "/" and a name.
std::string folderOfImageExports(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path that ends in '/' gives an empty name.
std::string fileOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a file was before a write, so that a replaced file can be told from
// one left alone.
struct FileStamp {
    // The other fields mean something only when this is true.
    bool exists = false;
    ino_t inode = 0;
    struct timespec modified {};
    off_t size = 0;
};

// Any failure of stat, not only a missing file, leaves the stamp at "does not exist".
FileStamp stampOf(const std::string &path) {
    FileStamp s;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.inode = st.st_ino;
        s.modified = st.st_mtim;
        s.size = st.st_size;
    }
    return s;
}

// A file missing now was not written, and one that is new was. Otherwise a change of inode, time
// stamp to the nanosecond, or size is enough, which covers a file swapped for another as well as
// one rewritten in place.
bool replaced(const FileStamp &before, const std::string &path) {
    const FileStamp now = stampOf(path);
    if (!now.exists) return false;
    if (!before.exists) return true;
    return now.inode != before.inode || now.modified.tv_sec != before.modified.tv_sec ||
           now.modified.tv_nsec != before.modified.tv_nsec || now.size != before.size;
}

// chmod is not subject to the umask, so the file ends up with exactly 0666. A failure is only
// printed; the export still counts as done.
void fixPermissions(const std::string &path) {
    if (setupInt(SK_FIX_WRITE_PERMISSIONS) && chmod(path.c_str(), 0666) != 0)
        std::printf("%s %s\n", path.c_str(), message(157));
}

// The design-image recent menu reads the image history back.
void rememberImage(const std::string &path) {
    // The set history folder comes first, then "history" under the icon path; with neither, the
    // image is not remembered.
    std::string folder = historyFolders().image;
    if (folder.empty()) {
        const char *icons = getImageIconPath();
        if (icons && *icons) folder = std::string(icons) + "/history";
    }
    if (!folder.empty()) saveRecentFileTold(path.c_str(), 0, folder.c_str(), setupInt(SK_NUM_RECENT_FILES));
}

// Works like rememberImage, but with the texture history and "texture" under the icon path.
void rememberTexture(const std::string &path) {
    std::string folder = historyFolders().texture;
    if (folder.empty()) {
        const char *icons = getImageIconPath();
        if (icons && *icons) folder = std::string(icons) + "/texture";
    }
    if (!folder.empty()) saveRecentFileTold(path.c_str(), 0, folder.c_str(), setupInt(SK_NUM_RECENT_FILES));
}

// An image in memory in the plain layout the print path hands on: 8 bits
// an index, or R, G, B bytes. One at a time (the print path runs one export
// at a time); the pixels belong to the export.
XImage exportImage;

// Sets up the one shared `exportImage`, so a pointer from an earlier call now describes the new
// picture. Rows have no padding: a width of 100 takes 100 bytes at depth 8 and 300 at any other
// depth. Null means that the memory was not to be had, and the shared image is then untouched.
XImage *makeExportImage(int width, int height, int depth) {
    const size_t bpp = depth == 8 ? 1 : 3;
    const size_t bytes = size_t(width) * size_t(height) * bpp;
    // At least one byte is asked for, because calloc may return null for zero bytes and that would
    // look like a failure.
    auto *data = static_cast<char *>(std::calloc(bytes ? bytes : 1, 1));
    if (!data) return nullptr;
    exportImage = XImage{};
    exportImage.width = width;
    exportImage.height = height;
    exportImage.format = ZPixmap;
    exportImage.byte_order = MSBFirst;
    exportImage.bitmap_unit = 8;
    exportImage.bitmap_bit_order = MSBFirst;
    exportImage.bitmap_pad = 8;
    exportImage.depth = depth;
    exportImage.bits_per_pixel = int(bpp * 8);
    exportImage.bytes_per_line = int(size_t(width) * bpp);
    // With the most significant byte first, these masks put red in the first byte of a pixel, then
    // green, then blue, which is the order the callers fill in.
    if (depth != 8) {
        exportImage.red_mask = 0xff0000;
        exportImage.green_mask = 0xff00;
        exportImage.blue_mask = 0xff;
    }
    exportImage.data = data;
    return &exportImage;
}

// Writes the image at once (no stepwise progress) and tells whether the
// file was replaced.
bool writeImageNow(const std::string &path, XImage *image, const char *writer, const unsigned char *palette, int dpiX,
                   int dpiY) {
    // Has to be taken before the print path touches the file, or there is nothing to compare with
    // afterwards.
    const FileStamp before = stampOf(path);
    // Without the time-out hook the print path cannot put off part of the work, so the file can be
    // judged right after the call. The hook is shared with other print jobs and must be put back
    // whatever the outcome.
    void (*stepwise)(int, int) = printJobUi.addTimeout;
    printJobUi.addTimeout = nullptr;
    const int started = printImageToFile(path.c_str(), image, writer, palette, dpiX, dpiY, 1, 3);
    printJobUi.addTimeout = stepwise;
    return started && replaced(before, path);
}

// Entries past `count`, or the whole palette if `entries` is null, stay black; colours after the
// 256th are left out.
void screenPalette(const ColorEntry *entries, int count, unsigned char palette[768]) {
    std::memset(palette, 0, 768);
    for (int i = 0; entries && i < count && i < 256; ++i) {
        palette[3 * i] = entries[i].screenR;
        palette[3 * i + 1] = entries[i].screenG;
        palette[3 * i + 2] = entries[i].screenB;
    }
}

// The path of an image kind with its format's suffix, kept in the setting.
std::string suffixedPath(SetupKey key, const std::string &target, const char *suffix) {
    // The path is stored and then read back, so callers work with exactly what the setting holds.
    // The setting changes even if the save fails later.
    const std::string path = withFileSuffix(target, suffix);
    setSetupPath(key, path.c_str());
    return setupPath(key);
}

}  // namespace

// The order of the names is the numbering of the image format setting; a number outside 0 to 3
// falls back to PNG.
const char *imageFormatWriter(int format) {
    static const char *const w[] = {"PNG", "GIF", "TIFF", "BMP"};
    return format >= 0 && format < 4 ? w[format] : w[0];
}

// Numbered differently from the image formats: 0 is JPEG here, which the texture code relies on
// when it tests for format 0. Numbers out of range give JPEG.
const char *textureFormatWriter(int format) {
    static const char *const w[] = {"JPEG", "PNG", "TIFF"};
    return format >= 0 && format < 3 ? w[format] : w[0];
}

std::string withFileSuffix(const std::string &path, const char *suffix) {
    // The suffix is changed in place, so the buffer has room for the whole path, the new suffix,
    // the dot and the end mark. The zero fill ends the copied text, as memcpy brings no
    // terminator.
    std::vector<char> buffer(path.size() + std::strlen(suffix) + 4, '\0');
    std::memcpy(buffer.data(), path.data(), path.size());
    fixFilenameSuffix(buffer.data(), '.', suffix);
    return buffer.data();
}

// ---- sizes -------------------------------------------------------------------------

void simulationPixelSizeWanted(int countAcross, int countAlong, int resX, int resY, long long *width,
                               long long *height, int warpRepeatFlag, int weftRepeatFlag) {
    // A set repeat wins over the one worked out for that side. With its flag off, the side counts
    // as a single thread.
    const int RX = warpRepeatFlag ? (warpRepeat > 0 ? warpRepeat : sideBaseRepeat(0)) : 1;
    const int RY = weftRepeatFlag ? (weftRepeat > 0 ? weftRepeat : sideBaseRepeat(1)) : 1;
    long long w = 0, h = 0;
    bool refusedX = false, refusedY = false;
    // Without the simulated view the size is one pixel a thread times the zoom in thousandths: 120
    // threads at zoom 500 give 60 pixels. Densities and resolution play no part.
    if (!simulationShown) {
        const long long zoom = viewZoomThousandths > 0 ? viewZoomThousandths : 1000;
        w = RX * zoom / 1000;
        h = RY * zoom / 1000;
    } else {
        // A side without a density has no extent: its size is refused.
        auto side = [](int count, int repeat, int flag, int res, double density, double *fixedMm, int axis,
                       bool *refused) -> long long {
            // Written as a negated test so that a NaN density is refused along with zero and
            // negative ones.
            if (!(density > 0)) {
                *refused = true;
                return 0;
            }
            // `res` is in thousandths of a dpi. A count of 0 takes the size typed in the unit
            // field: 100 mm at 300000 gives 100 * 300000 / 25400 = 1181.1 pixels. Otherwise the
            // threads are divided by the density: 2 repeats of 120 threads at density 300 and
            // 300000 give 72000000 / 76200 = 944.9.
            double v;
            if (count == 0 && flag)
                v = double(res) * (fixedMm ? *fixedMm : 0.0) / 25400.0;
            else
                v = double(repeat) * double(res) * double(count) / (density * 254.0);
            // Rounds to the nearest whole pixel before the pixel factor is applied; one is then
            // added and the rest cut off. With a factor of 1, 944.9 becomes 945 and then 946.
            v = double((long long)(v + 0.5));
            return (long long)(v / simulationPixelFactor(axis, res) + 1.0);
        };
        w = side(countAcross, RX, warpRepeatFlag, resX, fabricProperties.warpDensity, unitFieldValue(59), 0, &refusedX);
        h = side(countAlong, RY, weftRepeatFlag, resY, fabricProperties.weftDensity, unitFieldValue(60), 1, &refusedY);
    }
    // -1 marks a refused side and cannot be mistaken for a size, as accepted sides are at least 2.
    // Either result pointer may be null.
    if (width) *width = refusedX ? -1 : std::max<long long>(w, 2);
    if (height) *height = refusedY ? -1 : std::max<long long>(h, 2);
}

// The same size held to int range for the renderer: sides past kTextureLargestSide are cut to it,
// and -1 becomes kRefusedTextureSide. Callers must test for that mark before using a side, and
// need simulationPixelSizeWanted to learn that a size was cut.
void computeSimulationPixelSize(int countAcross, int countAlong, int resX, int resY, int *width, int *height,
                                int warpRepeatFlag, int weftRepeatFlag) {
    long long w = 0, h = 0;
    simulationPixelSizeWanted(countAcross, countAlong, resX, resY, &w, &h, warpRepeatFlag, weftRepeatFlag);
    auto held = [](long long v) { return v < 0 ? kRefusedTextureSide : int(std::min<long long>(v, kTextureLargestSide)); };
    if (width) *width = held(w);
    if (height) *height = held(h);
}

// ---- names ---------------------------------------------------------------------------

std::string buildHtmlFileName() {
    // Joins the folder of the HTML path with the fabric's name without its ending. If an options
    // file is set, its name without the last 7 characters follows after a dash, so a name of 12
    // characters adds its first 5.
    std::string name = folderOfImageExports(setupPath(SK_PATH_HTML)) + "/" + hideFileExtension(fileOf(setupPath(SK_PATH_FABRIC)));
    if (!htmlOptionsPath.empty()) {
        const std::string options = fileOf(htmlOptionsPath);
        name += "-" + (options.size() > 7 ? options.substr(0, options.size() - 7) : std::string());
    }
    return name + ".html";
}

// Builds the texture path from the typed name or, with that option off, from the fabric's name,
// and stores it in the texture setting even when only asked to look. With `remove` the file is
// deleted and 0 returned; otherwise 1 says that a readable file of that name is already there.
int buildExportFileName(int remove) {
    std::string base;
    if (option(imageExportLinks.textureName)) {
        const char *typed = imageExportLinks.saveNameText ? imageExportLinks.saveNameText() : nullptr;
        base = typed ? typed : "";
    } else {
        base = hideFileExtension(fileOf(setupPath(SK_PATH_FABRIC)));
    }
    const std::string path = folderOfImageExports(setupPath(SK_PATH_TEXTURES)) + "/" + base;
    suffixedPath(SK_PATH_TEXTURES, path, textureSuffix(textureFormat));
    const char *name = setupPath(SK_PATH_TEXTURES);
    if (remove) {
        unlink(name);
        return 0;
    }
    return access(name, R_OK) == 0 ? 1 : 0;
}

// The leading dot hides the file beside the texture it belongs to: "/t/a.png" with a print output
// named "X" gives "/t/.a.png.X".
std::string printMatchedTextureName(const std::string &texturePath, const char *profile, int dpiX1000,
                                    int dpiY1000) {
    return folderOfImageExports(texturePath) + "/." + fileOf(texturePath) + "." +
           fileOf(printOutputFileName(profile, dpiX1000, dpiY1000));
}

// ---- design image (20) -------------------------------------------------------------------

int saveDesignImage(const std::string &target) {
    // Held to 0 to 3 so that the suffix and the writer chosen further down speak of the same
    // format.
    const int format = std::clamp(setupInt(SK_IMAGE_FORMAT), 0, 3);
    const std::string path = suffixedPath(SK_PATH_IMAGES, target, imageFormatSuffix(format));
    lastImageExportPath = path;
    const DesignImage &im = designImage;
    const int channels = im.imageType == 2 ? 3 : 1;
    // The copy loop trusts these numbers, so they are checked against the pixel store first: an
    // RGB row of width 100 needs at least 300 bytes, and the store must hold `height` such rows.
    if (!im.loaded || im.width < 1 || im.height < 1 || im.bytesPerRow < im.width * channels ||
        im.pixels.size() < size_t(im.bytesPerRow) * size_t(im.height)) {
        showErrorImageExports(221);
        return 0;
    }
    int columns = im.width, rows = im.height, dpiX = im.dpiX, dpiY = im.dpiY;
    const bool resize = option(imageExportLinks.designResize);
    // The picture then takes the size of the jacquard weave, and its resolution comes from the
    // densities in thousandths of a dpi: a density of 300 gives 76200, or 76.2 dpi.
    if (resize) {
        columns = std::max(1, im.jacquardWeaveWidth);
        rows = std::max(1, im.jacquardWeaveHeight);
        dpiX = int(fabricProperties.warpDensity * 254.0);
        dpiY = int(fabricProperties.weftDensity * 254.0);
        const int type = conversionSettings.conversionType;
        // For these conversion types the pixels and the resolution are divided alike, which keeps
        // the printed size: 1200 columns at 76200 with a division of 2 become 600 at 38100.
        if (type == 3 || type == 4) {
            const int dx = std::max(1, im.divisionX), dy = std::max(1, im.divisionY);
            columns = std::max(1, columns / dx);
            rows = std::max(1, rows / dy);
            dpiX /= dx;
            dpiY /= dy;
        }
    }
    // Indexed designs keep their palette; the others are written as RGB.
    const bool indexed = im.imageType == 1;
    // Only type 1 gets one byte a pixel; other one-byte designs are looked up in the palette below
    // and need three.
    XImage *image = makeExportImage(columns, rows, indexed ? 8 : 24);
    if (!image) {
        showErrorImageExports(41);
        return 0;
    }
    // Serves both as the palette handed to the writer and as the look-up for designs turned into
    // RGB. Its 256 entries cover any index byte.
    unsigned char palette[768];
    screenPalette(DesignPalette, kDesignPaletteSize, palette);
    auto *out = reinterpret_cast<unsigned char *>(image->data);
    for (int r = 0; r < rows; ++r) {
        // Picks the nearest source row at or before the position: row 999 of 1000 over a height of
        // 400 gives 399, so the result stays below the height. The 64-bit product keeps large
        // sizes from overflowing.
        const int sr = resize ? int(int64_t(r) * im.height / rows) : r;
        const uint8_t *src = im.pixels.data() + size_t(sr) * size_t(im.bytesPerRow);
        unsigned char *dst = out + size_t(r) * size_t(image->bytes_per_line);
        for (int c = 0; c < columns; ++c) {
            const int sc = resize ? int(int64_t(c) * im.width / columns) : c;
            if (indexed) {
                dst[c] = src[sc];
            } else if (channels == 3) {
                std::memcpy(dst + 3 * size_t(c), src + 3 * size_t(sc), 3);
            } else {
                std::memcpy(dst + 3 * size_t(c), palette + 3 * size_t(src[sc]), 3);
            }
        }
    }
    // Also fails when the writer started but the file on disk did not change; the title, the
    // history and the save timer are then left alone.
    if (!writeImageNow(path, image, imageFormatWriter(format), palette, dpiX, dpiY)) {
        bellImageExports();
        return 0;
    }
    updateWindowTitle(path.c_str(), 20);
    fixPermissions(path);
    // The hook is told only if the file can be found under its path.
    if (access(path.c_str(), F_OK) == 0 && imageExportLinks.designImageWritten) imageExportLinks.designImageWritten();
    rememberImage(path);
    startImageSaveTimer();
    return 1;
}

// ---- yarn effect image (17) --------------------------------------------------------------

int saveYarnImage(const std::string &target) {
    const int format = std::clamp(setupInt(SK_IMAGE_FORMAT), 0, 3);
    const std::string path = suffixedPath(SK_PATH_IMAGES, target, imageFormatSuffix(format));
    lastImageExportPath = path;
    // There is an effect table only for a thread colour, and the index goes straight into
    // `yarnTable`, so both are checked before the record is touched.
    if (currentColorKind != kThreadColor || currentColorIndex < 0 || currentColorIndex >= kThreadColors ||
        !ThreadColorTable) {
        bellImageExports();
        return 0;
    }
    const int colour = currentColorIndex;
    const YarnRecord &yarn = yarnTable[colour];
    // A prepared table holds 15 samples in rows of 16 bytes; a loaded one
    // rows of its samples.
    const int rowBytes = yarn.effectSamples == 15 ? kEffectEntryBytes : yarn.effectSamples;
    if (!yarn.effectTable || rowBytes < 1 || yarn.effectEntries < 1) {
        bellImageExports();
        return 0;
    }
    // One table byte becomes one pixel and one entry one row: a prepared table of 8 entries gives
    // a picture 16 wide and 8 high, the byte after the 15 samples included.
    XImage *image = makeExportImage(rowBytes, yarn.effectEntries, 8);
    if (!image) {
        showErrorImageExports(41);
        return 0;
    }
    // One copy is enough because the image rows, like those of the table, follow each other
    // without padding.
    std::memcpy(image->data, yarn.effectTable, size_t(rowBytes) * size_t(yarn.effectEntries));
    unsigned char palette[768] = {};
    auto put = [&](int entry, const ColorEntry &c) {
        palette[3 * entry] = c.screenR;
        palette[3 * entry + 1] = c.screenG;
        palette[3 * entry + 2] = c.screenB;
    };
    // Index 0 stands for the background; indexes not filled here or in the loop below stay black.
    put(0, ThreadColorTable[kBackgroundSlot]);
    // Six steps at most: a seventh would read the next step's entries.
    const int steps = std::min<int>(yarn.colorSteps, 6);
    // The palette runs through the steps first and then through the five groups, with 6 places
    // kept for each group. For colour 7, step 2 and group 3 fill entry 1 + 2 + 18 = 21 from slot 7
    // + 500 + 150 = 657. The last entry used is 30.
    for (int s = 0; s < steps; ++s)
        for (int k = 0; k < 5; ++k) put(1 + s + 6 * k, ThreadColorTable[colour + 250 * s + 50 * k]);
    if (!writeImageNow(path, image, imageFormatWriter(format), palette, 100000, 100000)) {
        bellImageExports();
        return 0;
    }
    fixPermissions(path);
    rememberImage(path);
    return 1;
}

// ---- texture (29) ----------------------------------------------------------------------

namespace {

// What a texture render changes for its duration.
struct TextureKept {
    int ruler = 0;
    // Says whether `variableOn` holds a saved value; if not, putBack leaves the variable density
    // alone.
    bool densityKept = false;
    int variableOn = 0;
};

// Switches the ruler off and returns what is needed to undo the changes. The result must reach
// putBack or putBackWhenDone on each way out, or the user's settings stay changed.
TextureKept keepForTexture() {
    TextureKept k;
    k.ruler = setupInt(SK_RULER_ON);
    setSetupInt(SK_RULER_ON, 0);
    if (option(imageExportLinks.textureName)) {
        // The plain weft density in place of the variable one.
        k.densityKept = true;
        k.variableOn = variableDensityOn;
        variableDensityOn = 0;
    }
    return k;
}

void putBack(const TextureKept &k) {
    if (k.densityKept) variableDensityOn = k.variableOn;
    setSetupInt(SK_RULER_ON, k.ruler);
}

// Put back once the texture's job has ended (it may go on in time-outs).
TextureKept pendingPutBack;
// True only between the start of a render that outlasts its call and the end of that job, while
// `pendingPutBack` holds the values to restore.
bool putBackPending = false;
void (*exportEndedBefore)() = nullptr;

// Runs as the print path's end hook. It restores the settings, takes itself off the hook and only
// then calls the earlier one, which thus finds things as they were before the texture.
void putBackAtEnd() {
    if (putBackPending) {
        putBackPending = false;
        putBack(pendingPutBack);
    }
    printJobUi.exportEnded = exportEndedBefore;
    if (exportEndedBefore) exportEndedBefore();
}

// A job that is over when the render call returns is cleaned up at once. A job still running needs
// the switched settings until its last band, so the values are parked and the end hook is
// borrowed, with the earlier hook kept for passing on.
void putBackWhenDone(const TextureKept &k) {
    if (!printSettings.jobRunning) {
        putBack(k);
        return;
    }
    pendingPutBack = k;
    putBackPending = true;
    exportEndedBefore = printJobUi.exportEnded;
    printJobUi.exportEnded = putBackAtEnd;
}

// Mended: a texture larger than a file holds was held to 65520 pixels a
// side without a word: the size line gave 65520 x 65520 for any size past
// it, a JPEG was refused with those numbers, and a PNG or TIFF was written
// cut to them (a picture of part of what was asked for). The size line and
// the refusal give the size asked for and what made it so large: the
// fabric's densities where a side is counted in repeats.
std::string textureTooLargeText() {
    // A resolution of 0 or less counts as 1 dpi, as in the other texture sizes, so the numbers
    // agree.
    const int R = std::max(1, textureExport.resolution);
    long long w = 0, h = 0;
    simulationPixelSizeWanted(textureExport.countAcross, textureExport.countAlong, R * 1000, R * 1000, &w, &h, 1,
                              option(imageExportLinks.textureName) ? 0 : 1);
    // Compares the sizes as asked for; the ones held to the limit could never exceed it.
    const bool wide = w > kTextureLargestSide, high = h > kTextureLargestSide;
    // An empty text means that there is nothing to refuse. Without the simulated view the sizes do
    // not come from densities, so none is given either.
    if (!simulationShown || (!wide && !high)) return {};
    char size[64];
    std::snprintf(size, sizeof size, ": %lld x %lld", w, h);
    std::string text = std::string(message(kMessageTextureTooLarge)) + size;
    // A count of 0 means a typed size, where the density has no share; the densities are named
    // only if a side that is too large was counted in repeats.
    if ((wide && textureExport.countAcross != 0) || (high && textureExport.countAlong != 0)) {
        char densities[96];
        std::snprintf(densities, sizeof densities, ": %.1f x %.1f", fabricProperties.warpDensity,
                      fabricProperties.weftDensity);
        text += std::string("\n") + message(kMessageTextureDensities) + densities;
    }
    return text;
}

// The size checks of a texture: 688, 689, or 221 for JPEG without a
// simulated view; a JPEG larger than the format holds is refused too (the
// writer would fail on it after the whole render). Each refusal names the
// file. Fills the size.
bool textureSizeAccepted(int format, const std::string &path) {
    // A texture is the simulated fabric: the view shows it first, so that
    // the size follows the densities and the picture is the cloth.
    if (!simulationShown && imageExportLinks.showSimulation) imageExportLinks.showSimulation();
    // Worked out after the view may have been switched, because the size follows another rule
    // without the simulation. The result stays in `textureExport` even if the texture is refused.
    const int R = std::max(1, textureExport.resolution);
    computeSimulationPixelSize(textureExport.countAcross, textureExport.countAlong, R * 1000, R * 1000,
                               &textureExport.width, &textureExport.height, 1,
                               option(imageExportLinks.textureName) ? 0 : 1);
    auto refuse = [&path](const std::string &why) {
        const std::string text = why + "\n" + path;
        if (imageExportLinks.showError)
            imageExportLinks.showError(text.c_str());
        else
            std::fprintf(stderr, "%s\n", text.c_str());
        return false;
    };
    // The refusal marks are tested before any limit, as they are not sizes. The width fails for
    // want of a warp density, the height for want of a weft density.
    if (textureExport.width == kRefusedTextureSide) return refuse(message(688));
    if (textureExport.height == kRefusedTextureSide) return refuse(message(689));
    if (format == 0 && !simulationShown) return refuse(message(221));
    if (const std::string why = textureTooLargeText(); !why.empty()) return refuse(why);
    // Sizes past the general limit were refused just above, so the numbers shown here are the true
    // ones and not cut.
    if (format == 0 && (textureExport.width > kJpegLargestSide || textureExport.height > kJpegLargestSide)) {
        char size[64];
        std::snprintf(size, sizeof size, ": %d x %d", textureExport.width, textureExport.height);
        return refuse(std::string(message(kMessageJpegTooLarge)) + size);
    }
    return true;
}

// The palette step: the fabric rendered at a lower resolution and reduced
// to at most 256 colours. `profile`: the print profile made current in
// place of the screen colours copied into the print colours.
int texturePalette(unsigned char palette[768], const char *profile) {
    // A return of 0 means "no palette"; the caller then renders without one and does not fail.
    if (!simulationShown) return 0;
    const int R = std::max(1, textureExport.resolution);
    int w = 0, h = 0;
    // Resolutions are passed around in whole dpi here and multiplied by 1000 only for the size
    // function, which the callback asks for the pixels of a resolution.
    const int r = paletteResolution(R, [&](int res, int *pw, int *ph) {
        computeSimulationPixelSize(textureExport.countAcross, textureExport.countAlong, res * 1000, res * 1000, pw, ph,
                                   1, 0);
    });
    computeSimulationPixelSize(textureExport.countAcross, textureExport.countAlong, r * 1000, r * 1000, &w, &h, 1, 0);
    // The refusal marks must not get into the buffer size below.
    if (w == kRefusedTextureSide || h == kRefusedTextureSide) return 0;
    if (profile) {
        selectColorProfile(profile, printResolutionX(), printResolutionY());
    } else if (ThreadColorTable) {
        for (int i = 0; i < 1501 && i < kThreadColorSlots; ++i) {
            ColorEntry &c = ThreadColorTable[i];
            c.printR = c.screenR;
            c.printG = c.screenG;
            c.printB = c.screenB;
            c.printError = 0;
        }
    }
    std::vector<uint8_t> rgb;
    // The buffer takes three bytes a pixel, so 2000 x 2000 needs 12 million. If it cannot be had,
    // only the colour reduction is dropped.
    try {
        rgb.assign(size_t(w) * size_t(h) * 3, 0);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    prepareRenderTables();
    renderFabric(rgb.data(), w * 3, 3, 0, 0, w, h, h, r * 1000, r * 1000, 1, 0, 0);
    // Goes in as the most colours wanted and is read back as the number found. Holding it to at
    // least 1 keeps a finished palette from looking like the 0 that means none.
    int count = 256;
    colorQuantize(rgb.data(), w * 3, nullptr, 0, w, h, palette, 0, &count);
    return std::clamp(count, 1, 256);
}

// Starts the render of a texture and returns what the render link returns, 0 if there is no link.
// A true result means started, not finished. `profile` is null for screen colours.
int renderTextureImageExports(const std::string &path, int format, const char *profile) {
    const int R = std::max(1, textureExport.resolution);
    // JPEG, format 0, takes no palette, so the option is passed over for it.
    const bool reduce = option(imageExportLinks.reduceColours) && format != 0;
    unsigned char palette[768] = {};
    const int colours = reduce ? texturePalette(palette, profile) : 0;
    int w = 0, h = 0;
    computeSimulationPixelSize(textureExport.countAcross, textureExport.countAlong, R * 1000, R * 1000, &w, &h, 1,
                               option(imageExportLinks.textureName) ? 0 : 1);
    textureExport.width = w;
    textureExport.height = h;
    int mode = simulationShown ? PRINT_RGB : PRINT_INDEXED;
    // Transparency gives way to colour reduction and is not offered for JPEG; otherwise it
    // replaces the mode chosen from the view.
    if (option(imageExportLinks.alpha) && !option(imageExportLinks.reduceColours) && format != 0) mode = PRINT_RGBA;
    // Maps view kinds 11 to 19 to 0 to 8: 14 gives 3, and a kind below 11 gives 0.
    const int kind = std::clamp(viewKind - 11, 0, 8);
    if (!imageExportLinks.renderToFile) return 0;
    return imageExportLinks.renderToFile(path.c_str(), renderFabricInBands, textureFormatWriter(format), mode, w, h, R * 1000,
                               R * 1000, 3, 0, 0, 0, 0, colours ? palette : nullptr, colours, kind, profile,
                               profile ? printResolutionX() : 0, profile ? printResolutionY() : 0);
}

// Hands the timer's argument on as `firstCall`: 1 from saveTexture, which resets the retry count,
// and 0 from a retry, which must not.
void printMatchedTimeout(int arg) { writePrintMatchedTexture(arg); }

}  // namespace

int saveTexture(const std::string &target) {
    const int format = std::clamp(textureFormat, 0, 2);
    const std::string path = suffixedPath(SK_PATH_TEXTURES, target, textureSuffix(format));
    // Checked before any setting is switched, so a refusal has nothing to put back.
    if (!textureSizeAccepted(format, path)) return 0;
    const TextureKept kept = keepForTexture();
    lastImageExportPath = path;
    // Refused while a print job runs: nothing written, nothing remembered.
    const int started = renderTextureImageExports(path, format, nullptr);
    // No job will come to an end here, so the settings must be restored on the spot.
    if (!started) {
        putBack(kept);
        bellImageExports();
        return 0;
    }
    // The texture enters the history as soon as its job has started, though the file may still be
    // in the making.
    rememberTexture(path);
    putBackWhenDone(kept);
    // The copy in the printer's colours is a second job and cannot run beside this one, so it is
    // put on a timer of 250 ms and then waits its turn.
    if (setupInt(SK_TEXTURE_COLOR_MATCHING) && printColorProfileName() && imageExportLinks.after)
        imageExportLinks.after(250, printMatchedTimeout, 1);
    return 1;
}

void writePrintMatchedTexture(int firstCall) {
    if (firstCall) printMatchedRetries = 0;
    // Waits for the print path to be free by calling itself again every 500 ms. After 50 tries,
    // about 25 seconds, it stops and the copy is not written.
    if (isPrintJobRunning() || printSettings.renderedExportActive || printSettings.imageExportActive) {
        if (printMatchedRetries < 50 && imageExportLinks.after) {
            ++printMatchedRetries;
            imageExportLinks.after(500, printMatchedTimeout, 0);
        }
        return;
    }
    // Asked for again because the profile may have been changed or taken away while the timer ran.
    const char *profile = printColorProfileName();
    if (!profile) return;
    const int format = std::clamp(textureFormat, 0, 2);
    const std::string path =
        printMatchedTextureName(setupPath(SK_PATH_TEXTURES), profile, printResolutionX(), printResolutionY());
    if (!textureSizeAccepted(format, path)) return;
    const TextureKept kept = keepForTexture();
    // Takes a copy of its own, so the render does not depend on how long the returned pointer
    // stays good.
    const std::string profileName = profile;
    if (!renderTextureImageExports(path, format, profileName.c_str())) {
        putBack(kept);
        return;
    }
    // This copy is not entered in the texture history and does not change `lastImageExportPath`;
    // it only accompanies the texture already saved.
    putBackWhenDone(kept);
}

// ---- the file dialog's size line and the path overview ---------------------------------

int textureBytesPerPixel(int format, int alpha, int grey) {
    // The order decides: JPEG has three bytes whatever the flags say, and transparency wins over
    // grey.
    if (format == 0) return 3;
    if (alpha) return 4;
    if (grey) return 1;
    return 3;
}

std::string exportSizeLabelText(int format, int alpha, int grey) {
    const int B = textureBytesPerPixel(format, alpha, grey);
    const int metric = fieldIsMetric(59);
    const int ends = warpRepeat > 0 ? warpRepeat : sideBaseRepeat(0);
    const int picks = weftRepeat > 0 ? weftRepeat : sideBaseRepeat(1);
    const double scale = double(textureExport.exportScale) / 1000.0;
    // The density counts threads in 100 mm: 2 repeats of 120 ends at density 300 are 2 * 120 * 100
    // / 300 = 80 mm, then brought to the shown unit and scaled. With a count of 0 or no density
    // the typed field value is shown unscaled.
    auto length = [&](int count, int threads, double density, int field) {
        if (count != 0 && density > 0) return mmToUnit(double(count) * threads * 100.0 / density, metric) * scale;
        return shownUnitValue(field);
    };
    double width = length(textureExport.countAcross, ends, fabricProperties.warpDensity, 59);
    double height = length(textureExport.countAlong, picks, fabricProperties.weftDensity, 60);
    if (textureExport.sizeInTenths) {
        width /= 10;
        height /= 10;
    }
    const int R = std::max(1, textureExport.resolution);
    int pw = 0, ph = 0;
    // Building the label also refreshes the size in `textureExport`, held to the limit, with both
    // sides taken over their whole repeats.
    computeSimulationPixelSize(textureExport.countAcross, textureExport.countAlong, R * 1000, R * 1000, &pw, &ph, 1,
                               1);
    textureExport.width = pw;
    textureExport.height = ph;
    // The size asked for, past what a file holds too (said below it).
    long long ww = 0, wh = 0;
    simulationPixelSizeWanted(textureExport.countAcross, textureExport.countAlong, R * 1000, R * 1000, &ww, &wh, 1, 1);
    // The size of the bare pixels before any compression: 1000 x 1000 at 3 bytes gives 2.861 MB.
    const double mb = double(ww) * double(wh) * B / 1048576.0;
    // The message texts vary in length, so they are measured; the 256 bytes are for the numbers
    // and the fixed text.
    std::vector<char> text(256 + std::strlen(message(135)) + std::strlen(message(370)) + std::strlen(message(1099)) +
                           std::strlen(unitNameInMm(metric)));
    std::snprintf(text.data(), text.size(), "%s       %.1fx%.1f %s, %lldx%lld %s -> %.3f MB %s", message(135), width,
                  height, unitNameInMm(metric), ww, wh, message(370), mb, message(1099));
    std::string line = text.data();
    if (const std::string why = textureTooLargeText(); !why.empty()) line += "\n" + why;
    return line;
}

namespace {

// The folder of a path setting: the setting itself when it names a folder
// (or `whole` and it does), else the part before its last '/'.
std::string folderSetting(SetupKey key, bool whole) {
    // For "/data/fabrics", an existing folder, the result is the path itself with `whole` and
    // "/data" without it. A path that is no folder loses its last part either way.
    const std::string p = setupPath(key);
    if (whole) {
        struct stat st;
        if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return p;
    }
    return folderOfImageExports(p);
}

// Reading lists a folder and the execute right lets its files be reached, so both are needed.
bool folderReadable(const std::string &folder) {
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(folder.c_str(), R_OK | X_OK) == 0;
}

}  // namespace

std::string pathOverviewText() {
    // One line of the overview; the order of the table is the order in which the lines are shown.
    struct Line {
        int label;  // message number, or -1 / -2 for "HTML" / "XML"
        SetupKey key;
        // True where the setting may itself be a folder; otherwise its last part is always taken
        // for a file name.
        bool whole;
    };
    // The denting folder is labelled "Denting" (the warp side's label would
    // name the wrong thing).
    static const Line lines[] = {
        {152, SK_PATH_FABRIC, true},     {71, SK_PATH_COLORS, true},        {6, SK_PATH_WEAVES, false},
        {17, SK_PATH_DRAFTINGS, false},  {99, SK_PATH_DENTING, false},     {286, SK_PATH_SELVEDGES, false},
        {239, SK_PATH_YARNS, false},     {97, SK_PATH_WARP_PATTERN, false}, {98, SK_PATH_WEFT_PATTERN, false},
        {322, SK_PATH_LOOM, true},       {828, SK_PATH_CARDS, false},       {318, SK_PATH_IMAGES, false},
        {344, SK_PATH_CONVERSION, false}, {178, SK_PATH_PRICE, false},      {-1, SK_PATH_HTML, false},
        {-2, SK_PATH_XML, false},        {489, SK_PATH_DRAPE, false},       {490, SK_PATH_MODELS, false},
        {491, SK_PATH_TEXTURES, false},  {268, SK_PATH_EXPORT_IMAGE, false},
    };
    std::string text;
    for (const Line &l : lines) {
        const char *label = l.label == -1 ? "HTML" : l.label == -2 ? "XML" : message(l.label);
        // Exported images beside the textures: named so, checked there.
        const bool beside = l.key == SK_PATH_EXPORT_IMAGE && setupInt(SK_DRAPE_EXPORT_TO_TEXTURES);
        // With exports going beside the textures, the texture folder is the one checked, while the
        // text shows the label of the textures line in place of a path.
        const std::string folder = folderSetting(beside ? SK_PATH_TEXTURES : l.key, l.whole);
        text += std::string(label) + ": " + (beside ? std::string(message(491)) : folder);
        // A folder that is missing or cannot be read stays in the list, marked with a warning
        // after its name.
        if (folderReadable(folder))
            text += "\n";
        else
            text += std::string(" ... ") + message(760) + "!!!\n";
    }
    // Lines end with a break as they are added, so the last one has to be taken off.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string printerOverviewText() {
    // May be null when no printer is set; the name is then left blank. Resolutions are kept in
    // thousandths, so 600000 is shown as 600.
    const char *printer = currentPrinterName();
    return std::string(message(223)) + ": " + (printer ? printer : "") + "\n" +
           std::to_string(printResolutionX() / 1000) + "x" + std::to_string(printResolutionY() / 1000) + " dpi";
}
