/*
 * Draws a fixed 30 by 30 swatch filled with the stored colour and writes its index, shifted by
 * getFirstPaletteColor(), on top; setColor stores both values and repaints at once.
 */
#include "colorbutton.h"

#include "settings.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <qdrawutil.h>

ColorButton::ColorButton(QWidget *parent, const char *name) : QWidget(parent), index_(-1), color_(Qt::red)
{
    if (name) setObjectName(QString::fromLatin1(name));
    setMinimumSize(sizeHint());
}

ColorButton::ColorButton(QWidget *parent) : QWidget(parent), index_(0) {}

void ColorButton::setColor(QRgb rgb, int index)
{
    color_ = QColor(rgb);
    index_ = index;
    repaint();
}

QSize ColorButton::sizeHint() const { return QSize(30, 30); }

void ColorButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton) emit rightBtnClicked();
}

void ColorButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QBrush brush(color_, Qt::SolidPattern);
    const QSize s = sizeHint();
    qDrawShadeRect(&p, 0, 0, s.width(), s.height(), palette(), false, 2, 0, &brush);
    const int sum = color_.red() + color_.green() + color_.blue();
    // The sum runs from 0 to 765, so 381 is about the middle: white (765) gets black text, pure
    // red (255) gets white.
    p.setPen(sum >= 381 ? Qt::black : Qt::white);
    p.drawText(QRect(0, 0, s.width(), s.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               QString("%1").arg(index_ + getFirstPaletteColor(), 0, 10));
}
