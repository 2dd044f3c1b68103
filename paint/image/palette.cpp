// Palette and colour-table operations of indexed images.
#include "pictolimage.h"

#include "rawview.h"

#include <qbase/random.h>

#include <QtCore/QDebug>
#include <QtGui/QImage>

#include <algorithm>
#include <cstring>
#include <vector>

#include <qload_colour.h>

using namespace pictol::detail;

// This is the squared distance, without a root, so thresholds must be squared too. Alpha is
// ignored. The largest value, black to white, is 3 * 255 * 255 = 195075, which fits an int.
int colorDistance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

// Each stored byte is taken as an index, so this suits one-byte pixels. The change is made in
// place and shows in all handles that share the store.
void PictolImage::remapPixels(const IndexMap &map)
{
    if (isNull()) return;
    const uint8 *m = map.data();
    uint8 *p = d->pixels;
    const i64 n = numBytes();
    for (i64 i = 0; i < n; ++i) p[i] = m[p[i]];
}

// Colours come from the byte palette, not from the colour table, so the palette must be up to
// date. Below 256, flags must have exactly n entries set, or the count and the table disagree.
// Flags at 2, 5 and 9 move those colours to 0, 1 and 2, and the pixels follow.
void PictolImage::tableFromPalette(const uint8 flags[256], int n)
{
    n = std::clamp(n, 0, 256);
    IndexMap map;
    d->colorCount = n;
    int k = 0;
    for (int j = 0; j < 256; ++j) {
        if (n == 256 || (flags && flags[j])) {
            map.set(j, k);
            d->colorTable[k] = qRgb(d->palette[j][0], d->palette[j][1], d->palette[j][2]);
            ++k;
        }
    }
    // With all 256 entries kept, each index maps to itself and the pixels need no pass.
    if (n < 256) remapPixels(map);
}

void PictolImage::rebuildTableFromPalette(bool usedOnly)
{
    if (d->type != 1) return;
    if (usedOnly) {
        uint8 flags[256];
        int u = 0;
        usedColors(flags, &u);
        tableFromPalette(flags, u);
    } else {
        tableFromPalette(nullptr, 256);
    }
}

// Marks the values that occur in the pixels, whether or not they lie below the colour count. An
// unreadable image gives cleared flags and a count of 0.
void PictolImage::usedColors(uint8 flags[256], int *count, bool useMask, const QImage *mask) const
{
    std::memset(flags, 0, 256);
    if (count) *count = 0;
    // One byte per pixel is read: indexed images (and, harmlessly, RGB rows,
    // which are longer); a 1-bit image has no bytes per pixel to read.
    if (isNull() || (d->type != 1 && d->type != 2)) return;
    // useMask without a mask counts the whole image.
    const bool masked = useMask && mask;
    for (int y = 0; y < d->height; ++y) {
        const uint8 *p = scanLine(y);
        if (masked) {
            for (int x = 0; x < d->width; ++x)
                if (maskBit(mask, x, y)) flags[p[x]] = 1;
        } else {
            for (int x = 0; x < d->width; ++x) flags[p[x]] = 1;
        }
    }
    int c = 0;
    for (int i = 0; i < 256; ++i) c += flags[i] ? 1 : 0;
    if (count) *count = c;
}

// An image without readable pixels gives -1, which lets trimColorCount accept 0.
int PictolImage::highestUsedIndex() const
{
    uint8 flags[256];
    usedColors(flags, nullptr);
    for (int i = 255; i >= 0; --i)
        if (flags[i]) return i;
    return -1;
}

// Changes just the count, and refuses one that would leave a pixel without an entry: with 11 as
// the highest index in use, 12 is accepted and 11 is not.
bool PictolImage::trimColorCount(int n)
{
    if (n > 256 || n <= highestUsedIndex()) return false;
    d->colorCount = n;
    return true;
}

// Equal colours collapse onto their first occurrence and the rest close up. Red, blue, red, green
// becomes red, blue, green, with pixel values 0, 1, 2, 3 mapped to 0, 1, 0, 2.
void PictolImage::mergeDuplicateColors()
{
    if (d->type != 1) return;
    IndexMap map;
    bool done[256] = {};
    QRgb fresh[256];
    int m = 0;
    const int n = d->colorCount;
    for (int i = 0; i < n; ++i) {
        if (done[i]) continue;
        fresh[m] = d->colorTable[i];
        done[i] = true;
        for (int j = 0; j < n; ++j) {
            if (d->colorTable[j] == d->colorTable[i]) {
                map.set(j, m);
                done[j] = true;
            }
        }
        ++m;
    }
    // The table is overwritten only now because the loop compares against the old entries
    // throughout.
    std::copy(fresh, fresh + m, d->colorTable);
    d->colorCount = m;
    remapPixels(map);
    syncPaletteFromTable();
}

void PictolImage::compactColorTable()
{
    // The table is about to be rebuilt from the palette; without this step, colours changed only
    // in the table would be lost.
    syncPaletteFromTable();
    rebuildTableFromPalette(true);
}

// Entries past count keep their old colours, and neither the pixels nor the byte palette are
// touched.
void PictolImage::setColorTable(const QRgb *colors, int count)
{
    if (d->type != 1 || !colors) return;
    count = std::clamp(count, 0, 256);
    d->colorCount = count;
    std::copy(colors, colors + count, d->colorTable);
}

// Each old colour goes to the nearest new one, the lowest index winning a tie, and the pixels are
// renumbered to match.
void PictolImage::remapToPalette(const QRgb *colors, int count)
{
    if (!colors || count < 1) return;
    count = std::min(count, 256);
    IndexMap map;
    for (int i = 0; i < d->colorCount; ++i) {
        int best = 0, bestDist = colorDistance(d->colorTable[i], colors[0]);
        for (int k = 1; k < count; ++k) {
            const int dist = colorDistance(d->colorTable[i], colors[k]);
            if (dist < bestDist) {
                bestDist = dist;
                best = k;
            }
        }
        map.set(i, best);
    }
    // The map is complete at this point; copying earlier would make the search compare the new
    // colours with themselves.
    std::copy(colors, colors + count, d->colorTable);
    remapPixels(map);
    d->colorCount = count;
}

// Growing appends random colours. Shrinking packs the colours in use if they fit into n, and
// otherwise lets colorQuantize reduce the picture.
void PictolImage::setColorCount(int n)
{
    if (n < 0 || n > 256) return;
    if (n >= d->colorCount) {
        for (int i = d->colorCount; i < n; ++i) {
            const long r = qbase::qRandom(), g = qbase::qRandom(), b = qbase::qRandom();
            d->colorTable[i] = qRgb(int(r & 0xff), int(g & 0xff), int(b & 0xff));
        }
        d->colorCount = n;
        return;
    }
    syncPaletteFromTable();
    uint8 flags[256];
    int u = 0;
    usedColors(flags, &u);
    if (u <= n) {
        tableFromPalette(flags, u);
        // tableFromPalette has set the count to the number in use, so it is raised again to the
        // one asked for. With 10 used and n = 16, entries 10 to 15 keep what the table held
        // before.
        d->colorCount = n;
        return;
    }
    if (isNull()) return;
    // m passes the wanted count in and is read back afterwards, then clamped so that it cannot
    // exceed the request.
    int m = n;
    colorQuantize(nullptr, 0, d->pixels, d->bytesPerLine, d->width, d->height, &d->palette[0][0],
                  0, &m);
    m = std::clamp(m, 0, n);
    for (int i = 0; i < m; ++i)
        d->colorTable[i] = qRgb(d->palette[i][0], d->palette[i][1], d->palette[i][2]);
    d->colorCount = m;
}

// For an indexed image this is the stored count; for a 24-bit one it is worked out from the pixels
// on each call, so callers in a loop should keep the result.
int PictolImage::colorCount() const
{
    if (d->type == 1) return d->colorCount;
    if (d->type == 2 && !isNull()) {
        uint8 pal[768];
        return checkTrueColorPalette(d->pixels, d->bytesPerLine, d->width, d->height, pal);
    }
    return 0;
}

void PictolImage::randomizeColors(int n)
{
    const int m = std::min(n, d->colorCount);
    for (int i = 0; i < m; ++i) {
        const long r = qbase::qRandom(), g = qbase::qRandom(), b = qbase::qRandom();
        d->colorTable[i] = qRgb(int(r & 0xff), int(g & 0xff), int(b & 0xff));
    }
}

void PictolImage::thresholdColorTable(int t)
{
    if (d->type != 1) return;
    for (int i = 0; i < 256; ++i) {
        const QRgb c = d->colorTable[i];
        // Comparing the sum with 3 * t avoids a division: at t = 128, a sum of 384 turns white and
        // 383 black.
        d->colorTable[i] =
            qRed(c) + qGreen(c) + qBlue(c) >= 3 * t ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
}

// Fills map with the place of each source colour in this table, adding those it lacks; renumbering
// the source pixels is left to the caller. On false this table is unchanged, though map may be
// partly filled.
bool PictolImage::mergeColorTables(const PictolImage &source, int map[256])
{
    const int s = source.d->colorCount, dn = d->colorCount;
    std::vector<char> matched;
    try {
        matched.assign(std::size_t(std::max(s, 1)), 0);
    } catch (...) {
        qDebug("PictolImage::mergeColorTables: pointer is NULL!");
        return false;
    }
    for (int i = 0; i < dn; ++i)
        for (int j = 0; j < s; ++j)
            if (!matched[j] && colorDistance(d->colorTable[i], source.d->colorTable[j]) == 0) {
                // The matched flag makes the first equal entry win if this table holds the colour
                // twice.
                map[j] = i;
                matched[j] = 1;
            }
    int u = 0;
    for (int j = 0; j < s; ++j) u += matched[j] ? 0 : 1;
    // Checked before anything is added: 254 colours plus 2 new ones fit, plus 3 do not.
    if (dn + u > 256) return false;
    int next = dn;
    for (int j = 0; j < s; ++j)
        if (!matched[j]) {
            d->colorTable[next] = source.d->colorTable[j];
            map[j] = next++;
        }
    d->colorCount = dn + u;
    return true;
}

// Counts the pixels of each index, then sorts by falling count. For a type other than indexed the
// tables stay as they were.
void PictolImage::computeUsage(bool useMask, const QImage *mask)
{
    if (d->type != 1) return;
    for (int k = 0; k < 256; ++k) {
        d->usageCount[k] = 0;
        d->usageOrder[k] = k;
    }
    if (isNull()) return;
    const bool masked = useMask && mask;
    for (int y = 0; y < d->height; ++y) {
        const uint8 *p = scanLine(y);
        if (masked) {
            for (int x = 0; x < d->width; ++x)
                if (maskBit(mask, x, y)) ++d->usageCount[p[x]];
        } else {
            for (int x = 0; x < d->width; ++x) ++d->usageCount[p[x]];
        }
    }
    for (int i = 0; i < 256; ++i) {
        int best = i;
        for (int k = i + 1; k < 256; ++k)
            if (d->usageCount[k] > d->usageCount[best]) best = k;
        // Both arrays are swapped together, so after the sort usageCount[k] belongs to colour
        // usageOrder[k] and no longer to colour k.
        std::swap(d->usageCount[i], d->usageCount[best]);
        std::swap(d->usageOrder[i], d->usageOrder[best]);
    }
}

// The pointers lead into the shared store; the next count made through any handle of it overwrites
// what they show.
void PictolImage::usageTables(int **order, i64 **counts, bool useMask, const QImage *mask)
{
    computeUsage(useMask, mask);
    if (order) *order = d->usageOrder;
    if (counts) *counts = d->usageCount;
}
