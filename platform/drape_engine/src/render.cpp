// The drape renderer: regions drawn over the model with their current map.
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_labels.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Paints drape regions into the shown RGB image as a texture, a flat colour or a hole. An entry
// point clips its rectangle to the image, the region's box and its mask, draws the current map,
// then has the labels blended again and the view updated, in that order because drawing overwrites
// the shown pixels. Colour and texture drawing run each colour through a 256-entry shade table
// indexed by the pixel of the grey image. Texture positions come from fixed-point steps around the
// map's anchor, either directly or through the region's mesh. The shade tables live in a memory
// block owned by the region record.
constexpr size_t kTableBytes = 256 * kMapsPerRegion;

DrapeRegion *regionAt(int region)
{
    if (region < 0 || region > kMaxRegions) return nullptr;
    return getRegionPointer()[region];
}

// Rounds towards minus infinity where plain division rounds towards zero: -7 / 2 gives q = -3 with
// a remainder, the signs differ, so the result is -4.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Needs b > 0 and then gives 0 .. b - 1 for negative input too: -1 modulo 100 is 99, so texture
// positions left of the origin wrap round.
int64_t floorMod(int64_t a, int64_t b)
{
    int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// The fixed-point steps of a map: texture units per image pixel, x 65536.
struct Steps {
    int64_t kU, kS;
};

// kU is the step times the cosine and kS the step times the sine of the angle. Scale 200 with
// factor 1 gives step 0.5, so kU = 32768 at angle 0 and the texture appears twice as large.
Steps stepsOf(const RegionMap &m)
{
    // An unset, negative or non-finite factor counts as 1, one texel per pixel at scale 100.
    double f = std::isfinite(m.sizeFactor) && m.sizeFactor > 0 ? m.sizeFactor : 1.0;
    int scale = std::max(1, m.scale);
    // The upper limit leaves room in 64 bits for the later products of steps and pixel offsets.
    double step = std::min(f * 100.0 / scale, 1.0e6);
    double a = (m.angle % 360) * M_PI / 180.0;
    return {std::llround(65536.0 * step * std::cos(a)), std::llround(65536.0 * step * std::sin(a))};
}

// The rectangle x0 .. x1 - 1 by y0 .. y1 - 1 clipped to the image, the box
// and the mask. False when nothing is left.
bool clipToRegion(const DrapeRegion *g, int &x0, int &x1, int &y0, int &y1)
{
    // Drawing needs the shown, grey and model images together, even for modes that read just one
    // of them.
    if (!g || !g->mask.bits || !getShowImageData() || !getGreyImageData() || !getModelRgbData()) return false;
    // Work in 64 bits, since box origin plus width could overflow an int. The caller's bounds
    // change only when something is left to draw.
    int64_t l = std::max<int64_t>({x0, 0, g->boxX}), t = std::max<int64_t>({y0, 0, g->boxY});
    int64_t r = std::min<int64_t>({x1, getImageX(), int64_t(g->boxX) + g->boxWidth, int64_t(g->boxX) + g->mask.width});
    int64_t b = std::min<int64_t>({y1, getImageY(), int64_t(g->boxY) + g->boxHeight, int64_t(g->boxY) + g->mask.height});
    if (r <= l || b <= t) return false;
    x0 = int(l), x1 = int(r), y0 = int(t), y1 = int(b);
    return true;
}

// Bits run from the highest down: column 10 is bit 5 of byte 1. mx counts from the box's left
// edge, not the image's.
inline bool maskOn(const unsigned char *row, int mx) { return (row[mx >> 3] >> (7 - (mx & 7))) & 1; }

// The result points either into the region's block or to the caller's 256-byte buffer, so that
// buffer must live as long as the table is used. While the block is valid the curve is not read: a
// changed curve shows only after the table is rebuilt.
const unsigned char *shadeTable(const DrapeRegion *g, int map, unsigned char *local)
{
    const DrapeBlock &b = g->engineBlocks[kShadeTableBlock];
    if (b.data && b.size == kTableBytes) return static_cast<const unsigned char *>(b.data) + 256 * map;
    // A record made without the engine's tables: the curve as it stands.
    shadeTableOfCurve(g->maps[map].shadeCurve, local);
    return local;
}

// Per-grey corrections of a map: shade on multiplies, adaptive adds.
struct Shading {
    int mode;
    const unsigned char *L;
    int add[256];
};

// Any other shade value becomes kShadeOff. The add table is filled for the adaptive mode alone and
// must not be read in the others.
void prepareShading(Shading &s, const RegionMap &m, const unsigned char *L)
{
    s.mode = m.shade == kShadeOn || m.shade == kShadeAdaptive ? m.shade : kShadeOff;
    s.L = L;
    if (s.mode == kShadeAdaptive)
        for (int g = 0; g < 256; g++)
            s.add[g] = int(floorDiv(int64_t(L[g] - m.greyLevel) * m.shadeStrength + 50, 100));
}

// The mode is a template argument so that the pixel loops carry no test for it.
template <int Mode>
inline unsigned char shadeOne(int c, int g, const Shading &s)
{
    if constexpr (Mode == kShadeOn) {
        // A table value of 128 leaves the colour as it is: (200 * 128 + 64) >> 7 = 200. With 255
        // the same colour reaches 398 and is cut to 255.
        int v = (c * s.L[g] + 64) >> 7;
        return static_cast<unsigned char>(v > 255 ? 255 : v);
    } else if constexpr (Mode == kShadeAdaptive) {
        int v = c + s.add[g];
        return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    } else {
        (void)g, (void)s;
        return static_cast<unsigned char>(c);
    }
}

// A flat colour (colour maps): one output colour per grey.
void drawFlat(const DrapeRegion *g, int x0, int x1, int y0, int y1, const int rgb[3], const Shading *s)
{
    // Shading each possible grey once up front leaves a table lookup per pixel.
    unsigned char out[256][3];
    for (int v = 0; v < 256; v++)
        for (int c = 0; c < 3; c++) {
            int cc = std::clamp(rgb[c], 0, 255);
            out[v][c] = !s || s->mode == kShadeOff ? cc : s->mode == kShadeOn ? shadeOne<kShadeOn>(cc, v, *s)
                                                                              : shadeOne<kShadeAdaptive>(cc, v, *s);
        }
    // Without shading the 256 entries are equal, so entry 0 serves and the grey image is not
    // consulted.
    bool flat = !s || s->mode == kShadeOff;
    unsigned char *show = getShowImageData();
    const unsigned char *grey = getGreyImageData();
    int w = getImageX();
    for (int y = y0; y < y1; y++) {
        const unsigned char *mrow = g->mask.bits + size_t(y - g->boxY) * g->mask.rowBytes;
        unsigned char *o = show + (size_t(y) * w) * 3;
        const unsigned char *gr = grey + size_t(y) * w;
        for (int x = x0; x < x1; x++) {
            if (!maskOn(mrow, x - g->boxX)) continue;
            const unsigned char *p = out[flat ? 0 : gr[x]];
            o[3 * x] = p[0], o[3 * x + 1] = p[1], o[3 * x + 2] = p[2];
        }
    }
}

// Needs a map with texels and an already clipped rectangle. The position is computed exactly at
// the start of each row and then advanced by integer steps, so no error builds up and redrawing
// part of a region meets the same texels.
template <int Mode>
void drawTextureRows(const DrapeRegion *g, const RegionMap &m, int x0, int x1, int y0, int y1, const Shading &s)
{
    const DrapeTexture *t = m.texture;
    const int tw = t->width, th = t->height;
    const unsigned char *tex = t->pixels;
    unsigned char value[256];
    // textureValue is a brightness in percent: 100 changes nothing, 150 turns 200 into 300, cut to
    // 255.
    for (int v = 0; v < 256; v++) value[v] = static_cast<unsigned char>(std::min(255, std::max(0, (v * m.textureValue + 50) / 100)));
    Steps k = stepsOf(m);
    // Each step splits into a floored whole part and a fraction of 0 .. 65535. A step of -0.5
    // becomes -1 plus 32768 / 65536, so the fraction only ever counts up.
    const int64_t qU = k.kU >> 16, rU = k.kU & 0xFFFF, qS = k.kS >> 16, rS = k.kS & 0xFFFF;
    // Whole steps are reduced to 0 .. side - 1, so a backward step of 1 in a texture 100 wide
    // becomes 99.
    const int stepU = int(floorMod(qU, tw)), stepV = int(floorMod(qS, th));
    unsigned char *show = getShowImageData();
    const unsigned char *grey = getGreyImageData();
    const int w = getImageX();
    for (int y = y0; y < y1; y++) {
        int64_t dx = int64_t(x0) - m.anchorX, dy = int64_t(y) - m.anchorY;
        // Rotation about the anchor. At 90 degrees kU is 0, so u follows -dy and v follows dx.
        int64_t a = k.kU * dx - k.kS * dy, b = k.kS * dx + k.kU * dy;
        int u = int(floorMod((a >> 16) + m.offsetX, tw)), v = int(floorMod((b >> 16) + m.offsetY, th));
        int64_t uf = a & 0xFFFF, vf = b & 0xFFFF;
        const unsigned char *mrow = g->mask.bits + size_t(y - g->boxY) * g->mask.rowBytes;
        unsigned char *o = show + size_t(y) * w * 3;
        const unsigned char *gr = grey + size_t(y) * w;
        for (int x = x0; x < x1; x++) {
            if (maskOn(mrow, x - g->boxX)) {
                const unsigned char *p = tex + (size_t(v) * tw + u) * 3;
                int gv = gr[x];
                o[3 * x] = shadeOne<Mode>(value[p[0]], gv, s);
                o[3 * x + 1] = shadeOne<Mode>(value[p[1]], gv, s);
                o[3 * x + 2] = shadeOne<Mode>(value[p[2]], gv, s);
            }
            // The advance also runs for pixels the mask leaves out, otherwise the texture would
            // shift after each gap.
            uf += rU;
            u += stepU + int(uf >> 16);
            uf &= 0xFFFF;
            // One subtraction is enough: u and stepU are at most tw - 1 and the carry at most 1,
            // so the sum stays below 2 * tw.
            if (u >= tw) u -= tw;
            vf += rS;
            v += stepV + int(vf >> 16);
            vf &= 0xFFFF;
            if (v >= th) v -= th;
        }
    }
    (void)qS;
}

// Texture rows through the region's mesh: each band of rows looks its
// pixels up in the quads that meet it (in lookup order, the first wins);
// pixels in no quad map flat.
template <int Mode>
void drawTextureMeshed(const DrapeRegion *g, const RegionMap &m, const std::vector<MeshQuad> &quads, int x0, int x1,
                       int y0, int y1, const Shading &s)
{
    const DrapeTexture *t = m.texture;
    const int tw = t->width, th = t->height;
    const unsigned char *tex = t->pixels;
    unsigned char value[256];
    for (int v = 0; v < 256; v++) value[v] = static_cast<unsigned char>(std::min(255, std::max(0, (v * m.textureValue + 50) / 100)));
    Steps k = stepsOf(m);
    // The anchor's pixel centre in 1/256 pixels: column 10 becomes 2688. A reference at the centre
    // of column 13, 3456, then lies 768, or 3 pixels, away.
    const int64_t ax256 = int64_t(m.anchorX) * 256 + 128, ay256 = int64_t(m.anchorY) * 256 + 128;
    // Floor modulo by the texture's sides without a division per pixel.
    const double invW = 1.0 / tw, invH = 1.0 / th;
    auto wrap = [](int64_t v, int64_t n, double inv) {
        // The quotient is an estimate in floating point, truncated towards zero. The loops below
        // put right a remainder that is negative or one side too large: -5 with side 100 gives -5,
        // then 95.
        int64_t r = v - int64_t(double(v) * inv) * n;
        while (r < 0) r += n;
        while (r >= n) r -= n;
        return r;
    };
    auto wrapU = [&](int64_t v) { return wrap(v, tw, invW); };
    auto wrapV = [&](int64_t v) { return wrap(v, th, invH); };
    constexpr int kBand = 8;
    const int width = x1 - x0;
    const int bands = (y1 - y0 + kBand - 1) / kBand;
    // One list of quad indices per band of 8 rows, so a row is tested only against quads near it.
    std::vector<std::vector<int>> bucket(size_t(std::max(bands, 0)));
    for (size_t q = 0; q < quads.size(); q++) {
        // Pixel rows whose centres the quad's bounds can hold.
        double lo = std::ceil(quads[q].minY - 0.5 - 1e-9), hi = std::floor(quads[q].maxY - 0.5 + 1e-9);
        // With y0 = 0, a quad from 10.2 to 20.4 holds the centres of rows 10 to 19 and goes into
        // bands 1 and 2.
        int b0 = int(std::max<double>(0, std::floor((lo - y0) / kBand)));
        int b1 = int(std::min<double>(bands - 1, std::floor((hi - y0) / kBand)));
        // Quads are added in rising index order, which keeps the rule that the first quad wins.
        for (int b = b0; b <= b1; b++) bucket[size_t(b)].push_back(int(q));
    }
    // One byte per pixel of a band, set once a quad has drawn the pixel. It is cleared for each
    // new band.
    std::vector<unsigned char> hit(size_t(width) * kBand);
    unsigned char *show = getShowImageData();
    const unsigned char *grey = getGreyImageData();
    const int w = getImageX();
    // The texel at offsets from the anchor in 1/256 pixels.
    auto put = [&](unsigned char *o, int gv, int64_t dx256, int64_t dy256) {
        // The shift drops 16 fraction bits of the step and 8 of the offset: 65536 * 768 >> 24 = 3
        // texels. It rounds down for negative values as well.
        int64_t tu = ((k.kU * dx256 - k.kS * dy256) >> 24) + m.offsetX;
        int64_t tv = ((k.kS * dx256 + k.kU * dy256) >> 24) + m.offsetY;
        const unsigned char *p = tex + (size_t(wrapV(tv)) * tw + size_t(wrapU(tu))) * 3;
        o[0] = shadeOne<Mode>(value[p[0]], gv, s);
        o[1] = shadeOne<Mode>(value[p[1]], gv, s);
        o[2] = shadeOne<Mode>(value[p[2]], gv, s);
    };
    for (int b = 0; b < bands; b++) {
        int by0 = y0 + b * kBand, by1 = std::min(y1, by0 + kBand);
        std::fill(hit.begin(), hit.end(), 0);
        for (int qi : bucket[size_t(b)]) {
            const MeshQuad q = quads[size_t(qi)];  // a copy: the stores below may alias a reference
            int ya = std::max(by0, int(std::ceil(q.minY - 0.5 - 1e-9))), yb = std::min(by1 - 1, int(std::floor(q.maxY - 0.5 + 1e-9)));
            int xa = std::max(x0, int(std::ceil(q.minX - 0.5 - 1e-9))), xb = std::min(x1 - 1, int(std::floor(q.maxX - 0.5 + 1e-9)));
            for (int y = ya; y <= yb; y++) {
                const unsigned char *mrow = g->mask.bits + size_t(y - g->boxY) * g->mask.rowBytes;
                size_t o = size_t(y - by0) * width;
                int xl = xa, xr = xb;
                double lo = 0, hi = -1;
                if (q.affine) {
                    // The columns whose s and t can lie in 0 .. 1, a pixel wider.
                    double py = y + 0.5;
                    lo = -1e300, hi = 1e300;
                    // s and t are linear along the row, c0 + c1 * x, so solving for 0 and 1 bounds
                    // x: c0 = -2 and c1 = 0.1 give 20 to 30. The two ranges are then intersected.
                    for (auto [c0, c1] : {std::pair{q.sa + q.sy * py, q.sx}, std::pair{q.ta + q.ty * py, q.tx}}) {
                        if (c1 == 0) {
                            // With no slope the value is constant along the row: it either empties
                            // the range or puts no limit on it.
                            if (c0 < -kQuadEps || c0 > 1 + kQuadEps) lo = 1, hi = 0;
                            continue;
                        }
                        double p0 = (0 - c0) / c1, p1 = (1 - c0) / c1;
                        lo = std::max(lo, std::min(p0, p1)), hi = std::min(hi, std::max(p0, p1));
                    }
                    if (hi < lo) continue;
                } else {
                    // The span of the quadrilateral's edges on the row's centre line.
                    double py = y + 0.5;
                    lo = 1e300, hi = -1e300;
                    for (int e = 0; e < 4; e++) {
                        double ax = q.ix[e], ay = q.iy[e], bx = q.ix[(e + 1) & 3], by = q.iy[(e + 1) & 3];
                        // Edges that do not reach the row's centre line add nothing. If none does,
                        // lo stays above hi and the row is skipped.
                        if (py < std::min(ay, by) - 1e-6 || py > std::max(ay, by) + 1e-6) continue;
                        if (ay == by) {
                            lo = std::min({lo, ax, bx}), hi = std::max({hi, ax, bx});
                        } else {
                            double x = ax + (bx - ax) * (py - ay) / (by - ay);
                            lo = std::min(lo, x), hi = std::max(hi, x);
                        }
                    }
                    if (hi < lo) continue;
                }
                if (lo <= hi) {
                    // A span of 20 to 30 gives columns 18 to 31, a little wide on purpose, as
                    // quadST makes the final decision. Clamping comes before the cast because lo
                    // and hi may still be 1e300 in size, and the limits let a span outside the box
                    // end up empty.
                    xl = int(std::clamp<double>(std::floor(lo - 0.5) - 1, xa, double(xb) + 1));
                    xr = int(std::clamp<double>(std::ceil(hi - 0.5) + 1, double(xa) - 1, xb));
                }
                unsigned char *out = show + size_t(y) * w * 3;
                const unsigned char *gr = grey + size_t(y) * w;
                for (int x = xl; x <= xr; x++) {
                    if (hit[o + x - x0] || !maskOn(mrow, x - g->boxX)) continue;
                    double sv, tv;
                    if (!quadST(q, x + 0.5, y + 0.5, &sv, &tv)) continue;
                    int64_t rx, ry;
                    quadRef256(q, sv, tv, &rx, &ry);
                    // Marked only after quadST accepts the pixel, so a pixel this quad misses
                    // stays open to later quads and to the flat pass.
                    hit[o + x - x0] = 1;
                    put(out + 3 * x, gr[x], rx - ax256, ry - ay256);
                }
            }
        }
        // Pixels in no quad map flat.
        for (int y = by0; y < by1; y++) {
            const unsigned char *mrow = g->mask.bits + size_t(y - g->boxY) * g->mask.rowBytes;
            unsigned char *out = show + size_t(y) * w * 3;
            const unsigned char *gr = grey + size_t(y) * w;
            const unsigned char *h = hit.data() + size_t(y - by0) * width - x0;
            for (int x = x0; x < x1; x++)
                if (!h[x] && maskOn(mrow, x - g->boxX))
                    put(out + 3 * x, gr[x], (int64_t(x) - m.anchorX) * 256, (int64_t(y) - m.anchorY) * 256);
        }
    }
}

// Must hold before a texture row function runs, since those divide by the texture's sides and read
// its pixels.
bool hasTexels(const RegionMap &m)
{
    return m.texture && m.texture->pixels && m.texture->width > 0 && m.texture->height > 0;
}

void colourOf(const RegionMap &m, int rgb[3])
{
    rgb[0] = m.colour.screenR, rgb[1] = m.colour.screenG, rgb[2] = m.colour.screenB;
}

void drawColour(const DrapeRegion *g, int map, int x0, int x1, int y0, int y1)
{
    const RegionMap &m = g->maps[map];
    unsigned char local[256];
    Shading s;
    prepareShading(s, m, shadeTable(g, map, local));
    int rgb[3];
    colourOf(m, rgb);
    drawFlat(g, x0, x1, y0, y1, rgb, &s);
}

// With restore the model's own pixels return under the mask; without it the area takes the
// transparent background colour, unshaded because no Shading is passed.
void drawHole(const DrapeRegion *g, int x0, int x1, int y0, int y1, bool restore)
{
    if (!restore) {
        drawFlat(g, x0, x1, y0, y1, getTransparentBackgroundCol(), nullptr);
        return;
    }
    unsigned char *show = getShowImageData();
    const unsigned char *model = getModelRgbData();
    int w = getImageX();
    for (int y = y0; y < y1; y++) {
        const unsigned char *mrow = g->mask.bits + size_t(y - g->boxY) * g->mask.rowBytes;
        size_t row = size_t(y) * w * 3;
        for (int x = x0; x < x1; x++)
            if (maskOn(mrow, x - g->boxX)) std::memcpy(show + row + 3 * x, model + row + 3 * x, 3);
    }
}

// A map without usable texels falls back to its flat colour. Otherwise a bent mesh selects the
// quad lookup, and the rest takes the cheaper row stepping.
void drawTexture(const DrapeRegion *g, int map, int x0, int x1, int y0, int y1)
{
    const RegionMap &m = g->maps[map];
    if (!hasTexels(m)) {
        drawColour(g, map, x0, x1, y0, y1);
        return;
    }
    unsigned char local[256];
    Shading s;
    prepareShading(s, m, shadeTable(g, map, local));
    if (g->gridValid) {
        std::vector<MeshQuad> quads = meshQuads(g);
        // An unbent grid maps every pixel flat: the flat rows serve.
        bool bent = false;
        for (const MeshQuad &q : quads) bent = bent || !q.identity;
        if (bent) {
            switch (s.mode) {
            case kShadeOn: drawTextureMeshed<kShadeOn>(g, m, quads, x0, x1, y0, y1, s); break;
            case kShadeAdaptive: drawTextureMeshed<kShadeAdaptive>(g, m, quads, x0, x1, y0, y1, s); break;
            default: drawTextureMeshed<kShadeOff>(g, m, quads, x0, x1, y0, y1, s); break;
            }
            return;
        }
    }
    switch (s.mode) {
    case kShadeOn: drawTextureRows<kShadeOn>(g, m, x0, x1, y0, y1, s); break;
    case kShadeAdaptive: drawTextureRows<kShadeAdaptive>(g, m, x0, x1, y0, y1, s); break;
    default: drawTextureRows<kShadeOff>(g, m, x0, x1, y0, y1, s); break;
    }
}

// The region in the rectangle by its current map's mode.
void drawByMode(const DrapeRegion *g, int x0, int x1, int y0, int y1)
{
    int map = getCurMap();
    if (!clipToRegion(g, x0, x1, y0, y1)) return;
    switch (g->maps[map].mode) {
    case kMapTexture: drawTexture(g, map, x0, x1, y0, y1); break;
    case kMapHole: drawHole(g, x0, x1, y0, y1, false); break;
    // Modes other than texture and hole are drawn as a flat colour.
    default: drawColour(g, map, x0, x1, y0, y1); break;
    }
}

// x .. x + width - 1 as x0 .. x1 - 1, without overflow.
void span(int x, int width, int &x0, int &x1)
{
    x0 = x;
    // A negative width counts as 0 and gives an empty span. The sum is made in 64 bits and cut to
    // the int range.
    x1 = int(std::clamp<int64_t>(int64_t(x) + std::max(0, width), INT32_MIN, INT32_MAX));
}

}  // namespace

// Reads just the two middle points of the curve: level y1 up to x1, level y2 from x2 on, a
// straight line between. Points (50, 40) and (150, 200) give 120 at grey 100.
void shadeTableOfCurve(const int32_t curve[8], unsigned char table[256])
{
    int x1 = std::clamp(curve[2], 0, 255), y1 = std::clamp(curve[3], 0, 255);
    int x2 = std::clamp(curve[4], 0, 255), y2 = std::clamp(curve[5], 0, 255);
    for (int g = 0; g < 256; g++) {
        int v;
        if (g <= x1) v = y1;
        else if (g >= x2) v = y2;
        else v = int(floorDiv(2 * int64_t(y2 - y1) * (g - x1) + (x2 - x1), 2 * int64_t(x2 - x1))) + y1;
        table[g] = static_cast<unsigned char>(std::clamp(v, 0, 255));
    }
}

// Call after changing a map's curve. With a valid block it rewrites that map's 256 bytes in place,
// so pointers from getGammaMap stay usable.
void recalcGammaMap(int region, int map)
{
    DrapeRegion *g = regionAt(region);
    if (!g || map < 0 || map >= kMapsPerRegion) return;
    DrapeBlock &b = g->engineBlocks[kShadeTableBlock];
    if (!b.data || b.size != kTableBytes) {
        // Allocated before the old block is freed, so a failure leaves the record as it was. A new
        // block needs the tables of all maps, not just the one asked for.
        void *p = std::malloc(kTableBytes);
        if (!p) return;
        std::free(b.data);
        b.data = p;
        b.size = kTableBytes;
        for (int k = 0; k < kMapsPerRegion; k++)
            shadeTableOfCurve(g->maps[k].shadeCurve, static_cast<unsigned char *>(b.data) + 256 * k);
        return;
    }
    shadeTableOfCurve(g->maps[map].shadeCurve, static_cast<unsigned char *>(b.data) + 256 * map);
}

// Rebuilds the tables of all maps in a new block. The old one is freed, which ends the life of
// pointers getGammaMap gave out. On failure the old block stays in place.
bool initShadeTables(DrapeRegion *g)
{
    DrapeBlock &b = g->engineBlocks[kShadeTableBlock];
    unsigned char *p = static_cast<unsigned char *>(std::malloc(kTableBytes));
    if (!p) return false;
    for (int k = 0; k < kMapsPerRegion; k++) shadeTableOfCurve(g->maps[k].shadeCurve, p + 256 * k);
    std::free(b.data);
    b.data = p;
    b.size = kTableBytes;
    return true;
}

// The pointer belongs to the region and must not be freed. Null also means that no tables are
// built yet; drawing then works from the curve instead.
const unsigned char *getGammaMap(int region, int map)
{
    DrapeRegion *g = regionAt(region);
    if (!g || map < 0 || map >= kMapsPerRegion) return nullptr;
    const DrapeBlock &b = g->engineBlocks[kShadeTableBlock];
    if (!b.data || b.size != kTableBytes) return nullptr;
    return static_cast<const unsigned char *>(b.data) + 256 * map;
}

// Uses the same arithmetic as the drawing, but the result is not wrapped to the texture's sides
// and may be negative. Either output pointer may be null.
bool translatePoint(int region, int map, int x, int y, int64_t *tu, int64_t *tv)
{
    DrapeRegion *g = regionAt(region);
    if (!g || map < 0 || map >= kMapsPerRegion) return false;
    const RegionMap &m = g->maps[map];
    Steps k = stepsOf(m);
    int64_t rx256, ry256;
    if (g->gridValid && meshReference(g, x, y, &rx256, &ry256)) {
        int64_t dx256 = rx256 - (int64_t(m.anchorX) * 256 + 128), dy256 = ry256 - (int64_t(m.anchorY) * 256 + 128);
        if (tu) *tu = ((k.kU * dx256 - k.kS * dy256) >> 24) + m.offsetX;
        if (tv) *tv = ((k.kS * dx256 + k.kU * dy256) >> 24) + m.offsetY;
        return true;
    }
    // The flat mapping, used without a valid grid or when the mesh yields no reference. Step 1,
    // angle 0, anchor 10 and offset 5 take x = 13 to 8.
    int64_t dx = int64_t(x) - m.anchorX, dy = int64_t(y) - m.anchorY;
    if (tu) *tu = ((k.kU * dx - k.kS * dy) >> 16) + m.offsetX;
    if (tv) *tv = ((k.kS * dx + k.kU * dy) >> 16) + m.offsetY;
    return true;
}

void setTextureScale(int region, int map, int flag)
{
    DrapeRegion *g = regionAt(region);
    if (!g || map < 0 || map >= kMapsPerRegion || flag != 1) return;
    RegionMap &m = g->maps[map];
    const MeasureRecord *ms = getMsize();
    if (!m.texture || !ms || !ms->computed || !(ms->scale > 0) || !std::isfinite(ms->scale)) return;
    // resolutionX holds dpi times 1000. Without one, 254 dpi is assumed, which is exactly 100
    // texels per centimetre.
    double dpi = m.texture->resolutionX > 0 ? m.texture->resolutionX / 1000.0 : 254.0;
    // Texels per centimetre divided by the measured scale: 100 / 50 = 2, so at map scale 100 each
    // image pixel steps two texels. An unusable result leaves the earlier factor standing.
    double f = (dpi / 2.54) / ms->scale;
    if (std::isfinite(f) && f > 0) m.sizeFactor = f;
}

// Updates the factors only; nothing is redrawn here.
void refreshRegionsScale()
{
    for (int r = 0; r < getPLastRegion(); r++) {
        DrapeRegion *g = regionAt(r);
        if (!g) continue;
        for (int k = 0; k < kMapsPerRegion; k++)
            if (g->maps[k].texture) setTextureScale(r, k, 1);
    }
}

// Draws the current map as a texture whatever its mode says. Labels and view get the clipped
// rectangle, and nothing happens when the clip is empty.
void renderImageRegion(int region, int x, int y, int width, int height)
{
    const DrapeRegion *g = regionAt(region);
    int x0, x1, y0, y1;
    span(x, width, x0, x1);
    span(y, height, y0, y1);
    if (!clipToRegion(g, x0, x1, y0, y1)) return;
    drawTexture(g, getCurMap(), x0, x1, y0, y1);
    reblendLabels(x0, y0, x1 - x0, y1 - y0);
    updateViewPicture(x0, y0, x1 - x0, y1 - y0);
}

// Takes bounds in the order x0, x1, y0, y1 with the ends excluded, unlike the x, y, width, height
// of renderImageRegion.
void renderColorRegion(int region, int x0, int x1, int y0, int y1)
{
    const DrapeRegion *g = regionAt(region);
    if (!clipToRegion(g, x0, x1, y0, y1)) return;
    drawColour(g, getCurMap(), x0, x1, y0, y1);
    reblendLabels(x0, y0, x1 - x0, y1 - y0);
    updateViewPicture(x0, y0, x1 - x0, y1 - y0);
}

void renderHoleRegion(int region, int x0, int x1, int y0, int y1, int restore)
{
    const DrapeRegion *g = regionAt(region);
    if (!clipToRegion(g, x0, x1, y0, y1)) return;
    drawHole(g, x0, x1, y0, y1, restore != 0);
    reblendLabels(x0, y0, x1 - x0, y1 - y0);
    updateViewPicture(x0, y0, x1 - x0, y1 - y0);
}

void renderRegionMode(int region, int x, int y, int width, int height)
{
    int x0, x1, y0, y1;
    span(x, width, x0, x1);
    span(y, height, y0, y1);
    drawByMode(regionAt(region), x0, x1, y0, y1);
    // Labels and view are refreshed over the caller's whole rectangle, even when the region had
    // nothing to draw there.
    reblendLabels(x, y, width, height);
    updateViewPicture(x, y, width, height);
}

// Rebuilds the rectangle from the bottom up: first the model's pixels, then the rendered regions
// by rising index, so a higher index covers a lower one where they overlap.
void renderDrapeRect(int x, int y, int width, int height)
{
    unsigned char *show = getShowImageData();
    const unsigned char *model = getModelRgbData();
    int w = getImageX(), h = getImageY();
    if (!show || !model || w <= 0 || h <= 0) return;
    int x0, x1, y0, y1;
    span(x, width, x0, x1);
    span(y, height, y0, y1);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
    if (x1 <= x0 || y1 <= y0) return;
    // When both names refer to one buffer there is nothing to copy, and memcpy must not be given
    // overlapping ranges.
    if (show != model)
        for (int r = y0; r < y1; r++) {
            size_t o = (size_t(r) * w + x0) * 3;
            std::memcpy(show + o, model + o, size_t(x1 - x0) * 3);
        }
    DrapeRegion **t = getRegionPointer();
    for (int r = 0; r < getPLastRegion() && r < kMaxRegions; r++) {
        const DrapeRegion *g = t[r];
        if (!g || !g->rendered) continue;
        // Skips regions whose box misses the rectangle; a box that merely touches its edge counts
        // as a miss.
        if (int64_t(g->boxX) >= x1 || int64_t(g->boxX) + g->boxWidth <= x0 || int64_t(g->boxY) >= y1 ||
            int64_t(g->boxY) + g->boxHeight <= y0)
            continue;
        drawByMode(g, x0, x1, y0, y1);
    }
    reblendLabels(x0, y0, x1 - x0, y1 - y0);
    updateViewPicture(x0, y0, x1 - x0, y1 - y0);
}

// The end index is excluded. Each region's whole box is rebuilt with its neighbours, which keeps
// the stacking order right where regions overlap.
void renderRegions(int from, int to)
{
    DrapeRegion **t = getRegionPointer();
    from = std::max(from, 0);
    to = std::min({to, getPLastRegion(), kMaxRegions});
    for (int r = from; r < to; r++)
        if (const DrapeRegion *g = t[r]) renderDrapeRect(g->boxX, g->boxY, g->boxWidth, g->boxHeight);
}

void renderDrape() { renderDrapeRect(0, 0, getImageX(), getImageY()); }
