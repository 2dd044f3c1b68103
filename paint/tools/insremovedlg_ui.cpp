/*
 * Builds the widgets of the insert and remove pixels form and stacks them in one column: the
 * operation grid, the position options, the pixel count and the closing buttons. The constructor
 * names the dialog, sets its modality and then runs setupUi(), which creates each widget before
 * adding it to a group or layout. Behaviour is left to the derived dialog, which connects the
 * signals and depends on the button ids and the default checks set here.
 */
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

// Returns the pointer it was given in its own type, so creating, naming and assigning fit in one
// statement for widgets, layouts and button groups alike.
template <typename T> T *namedInsRem(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QSpinBox *spinBox(QWidget *parent, const char *name)
{
    auto *s = namedInsRem(new QSpinBox(parent), name);
    // The minimum of 1 means that neither the position nor the count can be 0.
    s->setRange(1, 65520);
    s->setValue(1);
    return s;
}

}  // namespace

void InsertRemovePixelsDialogUI::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QLatin1String("InsertRemovePixelsDialogUI"));
    dialog->resize(220, 316);
    vboxLayout = namedInsRem(new QVBoxLayout(dialog), "vboxLayout");

    // the operation: a 2 x 2 grid, inserts in the upper row
    bgTypeBox = namedInsRem(new QGroupBox(dialog), "bgType");
    // The box carries the object name bgType while the member bgType is the button group, so a
    // search by object name for bgType finds the box. The other two groups are named in the same
    // way.
    bgType = namedInsRem(new QButtonGroup(bgTypeBox), "bgTypeGroup");
    gridLayout = namedInsRem(new QGridLayout(bgTypeBox), "gridLayout");
    rbRemoveHor = namedInsRem(new QRadioButton(bgTypeBox), "rbRemoveHor");
    rbInsertHor = namedInsRem(new QRadioButton(bgTypeBox), "rbInsertHor");
    // Gives the exclusive group a checked button from the start, so operationType() begins with
    // inserting columns.
    rbInsertHor->setChecked(true);
    rbRemoveVert = namedInsRem(new QRadioButton(bgTypeBox), "rbRemoveVert");
    rbInsertVert = namedInsRem(new QRadioButton(bgTypeBox), "rbInsertVert");
    // typeChanged() receives these ids and turns them back into buttons. They match neither the
    // grid order nor the operation numbers, so an id must not be used as an operation type.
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
    gbPos = namedInsRem(new QGroupBox(dialog), "gbPos");
    vboxLayout1 = namedInsRem(new QVBoxLayout(gbPos), "vboxLayout1");
    hboxLayout = namedInsRem(new QHBoxLayout(), "hboxLayout");
    // The two boxes belong to no button group, since both may be off; the derived dialog keeps
    // them from being on together.
    cbUseVectors = namedInsRem(new QCheckBox(gbPos), "cbUseVectors");
    cbFindPath = namedInsRem(new QCheckBox(gbPos), "cbFindPath");
    hboxLayout->addWidget(cbUseVectors);
    hboxLayout->addWidget(cbFindPath);
    vboxLayout1->addLayout(hboxLayout);

    // The radio buttons get a box and a group of their own, so choosing a source leaves the before
    // and after pair below untouched.
    buttonGroup6Box = namedInsRem(new QGroupBox(gbPos), "buttonGroup6");
    buttonGroup6 = namedInsRem(new QButtonGroup(buttonGroup6Box), "buttonGroup6Group");
    hboxLayout1 = namedInsRem(new QHBoxLayout(buttonGroup6Box), "hboxLayout1");
    colorButton = namedInsRem(new QRadioButton(buttonGroup6Box), "colorButton");
    colorButton->setChecked(true);
    areaButton = namedInsRem(new QRadioButton(buttonGroup6Box), "areaButton");
    lineButton = namedInsRem(new QRadioButton(buttonGroup6Box), "lineButton");
    // These ids are not the values of fillSource: the colour button has id 0 here, but
    // chooseSource() stores 2 for it.
    buttonGroup6->addButton(colorButton, 0);
    buttonGroup6->addButton(areaButton, 1);
    buttonGroup6->addButton(lineButton, 2);
    hboxLayout1->addWidget(colorButton);
    hboxLayout1->addWidget(areaButton);
    hboxLayout1->addWidget(lineButton);
    vboxLayout1->addWidget(buttonGroup6Box);

    // Made without a parent; addLayout() below passes it to vboxLayout1, and its widgets already
    // belong to gbPos.
    hboxLayout2 = namedInsRem(new QHBoxLayout(), "hboxLayout2");
    lbPos = namedInsRem(new QLabel(gbPos), "lbPos");
    sbPos = spinBox(gbPos, "sbPos");
    // The spacer takes up the spare width, which keeps the label and the field together at the
    // left.
    spacer1 = new QSpacerItem(30, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout2->addWidget(lbPos);
    hboxLayout2->addWidget(sbPos);
    hboxLayout2->addItem(spacer1);
    vboxLayout1->addLayout(hboxLayout2);

    buttonGroup5Box = namedInsRem(new QGroupBox(gbPos), "buttonGroup5");
    buttonGroup5 = namedInsRem(new QButtonGroup(buttonGroup5Box), "buttonGroup5Group");
    hboxLayout3 = namedInsRem(new QHBoxLayout(buttonGroup5Box), "hboxLayout3");
    rbBefore = namedInsRem(new QRadioButton(buttonGroup5Box), "rbBefore");
    rbAfter = namedInsRem(new QRadioButton(buttonGroup5Box), "rbAfter");
    // Neither button is checked here; the derived dialog's constructor checks rbBefore.
    buttonGroup5->addButton(rbBefore, 0);
    buttonGroup5->addButton(rbAfter, 1);
    hboxLayout3->addWidget(rbBefore);
    hboxLayout3->addWidget(rbAfter);
    vboxLayout1->addWidget(buttonGroup5Box);
    vboxLayout->addWidget(gbPos);

    // the number of pixels
    gbNum = namedInsRem(new QGroupBox(dialog), "gbNum");
    hboxLayout4 = namedInsRem(new QHBoxLayout(gbNum), "hboxLayout4");
    lbNumPix = namedInsRem(new QLabel(gbNum), "lbNumPix");
    sbNumPix = spinBox(gbNum, "sbNumPix");
    spacer2 = new QSpacerItem(30, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout4->addWidget(lbNumPix);
    hboxLayout4->addWidget(sbNumPix);
    hboxLayout4->addItem(spacer2);
    vboxLayout->addWidget(gbNum);

    hboxLayout5 = namedInsRem(new QHBoxLayout(), "hboxLayout5");
    // Added ahead of the buttons, this spacer pushes them to the right edge.
    spacer3 = new QSpacerItem(30, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    btnOK = namedInsRem(new QPushButton(dialog), "btnOK");
    btnClose = namedInsRem(new QPushButton(dialog), "btnClose");
    hboxLayout5->addItem(spacer3);
    hboxLayout5->addWidget(btnOK);
    hboxLayout5->addWidget(btnClose);
    vboxLayout->addLayout(hboxLayout5);

    // Comes last, when all the widget members have been set.
    retranslateUi(dialog);
}

}  // namespace Ui

InsertRemovePixelsDialogUI::InsertRemovePixelsDialogUI(QWidget *parent, const char *name, bool modal,
                                                       Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // A null name is replaced here; an empty one is filled in by setupUi(), which tests for an
    // empty object name.
    setObjectName(QLatin1String(name ? name : "InsertRemovePixelsDialogUI"));
    setModal(modal);
    setupUi(this);
}

// The child widgets are deleted by Qt through their parents, so nothing is released by hand.
InsertRemovePixelsDialogUI::~InsertRemovePixelsDialogUI() = default;

// Repeats the last step of setupUi() on the existing widgets, without building the form again.
void InsertRemovePixelsDialogUI::languageChange() { retranslateUi(this); }
