/*
 * Builds the contour dialog and turns its settings into one call on the document. setupUi()
 * creates the widgets without texts; the DialogContour constructor adds texts and icons, connects
 * the signals and sets the starting state. The type and thickness handlers show or hide controls
 * to suit the current choice, while direction clicks are gathered as bits in mask_. Colours come
 * from the palette's selected cell together with their table index, and doContourOp() passes the
 * indexes, the mask and the options to thickenContours() or addContours().
 */
#include "contourdlg.h"

#include "colorbutton.h"
#include "colorpalette.h"
#include "colpalettedlg.h"
#include "iconpath.h"
#include "layerchange.h"
#include "messages.h"
#include "pictoldoc.h"
#include "windowservices.h"

#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

// The direction bit of each of the first eight buttons, by number:
// left 0x01, right 0x02, up 0x04, down 0x08, left-up 0x10, left-down 0x20,
// right-up 0x40, right-down 0x80.
constexpr int kBits[8] = {0x40, 0x02, 0x80, 0x04, 0x01, 0x20, 0x08, 0x10};

// The three markers take the red, green and blue of the button's fill, in that order.
const char kSheet[] = "background-color: rgb(%1, %2, %3);\nborder-width: 1px;\nborder-color: black;\n"
                      "border-style: solid;\nborder-radius: 5;\n";

// Returns the pointer it was given, so that a widget or layout can be created, named and stored in
// one expression.
template <class W> W *namedContour(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

// Creates each widget under the parent that will own it. Layouts made without a parent, such as
// hboxLayout, are taken over when they are added to vboxLayout. The order of the addLayout() and
// addWidget() calls on vboxLayout is the order of the rows from top to bottom.
void Ui::ContourDialogUI::setupUi(QDialog *dialog)
{
    // A name set by the caller beforehand is kept.
    if (dialog->objectName().isEmpty()) dialog->setObjectName("ContourDialogUI");
    dialog->resize(342, 299);
    vboxLayout = namedContour(new QVBoxLayout(dialog), "vboxLayout");
    hboxLayout = namedContour(new QHBoxLayout(), "hboxLayout");
    lbType = namedContour(new QLabel(dialog), "lbType");
    spacer1 = new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    cbType = namedContour(new QComboBox(dialog), "cbType");
    cbType->setFocusPolicy(Qt::NoFocus);
    hboxLayout->addWidget(lbType);
    hboxLayout->addItem(spacer1);
    hboxLayout->addWidget(cbType);
    vboxLayout->addLayout(hboxLayout);

    hboxLayout1 = namedContour(new QHBoxLayout(), "hboxLayout1");
    gbColors = namedContour(new QGroupBox(dialog), "gbColors");
    gridLayout = namedContour(new QGridLayout(gbColors), "gridLayout");
    lbCol1 = namedContour(new QLabel(gbColors), "lbCol1");
    colAround = namedContour(new ColorButton(gbColors), "colAround");
    colAround->setMinimumSize(30, 30);
    cbInto = namedContour(new QCheckBox(gbColors), "cbInto");
    spacer2 = new QSpacerItem(40, 16, QSizePolicy::Expanding, QSizePolicy::Minimum);
    lbCol2 = namedContour(new QLabel(gbColors), "lbCol2");
    colWith = namedContour(new ColorButton(gbColors), "colWith");
    colWith->setMinimumSize(30, 30);
    cbAll = namedContour(new QCheckBox(gbColors), "cbAll");
    cbAll->setChecked(true);
    gridLayout->addWidget(lbCol1, 0, 0);
    gridLayout->addWidget(colAround, 0, 1);
    gridLayout->addWidget(cbInto, 0, 2);
    gridLayout->addItem(spacer2, 0, 2);
    gridLayout->addWidget(lbCol2, 1, 0);
    gridLayout->addWidget(colWith, 1, 1);
    gridLayout->addWidget(cbAll, 1, 2);
    hboxLayout1->addWidget(gbColors);

    bgDirection = namedContour(new QGroupBox(dialog), "bgDirection");
    bgDirection->setFocusPolicy(Qt::NoFocus);
    bgDirectionGroup = new QButtonGroup(bgDirection);
    // Several directions can still be on together: the buttons are not made checkable, the choice
    // is held in mask_, and style sheets show it.
    bgDirectionGroup->setExclusive(true);
    gridLayout1 = namedContour(new QGridLayout(bgDirection), "gridLayout1");
    // in the group's numbering, each at its place in the 3 x 4 grid
    struct B {
        // Address of the member pointer that the loop below fills with the new button.
        QPushButton **slot;
        const char *name;
        int row, col;
    } const buttons[] = {
        {&btnRightUp, "btnRightUp", 0, 2}, {&btnRight, "btnRight", 1, 2}, {&btnRightDown, "btnRightDown", 2, 2},
        {&btnUp, "btnUp", 0, 1},           {&btnLeft, "btnLeft", 1, 0},   {&btnLeftDown, "btnLeftDown", 2, 0},
        {&btnDown, "btnDown", 2, 1},       {&btnLeftUp, "btnLeftUp", 0, 0}, {&btnClear, "btnClear", 1, 1},
        {&btnAll, "btnAll", 0, 3},         {&btnCross, "btnCross", 1, 3}, {&btnDiag, "btnDiag", 2, 3},
    };
    // Ids follow the order of the table, and the DialogContour enum, kBits and the icon list rely
    // on the same order. The fourth row, btnUp, gets id 3, which is kUp and has bit kBits[3] =
    // 0x04. Moving a row means changing all of them; a different place in the grid needs only row
    // and col.
    int id = 0;
    for (const B &b : buttons) {
        auto *btn = namedContour(new QPushButton(bgDirection), b.name);
        btn->setMinimumSize(30, 30);
        btn->setMaximumSize(30, 30);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // click a direction button.
        btn->setAutoDefault(false);
        gridLayout1->addWidget(btn, b.row, b.col);
        bgDirectionGroup->addButton(btn, id++);
        *b.slot = btn;
    }
    hboxLayout1->addWidget(bgDirection);
    vboxLayout->addLayout(hboxLayout1);

    gbThick = namedContour(new QGroupBox(dialog), "gbThick");
    gridLayout2 = namedContour(new QGridLayout(gbThick), "gridLayout2");
    lbSizeX = namedContour(new QLabel(gbThick), "lbSizeX");
    sbThickX = namedContour(new QSpinBox(gbThick), "sbThickX");
    // The lower limit of 1 is also the starting value, and showThickOptions() treats 1 as having
    // no extra thickness.
    sbThickX->setRange(1, 999);
    cbRepeat = namedContour(new QCheckBox(gbThick), "cbRepeat");
    cbRepeat->setChecked(true);
    spacer3 = new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    lbSizeY = namedContour(new QLabel(gbThick), "lbSizeY");
    sbThickY = namedContour(new QSpinBox(gbThick), "sbThickY");
    sbThickY->setRange(1, 999);
    cbShade = namedContour(new QCheckBox(gbThick), "cbShade");
    cbLines = namedContour(new QCheckBox(gbThick), "cbLines");
    cbGradient = namedContour(new QCheckBox(gbThick), "cbGradient");
    lbAngle = namedContour(new QLabel(gbThick), "lbAngle");
    sbAngle = namedContour(new QSpinBox(gbThick), "sbAngle");
    sbAngle->setRange(0, 270);
    cbBidirectional = namedContour(new QCheckBox(gbThick), "cbBidirectional");
    gridLayout2->addWidget(lbSizeX, 0, 0);
    gridLayout2->addWidget(sbThickX, 0, 1);
    gridLayout2->addWidget(cbRepeat, 0, 2);
    gridLayout2->addItem(spacer3, 0, 3);
    gridLayout2->addWidget(lbSizeY, 1, 0);
    gridLayout2->addWidget(sbThickY, 1, 1);
    gridLayout2->addWidget(cbShade, 2, 0);
    gridLayout2->addWidget(cbLines, 2, 1);
    gridLayout2->addWidget(cbGradient, 2, 2);
    gridLayout2->addWidget(lbAngle, 3, 0);
    gridLayout2->addWidget(sbAngle, 3, 1);
    gridLayout2->addWidget(cbBidirectional, 3, 2);
    vboxLayout->addWidget(gbThick);

    hboxLayout2 = namedContour(new QHBoxLayout(), "hboxLayout2");
    spacer4 = new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout2->addItem(spacer4);
    btnOK = namedContour(new QPushButton(dialog), "btnOK");
    btnClose = namedContour(new QPushButton(dialog), "btnClose");
    hboxLayout2->addWidget(btnOK);
    hboxLayout2->addWidget(btnClose);
    vboxLayout->addLayout(hboxLayout2);
    retranslateUi(dialog);
}

ContourDialogUI::ContourDialogUI(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // Has to come before setupUi(), which puts in its own name only when none is set.
    if (name && *name) setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);
}

ContourDialogUI::~ContourDialogUI() = default;

void ContourDialogUI::languageChange() { retranslateUi(this); }

// Modeless, so the palette stays usable while the dialog is open. Widgets get their texts and
// starting values before the signals are connected, so no handler runs on a half-prepared dialog;
// the calls at the end then bring the display in line.
DialogContour::DialogContour(QWidget *parent, const char *name, PictolDoc *doc, ColPaletteDlg *palette)
    : ContourDialogUI(parent, name, false,
                      Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      doc_(doc), palette_(palette)
{
    setWindowTitle(messageText(36));
    lbType->setText(messageText(626) + QLatin1String(":"));
    // The position in the list is the type number used by typeSelect() and doContourOp(): 0 adds
    // contours, 1 thickens.
    cbType->addItem(messageText(190));
    cbType->addItem(messageText(40));
    cbType->setFocusPolicy(Qt::NoFocus);
    gbColors->setTitle(messageText(610));
    lbCol1->setText(messageText(627) + QLatin1String(":"));
    lbCol2->setText(messageText(666) + QLatin1String(":"));
    cbAll->setText(messageText(669));
    cbAll->setChecked(true);
    cbInto->setText(messageText(670));
    bgDirection->setTitle(messageText(643));
    // In the order of the button ids, since the loop below looks up each button by the same index.
    const char *icons[12] = {"rightUp", "right", "rightDown",   "up",          "left",        "leftDown",
                             "down",    "leftUp", "edit-clear", "arrow-all-8", "arrow-cross", "arrow-diag"};
    // each picture at its own size (the buttons are 30 x 30)
    for (int i = 0; i < 12; ++i) {
        const QPixmap pm(iconFilePath(icons[i]));
        QAbstractButton *b = bgDirectionGroup->button(i);
        b->setIcon(QIcon(pm));
        // Without a picture the button keeps its default icon size.
        if (!pm.isNull()) b->setIconSize(pm.size());
    }
    gbThick->setTitle(messageText(640));
    lbSizeX->setText(messageText(167) + QLatin1String(" X"));
    lbSizeY->setText(messageText(167) + QLatin1String(" Y"));
    cbRepeat->setText(messageText(789));
    cbRepeat->setChecked(true);
    cbShade->setText(messageText(810));
    cbLines->setText(messageText(688));
    cbGradient->setText(messageText(793));
    lbAngle->setText(messageText(50));
    cbBidirectional->setText(messageText(811));
    btnOK->setText(messageText(3));
    btnClose->setText(messageText(86));
    // Read before directionSelect() puts style sheets on the buttons, while this is still the
    // plain colour; styleButton() gives it back to directions that are switched off.
    buttonColour_ = btnRight->palette().color(QPalette::Button);

    // activated() is sent only when the user picks an item, so the starting type is applied by the
    // direct call to typeSelect() below.
    connect(cbType, &QComboBox::activated, this, &DialogContour::typeSelect);
    connect(btnClose, &QPushButton::clicked, this, &DialogContour::closeDlg);
    connect(btnOK, &QPushButton::clicked, this, &DialogContour::doContourOp);
    connect(bgDirectionGroup, &QButtonGroup::idClicked, this, &DialogContour::directionSelect);
    connect(colAround, &ColorButton::rightBtnClicked, this, &DialogContour::aroundBtnClicked);
    connect(colWith, &ColorButton::rightBtnClicked, this, &DialogContour::withBtnClicked);
    connect(cbAll, &QCheckBox::toggled, this, &DialogContour::setWithColor);
    if (doc_) connect(doc_, &PictolDoc::newDocSig, this, &DialogContour::newDocSlot);
    connect(cbGradient, &QCheckBox::toggled, this, &DialogContour::setThickOptions);
    connect(cbRepeat, &QCheckBox::toggled, this, &DialogContour::setThickOptions);
    connect(sbThickX, &QSpinBox::valueChanged, this, &DialogContour::showThickOptions);
    connect(sbThickY, &QSpinBox::valueChanged, this, &DialogContour::showThickOptions);
    // Starts with all eight directions on and type 0. showThickOptions() runs after typeSelect()
    // because both set the visibility of cbRepeat, and at the start the thickness is to decide:
    // with both sizes at 1 it is hidden.
    directionSelect(kAll);
    typeSelect(type_);
    showThickOptions();
}

// Gives null for an id that is not in the group.
QPushButton *DialogContour::directionButton(int id) const
{
    return qobject_cast<QPushButton *>(bgDirectionGroup->button(id));
}

// The id must belong to a button of the group, as the result of directionButton() is used
// untested; directionSelect() passes only 0 to 7.
void DialogContour::styleButton(int id, bool selected)
{
    const QColor c = selected ? QColor(210, 200, 10) : buttonColour_;
    // Each arg() call replaces the lowest marker left, so the calls must stay in the order red,
    // green, blue.
    directionButton(id)->setStyleSheet(QString::fromLatin1(kSheet).arg(c.red()).arg(c.green()).arg(c.blue()));
}

// The four preset buttons replace the whole mask, while a direction button flips only its own bit.
// After the cross preset the mask is 0x0f; clicking right-up makes it 0x4f, and clicking it again
// returns it to 0x0f.
void DialogContour::directionSelect(int id)
{
    switch (id) {
    case kAll: mask_ = 0xff; break;
    case kClear: mask_ = 0; break;
    case kCross: mask_ = 0x0f; break;
    case kDiag: mask_ = 0xf0; break;
    default:
        if (id < 0 || id > 7) return;
        mask_ ^= kBits[id];
        // One bit changed, so one button is enough to restyle. The presets leave the switch
        // instead and restyle all eight.
        styleButton(id, mask_ & kBits[id]);
        return;
    }
    for (int i = 0; i < 8; ++i) styleButton(i, mask_ & kBits[i]);
}

int DialogContour::directionBit(int id) { return id >= 0 && id < 8 ? kBits[id] : 0; }

void DialogContour::typeSelect(int type)
{
    type_ = type;
    // The colour controls matter only for type 0, because thickening works on the palette's
    // selected colour alone.
    const bool contour = type == 0;
    lbCol1->setVisible(contour);
    colAround->setVisible(contour);
    cbInto->setVisible(contour);
    cbAll->setVisible(contour);
    // The second colour is offered only while cbAll is off, the same rule that setWithColor()
    // applies when the box is toggled.
    lbCol2->setVisible(contour && !cbAll->isChecked());
    colWith->setVisible(contour && !cbAll->isChecked());
    bgDirection->setVisible(type == 0 || type == 1);
    gbThick->setVisible(type == 0 || type == 1);
    gbColors->setVisible(contour);
    cbRepeat->setVisible(type == 1);
}

// Needs no test of the type, since cbAll can be clicked only while typeSelect() shows it, which is
// for type 0.
void DialogContour::setWithColor(bool all)
{
    lbCol2->setVisible(!all);
    colWith->setVisible(!all);
}

// The argument is ignored: two check boxes share this slot, and showThickOptions() reads the state
// of both itself.
void DialogContour::setThickOptions(bool) { showThickOptions(); }

void DialogContour::showThickOptions()
{
    // One direction is enough: X = 1 with Y = 3 shows the options, X = Y = 1 hides them all.
    // Hiding a control does not reset it, and doContourOp() reads its value as it stands.
    const bool thick = sbThickX->value() > 1 || sbThickY->value() > 1;
    cbRepeat->setVisible(thick);
    cbShade->setVisible(thick);
    // Lines are offered only while repeat is off; the angle and bidirectional controls below
    // depend on the gradient in the same way.
    cbLines->setVisible(thick && !cbRepeat->isChecked());
    cbGradient->setVisible(thick);
    lbAngle->setVisible(thick && cbGradient->isChecked());
    sbAngle->setVisible(thick && cbGradient->isChecked());
    cbBidirectional->setVisible(thick && cbGradient->isChecked());
}

void DialogContour::takePaletteColour(ColorButton *b)
{
    if (!palette_ || !palette_->grid()) return;
    QRgb c;
    int index = 0;
    // The button keeps its old colour when no cell is selected. The index is stored with the
    // colour because doContourOp() works with table indexes, and two entries may hold the same
    // colour.
    if (palette_->grid()->currentColor(&c, &index)) b->setColor(c, index);
}

void DialogContour::showDialog()
{
    // Loaded before show(), so the buttons match the palette from the first moment; with no cell
    // selected they keep what they had.
    takePaletteColour(colAround);
    takePaletteColour(colWith);
    show();
}

void DialogContour::aroundBtnClicked() { takePaletteColour(colAround); }
void DialogContour::withBtnClicked() { takePaletteColour(colWith); }

void DialogContour::newDocSlot()
{
    takePaletteColour(colAround);
    takePaletteColour(colWith);
}

void DialogContour::bgFgChangedSlot(int, QRgb, int, QRgb bg)
{
    // The reported background serves only for the comparison; a button that differs from it takes
    // the palette's selected cell.
    if (QColor(bg) != colAround->color()) takePaletteColour(colAround);
    if (QColor(bg) != colWith->color()) takePaletteColour(colWith);
}

void DialogContour::doContourOp()
{
    QRgb c;
    int selected = -1;
    if (!doc_ || !palette_ || !palette_->grid() || !palette_->grid()->currentColor(&c, &selected)) {
        // no palette cell selected: no colour to work with
        windowServices().beep();
        return;
    }
    // Override cursors are stacked, so this needs the matching restore at the end. A return added
    // in between would leave the wait cursor on.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Put after the selection test, so a refused operation leaves no record, and before the pixels
    // change, so the record holds the earlier image.
    doc_->putUndo(kChangeImage);
    // A contour in the same colour as the area it surrounds is just a thicker area, so that case
    // joins type 1. With cell 5 selected and type 0, colAround at index 5 thickens, while index 2
    // adds contours of 5 around 2.
    if (type_ == 1 || (type_ == 0 && colAround->index() == selected))
        doc_->thickenContours(selected, unsigned(mask_), sbThickX->value(), sbThickY->value(), sbAngle->value(),
                              cbShade->isChecked(), cbLines->isChecked(), cbGradient->isChecked(),
                              cbBidirectional->isChecked(), cbRepeat->isChecked());
    else
        doc_->addContours(selected, colAround->index(), colWith->index(), !cbAll->isChecked(), unsigned(mask_),
                          cbInto->isChecked(), cbShade->isChecked(), sbThickX->value(), sbThickY->value());
    QApplication::restoreOverrideCursor();
}

// Closing only hides the dialog, as WA_DeleteOnClose is not set here; the mask, type and options
// are still there at the next showDialog().
void DialogContour::closeDlg() { close(); }
