// The image record: sharing, allocation, copies, filling, pending writes.
#include "imgtest.h"

#include <gtest/gtest.h>

using namespace imgtest;

TEST(ImageRecord, HandlesShareWithoutCopyOnWrite)
{
    PictolImage a = indexed(3, 2, {1, 2, 3, 4, 5, 6});
    PictolImage b(a);
    b.setPixelIndex(0, 0, 9);
    EXPECT_EQ(a.pixelIndex(0, 0), 9);
    EXPECT_EQ(a.data()->refCount, 2);
    PictolImage c;
    c = a;
    EXPECT_EQ(a.data()->refCount, 3);
    PictolImage &same = c;
    c = same;  // self assignment keeps the store
    c = b;  // both already share: the store stays alive
    EXPECT_EQ(c.pixelIndex(0, 0), 9);
    EXPECT_EQ(a.data()->refCount, 3);
    {
        PictolImage d(a);
        EXPECT_EQ(a.data()->refCount, 4);
    }
    EXPECT_EQ(a.data()->refCount, 3);
}

TEST(ImageRecord, FreshStoreAndCreate)
{
    PictolImage fresh;
    EXPECT_TRUE(fresh.isNull());
    EXPECT_EQ(fresh.data()->refCount, 1);
    EXPECT_EQ(fresh.bits(), nullptr);
    EXPECT_EQ(fresh.mulX(), 0);

    PictolImage rgb32;
    rgb32.create(5, 3, 32, "Untitled");
    EXPECT_EQ(rgb32.type(), 2);
    EXPECT_EQ(rgb32.depth(), 24);
    EXPECT_EQ(rgb32.bytesPerLine(), 15);
    EXPECT_EQ(rgb32.fileName(), "Untitled");
    EXPECT_EQ(rgb32.dpiX(), 100000);
    EXPECT_EQ(rgb32.dpiY(), 100000);
    EXPECT_EQ(rgb32.mulX(), 1);
    EXPECT_EQ(rgb32.mulY(), 1);
    EXPECT_EQ(rgb32.data()->loadRows, 3);

    PictolImage bits;
    bits.create(13, 2, 1);
    EXPECT_EQ(bits.type(), 0);
    EXPECT_EQ(bits.depth(), 1);
    EXPECT_EQ(bits.bytesPerLine(), 2);
    EXPECT_EQ(bits.numBytes(), 4);

    PictolImage rgba;
    rgba.data()->type = 7;
    EXPECT_EQ(rgba.depth(), 0);
}

// A new image without a title of its own has the default title the program
// sets (the catalogue's), also the indexed image a 1-bit one becomes and a
// 1-bit file's image after loading; a title given wins.
TEST(ImageRecord, NewImagesHaveTheDefaultTitle)
{
    const QString before = defaultImageTitle();
    setDefaultImageTitle(QStringLiteral("Neu"));
    PictolImage plain;
    plain.create(4, 2, 8);
    EXPECT_EQ(plain.fileName(), "Neu");
    PictolImage named;
    named.create(4, 2, 8, QStringLiteral("own.png"));
    EXPECT_EQ(named.fileName(), "own.png");
    PictolImage bits;
    bits.create(9, 1, 1);
    bits.setFileName(QString());
    ASSERT_TRUE(bits.expand1BitTo8());
    EXPECT_EQ(bits.fileName(), "Neu");
    PictolImage loaded;
    loaded.data()->type = 0;
    loaded.data()->width = 3;
    loaded.data()->height = 1;
    ASSERT_EQ(loaded.allocatePixels(), 0);
    EXPECT_EQ(loaded.normalizeLoaded(0, false, false), 0);
    EXPECT_EQ(loaded.fileName(), "Neu");
    // a copy carries its source's name, not the default title
    PictolImage copied = named.copy(0, 0, 2, 2);
    EXPECT_EQ(copied.fileName(), "own.png");
    setDefaultImageTitle(before);
}

TEST(ImageRecord, FailedAllocationGivesNullImage)
{
    // An RGB image near the load limit needs more than 2 GiB per 65519 rows;
    // the byte count is a 64-bit product, so the buffer is either whole or absent.
    PictolImage big;
    big.data()->type = 2;
    big.data()->width = 65519;
    big.data()->height = 65519;
    const int r = big.allocatePixels();
    if (r == 0) {
        EXPECT_EQ(big.numBytes(), int64_t(65519) * 65519 * 3);
        big.scanLine(65518)[3 * 65518 + 2] = 7;  // the last byte is inside the buffer
        big.freePixels();
    } else {
        EXPECT_EQ(r, 2);
        EXPECT_EQ(big.bits(), nullptr);
    }
    PictolImage none;
    none.create(INT32_MAX, INT32_MAX, 24);
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.bits(), nullptr);
    PictolImage empty;
    empty.create(0, 4, 8);
    EXPECT_TRUE(empty.isNull());
}

TEST(ImageRecord, CopiesAreDeepAndCarryAttributes)
{
    PictolImage a = indexed(10, 10, {});
    for (int i = 0; i < 100; ++i) a.setPixelIndex(i % 10, i / 10, i);
    a.data()->colorCount = 100;
    a.syncPaletteFromTable();
    a.computeUsage();
    a.setDpi(300000, 150000);
    a.data()->mulX = 2;
    a.data()->mulY = 3;
    a.setFileName("design.png");
    PictolImage b = a.copy();
    EXPECT_FALSE(b.sharesWith(a));
    EXPECT_EQ(values(b), values(a));
    EXPECT_EQ(b.colorTableCount(), 100);
    EXPECT_EQ(0, memcmp(b.colorTable(), a.colorTable(), 1024));
    EXPECT_EQ(0, memcmp(b.palette(), a.palette(), 768));
    EXPECT_EQ(0, memcmp(b.data()->usageOrder, a.data()->usageOrder, sizeof a.data()->usageOrder));
    EXPECT_EQ(0, memcmp(b.data()->usageCount, a.data()->usageCount, sizeof a.data()->usageCount));
    EXPECT_EQ(b.dpiX(), 300000);
    EXPECT_EQ(b.dpiY(), 150000);
    EXPECT_EQ(b.mulX(), 2);
    EXPECT_EQ(b.mulY(), 3);
    EXPECT_EQ(b.fileName(), "design.png");
    b.setPixelIndex(0, 0, 77);
    EXPECT_EQ(a.pixelIndex(0, 0), 0);

    EXPECT_TRUE(a.copy(0, 0, 0, 5).isNull());
    PictolImage part = a.copy(-2, 0, 4, 1);
    ASSERT_EQ(part.width(), 4);
    EXPECT_EQ(values(part), (std::vector<unsigned>{0, 0, 0, 1}));
    PictolImage past = a.copy(8, 9, 4, 2);  // reaches past the right and bottom edges
    EXPECT_EQ(values(past), (std::vector<unsigned>{98, 99, 0, 0, 0, 0, 0, 0}));

    PictolImage bits;
    bits.create(9, 2, 1);
    bits.bits()[0] = 0xff;
    EXPECT_EQ(bits.copy().bits()[0], 0);

    PictolImage c = rgb(2, 1, {qRgb(1, 2, 3), qRgb(4, 5, 6)});
    EXPECT_EQ(values(c.copy(1, 0, 2, 1)), (std::vector<unsigned>{qRgb(4, 5, 6), qRgb(0, 0, 0)}));
}

TEST(ImageRecord, PixelAccessAndColours)
{
    PictolImage a = indexed(2, 1, {3, 4}, 5);
    EXPECT_EQ(a.pixel(1, 0), a.colorTable()[4]);
    EXPECT_EQ(a.color(5), 0u);
    const QRgb before = a.colorTable()[5];
    a.setColor(5, qRgb(1, 1, 1));
    EXPECT_EQ(a.colorTable()[5], before);
    a.setColor(4, qRgb(1, 1, 1));
    EXPECT_EQ(a.color(4), qRgb(1, 1, 1));
    a.setPixel(0, 0, 0x12345602);
    EXPECT_EQ(a.pixelIndex(0, 0), 2);

    PictolImage c = rgb(1, 1, {0});
    c.setPixel(0, 0, qRgba(10, 20, 30, 0));
    EXPECT_EQ(c.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(qAlpha(c.rgbPixel(0, 0)), 255);
}

TEST(ImageRecord, FillRectClipsAndMasks)
{
    PictolImage a = indexed(20, 2, {});
    a.fillRect(-5, 0, 10, 1, 7);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(a.pixelIndex(x, 0), x < 10 ? 7 : 0) << x;
    a.fillRect(20, 0, 5, 2, 9);
    a.fillRect(0, 2, 5, 2, 9);
    for (unsigned v : values(a)) EXPECT_NE(v, 9u);

    PictolImage c = rgb(4, 2, {});
    const QImage m = mask({"#.#", ".#."});
    c.fillRect(1, 0, 3, 2, qRgb(1, 2, 3), true, &m);
    EXPECT_EQ(values(c), (std::vector<unsigned>{qRgb(0, 0, 0), qRgb(1, 2, 3), qRgb(0, 0, 0), qRgb(1, 2, 3),
                                               qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(1, 2, 3), qRgb(0, 0, 0)}));
    // A mask smaller than the rectangle: positions outside it count as clear.
    const QImage small = mask({"#"});
    c.fill(qRgb(9, 9, 9));
    c.fillRect(0, 0, 4, 2, qRgb(5, 5, 5), true, &small);
    EXPECT_EQ(c.rgbPixel(0, 0), qRgb(5, 5, 5));
    EXPECT_EQ(c.rgbPixel(1, 0), qRgb(9, 9, 9));
    EXPECT_EQ(c.rgbPixel(0, 1), qRgb(9, 9, 9));
}

TEST(ImageRecord, PendingWritesApplyTheMiddleHalf)
{
    PictolImage a = indexed(8, 1, {0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(a.reservePendingWrites(4));
    PictolImageData *d = a.data();
    for (int k = 0; k < 8; ++k) a.setPendingWrite(d->pendingCount++, k, 10 + k);
    a.applyPendingWrites(nullptr, false);
    EXPECT_EQ(values(a), (std::vector<unsigned>{0, 0, 12, 13, 14, 15, 0, 0}));
    ASSERT_EQ(d->pendingCount, 4);
    const int64_t left[4] = {0, 1, 6, 7};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(d->pendingOffsets[k], left[k]);
        EXPECT_EQ(d->pendingValues[k], 10 + left[k]);
    }
    // Protected colours keep their pixels.
    uint8 protect[256] = {};
    a.setPixelIndex(1, 0, 3);
    protect[3] = 1;
    a.applyPendingWrites(protect, true);
    EXPECT_EQ(values(a), (std::vector<unsigned>{10, 3, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(d->pendingCount, 0);
    // A slot beyond the reservation is dropped.
    a.setPendingWrite(8, 0, 99);
    a.freePendingWrites();
    EXPECT_EQ(d->pendingOffsets, nullptr);

    PictolImage c = rgb(2, 1, {0, 0});
    ASSERT_TRUE(c.reservePendingWrites(1));
    c.setPendingWrite(c.data()->pendingCount++, 3, qRgb(7, 8, 9));
    c.applyPendingWrites(nullptr, true);
    EXPECT_EQ(c.rgbPixel(1, 0), qRgb(7, 8, 9));
    c.freePendingWrites();
}

TEST(ImageRecord, PaletteFollowsTable)
{
    PictolImage a = indexed(1, 1, {0}, 2);
    a.palette()[5][0] = 42;
    uint8 *p = a.rgbPalette();
    EXPECT_EQ(p[3], qRed(a.colorTable()[1]));
    EXPECT_EQ(p[15], 42);  // entries at and above colorCount stay
}

// A mask is clear, two-coloured and usable whatever its size: a small one and
// one large enough (16 MB and more) to come from fresh zeroed pages.
TEST(ImageRecord, NewMasksAreClearAtAnySize)
{
    for (const QSize size : {QSize(37, 5), QSize(16387, 8193)}) {
        QImage m = newMaskImage(size.width(), size.height());
        ASSERT_FALSE(m.isNull()) << size.width();
        EXPECT_EQ(m.size(), size);
        EXPECT_EQ(m.format(), QImage::Format_MonoLSB);
        EXPECT_EQ(m.colorTable(), (QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}));
        EXPECT_EQ(m.bytesPerLine() % 4, 0);
        const int w = size.width(), h = size.height();
        for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(w / 2, h / 2), QPoint(w - 1, h - 1)})
            EXPECT_EQ(m.pixelIndex(p), 0) << p.x() << "," << p.y();
        // a copy that is written detaches: the original stays clear
        QImage copy = m;
        copy.setPixel(w - 1, h - 1, 1);
        EXPECT_EQ(copy.pixelIndex(w - 1, h - 1), 1);
        EXPECT_EQ(m.pixelIndex(w - 1, h - 1), 0);
        m.setPixel(0, h - 1, 1);
        EXPECT_EQ(m.pixelIndex(0, h - 1), 1);
        EXPECT_EQ(m.pixelIndex(1, h - 1), 0);
    }
    EXPECT_TRUE(newMaskImage(0, 10).isNull());
}
