// The image browser's full-size preview window: the current record's image
// at a zoom, fitted, panned and optionally tiled, rendered in strips through
// the off-screen image. Shared by the weaving and the drape program; the
// strip renderer and the arithmetic are image_preview.cpp.
#pragma once

#include <X11/Intrinsic.h>

// The preview's drawing area (browseICB 22): its button and pointer
// handlers; the browser adds its key handler.
void registerImagePreviewArea(Widget area);
Widget imagePreviewArea();
// Opens (loads the current record, fit pending) or closes the preview.
void setPreviewShown(int on);
// Fit to the area (when viewable), the title updated.
void fitPreview();
// The whole area drawn again (when viewable), the title updated.
void redrawPreview();
// Renders a window rectangle in strips of at most 512 rows.
void renderPreviewRect(int x, int y, int w, int h);
// Zoom in or out; keepPointer keeps the image point under the pointer.
void zoomPreview(bool in, bool keepPointer);
void panPreview(int dx, int dy);
// A key over the preview: true when the preview took it (arrows pan, + and
// - zoom, 1 .. 9 and 0 set the zoom, f flips fit mode).
bool imagePreviewKey(unsigned long keysym, char text);
// The current record changed while the preview is shown: it is loaded;
// false when it does not load (the preview is then to be closed).
bool reloadImagePreview();
// The preview window's title, while the preview is shown.
void updatePreviewTitle();
// The expose callback of the preview area (also redraws for the browser's
// commands 11, 12 and 32).
void exposeFullImageCB(Widget w, XtPointer client, XtPointer call);
