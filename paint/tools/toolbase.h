// The tool base class: what every interactive tool of pictol has (icon,
// cursor, kind, zoom and aspect factors, option panel, a few state flags),
// the operations through which the tool controller drives the current tool
// and the tool bar asks for its icon and variant, the default pointer
// drawing (the crosshair) and four small rectangle helpers; and the handle
// through which a tool shows and hides its option panel.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QCursor>
#include <QtGui/QPixmap>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWidget;

// The handle through which a tool shows and hides its option panel; a
// handle without a panel does nothing. `panelWanted` says whether the
// panel may be shown at all; every real show or hide is announced.
class PropObject : public QObject {
    Q_OBJECT
public:
    explicit PropObject(QWidget *panel = nullptr);
    void showPanel();
    void hidePanel();
    void setPanelVisible(bool visible);
    QWidget *widget() const { return panel_; }

    bool hasPanel;
    bool panelWanted = true;

signals:
    void hidden();
    void shown();

private:
    QWidget *panel_;
};

// 0: draws into the current layer; 1: interactive, does not draw; 2: runs
// once when chosen and never becomes current.
enum ToolKind { kDrawingTool = 0, kInteractiveTool = 1, kOneShotTool = 2 };

class ToolBase : public QObject {
    Q_OBJECT
public:
    ToolBase(int kind, PropObject *props);
    ~ToolBase() override;

    // --- the operations the controller and the tool bar call ---
    virtual void activate();
    virtual void deactivate();
    // Never called by the framework: tools that restart their state call it.
    virtual void resetState();
    virtual void zoomChanged(double zx, double zy);
    // The action of a one-shot tool.
    virtual void runOnce();
    virtual void mousePress(QMouseEvent *e, QPainter *layerPainter);
    virtual void mouseRelease(QMouseEvent *e, QPainter *layerPainter);
    virtual void mouseMove(QMouseEvent *e, QPainter *layerPainter);
    virtual void mouseDoubleClick(QMouseEvent *e, QPainter *layerPainter);
    virtual void keyPress(QKeyEvent *e, QPainter *layerPainter);
    virtual void keyRelease(QKeyEvent *e, QPainter *layerPainter);
    // x, y: the last pointer position in view coordinates.
    virtual void drawPointer(QPainter *viewPainter, int x, int y);
    virtual void beforeRefresh(QPainter *viewPainter);
    virtual void afterRefresh(QPainter *viewPainter);
    // True when the tool switched to its other variant for the group.
    virtual bool switchVariant(int group);
    virtual QPixmap currentIcon();
    virtual void showProperties(bool show);
    // Told true when the tool becomes current and false when it is left.
    virtual void setShown(bool shown);
    virtual void repaint(QPainter *layerPainter);
    virtual void drawViewContents(QPainter *viewPainter, int x, int y, int w, int h);
    virtual void enterEvent(QEvent *e);
    virtual void leaveEvent(QEvent *e);
    virtual void hideOutline(QPainter *layerPainter);

    // --- accessors ---
    int kind() const { return kind_; }
    bool isActive() const { return active; }
    QCursor &cursor() { return cursor_; }
    void setIcon(const QPixmap &pixmap, const QString &toolName);
    void setIcons(const QPixmap &pixmap, const QPixmap &variantPixmap);
    void setAspect(double ax, double ay);
    PropObject *propObject() const { return propObject_; }
    void setPropObject(PropObject *props);
    bool hasProperties() const { return hasProperties_; }
    void setHasProperties(bool on) { hasProperties_ = on; }
    void setPropertiesAllowed(bool on);
    bool autoScroll() const { return autoScroll_; }
    void setAutoScroll(bool on) { autoScroll_ = on; }
    int variantGroup() const { return variantGroup_; }
    void setVariantGroup(int group) { variantGroup_ = group; }
    bool pointerInside() const { return pointerInside_; }
    bool shiftDown() const { return shiftDown_; }
    void setShiftDown(bool on) { shiftDown_ = on; }
    const QString &toolName() const { return name; }
    double zoomXValue() const { return zoomX; }
    double zoomYValue() const { return zoomY; }
    double prevZoomXValue() const { return prevZoomX; }
    double prevZoomYValue() const { return prevZoomY; }
    double invZoomXValue() const { return invZoomX; }
    double invZoomYValue() const { return invZoomY; }
    double aspectXValue() const { return aspectX; }
    double aspectYValue() const { return aspectY; }

    // --- rectangle helpers (use no field of the tool) ---
    static QRect rectFromCorners(QPoint p1, QPoint p2);
    static QRect squareFromCorners(QPoint p1, QPoint p2, double ax, double ay);
    static QRect circleRect(QPoint centre, QPoint p, double ax, double ay);
    static QRect centeredRect(QPoint centre, QPoint corner);

    // The crosshair's four bars for a pointer at (x, y) over a displayed
    // picture of w x h view pixels at the zoom (left, right, upper, lower).
    static void crosshairBars(int x, int y, double zx, double zy, int w, int h, QRect bars[4]);

signals:
    void activated(QObject *tool);
    void activatedDouble(QObject *tool);

public slots:
    void activateSlot();
    void activateSlotDouble();

protected:
    QPixmap icon;
    QPixmap variantIcon;
    QCursor cursor_;
    int kind_;
    double aspectX = 1.0, aspectY = 1.0;
    double zoomX = 1.0, zoomY = 1.0;
    double invZoomX = 1.0, invZoomY = 1.0;
    double prevZoomX = 1.0, prevZoomY = 1.0;
    bool active = false;
    bool hasProperties_ = false;
    bool autoScroll_ = true;
    PropObject *propObject_;
    QString name;
    int variantGroup_ = 0;
    bool pointerInside_ = false;
    bool shiftDown_ = false;
};
