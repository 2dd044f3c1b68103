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
