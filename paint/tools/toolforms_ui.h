// The forms of three tool option panels (cleanup brush, spray, stitch) and
// of the one-line text entry dialog. Each form holds its widgets and
// layouts under their object names in a holder of the same name in the
// namespace Ui, builds them with their ranges and initial states, and sets
// no texts: the class derived from it sets texts and icons from the message
// catalogue and the icon folder and makes the connections.
#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QSpinBox;
class QVBoxLayout;

namespace Ui {

// The cleanup brush's panel (151 x 119): draw size and averaging size
// (1 .. 300), border and smoothing boxes.
class CleanupPropDialogUI {
public:
    QGridLayout *gridLayout = nullptr;
    QLabel *lbDraw = nullptr;
    QSpinBox *sbDraw = nullptr;
    QLabel *lbAverage = nullptr;
    QSpinBox *sbAverage = nullptr;
    QCheckBox *cbBorder = nullptr;
    QSpacerItem *spacer1 = nullptr;
    QCheckBox *cbSmooth = nullptr;
    QSpacerItem *spacer2 = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *) {}
};

// The spray panel (203 x 58): points per spray and radius (1 .. 999),
// spraying from the centre (on).
class SprayPropWidgetUI {
public:
    QHBoxLayout *hboxLayout = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *lbNumPoints = nullptr;
    QSpinBox *sbNumPoints = nullptr;
    QLabel *lbRad = nullptr;
    QSpinBox *sbRadius = nullptr;
    QCheckBox *cbFromCenter = nullptr;
    QSpacerItem *spacer1 = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *) {}
};

// The stitch panel (163 x 192): the eight stitch directions numbered 0 .. 7
// (left column left, right, left-right, left-right 2; right column up, down,
// up-down, up-down 2), the stitch length (2 .. 1000, 5), the line box and
// the whole-image box.
class StitchPropWidgetUI {
public:
    QVBoxLayout *vboxLayout = nullptr;
    // "bgType": the group box and the numbered group of its buttons
    QGroupBox *bgType = nullptr;
    QButtonGroup *bgTypeGroup = nullptr;
    QGridLayout *gridLayout = nullptr;
    QRadioButton *rbLeft = nullptr;
    QRadioButton *rbRight = nullptr;
    QRadioButton *rbLeftRight = nullptr;
    QRadioButton *rbLeftRight2 = nullptr;
    QRadioButton *rbUp = nullptr;
    QRadioButton *rbDown = nullptr;
    QRadioButton *rbUpDown = nullptr;
    QRadioButton *rbUpDown2 = nullptr;
    QHBoxLayout *hboxLayout = nullptr;
    QLabel *lbLen = nullptr;
    QSpinBox *sbLen = nullptr;
    QCheckBox *cbStitchLine = nullptr;
    QSpacerItem *spacer1 = nullptr;
    QCheckBox *cbWholeImage = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *) {}
};

// The text entry dialog (295 x 119): an information line, a labelled line
// edit, OK (the default button) and Cancel.
class EnterTextDialogUI {
public:
    QVBoxLayout *vboxLayout = nullptr;
    QLabel *lbInfo = nullptr;
    QHBoxLayout *hboxLayout = nullptr;
    QLabel *lbText = nullptr;
    QLineEdit *leText = nullptr;
    QSpacerItem *spacer1 = nullptr;
    QHBoxLayout *hboxLayout1 = nullptr;
    QSpacerItem *spacer2 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *) {}
};

}  // namespace Ui

class CleanupPropDialogUI : public QWidget, public Ui::CleanupPropDialogUI {
    Q_OBJECT
public:
    explicit CleanupPropDialogUI(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});
    ~CleanupPropDialogUI() override;
public slots:
    virtual void languageChange();
};

class SprayPropWidgetUI : public QWidget, public Ui::SprayPropWidgetUI {
    Q_OBJECT
public:
    explicit SprayPropWidgetUI(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});
    ~SprayPropWidgetUI() override;
public slots:
    virtual void languageChange();
};

class StitchPropWidgetUI : public QWidget, public Ui::StitchPropWidgetUI {
    Q_OBJECT
public:
    explicit StitchPropWidgetUI(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});
    ~StitchPropWidgetUI() override;
public slots:
    virtual void languageChange();
};

class EnterTextDialogUI : public QDialog, public Ui::EnterTextDialogUI {
    Q_OBJECT
public:
    explicit EnterTextDialogUI(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = {});
    ~EnterTextDialogUI() override;
public slots:
    virtual void languageChange();
};
