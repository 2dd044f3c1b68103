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

constexpr int kBits[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

const char kSheet[] = "background-color: rgb(%1, %2, %3);\nborder-width: 1px;\nborder-color: black;\n"
                      "border-style: solid;\nborder-radius: 5;\n";

template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

ContourDialogUI::ContourDialogUI(QWidget *parent) : QDialog(parent)
{
    setObjectName("ContourDialogUI");
    resize(342, 299);
    auto *top = new QVBoxLayout(this);
    auto *typeRow = new QHBoxLayout();
    lbType = named(new QLabel(this), "lbType");
    cbType = named(new QComboBox(this), "cbType");
    typeRow->addWidget(lbType);
    typeRow->addItem(new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    typeRow->addWidget(cbType);
    top->addLayout(typeRow);

    auto *middle = new QHBoxLayout();
    gbColors = named(new QGroupBox(this), "gbColors");
    auto *cg = new QGridLayout(gbColors);
    lbCol1 = named(new QLabel(gbColors), "lbCol1");
    colAround = named(new ColorButton(gbColors), "colAround");
    colAround->setMinimumSize(30, 30);
    lbCol2 = named(new QLabel(gbColors), "lbCol2");
    colWith = named(new ColorButton(gbColors), "colWith");
    colWith->setMinimumSize(30, 30);
    cbAll = named(new QCheckBox(gbColors), "cbAll");
    cbAll->setChecked(true);
    cbInto = named(new QCheckBox(gbColors), "cbInto");
    cg->addWidget(lbCol1, 0, 0);
    cg->addWidget(colAround, 0, 1);
    cg->addWidget(cbInto, 0, 2);
    cg->addItem(new QSpacerItem(40, 16, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    cg->addWidget(lbCol2, 1, 0);
    cg->addWidget(colWith, 1, 1);
    cg->addWidget(cbAll, 1, 2);
    middle->addWidget(gbColors);

    bgDirection = named(new QGroupBox(this), "bgDirection");
    bgDirection->setFocusPolicy(Qt::NoFocus);
    bgDirectionGroup = new QButtonGroup(this);
    auto *dg = new QGridLayout(bgDirection);
    struct B {
        QPushButton **slot;
        const char *name;
        int row, col;
    } const buttons[] = {
        {&btnLeft, "btnLeft", 1, 0},       {&btnRight, "btnRight", 1, 2},     {&btnUp, "btnUp", 0, 1},
        {&btnDown, "btnDown", 2, 1},       {&btnLeftUp, "btnLeftUp", 0, 0},   {&btnLeftDown, "btnLeftDown", 2, 0},
        {&btnRightUp, "btnRightUp", 0, 2}, {&btnRightDown, "btnRightDown", 2, 2},
        {&btnAll, "btnAll", 0, 3},         {&btnCross, "btnCross", 1, 3},     {&btnDiag, "btnDiag", 2, 3},
        {&btnClear, "btnClear", 1, 1},
    };
    int id = 0;
    for (const B &b : buttons) {
        auto *btn = named(new QPushButton(bgDirection), b.name);
        btn->setMinimumSize(30, 30);
        btn->setMaximumSize(30, 30);
        btn->setAutoDefault(false);
        dg->addWidget(btn, b.row, b.col);
        bgDirectionGroup->addButton(btn, id++);
        *b.slot = btn;
    }
    middle->addWidget(bgDirection);
    top->addLayout(middle);

    gbThick = named(new QGroupBox(this), "gbThick");
    auto *tg = new QGridLayout(gbThick);
    lbSizeX = named(new QLabel(gbThick), "lbSizeX");
    sbThickX = named(new QSpinBox(gbThick), "sbThickX");
    sbThickX->setRange(1, 999);
    lbSizeY = named(new QLabel(gbThick), "lbSizeY");
    sbThickY = named(new QSpinBox(gbThick), "sbThickY");
    sbThickY->setRange(1, 999);
    cbRepeat = named(new QCheckBox(gbThick), "cbRepeat");
    cbRepeat->setChecked(true);
    cbShade = named(new QCheckBox(gbThick), "cbShade");
    cbLines = named(new QCheckBox(gbThick), "cbLines");
    cbGradient = named(new QCheckBox(gbThick), "cbGradient");
    lbAngle = named(new QLabel(gbThick), "lbAngle");
    sbAngle = named(new QSpinBox(gbThick), "sbAngle");
    sbAngle->setRange(0, 270);
    cbBidirectional = named(new QCheckBox(gbThick), "cbBidirectional");
    tg->addWidget(lbSizeX, 0, 0);
    tg->addWidget(sbThickX, 0, 1);
    tg->addWidget(cbRepeat, 0, 2);
    tg->addItem(new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    tg->addWidget(lbSizeY, 1, 0);
    tg->addWidget(sbThickY, 1, 1);
    tg->addWidget(cbShade, 2, 0);
    tg->addWidget(cbLines, 2, 1);
    tg->addWidget(cbGradient, 2, 2);
    tg->addWidget(lbAngle, 3, 0);
    tg->addWidget(sbAngle, 3, 1);
    tg->addWidget(cbBidirectional, 3, 2);
    top->addWidget(gbThick);

    auto *buttonsRow = new QHBoxLayout();
    buttonsRow->addItem(new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOK = named(new QPushButton(this), "btnOK");
    btnClose = named(new QPushButton(this), "btnClose");
    buttonsRow->addWidget(btnOK);
    buttonsRow->addWidget(btnClose);
    top->addLayout(buttonsRow);
}

DialogContour::DialogContour(QWidget *parent, const char *name, PictolDoc *doc, ColPaletteDlg *palette)
    : ContourDialogUI(parent), doc_(doc), palette_(palette)
{
    setObjectName(QString::fromLatin1(name));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle(messageText(36));
    lbType->setText(messageText(626) + QLatin1String(":"));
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
    const char *icons[12] = {"left", "right", "up", "down", "leftUp", "leftDown", "rightUp", "rightDown",
                             "arrow-all-8", "arrow-cross", "arrow-diag", "edit-clear"};
    for (int i = 0; i < 12; ++i) bgDirectionGroup->button(i)->setIcon(QIcon(QPixmap(iconFilePath(icons[i]))));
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
    buttonColour_ = btnRight->palette().color(QPalette::Button);

    connect(cbType, &QComboBox::activated, this, &DialogContour::typeSelect);
    connect(btnClose, &QPushButton::clicked, this, &DialogContour::closeDlg);
    connect(btnOK, &QPushButton::clicked, this, &DialogContour::doContourOp);
    connect(bgDirectionGroup, &QButtonGroup::idClicked, this, &DialogContour::directionSelect);
    connect(colAround, &ColorButton::rightBtnClicked, this, &DialogContour::aroundBtnClicked);
    connect(colWith, &ColorButton::rightBtnClicked, this, &DialogContour::withBtnClicked);
    connect(cbAll, &QCheckBox::toggled, this, &DialogContour::setWithColor);
    if (doc_) connect(doc_, &PictolDoc::newDocSig, this, &DialogContour::newDocSlot);
    if (palette_) connect(palette_, &ColPaletteDlg::bgFgChanged, this, &DialogContour::bgFgChangedSlot);
    connect(cbGradient, &QCheckBox::toggled, this, &DialogContour::setThickOptions);
    connect(cbRepeat, &QCheckBox::toggled, this, &DialogContour::setThickOptions);
    connect(sbThickX, &QSpinBox::valueChanged, this, &DialogContour::showThickOptions);
    connect(sbThickY, &QSpinBox::valueChanged, this, &DialogContour::showThickOptions);
    directionSelect(kAll);
    typeSelect(type_);
    showThickOptions();
}

QPushButton *DialogContour::directionButton(int id) const
{
    return qobject_cast<QPushButton *>(bgDirectionGroup->button(id));
}

void DialogContour::styleButton(int id, bool selected)
{
    const QColor c = selected ? QColor(210, 200, 10) : buttonColour_;
    directionButton(id)->setStyleSheet(QString::fromLatin1(kSheet).arg(c.red()).arg(c.green()).arg(c.blue()));
}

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
        styleButton(id, mask_ & kBits[id]);
        return;
    }
    for (int i = 0; i < 8; ++i) styleButton(i, mask_ & kBits[i]);
}

void DialogContour::typeSelect(int type)
{
    type_ = type;
    const bool contour = type == 0;
    lbCol1->setVisible(contour);
    colAround->setVisible(contour);
    cbInto->setVisible(contour);
    cbAll->setVisible(contour);
    lbCol2->setVisible(contour && !cbAll->isChecked());
    colWith->setVisible(contour && !cbAll->isChecked());
    bgDirection->setVisible(type == 0 || type == 1);
    gbThick->setVisible(type == 0 || type == 1);
    gbColors->setVisible(contour);
    cbRepeat->setVisible(type == 1);
    if (type == 1) showThickOptions();
}

void DialogContour::setWithColor(bool all)
{
    lbCol2->setVisible(!all);
    colWith->setVisible(!all);
}

void DialogContour::setThickOptions(bool) { showThickOptions(); }

void DialogContour::showThickOptions()
{
    const bool thick = sbThickX->value() > 1 || sbThickY->value() > 1;
    cbRepeat->setVisible(thick);
    cbShade->setVisible(thick);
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
    if (palette_->grid()->currentColor(&c, &index)) b->setColor(c, index);
}

void DialogContour::showDialog()
{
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
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    doc_->putUndo(kChangeImage);
    if (type_ == 1 || (type_ == 0 && colAround->index() == selected))
        doc_->thickenContours(selected, unsigned(mask_), sbThickX->value(), sbThickY->value(), sbAngle->value(),
                              cbShade->isChecked(), cbLines->isChecked(), cbGradient->isChecked(),
                              cbBidirectional->isChecked(), cbRepeat->isChecked());
    else
        doc_->addContours(selected, colAround->index(), colWith->index(), !cbAll->isChecked(), unsigned(mask_),
                          cbInto->isChecked(), cbShade->isChecked(), sbThickX->value(), sbThickY->value());
    QApplication::restoreOverrideCursor();
}

void DialogContour::closeDlg() { close(); }
