/*
 * Cleans up a layer under the pointer by painting a small circle with the colour that prevails in
 * a larger one around it, by smoothing the small circle, or both. The panel keeps the drawing
 * radius below the averaging radius. A press, and each move with the button held inside the layer,
 * runs dab, which calls dominantColor, then paintCircle, then the smoothing. dominantColor leaves
 * borderMode and dominantColors behind for paintCircle, so the two must run in that order. The
 * release paints nothing and only asks for the final refresh.
 */
#include "cleanuptool.h"

#include "contour.h"
#include "drawhelper.h"
#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "toolpanels.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>

#include <algorithm>
#include <cmath>
#include <vector>

// ---------------------------------------------------------------- panel --

CleanupProp::CleanupProp(QWidget *parent, const char *name) : CleanupPropDialogUI(parent, name)
{
    lbDraw->setText(messageText(672));
    lbAverage->setText(messageText(673));
    cbBorder->setText(messageText(674));
    cbSmooth->setText(messageText(675));
    // The start values already satisfy draw < average and are set before the connects, so neither
    // handler runs for them.
    sbDraw->setValue(5);
    sbAverage->setValue(10);
    connect(sbDraw, &QSpinBox::valueChanged, this, &CleanupProp::updateAverage);
    connect(sbAverage, &QSpinBox::valueChanged, this, &CleanupProp::updateDraw);
}

// Raising the drawing radius to 12 with an average of 10 pushes the average to 13. That change
// calls updateDraw(13), which finds 12 below 13 and ends the exchange.
void CleanupProp::updateAverage(int v)
{
    if (sbAverage->value() <= v) sbAverage->setValue(v + 1);
}

// The mirror case: lowering the average to 4 with a drawing radius of 5 pulls the drawing radius
// down to 3.
void CleanupProp::updateDraw(int v)
{
    if (sbDraw->value() >= v) sbDraw->setValue(v - 1);
}

// ----------------------------------------------------------------- tool --

CleanupTool::CleanupTool(DrawHelper *h, int kind, PictolDoc *d, PropObject *p)
    : ToolBase(kind, p), drawing(h), document(d)
{
    setIcon(QPixmap(iconFilePath("draw-eraser")), ToolBase::tr("Cleanup Tool"));
    if (p) {
        setHasProperties(true);
        // The cast gives null for a widget of another type. The tool works without a panel too:
        // radii 5 and 10, with border and smooth off.
        panel_ = qobject_cast<CleanupProp *>(p->widget());
    }
    setAutoScroll(false);
}

void CleanupTool::activate()
{
    ToolBase::activate();
    CommonProp *c = CommonProp::instance();
    // Aspect drawing is switched off while this tool is active; the old setting is remembered for
    // deactivate().
    aspectWasOn = c && c->aspectDraw();
    if (aspectWasOn) c->setAspectDraw(false);
}

void CleanupTool::deactivate()
{
    ToolBase::deactivate();
    CommonProp *c = CommonProp::instance();
    // Switched back on only if it was on at activation and is still off, so a setting that was off
    // before stays off.
    if (c && !c->aspectDraw() && aspectWasOn) c->setAspectDraw(true);
}

void CleanupTool::aspect(double *ax, double *ay) const
{
    *ax = document ? document->aspectX() : 1.0;
    *ay = document ? document->aspectY() : 1.0;
    // A document ratio of exactly 1:1 gives way to the tool's own aspectX and aspectY.
    if (*ax == 1.0 && *ay == 1.0) {
        *ax = aspectX;
        *ay = aspectY;
    }
}

// Straight-line distance in RGB, cut to an integer: black to (10,10,10) is the root of 300, 17.3,
// so 17. The largest sum of squares is 195075, well within an int.
int CleanupTool::colorDistance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return int(std::sqrt(double(dr * dr + dg * dg + db * db)));
}

// The result depends on the depth: above 8 bits it is the mean colour as an RGB value, at 8 bits
// the most frequent palette index, the lower one on a tie. The bounds c1 and r1 are exclusive. A
// count of 0 means that no pixel lay in the circle and the returned 0 is no colour.
unsigned CleanupTool::dominantColor(int X, int Y, int c0, int r0, int c1, int r1, int rA, Layer *layer,
                                    long long *count)
{
    borderMode = false;
    const PictolImage &img = layer->image();
    const long long rr = (long long)rA * rA;
    long long total = 0;
    if (img.depth() > 8) {
        long long sr = 0, sg = 0, sb = 0;
        for (int j = r0; j < r1; ++j)
            for (int i = c0; i < c1; ++i) {
                if ((long long)(i - X) * (i - X) + (long long)(j - Y) * (j - Y) >= rr) continue;
                const QRgb c = img.rgbPixel(i, j);
                sr += qRed(c);
                sg += qGreen(c);
                sb += qBlue(c);
                ++total;
            }
        *count = total;
        if (total == 0) return 0;
        return qRgb(int(sr / total), int(sg / total), int(sb / total));
    }
    // 32-bit counters: a large circle holds more than 65535 pixels
    unsigned counts[256] = {};
    for (int j = r0; j < r1; ++j)
        for (int i = c0; i < c1; ++i) {
            if ((long long)(i - X) * (i - X) + (long long)(j - Y) * (j - Y) >= rr) continue;
            ++counts[img.pixelIndex(i, j)];
            ++total;
        }
    *count = total;
    if (total == 0) return 0;
    int best = 0;
    for (int i = 1; i < 256; ++i)
        if (counts[i] > counts[best]) best = i;
    int recorded = 0;
    // Records the first two indexes that hold at least 20 percent of the circle, in palette order
    // and not by frequency. Of 200 pixels with 40 of index 3, 100 of index 7 and 60 of index 9, it
    // takes 3 and 7. With fewer than two such colours border mode stays off and the most frequent
    // colour is painted.
    for (int i = 0; i < 256 && recorded < 2; ++i)
        if (int(double(counts[i]) / double(total) * 100.0) >= 20) dominantColors[recorded++] = uint8(i);
    if (recorded == 2 && panel_ && panel_->cbBorder->isChecked()) borderMode = true;
    return unsigned(best);
}

void CleanupTool::paintCircle(int X, int Y, unsigned colour, int c0, int r0, int c1, int r1, int rD, Layer *layer,
                              const unsigned char *protect, double ax, double ay)
{
    PictolImage &img = layer->image();
    const bool indexed = img.depth() == 8;
    const double rr = double(rD) * rD;
    for (int j = r0; j < r1; ++j)
        for (int i = c0; i < c1; ++i) {
            // Offsets are stretched by the aspect before the test, so the circle is round as
            // displayed, not in layer pixels.
            const double dx = (i - X) * ax, dy = (j - Y) * ay;
            // For radius 1 the whole box counts, up to 2 by 2 pixels; at aspect 1 the distance
            // test alone would leave just the centre.
            if (!(rr > dx * dx + dy * dy || rD == 1)) continue;
            // Border mode moves each pixel to the nearer of the two recorded colours, the first on
            // a tie, so an edge between two areas stays where it is instead of being painted over
            // with one colour.
            if (borderMode && indexed) {
                const QRgb p = img.color(img.pixelIndex(i, j));
                const int d0 = colorDistance(p, img.color(dominantColors[0]));
                const int d1 = colorDistance(p, img.color(dominantColors[1]));
                img.setPixelIndex(i, j, d1 < d0 ? dominantColors[1] : dominantColors[0]);
            } else if (indexed) {
                if (protect && protect[img.pixelIndex(i, j)]) continue;
                img.setPixelIndex(i, j, int(colour));
            } else {
                img.setRgbPixel(i, j, qRed(colour), qGreen(colour), qBlue(colour));
            }
        }
}

// The point arrives in document coordinates and is moved into the layer by lr; on a tiled layer
// mapToLayer then maps it to the layer's own pixels. With smooth alone checked no colour is
// determined or painted; with border checked too, or neither, painting comes first.
void CleanupTool::dab(QPainter *p, int x, int y, int rA, int rD, Layer *layer, bool finalDraw,
                      const unsigned char *protect, const QRect &lr)
{
    if (!layer) return;
    double ax, ay;
    aspect(&ax, &ay);
    int X = x - lr.left(), Y = y - lr.top();
    if (layer->isTiled() && drawing) drawing->mapToLayer(X, Y, &X, &Y);
    smooth = panel_ && panel_->cbSmooth->isChecked();
    const bool border = panel_ && panel_->cbBorder->isChecked();
    PictolImage &img = layer->image();
    const int W = img.width(), H = img.height();
    const int ac0 = std::max(0, X - rA), ac1 = std::min(W - 1, X + rA);
    const int ar0 = std::max(0, Y - rA), ar1 = std::min(H - 1, Y + rA);
    // Nothing to do when the averaging box misses the layer; the drawing box is tested in the same
    // way further down.
    if (ac0 > W - 1 || ar0 > H - 1 || ac1 < 0 || ar1 < 0) return;
    unsigned colour = 0;
    borderMode = false;
    if (!(smooth && !border)) {
        long long counted = 0;
        colour = dominantColor(X, Y, ac0, ar0, ac1, ar1, rA, layer, &counted);
        if (counted == 0) return;  // no mean, no dominant colour
    }
    const int dc0 = std::max(0, X - rD), dc1 = std::min(W - 1, X + rD);
    const int dr0 = std::max(0, Y - rD), dr1 = std::min(H - 1, Y + rD);
    if (dc0 > W - 1 || dr0 > H - 1 || dc1 < 0 || dr1 < 0) return;
    if (!(smooth && !border)) paintCircle(X, Y, colour, dc0, dr0, dc1, dr1, rD, layer, protect, ax, ay);
    // Runs after the painting, so it smooths the pixels just written. Indexed pictures take the
    // contour routine, which is given the protected colours; deeper ones are averaged in RGB.
    if (smooth) {
        const int w = dc1 - dc0 + 1, h = dr1 - dr0 + 1;
        if (img.depth() == 8)
            averageContour(&img, dc0, dr0, w, h, protect, false, rD, ax, ay);
        else
            averageRgb(&img, dc0, dr0, w, h, false, rD, rD);
    }
    // Marks the changed box in the mask painter, back in document coordinates and scaled by the
    // aspect. The painter may be null or inactive; the refresh below does not depend on it.
    if (p && p->isActive())
        p->fillRect(int((dc0 + lr.left()) * ax), int((dr0 + lr.top()) * ay), int((dc1 - dc0) * ax),
                    int((dr1 - dr0) * ay), QBrush(Qt::color1));
    if (drawing)
        drawing->refreshDirectDraw(dc0 + lr.left(), dr0 + lr.top(), dc1 - dc0, dr1 - dr0, false, false, finalDraw);
}

// The area that mouseMove refreshes around the pointer. Radii are divided by the aspect because
// paintCircle multiplies by it: radius 10 at aspect 2 spans 5 pixels. With smooth alone the
// averaging circle plays no part, so the drawing radius is used.
QRect CleanupTool::outlineRect(int x, int y) const
{
    double ax, ay;
    aspect(&ax, &ay);
    const int rD = panel_ ? panel_->sbDraw->value() : 5, rA = panel_ ? panel_->sbAverage->value() : 10;
    const int dRx = int(rD / ax), dRy = int(rD / ay), aRx = int(rA / ax), aRy = int(rA / ay);
    const bool smoothOnly = panel_ && panel_->cbSmooth->isChecked() && !panel_->cbBorder->isChecked();
    if (smoothOnly) return QRect(x - dRx, y - dRy, 4 * dRx, 4 * dRy);
    return QRect(x - aRx, y - aRy, 2 * aRx, 2 * aRy);
}

// x and y are view coordinates already, so only the radii are scaled: a drawing radius of 5 at
// zoom 2 gives an ellipse from x - 10, 20 wide. The averaging circle appears only in the modes
// that use it.
void CleanupTool::drawPointer(QPainter *vp, int x, int y)
{
    if (!vp) return;
    double ax, ay;
    aspect(&ax, &ay);
    const int rD = panel_ ? panel_->sbDraw->value() : 5, rA = panel_ ? panel_->sbAverage->value() : 10;
    const int dRx = int(rD / ax), dRy = int(rD / ay), aRx = int(rA / ax), aRy = int(rA / ay);
    vp->setPen(QColor(128, 128, 128, 255));
    vp->setBrush(Qt::NoBrush);
    vp->drawEllipse(int(x - dRx * zoomX), int(y - dRy * zoomY), int(2 * dRx * zoomX), int(2 * dRy * zoomY));
    const bool smoothOnly = panel_ && panel_->cbSmooth->isChecked() && !panel_->cbBorder->isChecked();
    if (!smoothOnly)
        vp->drawEllipse(int(x - aRx * zoomX), int(y - aRy * zoomY), int(2 * aRx * zoomX), int(2 * aRy * zoomY));
}

void CleanupTool::mousePress(QMouseEvent *e, QPainter *p)
{
    if (!e || !document) return;
    if (e->button() == Qt::LeftButton) pressed = true;
    const QPointF pos = e->position();
    // From view to document pixels, with the fraction cut off: 103 at zoom 4 becomes 25.
    lastPoint = QPoint(int(pos.x() / zoomX), int(pos.y() / zoomY));
    if (Layer *l = document->currentLayer())
        dab(p, lastPoint.x(), lastPoint.y(), panel_ ? panel_->sbAverage->value() : 10,
            panel_ ? panel_->sbDraw->value() : 5, l, false, l->protectedColors(), l->rect());
}

void CleanupTool::mouseMove(QMouseEvent *e, QPainter *p)
{
    if (!e || !document) return;
    int w = p && p->isActive() ? p->pen().width() : 1;
    // Margin for the outline's line width, widened when zoomed in: a pen of 1 at zoom 2 gives 4.
    if (zoomX > 1.0) w = int(w * zoomX * 2.0);
    // The old outline must be refreshed before lastPoint is overwritten, as its place is known
    // only from there; the second refresh below covers the new place.
    document->refreshRect(outlineRect(lastPoint.x(), lastPoint.y()).adjusted(-w, -w, w, w));
    const QPointF pos = e->position();
    lastPoint = QPoint(int(pos.x() / zoomX), int(pos.y() / zoomY));
    Layer *l = document->currentLayer();
    if (l && pressed && l->rect().contains(lastPoint))
        dab(p, lastPoint.x(), lastPoint.y(), panel_ ? panel_->sbAverage->value() : 10,
            panel_ ? panel_->sbDraw->value() : 5, l, false, l->protectedColors(), l->rect());
    document->refreshRect(outlineRect(lastPoint.x(), lastPoint.y()).adjusted(-w, -w, w, w));
}

void CleanupTool::mouseRelease(QMouseEvent *e, QPainter *)
{
    if (!e || !document) return;
    const QPointF pos = e->position();
    lastPoint = QPoint(int(pos.x() / zoomX), int(pos.y() / zoomY));
    pressed = false;
    Layer *l = document->currentLayer();
    if (!l || !drawing) return;
    // The dabs passed false for the final flag; this call passes true to close the stroke. One
    // pixel is enough when the release is inside the layer; outside it the whole layer rectangle
    // is given.
    if (l->rect().contains(lastPoint))
        drawing->refreshDirectDraw(lastPoint.x(), lastPoint.y(), 1, 1, false, false, true);
    else
        drawing->refreshDirectDraw(l->rect().x(), l->rect().y(), l->rect().width(), l->rect().height(), false,
                                   false, true);
}

void CleanupTool::enterEvent(QEvent *) {}

void CleanupTool::leaveEvent(QEvent *)
{
    // After the pointer has left, no further move refreshes the last outline, so the layer is
    // refreshed here.
    if (document) document->refreshCurrentLayer();
}
