/*
 * Two independent decoders that run zlib over outside bytes and report failure through their
 * result, an empty array or a null image, with no exception of their own. One streams gzip data
 * through a fixed buffer because the unpacked size is unknown; the other works out the exact size
 * from the record first and unpacks in one call.
 */
#include "filedecode.h"

#include "iconio/qiconio.h"
#include "qbase/bounds.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

QByteArray gunzipBytes(const QByteArray &packed, bool *tooLarge)
{
    QByteArray out;
    if (tooLarge) *tooLarge = false;
    const int64_t limit = qbase::unpackLimit(packed.size());
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so a bare zlib
    // stream fails at the first inflate call and gives an empty result.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return out;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    z.avail_in = uInt(packed.size());
    char buffer[65536];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype made = qsizetype(sizeof buffer - z.avail_out);
        // The limit is checked before the buffer grows, and the buffer grows
        // by steps of its own that stop at the limit: a stream past it never
        // makes the buffer ask for more than the limit.
        if (int64_t(out.size()) + made > limit) {
            if (tooLarge) *tooLarge = true;
            out = QByteArray();
            break;
        }
        // Doubling keeps the number of reallocations low: with size and capacity both 65536 and a
        // full buffer to add, 131072 is reserved.
        if (out.size() + made > out.capacity())
            out.reserve(qsizetype(std::min<int64_t>(limit, std::max<int64_t>(int64_t(out.size()) + made,
                                                                               2 * int64_t(out.capacity())))));
        out.append(buffer, made);
        if (rc == Z_STREAM_END) {
            // a further member follows directly (gzip -c a b > c)
            if (z.avail_in == 0 || inflateReset(&z) != Z_OK) break;
            continue;
        }
        if (rc != Z_OK) break;  // damaged (Z_DATA_ERROR) or cut short (Z_BUF_ERROR)
        // Input used up with room left in the buffer means nothing is pending. A full buffer may
        // still hide output inside zlib, so the loop then runs once more.
        if (z.avail_in == 0 && z.avail_out != 0) break;
    }
    inflateEnd(&z);
    return out;
}

QImage recentIconImage(const BrowseImageRecord &record, int maxSide)
{
    if (!record.icon || record.packedLength == 0) return QImage();
    const uint64_t w = record.iconWidth, h = record.iconHeight;
    if (w == 0 || h == 0 || maxSide <= 0 || w > uint64_t(maxSide) || h > uint64_t(maxSide)) return QImage();
    const int type = record.iconType;
    if (type == 1 && !record.iconPalette) return QImage();
    // For a width of 10 a row takes 30 bytes in type 2, 2 bytes in type 0 and 10 otherwise.
    const uint64_t rowBytes = type == 2 ? 3 * w : type == 0 ? (w + 7) / 8 : w;
    const uint64_t total = rowBytes * h;
    std::vector<uint8_t> pixels(total);
    uLongf got = uLongf(total);
    // Too many bytes make uncompress fail; too few can still return Z_OK, which is why the length
    // is compared as well.
    if (uncompress(pixels.data(), &got, record.icon, uLong(record.packedLength)) != Z_OK || got != total)
        return QImage();
    QImage icon(int(w), int(h), QImage::Format_ARGB32);
    if (icon.isNull()) return icon;
    icon.fill(Qt::transparent);
    for (uint64_t y = 0; y < h; ++y) {
        const uint8_t *row = pixels.data() + y * rowBytes;
        auto *line = reinterpret_cast<QRgb *>(icon.scanLine(int(y)));
        for (uint64_t x = 0; x < w; ++x) {
            switch (type) {
            // Pixel 10 is bit 0x20 of byte 1.
            case 0: line[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? qRgb(0, 0, 0) : qRgb(255, 255, 255); break;
            case 1: {
                const uint8_t *c = record.iconPalette + 3 * row[x];
                line[x] = qRgb(c[0], c[1], c[2]);
                break;
            }
            case 2: line[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]); break;
            case 3:
            case 5: line[x] = qRgb(row[x], row[x], row[x]); break;
            default: break;
            }
        }
    }
    return icon;
}
