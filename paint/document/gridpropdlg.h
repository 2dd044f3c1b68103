// The small modeless dialog that sets the pixel grid's major spacing and
// colour, and its form.
#pragma once

#include <QtWidgets/QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The form: a size group with two spin boxes (4 .. 30), a colour group of
// three radio buttons (black 0, white 1, grey 2) and a close button.
class GridPropDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit GridPropDialogUI(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false);

    QGroupBox *gbGridSize;
    QLabel *lbWidth;
    QSpinBox *sbWid;
    QLabel *lbHeight;
    QSpinBox *sbHei;
    QGroupBox *bgColorBox;
    QButtonGroup *bgColor;
    QRadioButton *rbBlack;
    QRadioButton *rbWhite;
    QRadioButton *rbGrey;
    QPushButton *btnClose;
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
