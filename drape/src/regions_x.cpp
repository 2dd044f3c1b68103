// mantel's region editor on the screen: the graphics contexts, the outline
// overlay, the mouse and key handlers of DrawPolygon, EditRegions and
// Locked, the region callbacks, the lock and undo. The rules are in
// regions.cpp and undo.cpp.
#include <Xm/XmAll.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/shade_curve_x.h"
#include "drape/textures_x.h"
#include "drape/flood_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape/regions.h"
#include "drape/undo.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_grid.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"

namespace {

// Turns pointer and key events into the edits of regions.cpp and shows them over the image.
// createRegionGCs has to run first: it makes the graphics contexts and installs the hooks through
// which those edits render and repaint here. Temporary lines are drawn with gInvertGC, where a
// second identical draw removes the first, so the flags below record what is on the screen and the
// points must not change between the two draws. In the edit handlers a press decides the action,
// motion carries it on and the release rebuilds and renders; dragRegion marks a vertex drag, while
// a grabbed selected region without it is a whole-region move.
GC gInvertGC = nullptr, gSelectedGC = nullptr, gRegionGC = nullptr, gHVectorGC = nullptr, gVVectorGC = nullptr,
   gGridGC = nullptr, gListGC = nullptr, gPanelGC = nullptr;
bool gRubberShown = false;
int gRubberX = 0, gRubberY = 0;  // image pixels
// True from a press that grabbed vertices while the points are shown; the same press then drags or
// deletes them instead of hitting a region.
bool gHandlesActive = false;
// True while an inverted outline is on the screen and has to be drawn once more before its points
// change.
bool gMoveOutlineShown = false;

Widget area() { return drapeWidget(kWidgetImageArea); }
bool areaReady()
{
    Widget a = area();
    return a && XtIsRealized(a) && getShowImageData();
}

unsigned long colourPixel(const int *rgb)
{
    DrapeColour c;
    c.r = rgb[0];
    c.g = rgb[1];
    c.b = rgb[2];
    return pixelFromRgb(&c);
}

GC makeGC(unsigned long pixel, int function)
{
    Widget a = area();
    Display *d = drapeDisplay.display;
    if (!d) return nullptr;
    // The contexts are made on the root window, so they do not depend on the image area being
    // realized. They can be used on drawables of the same screen and depth.
    Drawable root = RootWindow(d, drapeDisplay.screen);
    (void)a;
    XGCValues v{};
    v.foreground = pixel;
    v.function = function;
    v.line_width = 0;
    v.line_style = LineSolid;
    v.cap_style = CapButt;
    v.fill_style = FillSolid;
    v.subwindow_mode = IncludeInferiors;
    return XCreateGC(d, root, GCForeground | GCFunction | GCLineWidth | GCLineStyle | GCCapStyle | GCFillStyle, &v);
}

// The reverse of imagePointOf, apart from rounding: zoom first, then scroll and offset.
int screenX(int x) { return static_cast<int>(x * getZoom() - getSbx() + getImageXoffset()); }
int screenY(int y) { return static_cast<int>(y * getZoom() - getSby() + getImageYoffset()); }

void line(GC gc, int x1, int y1, int x2, int y2) { drawImageLine(area(), gc, x1, y1, x2, y2); }

void drawOutline(GC gc, const DrapeRegion *g, bool open, bool circles)
{
    int n = std::clamp<int>(g->pointCount, 0, kMaxRegionPoints);
    // An open outline leaves out the segment back to the first point. The last segment of a closed
    // one reads pair n, the closing copy.
    int segments = open ? n - 1 : n;
    for (int k = 0; k < segments; k++)
        line(gc, g->points[2 * k], g->points[2 * k + 1], g->points[2 * k + 2], g->points[2 * k + 3]);
    if (circles)
        for (int k = 0; k < n; k++) drawImageCircle(area(), gc, g->points[2 * k], g->points[2 * k + 1], 6);
}

void eraseRubber()
{
    if (!gRubberShown) return;
    const RegionEditor &e = regionEditor();
    // The line vanishes only if it has the same two ends as when it was drawn. Callers therefore
    // erase it before anything changes lastX or lastY.
    line(gInvertGC, e.lastX, e.lastY, gRubberX, gRubberY);
    gRubberShown = false;
}

void drawRubber(int x, int y)
{
    eraseRubber();
    const RegionEditor &e = regionEditor();
    gRubberX = x;
    gRubberY = y;
    line(gInvertGC, e.lastX, e.lastY, x, y);
    gRubberShown = true;
}

// ---- hooks ----

void repaintImage(int x, int y, int w, int h)
{
    if (!areaReady()) return;
    // The image goes first because it covers the old overlay. The overlay then works in window
    // pixels: at zoom 1.5 a width of 7 becomes 11, plus 2 to cover rounding at both edges.
    redrawImageRect(x, y, w, h);
    double z = getZoom();
    int sx = screenX(std::max(0, x)), sy = screenY(std::max(0, y));
    drawRegionOverlay(sx, sy, static_cast<int>(std::ceil(w * z)) + 2, static_cast<int>(std::ceil(h * z)) + 2);
    // Sends the requests to the server at once instead of waiting for the event loop.
    XFlush(XtDisplay(area()));
}

void renderOne(int region) { renderRegionNow(region); }

void renderAllAndShow()
{
    renderDrape();
    redrawImageView();
}

void restoreModel(int x, int y, int w, int h) { restoreModelRect(x, y, w, h); }

void selectOne(int region)
{
    int old = getRegionSelected();
    selectRegionMap(region, getCurMap(), 0, 1);
    // The old region is repainted after the selection has changed, since the overlay picks the
    // colour by the selected index. The new region is not repainted here. The range test skips an
    // old index that is no longer in the table.
    if (old != region && old >= 0 && old < getPLastRegion()) {
        const DrapeRegion *g = getRegionPointer()[old];
        if (g) repaintImage(g->boxX - 3, g->boxY - 3, g->boxWidth + 7, g->boxHeight + 7);
    }
}

void showErrorText(const char *text) { showMessageBox(drapeWidget(kWidgetErrorDialog), text); }

// A region's maps given back by undo or redo: the mapping list and the
// mapping window's fields (scale, angle, texture value, the texture's name,
// the colour) follow the selected map (mend: the window kept the fields of
// the map undone, a texture's over a hole).
void mappingListRedraw()
{
    if (!mappingWindowOpen()) return;
    redrawMappingList();
    showSelectedMapping();
}

// A grid edit undone or redone: the grid window, the vector being drawn and
// the mesh follow the region given back.
void gridRestored(int region)
{
    showGridSettings(region);
    showVectorDrawing(region);
    if (region >= 0 && region < kMaxRegions) initGrid(getRegionPointer()[region]);
}

// Sets toggle n of the options box (57) without its callback.
void setOptionToggle(int n, bool on)
{
    Widget box = drapeWidget(kWidgetRegionOptions);
    if (!box) return;
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(box, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    // The cast turns a negative n into a very large number, so one comparison rejects both ends of
    // the range.
    if (static_cast<Cardinal>(n) < count && XmIsToggleButton(kids[n])) XmToggleButtonSetState(kids[n], on, False);
}

ImagePoint eventPoint(XEvent *ev)
{
    return imagePointOf(ev->xbutton.x, ev->xbutton.y);
}

void refreshAnchorMarker()
{
    int s = getRegionSelected();
    if (s < 0 || s >= getPLastRegion()) return;
    const DrapeRegion *g = getRegionPointer()[s];
    if (!g) return;
    const RegionMap &m = g->maps[getCurMap()];
    // A square of 12 image pixels with the anchor in the middle, enough to bring the marker up to
    // date without a full redraw.
    repaintImage(m.anchorX - 6, m.anchorY - 6, 12, 12);
}

}  // namespace

// ---- set-up ----

void createRegionGCs()
{
    // A second call does nothing, so contexts are not made twice and the hooks stay installed.
    if (gInvertGC || !drapeDisplay.display) return;
    // Inverting depends on no colour of its own, and with all planes enabled it flips every bit of
    // a pixel, so a second draw brings the old pixel back.
    gInvertGC = makeGC(drapeDisplay.white, GXinvert);
    if (gInvertGC) XSetPlaneMask(drapeDisplay.display, gInvertGC, AllPlanes);
    gSelectedGC = makeGC(colourPixel(getSelectedCol()), GXcopy);
    gRegionGC = makeGC(colourPixel(getRegionCol()), GXcopy);
    gHVectorGC = makeGC(colourPixel(getHVectorCol()), GXcopy);
    gVVectorGC = makeGC(colourPixel(getVVectorCol()), GXcopy);
    gGridGC = makeGC(colourPixel(getGridCol()), GXcopy);
    gListGC = makeGC(drapeDisplay.black, GXcopy);
    gPanelGC = makeGC(drapeDisplay.black, GXcopy);
    // Until this point regions.cpp runs on its own fallbacks, with its own mode and no drawing;
    // from here on mode, selection and repaint go through the program.
    RegionEditorHooks h;
    h.getMode = getMode;
    h.setMode = setMode;
    h.redrawView = redrawImageView;
    h.renderAll = renderAllAndShow;
    h.repaintImageRect = repaintImage;
    h.renderRegion = renderOne;
    h.restoreModelRect = restoreModel;
    h.selectRegion = selectOne;
    h.showError = showErrorText;
    setRegionEditorHooks(h);
    UndoHooks u;
    u.mappingListChanged = mappingListRedraw;
    u.gridRestored = gridRestored;
    setUndoHooks(u);
}

// The region colours after a change of the display colours.
void setRegionGCColours()
{
    if (!gSelectedGC) return;
    Display *d = drapeDisplay.display;
    // Only the foreground changes, in the existing contexts, so pointers already handed out by
    // regionGC stay valid.
    XSetForeground(d, gSelectedGC, colourPixel(getSelectedCol()));
    XSetForeground(d, gRegionGC, colourPixel(getRegionCol()));
    XSetForeground(d, gHVectorGC, colourPixel(getHVectorCol()));
    XSetForeground(d, gVVectorGC, colourPixel(getVVectorCol()));
    XSetForeground(d, gGridGC, colourPixel(getGridCol()));
}

GC regionGC(int which)
{
    switch (which) {
    case 0: return gInvertGC;
    case 1: return gSelectedGC;
    case 2: return gRegionGC;
    case 3: return gHVectorGC;
    case 4: return gVVectorGC;
    case 5: return gGridGC;
    case 6: return gListGC;
    // Other numbers get the panel's context. Before createRegionGCs has run the answer is null in
    // every case.
    default: return gPanelGC;
    }
}

void resetRegionEditor()
{
    resetRegionEditorState();
    clearMappingListMarks();
    setSpinEntryInt(7, getOffsetXGlobalPtr());
    setSpinEntryInt(8, getOffsetYGlobalPtr());
    static int mapCount = 1, density = 1, scale = 100, angle = 0, textureValue = 100, shadeStrength = 50, grey = 128;
    // The values are static so that the addresses passed below outlive this call. Their
    // initialisers run only once, hence the assignment here, which restores the defaults on later
    // resets.
    mapCount = 1, density = 1, scale = 100, angle = 0, textureValue = 100, shadeStrength = 50, grey = 128;
    static int inputLength = 0;
    inputLength = static_cast<int>(getInputLen());
    setSpinEntryInt(3, &inputLength);
    setSpinEntryInt(1, &mapCount);
    setSpinEntryInt(2, &density);
    setSpinEntryInt(4, &scale);
    setSpinEntryInt(5, &angle);
    setSpinEntryInt(6, &textureValue);
    setSpinEntryInt(9, &shadeStrength);
    setSpinEntryInt(10, &grey);
    clearTexturePick();
    showShadeCurveEditor();
    resetMeasure();
    showMapFields();
}

void initRegionEditor()
{
    // The second initialisation at start-up: the reset again, points shown.
    resetRegionEditor();
    setShowPoints(true);
    setOptionToggle(3, true);
    // The reset leaves the lock alone, so the toggle is set from the lock and not to a fixed
    // state.
    setOptionToggle(6, regionEditor().lock != 0);
}

// ---- the overlay ----

void drawRegionOverlay(int x, int y, int width, int height)
{
    if (!areaReady() || !gSelectedGC) return;
    int vm = getViewMode();
    if (vm != 1 && vm != 2) return;
    DrapeRegion **t = getRegionPointer();
    // While a polygon is being drawn its slot is one past the finished regions and is included.
    // With 3 finished regions that is slot 3.
    int count = getPLastRegion(), last = getDrawingRegion() ? count : count - 1;
    for (int r = 0; r <= last && r <= kMaxRegions; r++)
        if (t[r]) getRegionBox(t[r], nullptr, nullptr, nullptr, nullptr);
    RegionEditor &e = regionEditor();
    int selected = getRegionSelected();
    // The grid is drawn before the flood edges and outlines, so they stay visible on top of it.
    if (!e.overlaySuppressed && (getMode() == EditGrid || getMode() == DrawVector)) drawRegionGrid(selected);
    for (int r = 0; r <= last && r <= kMaxRegions; r++)
        if (t[r] && !t[r]->polygon && (!t[r]->floodDone || regionInRect(t[r], x, y, width, height)))
            drawFloodPartEdges(r, x, y, width, height);
    bool circles = getShowPoints();
    for (int r = 0; r <= last && r <= kMaxRegions; r++) {
        const DrapeRegion *g = t[r];
        if (!g || !g->polygon) continue;
        bool drawing = getDrawingRegion() && r == count;
        // The polygon being drawn skips the rectangle test and is drawn on each call, as its box
        // is built only by finishPolygon's mask.
        if (!drawing && !regionInRect(g, x, y, width, height)) continue;
        drawOutline(r == selected ? gSelectedGC : gRegionGC, g, drawing, circles);
    }
    // The rubber line counts as gone after an overlay pass. Were the flag left set, the next erase
    // would invert a line that is not there and so draw one.
    gRubberShown = false;
    drawMeasureLine();
    // A selected polygon that is still being drawn has index count and gets no anchor marker.
    if (selected >= 0 && selected < count) drawAnchorMarker();
}

void drawRegionOverlay()
{
    Widget a = area();
    if (!a) return;
    Dimension w = 0, h = 0;
    XtVaGetValues(a, XmNwidth, &w, XmNheight, &h, nullptr);
    drawRegionOverlay(0, 0, w, h);
}

// ---- callbacks ----

void initRegionCB(Widget, XtPointer, XtPointer)
{
    int mode = getMode();
    // The same button starts a polygon and ends it, so DrawPolygon is allowed here besides the two
    // resting modes.
    if (regionEditor().lock || (mode != NoRegions && mode != EditRegions && mode != DrawPolygon)) return;
    if (mode == DrawPolygon) {
        DrapeRegion *g = drawingRegion();
        // Three points are needed to finish; with fewer, the button gives the polygon up. The
        // rubber line goes first in both cases.
        if (g && g->pointCount > 2) {
            eraseRubber();
            finishPolygon();
            redrawImageView();
        } else {
            eraseRubber();
            abandonPolygon();
        }
        return;
    }
    if (getPLastRegion() + 1 >= kMaxRegions) return;
    if (startPolygon()) {
        gRubberShown = false;
        redrawMappingListSize();
    }
}

void insertPointCB(Widget, XtPointer, XtPointer)
{
    if (regionEditor().lock) return;
    // The place is the one editButtonEH stored in insertX and insertY when a press asked for a new
    // point.
    insertOutlinePoint(regionEditor().insertX, regionEditor().insertY);
}

void deletePointCB(Widget, XtPointer, XtPointer)
{
    if (regionEditor().lock) return;
    deleteGrabbedPoints();
    gHandlesActive = false;
}

void deleteRegionCB(Widget, XtPointer, XtPointer)
{
    // Locked is a mode of its own, so this test also keeps a locked table from losing a region.
    if (getMode() != EditRegions) return;
    int s = getRegionSelected();
    if (s < 0 || s >= getPLastRegion()) return;
    // deleteRegion takes no snapshot, so it has to be taken here while the region still exists.
    takeSnapshot(s, kSnapDelete);
    deleteRegion(s);
    mappingListRedraw();
    redrawImageView();
}

void createBorderRegionCB(Widget, XtPointer, XtPointer)
{
    // Mend: only in NoRegions or EditRegions. The border region goes in at
    // the start of the region table and shifts the others up; while a
    // polygon or flood region is being drawn, or the grid or a region is
    // edited, the editor holds that region's index, which would then name
    // another region (the points would go into the wrong region), and
    // without a model there is nothing to border.
    int mode = getMode();
    if (mode != NoRegions && mode != EditRegions) return;
    if (createBorderRegion() == 0) {
        redrawMappingListSize();
        redrawImageView();
    }
}

void showHidePointsCB(Widget, XtPointer client, XtPointer)
{
    setShowPoints(!getShowPoints());
    setOptionToggle(3, getShowPoints());
    const char *c = static_cast<const char *>(client);
    // The client text "0" changes the setting without a redraw; null or other text redraws the
    // view.
    if (!c || strcmp(c, "0") != 0) redrawImageView();
}

void setRegionLock(int flag)
{
    // The flag and the mode change together: the mode selects what is allowed at all, while the
    // edit handlers and callbacks test the flag.
    regionEditor().lock = flag ? 1 : 0;
    setMode(flag ? Locked : EditRegions);
    if (Widget w = drapeWidget(kWidgetLockButton)) setButtonIcon(w, flag ? "lock" : "lock-open", 0, 0);
    setOptionToggle(6, flag != 0);
}

void setRegionLockCB(Widget, XtPointer, XtPointer)
{
    int mode = getMode();
    if (mode != EditRegions && mode != Locked) {
        setOptionToggle(6, regionEditor().lock != 0);  // refused: the toggle shows the program's state
        return;
    }
    setRegionLock(!regionEditor().lock);
}

void doUnRedoCB(Widget, XtPointer client, XtPointer)
{
    const char *c = static_cast<const char *>(client);
    // Only the text "1" means redo; anything else, null included, is undo.
    bool redo = c && strcmp(c, "1") == 0;
    // The rubber line is taken off while its starting point is still the one it was drawn from.
    eraseRubber();
    if (redo ? redoRegionEdit() : undoRegionEdit()) redrawImageView();
}

// ---- DrawPolygon ----

void polygonButtonEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != ButtonPress) return;
    unsigned b = ev->xbutton.button;
    if (b == Button4 || b == Button5) return;
    DrapeRegion *g = drawingRegion();
    if (!g) return;
    ImagePoint p = eventPoint(ev);
    bool shift = ev->xbutton.state & ShiftMask;
    double tol = pickTolerance();
    // The test uses the raw pointer position, before any snapping, and includes a distance equal
    // to the tolerance.
    bool closeHit = g->pointCount > 0 && std::hypot(p.x - g->points[0], p.y - g->points[1]) <= tol;
    // Button 3 or a click on the first point closes the polygon once it has three points. With
    // Shift held, button 1 goes on instead, so the outline between two vertices can be followed
    // first.
    if ((b == Button3 || closeHit) && g->pointCount > 2 && !shift) {
        eraseRubber();
        finishPolygon();
        redrawImageView();
        return;
    }
    if (b != Button1 || outsideImage(p.x, p.y)) return;
    VertexHit v = findNearVertex(p.x, p.y);
    // Taking over the exact coordinates of the other vertex gives neighbouring regions truly
    // shared corners, which followOutline needs to cross from one region to another.
    bool snapped = v.region >= 0;
    if (snapped) {
        eraseRubber();
        const DrapeRegion *o = getRegionPointer()[v.region];
        p = {o->points[2 * v.point], o->points[2 * v.point + 1]};
    }
    if (g->pointCount >= kMaxRegionPoints) return;
    // The count is read before the append: pair n - 1 is then the previous point, from which the
    // new segment is drawn directly, without a redraw of the view.
    int n = g->pointCount;
    eraseRubber();
    if (!appendPolygonPoint(p.x, p.y)) return;
    if (n > 0) line(gSelectedGC, g->points[2 * (n - 1)], g->points[2 * (n - 1) + 1], p.x, p.y);
    drawImageCircle(area(), gSelectedGC, p.x, p.y, 6);
    // Both the new point and the one before it must lie near finished vertices for this to add
    // anything; otherwise the straight segment stays.
    if (snapped && shift) followOutline();
    // Reached, for example, by a Shift click on the first point. followOutline keeps the new point
    // last, so lowering the count removes just that point, and finishPolygon writes the closing
    // copy into its place.
    if (closeHit && g->pointCount > 2) {
        // The point added was the first one again.
        g->pointCount--;
        finishPolygon();
        redrawImageView();
    }
}

void polygonMotionEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != MotionNotify) return;
    DrapeRegion *g = drawingRegion();
    if (!g || g->pointCount < 1) return;
    ImagePoint p = imagePointOf(ev->xmotion.x, ev->xmotion.y);
    drawRubber(p.x, p.y);
}

void polygonKeyEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != KeyRelease) return;
    XEvent drop;
    // Releases already queued for this window are thrown away, so a key held with auto-repeat acts
    // once and not once for each queued event. The call does not wait when the queue is empty.
    while (XCheckTypedWindowEvent(ev->xkey.display, ev->xkey.window, KeyRelease, &drop)) {
    }
    // Index 0 gives the key without modifiers, so Shift does not change its meaning.
    KeySym k = XLookupKeysym(&ev->xkey, 0);
    if (k == XK_space) {
        eraseRubber();
        followOutline();
    } else if (k == XK_Escape) {
        eraseRubber();
        dropLastPoint();
    }
}

// ---- EditRegions and Locked ----

void editButtonEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != ButtonPress && ev->type != ButtonRelease) return;
    unsigned b = ev->xbutton.button;
    if (b == Button4 || b == Button5) return;
    RegionEditor &e = regionEditor();
    ImagePoint p = eventPoint(ev);
    unsigned state = ev->xbutton.state;
    bool shift = state & ShiftMask, ctrl = state & ControlMask, alt = state & Mod1Mask;
    bool locked = e.lock != 0;
    DrapeRegion **t = getRegionPointer();
    int count = getPLastRegion();
    if (ev->type == ButtonPress) {
        // A texture picked on the panel serves this press only.
        const bool picked = texturePicked();
        clearTexturePick();
        gHandlesActive = false;
        if (!locked && b != Button3) {
            // Shift grabs the vertices in reach in all polygons, so that a shared corner stays
            // shared when it is moved.
            grabVertices(p.x, p.y, shift);
            int vm = getViewMode();
            gHandlesActive = e.grabbedVertices > 0 && getShowPoints() && (vm == 1 || vm == 2);
            // Vertices that are not shown cannot be dragged, so their grab is taken back. A flag
            // left set on the selected region would make the next motion treat it as a
            // whole-region move.
            if (e.grabbedVertices > 0 && !gHandlesActive)
                for (int r = 0; r < count; r++)
                    if (t[r]) t[r]->grabbed = 0;
        }
        if (b == Button3) {
            if (outsideImage(p.x, p.y)) return;
            int r = hitRegion(p.x, p.y);
            if (r < 0) return;
            takeSnapshot(r, kSnapRegion);
            int s = getRegionSelected();
            // Button 3 gives the region under the pointer the picked texture or, without a pick,
            // the selected region's map. This works under the lock too, as it leaves the outlines
            // alone.
            if (picked) applyTextureToGroup(r, getCurMap());
            else if (s >= 0 && s < count) copyRegionMap(s, r);
            if (r == s) showMapFields();
            selectOne(r);
            if (getViewMode() < 2) changeViewModeCB(nullptr, const_cast<char *>("2"), nullptr);
            return;
        }
        // Alt with button 1 stands in for button 2. A flood region under the pointer comes first,
        // then the removal of grabbed vertices, and only then a new outline point.
        if (b == Button2 || (b == Button1 && alt)) {
            if (locked) return;
            int r = hitRegion(p.x, p.y);
            if (r >= 0 && !t[r]->polygon) {
                takeSnapshot(r, kSnapRegion);
                editFloodRegion(r, p.x, p.y);
            } else if (gHandlesActive) {
                deleteGrabbedPoints();
                gHandlesActive = false;
            } else {
                e.insertX = p.x;
                e.insertY = p.y;
                insertOutlinePoint(p.x, p.y);
            }
            return;
        }
        if (b != Button1) return;
        int s = getRegionSelected();
        // A Shift click inside the selected region, when its shading is adaptive, takes the grey
        // level from the image at that place. The press then goes on as an ordinary one.
        if (s >= 0 && s < count && shift && t[s]->maps[getCurMap()].shade == kShadeAdaptive &&
            !outsideImage(p.x, p.y) && hitRegion(p.x, p.y) == s && getGreyImageData()) {
            takeSnapshot(s, kSnapRegion);
            // The coordinates are clamped because outsideImage accepts the far edges: with a width
            // of 640, x 640 reads column 639.
            int grey = getGreyImageData()[static_cast<size_t>(std::min(p.y, getImageY() - 1)) * getImageX() +
                                          std::min(p.x, getImageX() - 1)];
            t[s]->maps[getCurMap()].greyLevel = grey;
            setSpinEntryInt(10, grey);
            renderOne(s);
        }
        long now = static_cast<long>(time(nullptr));
        // The clock counts whole seconds, so a difference of 1 covers any gap up to just under two
        // seconds: presses at 10.0 and 11.9 still pair up. Both must hit the same image pixel. The
        // test comes before the stored press is replaced.
        bool doubleClick = p.x == e.pressX && p.y == e.pressY && std::labs(now - e.pressTime[1]) <= 1;
        e.pressTime[0] = e.pressTime[1];
        e.pressTime[1] = now;
        e.pressX = p.x;
        e.pressY = p.y;
        if (gHandlesActive) {
            selectOne(e.firstGrabbed);
            e.dragRegion = e.firstGrabbed;
            // The rectangles of the old segments have to be taken before the first motion changes
            // the points; releaseGrabbedVertices repaints them.
            computeDirtyRects(false);
            gMoveOutlineShown = false;
            if (e.grabbedVertices == 1) {
                // The outline is drawn inverted once now, after selectOne has done its repaint, so
                // that the first motion can remove it with a second draw.
                drawOutline(gInvertGC, t[e.firstGrabbed], false, false);
                gMoveOutlineShown = true;
            }
            return;
        }
        int r = outsideImage(p.x, p.y) ? -1 : hitRegion(p.x, p.y);
        if (r < 0) {
            // A click beside all regions clears the selection, but not while the mapping window is
            // open, since its fields belong to the selected region.
            if (!mappingWindowOpen() && s >= 0) {
                setRegionSelected(-1);
                if (s < count && t[s]) repaintImage(t[s]->boxX - 3, t[s]->boxY - 3, t[s]->boxWidth + 7, t[s]->boxHeight + 7);
                showMapFields();
                showShadeCurveEditor();
            }
        } else {
            takeSnapshot(r, kSnapRegion);
            e.dragX = p.x;
            e.dragY = p.y;
            e.textureDrag = getViewMode() >= 2 && t[r]->maps[getCurMap()].mode == kMapTexture;
            e.textureMoved = false;
            selectOne(r);
            // selectOne repaints only the region left behind, so the new one gets its selected
            // colour here.
            repaintImage(t[r]->boxX - 3, t[r]->boxY - 3, t[r]->boxWidth + 7, t[r]->boxHeight + 7);
            if (ctrl && !locked) {
                t[r]->grabbed = 1;
                // This box marks where the region was. finishMoveRegion restores and repaints it
                // after the points have gone elsewhere.
                t[r]->dirtyRect = {t[r]->boxX, t[r]->boxY, t[r]->boxWidth, t[r]->boxHeight};
                gMoveOutlineShown = false;
            }
            if (doubleClick) anchorTexture(p.x, p.y);
        }
        refreshAnchorMarker();
        return;
    }
    // Release.
    if (b != Button1) return;
    // The vertex drag is tested first because its regions have the grabbed flag too and would
    // otherwise be finished as a whole-region move.
    if (e.dragRegion >= 0) {
        gMoveOutlineShown = false;
        releaseGrabbedVertices();
        gHandlesActive = false;
        return;
    }
    int s = getRegionSelected();
    if (s >= 0 && s < count && t[s]) {
        e.textureDrag = false;
        if (t[s]->grabbed) {
            finishMoveRegion(s);
            gMoveOutlineShown = false;
        } else if (e.textureMoved) {
            // During the drag only a patch around the pointer was rendered, so the whole region is
            // rendered at the end.
            renderOne(s);
        }
    }
    refreshAnchorMarker();
}

void editMotionEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != MotionNotify) return;
    RegionEditor &e = regionEditor();
    ImagePoint p = imagePointOf(ev->xmotion.x, ev->xmotion.y);
    DrapeRegion **t = getRegionPointer();
    // The pointer snaps to a near vertex for every drag: a vertex, a moved
    // region and a dragged texture alike.
    VertexHit v = findNearVertex(p.x, p.y);
    // Grabbed regions are not searched, so the snap goes to other outlines and a dragged corner
    // can be joined exactly to a neighbour's.
    if (v.region >= 0) p = {t[v.region]->points[2 * v.point], t[v.region]->points[2 * v.point + 1]};
    if (e.dragRegion >= 0) {
        // Outside the image the vertex stays at its last place, and the inverted outline stays on
        // the screen with it.
        if (outsideImage(p.x, p.y)) return;
        DrapeRegion *first = t[e.dragRegion];
        // The old outline is removed with the old coordinates before the points move. In the other
        // order both draws would use the new points and the old line would remain.
        if (gMoveOutlineShown) drawOutline(gInvertGC, first, false, false);
        moveGrabbedVertices(p.x, p.y);
        drawOutline(gInvertGC, first, false, false);
        gMoveOutlineShown = true;
        return;
    }
    int s = getRegionSelected();
    if (s >= 0 && s < getPLastRegion() && t[s] && t[s]->grabbed) {
        // Letting go of Control ends the move at once, without waiting for the button release.
        if (!(ev->xmotion.state & ControlMask)) {
            finishMoveRegion(s);
            gMoveOutlineShown = false;
            return;
        }
        int dx = p.x - e.dragX, dy = p.y - e.dragY;
        if (gMoveOutlineShown) drawOutline(gInvertGC, t[s], false, false);
        // The stored position advances only when the move is accepted. From 100, a refused step to
        // 130 leaves it at 100, so a return to 110 moves the region by 10 and it stays in line
        // with the pointer.
        if (moveRegion(s, dx, dy)) {
            e.dragX = p.x;
            e.dragY = p.y;
        }
        // The outline was removed above, so it is drawn again whether or not the move was
        // accepted.
        drawOutline(gInvertGC, t[s], false, false);
        gMoveOutlineShown = true;
        return;
    }
    if (e.textureDrag && s >= 0) {
        dragTexture(p.x, p.y, p.x - e.dragX, p.y - e.dragY);
        e.dragX = p.x;
        e.dragY = p.y;
        e.textureMoved = true;
        // Rendering 500 by 500 image pixels around the pointer keeps the drag quick. Near the left
        // or top edge the patch starts at 0 and reaches further to the other side: at x 100 it
        // covers 0 to 500.
        renderTextureRect(std::max(0, p.x - 250), std::max(0, p.y - 250), 500, 500);
    }
}
