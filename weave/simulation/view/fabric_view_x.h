// The window side of the fabric view (quillo's main window): what the rest of
// the program calls to lay the view out, render parts of it and scroll it.
#pragma once

#include <X11/Intrinsic.h>

#include <string>

// Reads the view's size and the scroll values into viewGeometry.
void readViewGeometry();
// Renders picture rectangle (x, y, w, h) into the widget's window at (dx, dy);
// limit is the picture height.
void renderViewRegion(int x, int y, int dx, int dy, int w, int h, int limit, Widget widget);
void renderWholeView();
// Test hook: called for every rectangle shown in a window.
extern void (*viewPutHook)(int dx, int dy, int w, int h);

void computeFitZoom();
void computeViewScrollbars();
void relayoutFabricWindow(int yarnFlag);
void relayoutFabricWindow();
void setViewZoom(int zoom);
void clearViewFitToWindow();
// The zoom of the view now, x 1000.
int viewZoomValue();
void handleViewResize();
void scrollFabricViewTo(int x, int y, int centre);
void scrollViewByHalfPages(Widget w, int dx, int dy);
void redisplayAll();
extern int redisplayAllCalls;  // every call, for the tests
void redisplayAfterWeaveChange();
void relayoutIfLiveRedraw();

// Partial redraws and the thread flash.
void redrawThreadsInView(int side, int first, int last);
void redrawCellAreaInView(int x, int y, int margin);
void flashThreadInView(int side, int thread);
double effectThreadShare(int side);

// View kinds, labels and previews.
void switchViewKind(int kind, int redraw);
void updateViewStatusText();
void applySideDensityField(int side);
// The warp and weft density fields (unit fields 2 and 3) read into the
// fabric's densities, with their width fields; and the densities shown.
void readDensityFields();
void showDensityValues();
void updateYarnPreview(int fromExpose);
// The weave-size choice i of resizeViewCB "0".
void weaveSizeChoice(int i);
extern int weaveSizeValue[2];

// Rulers.
void redrawRulers();
void drawRuler(int side);
// The texts the last drawing of each ruler wrote (0 horizontal, 1 vertical),
// each followed by "|".
extern std::string rulerTexts[2];
void drawRulerCorner();
// The ruler's value at window position p along the side's ruler (counted
// from the view's left edge, or its top for the vertical ruler), at tick
// scale 1, 10 or 100; and the tick scale and label step a redraw chooses.
int rulerValueAt(int side, int p, int scale);
void rulerScaleAndStep(int side, int *scale, int *step);
void drawRulerPointer(int side, int p);
void setRulerCursor(int side, int thread);
void rulerButtonHandler(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void rulerDragHandler(Widget w, XtPointer client, XEvent *event, Boolean *cont);

// The weave cross-sections: the cross-section window's two drawing areas and
// the weave editor's two strips.
void drawWeaveCrossSection(int section, int thread, int scrollX, int scrollY);
void redrawCrossSections(int scrollX, int scrollY);
// The press handler of the weave editor's two cross-section strips (slots 81
// and 82): toggles the weave cell of the group thread in the layer pressed.
void rulerStripPress(Widget w, XtPointer client, XEvent *event, Boolean *cont);
