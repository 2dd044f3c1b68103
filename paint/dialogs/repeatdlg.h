// Image > Repeat...: how the main layer is repeated on screen (counts across
// and down, block, brick or drop with a shift, mirrored tiles), shown live on
// a small picture of the dialog's own; OK applies it to the main layer as a
// tiled display or, with "cbNewImage", turns the whole repeat into pixels.
#pragma once

#include <QtCore/QRect>
#include <QtWidgets/QDialog>

class Layer;
class PictolDoc;
class PictolView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

class DrawingInRepeatDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit DrawingInRepeatDialogUI(QWidget *parent, Qt::WindowFlags f = Qt::WindowFlags());

    QGroupBox *gbPreview;
    QGroupBox *bgRepModeBox;
    QButtonGroup *bgRepMode;  // ids 0 block, 1 brick, 2 drop
    QRadioButton *rbNormal;
    QRadioButton *rbBrick;
    QRadioButton *rbDrop;
    QGroupBox *bgOff;
    QComboBox *cbOff;
    QLabel *lbOff;
    QSpinBox *sbOffset;
    QGroupBox *gbHorizontal;
    QLabel *lbSelWidth;
    QLabel *lbWid;
    QLabel *lbPasteTimes;
    QSpinBox *sbRepTimesWid;
    QGroupBox *gbVertical;
    QLabel *lbSelHeight;
    QLabel *lbHei;
    QLabel *lbPasteTimes_2;
    QSpinBox *sbRepTimesHei;
    QGroupBox *gbProp;
    QCheckBox *cbNewImage;
    QPushButton *btnRandom;
    QPushButton *btnReset;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};

class DrawingInRepeatDlg : public DrawingInRepeatDialogUI {
    Q_OBJECT
public:
    DrawingInRepeatDlg(QWidget *parent, const char *name, PictolDoc *doc);
    ~DrawingInRepeatDlg() override;

    void showForLayer();
    void initFromLayer();
    void refreshTile(const QRect &r);

    int repeatMode() const { return repeatMode_; }
    int offset() const { return offset_; }
    int previewOffset() const { return previewOffset_; }
    QRect previewRect() const { return previewRect_; }
    QRect unitRect() const { return unitRect_; }
    bool newImage() const { return newImage_; }
    PictolDoc *previewDocument() const { return previewDoc_; }
    PictolView *previewView() const { return previewView_; }
    Layer *previewLayer() const;

public slots:
    void setRepeatMode(int mode);
    void setRepX(int n);
    void setRepY(int n);
    void offsetChanged(int v);
    void setOffset(int item);
    void setNewImage();
    void btnRandomClicked();
    void btnResetClicked();
    void mousePressedSlot(QMouseEvent *e);
    void zoomChangedSlot(double zx, double zy);
    void okBtnClicked();
    void cancelBtnClicked();
    void layerChangedSlot(Layer *layer);

signals:
    void refreshSig(int x, int y, int w, int h);
    // Kept for the undo manager's connection; the dialog records its undo
    // entries through the document.
    void setTileUndo();

private:
    void applyToPreview();
    void applyToLayer();
    void copyTileFlags();
    // The main layer's repeat, made into pixels; false (the bell, nothing
    // changed) when the result cannot be held.
    bool bakeRepeat();
    void shifts(int offset, int *sx, int *sy) const;
    void updateModeState();

    PictolDoc *doc_;
    PictolDoc *previewDoc_ = nullptr;
    PictolView *previewView_ = nullptr;
    QVBoxLayout *previewLayout_ = nullptr;
    QRect previewRect_;
    QRect unitRect_;
    int repeatMode_ = 0;
    int repX_ = 1, repY_ = 1;
    int offset_ = 0;
    int previewOffset_ = 0;
    double zoomX_ = 1.0, zoomY_ = 1.0;
    bool newImage_ = false;
};
