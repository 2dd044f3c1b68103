// Row helpers shared by the writers.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace qprint {

size_t rowBytes(int type, int width) {
    if (width <= 0) return 0;
    size_t w = static_cast<size_t>(width);
    switch (type) {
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
    if (stride_ < need_) pad_.assign(need_, 0);
}

const uint8_t *BandRows::row(int i) {
    const uint8_t *r = data_ + stride_ * static_cast<size_t>(i);
    if (pad_.empty()) return r;
    if (stride_) memcpy(pad_.data(), r, stride_);
    return pad_.data();
}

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
    const int chunk = std::max(1, std::min(height - rowsDone, (1 << 20) / stride));
    std::vector<uint8_t> blank(static_cast<size_t>(stride) * static_cast<size_t>(chunk), 0);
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
