// libQiconio: the icon cache and browse icons, recent files with thumbnails,
// MD5 names and small helpers shared by the three programs. This is the start
// of the library: the calls the weaving program makes so far.
#pragma once
#include <cstddef>
#include <cstdint>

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

// The library's per-user folder ($HOME/.qiconio, mode 0700); empty when it
// cannot be had. With "/history" appended it is the history folder.
const char *getImageIconPath();

// Records a file: kind 1 a picture loaded, kind 0 a document saved. The path
// moves to the front of its kind's list, which keeps at most maxEntries
// (1 .. 20). The history is written whole and renamed into place (mode
// 0600), under a lock, so that several processes may record at once.
// Returns 1 when the history was written.
int saveRecentFile(const char *file, int kind, const char *historyFolder, int maxEntries);

// Fills three zeroed arrays from index 0 with malloc strings the caller
// frees: first the pictures loaded, second the documents saved, each newest
// first and at most maxEntries long, folders their folders newest first
// without repeats. Returns the number of files.
int getRecentFiles(char *first[20], char *second[20], char *folders[20], const char *historyFolder,
                   int maxEntries);

// ---- Image records and icons ----

// One image file as the browsers, the recent-file menus and the single-image
// panels hold it. Callers zero a record before use; freeImageI releases the
// name and the icon data (the icon palette lies in the caller's scratch
// buffer, or in the library's own when none was set, and is never freed).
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
    uint8_t reserved[2];
    uint8_t colourType;          // picture class: 0 bilevel, 1 indexed, 2 RGB, 7 RGB with alpha
    uint8_t iconType;            // icon pixels: 0 bits (MSB first), 1 palette index, 2 R, G, B,
                                 // 3 and 5 grey, 4 none; 6: the file is not readable as an image
    uint8_t visible;             // browsers: the record passes the filter
} BrowseImageRecord;

// The longest icon side in pixels.
int getImageIconSize();

// The scratch buffer (8192 bytes, of the caller) into which loadImageI and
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
// load (the record's iconType is then 6). `out` is not used.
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
