// The draw operations: the click without movement by pen width, open and
// closed polylines, Bezier segments, the mirror mapping, and the screen
// line in a tile's main and wrapped parts.
#include "tools_fixture.h"

#include "drawop.h"

namespace {

const auto *const drawopEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using Rows = std::vector<std::string>;

// The operation drawn into a blank 1-bit picture of w x h with a color1 pen
// of the width (and a color1 brush when `fill`).
Rows drawn(DrawOp &op, int w, int h, int penWidth, bool fill = false)
{
    QBitmap b = tooltest::blankBitmap(w, h);
    {
        QPainter p(&b);
        p.setPen(QPen(Qt::color1, penWidth));
        p.setBrush(fill ? QBrush(Qt::color1) : QBrush(Qt::NoBrush));
        op.draw(&p);
    }
    return tooltest::rows(b.toImage(), 0, 0, w, h);
}

TEST(DrawOp, ClickWithoutMovementByPenWidth)
{
    struct Case {
        int pen;
        Rows want;
    } const cases[] = {
        {0, {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
        {1, {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
        {2, {".......", ".......", "..##...", "..##...", ".......", ".......", "......."}},
        {5, {".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."}},
    };
    for (const Case &c : cases) {
        LineOp op(nullptr);
        op.setShapeRect(QRect(3, 3, 1, 1));
        op.setPoints(3, 3, 3, 3);
        EXPECT_EQ(drawn(op, 7, 7, c.pen), c.want) << "pen " << c.pen;
    }
    // two different points: the line with the painter's pen
    LineOp line(nullptr);
    line.setShapeRect(QRect(1, 1, 4, 1));
    line.setPoints(1, 1, 5, 1);
    EXPECT_EQ(drawn(line, 7, 3, 1), (Rows{".......", ".#####.", "......."}));
}

TEST(DrawOp, MirrorMapping)
{
    LineOp op(nullptr);
    op.setShapeRect(QRect(QPoint(10, 10), QPoint(19, 14)));
    int x, y;
    op.setMirror(true, false);
    op.mapPoint(12, 11, &x, &y);
    EXPECT_EQ(QPoint(x, y), QPoint(17, 11));
    op.setMirror(false, true);
    op.mapPoint(12, 11, &x, &y);
    EXPECT_EQ(QPoint(x, y), QPoint(12, 13));
    op.setMirror(true, true);
    op.mapPointIn(0, 0, &x, &y, QRect(0, 0, 5, 3));
    EXPECT_EQ(QPoint(x, y), QPoint(4, 2));
    // a mirrored line lands mirrored inside its box
    op.setShapeRect(QRect(0, 0, 6, 3));
    op.setMirror(true, false);
    op.setPoints(0, 0, 2, 0);
    EXPECT_EQ(drawn(op, 6, 2, 1), (Rows{"...###", "......"}));
}

TEST(DrawOp, SegmentMayCross)
{
    const QRect r(10, 10, 10, 10);
    struct Case {
        int x1, y1, x2, y2;
        bool want;
    } const cases[] = {{0, 0, 5, 30, false},  {25, 0, 30, 30, false}, {0, 0, 30, 5, false}, {0, 25, 30, 28, false},
                       {0, 0, 30, 30, true},   {12, 12, 12, 12, true}, {0, 15, 9, 15, false}, {0, 15, 10, 15, true}};
    for (const Case &c : cases)
        EXPECT_EQ(DrawOp::segmentMayCross(c.x1, c.y1, c.x2, c.y2, r), c.want) << c.x1 << "," << c.y1;
}

TEST(DrawOp, OpenAndClosedPolylines)
{
    const QPolygon square({QPoint(1, 1), QPoint(5, 1), QPoint(5, 5), QPoint(1, 5)});
    EllipArcOp op(nullptr);
    op.setShapeRect(square.boundingRect());
    op.setPolygon(square, 4);
    EXPECT_EQ(drawn(op, 7, 7, 1, true),
              (Rows{".......", ".#####.", ".....#.", ".....#.", ".....#.", ".#####.", "......."}));
    op.setClosed(true);
    EXPECT_EQ(drawn(op, 7, 7, 1, true),
              (Rows{".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}));
    // only the first count points
    op.setClosed(false);
    op.setPolygon(square, 2);
    EXPECT_EQ(drawn(op, 7, 3, 1), (Rows{".......", ".#####.", "......."}));
    // the odd-even rule leaves the middle of a self-crossing figure open
    const QPolygon star({QPoint(1, 1), QPoint(9, 1), QPoint(9, 9), QPoint(5, 9), QPoint(5, 5), QPoint(13, 5),
                         QPoint(13, 13), QPoint(1, 13)});
    op.setPolygon(star, int(star.size()));
    op.setShapeRect(star.boundingRect());
    op.setClosed(true);
    const Rows r = drawn(op, 15, 15, 0, true);
    EXPECT_EQ(r[3][3], '#');
    EXPECT_EQ(r[7][7], '.');  // inside twice
    EXPECT_EQ(r[11][11], '#');
}

TEST(DrawOp, BezierSegments)
{
    QPolygon pts({QPoint(0, 8), QPoint(3, 0), QPoint(8, 0), QPoint(11, 8)});
    std::vector<int> starts{0};
    BezierOp op(nullptr);
    op.setShapeRect(QRect(0, 0, 12, 9));
    op.setCurves(&pts, &starts);
    const Rows curve = drawn(op, 12, 9, 1);
    int set = 0;
    for (const std::string &r : curve) set += int(std::count(r.begin(), r.end(), '#'));
    EXPECT_GT(set, 12);
    EXPECT_EQ(curve[8][0], '#');
    EXPECT_EQ(curve[8][11], '#');
    EXPECT_EQ(curve[8][5], '.');  // a curve, not a line
    // a start whose segment would pass the end draws nothing
    starts = {1};
    const Rows none = drawn(op, 12, 9, 1);
    for (const std::string &r : none) EXPECT_EQ(r, std::string(12, '.'));
    // two points: one straight line whatever the list holds
    QPolygon two({QPoint(1, 2), QPoint(8, 2)});
    starts = {5, 9};
    op.setCurves(&two, &starts);
    EXPECT_EQ(drawn(op, 10, 3, 1)[2], ".########.");
}

// A screen line drawn into a picture for one tile; '#' where drawn.
Rows screen(ScreenLineOp &op, QRect mainPart, QRect wrapped, bool horizontal, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 255));
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 0));
    op.drawScreen(&p, QRect(0, 0, w, h), mainPart, wrapped, horizontal);
    p.end();
    return tooltest::rows(img, 0, 0, w, h);
}

TEST(ScreenLineOp, TileParts)
{
    ScreenLineOp op;
    op.setImageArea(QRect(0, 0, 100, 100));
    // outside both parts: nothing for this tile
    op.setLine(20, 20, 30, 25);
    for (const std::string &r : screen(op, QRect(0, 3, 6, 5), QRect(0, 0, 6, 3), false, 6, 8))
        EXPECT_EQ(r, "......");
    // a vertical line across the bottom edge of a tile that wraps to the top
    op.setLine(2, 1, 2, 6);
    EXPECT_EQ(screen(op, QRect(0, 3, 6, 5), QRect(0, 0, 6, 3), false, 6, 8),
              (Rows{"..#...", "..#...", "......", "......", "..#...", "..#...", "..#...", "..#..."}));
    // the same across the right edge of a tile that wraps to the left
    op.setLine(1, 1, 7, 1);
    EXPECT_EQ(screen(op, QRect(3, 0, 5, 3), QRect(0, 0, 3, 3), true, 8, 3),
              (Rows{"........", "###.####", "........"}));
    // mirrored in x inside the main part
    op.setMirror(true, false);
    op.setLine(0, 0, 1, 0);
    EXPECT_EQ(screen(op, QRect(3, 0, 5, 3), QRect(0, 0, 3, 3), true, 8, 3)[0], "......##");
    // a segment outside the visible image is left out
    op.setMirror(false, false);
    op.setImageArea(QRect(0, 0, 2, 2));
    op.setLine(1, 2, 4, 2);
    EXPECT_EQ(screen(op, QRect(0, 0, 6, 4), QRect(), false, 6, 4)[2], "......");
    // zoomed 3 x: through the centres of the zoomed pixels
    op.setImageArea(QRect(0, 0, 100, 100));
    op.setScale(3, 3);
    op.setLine(0, 0, 2, 0);
    const Rows z = screen(op, QRect(0, 0, 6, 4), QRect(), false, 9, 3);
    EXPECT_EQ(z[1], ".#######.");
    EXPECT_EQ(z[0], ".........");
}

}  // namespace
