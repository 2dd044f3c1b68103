#include "penbrushutil.h"

#include "standin.h"

#include <QtWidgets/QVBoxLayout>

PenBrushUtil::PenBrushUtil(QWidget *parent, const char *name, PictolDoc *) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
}

void PenBrushUtil::addPanel(QWidget *w) { box_->addWidget(w, 0); }

void PenBrushUtil::initPenBrush() { emit lineSizeChg(QPen(Qt::black, 1)); }

void PenBrushUtil::layerChangedSlot(Layer *) { noteStandinCall("PenBrushUtil::layerChangedSlot"); }
void PenBrushUtil::showCoords(int, int) {}
void PenBrushUtil::setRGB(uchar, uchar, uchar, int) {}
void PenBrushUtil::clearSizeSlot() {}
void PenBrushUtil::showSizeSlot(QRect) { noteStandinCall("PenBrushUtil::showSizeSlot"); }
void PenBrushUtil::setColorSlot(QRgb) {}
void PenBrushUtil::setColorSlot(QRgb, int) {}
void PenBrushUtil::setBgFgIndxCol(int, QRgb, int, QRgb) {}
void PenBrushUtil::showColorDialog() { noteStandinCall("PenBrushUtil::showColorDialog"); }
