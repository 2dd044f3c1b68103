/*
 * Converts the image folder and the weave folder file by file, and writes the loaded design image
 * as PNG. The image run loads a file into the global design image, sets the image path to the PNG
 * name and calls saveJacquardImageAsPng, which takes both from there. The weave run does the same
 * with the global weave state, the weave path and saveAgain. A run therefore replaces the loaded
 * design or weave and leaves the setup path at the last target it set.
 */
#include "fabric/batch_convert.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "fabric/floppy_transfer.h"
#include "fabric/load_readers.h"
#include "fabric/loader_callbacks.h"
#include "fabric/name_templates.h"
#include "fabric/save_files.h"
#include "jacquard/design_image.h"
#include "qbase/process.h"
#include "qprint.h"
#include "shell/loaddriver.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "simulation/print/image_export.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

const char *message(int n);

// Starts with all hooks null; the code tests each one before use and falls back to stderr, a
// direct call or nothing.
BatchConvertHooks batchConvertHooks;

namespace {

// Image loads of a batch run deliver their bands at once and show no error
// dialog of their own; the hooks are put back at the end.
struct SynchronousLoads {
    // Initialised before the constructor body runs, so it holds the hooks as they were. The
    // destructor restores them on every way out of a conversion, early returns included.
    LoadDriverHooks saved = loadDriverHooks();
    SynchronousLoads() {
        LoadDriverHooks h = saved;
        h.scheduleBand = nullptr;
        h.showError = nullptr;
        setLoadDriverHooks(h);
    }
    ~SynchronousLoads() { setLoadDriverHooks(saved); }
};

void bellBatchConvert() {
    if (batchConvertHooks.bell)
        batchConvertHooks.bell();
    else
        std::fputc('\a', stderr);
}

// Gives -1 for a file that cannot be examined, which keeps it apart from an empty file.
long long sizeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// "/img/a.png" gives "/img". A path without a slash, or with its only slash in front, gives an
// empty folder, which the conversions reject as shorter than three characters.
std::string folderOfPath(const char *path) {
    const std::string p = path ? path : "";
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Loader numbers of the image formats the conversion takes.
enum { kLoaderGif = 1, kLoaderPng = 2, kLoaderPcx = 3, kLoaderJpeg = 4, kLoaderTiff = 5, kLoaderBmp = 23 };

}  // namespace

int saveJacquardImageAsPng() {
    if (batchConvertHooks.cancelBandTimeout) batchConvertHooks.cancelBandTimeout();
    const DesignImage &im = designImage;
    const char *target = setupPath(SK_PATH_IMAGES);
    if (!target || !*target || im.width < 1 || im.height < 1 || im.pixels.empty()) {
        bellBatchConvert();
        return 0;
    }
    const bool indexed = im.imageType == 1;
    // Bilevel designs are also written with three bytes per pixel; only indexed ones keep one byte
    // and a palette.
    const int bytesPerPixel = indexed ? 1 : 3;
    unsigned char *pixels =
        static_cast<unsigned char *>(std::malloc(size_t(im.width) * size_t(im.height) * size_t(bytesPerPixel)));
    if (!pixels) {
        if (batchConvertHooks.showError) batchConvertHooks.showError(message(41));
        std::fprintf(stderr, "%s\n", message(41));
        return 0;
    }
    unsigned char palette[768] = {};
    if (indexed) {
        for (int c = 0; c < 256 && DesignPalette; ++c) {
            palette[c * 3] = DesignPalette[c].screenR;
            palette[c * 3 + 1] = DesignPalette[c].screenG;
            palette[c * 3 + 2] = DesignPalette[c].screenB;
        }
    }
    for (int y = 0; y < im.height; ++y) {
        // Source rows are bytesPerRow apart, while the output rows are packed to the image width,
        // so the copy goes row by row.
        const uint8_t *row = im.pixels.data() + size_t(y) * size_t(im.bytesPerRow);
        unsigned char *out = pixels + size_t(y) * size_t(im.width) * size_t(bytesPerPixel);
        if (indexed) {
            std::memcpy(out, row, size_t(im.width));
        } else if (im.imageType == 0) {
            // A bilevel design: set pixels black, clear ones white.
            for (int x = 0; x < im.width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
                const unsigned char v = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
                out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = v;
            }
        } else {
            std::memcpy(out, row, size_t(im.width) * 3);
        }
    }
    // The export keeps the image until its job ends and frees the pixels
    // then; one export runs at a time.
    static XImage image;
    // Cleared on each call because the static still holds the fields of the previous export, such
    // as its colour masks.
    image = XImage{};
    image.width = im.width;
    image.height = im.height;
    image.format = ZPixmap;
    // With this byte order and the masks below, a 24-bit pixel lies in memory as red, green, blue,
    // just as the loop above wrote it.
    image.byte_order = MSBFirst;
    image.bitmap_unit = 8;
    image.bitmap_bit_order = MSBFirst;
    image.bitmap_pad = 8;
    image.depth = indexed ? 8 : 24;
    image.bits_per_pixel = indexed ? 8 : 24;
    image.bytes_per_line = im.width * bytesPerPixel;
    if (!indexed) {
        image.red_mask = 0xff0000;
        image.green_mask = 0xff00;
        image.blue_mask = 0xff;
    }
    image.data = reinterpret_cast<char *>(pixels);
    const std::string path = target;
    PrintSettings &ps = printSettings;
    const int started = printImageToFile(path.c_str(), &image, "PNG", indexed ? palette : nullptr,
                                         im.dpiX > 0 ? im.dpiX : kDefaultImageDpi,
                                         im.dpiY > 0 ? im.dpiY : kDefaultImageDpi, 1, 3);
    int result = 0;
    // A start value of 1 only says that the job was launched. A job still running gives 2, and a
    // finished one counts as written only with status 0.
    if (started == 1) result = ps.jobRunning ? 2 : (ps.jobStatus == 0 ? 1 : 0);
    updateWindowTitle(path.c_str(), 20);
    // Done only for a finished file. A failing chmod prints a message but leaves the result at 1.
    if (result == 1 && setupInt(SK_FIX_WRITE_PERMISSIONS) && chmod(path.c_str(), 0666) != 0)
        std::printf("%s %s\n", path.c_str(), message(157));
    return result;
}

int convertImageDatabase(ImageConversionTotals *totals) {
    ImageConversionTotals t;
    const std::string folder = folderOfPath(setupPath(SK_PATH_IMAGES));
    if (folder.size() < 3) {
        bellBatchConvert();
        return -1;
    }
    DIR *dir = opendir(folder.c_str());
    if (!dir) return -1;
    if (loaderCount < 2) bindLoaderTable();
    // Files to be converted must have been modified before this moment, which keeps the run from
    // converting what it has just written.
    const time_t start = std::time(nullptr);
    const int optimise = setupInt(SK_OPTIMIZE_PNG);
    const std::string dataDir = transferDataFolder();
    SynchronousLoads synchronous;
    PrintSettings &ps = printSettings;
    while (dirent *e = readdir(dir)) {
        const std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) break;
        // Passes over subfolders, along with the "." and ".." entries.
        if (!S_ISREG(st.st_mode)) continue;
        int width = 0, height = 0, type = 0, first = 0;
        unsigned char loader = 255;
        const char *info = probeImageFile(path.c_str(), &width, &height, &type, &loader, &first);
        // Files without image information are skipped, and so are those probed as 1 x 1.
        if (!info || !*info || (width == 1 && height == 1)) continue;
        const bool older = st.st_mtime < start && access(path.c_str(), R_OK) == 0;
        if (loader == kLoaderTiff || loader == kLoaderBmp || loader == kLoaderPcx || loader == kLoaderGif) {
            if (!older) continue;
            const int status = loadDesignImageByType(path.c_str()) ? 0 : lastLoadStatus();
            // Both tests are needed: a load can return without an error status and still leave no
            // design loaded.
            if (status != 0 || !designImage.loaded) {
                std::printf("failed %s result %d\n", path.c_str(), status);
                continue;
            }
            // The suffix: from the last '.' among the last four characters.
            std::string png = path;
            const size_t dot = png.rfind('.');
            // "a.tif" becomes "a.png", but the dot of "a.tiff" lies too far from the end, so that
            // file becomes "a.tiff.png".
            if (dot != std::string::npos && dot + 4 >= png.size()) png.resize(dot);
            png += ".png";
            // saveJacquardImageAsPng takes its target from this setting, so it must be set before
            // the call.
            setSetupPath(SK_PATH_IMAGES, png.c_str());
            // An existing PNG is kept, and the source beside it stays as well.
            if (access(png.c_str(), F_OK) == 0) {
                std::printf("%s file alreay exists, will not overwrite it.\n", png.substr(png.rfind('/') + 1).c_str());
                continue;
            }
            // Set around this one save only, so exports after the run are not left in batch mode.
            ps.batchPrintMode = 1;
            const int written = saveJacquardImageAsPng();
            ps.batchPrintMode = 0;
            // The source goes only when the PNG was written whole and reads
            // back with the source's size.
            int pngWidth = 0, pngHeight = 0, pngType = 0, pngFirst = 0;
            unsigned char pngLoader = 255;
            // Only result 1 is probed; a job still in the background (2) counts as not written, so
            // its source stays.
            const char *pngInfo = written == 1 ? probeImageFile(png.c_str(), &pngWidth, &pngHeight, &pngType,
                                                                &pngLoader, &pngFirst)
                                               : nullptr;
            if (written == 1 && pngInfo && *pngInfo && pngWidth == width && pngHeight == height) {
                // The totals count a file only once its source is really gone.
                if (unlink(path.c_str()) == 0) {
                    t.before += (long long)st.st_size;
                    t.after += sizeOf(png);
                    ++t.count;
                }
            } else {
                // Here 7 means the PNG was written but did not read back with the right size, and
                // 3 that it was not written.
                std::printf("failed %s result %d\n", path.c_str(), written == 1 ? 7 : 3);
            }
        } else if (loader == kLoaderJpeg || loader == kLoaderPng) {
            if (!optimise) continue;
            const char *command = setupStr(loader == kLoaderPng ? SK_OPTIMIZE_PNG_COMMAND : SK_OPTIMIZE_JPG_COMMAND);
            if (!command || !*command) continue;
            std::fflush(stdout);
            // The command is looked up in the data folder and works on the file in place; its
            // success is judged by the file size alone.
            qbase::runUserCommand(dataDir + "/" + command, {path}, {"/dev/null", "", ""});
            const long long now = sizeOf(path);
            // An unchanged size is not counted. A file that grew is counted and lowers the total
            // saved.
            if (now >= 0 && now != (long long)st.st_size) {
                t.before += (long long)st.st_size;
                t.after += now;
                ++t.count;
            }
        }
    }
    closedir(dir);
    if (t.count > 0) {
        char text[512];
        // The text is built in three steps, each starting at the length n reached so far. A run
        // from 5000 to 4000 bytes ends with a minus sign and the 1000 saved.
        int n = std::snprintf(text, sizeof text, "%d %s\n%s", t.count, message(7), formatThousands(t.before, 0, nullptr));
        n += std::snprintf(text + n, sizeof text - size_t(n), " ->%s:\n-", formatThousands(t.after, 0, nullptr));
        std::snprintf(text + n, sizeof text - size_t(n), "%s", formatThousands(t.before - t.after, 0, nullptr));
        t.text = text;
        if (batchConvertHooks.showInfo) batchConvertHooks.showInfo(text);
    }
    if (totals) *totals = t;
    return t.count;
}

std::string convertedWeavePath(const std::string &path, int format) {
    std::vector<char> name(path.begin(), path.end());
    // The extra zero bytes leave room for a longer suffix, as fixFilenameSuffix works inside this
    // buffer, and they end the string.
    name.resize(path.size() + 16, '\0');
    const size_t n = path.size();
    // Handles names whose suffix lost its dot: "rosejc3" becomes "rose.c3", so the suffix step
    // finds a dot to work from. "rose.jc3" already has one and is left alone.
    if (n >= 4 && name[n - 4] != '.' && (name[n - 3] == 'j' || name[n - 3] == 'J') &&
        (name[n - 2] == 'c' || name[n - 2] == 'C') && (name[n - 1] == '3' || name[n - 1] == '4'))
        name[n - 3] = '.';
    fixFilenameSuffix(name.data(), '.', weaveFormatSuffix(format));
    return name.data();
}

int convertWeaveDatabase(int mask) {
    const std::string folder = folderOfPath(setupPath(SK_PATH_WEAVES));
    DIR *dir = folder.size() < 3 ? nullptr : opendir(folder.c_str());
    if (!dir) return -1;
    const time_t start = std::time(nullptr);
    SynchronousLoads synchronous;
    while (dirent *e = readdir(dir)) {
        const std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) break;
        // Files written since the start are passed over, so a weave saved by this run is not
        // loaded and altered a second time.
        if (!S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0 || st.st_mtime >= start) continue;
        // Set before each load, so that all files are read with the same threshold.
        darknessThreshold = 120;
        // The first file that does not load ends the run; files saved before it stay converted.
        if (!loadWeaveImage(path.c_str())) {
            closedir(dir);
            std::fprintf(stderr, "%s\n", path.c_str());
            if (batchConvertHooks.showError) batchConvertHooks.showError(path.c_str());
            return 0;
        }
        const std::string target = convertedWeavePath(path, saveWeaveFormat);
        // The target comes from the original path and is set before saveAgain.
        setSetupPath(SK_PATH_WEAVES, target.c_str());
        WeaveDraftState &w = weaveState;
        if (mask & 1) invertMatrixRect(&w.weave, 0, 0, w.ends, w.picks, 0);
        static const struct {
            int bit, op;
        } kOps[] = {{2, 9}, {4, 10}, {8, 11}};
        // The operations run in table order after the inversion: mask 5 inverts the weave and then
        // runs operation 10.
        for (const auto &o : kOps)
            if (mask & o.bit) {
                if (batchConvertHooks.weaveOperation)
                    batchConvertHooks.weaveOperation(o.op);
                else
                    runWeaveOperation(nullptr, std::to_string(o.op).c_str());
            }
        // Only formats 0 and 1 have the draft checked before saving.
        if (saveWeaveFormat == 0 || saveWeaveFormat == 1) {
            if (batchConvertHooks.checkWeave)
                batchConvertHooks.checkWeave();
            else
                checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
        }
        saveAgain(1);
    }
    closedir(dir);
    return 1;
}
