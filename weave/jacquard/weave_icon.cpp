/*
 * Chooses how a weave appears in a small picture and produces its pixels. A reduced picture is a
 * black-on-white RGB sampling of the whole weave, while a cut-out draws weave cells as squares of
 * whole pixels, bottom pick first, into a buffer of ready pixel values. Rows of such values can
 * then be packed to the depth of the target image. The functions take all their input as arguments
 * and do not read the global view defined here.
 */
#include "jacquard/weave_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "weave_editor/bit_matrix.h"

WeavePanelView weavePanelView;

// Simulation is tested first. With colour and simulation both on, a large weave is never reduced,
// so if simulation is not allowed it falls through to the cut-out.
WeavePictureMode weavePictureMode(int colourMode, int simulationOn, int allowSimulation, int reduceLarge,
                                  int weaveWidth, int weaveHeight, int columns, int rows) {
    if (colourMode && simulationOn && allowSimulation && weaveWidth > 1 && weaveHeight > 1)
        return WeavePictureMode::Simulated;
    if (reduceLarge && (weaveWidth > columns || weaveHeight > rows) && (!colourMode || !simulationOn))
        return WeavePictureMode::Reduced;
    return WeavePictureMode::CutOut;
}

void reducedWeaveIconSize(int weaveWidth, int weaveHeight, int width, int height, int *iconWidth, int *iconHeight) {
    const int W = std::max(weaveWidth, 1), H = std::max(weaveHeight, 1);
    // One scale for both sides keeps the proportions: 400x100 in a space of 80x80 gives 0.2, so
    // 80x20. A side that rounds to 0 is raised to 1.
    const double s = std::min(double(std::max(width, 0)) / W, double(std::max(height, 0)) / H);
    auto side = [](double v, int limit) { return int(std::clamp<double>(std::lround(v), 1.0, double(std::clamp(limit, 1, 255)))); };
    *iconWidth = side(W * s, width);
    *iconHeight = side(H * s, height);
}

std::vector<uint8_t> weaveBitsToRgb(const BitMatrix &m, int outWidth, int outHeight) {
    std::vector<uint8_t> rgb;
    if (!m.bits || m.width < 1 || m.height < 1 || outWidth < 1 || outHeight < 1) return rgb;
    rgb.assign(size_t(outWidth) * size_t(outHeight) * 3, 255);
    std::vector<int> column(static_cast<size_t>(outWidth));
    // Takes the column at or below each sampling point: 10 columns shown in 4 use 0, 2, 5 and 7.
    // The 64-bit product avoids overflow, and the result stays below the weave width.
    for (int x = 0; x < outWidth; ++x) column[size_t(x)] = int(int64_t(x) * m.width / outWidth);
    for (int y = 0; y < outHeight; ++y) {
        const int r = int(int64_t(y) * m.height / outHeight);
        const uint8_t *bits = m.bits + size_t(r) * size_t(m.bytesPerRow);
        uint8_t *o = rgb.data() + size_t(y) * size_t(outWidth) * 3;
        for (int x = 0; x < outWidth; ++x) {
            const int c = column[size_t(x)];
            if (bits[c >> 3] & (0x80 >> (c & 7))) o[x * 3] = o[x * 3 + 1] = o[x * 3 + 2] = 0;
        }
    }
    return rgb;
}

namespace {
// The unsigned remainder keeps a negative number inside the 50 entries.
inline uint32_t threadPixel(const WeaveIconColors &c, int n) { return c.thread[unsigned(n) % 50u]; }
}  // namespace

bool buildWeaveIconPicture(const WeaveIconRequest &q, const WeaveIconColors &colors, std::vector<uint32_t> &image,
                           int imageWidth) {
    const BitMatrix *m = q.weave;
    if (!m || !m->bits || m->width <= 0 || m->height <= 0) return false;
    const int W = m->width, H = m->height;
    const int cs = std::max(1, q.cellSize);
    const int height = std::min(q.height, kIconMaxHeight);
    const int rows = std::min(q.rows, kIconMaxHeight / cs);
    int columns = std::min(q.columns, cs > 1 ? kIconMaxZoomedColumns : kIconMaxColumns);
    // Only whole cells that fit the image width are drawn, so copying a line never runs into the
    // next row.
    columns = std::min(columns, imageWidth / cs);
    // The buffer has a fixed height whatever the request; its extra row holds the grey line when
    // the picture has full height.
    image.assign(size_t(imageWidth) * size_t(kIconMaxHeight + 1), colors.white);
    if (height < 0 || columns <= 0) return true;
    // The row below the picture is grey.
    std::fill_n(image.begin() + ptrdiff_t(size_t(height) * size_t(imageWidth)), imageWidth, colors.grey);
    // The weave column of each drawn column, once per call.
    std::vector<int> column(static_cast<size_t>(columns));
    for (int e = 0; e < columns; ++e) {
        const int c = (q.xOffset + e) % W;
        // The double remainder brings negative map entries into range: -1 with W = 8 gives 7.
        column[size_t(e)] = q.columnMap ? ((q.columnMap[c] % W) + W) % W : c;
    }
    const bool maps = q.columnMap || q.rowMap;
    std::vector<uint32_t> line(static_cast<size_t>(columns) * static_cast<size_t>(cs));
    for (int p = 0; p < rows; ++p) {
        // Pick 0 sits at the bottom. With height 20 and cells of 4, pick 1 covers rows 15 up to
        // 12.
        const int bottom = height - 1 - cs * p;
        if (bottom < 0) break;
        int weaveRow, weftIndex;
        if (q.rowMap) {
            weftIndex = q.rowMap[q.yOffset + p];
            weaveRow = ((weftIndex % H) + H) % H;
        } else {
            weftIndex = q.yOffset + p;
            weaveRow = weftIndex % H;
        }
        const uint8_t *bits = m->row(weaveRow);
        // The colour goes by the unwrapped index, so a colour sequence may be longer than the
        // weave's repeat.
        const uint32_t weft = q.weftColors ? threadPixel(colors, q.weftColors[weftIndex]) : colors.white;
        for (int e = 0; e < columns; ++e) {
            const int set = getRowBit(bits, column[size_t(e)]);
            const int warpIndex = q.columnMap ? q.columnMap[q.xOffset + e] : q.xOffset + e;
            const uint32_t warp = q.warpColors ? threadPixel(colors, q.warpColors[warpIndex]) : colors.black;
            uint32_t px;
            if (!maps) {
                // The highlight marks the first W by H cells drawn, whatever the offsets are.
                if (q.highlight && e < W && p < H) px = set ? colors.red : colors.lightGrey;
                else if (!q.colourMode) px = set ? colors.black : colors.white;
                else px = set ? warp : weft;
            } else if (e < W && p < H) {
                if (!q.colourMode) px = set ? colors.black : colors.white;
                else px = set ? warp : weft;
            } else if (e >= W) {
                // With a map, cells right of the first W columns show the weft colour beside the
                // weave, and those above it the warp colour; the corner beyond both stays grey.
                px = q.highlight && p < H ? weft : colors.grey;
            } else {
                px = q.highlight ? warp : colors.grey;
            }
            line[size_t(e)] = px;
        }
        // Widened in place from the right end backwards.
        if (cs > 1)
            for (int e = columns - 1; e >= 0; --e) std::fill_n(line.begin() + ptrdiff_t(e) * cs, cs, line[size_t(e)]);
        for (int k = 0; k < cs; ++k) {
            const int y = bottom - k;
            // The top pick may be cut: height 10 with cells of 4 leaves only rows 1 and 0 for pick
            // 2.
            if (y < 0) break;
            std::copy(line.begin(), line.end(), image.begin() + ptrdiff_t(size_t(y) * size_t(imageWidth)));
        }
    }
    return true;
}

void storeIconPixels(uint8_t *row, int bitsPerPixel, const uint32_t *pixels, int count) {
    switch (bitsPerPixel) {
    case 8:
        for (int i = 0; i < count; ++i) row[i] = uint8_t(pixels[i]);
        break;
    case 16:
        for (int i = 0; i < count; ++i) {
            // Copied bytewise since row need not be aligned, and stored in the host's byte order.
            const uint16_t v = uint16_t(pixels[i]);
            std::memcpy(row + 2 * i, &v, 2);
        }
        break;
    case 24:
        for (int i = 0; i < count; ++i) {
            // Highest byte first on any host: 0x112233 is stored as 11, 22, 33.
            row[3 * i] = uint8_t(pixels[i] >> 16);
            row[3 * i + 1] = uint8_t(pixels[i] >> 8);
            row[3 * i + 2] = uint8_t(pixels[i]);
        }
        break;
    default: std::memcpy(row, pixels, size_t(count) * 4); break;
    }
}
