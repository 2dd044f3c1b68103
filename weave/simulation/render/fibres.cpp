// Hairs of hairy yarns and the fringes of cut floats: straight fibres
// collected while a rectangle is sampled and drawn over it at the end.
#include "qbase/random.h"
#include "simulation/render/render_parts.h"
#include "simulation/render/renderer.h"
#include "simulation/simulation_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

// Directions on the border of the square of half side 16, from (16, 0)
// through (16, -16), (-16, -16), (-16, 16), (16, 16) back to (16, 1).
const int8_t kFibreDirections[128][2] = {
    {16, 0}, {16, -1}, {16, -2}, {16, -3}, {16, -4}, {16, -5}, {16, -6}, {16, -7},
    {16, -8}, {16, -9}, {16, -10}, {16, -11}, {16, -12}, {16, -13}, {16, -14}, {16, -15},
    {16, -16}, {15, -16}, {14, -16}, {13, -16}, {12, -16}, {11, -16}, {10, -16}, {9, -16},
    {8, -16}, {7, -16}, {6, -16}, {5, -16}, {4, -16}, {3, -16}, {2, -16}, {1, -16},
    {0, -16}, {-1, -16}, {-2, -16}, {-3, -16}, {-4, -16}, {-5, -16}, {-6, -16}, {-7, -16},
    {-8, -16}, {-9, -16}, {-10, -16}, {-11, -16}, {-12, -16}, {-13, -16}, {-14, -16}, {-15, -16},
    {-16, -16}, {-16, -15}, {-16, -14}, {-16, -13}, {-16, -12}, {-16, -11}, {-16, -10}, {-16, -9},
    {-16, -8}, {-16, -7}, {-16, -6}, {-16, -5}, {-16, -4}, {-16, -3}, {-16, -2}, {-16, -1},
    {-16, 0}, {-16, 1}, {-16, 2}, {-16, 3}, {-16, 4}, {-16, 5}, {-16, 6}, {-16, 7},
    {-16, 8}, {-16, 9}, {-16, 10}, {-16, 11}, {-16, 12}, {-16, 13}, {-16, 14}, {-16, 15},
    {-16, 16}, {-15, 16}, {-14, 16}, {-13, 16}, {-12, 16}, {-11, 16}, {-10, 16}, {-9, 16},
    {-8, 16}, {-7, 16}, {-6, 16}, {-5, 16}, {-4, 16}, {-3, 16}, {-2, 16}, {-1, 16},
    {0, 16}, {1, 16}, {2, 16}, {3, 16}, {4, 16}, {5, 16}, {6, 16}, {7, 16},
    {8, 16}, {9, 16}, {10, 16}, {11, 16}, {12, 16}, {13, 16}, {14, 16}, {15, 16},
    {16, 16}, {16, 15}, {16, 14}, {16, 13}, {16, 12}, {16, 11}, {16, 10}, {16, 9},
    {16, 8}, {16, 7}, {16, 6}, {16, 5}, {16, 4}, {16, 3}, {16, 2}, {16, 1},
};
// Length factors (64ths) by |dx| + |dy| - 16.
const uint8_t kFibreLengthFactors[17] = {64, 63, 61, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 45};

// Capacity is set only once all five arrays exist; if one cannot be had, those already made are
// emptied and the result is false. Zero or fewer fibres count as success with capacity 0.
bool FibreList::allocate(int64_t n) {
    count = capacity = 0;
    if (n <= 0) return true;
    try {
        colour.assign(size_t(n), 0);
        length.assign(size_t(n), 0);
        kind.assign(size_t(n), 0);
        x.assign(size_t(n), 0);
        y.assign(size_t(n), 0);
    } catch (const std::bad_alloc &) {
        colour.clear(), length.clear(), kind.clear(), x.clear(), y.clear();
        return false;
    }
    capacity = n;
    return true;
}

// Gives the first of three places that triggers, or -1. A nonzero crossing triggers whatever the
// state; otherwise the state must be negative and the shown code without its low two bits must
// equal the place's code: 14 matches 12.
int fringeTrigger(const int state[3], const int codes[3], const int crossing[3], int shownCode) {
    for (int i = 0; i < 3; ++i)
        if ((state[i] < 0 && (shownCode & ~3) == codes[i]) || crossing[i] != 0) return i;
    return -1;
}

// Later fibres paint over earlier ones, so the order is settled before any line is drawn. The
// caller's list itself is reordered for this.
void drawFibres(FibreList &f, uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width,
                int rows, int alphaMode, int angleLimit) {
    if (bytesPerPixel == 1 || f.count <= 0) return;
    const int64_t n = f.count;
    // The drawing order: shuffled, or with rows seeded by their position an
    // order of keys made from each fibre's origin (and its place among the
    // fibres of that origin), the same in every band that draws the fibre.
    std::vector<uint32_t> keys;
    if (renderRowSeedOn) {
        std::vector<std::pair<uint64_t, uint32_t>> order(static_cast<size_t>(n));
        int seq = 0;
        for (int64_t i = 0; i < n; ++i) {
            const size_t s = size_t(i);
            // Counts neighbours in the list with the same origin: (5, 2), (5, 2), (6, 2) give 0,
            // 1, 0. Without it they would share a key and so a direction.
            seq = i > 0 && f.x[s] == f.x[s - 1] && f.y[s] == f.y[s - 1] ? seq + 1 : 0;
            uint64_t h = (uint64_t(renderRowSeedBase) << 32) ^ (uint64_t(uint32_t(f.y[s])) << 20) ^
                         (uint64_t(uint32_t(f.x[s])) << 6) ^ uint64_t(seq);
            // Each of these steps is reversible, so different inputs keep different keys while
            // nearby origins are scattered through the order.
            h ^= h >> 33;
            h *= 0xff51afd7ed558ccdULL;
            h ^= h >> 33;
            h *= 0xc4ceb9fe1a85ec53ULL;
            h ^= h >> 33;
            order[s] = {h, uint32_t(i)};
        }
        std::sort(order.begin(), order.end());
        FibreList sorted;
        if (!sorted.allocate(n)) return;
        keys.resize(size_t(n));
        for (const auto &[key, i] : order) {
            // The low half of the key serves as the fibre's number below, since its place in the
            // list can differ between bands.
            keys[size_t(sorted.count)] = uint32_t(key);
            sorted.add(f.colour[i], f.length[i], f.kind[i], f.x[i], f.y[i]);
        }
        std::swap(f, sorted);
    } else {
        for (int64_t i = 0; i < n; ++i) {
            const int64_t j = qbase::qRandom() % n;
            if (i == j) continue;
            // The five arrays describe one fibre per index and must move together.
            std::swap(f.colour[size_t(i)], f.colour[size_t(j)]);
            std::swap(f.length[size_t(i)], f.length[size_t(j)]);
            std::swap(f.kind[size_t(i)], f.kind[size_t(j)]);
            std::swap(f.x[size_t(i)], f.x[size_t(j)]);
            std::swap(f.y[size_t(i)], f.y[size_t(j)]);
        }
    }
    auto plot = [&](int cx, int cy, uint32_t rgb) {
        if (cx < 0 || cx >= width || cy < 0 || cy >= rows) return;
        uint8_t *p = destination + int64_t(cy) * bytesPerRow + int64_t(cx) * bytesPerPixel;
        const int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, b = int(rgb) & 255;
        if (bytesPerPixel == 4) {
            const uint32_t v = (alphaMode ? 0xFF000000u : 0u) | rgb;
            std::memcpy(p, &v, 4);
        } else if (bytesPerPixel == 3) {
            p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
        } else {
            // Five, six and five bits: red 255, green 128, blue 0 give 31 << 11 | 32 << 5 =
            // 0xFC00.
            const uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            std::memcpy(p, &v, 2);
        }
    };
    for (int64_t i = 0; i < n; ++i) {
        const size_t s = size_t(i);
        // The fibre's number for its direction and thickness.
        const int64_t number = keys.empty() ? i : int64_t(keys[s]);
        // The unsigned masks keep both lookups in range for negative coordinates too.
        const unsigned dir = unsigned(number + IrregularityTable[unsigned(f.x[s]) & 511] + IrregularityTable[unsigned(f.y[s]) & 511]) & 127;
        const int dx = kFibreDirections[dir][0], dy = kFibreDirections[dir][1];
        const int x0 = f.x[s] - x, y0 = f.y[s] - y;
        // One of |dx| and |dy| is 16, so the index runs from 0 to 16. Each step advances one pixel
        // on the longer axis, so slanted fibres get fewer: length 20 gives 20 steps straight but
        // 20 * 45 / 64 = 14 on a diagonal.
        int L = f.length[s] * kFibreLengthFactors[std::abs(dx) + std::abs(dy) - 16] / 64;
        const int kind = f.kind[s];
        if (kind >= 1 && kind <= 4) {
            // Degrees from 0 to 180, measured from +x for kinds 1 and 2 and from +y for kinds 3
            // and 4.
            const double a = kind <= 2 ? std::abs(std::trunc(180.0 * std::atan2(double(dy), double(dx)))) / M_PI
                                       : std::abs(std::trunc(180.0 * std::atan2(double(dx), double(dy)))) / M_PI;
            // With a limit of 30, kind 1 keeps directions within 30 degrees of +x and kind 4 of
            // +y; kinds 2 and 3 keep the opposite sides. Zero length drops the fibre.
            if ((kind == 1 || kind == 4) && a > angleLimit) L = 0;
            if ((kind == 2 || kind == 3) && a < 180 - angleLimit) L = 0;
        }
        // Length 16 and up always passes the sum, 8 and below never; length 12 needs a remainder
        // of 4 to 7.
        const bool thick = bytesPerPixel == 4 && f.length[s] + int(number % 8) >= 16;
        for (int st = 0; st < L; ++st) {
            int cx = x0 + ((st * dx) >> 4), cy = y0 + ((st * dy) >> 4);
            plot(cx, cy, f.colour[s]);
            if (thick) {
                // cx moves on here, so a slanted fibre also marks the pixel below its right
                // neighbour; a level one adds only the pixel below, an upright one only the right.
                if (dy != 0 && cx + 1 < width) plot(++cx, cy, f.colour[s]);
                if (dx != 0 && cy + 1 < rows) plot(cx, cy + 1, f.colour[s]);
            }
        }
    }
}
