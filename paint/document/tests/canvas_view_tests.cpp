// The canvas view: zoom steps, integer view, 1:1 toggling, fitting, keys,
// the wheel, border scrolling, painting and the selected-colour display.
#include "canvas_fixture.h"
#include "canvasview.h"
#include "gridpropdlg.h"
#include "lassocollecting.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>

#include <set>

using namespace canvastest;
using doctest::docWith;

namespace {

const auto *const canvasViewEnv = ::testing::AddGlobalTestEnvironment(new doctest::AppEnvironment);

// A view of a document made from `img`, its viewport exactly w x h.
struct ViewFixture {
    // Hidden scroll bars and no frame leave the viewport the full w by h, which the scroll and fit
    // expectations rely on.
    explicit ViewFixture(const PictolImage &img, int w = 200, int h = 150) : doc(docWith(img))
    {
        // The blink and highlight state is static and shared by all views, so whatever an earlier
        // test left behind is cleared first.
        PictolView::resetColorDisplayState();
        view = std::make_unique<PictolView>(nullptr, doc.get());
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setFrameShape(QFrame::NoFrame);
        view->resize(w, h);
        view->show();
        // Sent once the view exists, since a signal emitted before the view was there to receive
        // it would be lost.
        emit doc->newDocSig();
    }
    // Declared before the view so that it is destroyed after it; the view holds a plain pointer to
    // the document.
    std::unique_ptr<PictolDoc> doc;
    std::unique_ptr<PictolView> view;
};

TEST(CanvasView, ZoomSteps)
{
    ViewFixture f(layertest::numbered(20, 10));
    // The step depends on the starting zoom: 0.05 at 0.19, 0.1 at 0.95 and 1 from 1 upward. Going
    // down, 2 steps by 1 but 1 steps by 0.1. A step that would pass 30 or fall below 0.05 is
    // refused, not clipped: 29.5 stays 29.5.
    const struct { double from; bool up; double to; } cases[] = {
        {1, true, 2},       {0.9, true, 1},    {0.95, true, 1.05}, {0.19, true, 0.24},
        {2, false, 1},      {1, false, 0.9},   {0.21, false, 0.16}, {29.5, true, 29.5},
        {29, true, 30},     {0.05, false, 0.05},
    };
    for (const auto &c : cases) {
        f.view->scale(c.from, c.from, true, 0, 0);
        if (c.up) f.view->scaleUp(0, 0, true); else f.view->scaleDown(0, 0, true);
        EXPECT_NEAR(f.view->requestedZoomX(), c.to, 1e-12) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(f.view->requestedZoomX(), f.view->requestedZoomY());
    }
    f.view->scale(0.05, 0.05, true, 0, 0);
    // Three steps of 0.05 reach 0.2, then eight of 0.1 should reach 1, but the rounding errors add
    // up to a value just below it.
    for (int i = 0; i < 11; ++i) f.view->scaleUp(0, 0, true);
    // An exact comparison on purpose: because this value is still below 1, the next step adds 0.1
    // and gives 1.1 instead of going to 2.
    EXPECT_EQ(f.view->requestedZoomX(), 0.9999999999999999);
    f.view->scaleUp(0, 0, true);
    EXPECT_NEAR(f.view->requestedZoomX(), 1.1, 1e-12);
}

TEST(CanvasView, IntegerViewRoundsFromOneUp)
{
    ViewFixture f(layertest::numbered(20, 10));
    // Integer view is already on in a new view. Zooms from 1 up are rounded, halves upward, so 2.5
    // shows as 3, while 0.7 stays as it is because it is below 1.
    const struct { double req; double shown; } cases[] = {{2.4, 2}, {2.5, 3}, {0.7, 0.7}, {1.2, 1}};
    for (const auto &c : cases) {
        f.view->scale(c.req, c.req, true, 0, 0);
        EXPECT_DOUBLE_EQ(f.view->zoomXValue(), c.shown) << c.req;
        EXPECT_DOUBLE_EQ(f.view->xScale(), c.shown);
        EXPECT_EQ(f.view->contentsWidth(), int(c.shown * 20));
    }
    f.view->setIntegerView(false);
    // The last request, 1.2, was shown as 1 but kept unrounded, so switching integer view off
    // brings it back.
    EXPECT_DOUBLE_EQ(f.view->zoomXValue(), 1.2);
    // Factors of zero are taken as 1, which keeps the zoom from collapsing to nothing.
    f.view->scaleFactorSlot(0, 0);
    EXPECT_EQ(f.view->scaleFactorXValue(), 1);
    EXPECT_EQ(f.view->scaleFactorYValue(), 1);
    // The factors multiply the requested zoom for each axis: 1.2 x 2 = 2.4 and 1.2 x 0.5 = 0.6.
    f.view->scaleFactorSlot(2, 0.5);
    EXPECT_DOUBLE_EQ(f.view->zoomXValue(), 2.4);
    EXPECT_DOUBLE_EQ(f.view->zoomYValue(), 0.6);
}

TEST(CanvasView, RescaleSignalsInOrder)
{
    ViewFixture f(layertest::numbered(20, 10));
    QStringList order;
    // The connections are made after the fixture is set up, so signals from opening the document
    // are not recorded.
    QObject::connect(f.view.get(), &PictolView::zoomChanged, [&] { order << "zoomChanged"; });
    QObject::connect(f.view.get(), &PictolView::viewZoomChanged, [&] { order << "viewZoomChanged"; });
    QObject::connect(f.view.get(), &PictolView::contentsSizeChanged, [&] { order << "contentsSizeChanged"; });
    QObject::connect(f.view.get(), &PictolView::docPropChanged, [&] { order << "docPropChanged"; });
    QObject::connect(f.view.get(), &PictolView::scaleFactorChanged, [&] { order << "scaleFactorChanged"; });
    f.view->scale(3, 3, true, 0, 0);
    // Comparing the whole list checks the order and also that each of these signals came exactly
    // once for one rescale.
    EXPECT_EQ(order, (QStringList{"zoomChanged", "viewZoomChanged", "contentsSizeChanged", "docPropChanged",
                                  "scaleFactorChanged"}));
}

TEST(CanvasView, OneToOneToggleAndFit)
{
    ViewFixture f(layertest::numbered(400, 100), 800, 600);
    // at 1:1 without a stored zoom it stays at 1:1
    f.view->scale1toggle(false, false, 0, 0);
    EXPECT_EQ(f.view->requestedZoomX(), 1);
    f.view->scale(4, 4, true, 0, 0);
    // Leaving zoom 4 for 1:1 stores the 4; the next toggle finds it and returns to it.
    f.view->scale1toggle(false, true, 40, 80);
    EXPECT_EQ(f.view->requestedZoomX(), 1);
    f.view->scale1toggle(false, true, 0, 0);
    EXPECT_EQ(f.view->requestedZoomX(), 4);
    // The fit below is worked out from this viewport size, so the test stops if the window did not
    // get it.
    ASSERT_EQ(f.view->visibleWidth(), 800);
    ASSERT_EQ(f.view->visibleHeight(), 600);
    f.view->fitToWindow();
    // The width allows 800 / 400 = 2 and the height 600 / 100 = 6; the smaller one is taken so
    // that the whole picture fits.
    EXPECT_EQ(f.view->requestedZoomX(), 2);
    EXPECT_EQ(f.view->contentsWidth(), 800);
}

TEST(CanvasView, KeysScrollAndWheelZoomsAroundThePointer)
{
    ViewFixture f(layertest::numbered(100, 100), 200, 150);
    // The contents become 400 by 400 in a 200 by 150 viewport, so scrolling ends at x 200 and y
    // 250.
    f.view->scale(4, 4, false, 0, 0);
    QWidget *vp = f.view->viewport();
    QTest::keyClick(vp, Qt::Key_End);
    EXPECT_EQ(f.view->contentsX(), 400 - 200);
    EXPECT_EQ(f.view->contentsY(), 400 - 150);
    QTest::keyClick(vp, Qt::Key_Home);
    EXPECT_EQ(f.view->contentsX(), 0);
    QTest::keyClick(vp, Qt::Key_PageDown);
    // Page Down moves by one viewport height. With Control, the same keys move sideways by one
    // viewport width.
    EXPECT_EQ(f.view->contentsY(), 150);
    QTest::keyClick(vp, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(f.view->contentsX(), 200);
    QTest::keyClick(vp, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(f.view->contentsX(), 0);
    int keys = 0;
    // Connected after the scrolling keys, so the count covers the letter key, which the view
    // passes on instead of scrolling.
    QObject::connect(f.view.get(), &PictolView::keyPressSig, [&](QKeyEvent *) { ++keys; });
    QTest::keyClick(vp, Qt::Key_A);
    EXPECT_EQ(keys, 1);
    // Control + wheel at viewport (50, 30): the image point under it stays
    f.view->setContentsPos(0, 0);
    QTest::mouseMove(vp, QPoint(50, 30));
    // Delivers the pending mouse move, so that the view knows the pointer position before the
    // wheel event arrives.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.view->mousePosX(), 50);
    QWheelEvent up(QPointF(50, 30), vp->mapToGlobal(QPointF(50, 30)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(vp, &up);
    EXPECT_EQ(f.view->requestedZoomX(), 5);
    // The pointer is over image column 50 / 4 = 12.5, which lies at 62.5 at zoom 5. Truncated to
    // 62, that leaves the contents at x 12.
    EXPECT_EQ(f.view->contentsX() + 50, int(50 / 4.0 * 5));
    QWheelEvent shift(QPointF(50, 30), vp->mapToGlobal(QPointF(50, 30)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    const int before = f.view->contentsX();
    QCoreApplication::sendEvent(vp, &shift);
    // Shift turns the wheel sideways: an angle of -120 moves right by 120. The contents are now
    // 500 wide, so the end of the range does not cut this short.
    EXPECT_EQ(f.view->contentsX(), before + 120);
}

TEST(CanvasView, BorderScrollFollowsTheLassoClickMode)
{
    // Scrolling happens when exactly one of the two flags is set: normally while the button is
    // held, but between clicks while the lasso collects points.
    const struct { bool lasso, held; bool scrolls; } cases[] = {
        {false, true, true}, {false, false, false}, {true, false, true}, {true, true, false},
    };
    for (const auto &c : cases) {
        ViewFixture f(layertest::numbered(100, 100), 200, 150);
        f.view->scale(4, 4, false, 0, 0);
        f.view->setAutoScroll(true);
        lassoCollecting = c.lasso;
        QWidget *vp = f.view->viewport();
        if (c.held) QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 70));
        // Position 198 is just inside the right border of the 200 wide viewport. The event is
        // built by hand so that it carries the button state of the case.
        QMouseEvent move(QEvent::MouseMove, QPointF(198, 70), vp->mapToGlobal(QPointF(198, 70)),
                         Qt::NoButton, c.held ? Qt::LeftButton : Qt::NoButton, {});
        QCoreApplication::sendEvent(vp, &move);
        EXPECT_EQ(f.view->contentsX() > 0, c.scrolls) << "lasso " << c.lasso << " held " << c.held;
        // This flag is a global, so it is cleared for the following cases and tests. The check
        // above is an EXPECT, so a failure still gets here.
        lassoCollecting = false;
    }
}

TEST(CanvasView, PaintsTheDocumentAtTheZoomAndGreyBeyond)
{
    const PictolImage img = layertest::indexed(30, 20, 50);
    ViewFixture f(img, 200, 150);
    f.view->scale(3, 3, false, 0, 0);
    const QImage shot = f.view->viewport()->grab().toImage();
    const QImage expect = nearest(img, 3, 3);
    // The picture covers 90 by 60 at zoom 3. The grab is converted because its pixel format
    // depends on the platform.
    EXPECT_EQ(firstDifference(shot.copy(0, 0, 90, 60).convertToFormat(QImage::Format_RGB32), expect), "");
    EXPECT_EQ(shot.pixel(150, 100) & 0xffffff, QColor(Qt::gray).rgb() & 0xffffff);
    // a view without a document paints grey only
    PictolView empty(nullptr, static_cast<PictolDoc *>(nullptr));
    empty.resize(50, 50);
    const QImage blank = empty.viewport()->grab().toImage();
    EXPECT_EQ(blank.pixel(10, 10) & 0xffffff, QColor(Qt::gray).rgb() & 0xffffff);
}

// A preview view (the print preview's) below zoom 1 averages its pixels
// when the main window's view does, and samples them sharply when it does
// not: a picture of black and white columns at zoom 1/2.
TEST(CanvasView, PreviewAveragesAsTheMainViewDoes)
{
    PictolImage stripes;
    stripes.create(40, 20, 24);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) stripes.setPixel(x, y, x % 2 ? 0xffffffu : 0u);
    for (const bool averaging : {false, true}) {
        SCOPED_TRACE(averaging);
        canvastest::ServicesScope scope;
        // Set before the preview is made and painted, as this stands for the main window's switch.
        scope.services.antialias = averaging;
        PictolView preview(nullptr, "imgView");
        preview.resize(120, 80);
        preview.showPreviewImage(&stripes);
        preview.scale(0.5, 0.5, false, 0, 0);
        const QImage shot = preview.viewport()->grab().toImage();
        // At zoom 1/2 each screen pixel covers one black and one white column. Averaging gives
        // about the middle of 0 and 255, for which the wide range leaves room, while sampling
        // gives one of the two ends.
        const int grey = qRed(shot.pixel(5, 5));
        if (averaging)
            EXPECT_TRUE(grey > 60 && grey < 200) << grey;
        else
            EXPECT_TRUE(grey == 0 || grey == 255) << grey;
    }
}

// The tile boundaries of a tiled main layer with its grid shown: a grey
// dashed line 2 pixels wide at zoom 1 (4 at zoom 8), nothing in other
// colours; without the grid shown the picture alone.
TEST(CanvasView, RepeatGridIsGreyAndDashed)
{
    PictolImage img;
    img.create(30, 20, 24);
    img.fill(qRgb(200, 30, 90));
    struct Case {
        double zoom;
        int width;
    } const cases[] = {{1, 2}, {8, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        ViewFixture f(img.copy(), 400, 200);
        f.doc->mainLayer()->setRepeat(2, 1, 0, 0);
        f.doc->mainLayer()->setShowRepeatGrid(true);
        // Sent again so that the view takes up the layer's new tiled size, 60 by 20, before it is
        // scaled.
        emit f.doc->newDocSig();
        f.view->scale(c.zoom, c.zoom, false, 0, 0);
        const QImage shot = f.view->viewport()->grab().toImage();
        // The scan keeps to the picture, so the grey area beyond it is not looked at. At zoom 8
        // the viewport cuts the width to 400, which still includes the boundary at 240.
        const int rows = std::min(shot.height(), int(20 * c.zoom));
        std::set<int> greyColumns;
        int greyInLine = 0, otherColours = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < std::min(shot.width(), int(60 * c.zoom)); ++x) {
                const QRgb px = shot.pixel(x, y) & 0xffffff;
                if (px == (qRgb(128, 128, 128) & 0xffffff)) {
                    greyColumns.insert(x);
                    ++greyInLine;
                } else if (px != (qRgb(200, 30, 90) & 0xffffff)) {
                    ++otherColours;
                }
            }
        // Counting distinct columns gives the line's thickness and shows that no other grey line
        // was drawn.
        EXPECT_EQ(int(greyColumns.size()), c.width);
        if (!greyColumns.empty()) {
            EXPECT_LE(std::abs(*greyColumns.begin() - int(30 * c.zoom)), c.width);
        }
        EXPECT_GT(greyInLine, 0);
        // A solid line would fill the thickness in every row, 2 x 20 = 40 pixels at zoom 1.
        EXPECT_LT(greyInLine, c.width * rows) << "dashed, not solid";
        EXPECT_EQ(otherColours, 0);
        f.doc->mainLayer()->setShowRepeatGrid(false);
        f.view->viewport()->update();
        const QImage plain = f.view->viewport()->grab().toImage();
        EXPECT_EQ(plain.pixel(int(30 * c.zoom), 1) & 0xffffff, qRgb(200, 30, 90) & 0xffffff);
    }
}

// An indexed document whose fg index 1 is at (3, 2) only.
PictolImage markedImage()
{
    PictolImage img;
    img.create(8, 6, 8);
    img.setColorCount(3);
    img.setColor(0, qRgb(200, 200, 200));
    img.setColor(1, qRgb(20, 40, 60));
    // No pixel uses index 2, which the blink test needs for a marked colour that is missing from
    // the image.
    img.setColor(2, qRgb(250, 250, 250));
    img.fill(0);
    img.setPixelIndex(3, 2, 1);
    return img;
}

TEST(CanvasView, BlinkInvertsMarkedColoursInFourSteps)
{
    ViewFixture f(markedImage());
    Layer *l = f.doc->mainLayer();
    l->setFgIndex(1);
    // Points into the layer's live colour table, so the checks see the changes the view makes in
    // place.
    QRgb *table = l->image().colorTable();
    f.view->blinkColor(false);
    EXPECT_EQ(PictolView::blinkStep(), 1);
    // XOR with 0x80 in each channel flips the top bit, turning (20, 40, 60) into (148, 168, 188).
    // Applying it twice gives the old colour back.
    EXPECT_EQ(table[1] & 0xffffff, (qRgb(20, 40, 60) ^ 0x808080) & 0xffffff);
    EXPECT_EQ(table[0] & 0xffffff, qRgb(200, 200, 200) & 0xffffff);
    // Return again within the blink: refused (beep), nothing changes
    QTest::keyClick(f.view->viewport(), Qt::Key_Return);
    EXPECT_EQ(PictolView::blinkStep(), 1);
    // qWait keeps the event loop running, so the blink's timers can fire; a plain sleep would
    // leave it at step 1.
    QTest::qWait(900);
    EXPECT_EQ(PictolView::blinkStep(), 0);
    EXPECT_EQ(table[1] & 0xffffff, qRgb(20, 40, 60) & 0xffffff);
    // no marked colour in the image: refused
    l->setFgIndex(2);
    f.view->blinkColor(false);
    EXPECT_EQ(PictolView::blinkStep(), 0);
    EXPECT_EQ(table[2] & 0xffffff, qRgb(250, 250, 250) & 0xffffff);
}

TEST(CanvasView, HighlightsReplaceTheTableAndComeBack)
{
    ViewFixture f(markedImage());
    Layer *l = f.doc->mainLayer();
    l->setFgIndex(1);
    QRgb *table = l->image().colorTable();
    // the dark highlighted colour: marked darker, the others much lighter
    f.view->highlightColor(false);
    EXPECT_TRUE(PictolView::timedHighlightOn());
    // The marked colour goes to three quarters: 20, 40, 60 become 15, 30, 45. In the others the
    // distance to white shrinks to a fifth: 255 - 55 / 5 = 244.
    EXPECT_EQ(table[1] & 0xffffff, qRgb(15, 30, 45) & 0xffffff);
    EXPECT_EQ(table[0] & 0xffffff, qRgb(255 - 55 / 5, 255 - 55 / 5, 255 - 55 / 5) & 0xffffff);
    f.view->highlightColor(false);  // extends by a second
    // The first two of these calls leave the highlight on; the third ends it and must put the
    // original table back.
    f.view->highlightSelColor();
    f.view->highlightSelColor();
    EXPECT_TRUE(PictolView::timedHighlightOn());
    f.view->highlightSelColor();
    EXPECT_FALSE(PictolView::timedHighlightOn());
    EXPECT_EQ(table[1] & 0xffffff, qRgb(20, 40, 60) & 0xffffff);
    // the toggled one records undo change 2 and stays until the next toggle
    std::vector<int> undo;
    // Connected after the timed highlight has ended, so the list holds the toggled one's records
    // alone.
    QObject::connect(f.doc.get(), &PictolDoc::putUndoStackSig, [&](Layer *, LayerChangeType t) { undo.push_back(int(t)); });
    f.view->highlightColor(true);
    EXPECT_EQ(undo, std::vector<int>{2});
    EXPECT_TRUE(PictolView::toggledHighlightOn());
    f.view->highlightColor(true);
    EXPECT_FALSE(PictolView::toggledHighlightOn());
    EXPECT_EQ(table[0] & 0xffffff, qRgb(200, 200, 200) & 0xffffff);
    // a light highlighted colour: marked lighter, others much darker
    table[1] = qRgb(240, 240, 240);
    f.view->highlightColor(true);
    // For a light colour the distance to white shrinks to three quarters: 15 x 0.75 = 11.25 is cut
    // to 11, giving 244. The others drop to a fifth, 200 / 5 = 40.
    EXPECT_EQ(table[1] & 0xffffff, qRgb(255 - int(15 * 0.75), 255 - int(15 * 0.75), 255 - int(15 * 0.75)) & 0xffffff);
    EXPECT_EQ(table[0] & 0xffffff, qRgb(40, 40, 40) & 0xffffff);
    // Switches the highlight off again, since its state is shared by all views and the table is
    // still replaced.
    f.view->highlightColor(true);
}

TEST(CanvasView, GridDialog)
{
    GridPropDlg dlg(nullptr, "grid");
    EXPECT_EQ(dlg.size(), QSize(294, 192));
    EXPECT_EQ(dlg.findChild<QSpinBox *>("sbWid")->minimum(), 4);
    EXPECT_EQ(dlg.findChild<QSpinBox *>("sbHei")->maximum(), 30);
    EXPECT_TRUE(dlg.findChild<QRadioButton *>("rbBlack")->isChecked());
    QSignalSpy ok(&dlg, &GridPropDlg::okBtnClicked);
    // Black is checked from the start, so it comes last; that way each click really changes the
    // choice.
    const struct { const char *button; int grey; } cases[] = {{"rbWhite", 255}, {"rbGrey", 127}, {"rbBlack", 0}};
    for (const auto &c : cases) {
        dlg.findChild<QRadioButton *>(c.button)->click();
        EXPECT_EQ(dlg.gridGrey, c.grey) << c.button;
    }
    dlg.findChild<QSpinBox *>("sbWid")->setValue(12);
    // Three button clicks and one changed spin box value: each change reports at once, without a
    // separate confirmation.
    EXPECT_EQ(ok.count(), 4);
    // Shown first, because a dialog that was never visible would pass the check after the close
    // button without proving anything.
    dlg.show();
    dlg.findChild<QPushButton *>("btnClose")->click();
    EXPECT_FALSE(dlg.isVisible());
}

}  // namespace
