// The layer record: construction, screen maps, masks, region copies, moves.
#include "layer_fixture.h"

#include "windowservices.h"

#include <QtGui/QBitmap>
#include <QtGui/QPixmap>

#include <cstring>
#include <cstdlib>
#include <unistd.h>

using layertest::indexed;
using layertest::numbered;

namespace {

// Checks the layer record itself: what each constructor sets up, how screen bitmap and maps follow
// the aspect ratio, how masks are built and read, and how regions are copied and layers moved.
// Main layers and floating ones are tested side by side, because the main layer refuses moves,
// masks and transparency. Positions are in document coordinates, masks count from the layer's own
// corner, and many expected values follow from that offset. The environment is registered during
// static initialisation, before the tests run; GoogleTest takes ownership of the object, so it
// must not be deleted here.
const auto *appEnvironment = ::testing::AddGlobalTestEnvironment(new layertest::AppEnvironment);

// Stands in for the application window. The region copy test needs its red background, a colour
// that cannot be mistaken for a pixel of the small numbered source; the other answers are plain
// defaults.
class RedBackground : public WindowServices {
public:
    QString getImagePath() const override { return {}; }
    bool rulerOn() const override { return false; }
    bool penPreview() const override { return false; }
    bool keepOriginalCmap() const override { return false; }
    bool integerView() const override { return false; }
    int windowWidth() const override { return 100; }
    int windowHeight() const override { return 100; }
    QRgb backgroundColor() const override { return qRgb(255, 0, 0); }
};

}  // namespace

TEST(LayerRecord, ScreenMaskFollowsTheAspect)
{
    // A horizontal ratio of 2 makes ten image columns twenty screen columns wide; the rows stay at
    // five.
    Layer layer(numbered(10, 5), 0, 0, nullptr, Layer::kRegion, 2.0, 1.0);
    ASSERT_TRUE(layer.ready());
    EXPECT_TRUE(layer.drawable());
    EXPECT_EQ(layer.screenSize(), QSize(20, 5));
    ASSERT_NE(layer.screenBitmap(), nullptr);
    EXPECT_EQ(layer.screenBitmap()->size(), QSize(20, 5));
    // Two neighbouring screen columns share one image column: 6 and 7 both map to 3.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(layer.screenToImageX()[i], i / 2) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(layer.screenToImageY()[i], i) << i;
    layer.moveTo(3, 4);
    // The move is given in document pixels and the bounding rectangle in screen pixels, so x is 3
    // * 2 = 6 and y is 4 * 1 = 4.
    EXPECT_EQ(layer.boundingRect(), QRect(6, 4, 20, 5));

    layer.setAspectRatio(1.0, 1.0);
    EXPECT_EQ(layer.screenSize(), QSize(10, 5));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(layer.screenToImageX()[i], i) << i;

    // A zero size makes no bitmap: the old one is gone, so the layer has no
    // screen extent, and the maps are left as they were.
    const int *mapX = layer.screenToImageX(), *mapY = layer.screenToImageY();
    EXPECT_FALSE(layer.createScreenMask(0, 5));
    EXPECT_EQ(layer.screenBitmap(), nullptr);
    EXPECT_EQ(layer.screenSize(), QSize(0, 0));
    // The position survives without a bitmap; just the size falls to zero.
    EXPECT_EQ(layer.boundingRect(), QRect(3, 4, 0, 0));
    EXPECT_EQ(layer.screenToImageX(), mapX);
    EXPECT_EQ(layer.screenToImageY(), mapY);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(layer.screenToImageX()[i], i) << i;
    // A size too large for a bitmap likewise.
    EXPECT_TRUE(layer.createScreenMask(10, 5));
    EXPECT_EQ(layer.screenSize(), QSize(10, 5));
    // Ten columns at this ratio would be 10,000,000,000 wide, which does not fit an int.
    layer.setAspectRatio(1e9, 1.0);
    EXPECT_EQ(layer.screenBitmap(), nullptr);
    EXPECT_EQ(layer.screenSize(), QSize(0, 0));
    layer.setAspectRatio(1.0, 1.0);
    // A usable ratio builds the bitmap again, so the failure before it leaves no lasting mark on
    // the layer.
    EXPECT_EQ(layer.boundingRect(), QRect(3, 4, 10, 5));

    // The tiled main layer's bounding rectangle spans every tile.
    Layer main(numbered(10, 5));
    main.setRepeat(3, 2, 0, 0);
    EXPECT_EQ(main.boundingRect(), QRect(0, 0, 30, 10));
}

TEST(LayerRecord, Constructors)
{
    Layer rgb(4, 3, 24, qRgb(1, 2, 3), 0, Layer::kMain);
    ASSERT_TRUE(rgb.ready());
    // The alpha byte is masked off, because the comparison is about the colour channels.
    EXPECT_EQ(rgb.image().pixel(3, 2) & 0xffffff, qRgb(1, 2, 3) & 0xffffff);
    EXPECT_EQ(rgb.rect(), QRect(0, 0, 4, 3));
    EXPECT_FALSE(rgb.hasMask());  // the main layer takes no mask

    Layer pal(4, 3, 8, qRgb(9, 8, 7), 16, Layer::kRegion);
    ASSERT_TRUE(pal.ready());
    EXPECT_EQ(pal.image().colorTableCount(), 16);
    // An 8-bit layer puts the fill colour in entry 0 and gives its pixels index 0, so changing
    // that entry would recolour the whole layer.
    EXPECT_EQ(pal.image().color(0) & 0xffffff, qRgb(9, 8, 7) & 0xffffff);
    EXPECT_EQ(pal.image().pixelIndex(2, 2), 0);
    EXPECT_TRUE(pal.hasMask());
    EXPECT_TRUE(pal.isMaskFull());
    // The backup needs its own pixel data, or a preview painted into the image would alter it as
    // well.
    EXPECT_TRUE(pal.backup().sharesWith(pal.image()) == false);

    Layer bits(9, 2, 1, 0, 0, Layer::kMain);
    EXPECT_EQ(bits.image().type(), int(kBilevel));

    Layer empty(Layer::kRegion, Layer::kShapeEllipse, 1.0, 1.0);
    EXPECT_FALSE(empty.ready());
    EXPECT_EQ(empty.rect(), QRect(0, 0, 0, 0));
    EXPECT_EQ(empty.tileCount(), 1);
    EXPECT_EQ(empty.fgIndex(), 1);
    EXPECT_EQ(empty.bgIndex(), 0);
    EXPECT_TRUE(empty.maskExportInverted());
    EXPECT_EQ(empty.outlineMode(), 1);
    EXPECT_TRUE(empty.outlineShown());
    EXPECT_TRUE(empty.outlineEnabled());

    const QPolygon tri({QPoint(0, 0), QPoint(9, 0), QPoint(0, 9)});
    Layer poly(tri, Layer::kRegion, Layer::kShapePolygon, 1.0, 1.0);
    EXPECT_EQ(poly.outline(), tri);

    QPixmap pixmap(6, 5);
    pixmap.fill(Qt::green);
    // A picture from a pixmap names the file it came from: a readable one
    // (the page import's), not an empty name.
    char named[] = "/tmp/pictol-layer-XXXXXX";
    // The file exists but is empty, so the picture must come from the pixmap; the name just has to
    // be readable.
    const int fd = mkstemp(named);
    ASSERT_GE(fd, 0);
    close(fd);
    Layer picture(pixmap, QString::fromLocal8Bit(named), Layer::kPicture);
    // The file may go once the constructor has returned, and removing it before the assertions
    // leaves nothing behind if one of them fails.
    unlink(named);
    ASSERT_TRUE(picture.ready());
    EXPECT_EQ(picture.rect().size(), QSize(6, 5));
    Layer unnamed(pixmap, QString(), Layer::kPicture);
    EXPECT_FALSE(unnamed.ready());
    Layer nothing(pixmap, QStringLiteral("/no/such/picture"), Layer::kPicture);
    EXPECT_FALSE(nothing.ready());
    // A layer whose file cannot be read also starts with its outline hidden, unlike the empty
    // layer above.
    EXPECT_FALSE(nothing.outlineShown());
}

TEST(LayerRecord, MainLayerTakesNoMoveMaskOrTransparency)
{
    Layer main(numbered(8, 8));
    main.moveTo(5, 5);
    EXPECT_EQ(main.rect(), QRect(0, 0, 8, 8));
    QImage m = newMaskImage(8, 8);
    // The mask has the right size, so it is refused because of the layer's kind and not for a
    // mismatch.
    main.setMask(m);
    EXPECT_FALSE(main.hasMask());
    char flags[256];
    std::memset(flags, 1, sizeof flags);
    main.setTransparentTable(flags);
    EXPECT_EQ(main.transparentColors()[7], 0);
    // The same flags are accepted here: the main layer has protected colours but no transparent
    // ones.
    main.setProtectedTable(reinterpret_cast<const unsigned char *>(flags));
    EXPECT_EQ(main.protectedColors()[7], 1);
    main.clearColourTables();
    EXPECT_EQ(main.protectedColors()[7], 0);

    // A floating layer moves, its polygon along, and leaves its source place.
    const QPolygon tri({QPoint(2, 2), QPoint(6, 2), QPoint(2, 6)});
    Layer floating(tri, Layer::kRegion, Layer::kShapePolygon, 1.0, 1.0);
    // The copy gives the layer its rectangle at (2, 2), which the moves below start from.
    floating.copyRegion(&main, QRect(2, 2, 5, 5), false);
    floating.setAtSourcePosition(true);
    floating.moveTo(12, 22);
    EXPECT_EQ(floating.rect(), QRect(12, 22, 5, 5));
    // The move from (2, 2) to (12, 22) is a shift of (10, 20), and it takes the polygon point (6,
    // 2) to (16, 22).
    EXPECT_EQ(floating.outline().at(1), QPoint(16, 22));
    EXPECT_FALSE(floating.atSourcePosition());
    floating.moveBack(2, -3);
    // moveBack subtracts its arguments: 12 - 2 = 10 and 22 + 3 = 25.
    EXPECT_EQ(floating.rect().topLeft(), QPoint(10, 25));
}

TEST(LayerRecord, ShapeMasksAndBitOrder)
{
    Layer rect(Layer::kRegion, Layer::kShapeRect, 1.0, 1.0);
    rect.setImageAt(numbered(13, 7), 0, 0, nullptr);
    ASSERT_TRUE(rect.hasMask());
    EXPECT_EQ(rect.mask().size(), QSize(13, 7));
    EXPECT_EQ(rect.mask().format(), QImage::Format_MonoLSB);
    EXPECT_TRUE(rect.isMaskFull());

    Layer ellipse(Layer::kRegion, Layer::kShapeEllipse, 1.0, 1.0);
    ellipse.setImageAt(numbered(20, 10), 30, 40, nullptr);
    EXPECT_FALSE(ellipse.isMaskFull());
    EXPECT_FALSE(maskBitAt(ellipse.mask(), 0, 0));
    EXPECT_TRUE(maskBitAt(ellipse.mask(), 10, 5));
    // hitMask takes document coordinates: (40, 45) less the corner (30, 40) is mask pixel (10, 5),
    // the middle of the ellipse.
    EXPECT_TRUE(ellipse.hitMask(40, 45));
    EXPECT_FALSE(ellipse.hitMask(30, 40));   // a corner outside the ellipse
    // As a mask position (10, 5) would be a hit, so this fails if the layer's corner is not
    // subtracted.
    EXPECT_FALSE(ellipse.hitMask(10, 5));    // outside the rectangle

    // The polygon is given in document coordinates and filled odd-even.
    const QPolygon tri({QPoint(100, 100), QPoint(119, 100), QPoint(100, 119)});
    Layer poly(tri, Layer::kRegion, Layer::kShapePolygon, 1.0, 1.0);
    Layer source(numbered(200, 200));
    poly.copyRegion(&source, QRect(100, 100, 20, 20), false);
    // Seen from the corner the slanted side runs where x + y = 19, so (2, 2) is inside and (18,
    // 18) outside.
    EXPECT_TRUE(poly.hitMask(102, 102));
    EXPECT_FALSE(poly.hitMask(118, 118));

    // A mask of the other bit order is read in its own order.
    QImage msb(10, 2, QImage::Format_Mono);
    msb.fill(0);
    msb.scanLine(0)[0] = 0x80;  // pixel 0 in most-significant-first order
    EXPECT_TRUE(maskBitAt(msb, 0, 0));
    // Read in the wrong bit order, 0x80 would be pixel 7, which is why this pixel is probed.
    // Positions outside the image read as clear.
    EXPECT_FALSE(maskBitAt(msb, 7, 0));
    EXPECT_FALSE(maskBitAt(msb, -1, 0));
    EXPECT_FALSE(maskBitAt(msb, 10, 0));
    QImage lsb = msb.convertToFormat(QImage::Format_MonoLSB);
    EXPECT_TRUE(maskBitAt(lsb, 0, 0));
    // The conversion keeps the pixels and reverses the bits within the byte, so pixel 0 moves from
    // 0x80 to 0x01.
    EXPECT_EQ(lsb.scanLine(0)[0], 0x01);

    // The padding bits after the last column do not count.
    QImage full(10, 3, QImage::Format_Mono);
    full.fill(0);
    for (int y = 0; y < 3; ++y) {
        full.scanLine(y)[0] = 0xff;
        // Ten columns take one whole byte and two bits of the next; 0xc0 sets those two and leaves
        // the six padding bits clear.
        full.scanLine(y)[1] = 0xc0;
    }
    rect.setMask(full);
    EXPECT_TRUE(rect.isMaskFull());
    // This clears column 9 of the last row, and a single missing pixel must end the full state.
    full.scanLine(2)[1] = 0x80;
    rect.setMask(full);
    EXPECT_FALSE(rect.isMaskFull());
}

TEST(LayerRecord, CopyRegionFillsBeyondTheSource)
{
    // Tiled 2 x 2 source of 4 x 3: only pixels beyond 8 x 6 take the fill.
    Layer main(indexed(4, 3, 5));
    main.setRepeat(2, 2, 0, 0);
    struct Case {
        // The probes sit on either side of the source's edge. In the first case region pixel (1,
        // 1) is document (7, 5), the last one inside 8 x 6, and (2, 2) is (8, 6), the first
        // outside. In the second the edge is on the left, between x = -1 and x = 0.
        bool tiled;
        QRect region;
        QPoint filled, kept;
    } cases[] = {
        {true, QRect(6, 4, 4, 4), QPoint(2, 2), QPoint(1, 1)},
        {true, QRect(-2, 0, 3, 2), QPoint(1, 0), QPoint(2, 0)},
        {false, QRect(2, 1, 4, 4), QPoint(2, 2), QPoint(1, 1)},
    };
    Layer plain(indexed(4, 3, 5));
    for (const Case &c : cases) {
        Layer cut(Layer::kRegion, Layer::kShapeRect, 1.0, 1.0);
        cut.setBgIndex(4);
        cut.copyRegion(c.tiled ? &main : &plain, c.region, true);
        ASSERT_TRUE(cut.ready());
        EXPECT_EQ(cut.rect(), c.region);
        const int kx = c.region.x() + c.kept.x(), ky = c.region.y() + c.kept.y();
        // The document position is wrapped into the 4 x 3 tile: (7, 5) becomes (3, 2), and (3 + 2
        // * 4) % 5 = 1, which differs from the fill index 4.
        const int expect = ((kx % 4) + (ky % 3) * 4) % 5;
        EXPECT_EQ(cut.image().pixelIndex(c.kept.x(), c.kept.y()), expect) << c.region.x();
        EXPECT_EQ(cut.image().pixelIndex(c.filled.x(), c.filled.y()), 4) << c.region.x();
        // The backup of an untiled source is the region without the fill.
        EXPECT_EQ(cut.backup().pixelIndex(c.filled.x(), c.filled.y()), c.tiled ? 4 : 0);
        EXPECT_TRUE(cut.isMaskFull());
    }

    // A 24-bit region takes the window's background colour; the main layer
    // copies nothing.
    RedBackground red;
    // The services are set globally and the object is local, so they are reset to null right after
    // the copy; otherwise later code would use a dangling pointer.
    setWindowServices(&red);
    Layer rgbSource(numbered(4, 4));
    Layer cut(Layer::kRegion, Layer::kShapeRect, 1.0, 1.0);
    cut.copyRegion(&rgbSource, QRect(2, 2, 4, 4), true);
    setWindowServices(nullptr);
    // Region pixel (3, 3) is document (5, 5), beyond the 4 x 4 source, while (1, 1) is (3, 3), its
    // last pixel.
    EXPECT_EQ(cut.image().pixel(3, 3) & 0xffffff, 0xff0000u);
    EXPECT_EQ(qRed(cut.image().pixel(1, 1)), 3);
    Layer other(numbered(2, 2));
    other.copyRegion(&rgbSource, QRect(0, 0, 3, 3), true);
    EXPECT_EQ(other.rect(), QRect(0, 0, 2, 2));
}

TEST(LayerRecord, BorderColourAndAutoTransparent)
{
    // A 4 x 4 image has 12 border pixels; 6 of colour 2 is exactly half.
    struct Case {
        // The cases sit on the limit: 6 of 12 is enough for a border colour and 5 is not. In the
        // third the whole border matches, but an image that is not indexed gets no transparent
        // entry.
        int borderPixels;
        bool indexedImage;
        bool transparent;
    } cases[] = {{6, true, true}, {5, true, false}, {12, false, false}};
    for (const Case &c : cases) {
        PictolImage img = indexed(4, 4, 3);
        // The inside gets a third index, so a count that took in pixels beyond the border would be
        // thrown off.
        img.fill(0);
        const QPoint border[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {3, 1},
                                 {0, 2}, {3, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};
        for (int i = 0; i < 12; ++i)
            img.setPixelIndex(border[i].x(), border[i].y(), i < c.borderPixels ? 2 : 1);
        if (!c.indexedImage) img.convertTo(2);
        Layer layer(img, 0, 0, nullptr, Layer::kPicture);
        // Border pixel 0 is (0, 0) and takes index 2 in each case, so this asks about the colour
        // being counted.
        EXPECT_EQ(layer.isBorderColour(img.pixel(0, 0)), c.borderPixels >= 6) << c.borderPixels;
        layer.autoTransparent();
        EXPECT_EQ(layer.transparentColors()[2] == 1, c.transparent) << c.borderPixels;
        EXPECT_TRUE(layer.hasMask());
    }
}

TEST(LayerRecord, NamesFollowTheKind)
{
    PictolImage img = numbered(3, 3);
    img.setFileName(QStringLiteral("/some/dir/sub/flower.png"));
    Layer layer(img, 0, 0, nullptr, Layer::kPicture);
    EXPECT_EQ(layer.name(), QStringLiteral("flower.png"));
    // The name is derived again when the kind changes, so a region no longer carries the file
    // name, although the image is the same.
    layer.setKind(Layer::kRegion);
    EXPECT_EQ(layer.kind(), int(Layer::kRegion));
    EXPECT_NE(layer.name(), QStringLiteral("flower.png"));
}
