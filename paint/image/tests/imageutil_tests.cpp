// Image utilities: row and column insertion and removal, text and usage
// strips (offscreen platform, DejaVu Sans loaded by the test), line art,
// nearest colours, the indexed transform and the selection mask.
#include "imageutil.h"
#include "imgtest.h"

#include <QtGui/QBitmap>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <set>

namespace {

QFont testFont(int pixelSize)
{
    // QGuiApplication keeps references to argc and argv, so they have to live as long as it does.
    // The statics are set up once, in this order, because fonts can be loaded only when an
    // application object exists.
    static int argc = 1;
    static char name[] = "pictol_contour_tests";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    static const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    (void)app;
    EXPECT_GE(id, 0) << "fonts-dejavu-core is needed";
    // A failed load gives id -1 and an empty family list, so the fallback name is used and the
    // test goes on after the recorded failure.
    QFont f(QFontDatabase::applicationFontFamilies(id).value(0, "DejaVu Sans"));
    f.setPixelSize(pixelSize);
    // Without antialiasing a glyph pixel is either ink or background, which the tests that compare
    // exact sets of colours depend on.
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

PictolImage rows10()
{
    // Each row is filled with its own number, so the first column alone tells which rows are left
    // and in what order. Index 12 is in the table but in no row, which makes it recognisable as
    // filling.
    PictolImage img = imgtest::indexed(3, 10, {}, 16);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 3; ++x) img.setPixelIndex(x, y, y);
    img.setDpi(300000, 200000);
    return img;
}

std::vector<int> column0(const PictolImage &img)
{
    std::vector<int> out;
    for (int y = 0; y < img.height(); ++y) out.push_back(img.pixelIndex(0, y));
    return out;
}

TEST(InsertRemove, Rows)
{
    // Removal is cut off at the last row: 20 rows at 7 take only three. Removing all ten still
    // leaves one row, the last, so the image never becomes empty. Insertion at 10, the height,
    // appends, while 11 or a negative position changes nothing.
    struct Case {
        int count, position;
        bool insert;
        std::vector<int> col;
    } cases[] = {
        {10, 0, false, {9}},
        {5, 5, false, {0, 1, 2, 3, 4}},
        {20, 7, false, {0, 1, 2, 3, 4, 5, 6}},
        {2, 3, false, {0, 1, 2, 5, 6, 7, 8, 9}},
        {3, 10, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 12, 12}},
        {2, 0, true, {12, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, 11, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},   // past the height: no change
        {3, -1, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case &c : cases) {
        PictolImage img = rows10();
        PictolImageUtil::insertRemovePixelsVert(img, c.count, c.position, 12, 0, c.insert, false, nullptr);
        EXPECT_EQ(column0(img), c.col) << c.count << " at " << c.position;
        EXPECT_EQ(img.dpiX(), 300000);
        EXPECT_EQ(img.colorCount(), 16);
        EXPECT_EQ(img.color(5), rows10().color(5));
    }
    // Insert then remove at the same place; save rows, remove, restore them.
    PictolImage img = rows10();
    PictolImageUtil::insertRemovePixelsVert(img, 4, 6, 12, 0, true, false, nullptr);
    PictolImageUtil::insertRemovePixelsVert(img, 4, 6, 0, 0, false, false, nullptr);
    EXPECT_EQ(imgtest::values(img), imgtest::values(rows10()));
    // copy() has its own pixels, so these three rows survive the removal that follows. Restoring
    // needs the same count and position as the removal, and the saved rows' bytes in order.
    const PictolImage saved = img.copy(0, 2, 3, 3);
    PictolImageUtil::insertRemovePixelsVert(img, 3, 2, 0, 0, false, false, nullptr);
    EXPECT_EQ(img.height(), 7);
    PictolImageUtil::insertRemovePixelsVert(img, 3, 2, 0, 0, true, true, nullptr);  // no data: nothing
    EXPECT_EQ(img.height(), 7);
    PictolImageUtil::insertRemovePixelsVert(img, 3, 2, 0, 0, true, true, saved.bits());
    EXPECT_EQ(imgtest::values(img), imgtest::values(rows10()));

    // 24-bit fill, and the 65520-row limit.
    PictolImage rgb = imgtest::rgb(2, 1, {qRgb(1, 2, 3), qRgb(4, 5, 6)});
    // For 24-bit images the filling comes from the colour argument and not from the index before
    // it.
    PictolImageUtil::insertRemovePixelsVert(rgb, 1, 0, 0, qRgb(7, 8, 9), true, false, nullptr);
    EXPECT_EQ(imgtest::values(rgb), (std::vector<unsigned>{0xff070809, 0xff070809, 0xff010203, 0xff040506}));
    PictolImage tall = imgtest::indexed(1, 65519, {}, 2);
    // 65519 + 2 exceeds the limit, and the whole insertion is refused rather than shortened to one
    // row. The next call adds just one and reaches 65520 exactly.
    PictolImageUtil::insertRemovePixelsVert(tall, 2, 0, 1, 0, true, false, nullptr);
    EXPECT_EQ(tall.height(), 65519);
    PictolImageUtil::insertRemovePixelsVert(tall, 1, 0, 1, 0, true, false, nullptr);
    EXPECT_EQ(tall.height(), 65520);
}

TEST(InsertRemove, Columns)
{
    PictolImage src = imgtest::indexed(6, 2, {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15}, 16);
    // The rules are those for rows: removing all six columns leaves the last one, 9 at 2 takes
    // only four, insertion at the width 6 appends and 7 does nothing. Values in the second row are
    // ten higher, so a mix-up between rows would show.
    struct Case {
        int count, position;
        bool insert;
        std::vector<unsigned> out;
    } cases[] = {
        {6, 0, false, {5, 15}},
        {9, 2, false, {0, 1, 10, 11}},
        {2, 1, false, {0, 3, 4, 5, 10, 13, 14, 15}},
        {2, 6, true, {0, 1, 2, 3, 4, 5, 9, 9, 10, 11, 12, 13, 14, 15, 9, 9}},
        {1, 0, true, {9, 0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15}},
        {1, 7, true, {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case &c : cases) {
        PictolImage img = src.copy();
        src.copyInfoTo(&img);
        PictolImageUtil::insertRemovePixelsHorz(img, c.count, c.position, 9, 0, c.insert, false, nullptr);
        EXPECT_EQ(imgtest::values(img), c.out) << c.count << " at " << c.position;
    }
    // Restore: count pixels per row, row after row.
    PictolImage img = src.copy();
    // The block holds columns 2 and 3 of the first row, then those of the second, with nothing
    // between them. It is only as wide as the removed part, unlike the image's own rows.
    const uint8 saved[4] = {2, 3, 12, 13};
    PictolImageUtil::insertRemovePixelsHorz(img, 2, 2, 0, 0, false, false, nullptr);
    PictolImageUtil::insertRemovePixelsHorz(img, 2, 2, 0, 0, true, true, saved);
    EXPECT_EQ(imgtest::values(img), imgtest::values(src));
    PictolImage rgb = imgtest::rgb(1, 2, {qRgb(1, 1, 1), qRgb(2, 2, 2)});
    PictolImageUtil::insertRemovePixelsHorz(rgb, 1, 1, 0, qRgb(5, 6, 7), true, false, nullptr);
    EXPECT_EQ(imgtest::values(rgb), (std::vector<unsigned>{0xff010101, 0xff050607, 0xff020202, 0xff050607}));
    // The width is already at the limit, so even one more column is refused and the image stays as
    // it was.
    PictolImage wide = imgtest::indexed(65520, 1, {}, 2);
    PictolImageUtil::insertRemovePixelsHorz(wide, 1, 0, 1, 0, true, false, nullptr);
    EXPECT_EQ(wide.width(), 65520);
}

TEST(TextStrips, TextColoursWithAndWithoutAntialias)
{
    const QRgb bg = qRgb(250, 240, 10), ink = qRgb(20, 30, 200);
    PictolImage plain;
    textToImage(plain, 120, 30, testFont(20), "Weft 42", bg, ink, false);
    ASSERT_EQ(plain.type(), kRgb);
    ASSERT_EQ(plain.width(), 120);
    std::set<unsigned> colours;
    for (unsigned v : imgtest::values(plain)) colours.insert(v);
    // Comparing whole sets demands both that no third colour occurs and that the ink was drawn at
    // all; an empty strip would fail.
    EXPECT_EQ(colours, (std::set<unsigned>{bg, ink}));

    PictolImage smooth;
    // The font is much taller than the strip, yet the result must keep the requested 120 x 30. The
    // font itself asks for no antialiasing, so the shades counted below have to come from the last
    // argument.
    textToImage(smooth, 120, 30, testFont(80), "Weft 42", bg, ink, true);
    ASSERT_EQ(smooth.width(), 120);
    ASSERT_EQ(smooth.height(), 30);
    colours.clear();
    for (unsigned v : imgtest::values(smooth)) colours.insert(v & 0xffffff);
    EXPECT_GT(colours.size(), 4u);
    EXPECT_TRUE(colours.count(bg & 0xffffff));
    for (unsigned v : colours) {  // every shade lies between the two colours
        EXPECT_GE(qRed(v), 20);
        EXPECT_LE(qRed(v), 250);
    }
    PictolImage bw;
    textToImageBlackOnWhite(bw, 60, 20, testFont(14), "Aa", false);
    colours.clear();
    for (unsigned v : imgtest::values(bw)) colours.insert(v);
    EXPECT_EQ(colours, (std::set<unsigned>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));

    PictolImage two = imgtest::indexed(4, 4, {}, 2);
    // A bitmap whose size differs from the requested 4 x 4 is refused, and so is a null pixmap.
    // Both are reported by the return value.
    EXPECT_FALSE(bitmapToImage(QBitmap(3, 4), two, 0, 4, 4, 1));
    EXPECT_FALSE(bitmapToImage(QPixmap(), two, 0, 4, 4, 1));
}

TEST(TextStrips, ColourUsageStrip)
{
    // Colour 2 used most, then 0, then 1.
    PictolImage img = imgtest::indexed(10, 10, {}, 3);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 90));
    img.setColor(2, qRgb(200, 0, 0));
    // Index 2 gets 50 pixels, index 0 gets 30 and index 1 gets 20, so the order by use differs
    // from the order in the table.
    for (int i = 0; i < 100; ++i) img.bits()[i] = uint8(i < 50 ? 2 : i < 80 ? 0 : 1);
    PictolImage strip;
    colorUsageStrip(strip, 100, 40, testFont(9), img);
    ASSERT_EQ(strip.width(), 100);
    ASSERT_EQ(strip.height(), 40);
    // The blocks have equal widths whatever the counts: 100 / 3 gives 33 columns each, and the
    // last block also takes the remainder, columns 66 to 99. The counts decide only the order.
    EXPECT_EQ(strip.pixel(0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(strip.pixel(32, 0), qRgb(200, 0, 0));
    EXPECT_EQ(strip.pixel(33, 0), qRgb(255, 255, 255));
    EXPECT_EQ(strip.pixel(65, 0), qRgb(255, 255, 255));
    EXPECT_EQ(strip.pixel(66, 0), qRgb(0, 0, 90));
    EXPECT_EQ(strip.pixel(99, 39), qRgb(0, 0, 90));
    // The white block's text is black, the dark ones' white.
    std::set<unsigned> inWhite, inBlue;
    for (int y = 0; y < 40; ++y) {
        for (int x = 33; x < 66; ++x) inWhite.insert(strip.pixel(x, y));
        for (int x = 66; x < 100; ++x) inBlue.insert(strip.pixel(x, y));
    }
    EXPECT_EQ(inWhite, (std::set<unsigned>{qRgb(255, 255, 255), qRgb(0, 0, 0)}));
    EXPECT_EQ(inBlue, (std::set<unsigned>{qRgb(0, 0, 90), qRgb(255, 255, 255)}));

    // No colours: the strip stays black (no division by zero).
    PictolImage none = imgtest::indexed(4, 4, {}, 0);
    colorUsageStrip(strip, 50, 10, testFont(9), none);
    ASSERT_EQ(strip.width(), 50);
    for (unsigned v : imgtest::values(strip)) ASSERT_EQ(v, qRgb(0, 0, 0));
}

TEST(Utilities, MostUsedNearestAndLineArt)
{
    // Index 4 occurs five times, index 1 three times and index 7 once. Both results are colours
    // from the table, not indexes.
    PictolImage img = imgtest::indexed(3, 3, {4, 4, 1, 4, 1, 4, 7, 4, 1}, 8);
    QRgb most = 0, second = 0;
    ASSERT_TRUE(twoMostUsedColors(img, &most, &second));
    EXPECT_EQ(most, img.color(4));
    EXPECT_EQ(second, img.color(1));
    EXPECT_FALSE(twoMostUsedColors(imgtest::rgb(1, 1, {0}), &most, &second));

    const QRgb table[4] = {qRgb(0, 0, 0), qRgb(10, 0, 0), qRgb(0, 10, 0), qRgb(200, 200, 200)};
    const int list[3] = {3, 2, 1};
    // Entries 1 and 2 are both at squared distance 25 + 25 = 50, and 2 comes earlier in the list.
    // Black is just as near but not listed, so it isn't considered. The result is the table index,
    // not the position in the list; without a usable list it is 0.
    EXPECT_EQ(nearestColorIndex(qRgb(5, 5, 0), list, 3, table), 2);  // tie: the first listed
    EXPECT_EQ(nearestColorIndex(qRgb(190, 200, 200), list, 3, table), 3);
    EXPECT_EQ(nearestColorIndex(qRgb(1, 1, 1), nullptr, 3, table), 0);
    EXPECT_EQ(nearestColorIndex(qRgb(1, 1, 1), list, 0, table), 0);

    // A bar three pixels high becomes a one-pixel line of index 1 on 0.
    PictolImage rgb;
    rgb.create(30, 9, 24);
    rgb.fill(qRgb(255, 255, 255));
    // The bar covers rows 3 to 5 and columns 4 to 25. Thinning must leave its middle row, 4, at
    // full length, so the ends may not be eaten away.
    for (int y = 3; y < 6; ++y)
        for (int x = 4; x < 26; ++x) rgb.setRgbPixel(x, y, 10, 10, 10);
    rgb.setRgbPixel(1, 1, 252, 252, 252);  // distance 27: background
    PictolImage art;
    lineArtFromRgb(art, rgb, qRgb(255, 255, 255), qRgb(0, 0, 0));
    ASSERT_EQ(art.type(), kIndexed);
    EXPECT_EQ(art.colorCount(), 2);
    EXPECT_EQ(art.color(1), qRgb(0, 0, 0));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(art.pixelIndex(x, y), y == 4 && x >= 4 && x < 26 ? 1 : 0) << x << "," << y;
    // Only RGB sources are accepted. For an indexed one the target is emptied, although it still
    // held the result of the call before.
    lineArtFromRgb(art, img, 0, 0);
    EXPECT_TRUE(art.isNull());
}

TEST(Utilities, SelectionMask)
{
    PictolImage img = imgtest::indexed(12, 6, {}, 8);
    img.setPixelIndex(7, 3, 5);
    QRect rect;
    QImage m = colorSelectionMask(img, 5, nullptr, &rect);
    EXPECT_EQ(rect, QRect(7, 3, 1, 1));
    ASSERT_EQ(m.size(), QSize(1, 1));
    EXPECT_EQ(imgtest::maskRows(m), (std::vector<std::string>{"#"}));

    img.setPixelIndex(2, 1, 6);
    img.setPixelIndex(9, 4, 6);
    // When a table is given it decides alone and the index argument is ignored: index 0 fills most
    // of the image but isn't selected. The marked pixels (2,1), (7,3) and (9,4) give a width of 9
    // - 2 + 1 = 8 and a height of 4. The mask counts from the rectangle's corner, so (7,3) is
    // found at (5,2).
    uint8 sel[256] = {};
    sel[5] = sel[6] = 1;
    m = colorSelectionMask(img, 0, sel, &rect);
    EXPECT_EQ(rect, QRect(2, 1, 8, 4));
    EXPECT_EQ(imgtest::maskRows(m), (std::vector<std::string>{"#.......", "........", ".....#..", ".......#"}));

    m = colorSelectionMask(img, 3, nullptr, &rect);
    EXPECT_TRUE(m.isNull());
    EXPECT_TRUE(rect.isEmpty());
    // The rectangle is preset to show the difference between two null results: a colour that isn't
    // found empties it, while an RGB image leaves it untouched.
    rect = QRect(1, 2, 3, 4);
    EXPECT_TRUE(colorSelectionMask(imgtest::rgb(2, 2, {0, 0, 0, 0}), 0, nullptr, &rect).isNull());
    EXPECT_EQ(rect, QRect(1, 2, 3, 4));
}

TEST(Utilities, IndexedTransform)
{
    PictolImage src = imgtest::indexed(12, 10, {}, 4);
    // This makes blocks of 4 x 5 pixels: indexes 0, 1, 2 in the upper half and 1, 2, 3 in the
    // lower. Each block is wide enough to have inner pixels whose neighbours all share one index.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) src.setPixelIndex(x, y, (x / 4 + y / 5) % 4);
    PictolImage smooth = src.copy();
    src.copyInfoTo(&smooth);
    ASSERT_TRUE(smooth.convertTo(2));
    PictolImage out;
    indexedTransform(out, src, smooth, 0, 12, 10, false, false, nullptr);
    ASSERT_EQ(out.type(), kIndexed);
    EXPECT_EQ(imgtest::values(out), imgtest::values(src));

    // Edges follow the smooth image: a pixel whose smooth colour is nearer a neighbour's index takes it.
    smooth.setRgbPixel(4, 2, qRed(src.color(0)), qGreen(src.color(0)), qBlue(src.color(0)));
    indexedTransform(out, src, smooth, 0, 12, 10, false, false, nullptr);
    EXPECT_EQ(out.pixelIndex(4, 2), 0);
    EXPECT_EQ(out.pixelIndex(6, 2), 1);  // its nine neighbours hold only index 1

    // Turned: the mask of the pixels inside the turned image comes back.
    QImage mask;
    // The smooth image and the indexed transform are given the same angle, since the two must line
    // up pixel by pixel. The output takes the size of the turned smooth image, though 12 and 10
    // are passed again.
    PictolImage turnedSmooth = smooth.rotated(30, false, false, nullptr);
    indexedTransform(out, src, turnedSmooth, 30, 12, 10, false, true, &mask);
    EXPECT_EQ(out.rect().size(), turnedSmooth.rect().size());
    EXPECT_EQ(mask.size(), QSize(out.width(), out.height()));

    // As line art: the two most used colours of the source.
    PictolImage art;
    // Indexes 1 and 2 each fill two blocks, 40 pixels, against 20 for 0 and 3, so they are the two
    // most used. The result's table shrinks from four colours to two.
    indexedTransform(art, src, smooth, 0, 12, 10, true, false, nullptr);
    ASSERT_EQ(art.type(), kIndexed);
    EXPECT_EQ(art.colorCount(), 2);
}

}  // namespace
