// The connection table at work: one signal reaching its receivers in the
// binding order (the window's receivers note their calls in the slot-call
// trace).
#include "app_test_support.h"

#include "canvasview.h"
#include "docfile.h"
#include "drawtoolbar.h"
#include "histogramdlg.h"
#include "pictolapp_tables.h"
#include "pictoldoc.h"
#include "penbrushutil.h"
#include "tooldialogs.h"
#include "tools.h"
#include "toolsctrl.h"

#include <QtGui/QPen>

namespace {

using Trace = std::vector<std::string>;

TEST(Wiring, EveryRowConnects)
{
    apptest::settingsWith({});
    apptest::Window w;
    EXPECT_EQ(w.app->failedConnections(), 0);
}

TEST(Wiring, LayerChangeNewDocumentAndZoom)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolDoc *doc = w.app->document();
    emit doc->layerChanged(nullptr);
    EXPECT_EQ(w.trace, (Trace{"PictolApp::layerChangedSlot"}));

    w.trace.clear();
    // a new document drops the Bezier tool's curve
    auto *bezier = dynamic_cast<BezierTool *>(w.app->toolAt(1));
    ASSERT_NE(bezier, nullptr);
    bezier->setCurve(QPolygon({QPoint(1, 1), QPoint(5, 5)}), BezierTool::Editing);
    emit doc->newDocSig();
    Trace seen;
    for (const std::string &s : w.trace)
        if (s == "PictolApp::newDocSlot") seen.push_back(s);
    EXPECT_EQ(seen, Trace{"PictolApp::newDocSlot"});
    EXPECT_TRUE(bezier->points().isEmpty());
    EXPECT_EQ(bezier->state(), BezierTool::Entering);

    w.trace.clear();
    emit w.app->canvas()->zoomChanged(2.0, 3.0);
    EXPECT_TRUE(w.trace.empty());
    const HistogramDlg *histogram = w.app->findChild<HistogramDlg *>("HistoDlg");
    ASSERT_NE(histogram, nullptr);
    EXPECT_EQ(histogram->zoomX(), 2.0);
    EXPECT_EQ(histogram->zoomY(), 3.0);
    EXPECT_EQ(w.app->toolController()->zoomXValue(), 2.0);
    EXPECT_EQ(w.app->toolController()->zoomYValue(), 3.0);
    w.trace.clear();
    emit w.app->canvas()->viewZoomChanged(2.0, 0.25, 1, 1);
    // both rulers take their own direction's zoom, whichever of them hears it
    EXPECT_EQ(w.app->rulerH()->scale(), 2.0);
    EXPECT_EQ(w.app->rulerV()->scale(), 0.25);
    EXPECT_EQ(w.app->rulerH()->markDistance(), 5.0);
    EXPECT_EQ(w.app->rulerV()->markDistance(), 40.0);
    // the draw engine sits between the tool controller and the histogram
    size_t n = 0;
    const ConnectionRow *rows = connectionTable(&n);
    std::vector<std::string> zoomReceivers;
    for (size_t i = 0; i < n; ++i)
        if (std::string(rows[i].sender) == "view" && std::string(rows[i].signal) == "zoomChanged(double, double)")
            zoomReceivers.push_back(rows[i].receiver);
    EXPECT_EQ(zoomReceivers, (std::vector<std::string>{"toolsCtrl", "draw", "histogramDlg"}));
}

TEST(Wiring, PenReachesToolsThenWindow)
{
    apptest::settingsWith({});
    apptest::Window w;
    emit w.app->penBrushPanel()->lineSizeChg(QPen(Qt::black, 3));
    EXPECT_EQ(w.app->toolController()->currentPen().width(), 3);
    auto *bezier = dynamic_cast<BezierTool *>(w.app->toolAt(1));
    ASSERT_NE(bezier, nullptr);
    EXPECT_EQ(bezier->penWidthValue(), 3);
    EXPECT_EQ(w.app->penWidthValue(), 3);
    // the shape tools (creation places 3 .. 6) and the brush (7) keep the width
    for (int i = 3; i <= 6; ++i) {
        auto *shape = dynamic_cast<RectTool *>(w.app->toolAt(i));
        ASSERT_NE(shape, nullptr) << i;
        EXPECT_EQ(shape->penWidthValue(), 3) << i;
    }
    auto *brush = dynamic_cast<BrushTool *>(w.app->toolAt(7));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->penWidthValue(), 3);
}

TEST(Wiring, DialogsCloseSignals)
{
    apptest::settingsWith({});
    apptest::Window w;
    newDocument(*w.app->document(), 8, 8, 24, qRgb(255, 255, 255), 0);
    // the tool each makes current: layer move (28) or brush (7)
    struct Case {
        const char *member;
        int tool;
    } const cases[] = {{"dialogResize", 28}, {"freeTransformDlg", 28}, {"insRemDialog", 7}, {"dialogResize", 28}};
    for (const Case &c : cases) {
        w.app->toolBar()->setCurrentTool(w.app->toolAt(11), true);
        QObject *dialog = w.app->memberObject(c.member);
        ASSERT_NE(dialog, nullptr) << c.member;
        ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "closeSig"));
        EXPECT_EQ(w.app->toolController()->currentTool(), w.app->toolAt(c.tool)) << c.member;
    }
}

TEST(Wiring, PenAnnouncedDuringConstruction)
{
    apptest::settingsWith({});
    apptest::Window w(true);
    // initPenBrush runs after the connections: the window and the Bezier
    // tool hear the pen, the cosmetic one-pixel pen of width 0
    EXPECT_EQ(w.app->penWidthValue(), 0);
    auto *bezier = dynamic_cast<BezierTool *>(w.app->toolAt(1));
    ASSERT_NE(bezier, nullptr);
    EXPECT_EQ(bezier->penWidthValue(), 0);
}

}  // namespace
