// The repeat grid painted into an image: lines where the tile boundaries of
// the layout lie, clipped to the view's rectangle.
#include "layer.h"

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
