// The canvas view in a window of its own under Xvfb, driven by real input
// through xdotool: Control+wheel zooms around the pointer, Home, End and
// Page Down scroll, "*" highlights the foreground colour for two seconds;
// screenshots of the window (ImageMagick's import) are compared with the
// picture the document should show there.
#include "canvas_fixture.h"
#include "canvasdraw.h"
#include "canvasview.h"
#include "qtest.h"
#include "qxvfb.h"

#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QFile>

#include <cmath>
#include <cstring>

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!qtest::useOwnDisplay()) return;
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "pictol_canvas_gui_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
};
const auto *const env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// 160 x 120 indexed: index (x / 3 + y / 2) mod 5, index 1 the foreground.
PictolImage generated()
{
    PictolImage img;
    img.create(160, 120, 8);
    img.setColorCount(5);
    const QRgb colours[5] = {qRgb(230, 230, 200), qRgb(20, 40, 120), qRgb(200, 40, 40), qRgb(40, 160, 60),
                             qRgb(250, 200, 0)};
    for (int i = 0; i < 5; ++i) img.setColor(i, colours[i]);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) img.setPixelIndex(x, y, (x / 3 + y / 2) % 5);
    return img;
}

int xdo(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::run(argv);
}

class CanvasGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance() || !qtest::haveTool("xdotool") || !qtest::haveTool("import"))
            GTEST_SKIP() << "no X server, xdotool or ImageMagick";
        PictolView::resetColorDisplayState();
        doc = doctest::docWith(generated());
        doc->mainLayer()->setFgIndex(1);
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        view = new PictolView(window.get(), doc.get());
        view->setFrameShape(QFrame::NoFrame);
        box->addWidget(view);
        window->resize(240, 180);
        window->show();
        // the document's repaints reach the view through the draw engine
        draw = std::make_unique<PictolDraw>(doc.get(), view);
        QObject::connect(view, &PictolView::zoomChanged, draw.get(), &PictolDraw::zoomChangedSlot);
        draw->layerChangedSlot(doc->currentLayer());
        emit doc->newDocSig();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        wid = std::to_string(window->winId());
        xdo({"windowfocus", "--sync", wid});
        settle();
    }
    void settle(int ms = 150)
    {
        QTest::qWait(ms);
        QCoreApplication::processEvents();
    }
    // The viewport as the X server shows it now.
    QImage screenshot()
    {
        settle();
        const std::string path = dir.file("shot.png");
        EXPECT_EQ(qtest::run({"import", "-window", wid, path}), 0);
        QImage shot(QString::fromStdString(path));
        const QPoint at = view->viewport()->mapTo(window.get(), QPoint(0, 0));
        return shot.copy(QRect(at, view->viewport()->size())).convertToFormat(QImage::Format_RGB32);
    }
    // Waits up to two seconds for `done`, handling events.
    template <typename F> bool waitFor(F done)
    {
        for (int i = 0; i < 40 && !done(); ++i) settle(50);
        return done();
    }
    // Screenshots until one matches (the server may lag behind under load).
    int settledMismatches(const QRgb *table = nullptr)
    {
        int bad = 0;
        for (int i = 0; i < 10; ++i) {
            bad = mismatches(screenshot(), table);
            if (bad == 0) break;
            settle(200);
        }
        return bad;
    }
    // Pixels of the shot against the document at the view's zoom and scroll
    // position; returns the count of mismatches in the covered area.
    int mismatches(const QImage &shot, const QRgb *table = nullptr)
    {
        const PictolImage &img = doc->mainLayer()->image();
        const double z = view->zoomXValue();
        int bad = 0;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3) {
                const int cx = x + view->contentsX(), cy = y + view->contentsY();
                if (cx >= view->contentsWidth() || cy >= view->contentsHeight()) continue;
                const int index = img.pixelIndex(int(cx / z), int(cy / z));
                const QRgb want = table ? table[index] : img.colorTable()[index];
                if ((shot.pixel(x, y) & 0xffffff) != (want & 0xffffff)) ++bad;
            }
        return bad;
    }
    // Keeps the last shot under `name` when CANVAS_SHOTS names a folder.
    void shotTo(const char *name)
    {
        const QByteArray folder = qgetenv("CANVAS_SHOTS");
        if (!folder.isEmpty()) QFile::copy(QString::fromStdString(dir.file("shot.png")), folder + "/" + name);
    }
    qtest::TempDir dir;
    std::unique_ptr<PictolDoc> doc;
    std::unique_ptr<QWidget> window;
    PictolView *view = nullptr;
    std::unique_ptr<PictolDraw> draw;
    std::string wid;
};

TEST_F(CanvasGui, WheelZoomKeysGridAndHighlight)
{
    EXPECT_EQ(settledMismatches(), 0);
    // Control + wheel up with the pointer at viewport (40, 30)
    const QPoint g = view->viewport()->mapToGlobal(QPoint(40, 30));
    ASSERT_EQ(xdo({"mousemove", "--sync", std::to_string(g.x()), std::to_string(g.y())}), 0);
    settle();
    ASSERT_EQ(xdo({"keydown", "ctrl", "click", "4", "keyup", "ctrl"}), 0);
    ASSERT_TRUE(waitFor([&] { return view->requestedZoomX() == 2; }));
    EXPECT_EQ(view->contentsX(), 40);  // image point (40, 30) stays under the pointer
    EXPECT_EQ(view->contentsY(), 30);
    EXPECT_EQ(settledMismatches(), 0);
    ASSERT_EQ(xdo({"key", "--delay", "50", "Home"}), 0);
    EXPECT_TRUE(waitFor([&] { return view->contentsX() == 0; }));
    EXPECT_EQ(view->contentsY(), 0);
    ASSERT_EQ(xdo({"key", "Next"}), 0);  // Page Down
    EXPECT_TRUE(waitFor([&] { return view->contentsY() > 0; }));
    EXPECT_EQ(view->contentsY(), std::min(view->visibleHeight(), 240 - view->visibleHeight()));
    ASSERT_EQ(xdo({"key", "End"}), 0);
    EXPECT_TRUE(waitFor([&] { return view->contentsX() > 0; }));
    EXPECT_EQ(view->contentsX(), view->contentsWidth() - view->visibleWidth());
    EXPECT_EQ(view->contentsY(), view->contentsHeight() - view->visibleHeight());
    EXPECT_EQ(settledMismatches(), 0);
    shotTo("canvas_zoom2_end.png");

    // zoom 8 with the pixel grid: black boundary columns every 8 pixels
    view->scale(8, 8, false, 0, 0);
    view->showGrid(true);
    ASSERT_EQ(xdo({"key", "Home"}), 0);
    EXPECT_TRUE(waitFor([&] { return view->contentsX() == 0 && view->contentsY() == 0; }));
    settle(300);
    const QImage grid = screenshot();
    shotTo("canvas_grid8.png");
    int blackCols = 0;
    for (int x = 0; x < 64; ++x) blackCols += (grid.pixel(x, 5) & 0xffffff) == 0;
    EXPECT_EQ(blackCols, 8);
    EXPECT_EQ(grid.pixel(8, 20) & 0xffffff, 0u);
    view->showGrid(false);

    // "*": the foreground colour darker, the others much lighter, for two seconds
    QRgb plain[256];
    std::memcpy(plain, doc->mainLayer()->image().colorTable(), sizeof plain);
    ASSERT_EQ(xdo({"key", "asterisk"}), 0);
    ASSERT_TRUE(waitFor([] { return PictolView::timedHighlightOn(); }));
    QRgb lit[256];
    for (int i = 0; i < 256; ++i) {
        const int r = qRed(plain[i]), gg = qGreen(plain[i]), b = qBlue(plain[i]);
        lit[i] = i == 1 ? qRgb(int(r * 0.75), int(gg * 0.75), int(b * 0.75))
                        : qRgb(255 - (255 - r) / 5, 255 - (255 - gg) / 5, 255 - (255 - b) / 5);
    }
    EXPECT_EQ(settledMismatches(lit), 0);  // well within the two seconds
    shotTo("canvas_highlight.png");
    EXPECT_TRUE(waitFor([] { return !PictolView::timedHighlightOn(); }) ||
                waitFor([] { return !PictolView::timedHighlightOn(); }));
    EXPECT_EQ(settledMismatches(plain), 0);
}

}  // namespace
