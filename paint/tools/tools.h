// The tools that the main window creates once and keeps for the whole run.
//
// The drawing tools of brush, lines and shapes, the selection tools and
// the layer move tool have their own headers (included here).
//
// Stand-in: every other class here (the transform, text and zoom tools have
// their own headers) keeps the constructor, signals and slots the main
// window uses until its tool lands; a tool's own issue replaces its class
// and deletes it from this header.
// The stand-ins already have the kind, icons and variant group of their
// instances, so the tool bar and the controller treat them as they will
// treat the tools.
#pragma once

#include "cleanuptool.h"
#include "drawtools.h"
#include "filltool.h"
#include "freetransformtool.h"
#include "insremovetool.h"
#include "lassotool.h"
#include "layermovetool.h"
#include "selecttool.h"
#include "shiftimagetool.h"
#include "stitchtool.h"
#include "toolbase.h"
#include "wandtool.h"

#include <QtCore/QRect>

class BezierToolProp;
class DrawHelper;
class PictolDoc;
class QPen;
class Layer;
class PenBrushUtil;
class PictolView;
class QWidget;

// Gives a stand-in its icon, its variant icon (none: null) and its variant
// group.
void dressStandIn(ToolBase *tool, const char *icon, const char *variantIcon = nullptr, int group = 0);
// Every icon name of the tool set (tool and variant icons).
const char *const *toolIconNames(size_t *count);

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

class SprayTool : public ToolBase {
    Q_OBJECT
public:
    SprayTool(DrawHelper *h, int id, int variant, PictolDoc *d, PropObject *p) : ToolBase(0, p)
    {
        (void)h, (void)id, (void)d;
        dressStandIn(this, variant == 1 ? "draw-smudge" : "draw-airbrush");
        setHasProperties(p != nullptr);
    }
};

class ElipArcTool : public ToolBase {
    Q_OBJECT
public:
    ElipArcTool(DrawHelper *h, PictolDoc *d, int id, int variant) : ToolBase(0, nullptr)
    {
        (void)h, (void)d, (void)id, (void)variant;
        dressStandIn(this, "draw-curve");
    }
};

class BSplineTool : public ToolBase {
    Q_OBJECT
public:
    BSplineTool(DrawHelper *h, PictolDoc *d, int id, int variant) : ToolBase(0, nullptr)
    {
        (void)h, (void)d, (void)id, (void)variant;
        dressStandIn(this, "spline");
    }
};
