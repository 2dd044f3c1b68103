/*
 * Paces random painting around the pointer with a timer instead of with pointer moves. Mouse
 * events store the position in image pixels and start or stop the timer; each timeout works around
 * the latest stored position, so a pointer held still keeps painting. The constructor ties the
 * timer to one of two workers: one paints buffered dots into the draw mask, the other swaps image
 * pixels and marks them in that mask, and both then have the draw helper refresh the area. A press
 * must come first, since it supplies the button, dot size and protected colours that the workers
 * read.
 */
#include "spraytool.h"

#include "drawhelper.h"
#include "iconpath.h"
#include "layer.h"
#include "pictoldoc.h"
#include "toolpanels.h"

#include <QtCore/QTimer>
#include <QtGui/QBitmap>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <qbase/random.h>

namespace {

// Shared by both instances, which are never current together: the
// airbrush's point buffer and the count of moves since the timer was last
// started.
QPoint sprayBuffer[SprayTool::kBufferSize];
int bufferCount = 0;
int moveCount = 0;

// Divides the zoom out of a view position and cuts toward zero: x 205 at zoom 2 gives image pixel
// 102.
QPoint eventPoint(const QMouseEvent *e, double zx, double zy)
{
    return QPoint(int(e->position().x() / zx), int(e->position().y() / zy));
}

}  // namespace

SprayTool::SprayTool(DrawHelper *h, int kind, int type, PictolDoc *d, PropObject *props)
    : ToolBase(kind, props), timer(new QTimer(this)), type_(type), drawHelper(h), doc(d)
{
    cursor_ = QCursor(Qt::ArrowCursor);
    setIcon(QPixmap(iconFilePath(type == 1 ? "draw-smudge" : "draw-airbrush")), tr("Spray Tool"));
    if (type == 1)
        connect(timer, &QTimer::timeout, this, &SprayTool::mixPoints);
    else
        connect(timer, &QTimer::timeout, this, &SprayTool::drawPoints);
    if (props) {
        setHasProperties(true);
        // Stays null when the properties hold another kind of widget; both workers then return
        // without painting.
        sprayPanel = qobject_cast<SprayPropWid *>(props->widget());
        if (sprayPanel) {
            // Choice between the two descriptions of the spray panel's start:
            // both the points and the radius start at 30, as the tool's own
            // description says, so a user of the spray tool sees 30 points
            // (the panel's form alone would start the points at 1).
            sprayPanel->setNumPoints(30);
            sprayPanel->setRadius(30);
        }
    }
    setAutoScroll(false);
}

// The timer is also a child of this object; deleting it here takes it off the parent's list, so it
// is not deleted twice.
SprayTool::~SprayTool() { delete timer; }

void SprayTool::sprayAspect(double *ax, double *ay) const
{
    *ax = doc ? doc->aspectX() : 1.0;
    *ay = doc ? doc->aspectY() : 1.0;
    // The tool's own aspect steps in only when the document's is 1 in both directions.
    if (*ax == 1.0 && *ay == 1.0) {
        *ax = aspectX;
        *ay = aspectY;
    }
}

// Makes one attempt at a random point around the pointer and returns false when it falls outside
// the circle, leaving out untouched; callers must then try again.
bool SprayTool::choosePoint(int radius, bool fromCentre, double ax, double ay, QPoint *out) const
{
    const int R = std::max(1, radius);
    const int h = R / 2;
    if (fromCentre) {
        // Angle in tenths of a degree plus a uniform distance: radius 30 gives distances 0 to 14,
        // and as each distance is equally likely, dots crowd toward the centre.
        const double angle = double(qbase::qRandom() % 3600) * M_PI / 1800;
        const int d = int(qbase::qRandom() % R) / 2;
        *out = QPoint(sprayX + int(int(d / ax) * std::sin(angle)), sprayY + int(int(d / ay) * std::cos(angle)));
        return true;
    }
    // The floor of 1 keeps radius 1 usable: h is 0 there, and without it even the offset 0, 0
    // would be rejected and the retry loops would not end. For radius 30 the limit is 225, so -15,
    // 0 is rejected and 14, 5 (221) is accepted.
    const int r2 = std::max(1, h * h);
    const int a = int(qbase::qRandom() % R) - h;
    const int b = int(qbase::qRandom() % R) - h;
    if (a * a + b * b >= r2) return false;
    *out = QPoint(sprayX + int(a / ax), sprayY + int(b / ay));
    return true;
}

void SprayTool::startForTest(QPoint c, int dots, int button)
{
    sprayX = c.x();
    sprayY = c.y();
    dotSize = std::min(dots, 6);
    lastButton = button;
    if (Layer *l = doc ? doc->currentLayer() : nullptr) protectedColors = l->protectedColors();
}

// --- input ---

void SprayTool::mousePress(QMouseEvent *e, QPainter *p)
{
    const QPoint pt = eventPoint(e, zoomX, zoomY);
    sprayX = pt.x();
    sprayY = pt.y();
    // A second button pressed during a spray moves the centre but must not replace lastButton,
    // which picks the colour until the release.
    if (spraying) return;
    lastButton = e->button();
    if (lastButton == Qt::MiddleButton) return;
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l) return;
    spraying = true;
    protectedColors = l->protectedColors();
    // A width of 0 or 1 gives single dots; 2 to 6 choose the dot shapes in drawPoints.
    dotSize = std::min(p ? p->pen().width() : 0, 6);
    timer->setSingleShot(false);
    timer->start(kIntervalMs);
    ++starts;
}

void SprayTool::mouseMove(QMouseEvent *e, QPainter *)
{
    const QPoint pt = eventPoint(e, zoomX, zoomY);
    sprayX = pt.x();
    sprayY = pt.y();
    if (!spraying) {
        if (doc) doc->refreshCurrentLayer();
        moveCount = 0;
        return;
    }
    // Every hundredth move during a spray starts the interval afresh.
    if (++moveCount >= 100) {
        moveCount = 0;
        timer->start(kIntervalMs);
        ++starts;
    }
}

void SprayTool::mouseRelease(QMouseEvent *e, QPainter *)
{
    const QPoint pt = eventPoint(e, zoomX, zoomY);
    sprayX = pt.x();
    sprayY = pt.y();
    if (!spraying) return;
    spraying = false;
    timer->stop();
    const int x0 = sprayX - 15, y0 = sprayY - 15;
    if (type_ == 0)
        drawHelper->refreshDirectDraw(x0, y0, 30, 30, lastButton == Qt::LeftButton, true, true);
    else
        drawHelper->refreshImageDraw(x0, y0, 30, 30, true);
}

// --- the airbrush ---

void SprayTool::flushBuffer(QPainter *p)
{
    if (bufferCount > 0) p->drawPoints(sprayBuffer, bufferCount);
    bufferCount = 0;
}

// Maps the point to the layer, scales it by the document's aspect and stores it. Flushing as soon
// as the buffer fills keeps bufferCount below kBufferSize on entry, so the write stays in range:
// 150 dots of size 6 make 1350 points, drawn as 1000 and then 350.
void SprayTool::bufferPoint(QPainter *p, int x, int y)
{
    int mx, my;
    drawHelper->mapToLayer(x, y, &mx, &my);
    sprayBuffer[bufferCount++] = QPoint(int(mx * doc->aspectX()), int(my * doc->aspectY()));
    if (bufferCount == kBufferSize) flushBuffer(p);
}

void SprayTool::drawPoints()
{
    bufferCount = 0;
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l || !sprayPanel || !l->rect().contains(sprayX, sprayY)) return;
    QBitmap *mask = l->drawMask();
    // A paint device takes one painter at a time, so a firing that finds the mask in use is
    // dropped.
    if (!mask || mask->isNull() || mask->paintingActive()) return;
    double ax, ay;
    sprayAspect(&ax, &ay);
    const int R = sprayPanel->radius(), h = R / 2;
    const bool fromCentre = sprayPanel->fromCenter();
    const int n = sprayPanel->numPoints();
    {
        // The inner block ends this painter before the refresh below works with the mask.
        QPainter p(mask);
        p.setPen(QPen(Qt::color1, 0));
        p.translate(-l->boundingRect().topLeft());
        for (int i = 0; i < n; ++i) {
            QPoint c;
            // Ends because the offset 0, 0 passes at any radius.
            while (!choosePoint(R, fromCentre, ax, ay, &c)) {
            }
            const int x = c.x(), y = c.y();
            bufferPoint(&p, x, y);
            // Sizes 2 and 3 are a horizontal and a vertical pair, 4 a two by two square, 5 a plus
            // and 6 a full three by three block.
            switch (dotSize) {
            case 2: bufferPoint(&p, x + 1, y); break;
            case 3: bufferPoint(&p, x, y + 1); break;
            case 4:
                bufferPoint(&p, x + 1, y);
                bufferPoint(&p, x, y + 1);
                bufferPoint(&p, x + 1, y + 1);
                break;
            case 5:
                bufferPoint(&p, x + 1, y);
                bufferPoint(&p, x, y + 1);
                bufferPoint(&p, x - 1, y);
                bufferPoint(&p, x, y - 1);
                break;
            case 6:
                bufferPoint(&p, x + 1, y);
                bufferPoint(&p, x, y + 1);
                bufferPoint(&p, x - 1, y);
                bufferPoint(&p, x, y - 1);
                bufferPoint(&p, x - 1, y - 1);
                bufferPoint(&p, x + 1, y + 1);
                bufferPoint(&p, x - 1, y + 1);
                bufferPoint(&p, x + 1, y - 1);
                break;
            default: break;
            }
        }
        flushBuffer(&p);
    }
    drawHelper->refreshDirectDraw(sprayX - h, sprayY - h, 2 * h, 2 * h, lastButton == Qt::LeftButton, true, false);
}

// --- the smudge tool ---

void SprayTool::mixPoints()
{
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l || !sprayPanel || !l->rect().contains(sprayX, sprayY)) return;
    QBitmap *mask = l->drawMask();
    if (!mask || mask->isNull() || mask->paintingActive()) return;
    PictolImage &img = l->image();
    const int W = l->rect().width(), H = l->rect().height();
    const bool indexed = img.type() == 1;
    const bool eightBit = img.depth() == 8;
    double ax, ay;
    sprayAspect(&ax, &ay);
    const double dax = doc->aspectX(), day = doc->aspectY();
    const int R = sprayPanel->radius(), h = R / 2;
    const bool fromCentre = sprayPanel->fromCenter();
    const int n = sprayPanel->numPoints();
    const bool masked = l->hasMask();
    const QImage &shape = l->mask();
    const QPoint origin = l->rect().topLeft();
    auto valueAt = [&](int x, int y) -> unsigned { return indexed ? unsigned(img.pixelIndex(x, y)) : img.pixel(x, y); };
    // Keeps lookups inside the layer. The clamp needs W and H of at least 1, which the earlier
    // test that the layer contains the pointer provides.
    auto limit = [&](QPoint q) { return QPoint(std::clamp(q.x(), 0, W - 1), std::clamp(q.y(), 0, H - 1)); };
    {
        QPainter p(mask);
        p.setPen(QPen(Qt::color1, 0));
        QPoint S(0, 0);
        for (int done = 0; done < n;) {
            const QPoint sl = limit(S);
            int sx, sy;
            drawHelper->mapToLayer(sl.x(), sl.y(), &sx, &sy);
            QPoint D;
            if (!choosePoint(R, fromCentre, ax, ay, &D)) continue;  // a rejected pair: draw again
            if (fromCentre) D -= origin;
            const QPoint dl = limit(D);
            int dx, dy;
            drawHelper->mapToLayer(dl.x(), dl.y(), &dx, &dy);
            // Counted only after a point is accepted, so rejected attempts do not shorten the
            // walk; steps without a swap do count.
            ++done;
            // A source outside the layer's shape can never become a swap:
            // the swap is skipped and the walk goes on from its destination.
            const bool sourceIn = !masked || maskBitAt(shape, sx, sy);
            if (!sourceIn) ++skipped;
            if (sourceIn && (!masked || maskBitAt(shape, dx, dy))) {
                const unsigned v = valueAt(sx, sy), w = valueAt(dx, dy);
                // One protected colour on either side blocks the swap, since both pixels would
                // change. The bound of 256 is tested before the table is indexed.
                const bool isProtected =
                    eightBit && protectedColors && v < 256 && w < 256 && (protectedColors[v] || protectedColors[w]);
                if (!isProtected) {
                    img.setPixel(dx, dy, v);
                    img.setPixel(sx, sy, w);
                    p.drawPoint(int(sx * dax), int(sy * day));
                    p.drawPoint(int(dx * dax), int(dy * day));
                }
            }
            S = D;
        }
    }
    drawHelper->refreshImageDraw(sprayX - h, sprayY - h, 2 * h, 2 * h, false);
}

// --- view ---

QRect SprayTool::viewCircle() const
{
    double ax, ay;
    sprayAspect(&ax, &ay);
    const int R = sprayPanel ? sprayPanel->radius() : 0;
    const int rx = int(R / (2 * ax)), ry = int(R / (2 * ay));
    return QRect(int((sprayX - rx) * zoomX), int((sprayY - ry) * zoomY), int(2 * rx * zoomX), int(2 * ry * zoomY));
}

void SprayTool::drawViewContents(QPainter *viewPainter, int, int, int, int)
{
    if (!pointerIn || !viewPainter) return;
    viewPainter->drawEllipse(viewCircle());
}

// Switches aspect drawing off while this tool is current and remembers whether it was on, for
// deactivate to restore.
void SprayTool::activate()
{
    CommonProp *c = CommonProp::instance();
    aspectWasOn = c && c->cbDrawAspect->isChecked();
    if (aspectWasOn) c->setAspectDraw(false);
}

void SprayTool::deactivate()
{
    if (spraying) {
        // the pointer left the tool with the button still held
        spraying = false;
        timer->stop();
    }
    CommonProp *c = CommonProp::instance();
    // Restores only what activate switched off; if the box has been checked again meanwhile,
    // nothing is left to do.
    if (c && !c->cbDrawAspect->isChecked() && aspectWasOn) c->setAspectDraw(true);
}

void SprayTool::enterEvent(QEvent *) { pointerIn = true; }

void SprayTool::leaveEvent(QEvent *)
{
    // Cleared before the refresh, so that a repaint it causes leaves the circle out.
    pointerIn = false;
    if (doc) doc->refreshCurrentLayer();
}
