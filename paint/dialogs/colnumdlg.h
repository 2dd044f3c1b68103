// Colours > Colour count: how many colours the current layer uses, and the
// number it shall have: an indexed layer's palette is resized, a true-colour
// layer becomes indexed (plain, with noise or dithered). Previewed on the
// layer itself.
#pragma once

#include <QtWidgets/QDialog>

class Layer;
class PictolDoc;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

class ColorNumDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit ColorNumDialogUI(QWidget *parent);

    QGroupBox *gbSecond;
    QLabel *lbMaxUsedCol;
    QSpinBox *sbMaxVal;
    QLabel *lbUsedCol;
    QLabel *lbNum;
    QLabel *lbNoise;
    QSpinBox *sbNoise;
    QCheckBox *cbDither;
    QPushButton *btnOk;
    QPushButton *btnPreview;
    QPushButton *btnCancel;
};

class ColNumDlg : public ColorNumDialogUI {
    Q_OBJECT
public:
    ColNumDlg(QWidget *parent, const char *name, PictolDoc *doc);

    void showDialog();
    bool isActive() const { return active_; }
    bool previewShown() const { return previewShown_; }
    int usedColors() const { return usedColors_; }
    int targetCount() const { return targetCount_; }

public slots:
    void layerChangedSlot(Layer *layer);
    void okBtnClicked();
    void cancelBtnClicked();
    void previewBtnClicked();
    void ditherchecked(bool on);
    void valChanged(int value);

protected:
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void refill();
    void updateLabels();
    void applyColorCount(bool preview);
    void refreshPreview();
    void cancelPreview(bool notify);
    void leave();
    void connectLayer(bool on);

    PictolDoc *doc_;
    int usedColors_ = 0;
    int targetCount_ = 0;
    bool trueColour_ = false;
    bool active_ = false;
    bool previewShown_ = false;
};
