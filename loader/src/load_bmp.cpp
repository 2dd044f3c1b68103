// BMP reader: uncompressed Windows bitmaps of 1, 4, 8, 24 and 32 bits per
// pixel, stored bottom-up, with a Windows info header (40 bytes and its
// later forms). Other kinds are refused with the kind named.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "loader_internal.h"

namespace {

using qload::closeFile;

struct BmpState {
    FILE *file = nullptr;
    int bitsPerPixel = 0;
    int64_t rowBytes = 0;  // bytes per row as delivered
    int width = 0;
    int height = 0;
    int rowsDelivered = 0;
    bool invert = false;
    bool opaque = false;  // 32 bits whose fourth byte is reserved: alpha 255
    long dataStart = 0;  // the first stored (bottom) row
};

thread_local BmpState bmp;

using qload::rd16le;
using qload::rd32le;
int32_t rd32les(const unsigned char *p) { return static_cast<int32_t>(rd32le(p)); }

int fail(int code) {
    closeFile(bmp.file);
    return code;
}

// Pixels per metre to dots per inch x 1000, truncated; absurd values give 0.
int dpiFromPerMetre(int32_t perMetre) {
    double v = perMetre * 25.4;
    if (v >= INT_MAX || v <= INT_MIN) return 0;
    return static_cast<int>(v);
}

bool endsWithDsn(const char *path) { return strlen(path) > 5 && qload::endsWithNoCase(path, ".dsn"); }

// The kinds of BMP this reader does not read, named for the refusal.
std::string compressionWords(uint32_t compression) {
    switch (compression) {
    case 1: return "a BMP compressed with RLE8";
    case 2: return "a BMP compressed with RLE4";
    case 3: return "a BMP with bit fields (colour masks)";
    case 4: return "a BMP holding a JPEG picture";
    case 5: return "a BMP holding a PNG picture";
    case 6: return "a BMP with alpha bit fields";
    default: return "a BMP with compression " + std::to_string(compression);
    }
}

// Whether the file gives a pixel an alpha value of its own: a V4 or V5 header
// with an alpha mask, or any fourth byte that is not 0 (writers that leave
// the byte reserved leave it 0, and such a picture is opaque).
bool anyAlphaByte(FILE *f, long dataStart, int64_t fileRowBytes, int64_t rowBytes, int height) {
    std::vector<unsigned char> line(static_cast<size_t>(fileRowBytes));
    if (fseek(f, dataStart, SEEK_SET) != 0) return false;
    for (int y = 0; y < height; y++) {
        if (fread(line.data(), 1, line.size(), f) != line.size()) break;
        for (int64_t i = 3; i < rowBytes; i += 4)
            if (line[static_cast<size_t>(i)]) return true;
    }
    return false;
}

int tryLoadBMP(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int mode) {
    closeFile(bmp.file);
    bmp = BmpState{};
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || h[0] != 'B' || h[1] != 'M') return LOADER_NOT_THIS;
    // The info header's size tells its kind: OS/2 (12, 16 or 64 bytes) is a
    // BMP this reader does not read; Windows 3 (40) and its later forms (52,
    // 56, V4 108, V5 124) begin alike.
    const uint32_t headerSize = rd32le(h + 14);
    // Code 6 for the kinds of BMP this reader does not read (OS/2 headers,
    // compression, other depths), with the kind named in words for the
    // message a program shows.
    if (headerSize == 12 || headerSize == 16 || headerSize == 64)
        return qload::refuseVariant(path, "an OS/2 BMP (" + std::to_string(headerSize) + "-byte header)",
                                    LOADER_NOT_THIS);
    if ((headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124) ||
        h[26] != 1 || h[27] != 0)
        return LOADER_NOT_THIS;

    bmp.file = qbase::fopenRegularFile(path, "rb");
    if (!bmp.file) return LOADER_CANNOT_READ;
    unsigned char hdr[14 + 124];
    if (fread(hdr, 1, 18, bmp.file) != 18) return fail(LOADER_NOT_THIS);
    uint32_t infoSize = rd32le(hdr + 14);
    if (infoSize != headerSize) return fail(LOADER_NOT_THIS);  // the file changed under the cache
    if (fread(hdr + 18, 1, infoSize - 4, bmp.file) != infoSize - 4) return fail(LOADER_NOT_THIS);
    const unsigned char *ih = hdr + 14;

    int32_t w = rd32les(ih + 4);
    int32_t hgt = rd32les(ih + 8);
    int bpp = static_cast<int>(rd16le(ih + 14));
    const uint32_t compression = rd32le(ih + 16);
    if (compression != 0) return fail(qload::refuseVariant(path, compressionWords(compression), LOADER_NOT_THIS));
    *dpiX = dpiFromPerMetre(rd32les(ih + 24));
    *dpiY = dpiFromPerMetre(rd32les(ih + 28));
    if (endsWithDsn(path)) {
        int t = *dpiX;
        *dpiX = *dpiY;
        *dpiY = t;
    }
    uint64_t colours = rd32le(ih + 32);
    if (colours == 0 && bpp < 24) colours = uint64_t{1} << bpp;

    int64_t row;
    switch (bpp) {
    case 1: *type = LOADER_BILEVEL; row = (int64_t{w} + 7) / 8; break;
    case 4: *type = LOADER_INDEXED; row = w; break;
    case 8: *type = LOADER_INDEXED; row = w; break;
    case 24: *type = LOADER_RGB; row = int64_t{w} * 3; break;
    case 32: *type = LOADER_RGBA; row = int64_t{w} * 4; break;
    default:
        return fail(qload::refuseVariant(path, "a BMP of " + std::to_string(bpp) + " bits per pixel", LOADER_NOT_THIS));
    }
    if (w < 1 || w > 65520 || hgt < 1 || hgt > 65520) return fail(LOADER_DAMAGED);
    // The pixels start where the file header says: a colour table may stand
    // before them where none is needed (a hint for indexed displays), and a
    // gap may follow the table. The offset lies past the headers, and the
    // rows, each a multiple of 4 bytes, fit between it and the file's end.
    // An offset of 0 gives none: the pixels then follow the table.
    int64_t dataStart = rd32le(hdr + 10);
    if (dataStart == 0) dataStart = 14 + int64_t{infoSize} + (bpp < 24 ? static_cast<int64_t>(colours) * 4 : 0);
    const int64_t fileBytes = qload::fileSize(bmp.file);
    if (dataStart < 14 + int64_t{infoSize} || dataStart > fileBytes || dataStart > LONG_MAX)
        return fail(LOADER_DAMAGED);
    const int64_t fileRowBytes = ((bpp == 4 ? (int64_t{w} + 1) / 2 : row) + 3) / 4 * 4;
    if (!qload::claimWithin(hgt, fileRowBytes, fileBytes - dataStart)) return fail(LOADER_DAMAGED);

    bmp.invert = false;
    if (mode != 0 && bpp < 24) {
        // The colour table follows the info header: B, G, R and one unused
        // byte; entries beyond the first 256 are not kept.
        // A table longer than the file is damage; entries that would stand
        // in the pixels are not read.
        const int64_t tableStart = 14 + int64_t{infoSize};
        if (colours > static_cast<uint64_t>(fileBytes - tableStart) / 4) return fail(LOADER_DAMAGED);
        unsigned char table[256 * 4] = {};
        uint64_t stored = colours < 256 ? colours : 256;
        stored = std::min<uint64_t>(stored, static_cast<uint64_t>(dataStart - tableStart) / 4);
        if (fread(table, 4, stored, bmp.file) != stored) return fail(LOADER_DAMAGED);
        for (uint64_t i = 0; i < stored; i++) {
            palette[i * 3] = table[i * 4 + 2];
            palette[i * 3 + 1] = table[i * 4 + 1];
            palette[i * 3 + 2] = table[i * 4];
        }
        if (bpp == 1) {
            int sum0 = table[0] + table[1] + table[2];
            int sum1 = table[4] + table[5] + table[6];
            bmp.invert = sum0 < sum1;
        }
    }
    bmp.opaque = false;
    if (mode != 0 && bpp == 32) {
        const bool alphaMask = infoSize >= 108 && rd32le(ih + 52) != 0;
        bmp.opaque = !alphaMask && !anyAlphaByte(bmp.file, static_cast<long>(dataStart), fileRowBytes, row, hgt);
    }

    bmp.bitsPerPixel = bpp;
    bmp.rowBytes = row;
    bmp.width = w;
    bmp.height = hgt;
    bmp.rowsDelivered = 0;
    bmp.dataStart = static_cast<long>(dataStart);
    if (fseek(bmp.file, bmp.dataStart, SEEK_SET) != 0) return fail(LOADER_DAMAGED);
    *width = w;
    *height = hgt;
    *mulX = *mulY = 1;
    *bottomUp = 0;
    *firstPart = 1;
    snprintf(info, 512, "PBM plus");
    return LOADER_OK;
}

// One stored row, as read from the file, into its delivered form.
void convertRow(unsigned char *out, const unsigned char *line) {
    const int w = bmp.width;
    switch (bmp.bitsPerPixel) {
    case 1:
        for (int64_t i = 0; i < bmp.rowBytes; i++) out[i] = bmp.invert ? static_cast<unsigned char>(~line[i]) : line[i];
        break;
    case 4:
        for (int x = 0; x < w; x++) out[x] = (x & 1) ? (line[x >> 1] & 15) : (line[x >> 1] >> 4);
        break;
    case 8: memcpy(out, line, static_cast<size_t>(w)); break;
    case 24:
        for (int x = 0; x < w; x++) {
            out[x * 3] = line[x * 3 + 2];
            out[x * 3 + 1] = line[x * 3 + 1];
            out[x * 3 + 2] = line[x * 3];
        }
        break;
    case 32: {
        const bool opaque = bmp.opaque;
        for (int x = 0; x < w; x++) {
            out[x * 4] = line[x * 4 + 2];
            out[x * 4 + 1] = line[x * 4 + 1];
            out[x * 4 + 2] = line[x * 4];
            out[x * 4 + 3] = opaque ? 255 : line[x * 4 + 3];
        }
        break;
    }
    }
}

// The whole picture in one call is read in the file's order, each row going
// to its final place. A band of fewer rows gets the next rows from the top:
// the file holds them bottom first, so each is sought out, and a large
// picture is never held whole.
int loadBandBMP(unsigned char *buffer, int rows, int stride) {
    if (!bmp.file) return LOADER_CANNOT_READ;
    int64_t fileRowBytes = bmp.bitsPerPixel == 4 ? (int64_t{bmp.width} + 1) / 2 : bmp.rowBytes;
    fileRowBytes = (fileRowBytes + 3) & ~int64_t{3};
    unsigned char *line = static_cast<unsigned char *>(malloc(static_cast<size_t>(fileRowBytes)));
    if (!line) return LOADER_NO_MEMORY;
    int code = LOADER_OK;
    const bool whole = bmp.rowsDelivered == 0 && rows >= bmp.height;
    for (int r = 0; r < rows && bmp.rowsDelivered < bmp.height; r++) {
        int64_t target = r;
        if (!whole) {
            const int64_t stored = int64_t{bmp.height} - 1 - bmp.rowsDelivered;
            const int64_t at = int64_t{bmp.dataStart} + stored * fileRowBytes;
            if (at > LONG_MAX || fseek(bmp.file, static_cast<long>(at), SEEK_SET) != 0) {
                code = LOADER_DAMAGED;
                break;
            }
        }
        if (fread(line, 1, static_cast<size_t>(fileRowBytes), bmp.file) != static_cast<size_t>(fileRowBytes)) {
            code = LOADER_DAMAGED;
            break;
        }
        // The file holds the bottom row first; each row goes to its final place.
        if (whole) target = int64_t{bmp.height} - 1 - bmp.rowsDelivered;
        bmp.rowsDelivered++;
        if (target >= rows) continue;  // outside the caller's buffer
        convertRow(buffer + target * stride, line);
    }
    free(line);
    return code;
}

int endLoadBMP() {
    closeFile(bmp.file);
    return 0;
}

}  // namespace

extern "C" void registerLoadBMP(void) { registerLoader(tryLoadBMP, loadBandBMP, endLoadBMP); }
