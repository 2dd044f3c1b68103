/*
 * Keeps the buttons' check marks and highlight in step with the tool in use. A click takes two
 * paths: the button's clicked signal goes to the tool, whose activated signal comes back to
 * activateTool, while the group's idClicked leads to selectButton, which moves the highlight. One
 * index serves buttons, tools, the group ids and currentIndex, so addTool has to extend both
 * vectors together. layoutButtons places only what addTool has already added.
 */
#include "drawtoolbar.h"

#include "toolbase.h"
#include "toolsctrl.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>

// --- the button ---

ToolPushButton::ToolPushButton(QWidget *parent) : QPushButton(parent) {}

// QWidget's own handler would treat the second press as an ordinary press; without that call a
// double click gives one clicked and one doubleClicked.
void ToolPushButton::mouseDoubleClickEvent(QMouseEvent *) { emit doubleClicked(); }

void ToolPushButton::paintEvent(QPaintEvent *e)
{
    QPushButton::paintEvent(e);
    if (!hasVariant_) return;
    QPainter p(this);
    p.save();
    p.setPen(Qt::black);
    QPainterPath mark;
    mark.moveTo(35, 20);
    mark.lineTo(35, 25);
    mark.lineTo(30, 25);
    mark.closeSubpath();
    p.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    p.drawPath(mark);
    p.restore();
}

// --- the bar ---

DrawToolBar::DrawToolBar(QWidget *parent, const char *name, ToolsCtrl *ctrl)
    : QWidget(parent), toolsCtrl(ctrl), savedBackground(228, 228, 228, 255)
{
    if (name) setObjectName(QString::fromLatin1(name));
    group = new QButtonGroup(nullptr);
    group->setObjectName("drawToolBarBtnGroup");
    // selectButton does the unchecking itself; an exclusive group would refuse to let its checked
    // button be unchecked.
    group->setExclusive(false);
    connect(group, &QButtonGroup::idClicked, this, &DrawToolBar::btnGrpClicked);
    setStyleSheet(QStringLiteral("QPushButton:checked {\nbackground-color: rgb(210, 200, 10);\nborder-width: 2px;\n"
                                 "border-color: darkkhaki;\nborder-style: inset;\nborder-radius: 5;\n}\n"));
}

// The group has no parent, so the bar deletes it here; the buttons are children of the bar and go
// with it.
DrawToolBar::~DrawToolBar() { delete group; }

int DrawToolBar::indexOf(const ToolBase *t) const
{
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i] == t) return int(i);
    return -1;
}

void DrawToolBar::addTool(ToolBase *tool, const QString &toolTip, bool hasVariant)
{
    auto *b = new ToolPushButton(this);
    b->setObjectName("tButton");
    b->setFocusPolicy(Qt::NoFocus);
    if (tool->kind() != kOneShotTool) b->setCheckable(true);
    const QPixmap pm = tool->currentIcon();
    b->setIcon(QIcon(pm));
    b->setIconSize(pm.size());
    if (!toolTip.isEmpty()) b->setToolTip(toolTip);
    buttons.push_back(b);
    group->addButton(b, int(buttons.size()) - 1);
    connect(b, &QPushButton::clicked, tool, &ToolBase::activateSlot);
    connect(tool, &ToolBase::activated, this, &DrawToolBar::activateTool);
    connect(b, &ToolPushButton::doubleClicked, tool, &ToolBase::activateSlotDouble);
    connect(tool, &ToolBase::activatedDouble, this, &DrawToolBar::changeTool);
    if (hasVariant) b->setHasVariant(true);
    tools.push_back(tool);
}

void DrawToolBar::layoutButtons()
{
    // A widget takes no second layout, so the old grid goes first; the buttons survive it. Button
    // 7 lands in row 1, column 2.
    delete grid;
    grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (size_t i = 0; i < buttons.size(); ++i)
        grid->addWidget(buttons[i], int(i) / kColumns, int(i) % kColumns);
    for (ToolPushButton *b : buttons) b->setEnabled(false);
}

void DrawToolBar::setToolEnabled(ToolBase *tool, bool on)
{
    if (ToolPushButton *b = button(indexOf(tool))) b->setEnabled(on);
}

void DrawToolBar::clearCurrentTool()
{
    for (ToolPushButton *b : buttons)
        if (b->isChecked()) {
            b->toggle();
            setHighlight(b, false);
        }
    currentIndex = -1;
}

void DrawToolBar::enableToolChange(bool on) { toolChangeEnabled = on; }

void DrawToolBar::activateTool(QObject *object)
{
    auto *tool = qobject_cast<ToolBase *>(object);
    if (!toolChangeEnabled || !tool) return;
    // A one-shot tool skips leave(); for the others it runs before isActive() is read, so the test
    // sees the state after leaving.
    if (tool->kind() != kOneShotTool && toolsCtrl) toolsCtrl->leave();
    if (tool->isActive()) return;
    if (toolsCtrl) toolsCtrl->setTool(tool);
}

void DrawToolBar::changeTool(QObject *object)
{
    auto *tool = qobject_cast<ToolBase *>(object);
    if (!tool || tool->kind() == kOneShotTool) return;
    const int g = tool->variantGroup();
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i]->switchVariant(g)) buttons[i]->setIcon(QIcon(tools[i]->currentIcon()));
    activateTool(tool);
}

void DrawToolBar::btnGrpClicked(int id) { selectButton(id); }

// Expects the check mark of the clicked button to be flipped already, as Qt does on a click. With
// tool changes off, that flip is undone. Otherwise toggling the old button unchecks it or, when
// the current button was clicked again, gives it its check mark back.
void DrawToolBar::selectButton(int id)
{
    ToolPushButton *clicked = button(id);
    if (!clicked) return;
    if (!toolChangeEnabled) {
        clicked->toggle();
        return;
    }
    if (tools[size_t(id)]->kind() == kOneShotTool) return;
    if (currentIndex != -1) {
        ToolPushButton *old = button(currentIndex);
        if (id != currentIndex) setHighlight(old, false);
        old->toggle();
    }
    if (id != currentIndex) {
        currentIndex = id;
        setHighlight(clicked, true);
    }
}

void DrawToolBar::setCurrentTool(ToolBase *tool, bool on)
{
    if (!toolChangeEnabled || !tool) return;
    if (on) {
        if (tool->isActive()) return;
        if (toolsCtrl) toolsCtrl->setTool(tool);
    } else {
        if (!tool->isActive()) return;
        if (toolsCtrl) toolsCtrl->leave();
    }
    const int i = indexOf(tool);
    if (ToolPushButton *b = button(i)) {
        // Makes the check change that selectButton expects from a click, without emitting clicked.
        b->toggle();
        selectButton(i);
    }
}

void DrawToolBar::setHighlight(QPushButton *b, bool on)
{
    if (!b) return;
    QPalette pal = b->palette();
    if (on) {
        // One saved colour serves all buttons, so the old highlight has to be removed before a new
        // one is set.
        savedBackground = pal.color(b->backgroundRole());
        pal.setColor(b->backgroundRole(), QColor(210, 200, 10, 255));
    } else {
        pal.setColor(b->backgroundRole(), savedBackground);
    }
    b->setPalette(pal);
}
