// The off-screen image into which the Motif programs (and their forked band
// renderers) draw: one ZPixmap XImage as wide as the screen and 512 lines
// high, in a System V shared-memory segment when the X server can attach it
// (MIT-SHM), else in ordinary memory; with a server-side pixmap beside it.
//
// The segment is private to the user (mode 0600) and marked for removal as
// soon as this process and the X server have attached it, so it disappears
// with the last process that uses it, whatever way the program ends.
// Renderers write pixels in the layout of the visual; putSharedImage never
// changes the image.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

constexpr int kOffscreenHeight = 512;

struct OffscreenImage {
    XImage *image = nullptr;
    XShmSegmentInfo segment{};
    Pixmap pixmap = 0;
    bool sharedPixmaps = false;
};
extern OffscreenImage offscreenImage;
extern bool shmUsable;
extern bool shmActive;

// True when the shared image can be used: the setting allows it, the display
// has MIT-SHM, and a trial segment can be attached by the server (which a
// remote server cannot). Sets shmUsable and shmActive.
bool isSharedMemoryUsable(bool settingAllows);

// Makes offscreenImage. On failure calls the failure hook (which shows the
// program's error) and returns false. No fallback from shared to plain.
bool createSharedImage();
void setSharedImageFailureHook(void (*hook)());
// Whether the segment's id ("shmid N") and its release ("Shared memory
// free!") are printed (by default they are; a failure is always reported).
void setSharedImageReports(bool on);

// Grows the image to the root window's width when that is wider.
void resizeSharedImage();

// Shows a rectangle of the image in a drawable with the default GC. With
// red-first pixels switched on, an image of 24 bits per pixel on a 24-bit
// display first has the rectangle's first and third bytes of each pixel
// swapped in place (the renderers wrote red, green, blue).
void putSharedImage(Drawable d, int sx, int sy, int dx, int dy, unsigned w, unsigned h);
// Whether the program's renderers write a 3-byte pixel red first (the
// weaving program's do; by default the image holds the server's order).
void setThreeBytePixelsRedFirst(bool on);

// Detaches the segment from the server and this process (exit routine).
// Prints "Shared memory free!" when the segment was released (with the
// reports on).
void releaseSharedImage();

XImage *createXImage(int depth, int width, int height);

// The pixel value of an RGB colour in the layout of the program's visual
// (TrueColor), for renderers that write into the image.
unsigned long pixelOfRgb(int r, int g, int b);
void destroyXImage(XImage **image);

// Printed when an image cannot be allocated (the program's message 41).
void setImageMemoryMessage(const char *text);
