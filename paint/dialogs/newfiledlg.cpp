/*
 * Builds the form for a new picture and turns the choices made in it into a call that replaces the
 * document or adds a layer. The base class creates the widgets, and the derived constructor then
 * sets their texts and connects the signals. newDocument() and newLayer() both go through run(),
 * which refreshes the state with prepare(), blocks in exec() and decodes the result. Button ids
 * carry the choices: the slots store them in colorDepth_ and fillType_, and run() maps them to a
 * depth and a colour.
 */
#include "newfiledlg.h"

#include "docfile.h"
#include "messages.h"
#include "penbrushutil.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kMaxSide = 65520;
constexpr int kPaletteSize = 15;

// The id given here is what checkedId() and idClicked report and what run() compares. The box must
// already have its layout, as groupBox() gives it.
QRadioButton *radio(QGroupBox *box, QButtonGroup *group, const char *name, int id)
{
    auto *b = new QRadioButton(box);
    b->setObjectName(name);
    group->addButton(b, id);
    box->layout()->addWidget(b);
    return b;
}

// The layout is always a QVBoxLayout, which the static_cast in the constructor below relies on.
QGroupBox *groupBox(QWidget *parent, const char *name)
{
    auto *g = new QGroupBox(parent);
    g->setObjectName(name);
    auto *l = new QVBoxLayout(g);
    l->setSpacing(6);
    l->setContentsMargins(11, 11, 11, 11);
    return g;
}

}  // namespace

NewFileDialogUI::NewFileDialogUI(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f)
{
    setObjectName("NewFileDialogUI");
    resize(162, 296);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(3);
    box->setContentsMargins(5, 5, 5, 5);

    gbSize = groupBox(this, "gbSize");
    auto *sizeRows = static_cast<QVBoxLayout *>(gbSize->layout());
    // The label and spin box are passed as references to pointers, so each call fills two members
    // of the class.
    auto row = [&](QLabel *&label, const char *labelName, QSpinBox *&spin, const char *spinName) {
        auto *h = new QHBoxLayout();
        label = new QLabel(gbSize);
        label->setObjectName(labelName);
        spin = new QSpinBox(gbSize);
        spin->setObjectName(spinName);
        // Zero can be entered; run() refuses it after the dialog has closed.
        spin->setRange(0, kMaxSide);
        h->addWidget(label);
        h->addWidget(spin);
        sizeRows->addLayout(h);
    };
    row(widthLabel, "widthLabel", wid, "wid");
    row(hightLabel, "hightLabel", hei, "hei");
    box->addWidget(gbSize);

    bgColorDepthBox = groupBox(this, "bgColorDepth");
    bgColorDepth = new QButtonGroup(bgColorDepthBox);
    bgColorDepth->setObjectName("bgColorDepthGroup");
    rbColorPalette = radio(bgColorDepthBox, bgColorDepth, "rbColorPalette", 0);
    rbTrueColor1 = radio(bgColorDepthBox, bgColorDepth, "rbTrueColor1", 1);
    // Checking a button from code does not emit idClicked, so prepare() has to read this default
    // back from the group.
    rbColorPalette->setChecked(true);
    box->addWidget(bgColorDepthBox);

    bgFillTypeBox = groupBox(this, "bgFillType");
    bgFillType = new QButtonGroup(bgFillTypeBox);
    bgFillType->setObjectName("bgFillTypeGroup");
    rbFg = radio(bgFillTypeBox, bgFillType, "rbFg", 1);
    rbBg = radio(bgFillTypeBox, bgFillType, "rbBg", 2);
    rbWhite = radio(bgFillTypeBox, bgFillType, "rbWhite", 3);
    rbWhite->setChecked(true);
    box->addWidget(bgFillTypeBox);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    OkBtn = new QPushButton(this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName("CancelBtn");
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    box->addLayout(buttons);
}

NewFileDlg::NewFileDlg(QWidget *parent, const char *name, bool modal, PictolDoc *doc, PenBrushUtil *panel)
    : NewFileDialogUI(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), panel_(panel), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setModal(modal);
    setWindowTitle(messageText(10));
    gbSize->setTitle(messageText(167) + QLatin1String(" (") + messageText(839) + QLatin1Char(')'));
    widthLabel->setText(messageText(23) + QLatin1Char(':'));
    hightLabel->setText(messageText(22) + QLatin1Char(':'));
    bgColorDepthBox->setTitle(messageText(611));
    rbColorPalette->setText(messageText(612));
    rbTrueColor1->setText(messageText(613));
    bgFillTypeBox->setTitle(messageText(614));
    rbFg->setText(messageText(615));
    rbBg->setText(messageText(616));
    rbWhite->setText(messageText(199));
    OkBtn->setText(messageText(3));
    CancelBtn->setText(messageText(5));
    wid->setMaximum(kMaxSide);
    hei->setMaximum(kMaxSide);
    // The members start at 1200 and 800, so the first opening shows that size.
    wid->setValue(width_);
    hei->setValue(height_);
    connect(OkBtn, &QPushButton::clicked, this, &NewFileDlg::okBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &NewFileDlg::cancelBtnClick);
    connect(bgColorDepth, &QButtonGroup::idClicked, this, &NewFileDlg::colorDepthSlot);
    connect(bgFillType, &QButtonGroup::idClicked, this, &NewFileDlg::colorFillType);
    prepare();
}

// accept() and reject() end the exec() in run() and decide its result.
void NewFileDlg::okBtnClick() { accept(); }
void NewFileDlg::cancelBtnClick() { reject(); }
void NewFileDlg::colorDepthSlot(int id) { colorDepth_ = id; }
void NewFileDlg::colorFillType(int id) { fillType_ = id; }

// Takes the depth and fill from the buttons as they stand, so both are right even when the user
// clicks neither group.
void NewFileDlg::prepare()
{
    colorDepth_ = bgColorDepth->checkedId();
    fillType_ = bgFillType->checkedId();
    if (wid->value() == 0) wid->setValue(width_);
    if (hei->value() == 0) hei->setValue(height_);
}

// On Cancel, depth and fill are left untouched. Otherwise id 0 gives depth 8 and id 1 gives 32,
// which the callers pass on as 24.
bool NewFileDlg::run(int *depth, unsigned *fill)
{
    prepare();
    const bool accepted = exec() == QDialog::Accepted;
    // Read before the result is checked, so a size typed and then cancelled is stored too.
    width_ = wid->value();
    height_ = hei->value();
    if (!accepted) return false;
    *depth = colorDepth_ == 0 ? 8 : 32;
    // Without a panel there are no pen colours to ask for, and ids 1 and 2 end in white like id 3.
    if (fillType_ == 1 && panel_)
        *fill = panel_->foregroundColor();
    else if (fillType_ == 2 && panel_)
        *fill = panel_->backgroundColor();
    else
        *fill = qRgb(255, 255, 255);
    // A picture without pixels is refused: the document stays as it was.
    if (width_ <= 0 || height_ <= 0) {
        QApplication::beep();
        return false;
    }
    return true;
}

void NewFileDlg::newDocument()
{
    int depth = 8;
    unsigned fill = 0;
    // The leading :: is needed because this method hides the free function of the same name.
    // Without a document the dialog still runs, but its result is dropped.
    if (run(&depth, &fill) && doc_) ::newDocument(*doc_, width_, height_, depth == 8 ? 8 : 24, fill, kPaletteSize);
}

void NewFileDlg::newLayer()
{
    // These starting values never reach addNewLayer(), since run() writes both before it returns
    // true.
    int depth = 8;
    unsigned fill = 0;
    if (run(&depth, &fill) && doc_) addNewLayer(*doc_, width_, height_, depth == 8 ? 8 : 24, fill, kPaletteSize);
}
