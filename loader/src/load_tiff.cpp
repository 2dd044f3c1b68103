// TIFF reader through libtiff (strip images only; samples converted here), and
// the JD&N design archives: a zip of a TIFF image ("RAP") and side files, the
// resolution in the "MIC" file.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <tiffio.h>

#include "loader_internal.h"
#include "qload_dis.h"

namespace {

using qload::readable;

struct TiffState {
    TIFF *tif = nullptr;
    int bits = 1;
    int samples = 1;
    int photometric = 0;
    int planar = PLANARCONFIG_CONTIG;
    int orientation = 1;
    uint16_t *mapRed = nullptr, *mapGreen = nullptr, *mapBlue = nullptr;
    int width = 0;
    int height = 0;
    int64_t colours = 2;
    int rowsDelivered = 0;
    bool alpha = false;
    bool wideIndices = false;  // palette indices above 8 bits: delivered as RGB
    int type = LOADER_INDEXED;
    // How samples become pixels; kYcbcr: YCbCr stored uncompressed or with a
    // lossless codec, which libtiff's RGBA interface converts (every
    // subsampling), strip by strip.
    enum Kind { kGrey, kPalette, kRgb, kCmyk, kLab, kYcbcr } kind = kGrey;
    TIFFRGBAImage rgba{};
    bool rgbaStarted = false;
    std::vector<uint32_t> rgbaRows;  // the converted rows from rgbaFirst on
    int64_t rgbaFirst = -1, rgbaCount = 0;
    std::string disImage;      // the unpacked image of a JD&N archive, empty when none
};

thread_local TiffState tf;

// The library's message and a line end, on standard error.
void reportError(const char *, const char *fmt, va_list ap) {
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
}

void closeTiff() {
    if (tf.rgbaStarted) TIFFRGBAImageEnd(&tf.rgba);
    tf.rgbaStarted = false;
    tf.rgbaRows.clear();
    tf.rgbaRows.shrink_to_fit();
    tf.rgbaFirst = -1;
    tf.rgbaCount = 0;
    if (tf.tif) TIFFClose(tf.tif);
    tf.tif = nullptr;
}

int dpiFrom(int unit, float res) {
    double v;
    switch (unit) {
    case RESUNIT_NONE: v = res * 10000.0; break;
    case RESUNIT_INCH: v = res * 1000.0; break;
    case RESUNIT_CENTIMETER: v = res * 1000.0 * 2.54; break;
    default: return 0;
    }
    v += 0.5;
    if (!(v >= 0) || v >= 2147483647.0) return 0;
    return int(v);
}

// Sample `index` of a row of packed samples `bits` wide (most significant bit
// first; 16- and 32-bit samples in the host's order, as libtiff hands them).
inline uint32_t sampleAt(const uint8_t *row, size_t index, int bits) {
    switch (bits) {
    case 8: return row[index];
    case 16: {
        uint16_t v;
        memcpy(&v, row + index * 2, 2);
        return v;
    }
    case 32: {
        uint32_t v;
        memcpy(&v, row + index * 4, 4);
        return v;
    }
    default: {
        uint64_t bit = uint64_t(index) * unsigned(bits);
        uint32_t v = 0;
        for (int i = 0; i < bits; i++, bit++) v = v << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
        return v;
    }
    }
}

// One byte of a sample: samples of more than 8 bits give their high byte,
// narrower ones their raw value.
inline uint8_t sampleByte(uint32_t v, int bits) { return uint8_t(bits > 8 ? v >> (bits - 8) : v); }

uint8_t clampByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v);
}

void labToRgb(uint32_t Ls, int8_t as, int8_t bs, uint8_t *out) {
    const double L = Ls * 100.0 / 256.0, a = as, b = bs;
    double Y;
    if (L > 7.9996) Y = std::pow((L + 16.0) / 116.0, 3.0);
    else Y = L / 903.3;
    double fy = Y > 0.008856 ? std::cbrt(Y) : 7.787 * Y + 16.0 / 116.0;
    double fx = fy + a / 500.0, fz = fy - b / 200.0;
    auto inv = [](double f) { return f * f * f > 0.008856 ? f * f * f : (f - 16.0 / 116.0) / 7.787; };
    const double X = 242.36628 * inv(fx), Yw = 255.0 * Y, Z = 277.63227 * inv(fz);
    out[0] = clampByte(3.240479 * X - 1.53715 * Yw - 0.498535 * Z);
    out[1] = clampByte(-0.969256 * X + 1.875992 * Yw + 0.041556 * Z);
    out[2] = clampByte(0.055648 * X - 0.204043 * Yw + 1.057311 * Z);
}

// Converts one row of samples. `plane[s]` points at sample s's data for
// separate planes (then one sample per pixel each); for contiguous images
// plane[0] holds all samples of a pixel together.
void convertRow(const uint8_t *const plane[3], bool separate, uint8_t *out) {
    // The state read once: every use of the thread's own state is a call
    // into the thread library, and a byte written to `out` could be any of it.
    const TiffState &t = tf;
    const int bits = t.bits, spp = separate ? 1 : t.samples, width = t.width;
    const TiffState::Kind kind = t.kind;
    const bool wideIndices = t.wideIndices, alpha = t.alpha;
    const int64_t colours = t.colours;
    const uint16_t *const mapRed = t.mapRed, *const mapGreen = t.mapGreen, *const mapBlue = t.mapBlue;
    // The common layouts straight, without a sample's way through the
    // general loop below: 8-bit grey, palette, RGB and RGBA as they are
    // stored, narrower grey and palette indices unpacked, 16-bit grey and
    // RGB by their high byte, and 8-bit RGB planes interleaved.
    // (Grey and palette pictures with extra samples take the first sample of
    // each pixel: the general loop.)
    const bool indices = spp == 1 && (kind == TiffState::kGrey || (kind == TiffState::kPalette && !wideIndices));
    const bool rgbAsStored = kind == TiffState::kRgb && spp == (alpha ? 4 : 3);
    if (!separate && bits == 8 && (indices || rgbAsStored)) {
        memcpy(out, plane[0], size_t(width) * size_t(indices ? 1 : spp));
        return;
    }
    if (!separate && indices && (bits == 1 || bits == 2 || bits == 4)) {
        const uint8_t *row = plane[0];
        const unsigned mask = (1u << bits) - 1;
        const int perByte = 8 / bits;
        int x = 0;
        for (; x + perByte <= width; x += perByte) {
            const unsigned b = *row++;
            for (int k = 0; k < perByte; k++) out[x + k] = uint8_t((b >> (8 - bits * (k + 1))) & mask);
        }
        for (int k = 0; x < width; x++, k++) out[x] = uint8_t((*row >> (8 - bits * (k + 1))) & mask);
        return;
    }
    if (!separate && bits == 16 && ((kind == TiffState::kGrey && spp == 1) || rgbAsStored)) {
        const size_t n = size_t(width) * size_t(kind == TiffState::kGrey ? 1 : spp);
        const uint8_t *row = plane[0];
        for (size_t i = 0; i < n; i++) {
            uint16_t v;
            memcpy(&v, row + i * 2, 2);
            out[i] = uint8_t(v >> 8);
        }
        return;
    }
    if (separate && bits == 8 && kind == TiffState::kRgb) {
        const uint8_t *r = plane[0], *g = plane[1], *b = plane[2];
        for (int x = 0; x < width; x++) {
            out[x * 3] = r[x];
            out[x * 3 + 1] = g[x];
            out[x * 3 + 2] = b[x];
        }
        return;
    }
    auto sample = [&](int x, int s) -> uint32_t {
        return separate ? sampleAt(plane[s], size_t(x), bits) : sampleAt(plane[0], size_t(x) * spp + s, bits);
    };
    for (int x = 0; x < width; x++) {
        switch (kind) {
        case TiffState::kGrey:
            out[x] = sampleByte(sample(x, 0), bits);
            break;
        case TiffState::kPalette:
            if (wideIndices) {
                uint32_t i = sample(x, 0);
                if (int64_t(i) >= colours) i = 0;
                out[x * 3] = uint8_t(mapRed[i] >> 8);
                out[x * 3 + 1] = uint8_t(mapGreen[i] >> 8);
                out[x * 3 + 2] = uint8_t(mapBlue[i] >> 8);
            } else {
                out[x] = sampleByte(sample(x, 0), bits);
            }
            break;
        case TiffState::kCmyk: {
            const int c = sampleByte(sample(x, 0), bits), m = sampleByte(sample(x, 1), bits);
            const int y = sampleByte(sample(x, 2), bits), k = sampleByte(sample(x, 3), bits);
            out[x * 3] = uint8_t((255 - c) * (255 - k) / 255);
            out[x * 3 + 1] = uint8_t((255 - m) * (255 - k) / 255);
            out[x * 3 + 2] = uint8_t((255 - y) * (255 - k) / 255);
            break;
        }
        case TiffState::kLab:
            labToRgb(sampleByte(sample(x, 0), bits), int8_t(sampleByte(sample(x, 1), bits)),
                     int8_t(sampleByte(sample(x, 2), bits)), out + x * 3);
            break;
        case TiffState::kYcbcr: break;  // converted by libtiff (ycbcrLoadBand)
        case TiffState::kRgb: {  // RGB, and JPEG-compressed YCbCr delivered as RGB
            const int n = alpha ? 4 : 3;
            for (int s = 0; s < n; s++) out[x * n + s] = sampleByte(sample(x, s), bits);
        }
        }
    }
}

// The most bytes the strips' data can decode to, by compression: the bytes
// of all strips, each cut at the end of the file, at the codec's largest
// expansion. -1 for codecs without a known bound (never refused).
int64_t tiffDecodedBound(TIFF *tif, uint16_t compression, int64_t scanline) {
    const int64_t fileBytes = qload::fileSize(TIFFFileName(tif));
    if (fileBytes < 0) return -1;
    int64_t data = 0;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    if (strips > (1u << 20)) {
        data = fileBytes;  // too many to count: the file's size holds them all
    } else {
        for (uint32_t i = 0; i < strips && data < fileBytes; i++) {
            const uint64_t offset = TIFFGetStrileOffset(tif, i), count = TIFFGetStrileByteCount(tif, i);
            if (offset >= uint64_t(fileBytes)) continue;
            data += int64_t(std::min<uint64_t>(count, uint64_t(fileBytes) - offset));
        }
        data = std::min(data, fileBytes);
    }
    switch (compression) {
    case COMPRESSION_NONE: return data;  // stored as they are
    case COMPRESSION_PACKBITS: return qload::expansionBound(data, 128, 2);  // a byte pair repeats a byte 128 times
    case COMPRESSION_LZW:
        return qload::expansionBound(data * 8, 4096, 9);  // a code of 9 bits or more gives at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return qload::expansionBound(data, 1032);  // zlib's largest ratio
    case COMPRESSION_JPEG:
        return qload::expansionBound(data * 8, 64 * 4 * 2);  // a bit per 8 x 8 block of up to 4 samples of 16 bits
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return qload::expansionBound(data * 8, scanline);  // a row per bit at most
    default: return -1;
    }
}

int tiffTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                unsigned char *palette, char *info, char *bottomUp, int *firstPart, int /*mode*/) {
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || !((h[0] == 0x49 && h[1] == 0x49 && h[2] == 0x2A && h[3] == 0) ||
                (h[0] == 0x4D && h[1] == 0x4D && h[2] == 0 && h[3] == 0x2A)))
        return LOADER_NOT_THIS;
    tf.alpha = false;
    tf.wideIndices = false;
    TIFFSetErrorHandler(reportError);
    TIFFSetWarningHandler(reportError);
    closeTiff();
    // Read, not mapped: a mapped file's pages stay in the process for the
    // whole load, as large as the file.
    TIFF *tif = TIFFOpen(path, "rm");
    if (!tif) return LOADER_NOT_THIS;
    tf.tif = tif;
    auto refuse = [](int code) {
        closeTiff();
        return code;
    };

    uint16_t bits = 1, spp = 1, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return refuse(LOADER_NOT_THIS);
    if (TIFFIsTiled(tif)) return refuse(LOADER_NOT_THIS);
    if (spp != 1 && spp != 3 && spp != 4) return refuse(LOADER_NOT_THIS);
    if (photometric == PHOTOMETRIC_MASK) return refuse(LOADER_NOT_THIS);
    if (photometric == PHOTOMETRIC_SEPARATED && spp != 4) return refuse(LOADER_NOT_THIS);
    if (bits < 1 || bits > 32) return refuse(LOADER_NOT_THIS);

    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    // Only associated alpha makes an RGBA image (its stored values delivered
    // as they are); unassociated alpha and other extra samples are dropped.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount >= 1 && extra &&
        extra[0] == EXTRASAMPLE_ASSOCALPHA && spp == 4 && photometric == PHOTOMETRIC_RGB)
        tf.alpha = true;

    uint32_t w = 0, hgt = 0;
    uint16_t planar = PLANARCONFIG_CONTIG, unit = RESUNIT_INCH;
    float resX = 0, resY = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &hgt);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resX);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resY);
    if (w < 1 || hgt < 1 || w > 0x7FFFFFFF / 4 || hgt > 0x7FFFFFFF) return refuse(LOADER_DAMAGED);
    *dpiX = dpiFrom(unit, resX);
    *dpiY = dpiFrom(unit, resY);

    // Separate planes only for RGB (CMYK and the others are refused). Choice:
    // the loader's own rules say both that such a file is refused and that a
    // CMYK file with separate planes is accepted with its rows left untouched;
    // the refusal is taken, since rows never filled would come out as a blank
    // picture that looks like a good load.
    if (planar == PLANARCONFIG_SEPARATE && photometric != PHOTOMETRIC_RGB) return refuse(LOADER_NOT_THIS);
    // Separate planes deliver the three colour planes only: the band reader
    // reads planes 0, 1 and 2, so an associated alpha plane is never read and
    // the image is typed RGB (2), not RGBA (7), whose fourth byte would
    // otherwise be left as the buffer held it.
    if (planar == PLANARCONFIG_SEPARATE) tf.alpha = false;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_OJPEG) {
        printf("llib: old style JPEG not supported in TIFF %s\n", path);
        return refuse(LOADER_NOT_THIS);
    }

    const int64_t colours = int64_t(1) << bits;
    // A 1-bit palette image takes its ColorMap (below) rather than the fixed
    // black and white of bilevel images: mended, because a two-colour palette
    // TIFF (red and blue, say) would otherwise load as black and white, a
    // plainly wrong picture.
    if (bits == 1 && spp == 1 && photometric != PHOTOMETRIC_PALETTE) {
        tf.type = LOADER_INDEXED;
        tf.kind = TiffState::kGrey;
        const bool blackIsZero = photometric == PHOTOMETRIC_MINISBLACK;
        memset(palette, blackIsZero ? 0 : 255, 3);
        memset(palette + 3, blackIsZero ? 255 : 0, 3);
    } else if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
        // Grey with extra samples (3 or 4 per pixel): the first sample of
        // each pixel is the grey value, the others are passed over.
        tf.type = LOADER_INDEXED;
        tf.kind = TiffState::kGrey;
        const bool white = photometric == PHOTOMETRIC_MINISWHITE;
        if (bits > 8) {
            for (int i = 0; i < 256; i++) memset(palette + i * 3, white ? 255 - i : i, 3);
        } else {
            for (int64_t i = 0; i < colours; i++)
                memset(palette + i * 3, int((white ? colours - 1 - i : i) * 255 / (colours - 1)), 3);
        }
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        // As for grey, the index is the first sample of a pixel.
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &tf.mapRed, &tf.mapGreen, &tf.mapBlue))
            return refuse(LOADER_NOT_THIS);
        tf.kind = TiffState::kPalette;
        if (bits > 8) {
            // Indices beyond a byte (the colour map has 1 << bits entries).
            tf.wideIndices = true;
            tf.type = LOADER_RGB;
        } else {
            tf.type = LOADER_INDEXED;
            for (int64_t i = 0; i < colours; i++) {
                palette[i * 3] = uint8_t(tf.mapRed[i] >> 8);
                palette[i * 3 + 1] = uint8_t(tf.mapGreen[i] >> 8);
                palette[i * 3 + 2] = uint8_t(tf.mapBlue[i] >> 8);
            }
        }
    } else if (photometric == PHOTOMETRIC_YCBCR) {
        if (spp < 3) return refuse(LOADER_NOT_THIS);
        tf.type = LOADER_RGB;
        if (compression == COMPRESSION_JPEG) {
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            tf.kind = TiffState::kRgb;
        } else {
            // Other codecs leave the samples in YCbCr, subsampled: delivered
            // as they are they would make a green picture of the wrong
            // width. libtiff converts them.
            char why[1024] = {};
            if (!TIFFRGBAImageOK(tif, why)) return refuse(LOADER_NOT_THIS);
            tf.kind = TiffState::kYcbcr;
        }
    } else if (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_SEPARATED ||
               photometric == PHOTOMETRIC_CIELAB) {
        if (spp < 3) return refuse(LOADER_NOT_THIS);
        tf.type = tf.alpha ? LOADER_RGBA : LOADER_RGB;
        tf.kind = photometric == PHOTOMETRIC_SEPARATED ? TiffState::kCmyk
                  : photometric == PHOTOMETRIC_CIELAB  ? TiffState::kLab
                                                       : TiffState::kRgb;
    } else {
        return refuse(LOADER_NOT_THIS);
    }
    *type = tf.type;

    // Rows the strips' data cannot fill are refused before any line is allocated.
    const int64_t scanline = TIFFScanlineSize64(tif);
    const int64_t bound = tiffDecodedBound(tif, compression, scanline);
    const int64_t planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
    if (scanline <= 0 || (bound >= 0 && !qload::claimWithin(int64_t(hgt) * planes, scanline, bound)))
        return refuse(LOADER_DAMAGED);

    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    *bottomUp = (orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7) ? 1 : 0;

    tf.bits = bits;
    tf.samples = spp;
    tf.photometric = photometric;
    tf.planar = planar;
    tf.orientation = orientation;
    tf.width = int(w);
    tf.height = int(hgt);
    tf.colours = colours;
    tf.rowsDelivered = 0;
    *width = int(w);
    *height = int(hgt);
    snprintf(info, 512, "TIFF");
    *mulX = *mulY = 1;
    *firstPart = 1;
    return LOADER_OK;
}

// Decoded strips of the three planes of a separate-plane RGB image.
struct PlaneStrip {
    std::vector<uint8_t> data;
    int64_t strip = -1;
    int64_t bytes = 0;
};

// Rows of a YCbCr image through libtiff's RGBA interface, in the stored
// order. The rows are converted a strip at a time (in pieces of a multiple
// of the vertical subsampling when a strip is very large) and kept for the
// bands that follow.
int ycbcrLoadBand(unsigned char *buffer, int rows, int stride) {
    TIFF *tif = tf.tif;
    if (!tf.rgbaStarted) {
        char why[1024] = {};
        if (!TIFFRGBAImageBegin(&tf.rgba, tif, 0, why)) return LOADER_DAMAGED;
        tf.rgbaStarted = true;
        // The rows as stored, top first: the caller turns the picture by the
        // orientation it was told.
        tf.rgba.req_orientation = ORIENTATION_TOPLEFT;
        tf.rgba.orientation = ORIENTATION_TOPLEFT;
    }
    uint32_t rps = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    uint16_t subX = 1, subY = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &subX, &subY);
    const int64_t height = tf.height, width = tf.width;
    if (rps == 0 || rps > uint32_t(height)) rps = uint32_t(height);
    if (subY < 1) subY = 1;
    // At most about 16 MB of converted rows at a time.
    int64_t piece = std::max<int64_t>((int64_t(1) << 22) / width / subY, 1) * subY;
    if (piece > int64_t(rps)) piece = rps;
    const int first = tf.rowsDelivered;
    int last = first + rows;
    if (last > tf.height || last < first) last = tf.height;
    for (int r = first; r < last; r++) {
        if (r < tf.rgbaFirst || r >= tf.rgbaFirst + tf.rgbaCount) {
            const int64_t strip = r / int64_t(rps) * rps;
            const int64_t start = strip + (r - strip) / piece * piece;
            const int64_t count = std::min({piece, strip + int64_t(rps) - start, height - start});
            try {
                tf.rgbaRows.assign(size_t(count * width), 0);
            } catch (...) {
                return LOADER_NO_MEMORY;
            }
            tf.rgba.row_offset = int(start);
            tf.rgba.col_offset = 0;
            tf.rgbaFirst = -1;
            if (!TIFFRGBAImageGet(&tf.rgba, tf.rgbaRows.data(), uint32_t(width), uint32_t(count))) {
                tf.rowsDelivered += r - first;
                return LOADER_DAMAGED;  // a strip that cannot be read ends the band with 7 (see tiffLoadBand)
            }
            tf.rgbaFirst = start;
            tf.rgbaCount = count;
        }
        const uint32_t *in = tf.rgbaRows.data() + (r - tf.rgbaFirst) * width;
        unsigned char *out = buffer + int64_t(r - first) * stride;
        for (int64_t x = 0; x < width; x++) {
            out[x * 3] = uint8_t(TIFFGetR(in[x]));
            out[x * 3 + 1] = uint8_t(TIFFGetG(in[x]));
            out[x * 3 + 2] = uint8_t(TIFFGetB(in[x]));
        }
    }
    tf.rowsDelivered += rows;
    return LOADER_OK;
}

// A read error ends the band early with 7 (damaged), where the band protocol
// of this loader would end it without an error code: mended, because the rows
// not read would stay as the buffer held them and the caller would take a
// half-read picture for a good load (a failure reported as success).
int tiffLoadBand(unsigned char *buffer, int rows, int stride) {
    TIFF *tif = tf.tif;
    if (!tif || !buffer || rows <= 0) return LOADER_OK;
    const int64_t outRow = qload::bytesPerRow(tf.type, tf.width);
    if (outRow < 0 || stride < outRow) return LOADER_DAMAGED;
    if (tf.kind == TiffState::kYcbcr) return ycbcrLoadBand(buffer, rows, stride);
    const bool separate = tf.planar == PLANARCONFIG_SEPARATE;
    const int spp = separate ? 1 : tf.samples;
    // What convertRow reads of one row (never less than libtiff writes).
    const int64_t need = (int64_t(tf.width) * spp * tf.bits + 7) / 8;
    const int64_t scan = TIFFScanlineSize64(tif);
    const int64_t rowBytes = std::max<int64_t>(need, scan);
    int first = tf.rowsDelivered;
    int last = first + rows;
    if (last > tf.height || last < first) last = tf.height;
    // Rows stored as they are delivered (8-bit grey, palette, RGB and RGBA)
    // are read straight into the band.
    const bool indices = tf.kind == TiffState::kGrey || (tf.kind == TiffState::kPalette && !tf.wideIndices);
    const bool asStored = !separate && tf.bits == 8 &&
                          (indices || (tf.kind == TiffState::kRgb && spp == (tf.alpha ? 4 : 3))) &&
                          scan == need && need == outRow;
    if (asStored) {
        for (int r = first; r < last; r++) {
            if (TIFFReadScanline(tif, buffer + int64_t(r - first) * stride, uint32_t(r), 0) < 0) {
                tf.rowsDelivered += r - first;
                return LOADER_DAMAGED;  // a read error ends the band with 7 (see tiffLoadBand)
            }
        }
    } else if (!separate) {
        std::vector<uint8_t> line;
        try {
            line.assign(size_t(rowBytes) + 8, 0);
        } catch (...) {
            return LOADER_NO_MEMORY;
        }
        const uint8_t *plane[3] = {line.data(), nullptr, nullptr};
        for (int r = first; r < last; r++) {
            if (TIFFReadScanline(tif, line.data(), uint32_t(r), 0) < 0) {
                tf.rowsDelivered += r - first;
                return LOADER_DAMAGED;  // a read error ends the band with 7 (see tiffLoadBand)
            }
            convertRow(plane, false, buffer + int64_t(r - first) * stride);
        }
    } else {
        uint32_t rps = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        if (rps == 0 || rps > uint32_t(tf.height)) rps = uint32_t(tf.height);
        const int64_t stripSize = TIFFStripSize64(tif);
        const int64_t planeRow = scan;  // one sample's scanline
        PlaneStrip strips[3];
        try {
            for (auto &s : strips) s.data.assign(size_t(std::max(stripSize, rowBytes)) + 8, 0);
        } catch (...) {
            return LOADER_NO_MEMORY;
        }
        bool ok = true;
        for (int r = first; r < last && ok; r++) {
            const uint8_t *plane[3];
            for (int s = 0; s < 3 && ok; s++) {
                PlaneStrip &ps = strips[s];
                int64_t strip = TIFFComputeStrip(tif, uint32_t(r), uint16_t(s));
                if (strip != ps.strip) {
                    tmsize_t got = TIFFReadEncodedStrip(tif, uint32_t(strip), ps.data.data(), tmsize_t(stripSize));
                    ps.strip = strip;
                    ps.bytes = got < 0 ? -1 : int64_t(got);
                }
                const int64_t off = int64_t(uint32_t(r) % rps) * planeRow;
                if (ps.bytes < 0 || off + need > ps.bytes) ok = false;
                else plane[s] = ps.data.data() + off;
            }
            if (!ok) {
                tf.rowsDelivered += r - first;
                return LOADER_DAMAGED;  // a strip that cannot be read ends the band with 7 (see tiffLoadBand)
            }
            convertRow(plane, true, buffer + int64_t(r - first) * stride);
        }
    }
    tf.rowsDelivered += rows;
    return LOADER_OK;
}

// ---------------------------------------------------------------------------
// JD&N design archives.

void removeDisFiles() {
    if (tf.disImage.empty()) return;
    std::vector<char> path(tf.disImage.begin(), tf.disImage.end());
    path.push_back('\0');
    llibRemoveTmpFilesDIS(path.data());
    tf.disImage.clear();
}

int tiffEndLoad() {
    closeTiff();
    removeDisFiles();
    return 0;
}

int disTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int mode) {
    const char *tmpSetting = llibGetTmpDir();
    const char *unzip = llibGetUnzipCommand();
    if (!tmpSetting || !unzip || !path) return LOADER_NOT_THIS;
    const std::string tmp = tmpSetting;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || h[0] != 0x50 || h[1] != 0x4B || h[2] != 3 || h[3] != 4) return LOADER_NOT_THIS;
    if (strlen(path) < 6 || !qload::endsWithNoCase(path, ".dis")) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    unsigned char magic[5] = {};
    size_t got = fread(magic, 1, 5, f);
    fclose(f);
    if (got < 4 || magic[0] != 0x50 || magic[1] != 0x4B || magic[2] != 3 || magic[3] != 4) return LOADER_NOT_THIS;

    removeDisFiles();
    // A member larger than the unpacking limit: refused, nothing unpacked.
    if (llibUnzipDIS(path) == -2) return LOADER_DAMAGED;
    // Only members that are regular files are read: a link in the archive
    // would name a file outside it.
    auto member = [](const std::string &p) {
        struct stat st;
        return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && readable(p);
    };
    std::string image = tmp + "/" + qload::baseName(path);
    image.replace(image.size() - 3, 3, "rap");
    if (!member(image)) image.replace(image.size() - 3, 3, "RAP");
    if (!member(image)) image.replace(image.size() - 3, 3, "Rap");
    tf.disImage = image;
    if (!member(image)) {
        // A failed unpacking leaves no image to open: as a TIFF that does not open.
        removeDisFiles();
        return LOADER_NOT_THIS;
    }

    int rc = tiffTryLoad(image.c_str(), type, width, height, dpiX, dpiY, mulX, mulY, palette, info, bottomUp,
                         firstPart, mode);
    if (rc == LOADER_OK) {
        std::string mic = image;
        mic.replace(mic.size() - 3, 3, "MIC");
        if (!member(mic)) mic.replace(mic.size() - 3, 3, "mic");
        if (FILE *m = member(mic) ? qbase::fopenRegularFile(mic.c_str(), "rb") : nullptr) {
            char line[201];
            while (fgetsDosMac(line, 200, m)) {
                if (strncmp(line, "cm|", 3) != 0) continue;
                for (char *p = line + 3; *p; p++)
                    if (*p == ',') *p = '.';
                short offsets[3] = {0, 0, 0};
                int n = llibParseLineJDN(line, offsets, 3);
                if (n < 3) continue;
                locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
                locale_t old = c ? uselocale(c) : locale_t(0);
                const double x = atof(line + offsets[1]), y = atof(line + offsets[2]);
                if (c) {
                    uselocale(old);
                    freelocale(c);
                }
                if (x > 0.01 && x * 2540 < 2147483647.0) *dpiX = int(x * 2540);
                if (y > 0.01 && y * 2540 < 2147483647.0) *dpiY = int(y * 2540);
            }
            fclose(m);
        } else {
            printf("Cant' open dpi file %s\n", mic.c_str());
        }
        if (mode != 0) return LOADER_OK;
        closeTiff();
    }
    removeDisFiles();
    return rc;
}

}  // namespace

extern "C" {

void registerLoadTIFF(void) { registerLoader(tiffTryLoad, tiffLoadBand, tiffEndLoad); }
void registerLoadDIS(void) { registerLoader(disTryLoad, tiffLoadBand, tiffEndLoad); }

int llibUnzipDIS(const char *path) {
    const char *tmp = llibGetTmpDir();
    const char *unzip = llibGetUnzipCommand();
    if (!path || !tmp || !unzip || !*unzip) return -1;
    const qbase::UnpackResult r = qload::unpackBounded(unzip, path, tmp);
    if (!r.refusal.empty()) {
        // What was unpacked of it goes again (the members by their names).
        std::string member = std::string(tmp) + "/" + qload::baseName(path);
        if (member.size() > 4) {
            std::vector<char> name(member.begin(), member.end());
            name.push_back('\0');
            llibRemoveTmpFilesDIS(name.data());
        }
        return -2;
    }
    if (!r.started) return -1;
    return r.signaled ? 0 : 1;
}

int llibParseLineJDN(char *line, short *offsets, int max) {
    offsets[0] = 0;
    if (!line || max < 1) return 1;
    int count = 1;
    for (int i = 0; line[i] && count < max; i++) {
        if (line[i] != '|') continue;
        line[i] = '\0';
        offsets[count++] = short(i + 1);
    }
    return count;
}

int llibRemoveTmpFilesDIS(char *path) {
    if (!path) return -1;
    const size_t n = strlen(path);
    if (n <= 4) return -1;
    char *ext = path + n - 3;
    auto removeAs = [&](const char *e) {
        memcpy(ext, e, 3);
        return unlink(path);
    };
    int rc = removeAs("BMP");
    if (rc != 0) rc = removeAs("bmp");
    if (rc != 0) rc = removeAs("Bmp");
    if ((rc = removeAs("INF")) != 0) rc = removeAs("inf");
    if ((rc = removeAs("MIC")) != 0) rc = removeAs("mic");
    if ((rc = removeAs("NDL")) != 0) rc = removeAs("ndl");
    if ((rc = removeAs("NTG")) != 0) rc = removeAs("ntg");
    if ((rc = removeAs("RAP")) != 0) rc = removeAs("rap");
    if (rc != 0) rc = removeAs("Rap");
    return rc;
}

}  // extern "C"
