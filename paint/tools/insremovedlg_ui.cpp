#include "insremovedlg_ui.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace Ui {

namespace {

template <typename T> T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QSpinBox *spinBox(QWidget *parent, const char *name)
{
    auto *s = named(new QSpinBox(parent), name);
    s->setRange(1, 65520);
    s->setValue(1);
    return s;
}

}  // namespace

void InsertRemovePixelsDialogUI::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QLatin1String("InsertRemovePixelsDialogUI"));
    dialog->resize(220, 316);
    vboxLayout = named(new QVBoxLayout(dialog), "vboxLayout");

    // the operation: a 2 x 2 grid, inserts in the upper row
    bgTypeBox = named(new QGroupBox(dialog), "bgType");
    bgType = named(new QButtonGroup(bgTypeBox), "bgTypeGroup");
    gridLayout = named(new QGridLayout(bgTypeBox), "gridLayout");
    rbRemoveHor = named(new QRadioButton(bgTypeBox), "rbRemoveHor");
    rbInsertHor = named(new QRadioButton(bgTypeBox), "rbInsertHor");
    rbInsertHor->setChecked(true);
    rbRemoveVert = named(new QRadioButton(bgTypeBox), "rbRemoveVert");
    rbInsertVert = named(new QRadioButton(bgTypeBox), "rbInsertVert");
    bgType->addButton(rbRemoveHor, 0);
    bgType->addButton(rbInsertHor, 1);
    bgType->addButton(rbRemoveVert, 2);
    bgType->addButton(rbInsertVert, 3);
    gridLayout->addWidget(rbInsertHor, 0, 0);
    gridLayout->addWidget(rbInsertVert, 0, 1);
    gridLayout->addWidget(rbRemoveHor, 1, 0);
    gridLayout->addWidget(rbRemoveVert, 1, 1);
    vboxLayout->addWidget(bgTypeBox);

    // the position options
    gbPos = named(new QGroupBox(dialog), "gbPos");
    vboxLayout1 = named(new QVBoxLayout(gbPos), "vboxLayout1");
    hboxLayout = named(new QHBoxLayout(), "hboxLayout");
    cbUseVectors = named(new QCheckBox(gbPos), "cbUseVectors");
    cbFindPath = named(new QCheckBox(gbPos), "cbFindPath");
    hboxLayout->addWidget(cbUseVectors);
    hboxLayout->addWidget(cbFindPath);
    vboxLayout1->addLayout(hboxLayout);

    buttonGroup6Box = named(new QGroupBox(gbPos), "buttonGroup6");
    buttonGroup6 = named(new QButtonGroup(buttonGroup6Box), "buttonGroup6Group");
    hboxLayout1 = named(new QHBoxLayout(buttonGroup6Box), "hboxLayout1");
    colorButton = named(new QRadioButton(buttonGroup6Box), "colorButton");
    colorButton->setChecked(true);
    areaButton = named(new QRadioButton(buttonGroup6Box), "areaButton");
    lineButton = named(new QRadioButton(buttonGroup6Box), "lineButton");
    buttonGroup6->addButton(colorButton, 0);
    buttonGroup6->addButton(areaButton, 1);
    buttonGroup6->addButton(lineButton, 2);
    hboxLayout1->addWidget(colorButton);
    hboxLayout1->addWidget(areaButton);
    hboxLayout1->addWidget(lineButton);
    vboxLayout1->addWidget(buttonGroup6Box);

    hboxLayout2 = named(new QHBoxLayout(), "hboxLayout2");
    lbPos = named(new QLabel(gbPos), "lbPos");
    sbPos = spinBox(gbPos, "sbPos");
    spacer1 = new QSpacerItem(30, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout2->addWidget(lbPos);
    hboxLayout2->addWidget(sbPos);
    hboxLayout2->addItem(spacer1);
    vboxLayout1->addLayout(hboxLayout2);

    buttonGroup5Box = named(new QGroupBox(gbPos), "buttonGroup5");
    buttonGroup5 = named(new QButtonGroup(buttonGroup5Box), "buttonGroup5Group");
    hboxLayout3 = named(new QHBoxLayout(buttonGroup5Box), "hboxLayout3");
    rbBefore = named(new QRadioButton(buttonGroup5Box), "rbBefore");
    rbAfter = named(new QRadioButton(buttonGroup5Box), "rbAfter");
    buttonGroup5->addButton(rbBefore, 0);
    buttonGroup5->addButton(rbAfter, 1);
    hboxLayout3->addWidget(rbBefore);
    hboxLayout3->addWidget(rbAfter);
    vboxLayout1->addWidget(buttonGroup5Box);
    vboxLayout->addWidget(gbPos);

    // the number of pixels
    gbNum = named(new QGroupBox(dialog), "gbNum");
    hboxLayout4 = named(new QHBoxLayout(gbNum), "hboxLayout4");
    lbNumPix = named(new QLabel(gbNum), "lbNumPix");
    sbNumPix = spinBox(gbNum, "sbNumPix");
    spacer2 = new QSpacerItem(30, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout4->addWidget(lbNumPix);
    hboxLayout4->addWidget(sbNumPix);
    hboxLayout4->addItem(spacer2);
    vboxLayout->addWidget(gbNum);

    hboxLayout5 = named(new QHBoxLayout(), "hboxLayout5");
    spacer3 = new QSpacerItem(30, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    btnOK = named(new QPushButton(dialog), "btnOK");
    btnClose = named(new QPushButton(dialog), "btnClose");
    hboxLayout5->addItem(spacer3);
    hboxLayout5->addWidget(btnOK);
    hboxLayout5->addWidget(btnClose);
    vboxLayout->addLayout(hboxLayout5);

    retranslateUi(dialog);
}

}  // namespace Ui

InsertRemovePixelsDialogUI::InsertRemovePixelsDialogUI(QWidget *parent, const char *name, bool modal,
                                                       Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QLatin1String(name ? name : "InsertRemovePixelsDialogUI"));
    setModal(modal);
    setupUi(this);
}

InsertRemovePixelsDialogUI::~InsertRemovePixelsDialogUI() = default;

void InsertRemovePixelsDialogUI::languageChange() { retranslateUi(this); }
