// The main window's view switches (repeat view, its delimiter, aspect
// drawing, grids, zoom steps, fat lines), the browse commands, the about
// box and the single keys of the key table.
#include "pictolapp.h"

#include "brushlist.h"
#include "call_trace.h"
#include "canvasdraw.h"
#include "canvasview.h"
#include "colpalettedlg.h"
#include "dialogs.h"
#include "drawtoolbar.h"
#include "gridpropdlg.h"
#include "keytable.h"
#include "layer.h"
#include "messages.h"
#include "penbrushutil.h"
#include "pictoldoc.h"
#include "printdlg.h"
#include "repeatdlg.h"
#include "toolhelpers.h"
#include "tooldialogs.h"
#include "toolpanels.h"
#include "tools.h"
#include "toolsctrl.h"
#include "transformtool.h"

#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QShowEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

namespace {

constexpr const char *kProductText = "Pictolume 5.0.1442";

}  // namespace

// --- view switches ---

void PictolApp::setRepeatMode(bool on)
{
    noteSlotCall("PictolApp::setRepeatMode");
    // 1
    if (!doc->mainLayer()) return;
    int repeatX = 1, repeatY = 1, shiftX = 0, shiftY = 0;
    doc->mainLayer()->getRepeat(&repeatX, &repeatY, &shiftX, &shiftY);
    if (on) {
        // 2: a dialog left at 1 x 1 gives a 10 x 10 repeat
        if (drawingInRepeatDlg->sbRepTimesWid->value() == 1 && drawingInRepeatDlg->sbRepTimesHei->value() == 1)
            doc->setMainLayerRepeat(10, 10, shiftX, shiftY, false);
        else
            drawingInRepeatDlg->okBtnClicked();
    } else {
        // 3
        doc->setMainLayerTiled(false);
    }
    // 4
    if (QAction *a = actionFor("setRepeatDelimiterView(bool)")) a->setEnabled(on);
}

void PictolApp::setRepeatDelimiterView(bool on)
{
    if (Layer *main = doc->mainLayer()) main->setShowRepeatGrid(on);
    if (doc->currentLayer()) doc->refreshCurrentLayer();
}

void PictolApp::setAspectRatioDraw()
{
    double x = 1.0, y = 1.0;
    dialogResize->getAspectRatio(&x, &y, false);
    if (commonProp->cbDrawAspect->isChecked()) {
        doc->setAspectRatio(x, y);
        toolsCtrl->slotAspectChanged(1.0, 1.0);
    } else {
        doc->setAspectRatio(1.0, 1.0);
        toolsCtrl->slotAspectChanged(x, y);
    }
}

void PictolApp::setGridProp()
{
    view->setGridColor(gridPropDlg->gridGrey);
    view->setGridSize(gridPropDlg->sbWid->value(), gridPropDlg->sbHei->value());
    view->refresh(-1, -1, -1, -1);
}

void PictolApp::zoomInBtnClicked() { view->scaleUp(-1, -1, false); }
void PictolApp::zoomOutBtnClicked() { view->scaleDown(-1, -1, false); }
void PictolApp::fitToWindowBtnClicked() { view->fitToWindow(); }

// The window has no separate tool bar or status bar: the switches change
// nothing.
void PictolApp::slotViewToolBar(bool) {}
void PictolApp::slotViewStatusBar(bool) {}

// The preview state is the action's check state, which the view reads.
void PictolApp::penPreview(bool)
{
    noteSlotCall("PictolApp::penPreview");
    view->hideOutline();
}

void PictolApp::lineSizeChgSlot(const QPen &pen) { penWidth = pen.width(); }

// Fat lines only for pens below 2 pixels.
void PictolApp::setFatLines(bool on) { draw->setFatLines(on && penWidth < 2); }

void PictolApp::InsRemDlgClose() { drawToolBar->setCurrentTool(brushTool, true); }
void PictolApp::toolsDialogCloseSlot() { drawToolBar->setCurrentTool(layerMoveTool, true); }

void PictolApp::slotHelpAbout()
{
    if (!aboutBox) {
        aboutBox = new QMessageBox(QMessageBox::Information, messageText(56),
                                   QLatin1String(kProductText),
                                   QMessageBox::Ok, this);
        aboutBox->setObjectName("aboutBox");
        aboutBox->setModal(false);
    }
    aboutBox->show();
    aboutBox->raise();
}

// --- browsing ---

void PictolApp::startBrowser(int purpose)
{
    iconView->setPathList(loadRecentLists());
    iconView->startBrowse(imagePath, purpose);
    iconView->setWindowState(iconView->windowState() | Qt::WindowActive);
}

void PictolApp::slotFileBrowse()
{
    noteSlotCall("PictolApp::slotFileBrowse");
    startBrowser(0);
}
void PictolApp::slotLayerBrowse() { startBrowser(1); }
void PictolApp::browseBrushSlot() { startBrowser(3); }

// --- keys ---

void PictolApp::keyPressEvent(QKeyEvent *e)
{
    // the keys are the window's: none goes further
    e->accept();
    int px = 0, py = 0;
    toolsCtrl->lastViewPos(&px, &py);
    const QRect brushRect = PictolBrushList::instance()->brushRect();
    view->hideOutline();
    if (const keys::Row *row = keys::rowFor(e->key(), int(e->modifiers()))) runKey(*row, QPoint(px, py), brushRect);
}

// The undo and redo keys are the window's in every field of it that holds a
// number (the tool panels' spin boxes): such a field does not claim them for
// its own undo. Text fields keep theirs.
// Without a window manager nobody gives the keyboard back to the main
// window when a dialog or panel of the program closes: its keys would do
// nothing until the window is clicked. When a window closes that had the
// focus, or while none of the program's windows has it, the main window
// takes it again once the closing is through, unless another window of the
// program has it by then.
void PictolApp::returnFocusAfter(QWidget *closed)
{
    if (closed == this || !closed->isWindow()) return;
    if (QWidget *active = QApplication::activeWindow(); active && active != closed) return;
    const Qt::WindowType type = closed->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return;
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || isMinimized() || QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return;
        QWidget *active = QApplication::activeWindow();
        if (active && active != this && active->isVisible()) return;
        activateWindow();
    });
}

// The window's first showing: the keyboard is the canvas's at once. Mended:
// without a window manager nobody gave the new window the focus, and its
// keys did nothing until the first click in it.
void PictolApp::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (shownOnce) return;
    shownOnce = true;
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
        if (QWidget *active = QApplication::activeWindow(); active && active != this && active->isVisible()) return;
        activateWindow();
        if (view) view->setFocus(Qt::ActiveWindowFocusReason);
    });
}

namespace {

// The input by which the user changes a picture: buttons, keys and the
// shortcuts they make, and moves with a button held (a stroke).
bool changesByInput(QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Drop:
        return true;
    case QEvent::MouseMove: return static_cast<QMouseEvent *>(e)->buttons() != Qt::NoButton;
    default: return false;
    }
}

}  // namespace

bool PictolApp::eventFilter(QObject *watched, QEvent *e)
{
    // The print dialog is not modal (the user may look at the picture, move
    // it in the view, use the other dialogs), but the picture it prints does
    // not change while it is open: the window's buttons, keys and menus take
    // nothing, and a click in the window brings the dialog to the front.
    // Mended: a click meant for the dialog's OK reached the canvas below it
    // and painted a dot into the picture about to be printed.
    if (printDialog && printDialog->isVisible() && changesByInput(e)) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            if (e->type() == QEvent::ShortcutOverride) e->accept();  // no shortcut of the window either
            if (e->type() == QEvent::MouseButtonPress) {
                printDialog->raise();
                printDialog->activateWindow();
            }
            return true;
        }
    }
    if (e->type() == QEvent::Hide && watched->isWidgetType()) returnFocusAfter(static_cast<QWidget *>(watched));
    if (e->type() != QEvent::ShortcutOverride) return QWidget::eventFilter(watched, e);
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != this) return false;
    const bool numberField = qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractSpinBox *>(w->parentWidget());
    if (!numberField) return false;
    const auto *key = static_cast<QKeyEvent *>(e);
    const QKeyCombination combo = key->keyCombination();
    return combo == QKeyCombination(Qt::ControlModifier, Qt::Key_Z) ||
           combo == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
}

void PictolApp::runKey(const keys::Row &row, QPoint pointer, const QRect &brushRect)
{
    using keys::Action;
    const int px = pointer.x(), py = pointer.y();
    Layer *current = doc->currentLayer();
    switch (row.action) {
    case Action::Nothing: break;
    case Action::ToggleZoom1Restore: view->scale1toggle(false, true, px, py); break;
    case Action::ToggleZoom1: view->scale1toggle(false, false, px, py); break;
    case Action::Zoom: view->scale(row.value, row.value, false, px, py); break;
    case Action::ToggleAspectDraw:
        // Choice: the box is clicked, not only toggled, so that both of the
        // common panel's signals go out as after a click on it (the drawing
        // aspect follows the box); a toggle alone left the aspect as it was.
        commonProp->cbDrawAspect->click();
        break;
    case Action::Tool: drawToolBar->setCurrentTool(toolAt(row.value), true); break;
    case Action::ToggleBrush: penBrushUtil->toggleBrush(); break;
    case Action::CommitAndNextLayer:
        commitSelection(doc);
        doc->selectLayer(doc->currentIndex() + 1);
        break;
    case Action::OneShot:
        // the transform runs directly, not through the tool bar; in stamp
        // mode it turns the brush, whose place is then drawn again
        if (ToolBase *t = toolAt(row.value)) t->runOnce();
        if (brushProp->stampChecked()) doc->refreshRect(brushRect);
        break;
    case Action::RectangleVariant:
        drawToolBar->setCurrentTool(rectangleTool, true);
        drawToolBar->changeTool(rectangleTool);
        break;
    case Action::ToggleStamp: brushProp->stampCheck()->toggle(); break;
    case Action::TransformDialog:
        dialogResize->ShowDialog(current);
        dialogResize->setDialogMode(0);
        drawToolBar->setCurrentTool(transformTool, true);
        break;
    case Action::SwapColours: penBrushUtil->swapColors(); break;
    case Action::MoveLayerDown: layerSelDlg->moveLayerDown(); break;
    case Action::MoveLayerUp: layerSelDlg->moveLayerUp(); break;
    case Action::NextLayer: doc->selectLayer(doc->currentIndex() + 1); break;
    case Action::PreviousLayer: doc->selectLayer(doc->currentIndex() - 1); break;
    case Action::IncreaseLineSize: penBrushUtil->increaseLineSize(); break;
    case Action::DecreaseLineSize: penBrushUtil->decreaseLineSize(); break;
    case Action::DeleteLayer:
        // the main layer cannot be removed: nothing is recorded for it
        if (current && current->kind() != Layer::kMain && doc->currentIndex() > 0) {
            doc->putUndo(kChangeRemoveLayer);
            doc->deleteLayer(doc->currentIndex());
        }
        break;
    case Action::PreviousBrush:
        brushList->selectBrushUp();
        setFocus();
        break;
    case Action::NextBrush:
        brushList->selectBrushDown();
        setFocus();
        break;
    case Action::TabPage: toolTab->setCurrentIndex(row.value); break;
    case Action::PalettePrevious:
    case Action::PaletteNext: {
        // The image's colour count, a true-colour image's too (its number of
        // colours when 256 or fewer). Mend for F11 as for F12 with none: no
        // step, since the position before the first of no colours is -1,
        // which names no cell of the palette page.
        const int count = current ? current->image().colorCount() : 0;
        if (count <= 0) break;
        const int p = colPalette->currentPos();
        if (row.action == Action::PalettePrevious)
            colPalette->setColorPos(p <= 0 ? count - 1 : p - 1);
        else
            colPalette->setColorPos((p + 1) % count);
        break;
    }
    }
}
