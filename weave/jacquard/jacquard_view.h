// The jacquard image view without X: the zoom, the canvas of the zoomed,
// tiled and stretched design, the scroll arithmetic, the pointer mapping, the
// pointer readout text and the renderer that draws canvas rectangles into a
// pixel buffer (the window's bands and the print preview's pictures).
#pragma once

#include <cstdint>
#include <string>

// The view's state (one instance).
struct JacquardImageView {
    int zoom = 1;             // >= 1 magnification, <= -2 reduction by -zoom, 0 as 1
    bool fitToWindow = false;
    int previousZoom = 1;     // the zoom before the last zoom change
    int canvasWidth = 1, canvasHeight = 1;  // as the scroll bars hold them (clamped)
    int64_t fullCanvasHeight = 1;           // before the clamp: the rows count from its bottom
    int scrollX = 0, scrollY = 0;
    int drawnScrollX = 0, drawnScrollY = 0;
    int pointerX = 0, pointerY = 0;
    float rowScale = 1.0f;
    int repeatX = 1, repeatY = 1;
    bool statusWarningShown = false;
};
extern JacquardImageView jacquardImageView;

// The settings the view reads ("IMAGE_REPEAT_VIEW=", "IMAGE_DENSITY_VIEW=",
// "IMAGE_GRID_VIEW=", "MESH_THICK=", "WARN_BAD_IMAGE_REPEAT=",
// "FIRST_PALETTE_COLOR="). readJacquardViewSettings copies them from the setup.
struct JacquardViewSettings {
    int repeatView = 0;
    int densityView = 0;
    int gridView = 0;
    int meshX = 8, meshY = 8;  // thick grid line every meshX columns, meshY rows; <= 0 none
    int warnBadRepeat = 0;
    int firstPaletteColor = 0;
};
extern JacquardViewSettings jacquardViewSettings;
void readJacquardViewSettings();

// The seam percentages (across, along) the design repeat search measured.
extern int designRepeatSeam[2];

// The largest canvas side: what a scroll bar's maximum holds.
constexpr int64_t kJacquardCanvasMax = 0x7fffffff;

// The real zoom factor of zoom setting z (z >= 100: the current zoom).
float getJacquardZoomFactor(int z);
// The zoom menu: entry 0 fit (returns false), 1..15 reductions 1/16..1/2,
// 16 and on 1, 2, 3 ...; *zoom gets the setting.
bool zoomOfMenuIndex(int index, int *zoom);
// The entry of a zoom setting (fit: 0).
int menuIndexOfZoom(bool fit, int zoom);

// The row scale: xDpi / yDpi in density view with both non-zero and
// different, else 1.
float jacquardRowScale(int densityView, int xDpi, int yDpi);
// The tiling of repeat view (1 x 1 when off or without pixels).
void jacquardRepeats(int repeatView, int width, int height, float rowScale, int *repeatX, int *repeatY);
// The fitted canvas for an available size (frame less 2); false when the
// design or the room is empty.
bool fitJacquardCanvas(int availW, int availH, int width, int height, int densityView, int xDpi, int yDpi,
                       int64_t *canvasW, int64_t *canvasH);
// The canvas at a zoom (not fit), in 64 bits.
void zoomedJacquardCanvas(int zoom, int width, int height, int repeatX, int repeatY, float rowScale,
                          int64_t *canvasW, int64_t *canvasH);
// The scroll value that keeps the canvas point under the pointer in place
// across a zoom change, clamped to 0 .. maximum - slider.
int keepPointerScrollValue(int oldValue, int pointer, float newFactor, float oldFactor, int maximum, int slider);

// Recomputes the view for the current design and settings (reason "2" of the
// canvas recomputation, without the widgets): row scale, repeats and, unless
// fitted, the canvas. The fitted canvas comes from the caller.
void recomputeJacquardCanvas();
// Sets the canvas, clamped to what a scroll bar holds.
void setJacquardCanvas(int64_t width, int64_t height);

// Pointer to design pixel (designY counted from the canvas top).
void imageToDesignCoords(int windowX, int windowY, int *designX, int *designY);
void wrapDesignCoords(int *designX, int *designY);

// The pointer readout for a wrapped design position; an empty text when the
// position is outside (x < 0). *warning is set when the text is the
// repeat-seam warning (message text given).
std::string jacquardPointerText(int designX, int designY, const char *seamWarning, bool *warning);

// Renders canvas rectangle (x, y, width, height) into dest (bytesPerLine a
// row, bytesPerPixel 2, 3 or 4). sourceType 1: palette indexes into the
// design palette; 2: R, G, B bytes. Fit mode of the design image goes
// through the loader library's resampler. canvasHeight is the canvas's full
// height: its bottom row shows the design's bottom row.
void renderJacquardImage(uint8_t *dest, int bytesPerLine, int bytesPerPixel, int x, int y, int width, int height,
                         int64_t canvasHeight, int outputXdpi, int outputYdpi, const uint8_t *source, int sourceStride,
                         int sourceWidth, int sourceHeight, int sourceType, float zoom, float rowScale);
