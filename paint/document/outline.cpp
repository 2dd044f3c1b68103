// Drawing of the repeat grid over the view.
#include "layer.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>

void Layer::setRepeatGridPen(QPainter *painter, double zoomX)
{
    QPen pen(QBrush(QColor(128, 128, 128, 255)), std::max(2, int(zoomX * 0.5)), Qt::DashLine,
             Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
}

void Layer::drawClippedLine(QPainter *painter, int x1, int y1, int x2, int y2, const QRect &clip,
                            bool horizontal)
{
    if (horizontal) {
        x1 = std::max(x1, clip.left());
        x2 = std::min(x2, clip.right());
    } else {
        y1 = std::max(y1, clip.top());
        y2 = std::min(y2, clip.bottom());
    }
    painter->drawLine(x1, y1, x2, y2);
}

void Layer::drawRepeatGrid(QPainter *painter, const QRect &clip, double zoomX, double zoomY) const
{
    if (!painter || !tiled_ || !showRepeatGrid_) return;
    const int tw = int((rect_.left() + image_.width()) * zoomX);
    const int th = int((rect_.top() + image_.height()) * zoomY);
    if (tw <= 0 || th <= 0) return;
    const int bs = int(shiftX_ * zoomX), hs = int(shiftY_ * zoomY);
    const int nx = repeatX_, ny = repeatY_;
    if (shiftY_ > 0) {
        for (int i = 0; i < nx; ++i) {
            const int o = int((qint64(i) * hs) % th);
            for (int j = 0; j < ny; ++j)
                drawClippedLine(painter, i * tw, j * th + o, (i + 1) * tw, j * th + o, clip, true);
        }
    } else if (ny > 1) {
        for (int j = 1; j < ny; ++j) drawClippedLine(painter, 0, j * th, nx * tw, j * th, clip, true);
    }
    if (shiftX_ > 0) {
        for (int j = 0; j < ny; ++j) {
            const int o = int((qint64(j) * bs) % tw);
            for (int i = 0; i < nx; ++i)
                drawClippedLine(painter, i * tw + o, j * th, i * tw + o, (j + 1) * th, clip, false);
        }
    } else if (nx > 1) {
        for (int i = 1; i < nx; ++i) drawClippedLine(painter, i * tw, 0, i * tw, ny * th, clip, false);
    }
}
