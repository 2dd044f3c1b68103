#include "dialogs.h"

namespace {

void named(QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name ? name : "")); }

}  // namespace

IconViewDlg::IconViewDlg(QWidget *parent, const char *name, PictolDoc *) : QDialog(parent) { named(this, name); }
void IconViewDlg::startBrowse(const QString &, int) {}

LayerSelDlg::LayerSelDlg(QWidget *parent, const char *name, PictolDoc *) : QWidget(parent) { named(this, name); }
void LayerSelDlg::refreshLayerTab(Layer *) {}
void LayerSelDlg::removeLayerSlot(int) {}
void LayerSelDlg::moveLayerUp() {}
void LayerSelDlg::moveLayerDown() {}

LayerSelSimpleWid::LayerSelSimpleWid(QWidget *parent, const char *name, PictolDoc *) : QWidget(parent)
{
    named(this, name);
}

BrushListWidget::BrushListWidget(QWidget *parent, const char *name, PictolDoc *) : QWidget(parent)
{
    named(this, name);
}
void BrushListWidget::removeBrush() {}

MultiplePasteDlg::MultiplePasteDlg(QWidget *parent, const char *name, int, PictolDoc *) : QDialog(parent)
{
    named(this, name);
}
