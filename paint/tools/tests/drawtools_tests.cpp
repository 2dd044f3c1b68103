// The drawing tools driven through the tool controller with real mouse
// events on a small indexed document with a draw engine and undo manager:
// the straight line and its snap, the polyline (outline and filled), the
// measure tool and its panel, the pen footprint, the shape tools and their
// panel, and the brush with its stamp switch. Committed figures are read
// back as the layer's pixels of the foreground index.
#include "tools_fixture.h"

#include "brushlist.h"
#include "drawpanels.h"
#include "drawtools.h"
#include "iconpath.h"
#include "toolpanels.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

namespace {

// The initialiser runs before main(), so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer, which must not be deleted here.
const auto *const drawtoolsEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using Rows = std::vector<std::string>;
using Points = std::set<std::pair<int, int>>;

// A tool under the controller on a w x h indexed picture, pen width `pen`.
struct Drive {
    // The controller is handed pointers into g, so g has to stay declared before ctrl; members are
    // built in declaration order and destroyed in reverse.
    Drive(int w, int h, int pen = 1) : g(tooltest::indexedBlank(w, h)), ctrl(&g.helper, g.doc.get(), g.draw.get())
    {
        setPen(pen);
        // The common panel is created per Drive and deleted in the destructor body. Tools that a
        // test declares after its Drive, and those of the derived drives, are destroyed before
        // that body runs.
        CommonProp::create(nullptr, "commonProp");
    }
    ~Drive() { delete CommonProp::instance(); }
    // This tells the controller alone. A tool that keeps its own pen must also be told through its
    // lineSizeChgSlot(), as BrushDrive::pen() does.
    void setPen(int w) { ctrl.lineSizeChgSlot(QPen(Qt::black, w)); }
    // The Enter event follows setTool(), so the mouse events a test sends next arrive with the
    // tool current and the pointer already inside the view.
    void use(ToolBase *t)
    {
        ctrl.setTool(t);
        QEvent enter(QEvent::Enter);
        ctrl.enterEventSlot(&enter);
    }
    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, x, y, b); }
    void move(int x, int y) { send(QEvent::MouseMove, x, y); }
    void release(int x, int y, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonRelease, x, y, b); }
    void click(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        press(x, y, b);
        release(x, y, b);
    }
    // The press is followed by a move to the integer midpoint and one to the end, so a rubber
    // figure has to be redrawn once before the release. drag(2, 5, 9, 8) passes through (5, 6);
    // anything left over from that position would show in the pixel comparison.
    void drag(int x1, int y1, int x2, int y2)
    {
        press(x1, y1);
        move((x1 + x2) / 2, (y1 + y2) / 2);
        move(x2, y2);
        release(x2, y2);
    }
    void send(QEvent::Type t, int x, int y, Qt::MouseButton b = Qt::LeftButton) { tooltest::sendMouse(ctrl, t, x, y, b); }
    Points drawn() const { return g.drawnPixels(); }
    // Pixels of index 2 in the layer's backup: what is committed.
    Points committed() const
    {
        Points out;
        const PictolImage &b = g.layer()->backup();
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (b.pixelIndex(x, y) == 2) out.insert({x, y});
        return out;
    }
    // The count tells a committed figure from a mere preview: a preview may change the draw mask
    // but must leave this number alone.
    size_t undoEntries() const { return g.undo.undoStack().size(); }
    // Reads the w x h corner at (0, 0) of the draw mask as text, '#' for a set bit and '.' for a
    // clear one, which exposes previews and leftovers that never reach the layer's index 2.
    Rows mask(int w, int h) { return tooltest::maskRows(g.layer()->drawMask(), 0, 0, w, h); }
    PictolDoc *doc() const { return g.doc.get(); }
    DrawHelper *helper() { return &g.helper; }

    // Declared first and so destroyed last. The footprint tests switch services.services.preview
    // on before they move the pointer.
    tooltest::ServicesScope services;
    tooltest::EngineFixture g;
    ToolsCtrl ctrl;
};

// What a figure committed straight through the drawing helper gives on a
// fresh picture of the same size: the picture the tools must produce.
Points expected(int w, int h, int pen, bool fill, const std::function<void(DrawHelper &, QPainter *)> &draw)
{
    // The picture is new, so the result holds this one figure. A test that has drawn more on its
    // layer must join the parts with merged() before comparing.
    tooltest::EngineFixture e(tooltest::indexedBlank(w, h));
    {
        // The inner block ends the painter before the pixels are read back.
        tooltest::MaskPainter mp(e.layer(), pen, fill);
        draw(e.helper, &mp.p);
    }
    return e.drawnPixels();
}

// Both ends are included and may come in either order. The points fill the box between the ends,
// so this is a line only when the ends share a row or a column: (2, 2) to (10, 2) gives 9 points,
// while a sloping pair would give a whole rectangle.
Points line(int x1, int y1, int x2, int y2)
{
    Points out;
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) out.insert({x, y});
    return out;
}

// The first set is taken by value and extended, so the caller's set stays as it was. A pixel where
// two segments meet, such as a shared corner, is held once.
Points merged(Points a, const Points &b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// --- the straight line ---

TEST(StraightLineTool, SnapToEightDirections)
{
    // The expected values follow from choosing the nearer of two candidates. The axis candidate
    // drops the shorter offset; the diagonal one uses the mean of both lengths, rounded down. For
    // (10, 9) these are (10, 0) and (9, 9), and the diagonal wins. For (2, 1) they are (2, 0) and
    // (1, 1), each one pixel away, so the axis is kept.
    struct Case {
        QPoint pointer, snapped;
    } const cases[] = {
        {{10, 3}, {10, 0}}, {{10, 9}, {9, 9}},   {{3, 10}, {0, 10}},  {{10, -9}, {9, -9}}, {{5, 5}, {5, 5}},
        {{2, 1}, {2, 0}},  // the diagonal as near as the axis: the axis stays (strictly nearer only)
        {{3, 3}, {3, 3}},  {{-7, -2}, {-7, 0}}, {{-2, -7}, {0, -7}}, {{-8, 7}, {-7, 7}}, {{0, 0}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StraightLineTool::snapped(QPoint(0, 0), c.pointer), c.snapped) << c.pointer.x() << "," << c.pointer.y();
    // from another start the offsets are the same
    EXPECT_EQ(StraightLineTool::snapped(QPoint(4, 6), QPoint(14, 15)), QPoint(13, 15));
}

TEST(StraightLineTool, DraggedFreeAndInStraightMode)
{
    Drive d(16, 12);
    StraightLineTool tool(d.helper(), d.doc(), nullptr);
    d.use(&tool);
    // The first line is horizontal so that line() can describe it; a slope needs a reference drawn
    // through the helper.
    d.drag(2, 2, 10, 2);
    EXPECT_EQ(d.drawn(), line(2, 2, 10, 2));
    EXPECT_EQ(d.undoEntries(), 1u);
    // the middle button draws nothing
    d.click(5, 8, Qt::MiddleButton);
    EXPECT_EQ(d.undoEntries(), 1u);

    // straight mode: (2, 5) towards (9, 8) snaps to the diagonal's (7, 10),
    // drawn with flat caps
    EXPECT_TRUE(tool.switchVariant(0));
    // The mode is a state of the tool and outlasts the switch, so the next drag is the one that
    // snaps.
    EXPECT_TRUE(tool.straightMode());
    // The offset is (7, 3). The axis point (7, 0) is 3 away, the diagonal point (5, 5) about 2.83,
    // so the diagonal wins and the line ends at (2 + 5, 5 + 5) = (7, 10).
    d.drag(2, 5, 9, 8);
    // The cap style can decide whether the end pixels are set, so the reference pen has to use the
    // same one as the tool.
    const Points diagonal = expected(16, 12, 1, false, [](DrawHelper &h, QPainter *p) {
        QPen pen = p->pen();
        pen.setCapStyle(Qt::FlatCap);
        p->setPen(pen);
        h.drawLine(p, 2, 5, 7, 10, true, true, true);
    });
    // Checks the reference itself: (6, 9) lies on the diagonal from (2, 5), while (8, 8) lies on
    // the unsnapped line to (9, 8). Without this a reference that failed to snap could go
    // unnoticed.
    EXPECT_TRUE(diagonal.count({6, 9}) && !diagonal.count({8, 8}));
    EXPECT_EQ(d.drawn(), merged(line(2, 2, 10, 2), diagonal));
    EXPECT_EQ(d.undoEntries(), 2u);
    // not current: the variant does not switch
    d.ctrl.leave();
    EXPECT_FALSE(tool.switchVariant(0));
    // A refused switch returns false and leaves the mode it found.
    EXPECT_TRUE(tool.straightMode());
}

// --- the polyline ---

TEST(LineTool, OutlinePolylineCommitsSegmentByClick)
{
    Drive d(16, 12);
    // The fourth argument selects what a LineTool is: 1 gives the polyline here, 2 gives the
    // measure tool in the tests further down.
    LineTool tool(d.helper(), d.doc(), 0, 1, nullptr);
    d.use(&tool);
    // The first click sets the starting corner and commits nothing; a segment needs a second
    // click.
    d.click(2, 2);
    d.move(8, 2);
    d.click(8, 2);  // commits (2, 2) - (8, 2)
    EXPECT_EQ(d.drawn(), line(2, 2, 8, 2));
    d.move(8, 9);
    d.click(8, 9);  // commits (8, 2) - (8, 9)
    d.move(3, 9);   // rubber segment only
    // The right button ends the polyline and drops the segment from (8, 9) to the pointer. Three
    // left clicks therefore give two segments and two undo entries.
    d.click(3, 9, Qt::RightButton);
    EXPECT_FALSE(tool.isDrawing());
    EXPECT_EQ(d.drawn(), merged(line(2, 2, 8, 2), line(8, 2, 8, 9)));
    EXPECT_EQ(d.undoEntries(), 2u);
    // The mask is checked apart from the pixels because a rubber segment lives there and would not
    // show in drawn().
    EXPECT_EQ(d.mask(16, 12), Rows(12, std::string(16, '.'))) << "no rubber segment left";
}

TEST(LineTool, FilledPolyline)
{
    // The two expected polygons differ in one corner, the pointer position (1, 9) at the closing
    // click, so the cases show which button takes the pointer in.
    const QPolygon triangle({QPoint(2, 2), QPoint(12, 3), QPoint(6, 10)});
    const QPolygon withPointer({QPoint(2, 2), QPoint(12, 3), QPoint(6, 10), QPoint(1, 9)});
    struct Case {
        const char *what;
        Qt::MouseButton last;
        QPolygon polygon;
    } const cases[] = {{"right click: the clicked points", Qt::RightButton, triangle},
                       {"middle click: the pointer too", Qt::MiddleButton, withPointer}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Drive d(16, 12);
        LineTool tool(d.helper(), d.doc(), 0, 1, nullptr);
        // The variant is accepted before the tool is made current, unlike the straight line tool
        // above once it has left the controller.
        EXPECT_TRUE(tool.switchVariant(1));
        d.use(&tool);
        // with no polygon in progress a right or middle press does nothing
        d.click(4, 4, Qt::RightButton);
        // The result must be no drawing state and no undo entry, or the triangle that follows
        // would start from a stray corner at (4, 4).
        d.click(4, 4, Qt::MiddleButton);
        EXPECT_FALSE(tool.isDrawing());
        EXPECT_EQ(d.undoEntries(), 0u);
        for (const QPoint &p : triangle) {
            d.move(p.x(), p.y());
            d.click(p.x(), p.y());
        }
        // The pointer is taken away from the last corner before the closing click; otherwise both
        // buttons could give the same figure.
        d.move(1, 9);
        d.click(1, 9, c.last);
        EXPECT_FALSE(tool.isDrawing());
        // The lambda passes the address of this local polygon to the helper. It stays valid
        // because expected() calls the lambda before it returns.
        const QPolygon poly = c.polygon;
        EXPECT_EQ(d.drawn(), expected(16, 12, 1, true, [&](DrawHelper &h, QPainter *p) {
                      h.drawPolygon(p, &poly, int(poly.size()), true, true, true);
                  }));
        // The filled polygon is one undo entry however many corners it has, where the outline
        // variant records one for each segment.
        EXPECT_EQ(d.undoEntries(), 1u);
    }
}

TEST(LineTool, PenFootprintPerWidth)
{
    struct Case {
        const char *what;
        int pen;
        bool filled;
        Rows footprint;  // 8 x 8 corner of the draw mask, pointer at (4, 4)
    } const cases[] = {
        {"width 0: nothing", 0, false, Rows(8, "........")},
        {"width 1: nothing", 1, false, Rows(8, "........")},
        {"width 2: the 2 x 2 square", 2, false,
         {"........", "........", "........", "...##...", "...##...", "........", "........", "........"}},
        {"width 5: the circle in 5 x 5", 5, false,
         {"........", "........", "...###..", "..#...#.", "..#...#.", "..#...#.", "...###..", "........"}},
        {"filled, width 5: a point", 5, true,
         {"........", "........", "........", "........", "....#...", "........", "........", "........"}},
    };
    // An even width reaches one pixel further up and left than right and down: width 2 at (4, 4)
    // sets columns and rows 3 to 4. Width 5 is symmetric, 4 - 2 to 4 + 2, so columns and rows 2 to
    // 6.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Drive d(12, 10, c.pen);
        // The flag has to be set before the move, since the footprint is drawn in answer to
        // pointer moves.
        d.services.services.preview = true;
        LineTool tool(d.helper(), d.doc(), 0, 1, nullptr);
        if (c.filled) tool.switchVariant(1);
        d.use(&tool);
        d.move(4, 4);
        EXPECT_EQ(d.mask(8, 8), c.footprint);
        // The backup is read here, so a footprint that had slipped into the committed picture
        // would be found even after the mask was cleared.
        EXPECT_TRUE(d.committed().empty()) << "the footprint is never committed";
        EXPECT_EQ(d.undoEntries(), 0u);
    }
    // pen preview off: nothing
    Drive d(12, 10, 5);
    // Width 5 gave a circle in the table above, so an empty mask now can come only from the
    // preview flag, which this Drive leaves at its default.
    LineTool tool(d.helper(), d.doc(), 0, 1, nullptr);
    d.use(&tool);
    d.move(4, 4);
    EXPECT_EQ(d.mask(8, 8), Rows(8, "........"));
}

// --- the measure tool and its panel ---

// The window's numbered operations as the measure buttons reach them.
class OperationSpy : public QObject, public tooltest::Services {
    Q_OBJECT
public:
    // Operation numbers in the order they arrive, so a test can check both the number and the
    // sequence.
    std::vector<int> operations;
public slots:
    // The slot exists for Qt through Q_OBJECT. In a source file that needs the .moc include at the
    // end, without which the class does not link.
    void menuActivated(int n) { operations.push_back(n); }
};

TEST(MeasureTool, LengthLabels)
{
    // One panel serves all the rows and keeps its text between them, so their order matters: the
    // row with resolution -1 expects the 2.54 and 1.00 left by the row before it.
    MeasureToolProp panel(nullptr, "measureProp");
    struct Case {
        int dx, dy;
        double dpiX, dpiY;
        const char *pixels, *cm, *in;
    } const cases[] = {
        {10, 0, 0, 0, "11", "", ""},
        {3, 4, 0, 0, "6.0", "", ""},
        {0, -7, 0, 0, "8", "", ""},
        {100, 0, 100000, 100000, "101", "2.54", "1.00"},
        {0, 0, -1, 100000, "1", "2.54", "1.00"},  // no resolution: the units keep their text
        {30, 40, 100000, 200000, "51.0", "0.92", "0.36"},
    };
    // The pixel label counts both end pixels, so (3, 4) gives 5 + 1 = 6.0. The units use the plain
    // distance per axis, and a resolution of 100000 acts as 100 pixels per inch. For (30, 40) at
    // 100000 by 200000 that is 0.3 and 0.2 inch, a length of 0.36 inch or 0.92 cm.
    for (const Case &c : cases) {
        panel.showLength(c.dx, c.dy, c.dpiX, c.dpiY);
        EXPECT_EQ(panel.pixelLabel()->text().toStdString(), c.pixels) << c.dx << "," << c.dy;
        EXPECT_EQ(panel.cmLabel()->text().toStdString(), c.cm) << c.dx << "," << c.dy;
        EXPECT_EQ(panel.inchLabel()->text().toStdString(), c.in) << c.dx << "," << c.dy;
    }
}

TEST(MeasureTool, DragShowsTheLengthAndDrawsNothing)
{
    Drive d(130, 20);
    // With 100 pixels to the inch, the drag from x = 10 to x = 110 is one inch long; the picture
    // is 130 wide so that it fits.
    d.g.layer()->image().setDpi(100000, 100000);
    QWidget area;
    // The panel belongs to area by Qt parentage. As area is declared earlier, the panel is still
    // alive when the tool and the handle are destroyed.
    auto *panel = new MeasureToolProp(&area, "measureProp");
    PropObject handle(panel);
    LineTool tool(d.helper(), d.doc(), 0, 2, &handle);
    EXPECT_EQ(tool.kind(), kInteractiveTool);
    EXPECT_EQ(tool.toolName(), QStringLiteral("Measure Tool"));
    d.use(&tool);
    d.click(10, 5);  // a click without a move shows nothing new
    EXPECT_EQ(panel->pixelLabel()->text(), QString());
    d.press(10, 5);
    d.move(60, 5);
    d.move(110, 5);
    d.release(110, 5);
    EXPECT_EQ(panel->pixelLabel()->text(), QStringLiteral("101"));
    EXPECT_EQ(panel->cmLabel()->text(), QStringLiteral("2.54"));
    EXPECT_EQ(panel->inchLabel()->text(), QStringLiteral("1.00"));
    // The end points stay readable after the release, when the measurement is finished.
    EXPECT_EQ(tool.start(), QPoint(10, 5));
    EXPECT_EQ(tool.end(), QPoint(110, 5));
    EXPECT_TRUE(d.drawn().empty());
    EXPECT_EQ(d.undoEntries(), 0u);
}

TEST(MeasureTool, TwelveButtonsReachTheWindow)
{
    OperationSpy spy;
    // The spy has to be in place before the buttons are clicked. It is a local object, so it is
    // taken out again at the end before it goes out of scope.
    setWindowServices(&spy);
    MeasureToolProp panel(nullptr, "measureProp");
    struct Button {
        int op;
        const char *icon;
        int a, b;
    } const buttons[] = {{23, "tiltRight", 773, 774},       {24, "tiltLeft", 773, 775},
                         {25, "tiltUp", 773, 776},          {26, "tiltDown", 773, 777},
                         {27, "splitHorizontal", 778, 46},  {28, "splitVertical", 778, 47},
                         {29, "joinHorizontal", 779, 46},   {30, "joinVertical", 779, 47},
                         {31, "left", 780, 774},            {32, "right", 780, 775},
                         {33, "up", 780, 776},              {34, "down", 780, 777}};
    for (const Button &b : buttons) {
        QPushButton *btn = panel.operationButton(b.op);
        ASSERT_NE(btn, nullptr) << b.op;
        // A tool tip is two messages joined by a space; operation 23 uses 773 and 774, and 24
        // shares the first half.
        EXPECT_EQ(btn->toolTip(), messageText(b.a) + QLatin1Char(' ') + messageText(b.b)) << b.op;
        EXPECT_FALSE(messageText(b.a).isEmpty()) << b.a;
        EXPECT_TRUE(btn->text().isEmpty());
        // The button's icon is asked for at the size of its file, so no scaling can alter the
        // pixels that are compared.
        const QImage icon = QPixmap(iconFilePath(b.icon)).toImage();
        ASSERT_FALSE(icon.isNull()) << b.icon;
        EXPECT_EQ(btn->icon().pixmap(icon.size()).toImage(), icon) << b.icon;
        btn->click();
    }
    // The expected list is 23 to 34 in order. A button that sent its number twice, not at all, or
    // sent a neighbour's number would break the equality.
    std::vector<int> all(12);
    for (int i = 0; i < 12; ++i) all[size_t(i)] = 23 + i;
    EXPECT_EQ(spy.operations, all);
    // the values the window reads
    panel.spinBox(0)->setValue(12);
    panel.spinBox(1)->setValue(9999);
    // The spin box clamps the value, so the third value reads 9999 below.
    panel.spinBox(2)->setValue(10000);  // beyond the range
    panel.checkBox(1)->setChecked(true);
    EXPECT_EQ(panel.xValue(), 12);
    EXPECT_EQ(panel.yValue(), 9999);
    EXPECT_EQ(panel.thirdValue(), 9999);
    // One box of three is checked, and the two others must read false; this catches getters wired
    // to the wrong box.
    EXPECT_FALSE(panel.indexedChecked());
    EXPECT_TRUE(panel.scaleChecked());
    EXPECT_FALSE(panel.bilinearChecked());
    setWindowServices(nullptr);
}

TEST(MeasureTool, MarksFollowThePanel)
{
    QImage view(60, 40, QImage::Format_RGB32);
    view.fill(Qt::white);
    // Counts the pixels in the colour of the marks. The view starts out white, so what is counted
    // comes from the drawing.
    auto olive = [&] {
        int n = 0;
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x) n += view.pixel(x, y) == qRgb(128, 128, 0);
        return n;
    };
    {
        tooltest::DocFixture f(tooltest::indexedBlank(20, 10));
        QPainter p(&view);
        // A document pixel maps to the centre of its zoomed square: at zoom 2, (2 + 0.5) * 2 = 5
        // and (3 + 0.5) * 2 = 7, and column 12 lands on 25. Column 40 lies beyond both crosses and
        // must stay white.
        drawMeasureMarks(f.doc.get(), &p, 2, 3, 12, 3, 2.0, 2.0);  // crosses at (5, 7) and (25, 7)
        p.end();
        EXPECT_GT(olive(), 0);
        EXPECT_EQ(view.pixel(25, 7), qRgb(128, 128, 0));
        EXPECT_EQ(view.pixel(40, 7), qRgb(255, 255, 255));
    }
    // the document has gone: hiding the panel refreshes nothing and is safe
    MeasureToolProp panel(nullptr, "measureProp");
    panel.show();
    EXPECT_FALSE(measureMarksHidden());
    panel.hide();
    EXPECT_TRUE(measureMarksHidden());
    panel.show();  // shown again, finished measurements show again
    EXPECT_FALSE(measureMarksHidden());
    panel.hide();
}

// --- the shape tools ---

struct ShapeDrive : Drive {
    // The type goes to RectTool: 0 rectangle, 1 square, 2 ellipse, 3 circle. The Drive base is
    // complete before the members are initialised, so helper() and doc() can be used here. The
    // default height of 100 makes the panel's Y easy to follow: row 10 reads as 90.
    ShapeDrive(int type, int w = 40, int h = 100, int pen = 1)
        : Drive(w, h, pen), panel(new RectProp(&area, "RectToolProp")), handle(panel),
          tool(helper(), doc(), 0, type, &handle)
    {
        use(&tool);
    }
    std::vector<int> numbers() const
    {
        return {panel->x1Value(), panel->y1Value(), panel->x2Value(), panel->y2Value(), panel->widthValue(),
                panel->heightValue()};
    }
    // Parent of the panel, so it comes first and outlives the handle and the tool.
    QWidget area;
    RectProp *panel;
    PropObject handle;
    RectTool tool;
};

// For figures that run past the picture: their outer pixels cannot be read back, so they must not
// be expected either.
Points inside(const Points &p, int w, int h)
{
    Points out;
    for (const auto &q : p)
        if (q.first >= 0 && q.second >= 0 && q.first < w && q.second < h) out.insert(q);
    return out;
}

// The sides use left() + width() rather than right(), which is one less. QRect(10, 10, 10, 5) thus
// covers columns 10 to 20 and rows 10 to 15.
Points outline(QRect r)  // a 1-pixel pen's rectangle: x .. x + w, y .. y + h
{
    Points out;
    for (int x = r.left(); x <= r.left() + r.width(); ++x) out.insert({x, r.top()}), out.insert({x, r.top() + r.height()});
    for (int y = r.top(); y <= r.top() + r.height(); ++y) out.insert({r.left(), y}), out.insert({r.left() + r.width(), y});
    return out;
}

TEST(RectTool, RectangleDraggedBothWaysWithItsNumbers)
{
    // X counts from 1 at the left and Y from the bottom: in a picture 100 high, (10, 10) reads as
    // 11, 90 and (20, 15) as 21, 85. X1 and Y1 belong to the pressed point, so the reversed drag
    // swaps the pairs while the size stays 11 x 6.
    struct Case {
        QPoint from, to;
        std::vector<int> numbers;  // X1, Y1, X2, Y2, width, height
    } const cases[] = {{{10, 10}, {20, 15}, {11, 90, 21, 85, 11, 6}},
                       {{20, 15}, {10, 10}, {21, 85, 11, 90, 11, 6}}};
    for (const Case &c : cases) {
        ShapeDrive s(0);
        int cleared = 0;
        QObject::connect(&s.tool, &RectTool::clearSize, [&] { ++cleared; });
        s.press(c.from.x(), c.from.y());
        s.move(c.to.x(), c.to.y());
        // The numbers are read between the move and the release, as the panel shows them while
        // dragging.
        EXPECT_EQ(s.numbers(), c.numbers);
        s.release(c.to.x(), c.to.y());
        EXPECT_EQ(s.drawn(), outline(QRect(10, 10, 10, 5)));
        EXPECT_EQ(s.undoEntries(), 1u);
        EXPECT_EQ(cleared, 1);
    }
}

TEST(RectTool, FullWidthAndFullHeight)
{
    ShapeDrive s(0, 30, 20);
    EXPECT_FALSE(s.panel->fullWidthBox()->isHidden());
    EXPECT_TRUE(s.panel->fromCentreBox()->isHidden());
    s.panel->fullWidthBox()->setChecked(true);
    // The two boxes exclude each other, whichever is checked last; both orders are tried.
    s.panel->fullHeightBox()->setChecked(true);  // unchecks full width
    EXPECT_FALSE(s.panel->fullWidth());
    s.panel->fullWidthBox()->setChecked(true);  // and the reverse
    EXPECT_FALSE(s.panel->fullHeight());
    EXPECT_TRUE(s.panel->fullWidth());
    s.press(7, 5);
    s.move(12, 9);
    // The columns 7 and 12 of the drag are replaced by the full 1 to 30. The rows still come from
    // the pointer: 20 - 5 = 15 and 20 - 9 = 11, a height of 5.
    EXPECT_EQ(s.numbers(), (std::vector<int>{1, 15, 30, 11, 30, 5}));
    s.release(12, 9);
    EXPECT_EQ(s.drawn(), inside(outline(QRect(0, 5, 30, 4)), 30, 20)) << "the right edge lies beyond the picture";

    ShapeDrive h(0, 30, 20);
    h.panel->fullHeightBox()->setChecked(true);
    h.drag(7, 5, 12, 9);
    EXPECT_EQ(h.drawn(), inside(outline(QRect(7, 0, 5, 20)), 30, 20));
}

TEST(RectTool, ShapesForTwoPoints)
{
    // The square at aspect (1, 2) measures 6 * 1 by 3 * 2, equal once scaled. From the centre the
    // offsets (3, 2) double to 6 x 4. The circle about (50, 50) has radius 5, from 3 and 4, so its
    // box is 10 wide; the one from a corner takes the larger offset, 4, for both sides.
    struct Case {
        const char *what;
        int type;
        bool centred;
        double ax, ay;
        QPoint a, b;
        QRect shape;
    } const cases[] = {
        {"rectangle", 0, false, 1, 1, {10, 10}, {20, 15}, QRect(10, 10, 10, 5)},
        {"square at aspect (1, 2)", 1, false, 1.0, 2.0, {10, 10}, {4, 13}, QRect(4, 10, 6, 3)},
        {"ellipse from a corner", 2, false, 1, 1, {3, 4}, {9, 5}, QRect(3, 4, 6, 1)},
        {"ellipse from the centre", 2, true, 1, 1, {10, 10}, {13, 12}, QRect(7, 8, 6, 4)},
        {"circle from the centre", 3, true, 1, 1, {50, 50}, {53, 54}, QRect(45, 45, 10, 10)},
        {"circle in the square", 3, false, 1, 1, {50, 50}, {53, 54}, QRect(50, 50, 4, 4)},
        {"from-centre is not read for the rectangle", 0, true, 1, 1, {10, 10}, {13, 12}, QRect(10, 10, 3, 2)},
    };
    for (const Case &c : cases) {
        ShapeDrive s(c.type);
        s.panel->fromCentreBox()->setChecked(c.centred);
        s.tool.setAspect(c.ax, c.ay);
        // The geometry is asked for directly, without mouse events, so nothing is drawn.
        EXPECT_EQ(s.tool.shapeRect(c.a.x(), c.a.y(), c.b.x(), c.b.y()), c.shape) << c.what;
    }
}

TEST(RectTool, CommittedShapes)
{
    struct Case {
        const char *what;
        int type, pen;
        bool filled;
        QPoint a, b;
        std::function<void(DrawHelper &, QPainter *)> reference;
    } const cases[] = {
        {"one pixel high: a line", 0, 1, false, {3, 4}, {9, 4},
         [](DrawHelper &h, QPainter *p) { h.drawLine(p, 3, 4, 9, 4, true, true, true); }},
        {"odd ellipse", 2, 1, false, {2, 2}, {9, 7},
         [](DrawHelper &h, QPainter *p) { h.drawEllipse(p, QRect(2, 2, 7, 5), true, true, true); }},
        {"even ellipse", 2, 1, false, {2, 2}, {10, 8},
         [](DrawHelper &h, QPainter *p) { h.drawEllipse(p, QRect(2, 2, 8, 6), true, true, true); }},
        {"filled square", 1, 1, true, {3, 3}, {8, 6},
         [](DrawHelper &h, QPainter *p) { h.drawRect(p, QRect(3, 3, 5, 5), true, true, true); }},
        {"wide pen rectangle", 0, 3, false, {4, 4}, {12, 9},
         [](DrawHelper &h, QPainter *p) {
             QPen pen = p->pen();
             // With a pen 3 wide the join shapes the outer corners, which stay square with a
             // miter. The reference has to match or the corner pixels could differ.
             pen.setJoinStyle(Qt::MiterJoin);
             p->setPen(pen);
             h.drawRect(p, QRect(4, 4, 8, 5), true, true, true);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShapeDrive s(c.type, 16, 12, c.pen);
        // The same flag goes to expected(), so tool and reference are both filled or both
        // outlined.
        if (c.filled) s.tool.switchVariant(1);
        s.drag(c.a.x(), c.a.y(), c.b.x(), c.b.y());
        EXPECT_EQ(s.drawn(), expected(16, 12, c.pen, c.filled, c.reference));
        // Two empty pictures would also compare equal; this rules that out.
        EXPECT_FALSE(s.drawn().empty());
        EXPECT_EQ(s.undoEntries(), 1u);
    }
}

TEST(RectTool, DrawnFromThePanel)
{
    ShapeDrive s(0, 16, 12);
    s.tool.lineSizeChgSlot(QPen(Qt::black, 1));
    // X from 1 at the left, Y from 1 at the bottom: (2, 3) .. (7, 9)
    s.panel->setX1(3), s.panel->setY1(9), s.panel->setX2(8), s.panel->setY2(3);
    // Y turns round at the picture's height of 12: Y1 = 9 is row 3 and Y2 = 3 is row 9. With X 3
    // and 8 as columns 2 and 7, the shape is QRect(2, 3, 5, 6).
    s.panel->applyButton()->click();
    EXPECT_EQ(s.drawn(), outline(QRect(2, 3, 5, 6)));
    EXPECT_EQ(s.undoEntries(), 1u);

    // a left edge left of the picture is drawn at 0
    ShapeDrive left(0, 16, 12);
    left.tool.lineSizeChgSlot(QPen(Qt::black, 1));
    left.panel->setX1(0), left.panel->setY1(10), left.panel->setX2(5), left.panel->setY2(6);
    // X1 = 0 would be column -1 and is raised to 0, while X2 = 5 is column 4, so the width is 4.
    // The rows are 12 - 10 = 2 and 12 - 6 = 6.
    left.panel->rectOKClicked();
    EXPECT_EQ(left.drawn(), outline(QRect(0, 2, 4, 4)));
}

// --- the brush ---

struct BrushDrive : Drive {
    explicit BrushDrive(int w = 1) : Drive(16, 12, w), panel(new BrushToolProp(&area, "brushProp")), handle(panel),
                                     tool(helper(), 0, &handle, doc())
    {
        // The width is set before the tool becomes current, on the controller and on the tool
        // alike.
        pen(w);
        use(&tool);
    }
    // the pen as the pen panel announces it to the controller and the brush
    void pen(int w)
    {
        setPen(w);
        tool.lineSizeChgSlot(QPen(Qt::black, w));
    }
    QWidget area;
    BrushToolProp *panel;
    PropObject handle;
    BrushTool tool;
};

TEST(BrushTool, StrokesDotsAndButtons)
{
    BrushDrive b;
    // Press and release without a move must still leave a mark, so a click is not lost as a stroke
    // of no length.
    b.click(4, 5);  // one dot, committed on release
    EXPECT_EQ(b.drawn(), (Points{{4, 5}}));
    EXPECT_EQ(b.undoEntries(), 1u);
    b.press(2, 8);
    b.move(6, 8);
    b.press(9, 2, Qt::RightButton);  // ignored during a left stroke
    // Had the right press at (9, 2) been taken into the stroke, pixels off row 8 would appear in
    // the comparison below.
    b.move(9, 8);
    b.release(9, 8);
    EXPECT_EQ(b.drawn(), merged(Points{{4, 5}}, line(2, 8, 9, 8)));
    EXPECT_EQ(b.undoEntries(), 2u);
    b.press(12, 2, Qt::MiddleButton);  // starts nothing
    EXPECT_FALSE(b.tool.isDrawing());
    b.move(13, 3);
    b.release(13, 3, Qt::MiddleButton);
    EXPECT_EQ(b.undoEntries(), 2u);
    // without pen preview the pointer leaves no footprint
    b.pen(5);
    // Width 5 shows a footprint once preview is on, as the next test checks, so the empty mask
    // here is due to the flag.
    b.move(10, 5);
    EXPECT_EQ(b.mask(16, 12), Rows(12, std::string(16, '.')));
}

TEST(BrushTool, FootprintWithPenPreview)
{
    BrushDrive b(2);
    b.services.services.preview = true;
    b.move(4, 4);
    // the ellipse in QRect(3, 3, 1, 1)
    EXPECT_EQ(b.mask(7, 7), (Rows{".......", ".......", ".......", "...##..", "...##..", ".......", "......."}));
    b.pen(5);
    // The move also has to take away the earlier 2 x 2 footprint: (3, 3) was set by it and must
    // now be clear. The new circle covers columns and rows 3 to 7 about the pointer.
    b.move(5, 5);
    // the ellipse in QRect(3, 3, 4, 4)
    EXPECT_EQ(b.mask(8, 8), (Rows{"........", "........", "........", "....###.", "...#...#", "...#...#", "...#...#",
                                  "....###."}));
    QEvent leave(QEvent::Leave);
    // Leaving the view clears the footprint, which would otherwise stay where the pointer was last
    // seen.
    b.ctrl.leaveEventSlot(&leave);
    EXPECT_EQ(b.mask(8, 8), Rows(8, "........"));
    EXPECT_TRUE(b.drawn().empty());
}

TEST(BrushTool, StampSwitchAndAspectDrawing)
{
    BrushDrive b;
    b.panel->setStampChecked(true);
    EXPECT_TRUE(b.tool.inStampMode());
    // no brush in the library: a stamp does nothing
    b.click(5, 5);
    EXPECT_TRUE(b.drawn().empty());
    EXPECT_EQ(b.undoEntries(), 0u);
    // drawing with the aspect ratio ends stamp mode
    CommonProp::instance()->setAspectDraw(true);
    // Three places hold the stamp state, the check box, the tool and the brush library, and all
    // three must follow.
    EXPECT_FALSE(b.panel->stampChecked());
    EXPECT_FALSE(b.tool.inStampMode());
    EXPECT_FALSE(PictolBrushList::instance()->stampActive());
    // the stamp check box turns stamping off again with the aspect
    b.panel->setStampChecked(true);
    EXPECT_FALSE(CommonProp::instance()->aspectDraw());
}

TEST(BrushTool, FirstStampMergesThePalette)
{
    tooltest::BrushEnv e;
    // a 3 x 2 brush of two colours the picture does not have
    PictolImage brushPic;
    brushPic.create(3, 2, 8);
    brushPic.setColorCount(2);
    brushPic.setColor(0, qRgb(5, 120, 250));
    brushPic.setColor(1, qRgb(240, 60, 15));
    // A checkerboard, so a stamp shifted by one column or row would swap the two colours and fail
    // the comparison.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) brushPic.setPixelIndex(x, y, (x + y) & 1);
    Layer source(brushPic);
    PictolBrushList *list = e.list();
    list->addBrushFromLayer(&source);
    list->loadIcons(0, false, false);
    ASSERT_TRUE(list->brushAvailable());

    BrushDrive b;
    Layer *layer = b.g.layer();
    // The pending flag is worked out from the layer's colour table. It is set because neither
    // brush colour is in it, and the first stamp must clear it.
    list->checkMergeNeeded(layer->image().colorCount(), layer->image().colorTable());
    EXPECT_TRUE(list->mergePending());
    std::vector<Layer *> changed;
    QObject::connect(&b.tool, &BrushTool::colorTableChanged, [&](Layer *l) { changed.push_back(l); });
    b.panel->setStampChecked(true);
    EXPECT_TRUE(list->stampActive());
    b.move(6, 6);
    // The corner is the pointer less half the size, in whole pixels: 6 - 3 / 2 = 5 and 6 - 2 / 2 =
    // 5.
    EXPECT_EQ(list->brushRect(), QRect(5, 5, 3, 2));
    b.click(6, 6);  // the brush centred on (6, 6): (5, 5) .. (7, 6)
    EXPECT_EQ(changed, std::vector<Layer *>{layer});
    EXPECT_FALSE(list->mergePending());
    // A reference, so it follows the stack as stamps are added; the size is copied into a variable
    // before the second stamp for that reason.
    const UndoStack &stack = b.g.undo.undoStack();
    ASSERT_FALSE(stack.empty());
    ASSERT_TRUE(stack.front()->layer);
    EXPECT_EQ(stack.front()->layer->changeType, 12) << "the colour table first";
    const PictolImage &img = layer->image();
    EXPECT_GE(img.colorCount(), 6);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(img.pixel(5 + x, 5 + y), brushPic.color((x + y) & 1)) << x << "," << y;
    // The pixel just left of the stamp still has the background colour, so merging the palette has
    // not recoloured the rest.
    EXPECT_EQ(img.pixel(4, 5), qRgb(250, 240, 230));
    // the second stamp merges nothing more
    const size_t entries = stack.size();
    // Centred on (11, 8) the brush starts at (10, 7), which takes the colour of its corner, entry
    // 0.
    b.click(11, 8);
    EXPECT_EQ(changed.size(), 1u);
    EXPECT_GT(stack.size(), entries);
    EXPECT_EQ(img.pixel(10, 7), brushPic.color(0));
}

}  // namespace

#include "drawtools_tests.moc"
