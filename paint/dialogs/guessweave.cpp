#include "guessweave.h"

#include "pictolimage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Distances between the entries of the colour table, truncated (0 .. 441).
std::vector<std::uint16_t> distanceTable(const PictolImage &image)
{
    std::vector<std::uint16_t> d(256 * 256, 0);
    const int n = std::clamp(image.colorTableCount(), 0, 256);
    const QRgb *t = image.colorTable();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double dr = qRed(t[i]) - qRed(t[j]), dg = qGreen(t[i]) - qGreen(t[j]),
                         db = qBlue(t[i]) - qBlue(t[j]);
            d[size_t(i) * 256 + size_t(j)] = std::uint16_t(std::sqrt(dr * dr + dg * dg + db * db));
        }
    return d;
}

// The centre of the cell that position k belongs to, with n cells over extent.
int centreOf(int k, int extent, int n)
{
    const std::int64_t cell = std::int64_t(k) * n / extent;
    return int(double(cell) * (double(extent) / n) + double(extent) / (2.0 * n));
}

}  // namespace

int weaveCellCentre(int i, int extent, int n)
{
    return int(double(i) * extent / n + double(extent) / (2.0 * n));
}

bool weaveCountsFit(int w, int h, int warp, int weft)
{
    return warp >= 1 && weft >= 1 && 4 * std::int64_t(warp) <= w && 4 * std::int64_t(weft) <= h;
}

WeaveCounts guessWeaveCounts(const PictolImage &image, int minCellWidth, int minCellHeight)
{
    WeaveCounts out;
    if (image.isNull() || image.type() != kIndexed || image.width() <= 0 || image.height() <= 0) return out;
    const int w = image.width(), h = image.height();
    const std::vector<std::uint16_t> dist = distanceTable(image);
    const std::uint16_t *d = dist.data();
    minCellWidth = std::max(minCellWidth, 1);
    minCellHeight = std::max(minCellHeight, 1);

    // warp: every column against the centre column of its cell, all rows
    out.warp = 4;
    std::uint64_t best = 0;
    bool any = false;
    std::vector<int> centre(static_cast<size_t>(w));
    for (int n = 4; n < w / minCellWidth; ++n) {
        for (int k = 0; k < w; ++k) centre[size_t(k)] = centreOf(k, w, n);
        std::uint64_t cost = 0;
        for (int y = 0; y < h; ++y) {
            const uint8 *row = image.scanLine(y);
            std::uint32_t rowCost = 0;  // at most 65520 x 441 per row
            for (int k = 0; k < w; ++k) rowCost += d[size_t(row[k]) * 256 + row[centre[size_t(k)]]];
            cost += rowCost;
        }
        if (!any || cost < best) {
            best = cost;
            out.warp = n;
            any = true;
        }
    }

    // weft: the rows against the centre row of their cell, at the centre
    // columns of the warp threads only
    std::vector<int> columns(size_t(out.warp));
    for (int t = 0; t < out.warp; ++t) columns[size_t(t)] = std::min(weaveCellCentre(t, w, out.warp), w - 1);
    out.weft = 4;
    any = false;
    for (int m = 4; m < h / minCellHeight; ++m) {
        std::uint64_t cost = 0;
        for (int r = 0; r < h; ++r) {
            const uint8 *row = image.scanLine(r);
            const uint8 *mid = image.scanLine(std::min(centreOf(r, h, m), h - 1));
            for (int x : columns) cost += d[size_t(row[x]) * 256 + mid[x]];
        }
        if (!any || cost < best) {
            best = cost;
            out.weft = m;
            any = true;
        }
    }
    return out;
}

void paintWeaveBlocks(PictolImage &image, int warp, int weft)
{
    const int w = image.width(), h = image.height();
    if (image.isNull() || image.type() != kIndexed || !weaveCountsFit(w, h, warp, weft)) return;
    int bw = w / warp, bh = h / weft;
    if (bw % 2 == 0) --bw;
    if (bh % 2 == 0) --bh;
    // the centres' colours first: no block reaches another centre, but the
    // picture is read before any of it is painted over
    std::vector<uint8> colour(size_t(warp) * size_t(weft));
    for (int j = 0; j < weft; ++j)
        for (int i = 0; i < warp; ++i)
            colour[size_t(j) * warp + i] = uint8(image.pixelIndex(weaveCellCentre(i, w, warp), weaveCellCentre(j, h, weft)));
    for (int j = 0; j < weft; ++j)
        for (int i = 0; i < warp; ++i) {
            QRect block(weaveCellCentre(i, w, warp) - bw / 2, weaveCellCentre(j, h, weft) - bh / 2, bw, bh);
            block &= image.rect();
            if (!block.isEmpty())
                image.fillRect(block.x(), block.y(), block.width(), block.height(), colour[size_t(j) * warp + i]);
        }
}

bool weaveCrossingImage(const PictolImage &image, int warp, int weft, PictolImage *result)
{
    const int w = image.width(), h = image.height();
    if (!result || image.isNull() || image.type() != kIndexed || !weaveCountsFit(w, h, warp, weft)) return false;
    PictolImage out;
    out.create(warp, weft, image.depth());
    if (out.isNull()) return false;
    image.copyInfoTo(&out);
    for (int j = 0; j < weft; ++j) {
        const int y = weaveCellCentre(j, h, weft);
        uint8 *row = out.scanLine(j);
        for (int i = 0; i < warp; ++i) row[i] = uint8(image.pixelIndex(weaveCellCentre(i, w, warp), y));
    }
    *result = out;
    return true;
}
