// The jacquard image window's X side: the design view's callbacks, drawing,
// scrolling, pointer readout and clicks, and the window's one-time set-up.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xft/Xft.h>

void exposeImageCB(Widget w, XtPointer client, XtPointer call);
void imageZoomCB(Widget w, XtPointer client, XtPointer call);
void exposeImageScrollBarCB(Widget w, XtPointer client, XtPointer call);
void drawJacquardImageRect(int x, int y, int width, int height, Widget widget, float zoom);
// Clips a rectangle to the widget's box placed at (originX, originY); grows
// the off-screen image when the width needs it and clamps the width to it
// (the height is drawn in bands of the image's height).
void clipRectToWidget(Widget w, int originX, int originY, int *x, int *y, int *width, int *height);
// Takes the next GraphicsExpose or NoExpose of the window off the queue;
// true only for a GraphicsExpose (in *event).
bool checkGraphicsExpose(Window window, XEvent *event);
void scrollJacquardImageByKey(int vertical, int direction);
void trackImagePointer(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void showImagePointerInfo(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void jacquardImagePress(Widget w, XtPointer client, XEvent *event, Boolean *cont);
XftDraw *xftDrawForDrawable(Drawable d);
void initJacquardWindow();
// The view commands of the window's View menu (repeat 69, density 70, grid
// 74): the setup key flipped, the canvas recomputed, the window redrawn.
// False for other numbers.
bool jacquardViewCommand(int n);
