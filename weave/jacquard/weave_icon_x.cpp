// The X side of the weave picture: the picture is composed in the off-screen
// image and copied to the drawable; the frame is drawn over it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "colour/colour_tables.h"
#include "jacquard/design_image.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weft_layout.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include <X11/Xft/Xft.h>
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

namespace {

WeaveIconColors iconColors() {
    WeaveIconColors c;
    c.black = uint32_t(displayGlobals.blackPixel);
    c.white = uint32_t(displayGlobals.whitePixel);
    c.red = uint32_t(pixelOfRgb(255, 0, 0));
    c.lightGrey = uint32_t(pixelOfRgb(230, 230, 230));
    c.grey = uint32_t(pixelOfRgb(128, 128, 128));
    for (int i = 0; i < 50; ++i) c.thread[i] = ThreadColorTable ? ThreadColorTable[i].pixel : c.black;
    return c;
}

GC iconGC(Display *dpy, Drawable d) {
    static GC gc = nullptr;
    if (!gc) gc = XCreateGC(dpy, d, 0, nullptr);
    return gc;
}

// The caption: the browser's Xft draw bound to the window and clipped to the
// rectangle; each line on a background box as wide as its text.
void drawWeaveCaption(Drawable window, const WeaveEntry &entry, int x, int y, int width, int height, int selected) {
    static XftDraw *draw = nullptr;
    static Drawable bound = 0;
    const DisplayGlobals &g = displayGlobals;
    // The browser's font; the program's own size of the sans font until it
    // names one.
    static XftFont *font = nullptr;
    if (!font && g.display) font = XftFontOpenName(g.display, g.screen, "sans-8");
    if (!g.display || !font) return;
    if (!draw) draw = XftDrawCreate(g.display, window, g.visual, g.colormap);
    else if (bound != window) XftDrawChange(draw, window);
    bound = window;
    if (!draw) return;
    XRectangle clip{short(x), short(y), static_cast<unsigned short>(std::max(width, 0)),
                    static_cast<unsigned short>(std::max(height, 0))};
    XftDrawSetClipRectangles(draw, 0, 0, &clip, 1);
    const int picking = isWeaveBrowsePickingJacquardWeave();
    const bool red = weaveCaptionRed(picking, entry.matrix.width, entry.matrix.height, designImage.jacquardWeaveWidth,
                                     designImage.jacquardWeaveHeight);
    auto xftColor = [&](int r, int gr, int b) {
        XftColor c;
        XRenderColor rc{static_cast<unsigned short>(r * 257), static_cast<unsigned short>(gr * 257),
                        static_cast<unsigned short>(b * 257), 0xffff};
        XftColorAllocValue(g.display, g.visual, g.colormap, &rc, &c);
        return c;
    };
    XftColor text = red ? xftColor(255, 0, 0) : xftColor(0, 0, 0);
    XftColor back = selected ? xftColor(255, 255, 0) : xftColor(255, 255, 255);
    const int lineHeight = font->ascent + font->descent;
    const char *subfolder = getWeaveBrowseSubfolder(entry.subfolderIndex);
    for (const WeaveCaptionLine &l : weaveCaptionLines(entry, getWeaveBrowseCaptionChoice(), picking,
                                                       getWeaveBrowseOptions(), subfolder)) {
        XGlyphInfo extents;
        XftTextExtentsUtf8(g.display, font, reinterpret_cast<const FcChar8 *>(l.text.data()), int(l.text.size()), &extents);
        XftDrawRect(draw, &back, x + 1, y + (l.line - 1) * lineHeight + 1,
                    unsigned(std::max(std::min(extents.xOff + 3, width), 0)), unsigned(lineHeight));
        XftDrawStringUtf8(draw, &text, font, x + 2, y + l.line * lineHeight - font->descent + 1,
                          reinterpret_cast<const FcChar8 *>(l.text.data()), int(l.text.size()));
    }
    XftDrawSetClip(draw, nullptr);
    XftColorFree(g.display, g.visual, g.colormap, &text);
    XftColorFree(g.display, g.visual, g.colormap, &back);
}

}  // namespace

void drawWeaveIcon(unsigned long window, const BitMatrix *weave, int x, int y, int columns, int rows, int width,
                   int height, int caption, int colourMode, int cellSize, int topTrim, int highlight,
                   const uint8_t *warpColors, const uint8_t *weftColors, int frame, int xOffset, int yOffset,
                   int selected, int /*reduceLarge*/, int /*allowSimulation*/, const int *columnMap,
                   const int *rowMap) {
    Display *dpy = displayGlobals.display;
    XImage *img = offscreenImage.image;
    if (!dpy || !window || !img) return;
    if (columns < 0 || rows < 0 || width < 0 || height < 0) return;
    if (!frame) {
        --x;
        --y;
        width += 2;
        height += 2;
        ++columns;
        ++rows;
    }
    cellSize = std::max(1, cellSize);
    rows = std::min(rows, kIconMaxHeight / cellSize);
    height = std::min(height, kIconMaxHeight);
    const WeaveIconColors colors = iconColors();
    GC gc = iconGC(dpy, window);
    if (!weave || !weave->bits || weave->width <= 0 || weave->height <= 0) {
        XSetForeground(dpy, gc, colors.white);
        XFillRectangle(dpy, window, gc, x, y, unsigned(width), unsigned(height));
        return;
    }
    WeaveIconRequest q;
    q.weave = weave;
    q.columns = columns;
    q.rows = rows;
    q.width = width;
    q.height = height;
    q.colourMode = colourMode;
    q.cellSize = cellSize;
    q.highlight = highlight;
    q.warpColors = warpColors;
    q.weftColors = weftColors;
    q.xOffset = xOffset;
    q.yOffset = yOffset;
    q.columnMap = columnMap;
    q.rowMap = rowMap;
    const int imageWidth = std::min(img->width, std::max(width, 1));
    static std::vector<uint32_t> picture;
    buildWeaveIconPicture(q, colors, picture, imageWidth);
    const int imageRows = std::min(img->height, kIconMaxHeight + 1);
    const int lastRow = std::min(imageRows - 1, height + 2);
    for (int r = 0; r <= lastRow; ++r) {
        const uint32_t *src = picture.data() + size_t(r) * size_t(imageWidth);
        storeIconPixels(reinterpret_cast<uint8_t *>(img->data + size_t(r) * size_t(img->bytes_per_line)),
                        img->bits_per_pixel, src, imageWidth);
    }
    const int k = !topTrim ? 0 : cellSize > 1 ? 2 : 1;
    if (width > 2 && height > 2)
        putSharedImage(window, 0, 2 + k, x + 1, y + 1, unsigned(std::min(width - 2, imageWidth)),
                       unsigned(std::min(height - 2, imageRows - 2 - k)));
    if (caption) {
        int cx = x, cy = y, cw = width, ch = height;
        if (!frame) cx += 1, cy += 1, cw -= 2, ch -= 2;
        drawWeaveCaption(window, *reinterpret_cast<const WeaveEntry *>(weave), cx, cy, cw, ch, selected);
    }
    if (frame) {
        XSetForeground(dpy, gc, colors.grey);
        XDrawRectangle(dpy, window, gc, x, y, unsigned(std::max(width - 1, 0)), unsigned(std::max(height - 1, 0)));
    }
}

void drawComposedWeaveCell(unsigned long window, int viewWidth, int viewHeight, int color, int scrollX, int scrollY) {
    if (color < 0 || color >= kAssignmentPage) return;
    const WeavePanelView &v = weavePanelView;
    const int systems = std::clamp(conversionSettings.extraWeftWishSystems, 1, 16);
    const int x = color * v.columnWidth - scrollX;
    const int y = v.headerHeight + systems * v.rowHeight - scrollY;
    if (x + v.columnWidth <= 0 || y + v.rowHeight <= 0 || x >= viewWidth || y >= viewHeight) return;
    const WeaveEntry &e = jacquardAssignment.weaveEntries[kComposedPage * kAssignmentPage + color];
    const int zoom = std::max(1, v.weaveZoom);
    drawWeaveIcon(window, &e.matrix, x, y, v.columnWidth / zoom + 1, v.rowHeight / zoom + 1, v.columnWidth,
                  v.rowHeight, 0, v.weavePicturesInColour, zoom, 1, v.pictureHighlight,
                  weaveState.warpThreadColors.data(), pickLetters, 1, 0, 0, 0, 0, 1, nullptr, nullptr);
}
