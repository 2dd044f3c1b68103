// The main window's command state: which actions, numbered items and
// submenus are enabled as the document, its current layer, the undo stacks,
// the brush list and the colour dialogs change. The lists each slot
// switches are tables.
#include "pictolapp.h"

#include "call_trace.h"
#include "canvasview.h"
#include "colpalettedlg.h"
#include "dialogs.h"
#include "drawtoolbar.h"
#include "layer.h"
#include "penbrushutil.h"
#include "pictoldoc.h"
#include "toolpanels.h"
#include "tools.h"
#include "toolsctrl.h"

#include <QtCore/QDebug>
#include <QtCore/QSignalBlocker>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <iterator>

// One entry of a state table: 'a' the action of a slot, 'i' the numbered
// items of an id, 's' the submenu holding the action of a slot, 'S' the
// submenu holding the item of an id.
struct StateEntry {
    // The kind decides which of the next two fields is read: 'a' and 's' look up by slot and
    // ignore the id, 'i' and 'S' look up by id and leave slot null. A kind outside these four is
    // skipped by enableEntries.
    char kind;
    const char *slot;
    int id;
};

namespace {

// Enabled on an indexed current layer, disabled on a true-colour one.
const StateEntry kIndexedOnly[] = {
    {'a', "showColorRemapDialog()", 0},
    {'i', nullptr, 2},
    {'a', "slotColorCountHorizontal()", 0},
    {'a', "slotColorCountVertical()", 0},
    {'i', nullptr, 9},
    {'a', "slotColorCmapToTrue()", 0},
    {'a', "slotToolsContour()", 0},
    {'s', "slotContourRemove()", 0},
    {'i', nullptr, 3},
    {'a', "slotImageToVectorSVG()", 0},
    {'a', "slotImageToVectorPDF()", 0},
    {'i', nullptr, 153},
    {'s', "slotFiltersContourDespecleAll()", 0},
    {'S', nullptr, 20},
    {'S', nullptr, 180},
    {'S', nullptr, 66},
    {'S', nullptr, 10},
    {'S', nullptr, 12},
    {'i', nullptr, 20},
    {'i', nullptr, 21},
    {'i', nullptr, 22},
    {'a', "selectByColorSlot()", 0},
    {'a', "selectByProtectedColorSlot()", 0},
    {'s', "slotColorsPopylarity()", 0},
    {'s', "slotColorInvertProtected()", 0},
    {'s', "slotColorInvertTransparent()", 0},
};

// Enabled on a true-colour current layer.
const StateEntry kTrueColourOnly[] = {{'a', "slotColorTrueToCmap()", 0}};

// Switched off while the current layer is protected, and on again after.
const StateEntry kProtected[] = {
    {'a', "showColNumDlg()", 0},
    {'a', "showReduceColDlg()", 0},
    {'S', nullptr, 5},
    {'a', "slotFiltersContourAverage()", 0},
    {'S', nullptr, 120},
    {'S', nullptr, 160},
    {'S', nullptr, 180},
    {'S', nullptr, 20},
    {'i', nullptr, 20},
    {'i', nullptr, 21},
    {'i', nullptr, 22},
    {'i', nullptr, 14},
    {'i', nullptr, 15},
    {'a', "slotViewRepeat()", 0},
    {'a', "imageRotate()", 0},
    {'a', "slotEditScale()", 0},
};
// Off while protected; after it they follow the current layer's type.
const StateEntry kProtectedIndexed[] = {
    {'a', "showColorRemapDialog()", 0},
    {'a', "slotToolsContour()", 0},
    {'i', nullptr, 3},
};

// Enabled by a new document (step 4 and step 6).
const StateEntry kNewDocument[] = {
    {'a', "slotEditSelectAll()", 0}, {'a', "slotEditUndo()", 0}, {'a', "slotEditRedo()", 0},
    {'a', "slotEditClear()", 0},     {'a', "slotEditCopy()", 0},
};
const StateEntry kNewDocumentFiles[] = {
    {'a', "slotLayerLoad()", 0}, {'a', "slotFileSave()", 0},   {'a', "slotFileSaveAs()", 0},
    {'a', "slotLayerBrowse()", 0}, {'a', "slotFilePrint()", 0},
};

// Switched by layerOp when the document gains or loses its floating layers.
const StateEntry kMultiLayer[] = {
    {'a', "slotEditCut()", 0},    {'a', "slotLayerSave()", 0},         {'a', "slotEditDelete()", 0},
    {'a', "slotEditScale()", 0},  {'a', "slotEditMultiplePaste()", 0},
};

// The names are those menuNamed looks up. "file" and "help" are not in the list, so a new document
// leaves the enabled state of those two menus as it was.
const char *const kDocumentMenus[] = {"edit", "colors", "tools", "filters", "view", "image"};

}  // namespace

// Finds the submenu by exclusion: the first menu holding the action that is not one of the eight
// menu-bar menus. An action that sits only directly in, say, "colors" gives null, so an 's' or 'S'
// entry cannot grey out a whole menu of the bar by mistake.
QAction *PictolApp::submenuActionHolding(QAction *a) const
{
    // Callers pass the result of actionFor straight in, so a slot without an action ends here and
    // the entry has no effect.
    if (!a) return nullptr;
    // An action's associated objects are everything it was added to, not only menus; the cast
    // drops the others.
    for (QObject *o : a->associatedObjects())
        if (auto *m = qobject_cast<QMenu *>(o))
            if (m != menuNamed("colors") && m != menuNamed("image") && m != menuNamed("tools") &&
                m != menuNamed("filters") && m != menuNamed("view") && m != menuNamed("edit") &&
                m != menuNamed("file") && m != menuNamed("help"))
                return m->menuAction();
    return nullptr;
}

// Entries are applied in table order and nothing is remembered, so where two tables share an
// action the later call decides its state. An entry whose action or submenu is not found is passed
// over.
void PictolApp::enableEntries(const StateEntry *entries, size_t count, bool on)
{
    for (size_t i = 0; i < count; ++i) {
        const StateEntry &e = entries[i];
        switch (e.kind) {
        case 'a':
            if (QAction *a = actionFor(e.slot)) a->setEnabled(on);
            break;
        case 'i':
            // One id can stand for several actions, and they are switched together.
            for (QAction *a : itemActions(e.id)) a->setEnabled(on);
            break;
        case 's':
            // Only the action that opens the submenu is switched here; the entries inside are not
            // touched by this step.
            if (QAction *m = submenuActionHolding(actionFor(e.slot))) m->setEnabled(on);
            break;
        case 'S':
            for (QAction *a : itemActions(e.id))
                if (QAction *m = submenuActionHolding(a)) m->setEnabled(on);
            break;
        default: break;
        }
    }
}

// --- the slots ---

void PictolApp::layerChangedSlot(Layer *layer)
{
    noteSlotCall("PictolApp::layerChangedSlot");
    // 1
    if (!layer) {
        qDebug("Layer is null: Pictol");
        // Leaving here keeps the caption and the enabled states as the previous layer set them.
        return;
    }
    // 2
    view->setFocus();
    // 3
    if (layer->kind() == Layer::kMain) {
        // The caption, view size, aspect and repeat check describe the main layer, so making a
        // floating layer current leaves them alone.
        captionName = layer->image().fileName();
        setSizeCaption(QRect(layer->rect().topLeft(), QSize(layer->image().width(), layer->image().height())));
        viewSizeChanged(layer->image().width(), layer->image().height());
        slotAspectChanged(1.0, 1.0);
        if (QAction *a = actionFor("setRepeatMode(bool)")) {
            // The action triggers setRepeatMode, and checking it unblocked would run that slot.
            // With the repeat dialog at 1 x 1, a layer already tiled 3 x 2 would then be given a
            // 10 x 10 repeat, merely from showing its state.
            const QSignalBlocker quiet(a);
            a->setChecked(layer->isTiled());
        }
        layerSeen = true;
    }
    // 4
    const bool indexed = layer->image().type() == 1;
    // The two tables get opposite values: type 1 enables the indexed entries and disables
    // slotColorTrueToCmap(), and every other type does the reverse.
    enableEntries(kIndexedOnly, std::size(kIndexedOnly), indexed);
    enableEntries(kTrueColourOnly, std::size(kTrueColourOnly), !indexed);
    // 5
    colPalette->layerChangedSlot(layer);
}

void PictolApp::layerOp()
{
    // 1
    const int n = doc->layerCount();
    const bool more = n > 1;
    // Only crossing between one layer and several counts: going from 1 to 2 switches the table on,
    // 2 to 3 leaves it alone, 2 to 1 switches it off. The steps below run on each call, since most
    // of them also depend on which layer is current.
    if (more != multiLayer) {
        multiLayer = more;
        enableEntries(kMultiLayer, std::size(kMultiLayer), multiLayer);
        drawToolBar->setToolEnabled(layerMoveTool, multiLayer);
    }
    // 2
    if (QAction *a = actionFor("slotEditCopy()")) a->setEnabled(n >= 1);
    // 3
    const Layer *current = doc->currentLayer();
    // With no current layer this is false, so alignment and the unselect tool go off.
    const bool floating = multiLayer && current && current != doc->mainLayer();
    selectProp->setAlignEnabled(floating);
    drawToolBar->setToolEnabled(unselectTool, floating);
    // 4, 5, 6
    if (QAction *a = actionFor("invertLayer()")) a->setEnabled(more && doc->currentLayerKind());
    if (QAction *a = actionFor("slotToolsFlatten()")) a->setEnabled(more);
    if (QAction *a = actionFor("slotEditDuplicate()")) a->setEnabled(current && current != doc->mainLayer());
}

void PictolApp::layerMovedSlot(QRect rect) { penBrushUtil->showSizeSlot(rect); }

void PictolApp::emptyUndo(bool empty)
{
    // The flag is kept besides the action's state because protectLayer disables the action and
    // later needs the real state of the stack.
    undoAvailable = !empty;
    drawToolBar->setToolEnabled(undoTool, undoAvailable);
    if (QAction *a = actionFor("slotEditUndo()")) a->setEnabled(undoAvailable);
}

void PictolApp::emptyRedo(bool empty)
{
    redoAvailable = !empty;
    drawToolBar->setToolEnabled(redoTool, redoAvailable);
    if (QAction *a = actionFor("slotEditRedo()")) a->setEnabled(redoAvailable);
}

void PictolApp::hasBrushes(bool on)
{
    if (QAction *a = actionFor("brushToLayerSlot()")) a->setEnabled(on);
}

// Turning protection on stores what turning it off puts back, so the calls belong in pairs, on
// before off.
void PictolApp::protectLayer(bool on)
{
    // 1
    const Layer *current = doc->currentLayer();
    // Without a current layer nothing changes, layerEditable included.
    if (!current) return;
    // 2
    layerEditable = !on;
    layerSelDlg->setEnabled(!on);
    // 3
    if (on) {
        // The tool must be read before the idle tool is set, or the user's choice would be lost.
        savedTool = toolsCtrl->currentTool();
        toolsCtrl->setTool(idleTool);
    } else {
        toolsCtrl->setTool(savedTool);
    }
    // 4
    drawToolBar->enableToolChange(!on);
    if (on) {
        // 5
        enableEntries(kProtected, std::size(kProtected), false);
        enableEntries(kProtectedIndexed, std::size(kProtectedIndexed), false);
        // These four are disabled directly, leaving multiLayer, copied, undoAvailable and
        // redoAvailable untouched for the way back.
        for (const char *slot : {"slotEditMultiplePaste()", "slotEditPaste()", "slotEditUndo()", "slotEditRedo()"})
            if (QAction *a = actionFor(slot)) a->setEnabled(false);
    } else {
        // 6
        enableEntries(kProtectedIndexed, std::size(kProtectedIndexed), current->image().type() == 1);
        enableEntries(kProtected, std::size(kProtected), true);
        // These four return to their own conditions instead of simply going on: with an empty undo
        // stack undoAvailable is false, and undo stays disabled after protection ends.
        if (QAction *a = actionFor("slotEditMultiplePaste()")) a->setEnabled(multiLayer);
        if (QAction *a = actionFor("slotEditPaste()")) a->setEnabled(copied);
        if (QAction *a = actionFor("slotEditUndo()")) a->setEnabled(undoAvailable);
        if (QAction *a = actionFor("slotEditRedo()")) a->setEnabled(redoAvailable);
    }
}

// Steps 2 to 6 and 8 of a new document; the tool steps 1 and 7 are
// newDocSlot's own (pictolapp.cpp).
void PictolApp::newDocumentState()
{
    // 2
    if (const Layer *l = doc->currentLayer())
        if (l->image().type() == 1) colPalette->setColorPos(1);
    // 3
    layerEditable = true;
    uncheckRepeatView();
    // 4
    for (const char *name : kDocumentMenus)
        if (QMenu *m = menuNamed(name)) m->menuAction()->setEnabled(true);
    // This table also enables undo and redo, so it has to come before step 5, which disables both
    // again for the empty stacks; in the other order a new document would offer an undo with
    // nothing to undo.
    enableEntries(kNewDocument, std::size(kNewDocument), true);
    // 5
    emptyUndo(true);
    emptyRedo(true);
    // 6
    enableEntries(kNewDocumentFiles, std::size(kNewDocumentFiles), true);
    if (recentLayersMenu) recentLayersMenu->menuAction()->setEnabled(true);
}

// Kept apart from newDocumentState so that newDocSlot can do its step 7 between the two.
void PictolApp::newDocumentGuides()
{
    // 8
    horizontalRuler->updateGuides(true);
    verticalRuler->updateGuides(true);
}
