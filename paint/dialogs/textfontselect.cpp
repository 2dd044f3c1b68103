#include "textfontselect.h"

#include "messages.h"

#include <QtGui/QCloseEvent>

TextFontSelect::TextFontSelect(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f ? f : Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setWindowTitle(messageText(170));
    resize(500, 360);
}

void TextFontSelect::showPanel() { show(); }

QStringList TextFontSelect::textLines() const { return QStringList(); }

QFont TextFontSelect::currentFont() const { return font(); }

QRect TextFontSelect::textRect(QList<QSize> *) const { return QRect(); }

int TextFontSelect::alignment() const { return kAlignLeft; }

bool TextFontSelect::backgroundChoice() const { return true; }

void TextFontSelect::closeEvent(QCloseEvent *e)
{
    QDialog::closeEvent(e);
    emit closeSig();
}
