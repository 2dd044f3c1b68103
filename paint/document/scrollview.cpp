// The scroll area over a virtual contents area.
#include "scrollview.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>

// Keeps the scroll position only in the two scroll bars' values, while the size of the contents is
// just a pair of numbers with no widget that large behind it. Paint and mouse events reach
// viewportEvent in viewport coordinates; it adds the scroll position and hands them on, so
// drawContents and the mouse handlers work in contents coordinates. A change of contents or
// viewport size must go through updateScrollBars to keep the ranges in step.
ContentsScrollView::ContentsScrollView(QWidget *parent) : QAbstractScrollArea(parent)
{
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

int ContentsScrollView::contentsX() const { return horizontalScrollBar()->value(); }
int ContentsScrollView::contentsY() const { return verticalScrollBar()->value(); }
int ContentsScrollView::visibleWidth() const { return viewport()->width(); }
int ContentsScrollView::visibleHeight() const { return viewport()->height(); }

void ContentsScrollView::updateScrollBars()
{
    QScrollBar *h = horizontalScrollBar(), *v = verticalScrollBar();
    // Contents 1000 wide in a viewport of 300 scroll from 0 to 700, which puts the last column at
    // the right edge. Contents that fit get the range 0 to 0, so the position returns to 0.
    h->setRange(0, std::max(0, contentsW_ - visibleWidth()));
    h->setPageStep(std::max(1, visibleWidth()));
    v->setRange(0, std::max(0, contentsH_ - visibleHeight()));
    v->setPageStep(std::max(1, visibleHeight()));
}

void ContentsScrollView::resizeContents(int w, int h)
{
    contentsW_ = std::max(0, w);
    contentsH_ = std::max(0, h);
    updateScrollBars();
    viewport()->update();
}

void ContentsScrollView::setContentsPos(int x, int y)
{
    // The bars clamp to their ranges, so new contents must be sized before moving to a position
    // only they reach. A diagonal move changes the bars one after the other, and contentsMoving
    // first reports the new x with the old y.
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void ContentsScrollView::scrollBy(int dx, int dy) { setContentsPos(contentsX() + dx, contentsY() + dy); }

void ContentsScrollView::repaintContents(int x, int y, int w, int h, bool erase)
{
    const QRect r = QRect(x - contentsX(), y - contentsY(), w, h) & viewport()->rect();
    if (r.isEmpty()) return;
    // update() only queues a paint and Qt may merge several, so an erase request stays set until
    // the next paint, even if a later call passes false.
    eraseNext_ = eraseNext_ || erase;
    viewport()->update(r);
}

void ContentsScrollView::repaintContents(bool erase)
{
    repaintContents(contentsX(), contentsY(), visibleWidth(), visibleHeight(), erase);
}

QPoint ContentsScrollView::viewportToContents(const QPoint &p) const
{
    return p + QPoint(contentsX(), contentsY());
}

void ContentsScrollView::drawContents(QPainter *painter, int x, int y, int w, int h)
{
    painter->fillRect(x, y, w, h, palette().window());
}

void ContentsScrollView::contentsWheelEvent(QWheelEvent *e) { QAbstractScrollArea::wheelEvent(e); }

bool ContentsScrollView::viewportEvent(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Paint: {
        auto *pe = static_cast<QPaintEvent *>(e);
        QPainter p(viewport());
        const QRect r = pe->rect();
        // Erasing comes before the translate because r is in viewport coordinates.
        if (eraseNext_) p.fillRect(r, palette().window());
        eraseNext_ = false;
        p.translate(-contentsX(), -contentsY());
        drawContents(&p, r.x() + contentsX(), r.y() + contentsY(), r.width(), r.height());
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(e);
        const QPointF at = me->position() + QPointF(contentsX(), contentsY());
        QMouseEvent ce(me->type(), at, me->scenePosition(), me->globalPosition(), me->button(),
                       me->buttons(), me->modifiers());
        if (e->type() == QEvent::MouseButtonPress) contentsMousePressEvent(&ce);
        else if (e->type() == QEvent::MouseButtonRelease) contentsMouseReleaseEvent(&ce);
        else if (e->type() == QEvent::MouseButtonDblClick) contentsMouseDoubleClickEvent(&ce);
        else contentsMouseMoveEvent(&ce);
        return true;
    }
    case QEvent::Wheel:
        contentsWheelEvent(static_cast<QWheelEvent *>(e));
        return true;
    case QEvent::Enter:
        viewportEnter(e);
        return true;
    case QEvent::Leave:
        viewportLeave(e);
        return true;
    default:
        return QAbstractScrollArea::viewportEvent(e);
    }
}

void ContentsScrollView::scrollContentsBy(int dx, int dy)
{
    // The bar already holds its new value here, while dx is the shift of the picture: scrolling
    // from 0 to 20 gives -20.
    emit contentsMoving(contentsX(), contentsY());
    viewport()->scroll(dx, dy);
}

void ContentsScrollView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}
