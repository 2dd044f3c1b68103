// Colour adjustment kernels: channel inversions and swaps, HSL operations,
// palette shuffling and sorting, swapping two entries, contrast stretch and
// gradients between two entries.
#include "pictolimage.h"

#include "rawview.h"

#include <qbase/random.h>

#include <QtGui/QColor>

#include <algorithm>
#include <vector>

#include <qload_colour.h>

using namespace pictol::detail;

namespace {

// One channel operation on (r, g, b); false when the op cannot be done here.
bool adjustOne(int op, int &r, int &g, int &b)
{
    // The copies keep the input while r, g and b are overwritten, so rotations and swaps still
    // read the old values. Op 9 turns (10, 20, 30) into (20, 30, 10), and op 10 turns it into (30,
    // 10, 20).
    const int R = r, G = g, B = b;
    switch (op) {
    case 0: r = 255 - R; g = 255 - G; b = 255 - B; return true;
    case 1: r = 255 - R; return true;
    case 2: g = 255 - G; return true;
    case 3: b = 255 - B; return true;
    case 4: g = 255 - G; b = 255 - B; return true;
    case 5: r = 255 - R; g = 255 - G; return true;
    case 6: r = 255 - R; b = 255 - B; return true;
    case 9: r = G; g = B; b = R; return true;
    case 10: r = B; g = R; b = G; return true;
    case 11: r = G; g = R; return true;
    case 12: r = B; b = R; return true;
    case 13: g = B; b = G; return true;
    // Saturation and lightness run from 0 to 1000 here, so mirroring a lightness of 300 gives 700.
    // Op 14 exchanges the two, which works because they share that scale.
    case 7: case 8: case 14: {
        const int rgb[3] = {R, G, B};
        int hsl[3];
        RGBtoHSL(rgb, hsl);
        if (op == 7)
            hsl[2] = 1000 - hsl[2];
        else if (op == 8)
            hsl[1] = 1000 - hsl[1];
        else
            std::swap(hsl[1], hsl[2]);
        int out[3];
        HSLtoRGB(hsl, out);
        // Clamping keeps a result just outside the range from wrapping when the caller narrows it
        // to 8 bits.
        r = std::clamp(out[0], 0, 255);
        g = std::clamp(out[1], 0, 255);
        b = std::clamp(out[2], 0, 255);
        return true;
    }
    default: return false;
    }
}

}  // namespace

// An indexed image is changed through its colour table alone: pixel numbers stay, and locked
// entries keep their colours. A 24-bit image is rewritten pixel by pixel, and locked is not
// consulted there.
void PictolImage::adjustChannels(int op, const uint8 *locked)
{
    if (op < 0 || op > 15 || isNull()) return;
    if (type() == 1) {
        const int n = d->colorCount;
        if (op == 15) {
            // Each unlocked entry trades places with a random one. If the partner is locked or the
            // entry itself, nothing moves in that step. Pixels are not renumbered, so the picture
            // changes its colours.
            for (int i = 0; i < n; ++i) {
                if (locked && locked[i]) continue;
                const int j = int(qbase::qRandom() % n);
                if (j != i && !(locked && locked[j])) std::swap(d->colorTable[i], d->colorTable[j]);
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            if (locked && locked[i]) continue;
            const QRgb c = d->colorTable[i];
            int r = qRed(c), g = qGreen(c), b = qBlue(c);
            if (adjustOne(op, r, g, b)) setColor(i, qRgb(r, g, b));
        }
        return;
    }
    if (type() != 2 || op == 15) return;
    for (int y = 0; y < height(); ++y) {
        uint8 *p = scanLine(y);
        for (int x = 0; x < width(); ++x, p += 3) {
            int r = p[0], g = p[1], b = p[2];
            if (!adjustOne(op, r, g, b)) return;
            p[0] = uint8(r);
            p[1] = uint8(g);
            p[2] = uint8(b);
        }
    }
}

// Gives each entry a numeric key, ranks the entries by it, then moves table entries and pixel
// numbers by the same ranks. Key 0 counts the pixels using an entry, 1 to 3 take hue, saturation
// and weighted brightness, and 4 measures the distance from entry ref. With another key the keys
// all stay 0.
void PictolImage::sortColorTable(int key, int ref, bool ascending)
{
    if (type() != 1 || isNull()) return;
    const int n = d->colorCount;
    if (n < 1) return;
    std::vector<i64> keys(std::size_t(n), 0);
    if (key == 0) {
        std::vector<i64> counts(256, 0);
        for (int y = 0; y < height(); ++y) {
            const uint8 *p = scanLine(y);
            for (int x = 0; x < width(); ++x) ++counts[p[x]];
        }
        for (int i = 0; i < n; ++i) keys[std::size_t(i)] = counts[std::size_t(i)];
    } else if (key >= 1 && key <= 4) {
        const QRgb rc = color(ref);
        for (int i = 0; i < n; ++i) {
            const QRgb c = d->colorTable[i];
            int h, s, v;
            QColor(c).getHsv(&h, &s, &v);
            switch (key) {
            // Qt reports a hue of -1 for greys, so they are grouped with hue 0.
            case 1: keys[std::size_t(i)] = std::max(h, 0); break;
            case 2: keys[std::size_t(i)] = s; break;
            // Integer brightness: the weights add up to 1020 and 512 rounds the shift by 10. White
            // gives 254, pure green 127.
            case 3: keys[std::size_t(i)] = (305 * qRed(c) + 510 * qGreen(c) + 205 * qBlue(c) + 512) >> 10; break;
            case 4: keys[std::size_t(i)] = colorDistance(c, rc); break;
            }
        }
    }
    std::vector<int> pos(static_cast<std::size_t>(n));
    std::vector<char> placed(std::size_t(n), 0);
    for (int p = 0; p < n; ++p) {
        int best = -1;
        for (int i = 0; i < n; ++i) {
            if (placed[std::size_t(i)]) continue;
            if (best < 0) {
                best = i;
                continue;
            }
            const i64 ki = keys[std::size_t(i)], kb = keys[std::size_t(best)];
            // Usage ranks the largest count first, the other keys the smallest value first. The
            // strict comparisons leave ties in index order: counts 5, 9, 9 give ranks 2, 0, 1.
            if (key == 0 ? ki > kb : ki < kb) best = i;
        }
        placed[std::size_t(best)] = 1;
        pos[std::size_t(best)] = p;
    }
    if (!ascending) std::reverse(pos.begin(), pos.end());
    QRgb fresh[256];
    IndexMap map;
    for (int i = 0; i < n; ++i) {
        // The table and the map must use the same rank, or pixels would point at other colours
        // after the move.
        fresh[pos[std::size_t(i)]] = d->colorTable[i];
        map.set(i, pos[std::size_t(i)]);
    }
    std::copy(fresh, fresh + n, d->colorTable);
    remapPixels(map);
}

// Renumbers two entries without altering the look of an indexed image: the colours trade places
// and the pixels using them follow.
void PictolImage::swapColors(int i, int j)
{
    if (i < 0 || j < 0 || i > 255 || j > 255 || i == j) return;
    std::swap(d->colorTable[i], d->colorTable[j]);
    IndexMap map;
    map.set(i, j);
    map.set(j, i);
    if (type() == 1) remapPixels(map);
}

void PictolImage::stretchContrast()
{
    if (isNull()) return;
    if (type() == 2) {
        contrastStretch(d->pixels, d->bytesPerLine, 2, width(), height(), nullptr);
    } else if (type() == 1) {
        // The palette is unpacked to three bytes per entry, so entry i starts at byte 3 * i and
        // 256 entries fill 768 bytes.
        uint8 work[768] = {};
        for (int i = 0; i < d->colorCount; ++i) {
            work[3 * i] = uint8(qRed(d->colorTable[i]));
            work[3 * i + 1] = uint8(qGreen(d->colorTable[i]));
            work[3 * i + 2] = uint8(qBlue(d->colorTable[i]));
        }
        contrastStretch(d->pixels, d->bytesPerLine, 1, width(), height(), work);
        for (int i = 0; i < d->colorCount; ++i)
            d->colorTable[i] = qRgb(work[3 * i], work[3 * i + 1], work[3 * i + 2]);
    }
}

// Fills the entries strictly between a and b and leaves both ends alone, so a gap below 2 has
// nothing to fill. Multiplying before dividing keeps the steps even: red going from 0 to 100 over
// a span of 4 gives 25, 50, 75.
void PictolImage::gradientColors(int a, int b)
{
    if (type() != 1 || a < 0 || b > 255 || b - a < 2) return;
    const QRgb ca = d->colorTable[a], cb = d->colorTable[b];
    const int span = b - a;
    for (int k = 1; k < span; ++k)
        d->colorTable[a + k] = qRgb(qRed(ca) + (qRed(cb) - qRed(ca)) * k / span,
                                    qGreen(ca) + (qGreen(cb) - qGreen(ca)) * k / span,
                                    qBlue(ca) + (qBlue(cb) - qBlue(ca)) * k / span);
}
