#include "dialogs.h"

namespace {

void named(QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name ? name : "")); }

}  // namespace

IconViewDlg::IconViewDlg(QWidget *parent, const char *name, PictolDoc *) : QDialog(parent) { named(this, name); }
void IconViewDlg::startBrowse(const QString &, int) {}

BrushListWidget::BrushListWidget(QWidget *parent, const char *name, PictolDoc *) : QWidget(parent)
{
    named(this, name);
}
void BrushListWidget::removeBrush() {}
