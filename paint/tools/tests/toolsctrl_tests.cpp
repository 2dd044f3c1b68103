// The tool controller driven with real mouse and key events on a small
// document, against test tools of each kind that record their calls: which
// tool operations an event reaches, what the controller reports, the colour
// pick, panning, arrow scrolling, one-shot tools and the event switch.
#include "tools_fixture.h"

#include "drawhelper.h"
#include "toolbase.h"
#include "toolsctrl.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

namespace {

// The initialiser runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object and calls its SetUp before the first test. If another
// test file in the same program registers one as well, its SetUp finds the QApplication already
// there and makes no second one.
const auto *const toolsctrlEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using Log = std::vector<std::string>;

// A tool that writes every call it gets into the shared log.
class RecordingTool : public ToolBase {
public:
    // Tools in this file use kind 0 for drawing, 1 for interactive and 2 for one-shot tools. The
    // log is borrowed: it has to outlive the tool, so each test declares its Ctrl, which owns the
    // log, before the tools.
    RecordingTool(int kind, Log *log, const char *name, PropObject *p = nullptr) : ToolBase(kind, p), log_(log), n_(name)
    {
        setHasProperties(p != nullptr);
        cursor_ = QCursor(Qt::PointingHandCursor);
    }
    // The entry is written before the base class runs, so the log shows the order in which the
    // controller made its calls. The base call is still needed, because a test reads isActive()
    // afterwards.
    void activate() override { add("activate"), ToolBase::activate(); }
    void deactivate() override { add("deactivate"), ToolBase::deactivate(); }
    void runOnce() override { add("runOnce"); }
    void mousePress(QMouseEvent *e, QPainter *p) override { add("press", e, p); }
    void mouseRelease(QMouseEvent *e, QPainter *p) override { add("release", e, p); }
    void mouseMove(QMouseEvent *e, QPainter *p) override { add("move", e, p); }
    void mouseDoubleClick(QMouseEvent *e, QPainter *p) override { add("double", e, p); }
    void keyPress(QKeyEvent *e, QPainter *) override { add("key " + QKeySequence(e->key()).toString().toStdString()); }
    void keyRelease(QKeyEvent *, QPainter *) override { add("keyRelease"); }
    // This records without calling the base class, so a panel's visibility in these tests does not
    // come from this method.
    void setShown(bool on) override { add(on ? "shown" : "hidden"); }
    void hideOutline(QPainter *) override { add("hideOutline"); }

private:
    void add(const std::string &what) { log_->push_back(n_ + " " + what); }
    // The suffix is added when the painter is missing, inactive or without a color1 pen. A plain
    // entry such as "brush press 3,3" therefore also checks that the controller handed over an
    // open mask painter.
    void add(const std::string &what, QMouseEvent *e, QPainter *p)
    {
        // the painter is on the layer's draw mask, in document coordinates
        const bool onMask = p && p->isActive() && p->pen().color() == QColor(Qt::color1);
        // The cast cuts the fraction off on purpose. sendMouse places an event at x + 0.75, so a
        // press at 21 arrives as 21.75 and is logged as 21, where rounding would give 22.
        add(what + " " + std::to_string(int(e->position().x())) + "," + std::to_string(int(e->position().y())) +
            (onMask ? "" : " (no painter)"));
    }
    Log *log_;
    std::string n_;
};

// A controller on a small document whose signals and tool calls end up in one list. Because both
// kinds of entry share the log, an expected list checks their order relative to each other, not
// just that they happened.
struct Ctrl {
    explicit Ctrl(const PictolImage &img) : f(img), helper(f.doc.get(), f.draw.get()), ctrl(&helper, f.doc.get(), f.draw.get())
    {
        // The lambda holds the address of this object and is copied into the connections below, so
        // a Ctrl must stay where it was built and must not be copied.
        auto note = [this](const std::string &s) { log.push_back(s); };
        // The cursor is logged as its Qt shape number: 13 is the pointing hand that RecordingTool
        // sets, 9 is Qt::SizeAllCursor and 24 is Qt::BitmapCursor.
        QObject::connect(&ctrl, &ToolsCtrl::setCur, [=](QCursor &c) { note("setCur " + std::to_string(c.shape())); });
        QObject::connect(&ctrl, &ToolsCtrl::unsetCur, [=] { note("unsetCur"); });
        QObject::connect(&ctrl, &ToolsCtrl::scrollBySig,
                         [=](int x, int y) { note("scrollBy " + std::to_string(x) + "," + std::to_string(y)); });
        QObject::connect(&ctrl, &ToolsCtrl::setColorSig, [=](QRgb c) {
            note("setColor " + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)));
        });
        QObject::connect(&ctrl, &ToolsCtrl::setColorSigIndx, [=](int i) { note("setColorIndex " + std::to_string(i)); });
        QObject::connect(&ctrl, &ToolsCtrl::setAutoScroll, [=](bool on) { note(on ? "autoScroll on" : "autoScroll off"); });
        QObject::connect(&ctrl, &ToolsCtrl::coordsPos,
                         [=](int x, int y) { note("coords " + std::to_string(x) + "," + std::to_string(y)); });
        QObject::connect(&ctrl, &ToolsCtrl::drawStarted, [=] { note("drawStarted"); });
        // The last number is the palette index plus one, with 0 for a picture without a palette:
        // index 3 is logged as 4, index 0 as 1.
        QObject::connect(&ctrl, &ToolsCtrl::curRGB, [=](uchar r, uchar g, uchar b, int i) {
            note("rgb " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + " " + std::to_string(i));
        });
        QObject::connect(&ctrl, &ToolsCtrl::clearSize, [=] { note("clearSize"); });
        QObject::connect(&ctrl, &ToolsCtrl::showSize, [=](QRect r) {
            note("showSize " + std::to_string(r.width()) + "x" + std::to_string(r.height()));
        });
    }
    void mouse(QEvent::Type t, int x, int y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        tooltest::sendMouse(ctrl, t, x, y, b, m);
    }
    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        mouse(QEvent::MouseButtonPress, x, y, b, m);
    }
    void move(int x, int y) { mouse(QEvent::MouseMove, x, y); }
    void release(int x, int y, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, x, y, b); }
    void key(int k, Qt::KeyboardModifiers m = {}, bool down = true)
    {
        QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, k, m);
        if (down)
            ctrl.keyPressSlot(&e);
        else
            ctrl.keyReleaseSlot(&e);
    }
    // Swapping empties the log in the same step, so each expectation sees just what happened since
    // the last call. Tests also call it without looking at the result, to drop the entries of
    // their set-up.
    Log take()
    {
        Log out;
        out.swap(log);
        return out;
    }
    // The order of these members matters: helper and ctrl are built from the document and the draw
    // engine inside f, so f has to come first.
    tooltest::DocFixture f;
    DrawHelper helper;
    ToolsCtrl ctrl;
    Log log;
};

// 20 x 16 indexed, index 3 at (4, 5).
PictolImage picture()
{
    PictolImage img = tooltest::indexedBlank(20, 16);
    // The single pixel that differs, in palette colour 40,180,60, lets a pick at (4, 5) be told
    // from one anywhere else.
    img.setPixelIndex(4, 5, 3);
    return img;
}

TEST(ToolsCtrl, SetToolAndLeave)
{
    Ctrl c(picture());
    QWidget panel;
    PropObject handle(&panel);
    RecordingTool brush(0, &c.log, "brush", &handle);
    // The zoom is set before there is a tool. The checks on zoomXValue and zoomYValue below show
    // that setTool hands the current zoom to the new tool.
    c.ctrl.slotZoomChanged(2, 3);
    c.ctrl.setTool(&brush);
    EXPECT_EQ(c.take(), (Log{"setCur 13", "brush shown", "autoScroll on", "brush activate"}));
    EXPECT_EQ(brush.zoomXValue(), 2.0);
    EXPECT_EQ(brush.zoomYValue(), 3.0);
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(c.ctrl.currentTool(), &brush);
    c.ctrl.leave();
    // Leaving starts with the outline, while the tool is still active, and ends with switching
    // auto scroll off.
    EXPECT_EQ(c.take(), (Log{"brush hideOutline", "unsetCur", "brush deactivate", "brush hidden", "autoScroll off"}));
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(c.ctrl.currentTool(), nullptr);
    c.ctrl.leave();  // not engaged: nothing
    EXPECT_TRUE(c.take().empty());
}

TEST(ToolsCtrl, MovesWithinOnePixelAndPanning)
{
    Ctrl c(picture());
    RecordingTool brush(0, &c.log, "brush");
    c.ctrl.slotZoomChanged(4, 4);
    c.ctrl.setTool(&brush);
    c.take();
    // At zoom 4 a view position is divided by 4 and cut: 9.75 / 4 gives document pixel 2, and so
    // do 10.75 and 11.75 in the next move, which is why that one reports nothing.
    c.move(9, 9);
    EXPECT_EQ(c.take(), (Log{"coords 2,2", "rgb 250,240,230 1", "brush move 9,9"}));
    c.move(10, 11);  // the same document pixel: nothing at all
    EXPECT_TRUE(c.take().empty());
    c.press(21, 21, Qt::MiddleButton);  // panning starts, the press reaches the drawing tool too
    EXPECT_EQ(c.take(), (Log{"drawStarted", "brush press 21,21", "setCur 9"}));
    // The scroll distance is the start point minus the pointer: 21 - 13 = 8 on both axes. The
    // drawing tool goes on receiving the moves while the view is panned.
    c.move(13, 13);
    EXPECT_EQ(c.take(), (Log{"coords 3,3", "rgb 250,240,230 1", "brush move 13,13", "scrollBy 8,8"}));
    // the view scrolled by 8: the pointer 8 further on stands over contents
    // (13, 13) again, which is a move away from the start point's pixel
    c.move(13, 13);
    EXPECT_EQ(c.take(), (Log{"coords 3,3", "rgb 250,240,230 1", "brush move 13,13", "scrollBy 8,8"}));
    c.move(22, 23);  // within the start point's pixel: nothing, no scrolling
    EXPECT_TRUE(c.take().empty());
    c.move(100, 11);  // outside the layer: its size
    // View x 100 is document x 25, beyond the 20 columns, so the layer's size is reported in place
    // of a colour. The scroll is 21 - 100 = -79 and 21 - 11 = 10.
    EXPECT_EQ(c.take(), (Log{"coords 25,2", "showSize 20x16", "brush move 100,11", "scrollBy -79,10"}));
    c.release(100, 11, Qt::MiddleButton);
    EXPECT_EQ(c.take(), (Log{"brush release 100,11", "unsetCur"}));
    EXPECT_FALSE(c.ctrl.isPanning());
    int x = 0, y = 0;
    c.ctrl.lastViewPos(&x, &y);
    EXPECT_EQ(QPoint(x, y), QPoint(100, 11));
}

TEST(ToolsCtrl, PressesByKind)
{
    Ctrl c(picture());
    RecordingTool brush(0, &c.log, "brush"), select(1, &c.log, "select");
    c.ctrl.setTool(&brush);
    c.take();
    c.press(25, 3);  // outside the layer: announced, not drawn
    EXPECT_EQ(c.take(), Log{"drawStarted"});
    c.press(3, 3);
    EXPECT_EQ(c.take(), (Log{"drawStarted", "brush press 3,3"}));
    c.mouse(QEvent::MouseButtonDblClick, 3, 3);
    // The layer is 20 wide, so this double click at 30 falls outside and is dropped, while the one
    // before it reaches the drawing tool.
    c.mouse(QEvent::MouseButtonDblClick, 30, 3);
    EXPECT_EQ(c.take(), Log{"brush double 3,3"});
    c.ctrl.setTool(&select);
    c.take();
    c.press(25, 3);  // an interactive tool gets presses anywhere
    c.mouse(QEvent::MouseButtonDblClick, 3, 3);  // but no double clicks
    EXPECT_EQ(c.take(), Log{"select press 25,3"});
}

TEST(ToolsCtrl, ColourPick)
{
    Ctrl c(picture());
    RecordingTool brush(0, &c.log, "brush");
    c.ctrl.setTool(&brush);
    c.take();
    c.press(4, 5, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(c.take(), Log{"setColorIndex 3"});
    // With Ctrl held as well, Shift no longer picks a colour and the press is an ordinary drawing
    // press.
    c.press(4, 5, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(c.take(), (Log{"drawStarted", "brush press 4,5"}));
    c.press(40, 5, Qt::LeftButton, Qt::ShiftModifier);  // outside: nothing picked
    EXPECT_TRUE(c.take().empty());
    // the pointer over palette index 3 and 0
    c.move(4, 5);
    EXPECT_EQ(c.take(), (Log{"coords 4,5", "rgb 40,180,60 4", "brush move 4,5"}));
    // Space picks where the pointer is
    c.key(Qt::Key_Space);
    EXPECT_EQ(c.take(), (Log{"setColorIndex 3", "brush key Space"}));

    // No tool is set here: picking and reporting the pointer work without one. A 24-bit picture
    // announces the colour itself, not an index.
    Ctrl t(tooltest::rgbBlank(8, 8, qRgb(30, 60, 90)));
    t.press(2, 2, Qt::LeftButton, Qt::ShiftModifier);
    t.move(3, 3);
    EXPECT_EQ(t.take(), (Log{"setColor 30,60,90", "coords 3,3", "rgb 30,60,90 0"}));
}

TEST(ToolsCtrl, ShiftPickModeAndArrowKeys)
{
    Ctrl c(picture());
    RecordingTool brush(0, &c.log, "brush"), select(1, &c.log, "select");
    c.ctrl.setTool(&brush);
    c.take();
    // Shift: the picker cursor, the drawing tool told, its draw mask cleared
    c.f.layer()->drawMask()->fill(Qt::color1);
    c.key(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(c.take(), (Log{"setCur 24", "brush key Shift"}));
    EXPECT_TRUE(c.ctrl.inPickMode());
    EXPECT_TRUE(brush.shiftDown());
    EXPECT_EQ(tooltest::maskRows(c.f.layer()->drawMask(), 0, 0, 3, 1), Log{"..."});
    c.key(Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);  // Ctrl ends the pick mode
    EXPECT_EQ(c.take(), (Log{"unsetCur", "clearSize", "brush key Control"}));
    EXPECT_FALSE(c.ctrl.inPickMode());
    c.key(Qt::Key_Shift, {}, false);
    // Releasing Shift repeats unsetCur and clearSize although Ctrl has already ended the pick
    // mode.
    EXPECT_EQ(c.take(), (Log{"unsetCur", "clearSize", "brush keyRelease"}));
    EXPECT_FALSE(brush.shiftDown());
    // arrows scroll by 20 under a drawing tool and reach an interactive one
    for (int k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) c.key(k);
    c.key(Qt::Key_A);
    EXPECT_EQ(c.take(), (Log{"scrollBy -20,0", "scrollBy 20,0", "scrollBy 0,-20", "scrollBy 0,20", "brush key A"}));
    c.ctrl.setTool(&select);
    c.take();
    c.key(Qt::Key_Right);
    EXPECT_EQ(c.take(), Log{"select key Right"});
}

TEST(ToolsCtrl, OneShotToolKeepsTheCurrentTool)
{
    Ctrl c(picture());
    QWidget panel;
    PropObject handle(&panel);
    RecordingTool brush(0, &c.log, "brush", &handle), mirror(2, &c.log, "mirror");
    c.ctrl.setTool(&brush);
    c.take();
    c.ctrl.setTool(&mirror);
    // The single entry also shows that the brush was neither deactivated nor hidden for the
    // one-shot tool.
    EXPECT_EQ(c.take(), Log{"mirror runOnce"});
    EXPECT_EQ(c.ctrl.currentTool(), &brush);
    EXPECT_TRUE(brush.isActive());
    EXPECT_FALSE(panel.isHidden());
    c.press(1, 1);
    EXPECT_EQ(c.take(), (Log{"drawStarted", "brush press 1,1"}));
}

TEST(ToolsCtrl, EventSwitchStopsToolCallsOnly)
{
    Ctrl c(picture());
    RecordingTool brush(0, &c.log, "brush"), mirror(2, &c.log, "mirror");
    c.ctrl.setTool(&brush);
    c.ctrl.setSendEvents(false);
    c.take();
    c.press(2, 2);
    c.move(4, 5);
    c.release(4, 5);
    c.key(Qt::Key_A);
    c.key(Qt::Key_Down);
    c.press(4, 5, Qt::LeftButton, Qt::ShiftModifier);
    c.press(4, 5, Qt::MiddleButton);
    c.move(6, 5);
    c.release(6, 5, Qt::MiddleButton);
    c.ctrl.setTool(&mirror);  // nor does a one-shot tool run
    // With the switch off the controller's own work goes on: the first press is announced, the
    // move reports its pixel, Down scrolls, Shift picks index 3, and the middle button pans by 4 -
    // 6 = -2. The plain release, the A key and the one-shot tool leave no entry, and no line
    // starts with a tool's name.
    EXPECT_EQ(c.take(), (Log{"drawStarted", "coords 4,5", "rgb 40,180,60 4", "scrollBy 0,20", "setColorIndex 3",
                             "drawStarted", "setCur 9", "coords 6,5", "rgb 250,240,230 1", "scrollBy -2,0",
                             "unsetCur"}));
}

TEST(ToolsCtrl, WithoutADocument)
{
    Ctrl c(picture());
    RecordingTool brush(0, &c.log, "brush"), fill(0, &c.log, "fill");
    c.ctrl.setTool(&brush);
    c.f.doc->clearLayers();
    c.take();
    c.ctrl.setTool(&fill);  // the given tool is deactivated, the old one not left
    EXPECT_EQ(c.take(), Log{"fill deactivate"});
    // The brush is still the current tool although the controller no longer counts as engaged, so
    // the two queries must not be taken for each other.
    EXPECT_EQ(c.ctrl.currentTool(), &brush);
    EXPECT_FALSE(c.ctrl.isEngaged());
    c.press(1, 1);
    c.move(5, 5);
    c.key(Qt::Key_Left);
    EXPECT_TRUE(c.take().empty());
}

TEST(ToolsCtrl, CrosshairDrawnAtTheLastPointer)
{
    // Declared before the controller, so the window services are destroyed after it.
    tooltest::ServicesScope scope;
    Ctrl c(picture());
    ToolBase plain(1, nullptr);
    c.ctrl.setTool(&plain);
    c.move(7, 6);
    scope.services.crosshair = true;
    scope.services.shown = QSize(20, 16);
    QImage img(20, 16, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    {
        QPainter p(&img);
        // The painter comes without a pen, so the line colour checked below cannot be the
        // painter's own.
        p.setPen(Qt::NoPen);
        c.ctrl.drawViewContentsSlot(&p, 0, 0, 20, 16);
    }
    EXPECT_EQ(img.pixel(0, 6), qRgb(128, 128, 255));
    EXPECT_EQ(img.pixel(7, 15), qRgb(128, 128, 255));
    // The two points above lie on the horizontal line through y 6 and the vertical line through x
    // 7. The crossing, right under the pointer, keeps the background.
    EXPECT_EQ(img.pixel(7, 6), qRgb(0, 0, 0));
    // outside the view the outline is not drawn by the refresh
    c.ctrl.leaveEventSlot(nullptr);
    img.fill(qRgb(0, 0, 0));
    {
        QPainter p(&img);
        c.ctrl.afterRefreshSlot(&p);
    }
    EXPECT_EQ(img.pixel(0, 6), qRgb(0, 0, 0));
}

}  // namespace

namespace {

// A tool that sets the pixel it is pressed on.
class Dot : public ToolBase {
public:
    Dot() : ToolBase(1, nullptr) {}
    void mousePress(QMouseEvent *e, QPainter *p) override
    {
        if (p) p->drawPoint(int(e->position().x()), int(e->position().y()));
        pen = p ? p->pen().width() : -1;
    }
    // It stays -2 until a press arrives and becomes -1 if the press came without a painter, so the
    // 0 expected below can only be a real pen width.
    int pen = -2;
};

TEST(ToolsCtrl, ToolPainterInDocumentCoordinates)
{
    Ctrl c(picture());
    PictolImage img = tooltest::indexedBlank(6, 4);
    // The new layer starts at (5, 2) in the document. A press at document point (7, 3) must
    // therefore set mask pixel (2, 1), the third character of the second row.
    c.f.doc->addLayer(&img, nullptr, 5, 2);
    c.f.layer()->drawMask()->fill(Qt::color0);
    Dot dot;
    c.ctrl.lineSizeChgSlot(QPen(Qt::red, 0));
    c.ctrl.setTool(&dot);
    c.press(7, 3);
    EXPECT_EQ(tooltest::maskRows(c.f.layer()->drawMask(), 0, 0, 6, 3), (Log{"......", "..#...", "......"}));
    EXPECT_EQ(dot.pen, 0);
}

}  // namespace
