#include "tools.h"

#include "iconpath.h"
#include "standin.h"

#include <iterator>

void dressStandIn(ToolBase *tool, const char *iconName, const char *variantIconName, int group)
{
    const QPixmap main(iconFilePath(iconName));
    tool->setIcon(main, QString::fromLatin1(iconName));
    if (variantIconName) tool->setIcons(main, QPixmap(iconFilePath(variantIconName)));
    tool->setVariantGroup(group);
}

const char *const *toolIconNames(size_t *count)
{
    static const char *const names[] = {
        "select-rectangular", "select-ellipse", "select-lasso", "select-continuous-area", "select-drop",
        "transform-move", "draw-line", "draw-straight-line", "draw-polyline", "draw-polyline-filled", "draw-curve",
        "spline", "draw-bezier", "draw-circle", "draw-circle-filled", "draw-ellipse", "draw-ellipse-filled",
        "draw-rectangle", "draw-rectangle-filled", "draw-square", "draw-square-filled", "draw-freehand",
        "draw-airbrush", "draw-smudge", "draw-eraser", "cutY", "cutX", "flipXY", "flipY", "flipX", "stitch",
        "draw-text", "transform-scale", "transform-perspective", "insert-lines", "measure", "color-fill", "zoom-in",
        "zoom-out", "arrow-explode", "edit-undo", "edit-redo", "color-picker"};
    *count = std::size(names);
    return names;
}

bool VariantStandIn::switchVariant(int group)
{
    if (byGroup_ ? group != variantGroup() : !isActive()) return false;
    variantOn_ = !variantOn_;
    return true;
}

BezierTool::BezierTool(DrawHelper *h, PictolDoc *d, BezierToolProp *panel, PropObject *p) : ToolBase(0, p)
{
    (void)h, (void)d, (void)panel;
    dressStandIn(this, "draw-bezier");
    setHasProperties(p != nullptr);
}
void BezierTool::newDocSlot() { noteStandinCall("BezierTool::newDocSlot"); }
void BezierTool::slotRedo() {}
void BezierTool::slotUndo() {}
void BezierTool::lineSizeChgSlot(const QPen &) { noteStandinCall("BezierTool::lineSizeChgSlot"); }

RectTool::RectTool(DrawHelper *h, PictolDoc *d, int id, int variant, PropObject *p)
    : VariantStandIn(0, p), variant_(variant)
{
    (void)h, (void)d, (void)id;
    static const char *const icons[4][2] = {{"draw-rectangle", "draw-rectangle-filled"},
                                            {"draw-square", "draw-square-filled"},
                                            {"draw-ellipse", "draw-ellipse-filled"},
                                            {"draw-circle", "draw-circle-filled"}};
    dressStandIn(this, icons[variant & 3][0], icons[variant & 3][1], 1);
    setHasProperties(p != nullptr);
}

void RectTool::lineSizeChgSlot(const QPen &)
{
    static const char *const names[4] = {"rectangle", "quad", "ellipse", "circle"};
    noteStandinCall(std::string("RectTool::lineSizeChgSlot ") + names[variant_ & 3]);
}

void BrushTool::lineSizeChgSlot(const QPen &) { noteStandinCall("BrushTool::lineSizeChgSlot"); }

SimpleTransformTool::SimpleTransformTool(int kind, int variant, PictolDoc *d) : ToolBase(kind, nullptr), variant_(variant)
{
    (void)d;
    static const char *const icons[4] = {"flipY", "flipX", "flipXY", "arrow-explode"};
    if (variant >= 0 && variant < 4) dressStandIn(this, icons[variant]);
}

void SimpleTransformTool::runOnce() { noteStandinCall("SimpleTransformTool::runOnce " + std::to_string(variant_)); }

void UnRedoTool::runOnce()
{
    if (variant_ == 0)
        emit doUndo();
    else
        emit doRedo();
}
