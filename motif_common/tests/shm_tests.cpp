// The off-screen image under Xvfb at depths 24 and 16 and without MIT-SHM:
// a band rendered by a forked child into the shared image and one rendered
// by the process itself show their colours on the screen, and the segment is
// gone once the image is released.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

// After gtest: the X headers define None.
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include <X11/Xutil.h>

namespace {

void fillBand(int y0, int y1, int width, int r, int g, int b) {
    unsigned long px = pixelOfRgb(r, g, b);
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < width; ++x) XPutPixel(offscreenImage.image, x, y, px);
}

struct Rgb {
    int r, g, b;
};

Rgb screenColour(Display *dpy, Window w, int x, int y) {
    XImage *img = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    XColor c;
    c.pixel = p;
    XQueryColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c);
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

void expectNear(Rgb got, Rgb want, const char *what) {
    EXPECT_NEAR(got.r, want.r, 8) << what;
    EXPECT_NEAR(got.g, want.g, 8) << what;
    EXPECT_NEAR(got.b, want.b, 8) << what;
}

struct Param {
    const char *name;
    int depth;
    bool shm;
};

class SharedImage : public testing::TestWithParam<Param> {};

}  // namespace

TEST_P(SharedImage, BandsShowTheirColours) {
    const Param p = GetParam();
    std::vector<std::string> opts{"-screen", "0", "640x480x" + std::to_string(p.depth)};
    if (!p.shm) opts.insert(opts.end(), {"-extension", "MIT-SHM"});
    qtest::XvfbServer server(opts);
    ASSERT_TRUE(server.ok());
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    displayGlobals = DisplayGlobals{};
    fillDisplayGlobals(dpy);
    ASSERT_EQ(displayGlobals.depth, p.depth);
    EXPECT_EQ(isSharedMemoryUsable(true), p.shm);
    EXPECT_FALSE(isSharedMemoryUsable(false));
    isSharedMemoryUsable(true);
    ASSERT_TRUE(createSharedImage());
    ASSERT_NE(offscreenImage.image, nullptr);
    EXPECT_EQ(offscreenImage.image->width, 640);
    EXPECT_EQ(offscreenImage.image->height, kOffscreenHeight);

    const int w = 300, h = 200;
    if (shmActive) {
        // A child renders the upper band into the shared pixels, the parent the lower.
        pid_t child = fork();
        if (child == 0) {
            fillBand(0, h / 2, w, 220, 30, 40);
            _exit(0);
        }
        ASSERT_GT(child, 0);
        fillBand(h / 2, h, w, 20, 160, 60);
        int st;
        ASSERT_EQ(waitpid(child, &st, 0), child);
    } else {
        fillBand(0, h / 2, w, 220, 30, 40);
        fillBand(h / 2, h, w, 20, 160, 60);
    }
    Window win = XCreateSimpleWindow(dpy, displayGlobals.root, 0, 0, w, h, 0, 0, 0);
    XSelectInput(dpy, win, ExposureMask);
    XMapWindow(dpy, win);
    XEvent ev;
    do XNextEvent(dpy, &ev);
    while (ev.type != Expose);
    putSharedImage(win, 0, 0, 0, 0, w, h);
    putSharedImage(win, 0, 0, 0, 0, w, h);  // twice: the image is never changed by showing it
    XSync(dpy, False);
    std::string shot = qtest::buildDir() + "/tests/shm_" + p.name + ".png";
    EXPECT_EQ(qtest::run({"import", "-display", server.display(), "-window", "root", shot}), 0);
    expectNear(screenColour(dpy, win, 10, 10), {220, 30, 40}, "upper band");
    expectNear(screenColour(dpy, win, 290, 190), {20, 160, 60}, "lower band");

    int id = offscreenImage.segment.shmid;
    releaseSharedImage();
    if (p.shm) {
        struct shmid_ds ds;
        EXPECT_NE(shmctl(id, IPC_STAT, &ds), 0);  // gone with the last user
    }
    XCloseDisplay(dpy);
}

INSTANTIATE_TEST_SUITE_P(Depths, SharedImage,
                         testing::Values(Param{"depth24", 24, true}, Param{"depth16", 16, true},
                                         Param{"noshm", 24, false}),
                         [](const auto &i) { return std::string(i.param.name); });

// The weaving program's renderers write a 3-byte pixel red first; on a 24-bit
// server an image of 24 bits per pixel is shown with red and blue in their
// places, by swapping them in the image itself: shown twice, it is as written.
TEST(SharedImage24, ThreeBytePixelsShowRedAndBlueInTheirPlaces) {
    qtest::XvfbServer server({"-screen", "0", "640x480x24", "-extension", "MIT-SHM"});
    ASSERT_TRUE(server.ok());
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    displayGlobals = DisplayGlobals{};
    fillDisplayGlobals(dpy);
    ASSERT_EQ(displayGlobals.depth, 24);
    shmUsable = shmActive = false;
    const int w = 40, h = 20;
    std::vector<char> pixels(size_t(w) * 3 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char *p = pixels.data() + (y * w + x) * 3;
            p[0] = char(220), p[1] = char(30), p[2] = char(40);
        }
    const std::vector<char> written = pixels;
    XImage image{};
    image.width = w;
    image.height = h;
    image.format = ZPixmap;
    image.data = pixels.data();
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 8;
    image.depth = 24;
    image.bytes_per_line = w * 3;
    image.bits_per_pixel = 24;
    image.red_mask = displayGlobals.visual->red_mask;
    image.green_mask = displayGlobals.visual->green_mask;
    image.blue_mask = displayGlobals.visual->blue_mask;
    ASSERT_NE(XInitImage(&image), 0);
    XImage *kept = offscreenImage.image;
    offscreenImage.image = &image;
    Window win = XCreateSimpleWindow(dpy, displayGlobals.root, 0, 0, w, h, 0, 0, 0);
    XSelectInput(dpy, win, ExposureMask);
    XMapWindow(dpy, win);
    XEvent ev;
    do XNextEvent(dpy, &ev);
    while (ev.type != Expose);
    // Without red-first pixels (the drape engine writes the server's order)
    // the image is shown as it is.
    setThreeBytePixelsRedFirst(false);
    putSharedImage(win, 0, 0, 0, 0, w, h);
    EXPECT_EQ(pixels, written);
    setThreeBytePixelsRedFirst(true);
    putSharedImage(win, 0, 0, 0, 0, w, h);
    XSync(dpy, False);
    expectNear(screenColour(dpy, win, 5, 5), {220, 30, 40}, "shown once");
    EXPECT_EQ(pixels[0], char(40));  // the image holds the server's order now
    EXPECT_EQ(pixels[2], char(220));
    putSharedImage(win, 0, 0, 0, 0, w, h);
    XSync(dpy, False);
    EXPECT_EQ(pixels, written);  // swapped back
    // A rectangle reaching past the image swaps only the image's own pixels.
    putSharedImage(win, w - 2, h - 2, 0, 0, 100, 100);
    EXPECT_EQ(pixels[size_t((h - 1) * w + w - 1) * 3], char(40));
    EXPECT_EQ(pixels[0], char(220));
    setThreeBytePixelsRedFirst(false);
    offscreenImage.image = kept;
    XCloseDisplay(dpy);
}
