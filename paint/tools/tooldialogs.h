// The tools' dialogs that the main window creates and connects.
//
// Stand-in: DialogResize, InsertRemovePixelsDialog and FreeTransformDialog
// are hidden dialogs with the constructors, signals and slots
// the main window uses, until their tools land.
#pragma once

#include <QtWidgets/QDialog>

class ColPaletteDlg;
class Layer;
class PictolDoc;
class PictolDraw;

class DialogResize : public QDialog {
    Q_OBJECT
public:
    DialogResize(PictolDoc *doc, PictolDraw *draw, QWidget *parent);
    void setDialogMode(int mode) { mode_ = mode; }
    void setIntegerView(bool on) { integerView_ = on; }
    void getAspectRatio(double *x, double *y, bool normalise) const;
    // Puts the multipliers into the fields and announces the aspect factors.
    void setSystemValues(int mulX, int mulY);
    int systemX() const { return mulX_; }
    int systemY() const { return mulY_; }

public slots:
    void layerChangedSlot(Layer *layer);
    void ShowDialog(Layer *layer);

signals:
    void scaleFactor(double x, double y);
    void scaleFactorChanged();
    void putUndoStack(double scaleX, double scaleY, double angle, int width, int height);
    void closeSig();

private:
    int mode_ = 0;
    bool integerView_ = false;
    int mulX_ = 1, mulY_ = 1;
};

class InsertRemovePixelsDialog : public QDialog {
    Q_OBJECT
public:
    InsertRemovePixelsDialog(QWidget *parent, const char *name);
signals:
    void closeSig();
};

class FreeTransformDialog : public QDialog {
    Q_OBJECT
public:
    FreeTransformDialog(QWidget *parent, const char *name);
signals:
    void closeSig();
};
