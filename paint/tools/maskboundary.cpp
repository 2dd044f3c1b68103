/*
 * Traces the outline of a 1-bit mask in one pass over its lines. Each line becomes a list of unset
 * runs, and three such lists are kept: above, current and below. Every set run of the current line
 * is compared with the unset runs of both neighbours; each overlap gives a horizontal edge, whose
 * two ends start or finish vertical edges. findMaskBoundary converts the format, shifts the result
 * and hands out a plain array.
 */
#include "maskboundary.h"

#include <QtGui/QImage>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr int kEndMark = INT_MAX;

class BoundaryFinder {
public:
    // One slot more than the width, because the right edge of the last pixel lies at x = width; -1
    // means no vertical is open there.
    explicit BoundaryFinder(const QImage &mask) : mask_(mask), width_(mask.width()), pending_(size_t(width_) + 1, -1)
    {
        for (auto &r : runs_) r.reserve(size_t(width_) + 4);
    }

    std::vector<BoundSeg> run()
    {
        // Lines outside the mask read as unset, so that set pixels on its border get edges too.
        emptyRuns(-1, runs_[0]);
        emptyRuns(0, runs_[1]);
        std::vector<int> *prev = &runs_[0], *cur = &runs_[1], *next = &runs_[2];
        for (int y = 0; y < mask_.height(); ++y) {
            emptyRuns(y + 1, *next);
            // set runs: list positions (1, 2), (3, 4), ... before the end mark
            for (size_t i = 1; i + 2 < cur->size(); i += 2) {
                const int s = (*cur)[i], e = (*cur)[i + 1];
                edgesAgainst(s, e, *prev, y, true);
                edgesAgainst(s, e, *next, y + 1, false);
            }
            std::swap(prev, cur);  // previous := current
            std::swap(cur, next);  // current := next (the old previous is reused)
        }
        return std::move(segments_);
    }

private:
    bool bit(const uchar *row, int x) const { return (row[x >> 3] >> (x & 7)) & 1; }

    // 0, every x where the state changes (unset before x = 0), the width
    // when the line ends set, the end mark. Pairs (0, 1), (2, 3), ... are
    // the runs of unset pixels.
    void emptyRuns(int y, std::vector<int> &out) const
    {
        out.clear();
        out.push_back(0);
        if (y >= 0 && y < mask_.height()) {
            const uchar *row = mask_.constScanLine(y);
            bool state = false;
            for (int x = 0; x < width_; ++x) {
                const bool b = bit(row, x);
                if (b != state) {
                    out.push_back(x);
                    state = b;
                }
            }
            if (state) out.push_back(width_);
        }
        out.push_back(kEndMark);
    }

    void edgesAgainst(int s, int e, const std::vector<int> &neighbour, int y, bool open)
    {
        for (size_t j = 0; j + 1 < neighbour.size(); j += 2) {
            const int a = neighbour[j], b = neighbour[j + 1];
            // An empty pair such as (0, 0), from a line that starts set, fails both tests; min()
            // keeps the end mark out of the coordinates.
            if (a <= s && b >= e)
                horizontal(s, e, y, open);
            else if ((a > s && a < e) || (b > s && b < e))
                horizontal(std::max(a, s), std::min(b, e), y, open);
        }
    }

    void vertical(int x, int y, bool open)
    {
        // Corners in a column come in pairs from top to bottom: the first stores its y, the second
        // emits one segment, however many lines it spans.
        int &p = pending_[size_t(x)];
        if (p >= 0) {
            segments_.push_back(BoundSeg{x, p, x, y, open});
            p = -1;
        } else {
            p = y;
        }
    }

    void horizontal(int x1, int x2, int y, bool open)
    {
        vertical(x1, y, !open);
        vertical(x2, y, open);
        segments_.push_back(BoundSeg{x1, y, x2, y, open});
    }

    const QImage &mask_;
    int width_;
    std::vector<int> pending_;
    std::vector<int> runs_[3];
    std::vector<BoundSeg> segments_;
};

}  // namespace

BoundSeg *findMaskBoundary(const QImage &mask, int offsetX, int offsetY, int *count)
{
    std::vector<BoundSeg> segs;
    if (!mask.isNull() && mask.width() > 0 && mask.height() > 0) {
        const QImage lsb = mask.format() == QImage::Format_MonoLSB ? mask : mask.convertToFormat(QImage::Format_MonoLSB);
        segs = BoundaryFinder(lsb).run();
    }
    auto *out = new BoundSeg[segs.size()];
    for (size_t i = 0; i < segs.size(); ++i) {
        const BoundSeg &s = segs[i];
        out[i] = BoundSeg{s.x1 + offsetX, s.y1 + offsetY, s.x2 + offsetX, s.y2 + offsetY, s.open};
    }
    if (count) *count = int(segs.size());
    return out;
}
