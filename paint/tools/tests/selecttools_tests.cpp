// The selection tools on a real document, driven through the tool
// controller's slots with real mouse and key events: the rectangle and
// ellipse selection with its outline state, edges, floating moves and
// commit; the lasso; the layer move tool; the unselect tool; the selection
// panel; and the refusals at the document's layer limit.
#include "tools_fixture.h"

#include "iconpath.h"
#include "lassocollecting.h"
#include "lassotool.h"
#include "layermovetool.h"
#include "selecttool.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

namespace {

// Held in a namespace variable so that the call runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment object, so nothing here deletes it.
const auto *const selecttoolsEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

// Window services that record what the selection tools ask of the window.
struct SelectionServices : tooltest::Services {
    // Keeps just the on/off flag and drops the layer, so the tests can check the order of marks
    // but not which layer they were for.
    void markSelectionLayer(bool on, Layer *) override { marks.push_back(on); }
    void selectionOptionsChanged() override { ++optionChanges; }
    void alignSelection(int mode) override { aligns.push_back(mode); }
    void setSelectionX(int v) override { xs.push_back(v); }
    void setSelectionY(int v) override { ys.push_back(v); }
    void beep() override { ++beeps; }
    std::vector<bool> marks;
    std::vector<int> aligns, xs, ys;
    int optionChanges = 0, beeps = 0;
};

// A picture whose every pixel differs from its neighbours in each channel.
PictolImage gradient(int w, int h)
{
    // At the default 100 x 80 neither of the first two channels wraps (at most 198 and 237), so
    // they alone identify a pixel's position. Pixel (10, 10) gets 20, 30 and 100 + 30 = 130. That
    // is why a block committed one pixel off fails the colour comparisons.
    PictolImage img;
    img.create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, (x * 2) & 255, (y * 3) & 255, 100 + (x + 2 * y) % 97);
    return img;
}

// A 100 x 80 document under the tool controller at a zoom, the undo
// records and the scroll requests of the tools written down.
struct Bench {
    // The initialisers run in the order the members are declared, not the order written here: the
    // original, the helper and the controller all read from f, so f must stay declared before
    // them. The original is copied before a tool runs, which keeps it as the baseline for the
    // pixel checks.
    explicit Bench(double zoom = 1.0, int w = 100, int h = 80)
        : f(gradient(w, h)), original(f.layer()->image().copy()), helper(f.doc.get(), f.draw.get()),
          ctrl(&helper, f.doc.get(), f.draw.get())
    {
        setWindowServices(&services);
        // Change types are stored as plain ints, so the tests compare numbers. In the tests below
        // a 13 is the last record after a selection has been merged into the picture.
        QObject::connect(doc(), &PictolDoc::putUndoStackSig,
                         [this](Layer *, LayerChangeType t) { undo.push_back(int(t)); });
        ctrl.slotZoomChanged(zoom, zoom);
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the services object still exists.
    ~Bench() { setWindowServices(nullptr); }
    PictolDoc *doc() const { return f.doc.get(); }
    Layer *current() const { return doc()->currentLayer(); }
    template <typename T> void use(T &tool)
    {
        // Every call adds one more connection. A tool passed in twice would have each of its
        // scroll requests recorded twice, so a test that checks the scrolls should call this once
        // per tool.
        QObject::connect(&tool, &T::scrollBySig,
                         [this](int dx, int dy) { scrolls.push_back(QPoint(dx, dy)); });
        ctrl.setTool(&tool);
    }
    // Coordinates here and in the other event helpers are view coordinates. At a zoom other than 1
    // the caller multiplies the image position by the zoom first.
    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton) { tooltest::sendMouse(ctrl, QEvent::MouseButtonPress, x, y, b); }
    void release(int x, int y, Qt::MouseButton b = Qt::LeftButton) { tooltest::sendMouse(ctrl, QEvent::MouseButtonRelease, x, y, b); }
    // A hover without a button. The tests read the selection tool's hit mode straight after it,
    // and send it before a press that depends on what lies under the pointer.
    void move(int x, int y) { tooltest::sendMouse(ctrl, QEvent::MouseMove, x, y, Qt::NoButton); }
    // A move with the left button held.
    void drag(int x, int y)
    {
        // Qt reports a move with no changed button and the held ones in the button state, which is
        // how a tool tells a drag from a hover. The 0.75 fraction checks that positions are
        // truncated: rounding would turn a drag to 50 into 51 and shift the expected rectangles by
        // a pixel.
        QMouseEvent e(QEvent::MouseMove, QPointF(x + 0.75, y + 0.75), QPointF(x, y), Qt::NoButton, Qt::LeftButton, {});
        ctrl.mouseMoveSlot(&e);
    }
    void click(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        press(x, y, b);
        release(x, y, b);
    }
    // A left drag from one point to another in a few steps, then the release.
    void band(QPoint from, QPoint to)
    {
        move(from.x(), from.y());
        press(from.x(), from.y());
        drag((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        drag(to.x(), to.y());
        release(to.x(), to.y());
    }
    void key(int k, Qt::KeyboardModifiers m = {})
    {
        QKeyEvent e(QEvent::KeyPress, k, m);
        ctrl.keyPressSlot(&e);
    }
    // The mask drops the top byte, so that alpha cannot make two equal colours differ.
    QRgb mainPixel(int x, int y) const { return doc()->mainLayer()->image().rgbPixel(x, y) & 0xffffff; }
    QRgb originalPixel(int x, int y) const { return original.rgbPixel(x, y) & 0xffffff; }

    SelectionServices services;
    tooltest::DocFixture f;
    PictolImage original;
    DrawHelper helper;
    ToolsCtrl ctrl;
    std::vector<int> undo;
    std::vector<QPoint> scrolls;
};

// Fills the document up to its limit of 20 layers with selections, then
// makes the main layer current.
void fillToLimit(PictolDoc *doc)
{
    // The limit counts the main layer too, so one less than the limit is added to a fresh
    // document. The loop ends only because each call adds a layer; if one were refused below the
    // limit, it would spin forever.
    while (doc->layerCount() < PictolDoc::kMaxLayers)
        doc->addEmptyLayer(1, 1, 3, 3, Layer::kRegion, Layer::kShapeRect, false);
    doc->selectLayer(0);
}

// --- the rectangle and ellipse selection ---

TEST(SelectTool, BandsMakeOutlineSelections)
{
    // For shape 0 the two points are opposite corners, both included: 10 to 15 is 6 wide and 10 to
    // 13 is 4 high, in either drag direction. For shape 1 the start is the centre: dragging by (5,
    // 3) gives x from 10 - 5 = 5 with width 10, and y from 10 - 3 = 7 with height 6. The same
    // distance dragged up and left comes out one pixel larger on every side, 12 x 8 from (4, 6).
    struct Case {
        int shape;
        QPoint from, to;
        QRect made;  // empty: no layer
    } const cases[] = {
        {0, {10, 10}, {10, 10}, QRect(10, 10, 1, 1)},  // a click makes a 1 x 1 rectangle
        {1, {10, 10}, {10, 10}, QRect()},              // and no ellipse
        {0, {10, 10}, {15, 13}, QRect(10, 10, 6, 4)},
        {0, {15, 13}, {10, 10}, QRect(10, 10, 6, 4)},
        {1, {10, 10}, {15, 13}, QRect(5, 7, 10, 6)},
        {1, {10, 10}, {5, 7}, QRect(4, 6, 12, 8)},
        {1, {10, 10}, {10, 13}, QRect()},  // no width
    };
    for (const Case &c : cases) {
        Bench b;
        SelectTool tool(1, c.shape, b.doc(), nullptr);
        b.use(tool);
        b.move(c.from.x(), c.from.y());
        b.press(c.from.x(), c.from.y());
        // When start and end are equal no drag is sent, so that case is a bare press and release.
        if (c.to != c.from) b.drag(c.to.x(), c.to.y());
        b.release(c.to.x(), c.to.y());
        const std::string what = std::to_string(c.shape) + " to " + std::to_string(c.to.x()) + "," + std::to_string(c.to.y());
        if (c.made.isEmpty()) {
            EXPECT_EQ(b.doc()->layerCount(), 1) << what;
            EXPECT_TRUE(b.undo.empty()) << what;
            continue;
        }
        ASSERT_EQ(b.doc()->layerCount(), 2) << what;
        EXPECT_EQ(b.current()->rect(), c.made) << what;
        EXPECT_TRUE(b.doc()->currentLayerKind()) << what << ": the new selection stands as an outline";
        EXPECT_EQ(b.current()->transformMode(), c.shape == 1 ? Layer::kShapeEllipse : Layer::kShapeRect) << what;
        EXPECT_EQ(b.undo, (std::vector<int>{0, 1})) << what;
        // State 0 goes with an outline. Once the selection has been lifted the state is 1, as the
        // arrow key test shows.
        EXPECT_EQ(tool.floatingState(), 0) << what;
    }
}

TEST(SelectTool, EdgeToleranceByZoom)
{
    // Below zoom 1 the values fit the whole part of 3 divided by the zoom: 3 / 0.25 = 12, 3 / 0.5
    // = 6, 3 / 0.9 = 3.33, so 3. From zoom 1 up the tolerance drops in steps, at exactly 6.0 and
    // 8.0, hence the cases just below each.
    const struct {
        double zoom;
        int t;
    } cases[] = {{0.25, 12}, {0.5, 6}, {0.9, 3}, {1.0, 3}, {5.9, 3}, {6.0, 2}, {7.9, 2}, {8.0, 1}, {20.0, 1}};
    for (const auto &c : cases) EXPECT_EQ(SelectTool::edgeTolerance(c.zoom), c.t) << c.zoom;
}

TEST(SelectTool, EdgesAreGrabbedWithinTheTolerance)
{
    // view points at zoom z for image point (x, y): the pixel's corner
    struct Case {
        // The band covers x 20 to 40 and y 20 to 30. An edge is hit when the distance in image
        // pixels is less than the tolerance, on either side of it: at tolerance 3, x = 42 is 2
        // away and hits, while 43 is 3 away and misses. The codes are 0 inside, 1 outside, 2 left,
        // 3 right, 4 top and 5 bottom.
        double zoom;
        QPoint pointer;  // image pixels
        int hitMode;
    } const cases[] = {
        {1.0, {42, 25}, 3},  // 2 beyond the right edge at tolerance 3
        {1.0, {43, 25}, 1},  // 3 beyond: outside
        {1.0, {18, 25}, 2},
        {1.0, {30, 28}, 5},
        {1.0, {30, 22}, 4},
        {1.0, {30, 25}, 0},  // inside, away from the edges
        {6.0, {41, 25}, 3},  // tolerance 2
        {6.0, {42, 25}, 1},
        {8.0, {40, 25}, 3},  // tolerance 1: only on the edge
        {8.0, {41, 25}, 1},
        {8.0, {39, 25}, 0},
    };
    for (const Case &c : cases) {
        Bench b(c.zoom);
        SelectTool tool(1, 0, b.doc(), nullptr);
        b.use(tool);
        // Scales an image pixel to view coordinates: at zoom 6 the pixel (41, 25) becomes (246,
        // 150).
        const auto at = [&](QPoint p) { return QPoint(int(p.x() * c.zoom), int(p.y() * c.zoom)); };
        b.band(at({20, 20}), at({40, 30}));
        b.move(at(c.pointer).x(), at(c.pointer).y());
        EXPECT_EQ(tool.hitModeValue(), c.hitMode) << c.zoom << " at " << c.pointer.x() << "," << c.pointer.y();
    }
}

TEST(SelectTool, DraggedEdgeReshapesTheOutline)
{
    Bench b;
    SelectTool tool(1, 0, b.doc(), nullptr);
    b.use(tool);
    b.band({20, 20}, {40, 30});
    b.move(41, 25);
    ASSERT_EQ(tool.hitModeValue(), 3);
    // The grab is at 41, one pixel past the right edge at 40, yet after the drag the edge lies on
    // 50 and not 49. The edge takes the pointer's position and the initial offset is not kept, so
    // the width is 50 - 20 + 1 = 31.
    b.press(41, 25);
    b.drag(50, 25);
    b.release(50, 25);
    EXPECT_EQ(b.current()->rect(), QRect(20, 20, 31, 11));
    EXPECT_TRUE(b.doc()->currentLayerKind()) << "still an outline";
    EXPECT_EQ(b.doc()->layerCount(), 2);
    EXPECT_EQ(b.undo, (std::vector<int>{0, 1})) << "a reshape records nothing";

    // a band one pixel high offers no horizontal edge
    Bench flat;
    SelectTool t2(1, 0, flat.doc(), nullptr);
    flat.use(t2);
    // Both points have y = 20, so top and bottom edge fall on the same row. The pointer one row
    // below would be within the tolerance of 3 on a taller band but counts as outside here, and on
    // the row itself it counts as inside.
    flat.band({20, 20}, {40, 20});
    ASSERT_EQ(flat.current()->rect(), QRect(20, 20, 21, 1));
    flat.move(30, 21);
    EXPECT_EQ(t2.hitModeValue(), 1);
    flat.move(30, 20);
    EXPECT_EQ(t2.hitModeValue(), 0);
}

TEST(SelectTool, ArrowKeysLiftThenMove)
{
    // Shift makes the step 10 pixels, and Control held with it brings it back to 1.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QPoint step;
    } const cases[] = {
        {Qt::Key_Right, Qt::ShiftModifier, {10, 0}},
        {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier, {1, 0}},
        {Qt::Key_Left, {}, {-1, 0}},
        {Qt::Key_Down, Qt::ShiftModifier, {0, 10}},
        {Qt::Key_Up, {}, {0, -1}},
    };
    for (const Case &c : cases) {
        Bench b;
        SelectTool tool(1, 0, b.doc(), nullptr);
        b.use(tool);
        b.band({20, 20}, {40, 30});
        // The same key is sent twice because an outline has to be lifted before it can move. With
        // Shift and Right the left edge goes 20, 20, 30.
        b.key(c.key, c.mods);
        EXPECT_EQ(b.current()->rect().topLeft(), QPoint(20, 20)) << "the first arrow only lifts";
        EXPECT_FALSE(b.doc()->currentLayerKind());
        EXPECT_EQ(tool.floatingState(), 1);
        b.key(c.key, c.mods);
        EXPECT_EQ(b.current()->rect().topLeft(), QPoint(20, 20) + c.step) << c.key << " " << int(c.mods);
    }
    // without a selection the arrows scroll the view
    Bench b;
    SelectTool tool(1, 0, b.doc(), nullptr);
    b.use(tool);
    // The expected scrolls follow this key order, 20 view units each, with left and up negative.
    for (int k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) b.key(k);
    EXPECT_EQ(b.scrolls, (std::vector<QPoint>{{-20, 0}, {20, 0}, {0, -20}, {0, 20}}));
}

TEST(SelectTool, MovedSelectionIsCommittedAtItsNewPlace)
{
    Bench b;
    SelectTool tool(1, 0, b.doc(), nullptr);
    b.use(tool);
    b.band({10, 10}, {29, 24});  // 20 x 15
    b.move(15, 15);
    ASSERT_EQ(tool.hitModeValue(), 0);
    // The selection moves by the pointer's travel: (15, 15) to (20, 18) is +5, +3, which takes the
    // corner from (10, 10) to (15, 13). The second drag adds +3, +2 and ends at (18, 15).
    b.press(15, 15);  // lifts the outline
    b.drag(20, 18);
    b.release(20, 18);
    EXPECT_EQ(b.current()->rect(), QRect(15, 13, 20, 15));
    b.press(20, 18);  // a second move of the floating selection
    b.drag(23, 20);
    b.release(23, 20);
    EXPECT_EQ(b.current()->rect(), QRect(18, 15, 20, 15));
    // Making the band leaves 0 and 1, and the two moves together add a single further 1.
    EXPECT_EQ(b.undo, (std::vector<int>{0, 1, 1}));
    // After one leading false, each of the two drags adds a true and then a false.
    EXPECT_EQ(b.services.marks, (std::vector<bool>{false, true, false, true, false}));

    // The pointer goes outside first, so that the right click commits the selection.
    b.move(70, 60);
    EXPECT_EQ(tool.hitModeValue(), 1);
    b.click(70, 60, Qt::RightButton);
    EXPECT_EQ(b.doc()->layerCount(), 1);
    EXPECT_EQ(b.undo.back(), 13);
    EXPECT_EQ(tool.hasSelectionLayer(), false);
    // The 20 x 15 block taken from (10, 10) must now lie at (18, 15), offset by (+8, +5).
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(b.mainPixel(18 + x, 15 + y), b.originalPixel(10 + x, 10 + y)) << x << "," << y;
    // The moved block covers x 18 to 37 and y 15 to 29. Point (38, 15) is the first column to its
    // right and (17, 30) lies diagonally off its lower left corner, so a commit that spilled over
    // there would show.
    for (QPoint p : {QPoint(5, 5), QPoint(50, 40), QPoint(38, 15), QPoint(17, 30)})
        EXPECT_EQ(b.mainPixel(p.x(), p.y()), b.originalPixel(p.x(), p.y())) << p.x() << "," << p.y();
}

TEST(SelectTool, RightClickCommitSelectsTheNextLayer)
{
    for (bool second : {false, true}) {
        Bench b;
        SelectTool tool(1, 0, b.doc(), nullptr);
        b.doc()->addEmptyLayer(10, 10, 10, 10, Layer::kRegion, Layer::kShapeRect, false);
        // Clears the outline state before the tool starts, which is why the tool reports a
        // floating selection as soon as it is in use.
        b.doc()->setCurrentLayerKind(false);
        Layer *other = nullptr;
        if (second) {
            b.doc()->addEmptyLayer(60, 50, 5, 5, Layer::kRegion, Layer::kShapeRect, false);
            other = b.current();
            // The layers are now main 0, the selection 1 and the other 2. Committing 1 moves the
            // other down to index 1, and it becomes current. Without it the main layer is the one
            // left to select.
            b.doc()->selectLayer(1);
        }
        b.use(tool);
        ASSERT_EQ(tool.floatingState(), 1);
        b.move(40, 40);
        b.click(40, 40, Qt::RightButton);
        EXPECT_EQ(b.doc()->layerCount(), second ? 2 : 1);
        EXPECT_EQ(b.current(), second ? other : b.doc()->mainLayer()) << second;
    }
}

TEST(SelectTool, VariantSwitchesOnlyWhileActive)
{
    Bench b;
    SelectTool tool(1, 0, b.doc(), nullptr);
    EXPECT_FALSE(tool.switchVariant(0));
    EXPECT_EQ(tool.shapeValue(), 0);
    b.use(tool);
    // The argument is not the wanted shape: passing 0 while the shape is 0 switches it to 1.
    // Before the tool is in use, and again after it is left, the call returns false and the shape
    // stays as it was.
    EXPECT_TRUE(tool.switchVariant(0));
    EXPECT_EQ(tool.shapeValue(), 1);
    EXPECT_FALSE(tool.currentIcon().isNull());
    EXPECT_EQ(tool.currentIcon().toImage(), QPixmap(iconFilePath("select-ellipse")).toImage());
    b.ctrl.leave();
    EXPECT_FALSE(tool.switchVariant(0));
    EXPECT_EQ(tool.shapeValue(), 1);
}

TEST(SelectTool, LeavingLiftsAnOutline)
{
    Bench b;
    SelectTool tool(1, 0, b.doc(), nullptr);
    b.use(tool);
    b.band({10, 10}, {20, 20});
    ASSERT_TRUE(b.doc()->currentLayerKind());
    // Leaving ends the outline state but does not merge: the selection remains a layer of its own
    // at the same place.
    b.ctrl.leave();
    EXPECT_FALSE(b.doc()->currentLayerKind());
    EXPECT_EQ(b.current()->rect(), QRect(10, 10, 11, 11));
}

// --- unselect ---

TEST(UnselectTool, CommitsUnlessProtectedOrWithoutSelection)
{
    // A protected layer stays even though the tool ran, and without a selection there is only the
    // main layer, which must remain.
    struct Case {
        bool selection, protect;
        int layersAfter;
    } const cases[] = {{true, false, 1}, {true, true, 2}, {false, false, 1}};
    for (const Case &c : cases) {
        Bench b;
        UnselectTool tool(2, b.doc());
        EXPECT_EQ(std::string(tool.metaObject()->className()), "ToolBase");  // no meta-object of its own
        if (c.selection) {
            b.doc()->addEmptyLayer(10, 10, 5, 5, Layer::kRegion, Layer::kShapeRect, false);
            // The offset is subtracted: 10 - (-3) = 13, so the layer moves right. A commit is then
            // visible, because the pixel from (10, 10) must turn up at (13, 10).
            b.doc()->moveCurrentLayer(-3, 0);
        }
        b.doc()->setProtectLayer(c.protect);
        // Making the tool current does all the work; no mouse or key event follows.
        b.ctrl.setTool(&tool);
        EXPECT_EQ(b.doc()->layerCount(), c.layersAfter) << c.selection << c.protect;
        const bool committed = c.selection && !c.protect;
        // The empty check comes first because back() on an empty vector is undefined.
        EXPECT_EQ(!b.undo.empty() && b.undo.back() == 13, committed);
        if (committed) {
            EXPECT_EQ(b.mainPixel(13, 10), b.originalPixel(10, 10));
        }
    }
}

// --- the lasso ---

TEST(Lasso, ClicksAndARightClickClosePolygon)
{
    Bench b;
    FreeHandSelect tool(1, b.doc(), nullptr);
    b.use(tool);
    for (QPoint p : {QPoint(10, 10), QPoint(40, 12), QPoint(20, 35)}) {
        b.move(p.x(), p.y());
        b.click(p.x(), p.y());
        EXPECT_TRUE(lassoCollecting);
    }
    b.move(25, 25);
    // The right click closes the shape but its own point is not added. The polygon has 4 points,
    // the three clicked ones and the first again, and its bounds run from 10 to 40 and 10 to 35,
    // which is 31 x 26.
    b.click(25, 25, Qt::RightButton);
    const QPolygon &poly = tool.lastPolygon();
    ASSERT_EQ(poly.size(), 4);
    EXPECT_EQ(poly.first(), poly.last());
    EXPECT_EQ(poly.first(), QPoint(10, 10));
    EXPECT_FALSE(lassoCollecting);
    EXPECT_TRUE(tool.points().empty());
    ASSERT_EQ(b.doc()->layerCount(), 2);
    EXPECT_EQ(b.current()->rect(), QRect(10, 10, 31, 26));
    EXPECT_EQ(b.undo, (std::vector<int>{0}));
    // Unlike the rectangle, the lasso's selection has no outline stage. It floats at once, so the
    // drag and the arrow key below move it the first time.
    EXPECT_EQ(tool.floatingState(), 1);

    // dragged from inside its mask it follows the pointer, then a right
    // click outside merges it
    b.move(20, 20);
    b.press(20, 20);
    b.drag(25, 22);
    b.drag(30, 24);
    b.release(30, 24);
    EXPECT_EQ(b.current()->rect(), QRect(20, 14, 31, 26));
    EXPECT_EQ(b.undo, (std::vector<int>{0, 1}));
    // The drag has moved it by (+10, +4) and this key adds another 10 to the right. The total is
    // (+20, +4), so the content of (20, 15) has to be found at (40, 19) after the merge.
    b.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(b.current()->rect().topLeft(), QPoint(30, 14));
    b.move(90, 70);
    b.click(90, 70, Qt::RightButton);
    EXPECT_EQ(b.doc()->layerCount(), 1);
    EXPECT_EQ(b.undo.back(), 13);
    // inside the triangle, away from its edges
    EXPECT_EQ(b.mainPixel(20 + 20, 15 + 4), b.originalPixel(20, 15));
    EXPECT_EQ(b.mainPixel(5, 5), b.originalPixel(5, 5));
}

TEST(Lasso, FewerThanThreePointsCancel)
{
    Bench b;
    FreeHandSelect tool(1, b.doc(), nullptr);
    b.use(tool);
    b.move(10, 10);
    b.click(10, 10);
    b.move(30, 10);
    b.click(30, 10);
    // Two points enclose no area, so closing here drops them and ends the collecting without a
    // layer or an undo record.
    b.click(30, 10, Qt::RightButton);
    EXPECT_TRUE(tool.points().empty());
    EXPECT_FALSE(tool.isCollecting());
    EXPECT_FALSE(lassoCollecting);
    EXPECT_EQ(b.doc()->layerCount(), 1);
    EXPECT_TRUE(b.undo.empty());
}

TEST(Lasso, DraggedPointsStayInsideTheMainLayer)
{
    Bench b;
    FreeHandSelect tool(1, b.doc(), nullptr);
    b.use(tool);
    b.move(95, 10);
    b.press(95, 10);
    // The main layer's last column is 99, so the steps to 105 and 130 leave it while the button is
    // still held. The recorded points must stay inside and still reach column 99.
    for (int x : {97, 99, 105, 130}) b.drag(x, 10 + x / 10);
    b.release(130, 23);
    ASSERT_GE(tool.points().size(), 4u);
    int maxX = 0;
    for (QPoint p : tool.points()) {
        EXPECT_TRUE(QRect(0, 0, 100, 80).contains(p)) << p.x() << "," << p.y();
        maxX = std::max(maxX, p.x());
    }
    EXPECT_EQ(maxX, 99);
    // while collecting there is no selection layer: the arrows scroll
    b.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(b.scrolls, (std::vector<QPoint>{{20, 0}}));
}

TEST(Lasso, LeavingDropsThePoints)
{
    Bench b;
    FreeHandSelect tool(1, b.doc(), nullptr);
    b.use(tool);
    b.move(10, 10);
    b.click(10, 10);
    b.move(30, 12);
    b.click(30, 12);
    QSignalSpy refresh(b.doc(), &PictolDoc::refreshSig);
    b.ctrl.leave();
    EXPECT_TRUE(tool.points().empty());
    EXPECT_FALSE(lassoCollecting);
    ASSERT_GE(refresh.count(), 1);
    const QList<QVariant> area = refresh.back();
    // The points span x 10 to 30 and y 10 to 12. The refreshed area is that span widened by 2
    // pixels on every side: x 8 to 32 and y 8 to 14, which is 25 x 7.
    EXPECT_EQ(QRect(area[0].toInt(), area[1].toInt(), area[2].toInt(), area[3].toInt()), QRect(8, 8, 25, 7));
    // Coming back to the tool must start a new lasso, so the next click is point one and not the
    // third.
    b.use(tool);
    b.move(50, 50);
    b.click(50, 50);
    EXPECT_EQ(tool.firstPointValue(), QPoint(50, 50));
    EXPECT_EQ(tool.points().size(), 1u);
    // The collecting flag is global and outlives this tool. Leaving clears it, so it does not
    // carry over into the next test.
    b.ctrl.leave();
}

// --- the layer limit ---

TEST(SelectionTools, RefusedAtTheLayerLimit)
{
    for (bool lasso : {false, true}) {
        Bench b;
        fillToLimit(b.doc());
        // Filling the document may itself leave records, so they are cleared to show that the
        // refused selection adds none.
        b.undo.clear();
        SelectTool select(1, 0, b.doc(), nullptr);
        FreeHandSelect free(1, b.doc(), nullptr);
        if (lasso) {
            b.use(free);
            for (QPoint p : {QPoint(10, 10), QPoint(40, 12), QPoint(20, 35)}) {
                b.move(p.x(), p.y());
                b.click(p.x(), p.y());
            }
            b.click(20, 35, Qt::RightButton);
            EXPECT_TRUE(free.points().empty());
            EXPECT_FALSE(lassoCollecting);
        } else {
            b.use(select);
            b.band({30, 30}, {50, 40});
        }
        // Exactly one beep for the refused selection: the lasso's separate vertex clicks do not
        // beep each.
        EXPECT_EQ(b.services.beeps, 1) << lasso;
        EXPECT_TRUE(b.undo.empty()) << lasso;
        EXPECT_EQ(b.doc()->layerCount(), PictolDoc::kMaxLayers);
        EXPECT_EQ(b.doc()->currentIndex(), 0);
        for (int i = 1; i < PictolDoc::kMaxLayers; ++i) EXPECT_EQ(b.doc()->layer(i)->rect(), QRect(1, 1, 3, 3));
    }
}

// --- the layer move tool ---

TEST(LayerMoveTool, PicksLayersByTheirPixels)
{
    Bench b;
    LayerMoveTool tool(1, b.doc(), nullptr);
    b.doc()->addEmptyLayer(10, 10, 20, 20, Layer::kRegion, Layer::kShapeEllipse, false);
    b.doc()->addEmptyLayer(50, 40, 10, 10, Layer::kRegion, Layer::kShapeRect, false);
    b.doc()->selectLayer(0);
    b.use(tool);
    QSignalSpy picked(&tool, &LayerMoveTool::putLayerNum);
    QSignalSpy changed(b.doc(), &PictolDoc::layerChanged);
    // The ellipse has its centre near (20, 20) and a radius of 10. The point (11, 11) is 9 away in
    // both directions, and 81 + 81 is more than 100, so it misses although the bounding rectangle
    // contains it.
    b.click(11, 11);  // inside the ellipse's rectangle, outside the ellipse
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(b.doc()->currentIndex(), 0);
    EXPECT_TRUE(b.undo.empty());

    b.click(20, 20);
    ASSERT_EQ(picked.count(), 1);
    // In both picks the signal carries the index that was current before the click: 0 here, and 1
    // when the layer is clicked again.
    EXPECT_EQ(picked[0][0].toInt(), 0);
    EXPECT_EQ(b.doc()->currentIndex(), 1);
    b.click(20, 20);  // already current: still announced and selected again
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked[1][0].toInt(), 1);
    EXPECT_EQ(b.doc()->currentIndex(), 1);
    EXPECT_EQ(b.undo, (std::vector<int>{1, 1}));

    // a right click where no layer is commits the current one
    b.move(90, 5);
    b.click(90, 5, Qt::RightButton);
    EXPECT_EQ(b.doc()->layerCount(), 2);
    EXPECT_EQ(b.undo.back(), 13);
    EXPECT_EQ(b.doc()->currentIndex(), 1) << "the next index after the merge";
}

TEST(LayerMoveTool, DragAndKeys)
{
    for (double zoom : {1.0, 8.0}) {
        Bench b(zoom);
        LayerMoveTool tool(1, b.doc(), nullptr);
        b.doc()->addEmptyLayer(10, 10, 10, 10, Layer::kRegion, Layer::kShapeRect, false);
        b.use(tool);
        QSignalSpy moves(b.doc(), &PictolDoc::refreshLayerSig);
        // The same drag in image pixels at both zooms: at 8.0 the pointer goes from 96 to 120
        // across, which is 24 / 8 = 3 pixels, so the corner ends at x = 13 either way.
        const auto at = [zoom](int v) { return int(v * zoom); };
        b.move(at(12), at(12));
        b.press(at(12), at(12));
        b.drag(at(15), at(14));
        b.release(at(15), at(14));
        EXPECT_EQ(b.current()->rect().topLeft(), QPoint(13, 12)) << zoom;
        ASSERT_EQ(moves.count(), 1);
        EXPECT_EQ(moves[0][2].toInt(), zoom == 8.0 ? 4 : 2);
        EXPECT_EQ(b.services.marks, (std::vector<bool>{true, false}));
    }
    Bench b;
    LayerMoveTool tool(1, b.doc(), nullptr);
    b.doc()->addEmptyLayer(30, 30, 10, 10, Layer::kRegion, Layer::kShapeRect, false);
    b.use(tool);
    // No lifting step here: the first arrow already moves the layer, from 30 to 20.
    b.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(b.current()->rect().x(), 20);
    b.key(Qt::Key_Left);
    EXPECT_EQ(b.current()->rect().x(), 19);
    b.key(Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(b.current()->rect().y(), 31);
    EXPECT_TRUE(b.scrolls.empty());
    // the main layer is never moved: its arrows scroll
    b.doc()->selectLayer(0);
    b.key(Qt::Key_Left);
    b.key(Qt::Key_Down);
    EXPECT_EQ(b.scrolls, (std::vector<QPoint>{{-20, 0}, {0, 20}}));
    EXPECT_EQ(b.doc()->mainLayer()->rect(), QRect(0, 0, 100, 80));
    b.move(5, 5);
    b.press(5, 5);
    b.drag(9, 9);
    b.release(9, 9);
    EXPECT_EQ(b.doc()->mainLayer()->rect(), QRect(0, 0, 100, 80));
}

// --- the panel ---

TEST(SelectProp, ModesFollowTheChecksAndButtons)
{
    // Declared before the panel, so it is destroyed after it. The test uses only EXPECT checks,
    // which carry on after a failure, so the line that clears the global pointer at the end is
    // still reached.
    SelectionServices services;
    setWindowServices(&services);
    SelectProp panel(nullptr, "SelectToolProp");
    EXPECT_EQ(panel.objectName(), QStringLiteral("SelectToolProp"));
    EXPECT_EQ(panel.transparencyMode(), 1) << "transparent on, transparency chosen at start";
    EXPECT_EQ(panel.mergeMode(), 0);
    // The order matters: the position in this array plus one is the expected mode. Both check
    // boxes share these three buttons, so with both checked the two modes are the same number.
    QRadioButton *buttons[3] = {panel.rbTransparency, panel.rbAdd, panel.rbSubtract};
    for (bool transparent : {false, true})
        for (bool merge : {false, true})
            for (int b = 0; b < 3; ++b) {
                panel.cbTransparent->setChecked(transparent);
                panel.cbMerge->setChecked(merge);
                buttons[b]->setChecked(true);
                EXPECT_EQ(panel.transparencyMode(), transparent ? b + 1 : 0) << transparent << merge << b;
                EXPECT_EQ(panel.mergeMode(), merge ? b + 1 : 0) << transparent << merge << b;
            }
    EXPECT_GT(services.optionChanges, 0);
    // none chosen
    for (QRadioButton *r : buttons) {
        // Qt does not let the checked button of an exclusive group be unchecked directly, so the
        // exclusivity is switched off first. Both check boxes are still on from the last round,
        // which shows that a mode of 0 here comes from the missing choice.
        r->setAutoExclusive(false);
        r->setChecked(false);
    }
    EXPECT_EQ(panel.transparencyMode(), 0);
    EXPECT_EQ(panel.mergeMode(), 0);
    for (QRadioButton *r : buttons) EXPECT_EQ(r->focusPolicy(), Qt::NoFocus);
    setWindowServices(nullptr);
}

TEST(SelectProp, PositionsAndAlignButtons)
{
    SelectionServices services;
    setWindowServices(&services);
    SelectProp panel(nullptr, "SelectToolProp");
    EXPECT_FALSE(panel.sbX->isEnabled()) << "nothing to place at start";
    panel.setAlignEnabled(true);
    // A position is shown when it lies strictly between -65520 and 65520. Anything else leaves the
    // box at its old value, 7 or 8 here.
    const struct {
        int v;
        bool shown;
    } cases[] = {{-65520, false}, {-65519, true}, {0, true}, {65519, true}, {65520, false}, {9999999, false}};
    for (const auto &c : cases) {
        panel.sbX->setValue(7);
        panel.sbY->setValue(8);
        // Setting the boxes directly counts as an edit and is reported to the services, so these
        // reports are cleared before the check that setPosX and setPosY report nothing.
        services.xs.clear();
        services.ys.clear();
        panel.setPosX(c.v);
        panel.setPosY(c.v);
        EXPECT_EQ(panel.sbX->value(), c.shown ? c.v : 7) << c.v;
        EXPECT_EQ(panel.sbY->value(), c.shown ? c.v : 8) << c.v;
        EXPECT_TRUE(services.xs.empty() && services.ys.empty()) << "showing moves nothing";
    }
    panel.sbX->setValue(42);
    panel.sbY->setValue(-3);
    EXPECT_EQ(services.xs, std::vector<int>{42});
    EXPECT_EQ(services.ys, std::vector<int>{-3});

    // The buttons are clicked in the order of their mode numbers: left 0, right 1, top 2, bottom
    // 3, centre X 4, centre Y 5.
    for (QPushButton *b : {panel.btnAlignLeft, panel.btnAlignRight, panel.btnAlignTop, panel.btnAlignBottom,
                           panel.btnAlignCenterX, panel.btnAlignCenterY})
        b->click();
    EXPECT_EQ(services.aligns, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    panel.setAlignEnabled(false);
    // The list type is spelled out because push buttons and spin boxes are mixed, and a plain
    // braced list could not deduce a common type.
    for (QWidget *w : std::initializer_list<QWidget *>{panel.btnAlignLeft, panel.btnAlignRight, panel.btnAlignTop,
                                                        panel.btnAlignBottom, panel.btnAlignCenterX,
                                                        panel.btnAlignCenterY, panel.sbX, panel.sbY})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(panel.cbMerge->isEnabled());
    setWindowServices(nullptr);
}

}  // namespace
