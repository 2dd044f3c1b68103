// Any bytes as a fabric icon cache entry (other processes of the user write
// them): the reader takes the item's numbers, palette and icon or refuses the
// entry, never reading past it. A taken entry is checked against its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "browse/fabric_icons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FabricBrowseItem item{};
    const int r = parseFabricIconCacheEntry(data, size, &item);
    if (r == 1) {
        const size_t palette = item.iconFormat == 1 ? size_t(item.paletteCount) * 3 : 0;
        if (size < kFabricEntryHeader + palette + item.iconSize) std::abort();
        if (palette && std::memcmp(item.palette, data + kFabricEntryHeader, palette) != 0) std::abort();
        if (item.iconSize && std::memcmp(item.icon, data + kFabricEntryHeader + palette, item.iconSize) != 0)
            std::abort();
    } else if (item.icon || item.palette) {
        std::abort();
    }
    std::free(item.icon);
    std::free(item.palette);
    return 0;
}
