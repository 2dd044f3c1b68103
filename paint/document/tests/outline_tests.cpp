// Outlines and the repeat grid painted into an image: the six ant pens along
// the outline shapes, the transform frame with its handles, lines where the
// tile boundaries of the layout lie, clipped to the view's rectangle.
#include "layer.h"
#include "outline.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <gtest/gtest.h>

namespace {

PictolImage plain(int w, int h)
{
    PictolImage img;
    img.create(w, h, 24);
    return img;
}

// The grid of the layer at zoom 1 with a one-pixel solid pen.
QImage grid(Layer &layer, QSize size, QRect clip)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setPen(QPen(Qt::black, 1));
    layer.setShowRepeatGrid(true);
    layer.drawRepeatGrid(&p, clip, 1.0, 1.0);
    return out;
}

bool ink(const QImage &img, int x, int y) { return qRed(img.pixel(x, y)) < 128; }

}  // namespace

TEST(RepeatGrid, LinesAtTheTileBoundaries)
{
    Layer three(plain(100, 50));
    three.setRepeat(3, 1, 0, 0);
    QImage g = grid(three, QSize(300, 50), QRect(0, 0, 300, 50));
    for (int x = 0; x < 300; ++x) EXPECT_EQ(ink(g, x, 25), x == 100 || x == 200) << x;
    for (int y = 0; y < 50; ++y) EXPECT_FALSE(ink(g, 50, y)) << y;  // no horizontal line

    // Half-drop 10 on 2 x 2: the second column's boundaries at y = 10 and 60.
    Layer drop(plain(100, 50));
    drop.setRepeat(2, 2, 0, 10);
    g = grid(drop, QSize(200, 100), QRect(0, 0, 200, 100));
    for (int y = 0; y < 100; ++y) EXPECT_EQ(ink(g, 150, y), y == 10 || y == 60) << y;
    for (int y = 0; y < 100; ++y) EXPECT_EQ(ink(g, 50, y), y == 0 || y == 50) << y;

    // Brick 30 on 2 x 2: row 1's vertical boundaries at x = 30 and 130.
    Layer brick(plain(100, 50));
    brick.setRepeat(2, 2, 30, 0);
    g = grid(brick, QSize(200, 100), QRect(0, 0, 200, 100));
    for (int x = 0; x < 200; ++x) EXPECT_EQ(ink(g, x, 75), x == 30 || x == 130) << x;

    // Lines end at the clip rectangle; an untiled layer or a hidden grid
    // draws nothing.
    g = grid(three, QSize(300, 50), QRect(0, 10, 300, 20));
    for (int y = 0; y < 50; ++y) EXPECT_EQ(ink(g, 100, y), y >= 10 && y < 30) << y;
    Layer single(plain(100, 50));
    g = grid(single, QSize(100, 50), QRect(0, 0, 100, 50));
    EXPECT_EQ(g.pixel(0, 0), QColor(Qt::white).rgb());
}

TEST(RepeatGrid, PenWidthFollowsTheZoom)
{
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    Layer::setRepeatGridPen(&p, 1.0);
    EXPECT_EQ(p.pen().width(), 2);
    EXPECT_EQ(p.pen().style(), Qt::DashLine);
    EXPECT_EQ(p.pen().color(), QColor(128, 128, 128));
    Layer::setRepeatGridPen(&p, 8.0);
    EXPECT_EQ(p.pen().width(), 4);
}

namespace {

const QRgb kGround = qRgb(100, 100, 100);

QImage canvas(int w, int h)
{
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(kGround);
    return out;
}

int inked(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != kGround;
    return n;
}

outline::OutlineShape polygonShape(QPolygon points)
{
    outline::OutlineShape s;
    s.shape = outline::kPolygon;
    s.polygon = points;
    return s;
}

// The ants of `shape` painted as the view does.
QImage ants(const outline::OutlineShape &shape, double zoom, bool animate, double phase,
            bool enabled = true, QSize size = QSize(240, 60))
{
    QImage img = canvas(size.width(), size.height());
    QPainter p(&img);
    p.setBrush(Qt::red);  // the view's brush never fills an outline
    outline::drawOutline(&p, shape, true, enabled, 1, QPolygon(), zoom, zoom, animate, phase);
    return img;
}

struct Seg {
    int x1, y1, x2, y2, open;
};

}  // namespace

TEST(Outline, SixPensSideBySide)
{
    const QRgb colours[6] = {qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(0, 255, 0),
                             qRgb(0, 255, 255), qRgb(255, 0, 255),   qRgb(0, 0, 255)};
    for (int pass = 0; pass < 6; ++pass) {
        const QPen pen = outline::antsPen(pass, 1.0, 3.0);
        EXPECT_EQ(pen.color().rgba(), colours[pass] | 0xff000000u) << pass;
        EXPECT_EQ(pen.dashOffset(), 3.0 + 8 * pass) << pass;
        EXPECT_EQ(pen.style(), Qt::CustomDashLine);
        EXPECT_EQ(pen.dashPattern(), QList<qreal>({4, 44}));
        EXPECT_EQ(pen.capStyle(), Qt::SquareCap);
        EXPECT_EQ(pen.joinStyle(), Qt::BevelJoin);
    }
    EXPECT_EQ(outline::antsPen(0, 1.0, 0).width(), 2);
    EXPECT_EQ(outline::antsPen(0, 8.0, 0).width(), 4);
    EXPECT_EQ(outline::antsPen(0, 13.0, 0).width(), 6);

    // Along a line from x = 10 at zoom 1 (pen 2 wide, so a dash is 8 pixels
    // and the period 96): black, blue, magenta, cyan, green, white, each
    // dash followed by a gap of the ground.
    const QImage line = ants(polygonShape(QPolygon({QPoint(10, 20), QPoint(220, 20)})), 1.0, false, 0);
    const QRgb order[6] = {colours[0], colours[5], colours[4], colours[3], colours[2], colours[1]};
    for (int k = 0; k < 12; ++k) {
        const int x = 10 + 4 + 16 * k;
        EXPECT_EQ(line.pixel(x, 20), order[k % 6]) << x;
        EXPECT_EQ(line.pixel(x + 8, 20), kGround) << x + 8;
    }
    EXPECT_EQ(line.pixel(50, 25), kGround);

    // Not animated: the phase does not count; animated it moves the dashes.
    EXPECT_EQ(ants(polygonShape(QPolygon({QPoint(10, 20), QPoint(220, 20)})), 1.0, false, 8), line);
    const QImage moved = ants(polygonShape(QPolygon({QPoint(10, 20), QPoint(220, 20)})), 1.0, true, 8);
    EXPECT_EQ(moved.pixel(10 + 4, 20), colours[5]);  // blue (offset 48) starts the line
    EXPECT_EQ(moved.pixel(10 + 84, 20), colours[0]);

    // Shown but disabled: nothing.
    EXPECT_EQ(inked(ants(polygonShape(QPolygon({QPoint(10, 20), QPoint(220, 20)})), 1.0, true, 0, false)), 0);
}

TEST(Outline, PenWidthAndPixelCentresFollowTheZoom)
{
    // At zoom 8 the line through the centres of row 2 lies at y = 16 + 4
    // and is 4 pixels thick; at zoom 1 it is 2 thick.
    const QImage z8 = ants(polygonShape(QPolygon({QPoint(1, 2), QPoint(25, 2)})), 8.0, false, 0, true,
                           QSize(240, 40));
    int rows = 0;
    for (int y = 0; y < 40; ++y) rows += z8.pixel(12 + 4 * 4, y) != kGround;
    EXPECT_EQ(rows, 4);
    EXPECT_NE(z8.pixel(12 + 8, 20), kGround);  // the first (black) dash starts at x = 8 + 4
    EXPECT_EQ(z8.pixel(12 + 8, 20), qRgb(0, 0, 0));
    const QImage z1 = ants(polygonShape(QPolygon({QPoint(1, 20), QPoint(200, 20)})), 1.0, false, 0);
    rows = 0;
    for (int y = 0; y < 60; ++y) rows += z1.pixel(5, y) != kGround;
    EXPECT_EQ(rows, 2);

    // One point: an empty path, nothing drawn; no points: nothing either.
    EXPECT_EQ(inked(ants(polygonShape(QPolygon({QPoint(30, 30)})), 1.0, false, 0)), 0);
    EXPECT_EQ(inked(ants(polygonShape(QPolygon()), 1.0, false, 0)), 0);
}

TEST(Outline, ShapesFollowTheRectangleAndTheBoundary)
{
    // A rectangle and an ellipse of the layer rectangle (20, 10, 100, 40) at
    // zoom 2: view (40, 20) .. (240, 100); inside stays unfilled.
    QImage img = canvas(300, 140);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    outline::OutlineShape shape;
    shape.rect = QRect(20, 10, 100, 40);
    outline::drawShapeOutline(&p, shape, 2.0, 2.0);
    EXPECT_EQ(img.pixel(40, 60), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(240, 60), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(140, 20), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(140, 100), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(140, 60), kGround);
    EXPECT_EQ(img.pixel(39, 60), kGround);

    img.fill(kGround);
    shape.shape = outline::kEllipse;
    outline::drawShapeOutline(&p, shape, 2.0, 2.0);
    EXPECT_EQ(img.pixel(140, 20), qRgb(0, 0, 0));  // top of the ellipse
    EXPECT_EQ(img.pixel(40, 60), qRgb(0, 0, 0));   // left end
    EXPECT_EQ(img.pixel(41, 21), kGround);         // the rectangle's corner is not drawn

    // Boundary segments: one path of separate edges.
    img.fill(kGround);
    const Seg segs[] = {{10, 5, 20, 5, 0}, {30, 5, 30, 15, 1}};
    shape.shape = outline::kBoundary;
    shape.boundary = outline::boundaryPath(segs, 2, 3.0, 2.0);
    outline::drawShapeOutline(&p, shape, 3.0, 2.0);
    for (int x = 30; x <= 60; ++x) EXPECT_EQ(img.pixel(x, 10), qRgb(0, 0, 0)) << x;
    for (int y = 10; y <= 30; ++y) EXPECT_EQ(img.pixel(90, y), qRgb(0, 0, 0)) << y;
    EXPECT_EQ(img.pixel(75, 10), kGround);  // no line joins the two edges
    EXPECT_EQ(inked(img), 31 + 21);
    p.end();

    // The ants of an empty boundary: nothing.
    shape.boundary = outline::boundaryPath(segs, 0, 1.0, 1.0);
    EXPECT_EQ(inked(ants(shape, 1.0, false, 0)), 0);
}

TEST(Outline, TransformFrameWithEightHandles)
{
    const QPolygon frame({QPoint(10, 10), QPoint(50, 10), QPoint(50, 30), QPoint(10, 30)});
    QImage img = canvas(120, 80);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    // Transform in progress: outline mode 0 draws the frame at zoom 2.
    outline::OutlineShape shape;
    outline::drawOutline(&p, shape, true, true, 0, frame, 2.0, 2.0, true, 5);
    p.end();
    // Corners (20, 20), (100, 20), (100, 60), (20, 60); midpoints (60, 20),
    // (100, 40), (60, 60), (20, 40): handles from -4 to +4 around each.
    const QPoint handles[8] = {{20, 20}, {100, 20}, {100, 60}, {20, 60},
                               {60, 20}, {100, 40}, {60, 60}, {20, 40}};
    for (const QPoint &h : handles) {
        EXPECT_EQ(img.pixel(h.x() - 4, h.y() - 4), qRgb(0, 0, 0)) << h.x() << "," << h.y();
        EXPECT_EQ(img.pixel(h.x() + 4, h.y() + 4), qRgb(0, 0, 0)) << h.x() << "," << h.y();
        EXPECT_EQ(img.pixel(h.x() - 5, h.y() - 5), kGround) << h.x() << "," << h.y();
        EXPECT_EQ(img.pixel(h.x() - 2, h.y() - 3), kGround) << h.x() << "," << h.y();
    }
    EXPECT_EQ(img.pixel(40, 20), qRgb(0, 0, 0));  // edges between the corners
    EXPECT_EQ(img.pixel(100, 50), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(40, 60), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(20, 30), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(60, 40), kGround);

    // An empty frame draws nothing, nor a frame while the outline is hidden.
    QImage none = canvas(120, 80);
    QPainter q(&none);
    outline::drawTransformFrame(&q, QPolygon(), 1.0, 1.0);
    outline::drawOutline(&q, shape, false, true, 0, frame, 1.0, 1.0, false, 0);
    q.end();
    EXPECT_EQ(inked(none), 0);
}

TEST(Outline, LayerDrawsItsOwnShape)
{
    // A floating layer of 40 x 20 at (10, 5): its ants run along its own
    // rectangle; hidden, it draws nothing.
    Layer layer(plain(40, 20), 10, 5, nullptr, Layer::kRegion);
    QImage img = canvas(80, 40);
    {
        QPainter p(&img);
        layer.drawOutline(&p, 1.0, 1.0, false, 0);
    }
    // The dashes cover half of each edge; inside stays untouched.
    int top = 0, left = 0;
    for (int x = 10; x < 50; ++x) top += img.pixel(x, 5) != kGround;
    for (int y = 5; y < 25; ++y) left += img.pixel(10, y) != kGround;
    EXPECT_GE(top, 10);
    EXPECT_GE(left, 5);
    for (int y = 8; y < 22; ++y)
        for (int x = 13; x < 47; ++x) EXPECT_EQ(img.pixel(x, y), kGround) << x << "," << y;

    img.fill(kGround);
    layer.setOutlineShown(false);
    {
        QPainter p(&img);
        layer.drawOutline(&p, 1.0, 1.0, false, 0);
    }
    EXPECT_EQ(inked(img), 0);
}
