#include "transformtool.h"

#include "tools.h"

TransformTool::TransformTool(int kind, PictolDoc *doc, int id, DialogResize *resizeDialog)
    : ToolBase(kind, nullptr), doc_(doc), id_(id), resizeDialog_(resizeDialog)
{
    dressStandIn(this, "transform-scale");
}

void TransformTool::getTransform(double *scaleX, double *scaleY, double *angle, int *width,
                                 int *height) const
{
    if (scaleX) *scaleX = scaleX_;
    if (scaleY) *scaleY = scaleY_;
    if (angle) *angle = angle_;
    if (width) *width = width_;
    if (height) *height = height_;
}

void TransformTool::setTransform(double scaleX, double scaleY, double angle, int width, int height,
                                 bool fromUndo, int resamplingMethod)
{
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    angle_ = angle;
    width_ = width;
    height_ = height;
    lastFromUndo_ = fromUndo;
    resamplingMethod_ = resamplingMethod;
}
