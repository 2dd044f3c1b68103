// The canvas: a scroll view whose contents are the document at the current
// zoom. It owns no pixels: every paint goes through the zoomed renderer and
// the screen buffer, with the repeat grid and the outlines of floating layers
// on top. Pointer, key, enter and leave events become signals for the tool
// controller; the view itself only scrolls, zooms in fixed steps, toggles
// 1:1, fits the window, scrolls at its border and highlights or blinks the
// selected colour of an indexed layer.
#pragma once

#include "scrollview.h"

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

class Layer;
class PictolBrushList;
class PictolDoc;
class PictolImage;
class QCursor;
class QKeyEvent;
class QPainter;
struct ScreenBuffer;

class PictolView : public ContentsScrollView {
    Q_OBJECT
public:
    // A document view.
    PictolView(QWidget *parent, PictolDoc *document);
    // A preview view of one image (showPreviewImage).
    PictolView(QWidget *parent, const char *name);

    double xScale() const;
    double yScale() const;
    bool antialiasView() const { return antialiasViewOn; }
    bool integerView() const { return integerViewOn; }
    void setIntegerView(bool on);
    void setAntialiasView(bool on);
    // The visible part of the document in image coordinates.
    QRect visibleImageRect() const;
    void hideOutline();
    void highlightColor(bool toggle);
    void blinkColor(bool scrollTo);
    void showPreviewImage(PictolImage *image);

    // State for the tests and the main window.
    bool hasImageShown() const { return hasImage; }
    double requestedZoomX() const { return reqZoomX; }
    double requestedZoomY() const { return reqZoomY; }
    double zoomXValue() const { return zoomX; }
    double zoomYValue() const { return zoomY; }
    double scaleFactorXValue() const { return scaleFactorX; }
    double scaleFactorYValue() const { return scaleFactorY; }
    int mousePosX() const { return mouseX; }
    int mousePosY() const { return mouseY; }
    bool autoScrollOn() const { return autoScroll; }
    bool gridOn() const { return gridShown; }
    bool grid2On() const { return grid2Shown; }
    int displayModeValue() const { return displayMode; }
    // The program-wide colour display state: the blink step (0 .. 3) and
    // whether a timed or toggled highlight is on.
    static int blinkStep();
    static bool timedHighlightOn();
    static bool toggledHighlightOn();
    // Ends every blink and highlight state without touching a table (tests).
    static void resetColorDisplayState();

signals:
    void hideOutlineSig();
    void mouseMoveSig(QMouseEvent *e);
    void mousePressSig(QMouseEvent *e);
    void mouseReleaseSig(QMouseEvent *e);
    void mouseDoubleClickSig(QMouseEvent *e);
    void keyPressSig(QKeyEvent *e);
    void keyReleaseSig(QKeyEvent *e);
    void mouseWheelSig(QWheelEvent *e);
    void leaveEventSig(QEvent *e);
    void enterEventSig(QEvent *e);
    void initView();
    void zoomChanged(double zoomX, double zoomY);
    void viewZoomChanged(double zoomX, double zoomY, int mulX, int mulY);
    void contentsSizeChanged(int w, int h);
    void docPropChanged(double zoomX, double zoomY);
    void drawContentsSig(QPainter *painter, int x, int y, int w, int h);
    void viewOffsetChanged(int x, int y);
    void beforeRefresh(QPainter *painter);
    void afterRefresh(QPainter *painter);
    void scaleFactorChanged();
    void repaintSig(QPainter *painter);
    void repaintGuideSig();

public slots:
    void scale(double zx, double zy, bool centre, int x, int y);
    void scale1toggle(bool centre, bool restorePoint, int x, int y);
    void scaleUp(int x, int y, bool centre);
    void scaleDown(int x, int y, bool centre);
    void fitToWindow();
    void setViewCur(QCursor &cursor);
    void unsetViewCur();
    void refresh(int x, int y, int w, int h);
    void setAutoScroll(bool on);
    void documentChangedSlot();
    void showGrid(bool on);
    void showGrid2(bool on);
    void scaleFactorSlot(double fx, double fy);
    void setGridColor(uchar grey);
    void setGridSize(int x, int y);
    void setVisible(QRect r);
    void refreshSelColor();
    void highlightSelColor();
    void toggleHighlightSelColor();
    void repaint();
    void repaintGuideSlot();
    void contentsMovingSlot(int x, int y);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void viewportEnter(QEvent *e) override;
    void viewportLeave(QEvent *e) override;
    void drawContents(QPainter *painter, int x, int y, int w, int h) override;
    void contentsMousePressEvent(QMouseEvent *e) override;
    void contentsMouseReleaseEvent(QMouseEvent *e) override;
    void contentsMouseDoubleClickEvent(QMouseEvent *e) override;
    void contentsMouseMoveEvent(QMouseEvent *e) override;
    void contentsWheelEvent(QWheelEvent *e) override;

private:
    void init();
    void rescale(double zx, double zy, int px, int py, bool centre);
    QSize mainLayerSize(bool *ok) const;
    Layer *indexedCurrentLayer() const;
    // The first pixel of the image whose index is marked; false when none.
    bool findMarked(Layer *l, const bool marked[256], QPoint *at) const;
    void replaceColours(Layer *l);

    bool hasImage = false;
    int imageWidth = 0, imageHeight = 0;
    int contentsW = 0, contentsH = 0;
    int mouseX = 0, mouseY = 0;
    bool autoScroll = false;
    bool leftDown = false, rightDown = false;
    bool gridShown = false, grid2Shown = false;
    double zoomX = 1.0, zoomY = 1.0;
    double scaleFactorX = 1.0, scaleFactorY = 1.0;
    double prevScaleFactorX = 1.0, prevScaleFactorY = 1.0;
    double reqZoomX = 1.0, reqZoomY = 1.0;
    ScreenBuffer *buffer = nullptr;
    PictolDoc *document = nullptr;
    PictolImage *previewImage = nullptr;
    bool integerViewOn = true;
    bool antialiasViewOn = false;
    int displayMode = 0;
    PictolBrushList *brushList = nullptr;
    int offsetX = 0, offsetY = 0;
};
