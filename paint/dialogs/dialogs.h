// The paint program's dialogs and side-panel pages that the main window
// creates hidden and connects.
//
// Stand-in: IconViewDlg and BrushListWidget keep the constructors, signals
// and slots the main window uses until their issues land; each issue
// replaces its class and deletes it here.
#pragma once

#include "colnumdlg.h"
#include "colorremapdlg.h"
#include "guessweavedlg.h"
#include "histogramdlg.h"
#include "layerseldlg.h"
#include "multiplepastedlg.h"
#include "newfiledlg.h"
#include "printdlg.h"
#include "reducecolordlg.h"
#include "repeatdlg.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

class Layer;
class PenBrushUtil;
class PictolDoc;
class QFileDialog;

class IconViewDlg : public QDialog {
    Q_OBJECT
public:
    IconViewDlg(QWidget *parent, const char *name, PictolDoc *doc);
    void setListFont(const QFont &font) { listFont_ = font; }
    QFont listFont() const { return listFont_; }
    void setPathList(const QStringList &dirs) { paths_ = dirs; }
    void startBrowse(const QString &dir, int purpose);
signals:
    void loadLayerSig(QString &file);
    void loadBrushSig(QString &file);
    void setImagePathSig(QString path);
    void loadDocSig(QString &file);
    void importDocSig(QString &file);
    void loadColorPImage(QString &file);
    void loadColormapImage(QString &file);
    void loadColormapDitherImage(QString &file);

private:
    QFont listFont_;
    QStringList paths_;
};

class BrushListWidget : public QWidget {
    Q_OBJECT
public:
    BrushListWidget(QWidget *parent, const char *name, PictolDoc *doc);
    void previousBrush() {}
    void nextBrush() {}
public slots:
    void removeBrush();
signals:
    void loadFileBrush();
    void browseFileBrush();
    void layerToBrushSig();
    void brushToLayerSig();
};
