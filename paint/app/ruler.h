// The rulers left of and above the canvas, and the ruler corner.
//
// Stand-in: Ruler and RulerInfo keep the constructors, signals and slots the
// main window uses until the rulers land; a ruler is an empty strip.
#pragma once

#include <QtWidgets/QWidget>

class QAbstractScrollArea;
class QCursor;

class Ruler : public QWidget {
    Q_OBJECT
public:
    enum MetricStyle { Pixels, Centimetres, Inches };
    // orientation 1 horizontal, 2 vertical
    Ruler(int orientation, QAbstractScrollArea *view, QWidget *parent, const char *name, Qt::WindowFlags f);
    void setCountFromBottom(bool on) { countFromBottom_ = on; }
    bool countFromBottom() const { return countFromBottom_; }
    void setEndInset(int pixels) { endInset_ = pixels; }
    void setRange(int min, int max);
    void setOffset(int) {}
    void setPointerPos(int) {}
    void setResolution(double) {}
    void setMetricStyle(MetricStyle, double) {}
    void removeGuides(bool) {}

public slots:
    void setScales(double zx, double zy, int mulX, int mulY);
    void setScale(double zoom, int multiplier, int horizontal);

signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();

private:
    int orientation_;
    bool countFromBottom_ = false;
    int endInset_ = 0;
};

class RulerInfo : public QWidget {
    Q_OBJECT
public:
    RulerInfo(QWidget *parent, const char *name);
signals:
    void styleChanged(Ruler::MetricStyle style);
};
