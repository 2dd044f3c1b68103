#include "tools.h"

#include "standin.h"

BezierTool::BezierTool(DrawHelper *h, PictolDoc *d, BezierToolProp *panel, PropObject *p) : ToolBase(1, p)
{
    (void)h, (void)d, (void)panel;
}
void BezierTool::newDocSlot() { noteStandinCall("BezierTool::newDocSlot"); }
void BezierTool::slotRedo() {}
void BezierTool::slotUndo() {}
void BezierTool::lineSizeChgSlot(const QPen &) { noteStandinCall("BezierTool::lineSizeChgSlot"); }

RectTool::RectTool(DrawHelper *h, PictolDoc *d, int id, int variant, PropObject *p)
    : ToolBase(1, p), variant_(variant)
{
    (void)h, (void)d, (void)id;
}

void RectTool::lineSizeChgSlot(const QPen &)
{
    static const char *const names[4] = {"rectangle", "quad", "ellipse", "circle"};
    noteStandinCall(std::string("RectTool::lineSizeChgSlot ") + names[variant_ & 3]);
}

void BrushTool::lineSizeChgSlot(const QPen &) { noteStandinCall("BrushTool::lineSizeChgSlot"); }

void SimpleTransformTool::runOnce() { noteStandinCall("SimpleTransformTool::runOnce " + std::to_string(variant_)); }

void UnRedoTool::runOnce()
{
    if (variant_ == 0)
        emit doUndo();
    else
        emit doRedo();
}
