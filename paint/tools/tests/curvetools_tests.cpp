// The curve and spray tools on small documents with a draw engine and the
// undo manager, driven through the tool controller with real mouse events:
// the elliptic arc's generator and its three clicks, the smooth curve
// through clicked points, the airbrush and smudge firings (the random
// generator seeded here and the expected points computed again from the
// same sequence), and the Bezier tool's editing, its own undo steps through
// the undo manager's markers and its commit into a plain and a repeated
// layer.
#include "tools_fixture.h"

#include "beziertool.h"
#include "curvetools.h"
#include "spraytool.h"
#include "toolpanels.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QPainterPath>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <cmath>
#include <cstdlib>

namespace {

const auto *const curvetoolsEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using Points = std::set<std::pair<int, int>>;

// A tool under the controller on a w x h indexed picture.
struct Drive {
    Drive(int w, int h, int pen = 1) : Drive(tooltest::indexedBlank(w, h), pen) {}
    Drive(const PictolImage &img, int pen) : g(img), ctrl(&g.helper, g.doc.get(), g.draw.get())
    {
        setPen(pen);
        CommonProp::create(nullptr, "commonProp");
    }
    ~Drive()
    {
        ctrl.setTool(nullptr);
        delete CommonProp::instance();
    }
    void setPen(int w) { ctrl.lineSizeChgSlot(QPen(Qt::black, w)); }
    void use(ToolBase *t)
    {
        ctrl.setTool(t);
        QEvent enter(QEvent::Enter);
        ctrl.enterEventSlot(&enter);
    }
    void send(QEvent::Type t, int x, int y, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent e(t, QPointF(x + 0.5, y + 0.5), QPointF(x, y), b, held, {});
        switch (t) {
        case QEvent::MouseButtonPress: ctrl.mousePressSlot(&e); break;
        case QEvent::MouseButtonRelease: ctrl.mouseReleaseSlot(&e); break;
        default: ctrl.mouseMoveSlot(&e); break;
        }
    }
    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, x, y, b, b); }
    void release(int x, int y, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonRelease, x, y, b, {}); }
    void move(int x, int y, Qt::MouseButtons held = {}) { send(QEvent::MouseMove, x, y, Qt::NoButton, held); }
    void click(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        press(x, y, b);
        release(x, y, b);
    }
    // A press, moves with the left button held and the release.
    void drag(int x1, int y1, int x2, int y2)
    {
        press(x1, y1);
        for (int k = 1; k <= 4; ++k) move(x1 + (x2 - x1) * k / 4, y1 + (y2 - y1) * k / 4, Qt::LeftButton);
        release(x2, y2);
    }
    // Pixels of the foreground index 2 in the layer's backup: what is
    // committed (the image shows rubber figures too).
    Points drawn() const
    {
        Points out;
        const PictolImage &b = g.layer()->backup();
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (b.pixelIndex(x, y) == 2) out.insert({x, y});
        return out;
    }
    Points maskPixels()
    {
        Points out;
        const QImage m = g.layer()->drawMask()->toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x)
                if (qGray(m.pixel(x, y)) < 128) out.insert({x, y});
        return out;
    }
    void clearMask() { g.layer()->drawMask()->fill(Qt::color0); }
    PictolDoc *doc() const { return g.doc.get(); }
    DrawHelper *helper() { return &g.helper; }

    tooltest::ServicesScope services;
    tooltest::EngineFixture g;
    ToolsCtrl ctrl;
};

// The pixels of a polyline through `pts` with a 1-pixel pen, as the
// raster painter draws it.
Points polylinePixels(const QPolygon &pts, int w, int h)
{
    QBitmap b = tooltest::blankBitmap(w, h);
    {
        QPainter p(&b);
        p.setPen(QPen(Qt::color1, 1));
        p.drawPolyline(pts);
    }
    Points out;
    const QImage m = b.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (qGray(m.pixel(x, y)) < 128) out.insert({x, y});
    return out;
}

double distanceToPolyline(QPointF p, const QPolygonF &poly)
{
    double best = 1e9;
    for (int i = 0; i + 1 < poly.size(); ++i) {
        const QPointF a = poly[i], b = poly[i + 1], d = b - a;
        const double l2 = d.x() * d.x() + d.y() * d.y();
        double t = l2 > 0 ? ((p - a).x() * d.x() + (p - a).y() * d.y()) / l2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const QPointF f = a + d * t;
        best = std::min(best, std::hypot(p.x() - f.x(), p.y() - f.y()));
    }
    return best;
}

std::string listOf(const Points &s)
{
    std::string out;
    for (const auto &p : s) out += " " + std::to_string(p.first) + "," + std::to_string(p.second);
    return out;
}

// ===================== the elliptic arc =====================

TEST(ElipArc, ArcVectors)
{
    struct Case {
        QPoint a, b, p;
        int count;
        std::vector<QPoint> points;  // empty: not listed
    } const cases[] = {
        {{0, 0}, {100, 0}, {50, 40}, 13, {{100, 0}, {89, 14}, {82, 21}, {74, 27}, {65, 31}, {56, 33}, {48, 33},
                                          {39, 32}, {30, 29}, {22, 24}, {14, 17}, {7, 9}, {0, 0}}},
        {{0, 0}, {10, 0}, {5, 4}, 7, {{10, 0}, {8, 2}, {7, 3}, {5, 3}, {3, 3}, {1, 2}, {0, 0}}},
        {{7, 9}, {7, 9}, {7, 9}, 7, std::vector<QPoint>(7, QPoint(7, 9))},
        {{0, 0}, {2000, 0}, {1000, 800}, 403, {}},
    };
    for (const Case &c : cases) {
        QPolygon arc;
        const int n = ElipArcTool::computeArc(c.a, c.b, c.p, &arc);
        EXPECT_EQ(n, c.count) << c.b.x();
        ASSERT_EQ(arc.size(), n);
        if (!c.points.empty()) {
            EXPECT_EQ(std::vector<QPoint>(arc.begin(), arc.end()), c.points);
        }
        // from B to A
        EXPECT_EQ(arc.first(), c.b);
        EXPECT_EQ(arc.last(), c.a);
    }
}

TEST(ElipArc, ThreeClicksCommitTheArc)
{
    Drive d(120, 80);
    ElipArcTool tool(d.helper(), d.doc(), 0, nullptr);
    d.use(&tool);
    d.click(10, 60);
    d.move(100, 60);
    d.click(100, 60);
    ASSERT_EQ(tool.placedPoints(), 2);
    // between the second and the third click the rubber arc passes near the
    // pointer but not through it
    d.move(55, 20);
    EXPECT_TRUE(d.drawn().empty());
    const Points rubber = d.maskPixels();
    EXPECT_FALSE(rubber.count({55, 20}));
    QPolygonF poly(tool.arcPolygon());
    EXPECT_LT(distanceToPolyline(QPointF(55, 20), poly), 12.0);
    EXPECT_GT(distanceToPolyline(QPointF(55, 20), poly), 1.0);
    d.press(55, 20);
    // a further press before the release is ignored
    d.press(30, 30);
    d.release(55, 20);
    EXPECT_EQ(tool.placedPoints(), 0);
    QPolygon want;
    ElipArcTool::computeArc(QPoint(10, 60), QPoint(100, 60), QPoint(55, 20), &want);
    EXPECT_EQ(tool.arcPolygon(), want);
    const Points got = d.drawn();
    for (const QPoint &v : want) EXPECT_TRUE(got.count({v.x(), v.y()})) << v.x() << "," << v.y();
    const Points line = polylinePixels(want, 120, 80);
    for (const auto &q : got) EXPECT_TRUE(line.count(q)) << q.first << "," << q.second;
    EXPECT_EQ(d.g.undo.undoStack().size(), 1u);
}

TEST(ElipArc, DeactivatingDropsThePointsAndCrosses)
{
    for (int clicks : {1, 2}) {
        Drive d(80, 60);
        ElipArcTool tool(d.helper(), d.doc(), 0, nullptr);
        d.use(&tool);
        d.click(30, 30);
        if (clicks == 2) {
            d.move(62, 30);
            d.click(62, 30);
            d.move(40, 50);
        }
        auto greyPixels = [&] {
            QImage view(80, 60, QImage::Format_RGB32);
            view.fill(Qt::white);
            QPainter vp(&view);
            tool.drawViewContents(&vp, 0, 0, 80, 60);
            vp.end();
            int n = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 80; ++x) n += view.pixel(x, y) == qRgb(128, 128, 128);
            return n;
        };
        // one cross of 31 + 31 pixels (shared centre) per placed end point
        EXPECT_EQ(greyPixels(), clicks * 61) << clicks;
        d.ctrl.setTool(nullptr);
        tool.deactivate();
        EXPECT_EQ(tool.placedPoints(), 0);
        EXPECT_EQ(greyPixels(), 0);
        EXPECT_TRUE(d.drawn().empty());
        EXPECT_TRUE(d.maskPixels().empty()) << clicks;
        // a middle press is ignored
        d.use(&tool);
        d.click(20, 20, Qt::MiddleButton);
        EXPECT_EQ(tool.placedPoints(), 0);
    }
}

// ===================== the smooth curve =====================

TEST(Curve, FirstClickMoveRightClickDrawsOneLine)
{
    Drive d(60, 40);
    BSplineTool tool(d.helper(), d.doc(), 0, nullptr);
    d.use(&tool);
    d.click(5, 5);
    d.move(40, 25);
    EXPECT_TRUE(d.drawn().empty());
    d.click(40, 25, Qt::RightButton);
    EXPECT_FALSE(tool.isDrawing());
    EXPECT_EQ(d.drawn(), polylinePixels(QPolygon({QPoint(5, 5), QPoint(40, 25)}), 60, 40));
    // a right press without a curve draws nothing more
    const size_t entries = d.g.undo.undoStack().size();
    d.click(20, 30, Qt::RightButton);
    EXPECT_EQ(d.g.undo.undoStack().size(), entries);
}

TEST(Curve, TwoClicksAndARightClick)
{
    Drive d(120, 80);
    BSplineTool tool(d.helper(), d.doc(), 0, nullptr);
    d.use(&tool);
    const QPoint A(10, 60), B(50, 15), C(100, 55);
    d.click(A.x(), A.y());
    d.move(B.x(), B.y());
    d.click(B.x(), B.y());
    d.move(C.x(), C.y());
    ASSERT_EQ(tool.count(), 2);
    auto len = [](QPoint v) { return std::sqrt(double(v.x()) * v.x() + double(v.y()) * v.y()); };
    const int N = std::clamp(int(len(B - A)) + int(len(C - B)) / 5, 3, 100);
    EXPECT_EQ(tool.sampleCount(), N);
    EXPECT_EQ(tool.samplesPerSegment(), N / 2);
    const QPolygon samples = tool.curveSamples().mid(0, N);
    d.click(C.x(), C.y(), Qt::RightButton);
    const Points got = d.drawn();
    // the clicked points are on the curve, and the curve is the sampled one
    for (QPoint p : {A, B, C}) EXPECT_TRUE(got.count({p.x(), p.y()})) << p.x() << "," << p.y();
    EXPECT_EQ(got, polylinePixels(samples, 120, 80));
    // the curve passes B with a continuous tangent: the handles around B lie
    // on one line through it
    const QPoint s0 = tool.secondHandles()[0] - B, f1 = tool.firstHandles()[1] - B;
    EXPECT_LE(std::abs(s0.x() * f1.y() - s0.y() * f1.x()), 2 * (std::abs(s0.x()) + std::abs(s0.y()) + 2));
}

TEST(Curve, SamplingEdgeCases)
{
    Drive d(60, 40);
    BSplineTool tool(d.helper(), d.doc(), 0, nullptr);
    // a zero-length segment: no division by zero, every sample on the point
    const QPoint same[3] = {{20, 20}, {20, 20}, {20, 20}};
    tool.setPointsForTest(same, 2);
    tool.computeSamples();
    EXPECT_EQ(tool.sampleCount(), 3);
    for (int i = 0; i < tool.sampleCount(); ++i) EXPECT_EQ(tool.curveSamples()[i], QPoint(20, 20));
    // a very long pointer segment raises the count by a fifth of its length
    // and never above 100
    const QPoint longOne[3] = {{0, 0}, {30, 0}, {2030, 0}};
    tool.setPointsForTest(longOne, 2);
    tool.computeSamples();
    EXPECT_EQ(tool.sampleCount(), 100);
    const QPoint shortOne[3] = {{0, 0}, {30, 0}, {130, 0}};
    tool.setPointsForTest(shortOne, 2);
    tool.computeSamples();
    EXPECT_EQ(tool.sampleCount(), 50);
    EXPECT_EQ(tool.curveSamples().size(), 101);
    EXPECT_EQ(tool.committedSegment().size(), 51);
}

TEST(Curve, The250thPressFinishes)
{
    Drive d(300, 40);
    BSplineTool tool(d.helper(), d.doc(), 0, nullptr);
    d.use(&tool);
    for (int i = 0; i < 249; ++i) d.click(i + 2, 5 + (i % 3) * 10);
    EXPECT_EQ(tool.count(), 249);
    EXPECT_TRUE(tool.isDrawing());
    d.click(260, 30);
    EXPECT_FALSE(tool.isDrawing());
    EXPECT_EQ(tool.count(), 0);
}

TEST(Curve, PenPreviewOnlyWhenOnAndWide)
{
    struct Case {
        bool preview;
        int pen;
        bool shown;
    } const cases[] = {{true, 3, true}, {true, 2, true}, {false, 3, false}, {true, 1, false}};
    for (const Case &c : cases) {
        Drive d(60, 40, c.pen);
        d.services.services.preview = c.preview;
        BSplineTool tool(d.helper(), d.doc(), 0, nullptr);
        ElipArcTool arc(d.helper(), d.doc(), 0, nullptr);
        for (ToolBase *t : {static_cast<ToolBase *>(&tool), static_cast<ToolBase *>(&arc)}) {
            d.use(t);
            d.move(30, 20);
            const Points m = d.maskPixels();
            EXPECT_EQ(!m.empty(), c.shown) << c.preview << " " << c.pen;
            if (c.pen == 2 && c.shown) {
                EXPECT_EQ(m, Points({{29, 19}, {30, 19}, {29, 20}, {30, 20}}));
            }
            d.clearMask();
            d.move(31, 21);
            d.move(2, 2);
            d.clearMask();
        }
        EXPECT_TRUE(d.drawn().empty());
    }
}

// ===================== the spray tools =====================

struct Spray {
    explicit Spray(int type, const PictolImage &img = tooltest::indexedBlank(100, 80))
        : d(img, 1), panel(nullptr, "Spray prop."), props(&panel), tool(d.helper(), 0, type, d.doc(), &props)
    {
    }
    // One firing at (x, y) with a pen of width `pen`.
    void fire(QPoint at, int pen = 1, int radius = 30, int n = 30, bool fromCentre = false)
    {
        panel.setRadius(radius);
        panel.setNumPoints(n);
        panel.cbFromCenter->setChecked(fromCentre);
        tool.startForTest(at, pen, Qt::LeftButton);
        if (tool.type() == 0)
            tool.drawPoints();
        else
            tool.mixPoints();
    }
    Drive d;
    SprayPropWid panel;
    PropObject props;
    SprayTool tool;
};

TEST(Spray, PanelStartsAt30And30FromCentre)
{
    Spray s(0);
    EXPECT_EQ(s.panel.numPoints(), 30);
    EXPECT_EQ(s.panel.radius(), 30);
    EXPECT_TRUE(s.panel.fromCenter());
    EXPECT_EQ(s.panel.objectName(), QString("Spray prop."));
    EXPECT_EQ(s.panel.lbNumPoints->text(), messageText(183));
    EXPECT_EQ(s.panel.lbRad->text(), messageText(184));
    EXPECT_EQ(s.panel.cbFromCenter->text(), messageText(781));
    EXPECT_FALSE(s.tool.autoScroll());
}

TEST(Spray, UniformFiringMatchesTheRandomSequence)
{
    Spray s(0);
    srandom(1234);
    s.fire(QPoint(50, 40));
    // the same sequence again: a, b drawn until a^2 + b^2 < 15^2
    srandom(1234);
    Points want;
    for (int i = 0; i < 30; ++i) {
        int a, b;
        do {
            a = int(random() % 30) - 15;
            b = int(random() % 30) - 15;
        } while (a * a + b * b >= 225);
        EXPECT_GE(a, -15);
        EXPECT_LE(a, 14);
        want.insert({50 + a, 40 + b});
    }
    EXPECT_EQ(s.d.maskPixels(), want);
    EXPECT_FALSE(want.empty());
}

TEST(Spray, DotSizesAndRadiusOne)
{
    struct Case {
        int pen;
        Points offsets;
    } const cases[] = {
        {1, {{0, 0}}},
        {2, {{0, 0}, {1, 0}}},
        {3, {{0, 0}, {0, 1}}},
        {4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {5, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
        {6, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
        {8, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
    };
    for (const Case &c : cases) {
        Spray s(0);
        // radius 1: every point on the centre
        s.fire(QPoint(30, 30), c.pen, 1, 5);
        Points want;
        for (const auto &o : c.offsets) want.insert({30 + o.first, 30 + o.second});
        EXPECT_EQ(s.d.maskPixels(), want) << c.pen;
        EXPECT_EQ(s.tool.dotSizeValue(), std::min(c.pen, 6));
    }
}

TEST(Spray, FromCentreStaysWithinHalfTheRadius)
{
    Spray s(0);
    srandom(99);
    s.fire(QPoint(50, 40), 1, 10, 200, true);
    const Points got = s.d.maskPixels();
    EXPECT_GT(got.size(), 5u);
    for (const auto &q : got) {
        const int dx = q.first - 50, dy = q.second - 40;
        EXPECT_LE(dx * dx + dy * dy, 16) << dx << "," << dy;
    }
}

TEST(Spray, ViewCircleFollowsTheToolAspect)
{
    Spray s(0);
    s.panel.setRadius(20);
    s.tool.startForTest(QPoint(40, 40), 1, Qt::LeftButton);
    s.tool.setAspect(2.0, 1.0);
    const QRect c = s.tool.viewCircle();
    EXPECT_EQ(c.width(), 10);
    EXPECT_EQ(c.height(), 20);
    EXPECT_EQ(c.topLeft(), QPoint(35, 30));
    // zoom 2 doubles it on the view
    s.tool.zoomChanged(2.0, 2.0);
    EXPECT_EQ(s.tool.viewCircle(), QRect(70, 60, 20, 40));
}

// A picture of indices 0 .. 3 in a fixed pattern; index 1 protected.
PictolImage mixedIndexed(int w, int h)
{
    PictolImage img = tooltest::indexedBlank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, (x * 7 + y * 3) % 4);
    return img;
}

TEST(Smudge, NeverMovesAProtectedIndex)
{
    Spray s(1, mixedIndexed(60, 50));
    Layer *l = s.d.g.layer();
    l->setProtected(1, true);
    const PictolImage before = l->image().copy(0, 0, 60, 50);
    srandom(5);
    for (int i = 0; i < 20; ++i) s.fire(QPoint(30, 25), 1, 20, 200, i % 2 == 0);
    int changed = 0;
    std::map<int, int> countBefore, countAfter;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            const int a = before.pixelIndex(x, y), b = l->image().pixelIndex(x, y);
            changed += a != b;
            ++countBefore[a];
            ++countAfter[b];
            if (a == 1 || b == 1) {
                EXPECT_EQ(a, b) << x << "," << y;
            }
        }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(countBefore, countAfter);
}

TEST(Smudge, SwapsColoursOfATrueColourLayer)
{
    PictolImage img = tooltest::rgbBlank(40, 40, qRgb(10, 20, 30));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) img.setRgbPixel(x, y, x * 5, y * 5, 99);
    Spray s(1, img);
    img = img.copy(0, 0, 40, 40);
    s.d.g.layer()->setProtected(qRed(img.pixel(20, 20)), true);  // no meaning on a true-colour layer
    std::multiset<QRgb> before, after;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) before.insert(img.pixel(x, y));
    srandom(8);
    s.fire(QPoint(20, 20), 1, 16, 300, false);
    int changed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            after.insert(s.d.g.layer()->image().pixel(x, y));
            changed += s.d.g.layer()->image().pixel(x, y) != img.pixel(x, y);
        }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(before, after);
}

TEST(Smudge, EndsOnALayerWhoseMaskExcludesTheSource)
{
    Spray s(1);
    // a region layer at the origin whose mask leaves out its top-left corner
    PictolImage region = mixedIndexed(40, 30);
    QImage mask(40, 30, QImage::Format_MonoLSB);
    mask.setColorCount(2);
    mask.fill(1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) mask.setPixel(x, y, 0);
    s.d.doc()->addLayer(&region, &mask, 0, 0);
    Layer *l = s.d.doc()->currentLayer();
    ASSERT_NE(l, s.d.doc()->mainLayer());
    ASSERT_TRUE(l->hasMask());
    s.d.g.draw->layerChangedSlot(l);
    const PictolImage before = l->image().copy(0, 0, 40, 30);
    srandom(3);
    s.fire(QPoint(25, 20), 1, 10, 400, false);
    EXPECT_GT(s.tool.skippedSwaps(), 0);
    int changed = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            changed += before.pixelIndex(x, y) != l->image().pixelIndex(x, y);
            if (x < 10 && y < 10) {
                EXPECT_EQ(before.pixelIndex(x, y), l->image().pixelIndex(x, y));
            }
        }
    EXPECT_GT(changed, 0);
}

TEST(Spray, TimerRepeatsAndRestartsAfter100Moves)
{
    Spray s(0);
    s.d.use(&s.tool);
    s.d.move(49, 40);
    // a middle press is ignored
    s.d.press(50, 40, Qt::MiddleButton);
    EXPECT_FALSE(s.tool.isSpraying());
    s.d.release(50, 40, Qt::MiddleButton);
    s.d.press(50, 40);
    QTimer *t = s.tool.sprayTimer();
    ASSERT_TRUE(s.tool.isSpraying());
    EXPECT_TRUE(t->isActive());
    EXPECT_FALSE(t->isSingleShot());
    EXPECT_EQ(t->interval(), 25);
    EXPECT_EQ(s.tool.timerStarts(), 1);
    // held still: the timer keeps firing and is not started again
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(t->isActive());
    EXPECT_EQ(t->interval(), 25);
    EXPECT_EQ(s.tool.timerStarts(), 1);
    EXPECT_FALSE(s.d.maskPixels().empty());
    // 99 moves keep it, the 100th starts it again
    for (int i = 0; i < 99; ++i) s.d.move(50 + i % 2, 40, Qt::LeftButton);
    EXPECT_EQ(s.tool.timerStarts(), 1);
    s.d.move(52, 40, Qt::LeftButton);
    EXPECT_EQ(s.tool.timerStarts(), 2);
    EXPECT_TRUE(t->isActive());
    EXPECT_EQ(t->interval(), 25);
    s.d.release(52, 40);
    EXPECT_FALSE(t->isActive());
    // the release committed what was sprayed, in the foreground index
    EXPECT_FALSE(s.d.drawn().empty());
    for (const auto &q : s.d.drawn()) EXPECT_LE(std::hypot(q.first - 51.0, q.second - 40.0), 16.0);
}

TEST(Spray, AspectOptionSwitchedOffWhileCurrent)
{
    Spray s(0);
    CommonProp *c = CommonProp::instance();
    c->setAspectDraw(true);
    s.d.use(&s.tool);
    EXPECT_FALSE(c->cbDrawAspect->isChecked());
    s.d.ctrl.setTool(nullptr);
    s.tool.deactivate();
    EXPECT_TRUE(c->cbDrawAspect->isChecked());
}

TEST(Spray, SwitchingToolsWhileSprayingStopsTheTimer)
{
    // a key changes the tool while the button is still held: the release
    // goes to the other tool, so the spray stops with the switch
    Spray s(0);
    s.d.use(&s.tool);
    s.d.press(50, 40);
    ASSERT_TRUE(s.tool.sprayTimer()->isActive());
    ElipArcTool other(s.d.helper(), s.d.doc(), 0, nullptr);
    s.d.use(&other);
    EXPECT_FALSE(s.tool.isSpraying());
    EXPECT_FALSE(s.tool.sprayTimer()->isActive());
    s.d.release(50, 40);
    s.d.clearMask();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 80) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(s.d.maskPixels().empty());
}

// ===================== the Bezier tool =====================

struct Bezier {
    explicit Bezier(int w = 120, int h = 90, int pen = 1) : d(w, h, pen), panel(nullptr, "bezierProp"), props(&panel),
                                                        tool(d.helper(), d.doc(), &panel, &props)
    {
        panel.setBezierTool(&tool);
        QObject::connect(&tool, &BezierTool::repaintSig, [this] { d.ctrl.repaintSlot(nullptr); });
        QObject::connect(&tool, &BezierTool::putToStack, &d.g.undo, &PictolUnRedo::putSpecificData);
        QObject::connect(&tool, &BezierTool::clearStacks, &d.g.undo, &PictolUnRedo::clearSpecificData);
        QObject::connect(&d.g.undo, &PictolUnRedo::undo, &tool, &BezierTool::slotUndo);
        QObject::connect(&d.g.undo, &PictolUnRedo::redo, &tool, &BezierTool::slotRedo);
        tool.lineSizeChgSlot(QPen(Qt::black, pen));
        d.use(&tool);
    }
    size_t markers() const
    {
        size_t n = 0;
        for (const auto &e : d.g.undo.undoStack()) n += e->type == UndoObject::kToolMarker;
        return n;
    }
    Drive d;
    BezierToolProp panel;
    PropObject props;
    BezierTool tool;
};

using BState = BezierTool::BezierState;

TEST(Bezier, EnteringEdgeCases)
{
    {
        // a click without moving: P, P, P, P, P
        Bezier b;
        b.d.click(20, 30);
        EXPECT_EQ(b.tool.points(), QPolygon(QList<QPoint>(5, QPoint(20, 30))));
        // the last anchor follows the pointer
        b.d.move(40, 50);
        EXPECT_EQ(b.tool.points().mid(2), QPolygon(QList<QPoint>(3, QPoint(40, 50))));
    }
    {
        // right click after the first drag keeps the line to the handle
        Bezier b;
        b.d.drag(10, 10, 30, 20);
        EXPECT_EQ(b.tool.points().size(), 5);
        b.d.click(60, 60, Qt::RightButton);
        EXPECT_EQ(b.tool.points(), QPolygon({QPoint(10, 10), QPoint(30, 20)}));
        EXPECT_EQ(b.tool.state(), BezierTool::Editing);
        EXPECT_TRUE(b.panel.editButton->isChecked());
        // a middle press near the line bends it: handles at the midpoints
        b.d.click(20, 19, Qt::MiddleButton);
        EXPECT_EQ(b.tool.points(), QPolygon({QPoint(10, 10), QPoint(15, 15), QPoint(25, 20), QPoint(30, 20),
                                             QPoint(35, 21)}));
    }
}

TEST(Bezier, RemovingTheSecondAnchorLeavesALine)
{
    Bezier b;
    b.tool.setCurve(QPolygon({QPoint(10, 10), QPoint(20, 40), QPoint(50, 40), QPoint(60, 10), QPoint(70, 0)}),
                    BezierTool::Editing, 3, -1);
    b.tool.pickPoint(QPoint(60, 10));
    EXPECT_EQ(b.tool.grabbedIndex(), 3);
    b.tool.removeAnchor();
    EXPECT_EQ(b.tool.points(), QPolygon({QPoint(10, 10), QPoint(20, 40)}));
    // the same through a middle press on the anchor, as one undo step
    Bezier c;
    c.tool.setCurve(QPolygon({QPoint(10, 10), QPoint(20, 40), QPoint(50, 40), QPoint(60, 10), QPoint(70, 0)}),
                    BezierTool::Editing, 3, -1);
    const size_t depth = c.tool.undoDepth();
    c.d.click(60, 10, Qt::MiddleButton);
    EXPECT_EQ(c.tool.points(), QPolygon({QPoint(10, 10), QPoint(20, 40)}));
    EXPECT_EQ(c.tool.undoDepth(), depth + 1);
}

TEST(Bezier, UndoStepsThroughTheUndoManager)
{
    Bezier b;
    // right after activation: nothing to undo
    EXPECT_EQ(b.markers(), 0u);
    b.tool.slotUndo();
    EXPECT_TRUE(b.tool.points().isEmpty());
    EXPECT_EQ(b.tool.undoDepth(), 1u);
    // two drags enter an arch: anchors (10, 80) and (110, 80)
    b.d.drag(10, 80, 10, 10);
    b.d.move(110, 10);
    b.d.drag(110, 10, 110, 80);
    b.d.click(100, 10, Qt::RightButton);
    ASSERT_EQ(b.tool.points(),
              QPolygon({QPoint(10, 80), QPoint(10, 10), QPoint(110, 10), QPoint(110, 80), QPoint(110, 150)}));
    // a click on the first anchor makes it current, its handle is dragged
    b.d.click(10, 80);
    EXPECT_EQ(b.tool.currentAnchor(), 0);
    b.d.drag(10, 10, 20, 5);
    EXPECT_EQ(b.tool.points()[1], QPoint(20, 5));
    // an insertion on the curve and the removal of the new anchor
    const QPoint mid = b.tool.curvePoint(0, 0.5f);
    b.d.click(mid.x(), mid.y(), Qt::MiddleButton);
    ASSERT_EQ(b.tool.points().size(), 8);
    EXPECT_EQ(b.tool.currentAnchor(), 3);
    b.d.click(b.tool.points()[3].x(), b.tool.points()[3].y(), Qt::MiddleButton);
    EXPECT_EQ(b.tool.points().size(), 5);
    b.tool.lineSizeChgSlot(QPen(Qt::black, 3));
    // the bottom snapshot, the two drags and the five edits
    EXPECT_EQ(b.tool.undoDepth(), 8u);
    EXPECT_EQ(b.markers(), 7u);
    // the manager's undo reaches the tool: the pen change, then the removal
    b.d.g.undo.undoStep();
    EXPECT_EQ(b.tool.penWidthValue(), 1);
    b.d.g.undo.undoStep();
    EXPECT_EQ(b.tool.points().size(), 8);
    b.d.g.undo.redoStep();
    EXPECT_EQ(b.tool.points().size(), 5);
    // back to nothing, never below the bottom snapshot
    for (int i = 0; i < 10; ++i) b.d.g.undo.undoStep();
    EXPECT_TRUE(b.tool.points().isEmpty());
    EXPECT_EQ(b.tool.undoDepth(), 1u);
    EXPECT_TRUE(b.d.drawn().empty());
    // and the drawing of the curve went with it
    EXPECT_TRUE(b.d.maskPixels().empty());
}

TEST(Bezier, SwitchingToolsCommitsWithoutTheRubberSegment)
{
    Bezier b;
    b.d.drag(10, 60, 30, 20);
    b.d.drag(60, 60, 80, 70);
    b.d.move(110, 10);
    const QPolygon curve = b.tool.points().mid(0, 5);
    ElipArcTool other(b.d.helper(), b.d.doc(), 0, nullptr);
    b.d.use(&other);
    const Points got = b.d.drawn();
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got.count({10, 60}));
    EXPECT_TRUE(got.count({80, 70}));
    // nothing of the segment towards the pointer
    for (const auto &q : got) EXPECT_LE(q.first, 81) << q.first << "," << q.second;
    QPainterPath path(curve[0]);
    path.cubicTo(curve[1], curve[2], curve[3]);
    const QPolygonF flat = path.toSubpathPolygons().first();
    for (const auto &q : got) EXPECT_LT(distanceToPolyline(QPointF(q.first, q.second), flat), 1.5);
    EXPECT_TRUE(b.tool.points().isEmpty());
}

TEST(Bezier, SwitchingToolsLeavesATwoPointLineOut)
{
    // a right click after the first drag leaves a line being edited; only
    // a curve of more than two points goes into the layer when the tool is
    // left, the line is dropped when the tool is next made current
    Bezier b;
    b.d.drag(10, 10, 40, 25);
    b.d.click(60, 60, Qt::RightButton);
    ASSERT_EQ(b.tool.points(), QPolygon({QPoint(10, 10), QPoint(40, 25)}));
    ASSERT_EQ(b.tool.state(), BezierTool::Editing);
    ElipArcTool other(b.d.helper(), b.d.doc(), 0, nullptr);
    b.d.use(&other);
    EXPECT_TRUE(b.d.drawn().empty());
    b.d.use(&b.tool);
    EXPECT_TRUE(b.tool.points().isEmpty());
    EXPECT_TRUE(b.d.drawn().empty());
}

TEST(Bezier, PenChangeRedrawsEverySegment)
{
    Bezier b;
    b.tool.setCurve(QPolygon({QPoint(5, 5), QPoint(15, 30), QPoint(25, 30), QPoint(35, 5), QPoint(45, 30),
                              QPoint(55, 30), QPoint(65, 5), QPoint(75, 30), QPoint(85, 30), QPoint(95, 5),
                              QPoint(100, 0)}),
                    BezierTool::Editing, 6, -1);
    b.d.ctrl.repaintSlot(nullptr);
    b.tool.lineSizeChgSlot(QPen(Qt::black, 4));
    EXPECT_EQ(b.tool.lastDrawSegments(), (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(b.tool.lastEraseSegments(), (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(b.tool.drawnPenWidthValue(), 4);
    // a drag of anchor 6 alone redraws only its two segments
    b.d.drag(65, 5, 66, 8);
    EXPECT_EQ(b.tool.lastDrawSegments(), (std::vector<int>{3, 6}));
}

TEST(Bezier, AnchorPickComesBeforeTheCurve)
{
    Bezier b;
    b.tool.setCurve(QPolygon({QPoint(10, 50), QPoint(30, 10), QPoint(60, 10), QPoint(80, 50), QPoint(90, 70),
                              QPoint(100, 70), QPoint(110, 50), QPoint(115, 40)}),
                    BezierTool::Editing);
    b.d.press(80, 50);
    EXPECT_EQ(b.tool.grabbedIndex(), 3);
    EXPECT_EQ(b.tool.currentAnchor(), 3);
    EXPECT_EQ(BezierTool::lastCurveParameter, -1.0f);
    b.d.release(80, 50);
    // a press on the curve away from the anchors grabs the curve
    const QPoint on = b.tool.curvePoint(0, 0.5f);
    b.d.press(on.x(), on.y());
    EXPECT_EQ(b.tool.currentAnchor(), 1);
    EXPECT_NEAR(BezierTool::lastCurveParameter, 0.5f, 0.1f);
    // dragging it moves the curve through the pointer
    b.d.move(on.x(), on.y() - 6, Qt::LeftButton);
    const float t = BezierTool::lastCurveParameter;
    EXPECT_LE((b.tool.curvePoint(0, t) - QPoint(on.x(), on.y() - 6)).manhattanLength(), 2);
    b.d.release(on.x(), on.y() - 6);
}

TEST(Bezier, SplitAndCurvePointAgreeWithTheSegment)
{
    const QPolygon seg({QPoint(0, 0), QPoint(40, 120), QPoint(160, 120), QPoint(200, 0), QPoint(210, -10)});
    Bezier b(240, 140);
    QPainterPath path(seg[0]);
    path.cubicTo(seg[1], seg[2], seg[3]);
    const QPolygonF flat = path.toSubpathPolygons().first();
    b.tool.setCurve(seg, BezierTool::Editing, 1);
    for (float t : {0.1f, 0.25f, 0.5f, 0.8f}) {
        // against dense sampling of the formula and against the painter path
        const QPoint c = b.tool.curvePoint(0, t);
        const double u = 1 - t;
        const double x = u * u * u * 0 + 3 * u * u * t * 40 + 3 * u * t * t * 160 + t * t * t * 200;
        const double y = 3 * u * u * t * 120 + 3 * u * t * t * 120;
        EXPECT_LE(std::abs(c.x() - x), 0.5 + 1e-3) << t;
        EXPECT_LE(std::abs(c.y() - y), 0.5 + 1e-3) << t;
        EXPECT_LT(distanceToPolyline(QPointF(c), flat), 1.0) << t;
        // the split at t: the new anchor is the segment's point at t and both
        // halves follow the original curve
        b.tool.setCurve(seg, BezierTool::Editing, 1);
        b.tool.addPoint(QPoint(), t);
        const QPolygon s = b.tool.points();
        ASSERT_EQ(s.size(), 8);
        EXPECT_EQ(b.tool.currentAnchor(), 3);
        EXPECT_LE((s[3] - c).manhattanLength(), 3) << t;
        for (int k : {0, 3})
            for (float v = 0.1f; v < 1.0f; v += 0.2f) {
                b.tool.setCurve(s, BezierTool::Editing, 1);
                EXPECT_LT(distanceToPolyline(QPointF(b.tool.curvePoint(k, v)), flat), 2.0) << t << " " << k;
            }
        b.tool.setCurve(seg, BezierTool::Editing, 1);
    }
}

TEST(Bezier, PanelSwitchesTheTool)
{
    Bezier b;
    EXPECT_EQ(b.panel.objectName(), QString("bezierProp"));
    EXPECT_EQ(b.panel.enterButton->text(), messageText(794));
    EXPECT_EQ(b.panel.editButton->text(), messageText(25));
    EXPECT_TRUE(b.panel.enterButton->isChecked());
    // editing with no curve fails and leaves enter mode
    b.panel.editButton->click();
    EXPECT_TRUE(b.panel.enterButton->isChecked());
    EXPECT_EQ(b.tool.state(), BezierTool::Entering);
    b.d.drag(10, 60, 30, 20);
    b.d.drag(60, 60, 80, 80);
    b.panel.editButton->click();
    EXPECT_TRUE(b.panel.editButton->isChecked());
    EXPECT_EQ(b.tool.state(), BezierTool::Editing);
    EXPECT_EQ(b.tool.points().size(), 5);
    // enter mode finishes the curve: committed at once
    b.panel.enterButton->click();
    EXPECT_TRUE(b.panel.enterButton->isChecked());
    EXPECT_EQ(b.tool.state(), BezierTool::Entering);
    EXPECT_TRUE(b.tool.points().isEmpty());
    const Points got = b.d.drawn();
    EXPECT_TRUE(got.count({10, 60}));
    EXPECT_TRUE(got.count({80, 80}));
}

TEST(Bezier, NoCurrentLayerNoInput)
{
    Bezier b;
    PictolDoc *doc = b.d.doc();
    std::unique_ptr<PictolDoc> empty = std::make_unique<PictolDoc>(nullptr);
    empty->antsTimer()->stop();
    BezierTool tool(b.d.helper(), empty.get(), nullptr, nullptr);
    ElipArcTool arc(b.d.helper(), empty.get(), 0, nullptr);
    BSplineTool curve(b.d.helper(), empty.get(), 0, nullptr);
    QPainter p(b.d.g.layer()->drawMask());
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    for (ToolBase *t : {static_cast<ToolBase *>(&tool), static_cast<ToolBase *>(&arc), static_cast<ToolBase *>(&curve)}) {
        t->mousePress(&e, &p);
        t->mouseMove(&e, &p);
        t->mouseRelease(&e, &p);
    }
    EXPECT_TRUE(tool.points().isEmpty());
    EXPECT_EQ(arc.placedPoints(), 0);
    EXPECT_EQ(curve.count(), 0);
    EXPECT_EQ(tool.penWidthValue(), 0);
    (void)doc;
}

// The pixels of index 2 of a layer.
Points indexTwo(const PictolImage &img)
{
    Points out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelIndex(x, y) == 2) out.insert({x, y});
    return out;
}

TEST(Bezier, ThreeSegmentsInRepeatAndOneUndo)
{
    // the curve on a plain layer of the repeat area's size: the reference
    const QPolygon curve({QPoint(5, 40), QPoint(20, 5), QPoint(40, 5), QPoint(55, 40), QPoint(70, 75),
                          QPoint(90, 75), QPoint(105, 40), QPoint(115, 10), QPoint(125, 10), QPoint(135, 40),
                          QPoint(140, 50)});
    Points plain;
    {
        Bezier ref(150, 90);
        ref.tool.setCurve(curve, BezierTool::Editing);
        ref.d.click(0, 89, Qt::RightButton);
        plain = ref.d.drawn();
        ASSERT_GT(plain.size(), 100u);
    }
    // the same on a 50 x 30 tile repeated 3 x 3: every part lands in the tile
    Bezier b(50, 30);
    b.d.g.tile(3, 3, 0, 0);
    b.d.g.draw->layerChangedSlot(b.d.g.layer());
    const PictolImage before = b.d.g.layer()->image().copy(0, 0, 50, 30);
    std::vector<QPoint> docPixels;
    for (const auto &q : plain) docPixels.push_back(QPoint(q.first, q.second));
    const Points want = b.d.g.mapped(docPixels);
    b.tool.setCurve(curve, BezierTool::Editing);
    b.d.click(0, 89, Qt::RightButton);
    const Points got = indexTwo(b.d.g.layer()->backup());
    Points missing, extra;
    for (const auto &q : want)
        if (!got.count(q)) missing.insert(q);
    for (const auto &q : got)
        if (!want.count(q)) extra.insert(q);
    EXPECT_TRUE(missing.empty()) << "missing:" << listOf(missing);
    EXPECT_TRUE(extra.empty()) << "extra:" << listOf(extra);
    EXPECT_EQ(indexTwo(b.d.g.layer()->image()), got);
    // one undo restores every pixel
    b.d.g.undo.undoStep();
    const PictolImage &after = b.d.g.layer()->image();
    int differ = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) differ += after.pixelIndex(x, y) != before.pixelIndex(x, y);
    EXPECT_EQ(differ, 0);
}

}  // namespace
