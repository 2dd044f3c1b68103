/*
 * Draws the loom card into pixel buffers at a chosen zoom and turns pointer positions back into
 * hook and row numbers. Zoom, offsets, pointer and window size live in the shared cardPreview,
 * which changeCardZoom updates and the renderer, rulers and readouts read. Zoomed in, one bit
 * covers a square of pixels; zoomed out, one pixel is the grey of a square of bits. Card row 0
 * lies at the bottom, so window rows are turned over through the extent height. The Verdol
 * functions have a hole geometry of their own, with a formula each way.
 */
#include "jacquard/card_preview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "shell/messages.h"

CardPreviewState cardPreview;
uint32_t (*cardRowWeftColour)(int row) = nullptr;

int cardZoomIn(int zoom) {
    // The zooms 0 and -1 are skipped both ways: -1 would show the same scale as 1, and the extents
    // divide by the negated zoom.
    if (zoom == -2) return 1;
    return std::min(zoom + 1, 30);
}
int cardZoomOut(int zoom) {
    if (zoom == 1) return -2;
    return std::max(zoom - 1, -30);
}

float previewScale(int zoom) {
    if (zoom >= 100) zoom = cardPreview.zoom;
    if (zoom < 0) return 1.0f / float(-zoom);
    return float(std::max(zoom, 1));
}

int cardExtentWidth() {
    const int z = cardPreview.zoom;
    // Zoomed out, the division drops an incomplete last square: 1000 bits at zoom -3 are 333
    // pixels wide. The lower clamp gives a card smaller than one square a single pixel.
    const int64_t v = z > 0 ? int64_t(z) * loomCard.rowBits : loomCard.rowBits / -z;
    return int(std::clamp<int64_t>(v, 1, 1 << 30));
}
int cardExtentHeight() {
    const int z = cardPreview.zoom;
    const int64_t v = z > 0 ? int64_t(z) * loomCard.rows : loomCard.rows / -z;
    return int(std::clamp<int64_t>(v, 1, 1 << 30));
}

bool changeCardZoom(int step, int set) {
    CardPreviewState &s = cardPreview;
    const int old = s.zoom;
    int z = old;
    if (step > 0) z = cardZoomIn(z);
    else if (step < 0) z = cardZoomOut(z);
    if (set > 0) z = std::clamp(set, 1, 16);
    if (z == old) return false;
    const float oldScale = previewScale(old);
    s.previousZoom = old;
    s.zoom = z;
    const float newScale = previewScale(z);
    // The card point under the pointer keeps its window place: offset 100 with the pointer at 50
    // going from zoom 4 to 5 gives 150 * 5 / 4 - 50 = 137. The clamps then keep the window on the
    // card, so near an edge the point can shift. The extents read the state's zoom, which is why
    // it is stored before this runs.
    auto move = [&](int offset, int pointer, int extent, int window) {
        int64_t v = int64_t((float(offset + pointer) * newScale / oldScale) - float(pointer));
        v = std::min<int64_t>(v, std::max(extent - window, 0));
        return int(std::max<int64_t>(v, 0));
    };
    s.offsetX = move(s.offsetX, s.pointerX, cardExtentWidth(), s.windowWidth);
    s.offsetY = move(s.offsetY, s.pointerY, cardExtentHeight(), s.windowHeight);
    return true;
}

namespace {
inline void putPixel(uint8_t *p, int bpp, uint32_t rgb) {
    const uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
    if (bpp == 2) {
        // Two bytes per pixel, low byte first: 0xff8040 becomes 31, 32 and 8 in the 5-6-5 fields,
        // or 0xfc08.
        const uint16_t v = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else {
        p[0] = b;
        p[1] = g;
        p[2] = r;
        if (bpp == 4) p[3] = 0;
    }
}
struct ByteBitTable {
    uint8_t n[256];
    constexpr ByteBitTable() : n() {
        for (int v = 0; v < 256; ++v) n[v] = uint8_t((v & 1) + ((v >> 1) & 1) + ((v >> 2) & 1) + ((v >> 3) & 1) +
                                                      ((v >> 4) & 1) + ((v >> 5) & 1) + ((v >> 6) & 1) + (v >> 7));
    }
    uint8_t operator[](uint8_t v) const { return n[v]; }
};
constexpr ByteBitTable byteBits;

// The set bits of v, without a library call on processors the build does
// not assume a population-count instruction for.
inline int bitCount(uint64_t v) {
    // Adds neighbouring bits into pairs, then fours, then bytes; the multiplication sums the eight
    // byte counts in the top byte, which the shift brings down.
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return int((v * 0x0101010101010101ull) >> 56);
}
}  // namespace

void renderCardBand(uint8_t *pixels, int bytesPerLine, int bpp, int x, int y, int w, int h,
                    const CardPreviewColours &colours) {
    const LoomCard &C = loomCard;
    const CardPreviewState &s = cardPreview;
    if (C.rows <= 0 || C.rowBits <= 0 || C.data.empty() || w <= 0 || h <= 0) return;
    const int z = s.zoom;
    const int hooks = loomLayout.hooks;
    const int H = cardExtentHeight(), Wd = cardExtentWidth();
    if (z >= 1) {
        // Bit column of each pixel column, and the grid columns.
        std::vector<int> column(static_cast<size_t>(w));
        std::vector<uint8_t> gridColumn(static_cast<size_t>(w), 0);
        for (int i = 0; i < w; ++i) column[size_t(i)] = ((s.offsetX + x + i) / z) % C.rowBits;
        const bool grid = s.grid && z >= 4;
        if (grid) {
            for (int i = 0; i < w; ++i) {
                const int X = s.offsetX + x + i;
                const int bitCol = X / z;
                // At zoom 4 bit column 7 ends at pixel 31, which gets the line every bit has; with
                // a hook step of 8, pixel 32 gets one too, so a numbered bit has a line two pixels
                // wide.
                if ((X + 1) % z == 0) {
                    gridColumn[size_t(i)] = 1;  // the last pixel column of a bit
                } else if (X % z == 0 && bitCol > 0) {
                    // The first of the next bit after a numbered bit.
                    const int n = bitCol;  // number of the bit before, from 1
                    // Bits past the hooks are numbered from 1 again: with 400 hooks, bit 408
                    // counts as 8.
                    const int number = n > hooks ? n - hooks : n;
                    if (s.hookGridStep > 0 && number % s.hookGridStep == 0) gridColumn[size_t(i)] = 1;
                }
            }
        }
        for (int j = 0; j < h; ++j) {
            const int Y = s.offsetY + y + j;
            if (Y >= H) break;
            const int cardRow = (H - 1 - Y) / z;
            if (cardRow < 0 || cardRow >= C.rows) continue;
            bool gridRow = false;
            if (grid && s.rowGrid) {
                const int fromBottom = H - 1 - Y;
                if (fromBottom % z == 0 && cardRow > 0) gridRow = true;  // the bottom pixel row of a card row
                else if (fromBottom % z == z - 1 && s.rowGridStep > 0 && (cardRow + 1) % s.rowGridStep == 0)
                    gridRow = true;  // the top pixel row below a numbered row
            }
            // Asked once per pixel row, since the whole row shares the weft. With the colour mode
            // on and no function installed, unlifted bits come out black.
            const uint32_t weft = s.weftColours && cardRowWeftColour ? cardRowWeftColour(cardRow) : 0;
            const uint8_t *row = C.row(cardRow);
            uint8_t *out = pixels + size_t(j) * size_t(bytesPerLine);
            for (int i = 0; i < w; ++i) {
                const int X = s.offsetX + x + i;
                if (X >= Wd) break;
                uint32_t c;
                if (gridRow || gridColumn[size_t(i)]) {
                    c = colours.grid;
                } else {
                    const int b = column[size_t(i)];
                    const int on = (row[b >> 3] >> (7 - (b & 7))) & 1;
                    if (b < hooks) c = on ? colours.lifted : (s.weftColours ? weft : colours.unlifted);
                    else c = on ? colours.weftLifted : (s.weftColours ? weft : colours.weftUnlifted);
                }
                putPixel(out + size_t(i) * size_t(bpp), bpp, c);
            }
        }
        return;
    }
    const int sq = -z;
    const int first = s.offsetX + x;
    const int cols = std::min(w, Wd - first);
    if (cols <= 0) return;
    // The pixels whose bits c0 .. c0 + sq - 1 one 64-bit read of a row holds
    // (inside the row and the card's bits): all but the last few.
    int whole = 0;
    // The shift by up to 7 bits leaves at least 57 of the 64, hence the limit of 56. With 100 bits
    // in 13 bytes and 10 bits a pixel, drawn from the left edge, pixel 4 reads bytes 5 to 12;
    // pixel 5 would need byte 13, so `whole` ends at 5.
    while (sq <= 56 && whole < cols) {
        const int64_t c0 = int64_t(first + whole) * sq;
        if (c0 + sq > C.rowBits || (c0 >> 3) + 8 > C.rowBytes) break;
        ++whole;
    }
    // The bits of pixel i in a row that the 64-bit read does not cover: a bit
    // range counted by bytes; columns past the end count the last bit.
    auto countSlow = [&](const uint8_t *row, int i) {
        const int c0 = (first + i) * sq, c1 = c0 + sq;  // bits c0 .. c1 - 1
        const int end = std::min(c1, C.rowBits);
        int n = 0;
        int b = c0;
        // For bits 50 to 59 the mask 0x3f takes the last six bits of byte 6, and the tail below
        // takes the first four of byte 7 with 0xf0.
        if (b < end && (b & 7)) {
            const int stop = std::min(end, (b | 7) + 1);
            const unsigned mask = (0xffu >> (b & 7)) & (0xffu << (8 - (stop - (b & ~7))));
            n += __builtin_popcount(row[b >> 3] & mask);
            b = stop;
        }
        for (; b + 8 <= end; b += 8) n += __builtin_popcount(row[b >> 3]);
        if (b < end) n += __builtin_popcount(row[b >> 3] & (0xffu << (8 - (end - b)) & 0xffu));
        // Matters when the row has fewer bits than one square: 6 bits at 8 a pixel count the last
        // bit three times in all.
        if (c1 > end) n += (c1 - std::max(end, c0)) * ((row[(C.rowBits - 1) >> 3] >> (7 - ((C.rowBits - 1) & 7))) & 1);
        return n;
    };
    // The grey of a pixel by the number of its bits lifted.
    std::vector<uint32_t> grey(size_t(sq) * size_t(sq) + 1);
    // White with no bit lifted, black with all: at zoom -4, 4 of 16 lifted give 255 * 12 / 16 =
    // 191. The colours passed in and the grid play no part at these zooms.
    for (int n = 0; n <= sq * sq; ++n) {
        const uint32_t g = uint32_t(255 * (sq * sq - n) / (sq * sq));
        grey[size_t(n)] = (g << 16) | (g << 8) | g;
    }
    std::vector<int> lifted(static_cast<size_t>(cols));
    for (int j = 0; j < h; ++j) {
        const int Y = s.offsetY + y + j;
        if (Y >= H) break;
        const int firstRow = (H - 1 - Y) * sq;
        std::fill(lifted.begin(), lifted.end(), 0);
        // Each card row adds the lifted bits of every pixel's columns.
        for (int a = 0; a < sq; ++a) {
            const uint8_t *row = C.row(std::min(firstRow + a, C.rows - 1));
            int *sum = lifted.data();
            int64_t c0 = int64_t(first) * sq;
            if (sq % 8 == 0) {
                // Whole bytes per pixel: counted by a table.
                const int k = sq / 8;
                const uint8_t *p = row + (c0 >> 3);
                for (int i = 0; i < whole; ++i)
                    for (int t = 0; t < k; ++t) sum[i] += byteBits[*p++];
            } else {
                for (int i = 0; i < whole; ++i, c0 += sq) {
                    uint64_t v;
                    std::memcpy(&v, row + (c0 >> 3), 8);
                    // The swap puts the row's first byte at the top of the word on a little-endian
                    // processor, and the shift drops the bits before the pixel: for 10 bits from
                    // bit 13 it reads from byte 1 and shifts by 5, and the top 10 bits remain to
                    // be counted.
                    v = __builtin_bswap64(v) << (c0 & 7);
                    sum[i] += bitCount(v >> (64 - sq));
                }
            }
            for (int i = whole; i < cols; ++i) sum[i] += countSlow(row, i);
        }
        uint8_t *out = pixels + size_t(j) * size_t(bytesPerLine);
        for (int i = 0; i < cols; ++i) putPixel(out + size_t(i) * size_t(bpp), bpp, grey[size_t(lifted[size_t(i)])]);
    }
}

std::vector<RulerMark> hookRulerMarks() {
    std::vector<RulerMark> marks;
    const CardPreviewState &s = cardPreview;
    if (s.zoom <= 3 || s.hookGridStep <= 0) return marks;
    const int hooks = loomLayout.hooks;
    // The marks cover the whole card, not just the window, so positions can be negative or past
    // its edge.
    for (int n = s.hookGridStep; n <= loomCard.rowBits; n += s.hookGridStep) {
        const int number = n > hooks ? n - hooks : n;
        char text[24];
        std::snprintf(text, sizeof text, " %d ", number);
        marks.push_back({n * s.zoom - s.offsetX, text});
    }
    return marks;
}
std::vector<RulerMark> rowRulerMarks() {
    std::vector<RulerMark> marks;
    const CardPreviewState &s = cardPreview;
    if (s.zoom <= 3 || s.rowGridStep <= 0) return marks;
    const int H = cardExtentHeight();
    for (int n = s.rowGridStep; n <= loomCard.rows; n += s.rowGridStep) {
        char text[24];
        std::snprintf(text, sizeof text, " %d ", n);
        // The top edge of card row n - 1 (rows counted from the bottom).
        marks.push_back({H - n * s.zoom - s.offsetY, text});
    }
    return marks;
}

// Holes stand in columns of 8, 5 pixels apart both ways, with 10 more after every 56 columns and
// odd columns 3 lower. Hole 9 with offset 0 in a window 200 high lies at 48, 151.
void verdolHolePosition(int k, int windowHeight, int offset, int *x, int *y) {
    *x = (k / 8) * 5 + (k / 448) * 10 - offset + 43;
    *y = windowHeight + (k % 8) * 5 + ((k & 8) ? 3 : 0) - 57;
}

// Undoes verdolHolePosition, giving its k plus 1: at 48, 151 in a window 200 high, e is 31, so f
// is 6, the column is 1 and the result 8 - 6 + 8 = 10.
int verdolHoleAt(int px, int py, int windowHeight, int offset) {
    const int e = windowHeight - py - 18;
    int f = (e >= 0 ? e / 5 : 0) % 10;
    if (f == 9) f = 0;
    if (f == 8) f = 7;
    const int x = offset + px - 43;
    // A block of 56 columns and its gap take 58 columns of 5, or 290 pixels. The first gap column
    // counts to the last column of the block before, the second to the first of the next.
    int a = x / 5 - 2 * (x / 290);
    if (x / 5 - 58 * (x / 290) > 55) --a;
    return a < 0 ? 1 : a * 8 - f + 8;
}

int verdolRange(int holes) { return (holes / 8 + 2 * holes / 448) * 5 + 30; }

std::string cardPointerText(int x, int y) {
    CardPreviewState &s = cardPreview;
    const LoomCard &C = loomCard;
    const float scale = previewScale(s.zoom);
    // Card row 0 is drawn at the bottom: rows are counted from there.
    const int fromBottom = cardExtentHeight() - 1 - (s.offsetY + y);
    // Truncation alone would put a point just below the card in row 0, so a negative distance is
    // caught first.
    int k = int(float(s.offsetX + x) / scale), r = fromBottom < 0 ? -1 : int(float(fromBottom) / scale);
    if (k < 0 || k >= C.rowBits || r < 0 || r >= C.rows) k = r = -1;
    // The cell is remembered between calls, with -1, -1 for off the card, so leaving the card
    // gives the plain title once and then "".
    if (k == s.lastCellColumn && r == s.lastCellRow) return "";
    s.lastCellColumn = k;
    s.lastCellRow = r;
    char text[512];
    if (k < 0) {
        std::snprintf(text, sizeof text, "%s (%dx%d)", message(49), C.rowBits, C.rows);
        return text;
    }
    const LoomLayoutSettings &L = loomLayout;
    const int b = k + 1;
    const int weftBits = L.weftBytes * 8;
    bool weft;
    int number;
    // The weft bits may come before or after the hooks: with 2 weft bytes first, bit 20 is hook 4,
    // and with 400 hooks first, bit 404 is weft bit 4.
    if (L.weftBytesFirst) {
        weft = b <= weftBits;
        number = weft ? b : std::min(b - weftBits, L.hooks);
    } else {
        weft = b > L.hooks;
        number = weft ? std::min(b - L.hooks, weftBits) : b;
    }
    int type = 0;
    if (weft && number >= 1 && number <= kWeftControlBits) type = C.weftBitTypes[number - 1];
    else if (!weft && number >= 1 && number <= int(C.hookTypes.size())) type = C.hookTypes[size_t(number - 1)];
    const int rowNumber = std::min(r + 1, C.totalRows - loomLayout.repeatFirst);
    std::snprintf(text, sizeof text, "%s (%dx%d): %s %5d, %5d %s", message(49), C.rowBits, C.rows, message(524),
                  rowNumber, number, hookTypeLabel(type));
    return text;
}

std::string verdolPointerText(int px, int py) {
    const LoomCard &C = loomCard;
    const int n = verdolHoleAt(px, py, cardPreview.windowHeight, cardPreview.verdolOffsetX);
    const char *label = "";
    if (n >= 1 && n <= loomLayout.hooks && n <= int(C.hookTypes.size())) label = hookTypeLabel(C.hookTypes[size_t(n - 1)]);
    char text[512];
    std::snprintf(text, sizeof text, "%s (%dx%d): %5d %s", message(49), C.rowBits, C.rows, n, label);
    return text;
}
