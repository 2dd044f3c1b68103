// The region tools over whole layers: the fill tool's whole-image mode with
// a density below 100, the stitch tool's whole-image mode on a 3000 x 3000
// layer through its own press, and the cleanup brush's two pointer circles
// as pixels.
#include "cleanuptool.h"
#include "filltool.h"
#include "stitchtool.h"
#include "toolpanels.h"
#include "tools_fixture.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QSpinBox>

#include <cmath>
#include <cstdlib>

using namespace tooltest;

namespace {

const ::testing::Environment *const regiontoolsWholeEnv = ::testing::AddGlobalTestEnvironment(new Environment);

void pressWhole(ToolBase &tool, Layer *l, int x, int y, Qt::MouseButton b = Qt::LeftButton)
{
    MaskPainter mp(l, 1);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x + 0.5, y + 0.5), QPointF(x, y), b, b, Qt::NoModifier);
    tool.mousePress(&e, &mp.p);
    QMouseEvent r(QEvent::MouseButtonRelease, QPointF(x + 0.5, y + 0.5), QPointF(x, y), b, Qt::NoButton,
                  Qt::NoModifier);
    tool.mouseRelease(&r, &mp.p);
}

}  // namespace

// Whole image at density 30: each pixel of the seed's colour, connected to
// the seed or not, is filled with a chance of 30 in 100, the others keep
// their colour (unlike the density pass of a flood fill, no pixel takes the
// background colour), and nothing else changes; on indexed and true-colour
// layers alike.
TEST(FillTool, WholeImageWithDensity30)
{
    const QRgb ground = qRgb(250, 240, 230), seed = qRgb(10, 20, 30), bar = qRgb(40, 180, 60);
    const QRgb fg = qRgb(200, 30, 90), bg = qRgb(90, 200, 30);
    // two areas of the seed's colour (6000 and 4000 pixels) apart, a bar
    // between them, the ground below
    auto colourAt = [&](int x, int y) { return y >= 100 ? ground : x < 60 ? seed : x < 80 ? bar : seed; };
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "true colour");
        PictolImage img;
        if (indexed) {
            img = indexedBlank(120, 110);
            img.setColorCount(6);
            const QRgb table[6] = {ground, seed, fg, bar, bg, qRgb(1, 2, 3)};
            for (int i = 0; i < 6; ++i) img.setColor(i, table[i]);
            for (int y = 0; y < 110; ++y)
                for (int x = 0; x < 120; ++x) {
                    const QRgb c = colourAt(x, y);
                    img.setPixelIndex(x, y, c == ground ? 0 : c == seed ? 1 : 3);
                }
        } else {
            img = rgbBlank(120, 110, ground);
            for (int y = 0; y < 110; ++y)
                for (int x = 0; x < 120; ++x) {
                    const QRgb c = colourAt(x, y);
                    img.setRgbPixel(x, y, qRed(c), qGreen(c), qBlue(c));
                }
        }
        DocFixture fx(img);
        DrawHelper helper(fx.doc.get(), fx.draw.get());
        FillToolProp panel(nullptr, "fillProp");
        PropObject po(&panel);
        FillTool fill(&helper, fx.doc.get(), 0, &po);
        Layer *l = fx.layer();
        l->setFgIndex(2);
        l->setFgRgb(fg);
        l->setBgIndex(4);
        l->setBgRgb(bg);
        panel.cbWholeImage->setChecked(true);
        panel.sbDensity->setValue(30);
        ::srandom(4321);
        {
            MaskPainter mp(l, 1);
            QMouseEvent e(QEvent::MouseButtonPress, QPointF(5.5, 5.5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
            fill.mousePress(&e, &mp.p);
        }
        const PictolImage &out = l->image();
        int filled[2] = {0, 0}, wrong = 0;
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 120; ++x) {
                const QRgb was = colourAt(x, y);
                const QRgb now = (indexed ? out.color(out.pixelIndex(x, y)) : out.rgbPixel(x, y)) & 0xffffff;
                if (was == seed && now == (fg & 0xffffff))
                    ++filled[x < 60 ? 0 : 1];
                else
                    wrong += now != (was & 0xffffff);
            }
        EXPECT_EQ(wrong, 0) << "a pixel took another colour than its own or the fill";
        EXPECT_NEAR(filled[0], 1800, 180) << "30 % of the seed's area";
        EXPECT_NEAR(filled[1], 1200, 150) << "30 % of the area apart from the seed";
    }
}

// Whole image on a 3000 x 3000 layer through the tool's press: the 5000
// points of the self-avoiding table find every region of the seed's colour
// (each 40 rows high or more, one at the right and bottom edges), and each
// region gets exactly the dots of its rows' spans (direction 0, length 5);
// nothing is drawn elsewhere.
TEST(StitchTool, WholeImageOnALargeLayer)
{
    const int W = 3000, H = 3000;
    const std::vector<QRect> regions = {QRect(10, 10, 200, 40),   QRect(400, 120, 57, 300),  QRect(1500, 1500, 640, 41),
                                        QRect(2950, 100, 50, 900), QRect(100, 2900, 2900, 100), QRect(2200, 600, 33, 44),
                                        QRect(700, 2000, 1000, 500)};
    PictolImage img = indexedBlank(W, H);
    for (const QRect &r : regions)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) img.setPixelIndex(x, y, 1);
    EngineFixture f(img);
    StitchPropWid panel(nullptr, "stitchProp");
    PropObject po(&panel);
    StitchTool tool(&f.helper, f.doc.get(), &po, 0);
    panel.cbWholeImage->setChecked(true);
    ASSERT_EQ(panel.direction(), 0);
    ASSERT_EQ(panel.stitchLength(), 5);
    std::srand(7);
    pressWhole(tool, f.layer(), 20, 20);
    std::set<std::pair<int, int>> expected;
    for (const QRect &r : regions)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x : StitchTool::spanDots(0, r.left(), r.right(), 5)) expected.insert({x, y});
    const std::set<std::pair<int, int>> drawn = f.drawnPixels();
    EXPECT_EQ(drawn.size(), expected.size());
    int missing = 0;
    for (const auto &p : expected) missing += !drawn.count(p);
    EXPECT_EQ(missing, 0);
    for (const QRect &r : regions) {
        bool any = false;
        for (const auto &[x, y] : drawn) any |= r.contains(x, y);
        EXPECT_TRUE(any) << "no dot in the region at " << r.x() << "," << r.y();
    }
    EXPECT_FALSE(tool.isDrawing());
}

// The pointer's two grey circles around the pointer, the draw radius and
// the average radius times the zoom; smoothing alone (border mode off)
// shows the draw circle only.
TEST(CleanupTool, PointerCircles)
{
    struct Case {
        const char *what;
        double zoom;
        bool smooth;
        std::vector<int> radii;  // in view pixels
    } const cases[] = {
        {"zoom 1", 1.0, false, {5, 10}},
        {"zoom 2", 2.0, false, {10, 20}},
        {"smoothing alone", 1.0, true, {5}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        DocFixture fx(indexedBlank(50, 50));
        DrawHelper helper(fx.doc.get(), fx.draw.get());
        CleanupProp panel(nullptr, "cleanupProp");
        PropObject po(&panel);
        CleanupTool tool(&helper, 0, fx.doc.get(), &po);
        panel.sbAverage->setValue(10);
        panel.sbDraw->setValue(5);
        panel.cbSmooth->setChecked(k.smooth);
        tool.zoomChanged(k.zoom, k.zoom);
        QImage view(80, 80, QImage::Format_RGB32);
        view.fill(qRgb(255, 255, 255));
        {
            QPainter p(&view);
            tool.drawPointer(&p, 40, 40);
        }
        // every grey pixel on one of the circles, each circle reaching its
        // four extremes, nothing else painted
        int offCircle = 0, other = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                const QRgb c = view.pixel(x, y) & 0xffffff;
                if (c == 0xffffff) continue;
                if (c != 0x808080) {
                    ++other;
                    continue;
                }
                const double d = std::hypot(x - 40.0, y - 40.0);
                bool near = false;
                for (int r : k.radii) near |= std::abs(d - r) <= 1.0;
                offCircle += !near;
            }
        EXPECT_EQ(offCircle, 0);
        EXPECT_EQ(other, 0);
        for (int r : k.radii)
            for (const auto &[dx, dy] : {std::pair{r, 0}, {-r, 0}, {0, r}, {0, -r}})
                EXPECT_EQ(view.pixel(40 + dx, 40 + dy) & 0xffffff, 0x808080u) << r << " " << dx << "," << dy;
        EXPECT_EQ(view.pixel(40, 40) & 0xffffff, 0xffffffu);
        if (k.smooth) {
            EXPECT_EQ(view.pixel(50, 40) & 0xffffff, 0xffffffu) << "no average circle";
        }
    }
}

// The fill tool and the cleanup brush switch drawing in the aspect ratio
// off while they are the current tool and on again after, only when it was
// on; switched on by hand meanwhile, it stays on.
TEST(RegionTools, AspectDrawingOffWhileActive)
{
    CommonProp::create(nullptr, "commonProp");
    CommonProp *common = CommonProp::instance();
    ASSERT_NE(common, nullptr);
    DocFixture fx(indexedBlank(20, 20));
    DrawHelper helper(fx.doc.get(), fx.draw.get());
    FillToolProp fillPanel(nullptr, "fillProp");
    CleanupProp cleanupPanel(nullptr, "cleanupProp");
    PropObject fillPO(&fillPanel), cleanupPO(&cleanupPanel);
    FillTool fill(&helper, fx.doc.get(), 0, &fillPO);
    CleanupTool cleanup(&helper, 0, fx.doc.get(), &cleanupPO);
    struct Case {
        bool before, byHand, after;
    } const cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
    for (ToolBase *tool : std::initializer_list<ToolBase *>{&fill, &cleanup})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(tool == &fill ? "fill" : "cleanup") + (c.before ? " on" : " off") +
                         (c.byHand ? ", on by hand" : ""));
            common->setAspectDraw(c.before);
            tool->activate();
            EXPECT_FALSE(common->aspectDraw() && !c.byHand);
            if (c.byHand) common->setAspectDraw(true);
            tool->deactivate();
            EXPECT_EQ(common->aspectDraw(), c.after);
        }
    delete common;
}
