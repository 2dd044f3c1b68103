// mantel's display: visual, resolution, cursors, Xft fonts and colours, the
// window icon and the pixel values of RGB colours.
#include "drape/mantel.h"

#include "drape/configuration.h"
#include "drape_engine/qdrape.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"

#include <Xm/XmAll.h>
#include <X11/cursorfont.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Everything here hangs on one shared record, drapeDisplay: fonts, colours, the window icon, the
// apply pixmap and pixel values. setUpDisplay has to run first, because it fills in the
// connection, visual, depth, colormap and GC that the other functions read. The font, icon and
// apply-pixmap functions give up early while the display pointer is null. Icon rows, single
// colours and palettes all get their pixels from rgbPixel.
DrapeDisplay drapeDisplay;
XftFont *drapeNormalFont = nullptr;
XftFont *drapeSmallFont = nullptr;
XftColor drapeXftColours[5];
Pixmap drapeApplyPixmap = 0;

namespace {

// Packs by depth alone, red highest, without asking the visual for its masks. Channels must lie in
// 0 to 255, or one spills into its neighbour. For 255, 128, 0, depth 16 gives 31 * 2048 + 32 * 32
// = 64512 and depth 24 gives 0xFF8000. Other depths give 0, the same value as black.
unsigned long rgbPixel(int r, int g, int b, int depth)
{
    if (depth == 16) return static_cast<unsigned long>((r / 8) * 2048 + (g / 4) * 32 + b / 8);
    if (depth == 24 || depth == 32) return static_cast<unsigned long>(r * 65536 + g * 256 + b);
    return 0;
}

}  // namespace

bool setUpDisplay(Widget top)
{
    Display *dpy = XtDisplay(top);
    const DrapeSettings &s = drapeSettings();
    displayGlobals.dpiX = s.screenDpiX;
    displayGlobals.dpiY = s.screenDpiY;
    fillDisplayGlobals(dpy);
    DrapeDisplay &d = drapeDisplay;
    d.display = dpy;
    d.screen = DefaultScreen(dpy);
    d.visual = DefaultVisual(dpy, d.screen);
    d.depth = DefaultDepth(dpy, d.screen);
    d.gc = DefaultGC(dpy, d.screen);
    // Copies made with this GC then send no GraphicsExpose or NoExpose events.
    XSetGraphicsExposures(dpy, d.gc, False);
    d.colormap = DefaultColormap(dpy, d.screen);
    d.width = DisplayWidth(dpy, d.screen);
    d.height = DisplayHeight(dpy, d.screen);
    // 1000 on both axes means the resolution is worked out from the screen's reported size: 1920
    // pixels over 508 mm give 96000. An axis that reports no millimetres keeps 1000. If only one
    // setting is 1000, both are taken as they stand.
    if (s.screenDpiX == 1000 && s.screenDpiY == 1000) {
        int mmX = DisplayWidthMM(dpy, d.screen), mmY = DisplayHeightMM(dpy, d.screen);
        d.dpiX = mmX > 0 ? static_cast<int>(static_cast<long>(d.width) * 25400 / mmX) : 1000;
        d.dpiY = mmY > 0 ? static_cast<int>(static_cast<long>(d.height) * 25400 / mmY) : 1000;
    } else {
        d.dpiX = s.screenDpiX;
        d.dpiY = s.screenDpiY;
    }
    d.black = BlackPixel(dpy, d.screen);
    d.white = WhitePixel(dpy, d.screen);
    d.watch = XCreateFontCursor(dpy, XC_watch);
    d.fleur = XCreateFontCursor(dpy, XC_fleur);
    d.hand2 = XCreateFontCursor(dpy, XC_hand2);
    d.leftPtr = XCreateFontCursor(dpy, XC_left_ptr);
    d.cross = XCreateFontCursor(dpy, XC_cross);
    d.topLeftArrow = XCreateFontCursor(dpy, XC_top_left_arrow);
    d.sbLeftArrow = XCreateFontCursor(dpy, XC_sb_left_arrow);
    d.sbUpArrow = XCreateFontCursor(dpy, XC_sb_up_arrow);
    XtVaSetValues(XmGetXmDisplay(dpy), XmNenableThinThickness, True, XmNenableEtchedInMenu, True,
                  XmNenableToggleColor, True, XmNenableToggleVisual, True, XmNenableButtonTab, True, nullptr);
    // The record is complete even when this returns false, so the caller decides whether to go on.
    return isUsableVisual(d.visual, d.depth);
}

void openXftFontsAndColours()
{
    DrapeDisplay &d = drapeDisplay;
    if (!d.display) return;
    const DrapeSettings &s = drapeSettings();
    const bool italic = s.xftStatus[1] != 0, bold = s.xftStatus[2] != 0;
    auto open = [&](int size) {
        // Size 12 with both styles on gives "Sans-12:bold:slant=italic". Sizes from the setup file
        // were already divided by ten when stored.
        std::string pattern = s.fontName + "-" + std::to_string(size) + (bold ? ":bold" : "") +
                              (italic ? ":slant=italic" : "");
        return XftFontOpenName(d.display, d.screen, pattern.c_str());
    };
    drapeNormalFont = open(s.fontNormal);
    drapeSmallFont = open(s.fontSmall);
    const char *names[5] = {"black", "white", "blue", "yellow", "red"};
    for (int i = 0; i < 5; i++) XftColorAllocName(d.display, d.visual, d.colormap, names[i], &drapeXftColours[i]);
}

// Converts one row and needs room for width values in out. The palette is read for type 1 alone.
// An unknown type or depth returns false before anything is written.
bool iconRowPixels(const unsigned char *in, int type, const unsigned char *palette, int width, int depth,
                   unsigned long *out)
{
    if (depth != 16 && depth != 24 && depth != 32) return false;
    for (int x = 0; x < width; x++) {
        int r, g, b;
        switch (type) {
        case 0: {
            // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1. A set bit is
            // black.
            bool set = in[x / 8] & (0x80 >> (x % 8));
            r = g = b = set ? 0 : 255;
            break;
        }
        case 1:
            r = palette[in[x] * 3];
            g = palette[in[x] * 3 + 1];
            b = palette[in[x] * 3 + 2];
            break;
        case 2:
            r = in[x * 3];
            g = in[x * 3 + 1];
            b = in[x * 3 + 2];
            break;
        case 7:
            // The first of the four bytes is skipped.
            r = in[x * 4 + 1];
            g = in[x * 4 + 2];
            b = in[x * 4 + 3];
            break;
        default:
            return false;
        }
        out[x] = rgbPixel(r, g, b, depth);
    }
    return true;
}

// Returns a pixmap the caller owns, or 0 on failure. A name without a leading slash is looked up
// relative to the working directory, which openSetupFile moves to the program's folder.
Pixmap readWindowIcon(const char *name)
{
    DrapeDisplay &d = drapeDisplay;
    if (!name || !d.display) return 0;
    std::string path = name[0] == '/' ? std::string(name) : "../common/icons/" + std::string(name);
    DrapeImageInfo info;
    const char *text = getImageInfo(path.c_str(), &info);
    if (!text || !*text || info.width <= 0 || info.height <= 0 || info.width > 1024 || info.height > 512) {
        endImageLoad();
        return 0;
    }
    const int w = info.width, h = info.height;
    // Bytes per row: a width of 20 gives 3, 20, 60 or 80. Unlisted types get four bytes a pixel
    // here, and iconRowPixels turns down those it does not know.
    int stride = info.type == 0 ? (w + 7) / 8 : info.type == 1 ? w : info.type == 2 ? 3 * w : 4 * w;
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * h);
    constexpr int kBand = 64;
    // Loads successive bands into one buffer; 150 rows arrive as 64, 64 and 22.
    for (int row = 0; row < h; row += kBand) {
        int n = h - row < kBand ? h - row : kBand;
        if (loadImage(pixels.data() + static_cast<size_t>(row) * stride, n, stride) != 0) {
            endImageLoad();
            return 0;
        }
    }
    endImageLoad();
    XImage *img = XCreateImage(d.display, d.visual, static_cast<unsigned>(d.depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!img) return 0;
    // Allocated only now because XCreateImage works out bytes_per_line. It must come from the
    // malloc family, since XDestroyImage frees it along with the image.
    img->data = static_cast<char *>(calloc(static_cast<size_t>(img->bytes_per_line) * h, 1));
    if (!img->data) {
        XDestroyImage(img);
        return 0;
    }
    std::vector<unsigned long> line(static_cast<size_t>(w));
    for (int y = 0; y < h; y++) {
        if (!iconRowPixels(pixels.data() + static_cast<size_t>(y) * stride, info.type, info.palette, w, d.depth,
                           line.data())) {
            XDestroyImage(img);
            return 0;
        }
        for (int x = 0; x < w; x++) XPutPixel(img, x, y, line[x]);
    }
    Pixmap pix = XCreatePixmap(d.display, RootWindow(d.display, d.screen), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), static_cast<unsigned>(d.depth));
    XPutImage(d.display, pix, d.gc, img, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XDestroyImage(img);
    return pix;
}

Pixmap loadApplyPixmap(unsigned long background)
{
    DrapeDisplay &d = drapeDisplay;
    if (!d.display || !isUsableVisual(d.visual, d.depth)) return 0;
    Pixmap p = XmGetPixmapByDepth(DefaultScreenOfDisplay(d.display), const_cast<char *>("../common/icons/apply.png"),
                                  d.black, background, d.depth);
    // Motif reports failure with a non-zero constant, so it is turned into 0 for callers to test.
    drapeApplyPixmap = p == XmUNSPECIFIED_PIXMAP ? 0 : p;
    return drapeApplyPixmap;
}

unsigned long pixelFromRgb(DrapeColour *c)
{
    if (!c) return 0;
    // Depth 32 is passed as 24, which rgbPixel packs alike. The result is also stored in the
    // colour itself.
    c->pixel = rgbPixel(c->r, c->g, c->b, drapeDisplay.depth == 32 ? 24 : drapeDisplay.depth);
    return c->pixel;
}

// Needs all 256 entries, and must run again after the screen colours change, as the pixels are
// stored copies.
void palettePixels(ColorEntry *palette)
{
    if (!palette) return;
    int depth = drapeDisplay.depth == 32 ? 24 : drapeDisplay.depth;
    for (int i = 0; i < 256; i++)
        palette[i].pixel = static_cast<uint32_t>(rgbPixel(palette[i].screenR, palette[i].screenG, palette[i].screenB, depth));
}
