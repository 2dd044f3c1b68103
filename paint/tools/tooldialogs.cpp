#include "tooldialogs.h"

#include "standin.h"

InsertRemovePixelsDialog::InsertRemovePixelsDialog(QWidget *parent, const char *name) : QDialog(parent)
{
    setObjectName(QString::fromLatin1(name));
}
