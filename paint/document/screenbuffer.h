// The canvas's software renderer. The canvas never lets Qt scale a picture:
// every repaint is composed here, band by band (at most 250 rows), into one
// program-wide off-screen ARGB image, and each band reaches the painter in
// one drawImage. Zooming in repeats source pixels (the sharp display);
// zooming out samples them, or, with the averaging display, averages every
// source pixel a screen pixel covers. Tiles, mirroring, masks, transparent
// and protected colours and the draw modes of floating layers are resolved
// pixel by pixel.
#pragma once

#include <QtGui/qrgb.h>

class PictolDoc;
class PictolImage;
class QImage;
class QPainter;
class QPixmap;
class QRect;
class QPoint;
class QColor;
class QString;

// The program's one screen buffer, made on first use.
struct ScreenBuffer {
    struct PixelHolder {
        int bytesPerPixel = 0;
        int screenWidth = 0;  // the primary screen's width when the buffer was made
        QImage *image = nullptr;  // ARGB32, 2 x screenWidth by 250 rows
    };
    PixelHolder *holder = nullptr;
    QPixmap *pixmap = nullptr;
    QImage *coverage = nullptr;  // 1 bit per pixel, least significant bit first
    int gridX = 8;               // major grid spacing in image columns
    int gridY = 8;               // and rows
    unsigned char gridGrey = 0;  // the grid's grey level

    // The buffer's width in pixels (0 when not made).
    int width() const;
};

// Rows of one band at most.
constexpr int kScreenBandRows = 250;

// The screen buffer, made on the first call.
ScreenBuffer *screenBuffer();
// Frees the buffer when it exists (the main window on its way out).
void freeScreenBuffer();
// A buffer of the given width for tests, replacing any other (2 x width
// columns, as if the screen were that wide).
ScreenBuffer *makeScreenBuffer(int screenWidth);

// Rows per band at zoomY.
int screenBandHeight(double zoomY);

// The zoomed rectangle of an image rectangle (inclusive right and bottom).
QRect zoomedRect(const QRect &r, double zoomX, double zoomY);

// Draws the view rectangle (x, y, w, h) of the document at the zoom with the
// painter; `antialias` is the view's averaging display switch.
void drawZoomedDocument(ScreenBuffer *buffer, PictolDoc *document, QPainter *painter, int x, int y,
                        int w, int h, double zoomX, double zoomY, bool pixelGrid, bool majorGrid,
                        bool antialias);
// Draws the view rectangle of one image placed at image position (imageX, imageY).
void drawZoomedPreview(ScreenBuffer *buffer, const PictolImage *image, int imageX, int imageY,
                       QPainter *painter, int x, int y, int w, int h, double zoomX, double zoomY,
                       bool antialias);

// Draws the part `source` of the screen buffer's image with the painter at
// `at`.
void drawScreenBufferImage(QPainter *painter, const QPoint &at, const QRect &source);
// Sets the painter's background brush to a solid brush of the colour.
void setPainterBackgroundBrush(QPainter *painter, const QColor &colour);
// The text after the last "." of a name, in lower case; empty without a dot.
QString lowerSuffix(const QString &name);
