// mantel's region editor without X: image coordinates of the pointer, the
// pick tolerance, vertex and region hits, polygon drawing, outline following,
// point insertion and deletion, vertex drags, region moves, the border
// region and deletion. Edits take their undo snapshot (drape/undo.h) first.
// What needs the screen (redraws, renders, the mode, messages) goes through
// the hooks the X side sets; without them the editor keeps the mode itself
// and draws nothing, so the rules test headless.
#pragma once

#include "drape_engine/drape_records.h"

struct RegionEditorHooks {
    int (*getMode)() = nullptr;
    void (*setMode)(int mode) = nullptr;
    void (*redrawView)() = nullptr;
    // Renders the whole drape again and shows it.
    void (*renderAll)() = nullptr;
    // Repaints an image rectangle (image pixels) with its overlays.
    void (*repaintImageRect)(int x, int y, int width, int height) = nullptr;
    // Renders a region's mapping again and shows it.
    void (*renderRegion)(int region) = nullptr;
    // Puts the model back in an image rectangle of the rendered picture.
    void (*restoreModelRect)(int x, int y, int width, int height) = nullptr;
    // Makes a region the selected one in the current map (-1: none).
    void (*selectRegion)(int region) = nullptr;
    // Shows an error text in the error dialog.
    void (*showError)(const char *text) = nullptr;
};
void setRegionEditorHooks(const RegionEditorHooks &hooks);
const RegionEditorHooks &regionEditorHooks();
// The mode through the hooks (or the editor's own when none is set).
int regionEditorMode();
void regionEditorSetMode(int mode);

// Program-wide editor variables.
struct RegionEditor {
    int lock = 0;                  // region geometry locked
    int dragRegion = -1;           // region of the first grabbed vertex while a vertex drag runs
    int firstGrabbed = -1;         // the first region grabVertices found
    int grabbedVertices = 0;       // vertices grabbed by the last press
    int pressX = 0, pressY = 0;    // last press (image pixels)
    long pressTime[2] = {-100, -100};  // clock seconds of the last two presses
    int dragX = 0, dragY = 0;      // last drag position
    int insertX = 0, insertY = 0;  // the insertion point
    bool textureDrag = false, textureMoved = false;
    int lastX = 0, lastY = 0;      // the last point added while drawing: the rubber band's anchor
    bool floodEditing = false;
    bool overlaySuppressed = false;
};
RegionEditor &regionEditor();
// Resets the variables the editor reset clears (the drag region, flood
// editing, the overlay suppression).
void resetRegionEditorState();

// ---- coordinates ----
struct ImagePoint {
    int x, y;
};
// (event + scroll - image offset) / zoom, truncated.
ImagePoint imagePointOf(int eventX, int eventY);
// Outside: x < 0, x > width, y < 0 or y > height.
bool outsideImage(int x, int y);
// max(6 / zoom, 1) image pixels.
double pickTolerance();

// ---- finding ----
struct VertexHit {
    int region = -1;
    int point = -1;
};
// The vertex near (x, y) among the finished polygon regions that are not
// grabbed, from the top down; stops after the selected region once a
// candidate exists. region -1 when none.
VertexHit findNearVertex(int x, int y);
// The region hit at (x, y), or -1.
int hitRegion(int x, int y);

// ---- drawing a polygon (the region at index count) ----
// Starts a new polygon region (initNextRegion, selection, snapshot of kind
// 0, mode DrawPolygon); false when the table is full.
bool startPolygon();
DrapeRegion *drawingRegion();
// Appends a point (snapshot of kind 1); false at 4999 points.
bool appendPolygonPoint(int x, int y);
// Drops the last point (when more than one): the new last point becomes the
// anchor.
bool dropLastPoint();
// Closes the outline, builds the mask, commits the region, mode EditRegions.
void finishPolygon();
// Drops the region being drawn (snapshot of kind 5).
void abandonPolygon();
// Replaces the last segment by the shortest way along existing outlines when
// both its ends lie on vertices; true when the outline changed.
bool followOutline();

// ---- editing ----
// Grabs the vertices near (x, y): of the first polygon region found from the
// top down, or with all of every one. Returns the number of regions grabbed.
int grabVertices(int x, int y, bool all);
// The dirty rectangles of the grabbed regions: the grabbed vertex and its two
// neighbours, their minimum less 6, span plus 12 (dirtyRect, or newDirtyRect
// after the edit).
void computeDirtyRects(bool after);
void moveGrabbedVertices(int x, int y);
// Ends a vertex drag: new masks, repaints, grabs released.
void releaseGrabbedVertices();
// Moves a region by (dx, dy); refused (false) when a point would leave
// 0 <= x < width, 0 <= y < height.
bool moveRegion(int region, int dx, int dy);
// Ends a region move: the grab released, the mask rebuilt, old and new areas
// repainted.
void finishMoveRegion(int region);
// Inserts the point into the nearest outline segment of all polygon regions.
bool insertOutlinePoint(int x, int y);
// Removes the grabbed vertex of every grabbed region of more than 3 points.
int deleteGrabbedPoints();
// Deletes region i (no snapshot: the caller takes it).
void deleteRegion(int index);
// The border region at index 0; -1 (message 1013 " 500" shown) at the limit.
int createBorderRegion();
// Whether points[pointCount] repeats points[0] and the count is in range.
bool outlineClosed(const DrapeRegion *region);
