/*
 * Builds the widget trees of three option panels and a text dialog in plain code. Each constructor
 * first names the form and then calls setupUi, which creates the widgets, sets their limits and
 * starting states, and places them in layouts. Everything ends up owned by the form through Qt's
 * parent links or its layouts, so the destructors have nothing to do. The forms make no signal
 * connections of their own.
 */
#include "toolforms_ui.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

// Hands back the same typed pointer, so a widget or layout can be created, named and stored in one
// expression.
template <class W> W *namedForm(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Takes up spare width but no spare height, which keeps its neighbours at their natural width.
QSpacerItem *hSpacer(int w) { return new QSpacerItem(w, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

void nameForm(QWidget *form, const char *name, const char *fallback)
{
    // A null or empty name counts as no name. The fallback applies only if the form has none yet,
    // so a name set earlier survives.
    if (name && *name) form->setObjectName(QString::fromLatin1(name));
    else if (form->objectName().isEmpty()) form->setObjectName(QString::fromLatin1(fallback));
}

}  // namespace

// --- cleanup panel ---

void Ui::CleanupPropDialogUI::setupUi(QWidget *form)
{
    // Keeps a name set by the constructor; this fallback matters when setupUi is called on a plain
    // widget.
    if (form->objectName().isEmpty()) form->setObjectName("CleanupPropDialogUI");
    form->resize(151, 119);
    // Creating the layout with the form as parent installs it there, so no setLayout call is
    // needed.
    gridLayout = namedForm(new QGridLayout(form), "gridLayout");
    gridLayout->setContentsMargins(0, 0, 0, 0);
    lbDraw = namedForm(new QLabel(form), "lbDraw");
    sbDraw = namedForm(new QSpinBox(form), "sbDraw");
    // A new spin box holds 0, so raising the minimum to 1 also moves the starting value to 1.
    sbDraw->setRange(1, 300);
    lbAverage = namedForm(new QLabel(form), "lbAverage");
    sbAverage = namedForm(new QSpinBox(form), "sbAverage");
    sbAverage->setRange(1, 300);
    cbBorder = namedForm(new QCheckBox(form), "cbBorder");
    cbSmooth = namedForm(new QCheckBox(form), "cbSmooth");
    spacer1 = hSpacer(30);
    spacer2 = hSpacer(30);
    gridLayout->addWidget(lbDraw, 0, 0);
    // The spin box spans columns 1 and 2, so that column 2 can hold the spacers beside the check
    // boxes in the rows below.
    gridLayout->addWidget(sbDraw, 0, 1, 1, 2);
    gridLayout->addWidget(lbAverage, 1, 0);
    gridLayout->addWidget(sbAverage, 1, 1, 1, 2);
    gridLayout->addWidget(cbBorder, 2, 0, 1, 2);
    // From here on the layout owns the spacer; the member pointer is only a reference to it.
    gridLayout->addItem(spacer1, 2, 2);
    gridLayout->addWidget(cbSmooth, 3, 0, 1, 2);
    gridLayout->addItem(spacer2, 3, 2);
    retranslateUi(form);
}

CleanupPropDialogUI::CleanupPropDialogUI(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // Must come before setupUi, which fills in its own name only when it finds none.
    nameForm(this, name, "CleanupPropDialogUI");
    setupUi(this);
}

CleanupPropDialogUI::~CleanupPropDialogUI() = default;
// The retranslateUi reached here is the empty, non-virtual one of the Ui holder, so a derived
// panel that wants its texts renewed must override this slot.
void CleanupPropDialogUI::languageChange() { retranslateUi(this); }

// --- spray panel ---

void Ui::SprayPropWidgetUI::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty()) form->setObjectName("SprayPropWidgetUI");
    form->resize(203, 58);
    hboxLayout = namedForm(new QHBoxLayout(form), "hboxLayout");
    // Created without a parent because it is nested: addLayout below hands it to the outer layout.
    gridLayout = namedForm(new QGridLayout(), "gridLayout");
    lbNumPoints = namedForm(new QLabel(form), "lbNumPoints");
    sbNumPoints = namedForm(new QSpinBox(form), "sbNumPoints");
    sbNumPoints->setRange(1, 999);
    sbNumPoints->setValue(1);
    lbRad = namedForm(new QLabel(form), "lbRad");
    sbRadius = namedForm(new QSpinBox(form), "sbRadius");
    sbRadius->setRange(1, 999);
    cbFromCenter = namedForm(new QCheckBox(form), "cbFromCenter");
    cbFromCenter->setChecked(true);
    gridLayout->addWidget(lbNumPoints, 0, 0);
    gridLayout->addWidget(sbNumPoints, 0, 1);
    gridLayout->addWidget(lbRad, 1, 0);
    gridLayout->addWidget(sbRadius, 1, 1);
    // Starts in row 2 and spans three rows of the first column, so the box has no spin box beside
    // it.
    gridLayout->addWidget(cbFromCenter, 2, 0, 3, 1);
    hboxLayout->addLayout(gridLayout);
    // Sits to the right of the whole grid and takes the spare width, keeping the fields at the
    // left.
    spacer1 = hSpacer(5);
    hboxLayout->addItem(spacer1);
    retranslateUi(form);
}

SprayPropWidgetUI::SprayPropWidgetUI(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    nameForm(this, name, "SprayPropWidgetUI");
    setupUi(this);
}

SprayPropWidgetUI::~SprayPropWidgetUI() = default;
void SprayPropWidgetUI::languageChange() { retranslateUi(this); }

// --- stitch panel ---

void Ui::StitchPropWidgetUI::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty()) form->setObjectName("StitchPropWidgetUI");
    form->resize(163, 192);
    vboxLayout = namedForm(new QVBoxLayout(form), "vboxLayout");
    vboxLayout->setContentsMargins(0, 0, 0, 0);
    bgType = namedForm(new QGroupBox(form), "bgType");
    // The group box only frames the buttons; this separate object gives them ids and exclusive
    // choice. It is a child of the box and goes with it.
    bgTypeGroup = new QButtonGroup(bgType);
    bgTypeGroup->setExclusive(true);
    gridLayout = namedForm(new QGridLayout(bgType), "gridLayout");
    // Pairs the address of each member pointer with the object name, so that one loop can create a
    // button and store it in its member.
    struct Button {
        QRadioButton **slot;
        const char *name;
    } const buttons[] = {
        {&rbLeft, "rbLeft"}, {&rbRight, "rbRight"}, {&rbLeftRight, "rbLeftRight"}, {&rbLeftRight2, "rbLeftRight2"},
        {&rbUp, "rbUp"},     {&rbDown, "rbDown"},   {&rbUpDown, "rbUpDown"},       {&rbUpDown2, "rbUpDown2"},
    };
    // The table's order fixes the ids, so moving an entry changes both its place and the number
    // the group reports for it.
    int id = 0;
    for (const Button &b : buttons) {
        auto *rb = namedForm(new QRadioButton(bgType), b.name);
        // Fills the grid column by column, four rows each: id 5, rbDown, lands in row 1 of column
        // 1.
        gridLayout->addWidget(rb, id % 4, id / 4);
        // The increment must come after the placement above, which uses the same id.
        bgTypeGroup->addButton(rb, id++);
        *b.slot = rb;
    }
    // Exclusive buttons may all start unchecked; this makes id 0 the initial choice.
    rbLeft->setChecked(true);
    vboxLayout->addWidget(bgType);
    hboxLayout = namedForm(new QHBoxLayout(), "hboxLayout");
    lbLen = namedForm(new QLabel(form), "lbLen");
    sbLen = namedForm(new QSpinBox(form), "sbLen");
    sbLen->setRange(2, 1000);
    sbLen->setValue(5);
    cbStitchLine = namedForm(new QCheckBox(form), "cbStitchLine");
    spacer1 = hSpacer(20);
    hboxLayout->addWidget(lbLen);
    hboxLayout->addWidget(sbLen);
    hboxLayout->addWidget(cbStitchLine);
    // Last in the row, so the spare width gathers to the right of the line box.
    hboxLayout->addItem(spacer1);
    vboxLayout->addLayout(hboxLayout);
    cbWholeImage = namedForm(new QCheckBox(form), "cbWholeImage");
    vboxLayout->addWidget(cbWholeImage);
    retranslateUi(form);
}

StitchPropWidgetUI::StitchPropWidgetUI(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    nameForm(this, name, "StitchPropWidgetUI");
    setupUi(this);
}

StitchPropWidgetUI::~StitchPropWidgetUI() = default;
void StitchPropWidgetUI::languageChange() { retranslateUi(this); }

// --- text entry dialog ---

void Ui::EnterTextDialogUI::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty()) dialog->setObjectName("EnterTextDialogUI");
    dialog->resize(295, 119);
    vboxLayout = namedForm(new QVBoxLayout(dialog), "vboxLayout");
    lbInfo = namedForm(new QLabel(dialog), "lbInfo");
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    vboxLayout->addWidget(lbInfo);
    hboxLayout = namedForm(new QHBoxLayout(), "hboxLayout");
    lbText = namedForm(new QLabel(dialog), "lbText");
    leText = namedForm(new QLineEdit(dialog), "leText");
    hboxLayout->addWidget(lbText);
    hboxLayout->addWidget(leText);
    vboxLayout->addLayout(hboxLayout);
    // Grows vertically, unlike the hSpacer ones, so extra height goes between the entry line and
    // the buttons.
    spacer1 = new QSpacerItem(20, 16, QSizePolicy::Minimum, QSizePolicy::Expanding);
    vboxLayout->addItem(spacer1);
    hboxLayout1 = namedForm(new QHBoxLayout(), "hboxLayout1");
    spacer2 = hSpacer(30);
    btnOK = namedForm(new QPushButton(dialog), "btnOK");
    // Lets the Enter key press OK from the text field.
    btnOK->setDefault(true);
    btnCancel = namedForm(new QPushButton(dialog), "btnCancel");
    // Added before the buttons, which pushes them to the right edge.
    hboxLayout1->addItem(spacer2);
    hboxLayout1->addWidget(btnOK);
    hboxLayout1->addWidget(btnCancel);
    vboxLayout->addLayout(hboxLayout1);
    retranslateUi(dialog);
}

EnterTextDialogUI::EnterTextDialogUI(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    nameForm(this, name, "EnterTextDialogUI");
    // Modality has to be set before the dialog is shown; the constructor does not show it.
    setModal(modal);
    setupUi(this);
}

EnterTextDialogUI::~EnterTextDialogUI() = default;
void EnterTextDialogUI::languageChange() { retranslateUi(this); }
