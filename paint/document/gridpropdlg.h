// The small modeless dialog that sets the pixel grid's major spacing and
// colour, and its form.
#pragma once

#include <QtWidgets/QDialog>

class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QSpinBox;
class QVBoxLayout;

namespace Ui {

// The form's widgets and layouts under their object names: a size group
// with two spin boxes (4 .. 30), a colour group of three radio buttons
// numbered black 0, white 1, grey 2, and a close button.
class GridPropDialogUI {
public:
    QVBoxLayout *vboxLayout = nullptr;
    QHBoxLayout *hboxLayout = nullptr;
    QGroupBox *gbGridSize = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *lbWidth = nullptr;
    QSpinBox *sbWid = nullptr;
    QLabel *lbHeight = nullptr;
    QSpinBox *sbHei = nullptr;
    // "bgColor": the group box and the numbered group of its buttons
    QGroupBox *bgColorBox = nullptr;
    QButtonGroup *bgColor = nullptr;
    QVBoxLayout *vboxLayout1 = nullptr;
    QRadioButton *rbBlack = nullptr;
    QRadioButton *rbWhite = nullptr;
    QRadioButton *rbGrey = nullptr;
    QHBoxLayout *hboxLayout1 = nullptr;
    QSpacerItem *spacer1 = nullptr;
    QPushButton *btnClose = nullptr;

    // Builds the widgets and the layout on the dialog (294 x 192).
    void setupUi(QDialog *dialog);
    // The form's own literal texts: none.
    void retranslateUi(QDialog *) {}
};

}  // namespace Ui

class GridPropDialogUI : public QDialog, public Ui::GridPropDialogUI {
    Q_OBJECT
public:
    explicit GridPropDialogUI(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                              Qt::WindowFlags flags = {});
    ~GridPropDialogUI() override;

public slots:
    virtual void languageChange();
};

class GridPropDlg : public GridPropDialogUI {
    Q_OBJECT
public:
    GridPropDlg(QWidget *parent = nullptr, const char *name = nullptr);
    unsigned char gridGrey = 0;

signals:
    void okBtnClicked();

public slots:
    void colorClicked(int id);
    void sizeChanged(int value);
    void closeDlg();
};
