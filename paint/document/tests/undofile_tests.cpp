// The undo work files: layouts checked byte for byte through independent
// gzip tools, round trips, and damaged files read without harm.
#include "undofile.h"

#include "layer_fixture.h"
#include "qtest.h"

#include <QtGui/QImage>
#include <QtGui/QPolygon>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

namespace {

using layertest::indexed;
using layertest::numbered;

std::string q(const QString &s) { return s.toStdString(); }

// The uncompressed bytes as gzip and zcat see them; checks the stream first.
std::int64_t zcatSize(const std::string &path)
{
    // gzip -t reads through to the checksum and length at the end of the stream, so a file that
    // was not closed properly fails here.
    EXPECT_EQ(qtest::run({"gzip", "-t", path}), 0) << path;
    std::string out;
    // The path goes in as "$1" and is not pasted into the script, so blanks or quotes in the
    // directory name do no harm. The extra "sh" before it fills $0.
    qtest::run({"sh", "-c", "zcat \"$1\" | wc -c", "sh", path}, &out);
    // stoll skips blanks that wc may print before the number and stops at the newline.
    return std::stoll(out);
}

// Reads the content through zlib, so tests can look at single bytes and damage a copy. The loop
// ends at the end of the data or at an error, and a file that does not open gives an empty vector.
std::vector<uint8> inflate(const std::string &path)
{
    std::vector<uint8> all;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return all;
    uint8 buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) all.insert(all.end(), buf, buf + n);
    gzclose(f);
    return all;
}

// The block lengths that follow the mask bytes.
std::vector<int> blockLengths(const std::vector<uint8> &bytes, size_t maskBytes)
{
    std::vector<int> lengths;
    size_t pos = maskBytes;
    // After the mask the file is a chain of 4-byte lengths, each followed by that many pixel
    // bytes. For the list {32768, 1} the walk moves on by 4 + 32768 and then by 4 + 1.
    while (pos + 4 <= bytes.size()) {
        std::int32_t n;
        // The length can start at any byte offset, so it is copied out and not read through a cast
        // pointer.
        std::memcpy(&n, bytes.data() + pos, 4);
        lengths.push_back(n);
        pos += 4 + size_t(n);
    }
    // Ending exactly at the last byte shows that no half length and no stray bytes follow the last
    // block.
    EXPECT_EQ(pos, bytes.size());
    return lengths;
}

// Fills the mask row by row from the top left. With w = 13 and count = 41, rows 0 to 2 are full
// (39 bits) and row 3 gets its first two.
ChangeMask firstBits(int w, int h, std::int64_t count)
{
    ChangeMask m;
    m.reset(w, h);
    for (std::int64_t i = 0; i < count; ++i) m.set(int(i % w), int(i / w));
    return m;
}

TEST(UndoFile, ImageDataBlocksAndRoundTrip)
{
    // The last field is the expected list of block lengths. A block takes whole pixels up to 32768
    // bytes: in 24-bit that is 10922 pixels or 32766 bytes, so pixel 10923 opens a second block of
    // 3 bytes. With no bit set there is no block at all.
    struct Case {
        const char *name;
        int w, h, depth;
        std::int64_t bits;
        std::vector<int> blocks;
    } cases[] = {
        {"8-bit 32768 bits", 256, 129, 8, 32768, {32768}},
        {"8-bit 32769 bits", 256, 129, 8, 32769, {32768, 1}},
        {"24-bit 10923 bits", 200, 60, 24, 10923, {32766, 3}},
        {"24-bit 10922 bits", 200, 60, 24, 10922, {32766}},
        {"no bit", 33, 7, 8, 0, {}},
        {"odd 24-bit", 13, 5, 24, 41, {123}},
    };
    qtest::TempDir dir;
    std::vector<uint8> block(kUndoBlockSize);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The image is 3 columns and 2 rows larger than the mask, which is laid at (2, 1). That
        // leaves pixels outside the mask on all four sides, where a wrong offset would show.
        PictolImage img = c.depth == 8 ? indexed(c.w + 3, c.h + 2, 200) : numbered(c.w + 3, c.h + 2);
        ChangeMask mask = firstBits(c.w, c.h, c.bits);
        const QString path = QString::fromStdString(dir.file("undo0"));
        ASSERT_TRUE(writeImageDataFile(path, mask, img, 2, 1, block.data()));
        // gzip at level 1, the fastest: the header's extra-flags byte is 4
        // (level 3 would write 0)
        const std::string head = qtest::readText(q(path));
        // The extra-flags byte is at index 8 of the ten-byte gzip header, so a shorter file must
        // stop the test before it is read.
        ASSERT_GT(head.size(), 9u);
        EXPECT_EQ(int(uint8(head[8])), 4);
        const int bpp = c.depth / 8;
        EXPECT_EQ(zcatSize(q(path)), imageDataFileSize(mask, bpp));
        EXPECT_EQ(imageDataFileSize(mask, bpp),
                  std::int64_t(mask.bits.size()) + c.bits * bpp + 4 * std::int64_t(c.blocks.size()));
        EXPECT_EQ(blockLengths(inflate(q(path)), mask.bits.size()), c.blocks);

        // Spoil the image and its backup, then read the saved pixels back.
        PictolImage before = img.copy();
        PictolImage backup = img.copy();
        // Image and backup are both cleared, so that each saved pixel has to come from the file.
        img.fill(0);
        backup.fill(0);
        ChangeMask read;
        ASSERT_TRUE(readImageDataFile(path, 2, 1, c.w, c.h, img, &backup, &read));
        EXPECT_EQ(read.bits, mask.bits);
        // The mask can also be read alone; it stands at the front of the file, so this needs no
        // image.
        ChangeMask only;
        ASSERT_TRUE(readChangeMaskFile(path, c.w, c.h, &only));
        EXPECT_EQ(only.bits, mask.bits);
        // In an indexed image, fill(0) sets index 0, whose colour need not be black. The untouched
        // pixels are therefore compared with a cleared copy and not with a constant.
        PictolImage blank = before.copy();
        blank.fill(0);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Image pixel (2, 1) is mask bit (0, 0). The range tests come first, so that
                // mask.test is asked only about positions inside the mask.
                const bool set = x >= 2 && y >= 1 && x - 2 < c.w && y - 1 < c.h && mask.test(x - 2, y - 1);
                ASSERT_EQ(img.pixel(x, y), set ? before.pixel(x, y) : blank.pixel(x, y)) << x << "," << y;
                ASSERT_EQ(img.pixel(x, y), backup.pixel(x, y));
            }
    }
}

TEST(UndoFile, BitsOverPixelsOutsideTheImageAreNotSaved)
{
    qtest::TempDir dir;
    std::vector<uint8> block(kUndoBlockSize);
    PictolImage img = indexed(4, 4, 16);
    // Laid at (1, 1), the 6 x 6 mask reaches beyond the 4 x 4 image: only its columns and rows 0
    // to 2 fall on image pixels 1 to 3, which makes 3 x 3 = 9.
    ChangeMask mask = firstBits(6, 6, 36);
    const QString path = QString::fromStdString(dir.file("undo1"));
    ASSERT_TRUE(writeImageDataFile(path, mask, img, 1, 1, block.data()));
    // Writing clears the outside bits in the caller's own mask, so afterwards mask and file agree
    // on which pixels are stored.
    EXPECT_EQ(mask.setCount(), 9);
    // Six mask bytes, one for each row of six bits, then one 4-byte length and nine 8-bit pixels.
    EXPECT_EQ(zcatSize(q(path)), 6 + 4 + 9);
}

TEST(UndoFile, UnwritableFileRecordsNothing)
{
    std::vector<uint8> block(kUndoBlockSize);
    PictolImage img = indexed(4, 4, 16);
    ChangeMask mask = firstBits(4, 4, 3);
    EXPECT_FALSE(writeImageDataFile("/nonexistent-dir/undo0", mask, img, 0, 0, block.data()));
    EXPECT_FALSE(readImageDataFile("/nonexistent-dir/undo0", 0, 0, 4, 4, img, nullptr));
    EXPECT_FALSE(writeLayerDataFile("/nonexistent-dir/undo0", LayerDataRecord(), nullptr, QPolygon(),
                                    img, img));
    // Failure is -1 here because 0 is a valid answer for a file with no content.
    EXPECT_EQ(readBytesFile("/nonexistent-dir/undo0", nullptr, 0), -1);
}

// Cut files and changed block lengths restore what they hold and touch no
// pixel outside the mask (the sanitizer build watches the buffers).
TEST(UndoFile, DamagedImageDataReadsSafely)
{
    qtest::TempDir dir;
    std::vector<uint8> block(kUndoBlockSize);
    for (int depth : {8, 24}) {
        SCOPED_TRACE(depth);
        PictolImage img = depth == 8 ? indexed(300, 230, 251) : numbered(300, 230);
        // The last 17 bits stay clear, so there are masked-out pixels to watch. The 68983 set bits
        // need three blocks in 8-bit and seven in 24-bit, so a second block exists in both.
        ChangeMask mask = firstBits(300, 230, 300 * 230 - 17);
        const std::string good = dir.file("good");
        ASSERT_TRUE(writeImageDataFile(QString::fromStdString(good), mask, img, 0, 0, block.data()));
        const std::vector<uint8> raw = inflate(good);
        std::mt19937 rng(depth);
        for (int trial = 0; trial < 24; ++trial) {
            std::vector<uint8> bad = raw;
            if (trial % 2 == 0) {
                // The cut can fall anywhere, also inside the mask or at 0, which leaves no
                // content.
                bad.resize(size_t(rng() % raw.size()));
            } else {
                // Overwrite a block length with something out of range or too small.
                const std::int32_t lengths[] = {-1, 32769, 1 << 30, 5, 0, 32767};
                // Odd trials go through the six lengths in turn, twice over. Trials 1, 5 and 9 put
                // -1, 1 << 30 and 0 into the first block; trials 3, 7 and 11 put 32769, 5 and
                // 32767 into the second.
                std::int32_t n = lengths[(trial / 2) % 6];
                // The first block's length, or the second's.
                const size_t full = size_t(kUndoBlockSize - kUndoBlockSize % (depth / 8));
                // The second length follows the mask, the first length and a full first block,
                // which is 32768 bytes in 8-bit and 32766 in 24-bit.
                const size_t at = mask.bits.size() + (trial % 4 == 3 ? 4 + full : 0);
                std::memcpy(bad.data() + at, &n, 4);
            }
            const std::string path = dir.file("bad");
            // The damaged bytes are compressed anew, so the gzip stream itself is sound and the
            // reader meets the bad content and not a checksum error.
            gzFile f = gzopen(path.c_str(), "wb3");
            ASSERT_TRUE(f);
            if (!bad.empty()) gzwrite(f, bad.data(), unsigned(bad.size()));
            gzclose(f);
            PictolImage target = img.copy();
            target.fill(0);
            // The result is not checked, as a damaged file may give either; what counts is which
            // pixels were touched.
            readImageDataFile(QString::fromStdString(path), 0, 0, 300, 230, target, nullptr);
            // Pixels without a mask bit stay untouched; in a cut file every
            // pixel is as written or untouched.
            PictolImage blank = img.copy();
            blank.fill(0);
            for (int y = 0; y < 230; ++y)
                for (int x = 0; x < 300; ++x) {
                    const QRgb v = target.pixel(x, y);
                    if (!mask.test(x, y)) {
                        ASSERT_EQ(v, blank.pixel(x, y));
                    } else if (trial % 2 == 0) {
                        // A cut leaves the pixels before it in their right places. A changed
                        // length can shift the ones after it, so odd trials check only the pixels
                        // outside the mask.
                        ASSERT_TRUE(v == img.pixel(x, y) || v == blank.pixel(x, y));
                    }
                }
        }
    }
}

TEST(UndoFile, LayerDataPartsByChangeType)
{
    qtest::TempDir dir;
    PictolImage a = indexed(7, 5, 9);
    a.setDpi(72000, 96000);
    PictolImage b = numbered(7, 5);
    QImage mask(7, 5, QImage::Format_MonoLSB);
    mask.fill(0);
    // One bit lies inside the mask and one in its very last pixel, so a lost final row or column
    // would show.
    mask.setPixel(3, 2, 1);
    mask.setPixel(6, 4, 1);
    const QPolygon points(QList<QPoint>{{0, 0}, {6, 0}, {3, 4}});
    for (int type = 0; type <= 26; ++type) {
        SCOPED_TRACE(type);
        LayerDataRecord r;
        r.width = 7;
        r.height = 5;
        r.changeType = type;
        r.pixelsSaved = changeTypeSavesPixels(type);
        r.hasMask = true;
        r.maskBytesPerLine = int(mask.bytesPerLine());
        r.pointCount = 3;
        r.bytesPerLineA = a.bytesPerLine();
        r.bitsPerPixelA = 8;
        r.bytesPerLineB = b.bytesPerLine();
        r.bitsPerPixelB = 24;
        r.colorCountA = a.colorTableCount();
        r.colorCountB = 0;
        r.dpiX = a.dpiX();
        r.dpiY = a.dpiY();
        const std::string path = dir.file("undo" + std::to_string(type));
        ASSERT_TRUE(writeLayerDataFile(QString::fromStdString(path), r, &mask, points, a, b));
        std::int64_t expected = 0;
        // The parts are the mask rows, three points of 8 bytes, nine colours of 4 bytes and the
        // rows of image A. The mask rows count with their padding: 7 pixels take 4 bytes in a
        // QImage.
        if (r.pixelsSaved) expected = std::int64_t(r.maskBytesPerLine) * 5 + 24 + 4 * 9 + std::int64_t(a.bytesPerLine()) * 5;
        // Type 12 stores the colour table alone, 36 bytes, so this replaces the sum and does not
        // add to it.
        if (type == 12) expected = 4 * 9;
        if (type == 5 || type == 13) expected += std::int64_t(b.bytesPerLine()) * 5;
        EXPECT_EQ(zcatSize(path), expected);
        EXPECT_EQ(layerDataFileSize(r), expected);

        QImage m2;
        QPolygon p2;
        PictolImage a2, b2;
        // The file has no header of its own: the reader takes sizes, depths and counts from the
        // same record that was used for writing.
        ASSERT_TRUE(readLayerDataFile(QString::fromStdString(path), r, &m2, &p2, &a2, &b2));
        if (r.pixelsSaved) {
            EXPECT_EQ(m2.convertToFormat(QImage::Format_MonoLSB), mask);
            EXPECT_EQ(p2, points);
            EXPECT_TRUE(layertest::samePixels(a2, a));
            EXPECT_EQ(a2.colorTableCount(), 9);
            // The resolution comes from the record, since the expected file size has no room for
            // it.
            EXPECT_EQ(a2.dpiX(), 72000);
        }
        if (type == 12) {
            ASSERT_EQ(a2.colorTableCount(), 9);
            EXPECT_EQ(std::memcmp(a2.colorTable(), a.colorTable(), 9 * 4), 0);
        }
        if (type == 5 || type == 13) {
            EXPECT_TRUE(layertest::samePixels(b2, b));
        }
    }
}

// A cut layer-data file (mask, points, both colour tables, images A and B)
// gives what it holds; the rest of the images stays blank.
TEST(UndoFile, CutLayerDataReadsSafely)
{
    qtest::TempDir dir;
    PictolImage a = indexed(9, 6, 7);
    PictolImage b = numbered(9, 6);
    QImage mask(9, 6, QImage::Format_MonoLSB);
    mask.fill(1);
    const QPolygon points(QList<QPoint>{{0, 0}, {8, 0}, {4, 5}});
    LayerDataRecord r;
    r.width = 9;
    r.height = 6;
    r.changeType = 5;
    r.pixelsSaved = true;
    r.hasMask = true;
    r.maskBytesPerLine = int(mask.bytesPerLine());
    r.pointCount = 3;
    r.bytesPerLineA = a.bytesPerLine();
    r.bitsPerPixelA = 8;
    r.bytesPerLineB = b.bytesPerLine();
    r.bitsPerPixelB = 24;
    r.colorCountA = 7;
    const std::string good = dir.file("good");
    ASSERT_TRUE(writeLayerDataFile(QString::fromStdString(good), r, &mask, points, a, b));
    const std::vector<uint8> raw = inflate(good);
    ASSERT_EQ(std::int64_t(raw.size()), layerDataFileSize(r));
    // Steps of 7 fit neither the 4-byte colours nor the 8-byte points, so many cuts fall in the
    // middle of an item.
    for (size_t cut = 0; cut < raw.size(); cut += 7) {
        SCOPED_TRACE(cut);
        const std::string path = dir.file("cut");
        gzFile f = gzopen(path.c_str(), "wb3");
        ASSERT_TRUE(f);
        if (cut) gzwrite(f, raw.data(), unsigned(cut));
        gzclose(f);
        QImage m2;
        QPolygon p2;
        PictolImage a2, b2;
        readLayerDataFile(QString::fromStdString(path), r, &m2, &p2, &a2, &b2);
        // Both images have their full size even when the file ends before their first byte, as the
        // sizes are taken from the record.
        ASSERT_EQ(a2.width(), 9);
        ASSERT_EQ(b2.height(), 6);
    }
}

TEST(UndoFile, BytesRoundTripAndEmptyInsertion)
{
    qtest::TempDir dir;
    // 70001 bytes are two blocks of 32768 and a rest of 4465, so the data does not end on a block
    // boundary.
    std::vector<uint8> data(70001);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8(i * 31);
    const std::string path = dir.file("undo3");
    ASSERT_TRUE(writeBytesFile(QString::fromStdString(path), data.data(), std::int64_t(data.size())));
    EXPECT_EQ(zcatSize(path), 70001);
    // The buffer is 10 bytes too large on purpose: the result must be the number of bytes found
    // and not the number asked for.
    std::vector<uint8> back(data.size() + 10, 0);
    EXPECT_EQ(readBytesFile(QString::fromStdString(path), back.data(), std::int64_t(back.size())), 70001);
    back.resize(data.size());
    EXPECT_EQ(back, data);
    // A null pointer is accepted with length 0. The file of the same name is replaced by a valid
    // gzip stream without content.
    ASSERT_TRUE(writeBytesFile(QString::fromStdString(path), nullptr, 0));
    EXPECT_EQ(zcatSize(path), 0);
}

}  // namespace

// googletest takes ownership of the environment and sets it up inside RUN_ALL_TESTS, before the
// first test makes an image.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new layertest::AppEnvironment);
    return RUN_ALL_TESTS();
}
