// The preview's strip renderer and arithmetic: see image_preview.h.
#include "image_browser/image_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PREVIEW_SSSE3 1
#endif

namespace {

constexpr int kGrey = 128;

// The source index of window coordinate v: whole part of v / s.
inline long long sourceIndex(const PreviewView &view, int v) {
    if (view.fit) return view.fitScale > 0 ? (long long)(std::floor(v / view.fitScale)) : 0;
    if (view.zoom > 0) return v / view.zoom;
    if (view.zoom < 0) return (long long)v * -view.zoom;
    return v;
}

// 16-bit output keeps the top 5, 6 and 5 bits, so grey 128 becomes 0x8410; otherwise the word is
// 0x00RRGGBB.
inline uint32_t pack(int bpp, int r, int g, int b) {
    if (bpp == 2) return uint32_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3);
    return uint32_t(r << 16 | g << 8 | b);
}

template <int Bpp>
inline void put(unsigned char *p, uint32_t v) {
    // memcpy lets the pixel land on an address that is not aligned for its word. Two- and
    // four-byte pixels follow the machine's byte order, while three-byte pixels are always stored
    // red, green, blue.
    if constexpr (Bpp == 2) {
        const uint16_t s = uint16_t(v);
        std::memcpy(p, &s, 2);
    } else if constexpr (Bpp == 4) {
        std::memcpy(p, &v, 4);
    } else {
        p[0] = uint8_t(v >> 16);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v);
    }
}

// One strip: each row takes its source row once, each pixel one look-up in
// the column map (-1: beyond the image without repeat, mid-grey).
#ifdef PREVIEW_SSSE3
// Four RGB pixels a step turned into 0x00RRGGBB words with one byte shuffle
// (processors with SSSE3). Returns the pixels done; the caller does the rest
// (each 16-byte load stays inside the n pixels).
__attribute__((target("ssse3"))) int rgbToWordsSsse3(const unsigned char *s, unsigned char *d, int n) {
    // Each word takes blue, green, red from its pixel, lowest byte first; an index of -1 makes the
    // shuffle write a zero byte on top.
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    int k = 0;
    // A load covers 16 bytes, five pixels and a third, so six must remain although only four are
    // used. With n = 10 it runs at k = 0 and 4 and returns 8; with n = 5 it returns 0.
    for (; k + 6 <= n; k += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 3 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 4 * k), _mm_shuffle_epi8(v, order));
    }
    return k;
}
// Tested at run time because the function above is compiled for SSSE3 whatever the build's own
// target is; a processor without it must not reach that code.
const bool gHaveSsse3 = __builtin_cpu_supports("ssse3");
#endif

// At zoom 1 an RGB row is copied in runs of neighbouring columns: one
// 4-byte load a pixel (the next pixel's red byte shifted out), the run's last
// pixel byte by byte so that no read passes the run.
template <int Bpp>
void rgbRuns(const unsigned char *row, int imageWidth, int w, unsigned char *o, const int *map, uint32_t grey) {
    for (int i = 0; i < w;) {
        const int off = map[i];
        if (off < 0) {
            put<Bpp>(o + size_t(i) * Bpp, grey);
            ++i;
            continue;
        }
        // The run ends at the strip's edge or the image's right edge, where the map wraps or turns
        // to -1. With width 10 and off 24 the column is 8, so n is 2. This relies on neighbouring
        // map entries being neighbouring pixels, which holds only at zoom 1.
        const int n = std::min(w - i, imageWidth - off / 3);
        const unsigned char *s = row + off;
        unsigned char *d = o + size_t(i) * Bpp;
        int k = 0;
#ifdef PREVIEW_SSSE3
        if constexpr (Bpp == 4)
            if (gHaveSsse3) k = rgbToWordsSsse3(s, d, n);
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        for (; k + 1 < n; ++k) {
            uint32_t v;
            std::memcpy(&v, s + 3 * k, 4);
            // Bytes R G B R' load as 0xR'BGR on a little-endian machine; the swap gives 0xRGBR'
            // and the shift leaves 0x00RRGGBB.
            v = __builtin_bswap32(v) >> 8;
            if constexpr (Bpp == 2) v = (v >> 8 & 0xf800) | (v >> 5 & 0x07e0) | (v >> 3 & 0x001f);
            put<Bpp>(d + size_t(k) * Bpp, v);
        }
#endif
        // Finishes the run's last pixel, or the whole run where the byte order rules out the loop
        // above.
        for (; k < n; ++k) put<Bpp>(d + size_t(k) * Bpp, pack(Bpp, s[3 * k], s[3 * k + 1], s[3 * k + 2]));
        i += n;
    }
}

// Pixel size and image type are template arguments so that the inner loops carry no test for them.
// Type 0 has one bit a pixel, 1 a palette index, 2 RGB and 7 RGB with alpha.
template <int Bpp, int Type>
void strip(const PreviewImage &im, const PreviewView &view, int x, int y, int w, int h, unsigned char *out,
           int outBytesPerLine, const int *map, const uint32_t *table) {
    const uint32_t grey = pack(Bpp, kGrey, kGrey, kGrey);
    const bool runs = Type == 2 && Bpp != 3 && !view.fit && view.zoom == 1;
    for (int j = 0; j < h; ++j) {
        unsigned char *o = out + size_t(j) * size_t(outBytesPerLine);
        const long long unwrapped = sourceIndex(view, y + j) + view.panY;
        // Only the far edge is tested, so the pan must not be negative: % would then give a
        // negative row. previewZoom and previewPan keep it at 0 or more.
        if (!view.repeat && unwrapped >= im.height) {
            for (int i = 0; i < w; ++i) put<Bpp>(o + size_t(i) * Bpp, grey);
            continue;
        }
        const int sy = int(unwrapped % im.height);
        const unsigned char *row = im.pixels + size_t(sy) * size_t(im.bytesPerRow);
        if (runs) {
            rgbRuns<Bpp>(row, im.width, w, o, map, grey);
            continue;
        }
        if constexpr (Type == 7) {
            // The chequerboard behind transparent pixels has 8-pixel squares counted in window
            // coordinates, not from the strip's corner, so strips drawn separately join without a
            // seam.
            const int wy = (y + j) >> 3;
            for (int i = 0; i < w; ++i) {
                const int off = map[i];
                uint32_t v;
                if (off < 0) {
                    v = grey;
                } else {
                    const unsigned char *s = row + off;
                    const int a = s[3];
                    // Opaque and fully transparent pixels skip the blend, since its >> 8 divides
                    // by 256 rather than 255 and would darken them: 255 at full alpha would come
                    // out as 254.
                    if (a == 255) {
                        v = pack(Bpp, s[0], s[1], s[2]);
                    } else {
                        const int g = (((x + i) >> 3) + wy) & 1 ? 0x66 : 0x99;
                        if (a == 0) v = pack(Bpp, g, g, g);
                        else
                            v = pack(Bpp, (s[0] * a + (255 - a) * g) >> 8, (s[1] * a + (255 - a) * g) >> 8,
                                     (s[2] * a + (255 - a) * g) >> 8);
                    }
                }
                put<Bpp>(o + size_t(i) * Bpp, v);
            }
        } else {
            for (int i = 0; i < w; ++i) {
                const int off = map[i];
                uint32_t v;
                // For bilevel rows off is a bit number, highest bit leftmost: column 10 is byte 1,
                // mask 0x20.
                if (off < 0) v = grey;
                else if constexpr (Type == 2) v = pack(Bpp, row[off], row[off + 1], row[off + 2]);
                else if constexpr (Type == 1) v = table[row[off]];
                else v = (row[off >> 3] & (0x80 >> (off & 7))) ? table[1] : table[0];
                put<Bpp>(o + size_t(i) * Bpp, v);
            }
        }
    }
}

template <int Bpp>
void stripOfType(const PreviewImage &im, const PreviewView &view, int x, int y, int w, int h, unsigned char *out,
                 int outBytesPerLine, const int *map, const uint32_t *table) {
    switch (im.type) {
    case 0: strip<Bpp, 0>(im, view, x, y, w, h, out, outBytesPerLine, map, table); break;
    case 1: strip<Bpp, 1>(im, view, x, y, w, h, out, outBytesPerLine, map, table); break;
    case 7: strip<Bpp, 7>(im, view, x, y, w, h, out, outBytesPerLine, map, table); break;
    default: strip<Bpp, 2>(im, view, x, y, w, h, out, outBytesPerLine, map, table); break;
    }
}

// Unwrapped image position under a window point.
long long rawImageX(const PreviewView &view, int wx) {
    if (view.fit) return view.fitScale > 0 ? (long long)(wx / view.fitScale) : 0;
    return view.zoom < 0 ? (long long)wx * -view.zoom + view.panX : wx / std::max(1, view.zoom) + view.panX;
}
long long rawImageY(const PreviewView &view, int wy) {
    if (view.fit) return view.fitScale > 0 ? (long long)(wy / view.fitScale) : 0;
    return view.zoom < 0 ? (long long)wy * -view.zoom + view.panY : wy / std::max(1, view.zoom) + view.panY;
}

// Negative positions clamp to 0 instead of wrapping round; with size 100, 105 gives 5 and -3 gives
// 0.
int wrap(long long v, int size) {
    if (v < 1) return 0;
    if (size <= 0) return 0;
    return int(v % size);
}

}  // namespace

// On false nothing has been written to out. On true, h rows of w pixels are filled, starting
// outBytesPerLine apart, and any bytes after a row's pixels are left alone.
bool renderPreviewStrip(const PreviewImage &image, const PreviewView &view, int x, int y, int w, int h,
                        int bytesPerPixel, unsigned char *out, int outBytesPerLine) {
    if (!image.pixels || image.width <= 0 || image.height <= 0 || !out || w <= 0 || h <= 0 || x < 0 || y < 0)
        return false;
    if (bytesPerPixel < 2 || bytesPerPixel > 4 || outBytesPerLine < w * bytesPerPixel) return false;
    if (image.type == 1 && !image.palette) return false;
    // The column map: for each column its byte offset in a source row (for
    // bilevel images the column itself), -1 beyond the image.
    int *map = new (std::nothrow) int[size_t(w)];
    if (!map) return false;
    const int step = image.type == 7 ? 4 : image.type == 2 ? 3 : 1;
    for (int i = 0; i < w; ++i) {
        const long long unwrapped = sourceIndex(view, x + i) + view.panX;
        // With width 100, pan 90 and zoom 1, column 15 lands on 105: -1 without repeat, otherwise
        // column 5, which is offset 15 in an RGB row.
        if (!view.repeat && unwrapped >= image.width) map[i] = -1;
        else map[i] = int(unwrapped % image.width) * step;
    }
    // Holds colours already packed for the output; filled only for palette and bilevel images, the
    // types whose loops read it. A clear bit is white, a set bit black.
    uint32_t table[256];
    if (image.type == 1)
        for (int k = 0; k < 256; ++k)
            table[k] = pack(bytesPerPixel, image.palette[k * 3], image.palette[k * 3 + 1], image.palette[k * 3 + 2]);
    else if (image.type == 0) {
        table[0] = pack(bytesPerPixel, 255, 255, 255);
        table[1] = pack(bytesPerPixel, 0, 0, 0);
    }
    switch (bytesPerPixel) {
    case 2: stripOfType<2>(image, view, x, y, w, h, out, outBytesPerLine, map, table); break;
    case 3: stripOfType<3>(image, view, x, y, w, h, out, outBytesPerLine, map, table); break;
    default: stripOfType<4>(image, view, x, y, w, h, out, outBytesPerLine, map, table); break;
    }
    delete[] map;
    return true;
}

// Gives two answers: the exact ratio through scale, and the largest whole zoom that fits, at least
// 1. A 300x200 image in 800x600 gives about 2.67 and 2; a 1600x1200 one gives 0.5 and 1.
int previewFitZoom(int areaWidth, int areaHeight, int imageWidth, int imageHeight, double *scale) {
    if (imageWidth <= 0 || imageHeight <= 0) {
        if (scale) *scale = 1.0;
        return 1;
    }
    if (scale) *scale = std::min(double(areaHeight) / imageHeight, double(areaWidth) / imageWidth);
    return std::max(1, std::min(areaWidth / imageWidth, areaHeight / imageHeight));
}

// Steps run ... -3, -2, 1, 2 ..., jumping over 0 and -1, which would show the same size as 1.
int previewZoomStep(int zoom, bool in) {
    if (in) return zoom == -2 ? 1 : zoom + 1;
    return zoom == 1 ? -2 : zoom - 1;
}

int previewUsableZoom(int zoom, int imageWidth, int imageHeight) {
    if (zoom == 0) return 1;
    // A reduction that leaves no whole pixel in either direction falls back to 1: width 3 at zoom
    // -4 gives 0.
    if (zoom < 0 && (imageWidth / -zoom == 0 || imageHeight / -zoom == 0)) return 1;
    return zoom;
}

PreviewPoint previewPointerToImage(const PreviewView &view, int wx, int wy, int imageWidth, int imageHeight) {
    return {wrap(rawImageX(view, wx), imageWidth), wrap(rawImageY(view, wy), imageHeight)};
}

// x counts from 1 and y from the bottom: with height 100, the top row shows as 99 and the bottom
// row as 0.
PreviewPoint previewShownPair(PreviewPoint p, int imageHeight) { return {p.x + 1, imageHeight - p.y - 1}; }

void previewZoom(PreviewView &view, bool in, bool keepPointer, int wx, int wy, int imageWidth, int imageHeight) {
    // Must be read before zoom, fit or pan change, as both corrections below aim to bring this
    // image point back under the pointer.
    const long long beforeX = rawImageX(view, wx), beforeY = rawImageY(view, wy);
    const bool wasFit = view.fit;
    if (wasFit) view.panX = view.panY = 0;
    // Zooming in from fit goes to full size whatever the stored zoom, and holds the pointer's
    // pixel even without keepPointer: image 500 under window 200 gives pan 300.
    if (in && wasFit) {
        view.zoom = 1;
        view.panX = int(beforeX - wx);
        view.panY = int(beforeY - wy);
    } else {
        view.zoom = previewZoomStep(view.zoom, in);
    }
    view.zoom = previewUsableZoom(view.zoom, imageWidth, imageHeight);
    view.fit = false;
    // Needs the final zoom and fit already set, because rawImageX reads both. From zoom 1 to 2 at
    // window 100 with pan 0, the point moves from 100 to 50, so the pan becomes 50.
    if (keepPointer) {
        view.panX = int(view.panX + beforeX - rawImageX(view, wx));
        view.panY = int(view.panY + beforeY - rawImageY(view, wy));
    }
    // Near the left or top edge this wins over holding the pointer: going from zoom 1 to -2 at
    // window 100 asks for pan -100 and gets 0.
    view.panX = std::max(0, view.panX);
    view.panY = std::max(0, view.panY);
}

void previewPan(PreviewView &view, int dx, int dy) {
    // The step is in image pixels and shrinks with the zoom factor: 100 at zoom 1, 25 at zoom 4,
    // and still 1 beyond 100. There is no upper limit on the pan, since the renderer wraps or
    // greys what lies past the image.
    const int step = std::max(1, 100 / std::max(1, std::abs(view.zoom)));
    view.panX = std::max(0, view.panX + dx * step);
    view.panY = std::max(0, view.panY + dy * step);
}

// Fractions are cut off: zoom -3 shows 33.
int previewZoomPercent(const PreviewView &view) {
    if (view.fit) return int(view.fitScale * 100);
    if (view.zoom < 0) return 100 / -view.zoom;
    return view.zoom * 100;
}

std::string previewTitleText(const std::string &name, int width, int height, const std::string &format,
                             const PreviewView &view, PreviewPoint pointer, int imageHeight) {
    // Only numbers go through this fixed buffer; name and format are joined as strings, so their
    // length is not limited by it.
    char text[96];
    std::snprintf(text, sizeof text, " %ux%u ", unsigned(width), unsigned(height));
    std::string t = name + text + format;
    std::snprintf(text, sizeof text, " %d%%", previewZoomPercent(view));
    t += text;
    const PreviewPoint shown = previewShownPair(pointer, imageHeight);
    // A pair containing 0 is left out, as for a pointer x of -1. Pointer (10, 10) in a 480-row
    // image adds " (11,469)".
    if (shown.x != 0 && shown.y != 0) {
        std::snprintf(text, sizeof text, " (%d,%d)", shown.x, shown.y);
        t += text;
    }
    return t;
}
