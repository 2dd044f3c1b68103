// Colours > Histogram: three views of the colours of the current indexed
// layer, one per tab: the palette colours as bars sorted by use with their
// number, share and pixel count; the colour make-up of every column, and of
// every row, as stacked segments that follow the view's zoom.
#pragma once

#include "pictolimage.h"

#include <QtGui/QRgb>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>
#include <vector>

class Layer;
class PictolDoc;
class QPushButton;
class QTabWidget;

// The colour counts of every displayed column (columns true) or row of an
// indexed picture, sampled at screen resolution: `lines` = trunc(image
// extent along the lines x zoom) lines, `extent` samples across each (the
// drawing height for columns, width for rows). Empty for a picture that is
// not indexed, has no pixels, or for extent or lines of 0 or less.
std::vector<std::array<int, 256>> sampleLineCounts(const PictolImage &image, bool columns, double zoom,
                                                   int extent);

// The bar label of a palette colour: "number(share%)\ncount" with the share
// truncated to one decimal.
QString histogramLabel(int index, std::int64_t count, std::int64_t total);

// The sorted bar chart.
class Histogram : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit Histogram(QWidget *parent);
    void setData(const QRgb *colours, const int *order, const std::int64_t *counts);
    bool isValid() const { return valid_; }
    int used() const { return used_; }
    std::int64_t total() const { return total_; }
    std::int64_t count(int rank) const { return counts_[size_t(rank)]; }
    int order(int rank) const { return order_[size_t(rank)]; }
    int barWidth() const { return barWidth_; }
    int drawingHeight() const { return drawingHeight_; }
    QSize contentsSize() const { return contents_; }
    void layoutBars();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    std::array<QRgb, 256> colours_{};
    std::array<std::int64_t, 256> counts_{};
    std::array<int, 256> order_{};
    std::int64_t total_ = 0;
    int used_ = 0;
    bool valid_ = false;
    int barWidth_ = 1;
    int drawingHeight_ = 0;
    QSize contents_;
};

// The column view (columns true, Histogram2) and the row view (Histogram3).
class HistogramLines : public QAbstractScrollArea {
    Q_OBJECT
public:
    HistogramLines(QWidget *parent, bool columns);
    void setImage(const PictolImage &image, double zoomX, double zoomY);
    void setZoom(double zoomX, double zoomY);
    void rebuild();
    bool isValid() const { return valid_; }
    int lines() const { return int(counts_.size()); }
    int extent() const { return extent_; }
    const std::array<int, 256> &counts(int line) const { return counts_[size_t(line)]; }
    double zoomX() const { return zoomX_; }
    double zoomY() const { return zoomY_; }
    QSize contentsSize() const { return contents_; }
    const PictolImage &image() const { return image_; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    const bool columns_;
    PictolImage image_;
    std::vector<std::array<int, 256>> counts_;
    bool valid_ = false;
    int extent_ = 0;
    double zoomX_ = 1.0, zoomY_ = 1.0;
    QSize contents_;
};

class Histogram2 : public HistogramLines {
    Q_OBJECT
public:
    explicit Histogram2(QWidget *parent) : HistogramLines(parent, true) {}
};

class Histogram3 : public HistogramLines {
    Q_OBJECT
public:
    explicit Histogram3(QWidget *parent) : HistogramLines(parent, false) {}
};

class HistogramDlg : public QDialog {
    Q_OBJECT
public:
    HistogramDlg(QWidget *parent, const char *name, PictolDoc *doc);

    void showDialog();
    bool isActive() const { return active_; }
    Histogram *barView() const { return bars_; }
    Histogram2 *columnView() const { return columns_; }
    Histogram3 *rowView() const { return rows_; }
    QTabWidget *tabs() const { return tabs_; }
    double zoomX() const { return zoomX_; }
    double zoomY() const { return zoomY_; }

    QPushButton *btnRefresh;
    QPushButton *btnClose;

public slots:
    void closeDlg();
    void refreshDlg();
    void zoomChanged(double zx, double zy);
    void layerChanged(Layer *layer);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void updateViews();

    PictolDoc *doc_;
    QTabWidget *tabs_;
    Histogram *bars_;
    Histogram2 *columns_;
    Histogram3 *rows_;
    bool active_ = false;
    double zoomX_ = 1.0, zoomY_ = 1.0;
};
