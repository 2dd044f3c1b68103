// Geometry operations on images and their twins on 1-bit masks: repeats,
// pixel-art enlargement, reductions, halving, multiplying, rolls, turns,
// flips, the shift by half a tile, canvas resize, nearest resize, rotation,
// affine and projective maps. Neighbourhoods wrap around at the edges.
#include "pictolimage.h"

#include "rawview.h"
#include "workprogress.h"

#include <QtGui/QImage>
#include <QtGui/QPolygonF>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace pictol::detail;

namespace {

// ---------------------------------------------------------------- repeats

void repeatSize(int id, int w, int h, int *nw, int *nh)
{
    // Ids below 54 double the width, the others the height. Ids 46 and 57 mirror around an edge
    // column or row that both halves share, so the result is one pixel short of double: w = 5
    // gives 9 columns for id 46.
    if (id < 54) {
        *nw = id == 46 ? 2 * w - 1 : 2 * w;
        *nh = h;
    } else {
        *nw = w;
        *nh = id == 57 ? 2 * h - 1 : 2 * h;
    }
}

// Copies all of s into n with its top left corner at (dx, dy); n has to be large enough. Going
// pixel by pixel lets 1-bit rows land at offsets that are no multiple of 8.
template <class P>
void copyBlock(const View &s, const View &n, int dx, int dy)
{
    for (int y = 0; y < s.h; ++y) {
        const uint8 *sr = s.row(y);
        uint8 *nr = n.row(y + dy);
        for (int x = 0; x < s.w; ++x) P::set(nr, x + dx, P::get(sr, x));
    }
}

// Fills a picture of the size that repeatSize gives for the same id: one half is the source as it
// stands, the other a moved or mirrored copy. Sizes and loops depend on each other, so a new id
// has to be added in both functions.
template <class P>
void repeatKernel(const View &s, const View &n, int id)
{
    const int w = s.w, h = s.h;
    const int hh = h / 2, hw = w / 2;
    // Ids 55 to 62 keep the source in the lower half and build the upper one. Id 57 starts it at
    // row h - 1, since its mirror axis is source row 0. Ids 53 and 63 write each pixel in their
    // own loops and need no copy first.
    if (id >= 55 && id <= 62)
        copyBlock<P>(s, n, 0, id == 57 ? h - 1 : h);
    else if (id != 53 && id != 63)
        copyBlock<P>(s, n, 0, 0);
    auto S = [&](int x, int y) { return P::get(s.row(y), x); };
    auto N = [&](int x, int y, std::uint32_t v) { P::set(n.row(y), x, v); };
    switch (id) {
    case 44: case 45: case 46: case 47: case 48: case 49: case 50: case 51: case 52:
        // Builds the right half. Id 46 stops one column early because n is only 2 * w - 1 wide; a
        // full run would write past the row.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < (id == 46 ? w - 1 : w); ++x) {
                switch (id) {
                case 44: N(w + x, y, S(x, y)); break;
                case 45: N(w + x, y, S(w - 1 - x, y)); break;
                case 46: N(w + x, y, S(w - 2 - x, y)); break;
                case 47: N(w + x, h - 1 - y, S(x, y)); break;
                case 48: N(w + x, h - 1 - y, S(w - 1 - x, y)); break;
                // The copy drops by half a height and wraps: with h = 5, hh is 2, so source row 0
                // goes to row 2 and source row 3 to row 0.
                case 49: N(w + x, (y + hh) % h, S(x, y)); break;
                case 50: N(w + x, (y + hh) % h, S(w - 1 - x, y)); break;
                // Upside down and moved by half a height. hh - 1 - y turns negative in the lower
                // rows, hence wrap: with h = 4 the source rows 0, 1, 2, 3 go to rows 1, 0, 3, 2.
                case 51: N(w + x, wrap(hh - 1 - y, h), S(x, y)); break;
                case 52: N(w + x, wrap(hh - 1 - y, h), S(w - 1 - x, y)); break;
                }
            }
        break;
    case 53:
        // Each source row runs as a slanted line over the double width and climbs h rows on the
        // way. In a given column k the climb c is the same for all j, so the h source rows land on
        // h different rows and each pixel is written exactly once. With w = h = 4, j = 2 and k =
        // 3: P0 = 1 and c = 2, so S(0, 2) lands at N(3, 0).
        for (int j = 0; j < h; ++j) {
            const i64 P0 = i64(std::floor(double(w) * (h - 1 - j) / h + 0.5));
            for (int k = 0; k < 2 * w; ++k) {
                const i64 c = i64(std::floor(double(k) * h / (2.0 * w) + 0.5));
                N(k, wrap(j - c, h), S(int((P0 + k) % w), j));
            }
        }
        break;
    case 54:
        // The upper half was already filled by the copy ahead of the switch.
        copyBlock<P>(s, n, 0, h);
        break;
    case 55: case 56: case 58: case 59: case 60: case 61: case 62:
        // Builds the upper half from the source. The lower half is already in place and is not
        // touched.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                switch (id) {
                case 55: N(x, y, S(w - 1 - x, y)); break;
                case 56: N(x, h - 1 - y, S(x, y)); break;
                case 58: N(x, h - 1 - y, S(w - 1 - x, y)); break;
                case 59: N(x, y, S((x + hw) % w, y)); break;
                // Mirrored sideways and moved by half a width. With w = 4 the columns 0, 1, 2, 3
                // read source columns 1, 0, 3, 2; the last two come from negative values that wrap
                // brings back.
                case 60: N(x, y, S(wrap(i64(w) - 1 - hw - x, w), y)); break;
                case 61: N(x, h - 1 - y, S((x + hw) % w, y)); break;
                case 62: N(x, h - 1 - y, S(wrap(i64(w) - 1 - hw - x, w), y)); break;
                }
            }
        break;
    case 57:
        // Mirrors around source row 0, which sits in row h - 1. With h = 4 the rows 2, 1, 0 take
        // source rows 1, 2, 3. For h = 1 there is nothing to mirror and the loop does not run.
        for (int f = 0; f <= h - 2; ++f) {
            const uint8 *sr = s.row(1 + f);
            uint8 *nr = n.row(h - 2 - f);
            for (int x = 0; x < w; ++x) P::set(nr, x, P::get(sr, x));
        }
        break;
    case 63:
        // Id 53 with rows and columns exchanged: each source column slants across the double
        // height, and the fixed shift c per row r again makes each pixel written exactly once.
        for (int i = 0; i < w; ++i) {
            const i64 Q = i64(std::floor(double(h) * (w - 1 - i) / w + 0.5));
            for (int r = 0; r < 2 * h; ++r) {
                const i64 c = i64(std::floor(double(r) * w / (2.0 * h) + 0.5));
                N(wrap(i - c, w), r, S(i, int((Q + r) % h)));
            }
        }
        break;
    default:
        // An id outside 44 to 63 gets only the plain copy at the top left, and the added half
        // stays as the new picture was created.
        break;
    }
}

// ---------------------------------------------------------------- scale2x / scale3x

template <class P>
void scale2xKernel(const View &s, const View &n)
{
    // Turns each pixel into a 2 x 2 block, E0 and E1 above E2 and E3. Later steps override earlier
    // ones, so their order matters: rule a rounds corners, and the steps after it put P_ back
    // where rounding would spoil a line or a square corner.
    const int w = s.w, h = s.h;
    for (int y = 0; y < h; ++y) {
        // Neighbours are taken modulo the size, so a repeat stays seamless after enlargement. In a
        // picture one pixel high U and D are the same pixel, which switches rule a off.
        const uint8 *ru = s.row((y + h - 1) % h), *rc = s.row(y), *rd = s.row((y + 1) % h);
        uint8 *o0 = n.row(2 * y), *o1 = n.row(2 * y + 1);
        for (int x = 0; x < w; ++x) {
            const int xl = (x + w - 1) % w, xr = (x + 1) % w;
            const std::uint32_t P_ = P::get(rc, x), U = P::get(ru, x), D = P::get(rd, x),
                                L = P::get(rc, xl), R = P::get(rc, xr), UL = P::get(ru, xl),
                                UR = P::get(ru, xr), DL = P::get(rd, xl), DR = P::get(rd, xr);
            std::uint32_t E0 = P_, E1 = P_, E2 = P_, E3 = P_;
            // a: the Scale2x rule
            if (U != D && L != R) {
                if (U == L) E0 = L;
                if (U == R) E1 = R;
                if (D == L) E2 = L;
                if (D == R) E3 = R;
            }
            // b, c: refinements of lines
            if (U == P_ && UL == P_ && R == P_ && DR == P_ && L != P_ && DL != P_ && D != P_)
                E2 = P_;
            if (U == P_ && UR == P_ && L == P_ && DL == P_ && R != P_ && D != P_ && DR != P_)
                E3 = P_;
            // d .. h: corners
            enum Step { kF, kG, kH, kStop } step;
            // The chain looks for a square corner, where P_ continues in two adjoining directions
            // only, and restores its outer pixel. Arms right and down give E0, left and down E1,
            // up and right E2, up and left E3. If P_, R and D are 1 and the rest 0, rule a has set
            // E0 to 0 because U == L, and this sets it back to 1.
            if (P_ == R && P_ == D) {
                if (P_ == U)
                    step = P_ == L ? kF : kH;
                else if (P_ == UR || P_ == L || P_ == DL)
                    step = P_ == L ? kF : kStop;
                else {
                    // Reached only when U, L, UR and DL all differ from P_, so the shape really
                    // ends here and is not part of a thicker area or a diagonal.
                    E0 = P_;
                    step = kG;
                }
            } else {
                step = P_ == L ? kF : kG;
            }
            if (step == kF) {
                step = kG;
                // Here L equals P_. With D equal too, and UL, U, R and DR different, this is a top
                // right corner, so E1 is restored. An equal U leads on to the lower corners, which
                // need an arm upwards.
                if (P_ == D && P_ != UL) {
                    if (P_ == U)
                        step = kH;
                    else if (P_ == R || P_ == DR)
                        step = kStop;
                    else
                        E1 = P_;
                }
            }
            if (step == kG) step = P_ == U ? kH : kStop;
            // Each way into this step has already shown P_ == U, so only the sideways arm and the
            // pixels that must differ are left to test.
            if (step == kH) {
                if (P_ == R && P_ != UL && P_ != L && P_ != D && P_ != DR)
                    E2 = P_;
                else if (P_ == L && P_ != UR && P_ != R && P_ != DL && P_ != D)
                    E3 = P_;
            }
            P::set(o0, 2 * x, E0);
            P::set(o0, 2 * x + 1, E1);
            P::set(o1, 2 * x, E2);
            P::set(o1, 2 * x + 1, E3);
        }
    }
}

template <class P>
void scale3xKernel(const View &s, const View &n)
{
    // Turns each pixel into a 3 x 3 block, E being in reading order. E[4] is never changed, so the
    // middle of each block keeps the source pixel. Neighbours wrap around as in scale2xKernel.
    const int w = s.w, h = s.h;
    for (int y = 0; y < h; ++y) {
        const uint8 *ru = s.row((y + h - 1) % h), *rc = s.row(y), *rd = s.row((y + 1) % h);
        uint8 *o[3] = {n.row(3 * y), n.row(3 * y + 1), n.row(3 * y + 2)};
        for (int x = 0; x < w; ++x) {
            const int xl = (x + w - 1) % w, xr = (x + 1) % w;
            const std::uint32_t P_ = P::get(rc, x), U = P::get(ru, x), D = P::get(rd, x),
                                L = P::get(rc, xl), R = P::get(rc, xr), UL = P::get(ru, xl),
                                UR = P::get(ru, xr), DL = P::get(rd, xl), DR = P::get(rd, xr);
            std::uint32_t E[9];
            std::fill(E, E + 9, P_);
            if (U != D && L != R) {
                if (L == U) E[0] = L;
                if (U == R) E[2] = R;
                if (L == D) E[6] = L;
                if (D == R) E[8] = R;
                // An edge pixel follows a rounded corner beside it only if the diagonal at its
                // other end differs from P_. With L = U = UR = 1 and P_ = R = D = DL = 0, E[0] and
                // E[1] become 1, while E[3] stays 0 because DL equals P_.
                if ((L == U && P_ != UR) || (U == R && P_ != UL)) E[1] = U;
                if ((L == U && P_ != DL) || (L == D && P_ != UL)) E[3] = L;
                if ((U == R && P_ != DR) || (D == R && P_ != UR)) E[5] = R;
                if ((L == D && P_ != DR) || (D == R && P_ != DL)) E[7] = D;
            }
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) P::set(o[j], 3 * x + i, E[3 * j + i]);
        }
    }
}

// ---------------------------------------------------------------- simple maps

template <class P>
void cropKernel(const View &s, const View &n)
{
    // Keeps the top left part; n may not be larger than s in either direction.
    for (int y = 0; y < n.h; ++y)
        for (int x = 0; x < n.w; ++x) P::set(n.row(y), x, P::get(s.row(y), x));
}

// Keeps the first pixel of each group of sx by sy and drops the others without blending, so no new
// colours or indices appear.
template <class P>
void skipKernel(const View &s, const View &n, int sx, int sy)
{
    for (int y = 0; y < n.h; ++y)
        for (int x = 0; x < n.w; ++x) P::set(n.row(y), x, P::get(s.row(y * sy), x * sx));
}

template <class P>
void multiplyKernel(const View &s, const View &n, int kx, int ky)
{
    // Integer division repeats each source pixel kx times across and ky times down: with kx = 3
    // the columns 0 to 5 read 0, 0, 0, 1, 1, 1.
    for (int y = 0; y < n.h; ++y) {
        const uint8 *sr = s.row(y / ky);
        uint8 *nr = n.row(y);
        for (int x = 0; x < n.w; ++x) P::set(nr, x, P::get(sr, x / kx));
    }
}

// N(x, y) = S((x + ax) % w, (y + ay) % h), so the contents move left by ax and up by ay. Both
// views must have the same size, and the shifts must not be negative.
template <class P>
void rollKernel(const View &s, const View &n, int ax, int ay)
{
    for (int y = 0; y < n.h; ++y) {
        const uint8 *sr = s.row((y + ay) % s.h);
        uint8 *nr = n.row(y);
        if constexpr (P::kBits == 8 || P::kBits == 24) {
            const int bpp = P::kBits / 8;
            // Whole-byte pixels need just two block copies per row. With w = 5 and ax = 2, the
            // head is columns 2 to 4, followed by columns 0 and 1.
            const i64 head = i64(s.w - ax) * bpp;
            std::memcpy(nr, sr + i64(ax) * bpp, std::size_t(head));
            std::memcpy(nr + head, sr, std::size_t(i64(ax) * bpp));
        } else {
            for (int x = 0; x < n.w; ++x) P::set(nr, x, P::get(sr, (x + ax) % s.w));
        }
    }
}

// n must be h wide and w high: source column sx becomes the new row sx, whichever of the two forms
// is asked for.
template <class P>
void rotate90Kernel(const View &s, const View &n, bool transpose)
{
    // N(x, y) = S(y, h - 1 - x) clockwise, S(y, x) on the main diagonal.
    // Tiles keep both sides in cache; each new row is written in one run.
    const int w = s.w, h = s.h;
    constexpr int T = 32;
    for (int bx = 0; bx < w; bx += T)
        for (int by = 0; by < h; by += T) {
            const int ey = std::min(h, by + T), ex = std::min(w, bx + T);
            for (int sx = bx; sx < ex; ++sx) {
                uint8 *nr = n.row(sx);
                if constexpr (P::kBits == 8 || P::kBits == 24) {
                    constexpr int bpp = P::kBits / 8;
                    // sp walks down one source column, a line length at a time, while o moves
                    // along a single new row.
                    const uint8 *sp = s.row(by) + i64(sx) * bpp;
                    if (transpose) {
                        uint8 *o = nr + i64(by) * bpp;
                        for (int sy = by; sy < ey; ++sy, sp += s.bpl, o += bpp)
                            for (int c = 0; c < bpp; ++c) o[c] = sp[c];
                    } else {
                        // Clockwise, source row 0 ends up in the last column, so the output
                        // pointer runs from right to left.
                        uint8 *o = nr + i64(h - 1 - by) * bpp;
                        for (int sy = by; sy < ey; ++sy, sp += s.bpl, o -= bpp)
                            for (int c = 0; c < bpp; ++c) o[c] = sp[c];
                    }
                } else {
                    for (int sy = by; sy < ey; ++sy)
                        P::set(nr, transpose ? sy : h - 1 - sy, P::get(s.row(sy), sx));
                }
            }
        }
}

// Whole-value reductions: indexed rules, channel sums for RGB, bit counts for
// 1-bit rows.
void halveIndexed(const View &s, const View &n)
{
    // Indices name palette entries, so an average would be some unrelated colour; one of the four
    // is picked instead. An equal bottom pair wins, then an equal right pair, else the top left.
    // For 3, 7 over 5, 7 the right pair gives 7. An equal tr and bl alone does not count: 1, 2
    // over 2, 3 gives 1.
    for (int y = 0; y < n.h; ++y) {
        const uint8 *t = s.row(2 * y), *b = s.row(2 * y + 1);
        uint8 *o = n.row(y);
        for (int x = 0; x < n.w; ++x) {
            const uint8 tl = t[2 * x], tr = t[2 * x + 1], bl = b[2 * x], br = b[2 * x + 1];
            o[x] = bl == br ? bl : (tr == br ? tr : tl);
        }
    }
}

void averageRgbView(const View &s, const View &n, int k)
{
    // Averages each channel over k x k pixels and rounds down: 255, 255, 255, 254 sum to 1019, and
    // 1019 >> 2 is 254. Any k other than 2 or 3 is divided by 16, so only k = 4 fits that branch.
    for (int y = 0; y < n.h; ++y) {
        uint8 *o = n.row(y);
        for (int x = 0; x < n.w; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < k; ++j) {
                    const uint8 *r = s.row(k * y + j) + i64(k) * x * 3 + c;
                    for (int i = 0; i < k; ++i) sum += r[3 * i];
                }
                o[3 * x + c] = uint8(k == 3 ? sum / 9 : (k == 2 ? sum >> 2 : sum >> 4));
            }
    }
}

void majorityIndexed(const View &s, const View &n, int k)
{
    // Picks one index of each k x k block by counting. The arrays hold 16 values, so k may be at
    // most 4; blocks of 2 x 2 go to halveIndexed.
    for (int y = 0; y < n.h; ++y) {
        uint8 *o = n.row(y);
        for (int x = 0; x < n.w; ++x) {
            uint8 v[16];
            int m = 0;
            for (int j = 0; j < k; ++j) {
                const uint8 *r = s.row(k * y + j) + i64(k) * x;
                for (int i = 0; i < k; ++i) v[m++] = r[i];
            }
            int cnt[16];
            // cnt[a] tells how often the value at position a occurs in the block. Equal values get
            // equal counts, which lets the code below compare positions rather than indices.
            for (int a = 0; a < m; ++a) {
                cnt[a] = 0;
                for (int b = 0; b < m; ++b) cnt[a] += v[b] == v[a];
            }
            uint8 out;
            if (k == 3) {
                // the top-left index at once when it has at least 5; else the
                // most frequent, the first in reading order among equals
                if (cnt[0] >= 5) {
                    out = v[0];
                } else {
                    int best = 0;
                    // The strict comparison keeps the earliest position when counts are equal.
                    for (int a = 1; a < m; ++a)
                        if (cnt[a] > cnt[best]) best = a;
                    out = v[best];
                }
            } else {
                // the top-left index when it has at least 8 or ties the most;
                // else the lowest index with the highest count
                int top = 0;
                for (int a = 0; a < m; ++a) top = std::max(top, cnt[a]);
                if (cnt[0] >= 8 || cnt[0] == top) {
                    out = v[0];
                } else {
                    // Example: six pixels of index 9, six of index 4 and four of index 2, with 2
                    // at the top left. top is 6 and cnt[0] is 4, so the lower of the two leaders,
                    // 4, is taken.
                    int best = 256;
                    for (int a = 0; a < m; ++a)
                        if (cnt[a] == top) best = std::min(best, int(v[a]));
                    out = uint8(best);
                }
            }
            o[x] = out;
        }
    }
}

void bitsAtLeast(const View &s, const View &n, int k, int threshold)
{
    // Sets a new bit when at least threshold of the k x k source bits are set. It serves both
    // 1-bit pictures and masks.
    for (int y = 0; y < n.h; ++y) {
        uint8 *o = n.row(y);
        for (int x = 0; x < n.w; ++x) {
            int c = 0;
            for (int j = 0; j < k; ++j) {
                const uint8 *r = s.row(k * y + j);
                for (int i = 0; i < k; ++i) c += int(Px1::get(r, k * x + i));
            }
            Px1::set(o, x, c >= threshold ? 1 : 0);
        }
    }
}

void reduceKernel(int kind, const View &s, const View &n, int k)
{
    // kind follows pxKind: 0 is 1-bit, 1 indexed, the rest three bytes per pixel. The thresholds 2
    // of 4, 5 of 9 and 8 of 16 let a tie come out as set, and the mask twins pass the same
    // numbers, so keep them in step.
    if (kind == 0)
        bitsAtLeast(s, n, k, k == 2 ? 2 : (k == 3 ? 5 : 8));
    else if (kind == 1)
        k == 2 ? halveIndexed(s, n) : majorityIndexed(s, n, k);
    else
        averageRgbView(s, n, k);
}

// ---------------------------------------------------------------- helpers

// A new image of the given size and this image's depth and attributes.
PictolImage newLike(const PictolImage &img, int w, int h)
{
    PictolImage out;
    // A size below 1 gives a null picture. The reducing callers rely on this: a picture narrower
    // than the factor divides to width 0 and the operation reports failure.
    if (w < 1 || h < 1) return out;
    out.create(w, h, img.depth() ? img.depth() : 24);
    // The kernels read the source and write the result through one accessor chosen from the
    // source's type. A result of another type would be written with the wrong pixel layout, so a
    // null picture is returned instead.
    if (out.type() != img.type() && img.type() != 7) {
        PictolImage none;
        return none;
    }
    if (!out.isNull()) img.copyInfoTo(&out);
    return out;
}

// A mask twin: run `f(P, src view, new view)` on a new clear mask.
template <class F>
QImage maskOp(const QImage &mask, int nw, int nh, F &&f)
{
    // A null mask, one that is not 1 bit deep or an empty target gives a null image, so the mask
    // functions below need no such checks of their own.
    if (mask.isNull() || mask.depth() != 1 || nw < 1 || nh < 1) return QImage();
    // The bit kernels run on MonoLSB data only. A Mono mask is converted on the way in, and its
    // result is converted back, so the caller gets the bit order it passed.
    QImage src = mask.format() == QImage::Format_MonoLSB
                     ? mask
                     : mask.convertToFormat(QImage::Format_MonoLSB);
    QImage out = maskLike(mask, nw, nh);
    if (out.isNull() || src.isNull()) return QImage();
    f(viewOf(src), viewOf(out));
    if (mask.format() == QImage::Format_Mono) return out.convertToFormat(QImage::Format_Mono);
    return out;
}

}  // namespace

// ===================================================================== images

bool PictolImage::repeated(int id)
{
    if (isNull()) return false;
    int nw, nh;
    // The result is built in n while this picture is only read, and adopt comes last. Each return
    // of false therefore leaves the picture as it was; the other operations that end in adopt
    // follow the same pattern.
    repeatSize(id, width(), height(), &nw, &nh);
    PictolImage n = newLike(*this, nw, nh);
    if (n.isNull()) return false;
    // withPx calls the lambda with an object whose type is the accessor for this pixel kind; only
    // decltype(p) is used, never its value.
    withPx(pxKind(type()), [&](auto p) { repeatKernel<decltype(p)>(viewOf(*this), viewOf(n), id); });
    adopt(n);
    return true;
}

bool PictolImage::scaled2x()
{
    if (isNull()) return false;
    PictolImage n = newLike(*this, 2 * width(), 2 * height());
    if (n.isNull()) return false;
    withPx(pxKind(type()), [&](auto p) { scale2xKernel<decltype(p)>(viewOf(*this), viewOf(n)); });
    adopt(n);
    return true;
}

bool PictolImage::scaled3x()
{
    if (isNull()) return false;
    PictolImage n = newLike(*this, 3 * width(), 3 * height());
    if (n.isNull()) return false;
    withPx(pxKind(type()), [&](auto p) { scale3xKernel<decltype(p)>(viewOf(*this), viewOf(n)); });
    adopt(n);
    return true;
}

// Leftover columns on the right and rows at the bottom are dropped by the division: 10 x 7 with k
// = 3 becomes 3 x 2. A side shorter than k fails and leaves img alone.
static bool reduceImage(PictolImage &img, int k)
{
    if (img.isNull()) return false;
    PictolImage n = newLike(img, img.width() / k, img.height() / k);
    if (n.isNull()) return false;
    reduceKernel(pxKind(img.type()), viewOf(img), viewOf(n), k);
    img = n;
    return true;
}

bool PictolImage::halved() { return reduceImage(*this, 2); }
bool PictolImage::shrunk3() { return reduceImage(*this, 3); }
bool PictolImage::shrunk4() { return reduceImage(*this, 4); }

bool PictolImage::halvedByCrop(int id)
{
    // Id 112 keeps the left half, 113 the upper half. An odd size rounds down, so width 5 keeps
    // columns 0 and 1.
    if (isNull() || (id != 112 && id != 113)) return false;
    PictolImage n = newLike(*this, id == 112 ? width() / 2 : width(),
                            id == 113 ? height() / 2 : height());
    if (n.isNull()) return false;
    withPx(pxKind(type()), [&](auto p) { cropKernel<decltype(p)>(viewOf(*this), viewOf(n)); });
    adopt(n);
    return true;
}

bool PictolImage::halvedBySkip(int id)
{
    // Id 116 keeps every second column, 117 every second row, starting at 0. Width 5 keeps columns
    // 0 and 2, since the new width is rounded down to 2.
    if (isNull() || (id != 116 && id != 117)) return false;
    PictolImage n = newLike(*this, id == 116 ? width() / 2 : width(),
                            id == 117 ? height() / 2 : height());
    if (n.isNull()) return false;
    withPx(pxKind(type()), [&](auto p) {
        skipKernel<decltype(p)>(viewOf(*this), viewOf(n), id == 116 ? 2 : 1, id == 117 ? 2 : 1);
    });
    adopt(n);
    return true;
}

bool PictolImage::multipliedX(int k)
{
    // The product is tested in 64 bits before k * width() is computed as an int further down,
    // where it could overflow.
    if (isNull() || k < 1 || i64(k) * width() > INT32_MAX) return false;
    PictolImage n = newLike(*this, k * width(), height());
    if (n.isNull()) return false;
    withPx(pxKind(type()),
           [&](auto p) { multiplyKernel<decltype(p)>(viewOf(*this), viewOf(n), k, 1); });
    adopt(n);
    return true;
}

bool PictolImage::multipliedY(int k)
{
    if (isNull() || k < 1 || i64(k) * height() > INT32_MAX) return false;
    PictolImage n = newLike(*this, width(), k * height());
    if (n.isNull()) return false;
    withPx(pxKind(type()),
           [&](auto p) { multiplyKernel<decltype(p)>(viewOf(*this), viewOf(n), 1, k); });
    adopt(n);
    return true;
}

bool PictolImage::rollColumns(int a)
{
    // A shift of the full width is accepted and changes nothing: the modulo below turns it into 0.
    // The null test must stay first, since that modulo divides by the width.
    if (isNull() || a < 0 || a > width()) return false;
    PictolImage n = newLike(*this, width(), height());
    if (n.isNull()) return false;
    const int ax = a % width();
    withPx(pxKind(type()), [&](auto p) { rollKernel<decltype(p)>(viewOf(*this), viewOf(n), ax, 0); });
    adopt(n);
    return true;
}

bool PictolImage::rollRows(int a)
{
    if (isNull() || a < 0 || a > height()) return false;
    PictolImage n = newLike(*this, width(), height());
    if (n.isNull()) return false;
    const int ay = a % height();
    withPx(pxKind(type()), [&](auto p) { rollKernel<decltype(p)>(viewOf(*this), viewOf(n), 0, ay); });
    adopt(n);
    return true;
}

bool PictolImage::rotated90(bool transpose)
{
    if (isNull()) return false;
    // Width and height change places, as rotate90Kernel expects.
    PictolImage n = newLike(*this, height(), width());
    if (n.isNull()) return false;
    withPx(pxKind(type()),
           [&](auto p) { rotate90Kernel<decltype(p)>(viewOf(*this), viewOf(n), transpose); });
    adopt(n);
    return true;
}

bool PictolImage::flipHorizontal()
{
    // Works in place, unlike the operations that build a new picture. Type 7 is refused.
    if (isNull() || type() == 7) return false;
    const View v = viewOf(*this);
    if (type() == 0) {
        Buf row(v.bpl);
        if (!row.p) return false;
        for (int y = 0; y < v.h; ++y) {
            uint8 *r = v.row(y);
            // Bits are read from a copy of the row, because writing the left half would destroy
            // the bits that the right half still needs.
            std::memcpy(row.p, r, std::size_t(v.bpl));
            for (int x = 0; x < v.w; ++x) Px1::set(r, x, Px1::get(row.bytes(), v.w - 1 - x));
        }
    } else if (type() == 1) {
        for (int y = 0; y < v.h; ++y) std::reverse(v.row(y), v.row(y) + v.w);
    } else {
        for (int y = 0; y < v.h; ++y) {
            uint8 *r = v.row(y);
            // Swaps whole three-byte pixels from both ends towards the middle, so the channel
            // order within a pixel is kept. The middle pixel of an odd width stays put.
            for (int a = 0, b = v.w - 1; a < b; ++a, --b) std::swap_ranges(r + 3 * i64(a), r + 3 * i64(a) + 3, r + 3 * i64(b));
        }
    }
    return true;
}

bool PictolImage::flipVertical()
{
    if (isNull()) return false;
    flipRows(bits(), bytesPerLine(), height());
    return true;
}

bool PictolImage::offsetHalf()
{
    // Works in place with a single spare row, obtained before anything is changed, so a failed
    // allocation leaves the picture intact. With an odd size a second call does not undo the
    // first: width 5 moves by 2 each time, 4 in all.
    if (isNull()) return false;
    const View v = viewOf(*this);
    Buf row(v.bpl);
    if (!row.p) return false;
    const int sx = v.w / 2, sy = v.h / 2;
    // Columns: each row rolled left by w / 2.
    if (sx > 0) {
        for (int y = 0; y < v.h; ++y) {
            uint8 *r = v.row(y);
            if (type() == 0) {
                std::memcpy(row.p, r, std::size_t(v.bpl));
                for (int x = 0; x < v.w; ++x) Px1::set(r, x, Px1::get(row.bytes(), (x + sx) % v.w));
            } else {
                const int bpp = type() == 1 ? 1 : 3;
                std::rotate(r, r + i64(sx) * bpp, r + i64(v.w) * bpp);
            }
        }
    }
    // Rows: row i takes row (i + h / 2) mod h, cycle by cycle through the one buffer.
    if (sy > 0) {
        // The row moves fall into gcd(h, h / 2) separate cycles. With h = 6 these are rows 0 and
        // 3, 1 and 4, 2 and 5; with h = 5 one cycle 0, 2, 4, 1, 3 covers all.
        const int g = std::gcd(v.h, sy);
        for (int c = 0; c < g; ++c) {
            std::memcpy(row.p, v.row(c), std::size_t(v.bpl));
            int i = c;
            for (;;) {
                const int j = (i + sy) % v.h;
                // Row c was overwritten at the first step of its cycle, so the last row must take
                // it from the buffer, not from the picture.
                if (j == c) break;
                std::memcpy(v.row(i), v.row(j), std::size_t(v.bpl));
                i = j;
            }
            std::memcpy(v.row(i), row.p, std::size_t(v.bpl));
        }
    }
    return true;
}

PictolImage PictolImage::canvasResized(int w2, int h2, unsigned fillValue) const
{
    if (isNull()) return PictolImage();
    PictolImage n = newLike(*this, w2, h2);
    if (n.isNull()) return n;
    // The whole new canvas is filled first, so what the copied top left part leaves uncovered
    // shows fillValue. A smaller canvas simply crops.
    n.fill(fillValue);
    const int cw = std::min(width(), w2), ch = std::min(height(), h2);
    const View s = viewOf(*this), nv = viewOf(n);
    withPx(pxKind(type()), [&](auto p) {
        using P = decltype(p);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) P::set(nv.row(y), x, P::get(s.row(y), x));
    });
    return n;
}

PictolImage PictolImage::resizedNearest(int w2, int h2) const
{
    // A size below 1, or no memory for the column table, gives a plain copy, whereas a failed new
    // picture comes back null. Callers have to tell these apart.
    if (w2 < 1 || h2 < 1 || isNull()) return copy();
    PictolImage n = newLike(*this, w2, h2);
    if (n.isNull()) return n;
    std::vector<int> cols;
    try {
        cols.resize(std::size_t(w2));
    } catch (...) {
        return copy();
    }
    // The column choice is the same for each row, so it is worked out once. Widening 4 to 6 reads
    // columns 0, 0, 1, 2, 2, 3. As x < w2, the result stays below width(), and 64 bits keep the
    // product from overflowing.
    for (int x = 0; x < w2; ++x) cols[std::size_t(x)] = int(i64(x) * width() / w2);
    const View s = viewOf(*this), nv = viewOf(n);
    withPx(pxKind(type()), [&](auto p) {
        using P = decltype(p);
        for (int y = 0; y < h2; ++y) {
            const uint8 *sr = s.row(int(i64(y) * height() / h2));
            uint8 *nr = nv.row(y);
            for (int x = 0; x < w2; ++x) P::set(nr, x, P::get(sr, cols[std::size_t(x)]));
        }
    });
    return n;
}

namespace {

QRect mappedBounds(const QTransform &m, int w, int h)
{
    // toAlignedRect rounds outwards, so pixels that the mapped picture covers only partly still
    // belong to the result.
    return m.map(QPolygonF(QRectF(0, 0, w, h))).boundingRect().toAlignedRect();
}

// Nearest mapping through the inverse matrix in 16.16 fixed point (64-bit
// accumulators), with an optional mask twin. With `outside`, the pixels that
// map outside the source take that value (one pass over a new picture instead
// of a fill and the mapping).
void nearestMap(const PictolImage &src, PictolImage &dst, const QTransform &inv,
                const QImage *srcMask, QImage *newMask, const std::uint32_t *outside = nullptr)
{
    // inv leads from the new picture back to the source, so each new pixel is visited once and no
    // holes can appear. Multiplying by 65536 leaves 16 fraction bits, which lets the inner loop
    // advance by integer additions.
    const i64 m11 = i64(inv.m11() * 65536.0), m12 = i64(inv.m12() * 65536.0);
    const i64 m21 = i64(inv.m21() * 65536.0), m22 = i64(inv.m22() * 65536.0);
    const i64 dx = i64(inv.dx() * 65536.0), dy = i64(inv.dy() * 65536.0);
    const i64 maxX = i64(src.width()) << 16, maxY = i64(src.height()) << 16;
    // Each row starts at the centre of its first pixel: half a step along
    // both axes, with the steps' signs, so that a quarter turn or a mirror
    // keeps every pixel (absolute half steps move such maps by one pixel).
    const i64 hx = (m11 + m21) / 2;
    const i64 hy = (m12 + m22) / 2;
    const View s = viewOf(src), n = viewOf(dst);
    withPx(pxKind(src.type()), [&](auto p) {
        using P = decltype(p);
        for (int y = 0; y < n.h; ++y) {
            if ((y & 63) == 0) WorkProgress::step(y, n.h);
            i64 sx = dx + y * m21 + hx, sy = dy + y * m22 + hy;
            uint8 *nr = n.row(y);
            uchar *mr = newMask ? newMask->scanLine(y) : nullptr;
            for (int x = 0; x < n.w; ++x, sx += m11, sy += m12) {
                // Without outside the pixel keeps what dst already holds, so the caller must have
                // prepared the background. Negative positions have to be excluded before the
                // shift: -0.5 would shift to -1.
                if (sx < 0 || sy < 0 || sx >= maxX || sy >= maxY) {
                    if (outside) P::set(nr, x, *outside);
                    continue;
                }
                const int ix = int(sx >> 16), iy = int(sy >> 16);
                P::set(nr, x, P::get(s.row(iy), ix));
                // Mask bits are set but never cleared here, so newMask has to arrive clear.
                if (mr && maskBit(srcMask, ix, iy)) Px1::set(mr, x, 1);
            }
        }
    });
}

}  // namespace

QTransform PictolImage::rotationMatrix(double angle) const
{
    // The angle is in radians, and a positive one turns clockwise on screen, where y points down.
    const int w = width(), h = height();
    // With unequal resolutions the pixels are not square. Scaling the sine terms by r and 1 / r
    // makes the map a true rotation in physical lengths; in bare pixels it looks sheared. A
    // resolution of 0 counts as square pixels.
    const double r = (dpiX() == 0 || dpiY() == 0) ? 1.0 : double(dpiX()) / dpiY();
    const double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = -(w / 2), dy = -(h / 2);
    // A quarter or half turn is exact: cos (pi / 2) is no tiny number
    // that would widen the bounding box by a pixel.
    const auto exact = [](double v) {
        const double r = std::round(v);
        return std::fabs(v - r) < 1e-12 ? r : v;
    };
    const double co = exact(std::cos(angle)), si = exact(std::sin(angle));
    const double a11 = co * m11 - r * si * m12, a12 = si * m11 / r + co * m12;
    const double a21 = co * m21 - r * si * m22, a22 = si * m21 / r + co * m22;
    const double adx = co * dx - r * si * dy, ady = si * dx / r + co * dy;
    // Puts the centre back, then trueMatrix shifts the map so that the turned picture starts at
    // the origin, which is what a result the size of the bounding box needs.
    return QImage::trueMatrix(QTransform(a11, a12, a21, a22, adx + w / 2, ady + h / 2), w, h);
}

PictolImage PictolImage::rotated(double angle, bool smooth, bool useMask, QImage *mask,
                                 const unsigned *fill) const
{
    if (isNull()) return PictolImage();
    const int w = width(), h = height();
    const QTransform mat = rotationMatrix(angle);
    const QRect box = mappedBounds(mat, w, h);
    bool invertible = false;
    const QTransform inv = mat.inverted(&invertible);
    // A map that cannot be inverted or an empty box yields a copy of the picture here, while
    // transformed returns a null picture in that case.
    if (!invertible || box.width() < 1 || box.height() < 1) return copy();
    PictolImage n;
    // Smooth results are always 24-bit, because blended colours generally have no entry in a
    // palette.
    n.create(box.width(), box.height(), smooth ? 24 : (depth() ? depth() : 24));
    if (n.isNull()) return n;
    copyInfoTo(&n);
    // The nearest mapping of an indexed or RGB picture writes the uncovered
    // corners itself; the other forms are filled first.
    const bool fillWhileMapping = fill && !smooth && (n.type() == 1 || n.type() == 2);
    const std::uint32_t outside = fillWhileMapping ? (n.type() == 1 ? (*fill & 0xff) : (*fill & 0xffffff)) : 0;
    if (fill && !fillWhileMapping) {
        // The smooth form is true colour: an index becomes its colour.
        const bool viaTable = smooth && type() == kIndexed;
        n.fill(viaTable ? unsigned(colorTable()[*fill & 0xff]) : *fill);
    }
    // mask is both input and output. The turned mask grows in newMask and replaces *mask only at
    // the very end, since the mapping reads the old one throughout.
    const QImage *srcMask = useMask ? mask : nullptr;
    QImage newMask;
    if (useMask) {
        newMask = newMaskImage(box.width(), box.height());
        if (newMask.isNull()) return PictolImage();
    }
    if (smooth) {
        const View s = viewOf(*this);
        for (int y = 0; y < n.height(); ++y) {
            if ((y & 15) == 0) WorkProgress::step(y, n.height());
            uint8 *o = n.scanLine(y);
            uchar *mr = useMask ? newMask.scanLine(y) : nullptr;
            for (int x = 0; x < n.width(); ++x) {
                const double sx = inv.m11() * x + inv.m21() * y + inv.dx();
                const double sy = inv.m12() * x + inv.m22() * y + inv.dy();
                // Written as a negated test so that NaN is skipped too. Skipped pixels keep the
                // fill.
                if (!(sx > -1.0 && sx < w && sy > -1.0 && sy < h)) continue;
                const int ix = int(sx), iy = int(sy);  // toward zero
                const double fx = sx - ix, fy = sy - iy;
                if (mr && maskBit(srcMask, ix, iy)) Px1::set(mr, x, 1);
                // The right and bottom neighbours stop at the last column and row rather than
                // wrapping round, so opposite edges do not bleed into each other.
                const int ix1 = std::min(ix + 1, w - 1), iy1 = std::min(iy + 1, h - 1);
                // Gives channel c of a source pixel as a number whatever the type: indices go
                // through the colour table, and bits count as 0 or 255.
                auto at = [&](int px, int py, int c) -> double {
                    if (type() == 2) return s.row(py)[3 * i64(px) + c];
                    if (type() == 1) {
                        const QRgb v = colorTable()[s.row(py)[px]];
                        return c == 0 ? qRed(v) : (c == 1 ? qGreen(v) : qBlue(v));
                    }
                    if (type() == 0) return Px1::get(s.row(py), px) ? 255 : 0;
                    return s.row(py)[3 * i64(px) + c];
                };
                for (int c = 0; c < 3; ++c) {
                    const double v = fx * (fy * at(ix1, iy1, c) + (1 - fy) * at(ix1, iy, c)) +
                                     (1 - fx) * (fy * at(ix, iy1, c) + (1 - fy) * at(ix, iy, c));
                    // The clamp is needed along the left and top edge. For sx = -0.4 truncation
                    // gives ix = 0 and fx = -0.4, so the weights are 1.4 and -0.4: neighbours 250
                    // and 50 give 330, which becomes 255.
                    o[3 * i64(x) + c] = uint8(std::clamp(int(v), 0, 255));
                }
            }
        }
    } else {
        nearestMap(*this, n, inv, srcMask, useMask ? &newMask : nullptr, fillWhileMapping ? &outside : nullptr);
    }
    if (useMask && mask) *mask = newMask;
    return n;
}

PictolImage PictolImage::transformed(const QTransform &m, int w2, int h2, bool makeMask,
                                     QImage *mask) const
{
    if (isNull()) return PictolImage();
    const int w = width(), h = height();
    const QTransform mat = QImage::trueMatrix(m, w, h);
    int nw, nh;
    // A map with shear or rotation takes its size from the bounding box, and w2 and h2 are
    // ignored. Otherwise they override the scaled size, but not the map itself.
    if (m.m12() != 0 || m.m21() != 0) {
        const QRect box = mappedBounds(mat, w, h);
        nw = box.width();
        nh = box.height();
    } else {
        // Mirrors have negative factors, so the size is taken as an absolute value: m11 = -0.5
        // with w = 5 gives -2.5, rounded to -3, so 3 columns.
        const double fw = w2 ? double(w2) : std::round(m.m11() * w);
        const double fh = h2 ? double(h2) : std::round(m.m22() * h);
        // Must come before the casts: converting a double outside the int range is undefined, and
        // so is taking abs of the smallest int.
        if (!std::isfinite(fw) || !std::isfinite(fh) || std::fabs(fw) > INT32_MAX ||
            std::fabs(fh) > INT32_MAX)
            return PictolImage();
        nw = std::abs(int(fw));
        nh = std::abs(int(fh));
    }
    bool invertible = false;
    const QTransform inv = mat.inverted(&invertible);
    if (!invertible || nw == 0 || nh == 0) return PictolImage();
    PictolImage n = newLike(*this, nw, nh);
    if (n.isNull()) return n;
    // The background for pixels that nearestMap leaves alone: white in 24 bits, index 255 in
    // indexed pictures, set bits in 1-bit ones.
    std::memset(n.bits(), 255, std::size_t(n.numBytes()));
    QImage newMask;
    if (makeMask) {
        newMask = newMaskImage(nw, nh);
        if (newMask.isNull()) return PictolImage();
    }
    nearestMap(*this, n, inv, mask, makeMask ? &newMask : nullptr);
    if (makeMask && mask) *mask = newMask;
    return n;
}

PictolImage PictolImage::projected(int w2, int h2, const double m[9], bool makeMask,
                                   QImage *mask) const
{
    if (isNull() || !m || w2 < 1 || h2 < 1) return PictolImage();
    // Any map gives an image, also one that collapses the plane onto a line:
    // points at infinity and points that are no number keep the background.
    PictolImage n = newLike(*this, w2, h2);
    if (n.isNull()) return n;
    // Only three-byte pictures get a white background here. 1-bit and indexed ones keep the
    // contents they were created with.
    if (type() == 2 || type() == 7) std::memset(n.bits(), 255, std::size_t(n.numBytes()));
    const int w = width(), h = height();
    const View s = viewOf(*this), nv = viewOf(n);
    withPx(pxKind(type()), [&](auto p) {
        using P = decltype(p);
        for (int y = 0; y < h2; ++y) {
            uint8 *nr = nv.row(y);
            for (int x = 0; x < w2; ++x) {
                // m leads from the new picture to the source and is applied without inversion.
                // With m[2] = m[5] = 0 and m[8] = 1 the divisor is 1 and the map is affine.
                const double g = m[5] * y + m[8] + m[2] * x;
                if (g == 0.0) continue;  // a point at infinity keeps the background
                const double fx = (m[3] * y + m[6] + m[0] * x) / g;
                const double fy = (m[4] * y + m[7] + m[1] * x) / g;
                // truncation toward zero: (-1, 0) lands on column 0; NaN fails the test
                if (!(fx > -1.0 && fx < w && fy > -1.0 && fy < h)) continue;
                P::set(nr, x, P::get(s.row(int(fy)), int(fx)));
            }
        }
    });
    // The new mask selects the whole result, also where no source pixel landed; the old contents
    // of *mask are not read. If no mask can be made, *mask becomes null.
    if (makeMask && mask) {
        QImage all = newMaskImage(w2, h2);
        if (!all.isNull()) all.fill(1);
        *mask = all;
    }
    return n;
}

// ===================================================================== mask twins

QImage repeatMask(const QImage &mask, int id)
{
    int nw, nh;
    // The same size rule and kernel as in PictolImage::repeated keep mask and picture aligned when
    // both are given the same id.
    repeatSize(id, mask.width(), mask.height(), &nw, &nh);
    return maskOp(mask, nw, nh, [&](const View &s, const View &n) { repeatKernel<Px1>(s, n, id); });
}

QImage scale2xMask(const QImage &mask)
{
    // The rounding is decided from the mask's own bits, not from the picture's colours, so its
    // outline can differ from edges inside the enlarged picture.
    return maskOp(mask, 2 * mask.width(), 2 * mask.height(),
                  [](const View &s, const View &n) { scale2xKernel<Px1>(s, n); });
}

QImage scale3xMask(const QImage &mask)
{
    return maskOp(mask, 3 * mask.width(), 3 * mask.height(),
                  [](const View &s, const View &n) { scale3xKernel<Px1>(s, n); });
}

QImage halveMask(const QImage &mask)
{
    // Half of the four bits is enough, so a line one pixel wide survives the halving.
    return maskOp(mask, mask.width() / 2, mask.height() / 2,
                  [](const View &s, const View &n) { bitsAtLeast(s, n, 2, 2); });
}

QImage shrink3Mask(const QImage &mask)
{
    // Needs a real majority, 5 of 9, so a single line of 3 set bits in a block disappears.
    return maskOp(mask, mask.width() / 3, mask.height() / 3,
                  [](const View &s, const View &n) { bitsAtLeast(s, n, 3, 5); });
}

QImage shrink4Mask(const QImage &mask)
{
    // 8 of 16 is enough, so a block split evenly stays selected.
    return maskOp(mask, mask.width() / 4, mask.height() / 4,
                  [](const View &s, const View &n) { bitsAtLeast(s, n, 4, 8); });
}

QImage cropHalfMask(const QImage &mask, int id)
{
    // Takes the same ids as halvedByCrop; any other id gives a null mask.
    if (id != 112 && id != 113) return QImage();
    return maskOp(mask, id == 112 ? mask.width() / 2 : mask.width(),
                  id == 113 ? mask.height() / 2 : mask.height(),
                  [](const View &s, const View &n) { cropKernel<Px1>(s, n); });
}

QImage skipHalfMask(const QImage &mask, int id)
{
    // Takes the same ids and steps as halvedBySkip, so the kept mask bits belong to the kept
    // pixels.
    if (id != 116 && id != 117) return QImage();
    return maskOp(mask, id == 116 ? mask.width() / 2 : mask.width(),
                  id == 117 ? mask.height() / 2 : mask.height(), [&](const View &s, const View &n) {
                      skipKernel<Px1>(s, n, id == 116 ? 2 : 1, id == 117 ? 2 : 1);
                  });
}

QImage multiplyMaskX(const QImage &mask, int k)
{
    // Factor 1 returns an unchanged mask of the same size, while 0 or less gives a null one.
    if (k < 1) return QImage();
    return maskOp(mask, k * mask.width(), mask.height(),
                  [&](const View &s, const View &n) { multiplyKernel<Px1>(s, n, k, 1); });
}

QImage multiplyMaskY(const QImage &mask, int k)
{
    if (k < 1) return QImage();
    return maskOp(mask, mask.width(), k * mask.height(),
                  [&](const View &s, const View &n) { multiplyKernel<Px1>(s, n, 1, k); });
}

QImage rotateMaskImage90(const QImage &mask)
{
    // Mirrors on the main diagonal, N(x, y) = S(y, x), which matches rotated90(true) and not the
    // clockwise turn.
    return maskOp(mask, mask.height(), mask.width(),
                  [](const View &s, const View &n) { rotate90Kernel<Px1>(s, n, true); });
}

QImage offsetMaskImageHalf(const QImage &mask)
{
    const int w = mask.width(), h = mask.height();
    // Does both shifts of offsetHalf in one pass, which is possible because the result is a
    // separate mask. For a null mask the lambda is never called, so the modulo by a zero size
    // cannot happen.
    return maskOp(mask, w, h, [&](const View &s, const View &n) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Px1::set(n.row(y), x, Px1::get(s.row((y + h / 2) % h), (x + w / 2) % w));
    });
}
