#include "penbrushutil.h"

#include "colordialog.h"
#include "standin.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <QtWidgets/QVBoxLayout>

PenBrushUtil::PenBrushUtil(QWidget *parent, const char *name, PictolDoc *) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
    colorBtn_ = new ColorChangeBtn(this, "ColorChangeBtn");
    box_->addWidget(colorBtn_, 0);
    connect(colorBtn_, &ColorChangeBtn::colorTaken, this, &PenBrushUtil::fgChanged);
}

ColorChangeBtn::ColorChangeBtn(QWidget *parent, const char *name) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name));
    setFixedHeight(40);
    dialog_ = new VelmColorDialog(parent, name, false);
    connect(dialog_, &VelmColorDialog::colorChg, this, &ColorChangeBtn::colorChgSlot);
    connect(this, &ColorChangeBtn::setCurrentColor, dialog_, &VelmColorDialog::colorChgSlot);
}

void ColorChangeBtn::setColors(QRgb fg, QRgb bg)
{
    fg_ = fg;
    bg_ = bg;
    update();
    emit setCurrentColor(fg_);
}

// A colour from the chooser: not echoed back to it.
void ColorChangeBtn::colorChgSlot(QRgb colour)
{
    disconnect(this, &ColorChangeBtn::setCurrentColor, dialog_, &VelmColorDialog::colorChgSlot);
    fg_ = colour;
    update();
    emit colorTaken(colour);
    connect(this, &ColorChangeBtn::setCurrentColor, dialog_, &VelmColorDialog::colorChgSlot);
}

void ColorChangeBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(Qt::black);
    p.fillRect(QRect(22, 14, 22, 22), QColor::fromRgb(bg_));
    p.drawRect(QRect(22, 14, 21, 21));
    p.fillRect(QRect(6, 4, 22, 22), QColor::fromRgb(fg_));
    p.drawRect(QRect(6, 4, 21, 21));
}

void ColorChangeBtn::mouseDoubleClickEvent(QMouseEvent *e)
{
    e->accept();
    dialog_->show();
    dialog_->raise();
}

void PenBrushUtil::addPanel(QWidget *w) { box_->addWidget(w, 0); }

void PenBrushUtil::initPenBrush() { emit lineSizeChg(QPen(Qt::black, 1)); }

void PenBrushUtil::layerChangedSlot(Layer *) { noteStandinCall("PenBrushUtil::layerChangedSlot"); }
void PenBrushUtil::showCoords(int, int) {}
void PenBrushUtil::setRGB(uchar, uchar, uchar, int) {}
void PenBrushUtil::clearSizeSlot() {}
void PenBrushUtil::showSizeSlot(QRect) { noteStandinCall("PenBrushUtil::showSizeSlot"); }
void PenBrushUtil::setColorSlot(QRgb) {}
void PenBrushUtil::showColorDialog() { noteStandinCall("PenBrushUtil::showColorDialog"); }
void PenBrushUtil::setColorSlot(QRgb colour, int) { colorBtn_->setColors(colour, colorBtn_->background()); }
void PenBrushUtil::setBgFgIndxCol(int, QRgb fg, int, QRgb bg) { colorBtn_->setColors(fg, bg); }

void PenBrushUtil::swapColors()
{
    noteStandinCall("PenBrushUtil::swapColors");
    const QRgb fg = colorBtn_->foreground(), bg = colorBtn_->background();
    colorBtn_->setColors(bg, fg);
    emit fgChanged(bg);
    emit bgChanged(fg);
}

void PenBrushUtil::toggleBrush() { noteStandinCall("PenBrushUtil::toggleBrush"); }
void PenBrushUtil::increaseLineSize() { noteStandinCall("PenBrushUtil::increaseLineSize"); }
void PenBrushUtil::decreaseLineSize() { noteStandinCall("PenBrushUtil::decreaseLineSize"); }
