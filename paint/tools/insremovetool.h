// The insert and remove pixels tool: inserts or removes whole columns or
// rows of the main layer, straight at a position (typed in its dialog or
// dragged on the canvas: the drag's length is the count), or along a cut
// that the user draws or that the tool finds by following one colour down
// the rows. Inserted pixels are the foreground or background colour, a
// copy of the area or line beside the position, or the current brush.
#pragma once

#include "toolbase.h"

#include <QtCore/QPoint>
#include <QtGui/QPolygon>

#include <vector>

class DrawHelper;
class InsertRemovePixelsDialog;
class Layer;
class PictolBrushList;
class PictolDoc;
class PictolImage;

class InsertRemovePixelsTool : public ToolBase {
    Q_OBJECT
public:
    InsertRemovePixelsTool(int kind, DrawHelper *h, PictolDoc *d, InsertRemovePixelsDialog *dialog, PropObject *p);

    void activate() override;
    void deactivate() override;
    void runOnce() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void beforeRefresh(QPainter *p) override;
    void afterRefresh(QPainter *p) override;
    void drawViewContents(QPainter *p, int x, int y, int w, int h) override;

    // Empties the path; on a tiled layer the repeat grid is shown.
    void reset();
    // The operation at the dialog's position and count.
    void applyStraight();
    // The operation along the path (found or drawn); nothing without one.
    void applyPath();
    // The brush over w x h pixels of the current layer (see insremoveops.h),
    // its colours merged into an indexed layer's palette first (recorded
    // for undo). False when the brush has no pixels or no buffer was had.
    bool getBrushBuffer(int w, int h, int ox, int oy, std::vector<unsigned char> *out);
    // The edge points where a cut starts and ends, from the path's first
    // and last point.
    void pathEnds(QPoint *startEdge, QPoint *endEdge) const;
    void closePath();
    // Searches a cut along the colour of layer pixel (px, py) and applies it;
    // a beep and nothing else when none is found.
    bool findPathAt(int px, int py, QPainter *p);

    // --- state, for the window and the tests ---
    const QPolygon &pathPoints() const { return path; }
    bool isPathOpen() const { return pathOpen; }
    bool isPressed() const { return pressed; }
    QPoint startPoint() const { return start; }
    QPoint endPoint() const { return end; }
    InsertRemovePixelsDialog *dialog() const { return dlg; }

signals:
    void putUndo(bool columns, int position, int count, bool insert);
    void colorTableChanged(Layer *layer);
    void unselect();
    void updateAreaLineButtons(bool on);

public slots:
    void doAction();
    void doActionPoint();
    void doActionVector();
    void layerChangedSlot(Layer *layer);
    void selTypeChanged(bool on);
    void duplicateChanged(bool on);

private:
    // The view point as a document point (zoom removed).
    QPoint docPoint(const QMouseEvent *e) const;
    // The document point as a layer image point.
    QPoint layerPoint(QPoint doc) const;
    bool onMainLayer() const;
    void drawOverlay(QPainter *p);
    // Puts the image in place of the current layer and announces it.
    void replaceCurrent(Layer *l, const PictolImage &image);
    void beep();
    // The brush library, asked for each time: it is made on first use and
    // may be destroyed and made again.
    static PictolBrushList *brushes();

    PictolDoc *doc;
    int startTile = 0;
    static bool growsPastLimit(int type, int W, int H, int N);
    DrawHelper *drawHelper;
    InsertRemovePixelsDialog *dlg;
    bool backgroundFill = false;
    bool pressed = false;
    bool pathOpen = false;
    bool inStartTile = true;
    QPoint start, end;
    QPolygon path;
    QPoint lastPointer;
};
