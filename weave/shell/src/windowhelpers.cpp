// Window icon, image rectangles and wheel scrolling.
#include "shell/quillo.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"

#include "motifc/shmimage.h"
#include "motifc/wheel.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"

#include <Xm/XmAll.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

time_t lastMouseEditTime = 0;

XImage *fillXImageRect(XImage *img, int value, int x, int y, int width, int height) {
    if (!img) return nullptr;
    if (x > img->width - 1) x = img->width - 1;
    if (y > img->height - 1) y = img->height - 1;
    if (x < 0 || y < 0) return img;
    width = std::min(width, img->width - x);
    height = std::min(height, img->height - y);
    for (int r = y; r < y + height; ++r)
        if (width > 0) memset(img->data + static_cast<long long>(r) * img->bytes_per_line + x, value, static_cast<size_t>(width));
    return img;
}

void setWindowIcon(Widget shell, XImage *image) {
    if (!shell || !image || !XtIsRealized(shell)) return;
    Display *dpy = XtDisplay(shell);
    int w = 16, h = 16;
    XIconSize *sizes = nullptr;
    int count = 0;
    if (XGetIconSizes(dpy, displayGlobals.root, &sizes, &count) && count > 0) {
        w = sizes[0].max_width;
        h = sizes[0].max_height;
    }
    if (sizes) XFree(sizes);
    // The icon is taken from the off-screen image as the view drew it, at
    // the view's zoom and quality, as a user expects of the window's icon:
    // no render of its own. (Rendered again at zoom 1 and quality 6, the
    // icon showed another picture than the view, and every redisplay of a
    // large design rendered twice more.)
    Pixmap pix = createPixmapChecked(w, h, displayGlobals.depth);
    if (!pix) return;
    putSharedImage(pix, 0, 0, 0, 0, static_cast<unsigned>(std::min(w, image->width)),
                   static_cast<unsigned>(std::min(h, image->height)));
    XtVaSetValues(shell, XmNiconName, message(0), XmNiconPixmap, pix, nullptr);
    // The pixmap the shell had before is freed once the new one is set
    // (each redisplay made one, and the server kept them all).
    static Widget lastShell = nullptr;
    static Pixmap lastPixmap = 0;
    if (lastPixmap && lastShell == shell) XFreePixmap(dpy, lastPixmap);
    lastShell = shell;
    lastPixmap = pix;
    std::vector<unsigned long> prop(2 + 64 * 64);
    prop[0] = 64;
    prop[1] = 64;
    // The colours of all pixels in one request (one per pixel made the
    // redisplay wait for 4096 round trips).
    std::vector<XColor> colours;
    colours.reserve(64 * 64);
    for (int y = 0; y < 64 && y < image->height; ++y)
        for (int x = 0; x < 64 && x < image->width; ++x) {
            XColor c{};
            c.pixel = XGetPixel(image, x, y);
            colours.push_back(c);
        }
    if (!colours.empty()) XQueryColors(dpy, displayGlobals.colormap, colours.data(), static_cast<int>(colours.size()));
    size_t next = 0;
    for (int y = 0; y < 64 && y < image->height; ++y)
        for (int x = 0; x < 64 && x < image->width; ++x) {
            const XColor &c = colours[next++];
            prop[2 + y * 64 + x] = 0xFF000000UL | (static_cast<unsigned long>(c.red >> 8) << 16) |
                                   (static_cast<unsigned long>(c.green >> 8) << 8) | (c.blue >> 8);
        }
    Atom icon = XInternAtom(dpy, "_NET_WM_ICON", False);
    XChangeProperty(dpy, XtWindow(shell), icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(prop.data()), static_cast<int>(prop.size()));
}

namespace {
// The wheel does nothing for two seconds after a mouse edit; Ctrl+wheel over
// a drawing area zooms the view it shows.
bool wheelSuppressed() { return time(nullptr) - lastMouseEditTime < 2; }

void wheelZoom(Widget w, bool up) {
    bool in = up != (setupInt(SK_MOUSE_WHEEL_DOWN_ZOOM_IN) != 0);
    zoomWidgetInOut(w, in);
}
}  // namespace

void setQuilloWheelHooks() {
    WheelScrollHooks hooks;
    hooks.suppressed = wheelSuppressed;
    hooks.zoom = wheelZoom;
    setWheelScrollHooks(hooks);
}
