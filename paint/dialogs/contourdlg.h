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
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QSpinBox;
class QVBoxLayout;

namespace Ui {

// The dialog's form under its object names: the type row, the colours
// beside the 3 x 4 grid of direction buttons, the thickness options and the
// OK/Close row. The direction buttons are numbered in the group 0 .. 11 in
// the order right-up, right, right-down, up, left, left-down, down,
// left-up, clear, all, cross, diagonal, whatever their place in the grid.
class ContourDialogUI {
public:
    QVBoxLayout *vboxLayout = nullptr;
    QHBoxLayout *hboxLayout = nullptr;
    QLabel *lbType = nullptr;
    QSpacerItem *spacer1 = nullptr;
    QComboBox *cbType = nullptr;
    QHBoxLayout *hboxLayout1 = nullptr;
    QGroupBox *gbColors = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *lbCol1 = nullptr;
    ColorButton *colAround = nullptr;
    QCheckBox *cbInto = nullptr;
    QSpacerItem *spacer2 = nullptr;
    QLabel *lbCol2 = nullptr;
    ColorButton *colWith = nullptr;
    QCheckBox *cbAll = nullptr;
    // "bgDirection": the group box and the numbered group of its buttons
    QGroupBox *bgDirection = nullptr;
    QButtonGroup *bgDirectionGroup = nullptr;
    QGridLayout *gridLayout1 = nullptr;
    QPushButton *btnRightUp = nullptr;
    QPushButton *btnRight = nullptr;
    QPushButton *btnRightDown = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnLeft = nullptr;
    QPushButton *btnLeftDown = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnLeftUp = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnAll = nullptr;
    QPushButton *btnCross = nullptr;
    QPushButton *btnDiag = nullptr;
    QGroupBox *gbThick = nullptr;
    QGridLayout *gridLayout2 = nullptr;
    QLabel *lbSizeX = nullptr;
    QSpinBox *sbThickX = nullptr;
    QCheckBox *cbRepeat = nullptr;
    QSpacerItem *spacer3 = nullptr;
    QLabel *lbSizeY = nullptr;
    QSpinBox *sbThickY = nullptr;
    QCheckBox *cbShade = nullptr;
    QCheckBox *cbLines = nullptr;
    QCheckBox *cbGradient = nullptr;
    QLabel *lbAngle = nullptr;
    QSpinBox *sbAngle = nullptr;
    QCheckBox *cbBidirectional = nullptr;
    QHBoxLayout *hboxLayout2 = nullptr;
    QSpacerItem *spacer4 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnClose = nullptr;

    // Builds the widgets and the layout on the dialog (342 x 299).
    void setupUi(QDialog *dialog);
    // The form's own literal texts: none.
    void retranslateUi(QDialog *) {}
};

}  // namespace Ui

class ContourDialogUI : public QDialog, public Ui::ContourDialogUI {
    Q_OBJECT
public:
    explicit ContourDialogUI(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                             Qt::WindowFlags flags = {});
    ~ContourDialogUI() override;

public slots:
    virtual void languageChange();
};

class DialogContour : public ContourDialogUI {
    Q_OBJECT
public:
    // The ids of the direction group's buttons.
    enum { kRightUp, kRight, kRightDown, kUp, kLeft, kLeftDown, kDown, kLeftUp, kClear, kAll, kCross, kDiag };
    // The direction bit of a direction button's number (0 for the others).
    static int directionBit(int id);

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
