// mantel's image view (the drawing area 90 in its scrolled window), its
// numeric fields and the interaction modes: the operations other parts of
// the program call.
#pragma once

#include <X11/Intrinsic.h>

#include "drape/view_logic.h"

// ---- the image view ----
void redrawImageView();
// Clears the image window (after a new model or a project, before the view
// is built again).
void clearImageArea();
void renderImageArea(int x, int y, int width, int height, Window window, int zoomCode);
void redrawImageRect(int x, int y, int width, int height);
void redrawRegionArea(int region, int mode);
void refreshRendering();
void refreshView(int mode);
void fitImageToWindow();
void zoomIn();
void zoomOut();
void pageScroll(int vertical, int direction);
void drawImageLine(Widget w, GC gc, int x1, int y1, int x2, int y2);
void drawImageCircle(Widget w, GC gc, int x, int y, int diameter);
double zoomFactor();
void drapeKeyHandler(Widget w, XtPointer client, XEvent *event, Boolean *go);
// The set-up of the image window (handlers, model view, transparency, label
// font height and positions, the page header field); runs once.
void setUpImageWindow();
// After a model load: the global offsets of its size shown in fields 7
// and 8.
void setModelOffsets();
// The zoom box's Fit chosen, as the user chooses it: how a new model
// larger than the window opens.
void fitModelToWindow();
// The view a project was saved in, again: view mode, zoom or fit, global
// offsets, the image offset, and the scroll position (laid out and drawn).
void restoreProjectView(const int view[8]);
// Multiplies the model and the program's values (global offsets, label font
// height and positions, the measure values) m times; false (nothing changed)
// when the engine refuses.
bool drapeMultiplyProject(int m);
// The count of refreshRendering calls (the view-mode tests read it).
int drapeRenderingRefreshCount();
// The view-mode change: crossing the border between modes below 2 and the
// others refreshes the rendering, anything else only redraws.
bool drapeViewModeNeedsRefresh(int oldMode, int newMode);
void setImageViewTitle();

// ---- numeric fields ----
void setSpinEntryInt(int n, int *value);
void setSpinEntryInt(int n, int value);
int getSpinEntryInt(int n);
void stepDrapeNumericField(int n, int value);
void setSpinEntryVisible(int n, int on);
void setSpinEntrySensitive(int n, int on);
// The row's widgets of field n (null when the field has no row).
Widget drapeFieldText(int n);
Widget drapeFieldArrow(int n, bool up);
// How often each field's action ran (tests).
int drapeFieldActionCount(int n);

// ---- interaction modes ----
int getMode();
void setMode(int mode);
void pushMode(int mode);
void popMode();
void initModeStack();
void applyModeControls(int mode);
void leaveModeControls(int mode);
void installModeHandlers(int mode);
void removeModeHandlers(int mode);
const DrapeModeStack &drapeModeStack();
// Handlers installed and removed so far (tests).
void drapeModeHandlerCounts(int *installed, int *removed);

// ---- Wc callbacks ----
void initViewModeChoice(Widget choice);
void exposeImageCB(Widget, XtPointer, XtPointer);
void imageZoomCB(Widget, XtPointer, XtPointer);
void exposeScrollBarCB(Widget, XtPointer, XtPointer);
void changeTransparencyModeCB(Widget, XtPointer, XtPointer);
void changeViewModeCB(Widget, XtPointer, XtPointer);
void setImgOffsetCB(Widget, XtPointer, XtPointer);
void multiplyImageCB(Widget, XtPointer, XtPointer);
void setModelViewCB(Widget, XtPointer, XtPointer);
void upDownNumCB(Widget, XtPointer, XtPointer);
