// The form of the insert and remove pixels dialog: the four operation
// buttons, the position options (drawn or found cut, the source of the
// inserted pixels, the position and before/after), the number of pixels,
// OK and Close. The widgets are held under their object names; the dialog
// class derived from it sets the texts and icons and makes the connections.
#pragma once

#include <QtWidgets/QDialog>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QSpinBox;
class QVBoxLayout;

namespace Ui {

class InsertRemovePixelsDialogUI {
public:
    QVBoxLayout *vboxLayout = nullptr;
    // "bgType": the group box and its numbered buttons (0 rbRemoveHor,
    // 1 rbInsertHor, 2 rbRemoveVert, 3 rbInsertVert); one is checked
    QGroupBox *bgTypeBox = nullptr;
    QButtonGroup *bgType = nullptr;
    QGridLayout *gridLayout = nullptr;
    QRadioButton *rbRemoveHor = nullptr;
    QRadioButton *rbInsertHor = nullptr;
    QRadioButton *rbRemoveVert = nullptr;
    QRadioButton *rbInsertVert = nullptr;
    QGroupBox *gbPos = nullptr;
    QVBoxLayout *vboxLayout1 = nullptr;
    QHBoxLayout *hboxLayout = nullptr;
    QCheckBox *cbUseVectors = nullptr;
    QCheckBox *cbFindPath = nullptr;
    QGroupBox *buttonGroup6Box = nullptr;
    QButtonGroup *buttonGroup6 = nullptr;
    QHBoxLayout *hboxLayout1 = nullptr;
    QRadioButton *colorButton = nullptr;
    QRadioButton *areaButton = nullptr;
    QRadioButton *lineButton = nullptr;
    QHBoxLayout *hboxLayout2 = nullptr;
    QLabel *lbPos = nullptr;
    QSpinBox *sbPos = nullptr;
    QSpacerItem *spacer1 = nullptr;
    QGroupBox *buttonGroup5Box = nullptr;
    QButtonGroup *buttonGroup5 = nullptr;
    QHBoxLayout *hboxLayout3 = nullptr;
    QRadioButton *rbBefore = nullptr;
    QRadioButton *rbAfter = nullptr;
    QGroupBox *gbNum = nullptr;
    QHBoxLayout *hboxLayout4 = nullptr;
    QLabel *lbNumPix = nullptr;
    QSpinBox *sbNumPix = nullptr;
    QSpacerItem *spacer2 = nullptr;
    QHBoxLayout *hboxLayout5 = nullptr;
    QSpacerItem *spacer3 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnClose = nullptr;

    // Builds the widgets and the layout on the dialog (220 x 316).
    void setupUi(QDialog *dialog);
    // The form's own literal texts: none.
    void retranslateUi(QDialog *) {}
};

}  // namespace Ui

class InsertRemovePixelsDialogUI : public QDialog, public Ui::InsertRemovePixelsDialogUI {
    Q_OBJECT
public:
    InsertRemovePixelsDialogUI(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = {});
    ~InsertRemovePixelsDialogUI() override;

public slots:
    virtual void languageChange();
};
