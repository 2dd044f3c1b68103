// mantel's region editor without X (drape/regions.h).
#include "drape/regions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drape/configuration.h"
#include "drape/undo.h"
#include "drape/view_logic.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"

namespace {

// Edits outlines as lists of image points and sends rendering and repainting out through gHooks.
// Finished regions fill slots 0 to count - 1 of the region table; the polygon being drawn sits in
// slot count until finishPolygon raises the count. The editing calls keep a copy of an outline's
// first point as pair n, so that segment k runs from pair k to pair k + 1 without a wrap. A vertex
// drag calls grabVertices, computeDirtyRects(false), moveGrabbedVertices and
// releaseGrabbedVertices in that order; the grabbed flags and gEditor carry its state from one
// call to the next.
RegionEditorHooks gHooks;
RegionEditor gEditor;
int gOwnMode = NoModel;

DrapeRegion *regionAt(int i)
{
    // The upper bound is inclusive: slot kMaxRegions exists too, and deleteRegion writes null
    // there after shifting the table down.
    return i >= 0 && i <= kMaxRegions ? getRegionPointer()[i] : nullptr;
}

// Loops over an outline take their bound from here, so a count out of range in a region cannot
// lead them past the point array.
int points(const DrapeRegion *g) { return std::clamp<int>(g->pointCount, 0, kMaxRegionPoints); }

void repaint(int x, int y, int w, int h)
{
    if (gHooks.repaintImageRect) gHooks.repaintImageRect(x, y, w, h);
}
void repaintRect(const DrapeRect &r) { repaint(r.x, r.y, r.width, r.height); }
void repaintBox(const DrapeRegion *g) { repaint(g->boxX - 3, g->boxY - 3, g->boxWidth + 7, g->boxHeight + 7); }
void redraw()
{
    if (gHooks.redrawView) gHooks.redrawView();
}
void select(int region)
{
    // Without the hook only the index changes; with it the old region's outline can be repainted
    // as well.
    if (gHooks.selectRegion) gHooks.selectRegion(region);
    else setRegionSelected(region);
}

// Outlines of a loaded file may hold any 32-bit coordinates: squares of
// their differences need 65 bits, their sums 67.
__extension__ typedef __int128 Wide;
Wide sq(long long v) { return static_cast<Wide>(v) * v; }

double squaredDistance(int ax, int ay, int bx, int by)
{
    double dx = static_cast<double>(ax) - bx, dy = static_cast<double>(ay) - by;
    return dx * dx + dy * dy;
}

// The tolerance is squared instead of taking a root, and a point exactly at the tolerance still
// counts as near.
bool near(int ax, int ay, int bx, int by, double tol) { return squaredDistance(ax, ay, bx, by) <= tol * tol; }

int originLen(int ax, int ay, int bx, int by)
{
    // The length is cut to whole pixels and capped at the largest int, because converting a larger
    // double to int is undefined.
    return static_cast<int>(std::min(std::sqrt(squaredDistance(ax, ay, bx, by)), 2147483647.0));
}

}  // namespace

void setRegionEditorHooks(const RegionEditorHooks &hooks) { gHooks = hooks; }
const RegionEditorHooks &regionEditorHooks() { return gHooks; }
int regionEditorMode() { return gHooks.getMode ? gHooks.getMode() : gOwnMode; }
void regionEditorSetMode(int mode)
{
    if (gHooks.setMode) {
        gHooks.setMode(mode);
        return;
    }
    gOwnMode = mode;
    // With no mode hook this file does the clean-up itself: going to NoRegions also sets the
    // region data up afresh.
    if (mode == NoRegions) initAgainRegionDataNoGUI();
}

RegionEditor &regionEditor() { return gEditor; }

void resetRegionEditorState()
{
    // The lock is left as it was; only the state of a running drag or edit goes back to idle,
    // where -1 means no region.
    gEditor.dragRegion = -1;
    gEditor.firstGrabbed = -1;
    gEditor.floodEditing = false;
    gEditor.overlaySuppressed = false;
    gEditor.textureDrag = gEditor.textureMoved = false;
}

bool outlineClosed(const DrapeRegion *g)
{
    // The count is checked before it is used as an index, since pair n is read below. An outline
    // of no points passes, as pair 0 is then compared with itself.
    if (!g || g->pointCount < 0 || g->pointCount > kMaxRegionPoints) return false;
    int n = g->pointCount;
    return g->points[2 * n] == g->points[0] && g->points[2 * n + 1] == g->points[1];
}

// ---- coordinates ----

ImagePoint imagePointOf(int ex, int ey)
{
    double z = getZoom();
    // A zoom of zero or less counts as 1, so the division below is always defined.
    if (z <= 0) z = 1;
    // The casts cut toward zero. At zoom 2 with no scroll or offset, window x 101 gives image x
    // 50, and window x -1 gives 0, not -1.
    return {static_cast<int>((ex + getSbx() - getImageXoffset()) / z),
            static_cast<int>((ey + getSby() - getImageYoffset()) / z)};
}

// The far edges count as inside: x equal to the image width passes, so code that reads a pixel at
// such a point has to clamp it first.
bool outsideImage(int x, int y) { return x < 0 || x > getImageX() || y < 0 || y > getImageY(); }

double pickTolerance()
{
    // The reach is 6 screen pixels turned into image pixels, but at least 1: zoom 0.5 gives 12,
    // zoom 3 gives 2, and from zoom 6 upwards it stays 1.
    double z = getZoom();
    return z > 0 ? std::max(6.0 / z, 1.0) : 6.0;
}

// ---- finding ----

VertexHit findNearVertex(int x, int y)
{
    VertexHit hit;
    double tol = pickTolerance();
    int selected = getRegionSelected();
    bool reached = false;
    // A hit does not end the search until the selected region has been tested, and later hits
    // replace earlier ones. With region 5 selected and vertices in reach in 7 and 5, the answer is
    // 5; with vertices in 7 and 2 only, it is 7. With nothing selected the lowest region wins.
    // Grabbed regions are left out, so a dragged vertex does not snap to itself.
    for (int r = getPLastRegion() - 1; r >= 0; r--) {
        if (r == selected) reached = true;
        const DrapeRegion *g = regionAt(r);
        if (g && g->polygon && !g->grabbed)
            for (int k = 0; k < points(g); k++)
                if (near(g->points[2 * k], g->points[2 * k + 1], x, y, tol)) hit = {r, k};
        if (hit.region >= 0 && reached) break;
    }
    return hit;
}

int hitRegion(int x, int y)
{
    int best = -1;
    long long bestMeasure = LLONG_MAX;
    for (int r = getPLastRegion() - 1; r >= 0; r--) {
        const DrapeRegion *g = regionAt(r);
        if (!g) continue;
        if (!(g->boxX < x && x < g->boxX + g->boxWidth && g->boxY < y && y < g->boxY + g->boxHeight)) continue;
        if (!pixelOn(&g->mask, x - g->boxX, y - g->boxY)) continue;
        // A flood region under the point wins at once, even over a polygon already noted from a
        // higher slot.
        if (!g->polygon) return r;
        for (int k = 0; k < points(g); k++) {
            long long ax = g->points[2 * k], ay = g->points[2 * k + 1];
            long long bx = g->points[2 * k + 2], by = g->points[2 * k + 3];
            // This is twice the dot product of the vectors from the point to the segment's two
            // ends, with its sign turned. For the segment (0,0)-(10,0) and the point (5,1) it is
            // 100 - 26 - 26 = 48, for (5,20) it is -750, taken as 750. The smallest size decides
            // between overlapping polygons.
            Wide w = sq(ax - bx) + sq(ay - by) - sq(ax - x) - sq(ay - y) - sq(bx - x) - sq(by - y);
            if (w < 0) w = -w;
            long long m = w > LLONG_MAX ? LLONG_MAX : static_cast<long long>(w);
            // On equal measures the later candidate wins, which is the region in the lower slot,
            // as the loop runs downwards.
            if (m <= bestMeasure) {
                bestMeasure = m;
                best = r;
            }
        }
    }
    return best;
}

// ---- drawing ----

DrapeRegion *drawingRegion() { return getDrawingRegion() ? regionAt(getPLastRegion()) : nullptr; }

bool startPolygon()
{
    int index = initNextRegion(1);
    if (index < 0) return false;
    DrapeRegion *g = regionAt(index);
    for (auto &m : g->maps) m.colour.pixel = 0x808080;
    select(index);
    // The snapshot needs the slot filled, so it comes after initNextRegion; the mode changes last,
    // when the region is ready to take points.
    takeSnapshot(index, kSnapCreate);
    regionEditorSetMode(DrawPolygon);
    return true;
}

bool appendPolygonPoint(int x, int y)
{
    DrapeRegion *g = drawingRegion();
    // The limit leaves room for the closing copy: the highest new point is pair kMaxRegionPoints -
    // 1, and its copy of the first point goes to pair kMaxRegionPoints.
    if (!g || g->pointCount >= kMaxRegionPoints) return false;
    takeSnapshot(getPLastRegion(), kSnapRegion);
    int n = g->pointCount;
    g->points[2 * n] = x;
    g->points[2 * n + 1] = y;
    g->pointCount = n + 1;
    g->points[2 * (n + 1)] = g->points[0];
    g->points[2 * (n + 1) + 1] = g->points[1];
    // The rubber line starts here. It has to be erased before this call, while lastX and lastY
    // still hold the start it was drawn from.
    gEditor.lastX = x;
    gEditor.lastY = y;
    return true;
}

bool dropLastPoint()
{
    DrapeRegion *g = drawingRegion();
    // The first point cannot be dropped this way; abandonPolygon is the way to give up the whole
    // polygon.
    if (!g || g->pointCount <= 1) return false;
    // The closing copy takes the dropped point's place. With three points the count becomes 2,
    // pair 2 becomes a copy of pair 0, and pair 1 is the new end of the rubber line.
    int n = --g->pointCount;
    g->points[2 * n] = g->points[0];
    g->points[2 * n + 1] = g->points[1];
    gEditor.lastX = g->points[2 * (n - 1)];
    gEditor.lastY = g->points[2 * (n - 1) + 1];
    redraw();
    return true;
}

void finishPolygon()
{
    int index = getPLastRegion();
    DrapeRegion *g = drawingRegion();
    if (!g) return;
    takeSnapshot(index, kSnapRegion);
    int n = g->pointCount;
    g->points[2 * n] = g->points[0];
    g->points[2 * n + 1] = g->points[1];
    // The mask is built while the region is still the drawing one. Then the flag is cleared and
    // the count raised before the mode changes, so a mode hook already finds a finished region in
    // the table.
    makeVectorBitmap(g, getZoom(), nullptr);
    setDrawingRegion(false);
    setPLastRegion(index + 1);
    regionEditorSetMode(EditRegions);
}

void abandonPolygon()
{
    int index = getPLastRegion();
    if (!drawingRegion()) return;
    // The snapshot has to come before the data is freed. The count stays as it is, because an
    // unfinished polygon was never counted.
    takeSnapshot(index, kSnapDelete);
    freeRegionData(index);
    setDrawingRegion(false);
    setRegionSelected(-1);
    select(-1);
    regionEditorSetMode(getPLastRegion() == 0 ? NoRegions : EditRegions);
    redraw();
}

bool followOutline()
{
    DrapeRegion *g = drawingRegion();
    if (!g || !g->polygon || g->pointCount < 2) return false;
    int n = g->pointCount;
    int lx = g->points[2 * (n - 1)], ly = g->points[2 * (n - 1) + 1];
    // The last two points are matched to vertices of finished outlines, as the polygon being drawn
    // lies beyond the slots searched. The search runs from the last point to the one before it.
    VertexHit start = findNearVertex(lx, ly);
    VertexHit goal = findNearVertex(g->points[2 * (n - 2)], g->points[2 * (n - 2) + 1]);
    if (start.region < 0 || goal.region < 0) return false;
    if (start.region == goal.region && start.point == goal.point) return false;
    DrapeRegion **t = getRegionPointer();
    int count = getPLastRegion();
    auto px = [&](int r, int k) { return t[r]->points[2 * k]; };
    auto py = [&](int r, int k) { return t[r]->points[2 * k + 1]; };
    int gx = px(goal.region, goal.point), gy = py(goal.region, goal.point);
    struct Node {
        int region, point, cost, pred;  // pred: index in the closed list
    };
    constexpr size_t kListSize = 600;
    // A shortest-path search by summed segment length. The cheapest open node moves to the closed
    // list, and both lists stop at kListSize, so a very large set of outlines ends without a route
    // instead of stalling the editor.
    std::vector<Node> open{{start.region, start.point, 0, -1}}, closed;
    int found = -1;
    while (!open.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < open.size(); i++)
            if (open[i].cost < open[best].cost) best = i;
        if (closed.size() >= kListSize) break;
        Node cur = open[best];
        open.erase(open.begin() + static_cast<long>(best));
        closed.push_back(cur);
        int ci = static_cast<int>(closed.size()) - 1;
        int cx = px(cur.region, cur.point), cy = py(cur.region, cur.point);
        // The goal is compared by coordinates, so it counts as reached through any region that has
        // a vertex there.
        if (cx == gx && cy == gy) {
            found = ci;
            break;
        }
        for (int r = 0; r < count; r++) {
            const DrapeRegion *o = t[r];
            if (!o || !o->polygon) continue;
            int on = points(o);
            for (int j = 0; j < on; j++) {
                // This is where the route changes from one region to another: every polygon with a
                // vertex at exactly this place offers its two neighbours along the outline.
                // Vertices that are only close do not connect.
                if (o->points[2 * j] != cx || o->points[2 * j + 1] != cy) continue;
                for (int nb : {(j + 1) % on, (j + on - 1) % on}) {
                    bool isClosed = false;
                    for (const Node &c : closed)
                        if (c.region == r && c.point == nb) isClosed = true;
                    if (isClosed) continue;
                    int cost = cur.cost + originLen(cx, cy, o->points[2 * nb], o->points[2 * nb + 1]);
                    auto it = std::find_if(open.begin(), open.end(),
                                           [&](const Node &x) { return x.region == r && x.point == nb; });
                    if (it != open.end()) {
                        if (cost < it->cost) *it = {r, nb, cost, ci};
                    } else if (open.size() < kListSize) {
                        open.push_back({r, nb, cost, ci});
                    }
                }
            }
        }
    }
    if (found < 0) return false;
    // The way from the goal (near the older point) back to the start (near
    // the last point), without its two ends.
    std::vector<std::pair<int, int>> way;
    for (int i = closed[found].pred; i >= 0 && closed[i].pred >= 0; i = closed[i].pred)
        way.push_back({px(closed[i].region, closed[i].point), py(closed[i].region, closed[i].point)});
    // An empty route means the two vertices are neighbours or share one place; the polygon then
    // stays as it is and no snapshot is taken.
    if (way.empty()) return false;
    takeSnapshot(getPLastRegion(), kSnapRegion);
    int m = n - 1;  // the last point goes and comes back after the way
    for (const auto &p : way) {
        // With 5 points and a route of 3, the route goes into pairs 4, 5 and 6, the last point
        // returns as pair 7 and the closing copy is pair 8. When the outline is full the rest of
        // the route is cut, leaving room for those two.
        if (m >= kMaxRegionPoints - 1) break;
        g->points[2 * m] = p.first;
        g->points[2 * m + 1] = p.second;
        m++;
    }
    g->points[2 * m] = lx;
    g->points[2 * m + 1] = ly;
    g->pointCount = m + 1;
    g->points[2 * (m + 1)] = g->points[0];
    g->points[2 * (m + 1) + 1] = g->points[1];
    redraw();
    return true;
}

// ---- editing ----

int grabVertices(int x, int y, bool all)
{
    double tol = pickTolerance();
    int grabbed = 0;
    gEditor.firstGrabbed = -1;
    for (int r = getPLastRegion() - 1; r >= 0; r--) {
        DrapeRegion *g = regionAt(r);
        if (!g || !g->polygon) continue;
        int point = -1;
        // The last vertex in reach is taken, not the nearest, so one region gives at most one
        // grabbed point.
        for (int k = 0; k < points(g); k++)
            if (near(g->points[2 * k], g->points[2 * k + 1], x, y, tol)) point = k;
        if (point < 0) continue;
        takeSnapshot(r, kSnapRegion);
        g->grabbed = 1;
        g->grabbedPoint = point;
        grabbed++;
        if (gEditor.firstGrabbed < 0) gEditor.firstGrabbed = r;
        // Without all, only the highest region with a vertex in reach is grabbed; with it, corners
        // shared by several regions move together.
        if (!all) break;
    }
    gEditor.grabbedVertices = grabbed;
    return grabbed;
}

void computeDirtyRects(bool after)
{
    for (int r = 0; r < getPLastRegion(); r++) {
        DrapeRegion *g = regionAt(r);
        if (!g || !g->grabbed || g->pointCount < 1) continue;
        int n = points(g), k = std::clamp<int>(g->grabbedPoint, 0, n - 1);
        // Moving a vertex changes only its two segments, so the vertex and its neighbours bound
        // the change. For point 0 of 4 these are 3, 0 and 1. The box grows by 6 on each side: x
        // from 10 to 30 gives 4 with width 32.
        int ks[3] = {(k + n - 1) % n, k, (k + 1) % n};
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
        for (int i : ks) {
            x0 = std::min(x0, g->points[2 * i]);
            x1 = std::max(x1, g->points[2 * i]);
            y0 = std::min(y0, g->points[2 * i + 1]);
            y1 = std::max(y1, g->points[2 * i + 1]);
        }
        DrapeRect rect{x0 - 6, y0 - 6, x1 - x0 + 12, y1 - y0 + 12};
        (after ? g->newDirtyRect : g->dirtyRect) = rect;
    }
}

void moveGrabbedVertices(int x, int y)
{
    for (int r = 0; r < getPLastRegion(); r++) {
        DrapeRegion *g = regionAt(r);
        if (!g || !g->grabbed || g->grabbedPoint < 0 || g->grabbedPoint >= points(g)) continue;
        g->points[2 * g->grabbedPoint] = x;
        g->points[2 * g->grabbedPoint + 1] = y;
        // Point 0 has its closing copy at pair pointCount; both must move or the last segment
        // would end at the old place.
        if (g->grabbedPoint == 0) {
            g->points[2 * g->pointCount] = x;
            g->points[2 * g->pointCount + 1] = y;
        }
    }
}

void releaseGrabbedVertices()
{
    gEditor.dragRegion = -1;
    // This must run before the loop, which clears the grabbed flags that select the regions to
    // measure.
    computeDirtyRects(true);
    for (int r = 0; r < getPLastRegion(); r++) {
        DrapeRegion *g = regionAt(r);
        if (!g || !g->grabbed) continue;
        g->grabbed = 0;
        int changed = 0;
        makeVectorBitmap(g, getZoom(), &changed);
        if (changed) {
            repaintRect(g->dirtyRect);
            repaintRect(g->newDirtyRect);
            if (g->rendered && gHooks.renderRegion) gHooks.renderRegion(r);
        } else {
            const DrapeRect &n = g->newDirtyRect;
            repaint(n.x - 2, n.y - 2, n.width + 4, n.height + 4);
        }
    }
}

bool moveRegion(int region, int dx, int dy)
{
    DrapeRegion *g = regionAt(region);
    if (!g) return false;
    int w = getImageX(), h = getImageY();
    for (int k = 0; k <= points(g); k++) {
        long long x = static_cast<long long>(g->points[2 * k]) + dx, y = static_cast<long long>(g->points[2 * k + 1]) + dy;
        // The whole move is refused if one point would leave the image, and nothing has been
        // changed by then. The test is in long long, so the int additions below cannot overflow.
        // Since x must stay below the width, an outline that spans 0 to the width cannot be moved
        // at all.
        if (x < 0 || x >= w || y < 0 || y >= h) return false;
    }
    for (int k = 0; k <= points(g); k++) {
        g->points[2 * k] += dx;
        g->points[2 * k + 1] += dy;
    }
    return true;
}

void finishMoveRegion(int region)
{
    DrapeRegion *g = regionAt(region);
    if (!g || !g->grabbed) return;
    g->grabbed = 0;
    // The dirty rectangle still holds the box from before the move. The model is restored there
    // before the region is rendered, because the two places may overlap.
    if (g->rendered && gHooks.restoreModelRect)
        gHooks.restoreModelRect(g->dirtyRect.x, g->dirtyRect.y, g->dirtyRect.width, g->dirtyRect.height);
    makeVectorBitmap(g, getZoom(), nullptr);
    g->newDirtyRect = {g->boxX, g->boxY, g->boxWidth, g->boxHeight};
    DrapeRect old = g->dirtyRect;
    repaint(old.x - 3, old.y - 3, old.width + 7, old.height + 7);
    if (g->rendered && gHooks.renderRegion) gHooks.renderRegion(region);
    repaintBox(g);
}

bool insertOutlinePoint(int x, int y)
{
    if (outsideImage(x, y) || getPLastRegion() == 0) return false;
    int bestRegion = -1, bestSegment = -1;
    long long best = LLONG_MAX;
    for (int r = 0; r < getPLastRegion(); r++) {
        const DrapeRegion *g = regionAt(r);
        if (!g || !g->polygon) continue;
        for (int k = 0; k < points(g); k++) {
            int ax = g->points[2 * k], ay = g->points[2 * k + 1], bx = g->points[2 * k + 2], by = g->points[2 * k + 3];
            // The measure is the detour made by passing through the new point. For the segment
            // (0,0)-(10,0), the point (5,0) gives 5 + 5 - 10 = 0 and (5,12) gives 13 + 13 - 10 =
            // 16. There is no upper limit, so a click far from all outlines still adds a point to
            // the best one.
            long long m = std::llabs(static_cast<long long>(originLen(ax, ay, x, y)) + originLen(x, y, bx, by) -
                                     originLen(ax, ay, bx, by));
            if (m <= best) {
                best = m;
                bestRegion = r;
                bestSegment = k;
            }
        }
    }
    DrapeRegion *g = regionAt(bestRegion);
    if (!g || g->pointCount >= kMaxRegionPoints) return false;
    takeSnapshot(bestRegion, kSnapRegion);
    int n = g->pointCount;
    // Points k + 1 .. n (the closing copy included) move up by one.
    std::memmove(&g->points[2 * (bestSegment + 2)], &g->points[2 * (bestSegment + 1)],
                 sizeof(int32_t) * 2 * static_cast<size_t>(n - bestSegment));
    g->points[2 * (bestSegment + 1)] = x;
    g->points[2 * (bestSegment + 1) + 1] = y;
    g->pointCount = n + 1;
    makeVectorBitmap(g, getZoom(), nullptr);
    if (g->rendered && gHooks.renderRegion) gHooks.renderRegion(bestRegion);
    repaintBox(g);
    return true;
}

int deleteGrabbedPoints()
{
    int removed = 0;
    for (int r = 0; r < getPLastRegion(); r++) {
        DrapeRegion *g = regionAt(r);
        if (!g || !g->grabbed) continue;
        g->grabbed = 0;
        // A triangle keeps its points, as two would enclose no area; its grab is released all the
        // same.
        if (g->pointCount <= 3) continue;
        takeSnapshot(r, kSnapRegion);
        int n = g->pointCount, k = std::clamp<int>(g->grabbedPoint, 0, n - 1);
        DrapeRect before{g->boxX, g->boxY, g->boxWidth, g->boxHeight};
        std::memmove(&g->points[2 * k], &g->points[2 * (k + 1)], sizeof(int32_t) * 2 * static_cast<size_t>(n - k));
        g->pointCount = n - 1;
        // The closing copy is written anew because removing point 0 makes another point the first.
        g->points[2 * (n - 1)] = g->points[0];
        g->points[2 * (n - 1) + 1] = g->points[1];
        makeVectorBitmap(g, getZoom(), nullptr);
        if (g->rendered && gHooks.restoreModelRect)
            gHooks.restoreModelRect(before.x, before.y, before.width, before.height);
        if (g->rendered && gHooks.renderRegion) gHooks.renderRegion(r);
        repaint(before.x - 3, before.y - 3, before.width + 7, before.height + 7);
        removed++;
    }
    gEditor.dragRegion = -1;
    return removed;
}

void deleteRegion(int index)
{
    int count = getPLastRegion();
    DrapeRegion *g = regionAt(index);
    if (index < 0 || index >= count || !g) return;
    // The box is kept by value, since the region's data is freed before the last repaint.
    DrapeRect box{g->boxX, g->boxY, g->boxWidth, g->boxHeight};
    if (g->rendered) {
        g->rendered = 0;
        if (gHooks.restoreModelRect) gHooks.restoreModelRect(box.x, box.y, box.width, box.height);
    }
    freeRegionData(index);
    DrapeRegion **t = getRegionPointer();
    // Slots index + 1 to kMaxRegions move down by one, which takes a polygon in the drawing slot
    // along. No snapshot is taken here; the caller takes it beforehand.
    std::memmove(t + index, t + index + 1, sizeof(DrapeRegion *) * static_cast<size_t>(kMaxRegions - index));
    t[kMaxRegions] = nullptr;
    setPLastRegion(count - 1);
    int selected = getRegionSelected();
    if (count - 1 == 0) {
        setRegionSelected(-1);
        regionEditorSetMode(NoRegions);
    } else if (selected == index) {
        // The entry now at the old index is another region: selected anew,
        // its mapping fields and icons follow.
        setRegionSelected(-1);
        select(count - 2);
    } else if (selected > index) {
        setRegionSelected(selected - 1);
    }
    repaint(box.x - 3, box.y - 3, box.width + 7, box.height + 7);
}

int createBorderRegion()
{
    int count = getPLastRegion();
    if (count + 1 >= kMaxRegions) {
        std::string text = std::string(drapeMessage(1013)) + " " + std::to_string(kMaxRegions);
        printf("%s\n", text.c_str());
        fflush(stdout);
        if (gHooks.showError) gHooks.showError(text.c_str());
        return -1;
    }
    takeSnapshot(0, kSnapCreate);
    if (!insertNewRegion(0, 1)) return -1;
    int sel = getRegionSelected();
    if (sel >= 0) setRegionSelected(sel + 1);
    // The selection moved up with its region, and the count has to follow before select(0):
    // selectOne repaints the old region only if its index is below the count.
    setPLastRegion(count + 1);
    DrapeRegion *g = regionAt(0);
    int w = getImageX(), h = getImageY();
    const int32_t corners[10] = {0, 0, w, 0, w, h, 0, h, 0, 0};
    std::memcpy(g->points, corners, sizeof corners);
    g->pointCount = 4;
    makeVectorBitmap(g, getZoom(), nullptr);
    g->rendered = 1;
    select(0);
    if (gHooks.renderRegion) gHooks.renderRegion(0);
    regionEditorSetMode(EditRegions);
    return 0;
}
