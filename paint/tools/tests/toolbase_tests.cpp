// The tool base class: its defaults, the zoom bookkeeping, the panel
// handle, the four rectangle helpers and the default pointer (the cursor
// without the crosshair view, the crosshair's bars with it).
#include "tools_fixture.h"

#include "toolbase.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

namespace {

// Drives a bare ToolBase directly, without a controller or a document, and checks the state it
// keeps, the signals it sends and the pixels it paints. The panel test hangs a plain widget on a
// PropObject and watches both. The two pointer tests first set the shared services, since the
// crosshair flag and the shown size there decide what drawPointer does, and then paint into an
// image or a real widget. The namespace-scope initialiser registers the test environment before
// main starts, as it has to be in place before the tests run.
const auto *const toolbaseEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

TEST(ToolBase, DefaultsAndZoom)
{
    ToolBase t(1, nullptr);
    EXPECT_EQ(t.kind(), 1);
    EXPECT_FALSE(t.isActive());
    EXPECT_TRUE(t.autoScroll());
    EXPECT_FALSE(t.hasProperties());
    EXPECT_EQ(t.variantGroup(), 0);
    EXPECT_EQ(t.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(std::string(t.metaObject()->className()), "ToolBase");
    EXPECT_FALSE(t.switchVariant(1));
    // from the start: the previous zoom is the initial 1.0
    t.zoomChanged(2.0, 0.5);
    EXPECT_EQ(t.prevZoomXValue(), 1.0);
    EXPECT_EQ(t.prevZoomYValue(), 1.0);
    EXPECT_EQ(t.invZoomXValue(), 0.5);
    EXPECT_EQ(t.invZoomYValue(), 2.0);
    t.zoomChanged(4.0, 8.0);
    EXPECT_EQ(t.prevZoomXValue(), 2.0);
    EXPECT_EQ(t.prevZoomYValue(), 0.5);
    t.activate();
    EXPECT_TRUE(t.isActive());
    t.deactivate();
    EXPECT_FALSE(t.isActive());
    // The event is null here, so both handlers must track the pointer without reading it.
    t.enterEvent(nullptr);
    EXPECT_TRUE(t.pointerInside());
    t.leaveEvent(nullptr);
    EXPECT_FALSE(t.pointerInside());
}

TEST(ToolBase, SignalsCarryTheTool)
{
    ToolBase t(0, nullptr);
    QSignalSpy one(&t, &ToolBase::activated), two(&t, &ToolBase::activatedDouble);
    t.activateSlot();
    t.activateSlotDouble();
    ASSERT_EQ(one.count(), 1);
    ASSERT_EQ(two.count(), 1);
    EXPECT_EQ(one.at(0).at(0).value<QObject *>(), &t);
    EXPECT_EQ(two.at(0).at(0).value<QObject *>(), &t);
}

// Two conditions decide the panel's visibility: it must be asked for and it must be allowed.
// Withdrawing the permission hides an open panel, and granting it again brings the panel back
// without a new request.
TEST(ToolBase, PanelThroughItsHandle)
{
    // without a handle nothing happens
    ToolBase bare(0, nullptr);
    bare.showProperties(true);
    bare.setPropertiesAllowed(false);

    QWidget panel;
    PropObject handle(&panel);
    QSignalSpy shown(&handle, &PropObject::shown), hidden(&handle, &PropObject::hidden);
    ToolBase t(0, nullptr);
    t.setPropObject(&handle);
    EXPECT_TRUE(t.hasProperties());
    t.showProperties(true);
    EXPECT_TRUE(panel.isVisibleTo(nullptr) || !panel.isHidden());
    EXPECT_EQ(shown.count(), 1);
    t.setPropertiesAllowed(false);
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(hidden.count(), 1);
    // A refused request must not announce itself either, so the count of shown stays at 1.
    t.showProperties(true);  // not allowed: stays hidden
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(shown.count(), 1);
    t.setPropertiesAllowed(true);
    EXPECT_FALSE(panel.isHidden());
}

TEST(ToolBase, RectangleHelpers)
{
    // The far edge is exclusive, unlike in a QRect built from two points: corners 5 and 2 give
    // width 3, equal corners give 0. Squares are square on the screen, and the longer side in view
    // pixels wins: from (10, 10) to (11, 2) at zoom 2 by 1 the sides are 2 and 8, so the image
    // size is 8 / 2 = 4 by 8 / 1 = 8. The circle's radius is measured in view pixels too: 10 at
    // zoom 2 by 1 gives half axes of 5 and 10.
    struct Case {
        const char *what;
        QRect got, want;
    } const cases[] = {
        {"corners", ToolBase::rectFromCorners({5, 5}, {2, 9}), QRect(2, 5, 3, 4)},
        {"corners, equal", ToolBase::rectFromCorners({4, 4}, {4, 4}), QRect(4, 4, 0, 0)},
        {"centred", ToolBase::centeredRect({10, 10}, {12, 13}), QRect(8, 7, 4, 6)},
        {"centred, corner up left", ToolBase::centeredRect({10, 10}, {8, 7}).normalized(),
         QRect(8, 7, 4, 6).normalized()},
        {"square, up left at aspect 1:2", ToolBase::squareFromCorners({10, 10}, {4, 13}, 1.0, 2.0), QRect(4, 10, 6, 3)},
        {"square, down right", ToolBase::squareFromCorners({10, 10}, {13, 12}, 1.0, 1.0), QRect(10, 10, 3, 3)},
        {"square, up", ToolBase::squareFromCorners({10, 10}, {11, 2}, 2.0, 1.0), QRect(10, 2, 4, 8)},
        {"circle 3-4-5", ToolBase::circleRect({10, 10}, {13, 14}, 1.0, 1.0), QRect(5, 5, 10, 10)},
        {"circle at aspect 2:1", ToolBase::circleRect({10, 10}, {10, 20}, 2.0, 1.0), QRect(5, 0, 10, 20)},
        {"circle, radius truncated", ToolBase::circleRect({0, 0}, {1, 1}, 1.0, 1.0), QRect(-1, -1, 2, 2)},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The crosshair's bars, by the formulas, for three zooms.
TEST(ToolBase, CrosshairBars)
{
    struct Case {
        double zoom;
        int x, y;
        QRect left, right, upper, lower;
    } const cases[] = {
        // cell (5, 4) at zoom 1
        {1.0, 5, 4, {0, 4, 5, 2}, {7, 4, 34, 2}, {5, 0, 2, 4}, {5, 6, 2, 25}},
        // cell (3, 2) at zoom 3
        {3.0, 10, 7, {0, 6, 7, 4}, {15, 6, 26, 4}, {9, 0, 4, 4}, {9, 12, 4, 19}},
        // cell (20, 12) at zoom 0.5
        {0.5, 10, 6, {0, 6, 11, 2}, {11, 6, 30, 2}, {10, 0, 2, 7}, {10, 7, 2, 24}},
    };
    tooltest::ServicesScope scope;
    scope.services.crosshair = true;
    // The same 40 x 30 goes to crosshairBars and to the image below, so the painted bars and the
    // computed ones can be compared pixel by pixel.
    scope.services.shown = QSize(40, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        QRect bars[4];
        // At zoom 3 the point (10, 7) lies in the cell that starts at (9, 6) and ends before (12,
        // 9). The bars are zoom + 1 = 4 thick and keep one cell of distance: the right one starts
        // at 12 + 3 = 15. Its width of 26 runs one pixel past the view's 40 columns.
        ToolBase::crosshairBars(c.x, c.y, c.zoom, c.zoom, 40, 30, bars);
        EXPECT_EQ(bars[0], c.left);
        EXPECT_EQ(bars[1], c.right);
        EXPECT_EQ(bars[2], c.upper);
        EXPECT_EQ(bars[3], c.lower);
        // painted: exactly the bars' union in RGB (128, 128, 255)
        ToolBase t(0, nullptr);
        t.zoomChanged(c.zoom, c.zoom);
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(qRgb(0, 0, 0));
        QPainter p(&img);
        // Without a pen, a rectangle drawn by the painter gets no outline that could spill over
        // the bar's edge.
        p.setPen(Qt::NoPen);
        t.drawPointer(&p, c.x, c.y);
        p.end();
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                bool in = false;
                for (const QRect &r : bars) in = in || r.contains(x, y);
                // Counts both kinds of error, a bar pixel left unpainted and a painted pixel
                // outside the bars; one total spares up to 1200 separate failures.
                wrong += (img.pixel(x, y) == qRgb(128, 128, 255)) != in;
            }
        EXPECT_EQ(wrong, 0);
        // the pointer's own cell stays free (below zoom 1 the gap is less
        // than a view pixel), the bars reach the edges
        if (c.zoom >= 1) {
            EXPECT_EQ(img.pixel(c.x, c.y), qRgb(0, 0, 0));
        }
        EXPECT_EQ(img.pixel(0, c.y), qRgb(128, 128, 255));
        EXPECT_EQ(img.pixel(39, c.y), qRgb(128, 128, 255));
        EXPECT_EQ(img.pixel(c.x, 0), qRgb(128, 128, 255));
        EXPECT_EQ(img.pixel(c.x, 29), qRgb(128, 128, 255));
    }
}

// A widget whose paint event draws the tool's pointer.
class PointerWidget : public QWidget {
public:
    explicit PointerWidget(ToolBase *t) : tool(t) { resize(40, 30); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        tool->drawPointer(&p, 10, 10);
    }
    // Not owned. The test declares the tool before the widget, so the tool is destroyed after it.
    ToolBase *tool;
};

// Changing the tool's cursor does nothing to the widget by itself; the new one arrives with the
// next drawPointer. Hence a repaint, which paints at once where update would only queue it, comes
// before each check.
TEST(ToolBase, PointerCursor)
{
    tooltest::ServicesScope scope;
    ToolBase t(0, nullptr);
    t.cursor() = QCursor(Qt::CrossCursor);
    PointerWidget w(&t);
    w.show();
    // repaint does nothing on a widget that is not visible, so the window has to be up first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.repaint();
    EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);
    // a pixmap cursor is told apart by its pixmap
    QPixmap a(16, 16), b(16, 16);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    t.cursor() = QCursor(a, 0, 15);
    w.repaint();
    EXPECT_EQ(w.cursor().pixmap().cacheKey(), a.cacheKey());
    // Shape and hot spot equal those of the cursor before, so a comparison by shape alone would
    // miss this change.
    t.cursor() = QCursor(b, 0, 15);
    w.repaint();
    EXPECT_EQ(w.cursor().pixmap().cacheKey(), b.cacheKey());
    // the crosshair view hides the cursor
    scope.services.crosshair = true;
    scope.services.shown = QSize(40, 30);
    w.repaint();
    EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor);
}

}  // namespace
