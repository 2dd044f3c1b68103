// The 3D viewer's textures, texture list, material file and lists, and the
// start of the viewer and of the WebGL page in the user's browser.
#include "fabric/viewer_textures.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/save_formats.h"
#include "fabric/shell_commands.h"
#include "fabric/webgl_page.h"
#include "motifc/textutil.h"
#include "qbase/safefile.h"
#include "qload.h"
#include "shell/loaddriver.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "simulation/print/fabric_bands.h"
#include "simulation/print/image_export.h"
#include "simulation/render/image_pixels.h"
#include "simulation/print/print_job.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/xt_types.h"
#include "qbase/openfile.h"

void applyToWeaveCB(Widget w, XtPointer client, XtPointer call);

ViewerTextureSettings viewerTextures;
ViewerWindowHooks viewerWindowHooks;
int viewerFollowUps = 1;

namespace {

// The default target of viewerRender. A nonzero result means that the render was started, so
// callers must not take the file as complete when this returns.
int renderThroughPrintPath(const ViewerRenderCall &c) {
    renderedExportAtNaturalSize = 1;
    return printRenderedToFile(c.path.c_str(), renderFabricInBands, c.writer.c_str(), c.pixelType, c.width, c.height,
                               c.dpiX, c.dpiY, 3, 0, 0, 0, 0, nullptr, 0, c.quality, nullptr, 0, 0);
}

// Gives the folder without a trailing slash, so callers add their own: "a/b.htm" gives "a",
// "/b.htm" gives "/" and "b.htm" gives ".".
std::string folderOfViewerTextures(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string htmlFolder() { return folderOfViewerTextures(setupPath(SK_PATH_HTML)); }

bool isDirectory(const std::string &path) {
    // stat follows symbolic links, so a link to a folder counts as one; a failed stat counts as no
    // folder.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readWhole(const std::string &path, std::string &text) {
    return qbase::readRegularFile(path, text);
}

bool writeAtomicallyViewerTextures(const std::string &path, const std::string &text) {
    qbase::AtomicFile file;
    FILE *out = openDesignOutput(file, path);
    if (!out) return false;
    // A short write drops the new text through abort; true is returned only after the commit has
    // succeeded.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        file.abort();
        return false;
    }
    return file.commit();
}

// The fabric repeat of a side in threads: the weave and the colour pattern.
int fabricRepeat(int side) {
    // An empty weave counts as one thread, so the repeat passed on is at least 1.
    const int weave = std::max(side == 0 ? weaveState.ends : weaveState.picks, 1);
    const int pattern = patternRecords[side].threadCount;
    // The texture must hold whole repeats of both: a weave of 8 ends with a colour pattern of 12
    // threads repeats after 24. A pattern without threads leaves the weave repeat alone.
    return pattern > 0 ? lcmCapped(weave, pattern, 65532) : weave;
}

// The page's link with the file prefix (encoded as the setting asks).
std::string pageLink(const std::string &page) {
    std::string link = encodeFileLink(page.c_str(), 1, setupInt(SK_ENCODE_UNSAFE_HTML));
    // The prefix is added only when the encoded link does not already start with it, so it cannot
    // appear twice.
    if (link.rfind("file://", 0) != 0) link = "file://" + link;
    return link;
}

// Time-out: starts the browser with the page's link (an owned
// DeferredCommand).
void startBrowserLaterCB(void *data, unsigned long *) {
    auto *later = static_cast<DeferredCommand *>(data);
    if (!later) return;
    startBrowserCommand(later->command.c_str(), later->files.empty() ? std::string() : later->files[0]);
    // The time-out owns the command, so one command may be armed only once; a second call with the
    // same pointer would use freed memory.
    delete later;
}

void bellViewerTextures() {
    if (viewerWindowHooks.bell)
        viewerWindowHooks.bell();
    else
        std::fputc('\a', stderr);
}

// Without a window hook the last chosen view kind stands in, so the exports also run where no
// fabric window exists.
int viewMode() { return viewerWindowHooks.viewMode ? viewerWindowHooks.viewMode() : lastChosenViewKind; }

// The renderer's pixels per ideal pixel along a side at a resolution
// (measured over many threads, so that rounding does not count).
double pixelFactor(int side, int dpi) {
    const double density = side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity;
    constexpr int kThreads = 100000;
    // The density is in threads per 10 cm and dpi is 1000 times the real value. At density 300
    // there are 76.2 threads per inch, so 100000 threads are about 1312.3 inches, or 131234 pixels
    // at dpi 100000.
    const double ideal = double(kThreads) * dpi / (1000.0 * density * 0.254);
    const int pixels = simulationImagePixels(kThreads, dpi, side);
    if (ideal <= 0 || pixels <= 0) return 1.0;
    // Rounding to three decimals turns a tiny deviation such as 1.0003 into exactly 1, which the
    // comparison in currentGeometry relies on.
    return std::round(pixels / ideal * 1000.0) / 1000.0;
}

// The size, resolution and renderer factors of this fabric's texture.
TextureGeometry currentGeometry() {
    const int A = fabricRepeat(0), R = fabricRepeat(1);
    const int B = std::max(viewerTextures.across, 1), D = std::max(viewerTextures.along, 1);
    TextureGeometry g = textureGeometry(*viewerTextures.exponent, A, R, B, D, fabricProperties.warpDensity,
                                       fabricProperties.weftDensity);
    // Two passes are needed: the factors are measured at the resolution that the first pass found.
    // The second pass changes only dpiX and dpiY, as the factors do not enter the pixel size.
    const double fx = pixelFactor(0, g.dpiX), fy = pixelFactor(1, g.dpiY);
    if (fx != 1 || fy != 1)
        g = textureGeometry(*viewerTextures.exponent, A, R, B, D, fabricProperties.warpDensity,
                            fabricProperties.weftDensity, fx, fy);
    return g;
}

// Material file, preview, front and back texture all take this name, and the material file refers
// to the front texture by it. A change here must reach them together.
std::string fabricFileNameViewerTextures() {
    const char *path = setupPath(SK_PATH_FABRIC);
    const char *name = fileNameOfPath(path ? path : "");
    return name && *name ? name : "fabric";
}

// The page of the viewer (and the files it waits for) one second later.
void openViewer(const std::string &page, const std::string &texture, const std::string &back) {
    if (!viewerFollowUps) return;
    // The wait table is shared, so old entries are cleared before the new ones go in. Entry 0
    // holds the browser command, 1 the front texture and 2 the back texture, which stays empty
    // when there is none.
    for (auto &e : exportWaitTable.entries) e.clear();
    exportWaitTable.entries[0] = setupStr(SK_WWW_BROWSER_COMMAND) ? setupStr(SK_WWW_BROWSER_COMMAND) : "";
    exportWaitTable.arguments = {pageLink(page)};
    exportWaitTable.entries[1] = texture;
    exportWaitTable.entries[2] = back;
    exportWaitTries = 0;
    // The time-out gets the address of the shared table and not a copy, so what the table holds
    // when it fires is what counts.
    armExportTimer(1000, waitForExportFilesCB, &exportWaitTable);
}

// Renders one texture; 0 when the print path refused it.
int renderTextureViewerTextures(const std::string &path, const TextureGeometry &g) {
    ViewerRenderCall c;
    c.path = path;
    c.writer = viewerFormatWriter(viewerTextures.format);
    // Pixel type 7 needs both the transparency toggle and PNG; a JPEG gets type 3 even with the
    // toggle on.
    c.pixelType = viewerTextures.transparency && viewerTextures.format == 0 ? 7 : 3;
    c.width = g.width;
    c.height = g.height;
    c.dpiX = g.dpiX;
    c.dpiY = g.dpiY;
    // The view mode sets the quality: mode 12 gives 1 and mode 14 gives 3. Modes up to 11 give 0,
    // and modes from 19 on give 8.
    c.quality = std::clamp(viewMode() - 11, 0, 8);
    const int started = viewerRender(c);
    if (!started)
        std::printf("The texture %s was not rendered: a print job runs or the file cannot be written\n",
                    path.c_str());
    return started;
}

void makeFolder(const std::string &path) {
    // mkdir makes one level only, so callers make the parent first. A failure is not reported
    // here; it shows when a file in the folder cannot be written.
    if (!isDirectory(path)) ::mkdir(path.c_str(), 0777);
}

// Type 47: the front texture and, in the viewer folder, the material file,
// lists and preview. Returns the texture path ("" when refused).
std::string exportFront(TextureGeometry &g) {
    // The ruler setting is read before the view switch and put back after the render call, whether
    // or not the render was started.
    const int ruler = setupInt(SK_RULER_ON);
    // This must come before the render, because renderTextureViewerTextures reads the view mode
    // again for its quality.
    if (viewMode() < 12 && viewerWindowHooks.switchView) viewerWindowHooks.switchView(14);
    g = currentGeometry();
    viewerTextures.width = g.width;
    viewerTextures.height = g.height;
    viewerTextures.dpiX = g.dpiX;
    viewerTextures.dpiY = g.dpiY;
    const char *X = viewerFormatSuffix(viewerTextures.format);
    const std::string dir = htmlFolder();
    std::string texture;
    if (exportTo3dLibrary) {
        const std::string viewer = dir + "/" + kViewerFolder, K = viewerCategoryWord(), F = fabricFileNameViewerTextures();
        const std::string folder = viewer + "/fabrics/" + K;
        // The viewer folder itself is never created here. Without it the subfolders are not made
        // either, and the material file below cannot be written.
        if (isDirectory(viewer)) {
            makeFolder(viewer + "/fabrics");
            makeFolder(folder);
        }
        const std::string material = folder + "/" + F + ".mat";
        // A failed material file is reported with a message and the bell, but the export goes on:
        // only the texture render decides the result.
        if (!writeAtomicallyViewerTextures(material, materialFileText(F, K, X, viewerTextures.roughness, g.u, g.v))) {
            std::printf("Can't open file %s\n", material.c_str());
            bellViewerTextures();
        }
        // The list gathers the .mat files found on disk, so it has to follow the writing of this
        // fabric's own file.
        writeMaterialList(viewer);
        writeLocalisation(viewer, setupStr(SK_MESSAGES_FILE));
        int pw = 0, ph = 0, pdpi = 0;
        if (previewGeometry(g.width, g.height, g.dpiX, g.dpiY, &pw, &ph, &pdpi)) {
            ViewerRenderCall c;
            c.path = folder + "/" + F + ".prev.jpg";
            c.writer = "JPEG";
            c.pixelType = 3;
            c.width = pw;
            c.height = ph;
            c.dpiX = c.dpiY = pdpi;
            c.quality = 8;
            // In one go: no stepwise progress while the preview renders.
            auto timeout = printJobUi.addTimeout;
            // The preview has to be finished before the texture starts, since the print path
            // refuses a render while another job runs. The time-out function is put back right
            // after, so the large texture can run stepwise again.
            printJobUi.addTimeout = nullptr;
            if (!viewerRender(c)) std::printf("The preview %s was not written\n", c.path.c_str());
            printJobUi.addTimeout = timeout;
        }
        ::unlink((folder + "/" + F + ".back." + X).c_str());
        // The old back texture is removed above and the old front texture below, before the render
        // starts, so that a leftover of an earlier export is not taken for the new picture.
        texture = folder + "/" + F + "." + X;
        ::unlink(texture.c_str());
    } else {
        makeFolder(dir + "/img");
        char name[64];
        // The number is padded to three digits, so texture 3 becomes "/img/003.png".
        // textureListText builds the same names and must keep the same pattern.
        std::snprintf(name, sizeof name, "/img/%03d.%s", viewerTextures.current, X);
        texture = dir + name;
    }
    const int started = renderTextureViewerTextures(texture, g);
    setSetupInt(SK_RULER_ON, ruler);
    return started ? texture : std::string();
}

// The back texture turns the fabric over (weave operation 0, whose undo step
// keeps the weave, draft and pattern texts of before). What a refused back
// texture needs to turn it face up again.
struct FaceUp {
    // The position before the turn. If the ring stands exactly one step further afterwards, the
    // turn left an undo step of its own.
    int undoPosition = -1;
    // Whole arrays are copied in both directions, so floatLimits must have exactly 64 entries.
    int limits[64] = {};
    int view = 0;
    uint8_t modified = 0;
};

// Must be called before the fabric is turned, as it records the state to go back to.
FaceUp keepFaceUp() {
    FaceUp f;
    f.undoPosition = undoRing.position;
    std::copy(std::begin(floatLimits), std::end(floatLimits), f.limits);
    f.view = viewMode();
    f.modified = fabricModified;
    return f;
}

void turnFaceUp(const FaceUp &f) {
    // Undo is used only when the newest step is the turn itself; otherwise it would take back an
    // earlier edit of the user.
    if (undoRing.position == f.undoPosition + 1 && canUndoWeave()) {
        undoWeave(1);
        // The turned fabric is no step to redo.
        undoRing.top = undoRing.position;
        updateUndoButtons();
    } else {
        // No undo step was kept: the operation again.
        applyToWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    }
    std::copy(std::begin(f.limits), std::end(f.limits), floatLimits);
    if (weaveEditorUi.refreshNumberFields) weaveEditorUi.refreshNumberFields();
    if (viewMode() != f.view && viewerWindowHooks.switchView) viewerWindowHooks.switchView(f.view);
    // Restored last, so that whatever the steps above do to the modified flag is overwritten.
    fabricModified = f.modified;
}

}  // namespace

int (*viewerRender)(const ViewerRenderCall &call) = renderThroughPrintPath;

const char *viewerCategoryWord() {
    static const char *const words[] = {"shirt", "clothing", "tie", "accessories", "upholstery", "curtain", "linen"};
    return words[0];
}
const char *viewerModelWord() {
    static const char *const words[] = {"shirt", "shirtHanger", "cushion", "curtain", "bowtie", "sofa"};
    return words[0];
}
// Every format other than 1 counts as PNG, here and in viewerFormatWriter. The two must agree, or
// a file's suffix would not match its contents.
const char *viewerFormatSuffix(int format) { return format == 1 ? "jpg" : "png"; }
const char *viewerFormatWriter(int format) { return format == 1 ? "JPEG" : "PNG"; }

TextureGeometry textureGeometry(int exponent, int A, int R, int B, int D, double warpDensity, double weftDensity,
                                double fx, double fy) {
    TextureGeometry g;
    // Repeats and densities below their limits are raised to 1, which keeps the divisions below
    // away from zero.
    A = std::max(A, 1);
    R = std::max(R, 1);
    B = std::max(B, 1);
    D = std::max(D, 1);
    if (warpDensity <= 0) warpDensity = 1;
    if (weftDensity <= 0) weftDensity = 1;
    // Threads divided by threads per inch, times 100: 12 threads at density 300 are 4 mm, so u is
    // about 15.75. The length covers all B repeats, not just one.
    g.u = std::max(A * B / (warpDensity * 0.00254), 0.1);
    g.v = std::max(R * D / (weftDensity * 0.00254), 0.1);
    const int S = 1 << std::clamp(exponent, 0, 20);
    int W = S, H = S;
    // The side of the shorter length is halved until the other side is at most twice what its
    // proportion asks, so both sides stay powers of two. With S = 512, B = D = 1 and v four times
    // u, W goes from 512 to 256 and stops, as 256 * 4 is not above 1024. Halving never goes below
    // 8.
    if (g.v >= g.u) {
        while (W > 8 && W * g.v * D / (B * g.u) > 2.0 * S) W /= 2;
    } else {
        while (H > 8 && H * g.u * B / (D * g.v) > 2.0 * S) H /= 2;
    }
    g.width = W;
    g.height = H;
    // Pixels per inch times 1000, cut to a whole number: 512 pixels over 120 threads at density
    // 300 give 325120, or 325.12 dpi.
    const int rx = int(double(W) * warpDensity * 254 / (double(A) * B));
    const int ry = int(double(H) * weftDensity * 254 / (double(R) * D));
    g.dpiX = int(rx * fx + 0.5);
    g.dpiY = int(ry * fy + 0.5);
    return g;
}

bool previewGeometry(int W, int H, int dpiX, int dpiY, int *width, int *height, int *dpi) {
    // Computed in double, so large sides cannot overflow. When false is returned the outputs are
    // left untouched.
    if (double(W) * H <= 1000000.0) return false;
    // One divisor serves both sides and doubles until neither exceeds 130 pixels: 1024 x 1024
    // gives m = 8 and a preview of 128 x 128.
    int m = 2;
    while (W / m > 130 || H / m > 130) m *= 2;
    *width = std::max(1, W / m);
    *height = std::max(1, H / m);
    *dpi = std::max(1, std::max(dpiX, dpiY) / m);
    return true;
}

std::string textureListText(int N, int n, const char *suffix, const TextureGeometry &current,
                            const std::string &htmlDir) {
    N = std::max(N, 0);
    const size_t count = static_cast<size_t>(N);
    std::vector<int> w(count), h(count), rx(count), ry(count);
    bool tableBound = false;
    for (int i = 1; i <= N; ++i) {
        const size_t k = size_t(i - 1);
        // The current texture's values come from the geometry just computed, because its file may
        // still be being rendered and could not be probed reliably.
        if (i == n) {
            w[k] = current.width;
            h[k] = current.height;
            rx[k] = current.dpiX;
            ry[k] = current.dpiY;
            continue;
        }
        char name[64];
        std::snprintf(name, sizeof name, "/img/%03d.%s", i, suffix);
        const std::string path = htmlDir + name;
        // A texture that cannot be probed is listed as empty.
        w[k] = h[k] = 0;
        // 100000 stands for 100 dpi. It remains when the probe fails or the loader gives no
        // positive resolution for both directions.
        rx[k] = ry[k] = 100000;
        // The loader table is bound once, and only when there is a texture other than the current
        // one to probe.
        if (!tableBound) {
            bindLoaderTable();
            tableBound = true;
        }
        int width = 0, height = 0, type = 0, first = 0;
        unsigned char index = 255;
        const char *format = probeImageFile(path.c_str(), &width, &height, &type, &index, &first);
        if (!format || !*format) continue;
        // The probe's size stands even if the loader then fails; the loader is asked only for the
        // resolution, and its own size in lw and lh is not used.
        w[k] = width;
        h[k] = height;
        if (index >= 1 && index < LOADER_COUNT) {
            returnLoaderFunctions(index, path.c_str());
            TryLoadFn tryLoad = getTryLoad();
            EndLoadFn endLoad = getEndLoad();
            int t = 7, lw = 0, lh = 0, dx = 0, dy = 0, mx = 1, my = 1, part = 0;
            unsigned char palette[768];
            char info[512] = {};
            char bottomUp = 0;
            if (tryLoad && tryLoad(path.c_str(), &t, &lw, &lh, &dx, &dy, &mx, &my, palette, info, &bottomUp, &part,
                                   0) == LOADER_OK) {
                // Only the header values are wanted, so a successful start of the load is ended at
                // once, without reading pixels.
                if (endLoad) endLoad();
                if (dx > 0 && dy > 0) {
                    rx[k] = dx;
                    ry[k] = dy;
                }
            }
        }
    }
    std::string t = "path = [";
    for (int i = 1; i <= N; ++i) {
        char e[64];
        // The paths here are relative to the page, without the leading slash of the disk names.
        // Two PNG textures give path = ["img/001.png","img/002.png"].
        std::snprintf(e, sizeof e, "\"img/%03d.%s\"%s", i, suffix, i < N ? "," : "");
        t += e;
    }
    t += "];\n";
    auto list = [&](const char *key, const std::vector<int> &v) {
        t += key;
        t += " = [";
        for (size_t i = 0; i < v.size(); ++i) t += std::to_string(v[i]) + (i + 1 < v.size() ? "," : "");
        t += "];\n";
    };
    list("texturePixelsX", w);
    list("texturePixelsY", h);
    list("textureDpiX", rx);
    list("textureDpiY", ry);
    // Textures are numbered from 1 but script arrays count from 0, so current texture 3 is written
    // as 2.
    t += "defaultTexture=" + std::to_string(n - 1) + ";\n";
    return t;
}

std::string materialFileText(const std::string &fabric, const std::string &category, const char *suffix,
                             int roughness, double u, double v) {
    char number[64];
    std::string t = "\t{\n";
    auto member = [&](const char *key, const std::string &value, bool last) {
        t += std::string("\t \"") + key + "\" : " + value + (last ? "\n" : ",\n");
    };
    member("name", jsString(fabric), false);
    member("category", jsString(category), false);
    member("frontTexture", jsString("fabrics/" + category + "/" + fabric + "." + suffix), false);
    std::snprintf(number, sizeof number, "%.2f", roughness / 10.0);
    member("roughness", number, false);
    // u is in hundredths of an inch, so this gives texture lengths per 10 cm: 4 mm is u = 15.748,
    // u * 2.54 is 40, and the result is 25.
    std::snprintf(number, sizeof number, "%f", 1000 / (u * 2.54));
    member("xRepeat", number, false);
    std::snprintf(number, sizeof number, "%f", 1000 / (v * 2.54));
    member("yRepeat", number, true);
    // The closing brace carries a comma because writeMaterialList joins these pieces one after
    // another between the head and the tail.
    return t + "\t},\n";
}

bool writeMaterialList(const std::string &viewer) {
    if (!isDirectory(viewer + "/data")) return false;
    // fabrics/*/*.mat as the shell expands it in the C locale: hidden names
    // left out, paths in byte order.
    std::vector<std::string> files;
    // If the fabrics folder cannot be opened the list of files stays empty, and the result is made
    // of the head and tail alone.
    if (DIR *d = ::opendir((viewer + "/fabrics").c_str())) {
        while (dirent *e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string sub = std::string("fabrics/") + e->d_name;
            if (!isDirectory(viewer + "/" + sub)) continue;
            if (DIR *s = ::opendir((viewer + "/" + sub).c_str())) {
                while (dirent *f = ::readdir(s)) {
                    const std::string name = f->d_name;
                    if (name[0] == '.' || name.size() < 4 || name.compare(name.size() - 4, 4, ".mat") != 0) continue;
                    files.push_back(sub + "/" + name);
                }
                ::closedir(s);
            }
        }
        ::closedir(d);
    }
    // readdir gives names in no fixed order; sorting makes the output the same for the same set of
    // files.
    std::sort(files.begin(), files.end());
    std::string text, part;
    if (readWhole(viewer + "/data/materials.head", part)) text += part;
    // A material file that cannot be read is left out, and the others are still written.
    for (const std::string &f : files)
        if (readWhole(viewer + "/" + f, part)) text += part;
    if (readWhole(viewer + "/data/materials.tail", part)) text += part;
    return writeAtomicallyViewerTextures(viewer + "/data/materials.js", text);
}

std::string localisationLanguage(const std::string &viewer, const char *messagesFile) {
    const std::string L = std::string(messagesFile ? messagesFile : "").substr(0, 3);
    // A message file "deu.txt" selects "deu" if localization.deu is readable. The fallback "eng"
    // is not checked here; if its file cannot be read, writeLocalisation returns false and leaves
    // localization.js as it was.
    if (!L.empty() && ::access((viewer + "/data/localization." + L).c_str(), R_OK) == 0) return L;
    return "eng";
}

bool writeLocalisation(const std::string &viewer, const char *messagesFile) {
    std::string text;
    if (!readWhole(viewer + "/data/localization." + localisationLanguage(viewer, messagesFile), text)) return false;
    return writeAtomicallyViewerTextures(viewer + "/data/localization.js", text);
}

bool viewerExportNamesItself(int type) { return type == 47 || type == 52 || type == 57; }

std::string viewerExportTarget(int type) {
    if (type == 52) return webglTargetName();
    // Type 47 writes this file only in the numbered layout. In viewer-folder mode, and for type
    // 57, writeViewerExport does not open the target.
    return htmlFolder() + "/" + (exportTo3dLibrary ? std::string(kViewerFolder) + "/" : std::string()) + "input.js";
}

std::string viewerExportWritten;

void openPageInBrowser(const std::string &page) {
    if (!viewerFollowUps) return;
    // Ownership passes to startBrowserLaterCB, which deletes the command after use.
    auto *later = new DeferredCommand;
    later->command = setupStr(SK_WWW_BROWSER_COMMAND) ? setupStr(SK_WWW_BROWSER_COMMAND) : "";
    later->files = {pageLink(page)};
    later->background = true;
    armExportTimer(1000, startBrowserLaterCB, later);
}

int writeViewerExport(const std::string &target, int type) {
    if (type == 52) {
        qbase::AtomicFile file;
        FILE *out = openDesignOutput(file, target);
        if (!out) return -1;
        if (const int written = writeWebglPage(out, target); written != 1) {
            // Nothing replaces the old page. Without thread positions the
            // save only rings the bell: the file was never the trouble.
            file.abort();
            if (written == -2) saveRefusalText = "the thread positions could not be made";
            return written;
        }
        if (!file.commit()) return 0;
        viewerExportWritten = target;
        // The browser is given the template page in the HTML folder, not the path of the file just
        // written.
        openPageInBrowser(htmlFolder() + "/" + kWebglTemplateName);
        return 1;
    }
    if (type == 47) {
        TextureGeometry g;
        // The render is started before the list is opened, so a refused texture leaves the old
        // list in place. The call also fills g, which the list needs for the current texture.
        const std::string texture = exportFront(g);
        if (texture.empty()) return -2;
        if (!exportTo3dLibrary) {
            qbase::AtomicFile file;
            FILE *out = openDesignOutput(file, target);
            if (!out) return -1;
            const std::string list = textureListText(viewerTextures.count, viewerTextures.current,
                                                     viewerFormatSuffix(viewerTextures.format), g, htmlFolder());
            if (std::fwrite(list.data(), 1, list.size(), out) != list.size()) {
                file.abort();
                return 0;
            }
            if (!file.commit()) return 0;
        }
        if (viewerTextures.openViewer) {
            const std::string dir = htmlFolder();
            const bool inFolder = exportTo3dLibrary != 0;
            const std::string page = inFolder ? dir + "/" + kViewerFolder + "/index.html"
                                              : dir + "/QM3D" + viewerModelWord() + ".html";
            std::string back;
            // The back texture is waited for only in viewer-folder mode with the option on. Its
            // name must match the one that type 57 builds below.
            if (inFolder && *viewerTextures.backTexture)
                back = dir + "/" + kViewerFolder + "/fabrics/" + viewerCategoryWord() + "/" + fabricFileNameViewerTextures() +
                       ".back." + viewerFormatSuffix(viewerTextures.format);
            openViewer(page, texture, back);
        }
        return 1;
    }
    if (type == 57) {
        const int ruler = setupInt(SK_RULER_ON);
        const int displayMode = viewExtentMode;
        const int quiet = quietRedisplay;
        // Set before the turn and put back only after a possible turn back, so that both happen
        // under the same quiet setting.
        quietRedisplay = 1;
        const uint8_t modified = fabricModified;
        // Has to come before the turn below, or turnFaceUp would restore the turned state.
        const FaceUp faceUp = keepFaceUp();
        applyToWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
        // Turning the fabric for its back texture does not count as an edit, so the flag from
        // before is put back.
        fabricModified = modified;
        if (viewMode() < 12 && viewerWindowHooks.switchView) viewerWindowHooks.switchView(14);
        // Measured after the turn and the view switch, so that size and resolution belong to the
        // fabric as it is rendered.
        const TextureGeometry g = currentGeometry();
        const std::string K = viewerCategoryWord(), F = fabricFileNameViewerTextures();
        const std::string folder = htmlFolder() + "/" + kViewerFolder + "/fabrics/" + K;
        if (isDirectory(htmlFolder() + "/" + kViewerFolder)) {
            makeFolder(htmlFolder() + "/" + kViewerFolder + "/fabrics");
            makeFolder(folder);
        }
        const int started =
            renderTextureViewerTextures(folder + "/" + F + ".back." + viewerFormatSuffix(viewerTextures.format), g);
        setSetupInt(SK_RULER_ON, ruler);
        viewExtentMode = displayMode;
        // A refused texture leaves the fabric as it was.
        if (!started) turnFaceUp(faceUp);
        quietRedisplay = quiet;
        // The back texture has no list of its own: the target stays as it is.
        return started ? 1 : -2;
    }
    return -2;
}
