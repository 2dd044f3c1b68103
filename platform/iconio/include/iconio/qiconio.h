// libQiconio: the icon cache and browse icons, recent files with thumbnails,
// MD5 names and small helpers shared by the three programs. This is the start
// of the library: the calls the weaving program makes so far.
#pragma once
#include <cstddef>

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

#include <string>
#include <vector>

// One history entry; the reader of the history text, which skips every line
// it cannot take and never reads past the buffer.
struct RecentEntry {
    int kind;
    std::string path;
};
void parseRecentHistory(const char *data, size_t size, std::vector<RecentEntry> *out);
