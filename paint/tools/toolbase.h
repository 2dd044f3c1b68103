// The tool framework as the main window sees it: the tool base class, the
// option-panel handle, the tool controller and the drawing helper.
//
// Stand-in: ToolBase, ToolsCtrl and DrawHelper keep the main window's
// construction and wiring in place until the tool framework lands; their
// slots only note their calls.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtGui/qrgb.h>

class DrawHelper;
class PictolDoc;
class PictolDraw;
class QCursor;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPen;
class QWidget;

// The handle through which a tool shows and hides its option panel.
class PropObject : public QObject {
    Q_OBJECT
public:
    explicit PropObject(QWidget *panel);
    void showPanel();
    void hidePanel();
    void setAllowed(bool on);
    QWidget *widget() const { return panel_; }

signals:
    void hidden();
    void shown();

private:
    QWidget *panel_;
    bool hasPanel_;
    bool allowed_ = true;
};

class ToolBase : public QObject {
    Q_OBJECT
public:
    ToolBase(int kind, PropObject *prop);
    ~ToolBase() override;
    int kind() const { return kind_; }
    PropObject *prop() const { return prop_; }
    // The action of a one-shot tool.
    virtual void runOnce();

private:
    int kind_;
    PropObject *prop_;
};

// Stand-in.
class DrawHelper {
public:
    DrawHelper(PictolDoc *doc, PictolDraw *draw) : doc_(doc), draw_(draw) {}
    PictolDoc *document() const { return doc_; }
    PictolDraw *drawEngine() const { return draw_; }

private:
    PictolDoc *doc_;
    PictolDraw *draw_;
};

// Stand-in.
class ToolsCtrl : public QObject {
    Q_OBJECT
public:
    ToolsCtrl(DrawHelper *helper, PictolDoc *doc, PictolDraw *draw);
    ToolBase *currentTool() const { return current_; }
    // Makes a tool current (a one-shot tool only runs its action).
    void setTool(ToolBase *tool);
    void lastPointerPos(int *x, int *y) const;

public slots:
    void mouseMoveSlot(QMouseEvent *e);
    void mousePressSlot(QMouseEvent *e);
    void mouseReleaseSlot(QMouseEvent *e);
    void mouseDoubleClickSlot(QMouseEvent *e);
    void drawViewContentsSlot(QPainter *p, int x, int y, int w, int h);
    void hideOutlineSlot();
    void repaintSlot(QPainter *p);
    void beforeRefreshSlot(QPainter *p);
    void afterRefreshSlot(QPainter *p);
    void leaveEventSlot(QEvent *e);
    void enterEventSlot(QEvent *e);
    void slotZoomChanged(double zx, double zy);
    void keyPressSlot(QKeyEvent *e);
    void keyReleaseSlot(QKeyEvent *e);
    void lineSizeChgSlot(const QPen &pen);
    void slotAspectChanged(double x, double y);

signals:
    void setCur(QCursor &cursor);
    void unsetCur();
    void scrollBySig(int dx, int dy);
    void setAutoScroll(bool on);
    void coordsPos(int x, int y);
    void curRGB(uchar r, uchar g, uchar b, int index);
    void clearSize();
    void showSize(QRect r);
    void setColorSig(QRgb colour);
    void setColorSigIndx(int index);
    void drawStarted();

private:
    DrawHelper *helper_;
    PictolDoc *doc_;
    PictolDraw *draw_;
    ToolBase *current_ = nullptr;
    int lastX_ = 0, lastY_ = 0;
};

// Moves the current layer back by (dx, dy) and refreshes its old and new
// rectangles grown by `margin`; nothing without a current layer.
void moveCurrentLayerTo(PictolDoc *doc, int dx, int dy, int margin);
