// The small structure tools of the tool bar: the column and row shift
// (a click cuts the current layer at that column or row and swaps the two
// parts, so that the clicked one comes first), the four one-shot transforms
// (mirror top-bottom, mirror left-right, mirror in both directions, half
// shift; on the brush instead while a stamp is active or the custom brush is
// on, where the third one turns the brush by a quarter) and the undo and redo
// buttons.
#pragma once

#include "toolbase.h"

class DrawHelper;
class PictolDoc;

class ShiftImageTool : public ToolBase {
    Q_OBJECT
public:
    // vertical 0: column shift (icon "cutY"), 1: row shift (icon "cutX").
    ShiftImageTool(DrawHelper *h, int kind, PictolDoc *d, int vertical, PropObject *p);

    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;

    int isVertical() const { return vertical; }

private:
    int vertical;
    PictolDoc *doc;
    DrawHelper *drawHelper;
};

class SimpleTransformTool : public ToolBase {
public:
    // variant 0 mirror top-bottom, 1 mirror left-right, 2 mirror in both
    // directions (a brush: quarter turn clockwise), 3 half shift with
    // wrap-around; others do nothing.
    SimpleTransformTool(int kind, int variant, PictolDoc *d);

    void runOnce() override;
    int variant() const { return variant_; }

private:
    PictolDoc *doc;
    int variant_;
};

class UnRedoTool : public ToolBase {
    Q_OBJECT
public:
    // mode 0 undo, 1 redo.
    UnRedoTool(int kind, int mode);

    void runOnce() override;
    int mode() const { return mode_; }

signals:
    void doUndo();
    void doRedo();

private:
    int mode_;
};
