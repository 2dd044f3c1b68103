// The drawing helper: the aspect mapping and its areas, the zero-width and
// zero-height strokes, the mapping of document points to layer pixels in
// tiles, the Bezier areas against sampling and against Qt's own bounds,
// and figures drawn through the helper into real layers (plain, tiled with
// a mirrored tile, brick with a shifted tile) and committed by the draw
// engine, then undone byte for byte.
#include "tools_fixture.h"

#include "drawhelper.h"
#include "drawop.h"

#include <QtGui/QPainterPath>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

namespace {

const auto *const drawhelperEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using Rows = std::vector<std::string>;

TEST(DrawHelper, RectangleThroughTheAspect)
{
    tooltest::DocFixture f(tooltest::indexedBlank(20, 16));
    f.doc->setAspectRatio(1.0, 2.0);
    DrawHelper h(f.doc.get(), f.draw.get());
    {
        tooltest::MaskPainter mp(f.layer(), 0);
        h.drawRect(&mp.p, QRect(3, 4, 5, 6), false, true, false);
    }
    EXPECT_EQ(h.rectOp()->shapeRect(), QRect(3, 8, 5, 12));
    // the area grown by the pen (width 0: one pixel more on every side and
    // one more for the right and bottom edges), back in image coordinates
    EXPECT_EQ(h.rectOp()->drawArea(), QRect(2, 7, 8, 15));
    EXPECT_EQ(h.rectOp()->imageArea(), QRect(2, 3, 8, 7));
    const Rows r = tooltest::maskRows(f.layer()->drawMask(), 2, 7, 8, 3);
    EXPECT_EQ(r, (Rows{"........", ".######.", ".#....#."}));
}

TEST(DrawHelper, ZeroWidthAndHeightStrokes)
{
    struct Case {
        QRect r;
        int pen;
        QRect shape;
    } const cases[] = {
        {{4, 2, 0, 5}, 2, {3, 1, 1, 6}},  // even pen: one to the left and up, one longer
        {{4, 2, 0, 5}, 3, {4, 2, 1, 5}},
        {{4, 2, 6, 0}, 2, {3, 1, 7, 1}},
        {{4, 2, 6, 0}, 3, {4, 2, 6, 1}},
        {{4, 2, 0, 0}, 2, {4, 2, 0, 0}},  // a point: no thinner pen, no shift
        {{4, 2, 6, 5}, 2, {4, 2, 6, 5}},
    };
    tooltest::DocFixture f(tooltest::indexedBlank(20, 16));
    DrawHelper h(f.doc.get(), f.draw.get());
    for (const Case &c : cases) {
        tooltest::MaskPainter mp(f.layer(), c.pen);
        h.drawRect(&mp.p, c.r, false, true, false);
        EXPECT_EQ(h.rectOp()->shapeRect(), c.shape) << c.r.x() << "," << c.r.y() << " " << c.r.width() << "x"
                                                    << c.r.height() << " pen " << c.pen;
        EXPECT_EQ(mp.p.pen().width(), c.pen) << "the painter is given back as it was";
    }
    // drawn: a vertical stroke with pen 3 is drawn with pen 2
    f.layer()->drawMask()->fill(Qt::color0);
    {
        tooltest::MaskPainter mp(f.layer(), 3);
        h.drawRect(&mp.p, QRect(4, 2, 0, 5), false, true, false);
    }
    const Rows thin = tooltest::maskRows(f.layer()->drawMask(), 2, 3, 6, 1);
    EXPECT_EQ(thin, Rows{".###.."});  // the edges x 4 and 5 with a 2-pixel pen
    EXPECT_EQ(DrawHelper::rectFromPoints(5, 5, 5, 9), QRect(5, 5, 1, 4));
    EXPECT_EQ(DrawHelper::rectFromPoints(9, 7, 2, 7), QRect(2, 7, 7, 1));
}

TEST(DrawHelper, PointsPolylineAndPolygon)
{
    tooltest::DocFixture f(tooltest::indexedBlank(12, 8));
    DrawHelper h(f.doc.get(), f.draw.get());
    const QPolygon zig({QPoint(1, 1), QPoint(6, 1), QPoint(6, 5), QPoint(1, 5)});
    {
        tooltest::MaskPainter mp(f.layer(), 0);
        h.drawPoints(&mp.p, &zig, 2, false, true, false);
    }
    EXPECT_EQ(tooltest::maskRows(f.layer()->drawMask(), 0, 0, 8, 3), (Rows{"........", ".######.", "........"}));
    EXPECT_EQ(h.polylineOp()->count(), 2);
    // more points asked for than the polygon has: all of them, no more
    {
        tooltest::MaskPainter mp(f.layer(), 0);
        h.drawPoints(&mp.p, &zig, 9, false, true, false);
    }
    EXPECT_EQ(h.polylineOp()->count(), 4);
    EXPECT_EQ(h.polylineOp()->polygon().size(), 4);
    f.layer()->drawMask()->fill(Qt::color0);
    {
        tooltest::MaskPainter mp(f.layer(), 0, true);
        h.drawPolygon(&mp.p, &zig, 4, false, true, false);
    }
    EXPECT_FALSE(h.polylineOp()->closed());  // closed for the one call only
    EXPECT_EQ(tooltest::maskRows(f.layer()->drawMask(), 0, 2, 8, 1), Rows{".######."});
}

TEST(DrawHelper, MapToLayer)
{
    tooltest::DocFixture f(tooltest::indexedBlank(10, 8));
    DrawHelper h(f.doc.get(), f.draw.get());
    int x, y;
    h.mapToLayer(13, 4, &x, &y);  // a plain layer: unchanged
    EXPECT_EQ(QPoint(x, y), QPoint(13, 4));
    f.tile(2, 2, 0, 3);  // column 1 dropped by 3: its lower copy wraps to the top
    ASSERT_EQ(f.layer()->tile(3)->wrapRect, QRect(10, 0, 10, 3));
    f.layer()->tile(2)->mirrorX = true;
    f.layer()->tile(1)->mirrorY = true;
    struct Case {
        QPoint doc, image;
    } const cases[] = {
        {{12, 0}, {2, 5}},   // first row of the wrapped part: H - wrapped height
        {{19, 2}, {9, 7}},   // last row of the wrapped part
        {{12, 11}, {2, 0}},  // first row of the main part of the same tile
        {{3, 9}, {6, 1}},    // a tile mirrored in x
        {{10, 3}, {0, 7}},   // a tile mirrored in y
        {{-3, 50}, {-3, 50}},  // outside every tile: unchanged
    };
    for (const Case &c : cases) {
        h.mapToLayer(c.doc.x(), c.doc.y(), &x, &y);
        EXPECT_EQ(QPoint(x, y), c.image) << c.doc.x() << "," << c.doc.y();
    }
}

TEST(DrawHelper, CubicExtent)
{
    struct Case {
        QPointF p[4];
    } const cases[] = {
        {{{0, 80}, {30, -40}, {80, -40}, {110, 80}}},
        {{{5, 5}, {60, 90}, {-50, 90}, {40, 7}}},
        {{{0, 0}, {10, 10}, {20, 20}, {30, 30}}},  // straight
        {{{3.5, 9}, {3.5, 9}, {40, -20}, {-8, 3}}},
        {{{10, 10}, {50, 10}, {-30, 10}, {12, 10}}},  // flat in y
    };
    for (const Case &c : cases) {
        QPainterPath path(c.p[0]);
        path.cubicTo(c.p[1], c.p[2], c.p[3]);
        const QRectF bounds = path.boundingRect();
        const auto [x0, x1] = DrawHelper::cubicExtent(c.p[0].x(), c.p[1].x(), c.p[2].x(), c.p[3].x());
        const auto [y0, y1] = DrawHelper::cubicExtent(c.p[0].y(), c.p[1].y(), c.p[2].y(), c.p[3].y());
        EXPECT_EQ(x0, int(std::floor(bounds.left()))) << c.p[0].x();
        EXPECT_EQ(x1, int(std::ceil(bounds.right()))) << c.p[0].x();
        EXPECT_EQ(y0, int(std::floor(bounds.top()))) << c.p[0].x();
        EXPECT_EQ(y1, int(std::ceil(bounds.bottom()))) << c.p[0].x();
        double lo = 1e9, hi = -1e9;
        for (int i = 0; i <= 20000; ++i) {
            const double t = i / 20000.0, s = 1 - t;
            const double v = s * s * s * c.p[0].x() + 3 * s * s * t * c.p[1].x() + 3 * s * t * t * c.p[2].x() +
                             t * t * t * c.p[3].x();
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        EXPECT_LE(x0, lo);
        EXPECT_GE(x1, hi);
        EXPECT_GT(x0, lo - 1.0001);
        EXPECT_LT(x1, hi + 1.0001);
    }
    EXPECT_EQ(DrawHelper::cubicBoundingRect({0, 80}, {30, -40}, {80, -40}, {110, 80}), QRect(0, -10, 110, 90));
    // a two-point curve: the box of both points, then the pen margin
    EXPECT_EQ(DrawHelper::segmentRect(QPolygon({QPoint(3, 4), QPoint(7, 4)}), 0, 1), QRect(-7, -6, 26, 22));
    EXPECT_TRUE(DrawHelper::segmentRect(QPolygon(), 0, 1).isNull());
}

TEST(DrawHelper, BezierAreas)
{
    tooltest::DocFixture f(tooltest::indexedBlank(120, 90));
    DrawHelper h(f.doc.get(), f.draw.get());
    const QPolygon curve({QPoint(10, 60), QPoint(30, 10), QPoint(60, 10), QPoint(70, 60), QPoint(80, 80),
                          QPoint(100, 80), QPoint(110, 60)});
    const QPolygon none;
    std::vector<int> prev, cur{0};
    tooltest::MaskPainter mp(f.layer(), 1);
    h.drawBezier(&mp.p, &none, &curve, &prev, &cur, 1, 1, false);
    EXPECT_EQ(cur, (std::vector<int>{0, 3}));  // every segment start afterwards
    const QRect first = h.bezierOp()->imageArea();
    EXPECT_TRUE(first.contains(QRect(10, 10, 1, 50)));  // the first segment, asked for by the list
    // the whole curve redrawn (three or more previous starts): the area of
    // every segment of both curves, not a speck at the origin
    std::vector<int> all{0, 3, 6};
    cur = {};
    h.drawBezier(&mp.p, &curve, &curve, &all, &cur, 1, 2, false);
    const QRect whole = h.bezierOp()->imageArea();
    EXPECT_TRUE(whole.contains(QRect(10, 22, 100, 58))) << whole.x() << "," << whole.y() << " " << whole.width();
    EXPECT_EQ(mp.p.pen().width(), 2);
    EXPECT_EQ(cur, (std::vector<int>{0, 3}));
}

// --- figures committed through the draw engine ---

using tooltest::EngineFixture;

std::vector<QPoint> hLine(int x1, int x2, int y)
{
    std::vector<QPoint> out;
    for (int x = x1; x <= x2; ++x) out.push_back({x, y});
    return out;
}

std::vector<QPoint> penOutline(QRect r)  // a 1-pixel pen's rectangle: x .. x + w, y .. y + h
{
    std::vector<QPoint> out;
    for (int x = r.left(); x <= r.left() + r.width(); ++x) out.push_back({x, r.top()}), out.push_back({x, r.top() + r.height()});
    for (int y = r.top(); y <= r.top() + r.height(); ++y) out.push_back({r.left(), y}), out.push_back({r.left() + r.width(), y});
    return out;
}

TEST(DrawHelper, CommittedInEveryCopyAndUndone)
{
    struct Layout {
        const char *what;
        int nx, ny, sx, sy;
        int mirrored;  // a tile mirrored in x, -1 none
    } const layouts[] = {{"plain", 1, 1, 0, 0, -1}, {"2 x 2, tile 1 mirrored", 2, 2, 0, 0, 1},
                         {"brick, row 1 shifted by 4", 2, 2, 4, 0, -1}};
    struct Figure {
        const char *what;
        std::function<void(DrawHelper &, QPainter *)> draw;
        std::vector<QPoint> pixels;
    };
    const Figure figures[] = {
        // across the right edge of the last tile of row 1, which wraps in the brick
        {"line", [](DrawHelper &h, QPainter *p) { h.drawLine(p, 2, 11, 6, 11, true, true, true); }, hLine(2, 6, 11)},
        {"line in tile 1", [](DrawHelper &h, QPainter *p) { h.drawLine(p, 12, 3, 14, 3, true, true, true); },
         hLine(12, 14, 3)},
        {"rectangle", [](DrawHelper &h, QPainter *p) { h.drawRect(p, QRect(15, 9, 3, 2), true, true, true); },
         penOutline(QRect(15, 9, 3, 2))},
        {"rectangle in tile 1", [](DrawHelper &h, QPainter *p) { h.drawRect(p, QRect(11, 2, 3, 2), true, true, true); },
         penOutline(QRect(11, 2, 3, 2))},
        // an asymmetric figure shows the mirror itself
        {"polyline in tile 1",
         [](DrawHelper &h, QPainter *p) {
             const QPolygon ell({QPoint(12, 3), QPoint(14, 3), QPoint(14, 5)});
             h.drawPolyline(p, &ell, true, true, true);
         },
         {{12, 3}, {13, 3}, {14, 3}, {14, 4}, {14, 5}}},
    };
    for (const Layout &lay : layouts)
        for (const Figure &fig : figures) {
            SCOPED_TRACE(std::string(lay.what) + ", " + fig.what);
            EngineFixture g(lay.nx == 1 ? tooltest::indexedBlank(20, 16) : tooltest::indexedBlank(10, 8));
            if (lay.nx > 1) g.tile(lay.nx, lay.ny, lay.sx, lay.sy);
            if (lay.mirrored >= 0) g.layer()->tile(lay.mirrored)->mirrorX = true;
            const PictolImage before = g.layer()->image().copy();
            {
                tooltest::MaskPainter mp(g.layer(), 0);
                fig.draw(g.helper, &mp.p);
            }
            EXPECT_EQ(g.drawnPixels(), g.mapped(fig.pixels));
            ASSERT_FALSE(g.undo.undoStack().empty());
            g.undo.undoStep();  // one step, also for the tiles' group
            EXPECT_TRUE(g.undo.undoStack().empty());
            const PictolImage &after = g.layer()->image();
            ASSERT_EQ(after.numBytes(), before.numBytes());
            EXPECT_EQ(std::memcmp(after.bits(), before.bits(), size_t(before.numBytes())), 0)
                << "undo gives the layer back byte for byte";
        }
}

}  // namespace
