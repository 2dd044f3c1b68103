#include "toolbase.h"

#include "standin.h"

#include "layer.h"
#include "pictoldoc.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

PropObject::PropObject(QWidget *panel) : panel_(panel), hasPanel_(panel != nullptr) {}

void PropObject::showPanel()
{
    if (!hasPanel_ || !allowed_) return;
    panel_->show();
    emit shown();
}

void PropObject::hidePanel()
{
    if (!hasPanel_) return;
    panel_->hide();
    emit hidden();
}

void PropObject::setAllowed(bool on)
{
    allowed_ = on;
    if (on)
        showPanel();
    else
        hidePanel();
}

ToolBase::ToolBase(int kind, PropObject *prop) : kind_(kind), prop_(prop) {}
ToolBase::~ToolBase() = default;
void ToolBase::runOnce() { noteStandinCall("ToolBase::runOnce"); }

ToolsCtrl::ToolsCtrl(DrawHelper *helper, PictolDoc *doc, PictolDraw *draw)
    : helper_(helper), doc_(doc), draw_(draw)
{
}

void ToolsCtrl::setTool(ToolBase *tool)
{
    if (tool && tool->kind() == 2) {
        tool->runOnce();
        return;
    }
    current_ = tool;
}

void ToolsCtrl::lastPointerPos(int *x, int *y) const
{
    if (x) *x = lastX_;
    if (y) *y = lastY_;
}

void ToolsCtrl::mouseMoveSlot(QMouseEvent *e)
{
    if (e) {
        lastX_ = int(e->position().x());
        lastY_ = int(e->position().y());
    }
}
void ToolsCtrl::mousePressSlot(QMouseEvent *) {}
void ToolsCtrl::mouseReleaseSlot(QMouseEvent *) {}
void ToolsCtrl::mouseDoubleClickSlot(QMouseEvent *) {}
void ToolsCtrl::drawViewContentsSlot(QPainter *, int, int, int, int) {}
void ToolsCtrl::hideOutlineSlot() {}
void ToolsCtrl::repaintSlot(QPainter *) {}
void ToolsCtrl::beforeRefreshSlot(QPainter *) {}
void ToolsCtrl::afterRefreshSlot(QPainter *) {}
void ToolsCtrl::leaveEventSlot(QEvent *) {}
void ToolsCtrl::enterEventSlot(QEvent *) {}
void ToolsCtrl::slotZoomChanged(double, double) { noteStandinCall("ToolsCtrl::slotZoomChanged"); }
void ToolsCtrl::keyPressSlot(QKeyEvent *) {}
void ToolsCtrl::keyReleaseSlot(QKeyEvent *) {}
void ToolsCtrl::lineSizeChgSlot(const QPen &) { noteStandinCall("ToolsCtrl::lineSizeChgSlot"); }
void ToolsCtrl::slotAspectChanged(double, double) {}

void moveCurrentLayerTo(PictolDoc *doc, int dx, int dy, int margin)
{
    if (!doc) return;
    Layer *l = doc->currentLayer();
    if (!l) return;
    const QRect before = l->rect();
    doc->moveCurrentLayer(dx, dy);
    doc->refreshRect(before.adjusted(-margin, -margin, margin, margin));
    doc->refreshRect(l->rect().adjusted(-margin, -margin, margin, margin));
}
