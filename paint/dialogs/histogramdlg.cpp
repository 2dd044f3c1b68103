/*
 * Shows how often each palette index occurs in the current indexed layer, as one bar per used
 * colour and as two views that split every drawn column or row into its colour shares. updateViews
 * reads the layer and passes the data on; the widgets keep what they need and lay it out again on
 * a resize without going back to the document. The two line views also depend on the zoom, which
 * zoomChanged stores even while the dialog is closed. active_ gates the updates that come from
 * outside.
 */
#include "histogramdlg.h"

#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "settings.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

std::vector<std::array<int, 256>> sampleLineCounts(const PictolImage &image, bool columns, double zoom, int extent)
{
    std::vector<std::array<int, 256>> out;
    if (image.isNull() || image.type() != kIndexed || extent <= 0 || !(zoom > 0.0)) return out;
    const int w = image.width(), h = image.height();
    const int along = columns ? w : h;     // the lines run across this extent
    const int across = columns ? h : w;    // the samples of a line
    if (along <= 0 || across <= 0) return out;
    const int lines = int(along * zoom);
    if (lines <= 0) return out;
    // the image row (column) of every drawing row (column)
    std::vector<int> sample(static_cast<size_t>(extent));
    // Stretches or thins the samples to the drawing: 100 image rows over 200 pixels give a step of
    // 2, so pixel 5 reads row 2; over 50 pixels the step is 0.5 and pixel 5 reads row 10. The fmod
    // keeps the index below across should rounding reach it.
    const double step = double(extent) / across;
    for (int r = 0; r < extent; ++r) sample[size_t(r)] = int(std::fmod(std::trunc(r / step), across));
    out.assign(size_t(lines), std::array<int, 256>{});
    for (int k = 0; k < lines; ++k) {
        const int at = std::min(int(k / zoom), along - 1);
        std::array<int, 256> &c = out[size_t(k)];
        if (columns) {
            for (int r = 0; r < extent; ++r) ++c[image.scanLine(sample[size_t(r)])[at]];
        } else {
            const uint8 *row = image.scanLine(at);
            for (int s = 0; s < extent; ++s) ++c[row[sample[size_t(s)]]];
        }
    }
    return out;
}

QString histogramLabel(int index, std::int64_t count, std::int64_t total)
{
    // Cut to tenths, not rounded: 2 of 3 gives 666.67, then 666, then 66.6. A share under 0.1 %
    // reads 0, and a total of 0 skips the division.
    const double share = total > 0 ? std::trunc(double(count) / double(total) * 1000.0) / 10.0 : 0.0;
    return QStringLiteral("%1(%2%)\n%3")
        .arg(index + getFirstPaletteColor())
        .arg(QString::number(share, 'g', 6))
        .arg(count);
}

// --- the bar chart ---

Histogram::Histogram(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName("Histogram");
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The bars are scaled to the viewport height, so there is nothing to scroll vertically. The
    // horizontal bar stays on, so that height does not change with the number of bars.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The counts go by bar position, not by palette index: order[i] names the palette index of bar i,
// and a null order means index i itself. Each array that is given must have 256 entries. Negative
// counts become 0, so total_ and used_ ignore them.
void Histogram::setData(const QRgb *colours, const int *order, const std::int64_t *counts)
{
    total_ = 0;
    used_ = 0;
    for (int i = 0; i < 256; ++i) {
        colours_[size_t(i)] = colours ? colours[i] : 0;
        order_[size_t(i)] = order ? order[i] : i;
        counts_[size_t(i)] = counts && counts[i] > 0 ? counts[i] : 0;
        total_ += counts_[size_t(i)];
        used_ += counts_[size_t(i)] > 0;
    }
    valid_ = true;
    layoutBars();
}

void Histogram::layoutBars()
{
    if (!valid_) return;
    const int textWidth = fontMetrics().horizontalAdvance(QStringLiteral("100%(256)"));
    // A bar is at least as wide as the sample label. Three colours in a 360 pixel viewport get 120
    // each; with 40 colours the share would be 9, so the text width wins and the contents may need
    // scrolling.
    barWidth_ = std::max(textWidth, used_ > 0 ? viewport()->width() / used_ : textWidth);
    drawingHeight_ = viewport()->height();
    contents_ = QSize(barWidth_ * used_, drawingHeight_);
    QScrollBar *h = horizontalScrollBar();
    h->setPageStep(viewport()->width());
    h->setSingleStep(barWidth_);
    h->setRange(0, std::max(0, contents_.width() - viewport()->width()));
    viewport()->update();
}

void Histogram::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const int dx = horizontalScrollBar()->value();
    const QRect clip = e->rect().translated(dx, 0);
    p.translate(-dx, 0);
    p.fillRect(clip, palette().window());
    if (!valid_) return;
    const QFontMetrics fm = fontMetrics();
    const int fh = fm.height();
    // Bars stand at position i and are scaled to the first count, so the data must come with the
    // largest count first and the unused entries last. The 1 avoids a division by zero.
    const std::int64_t top = std::max<std::int64_t>(counts_[0], 1);
    for (int i = 0; i < 256; ++i) {
        const std::int64_t n = counts_[size_t(i)];
        if (n <= 0) continue;
        const int x = barWidth_ * i;
        if (x > clip.right() || x + barWidth_ <= clip.left()) continue;
        const QString label = histogramLabel(order_[size_t(i)], n, total_);
        int tw = 0;
        for (const QString &line : label.split(QLatin1Char('\n'))) tw = std::max(tw, fm.horizontalAdvance(line));
        // The fullest bar leaves room for two text lines above it: at height 250 and text height
        // 15 it gets 200 + 50 - 30 = 220, and a bar with half its count gets 120. The floor of 1
        // matters in a very low viewport or with a tall font.
        const int h = int(std::max(1.0, double(drawingHeight_ - 50) * double(n) / double(top) + 50 - 2 * fh));
        const QRect above(x, 0, barWidth_, drawingHeight_ - h);
        if (above.intersects(clip)) p.fillRect(above, Qt::white);
        // A bar lower than two text lines has its label placed as if it were that high.
        const QRect text(x + (barWidth_ - tw) / 2, drawingHeight_ - std::max(h, 2 * fh) - 2 * fh, tw, 2 * fh);
        if (text.intersects(clip)) {
            p.setPen(Qt::black);
            p.drawText(text, Qt::AlignCenter, label);
        }
        const QRect bar(x, drawingHeight_ - h, barWidth_, h);
        if (bar.intersects(clip)) p.fillRect(bar, QColor::fromRgb(colours_[size_t(order_[size_t(i)])]));
    }
}

void Histogram::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    layoutBars();
}

void Histogram::scrollContentsBy(int, int) { viewport()->update(); }

// --- the column and row views ---

HistogramLines::HistogramLines(QWidget *parent, bool columns) : QAbstractScrollArea(parent), columns_(columns)
{
    setObjectName("Histogram");
    // The scroll bar for moving across the lines is always on: if it came and went, the viewport
    // size that extent_ is read from would change with it.
    setHorizontalScrollBarPolicy(columns ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(columns ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
}

void HistogramLines::setImage(const PictolImage &image, double zoomX, double zoomY)
{
    if (image.isNull()) return;
    image_ = image;
    valid_ = true;
    setZoom(zoomX, zoomY);
}

void HistogramLines::setZoom(double zoomX, double zoomY)
{
    // Capped at 1, so an enlarged picture still gets one line per image column or row, with none
    // repeated.
    zoomX_ = std::min(zoomX, 1.0);
    zoomY_ = std::min(zoomY, 1.0);
    rebuild();
}

void HistogramLines::rebuild()
{
    if (!valid_) return;
    extent_ = columns_ ? viewport()->height() : viewport()->width();
    counts_ = sampleLineCounts(image_, columns_, columns_ ? zoomX_ : zoomY_, extent_);
    const int lines = int(counts_.size());
    contents_ = columns_ ? QSize(lines, std::max(extent_, 0)) : QSize(std::max(extent_, 0), lines);
    QScrollBar *h = horizontalScrollBar(), *v = verticalScrollBar();
    h->setPageStep(viewport()->width());
    h->setRange(0, std::max(0, contents_.width() - viewport()->width()));
    v->setPageStep(viewport()->height());
    v->setRange(0, std::max(0, contents_.height() - viewport()->height()));
    viewport()->update();
}

void HistogramLines::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const QPoint off(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect clip = e->rect().translated(off);
    p.translate(-off);
    const int lines = int(counts_.size());
    // past the last line: the background
    const QRect rest = columns_ ? QRect(lines, clip.top(), std::max(0, clip.right() + 1 - lines), clip.height())
                                : QRect(clip.left(), lines, clip.width(), std::max(0, clip.bottom() + 1 - lines));
    if (!rest.isEmpty()) p.fillRect(rest & clip, palette().window());
    if (!valid_) return;
    const int first = std::max(0, columns_ ? clip.left() : clip.top());
    const int last = std::min(lines - 1, columns_ ? clip.right() : clip.bottom());
    for (int k = first; k <= last; ++k) {
        const std::array<int, 256> &c = counts_[size_t(k)];
        // Where the next colour starts. The counts of a line sum to extent_, so the last colour
        // ends at the edge of the contents.
        int at = 0;
        for (int i = 0; i < 256; ++i) {
            const int n = c[size_t(i)];
            if (n <= 0) continue;
            const QColor colour = QColor::fromRgb(image_.color(i));
            if (columns_)
                p.fillRect(k, at, 1, n, colour);
            else
                p.fillRect(at, k, n, 1, colour);
            at += n;
        }
    }
}

void HistogramLines::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    rebuild();
}

void HistogramLines::scrollContentsBy(int, int) { viewport()->update(); }

// --- the dialog ---

HistogramDlg::HistogramDlg(QWidget *parent, const char *name, PictolDoc *doc) : QDialog(parent), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(390, 228);
    setWindowTitle(messageText(647));
    auto *box = new QVBoxLayout(this);
    box->setObjectName("HistogramDialogLayout");
    box->setContentsMargins(11, 11, 11, 11);
    box->setSpacing(6);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabHistogram");
    bars_ = new Histogram(tabs_);
    columns_ = new Histogram2(tabs_);
    rows_ = new Histogram3(tabs_);
    tabs_->addTab(bars_, messageText(770));
    tabs_->addTab(columns_, messageText(771));
    tabs_->addTab(rows_, messageText(772));
    box->addWidget(tabs_, 1);
    auto *buttons = new QHBoxLayout();
    buttons->setObjectName("Layout2");
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addItem(new QSpacerItem(180, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnRefresh = new QPushButton(messageText(93), this);
    btnRefresh->setObjectName("btnRefresh");
    btnClose = new QPushButton(messageText(104), this);
    btnClose->setObjectName("btnClose");
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnClose);
    box->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &HistogramDlg::closeDlg);
    connect(btnRefresh, &QPushButton::clicked, this, &HistogramDlg::refreshDlg);
}

void HistogramDlg::showDialog()
{
    Layer *l = doc_->currentLayer();
    if (!l || l->image().type() != kIndexed) return;
    active_ = true;
    show();
    activateWindow();
    updateViews();
}

void HistogramDlg::updateViews()
{
    Layer *l = doc_->currentLayer();
    if (!l || l->image().type() != kIndexed) return;
    PictolImage &img = l->image();
    int *order = nullptr;
    std::int64_t *counts = nullptr;
    // The mask is passed only when the layer has one. setData copies both tables, so the pointers
    // are not needed after it.
    img.usageTables(&order, &counts, l->hasMask(), l->hasMask() ? &l->mask() : nullptr);
    bars_->setData(img.colorTable(), order, counts);
    columns_->setImage(img, zoomX_, zoomY_);
    rows_->setImage(img, zoomX_, zoomY_);
}

void HistogramDlg::closeDlg()
{
    close();
    active_ = false;
}

void HistogramDlg::refreshDlg() { updateViews(); }

void HistogramDlg::layerChanged(Layer *layer)
{
    if (!active_) return;
    // A null layer is let through: updateViews reads the document's current layer, not this
    // argument, and tests it itself.
    if (layer && layer->image().type() != kIndexed) {
        closeDlg();
        return;
    }
    updateViews();
}

void HistogramDlg::zoomChanged(double zx, double zy)
{
    zoomX_ = zx;
    zoomY_ = zy;
    if (!active_) return;
    columns_->setZoom(zx, zy);
    rows_->setZoom(zx, zy);
}

void HistogramDlg::closeEvent(QCloseEvent *e)
{
    active_ = false;
    QDialog::closeEvent(e);
}
