// Small helpers of the drawing tools around the current
// layer's draw mask: clearing it (through the tool painter when one is open
// on it), its size, the pen footprint under the pointer and its removal.
#pragma once

#include "drawhelper.h"
#include "layer.h"
#include "pictoldoc.h"
#include "windowservices.h"

#include <QtGui/QBitmap>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace maskwipe {

// The image point of an event: the view position divided by the zoom,
// truncated toward zero.
inline QPoint imagePoint(const QMouseEvent *e, double zx, double zy)
{
    return QPoint(int(e->position().x() / zx), int(e->position().y() / zy));
}

inline int penWidthOf(const QPainter *p) { return p ? p->pen().width() : 0; }

inline bool penPreviewOn() { return windowServices().penPreview(); }

inline void wipe(Layer *l, QPainter *p)
{
    QBitmap *mask = l ? l->drawMask() : nullptr;
    if (!mask || mask->isNull()) return;
    if (!mask->paintingActive()) {
        mask->fill(Qt::color0);
        return;
    }
    if (!p || p->device() != mask) return;
    p->save();
    p->resetTransform();
    p->fillRect(mask->rect(), Qt::color0);
    p->restore();
}

inline QSize maskSize(Layer *l)
{
    const QBitmap *mask = l ? l->drawMask() : nullptr;
    return mask ? mask->size() : QSize();
}

// Clears the current layer's mask and refreshes it whole (the pointer left
// the view).
inline void wipeAndRefresh(PictolDoc *doc, DrawHelper *h, QPainter *p)
{
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l) return;
    wipe(l, p);
    const QSize s = maskSize(l);
    h->refreshDirectDraw(0, 0, s.width(), s.height(), true, true, false);
}

// The pen footprint goes away: the current layer's mask (when it is not the
// main layer) and the main layer's are cleared and the main one refreshed.
inline void clearFootprint(PictolDoc *doc, DrawHelper *h, QPainter *p)
{
    if (!doc || !penPreviewOn()) return;
    Layer *current = doc->currentLayer();
    Layer *main = doc->mainLayer();
    if (current && current != main) wipe(current, p);
    if (!main) return;
    wipe(main, p);
    const QSize s = maskSize(main);
    h->refreshDirectDraw(0, 0, s.width(), s.height(), true, true, false);
}

// The footprint of a pen wider than 1 at image point (x, y): a 1 x 1
// square for width 2, else the circle of diameter w - 1; only with the pen
// preview on.
inline void drawFootprint(PictolDoc *doc, DrawHelper *h, QPainter *p, int x, int y)
{
    const int w = penWidthOf(p);
    if (!p || w == 0 || w == 1 || !penPreviewOn()) return;
    wipe(doc ? doc->currentLayer() : nullptr, p);
    p->save();
    QPen pen = p->pen();
    pen.setWidth(1);
    p->setPen(pen);
    if (w == 2)
        h->drawRect(p, QRect(x - 1, y - 1, 1, 1), true, true, false);
    else
        h->drawEllipse(p, QRect(x - w / 2, y - w / 2, w - 1, w - 1), true, true, false);
    p->restore();
}

}  // namespace maskwipe
