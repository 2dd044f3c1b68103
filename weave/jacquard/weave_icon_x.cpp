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

}  // namespace

void drawWeaveIcon(unsigned long window, const BitMatrix *weave, int x, int y, int columns, int rows, int width,
                   int height, int /*caption*/, int colourMode, int cellSize, int topTrim, int highlight,
                   const uint8_t *warpColors, const uint8_t *weftColors, int frame, int xOffset, int yOffset,
                   int /*selected*/, int /*reduceLarge*/, int /*allowSimulation*/, const int *columnMap,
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
        if (img->bits_per_pixel == 32) {
            uint32_t *dst = reinterpret_cast<uint32_t *>(img->data + size_t(r) * size_t(img->bytes_per_line));
            std::copy(src, src + imageWidth, dst);
        } else {
            for (int c = 0; c < imageWidth; ++c) XPutPixel(img, c, r, src[c]);
        }
    }
    const int k = !topTrim ? 0 : cellSize > 1 ? 2 : 1;
    if (width > 2 && height > 2)
        putSharedImage(window, 0, 2 + k, x + 1, y + 1, unsigned(std::min(width - 2, imageWidth)),
                       unsigned(std::min(height - 2, imageRows - 2 - k)));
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
