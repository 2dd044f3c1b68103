// The rotate and scale tool: rotates, scales and moves the current layer
// with a frame of eight handles and through the resize and rotate dialog.
// The document keeps the layer as it was when the transform began; the tool
// holds one transform (a scale about the frame's top-left corner, a rotation
// about its centre, a move) and has the document resample the kept layer
// with it on every release and dialog change. On a layer that is not a
// selection a drag measures a line whose tilt becomes the dialog's angle.
#pragma once

#include "toolbase.h"

#include <QtCore/QRect>
#include <QtGui/QPolygon>
#include <QtGui/QTransform>

class DialogResize;
class Layer;
class PictolDoc;
class PropObject;
class QCursor;

class TransformTool : public ToolBase {
    Q_OBJECT
public:
    // The operation of a drag.
    enum { kNone = 0, kRotate = 1, kScale = 2, kMove = 3, kMeasure = 4 };

    TransformTool(int kind, PictolDoc *doc, PropObject *props, DialogResize *dialog);

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseMove(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseRelease(QMouseEvent *e, QPainter *layerPainter) override;
    void drawViewContents(QPainter *viewPainter, int x, int y, int w, int h) override;

    // --- for the undo manager ---
    // The present scale factors and angle (radians) and the layer's size.
    void getTransform(double *scaleX, double *scaleY, double *angle, int *width, int *height) const;
    // Applies the values to the kept layer; updateDialog: the dialog shows them.
    void applyValues(int width, int height, double scaleX, double scaleY, double angle, bool updateDialog,
                     int quality);
    // The resampling method of the dialog's filter: 0 nearest, 3 bilinear, 2 B-spline.
    int qualityOption() const;

    // --- pointer steps (image pixels), also for the tests ---
    void updateHover(int x, int y);
    void rotateDrag(int x, int y);
    void scaleDrag(int x, int y);
    void measureLine(int x, int y);

    // --- state, for the tests ---
    int operation() const { return operation_; }
    int handle() const { return handle_; }
    double rotation() const { return rotation_; }
    double frameScaleX() const { return frameScaleX_; }
    double frameScaleY() const { return frameScaleY_; }
    double straightenAngle() const { return straightenAngle_; }
    bool wholeLayer() const { return wholeLayer_ == 1; }
    const QPolygon &mappedFrame() const { return mappedFrame_; }
    const QPolygon &scaledFrame() const { return scaledFrame_; }
    const QRect &layerRect() const { return layerRect_; }
    const QTransform &totalMatrix() const { return totalMatrix_; }
    void setLastPoint(QPoint p) { lastPoint_ = p; }
    void setPressPoint(QPoint p) { pressPoint_ = p; }

public slots:
    void dialogTransform();
    void showProp();
    void layerChangedSlot(Layer *l);
    void Reset();

    // Set up on a layer (its record made) and nothing applied since: the
    // picture is not changed yet.
    bool setUpUnchanged() const { return setUp_ && !appliedSinceSetUp_; }

signals:
    void putUndoStack(double scaleX, double scaleY, double angle, int width, int height);
    void setCursor(QCursor &cursor);
    void unsetCursor();
    void layerSizeChanged(QRect r);
    // The tool has recorded the layer for undo as it starts on it; it
    // leaves with nothing applied since (the record holds no change).
    void settingUp();
    void setUpRecorded();
    void leftUnchanged();
    // The first transform since the set-up that changes the picture.
    void firstApplied();

private:
    void resetFrame();
    void buildMatrices();
    void setupForLayer();
    void applyTransform(int width, int height, int quality);
    QPoint imagePos(const QMouseEvent *e) const;
    QRect grown(const QRect &r, int by) const { return r.adjusted(-by, -by, by, by); }
    int refreshMode() const;
    // Calls into the dialog that must not come back as a dialog change.
    template <class F>
    void quietly(F f);

    QPoint lastPoint_, pressPoint_, center_, moveOffset_;
    bool dragging_ = false;
    bool setUp_ = false;
    double rotation_ = 0;
    double straightenAngle_ = 0;
    double frameScaleX_ = 1.0, frameScaleY_ = 1.0;
    PictolDoc *doc_;
    int operation_ = kNone;
    QRect layerRect_, frameRect_, lastRepaint_;
    QSize appliedSize_;  // the size last handed to the document
    bool appliedSinceSetUp_ = false;
    QSize startSize_;  // the layer's size when the tool started on it
    QPolygon mappedFrame_, startFrame_, scaledFrame_;
    QTransform totalMatrix_, rotationMatrix_, scaleMatrix_, moveMatrix_;
    QTransform inverseMove_, inverseRotateMove_, inverseTotal_;
    int handle_ = -1;
    DialogResize *resizeDialog_;
    Layer *lastLayer_ = nullptr;
    bool resizeAllowed_ = true, rotateAllowed_ = true;
    int wholeLayer_ = 0;
    bool echo_ = false;  // the tool is writing into the dialog
};
