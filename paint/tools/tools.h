// The tools that the main window creates once and keeps for the whole run.
//
// Stand-in: every class here (all tools but the transform tool) keeps the
// constructor, signals and slots the main window uses until its tool lands;
// a tool's own issue replaces its class and deletes it from this header.
#pragma once

#include "toolbase.h"

#include <QtCore/QRect>

class BezierToolProp;
class FreeTransformDialog;
class InsertRemovePixelsDialog;
class Layer;
class PenBrushUtil;
class PictolView;
class QWidget;

class StraightLineTool : public ToolBase {
    Q_OBJECT
public:
    StraightLineTool(DrawHelper *h, PictolDoc *d, int id) : ToolBase(1, nullptr) { (void)h, (void)d, (void)id; }
};

class BezierTool : public ToolBase {
    Q_OBJECT
public:
    BezierTool(DrawHelper *h, PictolDoc *d, BezierToolProp *panel, PropObject *p);
public slots:
    void newDocSlot();
    void slotRedo();
    void slotUndo();
    void lineSizeChgSlot(const QPen &pen);
signals:
    void repaintSig();
    void putToStack();
    void clearStacks();
};

class LineTool : public ToolBase {
    Q_OBJECT
public:
    LineTool(DrawHelper *h, PictolDoc *d, int id, int variant, PropObject *p) : ToolBase(1, p), variant_(variant)
    {
        (void)h, (void)d, (void)id;
    }
    int variant() const { return variant_; }

private:
    int variant_;
};

class RectTool : public ToolBase {
    Q_OBJECT
public:
    RectTool(DrawHelper *h, PictolDoc *d, int id, int variant, PropObject *p);
    int variant() const { return variant_; }
public slots:
    void lineSizeChgSlot(const QPen &pen);
signals:
    void showSize(QRect r);
    void clearSize();

private:
    int variant_;
};

class BrushTool : public ToolBase {
    Q_OBJECT
public:
    BrushTool(DrawHelper *h, int id, PropObject *p, PictolDoc *d) : ToolBase(1, p) { (void)h, (void)id, (void)d; }
public slots:
    void lineSizeChgSlot(const QPen &pen);
signals:
    void colorTableChanged(Layer *layer);
};

class FillTool : public ToolBase {
    Q_OBJECT
public:
    FillTool(DrawHelper *h, PictolDoc *d, int id, PropObject *p) : ToolBase(1, p) { (void)h, (void)d, (void)id; }
signals:
    void colorTableChanged(Layer *layer);
};

class SprayTool : public ToolBase {
    Q_OBJECT
public:
    SprayTool(DrawHelper *h, int id, int variant, PictolDoc *d, PropObject *p) : ToolBase(1, p)
    {
        (void)h, (void)id, (void)variant, (void)d;
    }
};

class ElipArcTool : public ToolBase {
    Q_OBJECT
public:
    ElipArcTool(DrawHelper *h, PictolDoc *d, int id, int variant) : ToolBase(1, nullptr)
    {
        (void)h, (void)d, (void)id, (void)variant;
    }
};

class SelectTool : public ToolBase {
    Q_OBJECT
public:
    SelectTool(int kind, int id, PictolDoc *d, PropObject *p) : ToolBase(kind, p) { (void)id, (void)d; }
signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();
    void scrollBySig(int dx, int dy);
    void showSize(QRect r);
    void clearSize();
};

class MagicWandTool : public ToolBase {
    Q_OBJECT
public:
    MagicWandTool(DrawHelper *h, PictolDoc *d, int kind, PropObject *p) : ToolBase(kind, p) { (void)h, (void)d; }
signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();
    void scrollBySig(int dx, int dy);
};

class ShiftImageTool : public ToolBase {
    Q_OBJECT
public:
    ShiftImageTool(DrawHelper *h, int kind, PictolDoc *d, int variant, int id) : ToolBase(kind, nullptr)
    {
        (void)h, (void)d, (void)variant, (void)id;
    }
};

class FreeHandSelect : public ToolBase {
    Q_OBJECT
public:
    FreeHandSelect(int kind, PictolDoc *d, PropObject *p) : ToolBase(kind, p) { (void)d; }
signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();
    void scrollBySig(int dx, int dy);
};

class SimpleTransformTool : public ToolBase {
    Q_OBJECT
public:
    SimpleTransformTool(int kind, int variant, PictolDoc *d) : ToolBase(kind, nullptr), variant_(variant) { (void)d; }
    int variant() const { return variant_; }
    void runOnce() override;

private:
    int variant_;
};

class WriteTool : public ToolBase {
    Q_OBJECT
public:
    WriteTool(QWidget *mainWindow, int kind, DrawHelper *h, PictolDoc *d, PictolView *view, PenBrushUtil *panel,
              PropObject *p)
        : ToolBase(kind, p)
    {
        (void)mainWindow, (void)h, (void)d, (void)view, (void)panel;
    }
signals:
    void setCursor(QCursor &cursor);
};

class StitchTool : public ToolBase {
    Q_OBJECT
public:
    StitchTool(DrawHelper *h, PictolDoc *d, int id, PropObject *p) : ToolBase(1, p) { (void)h, (void)d, (void)id; }
};

class ZoomTool : public ToolBase {
    Q_OBJECT
public:
    ZoomTool(int kind, int variant) : ToolBase(kind, nullptr), variant_(variant) {}
    int variant() const { return variant_; }
signals:
    void scaleUp(int x, int y, bool centre);
    void scaleDown(int x, int y, bool centre);

private:
    int variant_;
};

class BSplineTool : public ToolBase {
    Q_OBJECT
public:
    BSplineTool(DrawHelper *h, PictolDoc *d, int id, int variant) : ToolBase(1, nullptr)
    {
        (void)h, (void)d, (void)id, (void)variant;
    }
};

class LayerMoveTool : public ToolBase {
    Q_OBJECT
public:
    LayerMoveTool(int kind, PictolDoc *d, PropObject *p) : ToolBase(kind, p) { (void)d; }
signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();
    void scrollBySig(int dx, int dy);
    void putLayerNum(int index);
};

class UnselectTool : public ToolBase {
    Q_OBJECT
public:
    UnselectTool(int kind, PictolDoc *d) : ToolBase(kind, nullptr) { (void)d; }
};

class CleanupTool : public ToolBase {
    Q_OBJECT
public:
    CleanupTool(DrawHelper *h, int id, PictolDoc *d, PropObject *p) : ToolBase(1, p) { (void)h, (void)id, (void)d; }
};

class InsertRemovePixelsTool : public ToolBase {
    Q_OBJECT
public:
    InsertRemovePixelsTool(int kind, DrawHelper *h, PictolDoc *d, InsertRemovePixelsDialog *dialog, int id)
        : ToolBase(kind, nullptr)
    {
        (void)h, (void)d, (void)dialog, (void)id;
    }
signals:
    void putUndo(bool columns, int position, int count, bool insert);
};

class UnRedoTool : public ToolBase {
    Q_OBJECT
public:
    UnRedoTool(int kind, int variant) : ToolBase(kind, nullptr), variant_(variant) {}
    void runOnce() override;
signals:
    void doUndo();
    void doRedo();

private:
    int variant_;
};

class FreeTransformTool : public ToolBase {
    Q_OBJECT
public:
    FreeTransformTool(int kind, PictolDoc *d, FreeTransformDialog *dialog, int id) : ToolBase(kind, nullptr)
    {
        (void)d, (void)dialog, (void)id;
    }
};
