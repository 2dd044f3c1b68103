// The least of the browsers' common cell drawing that the fabric browser
// needs, until the image browser's cell drawing gives the full one (its
// definitions replace these).
#include "browse/browse_cells_x.h"

#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"

namespace {

// Made on the first call from that call's drawable and then shared, so later drawables must have
// the same root and depth. Its foreground is whatever the last drawing left: set it before a fill.
GC cellGC(Drawable d) {
    static GC gc = nullptr;
    if (!gc && displayGlobals.display) gc = XCreateGC(displayGlobals.display, d, 0, nullptr);
    return gc;
}

// Packs the square's pixels into an image of the display's visual and puts it.
void putSquare(Drawable d, const std::vector<unsigned long> &pixels, int edge, int x, int y) {
    Display *dpy = displayGlobals.display;
    const int depth = displayGlobals.depth;
    // Depth 24 takes 4 bytes, 16 takes 2 and 8 takes 1; times 8 this is also the scan-line pad, so
    // the buffer holds edge full rows.
    const int bytesPerPixel = depth > 16 ? 4 : (depth > 8 ? 2 : 1);
    static std::vector<char> data;
    data.assign(size_t(edge) * size_t(edge) * size_t(bytesPerPixel), 0);
    XImage *img = XCreateImage(dpy, displayGlobals.visual, unsigned(depth), ZPixmap, 0, data.data(), unsigned(edge),
                               unsigned(edge), bytesPerPixel * 8, 0);
    if (!img) return;
    // Here a pixel is one 32-bit word and is stored directly. Other layouts go through XPutPixel,
    // which follows the image's own pixel size and byte order.
    if (img->bits_per_pixel == 32 && img->byte_order == LSBFirst) {
        for (int r = 0; r < edge; ++r) {
            uint32_t *row = reinterpret_cast<uint32_t *>(img->data + size_t(r) * size_t(img->bytes_per_line));
            for (int c = 0; c < edge; ++c) row[c] = uint32_t(pixels[size_t(r) * size_t(edge) + size_t(c)]);
        }
    } else {
        for (int r = 0; r < edge; ++r)
            for (int c = 0; c < edge; ++c) XPutPixel(img, c, r, pixels[size_t(r) * size_t(edge) + size_t(c)]);
    }
    XPutImage(dpy, d, cellGC(d), img, 0, 0, x, y, unsigned(edge), unsigned(edge));
    // The pixels belong to the static vector; XDestroyImage would free them if the pointer stayed
    // in the image.
    img->data = nullptr;
    XDestroyImage(img);
}

}  // namespace

// Unpacks the icon, builds the whole square as X pixel values in memory and puts it in one
// request. Being weak, it gives way at link time to an ordinary definition with the same
// signature.
__attribute__((weak)) void drawBrowseIconImage(Drawable d, const unsigned char *icon, int packedLength, int status,
                                               int iconWidth, int iconHeight, const unsigned char *iconWord,
                                               int edge, int x, int y, int, int noRepeat, int paletteCount) {
    Display *dpy = displayGlobals.display;
    if (!dpy || edge <= 0) return;
    const unsigned long white = pixelOfRgb(255, 255, 255);
    const int channels = status == 2 ? 3 : 1;
    std::vector<unsigned char> raw(size_t(std::max(0, iconWidth)) * size_t(std::max(0, iconHeight)) * size_t(channels));
    uLongf got = raw.size();
    // Tested left to right, so uncompress runs only with a filled buffer and a known status. It
    // takes got as the capacity and returns the length: longer data fails, shorter data fails the
    // last comparison. A 32 by 32 icon needs 1024 bytes with a palette, 3072 as RGB.
    const bool usable = icon && packedLength > 0 && !raw.empty() && (status == 1 ? iconWord != nullptr : status == 2) &&
                        uncompress(raw.data(), &got, icon, uLong(packedLength)) == Z_OK && got == raw.size();
    if (!usable) {
        XSetForeground(dpy, cellGC(d), white);
        XFillRectangle(dpy, d, cellGC(d), x + 1, y + 1, unsigned(edge), unsigned(edge));
        return;
    }
    // One pixel value per palette entry (or per pixel for RGB).
    std::vector<unsigned long> square(size_t(edge) * size_t(edge), white);
    std::vector<unsigned long> palette;
    if (status == 1) {
        // All 256 entries exist whatever paletteCount is, so no index byte can reach past the
        // table.
        palette.assign(256, white);
        for (int i = 0; i < std::min(paletteCount, 256); ++i) palette[size_t(i)] = pixelOfRgb(iconWord[i * 3], iconWord[i * 3 + 1], iconWord[i * 3 + 2]);
    }
    auto pixelAt = [&](int c, int r) {
        const size_t at = size_t(r) * size_t(iconWidth) + size_t(c);
        if (status == 1) return palette[raw[at]];
        return pixelOfRgb(raw[at * 3], raw[at * 3 + 1], raw[at * 3 + 2]);
    };
    if (noRepeat) {
        // A 32 wide icon in a 40 square starts at column 4. A 64 wide one would give -12, held at
        // 0, so its left 40 columns show.
        const int ox = std::max(0, (edge - iconWidth) / 2), oy = std::max(0, (edge - iconHeight) / 2);
        for (int r = 0; r < iconHeight && oy + r < edge; ++r)
            for (int c = 0; c < iconWidth && ox + c < edge; ++c)
                square[size_t(oy + r) * size_t(edge) + size_t(ox + c)] = pixelAt(c, r);
    } else {
        // With a 32 wide icon, column 35 takes icon column 3. The divisors are not 0, since an
        // empty icon has already returned.
        for (int r = 0; r < edge; ++r)
            for (int c = 0; c < edge; ++c) square[size_t(r) * size_t(edge) + size_t(c)] = pixelAt(c % iconWidth, r % iconHeight);
    }
    putSquare(d, square, edge, x + 1, y + 1);
}

__attribute__((weak)) void drawFolderCell(Drawable d, const char *name, int x, int y, int width, int height,
                                          int count1, int count2) {
    Display *dpy = displayGlobals.display;
    if (!dpy) return;
    GC gc = cellGC(d);
    XSetForeground(dpy, gc, pixelOfRgb(255, 255, 255));
    XFillRectangle(dpy, d, gc, x, y, unsigned(width), unsigned(height));
    if (!name) return;
    // Half the width also serves as the vertical centre, so the picture keeps to the square at the
    // top and a taller cell leaves room below for the name. At width 100 the body covers rows 40
    // to 61.
    const int m = width / 2;
    // The folder picture: a tab and a body in light yellow.
    XSetForeground(dpy, gc, pixelOfRgb(240, 210, 110));
    XFillRectangle(dpy, d, gc, x + m - 16, y + m - 14, 12, 4);
    XFillRectangle(dpy, d, gc, x + m - 16, y + m - 10, 32, 22);
    if (XftFont *font = normalXftFont) {
        XftDraw *draw = useXftDrawable(d);
        if (draw) {
            // A long name is cut at the cell's edge instead of running into the neighbour; the
            // clip stays on the XftDraw until it is taken off below.
            XRectangle clip{short(x), short(y), static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
            XftDrawSetClipRectangles(draw, 0, 0, &clip, 1);
            XftColor *black = &xftColours[kXftBlack];
            const int lineHeight = font->ascent + font->descent;
            char text[32];
            if (count1 > 0) {
                std::snprintf(text, sizeof text, "%d", count1);
                XftDrawStringUtf8(draw, black, font, x + m + width / 4 - 10, y + m - 1 + lineHeight / 2,
                                  reinterpret_cast<const FcChar8 *>(text), int(std::strlen(text)));
            }
            if (count2 > 0) {
                std::snprintf(text, sizeof text, "%d", count2);
                XftDrawStringUtf8(draw, black, font, x + m - 10, y + m - 1 + lineHeight + 16,
                                  reinterpret_cast<const FcChar8 *>(text), int(std::strlen(text)));
            }
            XftDrawStringUtf8(draw, black, font, x + 2, y + height - 2 - font->descent,
                              reinterpret_cast<const FcChar8 *>(name), int(std::strlen(name)));
            XftDrawSetClip(draw, nullptr);
        }
    }
    XSetForeground(dpy, gc, pixelOfRgb(128, 128, 128));
    // XDrawRectangle reaches one pixel past the given size, hence the - 1. Drawn last, the frame
    // lies over the text.
    XDrawRectangle(dpy, d, gc, x, y, unsigned(width - 1), unsigned(height - 1));
}
