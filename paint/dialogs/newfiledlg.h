// File > New and the layer panel's create button: the size, colour depth and
// fill of a new picture, which then replaces the document or is added to it
// as a layer. Modal; the last size is kept between uses.
#pragma once

#include <QtWidgets/QDialog>

class PenBrushUtil;
class PictolDoc;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class NewFileDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit NewFileDialogUI(QWidget *parent, Qt::WindowFlags f = Qt::WindowFlags());

    QGroupBox *gbSize;
    QLabel *widthLabel;
    QSpinBox *wid;
    QLabel *hightLabel;
    QSpinBox *hei;
    QGroupBox *bgColorDepthBox;
    QButtonGroup *bgColorDepth;  // ids 0 palette, 1 true colour
    QRadioButton *rbColorPalette;
    QRadioButton *rbTrueColor1;
    QGroupBox *bgFillTypeBox;
    QButtonGroup *bgFillType;  // ids 1 foreground, 2 background, 3 white
    QRadioButton *rbFg;
    QRadioButton *rbBg;
    QRadioButton *rbWhite;
    QPushButton *OkBtn;
    QPushButton *CancelBtn;
};

class NewFileDlg : public NewFileDialogUI {
    Q_OBJECT
public:
    NewFileDlg(QWidget *parent, const char *name, bool modal, PictolDoc *doc, PenBrushUtil *panel);

    void newDocument();
    void newLayer();
    int storedWidth() const { return width_; }
    int storedHeight() const { return height_; }
    int colorDepth() const { return colorDepth_; }
    int fillType() const { return fillType_; }

public slots:
    void okBtnClick();
    void cancelBtnClick();
    void colorDepthSlot(int id);
    void colorFillType(int id);

private:
    // Runs the dialog; true when accepted, the depth and fill then set.
    bool run(int *depth, unsigned *fill);
    void prepare();

    int width_ = 1200;
    int height_ = 800;
    int colorDepth_ = 0;
    int fillType_ = 3;
    PenBrushUtil *panel_;
    PictolDoc *doc_;
};
