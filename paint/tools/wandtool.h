// The magic wand: a left click selects the pixels of the current layer
// whose colour is near the clicked one, connected to it (4- or 8-way,
// optionally bounded by the background colour) or anywhere in the layer.
// The selected pixels of the main layer become a floating selection layer
// that the same tool drags, nudges with the arrow keys and commits with a
// right click outside it.
#pragma once

#include "toolbase.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QRgb>
#include <QtWidgets/QWidget>

class DrawHelper;
class Layer;
class PictolDoc;
class QCheckBox;
class QSpinBox;

class MagicToolProp : public QWidget {
    Q_OBJECT
public:
    // extra: a widget shown and hidden together with the panel.
    MagicToolProp(QWidget *parent, const char *name, QWidget *extra);
    int tolerance() const;
    bool is8way() const;
    bool stopAtBackground() const;

    QCheckBox *cbWholeImage;
    QCheckBox *cb8way;
    QCheckBox *cbStopAtBackground;
    QSpinBox *sbTolerance;

public slots:
    void showPanel();
    void hidePanel();

signals:
    void selectWholeImage(bool on);
    void valueChanged(int v);

private:
    QWidget *extra_;
};

class MagicWandTool : public ToolBase {
    Q_OBJECT
public:
    MagicWandTool(DrawHelper *h, PictolDoc *d, int kind, PropObject *p);

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseRelease(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseMove(QMouseEvent *e, QPainter *layerPainter) override;
    void keyPress(QKeyEvent *e, QPainter *layerPainter) override;

    // Selects at the document pixel (x, y) (open for the tests).
    void select(int x, int y);
    // The mask and rectangle of a selection at layer point (x, y), without
    // making a layer (open for the tests and the benchmark).
    QRect selectContinuous(int x, int y, const QRect &r, Layer *layer);
    QRect selectAllMatching(int x, int y, const QRect &r, Layer *layer);
    QImage &mask() { return selectionMask; }
    void newMask(int w, int h);

    bool floatingSelection() const { return floating == 1; }
    bool selectionPresent() const { return hasSelection; }
    MagicToolProp *panel() const { return panel_; }

public slots:
    void layerChangedSlot(Layer *layer);
    void enableSelectByColor(bool on);

signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();
    void scrollBySig(int dx, int dy);

private:
    void updateState();
    void updateCursor(QPoint p);
    bool isSelectable(int x, int y, QRgb seed, int t3, int stopIndex, Layer *layer, const QRect &r) const;
    void markSelected(int x, int y, Layer *layer);
    QPoint docPoint(QMouseEvent *e) const;

    PictolDoc *document;
    DrawHelper *drawing;
    QImage selectionMask;
    bool hasSelection = false;
    bool leftPressed = false;
    bool rightPressed = false;
    bool selectByColor = false;
    int floating = 0;
    QPoint lastPoint;
    QCursor moveCursor{Qt::SizeAllCursor};
    QCursor shownCursor;
    QCursor defaultCursor;
    MagicToolProp *panel_ = nullptr;
};
