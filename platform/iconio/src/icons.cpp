// Icons of picture files: made through libQload with a nearest-neighbour
// reduction, kept zlib-compressed in the image records and in the per-user
// icon cache, one file per picture and modification time, named after both
// and checked against the picture's path, size and modification time when
// read again (older ones go with the cache's age limit).
//
// Cache file (native byte order, private to this machine): "QIC1", the path
// length and path, the modification time (int64) and size (uint64) of the
// picture, width, height, dpi x and y (uint32 each), format, colours, icon
// width, icon height, colour type and icon type (one byte each), palette
// entry count and packed length (uint16 each), the palette (3 bytes an
// entry) and the packed icon.
#include "iconio/qiconio.h"

#include "internal.h"
#include "qbase/openfile.h"
#include "qload.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kIconSide = 96;
constexpr size_t kBandBytes = size_t(1) << 20;  // pixel rows held at once
constexpr size_t kMaxCacheFile = 1 << 20;

unsigned char gOwnCmap[8192];
void *gCmap = nullptr;
BrowseImageData *gKept = nullptr;  // the pixels of the last full load

unsigned char *cmapBuffer(void *given)
{
    if (given) return static_cast<unsigned char *>(given);
    return gCmap ? static_cast<unsigned char *>(gCmap) : gOwnCmap;
}

// The cache file's name: FNV-1a of the path and the modification time.
std::string cacheName(const std::string &path, const struct stat &st)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char name[48];
    std::snprintf(name, sizeof name, "i%016llx_%llx.qic", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(st.st_mtime));
    return name;
}

// What an icon holds besides the record's own fields.
struct Icon {
    uint32_t width = 0, height = 0, dpiX = 0, dpiY = 0;
    uint8_t format = 0, colours = 0, iconWidth = 0, iconHeight = 0, colourType = 0, iconType = 4;
    std::vector<unsigned char> palette;  // 3 bytes an entry
    std::vector<unsigned char> packed;
};

template <class T> void put(std::string &out, T v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }

std::string encode(const std::string &path, const struct stat &st, const Icon &icon)
{
    std::string out = "QIC1";
    put(out, uint32_t(path.size()));
    out += path;
    put(out, int64_t(st.st_mtime));
    put(out, uint64_t(st.st_size));
    for (uint32_t v : {icon.width, icon.height, icon.dpiX, icon.dpiY}) put(out, v);
    for (uint8_t v : {icon.format, icon.colours, icon.iconWidth, icon.iconHeight, icon.colourType, icon.iconType})
        put(out, v);
    put(out, uint16_t(icon.palette.size() / 3));
    put(out, uint16_t(icon.packed.size()));
    out.append(reinterpret_cast<const char *>(icon.palette.data()), icon.palette.size());
    out.append(reinterpret_cast<const char *>(icon.packed.data()), icon.packed.size());
    return out;
}

// A cache entry read whole into one block, checked against the picture's
// path and state; its pixels and palette are then moved into place in the
// same block, which becomes the record's icon (one read, one allocation).
struct EntryHead {
    uint32_t width = 0, height = 0, dpiX = 0, dpiY = 0;
    uint8_t format = 0, colours = 0, iconWidth = 0, iconHeight = 0, colourType = 0, iconType = 4;
    uint16_t entries = 0, packed = 0;
    size_t paletteAt = 0, packedAt = 0;
};

template <class T> bool takeRaw(const unsigned char *data, size_t size, size_t &pos, T *v)
{
    if (size - pos < sizeof *v) return false;
    std::memcpy(v, data + pos, sizeof *v);
    pos += sizeof *v;
    return true;
}

// The head of the entry of `path` as it is now, or false: `have` bytes of
// the entry's `size` are at data (at least its head and palette); every
// length is bounded by the entry's size.
bool parseEntryHead(const unsigned char *data, size_t have, size_t size, const std::string &path,
                    const struct stat &st, EntryHead *h)
{
    size_t pos = 4;
    uint32_t pathLen = 0;
    if (have > size || have < 4 || std::memcmp(data, "QIC1", 4) != 0 || !takeRaw(data, have, pos, &pathLen))
        return false;
    if (pathLen != path.size() || have - pos < pathLen || std::memcmp(data + pos, path.data(), pathLen) != 0)
        return false;
    pos += pathLen;
    int64_t mtime = 0;
    uint64_t fileSize = 0;
    if (!takeRaw(data, have, pos, &mtime) || !takeRaw(data, have, pos, &fileSize)) return false;
    if (mtime != int64_t(st.st_mtime) || fileSize != uint64_t(st.st_size)) return false;
    if (!takeRaw(data, have, pos, &h->width) || !takeRaw(data, have, pos, &h->height) ||
        !takeRaw(data, have, pos, &h->dpiX) || !takeRaw(data, have, pos, &h->dpiY) ||
        !takeRaw(data, have, pos, &h->format) || !takeRaw(data, have, pos, &h->colours) ||
        !takeRaw(data, have, pos, &h->iconWidth) || !takeRaw(data, have, pos, &h->iconHeight) ||
        !takeRaw(data, have, pos, &h->colourType) || !takeRaw(data, have, pos, &h->iconType) ||
        !takeRaw(data, have, pos, &h->entries) || !takeRaw(data, have, pos, &h->packed))
        return false;
    if (h->entries > 256 || h->packed == 0 || size - pos != size_t(h->entries) * 3 + h->packed) return false;
    if (have - pos < size_t(h->entries) * 3) return false;
    h->paletteAt = pos;
    h->packedAt = pos + size_t(h->entries) * 3;
    return true;
}

// The record's fields from an icon (the icon data and palette set by the
// caller).
void setFields(BrowseImageRecord *record, const struct stat &st, uint32_t width, uint32_t height, uint32_t dpiX,
               uint32_t dpiY, uint8_t format, uint8_t colours, uint8_t iconWidth, uint8_t iconHeight,
               uint8_t colourType, uint8_t iconType)
{
    record->size = uint64_t(st.st_size);
    record->time = int32_t(st.st_mtime);
    record->width = width;
    record->height = height;
    record->dpiX = dpiX;
    record->dpiY = dpiY;
    record->format = format;
    record->colours = colours;
    record->iconWidth = iconWidth;
    record->iconHeight = iconHeight;
    record->colourType = colourType;
    record->iconType = iconType;
}

// Hands the icon block (packed pixels, then 768 palette bytes when `own`)
// to the record; the caller's palette buffer gets the palette too.
void takeIcon(BrowseImageRecord *record, unsigned char *block, size_t packed, bool own, void *cmap)
{
    std::free(record->icon);
    record->icon = block;
    record->packedLength = uint16_t(packed);
    unsigned char *pal = cmapBuffer(cmap);
    std::memset(pal, 0, 768);
    if (own) std::memcpy(pal, block + packed, 768);
    record->iconPalette = own ? block + packed : pal;
}

// Puts the icon into the record: the packed pixels and, behind them, the
// record's own copy of the palette (all 256 entries), so that every record
// of a listing keeps its colours; freeImageI frees both with the icon.
bool fill(BrowseImageRecord *record, const Icon &icon, const struct stat &st, void *cmap)
{
    const size_t own = icon.palette.empty() ? 0 : 768;
    unsigned char *packed = static_cast<unsigned char *>(std::calloc(1, icon.packed.size() + own));
    if (!packed) return false;
    std::memcpy(packed, icon.packed.data(), icon.packed.size());
    if (own) std::memcpy(packed + icon.packed.size(), icon.palette.data(), std::min<size_t>(icon.palette.size(), 768));
    takeIcon(record, packed, icon.packed.size(), own != 0, cmap);
    setFields(record, st, icon.width, icon.height, icon.dpiX, icon.dpiY, icon.format, icon.colours, icon.iconWidth,
              icon.iconHeight, icon.colourType, icon.iconType);
    return true;
}

// Opens `path` with the detected loader or, failing that, the others in
// rising order (a result of 8 ends the search). The loader stays open.
int openLoader(const char *path, int *type, int *w, int *h, int *dpiX, int *dpiY, unsigned char *palette,
               char *bottomUp)
{
    const int count = returnLoaderFunctions(-1, nullptr);
    const int detected = returnLoaderFunctions(0, path);
    auto attempt = [&]() {
        TryLoadFn tryLoad = getTryLoad();
        if (!tryLoad) return -1;
        int mulX = 1, mulY = 1, firstPart = 0;
        char info[512] = {};
        *type = LOADER_RGB;
        return tryLoad(path, type, w, h, dpiX, dpiY, &mulX, &mulY, palette, info, bottomUp, &firstPart, 1);
    };
    if (detected >= 1 && detected < count) {
        const int r = attempt();
        if (r == LOADER_OK) return detected;
        if (r == LOADER_STOP) return 0;
    }
    for (int i = 1; i < count; ++i) {
        if (i == detected || returnLoaderFunctions(i, path) < 0) continue;
        const int r = attempt();
        if (r == LOADER_OK) return i;
        if (r == LOADER_STOP) break;
    }
    return 0;
}

// Reads the open loader's rows band by band and keeps the icon's samples.
bool reduce(int type, int w, int h, bool bottomUp, const unsigned char *loaderPalette, Icon *icon,
            BrowseImageData *kept)
{
    int64_t bpl;
    switch (type) {
    case LOADER_BILEVEL: bpl = (int64_t(w) + 7) / 8; break;
    case LOADER_INDEXED: bpl = w; break;
    case LOADER_RGB: bpl = 3 * int64_t(w); break;
    case LOADER_RGBA: bpl = 4 * int64_t(w); break;
    default: return false;
    }
    if (w < 1 || h < 1 || bpl > INT32_MAX) return false;
    const int side = std::max(w, h);
    const int iw = side <= kIconSide ? w : std::max(1, int(int64_t(w) * kIconSide / side));
    const int ih = side <= kIconSide ? h : std::max(1, int(int64_t(h) * kIconSide / side));
    const bool indexed = type == LOADER_BILEVEL || type == LOADER_INDEXED;
    const int iconBpl = indexed ? iw : 3 * iw;
    std::vector<unsigned char> pixels(size_t(iconBpl) * size_t(ih));
    std::vector<int> columns(static_cast<size_t>(iw));
    for (int x = 0; x < iw; ++x) columns[size_t(x)] = int((2 * int64_t(x) + 1) * w / (2 * int64_t(iw)));
    // The picture row of icon row y; rising with y, one picture row for at
    // most one icon row. The rows come top-down or, bottom-up, the other way.
    auto sourceRow = [h, ih](int y) { return (2 * int64_t(y) + 1) * h / (2 * int64_t(ih)); };
    int next = bottomUp ? ih - 1 : 0;

    const int64_t bandRows = std::clamp<int64_t>(int64_t(kBandBytes) / bpl, 1, h);
    // Kept by the thread from one picture to the next: the loader writes
    // every row it delivers, and the pages are already there.
    thread_local std::vector<unsigned char> band;
    try {
        if (band.size() < size_t(bandRows * bpl)) band.resize(size_t(bandRows * bpl));
    } catch (...) {
        return false;
    }
    LoadBandFn loadBand = getLoadBand();
    if (!loadBand) return false;
    // The whole picture for the preview, when asked for and when it can be
    // had (without it the icon is still made).
    if (kept) {
        const uint64_t bytes = uint64_t(bpl) * uint64_t(h);
        kept->pixels = bytes <= (uint64_t(1) << 31) ? static_cast<unsigned char *>(std::malloc(size_t(bytes))) : nullptr;
        kept->width = w;
        kept->height = h;
        kept->type = type;
        kept->bytesPerRow = int(bpl);
        std::memcpy(kept->palette, loaderPalette, 768);
    }
    int maxIndex = 0;
    for (int64_t first = 0; first < h; first += bandRows) {
        const int rows = int(std::min<int64_t>(bandRows, h - first));
        if (loadBand(band.data(), rows, int(bpl)) != LOADER_OK) return false;
        for (int r = 0; r < rows; ++r) {
            const unsigned char *row = band.data() + size_t(r) * size_t(bpl);
            if (type == LOADER_INDEXED)
                for (int x = 0; x < w; ++x) maxIndex = std::max<int>(maxIndex, row[x]);
            const int64_t fileRow = first + r;
            const int64_t picRow = bottomUp ? h - 1 - fileRow : fileRow;
            if (kept && kept->pixels) std::memcpy(kept->pixels + size_t(picRow) * size_t(bpl), row, size_t(bpl));
            if (next < 0 || next >= ih || sourceRow(next) != picRow) continue;
            const int y = next;
            next += bottomUp ? -1 : 1;
            unsigned char *out = pixels.data() + size_t(y) * size_t(iconBpl);
            for (int x = 0; x < iw; ++x) {
                const int sx = columns[size_t(x)];
                switch (type) {
                case LOADER_BILEVEL: out[x] = (row[sx >> 3] & (0x80 >> (sx & 7))) ? 0 : 1; break;
                case LOADER_INDEXED: out[x] = row[sx]; break;
                case LOADER_RGB: std::memcpy(out + 3 * x, row + 3 * sx, 3); break;
                default: {  // over white
                    const unsigned char *p = row + 4 * sx;
                    for (int c = 0; c < 3; ++c) out[3 * x + c] = uint8_t((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
                }
                }
            }
        }
    }
    if (type == LOADER_BILEVEL) {
        icon->palette = {0, 0, 0, 255, 255, 255};
        icon->colours = 2;
    } else if (type == LOADER_INDEXED) {
        icon->palette.assign(loaderPalette, loaderPalette + 768);
        icon->colours = uint8_t((maxIndex + 1) & 0xff);  // 256 is kept as 0
    } else {
        icon->palette.clear();
        icon->colours = 0;
    }
    icon->iconWidth = uint8_t(iw);
    icon->iconHeight = uint8_t(ih);
    icon->iconType = indexed ? 1 : 2;
    uLongf packedSize = compressBound(uLong(pixels.size()));
    icon->packed.resize(packedSize);
    if (compress2(icon->packed.data(), &packedSize, pixels.data(), uLong(pixels.size()), Z_BEST_SPEED) != Z_OK ||
        packedSize > 0xffff)
        return false;
    icon->packed.resize(packedSize);
    return true;
}

// The path the cache knows a picture by.
std::string canonical(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
}

void setPictureFields(Icon *icon, int w, int h, int dpiX, int dpiY, int format, int type)
{
    icon->width = uint32_t(w);
    icon->height = uint32_t(h);
    icon->dpiX = uint32_t(std::max(0, dpiX));
    icon->dpiY = uint32_t(std::max(0, dpiY));
    icon->format = uint8_t(format);
    icon->colourType = uint8_t(type);
}

// Puts a made icon into the record and into the cache (for loadImageI, here
// and in other processes; an icon that cannot be cached is still the
// caller's). False when the record's block cannot be had.
bool storeIcon(BrowseImageRecord *record, const Icon &icon, const struct stat &st, void *cmap, const std::string &key)
{
    if (!fill(record, icon, st, cmap)) return false;
    const char *dir = imageIconCacheDir();
    if (*dir && qiconio::ownFolder(dir)) qiconio::writeAtomically(dir, cacheName(key, st), encode(key, st, icon), false);
    return true;
}

}  // namespace

std::string &qiconio::browsePath()
{
    static std::string path;
    return path;
}

std::string qiconio::browseFolder()
{
    std::string folder = browsePath().empty() ? std::string(".") : browsePath();
    struct stat st;
    if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? "." : folder.substr(0, slash == 0 ? 1 : slash);
    }
    return folder;
}

bool qiconio::probeImage(const std::string &path, BrowseImageRecord *record)
{
    int type = LOADER_RGB, w = 0, h = 0, dpiX = 0, dpiY = 0;
    unsigned char palette[768] = {};
    char bottomUp = 0;
    const int format = openLoader(path.c_str(), &type, &w, &h, &dpiX, &dpiY, palette, &bottomUp);
    if (format <= 0) return false;
    if (EndLoadFn end = getEndLoad()) end();
    record->width = uint32_t(std::max(0, w));
    record->height = uint32_t(std::max(0, h));
    record->dpiX = uint32_t(std::max(0, dpiX));
    record->dpiY = uint32_t(std::max(0, dpiY));
    record->format = uint8_t(format);
    record->colourType = uint8_t(type);
    return true;
}

bool qiconio::recordUnread(const BrowseImageRecord *record)
{
    return record && !record->icon && record->format == 0 && record->iconType != 6;
}

const BrowseImageData *getBrowseImageData() { return gKept; }

void freeBrowseImageData()
{
    if (!gKept) return;
    std::free(gKept->pixels);
    delete gKept;
    gKept = nullptr;
}

int getImageIconSize() { return kIconSide; }

void setImageBrowseCmap(void *buffer) { gCmap = buffer; }

// The folder is kept without a trailing separator ("/" alone stays), as a
// listing keeps it, so getImageBrowsePath gives the same text either way.
void setBrowsePath(const char *folder)
{
    std::string &path = qiconio::browsePath();
    path = folder ? folder : "";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}

int loadImageI(const char *path, BrowseImageRecord *record, int)
{
    if (!path || !*path || !record) return 0;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return qiconio::loadCachedIcon(canonical(path), st, record) ? 1 : 0;
}

bool qiconio::loadCachedIcon(const std::string &key, const struct stat &st, BrowseImageRecord *record)
{
    const char *dir = imageIconCacheDir();
    if (!*dir) return false;
    const std::string file = std::string(dir) + "/" + cacheName(key, st);
    const int fd = qbase::openRegularFile(file, O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat fs;
    if (fstat(fd, &fs) != 0 || fs.st_size < 8 || uint64_t(fs.st_size) > kMaxCacheFile) {
        close(fd);
        return false;
    }
    const size_t size = size_t(fs.st_size);
    // The head (and usually the palette) into a buffer here; the packed
    // pixels straight into the record's block, the palette behind them.
    auto readFully = [fd](unsigned char *to, size_t want) {
        size_t got = 0;
        while (got < want) {
            const ssize_t n = read(fd, to + got, want - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        return got;
    };
    unsigned char head[4096];
    const size_t first = std::min(size, sizeof head);
    EntryHead h;
    // The head's fields end before the palette; a path too long for the
    // buffer reads the whole entry.
    std::vector<unsigned char> whole;
    const unsigned char *data = head;
    if (readFully(head, first) != first) {
        close(fd);
        return false;
    }
    uint32_t pathLen = 0;
    if (first >= 8) std::memcpy(&pathLen, head + 4, 4);
    if (first < size && size_t(pathLen) + 64 + 768 > sizeof head) {
        whole.assign(head, head + first);
        whole.resize(size);
        if (readFully(whole.data() + first, size - first) != size - first) {
            close(fd);
            return false;
        }
        data = whole.data();
    }
    // Parse as if the whole entry were there: only the head's lengths are
    // read before the packed pixels.
    const size_t have = data == head ? first : size;
    if (!parseEntryHead(data, have, size, key, st, &h)) {
        close(fd);
        return false;
    }
    auto *block = static_cast<unsigned char *>(std::malloc(size_t(h.packed) + 768));
    if (!block) {
        close(fd);
        return false;
    }
    const bool own = h.entries > 0;
    unsigned char palette[768] = {};
    std::memcpy(palette, data + h.paletteAt, size_t(h.entries) * 3);
    const size_t inHand = have > h.packedAt ? std::min<size_t>(have - h.packedAt, h.packed) : 0;
    std::memcpy(block, data + h.packedAt, inHand);
    const size_t rest = size_t(h.packed) - inHand;
    const bool complete = rest == 0 || readFully(block + inHand, rest) == rest;
    close(fd);
    if (!complete) {
        std::free(block);
        return false;
    }
    if (own) std::memcpy(block + h.packed, palette, 768);
    takeIcon(record, block, h.packed, own, nullptr);
    setFields(record, st, h.width, h.height, h.dpiX, h.dpiY, h.format, h.colours, h.iconWidth, h.iconHeight,
              h.colourType, h.iconType);
    return true;
}

std::string qiconio::canonicalPath(const std::string &path) { return canonical(path); }

namespace {

// Opens the record's file once and makes its icon; with largeMode >= 0 a
// picture that the display mode counts as large only gets its head read
// into the record (*large set), for the icon pass to hand it to a worker.
int makeIcon(BrowseImageRecord *record, void *cmap, void **out, int flag, int largeMode, bool *large)
{
    if (out) *out = nullptr;
    if (large) *large = false;
    if (!record || !record->name || !*record->name) return 0;
    const std::string path = browseRecordPath(record);
    record->nameLength = uint8_t(std::min<size_t>(std::strlen(record->name), 255));
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        record->iconType = 6;
        return 0;
    }
    int type = LOADER_RGB, w = 0, h = 0, dpiX = 0, dpiY = 0;
    unsigned char palette[768] = {};
    char bottomUp = 0;
    const int format = openLoader(path.c_str(), &type, &w, &h, &dpiX, &dpiY, palette, &bottomUp);
    if (format <= 0) {
        record->iconType = 6;
        return 0;
    }
    if (largeMode >= 0) {
        record->width = uint32_t(std::max(0, w));
        record->height = uint32_t(std::max(0, h));
        record->dpiX = uint32_t(std::max(0, dpiX));
        record->dpiY = uint32_t(std::max(0, dpiY));
        record->format = uint8_t(format);
        record->colourType = uint8_t(type);
        if (browseImageIsLarge(record, largeMode)) {
            if (EndLoadFn end = getEndLoad()) end();
            if (large) *large = true;
            return 0;
        }
    }
    Icon icon;
    const bool keep = flag == 0;
    if (keep) freeBrowseImageData();
    BrowseImageData *kept = keep ? new BrowseImageData{} : nullptr;
    const bool made = reduce(type, w, h, bottomUp != 0, palette, &icon, kept);
    if (kept && (!made || !kept->pixels)) {
        std::free(kept->pixels);
        delete kept;
        kept = nullptr;
    }
    if (kept) {
        gKept = kept;
        if (out) *out = kept->pixels;
    }
    if (EndLoadFn end = getEndLoad()) end();
    if (!made) {
        record->iconType = 6;
        return 0;
    }
    setPictureFields(&icon, w, h, dpiX, dpiY, format, type);
    return storeIcon(record, icon, st, cmap, canonical(path)) ? 1 : 0;
}

}  // namespace

// What a worker thread made of one picture: only the picture, the loaders
// (per thread) and the icon's own cache entry are touched (in the cache
// folder named when the picture was handed out); the record is the
// program's, in installWorkerIcon.
struct qiconio::WorkerIcon {
    std::string path, key, cacheDir;
    struct stat st {};
    Icon icon;
    bool made = false;
};

qiconio::WorkerIcon *qiconio::newWorkerIcon(const std::string &path)
{
    auto *w = new WorkerIcon;
    w->path = path;
    w->cacheDir = imageIconCacheDir();
    return w;
}

void qiconio::freeWorkerIcon(WorkerIcon *w) { delete w; }

void qiconio::makeWorkerIcon(WorkerIcon *w)
{
    if (stat(w->path.c_str(), &w->st) != 0 || !S_ISREG(w->st.st_mode)) return;
    int type = LOADER_RGB, width = 0, height = 0, dpiX = 0, dpiY = 0;
    unsigned char palette[768] = {};
    char bottomUp = 0;
    const int format = openLoader(w->path.c_str(), &type, &width, &height, &dpiX, &dpiY, palette, &bottomUp);
    if (format <= 0) return;
    w->made = reduce(type, width, height, bottomUp != 0, palette, &w->icon, nullptr);
    if (EndLoadFn end = getEndLoad()) end();
    if (!w->made) return;
    setPictureFields(&w->icon, width, height, dpiX, dpiY, format, type);
    w->key = canonical(w->path);
    // The cache entry written here, beside the other workers, not by the
    // program for every worker in turn.
    if (!w->cacheDir.empty() && qiconio::ownFolder(w->cacheDir))
        qiconio::writeAtomically(w->cacheDir, cacheName(w->key, w->st), encode(w->key, w->st, w->icon), false);
}

bool qiconio::installWorkerIcon(WorkerIcon *w, BrowseImageRecord *record)
{
    if (record->name) record->nameLength = uint8_t(std::min<size_t>(std::strlen(record->name), 255));
    if (!w->made || !fill(record, w->icon, w->st, nullptr)) {
        record->iconType = 6;
        return false;
    }
    return true;
}

int loadImageMakeIcon(BrowseImageRecord *record, void *cmap, void **out, int flag)
{
    return makeIcon(record, cmap, out, flag, -1, nullptr);
}

int qiconio::makeIconUnlessLarge(BrowseImageRecord *record, int flag, int displayMode, bool *large)
{
    void *out = nullptr;
    return makeIcon(record, nullptr, &out, flag, std::max(0, displayMode), large);
}

void freeImageI(BrowseImageRecord *record)
{
    if (!record) return;
    std::free(record->name);
    record->name = nullptr;
    std::free(record->icon);
    record->icon = nullptr;
    record->packedLength = 0;
    record->iconPalette = nullptr;
}

unsigned char *reduceImageToIcon(const unsigned char *rgb, int width, int height, int iconWidth, int iconHeight)
{
    if (!rgb || width <= 0 || height <= 0 || iconWidth <= 0 || iconHeight <= 0) return nullptr;
    auto *icon = static_cast<unsigned char *>(std::malloc(size_t(iconWidth) * iconHeight * 3));
    if (!icon) return nullptr;
    for (int y = 0; y < iconHeight; y++) {
        const size_t sy = size_t(y) * height / iconHeight;
        for (int x = 0; x < iconWidth; x++) {
            const size_t sx = size_t(x) * width / iconWidth;
            std::memcpy(icon + (size_t(y) * iconWidth + x) * 3, rgb + (sy * width + sx) * 3, 3);
        }
    }
    return icon;
}

unsigned char *compressIconData(const unsigned char *data, int size, int *packedLength)
{
    if (!data || size <= 0 || !packedLength) return nullptr;
    uLongf bound = compressBound(uLong(size));
    auto *out = static_cast<unsigned char *>(std::malloc(bound));
    if (!out) return nullptr;
    if (compress2(out, &bound, data, uLong(size), Z_BEST_COMPRESSION) != Z_OK || bound > 65535) {
        std::free(out);
        return nullptr;
    }
    *packedLength = int(bound);
    return out;
}

int updateAndSaveImageIcon(const char *path, const BrowseImageRecord *record)
{
    if (!path || !record || !record->icon || !record->packedLength || !record->iconPalette) return 0;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    Icon icon;
    icon.width = record->width;
    icon.height = record->height;
    icon.format = record->format;
    icon.colours = record->colours;
    icon.iconWidth = record->iconWidth;
    icon.iconHeight = record->iconHeight;
    icon.colourType = record->colourType;
    icon.iconType = record->iconType;
    const int entries = record->colours ? record->colours : 256;
    icon.palette.assign(record->iconPalette, record->iconPalette + entries * 3);
    icon.packed.assign(record->icon, record->icon + record->packedLength);
    const char *dir = imageIconCacheDir();
    const std::string key = canonical(path);
    if (!*dir || !qiconio::ownFolder(dir)) return 0;
    return qiconio::writeAtomically(dir, cacheName(key, st), encode(key, st, icon)) ? 1 : 0;
}
