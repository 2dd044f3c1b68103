// Row helpers shared by the writers.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace qprint {

// Works out row sizes, converts band rows to the pixel type of a job and prints blank rows where a
// job stopped early. rowBytes gives the bytes a row needs, or 0 for an unknown type or a width
// below 1; BandRows relies on it to pad rows that arrive too short. rowForJob picks a conversion
// loop for the pair of job and band type, or hands the source row back when the bytes can be used
// directly. completeRows sends bilevel rows through a writer's own printBand, with the palette
// from greyRampPalette.
size_t rowBytes(int type, int width) {
    if (width <= 0) return 0;
    size_t w = static_cast<size_t>(width);
    switch (type) {
    // Rounds up to whole bytes: 10 pixels take 2 bytes.
    case PRINT_BILEVEL: return (w + 7) / 8;
    case PRINT_INDEXED: return w;
    case PRINT_COLOUR:
    case PRINT_RGB:
    case PRINT_LAB: return 3 * w;
    case PRINT_RGBA: return 4 * w;
    default: return 0;
    }
}

BandRows::BandRows(const uint8_t *data, int bytesPerRow, int type, int width)
    : data_(data), stride_(bytesPerRow > 0 ? static_cast<size_t>(bytesPerRow) : 0),
      need_(rowBytes(type, width)) {
    // The pad exists only for short strides: an RGB row of 10 pixels needs 30 bytes, so a stride
    // of 24 leaves the last 6 at zero.
    if (stride_ < need_) pad_.assign(need_, 0);
}

// A padded row lives in one buffer that the next call overwrites. Only the first stride_ bytes are
// copied, which keeps the tail zero.
const uint8_t *BandRows::row(int i) {
    const uint8_t *r = data_ + stride_ * static_cast<size_t>(i);
    if (pad_.empty()) return r;
    if (stride_) memcpy(pad_.data(), r, stride_);
    return pad_.data();
}

// The top bit is the leftmost pixel: x = 10 tests byte 1 with mask 0x20.
void bitsToBytes(const uint8_t *src, int width, uint8_t setValue, uint8_t clearValue, uint8_t *out) {
    for (int x = 0; x < width; ++x)
        out[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? setValue : clearValue;
}

void bitsToPixels(const uint8_t *src, int width, const uint8_t *setPixel, const uint8_t *clearPixel,
                  int bytesPerPixel, uint8_t *out) {
    size_t n = static_cast<size_t>(bytesPerPixel);
    for (int x = 0; x < width; ++x, out += n)
        memcpy(out, (src[x >> 3] & (0x80 >> (x & 7))) ? setPixel : clearPixel, n);
}

void indexToRgb(const uint8_t *src, int width, const uint8_t *palette, uint8_t *out) {
    for (int x = 0; x < width; ++x, out += 3) {
        const uint8_t *p = palette + 3 * src[x];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }
}

void indexToRgba(const uint8_t *src, int width, const uint8_t *palette, uint8_t *out) {
    for (int x = 0; x < width; ++x, out += 4) {
        const uint8_t *p = palette + 3 * src[x];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = 255;
    }
}

void rgbToRgba(const uint8_t *src, int width, uint8_t *out) {
    for (int x = 0; x < width; ++x, out += 4, src += 3) {
        out[0] = src[0];
        out[1] = src[1];
        out[2] = src[2];
        out[3] = 255;
    }
}

// The result is either src itself or conv, so it lasts only as long as that buffer's contents;
// conv needs room for w pixels of the job's type.
const uint8_t *rowForJob(int jobType, int bandType, const uint8_t *src, int w, const uint8_t *palette,
                         uint8_t *conv) {
    static const uint8_t black3[] = {0, 0, 0}, white3[] = {255, 255, 255};
    // White in Lab is full lightness with both colour axes at zero, so it is not three times 255.
    static const uint8_t labWhite[] = {255, 0, 0};
    static const uint8_t black4[] = {0, 0, 0, 255}, white4[] = {255, 255, 255, 255};
    // A negative band type would alias another pair in the key below.
    if (bandType < 0) return nullptr;
    switch (jobType * 16 + bandType) {
    case PRINT_BILEVEL * 16 + PRINT_BILEVEL: return src;
    case PRINT_INDEXED * 16 + PRINT_BILEVEL: bitsToBytes(src, w, 255, 254, conv); return conv;
    case PRINT_INDEXED * 16 + PRINT_INDEXED: return src;
    case PRINT_RGB * 16 + PRINT_BILEVEL: bitsToPixels(src, w, black3, white3, 3, conv); return conv;
    case PRINT_LAB * 16 + PRINT_BILEVEL: bitsToPixels(src, w, black3, labWhite, 3, conv); return conv;
    case PRINT_RGB * 16 + PRINT_INDEXED:
    case PRINT_LAB * 16 + PRINT_INDEXED: indexToRgb(src, w, palette, conv); return conv;
    case PRINT_RGB * 16 + PRINT_COLOUR:
    case PRINT_RGB * 16 + PRINT_RGB:
    case PRINT_LAB * 16 + PRINT_COLOUR:
    case PRINT_LAB * 16 + PRINT_RGB:
    case PRINT_LAB * 16 + PRINT_LAB: return src;
    case PRINT_RGBA * 16 + PRINT_BILEVEL: bitsToPixels(src, w, black4, white4, 4, conv); return conv;
    case PRINT_RGBA * 16 + PRINT_INDEXED: indexToRgba(src, w, palette, conv); return conv;
    case PRINT_RGBA * 16 + PRINT_COLOUR:
    case PRINT_RGBA * 16 + PRINT_RGB: rgbToRgba(src, w, conv); return conv;
    case PRINT_RGBA * 16 + PRINT_RGBA: return src;
    // Pairs with no conversion, such as an RGBA band in an RGB job, give null, which the caller
    // must check for.
    default: return nullptr;
    }
}

void inkEntries(uint8_t *map, int bandType, uint8_t *setIndex, uint8_t *clearIndex) {
    // The starting sums lie outside the possible 0 to 765, so entry 0 sets both; the strict
    // comparisons below keep the lowest index on a tie.
    int darkest = 0, brightest = 0, dSum = 766, bSum = -1;
    for (int i = 0; i < 256; ++i) {
        int sum = map[3 * i] + map[3 * i + 1] + map[3 * i + 2];
        if (sum < dSum) dSum = sum, darkest = i;
        if (sum > bSum) bSum = sum, brightest = i;
    }
    // When all entries are equally bright, ink and paper would both be entry 0, so the caller's
    // map is rewritten to hold black and white in its first two entries.
    if (bandType == PRINT_BILEVEL && dSum == bSum) {
        memset(map, 0, 3);
        memset(map + 3, 255, 3);
        darkest = 0;
        brightest = 1;
    }
    *setIndex = static_cast<uint8_t>(darkest);
    *clearIndex = static_cast<uint8_t>(brightest);
}

const uint8_t *greyRampPalette() {
    static uint8_t ramp[768];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i) ramp[3 * i] = ramp[3 * i + 1] = ramp[3 * i + 2] = static_cast<uint8_t>(i);
        made = true;
    }
    return ramp;
}

int completeRows(PrintBandFunc printBand, int width, int height, int rowsDone) {
    if (rowsDone >= height || width <= 0) return 0;
    const int stride = static_cast<int>(rowBytes(PRINT_BILEVEL, width));
    // Limits a call to about 1 MiB but to no less than one row: a width of 8000 gives a stride of
    // 1000 and at most 1048 rows.
    const int chunk = std::max(1, std::min(height - rowsDone, (1 << 20) / stride));
    std::vector<uint8_t> blank(static_cast<size_t>(stride) * static_cast<size_t>(chunk), 0);
    // printBand takes a writable palette, so it gets a copy and the shared ramp stays intact.
    std::vector<uint8_t> palette(greyRampPalette(), greyRampPalette() + 768);
    while (rowsDone < height) {
        int n = std::min(chunk, height - rowsDone);
        int code = printBand(width, blank.data(), stride, rowsDone, n, PRINT_BILEVEL, palette.data());
        if (code) return code;
        rowsDone += n;
    }
    return 0;
}

}  // namespace qprint
