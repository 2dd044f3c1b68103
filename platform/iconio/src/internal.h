// Helpers shared inside libQiconio.
#pragma once

#include <cstdint>
#include <sys/stat.h>
#include <string>

#include "iconio/qiconio.h"

namespace qiconio {

// A folder of ours: made with mode 0700 when missing; never a link, never
// another user's; a folder open to others is closed to 0700.
bool ownFolder(const std::string &path);

// Writes `data` to folder/name through a temporary file in the folder,
// every write and the close checked, fsync (when durable), then rename
// (mode 0600). Cache entries skip the fsync: a reader sees the whole entry
// or none either way, checks what it reads, and an entry lost in a crash is
// only made again.
bool writeAtomically(const std::string &folder, const std::string &name, const std::string &data,
                     bool durable = true);

// The whole file, at most `limit` bytes (not through a symbolic link).
std::string readWhole(const std::string &path, size_t limit);

// The browse path that setBrowsePath and loadImageIcons set (a folder, or a
// file whose folder is meant).
std::string &browsePath();
// The folder part of the browse path ("." when empty).
std::string browseFolder();
// Sub-folder n of the last listing ("" for 0 and outside the table).
const std::string &subDir(int n);

// Reads a picture's head through the loaders: size, resolution, format and
// colour type into the record. False when no loader takes the file.
bool probeImage(const std::string &path, BrowseImageRecord *record);

// A record the listing found no cached icon for has not been read at all
// (format 0, no size): the icon pass reads it once, making its icon at
// once unless the head shows a large picture (displayMode's rule), which
// then only gets its size, format and colour type (*large set) and goes to
// a worker. Above 0 when the icon was made; 0 with status 6 when the file
// does not load.
bool recordUnread(const BrowseImageRecord *record);
int makeIconUnlessLarge(BrowseImageRecord *record, int flag, int displayMode, bool *large);

// A large picture's icon made by a worker thread: newWorkerIcon takes the
// picture's path and the cache folder (from the program); makeWorkerIcon, on
// the worker, reads the picture, makes the icon and writes its cache entry
// without touching the records or other shared state; installWorkerIcon, in
// the program, puts it into the record (status 6 when the picture did not
// load).
struct WorkerIcon;
WorkerIcon *newWorkerIcon(const std::string &path);
void makeWorkerIcon(WorkerIcon *work);
bool installWorkerIcon(WorkerIcon *work, BrowseImageRecord *record);
void freeWorkerIcon(WorkerIcon *work);

// The cached icon of a picture known by its canonical path (no symbolic
// link in it) as the picture is now (st, from stat). False when none.
bool loadCachedIcon(const std::string &key, const struct stat &st, BrowseImageRecord *record);
// The path the cache knows a picture by (realpath, or the path itself).
std::string canonicalPath(const std::string &path);

// Whether a file name ends in one of the image extensions the browsers know.
bool hasImageExtension(const char *name);

// Pixels in the layouts of the renderers: 2 (RGB 5-6-5), 3 (R, G, B) or 4
// (native 0x00RRGGBB).
inline void putPixel(unsigned char *at, int bytesPerPixel, unsigned r, unsigned g, unsigned b)
{
    switch (bytesPerPixel) {
    case 2: {
        const uint16_t v = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        __builtin_memcpy(at, &v, 2);
        break;
    }
    case 3:
        at[0] = uint8_t(r);
        at[1] = uint8_t(g);
        at[2] = uint8_t(b);
        break;
    default: {
        const uint32_t v = (r << 16) | (g << 8) | b;
        __builtin_memcpy(at, &v, 4);
    }
    }
}

}  // namespace qiconio
