// The rules of mantel's image view, numeric fields and interaction modes
// that need no X: zoom items and codes, the relayout's scroll value, strip
// splits, image offsets, the numeric field table, the mode stack and the
// per-mode control table.
#pragma once

// ---- zoom ----
// The zoom radio box: item 0 is fit (code 0 here), items 1..9 codes -10..-2,
// items 10..19 codes 1..10.
int drapeZoomCodeOfItem(int item);
// The item zoomIn / zoomOut select from a code; -1 when nothing changes.
int drapeZoomInItem(int code);
int drapeZoomOutItem(int code);
// From fit mode at the given zoom factor: the item of the next step above
// the factor (in) or of the next reduction below it (out); -1 when there is
// none (the factor already beyond 10 or below 1/10).
int drapeZoomItemFromFit(double factor, bool in);
// The "+" key in fit mode: item 11 (code 2); a fitted size of 2 or more
// takes the next step above it instead, so that "+" never reduces.
int drapePlusItemFromFit(double factor);
// The scroll value that keeps the image point under the pointer after a zoom
// change: (value + pointer) x newFactor / oldFactor - pointer, the products
// truncated, limited to 0..maximum - slider (0 when all is visible); the
// value itself, limited, when the factor did not change.
int drapeRelayoutScroll(int value, int pointer, double newFactor, double oldFactor, int maximum, int slider);

// ---- strips ----
constexpr int kDrapeStripRows = 512;
constexpr int kDrapeSplitPixels = 5000;
// A strip of width x rows: the rows the parent renders (the upper ones) and
// those a forked child renders (the lower rows / 2); childRows 0 when the
// strip is not split.
struct DrapeStripSplit {
    int parentRows;
    int childRows;
};
DrapeStripSplit drapeStripSplit(int width, int rows, int processors, bool sharedMemory);

// ---- offsets ----
// The four image offsets of the offset switch: left and right from the global
// X, top and bottom from Y, times the zoom factor, truncated.
void drapeImageOffsets(int globalX, int globalY, double zoom, int out[4]);
// The global offsets a new model gets: min(5000, (width + height) / 10).
int drapeModelOffset(int width, int height);

// ---- numeric fields ----
constexpr int kDrapeFieldCount = 24;
struct DrapeFieldSpec {
    int minimum;
    int maximum;
    int message;          // label message; 0 with a fixed text
    const char *fixed;    // "X", "Y", or "%s (mm)" around the message
};
// The record of field 1..24 (null otherwise).
const DrapeFieldSpec *drapeFieldSpec(int n);
// Columns of a text field: the digits of the maximum (a maximum of
// 1000000000 or more counts 5), one more with a negative minimum.
int drapeFieldColumns(int minimum, int maximum);
// A field's label text, with the message table's texts.
const char *drapeFieldLabel(int n, char *buffer, int size);

// ---- interaction modes ----
enum InteractionMode : int {
    NoModel = 0,
    NoRegions = 1,
    DrawPolygon = 2,
    NewFlood = 3,
    EditRegions = 4,
    EditFlood = 5,
    DrawVector = 6,
    EditGrid = 7,
    Measure = 8,
    Locked = 9,
};
constexpr int kModeStackSlots = 21;
struct DrapeModeStack {
    int slots[kModeStackSlots] = {};
    int top = 0;
    // Stores m above the top; false (and the text printed) when full.
    bool push(int m);
    // The top value (the base value at 0).
    int pop();
    void reset(int base);
};
// The sensitivity the control table gives control id in a mode: 1, 0, or -1
// to leave it alone; -2 for an id the table does not name.
int drapeModeSensitivity(int id, int mode, int regionCount);
// The ids the table names, ending with -1.
extern const int kDrapeModeControlIds[];
// The view mode a mode corrects the current one to.
int drapeModeViewMode(int mode, int viewMode);

// ---- rendering into the off-screen image ----
// The off-screen image as the renderer sees it: its pixels, bytes per row,
// bytes per pixel, width and height (512 rows).
struct DrapeRenderTarget {
    unsigned char *pixels;
    int bytesPerRow;
    int bytesPerPixel;
    int width;
    int height;
};
// What renderImage reads besides the target: the picture, its size, the
// rendered height, the zoom factor and the screen resolutions.
struct DrapeRenderSource {
    const unsigned char *pixels;
    int imageWidth;
    int imageHeight;
    int renderedHeight;
    double zoom;
    int dpiX;
    int dpiY;
};
// Renders the rendered-image rectangle (x, y, width, rows) strip by strip
// (at most the target's height and width each), each strip into the
// target's top left corner, split with one forked child per drapeStripSplit;
// after each strip calls done (its column and row offset in the rectangle,
// width, rows). Returns the number of children forked.
int drapeRenderRect(const DrapeRenderTarget &target, const DrapeRenderSource &source, int x, int y, int width,
                    int rows, int processors, bool sharedMemory,
                    void (*done)(void *context, int dx, int dy, int width, int rows), void *context);
// The fork the renderer uses (tests make it fail); null puts fork back.
void setDrapeStripFork(int (*forkFunction)());
