#include "repeatfind.h"

#include "pictolimage.h"
#include "qbase/random.h"

#include <QtCore/QElapsedTimer>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace repeatfind {

namespace {

// Bytes of one pixel: 1 indexed, 3 true colour.
int pixelBytes(const PictolImage &image) { return image.type() == 2 ? 3 : 1; }

bool samePixel(const uint8 *a, const uint8 *b, int bytes)
{
    return bytes == 1 ? *a == *b : std::memcmp(a, b, 3) == 0;
}

// Draws a row (or column) of 0 .. m-1 not sampled yet: random() mod m, up to
// 100 further draws while the draw was sampled, then the lowest free one.
int drawFree(std::vector<char> &sampled, int m)
{
    int y = int(qbase::qRandom() % m);
    for (int tries = 0; sampled[size_t(y)] && tries < 100; ++tries) y = int(qbase::qRandom() % m);
    if (sampled[size_t(y)]) {
        y = 0;
        while (y < m && sampled[size_t(y)]) ++y;
    }
    sampled[size_t(y)] = 1;
    return y;
}

// The colour distances of an indexed image's table, count x count entries.
std::unique_ptr<uint16_t[]> distanceTable(const PictolImage &image, int *count)
{
    const int n = image.colorTableCount() > 0 ? image.colorTableCount() : 256;
    std::unique_ptr<uint16_t[]> table(new (std::nothrow) uint16_t[size_t(n) * size_t(n)]);
    if (!table) return nullptr;
    const QRgb *colours = image.colorTable();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            table[size_t(i) * size_t(n) + size_t(j)] =
                uint16_t(std::abs(qRed(colours[i]) - qRed(colours[j])) +
                         std::abs(qGreen(colours[i]) - qGreen(colours[j])) +
                         std::abs(qBlue(colours[i]) - qBlue(colours[j])));
    *count = n;
    return table;
}

// The distance of two pixels (a, b point at their first byte).
inline unsigned distance(const uint8 *a, const uint8 *b, int bytes, const uint16_t *table, int count)
{
    if (bytes == 1) return (*a < count && *b < count) ? table[size_t(*a) * size_t(count) + *b] : 0;
    return unsigned(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]));
}

// The best period of the scores from n/3 on (ties to the smaller), accepted
// below 19n/20.
int bestPeriod(const std::vector<uint32_t> &score, int n)
{
    int best = n / 3;
    for (int p = n / 3 + 1; p < n; ++p)
        if (score[size_t(p)] < score[size_t(best)]) best = p;
    return best < (19 * n) / 20 ? best : n;
}

// The approximate search along one line direction. line(k) gives the first
// byte of line k and step the bytes between neighbours along it.
template <typename Line>
int approximate(const PictolImage &image, int n, int lines, std::ptrdiff_t step, Line line, int *iterations)
{
    if (iterations) *iterations = 0;
    if (n < 10) return n;
    std::vector<uint32_t> score(size_t(n), 0);
    std::vector<char> sampled(size_t(lines), 0);
    QElapsedTimer timer;
    timer.start();
    const int bytes = pixelBytes(image);
    int count = 0;
    std::unique_ptr<uint16_t[]> table;
    if (bytes == 1) {
        table = distanceTable(image, &count);
        if (!table) return n;
    }
    int done = 0;
    for (; done < lines; ++done) {
        if (timer.elapsed() > kBudgetMs) break;
        const uint8 *row = line(drawFree(sampled, lines));
        for (int p = n / 3; p < n; ++p) {
            uint64_t sum = 0;
            for (int x = 0; x < n - p; ++x)
                sum += distance(row + x * step, row + (x + p) * step, bytes, table.get(), count);
            score[size_t(p)] += uint32_t(sum / uint64_t(n - p));
        }
    }
    if (iterations) *iterations = done;
    return bestPeriod(score, n);
}

}  // namespace

int findExactRepeatX(const PictolImage &image, int width, int height)
{
    if (width <= 1) return 1;
    const int bytes = pixelBytes(image);
    std::vector<char> failed(size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        const uint8 *row = image.scanLine(y);
        for (int p = 1; p < width; ++p) {
            if (failed[size_t(p)]) continue;
            for (int x = 0; x < width - p; ++x)
                if (!samePixel(row + x * bytes, row + (x + p) * bytes, bytes)) {
                    failed[size_t(p)] = 1;
                    break;
                }
        }
    }
    for (int p = 1; p < width; ++p)
        if (!failed[size_t(p)]) return p;
    return width;
}

int findExactRepeatY(const PictolImage &image, int repeatWidth, int height)
{
    if (height <= 1) return 1;
    const int bytes = pixelBytes(image);
    std::vector<char> failed(size_t(height), 0);
    for (int x = 0; x < repeatWidth; ++x) {
        for (int q = 1; q < height; ++q) {
            if (failed[size_t(q)]) continue;
            for (int y = q; y < height; ++y)
                if (!samePixel(image.scanLine(y) + x * bytes, image.scanLine(y - q) + x * bytes, bytes)) {
                    failed[size_t(q)] = 1;
                    break;
                }
        }
    }
    for (int q = 1; q < height; ++q)
        if (!failed[size_t(q)]) return q;
    return height;
}

int findRepeatX(const PictolImage &image, int width, int height, int *iterations)
{
    return approximate(image, width, height, pixelBytes(image),
                       [&image](int y) -> const uint8 * { return image.scanLine(y); }, iterations);
}

int findRepeatY(const PictolImage &image, int repeatWidth, int height, int *iterations)
{
    const int bytes = pixelBytes(image);
    // Rows are compared "y with y - q", the same distances as "y' with y' + q".
    return approximate(image, height, repeatWidth, image.bytesPerLine(),
                       [&image, bytes](int x) -> const uint8 * { return image.scanLine(0) + x * bytes; }, iterations);
}

}  // namespace repeatfind
