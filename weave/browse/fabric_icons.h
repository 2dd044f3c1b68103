// The fabric browser's items and their icons: the per-user fabric icon cache
// ($HOME/.qiconsF, one small entry file per fabric, named by the MD5 digest of
// the fabric's path), filling an item from a fabric file, and rendering the
// small picture of one repeat of the cloth.
#pragma once

#include <cstddef>
#include <cstdint>

struct FabricSnapshot;
struct ColorEntry;

// One fabric of the fabric browser (also used alone by the recent-files
// tooltip, the weave browser, the multi-fabric print and the variants window).
struct FabricBrowseItem {
    char *name;                 // file name without folder (malloc)
    uint32_t fileSizeLow;       // file size, low word first
    uint32_t fileSizeHigh;
    int32_t modifiedTime;       // seconds since the epoch
    uint8_t *icon;              // compressed icon (malloc); null: none
    uint8_t *palette;           // R, G, B per colour (malloc)
    float warpDensity, weftDensity;  // threads per cm
    uint32_t weaveWidth, weaveHeight;
    uint32_t shafts;
    uint32_t imageWidth, imageHeight;  // jacquard design image; 0: none
    uint32_t totalEnds;
    uint32_t warpThreads, weftThreads;  // lengths of the colour sequences
    uint32_t spacingCount1, spacingCount2;
    uint16_t flags;             // bit 0: icon from the fabric view; feature bits
    uint16_t subfolderIndex;    // into the browser's subfolder list; 0: the folder itself
    uint16_t iconSize;          // bytes of the compressed icon
    uint8_t imageColors;        // 0 stands for 256
    uint8_t nameLength;
    uint8_t warpColors, weftColors;
    uint8_t iconWidth, iconHeight;  // before an icon is made: the largest allowed
    uint8_t iconSource;         // 0: simulated from weave and thread colours
    uint8_t iconFormat;         // 1: palette indices, a byte a pixel
    uint8_t paletteCount;
    uint8_t filterRank;         // 1: shown by the filter
};

inline uint64_t fabricItemFileSize(const FabricBrowseItem &item) {
    return uint64_t(item.fileSizeHigh) << 32 | item.fileSizeLow;
}

constexpr int kFabricIconSize = 120;       // the browser's icon cell
constexpr int kFabricEntryHeader = 50;     // bytes of an entry's header
constexpr int kFabricIconColours = 128;    // colours of a shrunk icon

// ---- The cache folder -------------------------------------------------------

// The folder of the cache, "$HOME/.qiconsF" ("" without HOME); the fabric
// history folders are built below it.
const char *fabricIconFolder();

// Sets up the cache folder with its 256 sub-folders 00..ff (mode 0700): from
// 00 up, the missing ones are made until the first that exists (a later
// missing one stays missing). Returns a new (malloc) copy of the folder path,
// or null with the cache switched off for the run: as root, when the folder
// or the first existing sub-folder is no directory, not ours or not writable
// (a link the user made to a folder of their own counts as that folder), or
// when a folder cannot be made.
char *createFabricIconCacheDir();
// The browser's first opening: set-up, then the folder kept open for the rest
// of the run. 1 when the cache is on.
int openFabricIconCache();
// The cache folder while the cache is on, else null.
const char *getFabricIconCacheState();
// Forgets the cache state (cache off, set-up allowed again); for tools and
// tests that set the cache up under another HOME.
void resetFabricIconCache();

// The entry of a fabric's full path: "xx/" and the 32 digits of its MD5
// digest, relative to the cache folder. `out` holds at least 40 bytes.
void fabricIconEntryName(const char *path, size_t length, char out[40]);

// Looks the entry of path up and fills the item from it: 1 read, -1 the entry
// says the file is no fabric, 0 no (usable) entry. Stale entries (the item's
// modifiedTime not earlier than the entry's, and in the past) give 0.
int readFabricIconCacheEntry(const char *path, FabricBrowseItem *item);
// The same on an entry's bytes (no freshness test): the reader's checks.
int parseFabricIconCacheEntry(const uint8_t *data, size_t size, FabricBrowseItem *item);
// Writes the entry of the item (path from the browse folder, the item's
// subfolder and name): 1 written, 0 not. The entry is made whole in a
// temporary file and renamed into place.
int writeFabricIconCacheEntry(const FabricBrowseItem *item);
// The same for a full path (the writer above and the tests).
int writeFabricIconCacheEntryForPath(const char *path, const FabricBrowseItem *item);

// ---- Items ------------------------------------------------------------------

// Frees the item's icon and palette, then reads the cache: 1 when an entry
// was read, 0 when the entry says the file is no fabric, else isFabricFile.
int drawFabricBrowseIcon(const char *path, FabricBrowseItem *item);
// Reads the fabric (a TECH file) and makes and stores its icon; non-zero when
// an icon was made.
int tryFabricBrowseFile(const char *path, FabricBrowseItem *item);
// The recent-files variant: only the warp is shown; the TECH count goes to
// totalEndsOut. Non-zero when an icon was made.
int makeFabricBrowseIcon(const char *path, FabricBrowseItem *item, uint32_t *totalEndsOut);
// Copies the technical numbers of the snapshot into the item and points the
// renderer's weave source at the snapshot's weave.
void fillFabricBrowseItem(FabricBrowseItem *item, FabricSnapshot *snapshot);
void freeFabricBrowseItem(FabricBrowseItem *item);
void copyFabricBrowseItem(const FabricBrowseItem *src, FabricBrowseItem *dst);

// 1 unless the fabric browser is open on a fabric whose full path is the
// fabric now open in the program; then that item's flags (bit 0 set: the
// icon came from the fabric view already).
uint16_t findFabricIconCacheFile();
// The repeat of one side for icons: the least common multiple (capped at
// 65533), but the larger input when that multiple is above 1000 and above it.
int updateFabricIconCacheEntry(int sequenceRepeat, int weaveSize);
int iconRepeatLength(int sequenceRepeat, int weaveSize);  // the same function
// Takes an RGB picture (width, height at most 255) as the icon of the
// browser's current item and writes its entry.
void storeFabricIcon(const uint8_t *rgb, int width, int height);

// At program exit: one time in 16 one random sub-folder is emptied.
void trimFabricIconCacheSometimes();
// Removes the entries of one random sub-folder last used ageDays or more ago.
void clearFabricIconCache(int ageDays);

// ---- Rendering --------------------------------------------------------------

// The period of the warp (side 0) or weft (side 1) colour sequence; 0 for an
// empty sequence.
int threadColorPeriod(const FabricSnapshot *snapshot, int side);
// Renders one repeat into the item's icon (at most iconWidth x iconHeight on
// entry). colourSource: 50 colour entries (25 warp, 25 weft) or null for the
// snapshot's own. 1 made, 0 not (no icon then).
int makeFabricIcon(FabricBrowseItem *item, FabricSnapshot *snapshot, const ColorEntry *colourSource, int store,
                   int mirrorLeftRight, int mirrorTopBottom, int backSide);
// The averaging renderer: the repeat (repeatWidth x repeatHeight) shrunk to
// iconWidth x iconHeight RGB pixels, rows of outStride bytes, first pick on
// row 0. 1 done, 0 not.
int shrinkFabricToIcon(uint8_t *weaveBits, int weaveStride, int repeatWidth, int repeatHeight, uint8_t *rgbOut,
                       int outStride, int iconWidth, int iconHeight, const FabricSnapshot *snapshot,
                       const ColorEntry *colourSource, int backSide);
// Mirrors in place; pixelKind 1 a byte a pixel, 2 RGB; others: nothing.
void mirrorIcon(uint8_t *pixels, int pixelKind, int width, int height, int leftRight, int topBottom);
void invertBytes(uint8_t *bytes, size_t count);

// The weave the renderer reads (fillFabricBrowseItem sets it).
void setFabricIconWeaveSource(uint8_t *bits, int stride);
