// The rulers left of and above the canvas, and the corner box between them.
//
// A ruler shows tick marks and numbers in pixels, inches or centimetres
// along the view's contents, a black triangle at the pointer and blue
// triangles at its guide lines; a double click adds or removes a guide, a
// guide is dragged with the left button. The vertical ruler counts from the
// bottom of the picture upwards (reverse). The corner box switches the unit.
#pragma once

#include <QtGui/QCursor>
#include <QtWidgets/QFrame>

#include <vector>

class Guide;
class QAbstractScrollArea;
class QPainter;

class Ruler : public QFrame {
    Q_OBJECT
public:
    enum MetricStyle { Pixels = 0, Inches = 1, Centimetres = 2 };
    Q_ENUM(MetricStyle)

    // orientation 1 horizontal, 2 vertical; guides are made on the view's viewport
    Ruler(int orientation, QAbstractScrollArea *view, QWidget *parent, const char *name = nullptr,
          Qt::WindowFlags f = Qt::WindowFlags());
    ~Ruler() override;

    // The thickness of every ruler (interface zoom x 30 / 100) and the
    // starts of the small, medium and big ticks across it (they end at it).
    static int rulerThickness();
    int smallTickStart() const { return thickness_ - thickness_ / 6; }
    int mediumTickStart() const { return thickness_ - thickness_ / 4; }
    int bigTickStart() const { return thickness_ - thickness_ / 3; }

    void reset();
    void setStyle(MetricStyle style, double dpi);
    void setResolution(double dpi);
    void setSubdivisions(int n);
    void setRange(int minimum, int maximum);
    void setOffset(int offset);
    void setValue(int position);
    // true: every guide goes; false: the guides beyond the range maximum go.
    void updateGuides(bool removeAll);
    void setReverse(bool on) { reverse_ = on; }
    void setEndMargin(int pixels) { endMargin_ = pixels; }
    void setPointerShown(bool on) { pointerShown_ = on; }

    int orientation() const { return orientation_; }
    MetricStyle style() const { return style_; }
    double resolution() const { return dpi_; }
    double markDistance() const { return markDistance_; }
    int markStep() const { return markStep_; }
    double scale() const { return scale_; }
    bool smallMarks() const { return small_; }
    bool mediumMarks() const { return medium_; }
    bool bigMarks() const { return big_; }
    bool reverse() const { return reverse_; }
    int endMargin() const { return endMargin_; }
    int offset() const { return offset_; }
    int minimum() const { return range_.minimum; }
    int maximum() const { return range_.maximum; }
    int value() const { return range_.value; }
    // The guide positions this ruler places (contents pixels of the zoomed view).
    const std::vector<double> &guides() const { return orientation_ == 1 ? vGuides_ : hGuides_; }
    const std::vector<Guide *> &guideLines() const { return orientation_ == 1 ? vLines_ : hLines_; }
    // The first guide within 3 pixels of the position, or -1.
    static int findGuide(const std::vector<double> &list, double position);
    // The numbers the last paint drew, with the ruler coordinate of each tick.
    struct Label {
        int at;
        QString text;
    };
    const std::vector<Label> &labels() const { return labels_; }

public slots:
    void setScales(double zoomX, double zoomY, int divisorX, int divisorY);
    void setScale(double zoom, int divisor, int horizontal);

signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();

protected:
    void paintEvent(QPaintEvent *e) override;
    virtual void drawContents(QPainter *p);
    void drawMarkers(QPainter *p, int pointer);
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    struct Range {
        int minimum = 0, maximum = 0, value = 0;
    };
    void updateMarkStep();
    void removeGuide(size_t i);
    int along(const QMouseEvent *e) const;
    std::vector<double> &ownGuides() { return orientation_ == 1 ? vGuides_ : hGuides_; }
    std::vector<Guide *> &ownLines() { return orientation_ == 1 ? vLines_ : hLines_; }

    int orientation_;
    QAbstractScrollArea *view_;
    int thickness_;
    Range range_;
    int offset_ = 0;
    bool small_ = true, medium_ = true, big_ = true;
    bool pointerShown_ = true;
    bool reverse_ = false;
    int endMargin_ = 0;
    MetricStyle style_ = Pixels;
    double dpi_ = 100.0, dpcm_ = 100.0 / 2.54;
    int subdivisions_ = 10;
    int mediumInterval_ = 5;
    double markDistance_ = 5.0;
    int markStep_ = 1;
    double scale_ = 1.0;
    double prevZoomX_ = 1.0, prevZoomY_ = 1.0;
    std::vector<double> hGuides_, vGuides_;
    std::vector<Guide *> hLines_, vLines_;
    bool dragging_ = false;
    int dragged_ = -1;
    QCursor arrowCursor_, horCursor_, verCursor_;
    std::vector<Label> labels_;
};

// The box in the corner between the rulers: shows the unit and switches it
// between pixels and the measuring system's unit on every click.
class RulerInfo : public QFrame {
    Q_OBJECT
public:
    RulerInfo(QWidget *parent, const char *name, Ruler::MetricStyle style = Ruler::Pixels);
    Ruler::MetricStyle style() const { return style_; }
    // The text the box shows for its style.
    QString text() const;

signals:
    void styleChanged(Ruler::MetricStyle style);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    Ruler::MetricStyle style_;
    bool metric_;
};
