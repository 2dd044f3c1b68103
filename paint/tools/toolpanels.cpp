/*
 * Builds option widgets for the side column and relays what the user does in them. CommonProp
 * turns changes of its two check boxes into its own signals and lives in one static slot, which
 * create() fills and the destructor empties. SprayPropWid hands out its values on request.
 * BezierToolProp asks its tool before a mode change: the press handlers decide which button may be
 * checked, and settle() restores that choice after the click.
 */
#include "toolpanels.h"

#include "beziertool.h"

#include "messages.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

void namedPanel(QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name ? name : "")); }

// Returns a reference to the slot itself so that callers can assign through it. It is null until
// create() runs and again once the instance is destroyed.
CommonProp *&commonSingleton()
{
    static CommonProp *p = nullptr;
    return p;
}

}  // namespace

VerticalyAlignedWidget::VerticalyAlignedWidget(QWidget *parent, const char *name) : QWidget(parent)
{
    namedPanel(this, name);
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(2);
}

void VerticalyAlignedWidget::addWidget(QWidget *w) { box_->addWidget(w, 0); }

CommonProp::CommonProp(QWidget *parent, const char *name) : QWidget(parent)
{
    namedPanel(this, name);
    cbThickLines = new QCheckBox(messageText(640), this);
    cbThickLines->setObjectName("cbThickLines");
    cbThickLines->setFocusPolicy(Qt::NoFocus);
    cbDrawAspect = new QCheckBox(messageText(734), this);
    cbDrawAspect->setObjectName("cbDrawAspect");
    cbDrawAspect->setFocusPolicy(Qt::NoFocus);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(cbThickLines);
    layout_->addWidget(cbDrawAspect);
    connect(cbThickLines, &QCheckBox::toggled, this, &CommonProp::setThickLinesSig);
    connect(cbDrawAspect, &QCheckBox::toggled, this, &CommonProp::setAspectDrawSig);
    // clicked is not emitted by setChecked(), unlike toggled, so a change made by code does not
    // come through here.
    connect(cbDrawAspect, &QCheckBox::clicked, this, [this]() { emit aspectDrawChangedSig(); });
    cbThickLines->hide();
    cbDrawAspect->hide();
}

void CommonProp::showThickLines(bool on)
{
    if (on) {
        cbThickLines->show();
        return;
    }
    // Unchecking comes before hiding so that a set box sends setThickLinesSig(false); otherwise
    // the option would stay on with no visible box to clear it.
    cbThickLines->setChecked(false);
    cbThickLines->hide();
}

void CommonProp::enableThickLines(bool on) { cbThickLines->setEnabled(on); }
void CommonProp::showAspectDraw(bool on) { cbDrawAspect->setVisible(on); }

// setChecked() emits toggled only when the state changes, so the explicit signal also reaches
// listeners when the box already had this value. On a real change setAspectDrawSig therefore
// arrives twice, and its receivers must bear the repeat.
void CommonProp::setAspectDraw(bool on)
{
    cbDrawAspect->setChecked(on);
    emit setAspectDrawSig(on);
    emit aspectDrawChangedSig();
}

bool CommonProp::aspectDraw() const { return cbDrawAspect->isChecked(); }

CommonProp::~CommonProp()
{
    // The parent widget may delete the panel too. Emptying the slot here keeps a later create()
    // from deleting it a second time.
    if (commonSingleton() == this) commonSingleton() = nullptr;
}

CommonProp *CommonProp::create(QWidget *parent, const char *name)
{
    delete commonSingleton();
    commonSingleton() = new CommonProp(parent, name);
    return commonSingleton();
}

CommonProp *CommonProp::instance() { return commonSingleton(); }

SprayPropWid::SprayPropWid(QWidget *parent, const char *name) : SprayPropWidgetUI(parent, name)
{
    lbNumPoints->setText(messageText(183));
    lbRad->setText(messageText(184));
    cbFromCenter->setText(messageText(781));
}

int SprayPropWid::numPoints() const { return sbNumPoints->value(); }
int SprayPropWid::radius() const { return sbRadius->value(); }
bool SprayPropWid::fromCenter() const { return cbFromCenter->isChecked(); }
void SprayPropWid::setNumPoints(int n) { sbNumPoints->setValue(n); }
void SprayPropWid::setRadius(int r) { sbRadius->setValue(r); }

BezierToolProp::BezierToolProp(QWidget *parent, const char *name) : QGroupBox(parent)
{
    namedPanel(this, name);
    setTitle(QString());
    auto *box = new QVBoxLayout(this);
    box->setSpacing(1);
    box->setContentsMargins(1, 1, 1, 1);
    box->setAlignment(Qt::AlignTop);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    enterButton = new QRadioButton(messageText(794), this);
    enterButton->setObjectName("enterMode");
    editButton = new QRadioButton(messageText(25), this);
    editButton->setObjectName("editMode");
    for (QRadioButton *b : {enterButton, editButton}) {
        group_->addButton(b);
        box->addWidget(b);
        b->show();
    }
    enterButton->setChecked(true);
    connect(enterButton, &QRadioButton::pressed, this, &BezierToolProp::enterModePressed);
    connect(editButton, &QRadioButton::pressed, this, &BezierToolProp::editModePressed);
    // the button's own click would check it whatever the tool said
    connect(enterButton, &QRadioButton::clicked, this, &BezierToolProp::settle);
    connect(editButton, &QRadioButton::clicked, this, &BezierToolProp::settle);
}

void BezierToolProp::settle()
{
    // wanted_ is null when no press handler ran before the click, and then the button's own result
    // stands.
    if (wanted_) wanted_->setChecked(true);
    wanted_ = nullptr;
}

void BezierToolProp::enterModePressed()
{
    // pressed arrives before the button changes its own state, so isChecked() still tells the old
    // mode. With edit checked and finishEditing() returning false, the target stays editButton;
    // the release then checks enterButton, and settle() puts editButton back.
    QRadioButton *target = editButton->isChecked() ? editButton : enterButton;
    if (!enterButton->isChecked() && tool_ && tool_->finishEditing()) target = enterButton;
    target->setChecked(true);
    wanted_ = target;
}

void BezierToolProp::editModePressed()
{
    QRadioButton *target = editButton->isChecked() ? editButton : enterButton;
    // Without a tool, or when startEditing() returns false, the mode stays as it was. Pressing the
    // button that is already checked does not call the tool.
    if (!editButton->isChecked() && tool_ && tool_->startEditing()) target = editButton;
    target->setChecked(true);
    wanted_ = target;
}

void BezierToolProp::selectEnterMode()
{
    if (!enterButton->isChecked()) enterButton->setChecked(true);
}

void BezierToolProp::selectEditMode()
{
    if (!editButton->isChecked()) editButton->setChecked(true);
}

