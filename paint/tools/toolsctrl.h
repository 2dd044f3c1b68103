// The tool controller: stands between the view and the tools. It receives
// the view's input and paint signals, decides by the current tool's kind
// whether and how the tool sees them, opens the painter the tool draws with
// (on the current layer's draw mask, in document coordinates), reports the
// pointer position, the colour under it and picked colours, and owns the
// switching of the current tool, the colour pick on Shift, panning with the
// middle button, arrow-key scrolling and the crosshair over the view.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtGui/QBrush>
#include <QtGui/QCursor>
#include <QtGui/QPen>
#include <QtGui/qrgb.h>

class DrawHelper;
class Layer;
class PictolDoc;
class PictolDraw;
class PropObject;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class ToolBase;

class ToolsCtrl : public QObject {
    Q_OBJECT
public:
    ToolsCtrl(DrawHelper *helper, PictolDoc *doc, PictolDraw *draw);
    ~ToolsCtrl() override;

    // Makes a tool current; a one-shot tool only runs once.
    void setTool(ToolBase *tool);
    // Leaves the current tool.
    void leave();
    ToolBase *currentTool() const { return current; }
    // The last pointer position in view (contents) coordinates.
    void lastViewPos(int *x, int *y) const;
    // Pen and brush in color1, translated to document coordinates.
    void preparePainter(QPainter *p);
    void setPropertiesAllowed(PropObject *props, bool on);

    bool isEngaged() const { return engaged; }
    bool isPanning() const { return panning; }
    bool inPickMode() const { return pickMode; }
    bool sendsEvents() const { return sendEvents; }
    double zoomXValue() const { return zoomX; }
    double zoomYValue() const { return zoomY; }
    double aspectXValue() const { return aspectX; }
    double aspectYValue() const { return aspectY; }
    const QPen &currentPen() const { return pen; }
    const QCursor &pickerCursor() const { return pickCursor; }

public slots:
    void hideOutlineSlot();
    void mouseMoveSlot(QMouseEvent *e);
    void mousePressSlot(QMouseEvent *e);
    void mouseReleaseSlot(QMouseEvent *e);
    void mouseDoubleClickSlot(QMouseEvent *e);
    void keyPressSlot(QKeyEvent *e);
    void keyReleaseSlot(QKeyEvent *e);
    void leaveEventSlot(QEvent *e);
    void enterEventSlot(QEvent *e);
    void beforeRefreshSlot(QPainter *p);
    void afterRefreshSlot(QPainter *p);
    void slotZoomChanged(double zx, double zy);
    void slotAspectChanged(double x, double y);
    void brushChgSlot(QBrush b);
    void lineSizeChgSlot(const QPen &p);
    void setSendEvents(bool on);
    void refreshPointer(QPainter *p);
    void repaintSlot(QPainter *p);
    void drawViewContentsSlot(QPainter *p, int x, int y, int w, int h);

signals:
    void setCur(QCursor &cursor);
    void unsetCur();
    void scrollBySig(int dx, int dy);
    void setColorSig(QRgb colour);
    void setColorSigIndx(int index);
    void setAutoScroll(bool on);
    void coordsPos(int x, int y);
    void drawStarted();
    void curRGB(uchar r, uchar g, uchar b, int index);
    void clearSize();
    void showSize(QRect r);

private:
    class ToolPainter;
    bool fetchLayer();
    void emitPixelColor(int vx, int vy);
    void pickColor(int vx, int vy);
    // The pixel of the current layer under view point (vx, vy): false when
    // outside the layer.
    bool pixelAt(int vx, int vy, int *type, QRgb *colour, int *index);
    void clearDrawMask();

    ToolBase *current = nullptr;
    bool engaged = false;
    double zoomX = 1.0, zoomY = 1.0;
    double aspectX = 1.0, aspectY = 1.0;
    QBrush brush;
    QPen pen;
    QCursor pickCursor;
    int panStartX = 0, panStartY = 0;
    bool panning = false;
    bool pickMode = false;
    Layer *layer = nullptr;
    bool sendEvents = true;
    int lastViewX = 0, lastViewY = 0;
    int lastCellX = 0, lastCellY = 0;
    DrawHelper *drawHelper;
    bool pointerVisible = true;
    int outlineX = -1, outlineY = -1;
    PictolDoc *doc;
    PictolDraw *draw;
    QPainter *openPainter_ = nullptr;  // the tool painter open on the draw mask
};
