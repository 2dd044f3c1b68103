// Colours > Reduce colours: the current layer reduced to the colours the
// user marks in a palette view (the layer's own, or a palette picture from
// a file or the image browser), or to black and white by a brightness
// threshold; previewed on the layer itself, accepted or reverted.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QDialog>

class ColorPalette;
class IconViewDlg;
class Layer;
class PictolDoc;
class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QVBoxLayout;

class ReduceColDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit ReduceColDialogUI(QWidget *parent);

    QGroupBox *bgTypeBox;
    QButtonGroup *bgType;  // ids 0 colour, 1 black and white
    QRadioButton *rbColor;
    QRadioButton *rbBW;
    QGroupBox *gbColTab;
    QGroupBox *gbDither;
    QCheckBox *cbDithering;
    QGroupBox *gbLoadPalette;
    QPushButton *btnClear;
    QPushButton *btnLoad;
    QPushButton *btnBrowse;
    QGroupBox *gbBWSet;
    QSlider *sldBW;
    QPushButton *btnOk;
    QPushButton *btnPreview;
    QPushButton *btnCancel;
};

class ReduceColorDlg : public ReduceColDialogUI {
    Q_OBJECT
public:
    ReduceColorDlg(QWidget *parent, const char *name, PictolDoc *doc, QFileDialog *fileDialog, IconViewDlg *browser);

    void showDialog();
    void updateFromLayer();
    bool isActive() const { return shown_; }
    bool previewShown() const { return previewShown_; }
    bool paletteFromLayer() const { return paletteFromLayer_; }
    int mode() const { return mode_; }
    int threshold() const { return threshold_; }
    const QString &paletteDirectory() const { return paletteDir_; }
    const QString &paletteFile() const { return paletteFile_; }
    ColorPalette *paletteView() const { return palette_; }

public slots:
    void btnOkClicked();
    void btnPreviewClicked();
    void btnCancelClicked();
    void showColor(int index);
    void layerChangedSlot(Layer *layer);
    void setBWBorder(int value);
    void setMode(int mode);
    void loadBtnPalette();
    void browseBtnPalette();
    void loadPalette(QString &path);
    void loadPaletteOK(QString &path);
    void loadPaletteDitherOK(QString &path);
    void clearBtnPalette();
    void doUpdate();

protected:
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void applyReduction(bool preview);
    void cancelPreview(bool notify);
    bool loadPaletteFile(const QString &path);
    void leave();
    void connectLayer(bool on);
    bool haveMarks() const;

    PictolDoc *doc_;
    QFileDialog *fileDialog_;
    IconViewDlg *browser_;
    ColorPalette *palette_;
    QVBoxLayout *paletteLayout_;
    bool previewShown_ = false;
    bool shown_ = false;
    bool paletteFromLayer_ = true;
    QString previewText_;
    unsigned char marks_[256] = {};
    int mode_ = 0;
    int threshold_ = 128;
    QString paletteDir_;
    QString paletteFile_;
};
