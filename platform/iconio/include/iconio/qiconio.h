// libQiconio: the icon cache and browse icons, recent files with thumbnails,
// MD5 names and small helpers shared by the three programs. This is the start
// of the library: the calls the weaving program makes so far.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Debug output of the image browser (non-zero: on).
void setImageBrowseDebug(int flag);
int imageBrowseDebug();

// Trims the image icon cache now and then (about one call in ten): icon files
// older than the cache age are removed. Safe to call at every exit.
void clearImageIconCacheSometimes();

// The age limit of the icon cache in days (setup key CLEAR_ICON_CACHE_DAYS=);
// callers read and write it through this pointer.
int *getIconCacheDays();

// Non-zero while the library's image browser is loading an image.
int imageBrowserNowLoading();

// Reverses the row order of an image buffer in place.
void reverseImageY(unsigned char *data, int bytesPerRow, int rows);

// The per-user image icon cache folder ($HOME/.qiconsI); empty without HOME.
const char *imageIconCacheDir();

// Trims now: removes the regular files of the cache folder older than the
// cache age. Returns the number removed (-1 when the folder is unsafe: not
// ours, not a folder, or a symbolic link). Used by the "sometimes" call.
int trimImageIconCache(long long nowSeconds);

// Extends a table in place: entries usedLength..targetLength-1 repeat its
// first usedLength entries (entry i takes entry i mod usedLength). Each entry
// is elementSize bytes. A used length of 0 (or less) fills nothing.
void extendTableAvoidModulo(void *table, int usedLength, int targetLength, int elementSize);

// ---- Recent files ----
#include <string>

// The library's per-user folder ($HOME/.qiconio, mode 0700); empty when it
// cannot be had. With "/history" appended it is the history folder.
const char *getImageIconPath();

// Records a file: kind 1 a picture loaded, kind 0 a document saved. The path
// moves to the front of its kind's list, which keeps at most maxEntries
// (1 .. 20). The history is written whole and renamed into place (mode
// 0600), under a lock, so that several processes may record at once.
// Returns 1 when the history was written. A history that cannot be read as
// one (see keepDamagedRecentList) is kept aside first, never replaced; when
// it cannot be kept nothing is written (0, errno EEXIST or the rename's).
int saveRecentFile(const char *file, int kind, const char *historyFolder, int maxEntries);

// The history "recent" of `historyFolder` when it cannot be read as one (a
// folder, a file that may not be read, a link out of its folder, lines that
// are no entries, a last line cut short): renamed aside as
// "recent.damaged" and the words to show with its name and cause; empty
// when the history is sound or missing.
std::string keepDamagedRecentList(const char *historyFolder);

// Fills three zeroed arrays from index 0 with malloc strings the caller
// frees: first the pictures loaded, second the documents saved, each newest
// first and at most maxEntries long, folders their folders newest first
// without repeats. Returns the number of files.
// Choice: a history folder stands where a kind number would: each file kind
// has its own history (one list per kind), so the folder names the kind,
// and its history holds the two lists (pictures loaded, documents saved)
// that one read fills together.
int getRecentFiles(char *first[20], char *second[20], char *folders[20], const char *historyFolder,
                   int maxEntries);

// ---- Image records and icons ----

// One image file as the browsers, the recent-file menus and the single-image
// panels hold it. Callers zero a record before use; freeImageI releases the
// name and the icon data (the icon palette lies in the caller's scratch
// buffer, or in the library's own when none was set, and is never freed).
// Mend: the fields are named, with pointers of the platform's size, not a
// 60-byte record of 4-byte pointers at fixed offsets: a 64-bit pointer does
// not fit a 4-byte slot, so the name and icon would be cut to a wrong
// address. Only the suite's own code reads the record; the extra fields
// serve the browsers and the recent-file menus.
typedef struct BrowseImageRecord {
    char *name;                  // base name of the file (malloc), set by the caller
    unsigned char *icon;         // icon pixels, zlib-compressed (malloc); null: no icon
    unsigned char *iconPalette;  // R, G, B per entry for icon type 1
    uint64_t size;               // file size in bytes
    int32_t time;                // modification time (seconds since 1970)
    uint32_t width, height;      // picture size
    uint32_t dpiX, dpiY;         // dots per inch times 1000; 0 = not given
    uint16_t packedLength;       // bytes of the compressed icon
    uint16_t subFolder;          // sub-folder number (browsers); 0 = the listed folder
    uint16_t stretchX, stretchY; // multipliers in percent; 0 = none
    uint8_t nameLength;          // length of the name, at most 255
    uint8_t format;              // loader index (returnLoaderString names it)
    uint8_t colours;             // colour count of an indexed picture; 0 means 256
    uint8_t iconWidth, iconHeight;  // both 0: no icon picture
    uint8_t previewA, previewB;  // vector files: non-zero once a real preview was rendered
    uint8_t colourType;          // picture class: 0 bilevel, 1 indexed, 2 RGB, 7 RGB with alpha
    uint8_t iconType;            // icon pixels: 0 bits (MSB first), 1 palette index, 2 R, G, B,
                                 // 3 and 5 grey, 4 none; 6: the file is not readable as an image
    uint8_t visible;             // browsers: the record passes the filter
} BrowseImageRecord;

// The longest icon side in pixels.
int getImageIconSize();

// The palette buffer of the caller (256 colour entries; the library writes
// R, G, B per entry, 768 bytes, at its start) into which loadImageI and
// loadImageMakeIcon write the icon palette; null: the library's own.
void setImageBrowseCmap(void *buffer);

// Fills the record from the icon cache for the file at path, as it is now
// (its size and modification time must match what the icon was made from).
// Above 0 with an icon pointer on success; 0 when no icon is cached. The
// record's earlier icon is freed, its name left as it is.
int loadImageI(const char *path, BrowseImageRecord *record, int flag);

// The folder (or a file in it) whose files loadImageMakeIcon reads.
void setBrowsePath(const char *folder);

// Loads the file named by the record's name in the browse folder through
// libQload, makes its icon (nearest neighbour, at most getImageIconSize()
// on its longer side; palette indices for indexed and bilevel pictures,
// R, G, B otherwise), fills the record and keeps the icon in the per-user
// icon cache for loadImageI. Above 0 on success, 0 when the file does not
// load (the record's iconType is then 6). A record whose subFolder is not 0
// lies in that sub-folder of the last listing (getImageSubDir). With flag 0
// the loaded pixels are kept for getBrowseImageData (until
// freeBrowseImageData or the next such load); with flag 1 only the icon is
// made. *out, when out is given, receives the kept pixels (flag 0) or null.
// Choice: the third argument hands back the kept pixels, not a row-byte
// count; the bytes per row lie with the pixels they describe, in
// getBrowseImageData()->bytesPerRow, so the two cannot come apart.
int loadImageMakeIcon(BrowseImageRecord *record, void *cmap, void **out, int flag);

// Frees the record's name and icon and zeroes them.
void freeImageI(BrowseImageRecord *record);

// Icons made by a program from a picture it holds (the drape program's
// project icon). reduceImageToIcon: a nearest-neighbour RGB icon of
// iconWidth x iconHeight from an RGB picture (malloc; null on failure).
// compressIconData: the zlib-packed bytes (malloc, at most 65535 bytes;
// null on failure). updateAndSaveImageIcon: keeps the record's icon in the
// icon cache for the file at path as it is now, so loadImageI finds it; the
// record holds the packed palette-index icon, its palette (colours entries,
// 0 for 256) and the picture's size. 1 when stored.
unsigned char *reduceImageToIcon(const unsigned char *rgb, int width, int height, int iconWidth, int iconHeight);
// Choice: compressIconData returns a new packed buffer and leaves the
// caller's data as it was, rather than replacing *data in place: the
// callers own and free their buffers, and a failed packing loses nothing.
unsigned char *compressIconData(const unsigned char *data, int size, int *packedLength);
int updateAndSaveImageIcon(const char *path, const BrowseImageRecord *record);

#include <string>
#include <vector>

// One history entry; the reader of the history text, which skips every line
// it cannot take and never reads past the buffer.
struct RecentEntry {
    int kind;
    std::string path;
};
void parseRecentHistory(const char *data, size_t size, std::vector<RecentEntry> *out);

// ---- History folders and folder counts ----
#include <string>

// The number of entries of a folder ("." and ".." not counted); 0 when it
// cannot be read.
int countDirFiles(const char *folder);

// The folders the recent-file histories of the weaving program live in,
// built once at start-up: the fabric icon cache ($HOME/.qiconsF) with
// "/history" and "/warp", the library's image icon folder with "/history",
// "/card", "/texture" and "/weave". Each is a per-user folder of mode 0700,
// made when missing; one that is not ours or is a symbolic link is left
// empty (not used).
struct HistoryFolders {
    std::string fabric, warp;                      // under the fabric icon cache
    std::string image, card, texture, weave;       // under the image icon folder
};
// Builds the folders (again) from $HOME and returns them.
const HistoryFolders &buildHistoryFolders();
// The folders as built last (empty before the first build).
const HistoryFolders &historyFolders();

// ---- Browse folders ----

// Non-zero when the folder can be listed (a readable, searchable directory).
int mediaDir(const char *path);
// Like strcmp, but runs of digits compare by their value ("a9" < "a10").
int strcmpbynum(const char *a, const char *b);
// A folder cell of the browsers: its name and two counts of its content.
struct BrowseFolderRecord {
    char *name;
    int files;
    int images;
};
// Sort comparator (qsort form) of folder records: names by strcmpbynum.
int dirBrowseCmp(const void *a, const void *b);
// The entries of a folder ("." and ".." not counted) and, of those, the
// image files by their extension; both 0 when it cannot be read.
void countDirFiles(const char *folder, int *files, int *images);

// ---- Browse listing (the image browsers of the three programs) ----

// Before the first listing and before icons are rescaled: registers the
// loaders and makes the library's folders. Safe to call again.
void initBrowseIO();

// fn(n) is called while icons are made (n: icons made so far in the pass
// or listing; n = 1 starts a new count). Null: no progress.
void registerBrowseIconProgress(void (*fn)(int n));

// Non-zero: loadImageIcons lists the images of sub-folders too (every depth;
// hidden folders and symbolic links to folders are not entered).
void setImageBrowseIncludeSubDir(int flag);
int imageBrowseIncludeSubDir();
// Non-zero: loadImageIcons lists a file whose name has no dot too when it
// starts with the PNG signature (the paint program's brush folder names its
// PNG files that way). Off by default.
void setImageBrowseUnsuffixedPng(int flag);

// Non-zero: loadImageIcons leaves a file without a cached icon unread (no
// size yet, format 0) and the icon pass reads it once, making its icon or
// finding it large; zero (the default): the listing reads its head.
void setImageBrowseReadInPass(int flag);

// The sub-folders of a listing, as loadImageIcons hands them out: count
// folder records (names malloc'd, counts filled when display bit 0x100 is
// set, else 0), sorted by dirBrowseCmp. Freed with freeBrowseFolderList.
struct BrowseFolderList {
    int count;
    int reserved;
    BrowseFolderRecord *folders;
};
void freeBrowseFolderList(BrowseFolderList *list);

// Lists folder: every regular, non-hidden file with an image extension
// (countDirFiles' second count) becomes a record (name, size, time, sub-folder
// number), filled from the icon cache where it holds the file's icon; the
// others have no icon yet (see the icon pass below). The arrays that
// *records (with *count) and *folders hold are freed first and replaced
// (callers start with null pointers). palette: the caller's palette buffer
// (see setImageBrowseCmap); null: the library's. displayMode: the browser's
// display-mode word (0x100: count the folders' content). Sets the browse
// path (getImageBrowsePath, setBrowsePath) to folder. Returns the record
// count, or -1 when the folder cannot be listed (the arrays are then empty).
int loadImageIcons(const char *folder, BrowseImageRecord **records, int *count, BrowseFolderList **folders,
                   void *palette, int displayMode);
// Frees count records (freeImageI each) and the array.
void freeImageIcons(BrowseImageRecord *records, int count);

// The browse file: a folder and file name that the caller writes; its folder
// part is what the browser lists.
std::string &getImageBrowseFile();
// The folder listed last (no trailing slash unless it is "/"); writable.
std::string &getImageBrowsePath();
// Name of folder record n of the last listing; null outside the range.
const char *getImageDir(int n);
// Sub-folders of the last listing with records in them: number 0 is the
// listed folder itself (""), the others relative paths ("a", "a/b").
int getImageSubDirNum();
const char *getImageSubDir(int n);
// The full path of a record of the last listing: folder, sub-folder, name.
std::string browseRecordPath(const BrowseImageRecord *record);

// Empties the icon cache (flag unused; pass 0). Returns the number of
// entries removed, -1 when the cache folder is unsafe.
int clearIconCache(int flag);

// Fills the record from the icon cache (the file of browseRecordPath): above
// 0 when a cached icon was found, 0 when none exists. This is how an icon
// that another process made (the icon pass's workers) reaches the browser.
int loadImageIcon(BrowseImageRecord *record);

// Exchanges two records whole.
void swapImageIcon(BrowseImageRecord *a, BrowseImageRecord *b);

// The pixels of the last image loaded with loadImageMakeIcon (flag 0), for
// the full-size preview: rows top-down, bytesPerRow each; type as the
// loader's (0 bits, 1 palette index with palette of 256 R, G, B, 2 RGB,
// 7 RGBA). Null when none is kept.
struct BrowseImageData {
    unsigned char *pixels;
    int width, height, type, bytesPerRow;
    unsigned char palette[768];
};
const BrowseImageData *getBrowseImageData();
void freeBrowseImageData();

// The library's working folder ($HOME/.qiconio; zoomed icons, recent lists):
// declared above with the recent files.

// Renders an icon into a caller's pixel buffer: the edge x edge square at
// `pixels` (clipped to cellWidth columns and to bytesPerLine). The icon,
// enlarged `factor` times, is drawn once in the square's middle (noRepeat
// non-zero; the rest of the square is left as it was) or repeated over the
// whole square from its top left corner. Pixels: bytesPerPixel 2 (RGB 5-6-5
// in a native 16-bit word), 3 (R, G, B) or 4 (a native 32-bit word
// 0x00RRGGBB). iconType as the record's: 0 bits (MSB first, set = dark),
// 1 palette index (palette: R, G, B per entry), 2 R, G, B, 3 and 5 grey;
// 4 and 6 have no picture. The packed data is unpacked to exactly the
// icon's size or refused. Non-zero when it drew.
int renderBrowseIconImage(const unsigned char *icon, int packedLength, int iconType, int iconWidth, int iconHeight,
                          const unsigned char *palette, int edge, int factor, int cellWidth, int noRepeat,
                          int bytesPerPixel, unsigned char *pixels, int bytesPerLine);
// The same for a record's icon.
int renderBrowseIconImage(const BrowseImageRecord *record, int edge, int factor, int cellWidth, int noRepeat,
                          int bytesPerPixel, unsigned char *pixels, int bytesPerLine);

// Scales down by `factor` the width x height pixels at (row, column) of an
// RGB picture (3 bytes a pixel, rgbBytesPerLine a row; the picture is
// rgbWidth x rgbHeight): each output pixel is the mean of its factor x
// factor block, source pixels outside the picture counting as `background`
// (0xRRGGBB). Output (width + factor / 2) / factor by (height + factor / 2)
// / factor pixels in outBytesPerPixel (2, 3, 4 as renderBrowseIconImage)
// with outBytesPerLine. 0 on failure (bad arguments).
int reduceIconByFactor(const unsigned char *rgb, int rgbWidth, int rgbHeight, int rgbBytesPerLine, int row, int column,
                       int width, int height, int factor, uint32_t background, unsigned char *out,
                       int outBytesPerPixel, int outBytesPerLine);

// ---- Icon making for the browsers ----

// An image counts as large (made by a worker) from 240 x 240 = 57600 pixels
// on, and a vector file (format 59) while display bit 0x200 is set.
constexpr int kVectorFormat = 59;
int browseImageIsLarge(const BrowseImageRecord *record, int displayMode);
// An icon is missing: no icon data, or a vector file still 0 x 0; never for
// status 6.
int browseIconMissing(const BrowseImageRecord *record);

// Makes one record's icon (loadImageMakeIcon with the palette set by
// setImageBrowseCmap); flag as loadImageMakeIcon's (1: icon only). Calls the
// loaded hook on success. 0 when the file does not load.
int loadBrowseImage(BrowseImageRecord *record, int flag);
// Called after loadBrowseImage made a record (the preview takes its size and
// colour type from it). Null: none.
void setBrowseImageLoadedHook(void (*fn)(BrowseImageRecord *record));

// The view an icon pass visits: display positions firstRow * columns ..
// (firstRow + rows) * columns - 1; positions 0 .. folders - 1 are folder
// cells, then position folders + i shows record order[i] (order null: record
// i) for i < visible.
struct IconPassView {
    BrowseImageRecord *records;
    int recordCount;
    const int *order;
    int visible;
    int folders;
    int firstRow, rows, columns;
    int workers;      // W >= 1: the program and W - 1 worker threads
    int displayMode;  // the display-mode word (0x200: vector files are large)
    // Called for each record whose icon the pass made or marked (status 6);
    // null: nothing drawn.
    void (*drawRecord)(void *context, int recordIndex);
    void *context;
};
// What one pass did (for the tool and the benchmark).
struct IconPassStats {
    int inline_;    // small icons made in the program
    int queued;     // large ones queued (made by the program and its workers)
    int byWorkers;  // large ones made by the worker threads
    int failed;     // records that got status 6
};
// One icon pass: small missing icons in view are made at once; large ones
// are queued up to W, the heaviest made by the program, the others handed
// to W - 1 worker threads (up to two pictures each), started by the first
// pass that needs them and kept for the passes after it. A pass does not
// wait for the workers: it puts the icons they made since the last pass into
// the records and the icon cache (an icon no worker can take is made here),
// and waits for one only when it has nothing else to do. Returns 1 when the
// queue overflowed or workers still have pictures, so icons in view are
// still missing and the caller runs another pass (50 ms later); 0 when the
// view is done. stats may be null.
int runIconPass(const IconPassView *view, IconPassStats *stats);
// Tests: asked before each icon is handed to a worker; false makes the pass
// make that icon itself, as when no worker thread can be started. Null:
// every icon goes to a worker.
void setIconPassWorkerGateForTesting(bool (*gate)());
// Tests: called by a worker thread with the picture's path before it makes
// the icon (null: nothing).
void setIconWorkerHookForTesting(void (*hook)(const char *path));

// ---- Button icons at a zoom ----

// The folder of the program's own icons' parent (initially "../common"): the
// icons lie in its "icons" folder.
void setIconBaseDir(const char *path);
const char *getIconBaseDir();
// Makes the zoomed set of the button icons (percent z; 100: the base icons,
// nothing is touched): every ".png" of the base icons folder scaled by
// ImageMagick's convert into getImageIconPath()/icons, one file after the
// other with an argument vector. The set's ".zoom" file records z only when
// every file was scaled; when convert is missing or fails, "icon zoom" and
// the file's name go to standard error and the base icons stay in use for
// this run.
void createZoomedIcons(int zoom);
// The zoom in use: 100 while the base icons are used.
int iconZoomInUse();
// The icon file of a named button icon: "<base>/icons/<name>.png", or under
// getImageIconPath() while a zoomed set is in use. Static buffer, valid until
// the next call.
const char *iconPathOfImage(const char *name);
// Tests: the convert program (default /usr/bin/convert).
void setIconZoomConvertPath(const char *path);
