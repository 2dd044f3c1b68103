// Drawing icons into the callers' pixel buffers: the packed icon unpacked,
// enlarged by a whole factor, once or repeated over a square; and the
// reduction of a rendered icon by a factor on a background colour.
#include "iconio/qiconio.h"

#include "internal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bytes of an unpacked icon; 0 for types without a picture.
size_t unpackedBytes(int iconType, int w, int h)
{
    // A bit icon fills each row up to whole bytes: 10 x 4 pixels take 2 * 4 = 8 bytes. The other
    // layouts have no padding.
    switch (iconType) {
    case 0: return size_t((w + 7) / 8) * size_t(h);
    case 1:
    case 3:
    case 5: return size_t(w) * size_t(h);
    case 2: return size_t(w) * size_t(h) * 3;
    case 7: return size_t(w) * size_t(h) * 4;
    default: return 0;
    }
}

}  // namespace

// Unpacks the whole icon first, then looks up the source pixel for each target pixel. Each return
// of 0 comes before the first write, so a refused icon leaves the caller's buffer as it was.
int renderBrowseIconImage(const unsigned char *icon, int packedLength, int iconType, int iconWidth, int iconHeight,
                          const unsigned char *palette, int edge, int factor, int cellWidth, int noRepeat,
                          int bytesPerPixel, unsigned char *pixels, int bytesPerLine)
{
    if (!icon || packedLength <= 0 || iconWidth <= 0 || iconHeight <= 0 || edge <= 0 || factor <= 0 || !pixels ||
        (bytesPerPixel != 2 && bytesPerPixel != 3 && bytesPerPixel != 4) || bytesPerLine < bytesPerPixel)
        return 0;
    if (iconType == 1 && !palette) return 0;
    const size_t bytes = unpackedBytes(iconType, iconWidth, iconHeight);
    if (!bytes) return 0;
    std::vector<unsigned char> raw(bytes);
    uLongf got = uLongf(bytes);
    // Packed data that holds more than the expected bytes does not fit and makes uncompress fail;
    // data that holds less unpacks well and is caught by the comparison with got. After this line
    // the lookups below stay inside raw.
    if (uncompress(raw.data(), &got, icon, uLong(packedLength)) != Z_OK || got != bytes) return 0;

    auto colour = [&](int x, int y, unsigned *r, unsigned *g, unsigned *b) {
        switch (iconType) {
        case 0: {
            // The leftmost pixel is the top bit of its byte. Pixel 10 lies in byte 1 under the
            // mask 0x80 >> 2 = 0x20. A set bit is black.
            const bool set = raw[size_t(y) * size_t((iconWidth + 7) / 8) + size_t(x >> 3)] & (0x80 >> (x & 7));
            *r = *g = *b = set ? 0 : 255;
            break;
        }
        case 1: {
            const unsigned char *p = palette + 3 * raw[size_t(y) * size_t(iconWidth) + size_t(x)];
            *r = p[0];
            *g = p[1];
            *b = p[2];
            break;
        }
        case 2: {
            const unsigned char *p = raw.data() + 3 * (size_t(y) * size_t(iconWidth) + size_t(x));
            *r = p[0];
            *g = p[1];
            *b = p[2];
            break;
        }
        case 7: {  // R, G, B and alpha: shown over white
            // The added 127 rounds to the nearest value. A black pixel with alpha 128 gives (0 +
            // 255 * 127 + 127) / 255 = 127.
            const unsigned char *p = raw.data() + 4 * (size_t(y) * size_t(iconWidth) + size_t(x));
            *r = (p[0] * p[3] + 255u * (255u - p[3]) + 127u) / 255u;
            *g = (p[1] * p[3] + 255u * (255u - p[3]) + 127u) / 255u;
            *b = (p[2] * p[3] + 255u * (255u - p[3]) + 127u) / 255u;
            break;
        }
        // Types 3 and 5 hold one byte a pixel, shown as a grey level.
        default: *r = *g = *b = raw[size_t(y) * size_t(iconWidth) + size_t(x)];
        }
    };

    // A row ends at the narrowest of the square, the cell and the caller's line. A cell width of 0
    // or less leaves no columns: nothing is drawn and the result is still 1.
    const int columns = std::min({edge, std::max(cellWidth, 0), bytesPerLine / bytesPerPixel});
    const long long fw = (long long)iconWidth * factor, fh = (long long)iconHeight * factor;
    if (noRepeat) {
        // Once, in the middle of the square.
        const long long ox = std::max<long long>(0, (edge - fw) / 2), oy = std::max<long long>(0, (edge - fh) / 2);
        // An icon larger than the square starts at 0 and loses its right and lower parts. The
        // offsets come from edge, not from columns, so a narrow cell cuts the icon without moving
        // it.
        for (long long y = 0; y < std::min<long long>(fh, edge - oy); ++y) {
            unsigned char *row = pixels + size_t(oy + y) * size_t(bytesPerLine);
            for (long long x = 0; x < std::min<long long>(fw, columns - ox); ++x) {
                unsigned r, g, b;
                colour(int(x / factor), int(y / factor), &r, &g, &b);
                qiconio::putPixel(row + size_t(ox + x) * size_t(bytesPerPixel), bytesPerPixel, r, g, b);
            }
        }
    } else {
        for (int y = 0; y < edge; ++y) {
            unsigned char *row = pixels + size_t(y) * size_t(bytesPerLine);
            // With an icon 3 rows high and factor 2 a repeat is 6 rows high; target row 7 becomes
            // 1 and shows source row 0.
            const int sy = int((y % fh) / factor);
            for (int x = 0; x < columns; ++x) {
                unsigned r, g, b;
                colour(int((x % fw) / factor), sy, &r, &g, &b);
                qiconio::putPixel(row + size_t(x) * size_t(bytesPerPixel), bytesPerPixel, r, g, b);
            }
        }
    }
    return 1;
}

int renderBrowseIconImage(const BrowseImageRecord *record, int edge, int factor, int cellWidth, int noRepeat,
                          int bytesPerPixel, unsigned char *pixels, int bytesPerLine)
{
    if (!record) return 0;
    return renderBrowseIconImage(record->icon, record->packedLength, record->iconType, record->iconWidth,
                                 record->iconHeight, record->iconPalette, edge, factor, cellWidth, noRepeat,
                                 bytesPerPixel, pixels, bytesPerLine);
}

// Averages blocks of factor x factor pixels. row and column place the window in the picture and
// may be negative or reach past its end; the background colour stands in for what is outside.
int reduceIconByFactor(const unsigned char *rgb, int rgbWidth, int rgbHeight, int rgbBytesPerLine, int row, int column,
                       int width, int height, int factor, uint32_t background, unsigned char *out,
                       int outBytesPerPixel, int outBytesPerLine)
{
    if (!rgb || !out || factor <= 0 || width <= 0 || height <= 0 || rgbWidth <= 0 || rgbHeight <= 0 ||
        rgbBytesPerLine < 3 * rgbWidth || (outBytesPerPixel != 2 && outBytesPerPixel != 3 && outBytesPerPixel != 4))
        return 0;
    // Sizes round to the nearest block count: width 3 by factor 2 gives 2 columns, width 5 by
    // factor 4 gives 1. Width 1 by factor 4 gives 0 and is refused on the next line.
    const int ow = (width + factor / 2) / factor, oh = (height + factor / 2) / factor;
    if (ow <= 0 || oh <= 0 || outBytesPerLine < ow * outBytesPerPixel) return 0;
    const unsigned bg[3] = {(background >> 16) & 255, (background >> 8) & 255, background & 255};
    const unsigned n = unsigned(factor) * unsigned(factor);
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            unsigned long sum[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy) {
                const long long sy = (long long)row + (long long)y * factor + dy;
                for (int dx = 0; dx < factor; ++dx) {
                    const long long sx = (long long)column + (long long)x * factor + dx;
                    // A pixel must lie in the picture and in the width x height window. The last
                    // block can stick out of the window while still over the picture, and there
                    // the background counts too.
                    const bool inside = sy >= 0 && sy < rgbHeight && sx >= 0 && sx < rgbWidth &&
                                        sy - row < height && sx - column < width;
                    const unsigned char *p = inside ? rgb + size_t(sy) * size_t(rgbBytesPerLine) + 3 * size_t(sx) : nullptr;
                    for (int c = 0; c < 3; ++c) sum[c] += p ? p[c] : bg[c];
                }
            }
            // Adding n / 2 rounds the mean: a sum of 750 over 4 pixels gives 752 / 4 = 188.
            qiconio::putPixel(out + size_t(y) * size_t(outBytesPerLine) + size_t(x) * size_t(outBytesPerPixel),
                              outBytesPerPixel, unsigned((sum[0] + n / 2) / n), unsigned((sum[1] + n / 2) / n),
                              unsigned((sum[2] + n / 2) / n));
        }
    }
    return 1;
}
