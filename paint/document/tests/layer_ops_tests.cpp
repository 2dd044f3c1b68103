// The layer's operations: previews, colour operations, filter and contour
// entries, geometry with mask twins, pixel insertion, the interactive
// transform.
#include "layer_fixture.h"

#include <QtCore/QtMath>

#include <cmath>
#include <memory>

using layertest::indexed;
using layertest::numbered;
using layertest::samePixels;

// Runs layer operations on small synthetic images and reads back image, backup, mask, rectangle,
// outline and tiles to see that they stay in step. Pixels carry their own origin: a numbered image
// holds x in red and y in green, an indexed one a running index, so one probe tells where a pixel
// came from. A preview alters the image and leaves the backup for a later commit or restore, while
// a direct change reaches both. Transforms run between beginTransform, which takes the start
// state, and endTransform, which settles the backup, outline mode and screen maps. The sort mode
// and direction are shared by layers.
TEST(LayerOps, SetColorCountWithAndWithoutPreview)
{
    for (bool preview : {true, false}) {
        Layer layer(indexed(16, 8, 64), 0, 0, nullptr, Layer::kRegion);
        // Index 3 lies below the new count of 16, 16 is the first entry cut off, 63 the last entry
        // of the old table.
        for (int i : {3, 16, 40, 63}) {
            layer.setTransparent(i, true);
            layer.setProtected(i, true);
        }
        layer.setColorCount(16, preview);
        EXPECT_EQ(layer.image().colorTableCount(), 16);
        // The preview's backup keeps 64 colours, so the flags of entries 16 to 63 must survive
        // too; a restore would otherwise bring the colours back without them.
        EXPECT_EQ(layer.backup().colorTableCount(), preview ? 64 : 16);
        EXPECT_EQ(layer.previewPending(), preview);
        EXPECT_EQ(layer.transparentColors()[3], 1);
        for (int i : {16, 40, 63}) {
            EXPECT_EQ(layer.transparentColors()[i], preview ? 1 : 0) << i;
            EXPECT_EQ(layer.protectedColors()[i], preview ? 1 : 0) << i;
        }
        // Reverting a preview brings the old image back.
        layer.restoreFromBackup();
        // After a direct change the backup already has 16 colours, so a restore has nothing larger
        // to bring back.
        EXPECT_EQ(layer.image().colorTableCount(), preview ? 64 : 16);
        EXPECT_FALSE(layer.previewPending());
    }

    // A layer without an installed image ignores the ready-only operations.
    Layer empty(Layer::kRegion, Layer::kShapeRect, 1.0, 1.0);
    empty.setColorCount(4, true);
    EXPECT_FALSE(empty.previewPending());
}

TEST(LayerOps, PreviewsAndChangesOnBoth)
{
    Layer layer(indexed(6, 6, 4), 0, 0, nullptr, Layer::kRegion);
    // Colour 3 is (3, 21, 252) and turns black at threshold 128, so the strongest channel alone
    // does not decide.
    layer.thresholdColors(128, true);
    EXPECT_TRUE(layer.previewPending());
    EXPECT_EQ(layer.image().color(3) & 0xffffff, 0xffffffu & qRgb(0, 0, 0));
    EXPECT_EQ(layer.backup().color(3), qRgb(3, 21, 252));
    layer.commitBackup();
    EXPECT_FALSE(layer.previewPending());
    // The commit makes the previewed table the new backup, so a later restore would no longer find
    // the old colour.
    EXPECT_EQ(layer.backup().color(3) & 0xffffff, 0u);

    Layer both(indexed(6, 6, 4), 0, 0, nullptr, Layer::kRegion);
    both.setColor(2, qRgb(1, 2, 3));
    EXPECT_EQ(both.backup().color(2), qRgb(1, 2, 3));
    both.swapColors(0, 1);
    // The pixel held index 0 before the swap and holds 1 after it: the swap renumbers pixels, in
    // the backup as well.
    EXPECT_EQ(both.image().pixelIndex(0, 0), 1);
    EXPECT_EQ(both.backup().pixelIndex(0, 0), 1);
    both.fillRect(0, 0, 2, 2, 3, false, nullptr);
    EXPECT_EQ(both.backup().pixelIndex(1, 1), 3);
    uint8 map[256];
    for (int i = 0; i < 256; ++i) map[i] = uint8(i);
    // The map is the identity except that 3 becomes 2, so a pixel of index 3 shows whether the map
    // was applied.
    map[3] = 2;
    both.remapPixels(map, true);
    EXPECT_EQ(both.image().pixelIndex(1, 1), 2);
    EXPECT_EQ(both.backup().pixelIndex(1, 1), 3);
    // The restore puts index 3 back into the image, so the direct remap starts from the same
    // pixels as the preview did.
    both.restoreFromBackup();
    both.remapPixels(map, false);
    EXPECT_EQ(both.backup().pixelIndex(1, 1), 2);
}

TEST(LayerOps, SortDirectionIsSharedAndResetByAnotherMode)
{
    // Reads the saturations in table order, so the order of the list is the order of the colour
    // table after a sort.
    auto saturations = [](const PictolImage &img) {
        std::vector<int> s;
        for (int i = 0; i < img.colorTableCount(); ++i) s.push_back(QColor(img.color(i)).hsvSaturation());
        return s;
    };
    PictolImage img;
    img.create(4, 1, 8);
    img.setColorCount(4);
    // The HSV saturations are about 127, 0, 255 and 85, so the table starts unsorted; ascending
    // order is entries 1, 3, 0, 2.
    const QRgb colours[] = {qRgb(200, 100, 100), qRgb(10, 10, 10), qRgb(255, 0, 0), qRgb(90, 60, 60)};
    for (int i = 0; i < 4; ++i) {
        img.setColor(i, colours[i]);
        // Pixel i starts with colour i, so however the table is reordered, column x must still
        // show colours[x].
        img.setPixelIndex(i, 0, i);
    }
    Layer a(img.copy(), 0, 0, nullptr, Layer::kRegion);
    Layer b(img.copy(), 0, 0, nullptr, Layer::kRegion);
    int mode = 0, dir = 0;
    // The expected direction 0 needs the previous sort in this process, if there was one, to have
    // used another mode, because repeating a mode turns the shared direction.
    a.sortColors(2);
    Layer::sortState(&mode, &dir);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(dir, 0);
    auto first = saturations(a.image());
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    // The same mode on another layer runs the other way round.
    b.sortColors(2);
    auto second = saturations(b.image());
    // Reverse iterators make this a check for descending saturation.
    EXPECT_TRUE(std::is_sorted(second.rbegin(), second.rend()));
    // Pixels follow their colours on image and backup alike.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(b.image().pixel(x, 0), colours[x]);
        EXPECT_EQ(b.backup().pixel(x, 0), colours[x]);
    }
    b.sortColors(3);
    Layer::sortState(&mode, &dir);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(dir, 0);  // started again from 1, then turned
}

TEST(LayerOps, FilterAndContourEntries)
{
    // Protected colours survive a filter; the backup follows the result.
    PictolImage img = indexed(32, 16, 3);
    // The test keeps img as the unfiltered reference, since the loop below looks up the original
    // index of each pixel there.
    Layer layer(img, 0, 0, nullptr, Layer::kRegion);
    layer.setProtected(1, true);
    layer.applyFilter(0, 1, 0, 6, 6, 1, false, false, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            if (img.pixelIndex(x, y) == 1) {
                EXPECT_EQ(layer.image().pixelIndex(x, y), 1);
            }
    EXPECT_TRUE(samePixels(layer.image(), layer.backup()));

    // Thickening by 0 x 0 changes nothing, the backup handle included.
    const PictolImage before = layer.backup();
    // The comparison below is by shared pixel data, not by value: an operation that rebuilt the
    // backup with equal pixels would fail it.
    layer.thickenContours(1, 0xff, 0, 0, 0, false, false, false, false, true);
    layer.addContours(1, 2, 0, false, 0xff, false, false, 0, 0);
    EXPECT_TRUE(layer.backup().sharesWith(before));

    // Despeckling is for indexed images only.
    Layer rgb(numbered(8, 8), 0, 0, nullptr, Layer::kRegion);
    const PictolImage rgbBackup = rgb.backup();
    rgb.despeckle(0, 2);
    EXPECT_TRUE(rgb.backup().sharesWith(rgbBackup));
    // Unlike despeckling, smoothing accepts a 24-bit image, and the backup then has pixel data of
    // its own.
    rgb.smoothContoursRect(0, 0, 8, 8, 1, 1, 0, 0);
    EXPECT_FALSE(rgb.backup().sharesWith(rgbBackup));
}

TEST(LayerOps, GeometryReLaysTilesMasksAndOutlines)
{
    // rotate90 on a tiled main layer: the tiles follow the turned size.
    Layer main(numbered(100, 50));
    // Three by two tiles of 100 x 50 cover 300 x 100. After the turn each tile is 50 x 100, so the
    // layer covers 150 x 200.
    main.setRepeat(3, 2, 0, 0);
    ASSERT_TRUE(main.rotate90());
    EXPECT_EQ(main.image().width(), 50);
    EXPECT_EQ(main.rect(), QRect(0, 0, 150, 200));
    // Tiles are counted along the rows: tile 4 of three per row is column 1, row 1, at (50, 100).
    EXPECT_EQ(main.tile(4)->rect, QRect(50, 100, 50, 100));
    EXPECT_EQ(main.backup().width(), 50);
    // Clockwise: the old bottom-left pixel comes to the top-left.
    EXPECT_EQ(qGreen(main.image().pixel(0, 0)), 49);
    EXPECT_EQ(qRed(main.image().pixel(0, 0)), 0);

    // rollColumns keeps the rectangle and the tiles.
    const QRect tile5 = main.tile(5)->rect;
    // Rolling shifts the picture inside the tile and records the shift; a changed rectangle or
    // tile position would be wrong here.
    ASSERT_TRUE(main.rollColumns(7));
    EXPECT_EQ(main.rollX(), 7);
    EXPECT_EQ(main.rect(), QRect(0, 0, 150, 200));
    EXPECT_EQ(main.tile(5)->rect, tile5);

    // A floating layer turns its mask with the pixels and its polygon.
    QImage mask = newMaskImage(4, 2);
    mask.setPixel(0, 1, 1);  // bottom-left
    Layer floating(numbered(4, 2), 10, 20, &mask, Layer::kRegion);
    // The top-left corner (10, 20) stays and width and height change places. The mask bit moves
    // from (0, 1) to (0, 0), the same way as the pixel below it.
    ASSERT_TRUE(floating.rotate90());
    EXPECT_EQ(floating.rect(), QRect(10, 20, 2, 4));
    EXPECT_TRUE(maskBitAt(floating.mask(), 0, 0));
    EXPECT_EQ(floating.screenSize(), QSize(2, 4));

    // The points span x 10 to 13 and y 20 to 21 inclusive, which is the 4 x 2 region copied below.
    // Without an exact fit the mirrored points would fall elsewhere.
    const QPolygon tri({QPoint(10, 20), QPoint(13, 20), QPoint(10, 21)});
    Layer poly(tri, Layer::kRegion, Layer::kShapePolygon, 1.0, 1.0);
    Layer source(numbered(40, 40));
    poly.copyRegion(&source, QRect(10, 20, 4, 2), false);
    ASSERT_TRUE(poly.flipHorizontal());
    // A point mirrors as 10 + 13 - x, so 10 becomes 13 and 13 becomes 10 and no point leaves the
    // rectangle.
    EXPECT_EQ(poly.outline(), QPolygon({QPoint(13, 20), QPoint(10, 20), QPoint(13, 21)}));
    ASSERT_TRUE(poly.flipVertical());
    // Vertically the rule is 20 + 21 - y, which takes 20 to 21; x stays as the first flip left it.
    EXPECT_EQ(poly.outline().at(0), QPoint(13, 21));
    ASSERT_TRUE(poly.rotate90());
    EXPECT_EQ(poly.rect(), QRect(10, 20, 2, 4));
    EXPECT_EQ(poly.outline().at(0), QPoint(10, 23));  // old (3, 1) turned clockwise

    // Size-changing commands: mask twin, rectangle, screen maps.
    QImage half = newMaskImage(4, 2);
    // Doubling spreads this one bit over columns 2 to 3 and rows 0 to 1, so (3, 1) is set
    // afterwards and (4, 1) is clear.
    half.setPixel(1, 0, 1);
    Layer scaled(numbered(4, 2), 5, 5, &half, Layer::kRegion);
    ASSERT_TRUE(scaled.scale2X());
    EXPECT_EQ(scaled.rect(), QRect(5, 5, 8, 4));
    EXPECT_EQ(scaled.mask().size(), QSize(8, 4));
    EXPECT_TRUE(maskBitAt(scaled.mask(), 3, 1));
    EXPECT_FALSE(maskBitAt(scaled.mask(), 4, 1));
    EXPECT_EQ(scaled.screenSize(), QSize(8, 4));
    // This works on the scaled layer, so the width goes from 8 to 24 while the height stays 4.
    ASSERT_TRUE(scaled.multiplyX(3));
    EXPECT_EQ(scaled.rect().size(), QSize(24, 4));
    EXPECT_EQ(scaled.mask().size(), QSize(24, 4));
}

TEST(LayerOps, InsertRemoveAndPixelSavers)
{
    std::int64_t size = 0;
    // The caller owns the returned array, which the unique_ptr frees with delete[]. Three columns
    // of ten rows at three bytes a pixel make 90 bytes, without line padding.
    std::unique_ptr<uint8[]> cols(Layer::copyColumns(numbered(8, 10), 2, 3, &size));
    ASSERT_TRUE(cols);
    EXPECT_EQ(size, 90);
    EXPECT_EQ(cols[0], 2);       // red of column 2, row 0
    // One saved row takes 3 * 3 = 9 bytes, so row 1 starts at byte 9 and its green is byte 10.
    EXPECT_EQ(cols[9 + 1], 1);   // green of column 2, row 1
    std::unique_ptr<uint8[]> rows(Layer::copyRows(indexed(8, 10, 4), 4, 2, &size));
    ASSERT_TRUE(rows);
    // Rows are saved as whole scan lines, so the size counts bytesPerLine with its padding, not
    // the 8 pixels of a row.
    EXPECT_EQ(size, 2 * indexed(8, 10, 4).bytesPerLine());
    EXPECT_EQ(rows[0], (4 * 8) % 4);
    EXPECT_EQ(Layer::copyRows(PictolImage(), 0, 1, &size), nullptr);
    EXPECT_EQ(size, 0);
    // Columns 6 to 8 would reach past the last column, 7; a range that fits in part is refused as
    // a whole.
    EXPECT_EQ(Layer::copyColumns(numbered(8, 10), 6, 3, &size), nullptr);
    // The start plus 2 exceeds the int range, so a bounds test that added them in int could wrap
    // round and accept the range.
    EXPECT_EQ(Layer::copyRows(numbered(8, 10), 2147483647, 2, &size), nullptr);
    EXPECT_EQ(Layer::copyColumns(numbered(8, 10), -1, 2, &size), nullptr);

    // Inserted pixels take the background or the foreground pair; the
    // rectangle, the default mask and the screen maps follow.
    for (bool background : {true, false}) {
        Layer layer(Layer::kRegion, Layer::kShapeEllipse, 1.0, 1.0);
        layer.setImageAt(numbered(6, 4), 3, 3, nullptr);
        layer.setBgRgb(qRgb(9, 9, 9));
        layer.setFgRgb(qRgb(200, 200, 200));
        // Three columns go in before column 2, so the width becomes 9 and columns 2 to 4 are new;
        // the probe at column 3 must show the fill colour.
        layer.insertRemoveColumns(2, 3, background, true, false, nullptr);
        EXPECT_EQ(layer.rect(), QRect(3, 3, 9, 4));
        EXPECT_EQ(qRed(layer.image().pixel(3, 0)), background ? 9 : 200);
        EXPECT_EQ(layer.mask().size(), QSize(9, 4));
        EXPECT_EQ(layer.screenSize(), QSize(9, 4));
        EXPECT_EQ(layer.backup().width(), 9);
        // Here two rows are taken out, from row 0, so the height falls from 4 to 2 and the corner
        // stays at (3, 3).
        layer.insertRemoveRows(0, 2, background, false, false, nullptr);
        EXPECT_EQ(layer.rect(), QRect(3, 3, 9, 2));
    }
}

TEST(LayerOps, CanvasResizeAnchors)
{
    // 100 x 100 to 60 x 140 around the centre: the old image sits at
    // (-20, 20), its middle 60 columns kept.
    struct Case {
        // The anchor picks the part of the old image that stays. Anchor 2 places it at (140 - 100,
        // 60 - 100) = (40, -40), so the new pixel (139, 59) shows the old (99, 99); anchor 3
        // places it at (40, 0).
        int w, h, anchor;
        QPoint probe, source;  // new pixel and the old pixel it shows
        QPoint filled;         // a new pixel of the fill (-1: none)
    } cases[] = {
        {60, 140, 0, {0, 20}, {20, 0}, {0, 19}},
        {60, 140, 0, {59, 119}, {79, 99}, {0, 120}},
        {100, 60, 1, {0, 0}, {0, 40}, {-1, -1}},     // bottom rows kept
        {140, 60, 2, {139, 59}, {99, 99}, {0, 0}},
        {140, 60, 3, {40, 0}, {0, 0}, {0, 0}},
        {60, 60, 4, {5, 7}, {5, 7}, {-1, -1}},       // the top-left corner kept
    };
    for (const Case &c : cases) {
        Layer layer(numbered(100, 100));
        layer.beginTransform(QPolygon(QRect(0, 0, 100, 100)));
        layer.resizeCanvas(c.w, c.h, c.anchor, qRgb(1, 2, 3));
        layer.endTransform();
        const PictolImage &img = layer.image();
        ASSERT_EQ(img.width(), c.w);
        ASSERT_EQ(img.height(), c.h);
        EXPECT_EQ(layer.rect(), QRect(0, 0, c.w, c.h));
        // Red and green of the probe give the old column and row directly; with 100 x 100 pixels
        // both fit a byte.
        EXPECT_EQ(qRed(img.pixel(c.probe.x(), c.probe.y())), c.source.x()) << c.anchor;
        EXPECT_EQ(qGreen(img.pixel(c.probe.x(), c.probe.y())), c.source.y()) << c.anchor;
        if (c.filled.x() >= 0) {
            EXPECT_EQ(img.pixel(c.filled.x(), c.filled.y()) & 0xffffff, qRgb(1, 2, 3) & 0xffffffu)
                << c.anchor;
        }
        EXPECT_EQ(layer.outlineMode(), 1);
        EXPECT_TRUE(samePixels(layer.image(), layer.backup()));
    }
    // A zero size changes nothing.
    Layer layer(numbered(10, 10));
    layer.beginTransform(QPolygon(QRect(0, 0, 10, 10)));
    // One zero side is enough to refuse the resize, even though the height of 20 would be valid.
    layer.resizeCanvas(0, 20, 0, 0);
    EXPECT_EQ(layer.image().width(), 10);
}

TEST(LayerOps, RotationSkipsAFullTurn)
{
    const PictolImage img = numbered(40, 10);
    struct Case {
        // The angle is in radians. An excess of 0.0001 over a full turn still counts as no
        // rotation, while 0.001 must change pixels, so the tolerance lies between them.
        double angle;
        bool turned;
    } cases[] = {{0, false}, {2 * M_PI, false}, {2 * M_PI + 0.0001, false}, {2 * M_PI + 0.001, true},
                 {M_PI / 2, true}};
    for (const Case &c : cases) {
        for (bool resample : {false, true}) {
            Layer layer(img.copy());
            layer.beginTransform(QPolygon(QRect(0, 0, 40, 10)));
            // The matrix is the identity and the size is unchanged, so a difference in the pixels
            // can come from the angle alone.
            layer.applyTransform(QTransform(), c.angle, 40, 10, resample, 4, 0, false, false, 0);
            const bool same = samePixels(layer.image(), img);
            EXPECT_EQ(!same, c.turned) << c.angle << " resample " << resample;
        }
    }
}

TEST(LayerOps, PreviewAndApplyFollowTheStartCopies)
{
    const QPolygon tri({QPoint(10, 10), QPoint(19, 10), QPoint(10, 19)});
    Layer layer(tri, Layer::kRegion, Layer::kShapePolygon, 1.0, 1.0);
    Layer source(numbered(40, 40));
    // The region is exactly the polygon's extent, x and y 10 to 19, so the layer is 10 x 10 with a
    // triangular mask.
    layer.copyRegion(&source, QRect(10, 10, 10, 10), false);
    ASSERT_TRUE(layer.hasMask());
    const QTransform m = QTransform::fromScale(2, 2);
    layer.beginTransform(QPolygon(QRect(10, 10, 10, 10)));
    EXPECT_EQ(layer.outlineMode(), 0);
    EXPECT_EQ(layer.transformStartRect(), QRect(10, 10, 10, 10));
    for (int i = 0; i < 2; ++i) {  // previews always start from the backup
        layer.previewTransform(m, 20, 20);
        // The second preview is still 20 high; one built on the first preview's result would not
        // start from the 10 x 10 original.
        EXPECT_EQ(layer.image().height(), 20);
    }
    EXPECT_EQ(layer.image().width(), 20);
    EXPECT_EQ(layer.frame().at(0), QPoint(20, 20));
    EXPECT_EQ(layer.rect(), QRect(20, 20, 20, 20));
    // The outline point (19, 10) doubles to (38, 20), although the scaled rectangle reaches column
    // 39.
    EXPECT_EQ(layer.outline().at(1), QPoint(38, 20));
    EXPECT_EQ(layer.mask().size(), QSize(20, 20));

    // Applying after the previews must also work from the start state: the corner lands at (20,
    // 20), where scaling the previewed one again would give (40, 40).
    layer.applyTransform(m, 0, 20, 20, true, 0, 0, false, false, 1);
    EXPECT_EQ(layer.image().width(), 20);
    EXPECT_EQ(layer.rect(), QRect(20, 20, 20, 20));
    EXPECT_EQ(layer.outline().at(1), QPoint(38, 20));
    layer.endTransform();
    EXPECT_EQ(layer.outlineMode(), 1);
    // The backup takes the new size when the transform ends, and the screen extent is rebuilt to
    // match.
    EXPECT_EQ(layer.backup().width(), 20);
    EXPECT_EQ(layer.screenSize(), QSize(20, 20));

    // A resampled indexed layer stays indexed.
    Layer pal(indexed(8, 8, 4), 0, 0, nullptr, Layer::kRegion);
    pal.beginTransform(QPolygon(QRect(0, 0, 8, 8)));
    pal.applyTransform(QTransform::fromScale(2, 2), 0, 16, 16, true, 0, 0, false, true, 1);
    pal.endTransform();
    EXPECT_EQ(pal.image().type(), int(kIndexed));
    EXPECT_EQ(pal.image().width(), 16);

    // The tiled main layer keeps its repeat over a transform.
    Layer main(numbered(10, 10));
    main.setRepeat(2, 2, 0, 0);
    main.beginTransform(QPolygon(QRect(0, 0, 10, 10)));
    // The given 30 x 20 is the size of one tile, so the 2 x 2 layout covers 60 x 40 and tile 3
    // starts at (30, 20).
    main.applyTransform(QTransform(), 0, 30, 20, true, 0, 0, false, false, 0);
    EXPECT_EQ(main.rect(), QRect(0, 0, 60, 40));
    EXPECT_EQ(main.tile(3)->rect, QRect(30, 20, 30, 20));
}

TEST(LayerOps, DistortFromCopiesAndResetsTheOutline)
{
    Layer source(numbered(20, 20));
    const QPolygon tri({QPoint(0, 0), QPoint(5, 0), QPoint(0, 5)});
    Layer layer(tri, Layer::kRegion, Layer::kShapePolygon, 1.0, 1.0);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // With the identity matrix the layer's pixel (0, 0) shows source (4, 6). The triangle no
    // longer describes the result, so the shape becomes a rectangle and the outline is emptied.
    layer.distortFrom(&source, 4, 6, 8, 5, identity);
    EXPECT_EQ(layer.transformMode(), int(Layer::kShapeRect));
    EXPECT_TRUE(layer.outline().isEmpty());
    EXPECT_EQ(layer.rect(), QRect(4, 6, 8, 5));
    EXPECT_EQ(qRed(layer.image().pixel(0, 0)), 4);
    EXPECT_EQ(qGreen(layer.image().pixel(0, 0)), 6);
    EXPECT_TRUE(samePixels(layer.image(), layer.backup()));

    // The mask boundary of the whole 8 x 5 layer at (4, 6): its top edge,
    // the two sides, its bottom edge; a transform moves the segments.
    layer.setTransformMode(Layer::kShapeBoundary);
    ASSERT_EQ(layer.boundaryCount(), 4);
    // Returns the segment as a plain vector, so that a failed comparison prints its five numbers.
    auto seg = [&](int i) {
        const BoundSeg &b = layer.boundary()[i];
        return std::vector<int>{b.x1, b.y1, b.x2, b.y2, b.open};
    };
    // Segments run along pixel edges, so the far sides lie at 4 + 8 = 12 and 6 + 5 = 11, one past
    // the last pixel. The last number is 1 for the top and left edges and 0 for the right and
    // bottom ones.
    EXPECT_EQ(seg(0), (std::vector<int>{4, 6, 12, 6, 1}));
    EXPECT_EQ(seg(1), (std::vector<int>{4, 6, 4, 11, 1}));
    EXPECT_EQ(seg(2), (std::vector<int>{12, 6, 12, 11, 0}));
    EXPECT_EQ(seg(3), (std::vector<int>{4, 11, 12, 11, 0}));
    layer.beginTransform(QPolygon(QRect(4, 6, 8, 5)));
    layer.mapBoundary(QTransform::fromTranslate(1, 1));
    EXPECT_EQ(seg(0), (std::vector<int>{5, 7, 13, 7, 1}));
    layer.endTransform();
    // Ending the transform leaves the boundary with its four segments.
    EXPECT_EQ(layer.boundaryCount(), 4);
}
