// The tiled repeat layout: the layout rule with brick and half-drop wraps,
// grid resizing, hit tests, composition and source rectangles.
#include "layer.h"

#include "iconio/qiconio.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

PictolImage numbered(int w, int h)
{
    PictolImage img;
    img.create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, x, y, 7);
    return img;
}

}  // namespace

TEST(Tiles, LayoutWithShifts)
{
    Layer layer(numbered(100, 50));
    layer.setRepeat(3, 2, 10, 0);
    ASSERT_TRUE(layer.isTiled());
    ASSERT_EQ(layer.tileCount(), 6);
    EXPECT_EQ(layer.rect(), QRect(0, 0, 300, 100));
    EXPECT_EQ(layer.tile(0)->rect, QRect(0, 0, 100, 50));
    EXPECT_EQ(layer.tile(3)->rect, QRect(10, 50, 100, 50));
    EXPECT_EQ(layer.tile(5)->rect, QRect(210, 50, 90, 50));
    EXPECT_EQ(layer.tile(5)->wrapRect, QRect(0, 50, 10, 50));
    EXPECT_TRUE(layer.tile(5)->brick);

    // Both shifts: only the horizontal one lays out; the vertical is kept.
    layer.setRepeat(3, 2, 10, 20);
    EXPECT_EQ(layer.tile(1)->rect, QRect(100, 0, 100, 50));
    int rx, ry, sx, sy;
    layer.getRepeat(&rx, &ry, &sx, &sy);
    EXPECT_EQ(sy, 20);

    // Half-drop: each column 30 lower than the one before.
    layer.setRepeat(2, 2, 0, 30);
    EXPECT_EQ(layer.tile(1)->rect, QRect(100, 30, 100, 50));
    EXPECT_EQ(layer.tile(3)->rect, QRect(100, 80, 100, 20));
    EXPECT_EQ(layer.tile(3)->wrapRect, QRect(100, 0, 100, 30));
    EXPECT_FALSE(layer.tile(3)->brick);

    layer.setRepeat(3, 2, 0, 0);
    for (int i = 0; i < layer.tileCount(); ++i) EXPECT_TRUE(layer.tile(i)->wrapRect.isNull()) << i;

    // 1 x 1 clears the tiling; the shifts are stored all the same.
    layer.setRepeat(1, 1, 5, 6);
    EXPECT_FALSE(layer.isTiled());
    EXPECT_EQ(layer.rect(), QRect(0, 0, 100, 50));
    layer.getRepeat(&rx, &ry, &sx, &sy);
    EXPECT_EQ((std::vector<int>{rx, ry, sx, sy}), (std::vector<int>{1, 1, 5, 6}));
}

TEST(Tiles, GridResizeKeepsFlagsAndHitTests)
{
    Layer layer(numbered(100, 50));
    layer.setRepeat(3, 2, 0, 0);
    for (int i = 0; i < 6; ++i) layer.tile(i)->mirrorX = true;
    layer.setRepeat(2, 4, 0, 0);
    ASSERT_EQ(layer.tileCount(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(layer.tile(i)->mirrorX, i < 4) << i;

    Layer plain(numbered(100, 50));
    EXPECT_EQ(plain.tileAt(99, 49), 0);
    EXPECT_EQ(plain.tileAt(100, 0), -1);
    EXPECT_EQ(plain.tileContaining(1, 1), nullptr);

    Layer brick(numbered(100, 50));
    brick.setRepeat(3, 2, 10, 0);
    EXPECT_EQ(brick.tileAt(5, 60), 5);  // in the wrapped part of the last tile of row 1
    EXPECT_EQ(brick.tileAt(300, 0), -1);
    EXPECT_EQ(brick.tileContaining(5, 60), brick.tile(5));

    // Another main layer takes the repeat and the mirror flags.
    Layer target(numbered(100, 50));
    Layer::copyRepeatFrom(&layer, &target);
    EXPECT_EQ(target.tileCount(), 8);
    EXPECT_TRUE(target.tile(3)->mirrorX);
    EXPECT_FALSE(target.tile(4)->mirrorX);
    Layer floating(numbered(10, 10), Layer::kRegion);
    Layer::copyRepeatFrom(&layer, &floating);
    EXPECT_FALSE(floating.isTiled());
}

TEST(Tiles, RenderAndSourceRects)
{
    const PictolImage img = numbered(4, 3);
    Layer layer(img);
    layer.setRepeat(2, 1, 0, 0);
    layer.tile(1)->mirrorX = true;
    const PictolImage all = layer.renderTiles(layer.rect(), true);
    ASSERT_EQ(all.width(), 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(all.pixel(x, y), img.pixel(x, y));
            EXPECT_EQ(all.pixel(4 + x, y), img.pixel(3 - x, y));
        }
    // Without the mirror switch the pieces come from the mirrored place
    // but are not flipped.
    const PictolImage raw = layer.renderTiles(QRect(4, 0, 1, 1), false);
    EXPECT_EQ(raw.pixel(0, 0), img.pixel(3, 0));

    // A brick wrap composes the image's left part at the far side.
    Layer brick(numbered(100, 50));
    brick.setRepeat(3, 2, 10, 0);
    const PictolImage b = brick.renderTiles(brick.rect(), true);
    EXPECT_EQ(qRed(b.pixel(10, 50)), 0);
    EXPECT_EQ(qRed(b.pixel(5, 50)), 95);  // wrapped piece: image columns 90 .. 99
    EXPECT_EQ(qRed(b.pixel(299, 50)), 89);

    Layer wide(numbered(100, 50));
    wide.setRepeat(2, 1, 0, 0);
    const auto &rects = wide.sourceRects(QRect(110, 5, 20, 10));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], QRect(10, 5, 20, 10));

    wide.flattenTiles();
    EXPECT_EQ(wide.image().width(), 200);
    EXPECT_EQ(wide.backup().width(), 200);
    EXPECT_EQ(qRed(wide.image().pixel(150, 0)), 50);
}

// A layer loaded from a file: named after its file, recorded in the history
// (not the repeat drawing's own file); a file that fails leaves it not ready.
TEST(Layer, FromFileRecordsRecentFile)
{
    qtest::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    ASSERT_EQ(mkdir(home.file("sub").c_str(), 0700), 0);
    PictolImage img = numbered(5, 4);
    ASSERT_TRUE(img.save(QString::fromStdString(home.file("sub/pic.png"))));
    ASSERT_TRUE(img.save(QString::fromStdString(home.file("sub/repeatDraw.png"))));
    Layer layer(QString::fromStdString(home.file("sub/pic.png")), Layer::kPicture);
    ASSERT_TRUE(layer.ready());
    EXPECT_EQ(layer.name(), QStringLiteral("pic.png"));
    EXPECT_EQ(layer.rect(), QRect(0, 0, 5, 4));
    Layer repeat(QString::fromStdString(home.file("sub/repeatDraw.png")), Layer::kPicture);
    EXPECT_TRUE(repeat.ready());
    Layer bad(QString::fromStdString(home.file("sub/none.png")), Layer::kPicture);
    EXPECT_FALSE(bad.ready());
    EXPECT_FALSE(bad.outlineShown());

    char *first[20] = {}, *second[20] = {}, *folders[20] = {};
    const std::string history = std::string(getImageIconPath()) + "/history";
    EXPECT_EQ(history, home.file(".qiconio/history"));
    getRecentFiles(first, second, folders, history.c_str(), 10);
    ASSERT_NE(first[0], nullptr);
    EXPECT_STREQ(first[0], home.file("sub/pic.png").c_str());
    EXPECT_EQ(first[1], nullptr);
    EXPECT_EQ(second[0], nullptr);
    for (char **list : {first, second, folders})
        for (int i = 0; i < 20; ++i) std::free(list[i]);
}
