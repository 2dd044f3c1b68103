// The fill tool (the bucket) and its option panel. A click fills the
// region around the clicked pixel of the current layer with the foreground
// colour (other buttons: the background colour) or with the current custom
// brush as a pattern; options choose a colour tolerance, a fill density, a
// fill up to the other colour, an 8-way walk and every matching pixel of
// the layer. The pixels are written straight into the layer image and the
// changed rectangle is committed through the drawing helper, which makes
// the undo entry.
#pragma once

#include "pictolimage.h"
#include "toolbase.h"

#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtGui/QRgb>
#include <QtWidgets/QWidget>

class DrawHelper;
class Layer;
class PictolBrushList;
class PictolDoc;
class QCheckBox;
class QSpinBox;

class FillToolProp : public QWidget {
    Q_OBJECT
public:
    FillToolProp(QWidget *parent, const char *name);
    int tolerance() const;
    int density() const;
    void setBorderBoxEnabled(bool on);
    void set8wayBoxEnabled(bool on);
    void setWholeImageBoxEnabled(bool on);

    QCheckBox *cbBorder;
    QCheckBox *cb8way;
    QCheckBox *cbWholeImage;
    QSpinBox *sbTolerance;
    QSpinBox *sbDensity;

signals:
    void fillToBorderToggle(bool on);
    void fill8way(bool on);
    void fillWholeImage(bool on);
};

class FillTool : public ToolBase {
    Q_OBJECT
public:
    FillTool(DrawHelper *h, PictolDoc *d, int kind, PropObject *p);

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *layerPainter) override;
    virtual void fill(QMouseEvent *e, QPainter *layerPainter);

    // The two fills, open for the tests: seed (x, y) in layer coordinates,
    // the layer rectangle, the fill and other colours, 3 x the tolerance.
    // The rectangle changed (layer coordinates), null when nothing was done.
    QRect floodFill(int x, int y, const QRect &r, QRgb fillRgb, int fillIndex, QRgb otherRgb, int otherIndex,
                    bool eightWay, bool toBorder, int t3, QPainter *p, Layer *layer, bool pattern,
                    const PictolImage &brush);
    QRect fillAllMatching(int x, int y, const QRect &r, QRgb fillRgb, int fillIndex, QRgb otherRgb,
                          int otherIndex, int t3, QPainter *p, Layer *layer, bool pattern,
                          const PictolImage &brush, int density);

    // Whether two colours match under 3 x the tolerance.
    static bool colorsMatch(QRgb a, QRgb b, int t3);

    FillToolProp *panel() const { return panel_; }
    bool fillToBorderOn() const { return fillToBorder; }
    bool fill8wayOn() const { return fill8way_; }
    bool wholeImageOn() const { return fillWholeImage_; }

public slots:
    void enableFillToBorder(bool on);
    void enableFill8way(bool on);
    void enableFillWholeImage(bool on);

signals:
    void colorTableChanged(Layer *layer);

private:
    struct FillState;
    bool prepare(FillState &s, int x, int y, QRgb fillRgb, int *fillIndex, QRgb otherRgb, int otherIndex,
                 bool toBorder, int t3, QPainter *p, Layer *layer, bool pattern, const PictolImage &brush,
                 bool wholeImage);
    bool isFillable(const FillState &s, int x, int y) const;
    void paintPlain(FillState &s, int x, int y);
    void paintPattern(FillState &s, int x, int y);
    void flushBatch(FillState &s);
    QRect densityPass(int x, int y, const QRect &r, bool eightWay, bool toBorder, int t3, QPainter *p,
                      Layer *layer, bool pattern, const PictolImage &brush, int density);

    int pressedButton = 0;
    DrawHelper *drawing;
    PictolDoc *document;
    const unsigned char *protectedColors = nullptr;
    const int *colorMap = nullptr;
    QImage visitedMask;
    QImage patternMask;
    FillToolProp *panel_ = nullptr;
    PictolBrushList *brushList;
    bool fillToBorder = false, fill8way_ = false, aspectWasOn = false, fillWholeImage_ = false;
    bool tiledLayer = false;
    bool maskInUse = false;
    bool isFillColor[256] = {};
    bool fillableColor[256] = {};
    QRect clipRect;
};
