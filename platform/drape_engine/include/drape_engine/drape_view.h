// The drape engine's view: zoom, fit, scroll position, image offsets, view
// mode, model view, transparency, the filter, and the renderer that turns the
// prepared picture into screen pixels row by row. Plain C++ without X.
//
// Zoom codes. A code z of 1 or more repeats each image pixel z times. A code
// -z (z = 2..10) shows one screen pixel per z x z block: with the filter off
// the block's first (top left) pixel, the rendered extent being the size
// divided by z rounded up; with the filter on the mean of the whole block,
// the extent being the size divided by z truncated, at least 1 (a last,
// partial block is then left out, unless it is the only one). In fit mode the
// zoom factor f is the fitted width over the image width; output pixel x
// shows source pixel floor(x / f), or with the filter on the mean of the
// source pixels whose centres fall inside it (floor(x / f) when none does).
// The filter starts off.
//
// View modes: 0 the model; 1 the model, with the region overlays; 2 the drape
// (the rendered regions over the model) with overlays; 3, 4 and 5 the drape
// without overlays. The overlays are drawn by the program. With the model
// view off, modes 2 and up show white outside every rendered region.
// Transparency (images with alpha): mode 0 shows the colour channels as they
// are; modes 1 to 4 lay the image over black, grey 128, white or the
// transparency colour: (a c + (255 - a) b + 127) / 255.
#pragma once

#include <cstddef>

// Zoom state.
int getImageZoom();
void setImageZoom(int code);
int getOldImageZoom();
void setOldImageZoom(int code);
bool getFullImage();
void setFullImage(bool on);
int getFullImageWid();
int getFullImageHei();
void setFullImageSize(int width, int height);
// The zoom factor: the fit ratio in fit mode, else that of the code.
double getZoom();
// The factor of the previous code (the fit ratio in fit mode).
double getZoom2();
// The factor of a code: z for z >= 1, 1/z for -z, 1 for 0.
double zoomOfCode(int code);

// The rendered extent of a side of the given size at a zoom code (not fit).
int renderedExtent(int size, int code, bool filter);
// The largest size of the image's aspect ratio inside a window of
// windowWidth x windowHeight (less 2 pixels each way when above 2), at least
// 1 x 1.
void fittedSize(int imageWidth, int imageHeight, int windowWidth, int windowHeight, int *width, int *height);

// Scroll position (the scroll bars' values).
int getSbx();
int getSby();
void setSbx(int value);
void setSby(int value);

// Image offsets: left, top, right, bottom.
void setImageOffset(int left, int top, int right, int bottom);
int getImageXoffset();
int getImageYoffset();
int getEndXoffset();
int getEndYoffset();
// Global offsets, the values behind the offset fields.
int getOffsetXGlobal();
int getOffsetYGlobal();
int *getOffsetXGlobalPtr();
int *getOffsetYGlobalPtr();
void setOffsetGlobal(int x, int y);

// View mode, model view, transparency, filter.
int getViewMode();
void setViewMode(int mode);
bool getModelView();
void setModelView(bool on);
int getTransparencyMode();
void setTransparencyMode(int mode);
void setTransparencyRGB(int r, int g, int b);
const int *getTransparencyRGB();
bool getFilterImage();
void setFilterImage(bool on);

// Prepares the picture the view mode shows (transparency, model view, the
// rendered regions) from the model, with the screen resolutions (dpi x 1000).
// renderImage reads only what this prepared.
void fillRefreshData(int viewMode, int dpiX, int dpiY);
// The prepared picture (3 bytes per pixel, rows of width x 3); the show
// image itself when the view needs no change of it; null without a model.
// The model for modes 0 and 1, the drape for the others.
const unsigned char *getViewImageData();
// Prepares the picture again in the rectangle only (after the drape changed
// there); nothing when the view shows the model or the drape as they are.
void updateViewPicture(int x, int y, int width, int height);

// A buffer for pixels the renderer reads (the show image, the prepared
// picture), freed with std::free; null when memory runs out. Large buffers
// ask the kernel for huge pages: a forked strip child then reaches the whole
// picture through a few page-table entries instead of one per 4 KB page,
// each of which costs the child a fill on first touch. Their pages are made
// at once (the caller writes the whole buffer), not fault by fault.
unsigned char *allocatePictureBuffer(size_t bytes);

// Byte order of rendered pixels: 0 least significant byte first, 1 most.
void setRenderByteOrder(int msbFirst);
int getRenderByteOrder();

// Renders rows y .. y + rows - 1, columns x .. x + width - 1 of the rendered
// image (zoomed or fitted coordinates) into dest (its first row and column),
// bytes per pixel 2 (5-6-5), 3, or 4 (0x00RRGGBB), in the render byte order.
// Rows at or beyond renderedHeight are left alone. Writes nothing else and
// allocates nothing shared, so forked children may render disjoint rows of
// one frame. The zoom is the real factor (z, 1/z or the fit ratio); mode and
// the two trailing values are kept for callers that pass them. 0 on
// success, -1 for bad arguments.
int renderImage(unsigned char *dest, int destBytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                int renderedHeight, int dpiX, int dpiY, const unsigned char *src, int srcBytesPerRow,
                int imageWidth, int imageHeight, int mode, double zoom, int reserved1, int reserved2);

// Enlarges the model m times (flag 1: bilinear with pixel centres aligned;
// flag 0: repetition), multiplies every coordinate the regions hold (their
// bitmaps by repetition) and sets the multiplied-image count to m. 0 on
// success; -1 (nothing changed) when a side would pass 65520, memory runs out
// or there is no model.
int multiplyImageNoGUI(int m, int flag);
constexpr int kMaxMultipliedSide = 65520;
