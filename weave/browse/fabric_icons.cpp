// The fabric icon cache and the items of the fabric browser.
#include "browse/fabric_icons.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "browse/fabric_browse_scan.h"
#include "fabric_common/color_entry.h"
#include "fabric/current_file.h"
#include "fabric/tech_file.h"
#include "fabric/weft_blanket.h"
#include "iconio/md5_names.h"
#include "iconio/qiconio.h"
#include "qbase/random.h"
#include "qload_colour.h"

// The fabric browser window's hooks (its module fills them in).
int fabricBrowserWindowOpen();
void highlightFabricCursor(int on);

namespace {

// Cache state of the run: allowed until a set-up fails or the user is root;
// on once set up (path and descriptor kept).
int gCacheAllowed = 1;
char *gCachePath = nullptr;
DIR *gCacheStream = nullptr;
// Belongs to gCacheStream: closedir closes it, so it must not be closed on its own.
int gCacheFd = -1;
// Together with the process number this gives each temporary file of the run its own name.
int gTempCounter = 0;

bool cacheOn() { return gCachePath && gCacheFd >= 0; }

// Setting the pointers to null makes a second call harmless.
void freeItemPictures(FabricBrowseItem *item) {
    std::free(item->icon);
    item->icon = nullptr;
    std::free(item->palette);
    item->palette = nullptr;
}

// A folder we may keep entries in: a directory (a link the user made to one
// elsewhere counts as that directory), ours and writable. Prints the set-up's
// message otherwise.
bool acceptFolder(const char *path, const struct stat &st) {
    if (!S_ISDIR(st.st_mode)) {
        std::printf("Error: %s exists, but is not a directory!\n", path);
        return false;
    }
    if (st.st_uid != geteuid() || access(path, W_OK | X_OK) != 0) {
        std::printf("Error: %s exists, but we do not have write permission!\n", path);
        return false;
    }
    return true;
}

// The counterpart of get24 in the entry reader. Bits above the 24th are dropped, so 16777216 is
// stored as 0.
void put24(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

// A density's whole part (low 8 bits of the truncated value) and its first
// two decimals, cut.
void densityBytes(float density, uint8_t *whole, uint8_t *fraction) {
    // Infinite, undefined and huge values are stored as 0, because they cannot be converted to an
    // integer in a defined way.
    if (!std::isfinite(density) || std::fabs(density) >= 2147483647.0f) {
        *whole = *fraction = 0;
        return;
    }
    *whole = uint8_t(int64_t(density));
    // A density of 300.5 gives the bytes 44 (300 - 256) and 50. Subtracting the floor keeps the
    // fraction from going below 0, even for a negative density.
    const double f = (double(density) - std::floor(double(density))) * 100.0;
    *fraction = uint8_t(int(f));
}

// The full path of the item in the browse folder.
std::string itemPath(const FabricBrowseItem *item) {
    // Index 0, or one without a known sub-folder, means the browse folder itself. The cache
    // entry's name is made from this exact text, so a different spelling of the same path leads to
    // a different entry.
    std::string path = fabricBrowseFolder;
    if (item->subfolderIndex != 0 && item->subfolderIndex < fabricSubfolderCount &&
        fabricSubfolders[item->subfolderIndex]) {
        path += "/";
        path += fabricSubfolders[item->subfolderIndex];
    }
    path += "/";
    path += item->name ? item->name : "";
    return path;
}

// The browser's own snapshot, reused from file to file.
FabricSnapshot &browseSnapshot() {
    // Created on first use and kept until the program ends. Each read overwrites it, and the weave
    // source set by fillFabricBrowseItem points into it, so its contents count only until the next
    // file.
    static FabricSnapshot *snapshot = new FabricSnapshot;
    return *snapshot;
}

}  // namespace

// ---- The cache folder -------------------------------------------------------

const char *fabricIconFolder() {
    // Static so that the returned pointer outlives the call; the next call replaces the text.
    // Without HOME the result is empty, which createFabricIconCacheDir treats as a failure.
    static std::string folder;
    const char *home = std::getenv("HOME");
    folder = home ? std::string(home) + "/.qiconsF" : std::string();
    return folder.c_str();
}

// Returns a copy of the folder's path that the caller frees, or null. Each failure also clears
// gCacheAllowed, so later calls give up at once until resetFabricIconCache allows another try.
char *createFabricIconCacheDir() {
    if (geteuid() == 0) {
        std::printf("Running as root, fabric icon cache is not used\n");
        gCacheAllowed = 0;
        return nullptr;
    }
    if (!gCacheAllowed) return nullptr;
    const std::string path = fabricIconFolder();
    if (path.empty()) {
        gCacheAllowed = 0;
        return nullptr;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // Mode 0700 keeps other users out of the folder.
        if (mkdir(path.c_str(), 0700) != 0) {
            std::perror("Quillmark fabric icon dir creation");
            gCacheAllowed = 0;
            return nullptr;
        }
    } else if (!acceptFolder(path.c_str(), st)) {
        gCacheAllowed = 0;
        return nullptr;
    }
    // The sub-folders from 00 up: the missing ones are made, up to the first
    // that exists (a set-up of an earlier run), which must be ours.
    for (int i = 0; i < 256 && gCacheAllowed; ++i) {
        char sub[16];
        std::snprintf(sub, sizeof sub, "/%02x", i);
        const std::string subPath = path + sub;
        if (stat(subPath.c_str(), &st) == 0) {
            if (!acceptFolder(subPath.c_str(), st)) gCacheAllowed = 0;
            // A first run makes all 256 sub-folders, while a later one finds 00 and stops after a
            // single check.
            break;
        }
        if (mkdir(subPath.c_str(), 0700) != 0) {
            std::perror("Quillmark fabric icon subdir creation");
            gCacheAllowed = 0;
        }
    }
    return gCacheAllowed ? strdup(path.c_str()) : nullptr;
}

// Can be called repeatedly: an open cache returns 1 at once. The three cache variables are set
// together only after every step has worked, so cacheOn never sees half a set-up.
int openFabricIconCache() {
    if (cacheOn()) return 1;
    char *path = createFabricIconCacheDir();
    if (!path) return 0;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the stream takes over the descriptor. If fdopendir fails, the descriptor is still
    // ours and is closed below.
    DIR *stream = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!stream) {
        if (fd >= 0) close(fd);
        std::free(path);
        gCacheAllowed = 0;
        return 0;
    }
    gCachePath = path;
    gCacheStream = stream;
    gCacheFd = dirfd(stream);
    return 1;
}

// Serves as a yes-or-no test as well as for the path. The string belongs to the cache and is gone
// after resetFabricIconCache.
const char *getFabricIconCacheState() { return cacheOn() ? gCachePath : nullptr; }

// closedir also closes gCacheFd, which is therefore only set back to -1. A failed set-up is
// forgotten too, so the next openFabricIconCache tries again.
void resetFabricIconCache() {
    if (gCacheStream) closedir(gCacheStream);
    gCacheStream = nullptr;
    gCacheFd = -1;
    std::free(gCachePath);
    gCachePath = nullptr;
    gCacheAllowed = 1;
}

void fabricIconEntryName(const char *path, size_t length, char out[40]) {
    std::memset(out, 0, 40);
    // Copies the 32 hex digits of the MD5 sum and the closing zero. The rest of the 40 bytes is
    // room for insertHexDir to lengthen the name.
    std::memcpy(out, md5string(path ? path : "", path ? length : 0), 33);
    insertHexDir(out);
}

// ---- Entries ----------------------------------------------------------------

int readFabricIconCacheEntry(const char *path, FabricBrowseItem *item) {
    // The result is that of parseFabricIconCacheEntry: 1 for an icon, -1 for a file known to have
    // none, 0 for no usable entry. The caller must have set item->modifiedTime, as the age check
    // below needs it.
    if (!cacheOn() || !path || !item) return 0;
    char name[40];
    fabricIconEntryName(path, std::strlen(path), name);
    struct stat st;
    if (fstatat(gCacheFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return 0;
    const time_t now = std::time(nullptr);
    // An entry is used only if it is newer than the fabric file. Equal times count as too old,
    // since a file changed in the same second may differ from its entry. A file dated now or in
    // the future skips the check, as its date says nothing about which came first.
    if (item->modifiedTime < now && item->modifiedTime >= st.st_mtime) return 0;
    const int fd = openat(gCacheFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    // An entry is at most its header, 255 colours and 65535 icon bytes; one
    // byte more shows a longer file.
    constexpr off_t kMaxEntry = kFabricEntryHeader + 255 * 3 + 65535;
    struct stat opened;
    // The length is taken from the opened file, because another process may have renamed a new
    // entry into place since the first check.
    const off_t length = fstat(fd, &opened) == 0 ? std::min<off_t>(opened.st_size, kMaxEntry + 1) : 0;
    // At least one byte is reserved so that the parser gets a valid pointer even for an empty
    // file, which it then refuses by size.
    std::vector<uint8_t> data(size_t(std::max<off_t>(length, 1)));
    size_t size = 0;
    while (size < size_t(length)) {
        const ssize_t n = read(fd, data.data() + size, size_t(length) - size);
        // A read cut off by a signal is repeated, and a short read goes on where it stopped. If
        // the file ends early, the parser sees only the bytes that arrived.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += size_t(n);
    }
    close(fd);
    return parseFabricIconCacheEntry(data.data(), size, item);
}

// An item without an icon gives the six-byte entry of version 0, which later reads report as -1.
// Returns 1 only once the entry stands under its final name. The item's iconFormat must be 1 in
// both cases.
int writeFabricIconCacheEntryForPath(const char *path, const FabricBrowseItem *item) {
    if (!item || !path || item->iconFormat != 1 || !cacheOn()) return 0;
    std::vector<uint8_t> bytes(6);
    std::memcpy(bytes.data(), "Ficon", 5);
    if (item->icon) {
        bytes.resize(kFabricEntryHeader);
        uint8_t *h = bytes.data();
        h[5] = 4;
        put24(h + 6, item->weaveWidth);
        put24(h + 9, item->weaveHeight);
        // 255 stands for 100 shafts or more; the exact number is lost, and the reader uses the
        // weave width for it.
        h[12] = item->shafts < 100 ? uint8_t(item->shafts) : 255;
        put24(h + 13, item->totalEnds);
        put24(h + 16, item->imageWidth);
        put24(h + 19, item->imageHeight);
        put24(h + 22, item->warpThreads);
        put24(h + 25, item->weftThreads);
        put24(h + 28, item->spacingCount1);
        put24(h + 31, item->spacingCount2);
        h[34] = uint8_t(item->flags >> 8);
        h[35] = uint8_t(item->flags);
        h[36] = item->imageColors;
        h[37] = item->warpColors;
        h[38] = item->weftColors;
        densityBytes(item->warpDensity, h + 39, h + 40);
        densityBytes(item->weftDensity, h + 41, h + 42);
        h[43] = item->iconWidth;
        h[44] = item->iconHeight;
        h[45] = item->iconSource;
        h[46] = item->iconFormat;
        h[47] = item->paletteCount;
        h[48] = uint8_t(item->iconSize >> 8);
        h[49] = uint8_t(item->iconSize);
        // A missing palette is written as zeros of the same length, because the reader finds the
        // icon bytes by counting past paletteCount colours.
        if (item->paletteCount && item->palette)
            bytes.insert(bytes.end(), item->palette, item->palette + size_t(item->paletteCount) * 3);
        else
            bytes.resize(bytes.size() + size_t(item->paletteCount) * 3, 0);
        bytes.insert(bytes.end(), item->icon, item->icon + item->iconSize);
    } else {
        bytes[5] = 0;
    }
    char name[40];
    fabricIconEntryName(path, std::strlen(path), name);
    // Whole in a temporary file of the sub-folder, then renamed into place:
    // a reader (this program, its icon children, another copy of it) never
    // sees a mixed or half-written entry.
    char temp[96];
    // The first two characters of the name are its sub-folder, so a name in 3f gives something
    // like 3f/.tmp4711.1. Being in the same folder, the file can be renamed without crossing file
    // systems.
    std::snprintf(temp, sizeof temp, "%.2s/.tmp%ld.%d", name, long(getpid()), ++gTempCounter);
    // O_EXCL makes this fail if the name is already taken, so a file that is there is never
    // overwritten.
    const int fd = openat(gCacheFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // Some write errors are only reported on closing, so a failed close also keeps the entry from
    // being put in place.
    if (close(fd) != 0) ok = false;
    if (ok && renameat(gCacheFd, temp, gCacheFd, name) == 0) return 1;
    unlinkat(gCacheFd, temp, 0);
    return 0;
}

// Builds the path from the current browse folder, so the item must still belong to that folder.
// Callers that have the path at hand use the other function.
int writeFabricIconCacheEntry(const FabricBrowseItem *item) {
    if (!item || !item->name) return 0;
    return writeFabricIconCacheEntryForPath(itemPath(item).c_str(), item);
}

// ---- Items ------------------------------------------------------------------

int drawFabricBrowseIcon(const char *path, FabricBrowseItem *item) {
    if (!item) return 0;
    freeItemPictures(item);
    const int r = readFabricIconCacheEntry(path, item);
    if (r == 1) return 1;
    // The cache already knows that this file gives no icon, so the file itself is not looked at
    // again.
    if (r < 0) return 0;
    // Without an entry the answer is only whether this is a fabric file. A result other than 0
    // therefore does not promise an icon; item->icon is still null here.
    return isFabricFile(path);
}

// Has to come before makeFabricIcon: it sets the weave source and the largest icon size that the
// drawing works with. The bits are borrowed from the snapshot, which must stay unchanged until the
// icon is made.
void fillFabricBrowseItem(FabricBrowseItem *item, FabricSnapshot *s) {
    if (!item || !s) return;
    // The item's numbers are unsigned, so a negative size becomes 0 rather than a huge one.
    item->weaveWidth = uint32_t(std::max(0, s->weave.matrix.width));
    item->weaveHeight = uint32_t(std::max(0, s->weave.matrix.height));
    item->shafts = uint32_t(std::max(0, s->weave.shafts));
    item->totalEnds = s->techCount;
    item->warpDensity = s->warpDensity;
    item->weftDensity = s->weftDensity;
    item->imageWidth = uint32_t(std::max(0, s->imageWidth));
    item->imageHeight = uint32_t(std::max(0, s->imageHeight));
    item->imageColors = s->imageColorCount;
    item->warpThreads = uint32_t(s->patterns[0].sequence.size());
    item->weftThreads = uint32_t(s->patterns[1].sequence.size());
    item->warpColors = s->colorCount[0];
    item->weftColors = s->colorCount[1];
    item->spacingCount1 = uint32_t(std::max(0, s->dentingCount));
    item->spacingCount2 = uint32_t(std::max(0, s->regulatorCount));
    item->flags = s->flags;
    setFabricIconWeaveSource(s->weave.matrix.bits, s->weave.matrix.bytesPerRow);
    item->iconSource = 0;
    // This is the box to fill; makeFabricIcon replaces it with the size it really used.
    item->iconWidth = item->iconHeight = kFabricIconSize;
}

// Reads the file, draws its icon and caches it, returning 1 on success. A negative read result is
// remembered in the cache, while 0 leaves no entry, so that such a file is tried again next time.
int tryFabricBrowseFile(const char *path, FabricBrowseItem *item) {
    if (!path || !item) return 0;
    if (imageBrowseDebug()) std::printf("fabric browse try %s\n", path);
    FabricSnapshot &snapshot = browseSnapshot();
    const int r = readFabricSnapshotFile(path, &snapshot);
    if (r < 0) {
        // The writer accepts only format 1, and the freed icon makes it write the short entry for
        // a file without a picture.
        item->iconFormat = 1;
        freeItemPictures(item);
        writeFabricIconCacheEntryForPath(path, item);
        return 0;
    }
    if (r == 0) return 0;
    fillFabricBrowseItem(item, &snapshot);
    // Storing is switched off here because makeFabricIcon would take the path from the item's
    // name. The entry is written below under the path that was given.
    if (!makeFabricIcon(item, &snapshot, nullptr, 0, 0, 0, 0)) return 0;
    writeFabricIconCacheEntryForPath(path, item);
    return 1;
}

int makeFabricBrowseIcon(const char *path, FabricBrowseItem *item, uint32_t *totalEndsOut) {
    if (!path || !item) return 0;
    if (imageBrowseDebug()) std::printf("fabric browse try %s\n", path);
    FabricSnapshot &snapshot = browseSnapshot();
    if (readTechFile(path, &snapshot) <= 0) return 0;
    if (totalEndsOut) *totalEndsOut = snapshot.techCount;
    // One pick of warp only.
    BitMatrix &m = snapshot.weave.matrix;
    // The weave is replaced by a single row below, so the matrix must already have memory for one
    // row of at least one byte.
    if (!m.bits || m.bytesPerRow < 1 || m.capHeight < 1 || snapshot.patterns[0].sequence.empty()) return 0;
    if (snapshot.patterns[1].sequence.empty()) snapshot.patterns[1].sequence.push_back(0);
    // One weft thread and a weave height of 1 make the repeat one pick high, so the icon is a
    // strip of the warp colours.
    snapshot.patterns[1].sequence.resize(1);
    m.height = 1;
    // A single warp thread gets a weave 8 ends wide, which makes the strip 8 threads long.
    // Otherwise a width of 1 lets the warp's colour period alone decide the length.
    m.width = snapshot.patterns[0].sequence.size() == 1 ? 8 : 1;
    if (m.width > m.capWidth) m.width = 1;
    // All eight ends are up, so no weft shows. This changes the shared snapshot, whose weave is no
    // longer that of the file from here on.
    m.bits[0] = 0xFF;
    fillFabricBrowseItem(item, &snapshot);
    if (!makeFabricIcon(item, &snapshot, nullptr, 0, 0, 0, 0)) return 0;
    writeFabricIconCacheEntryForPath(path, item);
    return 1;
}

// Frees what the item owns but not the item itself, which may be an element of an array. A second
// call does nothing more.
void freeFabricBrowseItem(FabricBrowseItem *item) {
    if (!item) return;
    std::free(item->name);
    item->name = nullptr;
    freeItemPictures(item);
    item->subfolderIndex = 0;
}

// The target's old name and pictures are freed first, so it must be a valid item and not raw
// memory. Copying an item onto itself is ignored, as that would free the source.
void copyFabricBrowseItem(const FabricBrowseItem *src, FabricBrowseItem *dst) {
    if (!src || !dst || src == dst) return;
    std::free(dst->name);
    freeItemPictures(dst);
    *dst = *src;
    // The assignment above copied the source's pointers. Each one is replaced so that two items
    // never own the same memory. If memory runs out a pointer stays null while the size and colour
    // count keep their values, so users must test the pointer.
    dst->name = src->name ? strdup(src->name) : nullptr;
    dst->icon = nullptr;
    dst->palette = nullptr;
    if (src->icon) {
        dst->icon = static_cast<uint8_t *>(std::malloc(src->iconSize ? src->iconSize : 1));
        if (dst->icon) std::memcpy(dst->icon, src->icon, src->iconSize);
    }
    if (src->palette && src->paletteCount) {
        dst->palette = static_cast<uint8_t *>(std::malloc(size_t(src->paletteCount) * 3));
        if (dst->palette) std::memcpy(dst->palette, src->palette, size_t(src->paletteCount) * 3);
    }
}

// Gives the flags of the browser's current item if it is the file now open, and 1 in every other
// case. That is bit 0, the same bit storeFabricIcon sets.
uint16_t findFabricIconCacheFile() {
    if (!fabricBrowserWindowOpen()) return 1;
    if (fabricBrowseCurrentPosition < fabricFolderCount) return 1;
    const int i = fabricBrowseCurrentItem;
    if (i < 0 || i >= fabricItemCount || !fabricItems) return 1;
    if (fabricItemPath(i) != currentFile.fileName) return 1;
    return fabricItems[i].flags;
}

// Gives the current item a picture made from RGB pixels, three bytes each and without row padding.
// Each side is at most 255, as the item keeps its size in bytes.
void storeFabricIcon(const uint8_t *rgb, int width, int height) {
    if (!rgb || width < 1 || height < 1 || width > 255 || height > 255) return;
    const int i = fabricBrowseCurrentItem;
    if (!fabricItems || i < 0 || i >= fabricItemCount) return;
    FabricBrowseItem *item = &fabricItems[i];
    const size_t pixels = size_t(width) * size_t(height);
    uint8_t *index = static_cast<uint8_t *>(std::malloc(pixels));
    if (!index) return;
    unsigned char quantized[256 * 3] = {};
    int count = kFabricIconColours;
    colorQuantize(rgb, width * 3, index, width, width, height, quantized, 0, &count);
    count = std::clamp(count, 1, 255);
    uint8_t *palette = static_cast<uint8_t *>(std::malloc(size_t(count) * 3));
    if (!palette) {
        std::free(index);
        return;
    }
    std::memcpy(palette, quantized, size_t(count) * 3);
    int packed = 0;
    unsigned char *icon = compressIconData(index, int(pixels), &packed);
    std::free(index);
    if (!icon) {
        std::free(palette);
        return;
    }
    // The old pictures are freed only now that the new ones are complete, so each failure above
    // leaves the item as it was.
    freeItemPictures(item);
    item->iconWidth = uint8_t(width);
    item->iconHeight = uint8_t(height);
    item->iconFormat = 1;
    item->paletteCount = uint8_t(count);
    item->palette = palette;
    item->icon = icon;
    item->iconSize = uint16_t(packed);
    highlightFabricCursor(1);
    // Set before the entry is written, so that the mark is kept in the cache as well.
    item->flags |= 1;
    writeFabricIconCacheEntry(item);
}

void trimFabricIconCacheSometimes() {
    if (!cacheOn()) return;
    // The lowest four bits are all zero in about one call of 16, so most calls cost nothing.
    if ((qbase::qRandom() & 15) == 0) clearFabricIconCache(0);
}

// Each call handles one of the 256 sub-folders, picked at random, so the cache is thinned out
// little by little and not emptied at once.
void clearFabricIconCache(int ageDays) {
    if (!cacheOn()) return;
    const time_t now = std::time(nullptr);
    std::printf("Please wait, clearing fabric icon cache...\n");
    std::fflush(stdout);
    char sub[8];
    std::snprintf(sub, sizeof sub, "%02x", int(qbase::qRandom() & 0xFF));
    const std::string folder = std::string(gCachePath) + "/" + sub;
    const int fd = openat(gCacheFd, sub, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 && mediaDir(folder.c_str()) ? fdopendir(fd) : nullptr;
    // When no stream took over the descriptor it still has to be closed here.
    if (!dir && fd >= 0) close(fd);
    if (dir) {
        while (const dirent *e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            struct stat st;
            // Links are looked at themselves and not followed, so the next test passes over them.
            if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) break;
            if (!S_ISREG(st.st_mode)) continue;
            // Counts whole days since the last access: 47 hours are 1 day and stay when ageDays is
            // 2. With 0 an entry goes even if it was just used.
            if ((now - st.st_atime) / 86400 < ageDays) continue;
            if (faccessat(dirfd(dir), e->d_name, W_OK, AT_EACCESS) != 0 || st.st_uid != geteuid()) continue;
            unlinkat(dirfd(dir), e->d_name, 0);
        }
        closedir(dir);
    }
    std::printf("Clearing fabric icon cache finished.\n");
    std::fflush(stdout);
}
