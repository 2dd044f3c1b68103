// Engine-internal hand-overs between the state and the file code.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// The show image: taken over (malloc'd, 3 bytes per pixel), null clears it.
void takeShowImage(unsigned char *rgb, int width, int height);
// The highest occupied texture position (-1: none).
void setEngineLastTexture(int last);
// Replaces the model by one m times as large (bilinear, or repeated pixels);
// RGB or, with alpha, RGBA. False (nothing changed) when memory runs out.
bool multiplyModelPixels(int m, bool bilinear);
// Gives a fresh region its 30 shade tables (from its maps' curves). False
// when memory runs out.
struct DrapeRegion;
bool initShadeTables(DrapeRegion *region);

// One quad of a region's mesh: image corners in the order (0, 0), (1, 0),
// (1, 1), (0, 1), their bounds, and the reference rectangle u0 .. u0 + du by
// v0 .. v0 + dv. A parallelogram (affine) quad keeps s and t as linear
// functions of the point: s = (sa + sy py) + sx px, t likewise.
struct MeshQuad {
    double ix[4], iy[4];
    double u0, du, v0, dv;
    double minX, maxX, minY, maxY;
    bool affine;
    bool identity;  // reference and image rectangles coincide: the quad maps flat
    double sa, sx, sy, ta, tx, ty;
    // Otherwise p = a + s e + t f + s t g: t solves k2 t^2 + k1 t + k0 = 0,
    // k1 and k0 linear in the point.
    double ex, ey, fx, fy, gx, gy, k2, k2x4, inv2k2;
    double k1a, k1x, k1y, k0a, k0x, k0y;
};
// The quads of a region's valid mesh in lookup order (empty without one).
std::vector<MeshQuad> meshQuads(const DrapeRegion *region);

constexpr double kQuadEps = 1e-9;

inline bool quadInside(double s, double t)
{
    return s >= -kQuadEps && s <= 1 + kQuadEps && t >= -kQuadEps && t <= 1 + kQuadEps;
}

// The quad's coordinates (s, t) of the point by the inverse bilinear
// interpolation; false when it lies outside the quad.
inline bool quadST(const MeshQuad &q, double px, double py, double *sOut, double *tOut)
{
    if (px < q.minX - kQuadEps || px > q.maxX + kQuadEps || py < q.minY - kQuadEps || py > q.maxY + kQuadEps) return false;
    double s, t;
    if (q.affine) {
        s = (q.sa + q.sy * py) + q.sx * px;
        t = (q.ta + q.ty * py) + q.tx * px;
    } else {
        double hx = px - q.ix[0], hy = py - q.iy[0];
        double k1 = (q.k1a + q.k1y * py) + q.k1x * px, k0 = (q.k0a + q.k0y * py) + q.k0x * px;
        auto sOf = [&](double tt) {
            double dx = q.ex + q.gx * tt, dy = q.ey + q.gy * tt;
            return std::fabs(dx) >= std::fabs(dy) ? (hx - q.fx * tt) / dx : (hy - q.fy * tt) / dy;
        };
        if (q.k2 == 0) {
            if (k1 == 0) return false;
            t = -k0 / k1;
            s = sOf(t);
        } else {
            double w = k1 * k1 - q.k2x4 * k0;
            if (w < 0) return false;
            w = std::sqrt(w);
            t = (-k1 - w) * q.inv2k2;
            s = sOf(t);
            if (!quadInside(s, t)) {
                t = (-k1 + w) * q.inv2k2;
                s = sOf(t);
            }
        }
    }
    if (!(quadInside(s, t))) return false;
    *sOut = s < 0 ? 0 : s > 1 ? 1 : s;
    *tOut = t < 0 ? 0 : t > 1 ? 1 : t;
    return true;
}

// The reference point of (s, t) in 1/256 pixels, rounded half up.
inline int64_t floorToInt(double v)
{
    int64_t i = static_cast<int64_t>(v);
    return static_cast<double>(i) > v ? i - 1 : i;
}
inline void quadRef256(const MeshQuad &q, double s, double t, int64_t *rx256, int64_t *ry256)
{
    *rx256 = floorToInt((q.u0 + s * q.du) * 256.0 + 0.5);
    *ry256 = floorToInt((q.v0 + t * q.dv) * 256.0 + 0.5);
}
