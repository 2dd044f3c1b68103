#include "shiftimagetool.h"

#include "brushlist.h"
#include "drawhelper.h"
#include "iconpath.h"
#include "layer.h"
#include "pictoldoc.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>

// --- column and row shift ---

ShiftImageTool::ShiftImageTool(DrawHelper *h, int kind, PictolDoc *d, int vertical, PropObject *p)
    : ToolBase(kind, p), vertical(vertical), doc(d), drawHelper(h)
{
    if (vertical == 1) {
        setIcon(QPixmap(iconFilePath("cutX")), tr("Vertical cut"));
        cursor_ = QCursor(Qt::SplitVCursor);
    } else {
        setIcon(QPixmap(iconFilePath("cutY")), tr("Horizontal cut"));
        cursor_ = QCursor(Qt::SplitHCursor);
    }
    if (p) setHasProperties(true);
}

void ShiftImageTool::mousePress(QMouseEvent *e, QPainter *)
{
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l || !e) return;
    int x = int(e->position().x() / zoomX) - l->rect().left();
    int y = int(e->position().y() / zoomY) - l->rect().top();
    if (l->isTiled() && drawHelper) drawHelper->mapToLayer(x, y, &x, &y);
    // Every press in the image records its roll; at the first column or
    // row, or exactly at the width or height, the roll and its record are
    // empty steps. Mend: a press outside the image changes nothing and
    // records nothing: the record keeps the layer's last roll, so its undo
    // would roll the picture back by a cut that was never made.
    if (vertical == 0) {
        if (x < 0 || x > l->image().width() || !l->rollColumns(x)) return;
        doc->putUndo(kChangeShiftX);
    } else {
        if (y < 0 || y > l->image().height() || !l->rollRows(y)) return;
        doc->putUndo(kChangeShiftY);
    }
    doc->refreshCurrentLayer();
}

void ShiftImageTool::mouseMove(QMouseEvent *, QPainter *) {}

// --- mirrors and half shift ---

SimpleTransformTool::SimpleTransformTool(int kind, int variant, PictolDoc *d)
    : ToolBase(kind, nullptr), doc(d), variant_(variant)
{
    static const char *const icons[4] = {"flipY", "flipX", "flipXY", "arrow-explode"};
    static const char *const names[4] = {QT_TRANSLATE_NOOP("ToolBase", "Mirrory Tool"),
                                         QT_TRANSLATE_NOOP("ToolBase", "Mirrorx Tool"),
                                         QT_TRANSLATE_NOOP("ToolBase", "MirrorFlip Tool"),
                                         QT_TRANSLATE_NOOP("ToolBase", "Explode Tool")};
    if (variant >= 0 && variant < 4)
        setIcon(QPixmap(iconFilePath(icons[variant])), QCoreApplication::translate("ToolBase", names[variant]));
}

void SimpleTransformTool::runOnce()
{
    if (!doc || variant_ < 0 || variant_ > 3) return;
    if (doc->protectLayer()) return;
    PictolBrushList *brushes = PictolBrushList::instance();
    if (brushes->stampActive() || brushes->customBrushOn()) {
        // the brush turns; the layer stays and nothing is recorded
        switch (variant_) {
        case 0: brushes->flipBrushVertical(); break;
        case 1: brushes->flipBrushHorizontal(); break;
        case 2: brushes->rotateBrush90(); break;
        default: brushes->offsetBrushHalf(); break;
        }
        return;
    }
    if (!doc->currentLayer()) return;
    switch (variant_) {
    case 0:
        doc->putUndo(kChangeFlipVertical);
        doc->flipVertical();
        break;
    case 1:
        doc->putUndo(kChangeFlipHorizontal);
        doc->flipHorizontal();
        break;
    case 2:
        // mirrored in x and y at once; the same mirror takes it back. Its
        // own change type, not 8: the undo manager's 8 restores a turn by 90
        // degrees, which would not take this mirror back.
        doc->putUndo(kChangeMirrorBoth);
        doc->flipBoth();
        break;
    default:
        // the undo manager shifts by the rest of the half to go back
        doc->putUndo(kChangeHalfShift);
        doc->offsetHalf();
        break;
    }
}

// --- undo and redo ---

UnRedoTool::UnRedoTool(int kind, int mode) : ToolBase(kind, nullptr), mode_(mode)
{
    if (mode == 0)
        setIcon(QPixmap(iconFilePath("edit-undo")), tr("Undo op"));
    else if (mode == 1)
        setIcon(QPixmap(iconFilePath("edit-redo")), tr("Redo op"));
}

void UnRedoTool::runOnce()
{
    // also while the layer is protected: the window decides
    if (mode_ == 0)
        emit doUndo();
    else if (mode_ == 1)
        emit doRedo();
}
