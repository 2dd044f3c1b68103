// The clipboard directory: its safety checks, copying, storing and pasting.
#include "clipboard_support.h"
#include "shell_test_support.h"
#include "tempdirs.h"

#include <QtGui/QClipboard>

#include "qbase/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace shelltest;

// The process's private temporary folder, where the image writers spool, is
// made once at start in the real temporary folder, not in a test's.
const bool kPrivateTemp = !qbase::privateTempDir().empty();

// Fixture for the tests of the clipboard directory, which is expected at tmp_.path() +
// "/pictolClipboard_anna". Each test plants or copies something, then judges the result by the
// files in dir_, by the image on the system clipboard, or by the calls a TestDocument records
// during a paste. The usual order is initClipboardDirectory(), copy or store, then paste. The
// directory is state of the whole process, so it is given up again after each test.
class Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // USER has to be set before a test calls initClipboardDirectory(), because the directory's
        // name is built from it. Setting it here also repairs the environment after the test that
        // unsets it.
        app();
        setenv("USER", "anna", 1);
        // No trailing slash here, while clipboardDirectory() returns the same path with one;
        // comparisons have to add it.
        dir_ = tmp_.path() + "/pictolClipboard_anna";
    }
    // Runs after a failed ASSERT as well, so one test's directory is not still in use in the next.
    // Several tests have already called removeClipboardDirectory() by then, so a second call has
    // to be harmless.
    void TearDown() override { removeClipboardDirectory(); }
    std::string file(const char *name) const { return dir_ + "/" + name; }
    TmpDirScope tmp_;
    std::string dir_;
};

TEST_F(Clipboard, DirectoryIsTheUsersOwnPrivateFolder)
{
    initClipboardDirectory();
    ASSERT_TRUE(clipboardDirectoryUsable());
    // Pins the full path, the trailing slash and the private mode, then checks that the last
    // user's removal takes the directory itself away and not just its files.
    EXPECT_EQ(clipboardDirectory().toStdString(), dir_ + "/");
    EXPECT_EQ(modeOf(dir_), 0700u);
    removeClipboardDirectory();
    EXPECT_FALSE(exists(dir_));

    // Without USER the name comes from the password database.
    unsetenv("USER");
    initClipboardDirectory();
    ASSERT_TRUE(clipboardDirectoryUsable());
    // An empty user name would give "pictolClipboard_/", the same directory for everyone without
    // USER; the name has to have something after the underscore.
    EXPECT_NE(clipboardDirectory().toStdString(), tmp_.path() + "/pictolClipboard_/");
    EXPECT_TRUE(clipboardDirectory().startsWith(QString::fromStdString(tmp_.path() + "/pictolClipboard_")));
    removeClipboardDirectory();
}

TEST_F(Clipboard, PlantedNamesMakeItUnusable)
{
    // Each plant occupies the directory's name before initClipboardDirectory() runs. The test then
    // tries copying, storing, pasting and removing in turn, and none of them may touch what was
    // planted.
    TestLayer layer;
    layer.img = indexedImage(4, 4, {qRgb(1, 2, 3), qRgb(4, 5, 6)});
    const std::string target = tmp_.file("elsewhere");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    struct Plant {
        const char *name;
        // An ASSERT inside one of these lambdas returns from the lambda alone, so the loop below
        // still goes on with its checks after a plant that failed.
        std::function<void()> make;
    } plants[] = {
        {"link to a folder", [&] { ASSERT_EQ(symlink(target.c_str(), dir_.c_str()), 0); }},
        {"folder of another user",
         [&] {
             ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
             // Giving a folder to another user takes root. Without it this plant would be an
             // ordinary private folder of our own, which is usable, so the loop skips the case for
             // other users.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
             }
         }},
        {"folder others may enter",
         [&] {
             ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
             // The mode given to mkdir is cut down by the umask, that of chmod is not; the second
             // call makes the folder exactly 0755 whatever the umask is.
             ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
         }},
        {"plain file", [&] { ASSERT_TRUE(qtest::writeFile(dir_, "x")); }},
    };
    for (const Plant &p : plants) {
        if (std::string(p.name) == "folder of another user" && geteuid() != 0) continue;
        SCOPED_TRACE(p.name);
        p.make();
        // Just the set-up is captured: the refusal has to be reported there, once the plant is
        // found, and not first at a later copy.
        testing::internal::CaptureStderr();
        initClipboardDirectory();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(clipboardDirectoryUsable());
        EXPECT_NE(err.find("not usable"), std::string::npos) << err;
        // With the directory refused, a copy has no result to check, a store reports false, and a
        // paste must not even record an undo step in the document.
        copyLayerToClipboard(&layer);
        EXPECT_FALSE(storeClipboardImage(QImage(4, 4, QImage::Format_RGB32)));
        TestDocument doc;
        pasteLayerFromClipboardDir(&doc, 0, 0);
        EXPECT_TRUE(doc.calls.empty());
        // For the link plant this shows that nothing was written through it into the folder it
        // points to.
        EXPECT_TRUE(qtest::listFiles(target).empty());
        // Removal has to leave an entry that was never accepted as ours, so the planted name is
        // still there afterwards.
        removeClipboardDirectory();
        EXPECT_TRUE(exists(dir_));
        // Frees the name for the next plant. unlink takes the link itself or the plain file but
        // fails on a folder, which then goes by rmdir; that works because the folder is still
        // empty.
        if (unlink(dir_.c_str()) != 0) rmdir(dir_.c_str());
    }
}

TEST_F(Clipboard, SystemClipboardImageFollowsTheLayer)
{
    // One layer and the clipboard image expected of it. Where `alpha` is set only the presence of
    // an alpha channel is checked, so `format` counts just for the opaque cases.
    struct Case {
        const char *name;
        TestLayer layer;
        QImage::Format format;
        bool alpha;
    };
    std::vector<Case> cases;
    auto add = [&cases](const char *name, PictolImage img, QImage mask, bool full, bool inverted,
                        QImage::Format f, bool alpha) {
        Case c{name, {}, f, alpha};
        c.layer.img = img;
        c.layer.mask = mask;
        c.layer.full = full;
        c.layer.inverted = inverted;
        cases.push_back(c);
    };
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    // Black and white in either order give a 1-bit image, so the palette order must not swap the
    // colours; the pixel comparison below would show it.
    add("black and white", indexedImage(9, 5, {black, white}), {}, false, true, QImage::Format_Mono, false);
    add("white and black", indexedImage(9, 5, {white, black}), {}, false, true, QImage::Format_Mono, false);
    // One step of blue away from white is enough to keep the palette: 255, 255, 254 must not be
    // rounded to a 1-bit image.
    add("two colours", indexedImage(9, 5, {black, qRgb(255, 255, 254)}), {}, false, true,
        QImage::Format_Indexed8, false);
    add("rgb", rgbImage(9, 5, 30), {}, false, true, QImage::Format_RGB888, false);
    // A mask flagged as full hides nothing, so the image stays opaque although the mask's bits
    // cover only the left half.
    add("full mask", rgbImage(9, 5, 30), halfMask(9, 5), true, true, QImage::Format_RGB888, false);
    add("partial mask", indexedImage(9, 5, {black, white, qRgb(9, 9, 9)}), halfMask(9, 5), false, true,
        QImage::Format_ARGB32, true);
    add("partial mask, not inverted", rgbImage(9, 5, 30), halfMask(9, 5), false, false,
        QImage::Format_ARGB32, true);
    // A 4 x 4 mask cannot be laid over a 9 x 5 layer; it is ignored and the copy is opaque.
    add("mask of another size", rgbImage(9, 5, 30), halfMask(4, 4), false, true, QImage::Format_RGB888, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage q = clipboardImageOfLayer(c.layer);
        ASSERT_FALSE(q.isNull());
        if (c.alpha) {
            EXPECT_TRUE(q.hasAlphaChannel());
        } else {
            EXPECT_EQ(q.format(), c.format);
        }
        EXPECT_EQ(q.size(), QSize(9, 5));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) {
                // The colour of a transparent pixel is left open, so colours are compared only
                // where the copy is opaque. The masking drops the alpha byte from both sides.
                if (!c.alpha || qAlpha(q.pixel(x, y)) == 255) {
                    EXPECT_EQ(q.pixel(x, y) & 0xffffff, c.layer.img.pixel(x, y) & 0xffffff) << x << "," << y;
                }
                if (c.alpha) {
                    // The mask's set bits are black, so the inverted copy makes them opaque.
                    const bool set = x < 9 / 2;
                    // 9 / 2 is 4, so columns 0 to 3 are set. With an inverted mask they get alpha
                    // 255 and columns 4 to 8 get 0; without inversion it is the other way round.
                    EXPECT_EQ(qAlpha(q.pixel(x, y)), (set == c.layer.inverted) ? 255 : 0) << x;
                }
            }
    }
    // A type the clipboard does not know puts nothing there.
    TestLayer odd;
    // The pixels stay those of a 24-bit image and only the type field is changed. It is put back
    // at the end, before the image goes out of scope.
    odd.img.create(3, 3, 24);
    odd.img.data()->type = kRgba;
    EXPECT_TRUE(clipboardImageOfLayer(odd).isNull());
    initClipboardDirectory();
    // The text is a marker: a copy that cleared the clipboard before finding the type unsuitable
    // would lose it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    copyLayerToClipboard(&odd);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    odd.img.data()->type = kRgb;
}

TEST_F(Clipboard, CopyWritesImageAndMaskAndPasteReadsThem)
{
    // Has to come before the link is planted, since the link lies inside the directory this call
    // makes.
    initClipboardDirectory();
    TestLayer layer;
    layer.img = indexedImage(12, 7, {qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(0, 255, 0)});
    layer.mask = halfMask(12, 7);
    // The flag makes the two outputs differ: the system clipboard gets an opaque image, while the
    // directory still gets the mask file.
    layer.full = true;
    // A link in place of a file is replaced, never written through.
    const std::string outside = tmp_.file("outside");
    ASSERT_TRUE(qtest::writeFile(outside, "keep"));
    ASSERT_EQ(symlink(outside.c_str(), file("image").c_str()), 0);
    copyLayerToClipboard(&layer);
    EXPECT_EQ(text(outside), "keep");
    EXPECT_TRUE(exists(file("image")));
    EXPECT_TRUE(exists(file("mask")));  // a full mask is still written
    EXPECT_EQ(modeOf(file("image")), 0600u);
    EXPECT_FALSE(QGuiApplication::clipboard()->image().hasAlphaChannel());

    TestDocument doc;
    pasteLayerFromClipboardDir(&doc, 3, 4);
    // The document has one layer, so no merge comes first, and the image comes back indexed
    // already, so no "convert" appears between "add" and "refresh".
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"undo 0", "add", "refresh"}));
    EXPECT_EQ(doc.addX, 3);
    EXPECT_EQ(doc.addY, 4);
    ASSERT_EQ(doc.added.type(), kIndexed);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(doc.added.pixel(x, y), layer.img.pixel(x, y));
    ASSERT_TRUE(doc.addedWithMask);
    EXPECT_EQ(doc.addedMask.format(), QImage::Format_Mono);
    // halfMask sets columns 0 to 5 of 12. Comparing by pixelIndex keeps the check independent of
    // the bit order in which the mask was stored.
    for (int x = 0; x < 12; ++x) EXPECT_EQ(doc.addedMask.pixelIndex(x, 3), x < 6 ? 1 : 0) << x;
}

TEST_F(Clipboard, PasteCases)
{
    initClipboardDirectory();
    // What the document holds before the paste and the calls it must then receive, in order. The
    // position differs by case: with a floating layer the new one lands at that layer's corner
    // (40, 50), otherwise at the point passed to the paste (1, 2).
    struct Case {
        const char *name;
        PictolImage image;
        QImage mask;
        int layers;
        std::vector<std::string> calls;
        int x, y;
        int type;
        bool withMask;
    } cases[] = {
        {"floating layer merged first", rgbImage(20, 20, 300), {}, 2,
         {"undo 5", "merge 0", "undo 0", "add", "refresh"}, 40, 50, kRgb, false},
        {"200 colours become indexed", rgbImage(20, 20, 200), {}, 1,
         {"undo 0", "add", "convert 1 0", "refresh"}, 1, 2, kIndexed, false},
        {"300 colours stay true colour", rgbImage(20, 20, 300), {}, 1, {"undo 0", "add", "refresh"}, 1, 2,
         kRgb, false},
        {"mask of another size left out", rgbImage(20, 20, 300), halfMask(8, 8), 1,
         {"undo 0", "add", "refresh"}, 1, 2, kRgb, false},
    };
    // The pictures have 400 pixels, so rgbImage really reaches 200 or 300 distinct colours. The
    // two lie on either side of the count up to which a pasted picture is turned into an indexed
    // one.
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestLayer layer;
        layer.img = c.image;
        layer.mask = c.mask;
        // Each case starts without a mask file, so withMask tells of this case's copy alone.
        unlink(file("mask").c_str());
        copyLayerToClipboard(&layer);
        TestDocument doc;
        doc.layers = c.layers;
        doc.current = QRect(40, 50, 5, 5);
        pasteLayerFromClipboardDir(&doc, 1, 2);
        EXPECT_EQ(doc.calls, c.calls);
        EXPECT_EQ(doc.addX, c.x);
        EXPECT_EQ(doc.addY, c.y);
        EXPECT_EQ(doc.added.type(), c.type);
        EXPECT_EQ(doc.addedWithMask, c.withMask);
    }
    // An unreadable image: nothing happens.
    ASSERT_TRUE(qtest::writeFile(file("image"), "not an image"));
    // The failure has to be found before the undo step: not even "undo 0" may be recorded. The
    // call with no document after it has no result to compare; it only must not crash.
    TestDocument doc;
    pasteLayerFromClipboardDir(&doc, 0, 0);
    EXPECT_TRUE(doc.calls.empty());
    pasteLayerFromClipboardDir(nullptr, 0, 0);
}

TEST_F(Clipboard, StoredImagesOfOtherPrograms)
{
    initClipboardDirectory();
    QImage opaque(5, 4, QImage::Format_RGB32);
    opaque.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(storeClipboardImage(opaque));
    EXPECT_TRUE(exists(file("image")));
    EXPECT_FALSE(exists(file("mask")));
    // qRgb sets alpha to 255, so this compares the alpha of the stored picture along with its
    // colour.
    EXPECT_EQ(QImage(QString::fromStdString(file("image"))).pixel(2, 2), qRgb(1, 2, 3));

    QImage clear(5, 4, QImage::Format_ARGB32);
    clear.fill(qRgba(9, 9, 9, 255));
    // A single transparent pixel is enough to make a mask file necessary; an alpha channel that is
    // opaque throughout is not covered here.
    clear.setPixel(0, 0, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(storeClipboardImage(clear));
    ASSERT_TRUE(exists(file("mask")));
    const QImage mask(QString::fromStdString(file("mask")));
    EXPECT_EQ(mask.depth(), 1);
    // Only the difference between the transparent pixel and an opaque one is required, not which
    // of the two colours stands for which.
    EXPECT_NE(mask.pixel(0, 0), mask.pixel(1, 1));
    EXPECT_FALSE(storeClipboardImage(QImage()));
    // No hidden temporary file is left behind.
    for (const auto &f : qtest::listFiles(dir_)) EXPECT_EQ(f.find("/.image"), std::string::npos) << f;
}

// A copy without a mask takes the mask of an earlier copy away: the next
// paste shows the whole picture, not the earlier one's outline.
TEST_F(Clipboard, CopyWithoutMaskDropsTheEarlierMask)
{
    initClipboardDirectory();
    QImage opaque(20, 20, QImage::Format_RGB32);
    opaque.fill(qRgb(1, 2, 3));
    TestLayer plain;
    plain.img = rgbImage(20, 20, 300);
    struct Case {
        const char *name;
        std::function<void()> copyAgain;
    } cases[] = {
        {"picture of another program", [&] { ASSERT_TRUE(storeClipboardImage(opaque)); }},
        {"layer without a mask", [&] { copyLayerToClipboard(&plain); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestLayer masked;
        masked.img = rgbImage(20, 20, 300);
        masked.mask = halfMask(20, 20);
        copyLayerToClipboard(&masked);
        // Without this the later check that the mask is gone would also pass if no mask had ever
        // been written.
        ASSERT_TRUE(exists(file("mask")));
        c.copyAgain();
        EXPECT_TRUE(exists(file("image")));
        EXPECT_FALSE(exists(file("mask")));
        TestDocument doc;
        pasteLayerFromClipboardDir(&doc, 0, 0);
        // addedWithMask starts as false, so the check after it means something only if a layer was
        // really added.
        ASSERT_EQ(std::count(doc.calls.begin(), doc.calls.end(), "add"), 1);
        EXPECT_FALSE(doc.addedWithMask);
    }
}

TEST_F(Clipboard, CopyInOneProcessPastesInAnother)
{
    TestLayer layer;
    // 600 pixels with the limit at 1000 give 600 distinct colours, too many for an indexed
    // picture, so the paste below records no "convert" and can be compared as RGB.
    layer.img = rgbImage(30, 20, 1000);
    layer.mask = halfMask(30, 20);
    const pid_t pid = fork();
    if (pid == 0) {
        initClipboardDirectory();
        copyLayerToClipboard(&layer);
        // _exit skips the fixture's TearDown, so the files outlive the child and the parent can
        // paste them. The exit code carries the result, as a failed EXPECT in the child would not
        // reach the parent.
        _exit(clipboardDirectoryUsable() && exists(file("image")) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    initClipboardDirectory();
    TestDocument doc;
    pasteLayerFromClipboardDir(&doc, 0, 0);
    ASSERT_EQ(doc.calls, (std::vector<std::string>{"undo 0", "add", "refresh"}));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) EXPECT_EQ(doc.added.rgbPixel(x, y), layer.img.rgbPixel(x, y));
    EXPECT_TRUE(doc.addedWithMask);
}

TEST_F(Clipboard, SecondInstanceKeepsTheDirectory)
{
    // Another instance of the same user holds the directory: the first to end
    // removes the files, the directory stays for the other.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // The fork comes before the parent's own initClipboardDirectory(), so that each process opens
    // the directory for itself. Descriptors opened earlier would be shared, and an flock on them
    // with them.
    const pid_t pid = fork();
    if (pid == 0) {
        initClipboardDirectory();
        char c = 'r';
        // Tells the parent that the directory is now in use here; the read then holds this process
        // until the parent has finished its checks.
        if (write(toParent[1], &c, 1) != 1) _exit(2);
        if (read(toChild[0], &c, 1) != 1) _exit(2);
        removeClipboardDirectory();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    initClipboardDirectory();
    TestLayer layer;
    layer.img = rgbImage(3, 3, 9);
    copyLayerToClipboard(&layer);
    // The parent gives up first: its files go, but the directory has to stay while the child is
    // using it.
    removeClipboardDirectory();
    EXPECT_FALSE(exists(file("image")));
    EXPECT_TRUE(exists(dir_));
    // Held by the other instance: not removed even when it looks stale.
    const timeval old[2] = {{time(nullptr) - 400 * 24 * 3600, 0}, {time(nullptr) - 400 * 24 * 3600, 0}};
    // 400 days back always falls in an earlier calendar year, so isStaleDate() is true and the
    // date alone would let the directory go. This has to follow the file removal above, which
    // would set the time anew.
    ASSERT_EQ(lutimes(dir_.c_str(), old), 0);
    testing::internal::CaptureStdout();
    removeStaleTempDirectories();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(exists(dir_));
    // Lets the child go on to its own removal. Only after waitpid is it certain that the last user
    // has gone, and the directory with it.
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(exists(dir_));
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

}  // namespace
