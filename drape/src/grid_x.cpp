// The mapping grid on the screen: the grid window (13), the vector menu
// (91), the DrawVector and EditGrid mouse and the grid overlay
// (drape/flood_x.h). The rules are in grid.cpp and the engine.
#include <Xm/XmAll.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "drape/configuration.h"
#include "drape/files.h"
#include "drape/grid.h"
#include "drape/mantel.h"
#include "drape/flood_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape/regions.h"
#include "drape/undo.h"
#include "drape/view.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"

namespace {

// Lets the user draw and edit a region's mapping grid with the mouse, the grid window and the
// vector menu. Clicks in DrawVector append points to the last vector of the drawing set, with a
// rubber line to the pointer; in EditGrid a press picks a point, and a drag, the middle button or
// the menu changes it. Changes go through grid.cpp or the engine, then initGrid rebuilds the grid
// and a region already rendered is usually rendered again. Rubber line and dragged grid are drawn
// inverted, so each must be erased with the very coordinates it was drawn with.
bool gRubberShownGrid = false;
// The free end of the rubber line in image coordinates. The fixed end is the region's lastX,
// lastY.
int gRubberXGrid = 0, gRubberYGrid = 0;
// Kept because swapWidgetResources only toggles the look: a second call for the same state would
// undo the first.
bool gPressedShown[2] = {false, false};  // buttons 19 and 20 shown pressed
bool gInverted = false;                  // the grid drawn with the inverting context while dragging
// Indexed by vector set, 0 horizontal and 1 vertical; made on first use in drawVectorCB.
Cursor gVectorCursor[2] = {0, 0};

Widget areaGrid() { return drapeWidget(kWidgetImageArea); }

// Gives -1 unless the selection is below getPLastRegion(), so a region still being created cannot
// be grid-edited. The callbacks return on -1 before they index the region table.
int selectedIndex()
{
    int s = getRegionSelected();
    return s >= 0 && s < getPLastRegion() ? s : -1;
}

DrapeRegion *selected()
{
    int s = selectedIndex();
    return s >= 0 ? getRegionPointer()[s] : nullptr;
}

void lineGrid(GC gc, int x1, int y1, int x2, int y2) { drawImageLine(areaGrid(), gc, x1, y1, x2, y2); }

// A region that has not been rendered yet stays so: grid edits refresh a rendering but do not
// start one.
void renderIfRendered(int s)
{
    DrapeRegion *g = s >= 0 ? getRegionPointer()[s] : nullptr;
    if (g && g->rendered) renderRegionNow(s);
}

void drawVector(GC gc, const GridVector *v, bool circles)
{
    if (!v) return;
    int n = std::clamp<int>(v->pointCount, 0, kMaxVectorPoints);
    for (int k = 0; k + 1 < n; k++) lineGrid(gc, v->points[2 * k], v->points[2 * k + 1], v->points[2 * k + 2], v->points[2 * k + 3]);
    if (circles)
        for (int k = 0; k < n; k++) drawImageCircle(areaGrid(), gc, v->points[2 * k], v->points[2 * k + 1], 6);
}

void drawMesh(GC gc, const DrapeRegion *g)
{
    if (!g->showGrid || !g->gridValid || !g->patches) return;
    for (int c = 0; c < g->patchCount; c++) {
        const GridPatch &p = g->patches[c];
        if (!p.points) continue;
        // Each patch as polylines of its mesh rows (the vectors between
        // them show the other direction).
        for (int r = 0; r < p.rows; r++)
            for (int k = 0; k + 1 < p.columns; k++) {
                // Mesh points are stored row by row as x, y pairs. With 4 columns, row 1 and k 2
                // start at 2 * (4 + 2) = 12, so a[0..3] holds points 6 and 7.
                const int32_t *a = p.points + 2 * (r * p.columns + k);
                lineGrid(gc, a[0], a[1], a[2], a[3]);
            }
    }
}

// The whole grid with the inverting context (drawn twice it is gone).
void invertGrid(const DrapeRegion *g)
{
    // Erasing works only if vectors, mesh and showGrid are the same as when the grid was drawn.
    // Anything that changes them during a drag has to come between an erasing call and a drawing
    // one.
    GC inv = regionGC(0);
    drawMesh(inv, g);
    for (int i = 0; i < g->horVectorCount; i++) drawVector(inv, g->horVectors[i], true);
    for (int i = 0; i < g->vertVectorCount; i++) drawVector(inv, g->vertVectors[i], true);
}

// Draws the same line once more to remove it. Call it before lastX, lastY or the rubber end
// change, or the second line misses the first and both stay on the screen.
void eraseRubberGrid()
{
    if (!gRubberShownGrid) return;
    const DrapeRegion *g = selected();
    if (g) lineGrid(regionGC(0), g->lastX, g->lastY, gRubberXGrid, gRubberYGrid);
    gRubberShownGrid = false;
}

void showPressed(int set, bool on)
{
    if (gPressedShown[set] == on) return;
    if (Widget w = drapeWidget(set ? kWidgetGridVertical : kWidgetGridHorizontal)) swapWidgetResources(w);
    gPressedShown[set] = on;
}

void setAreaCursorGrid(Cursor c)
{
    Widget a = areaGrid();
    if (!a || !XtIsRealized(a)) return;
    if (c) XDefineCursor(XtDisplay(a), XtWindow(a), c);
    else XUndefineCursor(XtDisplay(a), XtWindow(a));
}

void setLabel(Widget w, int message) { setLabelText(w, copyMessageText(message).c_str()); }

// In a Motif radio box the button going off calls back as well as the one going on. changeGridType
// uses this to act once per choice.
bool toggleTurnedOff(Widget w, XtPointer call)
{
    if (!w || !XmIsToggleButton(w) || !call) return false;
    return !static_cast<XmToggleButtonCallbackStruct *>(call)->set;
}

// The view is redrawn even when initGrid fails, since the vectors themselves have changed; the
// region is rendered only with a grid that could be built.
void gridChanged(int s)
{
    DrapeRegion *g = getRegionPointer()[s];
    if (initGrid(g)) renderIfRendered(s);
    redrawImageView();
}

// The entries of the vector menu act once the menu is down: their work runs
// from a timer after the callback returns, never while the menu is posted.
void afterMenu(void (*work)())
{
    Widget a = areaGrid();
    if (!a) return work();
    // A timeout of 0 fires from the event loop, after the menu callback has returned. The function
    // pointer itself travels as the client data, so there is nothing to free, and the work must
    // look up the selection anew when it runs.
    XtAppAddTimeOut(XtWidgetToApplicationContext(a), 0, [](XtPointer w, XtIntervalId *) {
        reinterpret_cast<void (*)()>(w)();
    }, reinterpret_cast<XtPointer>(work));
}

}  // namespace

void showGridSettings(int region)
{
    DrapeRegion *g = region >= 0 && region <= kMaxRegions ? getRegionPointer()[region] : nullptr;
    if (!g) return;
    if (Widget w = drapeWidget(kWidgetGridShow)) setLabel(w, g->showGrid ? 1055 : 1054);
    // The last False keeps Motif from calling the value-changed callbacks. Setting the buttons
    // here thus only mirrors the region and does not set off changeGridType.
    if (Widget w = drapeWidget(kWidgetGridAspect)) XmToggleButtonSetState(w, g->aspect ? True : False, False);
    bool regular = g->gridType == GRID_REGULAR;
    if (Widget w = drapeWidget(kWidgetGridRegular)) XmToggleButtonSetState(w, regular, False);
    if (Widget w = drapeWidget(kWidgetGridVectors)) XmToggleButtonSetState(w, !regular, False);
    // Vectors are drawn by hand only in a vector grid, so the drawing buttons are greyed out for a
    // regular one.
    for (int id : {kWidgetGridHorizontal, kWidgetGridVertical, kWidgetGridVectorStop})
        if (Widget w = drapeWidget(id)) XtSetSensitive(w, regular ? False : True);
    // The field keeps a value of its own: a region may go while it shows.
    static int density = kMinGridDensity;
    // The clamped value is written back to the region, so field and region agree from here on.
    g->density = std::clamp<int>(g->density, kMinGridDensity, kMaxGridDensity);
    density = g->density;
    setSpinEntryInt(2, &density);
}

void gridDensityChanged(int density)
{
    int s = selectedIndex();
    if (s < 0) return;
    DrapeRegion *g = getRegionPointer()[s];
    // The density is stored even if initGrid then fails; only the rendering and the redraw depend
    // on its success.
    g->density = density;
    if (initGrid(g)) {
        renderIfRendered(s);
        redrawImageView();
    }
}

void drawRegionGrid(int region)
{
    DrapeRegion *g = region >= 0 && region < getPLastRegion() ? getRegionPointer()[region] : nullptr;
    if (!g || !areaGrid() || !XtIsRealized(areaGrid())) return;
    // During a drag the grid is drawn inverted instead of in its colours, so that gridMotionEH can
    // remove it by drawing it again. The flag starts from false: this counts on a freshly painted
    // view with no inverted grid left on it.
    if (g->dragging) {
        gInverted = false;
        invertGrid(g);
        gInverted = true;
        return;
    }
    drawMesh(regionGC(5), g);
    for (int i = 0; i < g->horVectorCount; i++) drawVector(regionGC(3), g->horVectors[i], true);
    for (int i = 0; i < g->vertVectorCount; i++) drawVector(regionGC(4), g->vertVectors[i], true);
    // The fresh view carries no rubber line either. Left set, the flag would make the next erase
    // draw a line instead of removing one.
    gRubberShownGrid = false;
}

void setGridCB(Widget, XtPointer, XtPointer)
{
    int s = selectedIndex();
    int mode = getMode();
    // Already in a grid mode, a second call would clear dragging in the middle of an edit, so it
    // is turned away like a locked editor.
    if (s < 0 || regionEditor().lock || mode == DrawVector || mode == EditGrid) return;
    // The region points are hidden while the grid is edited; closeGridCB shows them again.
    if (getShowPoints()) showHidePointsCB(nullptr, const_cast<char *>("0"), nullptr);
    DrapeRegion *g = getRegionPointer()[s];
    g->dragging = 0;
    setMode(EditGrid);
    showGridSettings(s);
    if (Widget w = drapeWidget(kWidgetGridWindow)) XtManageChild(w);
    redrawImageView();
}

void closeGridCB(Widget, XtPointer, XtPointer)
{
    if (!getShowPoints()) showHidePointsCB(nullptr, const_cast<char *>("0"), nullptr);
    setMode(EditRegions);
    if (Widget w = drapeWidget(kWidgetGridWindow); w && XtIsManaged(w)) XtUnmanageChild(w);
    redrawImageView();
}

void changeGridType(Widget w, XtPointer client, XtPointer call)
{
    int s = selectedIndex();
    if (s < 0 || toggleTurnedOff(w, call)) return;
    DrapeRegion *g = getRegionPointer()[s];
    int type = client && atoi(static_cast<const char *>(client)) == 1 ? GRID_VECTORS : GRID_REGULAR;
    // Choosing the type already in use must not reach the freeing below, which would throw the
    // grid away.
    if (g->gridType == type) return;
    bool hadGrid = g->horVectorCount > 0 || g->vertVectorCount > 0;
    // Taken before the grid data is freed, so the snapshot still holds the old vectors.
    takeSnapshot(s, kSnapGrid);
    freeAllGridData(g);
    g->gridType = type;
    // The grid it had is gone: the status line says how to get it back.
    if (hadGrid) showDrapeStatus(drapeMessage(1144));
    if (getMode() == DrawVector || getMode() == EditGrid) setMode(EditGrid);
    showGridSettings(s);
    renderIfRendered(s);
    initGrid(g);
    redrawImageView();
}

void resetGridCB(Widget, XtPointer, XtPointer)
{
    int s = selectedIndex();
    if (s < 0) return;
    DrapeRegion *g = getRegionPointer()[s];
    setMode(EditGrid);
    takeSnapshot(s, kSnapGrid);
    freeAllGridData(g);
    // Rendered while the region has no grid data; initGrid builds the new grid only afterwards.
    renderIfRendered(s);
    showGridSettings(s);
    initGrid(g);
    redrawImageView();
}

void showGridCB(Widget, XtPointer, XtPointer)
{
    int s = selectedIndex();
    if (s < 0) return;
    DrapeRegion *g = getRegionPointer()[s];
    // Read before initGrid, which can make the grid valid. Showing the grid renders again only if
    // it was not valid until now; otherwise just the overlay changes.
    bool wasValid = g->gridValid;
    if (initGrid(g)) {
        g->showGrid = !g->showGrid;
        if (Widget w = drapeWidget(kWidgetGridShow)) setLabel(w, g->showGrid ? 1055 : 1054);
        if (g->showGrid && g->rendered && !wasValid) renderRegionNow(s);
    }
    redrawImageView();
}

void setAspectOn(Widget, XtPointer, XtPointer)
{
    // Flips the flag without reading the button, so the two agree only as long as showGridSettings
    // has set the button from the region.
    if (DrapeRegion *g = selected()) g->aspect = !g->aspect;
}

void drawVectorCB(Widget, XtPointer client, XtPointer)
{
    int s = selectedIndex();
    if (s < 0) return;
    DrapeRegion *g = getRegionPointer()[s];
    int kind = client ? atoi(static_cast<const char *>(client)) : 2;
    // Kind 0 draws horizontal vectors, 1 vertical ones, and 2 or no client data stops. Pressing
    // the button of the direction being drawn also stops, so each button works as a toggle.
    if (kind == 2 || (getMode() == DrawVector && g->drawingSet == kind)) {
        setMode(EditGrid);
        return;
    }
    // Changing direction goes back through EditGrid first, so that the vector in progress is left
    // before a new one begins.
    if (getMode() == DrawVector) setMode(EditGrid);
    takeSnapshot(s, kSnapGrid);
    setMode(DrawVector);
    if (!gVectorCursor[0] && drapeDisplay.display) {
        gVectorCursor[0] = XCreateFontCursor(drapeDisplay.display, XC_sb_h_double_arrow);
        gVectorCursor[1] = XCreateFontCursor(drapeDisplay.display, XC_sb_v_double_arrow);
    }
    setAreaCursorGrid(gVectorCursor[kind]);
    showPressed(kind, true);
    // The new vector goes last in its set, which is where vectorButtonEH adds the clicked points
    // and vectorMotionEH looks for them.
    if (kind == 0) addHorVector(getRegionPointer(), s);
    else addVertVector(getRegionPointer(), s);
    gRubberShownGrid = false;
}

void showVectorDrawing(int region)
{
    if (getMode() != DrawVector) return;
    const DrapeRegion *g = region >= 0 && region < kMaxRegions ? getRegionPointer()[region] : nullptr;
    if (!g) return;
    const int set = g->drawingSet ? 1 : 0;
    // The other button is released first, so at most one looks pressed. Both calls do nothing if
    // the look is already right.
    showPressed(1 - set, false);
    showPressed(set, true);
}

void leaveDrawVector()
{
    int s = selectedIndex();
    // The rubber line goes first, while the region still has the lastX, lastY it was drawn from.
    // Buttons and cursor are then reset even with no region selected, as they belong to the window
    // and not to the region.
    eraseRubberGrid();
    showPressed(0, false);
    showPressed(1, false);
    setAreaCursorGrid(0);
    if (s < 0) return;
    DrapeRegion *g = getRegionPointer()[s];
    finishVector(g);
    if (initGrid(g)) renderIfRendered(s);
    redrawImageView();
}

void vectorButtonEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != ButtonPress) return;
    unsigned b = ev->xbutton.button;
    // Buttons 4 and 5 are the scroll wheel and must not add a point.
    if (b == Button4 || b == Button5) return;
    int s = selectedIndex();
    if (s < 0) return;
    DrapeRegion *g = getRegionPointer()[s];
    if (b == Button3) {
        setMode(EditGrid);
        return;
    }
    if (b != Button1) return;
    ImagePoint p = imagePointOf(ev->xbutton.x, ev->xbutton.y);
    int set = g->drawingSet ? 1 : 0;
    int n = set ? g->vertVectorCount : g->horVectorCount;
    if (n <= 0) return;
    takeSnapshot(s, kSnapGrid);
    // Has to come before lastX, lastY move to the new point below.
    eraseRubberGrid();
    const GridVector *v = set ? g->vertVectors[n - 1] : g->horVectors[n - 1];
    // The count before the click, so had - 1 is the previous end of the vector. With 2 points the
    // new line starts at point 1; with none only the circle is drawn.
    int had = v ? v->pointCount : 0;
    if (!addVectorPoint(getRegionPointer(), s, n - 1, p.x, p.y)) return;
    GC gc = regionGC(set ? 4 : 3);
    drawImageCircle(areaGrid(), gc, p.x, p.y, 6);
    if (had > 0) lineGrid(gc, v->points[2 * (had - 1)], v->points[2 * (had - 1) + 1], p.x, p.y);
    // The new point becomes the fixed end of the next rubber line.
    g->pressX = g->lastX = p.x;
    g->pressY = g->lastY = p.y;
}

void vectorMotionEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != MotionNotify) return;
    DrapeRegion *g = selected();
    if (!g) return;
    int set = g->drawingSet ? 1 : 0;
    int n = set ? g->vertVectorCount : g->horVectorCount;
    const GridVector *v = n > 0 ? (set ? g->vertVectors[n - 1] : g->horVectors[n - 1]) : nullptr;
    // Until the first click there is no fixed end to draw a rubber line from.
    if (!v || v->pointCount < 1) return;
    ImagePoint p = imagePointOf(ev->xmotion.x, ev->xmotion.y);
    eraseRubberGrid();
    gRubberXGrid = p.x, gRubberYGrid = p.y;
    lineGrid(regionGC(0), g->lastX, g->lastY, p.x, p.y);
    gRubberShownGrid = true;
}

void gridButtonEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != ButtonPress && ev->type != ButtonRelease) return;
    unsigned b = ev->xbutton.button;
    if (b == Button4 || b == Button5) return;
    int s = selectedIndex();
    if (s < 0) return;
    DrapeRegion *g = getRegionPointer()[s];
    ImagePoint p = imagePointOf(ev->xbutton.x, ev->xbutton.y);
    if (ev->type == ButtonRelease) {
        if (b != Button1 || !g->dragging) return;
        // Takes the last inverted grid off the screen before initGrid rebuilds the mesh, as it
        // could not be matched afterwards.
        if (gInverted) invertGrid(g);
        gInverted = false;
        g->dragging = 0;
        initGrid(g);
        renderIfRendered(s);
        redrawImageView();
        return;
    }
    if (outsideImage(p.x, p.y)) return;
    // The pick is stored in the region, and so is the press position below. The menu entries read
    // both later, when the pointer has long moved to the menu.
    bool hit = findVectorPoint(g, p.x, p.y, pickTolerance());
    g->pressX = g->lastX = p.x;
    g->pressY = g->lastY = p.y;
    if (b == Button1) {
        if (!hit) return;
        // One snapshot at the press covers the whole drag; the motion handler takes none.
        takeSnapshot(s, kSnapGrid);
        g->dragging = 1;
        redrawImageView();
    } else if (b == Button3) {
        // These three need a picked point. Inserting needs only the press position, so its entry
        // is not touched.
        for (int id : {kWidgetDeleteVectorPoint, kWidgetDeleteVector, kWidgetDuplicateVector})
            if (Widget w = drapeWidget(id)) XtSetSensitive(w, hit ? True : False);
        Widget menu = drapeWidget(kWidgetVectorMenu);
        if (g->gridType == GRID_VECTORS && menu) {
            XmMenuPosition(menu, &ev->xbutton);
            XtManageChild(menu);
        }
    } else if (b == Button2 && g->gridType == GRID_VECTORS) {
        takeSnapshot(s, kSnapGrid);
        // The middle button does both jobs: on a point it deletes, elsewhere it inserts into the
        // nearest segment.
        if (hit) deleteVectorPoint(g);
        else insertVectorPoint(g, p.x, p.y);
        gridChanged(s);
    }
}

void gridMotionEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != MotionNotify) return;
    int s = selectedIndex();
    if (s < 0) return;
    DrapeRegion *g = getRegionPointer()[s];
    if (!g->dragging || g->selectedVector < 0) return;
    ImagePoint p = imagePointOf(ev->xmotion.x, ev->xmotion.y);
    if (outsideImage(p.x, p.y)) return;
    g->pressX = p.x, g->pressY = p.y;
    // Steps are relative to the last position handled: from (100,50) to (103,48) the points move
    // by 3 and -2. Motion outside the image returns earlier and leaves lastX alone, so the next
    // step inside makes up the whole distance.
    int dx = p.x - g->lastX, dy = p.y - g->lastY;
    // Order matters: erase with the old points, move them, rebuild the mesh, then draw. Moving
    // first would leave the old grid on the screen.
    if (gInverted) invertGrid(g);
    // With Control held the whole vector moves instead of one point, though not in a regular grid.
    dragVectorPoint(g, dx, dy, (ev->xmotion.state & ControlMask) != 0);
    initGrid(g);
    invertGrid(g);
    gInverted = true;
    g->lastX = p.x, g->lastY = p.y;
    // Sends the drawing out at once so that the grid keeps up with the pointer.
    XFlush(XtDisplay(areaGrid()));
}

void insertVectPointCB(Widget, XtPointer, XtPointer)
{
    afterMenu([] {
        int s = selectedIndex();
        if (s < 0) return;
        DrapeRegion *g = getRegionPointer()[s];
        takeSnapshot(s, kSnapGrid);
        // Uses the position of the press that opened the menu, not where the pointer is now.
        insertVectorPoint(g, g->pressX, g->pressY);
        gridChanged(s);
    });
}

void delVectPointCB(Widget, XtPointer, XtPointer)
{
    afterMenu([] {
        int s = selectedIndex();
        if (s < 0) return;
        takeSnapshot(s, kSnapGrid);
        // Acts on the point picked by that press, and refuses if the vector would fall below two
        // points.
        deleteVectorPoint(getRegionPointer()[s]);
        gridChanged(s);
    });
}

void delVectCB(Widget, XtPointer, XtPointer)
{
    afterMenu([] {
        int s = selectedIndex();
        if (s < 0) return;
        DrapeRegion *g = getRegionPointer()[s];
        if (g->selectedVector < 0) return;
        takeSnapshot(s, kSnapGrid);
        deleteVector(g, g->selectedSet, g->selectedVector);
        // After the deletion the old index may name another vector or none, so the selection is
        // dropped before anything can use it.
        g->selectedVector = -1;
        gridChanged(s);
    });
}

void duplicateVectCB(Widget, XtPointer, XtPointer)
{
    afterMenu([] {
        int s = selectedIndex();
        if (s < 0) return;
        takeSnapshot(s, kSnapGrid);
        // The copy gets the points of the picked vector, shifted; with nothing picked no vector is
        // added.
        duplicateVector(getRegionPointer(), s);
        gridChanged(s);
    });
}

void deleteBadVectCB(Widget, XtPointer, XtPointer)
{
    int s = selectedIndex();
    if (s < 0) return;
    // Leaves DrawVector before vectors are deleted, as the one being drawn might be among them.
    setMode(EditGrid);
    takeSnapshot(s, kSnapGrid);
    deleteIncorrectVectors(getRegionPointer()[s]);
    initGrid(getRegionPointer()[s]);
    redrawImageView();
}

void swapHorVertVectorsCB(Widget, XtPointer, XtPointer)
{
    int s = selectedIndex();
    if (s < 0) return;
    // The selection follows its vector into the other set, so a picked vector stays picked.
    swapVectorSets(getRegionPointer()[s]);
    initGrid(getRegionPointer()[s]);
    renderRegions(s, s + 1);
    renderIfRendered(s);
    redrawImageView();
}
