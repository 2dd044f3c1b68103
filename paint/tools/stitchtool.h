// The stitch tool: a click covers the connected single-coloured region of
// the clicked pixel with a regular pattern of dots, one every L pixels
// along its rows or columns, starting from the side or sides chosen in the
// panel; with the whole-image option also every other region of the same
// colour, found from well-spread starting points. The dots go into the
// layer's draw mask and the draw engine paints them in the foreground
// (left button) or background colour.
#pragma once

#include "toolbase.h"
#include "toolforms_ui.h"

#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtGui/QRgb>
#include <QtWidgets/QWidget>

#include <vector>

class DrawHelper;
class Layer;
class PictolDoc;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;

class StitchPropWid : public StitchPropWidgetUI {
    Q_OBJECT
public:
    StitchPropWid(QWidget *parent, const char *name);
    int direction() const;
    int stitchLength() const;
    bool stitchLine() const;
};

struct MinMaxPos {
    int min, max;
};

class StitchTool : public ToolBase {
    Q_OBJECT
public:
    StitchTool(DrawHelper *h, PictolDoc *d, PropObject *p, int kind);

    void mousePress(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseRelease(QMouseEvent *e, QPainter *layerPainter) override;

    // The number of well-spread starting points for a w x h image.
    static int wholeImagePoints(int w, int h);
    // Joins the touching spans of one row (open for the tests).
    static void mergeRowSpans(std::vector<MinMaxPos> &row);
    // The dots of one span along t for direction 0 .. 3 (0 .. 3 also give
    // the columns' dots of directions 4 .. 7).
    static std::vector<int> spanDots(int direction, int min, int max, int length);

    bool isDrawing() const { return drawing; }

private:
    bool isStitchable(int x, int y, unsigned seed) const;
    void markPixel(int x, int y);
    QRect fillAndStitch(QPainter *p, int x, int y);
    void drawStitchPoint(QPainter *p, int x, int y);
    unsigned colourAt(int x, int y) const;
    void freeArrays();

    int button = 0;
    DrawHelper *drawHelper;
    PictolDoc *document;
    std::vector<MinMaxPos> columnExtents;
    std::vector<std::vector<MinMaxPos>> rowSpans;
    QImage maskImage;
    StitchPropWid *panel = nullptr;
    bool drawing = false;
    Layer *layer_ = nullptr;
    int ox_ = 0, oy_ = 0;
    unsigned seed_ = 0;
};
