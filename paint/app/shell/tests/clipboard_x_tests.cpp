// The system clipboard under X: what copyLayerToClipboard offers is read by
// xclip, and an image xclip offers is stored by storeClipboardImage.
#include "clipboard_support.h"
#include "qxvfb.h"
#include "shell_test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtGui/QClipboard>

#include <gtest/gtest.h>

namespace {

using namespace shelltest;

// Checks the system clipboard against a separate X client, in both directions, on a display of the
// tests' own. In one test a copied layer is fetched by xclip as PNG and decoded again; in the
// other xclip owns the selection and its picture is stored in the clipboard directory. X hands
// selections over between live processes, so this program has to keep handling events while xclip
// waits, and xclip has to stay alive until its picture has been read.
class XClipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(qtest::useOwnDisplay());
        // Qt picks its platform when the application object is made, so this has to precede app().
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        app();
    }
    void SetUp() override
    {
        // A skip leaves out the rest of SetUp and the test body, but TearDown still runs, so the
        // directory may be removed without having been set up.
        if (!qtest::haveTool("xclip")) GTEST_SKIP() << "xclip is not installed";
        setenv("USER", "anna", 1);
        initClipboardDirectory();
        ASSERT_TRUE(clipboardDirectoryUsable());
    }
    void TearDown() override { removeClipboardDirectory(); }

    // Runs xclip while this program answers the selection requests.
    static QByteArray xclipOut()
    {
        QProcess p;
        p.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
        QElapsedTimer t;
        t.start();
        // A plain wait for xclip would block both sides: xclip waits for data that this process
        // sends only from its event loop. So it waits 10 ms at a time between rounds of events,
        // for 15 seconds at most.
        while (p.state() != QProcess::NotRunning && t.elapsed() < 15000) {
            QCoreApplication::processEvents();
            p.waitForFinished(10);
        }
        // ASSERT cannot be used in a function that returns a value; after a failure here the
        // caller's size check ends the test.
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }
    TmpDirScope tmp_;
};

TEST_F(XClipboard, CopiedLayersAsOtherProgramsSeeThem)
{
    struct Case {
        const char *name;
        bool blackWhite;
        bool mask;
        int bitDepth;  // of the PNG xclip hands out
    } cases[] = {{"black and white layer", true, false, 1}, {"partial mask", false, true, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestLayer layer;
        layer.img = c.blackWhite ? indexedImage(16, 8, {qRgb(0, 0, 0), qRgb(255, 255, 255)}) : rgbImage(16, 8, 50);
        if (c.mask) layer.mask = halfMask(16, 8);
        copyLayerToClipboard(&layer);
        const QByteArray png = xclipOut();
        ASSERT_GT(png.size(), 33);
        ASSERT_TRUE(png.startsWith("\x89PNG"));
        // A PNG starts with 8 bytes of signature, then 4 of length, 4 of chunk type, 4 of width
        // and 4 of height, so the bit depth is byte 24. The whole header chunk ends at byte 33,
        // hence the size check before.
        EXPECT_EQ(int(uchar(png[24])), c.bitDepth);
        const QImage got = QImage::fromData(png, "PNG");
        ASSERT_EQ(got.size(), QSize(16, 8));
        EXPECT_EQ(got.hasAlphaChannel(), c.mask);
        for (int x = 0; x < 16; ++x) {
            if (qAlpha(got.pixel(x, 3)) == 255) {
                EXPECT_EQ(got.pixel(x, 3) & 0xffffff, layer.img.pixel(x, 3) & 0xffffff) << x;
            }
            if (c.mask) {
                // The mask's left half is set and TestLayer is inverted by default, so columns 0
                // to 7 are opaque and 8 to 15 transparent.
                EXPECT_EQ(qAlpha(got.pixel(x, 3)), x < 8 ? 255 : 0) << x;
            }
        }
    }
}

TEST_F(XClipboard, ImageOfAnotherProgramIsStored)
{
    QImage img(7, 5, QImage::Format_ARGB32);
    img.fill(qRgba(200, 10, 30, 255));
    // The one transparent pixel is what makes storeClipboardImage write a mask file, checked at
    // the end.
    img.setPixel(3, 3, qRgba(0, 0, 0, 0));
    const std::string png = tmp_.file("offer.png");
    ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
    QProcess xclip;
    // With -quiet xclip stays in the foreground, so the process started here is the one that owns
    // the selection and the one that kill() ends.
    xclip.start(QStringLiteral("xclip"),
                {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", QString::fromStdString(png)});
    ASSERT_TRUE(xclip.waitForStarted());
    QClipboard *cb = QGuiApplication::clipboard();
    QElapsedTimer t;
    t.start();
    QImage offered;
    while (t.elapsed() < 15000) {
        QCoreApplication::processEvents();
        const QMimeData *m = cb->mimeData(QClipboard::Clipboard);
        // Until xclip owns the selection the clipboard holds our own image.
        if (!cb->ownsClipboard() && m && m->hasImage()) {
            offered = cb->image(QClipboard::Clipboard);
            // A null image means the picture could not be fetched this time; the loop then tries
            // again until the time is up.
            if (!offered.isNull()) break;
        }
        QThread::msleep(20);
    }
    xclip.kill();
    xclip.waitForFinished();
    ASSERT_FALSE(offered.isNull());
    ASSERT_TRUE(storeClipboardImage(offered));
    const std::string dir = clipboardDirectory().toStdString();
    const QImage stored(QString::fromStdString(dir + "image"));
    ASSERT_EQ(stored.size(), QSize(7, 5));
    EXPECT_EQ(stored.pixel(1, 1) & 0xffffff, qRgb(200, 10, 30) & 0xffffff);
    EXPECT_TRUE(exists(dir + "mask"));
}

}  // namespace
