// The mapping grid: vectors, the lattice, the mesh and the lookup of a pixel
// in it (drape_grid.h).
#include "drape_engine/drape_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "drape_engine/qdrape.h"
#include "engine_internal.h"

namespace {

// Turns two sets of polylines, horizontal and vertical, into a mesh that takes an image pixel to a
// flat reference position. The vectors are either drawn point by point or laid out as a lattice by
// initGrid. vectorMap then crosses them, subdivides the cells and packs the result into a block of
// the region, which meshQuads unpacks for meshReference. That block is a snapshot: changed vectors
// reach the lookup only after vectorMap has run again. gridValid tells whether the block may be
// read.
struct Pt {
    double x, y;
};

// Set 0 is horizontal, anything else vertical. The slot and the count come back as references, so
// callers assign through them and change the region itself.
GridVector *&vectorSlot(DrapeRegion *g, int set, int i) { return set ? g->vertVectors[i] : g->horVectors[i]; }
int32_t &vectorCount(DrapeRegion *g, int set) { return set ? g->vertVectorCount : g->horVectorCount; }
int vectorLimit(int set) { return set ? kMaxVertVectors : kMaxHorVectors; }

DrapeRegion *regionOf(DrapeRegion **table, int region)
{
    if (!table || region < 0 || region > kMaxRegions) return nullptr;
    return table[region];
}

// Appends an empty vector and returns its index, or -1 without a region, a free slot or memory. n
// refers to the region's own count, so the final n++ both returns the old count and raises the
// stored one.
int addVector(DrapeRegion **table, int region, int set)
{
    DrapeRegion *g = regionOf(table, region);
    if (!g) return -1;
    int32_t &n = vectorCount(g, set);
    if (n < 0 || n >= vectorLimit(set)) return -1;
    auto *v = static_cast<GridVector *>(std::calloc(1, sizeof(GridVector)));
    if (!v) return -1;
    vectorSlot(g, set, n) = v;
    // addVectorPoint and finishVector take no set; they work on the one remembered here.
    g->drawingSet = set;
    return n++;
}

// Copies the points into doubles, with the count limited to the array size. A null vector gives an
// empty line, which has no segments and so crosses nothing.
std::vector<Pt> polyline(const GridVector *v)
{
    std::vector<Pt> p;
    int n = v ? std::clamp<int>(v->pointCount, 0, kMaxVectorPoints) : 0;
    p.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) p.push_back({double(v->points[2 * k]), double(v->points[2 * k + 1])});
    return p;
}

// Zero when the two directions are parallel or one of them has no length.
double cross(Pt a, Pt b) { return a.x * b.y - a.y * b.x; }
Pt sub(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt lerp(Pt a, Pt b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// The first crossing along polyline h with polyline v: positions on both
// (segment index plus parameter) and the point.
struct Crossing {
    // The whole part is the segment and the fraction the way along it: 2.25 is a quarter of the
    // way from point 2 to point 3.
    double onH, onV;
    Pt p;
};

// Walks h segment by segment and stops at the first one that is hit, taking the hit nearest its
// start. It solves A + s r = C + t q by cross products. For A = (0, 0), r = (10, 0), C = (4, -2),
// q = (0, 4), den is 40, s = 16 / 40 = 0.4 and t = 20 / 40 = 0.5, which gives the point (4, 0).
// The order of the arguments matters when the lines cross more than once.
bool firstCrossing(const std::vector<Pt> &h, const std::vector<Pt> &v, Crossing *out)
{
    for (size_t a = 0; a + 1 < h.size(); a++) {
        Pt A = h[a], r = sub(h[a + 1], A);
        bool found = false;
        double bestS = 2, bestT = 0;
        size_t bestB = 0;
        for (size_t b = 0; b + 1 < v.size(); b++) {
            Pt C = v[b], q = sub(v[b + 1], C);
            double den = cross(r, q);
            // Parallel segments have no single crossing and would divide by zero, so even
            // overlapping ones are passed over.
            if (den == 0) continue;
            Pt ac = sub(C, A);
            double s = cross(ac, q) / den, t = cross(ac, r) / den;
            const double eps = 1e-12;
            // The small margin keeps a crossing that falls on a shared vertex from being lost to
            // rounding on both neighbouring segments. The clamp below brings s and t back into 0
            // to 1.
            if (s < -eps || s > 1 + eps || t < -eps || t > 1 + eps) continue;
            s = std::clamp(s, 0.0, 1.0), t = std::clamp(t, 0.0, 1.0);
            // bestS starts at 2, above any clamped s, so the first hit is taken. On a tie the
            // earlier segment of v stays.
            if (s < bestS) bestS = s, bestT = t, bestB = b, found = true;
        }
        if (found) {
            if (out) *out = {double(a) + bestS, double(bestB) + bestT, lerp(A, h[a + 1], bestS)};
            return true;
        }
    }
    return false;
}

// The piece of a polyline between two positions, from the first to the second.
std::vector<Pt> piece(const std::vector<Pt> &p, double from, double to, Pt start, Pt end)
{
    std::vector<Pt> out{start};
    if (from <= to) {
        // Only vertices strictly between the two positions are copied, since start and end are
        // added separately. From 1.5 to 3 this adds vertex 2 alone; vertex 3 is the end point
        // itself.
        for (size_t k = static_cast<size_t>(std::floor(from)) + 1; k < p.size() && double(k) < to; k++) out.push_back(p[k]);
    } else {
        // The same walk backwards, for a line drawn against the order of the grid: from 3 to 1.5
        // it adds vertex 2. k is signed so that the loop can step below 0 and stop.
        for (long k = static_cast<long>(std::ceil(from)) - 1; k >= 0 && double(k) > to; k--) out.push_back(p[size_t(k)]);
    }
    out.push_back(end);
    return out;
}

double arcLength(const std::vector<Pt> &p)
{
    double s = 0;
    for (size_t k = 0; k + 1 < p.size(); k++) s += std::hypot(p[k + 1].x - p[k].x, p[k + 1].y - p[k].y);
    return s;
}

// d + 1 points at k / d of the arc length.
std::vector<Pt> sampleByArc(const std::vector<Pt> &p, int d)
{
    // Running length up to each point. The line must not be empty, because cum.back() is read
    // next; the pieces passed in have at least a start and an end.
    std::vector<double> cum(p.size(), 0.0);
    for (size_t k = 1; k < p.size(); k++) cum[k] = cum[k - 1] + std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y);
    double total = cum.back();
    std::vector<Pt> out;
    size_t seg = 0;
    for (int k = 0; k <= d; k++) {
        // The two ends are copied and not interpolated, so cells that share a corner get exactly
        // the same point.
        if (k == 0) {
            out.push_back(p.front());
            continue;
        }
        if (k == d) {
            out.push_back(p.back());
            continue;
        }
        // want grows with k, so seg only moves forward. The bound seg + 2 keeps seg + 1 a valid
        // index even if rounding puts want past the last length.
        double want = total * k / d;
        while (seg + 2 < p.size() && cum[seg + 1] < want) seg++;
        double len = cum[seg + 1] - cum[seg];
        // A segment without length, as when two crossings coincide, would divide by zero; its
        // start point is used instead.
        out.push_back(len > 0 ? lerp(p[seg], p[seg + 1], (want - cum[seg]) / len) : p[seg]);
    }
    return out;
}

// Plain mean over the points, not weighted by length; buildMesh sorts drawn horizontal vectors by
// it. A vector without points gives 0.
double meanY(const GridVector *v)
{
    double s = 0;
    for (int k = 0; k < v->pointCount; k++) s += v->points[2 * k + 1];
    return v->pointCount ? s / v->pointCount : 0;
}
double meanX(const GridVector *v)
{
    double s = 0;
    for (int k = 0; k < v->pointCount; k++) s += v->points[2 * k];
    return v->pointCount ? s / v->pointCount : 0;
}

constexpr int32_t kMeshMagic = 0x4d455348;
constexpr int kMeshBlock = 0;

// Start of the packed block. After it come cols + 1 doubles for U, rows + 1 for V, and then x and
// y of each mesh point. storeMesh and meshQuads must agree on this order.
struct MeshHeader {
    int32_t magic, rows, cols, d;
};

// Also copes with a half-built mesh: the patch array is allocated zeroed, so patches without
// points hold null, which free accepts. Clearing gridValid makes lookups return nothing until a
// new mesh is stored.
void freeMesh(DrapeRegion *g)
{
    for (int i = 0; i < g->patchCount && g->patches; i++) std::free(g->patches[i].points);
    std::free(g->patches);
    g->patches = nullptr;
    g->patchCount = 0;
    DrapeBlock &b = g->engineBlocks[kMeshBlock];
    std::free(b.data);
    b.data = nullptr;
    b.size = 0;
    g->gridValid = 0;
}

void freeVectors(DrapeRegion *g)
{
    for (int set = 0; set < 2; set++) {
        // The count is limited to the slots that exist before it is used as a loop bound.
        int n = std::clamp<int>(vectorCount(g, set), 0, vectorLimit(set));
        for (int i = 0; i < n; i++) {
            std::free(vectorSlot(g, set, i));
            vectorSlot(g, set, i) = nullptr;
        }
        vectorCount(g, set) = 0;
    }
    g->selectedVector = -1;
}

// The lattice of the regular type over the region's box.
bool layLattice(DrapeRegion *g, int d)
{
    int bx, by, bw, bh;
    getRegionBox(g, &bx, &by, &bw, &bh);
    // The old vectors go first, since the slots are overwritten below and their memory would be
    // lost.
    freeVectors(g);
    for (int set = 0; set < 2; set++)
        for (int i = 0; i <= d; i++) {
            auto *v = static_cast<GridVector *>(std::calloc(1, sizeof(GridVector)));
            if (!v) {
                freeVectors(g);
                return false;
            }
            vectorSlot(g, set, i) = v;
            // The count rises with each vector, so on a failed allocation freeVectors releases
            // exactly those made so far.
            vectorCount(g, set) = i + 1;
            v->pointCount = d + 1;
            for (int k = 0; k <= d; k++) {
                // Horizontal i, point k: column k, row i; vertical i, point k: column i, row k.
                int col = set ? i : k, row = set ? k : i;
                // Each position is rounded from the full width and not added up from rounded
                // steps, so errors do not pile up and the last column lands on bx + bw. With bw =
                // 100 and d = 8, column 3 is 37.5 and becomes 38.
                v->points[2 * k] = bx + static_cast<int32_t>(std::lround(double(col) * bw / d));
                v->points[2 * k + 1] = by + static_cast<int32_t>(std::lround(double(row) * bh / d));
            }
        }
    return true;
}

// Looks at the counts only, not at the positions, so initGrid keeps a lattice whose points have
// been moved.
bool isLattice(const DrapeRegion *g, int d)
{
    if (g->horVectorCount != d + 1 || g->vertVectorCount != d + 1) return false;
    for (int i = 0; i <= d; i++)
        if (!g->horVectors[i] || !g->vertVectors[i] || g->horVectors[i]->pointCount != d + 1 ||
            g->vertVectors[i]->pointCount != d + 1)
            return false;
    return true;
}

// The mesh data: for each cell (row order) (d + 1)^2 image points, then the
// reference columns U and rows V.
struct Mesh {
    // d is the number of steps along a cell side. Each cell stores its own full set of points, so
    // shared edges appear twice. With cols = 3 and d = 4, cell (1, 2) point (1, 3) has index ((3 +
    // 2) * 5 + 1) * 5 + 3 = 133.
    int rows = 0, cols = 0, d = 0;
    std::vector<double> U, V;
    std::vector<Pt> pts;  // cell (i, j) point (l, k) at ((i cols + j)(d + 1) + l)(d + 1) + k
};

// Finds the crossing of each horizontal with each vertical vector, measures the pieces between
// them to size the reference grid, and then fills each cell with points. It fails if either set
// has fewer than two vectors, a vector has fewer than two points, or any pair does not cross. Only
// m is written; the region stays unchanged.
bool buildMesh(DrapeRegion *g, Mesh &m)
{
    int d = std::clamp<int>(g->density, kMinGridDensity, kMaxGridDensity);
    int nh = g->horVectorCount, nv = g->vertVectorCount;
    if (nh < 2 || nv < 2) return false;
    std::vector<std::vector<Pt>> H, Vv;
    bool regular = g->gridType == GRID_REGULAR;
    std::vector<int> ho(static_cast<size_t>(nh)), vo(static_cast<size_t>(nv));
    std::iota(ho.begin(), ho.end(), 0);
    std::iota(vo.begin(), vo.end(), 0);
    for (int i = 0; i < nh; i++)
        if (!g->horVectors[i] || g->horVectors[i]->pointCount < 2) return false;
    for (int j = 0; j < nv; j++)
        if (!g->vertVectors[j] || g->vertVectors[j]->pointCount < 2) return false;
    if (!regular) {
        // Vectors may be drawn in any order, so they are ranked from top to bottom and from left
        // to right. Only the index lists are sorted, not the region's slots, and vectors with
        // equal means keep their drawing order.
        std::stable_sort(ho.begin(), ho.end(), [&](int a, int b) { return meanY(g->horVectors[a]) < meanY(g->horVectors[b]); });
        std::stable_sort(vo.begin(), vo.end(), [&](int a, int b) { return meanX(g->vertVectors[a]) < meanX(g->vertVectors[b]); });
    }
    for (int i : ho) H.push_back(polyline(g->horVectors[i]));
    for (int j : vo) Vv.push_back(polyline(g->vertVectors[j]));
    // Crossings.
    std::vector<Crossing> P(static_cast<size_t>(nh) * nv);
    auto at = [&](int i, int j) -> Crossing & { return P[size_t(i) * nv + j]; };
    for (int i = 0; i < nh; i++)
        for (int j = 0; j < nv; j++) {
            if (regular) {
                // In a lattice, point j of horizontal i is itself the crossing with vertical j, so
                // nothing is intersected, but the point counts have to match the size of the other
                // set.
                if (int(H[i].size()) != nv || int(Vv[j].size()) != nh) return false;
                at(i, j) = {double(j), double(i), H[i][size_t(j)]};
            } else if (!firstCrossing(H[i], Vv[j], &at(i, j))) {
                return false;
            }
        }
    // Pieces.
    auto hPiece = [&](int i, int j) {
        // Lattice pieces are straight lines between neighbouring crossings; drawn vectors keep
        // their bends.
        return regular ? std::vector<Pt>{at(i, j).p, at(i, j + 1).p}
                       : piece(H[i], at(i, j).onH, at(i, j + 1).onH, at(i, j).p, at(i, j + 1).p);
    };
    auto vPiece = [&](int i, int j) {
        return regular ? std::vector<Pt>{at(i, j).p, at(i + 1, j).p}
                       : piece(Vv[j], at(i, j).onV, at(i + 1, j).onV, at(i, j).p, at(i + 1, j).p);
    };
    m.rows = nh - 1, m.cols = nv - 1, m.d = d;
    std::vector<double> W(size_t(m.cols), 0.0), Hh(size_t(m.rows), 0.0);
    for (int j = 0; j < m.cols; j++) {
        // A column's reference width is the mean length of its pieces over all horizontal vectors.
        // Row heights are found the same way from the vertical ones.
        for (int i = 0; i < nh; i++) W[j] += arcLength(hPiece(i, j));
        W[j] /= nh;
    }
    for (int i = 0; i < m.rows; i++) {
        for (int j = 0; j < nv; j++) Hh[i] += arcLength(vPiece(i, j));
        Hh[i] /= nv;
    }
    if (g->aspect) {
        // With aspect set, all columns get the mean width and all rows the mean height, so widths
        // 40 and 60 become 50 and 50 and the total stays 100.
        double mw = std::accumulate(W.begin(), W.end(), 0.0) / m.cols;
        double mh = std::accumulate(Hh.begin(), Hh.end(), 0.0) / m.rows;
        std::fill(W.begin(), W.end(), mw);
        std::fill(Hh.begin(), Hh.end(), mh);
    }
    // The reference grid starts at the first crossing and is measured in image pixels. From x =
    // 10, widths 40 and 60 give the columns 10, 50 and 110.
    m.U.assign(size_t(m.cols) + 1, at(0, 0).p.x);
    m.V.assign(size_t(m.rows) + 1, at(0, 0).p.y);
    for (int j = 0; j < m.cols; j++) m.U[j + 1] = m.U[j] + W[j];
    for (int i = 0; i < m.rows; i++) m.V[i + 1] = m.V[i] + Hh[i];
    int n = d + 1;
    m.pts.resize(size_t(m.rows) * m.cols * n * n);
    for (int i = 0; i < m.rows; i++)
        for (int j = 0; j < m.cols; j++) {
            // The four sides are sampled at equal shares of their length, so a bent side still
            // gets evenly spaced points.
            std::vector<Pt> T = sampleByArc(hPiece(i, j), d), B = sampleByArc(hPiece(i + 1, j), d);
            std::vector<Pt> L = sampleByArc(vPiece(i, j), d), R = sampleByArc(vPiece(i, j + 1), d);
            Pt p00 = at(i, j).p, p01 = at(i, j + 1).p, p10 = at(i + 1, j).p, p11 = at(i + 1, j + 1).p;
            Pt *out = &m.pts[(size_t(i) * m.cols + j) * n * n];
            for (int l = 0; l <= d; l++)
                for (int k = 0; k <= d; k++) {
                    double u = double(k) / d, v = double(l) / d;
                    Pt c;
                    // Border points come straight from the sampled sides. Neighbouring cells
                    // sample the same piece, so they meet without gaps.
                    if (l == 0) c = T[k];
                    else if (l == d) c = B[k];
                    else if (k == 0) c = L[l];
                    else if (k == d) c = R[l];
                    else {
                        // Blends top with bottom and left with right, then subtracts the bilinear
                        // mix of the corners, which both blends contain. In the middle of a square
                        // from 0 to 10, each blend gives x = 5 and the corners give 5, so 5 + 5 -
                        // 5 = 5.
                        c.x = (1 - v) * T[k].x + v * B[k].x + (1 - u) * L[l].x + u * R[l].x -
                              ((1 - u) * (1 - v) * p00.x + u * (1 - v) * p01.x + (1 - u) * v * p10.x + u * v * p11.x);
                        c.y = (1 - v) * T[k].y + v * B[k].y + (1 - u) * L[l].y + u * R[l].y -
                              ((1 - u) * (1 - v) * p00.y + u * (1 - v) * p01.y + (1 - u) * v * p10.y + u * v * p11.y);
                    }
                    out[l * n + k] = c;
                }
        }
    return true;
}

// Packs the mesh into one block and makes rounded integer patches beside it. It overwrites the
// region's pointers without freeing them, so freeMesh has to run first, as vectorMap does.
bool storeMesh(DrapeRegion *g, const Mesh &m)
{
    int n = m.d + 1, cells = m.rows * m.cols;
    size_t bytes = sizeof(MeshHeader) + sizeof(double) * (m.U.size() + m.V.size() + 2 * m.pts.size());
    auto *block = static_cast<unsigned char *>(std::malloc(bytes));
    auto *patches = static_cast<GridPatch *>(std::calloc(size_t(cells), sizeof(GridPatch)));
    if (!block || !patches) {
        std::free(block);
        std::free(patches);
        return false;
    }
    MeshHeader h{kMeshMagic, m.rows, m.cols, m.d};
    std::memcpy(block, &h, sizeof h);
    auto *dp = reinterpret_cast<double *>(block + sizeof h);
    for (double u : m.U) *dp++ = u;
    for (double v : m.V) *dp++ = v;
    for (const Pt &p : m.pts) *dp++ = p.x, *dp++ = p.y;
    // The region owns the block and the patch array from here on, before the patch points are
    // allocated. If one of those allocations fails, the caller's freeMesh can release everything.
    g->engineBlocks[kMeshBlock] = {block, bytes};
    g->patches = patches;
    g->patchCount = cells;
    for (int c = 0; c < cells; c++) {
        patches[c].columns = n;
        patches[c].rows = n;
        patches[c].points = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * 2 * n * n));
        if (!patches[c].points) return false;
        for (int k = 0; k < n * n; k++) {
            const Pt &p = m.pts[size_t(c) * n * n + k];
            // Only the patches are rounded to whole pixels; the block keeps the exact values for
            // the lookup.
            patches[c].points[2 * k] = static_cast<int32_t>(std::lround(p.x));
            patches[c].points[2 * k + 1] = static_cast<int32_t>(std::lround(p.y));
        }
    }
    return true;
}

// The horizontal line has to be the first argument of firstCrossing, as in buildMesh. Vectors of
// the other set with fewer than two points do not count against v, and an empty other set makes
// the result true.
bool crossesAll(const GridVector *v, DrapeRegion *g, int otherSet, bool vIsHorizontal)
{
    std::vector<Pt> a = polyline(v);
    for (int k = 0; k < vectorCount(g, otherSet); k++) {
        const GridVector *o = vectorSlot(g, otherSet, k);
        if (!o || o->pointCount < 2) continue;
        std::vector<Pt> b = polyline(o);
        if (!(vIsHorizontal ? firstCrossing(a, b, nullptr) : firstCrossing(b, a, nullptr))) return false;
    }
    return true;
}

}  // namespace

int addHorVector(DrapeRegion **table, int region) { return addVector(table, region, 0); }
int addVertVector(DrapeRegion **table, int region) { return addVector(table, region, 1); }

// The index belongs to the set of the latest addHorVector or addVertVector call on this region.
// Returns false, with nothing stored, once the vector is full.
bool addVectorPoint(DrapeRegion **table, int region, int vector, int x, int y)
{
    DrapeRegion *g = regionOf(table, region);
    if (!g) return false;
    int set = g->drawingSet ? 1 : 0;
    if (vector < 0 || vector >= vectorCount(g, set)) return false;
    GridVector *v = vectorSlot(g, set, vector);
    if (!v || v->pointCount < 0 || v->pointCount >= kMaxVectorPoints) return false;
    v->points[2 * v->pointCount] = x;
    v->points[2 * v->pointCount + 1] = y;
    v->pointCount++;
    return true;
}

// Drops the last vector of the current set if it has fewer than two points, since it has no
// segment to cross and would make buildMesh fail.
void finishVector(DrapeRegion *g)
{
    if (!g) return;
    int set = g->drawingSet ? 1 : 0;
    int n = vectorCount(g, set);
    if (n > 0 && (!vectorSlot(g, set, n - 1) || vectorSlot(g, set, n - 1)->pointCount < 2)) deleteVector(g, set, n - 1);
}

// Closes the gap, so the vectors behind the deleted one move down by one index. The mesh is not
// rebuilt here.
void deleteVector(DrapeRegion *g, int set, int index)
{
    if (!g || (set != 0 && set != 1)) return;
    int32_t &n = vectorCount(g, set);
    if (index < 0 || index >= n) return;
    std::free(vectorSlot(g, set, index));
    for (int i = index; i + 1 < n; i++) vectorSlot(g, set, i) = vectorSlot(g, set, i + 1);
    vectorSlot(g, set, n - 1) = nullptr;
    n--;
    // n is already the new count. With four vectors and number 3 selected, a deletion leaves n = 3
    // and the selection, now past the end, is cleared.
    if (g->selectedSet == set && g->selectedVector >= n) g->selectedVector = -1;
}

void freeAllGridData(DrapeRegion *g)
{
    if (!g) return;
    freeVectors(g);
    freeMesh(g);
    std::free(g->gridRecords);
    g->gridRecords = nullptr;
    g->gridRecordCount = 0;
}

// For the regular type a lattice is laid only if none of the current density exists; other types
// use the vectors as they are. If laying fails, the old mesh goes too, since its vectors have been
// freed.
bool initGrid(DrapeRegion *g)
{
    if (!g) return false;
    if (g->gridType == GRID_REGULAR) {
        int d = std::clamp<int>(g->density, kMinGridDensity, kMaxGridDensity);
        if (!isLattice(g, d) && !layLattice(g, d)) {
            freeMesh(g);
            return false;
        }
    }
    return vectorMap(g);
}

// The old mesh is dropped before anything is built, so a failure leaves the region with no mesh
// and gridValid at 0. The flag is set last, once the block and all patches are complete.
bool vectorMap(DrapeRegion *g)
{
    if (!g) return false;
    freeMesh(g);
    Mesh m;
    if (!buildMesh(g, m)) return false;
    if (!storeMesh(g, m)) {
        freeMesh(g);
        return false;
    }
    g->gridValid = 1;
    return true;
}

// Returns how many vectors were removed. Both passes delete from the highest index down, because
// deleteVector shifts the later ones and would upset indices still to be visited.
int deleteIncorrectVectors(DrapeRegion *g)
{
    if (!g) return 0;
    int removed = 0;
    for (int set = 0; set < 2; set++)
        for (int i = vectorCount(g, set) - 1; i >= 0; i--)
            if (!vectorSlot(g, set, i) || vectorSlot(g, set, i)->pointCount < 2) {
                deleteVector(g, set, i);
                removed++;
            }
    if (g->gridType == GRID_VECTORS) {
        // Horizontal vectors first, against every vertical one; then the
        // vertical ones against the horizontal vectors left, so that one
        // stray vector does not take the good ones of the other set along.
        for (int set = 0; set < 2; set++) {
            std::vector<bool> bad;
            // The whole set is judged before any of it is deleted, so the entries of bad match the
            // indices used in the loop below.
            for (int i = 0; i < vectorCount(g, set); i++) bad.push_back(!crossesAll(vectorSlot(g, set, i), g, 1 - set, set == 0));
            for (int i = vectorCount(g, set) - 1; i >= 0; i--)
                if (bad[size_t(i)]) {
                    deleteVector(g, set, i);
                    removed++;
                }
        }
    }
    return removed;
}

// ---- lookup ------------------------------------------------------------------

std::vector<MeshQuad> meshQuads(const DrapeRegion *g)
{
    std::vector<MeshQuad> out;
    // An empty list stands for any mesh that cannot be read: no region, gridValid not set, a
    // missing block, or a header or size that does not fit.
    if (!g || !g->gridValid) return out;
    const DrapeBlock &b = g->engineBlocks[kMeshBlock];
    if (!b.data || b.size < sizeof(MeshHeader)) return out;
    MeshHeader h;
    std::memcpy(&h, b.data, sizeof h);
    if (h.magic != kMeshMagic || h.rows <= 0 || h.cols <= 0 || h.d < 1) return out;
    int n = h.d + 1;
    // The size is worked out again from the header before any pointer is set into the data. One
    // cell with d = 1 needs 16 + 8 * (2 + 2 + 8) = 112 bytes.
    size_t want = sizeof h + sizeof(double) * (size_t(h.cols) + 1 + size_t(h.rows) + 1 + 2 * size_t(h.rows) * h.cols * n * n);
    if (b.size != want) return out;
    const auto *dp = reinterpret_cast<const double *>(static_cast<const unsigned char *>(b.data) + sizeof h);
    const double *U = dp, *V = dp + h.cols + 1, *P = V + h.rows + 1;
    out.reserve(size_t(h.rows) * h.cols * h.d * h.d);
    for (int i = 0; i < h.rows; i++)
        for (int j = 0; j < h.cols; j++) {
            const double *c = P + 2 * (size_t(i) * h.cols + j) * n * n;
            for (int l = 0; l < h.d; l++)
                for (int k = 0; k < h.d; k++) {
                    MeshQuad q;
                    // The corners run round the quad: top left, top right, bottom right, bottom
                    // left. So e goes from corner 0 to 1 and f from corner 0 to 3.
                    const int idx[4] = {l * n + k, l * n + k + 1, (l + 1) * n + k + 1, (l + 1) * n + k};
                    for (int e = 0; e < 4; e++) q.ix[e] = c[2 * idx[e]], q.iy[e] = c[2 * idx[e] + 1];
                    // Splits the cell's reference range evenly: for 10 to 50 with d = 4, k = 1
                    // covers 20 to 30.
                    double u0 = U[j] + (U[j + 1] - U[j]) * k / h.d, u1 = U[j] + (U[j + 1] - U[j]) * (k + 1) / h.d;
                    double v0 = V[i] + (V[i + 1] - V[i]) * l / h.d, v1 = V[i] + (V[i + 1] - V[i]) * (l + 1) / h.d;
                    q.u0 = u0, q.du = u1 - u0, q.v0 = v0, q.dv = v1 - v0;
                    // A parallelogram: p = a + s e + t f exactly.
                    double ex = q.ix[1] - q.ix[0], ey = q.iy[1] - q.iy[0], fx = q.ix[3] - q.ix[0], fy = q.iy[3] - q.iy[0];
                    // g is the bilinear rest in p = a + s e + t f + s t g. It is zero when
                    // opposite sides are equal, and then s and t follow from a linear system.
                    double gx = q.ix[0] - q.ix[1] + q.ix[2] - q.ix[3], gy = q.iy[0] - q.iy[1] + q.iy[2] - q.iy[3];
                    double det = ex * fy - ey * fx, size = std::fabs(ex) + std::fabs(ey) + std::fabs(fx) + std::fabs(fy);
                    // The limit scales with the side lengths, so large and small quads are judged
                    // alike. A quad with det = 0 has no inverse and is not treated as affine.
                    q.affine = det != 0 && std::fabs(gx) + std::fabs(gy) <= 1e-9 * size;
                    if (q.affine) {
                        // The inverse of the 2 x 2 system, written out so that s = sx x + sy y +
                        // sa, and t likewise.
                        q.sx = fy / det, q.sy = -fx / det, q.sa = -(fy * q.ix[0] - fx * q.iy[0]) / det;
                        q.tx = -ey / det, q.ty = ex / det, q.ta = -(ex * q.iy[0] - ey * q.ix[0]) / det;
                    } else {
                        q.sx = q.sy = q.sa = q.tx = q.ty = q.ta = 0;
                    }
                    // An axis-aligned rectangle equal to its reference: every
                    // reference point rounds to the pixel centre itself.
                    auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-7; };
                    q.identity = q.affine && same(q.iy[0], q.iy[1]) && same(q.ix[0], q.ix[3]) && same(q.ix[1], q.ix[2]) &&
                                 same(q.iy[2], q.iy[3]) && same(q.u0, q.ix[0]) && same(q.du, q.ix[1] - q.ix[0]) &&
                                 same(q.v0, q.iy[0]) && same(q.dv, q.iy[3] - q.iy[0]);
                    double ax = q.ix[0], ay = q.iy[0];
                    q.ex = ex, q.ey = ey, q.fx = fx, q.fy = fy, q.gx = gx, q.gy = gy;
                    // Eliminating s leaves k2 t^2 + k1 t + k0 = 0. k2 depends on the quad alone;
                    // k1 and k0 are linear in the pixel and are kept as a constant, an x factor
                    // and a y factor. When k2 is 0 the equation is no longer quadratic, so inv2k2
                    // is set to 0 instead of dividing.
                    q.k2 = gx * fy - gy * fx;
                    q.k2x4 = 4 * q.k2;
                    q.inv2k2 = q.k2 != 0 ? 1 / (2 * q.k2) : 0;
                    q.k1a = ex * fy - ey * fx - ax * gy + ay * gx, q.k1x = gy, q.k1y = -gx;
                    q.k0a = ay * ex - ax * ey, q.k0x = ey, q.k0y = -ex;
                    // For s and t within 0 to 1 a point is a weighted mean of the corners, so the
                    // quad lies wholly inside this box.
                    q.minX = std::min({q.ix[0], q.ix[1], q.ix[2], q.ix[3]});
                    q.maxX = std::max({q.ix[0], q.ix[1], q.ix[2], q.ix[3]});
                    q.minY = std::min({q.iy[0], q.iy[1], q.iy[2], q.iy[3]});
                    q.maxY = std::max({q.iy[0], q.iy[1], q.iy[2], q.iy[3]});
                    out.push_back(q);
                }
        }
    return out;
}

// Tests the pixel centre, hence the + 0.5, and takes the first quad in cell order that accepts it.
// Returns false, with the outputs untouched, if none does or there is no valid mesh. The quad list
// is built anew on each call, so code that looks up many pixels does better to call meshQuads once
// and keep the result.
bool meshReference(const DrapeRegion *g, int x, int y, int64_t *rx256, int64_t *ry256)
{
    for (const MeshQuad &q : meshQuads(g))
        if (double sv, tv; quadST(q, x + 0.5, y + 0.5, &sv, &tv)) {
            int64_t a, b;
            quadRef256(q, sv, tv, &a, &b);
            if (rx256) *rx256 = a;
            if (ry256) *ry256 = b;
            return true;
        }
    return false;
}
