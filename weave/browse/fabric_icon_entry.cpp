// The reader of a fabric icon cache entry's bytes: "Ficon", the version, the
// 50-byte big-endian header, the palette and the compressed icon. Entries
// are written by other processes of the user, so every length is checked
// against the bytes there are.
#include <cstdlib>
#include <cstring>

#include "browse/fabric_icons.h"

namespace {

// The first byte is the highest: 01 02 03 reads as 66051. The casts widen each byte before it is
// shifted.
uint32_t get24(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

void freeItemPicturesFabricIconEntry(FabricBrowseItem *item) {
    std::free(item->icon);
    item->icon = nullptr;
    std::free(item->palette);
    item->palette = nullptr;
}

}  // namespace

// Returns 1 with a full item, -1 for a six-byte entry of version 0, which records a file without
// an icon, and 0 for anything else. Icon and palette are allocated with malloc and belong to the
// item. A return of 0 after the version check can leave the header fields already overwritten.
int parseFabricIconCacheEntry(const uint8_t *data, size_t size, FabricBrowseItem *item) {
    if (!data || !item || size < 6 || std::memcmp(data, "Ficon", 5) != 0) return 0;
    if (data[5] == 0) return size == 6 ? -1 : 0;
    if (data[5] != 4 || size < size_t(kFabricEntryHeader)) return 0;
    const uint8_t *h = data;
    item->weaveWidth = get24(h + 6);
    item->weaveHeight = get24(h + 9);
    // The writer stores 255 for 100 shafts or more, so the weave width is used for them: 120
    // shafts on a width of 240 read back as 240.
    item->shafts = h[12] == 255 ? item->weaveWidth : h[12];
    item->totalEnds = get24(h + 13);
    item->imageWidth = get24(h + 16);
    item->imageHeight = get24(h + 19);
    item->warpThreads = get24(h + 22);
    item->weftThreads = get24(h + 25);
    item->spacingCount1 = get24(h + 28);
    item->spacingCount2 = get24(h + 31);
    item->flags = uint16_t(h[34] << 8 | h[35]);
    item->imageColors = h[36];
    item->warpColors = h[37];
    item->weftColors = h[38];
    // The second byte holds hundredths: 24 and 50 give 24.5.
    item->warpDensity = float(h[39]) + float(h[40]) / 100.0f;
    item->weftDensity = float(h[41]) + float(h[42]) / 100.0f;
    item->iconWidth = h[43];
    item->iconHeight = h[44];
    item->iconSource = h[45];
    item->iconFormat = h[46];
    item->paletteCount = h[47];
    item->iconSize = uint16_t(h[48] << 8 | h[49]);
    // The old pictures go before the length check, so a failure below leaves both pointers null.
    freeItemPicturesFabricIconEntry(item);
    const size_t paletteBytes = item->iconFormat == 1 ? size_t(item->paletteCount) * 3 : 0;
    // With 10 colours and 400 icon bytes this is 50 + 30 + 400 = 480.
    const size_t need = size_t(kFabricEntryHeader) + paletteBytes + item->iconSize;
    if (size < need) return 0;
    // An empty icon still asks for one byte, so a null result means that memory ran out.
    uint8_t *icon = static_cast<uint8_t *>(std::malloc(item->iconSize ? item->iconSize : 1));
    uint8_t *palette = paletteBytes ? static_cast<uint8_t *>(std::malloc(paletteBytes)) : nullptr;
    if (!icon || (paletteBytes && !palette)) {
        std::free(icon);
        std::free(palette);
        return 0;
    }
    if (paletteBytes) std::memcpy(palette, data + kFabricEntryHeader, paletteBytes);
    std::memcpy(icon, data + kFabricEntryHeader + paletteBytes, item->iconSize);
    item->icon = icon;
    item->palette = palette;
    return 1;
}

