// The contour dialog: adds a contour of the palette's selected colour
// around areas of one colour where they meet another (or any) colour, or
// thickens the areas of the selected colour, in the chosen directions and
// thickness, on the current indexed layer. Modeless; kept for the
// program's life.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QRgb>
#include <QtWidgets/QDialog>

class ColPaletteDlg;
class ColorButton;
class PictolDoc;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The dialog's form: the type row, the colours beside the 3 x 4 grid of
// direction buttons, the thickness options and the OK/Close row.
class ContourDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit ContourDialogUI(QWidget *parent);
    QLabel *lbType;
    QComboBox *cbType;
    QGroupBox *gbColors;
    QLabel *lbCol1, *lbCol2;
    ColorButton *colAround, *colWith;
    QCheckBox *cbAll, *cbInto;
    QGroupBox *bgDirection;
    QButtonGroup *bgDirectionGroup;
    QPushButton *btnLeft, *btnRight, *btnUp, *btnDown, *btnLeftUp, *btnLeftDown, *btnRightUp, *btnRightDown;
    QPushButton *btnAll, *btnCross, *btnDiag, *btnClear;
    QGroupBox *gbThick;
    QLabel *lbSizeX, *lbSizeY;
    QSpinBox *sbThickX, *sbThickY;
    QCheckBox *cbRepeat, *cbShade, *cbLines, *cbGradient;
    QLabel *lbAngle;
    QSpinBox *sbAngle;
    QCheckBox *cbBidirectional;
    QPushButton *btnOK, *btnClose;
};

class DialogContour : public ContourDialogUI {
    Q_OBJECT
public:
    // The ids of the direction group's buttons.
    enum { kLeft, kRight, kUp, kDown, kLeftUp, kLeftDown, kRightUp, kRightDown, kAll, kCross, kDiag, kClear };

    DialogContour(QWidget *parent, const char *name, PictolDoc *doc, ColPaletteDlg *palette);
    void showDialog();
    int directionMask() const { return mask_; }
    int type() const { return type_; }
    QPushButton *directionButton(int id) const;

public slots:
    void closeDlg();
    void typeSelect(int type);
    void directionSelect(int id);
    void aroundBtnClicked();
    void withBtnClicked();
    void bgFgChangedSlot(int fgIndex, QRgb fg, int bgIndex, QRgb bg);
    void doContourOp();
    void setWithColor(bool all);
    void newDocSlot();
    void setThickOptions(bool on);
    void showThickOptions();

private:
    void takePaletteColour(ColorButton *b);
    void styleButton(int id, bool selected);

    int type_ = 0;
    int mask_ = 0;
    QColor buttonColour_;
    PictolDoc *doc_;
    ColPaletteDlg *palette_;
};
