// The image browser's listing and icon making: see image_browse_io.h.
#include "browse/image_browse_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browse/image_browse.h"
#include "qload.h"

namespace {

// Compares from the last dot on, without regard to case: "scan.old.PNG" passes, "photo.png.bak"
// does not.
bool isImageName(const char *name) {
    static const char *const kExtensions[] = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".gif", ".bmp", ".ppm",
                                              ".pgm", ".pbm", ".pnm", ".tga", ".pcx", ".xpm", ".xbm", ".webp",
                                              ".svg", ".eps", ".ps",  ".pdf", ".psd", ".ico", ".jp2", ".sgi"};
    const char *dot = std::strrchr(name, '.');
    if (!dot) return false;
    for (const char *ext : kExtensions)
        if (!strcasecmp(dot, ext)) return true;
    return false;
}

// The icon palette of a record lives with the browser, not in the library's
// shared buffer that the next icon overwrites.
void keepPalette(int record) {
    ImageBrowseState &b = imageBrowse;
    BrowseImageRecord &r = b.records[size_t(record)];
    std::vector<unsigned char> &pal = b.palettes[size_t(record)];
    // Assigning a vector from its own buffer is not allowed, so a palette that is already the kept
    // one is left alone. A null palette copies nothing, and the record then points at whatever was
    // kept before.
    if (r.iconPalette && r.iconPalette != pal.data()) pal.assign(r.iconPalette, r.iconPalette + 768);
    r.iconPalette = pal.data();
}

// The size, format and colour type of an image whose icon is not cached
// yet, from its header through the detected loader, so that the icon pass
// tells large images from small ones. Nothing when no loader takes it.
void probeHeader(const std::string &path, BrowseImageRecord *r) {
    const int count = returnLoaderFunctions(-1, nullptr);
    const int detected = returnLoaderFunctions(0, path.c_str());
    // Only 1 to count - 1 names a loader here; any other result leaves the record as it was.
    if (detected < 1 || detected >= count) return;
    TryLoadFn tryLoad = getTryLoad();
    if (!tryLoad) return;
    int type = LOADER_RGB, w = 0, h = 0, dpiX = 0, dpiY = 0, mulX = 1, mulY = 1, firstPart = 0;
    unsigned char palette[768];
    char info[512] = {}, bottomUp = 0;
    const int result = tryLoad(path.c_str(), &type, &w, &h, &dpiX, &dpiY, &mulX, &mulY, palette, info, &bottomUp,
                               &firstPart, 1);
    // Ends the load before the result is looked at, so a failed attempt is closed too.
    if (EndLoadFn end = getEndLoad()) end();
    if (result != LOADER_OK || w <= 0 || h <= 0) return;
    r->width = uint32_t(w);
    r->height = uint32_t(h);
    r->format = uint8_t(detected);
    r->colourType = uint8_t(type);
}

// Keeps the root folder from giving a doubled slash: "/" and "a" make "/a", "/data" and "a" make
// "/data/a".
std::string joinPath(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Adds the images of `folder` (sub-folder number sub) and, when sub-folders
// are included, those of its sub-folders; the folder cells of the listed
// folder only.
void addFolder(const std::string &listed, const std::string &relative, int depth) {
    ImageBrowseState &b = imageBrowse;
    const std::string folder = relative.empty() ? listed : joinPath(listed, relative);
    DIR *dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> subs;
    // The caller has made this folder the last entry of subFolders, so its number is read before
    // the recursion below adds more. The listed folder itself must be number 0, which
    // makeImageBrowseIcon takes to mean no sub-folder.
    const uint16_t sub = uint16_t(b.subFolders.size() - 1);
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = joinPath(folder, e->d_name);
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            subs.push_back(e->d_name);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !isImageName(e->d_name)) continue;
        BrowseImageRecord r{};
        r.name = strdup(e->d_name);
        if (!r.name) continue;
        r.nameLength = uint8_t(std::min<size_t>(std::strlen(e->d_name), 255));
        r.size = uint64_t(st.st_size);
        r.time = int32_t(st.st_mtime);
        r.subFolder = sub;
        r.visible = 1;
        b.records.push_back(r);
        // Grows in step with records: keepPalette finds a record's palette under the record's own
        // index.
        b.palettes.emplace_back(768, 0);
        const int i = int(b.records.size()) - 1;
        if (loadImageI(path.c_str(), &b.records[size_t(i)], 0) > 0) {
            keepPalette(i);
        } else {
            // The zeroed palette stays in its slot; the null only says that no icon has filled it.
            b.records[size_t(i)].iconPalette = nullptr;
            probeHeader(path, &b.records[size_t(i)]);
        }
    }
    closedir(dir);
    std::sort(subs.begin(), subs.end(), [](const std::string &x, const std::string &y) {
        return strcmpbynum(x.c_str(), y.c_str()) < 0;
    });
    if (depth == 0)
        for (const std::string &s : subs) b.folders.push_back({s, 0, 0});
    // stat follows symbolic links, so a link back to a parent folder would recurse without end;
    // the depth limit stops it. Folders down to eight levels below the listed one are read.
    if (!b.includeSubFolders || depth >= 8) return;
    for (const std::string &s : subs) {
        // Sub-folder numbers are stored in 16 bits; stopping here keeps the highest at 65534, so
        // none wraps round to another folder's number.
        if (b.subFolders.size() >= 65535) break;
        const std::string rel = relative.empty() ? s : relative + "/" + s;
        b.subFolders.push_back(rel);
        addFolder(listed, rel, depth + 1);
    }
}

}  // namespace

int listImageBrowseFolder(const std::string &folder) {
    ImageBrowseState &b = imageBrowse;
    clearImageBrowseListing();
    b.listedFolder = folder;
    // The old listing is cleared before this check, so a folder that cannot be read leaves no
    // records of the previous one behind.
    if (!mediaDir(folder.c_str())) return -1;
    addFolder(folder, std::string(), 0);
    if (b.display & kImageFolderCounts)
        for (ImageBrowseFolder &f : b.folders) countDirFiles(joinPath(folder, f.name).c_str(), &f.files, &f.images);
    // Comes last, when all records of the folder and its sub-folders are in place.
    sortImagePositionMap();
    return int(b.records.size());
}

// Points the library at the folder that holds the file, then lets it make the icon: with "/data"
// listed and sub-folder "a/b", the browse path is "/data/a/b". An index out of range gives 0 and
// changes nothing.
int makeImageBrowseIcon(int record, int flag) {
    ImageBrowseState &b = imageBrowse;
    if (record < 0 || record >= int(b.records.size())) return 0;
    BrowseImageRecord &r = b.records[size_t(record)];
    std::string folder = b.listedFolder;
    if (r.subFolder && r.subFolder < b.subFolders.size()) folder = joinPath(folder, b.subFolders[r.subFolder]);
    setBrowsePath(folder.c_str());
    r.iconPalette = nullptr;
    // The browse path names the record's own folder already.
    const uint16_t sub = r.subFolder;
    // With its own number still set, the sub-folder would be named twice, by the path and by the
    // record. It is put back right after the call, whether that succeeds or not.
    r.subFolder = 0;
    const int ok = loadImageMakeIcon(&r, nullptr, nullptr, flag);
    r.subFolder = sub;
    if (ok > 0) keepPalette(record);
    else r.iconType = kStatusUnreadable;
    return ok;
}

// Unlike makeImageBrowseIcon, a failure here leaves the record's status alone and points the
// palette back at the kept copy.
int reloadImageBrowseIcon(int record) {
    ImageBrowseState &b = imageBrowse;
    if (record < 0 || record >= int(b.records.size())) return 0;
    BrowseImageRecord &r = b.records[size_t(record)];
    r.iconPalette = nullptr;
    const int ok = loadImageI(imageRecordPath(record).c_str(), &r, 0);
    if (ok > 0) keepPalette(record);
    else r.iconPalette = b.palettes[size_t(record)].data();
    return ok;
}

namespace {
// The callback of the running pass. The lambda given to the pass captures nothing, so it finds the
// callback here; a pass started from within another would replace it.
void (*gDrawn)(int record) = nullptr;
}

// The view holds raw pointers into the records and the position map, so `drawn` must not list a
// folder again or otherwise resize them while the pass runs.
int runImageBrowseIconPass(void (*drawn)(int), IconPassStats *stats) {
    ImageBrowseState &b = imageBrowse;
    if (b.records.empty()) return 0;
    std::string folder = b.listedFolder;
    // The listed folder serves for the whole pass; here the records keep their sub-folder numbers,
    // unlike in makeImageBrowseIcon.
    setBrowsePath(folder.c_str());
    IconPassView view{};
    view.records = b.records.data();
    view.recordCount = int(b.records.size());
    view.order = b.positionMap.data();
    view.visible = b.visibleCount;
    view.folders = int(b.folders.size());
    view.firstRow = b.firstRow;
    view.rows = b.rows;
    view.columns = b.columns;
    // A setting of zero or less still gives the pass one worker.
    view.workers = std::max(1, b.workers);
    view.displayMode = b.display;
    gDrawn = drawn;
    view.drawRecord = [](void *, int record) {
        if (record < 0 || record >= int(imageBrowse.records.size())) return;
        // The palette is copied before the callback runs, so drawing already uses the record's own
        // copy and the next icon cannot change it.
        if (imageBrowse.records[size_t(record)].icon) keepPalette(record);
        if (gDrawn) gDrawn(record);
    };
    IconPassStats own{};
    const int overflowed = runIconPass(&view, stats ? stats : &own);
    gDrawn = nullptr;
    return overflowed;
}
