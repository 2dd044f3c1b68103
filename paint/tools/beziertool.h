// The Bezier curve tool: a chain of cubic segments entered anchor by
// anchor (each drag places an anchor and pulls its handles), then edited
// (anchors, handles and the curve itself dragged, anchors inserted with the
// middle button on the curve or removed on an anchor) and finally committed
// into the current layer. The chain lives only in the tool until then and
// has its own undo history, reached through marker entries of the
// document's undo manager.
//
// Point list: index 3k is anchor k, 3k + 1 its outgoing handle, 3k + 2 the
// incoming handle of anchor k + 1; segment k runs through points 3k .. 3k+3.
// Two points are a straight line.
#pragma once

#include "toolbase.h"

#include <QtGui/QPen>
#include <QtGui/QPolygon>

#include <memory>
#include <vector>

class BezierToolProp;
class DrawHelper;
class PictolDoc;

class BezierTool : public ToolBase {
    Q_OBJECT
public:
    enum BezierState { Entering = 0, Editing = 1, Finished = 2 };

    // One snapshot of the curve.
    struct UndoRedoObject {
        int state = Entering;
        QPolygon points;
        int penWidth = 0;
        int currentAnchor = -1;
        int grabbedIndex = -1;
    };

    BezierTool(DrawHelper *h, PictolDoc *d, BezierToolProp *panel, PropObject *props);
    ~BezierTool() override;

    void activate() override;
    void deactivate() override;
    void resetState() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void afterRefresh(QPainter *viewPainter) override;
    void setShown(bool shown) override;
    void repaint(QPainter *p) override;

    // The panel's mode buttons.
    bool finishEditing();
    bool startEditing();

    // --- the steps, open for the tests ---
    void pickPoint(QPoint p);
    QPoint curvePoint(int start, float t) const;
    float lineDistance(QPoint p, float *t) const;
    float curveDistance(QPoint p, float *t);
    float distanceToCurve(QPoint p, float *t);
    void dragCurvePoint(QPoint p, float t);
    void addPoint(QPoint p, float t);
    void removeAnchor();
    void pushState();

    BezierState state() const { return state_; }
    const QPolygon &points() const { return points_; }
    const QPolygon &drawnPoints() const { return drawnPoints_; }
    int currentAnchor() const { return currentAnchor_; }
    int grabbedIndex() const { return grabbedIndex_; }
    int penWidthValue() const { return penWidth; }
    int drawnPenWidthValue() const { return drawnPenWidth; }
    size_t undoDepth() const { return undoStack.size(); }
    size_t redoDepth() const { return redoStack.size(); }
    // For the tests: sets the curve as it stands.
    void setCurve(const QPolygon &pts, BezierState s, int anchor = -1, int grabbed = -1);
    // The segment lists of the last repaint (before the draw helper's own
    // additions).
    static const std::vector<int> &lastEraseSegments();
    static const std::vector<int> &lastDrawSegments();
    // The curve parameter of the last grab on the curve (-1: none).
    static float lastCurveParameter;

signals:
    void putToStack();
    void clearStacks();
    void repaintSig();

public slots:
    void slotUndo();
    void slotRedo();
    void newDocSlot();
    void lineSizeChgSlot(const QPen &pen);

private:
    void restore(const UndoRedoObject &s);
    void switchPanel(int newState);
    // Repaints at once with a painter of its own on the current layer's draw
    // mask (the curve must reach the layer before another tool is current).
    void repaintNow();

    BezierToolProp *panel;
    std::vector<std::unique_ptr<UndoRedoObject>> undoStack;
    std::vector<std::unique_ptr<UndoRedoObject>> redoStack;
    bool modified = false;
    PictolDoc *doc;
    QPolygon points_;
    QPolygon drawnPoints_;
    QPoint handleSpan;
    int grabbedIndex_ = -1;
    int currentAnchor_ = -1;
    BezierState state_ = Entering;
    DrawHelper *drawHelper;
    int penWidth = 0;
    int drawnPenWidth = 0;
    // the next repaint draws every segment (the curve was restored)
    bool redrawAll = false;
};
