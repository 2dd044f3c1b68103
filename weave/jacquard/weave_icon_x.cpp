// The X side of the weave picture: the picture is composed in the off-screen
// image and copied to the drawable; the frame is drawn over it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image_browser/browse_cells_x.h"
#include "browse/fabric_icons.h"
#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "fabric/weft_blanket.h"
#include "iconio/qiconio.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "jacquard/design_image.h"
#include "jacquard/weave_icon.h"
#include "simulation/view/view_state.h"
#include "jacquard/weft_layout.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include <X11/Xft/Xft.h>
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

// The fabric browser's cell (fabric_browse_window_x.cpp).
void drawFabricIconCell(Drawable d, const FabricBrowseItem *item, int x, int y, int cellWidth, int cellHeight,
                        int options);

namespace {

// The two records the reduced pictures reuse from call to call.
BrowseImageRecord reducedImage{};
// Refilled by drawReducedColour for each picture. It and reducedImage are shared by all calls, so
// two reduced pictures can't be built at the same time.
FabricBrowseItem reducedFabric{};
// Created by the first reduced colour picture and then kept. The weave's matrix sits in it only
// while the icon is made, and is swapped back before drawReducedColour returns.
FabricSnapshot *reducedSnapshot = nullptr;

// The simulated cloth of the weave into the off-screen image from row 2:
// the weave is lent to the editor's current weave for the render.
bool renderSimulatedPicture(BitMatrix &weave, int width, int height) {
    XImage *img = offscreenImage.image;
    const int bpp = img->bits_per_pixel / 8;
    // Pictures of 2 to 4 bytes a pixel are rendered. A false return makes drawWeaveIcon fall back
    // to the cut-out picture, so these tests come before the weave is lent.
    if (bpp < 2 || bpp > 4 || width < 3 || height < 1) return false;
    const int w = std::min(width - 2, img->width);
    // The render starts at image row 2, so two rows of the image are not available to it: an image
    // 513 rows high takes at most 511.
    const int rows = std::min(height, img->height - 2);
    if (rows < 1) return false;
    // From here on the editor's current weave is the picture's. No return may come between this
    // swap and the one that undoes it, or the editor would keep the wrong weave.
    weave.swapWith(weaveState.weave);
    prepareRenderTables();
    renderFabric(reinterpret_cast<uint8_t *>(img->data) + size_t(2) * size_t(img->bytes_per_line), img->bytes_per_line,
                 bpp, 0, 0, w, rows, rows, displayGlobals.dpiX, displayGlobals.dpiY, 0, 0, 0);
    weave.swapWith(weaveState.weave);
    // The tables were prepared for the lent weave, so they are prepared again once the editor has
    // its own weave back.
    prepareRenderTables();
    return true;
}

// The whole weave reduced in black and white, drawn as an image browser
// icon. False when the icon could not be made.
bool drawReducedBlackAndWhite(Drawable window, const BitMatrix &weave, int x, int y, int width, int height,
                              int highlight) {
    int iw = 1, ih = 1;
    // The icon is sized to the whole rectangle and drawn one pixel in, at
    // (x + 1, y + 1); its cell's last column and row lie one pixel past the
    // picture's own frame.
    reducedWeaveIconSize(weave.width, weave.height, width, height, &iw, &ih);
    BrowseImageRecord &r = reducedImage;
    // The record owns the icon of the previous call. Clearing the pointer after the free matters,
    // because a failure further down returns early and the next call frees the pointer again.
    std::free(r.icon);
    r.icon = nullptr;
    r.packedLength = 0;
    r.width = uint32_t(weave.width);
    r.height = uint32_t(weave.height);
    r.iconWidth = uint8_t(iw);
    r.iconHeight = uint8_t(ih);
    r.iconType = 2;
    r.colourType = 0;
    // A large weave is sampled down first; the icon reduction is
    // nearest-neighbour either way.
    const int sw = std::min(weave.width, std::max(iw * 4, 1024)), sh = std::min(weave.height, std::max(ih * 4, 1024));
    // At most 1024 samples a side are taken here, since four times a byte-sized icon side stays
    // below that: a weave 3000 ends wide is sampled to 1024 columns, one of 600 keeps all 600.
    const std::vector<uint8_t> rgb = weaveBitsToRgb(weave, sw, sh);
    if (rgb.empty()) return false;
    unsigned char *icon = reduceImageToIcon(rgb.data(), sw, sh, iw, ih);
    if (!icon) return false;
    // First pick at the bottom.
    const size_t line = size_t(iw) * 3;
    std::vector<unsigned char> tmp(line);
    // Rows are exchanged from both ends towards the middle. With 5 rows, 0 and 4 then 1 and 3
    // change places and row 2 stays.
    for (int a = 0, b = ih - 1; a < b; ++a, --b) {
        std::memcpy(tmp.data(), icon + size_t(a) * line, line);
        std::memcpy(icon + size_t(a) * line, icon + size_t(b) * line, line);
        std::memcpy(icon + size_t(b) * line, tmp.data(), line);
    }
    int packed = 0;
    // The packed icon stays with the record until the next call frees it; the unpacked pixels are
    // needed no longer and are freed here.
    r.icon = compressIconData(icon, int(line) * ih, &packed);
    std::free(icon);
    if (!r.icon) return false;
    r.packedLength = uint16_t(packed);
    drawImageIconCell(window, &r, x + 1, y + 1, width, height, highlight ? 0 : 1);
    return true;
}

// The whole weave reduced in the fabric's thread colours, drawn as a fabric
// browser icon. False when the icon could not be made.
bool drawReducedColour(Drawable window, BitMatrix &weave, int x, int y, int width, int height, int highlight) {
    if (!reducedSnapshot) reducedSnapshot = new FabricSnapshot;
    FabricSnapshot &s = *reducedSnapshot;
    // Clears out the previous picture's contents before the snapshot is filled again.
    freeFabricSnapshot(&s, 1);
    const int W = weave.width, H = weave.height;
    // The weave is lent; the sequences are the fabric's, the weft colours
    // counted from 0 (colour 25 + n is weft colour n).
    weave.swapWith(s.weave.matrix);
    // Each sequence is cut to the weave's side or to the fabric's table, whichever is shorter: 200
    // ends with a table of 120 entries give a sequence of 120.
    s.patterns[0].sequence.assign(weaveState.warpThreadColors.begin(),
                                  weaveState.warpThreadColors.begin() + std::min<ptrdiff_t>(W, ptrdiff_t(weaveState.warpThreadColors.size())));
    s.patterns[1].sequence.assign(weaveState.weftThreadColors.begin(),
                                  weaveState.weftThreadColors.begin() + std::min<ptrdiff_t>(H, ptrdiff_t(weaveState.weftThreadColors.size())));
    // Colour 27 becomes weft colour 2, while a value below 25 is kept as it is.
    for (uint8_t &c : s.patterns[1].sequence) c = uint8_t(c >= 25 ? c - 25 : c);
    s.warpColourCount = s.weftColourCount = 25;
    for (int i = 0; i < 50 && ThreadColorTable; ++i) {
        s.colours[i].screenR = ThreadColorTable[i].screenR;
        s.colours[i].screenG = ThreadColorTable[i].screenG;
        s.colours[i].screenB = ThreadColorTable[i].screenB;
    }
    s.warpDensity = float(fabricProperties.warpDensity);
    s.weftDensity = float(fabricProperties.weftDensity);
    FabricBrowseItem &item = reducedFabric;
    fillFabricBrowseItem(&item, &s);
    // The item holds its sides in bytes, so a rectangle 300 pixels wide gets an icon of 255.
    item.iconWidth = uint8_t(std::clamp(width, 1, 255));
    item.iconHeight = uint8_t(std::clamp(height, 1, 255));
    const bool made = makeFabricIcon(&item, &s, nullptr, 0, 0, 0, 0) == 1 && item.icon;
    // The weave goes back before the result is looked at, so that the caller has its own matrix
    // again on failure too.
    weave.swapWith(s.weave.matrix);
    s.patterns[0].sequence.clear();
    s.patterns[1].sequence.clear();
    if (!made) return false;
    drawFabricIconCell(window, &item, x, y, width, height, highlight ? 0 : 1);
    return true;
}

// Looks the pixel values up anew for each picture. Without a thread colour table all 50 thread
// colours are drawn black.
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

// A graphics context for one picture (made and freed with it: creating one
// costs no round trip).
struct IconGC {
    Display *dpy;
    GC gc;
    IconGC(Display *d, Drawable w) : dpy(d), gc(XCreateGC(d, w, 0, nullptr)) {}
    ~IconGC() { XFreeGC(dpy, gc); }
    // A copy would free the same graphics context twice.
    IconGC(const IconGC &) = delete;
    IconGC &operator=(const IconGC &) = delete;
};

// The browser font of the captions, with its line height and descent.
struct CaptionFont {
    XftFont *font = nullptr;
    // Both are taken from the font when it is set, so they are valid only while `font` is not
    // null.
    int lineHeight = 0, descent = 0;
};
CaptionFont captionFont;

// The caption: the browser's Xft draw bound to the window and clipped to the
// rectangle; each line on a background box as wide as its text.
void drawWeaveCaption(Drawable window, const WeaveEntry &entry, int x, int y, int width, int height, int selected) {
    const DisplayGlobals &g = displayGlobals;
    // A small sans until the browser hands its font over.
    if (!captionFont.font && g.display) setWeaveCaptionFont(XftFontOpenName(g.display, g.screen, "sans-8"));
    // Still null when the small sans could not be opened, as setWeaveCaptionFont ignores null. The
    // caption is then left out and the next one tries again.
    XftFont *font = captionFont.font;
    if (!g.display || !font) return;
    // The browsers' one Xft draw, bound to this window and clipped to the
    // picture.
    XftDraw *draw = setCaptionDrawable(window);
    if (!draw) return;
    setXftClipRect(draw, x, y, width, height);
    const int picking = isWeaveBrowsePickingJacquardWeave();
    const bool red = weaveCaptionRed(picking, entry.matrix.width, entry.matrix.height, designImage.jacquardWeaveWidth,
                                     designImage.jacquardWeaveHeight);
    // Xft takes 16-bit colour parts: times 257 spreads 0..255 over the full range, 255 giving
    // 65535.
    auto xftColor = [&](int r, int gr, int b) {
        XftColor c;
        XRenderColor rc{static_cast<unsigned short>(r * 257), static_cast<unsigned short>(gr * 257),
                        static_cast<unsigned short>(b * 257), 0xffff};
        XftColorAllocValue(g.display, g.visual, g.colormap, &rc, &c);
        return c;
    };
    XftColor text = red ? xftColor(255, 0, 0) : xftColor(0, 0, 0);
    XftColor back = selected ? xftColor(255, 255, 0) : xftColor(255, 255, 255);
    const int lineHeight = captionFont.lineHeight;
    const char *subfolder = getWeaveBrowseSubfolder(entry.subfolderIndex);
    for (const WeaveCaptionLine &l : weaveCaptionLines(entry, getWeaveBrowseCaptionChoice(), picking,
                                                       getWeaveBrowseOptions(), subfolder)) {
        XGlyphInfo extents;
        XftTextExtentsUtf8(g.display, font, reinterpret_cast<const FcChar8 *>(l.text.data()), int(l.text.size()), &extents);
        XftDrawRect(draw, &back, x + 1, y + (l.line - 1) * lineHeight + 1,
                    unsigned(std::max(std::min(extents.xOff + 3, width), 0)), unsigned(lineHeight));
        // The baseline lies one descent above the bottom of the line's box, so that descenders
        // stay on the background.
        XftDrawStringUtf8(draw, &text, font, x + 2, y + l.line * lineHeight - captionFont.descent + 1,
                          reinterpret_cast<const FcChar8 *>(l.text.data()), int(l.text.size()));
    }
    // The draw is shared with the browsers, and a clip left on it would cut off what they draw
    // next.
    XftDrawSetClip(draw, nullptr);
    XftColorFree(g.display, g.visual, g.colormap, &text);
    XftColorFree(g.display, g.visual, g.colormap, &back);
}

}  // namespace

// A null font leaves the present one in use. Only the pointer is kept, so the font must stay open
// as long as captions are drawn with it.
void setWeaveCaptionFont(XftFont *font) {
    if (!font) return;
    captionFont.font = font;
    captionFont.lineHeight = font->ascent + font->descent;
    captionFont.descent = font->descent;
}

// Settles the rectangle first, then picks one of the three picture modes, and draws caption and
// frame last so that they lie over the picture. The order matters: the limits and the mode are
// worked out from the grown size of a frameless call.
void drawWeaveIcon(unsigned long window, const BitMatrix *weave, int x, int y, int columns, int rows, int width,
                   int height, int caption, int colourMode, int cellSize, int topTrim, int highlight,
                   const uint8_t *warpColors, const uint8_t *weftColors, int frame, int xOffset, int yOffset,
                   int selected, int reduceLarge, int allowSimulation, const int *columnMap, const int *rowMap) {
    Display *dpy = displayGlobals.display;
    XImage *img = offscreenImage.image;
    if (!dpy || !window || !img) return;
    if (columns < 0 || rows < 0 || width < 0 || height < 0) return;
    // The copy below fills only the inside of the rectangle, one pixel in. Growing a frameless one
    // makes that inside the rectangle asked for: x 10 and width 60 become 9 and 62, and the copy
    // covers 60 pixels from x 10.
    if (!frame) {
        --x;
        --y;
        width += 2;
        height += 2;
        ++columns;
        ++rows;
    }
    cellSize = std::max(1, cellSize);
    // No more rows than the image can hold: cells of 16 pixels give at most 512 / 16 = 32.
    rows = std::min(rows, kIconMaxHeight / cellSize);
    height = std::min(height, kIconMaxHeight);
    const WeaveIconColors colors = iconColors();
    IconGC iconGc(dpy, window);
    GC gc = iconGc.gc;
    if (!weave || !weave->bits || weave->width <= 0 || weave->height <= 0) {
        XSetForeground(dpy, gc, colors.white);
        XFillRectangle(dpy, window, gc, x, y, unsigned(width), unsigned(height));
        return;
    }
    const int simulationOn = weaveViewSimulationOn();
    WeavePictureMode mode = weavePictureMode(colourMode, simulationOn, allowSimulation, reduceLarge, weave->width,
                                             weave->height, columns, rows);
    // The simulation and the reduced colour picture borrow the matrix by swapping it out, hence
    // the cast. It is swapped back before they return, so the caller's weave is unchanged
    // afterwards.
    BitMatrix &lent = const_cast<BitMatrix &>(*weave);
    // This is also the row length of `picture`; the builder and the copy loop must use the same
    // value.
    const int imageWidth = std::min(img->width, std::max(width, 1));
    const int imageRows = std::min(img->height, kIconMaxHeight + 1);
    if (mode == WeavePictureMode::Reduced) {
        const bool drawn = colourMode ? drawReducedColour(window, lent, x, y, width, height, highlight)
                                      : drawReducedBlackAndWhite(window, lent, x, y, width, height, highlight);
        if (!drawn) return;
    } else {
        if (mode == WeavePictureMode::Simulated && !renderSimulatedPicture(lent, width, height))
            mode = WeavePictureMode::CutOut;
        if (mode == WeavePictureMode::CutOut) {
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
            // Kept between calls to reuse its memory, which also means that this function must not
            // run twice at once.
            static std::vector<uint32_t> picture;
            buildWeaveIconPicture(q, colors, picture, imageWidth);
            // The copy to the window starts up to 4 rows down and reads as far as row height + 1
            // at most, so rows up to height + 2 are enough.
            const int lastRow = std::min(imageRows - 1, height + 2);
            for (int r = 0; r <= lastRow; ++r) {
                const uint32_t *src = picture.data() + size_t(r) * size_t(imageWidth);
                storeIconPixels(reinterpret_cast<uint8_t *>(img->data + size_t(r) * size_t(img->bytes_per_line)),
                                img->bits_per_pixel, src, imageWidth);
            }
        }
        // The trim shifts the copied part down. At height 40 and cell size 1, rows 3 to 40 are
        // copied instead of 2 to 39, which brings in the grey row below pick 0.
        const int k = !topTrim ? 0 : cellSize > 1 ? 2 : 1;
        // Tested before the conversion to unsigned, where a negative size would turn into a huge
        // one.
        if (width > 2 && height > 2)
            putSharedImage(window, 0, 2 + k, x + 1, y + 1, unsigned(std::min(width - 2, imageWidth)),
                           unsigned(std::min(height - 2, imageRows - 2 - k)));
    }
    if (caption) {
        // Takes back the growth of a frameless call, so that the caption is clipped to the
        // rectangle that was asked for.
        int cx = x, cy = y, cw = width, ch = height;
        if (!frame) cx += 1, cy += 1, cw -= 2, ch -= 2;
        // The cast needs the matrix to lie at the very start of its WeaveEntry, so a call with a
        // caption must pass an entry's own matrix.
        drawWeaveCaption(window, *reinterpret_cast<const WeaveEntry *>(weave), cx, cy, cw, ch, selected);
    }
    // X draws an outline one pixel wider and higher than the size it is given, hence the minus 1
    // on both sides.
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
    // With a header of 45, 3 weft systems and rows of 40 pixels, the composed row starts at 45 +
    // 120 = 165 before scrolling.
    const int y = v.headerHeight + systems * v.rowHeight - scrollY;
    if (x + v.columnWidth <= 0 || y + v.rowHeight <= 0 || x >= viewWidth || y >= viewHeight) return;
    const WeaveEntry &e = jacquardAssignment.weaveEntries[kComposedPage * kAssignmentPage + color];
    const int zoom = std::max(1, v.weaveZoom);
    // The extra column and row cover a cell that is only partly visible: 60 pixels at zoom 7 hold
    // 8 whole cells, and the ninth fills the last 4 pixels.
    drawWeaveIcon(window, &e.matrix, x, y, v.columnWidth / zoom + 1, v.rowHeight / zoom + 1, v.columnWidth,
                  v.rowHeight, 0, v.weavePicturesInColour, zoom, 1, v.pictureHighlight,
                  weaveState.warpThreadColors.data(), pickLetters, 1, 0, 0, 0, 0, 1, nullptr, nullptr);
}

// The cell is placed by the same sums as in drawComposedWeaveCell. The two must change together,
// or the fill would miss the picture it stands in for.
void fillComposedWeaveCell(unsigned long window, int viewWidth, int viewHeight, int color, int scrollX, int scrollY,
                           int keepGround) {
    if (color < 0 || color >= kAssignmentPage) return;
    Display *dpy = displayGlobals.display;
    if (!dpy || !window) return;
    const WeavePanelView &v = weavePanelView;
    const int systems = std::clamp(conversionSettings.extraWeftWishSystems, 1, 16);
    const int x = color * v.columnWidth - scrollX;
    const int y = v.headerHeight + systems * v.rowHeight - scrollY;
    if (x + v.columnWidth <= 0 || y + v.rowHeight <= 0 || x >= viewWidth || y >= viewHeight) return;
    IconGC iconGc(dpy, window);
    // The colours of the panel's keep-ground and empty page cells.
    XSetForeground(dpy, iconGc.gc, keepGround ? pixelOfRgb(200, 230, 200) : pixelOfRgb(235, 235, 235));
    XFillRectangle(dpy, window, iconGc.gc, x, y, unsigned(std::max(v.columnWidth, 0)),
                   unsigned(std::max(v.rowHeight, 0)));
}
