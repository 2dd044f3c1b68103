// The zoomed renderer: sharp and averaging displays, bands, tiles and their
// mirrors and wraps, masks, transparent and protected colours, draw modes,
// the pixel grid, empty and over-wide requests.
#include "canvas_fixture.h"

using namespace canvastest;
using doctest::docWith;

namespace {

// The pointer is never read. Its initialiser registers the environment before main runs the tests,
// and GoogleTest takes ownership of it, so nothing here may delete it.
const auto *const canvasRenderEnv = ::testing::AddGlobalTestEnvironment(new doctest::AppEnvironment);

// One row of the table below: a zoom for each axis, the depth that picks the source picture, and
// the averaging switch.
struct SharpCase {
    double zx, zy;
    int depth;
    bool antialias;
};

TEST(CanvasRender, SharpDisplayRepeatsAndSamplesSourcePixels)
{
    const SharpCase cases[] = {
        {1, 1, 24, true},  // zoom 1 with the averaging display on stays sharp
        {1, 1, 8, false},  {2, 2, 24, false}, {3, 3, 8, false},  {2.5, 1.5, 24, false},
        {0.5, 0.5, 8, false}, {0.3, 0.7, 24, false}, {7, 2, 8, false},
    };
    for (const SharpCase &c : cases) {
        // Depth 24 takes the true-colour picture and any other value the indexed one, so both
        // pixel formats go through the sharp path.
        const PictolImage img = c.depth == 24 ? layertest::numbered(13, 9) : layertest::indexed(13, 9, 40);
        auto doc = docWith(img);
        // firstDifference gives an empty string for equal images. Comparing with "" rather than
        // testing a bool makes a failure print what differed.
        EXPECT_EQ(firstDifference(renderAll(doc.get(), c.zx, c.zy, c.antialias), nearest(img, c.zx, c.zy)), "")
            << c.zx << " x " << c.zy << " depth " << c.depth;
    }
}

// The two axes go different ways here: each column is doubled while each pair of rows is averaged,
// so mixing up the horizontal and vertical factors changes the output size or the values.
TEST(CanvasRender, AveragingDisplayAtTwoByHalf)
{
    PictolImage img;
    img.create(2, 4, 24);
    // Column x adds x to the red of its row, which lets the checks tell the two columns apart.
    const int reds[4] = {10, 31, 200, 101};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) img.setRgbPixel(x, y, reds[y] + x, 0, 255);
    auto doc = docWith(img);
    const QImage out = renderAll(doc.get(), 2, 0.5, true);
    ASSERT_EQ(out.size(), QSize(4, 2));
    // screen row 0 averages rows 0 and 1: (10 + 31) / 2 = 20.5, halves away from zero
    EXPECT_EQ(qRed(out.pixel(0, 0)), 21);
    EXPECT_EQ(qRed(out.pixel(2, 0)), 22);  // column 1: (11 + 32) / 2
    EXPECT_EQ(qRed(out.pixel(1, 1)), 151);  // (200 + 101) / 2 = 150.5
    EXPECT_EQ(qBlue(out.pixel(3, 1)), 255);
    // without the switch the same zoom samples
    EXPECT_EQ(qRed(renderAll(doc.get(), 2, 0.5, false).pixel(0, 1)), 200);
}

TEST(CanvasRender, AveragingDisplayWithFractionalSpans)
{
    // 3 columns at zoom 2/3: screen pixel 0 covers 0 .. 1.5, pixel 1 1.5 .. 3
    PictolImage img;
    img.create(3, 1, 24);
    img.setRgbPixel(0, 0, 0, 0, 0);
    img.setRgbPixel(1, 0, 90, 0, 0);
    img.setRgbPixel(2, 0, 240, 0, 0);
    auto doc = docWith(img);
    // The arguments after the document are the origin, the size in screen pixels, the two zooms,
    // the grid switch, the major-line switch and the averaging switch. Calls that leave out the
    // last three get neither grid nor averaging.
    const QImage out = render(doc.get(), 0, 0, 2, 1, 2.0 / 3.0, 1, false, false, true);
    EXPECT_EQ(qRed(out.pixel(0, 0)), 30);   // (0 + 0.5 x 90) / 1.5
    EXPECT_EQ(qRed(out.pixel(1, 0)), 190);  // (0.5 x 90 + 240) / 1.5
}

TEST(CanvasRender, BandHeights)
{
    // No expected height exceeds 250. At zoom 3 the 249 rows are 83 source rows of 3 screen rows
    // each, so no source row is cut by a band edge; at 2.5 the 200 rows are 80 source rows. At 300
    // a single source row is taller than the band and the height stays 250.
    const struct { double zoom; int rows; } cases[] = {
        {3, 249}, {0.05, 240}, {300, 250}, {1, 250}, {2.5, 200}, {0.5, 250}, {250, 250},
    };
    for (const auto &c : cases) EXPECT_EQ(screenBandHeight(c.zoom), c.rows) << c.zoom;
}

TEST(CanvasRender, TallRequestsComposeBandAfterBand)
{
    // With 300 source rows, zoom 3 asks for 900 screen rows and zoom 1 for 300, both more than the
    // band heights tested above, so a wrong source offset in a later band shows as a difference.
    // Zoom 0.05 leaves 15 rows, which fit one band.
    const PictolImage img = layertest::indexed(5, 300, 200);
    auto doc = docWith(img);
    for (double z : {3.0, 0.05, 1.0}) {
        const QImage all = renderAll(doc.get(), 1, z);
        EXPECT_EQ(firstDifference(all, nearest(img, 1, z)), "") << z;
    }
}

TEST(CanvasRender, TiledLayerMatchesTheRenderedTiles)
{
    // Columns are the tile counts, the shifts, the mirrored tiles and the zoom. A mirror string
    // lists tile index and axes, so "1:x,2:y,3:xy" mirrors tile 1 across, tile 2 down and tile 3
    // both ways.
    const struct { int nx, ny, sx, sy; const char *mirror; double zoom; } cases[] = {
        {2, 2, 0, 0, "", 1},       {2, 2, 0, 0, "1:x,2:y,3:xy", 1}, {3, 2, 3, 0, "", 2},
        {2, 3, 0, 2, "1:x", 1},    {3, 2, 3, 0, "4:xy", 1},         {2, 2, 0, 0, "3:xy", 3},
    };
    for (const auto &c : cases) {
        const PictolImage img = layertest::numbered(7, 5);
        auto doc = docWith(img);
        Layer *main = doc->mainLayer();
        // The repeat is set before the tiles are fetched, because the mirror flags belong to the
        // tiles of this layout: index 4, for one, needs at least five tiles.
        main->setRepeat(c.nx, c.ny, c.sx, c.sy);
        // An empty mirror string yields no items thanks to SkipEmptyParts. Without it there would
        // be one empty item, which toInt turns into tile 0.
        for (const QString &item : QString(c.mirror).split(',', Qt::SkipEmptyParts)) {
            Tile *t = main->tile(item.section(':', 0, 0).toInt());
            t->mirrorX = item.section(':', 1).contains('x');
            t->mirrorY = item.section(':', 1).contains('y');
        }
        // The expectation comes from the layer's own tile composition, enlarged by nearest. The
        // test therefore proves that the two paths agree, not that either places its tiles
        // correctly.
        const PictolImage flat = main->renderTiles(main->rect(), true);
        EXPECT_EQ(firstDifference(renderAll(doc.get(), c.zoom, c.zoom), nearest(flat, c.zoom, c.zoom)), "")
            << c.nx << "x" << c.ny << " shift " << c.sx << "," << c.sy << " " << c.mirror << " zoom " << c.zoom;
    }
}

TEST(CanvasRender, ImageSmallerThanItsTileRepeatsInsideIt)
{
    auto doc = docWith(layertest::numbered(3, 2));
    Layer *main = doc->mainLayer();
    main->setRepeat(2, 1, 0, 0);
    main->tile(0)->rect = QRect(0, 0, 6, 2);  // a cell twice the image's width
    const QImage out = render(doc.get(), 0, 0, 6, 2, 1, 1);
    // The red of a numbered picture carries its column here, so columns 0 to 5 must read 0, 1, 2,
    // 0, 1, 2: the picture starts again at column 3 inside the same tile.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(qRed(out.pixel(x, 1)), x % 3) << x;
}

// A main layer of one colour with a floating layer over it.
struct Stack {
    // Owns the layers. The raw pointer below refers into this document and is valid no longer than
    // it lives.
    std::unique_ptr<PictolDoc> doc;
    Layer *floating = nullptr;
};

// Builds an 8 by 6 main layer in the given depth and places `top` at (x, y) over it. The mask is
// optional; null adds the layer without one.
Stack stackOf(QRgb mainColour, int mainDepth, const PictolImage &top, int x, int y, const QImage *mask = nullptr)
{
    PictolImage main;
    main.create(8, 6, mainDepth);
    if (mainDepth == 8) {
        main.setColorCount(4);
        // The fill below uses index 0 alone, so the whole layer shows mainColour. The other
        // entries stand ready for tests that set single pixels, as the protected-colour test does
        // with index 3.
        main.setColor(0, mainColour);
        main.setColor(1, qRgb(1, 2, 3));
        main.setColor(2, qRgb(9, 9, 9));
        main.setColor(3, qRgb(250, 0, 0));
        main.fill(0);
    } else {
        main.fill(mainColour);
    }
    Stack s{docWith(main), nullptr};
    // addLayer is handed the address of a local copy, so the caller's const picture is not passed
    // on as a mutable one.
    PictolImage piece = top;
    s.doc->addLayer(&piece, const_cast<QImage *>(mask), x, y);
    // Layer 0 is the main layer, so the piece just added to the new document is layer 1.
    s.floating = s.doc->layer(1);
    return s;
}

TEST(CanvasRender, TransparentIndexShowsThroughSharpAndIsAveraged)
{
    PictolImage top;
    top.create(4, 2, 8);
    top.setColorCount(2);
    top.setColor(0, qRgb(0, 0, 0));
    top.setColor(1, qRgb(200, 200, 200));
    for (int x = 0; x < 4; ++x) {
        // Both rows alternate index 0 and 1, so any 2 by 2 block holds two black and two light
        // pixels.
        top.setPixelIndex(x, 0, x & 1);
        top.setPixelIndex(x, 1, x & 1);
    }
    Stack s = stackOf(qRgb(60, 60, 60), 24, top, 2, 2);
    s.floating->setTransparent(0, true);
    const QImage sharp = render(s.doc.get(), 0, 0, 8, 6, 1, 1);
    EXPECT_EQ(qRed(sharp.pixel(2, 2)), 60);  // transparent: the main layer
    EXPECT_EQ(qRed(sharp.pixel(3, 2)), 200);
    const QImage avg = render(s.doc.get(), 0, 0, 4, 3, 0.5, 0.5, false, false, true);
    // At zoom 0.5 this pixel covers document columns and rows 2 and 3, the left half of the
    // floating layer. If the transparent index let the main layer through here as well, the result
    // would be (60 + 200 + 60 + 200) / 4 = 130.
    EXPECT_EQ(qRed(avg.pixel(1, 1)), 100);  // (0 + 200 + 0 + 200) / 4, black counted in
}

TEST(CanvasRender, ProtectedMainPixelsShowThroughIndexedLayersOnly)
{
    PictolImage indexedTop = layertest::indexed(3, 3, 1);
    indexedTop.setColor(0, qRgb(0, 255, 0));
    PictolImage rgbTop;
    rgbTop.create(3, 3, 24);
    rgbTop.fill(qRgb(0, 0, 255));
    // Iterating over addresses lets the body tell the two cases apart by comparing pointers.
    for (const PictolImage *top : {&indexedTop, &rgbTop}) {
        Stack s = stackOf(qRgb(10, 20, 30), 8, *top, 1, 1);
        Layer *main = s.doc->mainLayer();
        // Document pixel (2, 2) lies under the middle of the 3 by 3 floating layer and is the one
        // main pixel with the protected index.
        main->image().setPixelIndex(2, 2, 3);
        main->setProtected(3, true);
        const QImage out = render(s.doc.get(), 0, 0, 8, 6, 2, 2);
        const QRgb expected = top == &indexedTop ? qRgb(250, 0, 0) : qRgb(0, 0, 255);
        // Screen (4, 4) at zoom 2 is document (2, 2), the protected pixel. The masks with 0xffffff
        // leave alpha out of the comparison.
        EXPECT_EQ(out.pixel(4, 4) & 0xffffff, expected & 0xffffff) << (top == &indexedTop ? "indexed" : "rgb");
        // Screen (2, 2) is document (1, 1), the layer's corner over an unprotected pixel, so the
        // floating layer wins at either depth.
        EXPECT_EQ(out.pixel(2, 2) & 0xffffff, (top == &indexedTop ? qRgb(0, 255, 0) : qRgb(0, 0, 255)) & 0xffffff);
        // Outside the floating layer: 0x0a141e is the main colour (10, 20, 30).
        EXPECT_EQ(out.pixel(0, 0) & 0xffffff, 0x0a141eu);
    }
}

TEST(CanvasRender, DrawModesCombineWithTheLayersBelow)
{
    // Holds the services through which the draw mode reaches the renderer. It must outlive the
    // renders in the loop.
    ServicesScope scope;
    PictolImage top;
    top.create(2, 2, 24);
    top.fill(qRgb(100, 30, 250));
    // With (100, 30, 250) over (200, 10, 5), mode 0 replaces and mode 1 averages, rounding down:
    // (250 + 5) / 2 gives 127. Mode 2 adds and wraps at 256, so 200 + 100 = 300 becomes 44. Mode 3
    // takes the absolute difference, so blue is 245.
    const struct { int mode; bool antialias; QRgb expected; } cases[] = {
        {0, false, qRgb(100, 30, 250)}, {1, false, qRgb(150, 20, 127)}, {2, false, qRgb(44, 40, 255)},
        {3, false, qRgb(100, 20, 245)}, {2, true, qRgb(44, 40, 255)},     {3, true, qRgb(100, 20, 245)},
    };
    for (const auto &c : cases) {
        scope.services.mode = c.mode;
        Stack s = stackOf(qRgb(200, 10, 5), 24, top, 2, 2);
        const double z = c.antialias ? 0.5 : 1;
        const QImage out = render(s.doc.get(), 0, 0, 4, 3, z, z, false, false, c.antialias);
        // At zoom 1 the layer's corner is screen (2, 2). At 0.5 the whole 2 by 2 layer falls into
        // screen (1, 1), and since both layers are uniform the averaged result must equal the
        // sharp one.
        EXPECT_EQ(out.pixel(c.antialias ? 1 : 2, c.antialias ? 1 : 2) & 0xffffff, c.expected & 0xffffff)
            << "mode " << c.mode << (c.antialias ? " averaging" : "");
    }
}

TEST(CanvasRender, MaskedLayerLeavesUncoveredPixels)
{
    PictolImage top;
    top.create(4, 4, 24);
    top.fill(qRgb(0, 0, 200));
    QImage mask(4, 4, QImage::Format_MonoLSB);
    // A new QImage has undefined contents, so the bits must be cleared before single ones are set.
    mask.fill(0);
    mask.setPixel(0, 0, 1);
    mask.setPixel(1, 0, 1);
    mask.setPixel(1, 1, 1);  // the rest stays clear
    Stack s = stackOf(qRgb(100, 100, 100), 24, top, 2, 2, &mask);
    ASSERT_TRUE(s.floating->hasMask());
    const QImage out = render(s.doc.get(), 0, 0, 8, 6, 1, 1);
    EXPECT_EQ(qBlue(out.pixel(2, 2)), 200);
    EXPECT_EQ(qBlue(out.pixel(3, 3)), 200);
    // Document (2, 3) is mask bit (0, 1), which is clear although its neighbours above and to the
    // right are set, so the main layer's 100 stays.
    EXPECT_EQ(qBlue(out.pixel(2, 3)), 100);
    EXPECT_EQ(qBlue(out.pixel(5, 5)), 100);
    // averaging: the clear bits only drop out of the average
    const QImage avg = render(s.doc.get(), 0, 0, 4, 3, 0.5, 0.5, false, false, true);
    // Three of the four covered bits are set, giving 600 / 3 = 200. Counting the main layer in for
    // the clear one would give (600 + 100) / 4 = 175.
    EXPECT_EQ(qBlue(avg.pixel(1, 1)), 200);
    EXPECT_EQ(qBlue(avg.pixel(2, 2)), 100);
}

// The columns and rows of a rendered grid that are fully in the grid colour.
std::pair<std::vector<int>, std::vector<int>> gridLines(const QImage &img)
{
    std::vector<int> cols, rows;
    for (int x = 0; x < img.width(); ++x) {
        bool all = true;
        for (int y = 0; y < img.height() && all; ++y) all = (img.pixel(x, y) & 0xffffff) == 0;
        if (all) cols.push_back(x);
    }
    for (int y = 0; y < img.height(); ++y) {
        bool all = true;
        for (int x = 0; x < img.width() && all; ++x) all = (img.pixel(x, y) & 0xffffff) == 0;
        if (all) rows.push_back(y);
    }
    return {cols, rows};
}

TEST(CanvasRender, PixelGridAtThreeAndAHalfAndFour)
{
    PictolImage img;
    img.create(20, 20, 24);
    img.fill(qRgb(255, 255, 255));
    auto doc = docWith(img);
    // zoom 4: every boundary, major lines doubled to the left every 8 columns
    auto [c4, r4] = gridLines(render(doc.get(), 0, 0, 80, 80, 4, 4, true, true));
    // The majors are image columns 8 and 16, at screen 32 and 64. Each gains one extra pixel on
    // its left, which is why 31 and 63 are present and 30 is not.
    EXPECT_EQ(c4.size(), 20u + 2u);  // boundaries 0 .. 76, plus 31 and 63
    EXPECT_NE(std::find(c4.begin(), c4.end(), 31), c4.end());
    EXPECT_NE(std::find(c4.begin(), c4.end(), 63), c4.end());
    EXPECT_EQ(std::find(c4.begin(), c4.end(), 30), c4.end());
    // rows: majors counted from the bottom edge (image row 20): 12 and 4
    EXPECT_NE(std::find(r4.begin(), r4.end(), 49), r4.end());  // just below the boundary at 48
    // Image row 4 begins at screen row 16, so its extra pixel is row 17.
    EXPECT_NE(std::find(r4.begin(), r4.end(), 17), r4.end());
    // without major lines only the boundaries
    auto [c4b, r4b] = gridLines(render(doc.get(), 0, 0, 80, 80, 4, 4, true, false));
    EXPECT_EQ(c4b.size(), 20u);
    EXPECT_EQ(r4b.size(), 20u);
    // zoom 3.5: only the major lines, beside the boundaries
    auto [c35, r35] = gridLines(render(doc.get(), 0, 0, 70, 70, 3.5, 3.5, true, true));
    // 8 x 3.5 = 28 and 16 x 3.5 = 56; each line lies one pixel left of its boundary.
    EXPECT_EQ(c35, (std::vector<int>{27, 55}));
    EXPECT_EQ(r35.size(), 2u);
    auto [cn, rn] = gridLines(render(doc.get(), 0, 0, 70, 70, 3.5, 3.5, true, false));
    EXPECT_TRUE(cn.empty() && rn.empty());
    // below 3 nothing
    auto [c2, r2] = gridLines(render(doc.get(), 0, 0, 40, 40, 2, 2, true, true));
    EXPECT_TRUE(c2.empty() && r2.empty());
}

TEST(CanvasRender, EmptyAndOverWideRequests)
{
    const PictolImage img = layertest::numbered(50, 4);
    auto doc = docWith(img);
    QImage out(10, 10, QImage::Format_RGB32);
    out.fill(qRgb(255, 0, 255));
    {
        QPainter p(&out);
        // A zero width, then a zero height: neither call may touch the image, so the magenta fill
        // must survive. The block ends the painter before the pixels are read.
        drawZoomedDocument(screenBuffer(), doc.get(), &p, 0, 0, 0, 10, 1, 1, false, false, false);
        drawZoomedDocument(screenBuffer(), doc.get(), &p, 0, 0, 10, 0, 1, 1, false, false, false);
    }
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 255));
    // a buffer narrower than the request: the request is drawn in strips
    makeScreenBuffer(8);  // 16 columns
    EXPECT_EQ(screenBuffer()->width(), 16);
    // The output is 100 columns wide, so 16 columns at a time make six full strips and a last one
    // of 4.
    EXPECT_EQ(firstDifference(renderAll(doc.get(), 2, 2), nearest(img, 2, 2)), "");
    // Drops the narrow buffer so that later tests don't render through it. The next screenBuffer()
    // call must supply a usable one again.
    freeScreenBuffer();
    EXPECT_GT(screenBuffer()->width(), 0);
}

TEST(CanvasRender, PreviewRendererDrawsOneImage)
{
    const PictolImage img = layertest::indexed(6, 5, 30);
    QImage out(12, 10, QImage::Format_RGB32);
    out.fill(qRgb(255, 0, 255));
    QPainter p(&out);
    drawZoomedPreview(screenBuffer(), &img, 0, 0, &p, 0, 0, 12, 10, 2, 2, false);
    // Ends painting explicitly before the image is compared, since the painter itself lives to the
    // end of the test.
    p.end();
    EXPECT_EQ(firstDifference(out, nearest(img, 2, 2)), "");
    PictolImage none;
    QImage blank(4, 4, QImage::Format_RGB32);
    blank.fill(qRgb(1, 2, 3));
    QPainter q(&blank);
    // An image that was never created must draw nothing and leave the target's colour as it was.
    drawZoomedPreview(screenBuffer(), &none, 0, 0, &q, 0, 0, 4, 4, 1, 1, false);
    q.end();
    EXPECT_EQ(blank.pixel(0, 0), qRgb(1, 2, 3));
}

TEST(CanvasRender, BrushPreviewOverTheLayersWhileTheBrushToolShowsIt)
{
    // a 2 x 2 brush of two colours whose mask leaves out its lower right pixel
    BrushScope scope(7);
    PictolBrushList *brushes = scope.brushes;
    const QImage &brush = scope.brush;
    ASSERT_TRUE(brushes->brushAvailable());

    const PictolImage img = layertest::indexed(6, 6, 40);
    auto doc = docWith(img);
    const QImage plain = nearest(img, 2, 2);
    // Placing the rectangle alone must not show the brush; the preview also needs an active stamp.
    brushes->setBrushRect(QRect(1, 1, 2, 2));
    EXPECT_EQ(firstDifference(renderAll(doc.get(), 2, 2), plain), "") << "no preview before the brush tool";
    brushes->startStamp();
    ASSERT_TRUE(brushes->stampActive());
    for (bool antialias : {false, true}) {
        const QImage out = renderAll(doc.get(), 2, 2, antialias);
        for (int Y = 0; Y < 12; ++Y)
            for (int X = 0; X < 12; ++X) {
                // Screen to brush coordinates: halve for the zoom, then take off the rectangle's
                // origin (1, 1). Screen 2 and 3 give 0, 4 and 5 give 1, and screen 0 gives -1,
                // outside the brush.
                const int bx = X / 2 - 1, by = Y / 2 - 1;
                const bool inBrush = bx >= 0 && bx < 2 && by >= 0 && by < 2 && !(bx == 1 && by == 1);
                const QRgb want = inBrush ? brush.pixel(bx, by) : plain.pixel(X, Y);
                EXPECT_EQ(out.pixel(X, Y), want) << X << "," << Y << " antialias " << antialias;
            }
    }
    // the brush follows its rectangle; leaving the tool takes it away
    brushes->setBrushRect(QRect(4, 0, 2, 2));
    const QImage moved = renderAll(doc.get(), 2, 2);
    EXPECT_EQ(moved.pixel(8, 0), brush.pixel(0, 0));
    // The brush's former place must show the picture again, so the preview has not been written
    // into the document.
    EXPECT_EQ(moved.pixel(2, 2), plain.pixel(2, 2));
    brushes->stopStamp();
    EXPECT_EQ(firstDifference(renderAll(doc.get(), 2, 2), plain), "") << "no preview after the brush tool";

}

}  // namespace
