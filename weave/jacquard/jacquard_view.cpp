/*
 * Works out how a woven design appears on a canvas and draws it, without touching a window. Setup
 * values are copied into jacquardViewSettings, recomputeJacquardCanvas derives the row scale, the
 * repeats and the zoomed size from them, and the result stays in jacquardImageView for the pointer
 * mapping and for fitted drawing. So the settings must be read before the canvas is recomputed,
 * and in fit mode the caller has to set the canvas itself. Columns are mapped by canvasToSource
 * both when drawing and when locating the pointer, which keeps the readout in step with the
 * picture at a plain zoom.
 */
#include "jacquard/jacquard_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "colour/colour_tables.h"
#include "jacquard/design_image.h"
#include "qload_colour.h"
#include "shell/setupkeys.h"

JacquardImageView jacquardImageView;
JacquardViewSettings jacquardViewSettings;
// Element 0 is reported as X and element 1 as Y by jacquardPointerText; a value above 60 is what
// makes it warn.
int designRepeatSeam[2] = {0, 0};

// Takes a snapshot: the code below reads this copy, so a changed setup value has no effect on
// canvas or grid until this runs again.
void readJacquardViewSettings() {
    JacquardViewSettings &s = jacquardViewSettings;
    s.repeatView = setupInt(SK_IMAGE_REPEAT_VIEW);
    s.densityView = setupInt(SK_IMAGE_DENSITY_VIEW);
    s.gridView = setupInt(SK_IMAGE_GRID_VIEW);
    // One setup key holds both thick-line distances, columns at index 0 and rows at index 1.
    s.meshX = setupInt(SK_MESH_THICK, 0);
    s.meshY = setupInt(SK_MESH_THICK, 1);
    s.warnBadRepeat = setupInt(SK_WARN_BAD_IMAGE_REPEAT);
    s.firstPaletteColor = setupInt(SK_FIRST_PALETTE_COLOR);
}

namespace {

bool hasDesign() { return !designImage.pixels.empty() && designImage.width > 0 && designImage.height > 0; }

// Floor division and a remainder that is never negative.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// C++ gives a remainder the sign of the dividend: for -3 and 8 it is -3, so 8 is added and the
// result is 5. n must be positive.
int64_t wrap(int64_t a, int64_t n) {
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// trunc(v / factor) for a canvas coordinate v >= 0, exact for whole zooms and
// whole reductions (floor below 0, for the look-ahead outside the canvas).
int64_t canvasToSource(int64_t v, double factor) {
    // Integer division keeps whole zooms free of rounding: at factor 3, canvas column 7 gives 2,
    // and column -1 gives -1 rather than 0.
    if (factor >= 1.0 && factor == std::floor(factor)) return floorDiv(v, int64_t(factor));
    const double inverse = 1.0 / factor;
    // The factor arrives as a float, so 1/3 inverts to slightly less than 3. Rounding within the
    // tolerance restores the 3, and canvas column 4 shows source column 12 exactly.
    if (factor < 1.0 && std::fabs(inverse - std::round(inverse)) < 1e-6) return v * int64_t(std::round(inverse));
    return int64_t(std::floor(double(v) / factor));
}

}  // namespace

// In fit mode z is ignored and the factor follows from the canvas width. Otherwise 4 gives 4.0, -4
// gives 0.25 and 0 gives 1.0. The lower bound of 1 on the design width avoids a division by zero
// when there is no design.
float getJacquardZoomFactor(int z) {
    const JacquardImageView &v = jacquardImageView;
    if (v.fitToWindow) return float(v.canvasWidth) / float(std::max(designImage.width, 1));
    if (z >= 100) z = v.zoom;
    if (z >= 0) return float(std::max(z, 1));
    return 1.0f / float(-z);
}

bool zoomOfMenuIndex(int index, int *zoom) {
    // The fit entry still overwrites *zoom, with -16, so a caller must take the fit state from the
    // return value and not from the number.
    if (index <= 0) {
        *zoom = -16;
        return false;
    }
    *zoom = index <= 15 ? index - 17 : index - 15;
    return true;
}

int menuIndexOfZoom(bool fit, int zoom) {
    if (fit) return 0;
    // Reductions beyond the menu end at its first entry: -20 would give -3 and is raised to 1. The
    // settings 0 and -1 fall through to the next line and land on entry 16, the plain size.
    if (zoom <= -2) return std::max(zoom + 17, 1);
    return std::max(zoom, 1) + 15;
}

float jacquardRowScale(int densityView, int xDpi, int yDpi) {
    // A design of 300 by 150 dpi gets 2.0, so its rows are drawn twice as tall. The fallback is
    // exactly 1.0f, which the mapping and the renderer compare against to choose whole-number
    // arithmetic.
    if (densityView && xDpi != 0 && yDpi != 0 && xDpi != yDpi) return float(xDpi) / float(yDpi);
    return 1.0f;
}

void jacquardRepeats(int repeatView, int width, int height, float rowScale, int *repeatX, int *repeatY) {
    *repeatX = *repeatY = 1;
    // The longer side gets 10 copies and the other as many as bring the tiled picture near a
    // square. A 200 x 100 design at row scale 1 gets 10 across and 200 * 10 / 100 = 20 up, which
    // makes 2000 x 2000.
    if (!repeatView || width < 1 || height < 1) return;
    const double h = double(height) * rowScale;
    if (h < width) {
        *repeatX = 10;
        *repeatY = std::max(1, int(10.0 * width / h));
    } else {
        *repeatY = 10;
        *repeatX = std::max(1, int(10.0 * h / width));
    }
}

bool fitJacquardCanvas(int availW, int availH, int width, int height, int densityView, int xDpi, int yDpi,
                       int64_t *canvasW, int64_t *canvasH) {
    // On false the two outputs are left untouched, so the caller must have given them usable
    // values.
    if (width < 1 || height < 1 || availW < 1 || availH < 1) return false;
    // Density view only where both densities are known.
    const bool density = densityView && xDpi > 0 && yDpi > 0;
    if (!density) {
        // Compares the two aspect ratios by cross-multiplying in 64 bits, which needs no
        // fractions. A 100 x 100 design in a room of 400 x 300 has 40000 >= 30000, so the height
        // is the limit and the canvas becomes 300 x 300.
        if (int64_t(availW) * height >= int64_t(availH) * width) {
            *canvasW = int64_t(availH) * width / height;
            *canvasH = availH;
        } else {
            *canvasW = availW;
            *canvasH = int64_t(height) * availW / width;
        }
    } else {
        // The stretched design is width x height * xDpi / yDpi.
        const double stretched = double(height) * xDpi / yDpi;
        // The same choice with the stretched height. A 100 x 100 design at 200 x 100 dpi counts as
        // 200 tall; in a room of 400 x 300 the height limits again and the width is 300 * 100 *
        // 100 / (100 * 200) = 150.
        if (double(availW) / availH >= width / stretched) {
            *canvasW = int64_t(double(availH) * width * yDpi / (double(height) * xDpi));
            *canvasH = availH;
        } else {
            *canvasW = availW;
            *canvasH = int64_t(double(height) * availW * xDpi / (double(width) * yDpi));
        }
    }
    *canvasW = std::max<int64_t>(*canvasW, 1);
    *canvasH = std::max<int64_t>(*canvasH, 1);
    return true;
}

void zoomedJacquardCanvas(int zoom, int width, int height, int repeatX, int repeatY, float rowScale,
                          int64_t *canvasW, int64_t *canvasH) {
    if (zoom >= 0) {
        const int64_t z = std::max(zoom, 1);
        *canvasW = int64_t(width) * z * repeatX;
        *canvasH = int64_t(std::trunc(double(height) * double(z) * repeatY * rowScale));
    } else {
        // Division comes after the tiling, so the remainder is lost once and not once per copy: 10
        // columns with 3 repeats at zoom -4 give 30 / 4 = 7, where 3 * (10 / 4) would give 6.
        const int64_t n = -zoom;
        *canvasW = std::max<int64_t>(int64_t(width) * repeatX / n, 1);
        *canvasH = int64_t(std::trunc(std::max(double(height) * repeatY * rowScale / double(n), 1.0)));
    }
    *canvasW = std::max<int64_t>(*canvasW, 1);
    *canvasH = std::max<int64_t>(*canvasH, 1);
}

int keepPointerScrollValue(int oldValue, int pointer, float newFactor, float oldFactor, int maximum, int slider) {
    // Written as a negation so that NaN is caught along with zero and negative factors.
    if (!(oldFactor > 0.0f)) oldFactor = 1.0f;
    const double ratio = double(newFactor) / double(oldFactor);
    // The canvas point under the pointer is scroll plus pointer; it is scaled and the pointer
    // taken off again. With scroll 100, pointer 50 and a ratio of 2 the result is 200 + 100 - 50 =
    // 250, and 250 + 50 is twice the old point 150.
    const int64_t value = int64_t(std::trunc(oldValue * ratio)) + int64_t(std::trunc(pointer * ratio)) - pointer;
    // A canvas that fits its window would make this negative; holding it at 0 also keeps the
    // bounds in the order std::clamp requires.
    const int64_t top = std::max<int64_t>(int64_t(maximum) - slider, 0);
    return int(std::clamp<int64_t>(value, 0, top));
}

// The height is kept twice: clamped for the scroll bars and unclamped for the renderer, which
// would show the wrong rows if it counted up from a clamped bottom.
void setJacquardCanvas(int64_t width, int64_t height) {
    JacquardImageView &v = jacquardImageView;
    v.canvasWidth = int(std::clamp<int64_t>(width, 1, kJacquardCanvasMax));
    v.canvasHeight = int(std::clamp<int64_t>(height, 1, kJacquardCanvasMax));
    v.fullCanvasHeight = std::max<int64_t>(height, 1);
}

void recomputeJacquardCanvas() {
    JacquardImageView &v = jacquardImageView;
    const JacquardViewSettings &s = jacquardViewSettings;
    const DesignImage &d = designImage;
    v.rowScale = jacquardRowScale(s.densityView, d.dpiX, d.dpiY);
    // Needs the row scale from the line before. Both are refreshed even in fit mode, because the
    // pointer mapping uses the row scale there too.
    jacquardRepeats(s.repeatView, d.width, d.height, v.rowScale, &v.repeatX, &v.repeatY);
    if (v.fitToWindow) return;
    if (!hasDesign()) {
        setJacquardCanvas(1, 1);
        return;
    }
    int64_t w = 1, h = 1;
    zoomedJacquardCanvas(v.zoom, d.width, d.height, v.repeatX, v.repeatY, v.rowScale, &w, &h);
    setJacquardCanvas(w, h);
}

// The result is not limited to the design: over a repeat it exceeds the design's size, and callers
// use wrapDesignCoords to bring it back. With scrollX 10, window column 5 and zoom 3 the design
// column is 15 / 3 = 5.
void imageToDesignCoords(int windowX, int windowY, int *designX, int *designY) {
    const JacquardImageView &v = jacquardImageView;
    double s;
    int64_t x = windowX, y = windowY;
    // A fitted canvas does not scroll, so the window position already is the canvas position.
    if (v.fitToWindow) {
        s = double(v.canvasWidth) / std::max(designImage.width, 1);
    } else {
        s = getJacquardZoomFactor(v.zoom);
        x += v.scrollX;
        y += v.scrollY;
    }
    *designX = int(canvasToSource(x, s));
    *designY = int(v.rowScale == 1.0f ? canvasToSource(y, s) : int64_t(std::floor(double(y) / (s * v.rowScale))));
}

void wrapDesignCoords(int *designX, int *designY) {
    // Without a size there is nothing to wrap by, and the remainder would divide by zero; the
    // coordinates stay as they came. For a design 100 wide, 205 becomes 5 and -1 becomes 99.
    if (designImage.width < 1 || designImage.height < 1) return;
    *designX = int(wrap(*designX, designImage.width));
    *designY = int(wrap(*designY, designImage.height));
}

std::string jacquardPointerText(int designX, int designY, const char *seamWarning, bool *warning) {
    const DesignImage &d = designImage;
    const JacquardViewSettings &s = jacquardViewSettings;
    char text[256];
    *warning = false;
    if (hasDesign() && designX >= 0 && designY >= 0 && designX < d.width && designY < d.height) {
        // Rows are shown counted from the bottom and from 1: in a design 50 high, designY 49 reads
        // as row 1 and designY 0 as row 50.
        const int row = d.height - designY;
        const uint8_t *p = d.pixels.data() + size_t(designY) * size_t(d.bytesPerRow);
        if (d.imageType == 1 && DesignPalette) {
            const int index = p[designX];
            const ColorEntry &e = DesignPalette[index];
            std::snprintf(text, sizeof text, "%d, %d: %03d = R%03u G%03u B%03u", designX + 1, row,
                          int(jacquardAssignment.colorSlot[index]) + s.firstPaletteColor, unsigned(e.screenR),
                          unsigned(e.screenG), unsigned(e.screenB));
        } else if (d.imageType == 2) {
            const uint8_t *q = p + size_t(designX) * 3;
            std::snprintf(text, sizeof text, "%d, %d: R%03u G%03u B%03u", designX + 1, row, unsigned(q[0]),
                          unsigned(q[1]), unsigned(q[2]));
        } else {
            std::snprintf(text, sizeof text, "%d, %d", designX + 1, row);
        }
        return text;
    }
    // Reached when the position lies outside the design, so the warning takes the place of a
    // readout and never hides one. Seams of 75 and 20 append only " X: 75%".
    if (!hasDesign() || !s.warnBadRepeat || (designRepeatSeam[0] <= 60 && designRepeatSeam[1] <= 60)) return "";
    std::string out = seamWarning ? seamWarning : "";
    if (designRepeatSeam[0] > 60) {
        std::snprintf(text, sizeof text, " X: %d%%", designRepeatSeam[0]);
        out += text;
    }
    if (designRepeatSeam[1] > 60) {
        std::snprintf(text, sizeof text, " Y: %d%%", designRepeatSeam[1]);
        out += text;
    }
    *warning = true;
    return out;
}

namespace {

// One pixel of the destination format.
struct PixelWriter {
    int bytes;
    void put(uint8_t *at, uint32_t value) const {
        switch (bytes) {
        case 2: {
            const uint16_t v = uint16_t(value);
            std::copy_n(reinterpret_cast<const uint8_t *>(&v), 2, at);
            break;
        }
        // Stores red at the lowest address on every machine, whereas the 2 and 4 byte cases copy
        // the value in the machine's own byte order.
        case 3:
            at[0] = uint8_t(value >> 16);
            at[1] = uint8_t(value >> 8);
            at[2] = uint8_t(value);
            break;
        default: std::copy_n(reinterpret_cast<const uint8_t *>(&value), 4, at); break;
        }
    }
};

// The value written for an R, G, B colour and for a palette entry.
uint32_t rgbValue(int bytes, uint8_t r, uint8_t g, uint8_t b) {
    // Packs five bits of red, six of green and five of blue. For 255, 128, 8 that is 31 << 11 | 32
    // << 5 | 1 = 64513.
    if (bytes == 2) return uint32_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
uint32_t paletteValue(int bytes, int index) {
    if (!DesignPalette) return 0;
    const ColorEntry &e = DesignPalette[index];
    // Three-byte images get the screen colour itself; the other depths get the entry's X pixel,
    // which must have been matched to the display before drawing.
    if (bytes == 3) return uint32_t(e.screenR) << 16 | uint32_t(e.screenG) << 8 | e.screenB;
    return e.pixel;
}

void renderFitted(uint8_t *dest, int bytesPerLine, int bytesPerPixel, int x, int y, int width, int height,
                  const uint8_t *source, int sourceStride, int sourceWidth, int sourceHeight, int sourceType) {
    const JacquardImageView &v = jacquardImageView;
    uint8_t palette[768] = {};
    // Flattens the palette to R, G, B triples, so entry 5 fills bytes 15 to 17. Without a palette
    // the loop does not run and the triples stay zero.
    for (int i = 0; DesignPalette && i < 256; ++i) {
        palette[i * 3] = DesignPalette[i].screenR;
        palette[i * 3 + 1] = DesignPalette[i].screenG;
        palette[i * 3 + 2] = DesignPalette[i].screenB;
    }
    // The fitted canvas holds the design exactly: canvas pixels per design
    // pixel across and up.
    // (The resampler steps sourceWidth / canvasWidth design pixels a column.)
    const int canvasH = int(std::min<int64_t>(v.fullCanvasHeight, kJacquardCanvasMax));
    renderRealImg(dest, bytesPerLine, bytesPerPixel, x, y, width, height, canvasH, v.canvasWidth, canvasH, source,
                  sourceStride, sourceWidth, sourceHeight, sourceType == 2 ? 2 : 1, palette, sourceWidth, sourceHeight,
                  1.0f);
}

}  // namespace

void renderJacquardImage(uint8_t *dest, int bytesPerLine, int bytesPerPixel, int x, int y, int width, int height,
                         int64_t canvasHeight, int outputXdpi, int outputYdpi, const uint8_t *source, int sourceStride,
                         int sourceWidth, int sourceHeight, int sourceType, float zoom, float rowScale) {
    (void)outputXdpi;
    (void)outputYdpi;
    // Unusable arguments leave dest as it was. The negated tests on the next line turn away NaN
    // factors as well.
    if (!dest || !source || sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1) return;
    if (bytesPerPixel < 2 || bytesPerPixel > 4 || !(zoom > 0.0f) || !(rowScale > 0.0f)) return;
    // Only the design's own pixels are fitted; another source passed while the window is in fit
    // mode is drawn with the zoom given in the call.
    if (jacquardImageView.fitToWindow && source == designImage.pixels.data()) {
        renderFitted(dest, bytesPerLine, bytesPerPixel, x, y, width, height, source, sourceStride, sourceWidth,
                     sourceHeight, sourceType);
        return;
    }
    const JacquardViewSettings &s = jacquardViewSettings;
    const PixelWriter out{bytesPerPixel};
    const double factor = zoom;
    const double rowFactor = double(zoom) * rowScale;
    // Columns -1 .. width + 3: the column before the rectangle decides
    // whether its first column carries a thick line, the three after it
    // whether its last one carries a grid line.
    std::vector<int> column(size_t(width) + 5);
    // The table is shifted by one, so column[i + 1] belongs to output column i and the look-back
    // entry has a place. Wrapping the source column is what produces the repeats.
    for (int i = -1; i < width + 4; ++i) column[size_t(i + 1)] = int(wrap(canvasToSource(int64_t(x) + i, factor), sourceWidth));
    auto sourceRow = [&](int64_t j) {
        // Counts from the canvas bottom. With a canvas of 20 rows, a source of 10 and zoom 2, the
        // top row has b = 19, up = 9 and source row 0; the lowest has b = 0 and shows source row
        // 9.
        const int64_t b = canvasHeight - 1 - (int64_t(y) + j);
        const int64_t up = rowScale == 1.0f ? canvasToSource(b, rowFactor) : int64_t(std::floor(double(b) / rowFactor));
        return int(sourceHeight - 1 - wrap(up, sourceHeight));
    };
    // Grid lines: a column (row) ends a source column (row) that the next
    // three show whole; the thick rule paints the following one too.
    const bool grid = s.gridView != 0;
    std::vector<uint8_t> blackColumn;
    if (grid) {
        blackColumn.assign(size_t(width) + 1, 0);
        auto line = [&](int i) {
            const int *c = &column[size_t(i + 1)];
            // The look-ahead of three needs a magnification of at least 3 or so. At zoom 4 the
            // columns 0 0 0 0 1 1 1 1 get a line at position 3; at zoom 2 the run 0 1 1 2 fails
            // and no grid appears.
            return c[0] != c[1] && c[1] == c[2] && c[2] == c[3];
        };
        // (Left of the canvas there is no column to end.)
        for (int i = x > 0 ? -1 : 0; i < width; ++i) {
            if (!line(i)) continue;
            if (i >= 0) blackColumn[size_t(i)] = 1;
            // With meshX 8 the line after source column 7 is thick, as (7 + 1) % 8 is 0, and
            // blackens two output columns. The width test keeps the second one inside the
            // rectangle.
            if (s.meshX > 0 && (column[size_t(i + 1)] + 1) % s.meshX == 0 && i + 1 < width) blackColumn[size_t(i + 1)] = 1;
        }
    }
    std::vector<uint8_t> blackRow;
    std::vector<int> rows(size_t(height) + 5);
    for (int j = -1; j < height + 4; ++j) rows[size_t(j + 1)] = sourceRow(j);
    if (grid) {
        blackRow.assign(size_t(height) + 1, 0);
        for (int j = y > 0 ? -1 : 0; j < height; ++j) {
            const int *r = &rows[size_t(j + 1)];
            if (!(r[0] != r[1] && r[1] == r[2] && r[2] == r[3])) continue;
            if (j >= 0) blackRow[size_t(j)] = 1;
            if (s.meshY > 0 && (r[0] + 1) % s.meshY == 0 && j + 1 < height) blackRow[size_t(j + 1)] = 1;
        }
    }
    // The grid's columns, listed once.
    std::vector<int> lineColumns;
    for (int i = 0; grid && i < width; ++i)
        if (blackColumn[size_t(i)]) lineColumns.push_back(i);
    // The output value of each palette index, once per call.
    uint32_t lut[256];
    // For R, G, B sources the table stays unset and is not read.
    if (sourceType != 2)
        for (int k = 0; k < 256; ++k) lut[k] = paletteValue(bytesPerPixel, k);
    const int *col = column.data() + 1;
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    // One design column an output column, without a wrap inside the
    // rectangle (zoom 1): the row is read straight.
    const bool contiguous = col[width - 1] - col[0] == width - 1 && factor == 1.0;
    // Takes the pixel store as a parameter, so the depth is chosen once per call and each instance
    // has its own inner loop without a switch.
    auto rowsOf = [&](auto put) {
        for (int j = 0; j < height; ++j) {
            uint8_t *o = dest + size_t(j) * size_t(bytesPerLine);
            if (grid && blackRow[size_t(j)]) {
                for (int i = 0; i < width; ++i) put(o, i, 0u);
                continue;
            }
            // A row that shows the same design row as the one above it (a
            // magnified or stretched row) is that row again.
            if (j > 0 && rows[size_t(j + 1)] == rows[size_t(j)] && !(grid && blackRow[size_t(j - 1)])) {
                // The copy brings the vertical grid lines along. It is barred after a black row,
                // which would otherwise be repeated in place of the design.
                std::memcpy(o, o - bytesPerLine, rowBytes);
                continue;
            }
            const uint8_t *src = source + size_t(rows[size_t(j + 1)]) * size_t(sourceStride);
            if (sourceType == 2) {
                for (int i = 0; i < width; ++i) {
                    const uint8_t *p = src + size_t(col[i]) * 3;
                    put(o, i, rgbValue(bytesPerPixel, p[0], p[1], p[2]));
                }
            } else if (contiguous) {
                const uint8_t *from = src + col[0];
                for (int i = 0; i < width; ++i) put(o, i, lut[from[i]]);
            } else {
                for (int i = 0; i < width; ++i) put(o, i, lut[src[col[i]]]);
            }
            // Painted after the pixels, so the lines lie on top whichever branch filled the row.
            for (int i : lineColumns) put(o, i, 0u);
        }
    };
    switch (bytesPerPixel) {
    case 4: rowsOf([](uint8_t *o, int i, uint32_t v) { std::memcpy(o + size_t(i) * 4, &v, 4); }); break;
    case 2:
        rowsOf([](uint8_t *o, int i, uint32_t v) {
            const uint16_t w = uint16_t(v);
            std::memcpy(o + size_t(i) * 2, &w, 2);
        });
        break;
    default: rowsOf([&out](uint8_t *o, int i, uint32_t v) { out.put(o + size_t(i) * 3, v); }); break;
    }
}
