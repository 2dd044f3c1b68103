// The image browser's full-size preview without X: the strip renderer that
// turns the kept image into screen pixels at a zoom, fitted or panned and
// optionally tiled, and the preview's arithmetic (fit, zoom steps, panning,
// the pointer's image position and the title). The window side is
// image_preview_x.cpp.
#pragma once

#include <cstdint>
#include <string>

// The image the preview shows: rows top-down, bytesPerRow each; type as the
// icon library's (0 bits MSB first, set = black; 1 palette index; 2 R, G, B;
// 7 R, G, B, alpha); palette R, G, B per entry (256 entries) for type 1.
struct PreviewImage {
    const unsigned char *pixels = nullptr;
    int width = 0, height = 0, type = 2, bytesPerRow = 0;
    const unsigned char *palette = nullptr;
};

// How the image is shown: zoom z (> 0 magnifies z times, < 0 reduces to
// 1 / -z), fit mode with its scale, the image pixel at the window's top left
// (pan), and whether the image repeats over the whole area.
struct PreviewView {
    int zoom = 2;
    bool fit = false;
    double fitScale = 1.0;
    int panX = 0, panY = 0;
    bool repeat = true;
};

// Renders the window rectangle (x, y, w, h) of the preview into `out` (w x h
// pixels, outBytesPerLine a row) in bytesPerPixel 2 (RGB 5-6-5 in a native
// 16-bit word), 3 (R, G, B) or 4 (a native 32-bit word 0x00RRGGBB). Without
// the repeat bit the area beyond the image is mid-grey (128, 128, 128);
// RGB with alpha lies over a checkerboard of 8 x 8 window pixels (0x66 where
// the square sum is odd, 0x99 where even). Returns false (nothing drawn) on
// bad arguments or when the column map cannot be had.
bool renderPreviewStrip(const PreviewImage &image, const PreviewView &view, int x, int y, int w, int h,
                        int bytesPerPixel, unsigned char *out, int outBytesPerLine);

// Fit to an area of W x H: the whole-number zoom max(1, min(W / w, H / h))
// and in *scale min(H / h, W / w) as a float.
int previewFitZoom(int areaWidth, int areaHeight, int imageWidth, int imageHeight, double *scale);

// The zoom after one step in or out: the steps skip 0 and -1 (... -3, -2,
// 1, 2, 3 ...).
int previewZoomStep(int zoom, bool in);

// A reduction that would shrink the image's width or height to 0 pixels
// falls back to zoom 1.
int previewUsableZoom(int zoom, int imageWidth, int imageHeight);

// The image pixel under window point (wx, wy): below 1 -> 0, at or beyond the
// image size taken modulo the size.
struct PreviewPoint {
    int x = 0, y = 0;
};
PreviewPoint previewPointerToImage(const PreviewView &view, int wx, int wy, int imageWidth, int imageHeight);
// The pair the title shows: (x + 1, image height - y - 1); the title shows it
// only when both are non-zero.
PreviewPoint previewShownPair(PreviewPoint p, int imageHeight);

// Zooms in or out. From fit mode the pan starts at 0; zooming in from fit
// mode goes to zoom 1 keeping the image point under the pointer (wx, wy)
// where it is; with keepPointer the pan follows the change of the pointer's
// image position. Fit mode ends; the pan stays at 0 or more.
void previewZoom(PreviewView &view, bool in, bool keepPointer, int wx, int wy, int imageWidth, int imageHeight);

// Pans by dx, dy steps of 100 / |zoom| image pixels; a value that would
// reach 0 or below becomes 0.
void previewPan(PreviewView &view, int dx, int dy);

// The zoom in percent the title shows: the fit scale x 100 in fit mode,
// 100 / -zoom for reductions, zoom x 100 otherwise.
int previewZoomPercent(const PreviewView &view);

// The preview window's title: "name WxH format percent%" and " (x,y)" when
// the shown pair has no zero.
std::string previewTitleText(const std::string &name, int width, int height, const std::string &format,
                             const PreviewView &view, PreviewPoint pointer, int imageHeight);
