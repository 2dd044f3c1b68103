#include "colpalettedlg.h"

#include "layer.h"

ColPaletteDlg::ColPaletteDlg(QWidget *parent, const char *name, PictolDoc *doc)
    : QWidget(parent), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
}

QRgb ColPaletteDlg::colorAt(int index) const
{
    if (!layer_ || index < 0 || index > 255 || index >= layer_->image().colorTableCount()) return 0;
    return layer_->image().colorTable()[index];
}

void ColPaletteDlg::layerChangedSlot(Layer *layer) { layer_ = layer; }

void ColPaletteDlg::setColorPos(int index)
{
    if (index >= 0 && index < 256) pos_ = index;
}

void ColPaletteDlg::disableUsedColors() {}

void ColPaletteDlg::setColor(QRgb colour, bool record)
{
    if (!layer_ || pos_ >= layer_->image().colorTableCount()) return;
    if (record) emit putColorUndo(colorAt(pos_), pos_);
    layer_->setColor(pos_, colour);
    emit colorChanged(colour, pos_);
}
