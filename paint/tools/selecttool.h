// The rectangle and ellipse selection, the selection panel that the
// selection tools share, and the one-shot unselect tool.
//
// A selection is a layer of the document over the main layer. A dragged
// band becomes a new selection layer that first stands as an outline (its
// at-source-position flag set): its edges can be dragged and it can be
// drawn again. The first move lifts it; from then on it floats and follows
// the pointer or the arrow keys until a right click outside it, or the
// unselect tool, merges it into the main layer with the panel's merge mode.
#pragma once

#include "toolbase.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtGui/QCursor>
#include <QtWidgets/QWidget>

#include <functional>

class Layer;
class PictolDoc;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Selection types as the selection tools tell them apart: 0 the current
// layer is no selection, 1 a rectangle or ellipse selection, 2 a polygon
// or mask selection (lasso, magic wand, pasted and duplicated pieces).
int currentSelectionType(const PictolDoc *doc);

// The refresh border of moves and the outline pen width at the zoom:
// max(2, trunc(zoom x * 0.5)).
int selectionPenWidth(double zoomX);

// Draws a figure six times with the dashed pens of the selection outline
// (black, white, green, cyan, magenta, blue; dash 4, 44 pen widths with
// offsets 0, 8, .. 40), so that it shows on any picture.
void drawSelectionPens(QPainter *p, double zoomX, const std::function<void(QPainter *)> &figure);

// Asks for the bell through the main window (a refused request).
void selectionBeep();

// The selection options under the tool bar: whether the chosen mode shows
// while a selection is moved (transparent) and is used when it is merged
// (merge), the mode (transparency, add, subtract), the six align buttons
// and the selection's position (1-based, y counted upward from the bottom).
class SelectProp : public QWidget {
    Q_OBJECT
public:
    SelectProp(QWidget *parent, const char *name);

    // 0 while the transparent check is off, else 1, 2 or 3 for the first
    // checked of the transparency, add and subtract buttons (0 for none).
    int transparencyMode() const;
    // The same with the merge check.
    int mergeMode() const;
    // Show a position in the boxes; values outside -65519 .. 65519 are not
    // shown. Showing does not move the selection.
    void setPosX(int x);
    void setPosY(int y);
    // The align buttons and the position boxes together.
    void setAlignEnabled(bool on);

    QCheckBox *cbTransparent;
    QCheckBox *cbMerge;
    QGroupBox *bgMode;
    QRadioButton *rbTransparency;
    QRadioButton *rbAdd;
    QRadioButton *rbSubtract;
    QPushButton *btnAlignLeft;
    QPushButton *btnAlignRight;
    QPushButton *btnAlignBottom;
    QPushButton *btnAlignTop;
    QPushButton *btnAlignCenterX;
    QPushButton *btnAlignCenterY;
    QLabel *lbX;
    QLabel *lbY;
    QSpinBox *sbX;
    QSpinBox *sbY;

public slots:
    void transparentButtonToggled(bool on);
    void alignLeftClicked();
    void alignRightClicked();
    void alignTopClicked();
    void alignBottomClicked();
    void alignCenterXClicked();
    void alignCenterYClicked();
    void posXChanged(int v);
    void posYChanged(int v);

private:
    int modeWith(const QCheckBox *check) const;
};

class SelectTool : public ToolBase {
    Q_OBJECT
public:
    // shape 0 rectangle, 1 ellipse
    SelectTool(int kind, int shape, PictolDoc *d, PropObject *p);

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void keyPress(QKeyEvent *e, QPainter *p) override;
    void beforeRefresh(QPainter *viewPainter) override;
    void afterRefresh(QPainter *viewPainter) override;
    bool switchVariant(int group) override;
    QPixmap currentIcon() override;
    void drawViewContents(QPainter *viewPainter, int x, int y, int w, int h) override;

    // The band of two corners in image pixels: for the rectangle both
    // corners inside; for the ellipse c1 is the centre and c2 a corner of
    // the bounding box. Empty when nothing is enclosed.
    static QRect bandRect(int shape, QPoint c1, QPoint c2);
    // How near (view-independent image pixels) the pointer must be to an
    // edge to grab it at the zoom of that axis.
    static int edgeTolerance(double zoom);

    int floatingState() const { return floating; }
    int shapeValue() const { return shape; }
    int hitModeValue() const { return hitMode; }
    bool isDragging() const { return dragging; }
    bool hasSelectionLayer() const { return hasSelection; }
    QPoint firstCorner() const { return corner1; }
    QPoint secondCorner() const { return corner2; }

signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();
    void showSize(QRect r);
    void clearSize();
    void scrollBySig(int dx, int dy);

public slots:
    void layerChangedSlot(Layer *layer);
    void refresh();

private:
    void updateState();
    void liftSelection();
    bool insideMainLayer(QPoint pt) const;
    QPoint clampToMain(QPoint pt) const;
    QPoint imagePos(const QMouseEvent *e) const;
    void updateHover(QPoint pt);
    void dragTo(QPoint pt);
    void applyRubberBand(bool create);
    void drawOutline(QPainter *viewPainter, QPoint c1, QPoint c2);
    void sendCursor(QCursor &c);

    int floating = 0;
    int shape = 0;
    int hitMode = 1;
    bool dragging = false;
    bool rightPressed = false;
    bool hasSelection = false;
    QPoint corner1, corner2;
    QPoint viewPos, prevViewPos;
    PictolDoc *doc;
    QCursor horCursor{Qt::SizeHorCursor};
    QCursor verCursor{Qt::SizeVerCursor};
    QCursor moveCursor{Qt::SizeAllCursor};
    int sentShape = -1;  // the shape last sent with setCursor
};

// No meta-object of its own: it reports ToolBase's class name.
class UnselectTool : public ToolBase {
public:
    UnselectTool(int kind, PictolDoc *d);
    void runOnce() override;

private:
    PictolDoc *doc;
};
