/*
 * Turns a click into a seed fill of the same-coloured region, then sets dots along the region's
 * rows or columns. mousePress must set layer_, its origin, the span vectors and maskImage before a
 * fill, because the helpers rely on them. fillAndStitch first fills, noting row spans and column
 * extents, and then passes them through spanDots to drawStitchPoint. maskImage collects the filled
 * pixels of one press, so that the whole-image search passes over finished regions. Without a
 * panel, direction 0 and length 5 apply.
 */
#include "stitchtool.h"

#include "drawhelper.h"
#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "seedfill.h"

#include <qload_colour.h>

#include <QtGui/QBitmap>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// Masks here are MonoLSB: the leftmost pixel of a byte is its lowest bit, so x = 10 is bit 2 of
// byte 1. Neither helper checks its coordinates.
inline bool bitAt(const QImage &m, int x, int y) { return (m.constScanLine(y)[x >> 3] >> (x & 7)) & 1; }
inline void setBit(QImage &m, int x, int y) { m.scanLine(y)[x >> 3] |= uchar(1u << (x & 7)); }

}  // namespace

// ---------------------------------------------------------------- panel --

StitchPropWid::StitchPropWid(QWidget *parent, const char *name) : StitchPropWidgetUI(parent, name)
{
    bgType->setTitle(messageText(643));
    const std::pair<QRadioButton *, const char *> icons[] = {
        {rbLeft, "go-previous"},         {rbRight, "go-next"},
        {rbLeftRight, "shrink-horizontal"}, {rbLeftRight2, "object-flip-horizontal"},
        {rbUp, "go-up"},                 {rbDown, "go-down"},
        {rbUpDown, "shrink-vertical"},   {rbUpDown2, "object-flip-vertical"},
    };
    for (const auto &[button, icon] : icons) {
        const QPixmap pm(iconFilePath(icon));
        button->setIcon(QIcon(pm));
        if (!pm.isNull()) button->setIconSize(pm.size());
    }
    lbLen->setText(messageText(642));
    const QPixmap check(iconFilePath("check-16"));
    cbStitchLine->setIcon(QIcon(check));
    if (!check.isNull()) cbStitchLine->setIconSize(check.size());
    cbWholeImage->setText(messageText(739));
}

// checkedId() is -1 while no button is checked; that and ids above 7 fall back to direction 0.
int StitchPropWid::direction() const
{
    const int id = bgTypeGroup->checkedId();
    return id >= 0 && id < 8 ? id : 0;
}

int StitchPropWid::stitchLength() const { return sbLen->value(); }
bool StitchPropWid::stitchLine() const { return cbStitchLine->isChecked(); }

// ----------------------------------------------------------------- tool --

StitchTool::StitchTool(DrawHelper *h, PictolDoc *d, PropObject *p, int kind)
    : ToolBase(kind, p), drawHelper(h), document(d)
{
    cursor_ = QCursor(Qt::CrossCursor);
    setIcon(QPixmap(iconFilePath("stitch")), tr("Stitch Tool"));
    if (p) {
        setHasProperties(true);
        panel = qobject_cast<StitchPropWid *>(p->widget());
    }
}

// One point per 1000 pixels, held to 10 .. 5000: 640 x 480 gives 307, 100 x 50 gives 10, 4000 x
// 3000 gives 5000. The product is taken in long long because it can exceed an int.
int StitchTool::wholeImagePoints(int w, int h)
{
    const long long n = (long long)w * h / 1000;
    return int(std::clamp<long long>(n, 10, 5000));
}

// The result is for comparing: RGB without alpha above 8 bits of depth, else the palette index, so
// one colour stored at two indices counts as two. Outside the picture it returns a value no 24-bit
// colour can equal.
unsigned StitchTool::colourAt(int x, int y) const
{
    if (layer_->isTiled() && drawHelper) drawHelper->mapToLayer(x, y, &x, &y);
    const PictolImage &img = layer_->image();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0xffffffffu;
    return img.depth() > 8 ? unsigned(img.pixel(x, y) & 0xffffff) : unsigned(img.pixelIndex(x, y));
}

// Pixels set in maskImage are refused, whether they come from the layer's draw mask or from this
// press. That stops the fill from visiting a pixel again and hides covered regions from the
// whole-image search.
bool StitchTool::isStitchable(int x, int y, unsigned seed) const
{
    if (!layer_->rect().contains(x + ox_, y + oy_)) return false;
    if (layer_->isTiled() && drawHelper) drawHelper->mapToLayer(x, y, &x, &y);
    const PictolImage &img = layer_->image();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return false;
    if (x < maskImage.width() && y < maskImage.height() && bitAt(maskImage, x, y)) return false;
    const unsigned c = img.depth() > 8 ? unsigned(img.pixel(x, y) & 0xffffff) : unsigned(img.pixelIndex(x, y));
    return c == seed;
}

void StitchTool::markPixel(int x, int y)
{
    if (layer_->isTiled() && drawHelper) drawHelper->mapToLayer(x, y, &x, &y);
    if (x >= 0 && y >= 0 && x < maskImage.width() && y < maskImage.height()) setBit(maskImage, x, y);
}

// Compares neighbours in the list only, so spans must stand in ascending order to merge fully: {0,
// 3}, {4, 6}, {8, 9} becomes {0, 6}, {8, 9}.
void StitchTool::mergeRowSpans(std::vector<MinMaxPos> &row)
{
    std::vector<MinMaxPos> out;
    size_t i = 0;
    while (i < row.size()) {
        MinMaxPos m = row[i++];
        while (i < row.size() && (row[i].min == m.max || row[i].min == m.max + 1)) m.max = row[i++].max;
        out.push_back(m);
    }
    row.swap(out);
}

// The loops advance by L, so L must be positive. Only the low two bits of the direction count: 6
// spaces dots down a column as 2 does along a row.
std::vector<int> StitchTool::spanDots(int direction, int min, int max, int L)
{
    std::vector<int> t;
    const int w = max - min;
    switch (direction & 3) {
    case 0:
        // With min 10, max 20 and L 5 this gives 14 and 19; the mirrored case below gives 16 and
        // 11.
        for (int v = min + L - 1; v < max; v += L) t.push_back(v);
        break;
    case 1:
        for (int v = max - L + 1; v > min; v -= L) t.push_back(v);
        break;
    case 2:
        // Dots come in from both ends, with one in the middle when the gap left there exceeds L.
        // Width 18 from 0 with L 5: 18 % 10 = 8, so 9, then 5 and 13. Width 10 yields 5 twice,
        // which just draws that point again.
        if (w > L && w % (2 * L) > L) t.push_back(min + w / 2);
        for (int k = 1;; ++k) {
            const int a = min + L * k, b = max - L * k;
            if (a > b) break;
            t.push_back(a);
            t.push_back(b);
        }
        break;
    default:
        // Works outwards from the middle: 0 .. 20 with L 5 gives 10, 5 and 15. A span no longer
        // than L gets no dots.
        if (w > L) {
            const int mid = min + w / 2;
            t.push_back(mid);
            for (int v = mid - L; v > min; v -= L) t.push_back(v);
            for (int v = mid + L; v < max; v += L) t.push_back(v);
        }
        break;
    }
    return t;
}

void StitchTool::drawStitchPoint(QPainter *p, int x, int y)
{
    if (layer_->isTiled() && drawHelper) drawHelper->mapToLayer(x, y, &x, &y);
    const double ax = document ? document->aspectX() : 1.0, ay = document ? document->aspectY() : 1.0;
    if (p) p->drawPoint(int(x * ax), int(y * ay));
}

QRect StitchTool::fillAndStitch(QPainter *p, int x, int y)
{
    const int W = layer_->rect().width(), H = layer_->rect().height();
    // {H, 0} has min above max and marks a column the fill did not reach. The extents start afresh
    // on each call, while rowSpans keeps collecting through the whole press.
    for (MinMaxPos &c : columnExtents) c = MinMaxPos{H, 0};
    if (x < 0 || y < 0 || x >= W || y >= H) return QRect();
    const unsigned seed = colourAt(x, y);
    SeedFillRules rules;
    const SeedFillResult res = seedFill(
        x, y, W, H, rules, [&](int px, int py) { return isStitchable(px, py, seed); },
        [&](int px, int py) {
            markPixel(px, py);
            MinMaxPos &c = columnExtents[size_t(px)];
            c.min = std::min(c.min, py);
            c.max = std::max(c.max, py);
        },
        [&](int row, int l, int r) {
            if (row >= 0 && row < H) rowSpans[size_t(row)].push_back(MinMaxPos{l, r});
        });
    const int lowest = std::max(0, res.minRow), highest = res.maxRow;
    const int leftmost = std::max(0, res.leftStop), rightmost = res.rightStop;
    const int dir = panel ? panel->direction() : 0;
    const int L = panel ? panel->stitchLength() : 5;
    const bool line = panel && panel->stitchLine();
    if (dir < 4) {
        for (int row = lowest; row < highest && row < H; ++row) {
            std::vector<MinMaxPos> &spans = rowSpans[size_t(row)];
            mergeRowSpans(spans);
            std::vector<MinMaxPos> order = spans;
            if (dir == 1) std::reverse(order.begin(), order.end());
            for (const MinMaxPos &s : order)
                for (int t : spanDots(dir, s.min, s.max, L)) {
                    if (t < 0 || t >= W) continue;
                    const MinMaxPos &c = columnExtents[size_t(t)];
                    // The row may still list spans from earlier fills of this press. A column the
                    // current fill did not reach has min H, so its dots are dropped here.
                    if (row < c.min || row > c.max) continue;
                    // With the line option, dots shift by one where column plus row is odd: t = 14
                    // is drawn at 15 in row 3 and at 14 in row 4.
                    drawStitchPoint(p, line && ((t + row) & 1) ? t + 1 : t, row);
                }
        }
    } else {
        for (int col = leftmost; col < rightmost && col < W; ++col) {
            const MinMaxPos c = columnExtents[size_t(col)];
            if (c.min > c.max) continue;
            for (int t : spanDots(dir, c.min, c.max, L)) {
                if (t < 0 || t >= H) continue;
                // A column's extent runs from its topmost to its lowest filled pixel, across any
                // holes, so the dot must also lie in a span of its row.
                bool inside = false;
                for (const MinMaxPos &s : rowSpans[size_t(t)])
                    if (s.min <= col && col <= s.max) inside = true;
                if (!inside) continue;
                drawStitchPoint(p, col, line && ((col + t) & 1) ? t + 1 : t);
            }
        }
    }
    return QRect(leftmost, lowest, std::max(0, rightmost - leftmost) + 1, std::max(0, highest - lowest) + 1);
}

void StitchTool::mousePress(QMouseEvent *e, QPainter *p)
{
    if (!e || !document) return;
    button = int(e->button());
    if (e->button() == Qt::MiddleButton) return;
    Layer *layer = document->currentLayer();
    if (!layer) return;
    layer_ = layer;
    ox_ = layer->rect().left();
    oy_ = layer->rect().top();
    drawing = true;
    const QPointF pos = e->position();
    const int x = int(pos.x() / zoomX) - ox_, y = int(pos.y() / zoomY) - oy_;
    const int W = layer->rect().width(), H = layer->rect().height();
    columnExtents.assign(size_t(std::max(0, W)), MinMaxPos{H, 0});
    rowSpans.assign(size_t(std::max(0, H)), {});
    if (p) {
        QPen pen = p->pen();
        pen.setWidth(1);
        p->setPen(pen);
        p->translate(layer->boundingRect().left(), layer->boundingRect().top());
    }
    const PictolImage &img = layer->image();
    if (QBitmap *m = layer->drawMask(); m && !m->isNull())
        maskImage = m->toImage().convertToFormat(QImage::Format_MonoLSB);
    else
        maskImage = QImage();
    // The mask has to cover the whole picture, because markPixel drops pixels beyond it and the
    // fill could not recognise them as visited. An absent mask is 0 x 0, so the copy loops do
    // nothing and the new mask starts empty.
    if (maskImage.isNull() || maskImage.width() < img.width() || maskImage.height() < img.height()) {
        QImage fresh(img.width(), img.height(), QImage::Format_MonoLSB);
        fresh.setColorCount(2);
        fresh.setColor(0, qRgb(255, 255, 255));
        fresh.setColor(1, qRgb(0, 0, 0));
        fresh.fill(0);
        for (int yy = 0; yy < std::min(maskImage.height(), img.height()); ++yy)
            for (int xx = 0; xx < std::min(maskImage.width(), img.width()); ++xx)
                if (bitAt(maskImage, xx, yy)) setBit(fresh, xx, yy);
        maskImage = fresh;
    }
    const bool useFg = e->button() == Qt::LeftButton;
    if (!(panel && panel->cbWholeImage->isChecked())) {
        const QRect r = fillAndStitch(p, x, y);
        // The rectangle is invalid only when the click missed the layer. right() - left() is the
        // width less one, which takes off the one that fillAndStitch added.
        if (r.isValid() && drawHelper)
            drawHelper->refreshDirectDraw(r.left() + ox_, r.top() + oy_, std::max(0, r.right() - r.left()),
                                          std::max(0, r.bottom() - r.top()), useFg, true, true);
        return;
    }
    int sx = x, sy = y;
    if (layer->isTiled() && drawHelper) drawHelper->mapToLayer(x, y, &sx, &sy);
    const int iw = img.width(), ih = img.height();
    if (sx >= 0 && sy >= 0 && sx < iw && sy < ih) {
        const unsigned seed = colourAt(sx, sy);
        if (isStitchable(sx, sy, seed)) {
            const int n = wholeImagePoints(iw, ih);
            fillAndStitch(p, sx, sy);
            if (uint16_t *table = selfAvoidTable(n, iw, ih)) {
                for (int i = 0; i < n; ++i) {
                    const int px = table[2 * i], py = table[2 * i + 1];
                    // Searches from the point to the row's end, then from its start: px = 6 in a
                    // picture 10 wide tries 6 .. 9, then 0 .. 5. Filled pixels are marked, so a
                    // hit belongs to an area not yet covered.
                    int found = -1;
                    for (int c = px; c < iw && found < 0; ++c)
                        if (isStitchable(c, py, seed)) found = c;
                    for (int c = 0; c < px && found < 0; ++c)
                        if (isStitchable(c, py, seed)) found = c;
                    if (found >= 0) fillAndStitch(p, found, py);
                }
                std::free(table);
            }
        }
    }
    if (drawHelper) drawHelper->refreshDirectDraw(0, 0, iw, ih, useFg, true, true);
}

void StitchTool::freeArrays()
{
    columnExtents.clear();
    columnExtents.shrink_to_fit();
    rowSpans.clear();
    rowSpans.shrink_to_fit();
}

void StitchTool::mouseRelease(QMouseEvent *, QPainter *)
{
    if (document && document->currentLayer() && drawing) {
        freeArrays();
        drawing = false;
    }
}
