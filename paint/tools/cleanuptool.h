// The cleanup brush: at every dab it looks at the average circle around
// the pointer and repaints the smaller draw circle with the colour that
// dominates the larger one (the most frequent palette index on indexed
// layers, the mean colour on true-colour layers). In border mode the draw
// circle's pixels snap to the nearer of the two dominant colours; the
// smooth option runs the contour average over the draw window instead.
#pragma once

#include "toolbase.h"
#include "toolforms_ui.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtGui/QRgb>
#include <QtWidgets/QWidget>

class DrawHelper;
class Layer;
class PictolDoc;
class QCheckBox;
class QLabel;
class QSpinBox;

class CleanupProp : public CleanupPropDialogUI {
    Q_OBJECT
public:
    CleanupProp(QWidget *parent, const char *name);
public slots:
    void updateAverage(int v);
    void updateDraw(int v);
};

// No meta-object of its own: it reports ToolBase's class name.
class CleanupTool : public ToolBase {
public:
    CleanupTool(DrawHelper *h, int kind, PictolDoc *d, PropObject *p);

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseRelease(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseMove(QMouseEvent *e, QPainter *layerPainter) override;
    void drawPointer(QPainter *viewPainter, int x, int y) override;
    void enterEvent(QEvent *e) override;
    void leaveEvent(QEvent *e) override;

    // One dab at document pixel (x, y) (open for the tests).
    void dab(QPainter *p, int x, int y, int rA, int rD, Layer *layer, bool finalDraw, const unsigned char *protect,
             const QRect &layerRect);
    // The dominant colour of the average circle over columns c0 .. c1 - 1
    // and rows r0 .. r1 - 1; *count the pixels counted.
    unsigned dominantColor(int X, int Y, int c0, int r0, int c1, int r1, int rA, Layer *layer, long long *count);
    QRect outlineRect(int x, int y) const;
    static int colorDistance(QRgb a, QRgb b);

    bool borderModeOn() const { return borderMode; }
    const unsigned char *dominant() const { return dominantColors; }
    CleanupProp *panel() const { return panel_; }

private:
    void paintCircle(int X, int Y, unsigned colour, int c0, int r0, int c1, int r1, int rD, Layer *layer,
                     const unsigned char *protect, double ax, double ay);
    void aspect(double *ax, double *ay) const;

    bool pressed = false;
    DrawHelper *drawing;
    PictolDoc *document;
    CleanupProp *panel_ = nullptr;
    bool borderMode = false;
    bool smooth = false;
    bool aspectWasOn = false;
    unsigned char dominantColors[2] = {0, 0};
    QPoint lastPoint;
};
