// The tools' dialogs that the main window creates and connects.
//
// Stand-in: InsertRemovePixelsDialog is a hidden dialog with the
// constructor and signal the main window uses, until its tool lands.
#pragma once

#include "freetransformtool.h"
#include "resizedlg.h"

#include <QtWidgets/QDialog>

class ColPaletteDlg;
class Layer;
class PictolDoc;
class PictolDraw;

class InsertRemovePixelsDialog : public QDialog {
    Q_OBJECT
public:
    InsertRemovePixelsDialog(QWidget *parent, const char *name);
signals:
    void closeSig();
};
