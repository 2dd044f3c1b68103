// The draw and refresh engine: view rectangles, repaints with the
// crosshair and in tiles, the rubber band, direct drawing with protection
// and thick lines, undo reports, and the guarded copies between image and
// backup.
#include "canvas_fixture.h"
#include "canvasdraw.h"
#include "canvasview.h"

#include <QtGui/QBitmap>

using namespace canvastest;
using doctest::docWith;

namespace {

const auto *const canvasDrawEnv = ::testing::AddGlobalTestEnvironment(new doctest::AppEnvironment);

// An engine over a document made from `img`, the current layer ready, every
// view repaint recorded.
struct DrawFixture {
    explicit DrawFixture(const PictolImage &img) : doc(docWith(img))
    {
        draw = std::make_unique<PictolDraw>(doc.get(), nullptr);
        draw->layerChangedSlot(doc->currentLayer());
        draw->repaintObserver = [this](const QRect &r) { repaints.push_back(r); };
        QObject::connect(draw.get(), &PictolDraw::unRedoData, [this](QRect &s, QRect &d) { undo.push_back({s, d}); });
    }
    Layer *layer() const { return doc->currentLayer(); }
    QBitmap *bitmap() const { return const_cast<QBitmap *>(layer()->screenBitmap()); }
    // Sets bits of the screen bitmap with a painter.
    template <typename F> void paint(F f)
    {
        QPainter p(bitmap());
        p.setPen(Qt::color1);
        p.setBrush(Qt::color1);
        f(p);
    }
    std::unique_ptr<PictolDoc> doc;
    std::unique_ptr<PictolDraw> draw;
    std::vector<QRect> repaints;
    std::vector<std::pair<QRect, QRect>> undo;
};

PictolImage indexedBlank(int w, int h)
{
    PictolImage img;
    img.create(w, h, 8);
    img.setColorCount(4);
    for (int i = 0; i < 4; ++i) img.setColor(i, qRgb(60 * i, 60 * i, 60 * i));
    img.fill(0);
    return img;
}

TEST(CanvasDraw, ViewRectanglesAtTheZoom)
{
    DrawFixture f(indexedBlank(40, 40));
    const struct { double zoom; QRect expected; } cases[] = {
        {0.5, QRect(5, 5, 3, 3)}, {2, QRect(20, 20, 6, 6)}, {1, QRect(10, 10, 3, 3)}, {3, QRect(30, 30, 9, 9)},
    };
    for (const auto &c : cases) {
        f.draw->zoomChangedSlot(c.zoom, c.zoom);
        EXPECT_EQ(f.draw->imageToViewRect(10, 10, 3, 3), c.expected) << c.zoom;
        f.repaints.clear();
        f.draw->screenRefresh(10, 10, 3, 3);
        ASSERT_EQ(f.repaints.size(), 1u);
        EXPECT_EQ(f.repaints[0], c.expected);
    }
    // with a margin, and not before the layer is ready
    f.repaints.clear();
    f.draw->zoomChangedSlot(1, 1);
    f.draw->screenRefresh(10, 10, 3, 3, 2);
    EXPECT_EQ(f.repaints.at(0), QRect(8, 8, 7, 7));
    f.draw->layerChangedSlot(nullptr);
    f.draw->screenRefresh(10, 10, 3, 3);
    EXPECT_EQ(f.repaints.size(), 1u);
}

TEST(CanvasDraw, CrosshairViewRepaintsTheVisibleArea)
{
    ServicesScope scope;
    scope.services.crosshair = true;
    auto doc = docWith(indexedBlank(300, 300));
    PictolView view(nullptr, doc.get());
    view.resize(120, 100);
    emit doc->newDocSig();
    PictolDraw draw(doc.get(), &view);
    draw.layerChangedSlot(doc->currentLayer());
    std::vector<QRect> repaints;
    draw.repaintObserver = [&](const QRect &r) { repaints.push_back(r); };
    draw.screenRefresh(3, 3, 1, 1);
    ASSERT_EQ(repaints.size(), 1u);
    EXPECT_EQ(repaints[0], draw.imageToViewRect(view.visibleImageRect()));
    EXPECT_GE(repaints[0].width(), 100);
}

TEST(CanvasDraw, RubberBandRestoresWhatItUncovers)
{
    DrawFixture f(indexedBlank(30, 20));
    f.draw->setFgColorIndx(2);
    f.paint([](QPainter &p) { p.drawRect(2, 2, 15, 10); });
    f.draw->refreshRBand(QRect(2, 2, 16, 11), QRect(2, 2, 16, 11), true, false);
    EXPECT_EQ(f.layer()->image().pixelIndex(17, 12), 2);
    // the band shrinks: the old corner comes back from the backup
    f.bitmap()->fill(Qt::color0);
    f.paint([](QPainter &p) { p.drawRect(2, 2, 5, 4); });
    f.repaints.clear();
    f.draw->refreshRBand(QRect(2, 2, 6, 5), QRect(2, 2, 6, 5), true, false);
    EXPECT_EQ(f.layer()->image().pixelIndex(17, 12), 0);
    EXPECT_EQ(f.layer()->image().pixelIndex(7, 6), 2);
    // the new band and the uncovered strips on the right and below
    EXPECT_EQ(f.repaints, (std::vector<QRect>{QRect(2, 2, 6, 5), QRect(8, 2, 10, 11), QRect(2, 7, 16, 6)}));
    // finishing reports the band relative to the layer and commits it
    f.draw->refreshRBand(QRect(2, 2, 6, 5), QRect(2, 2, 6, 5), true, true);
    ASSERT_EQ(f.undo.size(), 1u);
    EXPECT_EQ(f.undo[0].first, QRect(2, 2, 6, 5));
    EXPECT_EQ(f.layer()->backup().pixelIndex(7, 6), 2);
    EXPECT_FALSE(f.draw->band().isValid());
    EXPECT_TRUE(f.layer()->screenBitmap()->toImage().pixelIndex(7, 6) == 0);  // bitmap cleared
}

TEST(CanvasDraw, ProtectionOnIndexedLayersOnly)
{
    for (int depth : {8, 24}) {
        PictolImage img;
        if (depth == 8) {
            img = indexedBlank(10, 4);
            img.setPixelIndex(4, 1, 3);
        } else {
            img.create(10, 4, 24);
            img.fill(qRgb(0, 0, 0));
        }
        DrawFixture f(img);
        f.layer()->setProtected(3, true);
        f.layer()->setProtected(0, depth == 24);  // 24-bit: no table applies
        f.draw->setFgColorIndx(1);
        f.draw->setFgColor(qRgb(9, 8, 7));
        f.draw->resetGlobalMaxRefs();
        f.paint([](QPainter &p) { p.drawLine(0, 1, 9, 1); });
        f.draw->refreshDirectDraw(QRect(0, 1, 10, 1), true, true, true);
        if (depth == 8) {
            EXPECT_EQ(f.layer()->image().pixelIndex(3, 1), 1);
            EXPECT_EQ(f.layer()->image().pixelIndex(4, 1), 3);  // protected
            EXPECT_EQ(f.layer()->backup().pixelIndex(3, 1), 1);
        } else {
            EXPECT_EQ(f.layer()->image().pixel(4, 1) & 0xffffff, qRgb(9, 8, 7) & 0xffffff);
        }
        ASSERT_EQ(f.undo.size(), 1u) << depth;
        EXPECT_EQ(f.undo[0].second, QRect(0, 1, 10, 1));
        EXPECT_FALSE(f.draw->strokeImage().isValid());
    }
}

TEST(CanvasDraw, StrokeRendersAgainFromTheBackupOnEachCall)
{
    DrawFixture f(indexedBlank(12, 12));
    f.draw->setFgColorIndx(2);
    f.draw->resetGlobalMaxRefs();
    f.paint([](QPainter &p) { p.drawPoint(1, 1); });
    f.draw->refreshDirectDraw(QRect(1, 1, 1, 1), true, true, false);
    f.paint([](QPainter &p) { p.drawPoint(8, 9); });
    f.draw->refreshDirectDraw(QRect(8, 9, 1, 1), true, true, false);
    EXPECT_EQ(f.draw->strokeImage(), QRect(1, 1, 8, 9));
    EXPECT_EQ(f.layer()->image().pixelIndex(1, 1), 2);
    EXPECT_EQ(f.layer()->image().pixelIndex(8, 9), 2);
    EXPECT_EQ(f.layer()->backup().pixelIndex(8, 9), 0);  // not committed yet
    f.draw->refreshDirectDraw(QRect(8, 9, 1, 1), true, true, true);
    EXPECT_EQ(f.layer()->backup().pixelIndex(8, 9), 2);
    ASSERT_EQ(f.undo.size(), 1u);
    EXPECT_EQ(f.undo[0].second, QRect(1, 1, 8, 9));
}

TEST(CanvasDraw, TiledLayerDrawsInEveryTileAndWraps)
{
    DrawFixture f(indexedBlank(10, 8));
    Layer *main = f.layer();
    main->setRepeat(2, 2, 4, 0);  // brick: row 1 shifted by 4
    main->createScreenMask(main->rect().width(), main->rect().height());
    f.draw->layerChangedSlot(main);
    f.draw->setFgColorIndx(1);
    f.draw->resetGlobalMaxRefs();
    // a 2 x 2 square at image (7, 3) drawn in the first tile
    f.paint([](QPainter &p) { p.fillRect(7, 3, 2, 2, Qt::color1); });
    f.draw->refreshDirectDraw(QRect(7, 3, 2, 2), true, true, true);
    EXPECT_EQ(main->image().pixelIndex(7, 3), 1);
    EXPECT_EQ(main->image().pixelIndex(8, 4), 1);
    // repainted in every tile: (7, 3), (17, 3), (11, 11), and (21, 11),
    // which passes the shifted tile's right edge and wraps to the left edge
    auto has = [&](QRect r) { return std::find(f.repaints.begin(), f.repaints.end(), r) != f.repaints.end(); };
    EXPECT_TRUE(has(QRect(7, 3, 2, 2)));
    EXPECT_TRUE(has(QRect(17, 3, 2, 2)));
    EXPECT_TRUE(has(QRect(11, 11, 2, 2)));
    bool wrapped = false;
    for (const QRect &r : f.repaints) wrapped = wrapped || (r.x() == 0 && r.y() == 11);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(main->backup().pixelIndex(8, 4), 1);
}

TEST(CanvasDraw, ThickLinesCloseDiagonalSteps)
{
    QImage bits(4, 4, QImage::Format_MonoLSB);
    bits.fill(0);
    for (int i = 0; i < 4; ++i) bits.setPixel(i, i, 1);
    std::vector<QPoint> added;
    PictolDraw::connectDiagonals(bits, &added);
    EXPECT_EQ(added, (std::vector<QPoint>{QPoint(0, 1), QPoint(1, 2), QPoint(2, 3)}));
    // the anti-diagonal gains the pixel above-left of each step
    QImage anti(3, 3, QImage::Format_Mono);
    anti.fill(0);
    for (int i = 0; i < 3; ++i) anti.setPixel(2 - i, i, 1);
    added.clear();
    PictolDraw::connectDiagonals(anti, &added);
    EXPECT_EQ(added, (std::vector<QPoint>{QPoint(1, 0), QPoint(0, 1)}));
    // through the engine: the drawn line gains the pixels in the layer too
    DrawFixture f(indexedBlank(6, 6));
    f.draw->setFatLines(true);
    f.draw->setFgColorIndx(1);
    f.draw->resetGlobalMaxRefs();
    f.paint([](QPainter &p) { for (int i = 0; i < 5; ++i) p.drawPoint(i, i); });
    f.draw->refreshDirectDraw(QRect(0, 0, 5, 5), true, true, false);
    EXPECT_EQ(f.layer()->image().pixelIndex(0, 1), 1);
    EXPECT_EQ(f.layer()->screenBitmap()->toImage().pixelIndex(0, 1), 1);
}

TEST(CanvasDraw, GuardedCopiesBetweenImageAndBackup)
{
    DrawFixture f(indexedBlank(10, 6));
    Layer *l = f.layer();
    l->image().fill(2);
    // reaching past the right and bottom edges copies what lies inside
    f.draw->refreshOldData(7, 4, 40, 90, l);
    EXPECT_EQ(l->image().pixelIndex(9, 5), 0);
    EXPECT_EQ(l->image().pixelIndex(6, 5), 2);
    // negative origins are refused
    f.draw->refreshOldData(-1, 0, 3, 3, l);
    EXPECT_EQ(l->image().pixelIndex(0, 0), 2);
    // a commit larger than the backup prints and changes nothing
    testing::internal::CaptureStdout();
    f.draw->finalizeDraw(0, 0, 11, 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "finalizeDraw wrong size 11 6\n");
    EXPECT_EQ(l->backup().pixelIndex(0, 0), 0);
    f.draw->finalizeDraw(8, 0, 10, 6);  // cut at the right edge
    EXPECT_EQ(l->backup().pixelIndex(9, 5), 0);
    EXPECT_EQ(l->backup().pixelIndex(8, 0), 2);
    EXPECT_EQ(l->backup().pixelIndex(7, 0), 0);
}

TEST(CanvasDraw, ClearRectUndoesTemporaryDrawing)
{
    DrawFixture f(indexedBlank(10, 10));
    f.draw->setFgColorIndx(3);
    f.paint([](QPainter &p) { p.fillRect(2, 2, 4, 4, Qt::color1); });
    f.draw->refreshRBand(QRect(2, 2, 4, 4), QRect(2, 2, 4, 4), true, false);
    EXPECT_EQ(f.layer()->image().pixelIndex(3, 3), 3);
    f.draw->clearRectSlot(QRect(0, 0, 8, 8), QRect(0, 0, 8, 8));
    EXPECT_EQ(f.layer()->image().pixelIndex(3, 3), 0);
    EXPECT_EQ(f.layer()->screenBitmap()->toImage().pixelIndex(3, 3), 0);
}

TEST(CanvasDraw, PatternBrushDrawsItsPixelsInsteadOfTheColour)
{
    BrushScope scope;
    ASSERT_TRUE(scope.brushes->brushAvailable());
    const QRgb red = qRgb(250, 10, 10), green = qRgb(10, 250, 10);
    for (int depth : {24, 8}) {
        PictolImage img;
        if (depth == 8) {
            img = indexedBlank(8, 4);
            img.setPixelIndex(5, 1, 3);
        } else {
            img.create(8, 4, 24);
            img.fill(qRgb(0, 0, 0));
        }
        DrawFixture f(img);
        f.layer()->setProtected(3, true);
        int tableSignals = 0;
        QObject::connect(f.draw.get(), &PictolDraw::colorTableChanged, [&](Layer *) { ++tableSignals; });
        auto colourAt = [&f, depth](int x, int y) {
            const PictolImage &i = f.layer()->image();
            return (depth == 8 ? i.color(i.pixelIndex(x, y)) : i.pixel(x, y)) & 0xffffff;
        };
        // without the pattern switch: the plain colour
        f.draw->setFgColorIndx(2);
        f.draw->setFgColor(qRgb(9, 8, 7));
        f.draw->resetGlobalMaxRefs();
        f.paint([](QPainter &p) { p.drawLine(0, 1, 7, 1); });
        f.draw->refreshDirectDraw(QRect(0, 1, 8, 1), true, true, true);
        EXPECT_EQ(colourAt(0, 1), (depth == 8 ? qRgb(120, 120, 120) : qRgb(9, 8, 7)) & 0xffffff) << depth;
        // with it: the brush, anchored to the layer (row 1 of a 4-row layer
        // is brush row 1: green, red, ...), protected indices kept
        scope.brushes->setCustomBrushOn(true);
        f.draw->resetGlobalMaxRefs();
        f.paint([](QPainter &p) { p.drawLine(0, 2, 7, 2); });
        f.draw->refreshDirectDraw(QRect(0, 2, 8, 1), true, true, true);
        for (int x = 0; x < 8; ++x) {
            const QRgb want = x % 2 ? green : red;  // row 2 is brush row 0
            EXPECT_EQ(colourAt(x, 2), want & 0xffffff) << depth << " x " << x;
        }
        f.draw->resetGlobalMaxRefs();
        f.paint([](QPainter &p) { p.drawLine(0, 1, 7, 1); });
        f.draw->refreshDirectDraw(QRect(0, 1, 8, 1), true, true, true);
        for (int x = 0; x < 8; ++x) {
            if (depth == 8 && x == 5) {
                EXPECT_EQ(f.layer()->image().pixelIndex(5, 1), 3);  // protected
                continue;
            }
            EXPECT_EQ(colourAt(x, 1), (x % 2 ? red : green) & 0xffffff) << depth << " x " << x;
        }
        EXPECT_EQ(f.layer()->backup().pixel(0, 1), f.layer()->image().pixel(0, 1));  // committed
        // an indexed layer takes the brush's colours into its table once
        EXPECT_EQ(tableSignals, depth == 8 ? 1 : 0);
        scope.brushes->setCustomBrushOn(false);
    }
}

}  // namespace

// A stroke refreshed from a rectangle reaching past the layer's left and top
// edges lands where it was drawn, the part outside left out.
// A pen preview that passed over the whole picture (drawn and cleared,
// never committed) leaves no trace in the next stroke's rectangle: the
// stroke on a small floating layer is committed, and nothing is printed.
TEST(CanvasDraw, StrokeOnASmallLayerAfterAPreviewOverThePictureIsCommitted)
{
    DrawFixture f(indexedBlank(40, 30));
    f.draw->setFgColorIndx(2);
    f.draw->resetGlobalMaxRefs();
    f.draw->refreshDirectDrawClear(QRect(10, 5, 30, 25));
    doctest::addFloating(f.doc.get(), 1, 8);  // 4 x 3 at (10, 5), now current
    Layer *small = f.layer();
    ASSERT_NE(small, f.doc->mainLayer());
    small->backup() = small->image().copy();  // the committed state, apart from the image
    f.draw->layerChangedSlot(small);
    const QPoint at = small->rect().topLeft() + QPoint(2, 1);
    f.paint([&](QPainter &p) { p.drawPoint(at - small->rect().topLeft()); });
    testing::internal::CaptureStdout();
    f.draw->refreshDirectDraw(QRect(at, QSize(1, 1)), true, true, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(small->image().pixelIndex(2, 1), 2);
    EXPECT_EQ(small->backup().pixelIndex(2, 1), 2) << "the stroke is committed";
}

// A stroke area grown on the picture before a small layer became current
// reaches past the layer's right and bottom edges: the stroke on the layer
// restores what of that area lies on it from the backup first, so a pixel
// left over in the layer's image (drawn, never committed) is undone.
TEST(CanvasDraw, StrokeAreaFromAnotherLayerIsRestoredWhereItLiesOnThisOne)
{
    DrawFixture f(indexedBlank(40, 30));
    f.draw->setFgColorIndx(2);
    f.draw->resetGlobalMaxRefs();
    f.draw->refreshDirectDrawClear(QRect(11, 6, 29, 24));
    doctest::addFloating(f.doc.get(), 1, 8);  // 4 x 3 at (10, 5), now current
    Layer *small = f.layer();
    ASSERT_NE(small, f.doc->mainLayer());
    small->backup() = small->image().copy();
    const int kept = small->backup().pixelIndex(3, 2);
    small->image().setPixelIndex(3, 2, (kept + 1) % 4);  // a leftover
    f.draw->layerChangedSlot(small);
    const QPoint at = small->rect().topLeft() + QPoint(1, 1);
    f.paint([&](QPainter &p) { p.drawPoint(at - small->rect().topLeft()); });
    f.draw->refreshDirectDraw(QRect(at, QSize(1, 1)), true, true, true);
    EXPECT_EQ(small->image().pixelIndex(1, 1), 2);
    EXPECT_EQ(small->image().pixelIndex(3, 2), kept) << "restored from the backup";
}

TEST(CanvasDraw, StrokeRefreshedPastTheEdgesLandsInPlace)
{
    DrawFixture f(indexedBlank(12, 12));
    f.draw->setFgColorIndx(2);
    f.draw->resetGlobalMaxRefs();
    f.paint([](QPainter &p) { p.drawLine(0, 3, 4, 3); p.drawPoint(2, 0); });
    f.draw->refreshDirectDraw(QRect(-3, -2, 9, 7), true, true, true);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(f.layer()->image().pixelIndex(x, 3), x <= 4 ? 2 : 0) << x;
    EXPECT_EQ(f.layer()->image().pixelIndex(2, 0), 2);
    EXPECT_EQ(f.layer()->image().pixelIndex(2, 1), 0);
}
