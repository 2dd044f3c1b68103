// The Edit menu and the layer commands of the main window: undo and redo,
// cut, copy and paste through the clipboard directory, duplicate, select
// all, invert the selection, delete, clear, crop to the selection, the
// exchange of layers and brushes, select by colour, flatten and the
// dialogs that resize, rotate, contour and paste many times. Most commands
// end with the layer-move tool current, so that the new floating layer can
// be placed at once.
//
// A document holds at most 20 layers: a command that would add one to a
// full document beeps and changes nothing (no undo entry, the brush stays
// in its list).
#include "pictolapp.h"

#include "brushlist.h"
#include "canvasdraw.h"
#include "canvasview.h"
#include "clipboard.h"
#include "contourdlg.h"
#include "dialogs.h"
#include "docfile.h"
#include "drawtoolbar.h"
#include "imageutil.h"
#include "layer.h"
#include "penbrushutil.h"
#include "pictoldoc.h"
#include "toolhelpers.h"
#include "tooldialogs.h"
#include "toolpanels.h"
#include "tools.h"
#include "transformtool.h"
#include "unredo.h"

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QImage>

#include <cstring>

namespace {

// A layer as the clipboard directory writes it.
class ClipboardOfLayer : public ClipboardLayer {
public:
    explicit ClipboardOfLayer(const Layer &l) : layer(l) {}
    const PictolImage &image() const override { return layer.image(); }
    bool hasMask() const override { return layer.hasMask(); }
    const QImage *maskImage() const override { return layer.mask().isNull() ? nullptr : &layer.mask(); }
    bool maskIsFull() const override { return layer.isMaskFull(); }
    bool maskInverted() const override { return layer.maskExportInverted(); }

private:
    const Layer &layer;
};

// The document as the paste from the clipboard directory sees it. A new
// layer that the document would refuse (it holds 20) is neither recorded
// nor asked for.
class ClipboardOfDocument : public ClipboardDocument {
public:
    explicit ClipboardOfDocument(PictolDoc &d) : doc(d) {}
    int layerCount() const override { return doc.layerCount(); }
    QRect currentLayerRect() const override
    {
        const Layer *l = doc.currentLayer();
        return l ? l->rect() : QRect();
    }
    // With the main layer current there is nothing to merge: it is neither
    // recorded as removed nor merged into itself.
    void putUndo(int t) override
    {
        if (t == kChangeRemoveLayer && doc.currentIndex() == 0) return;
        if (t == kChangeNewLayer && full()) {
            refused = true;
            return;
        }
        doc.putUndo(LayerChangeType(t));
    }
    void mergeCurrentLayer(int flag) override
    {
        if (doc.currentIndex() != 0) doc.mergeCurrentLayer(flag);
    }
    void addLayer(const PictolImage &image, QImage *mask, int x, int y) override
    {
        if (full()) {
            refused = true;
            return;
        }
        PictolImage copy = image;
        doc.addLayer(&copy, mask, x, y);
        added = true;
    }
    const PictolImage *currentLayerImage() const override
    {
        const Layer *l = added ? doc.currentLayer() : nullptr;
        return l ? &l->image() : nullptr;
    }
    void convertCurrentLayer(int target, int dither) override
    {
        if (added) doc.convertCurrentLayer(target, dither != 0);
    }
    void refreshCurrentLayer() override
    {
        if (added) doc.refreshCurrentLayer();
    }

    bool refused = false;
    bool added = false;

private:
    bool full() const { return doc.layerCount() >= PictolDoc::kMaxLayers; }
    PictolDoc &doc;
};

// The centre of the visible part of the document, halves truncated.
QPoint visibleCentre(const PictolView *view)
{
    const QRect r = view->visibleImageRect();
    return QPoint(r.left() + r.width() / 2, r.top() + r.height() / 2);
}

}  // namespace

void PictolApp::slotEditUndo()
{
    if (layerEditable) unRedo->undoStep();
}

void PictolApp::slotEditRedo()
{
    if (layerEditable) unRedo->redoStep();
}

void PictolApp::slotEditCut()
{
    // 1
    Layer *l = doc->currentLayer();
    Layer *main = doc->mainLayer();
    if (!l || !main || l == main || l->kind() == Layer::kMain) return;
    // 2, 3
    const QRect r = l->rect();
    const bool masked = l->hasMask();
    const ClipboardOfLayer clip(*l);
    copyLayerToClipboard(&clip);
    // 5 first: the removal record keeps the main layer's pixels under the
    // layer, so that undoing the cut gives back the picture as it was and
    // not the hole
    const bool atSource = l->atSourcePosition();
    const QImage mask = l->mask();
    doc->putUndo(kChangeRemoveLayer);
    // 4
    if (atSource) {
        const unsigned colour = main->image().type() == kRgb ? unsigned(penBrushUtil->backgroundColor())
                                                            : unsigned(penBrushUtil->bgIndex());
        main->fillRect(r.x(), r.y(), r.width(), r.height(), colour, masked && !mask.isNull(),
                       masked && !mask.isNull() ? &mask : nullptr);
    }
    doc->deleteLayer(doc->currentIndex());
    doc->refreshRect(r);
    if (atSource) emit doc->mainLayerChanged();
    // 6
    copied = true;
    if (QAction *a = actionFor("slotEditPaste()")) a->setEnabled(true);
}

void PictolApp::slotEditCopy()
{
    const Layer *l = doc->currentLayer();
    if (!l) return;
    copied = true;
    if (QAction *a = actionFor("slotEditPaste()")) a->setEnabled(true);
    const ClipboardOfLayer clip(*l);
    copyLayerToClipboard(&clip);
}

void PictolApp::slotEditPaste()
{
    // 1: an empty window gets a document to paste onto, but only when
    // there is something to paste
    const bool wasEmpty = !doc->currentLayer();
    if (wasEmpty) {
        if (!clipboardDirectoryUsable() || !QFile::exists(clipboardDirectory() + QLatin1String("image"))) return;
        newDocument(*doc, 1, 1, 24, penBrushUtil->backgroundColor(), 0);
    }
    if (!doc->currentLayer()) return;
    // 2
    const QPoint at = visibleCentre(view);
    // 3
    uint8 transparent[256];
    const bool keepTransparent = doc->currentLayer()->image().type() == kIndexed;
    if (keepTransparent) std::memcpy(transparent, doc->currentLayer()->transparentColors(), sizeof transparent);
    // 4
    ClipboardOfDocument target(*doc);
    pasteLayerFromClipboardDir(&target, at.x(), at.y());
    if (target.refused) {
        beep();
        return;
    }
    if (!target.added) return;
    // 5
    Layer *pasted = doc->currentLayer();
    if (keepTransparent && pasted->image().type() == kIndexed) {
        std::memcpy(pasted->transparentColors(), transparent, sizeof transparent);
        doc->emitLayerChanged(true, false);
        doc->refreshCurrentLayer();
    }
    // 6
    if (wasEmpty) {
        draw->resetGlobalMaxRefs();
        doc->putUndo(kChangePosition);
        doc->putUndo(doc->mainLayer(), kChangeReplaceMain);
        doc->currentLayerToDocument();
    } else {
        drawToolBar->setCurrentTool(layerMoveTool, true);
    }
}

void PictolApp::slotEditDuplicate()
{
    // 1
    Layer *l = doc->currentLayer();
    if (!l || l->kind() == Layer::kMain || l == doc->mainLayer()) return;
    if (doc->layerCount() >= PictolDoc::kMaxLayers) {
        beep();
        return;
    }
    // 2
    const uint8 *protect = l->protectedColors();
    const uint8 *transparent = l->transparentColors();
    QImage mask = l->mask();
    const bool indexed = l->image().type() == kIndexed;
    // 3
    doc->duplicateToLayer(l, mask.isNull() ? nullptr : &mask, QRect(0, 0, l->rect().width(), l->rect().height()),
                          true);
    Layer *copy = doc->currentLayer();
    if (copy == l) return;
    // 4
    doc->putUndo(kChangeNewLayer);
    if (indexed) {
        std::memcpy(copy->protectedColors(), protect, 256);
        std::memcpy(copy->transparentColors(), transparent, 256);
    }
    // 5
    doc->refreshCurrentLayer();
    drawToolBar->setCurrentTool(layerMoveTool, true);
}

void PictolApp::slotEditSelectAll()
{
    // 1, 2
    view->hideOutline();
    Layer *l = doc->currentLayer();
    if (!l || l->kind() != Layer::kMain) return;
    if (doc->layerCount() >= PictolDoc::kMaxLayers) {
        beep();
        return;
    }
    // 3
    // (unchecking the action switches the repeat view off through it)
    if (l->isTiled()) {
        uncheckRepeatView();
        if (l->isTiled()) setRepeatMode(false);
    }
    // 4
    const QRect r(0, 0, l->rect().width(), l->rect().height());
    doc->addEmptyLayer(0, 0, r.width(), r.height(), Layer::kRegion, Layer::kShapeRect, false);
    doc->emitLayerChanged(true, false);
    doc->refreshRect(r);
    // 5
    drawToolBar->setCurrentTool(layerMoveTool, true);
}

void PictolApp::invertLayer()
{
    // 1
    Layer *l = doc->currentLayer();
    Layer *main = doc->mainLayer();
    if (!l || !main || l == main || l->kind() == Layer::kMain || !l->atSourcePosition()) return;
    // 2, 3
    const int w = main->image().width(), h = main->image().height();
    QImage mask = newMaskImage(w, h);
    const QRect r = l->rect();
    if (l->hasMask() && !l->mask().isNull())
        blitMaskImage(mask, r.x(), r.y(), l->mask(), 0, 0, r.width(), r.height());
    else
        blitMaskImage(mask, r.x(), r.y(), invertedMask(newMaskImage(r.width(), r.height())), 0, 0, r.width(),
                      r.height());
    // 4
    mask = invertedMask(mask);
    // 5
    doc->putUndo(kChangeRemoveLayer);
    doc->deleteLayer(doc->currentIndex());
    doc->duplicateMainToLayer(&mask, QRect(0, 0, w, h));
    doc->putUndo(kChangeNewLayer);
    doc->refreshCurrentLayer();
}

void PictolApp::slotEditDelete()
{
    const Layer *l = doc->currentLayer();
    if (!l || l->kind() == Layer::kMain || doc->currentIndex() == 0) return;
    doc->putUndo(kChangeRemoveLayer);
    doc->deleteLayer(doc->currentIndex());
}

void PictolApp::slotEditClear()
{
    const Layer *l = doc->currentLayer();
    if (!l) return;
    doc->putUndo(kChangeImage);
    const bool indexed = l->image().type() == kIndexed;
    const unsigned fg = indexed ? unsigned(penBrushUtil->fgIndex()) : unsigned(penBrushUtil->foregroundColor());
    const unsigned bg = indexed ? unsigned(penBrushUtil->bgIndex()) : unsigned(penBrushUtil->backgroundColor());
    doc->applyFilter(17, fg, bg, measureProp->xValue(), measureProp->yValue(), measureProp->thirdValue(), false,
                     false, false);
}

void PictolApp::slotEditScale()
{
    const Layer *l = doc->currentLayer();
    if (!l || l->kind() == Layer::kMain || doc->currentIndex() == 0) {
        beep();
        return;
    }
    draw->resetGlobalMaxRefs();
    doc->putUndo(kChangePosition);
    doc->putUndo(doc->mainLayer(), kChangeReplaceMain);
    doc->currentLayerToDocument();
}

void PictolApp::slotEditMultiplePaste()
{
    if (!doc->currentLayer()) return;
    multiplePasteDlg->showForCurrentLayer();
    multiplePasteDlg->setWindowState(multiplePasteDlg->windowState() | Qt::WindowActive);
    multiplePasteDlg->adjustSize();
}

void PictolApp::layerToBrushSlot()
{
    Layer *l = doc->currentLayer();
    if (!l) return;
    PictolBrushList::instance()->addBrushFromLayer(l);
    if (l->kind() == Layer::kMain || doc->currentIndex() == 0) return;
    doc->putUndo(kChangeRemoveLayer);
    doc->deleteLayer(doc->currentIndex());
}

void PictolApp::brushToLayerSlot()
{
    // 1: an empty window gets a document for the brush, when there is one
    PictolBrushList *brushes = PictolBrushList::instance();
    const bool wasEmpty = !doc->currentLayer();
    if (wasEmpty) {
        if (!brushes->brushAvailable()) return;
        newDocument(*doc, 1, 1, 24, penBrushUtil->backgroundColor(), 0);
    }
    if (!doc->currentLayer()) return;
    // 2
    if (brushes->brushAvailable()) {
        if (doc->layerCount() >= PictolDoc::kMaxLayers) {
            beep();
            return;
        }
        const QPoint at = visibleCentre(view);
        PictolImage image = brushes->currentBrushImage();
        QImage mask = brushes->currentBrushQImage();
        if (image.isNull()) return;
        doc->addLayer(&image, mask.isNull() ? nullptr : &mask, at.x(), at.y());
        doc->putUndo(kChangeNewLayer);
        doc->refreshCurrentLayer();
        brushList->removeBrush();
    }
    // 3
    if (wasEmpty) {
        if (doc->layerCount() < 2) return;
        draw->resetGlobalMaxRefs();
        doc->putUndo(kChangePosition);
        doc->putUndo(doc->mainLayer(), kChangeReplaceMain);
        doc->currentLayerToDocument();
    } else {
        drawToolBar->setCurrentTool(layerMoveTool, true);
    }
}

namespace {

// Select by colour: the pixels of the layer's foreground index, or of every
// protected colour too, become a new floating layer.
void selectByColour(PictolDoc *doc, bool protectedToo, bool *full)
{
    Layer *l = doc->currentLayer();
    if (!l || l->image().type() != kIndexed) return;
    if (doc->layerCount() >= PictolDoc::kMaxLayers) {
        *full = true;
        return;
    }
    QRect box;
    QImage mask = colorSelectionMask(l->image(), l->fgIndex(), protectedToo ? l->protectedColors() : nullptr, &box);
    if (mask.isNull() || box.isEmpty()) return;
    const bool floating = l->kind() != Layer::kMain;
    const QPoint source = l->rect().topLeft();
    doc->duplicateToLayer(l, &mask, box, floating);
    if (doc->currentLayer() == l) return;
    // A floating layer's piece lands at the layer's corner: it is moved to
    // where its pixels lie within the layer.
    if (floating && !box.topLeft().isNull()) doc->setCurrentLayerPos(source.x() + box.x(), source.y() + box.y());
    doc->putUndo(kChangeNewLayer);
    doc->refreshCurrentLayer();
}

}  // namespace

void PictolApp::selectByColorSlot()
{
    bool full = false;
    const Layer *before = doc->currentLayer();
    selectByColour(doc, false, &full);
    if (full) beep();
    if (doc->currentLayer() != before) drawToolBar->setCurrentTool(layerMoveTool, true);
}

void PictolApp::selectByProtectedColorSlot()
{
    bool full = false;
    const Layer *before = doc->currentLayer();
    selectByColour(doc, true, &full);
    if (full) beep();
    if (doc->currentLayer() != before) drawToolBar->setCurrentTool(layerMoveTool, true);
}

void PictolApp::slotToolsFlatten()
{
    const int n = doc->layerCount();
    for (int i = 0; i < n - 1; ++i) {
        doc->setCurrentIndex(1);  // announces layerSelected(1)
        commitSelection(doc);
    }
}

void PictolApp::slotToolsContour()
{
    dialogContour->showDialog();
    dialogContour->setWindowState(dialogContour->windowState() | Qt::WindowActive);
}

void PictolApp::imageResize()
{
    // the tool shows the dialog for the layer as it starts
    if (transformTool->isActive()) dialogResize->ShowDialog(doc->currentLayer());
    dialogResize->setDialogMode(1);
    drawToolBar->setCurrentTool(transformTool, true);
    if (transformTool->isActive()) dialogResize->bringForward();
}

void PictolApp::imageRotate()
{
    // the tool shows the dialog for the layer as it starts
    if (transformTool->isActive()) dialogResize->ShowDialog(doc->currentLayer());
    dialogResize->setDialogMode(2);
    drawToolBar->setCurrentTool(transformTool, true);
    if (transformTool->isActive()) dialogResize->bringForward();
}
