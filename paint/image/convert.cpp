// Pixel-type conversion and the normalisation of a freshly loaded image.
#include "pictolimage.h"

#include "rawview.h"

#include <algorithm>
#include <cstring>

#include <qload_colour.h>

using namespace pictol::detail;

namespace {

// Grey weights add up to 1020: white gives 254 when truncated.
inline int greyOf(int r, int g, int b, int round)
{
    // Passing 512 as round makes the shift round to nearest instead of truncating: grey 128 sums
    // to 130560, which gives 127 with round 0 and 128 with round 512. White still ends at 254,
    // since 260612 >> 10 is 254.
    return std::min(255, (305 * r + 510 * g + 205 * b + round) >> 10);
}

}  // namespace

void flipRows(uint8 *pixels, i64 bytesPerLine, int height)
{
    if (!pixels || bytesPerLine <= 0) return;
    // Only the upper half is walked, each row trading places with its mirror, so with height 5
    // rows 0 and 4 and rows 1 and 3 swap while row 2 stays. Going the full height would swap
    // everything back.
    for (int i = 0; i < height / 2; ++i) {
        uint8 *a = pixels + i64(i) * bytesPerLine;
        uint8 *b = pixels + i64(height - 1 - i) * bytesPerLine;
        std::swap_ranges(a, a + bytesPerLine, b);
    }
}

// Both buffers are walked as one run of width * height pixels with no skip at row ends, so indices
// must be packed one byte a pixel and out must hold three bytes for each.
void PictolImage::indicesToRgb(uint8 *out, const uint8 *indices) const
{
    if (!out || !indices) return;
    const i64 n = i64(d->width) * d->height;
    for (i64 i = 0; i < n; ++i) {
        const QRgb c = d->colorTable[indices[i]];
        out[0] = uint8(qRed(c));
        out[1] = uint8(qGreen(c));
        out[2] = uint8(qBlue(c));
        out += 3;
    }
}

// Builds the result in a separate image and adopts it only at the end, so a failed allocation or
// an unsupported pair of types returns false with the pixels as they were.
bool PictolImage::convertTo(int target, const QRgb *colors, int count, int noise, bool dither)
{
    const int t = d->type;
    // An indexed image turns grey through its colour table alone: the indices stay valid and the
    // type stays 1.
    if (target == 3 && t == 1) {
        for (int i = 0; i < d->colorCount; ++i) {
            const QRgb c = d->colorTable[i];
            const int g = greyOf(qRed(c), qGreen(c), qBlue(c), 512);
            d->colorTable[i] = qRgb(g, g, g);
        }
        return true;
    }
    if (t == target) return true;
    if (isNull()) return false;
    const int w = d->width, h = d->height;
    PictolImage fresh;
    if (t == 1 && target == 2) {
        fresh.create(w, h, 24);
        if (fresh.isNull()) return false;
        indicesToRgb(fresh.bits(), d->pixels);
        fresh.d->colorCount = 0;
    } else if (t == 2 && target == 1) {
        fresh.create(w, h, 8);
        if (fresh.isNull()) return false;
        // Indices are single bytes, so the colour count is held to 1..256 before anything is sized
        // by it.
        count = std::clamp(count, 1, 256);
        PictolImageData *n = fresh.d;
        n->colorCount = count;
        uint8 *pal = &n->palette[0][0];
        // A non-zero noise is tested first and wins over both dither and colors: the palette is
        // then made from the pixels and a given colour list is not used.
        if (noise != 0) {
            int made = count;
            // With no output buffer this call serves to fill pal; the pixels are mapped by the
            // call that follows. The count left in made replaces the requested one after clamping.
            colorQuantize(d->pixels, d->bytesPerLine, nullptr, 0, w, h, pal, 0, &made);
            n->colorCount = std::clamp(made, 1, 256);
            trueColorRemapToCmap(d->pixels, d->bytesPerLine, n->pixels, n->bytesPerLine, w, h,
                                 pal, n->colorCount, noise);
            fresh.rebuildTableFromPalette(true);
        } else if (dither && colors) {
            // With given colours the table is set first and the palette derived from it, because
            // the mapping below reads pal. The quantizing branches go the other way and rebuild
            // the table from the palette.
            fresh.setColorTable(colors, count);
            fresh.syncPaletteFromTable();
            colorQuantizeDitherFS(d->pixels, d->bytesPerLine, n->pixels, n->bytesPerLine, w, h, w,
                                  h, pal, count, 16, 0);
        } else if (dither) {
            int made = count;
            colorQuantize(d->pixels, d->bytesPerLine, nullptr, 0, w, h, pal, 0, &made);
            n->colorCount = std::clamp(made, 1, 256);
            colorQuantizeDitherFS(d->pixels, d->bytesPerLine, n->pixels, n->bytesPerLine, w, h, w,
                                  h, pal, n->colorCount, 16, 0);
            fresh.rebuildTableFromPalette(true);
        } else if (colors) {
            fresh.setColorTable(colors, count);
            fresh.syncPaletteFromTable();
            trueColorRemapToCmap(d->pixels, d->bytesPerLine, n->pixels, n->bytesPerLine, w, h, pal,
                                 count, 0);
        } else {
            int made = count;
            colorQuantize(d->pixels, d->bytesPerLine, n->pixels, n->bytesPerLine, w, h, pal, 0,
                          &made);
            n->colorCount = std::clamp(made, 1, 256);
            fresh.rebuildTableFromPalette(true);
        }
    } else if (t == 2 && target == 3) {
        fresh.create(w, h, 8);
        if (fresh.isNull()) return false;
        for (int i = 0; i < 256; ++i)
            fresh.d->palette[i][0] = fresh.d->palette[i][1] = fresh.d->palette[i][2] = uint8(i);
        // Palette entry i is grey i, so the grey value itself can be stored as the index.
        for (int y = 0; y < h; ++y) {
            const uint8 *s = scanLine(y);
            uint8 *o = fresh.scanLine(y);
            for (int x = 0; x < w; ++x, s += 3) o[x] = uint8(greyOf(s[0], s[1], s[2], 0));
        }
        fresh.rebuildTableFromPalette(true);
    } else {
        return false;
    }
    fresh.d->dpiX = d->dpiX;
    fresh.d->dpiY = d->dpiY;
    fresh.d->mulX = d->mulX;
    fresh.d->mulY = d->mulY;
    fresh.d->fileName = d->fileName;
    adopt(fresh);
    return true;
}

int PictolImage::normalizeLoaded(int loadResult, bool bottomUp, bool keepCmap,
                                 const QString &title)
{
    // A loader's error code is handed back unchanged once the pixels are freed; 2 is the code for
    // running out of memory here.
    if (loadResult != 0) {
        freePixels();
        return loadResult;
    }
    if (!d->pixels) {  // the buffer was never had: out of memory
        freePixels();
        return 2;
    }
    d->noPixels = false;
    // The flip comes before the type switch because it needs the row length the loader set, and
    // the cases below may replace the buffer or change that length.
    if (bottomUp) flipRows(d->pixels, d->bytesPerLine, d->height);
    switch (d->type) {
    case 1:
        rebuildTableFromPalette(!keepCmap);
        break;
    case 0:
        if (!expand1BitTo8(title)) {
            freePixels();
            return 2;
        }
        break;
    case 7: {
        int bpl = d->bytesPerLine;
        uint8 *p = collapseRGBA(d->pixels, d->width, d->height, &bpl, 0);
        // When the buffer could not be shrunk the old one holds the packed
        // R, G, B rows and stays ours.
        if (p) d->pixels = p;
        // collapseRGBA() gets bpl by address, so the row length it leaves there is stored
        // whichever of the two buffers is kept.
        d->bytesPerLine = bpl;
        d->type = 2;
        d->colorCount = 0;
        break;
    }
    case 2:
        d->colorCount = 0;
        break;
    default:
        break;
    }
    return 0;
}

bool PictolImage::expand1BitTo8(const QString &title)
{
    if (isNull() || d->type != 0) return false;
    PictolImage fresh;
    fresh.create(d->width, d->height, 8, title);
    if (fresh.isNull()) return false;
    PictolImageData *n = fresh.d;
    n->colorCount = 2;
    n->colorTable[0] = qRgb(0, 0, 0);
    n->colorTable[1] = qRgb(255, 255, 255);
    n->dpiX = d->dpiX;
    n->dpiY = d->dpiY;
    n->mulX = d->mulX;
    n->mulY = d->mulY;
    for (int y = 0; y < d->height; ++y) {
        const uint8 *s = scanLine(y);
        uint8 *o = fresh.scanLine(y);
        // The leftmost pixel is the highest bit, and a set bit becomes index 0, black. A byte of
        // 0xA0 therefore gives 0, 1, 0, 1, 1, 1, 1, 1.
        for (int x = 0; x < d->width; ++x) o[x] = (s[x >> 3] & (0x80 >> (x & 7))) ? 0 : 1;
    }
    adopt(fresh);
    return true;
}
