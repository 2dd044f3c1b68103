// The brush library with its own temporary folder and user name: the
// private brush folder and the folders it refuses, brushes made from
// layers (true colour and indexed, with and without a mask) read back with
// ImageMagick, the four brush transforms on picture and mask, removal, a
// save that fails part way; and the mask boundary finder against a count
// of the set/unset pixel edges.
#include "tools_fixture.h"

#include "brushlist.h"
#include "iconlist.h"
#include "layer.h"
#include "maskboundary.h"

#include <qbase/random.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// GoogleTest takes ownership of the environment, so nothing deletes it here. Initialising this
// constant at namespace scope registers it before the tests run.
const auto *const brushlistEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using tooltest::BrushEnv;

// What ImageMagick says of a PNG file as stored: "width height bit-depth
// colour-type" (colour type 0 grey, 2 true colour, 3 palette).
std::string identify(const QString &path)
{
    // The "png:" prefix makes ImageMagick read the file as PNG whatever its name, which matters
    // because brush names carry no extension. If the program cannot start, the result is an empty
    // string and the callers' comparisons fail.
    QProcess p;
    p.start("identify", {"-format", "%w %h %[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]", "png:" + path});
    p.waitForFinished(20000);
    return p.readAllStandardOutput().trimmed().toStdString();
}

// The pixels of a PNG file as ImageMagick reads them: R, G, B per pixel.
QByteArray rgbPixels(const QString &path)
{
    // The output is bare samples, three bytes per pixel, row after row without padding or a
    // header. Callers check that the size is 3 * w * h before they index it with rgbAt.
    QProcess p;
    p.start("convert", {"png:" + path, "-depth", "8", "rgb:-"});
    p.waitForFinished(20000);
    return p.readAllStandardOutput();
}

QRgb rgbAt(const QByteArray &bytes, int w, int x, int y)
{
    // In a picture 5 wide, pixel (2, 1) starts at byte 3 * (1 * 5 + 2) = 21. The casts to uchar
    // keep samples above 127 from turning negative where char is signed.
    const int i = 3 * (y * w + x);
    return qRgb(uchar(bytes[i]), uchar(bytes[i + 1]), uchar(bytes[i + 2]));
}

// A 1-bit mask (least significant bit first) from rows of '#' and '.'.
QImage maskFrom(const std::vector<std::string> &rows)
{
    // The first row sets the width, so the other rows must be at least as long. Bits are only
    // switched on below, which relies on newMaskImage handing out a mask with all bits clear.
    QImage m = newMaskImage(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            if (rows[size_t(y)][size_t(x)] == '#') m.scanLine(y)[x >> 3] |= uchar(1 << (x & 7));
    return m;
}

bool bit(const QImage &m, int x, int y) { return maskBitAt(m, x, y); }

// 5 x 4 true colour, every pixel its own colour.
PictolImage rgbPicture()
{
    // Red depends on x and green on y, so a misplaced pixel shows up as a wrong colour: (4, 3) is
    // 170, 170, 80. Red stays at or below 170, so no pixel is white and white can stand for
    // "outside the mask" in the tests below.
    PictolImage img;
    img.create(5, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) img.setRgbPixel(x, y, 10 + 40 * x, 20 + 50 * y, 200 - 30 * x);
    return img;
}

// Same size as rgbPicture(), with 10 of the 20 pixels set. No mirroring or half turn maps the
// pattern onto itself, so a transform that did nothing would be noticed.
const std::vector<std::string> kMaskRows = {".##..", "####.", ".#..#", "...##"};

// The new brush's image path (the one file not starting with a dot).
QString brushFile(BrushEnv &e)
{
    // A brush is stored as two files, and the mask has the picture's name with a dot in front.
    // With several brushes this gives the first one listed, and with none an empty string.
    for (const QString &f : e.files())
        if (!f.startsWith('.')) return e.dir() + '/' + f;
    return QString();
}

TEST(BrushList, PrivateFolderPerUser)
{
    for (const char *user : {"u1", static_cast<const char *>(nullptr)}) {
        BrushEnv e(user);
        PictolBrushList *l = e.list();
        EXPECT_TRUE(l->directoryOk());
        EXPECT_EQ(l->directory(), e.dir() + '/');
        struct stat st;
        // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR
        // check. The 07777 mask compares the setuid, setgid and sticky bits along with the
        // permissions.
        ASSERT_EQ(lstat(QFile::encodeName(e.dir()).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_FALSE(l->brushAvailable());
        EXPECT_EQ(l->iconList()->count(), 0);
    }
}

TEST(BrushList, RefusesFoldersNotPrivate)
{
    struct Case {
        const char *what;
        std::function<void(const QString &dir, const QString &elsewhere)> plant;
    } const cases[] = {
        {"a symbolic link to another folder",
         [](const QString &d, const QString &o) { ASSERT_EQ(symlink(o.toLocal8Bit(), d.toLocal8Bit()), 0); }},
        {"a folder others may read",
         [](const QString &d, const QString &) {
             ASSERT_EQ(mkdir(d.toLocal8Bit(), 0700), 0);
             // The umask can take bits away from the mode given to mkdir but not from chmod, so
             // this sets exactly 0755.
             chmod(d.toLocal8Bit(), 0755);
         }},
        {"a plain file",
         [](const QString &d, const QString &) {
             QFile f(d);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"another user's folder",
         [](const QString &d, const QString &) {
             ASSERT_EQ(mkdir(d.toLocal8Bit(), 0700), 0);
             // Giving the folder to another user id needs root. Any other account gets a folder
             // its group may use, which has to be refused just the same.
             if (geteuid() == 0) ASSERT_EQ(chown(d.toLocal8Bit(), 12345, 12345), 0);
             else ASSERT_EQ(chmod(d.toLocal8Bit(), 0770), 0);  // stands in when not run as root
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BrushEnv e;
        const QString elsewhere = e.tmp.path() + "/elsewhere";
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        chmod(elsewhere.toLocal8Bit(), 0700);
        // The obstacle must be in place before e.list() is called, so that the list meets it when
        // it looks for its folder. A failed ASSERT inside the function leaves only that function,
        // and the test goes on with the checks below.
        c.plant(e.dir(), elsewhere);
        PictolBrushList *l = e.list();
        EXPECT_FALSE(l->directoryOk());
        Layer layer(rgbPicture());
        int changes = 0;
        QObject::connect(l, &PictolBrushList::listIsChanged, [&] { ++changes; });
        l->addBrushFromLayer(&layer);
        l->loadIcons(0, false, false);
        EXPECT_FALSE(l->brushAvailable());
        EXPECT_EQ(changes, 0);
        // QDir::Hidden is needed because mask files start with a dot and would be left out of the
        // listing otherwise.
        EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing written through it";
    }
}

TEST(BrushList, BrushFromTrueColourLayer)
{
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "with a mask" : "without a mask");
        BrushEnv e;
        PictolBrushList *l = e.list();
        const QImage mask = maskFrom(kMaskRows);
        const PictolImage pic = rgbPicture();
        Layer layer(pic, 0, 0, masked ? &mask : nullptr, Layer::kRegion);
        std::vector<std::string> heard;
        QObject::connect(l, &PictolBrushList::listIsChanged, [&] { heard.push_back("changed"); });
        QObject::connect(l, &PictolBrushList::hasBrushes, [&](bool on) { heard.push_back(on ? "has" : "none"); });
        l->addBrushFromLayer(&layer);
        // Both the order and the number count: a repeated or swapped signal makes the vectors
        // differ.
        EXPECT_EQ(heard, (std::vector<std::string>{"changed", "has"}));
        l->loadIcons(0, false, false);
        ASSERT_TRUE(l->brushAvailable());
        const QString image = brushFile(e);
        EXPECT_EQ(l->currentBrushPath(), image);
        EXPECT_TRUE(QFileInfo(image).fileName().startsWith("brush"));
        // The five letters of "brush" and six more characters.
        EXPECT_EQ(QFileInfo(image).fileName().size(), 11);
        const QString maskFile = PictolBrushList::maskPathOf(image);
        EXPECT_EQ(maskFile, e.dir() + "/." + QFileInfo(image).fileName());
        EXPECT_EQ(e.files().size(), 2) << "no temporary file left";
        EXPECT_EQ(identify(image), "5 4 8 2");
        // Width, height and bit depth are compared, while the colour type at the end of the string
        // is left open.
        EXPECT_EQ(identify(maskFile).substr(0, 6), "5 4 1 ") << "a 1-bit mask";
        const QByteArray px = rgbPixels(image), mpx = rgbPixels(maskFile);
        ASSERT_EQ(px.size(), 5 * 4 * 3);
        ASSERT_EQ(mpx.size(), 5 * 4 * 3);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // Without a mask the whole picture belongs to the brush. With one, (1, 0) is
                // inside and keeps its colour 50, 20, 170 with black in the mask file, while (0,
                // 0) is outside and is white in both files.
                const bool in = !masked || kMaskRows[size_t(y)][size_t(x)] == '#';
                EXPECT_EQ(rgbAt(px, 5, x, y), in ? pic.rgbPixel(x, y) : qRgb(255, 255, 255)) << x << "," << y;
                EXPECT_EQ(rgbAt(mpx, 5, x, y), in ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
            }
        // the caches
        EXPECT_EQ(l->currentBrushImage().width(), 5);
        const QImage m = l->currentBrushQImage();
        EXPECT_EQ(m.format(), QImage::Format_MonoLSB);
        // Pixel (1, 0) is set in kMaskRows and so is in the brush either way; (0, 0) is not, so
        // its bit is set only when the layer had no mask.
        EXPECT_EQ(bit(m, 1, 0), true);
        EXPECT_EQ(bit(m, 0, 0), !masked);
    }
}

// The background colour the 500 trials give after srandom(seed) for a
// palette: the trial farthest (3 dr² + 4 dg² + 2 db²) from its nearest
// palette colour, the first of equals.
QRgb farthestTrial(unsigned seed, const std::vector<QRgb> &palette)
{
    // The result depends on using up the random numbers exactly as the brush code does: three per
    // trial, in the order red, green, blue. The declarators below are evaluated from left to
    // right, which fixes that order.
    srandom(seed);
    QRgb best = qRgb(0, 0, 0);
    long bestD = 0;
    for (int t = 0; t < 500; ++t) {
        const int r = int(random() & 255), g = int(random() & 255), b = int(random() & 255);
        // -1 means that no palette colour has been measured yet. For a trial of 0, 10, 0 black is
        // 4 * 100 = 400 away, for 10, 0, 0 it is 300.
        long nearest = -1;
        for (QRgb p : palette) {
            const long d = 3L * (qRed(p) - r) * (qRed(p) - r) + 4L * (qGreen(p) - g) * (qGreen(p) - g) +
                           2L * (qBlue(p) - b) * (qBlue(p) - b);
            if (nearest < 0 || d < nearest) nearest = d;
        }
        // The strict comparison keeps the first of equal trials. As bestD starts at 0, a trial
        // that hits a palette colour exactly can never win.
        if (nearest > bestD) bestD = nearest, best = qRgb(r, g, b);
    }
    return best;
}

TEST(BrushList, BrushFromIndexedLayer)
{
    struct Case {
        const char *what;
        int colours;
    } const cases[] = {{"4 colours: a background far from them", 4},
                       {"254 colours: still a new background", 254},
                       {"255 colours: index 255", 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BrushEnv e;
        PictolImage pic;
        pic.create(5, 4, 8);
        pic.setColorCount(c.colours);
        std::vector<QRgb> palette;
        for (int i = 0; i < c.colours; ++i) {
            // 37 is odd, so i * 37 modulo 256 does not repeat for i below 256 and the palette
            // colours all differ in red. Comparing pixels by colour therefore tells indices apart:
            // index 1 is 37, 102, 60.
            const QRgb col = qRgb((i * 37) & 255, (i * 91 + 11) & 255, (i * 53 + 7) & 255);
            pic.setColor(i, col);
            palette.push_back(col);
        }
        // x + 2 * y runs up to 10, so the larger palettes are used in their first 11 entries only,
        // while with 4 colours the index wraps: (4, 3) gives 10 % 4 = 2.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) pic.setPixelIndex(x, y, (x + 2 * y) % c.colours);
        const QImage mask = maskFrom(kMaskRows);
        Layer layer(pic, 0, 0, &mask, Layer::kRegion);
        // Seeded directly before the brush is made, because farthestTrial() replays the sequence
        // from its start. Any random number drawn in between would shift the trials and change the
        // expected background.
        qbase::seedRandom(4711);
        e.list()->addBrushFromLayer(&layer);
        e.list()->loadIcons(0, false, false);
        const QString image = brushFile(e);
        ASSERT_FALSE(image.isEmpty());
        // The bit depth is left out of the comparison because it can vary with the number of
        // colours the writer keeps.
        EXPECT_EQ(identify(image).substr(0, 4), "5 4 ");
        EXPECT_EQ(identify(image).substr(identify(image).size() - 1), "3") << "a palette picture";
        // the writer keeps only the colours in use: compared by colour
        const QRgb background = c.colours < 255 ? farthestTrial(4711, palette) : (pic.colorTable()[255] | 0xff000000u);
        // With 255 colours the expected background is entry 255 of the picture's own table, one
        // past the colours set above. Its alpha is forced to 255 there so that it can equal the
        // opaque values rgbAt returns.
        const QByteArray px = rgbPixels(image);
        ASSERT_EQ(px.size(), 5 * 4 * 3);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool in = kMaskRows[size_t(y)][size_t(x)] == '#';
                EXPECT_EQ(rgbAt(px, 5, x, y), in ? pic.pixel(x, y) : background) << x << "," << y;
            }
        // the brush as the library hands it out
        const PictolImage brush = e.list()->currentBrushImage();
        ASSERT_EQ(brush.type(), 1);
        if (c.colours < 255) {
            EXPECT_NE(brush.colorTableCount(), 0);
        }
    }
}

TEST(BrushList, TransformsTurnPictureAndMaskAlike)
{
    BrushEnv e;
    PictolBrushList *l = e.list();
    // non-white pixels exactly where the mask is set
    const QImage mask = maskFrom(kMaskRows);
    Layer layer(rgbPicture(), 0, 0, &mask, Layer::kRegion);
    l->addBrushFromLayer(&layer);
    l->loadIcons(0, false, false);
    l->checkMergeNeeded(0, nullptr);
    // An origin other than (0, 0) shows whether a transform keeps the corner: each step below must
    // leave it at (7, 9) and change only the size.
    l->setBrushRect(QRect(7, 9, 5, 4));
    int changes = 0;
    QObject::connect(l, &PictolBrushList::listIsChanged, [&] { ++changes; });
    const PictolImage before = l->currentBrushImage().copy();
    // The steps build on one another, each working on the result of the one before, so the half
    // move meets the turned 4 x 5 brush. source names the old pixel that a new one must come from:
    // after the clockwise turn of a picture 4 high, new (0, 0) comes from old (0, 3), the bottom
    // left corner.
    struct Step {
        const char *what;
        void (PictolBrushList::*op)();
        QSize size;
        std::function<QPoint(int x, int y, int w, int h)> source;  // of new pixel (x, y)
    } const steps[] = {
        {"mirrored left-right", &PictolBrushList::flipBrushHorizontal, QSize(5, 4),
         [](int x, int y, int w, int) { return QPoint(w - 1 - x, y); }},
        {"mirrored top-bottom", &PictolBrushList::flipBrushVertical, QSize(5, 4),
         [](int x, int y, int, int h) { return QPoint(x, h - 1 - y); }},
        {"turned clockwise", &PictolBrushList::rotateBrush90, QSize(4, 5),
         [](int x, int y, int, int h) { return QPoint(y, h - 1 - x); }},
        {"moved by half", &PictolBrushList::offsetBrushHalf, QSize(4, 5), nullptr},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // A copy is taken before the operation, as the old pixels are needed for comparison after
        // the brush has changed.
        const PictolImage old = l->currentBrushImage().copy();
        (l->*s.op)();
        // read back from the files, not the caches
        const QString path = l->currentBrushPath();
        PictolImage img;
        ASSERT_TRUE(img.load(path));
        QImage m(PictolBrushList::maskPathOf(path), "PNG");
        m = m.convertToFormat(QImage::Format_MonoLSB);
        ASSERT_EQ(QSize(img.width(), img.height()), s.size);
        ASSERT_EQ(m.size(), s.size);
        EXPECT_EQ(l->brushRect(), QRect(QPoint(7, 9), s.size));
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Works because the picture has no white of its own: a pixel that is not white
                // must have its mask bit set, and a white one must not. The half move has no
                // source function, so apart from the sizes and the rectangle this is its only
                // check.
                EXPECT_EQ(bit(m, x, y), img.pixel(x, y) != qRgb(255, 255, 255)) << x << "," << y;
                if (s.source) {
                    const QPoint from = s.source(x, y, old.width(), old.height());
                    EXPECT_EQ(img.pixel(x, y), old.pixel(from.x(), from.y())) << x << "," << y;
                }
            }
    }
    // One signal for each of the four transforms.
    EXPECT_EQ(changes, 4);
    (void)before;
}

// Checked against an indexed layer's palette, a true-colour brush becomes
// an indexed one of at most 30 colours, waiting to be merged; against no
// palette (a true-colour layer) it stays as it is.
TEST(BrushList, TrueColourBrushReducedForAnIndexedLayer)
{
    BrushEnv e;
    PictolBrushList *l = e.list();
    // 8 x 8, every pixel its own colour
    PictolImage pic;
    pic.create(8, 8, 24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pic.setRgbPixel(x, y, 20 + 30 * x, 15 + 30 * y, 240 - 15 * (x + y));
    Layer layer(pic);
    l->addBrushFromLayer(&layer);
    l->loadIcons(0, false, false);
    ASSERT_TRUE(l->brushAvailable());

    // The check without a palette has to come first. Once the palette below has been applied the
    // brush is indexed, and its 24-bit state could no longer be observed.
    l->checkMergeNeeded(0, nullptr);
    EXPECT_FALSE(l->mergePending());
    EXPECT_EQ(l->currentBrushImage().depth(), 24) << "no palette: the brush is left as it is";

    const QRgb palette[3] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0)};
    l->checkMergeNeeded(3, palette);
    EXPECT_TRUE(l->mergePending());
    EXPECT_EQ(l->brushRect(), QRect(0, 0, 8, 8));
    const PictolImage brush = l->currentBrushImage();
    ASSERT_EQ(brush.type(), 1) << "indexed";
    EXPECT_EQ(QSize(brush.width(), brush.height()), QSize(8, 8));
    EXPECT_GE(brush.colorCount(), 2);
    EXPECT_LE(brush.colorCount(), 30) << "the 64 colours reduced";
}

TEST(BrushList, RemovingTheLastBrush)
{
    BrushEnv e;
    PictolBrushList *l = e.list();
    Layer a(rgbPicture()), b(rgbPicture());
    l->addBrushFromLayer(&a);
    l->addBrushFromLayer(&b);
    l->loadIcons(0, false, false);
    ASSERT_EQ(l->iconList()->count(), 2);
    std::vector<std::string> seen;
    QString image, mask;
    // image and mask are captured by reference and filled in before each removal, so the handler
    // looks at the files of the brush being removed. The text it records shows whether both still
    // exist at the moment of the signal.
    QObject::connect(l, &PictolBrushList::hasBrushes, [&](bool on) {
        seen.push_back(std::string(on ? "has" : "none") + (QFile::exists(image) && QFile::exists(mask) ? " files there" : ""));
    });
    image = l->currentBrushPath(), mask = PictolBrushList::maskPathOf(image);
    l->removeCurrentBrush();
    // One brush is left after the first removal, so hasBrushes must stay silent.
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(QFile::exists(image));
    EXPECT_FALSE(QFile::exists(mask));
    EXPECT_TRUE(l->brushAvailable());
    // The current brush is now the other one, so the paths have to be read again before the next
    // removal.
    image = l->currentBrushPath(), mask = PictolBrushList::maskPathOf(image);
    l->removeCurrentBrush();
    // The signal has to arrive while both files still exist; the check for an empty folder below
    // shows that they are gone once the call returns.
    EXPECT_EQ(seen, std::vector<std::string>{"none files there"});
    EXPECT_FALSE(l->brushAvailable());
    EXPECT_TRUE(e.files().isEmpty());
    l->removeCurrentBrush();  // nothing left: nothing happens
    EXPECT_EQ(seen.size(), 1u);
}

// The brushes and their folder are kept from one session to the next, an
// empty folder too.
TEST(BrushList, FolderKeptBetweenSessions)
{
    BrushEnv e;
    // Asking for the list is enough to create the folder, before any brush has been added.
    e.list();
    ASSERT_TRUE(QFileInfo(e.dir()).isDir());
    PictolBrushList::destroyInstance();
    EXPECT_TRUE(QFileInfo(e.dir()).isDir());

    Layer a(rgbPicture());
    e.list()->addBrushFromLayer(&a);
    // Ends the session again, so the next e.list() is a new instance that can know the brush only
    // from the two files left on disk.
    PictolBrushList::destroyInstance();
    EXPECT_EQ(e.files().size(), 2);
    e.list()->loadIcons(0, false, false);
    EXPECT_TRUE(e.list()->brushAvailable());
}

TEST(BrushList, FailedSaveLeavesNoBrush)
{
    BrushEnv e;
    PictolBrushList *l = e.list();
    Layer layer(rgbPicture());
    int heard = 0;
    QObject::connect(l, &PictolBrushList::listIsChanged, [&] { ++heard; });
    QObject::connect(l, &PictolBrushList::hasBrushes, [&] { ++heard; });
    // a full disk: no file may grow beyond 16 bytes
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
    // process. Limit and handler hold for the whole process, so both are put back right after this
    // one save, before any check can write output.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered: an ordinary user could not raise the hard limit again
    // afterwards.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    l->addBrushFromLayer(&layer);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(heard, 0);
    // Neither half of a brush nor a temporary file may stay behind. On failure the message lists
    // what was found.
    EXPECT_TRUE(e.files().isEmpty()) << e.files().join(' ').toStdString();
    l->loadIcons(0, false, false);
    EXPECT_FALSE(l->brushAvailable());
    // and with room again the brush is made
    l->addBrushFromLayer(&layer);
    // One listIsChanged and one hasBrushes, counted from zero because the failed save sent
    // neither.
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(e.files().size(), 2);
}

// --- the mask boundary ---

using Edge = std::tuple<int, int, int, int, bool>;  // a unit edge x1, y1, x2, y2, open

std::multiset<Edge> unitEdges(const BoundSeg *segs, int n)
{
    // Cutting segments into unit edges makes the comparison independent of how runs are joined:
    // (0, 0) to (3, 0) becomes three edges. min and max make the segment's direction irrelevant,
    // and the multiset keeps duplicates, so an edge reported twice does not go unnoticed.
    std::multiset<Edge> out;
    for (int i = 0; i < n; ++i) {
        const BoundSeg &s = segs[i];
        EXPECT_TRUE(s.x1 == s.x2 || s.y1 == s.y2);
        if (s.y1 == s.y2)
            for (int x = std::min(s.x1, s.x2); x < std::max(s.x1, s.x2); ++x) out.insert({x, s.y1, x + 1, s.y1, s.open});
        else
            for (int y = std::min(s.y1, s.y2); y < std::max(s.y1, s.y2); ++y) out.insert({s.x1, y, s.x1, y + 1, s.open});
    }
    return out;
}

// Every edge between a set pixel and an unset one (or the outside), open
// toward the set pixel: below or right of the edge when true.
std::multiset<Edge> bruteEdges(const std::vector<std::string> &rows, int ox, int oy)
{
    // The width comes from the first row, so all rows must be equally long. An edge is entered
    // from its set side only, which is why none appears twice. A lone '#' at (0, 0) gives four:
    // top and left with true, bottom and right with false.
    const int h = int(rows.size()), w = int(rows[0].size());
    auto set = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && rows[size_t(y)][size_t(x)] == '#'; };
    std::multiset<Edge> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!set(x, y)) continue;
            const int X = x + ox, Y = y + oy;
            if (!set(x, y - 1)) out.insert({X, Y, X + 1, Y, true});
            if (!set(x, y + 1)) out.insert({X, Y + 1, X + 1, Y + 1, false});
            if (!set(x - 1, y)) out.insert({X, Y, X, Y + 1, true});
            if (!set(x + 1, y)) out.insert({X + 1, Y, X + 1, Y + 1, false});
        }
    return out;
}

TEST(MaskBoundary, ThreeByOneAndEmpty)
{
    // Starts at -1 so that a call which left the count alone would not pass for one that found 0
    // segments.
    int n = -1;
    // The caller owns the returned array, and the array form of unique_ptr releases it with
    // delete[].
    std::unique_ptr<BoundSeg[]> segs(findMaskBoundary(maskFrom({".#."}), 0, 0, &n));
    ASSERT_EQ(n, 4);
    auto rec = [](const BoundSeg &s) { return Edge{s.x1, s.y1, s.x2, s.y2, s.open}; };
    // in the order found: the top edge, the two sides once the bottom closes them, the bottom
    EXPECT_EQ(rec(segs[0]), (Edge{1, 0, 2, 0, true}));
    EXPECT_EQ(rec(segs[1]), (Edge{1, 0, 1, 1, true}));
    EXPECT_EQ(rec(segs[2]), (Edge{2, 0, 2, 1, false}));
    EXPECT_EQ(rec(segs[3]), (Edge{1, 1, 2, 1, false}));
    n = -1;
    segs.reset(findMaskBoundary(maskFrom({"...", "..."}), 5, 5, &n));
    EXPECT_EQ(n, 0);
    n = -1;
    segs.reset(findMaskBoundary(QImage(), 0, 0, &n));
    EXPECT_EQ(n, 0);
}

TEST(MaskBoundary, EveryEdgeOnceAgainstACount)
{
    const std::vector<std::vector<std::string>> masks = {
        {"#"},
        {"########"},
        {"#########"},  // a run into the second byte
        {"#.#.#.#.#"},
        {"##", "##"},
        {"#.", ".#"},  // touching corners
        {".#", "#."},
        {"###", "#.#", "###"},  // a hole
        {"#..#", "####", "#..#"},
        {"..##..", ".####.", "##..##", ".####.", "..##.."},
        {"#.##.###", ".#..#...", "##.#..##", "...####.", "#.#.#.#."},
        {"........", "...#....", "........"},
    };
    for (const auto &rows : masks)
        for (QPoint off : {QPoint(0, 0), QPoint(7, -3)}) {
            // The offsets are added to every coordinate, and the second one, (7, -3), also takes
            // edges above zero into negative y.
            int n = -1;
            std::unique_ptr<BoundSeg[]> segs(findMaskBoundary(maskFrom(rows), off.x(), off.y(), &n));
            // Joins the rows into one line for the failure message, such as "#./.#/", to tell
            // which mask went wrong.
            std::string picture;
            for (const auto &r : rows) picture += r + "/";
            EXPECT_EQ(unitEdges(segs.get(), n), bruteEdges(rows, off.x(), off.y())) << picture;
        }
    // a mask in the other bit order gives the same
    QImage msb = maskFrom({"#.##.###.#"}).convertToFormat(QImage::Format_Mono);
    // Ten pixels reach into a second byte, and the first eight do not read the same backwards, so
    // taking the bits in the wrong order would change the edges.
    int n = 0;
    std::unique_ptr<BoundSeg[]> segs(findMaskBoundary(msb, 0, 0, &n));
    EXPECT_EQ(unitEdges(segs.get(), n), bruteEdges({"#.##.###.#"}, 0, 0));
}

}  // namespace
