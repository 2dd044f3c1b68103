// The airbrush (type 0) and the smudge tool (type 1). While a button is
// held a repeating 25 ms timer fires; each firing of the airbrush scatters
// the panel's number of dots at random inside the circle around the
// pointer into the current layer's draw mask, each firing of the smudge
// tool swaps that many pixel pairs along a random walk inside the circle,
// writing the layer's image directly. Both share the spray panel.
#pragma once

#include "toolbase.h"

#include <QtCore/QPoint>

class DrawHelper;
class PictolDoc;
class QTimer;
class SprayPropWid;

class SprayTool : public ToolBase {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 25;
    static constexpr int kBufferSize = 1000;

    SprayTool(DrawHelper *h, int kind, int type, PictolDoc *d, PropObject *props);
    ~SprayTool() override;

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    void drawViewContents(QPainter *viewPainter, int x, int y, int w, int h) override;
    void enterEvent(QEvent *e) override;
    void leaveEvent(QEvent *e) override;

    int type() const { return type_; }
    bool isSpraying() const { return spraying; }
    QTimer *sprayTimer() const { return timer; }
    QPoint centre() const { return QPoint(sprayX, sprayY); }
    int dotSizeValue() const { return dotSize; }
    SprayPropWid *panel() const { return sprayPanel; }
    // The aspect the offsets are divided by.
    void sprayAspect(double *ax, double *ay) const;
    // The ellipse of the spray circle on the view.
    QRect viewCircle() const;
    // For the tests and the benchmark: the state a press leaves.
    void startForTest(QPoint centre, int dotSize, int button);
    // The points the smudge tool skipped because their source lay outside
    // the layer's mask, counted over the tool's life.
    long skippedSwaps() const { return skipped; }
    // How often the tool has started its timer.
    int timerStarts() const { return starts; }

public slots:
    void drawPoints();
    void mixPoints();

private:
    bool choosePoint(int radius, bool fromCentre, double ax, double ay, QPoint *out) const;
    void bufferPoint(QPainter *p, int x, int y);
    void flushBuffer(QPainter *p);

    bool spraying = false;
    int sprayX = 0, sprayY = 0;
    QTimer *timer;
    int type_;
    int lastButton = 0;
    DrawHelper *drawHelper;
    SprayPropWid *sprayPanel = nullptr;
    PictolDoc *doc;
    const unsigned char *protectedColors = nullptr;
    bool aspectWasOn = false;
    int dotSize = 0;
    bool pointerIn = false;
    long skipped = 0;
    int starts = 0;
};
