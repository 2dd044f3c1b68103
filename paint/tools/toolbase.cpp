/*
 * Gives tools their default behaviour, so that a derived tool overrides only the events it needs.
 * Most event handlers are empty; the rest keep small pieces of state, such as the active flag and
 * the zoom factors. The zoom stored by zoomChanged is what drawPointer later uses to size the
 * crosshair, so it must be current before the pointer is drawn. Requests for the option panel pass
 * through the PropObject handle, which decides whether the panel may appear.
 */
#include "toolbase.h"

#include "windowservices.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The panel is only borrowed: nothing here deletes it, so it must outlive its use through this
// handle.
PropObject::PropObject(QWidget *panel) : hasPanel(panel != nullptr), panel_(panel) {}

void PropObject::showPanel()
{
    if (!hasPanel || !panelWanted) return;
    panel_->show();
    emit shown();
}

// Does not look at panelWanted, so setPanelVisible can clear the flag first and still get the
// panel hidden.
void PropObject::hidePanel()
{
    if (!hasPanel) return;
    panel_->hide();
    emit hidden();
}

void PropObject::setPanelVisible(bool visible)
{
    // Stored before the call below because showPanel tests it. Once false, later showPanel calls
    // do nothing until this is called with true.
    panelWanted = visible;
    if (visible)
        showPanel();
    else
        hidePanel();
}

// The tool has no QObject parent, so its creator must see to its deletion. hasProperties_ stays
// false even with a handle given here; setPropObject is what sets it from the pointer.
ToolBase::ToolBase(int kind, PropObject *props) : QObject(nullptr), kind_(kind), propObject_(props) {}

ToolBase::~ToolBase() = default;

// --- the default operations ---

void ToolBase::activate() { active = true; }
void ToolBase::deactivate() { active = false; }
void ToolBase::resetState() {}

void ToolBase::zoomChanged(double zx, double zy)
{
    // The old factors must be saved before they are overwritten. Going from 1 to 4 leaves
    // prevZoomX 1, zoomX 4 and invZoomX 0.25; both new factors must be non-zero.
    prevZoomX = zoomX;
    prevZoomY = zoomY;
    zoomX = zx;
    zoomY = zy;
    invZoomX = 1.0 / zx;
    invZoomY = 1.0 / zy;
}

void ToolBase::runOnce() {}
void ToolBase::mousePress(QMouseEvent *, QPainter *) {}
void ToolBase::mouseRelease(QMouseEvent *, QPainter *) {}
void ToolBase::mouseMove(QMouseEvent *, QPainter *) {}
void ToolBase::mouseDoubleClick(QMouseEvent *, QPainter *) {}
void ToolBase::keyPress(QKeyEvent *, QPainter *) {}
void ToolBase::keyRelease(QKeyEvent *, QPainter *) {}

namespace {

// Two cursors are the same when their shapes are, and for pixmap cursors
// when their pixmaps are.
bool sameCursor(const QCursor &a, const QCursor &b)
{
    if (a.shape() != b.shape()) return false;
    if (a.shape() != Qt::BitmapCursor) return true;
    // Cache keys are compared instead of pixels, which is cheap; two pixmaps built separately with
    // equal pixels count as different.
    return a.pixmap().cacheKey() == b.pixmap().cacheKey() && a.hotSpot() == b.hotSpot();
}

}  // namespace

void ToolBase::crosshairBars(int x, int y, double zx, double zy, int w, int h, QRect bars[4])
{
    // Picture cell under the pointer. The bars leave one cell free on each side of it: at (10,
    // 10), zoom 4 and an 80 x 40 view, the cell is (2, 2), the left bar is 5 wide from 0, and the
    // right bar starts at 16 and is 65 wide.
    const double fx = std::floor(x / zx), fy = std::floor(y / zy);
    const int cellH = int(std::ceil(zy)) + 1, cellW = int(std::ceil(zx)) + 1;
    const int r = int(std::ceil((fx + 2) * zx));
    const int b = int(std::ceil((fy + 2) * zy));
    bars[0] = QRect(0, int(fy * zy), int(std::ceil((fx - 1) * zx)) + 1, cellH);
    bars[1] = QRect(r, int(fy * zy), w + 1 - r, cellH);
    bars[2] = QRect(int(std::ceil(fx * zx)), 0, cellW, int(std::ceil((fy - 1) * zy)) + 1);
    bars[3] = QRect(int(std::ceil(fx * zx)), b, cellW, h + 1 - b);
}

void ToolBase::drawPointer(QPainter *viewPainter, int x, int y)
{
    if (!viewPainter) return;
    // Null when the painter draws on something other than a widget; the cursor is then left alone
    // but the crosshair is still drawn.
    QWidget *widget = dynamic_cast<QWidget *>(viewPainter->device());
    if (!windowServices().crosshairView()) {
        // Compared first so that repeated pointer drawing does not set the same cursor again.
        if (widget && !sameCursor(widget->cursor(), cursor_)) widget->setCursor(cursor_);
        return;
    }
    const QSize shown = windowServices().displaySize();
    if (widget && widget->cursor().shape() != Qt::BlankCursor) widget->setCursor(QCursor(Qt::BlankCursor));
    // Only the brush is set, so the outline uses the caller's pen, and the brush stays changed on
    // the painter afterwards.
    viewPainter->setBrush(QBrush(QColor(128, 128, 255), Qt::SolidPattern));
    QRect bars[4];
    crosshairBars(x, y, zoomX, zoomY, shown.width(), shown.height(), bars);
    for (const QRect &r : bars) viewPainter->drawRect(r.x(), r.y(), r.width(), r.height());
}

void ToolBase::beforeRefresh(QPainter *) {}
void ToolBase::afterRefresh(QPainter *) {}
bool ToolBase::switchVariant(int) { return false; }
QPixmap ToolBase::currentIcon() { return icon; }

void ToolBase::showProperties(bool show)
{
    if (!propObject_) return;
    if (show)
        propObject_->showPanel();
    else
        propObject_->hidePanel();
}

void ToolBase::setShown(bool) {}
void ToolBase::repaint(QPainter *) {}
void ToolBase::drawViewContents(QPainter *, int, int, int, int) {}
void ToolBase::enterEvent(QEvent *) { pointerInside_ = true; }
void ToolBase::leaveEvent(QEvent *) { pointerInside_ = false; }
void ToolBase::hideOutline(QPainter *) {}

// --- accessors ---

void ToolBase::setIcon(const QPixmap &pixmap, const QString &toolName)
{
    icon = pixmap;
    name = toolName;
}

void ToolBase::setIcons(const QPixmap &pixmap, const QPixmap &variantPixmap)
{
    icon = pixmap;
    variantIcon = variantPixmap;
}

void ToolBase::setAspect(double ax, double ay)
{
    aspectX = ax;
    aspectY = ay;
}

void ToolBase::setPropObject(PropObject *props)
{
    // The previous handle is not deleted; the flag is kept in step with the new pointer.
    propObject_ = props;
    hasProperties_ = props != nullptr;
}

void ToolBase::setPropertiesAllowed(bool on)
{
    if (propObject_) propObject_->setPanelVisible(on);
}

void ToolBase::activateSlot() { emit activated(this); }
void ToolBase::activateSlotDouble() { emit activatedDouble(this); }

// --- rectangle helpers ---

QRect ToolBase::rectFromCorners(QPoint p1, QPoint p2)
{
    const int l = std::min(p1.x(), p2.x()), t = std::min(p1.y(), p2.y());
    // The far corner is excluded: (2, 3) and (5, 9) give a 3 x 6 rectangle at (2, 3), and equal
    // points give an empty one.
    return QRect(l, t, std::max(p1.x(), p2.x()) - l, std::max(p1.y(), p2.y()) - t);
}

QRect ToolBase::squareFromCorners(QPoint p1, QPoint p2, double ax, double ay)
{
    // The larger distance sets the size and p1 stays the fixed corner. For p1 (10, 10), p2 (4,
    // 13), ax 1 and ay 2, m is 6, giving a 6 x 3 rectangle at (4, 10). The aspect factors must be
    // non-zero.
    const int m = std::max(std::abs(p2.x() - p1.x()), std::abs(p2.y() - p1.y()));
    const int w = int(m / ax), h = int(m / ay);
    const int left = p1.x() <= p2.x() ? p1.x() : p1.x() - w;
    const int top = p1.y() <= p2.y() ? p1.y() : p1.y() - h;
    return QRect(left, top, w, h);
}

QRect ToolBase::circleRect(QPoint c, QPoint p, double ax, double ay)
{
    const int dx = c.x() - p.x(), dy = c.y() - p.y();
    // The radius is cut to a whole number before the aspect is applied: c (10, 10) and p (13, 14)
    // give 5, so at aspect 1 the rectangle is 10 x 10 at (5, 5).
    const int r = int(std::sqrt(float(dx * dx + dy * dy)));
    const int rx = int(r / ax), ry = int(r / ay);
    return QRect(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
}

QRect ToolBase::centeredRect(QPoint c, QPoint q)
{
    // Mirrors q through c: c (10, 10) and q (13, 14) give (7, 6) and a 6 x 8 rectangle. When q
    // lies left of or above c the size is negative, which normalized() turns round.
    const int mx = 2 * c.x() - q.x(), my = 2 * c.y() - q.y();
    return QRect(mx, my, q.x() - mx, q.y() - my).normalized();
}
