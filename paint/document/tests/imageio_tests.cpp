// The image file bridge on files made in the test: the probe's refusals, the
// size limit, the dpi fix-up, the writer chosen by the suffix, the caller's
// image kept as it was, the file-name helpers and the printer table.
#include "imageio.h"
#include "settings.h"

#include "qload.h"
#include "qprint.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

PictolImage indexedImage(int w, int h, int colours)
{
    PictolImage img;
    img.create(w, h, 8);
    QRgb table[256];
    for (int i = 0; i < colours; ++i) table[i] = qRgb((i * 37) & 255, (i * 91) & 255, 255 - i);
    img.setColorTable(table, colours);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, (x + 3 * y) % colours);
    img.syncPaletteFromTable();
    return img;
}

PictolImage rgbImage(int w, int h)
{
    PictolImage img;
    img.create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, (x * 7) & 255, (y * 5) & 255, (x * y) & 255);
    return img;
}

std::string head(const std::string &path, size_t n)
{
    const auto bytes = qtest::readFile(path);
    return std::string(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

}  // namespace

TEST(ImageIO, ProbeRefusesShortMissingAndDirectoryPaths)
{
    qtest::TempDir dir;
    PictolImage img = indexedImage(4, 3, 2);
    ASSERT_TRUE(img.save(QString::fromStdString(dir.file("a.png"))));
    const auto png = qtest::readFile(dir.file("a.png"));
    ASSERT_TRUE(qtest::writeFile(dir.file("seven"), std::vector<uint8_t>(png.begin(), png.begin() + 7)));
    ASSERT_TRUE(qtest::writeFile(dir.file("eight"), std::vector<uint8_t>(png.begin(), png.begin() + 8)));
    PictolImageIO &io = PictolImageIO::instance();
    int w = 0, h = 0, first = 0;
    unsigned char index = 255;
    EXPECT_STREQ(io.probeFile(dir.file("seven").c_str(), &w, &h, &index, &first), "");
    EXPECT_STREQ(io.probeFile((dir.path() + "/").c_str(), &w, &h, &index, &first), "");
    EXPECT_STREQ(io.probeFile(dir.file("missing.png").c_str(), &w, &h, &index, &first), "");
    // Eight bytes are probed: the detector sees the signature.
    index = 255;
    io.probeFile(dir.file("eight").c_str(), &w, &h, &index, &first);
    EXPECT_NE(index, 255);
    w = h = 0;
    EXPECT_STRNE(io.probeFile(dir.file("a.png").c_str(), &w, &h, &index, &first), "");
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);

    // A failed load still names the image after the path.
    PictolImage bad;
    EXPECT_FALSE(bad.load(QString::fromStdString(dir.file("seven"))));
    EXPECT_EQ(bad.fileName(), QString::fromStdString(dir.file("seven")));
}

TEST(ImageIO, SaveKeepsTheCallersImageAndNameOnFailure)
{
    qtest::TempDir dir;
    struct Case {
        const char *name;
        bool indexed;
        const char *magic;
    } cases[] = {
        {"a.JPG", true, "\xff\xd8\xff"},  // suffix without case; indexed stays indexed
        {"b.gif", false, "GIF8"},         // 24-bit stays 24-bit
        {"noSuffix", true, "\x89PNG"},
        {"c.xyz", false, "\x89PNG"},
        {"d.bmp", true, "BM"},
        {"e.tiff", false, "MM"},  // big-endian, as the print library writes TIFF
    };
    for (const Case &c : cases) {
        PictolImage img = c.indexed ? indexedImage(9, 5, 16) : rgbImage(9, 5);
        const PictolImage before = img.copy();
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(img.save(QString::fromStdString(path))) << c.name;
        EXPECT_EQ(head(path, std::strlen(c.magic)), c.magic) << c.name;
        EXPECT_EQ(img.type(), before.type()) << c.name;
        EXPECT_EQ(img.colorTableCount(), before.colorTableCount()) << c.name;
        EXPECT_EQ(std::memcmp(img.bits(), before.bits(), size_t(img.numBytes())), 0) << c.name;
        EXPECT_EQ(img.fileName(), QString::fromStdString(path)) << c.name;
    }
    PictolImage img = rgbImage(4, 4);
    img.setFileName(QStringLiteral("old"));
    EXPECT_FALSE(img.save(QString::fromStdString(dir.file("no/such/dir/x.png"))));
    EXPECT_EQ(img.fileName(), QStringLiteral("old"));
}

// With the built-in settings a saved picture is not writable by others; a
// picture saved over keeps its bits; FIX_WRITE_PERMISSIONS makes it
// everybody's.
TEST(ImageIO, SavedFilesFollowTheUmaskUnlessTheSettingSaysOtherwise)
{
    qtest::TempDir dir;
    restoreBuiltInSettings();
    const mode_t kept = umask(022);
    auto modeOf = [](const std::string &p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000u;
    };
    PictolImage img = indexedImage(6, 4, 8);
    for (const char *name : {"a.png", "a.gif", "a.tif", "a.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_TRUE(img.save(QString::fromStdString(path)));
        EXPECT_EQ(modeOf(path), 0644u);
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        ASSERT_TRUE(img.save(QString::fromStdString(path)));
        EXPECT_EQ(modeOf(path), 0600u);
    }
    const std::string settings = dir.file("settings");
    qtest::writeFile(settings, std::string("#FIX_WRITE_PERMISSIONS=1\n"));
    ASSERT_TRUE(readSettings(QString::fromStdString(settings)));
    ASSERT_TRUE(getFixWritePermissions());
    ASSERT_TRUE(img.save(QString::fromStdString(dir.file("a.png"))));
    EXPECT_EQ(modeOf(dir.file("a.png")), 0666u);
    restoreBuiltInSettings();
    umask(kept);
}

TEST(ImageIO, SizeLimitAndDpiFixUp)
{
    qtest::TempDir dir;
    // Real files whose header gives the size; no pHYs chunk: dpi 0. (Qt
    // keeps its own resolution for a zero one, and it writes the screen's
    // once a GUI application exists: the chunk is taken out of the file.)
    for (int w : {65519, 65520}) {
        QImage q(w, 1, QImage::Format_Grayscale8);
        q.fill(128);
        const std::string file = dir.file("w" + std::to_string(w) + ".png");
        ASSERT_TRUE(q.save(QString::fromStdString(file), "PNG"));
        std::string bytes = qtest::readText(file);
        const size_t chunk = bytes.find("pHYs");
        ASSERT_NE(chunk, std::string::npos);
        bytes.erase(chunk - 4, 4 + 4 + 9 + 4);  // length, type, data, CRC
        ASSERT_TRUE(qtest::writeFile(file, bytes));
    }
    PictolImage a, b;
    ASSERT_TRUE(a.load(QString::fromStdString(dir.file("w65519.png"))));
    EXPECT_EQ(a.width(), 65519);
    EXPECT_EQ(a.dpiX(), 100000);
    EXPECT_EQ(a.dpiY(), 100000);
    EXPECT_FALSE(b.load(QString::fromStdString(dir.file("w65520.png"))));
    EXPECT_TRUE(b.isNull());
}

// A picture whose header bytes also fit another format: the detected
// loader refuses it in probe mode, the others are tried in rising order and
// the first that takes it (the PNM reader, 11) is remembered for the load.
TEST(ImageIO, RefusedDetectionFallsToTheNextLoader)
{
    qtest::TempDir dir;
    std::string ppm = "P6\n4 4\n255\n";
    for (int i = 0; i < 48; ++i) ppm += char(i * 5);
    ppm[37] = 0x53;  // the header test of loader 9 looks at bytes 37 and 40
    ppm[40] = 0x30;
    const std::string path = dir.file("odd.ppm");
    ASSERT_TRUE(qtest::writeFile(path, ppm));
    ASSERT_EQ(returnLoaderFunctions(0, path.c_str()), 9);
    PictolImageIO &io = PictolImageIO::instance();
    int w = 0, h = 0, first = 0;
    unsigned char index = 255;
    EXPECT_STRNE(io.probeFile(path.c_str(), &w, &h, &index, &first), "");
    EXPECT_EQ(index, 11);
    EXPECT_EQ(w, 4);
    PictolImage img;
    ASSERT_TRUE(img.load(QString::fromStdString(path)));
    EXPECT_EQ(img.type(), kRgb);
    for (int i = 0; i < 16; ++i) {
        const uint8 *p = img.scanLine(i / 4) + 3 * (i % 4);
        EXPECT_EQ(std::memcmp(p, ppm.data() + 11 + 3 * i, 3), 0) << i;
    }
}

// A pixel store that cannot be had is load error 2, not a crash; run in a
// child whose address space is held just above what it uses.
TEST(ImageIO, FailedAllocationIsLoadErrorTwo)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space limit does not suit the sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address space limit does not suit the sanitizers";
#endif
#endif
    qtest::TempDir dir;
    const std::string path = dir.file("big.png");
    PictolImage big = rgbImage(3000, 3000);
    ASSERT_TRUE(big.save(QString::fromStdString(path)));
    // The bridge lets go of the saved image only at its next operation.
    big = rgbImage(1, 1);
    ASSERT_TRUE(big.save(QString::fromStdString(dir.file("tiny.png"))));
    const pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(16) << 20);
        const struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(3);
        PictolImage img;
        const bool ok = img.load(QString::fromStdString(path));
        if (ok) _exit(10);
        _exit(PictolImageIO::instance().loadError() == 2 && img.isNull() ? 0 : 20 + PictolImageIO::instance().loadError());
    }
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A picture copied from a pixmap names the file it came from: only a name
// that can be read gives the 24-bit copy; an empty or missing one is load
// error 3 and leaves the handle without pixels, though it keeps the name.
TEST(ImageIO, PixmapCopyNeedsAReadableName)
{
    static int argc = 1;
    static char name[] = "pictol_imageio_tests";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("page.pdf"), "the page the import read"));
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) picture.setPixel(x, y, qRgb(40 * x, 60 * y, 9));
    const QPixmap pixmap = QPixmap::fromImage(picture);

    const QString source = QString::fromStdString(dir.file("page.pdf"));
    PictolImage img;
    ASSERT_TRUE(img.loadPixmap(pixmap, source));
    EXPECT_EQ(PictolImageIO::instance().loadError(), 0);
    EXPECT_EQ(img.type(), kRgb);
    EXPECT_EQ(img.width(), 5);
    EXPECT_EQ(img.height(), 3);
    EXPECT_EQ(img.dpiX(), 100000);
    EXPECT_EQ(img.dpiY(), 100000);
    EXPECT_EQ(img.mulX(), 1);
    EXPECT_EQ(img.mulY(), 1);
    const uint8_t *row = img.scanLine(2);
    EXPECT_EQ(row[3 * 4], 160);
    EXPECT_EQ(row[3 * 4 + 1], 120);
    EXPECT_EQ(row[3 * 4 + 2], 9);
    EXPECT_EQ(img.fileName(), source);

    for (const QString &unreadable : {QString(), QString::fromStdString(dir.file("gone.pdf"))}) {
        PictolImage none;
        EXPECT_FALSE(none.loadPixmap(pixmap, unreadable)) << unreadable.toStdString();
        EXPECT_EQ(PictolImageIO::instance().loadError(), 3) << unreadable.toStdString();
        EXPECT_TRUE(none.isNull()) << unreadable.toStdString();
        EXPECT_EQ(none.fileName(), unreadable);
    }
}

TEST(ImageIO, FileNameHelpers)
{
    struct {
        const char *in;
        bool result;
        const char *out;
    } ensure[] = {
        {"design", true, "design.png"},
        {"a.tiff", false, "a.tiff"},
        {"a.JPEG", false, "a.JPEG"},
        {"a.xyz", true, "a.xyz.png"},
        {"/home/u/.pictol/brush1", true, "/home/u/.pictol/brush1"},
    };
    for (const auto &c : ensure) {
        QString p = QString::fromLatin1(c.in);
        EXPECT_EQ(ensureImageSuffix(p), c.result) << c.in;
        EXPECT_EQ(p, QString::fromLatin1(c.out)) << c.in;
    }
    QString p = QStringLiteral("a.b.jpg");
    replaceSuffix(p, QStringLiteral("png"));
    EXPECT_EQ(p, QStringLiteral("a.b.png"));
    p = QStringLiteral("plain");
    replaceSuffix(p, QStringLiteral("png"));
    EXPECT_EQ(p, QStringLiteral("plain"));
    EXPECT_EQ(fileSuffix(QStringLiteral("x/A.TIF")), QStringLiteral("tif"));
    EXPECT_EQ(fileSuffix(QStringLiteral("none")), QString());
    EXPECT_TRUE(isBrushFile(QStringLiteral("/x/pictol/brush3")));
    EXPECT_FALSE(isBrushFile(QStringLiteral("/x/brush3")));
}

TEST(ImageIO, PrinterTableHoldsEverySlot)
{
    PictolImageIO &io = PictolImageIO::instance();
    ASSERT_EQ(io.printerCount(), 116);
    EXPECT_STREQ(io.printerName(0), "PNG");
    EXPECT_NE(io.printerName(115), nullptr);
    EXPECT_EQ(io.printerName(116), nullptr);
    EXPECT_EQ(io.printerName(-1), nullptr);
    int n = -1;
    EXPECT_EQ(io.bandTypes(116, &n), nullptr);
    EXPECT_EQ(io.xResolutions(-1, &n), nullptr);
    EXPECT_EQ(io.yResolutions(200, &n), nullptr);
    ASSERT_NE(io.xResolutions(0, &n), nullptr);
    EXPECT_EQ(io.xResolution(0, n), 0);
    EXPECT_EQ(io.xResolution(116, 0), 0);
    EXPECT_EQ(io.yResolution(0, 99), 0);
    EXPECT_EQ(io.bandType(0, 5), 0);
    EXPECT_EQ(io.marginA(116), 0);
    EXPECT_EQ(io.marginC(-1), 0);
    EXPECT_TRUE(io.selectPrinterByName("tiff"));
    EXPECT_FALSE(io.selectPrinterByName("no such printer"));
}
