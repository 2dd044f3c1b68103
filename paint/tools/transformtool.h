// The transform tool as the undo manager and the main window see it: its
// present scale, angle and size, its resampling choice, and the values an
// undo step gives back. This is the tool's outer shape only; the dragging
// and the preview come with the tool framework.
#pragma once

#include "toolbase.h"

class DialogResize;
class PictolDoc;
class QCursor;

class TransformTool : public ToolBase {
    Q_OBJECT
public:
    TransformTool(int kind, PictolDoc *doc, int id, DialogResize *resizeDialog);

    // The present scale factors and angle and the layer's width and height.
    void getTransform(double *scaleX, double *scaleY, double *angle, int *width, int *height) const;
    int resamplingMethod() const { return resamplingMethod_; }
    // Applies the values to the layer being transformed; fromUndo: the call
    // comes from an undo or redo step and records nothing.
    void setTransform(double scaleX, double scaleY, double angle, int width, int height,
                      bool fromUndo, int resamplingMethod);
    void setResamplingMethod(int method) { resamplingMethod_ = method; }
    bool lastSetFromUndo() const { return lastFromUndo_; }

signals:
    void putUndoStack(double scaleX, double scaleY, double angle, int width, int height);
    void setCursor(QCursor &cursor);
    void unsetCursor();

private:
    PictolDoc *doc_;
    int id_;
    DialogResize *resizeDialog_;
    double scaleX_ = 1.0, scaleY_ = 1.0, angle_ = 0.0;
    int width_ = 0, height_ = 0;
    int resamplingMethod_ = 0;
    bool lastFromUndo_ = false;
};
