// The draw and refresh engine between the drawing tools, the current layer
// and the canvas. Tools paint their shapes into the current layer's 1-bit
// screen bitmap; the engine copies the set bits into the layer image in the
// foreground or background colour, keeps the layer's backup in step (it
// restores from it while a rubber band moves and commits into it when a
// shape ends), repaints exactly the changed rectangles, every repeat copy of
// a tiled layer included, and reports what a stroke touched to the undo
// manager through unRedoData.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtGui/qrgb.h>

#include <functional>
#include <vector>

class Layer;
class PictolDoc;
class PictolView;
class QBitmap;
class QImage;
class QPainter;

class PictolDraw : public QObject {
    Q_OBJECT
public:
    PictolDraw(PictolDoc *document, PictolView *view);
    ~PictolDraw() override;

    // The view's visible part of the document in image coordinates.
    QRect visibleImageRect() const;
    // Copies the rectangle (document coordinates, x2 and y2 exclusive) of
    // l's backup back into its image.
    void refreshOldData(int x1, int y1, int x2, int y2, Layer *l);
    // Commits the rectangle of the current layer's image into its backup.
    void finalizeDraw(int x, int y, int w, int h);
    // Commits the stroke's rectangle, the part of it on the layer l.
    void finalizeStroke(const Layer *l);
    // The view rectangle of a document rectangle.
    QRect imageToViewRect(int x, int y, int w, int h) const;
    QRect imageToViewRect(const QRect &r) const { return imageToViewRect(r.x(), r.y(), r.width(), r.height()); }

    // A tool that holds a painter open on the current layer's screen
    // bitmap announces it here (null when it ends it); the engine then
    // draws into the bitmap through that painter.
    static void setBitmapPainter(QPainter *painter);

    // Closes diagonal steps of a 1-bit image (least significant bit
    // first) into 4-connected ones; added pixels are appended to `added`
    // when given.
    static void connectDiagonals(QImage &bits, std::vector<QPoint> *added);

    // Called with every view rectangle the engine repaints (tests, tools
    // that follow the repaints).
    std::function<void(const QRect &)> repaintObserver;

    // State for the tests.
    bool isLayerReady() const { return layerReady; }
    QRect band() const { return bandRect; }
    QRect strokeImage() const { return strokeImageRect; }
    QRect strokeScreen() const { return strokeScreenRect; }
    double zoomXValue() const { return zoomX; }

signals:
    void unRedoData(QRect &screenRect, QRect &imageRect);
    void colorTableChanged(Layer *layer);

public slots:
    void layerChangedSlot(Layer *layer);
    void refreshRBand(QRect d, QRect s, bool useForeground, bool finish);
    void refreshDirectDrawClear(QRect s);
    void refreshDirectDraw(QRect d, bool useForeground, bool transfer, bool finish);
    void refreshImageDraw(int x, int y, int w, int h, bool finish);
    void zoomChangedSlot(double zx, double zy);
    void screenRefresh(int x, int y, int w, int h, int margin);
    void screenRefresh(int x, int y, int w, int h);
    void screenRefreshRepeat(int x, int y, int w, int h);
    void screenRefreshRepeat(Layer *l, int x, int y, int w, int h);
    void screenRefresh(QRect a, QRect b, int margin);
    void clearRectSlot(QRect d, QRect s);
    void setFgColorIndx(int i);
    void setBgColorIndx(int i);
    void setFgColor(QRgb c);
    void setBgColor(QRgb c);
    void setFatLines(bool on);
    bool fatLinesOn() const { return fatLines; }
    void resetGlobalMaxRefs();

private:
    void refreshArea(const QRect &d);
    void refreshBand(const QRect &n);
    void growStrokeRects(const QRect &d, const QRect &s);
    void addDirtyRect(int i, const QRect &r);
    void reportUndoRects(const QRect &s, const QRect &d);
    void clearScreenBitmap();
    void transferScreenBitmap(QRect s, QRect &d, bool useForeground, bool drawBack, bool stamp);
    // The bits of `src` in `bitmap` set in the current layer from (x0, y0) on;
    // false when the bitmap cannot be read in place.
    bool transferBitsInPlace(const QBitmap &bitmap, QRect src, int x0, int y0, bool useForeground);
    // The current pattern brush through the set bits of the piece, into l
    // from (x0, y0); `stamp` anchors the pattern to the layer.
    void stampBrush(const QImage &piece, Layer *l, int x0, int y0, bool stamp);
    void eraseScreenRect(Layer *l, const QRect &s);
    void repaintView(const QRect &v);
    QRect scaledScreenRect(const QRect &r, Layer *l, bool plusOne) const;
    Layer *current() const;

    unsigned char fgIndex = 1;
    unsigned char bgIndex = 0;
    bool layerReady = false;
    int fgRed = 0, fgGreen = 0, fgBlue = 0;
    int bgRed = 255, bgGreen = 255, bgBlue = 255;
    double zoomX = 1.0, zoomY = 1.0;
    PictolDoc *document = nullptr;
    PictolView *view = nullptr;
    QRect bandRect;
    QRect strokeImageRect;
    QRect strokeScreenRect;
    std::vector<QRect> dirtyRects;
    bool fatLines = false;
};
