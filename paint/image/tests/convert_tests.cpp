// Pixel-type conversion and load normalisation.
#include "imgtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace imgtest;

// The weights 305, 510 and 205 add up to 1020 rather than 1024, so white comes out as 254. The two
// kinds of source round differently: palette entries get 512 added before the shift, 24-bit pixels
// are simply cut off. That is why red is 76 in the first half and 75 in the second, and the two
// expectations must not be made equal.
TEST(Convert, GreyWeightsSumTo1020)
{
    PictolImage a = indexed(1, 1, {0}, 3);
    a.colorTable()[0] = qRgb(255, 255, 255);
    a.colorTable()[1] = qRgb(255, 0, 0);
    a.colorTable()[2] = qRgb(0, 0, 255);
    ASSERT_TRUE(a.convertTo(3));
    EXPECT_EQ(a.colorTable()[0], qRgb(254, 254, 254));  // (1020 * 255 + 512) >> 10
    EXPECT_EQ(a.colorTable()[1], qRgb(76, 76, 76));     // (305 * 255 + 512) >> 10
    EXPECT_EQ(a.colorTable()[2], qRgb(51, 51, 51));     // (205 * 255 + 512) >> 10

    // The pixel order differs from the order of the grey levels, so the remapping shows: white,
    // black, green and red become 254, 0, 127 and 75, which sit at 3, 0, 2 and 1 in the ascending
    // table. File name and dpi are set to check that they outlive the change of type.
    PictolImage c = rgb(4, 1, {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 255, 0), qRgb(255, 0, 0)});
    c.setFileName("x.png");
    c.setDpi(72000, 36000);
    ASSERT_TRUE(c.convertTo(3));
    EXPECT_EQ(c.type(), 1);
    EXPECT_EQ(c.colorTableCount(), 4);  // only the grey levels that occur, ascending
    EXPECT_EQ(c.colorTable()[0], qRgb(0, 0, 0));
    EXPECT_EQ(c.colorTable()[1], qRgb(75, 75, 75));     // 305 * 255 >> 10 = 75.95, truncated (76 above)
    EXPECT_EQ(c.colorTable()[2], qRgb(127, 127, 127));  // 510 * 255 >> 10, truncated
    EXPECT_EQ(c.colorTable()[3], qRgb(254, 254, 254));
    EXPECT_EQ(values(c), (std::vector<unsigned>{3, 0, 2, 1}));
    EXPECT_EQ(c.fileName(), "x.png");
    EXPECT_EQ(c.dpiY(), 36000);
}

TEST(Convert, SameTypeKeepsStoreAndOtherHandlesKeepOld)
{
    // Copying a handle shares the store. Converting to the type already held must leave that
    // sharing alone, while a real conversion has to give the handle a store of its own; `other`
    // then still has the old colour table against which pixel 1 is checked.
    PictolImage a = indexed(2, 1, {0, 1}, 2);
    PictolImage other = a;
    ASSERT_TRUE(a.convertTo(1));
    EXPECT_TRUE(a.sharesWith(other));
    ASSERT_TRUE(a.convertTo(2));
    EXPECT_FALSE(a.sharesWith(other));
    EXPECT_EQ(other.type(), 1);
    EXPECT_EQ(a.type(), 2);
    EXPECT_EQ(a.colorTableCount(), 0);
    EXPECT_EQ(a.rgbPixel(1, 0), other.colorTable()[1]);
}

TEST(Convert, RgbToIndexedKeepsFewColoursExactly)
{
    const QRgb cols[5] = {qRgb(1, 2, 3), qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(9, 9, 250), qRgb(255, 255, 255)};
    PictolImage a;
    a.create(7, 5, 24);
    // (x + 2 * y) % 5 puts all five colours into the first row already. Five is far below the
    // limit of 256, so no two may be merged. Colours are compared rather than indices, because the
    // order of the new table is left open.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) a.setPixel(x, y, cols[(x + 2 * y) % 5]);
    const PictolImage before = a.copy();
    ASSERT_TRUE(a.convertTo(1, nullptr, 256, 0, false));
    EXPECT_EQ(a.type(), 1);
    EXPECT_EQ(a.colorTableCount(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(a.pixel(x, y), before.rgbPixel(x, y));
}

TEST(Convert, RgbToIndexedKeeps256ColoursAndNoMore)
{
    // 256 different colours at 256: every one kept exactly; one more
    // colour: no more than 256 entries.
    PictolImage a;
    a.create(16, 17, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) a.setRgbPixel(x, y, x * 17, y * 17, 77);
    // The extra row repeats the colour of pixel (0, 0), so there are more pixels but still exactly
    // 256 colours.
    for (int x = 0; x < 16; ++x) a.setRgbPixel(x, 16, 0, 0, 77);
    const PictolImage before = a.copy();
    ASSERT_TRUE(a.convertTo(1, nullptr, 256, 0, false));
    EXPECT_EQ(a.colorTableCount(), 256);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(a.pixel(x, y), before.rgbPixel(x, y)) << x << "," << y;
    PictolImage b = before.copy();
    // This is the 257th colour. The request for 300 entries does not raise the limit, since an
    // index has to fit into 8 bits.
    b.setRgbPixel(3, 16, 1, 2, 3);
    ASSERT_TRUE(b.convertTo(1, nullptr, 300, 0, false));
    EXPECT_EQ(b.colorTableCount(), 256);
}

TEST(Convert, RgbToIndexedPaths)
{
    PictolImage src;
    src.create(16, 16, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) src.setRgbPixel(x, y, x * 16, y * 16, 128);
    const QRgb given[2] = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    // The cases cover a given palette with and without dithering, then a palette computed from the
    // image with dithering, with noise and with neither. A given palette must come back with its
    // size and order kept; a computed one may have fewer entries than asked for.
    struct Case {
        const QRgb *colors;
        int count, noise;
        bool dither;
    } cases[] = {{given, 2, 0, false}, {given, 2, 0, true}, {nullptr, 4, 0, true}, {nullptr, 4, 30, false},
                 {nullptr, 4, 0, false}};
    for (const Case &c : cases) {
        PictolImage a = src.copy();
        ASSERT_TRUE(a.convertTo(1, c.colors, c.count, c.noise, c.dither));
        EXPECT_EQ(a.type(), 1);
        EXPECT_LE(a.colorTableCount(), c.count);
        if (c.colors) {
            EXPECT_EQ(a.colorTableCount(), 2);
            EXPECT_EQ(a.colorTable()[1], given[1]);
        }
        for (unsigned v : values(a)) EXPECT_LT(int(v), a.colorTableCount());
    }
    // A plain nearest mapping onto given colours puts dark pixels on black.
    PictolImage a = src.copy();
    // Pixel (0, 0) is (0, 0, 128), with a squared distance of 16384 to black and 146179 to white,
    // so it takes index 0. Pixel (15, 15) is (240, 240, 128), 131584 from black and 16579 from
    // white, and takes index 1.
    a.convertTo(1, given, 2, 0, false);
    EXPECT_EQ(a.pixelIndex(0, 0), 0);
    EXPECT_EQ(a.pixelIndex(15, 15), 1);
}

TEST(Convert, ExpandBitsMostSignificantFirst)
{
    PictolImage b;
    b.create(9, 1, 1);
    // Nine pixels need a second byte, whose top bit is pixel 8. A set bit becomes index 0, black,
    // and a clear bit index 1, white, hence the 0 at both ends and the 1s between.
    b.bits()[0] = 0x80;
    b.bits()[1] = 0x80;  // pixel 8
    b.setDpi(300000, 200000);
    ASSERT_TRUE(b.expand1BitTo8("Untitled"));
    EXPECT_EQ(b.type(), 1);
    EXPECT_EQ(b.colorTableCount(), 2);
    EXPECT_EQ(b.colorTable()[0], qRgb(0, 0, 0));
    EXPECT_EQ(b.colorTable()[1], qRgb(255, 255, 255));
    EXPECT_EQ(values(b), (std::vector<unsigned>{0, 1, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(b.dpiX(), 300000);
    EXPECT_EQ(b.fileName(), "Untitled");
}

namespace {
// An image as the file loader leaves it: pixels allocated, noPixels still set.
PictolImage loaded(int type, int w, int h, const std::vector<uint8> &bytes)
{
    PictolImage img;
    img.data()->type = type;
    img.data()->width = w;
    img.data()->height = h;
    // EXPECT is used here because the fatal ASSERT macros work only in functions that return void.
    EXPECT_EQ(img.allocatePixels(), 0);
    EXPECT_TRUE(img.isNull());
    if (!bytes.empty()) std::memcpy(img.bits(), bytes.data(), std::min<size_t>(bytes.size(), size_t(img.numBytes())));
    return img;
}
}  // namespace

TEST(Convert, NormalizeLoaded)
{
    // The three rows hold 1, 2 and 3, and the second argument asks for the bottom-up order to be
    // turned round, so the row of 3s comes first. Success also clears the null state that `loaded`
    // left.
    PictolImage up = loaded(2, 1, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3});
    EXPECT_EQ(up.normalizeLoaded(0, true, false), 0);
    EXPECT_FALSE(up.isNull());
    EXPECT_EQ(values(up), (std::vector<unsigned>{qRgb(3, 3, 3), qRgb(2, 2, 2), qRgb(1, 1, 1)}));

    // Two images with the same bytes are normalised with the third argument off and on. Off, the
    // palette shrinks to the colours in use, and indices 10 and 200 become 0 and 1; on, all 256
    // entries and the old indices stay.
    PictolImage idx = loaded(1, 2, 1, {10, 200});
    idx.palette()[10][0] = 10;
    idx.palette()[200][0] = 200;
    PictolImage keep = loaded(1, 2, 1, {10, 200});
    EXPECT_EQ(idx.normalizeLoaded(0, false, false), 0);
    EXPECT_EQ(idx.colorTableCount(), 2);
    EXPECT_EQ(values(idx), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(idx.colorTable()[1], qRgb(200, 0, 0));
    EXPECT_EQ(keep.normalizeLoaded(0, false, true), 0);
    EXPECT_EQ(keep.colorTableCount(), 256);
    EXPECT_EQ(values(keep), (std::vector<unsigned>{10, 200}));

    // Four bytes per pixel become three, so a line of two pixels takes 6 bytes. Alpha 0 turns the
    // pixel white whatever its colour; alpha 255 keeps the colour.
    PictolImage rgba = loaded(7, 2, 1, {10, 20, 30, 0, 10, 20, 30, 255});
    EXPECT_EQ(rgba.normalizeLoaded(0, false, false), 0);
    EXPECT_EQ(rgba.type(), 2);
    EXPECT_EQ(rgba.bytesPerLine(), 6);
    EXPECT_EQ(values(rgba), (std::vector<unsigned>{qRgb(255, 255, 255), qRgb(10, 20, 30)}));

    // 0x40 has just its second bit set, so pixel 1 becomes index 0 and its neighbours index 1.
    PictolImage bits = loaded(0, 3, 1, {0x40});
    bits.setDpi(50000, 50000);
    EXPECT_EQ(bits.normalizeLoaded(0, false, false, "Untitled"), 0);
    EXPECT_EQ(values(bits), (std::vector<unsigned>{1, 0, 1}));
    EXPECT_EQ(bits.dpiX(), 50000);

    // An error code passed in comes back unchanged, and the pixels already allocated are dropped.
    PictolImage bad = loaded(2, 4, 4, {});
    EXPECT_EQ(bad.normalizeLoaded(7, false, false), 7);
    EXPECT_TRUE(bad.isNull());
    EXPECT_EQ(bad.bits(), nullptr);

    // With no buffer, an incoming code of 0 must still end in an error, here 2.
    PictolImage never;  // the buffer was never had
    never.data()->type = 2;
    EXPECT_EQ(never.normalizeLoaded(0, false, false), 2);
    EXPECT_TRUE(never.isNull());
}

TEST(Convert, FlipRows)
{
    // With three rows of two bytes the middle row stays in place. The second call checks that a
    // null buffer is accepted.
    uint8 rows[6] = {1, 2, 3, 4, 5, 6};
    flipRows(rows, 2, 3);
    EXPECT_EQ(std::vector<uint8>(rows, rows + 6), (std::vector<uint8>{5, 6, 3, 4, 1, 2}));
    flipRows(nullptr, 2, 3);
}
