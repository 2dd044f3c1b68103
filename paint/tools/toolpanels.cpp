#include "toolpanels.h"

#include "toolbase.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QVBoxLayout>

namespace {

void named(QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name ? name : "")); }

CommonProp *&commonSingleton()
{
    static CommonProp *p = nullptr;
    return p;
}

}  // namespace

VerticalyAlignedWidget::VerticalyAlignedWidget(QWidget *parent, const char *name) : QWidget(parent)
{
    named(this, name);
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(2);
}

void VerticalyAlignedWidget::addWidget(QWidget *w) { box_->addWidget(w, 0); }

DrawToolBar::DrawToolBar(QWidget *parent, const char *name, ToolsCtrl *ctrl) : QWidget(parent), ctrl_(ctrl)
{
    named(this, name);
}

void DrawToolBar::addTool(ToolBase *tool, const QString &tip, bool mark)
{
    entries_.push_back({tool, tip, mark, true});
}

void DrawToolBar::layoutButtons()
{
    for (Entry &e : entries_) e.enabled = false;
}

void DrawToolBar::setToolEnabled(ToolBase *tool, bool enabled)
{
    for (Entry &e : entries_)
        if (e.tool == tool) e.enabled = enabled;
}

void DrawToolBar::setCurrentTool(ToolBase *tool, bool on)
{
    if (on && ctrl_) ctrl_->setTool(tool);
}

void DrawToolBar::enableToolChange(bool on) { changeAllowed_ = on; }
void DrawToolBar::changeTool(QObject *) {}

CommonProp::CommonProp(QWidget *parent, const char *name) : QWidget(parent)
{
    named(this, name);
    cbDrawAspect = new QCheckBox(this);
    cbDrawAspect->hide();
}

CommonProp::~CommonProp()
{
    if (commonSingleton() == this) commonSingleton() = nullptr;
}

CommonProp *CommonProp::create(QWidget *parent, const char *name)
{
    delete commonSingleton();
    commonSingleton() = new CommonProp(parent, name);
    return commonSingleton();
}

CommonProp *CommonProp::instance() { return commonSingleton(); }

SprayPropWid::SprayPropWid(QWidget *parent, const char *name) : QWidget(parent) { named(this, name); }
StitchPropWid::StitchPropWid(QWidget *parent, const char *name) : QWidget(parent) { named(this, name); }
CleanupProp::CleanupProp(QWidget *parent, const char *name) : QWidget(parent) { named(this, name); }
BrushToolProp::BrushToolProp(QWidget *parent, const char *name) : QWidget(parent) { named(this, name); }
FillToolProp::FillToolProp(QWidget *parent, const char *name) : QWidget(parent) { named(this, name); }
MeasureToolProp::MeasureToolProp(QWidget *parent, const char *name) : QWidget(parent) { named(this, name); }
RectProp::RectProp(QWidget *parent, const char *name) : QWidget(parent) { named(this, name); }
BezierToolProp::BezierToolProp(QWidget *parent, const char *name) : QWidget(parent) { named(this, name); }

SelectProp::SelectProp(QWidget *parent, const char *name) : QWidget(parent) { named(this, name); }

int SelectProp::transparencyMode() const { return transparent_ ? modeButton_ : 0; }
int SelectProp::mergeMode() const { return merge_ ? modeButton_ : 0; }

void SelectProp::setModeChecks(bool transparent, bool merge, int modeButton)
{
    transparent_ = transparent;
    merge_ = merge;
    modeButton_ = modeButton;
}

MagicToolProp::MagicToolProp(QWidget *parent, const char *name, SelectProp *selectProp)
    : QWidget(parent), selectProp_(selectProp)
{
    named(this, name);
}

void MagicToolProp::hidePanel()
{
    if (selectProp_) selectProp_->hide();
    hide();
}
