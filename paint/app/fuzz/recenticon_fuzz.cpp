// Any bytes as an icon cache record of a recent-file entry: the first eight
// bytes give the icon's width, height, type and the packed length's low
// byte; the rest is the packed pixels (and the palette of type 1 in front
// of them). The decoded icon is the record's size or null.
#include "filedecode.h"
#include "iconio/qiconio.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8) return 0;
    BrowseImageRecord r;
    std::memset(&r, 0, sizeof r);
    r.iconWidth = data[0];
    r.iconHeight = data[1];
    r.iconType = uint8_t(data[2] % 8);
    std::vector<unsigned char> palette(768, 0);
    size_t at = 8;
    if (r.iconType == 1 && size >= at + 768) {
        std::memcpy(palette.data(), data + at, 768);
        at += 768;
    }
    r.iconPalette = palette.data();
    std::vector<unsigned char> icon(data + at, data + size);
    // the stored length may claim less than there is, never more
    const size_t claimed = size_t(data[3]) | size_t(data[4]) << 8;
    r.packedLength = uint16_t(std::min(claimed, icon.size()));
    r.icon = icon.empty() ? nullptr : icon.data();
    const QImage out = recentIconImage(r, getImageIconSize());
    if (!out.isNull() && (out.width() != r.iconWidth || out.height() != r.iconHeight)) std::abort();
    return 0;
}
