// Shape stamping and the placement of many shapes at random or evenly spread
// positions (filter types 50-61, 70-81, 90-104). Everything wraps around the
// working width and height, so the result stays a seamless repeat.
#include "filter.h"
#include "rawview.h"

#include <qbase/random.h>
#include <qload_colour.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using pictol::detail::i64;

namespace {

inline i64 shapeModp(i64 a, i64 n)
{
    const i64 r = a % n;
    return r < 0 ? r + n : r;
}

// One stamp's view of the image: pixel access with wrap-around, and the draw
// or test of single pixels.
struct Stamp {
    PictolImage *img;
    int W, H;
    const uint8 *prot;
    bool indexed;
    unsigned colour;
    bool test;
    unsigned ref = 0;  // the reference value of a test
    bool ok = true;

    uint8 *at(i64 x, i64 y) const
    {
        const i64 cx = shapeModp(x, W), cy = shapeModp(y, H);
        return img->scanLine(int(cy)) + cx * (indexed ? 1 : 3);
    }
    unsigned get(i64 x, i64 y) const
    {
        const uint8 *p = at(x, y);
        return indexed ? *p : (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
    }
    void put(i64 x, i64 y, unsigned v) const
    {
        uint8 *p = at(x, y);
        if (indexed) {
            *p = uint8(v);
        } else {
            p[0] = uint8(v >> 16), p[1] = uint8(v >> 8), p[2] = uint8(v);
        }
    }
    bool isProtected(unsigned v) const { return indexed && prot[v & 255]; }
    // Draws (or tests) one pixel of a shape; false once a test has failed.
    bool mark(i64 x, i64 y)
    {
        if (!ok) return false;
        const unsigned v = get(x, y);
        if (test) {
            if (isProtected(v) || v != ref) ok = false;
        } else if (!isProtected(v)) {
            put(x, y, colour);
        }
        return ok;
    }
    // Pixel a takes pixel b's value and b takes a's former one, each only
    // when its own current value is unprotected.
    void exchange(i64 ax, i64 ay, i64 bx, i64 by) const
    {
        const unsigned a = get(ax, ay), b = get(bx, by);
        if (!isProtected(a)) put(ax, ay, b);
        if (!isProtected(b)) put(bx, by, a);
    }
    void copyInto(i64 dx, i64 dy, i64 sx, i64 sy) const
    {
        if (!isProtected(get(dx, dy))) put(dx, dy, get(sx, sy));
    }
};

// The steps of the diagonal shapes 5, 6 and 7.
template <class F>
void diagonalSteps(int sw, int sh, F f)
{
    const int n = std::max(sw, sh);
    for (int k = 0; k < n; ++k) {
        int dx, dy;
        if (sw >= sh) {
            dx = k;
            dy = int((double(sh) * k + 0.5) / sw);
        } else {
            dx = int((double(sw) * k + 0.5) / sh);
            dy = k;
        }
        if (!f(dx, dy)) return;
    }
}

// The content operations of shapes 9-14 on a box within the tile.
void stampInsideTile(const Stamp &s, int shape, i64 X, i64 Y, int sw, int sh)
{
    auto mirrorAcross = [&] {
        for (int j = 0; j < sh; ++j)
            for (int i = 0; i < sw / 2; ++i) s.exchange(X + i, Y + j, X + sw - 1 - i, Y + j);
    };
    auto mirrorDown = [&] {
        for (int j = 0; j < sh / 2; ++j)
            for (int i = 0; i < sw; ++i) s.exchange(X + i, Y + j, X + i, Y + sh - 1 - j);
    };
    auto nudgeSideways = [&] {
        const bool right = (qbase::qRandom() & 1) == 0;
        for (int j = 0; j < sh; ++j) {
            if (right)
                for (int i = sw - 1; i >= 1; --i) s.copyInto(X + i, Y + j, X + i - 1, Y + j);
            else
                for (int i = 0; i <= sw - 2; ++i) s.copyInto(X + i, Y + j, X + i + 1, Y + j);
        }
    };
    auto nudgeVertical = [&] {
        const bool down = (qbase::qRandom() & 1) == 0;
        for (int i = 0; i < sw; ++i) {
            if (down)
                for (int j = sh - 1; j >= 1; --j) s.copyInto(X + i, Y + j, X + i, Y + j - 1);
            else
                for (int j = 0; j <= sh - 2; ++j) s.copyInto(X + i, Y + j, X + i, Y + j + 1);
        }
    };
    switch (shape) {
    case kShapeMirrorAcross: mirrorAcross(); break;
    case kShapeMirrorDown: mirrorDown(); break;
    case kShapeTurnHalf: mirrorAcross(), mirrorDown(); break;
    case kShapeNudgeSideways: nudgeSideways(); break;
    case kShapeNudgeVertical: nudgeVertical(); break;
    default: nudgeSideways(), nudgeVertical(); break;
    }
}

// The values of one row (or column) of the tile.
std::vector<unsigned> lineOf(const Stamp &s, bool row, i64 at)
{
    std::vector<unsigned> v(size_t(row ? s.W : s.H));
    for (size_t k = 0; k < v.size(); ++k) v[k] = row ? s.get(i64(k), at) : s.get(at, i64(k));
    return v;
}

// Steps 0 .. n - 1 of a sequence on one line whose step t depends only on t
// modulo `period` (the tile's size along the line): once a whole period
// leaves the line as it was, every later whole period would too, and only
// the steps after the last whole period are left to run.
template <class Step, class Read>
void runSteps(i64 n, i64 period, Step step, Read read)
{
    i64 t = 0;
    while (n - t >= period && n > period) {
        const auto before = read();
        for (i64 k = 0; k < period; ++k) step(t + k);
        t += period;
        if (read() == before) {
            t += (n - t) / period * period;
            break;
        }
    }
    for (; t < n; ++t) step(t);
}

// An operation on one line done `times` times over: once the line comes back
// after one or two of them, the rest only repeat that.
template <class Op, class Read>
void repeatOnLine(i64 times, Op op, Read read)
{
    if (times <= 0) return;
    const auto s0 = read();
    op();
    if (--times == 0) return;
    const auto s1 = read();
    if (s1 == s0) return;
    op();
    if (--times == 0) return;
    const auto s2 = read();
    if (s2 == s1) return;
    if (s2 == s0) {
        if (times % 2) op();
        return;
    }
    while (times-- > 0) {
        const auto before = read();
        op();
        if (read() == before) return;
    }
}

// The content operations of shapes 9-14 on a box wider or taller than the
// tile, with the result of every step taken one by one: each row (column)
// of the tile is one line that the steps touch alone, so the rows the box
// covers more than once are that row's operation done as often, and a run of
// steps longer than the tile repeats with the tile's period.
void stampAroundTile(const Stamp &s, int shape, i64 X, i64 Y, int sw, int sh)
{
    const i64 W = s.W, H = s.H;
    // How often the box covers row r (column c) of the tile.
    auto times = [](i64 from, i64 count, i64 n, i64 k) {
        const i64 first = shapeModp(k - from, n);
        return first < count ? (count - 1 - first) / n + 1 : 0;
    };
    auto mirrorAcross = [&] {
        for (i64 r = 0; r < H; ++r) {
            const auto read = [&] { return lineOf(s, true, r); };
            repeatOnLine(times(Y, sh, H, r), [&] {
                runSteps(sw / 2, W, [&](i64 i) { s.exchange(X + i, r, X + sw - 1 - i, r); }, read);
            }, read);
        }
    };
    auto mirrorDown = [&] {
        // Row pair j of every column in turn, done as often as the box
        // covers the column: an exchange done three times is one done once.
        const auto read = [&] {
            std::vector<unsigned> all;
            for (i64 r = 0; r < H; ++r) {
                const auto row = lineOf(s, true, r);
                all.insert(all.end(), row.begin(), row.end());
            }
            return all;
        };
        runSteps(sh / 2, H, [&](i64 j) {
            for (i64 c = 0; c < W; ++c) {
                const i64 m = times(X, sw, W, c);
                for (i64 k = m == 0 ? 0 : (m - 1) % 2 + 1; k > 0; --k) s.exchange(c, Y + j, c, Y + sh - 1 - j);
            }
        }, read);
    };
    auto nudgeSideways = [&] {
        const bool right = (qbase::qRandom() & 1) == 0;
        for (i64 r = 0; r < H; ++r) {
            const auto read = [&] { return lineOf(s, true, r); };
            repeatOnLine(times(Y, sh, H, r), [&] {
                runSteps(sw - 1, W, [&](i64 t) {
                    if (right)
                        s.copyInto(X + sw - 1 - t, r, X + sw - 2 - t, r);
                    else
                        s.copyInto(X + t, r, X + t + 1, r);
                }, read);
            }, read);
        }
    };
    auto nudgeVertical = [&] {
        const bool down = (qbase::qRandom() & 1) == 0;
        for (i64 c = 0; c < W; ++c) {
            const auto read = [&] { return lineOf(s, false, c); };
            repeatOnLine(times(X, sw, W, c), [&] {
                runSteps(sh - 1, H, [&](i64 t) {
                    if (down)
                        s.copyInto(c, Y + sh - 1 - t, c, Y + sh - 2 - t);
                    else
                        s.copyInto(c, Y + t, c, Y + t + 1);
                }, read);
            }, read);
        }
    };
    switch (shape) {
    case kShapeMirrorAcross: mirrorAcross(); break;
    case kShapeMirrorDown: mirrorDown(); break;
    case kShapeTurnHalf: mirrorAcross(), mirrorDown(); break;
    case kShapeNudgeSideways: nudgeSideways(); break;
    case kShapeNudgeVertical: nudgeVertical(); break;
    default: nudgeSideways(), nudgeVertical(); break;
    }
}

}  // namespace

bool stampShape(PictolImage *image, int W, int H, const uint8 *protect, int shape,
                unsigned colour, int x, int y, int sw, int sh, bool testOnly)
{
    if (!image || image->isNull() || sw <= 0 || sh <= 0 || shape < 0 || shape > 14) return true;
    if (image->type() != 1 && image->type() != 2) return true;
    W = std::min(W, image->width());
    H = std::min(H, image->height());
    if (W <= 0 || H <= 0) return true;
    static const uint8 kNone[256] = {};
    Stamp s{image, W, H, protect ? protect : kNone, image->type() == 1, colour, testOnly};
    const i64 X = x, Y = y;

    if (shape >= kShapeMirrorAcross) {
        // A box wider or taller than the tile keeps its size: its columns
        // and rows are taken modulo the tile, so that it overlaps itself.
        if (testOnly) {
            // Each border pixel tests the same way however often it is
            // visited: the borders once around the tile.
            s.ref = s.get(X, Y);
            for (int i = 0; i < std::min(sw, W); ++i) s.mark(X + i, Y), s.mark(X + i, Y + sh - 1);
            for (int j = 0; j < std::min(sh, H); ++j) s.mark(X, Y + j), s.mark(X + sw - 1, Y + j);
            return s.ok;
        }
        if (sw <= W && sh <= H) {
            stampInsideTile(s, shape, X, Y, sw, sh);
        } else {
            stampAroundTile(s, shape, X, Y, sw, sh);
        }
        return true;
    }

    if (testOnly) s.ref = s.get(X + sw / 2, Y + sh / 2);
    const int hx = std::max(1, sw / 2), hy = std::max(1, sh / 2), M = std::max(hx, hy);
    // (a, b) of the diamond and the ellipse for pixel (i, j) of the box.
    auto axes = [&](int i, int j, i64 &a, i64 &b) {
        if (sw == sh) {
            a = std::abs(i - hx), b = std::abs(j - hy);
        } else if (sh < sw) {
            a = std::abs(i - hx), b = std::abs(i64(hx) * (j - hy) / hy);
        } else {
            a = std::abs(i64(hy) * (i - hx) / hx), b = std::abs(j - hy);
        }
    };
    // Shapes 0-4 cover one interval [first, last] of columns in each row. A
    // draw or test touches each pixel the same way however often it is
    // visited, so an interval wider than the tile is visited once around it.
    auto span = [&](int j, i64 first, i64 last) {
        last = std::min(last, first + W - 1);
        for (i64 i = first; i <= last && s.mark(X + i, Y + j); ++i) {}
    };
    // Distance from column hx: a of the diamond and the ellipse.
    auto across = [&](i64 d) { return sw < sh ? i64(hy) * d / hx : d; };
    switch (shape) {
    case kShapeRectangle:
        for (int j = 0; j < sh && s.ok; ++j) span(j, 0, sw - 1);
        break;
    case kShapeDiamond:
    case kShapeEllipse:
        for (int j = 0; j < sh && s.ok; ++j) {
            i64 a, b;
            axes(hx, j, a, b);
            auto in = [&](i64 d) {
                const i64 aa = across(d);
                return shape == kShapeDiamond ? aa + b < M : aa * aa + b * b < i64(M) * M;
            };
            if (!in(0)) continue;
            // The widest distance from hx still inside (a grows with it).
            i64 lo = 0, hi = std::max(hx, sw - 1 - hx);
            while (lo < hi) {
                const i64 mid = (lo + hi + 1) / 2;
                if (in(mid))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            span(j, std::max<i64>(0, hx - lo), std::min<i64>(sw - 1, hx + lo));
        }
        break;
    case kShapeIsoscelesTriangle:
        for (int j = 0; j < sh && s.ok; ++j) {
            const i64 L = i64(j) * sw / sh;
            const i64 off = ((i64(sh) - 1) * sw - i64(j) * sw) / (2 * i64(sh));
            span(j, off, off + L);
        }
        break;
    case kShapeRightTriangle:
        for (int j = 0; j < sh && s.ok; ++j) span(j, 0, i64(j) * sw / sh);
        break;
    case kShapeDiagonalUp:
        diagonalSteps(sw, sh, [&](int dx, int dy) { return s.mark(X - 1 - dx, Y + dy); });
        break;
    case kShapeDiagonalDown:
        diagonalSteps(sw, sh, [&](int dx, int dy) { return s.mark(X + dx, Y + dy); });
        break;
    case kShapeDiagonalCross:
        diagonalSteps(sw, sh, [&](int dx, int dy) {
            return s.mark(X + sw - 1 - dx, Y + dy) && s.mark(X + dx, Y + dy);
        });
        break;
    case kShapePlusCross:
        for (int i = 0; i < sw && s.mark(X + i, Y + sh / 2); ++i) {}
        for (int j = 0; j < sh && s.mark(X + sw / 2, Y + j); ++j) {}
        break;
    default:
        break;
    }
    return s.ok;
}

void pictol::detail::placeShapes(PictolImage *image, int w, int h, const uint8 *protect, int type,
                                 int fg, int bg, int spinX, int spinY, int spinThird, bool check1,
                                 bool check2, bool check3)
{
    if (w <= 0 || h <= 0) return;
    const bool indexed = image->type() == 1;
    const int count = int(std::max(10.0f, std::min(50000.0f, float(spinThird) * float(w) * float(h) / 100000.0f)));

    std::vector<int> pool;
    if (indexed && check1) {
        const int n = std::clamp(image->colorCount(), 0, 256);
        for (int i = 0; i < n; ++i)
            if (!protect[i] && i != bg) pool.push_back(i);
        if (pool.size() < 2) pool.clear();
    }
    int shape;
    if (type >= 50 && type <= 61)
        shape = type - 50;
    else if (type >= 70 && type <= 81)
        shape = type - 70;
    else
        shape = type - 90;

    std::uint16_t *pos;
    if (type <= 61) {
        pos = selfAvoidTable(count, w, h);
        if (!pos) return;
    } else {
        pos = static_cast<std::uint16_t *>(std::malloc(sizeof(std::uint16_t) * 2 * std::size_t(count)));
        if (!pos) return;
        for (int i = 0; i < count; ++i) {
            pos[2 * i] = std::uint16_t(qbase::qRandom() % w);
            pos[2 * i + 1] = std::uint16_t(qbase::qRandom() % h);
        }
    }

    if (spinX <= 1 && spinY <= 1) {
        for (int i = 0; i < count; ++i) {
            const int x = pos[2 * i] % w, y = pos[2 * i + 1] % h;
            uint8 *p = image->scanLine(y);
            if (indexed) {
                if (!protect[p[x]]) p[x] = uint8(fg);
            } else {
                p += i64(x) * 3;
                p[0] = uint8(unsigned(fg) >> 16), p[1] = uint8(unsigned(fg) >> 8), p[2] = uint8(fg);
            }
        }
        std::free(pos);
        return;
    }

    const int lowSpin = std::min(spinX, spinY), highSpin = std::max(spinX, spinY);
    const int spread = std::abs(spinX - spinY);
    for (int i = 0; i < count; ++i) {
        i64 x = pos[2 * i], y = pos[2 * i + 1];
        int sw = spinX, sh = spinY;
        const bool randomSize = check2 && spinX != spinY;
        if (randomSize) sw = int(qbase::qRandom() % spread + lowSpin);
        if (check3) {
            if (randomSize) {
                const i64 base = y + qbase::qRandom() % (h / std::max(1, highSpin) + 1);
                sw = sh = int(lowSpin + base * spread / h);
                y += std::max(0, h - highSpin / 2);
            } else {
                const i64 base = y + qbase::qRandom() % (h / std::max(1, spinX) + 1);
                sw = int(std::max<i64>(1, i64(spinX) * base / h));
                sh = int(std::max<i64>(1, i64(spinY) * base / h));
                y += std::max(0, h - sh);
            }
            y = shapeModp(y, h);
            pos[2 * i + 1] = std::uint16_t(y);
        }
        const unsigned colour = pool.empty() ? unsigned(fg) : unsigned(pool[std::size_t(qbase::qRandom() % long(pool.size()))]);
        const int cx = int(x), cy = int(y);
        if (type <= 81) {
            stampShape(image, w, h, protect, shape, colour, cx, cy, sw, sh, false);
        } else if (type <= 94) {
            if (stampShape(image, w, h, protect, shape, colour, cx - 1, cy - 1, sw + 2, sh + 2, true))
                stampShape(image, w, h, protect, shape, colour, cx, cy, sw, sh, false);
        } else if (type <= 98) {
            if (sw <= 0 || sh <= 0) continue;
            const i64 mx = shapeModp(x + sw / 2, w), my = shapeModp(y + sh / 2, h);
            auto value = [&](i64 px, i64 py) {
                const uint8 *p = image->scanLine(int(shapeModp(py, h))) + shapeModp(px, w) * (indexed ? 1 : 3);
                return indexed ? unsigned(*p) : (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
            };
            const unsigned mid = value(mx, my);
            if (value(mx, my - 1) != mid || value(mx - 1, my) != mid || value(mx, my + 1) != mid ||
                value(mx + 1, my) != mid)
                continue;
            static const int kAround[6][2] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}};
            bool pass = true;
            for (const auto &o : kAround)
                if (!stampShape(image, w, h, protect, shape, colour, cx + o[0], cy + o[1], sw, sh, true)) {
                    pass = false;
                    break;
                }
            if (pass) stampShape(image, w, h, protect, shape, colour, cx, cy, sw, sh, false);
        } else {
            if (stampShape(image, w, h, protect, shape, colour, cx, cy, sw, sh, true))
                stampShape(image, w, h, protect, shape, colour, cx, cy, sw, sh, false);
        }
    }
    std::free(pos);
}
