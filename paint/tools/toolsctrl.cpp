/*
 * Stands between the view and the current tool, passing on mouse, key, paint and settings events
 * according to the tool's kind. Handlers that work on the layer begin with fetchLayer(), which
 * renews the pointer that the helpers read, and give up when there is none. Input calls to drawing
 * and interactive tools run inside a ToolPainter, which opens the layer's draw mask for that one
 * call. setTool() and leave() bracket a tool's time as the current one; zoom and aspect are stored
 * here so that a tool picked later still receives them.
 */
#include "toolsctrl.h"

#include "canvasdraw.h"
#include "drawhelper.h"
#include "iconpath.h"
#include "layer.h"
#include "pictoldoc.h"
#include "toolbase.h"
#include "windowservices.h"

#include <QtGui/QBitmap>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

// The painter a tool draws with: open on the current layer's draw mask for
// one operation (or the one already open there), prepared by the controller
// and known to the draw engine while it is open.
class ToolsCtrl::ToolPainter {
public:
    // Ends in one of three states: no painter, a borrowed one or an owned one. get() returns null
    // in the first case, for example without a mask, so tools can be handed a null painter.
    ToolPainter(ToolsCtrl *ctrl, bool reuse) : ctrl_(ctrl)
    {
        QBitmap *mask = ctrl->layer ? ctrl->layer->drawMask() : nullptr;
        if (!mask || mask->isNull()) return;
        // A pixmap takes only one active painter at a time. A nested call therefore borrows the
        // open painter when reuse is set and it belongs to this same mask, and otherwise goes
        // without.
        if (mask->paintingActive()) {
            if (reuse && ctrl->openPainter_ && ctrl->openPainter_->device() == mask) {
                p_ = ctrl->openPainter_;
                ctrl->preparePainter(p_);
            }
            return;
        }
        own_ = new QPainter(mask);
        p_ = own_;
        ctrl->preparePainter(p_);
        // The former painter is kept so that the destructor can restore it, which lets painters on
        // different masks nest.
        previous_ = ctrl->openPainter_;
        ctrl->openPainter_ = p_;
        PictolDraw::setBitmapPainter(p_);
    }
    ~ToolPainter()
    {
        // A borrowed painter leaves own_ null, so it is neither ended nor deleted here; the
        // ToolPainter that opened it does that.
        if (!own_) return;
        if (own_->isActive()) own_->end();  // a tool that removes the layer ends it first
        delete own_;
        ctrl_->openPainter_ = previous_;
        PictolDraw::setBitmapPainter(previous_);
    }
    QPainter *get() const { return p_; }

private:
    ToolsCtrl *ctrl_;
    QPainter *p_ = nullptr;
    QPainter *own_ = nullptr;
    QPainter *previous_ = nullptr;
};

namespace {

inline int viewX(const QMouseEvent *e) { return int(e->position().x()); }
inline int viewY(const QMouseEvent *e) { return int(e->position().y()); }

}  // namespace

ToolsCtrl::ToolsCtrl(DrawHelper *helper, PictolDoc *d, PictolDraw *dr)
    : QObject(nullptr), drawHelper(helper), doc(d), draw(dr)
{
    const QPixmap picker(iconFilePath("color-picker"));
    pickCursor = picker.isNull() ? QCursor(Qt::CrossCursor) : QCursor(picker, 0, 15);
}

ToolsCtrl::~ToolsCtrl() = default;

bool ToolsCtrl::fetchLayer()
{
    // The current layer can change between events, so the pointer is looked up again rather than
    // trusted from the previous one.
    layer = doc ? doc->currentLayer() : nullptr;
    return layer != nullptr;
}

void ToolsCtrl::preparePainter(QPainter *p)
{
    if (!p || !fetchLayer()) return;
    // The mask holds one bit per pixel, so the copies of pen and brush keep their width and style
    // but draw in color1, the set bit. The shift below turns document positions into mask
    // positions: with the layer's left edge at 30, x = 42 lands in mask column 12.
    QPen pn = pen;
    pn.setColor(Qt::color1);
    QBrush br = brush;
    br.setColor(Qt::color1);
    p->setPen(pn);
    p->setBrush(br);
    // set, not added: a painter already open on the mask is prepared again
    p->setTransform(QTransform::fromTranslate(-layer->rect().left(), -layer->rect().top()));
}

void ToolsCtrl::lastViewPos(int *x, int *y) const
{
    if (x) *x = lastViewX;
    if (y) *y = lastViewY;
}

void ToolsCtrl::setPropertiesAllowed(PropObject *props, bool on)
{
    // A panel that does not belong to the current tool is ignored.
    if (current && current->propObject() == props) current->setPropertiesAllowed(on);
}

// --- the current tool ---

void ToolsCtrl::setTool(ToolBase *tool)
{
    if (!fetchLayer()) {
        if (tool) tool->deactivate();
        engaged = false;
        return;
    }
    if (!tool) {
        current = nullptr;
        return;
    }
    // A one-shot tool runs and is done, so the current tool stays in place and is not left.
    if (tool->kind() == kOneShotTool) {
        if (sendEvents) tool->runOnce();
        return;
    }
    if (tool->kind() == kDrawingTool && drawHelper) drawHelper->resetRefreshRects();
    // leave() works on current, so it has to run before the new tool is stored. Its unsetCur also
    // has to go out before the setCur below, or it would undo the new cursor.
    if (current) leave();
    current = tool;
    emit setCur(tool->cursor());
    // Zoom and aspect changes are forwarded to the current tool alone, so a newly picked one gets
    // the stored values here, before activate() runs.
    tool->zoomChanged(zoomX, zoomY);
    tool->setAspect(aspectX, aspectY);
    tool->setShown(true);
    emit setAutoScroll(tool->autoScroll());
    engaged = true;
    tool->activate();
    if (tool->hasProperties()) tool->showProperties(true);
}

void ToolsCtrl::leave()
{
    if (!engaged) return;
    // The outline is removed first, while current still points to the tool that drew it.
    hideOutlineSlot();
    emit unsetCur();
    if (current) {
        current->deactivate();
        current->setShown(false);
        if (current->hasProperties()) current->showProperties(false);
    }
    current = nullptr;
    engaged = false;
    emit setAutoScroll(false);
}

// --- input ---

void ToolsCtrl::hideOutlineSlot()
{
    if (!fetchLayer()) return;
    if (current && current->kind() == kDrawingTool) {
        ToolPainter tp(this, false);
        current->hideOutline(tp.get());
    }
}

void ToolsCtrl::mousePressSlot(QMouseEvent *e)
{
    if (!e || !fetchLayer()) return;
    const int x = viewX(e), y = viewY(e);
    // Exactly Shift with the left button alone picks a colour, and the tool never sees that press.
    if (e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton && e->modifiers() == Qt::ShiftModifier) {
        pickColor(x, y);
        return;
    }
    if (current) {
        if (current->kind() == kDrawingTool) {
            emit drawStarted();
            ToolPainter tp(this, false);
            // A drawing tool gets the press only inside the layer; an interactive tool gets it
            // anywhere. At zoom 4, view x 43 is tested as pixel 10.
            if (layer->rect().contains(int(x / zoomX), int(y / zoomY)) && sendEvents) current->mousePress(e, tp.get());
        } else if (current->kind() == kInteractiveTool && sendEvents) {
            // Reuse is allowed for this call alone, so a press that arrives while an earlier call
            // still has its painter open on the mask can draw with that painter.
            ToolPainter tp(this, true);
            current->mousePress(e, tp.get());
        }
    }
    if (e->button() == Qt::MiddleButton) {
        panStartX = x;
        panStartY = y;
        panning = true;
        QCursor sizeAll(Qt::SizeAllCursor);
        emit setCur(sizeAll);
    }
}

void ToolsCtrl::mouseMoveSlot(QMouseEvent *e)
{
    if (!e || !fetchLayer()) return;
    lastViewX = viewX(e);
    lastViewY = viewY(e);
    const int cx = int(lastViewX / zoomX), cy = int(lastViewY / zoomY);
    // Everything below runs once per image pixel, not per view pixel: at zoom 8, view positions 80
    // to 87 all give cell 10.
    if (cx == lastCellX && cy == lastCellY) return;
    lastCellX = cx;
    lastCellY = cy;
    emit coordsPos(cx, cy);
    int mx = cx, my = cy;
    if (drawHelper) drawHelper->mapToLayer(cx, cy, &mx, &my);
    if (layer->rect().contains(mx, my))
        emitPixelColor(lastViewX, lastViewY);
    else
        emit showSize(layer->rect());
    if (current) {
        if (sendEvents) {
            // The outline position is frozen while events are switched off, so the pointer keeps
            // being drawn where the tool last followed it.
            outlineX = lastViewX;
            outlineY = lastViewY;
        }
        if (current->kind() == kDrawingTool) {
            ToolPainter tp(this, false);
            if (sendEvents) {
                // refreshPointer() skips the pointer while this is false, so a repaint set off by
                // the tool's own move handling does not draw it.
                pointerVisible = false;
                current->mouseMove(e, tp.get());
                pointerVisible = true;
            }
        } else if (current->kind() == kInteractiveTool) {
            if (sendEvents) {
                pointerVisible = false;
                ToolPainter tp(this, false);
                current->mouseMove(e, tp.get());
            }
            pointerVisible = true;
        }
    }
    if (panning) {
        // The scroll runs against the drag: a pointer 10 pixels right of the start point asks for
        // a scroll of -10.
        emit scrollBySig(panStartX - viewX(e), panStartY - viewY(e));
        // the view scrolled so that the pointer stands over the start point
        // again: that is the pixel the next move is compared with
        lastCellX = int(panStartX / zoomX);
        lastCellY = int(panStartY / zoomY);
    }
    // The crosshair is painted in drawViewContentsSlot(), so the layer is refreshed to show it at
    // the new position.
    if (windowServices().crosshairView() && doc) doc->refreshCurrentLayer();
}

void ToolsCtrl::mouseReleaseSlot(QMouseEvent *e)
{
    if (!e || !fetchLayer()) return;
    if (current && (current->kind() == kDrawingTool || current->kind() == kInteractiveTool)) {
        // There is no bounds test here, unlike in the press, so a stroke begun inside the layer
        // also gets its release when the pointer has left it.
        ToolPainter tp(this, false);
        if (sendEvents) current->mouseRelease(e, tp.get());
    }
    if (panning) {
        panning = false;
        emit unsetCur();
    }
}

void ToolsCtrl::mouseDoubleClickSlot(QMouseEvent *e)
{
    if (!e || !fetchLayer()) return;
    if (!current || current->kind() != kDrawingTool) return;
    ToolPainter tp(this, false);
    if (layer->rect().contains(int(viewX(e) / zoomX), int(viewY(e) / zoomY)) && sendEvents)
        current->mouseDoubleClick(e, tp.get());
}

void ToolsCtrl::clearDrawMask()
{
    QBitmap *mask = layer ? layer->drawMask() : nullptr;
    // A pixmap cannot be filled while a painter is open on it. Callers therefore clear the mask
    // before they create their ToolPainter.
    if (!mask || mask->isNull() || mask->paintingActive()) return;
    mask->fill(Qt::color0);
    if (draw) draw->refreshDirectDraw(layer->rect(), true, true, false);
}

void ToolsCtrl::keyPressSlot(QKeyEvent *e)
{
    if (!e || !fetchLayer()) return;
    const int key = e->key();
    // Shift is taken out so that only the other held modifiers count: Shift alone starts pick
    // mode, Shift with just Control or just Alt does not.
    const Qt::KeyboardModifiers others = e->modifiers() & ~Qt::KeyboardModifiers(Qt::ShiftModifier);
    if (key == Qt::Key_Shift && others != Qt::ControlModifier && others != Qt::AltModifier) {
        pickMode = true;
        emit setCur(pickCursor);
        if (!current) return;
        if (current->kind() == kDrawingTool) {
            current->setShiftDown(true);
            clearDrawMask();
        }
    } else if (key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta) {
        // Adding one of these keys to a held Shift cancels pick mode, and the cursor goes back
        // before the key reaches the tool.
        if (pickMode) {
            pickMode = false;
            emit unsetCur();
            emit clearSize();
        }
    } else if (key == Qt::Key_Space) {
        if (current && current->kind() == kDrawingTool) clearDrawMask();
        // A key event is handled here without a pointer position, so the colour is taken where the
        // last mouse move was seen.
        pickColor(lastViewX, lastViewY);
    }
    if (!current) return;
    if (current->kind() == kDrawingTool) {
        ToolPainter tp(this, false);
        // For drawing tools the arrow keys scroll the view by 20 pixels and are not passed on;
        // interactive tools receive them like other keys.
        switch (key) {
        case Qt::Key_Left: emit scrollBySig(-20, 0); break;
        case Qt::Key_Right: emit scrollBySig(20, 0); break;
        case Qt::Key_Up: emit scrollBySig(0, -20); break;
        case Qt::Key_Down: emit scrollBySig(0, 20); break;
        default:
            if (sendEvents) current->keyPress(e, tp.get());
            break;
        }
    } else if (current->kind() == kInteractiveTool) {
        ToolPainter tp(this, false);
        if (sendEvents) current->keyPress(e, tp.get());
    }
}

void ToolsCtrl::keyReleaseSlot(QKeyEvent *e)
{
    if (!e || !fetchLayer()) return;
    if (e->key() == Qt::Key_Shift) {
        pickMode = false;
        emit unsetCur();
        emit clearSize();
        if (!current) return;
        // Undoes the setShiftDown(true) of the key press, before the tool gets the release itself.
        if (current->kind() == kDrawingTool) current->setShiftDown(false);
    }
    if (current && (current->kind() == kDrawingTool || current->kind() == kInteractiveTool)) {
        ToolPainter tp(this, false);
        if (sendEvents) current->keyRelease(e, tp.get());
    }
}

void ToolsCtrl::leaveEventSlot(QEvent *e)
{
    pointerVisible = false;
    if (current) current->leaveEvent(e);
}

void ToolsCtrl::enterEventSlot(QEvent *e)
{
    pointerVisible = true;
    if (current) current->enterEvent(e);
}

// --- the view's paint signals ---

void ToolsCtrl::refreshPointer(QPainter *p)
{
    // Three conditions must hold: a tool is engaged, the pointer is over the view and no move is
    // being handled at this moment.
    if (engaged && pointerVisible && current) current->drawPointer(p, outlineX, outlineY);
}

void ToolsCtrl::beforeRefreshSlot(QPainter *p)
{
    refreshPointer(p);
    if (current) current->beforeRefresh(p);
}

void ToolsCtrl::afterRefreshSlot(QPainter *p)
{
    refreshPointer(p);
    if (current) current->afterRefresh(p);
}

void ToolsCtrl::repaintSlot(QPainter *)
{
    if (!fetchLayer()) return;
    if (!current || current->kind() != kDrawingTool) return;
    // The view's painter is left unused, because a drawing tool repaints into the draw mask.
    ToolPainter tp(this, false);
    if (sendEvents) current->repaint(tp.get());
}

void ToolsCtrl::drawViewContentsSlot(QPainter *p, int x, int y, int w, int h)
{
    if (!fetchLayer() || !current) return;
    current->drawViewContents(p, x, y, w, h);
    // The crosshair ignores pointerVisible, so it is drawn even during a move or with the pointer
    // outside the view.
    if (windowServices().crosshairView()) current->drawPointer(p, outlineX, outlineY);
}

// --- settings ---

void ToolsCtrl::slotZoomChanged(double zx, double zy)
{
    // Both factors divide view positions throughout this class, so they must not be zero.
    zoomX = zx;
    zoomY = zy;
    if (current) current->zoomChanged(zx, zy);
}

void ToolsCtrl::slotAspectChanged(double x, double y)
{
    aspectX = x;
    aspectY = y;
    if (current) current->setAspect(x, y);
}

void ToolsCtrl::brushChgSlot(QBrush b) { brush = b; }
void ToolsCtrl::lineSizeChgSlot(const QPen &p) { pen = p; }
// While this is off, tools get no mouse or key input and one-shot tools do not run. Zoom, aspect,
// enter and leave still reach the current tool.
void ToolsCtrl::setSendEvents(bool on) { sendEvents = on; }

// --- colours ---

bool ToolsCtrl::pixelAt(int vx, int vy, int *type, QRgb *colour, int *index)
{
    // Uses the layer from the last fetchLayer() call. At zoom 2, view x 50 gives pixel 25; if no
    // helper remaps it and the layer starts at 10, image column 15 is read. False means there is
    // no pixel, and the outputs are then untouched.
    if (!layer) return false;
    int x = int(vx / zoomX), y = int(vy / zoomY);
    if (drawHelper) drawHelper->mapToLayer(x, y, &x, &y);
    if (!layer->rect().contains(x, y)) return false;
    x -= layer->rect().left();
    y -= layer->rect().top();
    // The image is checked apart from the layer's rectangle, since the reads below need a position
    // inside the image itself.
    const PictolImage &img = layer->image();
    if (img.isNull() || x < 0 || y < 0 || x >= img.width() || y >= img.height()) return false;
    *type = img.type();
    if (img.type() == kRgb) {
        // RGB rows hold three bytes per pixel, so column 15 starts at byte 45.
        const uint8 *p = img.scanLine(y) + 3 * x;
        *colour = qRgb(p[0], p[1], p[2]);
        *index = 0;
    } else if (img.type() == kIndexed) {
        *index = img.pixelIndex(x, y);
        *colour = img.colorTable()[*index];
    }
    return true;
}

void ToolsCtrl::emitPixelColor(int vx, int vy)
{
    int type = -1, index = 0;
    QRgb c = 0;
    // The last signal argument is 0 for an RGB pixel and the index plus one for an indexed one, so
    // colour 0 of the table arrives as 1 and is not mistaken for RGB.
    if (!pixelAt(vx, vy, &type, &c, &index)) return;
    if (type == kRgb)
        emit curRGB(uchar(qRed(c)), uchar(qGreen(c)), uchar(qBlue(c)), 0);
    else if (type == kIndexed)
        emit curRGB(uchar(qRed(c)), uchar(qGreen(c)), uchar(qBlue(c)), index + 1);
}

void ToolsCtrl::pickColor(int vx, int vy)
{
    int type = -1, index = 0;
    QRgb c = 0;
    // An RGB pixel sends its colour and an indexed one its plain table index, without the added
    // one of emitPixelColor(). Outside the layer nothing is sent and the chosen colour stays.
    if (!pixelAt(vx, vy, &type, &c, &index)) return;
    if (type == kRgb)
        emit setColorSig(c);
    else if (type == kIndexed)
        emit setColorSigIndx(index);
}
