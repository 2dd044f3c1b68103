#include "guide.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractScrollArea>

#include <ctime>

namespace {

long long systemSeconds() { return static_cast<long long>(std::time(nullptr)); }

Guide::Clock guideClock = systemSeconds;

}  // namespace

Guide::Guide(QAbstractScrollArea *view, int type) : QWidget(view->viewport()), type_(type), view_(view) {}

void Guide::setClock(Clock clock) { guideClock = clock ? clock : systemSeconds; }

void Guide::paintEvent(QPaintEvent *e)
{
    if (type_ == Vertical) {
        setMaximumWidth(2);
        resize(2, view_->height());
    } else {
        setMaximumHeight(2);
        resize(view_->width(), 2);
    }
    // red dots over blue in even seconds, blue dots over red in odd ones:
    // a guide that is repainted blinks and shows on any ground
    const bool even = guideClock() % 2 == 0;
    QPen dotted(even ? Qt::red : Qt::blue, 2.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    QPen solid(even ? Qt::blue : Qt::red, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QRect r = e->rect();
    QPainter p(this);
    for (const QPen &pen : {solid, dotted}) {
        p.setPen(pen);
        if (type_ == Vertical)
            p.drawLine(0, r.top(), 0, r.bottom());
        else
            p.drawLine(0, 0, r.right(), 0);
    }
}
