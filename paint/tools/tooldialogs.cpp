#include "tooldialogs.h"

#include "standin.h"

DialogResize::DialogResize(PictolDoc *, PictolDraw *, QWidget *parent) : QDialog(parent) {}

void DialogResize::getAspectRatio(double *x, double *y, bool normalise) const
{
    (void)normalise;
    if (x) *x = 1.0;
    if (y) *y = 1.0;
}

void DialogResize::setSystemValues(int mulX, int mulY)
{
    mulX_ = mulX;
    mulY_ = mulY;
    double x = 1.0, y = 1.0;
    getAspectRatio(&x, &y, true);
    emit scaleFactor(x, y);
}

void DialogResize::layerChangedSlot(Layer *) { noteStandinCall("DialogResize::layerChangedSlot"); }
void DialogResize::ShowDialog(Layer *) {}

InsertRemovePixelsDialog::InsertRemovePixelsDialog(QWidget *parent, const char *name) : QDialog(parent)
{
    setObjectName(QString::fromLatin1(name));
}

FreeTransformDialog::FreeTransformDialog(QWidget *parent, const char *name) : QDialog(parent)
{
    setObjectName(QString::fromLatin1(name));
}
