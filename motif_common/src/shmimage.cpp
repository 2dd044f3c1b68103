#include "motifc/shmimage.h"
#include "motifc/xglobals.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

OffscreenImage offscreenImage;
bool shmUsable = false;
bool shmActive = false;

namespace {
void (*gFailureHook)() = nullptr;
const char *gMemoryMessage = "Not enough memory!";
bool gXError = false;
bool gSharedImageReports = true;
bool gRedFirst = false;
int recordError(Display *, XErrorEvent *) {
    gXError = true;
    return 0;
}

// Attaches a segment to the server under a recording error handler.
bool serverAttach(XShmSegmentInfo *seg) {
    Display *dpy = displayGlobals.display;
    XSync(dpy, False);
    gXError = false;
    auto old = XSetErrorHandler(recordError);
    Status ok = XShmAttach(dpy, seg);
    XSync(dpy, False);
    XSetErrorHandler(old);
    return ok && !gXError;
}

bool failImage() {
    if (gFailureHook) gFailureHook();
    return false;
}
}  // namespace

void setSharedImageFailureHook(void (*hook)()) { gFailureHook = hook; }
void setImageMemoryMessage(const char *text) { gMemoryMessage = text ? text : ""; }

bool isSharedMemoryUsable(bool settingAllows) {
    shmUsable = shmActive = false;
    Display *dpy = displayGlobals.display;
    if (!settingAllows || !dpy || !XShmQueryExtension(dpy)) return false;
    // Mend: a trial segment that the server must attach, in place of the
    // local display-name forms (":0", ":0.0", "unix", the host's own name,
    // ".local"). A name that looks local but is not (a host named ".local",
    // a forwarded display) made the shared image fail and the program end;
    // a local server under another name (":10.0", "localhost:0") works with
    // shared memory. Only a server on this machine can attach it.
    XShmSegmentInfo seg{};
    seg.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (seg.shmid < 0) return false;
    seg.shmaddr = static_cast<char *>(shmat(seg.shmid, nullptr, 0));
    bool ok = false;
    if (seg.shmaddr != reinterpret_cast<char *>(-1)) {
        seg.readOnly = False;
        ok = serverAttach(&seg);
        if (ok) {
            XShmDetach(dpy, &seg);
            XSync(dpy, False);
        }
        shmdt(seg.shmaddr);
    }
    shmctl(seg.shmid, IPC_RMID, nullptr);
    shmUsable = shmActive = ok;
    return ok;
}

XImage *createXImage(int depth, int width, int height) {
    Display *dpy = displayGlobals.display;
    if (!dpy || width <= 0 || height <= 0) return nullptr;
    XImage *img = XCreateImage(dpy, displayGlobals.visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), BitmapPad(dpy), 0);
    if (!img) return nullptr;
    img->data = static_cast<char *>(calloc(static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(height), 1));
    if (!img->data) {
        printf("%s\n", gMemoryMessage);
        XDestroyImage(img);
        return nullptr;
    }
    return img;
}

void destroyXImage(XImage **image) {
    if (!image || !*image) return;
    XDestroyImage(*image);
    *image = nullptr;
}

namespace {
Pixmap plainPixmap(int w, int h, int depth) {
    Display *dpy = displayGlobals.display;
    XSync(dpy, False);
    gXError = false;
    auto old = XSetErrorHandler(recordError);
    Pixmap p = XCreatePixmap(dpy, displayGlobals.root, static_cast<unsigned>(w), static_cast<unsigned>(h),
                             static_cast<unsigned>(depth));
    XSync(dpy, False);
    XSetErrorHandler(old);
    if (gXError) return 0;
    return p;
}
}  // namespace

void setSharedImageReports(bool on) { gSharedImageReports = on; }
void setThreeBytePixelsRedFirst(bool on) { gRedFirst = on; }

bool createSharedImage() {
    DisplayGlobals &g = displayGlobals;
    OffscreenImage &o = offscreenImage;
    if (shmActive) {
        int major = 0, minor = 0;
        Bool pix = False;
        XShmQueryVersion(g.display, &major, &minor, &pix);
        o.sharedPixmaps = pix && XShmPixmapFormat(g.display) == ZPixmap;
        const int previousShmid = o.segment.shmid;
        o.segment = XShmSegmentInfo{};
        o.image = XShmCreateImage(g.display, g.visual, static_cast<unsigned>(g.depth), ZPixmap, nullptr, &o.segment,
                                  static_cast<unsigned>(g.screenWidth), kOffscreenHeight);
        if (!o.image) {
            // The segment id is printed also when the image could not be made
            // (then the previous id, kept in the segment record).
            if (gSharedImageReports) printf("shmid %d\n", previousShmid);
            shmUsable = shmActive = false;
            return failImage();
        }
        size_t bytes = static_cast<size_t>(o.image->bytes_per_line) * static_cast<size_t>(o.image->height);
        // Mend: mode 0600, not 0777: a segment of mode 0777 lets every user
        // of the machine read and overwrite the pictures on the screen.
        o.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (gSharedImageReports) printf("shmid %d\n", o.segment.shmid);
        if (o.segment.shmid < 0) {
            perror("shmget");
            XDestroyImage(o.image);
            o.image = nullptr;
            shmUsable = shmActive = false;
            return failImage();
        }
        o.segment.shmaddr = static_cast<char *>(shmat(o.segment.shmid, nullptr, 0));
        if (o.segment.shmaddr == reinterpret_cast<char *>(-1)) {
            perror("shmat");
            shmctl(o.segment.shmid, IPC_RMID, nullptr);
            XDestroyImage(o.image);
            o.image = nullptr;
            shmUsable = shmActive = false;
            return failImage();
        }
        o.segment.readOnly = False;
        o.image->data = o.segment.shmaddr;
        bool attached = serverAttach(&o.segment);
        // From now on the segment lives only as long as someone has it attached.
        shmctl(o.segment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(o.segment.shmaddr);
            o.image->data = nullptr;
            XDestroyImage(o.image);
            o.image = nullptr;
            shmUsable = shmActive = false;
            return failImage();
        }
        if (o.sharedPixmaps)
            o.pixmap = XShmCreatePixmap(g.display, g.root, o.segment.shmaddr, &o.segment,
                                        static_cast<unsigned>(g.screenWidth), kOffscreenHeight,
                                        static_cast<unsigned>(g.depth));
        else
            o.pixmap = plainPixmap(g.screenWidth, kOffscreenHeight, g.depth);
        if (!o.pixmap) {
            shmUsable = shmActive = false;
            return failImage();
        }
        return true;
    }
    o.sharedPixmaps = false;
    o.image = createXImage(g.depth, g.screenWidth, kOffscreenHeight);
    o.pixmap = o.image ? plainPixmap(g.screenWidth, kOffscreenHeight, g.depth) : 0;
    if (!o.image || !o.pixmap) return failImage();
    return true;
}

void releaseSharedImage() {
    OffscreenImage &o = offscreenImage;
    if (!shmActive || !o.image) return;
    if (o.pixmap) XFreePixmap(displayGlobals.display, o.pixmap);  // a shared pixmap holds the segment too
    o.pixmap = 0;
    XShmDetach(displayGlobals.display, &o.segment);
    XSync(displayGlobals.display, False);
    // Already marked for removal at creation; this only confirms it is gone
    // once the last user detaches.
    if (shmctl(o.segment.shmid, IPC_RMID, nullptr) != 0)
        perror("shmctl");
    else if (gSharedImageReports)
        printf("Shared memory free!\n");
    shmdt(o.segment.shmaddr);
    o.image->data = nullptr;
    XDestroyImage(o.image);
    o.image = nullptr;
    shmActive = false;
}

void resizeSharedImage() {
    DisplayGlobals &g = displayGlobals;
    XWindowAttributes a;
    if (!XGetWindowAttributes(g.display, g.root, &a)) return;
    if (a.height > g.screenHeight) g.screenHeight = a.height;
    if (a.width <= g.screenWidth) return;
    g.screenWidth = a.width;
    OffscreenImage &o = offscreenImage;
    if (o.pixmap && !shmActive) XFreePixmap(g.display, o.pixmap);
    if (!shmActive) o.pixmap = 0;
    if (shmActive) {
        releaseSharedImage();
        shmActive = true;
    } else {
        destroyXImage(&o.image);
    }
    createSharedImage();
}

void putSharedImage(Drawable d, int sx, int sy, int dx, int dy, unsigned w, unsigned h) {
    OffscreenImage &o = offscreenImage;
    DisplayGlobals &g = displayGlobals;
    if (!o.image || !d) return;
    // Renderers write a 3-byte pixel as red, green, blue; a 24-bit server
    // takes it the other way round: the rectangle's red and blue change
    // places in the image itself.
    if (gRedFirst && g.depth == 24 && o.image->bits_per_pixel == 24 && o.image->data) {
        const int x0 = std::max(sx, 0), y0 = std::max(sy, 0);
        const int x1 = int(std::min<long>(long(sx) + long(w), o.image->width));
        const int y1 = int(std::min<long>(long(sy) + long(h), o.image->height));
        for (int y = y0; y < y1; ++y) {
            char *p = o.image->data + size_t(y) * size_t(o.image->bytes_per_line) + size_t(x0) * 3;
            for (int x = x0; x < x1; ++x, p += 3) std::swap(p[0], p[2]);
        }
    }
    if (shmActive && shmUsable && o.sharedPixmaps) {
        XCopyArea(g.display, o.pixmap, d, g.gc, sx, sy, w, h, dx, dy);
        XSync(g.display, False);
    } else if (shmActive) {
        // Choice: with a shared segment but no shared pixmaps the image goes
        // by XShmPutImage (and a wait, as above), not XPutImage: the rule
        // that no pixel crosses the connection with MIT-SHM holds over the
        // plain put of that case.
        XShmPutImage(g.display, d, g.gc, o.image, sx, sy, dx, dy, w, h, False);
        XSync(g.display, False);
    } else {
        XPutImage(g.display, d, g.gc, o.image, sx, sy, dx, dy, w, h);
    }
}

namespace {
unsigned long scaleToMask(int v, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    unsigned long bits = mask >> shift;
    unsigned long value = (static_cast<unsigned long>(v & 255) * bits + 127) / 255;
    return (value << shift) & mask;
}
}  // namespace

unsigned long pixelOfRgb(int r, int g, int b) {
    Visual *v = displayGlobals.visual;
    if (!v) return 0;
    return scaleToMask(r, v->red_mask) | scaleToMask(g, v->green_mask) | scaleToMask(b, v->blue_mask);
}
